// Log lines and random numbers.
//
// Log::Info and Log::Error write one line to stderr (or stdout for the headless runner)
// and keep the last lines in a capture that tests read. The capture is a bounded ring, so
// a long run never grows it. Random::Range draws uniform integers from [min, maxExclusive)
// with a seedable generator, so tests and the autopilot are repeatable.
//
// It does NOT write log files, filter lines by level or stamp them with a time. Random has
// one generator for the whole process, not one per world, and no lock: it is for the main
// thread only.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace relic {

enum class LogLevel { Info, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  // Writes an informational line.
  static void Info(std::string_view text);
  // Writes an error line.
  static void Error(std::string_view text);

  // Where lines go besides the capture: stderr by default, stdout for the headless runner.
  static void EchoTo(std::FILE* stream);
  // The captured lines, oldest first (at most the last few thousand).
  static std::vector<LogLine> Captured();
  // True when a captured line contains the text.
  static bool Contains(std::string_view text);
  // Number of captured lines that contain the text.
  static int Count(std::string_view text);
  // Forgets the captured lines.
  static void ClearCapture();
};

class Random {
 public:
  // A uniform integer in [min, maxExclusive); min when the range is empty.
  static int Range(int min, int maxExclusive);
  // A uniform float in [min, max].
  static float Range(float min, float max);
  // Restarts the generator from a seed.
  static void Seed(uint32_t seed);
};

}  // namespace relic
