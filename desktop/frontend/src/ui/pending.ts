// Pending edits of the saved settings, as the refinement and settings tabs
// keep them: a local copy that starts from the snapshot's settings and is
// replaced whenever those change in value.

import { useLayoutEffect, useRef, useState } from "preact/hooks";
import type { Settings } from "../types";

/**
 * Runs `reset` whenever `saved` is replaced. The store keeps the settings'
 * identity while their value stays the same, so repeated status events leave
 * unsaved edits alone.
 */
export function usePendingSettings(saved: Settings, reset?: (saved: Settings) => void) {
  const [pending, setPending] = useState<Settings>(saved);
  const last = useRef(saved);
  useLayoutEffect(() => {
    if (last.current === saved) return;
    last.current = saved;
    setPending(saved);
    reset?.(saved);
  }, [saved]);
  return [pending, setPending] as const;
}
