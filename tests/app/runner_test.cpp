// The game binary run headless, as a player's script or CI would run it, and the shipped
// scene files.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>

#include "app/runner.h"
#include "platform/file_store.h"
#include "platform/log.h"
#include "platform/scene_loading.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "support/game_binary.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {


// The values of a save file, read as the next start would.
StoreValues ReadSave(const std::filesystem::path& dir) {
  // A save that can't be opened isn't reported here: the text is then empty, and it is the
  // caller's comparison that has to notice.
  StoreValues values;
  std::ifstream in(dir / "save.json");
  std::stringstream text;
  text << in.rdbuf();
  ParseSaveText(text.str(), values);
  return values;
}

// The process id keeps test processes running at the same time apart, and the name keeps the tests
// within one process apart. Leftovers under that path are removed, but the folder isn't created:
// whoever is given the path starts from nothing.
std::filesystem::path FreshFolder(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / ("relic-run-" + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  return dir;
}

TEST(Runner, FirstRunLoadsTheGameSceneAndStoresTheCounters) {
  const auto dir = FreshFolder("first");
  GameRun r = RunGame("--headless --frames 5 --data-dir " + dir.string() + " --dump-store");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Load Scene Number 0Level Number 1"), std::string::npos) << r.output;
  // The two counters are matched as one string, so they must be printed next to each other and in
  // this order.
  EXPECT_NE(r.output.find("NumLevel=1\nNumScene=1\n"), std::string::npos) << r.output;
  EXPECT_TRUE(std::filesystem::exists(dir / "save.json"));
  std::filesystem::remove_all(dir);
}

TEST(Runner, PressesDriveTheLevelAndProgressSurvivesARestart) {
  const auto dir = FreshFolder("press");
  // Both presses fall inside the 2 simulated seconds, with the level started half a second before
  // the next one is asked for.
  GameRun r = RunGame("--headless --seconds 2 --data-dir " + dir.string() +
                 " --press CanvasControl.LevelStart@0.5 --press CanvasControl.LoadNextLevel@1");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Load Scene Number 0Level Number 2"), std::string::npos) << r.output;
  // This run presses nothing, so a 2 in its counters can only come from what the run before it
  // left in the folder.
  r = RunGame("--headless --frames 3 --data-dir " + dir.string() + " --dump-store");
  EXPECT_NE(r.output.find("NumLevel=2\nNumScene=2\n"), std::string::npos) << r.output;
  std::filesystem::remove_all(dir);
}

// The status tells the kinds of refusal apart: 64 for a command line that can't be used, 2 for a
// scene that can't be loaded, and 0 where only a press has a bad argument, which is reported while
// the run goes on to its end. Some rows are about size rather than spelling: 1e-50 would become 0
// in a float, and 1e6 s at 1e-6 s a frame would be 1e12 frames, over the limit of 1e9.
TEST(Runner, BadCommandLinesAndSceneNamesAreRefusedClearly) {
  struct Case {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"--frames lots", 64, "--frames expects a whole number from 0 to 1e+09, got 'lots'"},
      {"--frames 2e9", 64, "--frames expects a whole number from 0 to 1e+09, got '2e9'"},
      {"--dt 0", 64, "--dt expects a frame time"},
      {"--dt 1e-50", 64, "--dt expects a frame time in seconds (0 < dt <= 1), got '1e-50'"},
      {"--seconds 1e308", 64, "--seconds expects a number of seconds from 0 to 1e+07, got '1e308'"},
      {"--seconds 1e6 --dt 1e-6", 64, "--seconds 1e+06 at --dt 1e-06 would be more than 1e+09 frames"},
      {"--headless --data-dir ''", 64, "--data-dir expects a folder, got ''"},
      {"--press LevelStart@1", 64, "--press expects Type.Operation@seconds"},
      {"--bogus", 64, "unknown option '--bogus'"},
      {"--headless --frames 1 --data-dir /tmp/relic-run-scene --scene Nowhere", 2,
       "Cannot load scene 'Nowhere': no such scene in the build (/"},
      {"--headless --frames 2 --data-dir /tmp/relic-run-scene --scene Level1 "
       "--press Economics.UseMoney=lots@0",
       0, "the argument 'lots' is not a 32-bit whole number"},
      {"--headless --frames 2 --data-dir /tmp/relic-run-scene --scene Level1 "
       "--press Economics.UseMoney=1e30@0",
       0, "the argument '1e30' is not a 32-bit whole number"},
  };
  // The message is looked for as a part of the output, so a row can stop before text that varies,
  // such as the path after "(/". A row that fails doesn't keep the later ones from running.
  for (const Case& c : cases) {
    GameRun r = RunGame(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
}

// Two games on one data folder: the second says so in one line, shows it on screen in every
// scene, and leaves the first one's save alone.
TEST(Runner, ASecondGameOnTheDataFolderShowsItPlaysOnWithoutSaving) {
  const auto dir = FreshFolder("two");
  // This backend stays alive until the test ends, so the folder is in use for the whole of the
  // second game.
  FileStoreBackend first(dir);
  first.Save({{"Excavation_FirstRoom", 1}, {"NumLevel", 3}, {"NumScene", 3}});
  // The values must be in the file before the second game starts, because it is expected to read
  // NumLevel as 3 from there.
  first.WaitUntilWritten();
  Log::ClearCapture();
  RunOptions options;
  options.dataDir = dir;
  options.scene = "Level1";
  {
    // The inner block destroys the session before the save is read below, so a write made while it
    // shuts down would be caught too.
    Session second(options);
    ASSERT_TRUE(second.Start());
    for (int i = 0; i < 3; ++i) second.Frame(1.0f / 60.0f);
    EXPECT_TRUE(Log::Contains("this one plays on without saving"));
    SceneObject* notice = second.GetWorld().Find("NotSavingNotice/Line");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->Get<Text>()->text, "NOT SAVING: another game uses this data folder");
    // The notice is looked up afresh after these frames, since the pointer found above belongs to
    // the scene as it was before the load.
    LoadScene("Level1");
    for (int i = 0; i < 3; ++i) second.Frame(1.0f / 60.0f);
    EXPECT_NE(second.GetWorld().Find("NotSavingNotice/Line"), nullptr) << "again after a load";
    EXPECT_EQ(second.GetWorld().store().GetInt("NumLevel"), 3) << "it plays with the saved progress";
    second.Finish();
  }
  // The whole set of values is compared, so a key added by the second game fails this as surely as
  // a changed one.
  EXPECT_EQ(ReadSave(dir), (StoreValues{{"Excavation_FirstRoom", 1}, {"NumLevel", 3}, {"NumScene", 3}}));
  std::filesystem::remove_all(dir);
}

class ShippedScenes : public WorldTest {};

TEST_F(ShippedScenes, EveryShippedSceneLoads) {
  const std::vector<std::string> names = world.SceneNames();
  // With no names the loop below would pass without having loaded anything.
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    // Clearing for each scene means the last captured line, shown on failure, belongs to this
    // scene and not to an earlier one.
    Log::ClearCapture();
    EXPECT_TRUE(world.LoadSceneNow(name)) << name << ": "
                                          << (Log::Captured().empty() ? "" : Log::Captured().back().text);
  }
}

}  // namespace
}  // namespace relic::testing
