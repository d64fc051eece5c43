// The dual reductions on small copies: columns fixed where their cost and
// rows let them sit at a bound, the unbounded column, and the rows a
// continuous singleton makes equalities. These reductions keep an optimum,
// not every point: each case states the optimum it must keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "graph_edges.h"
#include "mip_brute.h"
#include "mip_work.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bnbgraph.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mipdrp.h"
#include "pnplib/mip/mippre.h"
#include "pnplib/mip/mippre_edit.h"

namespace {

using presolvetest::Col;
using presolvetest::MipWork;
using presolvetest::WorkLp;

constexpr double kInf = 1e30;

// The pass after the row classification; `reclass` may overrule the
// classes the classification gave.
int run_pass(MipWork& m, int keep_inequalities,
             const std::function<void(MipWork&)>& reclass = nullptr) {
  const BbLpData& lp = m.pw.lp_;
  const int32_t nm = std::max(lp.ncols, lp.nrows) + 1;
  std::vector<int32_t> cls_int(lp.ncols + 1, 0);
  std::vector<double> cls_dbl(2 * (lp.ncols + 1), 0.0);
  int32_t status = 0;
  mippresl_classify_rows(&m.w, &m.params_, cls_int.data(), cls_dbl.data(), &status);
  EXPECT_GE(status, 0);
  if (reclass) reclass(m);
  std::vector<int32_t> ints(2 * nm, 3);
  std::vector<double> reals(nm, 0.0);
  const int r = mipdub_dual_reductions(&m.w, &m.pw.record_, &m.params_, &m.counts, ints.data(),
                                       reals.data(), keep_inequalities);
  // The first max(n, m) ints come back zero.
  for (int32_t t = 0; t + 1 < nm; ++t) EXPECT_EQ(ints[t], 0) << "scratch " << t;
  return r;
}

TEST(MipDualReductions, ColumnsAtTheBoundTheirCostPrefers) {
  struct Case {
    std::string name;
    WorkLp lp;
    std::vector<int32_t> ints;
    int keep;
    int expected;
    int32_t col;              // the column under test
    bool fixed;
    double value;             // its value when fixed
    int32_t rows_removed;     // rows the pass removed
  };
  // x's rows: x only ever loosens "y - x <= 3" and "-x + z <= 2" when it
  // grows; y and z are continuous columns in [0, 4] whose cost pushes them
  // against their rows, which x keeps open.
  auto free_up = [](double cost, double upper) {
    return WorkLp{1, "LL", {3, 2},
                  {Col{cost, 0, upper, {{0, -1}, {1, -1}}}, Col{-1, 0, 4, {{0, 1}}},
                   Col{-1, 0, 4, {{1, 1}}}}};
  };
  const std::vector<Case> cases = {
      {"an improving column without an upper bound: unbounded", free_up(-5, kInf), {}, 0, -2, 0,
       false, 0, 0},
      {"a column at no cost and without an upper bound stays", free_up(0, kInf), {}, 0, 0, 0,
       false, 0, 0},
      {"an improving column with an upper bound sits there", free_up(-5, 7), {}, 0, 1, 0, true,
       7, 0},
      // x binary at cost 2 only ever tightens its rows when it grows: it
      // sits at 0.
      {"a binary whose cost and rows hold it down is fixed at 0",
       {1, "LLG", {0, 1, 1},
        {Col{2, 0, 1, {{0, 1}, {1, 1}}}, Col{1, 0, 1, {{0, -1}, {2, 1}}},
         Col{1, 0, 1, {{1, 1}, {2, 1}}}}},
       {0, 1, 2}, 0, 1, 0, true, 0, 0},
      // The same with a maximised objective: cost 2 pushes x up, which the
      // rows forbid; nothing is fixed by the cost.
      {"the objective sense turns the cost around",
       {-1, "LLG", {0, 1, 1},
        {Col{2, 0, 1, {{0, 1}, {1, 1}}}, Col{-1, 0, 1, {{0, -1}, {2, 1}}},
         Col{-1, 0, 1, {{1, 1}, {2, 1}}}}},
       {0, 1, 2}, 0, 0, 0, false, 0, 0},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    MipWork m(tc.lp, tc.ints);
    const int32_t rows = m.counts.rows;
    const int r = run_pass(m, tc.keep);
    EXPECT_EQ(r, tc.expected);
    if (r < 0) continue;
    EXPECT_EQ(m.w.col_nrows[tc.col] < 0, tc.fixed);
    if (tc.fixed) {
      EXPECT_DOUBLE_EQ(m.w.col_lower[tc.col], tc.value);
      EXPECT_DOUBLE_EQ(m.w.col_upper[tc.col], tc.value);
      EXPECT_GT(m.pw.record_.int_count, 0);
    }
    EXPECT_EQ(rows - m.counts.rows, tc.rows_removed);
  }
}

// x continuous, alone in row 0, with the two binaries y and z (each in a
// row of its own as well).
TEST(MipDualReductions, SingletonRowsMadeEqualities) {
  struct Case {
    std::string name;
    char type;       // of row 0
    double rhs;      // of row 0
    double cost;     // of x
    double upper;    // of x
    int keep;
    bool equality;   // row 0 ends as an equality
  };
  const std::vector<Case> cases = {
      // min -x, x + y + z <= 4: x can always fill the row up to 4.
      {"the cost pushes x up to the row's bound", 'L', 4, -1, 10, 0, true},
      {"the same with inequalities kept", 'L', 4, -1, 10, 1, false},
      // x <= 3 cannot fill the row when y = z = 0.
      {"the bound of x stops it short of the row", 'L', 4, -1, 3, 0, false},
      // min x, x + y + z >= 2: x can always fall to 2 - y - z >= 0.
      {"the cost pulls x down onto the row's bound", 'G', 2, 1, 10, 0, true},
      // min x, x + y + z >= 1: with y + z = 2 the row stays slack at x = 0.
      {"the others can exceed the row's bound alone", 'G', 1, 1, 10, 0, false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const char types[] = {tc.type, 'L', 'L', '\0'};
    WorkLp lp{1, types, {tc.rhs, 1, 1},
              {Col{tc.cost, 0, tc.upper, {{0, 1}}}, Col{1, 0, 1, {{0, 1}, {1, 1}}},
               Col{1, 0, 1, {{0, 1}, {2, 1}}}}};
    MipWork m(lp, {1, 2});
    const int r = run_pass(m, tc.keep);
    EXPECT_GE(r, 0);
    const BbLpData& l = m.pw.lp_;
    EXPECT_EQ(l.row_sense[0] == BB_SENSE_E, tc.equality);
    if (tc.equality) {
      EXPECT_EQ(r, 1);
      for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(l.col_class[j], 7) << "column " << j;
    }
  }
}

}  // namespace

namespace {

// min 2x - 2y with x - 6y >= -36.7, x in [-4, 1e20], y integer >= 5 (in a
// second row as well): at y = 5 the row's bound asks x >= -6.7, below x's
// own bound, so the row is not tight at the optimum y = 5, x = -4. Read
// through the stored sums, x's huge upper bound taken back out of them
// left nothing of -6.7, and the row became an equality (x = 6y - 36.7
// forces y >= 6).
TEST(MipDualReductions, AHugeBoundLeavesTheRowAsItIs) {
  for (double upper : {1e20, 10.0}) {
    SCOPED_TRACE("upper bound of x " + std::to_string(upper));
    WorkLp lp{1, "GL", {-36.7, 100},
              {Col{2, -4, upper, {{0, 1}}}, Col{-2, 5, kInf, {{0, -6}, {1, 1}}}}};
    MipWork m(lp, {1});
    EXPECT_GE(run_pass(m, 0), 0);
    EXPECT_EQ(m.pw.lp_.row_sense[0], BB_SENSE_G);
  }
}

}  // namespace

namespace {

// x1 alone in a set row over binaries x1, x2, x3; x2 and x3 each in a
// second row with binary x4 that lets them move the same way as the set
// row does. Values of the three afterwards (-1: still free).
TEST(MipDualReductions, ABinaryAloneInASetRow) {
  struct Case {
    std::string name;
    char type;
    double rhs;
    std::vector<double> cost;   // x1, x2, x3
    std::vector<double> value;  // x1, x2, x3 afterwards, -1 for a live column
  };
  const std::vector<Case> cases = {
      // At most one: x1 is the cheapest literal and takes the 1.
      {"the cheapest member of a packing row takes it", 'L', 1, {-3, -1, 2}, {1, 0, 0}},
      // x2 is cheaper: x1 keeps its place (x3 still leaves for its cost).
      {"a member that is not the cheapest stays", 'L', 1, {-0.5, -1, 2}, {-1, -1, 0}},
      // At least one: x1 costs more than x2, which can take its place.
      {"a covering row's dearer member gives its place away", 'G', 1, {2, 1, 5}, {0, -1, -1}},
      {"a covering row's cheapest member stays", 'G', 1, {0.5, 1, 5}, {-1, -1, -1}},
      {"a right-hand side off by 1e-6 is no covering row", 'G', 1 + 1e-6, {2, 1, 5},
       {-1, -1, -1}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const char types[] = {tc.type, tc.type, tc.type, '\0'};
    // The second rows: x2 + x4 and x3 + x4 bounded the way the set row is.
    const double side = tc.type == 'L' ? 2 : 0;
    WorkLp lp{1, types, {tc.rhs, side, side},
              {Col{tc.cost[0], 0, 1, {{0, 1}}}, Col{tc.cost[1], 0, 1, {{0, 1}, {1, 1}}},
               Col{tc.cost[2], 0, 1, {{0, 1}, {2, 1}}},
               Col{tc.type == 'L' ? -1.0 : 1.0, 0, 1, {{1, 1}, {2, 1}}}}};
    MipWork m(lp, {0, 1, 2, 3});
    EXPECT_GE(run_pass(m, 0), 0);
    for (int32_t j = 0; j < 3; ++j) {
      SCOPED_TRACE("x" + std::to_string(j + 1));
      if (tc.value[j] < 0) {
        EXPECT_GE(m.w.col_nrows[j], 0);
      } else {
        EXPECT_LT(m.w.col_nrows[j], 0);
        EXPECT_EQ(m.w.col_lower[j], tc.value[j]);
      }
    }
  }
}

}  // namespace

namespace {

// x1 alone in a knapsack row over binaries; x2 and x3 each in a second
// row x_k + x4 <= 1 that lets them fall freely.
TEST(MipDualReductions, ABinaryAloneInAKnapsackRow) {
  struct Case {
    std::string name;
    std::vector<double> a;     // x1, x2, x3 in the knapsack row
    double rhs;
    std::vector<double> cost;  // x1, x2, x3
    int32_t x2_upper;          // 1: binary, 2: a general integer
    bool x1_fixed_at_one;
  };
  const std::vector<Case> cases = {
      // 2x1 + 3x2 + 4x3 <= 5: x3 weighs more and costs more than x1.
      {"a heavier, dearer member makes room", {2, 3, 4}, 5, {-2, -1, 1}, 1, true},
      {"no member is both heavier and dearer", {2, 3, 4}, 5, {-0.5, -1, -1}, 1, false},
      // 2x1 + x2 + x3 <= 3: x2 and x3 fit together; the free members
      // weigh as much as x1.
      {"the free members make room together", {2, 1, 1}, 3, {-1, 1, 1}, 1, true},
      {"a member that is no binary", {2, 3, 4}, 5, {-2, -1, 1}, 2, false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    WorkLp lp{1, "LLL", {tc.rhs, 1, 1},
              {Col{tc.cost[0], 0, 1, {{0, tc.a[0]}}},
               Col{tc.cost[1], 0, static_cast<double>(tc.x2_upper), {{0, tc.a[1]}, {1, 1}}},
               Col{tc.cost[2], 0, 1, {{0, tc.a[2]}, {2, 1}}}, Col{-1, 0, 1, {{1, 1}, {2, 1}}}}};
    MipWork m(lp, {0, 1, 2, 3});
    EXPECT_GE(run_pass(m, 0), 0);
    EXPECT_EQ(m.w.col_nrows[0] < 0 && m.w.col_lower[0] == 1.0, tc.x1_fixed_at_one);
  }
}

}  // namespace

namespace {

// x1 alone in a plant-location row x1 + ... + xu - 3y <= 0 over binaries;
// y may open freely (its other row y + x5 >= 0); the other unit members
// lie in rows x_k + x5 <= 2 as well.
TEST(MipDualReductions, AUnitMemberAloneInAPlantLocationRow) {
  struct Case {
    std::string name;
    int units;          // unit members, x1 among them
    double x1_cost, y_cost, others_cost;
    int x1, y;          // values afterwards, -1 for a live column
  };
  const std::vector<Case> cases = {
      {"x1 gains more than opening y costs", 3, -3, 1, -1, 1, 1},
      {"opening y costs more than x1 gains", 3, -0.5, 1, -1, -1, -1},
      // Four unit members against 3: the three others at -10 each fill
      // the open plant; a 1 for x1 would push one of them out.
      {"more unit members than the plant takes", 4, -3, 1, -10, -1, -1},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const int x5 = tc.units + 1;  // columns: x1 .. xu, y, x5
    std::string types = "LG";
    std::vector<double> b{0, 0};
    std::vector<Col> cols;
    cols.push_back(Col{tc.x1_cost, 0, 1, {{0, 1}}});
    for (int k = 1; k < tc.units; ++k) {
      types += "L";
      b.push_back(2);
      cols.push_back(Col{tc.others_cost, 0, 1, {{0, 1}, {1 + k, 1}}});
    }
    cols.push_back(Col{tc.y_cost, 0, 1, {{0, -3}, {1, 1}}});
    Col last{0, 0, 1, {{1, 1}}};
    for (int k = 1; k < tc.units; ++k) last.e.push_back({1 + k, 1});
    cols.push_back(last);
    WorkLp lp{1, types.c_str(), b, cols};
    std::vector<int32_t> ints;
    for (int j = 0; j <= x5; ++j) ints.push_back(j);
    MipWork m(lp, ints);
    EXPECT_GE(run_pass(m, 0), 0);
    EXPECT_EQ(m.pw.lp_.row_type[0], RC_PLANTLOC);
    const int32_t y = tc.units;
    EXPECT_EQ(m.w.col_nrows[0] < 0 ? static_cast<int>(m.w.col_lower[0]) : -1, tc.x1);
    EXPECT_EQ(m.w.col_nrows[y] < 0 ? static_cast<int>(m.w.col_lower[y]) : -1, tc.y);
  }
}

}  // namespace

namespace {

using presolvetest::SeededInts;
using presolvetest::brute_optimum;

// Every binary point of the copy's live columns that holds the copy's live
// rows, mapped back to the user's columns by the point replay. Each
// mapped point must hold the model's rows and the conflict edges and have
// the copy's objective; the least of them must be the model's optimum.
using presolvetest::edges_of;

// Returns how many copy points there were.
int check_copy_against_model(const MipWork& m, const WorkLp& lp, const ConflictGraph* g) {
  const BbLpData& l = m.pw.lp_;
  const int32_t n = l.ncols;
  std::vector<int32_t> live;
  for (int32_t j = 0; j < n; ++j)
    if (m.w.col_nrows[j] >= 0) live.push_back(j);
  std::vector<std::pair<int32_t, int32_t>> edges;
  if (g != nullptr) edges = edges_of(g);
  const double opt = brute_optimum(lp);
  double best = std::nan("");
  int points = 0;
  const int32_t nl = static_cast<int32_t>(live.size());
  for (int32_t mask = 0; mask < (1 << nl); ++mask) {
    std::vector<double> x(n, 0.0);
    for (int32_t j = 0; j < n; ++j)
      if (m.w.col_nrows[j] < 0) x[j] = m.w.col_lower[j];
    bool in_box = true;
    for (int32_t t = 0; t < nl; ++t) {
      const int32_t j = live[t];
      x[j] = (mask >> t) & 1;
      if (x[j] < m.w.col_lower[j] || x[j] > m.w.col_upper[j]) in_box = false;
    }
    if (!in_box) continue;
    bool ok = true;
    for (int32_t i = 0; i < l.nrows && ok; ++i) {
      if (l.row_flags[i] & BB_ROW_DROPPED) continue;
      double act = 0.0;
      const LMatrix* rm = l.row_matrix;
      for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e)
        if (m.w.col_nrows[rm->index[e]] >= 0) act += rm->value[e] * x[rm->index[e]];
      const double b = m.w.row_rhs[i];
      const int32_t s = l.row_sense[i];
      ok = s == BB_SENSE_L ? act <= b + 1e-9
                           : s == BB_SENSE_G ? act >= b - 1e-9
                                             : s == BB_SENSE_E ? std::fabs(act - b) <= 1e-9 : true;
    }
    if (!ok) continue;
    ++points;
    double z = l.obj_const;
    for (int32_t j : live) z += m.w.cost[j] * x[j];
    z *= lp.sense;
    PresolveRecord rec = m.pw.record_;
    rec.orig_cols = n;
    EXPECT_EQ(mippre_postsolve_point(&rec, nullptr, x.data(), nullptr, nullptr), 0);
    std::vector<double> lo(x), up(x);
    EXPECT_DOUBLE_EQ(brute_optimum(lp, lo, up), z) << "copy point " << mask;
    for (const auto& [u, v] : edges) {
      const bool hu = u < n ? x[u] == 1.0 : x[u - n] == 0.0;
      const bool hv = v < n ? x[v] == 1.0 : x[v - n] == 0.0;
      EXPECT_FALSE(hu && hv) << "edge " << u << " " << v;
    }
    if (std::isnan(best) || z < best) best = z;
  }
  if (std::isnan(opt)) EXPECT_TRUE(std::isnan(best));
  else EXPECT_DOUBLE_EQ(best, opt);
  return points;
}

// Plant-location row 0: x1 + x2 + x3 - w y <= 0 with y (column 0) in no
// other row; x1 + x2 + z <= 2 and x3 + z <= 1 hold the unit members and
// let them fall freely; z costs -1.
TEST(MipDualReductions, TheBigMemberOfAPlantLocationRow) {
  struct Case {
    std::string name;
    double weight;       // w
    double y_cost;
    bool force_class;    // row 0 made a plant-location row by hand
    bool merged;
  };
  const std::vector<Case> cases = {
      // c_y = -5 lies in [Sn, Sn - m_max] = [-6, -4]: open means all three.
      {"opening pays only with all members: they merge into y", 3, 5, false, true},
      // Weight 4 with three members: the equality would forbid opening;
      // the weight comes down to 3 first.
      {"a weight above the member count comes down first", 4, 5, true, true},
      {"opening pays with two members: no merge", 3, 1, false, false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const WorkLp lp{1, "LLL", {0, 2, 1},
                    {Col{tc.y_cost, 0, 1, {{0, -tc.weight}}}, Col{-2, 0, 1, {{0, 1}, {1, 1}}},
                     Col{-2, 0, 1, {{0, 1}, {1, 1}}}, Col{-2, 0, 1, {{0, 1}, {2, 1}}},
                     Col{-1, 0, 1, {{1, 1}, {2, 1}}}}};
    MipWork m(lp, {0, 1, 2, 3, 4}, 24);
    auto reclass = [&](MipWork& mw) {
      if (tc.force_class) mw.pw.lp_.row_type[0] = RC_PLANTLOC;
    };
    EXPECT_GE(run_pass(m, 0, reclass), 0);
    const BbLpData& l = m.pw.lp_;
    EXPECT_EQ((l.row_flags[0] & BB_ROW_DROPPED) != 0, tc.merged);
    if (tc.merged) {
      int32_t literals = 0;
      for (int32_t t = 0; t < m.pw.record_.int_count; ++t)
        literals += m.pw.record_.int_stack[t] == POSTSOLVE_LITERAL;
      EXPECT_EQ(literals, 3);
      for (int32_t k = 1; k <= 3; ++k) EXPECT_LT(m.w.col_nrows[k], 0);
    }
    MippreCopyFault fault{};
    EXPECT_EQ(mippre_check_copy(&m.w, &m.counts, &fault), 1)
        << "fault " << fault.kind << " at " << fault.index << " / " << fault.other;
    EXPECT_GT(check_copy_against_model(m, lp, nullptr), 0);
  }
}

// A binary j (column 0) in two rows: covering rows (case C) and set rows
// (case D), against partners that lie only in those rows.
TEST(MipDualReductions, ABinaryInTwoRows) {
  struct Case {
    std::string name;
    std::string types;
    std::vector<double> b;
    std::vector<Col> cols;
    double j_value;          // -1: j stays
    std::vector<std::pair<int32_t, int32_t>> edges;
  };
  const std::vector<Case> cases = {
      // A: j + a >= 1, B: j + b + c >= 1. j costs 2.5; a -1, b 3: no
      // fixing (3 > 2.5) but -1 + 3 <= 2.5: j and b are never both 1.
      {"covering rows: the sum of the partners is cheaper, one of them dearer", "GG", {1, 1},
       {Col{2.5, 0, 1, {{0, 1}, {1, 1}}}, Col{-1, 0, 1, {{0, 1}}}, Col{3, 0, 1, {{1, 1}}},
        Col{4, 0, 1, {{1, 1}}}},
       -1, {{0, 2}}},
      // B: j + (1 - b) + c >= 1: b's literal is its complement (cost 3),
      // and j and 1 - b are never both 1.
      {"covering rows: the dearer partner is a complement", "GG", {1, 0},
       {Col{2.5, 0, 1, {{0, 1}, {1, 1}}}, Col{-1, 0, 1, {{0, 1}}}, Col{-3, 0, 1, {{1, -1}}},
        Col{4, 0, 1, {{1, 1}}}},
       -1, {{0, 4 + 2}}},
      {"covering rows: both partners cheaper", "GG", {1, 1},
       {Col{2.5, 0, 1, {{0, 1}, {1, 1}}}, Col{1, 0, 1, {{0, 1}}}, Col{1, 0, 1, {{1, 1}}},
        Col{4, 0, 1, {{1, 1}}}},
       0, {}},
      {"covering rows: a partner of both rows takes over", "GG", {1, 1},
       {Col{2.5, 0, 1, {{0, 1}, {1, 1}}}, Col{2, 0, 1, {{0, 1}, {1, 1}}}, Col{3, 0, 1, {{1, 1}}}},
       0, {}},
      // A: j + k <= 1, B: j + k + b <= 1: j gains 3, k 2, b 1.
      {"set rows: the partners give their 1 to j", "LL", {1, 1},
       {Col{-3, 0, 1, {{0, 1}, {1, 1}}}, Col{-2, 0, 1, {{0, 1}, {1, 1}}}, Col{-1, 0, 1, {{1, 1}}}},
       -1, {}},
      // b's set row alone gives b the 1 (b gains most), which sends j to 0.
      {"set rows: a partner gaining more keeps its place", "LL", {1, 1},
       {Col{-1, 0, 1, {{0, 1}, {1, 1}}}, Col{-2, 0, 1, {{0, 1}, {1, 1}}}, Col{-3, 0, 1, {{1, 1}}}},
       0, {}},
  };
  // The edges are listed with complements n above their columns; the graph
  // may hold more columns than the copy (the presolve's does), and its
  // complements stand its own column count above.
  for (const Case& tc : cases) {
    const int32_t n = static_cast<int32_t>(tc.cols.size());
    for (const int32_t gn : {n, n + 3}) {
      SCOPED_TRACE(tc.name + ", graph of " + std::to_string(gn) + " columns");
      const WorkLp lp{1, tc.types.c_str(), tc.b, tc.cols};
      std::vector<int32_t> ints;
      for (size_t j = 0; j < tc.cols.size(); ++j) ints.push_back(static_cast<int32_t>(j));
      MipWork m(lp, ints);
      ConflictGraph* g = bnbgraph_create(gn, 16);
      ASSERT_NE(g, nullptr);
      m.w.graph = g;
      EXPECT_GE(run_pass(m, 0), 0);
      if (tc.j_value < 0) EXPECT_GE(m.w.col_nrows[0], 0);
      else EXPECT_EQ(m.w.col_nrows[0] < 0 ? m.w.col_lower[0] : -1.0, tc.j_value);
      auto in_graph = [&](int32_t v) { return v < n ? v : gn + (v - n); };
      // A column that leaves the copy later in the pass takes its edges
      // with it: the graph holds the expected edges between live columns.
      auto live = [&](int32_t v) { return m.w.col_nrows[v < n ? v : v - n] >= 0; };
      std::vector<std::pair<int32_t, int32_t>> expected;
      for (const auto& e : tc.edges)
        if (live(e.first) && live(e.second))
          expected.push_back({in_graph(e.first), in_graph(e.second)});
      EXPECT_EQ(edges_of(g), expected);
      if (gn == n) check_copy_against_model(m, lp, g);
      bnbgraph_free(&g);
    }
  }
}

// Seeded models of binaries in set, covering, plant-location and knapsack
// rows: the pass keeps an optimum, every point of the copy maps back to a
// point of the model with the same objective, and the edges hold there.
TEST(MipDualReductions, SeededBinaryModelsKeepTheirOptimum) {
  SeededInts rnd{4242u};
  int changed = 0;
  for (int seed = 0; seed < 400; ++seed) {
    SCOPED_TRACE(seed);
    const int32_t n = rnd(4, 7), rows = rnd(2, 4);
    std::vector<Col> cols(n);
    for (auto& c : cols) c = Col{static_cast<double>(rnd(-5, 5)), 0, 1, {}};
    std::string types;
    std::vector<double> b;
    for (int32_t i = 0; i < rows; ++i) {
      const int kind = rnd(0, 3);
      std::vector<int32_t> members;
      for (int32_t j = 0; j < n; ++j)
        if (rnd(0, 2) == 0) members.push_back(j);
      if (members.size() < 2) members = {static_cast<int32_t>(rnd(0, n / 2 - 1)),
                                         static_cast<int32_t>(rnd(n / 2, n - 1))};
      const int32_t u = static_cast<int32_t>(members.size()) - 1;
      for (size_t t = 0; t < members.size(); ++t) {
        double a = 1.0;
        if (kind == 2 && t == 0) a = -std::max(1, u - rnd(0, 1));  // plant y
        if (kind == 3) a = rnd(1, 4);
        cols[members[t]].e.push_back({i, a});
      }
      // 0 packing, 1 covering, 2 plant-location, 3 knapsack.
      types += kind == 1 ? 'G' : 'L';
      b.push_back(kind == 0 || kind == 1 ? 1.0 : kind == 2 ? 0.0 : rnd(2, 6));
    }
    const WorkLp lp{rnd(0, 3) ? 1 : -1, types.c_str(), b, cols};
    std::vector<int32_t> ints;
    for (int32_t j = 0; j < n; ++j) ints.push_back(j);
    MipWork m(lp, ints, 32);
    ConflictGraph* g = bnbgraph_create(n, 32);
    ASSERT_NE(g, nullptr);
    m.w.graph = g;
    const int r = run_pass(m, 0);
    ASSERT_GE(r, 0);
    changed += r;
    MippreCopyFault fault{};
    EXPECT_EQ(mippre_check_copy(&m.w, &m.counts, &fault), 1)
        << "fault " << fault.kind << " at " << fault.index << " / " << fault.other;
    check_copy_against_model(m, lp, g);
    bnbgraph_free(&g);
  }
  EXPECT_GT(changed, 100);
}

// Seeded plant-location models: plants y alone in their row over unit
// members that also lie in packing or knapsack rows among themselves, with
// costs around the merge test's bounds; some rows carry a weight above the
// member count (classed as plant-location rows by hand).
TEST(MipDualReductions, SeededPlantLocationModelsKeepTheirOptimum) {
  SeededInts rnd{9090u};
  int merged = 0;
  for (int seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE(seed);
    const int32_t units = rnd(2, 4), n = units + 2;  // y, units, one more binary
    const int32_t weight = units + (rnd(0, 3) == 0 ? 1 : 0);
    std::vector<Col> cols(n);
    cols[0] = Col{static_cast<double>(rnd(1, 3 * units)), 0, 1, {{0, -1.0 * weight}}};
    for (int32_t k = 1; k <= units; ++k)
      cols[k] = Col{static_cast<double>(rnd(-4, 1)), 0, 1, {{0, 1}}};
    cols[n - 1] = Col{static_cast<double>(rnd(-3, 2)), 0, 1, {}};
    std::string types = "L";
    std::vector<double> b{0};
    const int32_t rows = rnd(1, 2);
    for (int32_t i = 1; i <= rows; ++i) {
      const bool knap = rnd(0, 1) == 1;
      int32_t members = 0;
      for (int32_t k = 1; k < n; ++k)
        if (rnd(0, 1) == 1) {
          cols[k].e.push_back({i, knap ? static_cast<double>(rnd(1, 3)) : 1.0});
          ++members;
        }
      types += 'L';
      b.push_back(knap ? rnd(1, 2 * members + 1) : 1.0);
    }
    const WorkLp lp{1, types.c_str(), b, cols};
    std::vector<int32_t> ints;
    for (int32_t j = 0; j < n; ++j) ints.push_back(j);
    MipWork m(lp, ints, 32);
    auto reclass = [&](MipWork& mw) {
      if (weight > units) mw.pw.lp_.row_type[0] = RC_PLANTLOC;
    };
    ASSERT_GE(run_pass(m, 0, reclass), 0);
    if (m.pw.lp_.col_class[0] == 6) ++merged;
    MippreCopyFault fault{};
    EXPECT_EQ(mippre_check_copy(&m.w, &m.counts, &fault), 1)
        << "fault " << fault.kind << " at " << fault.index << " / " << fault.other;
    check_copy_against_model(m, lp, nullptr);
  }
  EXPECT_GT(merged, 10);
}

}  // namespace
