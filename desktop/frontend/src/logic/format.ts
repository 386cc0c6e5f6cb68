// Formatting of numbers, sizes, times and texts for display, and the parsing
// of the filler-word text area.

import type { RefinementProgress } from "../types";

function isNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

/** Seconds with two decimals; a missing value reads as a dash. */
export function formatSeconds(seconds: number | null | undefined): string {
  return isNumber(seconds) ? `${seconds.toFixed(2)} 秒` : "—";
}

/** A value with one decimal, 0 when missing (recording timer, live seconds). */
export function oneDecimal(value: number | null | undefined): string {
  return (isNumber(value) ? value : 0).toFixed(1);
}

export function formatBytes(bytes: number): string {
  if (!isNumber(bytes) || bytes <= 0) return "0 MB";
  if (bytes >= 1_000_000_000) return `${(bytes / 1_000_000_000).toFixed(2)} GB`;
  return `${Math.max(1, Math.round(bytes / 1_000_000))} MB`;
}

/** A transfer rate, or no text when there is none to show. */
export function formatRate(bytesPerSecond: number | null | undefined): string {
  return isNumber(bytesPerSecond) && bytesPerSecond > 0 ? `${formatBytes(bytesPerSecond)}/秒` : "";
}

/** Share of a download, clamped to 0..100 (0 while the total is unknown). */
export function percentOf(done: number, total: number): number {
  if (!isNumber(done) || !isNumber(total) || total <= 0) return 0;
  return Math.min(100, Math.max(0, (done / total) * 100));
}

let timestampFormat: Intl.DateTimeFormat | undefined;

const twoDigits = (value: number) => (value < 10 ? `0${value}` : String(value));

/**
 * Local date and time in the zh-CN convention with a 24-hour clock
 * ("2025/02/28 21:05:09"). A list formats one per row, so the common years
 * are written out here; building the text by hand is many times cheaper
 * than asking ICU, and gives its text byte for byte (before 1600 its
 * calendar is the Julian one, and it writes other year lengths as they
 * are: those, and an invalid date, go to Intl).
 */
export function formatTimestamp(milliseconds: number | null | undefined): string {
  if (!isNumber(milliseconds)) return "刚刚";
  const date = new Date(milliseconds);
  const year = date.getFullYear();
  if (year >= 1600 && year <= 9999) {
    return `${year}/${twoDigits(date.getMonth() + 1)}/${twoDigits(date.getDate())} ${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}:${twoDigits(date.getSeconds())}`;
  }
  timestampFormat ??= new Intl.DateTimeFormat("zh-CN", {
    year: "numeric",
    month: "2-digit",
    day: "2-digit",
    hour: "2-digit",
    minute: "2-digit",
    second: "2-digit",
    hourCycle: "h23",
  });
  return timestampFormat.format(date);
}

// The Unicode White_Space set, which the program also trims with; JavaScript's
// own trim() differs (it strips U+FEFF and keeps U+0085).
const WHITE_SPACE = "[\\u0009-\\u000D\\u0020\\u0085\\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000]";
const EDGE_WHITE_SPACE = new RegExp(`^${WHITE_SPACE}+|${WHITE_SPACE}+$`, "g");

export function trimText(text: string | null | undefined): string {
  return (text ?? "").replace(EDGE_WHITE_SPACE, "");
}

const MAX_FILLER_CHARACTERS = 40;
const MAX_FILLER_WORDS = 60;

/** The filler words of the text area: one per line or separated by commas. */
export function parseFillerWords(text: string): string[] {
  const words: string[] = [];
  const seen = new Set<string>();
  for (const piece of text.split(/\r\n|[\r\n,，]/)) {
    const word = Array.from(trimText(piece)).slice(0, MAX_FILLER_CHARACTERS).join("");
    const key = word.toLowerCase();
    if (word === "" || seen.has(key)) continue;
    seen.add(key);
    words.push(word);
    if (words.length === MAX_FILLER_WORDS) break;
  }
  return words;
}

const ERROR_NOTICE_PREFIXES = ["操作失败", "无法", "请填写", "本地数据提示"];

export function isErrorNotice(text: string): boolean {
  return ERROR_NOTICE_PREFIXES.some((prefix) => text.startsWith(prefix));
}

/** One line saying how far a ChatGPT refinement has got. */
export function progressHeadline(progress: RefinementProgress | null | undefined): string {
  if (!progress) return "正在发送文字…";
  if (progress.error) return "整理失败";
  if (progress.messageSentSeconds == null) return progress.retryCount > 0 ? "正在自动重试…" : "正在发送文字…";
  if (progress.firstTextSeconds == null) return "正在等待首字…";
  if (progress.generationFinishedSeconds == null) return "正在接收回复…";
  if (progress.zorvaneCompletedSeconds == null) return "正在读取结果…";
  return "整理测试已完成";
}
