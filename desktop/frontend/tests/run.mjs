// Runs one of the two test suites with node's test runner.
//
//   node tests/run.mjs unit       pure logic
//   node tests/run.mjs browser    the built page in headless Chromium
//
// The TypeScript test files are bundled with esbuild into .cache/tests first
// (node runs no TypeScript itself). The browser suite builds the page once
// into .cache/dist, unless ZORVANE_FRONTEND_DIST names a build to test.

import { spawn } from "node:child_process";
import { readdir } from "node:fs/promises";
import { availableParallelism } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "../build.mjs";
import { bundleForNode } from "../tools/node-bundle.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const suite = process.argv[2];
if (suite !== "unit" && suite !== "browser") {
  console.error("usage: node tests/run.mjs unit|browser");
  process.exit(2);
}

const sources = join(root, "tests", suite);
const tests = (await readdir(sources)).filter((name) => name.endsWith(".test.ts")).sort();
const files = await bundleForNode(
  root,
  tests.map((name) => join(sources, name)),
  join(root, ".cache", "tests", suite),
);

const env = { ...process.env };
if (suite === "browser" && !env.ZORVANE_FRONTEND_DIST) {
  env.ZORVANE_FRONTEND_DIST = join(root, ".cache", "dist");
  await build(env.ZORVANE_FRONTEND_DIST);
}
env.ZORVANE_FRONTEND_SCREENSHOTS ??= join(root, "screenshots");

// Each browser test file drives its own Chromium; one file per core.
const concurrency = Math.max(1, Math.min(files.length, availableParallelism()));
const child = spawn(process.execPath, ["--test", `--test-concurrency=${concurrency}`, ...files], {
  cwd: root,
  env,
  stdio: "inherit",
});
child.on("exit", (code, signal) => process.exit(signal ? 1 : (code ?? 1)));
