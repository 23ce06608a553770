// The native store backend: one JSON file in the user's data folder.
//
// The values live in `<folder>/save.json` as one object of {"key": integer}. Writing happens
// on a background thread that this backend starts when it is made and joins in its
// destructor after writing whatever is still pending; a newer snapshot replaces one that has
// not been written yet, so a burst of saves costs one write.
//
// Every write is atomic and keeps the previous good file as `save.json.bak`: the new values go
// to `save.json.tmp`, which is flushed and synced; the current file is hard-linked (or copied
// where links are not possible) to `save.json.bak.tmp`, which is renamed onto
// `save.json.bak`; then `save.json.tmp` is renamed onto `save.json` and the folder is synced.
// Renames replace their target in one step, so a kill or power cut at any moment leaves a
// complete `save.json` (and, after the second write, a complete backup). Only a file this
// backend loaded as good or wrote itself becomes the backup, so a damaged file never pushes
// out a good backup. Temporary files left by a killed run are removed at the next Load().
//
// One game per data folder: the backend holds an exclusive, non-blocking lock on
// `<folder>/save.lock` for its whole life (tried for up to a second at the start, so a game
// that is just ending lets go first). A second game on the same folder does not get it;
// it says so in one error line, loads the saved values to play with, and saves nothing, so
// the two never overwrite each other's progress (`NotSavingReason()` tells the shell, which
// shows it). A file system without locks saves as before.
//
// Load() checks the whole file: it must be a JSON object whose every value is an integer that
// fits in 32 bits. A file that breaks any of these is treated as damaged as a whole, even when
// only one value is wrong, because a save with some values dropped or invented would mix two
// states of the game; the backup is a consistent earlier state. A damaged file is reported in
// one error line, renamed to `<name>.damaged` so nothing is lost (or `<name>.damaged.2`, `.3`
// ... when that name is taken: no damaged file replaces another), and the backup is loaded
// with the same checks and copied back to `save.json`, so the next start finds a good file
// again; when neither copy is good the game starts with no values. A missing file with no
// backup is a first run and is not reported. A file that is there but cannot be read (no
// permission, an I/O error, not a regular file) is not damaged: it is left where it is, one
// error line says so, the good backup (if any) is played with, and the session saves nothing,
// since a write could later push the unread progress out. Load() never throws.
//
// Files are read only when regular, without blocking and never beyond `kMaxSaveBytes`
// (file_read.h). A write whose text would break the limits Load() checks is refused with one
// error line, like any failed write, so the last loadable save stays.
//
// A save of this game holds a few dozen keys, so a file larger than `kMaxSaveBytes` or with
// more than `kMaxSaveKeys` values did not come from it and is treated as damaged too: loading
// it would make every later write-behind copy and write all of it.
//
// A write that fails (folder not writable, disk full) leaves the last good file in place,
// logs one error line for the whole episode of failures rather than one per save, and is
// tried again after `retryDelay`, or sooner with the next Save(), so a snapshot reaches the
// disk once the fault clears even if nothing changes meanwhile; an info line says when
// writing works again.
//
// Crash and fault tests watch the steps of a write through `stepHook`: it is asked before
// each step and can let it run, make it fail with an error number as the system call would
// (a full disk), or stop the write there as a power cut would, leaving the files exactly as
// the steps before it made them.
//
// It does NOT merge the values of two games, keep more than one backup, compress or
// encrypt the file (it is plain text anyone can edit), or hold anything but 32-bit
// integers.
#pragma once

#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/store.h"

namespace relic {

// The largest save file Load() reads, and the most values it takes.
inline constexpr uintmax_t kMaxSaveBytes = 1 << 20;
inline constexpr size_t kMaxSaveKeys = 10000;
// The most damaged copies of one file kept aside; a later one replaces the last.
inline constexpr int kMaxDamagedCopies = 100;

// The steps of one write, in order. The two backup steps run only when save.json is known to
// be good; where hard links are not possible, LinkBackup is a synced copy.
enum class WriteStep : int32_t {
  CreateTemporary,  // create save.json.tmp
  WriteTemporary,   // write the values into it
  SyncTemporary,    // flush it to the medium and close it
  LinkBackup,       // link save.json as save.json.bak.tmp
  RenameBackup,     // rename save.json.bak.tmp onto save.json.bak
  RenameSave,       // rename save.json.tmp onto save.json
  SyncFolder,       // make the renames durable
};

// What a step hook returns to cut the power before a step: neither it nor anything after it
// happens, and nothing is cleaned up.
inline constexpr int kPowerCut = -1;

class FileStoreBackend final : public StoreBackend {
 public:
  // Keeps the values in `folder`, creating it when it is missing.
  explicit FileStoreBackend(std::filesystem::path folder);
  // How long a failed write waits before it is tried again.
  std::chrono::milliseconds retryDelay{2000};
  // Asked before each step of a write (tests): 0 lets it run, an error number makes it fail
  // with that error, kPowerCut stops the write. Set it before the first Save().
  std::function<int(WriteStep)> stepHook;
  // Writes the pending snapshot, if any, and stops the writer thread.
  ~FileStoreBackend() override;

  FileStoreBackend(const FileStoreBackend&) = delete;
  FileStoreBackend& operator=(const FileStoreBackend&) = delete;

  // Reads the save file, falling back to its backup; removes stray temporary files.
  StoreValues Load() override;
  // Queues a snapshot for the writer thread; returns at once.
  void Save(const StoreValues& values) override;
  // Blocks until the queued snapshot has been written (or its write has failed).
  void WaitUntilWritten() override;

  // The folder holding the save file.
  const std::filesystem::path& Folder() const { return folder_; }
  // The save file itself, `<folder>/save.json`.
  std::filesystem::path SavePath() const { return folder_ / "save.json"; }
  // Why this session saves nothing (another game holds the folder, a save cannot be read),
  // or an empty string.
  std::string NotSavingReason() const override { return notSaving_; }

 private:
  void WriterLoop();
  // Writes one snapshot to disk; returns an empty string or what went wrong.
  std::string WriteFile(const StoreValues& values);
  // Logs the first failure of an episode of failed writes, and the first success after it.
  void ReportWrite(const std::string& error);
  // Takes the folder's lock, or sets `notSaving_` when another game holds it.
  void TakeLock();

  std::filesystem::path folder_;

  // Guards the hand-over between Save() and the writer thread.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable written_;
  // Three snapshots circulate by swapping, each keeping its keys, so once every one has held
  // the game's keys a hand-over copies values only and allocates nothing.
  StoreValues pending_;  // handed over, not yet taken by the writer (when hasPending_)
  StoreValues retry_;    // the snapshot whose write failed, tried again later (when hasRetry_)
  StoreValues writing_;  // the one being written; the writer thread's alone
  bool hasPending_ = false;
  bool hasRetry_ = false;
  bool isWriting_ = false;
  bool stopping_ = false;
  std::thread writer_;

  // Held while the files are touched, so Load() never meets a half-done write.
  std::mutex fileMutex_;
  // True when save.json is known to be good (loaded or written by us): only then may it
  // replace the backup.
  bool mainIsGood_ = false;
  // True during an episode of failed writes, so it is reported once.
  bool failing_ = false;
  // The open lock file, -1 when the lock is not held.
  int lockFd_ = -1;
  // Set once, by the constructor or Load(), before the writer sees any snapshot.
  std::string notSaving_;
};

// Reads the text of a saved game (a JSON object of 32-bit integers) into `values`; returns an
// empty string, or what is wrong with the text as a whole. Also used by the browser's store.
std::string ParseSaveText(const std::string& text, StoreValues& values);
// The text of a saved game holding these values.
std::string SaveText(const StoreValues& values);

// The user's data folder for this game: $XDG_DATA_HOME/relicroad when that is an absolute
// path, else $HOME/.local/share/relicroad.
std::filesystem::path DefaultDataFolder();

}  // namespace relic
