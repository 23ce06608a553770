// The game's sound file: every name the game plays is in it and nothing else, each effect
// is short and heard, the music is the one loop, on the music bus and quieter than every
// effect, and the batch pitches rise a semitone at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "flow/sound_names.h"
#include "platform/audio.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

class SoundBankTest : public WorldTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(audio.LoadSounds(std::filesystem::path(RELIC_ASSET_DIR) / "data" / "sounds.json"));
  }
  void TearDown() override { ExpectNoErrorLines(); }
  AudioSystem audio;
};

TEST_F(SoundBankTest, TheFileHoldsExactlyTheGamesSoundsAndEachIsHeard) {
  EXPECT_EQ(audio.SoundCount(), sounds::All.size());
  for (std::string_view name : sounds::All) {
    const int32_t id = audio.FindSound(name);
    ASSERT_GE(id, 0) << name;
    const SoundData& sound = audio.Sound(id);
    const double seconds = static_cast<double>(sound.samples.size()) / sound.sampleRate;
    int peak = 0;
    for (int16_t s : sound.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 3000) << name << " is too quiet to hear";
    if (name == sounds::Music) continue;
    EXPECT_LE(seconds, 1.5) << name << " is an effect, not a tune";
    EXPECT_FALSE(sound.loop) << name;
    EXPECT_EQ(sound.bus, AudioBus::Effects) << name;
  }
}

TEST_F(SoundBankTest, TheMusicIsOneLoopOnItsBusQuieterThanEveryEffect) {
  const SoundData& music = audio.Sound(audio.FindSound(sounds::Music));
  EXPECT_TRUE(music.loop);
  EXPECT_EQ(music.bus, AudioBus::Music);
  EXPECT_GE(static_cast<double>(music.samples.size()) / music.sampleRate, 4.0) << "a loop long enough to listen to";
  for (std::string_view name : sounds::All) {
    if (name == sounds::Music) continue;
    EXPECT_LT(music.volume, audio.Sound(audio.FindSound(name)).volume) << name;
  }
}

TEST_F(SoundBankTest, BatchPitchesRiseASemitoneAtATimeUpToAnOctave) {
  for (int k = 1; k <= 12; ++k)
    EXPECT_NEAR(sounds::BatchPitch(k) / sounds::BatchPitch(k - 1), 1.059463f, 1e-4f) << k;
  EXPECT_FLOAT_EQ(sounds::BatchPitch(0), 1.0f);
  EXPECT_FLOAT_EQ(sounds::BatchPitch(40), 2.0f);
  EXPECT_FLOAT_EQ(sounds::BatchPitch(-1), 1.0f);
}

}  // namespace
}  // namespace relic::testing
