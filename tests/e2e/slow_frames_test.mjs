// The browser test of taps on a slow phone: the page of build/web at a device-pixel ratio
// of 3 with every frame made to last half a second (`?frame-delay=500`), far longer than
// a tap. A finger held 200 ms on PLAY, sent as a phone sends it (down, and the lift
// 200 ms later whatever the page is busy with), starts the level at the first try, three
// times over; then a drag on the joystick through the slow frames walks the player
// without losing it off the world, and the 3D view's resolution has been lowered while
// the HUD stays at the canvas's own.
//
// Usage: node slow_frames_test.mjs <build/web folder>
import { button, fail, launchBrowser, pageAddress, pageFolderArgument, phoneContext, servePage, until, waitForMenu } from "./browser.mjs";

const pageFolder = pageFolderArgument(import.meta.url);
const kRounds = 3;
const kHoldMs = 200;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

const server = await servePage(pageFolder, { port: 0 });
const address = pageAddress(server) + "?frame-delay=500";
const browser = await launchBrowser();
const started = Date.now();
try {
  const context = await phoneContext(browser);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  const errors = [];
  page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
  page.on("pageerror", (e) => errors.push(e.message));

  // One finger: down, and up kHoldMs later, each with its own time, neither waiting for
  // the page to take the other (a busy page takes them late, as a phone's would).
  const touch = (type, x, y, at) =>
    cdp.send("Input.dispatchTouchEvent",
             { type, timestamp: at / 1000, touchPoints: type === "touchEnd" ? [] : [{ x, y, id: 1 }] });
  async function hold(x, y, ms) {
    const at = Date.now();
    const down = touch("touchStart", x, y, at);
    await sleep(ms);
    await Promise.all([down, touch("touchEnd", x, y, at + ms)]);
  }

  for (let round = 1; round <= kRounds; ++round) {
    await page.goto(address);
    const { s } = await waitForMenu(page, `round ${round}`);
    const play = button(s, "LevelStart");
    await hold(play.x + play.width / 2, play.y + play.height / 2, kHoldMs);
    const going = await until(page, `round ${round}: the level after one tap`,
                              (x) => !button(x, "LevelStart") && x.timeScale === 1, 10);
    console.log(`tap: round ${round}, PLAY taken at the first try (frame ${going.frames})`);
  }

  // A drag of a few slow frames walks the player, who stays on the ground.
  const from = (await until(page, "the level", (x) => x.player, 5)).player;
  const down = touch("touchStart", 195, 640, Date.now());
  await sleep(50);
  await Promise.all([down, touch("touchMove", 195, 580, Date.now())]);
  await sleep(3000);
  await touch("touchEnd", 195, 580, Date.now());
  const after = await until(page, "the drag's end", (x) => !x.stick, 5);
  const walked = Math.hypot(after.player[0] - from[0], after.player[2] - from[2]);
  if (walked < 0.5) throw new Error(`the drag should walk the player: ${walked.toFixed(2)} units`);
  if (Math.abs(after.player[1] - from[1]) > 0.5)
    throw new Error(`the player should stay on the ground: from ${from} to ${after.player}`);
  if (!(after.renderScale < 1)) throw new Error(`slow frames should lower the render scale: ${after.renderScale}`);
  if (after.screen[2] !== 2) throw new Error(`the canvas should draw at twice its CSS size: ${after.screen}`);
  console.log(`drag: ${walked.toFixed(1)} units walked on the ground; render scale ${after.renderScale.toFixed(2)}`);
  if (errors.length) throw new Error(`console errors: ${errors.join(" | ")}`);
  console.log(`e2e: passed in ${((Date.now() - started) / 1000).toFixed(1)} s`);
} finally {
  await browser.close();
  server.close();
}
