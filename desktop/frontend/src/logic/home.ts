// The home tab's derived content: the six status cards, the dictation
// buttons' enable rules, the live box and the result panel's badges.

import type { HostStatus, LatestResult, Settings } from "../types";
import {
  CHATGPT_EFFORT_LABELS,
  CHATGPT_MODEL_LABELS,
  CODEX_MODEL_LABELS,
  CODEX_SPEED_LABELS,
  PROVIDER_LABELS,
  SESSION_STATE_LABELS,
  engineLabel,
  isRecording,
  isWorking,
  labelOf,
} from "./labels";
import { formatSeconds, oneDecimal, trimText } from "./format";

export type Tone = "green" | "blue" | "amber" | "red" | "gray";

export interface StatusCard {
  glyph: string;
  caption: string;
  tone: Tone;
  value: string;
  /** A bold first detail line (the refiner's model and options), when there is one. */
  strong: string | null;
  detail: string;
}

export function shortcutHint(status: HostStatus): string {
  const mode = status.settings?.shortcutMode ?? "hold";
  return mode === "toggle"
    ? `按下 ${status.shortcutLabel} 开始，再按一次停止`
    : `按住 ${status.shortcutLabel}，松开后识别`;
}

function refinerOptions(settings: Settings): string | null {
  if (settings.textRefinerProvider === "codexAppServer") {
    return [
      labelOf(CODEX_MODEL_LABELS, settings.codexModel),
      settings.codexReasoningEffort.toUpperCase(),
      labelOf(CODEX_SPEED_LABELS, settings.codexSpeed),
    ].join(" · ");
  }
  if (settings.textRefinerProvider === "chatGptWeb") {
    return [
      labelOf(CHATGPT_MODEL_LABELS, settings.chatGptModel),
      labelOf(CHATGPT_EFFORT_LABELS, settings.chatGptReasoningEffort),
    ].join(" · ");
  }
  return null;
}

function sessionTone(status: HostStatus): Tone {
  const state = status.sessionState;
  if (state === "failed") return "red";
  if (isRecording(state) || isWorking(state)) return "blue";
  if (state === "completed" || state === "ready") return "green";
  return "gray";
}

export function statusCards(status: HostStatus): StatusCard[] {
  const settings = status.settings;
  return [
    {
      glyph: "⌘",
      caption: "全局快捷键",
      tone: status.shortcutRegistered ? "green" : "amber",
      value: status.shortcutRegistered ? "已启用" : "未注册",
      strong: null,
      detail: status.shortcutMessage,
    },
    {
      glyph: "◉",
      caption: "麦克风",
      tone: status.microphoneReady ? "green" : "gray",
      value: status.microphoneReady ? "可用" : "按需访问",
      strong: null,
      detail: status.microphoneMessage || "点击开始录音后检查系统权限",
    },
    {
      glyph: "◎",
      caption: "识别主机",
      tone: status.workerReady ? "green" : "gray",
      value: status.workerReady ? "在线" : "未启动",
      strong: null,
      detail: status.workerReady ? "本地识别主机正在等待任务" : "第一次录音时才会启动",
    },
    {
      glyph: "◌",
      caption: "识别模型",
      tone: status.modelLoaded ? "green" : status.modelAvailable ? "amber" : "gray",
      value: status.modelLoaded ? "已载入" : status.modelAvailable ? "按需载入" : "未找到模型",
      strong: null,
      detail: status.modelLoaded
        ? `${engineLabel(status.engine)} · 录音时边说边识别`
        : status.modelAvailable
          ? "首次录音时载入，随后常驻并实时识别"
          : "请到“转码”页面一键下载",
    },
    {
      glyph: "✎",
      caption: "文字整理",
      tone: status.textRefinerAvailable ? "green" : "amber",
      value: labelOf(PROVIDER_LABELS, settings.textRefinerProvider),
      strong: refinerOptions(settings),
      detail: status.textRefinerMessage,
    },
    {
      glyph: "✦",
      caption: "当前会话",
      tone: sessionTone(status),
      value: labelOf(SESSION_STATE_LABELS, status.sessionState),
      strong: null,
      detail: status.message || "等待下一步操作",
    },
  ];
}

/** The backend's refusal of a dictation whose model is not installed, shown before anyone speaks. */
export const MODEL_MISSING_TEXT = "请先在“转码”页面下载本地识别模型。";

/**
 * What the dictation panel says before a dictation starts, or null: a
 * dictation needs the installed model, and is refused without it.
 */
export function dictationNotice(status: HostStatus): string | null {
  return status.modelAvailable ? null : MODEL_MISSING_TEXT;
}

export interface DictationControls {
  startDisabled: boolean;
  stopDisabled: boolean;
  /** Self test and audio file share the start button's rule. */
  toolsDisabled: boolean;
  showCancel: boolean;
  showShutdown: boolean;
}

export function dictationControls(status: HostStatus, busy: boolean): DictationControls {
  const recording = isRecording(status.sessionState);
  const blocked = busy || isWorking(status.sessionState) || recording;
  return {
    startDisabled: blocked,
    stopDisabled: !recording || busy,
    toolsDisabled: blocked,
    showCancel: status.cancelAvailable,
    showShutdown: status.workerRunning,
  };
}

export interface RecordingReadout {
  seconds: string;
  levelPercent: number;
  source: string;
  liveTitle: string;
  liveBody: string;
  fallback: boolean;
}

export function recordingReadout(status: HostStatus): RecordingReadout {
  const live = status.liveAsr;
  const level = Number.isFinite(status.recordingLevel) ? status.recordingLevel : 0;
  let liveTitle = "正在建立实时上下文";
  if (live?.fallbackRequired) liveTitle = "已准备整段回退";
  else if (live && live.chunksProcessed > 0) liveTitle = `已实时处理 ${oneDecimal(live.audioSeconds)} 秒`;
  return {
    seconds: `${oneDecimal(status.recordingDurationSeconds)} 秒`,
    levelPercent: Math.max(4, Math.round(level * 100)),
    source: live?.active ? "麦克风 · 实时识别" : "麦克风",
    liveTitle,
    liveBody: trimText(live?.text) || live?.error || "说话时，识别文字会在这里持续更新。",
    fallback: live?.fallbackRequired === true,
  };
}

/** The refinement badge of the latest result, or null for none. */
export function resultBadge(result: LatestResult): string | null {
  if (result.semanticRefined) {
    if (result.refinementProvider === "chatGptWeb") return "ChatGPT 对话整理";
    if (result.refinementModelFallback) return "Spark 自动回退";
    return `${result.refinementModel ? labelOf(CODEX_MODEL_LABELS, result.refinementModel) : "Codex"} 整理`;
  }
  return result.wasCleaned ? "本地规则整理" : null;
}

export function resultFacts(result: LatestResult): string[] {
  const facts = [engineLabel(result.engine), `语言 · ${result.language}`];
  if (result.durationSeconds != null) facts.push(`音频 · ${formatSeconds(result.durationSeconds)}`);
  facts.push(`识别 · ${formatSeconds(result.latencySeconds)}`);
  if (result.refinementLatencySeconds != null) facts.push(`整理 · ${formatSeconds(result.refinementLatencySeconds)}`);
  return facts;
}
