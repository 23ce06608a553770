// What the browser tests and the page benchmarks share: headless Chromium as a phone, the
// page served from a build folder, and a look at the game's state.
//
//   const browser = await launchBrowser();
//   const context = await phoneContext(browser);            // 390x844, scale 3, touch
//   const { context, close } = await launchPhoneProfile();  // the same with a profile on disk
//   const server = await servePage(folder, { port: 0 });    // tools/serve_page.mjs
//   const address = pageAddress(server);
//
// The browser: $RELIC_CHROMIUM, else `chromium` on the PATH, headless with SwiftShader's
// WebGL, nothing of its own going on the network, and without its sandbox only as root
// (Chromium will not start as root with it). Each launch has a fresh profile.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join, resolve } from "node:path";
import { chromium } from "playwright-core";
import { servePage } from "../../tools/serve_page.mjs";

export { servePage };

export function chromiumPath() {
  if (process.env.RELIC_CHROMIUM) return process.env.RELIC_CHROMIUM;
  try {
    return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  } catch {
    throw new Error("no chromium on the PATH (tools/setup.sh installs it), nor $RELIC_CHROMIUM");
  }
}

const asRoot = process.getuid?.() === 0;
const kArgs = [
  "--headless", "--disable-gpu", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
  "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run",
  "--disable-quic", ...(asRoot ? ["--no-sandbox"] : []),
];
const kPhone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

// Starts headless Chromium (a fresh profile each time, kept off the disk).
export async function launchBrowser() {
  return chromium.launch({ executablePath: chromiumPath(), headless: true, chromiumSandbox: !asRoot, args: kArgs });
}

// A browser context shaped like a phone held upright; `options` are added to it.
export function phoneContext(browser, options = {}) {
  return browser.newContext({ ...kPhone, ...options });
}

// Chromium with a profile on disk (a fresh --user-data-dir, removed by close()), as a
// phone: what installability needs, which a profile kept off the disk never has.
export async function launchPhoneProfile() {
  const profile = mkdtempSync(join(tmpdir(), "relic-profile-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(), headless: true, chromiumSandbox: !asRoot, args: kArgs, ...kPhone,
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Collects a page's console errors, page errors and failed requests into a list (and prints
// every console line with $RELIC_E2E_VERBOSE set).
export function collectErrors(page) {
  const errors = [];
  page.on("console", (m) => {
    if (process.env.RELIC_E2E_VERBOSE) console.log(`console ${m.type()}: ${m.text()}`);
    if (m.type() === "error") errors.push(m.text());
  });
  page.on("pageerror", (e) => errors.push(`page error: ${e.message}`));
  page.on("requestfailed", (r) => errors.push(`request failed: ${r.url()} ${r.failure()?.errorText}`));
  return errors;
}

// The build/web folder a test script is given as its one argument; without it the script
// prints its usage and exits with 2.
export function pageFolderArgument(scriptUrl) {
  if (process.argv[2]) return resolve(process.argv[2]);
  console.error(`usage: node ${basename(new URL(scriptUrl).pathname)} <build/web folder>`);
  process.exit(2);
}

// Fails the test with a message.
export function fail(text) {
  throw new Error(text);
}

export const pageAddress = (server) => `http://127.0.0.1:${server.address().port}/`;

// What the build's page downloads at start, from its page.json (tools/pack_page.mjs).
export function pageFiles(folder) {
  return JSON.parse(readFileSync(join(folder, "page.json"), "utf8"));
}

// The game's state (relicDebugState) polled until `test` holds; fails after `seconds`.
export async function until(page, what, test, seconds) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const s = await page.evaluate(() => window.relicDebugState()).catch(() => null);
    if (s && test(s)) return s;
    if (Date.now() > end) throw new Error(`${what}: not within ${seconds} s; last state ${JSON.stringify(s)}`);
    await new Promise((done) => setTimeout(done, 50));
  }
}

// The first on-screen button that calls `operation`.
export function button(state, operation) {
  return state.buttons.find((b) => b.operations.includes(operation));
}

// Waits for the page's menu; returns the state and the milliseconds from navigation to it.
export async function waitForMenu(page, what, seconds = 60) {
  await page.waitForFunction(() => window.relicShell && window.relicShell.readyAt !== null, null,
                             { timeout: seconds * 1000 });
  const s = await until(page, `${what}: the menu`, (x) => x.ready && button(x, "LevelStart"), 30);
  const readyAt = await page.evaluate(() => window.relicShell.readyAt);
  return { s, readyAt };
}
