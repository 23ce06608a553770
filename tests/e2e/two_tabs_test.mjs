// Two tabs of the same site on one saved game: the first tab writes, the second says in one
// console line that it is read-only, shows it in its state, plays (the autopilot earns and
// pays) and writes nothing, so the first tab's save is never overwritten. Once the first tab
// is closed, the second one, reloaded, gets the save and writes again.
//
// Usage: node two_tabs_test.mjs <build/web folder>
// The browser: $RELIC_CHROMIUM, else `chromium` on the PATH.
import { execFileSync } from "node:child_process";
import { resolve } from "node:path";
import { chromium } from "playwright-core";
import { servePage } from "../../tools/serve_page.mjs";

const pageFolder = process.argv[2] && resolve(process.argv[2]);
if (!pageFolder) {
  console.error("usage: node two_tabs_test.mjs <build/web folder>");
  process.exit(2);
}
const kSaveKey = "relicroad.save";
const kReadOnly = /this tab is read-only and saves nothing/;

function fail(text) {
  throw new Error(text);
}
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

const server = await servePage(pageFolder, { port: 0 });
const address = `http://127.0.0.1:${server.address().port}/`;

function chromiumPath() {
  if (process.env.RELIC_CHROMIUM) return process.env.RELIC_CHROMIUM;
  try {
    return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  } catch {
    fail("no chromium on the PATH (tools/setup.sh installs it), nor $RELIC_CHROMIUM");
  }
}
const asRoot = process.getuid?.() === 0;
const browser = await chromium.launch({
  executablePath: chromiumPath(),
  headless: true,
  chromiumSandbox: !asRoot,
  args: [
    "--headless", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic",
    ...(asRoot ? ["--no-sandbox"] : []),
  ],
});
// One context: both tabs share the site's localStorage and its locks.
const context = await browser.newContext({ viewport: { width: 390, height: 844 } });

// A tab with its console errors collected.
async function openTab(query = "") {
  const page = await context.newPage();
  const errors = [];
  page.on("console", (m) => {
    if (process.env.RELIC_E2E_VERBOSE) console.log(`console ${m.type()}: ${m.text()}`);
    if (m.type() === "error") errors.push(m.text());
  });
  page.on("pageerror", (e) => errors.push(`page error: ${e.message}`));
  await page.goto(address + query);
  return { page, errors };
}
async function until(tab, what, test, seconds) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const s = await tab.page.evaluate(() => window.relicDebugState && JSON.parse(JSON.stringify(window.relicDebugState()))).catch(() => null);
    if (s && s.ready && test(s)) return s;
    if (Date.now() > end) fail(`${what}: not within ${seconds} s; last state ${JSON.stringify(s)}`);
    await sleep(100);
  }
}
async function savedGame(tab) {
  const text = await tab.page.evaluate((key) => window.localStorage.getItem(key), kSaveKey);
  return text ? JSON.parse(text) : {};
}
function onlyErrors(tab, name, allowed) {
  const others = tab.errors.filter((e) => !(allowed && allowed.test(e)));
  if (others.length) fail(`${name}: console errors: ${others.join(" | ")}`);
}

try {
  // The first tab takes the save and writes it.
  const first = await openTab();
  await until(first, "first tab: ready and saving", (s) => s.notSaving === "", 60);
  const start = Date.now();
  while (!(await savedGame(first)).NumLevel) {
    if (Date.now() - start > 20000) fail("the first tab wrote no save");
    await sleep(100);
  }
  const firstSave = await first.page.evaluate((key) => window.localStorage.getItem(key), kSaveKey);

  // The second tab plays with the autopilot, which earns and pays, and writes nothing.
  const second = await openTab("?autopilot");
  await until(second, "second tab: read-only", (s) => s.notSaving === "another tab of this site is playing", 60);
  const played = await until(second, "second tab: money earned or paid", (s) => s.store.Money !== undefined, 120);
  await sleep(2500);  // a writing tab would have written by now (at most once a second)
  const after = await first.page.evaluate((key) => window.localStorage.getItem(key), kSaveKey);
  if (JSON.parse(after).Money !== undefined)
    fail(`the read-only tab wrote its progress (Money ${played.store.Money}): ${after}`);
  if (second.errors.filter((e) => kReadOnly.test(e)).length !== 1)
    fail(`the read-only tab should say so once: ${second.errors.join(" | ")}`);
  onlyErrors(second, "second tab", kReadOnly);
  onlyErrors(first, "first tab");
  console.log(`two tabs: the first tab's save stayed (${firstSave.length} bytes before, ${after.length} after); ` +
              `the read-only tab reached Money ${played.store.Money} in memory only`);

  // Without the first tab, the second one takes the save over at its next start.
  await first.page.close();
  second.errors.length = 0;
  await second.page.reload();
  await until(second, "second tab after the first closed: saving", (s) => s.notSaving === "", 60);
  const end = Date.now() + 120000;
  while ((await savedGame(second)).Money === undefined) {
    if (Date.now() > end) fail("the remaining tab does not save");
    await sleep(200);
  }
  onlyErrors(second, "second tab, saving");
  console.log("two tabs: after the first tab closed, the other one saves");
} finally {
  await browser.close();
  server.close();
}
