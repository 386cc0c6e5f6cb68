// What the main window tells before the user tries anything: a data file it
// could not use (on every page, and why the lists are empty), a model that
// is not installed, and a Globe key this system does not have.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { fail, mainReplies, modelStatus, ok, settings, status } from "./fixtures";
import { Harness } from "./harness";

let harness: Harness;
before(async () => {
  harness = await Harness.start();
});
after(async () => harness.stop());

const DAMAGED = "本地数据文件已损坏，未覆盖原文件 /data/zorvane-data.json：missing field `history` at line 1 column 2";

describe("a data file the program could not use", () => {
  const cases: [string, string, string][] = [
    ["damaged", DAMAGED, `本地数据提示：${DAMAGED}`],
    [
      "unreadable",
      "无法读取本地数据文件 /data/zorvane-data.json：Permission denied",
      "本地数据提示：无法读取本地数据文件 /data/zorvane-data.json：Permission denied 原文件未改动。",
    ],
  ];
  for (const [name, reason, shown] of cases) {
    test(`${name}: every page says so from the first status, the lists say why they are empty`, async () => {
      const app = await harness.open({
        replies: mainReplies({
          get_status: ok(status({ persistenceMessage: reason })),
          list_history: fail(reason),
          list_dictionary: fail(reason),
          get_model_status: ok(modelStatus()),
        }),
      });
      const warning = app.page.locator(".data-warning");
      await warning.getByText(shown, { exact: true }).waitFor();
      assert.equal(await warning.getAttribute("role"), "alert");
      for (const caption of ["转码", "设置", "首页"]) {
        await app.tab(caption);
        assert.equal(await warning.textContent(), shown, caption);
      }

      await app.tab("历史");
      await app.page.getByText("本地历史无法读取").waitFor();
      assert.equal(await app.page.getByText("还没有历史").count(), 0);
      assert.equal(await app.page.locator(".empty__text").textContent(), reason);

      await app.tab("词典");
      await app.page.getByText("个人词典无法读取").waitFor();
      assert.equal(await app.page.getByText("还没有词条").count(), 0);
      assert.equal(await app.page.locator(".empty__text").textContent(), reason);
      await app.close();
    });
  }

  test("a readable data file shows no warning and the plain empty pages", async () => {
    const app = await harness.open({ replies: mainReplies({ list_history: ok([]), list_dictionary: ok([]) }) });
    await app.tab("历史");
    await app.page.getByText("还没有历史").waitFor();
    await app.tab("词典");
    await app.page.getByText("还没有词条").waitFor();
    assert.equal(await app.page.locator(".data-warning").count(), 0);
    await app.close();
  });
});

describe("the home page before a dictation", () => {
  const cases: [string, boolean, number][] = [
    ["without the model it says what to do first", false, 1],
    ["with the model it says nothing", true, 0],
  ];
  for (const [name, modelAvailable, shown] of cases) {
    test(name, async () => {
      const app = await harness.open({ replies: mainReplies({ get_status: ok(status({ modelAvailable })), get_model_status: ok(modelStatus()) }) });
      await app.tab("首页");
      await app.page.getByRole("button", { name: "开始录音" }).waitFor();
      assert.equal(await app.page.getByText("请先在“转码”页面下载本地识别模型。").count(), shown);
      await app.close();
    });
  }
});

describe("the Globe key where the system has none", () => {
  const open = async (platform: string | undefined, binding: string, message = "⌘⇧Space 已启用") => {
    const app = await harness.open({
      platform,
      replies: mainReplies({
        get_status: ok(status({ settings: settings({ shortcutBinding: binding }), shortcutMessage: message, shortcutRegistered: binding !== "Globe" })),
      }),
    });
    await app.tab("设置");
    await app.page.getByRole("heading", { name: "设置", exact: true }).waitFor();
    return app;
  };
  const globeChoices = (app: Awaited<ReturnType<typeof open>>) =>
    app.page.getByRole("radiogroup", { name: "地球键操作" }).getByRole("radio");

  test("on Linux the Globe choices cannot be taken and are not recommended", async () => {
    const app = await open("linux", "CommandOrControl+Shift+Space");
    await app.page.getByText("此系统没有可接管的 🌐 地球键，请改用普通组合键。").waitFor();
    const radios = globeChoices(app);
    assert.equal(await radios.count(), 3);
    assert.deepEqual(
      await Promise.all([0, 1, 2].map((i) => radios.nth(i).isDisabled())),
      [false, true, true],
      "only 不接管地球键 can be chosen",
    );
    assert.equal(await app.page.locator(".globe-choice__mark").count(), 0);
    await app.page.getByText("按一下开始、再按一下结束").click({ force: true });
    assert.equal(await app.page.getByText("快捷键有未保存的修改").count(), 0, "nothing to save");
    assert.equal(await app.page.getByRole("button", { name: "录制新的全局快捷键" }).count(), 1);
    await app.close();
  });

  test("on Linux a stored Globe binding stays shown with the reason and no retry", async () => {
    const reason = "快捷键未启用（此系统没有可接管的 🌐 地球键，请改用普通组合键）；仍可使用下方手动录音按钮。";
    const app = await open("linux", "Globe", reason);
    await app.page.getByText("此系统没有地球键").waitFor();
    await app.page.locator(".health__line").getByText(reason, { exact: true }).waitFor();
    assert.equal(await app.page.getByRole("button", { name: "授权并重试" }).count(), 0);
    assert.equal(await globeChoices(app).nth(1).isChecked(), true, "the stored choice is shown");
    await app.close();
  });

  test("a shell that names no system keeps the Globe choices", async () => {
    const app = await open(undefined, "CommandOrControl+Shift+Space");
    await app.page.getByText("推荐", { exact: true }).waitFor();
    assert.equal(await globeChoices(app).nth(1).isDisabled(), false);
    assert.equal(await app.page.getByText("此系统没有可接管的 🌐 地球键，请改用普通组合键。").count(), 0);
    await app.close();
  });
});
