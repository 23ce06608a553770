// The autopilot: a tool that plays the game through nothing but a player's inputs.
//
// It is not a game component. The session calls Update before every frame of the world;
// the autopilot looks at the scene (which objects stand where, their tags, and the state
// of their components: what a player reads off the screen) and acts only as a thumb would:
// it deflects the joystick's two axes (Input::SetScriptedStick) and taps the panels'
// buttons at their places on the screen (Input::PointerDown/PointerUp; the world's input
// phase hands the tap to the UI). It never calls a game operation and never moves an
// object.
//
// Everything the player does happens by touching things, so every goal is a place to go:
//   - the menu (and the lost panel): tap its button;
//   - in the dig area: first send a following worker to an open site with a free worker
//     place (walk into the site). With empty hands, pay a closed site or hire a waiting
//     worker when the money is there (walk into it, the next site before a worker);
//     otherwise dig (stand still in an open site) until the tents hold a find whose piece
//     is still dark, a batch of finds, or enough to pay for the next purchase, and then
//     take them (touch them). Once carrying, sweep the tents for a while (waiting at a tent
//     whose next find is about to land), then ride the car to the museum (touch the car
//     stop, only with no worker following);
//   - in the museum area: bump the stand whose arrow shows (or, failing that, any stand
//     that takes a carried find), once per find; then bump the ticket cash pile when it
//     holds money; then ride back.
// A contact happens only when it starts, so a goal whose touch did nothing (the player was
// already inside the volume, or a bump did not land) steps out and comes in again. A bump
// pushes until a frame's run falls short against the solid, then backs off a short way
// and pushes again: the contact is reported at the next step, before the stick's new
// direction acts, so a bump costs two frames at any frame time.
//
// Steering follows paths on the navigation grid (NavSurface::FindPath), starting and
// ending on the walkable cell nearest to the player and to the goal (the grid marks the
// player's own body as an obstacle wherever it stood at the last refresh), and goes
// straight for the last stretch. Near the point it heads for, the stick is deflected just
// enough for the frame's run to end on it, as a thumb eases off: at long frames a full
// deflection would overshoot the point back and forth. When the player makes no headway for a while the
// autopilot steps aside (sliding along the obstacle, one way and then the other, then in a
// random direction) and plans again.
//
// It writes one line per milestone to its stream ("autopilot: site FirstRoom open after
// 12.3 s"), a line with what a level starts with, a line for each thing in the world that
// keeps it from going on ("autopilot: blocked: ..."), and at the end the summary
// ("autopilot: pieces P/18, sites S/3, workers W, rooms R/2, money M, visitors V, after
// T s": stand pieces stored as lit, open sites, hired workers, open museum rooms, the
// player's balance, visitors seen arriving, simulated seconds) and the counts of scene
// objects and tweens.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "platform/ref.h"

namespace relic {

class World;
class SceneObject;
class Excavation;
class Stand;
class CashStack;
class NavSurface;
class Button;
class FindsController;
class CharacterControl;
class Collider;
enum class FindsCategory : int32_t;
enum class RoomType : int32_t;

class Autopilot {
 public:
  // Plays the world's scenes; milestones go to `out`.
  explicit Autopilot(World& world, std::FILE* out = stdout);
  Autopilot(const Autopilot&) = delete;
  Autopilot& operator=(const Autopilot&) = delete;

  // Looks at the scene and sets the input for the coming frame; `seconds` is the simulated
  // time played so far.
  void Update(double seconds);
  // The summary line (no line break) after `seconds` of play.
  std::string SummaryLine(double seconds) const;
  // The line with the counts of scene objects and live tweens.
  std::string CountsLine() const;
  // Writes the summary and the counts lines.
  void Finish(double seconds);

 private:
  // What the autopilot is doing.
  enum class Task : int32_t {
    None,
    PaySite,
    Dig,
    TakeFind,
    HireWorker,
    SendWorker,
    WaitForFind,
    Drive,
    Deliver,
    CollectCash,
  };
  struct Goal {
    Task task = Task::None;
    Ref<SceneObject> target;
  };
  // What a goal that touches a trigger volume is doing.
  enum class Touch : int32_t { Enter, StepOut };
  // What a goal that bumps a solid object is doing.
  enum class Bump : int32_t { Approach, Push, BackOff };

  // --- seeing ---------------------------------------------------------------------------
  // Reads the scene's fixed parts again (a new scene was loaded).
  void ReadScene();
  // Reads the stands' pieces: their stored keys, and which key a find of each room and
  // category lights.
  void ReadPieces();
  // Tells the dig area's car stop from the museum's.
  void ReadCarStops();
  // Notes what the level starts with, so that only changes are told as milestones.
  void TakeStock();
  // Refreshes what changes while playing: visitors seen, workers, milestones.
  void Watch(double seconds);
  // Writes what the level starts with: pieces shown, sites open, workers at their places.
  void TellStart(double seconds);
  void Say(double seconds, const std::string& what);
  // Tells once that the world keeps the autopilot from going on.
  void Blocked(double seconds, std::string_view what);
  int PiecesLit() const;
  int SitesOpen() const;
  int RoomsOpen() const;
  // The museum rooms open, as bits: 1 the first, 2 the second.
  int RoomBits() const;
  bool InDigArea(glm::vec3 p) const;
  glm::vec3 PlayerPosition() const;
  // No stand has lit its piece of this category and room yet.
  bool PieceNeeded(FindsCategory category, RoomType room) const;

  // --- deciding -------------------------------------------------------------------------
  Goal Choose(double seconds);
  Goal ChooseInDigArea(double seconds);
  Goal ChooseInMuseumArea(double seconds);
  // With finds carried in the dig area: sweep the tents, then ride; `find` is the one to
  // take next, if any.
  Goal ChooseWhileCarrying(double seconds, SceneObject* find);
  // The closed site (the waiting worker) that asks the least, lowering `asks` to what it
  // asks; nullptr when none asks less than `asks` did.
  Excavation* CheapestClosedSite(int& asks) const;
  SceneObject* CheapestWaitingWorker(int& asks);
  Excavation* SiteToDig() const;
  Excavation* SiteWithFreePlace() const;
  // The find to take next (the nearest, one whose piece is dark first), with the value,
  // the number and the still-needed number of the finds lying in the tents.
  SceneObject* FindToTake(float& valueInTents, int& countInTents, int& neededInTents);
  Excavation* SiteAboutToPushFind() const;
  Stand* StandToDeliver() const;
  // The money a purchase still asks (its price less the banknotes flying to it).
  int Asks(const SceneObject& receiver, int price) const;

  // --- acting ---------------------------------------------------------------------------
  // The panel button a thumb would tap, if one shows.
  const Button* PanelButton() const;
  // Takes up a new goal: its touch, bump and steering start afresh.
  void Begin(const Goal& next, double seconds);
  void Act(double seconds);
  // Money left the player's hands since entering the target's volume.
  bool PaidOnEntry(const SceneObject& target) const;
  // Waits beside the tent place a site's next find lands on.
  void WaitBesideTent(const Excavation& site, double seconds);
  // Bumps into a stand, once per carried find it takes; gives the stand up for a while when
  // nothing is delivered for too long.
  void Deliver(SceneObject& stand, double seconds);
  // Walks into the target's trigger volume and stays; steps out first when already inside
  // or when `restart` says the last entry did nothing.
  void TouchTrigger(SceneObject& target, double seconds, bool restart);
  // Walks up to the target's solid collider, pushes into it, and backs off after `landed`.
  void BumpInto(SceneObject& target, double seconds, bool landed);
  // Picks the side of the solid to push from (approach_) and the push's direction.
  void ChooseApproach(const SceneObject& target, const Collider& solid);
  // Steers along a path towards a point; true once within `radius` of it.
  bool SteerTo(glm::vec3 point, float radius, double seconds);
  // No headway for a while: steps aside for a moment, and plans again afterwards.
  void StepAside(glm::vec3 me, double seconds);
  void Stick(glm::vec2 direction);
  // How far the player runs in a frame as long as the last one with the stick held fully.
  float Stride() const;
  bool Plan(glm::vec3 from, glm::vec3 to);
  bool NearestWalkable(glm::vec3 point, glm::vec3& out) const;
  bool Inside(const SceneObject& target, float margin) const;
  glm::vec3 StepOutPoint(const SceneObject& target) const;
  void TapButton(const Button& button, double seconds);

  World& world_;
  std::FILE* out_;

  // The scene's fixed parts.
  Ref<FindsController> rig_;
  Ref<CharacterControl> control_;
  std::vector<Ref<Excavation>> sites_;
  std::vector<Ref<Stand>> stands_;
  std::vector<std::string> pieceKeys_;
  // Every stand piece with the index of its key.
  std::vector<std::pair<int, Ref<SceneObject>>> pieces_;
  // The key a find lights, by room and category; -1 where no stand takes it.
  std::vector<int> keyOfFind_;
  Ref<CashStack> pile_;
  Ref<SceneObject> digStop_;
  Ref<SceneObject> museumStop_;
  Ref<NavSurface> nav_;
  int piecesTotal_ = 0;

  // Milestones already told.
  bool levelStarted_ = false;
  uint32_t sitesOpenSeen_ = 0;
  std::vector<uint8_t> piecesSeen_;
  int roomsSeen_ = 0;
  int hiredSeen_ = 0;
  std::vector<int> placesSeen_;
  bool digAreaLeft_ = false;
  int stuckTold_ = 0;
  std::vector<std::string> blockersTold_;

  // Visitors: the ones alive at the last look, and how many were ever seen.
  std::vector<HandleId> visitorsAlive_;
  std::vector<HandleId> visitorsScratch_;
  int visitorsSeen_ = 0;
  int workersHired_ = 0;
  double nextWatch_ = 0.0;

  // The goal and its progress.
  Goal goal_;
  double nextChoice_ = 0.0;
  // When the load now carried began (the last moment with empty hands).
  double loadSince_ = 0.0;
  Touch touch_ = Touch::Enter;
  double insideSince_ = -1.0;
  Bump bump_ = Bump::Approach;
  double bumpSince_ = 0.0;
  size_t carriedAtPush_ = 0;
  bool approachChosen_ = false;
  glm::vec3 approach_{0.0f};
  glm::vec2 pushDir_{0.0f};
  // Where the player stood at the last push.
  glm::vec3 pushedFrom_{0.0f};
  double lastDelivery_ = 0.0;
  double skipDeliverUntil_ = 0.0;
  int workersAtEntry_ = 0;
  int moneyAtEntry_ = 0;
  double nextTap_ = 0.0;

  // Steering.
  std::vector<glm::vec3> path_;
  size_t pathIndex_ = 0;
  glm::vec3 pathGoal_{0.0f};
  double pathTime_ = -100.0;
  glm::vec3 progressAt_{0.0f};
  double progressTime_ = 0.0;
  double escapeUntil_ = -1.0;
  double lastStuck_ = -100.0;
  int stuckStreak_ = 0;
  glm::vec2 escapeDir_{0.0f};
  uint32_t random_ = 12345u;
  glm::vec2 stick_{0.0f};

  // Scratch for tag queries, kept between frames.
  std::vector<SceneObject*> tagged_;
};

}  // namespace relic
