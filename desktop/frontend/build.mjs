// Builds the page into an output directory that holds exactly four files,
// which the desktop shell embeds:
//
//   index.html
//   assets/index-<hash>.js         the script bundle
//   assets/index-<hash>.css        the stylesheet
//   assets/128x128@2x-<hash>.png   the application icon
//
//   node build.mjs [--outdir <dir>]     (default: dist)

import { mkdir, readdir, rm, writeFile } from "node:fs/promises";
import { basename, dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import * as esbuild from "esbuild";

const here = dirname(fileURLToPath(import.meta.url));

export const PAGE_TITLE = "Zorvane｜本地语音工作台";
export const THEME_COLOUR = "#f4f7fb";

function page({ script, stylesheet, icon }) {
  return [
    "<!doctype html>",
    '<html lang="zh-CN">',
    "<head>",
    '<meta charset="UTF-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1">',
    `<meta name="theme-color" content="${THEME_COLOUR}">`,
    `<title>${PAGE_TITLE}</title>`,
    `<link rel="icon" type="image/png" href="/${icon}">`,
    `<link rel="stylesheet" href="/${stylesheet}">`,
    `<script defer src="/${script}"></script>`,
    "</head>",
    "<body>",
    '<div id="root"></div>',
    "</body>",
    "</html>",
    "",
  ].join("\n");
}

/** Builds into `outdir` and returns the four files' paths relative to it. */
export async function build(outdir) {
  const assets = join(outdir, "assets");
  // Only what an earlier build wrote is removed, so a mistyped directory loses nothing else.
  await rm(assets, { recursive: true, force: true });
  await rm(join(outdir, "index.html"), { force: true });
  await mkdir(assets, { recursive: true });

  const result = await esbuild.build({
    absWorkingDir: here,
    entryPoints: { index: "src/main.tsx" },
    bundle: true,
    minify: true,
    format: "iife",
    target: ["es2020", "chrome100", "safari15"],
    jsx: "automatic",
    jsxImportSource: "preact",
    loader: { ".png": "file" },
    outdir: assets,
    entryNames: "[name]-[hash]",
    assetNames: "[name]-[hash]",
    publicPath: "/assets",
    legalComments: "none",
    metafile: true,
    write: true,
    logLevel: "warning",
  });

  const written = Object.keys(result.metafile.outputs).map((file) => relative(outdir, resolve(here, file)));
  const find = (pattern) => {
    const matches = written.filter((file) => pattern.test(basename(file)));
    if (matches.length !== 1) throw new Error(`expected one output matching ${pattern}, found ${matches.length}`);
    return matches[0].split("\\").join("/");
  };
  const files = {
    script: find(/^index-[A-Z0-9]+\.js$/),
    stylesheet: find(/^index-[A-Z0-9]+\.css$/),
    icon: find(/^128x128@2x-[A-Z0-9]+\.png$/),
  };
  await writeFile(join(outdir, "index.html"), page(files));

  const present = (await readdir(assets)).map((name) => `assets/${name}`).sort();
  const expected = [files.script, files.stylesheet, files.icon].sort();
  if (present.join("\n") !== expected.join("\n")) {
    throw new Error(`unexpected build output: ${present.join(", ")}`);
  }
  return { page: "index.html", ...files };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const at = args.indexOf("--outdir");
  const outdir = resolve(at >= 0 && args[at + 1] ? args[at + 1] : join(here, "dist"));
  try {
    const files = await build(outdir);
    console.log(`frontend: built ${Object.values(files).join(", ")} in ${outdir}`);
  } catch (error) {
    console.error(`frontend: ${error instanceof Error ? error.message : error}`);
    process.exit(1);
  }
}
