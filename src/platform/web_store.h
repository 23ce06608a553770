// The browser's store backend: the saved game as one value in the page's localStorage.
//
// The values live under one key (`relicroad.save`) as the same text the native save file
// holds: one JSON object of {"key": integer}. localStorage replaces a value in one step, so a
// tab closed in the middle of a save never leaves half of one, and no backup copy is needed.
// The write-behind is the Store's (at most once per second, at every scene load, when the
// page is hidden and when it is left); this backend writes each snapshot it is handed at
// once, on the main thread, since a browser page has no other: the text is a few hundred
// bytes and the write takes microseconds.
//
// A value under the key that is not a saved game (damaged, or put there by something else on
// the same site) is reported in one error line, copied aside under `<key>.damaged` so
// nothing is lost, and ignored: the game starts with no stored values, and its next save
// replaces it. A write the browser refuses (its storage quota is full, or storage is turned
// off, as in some private windows) is reported in one error line for the whole episode of
// failures; play goes on with the values in memory, each later save tries again, and an info
// line says when saving works again. Nothing here throws.
//
// One tab per site writes: the backend asks the browser for the exclusive Web Lock
// `<key>.writer` without waiting. The tab that gets it holds it until it is closed and saves
// as above; a second tab of the same site does not get it, says in one error line that it is
// read-only, plays with the saved values and writes nothing, so two tabs never overwrite each
// other's progress. The answer comes after the page's start, so a snapshot handed over
// before it is kept and written with the next one once the lock is held. A browser without
// Web Locks saves as before.
//
// It does NOT encrypt the value, keep a backup copy, or share a save between sites: each
// address of the page has its own storage.
#pragma once

#include <optional>
#include <string>

#include "platform/store.h"

namespace relic {

class WebStoreBackend final : public StoreBackend {
 public:
  // Keeps the values under this localStorage key.
  explicit WebStoreBackend(std::string key = "relicroad.save");

  // Reads the saved game; a damaged or foreign value is reported, kept aside and ignored.
  StoreValues Load() override;
  // Writes the snapshot now; a refused write is reported once per episode.
  void Save(const StoreValues& values) override;

  // The localStorage key of the saved game.
  const std::string& Key() const { return key_; }
  // Once the lock's answer has come: says so in a read-only tab, and writes a snapshot that
  // waited for it in the writing one.
  void Poll() override;
  // "another tab of this site is playing" in a tab without the writer's lock.
  std::string NotSavingReason() const override;

 private:
  // Logs the first failure of an episode of refused writes, and the first success after it.
  void ReportWrite(const std::string& error);

  std::string key_;
  bool failing_ = false;
  bool decided_ = false;  // the lock's answer has come (and a read-only tab has said so)
  bool otherWriter_ = false;  // the answer: another tab writes the save
  std::optional<StoreValues> waiting_;  // handed over before the lock's answer came
};

}  // namespace relic
