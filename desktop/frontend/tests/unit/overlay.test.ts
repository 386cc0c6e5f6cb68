import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { DEFAULT_SETTINGS, EMPTY_PROGRESS, INITIAL_STATUS } from "../../src/logic/constants";
import { overlayModel } from "../../src/logic/overlay";
import type { HostStatus, LiveAsrStatus } from "../../src/types";

const status = (change: Partial<HostStatus>): HostStatus => ({ ...INITIAL_STATUS, message: null, ...change });
const chatGpt = { ...DEFAULT_SETTINGS, textRefinerProvider: "chatGptWeb" as const };
const hold = { ...DEFAULT_SETTINGS, shortcutMode: "hold" as const };
const live = (change: Partial<LiveAsrStatus>): LiveAsrStatus => ({
  active: true,
  text: "",
  stableText: "",
  chunksProcessed: 0,
  audioSeconds: 0,
  latencySeconds: 0,
  lastLatencySeconds: 0,
  engine: "mlx-streaming",
  fallbackRequired: false,
  error: null,
  ...change,
});
const completed = { ...EMPTY_PROGRESS, messageSentSeconds: 0.3, firstTextSeconds: 1, generationFinishedSeconds: 2, zorvaneCompletedSeconds: 2.2 };

describe("overlay layouts", () => {
  test("idle, ready and failed without an action show nothing", () => {
    for (const sessionState of ["idle", "ready", "failed", "completed"] as const) {
      assert.equal(overlayModel(status({ sessionState })), null, sessionState);
    }
  });

  test("a completed local refinement without an action shows nothing", () => {
    assert.equal(overlayModel(status({ sessionState: "completed", showRefinementProgressInOverlay: false, refinementProgress: completed })), null);
  });

  const cases: [string, Partial<HostStatus>, string, string | null][] = [
    ["recording alone", { sessionState: "recording" }, "card", null],
    ["recording with an action", { sessionState: "recording", overlayAction: "chatGptLogin" }, "stack", "chatGptLogin"],
    ["a standalone action", { sessionState: "idle", overlayAction: "browserRequired" }, "bar", "browserRequired"],
    ["an attached action", { sessionState: "completed", overlayAction: "chatGptLogin", overlayActionAttached: true }, "stack", "chatGptLogin"],
  ];
  for (const [name, change, layout, action] of cases) {
    test(name, () => {
      const model = overlayModel(status(change));
      assert.ok(model);
      assert.equal(model.layout, layout);
      assert.equal(model.action, action);
      assert.equal(model.card === null, layout === "bar");
    });
  }
});

describe("overlay card texts", () => {
  const cases: [string, Partial<HostStatus>, string, string][] = [
    ["recording in hold mode, nothing live yet", { sessionState: "recording", settings: hold }, "正在听…", "松开后，只需补齐最后尾音"],
    ["recording in toggle mode", { sessionState: "recording" }, "正在听…", "再次按下，只需补齐最后尾音"],
    ["recording, first chunk pending", { sessionState: "recording", liveAsr: live({}) }, "正在听…", "正在收集首个语音分块…"],
    [
      "recording with live text",
      { sessionState: "recording", liveAsr: live({ text: "  你好世界 ", chunksProcessed: 2 }) },
      "边听边识别…",
      "你好世界",
    ],
    [
      "recording, live recognition failed",
      { sessionState: "recording", liveAsr: live({ text: "你好", fallbackRequired: true, chunksProcessed: 1 }) },
      "边听边识别…",
      "实时链路暂不可用，停止后自动整段回退",
    ],
    ["loading the model", { sessionState: "loadingModel" }, "正在载入模型…", "正在把本地语音模型载入内存，完成后会继续处理。"],
    ["loading with a message", { sessionState: "loadingModel", message: "正在载入…" }, "正在载入模型…", "正在载入…"],
    [
      "starting the worker before the microphone opens",
      { sessionState: "startingWorker", message: "正在启动本地识别主机…" },
      "正在载入模型…",
      "正在启动本地识别主机…",
    ],
    ["transcribing with live text done", { sessionState: "transcribing", liveAsr: live({ active: false }) }, "正在识别…", "实时正文已完成，正在补齐最后尾音"],
    ["transcribing the whole file", { sessionState: "transcribing" }, "正在识别…", "本机模型正在处理整段语音"],
    ["cancelling", { sessionState: "transcribing", message: "正在取消本次听写…" }, "正在识别…", "正在取消本次听写…"],
    ["rewriting with Codex", { sessionState: "rewriting" }, "正在识别…", "只发送识别文字，正在由 Codex 整理"],
    [
      "rewriting with local rules",
      { sessionState: "rewriting", settings: { ...DEFAULT_SETTINGS, textRefinerProvider: "localRules" } },
      "正在识别…",
      "正在应用本地文字规则",
    ],
    ["rewriting with ChatGPT", { sessionState: "rewriting", settings: chatGpt }, "正在整理…", "正在发送文字…"],
    [
      "a finished refinement",
      { sessionState: "completed", settings: chatGpt, showRefinementProgressInOverlay: true, refinementProgress: completed },
      "整理完成",
      "整理测试已完成",
    ],
    [
      "a failed refinement",
      {
        sessionState: "completed",
        showRefinementProgressInOverlay: true,
        message: "ChatGPT 整理超时",
        refinementProgress: { ...EMPTY_PROGRESS, error: "超时", failedSeconds: 30 },
      },
      "整理未完成，原文已保留",
      "ChatGPT 整理超时",
    ],
    [
      "kept after completion",
      { sessionState: "completed", overlayAction: "chatGptLogin", overlayActionAttached: true },
      "本次文字已保留",
      "完成上方设置后，下次听写将继续使用 ChatGPT 整理。",
    ],
    [
      "cancel suffix with Escape",
      { sessionState: "recording", cancelAvailable: true, escapeCancelRegistered: true },
      "正在听…",
      "再次按下，只需补齐最后尾音 · Esc 取消",
    ],
    [
      "cancel suffix without Escape",
      { sessionState: "transcribing", cancelAvailable: true },
      "正在识别…",
      "本机模型正在处理整段语音 · 可在主界面取消",
    ],
  ];
  for (const [name, change, title, detail] of cases) {
    test(name, () => {
      const card = overlayModel(status(change))?.card;
      assert.ok(card);
      assert.equal(card.title, title);
      assert.equal(card.detail, detail);
      assert.equal(card.state, change.sessionState === "recording" ? "recording" : "recognizing");
    });
  }

  test("the progress card carries the progress, or an empty one", () => {
    assert.deepEqual(overlayModel(status({ sessionState: "rewriting", settings: chatGpt }))?.card?.progress, EMPTY_PROGRESS);
    assert.equal(overlayModel(status({ sessionState: "rewriting" }))?.card?.progress, null);
  });
});

describe("a refused shortcut start", () => {
  const refused = { title: "无法开始听写", message: "请先在“转码”页面下载本地识别模型。" };

  test("is a card of its own while nothing else is on show", () => {
    const model = overlayModel(status({ sessionState: "idle" }), refused);
    assert.deepEqual(model, {
      layout: "card",
      action: null,
      card: { state: "recognizing", title: "无法开始听写", detail: "请先在“转码”页面下载本地识别模型。", progress: null },
    });
  });

  test("takes the detail line of a card already shown, and sits below an action bar", () => {
    const busy = overlayModel(status({ sessionState: "transcribing" }), { title: "无法开始听写", message: "当前已有任务正在进行，请稍候。" });
    assert.equal(busy?.card?.title, "正在识别…");
    assert.equal(busy?.card?.detail, "当前已有任务正在进行，请稍候。");
    const withBar = overlayModel(status({ sessionState: "idle", overlayAction: "browserRequired" }), refused);
    assert.equal(withBar?.layout, "stack");
    assert.equal(withBar?.card?.detail, refused.message);
  });
});
