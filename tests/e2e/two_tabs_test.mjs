// Two tabs of the same site on one saved game: the first tab writes, the second says in one
// console line that it is read-only, shows it in its state, plays (the autopilot earns and
// pays) and writes nothing, so the first tab's save is never overwritten. Once the first tab
// is closed, the second one, reloaded, gets the save and writes again.
//
// Usage: node two_tabs_test.mjs <build/web folder>
// The browser: $RELIC_CHROMIUM, else `chromium` on the PATH.
import { collectErrors, fail, launchBrowser, pageAddress, pageFolderArgument, servePage, until } from "./browser.mjs";

const pageFolder = pageFolderArgument(import.meta.url);
const kSaveKey = "relicroad.save";
const kReadOnly = /this tab is read-only and saves nothing/;

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

const server = await servePage(pageFolder, { port: 0 });
const address = pageAddress(server);
const browser = await launchBrowser();
// One context: both tabs share the site's localStorage and its locks.
const context = await browser.newContext({ viewport: { width: 390, height: 844 } });

// A tab with its console errors collected.
async function openTab(query = "") {
  const page = await context.newPage();
  const errors = collectErrors(page);
  await page.goto(address + query);
  return { page, errors };
}
// The tab's game state, once the game is ready, polled until `test` holds.
const untilReady = (tab, what, test, seconds) => until(tab.page, what, (s) => s.ready && test(s), seconds);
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
  await untilReady(first, "first tab: ready and saving", (s) => s.notSaving === "", 60);
  const start = Date.now();
  while (!(await savedGame(first)).NumLevel) {
    if (Date.now() - start > 20000) fail("the first tab wrote no save");
    await sleep(100);
  }
  const firstSave = await first.page.evaluate((key) => window.localStorage.getItem(key), kSaveKey);

  // The second tab plays with the autopilot, which earns and pays, and writes nothing.
  const second = await openTab("?autopilot");
  await untilReady(second, "second tab: read-only", (s) => s.notSaving === "another tab of this site is playing", 60);
  const played = await untilReady(second, "second tab: money earned or paid", (s) => s.store.Money !== undefined, 120);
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
  await untilReady(second, "second tab after the first closed: saving", (s) => s.notSaving === "", 60);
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
