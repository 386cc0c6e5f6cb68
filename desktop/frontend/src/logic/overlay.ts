// What the overlay window shows for a status snapshot. The program sizes the
// window by the same rules, so the layout here always fits it.

import type { HostStatus, OverlayAction, RefinementProgress } from "../types";
import { EMPTY_PROGRESS } from "./constants";
import { progressHeadline, trimText } from "./format";

export const CANCELLING_MESSAGE = "正在取消本次听写…";

export type OverlayLayout = "stack" | "bar" | "card";

export interface OverlayCard {
  state: "recording" | "recognizing";
  title: string;
  detail: string;
  /** Set for a progress card: the refinement steps shown below the text. */
  progress: RefinementProgress | null;
}

export interface OverlayModel {
  layout: OverlayLayout;
  action: OverlayAction | null;
  card: OverlayCard | null;
}

function isFinishedRefinement(status: HostStatus): boolean {
  const progress = status.refinementProgress;
  return (
    status.showRefinementProgressInOverlay &&
    status.sessionState === "completed" &&
    progress !== null &&
    (progress.zorvaneCompletedSeconds != null || progress.failedSeconds != null)
  );
}

const REWRITING_LINES: Record<string, string> = {
  codexAppServer: "只发送识别文字，正在由 Codex 整理",
  chatGptWeb: "正在通过 ChatGPT 对话整理文字",
  localRules: "正在应用本地文字规则",
};

function recordingLine(status: HostStatus): string {
  const live = status.liveAsr;
  if (live?.fallbackRequired) return "实时链路暂不可用，停止后自动整段回退";
  const text = trimText(live?.text);
  if (text) return text;
  if (live?.active) return "正在收集首个语音分块…";
  return status.settings.shortcutMode === "toggle" ? "再次按下，只需补齐最后尾音" : "松开后，只需补齐最后尾音";
}

/**
 * The worker starting is shown as loading too: the first dictation waits
 * for it before the microphone opens, so the card tells the user to wait.
 */
function isLoading(state: HostStatus["sessionState"]): boolean {
  return state === "loadingModel" || state === "startingWorker";
}

function workingLine(status: HostStatus): string {
  if (status.message === CANCELLING_MESSAGE) return CANCELLING_MESSAGE;
  if (isLoading(status.sessionState)) return status.message || "正在把本地语音模型载入内存，完成后会继续处理。";
  if (status.sessionState === "rewriting") return REWRITING_LINES[status.settings.textRefinerProvider] ?? "";
  if (status.liveAsr && !status.liveAsr.fallbackRequired) return "实时正文已完成，正在补齐最后尾音";
  return "本机模型正在处理整段语音";
}

function cancelSuffix(status: HostStatus): string {
  if (!status.cancelAvailable) return "";
  return status.escapeCancelRegistered ? " · Esc 取消" : " · 可在主界面取消";
}

/**
 * A shortcut start the program refused, shown for a moment where the user
 * looks: the program sends its text to this window as a toast and keeps
 * the window up meanwhile.
 */
export interface OverlayNotice {
  title: string;
  message: string;
}

/** The overlay for a snapshot, or null when it shows nothing. */
export function overlayModel(status: HostStatus, notice: OverlayNotice | null = null): OverlayModel | null {
  const state = status.sessionState;
  const recording = state === "recording";
  const loading = isLoading(state);
  const working = loading || state === "transcribing" || state === "rewriting";
  const finished = isFinishedRefinement(status);
  const action = status.overlayAction ?? null;
  const kept = action !== null && status.overlayActionAttached && !recording && !working && !finished;
  const cardShown = recording || working || finished || kept || notice !== null;
  if (!cardShown && action === null) return null;

  let card: OverlayCard | null = null;
  if (cardShown) {
    const progressCard = (state === "rewriting" && status.settings.textRefinerProvider === "chatGptWeb") || finished;
    const progress = status.refinementProgress ?? EMPTY_PROGRESS;
    let title: string;
    if (notice !== null && !recording && !working && !finished && !kept) title = notice.title;
    else if (kept) title = "本次文字已保留";
    else if (recording) title = (status.liveAsr?.chunksProcessed ?? 0) > 0 ? "边听边识别…" : "正在听…";
    else if (loading) title = "正在载入模型…";
    else if (finished) title = progress.error ? "整理未完成，原文已保留" : "整理完成";
    else if (progressCard) title = "正在整理…";
    else title = "正在识别…";

    let detail: string;
    if (notice !== null) detail = notice.message;
    else if (kept) detail = status.message || "完成上方设置后，下次听写将继续使用 ChatGPT 整理。";
    else if (progressCard) detail = status.message || progressHeadline(progress);
    else if (recording) detail = recordingLine(status);
    else detail = workingLine(status);

    card = {
      state: recording ? "recording" : "recognizing",
      title,
      detail: detail + cancelSuffix(status),
      progress: progressCard ? progress : null,
    };
  }
  const layout: OverlayLayout = card === null ? "bar" : action === null ? "card" : "stack";
  return { layout, action, card };
}
