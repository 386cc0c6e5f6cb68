// The refinement tab's rules: what counts as an unsaved change, when a save
// must apply the ChatGPT profile, how a Codex model change moves the other
// options, and the browser card's derived content.

import type { BrowserRuntimeStatus, CodexModel, Settings } from "../types";
import { formatBytes, formatRate, parseFillerWords, percentOf } from "./format";
import { CODEX_EFFORTS_BY_MODEL } from "./labels";
import type { Tone } from "./home";
import type { ProgressRow } from "./model";

export const SPARK_MODEL: CodexModel = "gpt-5.3-codex-spark";

const REFINEMENT_KEYS = [
  "textRefinerProvider",
  "codexModel",
  "codexReasoningEffort",
  "codexSpeed",
  "chatGptModel",
  "chatGptReasoningEffort",
  "chatGptBrowserDebug",
  "cleanupEnabled",
  "removeFillers",
  "removeRepetitions",
  "spokenPunctuation",
] as const satisfies readonly (keyof Settings)[];

function fillersChanged(fillerText: string, saved: Settings): boolean {
  return parseFillerWords(fillerText).join("\n") !== saved.fillerWords.join("\n");
}

export function refinementDirty(pending: Settings, fillerText: string, saved: Settings): boolean {
  return REFINEMENT_KEYS.some((key) => pending[key] !== saved[key]) || fillersChanged(fillerText, saved);
}

export function applyNeeded(pending: Settings, saved: Settings): boolean {
  return (
    pending.textRefinerProvider === "chatGptWeb" &&
    (pending.textRefinerProvider !== saved.textRefinerProvider ||
      pending.chatGptModel !== saved.chatGptModel ||
      pending.chatGptReasoningEffort !== saved.chatGptReasoningEffort)
  );
}

/** Picks a Codex model, keeping the effort where the model offers it. */
export function withCodexModel(settings: Settings, model: CodexModel): Settings {
  const efforts = CODEX_EFFORTS_BY_MODEL[model];
  return {
    ...settings,
    codexModel: model,
    codexReasoningEffort: efforts.includes(settings.codexReasoningEffort) ? settings.codexReasoningEffort : "high",
    codexSpeed: model === SPARK_MODEL ? "standard" : settings.codexSpeed,
  };
}

export interface SaveButton {
  label: string;
  disabled: boolean;
}

export function refinementSaveButton(saving: boolean, dirty: boolean, apply: boolean): SaveButton {
  let label = "整理设置已保存";
  if (saving) label = apply ? "正在保存并应用…" : "正在保存…";
  else if (dirty) label = apply ? "保存并应用模型" : "保存整理设置";
  return { label, disabled: saving || !dirty };
}

const BROWSER_PHASE_TEXTS: Record<string, string> = {
  resolving: "正在查询版本",
  installing: "正在安装",
  ready: "内置浏览器已就绪",
  failed: "下载失败",
  cancelled: "下载已暂停",
};

export interface BrowserView {
  running: boolean;
  installing: boolean;
  badge: string;
  name: string;
  detail: string;
  tone: Tone;
  phaseText: string;
}

export function browserView(browser: BrowserRuntimeStatus): BrowserView {
  const running = browser.phase === "resolving" || browser.phase === "downloading";
  const installing = browser.phase === "installing";
  const percent = percentOf(browser.downloadedBytes, browser.totalBytes);
  let tone: Tone = "gray";
  if (browser.installed || browser.systemBrowserAvailable) tone = "green";
  else if (running || installing) tone = "blue";
  else if (browser.phase === "failed") tone = "red";
  return {
    running,
    installing,
    badge: browser.installed ? "内置已就绪" : browser.systemBrowserAvailable ? "系统浏览器可用" : "需要准备",
    name: browser.selectedBrowser || (browser.installed ? "Zorvane 内置 Chrome for Testing" : "尚无可用浏览器"),
    detail: browser.installed
      ? `版本 ${browser.version || "已安装"} · 默认优先使用`
      : browser.systemBrowserAvailable
        ? "内置尚未下载，当前回退到系统浏览器"
        : "下载后即可打开 ChatGPT 专用窗口",
    tone,
    phaseText:
      browser.phase === "downloading"
        ? `正在下载 ${Math.floor(percent)}%`
        : (BROWSER_PHASE_TEXTS[browser.phase] ?? "按需下载"),
  };
}

export function browserProgressRow(browser: BrowserRuntimeStatus): ProgressRow {
  const percent = percentOf(browser.downloadedBytes, browser.totalBytes);
  let left = "下载浏览器";
  if (browser.phase === "resolving") left = "读取官方稳定版清单";
  else if (browser.phase === "installing") left = "校验并解压";
  else if (browser.version) left = `Chromium ${browser.version}`;
  let right = "连接中";
  if (browser.phase === "downloading") {
    const rate = formatRate(browser.bytesPerSecond);
    right = `${formatBytes(browser.downloadedBytes)} / ${formatBytes(browser.totalBytes)}${rate ? ` · ${rate}` : ""}`;
  } else if (browser.phase === "installing") right = "即将完成";
  return { left, right, fill: browser.phase === "installing" ? 100 : percent, value: Math.floor(percent) };
}

export type BrowserAction =
  | { kind: "cancel"; label: string; disabled: boolean }
  | { kind: "installing"; label: string; disabled: true }
  | { kind: "recheck"; label: string; disabled: boolean }
  | { kind: "download"; label: string; disabled: boolean };

export function browserAction(browser: BrowserRuntimeStatus, busy: boolean): BrowserAction {
  const view = browserView(browser);
  if (view.running) return { kind: "cancel", label: "暂停下载", disabled: busy };
  if (view.installing) return { kind: "installing", label: "正在安装…", disabled: true };
  if (browser.installed) return { kind: "recheck", label: busy ? "正在检查…" : "重新检查", disabled: busy };
  let label = "下载内置 Chromium · 约 180 MB";
  if (busy) label = "正在准备…";
  else if (browser.phase === "failed" || browser.phase === "cancelled") label = "重新下载内置 Chromium";
  return { kind: "download", label, disabled: busy || !browser.supported };
}
