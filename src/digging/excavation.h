// An excavation site: a patch of the dig area that the player pays to open, then digs
// finds out of, alone or with hired workers.
//
// A closed site shows a bare plane and its price; every banknote that lands lowers the
// price by 10, and when it is paid off the site opens for good: the fence, the tent and the
// work place appear, and a site of the second or third room opens that museum room. At an
// open site digging runs in ticks, one a second of game time at any frame time (a long
// frame's time past the second counts towards the next tick), each adding the summed digging
// power of the player (while digging here) and of the workers at its places to the points
// of the current find. When they reach the find's points, a copy of the find jumps from the
// work place into the tent and waits there to be picked up, and digging moves on through the
// site's list of finds, over and over. The tent re-arranges its finds each time the player
// takes one from any tent.
//
// Four values are stored under keys named by the site's room: whether it is open, the most
// worker places ever handed out, the summed digging power of its workers, so that an open
// site opens again and gets its workers back in every later scene, and what a partly paid
// site still asks, so that no payment is lost at a quit or restart (a save without that key
// asks the scene's price). Because the room names the keys, a scene holds at most one site
// per room. Points add up saturating: a scene's or a save's huge digging power cannot
// overflow them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "digging/find_thing.h"
#include "platform/scene.h"

namespace relic {

class PointsBar;
class Text;

class Excavation : public Component {
 public:
  // The museum room the site belongs to; it names the stored keys.
  RoomType roomType = RoomType::FirstRoom;
  // What is still to be paid; 0 or less once paid off.
  int32_t price = 0;
  // The digging spot: finds start their jump into the tent here. Shown only while open.
  Ref<SceneObject> workPlaceObj;
  // The fence around the open site.
  Ref<SceneObject> fence;
  // The tent's holder: finds lying in the tent are its children.
  Ref<SceneObject> stack;
  // The bare ground of the closed site.
  Ref<SceneObject> plane;
  // The tent's places, in order; their x and z are used. At least one.
  std::vector<Ref<Transform>> tentFindsPosition;
  // The tent place for the next find.
  int32_t tentPosIndex = 0;
  // Jump height and duration of a find jumping into the tent.
  float jumpForce = 0.0f;
  float jumpDuration = 0.0f;
  // The site's progress bar.
  Ref<PointsBar> pointsBar;
  // The places where workers dig, in the order they are handed out.
  std::vector<Ref<Transform>> workerPlaces;
  // Worker places handed out in this scene.
  int32_t indexPlaces = 0;
  // Shows the price while the site is closed.
  Ref<Text> priceText;
  // The find templates, in digging order. At least one.
  std::vector<Ref<FindThing>> finds;
  // Radius of the search for a nearby player.
  float radiusDetecting = 0.0f;
  // The current find in `finds`.
  int32_t indexFind = 0;
  // World height of the find now jumping into the tent.
  float yPosThings = 0.0f;
  // The site is open.
  bool isOpen = false;
  // The digging timer runs.
  bool onWork = false;
  // Points added per digging tick.
  int32_t pointsForce = 0;
  // At least one worker place has been handed out.
  bool workerOnPlace = false;
  // The player digs here.
  bool playerWork = false;
  // Time accumulated towards the next digging tick.
  float time = 0.0f;
  // Points accumulated for the current find.
  int32_t indexPoint = 0;
  // Summed digging power of the workers that reached this site in this scene.
  int32_t pointsworkers = 0;

  // The site has opened (stored "Excavation_" + room name).
  bool _IsOpen() const;
  void Set_IsOpen(bool open);
  // The most worker places ever handed out (stored "Excavation_" + room name + "_workers").
  int32_t _Workers() const;
  void Set_Workers(int32_t workers);
  // Summed digging power of the workers (stored "Excavation_" + room name + "_points").
  int32_t _Points() const;
  void Set_Points(int32_t points);
  // What the closed site still asks (stored "Excavation_" + room name + "_price").
  int32_t _Price() const;
  void Set_Price(int32_t left);

  void OnStart() override;
  void OnFrame() override;

  // A payment has arrived (10 per landed banknote); ignored once open or once a worker
  // place has been handed out.
  void StartExcavation(int32_t pay);
  // The player starts digging here.
  void ContinueExcavation();
  // The player stops digging here.
  void EndExcavation();
  // Hands out the next worker place, or nullptr when none is left.
  Transform* GetFreePlace();
  // A worker has reached its place and digs with `points`; returns the places handed out.
  int32_t AddWorkerPoints(int32_t points);
  // The player's digging tick.
  void OpenExcavation();

  static void Reflect(TypeBuilder<Excavation>& t);

 private:
  // The key prefix "Excavation_" + room name.
  std::string KeyBase() const;
  // Opens the site: the fence, tent and work place show, the bar starts on the current find.
  void IsPaiedExcavation();
  // The workers' digging tick.
  void WorkerOnExcavation();
  // Adds the frame's time to the digging timer; true when it has gathered a second, which
  // the tick then uses up.
  bool SecondGathered();
  // Adds one tick's points to the current find; pushes it into the tent once dug out.
  void MakeOnePoint();
  // Jumps a copy of the current find from the work place into the tent.
  void PushFind();
  // A find has landed in the tent: digging moves on to the next find.
  void FindLanded(SceneObject& copy);
  // Re-arranges the tent after a find was taken from any tent.
  void CheckIfEmptyTent();
  // Lays the finds of the tent on the tent places again, in the order they landed.
  void RePositionFinds();
  // Shows the bar while the player is near (workers dig, the player does not).
  void SearchPlayer();
  // The world point of tent place `index` at a height.
  glm::vec3 TentPoint(int32_t index, float height) const;

  // A reused buffer, so the event handler allocates nothing.
  std::vector<FindThing*> tentFinds_;
};

}  // namespace relic
