// Cold start of the web page on a slow phone network: navigation to the menu on the
// "fast 3G" profile (1.6 Mbit/s down at 90 %, 750 kbit/s up at 90 %, 562.5 ms round
// trips, as Chromium's developer tools define it), with the project's server.
//
// Usage: node bench/page_load.mjs [build/web folder] [loads]   (default build/web, 5)
//
// Each load is a first visit: a fresh browser context (empty cache, no service worker) as
// a phone (390x844, scale 3, touch) in headless Chromium, throttled through the developer
// tools' network emulation. It prints every load's time from navigation to the menu
// (relicShell.readyAt) and to the last byte of the start's downloads, the bytes that came
// over the network and the files asked for more than once, then the median; for the first
// load (every load with $RELIC_WATERFALL set) the waterfall: each file with the times it was
// asked for, answered and in, from the first request. Budget: 3.5 s.
import { resolve } from "node:path";
import { launchBrowser, pageAddress, phoneContext, servePage } from "../tests/e2e/browser.mjs";

const folder = resolve(process.argv[2] || "build/web");
const loads = Number(process.argv[3] || 5);
const kFast3G = {
  offline: false,
  latency: 562.5,
  downloadThroughput: (1.6 * 1000 * 1000 * 0.9) / 8,
  uploadThroughput: (750 * 1000 * 0.9) / 8,
};
const kBudgetMs = 3500;

const server = await servePage(folder, { port: 0 });
const browser = await launchBrowser();
const times = [];
try {
  for (let i = 1; i <= loads; ++i) {
    const context = await phoneContext(browser, { serviceWorkers: "block" });
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send("Network.enable");
    await cdp.send("Network.emulateNetworkConditions", kFast3G);
    let bytes = 0;
    const asked = {};
    const encodings = new Set();
    let first = null;
    let last = 0;
    const files = {};  // request id -> the file's name, and when it was asked, answered and in
    cdp.on("Network.requestWillBeSent", (e) => {
      first ??= e.timestamp;
      files[e.requestId] = { name: new URL(e.request.url).pathname.slice(1) || "index.html", asked: e.timestamp };
    });
    cdp.on("Network.loadingFinished", (e) => {
      bytes += e.encodedDataLength;
      last = Math.max(last, e.timestamp);
      if (files[e.requestId]) Object.assign(files[e.requestId], { done: e.timestamp, bytes: e.encodedDataLength });
    });
    cdp.on("Network.responseReceived", (e) => {
      if (files[e.requestId]) files[e.requestId].answered = e.timestamp;
      const name = new URL(e.response.url).pathname.slice(1) || "index.html";
      asked[name] = (asked[name] || 0) + 1;
      const encoding = e.response.headers["Content-Encoding"] || e.response.headers["content-encoding"];
      if (encoding) encodings.add(encoding);
    });
    await page.goto(pageAddress(server));
    await page.waitForFunction(() => window.relicShell && window.relicShell.readyAt !== null, null, { timeout: 120000 });
    const readyAt = await page.evaluate(() => window.relicShell.readyAt);
    times.push(readyAt);
    const downloaded = (last - first) * 1000;
    const twice = Object.entries(asked).filter(([, n]) => n > 1).map(([name]) => name);
    console.log(`load ${i}: ${Math.round(readyAt)} ms to the menu (the last byte in at ${Math.round(downloaded)} ms), ` +
                `${(bytes / 1000).toFixed(1)} KB over the network ` +
                `(${[...encodings].join(", ") || "identity"}), ${Object.keys(asked).length} files` +
                (twice.length ? `, asked twice: ${twice.join(", ")}` : ""));
    if (i === 1 || process.env.RELIC_WATERFALL) {
      const ms = (t) => (t === undefined ? "     -" : String(Math.round((t - first) * 1000)).padStart(6));
      for (const f of Object.values(files).sort((a, b) => a.asked - b.asked))
        console.log(`  ${ms(f.asked)} asked, ${ms(f.answered)} answered, ${ms(f.done)} in: ` +
                    `${f.name} (${((f.bytes || 0) / 1000).toFixed(1)} KB)`);
    }
    await context.close();
  }
} finally {
  await browser.close();
  server.close();
}
const median = [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];
console.log(`fast 3G cold start: median ${Math.round(median)} ms of ${times.length} loads (budget ${kBudgetMs} ms: ` +
            `${median <= kBudgetMs ? "holds" : "does not hold"})`);
