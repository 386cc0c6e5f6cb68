// The notice line never covers the page: while a notice is shown, the last
// control of every tab, scrolled to the bottom of what the window shows, is
// where a click lands (the notice keeps a band of its own below the page).
// Also that a notice shows for its time and then goes, and goes at once when
// the session moves to another state; and that a keyboard user keeps the
// focus on the tab row across switches.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { NOTICE_MS } from "../../src/logic/constants";
import { browserStatus, dictionaryEntry, fail, historyEntry, latestResult, mainReplies, modelStatus, ok, settings, status } from "./fixtures";
import { type App, Harness } from "./harness";

let harness: Harness;
before(async () => {
  harness = await Harness.start();
});
after(async () => harness.stop());

const TABS = ["首页", "转码", "整理", "历史", "词典", "设置"];

// Long enough to wrap onto several lines in the narrow window.
const FAILURE = `本地工作进程没有响应；${"请稍后再试，或者结束本地工作进程后重新开始一次听写。".repeat(3)}`;

function replies() {
  return mainReplies({
    get_status: ok(status({ latestResult: latestResult(), historyCount: 12, dictionaryCount: 12, workerRunning: true })),
    run_self_test: fail(FAILURE),
    get_model_status: ok(modelStatus({ phase: "ready", installed: true, modelPath: "/home/user/.cache/models/Qwen3-ASR" })),
    get_browser_runtime_status: ok(browserStatus({ installPath: "/home/user/.local/share/zorvane/browser-runtime" })),
    list_history: ok(Array.from({ length: 12 }, (_, i) => historyEntry({ id: `history-${i}` }))),
    list_dictionary: ok(Array.from({ length: 12 }, (_, i) => dictionaryEntry({ id: `dict-${i}`, spoken: `说法${i}` }))),
  });
}

/**
 * Scrolls the page's last control to the bottom of the window and answers
 * what a click at its centre would reach: the control (or something inside
 * it), or else what covers it.
 */
async function lastControlAtTheBottom(app: App): Promise<{ control: string; hit: string; covered: boolean }> {
  return app.page.evaluate(() => {
    const describe = (element: Element | null) =>
      element ? `${element.tagName.toLowerCase()}.${[...element.classList].join(".")} "${element.textContent?.trim().slice(0, 30)}"` : "nothing";
    // A choice's input lets its label take the clicks, so the label is the control.
    const selector =
      "button, select, textarea, summary, input:not([type=radio]):not([type=checkbox]), label:has(input[type=radio], input[type=checkbox])";
    const controls = [...document.querySelectorAll<HTMLElement>(`main.page :is(${selector})`)].filter(
      (element) => element.getClientRects().length > 0,
    );
    const control = controls[controls.length - 1];
    if (!control) return { control: "none", hit: "nothing", covered: true };
    control.scrollIntoView({ block: "end" });
    const box = control.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return { control: describe(control), hit: describe(hit), covered: !(hit && control.contains(hit)) };
  });
}

describe("the notice line", () => {
  for (const viewport of [
    { width: 1120, height: 900 },
    { width: 680, height: 680 },
  ]) {
    test(`leaves the last control of every tab clickable (${viewport.width} × ${viewport.height})`, async () => {
      const app = await harness.open({ replies: replies(), viewport });
      await app.page.getByRole("button", { name: "运行本地自检" }).click();
      await app.notice().getByText(FAILURE).waitFor();
      for (const caption of TABS) {
        await app.tab(caption);
        await app.page.waitForLoadState("networkidle");
        assert.equal(await app.notice().innerText(), `操作失败：${FAILURE}`, `${caption}: the notice stays across tabs`);
        const { control, hit, covered } = await lastControlAtTheBottom(app);
        assert.equal(covered, false, `${caption}: ${control} is covered by ${hit}`);
      }
      await app.close();
    });
  }

  test("leaves the settings tab's save bar clickable, and the page scrolls to it", async () => {
    const app = await harness.open({ replies: replies(), viewport: { width: 680, height: 680 } });
    await app.page.getByRole("button", { name: "运行本地自检" }).click();
    await app.notice().waitFor();
    await app.tab("设置");
    await app.page.getByText("按一下开始、再按一下结束").click();
    const save = app.page.getByRole("button", { name: "保存并启用快捷键" });
    await save.scrollIntoViewIfNeeded();
    const [saveBox, noticeBox] = await Promise.all([save.boundingBox(), app.notice().boundingBox()]);
    assert.ok(saveBox && noticeBox && saveBox.y + saveBox.height <= noticeBox.y, "the save bar ends above the notice");
    await save.click({ trial: true, timeout: 2000 });
    await app.close();
  });
});

describe("the notice's time", () => {
  const SAVED = "已开启：下次启动 Zorvane 时会在后台自动载入识别模型。";
  const FAILED = "操作失败：本地工作进程没有响应";

  // An information notice (a saved setting) and an error notice (a failed command).
  const saveSetting = async (app: App) => {
    await app.tab("转码");
    await app.page.getByText("每次启动应用时自动载入模型").click();
    await app.notice().getByText(SAVED).waitFor();
  };
  const failCommand = async (app: App) => {
    await app.page.getByRole("button", { name: "运行本地自检" }).click();
    await app.notice().getByText(FAILED).waitFor();
  };

  const CASES = [
    { name: "an information notice goes after its time", show: saveSetting, after: NOTICE_MS, event: null, stays: false },
    { name: "an information notice stays while its time runs", show: saveSetting, after: NOTICE_MS - 500, event: null, stays: true },
    { name: "an error notice outlasts that time", show: failCommand, after: 3 * NOTICE_MS, event: null, stays: true },
    {
      name: "an information notice goes when the session moves on",
      show: saveSetting,
      after: 0,
      event: status({ sessionState: "recording", recordingDurationSeconds: 0 }),
      stays: false,
    },
    {
      name: "an error notice goes when the session moves on",
      show: failCommand,
      after: 0,
      event: status({ sessionState: "transcribing" }),
      stays: false,
    },
    {
      name: "a status in the same session state leaves the notice",
      show: failCommand,
      after: 0,
      event: status({ historyCount: 3 }),
      stays: true,
    },
  ];

  for (const entry of CASES) {
    test(entry.name, async () => {
      const app = await harness.open({
        clock: true,
        replies: mainReplies({
          run_self_test: fail("本地工作进程没有响应"),
          get_model_status: ok(modelStatus({ phase: "ready", installed: true })),
          update_settings: ok(settings({ autoLoadModel: true })),
        }),
      });
      await entry.show(app);
      if (entry.event) {
        await app.emit("zorvane://status", entry.event);
        await app.settleUi();
      }
      if (entry.after > 0) await app.page.clock.runFor(entry.after);
      assert.equal(await app.notice().count(), entry.stays ? 1 : 0);
      await app.close();
    });
  }
});

describe("the tab row", () => {
  test("keeps the keyboard focus on the selected tab", async () => {
    const app = await harness.open({ replies: replies() });
    const tabs = app.page.getByRole("navigation", { name: "主要页面" });
    await tabs.getByRole("button", { name: "首页" }).focus();
    await app.page.keyboard.press("Tab");
    await app.page.keyboard.press("Enter");
    await app.page.getByText("Qwen3-ASR 1.7B").waitFor();
    assert.equal(await app.page.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset.tab), "transcription");
    await app.page.keyboard.press("Tab");
    await app.page.keyboard.press("Enter");
    assert.equal(await app.page.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset.tab), "refinement");
    await app.close();
  });
});
