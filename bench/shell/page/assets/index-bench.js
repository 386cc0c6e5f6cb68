// Sends the first message as soon as the script runs, then times 200
// command round trips one after the other and reports their mean (the
// page clock is too coarse to time one round trip alone).
const bridge = window.__ZORVANE__;
bridge.invoke("first_message").then(async () => {
  const start = performance.now();
  for (let i = 0; i < 200; i += 1) await bridge.invoke("ping", { i });
  await bridge.invoke("round_trips", { mean_ms: (performance.now() - start) / 200 });
});
