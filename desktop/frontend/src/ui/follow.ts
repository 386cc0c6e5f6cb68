// How a view starts following one kind of state the program pushes (the
// status snapshot, the model download, the browser runtime): ask for it,
// listen to its events, and, with the listeners in place, ask once more.
// An event sent after the first answer was built but before the listener
// was registered would otherwise be lost, and nothing sends it again; the
// second answer is at least as new as it. `take` keeps the newer of what
// it is given (logic/order.ts), so the order in which answers and events
// arrive does not matter.

export interface FollowSteps<T> {
  /** Asks for the state. */
  ask: () => Promise<T>;
  /** Asks the second time (default `ask`). */
  askAgain?: () => Promise<T>;
  /** Registers the listeners; rejects when one cannot be registered. */
  listen: () => Promise<void>;
  /** Takes an answer in; `first` is true for the first one. (An `ask` may take its answer in itself.) */
  take?: (answer: T, first: boolean) => void;
}

/** Runs the three steps; rejects at the first that fails, leaving the later ones undone. */
export async function follow<T>(steps: FollowSteps<T>): Promise<void> {
  const first = await steps.ask();
  steps.take?.(first, true);
  await steps.listen();
  const again = await (steps.askAgain ?? steps.ask)();
  steps.take?.(again, false);
}
