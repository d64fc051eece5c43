// The sub-MIP restart: the heuristic level of the fresh solve and the code
// and stop reason of its end as tables, and restarts of the small transport
// model (optimum 240) from its root: the optimum handed back as the
// search's incumbent, a held optimum proved by a fresh solve that finds
// nothing better, a cutoff alone settled as "nothing better", the user's
// callback seeing the fresh solve's points, and the tree gone while the
// model, its settings and its record come back as they were, on failures
// of the fresh solve too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bnb/heur/bnbheu_submip_restart.h"
#include "bnb/search/mip_neighbours.h"
#include "bnb_state_fixture.h"
#include "mip_random.h"
#include "clib/base/bnbsolve_params.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using bnbtest::StateFixture;

TEST(SubMipRestart, HeuristicLevelOfTheFreshSolve) {
  struct Case {
    int32_t h0;
    double rel;
    int32_t nested, want;
  };
  const Case cases[] = {
      {1, 0.5, 0, 1},      // level 1 stays
      {0, 0.5, 0, 0},
      {3, 0.5, 0, 5},      // a wide gap: two levels up
      {3, 0.005, 0, 3},
      {3, 0.0005, 0, 3},
      {2, 0.0005, 0, 3},
      {6, 0.5, 0, 9},      // above 4 with a gap: one more
      {6, 0.005, 0, 6},
      {3, 0.05, 1, 2},     // a loosely tied sub-MIP near its bound starts from 1
      {3, 0.5, 1, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bnbheu_submip_restart_level(c.h0, c.rel, c.nested), c.want)
        << c.h0 << " " << c.rel << " " << c.nested;
}

TEST(SubMipRestart, CodeAndStopReasonOfTheFreshSolve) {
  struct Case {
    int r, code;
    int32_t reason;
  };
  const Case cases[] = {
      {0, 0, BNB_STOP_FINISHED},
      {QVERR_NO_MEMORY, QVERR_NO_MEMORY, BNB_STOP_UNFINISHED},
      {QVERR_BRANCH_LIMIT, QVERR_BRANCH_LIMIT, BNB_STOP_UNFINISHED},
      {QVERR_INTERNAL, QVERR_INTERNAL, BNB_STOP_UNFINISHED},
      {QVERR_TIME_LIMIT, QVERR_TIME_LIMIT, BNB_STOP_TIME},
      {QVERR_ITER_LIMIT, QVERR_ITER_LIMIT, BNB_STOP_ITERATIONS},
      {QVERR_INTERRUPT, QVERR_INTERRUPT, BNB_STOP_INTERRUPT},
      // Any other failure proves nothing: unfinished, never settled.
      {QVERR_NUMERIC, 0, BNB_STOP_UNFINISHED},
  };
  for (const Case& c : cases) {
    int32_t reason = -1;
    EXPECT_EQ(bnbheu_submip_restart_code(c.r, &reason), c.code) << c.r;
    EXPECT_EQ(reason, c.reason) << c.r;
  }
}

struct Seen {
  int calls = 0;
  double last = 0.0;
};

int count_points(QuorvModel*, void* data, double objective, double*) {
  auto* seen = static_cast<Seen*>(data);
  ++seen->calls;
  seen->last = objective;
  return 0;
}

// The transport model searched from its root, as when the driver hands
// the search over.
struct Restart {
  StateFixture fx{bnbtest::transport(), true};
  QuorvModel* m = fx.h.get();
  BnbState& s = fx.s;
  std::vector<double> lower, upper, data;
  std::vector<char> types;
  MipParamBlock params{};

  Restart() {
    fx.as_inside_the_search();
    set(QV_IPARAM_MIP_HEULEVEL, 3);
    set(QV_IPARAM_MIP_HEUMINTIMLIM, 40);
    set(QV_IPARAM_MIP_CUTTIMLIM, 77);
    set(QV_IPARAM_MIP_MAXNONIMP_CUTPASS, 6);
    set(QV_IPARAM_MIP_TOPOPT, 0);
    s.node_lp_method = 3;  // the fresh solve's root method is switched
    s.best_bound = 230.0;
  }
  void set(int id, int v) { EXPECT_EQ(QVsetModelIntParameter(m, id, v), 0); }
  int run() {
    lower.assign(m->lower, m->lower + m->numCols);
    upper.assign(m->upper, m->upper + m->numCols);
    types.assign(m->colTypes, m->colTypes + m->numCols);
    data = bnbtest::model_data(m);
    std::memcpy(&params, m->MIPPam, sizeof(params));
    return bnbheu_submip_heuristic(&s);
  }
  void expect_model_back() {
    EXPECT_EQ(std::memcmp(&params, m->MIPPam, sizeof(params)), 0);
    EXPECT_EQ(std::vector<double>(m->lower, m->lower + m->numCols), lower);
    EXPECT_EQ(std::vector<double>(m->upper, m->upper + m->numCols), upper);
    EXPECT_EQ(std::vector<char>(m->colTypes, m->colTypes + m->numCols), types);
    EXPECT_EQ(m->numRows, 5);
    EXPECT_EQ(bnbtest::model_data(m), data);
    ASSERT_NE(s.lp.row_matrix, nullptr);
  }
  // The tree the search gave up is gone.
  void expect_tree_gone() {
    EXPECT_EQ(s.tree.pool.records, nullptr);
    EXPECT_EQ(s.tree.heap.count, 0);
    EXPECT_EQ(s.tree.pending_count, 0);
    EXPECT_EQ(s.tree.current_node, -1);
  }
  void remember(double value, const std::vector<double>& x) {
    m->mipsol->MIPstatus = QV_STATUS_FEASIBLE;
    m->mipsol->MIPobjval = value;
    std::copy(x.begin(), x.end(), m->mipsol->x);
    s.status = BNB_HAS_INCUMBENT;
    s.incumbent_obj = value;
    s.cutoff = value - 0.5;
  }
};

const std::vector<double> kPoint250 = {10, 10, 0, 0, 15, 15};
const std::vector<double> kPoint240 = {10, 0, 10, 0, 25, 5};

TEST(SubMipRestart, FreshSolveHandsItsOptimumToTheSearch) {
  struct Case {
    const char* name;
    bool remembered;  // the 250 point is the incumbent
  };
  const Case cases[] = {{"no incumbent", false}, {"a worse incumbent", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart t;
    if (c.remembered) t.remember(250.0, kPoint250);
    EXPECT_EQ(t.run(), 0);
    EXPECT_EQ(t.m->mipsol->MIPstatus, QV_STATUS_FEASIBLE);
    EXPECT_NEAR(t.m->mipsol->MIPobjval, 240.0, 1e-9);
    EXPECT_EQ(t.s.incumbent_count, 1);
    EXPECT_NEAR(t.s.incumbent_obj, 240.0, 1e-9);
    EXPECT_EQ(t.s.status, BNB_HAS_INCUMBENT);
    EXPECT_EQ(t.s.stop_reason, BNB_STOP_FINISHED);
    EXPECT_NEAR(t.s.best_bound, 240.0, 1e-9);
    EXPECT_GT(t.s.lp_count, 0);  // the fresh solve's counts are the search's
    t.expect_tree_gone();
    t.expect_model_back();
  }
}

TEST(SubMipRestart, NothingBetterThanWhatWasHandedDownSettlesTheSearch) {
  struct Case {
    const char* name;
    bool remembered;   // the optimum is the incumbent
    double cutoff;     // a cutoff alone (0: none)
    int32_t status;    // the record's status after the call
  };
  const Case cases[] = {
      {"the held optimum is proved", true, 0.0, QV_STATUS_FEASIBLE},
      {"a cutoff below the optimum: no point better", false, 239.5, QV_STATUS_INFEASIBLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart t;
    if (c.remembered) t.remember(240.0, kPoint240);
    if (c.cutoff != 0.0) {
      t.s.use_cutoff_obj = 2;
      t.s.cutoff_obj = c.cutoff;
    }
    EXPECT_EQ(t.run(), 0);
    EXPECT_EQ(t.m->mipsol->MIPstatus, c.status);
    EXPECT_EQ(t.s.incumbent_count, 0);
    EXPECT_EQ(t.s.stop_reason, BNB_STOP_FINISHED);
    if (c.remembered) {
      EXPECT_EQ(t.m->mipsol->MIPobjval, 240.0);
      EXPECT_EQ(std::vector<double>(t.m->mipsol->x, t.m->mipsol->x + 6), kPoint240);
      EXPECT_NEAR(t.s.best_bound, 240.0, 1e-9);
    } else {
      EXPECT_GE(t.s.best_bound, c.cutoff);
    }
    t.expect_tree_gone();
    t.expect_model_back();
  }
}

TEST(SubMipRestart, TheUsersCallbackSeesTheFreshSolvesPoints) {
  Restart t;
  Seen seen;
  t.s.mip_callback = reinterpret_cast<void*>(&count_points);
  t.s.mip_callback_data = &seen;
  EXPECT_EQ(t.run(), 0);
  // Once from inside the fresh solve, once when the search takes the point.
  EXPECT_GE(seen.calls, 1);
  EXPECT_NEAR(seen.last, 240.0, 1e-9);
  EXPECT_EQ(t.m->mipCallback, nullptr);
  EXPECT_EQ(bnbheu_submip_incumbent_callback(t.m, nullptr, 1.0, nullptr), 0);
}

// Every relaxation of the fresh solve fails with the code.
TEST(SubMipRestart, FailuresOfTheFreshSolveGiveEverythingBack) {
  for (const bnbtest::FailureCase& c : bnbtest::kFailureCases) {
    SCOPED_TRACE(c.code);
    Restart t;
    t.remember(250.0, kPoint250);
    int rc = 0;
    {
      bnbtest::FailingRelaxations failing(c.code);
      rc = t.run();
    }
    EXPECT_EQ(rc, c.code);
    EXPECT_EQ(t.s.stop_reason, c.reason);
    EXPECT_EQ(t.m->mipsol->MIPstatus, QV_STATUS_FEASIBLE);
    EXPECT_EQ(t.m->mipsol->MIPobjval, 250.0);
    EXPECT_EQ(std::vector<double>(t.m->mipsol->x, t.m->mipsol->x + 6), kPoint250);
    EXPECT_EQ(t.s.status, BNB_HAS_INCUMBENT);
    t.expect_model_back();
  }
}

// Seeded small models restarted from their root without an incumbent:
// the fresh solve's answer, handed back, is the enumerated one.
TEST(SubMipRestart, SeededModelsAgreeWithEnumeration) {
  int judged = 0;
  for (uint32_t seed = 1; seed <= 500; ++seed) {
    const bnbtest::Lp lp = miprand::generate(seed);
    bool applicable = false;
    const miprand::Answer want = miprand::enumerate(lp, &applicable);
    if (!applicable || want.kind == miprand::Answer::kUnbounded) continue;
    SCOPED_TRACE("seed " + std::to_string(seed));
    StateFixture fx(lp, true);
    QuorvModel* m = fx.h.get();
    fx.as_inside_the_search();
    fx.s.best_bound = -1e30;
    const int rc = bnbheu_submip_heuristic(&fx.s);
    if (rc != 0 || fx.s.stop_reason != BNB_STOP_FINISHED) continue;  // settles nothing
    ++judged;
    if (want.kind == miprand::Answer::kInfeasible) {
      EXPECT_NE(m->mipsol->MIPstatus, QV_STATUS_FEASIBLE);
      EXPECT_EQ(fx.s.incumbent_count, 0);
    } else {
      ASSERT_EQ(m->mipsol->MIPstatus, QV_STATUS_FEASIBLE);
      EXPECT_NEAR(m->mipsol->MIPobjval, want.obj, 1e-6 * (1.0 + std::fabs(want.obj)));
      const std::vector<double> x(m->mipsol->x, m->mipsol->x + m->numCols);
      EXPECT_EQ(miprand::point_faults(lp, x), "");
    }
  }
  EXPECT_GT(judged, 50);
}

}  // namespace
