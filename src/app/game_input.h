// The input phase of the game's frame: taps the shells recorded go first to the screen UI
// (a button under the finger takes the tap) and otherwise to the scene object under it.
#pragma once

namespace relic {

class World;

// Makes the world's input phase deliver the recorded taps.
void InstallGameInput(World& world);

}  // namespace relic
