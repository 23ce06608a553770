// What a build of the web page weighs and what its game logic costs in the browser.
//
// Usage: node bench/page_build.mjs [build/web folder ...]   (default build/web)
//
// For each folder: the bytes of every file the page downloads at start, raw, gzip and
// brotli (the server's own copies, tools/pack_page.mjs), and the game's own work per frame
// in headless Chromium as a phone (390x844, scale 3), without drawing: the page plays with
// the autopilot for 20 s and the smoothed `logicMs` of its debug state is sampled every
// half second over the last 15; the median is printed. Folders built with other flags
// (cmake --preset web -B build/web-oz -DCMAKE_CXX_FLAGS_RELEASE="-Oz -DNDEBUG") compare
// side by side.
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { launchBrowser, pageAddress, pageFiles, phoneContext, servePage, until } from "../tests/e2e/browser.mjs";

const folders = (process.argv.length > 2 ? process.argv.slice(2) : ["build/web"]).map((f) => resolve(f));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kb = (bytes) => (bytes / 1000).toFixed(1);

const browser = await launchBrowser();
try {
  for (const folder of folders) {
    let raw = 0, gzip = 0, brotli = 0;
    for (const name of pageFiles(folder).downloads) {
      const size = (suffix) => readFileSync(join(folder, name + suffix)).length;
      raw += size("");
      gzip += size(".gz");
      brotli += size(".br");
      console.log(`  ${name}: ${kb(size(""))} KB, ${kb(size(".gz"))} KB gzip, ${kb(size(".br"))} KB brotli`);
    }
    const server = await servePage(folder, { port: 0 });
    const context = await phoneContext(browser);
    const page = await context.newPage();
    await page.goto(pageAddress(server) + "?autopilot");
    await until(page, "the game", (s) => s.ready && s.scene !== "Start", 60);
    await new Promise((done) => setTimeout(done, 5000));
    const samples = [];
    for (let i = 0; i < 30; ++i) {
      samples.push((await page.evaluate(() => window.relicDebugState())).logicMs);
      await new Promise((done) => setTimeout(done, 500));
    }
    await context.close();
    server.close();
    console.log(`${folder}: ${kb(raw)} KB, ${kb(gzip)} KB gzip, ${kb(brotli)} KB brotli; ` +
                `logic ${median(samples).toFixed(2)} ms per frame (median of ${samples.length})`);
  }
} finally {
  await browser.close();
}
