// Builds the page and prints its figures (npm run bench).

import { spawn } from "node:child_process";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "../build.mjs";
import { bundleForNode } from "../tools/node-bundle.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const dist = join(root, ".cache", "bench-dist");
const files = await build(dist);
const [bench] = await bundleForNode(root, [join(root, "bench", "frontend.bench.ts")], join(root, ".cache", "bench"));
const child = spawn(process.execPath, [bench], {
  cwd: root,
  env: { ...process.env, ZORVANE_FRONTEND_DIST: dist, ZORVANE_FRONTEND_FILES: JSON.stringify(files) },
  stdio: "inherit",
});
child.on("exit", (code, signal) => process.exit(signal ? 1 : (code ?? 1)));
