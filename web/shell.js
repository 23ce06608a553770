// The page around the game: the loading bar, the message box, and the Module settings the
// game's loader (relicroad.js) reads.
//
// The page's query becomes the game's command line: `?autopilot` is `--autopilot`,
// `?scene=Level1` is `--scene Level1`. The game's log lines go to the console, its error
// lines ("ERROR: ...") as console errors. The game calls relicShell.ready() once it can be
// played, which hides the loading bar (and notes the time in relicShell.readyAt), and
// relicShell.message(text) to tell the player something over the canvas (an empty text
// hides it). relicDebugState() returns the game's state as an object, for tests and for a
// look from the console.
"use strict";

(function () {
  const canvas = document.getElementById("canvas");
  const loading = document.getElementById("loading");
  const progress = document.getElementById("progress");
  const status = document.getElementById("status");
  const box = document.getElementById("message");

  function argumentsFromQuery(search) {
    const args = [];
    for (const [name, value] of new URLSearchParams(search)) {
      args.push("--" + name);
      if (value !== "") args.push(value);
    }
    return args;
  }

  function message(text) {
    box.textContent = text;
    box.hidden = !text;
  }

  window.relicShell = {
    readyAt: null,
    ready() {
      loading.hidden = true;
      this.readyAt = performance.now();
    },
    message,
  };

  // The game takes every touch on the page; nothing else may scroll, zoom or pop up menus.
  for (const type of ["contextmenu", "gesturestart", "dblclick"])
    document.addEventListener(type, (event) => event.preventDefault(), { passive: false });

  window.Module = {
    canvas,
    arguments: argumentsFromQuery(window.location.search),
    print(line) {
      if (line.startsWith("ERROR: ")) console.error(line);
      else console.log(line);
    },
    printErr(line) {
      console.error(line);
    },
    // "Downloading data... (done/total)" while the assets load, then "" once they are in.
    setStatus(text) {
      const match = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text);
      if (match) {
        progress.style.width = Math.round((100 * Number(match[1])) / Number(match[2])) + "%";
        status.textContent = "Loading\u2026";
      } else if (!text) {
        progress.style.width = "100%";
        status.textContent = "Starting\u2026";
      }
    },
    onAbort(what) {
      message("The game stopped (" + what + "). Reload the page to play on: your progress is saved.");
    },
  };

  window.relicDebugState = () => JSON.parse(window.Module.ccall("relic_debug_state", "string", [], []));

  // A page that cannot load the game at all says so instead of loading forever.
  window.addEventListener("error", (event) => {
    if (event.target && event.target.tagName === "SCRIPT")
      message("The game could not be loaded. Check the connection and reload the page.");
  }, true);
})();
