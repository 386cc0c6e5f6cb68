// Display names of the program's values, and the session-state groups the
// enable rules are built from.

import type {
  ChatGptModel,
  ChatGptReasoningEffort,
  CodexModel,
  CodexReasoningEffort,
  CodexSpeed,
  InsertionState,
  SessionState,
  TextRefinerProvider,
} from "../types";

export const SESSION_STATE_LABELS: Record<SessionState, string> = {
  idle: "等待操作",
  startingWorker: "启动识别主机",
  workerReady: "识别主机已就绪",
  loadingModel: "正在载入模型",
  ready: "模型已就绪",
  recording: "正在录音",
  transcribing: "正在识别",
  rewriting: "正在整理结果",
  completed: "本次完成",
  failed: "需要处理",
};

const ENGINE_LABELS: Record<string, string> = {
  mock: "自检引擎",
  mlx: "Qwen3-ASR · MLX",
  "mlx-streaming": "Qwen3-ASR · MLX 实时",
  "mock-streaming": "实时自检引擎",
};

export const PROVIDER_LABELS: Record<TextRefinerProvider, string> = {
  codexAppServer: "Codex 智能整理",
  chatGptWeb: "ChatGPT 对话整理",
  localRules: "本地规则整理",
};

export const CODEX_MODEL_LABELS: Record<CodexModel, string> = {
  "gpt-5.6-luna": "GPT-5.6 Luna",
  "gpt-5.6-terra": "GPT-5.6 Terra",
  "gpt-5.6-sol": "GPT-5.6 Sol",
  "gpt-5.3-codex-spark": "GPT-5.3 Codex Spark",
};

export const CODEX_EFFORT_LABELS: Record<CodexReasoningEffort, string> = {
  low: "Low · 最快",
  medium: "Medium · 均衡",
  high: "High · 推荐",
  xhigh: "XHigh · 更深入",
  max: "Max · 最深入",
  ultra: "Ultra · 最高",
};

// The page's own, shorter than the program's ("标准速度", "快速 Priority"),
// which only its settings message shows.
export const CODEX_SPEED_LABELS: Record<CodexSpeed, string> = {
  standard: "标准",
  fast: "快速",
};

export const CHATGPT_MODEL_LABELS: Record<ChatGptModel, string> = {
  "gpt-5.6-sol": "GPT-5.6 Sol",
  "gpt-5.5": "GPT-5.5",
  o3: "o3",
};

export const CHATGPT_EFFORT_LABELS: Record<ChatGptReasoningEffort, string> = {
  instant: "极速",
  medium: "中",
  high: "高",
  veryHigh: "极高",
  pro: "Pro",
};

export const CODEX_EFFORTS_BY_MODEL: Record<CodexModel, readonly CodexReasoningEffort[]> = {
  "gpt-5.6-luna": ["low", "medium", "high", "xhigh", "max"],
  "gpt-5.6-terra": ["low", "medium", "high", "xhigh", "max", "ultra"],
  "gpt-5.6-sol": ["low", "medium", "high", "xhigh", "max", "ultra"],
  "gpt-5.3-codex-spark": ["low", "medium", "high", "xhigh"],
};

export const INSERTION_LABELS: Record<InsertionState, string> = {
  copiedNeedsPermission: "已复制 · 需要辅助功能权限",
  copiedOnly: "已复制 · 未自动粘贴",
  pasted: "已复制并粘贴",
  failed: "复制失败",
};

/** Looks a value up in a label table; a value the table lacks shows as itself. */
export function labelOf(table: Record<string, string>, key: string | null | undefined): string {
  if (key === null || key === undefined) return "";
  return Object.prototype.hasOwnProperty.call(table, key) ? (table[key] as string) : key;
}

export function engineLabel(engine: string): string {
  return labelOf(ENGINE_LABELS, engine);
}

/** States in which a worker start, a model load or a recognition is under way. */
const WORKING_STATES: ReadonlySet<SessionState> = new Set<SessionState>([
  "startingWorker",
  "loadingModel",
  "transcribing",
  "rewriting",
]);

export function isWorking(state: SessionState): boolean {
  return WORKING_STATES.has(state);
}

export function isRecording(state: SessionState): boolean {
  return state === "recording";
}
