/*
 * Exposes the fields of the row, entry and panel types to the scene, and advances a timer that
 * wraps to zero.
 */
#include "hud/leader_board.h"

#include "platform/ui.h"
#include "platform/world.h"

namespace relic {

void StatisticsUi::Reflect(TypeBuilder<StatisticsUi>& t) {
  t.Field("Zone", &StatisticsUi::Zone).Field("Name", &StatisticsUi::Name).Field("Power", &StatisticsUi::Power);
}

void StatisticsChar::Reflect(TypeBuilder<StatisticsChar>& t) {
  t.Field("Name", &StatisticsChar::Name)
      .Field("Power", &StatisticsChar::Power)
      .Field("Sprite", &StatisticsChar::Sprite);
}

void LeaderBoard::Reflect(TypeBuilder<LeaderBoard>& t) {
  t.Field("_timeUpdate", &LeaderBoard::_timeUpdate)
      .Field("_timerUpdate", &LeaderBoard::_timerUpdate)
      .Field("ListUiZone", &LeaderBoard::ListUiZone)
      .Field("_listUiLead", &LeaderBoard::_listUiLead)
      .Operation("UpdateLeaderBoard", &LeaderBoard::UpdateLeaderBoard);
}
static const RegisterType<LeaderBoard> registered("LeaderBoard");

void LeaderBoard::OnFrame() {
  const float next = _timerUpdate + Clock().frameTime;
  // The wrap drops the overshoot: with a period of 1 and the timer at 0.95, a 0.1 second frame
  // gives 1.05 and stores 0, not 0.05.
  _timerUpdate = next < _timeUpdate ? next : 0.0f;
}

void LeaderBoard::UpdateLeaderBoard() {}

}  // namespace relic
