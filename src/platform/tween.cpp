#include "platform/tween.h"

namespace relic {

void TweenSystem::Update(float) { (void)world_; }
void TweenSystem::Clear() {}

}  // namespace relic
