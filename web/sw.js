// The page's service worker: the game plays offline after one visit.
//
// tools/pack_page.mjs fills in the build's version and the files it keeps: the page
// itself, the game's files under their hashed names, the manifest and the icons. On
// install it fetches them all into a cache named after the version (through the browser's
// HTTP cache: the page has just downloaded them, and a hashed name never goes stale); once
// active it deletes every other version's cache and takes over the open pages at once.
// The page itself is asked of the network first (so a new build is seen on the next
// visit) and taken from the cache when the network fails; everything else comes from the
// cache first. The page registers the worker under its build's version (sw.js?v=...), so
// the next visit after a new build installs the new worker in this one's place.
"use strict";

const kVersion = "@version@";
const kCache = "relicroad-" + kVersion;
const kFiles = @files@;

self.addEventListener("install", (event) => {
  event.waitUntil(
    caches.open(kCache)
      .then((cache) => cache.addAll(kFiles))
      .then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith("relicroad-") && k !== kCache).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  if (request.mode === "navigate") {
    event.respondWith(
      fetch(request).catch(() => caches.open(kCache).then((cache) => cache.match("./")))
        .then((response) => response || Response.error()));
    return;
  }
  event.respondWith(
    caches.open(kCache).then((cache) => cache.match(request, { ignoreSearch: true }))
      .then((hit) => hit || fetch(request)));
});
