// The analytics log is appended to only when it is a regular file reached without a link: a
// link planted in the data folder, a FIFO or a folder in its place is reported once and left
// as it is.
#include "platform/sdk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/log.h"

namespace relic {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(AnalyticsTest, OnlyARegularFileReachedWithoutALinkIsAppendedTo) {
  const fs::path folder = fs::temp_directory_path() / ("relic_sdk_" + std::to_string(::getpid()));
  const fs::path log = folder / "analytics.jsonl";
  const fs::path target = folder / "elsewhere.txt";
  struct Case {
    const char* name;
    std::function<void()> make;
    bool appends;
  };
  const Case cases[] = {
      {"a new file", [] {}, true},
      {"a link to another file", [&] { fs::create_symlink(target, log); }, false},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0); }, false},
      {"a folder", [&] { fs::create_directories(log); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(target) << "keep\n";
    c.make();
    Log::ClearCapture();
    AnalyticsSdk analytics;
    analytics.SetLogFile(log);
    analytics.Initialize();
    analytics.Progression(ProgressionStatus::Start, "1");
    EXPECT_EQ(ReadAll(target), "keep\n") << "the link's target is never written";
    if (c.appends) {
      EXPECT_NE(ReadAll(log).find("\"progression\""), std::string::npos);
    } else {
      EXPECT_TRUE(Log::Contains("Analytics: cannot append to " + log.string()));
    }
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace relic
