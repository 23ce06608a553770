// The ticket cash pile: the models it shows as tickets land, and handing the sum over to
// the player's balance.
#include "money/cash_stack.h"

#include <gtest/gtest.h>

#include <string>

#include "money/money_stack.h"
#include "platform/ui.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

// Pays tickets into a cash pile and hands the sum to the player, checking the models shown, the
// balance and the banknotes that appear. The scene is generated with a pile of ten models and a
// player who starts with 100. Frames last 1/64 s, which a float holds exactly, so summed frame
// times do not drift.
constexpr float kDt = 1.0f / 64.0f;

// Writes each model twice under the same name: as the path "Pile/M0" in the pile's list and as the
// hidden child "M0" it refers to. The comma goes in front of every entry but the first, which
// keeps the JSON valid, also for 0 models.
std::string PileScene(int models) {
  std::string list;
  std::string children;
  for (int i = 0; i < models; ++i) {
    const std::string name = "M" + std::to_string(i);
    list += std::string(i ? ", " : "") + "\"Pile/" + name + "\"";
    children += std::string(i ? ", " : "") + R"({"name": ")" + name + R"(", "active": false})";
  }
  return R"({"objects": [
    {"name": "Player", "components": [
      {"type": "CapsuleCollider"},
      {"type": "FindsController", "moneyPlace": "Player/MoneyPlace", "jumpForceMoney": 1,
       "jumpDurationMoney": 0.5, "moneyTemplate": "@Banknote", "moneyOnStart": 100,
       "findsStack": "Player/Stack", "workerPlace": "Player"},
      {"type": "MoneyStack", "moneyTxt": "Player/Label"}, {"type": "WorkerStack"}],
     "children": [{"name": "MoneyPlace", "position": [0, 2, 0]},
                  {"name": "Stack", "components": [{"type": "FindsStack"}]},
                  {"name": "Label", "components": [{"type": "Text"}]}]},
    {"name": "Pile", "tag": "Cash", "position": [4, 0, 0],
     "components": [{"type": "CashStack", "moneyList": [)" + list + R"(]}],
     "children": [)" + children + R"(]}
  ]})";
}

class CashStackTest : public AssetWorldTest {
 protected:
  CashStackTest() {
    assets.Write("templates/Banknote.json", R"({"name": "Banknote"})");
    assets.Write("scenes/Pile.json", PileScene(10));
  }
  void SetUp() override {
    Load("Pile");
    // The first frame starts the components, which gives the player the opening balance before a
    // test reads it.
    Step(1, kDt);
    pile = world.Find("Pile")->Get<CashStack>();
    money = world.Find("Player")->Get<MoneyStack>();
  }
  void TearDown() override { ExpectNoErrorLines(); }
  int ShownModels() const {
    int shown = 0;
    for (const Ref<SceneObject>& model : pile->moneyList) shown += model->ActiveSelf() ? 1 : 0;
    return shown;
  }
  int Banknotes() const {
    int count = 0;
    // Objects already being destroyed can still be listed, so they are left out of the count.
    world.ForEachObject([&](SceneObject& o) { count += o.name == "Banknote" && !o.IsDestroying(); });
    return count;
  }

  CashStack* pile = nullptr;
  MoneyStack* money = nullptr;
};

TEST_F(CashStackTest, PaymentsShowModelsUpToThePilesSizeAndHandOverTheWholeSum) {
  struct Case {
    int payments;
    int shown;
    int banknotes;
  };
  // The models shown stop at the pile's ten while the sum goes on: 15 payments show 10 and hand
  // over 15. The banknotes match one for each full five payments: 15 give 3, 3 give none, 10 give
  // 2.
  const Case cases[] = {{15, 10, 3}, {3, 3, 0}, {10, 10, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payments);
    // The balance carries over from case to case, 100, 115, 118, 128, so each one is measured from
    // its own start.
    const int before = money->moneyhave;
    for (int i = 0; i < c.payments; ++i) pile->MakePayment();
    EXPECT_EQ(pile->totalCash, c.payments);
    EXPECT_EQ(pile->indexList, c.shown);
    EXPECT_EQ(ShownModels(), c.shown);

    pile->GiveMoneyToPlayer();
    EXPECT_EQ(money->moneyhave, before + c.payments);
    EXPECT_EQ(Banknotes(), c.banknotes);
    EXPECT_EQ(pile->totalCash, 0);
    EXPECT_EQ(pile->indexList, 0);
    EXPECT_EQ(ShownModels(), 0);
    // Gives the banknotes time to finish their 0.5 s jump and go; leftovers would be counted in
    // the next case, which expects none.
    StepSeconds(2.0f, kDt);
  }
}

TEST_F(CashStackTest, BumpingIntoAnEmptyPileChangesNothing) {
  Text& label = *world.Find("Player/Label")->Get<Text>();
  // A marker text that any running counter would overwrite, so it also shows a count that ends on
  // the same balance.
  label.text = "untouched";
  pile->GiveMoneyToPlayer();
  StepSeconds(2.0f, kDt);
  EXPECT_EQ(money->moneyhave, 100);
  EXPECT_EQ(label.text, "untouched") << "no counter runs";
}

}  // namespace
}  // namespace relic::testing
