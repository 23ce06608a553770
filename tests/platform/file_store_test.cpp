// The file backend of the store on a real disk: values survive a round trip, a damaged file
// falls back to its backup with one error line, failed writes are reported once and recover,
// and a process killed at any moment never leaves a torn save file.
#include "platform/file_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "platform/store.h"
#include "support/alloc_counter.h"

// Sections: writes and the backup, loading, failed and interrupted writes, the data folder, one game per folder, files the loader refuses

namespace relic {
namespace {

namespace fs = std::filesystem;

// Runs the save backend against real files in a folder of its own per test, and checks both what
// it loads and what it leaves on disk. The helpers read and write those files directly, so a
// mistake in the backend cannot hide itself. A test loads first, as a game start does, then saves;
// the backend writes on its own thread, so the files are compared after waiting for it. Faults
// come from damaged contents, blocked paths, a hook into the write steps and child processes
// killed while saving. Error lines are counted from the captured log.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The values a file holds, read without the backend.
StoreValues ParseFile(const fs::path& path) {
  // Parsing throws on a missing, empty or torn file, so a test that expects a whole save fails
  // here instead of comparing part of one.
  const nlohmann::json json = nlohmann::json::parse(ReadText(path));
  StoreValues values;
  for (const auto& [key, value] : json.items()) values[key] = value.get<int32_t>();
  return values;
}

// Keeps errors in the order they were logged and leaves out every other level, so notices such as
// a recovered write do not disturb the counts.
std::vector<LogLine> ErrorLines() {
  std::vector<LogLine> errors;
  for (LogLine& line : Log::Captured())
    if (line.level == LogLevel::Error) errors.push_back(std::move(line));
  return errors;
}

// Saving hands the snapshot to the writer thread, so the files may be checked once the wait
// returns. It also returns when the write failed, which the tests of blocked paths depend on.
void SaveAndWait(FileStoreBackend& backend, const StoreValues& values) {
  backend.Save(values);
  backend.WaitUntilWritten();
}

class FileStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    // Test name and process id together keep tests that run at the same time out of each other's
    // folders.
    folder = fs::path(testing::TempDir()) /
             ("relic_store_" + std::string(test->name()) + "_" + std::to_string(::getpid()));
    // An earlier process with the same id may have left a folder behind.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The captured log outlives a single test, and the error counts must start from zero.
    Log::ClearCapture();
  }
  void TearDown() override { fs::remove_all(folder); }

  fs::path File(const std::string& name) const { return folder / name; }

  // Loads with a fresh backend, as the next start of the game would.
  StoreValues LoadFresh() const { return FileStoreBackend(folder).Load(); }

  fs::path folder;
};

// --- writes and the backup --------------------------------------------------------------

TEST_F(FileStoreTest, ValuesSurviveARoundTrip) {
  // Covers both ends of the 32-bit range, zero, a negative number and a key whose quotes and
  // backslash must be escaped in JSON.
  const StoreValues values = {
      {"Coins", 1234},
      {"Lowest", std::numeric_limits<int32_t>::min()},
      {"Highest", std::numeric_limits<int32_t>::max()},
      {"Zero", 0},
      {"Excavation_FirstRoom_Points", -5},
      {"with \"quotes\" and \\ and spaces", 7},
  };
  {
    // The inner scope ends this backend before the fresh load. While it lives it holds the folder,
    // and a second one would log an error.
    FileStoreBackend backend(folder);
    EXPECT_TRUE(backend.Load().empty());
    SaveAndWait(backend, values);
  }
  EXPECT_EQ(LoadFresh(), values);
  EXPECT_EQ(ParseFile(File("save.json")), values);
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(FileStoreTest, LatestSnapshotIsWrittenAndThePreviousOneKeptAsBackup) {
  {
    FileStoreBackend backend(folder);
    backend.Load();
    SaveAndWait(backend, {{"Level", 1}});
    SaveAndWait(backend, {{"Level", 2}});
    // Each write turns the file it replaces into the backup, so after saving 1 and 2 the backup
    // holds 1.
    EXPECT_EQ(ParseFile(File("save.json.bak")), (StoreValues{{"Level", 1}}));
    // Queued without waiting: the destructor still writes the last one.
    for (int32_t level = 3; level <= 30; ++level) backend.Save({{"Level", level}});
  }
  EXPECT_EQ(ParseFile(File("save.json")), (StoreValues{{"Level", 30}}));
  // Snapshots queued faster than they are written may be skipped, so which older level became the
  // backup depends on timing. It just must not be the newest.
  EXPECT_NE(ParseFile(File("save.json.bak")), (StoreValues{{"Level", 30}}));
  EXPECT_FALSE(fs::exists(File("save.json.tmp")));
  EXPECT_FALSE(fs::exists(File("save.json.bak.tmp")));
}

TEST_F(FileStoreTest, StoreWritesBehindThroughTheFile) {
  {
    Store store(std::make_unique<FileStoreBackend>(folder));
    store.SetInt("Coins", 40);
    store.FlushAndWait();
    EXPECT_EQ(ParseFile(File("save.json")).at("Coins"), 40);
    // Set without a flush: the value reaches the file because the store writes what is pending
    // when it is destroyed.
    store.SetInt("Coins", 41);
  }
  Store next(std::make_unique<FileStoreBackend>(folder));
  EXPECT_EQ(next.GetInt("Coins"), 41);
}

TEST_F(FileStoreTest, HandingTheSameKeysOverAgainAllocatesNothingOnTheGamesThread) {
  // Keys longer than a short-string buffer, as the game's are.
  StoreValues values = {{"Excavation_FirstRoom_Points", 1}, {"Museum_SecondRoom_Stand_3", 2}};
  FileStoreBackend backend(folder);
  backend.Load();
  // Warm-up rounds: once a snapshot holds the keys, later saves can overwrite the numbers without
  // copying any strings.
  for (int i = 0; i < 3; ++i) SaveAndWait(backend, values);  // each snapshot gets the keys

  // The writer allocates on its own thread; the hand-over on this one must not.
  const long before = ThisThreadAllocationCount();
  for (int32_t points = 10; points < 40; ++points) {
    // Changes a value and no key, the case that must stay free of allocations.
    values.begin()->second = points;
    backend.Save(values);
  }
  EXPECT_EQ(ThisThreadAllocationCount() - before, 0);
  backend.WaitUntilWritten();
  EXPECT_EQ(ParseFile(File("save.json")), values);

  // The key set differs now, so overwriting numbers in place is not enough. This checks that the
  // shortcut above does not lose the new key.
  values["Level"] = 2;  // a new key goes over whole
  SaveAndWait(backend, values);
  EXPECT_EQ(ParseFile(File("save.json")), values);
}

// --- loading ----------------------------------------------------------------------------

// Each kind of damage, found in save.json while a good backup exists.
TEST_F(FileStoreTest, DamagedFileIsReportedKeptAsideAndTheBackupLoaded) {
  struct Case {
    const char* name;
    const char* text;
    const char* problem;  // what the error line must say
  };
  // The last two values lie one step outside the 32-bit range, whose ends are 2147483647 and
  // -2147483648. The rest are broken JSON, the wrong top-level type or a value that is not an
  // integer.
  const Case cases[] = {
      {"torn", "{\"Coins\": 5, \"Lev", "not valid JSON"},
      {"empty", "", "empty"},
      {"garbage bytes", "\x01\xff\xfe", "not valid JSON"},
      {"array", "[1, 2]", "not a JSON object"},
      {"number", "42", "not a JSON object"},
      {"fraction", "{\"Coins\": 1.5}", "\"Coins\" is not an integer"},
      {"string", "{\"Coins\": \"5\"}", "\"Coins\" is not an integer"},
      {"null", "{\"Level\": 1, \"Coins\": null}", "\"Coins\" is not an integer"},
      {"above 32 bits", "{\"Coins\": 2147483648}", "\"Coins\" (2147483648) does not fit"},
      {"below 32 bits", "{\"Coins\": -2147483649}", "\"Coins\" (-2147483649) does not fit"},
  };
  const StoreValues backup = {{"Coins", 7}, {"Level", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Files set aside by the previous case would otherwise still be there and change this one.
    fs::remove_all(folder);
    fs::create_directories(folder);
    Log::ClearCapture();
    WriteText(File("save.json"), c.text);
    WriteText(File("save.json.bak"), nlohmann::json(backup).dump());

    EXPECT_EQ(LoadFresh(), backup);
    const std::vector<LogLine> errors = ErrorLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find(File("save.json").string()), std::string::npos) << errors[0].text;
    EXPECT_NE(errors[0].text.find(c.problem), std::string::npos) << errors[0].text;
    // The damaged file is moved aside byte for byte, so nothing that might still be recovered from
    // it is lost.
    EXPECT_EQ(ReadText(File("save.json.damaged")), c.text);

    // The backup was put back in place: the next start is clean.
    Log::ClearCapture();
    EXPECT_EQ(LoadFresh(), backup);
    EXPECT_TRUE(ErrorLines().empty());
  }
}

// Every combination of a good, missing and damaged save file and backup.
TEST_F(FileStoreTest, LoadUsesTheBestGoodCopy) {
  // The state each file is put in before loading. Missing means that nothing is written.
  enum Kind { Good, Missing, Damaged };
  struct Case {
    const char* name;
    Kind main;
    Kind backup;
    std::optional<int32_t> loadedLevel;  // nothing: no values at all
    size_t errors;
  };
  // Each file that lets the loader down costs one error line: two damaged files give 2. Both files
  // missing is a first start and gives none, while a missing save beside a backup of any kind
  // gives 1.
  const Case cases[] = {
      {"both good", Good, Good, 1, 0},
      {"damaged backup unused", Good, Damaged, 1, 0},
      {"first run", Missing, Missing, std::nullopt, 0},
      {"main damaged", Damaged, Good, 2, 1},
      {"main missing", Missing, Good, 2, 1},
      {"main damaged, no backup", Damaged, Missing, std::nullopt, 1},
      {"both damaged", Damaged, Damaged, std::nullopt, 2},
      {"main missing, backup damaged", Missing, Damaged, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    Log::ClearCapture();
    // The save gets level 1 and the backup level 2, so the loaded level tells which file was used.
    // Damaged files are cut off before the value.
    const auto place = [&](Kind kind, const std::string& name, int32_t level) {
      if (kind == Good) WriteText(File(name), "{\"Level\": " + std::to_string(level) + "}");
      if (kind == Damaged) WriteText(File(name), "{\"Level\": ");
    };
    place(c.main, "save.json", 1);
    place(c.backup, "save.json.bak", 2);

    const StoreValues loaded = LoadFresh();
    if (c.loadedLevel)
      EXPECT_EQ(loaded, (StoreValues{{"Level", *c.loadedLevel}}));
    else
      EXPECT_TRUE(loaded.empty());
    const std::vector<LogLine> errors = ErrorLines();
    EXPECT_EQ(errors.size(), c.errors);
    for (const LogLine& line : errors)
      EXPECT_NE(line.text.find(folder.string()), std::string::npos) << line.text;
    EXPECT_EQ(fs::exists(File("save.json.damaged")), c.main == Damaged);
    // The backup is read when the save is not good. Beside a good save a damaged backup goes
    // unnoticed and stays under its own name.
    EXPECT_EQ(fs::exists(File("save.json.bak.damaged")), c.main != Good && c.backup == Damaged);
  }
}

TEST_F(FileStoreTest, StrayTemporaryFilesAreRemovedOnLoad) {
  WriteText(File("save.json"), "{\"Level\": 3}");
  // A temporary file is a write that never finished. Its newer level must not win over the
  // complete save.
  WriteText(File("save.json.tmp"), "{\"Level\": 4, \"Co");
  WriteText(File("save.json.bak.tmp"), "{\"Lev");
  EXPECT_EQ(LoadFresh(), (StoreValues{{"Level", 3}}));
  EXPECT_TRUE(ErrorLines().empty());
  EXPECT_FALSE(fs::exists(File("save.json.tmp")));
  EXPECT_FALSE(fs::exists(File("save.json.bak.tmp")));
}

// --- failed and interrupted writes ------------------------------------------------------

// Writing fails for a while, then works again. Blocked paths stand in for a read-only or
// full disk, since permissions do not stop a test running as root.
TEST_F(FileStoreTest, FailedWritesAreReportedOnceAndRecover) {
  // Plain function pointers suffice, because the lambdas capture nothing and get the folder as an
  // argument.
  struct Case {
    const char* name;
    // Blocks writing; returns the folder the backend should use.
    fs::path (*block)(const fs::path& base);
    void (*unblock)(const fs::path& base);
  };
  const Case cases[] = {
      {"folder cannot be created",
       [](const fs::path& base) {
         // A regular file in the middle of the path makes creating the folder below it fail, even
         // for root.
         WriteText(base / "blocker", "a file where a folder should be");
         return base / "blocker" / "data";
       },
       [](const fs::path& base) { fs::remove(base / "blocker"); }},
      {"temporary file cannot be created",
       [](const fs::path& base) {
         // A folder at the temporary file's path cannot be opened for writing, and with a file
         // inside it a simple remove fails too.
         fs::create_directories(base / "save.json.tmp");
         WriteText(base / "save.json.tmp" / "keep", "so the folder cannot simply be removed");
         return base;
       },
       [](const fs::path& base) { fs::remove_all(base / "save.json.tmp"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    WriteText(File("save.json"), "{\"Level\": 1}");
    Log::ClearCapture();

    // May differ from the test folder: in the first case the backend works below the blocker, so
    // the save written above is out of its reach.
    const fs::path target = c.block(folder);
    FileStoreBackend backend(target);
    backend.Load();
    // Four failed writes in a row must add up to one error line, not four.
    for (int32_t level = 2; level <= 5; ++level) SaveAndWait(backend, {{"Level", level}});
    EXPECT_EQ(ErrorLines().size(), 1u);
    EXPECT_EQ(ParseFile(File("save.json")), (StoreValues{{"Level", 1}}));
    EXPECT_EQ(Log::Count("works again"), 0);

    c.unblock(folder);
    SaveAndWait(backend, {{"Level", 6}});
    // The first write after the fault brings the recovery notice. This second one must not repeat
    // it, and it turns level 6 into the backup.
    SaveAndWait(backend, {{"Level", 7}});
    EXPECT_EQ(ErrorLines().size(), 1u);
    EXPECT_EQ(Log::Count("works again"), 1);
    EXPECT_EQ(ParseFile(target / "save.json"), (StoreValues{{"Level", 7}}));
    EXPECT_EQ(ParseFile(target / "save.json.bak"), (StoreValues{{"Level", 6}}));
  }
}

TEST_F(FileStoreTest, AFailedSnapshotIsWrittenOnceTheFaultClearsWithoutANewSave) {
  FileStoreBackend backend(folder);
  // Shortens the wait before a failed write is tried again, so the test need not sit through the
  // normal delay.
  backend.retryDelay = std::chrono::milliseconds(20);
  backend.Load();
  SaveAndWait(backend, {{"Level", 1}});
  // A folder that is not empty at the temporary path makes the next write fail.
  fs::create_directories(File("save.json.tmp") / "blocked");
  SaveAndWait(backend, {{"Level", 2}});
  EXPECT_EQ(ParseFile(File("save.json")), (StoreValues{{"Level", 1}}));
  fs::remove_all(File("save.json.tmp"));
  // No further save is made, so the level can change only through the backend's own retry. Polling
  // stops after at most 200 * 10 ms = 2 s. Reading meanwhile works because the save is replaced by
  // a rename and is whole at every moment.
  for (int i = 0; i < 200 && ParseFile(File("save.json")) != StoreValues{{"Level", 2}}; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  backend.WaitUntilWritten();  // the retry reports itself after the rename
  EXPECT_EQ(ParseFile(File("save.json")), (StoreValues{{"Level", 2}}));
  EXPECT_EQ(Log::Count("works again"), 1);
}

TEST_F(FileStoreTest, LastGoodFileBecomesTheBackupAfterFailedWrites) {
  FileStoreBackend backend(folder);
  backend.Load();
  SaveAndWait(backend, {{"Level", 1}});
  fs::create_directories(File("save.json.tmp") / "blocked");
  SaveAndWait(backend, {{"Level", 2}});
  fs::remove_all(File("save.json.tmp"));
  SaveAndWait(backend, {{"Level", 3}});
  EXPECT_EQ(ParseFile(File("save.json")), (StoreValues{{"Level", 3}}));
  // Level 2 never reached the disk, so the file replaced by level 3 is still level 1, and that
  // becomes the backup.
  EXPECT_EQ(ParseFile(File("save.json.bak")), (StoreValues{{"Level", 1}}));
}

// The failed write had already made save.json the backup, so the next write links the backup
// onto a link of the same file, a rename that does nothing.
TEST_F(FileStoreTest, AWriteAfterOneThatFailedAtItsFinalRenameLeavesNoStrayFile) {
  FileStoreBackend backend(folder);
  // Set on this thread and read by the hook on the writer's thread, hence atomic.
  std::atomic<int> renameError{0};
  // The hook is asked at the steps of a write. A result other than 0 makes that step fail with
  // this error number, so here only the final rename can fail.
  backend.stepHook = [&](WriteStep step) { return step == WriteStep::RenameSave ? renameError.load() : 0; };
  backend.Load();
  SaveAndWait(backend, {{"Level", 1}});
  SaveAndWait(backend, {{"Level", 2}});
  renameError = EIO;
  SaveAndWait(backend, {{"Level", 3}});
  renameError = 0;
  SaveAndWait(backend, {{"Level", 4}});
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // Besides the save and its backup, the lock file is the one name allowed to remain. A leftover
  // temporary file would show up here.
  EXPECT_EQ(names, (std::vector<std::string>{"save.json", "save.json.bak", "save.lock"}));
  EXPECT_EQ(ParseFile(File("save.json")), (StoreValues{{"Level", 4}}));
  // Level 3 failed before it replaced the save, so level 2 was the last good file when level 4 was
  // written.
  EXPECT_EQ(ParseFile(File("save.json.bak")), (StoreValues{{"Level", 2}}));
}

TEST_F(FileStoreTest, SavingAfterTheFolderWasRemovedBringsItBack) {
  FileStoreBackend backend(folder);
  backend.Load();
  SaveAndWait(backend, {{"Level", 1}});
  SaveAndWait(backend, {{"Level", 2}});
  fs::remove_all(folder);
  SaveAndWait(backend, {{"Level", 3}});
  // A second save after the folder is back shows that backups are made again too, not just the
  // save itself.
  SaveAndWait(backend, {{"Level", 4}});
  EXPECT_TRUE(ErrorLines().empty());
  EXPECT_EQ(ParseFile(File("save.json")), (StoreValues{{"Level", 4}}));
  EXPECT_EQ(ParseFile(File("save.json.bak")), (StoreValues{{"Level", 3}}));
}

// Together with the round number itself, a complete snapshot has 101 values.
constexpr int kKeys = 100;

// Runs in a forked child: saves ever newer snapshots, in which every key holds the round
// number, until it is killed.
[[noreturn]] void SaveUntilKilled(const fs::path& folder) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The child shares the parent's output, so its log lines are kept off it.
  Log::EchoTo(nullptr);
  FileStoreBackend backend(folder);
  StoreValues values = backend.Load();
  // Counts on from the last saved round, so the numbers rise across all children and the parent
  // can spot an older snapshot by a lower one.
  int32_t round = values.empty() ? 0 : values.at("Round");
  // A limit for the case that no kill arrives, so the child cannot run on forever.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < giveUp) {
    ++round;
    for (int key = 0; key < kKeys; ++key) values["Key" + std::to_string(key)] = round;
    values["Round"] = round;
    backend.Save(values);
    // Mix waited and queued saves, so kills land in every phase of the writer.
    if (round % 3 != 0) backend.WaitUntilWritten();
  }
  // Leaves at once, without destructors or the exit handlers inherited from the test program. The
  // parent sees a normal exit and reports that the child stopped on its own.
  std::_Exit(0);
}

TEST_F(FileStoreTest, KilledWriterNeverLeavesATornFile) {
  // The fixed seed repeats the same delays in each run, though where in a write the kill lands
  // still varies.
  std::mt19937 random(20240611u);
  // From 0.5 ms, when a child may have saved nothing yet, up to 40 ms.
  std::uniform_int_distribution<int> delayMicros(500, 40000);
  int32_t lastRound = 0;
  int killsMidWrite = 0;
  for (int kill = 0; kill < 50; ++kill) {
    SCOPED_TRACE(testing::Message() << "kill " << kill);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Does not return, so the child never runs the rest of the test.
    if (child == 0) SaveUntilKilled(folder);
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    // Waits until the child is really gone. Until then it could still hold the folder's lock, and
    // the load below would log an error.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own";

    // A leftover temporary file shows that the kill hit a write in progress. This has to be looked
    // at before loading, which removes such files.
    if (fs::exists(File("save.json.tmp")) || fs::exists(File("save.json.bak.tmp")))
      ++killsMidWrite;
    Log::ClearCapture();
    const StoreValues values = LoadFresh();
    // Stricter than getting good values back: falling back to the backup logs an error too, so the
    // save itself must have been whole.
    ASSERT_TRUE(ErrorLines().empty()) << ErrorLines()[0].text;
    if (lastRound > 0) {
      ASSERT_TRUE(fs::exists(File("save.json")));
    }
    // Finding nothing is fine as long as no child has finished its first save. After that it means
    // lost progress.
    if (values.empty()) {
      EXPECT_EQ(lastRound, 0) << "values were lost";
    } else {
      ASSERT_EQ(values.size(), size_t{kKeys + 1});
      const int32_t round = values.at("Round");
      // Each snapshot holds one number in all its keys, so two different numbers in a file would
      // mean a mix of two snapshots.
      for (const auto& [key, value] : values) ASSERT_EQ(value, round) << key;
      // Equal is allowed, since a child may be killed before it finishes a newer save.
      EXPECT_GE(round, lastRound) << "an older snapshot came back";
      lastRound = round;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "save.json" || name == "save.json.bak" || name == "save.lock") << name;
    }
  }
  // Without enough finished saves the checks above would pass while proving little.
  EXPECT_GT(lastRound, 10) << "the children hardly wrote anything";
  RecordProperty("lastRound", lastRound);
  // Recorded, not asserted, because the number of kills that land inside a write depends on the
  // machine's timing.
  RecordProperty("killsMidWrite", killsMidWrite);
}

// --- the data folder --------------------------------------------------------------------

TEST(DefaultDataFolder, FollowsTheDataHomeVariable) {
  struct Case {
    const char* name;
    const char* dataHome;  // nullptr: unset
    const char* expected;
  };
  // An absolute data home is used as it is. A relative, empty or unset one falls back to the local
  // share folder under the home directory.
  const Case cases[] = {
      {"absolute data home", "/data/home", "/data/home/relicroad"},
      {"relative data home is ignored", "data/home", "/home/player/.local/share/relicroad"},
      {"empty data home is ignored", "", "/home/player/.local/share/relicroad"},
      {"no data home", nullptr, "/home/player/.local/share/relicroad"},
  };
  // Copies the text, because the pointer from getenv may become invalid once the variable is
  // changed. An unset variable stays distinct from an empty one.
  const auto saved = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  const auto restore = [](const char* name, const std::optional<std::string>& value) {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  };
  const std::optional<std::string> dataHome = saved("XDG_DATA_HOME");
  const std::optional<std::string> home = saved("HOME");
  ::setenv("HOME", "/home/player", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.dataHome)
      ::setenv("XDG_DATA_HOME", c.dataHome, 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    // A mismatch does not end the test here, so the two variables are put back below in that case
    // too.
    EXPECT_EQ(DefaultDataFolder(), fs::path(c.expected));
  }
  // The environment belongs to the whole process, and later tests must find it as it was.
  restore("XDG_DATA_HOME", dataHome);
  restore("HOME", home);
}

// --- one game per folder ----------------------------------------------------------------

TEST_F(FileStoreTest, ASecondGameOnTheFolderSaysSoOnceAndNeverWrites) {
  WriteText(File("save.json"), "{\"Level\": 7}");
  // Holds the folder's lock until the end of the test, so the backends made below find it taken.
  FileStoreBackend first(folder);
  EXPECT_EQ(first.Load(), (StoreValues{{"Level", 7}}));
  EXPECT_TRUE(first.NotSavingReason().empty());
  {
    FileStoreBackend second(folder);
    EXPECT_EQ(second.Load(), (StoreValues{{"Level", 7}})) << "it plays with the saved progress";
    EXPECT_EQ(second.NotSavingReason(), "another game uses this data folder");
    // Dropped without an error line of its own: the single line counted below already says that
    // nothing is saved.
    SaveAndWait(second, {{"Level", 1}});
    const std::vector<LogLine> errors = ErrorLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find("plays on without saving"), std::string::npos);
  }
  EXPECT_EQ(ParseFile(File("save.json")), (StoreValues{{"Level", 7}}));
  // The first game must still be able to write after the second has come and gone.
  SaveAndWait(first, {{"Level", 18}});
  EXPECT_EQ(ParseFile(File("save.json")), (StoreValues{{"Level", 18}}));
  // Once the first game ends, the folder is free for the next one.
  Log::ClearCapture();
  EXPECT_FALSE(FileStoreBackend(folder).NotSavingReason().empty()) << "the first still runs";
}

TEST_F(FileStoreTest, TheLockGoesWithTheGame) {
  { FileStoreBackend(folder).Load(); }
  // The temporary backend above has been destroyed by now and its lock with it, so this one can
  // save.
  FileStoreBackend next(folder);
  EXPECT_TRUE(next.NotSavingReason().empty());
  EXPECT_TRUE(ErrorLines().empty());
}

// --- files the loader refuses -----------------------------------------------------------

// A save or backup that is there but cannot be read stays where it is, is reported in one
// line, and is never written over; a good backup is played with meanwhile.
TEST_F(FileStoreTest, AFileThatCannotBeReadIsLeftAloneAndNothingIsSaved) {
  struct Case {
    const char* name;
    const char* file;  // the file made unreadable
    std::function<void(const fs::path&)> make;
    bool needsNonRoot = false;
  };
  const Case cases[] = {
      {"save.json a FIFO", "save.json",
       [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
      {"save.json linked to /dev/zero", "save.json",
       [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"save.json a folder", "save.json", [](const fs::path& p) { fs::create_directories(p); }},
      {"the backup a FIFO under a damaged save", "save.json.bak",
       [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
      {"save.json owned by no one who may read it", "save.json",
       [](const fs::path& p) {
         WriteText(p, "{\"Level\": 13}");
         fs::permissions(p, fs::perms::none);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Skipped for root, since removing the permissions would not stop root from reading the file.
    if (c.needsNonRoot && ::geteuid() == 0) continue;  // root reads every file
    fs::remove_all(folder);
    fs::create_directories(folder);
    Log::ClearCapture();
    // The backup is read only when the save is no good, so that case needs a damaged save in front
    // of it.
    const bool backupFails = std::string(c.file) == "save.json.bak";
    if (backupFails)
      WriteText(File("save.json"), "{\"Level\": ");
    else
      WriteText(File("save.json.bak"), "{\"Level\": 5}");
    c.make(File(c.file));
    // Opening a FIFO for reading can block until someone writes to it, and /dev/zero never ends.
    // The time limit catches a loader that just opens and reads whatever is there.
    const auto start = std::chrono::steady_clock::now();
    FileStoreBackend backend(folder);
    const StoreValues loaded = backend.Load();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "no hang";
    // With an unreadable save the backup's level 5 is played. With an unreadable backup behind a
    // damaged save nothing is left to load.
    const StoreValues expected = backupFails ? StoreValues{} : StoreValues{{"Level", 5}};
    EXPECT_EQ(loaded, expected);
    EXPECT_FALSE(backend.NotSavingReason().empty());
    SaveAndWait(backend, {{"Level", 1}});
    const std::vector<LogLine> errors = ErrorLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find("saves nothing"), std::string::npos) << errors[0].text;
    // Looks at the link itself. Following it would find /dev/zero and say nothing about whether
    // the link is still in place.
    EXPECT_TRUE(fs::exists(fs::symlink_status(File(c.file)))) << "left where it is";
    // Holds in the backup case too, where the save really is torn: as long as the backup cannot be
    // read, the save is not moved either.
    EXPECT_FALSE(fs::exists(File("save.json.damaged"))) << "not called damaged";
    if (!backupFails) {
      EXPECT_EQ(ParseFile(File("save.json.bak")), (StoreValues{{"Level", 5}}));
    }
    if (c.needsNonRoot) fs::permissions(File(c.file), fs::perms::owner_all);
  }
}

TEST_F(FileStoreTest, EveryDamagedFileIsKeptUnderANameOfItsOwn) {
  for (const char* text : {"{\"Level\": ", "[1]", "not json"}) {
    WriteText(File("save.json"), text);
    // With no backup to fall back on, nothing is loaded; what counts is that the file is set aside
    // under a free name.
    LoadFresh();
    fs::remove(File("save.json"));
  }
  EXPECT_EQ(ReadText(File("save.json.damaged")), "{\"Level\": ");
  // The first damaged file takes the plain name and later ones count up from 2, so an earlier one
  // is never overwritten.
  EXPECT_EQ(ReadText(File("save.json.damaged.2")), "[1]");
  EXPECT_EQ(ReadText(File("save.json.damaged.3")), "not json");
}

// A save at the loader's limits is written; one beyond them is refused with one line and the
// last loadable save stays, so the next start loads it.
TEST_F(FileStoreTest, AWriteTheLoaderWouldRefuseIsNotMade) {
  // Exactly as many keys as a save may hold, the largest count that must still go through.
  StoreValues most;
  for (size_t i = 0; i < kMaxSaveKeys; ++i) most["k" + std::to_string(i)] = 1;
  StoreValues tooMany = most;
  tooMany["one more"] = 1;
  // One key as long as the whole size limit: its quotes, the value and the braces push the file
  // past it.
  StoreValues tooLong{{std::string(kMaxSaveBytes, 'x'), 1}};
  FileStoreBackend backend(folder);
  backend.Load();
  SaveAndWait(backend, most);
  // The first backend still holds the folder, so this load logs an error about it, which the loop
  // clears before it counts.
  EXPECT_EQ(LoadFresh().size(), kMaxSaveKeys) << "a save at the limit loads";
  for (const StoreValues* refused : {&tooMany, &tooLong}) {
    Log::ClearCapture();
    // Both kinds must be turned down before the file is touched: one has a key too many, the other
    // is too long.
    SaveAndWait(backend, *refused);
    const std::vector<LogLine> errors = ErrorLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find("a save can hold"), std::string::npos) << errors[0].text;
    SaveAndWait(backend, most);  // ends the episode
  }
  // Ends on a refused save, so the load below proves that the last accepted one is still in the
  // file.
  backend.Save(tooMany);
  backend.WaitUntilWritten();
  Log::ClearCapture();
  EXPECT_EQ(LoadFresh(), most);
}

}  // namespace
}  // namespace relic
