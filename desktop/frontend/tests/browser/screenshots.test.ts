// Screenshots of every tab of the main window and every overlay layout, for
// people to look at. Written to $ZORVANE_FRONTEND_SCREENSHOTS.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  browserStatus,
  dictionaryEntry,
  historyEntry,
  latestResult,
  modelStatus,
  ok,
  settings,
  status,
} from "./fixtures";
import { Harness } from "./harness";

let harness: Harness;
before(async () => {
  harness = await Harness.start();
});
after(async () => harness.stop());

const chatGpt = settings({ textRefinerProvider: "chatGptWeb" });
const running = {
  workerRunning: true,
  workerReady: true,
  modelLoaded: true,
  engine: "mlx-streaming",
  microphoneReady: true,
} as const;

describe("main window screenshots", () => {
  test("home with a result", async () => {
    const app = await harness.open({
      replies: {
        get_status: ok(
          status({
            ...running,
            microphoneMessage: "麦克风可用。",
            sessionState: "completed",
            message: "已复制到剪贴板并粘贴到 备忘录。",
            latestResult: latestResult(),
            insertion: { state: "pasted", message: "已粘贴到 备忘录。" },
            historyCount: 12,
            dictionaryCount: 4,
          }),
        ),
      },
    });
    await app.page.getByText("最近一次识别").waitFor();
    await app.screenshot("main-home");
    await app.close();
  });

  test("home while recording", async () => {
    const app = await harness.open({
      replies: {
        get_status: ok(
          status({
            ...running,
            sessionState: "recording",
            message: "正在录音…",
            captureMode: "microphone",
            recordingDurationSeconds: 6.4,
            recordingLevel: 0.42,
            cancelAvailable: true,
            escapeCancelRegistered: true,
            liveAsr: {
              active: true,
              text: "今天下午我们把发布计划再过一遍，",
              stableText: "今天下午我们把发布计划",
              chunksProcessed: 3,
              audioSeconds: 6.0,
              latencySeconds: 0.4,
              lastLatencySeconds: 0.3,
              engine: "mlx-streaming",
              fallbackRequired: false,
              error: null,
            },
          }),
        ),
      },
    });
    await app.page.getByText("已实时处理 6.0 秒").waitFor();
    await app.page.mouse.move(0, 0);
    await app.screenshot("main-home-recording");
    await app.close();
  });

  test("transcription while downloading", async () => {
    const app = await harness.open({
      replies: {
        get_status: ok(status({ modelAvailable: false })),
        get_model_status: ok(
          modelStatus({
            phase: "downloading",
            downloadedBytes: 1_052_000_000,
            totalBytes: 2_505_000_000,
            bytesPerSecond: 18_400_000,
            currentFile: "模型权重",
            message: "正在下载模型权重…",
            modelPath: "/home/user/.cache/Zorvane/models/Qwen3-ASR-1.7B-8bit",
          }),
        ),
      },
    });
    await app.page.getByText("下载中 41%").first().waitFor();
    await app.screenshot("main-transcription");
    await app.close();
  });

  test("refinement with ChatGPT", async () => {
    const app = await harness.open({
      replies: {
        get_status: ok(
          status({
            settings: chatGpt,
            textRefinerMessage: "ChatGPT 专用浏览器已登录，可以整理文字。",
            refinementProgress: {
              messageSentSeconds: 0.42,
              firstTextSeconds: 1.9,
              generationFinishedSeconds: 3.35,
              zorvaneCompletedSeconds: 3.41,
              failedSeconds: null,
              retryCount: 0,
              error: null,
            },
          }),
        ),
        get_browser_runtime_status: ok(
          browserStatus({
            phase: "downloading",
            downloadedBytes: 64_000_000,
            totalBytes: 171_000_000,
            bytesPerSecond: 9_500_000,
            version: "138.0.7204.94",
            message: "正在下载 Chrome for Testing 138.0.7204.94…",
            systemBrowserAvailable: true,
            selectedBrowser: "Google Chrome",
            installPath: "/home/user/.local/share/zorvane/browser-runtime",
          }),
        ),
      },
    });
    await app.tab("整理");
    await app.page.getByText("正在下载 37%").waitFor();
    await app.screenshot("main-refinement");
    await app.close();
  });

  test("history with an open entry", async () => {
    const app = await harness.open({
      replies: {
        get_status: ok(status({ historyCount: 3 })),
        list_history: ok([
          historyEntry(),
          historyEntry({
            id: "history-2",
            finalText: "请把周报发给产品组，并抄送设计同学。",
            rawText: "请把周报发给产品组并抄送设计同学",
            refinementProvider: "chatGptWeb",
            refinementModel: null,
            timestamp: Date.UTC(2025, 1, 27, 12, 41, 0),
          }),
          historyEntry({
            id: "history-3",
            finalText: "自检：Zorvane 本地识别正常。",
            rawText: "自检 Zorvane 本地识别正常",
            source: "自检",
            semanticRefined: false,
            refinementProvider: "localRules",
            refinementModel: null,
            refinementLatencySeconds: null,
            durationSeconds: null,
            timestamp: Date.UTC(2025, 1, 26, 1, 12, 30),
          }),
        ]),
      },
    });
    await app.tab("历史");
    await app.page.getByRole("button", { name: /今天的会议改到四点/ }).click();
    await app.page.getByRole("button", { name: "复制整理后" }).waitFor();
    await app.screenshot("main-history");
    await app.close();
  });

  test("dictionary", async () => {
    const app = await harness.open({
      replies: {
        get_status: ok(status({ dictionaryCount: 3 })),
        list_dictionary: ok([
          dictionaryEntry(),
          dictionaryEntry({ id: "dict-2", spoken: "千问", replacement: "Qwen" }),
          dictionaryEntry({ id: "dict-3", spoken: "扣得克斯", replacement: "Codex" }),
        ]),
      },
    });
    await app.tab("词典");
    await app.page.getByText("扣得克斯").waitFor();
    await app.screenshot("main-dictionary");
    await app.close();
  });

  test("settings, ordinary combination and Globe key", async () => {
    const app = await harness.open({ replies: { get_status: ok(status()) } });
    await app.tab("设置");
    await app.page.getByText("普通组合键", { exact: true }).waitFor();
    await app.screenshot("main-settings");
    await app.page.getByText("按一下开始、再按一下结束").click();
    await app.page.getByText("保存后申请地球键权限").waitFor();
    await app.screenshot("main-settings-globe");
    await app.close();
  });
});

describe("overlay screenshots", () => {
  const overlay = async (name: string, height: number, overrides: Parameters<typeof status>[0]) => {
    const app = await harness.open({
      label: "overlay",
      viewport: { width: 430, height },
      replies: { get_status: ok(status(overrides)) },
    });
    await app.page.locator(".overlay").waitFor();
    assert.equal(await app.page.evaluate(() => document.documentElement.scrollHeight), height, "nothing scrolls");
    await app.screenshot(name);
    await app.close();
  };

  test("recording card", () =>
    overlay("overlay-recording", 122, {
      sessionState: "recording",
      cancelAvailable: true,
      escapeCancelRegistered: true,
      recordingLevel: 0.5,
      liveAsr: {
        active: true,
        text: "今天下午我们把发布计划再过一遍",
        stableText: "",
        chunksProcessed: 2,
        audioSeconds: 4,
        latencySeconds: 0.3,
        lastLatencySeconds: 0.3,
        engine: "mlx-streaming",
        fallbackRequired: false,
        error: null,
      },
    }));

  test("finished refinement card", () =>
    overlay("overlay-refined", 122, {
      sessionState: "completed",
      settings: chatGpt,
      showRefinementProgressInOverlay: true,
      message: "Zorvane 已读取并校验整理结果。",
      refinementProgress: {
        messageSentSeconds: 0.42,
        firstTextSeconds: 1.9,
        generationFinishedSeconds: 3.35,
        zorvaneCompletedSeconds: 3.41,
        failedSeconds: null,
        retryCount: 0,
        error: null,
      },
    }));

  test("action bar above the card", () =>
    overlay("overlay-stack", 210, {
      sessionState: "completed",
      settings: chatGpt,
      overlayAction: "chatGptLogin",
      overlayActionAttached: true,
      message: "ChatGPT 尚未登录，本次使用整理前的文字。",
    }));

  test("action bar alone", () =>
    overlay("overlay-bar", 80, { sessionState: "idle", settings: chatGpt, overlayAction: "browserRequired" }));
});
