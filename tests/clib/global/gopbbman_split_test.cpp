// Box splitting: the children of every branch type and decomposition point
// mode, their order, points and statuses, and the restored current box.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "clib/global/gopbbman_box_store.h"
#include "clib/global/gopbbman_branch.h"

namespace {

using Ranges = std::vector<std::pair<double, double>>;

// One row of the split table. l, u and v fill coordinate 1 of a two-column box, while type, z,
// mode and B go unchanged into the branch call. The children are listed in the order in which the
// store must receive them, so a changed order fails even if the ranges are right.
struct SplitCase {
  const char* name;
  int32_t type;
  int32_t mode;
  double l, u, z, v, B;
  Ranges children;
  std::vector<double> points;  // point[k] of each child; empty: all v
};

class GopSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(GopSplit, ChildrenInOrder) {
  const SplitCase& c = GetParam();
  GopBoxStore* store = nullptr;
  GopBoxStore* curr = nullptr;
  ASSERT_EQ(gopbbman_box_store_new(&store, 1, 2), 0);
  ASSERT_EQ(gopbbman_box_store_new(&curr, 1, 2), 0);
  // Coordinate 0 is never branched on. Its range [-7, 7], the ceiling 9 and the status 4 are there
  // to show what the children inherit.
  const double l[] = {-7, c.l}, u[] = {7, c.u}, p[] = {1, c.v}, ceil = 9;
  const int32_t status = 4;
  gopbbman_box_set(curr, 2, nullptr, nullptr, l, u, p, &ceil, nullptr, &status);
  double eval[2];
  ASSERT_EQ(gopbbman_branch_box(store, curr, 1, c.type, c.z, c.mode, c.B, 1e-10, 1e-7, nullptr,
                                nullptr, 0, eval, nullptr, nullptr, c.v),
            0);
  // last is the index of the last box, so the count is last + 1. A mismatch has to end the test
  // here, because the loop below indexes the expected children by i.
  ASSERT_EQ(store->last + 1, static_cast<int32_t>(c.children.size())) << c.name;
  for (int32_t i = 0; i <= store->last; ++i) {
    // Boxes lie one after another with two columns each, so coordinate 1 of child i is at i * 2 +
    // 1.
    const double lo = store->lower[i * 2 + 1];
    const double hi = store->upper[i * 2 + 1];
    EXPECT_DOUBLE_EQ(lo, c.children[i].first) << c.name << " child " << i;
    EXPECT_DOUBLE_EQ(hi, c.children[i].second) << c.name << " child " << i;
    EXPECT_LE(lo, hi) << c.name;
    EXPECT_GE(lo, c.l) << c.name;
    EXPECT_LE(hi, c.u) << c.name;
    EXPECT_EQ(store->lower[i * 2], -7);  // other coordinates are copied
    EXPECT_EQ(store->ceiling[i], 9);
    // Points are compared only for cases that list them.
    if (!c.points.empty()) {
      EXPECT_DOUBLE_EQ(store->point[i * 2 + 1], c.points[i]) << c.name;
    }
  }
  // The current box is back as it came, with point[k] = v.
  EXPECT_EQ(curr->lower[1], c.l);
  EXPECT_EQ(curr->upper[1], c.u);
  EXPECT_EQ(curr->point[1], c.v);
  EXPECT_EQ(curr->mptype[0], 4);
  EXPECT_EQ(curr->ceiling[0], 9);
  gopbbman_box_store_free(store);
  gopbbman_box_store_free(curr);
}

// Worked cuts: mode 3 shifts the cut by a tenth, from 2 to 2.2 or from 0.9 to 0.81. Mode 4 first
// keeps the side [5, 10] whole and then cuts the rest [0, 5] at 4.5; with v = -2 the rest [-10,
// -2] is cut at its middle, -6. Type 4 puts a band of 0.1 around 3, which gives three children,
// and type 3 also cuts that band at 3, which gives four.
INSTANTIATE_TEST_SUITE_P(
    Types, GopSplit,
    ::testing::Values(
        SplitCase{"type 0 mode 0", 0, 0, 2, 6, 0, 3, 1e-6, {{2, 4}, {4, 6}}, {}},
        SplitCase{"type 1 at a bound: the middle", 1, 1, 0, 1, 0, 0.3, 1e-6, {{0, 0.5}, {0.5, 1}}, {}},
        SplitCase{"type 1 inside", 1, 1, 0, 1, 0.25, 0.3, 1e-6, {{0, 0.25}, {0.25, 1}}, {}},
        SplitCase{"type 0 mode 1 near a bound", 0, 1, 0, 1, 0, 5e-7, 1e-6, {{0, 0.5}, {0.5, 1}}, {}},
        SplitCase{"type 0 mode 1 at v", 0, 1, 0, 1, 0, 0.3, 1e-6, {{0, 0.3}, {0.3, 1}}, {}},
        SplitCase{"type 0 mode 3 near the lower bound", 0, 3, 0, 6, 0, 2, 1e-6, {{0, 2.2}, {2.2, 6}}, {}},
        SplitCase{"type 0 mode 3 near the upper bound", 0, 3, 0, 1, 0, 0.9, 1e-6, {{0, 0.81}, {0.81, 1}}, {}},
        SplitCase{"type 0 mode 4", 0, 4, 0, 10, 0, 5, 1e-6, {{5, 10}, {0, 4.5}, {4.5, 5}}, {}},
        SplitCase{"type 0 mode 4, v negative: the rest split at its middle", 0, 4, -10, 10, 0, -2, 1e-6,
                  {{-2, 10}, {-10, -6}, {-6, -2}}, {}},
        SplitCase{"type 4 inside", 4, 1, 0, 10, 3, 3, 0.1, {{0, 2.9}, {2.9, 3.1}, {3.1, 10}}, {}},
        SplitCase{"type 3 inside", 3, 1, 0, 10, 3, 3, 0.1, {{0, 2.9}, {2.9, 3}, {3, 3.1}, {3.1, 10}}, {}},
        SplitCase{"type 3 at the upper bound: never the ends alone", 3, 1, 0, 0.5, 0.5, 0.2, 0.5,
                  {{0, 0.25}, {0.25, 0.5}}, {}},
        SplitCase{"type 2 leaves the band out", 2, 1, -1, 1, 0, 0.5, 1e-6, {{-1, -1e-6}, {1e-6, 1}}, {}},
        SplitCase{"type 2 at the lower bound", 2, 1, 0, 1, 0, 0.5, 1e-6, {{1e-6, 1}}, {}},
        SplitCase{"type 5 at the lower bound", 5, 1, 0, 4, 0, 1, 1e-6, {{1e-7, 4}, {0, 0}}, {1, 0}},
        SplitCase{"type 5 inside: at 0", 5, 1, -2, 4, 1, 1, 1e-6, {{-2, 0}, {0, 4}}, {}},
        SplitCase{"split at 0 with 0 outside: the middle", 7, 1, 2, 6, 0, 3, 1e-6, {{2, 4}, {4, 6}}, {}},
        SplitCase{"split at 0 with 0 at a bound: the middle", 0, 9, 0, 6, 0, 3, 1e-6, {{0, 3}, {3, 6}}, {}}));

// At z = 0, the lower bound, the split gives the open side first and then the single point 0. The
// parent's point 1 lies in the first child, which keeps status 4, but not in the second, whose
// status becomes 3.
TEST(GopSplitStatus, SinglePointChildOfAnIfSplit) {
  GopBoxStore* store = nullptr;
  GopBoxStore* curr = nullptr;
  ASSERT_EQ(gopbbman_box_store_new(&store, 1, 1), 0);
  ASSERT_EQ(gopbbman_box_store_new(&curr, 1, 1), 0);
  const double l = 0, u = 4, p = 1;
  const int32_t status = 4;
  gopbbman_box_set(curr, 1, nullptr, nullptr, &l, &u, &p, nullptr, nullptr, &status);
  double eval[1];
  ASSERT_EQ(gopbbman_branch_box(store, curr, 0, GOP_BRANCH_IF, 0, 1, 1e-6, 1e-10, 1e-7, nullptr,
                                nullptr, 0, eval, nullptr, nullptr, 1),
            0);
  EXPECT_EQ(store->mptype[0], 4);  // [D, 4] with point 1
  EXPECT_EQ(store->mptype[1], 3);  // [0, 0]: its point moved from v
  gopbbman_box_store_free(store);
  gopbbman_box_store_free(curr);
}

}  // namespace
