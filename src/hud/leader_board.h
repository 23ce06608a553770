// A leaderboard panel: its rows, the entries meant for them and a refresh timer.
//
// The panel shows whatever the scene put in its rows. Nothing fills, sorts or shows the
// entries yet: the timer runs each frame and wraps every `_timeUpdate` seconds of game
// time without doing anything, and `UpdateLeaderBoard`, which a scene may bind to a
// control, does nothing either.
#pragma once

#include <string>
#include <vector>

#include "platform/scene.h"

namespace relic {

class Text;

// One row of the panel.
struct StatisticsUi {
  Ref<SceneObject> Zone;
  Ref<Text> Name;
  Ref<Text> Power;

  static void Reflect(TypeBuilder<StatisticsUi>& t);
};

// One entry of the board.
struct StatisticsChar {
  std::string Name;
  int Power = 0;
  // The entry's picture, by name (as an Image's sprite).
  std::string Sprite;

  static void Reflect(TypeBuilder<StatisticsChar>& t);
};

class LeaderBoard : public Component {
 public:
  // The refresh period, seconds.
  float _timeUpdate = 0.0f;
  // Time since the timer last wrapped.
  float _timerUpdate = 0.0f;
  std::vector<StatisticsUi> ListUiZone;
  std::vector<StatisticsChar> _listUiLead;

  // Runs the refresh timer.
  void OnFrame() override;
  // The refresh: does nothing.
  void UpdateLeaderBoard();

  static void Reflect(TypeBuilder<LeaderBoard>& t);
};

}  // namespace relic
