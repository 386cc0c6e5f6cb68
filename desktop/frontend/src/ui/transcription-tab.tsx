// The transcription tab: the recognition model's download, check and load.

import { useState } from "preact/hooks";
import { isDesktop } from "../bridge";
import { INITIAL_MODEL_STATUS } from "../logic/constants";
import { modelAction, modelHint, modelProgressRow, modelView, setupSteps } from "../logic/model";
import type { ModelDownloadStatus } from "../types";
import { Glyph, PageHead, Toggle } from "./common";
import { DownloadCard, type DownloadSource, useDownload } from "./download-card";
import { runAction, useScope } from "./scope";
import type { TabProps } from "./tab-props";

const MODEL_FACTS: readonly [string, string][] = [
  ["约 2.5 GB", "一次下载"],
  ["8-bit", "低内存版本"],
  ["本机处理", "音频不上传"],
  ["Apple 芯片", "MLX 加速"],
];

const MODEL_DOWNLOAD: DownloadSource<ModelDownloadStatus> = {
  initial: INITIAL_MODEL_STATUS,
  previewMessage: "桌面应用中会显示真实的安装和下载状态。",
  unreadable: "无法读取模型状态：",
  startPreview: "请从桌面应用下载本地模型。",
  read: (scope) => scope.call("get_model_status"),
  start: (scope) => scope.call("start_model_download"),
  cancel: (scope) => scope.call("cancel_model_download"),
  listen: (scope, take) => scope.listen("zorvane://model-download", take),
  readsWithSnapshot: false,
};

export function TranscriptionTab({ store }: TabProps) {
  const scope = useScope();
  const { status, setNotice } = store;
  const download = useDownload(MODEL_DOWNLOAD, store, scope);
  const { status: model, busy, setBusy } = download;
  const [saving, setSaving] = useState(false);

  const view = modelView(model, status);
  const action = modelAction(model, status, busy);
  const loading = status.sessionState === "loadingModel";

  const recheck = () =>
    runAction({
      scope,
      setNotice,
      preview: "请从桌面应用检查本地模型。",
      setBusy,
      failure: "操作失败：",
      run: download.refresh,
    });

  const act = () => {
    switch (action.kind) {
      case "cancel":
        return download.cancel();
      case "load":
        return runAction({
          scope,
          setNotice,
          preview: "请从桌面应用载入本地模型。",
          setBusy,
          failure: "模型载入失败：",
          run: async () => {
            store.merge(await scope.call("load_model"));
            return "本地识别模型已载入，可以开始听写。";
          },
        });
      case "download":
        return download.start();
      default:
        return;
    }
  };

  const setAutoLoad = (on: boolean) => {
    const settings = { ...status.settings, autoLoadModel: on };
    if (!isDesktop()) {
      store.setStatus((previous) => ({ ...previous, settings }));
      return;
    }
    void runAction({
      scope,
      setNotice,
      setBusy: setSaving,
      failure: "自动载入设置保存失败：",
      run: async () => {
        const saved = await scope.call("update_settings", { settings });
        store.setStatus((previous) => ({ ...previous, settings: saved }));
        return on
          ? "已开启：下次启动 Zorvane 时会在后台自动载入识别模型。"
          : "已关闭启动自动载入；当前已经载入的模型会继续保留到本次应用退出。";
      },
    });
  };

  const row = view.running ? modelProgressRow(model) : null;

  return (
    <div class="transcription">
      <PageHead
        eyebrow="Speech to text"
        title="转码"
        text="把语音转换成原始文字。首次使用只需准备一次本地模型，之后不会重复下载。"
      >
        <button type="button" class="button button--secondary" disabled={busy || view.running} onClick={recheck}>
          重新检查
        </button>
      </PageHead>

      <div class="columns columns--wide-left">
        <DownloadCard
          class="model-card"
          boxClass="install"
          stateClass="install__state"
          state={view.stateText}
          messageClass="install__message"
          message={loading ? status.message || "正在把模型载入内存…" : model.message}
          progressLabel="模型下载进度"
          progress={row}
          actionsClass="model-card__actions"
          action={action}
          primary={action.kind !== "cancel"}
          onAct={act}
          beside={
            model.installed && (
              <Toggle
                label={saving ? "正在保存…" : "每次启动应用时自动载入模型"}
                checked={status.settings.autoLoadModel}
                disabled={saving}
                onChange={setAutoLoad}
              />
            )
          }
          notes={<p class="hint">{modelHint(model, status)}</p>}
          pathSummary="高级：查看本地保存位置"
          path={model.modelPath}
        >
          <div class="model-card__head">
            <span class="model-card__mark" aria-hidden="true">
              声
            </span>
            <div class="model-card__name">
              <p class="eyebrow">Zorvane 推荐</p>
              <h2 class="card-title">Qwen3-ASR 1.7B</h2>
              <p class="model-card__variant">8-bit 本地精确版</p>
            </div>
            <span class={`chip chip--${view.tone}`}>
              <span class="chip__dot" aria-hidden="true" />
              {view.stateText}
            </span>
          </div>
          <p class="card-text">
            这是当前唯一保留的识别模型：中文准确度和长句稳定性最好，兼顾了这台设备上的速度与内存占用。
          </p>
          <ul class="model-facts" aria-label="模型信息">
            {MODEL_FACTS.map(([value, caption]) => (
              <li key={value}>
                <strong>{value}</strong>
                <span>{caption}</span>
              </li>
            ))}
          </ul>
        </DownloadCard>

        <section class="card setup">
          <div>
            <p class="eyebrow">First setup</p>
            <h2 class="card-title">初次准备</h2>
          </div>
          <ol class="steps">
            {setupSteps(model, status).map((step) => (
              <li key={step.title} class={`step is-${step.state}`}>
                <span class="step__mark" aria-hidden="true">
                  {step.mark}
                </span>
                <div>
                  <p class="step__title">{step.title}</p>
                  <p class="step__text">{step.text}</p>
                </div>
              </li>
            ))}
          </ol>
          <div class="callout">
            <Glyph class="callout__glyph">⌁</Glyph>
            <div>
              <p class="callout__title">下载模型，不等于上传语音</p>
              <p class="callout__text">网络只用于获取模型文件。真正听写时，音频仍只在本机处理。</p>
            </div>
          </div>
        </section>
      </div>
    </div>
  );
}
