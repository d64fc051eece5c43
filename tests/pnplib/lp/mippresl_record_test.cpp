// The presolve record's undo stacks: growth by half plus the request, the
// walker that steps a stack by its record lengths, and a failed growth that
// abandons the LP presolve with 2001 instead of leaving a record that cannot
// be replayed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippre.h"
#include "quorv.h"
#include "solve/solve_frame.h"

namespace {

struct RecordGuard {
  PresolveRecord r{};
  ~RecordGuard() { mippresl_free_record(&r); }
};

TEST(PresolveRecordStacks, GrowByHalfTheCapacityPlusTheRequest) {
  const struct {
    int32_t cap, count, request, grownTo;
  } cases[] = {
      {10, 8, 2, 18},  // 10 is not above 8 + 2: (30 + 2) / 2 + 2
      {10, 7, 2, 10},  // room enough: no growth
      {0, 0, 5, 6},    // an empty record: (0 + 2) / 2 + 5
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cap * 100 + c.count);
    RecordGuard g;
    ASSERT_EQ(mippresl_init_record(&g.r, c.cap), 1);
    g.r.int_count = g.r.real_count = c.count;
    int32_t* ints = mippresl_reserve_ints(&g.r, c.request);
    double* reals = mippresl_reserve_reals(&g.r, c.request);
    ASSERT_NE(ints, nullptr);
    ASSERT_NE(reals, nullptr);
    EXPECT_EQ(g.r.int_cap, c.grownTo);
    EXPECT_EQ(g.r.real_cap, c.grownTo);
    EXPECT_EQ(g.r.int_count, c.count + c.request);
    EXPECT_EQ(ints, g.r.int_stack + c.count);
  }
}

TEST(PresolveRecordStacks, FailedGrowthLeavesTheStackAsItWas) {
  RecordGuard g;
  ASSERT_EQ(mippresl_init_record(&g.r, 4), 1);
  g.r.int_stack[0] = 77;
  g.r.int_count = 1;
  mippresl_fail_growth_after(1);
  EXPECT_EQ(mippresl_reserve_ints(&g.r, 10), nullptr);
  mippresl_fail_growth_after(0);
  EXPECT_EQ(g.r.int_count, 1);
  EXPECT_EQ(g.r.int_cap, 4);
  EXPECT_EQ(g.r.int_stack[0], 77);
}

// Pushes one LP record of the given ints and reals.
void push(PresolveRecord* r, std::vector<int32_t> ints, std::vector<double> reals) {
  int32_t* i = mippresl_reserve_ints(r, static_cast<int32_t>(ints.size()));
  ASSERT_NE(i, nullptr);
  std::memcpy(i, ints.data(), ints.size() * sizeof(int32_t));
  if (reals.empty()) return;
  double* d = mippresl_reserve_reals(r, static_cast<int32_t>(reals.size()));
  ASSERT_NE(d, nullptr);
  std::memcpy(d, reals.data(), reals.size() * sizeof(double));
}

TEST(PresolveRecordStacks, WalkerStepsEveryLpRecordTypeDownToZero) {
  RecordGuard g;
  ASSERT_EQ(mippresl_init_record(&g.r, 0), 1);
  push(&g.r, {3, 2}, {});                                       // row removed
  push(&g.r, {4, 1, 1, 14}, {});                                // slack column
  push(&g.r, {0, 2, -1, 0, 2, -1, 5, 3}, {1, 2, 0, 4, 1, 9});   // fixed column, 2 rows
  push(&g.r, {1, 1, 1, ~1, -1, 1, 3}, {2, 0, 4, 1, 2});         // complemented count
  push(&g.r, {0, 1, 2, 2, 2, 0, -1, 0, 5}, {1, 1, 3, 2, 7, 5, 0});  // substitution
  push(&g.r, {0, 1, 3, 2, 2, 1, 0, 1, 0, 5},
       {1, 1, 3, 2, 1, 5, 0, 2, 7, 5});                         // with a partner
  push(&g.r, {0, 1, 8}, {1, 0, 4, 2, 2, 1});                    // merged columns
  push(&g.r, {0, 1, 2, -1, 0, 12}, {1, 1});                      // row kept for postsolve
  push(&g.r, {0, 1, 2, 2, 1, 2, 0, 12}, {1, 1, 1});              // with a second row
  push(&g.r, {0, 1, 2, 0, 1, -1, 13}, {2});                     // duplicate rows
  push(&g.r, {1, 0, 4, 15}, {1, 0});                            // slack folded
  push(&g.r, {0, 1, 2, 2, 2, 0, ~3, 0, 16}, {1, 1, 3, 2, 1, 5, 0, 9});  // quadratic coupling
  push(&g.r, {0, 1, 2, 3, 6}, {});                              // column map
  push(&g.r, {0, 1, 2, 3, 11}, {});                             // row map
  int32_t records = 0;
  EXPECT_EQ(mippresl_walk_stack(&g.r, 1, &records), 1);
  EXPECT_EQ(records, 14);
  // A type the LP stack does not know stops the walk.
  push(&g.r, {0, 9}, {1});
  EXPECT_EQ(mippresl_walk_stack(&g.r, 1, &records), 0);
  EXPECT_EQ(records, 0);
}

// The LP presolve of a model whose every undo push needs the stacks to grow:
// a failed growth at any point abandons it with 2001, and the frame reports
// the error instead of replaying what was recorded.
TEST(PresolveRecordStacks, FailedGrowthAbandonsThePresolve) {
  int code = -1;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  ASSERT_NE(env, nullptr);
  // min x + y + z + w  s.t.  x + y + z + w = 4 (E), x + y <= 3, z - w >= -1, y = 1
  const double c[] = {1, 1, 1, 1}, b[] = {4, 3, -1, 1};
  const int starts[] = {0, 3, 6, 8, 10};
  const int rows[] = {0, 1, 3, 0, 1, 3, 0, 2, 0, 2};
  const double a[] = {1, 1, 1, 1, 1, 0, 1, 1, 1, -1};
  const double lo[] = {0, 0, 0, 0}, up[] = {10, 10, 10, 10};
  bool sawFailure = false, sawSuccess = false;
  for (int n = 1; n <= 40; ++n) {
    SCOPED_TRACE(n);
    QuorvModel* m = QVcreateModel(env, &code);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(QVloadLPData(m, 4, 4, 1, 0.0, c, b, "ELGE", 10, starts, nullptr, a, rows, lo, up),
              0);
    mippresl_fail_growth_after(n);
    int status = -1;
    const int rc = QVoptimize(m, 0, &status);
    mippresl_fail_growth_after(0);
    if (rc == 2001) {
      sawFailure = true;
      EXPECT_EQ(solve_frame_presolve_record(m), nullptr);
      EXPECT_EQ(solve_frame_presolved_child(m), nullptr);
    } else {
      ASSERT_EQ(rc, 0);
      EXPECT_EQ(status, QV_STATUS_OPTIMUM);
      sawSuccess = true;
      if (const PresolveRecord* kept = solve_frame_presolve_record(m)) {
        EXPECT_EQ(mippresl_walk_stack(kept, 1, nullptr), 1);
      }
    }
    QVdeleteModel(&m);
  }
  EXPECT_TRUE(sawFailure);
  EXPECT_TRUE(sawSuccess);
  QVdeleteEnv(&env);
}

}  // namespace

namespace {

// The MIP pushers on the presolve copy of a small model: columns x0, x1, x2,
// rows r0: x0 + x1 + x2 = 6 and r1: 2 x0 - x2 <= 4.
class MipPushers : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
    const double c[] = {1, 2, 3}, b[] = {6, 4}, lo[] = {0, 0, 0}, up[] = {5, 5, 5};
    const int starts[] = {0, 2, 3, 5}, rows[] = {0, 1, 0, 0, 1};
    const double a[] = {1, 2, 1, 1, -1};
    ASSERT_EQ(QVloadLPData(model_, 2, 3, 1, 0.0, c, b, "EL", 5, starts, nullptr, a, rows, lo, up),
              0);
    ASSERT_EQ(bblpdata_build(model_, 0, 1, &lp_, 0, 0, 0, 1e-12, 0, 0), 0);
    std::vector<double> scratch(16);
    ASSERT_EQ(bblpdata_init_activities(&lp_, model_, scratch.data(), 0, nullptr, nullptr, nullptr),
              1);
    lower_ = {0, 0, 0};
    upper_ = {5, 5, 5};
    rhs_ = {6, 4};
    cost_ = {1, 2, 3};
    nrows_ = {2, 1, 2};
    flag_ = {0, 0, 0};
    work_ = MipPresolveWork{flag_.data(), lower_.data(), upper_.data(), rhs_.data(),
                            cost_.data(), nrows_.data(), &lp_, nullptr, nullptr, &record_,
                            nullptr, 0};
    ASSERT_EQ(mippresl_init_record(&record_, 0), 1);
  }
  void TearDown() override {
    mippresl_free_record(&record_);
    bblpdata_free(&lp_);
    QVdeleteEnv(&env_);
  }
  SparseVec column(int32_t j) const {
    const LMatrix* cm = lp_.col_matrix;
    return SparseVec{cm->start[j + 1] - cm->start[j], cm->index + cm->start[j],
                     cm->value + cm->start[j]};
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
  BbLpData lp_{};
  PresolveRecord record_{};
  MipPresolveWork work_{};
  std::vector<double> lower_, upper_, rhs_, cost_;
  std::vector<int32_t> nrows_;
  std::vector<uint8_t> flag_;
  PresolveCounts counts_{2, 3, 3, 0, 5};
};

TEST_F(MipPushers, IntegerColumnBeyondTheIntegerRangeIsFixedAtItsRealValue) {
  lower_[0] = upper_[0] = 3e9;
  const SparseVec col = column(0);
  ASSERT_EQ(mippresl_push_fix_integer_column(&work_, &record_, 0, &counts_, &col), 1);
  ASSERT_EQ(record_.int_count, 2);
  EXPECT_EQ(record_.int_stack[0], 0);
  EXPECT_EQ(record_.int_stack[1], POSTSOLVE_FIX_VALUE);
  ASSERT_EQ(record_.real_count, 1);
  EXPECT_EQ(record_.real_stack[0], 3e9);
  EXPECT_EQ(counts_.int_cols, 2);
  EXPECT_EQ(counts_.cols, 2);
  EXPECT_EQ(counts_.nonzeros, 3);
  EXPECT_EQ(nrows_[0], -1);
  EXPECT_DOUBLE_EQ(rhs_[0], 6 - 3e9);
  EXPECT_DOUBLE_EQ(rhs_[1], 4 - 6e9);
  EXPECT_DOUBLE_EQ(lp_.obj_const, 3e9);
  // A second fix of the removed column does nothing.
  ASSERT_EQ(mippresl_push_fix_integer_column(&work_, &record_, 0, &counts_, &col), 1);
  EXPECT_EQ(record_.int_count, 2);
}

TEST_F(MipPushers, SubstitutionThroughARowOfRemovedColumnsKeepsOnlyItsOwnData) {
  nrows_[1] = nrows_[2] = -1;
  ASSERT_EQ(mippresl_push_column_substitution(&work_, &record_, &lp_, lower_.data(),
                                              upper_.data(), nullptr, rhs_.data(), nrows_.data(),
                                              0, 0, 0, 2.0, &counts_, 0),
            1);
  EXPECT_EQ(std::vector<int32_t>(record_.int_stack, record_.int_stack + record_.int_count),
            (std::vector<int32_t>{0, 0, 0, 5}));
  EXPECT_EQ(std::vector<double>(record_.real_stack, record_.real_stack + record_.real_count),
            (std::vector<double>{2, 6, 0, 5}));
  // The MIP replay of it: x0 = 6 / 2.
  record_.orig_cols = record_.reduced_cols = 3;
  std::vector<double> x{9, 9, 9};
  int err = -1;
  EXPECT_EQ(mippre_postsolve_point(&record_, nullptr, x.data(), nullptr, &err), 0);
  EXPECT_EQ(x[0], 3);
}

}  // namespace
