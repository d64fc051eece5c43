// Outcomes of QVsolveMIP with the MIP presolve at its default level, on
// small models where the presolve once answered wrongly: every answer is
// the one the search gives without the presolve, and the user's model is
// left as it was loaded.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "bnb/bnb_lp.h"
#include "bnb/bnb_test_model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

constexpr double kInf = 1e30;

struct Outcome {
  int rc = -1;
  int status = -1;
  double obj = 0.0;
  std::vector<double> lower, upper;
  std::vector<double> x;  // the point of an optimum
};

Outcome solve(const Lp& lp, int prelevel) {
  ModelHolder h;
  Outcome o;
  EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
  if (prelevel >= 0) QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, prelevel);
  o.rc = QVsolveMIP(h.get(), &o.status);
  QVgetInfo(h.get(), QV_DINFO_MIP_OBJ, &o.obj);
  const size_t n = lp.cols.size();
  if (o.status == QV_STATUS_GLOBAL_OPTIMUM) {
    o.x.assign(n, 0.0);
    EXPECT_EQ(QVgetMIPPrimalSolution(h.get(), o.x.data()), 0);
  }
  o.lower.assign(n, 0.0);
  o.upper.assign(n, 0.0);
  QVgetLPData(h.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, o.lower.data(), o.upper.data());
  return o;
}

// x2 is free, its cost and its one row both want it low; the rest of the
// model (x1 = 1, x3 = -2, x0 >= -5) has integer points.
Lp driven_column() {
  Lp lp;
  lp.cols = {Col{-kInf, kInf, -1, 'I'}, Col{-kInf, kInf, -3, 'I'}, Col{-kInf, kInf, 3},
             Col{-2, -2, 5, 'I'}};
  lp.rows = {Row{'E', -1, {{1, -1}}}, Row{'L', -21.35, {{1, -0.9}, {2, 6}, {3, -0.65}}},
             Row{'L', 20, {{0, -4}}}};
  return lp;
}

// The same with a rest that has no integer point (2 x4 = 3).
Lp driven_column_infeasible_rest() {
  Lp lp = driven_column();
  lp.cols.push_back(Col{0, 3, 0, 'I'});
  lp.rows.push_back(Row{'E', 3, {{4, 2}}});
  return lp;
}

// min x0 - 4 x1 with -4 x0 <= -23.3: x0 >= 5.825 within huge finite bounds;
// x1 is fixed at 0. A try at a solution walking x0 along its huge bounds
// lost the row's residual and offered x0 = 0.
Lp huge_bounds() {
  Lp lp;
  lp.cols = {Col{-1e20, 1e20, 1}, Col{0, 0, -4, 'I'}};
  lp.rows = {Row{'L', -23.3, {{0, -4}}}};
  return lp;
}

// Two continuous columns bounded below at -1e20 in an equality and an
// inequality: activity sums over such bounds lose every digit, and a
// presolve on them once substituted a column out with a right-hand side
// off by 8.
Lp huge_bounds_in_rows() {
  Lp lp;
  lp.cols = {Col{0, 1, -6, 'I'},      Col{2, kInf, 2, 'I'}, Col{-1e20, kInf, 4},
             Col{-4, 0, 5, 'I'},      Col{0, 1, 4, 'I'},    Col{-1e20, 3, -1}};
  lp.rows = {Row{'L', -8, {{0, 3}, {3, 2}, {4, -0.5}, {5, 5}}},
             Row{'E', -5, {{0, 6}, {2, -0.25}, {3, 5}, {5, -6}}}};
  return lp;
}

// A free continuous x4 scaled into an integral equality beside a column of
// bound 1e20: taking that column's huge term back out of the row's stored
// sums left 0 where 18 belonged, the step that bounds continuous columns
// from their rows set x4 >= 0 (from a row whose sums count as exact), and
// the reduced model lost the optimum 62 (70 came back).
Lp huge_bound_in_an_integral_row() {
  Lp lp;
  lp.cols = {Col{4, 4, 5},          Col{-1e20, -3, -2, 'I'}, Col{0, 1, 4, 'I'},
             Col{-kInf, kInf, -6, 'I'}, Col{-1e20, 1e20, -3}, Col{-5, -4, -1, 'I'}};
  lp.rows = {Row{'E', 13, {{2, 1}, {3, -5}, {4, -2}, {5, 2}}},
             Row{'G', -7.75, {{4, 1}, {5, -0.25}}},
             Row{'L', -1.25, {{1, 1}, {2, -0.25}, {3, -2}}}};
  return lp;
}

// min -3x - 2y + z: the presolve tightens x to [1, 3] and z to [0, 2] and
// writes those bounds into the model for the search.
Lp tightened_bounds() {
  Lp lp;
  lp.cols = {Col{0, 5, -3, 'I'}, Col{0, 3, -2}, Col{0, 10, 1}};
  lp.rows = {Row{'L', 7.5, {{0, 2}, {1, 1}}}, Row{'G', 1, {{1, 1}, {2, 1}}},
             Row{'E', 1, {{0, 1}, {2, -1}}}};
  return lp;
}

// Two parallel continuous columns at bounds of 1e20 with equal costs:
// merged, and the merged value split back as -1e20 and 1e20, where rounding
// lost it (and the other terms of the objective beside them). min -4x0 +
// 6x1 + 2x2 + 4x3 - 4x4 with x0 + 3x1 + 6x2 + 6x3 + x4 <= 3 has -30 at
// x1 = -1 (seen as 0 from a singleton merge, at the presolve's own point).
Lp parallel_singletons_at_huge_bounds() {
  Lp lp;
  lp.cols = {Col{-1e20, 1e20, -4}, Col{-1, 5, 6, 'I'}, Col{0, 1, 2, 'I'}, Col{0, 1, 4, 'I'},
             Col{-1e20, 1e20, -4}};
  lp.rows = {Row{'G', -3, {{0, -1}, {1, -3}, {2, -6}, {3, -6}, {4, -1}}}};
  return lp;
}

// The same for a pair of identical columns x0, x5 in four rows (the
// duplicate-column merge): -90 was reported for a point whose objective
// read 0.
Lp duplicate_columns_at_huge_bounds() {
  Lp lp;
  lp.cols = {Col{-1e20, kInf, 6},      Col{-kInf, 6, 4, 'I'}, Col{-1e20, 1e20, 2, 'I'},
             Col{-1, 0, -5},           Col{0, 1, -2, 'I'},    Col{-1e20, kInf, 6}};
  lp.rows = {Row{'E', 85, {{0, -6}, {2, -6}, {3, -6}, {4, 1}, {5, -6}}},
             Row{'E', 55, {{0, -3}, {1, -6}, {2, 2.5}, {5, -3}}},
             Row{'L', 6.5, {{0, 6}, {1, 5}, {2, -2}, {4, -1}, {5, 6}}},
             Row{'G', 29.85, {{0, 1}, {2, -6}, {4, 2.6}, {5, 1}}}};
  return lp;
}

// x0 is free to rise in every row and its cost wants it up: the dual
// fixing put it at its bound 1e20, after which the rows' sums had lost
// their other terms and the presolve called the model infeasible. Integer
// points exist (x1 = 1, x2 = 4, x5 = 0 with x0 large); the cost drives x0
// without limit.
Lp dual_fixing_at_a_huge_bound() {
  Lp lp;
  lp.cols = {Col{-1e20, 1e20, -1},   Col{1, kInf, 1, 'I'},  Col{1, 8, 4, 'I'},
             Col{-5, -5, -5, 'I'},   Col{-1e20, 1e20, -5},  Col{-1e20, 1, -3, 'I'}};
  lp.rows = {Row{'L', 28.7, {{1, 5}}},
             Row{'E', -37, {{1, 3}, {2, -2.5}, {3, 6}, {5, 6}}},
             Row{'L', -40.65, {{0, -2}, {1, -0.75}, {2, -3}, {3, 3.1}, {4, -1.4}, {5, 1.5}}},
             Row{'G', 1, {{0, 2}, {2, 6}, {4, -3}}},
             Row{'G', -50, {{1, -6}, {2, -4}, {5, 1}}}};
  return lp;
}

// Two continuous columns of one equality, neither dominating the other in
// both directions: the duplicate-column step fixed x3 at its bound -1e20,
// and the equality's other terms were lost to rounding beside it (the
// presolve called the model infeasible). x1 is free with cost -1: the cost
// drives it without limit.
Lp parallel_singletons_fixed_at_a_huge_bound() {
  Lp lp;
  lp.cols = {Col{2, 4, 3, 'I'},      Col{-1e20, 1e20, -1}, Col{-kInf, 1, 3},
             Col{-1e20, 1e20, 2},    Col{-1e20, 1e20, 6},  Col{0, 1, -2, 'I'},
             Col{-5, -1, 4}};
  lp.rows = {Row{'E', -30.4, {{0, -6}, {2, -1}, {3, 1.35}}}};
  return lp;
}

// x1 <= 3 is bounded below at -1e20 in a row whose binaries x0 - 3 and x3
// form a GUB row: the GUB pass took x1's huge term back out of the row's
// sums, read 0 where 23 belonged and set x1 <= 0 (-16 came back). The
// optimum -24 is at x = (4, 3, 3, 0).
Lp huge_bound_beside_gub_members() {
  Lp lp;
  lp.cols = {Col{-1, 7, -3, 'I'}, Col{-1e20, 3, -3, 'I'}, Col{1, 1e20, -1, 'I'},
             Col{0, 1, 0, 'B'}};
  lp.rows = {Row{'G', -18, {{0, -4}, {3, -5}}},
             Row{'G', -4, {{0, 2}, {1, -0.65}, {2, -3}, {3, 6}}}, Row{'L', -8, {{0, -3}}},
             Row{'L', -11, {{0, -3}, {2, -1}, {3, 3}}}};
  return lp;
}

// The equality fixes x0 = -1, x2 = 2, x4 = 1 and the free x5 takes the
// second row away; the integer-row rounding of the first row then had the
// rows classified with the removed columns' entries still in place, read
// as fixed terms off right-hand sides that already held them: the
// equality read 0 = 11 and the model was called infeasible (optimum 26).
Lp fixed_columns_before_row_rounding() {
  Lp lp;
  lp.cols = {Col{-1e20, 0, 3, 'I'},  Col{-kInf, -2, -4, 'I'}, Col{-3, 2, 5, 'I'},
             Col{-3, 3, -2, 'I'},    Col{0, 1, 0, 'B'},       Col{-kInf, kInf, -1},
             Col{-1, 5, 3, 'I'}};
  lp.rows = {Row{'L', -13.55, {{1, 1}, {2, -0.65}, {3, 1.5}, {4, -6}}},
             Row{'G', 9, {{0, -4}, {1, 5}, {2, -2}, {4, 1}, {5, -3}, {6, 6}}},
             Row{'E', 11, {{0, 1}, {2, 4}, {4, 4}}}};
  return lp;
}

// x0 and x1 at bounds of -1e20 feed each other's row sums: the implied
// bound step took each sum as a finite bound and stepped both lower bounds
// in by a factor of about 9 per call (-1.1e19, -1.2e18 ... -1.6e14), which
// the reduced model kept; its LP then lost digits and gave 9.375, at x0 =
// 4 + 11/32, against 172 / 9.9 - 8.
Lp implied_bounds_from_huge_bounds() {
  Lp lp;
  lp.cols = {Col{-1e20, 1e20, 4}, Col{-1e20, 1e20, 0}, Col{0, 1, -6, 'I'}, Col{-1, 2, -1, 'I'},
             Col{0, 1, 2, 'I'}};
  lp.rows = {Row{'G', 17.7, {{0, 6}, {1, -0.65}, {2, 2}, {4, -1.4}}},
             Row{'G', 38, {{0, 6}, {1, 1}, {3, -2}, {4, 4}}},
             Row{'G', 16, {{0, -4}, {1, 4}, {2, -2}, {4, 2}}}};
  return lp;
}

// Probing with the row scaling: the sweep's refresh of an integer's bounds
// summed rows afresh without leaving out a column fixed and removed in the
// same pass (x0 at -6, already in the right-hand side), counted it twice and
// took x1 to its lower value, which forced x4 = 1: -2 against -8 (x0 = -3,
// x1 = 5, x2 = 1, x3 = 8, x4 = 0).
Lp probing_beside_a_removed_column() {
  Lp lp;
  lp.cols = {Col{-1e20, 1e20, -4}, Col{-1, 1e20, 0, 'I'}, Col{0, 1, 1, 'I'},
             Col{-1e20, kInf, 0, 'I'}, Col{0, 1, 6, 'I'}, Col{-3, -3, 1, 'I'}, Col{3, 3, -6}};
  lp.rows = {Row{'G', 3.95, {{0, -2}, {1, -1.5}, {2, -1}, {3, 0.5}, {5, -0.9}}},
             Row{'L', 48, {{0, -4}, {1, -1}, {3, 4}, {4, -4}, {5, -3}}},
             Row{'L', 10.5, {{0, 3}, {1, 1}, {2, 5}, {4, 0.75}, {6, 3}}},
             Row{'L', -8.8, {{0, -1.4}, {2, -6}, {3, -1}}},
             Row{'E', 2.5, {{0, -1}, {1, 2}, {2, 1.5}, {4, 4}, {6, -4}}}};
  return lp;
}

// The elimination substituted x3 out through the equality and changed x2's
// coefficient in the last row while x2's upper bound was 1e20: the row's
// stored sums moved by 1.3e20 and lost their other terms, and the dual
// bound step then read x0 <= 1 from them: infeasible against 5.625.
Lp elimination_beside_a_huge_bound() {
  Lp lp;
  lp.cols = {Col{-1e20, 1e20, 3, 'I'}, Col{-2, 5, -3, 'I'}, Col{-5, 1e20, 5},
             Col{-kInf, kInf, -5},     Col{0, 1, 3, 'I'},   Col{-3, -1, 6, 'I'}};
  lp.rows = {Row{'L', -3, {{5, 1}}},
             Row{'L', 34, {{1, 6}, {2, -1.25}, {3, -1}, {5, -1}}},
             Row{'L', -11.5, {{2, -1.25}, {3, 4}, {4, 1.5}, {5, -1}}},
             Row{'E', 6, {{2, 2}, {3, -1.5}}},
             Row{'L', -28, {{0, -3}, {1, -4}, {2, 4}, {3, -1}}}};
  return lp;
}

// x3 at [-2, 1e20] is left alone in an equality: the column-singleton step
// took its 1e20 term back out of the row's stored sums, read the lower
// bound -2 as implied and removed x3 with its row; the reduced model's
// optimum broke that row by 27 and the solve ended with status unknown.
Lp singleton_beside_a_huge_bound() {
  Lp lp;
  lp.cols = {Col{2, 6, -6, 'I'}, Col{-kInf, kInf, 6, 'I'}, Col{-1, kInf, -3},
             Col{-2, 1e20, 2},   Col{-2, kInf, 1}};
  lp.rows = {Row{'G', -7.3, {{1, -1.9}, {2, 1}}},
             Row{'E', 0, {{4, -1}}},
             Row{'E', -18.05, {{1, 1.35}, {2, -1}, {3, -5}, {4, 1}}},
             Row{'E', -3, {{0, -3}, {1, 2}, {2, 1}, {3, -4}, {4, -1}}}};
  return lp;
}

TEST(MipPresolveOutcome, AnswersAgreeWithTheSearchAlone) {
  const std::set<int> unbounded = {QV_STATUS_UNBOUNDED, QV_STATUS_INFEASIBLE_OR_UNBOUNDED};
  const std::set<int> infeasible = {QV_STATUS_INFEASIBLE, QV_STATUS_INFEASIBLE_OR_UNBOUNDED};
  const std::set<int> optimal = {QV_STATUS_GLOBAL_OPTIMUM};
  struct Case {
    const char* name;
    Lp lp;
    const std::set<int>* statuses;
    double obj;  // checked for an optimum
    std::vector<int> levels = {-1, 0};
  } cases[] = {
      {"column driven without limit", driven_column(), &unbounded, 0},
      {"driven column, rest infeasible", driven_column_infeasible_rest(), &infeasible, 0},
      {"huge finite bounds", huge_bounds(), &optimal, 5.825},
      {"huge finite bounds in rows", huge_bounds_in_rows(), &optimal, -261.7},
      {"bounds tightened in the model", tightened_bounds(), &optimal, -11},
      {"huge bound in an integral row", huge_bound_in_an_integral_row(), &optimal, 62},
      {"parallel singletons at huge bounds", parallel_singletons_at_huge_bounds(), &optimal, -30,
       {-1, 0, 2, 32}},
      {"duplicate columns at huge bounds", duplicate_columns_at_huge_bounds(), &optimal, -90,
       {-1, 0, 32}},
      {"dual fixing at a huge bound", dual_fixing_at_a_huge_bound(), &unbounded, 0,
       {-1, 0, 34, 686}},
      {"parallel singletons fixed at a huge bound", parallel_singletons_fixed_at_a_huge_bound(),
       &unbounded, 0, {-1, 0, 32}},
      {"huge bound beside GUB members", huge_bound_beside_gub_members(), &optimal, -24,
       {-1, 0, 1022, 1022 & ~0x2}},
      {"fixed columns before the row rounding", fixed_columns_before_row_rounding(), &optimal,
       26, {-1, 0, 1022, 1022 & ~0x2}},
      {"implied bounds from huge bounds", implied_bounds_from_huge_bounds(), &optimal,
       172.0 / 9.9 - 8, {-1, 0, 200}},
      {"probing beside a removed column", probing_beside_a_removed_column(), &optimal, -8,
       {-1, 0, 6}},
      {"elimination beside a huge bound", elimination_beside_a_huge_bound(), &optimal, 5.625,
       {-1, 0, 16}},
      {"column singleton beside a huge bound", singleton_beside_a_huge_bound(), &optimal,
       -2413.0 / 18, {-1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int prelevel : c.levels) {
      SCOPED_TRACE(prelevel);
      const Outcome o = solve(c.lp, prelevel);
      ASSERT_EQ(o.rc, 0);
      EXPECT_EQ(c.statuses->count(o.status), 1u) << "status " << o.status;
      if (c.statuses == &optimal) {
        EXPECT_NEAR(o.obj, c.obj, 1e-9);
        // The point itself has that objective, summed in double precision.
        double at = 0.0;
        for (size_t j = 0; j < c.lp.cols.size(); ++j) at += c.lp.cols[j].cost * o.x[j];
        at += c.lp.obj_const;
        EXPECT_NEAR(at, c.obj, 1e-6);
      }
      // The user's bounds are as they were loaded.
      for (size_t j = 0; j < c.lp.cols.size(); ++j) {
        EXPECT_EQ(o.lower[j], c.lp.cols[j].lower) << j;
        EXPECT_EQ(o.upper[j], c.lp.cols[j].upper) << j;
      }
    }
  }
}

// A column in no row whose cost drives it towards a bound it does not have:
// the model is unbounded when the rest of it (x0 + x1 <= 1 over binaries, x2
// a binary in no row) has an integer point and infeasible when it has none
// (2 x0 + 2 x1 = 1 added).
TEST(MipPresolveOutcome, EmptyColumnWithoutTheBoundItsCostWants) {
  struct Case {
    const char* name;
    int sense;
    double lower, upper, cost;
    char type;
  } cases[] = {
      {"min, no upper bound, continuous", 1, 0, kInf, -1, 'C'},
      {"min, no upper bound, integer", 1, 0, kInf, -1, 'I'},
      {"min, no lower bound, continuous", 1, -kInf, 0, 2, 'C'},
      {"min, no lower bound, integer", 1, -kInf, 0, 2, 'I'},
      {"max, no upper bound, continuous", -1, 0, kInf, 1, 'C'},
      {"max, no upper bound, integer", -1, -3, kInf, 1, 'I'},
      {"max, no lower bound, continuous", -1, -kInf, 4, -3, 'C'},
      {"max, no lower bound, integer", -1, -kInf, 4, -3, 'I'},
      {"min, free, integer", 1, -kInf, kInf, -1, 'I'},
  };
  for (const Case& c : cases) {
    for (bool rest_has_point : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (rest_has_point ? "" : ", rest without a point"));
      Lp lp;
      lp.sense = c.sense;
      lp.cols = {Col{0, 1, 1, 'I'}, Col{0, 1, 2, 'I'}, Col{0, 1, 0, 'I'},
                 Col{c.lower, c.upper, c.cost, c.type}};
      lp.rows = {Row{'L', 1, {{0, 1}, {1, 1}}}};
      if (!rest_has_point) lp.rows.push_back(Row{'E', 1, {{0, 2}, {1, 2}}});
      const Outcome o = solve(lp, -1);
      ASSERT_EQ(o.rc, 0);
      EXPECT_EQ(o.status, rest_has_point ? QV_STATUS_UNBOUNDED : QV_STATUS_INFEASIBLE);
      for (size_t j = 0; j < lp.cols.size(); ++j) {
        EXPECT_EQ(o.lower[j], lp.cols[j].lower) << j;
        EXPECT_EQ(o.upper[j], lp.cols[j].upper) << j;
      }
    }
  }
}

int stop_at_first_point(QuorvModel*, void* data, double, double*) {
  ++*static_cast<int*>(data);
  return 1;
}

// The bounds the presolve wrote into the model go back also when the
// search is stopped: by the MIP callback (2023) or by its branch limit.
TEST(MipPresolveOutcome, StoppedSearchGivesTheBoundsBack) {
  const Lp lp = tightened_bounds();
  for (int stop : {0, 1}) {
    SCOPED_TRACE(stop == 0 ? "callback" : "branch limit");
    ModelHolder h;
    ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
    int calls = 0;
    if (stop == 0) QVsetMIPCallback(h.get(), stop_at_first_point, &calls);
    else QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_BRANCH_LIMIT, 1);
    int status = -1;
    const int rc = QVsolveMIP(h.get(), &status);
    if (stop == 0) {
      EXPECT_EQ(rc, 2023);
      EXPECT_EQ(calls, 1);
    }
    std::vector<double> lower(lp.cols.size()), upper(lp.cols.size());
    QVgetLPData(h.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, lower.data(), upper.data());
    for (size_t j = 0; j < lp.cols.size(); ++j) {
      EXPECT_EQ(lower[j], lp.cols[j].lower) << j;
      EXPECT_EQ(upper[j], lp.cols[j].upper) << j;
    }
  }
}

// The items 1900-1905 (phases that changed the model, last phase code,
// rows, columns, nonzeros, integer columns) as the progress callback reads
// them at location 12, one record per call.
struct PresolveProgress {
  std::vector<std::vector<int>> items;
  int stop_at = -1;  // call index answering "stop"
};
int presolve_progress(QuorvModel* m, int location, void* data) {
  auto* p = static_cast<PresolveProgress*>(data);
  if (location != 12) return 0;
  std::vector<int> v(6, -1);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(QVgetCallbackInfo(m, 12, 1900 + k, &v[k]), 0) << k;
  p->items.push_back(v);
  return static_cast<int>(p->items.size()) - 1 == p->stop_at ? 1 : 0;
}

// min -3x - 2y + z (tightened_bounds): the presolve reports its opening
// line with the model's own sizes and no phase, then one call per phase,
// each counting one more phase and never growing the model; a stop asked
// at the opening line ends the solve with 2023 and leaves the bounds.
TEST(MipPresolveOutcome, ProgressItemsAtLocationTwelve) {
  const Lp lp = tightened_bounds();
  for (int stop : {0, 1}) {
    SCOPED_TRACE(stop);
    ModelHolder h;
    ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
    // Without the explicit slack columns (level bit 0x40), which add
    // columns between the runs before a later phase reports.
    ASSERT_EQ(QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, 1022 & ~0x40), 0);
    PresolveProgress p;
    if (stop != 0) p.stop_at = 0;
    ASSERT_EQ(QVsetCallback(h.get(), presolve_progress, &p), 0);
    int status = -1;
    const int rc = QVsolveMIP(h.get(), &status);
    ASSERT_FALSE(p.items.empty());
    // Opening line: no phase yet, 3 rows, 3 columns, 6 nonzeros, 1 integer.
    EXPECT_EQ(p.items[0], (std::vector<int>{0, 0, 3, 3, 6, 1}));
    if (stop != 0) {
      EXPECT_EQ(rc, 2023);
      EXPECT_EQ(p.items.size(), 1u);
    } else {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
      ASSERT_GE(p.items.size(), 2u);
      for (size_t k = 1; k < p.items.size(); ++k) {
        EXPECT_EQ(p.items[k][0], static_cast<int>(k)) << k;
        EXPECT_NE(p.items[k][1], 0) << k;
        for (int d = 2; d < 6; ++d) EXPECT_LE(p.items[k][d], p.items[k - 1][d]) << k << " " << d;
      }
    }
    // The items exist only while the presolve runs.
    int item = -1;
    EXPECT_EQ(QVgetCallbackInfo(h.get(), 12, 1900, &item), 2009);
    std::vector<double> lower(3), upper(3);
    QVgetLPData(h.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, lower.data(), upper.data());
    for (size_t j = 0; j < 3; ++j) {
      EXPECT_EQ(lower[j], lp.cols[j].lower) << j;
      EXPECT_EQ(upper[j], lp.cols[j].upper) << j;
    }
  }
}

// min 2 x0 + 4 x1 - 4 x2 - 2 x3 - 2 x4 over 1.35 x1 - 3 x2 - 3 x3 - 4 x4 = 25
// with x2 <= -1 free below: the optimum is 50/3 at x4 = -5, x2 = -5/3. With a
// cutoff just above it the presolve's passes once called the model
// infeasible.
TEST(MipPresolveOutcome, CutoffJustAboveTheOptimum) {
  Lp lp;
  lp.cols = {Col{0, 1, 2, 'B'}, Col{0, 1, 4, 'B'}, Col{-kInf, -1, -4}, Col{0, 1, -2, 'B'},
             Col{-5, -1, -2}};
  lp.rows = {Row{'E', 25, {{1, 1.35}, {2, -3}, {3, -3}, {4, -4}}}};
  struct Case {
    double cutoff;
    int status;
  } cases[] = {{17.1833, QV_STATUS_GLOBAL_OPTIMUM}, {20, QV_STATUS_GLOBAL_OPTIMUM},
               {16.5, QV_STATUS_INFEASIBLE}};
  for (const Case& c : cases) {
    for (int prelevel : {-1, 0}) {
      SCOPED_TRACE(std::to_string(c.cutoff) + " at presolve level " + std::to_string(prelevel));
      ModelHolder h;
      ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
      if (prelevel >= 0) QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, prelevel);
      QVsetModelDouParameter(h.get(), QV_DPARAM_MIP_CUTOFFOBJ, c.cutoff);
      int status = -1;
      ASSERT_EQ(QVsolveMIP(h.get(), &status), 0);
      EXPECT_EQ(status, c.status);
      if (c.status == QV_STATUS_GLOBAL_OPTIMUM) {
        double obj = 0.0;
        QVgetInfo(h.get(), QV_DINFO_MIP_OBJ, &obj);
        EXPECT_NEAR(obj, 50.0 / 3.0, 1e-7);
      }
    }
  }
}

}  // namespace
