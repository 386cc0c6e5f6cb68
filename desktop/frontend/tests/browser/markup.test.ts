// Text from the program or the user goes into the page as text: a markup
// payload in every such field shows as its characters and creates no element.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import {
  MARKUP,
  browserStatus,
  dictionaryEntry,
  fail,
  historyEntry,
  latestResult,
  modelStatus,
  ok,
  settings,
  status,
} from "./fixtures";
import { type App, Harness } from "./harness";

let harness: Harness;
before(async () => {
  harness = await Harness.start();
});
after(async () => harness.stop());

const live = {
  active: true,
  text: MARKUP,
  stableText: MARKUP,
  chunksProcessed: 1,
  audioSeconds: 1,
  latencySeconds: 0.1,
  lastLatencySeconds: 0.1,
  engine: MARKUP,
  fallbackRequired: false,
  error: MARKUP,
};

const untrustedStatus = status({
  sessionState: "recording",
  message: MARKUP,
  shortcutLabel: MARKUP,
  shortcutMessage: MARKUP,
  microphoneMessage: MARKUP,
  textRefinerMessage: MARKUP,
  persistenceMessage: MARKUP,
  engine: MARKUP,
  modelLoaded: true,
  liveAsr: live,
  latestResult: latestResult({
    text: MARKUP,
    rawText: MARKUP,
    source: MARKUP,
    language: MARKUP,
    engine: MARKUP,
    refinementWarning: MARKUP,
    refinementModel: MARKUP,
  }),
  insertion: { state: "copiedOnly", message: MARKUP },
  refinementProgress: {
    messageSentSeconds: 0.2,
    firstTextSeconds: null,
    generationFinishedSeconds: null,
    zorvaneCompletedSeconds: null,
    failedSeconds: 1,
    retryCount: 0,
    error: MARKUP,
  },
  settings: settings({ textRefinerProvider: "chatGptWeb", fillerWords: [MARKUP], shortcutBinding: MARKUP }),
});

async function expectTextOnly(app: App, where: string): Promise<void> {
  const found = await app.page.evaluate((markup) => {
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    let texts = 0;
    while (walker.nextNode()) if ((walker.currentNode.nodeValue ?? "").includes(markup)) texts += 1;
    const fields = [...document.querySelectorAll("input, textarea")].filter((field) =>
      (field as HTMLInputElement).value.includes(markup),
    ).length;
    return {
      injected: document.querySelectorAll('img[src="x"], [onerror]').length,
      pwned: (window as unknown as { __pwned?: number }).__pwned ?? null,
      texts,
      fields,
    };
  }, MARKUP);
  assert.equal(found.injected, 0, `${where}: no element made from the payload`);
  assert.equal(found.pwned, null, `${where}: no handler ran`);
  assert.ok(found.texts + found.fields > 0, `${where}: the payload shows as text`);
}

test("every untrusted field of the main window renders as text", async () => {
  const app = await harness.open({
    clock: true,
    replies: {
      get_status: ok(untrustedStatus),
      get_model_status: ok(modelStatus({ phase: "downloading", message: MARKUP, currentFile: MARKUP, modelPath: MARKUP })),
      get_browser_runtime_status: ok(
        browserStatus({ phase: "downloading", message: MARKUP, version: MARKUP, selectedBrowser: MARKUP, installPath: MARKUP }),
      ),
      test_chatgpt_bridge: ok({ text: MARKUP, latencySeconds: 1 }),
      list_history: ok([historyEntry({ finalText: MARKUP, rawText: MARKUP, source: MARKUP, language: MARKUP })]),
      list_dictionary: ok([dictionaryEntry({ spoken: MARKUP, replacement: MARKUP })]),
      select_and_import_dictionary: ok({ imported: 0, skipped: 1, cancelled: false, errors: [MARKUP], moreErrors: 0 }),
      run_self_test: fail(MARKUP),
    },
  });
  await app.page.locator(".live-box").waitFor();
  await expectTextOnly(app, "home");
  await app.emit("zorvane://toast", { title: MARKUP, message: MARKUP, tone: MARKUP });
  await app.page.locator(".toast").waitFor();
  await expectTextOnly(app, "toast");
  await app.page.getByRole("button", { name: "关闭提示" }).click();

  await app.emit("zorvane://status", { ...untrustedStatus, sessionState: "completed" });
  await app.page.getByRole("button", { name: "运行本地自检" }).click();
  await app.notice().waitFor();
  assert.equal(await app.notice().innerText(), `操作失败：${MARKUP}`);

  await app.tab("转码");
  await app.page.getByText("高级：查看本地保存位置").click();
  await expectTextOnly(app, "transcription");

  await app.tab("整理");
  await app.page.getByText("高级：查看浏览器保存位置").click();
  await app.page.getByRole("button", { name: "发送整理测试" }).click();
  await app.page.locator(".test-result").waitFor();
  await expectTextOnly(app, "refinement");

  await app.tab("历史");
  await app.page.locator(".history-item__row").click();
  await expectTextOnly(app, "history");

  await app.tab("词典");
  await app.page.getByRole("button", { name: "编辑" }).click();
  await app.page.getByRole("button", { name: "导入 TXT / CSV" }).click();
  await app.page.locator(".import-report__errors").waitFor();
  await expectTextOnly(app, "dictionary");

  await app.tab("设置");
  await expectTextOnly(app, "settings");
  await app.close();
});

test("every untrusted field of the overlay renders as text", async () => {
  const app = await harness.open({
    label: "overlay",
    viewport: { width: 430, height: 210 },
    replies: {
      get_status: ok({ ...untrustedStatus, overlayAction: "browserRequired" }),
      start_browser_runtime_download: fail(MARKUP),
    },
  });
  await app.page.locator(".status-pill").waitFor();
  await expectTextOnly(app, "recording card");
  await app.page.getByRole("button", { name: "下载浏览器" }).click();
  await app.page.getByRole("alertdialog").getByText(MARKUP).waitFor();
  await expectTextOnly(app, "action bar");
  await app.emit("zorvane://status", { ...untrustedStatus, sessionState: "rewriting", overlayAction: null });
  await app.page.locator(".chain--compact").waitFor();
  await expectTextOnly(app, "progress card");
  await app.close();
});
