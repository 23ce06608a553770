// Packs the web build's page for serving: the last step of the `web` build.
//
// Usage: node tools/pack_page.mjs <web folder of the sources> <build folder>
//
// The files the page loads at start (the game's relicroad.js, .wasm and .data, and the
// page's shell.js) are copied under names that carry a hash of their contents
// (relicroad.1a2b3c4d5e.wasm), so a server may let browsers keep them for ever: a new
// build makes new names. index.html and the service worker (sw.js) are written from their
// templates in the web folder with those names filled in (@relicroad.wasm@ and so on;
// @version@ is a hash of them all, @files@ the list the service worker keeps for offline
// play), beside the manifest and the icons. Every file but the pictures also gets a brotli
// (.br) and a gzip (.gz) copy at the strongest setting, which tools/serve_page.mjs sends
// to browsers that take them. Hashed files of earlier builds are removed. page.json lists
// what the page downloads, with the version, for the tests and the benchmarks.
import { createHash } from "node:crypto";
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";

const [webFolder, buildFolder] = process.argv.slice(2);
if (!webFolder || !buildFolder) {
  console.error("usage: node tools/pack_page.mjs <web folder> <build folder>");
  process.exit(2);
}

// Loaded at start, under hashed names.
const kHashed = ["relicroad.js", "relicroad.wasm", "relicroad.data", "shell.js"];
// Written from templates in the web folder.
const kTemplates = ["index.html", "sw.js"];
const kHashedName = /^(relicroad|shell)\.[0-9a-f]{10}\.(js|wasm|data)(\.br|\.gz)?$/;

const hashOf = (bytes) => createHash("sha256").update(bytes).digest("hex").slice(0, 10);

// Writes a file only when its contents change, with its compressed copies beside it.
function put(name, bytes) {
  const path = join(buildFolder, name);
  if (existsSync(path) && existsSync(path + ".br") && readFileSync(path).equals(bytes)) return;
  writeFileSync(path, bytes);
  if (name.endsWith(".png")) return;
  writeFileSync(path + ".gz", gzipSync(bytes, { level: 9 }));
  writeFileSync(path + ".br", brotliCompressSync(bytes, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  }));
}

const source = (name) => {
  const fromWeb = join(webFolder, name);
  return readFileSync(existsSync(fromWeb) ? fromWeb : join(buildFolder, name));
};

const names = {};
for (const name of kHashed) {
  const bytes = source(name);
  const dot = name.lastIndexOf(".");
  names[name] = `${name.slice(0, dot)}.${hashOf(bytes)}${name.slice(dot)}`;
  put(names[name], bytes);
}
const version = hashOf(Object.values(names).join(" ") + readFileSync(join(webFolder, "index.html")));

// The manifest and the icons keep their names; the service worker keeps them too.
const icons = readdirSync(join(webFolder, "icons")).filter((n) => n.endsWith(".png")).sort();
mkdirSync(join(buildFolder, "icons"), { recursive: true });
for (const icon of icons) put(`icons/${icon}`, readFileSync(join(webFolder, "icons", icon)));
put("manifest.webmanifest", readFileSync(join(webFolder, "manifest.webmanifest")));

const offline = ["./", ...Object.values(names), "manifest.webmanifest", ...icons.map((n) => `icons/${n}`)];
const fill = (text) =>
  text.replace(/@([a-z.]+)@/g, (whole, key) => {
    if (key === "version") return version;
    if (key === "files") return JSON.stringify(offline);
    if (key === "names") return JSON.stringify(names);
    return names[key] ?? whole;
  });
for (const name of kTemplates) put(name, Buffer.from(fill(readFileSync(join(webFolder, name), "utf8"))));

// Earlier builds' hashed files go.
const current = new Set(Object.values(names));
for (const name of readdirSync(buildFolder))
  if (kHashedName.test(name) && !current.has(name.replace(/\.(br|gz)$/, ""))) rmSync(join(buildFolder, name));

const downloads = ["index.html", names["shell.js"], names["relicroad.js"], names["relicroad.wasm"],
                   names["relicroad.data"]];
writeFileSync(join(buildFolder, "page.json"), JSON.stringify({ version, names, downloads, offline }, null, 2) + "\n");
