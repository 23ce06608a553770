// The sound system on the null backend: voices and their stealing, the buses, loops, time
// and suspension, unknown names, a sound file's errors, and frames that allocate nothing
// while sounds play.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/audio.h"
#include "platform/log.h"
#include "support/alloc_counter.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

using Kind = NullAudioBackend::Kind;

// A second of silence at 1000 samples a second.
SoundData Second(float volume = 1.0f, AudioBus bus = AudioBus::Effects, bool loop = false) {
  SoundData sound;
  sound.samples.assign(1000, 0);
  sound.sampleRate = 1000;
  sound.volume = volume;
  sound.bus = bus;
  sound.loop = loop;
  return sound;
}

// The fixture's world keeps the log quiet and captured; the tests use a system of their own.
class AudioTest : public WorldTest {
 protected:
  void TearDown() override { ExpectNoErrorLines(); }
  const std::vector<NullAudioBackend::Event>& Events() { return audio.Recorder()->Events(); }
  // The starts recorded, as sound names.
  std::vector<std::string> Started() {
    std::vector<std::string> names;
    for (const auto& e : Events())
      if (e.kind == Kind::Start) names.push_back(audio.SoundName(e.sound));
    return names;
  }
  AudioSystem audio;
};

TEST_F(AudioTest, TheSeventeenthVoiceStealsTheQuietestThenTheOldestButNeverALoop) {
  audio.AddSound("Music", Second(1.0f, AudioBus::Music, true));
  audio.AddSound("Loud", Second(1.0f));
  audio.AddSound("Quiet", Second(0.2f));
  const SoundHandle music = audio.Play("Music");
  std::vector<SoundHandle> loud;
  for (int i = 0; i < 14; ++i) {
    loud.push_back(audio.Play("Loud"));
    audio.Update(0.01f);
  }
  const SoundHandle quiet = audio.Play("Quiet");
  ASSERT_EQ(audio.PlayingVoices(), AudioSystem::kVoices);
  EXPECT_EQ(audio.Steals(), 0);

  // 17th: the quiet voice goes, though it is the newest.
  const SoundHandle first = audio.Play("Loud");
  EXPECT_TRUE(first);
  EXPECT_EQ(audio.Steals(), 1);
  EXPECT_FALSE(audio.IsPlaying(quiet));
  EXPECT_EQ(first.voice, quiet.voice);
  // 18th: all equally loud now, so the oldest goes; the music is never taken.
  const SoundHandle second = audio.Play("Loud");
  EXPECT_FALSE(audio.IsPlaying(loud[0]));
  EXPECT_EQ(second.voice, loud[0].voice);
  EXPECT_TRUE(audio.IsPlaying(music));
  EXPECT_EQ(audio.PlayingVoices(), AudioSystem::kVoices);
  // A handle to a stolen voice no longer stops what plays there now.
  audio.Stop(loud[0]);
  EXPECT_TRUE(audio.IsPlaying(second));
}

TEST_F(AudioTest, VoicesEndAfterTheirLengthOverThePitchAndTimeStandsStillWhileSuspended) {
  audio.AddSound("Beep", Second());
  const SoundHandle normal = audio.Play("Beep");
  const SoundHandle fast = audio.Play("Beep", 2.0f);
  audio.Update(0.6f);
  EXPECT_TRUE(audio.IsPlaying(normal));
  EXPECT_FALSE(audio.IsPlaying(fast)) << "twice the pitch plays half as long";
  audio.SetSuspended(true);
  EXPECT_TRUE(audio.Recorder()->Suspended());
  audio.Update(5.0f);
  EXPECT_TRUE(audio.IsPlaying(normal)) << "a suspended voice does not run out";
  audio.SetSuspended(false);
  audio.Update(0.5f);
  EXPECT_FALSE(audio.IsPlaying(normal));
  EXPECT_EQ(audio.PlayingVoices(), 0);
  // Time is recorded with each start.
  const SoundHandle later = audio.Play("Beep");
  EXPECT_TRUE(later);
  EXPECT_NEAR(Events().back().time, 1.1, 1e-6);
}

TEST_F(AudioTest, MutedEffectsStartNothingAndMutedMusicKeepsItsVoiceAtGainZero) {
  audio.AddSound("Beep", Second(0.5f));
  audio.AddSound("Music", Second(0.4f, AudioBus::Music, true));
  audio.SetBusVolume(AudioBus::Music, 0.5f);
  const SoundHandle music = audio.Play("Music");
  EXPECT_FLOAT_EQ(Events().back().gain, 0.2f) << "the sound's volume times the bus's";

  audio.SetBusMuted(AudioBus::Effects, true);
  EXPECT_FALSE(audio.Play("Beep"));
  audio.SetBusMuted(AudioBus::Music, true);
  EXPECT_EQ(Events().back().kind, Kind::Gain);
  EXPECT_FLOAT_EQ(Events().back().gain, 0.0f);
  EXPECT_TRUE(audio.IsPlaying(music));
  const SoundHandle again = audio.Play("Music");
  EXPECT_EQ(again.voice, music.voice) << "a loop plays once; playing it again hands back its voice";
  EXPECT_EQ(again.generation, music.generation);

  audio.SetBusMuted(AudioBus::Music, false);
  EXPECT_FLOAT_EQ(Events().back().gain, 0.2f);
  audio.SetBusMuted(AudioBus::Effects, false);
  EXPECT_TRUE(audio.Play("Beep"));
  EXPECT_EQ(Started(), (std::vector<std::string>{"Music", "Beep"}));
}

TEST_F(AudioTest, PitchVariationStaysWithinItsRangeAndTheCallersPitchMultipliesIt) {
  SoundData varied = Second();
  varied.pitchVariation = 0.1f;
  audio.AddSound("Dig", std::move(varied));
  float low = 10.0f, high = 0.0f;
  for (int i = 0; i < 200; ++i) {
    audio.Stop(audio.Play("Dig", 2.0f));
    const float pitch = Events()[Events().size() - 2].pitch;
    low = std::min(low, pitch);
    high = std::max(high, pitch);
  }
  EXPECT_GE(low, 1.8f);
  EXPECT_LE(high, 2.2f);
  EXPECT_GT(high - low, 0.2f) << "the pitches do vary";
}

TEST_F(AudioTest, AnUnknownNameIsOneErrorLineOnceABankIsLoadedAndSilentBefore) {
  EXPECT_FALSE(audio.Play("Nothing")) << "no bank: tests without sounds stay quiet";
  EXPECT_EQ(Log::Count("Audio:"), 0);
  audio.AddSound("Beep", Second());
  EXPECT_FALSE(audio.Play("Bep"));
  EXPECT_FALSE(audio.Play("Bep"));
  EXPECT_EQ(Log::Count("no sound named 'Bep'"), 1);
  Log::ClearCapture();
}

TEST_F(AudioTest, ASoundFileWithAWrongEntryIsOneErrorLineNamingIt) {
  TempAssets assets;
  const std::pair<const char*, const char*> cases[] = {
      {R"({"A": {"wave": "hum"}})", "'A': 'wave' must be"},
      {R"({"A": {"volume": 2}})", "'A': 'volume' must be a number from 0 to 1"},
      {R"({"A": {"bus": "radio"}})", "'A': 'bus' must be"},
      {R"({"A": {"notes": []}})", "'A': 'notes' must be a list"},
      {R"({"A": {"frequency": -5}})", "'A': frequency must be"},
      {R"({"A": {"tracks": [{"attack": "slow"}]}})", "'A': 'attack' must be a number"},
      {R"([1, 2])", "as a JSON object"},
  };
  for (const auto& [text, message] : cases) {
    assets.Write("sounds.json", text);
    AudioSystem fresh;
    EXPECT_FALSE(fresh.LoadSounds(assets.Dir() / "sounds.json")) << text;
    EXPECT_EQ(Log::Count(message), 1) << text;
    EXPECT_EQ(Log::Captured().size(), 1u) << text;
    Log::ClearCapture();
  }
}

// A backend handed over later (the page opens its device once the menu shows) takes up the
// loop already asked for, at its gain and with the same handle; effects that played on the
// old backend are not started again.
TEST_F(AudioTest, ABackendHandedOverLaterPlaysTheLoopAlreadyAskedFor) {
  audio.AddSound("Music", Second(1.0f, AudioBus::Music, true));
  audio.AddSound("Beep", Second(1.0f));
  audio.SetBusVolume(AudioBus::Music, 0.5f);
  const SoundHandle music = audio.Play("Music");
  const SoundHandle beep = audio.Play("Beep");
  audio.UseBackend(nullptr);
  EXPECT_EQ(Started(), std::vector<std::string>{"Music"});
  EXPECT_FLOAT_EQ(Events().back().gain, 0.5f);
  EXPECT_TRUE(audio.IsPlaying(music));
  EXPECT_FALSE(audio.IsPlaying(beep));
  EXPECT_EQ(audio.Play("Music").voice, music.voice) << "asking again hands back the same voice";
  EXPECT_EQ(Started().size(), 1u);
}

// The sound file is read as every asset is: what is not a readable regular file (missing, a
// folder) is refused with one error line instead of being parsed.
TEST_F(AudioTest, ASoundFileThatCannotBeReadIsOneErrorLine) {
  TempAssets assets;
  std::filesystem::create_directories(assets.Dir() / "folder.json");
  for (const char* name : {"missing.json", "folder.json"}) {
    AudioSystem fresh;
    EXPECT_FALSE(fresh.LoadSounds(assets.Dir() / name)) << name;
    EXPECT_EQ(Log::Count("as a JSON object"), 1) << name;
    EXPECT_EQ(Log::Captured().size(), 1u) << name;
    Log::ClearCapture();
  }
}

TEST_F(AudioTest, FramesWithSoundsPlayingAndStartingAllocateNothing) {
  audio.AddSound("Beep", Second());
  audio.AddSound("Music", Second(0.3f, AudioBus::Music, true));
  audio.Play("Music");
  for (int i = 0; i < 20; ++i) audio.Play("Beep");  // every voice busy, steals under way
  const AllocationScope allocations;
  for (int frame = 0; frame < 600; ++frame) {
    audio.Play("Beep", 1.0f + 0.01f * static_cast<float>(frame % 10));
    if (frame % 7 == 0) audio.SetBusMuted(AudioBus::Music, frame % 2 == 0);
    audio.Update(1.0f / 60.0f);
  }
  EXPECT_EQ(allocations.Count(), 0);
  EXPECT_EQ(audio.PlayingVoices(), AudioSystem::kVoices);
}

}  // namespace
}  // namespace relic::testing
