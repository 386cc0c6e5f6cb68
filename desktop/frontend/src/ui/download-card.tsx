// A download the program runs in the background (the recognition model, the
// managed browser) and the card that shows it: the status the card follows,
// the pause and start actions, and the card's status box, action row and
// saved location. The transcription and refinement tabs each show one.

import type { ComponentChildren } from "preact";
import { useEffect, useState } from "preact/hooks";
import { errorText, isDesktop } from "../bridge";
import type { ProgressRow } from "../logic/model";
import { newer } from "../logic/order";
import { follow } from "./follow";
import { type Scope, runAction } from "./scope";
import { Disclosure, DownloadProgress } from "./common";
import type { StatusStore } from "./store";

/** What a download's status has that its card relies on. */
interface DownloadStatus {
  installed: boolean;
  message: string;
}

/** One download's commands, event and texts. */
export interface DownloadSource<S extends DownloadStatus> {
  initial: S;
  /** The message the preview shows in place of the program's. */
  previewMessage: string;
  /** The notice's prefix when the status cannot be read. */
  unreadable: string;
  /** The notice the preview shows instead of starting. */
  startPreview: string;
  read: (scope: Scope) => Promise<S>;
  start: (scope: Scope) => Promise<S>;
  cancel: (scope: Scope) => Promise<S>;
  listen: (scope: Scope, take: (status: S) => void) => Promise<void>;
  /**
   * Whether the first reading asks for the status snapshot too, and an
   * installed download for its own status again besides the snapshot; a
   * download without it asks only for the snapshot once installed.
   */
  readsWithSnapshot: boolean;
}

export interface Download<S> {
  status: S;
  /** Takes a status in, unless it is older than the one shown. */
  take: (status: S) => void;
  /** True while one of the card's actions runs. */
  busy: boolean;
  setBusy: (busy: boolean) => void;
  /** Reads the download's status, then the status snapshot. */
  refresh: () => Promise<void>;
  /** Pauses the download (nothing in the preview). */
  cancel: () => Promise<void> | undefined;
  /** Starts or resumes the download. */
  start: () => Promise<void>;
}

/** Follows a download for the life of the view: ask, listen, ask once more (follow.ts). */
export function useDownload<S extends DownloadStatus>(source: DownloadSource<S>, store: StatusStore, scope: Scope): Download<S> {
  const { setNotice } = store;
  const [status, setStatus] = useState<S>(source.initial);
  const [busy, setBusy] = useState(false);

  // Replies and events alike: an older status never replaces a newer one,
  // so a download that failed at once is not hidden by its start's reply.
  const take = (next: S) => setStatus((previous) => newer(previous, next));
  const refreshSnapshot = async () => store.merge(await scope.call("get_status"));
  const refresh = async () => {
    take(await source.read(scope));
    await refreshSnapshot();
  };

  useEffect(() => {
    if (!isDesktop()) {
      setStatus((previous) => ({ ...previous, message: source.previewMessage }));
      return;
    }
    const failed = (error: unknown) => {
      if (scope.alive) setNotice(`${source.unreadable}${errorText(error)}`);
    };
    const read = async () => {
      try {
        take(await source.read(scope));
      } catch (error) {
        failed(error);
      }
    };
    void follow<void>({
      ask: source.readsWithSnapshot ? () => refresh().catch(failed) : read,
      listen: () =>
        source.listen(scope, (payload) => {
          take(payload);
          if (payload?.installed) (source.readsWithSnapshot ? refresh() : refreshSnapshot()).catch(() => {});
        }),
      askAgain: read,
    }).catch(() => {});
  }, []);

  const cancel = () => {
    if (!isDesktop()) return;
    return runAction({
      scope,
      setNotice,
      setBusy,
      clearNotice: false,
      failure: "取消失败：",
      run: async () => take(await source.cancel(scope)),
    });
  };
  const start = () =>
    runAction({
      scope,
      setNotice,
      preview: source.startPreview,
      setBusy,
      failure: "下载未开始：",
      run: async () => take(await source.start(scope)),
    });

  return { status, take, busy, setBusy, refresh, cancel, start };
}

export interface DownloadCardProps {
  /** The section's classes besides "card". */
  class: string;
  /** The card's own top: its head, texts and facts. */
  children: ComponentChildren;
  /** The status box's classes, its state line and its message, each with its class. */
  boxClass: string;
  stateClass: string;
  state: string;
  messageClass: string;
  message: string;
  /** The progress bar's name, and the row while a download runs. */
  progressLabel: string;
  progress: ProgressRow | null;
  /** The action row's class, its button, and what stands beside the button. */
  actionsClass: string;
  action: { label: string; disabled: boolean };
  primary: boolean;
  onAct: () => void;
  beside?: ComponentChildren;
  /** The notes under the action row. */
  notes: ComponentChildren;
  /** Where the download is kept, behind a disclosure; an empty path shows none. */
  pathSummary: string;
  path: string;
}

export function DownloadCard(props: DownloadCardProps) {
  return (
    <section class={`card ${props.class}`}>
      {props.children}
      <div class={props.boxClass} aria-live="polite">
        <p class={props.stateClass}>{props.state}</p>
        <p class={props.messageClass}>{props.message}</p>
        {props.progress && <DownloadProgress label={props.progressLabel} {...props.progress} />}
      </div>
      <div class={props.actionsClass}>
        <button
          type="button"
          class={`button ${props.primary ? "button--primary" : "button--secondary"}`}
          disabled={props.action.disabled}
          onClick={props.onAct}
        >
          {props.action.label}
        </button>
        {props.beside}
      </div>
      {props.notes}
      {props.path !== "" && (
        <Disclosure summary={props.pathSummary}>
          <code class="path">{props.path}</code>
        </Disclosure>
      )}
    </section>
  );
}
