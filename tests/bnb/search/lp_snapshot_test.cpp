// The LP-solution snapshot: reduced-cost cleaning by basis status, the
// reduced-cost bound, row duals of nonbasic rows, and the barrier part
// after a simplex solve.
#include <gtest/gtest.h>

#include <vector>

#include "bnb/search/lp_snapshot.h"
#include "bnb_test_model.h"
#include "quorv.h"

namespace {

using bnbtest::Lp;
using bnbtest::ModelHolder;

// min/max x0 + x1 + x2 with x0 + x1 + x2 >= 1 (<= 1 when maximising), x in
// [0, 10] except x2 in [0, inf); solved, then the reduced costs replaced by
// the case's values and a basis with x0 basic loaded.
struct Solved {
  ModelHolder h;
  LpSnapshot snap{};
  explicit Solved(int sense) {
    Lp lp;
    lp.sense = sense;
    lp.cols = {{0, 10, 1.0}, {0, 10, 1.0}, {0, 1e30, 1.0}};
    lp.rows = {{sense == 1 ? 'G' : 'L', 1, {{0, 1}, {1, 1}, {2, 1}}}};
    EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
    int status = 0;
    EXPECT_EQ(QVoptimize(h.get(), 2, &status), 0);
    EXPECT_EQ(lp_snapshot_alloc(&snap, 3, 1, 1, 1), 0);
  }
  ~Solved() { lp_snapshot_free(&snap); }
  void load_reduced_costs(const std::vector<double>& rc, const std::vector<int>& cstat) {
    const int status = 1;
    const double dual[1] = {0.5};
    ASSERT_EQ(QVloadDualSolution(h.get(), &status, nullptr, dual, rc.data(), nullptr), 0);
    const int rstat[1] = {-1};
    ASSERT_EQ(QVloadBasis(h.get(), cstat.data(), rstat), 0);
  }
};

TEST(LpSnapshot, CleaningByStatus) {
  struct Case {
    int sense;
    std::vector<double> rc;
    std::vector<int> cstat;
    std::vector<double> kept;
  };
  const Case cases[] = {
      // Basic column: 5e-7 zeroed; nonbasic at lower with positive rc kept.
      {1, {5e-7, 2e-6, 1e-7}, {0, -1, -1}, {0.0, 2e-6, 1e-7}},
      {1, {2e-6, -1e-7, 0.0}, {0, -1, -1}, {2e-6, 0.0, 0.0}},
      // Maximising: at lower, 1e-7 points away from the bound and goes,
      // -1e-7 stays.
      {-1, {0.0, 1e-7, -1e-7}, {0, -1, -1}, {0.0, 0.0, -1e-7}},
  };
  for (const Case& cs : cases) {
    Solved s(cs.sense);
    s.load_reduced_costs(cs.rc, cs.cstat);
    std::vector<int32_t> work(3);
    EXPECT_EQ(lp_snapshot_take(&s.snap, s.h.get(), 1, work.data()), 0);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(s.snap.reduced_costs[j], cs.kept[j]) << j;
    // Without the basis work the values stay as the model gives them.
    EXPECT_EQ(lp_snapshot_take(&s.snap, s.h.get(), 1, nullptr), 0);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(s.snap.reduced_costs[j], cs.rc[j]) << j;
  }
}

TEST(LpSnapshot, ReducedCostBoundAndDuals) {
  Solved s(1);
  // x2 has no upper bound: its negative reduced cost adds nothing.
  s.load_reduced_costs({2.0, -3.0, -4.0}, {0, -2, -1});
  ASSERT_EQ(lp_snapshot_take(&s.snap, s.h.get(), 1, nullptr), 0);
  // objective - 2 * l0 - (-3) * u1
  EXPECT_DOUBLE_EQ(s.snap.rc_bound, s.snap.objective - 2.0 * 0.0 + 3.0 * 10.0);
  // The row is nonbasic: its dual is copied.
  EXPECT_EQ(s.snap.duals[0], 0.5);
  EXPECT_EQ(s.snap.ipm_valid, 0);  // a simplex solve leaves no barrier solution
  EXPECT_EQ(s.snap.ipm_x, nullptr);
}

}  // namespace
