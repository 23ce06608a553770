#include "platform/sdk.h"

#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace relic {
namespace {

const char* StatusName(ProgressionStatus status) {
  switch (status) {
    case ProgressionStatus::Start: return "start";
    case ProgressionStatus::Complete: return "complete";
    case ProgressionStatus::Fail: return "fail";
  }
  return "unknown";
}

}  // namespace

void AnalyticsSdk::Initialize() { initialized_ = true; }

void AnalyticsSdk::Progression(ProgressionStatus status, std::string_view level) {
  if (!initialized_) return;
  events_.push_back({status, std::string(level)});
  if (file_.empty()) return;
  nlohmann::json line = {{"event", "progression"}, {"status", StatusName(status)},
                         {"level", std::string(level)}};
  // Analytics is best-effort: a failed append is reported once and otherwise ignored.
  if (std::FILE* f = std::fopen(file_.c_str(), "a")) {
    const std::string text = line.dump() + "\n";
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  } else {
    static bool reported = false;
    if (!reported) Log::Error("Analytics: cannot append to " + file_.string());
    reported = true;
  }
}

void SocialSdk::Init(Callback onInit, HideCallback onHide, std::string_view) {
  onInit_ = std::move(onInit);
  onHide_ = std::move(onHide);
  pending_ = true;
}

void SocialSdk::Tick() {
  if (!pending_) return;
  pending_ = false;
  initialized_ = !failNext_;
  failNext_ = false;
  if (onInit_) onInit_();
}

void SocialSdk::SetAppShown(bool shown) {
  if (onHide_) onHide_(shown);
}

void HapticsPlugin::Success() {
  ++successes;
  if (enabled && vibrate) vibrate(20);
}

void HapticsPlugin::Failure() {
  ++failures;
  if (enabled && vibrate) vibrate(60);
}

}  // namespace relic
