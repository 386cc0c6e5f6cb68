// The main window's frame (tabs, badges, first-start jump, navigation,
// toasts, notices), the home tab and the transcription tab.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { deferred, fail, latestResult, mainReplies, modelStatus, ok, settings, status } from "./fixtures";
import { type App, Harness } from "./harness";

let harness: Harness;
before(async () => {
  harness = await Harness.start();
});
after(async () => harness.stop());

const currentTab = (app: App) => app.page.locator('[aria-current="page"]').getAttribute("data-tab");

describe("frame", () => {
  test("header pills and tab badges follow the snapshot", async () => {
    const app = await harness.open({
      replies: mainReplies({
        get_status: ok(status({ shortcutLabel: "⌃⌥K", shortcutRegistered: false, historyCount: 0, dictionaryCount: 5 })),
      }),
    });
    const header = app.page.locator(".topbar");
    await header.getByText("⌃⌥K").waitFor();
    await header.getByText("未启用").waitFor();
    await header.getByText("音频本地 · 文字经 Codex 整理").waitFor();
    const tabs = app.page.getByRole("navigation", { name: "主要页面" }).getByRole("button");
    assert.deepEqual(await tabs.allInnerTexts().then((texts) => texts.map((text) => text.replace(/\s+/g, " ").trim())), [
      "⌂ 首页",
      "◌ 转码",
      "✎ 整理",
      "◷ 历史",
      "字 词典 5",
      "⚙ 设置",
    ]);
    await app.emit("zorvane://status", status({ modelAvailable: false, historyCount: 2, settings: settings({ textRefinerProvider: "localRules" }) }));
    await app.page.getByRole("button", { name: /转码\s*准备/ }).waitFor();
    await app.page.getByRole("button", { name: /历史\s*2/ }).waitFor();
    await header.getByText("只在本机处理").waitFor();
    assert.equal(await currentTab(app), "home", "a later status never moves the tabs");
    await app.close();
  });

  test("first start without the model opens the transcription tab; the user's choice then holds", async () => {
    const app = await harness.open({
      replies: mainReplies({ get_status: ok(status({ modelAvailable: false })), get_model_status: ok(modelStatus()) }),
    });
    await app.page.getByText("Qwen3-ASR 1.7B").waitFor();
    assert.equal(await currentTab(app), "transcription");
    await app.tab("首页");
    await app.emit("zorvane://status", status({ modelAvailable: false, message: "又一次状态" }));
    await app.page.getByText("又一次状态").waitFor();
    assert.equal(await currentTab(app), "home");
    await app.close();
  });

  test("navigate selects a known tab and ignores anything else", async () => {
    const app = await harness.open({
      replies: mainReplies({ get_browser_runtime_status: ok({}), get_model_status: ok(modelStatus()) }),
    });
    await app.reply("get_browser_runtime_status", ok((await import("./fixtures")).browserStatus()));
    for (const payload of ["Refinement", "nowhere", 3, null, { tab: "history" }]) {
      await app.emit("zorvane://navigate", payload);
    }
    await app.settleUi(100);
    assert.equal(await currentTab(app), "home");
    await app.emit("zorvane://navigate", "refinement");
    await app.page.getByRole("heading", { name: "整理", exact: true }).waitFor();
    assert.equal(await currentTab(app), "refinement");
    await app.close();
  });

  test("a toast stays 3.6 s, a second one replaces it and restarts the time; × closes it", async () => {
    const app = await harness.open({ clock: true, replies: mainReplies() });
    await app.emit("zorvane://toast", { title: "已登录 ChatGPT", message: "专用浏览器已就绪。", tone: "success" });
    const toast = app.page.locator(".toast");
    await toast.getByText("已登录 ChatGPT").waitFor();
    assert.equal(await toast.getAttribute("role"), "status");
    assert.equal(await toast.locator(".toast__icon").innerText(), "✓");
    await app.page.clock.runFor(2000);
    await app.emit("zorvane://toast", { title: "登录失败", message: "网页没有响应。", tone: "error" });
    await toast.getByText("登录失败").waitFor();
    assert.equal(await toast.getAttribute("role"), "alert");
    assert.equal(await toast.locator(".toast__icon").innerText(), "!");
    assert.equal(await app.page.getByText("已登录 ChatGPT").count(), 0);
    await app.page.clock.runFor(3500);
    assert.equal(await toast.count(), 1, "the second toast has its own full time");
    await app.page.clock.runFor(200);
    assert.equal(await toast.count(), 0);

    await app.emit("zorvane://toast", { title: "提示", message: "", tone: "info" });
    assert.equal(await toast.locator(".toast__icon").innerText(), "i");
    await app.page.getByRole("button", { name: "关闭提示" }).click();
    assert.equal(await toast.count(), 0);
    await app.close();
  });

  test("notice styles: error texts as alerts, others as status", async () => {
    const app = await harness.open({ replies: mainReplies({ run_self_test: fail("worker exited before responding") }) });
    await app.page.getByRole("button", { name: "运行本地自检" }).click();
    const notice = app.notice();
    await notice.getByText("操作失败：worker exited before responding").waitFor();
    assert.deepEqual([await notice.getAttribute("role"), await notice.getAttribute("class")], ["alert", "notice notice--error"]);
    await app.reply("run_self_test", ok(status({ message: "自检完成。" })));
    await app.page.getByRole("button", { name: "运行本地自检" }).click();
    await notice.waitFor({ state: "detached" });
    await app.close();
  });

  test("leaving a tab removes its listeners; a reply after leaving is dropped", async () => {
    const app = await harness.open({
      replies: mainReplies({ get_status: ok(status({ modelAvailable: false })), get_model_status: deferred }),
    });
    await app.page.getByText("Qwen3-ASR 1.7B").waitFor();
    await app.tab("首页");
    await app.settle("get_model_status", { error: "晚到的失败" });
    await app.settleUi(100);
    assert.equal(await app.notice().count(), 0, "the left tab's failure shows nothing");
    assert.equal(await app.listeners("zorvane://model-download"), 0);
    await app.close();
  });
});

describe("home tab", () => {
  test("each button calls its command with no arguments and merges the reply", async () => {
    const replies = mainReplies({
      start_dictation: ok(status({ sessionState: "recording", cancelAvailable: true })),
      stop_and_transcribe: ok(status({ sessionState: "completed", workerRunning: true, latestResult: latestResult() })),
      run_self_test: ok(status({ sessionState: "completed", message: "自检完成。", workerRunning: true })),
      select_and_transcribe_audio: ok(status({ sessionState: "completed", message: "音频识别完成。", workerRunning: true })),
      shutdown_worker: ok(status({ workerRunning: false, message: "本地工作进程已结束。" })),
      cancel_dictation: ok(null),
    });
    const app = await harness.open({ replies });
    const button = (name: string) => app.page.getByRole("button", { name, exact: true });
    // The recording's poll asks for the status, which must say recording too.
    await app.reply("get_status", replies.start_dictation!);
    await button("开始录音").click();
    await button("取消本次（Esc）").waitFor();
    assert.equal(await button("开始录音").isDisabled(), true);
    await button("停止并整理").click();
    await app.page.getByText("明天下午三点开会，请准备季度报告。").waitFor();
    await button("运行本地自检").click();
    await app.page.getByText("自检完成。").waitFor();
    await button("选择音频并识别").click();
    await app.page.getByText("音频识别完成。").waitFor();
    await button("结束本地工作进程").click();
    await app.page.getByText("本地工作进程已结束。").waitFor();
    assert.equal(await button("结束本地工作进程").count(), 0);
    const calls = (await app.calls()).filter((call) => call.command !== "get_status");
    assert.deepEqual(calls, [
      { command: "start_dictation", args: {} },
      { command: "stop_and_transcribe", args: {} },
      { command: "run_self_test", args: {} },
      { command: "select_and_transcribe_audio", args: {} },
      { command: "shutdown_worker", args: {} },
    ]);
    await app.close();
  });

  test("buttons are disabled while their command runs and in the working set", async () => {
    const app = await harness.open({ replies: mainReplies({ run_self_test: deferred }) });
    const button = (name: string) => app.page.getByRole("button", { name, exact: true });
    await button("运行本地自检").click();
    for (const name of ["开始录音", "运行本地自检", "选择音频并识别"]) assert.equal(await button(name).isDisabled(), true, name);
    await app.settle("run_self_test", { value: status({ sessionState: "transcribing", workerRunning: true }) });
    await app.page.getByText("正在识别", { exact: true }).waitFor();
    for (const name of ["开始录音", "停止并整理", "运行本地自检", "选择音频并识别", "结束本地工作进程"]) {
      assert.equal(await button(name).isDisabled(), true, name);
    }
    await app.emit("zorvane://status", status({ sessionState: "completed", workerRunning: true }));
    await app.page.getByText("本次完成", { exact: true }).waitFor();
    assert.equal(await button("开始录音").isDisabled(), false);
    assert.equal(await button("停止并整理").isDisabled(), true);
    await app.close();
  });

  test("cancel shows its notice at once; a failure shows the error", async () => {
    const app = await harness.open({
      replies: mainReplies({
        get_status: ok(status({ sessionState: "recording", cancelAvailable: true })),
        cancel_dictation: deferred,
      }),
    });
    await app.page.getByRole("button", { name: "取消本次（Esc）" }).click();
    await app.notice().getByText("正在取消本次听写…").waitFor();
    await app.settle("cancel_dictation", { error: "当前没有可以取消的听写。" });
    await app.notice().getByText("操作失败：当前没有可以取消的听写。").waitFor();
    assert.deepEqual(await app.calls("cancel_dictation"), [{ command: "cancel_dictation", args: {} }]);
    await app.close();
  });

  test("recording readout with live text, and the fallback warning", async () => {
    const live = {
      active: true,
      text: "今天的计划",
      stableText: "",
      chunksProcessed: 3,
      audioSeconds: 5.96,
      latencySeconds: 0.2,
      lastLatencySeconds: 0.2,
      engine: "mlx-streaming",
      fallbackRequired: false,
      error: null,
    };
    // The clock stays paused, so the recording's poll does not replace the emitted statuses.
    const app = await harness.open({
      clock: true,
      replies: mainReplies({
        get_status: ok(status({ sessionState: "recording", recordingDurationSeconds: 6.25, recordingLevel: 0.5, liveAsr: live })),
      }),
    });
    const readout = app.page.locator(".recording");
    await readout.getByText("6.3 秒").waitFor();
    await readout.getByText("麦克风 · 实时识别").waitFor();
    await readout.getByText("已实时处理 6.0 秒").waitFor();
    await readout.getByText("今天的计划").waitFor();
    assert.equal(await readout.locator(".recording__level-fill").evaluate((bar) => (bar as HTMLElement).style.width), "50%");
    await app.emit("zorvane://status", status({ sessionState: "recording", liveAsr: { ...live, fallbackRequired: true, active: false, text: "", error: "stream failed" } }));
    await readout.getByText("已准备整段回退").waitFor();
    await readout.getByText("stream failed").waitFor();
    assert.equal(await readout.locator(".live-box--warning").count(), 1);
    await app.close();
  });

  test("result panel: switch between refined and raw text, badge, facts, notes", async () => {
    const app = await harness.open({
      replies: mainReplies({
        get_status: ok(
          status({
            latestResult: latestResult({ refinementWarning: "Codex 额度已用尽，已保留清理后的文字。" }),
            insertion: { state: "copiedNeedsPermission", message: "已复制；需要辅助功能权限才能自动粘贴。" },
          }),
        ),
      }),
    });
    const panel = app.page.locator(".result");
    await panel.getByText("明天下午三点开会，请准备季度报告。").waitFor();
    await panel.getByText("GPT-5.6 Luna 整理").waitFor();
    await panel.getByText("麦克风 · 实时", { exact: true }).waitFor();
    assert.deepEqual(await panel.locator(".facts li").allInnerTexts(), [
      "Qwen3-ASR · MLX",
      "语言 · zh",
      "音频 · 4.20 秒",
      "识别 · 0.84 秒",
      "整理 · 1.31 秒",
    ]);
    await panel.getByText("已自动回退").waitFor();
    await panel.getByText("已复制 · 需要辅助功能权限").waitFor();
    const group = panel.getByRole("radiogroup", { name: "结果显示方式" });
    await group.getByText("原始识别").click();
    await panel.getByText("嗯明天下午三点开会那个请准备季度报告").waitFor();
    assert.equal(await group.getByRole("radio", { name: "原始识别" }).isChecked(), true);
    // The keyboard moves through the choices too.
    await group.getByRole("radio", { name: "原始识别" }).focus();
    await app.page.keyboard.press("ArrowLeft");
    await panel.getByText("明天下午三点开会，请准备季度报告。").waitFor();
    await app.close();
  });

  test("without a result the panel invites a first dictation", async () => {
    const app = await harness.open({ replies: mainReplies() });
    await app.page.getByText("完成一次听写、自检或音频识别后，结果会显示在这里。").waitFor();
    await app.close();
  });
});

describe("transcription tab", () => {
  const open = (replies: Parameters<typeof mainReplies>[0], snapshot = status({ modelAvailable: false })) =>
    harness.open({ replies: mainReplies({ get_status: ok(snapshot), ...replies }) });

  test("download, progress events, pause, and the installed event refreshing the snapshot", async () => {
    const downloading = modelStatus({ phase: "downloading", downloadedBytes: 0, currentFile: null, message: "正在准备下载…" });
    const app = await open({
      get_model_status: ok(modelStatus()),
      start_model_download: ok(downloading),
      cancel_model_download: ok(modelStatus({ phase: "cancelled", message: "下载已暂停。" })),
    });
    await app.page.getByText("等待下载").first().waitFor();
    await app.page.getByRole("button", { name: "下载并安装 · 约 2.5 GB" }).click();
    await app.page.getByText("准备下载", { exact: true }).waitFor();
    await app.emit("zorvane://model-download", { ...downloading, downloadedBytes: 1_002_000_000, currentFile: "模型权重", bytesPerSecond: null });
    await app.page.getByText("下载中 40%").first().waitFor();
    await app.page.getByText("1.00 GB / 2.50 GB", { exact: true }).waitFor();
    const bar = app.page.getByRole("progressbar", { name: "模型下载进度" });
    assert.equal(await bar.getAttribute("aria-valuenow"), "40");
    await app.page.getByRole("button", { name: "暂停下载" }).click();
    await app.page.getByRole("button", { name: "继续下载" }).waitFor();

    await app.reply("get_status", ok(status({ modelAvailable: true })));
    await app.emit("zorvane://model-download", modelStatus({ phase: "ready", installed: true, message: "本地识别模型已经安装。" }));
    await app.page.getByRole("button", { name: "立即载入模型" }).waitFor();
    await app.page.getByRole("button", { name: "转码", exact: true }).waitFor();
    assert.deepEqual(
      (await app.commandNames()).filter((name) => name !== "get_model_status"),
      ["get_status", "get_status", "start_model_download", "cancel_model_download", "get_status"],
    );
    await app.close();
  });

  test("a rate of null shows no rate; verifying fills the bar", async () => {
    const app = await open({
      get_model_status: ok(modelStatus({ phase: "downloading", downloadedBytes: 500_000_000, bytesPerSecond: null })),
    });
    await app.page.getByText("500 MB / 2.50 GB", { exact: true }).waitFor();
    await app.emit("zorvane://model-download", modelStatus({ phase: "verifying", downloadedBytes: 2_505_000_000 }));
    await app.page.getByText("即将完成").waitFor();
    await app.page.getByText("检查模型完整性").waitFor();
    const fill = app.page.locator(".progress__fill");
    assert.equal(await fill.evaluate((element) => (element as HTMLElement).style.width), "100%");
    await app.close();
  });

  test("load the model, and the automatic load switch", async () => {
    const installed = modelStatus({ phase: "ready", installed: true, modelPath: "/home/u/.cache/Zorvane/models/Qwen3-ASR-1.7B-8bit" });
    const saved = settings({ autoLoadModel: true });
    const app = await open(
      {
        get_model_status: ok(installed),
        load_model: ok(status({ modelLoaded: true, engine: "mlx" })),
        update_settings: ok(saved),
      },
      status({ modelAvailable: true }),
    );
    await app.tab("转码");
    await app.page.getByRole("button", { name: "立即载入模型" }).click();
    await app.notice().getByText("本地识别模型已载入，可以开始听写。").waitFor();
    await app.page.getByRole("button", { name: "模型已载入" }).waitFor();
    assert.equal(await app.page.getByRole("button", { name: "模型已载入" }).isDisabled(), true);

    await app.page.getByText("每次启动应用时自动载入模型").click();
    await app.notice().getByText("已开启：下次启动 Zorvane 时会在后台自动载入识别模型。").waitFor();
    const [call] = await app.calls("update_settings");
    assert.deepEqual(call?.args, { settings: { ...settings(), autoLoadModel: true } });
    assert.equal(await app.page.getByRole("checkbox", { name: "每次启动应用时自动载入模型" }).isChecked(), true);

    await app.reply("update_settings", fail("无法保存本地设置。"));
    await app.page.getByText("每次启动应用时自动载入模型").click();
    await app.notice().getByText("自动载入设置保存失败：无法保存本地设置。").waitFor();
    assert.equal(await app.page.getByRole("checkbox", { name: "每次启动应用时自动载入模型" }).isChecked(), true);
    await app.page.getByText("高级：查看本地保存位置").click();
    await app.page.getByText("/home/u/.cache/Zorvane/models/Qwen3-ASR-1.7B-8bit").waitFor();
    await app.close();
  });

  test("failures carry their call site's prefix", async () => {
    const app = await open({
      get_model_status: fail("磁盘不可读"),
      start_model_download: fail("网络不可用"),
    });
    await app.notice().getByText("无法读取模型状态：磁盘不可读").waitFor();
    await app.page.getByRole("button", { name: "下载并安装 · 约 2.5 GB" }).click();
    await app.notice().getByText("下载未开始：网络不可用").waitFor();
    await app.reply("get_model_status", ok(modelStatus({ phase: "ready", installed: true })));
    await app.page.getByRole("button", { name: "重新检查" }).click();
    await app.page.getByText("已安装").first().waitFor();
    await app.reply("load_model", fail("模型文件缺失"));
    await app.page.getByRole("button", { name: "立即载入模型" }).click();
    await app.notice().getByText("模型载入失败：模型文件缺失").waitFor();
    await app.close();
  });
});
