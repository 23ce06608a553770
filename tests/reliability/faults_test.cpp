// The game plays on through a failing disk and a damaged save. In each case the autopilot
// plays the real game over the file store in a temporary folder, and the test checks what a
// player would care about: the fault is reported in one clear log line, play goes on, the
// last good save stays on disk whole, and the game saves again once the fault has cleared.
//
// A failing disk is the file store's step hook making one step of every write fail with the
// error the system call gives on a full disk, an unwritable folder, a read-only file system
// or a broken medium (permissions do not stop a test running as root, and a small disk of
// its own needs privileges CI may not have). A damaged save is a save.json rewritten with the
// damage, next to the backup a real earlier run left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_store.h"
#include "platform/log.h"
#include "played_session.h"
#include "save_folder.h"

namespace relic::testing {
namespace {

namespace fs = std::filesystem;

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::EchoTo(nullptr);
    Log::ClearCapture();
    folder = fs::path(::testing::TempDir()) /
             ("relic_faults_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
              "_" + std::to_string(::getpid()));
    fs::remove_all(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // The game over the file store in `folder`; every write's `step` fails with `failWith`
  // while that is not 0.
  std::unique_ptr<PlayedSession> StartGame(WriteStep step = WriteStep::CreateTemporary) {
    auto backend = std::make_unique<FileStoreBackend>(folder);
    backend->stepHook = [this, step](WriteStep at) { return at == step ? failWith.load() : 0; };
    return std::make_unique<PlayedSession>(folder, std::move(backend));
  }

  // What save.json holds; nothing when it is not a whole save.
  std::optional<StoreValues> OnDisk() const { return ParseSave(ReadText(folder / "save.json")); }

  // Fails when the folder holds a file the game does not keep there.
  void ExpectOnlyGameFiles(const std::vector<std::string>& alsoAllowed = {}) const {
    for (const std::string& name : FileNames(folder)) {
      const bool known = name == "save.json" || name == "save.json.bak" || name == "analytics.jsonl" ||
                         std::find(alsoAllowed.begin(), alsoAllowed.end(), name) != alsoAllowed.end();
      EXPECT_TRUE(known) << "stray file " << name;
    }
  }

  fs::path folder;
  std::atomic<int> failWith{0};
};

TEST_F(FaultTest, AFailingDiskIsReportedOncePlayGoesOnAndTheSaveLandsOnceItClears) {
  struct Case {
    const char* name;
    WriteStep step;
    int error;
    const char* says;  // what the one error line must say, besides the save file's path
  };
  const Case cases[] = {
      {"disk full while writing", WriteStep::WriteTemporary, ENOSPC, "No space left on device"},
      {"disk full when flushing", WriteStep::SyncTemporary, ENOSPC, "No space left on device"},
      {"data folder not writable", WriteStep::CreateTemporary, EACCES, "Permission denied"},
      {"read-only file system", WriteStep::CreateTemporary, EROFS, "Read-only file system"},
      {"medium fails at the rename", WriteStep::RenameSave, EIO, "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    Log::ClearCapture();
    failWith = 0;
    std::unique_ptr<PlayedSession> game = StartGame(c.step);
    game->Play(30.0);
    game->Storage().FlushAndWait();
    const std::optional<StoreValues> lastGood = OnDisk();
    ASSERT_TRUE(lastGood && !lastGood->empty()) << "the game saved nothing before the fault";

    // The autopilot lights stand pieces in these seconds, so there is something to save.
    failWith = c.error;
    game->Play(45.0);
    game->Storage().FlushAndWait();
    const std::vector<std::string> errors = ErrorLines();
    ASSERT_EQ(errors.size(), 1u) << "one line for the whole fault";
    EXPECT_NE(errors[0].find((folder / "save.json").string()), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(c.says), std::string::npos) << errors[0];
    EXPECT_EQ(OnDisk(), lastGood) << "the last good save is kept";
    EXPECT_NE(game->Storage().Values(), *lastGood) << "play went on meanwhile";
    ExpectOnlyGameFiles();

    // With nothing new to save, the failed snapshot is tried again after the retry delay
    // (2 s), long after the checks above.
    failWith = 0;
    game->Play(10.0);
    game->Storage().Flush();
    for (int i = 0; i < 1000 && OnDisk() != game->Storage().Values(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    game->Storage().FlushAndWait();
    EXPECT_EQ(OnDisk(), game->Storage().Values()) << "saved again once the fault cleared";
    EXPECT_EQ(Log::Count("works again"), 1);
    EXPECT_EQ(ErrorLines().size(), 1u);
    ExpectOnlyGameFiles();
  }
}

// The text of a save of `count` keys of up to four characters, written compactly.
std::string ManyKeys(int count) {
  const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string text = "{";
  for (int i = 0; i < count; ++i) {
    text += i ? ",\"" : "\"";
    for (int rest = i, n = 0; n < 4; ++n, rest /= 36) text += digits[rest % 36];
    text += "\":1";
  }
  return text + "}";
}

TEST_F(FaultTest, ADamagedSaveIsReportedOnceTheLastGoodSaveLoadsAndPlaySavesAgain) {
  struct Case {
    const char* name;
    std::string text;
    const char* says;  // what the one error line must say about the damage
  };
  const Case cases[] = {
      {"truncated", "{\n  \"Excavation_FirstRoom\": 1,\n  \"Excavation_Fir", "not valid JSON"},
      {"empty", "", "the file is empty"},
      {"garbage", std::string("\x7f" "ELF\x02\x01\x01\0\0\xff\xfe", 11), "not valid JSON"},
      {"number too large for 32 bits", "{\"NumLevel\": 4294967297}", "does not fit in 32 bits"},
      {"number too large for any integer", "{\"NumLevel\": 123456789012345678901234567890}",
       "\"NumLevel\" is not an integer"},
      {"number too large for a double", "{\"NumLevel\": 1e400}", "not readable"},
      {"text instead of a number", "{\"NumLevel\": \"2\"}", "\"NumLevel\" is not an integer"},
      {"list instead of a number", "{\"NumLevel\": [2]}", "\"NumLevel\" is not an integer"},
      {"a list, not an object", "[1, 2, 3]", "not a JSON object"},
      {"a hundred thousand keys", ManyKeys(100000), "100000 values, more than the 10000"},
      {"two megabytes", "{\"NumLevel\": 1" + std::string(2 << 20, ' ') + "}", "bytes, more than the"},
  };
  // Two real runs: the second leaves the first one's save as the backup.
  StartGame()->Play(60.0);
  StartGame()->Play(30.0);
  const std::string backupText = ReadText(folder / "save.json.bak");
  const std::optional<StoreValues> backup = ParseSave(backupText);
  ASSERT_TRUE(backup && !backup->empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    WriteText(folder / "save.json.bak", backupText);
    WriteText(folder / "save.json", c.text);
    Log::ClearCapture();

    std::unique_ptr<PlayedSession> game = StartGame();
    const std::vector<std::string> errors = ErrorLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find((folder / "save.json").string() + " is damaged"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(c.says), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("loaded the backup"), std::string::npos) << errors[0];
    EXPECT_EQ(game->Storage().Values(), *backup) << "the last good save is what the game plays on";
    EXPECT_EQ(ReadText(folder / "save.json.damaged"), c.text) << "the damaged file is kept aside";

    game->Play(60.0);
    game->Storage().FlushAndWait();
    EXPECT_NE(game->Storage().Values(), *backup) << "play went on";
    EXPECT_EQ(OnDisk(), game->Storage().Values()) << "and saves again";
    EXPECT_EQ(ErrorLines().size(), 1u);
    ExpectOnlyGameFiles({"save.json.damaged"});
  }
}

}  // namespace
}  // namespace relic::testing
