// The settings tab: the local history and the global shortcut (an ordinary
// combination or the Globe key).

import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { platformName } from "../bridge";
import { DEFAULT_BINDING } from "../logic/constants";
import { formatShortcut, isGlobeBinding } from "../logic/shortcut";
import {
  HISTORY_LIMIT_MAX,
  HISTORY_LIMIT_MIN,
  GLOBE_UNAVAILABLE_TEXT,
  type GlobeChoice,
  globeChoice,
  globeKeyAvailable,
  globeSection,
  historyLimitFromInput,
  ordinaryBinding,
  shortcutSaveBar,
} from "../logic/settings";
import type { Settings, ShortcutMode } from "../types";
import { CardHead, Choice, Field, Glyph, PageHead, SelectField, Toggle } from "./common";
import { usePendingSettings } from "./pending";
import { runAction, useScope } from "./scope";
import { ShortcutRecorder } from "./shortcut-recorder";
import type { TabProps } from "./tab-props";

const GLOBE_CHOICES: readonly { key: GlobeChoice; glyph: string; title: string; mark?: string; line: string }[] = [
  { key: "none", glyph: "⌨", title: "不接管地球键", line: "macOS 继续按系统设置处理；使用下面的普通组合键。" },
  { key: "toggle", glyph: "🌐", title: "按一下开始、再按一下结束", mark: "推荐", line: "适合长短听写，不需要一直按住。" },
  { key: "hold", glyph: "🌐", title: "按住说、松开结束", line: "更像对讲键，短句操作直接。" },
];

const MODE_OPTIONS: readonly { value: ShortcutMode; label: string }[] = [
  { value: "toggle", label: "按一下开始 / 再按一下停止 · 推荐" },
  { value: "hold", label: "按住说 / 松开停止" },
];

export function SettingsTab({ store }: TabProps) {
  const scope = useScope();
  const { status, setNotice } = store;
  const saved = status.settings;
  const [limitText, setLimitText] = useState(() => String(saved.historyLimit));
  const [pending, setPending] = usePendingSettings(saved, (next) => setLimitText(String(next.historyLimit)));
  const [saving, setSaving] = useState(false);
  const [recording, setRecording] = useState(false);
  const [retrying, setRetrying] = useState(false);
  const [recorderMessage, setRecorderMessage] = useState<string | null>(null);
  const lastOrdinary = useRef(ordinaryBinding(saved.shortcutBinding));

  useLayoutEffect(() => {
    if (!isGlobeBinding(saved.shortcutBinding)) lastOrdinary.current = saved.shortcutBinding;
  }, [saved]);

  const edit = (change: Partial<Settings>) => setPending((previous) => ({ ...previous, ...change }));

  const save = () =>
    runAction({
      scope,
      setNotice,
      preview: "请从桌面应用保存设置。",
      setBusy: setSaving,
      failure: "操作失败：",
      run: async () => {
        const settings = { ...pending, historyLimit: historyLimitFromInput(limitText, saved.historyLimit) };
        const reply = await scope.call("update_settings", { settings });
        setPending(reply);
        setLimitText(String(reply.historyLimit));
        store.setStatus((previous) => ({ ...previous, settings: reply }));
        const fresh = await scope.call("get_status");
        store.merge(fresh, reply);
        return isGlobeBinding(reply.shortcutBinding) ? fresh.shortcutMessage : "设置已保存，新的识别会立即使用它们。";
      },
    });

  const choose = (choice: GlobeChoice) => {
    // The recorder is not on show with the Globe key, so its capture ends either way.
    setRecording(false);
    if (choice === "none") {
      setRecorderMessage(null);
      edit({ shortcutBinding: lastOrdinary.current });
    } else {
      edit({ shortcutBinding: "Globe", shortcutMode: choice });
    }
  };

  const retry = () =>
    runAction({
      scope,
      setNotice,
      preview: "请从桌面应用配置地球键。",
      setBusy: setRetrying,
      clearNotice: false,
      failure: "操作失败：",
      run: async () => {
        const reply = await scope.call("retry_globe_shortcut");
        store.merge(reply);
        return reply.shortcutMessage;
      },
    });

  const openKeyboardSettings = () =>
    runAction({
      scope,
      setNotice,
      preview: "请从桌面应用打开 macOS 键盘设置。",
      clearNotice: false,
      failure: "操作失败：",
      run: async () => {
        await scope.call("open_keyboard_settings");
        return "已打开 macOS 键盘设置；请进入“键盘快捷键 → 修饰键”。";
      },
    });

  const restoreDefault = () => {
    lastOrdinary.current = DEFAULT_BINDING;
    edit({ shortcutBinding: DEFAULT_BINDING });
    setRecording(false);
    setRecorderMessage("已恢复默认组合键，保存后生效。");
  };

  const choice = globeChoice(pending);
  // Where there is no Globe key it cannot be chosen; a stored one stays shown.
  const globeAvailable = globeKeyAvailable(platformName());
  const globe = globeSection(pending, status, retrying, globeAvailable);
  const bar = shortcutSaveBar(pending, status, saving);

  return (
    <div class="settings">
      <PageHead
        eyebrow="Private controls"
        title="设置"
        text="管理本地历史和系统全局快捷键。转码模型与文字整理已经分别放到独立页面。"
      >
        <button type="button" class="button button--primary" disabled={saving} onClick={save}>
          {saving ? "正在保存…" : "保存设置"}
        </button>
      </PageHead>

      <div class="columns columns--narrow-left">
        <section class="card">
          <CardHead
            title="历史记录"
            badge="只保存在本机"
            text="保存原始识别与整理结果，便于回看和比较；关闭后不会新增记录。"
          />
          <div class="toggles">
            <Toggle
              role="switch"
              label="保存识别历史"
              hint="关闭后，新的真实识别不会写入历史。"
              checked={pending.historyEnabled}
              onChange={(on) => edit({ historyEnabled: on })}
            />
            <Field label="最多保留条数" hint="范围 1–500，新的会自动裁剪较旧记录。">
              {({ id, describedBy }) => (
                <input
                  id={id}
                  class="field__control field__control--number"
                  type="number"
                  min={HISTORY_LIMIT_MIN}
                  max={HISTORY_LIMIT_MAX}
                  step={1}
                  aria-describedby={describedBy}
                  value={limitText}
                  onInput={(event) => setLimitText(event.currentTarget.value)}
                />
              )}
            </Field>
          </div>
        </section>

        <section class="card shortcut">
          <CardHead
            title="快捷键"
            badge="系统全局"
            text="先明确地球键交给谁、做什么。Zorvane 的快捷键不依赖当前应用焦点。"
          />
          <div class="globe-group">
            <p class="globe-group__title">🌐 地球键做什么</p>
            <p class="globe-group__text">这是 macOS 的特殊修饰键，接管时需要单独授予辅助功能权限。</p>
            {!globeAvailable && (
              <p class="globe-group__unavailable" role="note">
                {GLOBE_UNAVAILABLE_TEXT}
              </p>
            )}
            <div class="globe-choices" role="radiogroup" aria-label="地球键操作">
              {GLOBE_CHOICES.map((option) => (
                <Choice
                  key={option.key}
                  name="globe-choice"
                  class="globe-choice"
                  checked={choice === option.key}
                  disabled={!globeAvailable && option.key !== "none"}
                  onSelect={() => choose(option.key)}
                >
                  <Glyph class="globe-choice__glyph">{option.glyph}</Glyph>
                  <span class="globe-choice__text">
                    <span class="globe-choice__title">
                      {option.title}
                      {option.mark && globeAvailable && <span class="globe-choice__mark">{option.mark}</span>}
                    </span>
                    <span class="globe-choice__line">{option.line}</span>
                  </span>
                </Choice>
              ))}
            </div>
          </div>

          {choice !== "none" ? (
            <div class="globe-section">
              <div class={`health ${globe.good ? "health--good" : "health--warning"}`}>
                <p class="health__title">{globe.title}</p>
                <p class="health__line">{globe.line}</p>
              </div>
              <div class="button-row">
                {globe.showKeyboardSettings && (
                  <button type="button" class="button button--secondary" onClick={openKeyboardSettings}>
                    打开键盘设置
                  </button>
                )}
                {globe.retryLabel !== null && (
                  <button type="button" class="button button--secondary" disabled={retrying} onClick={retry}>
                    {globe.retryLabel}
                  </button>
                )}
              </div>
              <p class="hint">
                注意：“按下 🌐 键时”和“修饰键”是两处不同设置。前者可以按个人习惯选择；后者必须让地球键保持为“🌐 地球键 / Fn”。如果被改成大写锁定键等，Zorvane 会暂停接管并提示修复。
              </p>
            </div>
          ) : (
            <div class="ordinary">
              <p class="ordinary__title">普通组合键</p>
              <p class="ordinary__text">点击后直接按下想用的组合；至少包含一个修饰键。</p>
              <div class="ordinary__row">
                <ShortcutRecorder
                  binding={pending.shortcutBinding}
                  recording={recording}
                  onStart={() => {
                    setRecording(true);
                    setRecorderMessage("现在按下新的组合键；按 Esc 取消。");
                  }}
                  onCancel={() => {
                    setRecording(false);
                    setRecorderMessage("已取消录制，没有修改组合键。");
                  }}
                  onWaiting={() => setRecorderMessage("继续按下一个字母、数字或功能键。")}
                  onInvalid={() => setRecorderMessage("请使用至少一个修饰键，再配合字母、数字、方向键或功能键。")}
                  onRecorded={(binding) => {
                    lastOrdinary.current = binding;
                    edit({ shortcutBinding: binding });
                    setRecording(false);
                    setRecorderMessage(`已录制 ${formatShortcut(binding)}，保存后全局生效。`);
                  }}
                />
                <button type="button" class="button button--secondary" onClick={restoreDefault}>
                  恢复默认
                </button>
              </div>
              {recorderMessage !== null && (
                <p class="recorder-message" role="status">
                  {recorderMessage}
                </p>
              )}
              <SelectField
                label="组合键行为"
                hint={pending.shortcutMode === "toggle" ? "按一下开始，再按一下完成。" : "按住开始，松开完成。"}
                value={pending.shortcutMode}
                options={MODE_OPTIONS}
                onChange={(mode) => edit({ shortcutMode: mode })}
              />
            </div>
          )}

          <div class={`save-bar${bar.changed ? " is-changed" : ""}`}>
            <div>
              <p class="save-bar__title">{bar.title}</p>
              <p class="save-bar__line">{bar.line}</p>
            </div>
            <button
              type="button"
              class="button button--primary"
              disabled={saving || !bar.changed}
              onClick={save}
            >
              {bar.button}
            </button>
          </div>
        </section>
      </div>

    </div>
  );
}
