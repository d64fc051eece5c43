// Seeded small MIPs whose columns come in copies: copied, doubled and
// negated columns with proportional or other costs, columns alone in one
// row beside their copies, set and covering rows over binaries. Solved
// through QVsolveMIP with the duplicate passes on (level 32 alone and the
// default) and judged against exhaustive enumeration: the optimum,
// infeasibility and every reported point in the model's own units.
// Models with several continuous copies are judged against the solve
// without presolve instead.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bnb/bnb_lp.h"
#include "bnb/cut_audit.h"
#include "bnb/mip_random.h"
#include "mippre_solve.h"
#include "pnplib/lp/mippresl_record.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using testlcg::Lcg;

using mippretest::Outcome;
using mippretest::solve;

// k base columns, then copies of some of them: the copy's coefficients are
// the base's times f (1, 2, -1 or 0.5) in every row, its cost f times the
// base's cost or another one. continuous: the copies of a continuous base.
Lp duplicate_model(uint32_t seed, bool continuous) {
  Lcg g{seed};
  Lp lp;
  lp.sense = g.chance(50) ? 1 : -1;
  const int k = g.in(2, 4);
  for (int j = 0; j < k; ++j) {
    Col c;
    c.cost = g.in(-5, 5);
    if (continuous && j == 0) {
      c.type = 'C';
      c.lower = g.in(-2, 0);
      c.upper = g.chance(20) ? 1e30 : c.lower + g.in(1, 4);
    } else if (g.chance(60)) {
      c.type = 'B';
      c.lower = 0;
      c.upper = 1;
    } else {
      c.type = 'I';
      c.lower = g.in(-2, 0);
      c.upper = c.lower + g.in(1, 3);
    }
    lp.cols.push_back(c);
  }
  // Rows over the base columns.
  const int m = g.in(1, 3);
  std::vector<std::vector<double>> a(m, std::vector<double>(k, 0.0));
  for (int i = 0; i < m; ++i) {
    Row r;
    const int family = g.in(0, 3);
    double sum = 0;
    for (int j = 0; j < k; ++j) {
      if (g.chance(30)) continue;
      double v = family <= 1 ? 1.0 : g.in(1, 6);
      if (family <= 1 && g.chance(20)) v = -1.0;  // a complemented literal
      if (family >= 2 && g.chance(20)) v = -v;
      a[i][j] = v;
      sum += std::fabs(v);
    }
    // Set and covering rows over literals x or 1 - x: the complements move
    // the right-hand side.
    int negated = 0;
    for (int j = 0; j < k; ++j) negated += a[i][j] < 0;
    switch (family) {
      case 0: r.type = 'L'; r.rhs = 1 - negated; break;  // set row
      case 1: r.type = 'G'; r.rhs = 1 - negated; break;  // covering row
      case 2: r.type = 'L'; r.rhs = std::floor(sum * g.in(30, 90) / 100.0); break;
      default: r.type = "LGE"[g.in(0, 2)]; r.rhs = g.in(-2, static_cast<int>(sum)); break;
    }
    lp.rows.push_back(r);
  }
  // Copies.
  const int copies = g.in(1, 4);
  std::vector<int> base_of;
  std::vector<double> factor_of;
  for (int c = 0; c < copies; ++c) {
    const int b = continuous && g.chance(60) ? 0 : g.in(0, k - 1);
    const double f = lp.cols[b].type == 'B' ? (g.chance(70) ? 1.0 : 2.0)
                                            : (g.chance(40) ? 1.0 : g.chance(50) ? 2.0 : -1.0);
    const double ff = lp.cols[b].type == 'C' && g.chance(30) ? 0.5 : f;
    Col col = lp.cols[b];
    if (col.type == 'I' && g.chance(50)) {
      col.lower = g.in(-1, 0);
      col.upper = col.lower + g.in(0, 3);
    }
    if (col.type == 'C') {
      col.lower = g.in(-1, 1);
      col.upper = g.chance(20) ? 1e30 : col.lower + g.in(1, 3);
    }
    col.cost = g.chance(55) ? ff * lp.cols[b].cost : g.in(-5, 5);
    lp.cols.push_back(col);
    base_of.push_back(b);
    factor_of.push_back(ff);
  }
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < k; ++j)
      if (a[i][j] != 0) lp.rows[i].entries.push_back({j, a[i][j]});
    for (int c = 0; c < copies; ++c) {
      const double v = a[i][base_of[c]] * factor_of[c];
      if (v != 0) lp.rows[i].entries.push_back({k + c, v});
    }
    if (lp.rows[i].entries.empty()) lp.rows[i].entries.push_back({0, 1.0});
  }
  return lp;
}

int phase_rows(const std::string& log, const char* name) {
  int count = 0;
  const std::string key = std::string("\n ") + name + " ";
  for (size_t p = log.find(key); p != std::string::npos; p = log.find(key, p + 1)) ++count;
  return count;
}

TEST(MipPresolveDuplicateColumns, IntegerCopiesAgreeWithEnumeration) {
  int judged = 0, dcp = 0, optimal = 0;
  for (uint32_t seed = 1; seed <= 1500; ++seed) {
    const Lp lp = duplicate_model(seed, false);
    bool applicable = false;
    const miprand::Answer ref = miprand::enumerate(lp, &applicable);
    if (!applicable) continue;
    ++judged;
    optimal += ref.kind == miprand::Answer::kOptimal;
    for (int prelevel : {32, 1022}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " prelevel " + std::to_string(prelevel) +
                   "\n" + miprand::describe(lp));
      const Outcome o = solve(lp, prelevel);
      ASSERT_EQ(o.a.kind, ref.kind) << o.log;
      dcp += phase_rows(o.log, "dcp") > 0;
      if (ref.kind != miprand::Answer::kOptimal) continue;
      EXPECT_NEAR(o.a.obj, ref.obj, 1e-6 * (1 + std::fabs(ref.obj))) << o.log;
      EXPECT_EQ(miprand::point_faults(lp, o.a.x), "") << o.log;
    }
  }
  EXPECT_GT(judged, 1000);
  EXPECT_GT(optimal, 300);
  // The pass reduces a good share of these models (its log row).
  EXPECT_GT(dcp, 50);
  RecordProperty("dcp_models", dcp);
}

TEST(MipPresolveDuplicateColumns, ContinuousCopiesAgreeWithTheUnreducedSolve) {
  int judged = 0, dcp = 0;
  for (uint32_t seed = 1; seed <= 800; ++seed) {
    const Lp lp = duplicate_model(seed, true);
    const Outcome off = solve(lp, 0);
    if (off.a.kind != miprand::Answer::kOptimal && off.a.kind != miprand::Answer::kInfeasible)
      continue;
    ++judged;
    for (int prelevel : {32, 1022}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " prelevel " + std::to_string(prelevel) +
                   "\n" + miprand::describe(lp));
      const Outcome o = solve(lp, prelevel);
      ASSERT_EQ(o.a.kind, off.a.kind) << o.log;
      dcp += phase_rows(o.log, "dcp") > 0;
      if (off.a.kind != miprand::Answer::kOptimal) continue;
      EXPECT_NEAR(o.a.obj, off.a.obj, 1e-6 * (1 + std::fabs(off.a.obj))) << o.log;
      EXPECT_EQ(miprand::point_faults(lp, o.a.x), "") << o.log;
    }
  }
  EXPECT_GT(judged, 400);
  EXPECT_GT(dcp, 20);
  RecordProperty("dcp_models", dcp);
}

// Every growth of the undo stacks failing in turn: the solve reports 2001
// or still returns the optimum.
TEST(MipPresolveDuplicateColumns, UndoStackFailureGives2001OrTheOptimum) {
  int failed = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    const Lp lp = duplicate_model(seed, false);
    bool applicable = false;
    const miprand::Answer ref = miprand::enumerate(lp, &applicable);
    if (!applicable || ref.kind != miprand::Answer::kOptimal) continue;
    for (int32_t k = 1; k <= 4; ++k) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " failing growth " + std::to_string(k));
      mippresl_fail_growth_after(k);
      const Outcome o = solve(lp, 1022);
      mippresl_fail_growth_after(0);
      if (o.a.rc == 2001) {
        ++failed;
        continue;
      }
      ASSERT_EQ(o.a.kind, miprand::Answer::kOptimal) << o.log;
      EXPECT_NEAR(o.a.obj, ref.obj, 1e-6 * (1 + std::fabs(ref.obj))) << o.log;
      EXPECT_EQ(miprand::point_faults(lp, o.a.x), "") << o.log;
    }
  }
  RecordProperty("failed_solves", failed);
}

// Plants y (binary, a cost to open) over unit members x (binary, mostly
// gaining) in rows  sum x - w y <= 0  (w at most the member count), now
// and then with the covering row  sum x - y >= 0  over the same columns;
// the members also lie in set or knapsack rows with each other and with
// binaries found in no other row. The dual reductions compare the plants
// and members, the duplicate-row pass sees the plant and covering rows.
Lp plant_model(uint32_t seed) {
  Lcg g{seed};
  Lp lp;
  lp.sense = g.chance(70) ? 1 : -1;
  const double s = lp.sense;
  const int plants = g.in(1, 2);
  std::vector<int> units;
  for (int p = 0; p < plants; ++p) {
    const int u = g.in(2, 3);
    const int y = static_cast<int>(lp.cols.size());
    lp.cols.push_back(Col{0, 1, s * g.in(1, 3 * u), 'B'});
    Row k{'L', 0, {}};
    Row cover{'G', 0, {}};
    for (int t = 0; t < u; ++t) {
      const int x = static_cast<int>(lp.cols.size());
      lp.cols.push_back(Col{0, 1, s * g.in(-4, 1), 'B'});
      units.push_back(x);
      k.entries.push_back({x, 1.0});
      cover.entries.push_back({x, 1.0});
    }
    k.entries.push_back({y, -static_cast<double>(g.chance(70) ? u : u - 1)});
    cover.entries.push_back({y, -1.0});
    // The covering row ahead of the plant row or behind it.
    const int cover_at = g.in(0, 2);
    if (cover_at == 1) lp.rows.push_back(cover);
    lp.rows.push_back(k);
    if (cover_at == 2) lp.rows.push_back(cover);
  }
  const int others = g.in(1, 2);
  for (int r = 0; r < others; ++r) {
    Row row{'L', 1, {}};
    const bool knap = g.chance(50);
    double sum = 0;
    for (int x : units)
      if (g.chance(50)) {
        const double a = knap ? g.in(1, 4) : 1.0;
        row.entries.push_back({x, a});
        sum += a;
      }
    // Binaries alone in this row.
    const int lone = knap ? g.in(0, 2) : 0;
    for (int t = 0; t < lone; ++t) {
      const int c = static_cast<int>(lp.cols.size());
      lp.cols.push_back(Col{0, 1, s * g.in(-5, 2), 'B'});
      row.entries.push_back({c, 1.0});
      sum += 1;
    }
    if (row.entries.size() < 2) continue;
    if (knap) row.rhs = std::floor(sum * g.in(30, 80) / 100.0);
    lp.rows.push_back(row);
  }
  return lp;
}

TEST(MipPresolveDualReductions, PlantLocationModelsAgreeWithEnumeration) {
  int judged = 0, spd = 0, drp = 0;
  for (uint32_t seed = 1; seed <= 600; ++seed) {
    const Lp lp = plant_model(seed);
    bool applicable = false;
    const miprand::Answer ref = miprand::enumerate(lp, &applicable);
    if (!applicable) continue;
    ++judged;
    for (int prelevel : {32, 1022}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " prelevel " + std::to_string(prelevel) +
                   "\n" + miprand::describe(lp));
      const Outcome o = solve(lp, prelevel);
      ASSERT_EQ(o.a.kind, ref.kind) << o.log;
      spd += phase_rows(o.log, "spd") > 0;
      drp += phase_rows(o.log, "drp") > 0;
      if (ref.kind != miprand::Answer::kOptimal) continue;
      EXPECT_NEAR(o.a.obj, ref.obj, 1e-6 * (1 + std::fabs(ref.obj))) << o.log;
      EXPECT_EQ(miprand::point_faults(lp, o.a.x), "") << o.log;
    }
  }
  EXPECT_GT(judged, 500);
  EXPECT_GT(spd, 100);
  RecordProperty("spd_models", spd);
  RecordProperty("drp_models", drp);
}

// What a merge of two opposite continuous copies leaves once the integer
// rows have scaled it: a continuous column z that its equality makes
// integral. Without presolve, with cut-level bit 0x100 alone and at the
// default, the optimum 10 (z = -3, x1 = 0, x2 = 2) is found and every cut
// filed keeps every feasible point.
TEST(MipPresolveDuplicateColumns, CutsKeepTheOptimumBesideAnIntegralContinuousColumn) {
  Lp lp;
  lp.sense = -1;
  lp.cols = {Col{-5, 0.3, 0, 'C'}, Col{-1, 1, -5, 'I'}, Col{-1, 2, 5, 'I'}};
  lp.rows = {Row{'E', -1, {{0, 1}, {1, 2}, {2, 1}}},
             Row{'G', 5, {{0, -10.0 / 3}, {1, 4}, {2, 1}}}};
  bool applicable = false;
  const miprand::Answer ref = miprand::enumerate(lp, &applicable);
  ASSERT_TRUE(applicable);
  ASSERT_EQ(ref.kind, miprand::Answer::kOptimal);
  EXPECT_NEAR(ref.obj, 10, 1e-9);
  for (const int level : {0x100, 22526}) {
    SCOPED_TRACE("cut level " + std::to_string(level));
    bnbtest::PointAudit audit;
    // z follows from the equality; the audit's values are minimisation ones.
    for (int x1 = -1; x1 <= 1; ++x1)
      for (int x2 = -1; x2 <= 2; ++x2) {
        const double z = -1.0 - 2 * x1 - x2;
        if (z < -5 || z > 0.3 || -10.0 / 3 * z + 4 * x1 + x2 < 5) continue;
        audit.points.push_back({z, double(x1), double(x2)});
        audit.objective.push_back(5.0 * x1 - 5.0 * x2);
      }
    ASSERT_FALSE(audit.points.empty());
    double obj = 0.0;
    ASSERT_EQ(bnbtest::audited_solve(lp, &audit, level, true, &obj), QV_STATUS_GLOBAL_OPTIMUM);
    EXPECT_NEAR(obj, ref.obj, 1e-6);
    EXPECT_EQ(audit.fault, "");
  }
}

}  // namespace

