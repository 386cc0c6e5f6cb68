// Draws the application icon (256 x 256, RGBA PNG): a blue rounded square
// with a white five-bar voice wave. Run it to rewrite src/assets/128x128@2x.png
// after changing the drawing; the unit tests check that the two agree.
//
//   node tools/draw-icon.mjs

import { writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { deflateSync } from "node:zlib";

const SIZE = 256;
const SAMPLES = 4; // per axis, for anti-aliased edges

/** Signed distance from (x, y) to a rounded rectangle given by its centre, half size and radius. */
function roundedRect(x, y, cx, cy, hw, hh, r) {
  const qx = Math.abs(x - cx) - hw + r;
  const qy = Math.abs(y - cy) - hh + r;
  const outside = Math.hypot(Math.max(qx, 0), Math.max(qy, 0));
  return outside + Math.min(Math.max(qx, qy), 0) - r;
}

const BAR_WIDTH = 24;
const BAR_GAP = 14;
const BAR_HEIGHTS = [60, 112, 150, 100, 58];

function inWave(x, y) {
  const total = BAR_HEIGHTS.length * BAR_WIDTH + (BAR_HEIGHTS.length - 1) * BAR_GAP;
  let left = (SIZE - total) / 2;
  for (const height of BAR_HEIGHTS) {
    const d = roundedRect(x, y, left + BAR_WIDTH / 2, SIZE / 2, BAR_WIDTH / 2, height / 2, BAR_WIDTH / 2);
    if (d <= 0) return true;
    left += BAR_WIDTH + BAR_GAP;
  }
  return false;
}

function mix(a, b, t) {
  return a.map((value, index) => value + (b[index] - value) * t);
}

const TOP = [96, 156, 255];
const BOTTOM = [29, 78, 216];

/** Colour and coverage of one sample point. */
function sample(x, y) {
  if (roundedRect(x, y, SIZE / 2, SIZE / 2, SIZE / 2, SIZE / 2, 58) > 0) return null;
  if (inWave(x, y)) return [255, 255, 255];
  const t = Math.min(1, Math.max(0, (x * 0.35 + y) / (SIZE * 1.35)));
  let colour = mix(TOP, BOTTOM, t);
  // A soft glow behind the wave lifts it off the background.
  const glow = Math.max(0, 1 - Math.hypot(x - SIZE / 2, y - SIZE / 2) / 130);
  colour = mix(colour, [147, 197, 253], glow * 0.28);
  return colour;
}

export function drawIcon() {
  const rows = Buffer.alloc(SIZE * (SIZE * 4 + 1));
  for (let py = 0; py < SIZE; py += 1) {
    const rowStart = py * (SIZE * 4 + 1);
    rows[rowStart] = 0; // filter: none
    for (let px = 0; px < SIZE; px += 1) {
      let r = 0;
      let g = 0;
      let b = 0;
      let covered = 0;
      for (let sy = 0; sy < SAMPLES; sy += 1) {
        for (let sx = 0; sx < SAMPLES; sx += 1) {
          const colour = sample(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES);
          if (!colour) continue;
          r += colour[0];
          g += colour[1];
          b += colour[2];
          covered += 1;
        }
      }
      const offset = rowStart + 1 + px * 4;
      if (covered > 0) {
        rows[offset] = Math.round(r / covered);
        rows[offset + 1] = Math.round(g / covered);
        rows[offset + 2] = Math.round(b / covered);
      }
      rows[offset + 3] = Math.round((covered / (SAMPLES * SAMPLES)) * 255);
    }
  }
  return encodePng(SIZE, SIZE, rows);
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

function encodePng(width, height, rows) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(rows, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

export const ICON_PATH = fileURLToPath(new URL("../src/assets/128x128@2x.png", import.meta.url));

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  writeFileSync(ICON_PATH, drawIcon());
  console.log(`wrote ${ICON_PATH}`);
}
