// The screen fade: the black image fades in, OutCar is raised once the screen is black, and
// the image fades out again; nothing more happens at the end.
#include <gtest/gtest.h>

#include <vector>

#include "hud/in_game_ui_controller.h"
#include "platform/ui.h"
#include "player/character_status.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

constexpr float kDt = 0.02f;

// Notes the image's opacity and the time each time OutCar is raised.
class OutCarWatch : public Component {
 public:
  Image* image = nullptr;
  std::vector<float> opacities;
  std::vector<double> times;
  void OnStart() override { CharacterStatus::Instance->OutCar.Add(this, &OutCarWatch::Seen); }
  void Seen() {
    opacities.push_back(image->color.w);
    times.push_back(GetWorld().clock.time);
  }
};

class InGameUIControllerTest : public WorldTest {
 protected:
  InGameUIControllerTest() {
    world.CreateObject("Hub").Add<CharacterStatus>();
    SceneObject& hud = world.CreateObject("Hud");
    black = &hud.Add<Image>();
    black->color = {0.0f, 0.0f, 0.0f, 0.0f};
    fade = &hud.Add<InGameUIController>();
    fade->backoutUI = *black;
    watch = &world.CreateObject("Watch").Add<OutCarWatch>();
    watch->image = black;
    Step(1, kDt);
  }
  void TearDown() override { ExpectNoErrorLines(); }

  Image* black = nullptr;
  InGameUIController* fade = nullptr;
  OutCarWatch* watch = nullptr;
};

TEST_F(InGameUIControllerTest, BlackOutFadesInRaisesOutCarWhenBlackAndFadesOutAgain) {
  for (float fadeoutTime : {0.4f, 1.0f}) {
    SCOPED_TRACE(fadeoutTime);
    watch->opacities.clear();
    watch->times.clear();
    fade->fadeoutTime = fadeoutTime;
    const double begun = world.clock.time;
    ASSERT_TRUE(world.CallOperation(*fade, "BlackOut")) << "bound by name in the scene";

    // First half: the opacity only rises, and OutCar waits for the full black.
    float last = black->color.w;
    for (int frame = 0; frame < 200 && watch->opacities.empty(); ++frame) {
      Step(1, kDt);
      EXPECT_GE(black->color.w, last);
      last = black->color.w;
    }
    ASSERT_EQ(watch->opacities.size(), 1u);
    EXPECT_FLOAT_EQ(watch->opacities[0], 1.0f) << "raised once the screen is black";
    EXPECT_NEAR(watch->times[0] - begun, fadeoutTime, 1.5 * kDt);

    // Second half: back to clear over the same time, with no further OutCar.
    last = black->color.w;
    const int half = static_cast<int>(fadeoutTime / kDt + 0.5f);
    for (int frame = 0; frame < half + 1; ++frame) {
      Step(1, kDt);
      EXPECT_LE(black->color.w, last);
      last = black->color.w;
    }
    EXPECT_FLOAT_EQ(black->color.w, 0.0f);
    Step(50, kDt);
    EXPECT_EQ(watch->opacities.size(), 1u);
    EXPECT_FLOAT_EQ(black->color.w, 0.0f);
  }
}

TEST_F(InGameUIControllerTest, TheFadeChangesOnlyTheOpacityOfTheImage) {
  black->color = {0.2f, 0.3f, 0.4f, 0.5f};
  fade->fadeoutTime = 0.2f;
  fade->BlackOut();
  Step(5, kDt);
  EXPECT_GT(black->color.w, 0.5f) << "from where it stood, towards black";
  EXPECT_FLOAT_EQ(black->color.x, 0.2f);
  EXPECT_FLOAT_EQ(black->color.y, 0.3f);
  EXPECT_FLOAT_EQ(black->color.z, 0.4f);
}

}  // namespace
}  // namespace relic::testing
