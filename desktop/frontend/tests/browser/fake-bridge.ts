// The stand-in for the desktop shell's bridge, installed into the page before
// its scripts run. It answers commands from a table (or holds them until the
// test settles them), logs every call and listener registration (or holds a
// registration until the test lets it through, as the shell takes a moment
// to learn of it), delivers events, counts live listeners and records CSP
// violations.
//
// `installFakeBridge` runs inside the page, so it must not use anything from
// its module.

export type Reply = { value: unknown } | { error: string } | { defer: true };

export interface FakeConfig {
  /** Window label; null installs no bridge at all (the preview). */
  label: string | null;
  /** The system the bridge names; none when absent. */
  platform?: string;
  replies: Record<string, Reply>;
  /** Events whose listeners stay unregistered (deaf) until `releaseListener`. */
  heldListeners?: string[];
}

export interface FakeState {
  calls: { command: string; args: unknown }[];
  log: string[];
  unexpected: string[];
  violations: string[];
  /** Whether the page had rendered anything into #root when the first command came (null before it). */
  firstCallAfterRender: boolean | null;
  replies: Record<string, Reply>;
  emit(event: string, payload: unknown): void;
  settle(command: string, outcome: { value: unknown } | { error: string }): void;
  pendingCount(command: string): number;
  count(event: string): number;
  /** Registers the held listeners of `event` and settles their `listen` calls. */
  releaseListener(event: string): void;
  /** Listen calls held for `event`. */
  heldCount(event: string): number;
}

declare global {
  interface Window {
    __fake: FakeState;
  }
}

export function installFakeBridge(config: FakeConfig): void {
  const clone = (value: unknown) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
  const listeners = new Map<string, Set<{ handler: (message: { event: string; payload: unknown }) => void }>>();
  const pending = new Map<string, { resolve: (value: unknown) => void; reject: (error: unknown) => void }[]>();
  const held = new Map<string, (() => void)[]>();
  const holding = new Set(config.heldListeners ?? []);
  const fake: FakeState = {
    calls: [],
    log: [],
    unexpected: [],
    violations: [],
    firstCallAfterRender: null,
    replies: config.replies,
    emit(event, payload) {
      for (const entry of [...(listeners.get(event) ?? [])]) entry.handler({ event, payload: clone(payload) });
    },
    settle(command, outcome) {
      const waiting = pending.get(command)?.shift();
      if (!waiting) throw new Error(`no pending ${command}`);
      if ("error" in outcome) waiting.reject(outcome.error);
      else waiting.resolve(clone(outcome.value));
    },
    pendingCount: (command) => pending.get(command)?.length ?? 0,
    count: (event) => listeners.get(event)?.size ?? 0,
    releaseListener(event) {
      holding.delete(event);
      for (const release of held.get(event)?.splice(0) ?? []) release();
    },
    heldCount: (event) => held.get(event)?.length ?? 0,
  };
  window.__fake = fake;
  document.addEventListener("securitypolicyviolation", (event) => {
    fake.violations.push(`${event.violatedDirective} ${event.blockedURI}`);
  });
  if (config.label === null) return;

  window.__ZORVANE__ = {
    label: config.label,
    ...(config.platform === undefined ? {} : { platform: config.platform }),
    invoke(command: string, args: Record<string, unknown>) {
      fake.firstCallAfterRender ??= (document.getElementById("root")?.childElementCount ?? 0) > 0;
      fake.calls.push({ command, args: clone(args) });
      fake.log.push(`invoke ${command}`);
      const reply = fake.replies[command];
      if (!reply) {
        fake.unexpected.push(command);
        return Promise.reject(`unexpected command ${command}`);
      }
      if ("defer" in reply) {
        return new Promise((resolve, reject) => {
          const queue = pending.get(command) ?? [];
          queue.push({ resolve, reject });
          pending.set(command, queue);
        });
      }
      if ("error" in reply) return Promise.reject(reply.error);
      return Promise.resolve(clone(reply.value));
    },
    listen(event: string, handler: (message: { event: string; payload: unknown }) => void) {
      fake.log.push(`listen ${event}`);
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      const entry = { handler };
      const unlisten = () => {
        fake.log.push(`unlisten ${event}`);
        set.delete(entry);
      };
      if (holding.has(event)) {
        return new Promise((resolve) => {
          const queue = held.get(event) ?? [];
          queue.push(() => {
            set.add(entry);
            resolve(unlisten);
          });
          held.set(event, queue);
        });
      }
      set.add(entry);
      return Promise.resolve(unlisten);
    },
  };
}
