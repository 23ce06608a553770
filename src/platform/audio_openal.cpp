// The OpenAL backend: one source per voice, one buffer per sound; the device mixes (OpenAL's
// own thread natively, Web Audio in the browser, through Emscripten's OpenAL).
//
// In the browser the audio context is held suspended until the player touches the page, as
// the autoplay rules require: the first press, key or touch end resumes it (Emscripten's own
// resume listens to touch starts, which do not count as a user gesture on phones). While the
// page is hidden the context is suspended (SetSuspended, from the shell's visibility call).
#include <AL/al.h>
#include <AL/alc.h>

#include <vector>

#include "platform/audio.h"
#include "platform/log.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>

// Holds the page's audio contexts suspended until the page has seen the player's first
// gesture (also where the browser would let the page play at once, so every browser starts
// the same way), then resumes them whenever the page is shown; `relicAudioState()` reports
// the context's state for the page's tests.
EM_JS(void, relic_audio_install_resume, (), {
  const contexts = () => Object.values(AL.contexts || {}).map((c) => c.audioCtx).filter((c) => c);
  window.relicAudio = {
    gestured: false,
    resume() {
      if (!this.gestured || document.hidden) return;
      for (const ctx of contexts()) if (ctx.state === "suspended") ctx.resume();
    },
    suspend() {
      for (const ctx of contexts()) ctx.suspend();
    },
  };
  window.relicAudio.suspend();
  const gesture = () => {
    window.relicAudio.gestured = true;
    window.relicAudio.resume();
  };
  for (const type of ["pointerup", "touchend", "keydown", "mousedown"])
    document.addEventListener(type, gesture, {capture: true});
  window.relicAudioState = () => {
    const all = contexts();
    return all.length ? all[0].state : "none";
  };
});

// Suspends the page's audio contexts (a hidden page) or resumes them (its return).
EM_JS(void, relic_audio_set_suspended, (int suspended), {
  if (!window.relicAudio) return;
  if (suspended) window.relicAudio.suspend();
  else window.relicAudio.resume();
});
#else
#include <AL/alext.h>
#endif

namespace relic {
namespace {

class OpenAlBackend : public AudioBackend {
 public:
  OpenAlBackend(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {
    alGenSources(AudioSystem::kVoices, sources_);
#if defined(__EMSCRIPTEN__)
    relic_audio_install_resume();
#else
    pause_ = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(device_, "alcDevicePauseSOFT"));
    resume_ = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(device_, "alcDeviceResumeSOFT"));
#endif
  }
  ~OpenAlBackend() override {
    alSourceStopv(AudioSystem::kVoices, sources_);
    alDeleteSources(AudioSystem::kVoices, sources_);
    if (!buffers_.empty()) alDeleteBuffers(static_cast<ALsizei>(buffers_.size()), buffers_.data());
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
  }
  const char* Name() const override { return "OpenAL"; }

  void Upload(int32_t sound, std::span<const int16_t> samples, int32_t sampleRate) override {
    while (buffers_.size() <= static_cast<size_t>(sound)) {
      ALuint buffer = 0;
      alGenBuffers(1, &buffer);
      buffers_.push_back(buffer);
    }
    const ALuint buffer = buffers_[static_cast<size_t>(sound)];
    // A buffer cannot change while a source holds it.
    for (ALuint source : sources_) {
      ALint held = 0;
      alGetSourcei(source, AL_BUFFER, &held);
      if (static_cast<ALuint>(held) == buffer) {
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
      }
    }
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size_bytes()), sampleRate);
  }

  void Start(const VoiceStart& start, double) override {
    const ALuint source = sources_[start.voice];
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffers_.at(static_cast<size_t>(start.sound))));
    alSourcei(source, AL_LOOPING, start.loop ? AL_TRUE : AL_FALSE);
    alSourcef(source, AL_GAIN, start.gain);
    alSourcef(source, AL_PITCH, start.pitch);
    alSourcePlay(source);
  }

  void Stop(int32_t voice, double) override { alSourceStop(sources_[voice]); }

  void SetGain(int32_t voice, float gain, double) override { alSourcef(sources_[voice], AL_GAIN, gain); }

  void SetSuspended(bool suspended) override {
#if defined(__EMSCRIPTEN__)
    relic_audio_set_suspended(suspended ? 1 : 0);
#else
    if (suspended && pause_) pause_(device_);
    if (!suspended && resume_) resume_(device_);
#endif
  }

 private:
  ALCdevice* device_;
  ALCcontext* context_;
  ALuint sources_[AudioSystem::kVoices] = {};
  std::vector<ALuint> buffers_;
#if !defined(__EMSCRIPTEN__)
  LPALCDEVICEPAUSESOFT pause_ = nullptr;
  LPALCDEVICERESUMESOFT resume_ = nullptr;
#endif
};

}  // namespace

std::unique_ptr<AudioBackend> MakeOpenAlBackend() {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) {
    Log::Info("Audio: no sound device; playing silently");
    return nullptr;
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    Log::Info("Audio: the sound device has no context; playing silently");
    return nullptr;
  }
  return std::make_unique<OpenAlBackend>(device, context);
}

}  // namespace relic
