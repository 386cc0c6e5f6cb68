// What a window shows is the latest state the program sent it, for each
// kind of state: an event sent before the window's listener was in place
// is not lost, and a reply built before an event but arriving after it
// (its ordering mark is lower) does not replace what the event showed.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import type { Reply } from "./fake-bridge";
import { browserStatus, deferred, mainReplies, modelStatus, ok, status } from "./fixtures";
import { type App, Harness } from "./harness";

let harness: Harness;
before(async () => {
  harness = await Harness.start();
});
after(async () => harness.stop());

const historyBadge = (app: App) => app.page.locator('[data-tab="history"] .tab__badge');

interface Case {
  name: string;
  replies: Record<string, Reply>;
  heldListeners?: string[];
  /** Brings the window to the moment the case is about. */
  act: (app: App) => Promise<void>;
  /** What the window must show afterwards. */
  check: (app: App) => Promise<void>;
}

/** A command the user starts, answered late: an event with a higher mark has arrived before its reply. */
function lateReply(options: {
  tab?: string;
  click: string;
  command: string;
  event: string;
  newer: unknown;
  older: unknown;
}): Case["act"] {
  return async (app) => {
    if (options.tab) await app.tab(options.tab);
    await app.page.getByRole("button", { name: options.click }).click();
    await waitFor(async () => (await app.pending(options.command)) === 1, `${options.command} sent`);
    await app.emit(options.event, options.newer);
    await app.settle(options.command, { value: options.older });
  };
}

async function waitFor(condition: () => Promise<boolean>, what: string): Promise<void> {
  for (let attempt = 0; attempt < 200; attempt += 1) {
    if (await condition()) return;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  throw new Error(`never happened: ${what}`);
}

const loading = status({ sessionState: "loadingModel", message: "正在载入本地识别模型，这可能需要一点时间…", sequence: 3 });
const ready = status({ sessionState: "ready", modelLoaded: true, engine: "mlx", message: "模型已就绪，可以开始整句识别。", sequence: 5 });

const CASES: Case[] = [
  {
    name: "a status event sent between the first reply and the listener's registration is not lost",
    replies: mainReplies({ get_status: ok(loading) }),
    heldListeners: ["zorvane://status"],
    act: async (app) => {
      await waitFor(async () => (await app.heldListeners("zorvane://status")) === 1, "the status listener asked for");
      await app.page.locator(".status-card").getByText("正在载入模型").waitFor();
      // The load finishes now: its status goes out while the page cannot hear it yet.
      await app.emit("zorvane://status", ready);
      await app.reply("get_status", ok(ready));
      await app.releaseListener("zorvane://status");
    },
    check: async (app) => {
      await app.page.locator(".status-card").getByText("模型已就绪", { exact: true }).waitFor();
      const start = app.page.getByRole("button", { name: "开始录音" });
      await start.and(app.page.locator(":enabled")).waitFor();
    },
  },
  {
    name: "the start-up's second get_status, answered after a newer status event",
    replies: mainReplies({ get_status: deferred }),
    act: async (app) => {
      await app.settle("get_status", { value: loading });
      await waitFor(async () => (await app.pending("get_status")) === 1, "get_status asked again");
      await app.emit("zorvane://status", ready);
      await app.settle("get_status", { value: status({ ...loading, sequence: 4 }) });
    },
    check: async (app) => {
      await app.page.locator(".status-card").getByText("模型已就绪", { exact: true }).waitFor();
    },
  },
  {
    name: "a command's status reply, answered after a newer status event",
    replies: mainReplies({ get_status: ok(status({ historyCount: 3, sequence: 10 })), select_and_transcribe_audio: deferred }),
    act: lateReply({
      click: "选择音频并识别",
      command: "select_and_transcribe_audio",
      event: "zorvane://status",
      newer: status({ sessionState: "completed", historyCount: 4, message: "音频识别完成。", sequence: 21 }),
      older: status({ sessionState: "completed", historyCount: 3, message: "音频识别完成。", sequence: 20 }),
    }),
    check: async (app) => {
      await app.page.getByRole("button", { name: "选择音频并识别" }).and(app.page.locator(":enabled")).waitFor();
      assert.equal(await historyBadge(app).innerText(), "4");
    },
  },
  {
    name: "the model download's start reply, answered after the failure's event",
    replies: mainReplies({ get_model_status: ok(modelStatus()), start_model_download: deferred }),
    act: lateReply({
      tab: "转码",
      click: "下载并安装 · 约 2.5 GB",
      command: "start_model_download",
      event: "zorvane://model-download",
      newer: modelStatus({ phase: "failed", message: "模型下载失败：无法连接模型服务。", sequence: 31 }),
      older: modelStatus({ phase: "downloading", message: "正在连接模型下载服务…", sequence: 30 }),
    }),
    check: async (app) => {
      await app.page.getByRole("button", { name: "重新下载" }).and(app.page.locator(":enabled")).waitFor();
      await app.page.getByText("模型下载失败：无法连接模型服务。").waitFor();
      assert.equal(await app.page.getByRole("button", { name: "暂停下载" }).count(), 0);
    },
  },
  {
    name: "the browser download's start reply, answered after the failure's event",
    replies: mainReplies({ get_browser_runtime_status: ok(browserStatus()), start_browser_runtime_download: deferred }),
    act: lateReply({
      tab: "整理",
      click: "下载内置 Chromium · 约 180 MB",
      command: "start_browser_runtime_download",
      event: "zorvane://browser-runtime",
      newer: browserStatus({ phase: "failed", message: "下载失败：无法连接 Chrome for Testing 服务。", sequence: 41 }),
      older: browserStatus({ phase: "resolving", message: "正在查询官方稳定版 Chromium…", sequence: 40 }),
    }),
    check: async (app) => {
      await app.page.getByRole("button", { name: "重新下载内置 Chromium" }).and(app.page.locator(":enabled")).waitFor();
      await app.page.getByText("下载失败", { exact: true }).waitFor();
      assert.equal(await app.page.getByText("连接中").count(), 0);
      assert.equal(await app.page.getByRole("button", { name: "暂停下载" }).count(), 0);
    },
  },
];

describe("the latest state wins", () => {
  for (const entry of CASES) {
    test(entry.name, async () => {
      const app = await harness.open({ replies: entry.replies, heldListeners: entry.heldListeners });
      await entry.act(app);
      await entry.check(app);
      await app.close();
    });
  }
});
