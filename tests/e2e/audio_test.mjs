// The browser test of the page's sound: build/web in headless Chromium as a phone (touch,
// 390x844 CSS pixels). Chromium's own autoplay rule holds (no sound before a gesture).
//
// Before the first tap the page's audio context is suspended (nothing is heard); the tap on
// PLAY starts it; a hidden page suspends it and showing the page again resumes it. The gear
// opens the settings panel (the clock stops) and the phone's back gesture closes it without
// leaving the page; so does Esc. Any console error, page error or failed request fails the test.
//
// Usage: node audio_test.mjs <build/web folder>
// The browser: $RELIC_CHROMIUM, else `chromium` on the PATH.
import { collectErrors, fail, launchBrowser, pageAddress, pageFolderArgument, phoneContext, servePage } from "./browser.mjs";

const pageFolder = pageFolderArgument(import.meta.url);

const server = await servePage(pageFolder, { port: 0 });
const address = pageAddress(server);
const browser = await launchBrowser();
const context = await phoneContext(browser);
const page = await context.newPage();
const errors = collectErrors(page);

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const state = () => page.evaluate(() => window.relicDebugState());
const audioState = () => page.evaluate(() => (window.relicAudioState ? window.relicAudioState() : "none"));
async function until(what, test, seconds) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const s = await test().catch(() => false);
    if (s) return s;
    if (Date.now() > end) fail(`${what}: not within ${seconds} s (audio ${await audioState()}; ${JSON.stringify(await state())})`);
    await sleep(50);
  }
}
// Taps the button that calls the operation, once it is on screen.
async function tapButton(operation) {
  const find = async () => (await state()).buttons.find((x) => x.operations.includes(operation));
  const b = await until(`a button on screen that calls ${operation}`, find, 10);
  await page.touchscreen.tap(b.x + b.width / 2, b.y + b.height / 2);
}
const setHidden = (hidden) =>
  page.evaluate((h) => {
    Object.defineProperty(document, "hidden", { configurable: true, get: () => h });
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (h ? "hidden" : "visible") });
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);
function noErrors(step) {
  if (errors.length) fail(`${step}: console errors: ${errors.join(" | ")}`);
}

try {
  await page.goto(address);
  await page.waitForFunction(() => window.relicShell && window.relicShell.readyAt !== null, null, { timeout: 60000 });
  await until("the menu", async () => (await state()).buttons.some((b) => b.operations.includes("LevelStart")), 30);
  // The game has been playing its music for a while: still nothing may be heard.
  await sleep(500);
  const before = await audioState();
  if (before !== "suspended") fail(`before the first tap the audio context should be suspended, not ${before}`);
  console.log("audio: suspended before the first tap");

  await tapButton("LevelStart");
  await until("the audio context after the tap", async () => (await audioState()) === "running", 5);
  console.log("audio: running after the tap on PLAY");

  await setHidden(true);
  await until("the audio context of a hidden page", async () => (await audioState()) === "suspended", 5);
  await setHidden(false);
  await until("the audio context of the page shown again", async () => (await audioState()) === "running", 5);
  console.log("audio: suspended while the page is hidden, running again when it is shown");
  noErrors("audio");

  // The settings panel pauses, and the phone's back gesture closes it on the same page.
  await until("the level", async () => (await state()).timeScale === 1, 10);
  await tapButton("Open");
  await until("the open panel", async () => (await state()).timeScale === 0, 5);
  await sleep(200);
  await page.goBack();
  await until("the panel closed by the back gesture", async () => (await state()).timeScale === 1, 5);
  if (page.url() !== address) fail(`the back gesture left the game for ${page.url()}`);
  console.log("back: the back gesture closes the settings panel and the page stays");
  await tapButton("Open");
  await until("the panel open again", async () => (await state()).timeScale === 0, 5);
  await page.keyboard.press("Escape");
  await until("the panel closed by Esc", async () => (await state()).timeScale === 1, 5);
  console.log("back: Esc closes it too");
  noErrors("the settings panel");
  console.log("audio test: passed");
} finally {
  await browser.close();
  server.close();
}
