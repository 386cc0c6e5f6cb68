// Stand-in page, embedded while the real frontend is not part of the build:
// it shows which window it is in and the status the program reports.
const root = document.getElementById("root");
const bridge = window.__ZORVANE__;

const heading = document.createElement("h1");
heading.textContent = "Zorvane";
const detail = document.createElement("pre");
root.append(heading, detail);

if (!bridge) {
  detail.textContent = "当前是预览页面；请从桌面应用启动本地工作台。";
} else {
  heading.textContent = `Zorvane · ${bridge.label}`;
  const show = (status) => { detail.textContent = JSON.stringify(status, null, 2); };
  bridge.invoke("get_status").then(show, (error) => { detail.textContent = String(error); });
  bridge.listen("zorvane://status", (event) => show(event.payload));
}
