import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { type RecordedKey, bindingFromKeyEvent, formatShortcut, isGlobeBinding } from "../../src/logic/shortcut";

describe("formatShortcut", () => {
  test("maps each part and joins without separators", () => {
    const cases: [string, string][] = [
      ["CommandOrControl+Shift+Space", "⌘⇧Space"],
      ["Command+Shift+KeyK", "⌘⇧K"],
      ["Control+Alt+Digit7", "⌃⌥7"],
      ["cmd + option + F5", "⌘⌥F5"],
      ["Super+Ctrl+ArrowUp", "⌘⌃ArrowUp"],
      ["Shift+Keyk", "⇧Keyk"],
      ["Shift+KeyKK", "⇧KeyKK"],
      ["Globe", "🌐 地球键"],
      ["gLoBe", "🌐 地球键"],
    ];
    for (const [binding, expected] of cases) assert.equal(formatShortcut(binding), expected, binding);
  });

  test("isGlobeBinding ignores letter case only", () => {
    assert.equal(isGlobeBinding("GLOBE"), true);
    assert.equal(isGlobeBinding("Glob"), false);
    assert.equal(isGlobeBinding(" Globe"), false);
  });
});

describe("bindingFromKeyEvent", () => {
  const key = (code: string, modifiers: Partial<RecordedKey> = {}): RecordedKey => ({
    code,
    metaKey: false,
    ctrlKey: false,
    altKey: false,
    shiftKey: false,
    ...modifiers,
  });

  test("a modifier alone keeps waiting", () => {
    for (const code of ["ShiftLeft", "ShiftRight", "MetaLeft", "MetaRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight"]) {
      assert.deepEqual(bindingFromKeyEvent(key(code, { shiftKey: true })), { kind: "wait" }, code);
    }
  });

  test("keys that cannot be bound, or come without a modifier, are invalid", () => {
    const cases: RecordedKey[] = [
      key("KeyK"),
      key("F25", { ctrlKey: true }),
      key("F0", { ctrlKey: true }),
      key("CapsLock", { ctrlKey: true }),
      key("Numpad1", { ctrlKey: true }),
      key("IntlBackslash", { altKey: true }),
      key("Unidentified", { metaKey: true }),
    ];
    for (const event of cases) assert.deepEqual(bindingFromKeyEvent(event), { kind: "invalid" }, JSON.stringify(event));
  });

  test("modifiers come in a fixed order before the key code", () => {
    const cases: [RecordedKey, string][] = [
      [key("KeyK", { metaKey: true, shiftKey: true }), "Command+Shift+KeyK"],
      [key("Digit0", { shiftKey: true, altKey: true, ctrlKey: true, metaKey: true }), "Command+Control+Alt+Shift+Digit0"],
      [key("F24", { altKey: true }), "Alt+F24"],
      [key("F1", { ctrlKey: true }), "Control+F1"],
      [key("Space", { ctrlKey: true }), "Control+Space"],
      [key("Escape", { shiftKey: true }), "Shift+Escape"],
      [key("Slash", { metaKey: true }), "Command+Slash"],
      [key("ArrowLeft", { ctrlKey: true, altKey: true }), "Control+Alt+ArrowLeft"],
    ];
    for (const [event, binding] of cases) {
      assert.deepEqual(bindingFromKeyEvent(event), { kind: "binding", binding }, binding);
    }
  });
});
