// The overlay window: its three layouts, what the card says, and the action
// bar's buttons with their command sequences.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import type { HostStatus } from "../../src/types";
import type { Reply } from "./fake-bridge";
import { deferred, fail, ok, settings, status } from "./fixtures";
import { type App, Harness } from "./harness";

let harness: Harness;
before(async () => {
  harness = await Harness.start();
});
after(async () => harness.stop());

const chatGpt = settings({ textRefinerProvider: "chatGptWeb" });
const HEIGHTS = { card: 122, bar: 80, stack: 210 } as const;

// The store's start-up: `get_status`, and once more with its listeners in place.
const BOOT_CALLS = 2;

async function openOverlay(snapshot: HostStatus, layout: keyof typeof HEIGHTS, replies: Record<string, Reply> = {}): Promise<App> {
  return harness.open({
    label: "overlay",
    viewport: { width: 430, height: HEIGHTS[layout] },
    replies: { get_status: ok(snapshot), ...replies },
  });
}

async function boxes(app: App) {
  return app.page.evaluate(() => {
    const box = (selector: string) => {
      const element = document.querySelector(selector);
      if (!element) return null;
      const rect = element.getBoundingClientRect();
      return { top: Math.round(rect.top), height: Math.round(rect.height), width: Math.round(rect.width) };
    };
    return {
      bar: box(".action-bar"),
      card: box(".status-pill"),
      scroll: document.documentElement.scrollHeight,
      background: getComputedStyle(document.body).backgroundColor,
    };
  });
}

describe("layouts", () => {
  test("the card alone fills the window", async () => {
    const app = await openOverlay(status({ sessionState: "recording" }), "card");
    await app.page.getByText("正在听…").waitFor();
    const layout = await boxes(app);
    assert.deepEqual([layout.bar, layout.card, layout.scroll], [null, { top: 0, height: 122, width: 430 }, 122]);
    assert.equal(layout.background, "rgba(0, 0, 0, 0)");
    assert.equal(await app.page.locator(".status-pill").getAttribute("data-state"), "recording");
    await app.close();
  });

  test("the bar alone, standalone", async () => {
    const app = await openOverlay(status({ overlayAction: "browserRequired" }), "bar");
    await app.page.getByRole("alertdialog", { name: "需要准备 Chrome 浏览器" }).waitFor();
    const layout = await boxes(app);
    assert.deepEqual([layout.bar, layout.card, layout.scroll], [{ top: 0, height: 80, width: 430 }, null, 80]);
    await app.close();
  });

  test("the bar above the card, 8 px apart, for an attached action", async () => {
    const app = await openOverlay(
      status({ sessionState: "completed", overlayAction: "chatGptLogin", overlayActionAttached: true, message: null }),
      "stack",
    );
    await app.page.getByText("本次文字已保留").waitFor();
    await app.page.getByText("完成上方设置后，下次听写将继续使用 ChatGPT 整理。").waitFor();
    const layout = await boxes(app);
    assert.deepEqual([layout.bar, layout.card, layout.scroll], [
      { top: 0, height: 80, width: 430 },
      { top: 88, height: 122, width: 430 },
      210,
    ]);
    await app.close();
  });

  test("the view follows status events and renders nothing when idle", async () => {
    const app = await openOverlay(status({ sessionState: "transcribing", cancelAvailable: true, escapeCancelRegistered: true }), "card");
    await app.page.getByText("本机模型正在处理整段语音 · Esc 取消").waitFor();
    await app.emit("zorvane://cancel-requested", null);
    await app.page.getByText("正在取消本次听写…").waitFor();
    await app.emit("zorvane://status", status({ sessionState: "idle" }));
    await app.page.locator(".overlay").waitFor({ state: "detached" });
    assert.equal(await app.page.locator("#root").evaluate((root) => root.childElementCount), 0);
    await app.close();
  });
});

describe("card texts", () => {
  test("a finished ChatGPT refinement shows the compact progress", async () => {
    const progress = {
      messageSentSeconds: 0.4,
      firstTextSeconds: 1.2,
      generationFinishedSeconds: 2.5,
      zorvaneCompletedSeconds: 2.6,
      failedSeconds: null,
      retryCount: 0,
      error: null,
    };
    const app = await openOverlay(
      status({ sessionState: "completed", settings: chatGpt, showRefinementProgressInOverlay: true, refinementProgress: progress, message: null }),
      "card",
    );
    await app.page.getByText("整理完成").waitFor();
    const chain = app.page.locator(".chain--compact");
    assert.equal(await chain.locator(".chain__step.is-done").count(), 4);
    assert.equal(await chain.locator(".chain__head").count(), 0, "the compact form shows only the steps");
    await app.emit(
      "zorvane://status",
      status({
        sessionState: "completed",
        settings: chatGpt,
        showRefinementProgressInOverlay: true,
        refinementProgress: { ...progress, zorvaneCompletedSeconds: null, error: "ChatGPT 没有回复", failedSeconds: 30 },
        message: "ChatGPT 没有回复",
      }),
    );
    await app.page.getByText("整理未完成，原文已保留").waitFor();
    await chain.locator(".chain__step.is-error").getByText("失败 · +27.50 秒").waitFor();
    await app.close();
  });

  test("hold mode without live text; the loading card", async () => {
    const app = await openOverlay(status({ sessionState: "recording", settings: settings({ shortcutMode: "hold" }) }), "card");
    await app.page.getByText("松开后，只需补齐最后尾音").waitFor();
    await app.emit("zorvane://status", status({ sessionState: "loadingModel", message: null }));
    await app.page.getByText("正在载入模型…").waitFor();
    await app.page.getByText("正在把本地语音模型载入内存，完成后会继续处理。").waitFor();
    assert.equal(await app.page.locator(".status-pill").getAttribute("data-state"), "recognizing");
    await app.close();
  });
});

describe("action bar", () => {
  const login = status({ sessionState: "idle", overlayAction: "chatGptLogin" });
  const browser = status({ sessionState: "idle", overlayAction: "browserRequired" });
  const dismissed = status({ sessionState: "idle", overlayAction: null });

  test("登录 opens the bridge and merges its reply", async () => {
    const app = await openOverlay(login, "bar", { open_chatgpt_bridge: deferred });
    await app.page.getByText("ChatGPT 尚未登录").waitFor();
    await app.page.getByText("打开可见的专用窗口完成登录").waitFor();
    await app.page.getByRole("button", { name: "登录" }).click();
    await app.page.getByRole("button", { name: "正在打开…" }).waitFor();
    assert.equal(await app.page.getByRole("button", { name: "稍后" }).isDisabled(), true);
    await app.settle("open_chatgpt_bridge", { value: dismissed });
    await app.page.locator(".overlay").waitFor({ state: "detached" });
    assert.deepEqual(await app.calls(), [
      { command: "get_status", args: {} },
      { command: "get_status", args: {} },
      { command: "open_chatgpt_bridge", args: {} },
    ]);
    await app.close();
  });

  test("下载浏览器: start the download, show the refinement page, then dismiss", async () => {
    const app = await openOverlay(browser, "bar", {
      start_browser_runtime_download: ok({}),
      show_refinement_page: ok(null),
      dismiss_overlay_action: ok(dismissed),
    });
    await app.page.getByText("缺少 Chrome").waitFor();
    await app.page.getByText("下载浏览器后即可登录 ChatGPT").waitFor();
    await app.page.getByRole("button", { name: "下载浏览器" }).click();
    await app.page.locator(".overlay").waitFor({ state: "detached" });
    assert.deepEqual((await app.commandNames()).slice(BOOT_CALLS), [
      "start_browser_runtime_download",
      "show_refinement_page",
      "dismiss_overlay_action",
    ]);
    await app.close();
  });

  test("the first failure stops the sequence and stays in the bar", async () => {
    const app = await openOverlay(browser, "bar", {
      start_browser_runtime_download: ok({}),
      show_refinement_page: fail("主窗口不可用"),
      open_system_chrome_download: fail("无法打开下载页面"),
      dismiss_overlay_action: fail("无法关闭悬浮提示。"),
    });
    await app.page.getByRole("button", { name: "下载浏览器" }).click();
    await app.page.getByRole("alertdialog").getByText("主窗口不可用").waitFor();
    assert.deepEqual((await app.commandNames()).slice(BOOT_CALLS), ["start_browser_runtime_download", "show_refinement_page"]);
    await app.page.getByRole("button", { name: "安装 Chrome" }).click();
    await app.page.getByRole("alertdialog").getByText("无法打开下载页面").waitFor();
    await app.page.getByRole("button", { name: "稍后" }).click();
    await app.page.getByRole("alertdialog").getByText("无法关闭悬浮提示。").waitFor();
    assert.deepEqual((await app.commandNames()).slice(BOOT_CALLS + 2), ["open_system_chrome_download", "dismiss_overlay_action"]);
    await app.close();
  });

  test("安装 Chrome opens the vendor page and dismisses; 稍后 only dismisses", async () => {
    const app = await openOverlay(browser, "bar", {
      open_system_chrome_download: ok(null),
      dismiss_overlay_action: ok(browser),
    });
    await app.page.getByRole("button", { name: "安装 Chrome" }).click();
    await app.page.getByRole("button", { name: "安装 Chrome" }).and(app.page.locator(":enabled")).waitFor();
    await app.page.getByRole("button", { name: "稍后" }).click();
    await app.page.getByRole("button", { name: "稍后" }).and(app.page.locator(":enabled")).waitFor();
    assert.deepEqual((await app.commandNames()).slice(BOOT_CALLS), [
      "open_system_chrome_download",
      "dismiss_overlay_action",
      "dismiss_overlay_action",
    ]);
    await app.close();
  });
});

describe("notices", () => {
  test("a refused shortcut start is said on the card", async () => {
    const app = await openOverlay(status({ sessionState: "idle" }), "card");
    await app.settleUi(100);
    assert.equal(await app.page.locator(".status-pill").count(), 0);
    await app.emit("zorvane://toast", { title: "无法开始听写", message: "请先在“转码”页面下载本地识别模型。", tone: "error" });
    await app.page.locator(".status-pill").waitFor();
    assert.equal(await app.page.locator(".status-pill__title").textContent(), "无法开始听写");
    assert.equal(await app.page.locator(".status-pill__detail").textContent(), "请先在“转码”页面下载本地识别模型。");
    await app.close();
  });
});
