// The settings panel of the game scene, pressed through its buttons: the gear pauses and
// the panel resumes, the back gesture closes it, the switches are stored and applied again
// after the app starts anew, and RESTART asks first.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "flow/level_manager.h"
#include "flow/sound_names.h"
#include "flow/stored_keys.h"
#include "hud/settings_panel.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

// Plays the game scene by clicking its buttons and checks what the settings panel does to the
// clock, the sounds, the stored switches and the back gesture. Each test starts from a scene that
// has run one frame and reaches the panel through the menu's start button and the gear. The
// helpers look objects up by path at each call, in whichever world is playing, so they keep
// working after a scene reload or a restart of the app. The sound record is not cleared within a
// test and grows from the start of the app.
constexpr const char* kPanel = "Canvas/Settings";
constexpr const char* kBox = "Canvas/Settings/Panel/Box";

class SettingsPanelTest : public WorldTest {
 protected:
  SettingsPanelTest() { StartApp(world); }
  // Input is static and outlives the world, so a back target left by an open panel would otherwise
  // reach the next test.
  ~SettingsPanelTest() override { Input::Reset(); }
  void TearDown() override { ExpectNoErrorLines(); }

  // The game scene with the sound bank, as a session starts it.
  void StartApp(World& w) {
    // The sounds are loaded before the scene because its music loop starts with it. The one frame
    // afterwards lets the scene's components start.
    ASSERT_TRUE(w.audio.LoadSounds(std::filesystem::path(RELIC_ASSET_DIR) / "data" / "sounds.json"));
    ASSERT_TRUE(w.LoadSceneNow("Level1"));
    w.Frame(1.0f / 60.0f);
  }
  // The restart test destroys the fixture's world, so from then on the helpers must go to the new
  // one.
  World& Playing() { return restarted ? *restarted : world; }
  void Press(const std::string& path) {
    SceneObject* object = Playing().Find(path);
    ASSERT_NE(object, nullptr) << path;
    // Click() is called directly on the component, so this check is what keeps a test from
    // pressing a button the player could not see.
    ASSERT_TRUE(object->ActiveInHierarchy()) << path << " is not on screen";
    object->Get<Button>()->Click();
  }
  SettingsPanel& Panel() { return *Playing().Find(kPanel)->Get<SettingsPanel>(); }
  bool Shown(const std::string& path) { return Playing().Find(path)->ActiveInHierarchy(); }
  std::string Label(const std::string& button) { return Playing().Find(std::string(kBox) + "/" + button + "/Label")->Get<Text>()->text; }
  // The sounds started since the record was last cleared, by name.
  std::vector<std::string> Started() {
    // Only Start events count. A sound that starts at gain 0 is therefore listed, while a later
    // change of gain is not.
    std::vector<std::string> names;
    for (const auto& e : Playing().audio.Recorder()->Events())
      if (e.kind == NullAudioBackend::Kind::Start) names.push_back(Playing().audio.SoundName(e.sound));
    return names;
  }

  // Null until the restart test builds a second world over the stored values.
  std::unique_ptr<World> restarted;
};

TEST_F(SettingsPanelTest, TheGearPausesTheLevelAndResumeOrTheBackGestureGoesOn) {
  EXPECT_EQ(Started(), std::vector<std::string>{"Music"}) << "the music loop starts with the scene";
  Press("Canvas/PanelMenu/StartButton");
  ASSERT_FLOAT_EQ(world.clock.timeScale, 1.0f);
  EXPECT_EQ(world.Find("Canvas/PanelInGame/RestartButton"), nullptr) << "RESTART is inside the panel only";

  Press("Canvas/PanelInGame/SettingsButton");
  EXPECT_TRUE(Panel().IsOpen());
  EXPECT_TRUE(Shown(std::string(kPanel) + "/Panel"));
  EXPECT_FLOAT_EQ(world.clock.timeScale, 0.0f);
  const double frozen = world.clock.time;
  Step(30);
  // Compared exactly, not within a tolerance: at scale 0 the 30 frames must add nothing at all.
  EXPECT_EQ(world.clock.time, frozen) << "the game does not go on behind the panel";
  Press(std::string(kBox) + "/ResumeButton");
  EXPECT_FALSE(Shown(std::string(kPanel) + "/Panel"));
  EXPECT_FLOAT_EQ(world.clock.timeScale, 1.0f);

  // Esc natively, the phone's back gesture in the browser.
  EXPECT_FALSE(Input::Back()) << "nothing takes the back gesture while the panel is closed";
  Press("Canvas/PanelInGame/SettingsButton");
  // Opening the panel makes it the back target and closing it clears the target, which is why
  // Back() returned false a few lines above.
  EXPECT_EQ(Input::BackTarget(), &Panel());
  EXPECT_TRUE(Input::Back());
  EXPECT_FALSE(Panel().IsOpen());
  EXPECT_FLOAT_EQ(world.clock.timeScale, 1.0f);
  EXPECT_EQ(Input::BackTarget(), nullptr);

  const std::vector<std::string> started = Started();
  const std::vector<std::string> presses(4, std::string(sounds::ButtonPress));  // the back gesture is none
  // The first entry is the music loop and is skipped. The four clicks are start, gear, resume and
  // gear again.
  EXPECT_EQ(std::vector<std::string>(started.begin() + 1, started.end()), presses) << "every button clicks";
}

TEST_F(SettingsPanelTest, SwitchedOffSoundMusicAndVibrationStayOffAfterTheAppStartsAgain) {
  Press("Canvas/PanelMenu/StartButton");
  Press("Canvas/PanelInGame/SettingsButton");
  Press(std::string(kBox) + "/SoundButton");
  Press(std::string(kBox) + "/MusicButton");
  Press(std::string(kBox) + "/VibrationButton");
  EXPECT_EQ(Label("SoundButton"), "SOUND: OFF");
  EXPECT_EQ(Label("MusicButton"), "MUSIC: OFF");
  EXPECT_EQ(Label("VibrationButton"), "VIBRATION: OFF");
  // The keys store "off", so 1 means switched off and a store without the key leaves the switch
  // on.
  for (std::string_view key : {keys::SoundOff, keys::MusicOff, keys::VibrationOff})
    EXPECT_EQ(world.store().GetInt(key), 1) << key;
  EXPECT_TRUE(world.audio.BusMuted(AudioBus::Effects));
  EXPECT_TRUE(world.audio.BusMuted(AudioBus::Music));
  EXPECT_FALSE(world.haptics.enabled);

  // The app starts again over the stored values.
  world.store().FlushAndWait();
  auto medium = std::make_unique<MemoryStoreBackend>();
  medium->values = backend->values;
  WorldOptions options;
  options.storeBackend = std::move(medium);
  // The old world goes before the new one is built, so the two never share static state such as
  // LevelManager::Instance, which is used below.
  worldPtr.reset();
  restarted = std::make_unique<World>(std::move(options));
  StartApp(*restarted);
  EXPECT_TRUE(restarted->audio.BusMuted(AudioBus::Effects));
  EXPECT_TRUE(restarted->audio.BusMuted(AudioBus::Music));
  EXPECT_FALSE(restarted->haptics.enabled);
  // Held by reference, so `events.back()` further down sees what later presses append.
  const auto& events = restarted->audio.Recorder()->Events();
  ASSERT_EQ(Started(), std::vector<std::string>{"Music"}) << "the loop keeps its voice, silent";
  EXPECT_FLOAT_EQ(events.front().gain, 0.0f);
  Press("Canvas/PanelMenu/StartButton");
  // Muted effects are not started at all, unlike the muted music, which starts at gain 0 so that
  // it can be brought back later.
  EXPECT_EQ(Started().size(), 1u) << "a muted click is not heard";
  LevelManager::Instance->LevelLost();
  EXPECT_EQ(Started().size(), 1u) << "nor the lost level";
  // The failure is counted although `enabled` is false, so this shows that the lost level made its
  // call, not that anything vibrated.
  EXPECT_EQ(restarted->haptics.failures, 1);

  // On again: the music comes back where it is, the clicks are heard.
  Press("Canvas/PanelInGame/SettingsButton");
  Press(std::string(kBox) + "/MusicButton");
  // Must be checked before the sound is switched on: effects are still muted, so the click adds no
  // event and the last one is the music's change of gain.
  EXPECT_GT(events.back().gain, 0.0f);
  EXPECT_EQ(events.back().kind, NullAudioBackend::Kind::Gain);
  Press(std::string(kBox) + "/SoundButton");
  EXPECT_EQ(Label("SoundButton"), "SOUND: ON");
  Press(std::string(kBox) + "/ResumeButton");
  EXPECT_EQ(Started().back(), sounds::ButtonPress);
  EXPECT_EQ(restarted->store().GetInt(keys::SoundOff), 0);
}

TEST_F(SettingsPanelTest, RestartAsksFirstAndNoKeepsThePanelOpen) {
  Press("Canvas/PanelMenu/StartButton");
  Press("Canvas/PanelInGame/SettingsButton");
  const std::string confirm = std::string(kPanel) + "/Panel/Confirm";
  EXPECT_FALSE(Shown(confirm));
  Press(std::string(kBox) + "/RestartButton");
  EXPECT_TRUE(Shown(confirm));
  EXPECT_EQ(world.ActiveSceneName(), "Level1");
  Press(confirm + "/Box/NoButton");
  EXPECT_FALSE(Shown(confirm));
  EXPECT_TRUE(Panel().IsOpen());

  Press(std::string(kBox) + "/RestartButton");
  Press(confirm + "/Box/YesButton");
  Step(2);  // the scene loads at the end of the frame and starts in the next
  EXPECT_EQ(Input::BackTarget(), nullptr) << "the closed panel gave the back gesture up";
  // The panel is looked up again because the reload replaced the objects of the scene; a reference
  // taken before it would dangle.
  const SettingsPanel& fresh = Panel();
  EXPECT_FALSE(fresh.IsOpen());
  EXPECT_TRUE(Shown("Canvas/PanelMenu")) << "the scene started again behind its menu";
  EXPECT_FLOAT_EQ(world.clock.timeScale, 0.0f);
  const std::vector<std::string> started = Started();
  // The record covers both loads of the scene, so a count of 1 means that the reload did not start
  // the loop a second time.
  EXPECT_EQ(std::count(started.begin(), started.end(), std::string(sounds::Music)), 1)
      << "the reloaded scene keeps the one music loop";
}

}  // namespace
}  // namespace relic::testing
