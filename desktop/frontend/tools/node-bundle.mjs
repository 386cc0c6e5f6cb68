// Bundles TypeScript entry points for node (node runs no TypeScript itself):
// the test suites and the benchmark. npm packages stay imports.

import { mkdir, rm } from "node:fs/promises";
import { basename, join } from "node:path";
import * as esbuild from "esbuild";

/** Bundles each entry into `outdir` and returns the bundles' paths, in order. */
export async function bundleForNode(root, entries, outdir) {
  await rm(outdir, { recursive: true, force: true });
  await mkdir(outdir, { recursive: true });
  await esbuild.build({
    absWorkingDir: root,
    entryPoints: entries,
    bundle: true,
    platform: "node",
    format: "esm",
    target: "node20",
    packages: "external",
    jsx: "automatic",
    jsxImportSource: "preact",
    loader: { ".png": "file" },
    outdir,
    outExtension: { ".js": ".mjs" },
    sourcemap: "inline",
    logLevel: "warning",
  });
  return entries.map((entry) => join(outdir, basename(entry).replace(/\.tsx?$/, ".mjs")));
}
