// The browser test of the page as an installed app: a copy of build/web in headless
// Chromium, as a phone.
//
// Chromium finds the page installable (manifest, icons, service worker: no installability
// errors). After one visit the page loads and plays with the network gone. A new build
// (the copy's game script changed and packed again) replaces the kept one on the next
// visit: the page runs the new files and the old version's cache is gone. Then what the
// player sees when things fail: a .wasm that does not download shows a message with a
// button that tries again (and that works once the network does), and a browser without
// WebGL 2 gets its message in place of the loading screen.
//
// Usage: node install_test.mjs <build/web folder> <web sources folder>
import { execFileSync } from "node:child_process";
import { appendFileSync, cpSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import {
  button, launchBrowser, launchPhoneProfile, pageAddress, pageFiles, phoneContext, servePage, until, waitForMenu,
} from "./browser.mjs";

const [buildFolder, webFolder] = process.argv.slice(2).map((p) => resolve(p));
if (!buildFolder || !webFolder) {
  console.error("usage: node install_test.mjs <build/web folder> <web sources folder>");
  process.exit(2);
}
const packer = join(dirname(fileURLToPath(import.meta.url)), "../../tools/pack_page.mjs");
const fail = (text) => {
  throw new Error(text);
};

// The page's files only, in a folder of the test's own, so a new build can be made there.
const folder = mkdtempSync(join(tmpdir(), "relic-install-"));
const files = pageFiles(buildFolder);
const buildOnly = /\/(CMakeFiles|host_headers|font)$|\.(a|cmake|txt)$|Makefile$|compile_commands/;
cpSync(buildFolder, folder, { recursive: true, filter: (path) => !buildOnly.test(path) });

const server = await servePage(folder, { port: 0 });
const address = pageAddress(server);
const browser = await launchBrowser();
const phone = await launchPhoneProfile();
const started = Date.now();

async function playable(page, what) {
  const { s } = await waitForMenu(page, what);
  const play = button(s, "LevelStart");
  await page.touchscreen.tap(play.x + play.width / 2, play.y + play.height / 2);
  await until(page, `${what}: the level after the tap`, (x) => !button(x, "LevelStart") && x.timeScale === 1, 10);
}
const version = (page) => page.evaluate(() => document.querySelector("script[async]").getAttribute("src"));
const cacheNames = (page) => page.evaluate(() => caches.keys());
const messageShown = (page) =>
  page.evaluate(() => {
    const box = document.getElementById("message");
    return { text: box.hidden ? "" : document.getElementById("text").textContent, retry: !document.getElementById("retry").hidden,
             loading: !document.getElementById("loading").hidden };
  });

try {
  const context = phone.context;
  const page = context.pages()[0] || (await context.newPage());
  const cdp = await context.newCDPSession(page);
  const errors = [];
  page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
  page.on("pageerror", (e) => errors.push(e.message));

  // Installable: the manifest, its icons and a service worker that controls the page.
  await page.goto(address);
  await playable(page, "first visit");
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 20000 });
  const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
  if (installabilityErrors.length) fail(`the page should be installable: ${JSON.stringify(installabilityErrors)}`);
  const manifest = await cdp.send("Page.getAppManifest");
  if (manifest.errors.length) fail(`the manifest has errors: ${JSON.stringify(manifest.errors)}`);
  console.log(`install: no installability errors; cache ${(await cacheNames(page)).join(", ")}`);

  // Offline, the kept page loads and plays.
  const first = await version(page);
  await context.setOffline(true);
  await page.reload();
  await playable(page, "offline");
  await context.setOffline(false);
  console.log("offline: the page loaded and played with the network gone");

  // A new build: the game's script changes, the page is packed again. The next visit runs it.
  appendFileSync(join(folder, "relicroad.js"), "\n// a new build\n");
  execFileSync(process.execPath, [packer, webFolder, folder]);
  const rebuilt = pageFiles(folder);
  await page.reload();
  await waitForMenu(page, "after the new build");
  if ((await version(page)) !== rebuilt.names["relicroad.js"] || first === rebuilt.names["relicroad.js"])
    fail(`the new build should be the one running: ${await version(page)}, not ${first}`);
  for (const end = Date.now() + 20000; (await cacheNames(page)).join() !== "relicroad-" + rebuilt.version;) {
    if (Date.now() > end)
      fail(`only the new build's cache should be left: ${(await cacheNames(page)).join()}; ` + (await page.evaluate(
        () => navigator.serviceWorker.getRegistration().then((r) => JSON.stringify([!!r.installing, !!r.waiting, r.active && r.active.state])))));
    await new Promise((done) => setTimeout(done, 100));
  }
  await context.setOffline(true);
  await page.reload();
  await playable(page, "the new build offline");
  if ((await version(page)) !== rebuilt.names["relicroad.js"])
    fail(`offline, the new build should be kept: ${await version(page)}, not ${rebuilt.names["relicroad.js"]}`);
  await context.setOffline(false);
  console.log(`update: the new build ${rebuilt.version} replaced ${files.version}, online and offline`);
  if (errors.length) fail(`console errors: ${errors.join(" | ")}`);

  // A .wasm that does not download: the message and a button to try again, which works.
  const fresh = await phoneContext(browser, { serviceWorkers: "block" });
  const failing = await fresh.newPage();
  let refuse = true;
  await failing.route("**/*.wasm", (route) => (refuse ? route.abort("connectionfailed") : route.continue()));
  await failing.goto(address);
  await failing.waitForFunction(() => !document.getElementById("message").hidden, null, { timeout: 20000 });
  const shown = await messageShown(failing);
  if (!shown.retry || shown.loading || !/could not be downloaded/.test(shown.text))
    fail(`a failed download should show a message with a retry button: ${JSON.stringify(shown)}`);
  refuse = false;
  await failing.click("#retry");
  await playable(failing, "after trying again");
  console.log(`download: "${shown.text}", and the retry button plays`);

  // No WebGL 2: the message takes the loading screen's place.
  const noGl = await fresh.newPage();
  await noGl.addInitScript(() => {
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return kind === "webgl2" ? null : getContext.call(this, kind, ...rest);
    };
  });
  await noGl.goto(address);
  await noGl.waitForFunction(() => !document.getElementById("message").hidden, null, { timeout: 20000 });
  const noGlShown = await messageShown(noGl);
  if (noGlShown.loading || !/WebGL 2/.test(noGlShown.text))
    fail(`without WebGL 2 the message should replace the loading screen: ${JSON.stringify(noGlShown)}`);
  console.log(`webgl: "${noGlShown.text}" in place of the loading screen`);
  console.log(`e2e: passed in ${((Date.now() - started) / 1000).toFixed(1)} s`);
} finally {
  await phone.close();
  await browser.close();
  server.close();
  rmSync(folder, { recursive: true, force: true });
}
