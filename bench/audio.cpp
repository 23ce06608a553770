// Sound: what a frame of sixteen playing voices costs.
//
// BM_AudioSystemFrame: the sound system's own share of a frame (the voices' time, two new
// sounds a frame, so one voice is stolen each time, on the null backend): ns per frame and
// allocations per frame. BM_OpenAlMix16Voices: the mixing itself, which natively runs on
// OpenAL's own thread, never in the frame: OpenAL's mixer rendering one 60 fps frame of
// audio (735 stereo samples at 44.1 kHz) from sixteen looping voices of the game's sounds,
// on a loopback device (no sound card needed); µs per frame of audio. BM_RenderSoundBank:
// rendering the whole sound file with the synthesiser, as every start does.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "platform/audio.h"
#include "platform/log.h"
#include "platform/world.h"
#include "support/alloc_counter.h"

namespace relic {
namespace {

const std::filesystem::path kSounds = DefaultAssetDir() / "data" / "sounds.json";

void BM_AudioSystemFrame(benchmark::State& state) {
  Log::EchoTo(nullptr);
  AudioSystem audio;
  audio.LoadSounds(kSounds);
  const int32_t sounds = static_cast<int32_t>(audio.SoundCount());
  for (int32_t i = 0; i < AudioSystem::kVoices; ++i) audio.Play(i % sounds);
  int32_t next = 0;
  long frames = 0;
  const AllocationScope allocations;
  for (auto _ : state) {
    audio.Play(next);
    audio.Play((next + 7) % sounds, 1.2f);
    next = (next + 1) % sounds;
    audio.Update(1.0f / 60.0f);
    // The record of the null backend is kept short, as a device keeps nothing.
    if (audio.Recorder()->Events().size() > NullAudioBackend::kCapacity / 2) audio.Recorder()->Clear();
    ++frames;
  }
  state.counters["voices"] = audio.PlayingVoices();
  state.counters["allocations_per_frame"] = static_cast<double>(allocations.Count()) / static_cast<double>(frames);
}
BENCHMARK(BM_AudioSystemFrame);

void BM_OpenAlMix16Voices(benchmark::State& state) {
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
    state.SkipWithError("OpenAL has no loopback device here");
    return;
  }
  const auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  const auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  ALCdevice* device = open(nullptr);
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                               ALC_FREQUENCY, 44100, 0};
  ALCcontext* context = device ? alcCreateContext(device, attributes) : nullptr;
  if (!context) {
    state.SkipWithError("the loopback device did not open");
    if (device) alcCloseDevice(device);
    return;
  }
  alcMakeContextCurrent(context);
  Log::EchoTo(nullptr);
  AudioSystem audio;
  audio.LoadSounds(kSounds);
  std::vector<ALuint> buffers(audio.SoundCount());
  alGenBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
  for (size_t i = 0; i < buffers.size(); ++i) {
    const SoundData& sound = audio.Sound(static_cast<int32_t>(i));
    alBufferData(buffers[i], AL_FORMAT_MONO16, sound.samples.data(),
                 static_cast<ALsizei>(sound.samples.size() * sizeof(int16_t)), sound.sampleRate);
  }
  ALuint sources[AudioSystem::kVoices];
  alGenSources(AudioSystem::kVoices, sources);
  for (int i = 0; i < AudioSystem::kVoices; ++i) {
    alSourcei(sources[i], AL_BUFFER, static_cast<ALint>(buffers[static_cast<size_t>(i) % buffers.size()]));
    alSourcei(sources[i], AL_LOOPING, AL_TRUE);
    alSourcef(sources[i], AL_PITCH, 1.0f + 0.03f * static_cast<float>(i));
    alSourcef(sources[i], AL_GAIN, 0.5f);
    alSourcePlay(sources[i]);
  }
  constexpr ALCsizei kFrame = 735;  // 1/60 s at 44.1 kHz
  std::vector<int16_t> out(kFrame * 2);
  for (auto _ : state) {
    render(device, out.data(), kFrame);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["voices"] = AudioSystem::kVoices;
  alDeleteSources(AudioSystem::kVoices, sources);
  alDeleteBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
}
BENCHMARK(BM_OpenAlMix16Voices)->Unit(benchmark::kMicrosecond);

void BM_RenderSoundBank(benchmark::State& state) {
  Log::EchoTo(nullptr);
  size_t samples = 0;
  for (auto _ : state) {
    AudioSystem audio;
    audio.LoadSounds(kSounds);
    samples = 0;
    for (size_t i = 0; i < audio.SoundCount(); ++i) samples += audio.Sound(static_cast<int32_t>(i)).samples.size();
  }
  state.counters["samples"] = static_cast<double>(samples);
  state.counters["bytes"] = static_cast<double>(samples * sizeof(int16_t));
}
BENCHMARK(BM_RenderSoundBank)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace relic

BENCHMARK_MAIN();
