// A set of ready HUD displays for the scene's controls and animations to drive.
//
// `InGameUI` owns no game state: each operation sets the display from the values it is
// given. It offers a coin counter and a level number read from the store, a horizontal
// progress bar with a knob, a bar of three stages, and three round gauges: an arrow gauge,
// a simple gauge whose smiley turns happy when nearly full, and a "losing" gauge with five
// smileys, three tints and an animated fill that plays a particle effect for a rise or a
// fall. Only one of the simple and losing gauges shows at a time (`FalseRadialBars`).
// Nothing in the game calls these operations; the running money counter and the sites'
// points bars are elsewhere.
//
// The losing gauge's fill moves over eleven frames in the waiting routine "SetFill"; a
// second call while one runs starts another alongside it, and each writes the fill in its
// own frames, the later one winning within a frame.
//
// The pictures the scene gives these images (smileys, gauge rings, the arrow, bars, the
// knob and the stage marks) are vector pictures, assets/pictures/<name>.json.
#pragma once

#include <string>

#include "platform/clock.h"
#include "platform/scene.h"

namespace relic {

class Image;
class ParticleEffect;
class Text;
class UiTransform;

class InGameUI : public Component {
 public:
  // --- counters
  Ref<Text> CoinCounter;  // optional
  Ref<Text> NumLevel;     // optional

  // --- line bar
  Ref<SceneObject> RegionLineBar;
  // Filled horizontally: the part of the whole that is left.
  Ref<Image> Fill;
  // Optional; slides from x -250 (empty) to 250 (full).
  Ref<UiTransform> ImageLineKnob;

  // --- stage bar
  Ref<SceneObject> _regionStageBar;
  // The done marks of stages 1 to 3.
  Ref<SceneObject> _stageComplete1;
  Ref<SceneObject> _stageComplete2;
  Ref<SceneObject> _stageComplete3;

  // --- arrow gauge
  Ref<SceneObject> RegionRadialBar;
  // The arrow: turned from 500 degrees (empty) to 220 degrees (full).
  Ref<UiTransform> ImageRadialKnob;
  // Hidden when another gauge is chosen.
  Ref<SceneObject> _regionRadialBarArrow;

  // --- simple gauge
  // Carries an Animator with the trigger "anim".
  Ref<SceneObject> _regionRadialBarSimple;
  Ref<Image> _fillBarSimple;
  Ref<Image> _smileySimple;
  // Whose pictures are copied into the smiley.
  Ref<Image> _smileySimpleDefault;
  Ref<Image> _smileySimpleHappy;
  Color _colorSimpleStart{1.0f};
  Color _colorSimpleDone{1.0f};

  // --- losing gauge
  Ref<SceneObject> _regionRadialBarLosing;
  Ref<Image> _fillBarLosing;
  Ref<Image> _smileyLosing;
  // Whose pictures are copied into the smiley, from the worst to the best.
  Ref<Image> _smileyLosingLosing;
  Ref<Image> _smileyLosingBead;
  Ref<Image> _smileyLosingStart;
  Ref<Image> _smileyLosingGood;
  Ref<Image> _smileyLosingHappy;
  Color _colorLosingStart{1.0f};
  Color _colorLosingDone{1.0f};
  Color _colorLosingLost{1.0f};
  // Played when the fill rises and when it falls.
  Ref<ParticleEffect> _particleGood;
  Ref<ParticleEffect> _particleBead;

  // The counters show the stored coin count and level number.
  void Set();
  // The line bar shows what is left of `all` after `cur`.
  void SetLinePBar(float all, float cur);
  // The stage bar shows the stages before `stage` done, and `stage` itself when `isDone`;
  // a stage outside 1..3 shows the bar without marks.
  void SetStageBar(int stage, bool isDone);
  // The arrow gauge turns to `cur` of `all`; the other gauges stay as they are.
  void SetRadialBarArrow(float all, float cur);
  // The simple gauge shows `cur` of `all`, with the happy smiley above 0.99.
  void SetRadialBarSimple(float all, float cur);
  // The losing gauge moves to `fill` over the next frames, with the smiley and tint of
  // that fill at once.
  void SetRadialBarLosing(float fill);
  // Hides gauges by keyword: "simple" keeps the simple gauge, "losing" the losing gauge,
  // "all" hides all three; any other word hides nothing.
  void FalseRadialBars(const std::string& type);

  static void Reflect(TypeBuilder<InGameUI>& t);

 private:
  // Animates the losing gauge's fill from where it stands to `fill` in eleven steps.
  Routine SetFill(float fill);
};

}  // namespace relic
