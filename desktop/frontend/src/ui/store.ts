// A window's status snapshot, kept current from the first `get_status`, the
// status and cancel-requested events, the poll while a recording runs and
// the replies the views merge; and the window's notice.
//
// Every change of the snapshot goes through `setStatus`, and every status
// that arrives through `mergeStatus`, which keeps the newer of what the
// window shows and what arrived (logic/order.ts). The start-up asks again
// once the listeners are in place (follow.ts), so no status event sent
// after the page loaded is lost.
//
// A notice belongs to the moment it was given: an information notice goes
// after `NOTICE_MS`, and any notice goes once the session moves to another
// state (a later dictation must not find an old "saved" line on top of it).
// The store's own notices (the preview, a failed start-up) stay.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { errorText, isDesktop } from "../bridge";
import { DEFAULT_SETTINGS, INITIAL_STATUS, NOTICE_MS, RECORDING_POLL_MS } from "../logic/constants";
import { isErrorNotice } from "../logic/format";
import { CANCELLING_MESSAGE } from "../logic/overlay";
import { Poller, mergeStatus } from "../logic/status";
import type { HostStatus, Settings } from "../types";
import { takeFirstStatus } from "./first-status";
import { follow } from "./follow";
import { useScope } from "./scope";

const PREVIEW_NOTICE = "当前是预览页面；请从桌面应用启动本地工作台。";

export interface StatusStore {
  status: HostStatus;
  setStatus: (update: (previous: HostStatus) => HostStatus) => void;
  /** Merges a reply that carries a status; `fallback` stands in for absent settings. */
  merge: (patch: unknown, fallback?: Settings) => void;
  notice: string;
  setNotice: (text: string) => void;
  ready: boolean;
}

interface Notice {
  text: string;
  /** Tells one showing of a text from the next, so each gets its full time. */
  id: number;
  /** Stays until replaced: neither time nor a new state takes it away. */
  lasting: boolean;
}

const NO_NOTICE: Notice = { text: "", id: 0, lasting: false };

export function useStatusStore(): StatusStore {
  const desktop = isDesktop();
  const scope = useScope();
  // What the window shows, also between renders: each change is worked out
  // from the one before, in the order the changes come.
  const shown = useRef<HostStatus>(INITIAL_STATUS);
  const [status, setShown] = useState<HostStatus>(INITIAL_STATUS);
  const [notice, setNoticeState] = useState<Notice>(
    desktop ? NO_NOTICE : { text: PREVIEW_NOTICE, id: 1, lasting: true },
  );
  const [ready, setReady] = useState(!desktop);
  const lastNoticeId = useRef(1);

  const showNotice = useCallback((text: string, lasting = false) => {
    lastNoticeId.current += 1;
    setNoticeState({ text, id: lastNoticeId.current, lasting });
  }, []);
  const setNotice = useCallback((text: string) => showNotice(text), []);

  const setStatus = useCallback((update: (previous: HostStatus) => HostStatus) => {
    const previous = shown.current;
    const next = update(previous);
    if (next === previous) return;
    shown.current = next;
    if (next.sessionState !== previous.sessionState) {
      setNoticeState((current) => (current.lasting ? current : NO_NOTICE));
    }
    setShown(next);
  }, []);

  const merge = useCallback(
    (patch: unknown, fallback?: Settings) => setStatus((previous) => mergeStatus(previous, patch, fallback)),
    [],
  );

  useEffect(() => {
    if (!desktop) return;
    void (async () => {
      try {
        await follow({
          ask: () => scope.guard(takeFirstStatus()),
          listen: async () => {
            await scope.listen("zorvane://status", (payload) => merge(payload));
            await scope.listen("zorvane://cancel-requested", () =>
              setStatus((previous) => ({
                ...previous,
                message: CANCELLING_MESSAGE,
                cancelAvailable: false,
                escapeCancelRegistered: false,
              })),
            );
          },
          take: (reply, first) => merge(reply, first ? DEFAULT_SETTINGS : undefined),
        });
      } catch (error) {
        if (scope.alive) showNotice(`无法连接本地工作台：${errorText(error)}`, true);
      }
      if (scope.alive) setReady(true);
    })();
  }, []);

  // An information notice goes after its time; a new one restarts it. A
  // layout effect, so the time starts when the notice is drawn.
  useLayoutEffect(() => {
    if (notice.text === "" || notice.lasting || isErrorNotice(notice.text)) return;
    const id = notice.id;
    const timer = setTimeout(() => setNoticeState((current) => (current.id === id ? NO_NOTICE : current)), NOTICE_MS);
    return () => clearTimeout(timer);
  }, [notice.id]);

  // A poll reply is merged only while the snapshot still says recording: once
  // an event has ended the recording, a late reply must not bring it back.
  const poller = useMemo(
    () =>
      new Poller(
        RECORDING_POLL_MS,
        () => scope.call("get_status"),
        (reply) =>
          setStatus((previous) => (previous.sessionState === "recording" ? mergeStatus(previous, reply) : previous)),
      ),
    [],
  );
  const recording = desktop && status.sessionState === "recording";
  // A layout effect, so the poll stops in the same turn as the render that left the recording.
  useLayoutEffect(() => {
    if (!recording) return;
    poller.start();
    return () => poller.stop();
  }, [recording]);

  return useMemo(
    () => ({ status, setStatus, merge, notice: notice.text, setNotice, ready }),
    [status, notice.text, ready],
  );
}
