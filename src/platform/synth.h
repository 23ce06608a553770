// The sound synthesiser: renders short arcade effects and small music loops from a few
// numbers, so the game ships parameters instead of recordings.
//
// A sound is one or more tracks mixed together. A track is an oscillator (square with a
// duty cycle, saw, triangle, sine, or noise that draws a new random level every period, so
// its pitch still means something) playing a list of notes, one every `step` seconds. A
// note is a number of semitones above the track's `frequency` (null in a file: a rest); each
// note has its own envelope (a linear rise over `attack`, a hold over `sustain`, a linear
// fall over `release`), slides its pitch by `slide` semitones from its start to its end, and
// wobbles by `vibrato` semitones at `vibratoRate` Hz. A one-pole low-pass at `lowpass` Hz
// (0: none) softens the track. A sound that loops is exactly its notes long (the steps of
// its longest track), and the tails of its last notes wrap to its start, so it repeats
// without a seam; one that does not is as long as its last note's end.
//
// In a sound file (JSON) an entry is either a track itself or {"tracks": [...]} with the
// entry's own keys (volume, pitchVariation, bus, loop) beside them; see ReadSynthSound.
// Rendering is deterministic (the noise has a fixed seed per track) and happens once, at
// load: a few milliseconds for the whole bank.
//
// It does NOT play sound (audio.h does), read recordings, or render while the game runs:
// every sound is rendered once, at load, in mono, with no effect beyond the one low-pass
// (no reverb, echo or stereo).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace relic {

enum class SynthWave : int32_t { Square = 0, Saw = 1, Triangle = 2, Sine = 3, Noise = 4 };

struct SynthTrack {
  SynthWave wave = SynthWave::Square;
  float frequency = 440.0f;  // Hz, of note 0
  float duty = 0.5f;         // square only: the high part of a period
  float attack = 0.005f;     // seconds
  float sustain = 0.05f;
  float release = 0.1f;
  float slide = 0.0f;        // semitones over each note
  float vibrato = 0.0f;      // semitones
  float vibratoRate = 6.0f;  // Hz
  float lowpass = 0.0f;      // Hz; 0: none
  float volume = 1.0f;       // the track's share of the mix
  float step = 0.0f;         // seconds between notes; 0: one note's length
  std::vector<std::optional<float>> notes{0.0f};  // semitones; empty optional: a rest
};

struct SynthSound {
  std::vector<SynthTrack> tracks;
  bool loop = false;
};

// Renders a sound as mono 16-bit samples.
std::vector<int16_t> RenderSynth(const SynthSound& sound, int32_t sampleRate);

// Reads the tracks of a sound file's entry (a track, or {"tracks": [...]}); false with the
// reason in `error` when a key has the wrong type or value.
bool ReadSynthSound(const nlohmann::json& entry, SynthSound& out, std::string& error);

}  // namespace relic
