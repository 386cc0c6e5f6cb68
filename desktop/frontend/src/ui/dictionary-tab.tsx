// The dictionary tab: add, edit, delete, search and import personal words.

import { useEffect, useMemo, useState } from "preact/hooks";
import { errorText, isDesktop } from "../bridge";
import { DICTIONARY_REPLACEMENT_MAX_LENGTH, DICTIONARY_SPOKEN_MAX_LENGTH } from "../logic/constants";
import { trimText } from "../logic/format";
import { dictionaryMatches, importNotice, importSummary, importUnlisted } from "../logic/lists";
import type { DictionaryEntry, ImportReport } from "../types";
import { EmptyState, Field, PageHead } from "./common";
import { runListAction, useScope } from "./scope";
import { useShownRows } from "./shown-rows";
import type { TabProps } from "./tab-props";

export function DictionaryTab({ store }: TabProps) {
  const scope = useScope();
  const { setNotice } = store;
  const [entries, setEntries] = useState<DictionaryEntry[]>([]);
  const [query, setQuery] = useState("");
  const [spoken, setSpoken] = useState("");
  const [replacement, setReplacement] = useState("");
  const [editing, setEditing] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const [report, setReport] = useState<ImportReport | null>(null);

  // Why the list could not be read (the data file's reason), shown in its place.
  const [unreadable, setUnreadable] = useState<string | null>(null);

  const load = () =>
    runListAction(
      scope,
      setNotice,
      async () => {
        try {
          setEntries(await scope.call("list_dictionary"));
          setUnreadable(null);
        } catch (error) {
          setUnreadable(errorText(error));
          throw error;
        }
      },
      setLoading,
    );

  useEffect(() => {
    if (isDesktop()) void load();
  }, []);

  const resetForm = () => {
    setSpoken("");
    setReplacement("");
    setEditing(null);
  };

  const importFile = () =>
    runListAction(scope, setNotice, async () => {
      const result = await scope.call("select_and_import_dictionary");
      if (result.cancelled) return "";
      setReport(result);
      // The import already succeeded; a list that cannot be read again reports on its own.
      void load();
      return importNotice(result);
    });

  const submit = (event: Event) => {
    event.preventDefault();
    if (trimText(spoken) === "" || trimText(replacement) === "") {
      setNotice("请填写说法和替换文字。");
      return;
    }
    const id = editing;
    void runListAction(scope, setNotice, async () => {
      if (id !== null) {
      setEntries(await scope.call("update_dictionary_entry", { id, spoken, replacement }));
      } else {
      setEntries(await scope.call("add_dictionary_entry", { spoken, replacement }));
      }
      resetForm();
      return id !== null ? "个人词典已更新。" : "个人词典已添加。";
    });
  };

  const edit = (entry: DictionaryEntry) => {
    setSpoken(entry.spoken);
    setReplacement(entry.replacement);
    setEditing(entry.id);
  };

  const remove = (entry: DictionaryEntry) =>
    runListAction(scope, setNotice, async () => {
      setEntries(await scope.call("delete_dictionary_entry", { id: entry.id }));
      return "个人词典已删除。";
    });

  // Typing in the form renders the tab again; the search runs only when the list or the query changes.
  const matching = useMemo(() => entries.filter((entry) => dictionaryMatches(entry, query)), [entries, query]);
  const rows = useShownRows(matching.length, query);

  let list;
  if (loading) list = <p class="loading">正在读取个人词典…</p>;
  else if (unreadable !== null && entries.length === 0) {
    list = <EmptyState glyph="!" title="个人词典无法读取" text={unreadable} />;
  } else if (matching.length === 0) {
    list = (
      <EmptyState
        glyph="字"
        title={entries.length === 0 ? "还没有词条" : "没有匹配内容"}
        text="添加一个你经常说到的专名。"
      />
    );
  } else {
    list = (
      <>
        <ul class="words" onFocusCapture={rows.onFocus}>
          {matching.slice(0, rows.count).map((entry, index) => (
            <li key={entry.id} data-row={index} class={`word${editing === entry.id ? " is-editing" : ""}`}>
              <span class="word__spoken">{entry.spoken}</span>
              <span class="word__arrow" aria-hidden="true">
                →
              </span>
              <span class="word__replacement">{entry.replacement}</span>
              <span class="word__actions">
                <button type="button" class="button button--small button--secondary" onClick={() => edit(entry)}>
                  编辑
                </button>
                <button type="button" class="button button--small button--danger-text" onClick={() => remove(entry)}>
                  删除
                </button>
              </span>
            </li>
          ))}
        </ul>
        {rows.more}
      </>
    );
  }

  return (
    <div class="dictionary">
      <PageHead
        eyebrow="Personal words"
        title="个人词典"
        text="把专名、缩写或常用说法映射成你真正想要的文字，也会作为短上下文帮助本机识别。"
      >
        <button type="button" class="button button--secondary" onClick={importFile}>
          导入 TXT / CSV
        </button>
      </PageHead>
      <div class="columns columns--narrow-left">
        <form class="card entry-form" onSubmit={submit}>
          <div>
            <p class="eyebrow">{editing !== null ? "Edit entry" : "New entry"}</p>
            <h2 class="card-title">{editing !== null ? "编辑词条" : "添加词条"}</h2>
          </div>
          <Field label="听到的说法">
            {({ id }) => (
              <input
                id={id}
                class="field__control"
                type="text"
                maxLength={DICTIONARY_SPOKEN_MAX_LENGTH}
                placeholder="例如：佐凡"
                value={spoken}
                onInput={(event) => setSpoken(event.currentTarget.value)}
              />
            )}
          </Field>
          <Field label="替换为">
            {({ id }) => (
              <input
                id={id}
                class="field__control"
                type="text"
                maxLength={DICTIONARY_REPLACEMENT_MAX_LENGTH}
                placeholder="例如：Zorvane"
                value={replacement}
                onInput={(event) => setReplacement(event.currentTarget.value)}
              />
            )}
          </Field>
          <div class="button-row">
            <button type="submit" class="button button--primary">
              {editing !== null ? "保存修改" : "添加词条"}
            </button>
            {editing !== null && (
              <button type="button" class="button button--secondary" onClick={resetForm}>
                取消
              </button>
            )}
          </div>
          <p class="hint">
            导入格式：TXT 每行使用 spoken&lt;TAB&gt;replacement 或 spoken=&gt;replacement；CSV 使用两列 spoken,replacement。UTF-8 文件会逐条报告跳过和错误。
          </p>
        </form>
        <section class="card word-list">
          <label class="search">
            <span class="visually-hidden">搜索词典</span>
            <input
              type="search"
              class="search__input"
              placeholder="搜索说法或替换文字"
              value={query}
              onInput={(event) => setQuery(event.currentTarget.value)}
            />
          </label>
          {report && (
            <details class="import-report" open>
              <summary>{importSummary(report)}</summary>
              {report.errors.length > 0 && (
                <ul class="import-report__errors">
                  {report.errors.map((text, index) => (
                    <li key={index}>{text}</li>
                  ))}
                </ul>
              )}
              {importUnlisted(report) && <p class="import-report__more">{importUnlisted(report)}</p>}
            </details>
          )}
          {list}
        </section>
      </div>
    </div>
  );
}
