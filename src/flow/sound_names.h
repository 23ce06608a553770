// The names of the game's sounds, in one place: each is an entry of assets/data/sounds.json
// (rendered by the synthesiser when the game starts) and is played where its moment happens.
#pragma once

#include <array>
#include <string_view>

namespace relic::sounds {

inline constexpr std::string_view BanknotePaid = "BanknotePaid";          // lands on a site or worker
inline constexpr std::string_view BanknoteReceived = "BanknoteReceived";  // lands on the player
inline constexpr std::string_view SiteOpened = "SiteOpened";
inline constexpr std::string_view DigTick = "DigTick";
inline constexpr std::string_view FindLanded = "FindLanded";      // in the tent
inline constexpr std::string_view FindPickedUp = "FindPickedUp";  // onto the carried stack
inline constexpr std::string_view StandDelivery = "StandDelivery";
inline constexpr std::string_view PieceLit = "PieceLit";  // a stand's piece shown for the first time
inline constexpr std::string_view WorkerHired = "WorkerHired";
inline constexpr std::string_view CarLeaving = "CarLeaving";
inline constexpr std::string_view CarArriving = "CarArriving";
inline constexpr std::string_view TicketPaid = "TicketPaid";  // a visitor's banknote on the cash pile
inline constexpr std::string_view CashCollected = "CashCollected";
inline constexpr std::string_view ButtonPress = "ButtonPress";  // bound to the buttons in the scene
inline constexpr std::string_view LevelLost = "LevelLost";
inline constexpr std::string_view Music = "Music";  // the loop, named by the settings panel in the scene

// Every name above.
inline constexpr std::array<std::string_view, 16> All{
    BanknotePaid, BanknoteReceived, SiteOpened, DigTick, FindLanded, FindPickedUp, StandDelivery, PieceLit,
    WorkerHired, CarLeaving, CarArriving, TicketPaid, CashCollected, ButtonPress, LevelLost, Music};

// The pitch of the banknote at this place of a batch: a semitone higher each, up to an octave.
inline float BatchPitch(int index) {
  constexpr std::array<float, 13> kSemitones{1.0f,     1.059463f, 1.122462f, 1.189207f, 1.259921f,
                                             1.33484f, 1.414214f, 1.498307f, 1.587401f, 1.681793f,
                                             1.781797f, 1.887749f, 2.0f};
  return kSemitones[static_cast<size_t>(index < 0 ? 0 : index > 12 ? 12 : index)];
}

}  // namespace relic::sounds
