// The names the game's JavaScript (relicroad.js) shares with the page and the browser, for
// the closure compiler that shrinks it: every name it does not find here or in its own
// lists of the browser's names it shortens. The page's shell (shell.js) and its tests call
// these by name; the newer browser calls the game makes are not in the compiler's lists.
/** @externs */

/** The page around the canvas (web/shell.js). */
var relicShell = {};
relicShell.ready = function () {};
relicShell.message = function (text) {};
relicShell.fail = function (text) {};
relicShell.insets = function () {};
relicShell.backEntry = function (keep) {};

/** The audio context's state, for the page's tests (platform/audio_openal.cpp). */
var relicAudioState = function () {};

/** The Web Locks API: one tab of a site writes its save (platform/web_store.cpp). */
Navigator.prototype.locks = {};
Navigator.prototype.locks.request = function (name, options, callback) {};
var LockOptions = {};
LockOptions.ifAvailable;

/** Whether the player has touched the page yet (platform/sdk.cpp). */
Navigator.prototype.userActivation = {};
Navigator.prototype.userActivation.hasBeenActive;
