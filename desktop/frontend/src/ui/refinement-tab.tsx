// The refinement tab: the refiner and its options, the ChatGPT bridge, the
// managed browser and the local clean-up rules, one card each
// (refinement/); the tab keeps the pending settings and saves them.

import { useState } from "preact/hooks";
import { errorText } from "../bridge";
import { parseFillerWords } from "../logic/format";
import { applyNeeded, refinementDirty, refinementSaveButton } from "../logic/refinement";
import type { Settings } from "../types";
import { PageHead } from "./common";
import { usePendingSettings } from "./pending";
import { BrowserCard } from "./refinement/browser-card";
import { CleanupCard } from "./refinement/cleanup-card";
import { EngineCard } from "./refinement/engine-card";
import { ProviderCards } from "./refinement/provider-cards";
import { runAction, useScope } from "./scope";
import type { TabProps } from "./tab-props";

const fillerTextOf = (settings: Settings) => settings.fillerWords.join("\n");

export function RefinementTab({ store }: TabProps) {
  const scope = useScope();
  const { status, setNotice } = store;
  const saved = status.settings;
  const [fillerText, setFillerText] = useState(() => fillerTextOf(saved));
  const [pending, setPending] = usePendingSettings(saved, (next) => setFillerText(fillerTextOf(next)));
  const [saving, setSaving] = useState(false);

  const edit = (change: Partial<Settings>) => setPending((previous) => ({ ...previous, ...change }));
  const dirty = refinementDirty(pending, fillerText, saved);
  const apply = applyNeeded(pending, saved);
  const saveButton = refinementSaveButton(saving, dirty, apply);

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

  const provider = pending.textRefinerProvider;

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

      <ProviderCards provider={provider} onSelect={(choice) => edit({ textRefinerProvider: choice })} />

      <div class="columns">
        <div class="stack">
          <EngineCard
            store={store}
            pending={pending}
            setPending={setPending}
            edit={edit}
            savedProvider={saved.textRefinerProvider}
            saving={saving}
            saveAndApply={() => save(true)}
          />
          <CleanupCard pending={pending} edit={edit} fillerText={fillerText} onFillerText={setFillerText} />
        </div>

        <BrowserCard
          store={store}
          highlighted={provider === "chatGptWeb"}
          debug={pending.chatGptBrowserDebug}
          onDebug={(on) => edit({ chatGptBrowserDebug: on })}
        />
      </div>
    </div>
  );
}
