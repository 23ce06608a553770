// The browser test of a gamepad: on the page of build/web in headless Chromium, as on a
// phone, with a pad in the standard layout made up in the page (navigator.getGamepads,
// replaced before the game loads), A presses PLAY, the left stick walks the player the way
// it is pushed, and the d-pad steers at full deflection in place of the stick; a pad of
// another layout is left alone.
//
// Usage: node gamepad_test.mjs <build/web folder>
// The browser: $RELIC_CHROMIUM, else `chromium` on the PATH.
import {
  button, collectErrors, fail, launchBrowser, pageAddress, pageFolderArgument, phoneContext, servePage, until,
  waitForMenu,
} from "./browser.mjs";

const pageFolder = pageFolderArgument(import.meta.url);
const server = await servePage(pageFolder, { port: 0 });
const browser = await launchBrowser();

// The page's gamepad: window.testPad.set({ axes, pressed: [button numbers], mapping }).
function fakeGamepad() {
  const pad = {
    id: "Test pad", index: 0, connected: true, mapping: "standard", timestamp: 0, axes: [0, 0, 0, 0],
    buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
  };
  window.testPad = {
    set({ axes = [0, 0, 0, 0], pressed = [], mapping = "standard" } = {}) {
      pad.axes = axes;
      pad.mapping = mapping;
      pad.buttons.forEach((b, i) => {
        b.pressed = b.touched = pressed.includes(i);
        b.value = b.pressed ? 1 : 0;
      });
      pad.timestamp = performance.now();
    },
  };
  Object.defineProperty(Navigator.prototype, "getGamepads", { value: () => [pad, null, null, null],
                                                              configurable: true });
}

const kA = 0, kUp = 12, kLeft = 14;
const setPad = (page, state) => page.evaluate((s) => window.testPad.set(s), state);
const near = (a, b) => Math.abs(a[0] - b[0]) < 1e-3 && Math.abs(a[1] - b[1]) < 1e-3;

try {
  const context = await phoneContext(browser);
  await context.addInitScript(fakeGamepad);
  const page = await context.newPage();
  const errors = collectErrors(page);
  await page.goto(pageAddress(server));
  await waitForMenu(page, "gamepad");

  await setPad(page, { pressed: [kA] });
  const level = await until(page, "the level after A", (x) => x.timeScale === 1 && !button(x, "LevelStart"), 10);
  await setPad(page, {});

  // The left stick pushed right walks the player towards the world's +x, as the joystick does.
  await setPad(page, { axes: [1, 0, 0, 0] });
  const walked = await until(page, "the player walking with the stick",
                             (x) => x.player[0] - level.player[0] > 1, 15);
  const dz = walked.player[2] - level.player[2];
  const dx = walked.player[0] - level.player[0];
  console.log(`gamepad: the stick moved the player by ${dx.toFixed(2)} along x, ${dz.toFixed(2)} along z`);
  if (Math.abs(dz) > 0.25 * dx) fail("the stick pushed right should walk the player along x");

  const cases = [
    { name: "the d-pad's up steers up", pad: { pressed: [kUp] }, axis: [0, 1] },
    { name: "the d-pad steers in place of the stick", pad: { axes: [1, 0, 0, 0], pressed: [kLeft] }, axis: [-1, 0] },
    { name: "a diagonal of the d-pad is no faster", pad: { pressed: [kUp, kLeft] },
      axis: [-Math.SQRT1_2, Math.SQRT1_2] },
    { name: "a pad of another layout is left alone", pad: { axes: [1, 0, 0, 0], mapping: "" }, axis: [0, 0] },
    { name: "a pad let go steers nothing", pad: {}, axis: [0, 0] },
  ];
  for (const c of cases) {
    await setPad(page, c.pad);
    await until(page, c.name, (x) => near(x.axis, c.axis), 5);
  }
  if (errors.length) fail(`console errors: ${errors.join(" | ")}`);
  console.log("gamepad: passed");
} finally {
  await browser.close();
  server.close();
}
