// The page's copies of the program's values against the program's own: the
// wire names of every set, the label tables that show the program's labels,
// the option lists of the refinement tab, the busy session states, the
// settings' defaults and the dictionary's limits. The program's values come
// from the JSON the C++ program tests/frontend_value_sets writes at build
// time; ZORVANE_VALUE_SETS names it (the CTest entry sets it), and without
// it the file of the default build directory is read.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import {
  DEFAULT_FILLER_WORDS,
  DEFAULT_SETTINGS,
  DICTIONARY_REPLACEMENT_MAX_LENGTH,
  DICTIONARY_SPOKEN_MAX_LENGTH,
} from "../../src/logic/constants";
import {
  CHATGPT_EFFORT_LABELS,
  CHATGPT_MODEL_LABELS,
  CODEX_EFFORTS_BY_MODEL,
  CODEX_EFFORT_LABELS,
  CODEX_MODEL_LABELS,
  CODEX_SPEED_LABELS,
  PROVIDER_LABELS,
  SESSION_STATE_LABELS,
  isRecording,
  isWorking,
} from "../../src/logic/labels";
import type { SessionState } from "../../src/types";
import {
  CHATGPT_EFFORT_OPTIONS,
  CHATGPT_MODEL_OPTIONS,
  CODEX_MODEL_OPTIONS,
  CODEX_SPEED_OPTIONS,
} from "../../src/ui/refinement/engine-card";
import { PROVIDERS } from "../../src/ui/refinement/provider-cards";

interface ValueSet {
  names: string[];
  labels?: string[];
  /** The session states only: those in which the program takes no new work. */
  busy?: string[];
}

function programValues(): Record<string, unknown> {
  const path =
    process.env.ZORVANE_VALUE_SETS ?? join(process.cwd(), "..", "..", "build", "tests", "frontend_value_sets", "value-sets.json");
  let text: string;
  try {
    text = readFileSync(path, "utf8");
  } catch (error) {
    throw new Error(
      `the program's value sets are not at ${path} (${String(error)}); build the target frontend_value_sets_json, or set ZORVANE_VALUE_SETS`,
    );
  }
  return JSON.parse(text) as Record<string, unknown>;
}

const values = programValues();

function set(name: string): ValueSet {
  const found = values[name];
  assert.ok(found, `the program writes no set ${name}`);
  return found as ValueSet;
}

function record<T>(name: string): T {
  const found = values[name];
  assert.ok(found, `the program writes no values of ${name}`);
  return found as T;
}

// The tables keyed by a set: the keys are the set's wire names in the
// program's order; where the page shows the program's own label, the
// labels too. The Codex efforts and speeds have labels of the page's own.
const tables: readonly { set: string; table: Record<string, string>; programLabels: boolean }[] = [
  { set: "TextRefinerProvider", table: PROVIDER_LABELS, programLabels: true },
  { set: "CodexModel", table: CODEX_MODEL_LABELS, programLabels: true },
  { set: "CodexReasoningEffort", table: CODEX_EFFORT_LABELS, programLabels: false },
  { set: "CodexSpeed", table: CODEX_SPEED_LABELS, programLabels: false },
  { set: "ChatGptModel", table: CHATGPT_MODEL_LABELS, programLabels: true },
  { set: "ChatGptReasoningEffort", table: CHATGPT_EFFORT_LABELS, programLabels: true },
  { set: "SessionState", table: SESSION_STATE_LABELS, programLabels: false },
];

// The refinement tab's choices, each offering the whole set.
const options: readonly { set: string; values: readonly string[]; inProgramOrder: boolean }[] = [
  { set: "TextRefinerProvider", values: PROVIDERS.map((provider) => provider.key), inProgramOrder: false },
  { set: "CodexModel", values: CODEX_MODEL_OPTIONS.map((option) => option.value), inProgramOrder: true },
  { set: "CodexSpeed", values: CODEX_SPEED_OPTIONS.map((option) => option.value), inProgramOrder: true },
  { set: "ChatGptModel", values: CHATGPT_MODEL_OPTIONS.map((option) => option.value), inProgramOrder: true },
  { set: "ChatGptReasoningEffort", values: CHATGPT_EFFORT_OPTIONS.map((option) => option.value), inProgramOrder: true },
];

describe("the page's value sets match the program's", () => {
  for (const { set: name, table, programLabels } of tables) {
    test(`${name}: the label table's keys${programLabels ? " and labels" : ""}`, () => {
      const program = set(name);
      assert.deepEqual(Object.keys(table), program.names);
      if (programLabels) {
        assert.ok(program.labels, `the program's ${name} has no labels`);
        assert.deepEqual(
          program.names.map((wire) => table[wire]),
          program.labels,
        );
      }
    });
  }

  for (const { set: name, values, inProgramOrder } of options) {
    test(`${name}: the refinement tab offers every value`, () => {
      const names = set(name).names;
      if (inProgramOrder) assert.deepEqual([...values], names);
      else assert.deepEqual([...values].sort(), [...names].sort());
    });
  }

  test("CodexModel: the efforts offered per model are the program's, in its order", () => {
    const models = set("CodexModel").names;
    const efforts = set("CodexReasoningEffort").names;
    assert.deepEqual(Object.keys(CODEX_EFFORTS_BY_MODEL), models);
    for (const [model, offered] of Object.entries(CODEX_EFFORTS_BY_MODEL)) {
      assert.deepEqual(
        [...offered],
        efforts.filter((effort) => offered.includes(effort as (typeof offered)[number])),
        model,
      );
    }
  });
});

describe("the page's copies of the program's other values match", () => {
  test("SessionState: the busy states are the page's working states and the recording state", () => {
    const { names, busy } = set("SessionState");
    assert.ok(busy, "the program writes no busy states");
    assert.deepEqual(
      names.filter((state) => isWorking(state as SessionState) || isRecording(state as SessionState)),
      busy,
    );
  });

  test("Settings: the defaults and the default filler words", () => {
    const settings = record<{ defaults: unknown; defaultFillerWords: unknown }>("Settings");
    assert.deepEqual(DEFAULT_SETTINGS, settings.defaults);
    assert.deepEqual(DEFAULT_FILLER_WORDS, settings.defaultFillerWords);
  });

  test("DictionaryEntry: the longest spoken form and replacement", () => {
    const limits = record<{ maxSpokenLength: number; maxReplacementLength: number }>("DictionaryEntry");
    assert.deepEqual(
      [DICTIONARY_SPOKEN_MAX_LENGTH, DICTIONARY_REPLACEMENT_MAX_LENGTH],
      [limits.maxSpokenLength, limits.maxReplacementLength],
    );
  });
});
