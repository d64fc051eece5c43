// Seeded small MIPs around a switched column: a continuous x that a binary
// y holds at 0 or within [L, U] (rows x <= U*y and x >= L*y), with further
// rows over x, y and small integer columns. Solved with the presolve on and
// off and judged against exhaustive enumeration: the optimum,
// infeasibility and every reported point in the model's own units.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "bnb/bnb_lp.h"
#include "bnb/mip_random.h"
#include "mippre_solve.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using testlcg::Lcg;

using mippretest::Outcome;
using mippretest::solve;

void judge(const Lp& lp, const miprand::Answer& ref, const Outcome& o) {
  ASSERT_EQ(o.a.kind, ref.kind) << o.log;
  if (ref.kind != miprand::Answer::kOptimal) return;
  EXPECT_NEAR(o.a.obj, ref.obj, 1e-6 * (1 + std::fabs(ref.obj))) << o.log;
  EXPECT_EQ(miprand::point_faults(lp, o.a.x), "") << o.log;
}

// Seeds 1..seeds of a model family that enumeration can settle, each
// solved at every presolve level and judged; the models whose log shows
// the variable-bound pass ("sp3") at a level other than 0 are counted.
struct Judged {
  int models = 0, sp3_models = 0;
};
Judged judge_seeds(Lp (*model)(uint32_t), uint32_t seeds, std::initializer_list<int> levels) {
  Judged out;
  for (uint32_t seed = 1; seed <= seeds; ++seed) {
    const Lp lp = model(seed);
    bool applicable = false;
    const miprand::Answer ref = miprand::enumerate(lp, &applicable);
    if (!applicable) continue;
    ++out.models;
    bool sp3 = false;
    for (int prelevel : levels) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " prelevel " + std::to_string(prelevel));
      const Outcome o = solve(lp, prelevel);
      sp3 = sp3 || (prelevel != 0 && o.log.find("\n sp3 ") != std::string::npos);
      judge(lp, ref, o);
    }
    out.sp3_models += sp3;
  }
  return out;
}

// One to three rows of any sense over the columns from `first` on, each
// column in a row with probability 0.55 and a coefficient in [-c, c], the
// right-hand side within the row's reach (a row left empty takes column 1).
void add_random_rows(Lcg* g, Lp* lp, int first, int c) {
  const int n = static_cast<int>(lp->cols.size());
  const int m = g->in(1, 3);
  for (int i = 0; i < m; ++i) {
    Row r{"LGE"[g->in(0, 2)], 0, {}};
    double sum = 0;
    for (int j = first; j < n; ++j) {
      if (g->chance(45)) continue;
      const double a = g->in(-c, c);
      if (a == 0) continue;
      r.entries.push_back({j, a});
      sum += std::fabs(a) * lp->cols[j].upper;
    }
    if (r.entries.empty()) r.entries.push_back({1, 1});
    r.rhs = g->in(-static_cast<int>(sum / 3), static_cast<int>(sum * 0.7));
    lp->rows.push_back(r);
  }
}

// Columns: y (0), x (1), then two or three small integer columns. The
// further rows hold x with a positive coefficient in a >= row or a
// negative one in a <= row (where x's coefficient may shrink), and y now
// and then (where y may take up a row's slack).
Lp switched_model(uint32_t seed) {
  Lcg g{seed};
  Lp lp;
  lp.sense = g.chance(50) ? 1 : -1;
  const double U = g.in(4, 12);
  const double L = g.in(1, static_cast<int>(U) - 1) * (g.chance(30) ? 0.5 : 1.0);
  lp.cols.push_back(Col{0, 1, static_cast<double>(g.in(-6, 6)), 'B'});
  lp.cols.push_back(Col{0, U, static_cast<double>(g.in(-3, 3)) * 0.5, 'C'});
  const int n = g.in(4, 5);
  for (int j = 2; j < n; ++j)
    lp.cols.push_back(g.chance(50) ? Col{0, 1, static_cast<double>(g.in(-4, 4)), 'B'}
                                   : Col{static_cast<double>(g.in(-1, 0)),
                                         static_cast<double>(g.in(1, 3)),
                                         static_cast<double>(g.in(-4, 4)), 'I'});
  lp.rows.push_back(Row{'L', 0, {{1, 1}, {0, -U}}});
  lp.rows.push_back(Row{'G', 0, {{1, 1}, {0, -L}}});
  const int m = g.in(1, 3);
  for (int i = 0; i < m; ++i) {
    Row r;
    r.type = g.chance(50) ? 'G' : 'L';
    const double ax = g.in(1, 8) * (r.type == 'G' ? 1.0 : -1.0);
    r.entries.push_back({1, g.chance(15) ? -ax : ax});
    if (g.chance(60)) r.entries.push_back({0, static_cast<double>(g.in(-5, 5))});
    double sum = 0;
    for (int j = 2; j < n; ++j) {
      if (g.chance(40)) continue;
      const double c = g.in(-3, 3);
      if (c == 0) continue;
      r.entries.push_back({j, c});
      sum += std::fabs(c) * 3;
    }
    const double span = sum + 5;
    r.rhs = g.in(-static_cast<int>(span), static_cast<int>(span)) * (r.type == 'G' ? 0.5 : -0.5);
    lp.rows.push_back(r);
  }
  return lp;
}

TEST(MipPresolveSwitchedColumns, AgreeWithEnumerationWithPresolveOnAndOff) {
  int judged = 0;
  for (uint32_t seed = 1; seed <= 1000; ++seed) {
    const Lp lp = switched_model(seed);
    bool applicable = false;
    const miprand::Answer ref = miprand::enumerate(lp, &applicable);
    if (!applicable) continue;
    ++judged;
    for (int prelevel : {1022, 0}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " prelevel " + std::to_string(prelevel));
      judge(lp, ref, solve(lp, prelevel));
    }
  }
  EXPECT_GT(judged, 800);
}

// y switches x in [0, 12] on through x <= 12y and x >= 5y; in
// -4x + 4y - z <= -0.5 (z binary) x needs a coefficient of no more than
// -0.9: from x = 5 on the row holds either way. Nothing but the switched
// column rule changes that row, and the stage shows in the log.
// Rows that sum columns against a switch y beside another row that bounds
// one of them by y, where the switch's coefficient is below the sum of the
// columns' bounds (the summed row limits the columns together, not each by
// its bound). Taking the bounded column out of the summed row at its bound
// (the row then reads as if the column sat at its upper bound whenever y
// is 1) cuts off the only optimum, where that column is 0 and another
// column of the summed row takes all the room; the presolve must keep it,
// with continuous or integer columns.
TEST(MipPresolveSwitchedColumns, SummedRowKeepsTheOtherColumnsRoom) {
  struct Case {
    const char* name;
    std::vector<Col> cols;  // y first
    std::vector<Row> rows;
    double optimum;
  };
  const Case cases[] = {
      // x3 - 4y <= 0, x3 + x4 - 5y <= 0; without x3: x4 - y <= 0 loses
      // y = 1, x3 = 0, x4 = 5.
      {"a bounded column in the summed row",
       {Col{0, 1, 0, 'B'}, Col{0, 4, 0, 'C'}, Col{0, 5, -1, 'C'}},
       {Row{'L', 0, {{1, 1}, {0, -4}}}, Row{'L', 0, {{1, 1}, {2, 1}, {0, -5}}}},
       -5},
      // x4 + z - 5y <= 0, x3 + x4 - 6y <= 0; without x4: x3 - y <= 0 loses
      // y = 1, x4 = 0, x3 = 6.
      {"a column shared by two summed rows",
       {Col{0, 1, 0, 'B'}, Col{0, 6, -1, 'C'}, Col{0, 5, 0, 'C'}, Col{0, 1, 0, 'I'}},
       {Row{'L', 0, {{2, 1}, {3, 1}, {0, -5}}}, Row{'L', 0, {{1, 1}, {2, 1}, {0, -6}}}},
       -6},
      // The reverse bound x3 <= 4(1 - y): x3 + 4y <= 4, x3 + x4 + 5y <= 5;
      // without x3: x4 + y <= 1 loses y = 0, x3 = 0, x4 = 5.
      {"a reverse bound row",
       {Col{0, 1, 0, 'B'}, Col{0, 4, 0, 'C'}, Col{0, 5, -1, 'C'}},
       {Row{'L', 4, {{1, 1}, {0, 4}}}, Row{'L', 5, {{1, 1}, {2, 1}, {0, 5}}}},
       -5},
  };
  int judged = 0;
  for (const Case& c : cases) {
    for (const char type : {'C', 'I'}) {
      SCOPED_TRACE(std::string(c.name) + ", columns of type " + type);
      Lp lp;
      lp.sense = 1;
      lp.cols = c.cols;
      for (size_t j = 1; j < lp.cols.size(); ++j)
        if (lp.cols[j].type == 'C') lp.cols[j].type = type;
      lp.rows = c.rows;
      bool applicable = false;
      const miprand::Answer ref = miprand::enumerate(lp, &applicable);
      if (!applicable) continue;
      ++judged;
      ASSERT_EQ(ref.kind, miprand::Answer::kOptimal);
      EXPECT_NEAR(ref.obj, c.optimum, 1e-9);
      for (int prelevel : {1022, 1022 | 0x100, 0}) {
        SCOPED_TRACE("prelevel " + std::to_string(prelevel));
        judge(lp, ref, solve(lp, prelevel));
      }
    }
  }
  EXPECT_GT(judged, 2);
}

TEST(MipPresolveSwitchedColumns, CraftedRowShowsTheCoefficientStage) {
  Lp lp;
  lp.sense = 1;
  lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 12, -0.5, 'C'}, Col{0, 1, 3, 'B'}};
  lp.rows = {Row{'L', 0, {{1, 1}, {0, -12}}}, Row{'G', 0, {{1, 1}, {0, -5}}},
             Row{'L', -0.5, {{1, -4}, {0, 4}, {2, -1}}}};
  bool applicable = false;
  const miprand::Answer ref = miprand::enumerate(lp, &applicable);
  ASSERT_TRUE(applicable);
  // The stage is read without probing (level bit 0x4), which may settle
  // the rows first.
  const Outcome on = solve(lp, 1018);
  EXPECT_NE(on.log.find("\n coe "), std::string::npos) << on.log;
  judge(lp, ref, on);
  judge(lp, ref, solve(lp, 1022));
  judge(lp, ref, solve(lp, 0));
}

// A binary y and a column x in [0, u] tied by u*y + x <= u (x is 0 when
// y = 1): the variable-bound pass complements y, which makes the row a
// bound row of 1 - y, and bounds x from y's other rows.
Lp complemented_switch_model(uint32_t seed) {
  Lcg g{seed};
  Lp lp;
  lp.sense = g.chance(50) ? 1 : -1;
  const double u = g.in(3, 12);
  lp.cols.push_back(Col{0, 1, static_cast<double>(g.in(-6, 6)), 'B'});
  lp.cols.push_back(Col{0, u, static_cast<double>(g.in(-3, 3)), g.chance(50) ? 'C' : 'I'});
  const int n = g.in(3, 5);
  for (int j = 2; j < n; ++j)
    lp.cols.push_back(g.chance(60) ? Col{0, 1, static_cast<double>(g.in(-4, 4)), 'B'}
                                   : Col{static_cast<double>(g.in(-1, 0)),
                                         static_cast<double>(g.in(1, 5)),
                                         static_cast<double>(g.in(-4, 4)), 'I'});
  if (g.chance(50))
    lp.rows.push_back(Row{'L', u, {{1, 1}, {0, u}}});
  else
    lp.rows.push_back(Row{'G', -u, {{0, -u}, {1, -1}}});
  const int m = g.in(1, 3);
  for (int i = 0; i < m; ++i) {
    // y's coefficient of the sign that x's has once y is complemented.
    Row r{'L', 0, {{0, -1.0 * g.in(1, 6)}, {1, 1.0 * g.in(1, 3)}}};
    double sum = std::fabs(r.entries[0].second) + r.entries[1].second * u;
    for (int j = 2; j < n; ++j) {
      if (g.chance(40)) continue;
      const double c = g.in(-3, 3);
      if (c == 0) continue;
      r.entries.push_back({j, c});
      sum += std::fabs(c) * 5;
    }
    r.rhs = g.in(-4, static_cast<int>(sum * 0.6));
    if (g.chance(40)) {
      for (auto& e : r.entries) e.second = -e.second;
      r.rhs = -r.rhs;
      r.type = 'G';
    }
    lp.rows.push_back(r);
  }
  return lp;
}

TEST(MipPresolveComplementedSwitches, AgreeWithEnumerationWithPresolveOnAndOff) {
  const Judged j = judge_seeds(complemented_switch_model, 800, {1022, 0});
  EXPECT_GT(j.models, 500);
  EXPECT_GT(j.sp3_models, 0);
  RecordProperty("sp3_models", j.sp3_models);
}

// 10y + x <= 10 with x in [0, 10] and -4y + 2x + w <= 8 (w integer in
// [0, 5]): y is complemented and x's bound drops to 4, which only the
// variable-bound pass finds.
TEST(MipPresolveComplementedSwitches, CraftedRowShowsTheVariableBoundPass) {
  for (int sense : {1, -1}) {
    SCOPED_TRACE("sense " + std::to_string(sense));
    Lp lp;
    lp.sense = sense;
    lp.cols = {Col{0, 1, -1, 'B'}, Col{0, 10, 3, 'C'}, Col{0, 5, -1, 'I'}, Col{0, 1, 1, 'B'}};
    lp.rows = {Row{'L', 10, {{0, 10}, {1, 1}}}, Row{'L', 8, {{0, -4}, {1, 2}, {2, 1}}},
               Row{'L', 6, {{0, 1}, {2, 1}, {3, 2}}}};
    bool applicable = false;
    const miprand::Answer ref = miprand::enumerate(lp, &applicable);
    ASSERT_TRUE(applicable);
    const Outcome on = solve(lp, 1022);
    // Without the duplicate and dual passes (level bit 0x20) and probing
    // (0x4), which may settle the rows first.
    const Outcome shown = solve(lp, 986);
    EXPECT_NE(shown.log.find("\n sp3 "), std::string::npos) << shown.log;
    judge(lp, ref, on);
    judge(lp, ref, solve(lp, 0));
  }
}

// One binary y switching two or three columns x_k in [0, u_k] through
// bound rows x_k <= u_k*y (written either way round), with further rows
// over the x_k, y and small integer columns: the variable-bound pass folds
// the bound rows into one.
Lp folded_switch_model(uint32_t seed) {
  Lcg g{seed};
  Lp lp;
  lp.sense = g.chance(50) ? 1 : -1;
  lp.cols.push_back(Col{0, 1, static_cast<double>(g.in(-8, 4)), 'B'});
  const int k = g.in(2, 3);
  for (int i = 0; i < k; ++i) {
    const double u = g.in(1, 6);
    lp.cols.push_back(Col{0, u, static_cast<double>(g.in(-3, 3)), i == 0 && g.chance(50) ? 'C' : 'I'});
    if (g.chance(50))
      lp.rows.push_back(Row{'L', 0, {{i + 1, 1}, {0, -u}}});
    else
      lp.rows.push_back(Row{'G', 0, {{0, 2 * u}, {i + 1, -2}}});
  }
  const int n = k + 1 + g.in(1, 2);
  for (int j = k + 1; j < n; ++j)
    lp.cols.push_back(Col{0, static_cast<double>(g.in(1, 3)), static_cast<double>(g.in(-4, 4)), 'I'});
  add_random_rows(&g, &lp, 0, 4);
  return lp;
}

TEST(MipPresolveFoldedSwitches, AgreeWithEnumerationWithPresolveOnAndOff) {
  const Judged j = judge_seeds(folded_switch_model, 800, {1022, 0});
  EXPECT_GT(j.models, 500);
  EXPECT_GT(j.sp3_models, 0);
  RecordProperty("sp3_models", j.sp3_models);
}

// x1 <= 4y, x2 <= 6y (x1 integer, x2 continuous) and y >= x3 beside
// 2x1 + x2 + 3x3 + 2w >= 5 and x1 + x2 + x3 <= 7: the bound rows of x1 and
// x2 become x1 + x2 - 10y <= 0, and the pass shows in the log.
TEST(MipPresolveFoldedSwitches, CraftedRowsShowTheVariableBoundPass) {
  for (int sense : {1, -1}) {
    SCOPED_TRACE("sense " + std::to_string(sense));
    Lp lp;
    lp.sense = sense;
    lp.cols = {Col{0, 1, 5, 'B'}, Col{0, 4, -1, 'I'}, Col{0, 6, 2, 'C'}, Col{0, 1, -1, 'I'},
               Col{0, 1, 3, 'B'}};
    lp.rows = {Row{'L', 0, {{1, 1}, {0, -4}}}, Row{'L', 0, {{2, 1}, {0, -6}}},
               Row{'G', 0, {{0, 1}, {3, -1}}}, Row{'G', 5, {{1, 2}, {2, 1}, {3, 3}, {4, 2}}},
               Row{'L', 7, {{1, 1}, {2, 1}, {3, 1}}}};
    bool applicable = false;
    const miprand::Answer ref = miprand::enumerate(lp, &applicable);
    ASSERT_TRUE(applicable);
    const Outcome on = solve(lp, 1022);
    // Without the duplicate and dual passes (level bit 0x20) and probing
    // (0x4), which may settle the rows first.
    const Outcome shown = solve(lp, 986);
    EXPECT_NE(shown.log.find("\n sp3 "), std::string::npos) << shown.log;
    judge(lp, ref, on);
    judge(lp, ref, solve(lp, 0));
  }
}

// A switch y in only its bound row x <= u*y and an equality y = c1 + c2 of
// two binaries (written -y + c1 + c2 = 0 or y - c1 - c2 = 0), with rows
// over x, c1, c2 and small integer columns: the variable-bound pass takes
// y out through the equality.
Lp summed_switch_model(uint32_t seed) {
  Lcg g{seed};
  Lp lp;
  lp.sense = g.chance(50) ? 1 : -1;
  const double u = g.in(2, 8);
  lp.cols.push_back(Col{0, 1, g.chance(80) ? 0.0 : 1.0, 'B'});
  lp.cols.push_back(Col{0, u, static_cast<double>(g.in(-4, 2)), g.chance(50) ? 'C' : 'I'});
  lp.cols.push_back(Col{0, 1, static_cast<double>(g.in(-3, 3)), 'B'});
  lp.cols.push_back(Col{0, 1, static_cast<double>(g.in(-3, 3)), 'B'});
  const int n = 4 + g.in(0, 2);
  for (int j = 4; j < n; ++j)
    lp.cols.push_back(Col{0, static_cast<double>(g.in(1, 3)), static_cast<double>(g.in(-3, 3)), 'I'});
  if (g.chance(50))
    lp.rows.push_back(Row{'L', 0, {{1, 1}, {0, -u}}});
  else
    lp.rows.push_back(Row{'G', 0, {{0, u}, {1, -1}}});
  const double sgn = g.chance(50) ? 1 : -1;
  lp.rows.push_back(Row{'E', 0, {{0, -sgn}, {2, sgn}, {3, sgn}}});
  add_random_rows(&g, &lp, 1, 3);
  return lp;
}

TEST(MipPresolveSummedSwitches, AgreeWithEnumerationWithPresolveOnAndOff) {
  const Judged j = judge_seeds(summed_switch_model, 800, {1022, 0});
  EXPECT_GT(j.models, 500);
  EXPECT_GT(j.sp3_models, 0);
  RecordProperty("sp3_models", j.sp3_models);
}

// A binary y that switches x1 and x2 through an exact row
// c*x1 + x2 <= (c*u1 + u2)*y (or its >= form, or the row over 1 - y) and
// x1 also through its own bound row x1 <= u1*y, with further rows over
// all columns and small integer columns: the variable-bound pass empties
// the bound row when the exact row holds x1 at 0 where it does.
Lp held_switch_model(uint32_t seed) {
  Lcg g{seed};
  Lp lp;
  lp.sense = g.chance(50) ? 1 : -1;
  const double u1 = g.in(2, 6), u2 = g.in(1, 5);
  const double c = g.chance(30) ? 2 : 1;
  lp.cols.push_back(Col{0, 1, static_cast<double>(g.in(-4, 4)), 'B'});
  lp.cols.push_back(Col{0, u1, static_cast<double>(g.in(-3, 3)) * 0.5, 'C'});
  lp.cols.push_back(Col{0, u2, static_cast<double>(g.in(-3, 3)) * 0.5, g.chance(50) ? 'C' : 'I'});
  const int n = 3 + g.in(0, 2);
  for (int j = 3; j < n; ++j)
    lp.cols.push_back(Col{0, static_cast<double>(g.in(1, 3)), static_cast<double>(g.in(-3, 3)), 'I'});
  const double B = c * u1 + u2;
  const int form = g.in(0, 4);
  if (form == 0)
    lp.rows.push_back(Row{'L', B, {{0, B}, {1, c}, {2, 1}}});
  else if (form == 1)
    lp.rows.push_back(Row{'G', 0, {{0, B}, {1, -c}, {2, -1}}});
  else
    lp.rows.push_back(Row{'L', 0, {{0, -B}, {1, c}, {2, 1}}});
  if (g.chance(50))
    lp.rows.push_back(Row{'L', 0, {{1, 1}, {0, -u1}}});
  else
    lp.rows.push_back(Row{'G', 0, {{0, u1}, {1, -1}}});
  add_random_rows(&g, &lp, 0, 3);
  return lp;
}

TEST(MipPresolveHeldSwitches, AgreeWithEnumerationWithPresolveOnAndOff) {
  const Judged j = judge_seeds(held_switch_model, 1200, {1022, 986, 0});
  EXPECT_GT(j.models, 500);
  EXPECT_GT(j.sp3_models, 0);
  RecordProperty("sp3_models", j.sp3_models);
}

}  // namespace
