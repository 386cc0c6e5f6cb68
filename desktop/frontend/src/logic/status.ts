// Merging status replies and events into a window's snapshot, and the poll
// that keeps a running recording's timer, level and live text moving.

import type { HostStatus, Settings } from "../types";
import { isNotOlder } from "./order";

function sameValue(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (Array.isArray(a) && Array.isArray(b)) {
    return a.length === b.length && a.every((item, index) => sameValue(item, b[index]));
  }
  return false;
}

/** Settings compare by value: a status event that repeats them is no change. */
export function settingsEqual(a: Settings, b: Settings): boolean {
  const keys = Object.keys(a) as (keyof Settings)[];
  return keys.length === Object.keys(b).length && keys.every((key) => sameValue(a[key], b[key]));
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * A patch older than the snapshot (by the program's ordering mark, see
 * order.ts) changes nothing. Otherwise every key the patch carries replaces
 * the snapshot's. Settings replace the
 * snapshot's only when present (else `fallback`, normally the previous ones)
 * and keep their identity while their value is unchanged, so views that reset
 * pending edits on a settings change are not disturbed by repeated events.
 */
export function mergeStatus(previous: HostStatus, patch: unknown, fallback: Settings = previous.settings): HostStatus {
  if (!isRecord(patch) || !isNotOlder(previous, patch)) return previous;
  const incoming = isRecord(patch.settings) ? (patch.settings as unknown as Settings) : fallback;
  const settings = settingsEqual(incoming, previous.settings) ? previous.settings : incoming;
  return { ...previous, ...(patch as Partial<HostStatus>), settings };
}

export interface PollerTimers {
  setInterval(callback: () => void, milliseconds: number): unknown;
  clearInterval(handle: unknown): void;
}

/**
 * Asks `fetch` every `intervalMs` while started. At most one request is in
 * flight at a time (a tick that finds one pending is skipped), and a reply
 * that arrives after `stop` (or after a later `start`) is dropped.
 */
export class Poller<T> {
  private handle: unknown = undefined;
  private generation = 0;
  private inFlight = false;

  constructor(
    private readonly intervalMs: number,
    private readonly fetch: () => Promise<T>,
    private readonly onReply: (reply: T) => void,
    private readonly timers: PollerTimers = globalThis as unknown as PollerTimers,
  ) {}

  get running(): boolean {
    return this.handle !== undefined;
  }

  start(): void {
    if (this.running) return;
    this.generation += 1;
    this.handle = this.timers.setInterval(() => this.tick(), this.intervalMs);
  }

  stop(): void {
    if (!this.running) return;
    this.generation += 1;
    this.timers.clearInterval(this.handle);
    this.handle = undefined;
  }

  private tick(): void {
    if (this.inFlight) return;
    const generation = this.generation;
    this.inFlight = true;
    let request: Promise<T>;
    try {
      request = this.fetch();
    } catch (error) {
      request = Promise.reject(error);
    }
    request
      .then(
        (reply) => {
          if (generation === this.generation) this.onReply(reply);
        },
        () => {},
      )
      .finally(() => {
        this.inFlight = false;
      });
  }
}
