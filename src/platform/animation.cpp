#include "platform/animation.h"

namespace relic {

void AnimationSystem::Update(float) { (void)world_; }
void AnimationSystem::Clear() {}

}  // namespace relic
