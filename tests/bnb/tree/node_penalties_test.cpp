// Dual-bound penalties on a solved one-row model whose tableau row is known:
//   y - x1 + x2 + x3 = 0.4,  y integer in [0, 5] basic at 0.4,
//   x1 (cost 1, [0, 10]) prices the up move, x2 (cost 2, [0, 0.2]) and
//   x3 (cost c3) the down move; z an integer column nonbasic at 0.
#include <gtest/gtest.h>

#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "bnb_state_fixture.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using bnbtest::StateFixture;

Lp model(double c3, char x3_type) {
  Lp lp;
  lp.cols = {Col{0, 5, 0, 'I'}, Col{0, 10, 1}, Col{0, 0.2, 2}, Col{0, 10, c3, x3_type},
             Col{0, 3, 1, 'I'}};
  lp.rows = {Row{'E', 0.4, {{0, 1}, {1, -1}, {2, 1}, {3, 1}}}, Row{'L', 3, {{4, 1}}}};
  return lp;
}

struct Solved {
  StateFixture f;
  std::vector<int32_t> iw;
  std::vector<double> dw;
  Solved(double c3, char x3_type) : f(model(c3, x3_type), false) {
    int status = 0;
    // The basis must be the model's own for the tableau rows.
    EXPECT_EQ(QVsetModelIntParameter(f.h.get(), QV_IPARAM_LP_PRELEVEL, 0), 0);
    EXPECT_EQ(QVoptimize(f.h.get(), 0, &status), 0);
    EXPECT_EQ(QVgetObjective(f.h.get(), &f.s.snapshot.objective), 0);
    EXPECT_EQ(QVgetReducedCosts(f.h.get(), f.s.snapshot.reduced_costs), 0);
    f.s.tree.pc_weight_a = f.s.tree.pc_weight_b = 1.0;
    f.s.status = 1;
    f.s.use_cutoff_obj = 0;
    f.s.cutoff = 1e30;
    f.s.root_rc_saved = 0;
    const int32_t n = f.s.lp.ncols, m = f.s.lp.nrows;
    iw.assign(3 * n + 2 * m, 0);
    dw.assign(n + 2 * m, 0.0);
  }
  // Candidates y at 0.4 (and z with a made-up fraction when asked).
  int32_t select(double threshold, bool with_z) {
    std::vector<int32_t> cols = {0}, floors = {0};
    std::vector<double> fracs = {0.4};
    if (with_z) {
      cols.insert(cols.begin(), 4);
      floors.insert(floors.begin(), 0);
      fracs.insert(fracs.begin(), 0.5);
    }
    return node_select_by_penalties(&f.s, static_cast<int32_t>(cols.size()), cols.data(),
                                    threshold, floors.data(), fracs.data(), f.s.ip.pc_down,
                                    f.s.ip.pc_up, iw.data(), dw.data(),
                                    static_cast<int32_t>(iw.size()),
                                    static_cast<int32_t>(dw.size()));
  }
  float pc_down(int32_t j) { return f.s.ip.pc_down[f.k(j)]; }
  float pc_up(int32_t j) { return f.s.ip.pc_up[f.k(j)]; }
  uint8_t& flags(int32_t j) { return f.s.ip.int_flags[f.k(j)]; }
};

TEST(Penalties, RatioTestsGiveThePseudoCosts) {
  struct Case {
    const char* name;
    double c3;
    char x3_type;
    bool x3_flag;    // col flag 0x08 on x3
    double down_pc;  // D / 0.4
  };
  const Case cases[] = {
      // x2's range 0.2 is below f 0.4: D = 2 x 0.2 + 0.2 x 5 = 1.4.
      {"range_below_the_move", 5.0, 'C', false, 1.4 / 0.4},
      // x3 an integer entry (|alpha| 1 >= f): D = min(least simple 0.8, |d| 0.5).
      {"integer_entry_bounds_the_penalty", 0.5, 'I', true, 0.5 / 0.4},
      // Without the flag x3 is priced as continuous: D = 0.4 x 0.5.
      {"integer_without_flag_is_continuous", 0.5, 'I', false, 0.2 / 0.4},
  };
  for (const Case& c : cases) {
    Solved t(c.c3, c.x3_type);
    if (c.x3_flag) t.f.s.lp.col_flags[3] |= 0x08;
    // U = 0.6 x 1: below the threshold 1, so no choice without a target.
    EXPECT_EQ(t.select(1.0, false), -1) << c.name;
    EXPECT_NEAR(t.pc_down(0), c.down_pc, 1e-5) << c.name;
    EXPECT_NEAR(t.pc_up(0), 1.0, 1e-6) << c.name;
    EXPECT_TRUE(t.flags(0) & IP_FLAG_PC_FROM_PENALTY) << c.name;
  }
}

TEST(Penalties, ThresholdAndObservedPseudoCosts) {
  Solved t(5.0, 'C');
  // A nonbasic candidate is passed over and keeps its pseudo-costs; y's
  // smaller penalty 0.6 above the threshold chooses it (position 1).
  t.f.s.ip.pc_down[t.f.k(4)] = 7.0f;
  EXPECT_EQ(t.select(0.5, true), 1);
  EXPECT_FLOAT_EQ(t.pc_down(4), 7.0f);
  EXPECT_FALSE(t.flags(4) & IP_FLAG_PC_FROM_PENALTY);
  // Observed both ways: the pseudo-costs stay.
  Solved u(5.0, 'C');
  u.flags(0) |= IP_FLAG_PC_UP_SEEN | IP_FLAG_PC_DOWN_SEEN;
  u.f.s.ip.pc_up[u.f.k(0)] = 9.0f;
  u.f.s.ip.pc_down[u.f.k(0)] = 8.0f;
  EXPECT_EQ(u.select(1.0, false), -1);
  EXPECT_FLOAT_EQ(u.pc_up(0), 9.0f);
  EXPECT_FLOAT_EQ(u.pc_down(0), 8.0f);
}

TEST(Penalties, WithATarget) {
  struct Case {
    const char* name;
    double cutoff;  // the gap is |0 - cutoff|
    double threshold;
    int32_t expected;
  };
  const Case cases[] = {
      // hi 1.4 beyond the gap 1 and lo 0.6 > 0: decided at once.
      {"larger_side_beyond_the_gap", 1.0, 10.0, 0},
      // Within the gap, lo above the threshold.
      {"smaller_side_above_threshold", 1.5, 0.5, 0},
      // lo 0.6 not above half the gap 2: passed over.
      {"too_small_for_the_gap", 2.0, 10.0, -1},
  };
  for (const Case& c : cases) {
    Solved t(5.0, 'C');
    t.f.s.status = BNB_HAS_INCUMBENT;
    t.f.s.cutoff = c.cutoff;
    t.f.s.best_bound = 0.0;
    EXPECT_EQ(t.select(c.threshold, false), c.expected) << c.name;
  }
}

}  // namespace
