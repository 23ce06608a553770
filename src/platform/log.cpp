#include "platform/log.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace relic {
namespace {

constexpr size_t kCaptureLines = 4096;

struct LogState {
  std::mutex mutex;
  std::deque<LogLine> lines;
  std::FILE* echo = stderr;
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
  if (s.lines.size() == kCaptureLines) s.lines.pop_front();
  s.lines.push_back({level, std::string(text)});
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
  return {State().lines.begin(), State().lines.end()};
}

bool Log::Contains(std::string_view text) { return Count(text) > 0; }

int Log::Count(std::string_view text) {
  std::lock_guard lock(State().mutex);
  int n = 0;
  for (const LogLine& line : State().lines)
    if (line.text.find(text) != std::string::npos) ++n;
  return n;
}

void Log::ClearCapture() {
  std::lock_guard lock(State().mutex);
  State().lines.clear();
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
