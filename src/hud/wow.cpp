/*
 * Keeps the chosen pop-up in CurWow and runs one named routine that switches it on and, after the
 * wait, off. ShoveWow and Shove work together through that one reference, so the old pop-up has to
 * be hidden before the reference is replaced.
 */
#include "hud/wow.h"

#include "platform/log.h"
#include "platform/world.h"

namespace relic {

namespace {

// A uniformly chosen entry of a list; none for an empty list.
Ref<SceneObject> PickOne(const std::vector<Ref<SceneObject>>& list) {
  if (list.empty()) return {};
  return list[static_cast<size_t>(Random::Range(0, static_cast<int>(list.size())))];
}

}  // namespace

void Wow::Reflect(TypeBuilder<Wow>& t) {
  t.Field("CurWow", &Wow::CurWow)
      .Field("TimeWaitWow", &Wow::TimeWaitWow)
      .Field("ListSmallWow", &Wow::ListSmallWow)
      .Field("ListBigWow", &Wow::ListBigWow)
      .Field("ObjWow", &Wow::ObjWow)
      .Operation("ShoveWow", &Wow::ShoveWow);
}
static const RegisterType<Wow> registered("Wow");

void Wow::ShoveWow(const std::string& type) {
  // Works on the old reference while CurWow still holds it; once CurWow is replaced, nothing here
  // could hide the old pop-up.
  if (SceneObject* shown = CurWow.Get()) {
    StopRoutines("Shove");
    shown->SetActive(false);
  }
  if (type == "big")
    CurWow = PickOne(ListBigWow);
  else if (type == "small")
    CurWow = PickOne(ListSmallWow);
  else if (type == "obj")
    CurWow = ObjWow;
  StartRoutine("Shove", Shove());
}

Routine Wow::Shove() {
  if (SceneObject* popUp = CurWow.Get()) popUp->SetActive(true);
  co_await Seconds{TimeWaitWow};
  // Looks the object up again, since it may have been destroyed during the wait.
  if (SceneObject* popUp = CurWow.Get()) popUp->SetActive(false);
}

}  // namespace relic
