// Branching on disjunctions in whole solves: seeded small models whose
// shallow nodes branch on a disjunction agree with enumeration, and the
// disjunction's row never reaches a node outside its subtree.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bnb_lp.h"
#include "cut_audit.h"
#include "cut_test_state.h"
#include "bnb/cuts/divbandb_add_cut.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::CutLcg;
using bnbtest::Lp;
using bnbtest::Row;

// Binaries and small general integers under a few knapsack and cover rows,
// costs spread wide so that the relaxation holds many columns at their
// bounds by large reduced costs.
Lp held_model(uint32_t seed) {
  CutLcg g{seed};
  Lp lp;
  const int n = 9 + g.next(3);
  for (int j = 0; j < n; ++j) {
    const bool general = g.next(4) == 0;
    const double sign = g.next(3) == 0 ? -1.0 : 1.0;
    lp.cols.push_back(Col{0, general ? 2.0 + g.next(2) : 1.0, sign * (1.0 + g.next(40)), 'I'});
  }
  const int rows = 3 + g.next(3);
  for (int i = 0; i < rows; ++i) {
    Row r{g.next(2) == 0 ? 'L' : 'G', 0, {}};
    double sum = 0.0;
    for (int j = 0; j < n; ++j) {
      if (g.next(2) == 0) continue;
      const double a = 1.0 + g.next(9);
      r.entries.push_back({j, a});
      sum += a * lp.cols[j].upper;
    }
    if (r.entries.size() < 2) continue;
    r.rhs = std::floor(sum * (r.type == 'L' ? 0.5 : 0.3)) + 0.5 * g.next(2);
    lp.rows.push_back(r);
  }
  return lp;
}

struct SettingCase {
  const char* name;
  int param;  // 0: none
  int value;
};

// Solves with the audit counting the filed rows, the presolve off, the
// root cut level given and one search parameter set.
int solve_with(const Lp& lp, bnbtest::PointAudit* audit, const SettingCase& c, bool heuristics,
               double* obj) {
  bnbtest::ModelHolder h;
  if (bnbtest::load(h.get(), lp) != 0) return -1;
  CutAuditHook hook{bnbtest::cut_audit_cut, bnbtest::cut_audit_bound, audit};
  divbandb_set_audit_hook(&hook);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, 0);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_SOLVERTYPE, 1);
  if (!heuristics) QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_HEULEVEL, 0);
  if (c.param != 0) QVsetModelIntParameter(h.get(), c.param, c.value);
  int status = -1;
  const int rc = QVsolveMIP(h.get(), &status);
  divbandb_set_audit_hook(nullptr);
  if (rc != 0) return -1;
  std::vector<double> xs(lp.cols.size());
  QVgetMIPSolution(h.get(), obj, xs.data());
  return status;
}

class DisjunctionSolves : public ::testing::TestWithParam<SettingCase> {};

TEST_P(DisjunctionSolves, AgreeWithEnumeration) {
  const SettingCase& c = GetParam();
  int branched = 0, models = 0;
  // Disjunctions are taken at few shallow nodes, and which models take one
  // moves with the root's cuts and the learnt pseudo-costs: past the first
  // 300 seeds the search goes on until one did.
  for (uint32_t seed = 1; seed <= 300 || (branched == 0 && seed <= 3000); ++seed)
    for (int heu : {0, 1}) {
      const Lp lp = held_model(seed);
      bnbtest::PointAudit audit;
      const double best = bnbtest::enumerate_feasible(lp, &audit);
      SCOPED_TRACE("seed " + std::to_string(seed) + " heuristics " + std::to_string(heu));
      double obj = 0.0;
      const int st = solve_with(lp, &audit, c, heu != 0, &obj);
      if (audit.points.empty()) {
        EXPECT_NE(st, QV_STATUS_GLOBAL_OPTIMUM);
        continue;
      }
      ++models;
      ASSERT_EQ(st, QV_STATUS_GLOBAL_OPTIMUM);
      EXPECT_NEAR(obj, best, 1e-6);
      // With heuristics on, the root's reduced-cost reasoning also derives
      // bounds that hold only for points better than the incumbent, which
      // the bound audit cannot judge; without them every bound is global.
      if (heu == 0) {
        EXPECT_EQ(audit.fault, "");
      }
      branched += audit.filed["BRANCH"];
    }
  EXPECT_GT(models, 300);
  EXPECT_GT(branched, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, DisjunctionSolves,
    ::testing::Values(SettingCase{"defaults", 0, 0},
                      SettingCase{"root_cuts_off", QV_IPARAM_MIP_CUTLEVEL_TOP, 0},
                      SettingCase{"strong_branching_off", QV_IPARAM_MIP_STRONGBRANCHLEVEL, 0},
                      SettingCase{"strong_branching_deep", QV_IPARAM_MIP_STRONGBRANCHLEVEL, 50},
                      SettingCase{"reordering_off", QV_IPARAM_MIP_TREEREORDERLEVEL, 0},
                      SettingCase{"reordering_on", QV_IPARAM_MIP_TREEREORDERLEVEL, 10},
                      SettingCase{"node_rule_0", QV_IPARAM_MIP_NODESELRULE, 0},
                      SettingCase{"node_rule_2", QV_IPARAM_MIP_NODESELRULE, 2},
                      SettingCase{"node_rule_4", QV_IPARAM_MIP_NODESELRULE, 4},
                      SettingCase{"branch_rule_2", QV_IPARAM_MIP_BRANCHRULE, 2},
                      SettingCase{"branch_dir_1", QV_IPARAM_MIP_BRANCHDIR, 1}),
    [](const ::testing::TestParamInfo<SettingCase>& i) { return std::string(i.param.name); });

}  // namespace
