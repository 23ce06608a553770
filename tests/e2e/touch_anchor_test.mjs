// The browser test of a quick press-and-drag: on the page of build/web in headless Chromium,
// as on a phone (390x844 CSS pixels, 3 device pixels to one, touch), a finger's touchstart
// and its first touchmove reach the page in one task, so the game sees them in the same
// frame. The floating joystick must anchor where the finger went down: the player then
// walks the way the finger moved (here towards the screen's right, the world's +x) while
// the finger is held still.
//
// Usage: node touch_anchor_test.mjs <build/web folder>
// The browser: $RELIC_CHROMIUM, else `chromium` on the PATH.
import { fail, launchBrowser, pageAddress, pageFolderArgument, servePage, until } from "./browser.mjs";

const pageFolder = pageFolderArgument(import.meta.url);

const server = await servePage(pageFolder, { port: 0 });
const address = pageAddress(server);
const browser = await launchBrowser();

const errors = [];
// Touch events made in the page and sent to the canvas in one task, so no frame of the game
// runs between them.
function touchOnCanvas(page, steps) {
  return page.evaluate((list) => {
    const canvas = document.getElementById("canvas");
    for (const { type, x, y } of list) {
      const point = new Touch({ identifier: 1, target: canvas, clientX: x, clientY: y, pageX: x, pageY: y,
                                screenX: x, screenY: y });
      const held = type === "touchend" ? [] : [point];
      canvas.dispatchEvent(new TouchEvent(type, { touches: held, targetTouches: held, changedTouches: [point],
                                                  bubbles: true, cancelable: true }));
    }
  }, steps);
}

try {
  const context = await browser.newContext({
    viewport: { width: 390, height: 844 },
    deviceScaleFactor: 3,
    isMobile: true,
    hasTouch: true,
  });
  const page = await context.newPage();
  page.on("console", (m) => {
    if (m.type() === "error") errors.push(m.text());
  });
  page.on("pageerror", (e) => errors.push(`page error: ${e.message}`));
  await page.goto(address);
  await page.waitForFunction(() => window.relicShell && window.relicShell.readyAt !== null, null, { timeout: 60000 });
  const menu = await until(page, "the menu", (x) => x.ready && x.buttons.some((b) => b.operations.includes("LevelStart")), 30);
  const start = menu.buttons.find((b) => b.operations.includes("LevelStart"));
  await page.touchscreen.tap(start.x + start.width / 2, start.y + start.height / 2);
  const before = await until(page, "the level after the tap", (x) => x.timeScale === 1 &&
    !x.buttons.some((b) => b.operations.includes("LevelStart")), 10);

  // Down, and 60 CSS pixels to the right (180 device pixels, past the stick's rim), at once.
  await touchOnCanvas(page, [{ type: "touchstart", x: 150, y: 600 }, { type: "touchmove", x: 180, y: 600 },
                             { type: "touchmove", x: 210, y: 600 }]);
  // Held still from here on: only a stick anchored at the press point reads a deflection.
  const moved = (x) => Math.hypot(x.player[0] - before.player[0], x.player[2] - before.player[2]) > 1;
  const after = await until(page, "the player walking after the press-and-drag", moved, 15).catch((e) => {
    fail(`the stick did not anchor at the press (${e.message})`);
  });
  await touchOnCanvas(page, [{ type: "touchend", x: 210, y: 600 }]);
  const dx = after.player[0] - before.player[0];
  const dz = after.player[2] - before.player[2];
  console.log(`touch: the press-and-drag moved the player by ${dx.toFixed(2)} along x, ${dz.toFixed(2)} along z`);
  if (!(dx > 0) || Math.abs(dz) > 0.25 * dx) fail("the player should walk towards +x, the way the finger moved");
  if (errors.length) fail(`console errors: ${errors.join(" | ")}`);
  console.log("touch anchor: passed");
} finally {
  await browser.close();
  server.close();
}
