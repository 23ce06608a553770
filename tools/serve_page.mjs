// Serves the web build's page (a folder such as build/web) over HTTP: for `./play --web`
// and for the browser test.
//
// Usage: node tools/serve_page.mjs <folder> [host] [port]
// Host 127.0.0.1 and port 8080 unless given; port 0 takes a free one. Prints the page's
// address, and on host 0.0.0.0 the address of every network interface, for a phone on the
// same network. Only files inside the folder are served, never anything above it.
//
// tools/pack_page.mjs leaves a brotli (.br) and a gzip (.gz) copy beside each file: a
// browser that takes one gets it, as it is, with Content-Encoding and `Vary:
// Accept-Encoding`. Files with a hashed name (relicroad.1a2b3c4d5e.wasm) never change, so
// browsers may keep them a year without asking again (immutable); every other file is
// asked again each time (no-cache) and answered 304 Not Modified when its ETag still holds.
import { createHash } from "node:crypto";
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { networkInterfaces } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const kTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".png": "image/png",
  ".json": "application/json",
  ".webmanifest": "application/manifest+json",
};
const kHashedName = /\.[0-9a-f]{10}\.[a-z]+$/;

// The encodings a request takes, best first, among the copies the packer writes.
function encodingsOf(request) {
  const accepted = String(request.headers["accept-encoding"] || "");
  const takes = (name) => new RegExp(`(^|[\\s,])${name}(?!;q=0(\\.0*)?(,|$))`).test(accepted);
  return [["br", ".br"], ["gzip", ".gz"]].filter(([name]) => takes(name));
}

// Starts serving `folder`; `pages` maps more paths to HTML texts of their own. Resolves to
// the listening server once it listens.
export async function servePage(folder, { host = "127.0.0.1", port = 8080, pages = {} } = {}) {
  const root = resolve(folder);
  const server = createServer(async (request, response) => {
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, "http://page").pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    if (path in pages) {
      response.writeHead(200, { "Content-Type": kTypes[".html"], "Cache-Control": "no-store" }).end(pages[path]);
      return;
    }
    const file = normalize(join(root, path === "/" ? "index.html" : path));
    try {
      if (!file.startsWith(root + "/") || !(await stat(file)).isFile()) throw new Error("not a file of the page");
      let body = null;
      let encoding = null;
      for (const [name, suffix] of encodingsOf(request)) {
        body = await readFile(file + suffix).catch(() => null);
        if (body) {
          encoding = name;
          break;
        }
      }
      body ??= await readFile(file);
      const headers = {
        "Content-Type": kTypes[extname(file)] || "application/octet-stream",
        "Cache-Control": kHashedName.test(file) ? "public, max-age=31536000, immutable" : "no-cache",
        ETag: `"${createHash("sha1").update(body).digest("hex").slice(0, 16)}${encoding ? "-" + encoding : ""}"`,
        Vary: "Accept-Encoding",
      };
      if (encoding) headers["Content-Encoding"] = encoding;
      if (request.headers["if-none-match"] === headers.ETag) {
        response.writeHead(304, headers).end();
        return;
      }
      headers["Content-Length"] = body.length;
      response.writeHead(200, headers);
      response.end(request.method === "HEAD" ? undefined : body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((listening, failed) => {
    server.once("error", failed);
    server.listen(port, host, listening);
  });
  return server;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [folder, host = "127.0.0.1", port = "8080"] = process.argv.slice(2);
  if (!folder) {
    console.error("usage: node tools/serve_page.mjs <folder> [host] [port]");
    process.exit(2);
  }
  try {
    const server = await servePage(folder, { host, port: Number(port) });
    const shown = server.address().port;
    if (host === "0.0.0.0") {
      console.log(`Serving ${folder} to the local network on port ${shown}; open on a phone:`);
      for (const addresses of Object.values(networkInterfaces()))
        for (const a of addresses || [])
          if (a.family === "IPv4" && !a.internal) console.log(`  http://${a.address}:${shown}/`);
      console.log(`and on this machine: http://127.0.0.1:${shown}/`);
    } else {
      console.log(`Serving ${folder} on http://${host}:${shown}/`);
    }
    console.log("Ctrl-C stops it.");
  } catch (error) {
    console.error(`Cannot serve on ${host}:${port}: ${error.message}`);
    process.exit(1);
  }
}
