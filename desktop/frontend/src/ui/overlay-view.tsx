// The overlay window: the status card of the running dictation and, when the
// ChatGPT refiner needs the user, the action bar above it; for a moment, a
// shortcut start the program refused.

import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { errorText, invoke } from "../bridge";
import { TOAST_MS } from "../logic/constants";
import { type OverlayCard, type OverlayNotice, overlayModel } from "../logic/overlay";
import type { OverlayAction } from "../types";
import { RefinementProgressView } from "./common";
import { useScope } from "./scope";
import { type StatusStore, useStatusStore } from "./store";

interface BarContent {
  label: string;
  icon: string;
  title: string;
  line: string;
}

const BARS: Record<OverlayAction, BarContent> = {
  chatGptLogin: { label: "登录 ChatGPT", icon: "◒", title: "ChatGPT 尚未登录", line: "打开可见的专用窗口完成登录" },
  browserRequired: { label: "需要准备 Chrome 浏览器", icon: "◉", title: "缺少 Chrome", line: "下载浏览器后即可登录 ChatGPT" },
};

function ActionBar({ action, store, standalone }: { action: OverlayAction; store: StatusStore; standalone: boolean }) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const bar = BARS[action];

  // Each step runs in turn; the first failure ends the sequence and is shown in the bar.
  const perform = async (...steps: (() => Promise<unknown>)[]) => {
    setBusy(true);
    setError("");
    try {
      for (const step of steps) await step();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };
  const dismiss = async () => store.merge(await invoke("dismiss_overlay_action"));

  return (
    <section
      class={`action-bar${standalone ? " action-bar--standalone" : ""}${error ? " has-error" : ""}`}
      role="alertdialog"
      aria-modal="false"
      aria-label={bar.label}
    >
      <span class="action-bar__icon" aria-hidden="true">
        {bar.icon}
      </span>
      <div class="action-bar__text">
        <p class="action-bar__title">{bar.title}</p>
        <p class="action-bar__line">{error || bar.line}</p>
      </div>
      <div class="action-bar__buttons">
        {action === "chatGptLogin" ? (
          <button
            type="button"
            class="overlay-button overlay-button--primary"
            disabled={busy}
            onClick={() => perform(async () => store.merge(await invoke("open_chatgpt_bridge")))}
          >
            {busy ? "正在打开…" : "登录"}
          </button>
        ) : (
          <>
            <button
              type="button"
              class="overlay-button overlay-button--primary"
              disabled={busy}
              onClick={() =>
                perform(
                  () => invoke("start_browser_runtime_download"),
                  () => invoke("show_refinement_page"),
                  dismiss,
                )
              }
            >
              {busy ? "准备中…" : "下载浏览器"}
            </button>
            <button
              type="button"
              class="overlay-button"
              disabled={busy}
              onClick={() => perform(() => invoke("open_system_chrome_download"), dismiss)}
            >
              安装 Chrome
            </button>
          </>
        )}
        <button type="button" class="overlay-button overlay-button--quiet" disabled={busy} onClick={() => perform(dismiss)}>
          稍后
        </button>
      </div>
    </section>
  );
}

const LEVEL_BARS = [0, 1, 2, 3, 4];

function StatusCard({ card, level }: { card: OverlayCard; level: number }) {
  const scale = card.state === "recording" ? Math.max(0.25, Math.min(1, level * 1.6)) : 0.35;
  return (
    <section
      class={`status-pill${card.progress ? " status-pill--progress" : ""}`}
      data-state={card.state}
      aria-live="polite"
    >
      <span class="status-pill__mic" aria-hidden="true">
        ⌁
      </span>
      <div class="status-pill__text">
        <p class="status-pill__title">{card.title}</p>
        <p class="status-pill__detail">{card.detail}</p>
      </div>
      <span class="levels" aria-hidden="true" style={{ "--level": String(scale) }}>
        {LEVEL_BARS.map((index) => (
          <span key={index} class="levels__bar" />
        ))}
      </span>
      {card.progress && (
        <div class="status-pill__chain">
          <RefinementProgressView progress={card.progress} compact />
        </div>
      )}
    </section>
  );
}

interface ShownNotice extends OverlayNotice {
  /** Tells one refusal from the next, so each gets its full time. */
  id: number;
  /** The session state it was given in. */
  state: string;
}

function noticeFrom(payload: unknown, id: number, state: string): ShownNotice {
  const record = typeof payload === "object" && payload !== null ? (payload as Record<string, unknown>) : {};
  const text = (value: unknown) => (typeof value === "string" ? value : "");
  return { title: text(record.title), message: text(record.message), id, state };
}

// The refusal the program sends this window as a toast: shown for the
// toast's time, and gone as soon as the session moves on (a dictation
// that starts after it must not carry it).
function useRefusalNotice(sessionState: string): OverlayNotice | null {
  const scope = useScope();
  const [notice, setNotice] = useState<ShownNotice | null>(null);
  const state = useRef(sessionState);
  state.current = sessionState;
  useEffect(() => {
    let lastId = 0;
    void scope
      .listen("zorvane://toast", (payload) => {
        lastId = Math.max(Date.now(), lastId + 1);
        setNotice(noticeFrom(payload, lastId, state.current));
      })
      .catch(() => {});
  }, []);
  useLayoutEffect(() => {
    if (!notice) return;
    const id = notice.id;
    const timer = setTimeout(() => setNotice((current) => (current?.id === id ? null : current)), TOAST_MS);
    return () => clearTimeout(timer);
  }, [notice?.id]);
  useLayoutEffect(() => {
    if (notice && notice.state !== sessionState) setNotice(null);
  }, [sessionState]);
  return notice && notice.state === sessionState ? notice : null;
}

export function OverlayView() {
  const store = useStatusStore();
  const notice = useRefusalNotice(store.status.sessionState);
  const model = overlayModel(store.status, notice);
  if (!model) return null;
  return (
    <div class={`overlay overlay--${model.layout}`}>
      {model.action && <ActionBar action={model.action} store={store} standalone={model.layout === "bar"} />}
      {model.card && <StatusCard card={model.card} level={store.status.recordingLevel} />}
    </div>
  );
}
