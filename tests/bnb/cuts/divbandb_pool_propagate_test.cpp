// Propagation over the pool's cuts: infeasible cuts, bounds fixed by a cut,
// protected cuts left alone, strengthened coefficients with exact values,
// and seeded cuts whose propagation never cuts off a point that meets them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "bnb/cuts/divbandb_pool_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb_state_fixture.h"
#include "bnb_test_model.h"
#include "clib/base/cutpool.h"
#include "cut_test_state.h"
#include "mipbase/bbipdata.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

// One cut of the pool, used both for the cut a test files and for the cut it reads back. The tests
// compare entries as a vector, so the order of the pairs counts as well as their values.
struct PoolCut {
  char sense;
  double rhs;
  std::vector<std::pair<int32_t, double>> entries;
  uint8_t flags = 0;
};

// Flattens the cuts into row-wise arrays, where starts opens with 0 and so holds one element more
// than there are cuts. The pool must be empty beforehand, because the flags are set by position k
// as if cut k of the list sat there. A failed ASSERT leaves only this helper, and the calling test
// runs on.
void file(QuorvModel* m, const std::vector<PoolCut>& cuts) {
  std::vector<int32_t> starts{0}, cols;
  std::vector<double> coef, rhs;
  std::vector<char> sense;
  std::vector<int8_t> act;
  for (const PoolCut& c : cuts) {
    for (auto [j, a] : c.entries) {
      cols.push_back(j);
      coef.push_back(a);
    }
    starts.push_back(static_cast<int32_t>(cols.size()));
    rhs.push_back(c.rhs);
    sense.push_back(c.sense);
    act.push_back(CUT_ACTIVE);
  }
  ASSERT_EQ(cutpool_add_cuts(m, static_cast<int32_t>(cuts.size()), act.data(), sense.data(),
                             starts.data(), coef.data(), cols.data(), rhs.data(), 1),
            0);
  // The add call takes no flags, so cuts with a nonzero flag byte get it in a second step, once
  // they have a position in the pool.
  for (int32_t k = 0; k < static_cast<int32_t>(cuts.size()); ++k) {
    if (cuts[k].flags != 0) {
      ASSERT_EQ(cutpool_set_cut_flags(m, 1, &k, &cuts[k].flags), 0);
    }
  }
}

// Columns x0, x1 integer in [0, 1] and x2 continuous in [0, 1].
TEST(PropagatePoolCuts, Outcomes) {
  // One cut and what the propagation should make of it: want is -1 for a cut that cannot be met, 0
  // for no change and 1 when a bound or a coefficient changed. want_rhs is read only when
  // want_entries is filled.
  struct PropCase {
    const char* name;
    PoolCut cut;
    int want;
    std::vector<double> want_upper;
    std::vector<std::pair<int32_t, double>> want_entries;  // empty: unchanged
    double want_rhs;
  };
  // In the strengthening case x0 = 1 turns x1 - 5 x0 <= 0.5 into x1 <= 5.5, far above the bound 1.
  // With -0.5 it becomes x1 <= 1, while x0 = 0 still gives x1 <= 0.5, so no integer x0 loses a
  // point. A continuous x2 would: at x2 = 0.1 the old cut allows x1 = 1, the new one only 0.55.
  const std::vector<PropCase> cases = {
      {"never violated", {'L', 3, {{0, 1}, {1, 1}}}, 0, {1, 1, 1}, {}, 0},
      {"fixes both at 0", {'L', 0.5, {{0, 1}, {1, 1}}}, 1, {0, 0, 1}, {}, 0},
      {"cannot be met", {'G', 3, {{0, 1}, {1, 1}}}, -1, {1, 1, 1}, {}, 0},
      {"kept cut left alone", {'G', 3, {{0, 1}, {1, 1}}, CUT_FLAG_KEPT}, 0, {1, 1, 1}, {}, 0},
      {"clique cut left alone", {'G', 3, {{0, 1}, {1, 1}}, CUT_FLAG_CLIQUE}, 0, {1, 1, 1}, {}, 0},
      // x1 - 5 x0 <= 0.5: x1 - 0.5 x0 <= 0.5.
      {"negative coefficient strengthened", {'L', 0.5, {{1, 1}, {0, -5}}}, 1, {1, 1, 1},
       {{1, 1}, {0, -0.5}}, 0.5},
      // The same read as a >= cut: -x1 + 5 x0 >= -0.5.
      {"mirrored for a >= cut", {'G', -0.5, {{1, -1}, {0, 5}}}, 1, {1, 1, 1},
       {{1, -1}, {0, 0.5}}, -0.5},
      {"a continuous column keeps its coefficient", {'L', 0.5, {{1, 1}, {2, -5}}}, 0, {1, 1, 1},
       {}, 0},
  };
  for (const PropCase& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    lp.cols = {Col{0, 1, 0, 'I'}, Col{0, 1, 0, 'I'}, Col{0, 1, 0, 'C'}};
    // The model's own row can reach at most 3 against a side of 10, so a changed bound can only
    // come from the cut.
    lp.rows = {Row{'L', 10, {{0, 1}, {1, 1}, {2, 1}}}};
    bnbtest::CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    QuorvModel* m = t.h.get();
    file(m, {c.cut});
    // The word starts nonzero so that its clearing shows, which is expected for each outcome, the
    // infeasible one included.
    int32_t word = 5, room = 0;
    EXPECT_EQ(divbandb_propagate_pool_cuts(&t.s, 0, 1, &word, &room), c.want);
    EXPECT_EQ(word, 0);
    // After an infeasible answer the bounds are not compared, so want_upper has no effect in that
    // case.
    if (c.want >= 0) {
      EXPECT_EQ(std::vector<double>(t.s.col_upper, t.s.col_upper + 3), c.want_upper);
    }
    int32_t nnz = 0;
    const int32_t* cols = nullptr;
    const double* coef = nullptr;
    double rhs = 0;
    ASSERT_EQ(cutpool_get_cut_row(m, 0, nullptr, nullptr, nullptr, &nnz, &cols, &coef, &rhs), 0);
    std::vector<std::pair<int32_t, double>> got;
    for (int32_t e = 0; e < nnz; ++e) got.push_back({cols[e], coef[e]});
    // An unchanged cut must come back bit for bit, hence the exact comparison of entries and
    // right-hand side.
    if (c.want_entries.empty()) {
      EXPECT_EQ(got, c.cut.entries);
      EXPECT_EQ(rhs, c.cut.rhs);
    } else {
      EXPECT_EQ(got, c.want_entries);
      EXPECT_DOUBLE_EQ(rhs, c.want_rhs);
    }
  }
}

// With the delete flag a cut that can never be violated leaves the pool,
// the room grows by it and the caller's word is cleared.
TEST(PropagatePoolCuts, SlackCutsAreRemoved) {
  Lp lp;
  lp.cols = {Col{0, 1, 0, 'I'}, Col{0, 1, 0, 'I'}};
  lp.rows = {Row{'L', 10, {{0, 1}, {1, 1}}}};
  bnbtest::StateFixture f(lp, true);
  ASSERT_EQ(model_ensure_solution(f.h.get()), 0);
  f.s.time_limit = -1;
  // x0 + x1 is at most 2 on these bounds, so a side of 3 can never be violated.
  file(f.h.get(), {PoolCut{'L', 3, {{0, 1}, {1, 1}}}});
  int32_t word = 1, room = 4;
  // The last bound and coefficient stay as they were here; taking the cut out is enough for the
  // answer 1.
  EXPECT_EQ(divbandb_propagate_pool_cuts(&f.s, 1, 1, &word, &room), 1);
  int32_t count = 0;
  ASSERT_EQ(cutpool_get_count(f.h.get(), &count, nullptr), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(room, 5);
  EXPECT_EQ(word, 0);
}

// Of three candidates at x = (1, 0) the two slack cuts go; the tight one
// moves to position 0 with its slack's integer index, the freed positions
// lose theirs, and the counters move by two.
TEST(RemoveSlackCuts, KeptCutsMoveDown) {
  Lp lp;
  lp.cols = {Col{0, 1, 0, 'I'}, Col{0, 1, 0, 'I'}};
  lp.rows = {Row{'L', 10, {{0, 1}, {1, 1}}}};
  bnbtest::StateFixture f(lp, true);
  ASSERT_EQ(model_ensure_solution(f.h.get()), 0);
  BnbState& s = f.s;
  s.time_limit = -1;
  // At x = (1, 0) the slacks are 3 - 1 = 2, 1 - 1 = 0 and 1 + 2 = 3, so only the middle cut is
  // tight.
  file(f.h.get(), {PoolCut{'L', 3, {{0, 1}, {1, 1}}}, PoolCut{'L', 1, {{0, 1}, {1, 1}}},
                   PoolCut{'G', -2, {{0, 1}}}});
  // The slack of pool cut k has its map entry at base + k, behind the columns and the model's
  // rows. The map is grown by three entries before they are written.
  const int32_t base = s.lp.ncols + s.lp.nrows;
  ASSERT_EQ(bbipdata_grow_map(&s.ip, base + 3), 1);
  s.ip.col_to_int[base + 0] = -1;
  s.ip.col_to_int[base + 1] = 1;
  s.ip.col_to_int[base + 2] = 2;
  const double x[2] = {1, 0};
  const int32_t candidates[3] = {0, 1, 2};
  int32_t added = 5, room = 7;
  EXPECT_EQ(divbandb_remove_slack_cuts(&s, 1e-6, &added, &room, x, candidates, 3), 2);
  int32_t count = 0;
  ASSERT_EQ(cutpool_get_count(f.h.get(), &count, nullptr), 0);
  ASSERT_EQ(count, 1);
  double rhs = 0;
  const int32_t k0 = 0;
  // The three right-hand sides differ, so the value 1 identifies the survivor as the former cut 1.
  ASSERT_EQ(cutpool_get_cut_rhs(f.h.get(), 1, &k0, &rhs), 0);
  EXPECT_DOUBLE_EQ(rhs, 1.0);
  // The survivor's entry is not copied as it stands: it read 1 at the old position and reads 0 at
  // the new one.
  EXPECT_EQ(s.ip.col_to_int[base + 0], 0);
  EXPECT_EQ(s.ip.col_to_int[base + 1], -1);
  EXPECT_EQ(s.ip.col_to_int[base + 2], -1);
  EXPECT_EQ(added, 3);
  EXPECT_EQ(room, 9);
}

// Seeded cuts over x0, x1 integer in [-1, 2], x2 integer in [0, 3] and x3
// continuous in [0, 2]: after the propagation every grid point that met the
// cuts still meets them and lies within the bounds; an infeasible answer
// comes only when no point met them.
TEST(PropagatePoolCuts, NoPointIsLost) {
  // The fixed seed makes each run draw the same cuts, so the minimum counts at the end are
  // repeatable.
  bnbtest::CutLcg g{777};
  int strengthened = 0, tightened = 0, infeasible = 0;
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    Lp lp;
    lp.cols = {Col{-1, 2, 0, 'I'}, Col{-1, 2, 0, 'I'}, Col{0, 3, 0, 'I'}, Col{0, 2, 0, 'C'}};
    lp.rows = {Row{'L', 100, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}}};
    bnbtest::CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    std::vector<PoolCut> cuts;
    for (int k = 0; k < 2; ++k) {
      // Sides are multiples of 0.5 and coefficients whole numbers, so activities on the quarter
      // grid are exact in floating point and the 1e-9 tolerance does not blur which points meet a
      // cut.
      PoolCut c{g.next(2) == 0 ? 'L' : 'G', (g.next(21) - 10) * 0.5, {}};
      for (int32_t j = 0; j < 4; ++j) {
        const int a = g.next(9) - 4;
        if (a != 0) c.entries.push_back({j, double(a)});
      }
      // If all four coefficients come out zero, x0 gets a 1, so no cut is filed without entries.
      if (c.entries.empty()) c.entries.push_back({0, 1.0});
      cuts.push_back(c);
    }
    QuorvModel* m = t.h.get();
    file(m, cuts);
    auto meets = [&](const std::vector<double>& p, const std::vector<PoolCut>& cs) {
      for (const PoolCut& c : cs) {
        double act = 0;
        for (auto [j, a] : c.entries) act += a * p[j];
        if (c.sense == 'L' ? act > c.rhs + 1e-9 : act < c.rhs - 1e-9) return false;
      }
      return true;
    };
    // The points are collected against the cuts as drawn, before the propagation: 4 * 4 * 4 * 9 =
    // 576 candidates, with x3 sampled in steps of 0.25.
    std::vector<std::vector<double>> points;
    for (int a = -1; a <= 2; ++a)
      for (int b = -1; b <= 2; ++b)
        for (int z = 0; z <= 3; ++z)
          for (int w = 0; w <= 8; ++w) {
            const std::vector<double> p = {double(a), double(b), double(z), w * 0.25};
            if (meets(p, cuts)) points.push_back(p);
          }
    // The propagation writes the bounds in place, so copies are needed to tell afterwards which
    // ones moved.
    const std::vector<double> lower0(t.s.col_lower, t.s.col_lower + 4);
    const std::vector<double> upper0(t.s.col_upper, t.s.col_upper + 4);
    int32_t word = 0, room = 0;
    // The delete flag is 0, so both cuts keep their positions and cut k can be compared with
    // cuts[k] below.
    const int got = divbandb_propagate_pool_cuts(&t.s, 0, 1, &word, &room);
    if (got < 0) {
      ++infeasible;
      // The check runs one way only: an infeasible answer demands an empty list, but an empty list
      // does not demand an infeasible answer, since x3 is only sampled and propagation may miss a
      // conflict.
      EXPECT_TRUE(points.empty());
      continue;
    }
    std::vector<PoolCut> after;
    for (int32_t k = 0; k < 2; ++k) {
      int32_t nnz = 0;
      const int32_t* cols = nullptr;
      const double* coef = nullptr;
      char sense = 0;
      PoolCut c{};
      ASSERT_EQ(cutpool_get_cut_row(m, k, nullptr, &sense, nullptr, &nnz, &cols, &coef, &c.rhs),
                0);
      c.sense = sense;
      for (int32_t e = 0; e < nnz; ++e) c.entries.push_back({cols[e], coef[e]});
      // Counts cuts, not trials, so one trial can add two; likewise each column with a moved bound
      // adds one to tightened.
      if (c.entries != cuts[k].entries || c.rhs != cuts[k].rhs) ++strengthened;
      after.push_back(c);
    }
    for (int32_t j = 0; j < 4; ++j)
      if (t.s.col_lower[j] != lower0[j] || t.s.col_upper[j] != upper0[j]) ++tightened;
    // Every earlier point must survive both the rewritten cuts and the new bounds. The first one
    // lost ends the whole test.
    for (const auto& p : points) {
      ASSERT_TRUE(meets(p, after));
      for (int32_t j = 0; j < 4; ++j) {
        ASSERT_GE(p[j], t.s.col_lower[j] - 1e-9) << j;
        ASSERT_LE(p[j], t.s.col_upper[j] + 1e-9) << j;
      }
    }
  }
  // Without these minimums the test would also pass if the propagation never changed anything.
  EXPECT_GT(strengthened, 10);
  EXPECT_GT(tightened, 10);
  EXPECT_GT(infeasible, 5);
}

}  // namespace
