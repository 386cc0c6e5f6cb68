// The status store of both windows: the start-up order, the preview, the
// status and cancel-requested events, and the poll while recording.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { deferred, fail, mainReplies, modelStatus, ok, settings, status } from "./fixtures";
import { CONTENT_SECURITY_POLICY, Harness } from "./harness";

let harness: Harness;
before(async () => {
  harness = await Harness.start();
});
after(async () => harness.stop());

describe("start-up", () => {
  test("the page: language, title, theme colour, one script and one stylesheet, the policy", async () => {
    const response = await fetch(harness.url);
    assert.equal(response.headers.get("content-security-policy"), CONTENT_SECURITY_POLICY);
    assert.equal(CONTENT_SECURITY_POLICY.length, 251);
    const app = await harness.open({ replies: mainReplies() });
    const page = await app.page.evaluate(() => ({
      lang: document.documentElement.lang,
      title: document.title,
      theme: document.querySelector('meta[name="theme-color"]')?.getAttribute("content"),
      scripts: [...document.scripts].map((script) => ({ src: script.getAttribute("src"), inline: script.text.trim() !== "" })),
      sheets: [...document.querySelectorAll('link[rel="stylesheet"]')].map((link) => link.getAttribute("href")),
      roots: document.body.children.length,
    }));
    assert.equal(page.lang, "zh-CN");
    assert.equal(page.title, "Zorvane｜本地语音工作台");
    assert.equal(page.theme, "#f4f7fb");
    assert.equal(page.scripts.length, 1);
    assert.match(page.scripts[0]?.src ?? "", /^\/assets\/index-[A-Z0-9]+\.js$/);
    assert.equal(page.scripts[0]?.inline, false);
    assert.equal(page.sheets.length, 1);
    assert.match(page.sheets[0] ?? "", /^\/assets\/index-[A-Z0-9]+\.css$/);
    assert.equal(page.roots, 1);
    await app.close();
  });

  test("get_status first, then the status listener, then cancel-requested, then get_status again", async () => {
    const app = await harness.open({ replies: mainReplies() });
    await app.page.getByText("把声音，留在你的设备里。").waitFor();
    const log = await app.log();
    assert.equal(log[0], "invoke get_status");
    const store = log.filter((entry) => /get_status|zorvane:\/\/(status|cancel-requested)$/.test(entry));
    assert.deepEqual(store, [
      "invoke get_status",
      "listen zorvane://status",
      "listen zorvane://cancel-requested",
      "invoke get_status",
    ]);
    assert.deepEqual((await app.calls())[0], { command: "get_status", args: {} });
    // Sent before the first render, not after the first paint of the whole window.
    assert.equal(await app.page.evaluate(() => window.__fake.firstCallAfterRender), false);
    assert.equal(await app.listeners("zorvane://navigate"), 1);
    assert.equal(await app.listeners("zorvane://toast"), 1);
    assert.equal(await app.notice().count(), 0);
    await app.close();
  });

  test("a failing first get_status keeps the initial snapshot and starts no listeners", async () => {
    const app = await harness.open({
      replies: { get_status: fail("本地服务没有响应"), get_model_status: ok(modelStatus()) },
    });
    await app.notice().getByText("无法连接本地工作台：本地服务没有响应").waitFor();
    assert.equal(await app.notice().getAttribute("role"), "alert");
    assert.equal(await app.listeners("zorvane://status"), 0);
    assert.equal(await app.listeners("zorvane://cancel-requested"), 0);
    // The initial snapshot says the model is missing, so the window opened on the transcription tab.
    assert.equal(await app.page.locator('[aria-current="page"]').getAttribute("data-tab"), "transcription");
    await app.close();
  });

  test("the preview: no bridge, a notice, preview texts instead of commands", async () => {
    const app = await harness.open({ label: null });
    await app.notice().getByText("当前是预览页面；请从桌面应用启动本地工作台。").waitFor();
    assert.equal(await app.notice().getAttribute("role"), "status");
    assert.equal(await app.page.locator('[aria-current="page"]').getAttribute("data-tab"), "transcription");
    await app.page.getByText("桌面应用中会显示真实的安装和下载状态。").waitFor();
    await app.page.getByRole("button", { name: "下载并安装 · 约 2.5 GB" }).click();
    await app.notice().getByText("请从桌面应用下载本地模型。").waitFor();
    await app.tab("首页");
    await app.page.getByRole("button", { name: "开始录音" }).click();
    await app.notice().getByText("请从桌面应用执行本地操作。").waitFor();
    await app.tab("整理");
    await app.page.getByText("桌面应用中会显示真实的浏览器状态。").waitFor();
    await app.page.getByRole("button", { name: "下载内置 Chromium · 约 180 MB" }).click();
    await app.notice().getByText("请从桌面应用下载内置 Chromium。").waitFor();
    await app.tab("设置");
    await app.page.getByRole("button", { name: "保存设置" }).click();
    await app.notice().getByText("请从桌面应用保存设置。").waitFor();
    await app.close();
  });

  test("the overlay label renders the overlay view, which shows nothing while idle", async () => {
    const app = await harness.open({ label: "overlay", clock: true, viewport: { width: 430, height: 122 }, replies: mainReplies() });
    await app.settleUi(200);
    assert.equal(await app.page.locator("#root").evaluate((root) => root.childElementCount), 0);
    assert.equal(await app.listeners("zorvane://status"), 1);
    // Toasts: a refused shortcut start is said on the overlay card.
    assert.equal(await app.listeners("zorvane://toast"), 1);
    assert.equal(await app.listeners("zorvane://navigate"), 0);
    const transparent = await app.page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(transparent, "rgba(0, 0, 0, 0)");
    await app.emit("zorvane://status", status({ sessionState: "recording" }));
    await app.page.getByText("正在听…").waitFor();
    await app.close();
  });
});

describe("events", () => {
  test("a status event merges; one without settings keeps them", async () => {
    const app = await harness.open({
      replies: mainReplies({ get_status: ok(status({ settings: settings({ textRefinerProvider: "chatGptWeb" }) })) }),
    });
    await app.page.getByText("音频本地 · 文字经 ChatGPT 对话整理").waitFor();
    const { settings: _dropped, ...withoutSettings } = status({ historyCount: 7, message: "个人词典已添加。" });
    await app.emit("zorvane://status", withoutSettings);
    await app.page.getByRole("button", { name: /历史\s*7/ }).waitFor();
    await app.page.getByText("个人词典已添加。").waitFor();
    await app.page.getByText("音频本地 · 文字经 ChatGPT 对话整理").waitFor();
    await app.close();
  });

  test("cancel-requested shows the cancelling message and hides the cancel button at once", async () => {
    const app = await harness.open({
      clock: true,
      replies: mainReplies({ get_status: ok(status({ sessionState: "recording", cancelAvailable: true, escapeCancelRegistered: true })) }),
    });
    const cancel = app.page.getByRole("button", { name: "取消本次（Esc）" });
    await cancel.waitFor();
    await app.emit("zorvane://cancel-requested", null);
    await cancel.waitFor({ state: "detached" });
    await app.page.locator(".status-card").getByText("正在取消本次听写…").waitFor();
    await app.close();
  });
});

describe("the poll while recording", () => {
  const recording = status({ sessionState: "recording", recordingDurationSeconds: 1 });
  // Less the store's two calls at start.
  const pollCount = async (app: Awaited<ReturnType<Harness["open"]>>) => (await app.calls("get_status")).length - 2;

  test("four calls a second while recording, none after", async () => {
    const app = await harness.open({ clock: true, replies: mainReplies({ get_status: ok(recording) }) });
    await app.page.getByText("1.0 秒").waitFor();
    for (let tick = 0; tick < 4; tick += 1) await app.page.clock.runFor(250);
    assert.equal(await pollCount(app), 4);
    await app.reply("get_status", ok({ ...recording, recordingDurationSeconds: 2.5 }));
    await app.page.clock.runFor(250);
    await app.page.getByText("2.5 秒").waitFor();
    assert.equal(await pollCount(app), 5);

    await app.emit("zorvane://status", status({ sessionState: "transcribing" }));
    await app.page.getByText("正在识别", { exact: true }).waitFor();
    await app.page.clock.runFor(2000);
    assert.equal(await pollCount(app), 5, "no poll after the recording ended");

    await app.emit("zorvane://status", recording);
    await app.settleUi(100);
    const before = await pollCount(app);
    await app.page.clock.runFor(1000);
    assert.equal((await pollCount(app)) - before, 4, "the poll restarts with the next recording");
    await app.close();
  });

  test("at most one poll in flight; a reply after the recording ended is dropped", async () => {
    const app = await harness.open({ clock: true, replies: mainReplies({ get_status: ok(recording) }) });
    await app.page.getByText("1.0 秒").waitFor();
    await app.reply("get_status", deferred);
    await app.page.clock.runFor(1000);
    assert.equal(await pollCount(app), 1, "the later ticks wait for the pending reply");
    assert.equal(await app.pending("get_status"), 1);

    await app.emit("zorvane://status", status({ sessionState: "completed", message: "本次完成。" }));
    await app.page.locator(".status-card").getByText("本次完成。").waitFor();
    // The reply of the poll still says recording; it must not bring the recording back.
    await app.settle("get_status", { value: recording });
    await app.page.clock.runFor(1000);
    await app.page.locator(".status-card").getByText("本次完成。").waitFor();
    assert.equal(await app.page.getByRole("button", { name: "停止并整理" }).isDisabled(), true);
    assert.equal(await pollCount(app), 1);
    await app.close();
  });

  test("a failing poll is ignored", async () => {
    const app = await harness.open({ clock: true, replies: mainReplies({ get_status: ok(recording) }) });
    await app.page.getByText("1.0 秒").waitFor();
    await app.reply("get_status", fail("忙"));
    await app.page.clock.runFor(1000);
    assert.equal(await pollCount(app), 4);
    assert.equal(await app.notice().count(), 0);
    await app.close();
  });
});
