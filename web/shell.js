// The page around the game: the loading bar, the message box, the full-screen button, the
// service worker, and the Module settings the game's loader (relicroad.js) reads.
//
// The page's query becomes the game's command line: `?autopilot` is `--autopilot`,
// `?scene=Level1` is `--scene Level1`. The game's log lines go to the console, its error
// lines ("ERROR: ...") as console errors. The game calls relicShell.ready() once it can be
// played, which hides the loading bar (and notes the time in relicShell.readyAt),
// relicShell.message(text) to tell the player something over the canvas (an empty text
// hides it), and relicShell.fail(text) when it cannot run at all: that message replaces
// the loading screen. relicShell.insets() gives the screen's safe-area insets (notches,
// status bars) in CSS pixels, which the game keeps its buttons out of. A file of the game
// that does not download shows a message with a button to try again. relicDebugState()
// returns the game's state as an object, for tests and for a look from the console. While a
// panel of the game is open, relicShell.backEntry(true) keeps a history entry of the page's
// own, so the phone's back gesture closes the panel (relic_back) instead of leaving the page.
//
// The game's files carry hashed names (window.relicFiles, written by tools/pack_page.mjs,
// with the build's version in window.relicVersion); the service worker (sw.js) keeps them
// for offline play.
"use strict";

(function () {
  const canvas = document.getElementById("canvas");
  const loading = document.getElementById("loading");
  const progress = document.getElementById("progress");
  const status = document.getElementById("status");
  const box = document.getElementById("message");
  const text = document.getElementById("text");
  const retry = document.getElementById("retry");
  const fullscreen = document.getElementById("fullscreen");
  const insets = document.getElementById("insets");
  const files = window.relicFiles || {};

  function argumentsFromQuery(search) {
    const args = [];
    for (const [name, value] of new URLSearchParams(search)) {
      args.push("--" + name);
      if (value !== "") args.push(value);
    }
    return args;
  }

  function message(line) {
    text.textContent = line;
    box.hidden = !line;
  }

  // A message that ends the game: it takes the loading screen's place.
  let failed = false;
  function fail(line, canRetry) {
    failed = true;
    loading.hidden = true;
    box.classList.add("final");
    retry.hidden = !canRetry;
    message(line);
  }
  retry.addEventListener("click", () => window.location.reload());

  // A download that fails before the game runs: a message and a way to try again.
  function downloadFailed() {
    if (!failed && !window.relicShell.readyAt)
      fail("The game could not be downloaded. Check the connection and try again.", true);
  }

  window.relicShell = {
    readyAt: null,
    ready() {
      loading.hidden = true;
      this.readyAt = performance.now();
      showFullscreenButton();
      keepForOffline();
    },
    message,
    fail(line) {
      fail(line, false);
    },
    insets() {
      const style = getComputedStyle(insets);
      return [style.paddingTop, style.paddingRight, style.paddingBottom, style.paddingLeft].map(parseFloat);
    },
    backEntry(keep) {
      if (keep) history.pushState({ relicBack: true }, "");
      else if (history.state && history.state.relicBack) history.back();
    },
  };
  window.addEventListener("popstate", () => window.Module.ccall("relic_back", "number", [], []));

  // The game takes every touch on the page; nothing else may scroll, zoom or pop up menus.
  for (const type of ["contextmenu", "gesturestart", "dblclick"])
    document.addEventListener(type, (event) => event.preventDefault(), { passive: false });

  // The service worker keeps the page for offline play. It is registered a few seconds
  // after the game runs, so that its downloads (from the browser's cache, as the page has
  // just fetched them) never slow the start. Its address carries the build's version: a
  // new build registers a new worker, which takes the old one's place.
  const kWorkerDelayMs = 2000;
  function keepForOffline() {
    if (!("serviceWorker" in navigator) || !window.isSecureContext) return;
    setTimeout(() => {
      navigator.serviceWorker.register("sw.js?v=" + (window.relicVersion || ""))
        .catch((error) => console.log("No offline play: " + error.message));
    }, kWorkerDelayMs);
  }

  // Full screen where the browser allows it and the page is not already shown so (an
  // installed page opens full screen by its manifest).
  function showFullscreenButton() {
    const standalone = window.matchMedia("(display-mode: fullscreen), (display-mode: standalone)").matches;
    fullscreen.hidden = !document.fullscreenEnabled || !!document.fullscreenElement || standalone;
  }
  fullscreen.addEventListener("click", () => {
    document.documentElement.requestFullscreen({ navigationUI: "hide" }).catch(() => {});
  });
  document.addEventListener("fullscreenchange", showFullscreenButton);

  window.Module = {
    canvas,
    arguments: argumentsFromQuery(window.location.search),
    locateFile(name, prefix) {
      return prefix + (files[name] || name);
    },
    print(line) {
      if (line.startsWith("ERROR: ")) console.error(line);
      else console.log(line);
    },
    printErr(line) {
      console.error(line);
    },
    // "Downloading data... (done/total)" while the assets load, then "" once they are in.
    setStatus(line) {
      const match = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(line);
      if (match) {
        progress.style.width = Math.round((100 * Number(match[1])) / Number(match[2])) + "%";
        status.textContent = "Loading\u2026";
      } else if (!line) {
        progress.style.width = "100%";
        status.textContent = "Starting\u2026";
      }
    },
    onAbort(what) {
      if (!window.relicShell.readyAt) downloadFailed();
      else message("The game stopped (" + what + "). Reload the page to play on: your progress is saved.");
    },
  };

  window.relicDebugState = () => JSON.parse(window.Module.ccall("relic_debug_state", "string", [], []));

  // Before the game runs, an error is a file that did not arrive: a script that does not
  // load, or the loader's own error for a .data it could not fetch (a .wasm ends in onAbort).
  window.addEventListener("error", downloadFailed, true);
  window.addEventListener("unhandledrejection", downloadFailed);

})();
