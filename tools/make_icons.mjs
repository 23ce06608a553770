// Makes the page's icons (web/icons/icon-512.png, -192 and -48) from a picture the game
// draws of itself: the native binary's screenshot of the explorer at the first site, a
// square cut from the middle of the phone-sized frame (below the HUD), scaled down by
// averaging. Run it after changing the look of the world, with the native build done:
//
//   node tools/make_icons.mjs [build/native/relicroad]
//
// It starts the game under xvfb-run when there is no display.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { deflateSync, inflateSync } from "node:zlib";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const binary = resolve(process.argv[2] || join(root, "build/native/relicroad"));
const kSizes = [512, 192, 48];
// The square cut from the 1080x1920 frame: the explorer and the edge of the first site.
const kCut = { x: 240, y: 600, size: 600 };

// --- PNG, 8-bit RGB or RGBA, as the game writes it ---------------------------------------

function decodePng(bytes) {
  let width = 0, height = 0, channels = 0;
  const data = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 6) || body[12] !== 0) throw new Error("unexpected PNG format");
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === "IDAT") {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? pixels[y * stride + i - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const c = y > 0 && i >= channels ? pixels[(y - 1) * stride + i - channels] : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predicted = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      pixels[y * stride + i] = (line[i] + predicted) & 255;
    }
  }
  return { width, height, channels, pixels };
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, "latin1");
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, tail]);
}
function encodePng(size, rgb) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;
  header[9] = 2;  // RGB: an icon is opaque
  const raw = Buffer.alloc(size * (size * 3 + 1));
  for (let y = 0; y < size; ++y) rgb.copy(raw, y * (size * 3 + 1) + 1, y * size * 3, (y + 1) * size * 3);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header),
                        chunk("IDAT", deflateSync(raw, { level: 9 })), chunk("IEND", Buffer.alloc(0))]);
}

// The cut averaged down to size x size.
function scaled(picture, size) {
  const out = Buffer.alloc(size * size * 3);
  const step = kCut.size / size;
  for (let y = 0; y < size; ++y)
    for (let x = 0; x < size; ++x) {
      const sum = [0, 0, 0];
      let n = 0;
      for (let sy = Math.floor(y * step); sy < Math.floor((y + 1) * step); ++sy)
        for (let sx = Math.floor(x * step); sx < Math.floor((x + 1) * step); ++sx) {
          const at = ((kCut.y + sy) * picture.width + kCut.x + sx) * picture.channels;
          for (let c = 0; c < 3; ++c) sum[c] += picture.pixels[at + c];
          ++n;
        }
      for (let c = 0; c < 3; ++c) out[(y * size + x) * 3 + c] = Math.round(sum[c] / n);
    }
  return out;
}

const work = mkdtempSync(join(tmpdir(), "relic-icons-"));
try {
  const shot = join(work, "shot.png");
  const game = [binary, "--seconds", "4", "--press", "CanvasControl.LevelStart@0.5", "--axis", "-0.6,0.5@1",
                "--axis", "0,0@2.2", "--data-dir", join(work, "data"), "--size", "1080x1920", "--screenshot", shot];
  const display = process.env.DISPLAY || process.env.WAYLAND_DISPLAY;
  execFileSync(display ? game[0] : "xvfb-run", display ? game.slice(1) : ["-a", ...game], { stdio: "inherit" });
  const picture = decodePng(readFileSync(shot));
  for (const size of kSizes) {
    const file = join(root, "web/icons", `icon-${size}.png`);
    writeFileSync(file, encodePng(size, scaled(picture, size)));
    console.log(`wrote ${file}`);
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
