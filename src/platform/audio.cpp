/*
 * Keeps a table of sounds and a fixed set of voices, and passes starts, early stops and gain
 * changes on to the current backend. A sound's id is its index in both names_ and sounds_, and the
 * backend gets the same number, so entries are replaced in place and never removed. A voice is
 * free while its sound is -1; its generation goes up whenever it is taken or freed, which makes
 * older handles stale. Time moves only in Update, and a sound's end is worked out from its length,
 * without asking the backend.
 */
#include "platform/audio.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/file_read.h"
#include "platform/log.h"
#include "platform/synth.h"

namespace relic {
namespace {

// A sound file is a few kilobytes of numbers; the limit only keeps a wrong path from reading
// without end.
constexpr size_t kMaxSoundFileBytes = size_t{1} << 20;

}  // namespace

// --- the null backend -------------------------------------------------------------------

void NullAudioBackend::Record(const Event& event) {
  // Staying within the capacity reserved by the constructor means push_back never reallocates
  // here; once full, the earliest events are the ones kept.
  if (events_.size() < kCapacity) {
    events_.push_back(event);
  } else {
    ++dropped_;
  }
}

void NullAudioBackend::Start(const VoiceStart& start, double time) {
  Record({Kind::Start, time, start.voice, start.sound, start.gain, start.pitch});
}

void NullAudioBackend::Stop(int32_t voice, double time) { Record({Kind::Stop, time, voice, -1, 0.0f, 1.0f}); }

void NullAudioBackend::SetGain(int32_t voice, float gain, double time) {
  Record({Kind::Gain, time, voice, -1, gain, 1.0f});
}

// --- the system -------------------------------------------------------------------------

AudioSystem::AudioSystem() : backend_(std::make_unique<NullAudioBackend>()) {}
AudioSystem::~AudioSystem() = default;

void AudioSystem::UseBackend(std::unique_ptr<AudioBackend> backend) {
  // Voices that do not loop are freed here without a Stop call, and the new generation makes their
  // handles stale.
  for (Voice& v : voices_)
    if (v.sound >= 0 && !sounds_[static_cast<size_t>(v.sound)].loop) {
      v.sound = -1;
      ++v.generation;
    }
  backend_ = backend ? std::move(backend) : std::make_unique<NullAudioBackend>();
  // Uploading in index order gives the new backend the same ids, and it must come before the
  // starts below, which refer to those ids.
  for (size_t i = 0; i < sounds_.size(); ++i)
    backend_->Upload(static_cast<int32_t>(i), sounds_[i].samples, sounds_[i].sampleRate);
  // The new backend has to be told here, because SetSuspended returns early when the state has not
  // changed.
  backend_->SetSuspended(suspended_);
  // A loop plays on where it is asked for once (the music of a scene loaded before a device
  // was handed over): it starts afresh on the new backend, with the same handle.
  for (int32_t v = 0; v < kVoices; ++v) {
    const Voice& voice = voices_[static_cast<size_t>(v)];
    if (voice.sound < 0) continue;
    const SoundData& data = sounds_[static_cast<size_t>(voice.sound)];
    backend_->Start({v, voice.sound, voice.volume * BusGain(data.bus), voice.pitch, true}, now_);
  }
}

// The pointer is good only until the next UseBackend, which destroys the backend it points to.
NullAudioBackend* AudioSystem::Recorder() { return dynamic_cast<NullAudioBackend*>(backend_.get()); }

bool AudioSystem::LoadSounds(const std::filesystem::path& file) {
  // Read with C stdio, as every asset is: the page links no iostreams.
  std::string text;
  const bool read = ReadRegularFile(file, kMaxSoundFileBytes, text).status == ReadStatus::Read;
  // With exceptions turned off, bad syntax gives a discarded value instead of a throw, so the one
  // test below covers unreadable, malformed and non-object files.
  nlohmann::json doc = read ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json();
  if (!read || doc.is_discarded() || !doc.is_object()) {
    Log::Error("Sounds: cannot read " + file.string() + " as a JSON object");
    return false;
  }
  constexpr int32_t kRate = 22050;
  // Each entry is added as soon as it is checked, so a bad entry ends the load with the ones
  // before it already in the bank.
  for (const auto& item : doc.items()) {
    const std::string& name = item.key();
    const nlohmann::json& entry = item.value();
    const std::string where = "Sounds: " + file.string() + ": '" + name + "': ";
    SynthSound synth;
    std::string error;
    if (!ReadSynthSound(entry, synth, error)) {
      Log::Error(where + error);
      return false;
    }
    SoundData sound;
    sound.loop = synth.loop;
    sound.sampleRate = kRate;
    // A missing key counts as success and leaves the default from SoundData; a key that is present
    // must be a number in range, so a JSON null is refused.
    const auto number = [&](const char* key, float& out) {
      const auto it = entry.find(key);
      if (it == entry.end()) return true;
      if (!it->is_number() || it->get<float>() < 0.0f || it->get<float>() > 1.0f) {
        Log::Error(where + "'" + key + "' must be a number from 0 to 1");
        return false;
      }
      out = it->get<float>();
      return true;
    };
    if (!number("volume", sound.volume) || !number("pitchVariation", sound.pitchVariation)) return false;
    if (const auto bus = entry.find("bus"); bus != entry.end()) {
      if (*bus == "music") {
        sound.bus = AudioBus::Music;
      } else if (*bus != "effects") {
        Log::Error(where + "'bus' must be \"effects\" or \"music\"");
        return false;
      }
    }
    sound.samples = RenderSynth(synth, kRate);
    AddSound(name, std::move(sound));
  }
  return true;
}

int32_t AudioSystem::AddSound(std::string name, SoundData sound) {
  int32_t id = FindSound(name);
  if (id < 0) {
    id = static_cast<int32_t>(sounds_.size());
    names_.push_back(std::move(name));
    sounds_.push_back(std::move(sound));
  } else {
    // A voice still playing the old samples is told to stop before they are replaced.
    for (int32_t v = 0; v < kVoices; ++v)
      if (voices_[static_cast<size_t>(v)].sound == id) Stop({v, voices_[static_cast<size_t>(v)].generation});
    // The id stays the same on replacement, so ids that callers hold now refer to the new samples.
    sounds_[static_cast<size_t>(id)] = std::move(sound);
  }
  const SoundData& added = sounds_[static_cast<size_t>(id)];
  backend_->Upload(id, added.samples, added.sampleRate);
  return id;
}

int32_t AudioSystem::FindSound(std::string_view name) const {
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name) return static_cast<int32_t>(i);
  return -1;
}

SoundHandle AudioSystem::Play(std::string_view name, float pitch, float volume) {
  const int32_t id = FindSound(name);
  if (id >= 0) return Play(id, pitch, volume);
  // A name asked for while the bank is empty is not remembered, so it is still reported if it is
  // unknown once sounds are loaded.
  if (!sounds_.empty() && std::find(unknown_.begin(), unknown_.end(), name) == unknown_.end()) {
    unknown_.emplace_back(name);
    Log::Error("Audio: no sound named '" + std::string(name) + "'");
  }
  return {};
}

SoundHandle AudioSystem::Play(int32_t sound, float pitch, float volume) {
  // at() throws for an id outside the bank; -1 becomes a huge index when cast and throws too.
  const SoundData& data = sounds_.at(static_cast<size_t>(sound));
  // A loop that is already playing keeps its pitch and volume, whatever this call asks for, and
  // its earlier handles stay valid because the generation is untouched.
  if (data.loop) {
    for (int32_t v = 0; v < kVoices; ++v)
      if (voices_[static_cast<size_t>(v)].sound == sound) return {v, voices_[static_cast<size_t>(v)].generation};
  } else if (BusMuted(data.bus)) {
    return {};
  }
  const int32_t index = PickVoice();
  Voice& voice = voices_[static_cast<size_t>(index)];
  // PickVoice returns a busy voice only when none is free, so a sound found here is being stolen.
  // No Stop is sent, as Start ends what the voice played.
  if (voice.sound >= 0) ++steals_;
  // With pitch 1 and a variation of 0.1 the result lies from 0.9 to just under 1.1. The clamp also
  // keeps the divisor for the end time above zero.
  const float varied = pitch * (1.0f + data.pitchVariation * NextRandom());
  const float playedPitch = std::clamp(varied, 0.25f, 4.0f);
  voice.sound = sound;
  ++voice.generation;
  // The bus gain is left out of the stored volume, so that a later bus change can work out the new
  // gain from it.
  voice.volume = data.volume * std::max(volume, 0.0f);
  voice.pitch = playedPitch;
  voice.started = now_;
  // For example, 22050 samples at 22050 per second last 1 second, and at pitch 2 the voice ends
  // after 0.5.
  const double seconds = static_cast<double>(data.samples.size()) / static_cast<double>(data.sampleRate);
  voice.ends = now_ + seconds / static_cast<double>(playedPitch);
  backend_->Start({index, sound, voice.volume * BusGain(data.bus), playedPitch, data.loop}, now_);
  return {index, voice.generation};
}

// The first free voice ends the scan. Otherwise, with a loop at volume 0.2 and others at 0.8 and
// 0.5, the one at 0.5 is picked. Volumes are compared without the bus gain, and a full tie keeps
// the lower index.
int32_t AudioSystem::PickVoice() {
  int32_t best = -1;
  for (int32_t v = 0; v < kVoices; ++v) {
    const Voice& voice = voices_[static_cast<size_t>(v)];
    if (voice.sound < 0) return v;
    if (best < 0) {
      best = v;
      continue;
    }
    const Voice& other = voices_[static_cast<size_t>(best)];
    const bool loops = sounds_[static_cast<size_t>(voice.sound)].loop;
    const bool otherLoops = sounds_[static_cast<size_t>(other.sound)].loop;
    // A voice that does not loop goes before one that does, then the quietest, then the oldest.
    if (loops != otherLoops) {
      if (!loops) best = v;
    } else if (voice.volume < other.volume || (voice.volume == other.volume && voice.started < other.started)) {
      best = v;
    }
  }
  return best;
}

void AudioSystem::Stop(SoundHandle handle) {
  // Without this check a stale handle would silence whatever sound has since taken the voice.
  if (!IsPlaying(handle)) return;
  Voice& voice = voices_[static_cast<size_t>(handle.voice)];
  voice.sound = -1;
  ++voice.generation;
  backend_->Stop(handle.voice, now_);
}

bool AudioSystem::IsPlaying(SoundHandle handle) const {
  if (handle.voice < 0 || handle.voice >= kVoices) return false;
  const Voice& voice = voices_[static_cast<size_t>(handle.voice)];
  return voice.sound >= 0 && voice.generation == handle.generation;
}

int32_t AudioSystem::PlayingVoices() const {
  return static_cast<int32_t>(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.sound >= 0; }));
}

float AudioSystem::BusGain(AudioBus bus) const {
  const Bus& b = buses_[Index(bus)];
  // Muting leaves the stored volume alone, so unmuting returns to it.
  return b.muted ? 0.0f : b.volume;
}

void AudioSystem::SetBusVolume(AudioBus bus, float volume) {
  buses_[Index(bus)].volume = std::clamp(volume, 0.0f, 1.0f);
  // Setting the mute switch to its present value is done for its side effect: it sends the new
  // gain to the playing voices.
  SetBusMuted(bus, BusMuted(bus));
}

void AudioSystem::SetBusMuted(AudioBus bus, bool muted) {
  buses_[Index(bus)].muted = muted;
  for (int32_t v = 0; v < kVoices; ++v) {
    const Voice& voice = voices_[static_cast<size_t>(v)];
    // A voice of volume 0.5 on a bus at 0.4 is sent 0.2, or 0 when muted; it keeps its place and
    // its end time either way.
    if (voice.sound >= 0 && sounds_[static_cast<size_t>(voice.sound)].bus == bus)
      backend_->SetGain(v, voice.volume * BusGain(bus), now_);
  }
}

void AudioSystem::SetSuspended(bool suspended) {
  if (suspended == suspended_) return;
  suspended_ = suspended;
  backend_->SetSuspended(suspended);
}

void AudioSystem::Update(float realSeconds) {
  if (suspended_) return;
  // A negative frame time counts as zero, so the clock never runs backwards.
  now_ += static_cast<double>(std::max(realSeconds, 0.0f));
  // No Stop goes to the backend for a voice that has run its length; only the bookkeeping is
  // freed.
  for (Voice& voice : voices_)
    if (voice.sound >= 0 && !sounds_[static_cast<size_t>(voice.sound)].loop && voice.ends <= now_) {
      voice.sound = -1;
      ++voice.generation;
    }
}

// A xorshift generator: its state must never be zero, or it would stay zero. The top 24 bits fit a
// float exactly; divided by 2^23 they span 0 to just under 2, so 8388608 gives 0 after the
// subtraction. The fixed seed repeats the same sequence in each run.
float AudioSystem::NextRandom() {
  random_ ^= random_ << 13;
  random_ ^= random_ >> 17;
  random_ ^= random_ << 5;
  return static_cast<float>(random_ >> 8) / 8388608.0f - 1.0f;
}

}  // namespace relic
