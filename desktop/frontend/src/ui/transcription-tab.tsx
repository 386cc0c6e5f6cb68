// The transcription tab: the recognition model's download, check and load.

import { useEffect, useState } from "preact/hooks";
import { errorText, isDesktop } from "../bridge";
import { INITIAL_MODEL_STATUS } from "../logic/constants";
import { modelAction, modelHint, modelProgressRow, modelView, setupSteps } from "../logic/model";
import { newer } from "../logic/order";
import type { ModelDownloadStatus } from "../types";
import { Disclosure, DownloadProgress, Glyph, PageHead, Toggle } from "./common";
import { follow } from "./follow";
import { runAction, useScope } from "./scope";
import type { TabProps } from "./tab-props";

const MODEL_FACTS: readonly [string, string][] = [
  ["约 2.5 GB", "一次下载"],
  ["8-bit", "低内存版本"],
  ["本机处理", "音频不上传"],
  ["Apple 芯片", "MLX 加速"],
];

export function TranscriptionTab({ store }: TabProps) {
  const scope = useScope();
  const { status, setNotice } = store;
  const [model, setModel] = useState<ModelDownloadStatus>(INITIAL_MODEL_STATUS);
  const [busy, setBusy] = useState(false);
  const [saving, setSaving] = useState(false);

  const refreshStatus = async () => store.merge(await scope.call("get_status"));
  // Replies and events alike: an older status never replaces a newer one.
  const takeModel = (next: ModelDownloadStatus) => setModel((previous) => newer(previous, next));

  useEffect(() => {
    if (!isDesktop()) {
      setModel((previous) => ({ ...previous, message: "桌面应用中会显示真实的安装和下载状态。" }));
      return;
    }
    void follow<ModelDownloadStatus | undefined>({
      ask: () =>
        scope.call("get_model_status").catch((error: unknown) => {
          if (scope.alive) setNotice(`无法读取模型状态：${errorText(error)}`);
          return undefined;
        }),
      listen: () =>
        scope.listen("zorvane://model-download", (payload) => {
          takeModel(payload);
          if (payload?.installed) refreshStatus().catch(() => {});
        }),
      take: (reply) => reply && takeModel(reply),
    }).catch(() => {});
  }, []);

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
      run: async () => {
        takeModel(await scope.call("get_model_status"));
        await refreshStatus();
      },
    });

  const act = () => {
    switch (action.kind) {
      case "cancel":
        if (!isDesktop()) return;
        return runAction({
          scope,
          setNotice,
          setBusy,
          clearNotice: false,
          failure: "取消失败：",
          run: async () => takeModel(await scope.call("cancel_model_download")),
        });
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
        return runAction({
          scope,
          setNotice,
          preview: "请从桌面应用下载本地模型。",
          setBusy,
          failure: "下载未开始：",
          run: async () => takeModel(await scope.call("start_model_download")),
        });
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
        <section class="card model-card">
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

          <div class="install" aria-live="polite">
            <p class="install__state">{view.stateText}</p>
            <p class="install__message">
              {loading ? status.message || "正在把模型载入内存…" : model.message}
            </p>
            {row && <DownloadProgress label="模型下载进度" {...row} />}
          </div>

          <div class="model-card__actions">
            <button
              type="button"
              class={`button ${action.kind === "cancel" ? "button--secondary" : "button--primary"}`}
              disabled={action.disabled}
              onClick={act}
            >
              {action.label}
            </button>
            {model.installed && (
              <Toggle
                label={saving ? "正在保存…" : "每次启动应用时自动载入模型"}
                checked={status.settings.autoLoadModel}
                disabled={saving}
                onChange={setAutoLoad}
              />
            )}
          </div>
          <p class="hint">{modelHint(model, status)}</p>
          {model.modelPath !== "" && (
            <Disclosure summary="高级：查看本地保存位置">
              <code class="path">{model.modelPath}</code>
            </Disclosure>
          )}
        </section>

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
