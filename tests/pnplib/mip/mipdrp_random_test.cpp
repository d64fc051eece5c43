// Seeded small MIPs built around repeated rows: rows copied, doubled or
// negated (the sense turned with the sign), some with a column of their
// own, some paired with a row bounding the same form from the other side,
// beside plant-location rows, set rows with a knapsack over the same
// binaries and switching rows of one binary over the same columns. Solved
// through QVsolveMIP at the duplicate level alone and at the default, each
// answer checked against enumeration and every point against the model in
// its own units.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "bnb/bnb_lp.h"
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

double activity(const Row& r, const std::vector<double>& x) {
  double a = 0;
  for (const auto& e : r.entries) a += e.second * x[e.first];
  return a;
}

// A copy of row r scaled by f (the sense turns for f < 0), its right-hand
// side moved by `shift` on the scaled side.
Row scaled(const Row& r, double f, double shift) {
  Row s{r.type, r.rhs * f + shift, {}};
  for (const auto& e : r.entries) s.entries.push_back({e.first, e.second * f});
  if (f < 0 && r.type != 'E') s.type = r.type == 'L' ? 'G' : 'L';
  return s;
}

Lp duplicate_rows_model(uint32_t seed) {
  Lcg g{seed};
  Lp lp;
  lp.sense = g.chance(50) ? 1 : -1;
  const int k = g.in(3, 5);
  for (int j = 0; j < k; ++j) {
    const double l = g.chance(70) ? 0 : g.in(-1, 1);
    lp.cols.push_back(Col{l, l + g.in(1, 3), static_cast<double>(g.in(-3, 3)), 'I'});
  }
  bool continuous = false;
  if (g.chance(40)) {
    lp.cols.push_back(Col{0, static_cast<double>(g.in(2, 6)), static_cast<double>(g.in(-2, 2)), 'C'});
    continuous = true;
  }
  const int n0 = static_cast<int>(lp.cols.size());
  // A point the base rows keep (most of the time the model is feasible).
  std::vector<double> p(n0);
  for (int j = 0; j < n0; ++j) p[j] = std::floor(lp.cols[j].lower) + g.in(0, 1);
  const int base = g.in(2, 3);
  std::vector<Row> rows;
  for (int i = 0; i < base; ++i) {
    Row r{g.chance(15) ? 'E' : (g.chance(50) ? 'L' : 'G'), 0, {}};
    for (int j = 0; j < n0; ++j)
      if (g.chance(60)) r.entries.push_back({j, static_cast<double>(g.in(1, 3) * (g.chance(50) ? 1 : -1))});
    if (r.entries.size() < 2) {
      r.entries = {{0, 1.0}, {1, static_cast<double>(g.in(1, 2))}};
    }
    const double act = activity(r, p);
    r.rhs = r.type == 'E' ? act : r.type == 'L' ? act + g.in(0, 3) : act - g.in(0, 3);
    rows.push_back(r);
  }
  static const double factors[] = {1, 2, 0.5, -1, -2, 3};
  std::vector<Row> derived;
  for (const Row& r : rows) {
    const int copies = g.in(1, 2);
    for (int c = 0; c < copies; ++c) {
      const double f = factors[g.in(0, 5)];
      const int kind = g.in(0, 3);
      if (kind == 0) {  // the same row again, tighter, looser or equal
        derived.push_back(scaled(r, f, std::fabs(f) * g.in(-1, 2) * (g.chance(50) ? 1 : 0)));
      } else if (kind == 1 && r.type != 'E') {  // the other side of a range
        Row s = scaled(r, f, 0);
        const double gap = std::fabs(f) * g.in(0, 3);
        s.type = s.type == 'L' ? 'G' : 'L';
        s.rhs += s.type == 'G' ? -gap : gap;
        derived.push_back(s);
      } else {  // with a column of its own
        Row s = scaled(r, f, g.in(-1, 1));
        if (g.chance(40)) s.type = 'E';
        const int j = static_cast<int>(lp.cols.size());
        if (!continuous && g.chance(30)) {
          lp.cols.push_back(Col{static_cast<double>(g.in(-2, 0)), static_cast<double>(g.in(1, 4)),
                                static_cast<double>(g.in(-1, 1)), 'C'});
          continuous = true;
        } else {
          lp.cols.push_back(Col{0, static_cast<double>(g.in(1, 3)),
                                static_cast<double>(g.in(-2, 2)), 'I'});
        }
        s.entries.push_back({j, static_cast<double>(g.in(1, 2) * (g.chance(50) ? 1 : -1))});
        derived.push_back(s);
      }
    }
  }
  // Plant location or a set row with a knapsack over the same binaries.
  if (g.chance(60)) {
    const int b0 = static_cast<int>(lp.cols.size());
    const int nb = g.in(2, 4);
    for (int t = 0; t <= nb; ++t)
      lp.cols.push_back(Col{0, 1, static_cast<double>(g.in(-4, 3)), 'I'});
    const int y = b0 + nb;
    if (g.chance(50)) {
      Row plant{'L', 0, {}};
      for (int t = 0; t < nb; ++t) plant.entries.push_back({b0 + t, 1});
      plant.entries.push_back({y, -static_cast<double>(g.in(1, nb))});
      derived.push_back(plant);
      Row set{'L', 1, {}};
      for (int t = 0; t < nb; ++t) set.entries.push_back({b0 + t, 1});
      set.entries.push_back({y, -1});
      if (g.chance(50)) derived.push_back(set);
    } else {
      Row set{g.chance(30) ? 'G' : 'L', static_cast<double>(g.in(1, 2)), {}};
      Row knap{g.chance(30) ? 'E' : (g.chance(50) ? 'L' : 'G'), static_cast<double>(g.in(2, 8)), {}};
      for (int t = 0; t < nb; ++t) {
        set.entries.push_back({b0 + t, 1});
        knap.entries.push_back({b0 + t, static_cast<double>(g.in(1, 5))});
      }
      derived.push_back(set);
      derived.push_back(knap);
      lp.cols[y].cost = 0;
      lp.cols[y].upper = 0;  // left fixed: only the group matters
    }
  }
  // Two bound rows of an integer x by a binary y, from the same side.
  if (g.chance(40)) {
    const int x = static_cast<int>(lp.cols.size()), y = x + 1;
    lp.cols.push_back(Col{0, 4, static_cast<double>(g.in(-3, 3)), 'I'});
    lp.cols.push_back(Col{0, 1, static_cast<double>(g.in(-3, 3)), 'I'});
    const char type = g.chance(50) ? 'L' : 'G';
    for (int t = 0; t < 2; ++t) {
      const double f = g.chance(70) ? 1 : 2;
      const double a = type == 'L' ? -g.in(1, 4) : g.in(1, 4);
      derived.push_back(Row{type, f * g.in(0, 2), {{x, f}, {y, f * a}}});
    }
    derived.push_back(Row{'L', static_cast<double>(g.in(2, 5)), {{x, 1}, {y, 1}, {0, 1}}});
  }
  // Switching rows over the same integers x, w and a binary y: the same
  // switch again, looser, a row that excludes the switched-off point, or a
  // general row with the switch's signs that can take the switch over.
  if (g.chance(40)) {
    const int x = static_cast<int>(lp.cols.size()), w = x + 1, y = x + 2;
    lp.cols.push_back(Col{0, static_cast<double>(g.in(1, 3)), static_cast<double>(g.in(-3, 3)), 'I'});
    lp.cols.push_back(Col{0, 2, static_cast<double>(g.in(-3, 3)), 'I'});
    lp.cols.push_back(Col{0, 1, static_cast<double>(g.in(-3, 3)), 'I'});
    const bool off1 = g.chance(30);  // the others are held at 0 by y = 1
    const int nrows = g.in(2, 3);
    for (int t = 0; t < nrows; ++t) {
      const double big = g.in(1, 10);
      const double f = g.chance(30) ? -1 : 1;
      const double rhs = (off1 ? big : 0) + (g.chance(40) ? g.in(-1, 4) : 0);
      derived.push_back(Row{f < 0 ? 'G' : 'L', f * rhs,
                            {{x, f * g.in(1, 2)}, {w, f * g.in(1, 3)}, {y, f * (off1 ? big : -big)}}});
    }
    derived.push_back(Row{'L', static_cast<double>(g.in(2, 5)), {{x, 1}, {w, 1}, {0, 1}}});
  }
  for (Row& r : derived) rows.insert(rows.begin() + g.in(0, static_cast<int>(rows.size())), r);
  lp.rows = rows;
  return lp;
}

TEST(MipDuplicateRowModels, AnswersAgreeWithEnumeration) {
  int judged = 0, optimal = 0, reduced = 0;
  for (uint32_t seed = 1; seed <= 700; ++seed) {
    const Lp lp = duplicate_rows_model(seed);
    bool applicable = false;
    const miprand::Answer ref = miprand::enumerate(lp, &applicable);
    if (!applicable) continue;
    ++judged;
    if (ref.kind == miprand::Answer::kOptimal) ++optimal;
    for (int level : {32, 1022}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " level " + std::to_string(level));
      const Outcome on = solve(lp, level);
      if (level == 32 && on.log.find("drp") != std::string::npos) ++reduced;
      ASSERT_EQ(on.a.kind, ref.kind) << on.log;
      if (ref.kind != miprand::Answer::kOptimal) continue;
      EXPECT_NEAR(on.a.obj, ref.obj, 1e-6 * (1 + std::fabs(ref.obj))) << on.log;
      EXPECT_EQ(miprand::point_faults(lp, on.a.x), "") << on.log;
    }
  }
  EXPECT_GT(judged, 500);
  EXPECT_GT(optimal, 250);
  EXPECT_GT(reduced, 100);  // the pass had something to do
}

// An undo record that cannot be stored ends the solve with 2001, or the
// solve still finds the right optimum when no record was needed.
TEST(MipDuplicateRowModels, AllocationFailureGivesNoMemoryOrTheOptimum) {
  int failed = 0;
  for (uint32_t seed = 1; seed <= 120; ++seed) {
    const Lp lp = duplicate_rows_model(seed);
    bool applicable = false;
    const miprand::Answer ref = miprand::enumerate(lp, &applicable);
    if (!applicable) continue;
    for (int k = 1; k <= 3; ++k) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " growth " + std::to_string(k));
      mippresl_fail_growth_after(k);
      const Outcome on = solve(lp, 1022);
      mippresl_fail_growth_after(0);
      if (on.a.rc == 2001) {
        ++failed;
        continue;
      }
      ASSERT_EQ(on.a.kind, ref.kind) << on.log;
      if (ref.kind == miprand::Answer::kOptimal) {
        EXPECT_NEAR(on.a.obj, ref.obj, 1e-6 * (1 + std::fabs(ref.obj))) << on.log;
      }
    }
  }
  (void)failed;
}

}  // namespace

namespace {

// The presolve items at callback location 12, one record per call: phases
// so far, last phase code, rows, columns.
int phase_items(QuorvModel* m, int location, void* data) {
  if (location != 12) return 0;
  std::vector<int> v(4, -1);
  for (int k = 0; k < 4; ++k) QVgetCallbackInfo(m, 12, 1900 + k, &v[k]);
  static_cast<std::vector<std::vector<int>>*>(data)->push_back(v);
  return 0;
}

// x + y <= 4 and 2x + 2y >= 2 over integers in other rows: one equality
// x + y + s = 4 with s in [0, 3] appended by the presolve; the answer and
// the point come back in the user's columns.
TEST(MipDuplicateRowModels, ARangePairBecomesOneRowWithItsSlack) {
  for (int sense : {1, -1}) {
    SCOPED_TRACE("sense " + std::to_string(sense));
    Lp lp;
    lp.sense = sense;
    lp.cols = {Col{0, 3, -1, 'I'}, Col{0, 3, -2, 'I'}, Col{0, 3, 1, 'I'}};
    lp.rows = {Row{'L', 4, {{0, 1}, {1, 1}}}, Row{'G', 2, {{0, 2}, {1, 2}}},
               Row{'L', 4, {{0, 1}, {2, 1}}}, Row{'G', -2, {{1, 1}, {2, -1}}}};
    bool applicable = false;
    const miprand::Answer ref = miprand::enumerate(lp, &applicable);
    ASSERT_TRUE(applicable);
    const Outcome on = solve(lp, 32);
    // The pass's row: one row fewer, one column more than before it.
    const size_t at = on.log.find("\n drp ");
    ASSERT_NE(at, std::string::npos) << on.log;
    const size_t before = on.log.rfind("\n ", at - 1);
    std::istringstream prev(on.log.substr(before, at - before)), row(on.log.substr(at));
    std::string name;
    int rows0 = 0, cols0 = 0, rows1 = 0, cols1 = 0;
    prev >> name >> rows0 >> cols0;
    row >> name >> rows1 >> cols1;
    EXPECT_EQ(rows1, rows0 - 1) << on.log;
    EXPECT_EQ(cols1, cols0 + 1) << on.log;
    ASSERT_EQ(on.a.kind, ref.kind) << on.log;
    EXPECT_NEAR(on.a.obj, ref.obj, 1e-9) << on.log;
    ASSERT_EQ(on.a.x.size(), lp.cols.size());
    EXPECT_EQ(miprand::point_faults(lp, on.a.x), "") << on.log;
    // The pass reports itself at location 12 with phase code 32: one row
    // fewer and one column more than the call before.
    int code = 0;
    QuorvEnv* env = QVcreateEnv(&code, nullptr);
    QuorvModel* model = QVcreateModel(env, &code);
    ASSERT_EQ(bnbtest::load(model, lp), 0);
    QVsetModelIntParameter(model, QV_IPARAM_MIP_PRELEVEL, 32);
    std::vector<std::vector<int>> items;
    ASSERT_EQ(QVsetCallback(model, phase_items, &items), 0);
    int status = -1;
    EXPECT_EQ(QVsolveMIP(model, &status), 0);
    bool seen = false;
    for (size_t k = 1; k < items.size(); ++k)
      seen = seen || (items[k][1] == 32 && items[k][2] == items[k - 1][2] - 1 &&
                      items[k][3] == items[k - 1][3] + 1);
    EXPECT_TRUE(seen);
    QVdeleteModel(&model);
    QVdeleteEnv(&env);
  }
}

}  // namespace
