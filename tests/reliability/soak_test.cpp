// A soak: the autopilot plays the real game for simulated hours over the file store, with the
// scene reloaded every five minutes (the restart button), and the memory of the process
// (its resident set, RSS) stays flat.
//
// RSS is sampled once every simulated minute. The run is split into four quarters; the first
// holds the start-up and the game's growth to its full size (sites, workers, visitors, the
// finds on the stands). The criterion: the largest sample of the last quarter is at most the
// largest sample of the three before it plus kToleranceBytes, room for the allocator's
// rounding but not for a leak of any size per reload or per minute.
//
// CTest runs one simulated hour. `tools/soak` runs it for hours (RELIC_SOAK_HOURS, 8 by
// default) and prints the same figures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_store.h"
#include "platform/log.h"
#include "played_session.h"
#include "save_folder.h"

namespace relic::testing {
namespace {

namespace fs = std::filesystem;

constexpr double kSampleEvery = 60.0;   // simulated seconds
constexpr double kReloadEvery = 300.0;  // simulated seconds
constexpr long kToleranceBytes = 1 << 20;

// The resident set of this process, in bytes.
long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

// AddressSanitizer keeps freed memory in quarantine for a while, so the resident set of a
// sanitized build grows with every allocation; there LeakSanitizer looks for leaks instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

double SoakHours() {
  const char* hours = std::getenv("RELIC_SOAK_HOURS");
  return hours ? std::atof(hours) : 1.0;
}

TEST(SoakTest, MemoryStaysFlatOverHoursOfPlayWithSceneReloads) {
  if (kSanitized) GTEST_SKIP() << "RSS is no measure of leaks under AddressSanitizer";
  const double seconds = SoakHours() * 3600.0;
  ASSERT_GE(seconds, 4 * 4 * kSampleEvery) << "too short to judge: RELIC_SOAK_HOURS";
  Log::EchoTo(nullptr);
  Log::ClearCapture();
  const fs::path folder = fs::path(::testing::TempDir()) / ("relic_soak_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);

  std::vector<ScheduledPress> reloads;
  for (double at = kReloadEvery; at < seconds; at += kReloadEvery) {
    ScheduledPress press;
    press.type = "Restart";
    press.operation = "RestartScene";
    press.seconds = at;
    reloads.push_back(press);
  }
  const auto started = std::chrono::steady_clock::now();
  std::vector<long> samples;
  {
    PlayedSession game(folder, std::make_unique<FileStoreBackend>(folder), reloads);
    while (game.Seconds() < seconds) {
      game.Play(kSampleEvery);
      samples.push_back(ResidentBytes());
    }
  }
  const double wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  fs::remove_all(folder);

  const size_t quarter = samples.size() / 4;
  const auto maxOf = [&](size_t from, size_t to) {
    return *std::max_element(samples.begin() + static_cast<long>(from), samples.begin() + static_cast<long>(to));
  };
  const long earlier = maxOf(0, samples.size() - quarter);
  const long last = maxOf(samples.size() - quarter, samples.size());
  constexpr double kMiB = 1024.0 * 1024.0;
  std::printf("soak: %.1f simulated hours in %.0f s, %zu scene reloads, %zu RSS samples; "
              "RSS after the first minute %.1f MiB, largest per quarter",
              seconds / 3600.0, wallSeconds, reloads.size(), samples.size(),
              static_cast<double>(samples.front()) / kMiB);
  for (size_t q = 0; q < 4; ++q)
    std::printf(" %.1f", static_cast<double>(maxOf(q * quarter, q == 3 ? samples.size() : (q + 1) * quarter)) / kMiB);
  std::printf(" MiB; last quarter minus the rest %+.2f MiB (tolerance %.1f)\n",
              static_cast<double>(last - earlier) / kMiB, kToleranceBytes / kMiB);
  RecordProperty("lastQuarterGrowthBytes", std::to_string(last - earlier));

  EXPECT_LE(last, earlier + kToleranceBytes) << "memory grew over the last quarter";
  // Among them a reload that found no restart button.
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace relic::testing
