#include "platform/log.h"

#include <cstdio>
#include <mutex>

namespace relic {
namespace {

constexpr size_t kCaptureLines = 4096;

// The capture is a ring of reused lines: once a slot has held a line as long as the new
// one, writing a line allocates nothing, so a running game's log lines cost no heap.
struct LogState {
  std::mutex mutex;
  std::vector<LogLine> lines;  // kCaptureLines slots once the first line is written
  size_t first = 0;            // the oldest line
  size_t count = 0;
  std::FILE* echo = stderr;

  // Calls f for each captured line, oldest first.
  template <class F>
  void ForEachLine(F&& f) const {
    for (size_t i = 0; i < count; ++i) f(lines[(first + i) % kCaptureLines]);
  }
};

LogState& State() {
  static LogState state;
  return state;
}

void Write(LogLevel level, std::string_view text) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.echo) {
    std::fprintf(s.echo, "%s%.*s\n", level == LogLevel::Error ? "ERROR: " : "",
                 static_cast<int>(text.size()), text.data());
    std::fflush(s.echo);
  }
  if (s.lines.empty()) s.lines.resize(kCaptureLines);
  LogLine& slot = s.lines[(s.first + s.count) % kCaptureLines];
  if (s.count == kCaptureLines)
    s.first = (s.first + 1) % kCaptureLines;  // the oldest line's slot was the one written
  else
    ++s.count;
  slot.level = level;
  slot.text.assign(text);
}

std::mt19937& Generator() {
  static std::mt19937 generator(12345u);
  return generator;
}

}  // namespace

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::EchoTo(std::FILE* stream) {
  std::lock_guard lock(State().mutex);
  State().echo = stream;
}

std::vector<LogLine> Log::Captured() {
  std::lock_guard lock(State().mutex);
  std::vector<LogLine> lines;
  lines.reserve(State().count);
  State().ForEachLine([&lines](const LogLine& line) { lines.push_back(line); });
  return lines;
}

bool Log::Contains(std::string_view text) { return Count(text) > 0; }

int Log::Count(std::string_view text) {
  std::lock_guard lock(State().mutex);
  int n = 0;
  State().ForEachLine([&](const LogLine& line) {
    if (line.text.find(text) != std::string::npos) ++n;
  });
  return n;
}

void Log::ClearCapture() {
  std::lock_guard lock(State().mutex);
  State().first = 0;
  State().count = 0;
}

int Random::Range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  std::uniform_int_distribution<int> d(min, maxExclusive - 1);
  return d(Generator());
}

float Random::Range(float min, float max) {
  if (max <= min) return min;
  std::uniform_real_distribution<float> d(min, max);
  return d(Generator());
}

void Random::Seed(uint32_t seed) { Generator().seed(seed); }

}  // namespace relic
