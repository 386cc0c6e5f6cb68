// Searching and describing history and dictionary entries.

import type { DictionaryEntry, HistoryEntry, ImportReport } from "../types";
import { formatSeconds } from "./format";
import { CODEX_MODEL_LABELS, PROVIDER_LABELS, labelOf } from "./labels";

// An empty search matches every entry; it is what a list shows when it
// opens, so it skips the lower-casing of thousands of entries' texts.
function contains(haystack: string[], query: string): boolean {
  return query === "" || haystack.join(" ").toLowerCase().includes(query.toLowerCase());
}

export function historyMatches(entry: HistoryEntry, query: string): boolean {
  return contains([entry.finalText, entry.rawText, entry.source], query);
}

export function dictionaryMatches(entry: DictionaryEntry, query: string): boolean {
  return contains([entry.spoken, entry.replacement], query);
}

/** The tags of a history row: its source, then how it was refined. */
export function historyTags(entry: HistoryEntry): string[] {
  const tags = [entry.source];
  if (entry.semanticRefined) {
    if (entry.refinementProvider === "chatGptWeb") tags.push("ChatGPT 整理");
    else if (entry.refinementModelFallback) tags.push("Spark 回退");
    else if (entry.refinementModel) tags.push(labelOf(CODEX_MODEL_LABELS, entry.refinementModel));
    else tags.push("Codex 整理");
  } else if (entry.wasCleaned) {
    tags.push("本地整理");
  }
  return tags;
}

export function historyFacts(entry: HistoryEntry): string[] {
  const facts = [
    `语言 · ${entry.language}`,
    `音频 · ${formatSeconds(entry.durationSeconds)}`,
    `识别 · ${formatSeconds(entry.latencySeconds)}`,
    `整理方式 · ${
      entry.refinementModel
        ? labelOf(CODEX_MODEL_LABELS, entry.refinementModel)
        : labelOf(PROVIDER_LABELS, entry.refinementProvider)
    }`,
  ];
  if (entry.refinementModelFallback) facts.push("模型 · Spark 自动回退");
  if (entry.refinementLatencySeconds != null) facts.push(`整理 · ${formatSeconds(entry.refinementLatencySeconds)}`);
  return facts;
}

// Every rejected line, listed or not.
function importProblems(report: ImportReport): number {
  return report.errors.length + report.moreErrors;
}

export function importNotice(report: ImportReport): string {
  const errors = importProblems(report);
  return `已导入 ${report.imported} 条，跳过 ${report.skipped} 条${errors > 0 ? `，${errors} 条有格式问题。` : "。"}`;
}

export function importSummary(report: ImportReport): string {
  return `最近一次导入：成功 ${report.imported} 条，跳过 ${report.skipped} 条，问题 ${importProblems(report)} 条`;
}

// The line under the listed problems when the report lists only the first.
export function importUnlisted(report: ImportReport): string | null {
  return report.moreErrors > 0 ? `另有 ${report.moreErrors} 条问题未列出。` : null;
}
