// Filing cuts: bound rows, row limits, integral slacks, type codes and
// flags; and the scorer's choice of a separator's best candidate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "clib/base/cutpool.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

// x0 integer in [0, 5], x1 binary, x2 continuous in [0, 10]; one row.
struct AddState {
  bnbtest::ModelHolder h;
  BnbState s{};
  std::vector<double> row_rhs;
  AddState() {
    Lp lp;
    lp.cols = {Col{0, 5, 1, 'I'}, Col{0, 1, 1, 'B'}, Col{0, 10, 1, 'C'}};
    lp.rows = {Row{'L', 8, {{0, 1}, {1, 1}, {2, 1}}}};
    EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
    EXPECT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, 0, 0,
                               Timestamp{0, 0}, nullptr),
              0);
    row_rhs = {8.0};
  }
  ~AddState() { bandb_state_free(&s); }
  int add(int32_t sense, double rhs, std::vector<int32_t> idx, std::vector<double> val,
          const char* tag, int32_t* count, int32_t basis = 0) {
    return divbandb_add_cut(&s, 100, sense, s.zero_tol, rhs, static_cast<int32_t>(idx.size()),
                            idx.data(), val.data(), count, 0, row_rhs.data(), basis, tag);
  }
  int32_t cuts() {
    int32_t k = 0;
    cutpool_get_count(s.model, &k, nullptr);
    return k;
  }
};

TEST(DivbandbAddCut, SingleIntegerColumnBecomesABound) {
  AddState t;
  int32_t count = 0;
  // 3 x0 >= 4.5: x0 >= 1.5, so 1 after truncation (the row's own rounding).
  EXPECT_EQ(t.add(-1, 4.5, {0}, {3}, "COV", &count), 2);
  EXPECT_EQ(t.s.col_lower[0], 1.0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(t.cuts(), 0);
  // x0 <= 1 fixes it at 1: the row's right-hand side loses 1 x0 once.
  EXPECT_EQ(t.add(1, 1, {0}, {1}, "COV", &count), 2);
  EXPECT_EQ(t.s.col_upper[0], 1.0);
  EXPECT_EQ(t.row_rhs[0], 7.0);
  EXPECT_EQ(t.add(1, 1, {0}, {1}, "COV", &count), 2);  // already fixed: not again
  EXPECT_EQ(t.row_rhs[0], 7.0);
  // One counted entry on a continuous column is a one-entry cut.
  EXPECT_EQ(t.add(1, 4, {2}, {1}, "FLOW", &count), 1);
  EXPECT_EQ(t.cuts(), 1);
  // No entry above the drop tolerance: nothing.
  EXPECT_EQ(t.add(1, 4, {2}, {1e-12}, "FLOW", &count), 2);
  // Below a node, a single column stays a cut.
  t.s.cuts.node_depth = 3;
  EXPECT_EQ(t.add(1, 3, {1}, {2}, "COV", &count), 1);
  EXPECT_EQ(count, 2);
}

TEST(DivbandbAddCut, IntegralSlackTypeCodeAndFlags) {
  AddState t;
  int32_t count = 0;
  const int32_t n = t.s.lp.ncols, m = t.s.lp.nrows;
  ASSERT_EQ(t.add(1, 2, {0, 1, 2}, {1, 1, 1e-12}, "CLIQUE", &count), 1);
  EXPECT_EQ(t.s.ip.col_to_int[n + m + 0], 0);  // tiny entries do not spoil integrality
  ASSERT_EQ(t.add(1, 2, {0, 2}, {1, 1}, "GMRY", &count, 1), 1);
  EXPECT_EQ(t.s.ip.col_to_int[n + m + 1], -1);  // a continuous column
  ASSERT_EQ(t.add(-1, 1, {1}, {1}, nullptr, &count), 2);  // one binary: a bound
  ASSERT_EQ(t.add(1, 1, {1, 0}, {1, 1}, "OBJ", &count), 1);
  CutPool* p = t.s.model->cutPool;
  EXPECT_EQ(p->rows->start[1] - p->rows->start[0], 2);  // the pool drops the tiny entry
  EXPECT_EQ(p->type_code[0], 1);
  EXPECT_EQ(p->flags[0], CUT_FLAG_CLIQUE);  // x0 is not 0-1, so no binary flag
  EXPECT_EQ(p->type_code[1], 7);
  EXPECT_EQ(p->flags[1], CUT_FLAG_TABLEAU);
  EXPECT_EQ(t.s.cuts.basis_count, 1);
  EXPECT_EQ(t.s.cuts.basis_length, 2);
  EXPECT_EQ(p->type_code[2], 0);  // "OBJ" has no code
}

TEST(DivbandbAddCut, LimitsRefuse) {
  AddState t;
  int32_t count = 0;
  const int32_t m = t.s.lp.nrows;
  struct Case {
    const char* tag;
    int32_t limit_gap;  // row limit minus (m + k)
    int want;
  };
  const Case cases[] = {{"OBJ", 1, 1}, {"FLOW", 1, -1}, {"OBJ", 0, -1}, {"FLOW", 0, -1},
                        {"FLOW", 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.limit_gap));
    t.s.tree.basis_row_limit = m + t.cuts() + c.limit_gap;
    EXPECT_EQ(t.add(1, 4, {0, 2}, {1, 1}, c.tag, &count), c.want);
  }
  t.s.tree.basis_row_limit = 0;
  count = 5;
  EXPECT_EQ(divbandb_add_cut(&t.s, 5, 1, 1e-10, 4, 1, nullptr, nullptr, &count, 0, nullptr, 0,
                             "FLOW"),
            -1);  // the caller's limit
}

struct Slot {
  BestCutSlot slot{};
  std::vector<int32_t> idx = std::vector<int32_t>(10);
  std::vector<double> val = std::vector<double>(10);
  Slot() {
    slot.index = idx.data();
    slot.value = val.data();
    slot.capacity = 10;
  }
};

TEST(DivbandbScoreCut, ViolationRulesAndBounds) {
  AddState t;
  const double lower[] = {0, 0, 0}, upper[] = {10, 1, 10}, point[] = {0.5, 0.5, 0.5};
  auto score = [&](Slot& s, int32_t sense, std::vector<int32_t> idx, std::vector<double> val,
                   double rhs, double viol, const char* tag) {
    return divbandb_score_cut(&s.slot, sense, static_cast<int32_t>(idx.size()), rhs, idx.data(),
                              val.data(), tag, viol, 1e-6, 1e-10, 1e-6, lower, upper, point,
                              nullptr, 3, 1, &t.s);
  };
  struct Case {
    double held, candidate;
    const char* candidate_tag;
    int want;
  };
  const Case cases[] = {
      {0.01, 0.05, "FLOW", 1},  // more than four times a small violation
      {0.01, 0.03, "COV", 1},   // comparable, better score
      {0.01, 0.03, "FLOW", 1},  // comparable: 0.03 / 1.2 > 0.01 * 1.3
      {0.5, 0.04, "COV", 0},    // not comparable
      {0.5, 0.06, "COV", 0},    // comparable, lower score
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.held << " vs " << c.candidate);
    Slot s;
    ASSERT_EQ(score(s, 1, {0, 2}, {1, 1}, 1, c.held, "COV"), 1);
    EXPECT_EQ(score(s, 1, {0, 2}, {1, 2}, 1, c.candidate, c.candidate_tag), c.want);
  }
  // Equal scores keep the older; an all-integer row scores higher.
  Slot s;
  ASSERT_EQ(score(s, 1, {0, 2}, {1, 1}, 1, 0.1, "COV"), 1);
  EXPECT_EQ(score(s, 1, {2, 0}, {1, 1}, 1, 0.1, "COV"), 0);
  EXPECT_EQ(score(s, 1, {0, 1}, {1, 1}, 1, 0.1 * 1.1 / 1.1, "COV"), 1);

  // 2 x0 <= 7 records x0 <= 3; 2 x0 <= 5 lowers it to 2.
  Slot b;
  EXPECT_EQ(score(b, 1, {0}, {2}, 7, 0.3, "COV"), 0);
  ASSERT_EQ(b.slot.bound_count, 1);
  EXPECT_EQ(b.slot.bound_code[0], 0);
  EXPECT_EQ(b.slot.bound_value[0], 3.0);
  EXPECT_EQ(score(b, 1, {0}, {2}, 5, 0.3, "COV"), 0);
  EXPECT_EQ(b.slot.bound_count, 1);
  EXPECT_EQ(b.slot.bound_value[0], 2.0);
  EXPECT_EQ(b.slot.sense, 0);
  // A full list takes nothing and the candidate is not scored.
  b.slot.bound_count = CUT_BOUND_LIST_MAX;
  EXPECT_EQ(score(b, -1, {0}, {1}, 2, 0.3, "COV"), 0);
  EXPECT_EQ(b.slot.bound_count, CUT_BOUND_LIST_MAX);
  EXPECT_EQ(b.slot.sense, 0);

  // The least violation itself is not enough, for a cut or for the bound of
  // a row whose other entries lie on fixed columns; a single entry gives its
  // bound whatever its violation. The fixed entries' values leave the
  // right-hand side first: 2 x0 - x2 <= 11 with x2 = 4 allows x0 = 7.
  Slot e;
  EXPECT_EQ(score(e, 1, {0, 2}, {1, 1}, 1, 1e-6, "COV"), 0);
  EXPECT_EQ(e.slot.sense, 0);
  const double fixed_lower[] = {0, 0, 4}, fixed_upper[] = {10, 1, 4};
  auto score_fixed = [&](Slot& s, std::vector<int32_t> idx, std::vector<double> val, double rhs,
                         double viol) {
    return divbandb_score_cut(&s.slot, 1, static_cast<int32_t>(idx.size()), rhs, idx.data(),
                              val.data(), "COV", viol, 1e-6, 1e-10, 1e-6, fixed_lower,
                              fixed_upper, point, nullptr, 3, 1, &t.s);
  };
  EXPECT_EQ(score_fixed(e, {0, 2}, {2, 1}, 11, 1e-6), 0);
  EXPECT_EQ(e.slot.bound_count, 0);
  EXPECT_EQ(score_fixed(e, {0, 2}, {2, -1}, 11, 0.3), 0);
  ASSERT_EQ(e.slot.bound_count, 1);
  EXPECT_EQ(e.slot.bound_value[0], 7.0);
  EXPECT_EQ(score_fixed(e, {0, 2}, {2, 1}, 11, 0.3), 0);  // 2 x0 <= 11 - 4
  EXPECT_EQ(e.slot.bound_count, 1);
  EXPECT_EQ(e.slot.bound_value[0], 3.0);
  EXPECT_EQ(score_fixed(e, {0}, {2}, 5, 0.0), 0);
  EXPECT_EQ(e.slot.bound_value[0], 2.0);
}

// The audit hook sees every row and bound before it takes effect; a cut
// that removes a registered feasible point is caught.
struct Audit {
  std::vector<std::vector<double>> points;
  int cuts_seen = 0;
  int violations = 0;
  static void cut(void* u, const char*, int32_t sense, double rhs, int32_t nnz,
                  const int32_t* index, const double* value) {
    Audit* a = static_cast<Audit*>(u);
    ++a->cuts_seen;
    for (const auto& x : a->points) {
      double lhs = 0;
      for (int32_t i = 0; i < nnz; ++i) lhs += value[i] * x[index[i]];
      const bool ok = sense > 0 ? lhs <= rhs + 1e-9 : (sense < 0 ? lhs >= rhs - 1e-9 : std::fabs(lhs - rhs) <= 1e-9);
      if (!ok) ++a->violations;
    }
  }
  static void bound(void* u, int32_t j, int32_t is_upper, double b) {
    Audit* a = static_cast<Audit*>(u);
    for (const auto& x : a->points)
      if (is_upper ? x[j] > b + 1e-9 : x[j] < b - 1e-9) ++a->violations;
  }
};

TEST(DivbandbAddCut, AuditHookCatchesAPlantedInvalidCut) {
  AddState t;
  Audit audit;
  audit.points = {{2, 1, 3}, {0, 0, 8}};
  const CutAuditHook hook{Audit::cut, Audit::bound, &audit};
  divbandb_set_audit_hook(&hook);
  int32_t count = 0;
  EXPECT_EQ(t.add(1, 8, {0, 1, 2}, {1, 1, 1}, "COV", &count), 1);  // valid
  EXPECT_EQ(audit.violations, 0);
  EXPECT_EQ(t.add(1, 5, {0, 2}, {1, 1}, "COV", &count), 1);  // removes (0, 0, 8)
  EXPECT_EQ(audit.violations, 1);
  EXPECT_EQ(t.add(-1, 3, {0}, {3}, "COV", &count), 2);  // x0 >= 1 removes (0, 0, 8)
  EXPECT_EQ(audit.violations, 2);
  divbandb_set_audit_hook(nullptr);
  EXPECT_EQ(audit.cuts_seen, 2);
}

}  // namespace
