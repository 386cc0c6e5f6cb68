// The history tab: search, expand, copy and delete the local history.

import { useEffect, useMemo, useState } from "preact/hooks";
import { errorText, isDesktop } from "../bridge";
import { formatTimestamp } from "../logic/format";
import { historyFacts, historyMatches, historyTags } from "../logic/lists";
import type { HistoryEntry } from "../types";
import { EmptyState, PageHead } from "./common";
import { runListAction, useScope } from "./scope";
import { useShownRows } from "./shown-rows";
import type { TabProps } from "./tab-props";

export function HistoryTab({ store }: TabProps) {
  const scope = useScope();
  const { setNotice } = store;
  const [entries, setEntries] = useState<HistoryEntry[]>([]);
  const [query, setQuery] = useState("");
  const [expanded, setExpanded] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [loading, setLoading] = useState(true);
  // Why the list could not be read (the data file's reason), shown in its place.
  const [unreadable, setUnreadable] = useState<string | null>(null);

  useEffect(() => {
    if (!isDesktop()) return;
    void runListAction(
      scope,
      setNotice,
      async () => {
        try {
          setEntries(await scope.call("list_history"));
        } catch (error) {
          setUnreadable(errorText(error));
          throw error;
        }
      },
      setLoading,
    );
  }, []);

  const clear = () =>
    runListAction(scope, setNotice, async () => {
      await scope.call("clear_history");
      setEntries([]);
      setExpanded(null);
      setConfirming(false);
      return "本地历史已清空。";
    });

  const copy = (entry: HistoryEntry) =>
    runListAction(
      scope,
      setNotice,
      async () => (await scope.call("copy_history_text", { text: entry.finalText })).message,
    );

  const remove = (entry: HistoryEntry) =>
    runListAction(scope, setNotice, async () => {
      setEntries(await scope.call("delete_history_entry", { id: entry.id }));
      return "这条历史已删除。";
    });

  const matching = useMemo(() => entries.filter((entry) => historyMatches(entry, query)), [entries, query]);
  const rows = useShownRows(matching.length, query);

  let body;
  if (loading) body = <p class="loading">正在读取本地历史…</p>;
  else if (unreadable !== null && entries.length === 0) {
    body = <EmptyState glyph="!" title="本地历史无法读取" text={unreadable} />;
  } else if (matching.length === 0) {
    body =
      entries.length === 0 ? (
        <EmptyState glyph="∿" title="还没有历史" text="完成一次真实听写后，结果会按照设置出现在这里。" />
      ) : (
        <EmptyState glyph="∿" title="没有匹配内容" text="换一个关键词试试。" />
      );
  } else {
    body = (
      <>
        <ul class="history-list" onFocusCapture={rows.onFocus}>
          {matching.slice(0, rows.count).map((entry, index) => {
            const open = expanded === entry.id;
            return (
              <li key={entry.id} data-row={index} class={`history-item card${open ? " is-open" : ""}`}>
                <button
                  type="button"
                  class="history-item__row"
                  aria-expanded={open}
                  onClick={() => setExpanded(open ? null : entry.id)}
                >
                  <span class="history-item__time">{formatTimestamp(entry.timestamp)}</span>
                  <span class="history-item__text">{entry.finalText}</span>
                  <span class="tags">
                    {historyTags(entry).map((tag, index) => (
                      <span key={index} class="tag">
                        {tag}
                      </span>
                    ))}
                  </span>
                </button>
                {open && (
                  <div class="history-item__detail">
                    <div class="history-item__texts">
                      <div>
                        <p class="label">整理后</p>
                        <p class="history-item__full">{entry.finalText}</p>
                      </div>
                      <div>
                        <p class="label">原始识别</p>
                        <p class="history-item__full">{entry.rawText}</p>
                      </div>
                    </div>
                    <ul class="facts">
                      {historyFacts(entry).map((fact) => (
                        <li key={fact}>{fact}</li>
                      ))}
                    </ul>
                    <div class="button-row">
                      <button type="button" class="button button--secondary" onClick={() => copy(entry)}>
                        复制整理后
                      </button>
                      <button type="button" class="button button--danger-text" onClick={() => remove(entry)}>
                        删除
                      </button>
                    </div>
                  </div>
                )}
              </li>
            );
          })}
        </ul>
        {rows.more}
      </>
    );
  }

  return (
    <div class="history">
      <PageHead
        eyebrow="Local memory"
        title="历史"
        text="只保存在这台设备上的识别结果。关闭历史后，新的真实识别不会写入这里。"
      >
        {confirming ? (
          <>
            <button type="button" class="button button--secondary" onClick={() => setConfirming(false)}>
              取消
            </button>
            <button type="button" class="button button--danger" onClick={clear}>
              确认清空
            </button>
          </>
        ) : (
          <button
            type="button"
            class="button button--secondary"
            disabled={entries.length === 0}
            onClick={() => setConfirming(true)}
          >
            清空历史
          </button>
        )}
      </PageHead>
      <label class="search">
        <span class="visually-hidden">搜索历史</span>
        <input
          type="search"
          class="search__input"
          placeholder="搜索整理后或原始文字"
          value={query}
          onInput={(event) => setQuery(event.currentTarget.value)}
        />
      </label>
      {body}
    </div>
  );
}
