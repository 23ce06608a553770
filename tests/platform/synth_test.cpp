// The synthesiser: the length of a sound and of a loop, a loop's wrapped tails, pitch and
// slides heard as zero crossings, envelopes, rests and the mix of tracks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/synth.h"

namespace relic::testing {
namespace {

// At this rate the 441 Hz used below has a period of exactly 50 samples. Sample windows are
// written as fractions of it: kRate / 20 is 1102 samples, about 0.05 s.
constexpr int32_t kRate = 22050;

// A rejected sound only records a failure and is still returned; malformed JSON throws from parse
// instead.
SynthSound Read(const char* text) {
  SynthSound sound;
  std::string error;
  EXPECT_TRUE(ReadSynthSound(nlohmann::json::parse(text), sound, error)) << error;
  return sound;
}

// Sign changes from negative to positive in [from, to).
int Crossings(const std::vector<int16_t>& s, size_t from, size_t to) {
  int count = 0;
  // Starts one past from so that s[i - 1] stays inside the window. Zero counts as positive, so -1,
  // 0, 1 is one crossing.
  for (size_t i = from + 1; i < to; ++i)
    if (s[i - 1] < 0 && s[i] >= 0) ++count;
  return count;
}

int Peak(const std::vector<int16_t>& s, size_t from, size_t to) {
  int peak = 0;
  // An empty window yields 0, which would satisfy a silence check without testing anything.
  for (size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(static_cast<int>(s[i])));
  return peak;
}

TEST(SynthTest, ASoundLastsToItsLastNotesEndAndALoopExactlyItsSteps) {
  const auto once = RenderSynth(Read(R"({"attack": 0.1, "sustain": 0.2, "release": 0.2,
                                          "notes": [0, 0, 0], "step": 0.25})"), kRate);
  // Notes start at 0, 0.25 and 0.5 s, and the last one lasts 0.1 + 0.2 + 0.2 s, ending at 1.0 s.
  EXPECT_EQ(once.size(), static_cast<size_t>(kRate * 1.0)) << "two steps and one note of 0.5 s";
  const auto loop = RenderSynth(Read(R"({"loop": true, "attack": 0.1, "sustain": 0.2, "release": 0.2,
                                          "notes": [0, 0, 0], "step": 0.25})"), kRate);
  // 0.75 s is 16537.5 samples, so rounding either way is accepted.
  EXPECT_NEAR(static_cast<double>(loop.size()), kRate * 0.75, 1.0) << "three steps";
}

TEST(SynthTest, ALoopsLastNoteRingsOnAtItsStartSoItRepeatsWithoutASeam) {
  // The first step is a rest; only the last note's tail can sound there.
  const char* text = R"({"loop": true, "wave": "sine", "frequency": 441, "attack": 0.01, "sustain": 0.2,
                         "release": 0.1, "notes": [null, 0], "step": 0.2})";
  const auto s = RenderSynth(Read(text), kRate);
  // The note runs from 0.2 to 0.51 s in a loop of 0.4 s, so its last 0.11 s lands at the start.
  // The silence check begins at 0.12 s, just past that.
  EXPECT_GT(Peak(s, 0, kRate / 20), 3000) << "the tail wrapped to the start";
  EXPECT_EQ(Peak(s, kRate * 12 / 100, kRate / 5), 0) << "and the rest is silent after it";
}

TEST(SynthTest, PitchNotesAndSlidesShowInTheZeroCrossings) {
  const auto plain = RenderSynth(Read(R"({"wave": "sine", "frequency": 441, "attack": 0, "sustain": 1,
                                          "release": 0.001})"), kRate);
  // The tolerance covers a first cycle that rises from zero with no negative sample before it.
  EXPECT_NEAR(Crossings(plain, 0, kRate), 441, 2);
  const auto octave = RenderSynth(Read(R"({"wave": "square", "frequency": 441, "attack": 0, "sustain": 0.5,
                                           "release": 0.001, "notes": [12]})"), kRate);
  // Half a second at 882 Hz holds 441 periods.
  EXPECT_NEAR(Crossings(octave, 0, kRate / 2), 441, 2) << "twelve semitones up doubles it";
  const auto slide = RenderSynth(Read(R"({"wave": "saw", "frequency": 200, "attack": 0, "sustain": 1,
                                          "release": 0.001, "slide": 24})"), kRate);
  // The pitch goes from 200 towards 800 Hz, but each quarter averages over its part of the slide,
  // so only a ratio above two is required.
  EXPECT_GT(Crossings(slide, kRate * 3 / 4, kRate), 2 * Crossings(slide, 0, kRate / 4))
      << "a slide of two octaves ends far higher than it starts";
}

TEST(SynthTest, EnvelopesRiseAndFallAndTracksMixByTheirShares) {
  const auto s = RenderSynth(Read(R"({"wave": "square", "frequency": 441, "attack": 0.1, "sustain": 0.1,
                                      "release": 0.1})"), kRate);
  // A linear rise would reach about 3277 after this first tenth of the attack.
  EXPECT_LT(Peak(s, 0, kRate / 100), 4000) << "quiet at the start of the attack";
  EXPECT_GT(Peak(s, kRate / 10, kRate / 5), 32000) << "full during the sustain";
  EXPECT_LT(Peak(s, s.size() - kRate / 100, s.size()), 4000) << "quiet at the end of the release";
  const auto mix = RenderSynth(Read(R"({"tracks": [
      {"wave": "square", "frequency": 441, "attack": 0, "sustain": 0.2, "release": 0.001, "volume": 0.25},
      {"wave": "noise", "frequency": 5000, "attack": 0, "sustain": 0.2, "release": 0.001, "volume": 0.25}]})"),
                                   kRate);
  // Two shares of 0.25 add up to at most half of full scale, plus one for rounding.
  EXPECT_LE(Peak(mix, 0, mix.size()), 16384 + 1);
  // One track alone peaks near 8192, so a higher peak needs both.
  EXPECT_GT(Peak(mix, 0, mix.size()), 8192);
}

}  // namespace
}  // namespace relic::testing
