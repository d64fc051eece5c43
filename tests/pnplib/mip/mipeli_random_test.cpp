// Seeded small MIPs built for the elimination pass (two-entry equality rows
// over integers, a wide integer in a unit equality, equalities with a
// continuous column, inequalities sharing their columns), solved with only
// the elimination pass, with the default presolve and without presolve, and
// judged against exhaustive enumeration: the optimum, infeasibility and
// every reported point in the model's own units.
#include <gtest/gtest.h>

#include <cmath>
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

double coefficient(Lcg& g) {
  const int a = g.in(1, 3);
  return g.chance(35) ? -a : a;
}

Lp elimination_model(uint32_t seed) {
  Lcg g{seed};
  Lp lp;
  lp.sense = g.chance(50) ? 1 : -1;
  const int n = g.in(4, 7);
  const int wide = g.chance(60) ? g.in(0, n - 1) : -1;
  const int cont = g.chance(40) ? g.in(0, n - 1) : -1;
  std::vector<double> point(n, 0.0);
  for (int j = 0; j < n; ++j) {
    Col c;
    c.cost = g.in(-5, 5);
    if (j == cont) {
      c.type = 'C';
      c.lower = g.in(-4, 0);
      c.upper = c.lower + g.in(1, 8);
      point[j] = c.lower + g.in(0, static_cast<int>(c.upper - c.lower));
    } else if (j == wide) {
      c.type = 'I';
      c.lower = -20;
      c.upper = 20;
      point[j] = g.in(-6, 6);
    } else {
      c.type = g.chance(40) ? 'B' : 'I';
      c.lower = c.type == 'B' ? 0 : g.in(-3, 1);
      c.upper = c.type == 'B' ? 1 : c.lower + g.in(1, 4);
      point[j] = c.lower + g.in(0, static_cast<int>(c.upper - c.lower));
    }
    lp.cols.push_back(c);
  }
  auto activity = [&](const Row& r) {
    double s = 0;
    for (const auto& e : r.entries) s += e.second * point[e.first];
    return s;
  };
  // Two-entry equality rows.
  const int pairs = g.in(0, 1);
  for (int k = 0; k < pairs; ++k) {
    const int a = g.in(0, n - 1);
    int b = g.in(0, n - 2);
    if (b >= a) ++b;
    Row r{'E', 0, {{a, coefficient(g)}, {b, coefficient(g)}}};
    if (g.chance(30)) r.entries[0].second = 1;
    r.rhs = activity(r) + (g.chance(15) ? g.in(-1, 1) : 0);
    lp.rows.push_back(r);
  }
  // An equality over the wide integer (or any column), mostly with a unit
  // coefficient on it.
  {
    const int w = wide >= 0 ? wide : g.in(0, n - 1);
    Row r{'E', 0, {{w, g.chance(60) ? 1.0 : static_cast<double>(g.in(2, 3))}}};
    for (int j = 0; j < n; ++j)
      if (j != w && g.chance(45)) r.entries.push_back({j, coefficient(g) * (j == cont && g.chance(40) ? 0.5 : 1.0)});
    r.rhs = activity(r);
    lp.rows.push_back(r);
  }
  // Inequalities over the same columns.
  const int more = g.in(1, 3);
  for (int k = 0; k < more; ++k) {
    Row r{g.chance(50) ? 'L' : 'G', 0, {}};
    for (int j = 0; j < n; ++j)
      if (g.chance(55)) r.entries.push_back({j, coefficient(g)});
    if (r.entries.empty()) r.entries.push_back({g.in(0, n - 1), 1.0});
    const double slack = g.in(0, 6);
    r.rhs = activity(r) + (r.type == 'L' ? slack : -slack);
    lp.rows.push_back(r);
  }
  return lp;
}

using mippretest::Outcome;
using mippretest::solve;

TEST(MipEliminationPass, AgreesWithEnumeration) {
  int judged = 0, eliModels = 0, infeasible = 0;
  for (uint32_t seed = 1; seed <= 700; ++seed) {
    const Lp lp = elimination_model(seed);
    bool applicable = false;
    const miprand::Answer ref = miprand::enumerate(lp, &applicable);
    if (!applicable) continue;
    ++judged;
    infeasible += ref.kind == miprand::Answer::kInfeasible;
    for (int prelevel : {16, 1022, 0}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " prelevel " + std::to_string(prelevel));
      const Outcome o = solve(lp, prelevel);
      ASSERT_EQ(o.a.kind, ref.kind) << o.log;
      if (prelevel == 16 && o.log.find("\n eli ") != std::string::npos) ++eliModels;
      if (ref.kind != miprand::Answer::kOptimal) continue;
      EXPECT_NEAR(o.a.obj, ref.obj, 1e-6 * (1 + std::fabs(ref.obj))) << o.log;
      EXPECT_EQ(miprand::point_faults(lp, o.a.x), "") << o.log;
    }
  }
  EXPECT_GT(judged, 400);
  EXPECT_GT(infeasible, 5);
  // The pass changes many of these models (its log row).
  EXPECT_GT(eliModels, 100);
  RecordProperty("eli_models", eliModels);
}

// min x + y + z; x + 3y - 2z = 5; x + y + z <= 12; x a free integer, y and z
// integers in [0, 10]. The bound pass gives x the bounds [-25, 12] that its
// two rows imply; x stays implied free and leaves through the equality.
TEST(MipEliminationPass, ColumnBoundedByTheBoundPassStaysImpliedFree) {
  Lp lp;
  lp.cols = {bnbtest::Col{-1e30, 1e30, 1, 'I'}, bnbtest::Col{0, 10, 1, 'I'},
             bnbtest::Col{0, 10, 1, 'I'}};
  lp.rows = {bnbtest::Row{'E', 5, {{0, 1}, {1, 3}, {2, -2}}},
             bnbtest::Row{'L', 12, {{0, 1}, {1, 1}, {2, 1}}}};
  const Outcome o = solve(lp, 16);
  ASSERT_EQ(o.a.kind, miprand::Answer::kOptimal) << o.log;
  EXPECT_NE(o.log.find("\n spb "), std::string::npos) << o.log;
  EXPECT_NE(o.log.find("\n eli "), std::string::npos) << o.log;
  EXPECT_NEAR(o.a.obj, -15, 1e-9);
  EXPECT_EQ(miprand::point_faults(lp, o.a.x), "");
}

}  // namespace
