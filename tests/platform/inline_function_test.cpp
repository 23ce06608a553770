// InlineFunction: what fits is kept in place, what does not still works, empties stay empty;
// and the game's handler shape (several handles) reaches a tween without a heap allocation.
#include "platform/inline_function.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

#include "platform/tween.h"
#include "support/alloc_counter.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

TEST(InlineFunctionTest, ACallableThatFitsIsMovedAndCalledWithoutAllocating) {
  const std::array<long, 5> values{1, 2, 3, 4, 5};  // 40 bytes of captures
  const AllocationScope allocations;
  InlineFunction<long(long)> sum = [values](long extra) {
    long total = extra;
    for (long v : values) total += v;
    return total;
  };
  InlineFunction<long(long)> moved = std::move(sum);
  InlineFunction<long(long)> assigned;
  assigned = std::move(moved);
  EXPECT_EQ(allocations.Count(), 0);
  EXPECT_FALSE(sum);
  EXPECT_FALSE(moved);
  ASSERT_TRUE(assigned);
  EXPECT_EQ(assigned(100), 115);
}

TEST(InlineFunctionTest, ALargerCallableLivesOnTheHeapAndIsDestroyedOnce) {
  auto owner = std::make_shared<int>(7);
  const std::weak_ptr<int> watch = owner;
  {
    const std::array<char, 100> padding{};
    InlineFunction<int()> big = [owner, padding] { return *owner + padding[0]; };
    owner.reset();
    InlineFunction<int()> moved = std::move(big);
    EXPECT_EQ(moved(), 7);
    EXPECT_FALSE(watch.expired()) << "the move keeps the one callable";
  }
  EXPECT_TRUE(watch.expired()) << "the callable is destroyed with its last holder";
}

TEST(InlineFunctionTest, EmptySourcesMakeAnEmptyFunctionAndNullEmptiesOne) {
  EXPECT_FALSE(InlineFunction<void()>(std::function<void()>()));
  void (*none)() = nullptr;
  EXPECT_FALSE(InlineFunction<void()>(none));
  EXPECT_FALSE(InlineFunction<void()>(nullptr));

  auto owner = std::make_shared<int>(1);
  const std::weak_ptr<int> watch = owner;
  InlineFunction<void()> held = [owner] {};
  owner.reset();
  held = nullptr;
  EXPECT_FALSE(held);
  EXPECT_TRUE(watch.expired()) << "assigning null destroys the callable";
}

using InlineHandlerTest = WorldTest;

// The shape of the game's handlers: a completion handler carrying four handles (more than
// std::function keeps in place) on a tween made in a warm frame.
TEST_F(InlineHandlerTest, AHandlerWithFourHandlesReachesATweenWithoutAllocating) {
  SceneObject& find = world.CreateObject("Find");
  SceneObject& stand = world.CreateObject("Stand");
  SceneObject& carrier = world.CreateObject("Carrier");
  const Ref<SceneObject> a(find), b(stand), c(carrier), d(find);
  int landed = 0;
  int* count = &landed;
  auto send = [&] {
    Tweens().Jump(find.transform, {1, 0, 0}, 1.0f, 1, 0.1f).OnComplete([a, b, c, d, count] {
      if (a && b && c && d) ++*count;
    });
  };
  send();  // grows the pool once
  Step(10);
  ASSERT_EQ(landed, 1);

  const AllocationScope allocations;
  send();
  Step(10);
  EXPECT_EQ(allocations.Count(), 0);
  EXPECT_EQ(landed, 2);
}

}  // namespace
}  // namespace relic::testing
