// What the main window hands the page of each tab: the window's status
// store (the snapshot and its setter, the notice and its setter).

import type { StatusStore } from "./store";

export interface TabProps {
  store: StatusStore;
}
