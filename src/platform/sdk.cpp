#include "platform/sdk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/log.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>

// The browser's vibration, where the device has one. Browsers refuse it (with a console
// warning) until the player has touched the page, so it waits for that.
EM_JS(void, relic_browser_vibrate, (int milliseconds), {
  const activation = navigator.userActivation;
  if (typeof navigator.vibrate === "function" && (!activation || activation.hasBeenActive))
    navigator.vibrate(milliseconds);
});
#endif

namespace relic {
namespace {

// A pulse of the device's vibration: the shell's when it set one, else the browser's on
// the web; nothing natively.
void Pulse(const HapticsPlugin& haptics, int milliseconds) {
  if (!haptics.enabled) return;
  if (haptics.vibrate) {
    haptics.vibrate(milliseconds);
    return;
  }
#if defined(__EMSCRIPTEN__)
  relic_browser_vibrate(milliseconds);
#endif
}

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
  nlohmann::json line = {{"event", "progression"}, {"status", StatusName(status)},
                         {"level", std::string(level)}};
#if defined(__EMSCRIPTEN__)
  // A page has no data folder: its events go to the browser's console.
  if (file_.empty()) Log::Info("analytics: " + line.dump());
#endif
  if (file_.empty()) return;
  // Analytics is best-effort: a failed append is reported once and otherwise ignored. The
  // file is never reached through a symbolic link, and only a regular file is appended to
  // (without blocking, so a FIFO with no reader cannot hang the game).
  const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  struct stat info {};
  const bool regular = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (regular) {
    const std::string text = line.dump() + "\n";
    if (::write(fd, text.data(), text.size()) < 0) {
      // Dropped, like any failed analytics event.
    }
  } else {
    if (!reported_) Log::Error("Analytics: cannot append to " + file_.string() + " (not a regular file it can open)");
    reported_ = true;
  }
  if (fd >= 0) ::close(fd);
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
  Pulse(*this, 20);
}

void HapticsPlugin::Failure() {
  ++failures;
  Pulse(*this, 60);
}

}  // namespace relic
