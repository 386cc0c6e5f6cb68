// The enable rules and derived texts of the transcription, refinement,
// history, dictionary and settings tabs.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { DEFAULT_SETTINGS, INITIAL_BROWSER_STATUS, INITIAL_MODEL_STATUS, INITIAL_STATUS } from "../../src/logic/constants";
import { historyFacts, historyMatches, historyTags, importNotice, importSummary, importUnlisted } from "../../src/logic/lists";
import { modelAction, modelProgressRow, modelView, setupSteps } from "../../src/logic/model";
import {
  applyNeeded,
  browserAction,
  browserProgressRow,
  browserView,
  refinementDirty,
  refinementSaveButton,
  withCodexModel,
} from "../../src/logic/refinement";
import {
  globeSection,
  historyLimitFromInput,
  ordinaryBinding,
  shortcutSaveBar,
} from "../../src/logic/settings";
import type { BrowserRuntimeStatus, HistoryEntry, HostStatus, ModelDownloadStatus, Settings } from "../../src/types";

const settings = (change: Partial<Settings> = {}): Settings => ({
  ...DEFAULT_SETTINGS,
  fillerWords: [...DEFAULT_SETTINGS.fillerWords],
  ...change,
});
const status = (change: Partial<HostStatus> = {}): HostStatus => ({ ...INITIAL_STATUS, settings: settings(), ...change });
const model = (change: Partial<ModelDownloadStatus> = {}): ModelDownloadStatus => ({ ...INITIAL_MODEL_STATUS, ...change });

describe("transcription tab", () => {
  test("state text and tone, first match wins", () => {
    const cases: [Partial<ModelDownloadStatus>, Partial<HostStatus>, string, string][] = [
      [{ installed: true }, { modelLoaded: true }, "正在使用", "ready"],
      [{ installed: true }, { sessionState: "loadingModel" }, "正在载入模型", "active"],
      [{ installed: true, phase: "ready" }, {}, "已安装", "ready"],
      [{ phase: "downloading", downloadedBytes: 1_254_000_000, totalBytes: 2_505_000_000 }, {}, "下载中 50%", "active"],
      [{ phase: "verifying" }, {}, "正在校验", "active"],
      [{ phase: "failed" }, {}, "需要重试", "error"],
      [{ phase: "cancelled" }, {}, "已暂停", "idle"],
      [{}, {}, "等待下载", "idle"],
      [{ supported: false }, {}, "当前设备不支持", "idle"],
    ];
    for (const [m, s, text, tone] of cases) {
      const view = modelView(model(m), status(s));
      assert.deepEqual([view.stateText, view.tone], [text, tone], text);
    }
  });

  test("progress row with and without a rate", () => {
    const downloading = model({ phase: "downloading", downloadedBytes: 500_000_000, totalBytes: 2_505_000_000, bytesPerSecond: 20_000_000, currentFile: "模型权重" });
    assert.deepEqual(modelProgressRow(downloading), { left: "模型权重", right: "500 MB / 2.50 GB · 20 MB/秒", fill: (500 / 2505) * 100, value: 19 });
    assert.equal(modelProgressRow({ ...downloading, bytesPerSecond: null }).right, "500 MB / 2.50 GB");
    assert.equal(modelProgressRow({ ...downloading, currentFile: null }).left, "准备下载");
    const verifying = modelProgressRow(model({ phase: "verifying" }));
    assert.deepEqual([verifying.left, verifying.right, verifying.fill], ["检查模型完整性", "即将完成", 100]);
  });

  test("action button", () => {
    const cases: [Partial<ModelDownloadStatus>, Partial<HostStatus>, boolean, string, string, boolean][] = [
      [{ supported: false }, {}, false, "unsupported", "当前设备暂不可下载", true],
      [{ phase: "downloading" }, {}, false, "cancel", "暂停下载", false],
      [{ phase: "verifying" }, {}, true, "cancel", "暂停下载", true],
      [{ installed: true }, {}, false, "load", "立即载入模型", false],
      [{ installed: true }, { modelLoaded: true }, false, "load", "模型已载入", true],
      [{ installed: true }, { sessionState: "loadingModel" }, false, "load", "正在载入…", true],
      [{ installed: true }, { sessionState: "transcribing" }, false, "load", "立即载入模型", true],
      [{ installed: true }, { sessionState: "recording" }, false, "load", "立即载入模型", false],
      [{}, {}, false, "download", "下载并安装 · 约 2.5 GB", false],
      [{ phase: "cancelled" }, {}, false, "download", "继续下载", false],
      [{ phase: "failed" }, {}, false, "download", "重新下载", false],
      [{ phase: "failed" }, {}, true, "download", "正在准备…", true],
    ];
    for (const [m, s, busy, kind, label, disabled] of cases) {
      assert.deepEqual(modelAction(model(m), status(s), busy), { kind, label, disabled }, label);
    }
  });

  test("setup steps", () => {
    const marks = (m: Partial<ModelDownloadStatus>, s: Partial<HostStatus> = {}) =>
      setupSteps(model(m), status(s)).map((step) => `${step.mark}:${step.state}`);
    assert.deepEqual(marks({}), ["1:waiting", "2:waiting", "3:waiting"]);
    assert.deepEqual(marks({ phase: "downloading" }), ["1:active", "2:waiting", "3:waiting"]);
    assert.deepEqual(marks({ phase: "verifying" }), ["✓:done", "2:active", "3:waiting"]);
    assert.deepEqual(marks({ installed: true }), ["✓:done", "✓:done", "3:active"]);
    assert.deepEqual(marks({ installed: true }, { modelLoaded: true }), ["✓:done", "✓:done", "✓:done"]);
  });
});

describe("refinement tab", () => {
  const saved = settings();
  const fillers = saved.fillerWords.join("\n");

  test("dirty: options, switches and the filler list", () => {
    assert.equal(refinementDirty(settings(), fillers, saved), false);
    assert.equal(refinementDirty(settings({ chatGptBrowserDebug: true }), fillers, saved), true);
    assert.equal(refinementDirty(settings({ spokenPunctuation: false }), fillers, saved), true);
    // Only the refinement part of the settings counts here.
    assert.equal(refinementDirty(settings({ historyLimit: 3 }), fillers, saved), false);
    const reordered = [...saved.fillerWords].reverse().join("\n");
    assert.equal(refinementDirty(settings(), reordered, saved), true);
    assert.equal(refinementDirty(settings(), `${fillers}\nUM\n  嗯 `, saved), false);
    assert.equal(refinementDirty(settings(), saved.fillerWords.join("，"), saved), false);
  });

  test("apply needed only for ChatGPT with a changed provider, model or effort", () => {
    const chat = settings({ textRefinerProvider: "chatGptWeb" });
    assert.equal(applyNeeded(chat, saved), true);
    assert.equal(applyNeeded(chat, chat), false);
    assert.equal(applyNeeded({ ...chat, chatGptReasoningEffort: "high" }, chat), true);
    assert.equal(applyNeeded({ ...chat, chatGptModel: "o3" }, chat), true);
    assert.equal(applyNeeded({ ...chat, chatGptBrowserDebug: true }, chat), false);
    assert.equal(applyNeeded(settings({ chatGptModel: "o3" }), saved), false);
  });

  test("a Codex model change keeps an offered effort, else picks high; Spark forces the standard speed", () => {
    const from = settings({ codexModel: "gpt-5.6-sol", codexReasoningEffort: "ultra", codexSpeed: "fast" });
    const luna = withCodexModel(from, "gpt-5.6-luna");
    assert.deepEqual([luna.codexReasoningEffort, luna.codexSpeed], ["high", "fast"]);
    const terra = withCodexModel(from, "gpt-5.6-terra");
    assert.deepEqual([terra.codexReasoningEffort, terra.codexSpeed], ["ultra", "fast"]);
    const spark = withCodexModel(settings({ codexReasoningEffort: "low", codexSpeed: "fast" }), "gpt-5.3-codex-spark");
    assert.deepEqual([spark.codexReasoningEffort, spark.codexSpeed], ["low", "standard"]);
    assert.equal(withCodexModel(settings({ codexReasoningEffort: "max" }), "gpt-5.3-codex-spark").codexReasoningEffort, "high");
  });

  test("save button", () => {
    assert.deepEqual(refinementSaveButton(false, false, false), { label: "整理设置已保存", disabled: true });
    assert.deepEqual(refinementSaveButton(false, true, false), { label: "保存整理设置", disabled: false });
    assert.deepEqual(refinementSaveButton(false, true, true), { label: "保存并应用模型", disabled: false });
    assert.deepEqual(refinementSaveButton(true, true, true), { label: "正在保存并应用…", disabled: true });
    assert.deepEqual(refinementSaveButton(true, true, false), { label: "正在保存…", disabled: true });
  });

  const browser = (change: Partial<BrowserRuntimeStatus> = {}): BrowserRuntimeStatus => ({ ...INITIAL_BROWSER_STATUS, ...change });

  test("browser identity, badge and dot", () => {
    const installed = browserView(browser({ installed: true, phase: "ready", version: "138.0", selectedBrowser: null }));
    assert.deepEqual([installed.badge, installed.name, installed.detail, installed.tone, installed.phaseText], [
      "内置已就绪",
      "Zorvane 内置 Chrome for Testing",
      "版本 138.0 · 默认优先使用",
      "green",
      "内置浏览器已就绪",
    ]);
    assert.equal(browserView(browser({ installed: true })).detail, "版本 已安装 · 默认优先使用");
    const system = browserView(browser({ systemBrowserAvailable: true, selectedBrowser: "Google Chrome" }));
    assert.deepEqual([system.badge, system.name, system.detail, system.tone], [
      "系统浏览器可用",
      "Google Chrome",
      "内置尚未下载，当前回退到系统浏览器",
      "green",
    ]);
    const none = browserView(browser());
    assert.deepEqual([none.badge, none.name, none.tone, none.phaseText], ["需要准备", "尚无可用浏览器", "gray", "按需下载"]);
    assert.equal(browserView(browser({ phase: "failed" })).tone, "red");
    assert.equal(browserView(browser({ phase: "installing" })).tone, "blue");
    assert.equal(browserView(browser({ phase: "downloading", downloadedBytes: 90_000_000 })).phaseText, "正在下载 50%");
  });

  test("browser progress row", () => {
    assert.deepEqual(browserProgressRow(browser({ phase: "resolving" })), { left: "读取官方稳定版清单", right: "连接中", fill: 0, value: 0 });
    assert.deepEqual(browserProgressRow(browser({ phase: "installing", version: "1" })), { left: "校验并解压", right: "即将完成", fill: 100, value: 0 });
    const row = browserProgressRow(browser({ phase: "downloading", version: "138", downloadedBytes: 45_000_000, bytesPerSecond: 5_000_000 }));
    assert.deepEqual([row.left, row.right, row.fill], ["Chromium 138", "45 MB / 180 MB · 5 MB/秒", 25]);
    assert.equal(browserProgressRow(browser({ phase: "downloading" })).left, "下载浏览器");
  });

  test("browser action", () => {
    const cases: [Partial<BrowserRuntimeStatus>, boolean, string, string, boolean][] = [
      [{ phase: "resolving" }, false, "cancel", "暂停下载", false],
      [{ phase: "downloading" }, true, "cancel", "暂停下载", true],
      [{ phase: "installing" }, false, "installing", "正在安装…", true],
      [{ installed: true, phase: "ready" }, false, "recheck", "重新检查", false],
      [{ installed: true, phase: "ready" }, true, "recheck", "正在检查…", true],
      [{}, false, "download", "下载内置 Chromium · 约 180 MB", false],
      [{ phase: "failed" }, false, "download", "重新下载内置 Chromium", false],
      [{ phase: "cancelled" }, true, "download", "正在准备…", true],
      [{ supported: false }, false, "download", "下载内置 Chromium · 约 180 MB", true],
    ];
    for (const [change, busy, kind, label, disabled] of cases) {
      assert.deepEqual(browserAction(browser(change), busy), { kind, label, disabled }, label);
    }
  });
});

describe("settings tab", () => {
  test("history limit typed into the field", () => {
    const cases: [string, number][] = [
      ["900", 500],
      ["0", 1],
      ["12.6", 13],
      ["12.4", 12],
      ["-3", 1],
      ["1e3", 500],
      ["", 100],
      ["abc", 100],
      ["  ", 100],
    ];
    for (const [text, limit] of cases) assert.equal(historyLimitFromInput(text, 100), limit, JSON.stringify(text));
    assert.equal(historyLimitFromInput("", 9000), 500, "a stored limit out of range is clamped too");
  });

  test("the ordinary combination behind the Globe key", () => {
    assert.equal(ordinaryBinding("Command+KeyK"), "Command+KeyK");
    assert.equal(ordinaryBinding("globe"), "CommandOrControl+Shift+Space");
  });

  test("Globe section", () => {
    const globe = settings({ shortcutBinding: "Globe" });
    const registered = status({ settings: globe, shortcutRegistered: true, shortcutMessage: "地球键已接管。" });
    assert.deepEqual(globeSection(globe, registered, false), {
      good: true,
      title: "地球键已授权并接管",
      line: "地球键已接管。",
      showKeyboardSettings: false,
      retryLabel: null,
    });
    const changed = globeSection(globe, status(), false);
    assert.deepEqual([changed.good, changed.title, changed.line, changed.retryLabel], [
      false,
      "保存后申请地球键权限",
      "点击“保存并启用”，Zorvane 才会开始接管。",
      null,
    ]);
    const refused = status({ settings: globe, shortcutMessage: "需要辅助功能权限。" });
    assert.deepEqual([globeSection(globe, refused, false).title, globeSection(globe, refused, false).retryLabel], [
      "地球键需要授权",
      "授权并重试",
    ]);
    assert.equal(globeSection(globe, refused, true).retryLabel, "正在检查…");
    const remapped = status({ settings: globe, shortcutMessage: "请在“修饰键”里把地球键改回来。" });
    const section = globeSection(globe, remapped, false);
    assert.deepEqual([section.title, section.showKeyboardSettings, section.retryLabel], [
      "系统已把地球键改成别的键",
      true,
      "改好后重新检查",
    ]);
    const holdPending = { ...globe, shortcutMode: "hold" as const };
    assert.equal(globeSection(holdPending, remapped, false).showKeyboardSettings, false, "a pending change hides the fix");
  });

  test("shortcut save bar", () => {
    const saved = status({ shortcutLabel: "⌘⇧Space", shortcutRegistered: true });
    assert.deepEqual(shortcutSaveBar(settings(), saved, false), {
      changed: false,
      title: "快捷键设置已保存",
      line: "当前：⌘⇧Space · 全局生效",
      button: "快捷键已保存",
    });
    assert.equal(shortcutSaveBar(settings(), status({ shortcutRegistered: false }), false).line, "当前：⌘⇧Space · 尚未生效");
    const pending = settings({ shortcutBinding: "Command+Shift+KeyK", shortcutMode: "hold" });
    assert.deepEqual(shortcutSaveBar(pending, saved, false), {
      changed: true,
      title: "快捷键有未保存的修改",
      line: "将启用：⌘⇧K · 按住说 / 松开停止",
      button: "保存并启用快捷键",
    });
    assert.equal(shortcutSaveBar(pending, saved, true).button, "正在保存并启用…");
  });
});

describe("history and dictionary lists", () => {
  const entry = (change: Partial<HistoryEntry> = {}): HistoryEntry => ({
    id: "h",
    rawText: "raw",
    finalText: "final",
    language: "zh",
    source: "麦克风 · 实时",
    durationSeconds: null,
    latencySeconds: 0.5,
    refinementProvider: "localRules",
    semanticRefined: false,
    refinementLatencySeconds: null,
    refinementModel: null,
    refinementModelFallback: false,
    timestamp: 0,
    wasCleaned: false,
    ...change,
  });

  test("search matches texts and source in any letter case", () => {
    assert.equal(historyMatches(entry({ source: "Codex 整理" }), "CODEX"), true);
    assert.equal(historyMatches(entry({ rawText: "call codex now" }), "CODEX"), true);
    assert.equal(historyMatches(entry(), "CODEX"), false);
    assert.equal(historyMatches(entry(), ""), true);
  });

  test("tags", () => {
    const cases: [Partial<HistoryEntry>, string[]][] = [
      [{ semanticRefined: true, refinementProvider: "chatGptWeb" }, ["麦克风 · 实时", "ChatGPT 整理"]],
      [{ semanticRefined: true, refinementModelFallback: true }, ["麦克风 · 实时", "Spark 回退"]],
      [{ semanticRefined: true, refinementModel: "gpt-5.6-sol" }, ["麦克风 · 实时", "GPT-5.6 Sol"]],
      [{ semanticRefined: true }, ["麦克风 · 实时", "Codex 整理"]],
      [{ wasCleaned: true }, ["麦克风 · 实时", "本地整理"]],
      [{}, ["麦克风 · 实时"]],
    ];
    for (const [change, tags] of cases) assert.deepEqual(historyTags(entry(change)), tags, JSON.stringify(change));
  });

  test("facts", () => {
    assert.deepEqual(historyFacts(entry()), ["语言 · zh", "音频 · —", "识别 · 0.50 秒", "整理方式 · 本地规则整理"]);
    assert.deepEqual(
      historyFacts(entry({ refinementModel: "gpt-5.3-codex-spark", refinementModelFallback: true, refinementLatencySeconds: 2 })),
      ["语言 · zh", "音频 · —", "识别 · 0.50 秒", "整理方式 · GPT-5.3 Codex Spark", "模型 · Spark 自动回退", "整理 · 2.00 秒"],
    );
  });

  test("import notices", () => {
    assert.equal(importNotice({ imported: 3, skipped: 1, cancelled: false, errors: [], moreErrors: 0 }), "已导入 3 条，跳过 1 条。");
    assert.equal(importNotice({ imported: 0, skipped: 2, cancelled: false, errors: ["a", "b"], moreErrors: 0 }), "已导入 0 条，跳过 2 条，2 条有格式问题。");
    assert.equal(importSummary({ imported: 3, skipped: 1, cancelled: false, errors: ["x"], moreErrors: 0 }), "最近一次导入：成功 3 条，跳过 1 条，问题 1 条");
    assert.equal(importUnlisted({ imported: 3, skipped: 1, cancelled: false, errors: ["x"], moreErrors: 0 }), null);
  });

  test("an import that lists only its first problems counts the rest", () => {
    const report = { imported: 1, skipped: 0, cancelled: false, errors: ["第 1 行：…", "第 2 行：…"], moreErrors: 4998 };
    assert.equal(importNotice(report), "已导入 1 条，跳过 0 条，5000 条有格式问题。");
    assert.equal(importSummary(report), "最近一次导入：成功 1 条，跳过 0 条，问题 5000 条");
    assert.equal(importUnlisted(report), "另有 4998 条问题未列出。");
  });
});
