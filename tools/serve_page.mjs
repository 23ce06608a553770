// Serves the web build's page (a folder such as build/web) over HTTP: for `./play --web`
// and for the browser test.
//
// Usage: node tools/serve_page.mjs <folder> [host] [port]
// Host 127.0.0.1 and port 8080 unless given; port 0 takes a free one. Prints the page's
// address, and on host 0.0.0.0 the address of every network interface, for a phone on the
// same network. Only files inside the folder are served, never anything above it.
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
};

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
      const body = await readFile(file);
      response.writeHead(200, {
        "Content-Type": kTypes[extname(file)] || "application/octet-stream",
        "Cache-Control": "no-store",
      });
      response.end(body);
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
