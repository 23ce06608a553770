/*
 * Turns two status events and a frame timer into visitors. Each cause ends in SpawnClient, which
 * copies a template, picks a room, passes the route through CreateClient to the visitor's Init and
 * only then calls Started. SpawnClient also clears makeClient and time, so the first spawn sets
 * the timer in OnFrame going and each later one restarts it.
 */
#include "visitors/client_spawn.h"

#include "museum/stand.h"
#include "platform/log.h"
#include "platform/world.h"
#include "player/character_status.h"
#include "visitors/client.h"

namespace relic {

void ClientSpawn::Reflect(TypeBuilder<ClientSpawn>& t) {
  t.Field("enter", &ClientSpawn::enter)
      .Field("ticketWindow", &ClientSpawn::ticketWindow)
      .Field("cashStack", &ClientSpawn::cashStack)
      .Field("firstRoomEnter", &ClientSpawn::firstRoomEnter)
      .Field("secondRoomEnter", &ClientSpawn::secondRoomEnter)
      .Field("standsFirstRoom", &ClientSpawn::standsFirstRoom)
      .Field("standsSecondRoom", &ClientSpawn::standsSecondRoom)
      .Field("durationWalk", &ClientSpawn::durationWalk)
      .Field("timerToGo", &ClientSpawn::timerToGo)
      .Field("clients", &ClientSpawn::clients)
      .Field("timerGenerate", &ClientSpawn::timerGenerate)
      .Field("ticketPrice", &ClientSpawn::ticketPrice)
      .Field("jumpDurationMoney", &ClientSpawn::jumpDurationMoney)
      .Field("jumpForceMoney", &ClientSpawn::jumpForceMoney)
      .Operation("SpawnClient", &ClientSpawn::SpawnClient)
      .Operation("SecondRoomIsOpen", &ClientSpawn::SecondRoomIsOpen);
}
static const RegisterType<ClientSpawn> registered("ClientSpawn");

void ClientSpawn::OnStart() {
  CharacterStatus& status = *CharacterStatus::Instance;
  status.OpenFirstRoom.Add(this, &ClientSpawn::SpawnClient);
  status.OpenSecondRoom.Add(this, &ClientSpawn::SecondRoomIsOpen);
  // Spawned before the second room is looked at: this visitor always goes to the first.
  if (status._FirstRoomOpen()) SpawnClient();
  if (status._SecondRoomOpen()) secondRoom = true;
}

void ClientSpawn::OnFrame() {
  if (makeClient) return;
  // The frame that reaches the interval only adds its time, and the spawn follows one frame later:
  // with an interval of 2 and a time of 1.99, a frame of 0.02 gives 2.01 and returns.
  if (time < timerGenerate) {
    time += Clock().frameTime;
    return;
  }
  // Set before the call because SpawnClient clears it again. Without templates SpawnClient returns
  // early and the flag stays set, which keeps the timer stopped.
  makeClient = true;
  SpawnClient();
}

void ClientSpawn::SpawnClient() {
  if (clients.empty()) return;
  const Client& model = *clients[static_cast<size_t>(Random::Range(0, static_cast<int>(clients.size())))];
  SceneObject& made = Copy(model.Object(), GetTransform().Position(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  Client& client = *made.Get<Client>();
  // The upper end is left out, so the draw gives 1 or 2.
  if (secondRoom && Random::Range(1, 3) == 2)
    CreateClient(client, secondRoomEnter, standsSecondRoom, "second");
  else
    CreateClient(client, firstRoomEnter, standsFirstRoom, "first");
  client.Started();
  makeClient = false;
  time = 0.0f;
}

void ClientSpawn::SecondRoomIsOpen() { secondRoom = true; }

void ClientSpawn::CreateClient(Client& client, const Ref<Transform>& numRoomEnter,
                               const std::vector<Ref<Stand>>& stands, std::string_view roomName) {
  client.Init(enter, ticketWindow, cashStack, numRoomEnter, stands, durationWalk, timerToGo,
              jumpDurationMoney, jumpForceMoney, ticketPrice, roomName);
}

}  // namespace relic
