// The refinement tab: the refiner and its options, the ChatGPT bridge, the
// managed browser and the local clean-up rules.

import { Fragment } from "preact";
import { useEffect, useState } from "preact/hooks";
import { errorText, isDesktop } from "../bridge";
import { DEFAULT_FILLER_WORDS, EMPTY_PROGRESS, INITIAL_BROWSER_STATUS } from "../logic/constants";
import { formatSeconds, parseFillerWords, progressHeadline } from "../logic/format";
import { newer } from "../logic/order";
import { CHATGPT_EFFORT_LABELS, CODEX_EFFORTS_BY_MODEL, CODEX_EFFORT_LABELS, PROVIDER_LABELS } from "../logic/labels";
import {
  SPARK_MODEL,
  applyNeeded,
  browserAction,
  browserProgressRow,
  browserView,
  refinementDirty,
  refinementSaveButton,
  withCodexModel,
} from "../logic/refinement";
import type {
  BrowserRuntimeStatus,
  ChatGptBridgeTestResult,
  ChatGptModel,
  ChatGptReasoningEffort,
  CodexModel,
  CodexSpeed,
  Settings,
  TextRefinerProvider,
} from "../types";
import {
  Badge,
  CardHead,
  Choice,
  Disclosure,
  DownloadProgress,
  Field,
  Glyph,
  PageHead,
  RefinementProgressView,
  SelectField,
  StatusDot,
  Toggle,
} from "./common";
import { usePendingSettings } from "./pending";
import { follow } from "./follow";
import { runAction, useScope } from "./scope";
import type { TabProps } from "./tab-props";

export const PROVIDERS: readonly { key: TextRefinerProvider; glyph: string; title: string; badge: string; line: string }[] = [
  { key: "chatGptWeb", glyph: "◒", title: "ChatGPT 订阅对话", badge: "速度优先", line: "使用现有订阅，专用浏览器常驻后台。" },
  { key: "codexAppServer", glyph: "✦", title: "Codex app-server", badge: "稳定", line: "模型和推理强度可控，失败自动回退。" },
  { key: "localRules", glyph: "⌁", title: "仅本地规则", badge: "完全本地", line: "文字不离开本机，不做语义改写。" },
];

export const CODEX_MODEL_OPTIONS: readonly { value: CodexModel; label: string }[] = [
  { value: "gpt-5.6-luna", label: "GPT-5.6 Luna · 推荐" },
  { value: "gpt-5.6-terra", label: "GPT-5.6 Terra" },
  { value: "gpt-5.6-sol", label: "GPT-5.6 Sol" },
  { value: "gpt-5.3-codex-spark", label: "GPT-5.3 Codex Spark · 轻量备用" },
];

export const CODEX_SPEED_OPTIONS: readonly { value: CodexSpeed; label: string }[] = [
  { value: "standard", label: "标准" },
  { value: "fast", label: "快速 · Priority" },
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

const CLEANUP_SWITCHES: readonly {
  key: "cleanupEnabled" | "removeFillers" | "removeRepetitions" | "spokenPunctuation";
  label: string;
  hint: string;
}[] = [
  { key: "cleanupEnabled", label: "启用本地预清理", hint: "关闭后直接使用原始转码文字。" },
  { key: "removeFillers", label: "移除常见口头词", hint: "只处理边界明确的“嗯、那个、um”等。" },
  { key: "removeRepetitions", label: "合并紧邻重复", hint: "只移除紧挨着的重复词，不猜测改口。" },
  { key: "spokenPunctuation", label: "识别口述标点", hint: "支持逗号、句号、问号、换行等明确说法。" },
];

const fillerTextOf = (settings: Settings) => settings.fillerWords.join("\n");

export function RefinementTab({ store }: TabProps) {
  const scope = useScope();
  const { status, setNotice } = store;
  const saved = status.settings;
  const [fillerText, setFillerText] = useState(() => fillerTextOf(saved));
  const [pending, setPending] = usePendingSettings(saved, (next) => setFillerText(fillerTextOf(next)));
  const [saving, setSaving] = useState(false);
  const [opening, setOpening] = useState(false);
  const [loggingOut, setLoggingOut] = useState(false);
  const [testing, setTesting] = useState(false);
  const [browserBusy, setBrowserBusy] = useState(false);
  const [testResult, setTestResult] = useState<ChatGptBridgeTestResult | null>(null);
  const [browser, setBrowser] = useState<BrowserRuntimeStatus>(INITIAL_BROWSER_STATUS);

  // Replies and events alike: an older status never replaces a newer one,
  // so a download that failed at once is not hidden by its start's reply.
  const takeBrowser = (next: BrowserRuntimeStatus) => setBrowser((previous) => newer(previous, next));
  const refreshBrowser = async () => {
    takeBrowser(await scope.call("get_browser_runtime_status"));
    store.merge(await scope.call("get_status"));
  };

  useEffect(() => {
    if (!isDesktop()) {
      setBrowser((previous) => ({ ...previous, message: "桌面应用中会显示真实的浏览器状态。" }));
      return;
    }
    const failed = (error: unknown) => {
      if (scope.alive) setNotice(`无法读取内置浏览器状态：${errorText(error)}`);
    };
    void follow<void>({
      ask: () => refreshBrowser().catch(failed),
      listen: () =>
        scope.listen("zorvane://browser-runtime", (payload) => {
          takeBrowser(payload);
          if (payload?.installed) refreshBrowser().catch(() => {});
        }),
      askAgain: async () => {
        try {
          takeBrowser(await scope.call("get_browser_runtime_status"));
        } catch (error) {
          failed(error);
        }
      },
    }).catch(() => {});
  }, []);

  const edit = (change: Partial<Settings>) => setPending((previous) => ({ ...previous, ...change }));
  const dirty = refinementDirty(pending, fillerText, saved);
  const apply = applyNeeded(pending, saved);
  const saveButton = refinementSaveButton(saving, dirty, apply);
  const bridgeBusy = saving || opening || loggingOut || testing;

  const save = (forceApply: boolean) => {
    const applyProfile = forceApply || apply;
    return runAction({
      scope,
      setNotice,
      preview: "请从桌面应用保存整理设置。",
      setBusy: setSaving,
      failure: "操作失败：",
      run: async () => {
        const reply = await scope.call("update_settings", {
          settings: { ...pending, fillerWords: parseFillerWords(fillerText) },
        });
        setPending(reply);
        setFillerText(fillerTextOf(reply));
        store.setStatus((previous) => ({ ...previous, settings: reply }));
        if (reply.textRefinerProvider === "chatGptWeb" && applyProfile) {
          try {
            const applied = await scope.call("apply_chatgpt_profile");
            store.merge(applied, reply);
            return applied.textRefinerMessage;
          } catch (error) {
            return `整理设置已保存，但应用 ChatGPT 模型失败：${errorText(error)}`;
          }
        }
        store.merge(await scope.call("get_status"));
        return "整理设置已保存，下一次听写会立即使用。";
      },
    });
  };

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

  const view = browserView(browser);
  const action = browserAction(browser, browserBusy);
  const browserRow = view.running || view.installing ? browserProgressRow(browser) : null;

  const browserAct = () => {
    switch (action.kind) {
      case "cancel":
        if (!isDesktop()) return;
        return runAction({
          scope,
          setNotice,
          setBusy: setBrowserBusy,
          clearNotice: false,
          failure: "取消失败：",
          run: async () => takeBrowser(await scope.call("cancel_browser_runtime_download")),
        });
      case "recheck":
        if (!isDesktop()) return;
        return runAction({
          scope,
          setNotice,
          setBusy: setBrowserBusy,
          clearNotice: false,
          failure: "操作失败：",
          run: refreshBrowser,
        });
      case "download":
        return runAction({
          scope,
          setNotice,
          preview: "请从桌面应用下载内置 Chromium。",
          setBusy: setBrowserBusy,
          failure: "下载未开始：",
          run: async () => takeBrowser(await scope.call("start_browser_runtime_download")),
        });
      default:
        return;
    }
  };

  const provider = pending.textRefinerProvider;
  const spark = pending.codexModel === SPARK_MODEL;

  return (
    <div class="refinement">
      <PageHead
        eyebrow="Text refinement"
        title="整理"
        text="转码得到原始文字后，再在这里选择整理链路。音频始终留在本机，智能引擎只接收识别后的文字。"
      >
        <button
          type="button"
          class="button button--primary"
          disabled={saveButton.disabled}
          onClick={() => save(false)}
        >
          {saveButton.label}
        </button>
      </PageHead>

      <div class="providers" role="radiogroup" aria-label="整理引擎">
        {PROVIDERS.map((option) => (
          <Choice
            key={option.key}
            name="refiner-provider"
            class="provider card"
            checked={provider === option.key}
            onSelect={() => edit({ textRefinerProvider: option.key })}
          >
            <span class="provider__top">
              <Glyph class="provider__glyph">{option.glyph}</Glyph>
              <Badge>{option.badge}</Badge>
              <span class="provider__check" aria-hidden="true">
                {provider === option.key ? "✓" : ""}
              </span>
            </span>
            <span class="provider__title">{option.title}</span>
            <span class="provider__line">{option.line}</span>
          </Choice>
        ))}
      </div>

      <div class="columns">
        <div class="stack">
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
                  <button
                    type="button"
                    class="button button--primary"
                    disabled={bridgeBusy}
                    onClick={() => save(true)}
                  >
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
            {provider === saved.textRefinerProvider ? (
              <p class={`engine__status${status.textRefinerAvailable ? "" : " is-warning"}`}>
                {status.textRefinerMessage}
              </p>
            ) : (
              <p class="engine__status is-pending">尚未保存；保存后会检查这个整理引擎。</p>
            )}
          </section>

          <section class="card cleanup">
            <CardHead
              title="本地预清理"
              badge="所有引擎之前"
              text="先对转码文字做谨慎的词典替换、口头词、紧邻重复和口述标点处理，再送入所选整理引擎。"
            />
            <div class="toggles">
              {CLEANUP_SWITCHES.map((item) => (
                <Fragment key={item.key}>
                  <Toggle
                    role="switch"
                    label={item.label}
                    hint={item.hint}
                    checked={pending[item.key]}
                    onChange={(on) => edit({ [item.key]: on })}
                  />
                  {item.key === "removeFillers" && pending.removeFillers && (
                    <Field
                      label="要移除的口头词"
                      hint="每行一个，也可以用逗号分隔；只在词语边界完整匹配时删除。"
                      class="field--area"
                    >
                      {({ id, describedBy }) => (
                        <textarea
                          id={id}
                          class="field__control"
                          rows={5}
                          maxLength={1200}
                          placeholder={DEFAULT_FILLER_WORDS.join("\n")}
                          aria-describedby={describedBy}
                          value={fillerText}
                          onInput={(event) => setFillerText(event.currentTarget.value)}
                        />
                      )}
                    </Field>
                  )}
                </Fragment>
              ))}
            </div>
          </section>
        </div>

        <section class={`card browser${provider === "chatGptWeb" ? " is-highlighted" : ""}`}>
          <CardHead
            title="ChatGPT 专用浏览器"
            badge={view.badge}
            text="可按需下载由 Zorvane 管理的 Chromium。它只用于 ChatGPT 整理，不会替换默认浏览器，也不会共用你的日常浏览资料。"
          />
          <div class="browser__identity">
            <Glyph class="browser__glyph">◉</Glyph>
            <div class="browser__name">
              <p class="browser__title">{view.name}</p>
              <p class="browser__detail">{view.detail}</p>
            </div>
            <StatusDot tone={view.tone} />
          </div>
          <Toggle
            label="显示调试窗口"
            hint={
              pending.chatGptBrowserDebug
                ? "整理、测试和模型应用时显示受控浏览器，方便排查网页步骤。"
                : "默认：真正无窗口运行；若浏览器版本无法识别则自动使用不抢焦点的后台兼容窗口。点击“登录 ChatGPT”始终打开可见窗口。"
            }
            checked={pending.chatGptBrowserDebug}
            onChange={(on) => edit({ chatGptBrowserDebug: on })}
          />
          <div class={`browser__status is-${browser.phase}`} aria-live="polite">
            <p class="browser__phase">{view.phaseText}</p>
            <p class="browser__message">{browser.message}</p>
            {browserRow && <DownloadProgress label="内置浏览器下载进度" {...browserRow} />}
          </div>
          <div class="button-row">
            <button
              type="button"
              class={`button ${action.kind === "download" ? "button--primary" : "button--secondary"}`}
              disabled={action.disabled}
              onClick={browserAct}
            >
              {action.label}
            </button>
          </div>
          {!browser.installed && browser.systemBrowserAvailable && (
            <p class="hint">不下载也能继续使用当前系统浏览器。</p>
          )}
          <p class="note note--info">
            默认优先使用 Zorvane 内置 Chrome for Testing；未安装或不可用时才回退到系统 Chrome / Edge。macOS 使用独立登录目录，不访问你的钥匙串。
          </p>
          {browser.installPath !== "" && (
            <Disclosure summary="高级：查看浏览器保存位置">
              <code class="path">{browser.installPath}</code>
            </Disclosure>
          )}
        </section>
      </div>
    </div>
  );
}
