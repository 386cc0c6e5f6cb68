// The one rule by which a window takes in the state the program sends it:
// nothing older than what the window already shows replaces it.
//
// The program stamps every status snapshot, model-download status and
// browser-runtime status it builds with a mark ("sequence") from one
// counter, while it holds the lock of that state; a higher mark is a later
// state. Events and command replies travel separately, so a reply built
// before an event may arrive after it: its lower mark gives it away. A
// record without a mark (a fallback the program builds without the lock,
// or the window's own initial values) is taken as it comes.

function markOf(value: unknown): number | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const mark = (value as { sequence?: unknown }).sequence;
  return typeof mark === "number" && Number.isFinite(mark) && mark > 0 ? mark : undefined;
}

/** Whether `incoming` may replace `shown`: unless both carry a mark and the incoming one is lower. */
export function isNotOlder(shown: unknown, incoming: unknown): boolean {
  const before = markOf(shown);
  const after = markOf(incoming);
  return before === undefined || after === undefined || after >= before;
}

/** What a window shows after `incoming` arrives: `incoming`, unless it is older than `shown`. */
export function newer<T>(shown: T, incoming: T): T {
  return isNotOlder(shown, incoming) ? incoming : shown;
}
