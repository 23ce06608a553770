// The file store's write replayed up to every point where a power cut could stop it.
//
// A write is a fixed sequence of steps (file_store.h, WriteStep): create save.json.tmp, write
// it, sync it, link save.json as the backup's temporary, rename that onto save.json.bak,
// rename save.json.tmp onto save.json, sync the folder. The step hook stops the write before
// step k, for every k, leaving the files exactly as the first k steps made them. That is the
// state a kill leaves, and the state a power cut leaves on a journalling file system, which
// keeps the folder's changes in the order they were made (losing the unsynced last ones only
// gives the state of a smaller k). A power cut can also lose the data of a file that was
// written but not yet synced, so each state is checked a second time with save.json.tmp torn
// in half when the cut came between its write and its sync.
//
// Every state must load, with no error line, the old values until the rename onto save.json
// and the new ones from then on; the backup must be whole whenever it exists; no temporary
// file may survive the load; and the next write from that state must work.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/file_store.h"
#include "platform/log.h"
#include "save_folder.h"

namespace relic::testing {
namespace {

namespace fs = std::filesystem;

const StoreValues kFirst = {{"NumLevel", 1}, {"Excavation_FirstRoom", 1}};
const StoreValues kSecond = {{"NumLevel", 1}, {"Excavation_FirstRoom", 1}, {"Museum_firstRoom", 1}};
const StoreValues kThird = {{"NumLevel", 2}, {"Excavation_FirstRoom", 1}, {"Museum_firstRoom", 1},
                            {"Stand_Stand_Crowns_FirstRoom_Crown", 1}};

struct Scenario {
  const char* name;
  std::vector<StoreValues> before;  // written, in order, by an earlier run
  bool loseSaveFile;                // save.json is gone before the run: Load() writes it back
  std::optional<StoreValues> saved; // what the run saves; none: only Load()'s write back
  StoreValues oldValues;            // what a load gives before the rename onto save.json
  StoreValues newValues;            // and after it
};

const Scenario kScenarios[] = {
    {"first save of a new game", {}, false, kFirst, {}, kFirst},
    {"second save, no backup yet", {kFirst}, false, kSecond, kFirst, kSecond},
    {"later save over a save and its backup", {kFirst, kSecond}, false, kThird, kSecond, kThird},
    {"save file put back from the backup", {kFirst, kSecond}, true, std::nullopt, kFirst, kFirst},
};

class CrashStatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::EchoTo(nullptr);
    folder = fs::path(::testing::TempDir()) / ("relic_crash_" + std::to_string(::getpid()));
  }
  void TearDown() override { fs::remove_all(folder); }

  // Sets the folder up as the scenario's earlier run left it.
  void Prepare(const Scenario& scenario) const {
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
      FileStoreBackend earlier(folder);
      earlier.Load();
      for (const StoreValues& values : scenario.before) {
        earlier.Save(values);
        earlier.WaitUntilWritten();
      }
    }
    if (scenario.loseSaveFile) fs::remove(folder / "save.json");
  }

  // Runs the scenario's write with the power cut before step `cutAt` (never when it is past
  // the end); returns the steps that ran.
  std::vector<WriteStep> Run(const Scenario& scenario, size_t cutAt) const {
    std::vector<WriteStep> done;
    FileStoreBackend backend(folder);
    backend.stepHook = [&](WriteStep step) {
      if (done.size() >= cutAt) return kPowerCut;
      done.push_back(step);
      return 0;
    };
    backend.Load();
    if (scenario.saved) {
      backend.Save(*scenario.saved);
      backend.WaitUntilWritten();
    }
    return done;
  }

  fs::path folder;
};

bool Ran(const std::vector<WriteStep>& steps, WriteStep step) {
  return std::find(steps.begin(), steps.end(), step) != steps.end();
}

TEST_F(CrashStatesTest, EveryStateLoadsTheOldOrTheNewValues) {
  int states = 0;
  for (const Scenario& scenario : kScenarios) {
    Prepare(scenario);
    const std::vector<WriteStep> all = Run(scenario, SIZE_MAX);
    ASSERT_TRUE(Ran(all, WriteStep::RenameSave)) << scenario.name;
    // Both halves of a whole backup chain appear in the later writes.
    EXPECT_EQ(Ran(all, WriteStep::LinkBackup), !scenario.before.empty() && !scenario.loseSaveFile)
        << scenario.name;

    for (size_t cutAt = 0; cutAt <= all.size(); ++cutAt) {
      for (const bool tornTemporary : {false, true}) {
        SCOPED_TRACE(::testing::Message() << scenario.name << ", power cut after " << cutAt
                                          << " steps" << (tornTemporary ? ", unsynced data lost" : ""));
        Prepare(scenario);
        const std::vector<WriteStep> done = Run(scenario, cutAt);
        const fs::path temporary = folder / "save.json.tmp";
        const bool unsynced = Ran(done, WriteStep::WriteTemporary) && !Ran(done, WriteStep::SyncTemporary);
        if (tornTemporary) {
          if (!unsynced || !fs::exists(temporary)) continue;
          fs::resize_file(temporary, fs::file_size(temporary) / 2);
        }
        ++states;

        const LoadResult loaded = LoadFolder(folder);
        const bool renamed = Ran(done, WriteStep::RenameSave);
        EXPECT_EQ(loaded.values, renamed ? scenario.newValues : scenario.oldValues);
        // Only a save file lost before the run may be reported, as long as it is still lost.
        EXPECT_EQ(loaded.errors.size(), scenario.loseSaveFile && !renamed ? 1u : 0u);
        for (const std::string& name : FileNames(folder))
          EXPECT_TRUE(name == "save.json" || name == "save.json.bak") << "left behind: " << name;
        if (fs::exists(folder / "save.json.bak")) {
          const std::optional<StoreValues> backup = ParseSave(ReadText(folder / "save.json.bak"));
          EXPECT_TRUE(backup && std::find(scenario.before.begin(), scenario.before.end(), *backup) !=
                                    scenario.before.end())
              << "the backup is not a whole earlier save";
        }

        // The game goes on from here: its next write lands, the loaded values as its backup.
        const StoreValues next = {{"NumLevel", 9}};
        {
          FileStoreBackend after(folder);
          Log::ClearCapture();
          after.Load();
          after.Save(next);
          after.WaitUntilWritten();
        }
        EXPECT_EQ(LoadFolder(folder).values, next);
        if (!loaded.values.empty()) {
          EXPECT_EQ(ParseSave(ReadText(folder / "save.json.bak")), loaded.values);
        }
      }
    }
  }
  std::printf("crash states checked: %d\n", states);
  RecordProperty("states", states);
}

}  // namespace
}  // namespace relic::testing
