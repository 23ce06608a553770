// Shows a new player where to go next.
//
// `Guidance` walks through the steps of the first round of play given in the scene, in
// order: pay for the first site, take a find from a tent, ride the car, put the find on its
// stand, collect the ticket money, hire a worker, pay for the next site. Each step names
// its goal; the goal's object is looked up afresh every frame:
//   - FirstSite, NextSite: the cheapest closed site;
//   - Find: the find lying in a tent nearest to the player; while none lies there, the open
//     site to dig at;
//   - CarStop: the car stop of the area the player is in;
//   - Stand: the stand whose arrow shows; while the player, carrying finds, is not yet in
//     the museum (the arrows show as the player walks in), the way in: the first point of
//     `museumWay` nearer than the player to its last point, just inside the door; else
//     the first stand that takes a carried find;
//   - CashPile: the ticket cash pile; Worker: the waiting worker nearest to the player.
// A goal in the other area (nearer to the other car stop) is replaced by the player's own
// car stop: the way there is the car. A step is done when the moments counted by
// `Moments` show it (a site opened since the step began, a find carried, a trip ended, a
// piece lit, a collection, a worker hired); then the next one begins. After the last step
// the round starts again at `repeatFrom`; on those later rounds a step whose goal does not
// exist (no closed site left, no worker waiting) is passed over, and once nothing is left
// to do at all the guidance hides.
//
// The bouncing `marker` hangs over the goal. The `arrow` lies on the ground beside the
// player, pointing towards the goal, while the goal is outside the screen.
//
// Each step may name a hint. It shows for `hintSeconds` when its step begins, once per
// installation (the stored bits "Guide_hints", one per step); `ShowHint()` (the "?" button)
// shows the current step's hint again at any time.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/clock.h"
#include "platform/reflect.h"
#include "platform/scene.h"

namespace relic {

class Excavation;
class Stand;
class CashStack;
class Moments;
class Camera;

enum class GuideGoal : int32_t { FirstSite = 0, Find = 1, CarStop = 2, Stand = 3, CashPile = 4, Worker = 5, NextSite = 6 };

template <>
struct EnumNames<GuideGoal> {
  static constexpr std::array<std::string_view, 7> names{"FirstSite", "Find", "CarStop", "Stand",
                                                         "CashPile", "Worker", "NextSite"};
};

// One step: its goal and the hint that explains it (optional).
struct GuideStep {
  GuideGoal goal = GuideGoal::FirstSite;
  Ref<SceneObject> hint;

  static void Reflect(TypeBuilder<GuideStep>& t);
};

class Guidance : public Component {
 public:
  // The global instance: the last one created takes it.
  static inline Ref<Guidance> Instance;

  std::vector<GuideStep> steps;
  // The step a new round starts at after the last one.
  int32_t repeatFrom = 0;
  Ref<Moments> moments;
  Ref<Transform> player;
  std::vector<Ref<Excavation>> sites;
  std::vector<Ref<Stand>> stands;
  Ref<CashStack> cashPile;
  // The two car stops.
  std::vector<Ref<Transform>> stops;
  // The way into the museum from its car stop, point by point, the last just inside.
  std::vector<Ref<Transform>> museumWay;
  // The marker over the goal: its height above the goal, bounce height and bounces per second.
  Ref<Transform> marker;
  float markerHeight = 3.0f;
  float bounceHeight = 0.5f;
  float bounceRate = 1.5f;
  // The ground arrow and its distance from the player.
  Ref<Transform> arrow;
  float arrowDistance = 1.6f;
  float hintSeconds = 5.0f;

  // The current step's index in `steps` (its size once all is done).
  int32_t Step() const { return step_; }
  // The object the marker shows now, or nullptr.
  SceneObject* Target() const { return target_.Get(); }

  void OnCreate() override;
  void OnStart() override;
  void OnLateFrame() override;

  // Shows the current step's hint for hintSeconds.
  void ShowHint();
  // Hides every hint.
  void HideHints();

  static void Reflect(TypeBuilder<Guidance>& t);

 private:
  // Begins step `index`: notes the counts it is measured from, shows its hint once.
  void Begin(int32_t index);
  // True once the current step's goal has been reached.
  bool StepDone() const;
  // The object the current step's goal is, this frame; with `anyWillDo`, one that tells
  // whether there is a goal at all (not the nearest, and not the car stop on the way).
  SceneObject* FindTarget(bool anyWillDo = false) const;
  // Every site is open and every stand piece lit: nothing is left to show.
  bool Complete() const;
  SceneObject* CheapestClosedSite() const;
  SceneObject* SiteToDig() const;
  SceneObject* StandToFill() const;
  // The first point of a way nearer than the player to its end.
  SceneObject* WayPoint(const std::vector<Ref<Transform>>& way) const;
  // The car stop nearest to a point.
  Transform* StopNear(glm::vec3 p) const;
  // The active object with the tag nearest to the player; with `anyWillDo`, the first.
  SceneObject* Nearest(std::string_view tag, bool anyWillDo) const;
  // Places the marker and the arrow.
  void Show(float dt);
  // The main camera, kept between frames while it stays the main one.
  const Camera* ViewCamera();
  Routine HideLater();

  int32_t step_ = 0;
  bool round2_ = false;
  bool begun_ = false;
  int32_t sitesAt_ = 0, tripsAt_ = 0, piecesAt_ = 0, collectionsAt_ = 0, hiredAt_ = 0;
  Ref<SceneObject> target_;
  int32_t targetStep_ = -1;
  float bounce_ = 0.0f;
  mutable std::vector<SceneObject*> tagged_;  // reused by the tag queries
  // The frame's reading of where the player and the car stops stand.
  struct StopAt {
    Transform* stop;
    glm::vec3 position;
  };
  glm::vec3 me_{0.0f};
  std::vector<StopAt> stopsAt_;
  Ref<Camera> camera_;
};

}  // namespace relic
