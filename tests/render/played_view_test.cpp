// What the player sees over a whole game: the autopilot plays the shipped scene from a fresh
// save for 1,500 simulated seconds, and every five seconds the picture the renderer would
// draw (its draw list at phone size) is checked: the carried column never rises above the
// top edge of the screen, no world label reaches under the HUD's solid rectangles, and
// whenever the explorer stands under a station roof (waiting for the car, or just out of
// it) that roof is cut away, so the figure is seen.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "autopilot/autopilot.h"
#include "digging/finds_controller.h"
#include "digging/finds_stack.h"
#include "flow/canvas_control.h"
#include "hud/roof_cutaway.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "render/draw_list.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

class PlayedViewTest : public WorldTest {
 protected:
  ~PlayedViewTest() override { Input::Reset(); }

  // Where a world point shows on the screen, in pixels (y down).
  glm::vec2 OnScreen(glm::vec3 point) const {
    const glm::vec4 clip = list.view.projection * list.view.view * glm::vec4(point, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return {(ndc.x * 0.5f + 0.5f) * static_cast<float>(Screen().width),
            (0.5f - ndc.y * 0.5f) * static_cast<float>(Screen().height)};
  }

  DrawList list;
};

TEST_F(PlayedViewTest, TheStackStaysOnScreenLabelsStayClearOfTheHudAndRoofsNeverHideTheExplorer) {
  Load("Level1");
  Step();
  // The session hands the autopilot's taps to the panels; here the level is started directly.
  CanvasControl::Instance->LevelStart();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> quiet(std::fopen("/dev/null", "w"), std::fclose);
  Autopilot pilot(world, quiet.get());
  constexpr float kDt = 1.0f / 30.0f;
  int checks = 0, tallest = 0, underRoof = 0;
  for (int frame = 0; frame < static_cast<int>(1500.0f / kDt); ++frame) {
    const double seconds = static_cast<double>(frame) * kDt;
    pilot.Update(seconds);
    Step(1, kDt);
    if (frame % 150 != 0) continue;
    ++checks;
    CollectScene(world, static_cast<float>(Screen().width) / static_cast<float>(Screen().height), list);
    const FindsStack& stack = *FindsController::Instance->findsStack;
    if (!stack.boxesInside.empty() && stack.Object().ActiveInHierarchy()) {
      const glm::vec3 top = stack.boxesInside.back()->transform.Position() + glm::vec3(0.0f, stack.boxHeight, 0.0f);
      EXPECT_GE(OnScreen(top).y, 0.0f) << "a column of " << stack.boxesInside.size() << " boxes at " << seconds;
      tallest = std::max(tallest, static_cast<int>(stack.boxesInside.size()));
    }
    for (const Canvas* label : list.worldCanvases) {
      UiRect rect;
      if (!WorldCanvasScreenRect(list, *label, rect)) continue;
      for (const UiRect& hud : list.hudRects)
        EXPECT_FALSE(rect.min.x < hud.max.x && hud.min.x < rect.max.x && rect.min.y < hud.max.y &&
                     hud.min.y < rect.max.y)
            << label->Object().Path() << " under the HUD at " << seconds;
    }
    const glm::vec3 explorer = world.Find("Player")->transform.Position();
    world.ForEachObject([&](SceneObject& o) {
      const RoofCutaway* cutaway = o.Get<RoofCutaway>();
      if (!cutaway || !cutaway->roof) return;
      const glm::vec3 at = explorer - o.transform.Position();
      if (std::abs(at.x) > cutaway->halfSize.x || std::abs(at.z) > cutaway->halfSize.y) return;
      ++underRoof;
      EXPECT_FALSE(cutaway->roof->ActiveInHierarchy()) << o.Path() << " hides the explorer at " << seconds;
    });
  }
  EXPECT_EQ(checks, 300);
  EXPECT_GT(tallest, 10) << "the column never grew past its cap: the test saw no tall load";
  EXPECT_GT(underRoof, 0) << "the explorer was never seen at a car stop";
}

}  // namespace
}  // namespace relic::testing
