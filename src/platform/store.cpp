/*
 * Holds the whole key set in a sorted map that is loaded once, at construction, and passes
 * complete snapshots of it to a backend. Setters touch only the map and raise the dirty flag; Tick
 * decides when that flag leads to a Flush, which saves and lowers it.
 */
#include "platform/store.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace relic {

void CopyValues(const StoreValues& from, StoreValues& to) {
  const auto sameKey = [](const auto& a, const auto& b) { return a.first == b.first; };
  // The size test must come first, because std::equal reads `to` without checking its end. Both
  // maps are sorted, so equal keys meet at the same position.
  if (from.size() != to.size() || !std::equal(from.begin(), from.end(), to.begin(), sameKey)) {
    to = from;
    return;
  }
  auto target = to.begin();
  for (const auto& [key, value] : from) (target++)->second = value;
}

Store::Store(std::unique_ptr<StoreBackend> backend)
    : backend_(std::move(backend)), values_(backend_->Load()) {}

Store::~Store() { FlushAndWait(); }

int32_t Store::GetInt(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? 0 : it->second;
}

void Store::SetInt(std::string_view key, int32_t value) {
  auto it = values_.find(key);
  if (it != values_.end()) {
    if (it->second == value) return;
    it->second = value;
  } else {
    // A new key is stored even when its value is 0: HasKey() tells the two apart.
    values_.emplace(std::string(key), value);
  }
  dirty_ = true;
}

void Store::EraseAll() {
  if (values_.empty()) return;
  values_.clear();
  dirty_ = true;
}

bool Store::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void Store::Tick(double realSeconds) {
  // Replaced before `now_` is set, so `lastHandOver_` is measured on the same clock.
  if (wallClock_) realSeconds = wallClock_();
  now_ = realSeconds;
  backend_->Poll();
  if (!dirty_) return;
  // A clock that went backwards (a restarted timer) must not hold the values back forever.
  if (realSeconds - lastHandOver_ >= 1.0 || realSeconds < lastHandOver_) Flush();
}

double Store::SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Store::Flush() {
  if (!dirty_) return;
  backend_->Save(values_);
  dirty_ = false;
  lastHandOver_ = now_;
}

void Store::FlushAndWait() {
  Flush();
  // Runs even when nothing was dirty: an earlier Save may still be on its way.
  backend_->WaitUntilWritten();
}

}  // namespace relic
