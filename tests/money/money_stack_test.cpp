// The player's money: the label after the start and the grouped counter, the banknotes of
// income from stand pieces and the cash pile, and payments to a site: their timing, what
// they take from the balance and what they leave, and repeated payments while banknotes
// are still flying. Plus the stored balance of Economics.
#include "money/money_stack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <locale>
#include <string>

#include "digging/excavation.h"
#include "digging/find_thing.h"
#include "money/cash_stack.h"
#include "money/economics.h"
#include "platform/effects.h"
#include "platform/ui.h"
#include "support/road_world.h"

namespace relic::testing {
namespace {

// Frames of 1/64 s: exact in binary, so landing times fall between known frames.
constexpr float kDt = 1.0f / 64.0f;
// The player with 12345 to spend, a closed site of 50, a stand piece and a cash pile.
std::string Scene() {
  SiteOptions site = CentredSite({10, 0, 0});
  site.room = "SecondRoom";
  site.workerPlaces = {{1, 0, 1}, {-1, 0, 1}};
  return R"({"objects": [
  {"name": "Hub", "components": [{"type": "CharacterStatus"}]},
  )" + WalletPlayerObject(12345) + ",\n  " + SiteObject(site) + R"(,
  {"name": "Piece", "position": [0, 1, 8], "components": [{"type": "FindThing", "price": 25}]},
  {"name": "Pile", "tag": "Cash", "position": [4, 0, 8], "components": [{"type": "CashStack"}]}
]})";
}

class MoneyStackTest : public AssetWorldTest {
 protected:
  MoneyStackTest() {
    assets.Write("templates/Banknote.json", R"({"name": "Banknote"})");
    assets.Write("templates/Vase.json",
                 R"({"name": "Vase", "tag": "Find", "components": [{"type": "FindThing", "points": 5}]})");
    assets.Write("scenes/Money.json", Scene());
  }

  void SetUp() override {
    Load("Money");
    Step(1, kDt);  // the starts: the rig hands its settings to the money
    money = world.Find("Player")->Get<MoneyStack>();
    site = world.Find("Site")->Get<Excavation>();
    effect = world.Find("Player/Effect")->Get<ParticleEffect>();
  }
  // A call that throws is only logged by the frame loop; here it fails the test.
  void TearDown() override { ExpectNoErrorLines(); }

  // Banknotes alive and not on their way out.
  int Banknotes() const {
    int count = 0;
    world.ForEachObject([&](SceneObject& o) {
      if (o.name == "Banknote" && !o.IsDestroying()) ++count;
    });
    return count;
  }
  // Banknotes that landed on an object and lie hidden under it.
  static int HiddenUnder(const SceneObject& receiver) {
    int count = 0;
    for (const Transform* child : receiver.transform.Children())
      if (child->Object().name == "Banknote" && !child->Object().ActiveSelf()) ++count;
    return count;
  }
  const std::string& Label() const { return world.Find("Player/Label")->Get<Text>()->text; }
  const std::string& SiteLabel() const { return world.Find("Site/Price")->Get<Text>()->text; }
  // Runs frames until `seconds` have passed since the payment.
  void RunTo(float seconds) {
    while (elapsed_ + kDt <= seconds + 1e-6f) {
      Step(1, kDt);
      elapsed_ += kDt;
    }
  }
  void ResetTime() { elapsed_ = 0.0f; }

  MoneyStack* money = nullptr;
  Excavation* site = nullptr;
  ParticleEffect* effect = nullptr;

 private:
  float elapsed_ = 0.0f;
};

// Groups digits with '.', as a German phone would.
class DotGrouping : public std::numpunct<char> {
 protected:
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST_F(MoneyStackTest, TheLabelShowsThePlainNumberAfterTheStartAndCountsWithCommas) {
  EXPECT_EQ(money->moneyhave, 12345);
  EXPECT_EQ(Label(), "12345");
  EXPECT_FLOAT_EQ(money->yPosMoney, 2.0f);

  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new DotGrouping));
  money->moneyhave = 12000;
  world.Find("Piece")->Get<FindThing>()->price = 345;
  money->TakeMoney(*world.Find("Piece"));
  EXPECT_EQ(money->moneyhave, 12345) << "the balance changes at once";
  Step(2, kDt);
  EXPECT_NE(Label(), "12,345") << "the count takes its time";
  EXPECT_EQ(Label().find('.'), std::string::npos);
  StepSeconds(1.5f, kDt);
  EXPECT_EQ(Label(), "12,345");
  std::locale::global(previous);
}

TEST_F(MoneyStackTest, IncomeSendsOneBanknotePerTenOrPerFiveForASmallPile) {
  struct Case {
    const char* payer;
    int amount;
    int banknotes;
  };
  const Case cases[] = {
      {"Piece", 25, 2}, {"Piece", 9, 0}, {"Piece", 10, 1},
      {"Pile", 3, 0},   {"Pile", 5, 1},  {"Pile", 49, 9}, {"Pile", 50, 5}, {"Pile", 120, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.payer) + " " + std::to_string(c.amount));
    money->moneyhave = 100;
    SceneObject& payer = *world.Find(c.payer);
    if (CashStack* pile = payer.Get<CashStack>()) {
      for (int i = 0; i < c.amount; ++i) pile->MakePayment();
      pile->GiveMoneyToPlayer();
    } else {
      payer.Get<FindThing>()->price = c.amount;
      money->TakeMoney(payer);
    }
    EXPECT_EQ(money->moneyhave, 100 + c.amount);
    EXPECT_EQ(Banknotes(), c.banknotes);
    StepSeconds(kWalletFirstFlight + 0.1f * static_cast<float>(c.banknotes) + 0.1f, kDt);
    EXPECT_EQ(Banknotes(), 0) << "incoming banknotes are destroyed on landing";
  }
}

TEST_F(MoneyStackTest, ASitePaymentTakesThePriceAtOnceAndItsBanknotesLandATenthApart) {
  money->moneyhave = 100;
  money->GiveMoneyToExcavation(site->Object());
  EXPECT_TRUE(effect->IsPlaying());
  EXPECT_EQ(money->moneyhave, 50);
  EXPECT_EQ(Banknotes(), 5);
  EXPECT_EQ(money->FlyingTo(site->Object()), 50);

  ResetTime();
  RunTo(kWalletFirstFlight - 0.05f);
  EXPECT_EQ(site->price, 50) << "nothing lands before the first flight is over";
  const char* labels[] = {"40", "30", "20", "10"};
  for (int k = 0; k < 4; ++k) {
    RunTo(kWalletFirstFlight + 0.1f * static_cast<float>(k) + 0.05f);
    EXPECT_EQ(SiteLabel(), labels[k]) << "after banknote " << k + 1;
    EXPECT_FALSE(site->isOpen);
  }
  RunTo(kWalletFirstFlight + 0.45f);
  EXPECT_EQ(site->price, 0);
  EXPECT_TRUE(site->isOpen) << "the fifth banknote opens the site";
  EXPECT_EQ(world.store().GetInt("Museum_secondRoom"), 1);
  EXPECT_EQ(HiddenUnder(site->Object()), 5) << "outgoing banknotes stay hidden under the site";
  EXPECT_EQ(money->FlyingTo(site->Object()), 0);
  EXPECT_EQ(money->moneyhave, 50);
}

// Paying a site 100 and taking 100 for a piece: ten banknotes each way, and each landing
// ticks a semitone above the one before, a tenth of a second later.
TEST_F(MoneyStackTest, ABatchOfTenBanknotesTicksTenTimesRisingAsTheyLand) {
  ASSERT_TRUE(world.audio.LoadSounds(std::filesystem::path(RELIC_ASSET_DIR) / "data" / "sounds.json"));
  const auto& events = world.audio.Recorder()->Events();
  const struct {
    const char* sound;
    void (*pay)(MoneyStack&, World&);
  } cases[] = {
      {"BanknotePaid", [](MoneyStack& m, World& w) { m.GiveMoneyToExcavation(*w.Find("Site")); }},
      {"BanknoteReceived",
       [](MoneyStack& m, World& w) {
         w.Find("Piece")->Get<FindThing>()->price = 100;
         m.TakeMoney(*w.Find("Piece"));
       }},
  };
  for (const auto& c : cases) {
    money->moneyhave = 100;
    site->price = 100;
    world.audio.Recorder()->Clear();
    c.pay(*money, world);
    ResetTime();
    RunTo(kWalletFirstFlight + 1.1f);
    std::vector<NullAudioBackend::Event> ticks;
    for (const auto& e : events)
      if (e.kind == NullAudioBackend::Kind::Start && world.audio.SoundName(e.sound) == c.sound) ticks.push_back(e);
    ASSERT_EQ(ticks.size(), 10u) << c.sound;
    for (size_t k = 1; k < ticks.size(); ++k) {
      EXPECT_GT(ticks[k].pitch, ticks[k - 1].pitch * 1.05f) << c.sound << " tick " << k;
      EXPECT_NEAR(ticks[k].time - ticks[k - 1].time, 0.1, 0.02) << c.sound << " tick " << k;
    }
  }
}

TEST_F(MoneyStackTest, APaymentTakesOnlyWhatItsBanknotesCarry) {
  struct Case {
    int balance;
    int price;
    int balanceAfter;
    int banknotes;
    int priceAfter;
  };
  const Case cases[] = {
      {35, 100, 5, 3, 70},  // the 5 beyond the last whole banknote stays with the player
      {7, 50, 7, 0, 50},    // too little for one banknote: nothing is taken
      {0, 50, 0, 0, 50},
      {100, 55, 50, 5, 5},  // an odd price takes whole banknotes only
      {100, 100, 0, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.balance) + " towards " + std::to_string(c.price));
    effect->Stop();
    effect->Clear();
    Step(1, kDt);
    money->moneyhave = c.balance;
    site->price = c.price;
    money->GiveMoneyToExcavation(site->Object());
    EXPECT_TRUE(effect->IsPlaying()) << "every payment towards a price plays the effect";
    EXPECT_EQ(money->moneyhave, c.balanceAfter);
    EXPECT_EQ(Banknotes() - HiddenUnder(site->Object()), c.banknotes);
    StepSeconds(kWalletFirstFlight + 0.1f * static_cast<float>(c.banknotes) + 0.1f, kDt);
    EXPECT_EQ(site->price, c.priceAfter);
    EXPECT_EQ(money->moneyhave, c.balanceAfter);
    if (site->isOpen) break;  // an open site takes no further payments
  }
}

TEST_F(MoneyStackTest, WalkingInAgainBeforeTheBanknotesLandPaysOnlyWhatIsStillAsked) {
  site->price = 100;
  money->moneyhave = 300;
  money->GiveMoneyToExcavation(site->Object());
  EXPECT_EQ(money->moneyhave, 200);
  Step(3, kDt);
  effect->Stop();
  effect->Clear();
  Step(1, kDt);

  money->GiveMoneyToExcavation(site->Object());  // the whole price is already in the air
  EXPECT_EQ(money->moneyhave, 200);
  EXPECT_EQ(Banknotes(), 10);
  EXPECT_FALSE(effect->IsPlaying()) << "nothing to pay, no effect";
  StepSeconds(2.0f, kDt);
  EXPECT_TRUE(site->isOpen);
  EXPECT_EQ(site->price, 0);
  EXPECT_EQ(money->moneyhave, 200);
}

TEST_F(MoneyStackTest, ASecondPartPaymentWhileTheFirstFliesCompletesThePriceExactly) {
  site->price = 100;
  money->moneyhave = 60;
  money->GiveMoneyToExcavation(site->Object());
  EXPECT_EQ(money->moneyhave, 0);
  Step(3, kDt);
  money->moneyhave = 100;
  money->GiveMoneyToExcavation(site->Object());
  EXPECT_EQ(money->moneyhave, 60) << "only the 40 not yet flying is paid";
  EXPECT_EQ(money->FlyingTo(site->Object()), 100);
  StepSeconds(2.0f, kDt);
  EXPECT_EQ(site->price, 0);
  EXPECT_TRUE(site->isOpen);
  EXPECT_EQ(HiddenUnder(site->Object()), 10);
}

TEST_F(MoneyStackTest, EconomicsKeepsItsBalanceInTheStoreAndTheFirstInstance) {
  Economics& first = world.CreateObject("Bank").Add<Economics>();
  world.CreateObject("Bank2").Add<Economics>();
  EXPECT_EQ(Economics::Instance.Get(), &first);
  world.store().SetInt("Money", 100);
  first.UseMoney(-30);
  EXPECT_EQ(world.store().GetInt("Money"), 70);
  EXPECT_EQ(first.Money(), 70);
  EXPECT_TRUE(first.CanPayPrice(70));
  EXPECT_FALSE(first.CanPayPrice(71));
  EXPECT_EQ(money->moneyhave, 12345) << "the carried balance is another thing";
}

}  // namespace
}  // namespace relic::testing
