/*
 * Turns JSON entries into track parameters, and track parameters into 16-bit samples.
 * ReadSynthSound fills the tracks through ReadTrack, which rejects values such as a note length of
 * zero. RenderSynth sizes one float buffer for the longest track, has RenderTrack add each track
 * into it, and clamps only the finished sum, so overlapping notes and tracks mix before anything
 * is cut off.
 */
#include "platform/synth.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace relic {
namespace {

constexpr float kTwoPi = 6.28318530718f;

float NoteLength(const SynthTrack& t) { return t.attack + t.sustain + t.release; }
// A step shorter than the note makes neighbouring notes overlap; they are summed in the mix.
float Step(const SynthTrack& t) { return t.step > 0.0f ? t.step : NoteLength(t); }

float Envelope(const SynthTrack& t, float age) {
  // The strict comparisons skip a stage of zero length, so neither division meets a zero. With the
  // default times, age 0.0025 gives 0.5 on the rise and age 0.105 gives 0.5 on the fall.
  if (age < t.attack) return t.attack > 0.0f ? age / t.attack : 1.0f;
  age -= t.attack;
  if (age < t.sustain) return 1.0f;
  age -= t.sustain;
  if (age < t.release) return 1.0f - age / t.release;
  return 0.0f;
}

// A tiny generator of its own, so rendering never disturbs the game's random sequence.
struct Noise {
  uint32_t state;
  float Next() {
    state = state * 1664525u + 1013904223u;
    // The upper 24 bits fit a float exactly; dividing by 2^23 gives 0 to just under 2, so the
    // result lies in [-1, 1).
    return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
  }
};

// Adds one track into `mix`; a looping sound wraps what runs past its end to its start.
void RenderTrack(const SynthTrack& t, int32_t rate, bool loop, std::vector<float>& mix, uint32_t seed) {
  const float dt = 1.0f / static_cast<float>(rate);
  const auto length = static_cast<int64_t>(mix.size());
  const auto noteSamples = static_cast<int64_t>(std::ceil(NoteLength(t) * static_cast<float>(rate)));
  // Shared by all notes of the track, so repeated noise notes differ from each other while each
  // rendering comes out the same.
  Noise noise{seed};
  for (size_t n = 0; n < t.notes.size(); ++n) {
    // A rest still takes up its step, as starts are worked out from `n`.
    if (!t.notes[n]) continue;
    const float semitones = *t.notes[n];
    const auto start = static_cast<int64_t>(std::lround(Step(t) * static_cast<float>(n) * static_cast<float>(rate)));
    float phase = 0.0f;
    float level = noise.Next();
    float filtered = 0.0f;
    // The share of the gap to the new value that the filter closes per sample: 1000 Hz at a rate
    // of 44100 gives about 0.13, and 1 passes the wave through unchanged.
    const float alpha = t.lowpass > 0.0f ? 1.0f - std::exp(-kTwoPi * t.lowpass * dt) : 1.0f;
    // A note without vibrato or slide keeps one pitch: it is worked out once, not per sample
    // (the same value; the per-sample sine and power are most of a start's rendering).
    const bool steady = t.vibrato == 0.0f && t.slide == 0.0f;
    const float steadyFrequency = t.frequency * std::exp2(semitones / 12.0f);
    for (int64_t i = 0; i < noteSamples; ++i) {
      const float age = static_cast<float>(i) * dt;
      float frequency = steadyFrequency;
      if (!steady) {
        // Dividing by one less than the count makes the last sample reach exactly 1, the full
        // slide; a note of one sample would divide by zero.
        const float progress = noteSamples > 1 ? static_cast<float>(i) / static_cast<float>(noteSamples - 1) : 0.0f;
        const float wobble = t.vibrato * std::sin(kTwoPi * t.vibratoRate * age);
        frequency = t.frequency * std::exp2((semitones + t.slide * progress + wobble) / 12.0f);
      }
      // Summed up instead of computed from `age`, so a changing frequency bends the pitch without
      // a jump in the wave.
      phase += frequency * dt;
      if (phase >= 1.0f) {
        // A high note can pass more than one period in a sample, so all whole periods are removed:
        // 2.7 becomes 0.7.
        phase -= std::floor(phase);
        level = noise.Next();
      }
      float wave = 0.0f;
      switch (t.wave) {
        case SynthWave::Square: wave = phase < t.duty ? 1.0f : -1.0f; break;
        case SynthWave::Saw: wave = 2.0f * phase - 1.0f; break;
        case SynthWave::Triangle: wave = 1.0f - 4.0f * std::abs(phase - 0.5f); break;
        case SynthWave::Sine: wave = std::sin(kTwoPi * phase); break;
        case SynthWave::Noise: wave = level; break;
      }
      filtered += alpha * (wave - filtered);
      int64_t at = start + i;
      // In a loop of 1000 samples, position 1150 lands on 150; the modulo also covers a note
      // longer than the whole loop. Without a loop, rounding may put the last samples past the
      // end, and they are dropped.
      if (at >= length) {
        if (!loop) break;
        at %= length;
      }
      mix[static_cast<size_t>(at)] += filtered * Envelope(t, age) * t.volume;
    }
  }
}

// A missing key counts as success and leaves `out` at its default.
template <class T>
bool Read(const nlohmann::json& j, const char* key, T& out, std::string& error) {
  const auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_number()) {
    error = std::string("'") + key + "' must be a number";
    return false;
  }
  out = it->get<T>();
  return true;
}

bool ReadWave(const nlohmann::json& j, SynthWave& out, std::string& error) {
  const auto it = j.find("wave");
  if (it == j.end()) return true;
  static constexpr std::pair<const char*, SynthWave> kWaves[] = {
      {"square", SynthWave::Square}, {"saw", SynthWave::Saw}, {"triangle", SynthWave::Triangle},
      {"sine", SynthWave::Sine}, {"noise", SynthWave::Noise}};
  if (it->is_string())
    for (const auto& [name, wave] : kWaves)
      if (*it == name) {
        out = wave;
        return true;
      }
  error = "'wave' must be square, saw, triangle, sine or noise";
  return false;
}

bool ReadTrack(const nlohmann::json& j, SynthTrack& t, std::string& error) {
  if (!j.is_object()) {
    error = "a track must be an object";
    return false;
  }
  // The chain stops at the first failure, so `error` names that key.
  if (!ReadWave(j, t.wave, error) || !Read(j, "frequency", t.frequency, error) || !Read(j, "duty", t.duty, error) ||
      !Read(j, "attack", t.attack, error) || !Read(j, "sustain", t.sustain, error) ||
      !Read(j, "release", t.release, error) || !Read(j, "slide", t.slide, error) ||
      !Read(j, "vibrato", t.vibrato, error) || !Read(j, "vibratoRate", t.vibratoRate, error) ||
      !Read(j, "lowpass", t.lowpass, error) || !Read(j, "volume", t.volume, error) || !Read(j, "step", t.step, error))
    return false;
  // Checked once all keys are read, since the length limit applies to the sum: three stages of 10
  // s just pass.
  if (t.frequency <= 0.0f || t.frequency > 20000.0f || t.attack < 0.0f || t.sustain < 0.0f || t.release < 0.0f ||
      t.step < 0.0f || NoteLength(t) <= 0.0f || NoteLength(t) > 30.0f) {
    error = "frequency must be in (0, 20000] Hz and attack + sustain + release in (0, 30] s";
    return false;
  }
  if (const auto it = j.find("notes"); it != j.end()) {
    if (!it->is_array() || it->empty() || it->size() > 4096) {
      error = "'notes' must be a list of 1 to 4096 semitones (null for a rest)";
      return false;
    }
    // The default list already holds one note, which would otherwise play first.
    t.notes.clear();
    for (const auto& note : *it) {
      if (note.is_null()) {
        t.notes.emplace_back();
      } else if (note.is_number()) {
        t.notes.emplace_back(note.get<float>());
      } else {
        error = "'notes' must hold numbers or null";
        return false;
      }
    }
  }
  return true;
}

}  // namespace

std::vector<int16_t> RenderSynth(const SynthSound& sound, int32_t sampleRate) {
  float seconds = 0.0f;
  for (const SynthTrack& t : sound.tracks) {
    const float steps = Step(t) * static_cast<float>(t.notes.size());
    // Four notes with a step of 0.1 s and a length of 0.155 s take 0.4 s looped, but 0.3 + 0.155 =
    // 0.455 s otherwise. In a loop, a shorter track plays once and stays silent until the loop
    // restarts.
    seconds = std::max(seconds, sound.loop ? steps : steps - Step(t) + NoteLength(t));
  }
  std::vector<float> mix(static_cast<size_t>(std::ceil(seconds * static_cast<float>(sampleRate))), 0.0f);
  // The odd multiplier gives each track its own seed even when the product wraps. The seed depends
  // on position, so reordering tracks changes their noise.
  for (size_t k = 0; k < sound.tracks.size(); ++k)
    RenderTrack(sound.tracks[k], sampleRate, sound.loop, mix, 0x9E3779B9u * static_cast<uint32_t>(k + 1));
  std::vector<int16_t> out(mix.size());
  // Two full-volume tracks can sum to 2.0, which would not fit 16 bits without the clamp.
  for (size_t i = 0; i < mix.size(); ++i)
    out[i] = static_cast<int16_t>(std::lround(std::clamp(mix[i], -1.0f, 1.0f) * 32767.0f));
  return out;
}

bool ReadSynthSound(const nlohmann::json& entry, SynthSound& out, std::string& error) {
  // Cleared first, so nothing from an earlier read survives; after a failure `out` may hold some
  // of the tracks.
  out = {};
  if (!entry.is_object()) {
    error = "an entry must be an object";
    return false;
  }
  if (const auto loop = entry.find("loop"); loop != entry.end()) {
    if (!loop->is_boolean()) {
      error = "'loop' must be true or false";
      return false;
    }
    out.loop = loop->get<bool>();
  }
  const auto tracks = entry.find("tracks");
  if (tracks == entry.end()) {
    // A single track: the entry's volume is the sound's (the bank's business), not the mix's.
    out.tracks.emplace_back();
    if (!ReadTrack(entry, out.tracks.back(), error)) return false;
    // ReadTrack has still checked the type of the entry's volume; a value of 0.5 is replaced here,
    // so it does not scale the samples.
    out.tracks.back().volume = 1.0f;
    return true;
  }
  if (!tracks->is_array() || tracks->empty()) {
    error = "'tracks' must be a list of tracks";
    return false;
  }
  for (const auto& track : *tracks) {
    out.tracks.emplace_back();
    if (!ReadTrack(track, out.tracks.back(), error)) return false;
  }
  return true;
}

}  // namespace relic
