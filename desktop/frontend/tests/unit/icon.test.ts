// The committed application icon is a 256 x 256 RGBA PNG and holds exactly
// what tools/draw-icon.mjs draws.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { pathToFileURL } from "node:url";
import { inflateSync } from "node:zlib";

function decode(png: Buffer) {
  assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], "PNG signature");
  let offset = 8;
  let header: Buffer | null = null;
  const data: Buffer[] = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString("ascii", offset + 4, offset + 8);
    const body = png.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") header = body;
    if (type === "IDAT") data.push(body);
    offset += 12 + length;
  }
  assert.ok(header, "IHDR");
  return {
    width: header.readUInt32BE(0),
    height: header.readUInt32BE(4),
    depth: header[8],
    colour: header[9],
    pixels: inflateSync(Buffer.concat(data)),
  };
}

test("the icon is 256 x 256 RGBA and matches its drawing", async () => {
  const root = process.cwd();
  const committed = decode(readFileSync(join(root, "src/assets/128x128@2x.png")));
  assert.deepEqual([committed.width, committed.height, committed.depth, committed.colour], [256, 256, 8, 6]);
  const tool = (await import(pathToFileURL(join(root, "tools/draw-icon.mjs")).href)) as { drawIcon(): Buffer };
  const drawn = decode(tool.drawIcon());
  assert.ok(committed.pixels.equals(drawn.pixels), "run `node tools/draw-icon.mjs` after changing the drawing");
});
