// A view's hold on its commands and listeners. Replies and events that arrive
// after the view went away are dropped, and its listeners are removed then,
// even those whose registration was still under way.

import { useEffect, useState } from "preact/hooks";
import { type CommandArgs, errorText, invoke, isDesktop, listen } from "../bridge";
import type { CommandName, Commands, EventName, Events } from "../types";

export class Scope {
  private open = true;
  private readonly unlisteners: (() => void)[] = [];

  get alive(): boolean {
    return this.open;
  }

  /** Settles like `promise` while the view is alive, and never after. */
  guard<T>(promise: Promise<T>): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      promise.then(
        (value) => this.open && resolve(value),
        (error) => this.open && reject(error),
      );
    });
  }

  call<K extends CommandName>(command: K, ...args: CommandArgs<K>): Promise<Commands[K]["reply"]> {
    return this.guard(invoke(command, ...args));
  }

  /** Listens until the view goes away. Rejects when the listener cannot be registered. */
  async listen<E extends EventName>(event: E, handler: (payload: Events[E]) => void): Promise<void> {
    const unlisten = await listen(event, (payload) => {
      if (this.open) handler(payload);
    });
    if (this.open) this.unlisteners.push(unlisten);
    else unlisten();
  }

  close(): void {
    this.open = false;
    for (const unlisten of this.unlisteners.splice(0)) {
      try {
        unlisten();
      } catch {
        // The shell already dropped the listener with its window.
      }
    }
  }
}

/** One scope for the component's life, closed when it unmounts. */
export function useScope(): Scope {
  const [scope] = useState(() => new Scope());
  useEffect(() => () => scope.close(), [scope]);
  return scope;
}

export interface ActionOptions {
  scope: Scope;
  setNotice: (text: string) => void;
  /** The notice shown instead of running, in the preview. */
  preview?: string;
  setBusy?: (busy: boolean) => void;
  /** Whether the notice is cleared when the action starts (default yes). */
  clearNotice?: boolean;
  /** Prefix of the notice a failure shows, before the error text. */
  failure: string;
  /** The work; what it returns becomes the notice. */
  run: () => Promise<string | void>;
}

/**
 * The shape every button of the main window shares: the preview notice, the
 * busy flag around the call, and the failure notice with its prefix. Never
 * rejects.
 */
export async function runAction(options: ActionOptions): Promise<void> {
  const { scope, setNotice, setBusy } = options;
  if (options.preview !== undefined && !isDesktop()) {
    setNotice(options.preview);
    return;
  }
  setBusy?.(true);
  if (options.clearNotice !== false) setNotice("");
  try {
    const notice = await options.run();
    if (scope.alive && typeof notice === "string") setNotice(notice);
  } catch (error) {
    if (scope.alive) setNotice(`${options.failure}${errorText(error)}`);
  } finally {
    if (scope.alive) setBusy?.(false);
  }
}

/** The history and dictionary lists' actions: the notice stays until the reply, a failure reads "操作失败：…". */
export function runListAction(
  scope: Scope,
  setNotice: (text: string) => void,
  run: () => Promise<string | void>,
  setBusy?: (busy: boolean) => void,
) {
  return runAction({ scope, setNotice, setBusy, clearNotice: false, failure: "操作失败：", run });
}
