// Disaggregation cuts: the cuts of single switching rows (and the rows whose
// binary does not switch a column off), the group cut over columns that
// share one binary, and whole solves of seeded switched-flow models whose
// every filed cut keeps every enumerated feasible point.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_disaggregation.h"
#include "bnb/cuts/divbandb_prepare_workspace.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "cut_audit.h"
#include "cut_test_state.h"
#include "mipbase/bblpdata.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::CutLcg;
using bnbtest::CutTestState;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

const Col BIN{0, 1, 0, 'B'};

struct Cut {
  std::string tag;
  int32_t sense;
  double rhs;
  std::vector<int32_t> index;
  std::vector<double> value;
};

void keep_cut(void* user, const char* tag, int32_t sense, double rhs, int32_t nnz,
              const int32_t* index, const double* value) {
  static_cast<std::vector<Cut>*>(user)->push_back(
      {tag, sense, rhs, {index, index + nnz}, {value, value + nnz}});
}

struct HookScope {
  CutAuditHook hook;
  explicit HookScope(std::vector<Cut>* c) : hook{keep_cut, nullptr, c} {
    divbandb_set_audit_hook(&hook);
  }
  ~HookScope() { divbandb_set_audit_hook(nullptr); }
};

struct RowCase {
  const char* what;
  std::vector<Col> cols;
  Row row;  // read as it stands (a <= row)
  std::vector<double> x;
  std::vector<Cut> cuts;
};

TEST(DisaggregationCuts, CutsOfOneSwitchingRow) {
  const RowCase cases[] = {
      {"both flows above their share", {{0, 4}, {0, 6}, BIN},
       {'L', 0, {{0, 1}, {1, 1}, {2, -10}}}, {3, 5, 0.4},
       {{"DISAGG", 1, 0, {0, 2}, {1, -4}}, {"DISAGG", 1, 0, {1, 2}, {1, -6}}}},
      {"binary first in the cut", {BIN, {0, 4}, {0, 6}}, {'L', 0, {{0, -10}, {1, 1}, {2, 1}}},
       {0.4, 3, 1}, {{"DISAGG", 1, 0, {0, 1}, {-4, 1}}}},
      {"binary on switches off", {{0, 4}, {0, 6}, BIN}, {'L', 10, {{0, 1}, {1, 1}, {2, 10}}},
       {3, 1, 0.6}, {{"DISAGG", 1, 4, {0, 2}, {1, 4}}}},
      // y = 0 allows x0 = x1 = 5: x0 <= 10 y would cut that point off.
      {"binary off leaves room", {{5, 10}, {0, 5}, BIN}, {'L', 0, {{0, 1}, {1, -1}, {2, -10}}},
       {8, 0, 0.3}, {}},
      {"two binaries", {{0, 4}, BIN, BIN}, {'L', 0, {{0, 1}, {1, -2}, {2, -2}}}, {3, 0.5, 0.5},
       {}},
      {"no flow above its share", {{0, 4}, {0, 6}, BIN}, {'L', 0, {{0, 1}, {1, 1}, {2, -10}}},
       {1, 2, 0.5}, {}},
  };
  for (const RowCase& cs : cases) {
    SCOPED_TRACE(cs.what);
    Lp lp;
    lp.cols = cs.cols;
    lp.rows = {cs.row};
    CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    std::vector<int32_t> cols;
    std::vector<double> coefs;
    for (const auto& e : cs.row.entries) {
      cols.push_back(e.first);
      coefs.push_back(e.second);
    }
    std::vector<Cut> filed;
    int32_t count = 0;
    int rc = 0;
    {
      HookScope scope(&filed);
      rc = divbandb_disaggregation_cut_for_row(
          &t.s, &count, 100, 1e-3, static_cast<int32_t>(cols.size()), cols.data(), coefs.data(),
          cs.row.rhs, cs.x.data(), t.s.col_lower, t.s.col_upper, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(rc, cs.cuts.empty() ? 0 : 1);
    ASSERT_EQ(filed.size(), cs.cuts.size());
    for (size_t k = 0; k < filed.size(); ++k) {
      EXPECT_EQ(filed[k].tag, "DISAGG");
      EXPECT_EQ(filed[k].sense, 1);
      EXPECT_DOUBLE_EQ(filed[k].rhs, cs.cuts[k].rhs);
      EXPECT_EQ(filed[k].index, cs.cuts[k].index);
      EXPECT_EQ(filed[k].value, cs.cuts[k].value);
    }
  }
}

// A state over a model with its row classes, class lists, row order and
// right-hand sides as the cut loop prepares them.
struct Prepared {
  CutTestState t;
  explicit Prepared(const Lp& lp) : t(lp) {
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(bandb_classify_constraints(&t.s), 0);
    EXPECT_EQ(bblpdata_ensure_row_matrix(&t.s.lp), 1);
  }
  void at(const std::vector<double>& x) {
    int32_t gub = 0, knap = 0;
    EXPECT_EQ(divbandb_prepare_workspace(&t.s, &t.ws, x.data(), &gub, &knap), 0);
    for (int32_t i = 0; i < t.s.lp.nrows; ++i) t.ws.row_rhs[i] = t.h.get()->rhs[i];
  }
};

TEST(DisaggregationCuts, GroupSharingOneBinaryGetsTheRowsCapacity) {
  // x0 + x1 <= 10 y switches both flows; x0 + x1 + w <= 7 leaves them 7.
  Lp lp;
  lp.cols = {{0, 4}, {0, 6}, BIN, {0, 5}};
  lp.rows = {{'L', 0, {{0, 1}, {1, 1}, {2, -10}}}, {'L', 7, {{0, 1}, {1, 1}, {3, 1}}}};
  Prepared p(lp);
  ASSERT_EQ(p.t.s.lp.row_type[0], RC_DISAGG_EXACT);
  const std::vector<double> x = {3, 4, 0.7, 0};
  p.at(x);
  std::vector<Cut> filed;
  int32_t count = 0;
  {
    HookScope scope(&filed);
    EXPECT_EQ(divbandb_disaggregation_over_binaries(&p.t.s, 0, p.t.s.lp.nrows, &count, 100,
                                                    1e-3, x.data(), &p.t.ws, nullptr, 1),
              1);
  }
  ASSERT_EQ(filed.size(), 1u);
  EXPECT_EQ(filed[0].index, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(filed[0].value, (std::vector<double>{1, 1, -7}));
  EXPECT_DOUBLE_EQ(filed[0].rhs, 0.0);
}

TEST(DisaggregationCuts, GroupLeavesTheRoomANegativeColumnOfAnotherGroupCanTake) {
  // x0 + x1 <= 10 y and w + v <= 5 z switch two groups; x0 + x1 - w <= 0
  // lets the first group reach w, up to 5 when z is on: the cut is
  // x0 + x1 <= 5 y, and x0 + x1 <= 0 would cut off (3, 2, 1, 5, 1, 0).
  Lp lp;
  lp.cols = {{0, 4}, {0, 6}, BIN, {0, 5}, BIN, {0, 5}};
  lp.rows = {{'L', 0, {{0, 1}, {1, 1}, {2, -10}}},
             {'L', 0, {{3, 1}, {4, -5}, {5, 1}}},
             {'L', 0, {{0, 1}, {1, 1}, {3, -1}}}};
  Prepared p(lp);
  const std::vector<double> x = {3, 4, 0.6, 5, 1, 0};
  p.at(x);
  std::vector<Cut> filed;
  int32_t count = 0;
  {
    HookScope scope(&filed);
    (void)divbandb_disaggregation_over_binaries(&p.t.s, 0, p.t.s.lp.nrows, &count, 100, 1e-3,
                                                x.data(), &p.t.ws, nullptr, 1);
  }
  ASSERT_EQ(filed.size(), 1u);
  EXPECT_EQ(filed[0].index, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(filed[0].value, (std::vector<double>{1, 1, -5}));
  EXPECT_DOUBLE_EQ(filed[0].rhs, 0.0);
}

TEST(DisaggregationCuts, GroupWithANegativeColumnGivesNone) {
  Lp lp;
  lp.cols = {{0, 4}, {0, 6}, BIN, {0, 5}};
  lp.rows = {{'L', 0, {{0, 1}, {1, 1}, {2, -10}}}, {'L', 7, {{0, 1}, {1, -1}, {3, 1}}}};
  Prepared p(lp);
  const std::vector<double> x = {4, 1, 0.3, 0};
  p.at(x);
  std::vector<Cut> filed;
  int32_t count = 0;
  HookScope scope(&filed);
  EXPECT_EQ(divbandb_disaggregation_over_binaries(&p.t.s, 0, p.t.s.lp.nrows, &count, 100, 1e-3,
                                                  x.data(), &p.t.ws, nullptr, 1),
            0);
  EXPECT_TRUE(filed.empty());
}

// ---------------------------------------------------------------------------
// Whole solves: switched integer flows (each a column in [0, u], general
// integer) from plants opened by binaries, with linking and demand rows;
// every filed cut keeps every enumerated feasible point.

using Audit = bnbtest::PointAudit;

Lp flow_model(uint32_t seed) {
  CutLcg g{seed};
  Lp lp;
  const int P = 2, F = 2;
  for (int p = 0; p < P; ++p) lp.cols.push_back(Col{0, 1, 3.0 + g.next(6), 'B'});
  for (int p = 0; p < P; ++p)
    for (int f = 0; f < F; ++f) lp.cols.push_back(Col{0, 2.0 + g.next(2), 1.0 + g.next(3), 'I'});
  auto x = [&](int p, int f) { return P + p * F + f; };
  for (int p = 0; p < P; ++p) {
    // The switching row: sum_f x_pf <= M y_p, M at or above the flows' sum,
    // sometimes a shifted variant whose binary leaves room.
    Row r{'L', 0, {}};
    double sum = 0.0;
    for (int f = 0; f < F; ++f) {
      r.entries.push_back({x(p, f), 1.0});
      sum += lp.cols[x(p, f)].upper;
    }
    if (g.next(4) == 0) {
      r.entries[1].second = -1.0;
      r.rhs = 0;
    }
    r.entries.push_back({p, -(sum + g.next(2))});
    lp.rows.push_back(r);
  }
  // A capacity row over the flows and the demand.
  Row cap{'L', 2.0 + g.next(3), {}};
  for (int p = 0; p < P; ++p)
    for (int f = 0; f < F; ++f) cap.entries.push_back({x(p, f), 1.0});
  lp.rows.push_back(cap);
  Row dem{'G', 1.0 + g.next(2), {}};
  for (int p = 0; p < P; ++p) dem.entries.push_back({x(p, 0), 1.0});
  lp.rows.push_back(dem);
  return lp;
}

TEST(DisaggregationCuts, SeededSolvesKeepEveryFeasiblePoint) {
  int models = 0, disagg = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    const Lp lp = flow_model(seed);
    Audit audit;
    const double best = bnbtest::enumerate_feasible(lp, &audit);
    if (audit.points.empty()) continue;
    ++models;
    SCOPED_TRACE("seed " + std::to_string(seed));
    double obj = 0.0;
    // Without heuristics no incumbent lets reduced-cost fixing narrow the
    // root bounds the cuts read, so every feasible point must survive.
    ASSERT_EQ(bnbtest::audited_solve(lp, &audit, 0x20, false, &obj), QV_STATUS_GLOBAL_OPTIMUM);
    EXPECT_NEAR(obj, best, 1e-6 * (1.0 + std::fabs(best)));
    EXPECT_EQ(audit.fault, "");
    disagg += audit.filed["DISAGG"];
  }
  EXPECT_GT(models, 30);
  EXPECT_GT(disagg, 0);
}

}  // namespace
