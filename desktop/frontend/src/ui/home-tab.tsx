// The home tab: introduction, the six status cards, the dictation panel and
// the latest result.

import { useState } from "preact/hooks";
import { isDesktop } from "../bridge";
import {
  dictationControls,
  dictationNotice,
  recordingReadout,
  resultBadge,
  resultFacts,
  shortcutHint,
  statusCards,
} from "../logic/home";
import { INSERTION_LABELS, labelOf } from "../logic/labels";
import type { CommandName, HostStatus, InsertionOutcome, LatestResult } from "../types";
import { Badge, Choice, EmptyState, Glyph, StatusDot } from "./common";
import { runAction, useScope } from "./scope";
import type { TabProps } from "./tab-props";

function StatusGrid({ status }: { status: HostStatus }) {
  return (
    <section class="status-grid" aria-label="本地识别状态">
      {statusCards(status).map((card) => (
        <article key={card.caption} class="status-card card">
          <div class="status-card__top">
            <Glyph class="status-card__glyph">{card.glyph}</Glyph>
            <span class="status-card__caption">{card.caption}</span>
          </div>
          <p class="status-card__value">
            <StatusDot tone={card.tone} />
            <span>{card.value}</span>
          </p>
          <p class="status-card__detail">
            {card.strong && <strong class="status-card__strong">{card.strong}</strong>}
            <span>{card.detail}</span>
          </p>
        </article>
      ))}
    </section>
  );
}

function RecordingReadoutView({ status }: { status: HostStatus }) {
  const readout = recordingReadout(status);
  return (
    <div class="recording">
      <div class="recording__meter">
        <span class="recording__seconds">{readout.seconds}</span>
        <span class="recording__level" aria-hidden="true">
          <span class="recording__level-fill" style={{ width: `${readout.levelPercent}%` }} />
        </span>
        <span class="recording__source">{readout.source}</span>
      </div>
      <div class={`live-box${readout.fallback ? " live-box--warning" : ""}`} aria-live="polite">
        <p class="live-box__title">{readout.liveTitle}</p>
        <p class="live-box__body">{readout.liveBody}</p>
      </div>
    </div>
  );
}

type DictationCommand = Extract<
  CommandName,
  "start_dictation" | "stop_and_transcribe" | "run_self_test" | "select_and_transcribe_audio" | "shutdown_worker"
>;

function DictationPanel({ store }: TabProps) {
  const scope = useScope();
  const [busy, setBusy] = useState(false);
  const { status } = store;
  const controls = dictationControls(status, busy);
  // From the program's status, not from the placeholder shown before it.
  const notice = store.ready ? dictationNotice(status) : null;
  const toggle = status.settings.shortcutMode === "toggle";

  const run = (command: DictationCommand) =>
    runAction({
      scope,
      setNotice: store.setNotice,
      preview: "请从桌面应用执行本地操作。",
      setBusy,
      failure: "操作失败：",
      run: async () => store.merge(await scope.call(command)),
    });

  const cancel = () => {
    if (!isDesktop()) {
      store.setNotice("请从桌面应用取消本次听写。");
      return;
    }
    store.setNotice("正在取消本次听写…");
    void runAction({
      scope,
      setNotice: store.setNotice,
      clearNotice: false,
      failure: "操作失败：",
      run: async () => {
        await scope.call("cancel_dictation");
      },
    });
  };

  return (
    <section class="card dictation">
      <div>
        <p class="eyebrow">本地听写</p>
        <h2 class="card-title">{toggle ? "按两次，完成一段话" : "按住说，松开识别"}</h2>
        <p class="card-text">
          手动按钮与全局快捷键共用录音、模型和结果流水线。听写过程中按 Esc 会直接丢弃本次内容；停止键仍会继续识别和整理。
        </p>
      </div>
      {notice !== null && (
        <p class="note note--warning" role="status">
          <strong>需要本地模型</strong>
          <span>{notice}</span>
        </p>
      )}
      <div class="button-row">
        <button
          type="button"
          class="button button--primary"
          disabled={controls.startDisabled}
          onClick={() => run("start_dictation")}
        >
          <Glyph>●</Glyph>
          开始录音
        </button>
        <button
          type="button"
          class="button button--dark"
          disabled={controls.stopDisabled}
          onClick={() => run("stop_and_transcribe")}
        >
          <Glyph>■</Glyph>
          停止并整理
        </button>
        {controls.showCancel && (
          <button type="button" class="button button--danger" onClick={cancel}>
            <Glyph>×</Glyph>
            取消本次（Esc）
          </button>
        )}
      </div>
      <div class="button-row">
        <button
          type="button"
          class="button button--secondary"
          disabled={controls.toolsDisabled}
          onClick={() => run("run_self_test")}
        >
          <Glyph>↗</Glyph>
          运行本地自检
        </button>
        <button
          type="button"
          class="button button--secondary"
          disabled={controls.toolsDisabled}
          onClick={() => run("select_and_transcribe_audio")}
        >
          <Glyph>＋</Glyph>
          选择音频并识别
        </button>
        {controls.showShutdown && (
          <button
            type="button"
            class="button button--text"
            disabled={controls.toolsDisabled}
            onClick={() => run("shutdown_worker")}
          >
            结束本地工作进程
          </button>
        )}
      </div>
      {/* Below the buttons, so they stay in place when a recording starts. */}
      {status.sessionState === "recording" && <RecordingReadoutView status={status} />}
    </section>
  );
}

function InsertionNote({ insertion }: { insertion: InsertionOutcome }) {
  return (
    <p class={`note note--insertion is-${insertion.state}`}>
      <strong>{labelOf(INSERTION_LABELS, insertion.state)}</strong>
      <span>{insertion.message}</span>
    </p>
  );
}

function ResultBody({ result }: { result: LatestResult }) {
  const [view, setView] = useState<"final" | "raw">("final");
  const badge = resultBadge(result);
  return (
    <>
      <div class="result__bar">
        <div class="segmented" role="radiogroup" aria-label="结果显示方式">
          <Choice name="result-view" checked={view === "final"} onSelect={() => setView("final")}>
            整理后
          </Choice>
          <Choice name="result-view" checked={view === "raw"} onSelect={() => setView("raw")}>
            原始识别
          </Choice>
        </div>
        {badge && <Badge tone="accent">{badge}</Badge>}
      </div>
      <p class="result__text">{view === "final" ? result.text : result.rawText || result.text}</p>
      <ul class="facts">
        {resultFacts(result).map((fact) => (
          <li key={fact}>{fact}</li>
        ))}
      </ul>
      {result.refinementWarning && (
        <p class="note note--warning">
          <strong>已自动回退</strong>
          <span>{result.refinementWarning}</span>
        </p>
      )}
    </>
  );
}

function ResultPanel({ status }: { status: HostStatus }) {
  const result = status.latestResult;
  return (
    <section class="card result">
      <div class="result__head">
        <div>
          <p class="eyebrow">Latest result</p>
          <h2 class="card-title">最近一次识别</h2>
        </div>
        {result && <Badge>{result.source}</Badge>}
      </div>
      {result ? (
        <ResultBody result={result} />
      ) : (
        <EmptyState glyph="∿" text="完成一次听写、自检或音频识别后，结果会显示在这里。" />
      )}
      {status.insertion && <InsertionNote insertion={status.insertion} />}
    </section>
  );
}

export function HomeTab({ store }: TabProps) {
  const { status } = store;
  return (
    <div class="home">
      <section class="hero">
        <p class="eyebrow">本地识别 · 可插拔智能整理</p>
        <h1 class="hero__title">把声音，留在你的设备里。</h1>
        <p class="hero__text">
          {shortcutHint(status)}
          ，音频始终由本机 Qwen3-ASR 识别。智能整理只发送识别后的文字；可选择 Codex、ChatGPT 订阅对话或完全本地处理。
        </p>
      </section>
      <StatusGrid status={status} />
      <div class="columns">
        <DictationPanel store={store} />
        <ResultPanel status={status} />
      </div>
    </div>
  );
}
