/*
 * Keeps the stored switches, the sound and haptics settings and the labels in step, and pauses the
 * clock while the panel shows. Each toggle writes the store first and then calls Apply, which
 * reads all three switches back, so the component holds no copy of them. Open and Close form a
 * pair around the saved time scale, guarded by open_.
 */
#include "hud/settings_panel.h"

#include "flow/stored_keys.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace relic {
namespace {

bool IsOff(std::string_view key) { return Storage().GetInt(key) != 0; }

void Toggle(std::string_view key) { Storage().SetInt(key, IsOff(key) ? 0 : 1); }

void Show(const Ref<Text>& label, std::string_view name, std::string_view key) {
  if (label) label->text = std::string(name) + (IsOff(key) ? ": OFF" : ": ON");
}

}  // namespace

void SettingsPanel::Reflect(TypeBuilder<SettingsPanel>& t) {
  t.Field("panel", &SettingsPanel::panel)
      .Field("confirm", &SettingsPanel::confirm)
      .Field("soundLabel", &SettingsPanel::soundLabel)
      .Field("musicLabel", &SettingsPanel::musicLabel)
      .Field("vibrationLabel", &SettingsPanel::vibrationLabel)
      .Field("music", &SettingsPanel::music)
      .Operation("Open", &SettingsPanel::Open)
      .Operation("Close", &SettingsPanel::Close)
      .Operation("ToggleSound", &SettingsPanel::ToggleSound)
      .Operation("ToggleMusic", &SettingsPanel::ToggleMusic)
      .Operation("ToggleVibration", &SettingsPanel::ToggleVibration)
      .Operation("AskRestart", &SettingsPanel::AskRestart)
      .Operation("CancelRestart", &SettingsPanel::CancelRestart);
}
static const RegisterType<SettingsPanel> registered("SettingsPanel");

void SettingsPanel::OnStart() {
  Apply();
  panel->SetActive(false);
  if (confirm) confirm->SetActive(false);
  if (!music.empty()) Audio().Play(music);
}

void SettingsPanel::Open() {
  // A second Open would save the stopped scale, 0, as the one to restore, and Close would then
  // leave the clock frozen.
  if (open_) return;
  open_ = true;
  pausedScale_ = Clock().timeScale;
  Clock().timeScale = 0.0f;
  panel->SetActive(true);
  if (confirm) confirm->SetActive(false);
  Input::SetBackTarget(this);
}

void SettingsPanel::Close() {
  // Without a matching Open, pausedScale_ may still be its initial 1, which would start a clock
  // that something else had frozen.
  if (!open_) return;
  open_ = false;
  Clock().timeScale = pausedScale_;
  panel->SetActive(false);
  if (confirm) confirm->SetActive(false);
  // Cleared only while it is still this panel, so a handler that has since taken the back target
  // keeps it.
  if (Input::BackTarget() == this) Input::SetBackTarget(nullptr);
}

bool SettingsPanel::OnBack() {
  if (!open_) return false;
  Close();
  return true;
}

void SettingsPanel::ToggleSound() {
  Toggle(keys::SoundOff);
  Apply();
}

void SettingsPanel::ToggleMusic() {
  Toggle(keys::MusicOff);
  Apply();
}

void SettingsPanel::ToggleVibration() {
  Toggle(keys::VibrationOff);
  Apply();
}

void SettingsPanel::AskRestart() {
  if (confirm) confirm->SetActive(true);
}

void SettingsPanel::CancelRestart() {
  if (confirm) confirm->SetActive(false);
}

void SettingsPanel::Apply() {
  Audio().SetBusMuted(AudioBus::Effects, IsOff(keys::SoundOff));
  Audio().SetBusMuted(AudioBus::Music, IsOff(keys::MusicOff));
  // The buses take a muted flag but haptics an enabled one, hence the negation here alone.
  Haptics().enabled = !IsOff(keys::VibrationOff);
  Show(soundLabel, "SOUND", keys::SoundOff);
  Show(musicLabel, "MUSIC", keys::MusicOff);
  Show(vibrationLabel, "VIBRATION", keys::VibrationOff);
}

}  // namespace relic
