// Strong-branching trials on a small solved model whose children are known:
//   min -5 y0 - 4 y1 - 3 y2 - x3 - 2 y4
//   r0: 3 y0 + 2 y1 + 2 y2 + 2 y4 <= 6     r1: x3 + 4 y0 <= 6
//   r2: x3 - y0 <= 3                        r3: y0 + y1 <= 1
//   y binary, x3 integer in [0, 5].
// Down on y0 (y0 = 0): y1 = y2 = y4 = 1, x3 = 3, objective -12, integral.
// Up on y0 (y0 = 1): y1 = 0, y2 = 1, y4 = 0.5, x3 = 2, objective -11.
// x3 is tightened on both sides (3 down, 2 up), y1 on the up side only.
#include <gtest/gtest.h>

#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "bnb_state_fixture.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using bnbtest::StateFixture;

Lp model() {
  Lp lp;
  lp.cols = {Col{0, 1, -5, 'B'}, Col{0, 1, -4, 'B'}, Col{0, 1, -3, 'B'}, Col{0, 5, -1, 'I'},
             Col{0, 1, -2, 'B'}};
  lp.rows = {Row{'L', 6, {{0, 3}, {1, 2}, {2, 2}, {4, 2}}}, Row{'L', 6, {{3, 1}, {0, 4}}},
             Row{'L', 3, {{3, 1}, {0, -1}}}, Row{'L', 1, {{0, 1}, {1, 1}}}};
  return lp;
}

// Everything a trial must leave as it found it.
struct Picture {
  std::vector<int32_t> ilo, iup, minf, maxf;
  std::vector<double> mlo, mup, clo, cup, smin, smax;
  std::vector<uint8_t> flags;
  int32_t next_unused, free_count, entries_used, entry_free_count;
  explicit Picture(const BnbState& s) {
    const int32_t n = s.lp.ncols, m = s.lp.nrows, nint = s.ip.nint;
    ilo.assign(s.ip.int_lower, s.ip.int_lower + nint);
    iup.assign(s.ip.int_upper, s.ip.int_upper + nint);
    flags.assign(s.ip.int_flags, s.ip.int_flags + nint);
    mlo.assign(s.model->lower, s.model->lower + n);
    mup.assign(s.model->upper, s.model->upper + n);
    clo.assign(s.col_lower, s.col_lower + n);
    cup.assign(s.col_upper, s.col_upper + n);
    smin.assign(s.lp.rhs_minus_min, s.lp.rhs_minus_min + m);
    smax.assign(s.lp.rhs_minus_max, s.lp.rhs_minus_max + m);
    minf.assign(s.lp.min_finite, s.lp.min_finite + m);
    maxf.assign(s.lp.max_finite, s.lp.max_finite + m);
    next_unused = s.tree.pool.next_unused;
    free_count = s.tree.pool.free_count;
    entries_used = s.tree.pool.entries_used;
    entry_free_count = s.tree.pool.entry_free_count;
  }
  void expect_same(const Picture& o) const {
    EXPECT_EQ(ilo, o.ilo);
    EXPECT_EQ(iup, o.iup);
    EXPECT_EQ(flags, o.flags);
    EXPECT_EQ(mlo, o.mlo);
    EXPECT_EQ(mup, o.mup);
    EXPECT_EQ(clo, o.clo);
    EXPECT_EQ(cup, o.cup);
    EXPECT_EQ(smin, o.smin);
    EXPECT_EQ(smax, o.smax);
    EXPECT_EQ(minf, o.minf);
    EXPECT_EQ(maxf, o.maxf);
    // Records handed out by the trial are back on the free list.
    EXPECT_EQ(next_unused - free_count, o.next_unused - o.free_count);
    EXPECT_EQ(entries_used - entry_free_count, o.entries_used - o.entry_free_count);
  }
};

struct Trial {
  StateFixture f{model(), true};
  std::vector<int32_t> buffer, list, area, marks, index, pairs;
  int32_t floors[2] = {0, 0};
  double fracs[2] = {0.5, 0.5};
  Trial() {
    BnbState& s = f.s;
    s.status = BNB_NOTHING_KNOWN;
    s.use_cutoff_obj = 0;
    s.cutoff = 1e30;
    s.root_rc_saved = 0;
    s.time_limit = -1;
    s.start_time = timer_now();
    const int32_t n = s.lp.ncols, nint = s.ip.nint;
    buffer.assign(2 * nint, 0);
    list.assign(2 * n + nint, 0);
    area.assign(2 * nint, 0);
    marks.assign(nint, 0);
    index.assign(nint, 0);
    pairs.assign(2 * nint, 0);
    marks[f.k(0)] = 1;  // y0 is the candidate at position 0
    int status = 0;
    EXPECT_EQ(QVoptimize(f.h.get(), 0, &status), 0);
    EXPECT_EQ(QVgetObjective(f.h.get(), &s.snapshot.objective), 0);
  }
  struct Out {
    int result;
    double obj;
    int32_t nfrac, solved, propagated, implied;
    int err;
  };
  Out run(int32_t column, int32_t value, int32_t side, int32_t first, int32_t* implied_count,
          int32_t at_root = 0) {
    Out o{};
    int32_t probe = 0, fixed = 0, integral = 0;
    double dist = 0;
    o.result = node_sb_trial(&f.s, column, value, side, &o.obj, buffer.data(), &o.nfrac,
                             &o.solved, &o.err, list.data(), area.data(), &o.propagated, at_root,
                             &probe, implied_count, index.data(), pairs.data(), marks.data(),
                             &fixed, &integral, &dist, floors, fracs, first);
    o.implied = implied_count != nullptr ? *implied_count : -1;
    return o;
  }
};

TEST(StrongBranchTrial, SidesAreClassifiedAndEverythingIsPutBack) {
  struct Case {
    const char* name;
    int32_t column, value, side;
    int result;
    double obj;
    int32_t nfrac, propagated;
  };
  const Case cases[] = {
      // y0 down: the integral child (-12) is taken as the search's point.
      {"integral_child", 0, 0, 1, 1, -12.0, 0, 1},
      {"fractional_child", 0, 1, 0, 0, -11.0, 1, 1},
      // x3 >= 5 contradicts r2 (x3 <= 3 + y0): closed by the fixing
      // propagation after the rows' own pass.
      {"closed_by_propagation", 3, 5, 0, -1, 0.0, 0, 1},
      // y0 raised beyond its upper bound: the side cannot hold.
      {"crossing_bounds", 0, 2, 0, -1, 0.0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Trial t;
    const Picture before(t.f.s);
    int32_t implied = 0;
    const Trial::Out o = t.run(c.column, c.value, c.side, 1, &implied);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.err, 0);
    EXPECT_EQ(o.propagated, c.propagated);
    if (c.result >= 0) {
      EXPECT_NEAR(o.obj, c.obj, 1e-9);
      EXPECT_EQ(o.nfrac, c.nfrac);
    }
    if (c.result == 1) {
      EXPECT_NEAR(t.f.s.snapshot.objective, -12.0, 1e-9);
      EXPECT_NEAR(t.f.s.snapshot.x[1], 1.0, 1e-9);
      EXPECT_NEAR(t.f.s.snapshot.x[3], 3.0, 1e-9);
    }
    Picture(t.f.s).expect_same(before);
  }
}

TEST(StrongBranchTrial, ImpliedListKeepsBothSidesWithTheLooserBounds) {
  Trial t;
  const Picture before(t.f.s);
  int32_t implied = 0;
  const int32_t kx = t.f.k(3), ky1 = t.f.k(1);
  // Up first: x3 <= 2 and y1 = 0.
  t.run(0, 1, 0, 1, &implied);
  bool x3_listed = false, y1_listed = false;
  for (int32_t i = 0; i < implied; ++i) {
    if (t.index[i] == kx) {
      x3_listed = true;
      EXPECT_EQ(t.pairs[2 * i + 1], 2);
    }
    if (t.index[i] == ky1) y1_listed = true;
  }
  EXPECT_TRUE(x3_listed);
  EXPECT_TRUE(y1_listed);
  // Down second: x3 <= 3; y1 is free again and leaves the list.
  t.run(0, 0, 1, 0, &implied);
  ASSERT_EQ(implied, 1);
  EXPECT_EQ(t.index[0], kx);
  EXPECT_EQ(t.pairs[0], 0);
  EXPECT_EQ(t.pairs[1], 3);
  Picture(t.f.s).expect_same(before);
}

TEST(StrongBranchTrial, ASideAtTheCurrentBoundMakesNoRecord) {
  Trial t;
  // y0's lower bound is already 0: raising it to 0 changes nothing, and the
  // child is the node's own LP.
  const int32_t used_before = t.f.s.tree.pool.next_unused;
  int32_t implied = 5;
  double root = t.f.s.snapshot.objective;
  const Trial::Out o = t.run(0, 0, 0, 1, &implied);
  EXPECT_EQ(t.f.s.tree.pool.next_unused, used_before);
  EXPECT_GE(o.result, 0);
  EXPECT_NEAR(o.obj, root, 1e-9);
}

// A solve that always reports the time limit.
int time_out(QuorvModel*, int, void*) { return QVERR_TIME_LIMIT; }

TEST(StrongBranchTrial, OwnAllowanceAgainstTheSearchLimit) {
  struct Case {
    const char* name;
    int32_t at_root;
    int32_t time_limit;
    int result;
  };
  const Case cases[] = {
      // Below the root without a search limit the deadline is the trial's own.
      {"own_allowance", 0, -1, -4},
      // A search limit of one second is reached before any allowance.
      {"search_limit_below_root", 0, 1, -3},
      // At a root the trial runs under the search's limit.
      {"search_limit_at_root", 1, -1, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Trial t;
    const Picture before(t.f.s);
    t.f.s.time_limit = c.time_limit;
    bandb_set_optimize_hook(time_out, nullptr);
    const Trial::Out o = t.run(0, 1, 0, 1, nullptr, c.at_root);
    bandb_set_optimize_hook(nullptr, nullptr);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.err, 0);
    t.f.s.time_limit = -1;
    Picture(t.f.s).expect_same(before);
  }
}

}  // namespace
