// The refinement tab: pending settings, save and apply, the ChatGPT bridge
// buttons and the managed browser.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { EMPTY_PROGRESS } from "../../src/logic/constants";
import type { Settings } from "../../src/types";
import type { Reply } from "./fake-bridge";
import { browserStatus, deferred, fail, mainReplies, ok, settings, status } from "./fixtures";
import { type App, Harness } from "./harness";

let harness: Harness;
before(async () => {
  harness = await Harness.start();
});
after(async () => harness.stop());

async function openTab(saved: Settings, replies: Record<string, Reply> = {}): Promise<App> {
  const app = await harness.open({
    replies: mainReplies({
      get_status: ok(status({ settings: saved })),
      get_browser_runtime_status: ok(browserStatus()),
      ...replies,
    }),
  });
  await app.tab("整理");
  await app.page.getByText("尚未下载内置浏览器。").or(app.page.locator(".browser__message")).first().waitFor();
  return app;
}

const saveButton = (app: App) => app.page.locator(".page-head").getByRole("button");
const select = (app: App, label: string) => app.page.getByRole("combobox", { name: label });

describe("pending settings", () => {
  test("Codex model changes move the effort and the speed", async () => {
    const app = await openTab(settings({ codexModel: "gpt-5.6-sol", codexReasoningEffort: "ultra", codexSpeed: "fast" }));
    assert.equal(await saveButton(app).innerText(), "整理设置已保存");
    assert.equal(await saveButton(app).isDisabled(), true);
    await select(app, "模型").selectOption("gpt-5.6-luna");
    assert.equal(await select(app, "推理强度").inputValue(), "high");
    assert.deepEqual(await select(app, "推理强度").locator("option").allInnerTexts(), [
      "Low · 最快",
      "Medium · 均衡",
      "High · 推荐",
      "XHigh · 更深入",
      "Max · 最深入",
    ]);
    assert.equal(await saveButton(app).innerText(), "保存整理设置");
    await select(app, "模型").selectOption("gpt-5.3-codex-spark");
    assert.equal(await select(app, "速度").inputValue(), "standard");
    assert.equal(await select(app, "速度").isDisabled(), true);
    await app.page.getByText("当前直接使用 Spark，不再追加模型回退。").waitFor();
    await app.close();
  });

  test("filler words: another order is a change, a duplicate in other case is not", async () => {
    const app = await openTab(settings({ fillerWords: ["嗯", "um"] }));
    const area = app.page.getByRole("textbox", { name: "要移除的口头词" });
    assert.equal(await area.inputValue(), "嗯\num");
    await area.fill("嗯\num\nUM");
    assert.equal(await saveButton(app).isDisabled(), true);
    await area.fill("um\n嗯");
    assert.equal(await saveButton(app).isDisabled(), false);
    await app.page.getByText("移除常见口头词").click();
    assert.equal(await area.count(), 0, "the word list hides with the switch off");
    await app.close();
  });

  test("a status event with the same settings keeps unsaved edits; one with new settings resets them", async () => {
    const saved = settings();
    const app = await openTab(saved);
    await app.page.getByText("合并紧邻重复").click();
    assert.equal(await app.page.getByRole("switch", { name: /合并紧邻重复/ }).isChecked(), false);
    await app.emit("zorvane://status", status({ settings: settings(), message: "再次状态" }));
    await app.page.getByText("再次状态").count();
    await app.settleUi(100);
    assert.equal(await app.page.getByRole("switch", { name: /合并紧邻重复/ }).isChecked(), false);
    assert.equal(await saveButton(app).innerText(), "保存整理设置");
    await app.emit("zorvane://status", status({ settings: settings({ spokenPunctuation: false }) }));
    await app.page.getByRole("switch", { name: /识别口述标点/ }).and(app.page.locator(":not(:checked)")).waitFor();
    assert.equal(await app.page.getByRole("switch", { name: /合并紧邻重复/ }).isChecked(), true);
    assert.equal(await saveButton(app).innerText(), "整理设置已保存");
    await app.close();
  });
});

describe("save", () => {
  test("ChatGPT effort change: update_settings with the filler list, then apply_chatgpt_profile", async () => {
    const saved = settings({ textRefinerProvider: "chatGptWeb" });
    const reply = settings({ textRefinerProvider: "chatGptWeb", chatGptReasoningEffort: "high", fillerWords: ["嗯", "um"] });
    const app = await openTab(saved, {
      update_settings: ok(reply),
      apply_chatgpt_profile: ok(status({ textRefinerMessage: "ChatGPT 已切换到 GPT-5.6 Sol · 高。", settings: undefined as never })),
    });
    await select(app, "思考强度").selectOption("high");
    await app.page.getByRole("textbox", { name: "要移除的口头词" }).fill("嗯, um，UM\n");
    assert.equal(await saveButton(app).innerText(), "保存并应用模型");
    await saveButton(app).click();
    await app.notice().getByText("ChatGPT 已切换到 GPT-5.6 Sol · 高。").waitFor();
    const [update] = await app.calls("update_settings");
    assert.deepEqual(update?.args, { settings: { ...saved, chatGptReasoningEffort: "high", fillerWords: ["嗯", "um"] } });
    assert.equal((await app.calls("apply_chatgpt_profile")).length, 1);
    assert.equal((await app.calls("get_status")).length, 3, "the store's two at start and the tab's own refresh only");
    assert.equal(await saveButton(app).innerText(), "整理设置已保存");
    assert.equal(await app.page.getByRole("textbox", { name: "要移除的口头词" }).inputValue(), "嗯\num");
    await app.close();
  });

  test("Codex: update_settings then get_status; a failed apply keeps the saved settings", async () => {
    const app = await openTab(settings(), {
      update_settings: ok(settings({ codexSpeed: "fast" })),
    });
    await select(app, "速度").selectOption("fast");
    await app.page.getByText("Priority 约 1.5× 更快，但会增加用量。").waitFor();
    await saveButton(app).click();
    await app.notice().getByText("整理设置已保存，下一次听写会立即使用。").waitFor();
    assert.deepEqual((await app.commandNames()).slice(-2), ["update_settings", "get_status"]);
    assert.equal((await app.calls("apply_chatgpt_profile")).length, 0);

    await app.reply("update_settings", ok(settings({ textRefinerProvider: "chatGptWeb" })));
    await app.reply("apply_chatgpt_profile", fail("ChatGPT 尚未登录"));
    await app.page.getByRole("radio", { name: /ChatGPT 订阅对话/ }).focus();
    await app.page.keyboard.press("Space");
    await app.page.getByText("尚未保存；保存后会检查这个整理引擎。").waitFor();
    await saveButton(app).click();
    await app.notice().getByText("整理设置已保存，但应用 ChatGPT 模型失败：ChatGPT 尚未登录").waitFor();
    await app.close();
  });

  test("a failed save shows 操作失败 and keeps the edits", async () => {
    const app = await openTab(settings(), { update_settings: fail("无法保存本地设置。") });
    await app.page.getByText("识别口述标点").click();
    await saveButton(app).click();
    await app.notice().getByText("操作失败：无法保存本地设置。").waitFor();
    assert.equal(await saveButton(app).innerText(), "保存整理设置");
    await app.close();
  });

  test("the save button reads 正在保存… while saving", async () => {
    const app = await openTab(settings(), { update_settings: deferred });
    await app.page.getByText("识别口述标点").click();
    await saveButton(app).click();
    assert.equal(await saveButton(app).innerText(), "正在保存…");
    assert.equal(await saveButton(app).isDisabled(), true);
    await app.settle("update_settings", { value: settings({ spokenPunctuation: false }) });
    await app.notice().getByText("整理设置已保存，下一次听写会立即使用。").waitFor();
    await app.close();
  });
});

describe("ChatGPT bridge", () => {
  const chat = settings({ textRefinerProvider: "chatGptWeb" });

  test("login, test and logout", async () => {
    const app = await openTab(chat, {
      open_chatgpt_bridge: ok(status({ settings: chat, textRefinerMessage: "ChatGPT 已登录。" })),
      test_chatgpt_bridge: deferred,
      logout_chatgpt_bridge: ok(status({ settings: chat, textRefinerMessage: "已退出 ChatGPT 专用浏览器。" })),
    });
    await app.page.getByRole("button", { name: "登录 ChatGPT" }).click();
    await app.notice().getByText("ChatGPT 已登录。").waitFor();

    await app.page.getByRole("button", { name: "发送整理测试" }).click();
    await app.page.getByRole("button", { name: "正在发送文字…" }).waitFor();
    for (const name of ["保存并应用模型", "登录 ChatGPT", "退出登录"]) {
      assert.equal(await app.page.getByRole("button", { name }).isDisabled(), true, name);
    }
    await app.emit("zorvane://status", status({ settings: chat, refinementProgress: { ...EMPTY_PROGRESS, messageSentSeconds: 0.3 } }));
    await app.page.getByRole("button", { name: "正在等待首字…" }).waitFor();
    await app.settle("test_chatgpt_bridge", { value: { text: "整理后的测试句子。", latencySeconds: 2.345 } });
    await app.notice().getByText("ChatGPT 对话整理测试成功。").waitFor();
    await app.page.getByText("2.35 秒").waitFor();
    await app.page.getByText("整理后的测试句子。").waitFor();

    await app.page.getByRole("button", { name: "退出登录" }).click();
    await app.notice().getByText("已退出 ChatGPT 专用浏览器。").waitFor();
    assert.equal(await app.page.getByText("整理后的测试句子。").count(), 0, "logout clears the test result");
    await app.close();
  });

  test("a failed test puts its error into the progress", async () => {
    const app = await openTab(chat, { test_chatgpt_bridge: fail("没有找到 ChatGPT 输入框") });
    await app.page.getByRole("button", { name: "发送整理测试" }).click();
    await app.notice().getByText("操作失败：没有找到 ChatGPT 输入框").waitFor();
    const chain = app.page.locator(".chain");
    await chain.getByText("没有找到 ChatGPT 输入框").waitFor();
    await chain.getByText("未完成").waitFor();
    await app.close();
  });

  test("failures of login and logout", async () => {
    const app = await openTab(chat, {
      open_chatgpt_bridge: fail("未找到 Chrome"),
      logout_chatgpt_bridge: fail("录音或识别进行中"),
    });
    await app.page.getByRole("button", { name: "登录 ChatGPT" }).click();
    await app.notice().getByText("操作失败：未找到 Chrome").waitFor();
    await app.page.getByRole("button", { name: "退出登录" }).click();
    await app.notice().getByText("退出失败：录音或识别进行中").waitFor();
    await app.close();
  });
});

describe("managed browser", () => {
  test("fetched on show, followed by events; installed refreshes status and snapshot", async () => {
    const app = await openTab(settings(), {
      start_browser_runtime_download: ok(browserStatus({ phase: "resolving", message: "正在查询版本…" })),
      cancel_browser_runtime_download: ok(browserStatus({ phase: "cancelled", message: "下载已暂停。" })),
    });
    // The store's two, then the tab's: the runtime and the snapshot, and the runtime once more with the listener in place.
    assert.deepEqual((await app.commandNames()).slice(0, 5), [
      "get_status",
      "get_status",
      "get_browser_runtime_status",
      "get_status",
      "get_browser_runtime_status",
    ]);
    assert.equal(await app.listeners("zorvane://browser-runtime"), 1);
    await app.page.getByRole("button", { name: "下载内置 Chromium · 约 180 MB" }).click();
    await app.page.getByText("读取官方稳定版清单").waitFor();
    await app.emit("zorvane://browser-runtime", browserStatus({ phase: "downloading", version: "138.0", downloadedBytes: 90_000_000, bytesPerSecond: null }));
    await app.page.getByText("正在下载 50%").waitFor();
    await app.page.getByText("90 MB / 180 MB", { exact: true }).waitFor();
    await app.page.getByRole("button", { name: "暂停下载" }).click();
    await app.page.getByRole("button", { name: "重新下载内置 Chromium" }).waitFor();
    await app.page.getByText("下载已暂停", { exact: true }).waitFor();

    await app.emit("zorvane://browser-runtime", browserStatus({ phase: "installing" }));
    assert.equal(await app.page.getByRole("button", { name: "正在安装…" }).isDisabled(), true);
    const installed = browserStatus({ phase: "ready", installed: true, version: "138.0", message: "内置浏览器已安装。" });
    await app.reply("get_browser_runtime_status", ok(installed));
    await app.emit("zorvane://browser-runtime", installed);
    await app.page.getByText("版本 138.0 · 默认优先使用").waitFor();
    await app.page.getByRole("button", { name: "重新检查" }).waitFor();
    const names = await app.commandNames();
    assert.deepEqual(names.slice(-2), ["get_browser_runtime_status", "get_status"]);
    await app.tab("首页");
    assert.equal(await app.listeners("zorvane://browser-runtime"), 0);
    await app.close();
  });

  test("unsupported platform disables the download; failures carry their prefixes", async () => {
    const app = await openTab(settings(), {
      get_browser_runtime_status: fail("状态不可读"),
    });
    await app.notice().getByText("无法读取内置浏览器状态：状态不可读").waitFor();
    await app.emit("zorvane://browser-runtime", browserStatus({ supported: false }));
    await app.page.getByRole("button", { name: "下载内置 Chromium · 约 180 MB" }).and(app.page.locator(":disabled")).waitFor();
    await app.emit("zorvane://browser-runtime", browserStatus({ systemBrowserAvailable: true, selectedBrowser: "Chromium" }));
    await app.page.getByText("不下载也能继续使用当前系统浏览器。").waitFor();
    await app.reply("start_browser_runtime_download", fail("没有网络"));
    await app.page.getByRole("button", { name: "下载内置 Chromium · 约 180 MB" }).click();
    await app.notice().getByText("下载未开始：没有网络").waitFor();
    await app.emit("zorvane://browser-runtime", browserStatus({ phase: "downloading" }));
    await app.reply("cancel_browser_runtime_download", fail("没有下载"));
    await app.page.getByRole("button", { name: "暂停下载" }).click();
    await app.notice().getByText("取消失败：没有下载").waitFor();
    await app.close();
  });

  test("the debug window switch is a pending setting saved with the rest", async () => {
    const app = await openTab(settings(), { update_settings: ok(settings({ chatGptBrowserDebug: true })) });
    await app.page.getByText("显示调试窗口").click();
    await app.page.getByText("整理、测试和模型应用时显示受控浏览器，方便排查网页步骤。").waitFor();
    await saveButton(app).click();
    await app.notice().getByText("整理设置已保存，下一次听写会立即使用。").waitFor();
    const [update] = await app.calls("update_settings");
    assert.equal((update?.args as { settings: Settings }).settings.chatGptBrowserDebug, true);
    await app.close();
  });
});
