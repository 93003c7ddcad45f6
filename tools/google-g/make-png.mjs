// Draws the multicoloured "G" of the Google sign-in button and writes it as an RGBA PNG
// (web/public/google-g.png by default). Run: node tools/google-g/make-png.mjs [output path]
import { writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { deflateSync } from "node:zlib";

const WIDTH = 200;
const HEIGHT = 204;
// Each pixel is the average of SAMPLES x SAMPLES points, which smooths the curved edges.
const SAMPLES = 4;

const CX = WIDTH / 2;
const CY = HEIGHT / 2;
const OUTER = 96;
const INNER = 58;
const BAR_HALF = 19;

const RED = [234, 67, 53];
const YELLOW = [251, 188, 5];
const GREEN = [52, 168, 83];
const BLUE = [66, 133, 244];

// Colour of one sample point, or null where the mark is transparent. Angles are in degrees,
// counter-clockwise from the right-hand side as on paper, so the opening of the G sits at 0..42.
function colourAt(x, y) {
  const dx = x - CX;
  const dy = CY - y;
  const distance = Math.hypot(dx, dy);
  if (distance > OUTER) return null;
  if (dx >= -1 && Math.abs(dy) <= BAR_HALF) return BLUE;
  if (distance < INNER) return null;
  const angle = (Math.atan2(dy, dx) * 180) / Math.PI;
  if (angle >= 0 && angle < 42) return null;
  if (angle >= 42 && angle < 148) return RED;
  if (angle >= 148 || angle < -146) return YELLOW;
  if (angle < -44) return GREEN;
  return BLUE;
}

function drawPixels() {
  const rows = Buffer.alloc((WIDTH * 4 + 1) * HEIGHT);
  for (let py = 0; py < HEIGHT; py++) {
    const row = py * (WIDTH * 4 + 1);
    rows[row] = 0; // no filter
    for (let px = 0; px < WIDTH; px++) {
      let r = 0;
      let g = 0;
      let b = 0;
      let covered = 0;
      for (let sy = 0; sy < SAMPLES; sy++) {
        for (let sx = 0; sx < SAMPLES; sx++) {
          const colour = colourAt(
            px + (sx + 0.5) / SAMPLES,
            py + (sy + 0.5) / SAMPLES,
          );
          if (!colour) continue;
          r += colour[0];
          g += colour[1];
          b += colour[2];
          covered++;
        }
      }
      const at = row + 1 + px * 4;
      if (covered > 0) {
        // Straight (not premultiplied) alpha: the colour is the average of the covered samples.
        rows[at] = Math.round(r / covered);
        rows[at + 1] = Math.round(g / covered);
        rows[at + 2] = Math.round(b / covered);
        rows[at + 3] = Math.round((covered * 255) / (SAMPLES * SAMPLES));
      }
    }
  }
  return rows;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

const header = Buffer.alloc(13);
header.writeUInt32BE(WIDTH, 0);
header.writeUInt32BE(HEIGHT, 4);
header[8] = 8; // bits per channel
header[9] = 6; // RGBA
const png = Buffer.concat([
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
  chunk("IHDR", header),
  chunk("IDAT", deflateSync(drawPixels(), { level: 9 })),
  chunk("IEND", Buffer.alloc(0)),
]);

const here = dirname(fileURLToPath(import.meta.url));
const output =
  process.argv[2] ?? join(here, "..", "..", "web", "public", "google-g.png");
writeFileSync(output, png);
console.log(`wrote ${output} (${WIDTH}x${HEIGHT}, ${png.length} bytes)`);
