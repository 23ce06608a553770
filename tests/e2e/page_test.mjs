// The browser test of the web build: the page of build/web in headless Chromium, as on a
// phone (390x844 CSS pixels, 3 device pixels to one, touch).
//
// It checks what the page downloads against its budget (gzip, as the project's server
// sends it; brotli printed beside), serves the page itself on a free port of 127.0.0.1,
// prints the time from navigation to the menu, and plays by touch: the canvas draws at
// twice the CSS size (the cap on the pixel ratio), the menu's button is tapped, a drag on
// the floating joystick walks the player to the first excavation site until it is paid
// off, a phone turned mid-drag lets go of the stick, the page is reloaded and the site is
// still open, a hidden page freezes the game's clock, and a lost WebGL context comes back.
// A 47 px notch keeps the HUD's buttons below it. Then the saved game's faults: a damaged
// value in localStorage and a full storage quota are each reported in one error line while
// play goes on. Last, the keyboard and the mouse move the player too. Any other console
// error, page error or failed request fails the test.
//
// Usage: node page_test.mjs <build/web folder> <folder for the screenshots>
// The browser: $RELIC_CHROMIUM, else `chromium` on the PATH (tests/e2e/browser.mjs).
import { mkdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { brotliDecompressSync, gunzipSync } from "node:zlib";
import { launchBrowser, pageAddress, pageFiles, phoneContext, servePage } from "./browser.mjs";

const [pageFolder, shotFolder] = process.argv.slice(2).map((p) => resolve(p));
if (!pageFolder || !shotFolder) {
  console.error("usage: node page_test.mjs <build/web folder> <folder for the screenshots>");
  process.exit(2);
}
mkdirSync(shotFolder, { recursive: true });

const kSaveKey = "relicroad.save";
const kSiteKey = "Excavation_FirstRoom";
// The page's budget in gzip bytes; the sounds still to come need some of what is left.
const kMaxGzipBytes = 500 * 1000;
// The canvas's pixels per CSS pixel on this phone of scale 3: capped at 2.
const kPixelRatio = 2;

function fail(text) {
  throw new Error(text);
}

// --- the page's weight ---------------------------------------------------------------------

// The server's own gzip and brotli copies, as the packer wrote them.
let total = 0;
let totalBrotli = 0;
for (const name of pageFiles(pageFolder).downloads) {
  const bytes = readFileSync(join(pageFolder, name));
  const gzip = readFileSync(join(pageFolder, name + ".gz"));
  const brotli = readFileSync(join(pageFolder, name + ".br"));
  if (!gunzipSync(gzip).equals(bytes) || !brotliDecompressSync(brotli).equals(bytes))
    fail(`the compressed copies of ${name} are not the file`);
  total += gzip.length;
  totalBrotli += brotli.length;
  console.log(`size: ${name} ${bytes.length} bytes, ${gzip.length} gzip, ${brotli.length} brotli`);
}
console.log(`size: the page in all ${total} bytes gzip, ${totalBrotli} brotli (limit ${kMaxGzipBytes} gzip)`);
if (total > kMaxGzipBytes) fail(`the page weighs ${total} bytes gzip, over ${kMaxGzipBytes}`);

// --- the server ----------------------------------------------------------------------------

// An empty page of the same origin, to leave the game's page for (it writes its save when
// it is left) before the test changes the saved game.
const server = await servePage(pageFolder, {
  port: 0,
  pages: { "/blank.html": '<!doctype html><title>blank</title><link rel="icon" href="data:,">' },
});
const address = pageAddress(server);

// --- the browser ---------------------------------------------------------------------------

const browser = await launchBrowser();
const context = await phoneContext(browser);
const page = await context.newPage();
const cdp = await context.newCDPSession(page);

// Console errors fail the test, except the ones a step expects (taken off this list).
const expectedErrors = [];
const unexpected = [];
function onError(text) {
  const index = expectedErrors.findIndex((e) => e.pattern.test(text));
  if (index >= 0) {
    expectedErrors[index].seen.push(text);
    return;
  }
  unexpected.push(text);
  console.log(`console error: ${text}`);
}
// RELIC_E2E_VERBOSE=1 echoes the whole console.
page.on("console", (m) => {
  if (process.env.RELIC_E2E_VERBOSE) console.log(`console ${m.type()}: ${m.text()}`);
  if (m.type() === "error") onError(m.text());
});
page.on("pageerror", (e) => onError(`page error: ${e.message}`));
page.on("requestfailed", (r) => onError(`request failed: ${r.url()} ${r.failure()?.errorText}`));
function expectError(pattern) {
  const entry = { pattern, seen: [] };
  expectedErrors.push(entry);
  return entry;
}
function noUnexpectedErrors(step) {
  if (unexpected.length) fail(`${step}: console errors: ${unexpected.join(" | ")}`);
}

const state = () => page.evaluate(() => window.relicDebugState());
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
async function until(what, test, seconds) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const s = await state().catch(() => null);
    if (s && test(s)) return s;
    if (Date.now() > end) fail(`${what}: not within ${seconds} s; last state ${JSON.stringify(s)}`);
    await sleep(50);
  }
}
function button(s, operation) {
  return s.buttons.find((b) => b.operations.includes(operation));
}
async function tap(b) {
  await page.touchscreen.tap(b.x + b.width / 2, b.y + b.height / 2);
}
async function touch(type, x, y) {
  await cdp.send("Input.dispatchTouchEvent", { type, touchPoints: type === "touchEnd" ? [] : [{ x, y, id: 1 }] });
}
async function savedGame() {
  const text = await page.evaluate((key) => window.localStorage.getItem(key), kSaveKey);
  return text ? JSON.parse(text) : {};
}
// Takes a screenshot into the folder and fails when it is one flat colour (a canvas that
// draws nothing), counting the colours of a grid of its pixels in the page.
async function screenshot(name) {
  const png = await page.screenshot({ path: join(shotFolder, name) });
  const colours = await page.evaluate(async (url) => {
    const picture = new Image();
    picture.src = url;
    await picture.decode();
    const canvas = document.createElement("canvas");
    canvas.width = picture.width;
    canvas.height = picture.height;
    const context2d = canvas.getContext("2d");
    context2d.drawImage(picture, 0, 0);
    const pixels = new Uint32Array(context2d.getImageData(0, 0, canvas.width, canvas.height).data.buffer);
    const seen = new Set();
    for (let i = 0; i < pixels.length; i += 37) seen.add(pixels[i]);
    return seen.size;
  }, "data:image/png;base64," + png.toString("base64"));
  if (colours < 20) fail(`the screenshot ${name} shows ${colours} colours: the canvas draws nothing`);
}
function site(s, room) {
  return s.sites.find((x) => x.room === room);
}

// Waits for the menu; returns its state and the milliseconds from navigation to it.
async function waitForMenu(what) {
  await page.waitForFunction(() => window.relicShell && window.relicShell.readyAt !== null, null, { timeout: 60000 });
  const s = await until(`${what}: the menu`, (x) => x.ready && button(x, "LevelStart"), 30);
  const readyAt = await page.evaluate(() => window.relicShell.readyAt);
  return { s, readyAt };
}

// Leaves the game for an empty page of the same origin: the game writes its save on leaving.
async function leaveGame() {
  await page.goto(address + "blank.html");
}

async function startLevel(what) {
  const menu = await waitForMenu(what);
  await tap(button(menu.s, "LevelStart"));
  await until(`${what}: the level after the tap`, (x) => !button(x, "LevelStart") && x.timeScale === 1, 10);
  return menu;
}

const started = Date.now();
try {
  // The first visit: the loading bar, then the menu.
  await page.goto(address);
  const { readyAt } = await waitForMenu("first visit");
  console.log(`load: navigation to menu ${Math.round(readyAt)} ms`);
  const canvas = await page.evaluate(() => {
    const c = document.getElementById("canvas");
    return { width: c.width, height: c.height, loading: !document.getElementById("loading").hidden };
  });
  if (canvas.width !== 390 * kPixelRatio || canvas.height !== 844 * kPixelRatio || canvas.loading)
    fail(`the canvas should fill the screen at twice its CSS size with the loading bar gone: ${JSON.stringify(canvas)}`);
  await screenshot("menu.png");

  // Turned to landscape and back, the canvas and the game's screen follow in device pixels.
  for (const [width, height] of [[844, 390], [390, 844]]) {
    await page.setViewportSize({ width, height });
    const fits = (x) => x.screen[0] === width * kPixelRatio && x.screen[1] === height * kPixelRatio;
    await until(`the screen turned to ${width}x${height}`, fits, 5);
  }
  console.log("screen: the canvas follows the phone turned to landscape and back");


  // A tap on the menu's button starts the level.
  await tap(button(await state(), "LevelStart"));
  let s = await until("the level after the tap", (x) => !button(x, "LevelStart") && x.timeScale === 1, 10);
  // A notch of 47 px: the HUD's buttons (RESTART, the hints) stay below it.
  const insetOverride = (top) => cdp.send("Emulation.setSafeAreaInsetsOverride", { insets: { top } });
  await insetOverride(47);
  const notched = await until("the HUD below a 47 px notch", (x) => x.insets[0] === 47 * kPixelRatio, 5);
  const highest = Math.min(...notched.buttons.map((b) => b.y));
  if (notched.buttons.length < 2 || highest < 47)
    fail(`the HUD's buttons should be below the 47 px notch: ${JSON.stringify(notched.buttons)}`);
  await screenshot("notch.png");
  await insetOverride(0);
  const plain = await until("no notch", (x) => x.insets[0] === 0, 5);
  console.log(`notch: the highest button at ${highest.toFixed(1)} px under a 47 px notch, ` +
              `${Math.min(...plain.buttons.map((b) => b.y)).toFixed(1)} px without`);
  const target = site(s, "FirstRoom");
  if (!target || target.price <= 0) fail(`the first site should be closed with a price: ${JSON.stringify(s.sites)}`);

  // The first touch floats the joystick: drag from where it went down towards the site.
  // The stick's right is the world's +x and its up (the screen's -y) the world's +z.
  const from = s.player;
  const centre = { x: 195, y: 640 };
  const reach = 60;
  await touch("touchStart", centre.x, centre.y);
  let moved = false;
  const walkEnd = Date.now() + 20000;
  for (;;) {
    s = await state();
    const here = s.player;
    if (!moved && Math.hypot(here[0] - from[0], here[2] - from[2]) > 1) {
      moved = true;
      const where = (p) => p.map((v) => v.toFixed(1)).join(", ");
      console.log(`walk: the drag moved the player from ${where(from)} to ${where(here)}`);
    }
    const dx = target.position[0] - here[0];
    const dz = target.position[2] - here[2];
    const distance = Math.hypot(dx, dz);
    if (site(s, "FirstRoom").price <= 0 || distance < 1) break;
    if (Date.now() > walkEnd) fail(`the player did not reach the first site: ${JSON.stringify(s)}`);
    await touch("touchMove", centre.x + (reach * dx) / distance, centre.y - (reach * dz) / distance);
    await sleep(50);
  }
  await touch("touchEnd");
  if (!moved) fail("the joystick drag did not move the player");

  // Turned mid-drag, the stick lets go (an anchor on the old layout would steer wrongly)
  // and the player stops; the finger moving on takes up the stick again where it is.
  await touch("touchStart", centre.x, centre.y);
  await touch("touchMove", centre.x + reach, centre.y);
  await until("the stick held", (x) => x.stick && x.axis[0] > 0.5, 5);
  await page.setViewportSize({ width: 844, height: 390 });
  const turned = await until("the stick after the turn", (x) => !x.stick && x.axis[0] === 0 && x.axis[1] === 0, 5);
  await sleep(300);
  const still = await state();
  const drift = Math.hypot(still.player[0] - turned.player[0], still.player[2] - turned.player[2]);
  if (still.stick || drift > 0.3) fail(`the turned phone should stop the player: moved ${drift} with the stick ${still.stick}`);
  await touch("touchMove", centre.x + reach + 5, centre.y - 100);
  await until("the stick taken up again", (x) => x.stick, 5);
  await touch("touchEnd");
  await page.setViewportSize({ width: 390, height: 844 });
  await until("the stick let go", (x) => !x.stick, 5);
  console.log(`turn: the stick let go mid-drag; the player drifted ${drift.toFixed(2)} after`);
  s = await until("the first site paid off", (x) => site(x, "FirstRoom").price <= 0 && x.store[kSiteKey] === 1, 20);
  await screenshot("site.png");
  const deadline = Date.now() + 3000;
  while ((await savedGame())[kSiteKey] !== 1) {
    if (Date.now() > deadline) fail(`the open site did not reach localStorage: ${JSON.stringify(await savedGame())}`);
    await sleep(100);
  }
  console.log("save: the open first site is in localStorage");
  noUnexpectedErrors("first visit");

  // Reloaded, the game comes back with the site open.
  await page.reload();
  await startLevel("after the reload");
  s = await state();
  if (s.store[kSiteKey] !== 1 || site(s, "FirstRoom").price > 0)
    fail(`the first site should still be open after the reload: ${JSON.stringify(s.store)}`);
  console.log("save: the first site is still open after the reload");

  // A hidden page freezes the game's clock and writes the store out; shown again it runs on.
  const setHidden = (hidden) =>
    page.evaluate((h) => {
      Object.defineProperty(document, "hidden", { configurable: true, get: () => h });
      const visibility = h ? "hidden" : "visible";
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => visibility });
      document.dispatchEvent(new Event("visibilitychange"));
    }, hidden);
  await setHidden(true);
  const hidden = await until("the hidden page", (x) => x.hidden && x.timeScale === 0, 5);
  const stillHidden = await until("frames while hidden", (x) => x.frames >= hidden.frames + 5, 10);
  if (stillHidden.time !== hidden.time || stillHidden.timeScale !== 0)
    fail(`the clock should stand still while frames go on: ${hidden.time} -> ${stillHidden.time}`);
  await setHidden(false);
  const shown = await until("the page shown again", (x) => !x.hidden && x.timeScale === 1 && x.time > hidden.time, 5);
  if (shown.time - hidden.time > 0.5) fail(`the first frames back ran ${shown.time - hidden.time} s of game time`);
  const frozenFrames = stillHidden.frames - hidden.frames;
  console.log(`hide: the clock stood at ${hidden.time.toFixed(2)} s over ${frozenFrames} frames`);
  noUnexpectedErrors("reload and hide");

  // A lost WebGL context shows a message, and once the browser restores it the game draws
  // again.
  const loseContext = (lose) =>
    page.evaluate((l) => {
      // A lost context gives out no extensions: keep the one that lost it.
      const gl = document.getElementById("canvas").getContext("webgl2");
      window.loseContextExtension ??= gl.getExtension("WEBGL_lose_context");
      if (l) window.loseContextExtension.loseContext();
      else window.loseContextExtension.restoreContext();
    }, lose);
  const boxText = () =>
    page.evaluate(() => {
      const box = document.getElementById("message");
      return box.hidden ? "" : box.textContent;
    });
  await loseContext(true);
  await until("the lost context", (x) => x.contextLost && !x.drawing, 5);
  if (!(await boxText())) fail("a lost context should show a message");
  await loseContext(false);
  await until("the restored context", (x) => !x.contextLost && x.drawing, 10);
  if (await boxText()) fail(`the message should go with the restored context: ${await boxText()}`);
  await screenshot("restored.png");
  console.log("context: a lost WebGL context shows a message and the game draws again once it is back");
  noUnexpectedErrors("a lost context");

  // A damaged saved game is reported once, kept aside, and the game starts afresh.
  const damaged = expectError(/Store: the localStorage value 'relicroad\.save' is not a saved game/);
  await leaveGame();
  await page.evaluate((key) => window.localStorage.setItem(key, "{\"Money\": \"lots\""), kSaveKey);
  await page.goto(address);
  await waitForMenu("with a damaged save");
  s = await state();
  const aside = await page.evaluate((key) => window.localStorage.getItem(key + ".damaged"), kSaveKey);
  if (damaged.seen.length !== 1 || s.store[kSiteKey] || aside !== "{\"Money\": \"lots\"")
    fail(`a damaged save should be reported once, kept aside and ignored: ${damaged.seen.length} reports, ` +
         `kept ${aside}`);
  console.log("save: a damaged value is reported once, kept aside, and the game starts afresh");

  // A full quota is reported once; play goes on. The page starts without a save, so its
  // first start stores its counters and has something to write at once.
  const quota = expectError(
    /Store: cannot save to localStorage 'relicroad\.save': the browser's storage quota is full/);
  await leaveGame();
  await page.evaluate(() => window.localStorage.clear());
  await page.addInitScript(() => {
    Storage.prototype.setItem = function () {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    };
  });
  await page.goto(address);
  const full = await startLevel("with a full quota");
  await until("the refused save reported", () => quota.seen.length > 0, 5);
  await setHidden(true);
  await setHidden(false);
  const playing = await until("play after a refused save", (x) => x.time > full.s.time + 0.5, 10);
  if (quota.seen.length !== 1)
    fail(`a full quota should be reported once per episode, not ${quota.seen.length} times`);
  console.log(`save: a full quota is reported once and play goes on (game time ${playing.time.toFixed(1)} s)`);
  noUnexpectedErrors("saved game faults");

  // A desktop browser plays with the keyboard and with the mouse as one more finger.
  const walked = async (what, move) => {
    const before = (await state()).player;
    await move();
    const after = await until(`${what} moving the player`, (x) => x.player[0] < before[0] - 0.3, 10);
    return after.player;
  };
  await walked("the A key", async () => {
    await page.keyboard.down("KeyA");
    await until("the A key held", (x) => x.frames > playing.frames + 5, 10);
    await page.keyboard.up("KeyA");
  });
  await walked("a mouse drag", async () => {
    await page.mouse.move(195, 640);
    await page.mouse.down();
    await page.mouse.move(135, 640, { steps: 5 });
    const held = await state();
    await until("the mouse held", (x) => x.frames > held.frames + 5, 10);
    await page.mouse.up();
  });
  console.log("desktop: the A key and a mouse drag move the player");
  noUnexpectedErrors("keyboard and mouse");
  console.log(`e2e: passed in ${((Date.now() - started) / 1000).toFixed(1)} s`);
} finally {
  await browser.close();
  server.close();
}
