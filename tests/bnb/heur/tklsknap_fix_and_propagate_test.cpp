// The fix-and-propagate search: completion of the columns it does not fix,
// its edge cases, the bounds it gives back, and its answers against
// enumeration on seeded binary models, alone and as solver type 2.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bnb/heur/tklsknap_fix_and_propagate.h"
#include "bnb_state_fixture.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

const Col kBin{0, 1, 0, 'I'};

// Work arrays of the sizes the search asks for, and its outputs.
struct Search {
  std::vector<int32_t> iwork;
  std::vector<double> dwork, best;
  int32_t status = -1, found = -1;
  double value = 0.0;
  int rc = -1;
  int run(BnbState* s, int32_t no_cutoff, int32_t stop_at_first = 0, const double* x = nullptr) {
    const int32_t n = s->lp.ncols, m = s->lp.nrows, nint = s->ip.nint;
    iwork.assign(static_cast<size_t>(3 * n + m + 4 * nint + 8), 0);
    dwork.assign(static_cast<size_t>(n + std::max(m, 2 * nint) + 8), 0.0);
    best.assign(static_cast<size_t>(n), 0.0);
    rc = tklsknap_fix_and_propagate_search(s, x, nullptr, &status, iwork.data(),
                                           static_cast<int32_t>(iwork.size()), dwork.data(),
                                           static_cast<int32_t>(dwork.size()), stop_at_first,
                                           no_cutoff, &found, nullptr, &value, best.data());
    return rc;
  }
};

// min -x_s + 0.5 y; x_p + 4 y = 4; x_p + x_s <= 5; x_p, x_s in [0, 10]; y
// binary. x_p follows from the equality, x_s from the second row at x_p's
// value: y = 0 gives x_p = 4 and x_s = 1 (-1), y = 1 gives x_p = 0 and
// x_s = 5 (-4.5). Limits taken from x_p's range instead of its value would
// let x_s reach 5 at y = 0 and break the second row.
Lp completion_model() {
  Lp lp;
  lp.cols = {Col{0, 10, 0, 'C'}, Col{0, 10, -1, 'C'}, Col{0, 1, 0.5, 'I'}};
  lp.rows = {Row{'E', 4, {{0, 1}, {2, 4}}}, Row{'L', 5, {{0, 1}, {1, 1}}}};
  return lp;
}

TEST(FixPropSearch, CompletesTheOtherColumnsAtTheValuesAlreadyAssigned) {
  bnbtest::StateFixture f(completion_model(), false);
  Search srch;
  ASSERT_EQ(srch.run(&f.s, 1), 0);
  EXPECT_EQ(srch.found, 1);
  EXPECT_EQ(srch.status, 1);
  EXPECT_DOUBLE_EQ(srch.value, -4.5);
  EXPECT_DOUBLE_EQ(srch.best[0], 0.0);
  EXPECT_DOUBLE_EQ(srch.best[1], 5.0);
  EXPECT_DOUBLE_EQ(srch.best[2], 1.0);
}

TEST(FixPropSearch, HandsItsPointToTheIncumbentWithItsSource) {
  bnbtest::StateFixture f(completion_model(), false);
  Search srch;
  ASSERT_EQ(srch.run(&f.s, 0), 0);
  EXPECT_EQ(srch.status, 1);
  EXPECT_EQ(f.s.status, BNB_HAS_INCUMBENT);
  EXPECT_DOUBLE_EQ(f.s.incumbent_obj, -4.5);
  EXPECT_EQ(f.s.refused_points, 0);
}

TEST(FixPropSearch, ListsPeeledColumnsBeforeSingleRowColumns) {
  struct Case {
    const char* name;
    Lp lp;
    int ok;
    std::vector<int32_t> list;
  };
  Lp two_single = completion_model();
  two_single.cols.push_back(Col{0, 3, 1, 'C'});
  two_single.rows[1].entries.push_back({3, 1});  // a second single-row column in row 1
  Lp unpeeled = completion_model();
  unpeeled.rows[0].type = 'L';  // x_p in two rows and no equality decides it
  const Case cases[] = {
      {"peeled then single", completion_model(), 1, {0, 1}},
      {"two single-row columns share a row", two_single, 0, {}},
      {"multi-row column without an equality", unpeeled, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bnbtest::StateFixture f(c.lp, false);
    std::vector<int32_t> counter(static_cast<size_t>(f.s.lp.nrows)), list(f.s.lp.ncols);
    int32_t count = -1;
    EXPECT_EQ(tklsknap_collect_unfixed_columns(&f.s, counter.data(), list.data(), &count), c.ok);
    list.resize(static_cast<size_t>(count));
    EXPECT_EQ(list, c.list);
  }
}

struct EdgeCase {
  const char* name;
  Lp lp;
  int32_t stop_at_first;
  int32_t status;
  int32_t found;
};

// x0 + x1 + x2 >= 2 over binaries with costs 3, 1, 2.
Lp cover() {
  Lp lp;
  lp.cols = {Col{0, 1, 3, 'I'}, Col{0, 1, 1, 'I'}, Col{0, 1, 2, 'I'}};
  lp.rows = {Row{'G', 2, {{0, 1}, {1, 1}, {2, 1}}}};
  return lp;
}

TEST(FixPropSearch, EdgeCasesLeaveTheStateAsTheyFoundIt) {
  Lp wide = cover();
  for (Col& c : wide.cols) c.upper = 3;  // no column of range one
  Lp infeasible = cover();
  infeasible.rows[0].rhs = 4;  // broken before any fixing
  const EdgeCase cases[] = {
      {"complete search", cover(), 0, 1, 1},
      {"no candidate", wide, 0, 0, 0},
      {"row infeasible at the start", infeasible, 0, 0, 0},
      {"stop at the first point", cover(), 1, 0, 1},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    bnbtest::StateFixture f(c.lp, false);
    const int32_t nint = f.s.ip.nint, m = f.s.lp.nrows;
    const std::vector<int32_t> lo(f.s.ip.int_lower, f.s.ip.int_lower + nint);
    const std::vector<int32_t> up(f.s.ip.int_upper, f.s.ip.int_upper + nint);
    const std::vector<double> dmin(f.s.lp.rhs_minus_min, f.s.lp.rhs_minus_min + m);
    const std::vector<double> dmax(f.s.lp.rhs_minus_max, f.s.lp.rhs_minus_max + m);
    Search srch;
    ASSERT_EQ(srch.run(&f.s, 1, c.stop_at_first), 0);
    EXPECT_EQ(srch.status, c.status);
    EXPECT_EQ(srch.found, c.found);
    if (c.found == 1 && c.stop_at_first == 0) {
      EXPECT_DOUBLE_EQ(srch.value, 3.0);
    }
    EXPECT_EQ(std::vector<int32_t>(f.s.ip.int_lower, f.s.ip.int_lower + nint), lo);
    EXPECT_EQ(std::vector<int32_t>(f.s.ip.int_upper, f.s.ip.int_upper + nint), up);
    for (int32_t i = 0; i < m; ++i) {
      EXPECT_DOUBLE_EQ(f.s.lp.rhs_minus_min[i], dmin[i]);
      EXPECT_DOUBLE_EQ(f.s.lp.rhs_minus_max[i], dmax[i]);
    }
  }
}

int stop_request(QuorvModel*, int, void*) { return 1; }

// A stop at a progress check (the first backtrack checks) gives the integer
// bounds and activity sums back and claims nothing.
TEST(FixPropSearch, StopsGiveTheBoundsBack) {
  struct Case {
    const char* name;
    bool callback;
    int32_t time_limit;
    int rc;
  };
  const Case cases[] = {{"user stop", true, -1, QVERR_INTERRUPT},
                        {"time limit", false, 1, QVERR_TIME_LIMIT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bnbtest::StateFixture f(cover(), false);
    if (c.callback) QVsetCallback(f.h.get(), stop_request, nullptr);
    f.s.time_limit = c.time_limit;
    f.s.start_time = Timestamp{0, 0};  // long past: any limit has run out
    const int32_t nint = f.s.ip.nint, m = f.s.lp.nrows;
    const std::vector<int32_t> lo(f.s.ip.int_lower, f.s.ip.int_lower + nint);
    const std::vector<int32_t> up(f.s.ip.int_upper, f.s.ip.int_upper + nint);
    const std::vector<double> dmin(f.s.lp.rhs_minus_min, f.s.lp.rhs_minus_min + m);
    Search srch;
    EXPECT_EQ(srch.run(&f.s, 0), c.rc);
    EXPECT_EQ(srch.status, 0);
    EXPECT_EQ(std::vector<int32_t>(f.s.ip.int_lower, f.s.ip.int_lower + nint), lo);
    EXPECT_EQ(std::vector<int32_t>(f.s.ip.int_upper, f.s.ip.int_upper + nint), up);
    EXPECT_EQ(std::vector<double>(f.s.lp.rhs_minus_min, f.s.lp.rhs_minus_min + m), dmin);
  }
}

// ---------------------------------------------------------------------------
// Seeded binary models against enumeration.

struct Lcg {
  uint32_t state;
  int next(int range) {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF) % range;
  }
};

Lp seeded_model(uint32_t seed) {
  Lcg g{seed};
  Lp lp;
  const int n = 4 + g.next(5), m = 3 + g.next(4);
  lp.sense = g.next(2) == 0 ? 1 : -1;
  for (int j = 0; j < n; ++j) lp.cols.push_back(Col{0, 1, (g.next(21) - 10) * 0.75, 'I'});
  const char types[3] = {'L', 'G', 'E'};
  for (int i = 0; i < m; ++i) {
    Row r{types[g.next(i == 0 ? 2 : 3)], 0.0, {}};
    double sum = 0;
    for (int j = 0; j < n; ++j) {
      if (g.next(3) == 0) continue;
      const double a = (g.next(15) - 7) * 0.5;
      if (a == 0) continue;
      r.entries.push_back({j, a});
      sum += std::fabs(a);
    }
    if (r.entries.empty()) r.entries.push_back({i % n, 1.0});
    // Right-hand sides near the middle of the row's range keep most rows
    // binding; equalities take the value of a random point.
    if (r.type == 'E') {
      double v = 0;
      for (const auto& e : r.entries) v += g.next(2) * e.second;
      r.rhs = v;
    } else {
      r.rhs = std::round((g.next(11) - 5) * 0.1 * sum * 2) / 2;
    }
    lp.rows.push_back(r);
  }
  return lp;
}

// Best objective over all binary points (model's sense), or NaN when none.
double enumerate(const Lp& lp) {
  const int n = static_cast<int>(lp.cols.size());
  double best = std::nan("");
  for (int mask = 0; mask < (1 << n); ++mask) {
    bool ok = true;
    for (const Row& r : lp.rows) {
      double act = 0;
      for (const auto& e : r.entries) act += ((mask >> e.first) & 1) * e.second;
      if ((r.type == 'L' && act > r.rhs + 1e-9) || (r.type == 'G' && act < r.rhs - 1e-9) ||
          (r.type == 'E' && std::fabs(act - r.rhs) > 1e-9))
        ok = false;
    }
    if (!ok) continue;
    double v = 0;
    for (int j = 0; j < n; ++j) v += ((mask >> j) & 1) * lp.cols[j].cost;
    if (std::isnan(best) || lp.sense * v < lp.sense * best) best = v;
  }
  return best;
}

TEST(FixPropSearch, SeededBinaryModelsAgreeWithEnumeration) {
  int feasible = 0;
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE(seed);
    const Lp lp = seeded_model(seed);
    const double want = enumerate(lp);
    bnbtest::StateFixture f(lp, false);
    Search srch;
    ASSERT_EQ(srch.run(&f.s, 1), 0);
    if (std::isnan(want)) {
      EXPECT_EQ(srch.found, 0);
      EXPECT_EQ(srch.status, 0);
      continue;
    }
    ++feasible;
    ASSERT_EQ(srch.found, 1);
    EXPECT_EQ(srch.status, 1);
    EXPECT_NEAR(srch.value, want, 1e-9);
  }
  EXPECT_GT(feasible, 100);
}

// Type 2 runs the search in place of the root relaxation, type 3 from the
// root's point after the first round: a proof must match enumeration, and
// type 2 must prove every feasible one of these pure binary models.
TEST(FixPropSearch, SolverTypesProveOnlyWhatEnumerationConfirms) {
  for (int type : {2, 3}) {
    int proved = 0;
    for (uint32_t seed = 1; seed <= 150; ++seed) {
      SCOPED_TRACE(::testing::Message() << "type " << type << " seed " << seed);
      const Lp lp = seeded_model(seed);
      const double want = enumerate(lp);
      bnbtest::ModelHolder h;
      ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
      ASSERT_EQ(QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_SOLVERTYPE, type), 0);
      ASSERT_EQ(QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, 0), 0);
      int status = 0;
      QVsolveMIP(h.get(), &status);
      if (status == QV_STATUS_GLOBAL_OPTIMUM) {
        ++proved;
        ASSERT_FALSE(std::isnan(want));
        double obj = 0;
        std::vector<double> x(lp.cols.size());
        ASSERT_EQ(QVgetMIPSolution(h.get(), &obj, x.data()), 0);
        EXPECT_NEAR(obj, want, 1e-7);
      } else if (!std::isnan(want) && type == 2) {
        ADD_FAILURE() << "feasible model left unproved, status " << status;
      }
    }
    EXPECT_GT(proved, type == 2 ? 40 : 10);
  }
}

}  // namespace
