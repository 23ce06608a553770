#include "platform/physics.h"

namespace relic {

void PhysicsWorld::Step(float) { (void)world_; }
void PhysicsWorld::Clear() {}

}  // namespace relic
