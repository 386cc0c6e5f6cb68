// The page's copies of the program's defaults, shown until the program's own
// values arrive, and of the limits the program holds its records to.

import type {
  BrowserRuntimeStatus,
  HostStatus,
  ModelDownloadStatus,
  RefinementProgress,
  Settings,
  TabKey,
} from "../types";

export const DEFAULT_BINDING = "CommandOrControl+Shift+Space";

export const DEFAULT_FILLER_WORDS: readonly string[] = Object.freeze([
  "嗯",
  "呃",
  "额",
  "那个",
  "就是",
  "you know",
  "um",
  "uh",
  "er",
  "like",
]);

export const DEFAULT_SETTINGS: Readonly<Settings> = Object.freeze({
  autoLoadModel: false,
  cleanupEnabled: true,
  removeFillers: true,
  fillerWords: DEFAULT_FILLER_WORDS as string[],
  removeRepetitions: true,
  spokenPunctuation: true,
  textRefinerProvider: "codexAppServer",
  codexModel: "gpt-5.6-luna",
  codexReasoningEffort: "high",
  codexSpeed: "standard",
  chatGptModel: "gpt-5.6-sol",
  chatGptReasoningEffort: "instant",
  chatGptBrowserDebug: false,
  historyEnabled: true,
  historyLimit: 100,
  shortcutBinding: DEFAULT_BINDING,
  shortcutMode: "toggle",
});

/**
 * The longest spoken form and replacement a dictionary entry may have; the
 * fields stop there, since the program refuses longer ones.
 */
export const DICTIONARY_SPOKEN_MAX_LENGTH = 120;
export const DICTIONARY_REPLACEMENT_MAX_LENGTH = 240;

export const INITIAL_STATUS: Readonly<HostStatus> = Object.freeze({
  workerRunning: false,
  workerReady: false,
  engine: "mock",
  engineAvailable: true,
  modelLoaded: false,
  modelAvailable: false,
  sessionState: "idle",
  latestResult: null,
  message: "准备就绪。按一下快捷键开始，再按一下结束。",
  shortcutLabel: "⌘⇧Space",
  shortcutRegistered: false,
  shortcutMessage: "正在检查快捷键…",
  microphoneReady: false,
  microphoneMessage: "尚未访问麦克风；只有开始录音后才会请求权限。",
  captureMode: null,
  recordingDurationSeconds: null,
  recordingLevel: 0,
  liveAsr: null,
  insertion: null,
  settings: DEFAULT_SETTINGS,
  dictionaryCount: 0,
  historyCount: 0,
  persistenceMessage: null,
  textRefinerAvailable: false,
  textRefinerMessage: "正在检查文字整理引擎…",
  refinementProgress: null,
  cancelAvailable: false,
  escapeCancelRegistered: false,
  overlayAction: null,
  overlayActionAttached: false,
  showRefinementProgressInOverlay: false,
});

export const INITIAL_MODEL_STATUS: Readonly<ModelDownloadStatus> = Object.freeze({
  phase: "notInstalled",
  installed: false,
  supported: true,
  downloadedBytes: 0,
  totalBytes: 2_505_000_000,
  bytesPerSecond: null,
  currentFile: null,
  message: "正在检查本地识别模型…",
  modelPath: "",
});

export const INITIAL_BROWSER_STATUS: Readonly<BrowserRuntimeStatus> = Object.freeze({
  phase: "notInstalled",
  installed: false,
  supported: true,
  systemBrowserAvailable: false,
  downloadedBytes: 0,
  totalBytes: 180_000_000,
  bytesPerSecond: null,
  message: "正在检查 ChatGPT 专用浏览器…",
  version: null,
  selectedBrowser: null,
  installPath: "",
});

export const EMPTY_PROGRESS: Readonly<RefinementProgress> = Object.freeze({
  messageSentSeconds: null,
  firstTextSeconds: null,
  generationFinishedSeconds: null,
  zorvaneCompletedSeconds: null,
  failedSeconds: null,
  retryCount: 0,
  error: null,
});

export interface TabInfo {
  key: TabKey;
  caption: string;
  glyph: string;
}

export const TABS: readonly TabInfo[] = [
  { key: "home", caption: "首页", glyph: "⌂" },
  { key: "transcription", caption: "转码", glyph: "◌" },
  { key: "refinement", caption: "整理", glyph: "✎" },
  { key: "history", caption: "历史", glyph: "◷" },
  { key: "dictionary", caption: "词典", glyph: "字" },
  { key: "settings", caption: "设置", glyph: "⚙" },
];

export function isTabKey(value: unknown): value is TabKey {
  return TABS.some((tab) => tab.key === value);
}

/** How often the status is asked for while a recording runs. */
export const RECORDING_POLL_MS = 250;

/** How long a toast stays on show. */
export const TOAST_MS = 3600;
/**
 * How often a waiting shortcut recorder tells the program it still waits;
 * the program holds its keys back for a little longer than this after the
 * last word (kShortcutRecorderLease).
 */
export const SHORTCUT_RECORDER_RENEW_MS = 500;

/** How long an information notice stays on show (an error notice stays until the state moves on). */
export const NOTICE_MS = 6000;
