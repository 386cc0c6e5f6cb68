import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { DEFAULT_SETTINGS, INITIAL_STATUS } from "../../src/logic/constants";
import {
  dictationControls,
  recordingReadout,
  resultBadge,
  resultFacts,
  shortcutHint,
  statusCards,
} from "../../src/logic/home";
import type { HostStatus, LatestResult, SessionState } from "../../src/types";

const status = (change: Partial<HostStatus> = {}): HostStatus => ({ ...INITIAL_STATUS, ...change });

describe("dictation buttons", () => {
  const states: SessionState[] = [
    "idle",
    "startingWorker",
    "workerReady",
    "loadingModel",
    "ready",
    "recording",
    "transcribing",
    "rewriting",
    "completed",
    "failed",
  ];
  const blocked = new Set<SessionState>(["startingWorker", "loadingModel", "recording", "transcribing", "rewriting"]);

  test("start, self test and audio file wait for the working set and recording; stop needs recording", () => {
    for (const sessionState of states) {
      const controls = dictationControls(status({ sessionState }), false);
      assert.equal(controls.startDisabled, blocked.has(sessionState), sessionState);
      assert.equal(controls.toolsDisabled, blocked.has(sessionState), sessionState);
      assert.equal(controls.stopDisabled, sessionState !== "recording", sessionState);
    }
  });

  test("busy disables everything but cancel", () => {
    const controls = dictationControls(status({ sessionState: "recording", cancelAvailable: true }), true);
    assert.deepEqual(
      [controls.startDisabled, controls.stopDisabled, controls.toolsDisabled, controls.showCancel],
      [true, true, true, true],
    );
  });

  test("cancel and the worker shutdown are shown by their flags", () => {
    assert.equal(dictationControls(status({ cancelAvailable: false }), false).showCancel, false);
    assert.equal(dictationControls(status({ workerRunning: true }), false).showShutdown, true);
    assert.equal(dictationControls(status({ workerRunning: false }), false).showShutdown, false);
  });
});

describe("status cards", () => {
  const card = (change: Partial<HostStatus>, caption: string) => {
    const found = statusCards(status(change)).find((item) => item.caption === caption);
    assert.ok(found, caption);
    return found;
  };

  test("model card: loaded, available, missing", () => {
    assert.deepEqual(
      [card({ modelLoaded: true, engine: "mlx" }, "识别模型")].map((c) => [c.tone, c.value, c.detail]),
      [["green", "已载入", "Qwen3-ASR · MLX · 录音时边说边识别"]],
    );
    assert.equal(card({ modelAvailable: true }, "识别模型").tone, "amber");
    assert.equal(card({ modelAvailable: false }, "识别模型").detail, "请到“转码”页面一键下载");
  });

  test("an unknown engine shows its own name", () => {
    assert.equal(card({ modelLoaded: true, engine: "whisper" }, "识别模型").detail, "whisper · 录音时边说边识别");
  });

  test("refiner card shows the options of its provider", () => {
    const codex = card({ settings: { ...DEFAULT_SETTINGS, codexSpeed: "fast", codexReasoningEffort: "xhigh" } }, "文字整理");
    assert.equal(codex.value, "Codex 智能整理");
    assert.equal(codex.strong, "GPT-5.6 Luna · XHIGH · 快速");
    const chat = card({ settings: { ...DEFAULT_SETTINGS, textRefinerProvider: "chatGptWeb", chatGptReasoningEffort: "veryHigh" } }, "文字整理");
    assert.equal(chat.strong, "GPT-5.6 Sol · 极高");
    assert.equal(card({ settings: { ...DEFAULT_SETTINGS, textRefinerProvider: "localRules" } }, "文字整理").strong, null);
  });

  test("session card tone follows the state", () => {
    const cases: [SessionState, string][] = [
      ["failed", "red"],
      ["recording", "blue"],
      ["transcribing", "blue"],
      ["startingWorker", "blue"],
      ["completed", "green"],
      ["ready", "green"],
      ["idle", "gray"],
      ["workerReady", "gray"],
    ];
    for (const [sessionState, tone] of cases) assert.equal(card({ sessionState }, "当前会话").tone, tone, sessionState);
    assert.equal(card({ message: null }, "当前会话").detail, "等待下一步操作");
    assert.equal(card({ microphoneMessage: null }, "麦克风").detail, "点击开始录音后检查系统权限");
  });

  test("shortcut hint follows the mode", () => {
    assert.equal(shortcutHint(status()), "按下 ⌘⇧Space 开始，再按一次停止");
    assert.equal(shortcutHint(status({ settings: { ...DEFAULT_SETTINGS, shortcutMode: "hold" } })), "按住 ⌘⇧Space，松开后识别");
  });
});

describe("recording readout", () => {
  test("without live status or duration", () => {
    const readout = recordingReadout(status({ recordingLevel: 0 }));
    assert.deepEqual(readout, {
      seconds: "0.0 秒",
      levelPercent: 4,
      source: "麦克风",
      liveTitle: "正在建立实时上下文",
      liveBody: "说话时，识别文字会在这里持续更新。",
      fallback: false,
    });
  });

  test("with live text, chunks and a level", () => {
    const readout = recordingReadout(
      status({
        recordingDurationSeconds: 6.44,
        recordingLevel: 0.426,
        liveAsr: {
          active: true,
          text: " 你好 ",
          stableText: "",
          chunksProcessed: 2,
          audioSeconds: 4.05,
          latencySeconds: 0,
          lastLatencySeconds: 0,
          engine: "mlx",
          fallbackRequired: false,
          error: null,
        },
      }),
    );
    assert.deepEqual(
      [readout.seconds, readout.levelPercent, readout.source, readout.liveTitle, readout.liveBody],
      ["6.4 秒", 43, "麦克风 · 实时识别", "已实时处理 4.0 秒", "你好"],
    );
  });

  test("fallback needed shows the error and the warning", () => {
    const readout = recordingReadout(
      status({
        liveAsr: {
          active: false,
          text: "",
          stableText: "",
          chunksProcessed: 1,
          audioSeconds: 2,
          latencySeconds: 0,
          lastLatencySeconds: 0,
          engine: "mlx",
          fallbackRequired: true,
          error: "worker timed out",
        },
      }),
    );
    assert.deepEqual([readout.liveTitle, readout.liveBody, readout.fallback, readout.source], [
      "已准备整段回退",
      "worker timed out",
      true,
      "麦克风",
    ]);
  });
});

describe("latest result", () => {
  const result = (change: Partial<LatestResult> = {}): LatestResult => ({
    text: "好",
    rawText: "好",
    wasCleaned: false,
    language: "zh",
    durationSeconds: null,
    latencySeconds: 0.5,
    refinementProvider: "codexAppServer",
    semanticRefined: false,
    refinementLatencySeconds: null,
    refinementModel: null,
    refinementModelFallback: false,
    refinementWarning: null,
    engine: "mock",
    source: "自检",
    ...change,
  });

  test("badge", () => {
    const cases: [Partial<LatestResult>, string | null][] = [
      [{ semanticRefined: true, refinementProvider: "chatGptWeb" }, "ChatGPT 对话整理"],
      [{ semanticRefined: true, refinementModelFallback: true, refinementModel: "gpt-5.3-codex-spark" }, "Spark 自动回退"],
      [{ semanticRefined: true, refinementModel: "gpt-5.6-terra" }, "GPT-5.6 Terra 整理"],
      [{ semanticRefined: true }, "Codex 整理"],
      [{ wasCleaned: true }, "本地规则整理"],
      [{}, null],
    ];
    for (const [change, badge] of cases) assert.equal(resultBadge(result(change)), badge, JSON.stringify(change));
  });

  test("facts leave out what is unknown", () => {
    assert.deepEqual(resultFacts(result()), ["自检引擎", "语言 · zh", "识别 · 0.50 秒"]);
    assert.deepEqual(resultFacts(result({ durationSeconds: 3, refinementLatencySeconds: 1.25, engine: "mlx" })), [
      "Qwen3-ASR · MLX",
      "语言 · zh",
      "音频 · 3.00 秒",
      "识别 · 0.50 秒",
      "整理 · 1.25 秒",
    ]);
  });
});
