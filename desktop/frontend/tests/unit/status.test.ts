import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { DEFAULT_SETTINGS, INITIAL_STATUS } from "../../src/logic/constants";
import { isNotOlder, newer } from "../../src/logic/order";
import { Poller, type PollerTimers, mergeStatus, settingsEqual } from "../../src/logic/status";
import type { HostStatus, Settings } from "../../src/types";

const settings = (change: Partial<Settings> = {}): Settings => ({
  ...DEFAULT_SETTINGS,
  fillerWords: [...DEFAULT_SETTINGS.fillerWords],
  ...change,
});

describe("the ordering mark", () => {
  const CASES: { name: string; shown: unknown; incoming: unknown; taken: boolean }[] = [
    { name: "a higher mark", shown: { sequence: 4 }, incoming: { sequence: 5 }, taken: true },
    { name: "the same mark (a reply of the event's snapshot)", shown: { sequence: 5 }, incoming: { sequence: 5 }, taken: true },
    { name: "a lower mark", shown: { sequence: 5 }, incoming: { sequence: 4 }, taken: false },
    { name: "nothing shown with a mark yet", shown: {}, incoming: { sequence: 1 }, taken: true },
    { name: "an unstamped record", shown: { sequence: 5 }, incoming: {}, taken: true },
    { name: "a mark of 0 is no mark", shown: { sequence: 5 }, incoming: { sequence: 0 }, taken: true },
    { name: "a mark that is no number is no mark", shown: { sequence: 5 }, incoming: { sequence: "4" }, taken: true },
    { name: "a record that is no object", shown: { sequence: 5 }, incoming: null, taken: true },
  ];
  for (const { name, shown, incoming, taken } of CASES) {
    test(name, () => {
      assert.equal(isNotOlder(shown, incoming), taken);
      assert.equal(newer(shown, incoming), taken ? incoming : shown);
    });
  }

  test("mergeStatus leaves the snapshot as it is for an older status, and merges a newer one", () => {
    const shown: HostStatus = { ...INITIAL_STATUS, historyCount: 4, sequence: 9 };
    assert.equal(mergeStatus(shown, { historyCount: 3, sequence: 8 }), shown);
    assert.equal(mergeStatus(shown, { historyCount: 5, sequence: 10 }).historyCount, 5);
    assert.equal(mergeStatus(shown, { historyCount: 5, sequence: 10 }).sequence, 10);
    // A patch without a mark keeps the snapshot's, so what follows is still ordered.
    assert.equal(mergeStatus(shown, { historyCount: 6 }).sequence, 9);
  });
});

describe("mergeStatus", () => {
  const previous: HostStatus = { ...INITIAL_STATUS, settings: settings({ historyLimit: 42 }) };

  test("every carried key replaces the snapshot's, the rest stay", () => {
    const merged = mergeStatus(previous, { sessionState: "recording", message: null, historyCount: 3 });
    assert.equal(merged.sessionState, "recording");
    assert.equal(merged.message, null);
    assert.equal(merged.historyCount, 3);
    assert.equal(merged.shortcutLabel, previous.shortcutLabel);
  });

  test("absent or null settings keep the previous ones, or the fallback when given", () => {
    assert.equal(mergeStatus(previous, { sessionState: "idle" }).settings, previous.settings);
    assert.equal(mergeStatus(previous, { settings: null }).settings, previous.settings);
    const fallback = settings({ historyLimit: 7 });
    assert.equal(mergeStatus(previous, { sessionState: "idle" }, fallback).settings, fallback);
  });

  test("settings equal by value keep their identity; changed ones replace", () => {
    const same = mergeStatus(previous, { settings: settings({ historyLimit: 42 }) });
    assert.equal(same.settings, previous.settings);
    const changed = settings({ historyLimit: 43 });
    assert.equal(mergeStatus(previous, { settings: changed }).settings, changed);
    const words = settings({ historyLimit: 42, fillerWords: ["um"] });
    assert.equal(mergeStatus(previous, { settings: words }).settings, words);
  });

  test("a reply that is no object changes nothing", () => {
    for (const patch of [null, undefined, "text", 3, []]) assert.equal(mergeStatus(previous, patch), previous);
  });

  test("settingsEqual compares every key and the filler list", () => {
    assert.equal(settingsEqual(settings(), settings()), true);
    assert.equal(settingsEqual(settings(), settings({ shortcutMode: "hold" })), false);
    assert.equal(settingsEqual(settings(), settings({ fillerWords: ["嗯"] })), false);
    assert.equal(settingsEqual(settings(), { ...settings(), extra: true } as unknown as Settings), false);
  });
});

class FakeTimers implements PollerTimers {
  callback: (() => void) | null = null;
  setInterval(callback: () => void): unknown {
    this.callback = callback;
    return 1;
  }
  clearInterval(): void {
    this.callback = null;
  }
  tick(): void {
    this.callback?.();
  }
}

const flush = () => new Promise((resolve) => setImmediate(resolve));

function deferredFetch() {
  const pending: ((value: number) => void)[] = [];
  let calls = 0;
  return {
    fetch: () => {
      calls += 1;
      return new Promise<number>((resolve) => pending.push(resolve));
    },
    answer: (value: number) => pending.shift()?.(value),
    get calls() {
      return calls;
    },
  };
}

describe("Poller", () => {
  test("asks on every tick while started, and not after stop", async () => {
    const timers = new FakeTimers();
    const replies: number[] = [];
    let next = 0;
    const poller = new Poller(250, async () => ++next, (reply) => replies.push(reply), timers);
    poller.start();
    for (let index = 0; index < 4; index += 1) {
      timers.tick();
      await flush();
    }
    assert.deepEqual(replies, [1, 2, 3, 4]);
    poller.stop();
    timers.tick();
    await flush();
    assert.deepEqual(replies, [1, 2, 3, 4]);
    assert.equal(poller.running, false);
  });

  test("keeps at most one request in flight", async () => {
    const timers = new FakeTimers();
    const source = deferredFetch();
    const replies: number[] = [];
    const poller = new Poller(250, source.fetch, (reply) => replies.push(reply), timers);
    poller.start();
    timers.tick();
    timers.tick();
    timers.tick();
    assert.equal(source.calls, 1);
    source.answer(1);
    await flush();
    timers.tick();
    assert.equal(source.calls, 2);
    assert.deepEqual(replies, [1]);
  });

  test("drops a reply that arrives after stop, also across a restart", async () => {
    const timers = new FakeTimers();
    const source = deferredFetch();
    const replies: number[] = [];
    const poller = new Poller(250, source.fetch, (reply) => replies.push(reply), timers);
    poller.start();
    timers.tick();
    poller.stop();
    poller.start();
    timers.tick(); // the stale request is still in flight: skipped
    assert.equal(source.calls, 1);
    source.answer(1);
    await flush();
    assert.deepEqual(replies, []);
    timers.tick();
    source.answer(2);
    await flush();
    assert.deepEqual(replies, [2]);
  });

  test("a failing or throwing request is ignored and polling goes on", async () => {
    const timers = new FakeTimers();
    let call = 0;
    const replies: number[] = [];
    const poller = new Poller(
      250,
      () => {
        call += 1;
        if (call === 1) throw new Error("bridge gone");
        if (call === 2) return Promise.reject("失败");
        return Promise.resolve(call);
      },
      (reply) => replies.push(reply),
      timers,
    );
    poller.start();
    for (let index = 0; index < 3; index += 1) {
      timers.tick();
      await flush();
    }
    assert.deepEqual(replies, [3]);
  });
});
