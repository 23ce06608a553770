// The log's capture: a bounded ring that keeps the newest lines, oldest first, and once
// warm writes a line without touching the heap.
#include "platform/log.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/alloc_counter.h"

namespace relic::testing {
namespace {

constexpr int kKept = 4096;  // the capture's size

class LogTest : public ::testing::Test {
 protected:
  LogTest() {
    Log::EchoTo(nullptr);
    Log::ClearCapture();
  }
  ~LogTest() override {
    Log::ClearCapture();
    Log::EchoTo(stderr);
  }
};

TEST_F(LogTest, AFullCaptureKeepsTheNewestLinesOldestFirst) {
  constexpr int written = kKept + 10;
  for (int i = 0; i < written; ++i) Log::Info("line " + std::to_string(i));
  const std::vector<LogLine> lines = Log::Captured();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kKept));
  EXPECT_EQ(lines.front().text, "line 10");
  EXPECT_EQ(lines.back().text, "line " + std::to_string(written - 1));
  for (size_t i = 1; i < lines.size(); ++i)
    ASSERT_EQ(lines[i].text, "line " + std::to_string(10 + i)) << "out of order at " << i;
  EXPECT_FALSE(Log::Contains("line 0")) << "the oldest lines were pushed out";

  Log::ClearCapture();
  Log::Error("after the clear");
  ASSERT_EQ(Log::Captured().size(), 1u);
  EXPECT_EQ(Log::Captured().front().level, LogLevel::Error);
  EXPECT_EQ(Log::Count("line"), 0);
}

TEST_F(LogTest, AWarmCaptureWritesLinesWithoutAllocating) {
  const std::string longLine(200, 'x');
  for (int i = 0; i < kKept; ++i) Log::Info(longLine);  // every slot has held a long line
  const AllocationScope allocations;
  const std::string_view shortLine = "2 workplaces";
  for (int i = 0; i < 3 * kKept; ++i) Log::Info(i % 2 ? shortLine : std::string_view(longLine));
  EXPECT_EQ(allocations.Count(), 0);
  EXPECT_EQ(Log::Count("2 workplaces"), kKept / 2);
}

}  // namespace
}  // namespace relic::testing
