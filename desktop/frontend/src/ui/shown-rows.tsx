// Long lists rendered a screenful at a time: the first rows at once, the
// next ones as the reader nears the end of what is drawn, by scrolling or
// by moving the keyboard focus into the last rows. A list of thousands of
// entries then costs a tab switch what a few dozen rows cost, while the
// rows keep their order, texts and actions, and a search still runs over
// the whole list (the caller filters before it counts).

import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";

export const FIRST_ROWS = 30;
export const MORE_ROWS = 60;
// How far below the visible part the next rows are drawn already.
const AHEAD_PX = 800;
// A focus this close to the last drawn row draws the next ones first, so
// that the next Tab press finds them.
const FOCUS_MARGIN = 3;

export interface ShownRows {
  /** How many of the rows to render. */
  count: number;
  /** Put after the list: where the next rows are asked for. */
  more: JSX.Element | null;
  /** For the list element (`onFocusCapture`): draws more when the focus nears the end. */
  onFocus: (event: Event) => void;
}

/**
 * `total` is the number of rows the list has now; `restart` goes back to
 * the first rows whenever it changes (a new search). Each row carries its
 * index in `data-row`.
 */
export function useShownRows(total: number, restart: unknown): ShownRows {
  const [state, setState] = useState({ restart, count: FIRST_ROWS });
  const count = Object.is(state.restart, restart) ? state.count : FIRST_ROWS;
  // Held as state: the marker comes and goes with the list (a list still
  // loading has none), and the observer follows it.
  const [marker, setMarker] = useState<HTMLDivElement | null>(null);
  const latest = useRef({ restart, count });
  latest.current = { restart, count };

  const grow = () =>
    setState(() => ({ restart: latest.current.restart, count: latest.current.count + MORE_ROWS }));

  const hasMore = count < total;
  useEffect(() => {
    const element = marker;
    if (!hasMore || !element) return;
    if (typeof IntersectionObserver === "undefined") {
      setState({ restart, count: total });
      return;
    }
    // A new observer for every count: it reports at once whether the marker
    // is still in reach after the rows just added.
    const observer = new IntersectionObserver(
      (records) => {
        if (records.some((record) => record.isIntersecting)) grow();
      },
      { root: element.closest(".window__scroll"), rootMargin: `0px 0px ${AHEAD_PX}px 0px` },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [hasMore, count, restart, marker]);

  const onFocus = (event: Event) => {
    const row = event.target instanceof Element ? event.target.closest<HTMLElement>("[data-row]") : null;
    if (row && Number(row.dataset.row) >= latest.current.count - FOCUS_MARGIN) grow();
  };

  return {
    count,
    more: hasMore ? <div ref={setMarker} class="list-more" aria-hidden="true" /> : null,
    onFocus,
  };
}
