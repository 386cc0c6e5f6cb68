// The page's only way to the desktop program: the bridge object the shell
// injects before any page script runs. Without it the page is a preview in an
// ordinary browser; commands then fail with a text of their own and listeners
// never fire.

import type { CommandName, Commands, EventName, Events } from "./types";

export interface BridgeEvent {
  event: string;
  payload: unknown;
}

export interface ZorvaneBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: BridgeEvent) => void): Promise<() => void>;
  label: string;
  /** The system the shell runs on ("linux"); absent from a shell that names none. */
  platform?: string;
}

declare global {
  interface Window {
    __ZORVANE__?: ZorvaneBridge;
  }
}

function bridge(): ZorvaneBridge | undefined {
  const candidate = typeof window === "undefined" ? undefined : window.__ZORVANE__;
  return candidate && typeof candidate.invoke === "function" && typeof candidate.listen === "function"
    ? candidate
    : undefined;
}

/** True inside the desktop shell, false in the preview. */
export function isDesktop(): boolean {
  return bridge() !== undefined;
}

/** The label of the window the page was loaded into ("main" in the preview). */
export function windowLabel(): string {
  const label = bridge()?.label;
  return typeof label === "string" ? label : "main";
}

/** The system the shell says it runs on, or null in the preview and from a shell that names none. */
export function platformName(): string | null {
  const platform = bridge()?.platform;
  return typeof platform === "string" ? platform : null;
}

/** The arguments after the command name: none, or the command's object. */
export type CommandArgs<K extends CommandName> = keyof Commands[K]["args"] extends never
  ? []
  : {} extends Commands[K]["args"]
    ? [Commands[K]["args"]?]
    : [Commands[K]["args"]];

/** Calls a command; a command without arguments is sent an empty object. */
export function invoke<K extends CommandName>(command: K, ...args: CommandArgs<K>): Promise<Commands[K]["reply"]> {
  const shell = bridge();
  if (!shell) return Promise.reject(`当前是预览页面，无法调用 ${command}。`);
  try {
    return shell.invoke(command, (args[0] ?? {}) as Record<string, unknown>) as Promise<Commands[K]["reply"]>;
  } catch (error) {
    return Promise.reject(error);
  }
}

/** Starts listening; resolves with the function that stops it again. */
export function listen<E extends EventName>(event: E, handler: (payload: Events[E]) => void): Promise<() => void> {
  const shell = bridge();
  if (!shell) return Promise.resolve(() => {});
  try {
    return shell.listen(event, (message) => handler(message?.payload as Events[E]));
  } catch (error) {
    return Promise.reject(error);
  }
}

/** A command's failure as the text shown to the user. */
export function errorText(error: unknown): string {
  return String(error);
}
