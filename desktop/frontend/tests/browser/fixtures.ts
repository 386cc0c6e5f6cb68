// Small records for the browser tests, built from the page's own defaults.

import { DEFAULT_SETTINGS, INITIAL_BROWSER_STATUS, INITIAL_MODEL_STATUS, INITIAL_STATUS } from "../../src/logic/constants";
import type {
  BrowserRuntimeStatus,
  DictionaryEntry,
  HistoryEntry,
  HostStatus,
  LatestResult,
  ModelDownloadStatus,
  Settings,
} from "../../src/types";
import type { Reply } from "./fake-bridge";

export const MARKUP = '<img src=x onerror="window.__pwned=1">';

export function settings(overrides: Partial<Settings> = {}): Settings {
  return { ...DEFAULT_SETTINGS, fillerWords: [...DEFAULT_SETTINGS.fillerWords], ...overrides };
}

/** A status of a ready program with the model installed, so the window opens on the home tab. */
export function status(overrides: Partial<HostStatus> = {}): HostStatus {
  return {
    ...INITIAL_STATUS,
    modelAvailable: true,
    shortcutRegistered: true,
    shortcutMessage: "⌘⇧Space 已启用（按一下开始，再按一下停止）。",
    textRefinerAvailable: true,
    textRefinerMessage: "Codex app-server 可用。",
    message: "准备就绪。",
    settings: settings(),
    ...overrides,
  };
}

export function modelStatus(overrides: Partial<ModelDownloadStatus> = {}): ModelDownloadStatus {
  return { ...INITIAL_MODEL_STATUS, message: "首次使用前需要下载一次本地识别模型。", ...overrides };
}

export function browserStatus(overrides: Partial<BrowserRuntimeStatus> = {}): BrowserRuntimeStatus {
  return { ...INITIAL_BROWSER_STATUS, message: "尚未下载内置浏览器。", ...overrides };
}

export function latestResult(overrides: Partial<LatestResult> = {}): LatestResult {
  return {
    text: "明天下午三点开会，请准备季度报告。",
    rawText: "嗯明天下午三点开会那个请准备季度报告",
    wasCleaned: true,
    language: "zh",
    durationSeconds: 4.2,
    latencySeconds: 0.84,
    refinementProvider: "codexAppServer",
    semanticRefined: true,
    refinementLatencySeconds: 1.31,
    refinementModel: "gpt-5.6-luna",
    refinementModelFallback: false,
    refinementWarning: null,
    engine: "mlx",
    source: "麦克风 · 实时",
    ...overrides,
  };
}

export function historyEntry(overrides: Partial<HistoryEntry> = {}): HistoryEntry {
  return {
    id: "history-1",
    rawText: "嗯今天的会议改到四点",
    finalText: "今天的会议改到四点。",
    language: "zh",
    source: "麦克风 · 实时",
    durationSeconds: 3.1,
    latencySeconds: 0.62,
    refinementProvider: "codexAppServer",
    semanticRefined: true,
    refinementLatencySeconds: 1.2,
    refinementModel: "gpt-5.6-luna",
    refinementModelFallback: false,
    timestamp: Date.UTC(2025, 1, 28, 6, 5, 9),
    wasCleaned: true,
    ...overrides,
  };
}

export function dictionaryEntry(overrides: Partial<DictionaryEntry> = {}): DictionaryEntry {
  return { id: "dict-1", spoken: "佐凡", replacement: "Zorvane", createdAt: 1, updatedAt: 1, ...overrides };
}

export const ok = (value: unknown): Reply => ({ value });
export const fail = (error: string): Reply => ({ error });
export const deferred: Reply = { defer: true };

/** The replies a main window needs to open on the home tab. */
export function mainReplies(overrides: Record<string, Reply> = {}): Record<string, Reply> {
  return { get_status: ok(status()), ...overrides };
}
