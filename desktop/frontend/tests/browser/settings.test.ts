// The settings tab: history settings, the shortcut recorder, the Globe key
// and saving.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import type { HostStatus, Settings } from "../../src/types";
import type { Reply } from "./fake-bridge";
import { fail, mainReplies, ok, settings, status } from "./fixtures";
import { type App, Harness } from "./harness";

let harness: Harness;
before(async () => {
  harness = await Harness.start();
});
after(async () => harness.stop());

async function openTab(snapshot: HostStatus, replies: Record<string, Reply> = {}): Promise<App> {
  const app = await harness.open({ replies: mainReplies({ get_status: ok(snapshot), ...replies }) });
  await app.tab("设置");
  await app.page.getByRole("heading", { name: "设置", exact: true }).waitFor();
  return app;
}

const recorder = (app: App) => app.page.getByRole("button", { name: "录制新的全局快捷键" });
const recorderMessage = (app: App) => app.page.locator(".recorder-message");
const savedSettings = async (app: App): Promise<Settings> =>
  ((await app.calls("update_settings")).at(-1)?.args as { settings: Settings }).settings;

describe("history settings", () => {
  const cases: [string, number][] = [
    ["900", 500],
    ["0", 1],
    ["12.6", 13],
  ];
  test("the limit is rounded and clamped to 1..500 when saved", async () => {
    const app = await openTab(status(), { update_settings: ok(settings()) });
    const field = app.page.getByRole("spinbutton", { name: "最多保留条数" });
    for (const [typed, saved] of cases) {
      await field.fill(typed);
      await app.reply("update_settings", ok(settings({ historyLimit: saved })));
      await app.reply("get_status", ok(status({ settings: settings({ historyLimit: saved }) })));
      await app.page.getByRole("button", { name: "保存设置" }).click();
      await app.notice().getByText("设置已保存，新的识别会立即使用它们。").waitFor();
      assert.equal((await savedSettings(app)).historyLimit, saved, typed);
      assert.equal(await field.inputValue(), String(saved));
    }
    await app.page.getByText("保存识别历史").click();
    await app.page.getByRole("button", { name: "保存设置" }).click();
    await app.page.getByRole("button", { name: "保存设置" }).and(app.page.locator(":enabled")).waitFor();
    assert.equal((await savedSettings(app)).historyEnabled, false);
    // Save sends every pending setting, refinement included, and then asks for the status.
    assert.deepEqual(await savedSettings(app), { ...settings({ historyLimit: 13 }), historyEnabled: false });
    assert.equal((await app.commandNames()).at(-1), "get_status");
    await app.close();
  });

  test("a failed save and the persistence notice", async () => {
    const app = await openTab(status({ persistenceMessage: "数据文件已损坏，已保留原文件。" }), {
      update_settings: fail("无法保存本地设置。"),
    });
    await app.page.getByText("本地数据提示：数据文件已损坏，已保留原文件。").waitFor();
    await app.page.getByRole("button", { name: "保存设置" }).click();
    await app.notice().getByText("操作失败：无法保存本地设置。").waitFor();
    await app.close();
  });
});

describe("shortcut recorder", () => {
  test("records a combination, keeps waiting on a modifier, refuses a bare key", async () => {
    const app = await openTab(status());
    await recorder(app).click();
    await recorderMessage(app).getByText("现在按下新的组合键；按 Esc 取消。").waitFor();
    assert.equal(await recorder(app).evaluate((button) => button === document.activeElement), true);
    await recorder(app).getByText("正在等待按键…").waitFor();
    await app.page.keyboard.press("Shift");
    await recorderMessage(app).getByText("继续按下一个字母、数字或功能键。").waitFor();
    await app.page.keyboard.press("k");
    await recorderMessage(app).getByText("请使用至少一个修饰键，再配合字母、数字、方向键或功能键。").waitFor();
    await app.page.keyboard.press("Meta+Shift+K");
    await recorderMessage(app).getByText("已录制 ⌘⇧K，保存后全局生效。").waitFor();
    await recorder(app).getByText("⌘⇧K").waitFor();
    await app.page.getByText("将启用：⌘⇧K · 按一下开始 / 再按一下停止").waitFor();
    await app.close();
  });

  test("while recording, keys go nowhere else; Escape cancels; leaving the tab ends the capture", async () => {
    const app = await openTab(status());
    const search = async () => {
      await app.tab("历史");
      return app.page.getByRole("searchbox", { name: "搜索历史" });
    };
    await app.reply("list_history", ok([]));
    await recorder(app).click();
    await recorder(app).getByText("正在等待按键…").waitFor();
    await app.page.keyboard.press("Tab");
    assert.equal(await recorder(app).evaluate((button) => button === document.activeElement), true, "Tab does not move the focus");
    await app.page.keyboard.press("Escape");
    await recorderMessage(app).getByText("已取消录制，没有修改组合键。").waitFor();
    await recorder(app).getByText("⌘⇧Space").waitFor();

    await recorder(app).click();
    const field = await search();
    await field.fill("");
    await field.press("a");
    assert.equal(await field.inputValue(), "a", "the recorder no longer takes key presses");
    await app.close();
  });

  test("a status event repeating the saved settings keeps a recorded binding; new settings replace it", async () => {
    const app = await openTab(status(), { list_history: ok([]) });
    await recorder(app).click();
    await app.page.keyboard.press("Control+Alt+KeyJ");
    await recorder(app).getByText("⌃⌥J").waitFor();
    await app.emit("zorvane://status", status({ message: "又一次状态" }));
    await app.settleUi(100);
    await recorder(app).getByText("⌃⌥J").waitFor();
    await app.emit("zorvane://status", status({ settings: settings({ shortcutBinding: "Alt+KeyP" }) }));
    await recorder(app).getByText("⌥P").waitFor();
    await app.close();
  });

  test("restore the default; mode select", async () => {
    const app = await openTab(status({ settings: settings({ shortcutBinding: "Control+Alt+KeyR" }) }));
    await recorder(app).getByText("⌃⌥R").waitFor();
    await app.page.getByRole("button", { name: "恢复默认" }).click();
    await recorderMessage(app).getByText("已恢复默认组合键，保存后生效。").waitFor();
    await recorder(app).getByText("⌘⇧Space").waitFor();
    await app.page.getByRole("combobox", { name: "组合键行为" }).selectOption("hold");
    await app.page.getByText("按住开始，松开完成。").waitFor();
    await app.page.getByText("将启用：⌘⇧Space · 按住说 / 松开停止").waitFor();
    await app.close();
  });
});

describe("Globe key", () => {
  test("choosing Globe and back restores the last ordinary combination, not the default", async () => {
    const app = await openTab(status({ settings: settings({ shortcutBinding: "Control+Alt+KeyR" }) }));
    const choices = app.page.getByRole("radiogroup", { name: "地球键操作" });
    await choices.getByText("按住说、松开结束").click();
    assert.equal(await choices.getByRole("radio", { name: /按住说、松开结束/ }).isChecked(), true);
    await app.page.getByText("保存后申请地球键权限").waitFor();
    await app.page.getByText("将启用：🌐 地球键 · 按住说 / 松开停止").waitFor();
    await choices.getByText("按一下开始、再按一下结束").click();
    await choices.getByText("不接管地球键").click();
    await recorder(app).getByText("⌃⌥R").waitFor();
    await app.page.getByText("快捷键设置已保存").waitFor();
    assert.equal(await app.page.getByRole("button", { name: "快捷键已保存" }).isDisabled(), true);
    await app.close();
  });

  test("save with Globe: the notice is the new shortcut message", async () => {
    const globe = settings({ shortcutBinding: "Globe", shortcutMode: "toggle" });
    const app = await openTab(status(), {
      update_settings: ok(globe),
    });
    await app.page.getByRole("radiogroup", { name: "地球键操作" }).getByText("按一下开始、再按一下结束").click();
    await app.reply(
      "get_status",
      ok(status({ settings: globe, shortcutRegistered: true, shortcutLabel: "🌐 地球键", shortcutMessage: "地球键已接管：按一下开始，再按一下结束。" })),
    );
    await app.page.getByRole("button", { name: "保存并启用快捷键" }).click();
    await app.notice().getByText("地球键已接管：按一下开始，再按一下结束。").waitFor();
    assert.deepEqual(await savedSettings(app), globe);
    await app.page.getByText("地球键已授权并接管").waitFor();
    await app.page.getByText("当前：🌐 地球键 · 全局生效").waitFor();
    await app.close();
  });

  test("retry, and the keyboard settings for a remapped key", async () => {
    const globe = settings({ shortcutBinding: "Globe" });
    const app = await openTab(
      status({ settings: globe, shortcutRegistered: false, shortcutMessage: "地球键需要辅助功能权限。" }),
      {
        retry_globe_shortcut: ok(
          status({ settings: globe, shortcutRegistered: false, shortcutMessage: "系统把地球键改成了大写锁定；请在“修饰键”里改回。" }),
        ),
        open_keyboard_settings: ok(null),
      },
    );
    await app.page.getByText("地球键需要授权").waitFor();
    await app.page.getByRole("button", { name: "授权并重试" }).click();
    await app.notice().getByText("系统把地球键改成了大写锁定；请在“修饰键”里改回。").waitFor();
    await app.page.getByText("系统已把地球键改成别的键").waitFor();
    await app.page.getByRole("button", { name: "改好后重新检查" }).waitFor();
    await app.page.getByRole("button", { name: "打开键盘设置" }).click();
    await app.notice().getByText("已打开 macOS 键盘设置；请进入“键盘快捷键 → 修饰键”。").waitFor();
    assert.deepEqual(
      (await app.commandNames()).filter((name) => name !== "get_status"),
      ["retry_globe_shortcut", "open_keyboard_settings"],
    );
    await app.reply("retry_globe_shortcut", fail("macOS 没有允许 Zorvane 接管地球键事件"));
    await app.page.getByRole("button", { name: "改好后重新检查" }).click();
    await app.notice().getByText("操作失败：macOS 没有允许 Zorvane 接管地球键事件").waitFor();
    await app.close();
  });
});
