// Sound: a bank of named sounds, the voices that play them on two buses, and the backend
// that makes them heard.
//
// What it owns. `AudioSystem` (one per world, `Audio()`) keeps the sounds by name, each
// with its samples (mono, 16-bit), its own volume, a random pitch variation, its bus
// (effects or music) and whether it loops. Sounds come from a sound file (LoadSounds: every
// entry is rendered by the synthesiser, platform/synth.h, when it is loaded) or from code
// (AddSound). Play(name) starts a sound on one of kVoices voices and returns a handle;
// Stop(handle) ends it early. A looping sound plays at most once at a time: playing it again
// hands back the voice it already has (so every scene load may ask for the music). A voice
// that is asked for while all are busy is stolen: the quietest voice that does not loop,
// the oldest of equally quiet ones; a looping voice goes only when every voice loops.
//
// Buses. Effects and music each have a volume (0..1) and a mute switch. A muted effects bus
// starts nothing; a looping sound on a muted bus still takes its voice, at gain 0, so that
// unmuting brings the music back where it is. Changing a bus changes the gain of its playing
// voices at once.
//
// Time. The system counts real time (Update, once a frame, from the world's frame): a voice
// is free again when its sound's length, divided by its pitch, has passed. While the system
// is suspended (the app hidden, SetSuspended) that time stands still and the backend is
// paused. No call allocates once the sounds are loaded, and none waits for the device.
//
// Backends. `AudioBackend` is what makes the voices heard: the system tells it which sound
// a voice starts with what gain and pitch, and when a voice stops or changes gain; the
// backend mixes (the device's own mixer). The null backend (the default, for headless runs
// and tests) records every call with the system's time, in a list reserved up front.
// `MakeOpenAlBackend()` (platform/audio_openal.cpp) plays through OpenAL, natively and in the
// browser; it returns null, with one info line, when there is no device.
//
// It does NOT play positional sound, stream from files, decode compressed files or put
// effects on the mix (reverb, ducking). Which sound plays when is the game's business.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace relic {

enum class AudioBus : int32_t { Effects = 0, Music = 1 };

// A voice started on the backend.
struct VoiceStart {
  int32_t voice = 0;
  int32_t sound = 0;
  float gain = 1.0f;
  float pitch = 1.0f;
  bool loop = false;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  // What plays the sound ("null", "OpenAL").
  virtual const char* Name() const = 0;
  // Takes the samples of a sound (mono, 16-bit, at sampleRate); ids count from 0.
  virtual void Upload(int32_t sound, std::span<const int16_t> samples, int32_t sampleRate) = 0;
  // Starts a sound on a voice, ending what the voice played.
  virtual void Start(const VoiceStart& start, double time) = 0;
  // Silences a voice.
  virtual void Stop(int32_t voice, double time) = 0;
  // Changes the gain of a playing voice.
  virtual void SetGain(int32_t voice, float gain, double time) = 0;
  // Pauses (true) or resumes (false) all output.
  virtual void SetSuspended(bool suspended) = 0;
};

// Records what was played and when; plays nothing.
class NullAudioBackend : public AudioBackend {
 public:
  enum class Kind { Start, Stop, Gain };
  struct Event {
    Kind kind = Kind::Start;
    double time = 0.0;
    int32_t voice = 0;
    int32_t sound = -1;  // Start only
    float gain = 0.0f;   // Start and Gain
    float pitch = 1.0f;  // Start only
  };
  // How many events are kept; later ones are counted in Dropped() only.
  static constexpr size_t kCapacity = 4096;

  NullAudioBackend() { events_.reserve(kCapacity); }
  const char* Name() const override { return "null"; }
  void Upload(int32_t, std::span<const int16_t>, int32_t) override {}
  void Start(const VoiceStart& start, double time) override;
  void Stop(int32_t voice, double time) override;
  void SetGain(int32_t voice, float gain, double time) override;
  void SetSuspended(bool suspended) override { suspended_ = suspended; }

  // Everything recorded, oldest first.
  const std::vector<Event>& Events() const { return events_; }
  // Forgets the record.
  void Clear() { events_.clear(); dropped_ = 0; }
  size_t Dropped() const { return dropped_; }
  bool Suspended() const { return suspended_; }

 private:
  void Record(const Event& event);
  std::vector<Event> events_;
  size_t dropped_ = 0;
  bool suspended_ = false;
};

// A sound of the bank.
struct SoundData {
  std::vector<int16_t> samples;
  int32_t sampleRate = 22050;
  float volume = 1.0f;          // the sound's own gain
  float pitchVariation = 0.0f;  // each play picks a pitch within 1 ± this
  AudioBus bus = AudioBus::Effects;
  bool loop = false;
};

// A playing voice, as Play hands it out; empty when nothing started.
struct SoundHandle {
  int32_t voice = -1;
  uint32_t generation = 0;
  explicit operator bool() const { return voice >= 0; }
};

class AudioSystem {
 public:
  static constexpr int32_t kVoices = 16;

  AudioSystem();
  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // Plays through this backend from now on (null: the null backend); the bank is uploaded
  // to it, playing loops start again on it and the other playing voices are dropped.
  void UseBackend(std::unique_ptr<AudioBackend> backend);
  AudioBackend& Backend() { return *backend_; }
  // The null backend's record, when that is the backend; else nullptr.
  NullAudioBackend* Recorder();

  // Renders and adds every sound of a sound file; false (with one error line naming the
  // file and the entry) when it cannot be read or an entry is wrong.
  bool LoadSounds(const std::filesystem::path& file);
  // Adds (or replaces) a sound by name; its id.
  int32_t AddSound(std::string name, SoundData sound);
  // The id of a sound, or -1.
  int32_t FindSound(std::string_view name) const;
  // The name of a sound id.
  const std::string& SoundName(int32_t sound) const { return names_.at(static_cast<size_t>(sound)); }
  // The sound of an id.
  const SoundData& Sound(int32_t sound) const { return sounds_.at(static_cast<size_t>(sound)); }
  size_t SoundCount() const { return sounds_.size(); }

  // Starts a sound at this pitch and volume (multiplying its own); an empty handle when it
  // is not started (its bus is muted; with a bank loaded, an unknown name is one error line
  // per name; with none, nothing is said: tests without sounds).
  SoundHandle Play(std::string_view name, float pitch = 1.0f, float volume = 1.0f);
  SoundHandle Play(int32_t sound, float pitch = 1.0f, float volume = 1.0f);
  // Ends a voice early; a handle whose voice has moved on is ignored.
  void Stop(SoundHandle handle);
  // True while the handle's voice plays its sound.
  bool IsPlaying(SoundHandle handle) const;
  // Voices playing now.
  int32_t PlayingVoices() const;
  // Voices taken from a playing sound so far.
  int64_t Steals() const { return steals_; }

  // A bus's volume (0..1, clamped) and mute switch.
  void SetBusVolume(AudioBus bus, float volume);
  float BusVolume(AudioBus bus) const { return buses_[Index(bus)].volume; }
  void SetBusMuted(AudioBus bus, bool muted);
  bool BusMuted(AudioBus bus) const { return buses_[Index(bus)].muted; }

  // Pauses the output and the voices' time (true), or resumes both.
  void SetSuspended(bool suspended);
  bool Suspended() const { return suspended_; }
  // Moves the system's time on by a frame of real time; voices whose sound ended are freed.
  void Update(float realSeconds);
  // The system's time in seconds.
  double Now() const { return now_; }

 private:
  struct Voice {
    int32_t sound = -1;   // -1: free
    uint32_t generation = 0;
    float volume = 1.0f;  // the sound's own volume times the play's
    float pitch = 1.0f;   // as played
    double started = 0.0;
    double ends = 0.0;    // ignored for a looping sound
  };
  struct Bus {
    float volume = 1.0f;
    bool muted = false;
  };
  static size_t Index(AudioBus bus) { return static_cast<size_t>(bus); }
  float BusGain(AudioBus bus) const;
  int32_t PickVoice();
  float NextRandom();  // uniform in [-1, 1)

  std::unique_ptr<AudioBackend> backend_;
  std::vector<std::string> names_;
  std::vector<SoundData> sounds_;
  std::array<Voice, kVoices> voices_{};
  std::array<Bus, 2> buses_{};
  std::vector<std::string> unknown_;  // names already reported
  double now_ = 0.0;
  int64_t steals_ = 0;
  uint32_t random_ = 0x2545F491u;
  bool suspended_ = false;
};

// The OpenAL backend on the default device, or null (one info line) when none opens.
std::unique_ptr<AudioBackend> MakeOpenAlBackend();

}  // namespace relic
