// The button that records a new global shortcut. While it records, every key
// press in the window goes to it first and no further; the capture ends when
// recording stops or the recorder leaves the page.
//
// The program's global shortcuts would take the chord the user presses
// before the window sees it (the current one included), and Escape while a
// dictation runs: so while the recorder waits, it keeps telling the program
// so, through the status it asks for, and the program lets go of its keys.
// When the recorder stops, however it stops, it says so; a page that is
// reloaded or gone says nothing more, and the program takes its keys back
// once the last word has run out.

import { useLayoutEffect, useRef } from "preact/hooks";
import { invoke, isDesktop } from "../bridge";
import { SHORTCUT_RECORDER_RENEW_MS } from "../logic/constants";
import { bindingFromKeyEvent, formatShortcut } from "../logic/shortcut";

function tellProgram(shortcutRecorder: "waiting" | "ended"): void {
  if (isDesktop()) void invoke("get_status", { shortcutRecorder }).catch(() => {});
}

export interface ShortcutRecorderProps {
  binding: string;
  recording: boolean;
  onStart: () => void;
  /** Escape without modifiers. */
  onCancel: () => void;
  /** A modifier alone: the combination is not complete yet. */
  onWaiting: () => void;
  /** A key that cannot be bound, or one pressed without a modifier. */
  onInvalid: () => void;
  onRecorded: (binding: string) => void;
}

export function ShortcutRecorder(props: ShortcutRecorderProps) {
  const button = useRef<HTMLButtonElement>(null);
  const handlers = useRef(props);
  handlers.current = props;

  // A layout effect, so the capture is in place as soon as the button shows
  // it is waiting: a plain effect runs only after the next paint, and a key
  // pressed before that would still move the focus.
  useLayoutEffect(() => {
    if (!props.recording) return;
    const capture = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopImmediatePropagation();
      const current = handlers.current;
      const plainEscape =
        event.code === "Escape" && !event.metaKey && !event.ctrlKey && !event.altKey && !event.shiftKey;
      if (plainEscape) {
        current.onCancel();
        return;
      }
      const step = bindingFromKeyEvent(event);
      if (step.kind === "wait") current.onWaiting();
      else if (step.kind === "invalid") current.onInvalid();
      else current.onRecorded(step.binding);
    };
    window.addEventListener("keydown", capture, true);
    tellProgram("waiting");
    const renew = setInterval(() => tellProgram("waiting"), SHORTCUT_RECORDER_RENEW_MS);
    return () => {
      window.removeEventListener("keydown", capture, true);
      clearInterval(renew);
      tellProgram("ended");
    };
  }, [props.recording]);

  const start = () => {
    props.onStart();
    button.current?.focus();
  };

  return (
    <button
      ref={button}
      type="button"
      class={`recorder${props.recording ? " is-recording" : ""}`}
      aria-label="录制新的全局快捷键"
      aria-pressed={props.recording}
      onClick={start}
    >
      <span class="recorder__value">{props.recording ? "正在等待按键…" : formatShortcut(props.binding)}</span>
      <span class="recorder__hint">{props.recording ? "按下组合键" : "点击修改"}</span>
    </button>
  );
}
