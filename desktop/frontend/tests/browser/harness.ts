// Serves the built page from 127.0.0.1 with the production content-security
// policy, drives it in Debian's headless Chromium, and installs the fake
// bridge before the page's scripts. A page error, a console error, a CSP
// violation or a command the fake does not know fails the test on close.

import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { mkdirSync } from "node:fs";
import { type AddressInfo } from "node:net";
import { createServer, type Server } from "node:http";
import { extname, join, normalize } from "node:path";
import { type Browser, type Page, chromium } from "playwright-core";
import { type FakeConfig, type Reply, installFakeBridge } from "./fake-bridge";

export const CONTENT_SECURITY_POLICY = [
  "default-src 'self'",
  "connect-src ipc: http://ipc.localhost http://127.0.0.1:1420 ws://127.0.0.1:1420",
  "style-src 'self' 'unsafe-inline'",
  "img-src 'self' data:",
  "font-src 'self'",
  "script-src 'self'",
  "object-src 'none'",
  "base-uri 'self'",
  "frame-ancestors 'none'",
].join("; ");

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
};

export const SCREENSHOT_DIR = process.env.ZORVANE_FRONTEND_SCREENSHOTS ?? join(process.cwd(), "screenshots");

function distDir(): string {
  const dir = process.env.ZORVANE_FRONTEND_DIST;
  if (!dir) throw new Error("ZORVANE_FRONTEND_DIST is not set; run the tests through tests/run.mjs");
  return dir;
}

/** An empty page of the same origin that pooled pages rest on between tests. */
const BLANK_PATH = "/blank";

async function serve(root: string): Promise<Server> {
  const server = createServer(async (request, response) => {
    const path = new URL(request.url ?? "/", "http://127.0.0.1").pathname;
    if (path === BLANK_PATH) {
      response.writeHead(200, { "Content-Type": TYPES[".html"] as string, "Content-Security-Policy": CONTENT_SECURITY_POLICY });
      response.end('<!doctype html><title>blank</title><link rel="icon" href="data:,">');
      return;
    }
    const file = normalize(join(root, path === "/" ? "index.html" : path));
    try {
      if (!file.startsWith(normalize(root))) throw new Error("outside");
      const body = await readFile(file);
      response.writeHead(200, {
        "Content-Type": TYPES[extname(file)] ?? "application/octet-stream",
        "Content-Security-Policy": CONTENT_SECURITY_POLICY,
        "Cache-Control": "no-store",
      });
      response.end(body);
    } catch {
      response.writeHead(404, { "Content-Security-Policy": CONTENT_SECURITY_POLICY });
      response.end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  return server;
}

export interface OpenOptions {
  /** "main" (default), "overlay", or null for the preview without a bridge. */
  label?: string | null;
  /** The system the bridge names ("linux"); none by default. */
  platform?: string;
  replies?: Record<string, Reply>;
  viewport?: { width: number; height: number };
  /** Installs Playwright's clock, paused, so timers run only when the test says. */
  clock?: boolean;
  /** Events whose listener registration the fake holds until `releaseListener`. */
  heldListeners?: string[];
}

export interface Call {
  command: string;
  args: unknown;
}

export class App {
  constructor(
    readonly page: Page,
    private readonly errors: string[],
    private readonly clocked: boolean,
    private readonly release: (clean: boolean) => Promise<void>,
  ) {}

  /** The commands invoked so far, optionally only those of one name. */
  async calls(command?: string): Promise<Call[]> {
    const calls = await this.page.evaluate(() => window.__fake.calls);
    return command ? calls.filter((call) => call.command === command) : calls;
  }

  async commandNames(): Promise<string[]> {
    return (await this.calls()).map((call) => call.command);
  }

  async log(): Promise<string[]> {
    return this.page.evaluate(() => window.__fake.log);
  }

  async emit(event: string, payload: unknown): Promise<void> {
    await this.page.evaluate(([name, value]) => window.__fake.emit(name as string, value), [event, payload] as const);
  }

  async reply(command: string, reply: Reply): Promise<void> {
    await this.page.evaluate(([name, value]) => {
      window.__fake.replies[name as string] = value as Reply;
    }, [command, reply] as const);
  }

  async settle(command: string, outcome: { value: unknown } | { error: string }): Promise<void> {
    await this.page.evaluate(([name, value]) => window.__fake.settle(name as string, value as never), [
      command,
      outcome,
    ] as const);
  }

  async pending(command: string): Promise<number> {
    return this.page.evaluate((name) => window.__fake.pendingCount(name), command);
  }

  async listeners(event: string): Promise<number> {
    return this.page.evaluate((name) => window.__fake.count(name), event);
  }

  async heldListeners(event: string): Promise<number> {
    return this.page.evaluate((name) => window.__fake.heldCount(name), event);
  }

  async releaseListener(event: string): Promise<void> {
    await this.page.evaluate((name) => window.__fake.releaseListener(name), event);
  }

  /** Lets effects, timers and replies run: through the paused clock when there is one. */
  async settleUi(milliseconds = 50): Promise<void> {
    if (this.clocked) await this.page.clock.runFor(milliseconds);
    else await this.page.waitForTimeout(milliseconds);
  }

  /** Selects a tab; with the clock paused, lets its start-up effects run too. */
  async tab(caption: string): Promise<void> {
    await this.page.getByRole("navigation", { name: "主要页面" }).getByRole("button", { name: caption }).click();
    if (this.clocked) await this.settleUi();
  }

  notice() {
    return this.page.locator(".notice:not(.notice--inline)");
  }

  async screenshot(name: string): Promise<void> {
    mkdirSync(SCREENSHOT_DIR, { recursive: true });
    await this.page.screenshot({ path: join(SCREENSHOT_DIR, `${name}.png`), fullPage: false, omitBackground: true });
  }

  /** Checks that nothing went wrong in the page; the page goes back to the pool when clean. */
  async close(): Promise<void> {
    let clean = false;
    try {
      const fake = await this.page.evaluate(() => ({
        violations: window.__fake.violations,
        unexpected: window.__fake.unexpected,
      }));
      assert.deepEqual(this.errors, [], "page errors");
      assert.deepEqual(fake.violations, [], "content-security-policy violations");
      assert.deepEqual(fake.unexpected, [], "commands the test did not expect");
      clean = true;
    } finally {
      await this.release(clean);
    }
  }
}

interface PooledPage {
  page: Page;
  errors: string[];
  script: { dispose(): Promise<void> } | null;
}

/**
 * Opening a page costs a new renderer; navigating an open one is cheap. So
 * each harness keeps one idle page with Playwright's clock and one without,
 * and every test navigates it afresh (a new document: no state survives).
 */
export class Harness {
  private readonly idle = new Map<boolean, PooledPage>();

  private constructor(
    private readonly server: Server,
    private readonly browser: Browser,
  ) {}

  static async start(): Promise<Harness> {
    const server = await serve(distDir());
    const browser = await chromium.launch({
      executablePath: process.env.ZORVANE_CHROMIUM ?? "/usr/bin/chromium",
      headless: true,
      args: [
        "--no-sandbox",
        "--disable-gpu",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--no-first-run",
        "--disable-quic",
      ],
    });
    return new Harness(server, browser);
  }

  get url(): string {
    return `http://127.0.0.1:${(this.server.address() as AddressInfo).port}/`;
  }

  private async newPage(clock: boolean): Promise<PooledPage> {
    const context = await this.browser.newContext({
      viewport: { width: 1120, height: 900 },
      deviceScaleFactor: 1,
      locale: "zh-CN",
      timezoneId: "Asia/Shanghai",
      // Endless pulses and level bars would keep every page repainting.
      reducedMotion: "reduce",
    });
    const page = await context.newPage();
    const pooled: PooledPage = { page, errors: [], script: null };
    page.on("pageerror", (error) => pooled.errors.push(`page error: ${error.message}`));
    page.on("console", (message) => {
      if (message.type() === "error") pooled.errors.push(`console error: ${message.text()}`);
    });
    if (clock) {
      // The clock runs from its install until the pause; starting it an hour
      // early keeps the pause ahead of it however slowly a loaded machine
      // gets there (nothing is scheduled on the blank page meanwhile).
      await page.clock.install({ time: new Date("2025-03-01T08:30:00+08:00") });
      await page.clock.pauseAt(new Date("2025-03-01T09:30:01+08:00"));
    }
    return pooled;
  }

  async open(options: OpenOptions = {}): Promise<App> {
    const clock = options.clock === true;
    const pooled = this.idle.get(clock) ?? (await this.newPage(clock));
    this.idle.delete(clock);
    const { page } = pooled;
    pooled.errors.length = 0;
    await pooled.script?.dispose();
    const config: FakeConfig = {
      label: options.label === undefined ? "main" : options.label,
      ...(options.platform === undefined ? {} : { platform: options.platform }),
      replies: options.replies ?? {},
      heldListeners: options.heldListeners ?? [],
    };
    pooled.script = (await page.addInitScript(installFakeBridge, config)) as unknown as PooledPage["script"];
    await page.setViewportSize(options.viewport ?? { width: 1120, height: 900 });
    await page.goto(this.url);
    const app = new App(page, pooled.errors, clock, async (clean) => {
      await page.goto(new URL(BLANK_PATH, this.url).href);
      if (clean && !this.idle.has(clock)) this.idle.set(clock, pooled);
      else await page.context().close();
    });
    await app.settleUi();
    return app;
  }

  async stop(): Promise<void> {
    this.idle.clear();
    await this.browser.close();
    await new Promise((resolve) => this.server.close(resolve));
  }
}
