// The settings panel, which is also the pause panel.
//
// A gear button on the HUD calls Open(): the panel shows and the clock stops (time scale 0;
// Close() puts back the scale it found, so opening it in the menu keeps the menu's frozen
// clock). It holds three switches, sound effects, music and vibration, each kept in the
// store under its own key (1 when switched off, so a fresh install has everything on) and
// applied at the start of every scene: the effects and music buses of the sound system and
// the haptics plugin's switch. It also holds RESTART behind a confirmation (AskRestart shows
// the question, CancelRestart hides it; the scene binds the confirming button to Close and to
// the restart itself) and a button that closes it.
//
// While open the panel is the back target (platform/input.h): Esc natively and the phone's
// back gesture in the browser close it. Its start also starts the music loop named by
// `music` (the sound system keeps one voice for it across scene loads).
#pragma once

#include <string>

#include "platform/input.h"
#include "platform/scene.h"

namespace relic {

class Text;

class SettingsPanel : public Component, public BackHandler {
 public:
  // The panel, hidden while closed.
  Ref<SceneObject> panel;
  // The restart question inside it, hidden until asked.
  Ref<SceneObject> confirm;
  // The switches' labels, which say "ON" or "OFF" after their name.
  Ref<Text> soundLabel;
  Ref<Text> musicLabel;
  Ref<Text> vibrationLabel;
  // The music loop's sound name; none when empty.
  std::string music;

  // Applies the stored switches, hides the panel and starts the music.
  void OnStart() override;

  // Shows the panel and stops the clock.
  void Open();
  // Hides the panel and its question and gives the clock its time scale back.
  void Close();
  bool IsOpen() const { return open_; }
  // Switch sound effects, music or vibration over, keep it and apply it.
  void ToggleSound();
  void ToggleMusic();
  void ToggleVibration();
  // Shows or hides the restart question.
  void AskRestart();
  void CancelRestart();

  // The back gesture closes the open panel.
  bool OnBack() override;

  static void Reflect(TypeBuilder<SettingsPanel>& t);

 private:
  // Applies the stored switches to the sound system and the haptics, and shows them.
  void Apply();

  bool open_ = false;
  float pausedScale_ = 1.0f;
};

}  // namespace relic
