// Growth of the model's array families: sizes, initial values, the
// attribute variables kept at the top with every reference to them shifted,
// and capacities that change only when every array of a family could grow.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/memory/blkgrow.h"
#include "engine/memory/blkmem.h"
#include "engine/shell/tlvcontext.h"

namespace {

using namespace telvar;

// A context record with a work array of `words` words and an empty manager.
struct Grow : ::testing::Test {
  std::unique_ptr<TlvContext> ctx = std::make_unique<TlvContext>();
  std::vector<int32_t> words;
  TlvContext &t = *ctx;
  void arena(int32_t n) {
    words.assign(n, 0);
    t.work = words.data();
    t.blocks.totalWords = n;
    intmem(t.blocks);
  }
  void SetUp() override { arena(200000); }
};

TEST_F(Grow, RowArraysTakeASizeOfAtLeast256WithRealEntriesCleared) {
  int32_t st = -1;
  GRWROW(t, 100, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(t.model.rowCapacity, 256);
  for (int32_t k = 0; k < kRowArrays; ++k) {
    const int32_t h = t.model.rowArrays[k];
    ASSERT_GT(h, 0);
    EXPECT_EQ(t.blocks.length(h), k < kRowIntArrays ? 256 : 512) << k;
  }
  RealBlock r(t.work, t.blocks, t.model.rowArrays[9]);
  EXPECT_EQ(r.get(1), 0.0);
  EXPECT_EQ(r.get(256), 0.0);
  GRWROW(t, 1000, st);
  EXPECT_EQ(t.model.rowCapacity, 1000);
  EXPECT_EQ(RealBlock(t.work, t.blocks, t.model.rowArrays[8]).get(1000), 0.0);
}

TEST_F(Grow, VariablesGrowByAtLeast256AndTheTopEntriesMoveUp) {
  int32_t st = -1;
  GRWVR3(t, 10, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(t.model.varCapacity, 256);
  RealBlock value(t.work, t.blocks, t.model.varValue);
  IntBlock link(t.work, t.blocks, t.model.varLink), state(t.work, t.blocks, t.model.varState);
  EXPECT_EQ(value.get(1), kUnsetValue);
  EXPECT_EQ(link.get(256), kUnsetLink);
  EXPECT_EQ(state.get(100), 0);
  EXPECT_EQ(RealBlock(t.work, t.blocks, t.model.varSolution).get(7), 0.0);

  // Two attribute variables at the top (255, 256), referenced by a set and
  // by the open-value lists.
  t.model.topVarCount = 2;
  value.put(255, 5.5);
  value.put(256, 6.5);
  state.put(256, 3);
  link.put(255, 17);
  int32_t count = 2;
  setblk(kTypeInt, count, t.work, t.blocks, t.model.setFirstVar, st);
  t.model.setCount = 2;
  IntBlock first(t.work, t.blocks, t.model.setFirstVar);
  first.put(1, 255);
  first.put(2, 0);
  count = 2;
  setblk(kTypeInt, count, t.work, t.blocks, t.model.askData, st);
  t.model.askDataCount = 1;
  IntBlock(t.work, t.blocks, t.model.askData).put(1, 256);

  GRWVR3(t, 300, st);  // grows by 300
  ASSERT_EQ(st, 0);
  EXPECT_EQ(t.model.varCapacity, 556);
  EXPECT_EQ(value.get(555), 5.5);
  EXPECT_EQ(value.get(556), 6.5);
  EXPECT_EQ(state.get(556), 3);
  EXPECT_EQ(link.get(555), 17);
  EXPECT_EQ(value.get(255), kUnsetValue);  // vacated
  EXPECT_EQ(link.get(255), kUnsetLink);
  EXPECT_EQ(state.get(256), 0);
  EXPECT_EQ(first.get(1), 555);
  EXPECT_EQ(first.get(2), 0);  // not a reference
  EXPECT_EQ(IntBlock(t.work, t.blocks, t.model.askData).get(1), 556);
}

TEST_F(Grow, SetsGrowBy32WithTheirNameBlock) {
  int32_t st = -1;
  GRWSET(t, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(t.model.setCapacity, 32);
  EXPECT_EQ(NameBlock(t.work, t.blocks, t.model.setName).size(), 32);
  EXPECT_EQ(IntBlock(t.work, t.blocks, t.model.setCondStart).size(), 32);
  GRWSET(t, st);
  EXPECT_EQ(t.model.setCapacity, 64);
}

TEST_F(Grow, AFailedResizeLeavesTheCapacity) {
  arena(1000);
  int32_t st = -1;
  GRWROW(t, 10, st);  // 8 x 256 + 2 x 512 words do not fit in 1000
  EXPECT_GT(st, 0);
  EXPECT_EQ(t.model.rowCapacity, 0);
  GRWVR3(t, 10, st);
  EXPECT_EQ(st, 2);
  EXPECT_EQ(t.model.varCapacity, 0);
}

}  // namespace
