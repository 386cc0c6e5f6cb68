// The four steps of a ChatGPT refinement as the progress widget shows them.

import type { RefinementProgress } from "../types";
import { formatSeconds } from "./format";

export type StepState = "done" | "active" | "error" | "pending";

export interface ProgressStep {
  label: string;
  state: StepState;
  mark: string;
  line: string;
}

// `waitingLabel` is shown until the step is done where the label itself
// would claim what has not happened yet.
const STEPS: readonly { key: keyof RefinementProgress; label: string; waitingLabel?: string }[] = [
  { key: "messageSentSeconds", label: "消息已发出", waitingLabel: "发送消息" },
  { key: "firstTextSeconds", label: "收到首字" },
  { key: "generationFinishedSeconds", label: "生成结束" },
  { key: "zorvaneCompletedSeconds", label: "Zorvane 完成" },
];

const WAITING_LINES: Record<Exclude<StepState, "done">, string> = {
  active: "进行中",
  error: "未完成",
  pending: "等待",
};

function stamp(progress: RefinementProgress, key: keyof RefinementProgress): number | null {
  const value = progress[key];
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

function segmentText(seconds: number, first: boolean): string {
  const time = seconds < 0.005 ? "<0.01 秒" : `${seconds.toFixed(2)} 秒`;
  return first ? time : `+${time}`;
}

export function progressSteps(progress: RefinementProgress): ProgressStep[] {
  const current = STEPS.findIndex((step) => stamp(progress, step.key) === null);
  const failed = stamp(progress, "failedSeconds");
  let previous = 0;
  return STEPS.map((step, index) => {
    const at = stamp(progress, step.key);
    const mark = String(index + 1);
    if (at !== null) {
      const segment = Math.max(0, at - previous);
      previous = at;
      return { label: step.label, state: "done", mark: "✓", line: segmentText(segment, index === 0) };
    }
    const label = step.waitingLabel ?? step.label;
    const isCurrent = index === current;
    const state: StepState = isCurrent ? (progress.error ? "error" : "active") : "pending";
    if (state === "error" && failed !== null) {
      const segment = Math.max(0, failed - previous);
      return { label, state, mark, line: `失败 · ${segmentText(segment, index === 0)}` };
    }
    return { label, state, mark, line: WAITING_LINES[state] };
  });
}

/** The heading line of the full widget. */
export function progressHeading(progress: RefinementProgress): string {
  return progress.retryCount > 0 ? `本次整理链路 · 已自动重试 ${progress.retryCount} 次` : "本次整理链路";
}

/** The timer on the right of the full widget. */
export function progressTotal(progress: RefinementProgress): string {
  const end = stamp(progress, "zorvaneCompletedSeconds") ?? stamp(progress, "failedSeconds");
  return end === null ? "实时计时" : `总计 ${formatSeconds(end)}`;
}
