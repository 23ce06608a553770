// The HUD displays: counters, line and stage bars, and the three round gauges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/stored_keys.h"
#include "hud/in_game_ui.h"
#include "platform/animation.h"
#include "platform/effects.h"
#include "platform/ui.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

// Fits fills and colours between 0 and 1. The gauge angle has its own wider tolerance, as
// neighbouring floats near 500 are already about 0.00003 apart.
constexpr float kTolerance = 1e-5f;

// The tints differ from each other within each gauge, so a check can tell which one was picked.
const Color kSimpleStart{0.1f, 0.2f, 0.3f, 1.0f};
const Color kSimpleDone{0.0f, 1.0f, 0.0f, 1.0f};
const Color kLosingStart{1.0f, 1.0f, 0.0f, 1.0f};
const Color kLosingDone{0.0f, 0.8f, 0.2f, 1.0f};
const Color kLosingLost{1.0f, 0.0f, 0.0f, 1.0f};

// The simple gauge's animation: one state and the trigger "anim", which stays set.
struct GaugeAssets {
  // The state has no transitions, so nothing uses up the trigger and a test can read it back after
  // the call. The file name is what the Animator in the fixture asks for.
  GaugeAssets() {
    assets.Write("animation/gauge.json", R"({
      "parameters": [{"name": "anim", "type": "trigger"}],
      "clips": [],
      "layers": [{"name": "Base", "defaultState": "Idle", "states": [{"name": "Idle"}],
                  "transitions": []}]
    })");
  }
  TempAssets assets;
};

// GaugeAssets comes first so that the animation file exists before WorldTest is constructed with
// the directory.
class InGameUiTest : public GaugeAssets, public WorldTest {
 protected:
  // Wires by hand the references the HUD works through. A display the tests need must be given its
  // object here, before the step at the end.
  InGameUiTest() : WorldTest(TestWorldOptions{assets.Dir()}) {
    ui.CoinCounter = Label("Coins");
    ui.NumLevel = Label("Level");

    ui.RegionLineBar = Region("LineBar");
    ui.Fill = Picture("LineFill", "bar_fill");
    ui.ImageLineKnob = world.CreateObject("LineKnob").Add<UiTransform>();
    // A height other than 0, so that the line bar test can see the slide leave Y alone.
    ui.ImageLineKnob->anchoredPosition = {0.0f, 30.0f};

    ui._regionStageBar = Region("StageBar");
    ui._stageComplete1 = Region("Stage1");
    ui._stageComplete2 = Region("Stage2");
    ui._stageComplete3 = Region("Stage3");

    ui.RegionRadialBar = Region("ArrowGauge");
    ui.ImageRadialKnob = world.CreateObject("Arrow").Add<UiTransform>();
    // Not the same object as RegionRadialBar: SetRadialBarArrow shows that one, while the other
    // gauges and FalseRadialBars hide this one.
    ui._regionRadialBarArrow = Region("ArrowGaugeBody");

    ui._regionRadialBarSimple = Region("SimpleGauge");
    simpleAnimator = &ui._regionRadialBarSimple->Add<Animator>("gauge");
    ui._fillBarSimple = Picture("SimpleFill", "gauge_ring");
    ui._smileySimple = Picture("SimpleSmiley", "");
    // This image and the happy one are sources: the gauge is expected to put the sprite name of
    // one of them on _smileySimple. The five losing smileys below serve _smileyLosing in the same
    // way.
    ui._smileySimpleDefault = Picture("SimpleDefault", "smiley_default");
    ui._smileySimpleHappy = Picture("SimpleHappy", "smiley_happy");
    ui._colorSimpleStart = kSimpleStart;
    ui._colorSimpleDone = kSimpleDone;

    ui._regionRadialBarLosing = Region("LosingGauge");
    ui._fillBarLosing = Picture("LosingFill", "gauge_ring");
    ui._smileyLosing = Picture("LosingSmiley", "");
    ui._smileyLosingLosing = Picture("Losing", "smiley_losing");
    ui._smileyLosingBead = Picture("Bead", "smiley_bead");
    ui._smileyLosingStart = Picture("Start", "smiley_start");
    ui._smileyLosingGood = Picture("Good", "smiley_good");
    ui._smileyLosingHappy = Picture("Happy", "smiley_happy");
    ui._colorLosingStart = kLosingStart;
    ui._colorLosingDone = kLosingDone;
    ui._colorLosingLost = kLosingLost;
    ui._particleGood = Effect("GoodSparks");
    ui._particleBead = Effect("BadSparks");
    Step();  // started
  }

  Ref<Text> Label(const std::string& name) { return world.CreateObject(name).Add<Text>(); }
  Ref<SceneObject> Region(const std::string& name) { return world.CreateObject(name); }
  Ref<Image> Picture(const std::string& name, const std::string& sprite) {
    Image& image = world.CreateObject(name).Add<Image>();
    image.sprite = sprite;
    return image;
  }
  Ref<ParticleEffect> Effect(const std::string& name) {
    ParticleEffect& effect = world.CreateObject(name).Add<ParticleEffect>();
    // Otherwise the effect could already be playing after the fixture's first step, and the checks
    // that a call starts it would prove nothing.
    effect.playOnStart = false;
    return effect;
  }
  // Shows or hides all three round gauges.
  void ShowGauges(bool shown) {
    // Putting all three in the same state first lets a test see exactly which ones a call shows or
    // hides.
    ui._regionRadialBarArrow->SetActive(shown);
    ui._regionRadialBarSimple->SetActive(shown);
    ui._regionRadialBarLosing->SetActive(shown);
  }
  bool Shown(const Ref<SceneObject>& object) const { return object->ActiveSelf(); }

  // This initialiser runs after the base classes and before the constructor body, so the world
  // exists for it and the body can already fill in the fields.
  InGameUI& ui = world.CreateObject("Hud").Add<InGameUI>();
  Animator* simpleAnimator = nullptr;
};

void ExpectColor(Color actual, Color expected, const std::string& where) {
  // All four channels are compared, opacity included.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], kTolerance) << where;
}

TEST_F(InGameUiTest, SetShowsTheStoredCoinsAndLevelAndSkipsUnsetLabels) {
  ui.Set();
  EXPECT_EQ(ui.CoinCounter->text, "0") << "absent keys read 0";
  EXPECT_EQ(ui.NumLevel->text, "0");

  Storage().SetInt(keys::CoinCount, 12345);
  Storage().SetInt(keys::NumLevel, 7);
  // Called by name, which also checks that the operation is registered under "Set".
  ASSERT_TRUE(world.CallOperation(ui, "Set"));
  EXPECT_EQ(ui.CoinCounter->text, "12345") << "a plain decimal, no thousands groups";
  EXPECT_EQ(ui.NumLevel->text, "7");

  // With the coin label unset, the level label must still be updated and nothing logged.
  ui.CoinCounter.Reset();
  Storage().SetInt(keys::NumLevel, 8);
  Log::ClearCapture();
  ui.Set();
  EXPECT_EQ(ui.NumLevel->text, "8");
  EXPECT_TRUE(Log::Captured().empty());
}

// The fill is 1 - cur / all, held to 0..1, and the knob's X is 500 * fill - 250. For 2.5 of 10
// that is 0.75 and 125; 15 of 10 is held at 0 and -250.
TEST_F(InGameUiTest, LineBarShowsWhatIsLeftAndSlidesItsKnob) {
  struct Case {
    float all, cur, fill, knobX;
  } cases[] = {
      {10.0f, 0.0f, 1.0f, 250.0f},   {10.0f, 10.0f, 0.0f, -250.0f}, {10.0f, 2.5f, 0.75f, 125.0f},
      {10.0f, 15.0f, 0.0f, -250.0f}, {10.0f, -5.0f, 1.0f, 250.0f},
  };
  for (const Case& c : cases) {
    const std::string where = std::to_string(c.cur) + " of " + std::to_string(c.all);
    // Hidden before each case, so the bar can be visible afterwards only if the call shows it.
    ui.RegionLineBar->SetActive(false);
    ui.SetLinePBar(c.all, c.cur);
    EXPECT_TRUE(Shown(ui.RegionLineBar)) << where;
    EXPECT_NEAR(ui.Fill->FillAmount(), c.fill, kTolerance) << where;
    EXPECT_NEAR(ui.ImageLineKnob->anchoredPosition.x, c.knobX, kTolerance) << where;
    EXPECT_FLOAT_EQ(ui.ImageLineKnob->anchoredPosition.y, 30.0f) << where << ": Y stays";
  }
  ui.ImageLineKnob.Reset();  // the knob is optional
  ui.SetLinePBar(4.0f, 1.0f);
  EXPECT_NEAR(ui.Fill->FillAmount(), 0.75f, kTolerance);
}

// Stages before the current one are marked, and the current one too if it is done: stage 2 gives
// one mark, stage 2 done gives two. A stage outside 1 to 3 marks none; stage 4 is not treated as
// stage 3.
TEST_F(InGameUiTest, StageBarMarksTheStagesDone) {
  struct Case {
    int stage;
    bool isDone;
    bool marks[3];
  } cases[] = {
      {1, false, {false, false, false}}, {1, true, {true, false, false}},
      {2, false, {true, false, false}},  {2, true, {true, true, false}},
      {3, false, {true, true, false}},   {3, true, {true, true, true}},
      {4, true, {false, false, false}},  {0, true, {false, false, false}},
  };
  // In stage order, to line up with the columns of the table. These refer to the same objects the
  // HUD switches.
  const Ref<SceneObject> marks[3] = {ui._stageComplete1, ui._stageComplete2, ui._stageComplete3};
  for (const Case& c : cases) {
    const std::string where = "stage " + std::to_string(c.stage) + (c.isDone ? " done" : "");
    ui._regionStageBar->SetActive(false);
    for (const auto& mark : marks) mark->SetActive(true);  // left over from before
    ui.SetStageBar(c.stage, c.isDone);
    EXPECT_TRUE(Shown(ui._regionStageBar)) << where;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Shown(marks[i]), c.marks[i]) << where << ", mark " << i + 1;
  }
}

// The angle is 500 - 280 * cur / all with the share held to 0..1, so half way is 500 - 140 = 360.
// It is not reduced to a single turn: 500 must stay 500, not become 140.
TEST_F(InGameUiTest, ArrowGaugeTurnsFrom500To220DegreesAndHidesNothing) {
  struct Case {
    float all, cur, angle;
  } cases[] = {{100.0f, 0.0f, 500.0f}, {100.0f, 100.0f, 220.0f}, {100.0f, 50.0f, 360.0f},
               {100.0f, 150.0f, 220.0f}, {100.0f, -10.0f, 500.0f}};
  ShowGauges(true);
  for (const Case& c : cases) {
    ui.RegionRadialBar->SetActive(false);
    ui.SetRadialBarArrow(c.all, c.cur);
    EXPECT_TRUE(Shown(ui.RegionRadialBar));
    EXPECT_NEAR(ui.ImageRadialKnob->rotation, c.angle, 1e-3f) << c.cur << " of " << c.all;
  }
  // The other two gauges were shown before the loop and no call in it may hide them, unlike the
  // simple and losing gauges, which do hide the rest.
  EXPECT_TRUE(Shown(ui._regionRadialBarSimple));
  EXPECT_TRUE(Shown(ui._regionRadialBarLosing));
}

// The limit itself is not happy yet: 99 of 100 keeps the default smiley, 99.5 changes it. The 30
// row follows a happy one to prove that smiley and tint change back, and 250 of 100 fills to 1 and
// no further.
TEST_F(InGameUiTest, SimpleGaugeTurnsHappyAboveNinetyNinePercent) {
  struct Case {
    float all, cur, fill;
    const char* smiley;
    Color tint;
  } cases[] = {
      {100.0f, 99.0f, 0.99f, "smiley_default", kSimpleStart},
      {100.0f, 100.0f, 1.0f, "smiley_happy", kSimpleDone},
      {100.0f, 99.5f, 0.995f, "smiley_happy", kSimpleDone},
      {100.0f, 30.0f, 0.3f, "smiley_default", kSimpleStart},  // back from happy
      {100.0f, 250.0f, 1.0f, "smiley_happy", kSimpleDone},
  };
  for (const Case& c : cases) {
    const std::string where = std::to_string(c.cur) + " of " + std::to_string(c.all);
    ShowGauges(true);
    ui._regionRadialBarSimple->SetActive(false);
    // The trigger stays set from the previous case, so without this the check below would pass
    // even if the call left it alone.
    simpleAnimator->ResetTrigger("anim");
    ui.SetRadialBarSimple(c.all, c.cur);
    EXPECT_TRUE(Shown(ui._regionRadialBarSimple)) << where;
    EXPECT_FALSE(Shown(ui._regionRadialBarArrow)) << where;
    EXPECT_FALSE(Shown(ui._regionRadialBarLosing)) << where;
    EXPECT_TRUE(simpleAnimator->GetBool("anim")) << where << ": trigger set";
    EXPECT_NEAR(ui._fillBarSimple->FillAmount(), c.fill, kTolerance) << where;
    EXPECT_EQ(ui._smileySimple->sprite, c.smiley) << where;
    ExpectColor(ui._fillBarSimple->color, c.tint, where);
  }
}

// The columns say which gauges are still shown. A gauge's keyword keeps that gauge and hides the
// other two, "all" hides the three, and other words hide nothing. Case matters: "Simple" is not
// "simple".
TEST_F(InGameUiTest, FalseRadialBarsHidesGaugesByKeyword) {
  struct Case {
    const char* type;  // nullptr: called without an argument
    bool arrow, simple, losing;
  } cases[] = {
      {"simple", false, true, false}, {"losing", false, false, true}, {"all", false, false, false},
      {"", true, true, true},         {"Simple", true, true, true},   {"big", true, true, true},
      {nullptr, true, true, true},
  };
  for (const Case& c : cases) {
    // A null type has to be kept away from std::string, both here and in the call below, which
    // then uses the form without an argument.
    const std::string where = c.type ? std::string("\"") + c.type + "\"" : "no argument";
    ShowGauges(true);
    ASSERT_TRUE(c.type ? world.CallOperation(ui, "FalseRadialBars", std::string(c.type))
                       : world.CallOperation(ui, "FalseRadialBars"));
    EXPECT_EQ(Shown(ui._regionRadialBarArrow), c.arrow) << where;
    EXPECT_EQ(Shown(ui._regionRadialBarSimple), c.simple) << where;
    EXPECT_EQ(Shown(ui._regionRadialBarLosing), c.losing) << where;
  }
  // A HUD without some of the gauges has nothing to hide there.
  ui._regionRadialBarArrow.Reset();
  Log::ClearCapture();
  // The missing gauge must be passed over without a log line, and the gauges that are there must
  // still be hidden.
  ui.FalseRadialBars("all");
  EXPECT_TRUE(Log::Captured().empty());
  EXPECT_FALSE(Shown(ui._regionRadialBarSimple));
}

// Five smileys share three tints: losing and bead take the lost colour, good and happy the done
// colour. The upper ends belong to the lower band, as 0.2 is still bead and 0.8 still start, while
// good lasts until just below 1.
TEST_F(InGameUiTest, LosingGaugeChoosesSmileyAndTintByFill) {
  struct Case {
    float fill;
    const char* smiley;
    Color tint;
  } cases[] = {
      {-1.0f, "smiley_losing", kLosingLost}, {0.0f, "smiley_losing", kLosingLost},
      {0.1f, "smiley_bead", kLosingLost},    {0.2f, "smiley_bead", kLosingLost},
      {0.5f, "smiley_start", kLosingStart},  {0.8f, "smiley_start", kLosingStart},
      {0.9f, "smiley_good", kLosingDone},    {0.999f, "smiley_good", kLosingDone},
      {1.0f, "smiley_happy", kLosingDone},   {1.5f, "smiley_happy", kLosingDone},
  };
  for (const Case& c : cases) {
    const std::string where = "fill " + std::to_string(c.fill);
    ShowGauges(true);
    ui._regionRadialBarLosing->SetActive(false);
    // No step follows, so the checks below also show that region, smiley and tint change within
    // the call; the fill itself moves in later frames.
    ASSERT_TRUE(world.CallOperation(ui, "SetRadialBarLosing", c.fill));
    EXPECT_TRUE(Shown(ui._regionRadialBarLosing)) << where;
    EXPECT_FALSE(Shown(ui._regionRadialBarArrow)) << where;
    EXPECT_FALSE(Shown(ui._regionRadialBarSimple)) << where;
    EXPECT_EQ(ui._smileyLosing->sprite, c.smiley) << where;
    ExpectColor(ui._fillBarLosing->color, c.tint, where);
  }
}

TEST_F(InGameUiTest, LosingGaugeFillsInElevenFramesAfterWaitingOne) {
  ui._fillBarLosing->SetFillAmount(0.3f);
  ui.SetRadialBarLosing(0.6f);
  EXPECT_NEAR(ui._fillBarLosing->FillAmount(), 0.3f, kTolerance) << "nothing before the next frame";
  // Changed between the call and the first frame: the steps must be (0.6 - 0.4) / 10 = 0.02, not
  // the 0.03 that the fill at the time of the call would give.
  ui._fillBarLosing->SetFillAmount(0.4f);  // the routine starts from what it finds
  std::vector<float> seen;
  for (int frame = 0; frame < 13; ++frame) {
    Step();
    seen.push_back(ui._fillBarLosing->FillAmount());
  }
  for (int frame = 0; frame < 13; ++frame) {
    // The first frame writes the starting value again and the eleventh reaches 0.6. The last two
    // frames check that it stays there.
    const float expected = 0.4f + 0.02f * static_cast<float>(frame < 11 ? frame : 10);
    EXPECT_NEAR(seen[static_cast<size_t>(frame)], expected, kTolerance) << "frame " << frame + 1;
  }
  EXPECT_EQ(world.scheduler.RoutineCount(), 0u) << "the routine has ended";
}

TEST_F(InGameUiTest, LosingGaugePlaysTheEffectOfTheWayTheFillGoes) {
  struct Case {
    float from, to;
    bool good, bad;
  } cases[] = {{0.3f, 0.6f, true, false}, {0.6f, 0.3f, false, true}, {0.6f, 0.6f, false, false},
               {1.0f, 1.5f, true, false}};
  for (const Case& c : cases) {
    const std::string where = std::to_string(c.from) + " -> " + std::to_string(c.to);
    ui._particleGood->Stop();
    ui._particleBead->Stop();
    Step(2);  // the stopped effects let their particles die
    ui._fillBarLosing->SetFillAmount(c.from);
    ui.SetRadialBarLosing(c.to);
    EXPECT_FALSE(ui._particleGood->IsPlaying()) << where << ": not before the next frame";
    Step();
    EXPECT_EQ(ui._particleGood->IsPlaying(), c.good) << where;
    EXPECT_EQ(ui._particleBead->IsPlaying(), c.bad) << where;
    // Lets the eleven-frame routine run out, so that it can't write over the starting fill of the
    // next case.
    Step(12);
  }
}

// Each routine steps from its own starting value and not from what the other wrote. The second
// starts at 0.3 and moves by -0.03, so its next value is 0.27; built on the first one's 0.4 it
// would be 0.37.
TEST_F(InGameUiTest, ASecondLosingCallRunsAlongsideTheFirstAndTheLaterWinsEachFrame) {
  ui._fillBarLosing->SetFillAmount(0.0f);
  ui.SetRadialBarLosing(1.0f);
  Step(3);  // the first has written 0, 0.1 and 0.2
  ui.SetRadialBarLosing(0.0f);
  // The second call does not cancel the first, so both are counted.
  EXPECT_EQ(world.scheduler.RoutineCount(), 2u);
  Step();  // the first writes 0.3, then the second starts from there
  EXPECT_NEAR(ui._fillBarLosing->FillAmount(), 0.3f, kTolerance);
  Step();  // 0.4 from the first, then 0.27 from the second
  EXPECT_NEAR(ui._fillBarLosing->FillAmount(), 0.27f, kTolerance);
  // The first routine's last write is in frame 11 and the second's in frame 14, so the fill
  // settles on the second's target, 0.
  Step(20);
  EXPECT_NEAR(ui._fillBarLosing->FillAmount(), 0.0f, kTolerance);
}

}  // namespace
}  // namespace relic::testing
