import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { dictionaryMatches, historyMatches } from "../../src/logic/lists";
import type { DictionaryEntry, HistoryEntry } from "../../src/types";

const history = (change: Partial<HistoryEntry>): HistoryEntry => ({
  id: "history-1",
  rawText: "嗯今天开会",
  finalText: "今天开会。",
  language: "Chinese",
  source: "麦克风 · 实时",
  durationSeconds: 4.5,
  latencySeconds: 0.8,
  refinementProvider: "localRules",
  semanticRefined: false,
  refinementLatencySeconds: null,
  refinementModel: null,
  refinementModelFallback: false,
  timestamp: 1_700_000_000_000,
  wasCleaned: true,
  ...change,
});

const word = (spoken: string, replacement: string): DictionaryEntry => ({
  id: "dict-1",
  spoken,
  replacement,
  createdAt: 1,
  updatedAt: 1,
});

describe("list search", () => {
  const HISTORY: { query: string; entry: HistoryEntry; matches: boolean }[] = [
    { query: "", entry: history({}), matches: true },
    { query: "", entry: history({ rawText: "", finalText: "", source: "" }), matches: true },
    { query: "开会。", entry: history({}), matches: true },
    { query: "嗯今天", entry: history({}), matches: true },
    { query: "实时", entry: history({}), matches: true },
    { query: "Chinese", entry: history({}), matches: false },
    { query: "WEEKLY", entry: history({ finalText: "weekly report" }), matches: true },
    // The texts are searched as one, each after a space.
    { query: "。 嗯", entry: history({}), matches: true },
    { query: "明天", entry: history({}), matches: false },
  ];
  for (const { query, entry, matches } of HISTORY) {
    test(`history: "${query}" in ${JSON.stringify([entry.finalText, entry.rawText, entry.source])}`, () => {
      assert.equal(historyMatches(entry, query), matches);
    });
  }

  test("dictionary: spoken form and replacement, either case; an empty query keeps every word", () => {
    assert.equal(dictionaryMatches(word("扣扣", "QQ"), ""), true);
    assert.equal(dictionaryMatches(word("", ""), ""), true);
    assert.equal(dictionaryMatches(word("扣扣", "QQ"), "qq"), true);
    assert.equal(dictionaryMatches(word("扣扣", "QQ"), "扣"), true);
    assert.equal(dictionaryMatches(word("扣扣", "QQ"), "微信"), false);
  });
});
