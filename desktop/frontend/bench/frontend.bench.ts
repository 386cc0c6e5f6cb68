// Figures of the built page: its size, how fast it first renders, and what
// one status update costs. Prints them; asserts nothing. Run by bench/run.mjs.

import { readFile } from "node:fs/promises";
import { availableParallelism, loadavg } from "node:os";
import { join } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";
import {
  browserStatus,
  deferred,
  dictionaryEntry,
  historyEntry,
  latestResult,
  mainReplies,
  modelStatus,
  ok,
  status,
} from "../tests/browser/fixtures";
import { Harness } from "../tests/browser/harness";

const PAGE_LOADS = 25;
const UPDATES = 1000;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? (sorted[middle] as number) : ((sorted[middle - 1] as number) + (sorted[middle] as number)) / 2;
}

function percentile(values: number[], share: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * share))] as number;
}

const kb = (bytes: number) => `${(bytes / 1024).toFixed(1)} KB`;
const ms = (value: number) => `${value.toFixed(2)} ms`;

async function sizes(dist: string, files: { script: string; stylesheet: string; icon: string; page: string }) {
  const row = async (name: string, path: string) => {
    const body = await readFile(join(dist, path));
    const brotli = brotliCompressSync(body, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
    console.log(`  ${name.padEnd(11)} ${kb(body.length).padStart(9)} raw ${kb(brotli).padStart(9)} brotli`);
    return brotli;
  };
  console.log("bundle size (brotli quality 11)");
  const script = await row("script", files.script);
  const stylesheet = await row("stylesheet", files.stylesheet);
  await row("page", files.page);
  await row("icon", files.icon);
  console.log(`  script + stylesheet: ${kb(script + stylesheet)} brotli (target < 60 KB)`);
}

async function firstRender(harness: Harness) {
  const scriptToRender: number[] = [];
  const navigationToRender: number[] = [];
  for (let run = 0; run < PAGE_LOADS; run += 1) {
    const app = await harness.open({ replies: { get_status: ok(status({ latestResult: latestResult() })) } });
    await app.page.getByText("明天下午三点开会，请准备季度报告。").waitFor();
    const marks = await app.page.evaluate(() => {
      const at = (name: string) => performance.getEntriesByName(name)[0]?.startTime ?? Number.NaN;
      return { start: at("zorvane:script-start"), render: at("zorvane:first-render") };
    });
    scriptToRender.push(marks.render - marks.start);
    navigationToRender.push(marks.render);
    await app.close();
  }
  console.log(`first render with the fake bridge (median of ${PAGE_LOADS} page loads)`);
  console.log(`  script start -> first render:   ${ms(median(scriptToRender))} (target < 50 ms)`);
  console.log(`  navigation start -> first render: ${ms(median(navigationToRender))}`);
}

async function statusUpdates(harness: Harness) {
  // A recording on the home tab: the status cards, the timer, the level bar
  // and the live text all change with every update. The poll's get_status
  // never answers, so only the updates below reach the page.
  const recording = status({
    sessionState: "recording",
    workerReady: true,
    workerRunning: true,
    modelLoaded: true,
    engine: "mlx-streaming",
    latestResult: latestResult(),
    cancelAvailable: true,
    escapeCancelRegistered: true,
  });
  const app = await harness.open({ replies: { get_status: ok(recording) } });
  await app.page.locator(".recording").waitFor();
  await app.reply("get_status", deferred);
  const { results: timings, renderOnly } = await app.page.evaluate(
    async ([base, count]) => {
      const seconds = document.querySelector(".recording__seconds") as HTMLElement;
      const results: number[] = [];
      const renderOnly: number[] = [];
      for (let index = 1; index <= (count as number); index += 1) {
        const expected = `${(index / 10).toFixed(1)} 秒`;
        const payload = {
          ...(base as object),
          recordingDurationSeconds: index / 10,
          recordingLevel: (index % 10) / 10,
          liveAsr: {
            active: true,
            text: `第 ${index} 段实时识别文字`,
            stableText: "",
            chunksProcessed: index,
            audioSeconds: index / 10,
            latencySeconds: 0.2,
            lastLatencySeconds: 0.2,
            engine: "mlx-streaming",
            fallbackRequired: false,
            error: null,
          },
        };
        const start = performance.now();
        window.__fake.emit("zorvane://status", payload);
        for (let turn = 0; turn < 100 && seconds.textContent !== expected; turn += 1) {
          await new Promise<void>((resolve) => queueMicrotask(resolve));
        }
        const rendered = performance.now();
        void document.body.offsetHeight; // style and layout included
        results.push(performance.now() - start);
        renderOnly.push(rendered - start);
        if (seconds.textContent !== expected) throw new Error(`update ${index} did not render`);
      }
      return { results, renderOnly };
    },
    [recording, UPDATES] as const,
  );
  console.log(`one status update: merge, render and layout (${UPDATES} updates while recording)`);
  const mean = timings.reduce((sum, value) => sum + value, 0) / timings.length;
  console.log(`  median ${ms(median(timings))}, mean ${ms(mean)}, p95 ${ms(percentile(timings, 0.95))} (target < 2 ms)`);
  console.log(`  of which merge and render (before layout): median ${ms(median(renderOnly))}`);
  await app.close();
}

const TAB_ROUNDS = 7;

function dictionaryOf(count: number) {
  return Array.from({ length: count }, (_, index) =>
    dictionaryEntry({ id: `dict-${index}`, spoken: `说法${index}`, replacement: `Replacement ${index}` }),
  );
}

function historyOf(count: number) {
  return Array.from({ length: count }, (_, index) =>
    historyEntry({
      id: `history-${index}`,
      finalText: `今天下午三点开会，讨论一下季度计划，然后把周报发给产品组。第 ${index} 条。`,
      rawText: `嗯今天下午三点开会讨论一下那个季度计划然后把周报发给产品组 ${index}`,
      timestamp: 1_740_000_000_000 - index * 60_000,
    }),
  );
}

// One tab switch in Chromium: the click until the second animation frame
// after it (the first frame that shows the new page has been drawn), and
// the main thread's task time and the script heap as the DevTools
// protocol counts them, measured once the page has been quiet for 300 ms.
async function tabSwitches(harness: Harness) {
  const cases: { name: string; tab: string; replies: Record<string, unknown> }[] = [
    { name: "home", tab: "home", replies: {} },
    { name: "transcription", tab: "transcription", replies: {} },
    { name: "refinement", tab: "refinement", replies: {} },
    { name: "history, 40 entries", tab: "history", replies: { list_history: ok(historyOf(40)) } },
    { name: "history, 500 entries", tab: "history", replies: { list_history: ok(historyOf(500)) } },
    { name: "history, 5,000 entries", tab: "history", replies: { list_history: ok(historyOf(5000)) } },
    { name: "dictionary, 12 entries", tab: "dictionary", replies: { list_dictionary: ok(dictionaryOf(12)) } },
    { name: "dictionary, 5,000 entries", tab: "dictionary", replies: { list_dictionary: ok(dictionaryOf(5000)) } },
    { name: "settings", tab: "settings", replies: {} },
  ];
  console.log(`tab switches in Chromium from the settings tab (median of ${TAB_ROUNDS} rounds; targets < 100 ms to paint, < 150 ms CPU)`);
  for (const one of cases) {
    const paint: number[] = [];
    const task: number[] = [];
    const heap: number[] = [];
    for (let round = 0; round < TAB_ROUNDS; round += 1) {
      const app = await harness.open({
        replies: mainReplies({
          get_browser_runtime_status: ok(browserStatus()),
          get_model_status: ok(modelStatus()),
          ...(one.replies as Record<string, never>),
        }),
      });
      await app.tab("设置");
      await app.page.waitForTimeout(300);
      const cdp = await app.page.context().newCDPSession(app.page);
      await cdp.send("Performance.enable");
      const metric = async (name: string) =>
        ((await cdp.send("Performance.getMetrics")).metrics.find((entry) => entry.name === name)?.value ?? 0) as number;
      const taskBefore = await metric("TaskDuration");
      const heapBefore = await metric("JSHeapUsedSize");
      const toPaint = await app.page.evaluate(async (key) => {
        const button = document.querySelector(`[data-tab="${key}"]`) as HTMLElement;
        const start = performance.now();
        button.click();
        await new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
        return performance.now() - start;
      }, one.tab);
      await app.page.waitForTimeout(300);
      task.push(((await metric("TaskDuration")) - taskBefore) * 1000);
      heap.push(((await metric("JSHeapUsedSize")) - heapBefore) / 1024 / 1024);
      paint.push(toPaint);
      await cdp.detach();
      await app.close();
    }
    console.log(
      `  ${one.name.padEnd(26)} click -> paint ${ms(median(paint)).padStart(10)}   main-thread tasks ${ms(median(task)).padStart(10)}   heap +${median(heap).toFixed(1)} MB`,
    );
  }
}

// bench/run.mjs builds the page and names it here.
const dist = process.env.ZORVANE_FRONTEND_DIST as string;
const files = JSON.parse(process.env.ZORVANE_FRONTEND_FILES as string);
console.log(`machine: ${availableParallelism()} cores, load average ${loadavg()[0]?.toFixed(1)}`);
await sizes(dist, files);
const harness = await Harness.start();
try {
  if (process.env.ZORVANE_FRONTEND_BENCH !== "tabs") {
    await firstRender(harness);
    await statusUpdates(harness);
  }
  await tabSwitches(harness);
} finally {
  await harness.stop();
}
