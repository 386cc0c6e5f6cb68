// The records the page exchanges with the desktop program, in the shapes the
// program serialises them. Every command and event the page uses is listed in
// `Commands` and `Events`, so a call with a wrong name or argument does not
// compile.

export type TextRefinerProvider = "codexAppServer" | "chatGptWeb" | "localRules";
export type CodexModel = "gpt-5.6-luna" | "gpt-5.6-terra" | "gpt-5.6-sol" | "gpt-5.3-codex-spark";
export type CodexReasoningEffort = "low" | "medium" | "high" | "xhigh" | "max" | "ultra";
export type CodexSpeed = "standard" | "fast";
export type ChatGptModel = "gpt-5.6-sol" | "gpt-5.5" | "o3";
export type ChatGptReasoningEffort = "instant" | "medium" | "high" | "veryHigh" | "pro";
export type ShortcutMode = "hold" | "toggle";

export interface Settings {
  autoLoadModel: boolean;
  cleanupEnabled: boolean;
  removeFillers: boolean;
  fillerWords: string[];
  removeRepetitions: boolean;
  spokenPunctuation: boolean;
  textRefinerProvider: TextRefinerProvider;
  codexModel: CodexModel;
  codexReasoningEffort: CodexReasoningEffort;
  codexSpeed: CodexSpeed;
  chatGptModel: ChatGptModel;
  chatGptReasoningEffort: ChatGptReasoningEffort;
  chatGptBrowserDebug: boolean;
  historyEnabled: boolean;
  historyLimit: number;
  shortcutBinding: string;
  shortcutMode: ShortcutMode;
}

export type SessionState =
  | "idle"
  | "startingWorker"
  | "workerReady"
  | "loadingModel"
  | "ready"
  | "recording"
  | "transcribing"
  | "rewriting"
  | "completed"
  | "failed";

export interface LatestResult {
  text: string;
  rawText: string;
  wasCleaned: boolean;
  language: string;
  durationSeconds: number | null;
  latencySeconds: number;
  refinementProvider: string;
  semanticRefined: boolean;
  refinementLatencySeconds: number | null;
  refinementModel: string | null;
  refinementModelFallback: boolean;
  refinementWarning: string | null;
  engine: string;
  source: string;
}

export interface LiveAsrStatus {
  active: boolean;
  text: string;
  stableText: string;
  chunksProcessed: number;
  audioSeconds: number;
  latencySeconds: number;
  lastLatencySeconds: number;
  engine: string;
  fallbackRequired: boolean;
  error: string | null;
}

export type InsertionState = "copiedNeedsPermission" | "copiedOnly" | "pasted" | "failed";

export interface InsertionOutcome {
  state: InsertionState;
  message: string;
}

export interface RefinementProgress {
  messageSentSeconds: number | null;
  firstTextSeconds: number | null;
  generationFinishedSeconds: number | null;
  zorvaneCompletedSeconds: number | null;
  failedSeconds: number | null;
  retryCount: number;
  error: string | null;
}

export type OverlayAction = "chatGptLogin" | "browserRequired";

export interface HostStatus {
  workerRunning: boolean;
  workerReady: boolean;
  engine: string;
  engineAvailable: boolean;
  modelLoaded: boolean;
  modelAvailable: boolean;
  sessionState: SessionState;
  latestResult: LatestResult | null;
  message: string | null;
  shortcutLabel: string;
  shortcutRegistered: boolean;
  shortcutMessage: string;
  microphoneReady: boolean;
  microphoneMessage: string | null;
  captureMode: string | null;
  recordingDurationSeconds: number | null;
  recordingLevel: number;
  liveAsr: LiveAsrStatus | null;
  insertion: InsertionOutcome | null;
  settings: Settings;
  dictionaryCount: number;
  historyCount: number;
  persistenceMessage: string | null;
  textRefinerAvailable: boolean;
  textRefinerMessage: string;
  refinementProgress: RefinementProgress | null;
  cancelAvailable: boolean;
  escapeCancelRegistered: boolean;
  overlayAction: OverlayAction | null;
  overlayActionAttached: boolean;
  showRefinementProgressInOverlay: boolean;
  /** The program's ordering mark (see logic/order.ts); absent on unstamped records. */
  sequence?: number;
}

export type ToastTone = "success" | "info" | "error" | string;

export interface AppToastPayload {
  title: string;
  message: string;
  tone: ToastTone;
}

export type ModelDownloadPhase = "notInstalled" | "downloading" | "verifying" | "ready" | "cancelled" | "failed";

export interface ModelDownloadStatus {
  phase: ModelDownloadPhase;
  installed: boolean;
  supported: boolean;
  downloadedBytes: number;
  totalBytes: number;
  bytesPerSecond: number | null;
  currentFile: string | null;
  message: string;
  modelPath: string;
  /** The program's ordering mark (see logic/order.ts); absent on unstamped records. */
  sequence?: number;
}

export type BrowserRuntimePhase =
  | "notInstalled"
  | "resolving"
  | "downloading"
  | "installing"
  | "ready"
  | "cancelled"
  | "failed";

export interface BrowserRuntimeStatus {
  phase: BrowserRuntimePhase;
  installed: boolean;
  supported: boolean;
  systemBrowserAvailable: boolean;
  downloadedBytes: number;
  totalBytes: number;
  bytesPerSecond: number | null;
  message: string;
  version: string | null;
  selectedBrowser: string | null;
  installPath: string;
  /** The program's ordering mark (see logic/order.ts); absent on unstamped records. */
  sequence?: number;
}

export interface HistoryEntry {
  id: string;
  rawText: string;
  finalText: string;
  language: string;
  source: string;
  durationSeconds: number | null;
  latencySeconds: number;
  refinementProvider: string;
  semanticRefined: boolean;
  refinementLatencySeconds: number | null;
  refinementModel: string | null;
  refinementModelFallback: boolean;
  timestamp: number;
  wasCleaned: boolean;
}

export interface DictionaryEntry {
  id: string;
  spoken: string;
  replacement: string;
  createdAt: number;
  updatedAt: number;
}

export interface ImportReport {
  imported: number;
  skipped: number;
  cancelled: boolean;
  /** The first rejected lines' messages. */
  errors: string[];
  /** Rejected lines beyond those listed in `errors`. */
  moreErrors: number;
}

export interface ChatGptBridgeTestResult {
  text: string;
  latencySeconds: number;
}

export type TabKey = "home" | "transcription" | "refinement" | "history" | "dictionary" | "settings";

// Commands without arguments take no second parameter in `invoke`.
type NoArgs = {};

interface Command<A, R> {
  args: A;
  reply: R;
}

/** Every command the page calls, with its arguments and its reply. */
export interface Commands {
  get_status: Command<{ shortcutRecorder?: "waiting" | "ended" }, HostStatus>;
  get_model_status: Command<NoArgs, ModelDownloadStatus>;
  start_model_download: Command<NoArgs, ModelDownloadStatus>;
  cancel_model_download: Command<NoArgs, ModelDownloadStatus>;
  get_browser_runtime_status: Command<NoArgs, BrowserRuntimeStatus>;
  start_browser_runtime_download: Command<NoArgs, BrowserRuntimeStatus>;
  cancel_browser_runtime_download: Command<NoArgs, BrowserRuntimeStatus>;
  open_system_chrome_download: Command<NoArgs, null>;
  dismiss_overlay_action: Command<NoArgs, HostStatus>;
  show_refinement_page: Command<NoArgs, null>;
  update_settings: Command<{ settings: Settings }, Settings>;
  retry_globe_shortcut: Command<NoArgs, HostStatus>;
  open_keyboard_settings: Command<NoArgs, null>;
  cancel_dictation: Command<NoArgs, null>;
  list_dictionary: Command<NoArgs, DictionaryEntry[]>;
  add_dictionary_entry: Command<{ spoken: string; replacement: string }, DictionaryEntry[]>;
  update_dictionary_entry: Command<{ id: string; spoken: string; replacement: string }, DictionaryEntry[]>;
  delete_dictionary_entry: Command<{ id: string }, DictionaryEntry[]>;
  select_and_import_dictionary: Command<NoArgs, ImportReport>;
  list_history: Command<NoArgs, HistoryEntry[]>;
  delete_history_entry: Command<{ id: string }, HistoryEntry[]>;
  clear_history: Command<NoArgs, number>;
  copy_history_text: Command<{ text: string }, InsertionOutcome>;
  run_self_test: Command<NoArgs, HostStatus>;
  load_model: Command<NoArgs, HostStatus>;
  select_and_transcribe_audio: Command<NoArgs, HostStatus>;
  start_dictation: Command<NoArgs, HostStatus>;
  stop_and_transcribe: Command<NoArgs, HostStatus>;
  shutdown_worker: Command<NoArgs, HostStatus>;
  open_chatgpt_bridge: Command<NoArgs, HostStatus>;
  logout_chatgpt_bridge: Command<NoArgs, HostStatus>;
  apply_chatgpt_profile: Command<NoArgs, HostStatus>;
  test_chatgpt_bridge: Command<NoArgs, ChatGptBridgeTestResult>;
}

export type CommandName = keyof Commands;

/** Every event the page listens to, with its payload. */
export interface Events {
  "zorvane://status": Partial<HostStatus>;
  "zorvane://cancel-requested": null;
  "zorvane://navigate": unknown;
  "zorvane://toast": unknown;
  "zorvane://model-download": ModelDownloadStatus;
  "zorvane://browser-runtime": BrowserRuntimeStatus;
}

export type EventName = keyof Events;
