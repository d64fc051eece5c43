// Seeded small 0-1 models rich in GUB rows (some equalities, some over
// complements), covering rows, rows with one big coefficient, knapsack rows
// and plant-location rows, solved with the GUB level of the presolve and
// with the default and judged against exhaustive enumeration: the optimum,
// infeasibility and every reported point in the model's own units.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bnb/bnb_lp.h"
#include "bnb/mip_random.h"
#include "mippre_solve.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using testlcg::Lcg;

// A row over distinct random columns of [0, n).
std::vector<int> pick(Lcg& g, int n, int k) {
  std::vector<int> cols;
  while (static_cast<int>(cols.size()) < k) {
    const int j = g.in(0, n - 1);
    bool seen = false;
    for (int c : cols) seen = seen || c == j;
    if (!seen) cols.push_back(j);
  }
  return cols;
}

// One literal of 2 to 5 (some complemented) against 1: at most one for
// 'L', exactly one for 'E', at least one for 'G'.
Row unit_row(Lcg& g, int n, char type) {
  Row r;
  const int k = g.in(2, std::min(n, 5));
  int comp = 0;
  for (int j : pick(g, n, k)) {
    const bool c = g.chance(20);
    r.entries.push_back({j, c ? -1.0 : 1.0});
    comp += c ? 1 : 0;
  }
  r.type = type;
  r.rhs = 1 - comp;
  return r;
}

// Negates a row (the same constraint read the other way).
void flip(Row& r) {
  for (auto& e : r.entries) e.second = -e.second;
  r.rhs = -r.rhs;
  r.type = r.type == 'L' ? 'G' : r.type == 'G' ? 'L' : 'E';
}

// The objective sense and 5 to 10 binaries with small costs; their number.
int binaries(Lcg& g, Lp* lp) {
  lp->sense = g.chance(50) ? 1 : -1;
  const int n = g.in(5, 10);
  for (int j = 0; j < n; ++j) {
    Col c;
    c.type = 'B';
    c.lower = 0;
    c.upper = 1;
    c.cost = g.in(-8, 8);
    lp->cols.push_back(c);
  }
  return n;
}

Lp gub_model(uint32_t seed) {
  Lcg g{seed};
  Lp lp;
  const int n = binaries(g, &lp);
  if (g.chance(25)) {
    Col c;
    c.type = 'C';
    c.lower = 0;
    c.upper = g.in(1, 4);
    c.cost = g.in(-3, 3);
    lp.cols.push_back(c);
  }
  const int total = static_cast<int>(lp.cols.size());
  const int m = g.in(2, 8);
  for (int i = 0; i < m; ++i) {
    Row r;
    const int family = g.in(0, 5);
    switch (family) {
      case 0:
      case 1:  // GUB: at most (exactly) one literal, some complemented
        r = unit_row(g, n, g.chance(30) ? 'E' : 'L');
        break;
      case 2:  // covering: at least one literal
        r = unit_row(g, n, 'G');
        break;
      case 3: {  // one big coefficient
        const int k = g.in(2, std::min(n, 5));
        const std::vector<int> cols = pick(g, n, k);
        for (size_t t = 0; t < cols.size(); ++t)
          r.entries.push_back({cols[t], t == 0 ? static_cast<double>(g.in(2, 7)) : 1.0});
        r.type = g.chance(50) ? 'L' : 'G';
        r.rhs = g.in(0, k);
        break;
      }
      case 4: {  // knapsack, now and then with the continuous column
        const int k = g.in(2, std::min(n, 6));
        double sum = 0;
        for (int j : pick(g, n, k)) {
          const double a = g.in(1, 9) * (g.chance(20) ? 0.5 : 1.0);
          r.entries.push_back({j, a});
          sum += a;
        }
        if (total > n && g.chance(40)) r.entries.push_back({n, static_cast<double>(g.in(1, 3))});
        r.type = g.chance(70) ? 'L' : 'G';
        r.rhs = std::floor(sum * g.in(30, 80) / 100.0);
        break;
      }
      default: {  // plant location: units only with the big column open
        const int k = g.in(3, std::min(n, 6));
        const std::vector<int> cols = pick(g, n, k);
        const int units = k - 1;
        const int cap = g.in(1, units);
        for (size_t t = 1; t < cols.size(); ++t) r.entries.push_back({cols[t], 1.0});
        r.entries.push_back({cols[0], -static_cast<double>(cap)});
        r.type = g.chance(25) ? 'E' : 'L';
        r.rhs = 0;
        break;
      }
    }
    if (g.chance(20)) flip(r);
    lp.rows.push_back(r);
  }
  return lp;
}

// A knapsack row over 2 to 5 binaries with its right-hand side at 30 to
// 80 percent of its coefficients' sum.
Row knapsack_row(Lcg& g, int n) {
  Row r;
  double sum = 0;
  for (int j : pick(g, n, g.in(2, std::min(n, 5)))) {
    const double a = g.in(1, 9);
    r.entries.push_back({j, a});
    sum += a;
  }
  r.type = 'L';
  r.rhs = std::floor(sum * g.in(30, 80) / 100.0);
  return r;
}

// Two-term GUB rows laid as stars, odd and even cycles and triangles over a
// few binaries (some equalities, some over complements, some read the
// other way), with a covering row and a knapsack row beside them: the rows
// the GUB membership pass sums and rewrites.
Lp cluster_model(uint32_t seed) {
  Lcg g{seed};
  Lp lp;
  const int n = binaries(g, &lp);
  const bool eq = g.chance(15);
  auto pair_row = [&](int a, int b) {
    Row r;
    int comp = 0;
    for (int j : {a, b}) {
      const bool c = g.chance(15);
      r.entries.push_back({j, c ? -1.0 : 1.0});
      comp += c ? 1 : 0;
    }
    r.type = eq || g.chance(5) ? 'E' : 'L';
    r.rhs = 1 - comp;
    if (g.chance(20)) flip(r);
    lp.rows.push_back(r);
  };
  const int shapes = g.in(1, 3);
  for (int s = 0; s < shapes; ++s) {
    const int k = g.in(3, std::min(n, 6));
    const std::vector<int> cols = pick(g, n, k);
    if (g.chance(40)) {
      for (int t = 1; t < k; ++t) pair_row(cols[0], cols[t]);  // star
    } else {
      for (int t = 0; t < k; ++t) pair_row(cols[t], cols[(t + 1) % k]);  // cycle
    }
  }
  if (g.chance(50)) lp.rows.push_back(unit_row(g, n, 'G'));
  if (g.chance(50)) lp.rows.push_back(unit_row(g, n, 'L'));
  if (g.chance(40)) lp.rows.push_back(knapsack_row(g, n));
  return lp;
}

// Covering rows of three literals or more around shared cores: copies,
// supersets, rows that differ in one literal or clash in one, and rows
// with literals of their own; now and then a GUB row and a knapsack row.
Lp cover_model(uint32_t seed) {
  Lcg g{seed};
  Lp lp;
  const int n = binaries(g, &lp);
  auto cover = [&](const std::vector<std::pair<int, double>>& lits) {
    Row r;
    int comp = 0;
    for (const auto& [j, v] : lits) {
      r.entries.push_back({j, v});
      comp += v < 0 ? 1 : 0;
    }
    r.type = 'G';
    r.rhs = 1 - comp;
    if (g.chance(20)) flip(r);
    lp.rows.push_back(r);
  };
  const int cores = g.in(1, 2);
  for (int c = 0; c < cores; ++c) {
    const std::vector<int> cols = pick(g, n, std::min(n, 7));
    const int core = g.in(2, 3);
    std::vector<std::pair<int, double>> base;
    for (int t = 0; t < core; ++t) base.push_back({cols[t], g.chance(15) ? -1.0 : 1.0});
    const int rows = g.in(2, 4);
    for (int k = 0; k < rows; ++k) {
      std::vector<std::pair<int, double>> lits = base;
      const int own = g.chance(30) ? 2 : 1;
      for (int t = 0; t < own; ++t) {
        const int j = cols[core + g.in(0, static_cast<int>(cols.size()) - core - 1)];
        bool seen = false;
        for (const auto& e : lits) seen = seen || e.first == j;
        if (!seen) lits.push_back({j, g.chance(20) ? -1.0 : 1.0});
      }
      cover(lits);
    }
  }
  if (g.chance(40)) lp.rows.push_back(unit_row(g, n, 'L'));
  if (g.chance(40)) lp.rows.push_back(knapsack_row(g, n));
  return lp;
}

using mippretest::Outcome;
using mippretest::solve;

// The models of `make` for seeds 1..seeds solved at the GUB level and the
// default, each judged against enumeration; counts what was judged, the
// infeasible ones and the runs whose log holds `row` (the pass fired).
struct Tally {
  int judged = 0, infeasible = 0, rows = 0;
};
Tally judge(Lp (*make)(uint32_t), uint32_t seeds, const std::string& row) {
  Tally t;
  for (uint32_t seed = 1; seed <= seeds; ++seed) {
    const Lp lp = make(seed);
    bool applicable = false;
    const miprand::Answer ref = miprand::enumerate(lp, &applicable);
    if (!applicable) continue;
    ++t.judged;
    t.infeasible += ref.kind == miprand::Answer::kInfeasible;
    for (int prelevel : {0x180, 1022}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " prelevel " + std::to_string(prelevel));
      const Outcome o = solve(lp, prelevel);
      EXPECT_EQ(o.a.kind, ref.kind) << o.log;
      if (o.a.kind != ref.kind) return t;
      if (o.log.find(row) != std::string::npos) ++t.rows;
      if (ref.kind != miprand::Answer::kOptimal) continue;
      EXPECT_NEAR(o.a.obj, ref.obj, 1e-6 * (1 + std::fabs(ref.obj))) << o.log;
      EXPECT_EQ(miprand::point_faults(lp, o.a.x), "") << o.log;
    }
  }
  return t;
}

TEST(MipGubPass, RandomGubModelsAgreeWithEnumeration) {
  const Tally t = judge(gub_model, 700, "\n spg ");
  EXPECT_GT(t.judged, 600);
  EXPECT_GT(t.infeasible, 10);
  // The pass has to have changed these models often for the judgement to
  // say anything.
  EXPECT_GT(t.rows, 200);
}

// Stars and cycles of two-term GUB rows: the membership pass sums and
// rewrites them ("sg2" log rows), its rewrites keep the optimum.
TEST(MipGubPass, GubClusterModelsAgreeWithEnumeration) {
  const Tally t = judge(cluster_model, 400, "\n sg2 ");
  EXPECT_GT(t.judged, 350);
  EXPECT_GT(t.infeasible, 5);
  EXPECT_GT(t.rows, 100);
}

// Covering rows around shared cores: the set-row pass removes, resolves and
// aggregates them ("sg3" log rows), and the optimum stays.
TEST(MipGubPass, CoveringRowModelsAgreeWithEnumeration) {
  const Tally t = judge(cover_model, 400, "\n sg3 ");
  EXPECT_GT(t.judged, 350);
  EXPECT_GT(t.rows, 100);
}

}  // namespace
