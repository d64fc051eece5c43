// Objective-driven dominance cuts ("WH") in whole solves: every cut keeps
// every optimal point of seeded small models (feasible points that are not
// optimal may go), and the optimum is the same under every root cut level.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb_lp.h"
#include "cut_audit.h"
#include "cut_test_state.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::CutLcg;
using bnbtest::Lp;
using bnbtest::Row;

// General integers, some with negative lower bounds, each cost pushing it
// one way; most columns sit in one row of each direction, so that exactly
// one row keeps them from the bound their cost prefers.
Lp pushed_model(uint32_t seed) {
  CutLcg g{seed};
  Lp lp;
  const int n = 5 + g.next(3);
  for (int j = 0; j < n; ++j) {
    const double lo = g.next(3) == 0 ? -1.0 - g.next(2) : 0.0;
    const double cost = (g.next(2) == 0 ? -1.0 : 1.0) * (1.0 + g.next(9));
    lp.cols.push_back(Col{lo, lo + 1.0 + g.next(3), cost, 'I'});
  }
  const int rows = 2 + g.next(3);
  for (int i = 0; i < rows; ++i) {
    Row r{g.next(2) == 0 ? 'L' : 'G', 0, {}};
    double mid = 0.0;
    for (int j = 0; j < n; ++j) {
      if (g.next(3) == 0) continue;
      const double a = (g.next(3) == 0 ? -1.0 : 1.0) * (1.0 + g.next(5));
      r.entries.push_back({j, a});
      mid += a * 0.5 * (lp.cols[j].lower + lp.cols[j].upper);
    }
    if (r.entries.size() < 2) continue;
    r.rhs = std::floor(mid) + (r.type == 'L' ? 1.0 : -1.0) * g.next(3);
    lp.rows.push_back(r);
  }
  return lp;
}

// The audit's points: the optimal points only, so that a cut filed with no
// incumbent in force is a fault exactly when it removes one of them (with
// an incumbent, a point no better than it may go).
double keep_optimal(bnbtest::PointAudit* audit) {
  double best = 0.0;
  for (size_t i = 0; i < audit->points.size(); ++i)
    if (i == 0 || audit->objective[i] < best) best = audit->objective[i];
  bnbtest::PointAudit kept;
  for (size_t i = 0; i < audit->points.size(); ++i)
    if (audit->objective[i] <= best + 1e-9) {
      kept.points.push_back(audit->points[i]);
      kept.objective.push_back(audit->objective[i]);
    }
  audit->points = kept.points;
  audit->objective = kept.objective;
  return best;
}

TEST(WhCuts, EveryOptimalPointKeptUnderEveryCutLevel) {
  int wh = 0, models = 0;
  // Level 0x2 alone once lost the optimum of seed 351 (-36 against -37): an
  // implication cut read a conflict edge learnt while x1 lay in [0, 1] over
  // x1's whole range [-1, 1].
  for (int level : {0, 0x2, 0x10, 0x20, 0x3c, 22526})
    for (int heu : {0, 1})
      for (uint32_t seed = 1; seed <= 400; ++seed) {
        const Lp lp = pushed_model(seed);
        bnbtest::PointAudit audit;
        bnbtest::enumerate_feasible(lp, &audit);
        SCOPED_TRACE("seed " + std::to_string(seed) + " level " + std::to_string(level) +
                     " heuristics " + std::to_string(heu));
        if (audit.points.empty()) continue;
        const double best = keep_optimal(&audit);
        double obj = 0.0;
        const int st = bnbtest::audited_solve(lp, &audit, level, heu != 0, &obj);
        ++models;
        ASSERT_EQ(st, QV_STATUS_GLOBAL_OPTIMUM);
        EXPECT_NEAR(obj, best, 1e-6);
        // Bounds derived with an incumbent in force may hold only for better
        // points, which the bound audit cannot judge; cuts are judged always.
        if (heu == 0 || audit.fault.find(" cut ") != std::string::npos) {
          EXPECT_EQ(audit.fault, "");
        }
        wh += audit.filed["WH"];
      }
  EXPECT_GT(models, 1000);
  EXPECT_GT(wh, 0);
}

}  // namespace
