// Write-behind of the key-value store, seen through the memory backend: which writes make the
// store dirty, when dirty values reach the backend, and that the per-frame calls allocate
// nothing.
#include "platform/store.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/alloc_counter.h"

namespace relic {
namespace {

std::unique_ptr<MemoryStoreBackend> MemoryWith(StoreValues values) {
  auto backend = std::make_unique<MemoryStoreBackend>();
  backend->values = std::move(values);
  return backend;
}

MemoryStoreBackend& Memory(Store& store) { return static_cast<MemoryStoreBackend&>(store.Backend()); }

TEST(Store, ReadsTheLoadedValuesAndZeroForAbsentKeys) {
  Store store(MemoryWith({{"Coins", 12}, {"Debt", -7}}));
  EXPECT_EQ(store.GetInt("Coins"), 12);
  EXPECT_EQ(store.GetInt("Debt"), -7);
  EXPECT_EQ(store.GetInt("Missing"), 0);
  EXPECT_TRUE(store.HasKey("Coins"));
  EXPECT_FALSE(store.HasKey("Missing"));
  EXPECT_FALSE(store.IsDirty());
}

TEST(Store, OnlyWritesThatChangeSomethingMarkItDirty) {
  struct Case {
    const char* name;
    const char* key;
    int32_t value;
    bool dirties;
  };
  const Case cases[] = {
      {"same value", "Coins", 12, false},
      {"new value", "Coins", 13, true},
      {"new key", "Gems", 5, true},
      // A stored 0 differs from an absent key (HasKey), so it must reach the medium.
      {"new key holding zero", "Gems", 0, true},
      {"lowest value", "Coins", std::numeric_limits<int32_t>::min(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store store(MemoryWith({{"Coins", 12}}));
    store.SetInt(c.key, c.value);
    EXPECT_EQ(store.IsDirty(), c.dirties);
    EXPECT_EQ(store.GetInt(c.key), c.value);
    EXPECT_TRUE(store.HasKey(c.key));
    store.Tick(10.0);
    EXPECT_EQ(Memory(store).saves, c.dirties ? 1 : 0);
    EXPECT_EQ(Memory(store).values, store.Values());
  }
}

TEST(Store, HandsDirtyValuesOverAtMostOncePerSecond) {
  struct Step {
    double time;
    int32_t set;  // value written to "Level" before the tick; 0 writes nothing
    int saves;    // hand-overs so far after the tick
  };
  const Step steps[] = {
      {0.0, 1, 1},  // the first dirty tick hands over at once
      {0.1, 2, 1},   {0.5, 0, 1}, {0.999, 0, 1},
      {1.0, 0, 2},  // a second after the last hand-over
      {1.2, 0, 2},   {5.0, 0, 2},  // nothing dirty: nothing handed over, however long
      {5.1, 3, 3},  // dirty after a long quiet spell: at once
      {5.2, 4, 3},   {6.0, 5, 3}, {6.1, 0, 4},
  };
  Store store(std::make_unique<MemoryStoreBackend>());
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "t=" << step.time);
    if (step.set != 0) store.SetInt("Level", step.set);
    store.Tick(step.time);
    EXPECT_EQ(Memory(store).saves, step.saves);
  }
  EXPECT_EQ(Memory(store).values, store.Values());
  EXPECT_FALSE(store.IsDirty());
}

TEST(Store, FlushHandsOverAtOnceWhenDirtyAndRestartsTheSecond) {
  Store store(std::make_unique<MemoryStoreBackend>());
  store.Flush();
  EXPECT_EQ(Memory(store).saves, 0);

  store.SetInt("Level", 1);
  store.Tick(0.0);
  store.SetInt("Level", 2);
  store.Tick(0.2);
  ASSERT_EQ(Memory(store).saves, 1);
  store.Flush();
  EXPECT_EQ(Memory(store).saves, 2);
  EXPECT_EQ(Memory(store).values.at("Level"), 2);
  EXPECT_FALSE(store.IsDirty());
  store.Flush();
  EXPECT_EQ(Memory(store).saves, 2);

  // The flush counts as the last hand-over of the once-per-second rule.
  store.SetInt("Level", 3);
  store.Tick(0.9);
  EXPECT_EQ(Memory(store).saves, 2);
  store.Tick(1.2);
  EXPECT_EQ(Memory(store).saves, 3);
}

TEST(Store, PacedByTheWallClockItIgnoresTheSecondsItIsGivenButAFlushStillHandsOver) {
  // A headless hour's worth of simulated seconds ticked in a moment of real time: one
  // hand-over at the first dirty tick, none after it until a real second has passed.
  Store store(std::make_unique<MemoryStoreBackend>());
  store.PaceByWallClock();
  for (int second = 0; second < 3600; ++second) {
    store.SetInt("Level", second + 1);
    store.Tick(static_cast<double>(second));
  }
  EXPECT_LE(Memory(store).saves, 2) << "a slow machine may see one real second go by";
  EXPECT_GE(Memory(store).saves, 1);
  store.Flush();
  EXPECT_EQ(Memory(store).values.at("Level"), 3600) << "a scene load or the exit still saves at once";
}

// The runner's own clock of the test below, in seconds.
double runnerSeconds = 0.0;

TEST(Store, PacedByARunnersOwnClockItHandsOverOnceThatClocksSecondHasPassed) {
  Store store(std::make_unique<MemoryStoreBackend>());
  store.PaceByWallClock([] { return runnerSeconds; });
  runnerSeconds = 10.0;
  // The seconds Tick is given run far ahead; only the runner's clock counts.
  const struct {
    double runner;
    int saves;
  } ticks[] = {{10.0, 1}, {10.5, 1}, {10.99, 1}, {11.0, 2}, {11.5, 2}, {12.25, 3}};
  double given = 0.0;
  for (const auto& tick : ticks) {
    runnerSeconds = tick.runner;
    store.SetInt("Level", static_cast<int32_t>(given));
    store.Tick(given += 100.0);
    EXPECT_EQ(Memory(store).saves, tick.saves) << "at " << tick.runner << " s of the runner's clock";
  }
}

TEST(Store, DirtyValuesAreNotHeldBackWhenTheClockRestarts) {
  Store store(std::make_unique<MemoryStoreBackend>());
  store.SetInt("Level", 1);
  store.Tick(500.0);
  store.SetInt("Level", 2);
  store.Tick(0.0);
  EXPECT_EQ(Memory(store).saves, 2);
  EXPECT_EQ(Memory(store).values.at("Level"), 2);
}

TEST(Store, EraseAllDirtiesOnlyWhenSomethingWasStored) {
  Store empty(std::make_unique<MemoryStoreBackend>());
  empty.EraseAll();
  EXPECT_FALSE(empty.IsDirty());

  Store store(MemoryWith({{"Coins", 12}, {"Level", 3}}));
  store.EraseAll();
  EXPECT_TRUE(store.IsDirty());
  EXPECT_TRUE(store.Values().empty());
  EXPECT_EQ(store.GetInt("Coins"), 0);
  EXPECT_FALSE(store.HasKey("Coins"));
  store.Flush();
  EXPECT_TRUE(Memory(store).values.empty());
}

// Records what the store asks of its backend, outliving the store.
struct BackendCalls {
  std::vector<std::string> calls;
  StoreValues lastSaved;
};

class RecordingBackend final : public StoreBackend {
 public:
  explicit RecordingBackend(BackendCalls& record) : record_(record) {}
  StoreValues Load() override { return {}; }
  void Save(const StoreValues& values) override {
    record_.calls.push_back("save");
    record_.lastSaved = values;
  }
  void WaitUntilWritten() override { record_.calls.push_back("wait"); }

 private:
  BackendCalls& record_;
};

TEST(Store, FlushAndWaitAndDestructionWaitForTheMedium) {
  BackendCalls record;
  {
    Store store(std::make_unique<RecordingBackend>(record));
    store.SetInt("Level", 1);
    store.FlushAndWait();
    EXPECT_EQ(record.calls, (std::vector<std::string>{"save", "wait"}));
    store.SetInt("Level", 2);
    store.Tick(0.5);  // within the second: still only in memory
  }
  EXPECT_EQ(record.calls, (std::vector<std::string>{"save", "wait", "save", "wait"}));
  EXPECT_EQ(record.lastSaved.at("Level"), 2);
}

TEST(Store, ReadsAndUnchangedWritesDoNotAllocate) {
  // Keys longer than any short-string buffer, so a temporary std::string would show.
  const std::string_view price = "Excavation_ThirdRoom_PriceLast";
  const std::string_view absent = "Excavation_ThirdRoom_NeverWritten";
  Store store(MemoryWith({{std::string(price), 250}}));
  store.Tick(0.0);

  const AllocationScope allocations;
  int32_t sum = 0;
  for (int frame = 1; frame <= 100; ++frame) {
    sum += store.GetInt(price) + store.GetInt(absent);
    store.SetInt(price, 250);
    sum += store.HasKey(absent) ? 1 : 0;
    store.Tick(frame / 60.0);
  }
  EXPECT_EQ(allocations.Count(), 0);
  EXPECT_EQ(sum, 25000);
}

TEST(Store, ChangedValuesAreHandedOverWithoutAllocatingOnceTheKeysAreKnown) {
  const std::string_view points = "Excavation_ThirdRoom_PointsNow";
  Store store(MemoryWith({{std::string(points), 0}, {"Money", 0}}));
  store.SetInt(points, 1);
  store.Tick(0.0);  // the first hand-over gives the backend the keys

  const AllocationScope allocations;
  for (int frame = 1; frame <= 300; ++frame) {
    store.SetInt(points, frame);
    store.SetInt("Money", frame * 5);
    store.Tick(frame / 60.0);
  }
  EXPECT_EQ(allocations.Count(), 0);
  EXPECT_EQ(Memory(store).saves, 6);  // the first and one a second
  EXPECT_EQ(Memory(store).values, (StoreValues{{std::string(points), 300}, {"Money", 1500}}));
}

TEST(Store, CopyValuesMakesAnExactCopyWhateverTheTargetHeld) {
  const StoreValues from = {{"Excavation_FirstRoom_Points", 3}, {"Money", 9}};
  const struct {
    const char* what;
    StoreValues to;
  } cases[] = {
      {"the same keys", {{"Excavation_FirstRoom_Points", -1}, {"Money", 0}}},
      {"nothing", {}},
      {"a key more", {{"Excavation_FirstRoom_Points", 3}, {"Level", 1}, {"Money", 9}}},
      {"a key less", {{"Money", 9}}},
      {"as many keys, one other", {{"Excavation_FirstRoom_Points", 3}, {"Level", 9}}},
  };
  for (const auto& c : cases) {
    StoreValues to = c.to;
    CopyValues(from, to);
    EXPECT_EQ(to, from) << c.what;
  }
}

}  // namespace
}  // namespace relic
