// Cuts from aggregated tableau rows: the consistency and infeasibility
// checks (the search and MIP status change only at the root of the main
// search), and seeded mixed rows whose filed and offered cuts must hold at
// every feasible point of their model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_aggregated_row_mir.h"
#include "bnb/cuts/divbandb_slack_entry.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "cut_test_state.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

// Slots and scratch for one call.
struct Slots {
  std::vector<int32_t> ci = std::vector<int32_t>(200), bi = std::vector<int32_t>(200);
  std::vector<double> cv = std::vector<double>(200), bv = std::vector<double>(200);
  BestCutSlot cut{}, best{};
  std::vector<double> d = std::vector<double>(4000);
  std::vector<int32_t> i = std::vector<int32_t>(4000, 0);
  CutFamilyCounts counts{};
  int32_t count = 0, added_nnz = 0;
  Slots() {
    cut.index = ci.data();
    cut.value = cv.data();
    cut.capacity = 200;
    best.index = bi.data();
    best.value = bv.data();
    best.capacity = 200;
  }
  AggregatedRowContext context(CutWorkspace* ws, int32_t level) {
    return AggregatedRowContext{ws,   &cut,      &best,  &counts, 1000,     200,
                                1,    level,     0.001,  1000,    100,      &count,
                                &added_nnz,      d.data(), 4000,  i.data(), 4000};
  }
};

constexpr int32_t kAllFamilies = 22526;

// 2 x0 + 4 x1 + 2 s0 = r with x0, x1 integer and s0 the integral slack of
// row 0: at an LP point that satisfies it, a fractional r proves the node
// infeasible; the statuses move only at the root of the main search.
TEST(AggregatedRowMir, InfeasibleAndInconsistentRows) {
  struct Case {
    const char* name;
    double rhs;
    std::vector<double> x;
    int32_t depth;
    int32_t inner;
    int32_t status_in;
    int want;
    int32_t want_status;
    int32_t want_mip_status;
  };
  constexpr int32_t kUntouched = 77;
  const std::vector<Case> cases = {
      {"root, no incumbent", 2.5, {0.25, 0.5}, 0, 0, BNB_NOTHING_KNOWN, -1, BNB_INFEASIBLE,
       QV_STATUS_INFEASIBLE},
      {"root with incumbent", 2.5, {0.25, 0.5}, 0, 0, BNB_HAS_INCUMBENT, -1, BNB_OPTIMAL,
       QV_STATUS_GLOBAL_OPTIMUM},
      {"below the root", 2.5, {0.25, 0.5}, 3, 0, BNB_NOTHING_KNOWN, -1, BNB_NOTHING_KNOWN,
       kUntouched},
      {"root of an inner search", 2.5, {0.25, 0.5}, 0, 1, BNB_HAS_INCUMBENT, -1,
       BNB_HAS_INCUMBENT, kUntouched},
      {"integral right-hand side", 3, {0.5, 0.5}, 0, 0, BNB_NOTHING_KNOWN, 0, BNB_NOTHING_KNOWN,
       kUntouched},
      {"right-hand side within the integer tolerance", 3 + 1e-9, {0.5, 0.5 + 0.25e-9}, 0, 0,
       BNB_NOTHING_KNOWN, 0, BNB_NOTHING_KNOWN, kUntouched},
      {"activity off by 1e-6", 2.5 + 1e-6, {0.25, 0.5}, 0, 0, BNB_NOTHING_KNOWN, 0,
       BNB_NOTHING_KNOWN, kUntouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    lp.cols = {Col{0, 5, 0, 'I'}, Col{0, 5, 0, 'I'}};
    lp.rows = {Row{'L', 3, {{0, 1}, {1, 2}}}};
    bnbtest::CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    BnbState& s = t.s;
    s.ip.col_to_int[2] = 0;  // the slack of row 0 is integral
    s.cuts.node_depth = c.depth;
    s.inner_search = c.inner;
    s.status = c.status_in;
    MipSolution rec{};
    rec.MIPstatus = kUntouched;
    MipSolution* saved = s.model->mipsol;
    s.model->mipsol = &rec;
    Slots sl;
    // A candidate the row must not touch when no separator runs.
    sl.cut.sense = 1;
    sl.cut.nnz = 1;
    std::vector<int32_t> index = {0, 1, 2};
    std::vector<double> coef = {2, 4, 2};
    std::vector<double> x = c.x;
    const AggregatedRowContext ctx = sl.context(&t.ws, kAllFamilies);
    EXPECT_EQ(divbandb_aggregated_row_mir(&s, 1, 3, index.data(), coef.data(), c.rhs, x.data(),
                                          ctx),
              c.want);
    EXPECT_EQ(s.status, c.want_status);
    EXPECT_EQ(rec.MIPstatus, c.want_mip_status);
    EXPECT_EQ(sl.cut.sense, 1);
    EXPECT_EQ(sl.count, 0);
    s.model->mipsol = saved;
  }
}

TEST(AggregatedRowMir, NothingFromEmptyOrUnfittedRows) {
  Lp lp;
  lp.cols = {Col{0, 5, 0, 'I'}, Col{0, 5, 0, 'C'}};
  lp.rows = {Row{'E', 1.5, {{0, 1}, {1, 1}}}};
  bnbtest::CutTestState t(lp);
  ASSERT_TRUE(t.ok);
  std::vector<int32_t> index = {0, 1};
  std::vector<double> coef = {1, 1};
  std::vector<double> x = {0.5, 1};
  for (int32_t fitted : {0, 1}) {
    Slots sl;
    sl.cut.sense = 1;
    const int32_t k = fitted == 0 ? 2 : 0;
    EXPECT_EQ(divbandb_aggregated_row_mir(&t.s, fitted, k, index.data(), coef.data(), 1.5,
                                          x.data(), sl.context(&t.ws, kAllFamilies)),
              0);
    EXPECT_EQ(sl.cut.sense, 1);
  }
}

// Every filed cut is recorded for the validity check.
struct Filed {
  std::vector<std::vector<double>> points;
  int cuts = 0;
  int bad = 0;
};
bool holds(int32_t sense, double rhs, int32_t nnz, const int32_t* index, const double* value,
           const std::vector<double>& p) {
  double act = 0;
  for (int32_t e = 0; e < nnz; ++e) act += value[e] * p[index[e]];
  const double tol = 1e-7 * (1 + std::fabs(rhs));
  return sense > 0 ? act <= rhs + tol : (sense < 0 ? act >= rhs - tol : std::fabs(act - rhs) <= tol);
}
void filed_cut(void* user, const char*, int32_t sense, double rhs, int32_t nnz,
               const int32_t* index, const double* value) {
  Filed* f = static_cast<Filed*>(user);
  ++f->cuts;
  for (const auto& p : f->points)
    if (!holds(sense, rhs, nnz, index, value, p)) ++f->bad;
}
void filed_bound(void* user, int32_t column, int32_t is_upper, double bound) {
  Filed* f = static_cast<Filed*>(user);
  for (const auto& p : f->points)
    if (is_upper != 0 ? p[column] > bound + 1e-9 : p[column] < bound - 1e-9) ++f->bad;
}

// Seeded models: three integer columns of small range (one binary), one
// bounded continuous column, an equality row with the continuous column and
// an inequality row (<= or >=) tight at the LP point. The aggregated row is
// the equality plus a multiple of the inequality with its nonnegative slack
// (coefficient -lambda for a >= row, whose slack is a x - b). The feasible
// points are every integer point whose continuous value (fixed by the
// equality) lies in its bounds and which satisfies the inequality.
TEST(AggregatedRowMir, SeededRowsGiveCutsThatHoldAtEveryFeasiblePoint) {
  int filed = 0, offered = 0, filed_ge = 0;
  for (uint32_t run = 2; run <= 601; ++run) {
    const uint32_t seed = run / 2;
    const char type1 = run % 2 == 0 ? 'L' : 'G';
    SCOPED_TRACE(std::to_string(seed) + " " + type1);
    bnbtest::CutLcg g{seed};
    const double ub[3] = {1, double(2 + g.next(3)), double(2 + g.next(3))};
    const double cu = 2 + g.next(6);
    std::vector<double> a0(3), a1(3);
    for (int j = 0; j < 3; ++j) {
      a0[j] = (g.next(13) - 6) / 2.0;
      a1[j] = g.next(7) - 3;
    }
    const double c0 = g.next(2) == 0 ? 1.0 : -1.5;
    // The LP point: fractional integers, the continuous column inside.
    std::vector<double> x(4);
    for (int j = 0; j < 3; ++j) x[j] = ub[j] * (g.next(97) + 1) / 98.0;
    x[3] = cu * (g.next(97) + 1) / 98.0;
    double b0 = c0 * x[3], b1 = 0;
    for (int j = 0; j < 3; ++j) {
      b0 += a0[j] * x[j];
      b1 += a1[j] * x[j];
    }
    const double lambda = (g.next(9) - 4) / 2.0;
    Lp lp;
    lp.cols = {Col{0, 1, 0, 'B'}, Col{0, ub[1], 0, 'I'}, Col{0, ub[2], 0, 'I'}, Col{0, cu, 0, 'C'}};
    lp.rows = {Row{'E', b0, {{0, a0[0]}, {1, a0[1]}, {2, a0[2]}, {3, c0}}},
               Row{type1, b1, {{0, a1[0]}, {1, a1[1]}, {2, a1[2]}}}};
    bnbtest::CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    BnbState& s = t.s;
    const double sign1 = type1 == 'G' ? -1.0 : 1.0;
    t.ws.row_rhs[0] = b0;
    t.ws.row_rhs[1] = b1;
    std::vector<double> slacks = {0, 0};
    s.snapshot.slacks = slacks.data();
    Filed f;
    for (int p0 = 0; p0 <= 1; ++p0)
      for (int p1 = 0; p1 <= int(ub[1]); ++p1)
        for (int p2 = 0; p2 <= int(ub[2]); ++p2) {
          const double act0 = a0[0] * p0 + a0[1] * p1 + a0[2] * p2;
          const double y = (b0 - act0) / c0;
          const double act1 = a1[0] * p0 + a1[1] * p1 + a1[2] * p2;
          if (y < -1e-12 || y > cu + 1e-12 || sign1 * (b1 - act1) < -1e-12) continue;
          // The slacks of both rows follow the structural columns.
          f.points.push_back({double(p0), double(p1), double(p2), y, 0.0, sign1 * (b1 - act1)});
        }
    const CutAuditHook hook{filed_cut, filed_bound, &f};
    divbandb_set_audit_hook(&hook);
    std::vector<int32_t> index = {0, 1, 2, 3, 4 + 1};
    std::vector<double> coef(5);
    for (int j = 0; j < 3; ++j) coef[j] = a0[j] + lambda * a1[j];
    coef[3] = c0;
    coef[4] = divbandb_slack_entry_coef(&s, 4 + 1, lambda);  // the slack of row 1
    EXPECT_EQ(coef[4], sign1 * lambda);
    const std::vector<double> coef_in = coef, x_in = x;
    Slots sl;
    const int got = divbandb_aggregated_row_mir(&s, 1, 5, index.data(), coef.data(),
                                                b0 + lambda * b1, x.data(),
                                                sl.context(&t.ws, kAllFamilies));
    divbandb_set_audit_hook(nullptr);
    s.snapshot.slacks = nullptr;
    EXPECT_EQ(f.bad, 0);
    EXPECT_EQ(coef, coef_in);
    EXPECT_EQ(x, x_in);
    EXPECT_EQ(f.cuts, got == 1 ? 1 : 0);
    if (got == 1) {
      ++filed;
      if (type1 == 'G') ++filed_ge;
      EXPECT_GT(sl.added_nnz, 0);
      int tableau = 0;
      for (int fam = CUTF_DISJUN_BASIS; fam <= CUTF_COVER_BASIS; ++fam)
        tableau += sl.counts.count[fam];
      EXPECT_EQ(tableau + sl.counts.count[CUTF_GOMORY], 1);
      // Filed cuts are over the structural columns only.
      for (int32_t e = 0; e < sl.cut.nnz; ++e) EXPECT_LT(sl.cut.index[e], 4);
    }
    if (sl.best.sense != 0) {
      ++offered;
      for (const auto& p : f.points)
        EXPECT_TRUE(holds(sl.best.sense, sl.best.rhs, sl.best.nnz, sl.best.index, sl.best.value,
                          p))
            << "offered " << sl.best.tag;
    }
  }
  // The seeds must reach both the filing and the offering path.
  EXPECT_GT(filed, 40);
  EXPECT_GT(filed_ge, 20);
  EXPECT_GT(offered, 0);
}

}  // namespace

namespace {

// sum x_j - y = 600.5 over 1200 binaries and y in [0, 1], at x_j = 0.5004...
// and y = 0: its cuts have over a thousand entries and violations below 0.5,
// so a long-cut threshold at or below their length makes them offers, and an
// offer replaces the held one only when it is clearly better.
TEST(AggregatedRowMir, LongWeakCutsAreOfferedNotFiled) {
  constexpr int kN = 1200;
  Lp lp;
  lp.cols = std::vector<Col>(kN, Col{0, 1, 0, 'B'});
  lp.cols.push_back(Col{0, 1, 0, 'C'});
  Row row{'E', 600.5, {}};
  for (int j = 0; j < kN; ++j) row.entries.push_back({j, 1.0});
  row.entries.push_back({kN, -1.0});
  lp.rows = {row};
  struct Case {
    const char* name;
    int32_t long_cut;
    double held_violation;  // a cut already offered, 0 none
    int want_filed;
    bool want_offer_replaced;
  };
  const std::vector<Case> cases = {
      {"threshold below the length", 1000, 0, 0, true},
      {"threshold above the length", 5000, 0, 1, false},
      {"a clearly better offer held", 1000, 10.0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bnbtest::CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    BnbState& s = t.s;
    t.ws.row_rhs[0] = 600.5;
    std::vector<double> slacks = {0};
    s.snapshot.slacks = slacks.data();
    std::vector<int32_t> index(kN + 1);
    std::vector<double> coef(kN + 1, 1.0), x(kN + 1, 600.5 / kN);
    for (int j = 0; j <= kN; ++j) index[j] = j;
    coef[kN] = -1.0;
    x[kN] = 0.0;
    Slots sl;
    std::vector<int32_t> ci(3000), bi(3000);
    std::vector<double> cv(3000), bv(3000);
    sl.cut.index = ci.data();
    sl.cut.value = cv.data();
    sl.cut.capacity = 3000;
    sl.best.index = bi.data();
    sl.best.value = bv.data();
    sl.best.capacity = 3000;
    if (c.held_violation > 0) {
      sl.best.sense = 1;
      sl.best.nnz = 1;
      sl.best.violation = c.held_violation;
      std::strcpy(sl.best.tag, "HELD");
    }
    std::vector<double> d(20000);
    std::vector<int32_t> iw(20000, 0);
    AggregatedRowContext ctx = sl.context(&t.ws, kAllFamilies);
    ctx.work_left = 10000;
    ctx.nz_limit = 5000;
    ctx.long_cut = c.long_cut;
    ctx.dscratch = d.data();
    ctx.dscratch_len = 20000;
    ctx.iscratch = iw.data();
    ctx.iscratch_len = 20000;
    // Feasible points: 601 ones among the binaries, y = 0.5; seeded picks.
    Filed f;
    bnbtest::CutLcg g{7};
    for (int p = 0; p < 20; ++p) {
      std::vector<double> pt(kN + 2, 0.0);
      pt[kN] = 0.5;
      for (int ones = 0; ones < 601;) {
        const int j = (g.next(kN) + p * 61) % kN;
        if (pt[j] == 0.0) {
          pt[j] = 1.0;
          ++ones;
        }
      }
      f.points.push_back(pt);
    }
    const CutAuditHook hook{filed_cut, filed_bound, &f};
    divbandb_set_audit_hook(&hook);
    const int got = divbandb_aggregated_row_mir(&s, 1, kN + 1, index.data(), coef.data(), 600.5,
                                                x.data(), ctx);
    divbandb_set_audit_hook(nullptr);
    s.snapshot.slacks = nullptr;
    EXPECT_EQ(f.bad, 0);
    if (sl.best.sense != 0 && c.held_violation == 0) {
      for (const auto& p : f.points)
        EXPECT_TRUE(holds(sl.best.sense, sl.best.rhs, sl.best.nnz, sl.best.index, sl.best.value, p));
    }
    EXPECT_EQ(got, c.want_filed);
    EXPECT_EQ(sl.count, c.want_filed);
    if (c.want_offer_replaced) {
      EXPECT_NE(sl.best.sense, 0);
      EXPECT_GT(sl.best.nnz, 1000);
      EXPECT_GT(sl.best.violation, 0.001);
      EXPECT_LT(sl.best.violation, 0.5);
    } else if (c.held_violation > 0) {
      EXPECT_STREQ(sl.best.tag, "HELD");
    } else {
      EXPECT_EQ(sl.best.sense, 0);
      EXPECT_GT(sl.added_nnz, 1000);
    }
  }
}

}  // namespace

namespace {

// x0 + s1 = 1.5 with s1 the slack of x0 <= 1.5 (x0 integer in [0, 3]) at
// x0 = 1.5: the rounding cut, without the slack, is a bound on x0 alone; it
// is proposed as a bound, never filed as a cut.
TEST(AggregatedRowMir, SingleEntryCutBecomesAProposedBound) {
  Lp lp;
  lp.cols = {Col{0, 3, 0, 'I'}, Col{0, 3, 0, 'I'}};
  lp.rows = {Row{'E', 1, {{1, 1}}}, Row{'L', 1.5, {{0, 1}}}};
  bnbtest::CutTestState t(lp);
  ASSERT_TRUE(t.ok);
  BnbState& s = t.s;
  t.ws.row_rhs[0] = 1;
  t.ws.row_rhs[1] = 1.5;
  std::vector<double> slacks = {0, 0};
  s.snapshot.slacks = slacks.data();
  std::vector<int32_t> index = {0, 2 + 1};
  std::vector<double> coef = {1, 1};
  std::vector<double> x = {1.5, 1};
  Slots sl;
  Filed f;
  for (int p0 = 0; p0 <= 1; ++p0) f.points.push_back({double(p0), 1.0, 0.0, 1.5 - p0});
  const CutAuditHook hook{filed_cut, filed_bound, &f};
  divbandb_set_audit_hook(&hook);
  const int got = divbandb_aggregated_row_mir(&s, 1, 2, index.data(), coef.data(), 1.5, x.data(),
                                              sl.context(&t.ws, kAllFamilies));
  divbandb_set_audit_hook(nullptr);
  s.snapshot.slacks = nullptr;
  EXPECT_EQ(got, 0);
  EXPECT_EQ(sl.count, 0);
  EXPECT_EQ(f.cuts, 0);
  EXPECT_EQ(f.bad, 0);
  EXPECT_EQ(sl.cut.sense, 0);
  bool upper_one = false;
  for (int32_t b = 0; b < sl.cut.bound_count; ++b)
    if (sl.cut.bound_code[b] == 0 && sl.cut.bound_value[b] == 1.0) upper_one = true;
  EXPECT_TRUE(upper_one);
}

}  // namespace
