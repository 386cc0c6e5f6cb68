// The main window asks for the status as the real page does, reports that
// it arrived, then times 200 `get_status` round trips one after the other
// and reports their mean (the page clock is too coarse for one alone).
const bridge = window.__ZORVANE__;
if (bridge.label === "main") {
  bridge.invoke("get_status").then(async () => {
    await bridge.invoke("first_message");
    const start = performance.now();
    for (let i = 0; i < 200; i += 1) await bridge.invoke("get_status");
    await bridge.invoke("round_trips", { mean_ms: (performance.now() - start) / 200 });
  });
}
