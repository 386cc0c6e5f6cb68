// The page's entry: the window's label decides which view it renders.

import { render } from "preact";
import { windowLabel } from "./bridge";
import "./styles/index.css";
import { requestFirstStatus } from "./ui/first-status";
import { MainView } from "./ui/main-view";
import { OverlayView } from "./ui/overlay-view";

// Marks for the start-up measurement of the benchmark; they cost nothing otherwise.
performance.mark("zorvane:script-start");

// Before the first render: the status is what the window needs first.
requestFirstStatus();

const overlay = windowLabel() === "overlay";
document.documentElement.classList.toggle("is-overlay", overlay);
const root = document.getElementById("root");
if (root) {
  render(overlay ? <OverlayView /> : <MainView />, root);
  performance.mark("zorvane:first-render");
}
