/*
 * Pairs a stored flag for each hint with a timed routine that hides both overlays.
 */
#include "hud/tutorial.h"

#include "flow/stored_keys.h"
#include "platform/world.h"

namespace relic {

void Tutorial::Reflect(TypeBuilder<Tutorial>& t) {
  t.Field("_tutor1", &Tutorial::_tutor1)
      .Field("_tutor2", &Tutorial::_tutor2)
      .Operation("ShowTutor", &Tutorial::ShowTutor)
      .Operation("FalseTutor", &Tutorial::FalseTutor);
}
static const RegisterType<Tutorial> registered("Tutorial");

void Tutorial::OnStart() { FalseTutor(); }

void Tutorial::ShowTutor(int x) {
  // Hiding first keeps the two hints from showing together.
  FalseTutor();
  Store& store = Storage();
  if (x == 2 && store.GetInt(keys::Tutor2) == 0) {
    _tutor2->SetActive(true);
    // Recorded as the hint appears, not as it goes: a repeated ShowTutor(2) within the wait hides
    // hint 2 and does not bring it back.
    store.SetInt(keys::Tutor2, 1);
  } else if (x == 1 && store.GetInt(keys::Tutor1) == 0) {
    _tutor1->SetActive(true);
    store.SetInt(keys::Tutor1, 1);
  }
  StartRoutine("Wait", Wait());
}

void Tutorial::FalseTutor() {
  _tutor1->SetActive(false);
  _tutor2->SetActive(false);
}

Routine Tutorial::Wait() {
  co_await Seconds{kHintSeconds};
  FalseTutor();
}

}  // namespace relic
