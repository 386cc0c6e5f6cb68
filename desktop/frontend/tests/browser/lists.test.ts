// The history and dictionary tabs.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import type { Reply } from "./fake-bridge";
import { deferred, dictionaryEntry, fail, historyEntry, mainReplies, ok } from "./fixtures";
import { type App, Harness } from "./harness";

let harness: Harness;
before(async () => {
  harness = await Harness.start();
});
after(async () => harness.stop());

async function openTab(caption: string, replies: Record<string, Reply>): Promise<App> {
  const app = await harness.open({ replies: mainReplies(replies) });
  await app.tab(caption);
  return app;
}

const entries = [
  historyEntry({ id: "h1", finalText: "今天的会议改到四点。", rawText: "嗯今天的会议改到四点", source: "麦克风 · 实时" }),
  historyEntry({
    id: "h2",
    finalText: "请把周报发给产品组。",
    rawText: "请把周报发给产品组",
    source: "音频文件",
    semanticRefined: false,
    wasCleaned: true,
    refinementModel: null,
    refinementProvider: "localRules",
  }),
  historyEntry({ id: "h3", finalText: "Ship it.", rawText: "ship it via codex", source: "自检", refinementModel: "gpt-5.3-codex-spark", refinementModelFallback: true }),
];

describe("history tab", () => {
  test("loading, rows newest first with their tags, and search in any letter case", async () => {
    const app = await openTab("历史", { list_history: deferred });
    await app.page.getByText("正在读取本地历史…").waitFor();
    await app.settle("list_history", { value: entries });
    const rows = app.page.locator(".history-item__row");
    await rows.first().waitFor();
    assert.equal(await rows.count(), 3);
    assert.deepEqual(await rows.nth(0).locator(".tag").allInnerTexts(), ["麦克风 · 实时", "GPT-5.6 Luna"]);
    assert.deepEqual(await rows.nth(1).locator(".tag").allInnerTexts(), ["音频文件", "本地整理"]);
    assert.deepEqual(await rows.nth(2).locator(".tag").allInnerTexts(), ["自检", "Spark 回退"]);
    assert.match(await rows.nth(0).locator(".history-item__time").innerText(), /^2025\/02\/28 14:05:09$/);

    const search = app.page.getByRole("searchbox", { name: "搜索历史" });
    await search.fill("CODEX");
    assert.equal(await rows.count(), 1);
    await rows.getByText("Ship it.").waitFor();
    await search.fill("音频文件");
    await rows.getByText("请把周报发给产品组。").waitFor();
    await search.fill("找不到的词");
    await app.page.getByText("没有匹配内容").waitFor();
    await app.page.getByText("换一个关键词试试。").waitFor();
    await app.close();
  });

  test("expand, copy and delete an entry", async () => {
    const app = await openTab("历史", {
      list_history: ok(entries),
      copy_history_text: ok({ state: "copiedOnly", message: "已复制到剪贴板。" }),
      delete_history_entry: ok(entries.slice(1)),
    });
    const row = app.page.getByRole("button", { name: /今天的会议改到四点。/ });
    assert.equal(await row.getAttribute("aria-expanded"), "false");
    await row.click();
    assert.equal(await row.getAttribute("aria-expanded"), "true");
    const detail = app.page.locator(".history-item__detail");
    await detail.getByText("嗯今天的会议改到四点").waitFor();
    assert.deepEqual(await detail.locator(".facts li").allInnerTexts(), [
      "语言 · zh",
      "音频 · 3.10 秒",
      "识别 · 0.62 秒",
      "整理方式 · GPT-5.6 Luna",
      "整理 · 1.20 秒",
    ]);
    await detail.getByRole("button", { name: "复制整理后" }).click();
    await app.notice().getByText("已复制到剪贴板。").waitFor();
    await detail.getByRole("button", { name: "删除" }).click();
    await app.notice().getByText("这条历史已删除。").waitFor();
    assert.equal(await app.page.locator(".history-item__row").count(), 2);
    assert.deepEqual(
      (await app.calls()).filter((call) => call.command !== "get_status"),
      [
        { command: "list_history", args: {} },
        { command: "copy_history_text", args: { text: "今天的会议改到四点。" } },
        { command: "delete_history_entry", args: { id: "h1" } },
      ],
    );
    await app.close();
  });

  test("clearing asks first; failures keep the list", async () => {
    const app = await openTab("历史", { list_history: ok(entries), clear_history: fail("无法清空本地历史。") });
    await app.page.getByRole("button", { name: "清空历史" }).click();
    await app.page.getByRole("button", { name: "取消" }).click();
    assert.equal((await app.calls("clear_history")).length, 0);
    await app.page.getByRole("button", { name: "清空历史" }).click();
    await app.page.getByRole("button", { name: "确认清空" }).click();
    await app.notice().getByText("操作失败：无法清空本地历史。").waitFor();
    assert.equal(await app.page.locator(".history-item__row").count(), 3);

    await app.reply("clear_history", ok(3));
    await app.page.getByRole("button", { name: "确认清空" }).click();
    await app.notice().getByText("本地历史已清空。").waitFor();
    await app.page.getByText("还没有历史").waitFor();
    assert.equal(await app.page.getByRole("button", { name: "清空历史" }).isDisabled(), true);
    await app.close();
  });

  test("a failing list shows 操作失败 and, in place of the empty state, why it is empty", async () => {
    const app = await openTab("历史", { list_history: fail("本地数据仓库不可用。") });
    await app.notice().getByText("操作失败：本地数据仓库不可用。").waitFor();
    await app.page.getByText("本地历史无法读取").waitFor();
    await app.page.locator(".empty").getByText("本地数据仓库不可用。", { exact: true }).waitFor();
    assert.equal(await app.page.getByText("完成一次真实听写后，结果会按照设置出现在这里。").count(), 0);
    await app.close();
  });
});

describe("dictionary tab", () => {
  const words = [dictionaryEntry(), dictionaryEntry({ id: "d2", spoken: "千问", replacement: "Qwen" })];

  test("add by Enter, with the fields as typed; blank fields send nothing", async () => {
    const app = await openTab("词典", {
      list_dictionary: ok(words),
      add_dictionary_entry: ok([...words, dictionaryEntry({ id: "d3", spoken: "扣得克斯", replacement: "Codex" })]),
    });
    const spoken = app.page.getByRole("textbox", { name: "听到的说法" });
    const replacement = app.page.getByRole("textbox", { name: "替换为" });
    await spoken.fill(" 扣得克斯 ");
    await replacement.fill("   ");
    await replacement.press("Enter");
    await app.notice().getByText("请填写说法和替换文字。").waitFor();
    assert.equal((await app.calls("add_dictionary_entry")).length, 0);
    await replacement.fill("Codex");
    await replacement.press("Enter");
    await app.notice().getByText("个人词典已添加。").waitFor();
    assert.deepEqual((await app.calls("add_dictionary_entry"))[0]?.args, { spoken: " 扣得克斯 ", replacement: "Codex" });
    assert.equal(await spoken.inputValue(), "");
    await app.page.getByText("扣得克斯").waitFor();
    await app.close();
  });

  test("edit, cancel, update and delete", async () => {
    const app = await openTab("词典", {
      list_dictionary: ok(words),
      update_dictionary_entry: ok([dictionaryEntry({ replacement: "Zorvane 工作台" }), words[1]]),
      delete_dictionary_entry: ok([words[1]]),
    });
    const row = app.page.locator(".word").filter({ hasText: "佐凡" });
    await row.getByRole("button", { name: "编辑" }).click();
    await app.page.getByRole("heading", { name: "编辑词条" }).waitFor();
    assert.equal(await app.page.getByRole("textbox", { name: "听到的说法" }).inputValue(), "佐凡");
    await app.page.getByRole("button", { name: "取消" }).click();
    await app.page.getByRole("heading", { name: "添加词条" }).waitFor();
    assert.equal(await app.page.getByRole("textbox", { name: "听到的说法" }).inputValue(), "");

    await row.getByRole("button", { name: "编辑" }).click();
    await app.page.getByRole("textbox", { name: "替换为" }).fill("Zorvane 工作台");
    await app.page.getByRole("button", { name: "保存修改" }).click();
    await app.notice().getByText("个人词典已更新。").waitFor();
    assert.deepEqual((await app.calls("update_dictionary_entry"))[0]?.args, { id: "dict-1", spoken: "佐凡", replacement: "Zorvane 工作台" });
    await app.page.getByText("Zorvane 工作台").waitFor();

    await row.getByRole("button", { name: "删除" }).click();
    await app.notice().getByText("个人词典已删除。").waitFor();
    assert.deepEqual((await app.calls("delete_dictionary_entry"))[0]?.args, { id: "dict-1" });
    assert.equal(await app.page.locator(".word").count(), 1);
    await app.close();
  });

  test("a failed add keeps the form", async () => {
    const app = await openTab("词典", { list_dictionary: ok([]), add_dictionary_entry: fail("无法保存个人词典。") });
    await app.page.getByText("还没有词条").waitFor();
    await app.page.getByRole("textbox", { name: "听到的说法" }).fill("佐凡");
    await app.page.getByRole("textbox", { name: "替换为" }).fill("Zorvane");
    await app.page.getByRole("button", { name: "添加词条" }).click();
    await app.notice().getByText("操作失败：无法保存个人词典。").waitFor();
    assert.equal(await app.page.getByRole("textbox", { name: "听到的说法" }).inputValue(), "佐凡");
    await app.close();
  });

  test("import: a report reloads the list; a cancelled dialog changes nothing", async () => {
    const app = await openTab("词典", {
      list_dictionary: ok(words),
      select_and_import_dictionary: ok({ imported: 2, skipped: 1, cancelled: false, errors: ["第 3 行：缺少替换文字"], moreErrors: 0 }),
    });
    await app.page.getByText("千问").waitFor();
    await app.page.getByRole("button", { name: "导入 TXT / CSV" }).click();
    await app.notice().getByText("已导入 2 条，跳过 1 条，1 条有格式问题。").waitFor();
    await app.page.getByText("最近一次导入：成功 2 条，跳过 1 条，问题 1 条").waitFor();
    await app.page.getByText("第 3 行：缺少替换文字").waitFor();
    assert.equal((await app.calls("list_dictionary")).length, 2);

    await app.reply("select_and_import_dictionary", ok({ imported: 0, skipped: 0, cancelled: true, errors: [], moreErrors: 0 }));
    await app.page.getByRole("button", { name: "导入 TXT / CSV" }).click();
    await app.notice().waitFor({ state: "detached" });
    await app.page.getByText("最近一次导入：成功 2 条，跳过 1 条，问题 1 条").waitFor();
    assert.equal((await app.calls("list_dictionary")).length, 2);

    const search = app.page.getByRole("searchbox", { name: "搜索词典" });
    await search.fill("qwen");
    assert.equal(await app.page.locator(".word").count(), 1);
    await search.fill("无此词");
    await app.page.getByText("没有匹配内容").waitFor();
    await app.close();
  });
});

describe("an import with more problems than it lists", () => {
  test("the first problems are listed and the rest counted", async () => {
    const listed = Array.from({ length: 100 }, (_, index) => `第 ${index + 1} 行格式错误：请使用 spoken<TAB>replacement 或 spoken=>replacement。`);
    const app = await openTab("词典", {
      list_dictionary: ok([dictionaryEntry({ id: "d2", spoken: "千问", replacement: "Qwen" })]),
      select_and_import_dictionary: ok({ imported: 1, skipped: 0, cancelled: false, errors: listed, moreErrors: 499_900 }),
    });
    await app.page.getByText("千问").waitFor();
    await app.page.getByRole("button", { name: "导入 TXT / CSV" }).click();
    await app.notice().getByText("已导入 1 条，跳过 0 条，500000 条有格式问题。").waitFor();
    await app.page.getByText("最近一次导入：成功 1 条，跳过 0 条，问题 500000 条").waitFor();
    assert.equal(await app.page.locator(".import-report__errors li").count(), 100);
    await app.page.getByText("另有 499900 条问题未列出。").waitFor();
    await app.close();
  });
});

describe("long lists", () => {
  const many = Array.from({ length: 5000 }, (_, index) =>
    dictionaryEntry({ id: `dict-${index}`, spoken: `说法${index}`, replacement: `Term${index}` }),
  );
  const spokenTexts = (app: App) => app.page.locator(".word__spoken").allInnerTexts();

  test("a 5,000-entry dictionary lists in order, searches, edits and deletes the right entry", async () => {
    const changed = many.map((entry) => (entry.id === "dict-4321" ? { ...entry, replacement: "Changed" } : entry));
    const app = await openTab("词典", {
      list_dictionary: ok(many),
      update_dictionary_entry: ok(changed),
      delete_dictionary_entry: ok(changed.filter((entry) => entry.id !== "dict-4321")),
    });
    await app.page.getByText("说法0", { exact: true }).waitFor();
    const first = await spokenTexts(app);
    assert.deepEqual(first, many.slice(0, first.length).map((entry) => entry.spoken));

    // Scrolling to the end draws the rest, in order, up to the last entry.
    const last = app.page.getByText("说法4999", { exact: true });
    for (let turn = 0; turn < 200 && (await last.count()) === 0; turn += 1) {
      await app.page.locator(".window__scroll").evaluate((scroller) => scroller.scrollTo(0, scroller.scrollHeight));
      await app.page.waitForTimeout(20);
    }
    await last.waitFor();
    assert.deepEqual(await spokenTexts(app), many.map((entry) => entry.spoken));

    // The search runs over the whole list, not over the drawn rows.
    const search = app.page.getByRole("searchbox", { name: "搜索词典" });
    await search.fill("TERM4321");
    assert.deepEqual(await spokenTexts(app), ["说法4321"]);
    await search.fill("说法4321");
    assert.deepEqual(await spokenTexts(app), ["说法4321"]);
    const row = app.page.locator(".word").filter({ hasText: "说法4321" });
    await row.getByRole("button", { name: "编辑" }).click();
    assert.equal(await app.page.getByRole("textbox", { name: "听到的说法" }).inputValue(), "说法4321");
    await app.page.getByRole("textbox", { name: "替换为" }).fill("Changed");
    await app.page.getByRole("button", { name: "保存修改" }).click();
    await app.notice().getByText("个人词典已更新。").waitFor();
    assert.deepEqual((await app.calls("update_dictionary_entry"))[0]?.args, { id: "dict-4321", spoken: "说法4321", replacement: "Changed" });
    await row.getByText("Changed").waitFor();

    await row.getByRole("button", { name: "删除" }).click();
    await app.notice().getByText("个人词典已删除。").waitFor();
    assert.deepEqual((await app.calls("delete_dictionary_entry"))[0]?.args, { id: "dict-4321" });
    await app.page.getByText("没有匹配内容").waitFor();
    await search.fill("");
    await app.page.getByText("说法0", { exact: true }).waitFor();
    assert.equal(await app.page.getByText("说法4321", { exact: true }).count(), 0);
    await app.close();
  });

  test("moving the focus through the rows by keyboard reaches rows beyond the first screenful", async () => {
    const app = await openTab("词典", { list_dictionary: ok(many) });
    await app.page.getByText("说法0", { exact: true }).waitFor();
    await app.page.locator(".word").first().getByRole("button", { name: "编辑" }).focus();
    // Two buttons a row: Tab past the first hundred rows.
    for (let press = 0; press < 200; press += 1) await app.page.keyboard.press("Tab");
    const focused = await app.page.evaluate(() => document.activeElement?.closest(".word")?.querySelector(".word__spoken")?.textContent);
    assert.equal(focused, "说法100");
    await app.close();
  });

  test("a history of 5,000 entries lists newest first, and copies and deletes an entry far down", async () => {
    const history = Array.from({ length: 5000 }, (_, index) =>
      historyEntry({ id: `h${index}`, finalText: `第 ${index} 条记录。`, rawText: `原文 ${index}` }),
    );
    const app = await openTab("历史", {
      list_history: ok(history),
      copy_history_text: ok({ state: "copiedOnly", message: "已复制到剪贴板。" }),
      delete_history_entry: ok(history.filter((entry) => entry.id !== "h3210")),
    });
    await app.page.getByText("第 0 条记录。", { exact: true }).waitFor();
    const texts = await app.page.locator(".history-item__text").allInnerTexts();
    assert.deepEqual(texts, history.slice(0, texts.length).map((entry) => entry.finalText));

    const search = app.page.getByRole("searchbox", { name: "搜索历史" });
    await search.fill("原文 3210");
    assert.deepEqual(await app.page.locator(".history-item__text").allInnerTexts(), ["第 3210 条记录。"]);
    const row = app.page.getByRole("button", { name: /第 3210 条记录。/ });
    await row.click();
    const detail = app.page.locator(".history-item__detail");
    await detail.getByText("原文 3210").waitFor();
    await detail.getByRole("button", { name: "复制整理后" }).click();
    await app.notice().getByText("已复制到剪贴板。").waitFor();
    assert.deepEqual((await app.calls("copy_history_text"))[0]?.args, { text: "第 3210 条记录。" });
    await detail.getByRole("button", { name: "删除" }).click();
    await app.notice().getByText("这条历史已删除。").waitFor();
    assert.deepEqual((await app.calls("delete_history_entry"))[0]?.args, { id: "h3210" });

    // The list the reply gave replaces the old one: the entry is gone, its neighbours stay in order.
    await app.page.getByText("没有匹配内容").waitFor();
    await search.fill("原文 321");
    assert.deepEqual(
      await app.page.locator(".history-item__text").allInnerTexts(),
      ["第 321 条记录。", ...Array.from({ length: 10 }, (_, digit) => `第 321${digit} 条记录。`).filter((text) => text !== "第 3210 条记录。")],
    );
    await app.close();
  });
});
