// The refinement tab's browser card: the managed Chromium the ChatGPT
// refiner drives, its download, and whether its window shows.

import { isDesktop } from "../../bridge";
import { INITIAL_BROWSER_STATUS } from "../../logic/constants";
import { browserAction, browserProgressRow, browserView } from "../../logic/refinement";
import type { BrowserRuntimeStatus } from "../../types";
import { CardHead, Glyph, StatusDot, Toggle } from "../common";
import { DownloadCard, type DownloadSource, useDownload } from "../download-card";
import { runAction, useScope } from "../scope";
import type { StatusStore } from "../store";

const BROWSER_DOWNLOAD: DownloadSource<BrowserRuntimeStatus> = {
  initial: INITIAL_BROWSER_STATUS,
  previewMessage: "桌面应用中会显示真实的浏览器状态。",
  unreadable: "无法读取内置浏览器状态：",
  startPreview: "请从桌面应用下载内置 Chromium。",
  read: (scope) => scope.call("get_browser_runtime_status"),
  start: (scope) => scope.call("start_browser_runtime_download"),
  cancel: (scope) => scope.call("cancel_browser_runtime_download"),
  listen: (scope, take) => scope.listen("zorvane://browser-runtime", take),
  readsWithSnapshot: true,
};

export function BrowserCard(props: {
  store: StatusStore;
  /** Drawn out while the ChatGPT refiner is the one chosen. */
  highlighted: boolean;
  /** The pending choice whether the browser's window shows. */
  debug: boolean;
  onDebug: (on: boolean) => void;
}) {
  const scope = useScope();
  const download = useDownload(BROWSER_DOWNLOAD, props.store, scope);
  const { status: browser } = download;

  const view = browserView(browser);
  const action = browserAction(browser, download.busy);
  const row = view.running || view.installing ? browserProgressRow(browser) : null;

  const act = () => {
    switch (action.kind) {
      case "cancel":
        return download.cancel();
      case "recheck":
        if (!isDesktop()) return;
        return runAction({
          scope,
          setNotice: props.store.setNotice,
          setBusy: download.setBusy,
          clearNotice: false,
          failure: "操作失败：",
          run: download.refresh,
        });
      case "download":
        return download.start();
      default:
        return;
    }
  };

  return (
    <DownloadCard
      class={`browser${props.highlighted ? " is-highlighted" : ""}`}
      boxClass={`browser__status is-${browser.phase}`}
      stateClass="browser__phase"
      state={view.phaseText}
      messageClass="browser__message"
      message={browser.message}
      progressLabel="内置浏览器下载进度"
      progress={row}
      actionsClass="button-row"
      action={action}
      primary={action.kind === "download"}
      onAct={act}
      notes={
        <>
          {!browser.installed && browser.systemBrowserAvailable && (
            <p class="hint">不下载也能继续使用当前系统浏览器。</p>
          )}
          <p class="note note--info">
            默认优先使用 Zorvane 内置 Chrome for Testing；未安装或不可用时才回退到系统 Chrome / Edge。macOS 使用独立登录目录，不访问你的钥匙串。
          </p>
        </>
      }
      pathSummary="高级：查看浏览器保存位置"
      path={browser.installPath}
    >
      <CardHead
        title="ChatGPT 专用浏览器"
        badge={view.badge}
        text="可按需下载由 Zorvane 管理的 Chromium。它只用于 ChatGPT 整理，不会替换默认浏览器，也不会共用你的日常浏览资料。"
      />
      <div class="browser__identity">
        <Glyph class="browser__glyph">◉</Glyph>
        <div class="browser__name">
          <p class="browser__title">{view.name}</p>
          <p class="browser__detail">{view.detail}</p>
        </div>
        <StatusDot tone={view.tone} />
      </div>
      <Toggle
        label="显示调试窗口"
        hint={
          props.debug
            ? "整理、测试和模型应用时显示受控浏览器，方便排查网页步骤。"
            : "默认：真正无窗口运行；若浏览器版本无法识别则自动使用不抢焦点的后台兼容窗口。点击“登录 ChatGPT”始终打开可见窗口。"
        }
        checked={props.debug}
        onChange={props.onDebug}
      />
    </DownloadCard>
  );
}
