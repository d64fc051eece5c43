// Reactivation of inactive pool cuts that a node's point violates.
#include <gtest/gtest.h>

#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_reactivate_cuts.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/cutpool.h"
#include "cut_test_state.h"

namespace {

using bnbtest::Col;
using bnbtest::CutTestState;
using bnbtest::Lp;
using bnbtest::Row;

Lp two_binaries() {
  Lp lp;
  lp.cols = {Col{0, 1, -1, 'B'}, Col{0, 1, -1, 'B'}, Col{0, 1, -1, 'B'}};
  lp.rows = {Row{'L', 2, {{0, 1}, {1, 1}, {2, 1}}}};
  return lp;
}

int8_t active_of(CutTestState& t, int32_t k) {
  std::vector<int8_t> active(8);
  int32_t count = 0;
  cutpool_get_count(t.h.get(), &count, active.data());
  return active[k];
}

// Cuts x0 + x1 <= rhs over the three binaries, each left inactive.
void file_inactive(CutTestState& t, const std::vector<double>& rhs) {
  ASSERT_EQ(cutpool_grow(t.h.get(), 8, 0), 0);
  for (double r : rhs) {
    const int32_t idx[2] = {0, 1};
    const double val[2] = {1, 1};
    int32_t count = 0;
    ASSERT_EQ(divbandb_add_cut(&t.s, 5, 1, 1e-10, r, 2, idx, val, &count, 0, nullptr, 0, "LIFT"),
              1);
  }
  int32_t n = 0;
  cutpool_get_count(t.h.get(), &n, nullptr);
  std::vector<int32_t> all(n);
  for (int32_t k = 0; k < n; ++k) all[k] = k;
  ASSERT_EQ(cutpool_deactivate_cuts(t.h.get(), n, all.data()), 0);
}

TEST(ReactivateCuts, OnlyClearlyViolatedCutsComeBack) {
  CutTestState t(two_binaries());
  ASSERT_TRUE(t.ok);
  // At x = (0.8, 0.8, 0): activity 1.6. The first cut is violated by 0.6,
  // the second by 0.0004 (below the tolerance), the third holds.
  file_inactive(t, {1.0, 1.5996, 1.7});
  const double x[3] = {0.8, 0.8, 0.0};
  std::vector<int32_t> list(3, -1);
  int err = -1;
  EXPECT_EQ(divbandb_reactivate_violated_cuts(&t.s, x, &err, list.data(), 3), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(list[0], 0);
  EXPECT_NE(active_of(t, 0), CUT_INACTIVE);
  EXPECT_EQ(active_of(t, 1), CUT_INACTIVE);
  EXPECT_EQ(active_of(t, 2), CUT_INACTIVE);

  // Nothing left to take back: 0, and the error word is cleared.
  err = -1;
  EXPECT_EQ(divbandb_reactivate_violated_cuts(&t.s, x, &err, list.data(), 3), 0);
  EXPECT_EQ(err, 0);
}

TEST(ReactivateCuts, NoRoomOrNoPointTakesNothingBack) {
  CutTestState t(two_binaries());
  ASSERT_TRUE(t.ok);
  file_inactive(t, {1.0});
  const double x[3] = {0.8, 0.8, 0.0};
  std::vector<int32_t> list(1, -1);
  int err = -1;
  EXPECT_EQ(divbandb_reactivate_violated_cuts(&t.s, x, &err, list.data(), 0), 0);
  EXPECT_EQ(divbandb_reactivate_violated_cuts(&t.s, nullptr, &err, list.data(), 1), 0);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(active_of(t, 0), CUT_INACTIVE);
}

}  // namespace
