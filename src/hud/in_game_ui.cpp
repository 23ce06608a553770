/*
 * Drives the in-game HUD: the coin and level numbers, a line bar, a stage bar and the round
 * gauges. Callers push values in, and each setter shows its own region before updating the images
 * in it. The simple and losing gauges first hide the other round gauge regions through a shared
 * helper. Changes apply at once, except the losing gauge's fill, which a routine moves over
 * several frames. Counter texts and some decorations are optional, while the regions and images a
 * setter dereferences must be assigned in the scene.
 */
#include "hud/in_game_ui.h"

#include <cmath>
#include <string>

#include "flow/stored_keys.h"
#include "platform/animation.h"
#include "platform/effects.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace relic {

namespace {

// Line bar knob travel, in the bar's local X.
constexpr float kKnobEmptyX = -250.0f;
// Added to the empty position this puts the full end at 250, so the travel is symmetric about the
// bar's origin.
constexpr float kKnobSpan = 500.0f;
// Arrow angles about the screen normal, degrees: at empty and at full.
constexpr float kArrowEmpty = 500.0f;
// From empty to full the needle turns back by 280 degrees. Half full gives 500 - 140 = 360, a
// whole turn, so the needle then points straight up as it is drawn.
constexpr float kArrowFull = 220.0f;
// The simple gauge's smiley turns happy above this fraction.
constexpr float kSimpleHappy = 0.99f;
// Losing gauge: fills above which the start and the good smiley show.
constexpr float kLosingStart = 0.2f;
constexpr float kLosingGood = 0.8f;
// The losing gauge's fill moves in this many steps, one per frame.
constexpr int kFillSteps = 11;

// A fraction limited to 0..1; not a number reads as 0, as an image's fill does.
float Clamp01(float t) {
  // Both comparisons below are false for not a number, so without this test it would pass through
  // unchanged.
  if (std::isnan(t)) return 0.0f;
  return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// Activates an object unless it already shows in the hierarchy.
void Show(SceneObject& object) {
  // The test looks at the whole hierarchy, so an object that is active itself but sits under an
  // inactive parent is still set active.
  if (!object.ActiveInHierarchy()) object.SetActive(true);
}

// Hides a gauge region; a HUD without that gauge has nothing to hide.
void Hide(const Ref<SceneObject>& region) {
  if (SceneObject* object = region.Get()) object->SetActive(false);
}

}  // namespace

// The strings are the names by which scene data and operations reach these members, so renaming
// one breaks the data that uses it.
void InGameUI::Reflect(TypeBuilder<InGameUI>& t) {
  t.Field("CoinCounter", &InGameUI::CoinCounter)
      .Field("NumLevel", &InGameUI::NumLevel)
      .Field("RegionLineBar", &InGameUI::RegionLineBar)
      .Field("Fill", &InGameUI::Fill)
      .Field("ImageLineKnob", &InGameUI::ImageLineKnob)
      .Field("_regionStageBar", &InGameUI::_regionStageBar)
      .Field("_stageComplete1", &InGameUI::_stageComplete1)
      .Field("_stageComplete2", &InGameUI::_stageComplete2)
      .Field("_stageComplete3", &InGameUI::_stageComplete3)
      .Field("RegionRadialBar", &InGameUI::RegionRadialBar)
      .Field("ImageRadialKnob", &InGameUI::ImageRadialKnob)
      .Field("_regionRadialBarArrow", &InGameUI::_regionRadialBarArrow)
      .Field("_regionRadialBarSimple", &InGameUI::_regionRadialBarSimple)
      .Field("_fillBarSimple", &InGameUI::_fillBarSimple)
      .Field("_smileySimple", &InGameUI::_smileySimple)
      .Field("_smileySimpleDefault", &InGameUI::_smileySimpleDefault)
      .Field("_smileySimpleHappy", &InGameUI::_smileySimpleHappy)
      .Field("_colorSimpleStart", &InGameUI::_colorSimpleStart)
      .Field("_colorSimpleDone", &InGameUI::_colorSimpleDone)
      .Field("_regionRadialBarLosing", &InGameUI::_regionRadialBarLosing)
      .Field("_fillBarLosing", &InGameUI::_fillBarLosing)
      .Field("_smileyLosing", &InGameUI::_smileyLosing)
      .Field("_smileyLosingLosing", &InGameUI::_smileyLosingLosing)
      .Field("_smileyLosingBead", &InGameUI::_smileyLosingBead)
      .Field("_smileyLosingStart", &InGameUI::_smileyLosingStart)
      .Field("_smileyLosingGood", &InGameUI::_smileyLosingGood)
      .Field("_smileyLosingHappy", &InGameUI::_smileyLosingHappy)
      .Field("_colorLosingStart", &InGameUI::_colorLosingStart)
      .Field("_colorLosingDone", &InGameUI::_colorLosingDone)
      .Field("_colorLosingLost", &InGameUI::_colorLosingLost)
      .Field("_particleGood", &InGameUI::_particleGood)
      .Field("_particleBead", &InGameUI::_particleBead)
      .Operation("Set", &InGameUI::Set)
      .Operation("SetRadialBarLosing", &InGameUI::SetRadialBarLosing)
      .Operation("FalseRadialBars", &InGameUI::FalseRadialBars);
}
static const RegisterType<InGameUI> registered("InGameUI");

// Copies the stored values into the texts once; later changes in storage show only after another
// call.
void InGameUI::Set() {
  if (Text* coins = CoinCounter.Get()) coins->text = std::to_string(Storage().GetInt(keys::CoinCount));
  if (Text* level = NumLevel.Get()) level->text = std::to_string(Storage().GetInt(keys::NumLevel));
}

void InGameUI::SetLinePBar(float all, float cur) {
  RegionLineBar->SetActive(true);
  // The bar shows what remains, not what is done: cur 30 of all 120 leaves 0.75, which puts the
  // knob at -250 + 375 = 125. The knob's share is limited here so that it stays on the bar when
  // cur is below zero or above all.
  const float left = 1.0f - cur / all;
  Fill->SetFillAmount(left);
  if (UiTransform* knob = ImageLineKnob.Get())
    knob->anchoredPosition.x = kKnobEmptyX + kKnobSpan * Clamp01(left);
}

void InGameUI::SetStageBar(int stage, bool isDone) {
  _regionStageBar->SetActive(true);
  // All marks are cleared first because the cases below only switch marks on. Stage 2 not yet done
  // lights the first mark alone; once done it lights the second too. A stage outside 1 to 3 shows
  // the bar with no marks.
  _stageComplete1->SetActive(false);
  _stageComplete2->SetActive(false);
  _stageComplete3->SetActive(false);
  switch (stage) {
    case 3:
      _stageComplete1->SetActive(true);
      _stageComplete2->SetActive(true);
      if (isDone) _stageComplete3->SetActive(true);
      return;
    case 2:
      _stageComplete1->SetActive(true);
      if (isDone) _stageComplete2->SetActive(true);
      return;
    case 1:
      if (isDone) _stageComplete1->SetActive(true);
      return;
    default:
      return;
  }
}

void InGameUI::SetRadialBarArrow(float all, float cur) {
  RegionRadialBar->SetActive(true);
  // A quarter full gives 500 - 70 = 430 degrees. The limit stops the needle at either end, and 0
  // of 0 reads as empty.
  ImageRadialKnob->rotation = kArrowEmpty + (kArrowFull - kArrowEmpty) * Clamp01(cur / all);
}

void InGameUI::SetRadialBarSimple(float all, float cur) {
  FalseRadialBars("simple");
  Image& fill = *_fillBarSimple;
  Image& smiley = *_smileySimple;
  // The start colour and default smiley are restored on each call, since an earlier call may have
  // left the happy look in place.
  fill.color = _colorSimpleStart;
  smiley.sprite = _smileySimpleDefault->sprite;
  SceneObject& region = *_regionRadialBarSimple;
  Show(region);
  if (Animator* animator = region.Get<Animator>()) animator->SetTrigger("anim");
  const float shown = cur / all;
  fill.SetFillAmount(shown);
  // The comparison is strict: 99 of 100 keeps the default smiley, 100 of 100 turns it happy and
  // gives the done colour.
  if (shown > kSimpleHappy) {
    smiley.sprite = _smileySimpleHappy->sprite;
    fill.color = _colorSimpleDone;
  }
}

// The type names the gauge that is about to show, and the others are hidden; "all" hides all three
// regions. Any other string changes nothing.
void InGameUI::FalseRadialBars(const std::string& type) {
  if (type == "simple") {
    Hide(_regionRadialBarArrow);
    Hide(_regionRadialBarLosing);
  } else if (type == "losing") {
    Hide(_regionRadialBarArrow);
    Hide(_regionRadialBarSimple);
  } else if (type == "all") {
    Hide(_regionRadialBarArrow);
    Hide(_regionRadialBarSimple);
    Hide(_regionRadialBarLosing);
  }
}

void InGameUI::SetRadialBarLosing(float fill) {
  FalseRadialBars("losing");
  Show(*_regionRadialBarLosing);
  // Only the fill amount is animated. The smiley and tint below are chosen at once from the target
  // value, so they can change before the bar has moved.
  StartRoutine("SetFill", SetFill(fill));

  // Each later test overrides the earlier: the tint changes only with the start and the
  // good smiley, so the bead smiley keeps the lost tint and the happy one the done tint.
  Image& smiley = *_smileyLosing;
  Image& bar = *_fillBarLosing;
  // A fill of 0.1 ends with the bead smiley, 0.5 with the start one, 0.9 with the good one and 1
  // with the happy one. Zero or less keeps the losing smiley set here.
  smiley.sprite = _smileyLosingLosing->sprite;
  bar.color = _colorLosingLost;
  if (fill > 0.0f) smiley.sprite = _smileyLosingBead->sprite;
  if (fill > kLosingStart) {
    smiley.sprite = _smileyLosingStart->sprite;
    bar.color = _colorLosingStart;
  }
  if (fill > kLosingGood) {
    smiley.sprite = _smileyLosingGood->sprite;
    bar.color = _colorLosingDone;
  }
  if (fill >= 1.0f) smiley.sprite = _smileyLosingHappy->sprite;
}

Routine InGameUI::SetFill(float fill) {
  co_await NextFrame{};
  // The starting amount is read after the frame's wait and kept for the whole move, because each
  // step overwrites the image's own amount. It also decides the effect: a rise plays the good one,
  // a fall the other, and an equal value neither.
  const float previous = _fillBarLosing->FillAmount();
  if (previous < fill) {
    if (ParticleEffect* good = _particleGood.Get()) good->Play();
  } else if (previous > fill) {
    if (ParticleEffect* bad = _particleBead.Get()) bad->Play();
  }
  for (int i = 0; i < kFillSteps; ++i) {
    // The factor runs from 0 to 1 in tenths, which is why eleven steps are needed to reach the
    // target. Going from 0.4 to 0.9, the first step writes 0.4 again, each later one adds 0.05,
    // and the last lands on 0.9.
    _fillBarLosing->SetFillAmount(previous + (fill - previous) * (static_cast<float>(i) * 0.1f));
    co_await Seconds{0.001f};
  }
}

}  // namespace relic
