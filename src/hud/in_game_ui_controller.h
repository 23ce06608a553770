// A screen fade to black and back, offered to the HUD.
//
// `BlackOut` fades a full-screen black image in over `fadeoutTime` seconds; once the screen
// is black it raises `OutCar` on the status hub (the moment the car trip puts the player at
// the arrival point and the car on its next leg) and fades the image out again over the same
// time. The car trip itself does not fade the screen: nothing in the game calls `BlackOut`,
// so it is there for a button or an animation bound in the scene. The player's movement
// component holds a reference to this component for that use.
//
// `FadeOut` and `FadeIn` are the two halves alone, raising nothing: each waits its delay
// (`fadeOutDelay`, `fadeInDelay`), then fades the image to black or back to clear over
// `fadeoutTime`. A new call ends a half still waiting. The scene binds them to the car
// trip, so the screen is black while the trip moves the player and the camera across.
#pragma once

#include "platform/clock.h"
#include "platform/scene.h"

namespace relic {

class Image;

class InGameUIController : public Component {
 public:
  // The full-screen black image whose opacity is faded.
  Ref<Image> backoutUI;
  // The duration of each half of the fade, in seconds.
  float fadeoutTime = 0.0f;

  // Seconds FadeOut and FadeIn wait before they fade.
  float fadeOutDelay = 0.0f;
  float fadeInDelay = 0.0f;

  // Fades to black, raises OutCar, and fades back.
  void BlackOut();
  // After fadeOutDelay, fades to black.
  void FadeOut();
  // After fadeInDelay, fades back to clear.
  void FadeIn();

  static void Reflect(TypeBuilder<InGameUIController>& t);

 private:
  // Waits, then fades the image's opacity to `opacity`.
  Routine FadeAfter(float delay, float opacity);
};

}  // namespace relic
