// Where the page's logic spends its time: the logic run (`?autopilot&logic-run`, the frames
// back to back without drawing) in headless Chromium under its sampling profiler, and each
// function's own time (without its callees), largest first.
//
// Usage: node tools/profile_page.mjs [folder] [seconds] [functions] [profile file]
// (defaults: build/web-prof, 320 simulated seconds, 40 functions; a profile file keeps the
// profile as a .cpuprofile, which Chromium's developer tools open)
//
// The .wasm names its functions only when it is linked with them kept, so profile a build
// of its own (the page it makes is larger, and otherwise the same):
//
//   cmake --preset web -B build/web-prof -DCMAKE_EXE_LINKER_FLAGS=--profiling-funcs
//   cmake --build build/web-prof -j8
//
// The whole page is profiled, its start included (the scene loads, the sounds): profile a
// long run for the frames to outweigh it. A function the link inlined counts as its
// caller's (the frame loop takes in what it alone calls). The page's script has the closure
// compiler's short names; the console's lines show as `print`.
import { writeFileSync } from "node:fs";
import { resolve } from "node:path";
import { launchBrowser, pageAddress, phoneContext, servePage, until } from "../tests/e2e/browser.mjs";

const folder = resolve(process.argv[2] || "build/web-prof");
const seconds = Number(process.argv[3] || 320);
const top = Number(process.argv[4] || 40);
const out = process.argv[5];
const kSamplingMicroseconds = 100;

const browser = await launchBrowser();
const server = await servePage(folder, { port: 0 });
let profile, ms;
try {
  const context = await phoneContext(browser);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: kSamplingMicroseconds });
  await cdp.send("Profiler.start");
  await page.goto(`${pageAddress(server)}?autopilot&logic-run&seconds=${seconds}`);
  ms = (await until(page, `the logic run to ${seconds} s`, (s) => s.logicRun, 600)).logicRun.ms;
  ({ profile } = await cdp.send("Profiler.stop"));
  await context.close();
} finally {
  server.close();
  await browser.close();
}
if (out) writeFileSync(out, JSON.stringify(profile));

// Each sample's time goes to the function on top of its stack.
const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
const own = new Map();
let total = 0;
profile.samples.forEach((id, i) => {
  const frame = nodes.get(id).callFrame;
  const name = frame.functionName || `(${frame.url.split("/").pop() || "anonymous"})`;
  const us = profile.timeDeltas[i] || 0;
  own.set(name, (own.get(name) || 0) + us);
  total += us;
});
console.log(`${folder}: the logic run's frames took ${ms.toFixed(0)} ms; ${(total / 1000).toFixed(0)} ms profiled in all`);
for (const [name, us] of [...own].sort((a, b) => b[1] - a[1]).slice(0, top))
  console.log(`${(us / 1000).toFixed(1).padStart(8)} ms ${((100 * us) / total).toFixed(1).padStart(5)} %  ${name}`);
