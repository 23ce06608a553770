// The input phase of the game's frame: taps the shells recorded go first to the screen UI
// (a button under the finger takes the tap) and otherwise to the scene object under it; a
// confirm press (a gamepad's A) clicks the button on screen when it is the only one.
#pragma once

namespace relic {

class World;

// Makes the world's input phase deliver the recorded taps.
void InstallGameInput(World& world);

}  // namespace relic
