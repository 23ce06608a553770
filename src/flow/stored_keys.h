// The keys of the saved progress, in one place.
//
// Every value the game keeps between runs is a signed 32-bit integer in the key-value
// store; absent keys read 0 and flags are 1 or 0. The fixed keys are listed here; keys
// built from a room, category or stand name are built by the types that own those names,
// always by plain concatenation with the underscores written in the key.
#pragma once

#include <string_view>

namespace relic::keys {

inline constexpr std::string_view NumLevel = "NumLevel";
inline constexpr std::string_view NumScene = "NumScene";
inline constexpr std::string_view MuseumFirstRoom = "Museum_firstRoom";
inline constexpr std::string_view MuseumSecondRoom = "Museum_secondRoom";
inline constexpr std::string_view WorkersPriceLast = "WorkerSpawn_workersPrice_last";
inline constexpr std::string_view WorkersPointsLast = "WorkerSpawn_workersPoints_last";
inline constexpr std::string_view WorkersPriceLeft = "WorkerSpawn_workersPrice_left";
inline constexpr std::string_view Tutor1 = "_tutor1";
inline constexpr std::string_view Tutor2 = "_tutor2";
// The guidance hints already shown, one bit per step.
inline constexpr std::string_view GuideHints = "Guide_hints";
inline constexpr std::string_view Money = "Money";
inline constexpr std::string_view CoinCount = "CoinCount";
// The settings panel's switches, 1 when switched off (absent: on).
inline constexpr std::string_view SoundOff = "Settings_soundOff";
inline constexpr std::string_view MusicOff = "Settings_musicOff";
inline constexpr std::string_view VibrationOff = "Settings_vibrationOff";

}  // namespace relic::keys
