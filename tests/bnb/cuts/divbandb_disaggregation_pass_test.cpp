// The plant-location and disaggregation pass: its cuts of single rows, the
// retirement of a plant row its cuts imply, the pass that files nothing,
// and its log line in a whole solve.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <string>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_disaggregation_pass.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/lp_snapshot.h"
#include "bnb_state_fixture.h"
#include "clib/base/cutpool.h"
#include "clib/base/spx_params.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

const Col BIN{0, 1, 0, 'B'};

// A search state at its solved root, with the class lists and a user's
// model of its own (the retirement works on the search's copy only).
struct Root {
  bnbtest::StateFixture f;
  ModelHolder user;
  int st = 0;
  explicit Root(const Lp& lp) : f(lp, true) {
    EXPECT_EQ(model_ensure_solution(f.h.get()), 0);
    EXPECT_EQ(bandb_classify_constraints(&f.s), 0);
    EXPECT_EQ(bblpdata_ensure_row_matrix(&f.s.lp), 1);
    EXPECT_EQ(cutpool_grow(f.h.get(), 50, 0), 0);
    // Pool cuts join the LP only while a MIP search runs.
    f.h.get()->LPPam->mipActive = 1;
    int32_t doubtful = 0;
    bandb_solve_relaxation(&f.s, &st, -1, 4, f.s.work_f64, 0, &doubtful, 0);
    EXPECT_EQ(lp_snapshot_take(&f.s.snapshot, f.h.get(), 1, f.s.work_i32), 0);
    f.s.user_model = user.get();
  }
  ~Root() {
    f.s.user_model = nullptr;
    f.h.get()->LPPam->mipActive = 0;
  }
  int32_t pool() {
    int32_t c = 0;
    cutpool_get_count(f.h.get(), &c, nullptr);
    return c;
  }
};

// min 10 y - 4 (x1 + x2 + x3) with x1 + x2 + x3 <= 3 y and x1 + x2 + x3 <= 1.5:
// the root puts y at 0.5 below some flow.
Lp plant(double cap) {
  Lp lp;
  lp.cols = {Col{0, 1, -4, 'B'}, Col{0, 1, -4, 'B'}, Col{0, 1, -4, 'B'}, Col{0, 1, 10, 'B'}};
  lp.rows = {Row{'L', 0, {{0, 1}, {1, 1}, {2, 1}, {3, -cap}}},
             Row{'L', 1.5, {{0, 1}, {1, 1}, {2, 1}}}};
  return lp;
}

TEST(DisaggregationPass, PlantRowImpliedByItsCutsLeavesTheLp) {
  Root r(plant(3));
  ASSERT_EQ(r.f.s.lp.row_type[0], RC_PLANTLOC);
  int32_t added = 0, disagg = 0, result = -1;
  CutFamilyCounts counts{};
  ASSERT_EQ(divbandb_disaggregation_pass(&r.f.s, &added, &disagg, 20, 0x30, &counts, &result),
            0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(counts.count[CUTF_PLANLOC], 3);
  EXPECT_EQ(added, r.pool());
  // At the root point (y = 0.5, flows up to 1) every flow's cut is tight or
  // violated: all three stay, imply the row, which leaves the LP, and stay
  // for good.
  ASSERT_EQ(r.pool(), 3);
  EXPECT_EQ(r.f.h.get()->rowTypes[0], 'N');
  // The pass counts among the solve's cut passes.
  ASSERT_NE(r.f.h.get()->mipsol, nullptr);
  EXPECT_EQ(r.f.h.get()->mipsol->cutPassCount, 1);
  for (int32_t k = 0; k < 3; ++k) {
    uint8_t flags = 0;
    cutpool_get_cut_flags(r.f.h.get(), 1, &k, &flags);
    EXPECT_NE(flags & CUT_FLAG_KEPT, 0);
  }
}

// Beside the plant row, a mixed row x5 + 8 y2 + w <= 10 (x5 in [0, 5], w in
// [0, 1]) that the root meets at x5 = 5, y2 = 0.625, w = 0: the pass files
// its one-binary cut x5 + 3 y2 <= 5 (y2 = 1 leaves x5 <= 2) and counts it with the
// disaggregation cuts; without bit 0x20 the mixed rows are left alone.
TEST(DisaggregationPass, MixedRowGetsItsOneBinaryCut) {
  for (const int32_t level : {0x30, 0x10}) {
    SCOPED_TRACE(level);
    Lp lp = plant(3);
    lp.cols.push_back(Col{0, 1, -1.6, 'B'});
    lp.cols.push_back(Col{0, 5, -1, 'C'});
    lp.cols.push_back(Col{0, 1, 10, 'C'});
    lp.rows.push_back(Row{'L', 10, {{4, 8}, {5, 1}, {6, 1}}});
    Root r(lp);
    const int cls = r.f.s.lp.row_type[2];
    ASSERT_TRUE(cls == RC_MIXED_BIN || cls == RC_MIXED || cls == RC_BIN_MAX_TIGHT) << cls;
    int32_t added = 0, disagg = 0, result = -1;
    CutFamilyCounts counts{};
    ASSERT_EQ(divbandb_disaggregation_pass(&r.f.s, &added, &disagg, 20, level, &counts, &result),
              0);
    std::vector<std::string> rows;
    for (int32_t k = 0; k < r.pool(); ++k) {
      int8_t active = 0;
      char sense = 0;
      uint8_t type = 0;
      int32_t nnz = 0;
      const int32_t* cols = nullptr;
      const double* coef = nullptr;
      double rhs = 0;
      ASSERT_EQ(cutpool_get_cut_row(r.f.h.get(), k, &active, &sense, &type, &nnz, &cols, &coef,
                                    &rhs),
                0);
      std::string text;
      for (int32_t e = 0; e < nnz; ++e)
        text += std::to_string(static_cast<int>(coef[e])) + "x" + std::to_string(cols[e]) + " ";
      rows.push_back(text + sense + " " + std::to_string(static_cast<int>(rhs)));
    }
    const std::string onebin = "3x4 1x5 L 5";
    const bool found = std::find(rows.begin(), rows.end(), onebin) != rows.end();
    EXPECT_EQ(found, level == 0x30);
    EXPECT_EQ(counts.count[CUTF_PLANLOC], 3);
    EXPECT_EQ(counts.count[CUTF_DISAGG], level == 0x30 ? 1 : 0);
  }
}

TEST(DisaggregationPass, UsersOwnModelKeepsItsRows) {
  Root r(plant(3));
  r.f.s.user_model = r.f.h.get();
  int32_t added = 0, disagg = 0, result = -1;
  ASSERT_EQ(divbandb_disaggregation_pass(&r.f.s, &added, &disagg, 20, 0x30, nullptr, &result),
            0);
  // The search works on the user's own model here: its rows stay.
  EXPECT_GT(added, 0);
  EXPECT_EQ(r.f.h.get()->rowTypes[0], 'L');
}

TEST(DisaggregationPass, NothingFiledLeavesLpAndPoolAlone) {
  // The capacity binary is fixed: no plant row to cut.
  Lp lp = plant(3);
  lp.cols[3] = Col{1, 1, 10, 'I'};
  Root r(lp);
  int32_t added = 0, disagg = 0, result = -1;
  std::string log;
  QVsetModelLogfunc(r.f.h.get(), bnbtest::collect, &log);
  r.f.s.print_level = 3;
  ASSERT_EQ(divbandb_disaggregation_pass(&r.f.s, &added, &disagg, 20, 0x30, nullptr, &result),
            0);
  EXPECT_EQ(r.pool(), 0);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(log.find("CUT PASS=DISAGG"), std::string::npos);
}

struct RowCutCase {
  const char* what;
  std::vector<Col> cols;
  Row row;
  int want;         // answer of the routine
  int32_t cuts;     // cuts filed
  bool held;        // the cuts are held
};

TEST(DisaggregationPass, CutsOfOneRow) {
  const RowCutCase plant_cases[] = {
      {"plant row", {BIN, BIN, BIN, BIN}, {'L', 0, {{0, 1}, {1, 1}, {2, 1}, {3, -3}}}, 1, 3,
       true},
      {"two capacity binaries", {BIN, BIN, BIN, BIN},
       {'L', 0, {{0, 1}, {1, 1}, {2, -2}, {3, -2}}}, 0, 0, false},
      {"capacity leaves the flows room", {BIN, BIN, BIN},
       {'L', 1, {{0, 1}, {1, 1}, {2, -2}}}, 0, 0, false},
  };
  for (const RowCutCase& c : plant_cases) {
    SCOPED_TRACE(c.what);
    Lp lp;
    lp.cols = c.cols;
    lp.rows = {c.row};
    Root r(lp);
    int32_t count = 0;
    EXPECT_EQ(divbandb_plant_location_cuts_for_row(&r.f.s, 0, 20, r.f.s.col_lower,
                                                   r.f.s.col_upper, &count, 1),
              c.want);
    EXPECT_EQ(count, c.cuts);
    EXPECT_EQ(r.pool(), c.cuts);
  }
  const RowCutCase disagg_cases[] = {
      {"exact bound: held", {{0, 4}, {0, 6}, BIN}, {'L', 0, {{0, 1}, {1, 1}, {2, -10}}}, 1, 2,
       true},
      {"loose bound: not held", {{0, 8}, {0, 6}, BIN}, {'L', 0, {{0, 1}, {1, 1}, {2, -10}}}, 1,
       2, false},
      {"binary off leaves room", {{5, 10}, {0, 5}, BIN},
       {'L', 0, {{0, 1}, {1, -1}, {2, -10}}}, 0, 0, false},
  };
  for (const RowCutCase& c : disagg_cases) {
    SCOPED_TRACE(c.what);
    Lp lp;
    lp.cols = c.cols;
    lp.rows = {c.row};
    Root r(lp);
    int32_t count = 0;
    EXPECT_EQ(divbandb_disaggregate_row(&r.f.s, 0, 20, r.f.s.col_lower, r.f.s.col_upper, &count),
              c.want);
    EXPECT_EQ(count, c.cuts);
    int8_t act[4] = {0, 0, 0, 0};
    int32_t k = 0;
    cutpool_get_count(r.f.h.get(), &k, act);
    ASSERT_EQ(k, c.cuts);
    for (int32_t q = 0; q < k; ++q) {
      EXPECT_EQ(act[q] == CUT_HELD, c.held);
      uint8_t flags = 0;
      cutpool_get_cut_flags(r.f.h.get(), 1, &q, &flags);
      EXPECT_NE(flags & CUT_FLAG_DISAGG, 0);
    }
  }
}

TEST(DisaggregationPass, WholeSolveLogsThePassAndKeepsTheOptimum) {
  // Three plants serving four customers, each customer once; a plant opens
  // at a fixed cost and has room for two demands of its customers.
  const int P = 3, C = 4;
  const double open[P] = {9, 7, 8};
  const double demand[C] = {3, 2, 4, 3};
  const double cost[P][C] = {{2, 3, 4, 6}, {5, 2, 3, 4}, {4, 5, 1, 2}};
  Lp lp;
  for (int p = 0; p < P; ++p) lp.cols.push_back(Col{0, 1, open[p], 'B'});
  for (int p = 0; p < P; ++p)
    for (int c = 0; c < C; ++c) lp.cols.push_back(Col{0, 1, cost[p][c], 'B'});
  auto x = [&](int p, int c) { return P + p * C + c; };
  for (int p = 0; p < P; ++p) {
    Row link{'L', 0, {}}, cap{'L', 0, {}};
    for (int c = 0; c < C; ++c) {
      link.entries.push_back({x(p, c), 1});
      cap.entries.push_back({x(p, c), demand[c]});
    }
    link.entries.push_back({p, -C});
    cap.entries.push_back({p, -7});
    lp.rows.push_back(link);
    lp.rows.push_back(cap);
  }
  for (int c = 0; c < C; ++c) {
    Row serve{'E', 1, {}};
    for (int p = 0; p < P; ++p) serve.entries.push_back({x(p, c), 1});
    lp.rows.push_back(serve);
  }
  const size_t n = lp.cols.size();
  double best = 1e30;
  for (uint32_t mask = 0; mask < (1u << n); ++mask) {
    std::vector<double> v(n);
    for (size_t j = 0; j < n; ++j) v[j] = (mask >> j) & 1;
    bool ok = true;
    for (const Row& r : lp.rows) {
      double act = 0.0;
      for (const auto& e : r.entries) act += e.second * v[e.first];
      ok = ok && (r.type == 'L' ? act <= r.rhs + 1e-9 : std::fabs(act - r.rhs) <= 1e-9);
      if (!ok) break;
    }
    if (!ok) continue;
    double obj = 0.0;
    for (size_t j = 0; j < n; ++j) obj += lp.cols[j].cost * v[j];
    best = std::min(best, obj);
  }
  // Two solves: the same optimum, log, cuts, branches and relaxations.
  std::vector<int> seen;
  for (int run = 0; run < 2; ++run) {
    ModelHolder h;
    ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
    std::string log;
    QVsetModelLogfunc(h.get(), bnbtest::collect, &log);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, 0);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRINTLEVEL, 2);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TOP, 0x30);
    // Solver type 1 searches the tree without the exact solvers of small
    // models first (fifteen binaries are one of their models): the pass is
    // to be seen at the root.
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_SOLVERTYPE, 1);
    int status = -1;
    ASSERT_EQ(QVsolveMIP(h.get(), &status), 0);
    ASSERT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
    double obj = 0.0;
    std::vector<double> xs(n);
    QVgetMIPSolution(h.get(), &obj, xs.data());
    EXPECT_NEAR(obj, best, 1e-9);
    EXPECT_NE(log.find("\n CUT PASS=DISAGG NROWS="), std::string::npos) << log;
    int planloc = 0, cuts = 0, branches = 0, lps = 0;
    QVgetInfo(h.get(), QV_IINFO_MIP_PLAN_LOC_CUTS, &planloc);
    QVgetInfo(h.get(), QV_IINFO_MIP_NUM_TOTAL_CUTS, &cuts);
    QVgetInfo(h.get(), QV_IINFO_MIP_BRANCHCOUNT, &branches);
    QVgetInfo(h.get(), QV_IINFO_MIP_LPCOUNT, &lps);
    EXPECT_GT(planloc, 0);
    const std::vector<int> now = {planloc, cuts, branches, lps};
    if (run == 0)
      seen = now;
    else
      EXPECT_EQ(now, seen);
  }
}

struct RetireCase {
  const char* what;
  std::vector<Col> cols;
  Row row;
  int cls;
  char type_after;
};

TEST(DisaggregationPass, RetiresOnlyRowsItsCutsImply) {
  const RetireCase cases[] = {
      {"exact bound: x0 + x1 <= 10 y is the sum of its cuts", {{0, 4}, {0, 6}, BIN},
       {'L', 0, {{0, 1}, {1, 1}, {2, -10}}}, RC_DISAGG_EXACT, 'N'},
      {"bound above the sum: still implied", {{0, 4}, {0, 4}, BIN},
       {'L', 0, {{0, 1}, {1, 1}, {2, -10}}}, RC_DISAGG, 'N'},
      // The row forces y = 1 (y = 0 leaves x0 + x1 <= -1); the cuts
      // x_i <= 4 y allow y = 0, x = 0: the row must stay.
      {"row that forces its binary on", {{0, 4}, {0, 4}, BIN},
       {'L', -1, {{0, 1}, {1, 1}, {2, -10}}}, RC_DISAGG, 'L'},
      {"plant row", {BIN, BIN, BIN, BIN}, {'L', 0, {{0, 1}, {1, 1}, {2, 1}, {3, -3}}},
       RC_PLANTLOC, 'N'},
  };
  for (const RetireCase& c : cases) {
    SCOPED_TRACE(c.what);
    Lp lp;
    lp.cols = c.cols;
    lp.rows = {c.row};
    Root r(lp);
    ASSERT_EQ(r.f.s.lp.row_type[0], c.cls);
    RowClassLists& lists = r.f.s.cuts.row_lists;
    RowCutPair* p = c.cls == RC_PLANTLOC ? lists.plant_rows : lists.disagg_rows;
    ASSERT_EQ(c.cls == RC_PLANTLOC ? lists.plant_count : lists.disagg_count, 1);
    // Every column but the binary has its cut.
    p[0].cuts = static_cast<int32_t>(c.row.entries.size()) - 1;
    divbandb_retire_disaggregated_rows(&r.f.s);
    EXPECT_EQ(r.f.h.get()->rowTypes[0], c.type_after);
    EXPECT_EQ(p[0].cuts < 0, c.type_after == 'N');
  }
}

}  // namespace

// With the candidate check on, the fractional point of the cut LP (y = 0.5,
// flows 0.5) is tried as a candidate: its rounding gives the search a point
// (all zero, objective 0, the optimum); without the check the search still
// has none.
TEST(DisaggregationPass, TheCandidateCheckTriesTheCutPoint) {
  for (const int32_t check : {0, 1}) {
    SCOPED_TRACE(check);
    Root r(plant(3));
    int32_t added = 0, disagg = 0, result = -1;
    ASSERT_EQ(divbandb_disaggregation_pass(&r.f.s, &added, &disagg, 20, 0x30, nullptr, &result,
                                           check),
              0);
    EXPECT_EQ(result, 0);
    EXPECT_NEAR(r.f.s.snapshot.objective, -1.0, 1e-9);
    if (check == 0) {
      EXPECT_NE(r.f.s.status, BNB_HAS_INCUMBENT);
    } else {
      ASSERT_EQ(r.f.s.status, BNB_HAS_INCUMBENT);
      EXPECT_NEAR(r.f.s.incumbent_obj, 0.0, 1e-9);
    }
  }
}

// An incumbent that the bound after the pass (-1) reaches ends the pass
// with result 2; one above the bound does not.
TEST(DisaggregationPass, BoundAtTheIncumbentEndsTheRoot) {
  for (const double cutoff : {-1.0, -0.5}) {
    SCOPED_TRACE(cutoff);
    Root r(plant(3));
    r.f.s.status = BNB_HAS_INCUMBENT;
    r.f.s.incumbent_obj = cutoff;
    int32_t added = 0, disagg = 0, result = -1;
    ASSERT_EQ(divbandb_disaggregation_pass(&r.f.s, &added, &disagg, 20, 0x30, nullptr, &result),
              0);
    EXPECT_EQ(result, cutoff == -1.0 ? 2 : 0);
  }
}
