// The main window: header, tab row, the selected tab's page and the footer,
// which scroll together; below them the notice line, in a band of its own;
// and the toast.

import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import iconUrl from "../assets/128x128@2x.png";
import { isDesktop } from "../bridge";
import { DEFAULT_SETTINGS, TABS, TOAST_MS, isTabKey } from "../logic/constants";
import { dataFileWarning } from "../logic/data-file";
import { isErrorNotice } from "../logic/format";
import type { AppToastPayload, TabKey } from "../types";
import { DictionaryTab } from "./dictionary-tab";
import { HistoryTab } from "./history-tab";
import { HomeTab } from "./home-tab";
import { RefinementTab } from "./refinement-tab";
import { useScope } from "./scope";
import { SettingsTab } from "./settings-tab";
import { useStatusStore } from "./store";
import type { TabProps } from "./tab-props";
import { TranscriptionTab } from "./transcription-tab";

const PAGES: Record<TabKey, (props: TabProps) => preact.JSX.Element> = {
  home: HomeTab,
  transcription: TranscriptionTab,
  refinement: RefinementTab,
  history: HistoryTab,
  dictionary: DictionaryTab,
  settings: SettingsTab,
};

const PRIVACY_TEXTS: Record<string, string> = {
  codexAppServer: "音频本地 · 文字经 Codex 整理",
  chatGptWeb: "音频本地 · 文字经 ChatGPT 对话整理",
};

interface Toast extends AppToastPayload {
  id: number;
}

function toastFrom(payload: unknown, id: number): Toast {
  const record = typeof payload === "object" && payload !== null ? (payload as Record<string, unknown>) : {};
  const text = (value: unknown) => (typeof value === "string" ? value : "");
  return { title: text(record.title), message: text(record.message), tone: text(record.tone), id };
}

const TOAST_ICONS: Record<string, string> = { success: "✓", error: "!" };

function ToastView({ toast, onClose }: { toast: Toast; onClose: () => void }) {
  const tone = toast.tone === "success" || toast.tone === "error" ? toast.tone : "info";
  return (
    <div class={`toast toast--${tone}`} role={tone === "error" ? "alert" : "status"}>
      <span class="toast__icon" aria-hidden="true">
        {TOAST_ICONS[toast.tone] ?? "i"}
      </span>
      <div class="toast__text">
        <p class="toast__title">{toast.title}</p>
        {toast.message && <p class="toast__message">{toast.message}</p>}
      </div>
      <button type="button" class="toast__close" aria-label="关闭提示" onClick={onClose}>
        ×
      </button>
    </div>
  );
}

export function MainView() {
  const store = useStatusStore();
  const scope = useScope();
  const { status } = store;
  const settings = status.settings ?? DEFAULT_SETTINGS;
  const [tab, setTab] = useState<TabKey>("home");
  const [toast, setToast] = useState<Toast | null>(null);
  const userChose = useRef(false);
  const jumpDecided = useRef(false);
  const lastToastId = useRef(0);

  const refocusTab = useRef(false);

  const choose = (key: TabKey) => {
    userChose.current = true;
    const focused = document.activeElement;
    refocusTab.current = focused instanceof HTMLElement && focused.dataset.tab !== undefined;
    setTab(key);
  };

  // The tab row is built afresh with the page (see the scroller below): a
  // tab button that held the focus hands it on to the selected one.
  useLayoutEffect(() => {
    if (!refocusTab.current) return;
    refocusTab.current = false;
    document.querySelector<HTMLElement>(`[data-tab="${tab}"]`)?.focus();
  }, [tab]);

  useEffect(() => {
    if (!isDesktop()) return;
    void scope
      .listen("zorvane://navigate", (payload) => {
        if (isTabKey(payload)) choose(payload);
      })
      .catch(() => {});
    void scope
      .listen("zorvane://toast", (payload) => {
        lastToastId.current = Math.max(Date.now(), lastToastId.current + 1);
        setToast(toastFrom(payload, lastToastId.current));
      })
      .catch(() => {});
  }, []);

  useEffect(() => {
    if (!store.ready || jumpDecided.current) return;
    jumpDecided.current = true;
    if (!userChose.current && !status.modelAvailable) setTab("transcription");
  }, [store.ready]);

  // A layout effect, so the time starts when the toast is drawn, not a frame later.
  useLayoutEffect(() => {
    if (!toast) return;
    const id = toast.id;
    const timer = setTimeout(() => setToast((current) => (current?.id === id ? null : current)), TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast?.id]);

  const Page = PAGES[tab];
  const dataWarning = dataFileWarning(status.persistenceMessage);
  const notice = store.notice;
  const errorNotice = notice !== "" && isErrorNotice(notice);

  return (
    <div class="window">
      {/* A scroller of its own for each tab: WebKit animates the overlay
          scrollbar of a scroller whose size changes once it has been drawn
          (a new page, a list that arrives, the notice band), and when it
          draws on the CPU each of the animation's frames sends the whole
          window again, about a second of CPU per animation. A new scroller
          starts without it. It also opens each tab at its top. */}
      <div class="window__scroll" key={tab}>
        <div class="app">
          <header class="topbar">
            <div class="brand">
              <img class="brand__icon" src={iconUrl} alt="" width={40} height={40} />
              <div class="brand__text">
                <span class="brand__name">Zorvane</span>
                <span class="brand__caption">本地语音工作台</span>
              </div>
            </div>
            <div class="topbar__pills">
              <span class={`pill ${status.shortcutRegistered ? "pill--on" : "pill--off"}`}>
                <span class="pill__key">{status.shortcutLabel}</span>
                <span>{status.shortcutRegistered ? "已启用" : "未启用"}</span>
              </span>
              <span class="pill pill--privacy">
                <span aria-hidden="true">⌁</span>
                <span>{PRIVACY_TEXTS[settings.textRefinerProvider] ?? "只在本机处理"}</span>
              </span>
            </div>
          </header>

          <nav class="tabs" aria-label="主要页面">
            {TABS.map((info) => {
              let badge: string | null = null;
              if (info.key === "transcription" && !status.modelAvailable) badge = "准备";
              if (info.key === "history" && status.historyCount > 0) badge = String(status.historyCount);
              if (info.key === "dictionary" && status.dictionaryCount > 0) badge = String(status.dictionaryCount);
              return (
                <button
                  key={info.key}
                  type="button"
                  class={`tab${tab === info.key ? " is-current" : ""}`}
                  aria-current={tab === info.key ? "page" : undefined}
                  data-tab={info.key}
                  onClick={() => choose(info.key)}
                >
                  <span class="tab__glyph" aria-hidden="true">
                    {info.glyph}
                  </span>
                  <span class="tab__caption">{info.caption}</span>
                  {badge !== null && <span class="tab__badge">{badge}</span>}
                </button>
              );
            })}
          </nav>

          {/* On every page from the first status on: without its data the
              history and dictionary look empty, and the user must know why. */}
          {dataWarning !== null && (
            <p class="data-warning" role="alert">
              {dataWarning}
            </p>
          )}

          <main class="page" data-page={tab}>
            <Page key={tab} store={store} />
          </main>

          <footer class="footer">
            <span>本地语音转码 · 可插拔文字整理</span>
            <span>不上传音频 · 后台整理不失焦 · ChatGPT 使用专用项目与浏览器资料</span>
          </footer>
        </div>
      </div>

      {/* A band of its own below the scrolling page, so it never covers it. */}
      {notice !== "" && (
        <div class="window__notice">
          {errorNotice ? (
            <p key="error" class="notice notice--error" role="alert">
              {notice}
            </p>
          ) : (
            <p key="info" class="notice notice--info" role="status">
              {notice}
            </p>
          )}
        </div>
      )}

      {toast && <ToastView key={toast.id} toast={toast} onClose={() => setToast(null)} />}
    </div>
  );
}
