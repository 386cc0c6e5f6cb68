// A window's status snapshot, kept current from the first `get_status`, the
// status and cancel-requested events, and the poll while a recording runs.

import { useCallback, useEffect, useLayoutEffect, useMemo, useState } from "preact/hooks";
import { errorText, isDesktop } from "../bridge";
import { DEFAULT_SETTINGS, INITIAL_STATUS, RECORDING_POLL_MS } from "../logic/constants";
import { CANCELLING_MESSAGE } from "../logic/overlay";
import { Poller, mergeStatus } from "../logic/status";
import type { HostStatus, Settings } from "../types";
import { takeFirstStatus } from "./first-status";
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

export function useStatusStore(): StatusStore {
  const desktop = isDesktop();
  const scope = useScope();
  const [status, setStatus] = useState<HostStatus>(INITIAL_STATUS);
  const [notice, setNotice] = useState(desktop ? "" : PREVIEW_NOTICE);
  const [ready, setReady] = useState(!desktop);

  const merge = useCallback(
    (patch: unknown, fallback?: Settings) => setStatus((previous) => mergeStatus(previous, patch, fallback)),
    [],
  );

  useEffect(() => {
    if (!desktop) return;
    void (async () => {
      try {
        merge(await scope.guard(takeFirstStatus()), DEFAULT_SETTINGS);
        await scope.listen("zorvane://status", (payload) => merge(payload));
        await scope.listen("zorvane://cancel-requested", () =>
          setStatus((previous) => ({
            ...previous,
            message: CANCELLING_MESSAGE,
            cancelAvailable: false,
            escapeCancelRegistered: false,
          })),
        );
      } catch (error) {
        if (scope.alive) setNotice(`无法连接本地工作台：${errorText(error)}`);
      }
      if (scope.alive) setReady(true);
    })();
  }, []);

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
    () => ({ status, setStatus, merge, notice, setNotice, ready }),
    [status, notice, ready],
  );
}
