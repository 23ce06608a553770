// The game's logic in the browser beside the same logic natively: the autopilot playing the
// same run at the same fixed frame time, nothing drawn, timed in both and compared.
//
// Usage: node bench/page_logic.mjs [--seconds S] [--warm W] [--runs N] [--native BINARY]
//                                  [build/web folder ...]
// (defaults: 1,200 simulated seconds from the 20 s mark, 3 runs, build/native/relicroad,
// build/web; the binary plays them in under a second, long enough that a run's own jitter
// of a few milliseconds does not move the ratio)
//
// Natively: the game binary with `--headless --autopilot --seconds T` from a fresh save, its
// CPU time from spawn to exit (the shell's `times`, all its threads). In the browser: the
// page of each folder in headless Chromium (a fresh context each run: a fresh save) with
// `?autopilot&logic-run&seconds=T`, which plays the same frames back to back without
// drawing and reports the time they took (src/app/web_main.cpp). Each side is run to W s
// and to W + S s and the difference is taken, so the start (process, scene loads, the
// page's download and compile) and the first frames' warm-up fall out: what is left is S
// simulated seconds of play, the same frames on both sides. At the W s mark the page rests
// a second of real time, untimed (`&logic-pause=W`): the browser compiles the functions
// the first frames made hot with its optimising compiler in the background, and without
// the rest the first few hundred milliseconds of the timed frames ran the baseline code (a
// page played for minutes runs optimised code; the binary's always is). The main thread's
// CPU time also counts the harness's reads of the page's state during that second. Prints, per folder, the page's
// size (gzip, brotli), the median milliseconds per frame in the browser and natively, and
// their ratio, and the same for the CPU time of the page's main thread (which on a loaded
// machine is less than its wall time). Goal: the browser at most 1.6x native. Folders built
// with other flags compare side by side (bench/README.md).
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { launchBrowser, pageAddress, pageFiles, phoneContext, servePage, until } from "../tests/e2e/browser.mjs";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  if (at < 0) return fallback;
  const [value] = args.splice(at, 2).slice(1);
  return value;
};
const seconds = Number(option("--seconds", "1200"));
const runs = Number(option("--runs", "3"));
const native = resolve(option("--native", "build/native/relicroad"));
const warmSeconds = Number(option("--warm", "20"));
const folders = (args.length ? args : ["build/web"]).map((f) => resolve(f));
const kGoal = 1.6;
const dt = 1 / 60;
const frames = Math.round(seconds / dt);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// CPU milliseconds (user and system, all its threads: the save's writer and the navigation
// grid's worker too) of one native run to `simulated` seconds, start to exit, as the shell's
// `times` counts a finished child, to the millisecond (/usr/bin/time prints hundredths, a
// tenth of a second of the binary's run). CPU time, not wall time: on a loaded machine the binary spends
// part of its wall time waiting for a core, while the page's frames run on one thread that
// the browser keeps busy. Its lines go to a pipe, as the page's go to its console.
function nativeRun(simulated) {
  const dataDir = mkdtempSync(join(tmpdir(), "relic-logic-"));
  try {
    const script = '"$0" "$@" 2>/dev/null; status=$?; times >&2; exit $status';
    const run = spawnSync("bash", ["-c", script, native, "--headless", "--autopilot", "--seconds", String(simulated),
                                   "--data-dir", dataDir], { encoding: "utf8" });
    // The second line of `times`: the children's user and system time, as 0m0.203s 0m0.012s.
    const times = /^(\d+)m([\d.]+)s (\d+)m([\d.]+)s\s*$/m.exec(run.stderr.split("\n")[1] || "");
    if (run.status !== 0 || !times) throw new Error(`${native} failed: ${run.stdout}${run.stderr}`);
    return (Number(times[1]) * 60 + Number(times[2]) + Number(times[3]) * 60 + Number(times[4])) * 1000;
  } finally {
    rmSync(dataDir, { recursive: true, force: true });
  }
}

// One run of the page to `simulated` seconds, from a fresh save: the milliseconds its frames
// took (wall time, as the page times them) and the CPU milliseconds of the page's main
// thread from its start to the run's end (Chromium's ThreadTime metric). The CPU time is
// what compares with the binary's on a loaded machine, where a wall clock also counts the
// time the thread waits for a core; it also counts the harness's reads of the page's state
// (every 50 ms) and what the page runs between the run's slices.
async function pageRun(browser, server, simulated) {
  const context = await phoneContext(browser);
  try {
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send("Performance.enable", { timeDomain: "threadTicks" });
    await page.goto(`${pageAddress(server)}?autopilot&logic-run&seconds=${simulated}&logic-pause=${warmSeconds}`);
    const s = await until(page, `the logic run to ${simulated} s`, (x) => x.logicRun, 600);
    const { metrics } = await cdp.send("Performance.getMetrics");
    const threadSeconds = metrics.find((m) => m.name === "ThreadTime").value;
    return { ms: s.logicRun.ms, cpuMs: threadSeconds * 1000 };
  } finally {
    await context.close();
  }
}

const nativeMs = [];
for (let i = 0; i < runs; ++i) nativeMs.push(nativeRun(warmSeconds + seconds) - nativeRun(warmSeconds));
const nativePerFrame = median(nativeMs) / frames;
console.log(`native: ${nativePerFrame.toFixed(4)} ms per frame (median of ${runs}; ` +
            `${nativeMs.map((ms) => Math.round(ms)).join(", ")} ms for ${frames} frames)`);

const browser = await launchBrowser();
try {
  for (const folder of folders) {
    let gzip = 0, brotli = 0;
    for (const name of pageFiles(folder).downloads) {
      gzip += readFileSync(join(folder, name + ".gz")).length;
      brotli += readFileSync(join(folder, name + ".br")).length;
    }
    const server = await servePage(folder, { port: 0 });
    const pageMs = [];
    const pageCpuMs = [];
    try {
      for (let i = 0; i < runs; ++i) {
        const long = await pageRun(browser, server, warmSeconds + seconds);
        const short = await pageRun(browser, server, warmSeconds);
        pageMs.push(long.ms - short.ms);
        pageCpuMs.push(long.cpuMs - short.cpuMs);
      }
    } finally {
      server.close();
    }
    const perFrame = median(pageMs) / frames;
    const ratio = perFrame / nativePerFrame;
    const cpuPerFrame = median(pageCpuMs) / frames;
    console.log(`${folder}: ${(gzip / 1000).toFixed(1)} KB gzip, ${(brotli / 1000).toFixed(1)} KB brotli; ` +
                `browser ${perFrame.toFixed(4)} ms per frame (${pageMs.map((ms) => Math.round(ms)).join(", ")} ms), ` +
                `${ratio.toFixed(2)}x native (goal ${kGoal}x: ${ratio <= kGoal ? "holds" : "does not hold"}); ` +
                `its main thread's CPU ${cpuPerFrame.toFixed(4)} ms per frame ` +
                `(${pageCpuMs.map((ms) => Math.round(ms)).join(", ")} ms), ${(cpuPerFrame / nativePerFrame).toFixed(2)}x native`);
  }
} finally {
  await browser.close();
}
