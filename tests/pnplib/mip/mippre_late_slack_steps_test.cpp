// The driver's late steps over explicit slacks and set rows, on small
// copies with spare columns: which appended slack leaves its equality (and
// that the inequality left behind admits exactly the points the equality
// with its slack did), which locked integer column gets a slack, and which
// set rows fold their members' costs into the objective constant (the
// objective unchanged on every point of the row).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "column_lp.h"
#include "late_copy.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippre_late_steps.h"
#include "quorv.h"

namespace {

using presolvetest::Col;
using presolvetest::LateCopy;

constexpr double kInf = presolvetest::kLateInf;

// ---------------------------------------------------------------------------
// "sp2"

// x, y on their bounds with the slack s (column 2, appended) in row 0:
// ax*x + ay*y + as*s = b.
struct SlackCase {
  const char* name;
  double ax, ay, as, b;
  double xl, xu, yl, yu, sl, su;
  double scost;
  bool recorded;   // s named in an undo record
  bool integer;    // s integer
  char type;       // row type in the model
  bool dropped;    // row removed
  bool removed;    // expected: s leaves
  int32_t sense;   // expected sense of the row afterwards
  double rhs;      // expected right-hand side afterwards
};

TEST(MipLateSteps, AppendedSlacksLeaveTheirEquality) {
  const SlackCase cases[] = {
      {"x + y + s = 4, s >= 0 at no cost", 1, 1, 1, 4, 0, 5, 0, 5, 0, kInf, 0, false, false, 'E',
       false, true, BB_SENSE_L, 4},
      {"a costed slack stays", 1, 1, 1, 4, 0, 5, 0, 5, 0, kInf, 0.5, false, false, 'E', false,
       false, BB_SENSE_E, 4},
      {"x + y - s = 1: the slack of a >= row", 1, 1, -1, 1, 0, 5, 0, 5, 0, kInf, 0, false, false,
       'E', false, true, BB_SENSE_G, 1},
      {"a row no longer an equality", 1, 1, 1, 4, 0, 5, 0, 5, 0, kInf, 0, false, false, 'L',
       false, false, BB_SENSE_L, 4},
      {"a removed row", 1, 1, 1, 4, 0, 5, 0, 5, 0, kInf, 0, false, false, 'E', true, false,
       BB_SENSE_E, 4},
      {"s named in an undo record", 1, 1, 1, 4, 0, 5, 0, 5, 0, kInf, 0, true, false, 'E', false,
       false, BB_SENSE_E, 4},
      {"an integer slack keeps the row's integrality", 1, 0.5, 1, 4, 0, 5, 0, 5, 0, kInf, 0,
       false, true, 'E', false, false, BB_SENSE_E, 4},
      {"s in [1, 10], upper side implied by the row", 1, 1, 1, 4, 0, 5, 0, 5, 1, 10, 0, false,
       false, 'E', false, true, BB_SENSE_L, 3},
      {"s in [1, 10] with both sides implied", 1, 1, 1, 4, 0, 1, 0, 1, 1, 10, 0, false, false,
       'E', false, true, BB_SENSE_L, 3},
      {"s in [1, 2] binds on both sides", 1, 1, 1, 4, 0, 5, 0, 5, 1, 2, 0, false, false, 'E',
       false, false, BB_SENSE_E, 4},
      {"s in (-inf, 3], lower side free", 1, 1, 1, 4, 0, 5, 0, 5, -kInf, 3, 0, false, false, 'E',
       false, true, BB_SENSE_G, 1},
      {"2x - 3s = 1 with s in [0, 2]: lower side implied, 2x <= 7", 2, 0, -3, 1, 1, 5, 0, 0, 0,
       2, 0, false, false, 'E', false, true, BB_SENSE_L, 7},
  };
  for (const SlackCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string types(1, c.type);
    std::vector<Col> cols = {{0, c.xl, c.xu, {{0, c.ax}}},
                             {0, c.yl, c.yu, {}},
                             {c.scost, c.sl, c.su, {{0, c.as}}}};
    if (c.ay != 0) cols[1].e.push_back({0, c.ay});
    std::vector<int32_t> ints;
    if (c.integer) ints.push_back(2);
    LateCopy s(1, types.c_str(), {c.b}, cols, ints, 2, 0, {RC_MIXED});
    if (c.dropped) s.lp_.row_flags[0] |= BB_ROW_DROPPED;
    if (c.recorded) s.lp_.col_flags[2] |= PRESOLVE_COL_RECORDED;
    const int32_t cols_before = s.stats.cols;
    EXPECT_EQ(mippre_remove_added_slacks(&s.w, &s.stats), c.removed ? 1 : 0);
    EXPECT_EQ(s.nrows_[2] < 0, c.removed);
    EXPECT_EQ(s.lp_.row_sense[0], c.sense);
    EXPECT_DOUBLE_EQ(s.rhs_[0], c.rhs);
    EXPECT_EQ(s.stats.cols, cols_before - (c.removed ? 1 : 0));
    if (!c.removed) continue;
    EXPECT_EQ(s.coef(0, 2), 0.0);  // the compacted copies hold it no more
    EXPECT_NE(s.lp_.row_flags[0] & BB_ROW_STALE, 0);
    // On a grid of (x, y): the inequality holds exactly where some s in
    // its bounds satisfied the equality.
    for (double x = c.xl; x <= c.xu; x += 0.5) {
      for (double y = c.yl; y <= c.yu; y += 0.5) {
        const double sv = (c.b - c.ax * x - c.ay * y) / c.as;
        const bool before = sv >= c.sl - 1e-12 && sv <= c.su + 1e-12;
        const double act = c.ax * x + c.ay * y;
        const bool after = c.sense == BB_SENSE_L ? act <= c.rhs + 1e-12 : act >= c.rhs - 1e-12;
        EXPECT_EQ(before, after) << "x " << x << " y " << y;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// "sps"

// x0, x1 integer in [0, 4] with costs; y continuous in (-inf, 5]. Row 0:
// -x0 - x1 + y <= 2 (class mixed): with y unbounded below, its minimum
// side is not all finite. Row 1 (>=) or an equality holds x0 in the
// cases that need it.
struct LockCase {
  const char* name;
  int sense;            // objective sense
  double c0, c1;        // costs
  uint8_t cls;          // class of row 0
  char row1;            // type of row 1 ('N': x0 not in it)
  int32_t spare;
  int32_t added;        // slacks appended
  bool row0_equal;      // row 0 became an equality
};

TEST(MipLateSteps, LockedIntegerColumnsGetASlack) {
  const LockCase cases[] = {
      {"cost 3 pulls x0 down against its one lock row", 1, 3, 0, RC_MIXED, 'N', 2, 1, true},
      {"a second column of the same row adds no second slack", 1, 3, 2, RC_MIXED, 'N', 2, 1,
       true},
      {"no spare column: the step stops", 1, 3, 0, RC_MIXED, 'N', 0, 0, false},
      {"a knapsack row takes no slack", 1, 3, 0, RC_KNAP, 'N', 2, 0, false},
      {"x0 also in an equality", 1, 3, 0, RC_MIXED, 'E', 2, 0, false},
      {"a second down-lock row", 1, 3, 0, RC_MIXED, 'L', 2, 0, false},
      {"an up-lock row beside it does not matter", 1, 3, 0, RC_MIXED, 'G', 2, 1, true},
      {"a cost below the floor", 1, 1e-8, 0, RC_MIXED, 'N', 2, 0, false},
      {"maximising with cost -3", -1, -3, 0, RC_MIXED, 'N', 2, 1, true},
      {"maximising with cost 3 pulls x0 up: no up-lock row", -1, 3, 0, RC_MIXED, 'N', 2, 0,
       false},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Col> cols = {{c.c0, 0, 4, {{0, -1}}}, {c.c1, 0, 4, {{0, -1}}},
                             {0, -kInf, 5, {{0, 1}}}};
    // Row 1: x0 <= 3 as a second row ('L': -x0 >= -3 would be an up lock,
    // so x0 enters with -1 in a <= row: another down lock), x0 >= 1 ('G',
    // an up lock for x0 with coefficient -1), or x0 = 2 ('E').
    std::string types = "L";
    std::vector<double> b = {2};
    if (c.row1 != 'N') {
      types += c.row1;
      b.push_back(c.row1 == 'L' ? 3 : c.row1 == 'G' ? -3 : 2);
      cols[0].e.push_back({1, c.row1 == 'E' ? 1.0 : -1.0});
    }
    LateCopy s(c.sense, types.c_str(), b, cols, {0, 1}, 3, c.spare, {c.cls, RC_MIXED});
    const int32_t added = mippre_add_lock_slacks(&s.w, &s.stats, &s.params, s.iscratch.data(),
                                                 s.capacity);
    EXPECT_EQ(added, c.added);
    EXPECT_EQ(s.lp_.ncols, 3 + c.added);
    EXPECT_EQ(s.lp_.row_sense[0] == BB_SENSE_E, c.row0_equal);
    if (c.added == 0) continue;
    // The slack: continuous, [0, inf), no cost, +1 in the <= row, in both copies.
    EXPECT_EQ(s.map_[3], -1);
    EXPECT_EQ(s.lower_[3], 0.0);
    EXPECT_EQ(s.upper_[3], kInf);
    EXPECT_EQ(s.cost_[3], 0.0);
    EXPECT_EQ(s.coef(0, 3), 1.0);
    EXPECT_EQ(s.stats.cols, 4);
  }
}

// ---------------------------------------------------------------------------
// "spg"

struct GubCase {
  const char* name;
  const char* types;
  std::vector<double> b;
  std::vector<Col> cols;
  std::vector<uint8_t> classes;
  int32_t spare;
  int result;
  std::vector<double> costs;  // afterwards, over the model's columns
  double constant;            // added to the objective constant
  int32_t slacks;             // binary slacks appended
};

TEST(MipLateSteps, SetRowsFoldTheirCosts) {
  const GubCase cases[] = {
      {"x1 + x2 + x3 = 1 with costs 1, 1, 1", "E", {1},
       {{1, 0, 1, {{0, 1}}}, {1, 0, 1, {{0, 1}}}, {1, 0, 1, {{0, 1}}}}, {RC_GUB}, 1, 1,
       {0, 0, 0}, 1, 0},
      {"one cost 1.5", "E", {1}, {{1, 0, 1, {{0, 1}}}, {1.5, 0, 1, {{0, 1}}}, {1, 0, 1, {{0, 1}}}},
       {RC_GUB}, 1, 0, {1, 1.5, 1}, 0, 0},
      {"x1 + x2 + x3 <= 1 gets a binary slack", "L", {1},
       {{1, 0, 1, {{0, 1}}}, {1, 0, 1, {{0, 1}}}, {1, 0, 1, {{0, 1}}}}, {RC_GUB}, 1, 1,
       {0, 0, 0}, 1, 1},
      {"-x1 - x2 >= -1 with costs -1", "G", {-1}, {{-1, 0, 1, {{0, -1}}}, {-1, 0, 1, {{0, -1}}}},
       {RC_GUB_REV}, 1, 1, {0, 0}, -1, 1},
      {"no integer slot for the slack", "L", {1},
       {{1, 0, 1, {{0, 1}}}, {1, 0, 1, {{0, 1}}}, {1, 0, 1, {{0, 1}}}}, {RC_GUB}, 0, 0,
       {1, 1, 1}, 0, 0},
      {"x1 + x2 + x3 <= 2: its slack is no binary", "L", {2},
       {{1, 0, 1, {{0, 1}}}, {1, 0, 1, {{0, 1}}}, {1, 0, 1, {{0, 1}}}}, {RC_GUB}, 1, 0,
       {1, 1, 1}, 0, 0},
      {"two rows share x2: the longer folds", "EE", {1, 1},
       {{1, 0, 1, {{0, 1}}}, {1, 0, 1, {{0, 1}, {1, 1}}}, {1, 0, 1, {{0, 1}}}, {1, 0, 1, {{1, 1}}}},
       {RC_GUB, RC_GUB}, 1, 1, {0, 0, 0, 1}, 1, 0},
      {"a row of another class", "E", {1}, {{1, 0, 1, {{0, 1}}}, {1, 0, 1, {{0, 1}}}}, {RC_KNAP},
       1, 0, {1, 1}, 0, 0},
      {"2x1 + 2x2 = 2 with costs 2", "E", {2}, {{2, 0, 1, {{0, 2}}}, {2, 0, 1, {{0, 2}}}},
       {RC_GUB}, 1, 1, {0, 0}, 2, 0},
  };
  for (const GubCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t n = static_cast<int32_t>(c.cols.size());
    std::vector<int32_t> ints;
    for (int32_t j = 0; j < n; ++j) ints.push_back(j);
    LateCopy s(1, c.types, c.b, c.cols, ints, n, c.spare, c.classes);
    const double before = s.lp_.obj_const;
    std::vector<int32_t> marks(s.capacity + 1), pairs(2 * c.b.size() + 2);
    EXPECT_EQ(mippre_fold_gub_objective(&s.w, &s.params, &s.stats, marks.data(), pairs.data(),
                                        s.capacity),
              c.result);
    for (int32_t j = 0; j < n; ++j) EXPECT_EQ(s.cost_[j], c.costs[j]) << j;
    EXPECT_DOUBLE_EQ(s.lp_.obj_const - before, c.constant);
    EXPECT_EQ(s.lp_.ncols, n + c.slacks);
    if (c.slacks == 1) {
      const double sigma = c.types[0] == 'L' ? 1.0 : -1.0;
      EXPECT_EQ(s.lp_.row_sense[0], BB_SENSE_E);
      EXPECT_EQ(s.cost_[n], -sigma);
      EXPECT_EQ(s.coef(0, n), sigma);
      EXPECT_EQ(s.ip_.nint, n + 1);
      EXPECT_EQ(s.map_[n], n);
      EXPECT_EQ(s.ilo_[n], 0);
      EXPECT_EQ(s.iup_[n], 1);
    }
    // Every binary point of the original rows keeps its objective: old
    // costs against new costs plus the constant (with the slack's value
    // where one was appended).
    const int32_t points = 1 << n;
    for (int32_t p = 0; p < points; ++p) {
      std::vector<double> x(n);
      for (int32_t j = 0; j < n; ++j) x[j] = (p >> j) & 1;
      bool feasible = true;
      std::vector<double> act(c.b.size(), 0.0);
      for (int32_t j = 0; j < n; ++j)
        for (auto [r, v] : c.cols[j].e) act[r] += v * x[j];
      for (size_t i = 0; i < c.b.size(); ++i) {
        const char t = c.types[i];
        feasible = feasible && (t == 'E'   ? act[i] == c.b[i]
                                : t == 'L' ? act[i] <= c.b[i]
                                           : act[i] >= c.b[i]);
      }
      if (!feasible) continue;
      double old_obj = 0, new_obj = c.constant;
      for (int32_t j = 0; j < n; ++j) {
        old_obj += c.cols[j].c * x[j];
        new_obj += s.cost_[j] * x[j];
      }
      if (c.slacks == 1) {
        const double sigma = c.types[0] == 'L' ? 1.0 : -1.0;
        const double slack = (c.b[0] - act[0]) / sigma;
        EXPECT_TRUE(slack == 0.0 || slack == 1.0) << p;
        new_obj += s.cost_[n] * slack;
      }
      EXPECT_DOUBLE_EQ(old_obj, new_obj) << "point " << p;
    }
  }
}

}  // namespace
