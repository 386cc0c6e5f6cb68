// The transcription tab's derived content: the model's state line, its
// progress row, the action button and the setup steps.

import type { HostStatus, ModelDownloadStatus } from "../types";
import { formatBytes, formatRate, percentOf } from "./format";
import { isWorking } from "./labels";

export type StateTone = "ready" | "active" | "error" | "idle";

export interface ModelView {
  running: boolean;
  percent: number;
  stateText: string;
  tone: StateTone;
}

export function modelView(model: ModelDownloadStatus, status: HostStatus): ModelView {
  const running = model.phase === "downloading" || model.phase === "verifying";
  const percent = percentOf(model.downloadedBytes, model.totalBytes);
  const loading = status.sessionState === "loadingModel";
  let stateText: string;
  if (status.modelLoaded) stateText = "正在使用";
  else if (loading) stateText = "正在载入模型";
  else if (model.installed) stateText = "已安装";
  else if (model.phase === "downloading") stateText = `下载中 ${Math.floor(percent)}%`;
  else if (model.phase === "verifying") stateText = "正在校验";
  else if (model.phase === "failed") stateText = "需要重试";
  else if (model.phase === "cancelled") stateText = "已暂停";
  else if (model.supported) stateText = "等待下载";
  else stateText = "当前设备不支持";

  let tone: StateTone = "idle";
  if (status.modelLoaded) tone = "ready";
  else if (loading) tone = "active";
  else if (model.installed) tone = "ready";
  else if (model.phase === "failed") tone = "error";
  else if (running) tone = "active";
  return { running, percent, stateText, tone };
}

export interface ProgressRow {
  left: string;
  right: string;
  /** The bar's fill in per cent. */
  fill: number;
  /** The bar's announced value: the per cent rounded down. */
  value: number;
}

export function modelProgressRow(model: ModelDownloadStatus): ProgressRow {
  const percent = percentOf(model.downloadedBytes, model.totalBytes);
  const verifying = model.phase === "verifying";
  const rate = formatRate(model.bytesPerSecond);
  return {
    left: model.currentFile || (verifying ? "检查模型完整性" : "准备下载"),
    right: verifying
      ? "即将完成"
      : `${formatBytes(model.downloadedBytes)} / ${formatBytes(model.totalBytes)}${rate ? ` · ${rate}` : ""}`,
    fill: verifying ? 100 : percent,
    value: Math.floor(percent),
  };
}

export type ModelAction =
  | { kind: "unsupported"; label: string; disabled: true }
  | { kind: "cancel"; label: string; disabled: boolean }
  | { kind: "load"; label: string; disabled: boolean }
  | { kind: "download"; label: string; disabled: boolean };

export function modelAction(model: ModelDownloadStatus, status: HostStatus, busy: boolean): ModelAction {
  const running = model.phase === "downloading" || model.phase === "verifying";
  if (!model.supported) return { kind: "unsupported", label: "当前设备暂不可下载", disabled: true };
  if (running) return { kind: "cancel", label: "暂停下载", disabled: busy };
  if (model.installed) {
    let label = "立即载入模型";
    if (status.modelLoaded) label = "模型已载入";
    else if (status.sessionState === "loadingModel") label = "正在载入…";
    return { kind: "load", label, disabled: busy || status.modelLoaded || isWorking(status.sessionState) };
  }
  let label = "下载并安装 · 约 2.5 GB";
  if (busy) label = "正在准备…";
  else if (model.phase === "cancelled") label = "继续下载";
  else if (model.phase === "failed") label = "重新下载";
  return { kind: "download", label, disabled: busy };
}

export function modelHint(model: ModelDownloadStatus, status: HostStatus): string {
  if (!model.installed) return "建议预留至少 3 GB 空间；窗口关闭前可随时暂停。";
  return status.sessionState === "loadingModel"
    ? "模型正在后台载入，完成后会常驻等待。"
    : "也可以直接开始录音，Zorvane 会按需载入。";
}

export type SetupStepState = "done" | "active" | "waiting";

export interface SetupStep {
  title: string;
  text: string;
  state: SetupStepState;
  mark: string;
}

function stepState(done: boolean, active: boolean): SetupStepState {
  return done ? "done" : active ? "active" : "waiting";
}

export function setupSteps(model: ModelDownloadStatus, status: HostStatus): SetupStep[] {
  const steps: Omit<SetupStep, "mark">[] = [
    {
      title: "下载模型",
      text: "只下载识别所需的 8-bit 文件。",
      state: stepState(model.phase === "verifying" || model.installed, model.phase === "downloading"),
    },
    {
      title: "自动校验",
      text: "确认模型版本和文件完整，再正式安装。",
      state: stepState(model.installed, model.phase === "verifying"),
    },
    {
      title: "载入并听写",
      text: "首次载入稍慢，之后会常驻等待。",
      state: stepState(status.modelLoaded, model.installed),
    },
  ];
  return steps.map((step, index) => ({ ...step, mark: step.state === "done" ? "✓" : String(index + 1) }));
}
