// The window's first `get_status`, sent as soon as the page's script runs.
// The status snapshot is what either window needs first, and a view's
// effects run only after its first paint, so a request made from the store's
// effect would wait for the whole first render, layout and paint of the page.
// The request goes out before the first render instead; the store takes the
// reply over when it mounts.

import { invoke, isDesktop } from "../bridge";
import type { HostStatus } from "../types";

let early: Promise<HostStatus> | undefined;

/** Sends the first `get_status` now (in the desktop shell only, and once). */
export function requestFirstStatus(): void {
  if (early !== undefined || !isDesktop()) return;
  early = invoke("get_status");
  // The store attaches its own handlers once it mounts; a failure that
  // settles before then is not an unhandled one.
  early.catch(() => {});
}

/** The reply to the request sent early, once; a later caller asks afresh. */
export function takeFirstStatus(): Promise<HostStatus> {
  const reply = early ?? invoke("get_status");
  early = undefined;
  return reply;
}
