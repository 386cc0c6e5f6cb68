// The refinement tab's engine card: the chosen refiner's options, the
// ChatGPT bridge's login, test and logout, and the refiner's state line.

import { useState } from "preact/hooks";
import { errorText, isDesktop } from "../../bridge";
import { EMPTY_PROGRESS } from "../../logic/constants";
import { formatSeconds, progressHeadline } from "../../logic/format";
import {
  CHATGPT_EFFORT_LABELS,
  CODEX_EFFORTS_BY_MODEL,
  CODEX_EFFORT_LABELS,
  CODEX_SPEED_LABELS,
  PROVIDER_LABELS,
} from "../../logic/labels";
import { SPARK_MODEL, withCodexModel } from "../../logic/refinement";
import type {
  ChatGptBridgeTestResult,
  ChatGptModel,
  ChatGptReasoningEffort,
  CodexModel,
  CodexSpeed,
  Settings,
  TextRefinerProvider,
} from "../../types";
import { CardHead, Glyph, RefinementProgressView, SelectField } from "../common";
import { runAction, useScope } from "../scope";
import type { StatusStore } from "../store";

export const CODEX_MODEL_OPTIONS: readonly { value: CodexModel; label: string }[] = [
  { value: "gpt-5.6-luna", label: "GPT-5.6 Luna · 推荐" },
  { value: "gpt-5.6-terra", label: "GPT-5.6 Terra" },
  { value: "gpt-5.6-sol", label: "GPT-5.6 Sol" },
  { value: "gpt-5.3-codex-spark", label: "GPT-5.3 Codex Spark · 轻量备用" },
];

// The fast tier names the app-server's "priority" tier it asks for.
export const CODEX_SPEED_OPTIONS: readonly { value: CodexSpeed; label: string }[] = [
  { value: "standard", label: CODEX_SPEED_LABELS.standard },
  { value: "fast", label: `${CODEX_SPEED_LABELS.fast} · Priority` },
];

export const CHATGPT_MODEL_OPTIONS: readonly { value: ChatGptModel; label: string }[] = [
  { value: "gpt-5.6-sol", label: "GPT-5.6 Sol · 推荐" },
  { value: "gpt-5.5", label: "GPT-5.5" },
  { value: "o3", label: "o3" },
];

export const CHATGPT_EFFORT_OPTIONS: readonly { value: ChatGptReasoningEffort; label: string }[] = [
  { value: "instant", label: "极速 · 推荐" },
  { value: "medium", label: CHATGPT_EFFORT_LABELS.medium },
  { value: "high", label: CHATGPT_EFFORT_LABELS.high },
  { value: "veryHigh", label: CHATGPT_EFFORT_LABELS.veryHigh },
  { value: "pro", label: CHATGPT_EFFORT_LABELS.pro },
];

export function EngineCard(props: {
  store: StatusStore;
  pending: Settings;
  setPending: (update: (previous: Settings) => Settings) => void;
  edit: (change: Partial<Settings>) => void;
  /** The refiner the saved settings choose. */
  savedProvider: TextRefinerProvider;
  /** True while the tab saves the settings. */
  saving: boolean;
  /** Saves the settings and applies the ChatGPT profile whatever changed. */
  saveAndApply: () => void;
}) {
  const scope = useScope();
  const { store, pending, setPending, edit, saving } = props;
  const { status, setNotice } = store;
  const [opening, setOpening] = useState(false);
  const [loggingOut, setLoggingOut] = useState(false);
  const [testing, setTesting] = useState(false);
  const [testResult, setTestResult] = useState<ChatGptBridgeTestResult | null>(null);
  const bridgeBusy = saving || opening || loggingOut || testing;

  // Login and logout answer a status whose refiner message becomes the notice.
  const bridgeCommand = (
    command: "open_chatgpt_bridge" | "logout_chatgpt_bridge",
    preview: string,
    setBusy: (busy: boolean) => void,
    failure: string,
  ) =>
    runAction({
      scope,
      setNotice,
      preview,
      setBusy,
      failure,
      run: async () => {
        const reply = await scope.call(command);
        store.merge(reply);
        if (command === "logout_chatgpt_bridge") setTestResult(null);
        return reply.textRefinerMessage;
      },
    });
  const login = () => bridgeCommand("open_chatgpt_bridge", "请从桌面应用连接 ChatGPT。", setOpening, "操作失败：");
  const logout = () => bridgeCommand("logout_chatgpt_bridge", "请从桌面应用退出 ChatGPT。", setLoggingOut, "退出失败：");

  const test = () => {
    if (!isDesktop()) {
      setNotice("请从桌面应用测试 ChatGPT。");
      return;
    }
    setTestResult(null);
    store.setStatus((previous) => ({ ...previous, refinementProgress: EMPTY_PROGRESS }));
    return runAction({
      scope,
      setNotice,
      setBusy: setTesting,
      clearNotice: false,
      failure: "操作失败：",
      run: async () => {
        try {
          setTestResult(await scope.call("test_chatgpt_bridge"));
          return "ChatGPT 对话整理测试成功。";
        } catch (error) {
          // The backend's own progress may already be on show; the failure is added to it.
          const text = errorText(error);
          store.setStatus((previous) => ({
            ...previous,
            refinementProgress: { ...(previous.refinementProgress ?? EMPTY_PROGRESS), error: text },
          }));
          throw error;
        }
      },
    });
  };

  const provider = pending.textRefinerProvider;
  const spark = pending.codexModel === SPARK_MODEL;

  return (
    <section class="card engine">
      <CardHead title="引擎参数" badge={PROVIDER_LABELS[provider]} />
      {provider === "codexAppServer" && (
        <>
          <p class="card-text">
            通过本机 Codex app-server 整理文字。默认使用 Luna / High / 标准速度，额度或限流时回退到 Spark。
          </p>
          <div class="field-grid">
            <SelectField
              label="模型"
              hint="Luna 速度和质量更适合日常听写整理。"
              value={pending.codexModel}
              options={CODEX_MODEL_OPTIONS}
              onChange={(model) => setPending((previous) => withCodexModel(previous, model))}
            />
            <SelectField
              label="推理强度"
              hint="High 是默认；更高强度通常会更慢。"
              value={pending.codexReasoningEffort}
              options={CODEX_EFFORTS_BY_MODEL[pending.codexModel].map((effort) => ({
                value: effort,
                label: CODEX_EFFORT_LABELS[effort],
              }))}
              onChange={(effort) => edit({ codexReasoningEffort: effort })}
            />
            <SelectField
              label="速度"
              hint={pending.codexSpeed === "fast" ? "Priority 约 1.5× 更快，但会增加用量。" : "标准队列，适合默认长期使用。"}
              value={pending.codexSpeed}
              options={CODEX_SPEED_OPTIONS}
              disabled={spark}
              onChange={(speed) => edit({ codexSpeed: speed })}
            />
          </div>
          <p class="note note--info">
            {spark
              ? "当前直接使用 Spark，不再追加模型回退。"
              : "默认回退：主模型返回额度或限流错误时，自动使用 GPT-5.3 Codex Spark / High / 标准速度重试一次。"}
          </p>
        </>
      )}
      {provider === "chatGptWeb" && (
        <>
          <p class="card-text">通过 Zorvane 专用浏览器控制 ChatGPT 对话，使用你的订阅登录，不调用 OpenAI API。</p>
          <div class="field-grid">
            <SelectField
              label="ChatGPT 模型"
              hint="实际可用范围由当前 ChatGPT 账号决定。"
              value={pending.chatGptModel}
              options={CHATGPT_MODEL_OPTIONS}
              onChange={(model) => edit({ chatGptModel: model })}
            />
            <SelectField
              label="思考强度"
              hint="极速最适合短文本整理；提高强度通常会增加等待时间。"
              value={pending.chatGptReasoningEffort}
              options={CHATGPT_EFFORT_OPTIONS}
              onChange={(effort) => edit({ chatGptReasoningEffort: effort })}
            />
          </div>
          <div class="button-row button-row--compact">
            <button type="button" class="button button--primary" disabled={bridgeBusy} onClick={props.saveAndApply}>
              {saving ? "正在保存并应用…" : "保存并应用模型"}
            </button>
            <button type="button" class="button button--secondary" disabled={bridgeBusy} onClick={login}>
              {opening ? "正在打开…" : "登录 ChatGPT"}
            </button>
            <button type="button" class="button button--secondary" disabled={bridgeBusy} onClick={test}>
              {testing ? progressHeadline(status.refinementProgress) : "发送整理测试"}
            </button>
            <button type="button" class="button button--text" disabled={bridgeBusy} onClick={logout}>
              {loggingOut ? "正在退出…" : "退出登录"}
            </button>
          </div>
          <p class="hint">
            登录时始终打开可见窗口；登录后专用浏览器会常驻后台并复用对话，正常听写不会抢走当前应用焦点。退出只清除 Zorvane 专用浏览器会话，不影响账号或历史对话。
          </p>
          {status.refinementProgress && <RefinementProgressView progress={status.refinementProgress} />}
          {testResult && (
            <div class="test-result">
              <span class="test-result__time">{formatSeconds(testResult.latencySeconds)}</span>
              <p class="test-result__text">{testResult.text}</p>
            </div>
          )}
        </>
      )}
      {provider === "localRules" && (
        <>
          <p class="card-text">
            不连接外部智能引擎，只执行下方确定性清理规则。适合离线、隐私优先或智能整理暂时不可用的场景。
          </p>
          <div class="callout">
            <Glyph class="callout__glyph">⌁</Glyph>
            <div>
              <p class="callout__title">完整本地链路</p>
              <p class="callout__text">语音转码和文字整理都不会离开这台电脑。</p>
            </div>
          </div>
        </>
      )}
      {provider === props.savedProvider ? (
        <p class={`engine__status${status.textRefinerAvailable ? "" : " is-warning"}`}>{status.textRefinerMessage}</p>
      ) : (
        <p class="engine__status is-pending">尚未保存；保存后会检查这个整理引擎。</p>
      )}
    </section>
  );
}
