// Persistent key-value store of signed 32-bit integers.
//
// The game reads (0 when absent), writes and erases everything; nothing else. Values live
// in memory and reach the medium behind the game's back ("write-behind"): a write that
// changes a value marks the store dirty; dirty values are handed to the backend at most
// once per second of real time, and at once at every scene load, when the app is hidden
// and on exit. The file backend writes on a background thread, so no disk write ever
// happens on the frame's hot path. Reads and unchanged writes allocate nothing, and once the
// keys are known, neither do changed values nor their hand-over to the file backend.
//
// It does NOT hold strings, floats or lists, keep earlier values, or write each change at
// once: a crash or a power cut can lose the last second of changes (an exit saves them all).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace relic {

using StoreValues = std::map<std::string, int32_t, std::less<>>;

// Makes `to` hold what `from` holds. When both hold the same keys (a game keeps writing the
// keys it has) only the values are copied, so a snapshot handed over every second allocates
// nothing; otherwise `to` becomes a plain copy.
void CopyValues(const StoreValues& from, StoreValues& to);

// Where the values are kept between runs.
class StoreBackend {
 public:
  virtual ~StoreBackend() = default;
  // Reads every stored value. A damaged medium is reported in one log line and the best
  // good copy (or nothing) is returned; it never throws.
  virtual StoreValues Load() = 0;
  // Hands a complete snapshot over to be written. May return before the write is done.
  virtual void Save(const StoreValues& values) = 0;
  // Blocks until every handed-over snapshot has reached the medium.
  virtual void WaitUntilWritten() {}
  // Called once per frame by Store::Tick; a backend waiting for something to hand over a
  // snapshot it holds finishes here.
  virtual void Poll() {}
  // Why this session saves nothing, in a few words for the screen (another game owns the
  // save, it cannot be read), or an empty string when it saves.
  virtual std::string NotSavingReason() const { return {}; }
};

// Keeps values in memory only (tests).
class MemoryStoreBackend final : public StoreBackend {
 public:
  StoreValues Load() override { return values; }
  void Save(const StoreValues& v) override {
    CopyValues(v, values);
    ++saves;
  }
  StoreValues values;
  int saves = 0;
};

class Store {
 public:
  explicit Store(std::unique_ptr<StoreBackend> backend);
  ~Store();  // flushes and waits for the write

  // The stored integer of a key, 0 when absent.
  int32_t GetInt(std::string_view key) const;
  // Stores an integer; marks the store dirty only when the value changes.
  void SetInt(std::string_view key, int32_t value);
  // Erases every key.
  void EraseAll();
  // True when a key has a stored value.
  bool HasKey(std::string_view key) const;
  // Every value, sorted by key.
  const StoreValues& Values() const { return values_; }

  // Called once per frame with the real (wall-clock) time in seconds: hands dirty values
  // to the backend when at least a second has passed since the last hand-over.
  void Tick(double realSeconds);
  // Counts the second between hand-overs on the process's own monotonic clock instead of
  // the seconds Tick is given: for a runner whose frames' time is not real time (headless,
  // at a fixed frame time as fast as it goes), which would otherwise save at every
  // simulated second, hundreds of times a real one.
  void PaceByWallClock() { wallClock_ = &SteadySeconds; }
  // The same on a clock of the runner's own, in seconds: for a runner to which reading the
  // process's clock every frame is dear (in the browser it is a call out to the page), and
  // which reads it itself every few frames.
  void PaceByWallClock(double (*seconds)()) { wallClock_ = seconds; }
  // Hands dirty values to the backend now (scene load, hide, exit).
  void Flush();
  // Flush() and wait until the medium holds the values.
  void FlushAndWait();
  bool IsDirty() const { return dirty_; }
  StoreBackend& Backend() { return *backend_; }

 private:
  std::unique_ptr<StoreBackend> backend_;
  StoreValues values_;
  bool dirty_ = false;
  double lastHandOver_ = -1e9;
  double now_ = 0;
  double (*wallClock_)() = nullptr;  // the clock pacing the hand-overs, or the seconds Tick is given

  // The process's monotonic clock in seconds.
  static double SteadySeconds();
};

}  // namespace relic
