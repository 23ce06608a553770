// The stream of museum visitors.
//
// `ClientSpawn`, once per scene, starts sending visitors when the first room is open: at
// start-up when it was opened in an earlier run, otherwise when the player puts the first
// find on a stand (OpenFirstRoom). From then on one visitor is made every `timerGenerate`
// seconds at the spawner's position, from a random template of `clients`; every spawn,
// whatever its cause, restarts the interval. Each visitor gets the shared route points
// (museum entrance, ticket window, cash pile), its room's entrance and stand list and the
// tuning values of walking, looking and paying. Until the second room is open every visitor
// goes to the first room; afterwards each goes to either room with equal chance.
#pragma once

#include <string_view>
#include <vector>

#include "platform/scene.h"

namespace relic {

class Client;
class Stand;

class ClientSpawn : public Component {
 public:
  // The museum entrance point and the ticket window point of every visitor.
  Ref<Transform> enter;
  Ref<Transform> ticketWindow;
  // The ticket cash pile every visitor pays onto.
  Ref<SceneObject> cashStack;
  // The entrance points of the two rooms.
  Ref<Transform> firstRoomEnter;
  Ref<Transform> secondRoomEnter;
  // The stands of each room, in visiting order.
  std::vector<Ref<Stand>> standsFirstRoom;
  std::vector<Ref<Stand>> standsSecondRoom;
  // Passed to every visitor: the duration of each walk, and how long it looks at a stand.
  float durationWalk = 0.0f;
  float timerToGo = 0.0f;
  // The visitor templates.
  std::vector<Ref<Client>> clients;
  // Seconds between two visitors, and the time since the last one.
  float timerGenerate = 0.0f;
  float time = 0.0f;
  // The interval timer is stopped; nothing spawns before the first room opens.
  bool makeClient = true;
  // Passed to every visitor: banknotes per ticket, first flight time and jump height.
  int ticketPrice = 0;
  float jumpDurationMoney = 0.0f;
  float jumpForceMoney = 0.0f;
  // The second room is open; visitors may go there.
  bool secondRoom = false;

  void OnStart() override;
  void OnFrame() override;

  // Makes one visitor now and restarts the interval; nothing without templates.
  void SpawnClient();
  // Lets visitors go to the second room from now on.
  void SecondRoomIsOpen();
  // Hands the new visitor its route, its room and the tuning values.
  void CreateClient(Client& client, const Ref<Transform>& numRoomEnter,
                    const std::vector<Ref<Stand>>& stands, std::string_view roomName);

  static void Reflect(TypeBuilder<ClientSpawn>& t);
};

}  // namespace relic
