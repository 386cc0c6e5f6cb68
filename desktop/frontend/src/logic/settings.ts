// The settings tab's rules: the history-limit field, the Globe-key section
// and the shortcut save bar.

import type { HostStatus, Settings, ShortcutMode } from "../types";
import { DEFAULT_BINDING } from "./constants";
import { formatShortcut, isGlobeBinding } from "./shortcut";

export const HISTORY_LIMIT_MIN = 1;
export const HISTORY_LIMIT_MAX = 500;

/**
 * The history limit to save for the field's text: rounded and clamped to
 * 1..500. A field that holds no number keeps the limit already saved.
 */
export function historyLimitFromInput(text: string, saved: number): number {
  const typed = text.trim() === "" ? Number.NaN : Number(text);
  const value = Number.isFinite(typed) ? typed : saved;
  return Math.min(HISTORY_LIMIT_MAX, Math.max(HISTORY_LIMIT_MIN, Math.round(value)));
}

/** The ordinary combination to come back to after the Globe key. */
export function ordinaryBinding(binding: string): string {
  return isGlobeBinding(binding) ? DEFAULT_BINDING : binding;
}

function shortcutChanged(pending: Settings, saved: Settings): boolean {
  return pending.shortcutBinding !== saved.shortcutBinding || pending.shortcutMode !== saved.shortcutMode;
}

/**
 * Whether the system has a Globe (Fn) key the program can take over: only
 * macOS does. A shell that names no system (and the preview) is taken to
 * be the macOS one the pages were made for.
 */
export function globeKeyAvailable(platform: string | null): boolean {
  return platform === null || platform === "macos";
}

/** What the settings tab says where the Globe key does not exist. */
export const GLOBE_UNAVAILABLE_TEXT = "此系统没有可接管的 🌐 地球键，请改用普通组合键。";

export type GlobeChoice = "none" | "toggle" | "hold";

export function globeChoice(pending: Settings): GlobeChoice {
  if (!isGlobeBinding(pending.shortcutBinding)) return "none";
  return pending.shortcutMode === "hold" ? "hold" : "toggle";
}

export interface GlobeSection {
  good: boolean;
  title: string;
  line: string;
  showKeyboardSettings: boolean;
  /** The retry button's label, or null when it is not offered. */
  retryLabel: string | null;
}

export function globeSection(pending: Settings, status: HostStatus, retrying: boolean, available = true): GlobeSection {
  const saved = status.settings;
  // A stored Globe binding is kept, and the status says why it is not active.
  if (!available) {
    return { good: false, title: "此系统没有地球键", line: status.shortcutMessage, showKeyboardSettings: false, retryLabel: null };
  }
  const changed = shortcutChanged(pending, saved);
  const modifierProblem = status.shortcutMessage.includes("“修饰键”");
  const savedGlobe = isGlobeBinding(saved.shortcutBinding);
  const good = savedGlobe && status.shortcutRegistered && !changed;
  let title = "地球键需要授权";
  if (good) title = "地球键已授权并接管";
  else if (changed) title = "保存后申请地球键权限";
  else if (modifierProblem) title = "系统已把地球键改成别的键";
  let retryLabel: string | null = null;
  if (!changed && savedGlobe && !status.shortcutRegistered) {
    retryLabel = retrying ? "正在检查…" : modifierProblem ? "改好后重新检查" : "授权并重试";
  }
  return {
    good,
    title,
    line: changed ? "点击“保存并启用”，Zorvane 才会开始接管。" : status.shortcutMessage,
    showKeyboardSettings: modifierProblem && !changed,
    retryLabel,
  };
}

function modeWords(mode: ShortcutMode): string {
  return mode === "toggle" ? "按一下开始 / 再按一下停止" : "按住说 / 松开停止";
}

export interface SaveBar {
  changed: boolean;
  title: string;
  line: string;
  button: string;
}

export function shortcutSaveBar(pending: Settings, status: HostStatus, saving: boolean): SaveBar {
  const changed = shortcutChanged(pending, status.settings);
  return {
    changed,
    title: changed ? "快捷键有未保存的修改" : "快捷键设置已保存",
    line: changed
      ? `将启用：${formatShortcut(pending.shortcutBinding)} · ${modeWords(pending.shortcutMode)}`
      : `当前：${status.shortcutLabel} · ${status.shortcutRegistered ? "全局生效" : "尚未生效"}`,
    button: saving ? "正在保存并启用…" : changed ? "保存并启用快捷键" : "快捷键已保存",
  };
}
