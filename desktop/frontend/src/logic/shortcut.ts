// Shortcut bindings: their display form, and the mapping of a key press in
// the shortcut recorder to a binding.

export function isGlobeBinding(binding: string): boolean {
  return binding.toLowerCase() === "globe";
}

const PART_SIGNS: Record<string, string> = {
  command: "⌘",
  cmd: "⌘",
  super: "⌘",
  commandorcontrol: "⌘",
  control: "⌃",
  ctrl: "⌃",
  alt: "⌥",
  option: "⌥",
  shift: "⇧",
  space: "Space",
};

/** "CommandOrControl+Shift+Space" reads "⌘⇧Space"; "Globe" the Globe key. */
export function formatShortcut(binding: string): string {
  if (isGlobeBinding(binding)) return "🌐 地球键";
  return binding
    .split("+")
    .map((raw) => {
      const part = raw.trim();
      const sign = PART_SIGNS[part.toLowerCase()];
      if (sign !== undefined) return sign;
      const code = /^(?:Key([A-Z])|Digit([0-9]))$/.exec(part);
      return code ? (code[1] ?? code[2]) : part;
    })
    .join("");
}

/** The parts of a key event the recorder looks at. */
export interface RecordedKey {
  code: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export type RecorderStep = { kind: "wait" } | { kind: "invalid" } | { kind: "binding"; binding: string };

const MODIFIER_CODES = new Set([
  "MetaLeft",
  "MetaRight",
  "ControlLeft",
  "ControlRight",
  "AltLeft",
  "AltRight",
  "ShiftLeft",
  "ShiftRight",
]);

const NAMED_CODES = new Set([
  "Backquote",
  "Backslash",
  "BracketLeft",
  "BracketRight",
  "Comma",
  "Equal",
  "Minus",
  "Period",
  "Quote",
  "Semicolon",
  "Slash",
  "Backspace",
  "Enter",
  "Space",
  "Tab",
  "Delete",
  "End",
  "Home",
  "PageDown",
  "PageUp",
  "ArrowDown",
  "ArrowLeft",
  "ArrowRight",
  "ArrowUp",
  "Escape",
]);

function isBindableCode(code: string): boolean {
  if (/^Key[A-Z]$/.test(code) || /^Digit[0-9]$/.test(code)) return true;
  const fn = /^F([1-9][0-9]?)$/.exec(code);
  if (fn) return Number(fn[1]) <= 24;
  return NAMED_CODES.has(code);
}

export function bindingFromKeyEvent(key: RecordedKey): RecorderStep {
  if (MODIFIER_CODES.has(key.code)) return { kind: "wait" };
  if (!isBindableCode(key.code)) return { kind: "invalid" };
  const parts: string[] = [];
  if (key.metaKey) parts.push("Command");
  if (key.ctrlKey) parts.push("Control");
  if (key.altKey) parts.push("Alt");
  if (key.shiftKey) parts.push("Shift");
  if (parts.length === 0) return { kind: "invalid" };
  parts.push(key.code);
  return { kind: "binding", binding: parts.join("+") };
}
