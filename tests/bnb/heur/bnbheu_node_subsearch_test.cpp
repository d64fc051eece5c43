// The node sub-search: its time budget and outcome tables, and runs on a
// small transport model (a found point handed over and the settings given
// back; the remembered incumbent kept; an empty node leaves the model's
// status unknown, not infeasible).
#include <gtest/gtest.h>

#include <vector>

#include "bnb/heur/bnbheu_node_subsearch.h"
#include "bnb/search/bandb_tree.h"
#include "bnb_state_fixture.h"
#include "clib/base/model.h"
#include "clib/base/spx_params.h"

namespace {

using bnbtest::StateFixture;

TEST(NodeSubsearch, TimeBudget) {
  struct Case {
    int32_t has_limit, limit, elapsed, want;
  };
  const Case cases[] = {
      {0, 0, 0, 100},      // no time limit
      {1, 100, 55, 1},     // 45 s left
      {1, 3100, 100, 100}, // 3000 s left
      {1, 5000, 0, 100},   // more than 3000 s left
      {1, 100, 130, 1},    // the limit has passed
      {1, 700, 100, 20},   // 600 s left
  };
  for (const Case& c : cases)
    EXPECT_EQ(bnbheu_subsearch_time_budget(c.has_limit, c.limit, c.elapsed), c.want)
        << c.limit << " " << c.elapsed;
}

TEST(NodeSubsearch, OutcomeTable) {
  struct Case {
    int pending, sub_result, want_result;
    int32_t want_reason;
  };
  const Case cases[] = {
      {2023, 0, 2023, 2},    // an interrupt from the handover comes first
      {2017, 0, 0, 0},       // other pending codes are not reported
      {0, 0, 0, 0},
      {0, 2001, 2001, 3},
      {0, 2037, 2037, 3},
      {0, 2017, 2017, 1},
      {0, 2016, 2016, 7},
      {0, 2023, 2023, 2},
      {0, 2015, 2015, 3},
      {0, 2009, 0, 3},       // any other code: stop reason 3, result 0
  };
  for (const Case& c : cases) {
    int32_t reason = -1;
    EXPECT_EQ(bnbheu_subsearch_outcome(c.pending, c.sub_result, &reason), c.want_result)
        << c.pending << " " << c.sub_result;
    EXPECT_EQ(reason, c.want_reason) << c.pending << " " << c.sub_result;
  }
}

// The transport model (optimum 240) with its MIP record, and the five
// settings the sub-search lowers set to values it would change.
struct TransportNode {
  StateFixture fx{bnbtest::transport(), false};
  QuorvModel* m = fx.h.get();
  TransportNode() {
    EXPECT_EQ(model_ensure_mip_solution(m), 0);
    m->mipsol->MIPstatus = QV_STATUS_UNKNOWN;
    m->LPPam->mipActive = 1;  // as inside the search: bound changes keep the MIP record
    set(QV_IPARAM_MIP_PRINTLEVEL, 0);
    set(QV_IPARAM_MIP_HEULEVEL, 3);
    set(QV_IPARAM_MIP_STRONGBRANCHLEVEL, 4);
    set(QV_IPARAM_MIP_TREEREORDERLEVEL, 3);
    set(QV_IPARAM_MIP_CUTLEVEL_TOP, 1234);
    set(QV_IPARAM_MIP_CUTLEVEL_TREE, 4321);
  }
  void set(int id, int v) { EXPECT_EQ(QVsetModelIntParameter(m, id, v), 0); }
  int get(int id) {
    int v = -1;
    QVgetModelIntParameter(m, id, &v);
    return v;
  }
  void expect_settings_back() {
    EXPECT_EQ(get(QV_IPARAM_MIP_HEULEVEL), 3);
    EXPECT_EQ(get(QV_IPARAM_MIP_STRONGBRANCHLEVEL), 4);
    EXPECT_EQ(get(QV_IPARAM_MIP_TREEREORDERLEVEL), 3);
    EXPECT_EQ(get(QV_IPARAM_MIP_CUTLEVEL_TOP), 1234);
    EXPECT_EQ(get(QV_IPARAM_MIP_CUTLEVEL_TREE), 4321);
  }
};

TEST(NodeSubsearch, HandsOverAPointAndGivesTheSettingsBack) {
  TransportNode r;
  const std::vector<double> lower(r.m->lower, r.m->lower + 6), upper(r.m->upper, r.m->upper + 6);
  int32_t reason = -1;
  EXPECT_EQ(bnbheu_node_subsearch(&r.fx.s, &reason, 1), 0);
  EXPECT_EQ(reason, 0);
  r.expect_settings_back();
  // The node's bounds as they were: the inner search keeps what it derived.
  EXPECT_EQ(std::vector<double>(r.m->lower, r.m->lower + 6), lower);
  EXPECT_EQ(std::vector<double>(r.m->upper, r.m->upper + 6), upper);
  // A proved sub-run still reads "feasible": it searched one node only.
  EXPECT_EQ(r.m->mipsol->MIPstatus, QV_STATUS_FEASIBLE);
  EXPECT_NEAR(r.m->mipsol->MIPobjval, 240.0, 1e-9);
  EXPECT_EQ(r.fx.s.incumbent_count, 1);
  EXPECT_NEAR(r.fx.s.incumbent_obj, 240.0, 1e-9);
}

TEST(NodeSubsearch, KeepsTheRememberedIncumbentWhenNothingBetterIsFound) {
  TransportNode r;
  // A remembered incumbent at the optimum, with values only it has.
  r.m->mipsol->MIPstatus = QV_STATUS_FEASIBLE;
  r.m->mipsol->MIPobjval = 240.0;
  const std::vector<double> mark = {1, 2, 3, 4, 5, 6};
  std::copy(mark.begin(), mark.end(), r.m->mipsol->x);
  int32_t reason = -1;
  EXPECT_EQ(bnbheu_node_subsearch(&r.fx.s, &reason, -1), 0);
  r.expect_settings_back();
  EXPECT_EQ(r.m->mipsol->MIPstatus, QV_STATUS_FEASIBLE);
  EXPECT_EQ(r.m->mipsol->MIPobjval, 240.0);
  EXPECT_EQ(std::vector<double>(r.m->mipsol->x, r.m->mipsol->x + 6), mark);
  EXPECT_EQ(r.fx.s.incumbent_count, 0);
}

TEST(NodeSubsearch, AnEmptyNodeLeavesTheStatusUnknown) {
  TransportNode r;
  // The node's bounds leave no point: plant 1 ships nothing.
  const int cols[3] = {3, 4, 5};
  const double zero[3] = {0, 0, 0};
  ASSERT_EQ(QVmodifyUpperBounds(r.m, 3, cols, zero), 0);
  int32_t reason = -1;
  EXPECT_EQ(bnbheu_node_subsearch(&r.fx.s, &reason, 1), 0);
  EXPECT_EQ(reason, 0);
  EXPECT_EQ(r.m->mipsol->MIPstatus, QV_STATUS_UNKNOWN);
  EXPECT_EQ(r.fx.s.incumbent_count, 0);
  r.expect_settings_back();
}

}  // namespace
