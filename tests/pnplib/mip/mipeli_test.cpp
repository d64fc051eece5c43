// Substitution of columns through link rows on a small copy: after the call
// every row and the objective, read at any point of the kept columns, must
// equal the original row and objective at that point with the substituted
// columns computed back by postsolve; both matrix copies must hold the same
// entries and the activity sums must match a fresh computation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "clib/base/lmatrix.h"
#include "clib/base/mem.h"
#include "mip_work.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mipeli.h"
#include "pnplib/mip/mippre.h"

namespace {

using presolvetest::Col;
using presolvetest::MipWork;
using presolvetest::WorkLp;

struct Link {
  int32_t a;
  double c;
  int32_t b;
  double rhs;
};

// row0: x0 + x1 + 2x2 <= 4; row1: x1 - x3 >= -1; row2: x0 - x1 + x3 = 2. With x1 = x0 the first entry of x1 merges into
// x0's, the second moves to x0 and the third cancels.
struct Bounds {
  double l, u;
};
WorkLp base_model(const std::vector<Bounds>& b) {
  return WorkLp{1,
                "LGE",
                {4, -1, 2},
                {{1, b[0].l, b[0].u, {{0, 1}, {2, 1}}},
                 {2, b[1].l, b[1].u, {{0, 1}, {1, 1}, {2, -1}}},
                 {-1, b[2].l, b[2].u, {{0, 2}}},
                 {3, b[3].l, b[3].u, {{1, -1}, {2, 1}}}}};
}

// Entries of one matrix copy as (row, column) -> value, live ones only.
std::map<std::pair<int32_t, int32_t>, double> entries(const MipWork& m, bool by_rows) {
  std::map<std::pair<int32_t, int32_t>, double> out;
  const BbLpData& lp = m.pw.lp_;
  const LMatrix* mat = by_rows ? lp.row_matrix : lp.col_matrix;
  for (int32_t v = 0; v < mat->nvec; ++v)
    for (int32_t p = mat->start[v]; p < mat->start[v + 1]; ++p) {
      if (mat->value[p] == 0.0) continue;
      const int32_t i = by_rows ? v : mat->index[p], j = by_rows ? mat->index[p] : v;
      out[{i, j}] = mat->value[p];
    }
  return out;
}

// Points of the kept columns within their bounds (integral for integers).
std::vector<std::vector<double>> sample_points(const MipWork& m, const std::vector<bool>& integer,
                                               int32_t n) {
  std::vector<std::vector<double>> pts;
  uint32_t state = 12345;
  auto draw = [&]() {
    state = state * 214013u + 2531011u;
    return static_cast<double>((state >> 16) & 0x7fff) / 32767.0;
  };
  for (int k = 0; k < 12; ++k) {
    std::vector<double> x(n, 0.0);
    for (int32_t j = 0; j < n; ++j) {
      const double l = m.w.col_lower[j], u = m.w.col_upper[j], r = draw();
      double v;
      if (l > -1e28 && u < 1e28)
        v = l + (u - l) * r;
      else if (l > -1e28)
        v = l + 7 * r;
      else if (u < 1e28)
        v = u - 7 * r;
      else
        v = 14 * r - 7;
      if (integer[j]) v = std::floor(v + 0.5);
      x[j] = std::min(std::max(v, l), u);
    }
    pts.push_back(x);
  }
  return pts;
}

struct Outcome {
  int result;
  std::vector<int32_t> nrows;
};

// The undo record with every substituted column's bounds opened, so that
// postsolve computes it from its row without clamping it.
struct OpenRecord {
  std::vector<int32_t> ints;
  std::vector<double> reals;
  PresolveRecord rec{};
  explicit OpenRecord(const PresolveRecord& r)
      : ints(r.int_stack, r.int_stack + r.int_count), reals(r.real_stack, r.real_stack + r.real_count) {
    rec = r;
    rec.int_stack = ints.data();
    rec.real_stack = reals.data();
    int32_t ic = r.int_count, rc = r.real_count;
    while (ic > 0) {
      int32_t ni = 0, nr = 0;
      if (mippresl_record_lengths(&rec, ic - 1, 0, &ni, &nr) == 0) break;
      if (ints[ic - 1] == POSTSOLVE_SUBSTITUTE) {
        const int32_t k = ints[ic - 4];
        reals[rc - nr + k + 2] = -1e30;
        reals[rc - nr + k + 3] = 1e30;
      }
      ic -= ni;
      rc -= nr;
    }
  }
};

// Checks what must hold after any call that changed the copy: both matrix
// copies hold the same live entries, none of a removed column, the counts
// and activity sums agree with them, and every live row, every removed
// equality row and the objective read the same at sample points of the kept
// columns (removed columns computed back by postsolve) as in the model.
void check_copy(MipWork& mw, const WorkLp& lp, const std::vector<int32_t>& ints, double const0,
                int32_t cols0, int r, bool failed = false) {
  const int32_t n = static_cast<int32_t>(lp.cols.size());
  const int32_t m = static_cast<int32_t>(lp.b.size());
  const BbLpData& d = mw.pw.lp_;
  int32_t gone = 0;
  for (int32_t j = 0; j < n; ++j) gone += mw.w.col_nrows[j] < 0 ? 1 : 0;
  EXPECT_EQ(cols0 - mw.counts.cols, gone);
  if (!failed) {
    EXPECT_EQ(r, gone > 0 ? 1 : 0);
  }
  const auto by_cols = entries(mw, false), by_rows = entries(mw, true);
  EXPECT_EQ(by_cols, by_rows);
  std::vector<int32_t> per_col(n, 0);
  for (const auto& [ij, v] : by_cols) {
    EXPECT_GE(mw.w.col_nrows[ij.second], 0) << "entry of a removed column " << ij.second;
    EXPECT_FALSE(d.row_flags[ij.first] & BB_ROW_DROPPED) << "entry of a removed row " << ij.first;
    ++per_col[ij.second];
  }
  for (int32_t j = 0; j < n; ++j)
    if (mw.w.col_nrows[j] >= 0) {
      EXPECT_EQ(per_col[j], mw.w.col_nrows[j]) << "column " << j;
    }
  EXPECT_EQ(mw.counts.nonzeros, static_cast<int32_t>(by_cols.size()));
  mw.pw.expect_sums_fresh();

  OpenRecord open(mw.pw.record_);
  std::vector<bool> integer(n, false);
  for (int32_t j : ints) integer[j] = true;
  for (std::vector<double> x : sample_points(mw, integer, n)) {
    std::vector<double> kept = x;
    int err = 0;
    EXPECT_EQ(mippre_postsolve_point(&open.rec, nullptr, x.data(), nullptr, &err), 0);
    for (int32_t i = 0; i < m; ++i) {
      double orig = -lp.b[i], now = -mw.w.row_rhs[i];
      for (int32_t j = 0; j < n; ++j)
        for (auto [row, v] : lp.cols[j].e)
          if (row == i) orig += v * x[j];
      if (d.row_flags[i] & BB_ROW_DROPPED) {
        if (lp.types[i] == 'E') {
          EXPECT_NEAR(orig, 0.0, 1e-9) << "removed row " << i;
        }
        continue;
      }
      for (const auto& [ij, v] : by_rows)
        if (ij.first == i) now += v * kept[ij.second];
      EXPECT_NEAR(orig, now, 1e-9) << "row " << i;
    }
    double orig = 0.0, now = d.obj_const - const0;
    for (int32_t j = 0; j < n; ++j) {
      orig += lp.cols[j].c * x[j];
      if (mw.w.col_nrows[j] >= 0) now += mw.w.cost[j] * kept[j];
    }
    EXPECT_NEAR(orig, now, 1e-9) << "objective";
  }
}

// Runs the substitution on `lp` and checks the copy.
Outcome run_and_check(const WorkLp& lp, const std::vector<int32_t>& ints,
                      const std::vector<Link>& links, int extra_nnz = 16) {
  const int32_t n = static_cast<int32_t>(lp.cols.size());
  const int32_t m = static_cast<int32_t>(lp.b.size());
  MipWork mw(lp, ints, extra_nnz, static_cast<int32_t>(links.size()) + 1);
  BbLpData& d = mw.pw.lp_;
  for (size_t k = 0; k < links.size(); ++k)
    EXPECT_EQ(mipeli_write_link_row(&d, mw.w.row_rhs, static_cast<int32_t>(k), links[k].a,
                                    links[k].c, links[k].b, links[k].rhs),
              1);
  std::vector<int32_t> iscr(2 * n + links.size() + 4, 0);
  std::vector<double> dscr(2 * m + 4, 0.0);
  const double const0 = d.obj_const;
  const int32_t cols0 = mw.counts.cols;
  const int r = mipeli_substitute_columns(&mw.w, &d, mw.w.intdata, mw.w.col_lower,
                                          mw.w.col_upper, mw.w.cost, mw.w.row_rhs, mw.w.col_nrows,
                                          iscr.data(), dscr.data(), &mw.params_, &mw.pw.record_,
                                          &mw.counts, static_cast<int32_t>(links.size()));
  check_copy(mw, lp, ints, const0, cols0, r);
  // A substituted column comes back within its bounds.
  for (std::vector<double> x : sample_points(mw, std::vector<bool>(n, false), n)) {
    int err = 0;
    EXPECT_EQ(mippre_postsolve_point(&mw.pw.record_, nullptr, x.data(), nullptr, &err), 0);
    for (int32_t j = 0; j < n; ++j) {
      EXPECT_GE(x[j], lp.cols[j].l - 1e-9) << "column " << j;
      EXPECT_LE(x[j], lp.cols[j].u + 1e-9) << "column " << j;
    }
  }
  return Outcome{r, std::vector<int32_t>(mw.w.col_nrows, mw.w.col_nrows + n)};
}

TEST(MipeliSubstituteColumns, SubstitutesOrRefusesLinks) {
  struct Case {
    std::string name;
    std::vector<Bounds> bounds;
    std::vector<int32_t> ints;
    std::vector<Link> links;
    std::vector<int32_t> substituted;
  };
  const std::vector<Bounds> bin = {{0, 1}, {0, 1}, {0, 3}, {0, 5}};
  const std::vector<Case> cases = {
      {"x1 = x0, both binary: merge, move and cancel", bin, {0, 1, 2}, {{0, 1, 1, 0}}, {1}},
      {"x1 = 1 - x0", bin, {0, 1, 2}, {{0, -1, 1, -1}}, {1}},
      {"x3 = 5 x0 with x3 continuous", bin, {0, 1, 2}, {{0, 5, 3, 0}}, {3}},
      {"x3 = x2 + 2, x2 integer in [0, 3], x3 in [0, 5]", bin, {0, 1, 2}, {{2, 1, 3, -2}}, {3}},
      {"two links on x0: the second waits a sweep", bin, {0, 1, 2},
       {{0, 1, 1, 0}, {0, 5, 3, 0}}, {1, 3}},
      {"a chain: x1 by x0, x0 by x2", {{0, 3}, {0, 3}, {0, 3}, {0, 5}}, {0, 1, 2},
       {{0, 1, 1, 0}, {2, 1, 0, 0}}, {0, 1}},
      {"b's bounds [0, 1] tighter than a's [0, 5]: kept", {{0, 1}, {0, 1}, {0, 3}, {0, 5}},
       {0, 2}, {{3, 1, 1, 0}}, {}},
      {"c = 0 refused", bin, {0, 1, 2}, {{3, 0, 1, 0}}, {}},
      {"a = b refused", bin, {0, 1, 2}, {{1, 1, 1, 0}}, {}},
      {"integer b through a continuous a refused", {{0, 1}, {0, 1}, {0, 3}, {0, 1}}, {1},
       {{3, 1, 1, 0}}, {}},
      {"integer b through c = 0.5 refused", {{0, 2}, {0, 1}, {0, 3}, {0, 5}}, {0, 1, 2},
       {{0, 0.5, 1, 0}}, {}},
      {"integer b with right-hand side 0.5 refused", {{0, 2}, {-1, 2}, {0, 3}, {0, 5}},
       {0, 1, 2}, {{0, 1, 1, 0.5}}, {}},
      // A bound of b beyond 1e8 that a's bounds do not imply would be lost
      // with b: the link is refused, whatever the size of the bound.
      {"b's lower bound -2e8 not implied by a free a", {{-1e30, 1e30}, {-2e8, 5}, {0, 3}, {0, 5}},
       {2}, {{0, 1, 1, 0}}, {}},
      {"b's lower bound -2e8 not implied by a's -3e8", {{-3e8, 5}, {-2e8, 5}, {0, 3}, {0, 5}},
       {2}, {{0, 1, 1, 0}}, {}},
      {"b's lower bound -3e8 implied by a's -2e8", {{-2e8, 5}, {-3e8, 5}, {0, 3}, {0, 5}}, {2},
       {{0, 1, 1, 0}}, {1}},
      {"b's upper bound 2e8 not implied by an integer a up to 1e9",
       {{0, 1e9}, {0, 2e8}, {0, 3}, {0, 5}}, {0, 1, 2}, {{0, 1, 1, 0}}, {}},
      {"b's bounds implied by an integer a up to 2e8", {{0, 2e8}, {0, 2e8}, {0, 3}, {0, 5}},
       {0, 1, 2}, {{0, 1, 1, 0}}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = run_and_check(base_model(c.bounds), c.ints, c.links);
    for (int32_t j = 0; j < 4; ++j) {
      const bool gone = std::find(c.substituted.begin(), c.substituted.end(), j) !=
                        c.substituted.end();
      EXPECT_EQ(o.nrows[j] < 0, gone) << "column " << j;
    }
  }
}

// The substituted column's cost moves onto the kept column and its constant
// part into the objective constant; with x1 = 1 - x0 row0 becomes
// x0 - x0 + 2x2 <= 4 - 1 (x0 cancels there) and row2 2x0 + x3 = 3.
TEST(MipeliSubstituteColumns, ComplementFoldsIntoRowsAndObjective) {
  const std::vector<Bounds> bin = {{0, 1}, {0, 1}, {0, 3}, {0, 5}};
  MipWork mw(base_model(bin), {0, 1, 2}, 16, 2);
  BbLpData& d = mw.pw.lp_;
  ASSERT_EQ(mipeli_write_link_row(&d, mw.w.row_rhs, 0, 0, -1.0, 1, -1.0), 1);
  std::vector<int32_t> iscr(16, 0);
  std::vector<double> dscr(16, 0.0);
  const double const0 = d.obj_const;
  ASSERT_EQ(mipeli_substitute_columns(&mw.w, &d, mw.w.intdata, mw.w.col_lower, mw.w.col_upper,
                                      mw.w.cost, mw.w.row_rhs, mw.w.col_nrows, iscr.data(),
                                      dscr.data(), &mw.params_, &mw.pw.record_, &mw.counts, 1),
            1);
  EXPECT_DOUBLE_EQ(mw.w.cost[0], 1.0 - 2.0);
  EXPECT_DOUBLE_EQ(d.obj_const - const0, 2.0);
  EXPECT_DOUBLE_EQ(mw.w.row_rhs[0], 3.0);
  EXPECT_DOUBLE_EQ(mw.w.row_rhs[1], -2.0);
  EXPECT_DOUBLE_EQ(mw.w.row_rhs[2], 3.0);
  const auto row0 = presolvetest::live_row(mw, 0), row2 = presolvetest::live_row(mw, 2);
  EXPECT_EQ(row0[0], 0.0);
  EXPECT_EQ(row2[0], 2.0);
  EXPECT_EQ(mw.w.col_nrows[0], 2);
}

// A link is skipped unless the matrix's spare room exceeds the substituted
// column's slots (three here: the spare room that holds the link row);
// without a row slot no link row can be written.
TEST(MipeliSubstituteColumns, NeedsRoom) {
  const std::vector<Bounds> bin = {{0, 1}, {0, 1}, {0, 3}, {0, 5}};
  const Outcome o = run_and_check(base_model(bin), {0, 1, 2}, {{0, 1, 1, 0}}, 3);
  EXPECT_EQ(o.result, 0);
  MipWork mw(base_model(bin), {0, 1, 2});
  EXPECT_EQ(mipeli_write_link_row(&mw.pw.lp_, mw.w.row_rhs, 0, 0, 1.0, 1, 0.0), 0);
}

// A failed undo push answers 2 and leaves the copy as it was.
TEST(MipeliSubstituteColumns, FailedUndoPushAnswersTwo) {
  const std::vector<Bounds> bin = {{0, 1}, {0, 1}, {0, 3}, {0, 5}};
  MipWork mw(base_model(bin), {0, 1, 2}, 16, 2);
  BbLpData& d = mw.pw.lp_;
  // Fill the stacks so that the push must grow them, and fail that growth.
  mw.pw.record_.int_count = mw.pw.record_.int_cap;
  mw.pw.record_.real_count = mw.pw.record_.real_cap;
  ASSERT_EQ(mipeli_write_link_row(&d, mw.w.row_rhs, 0, 0, 1.0, 1, 0.0), 1);
  std::vector<int32_t> iscr(16, 0);
  std::vector<double> dscr(16, 0.0);
  const std::vector<int32_t> nrows0(mw.w.col_nrows, mw.w.col_nrows + 4);
  mippresl_fail_growth_after(1);
  const int r = mipeli_substitute_columns(&mw.w, &d, mw.w.intdata, mw.w.col_lower,
                                          mw.w.col_upper, mw.w.cost, mw.w.row_rhs,
                                          mw.w.col_nrows, iscr.data(), dscr.data(), &mw.params_,
                                          &mw.pw.record_, &mw.counts, 1);
  mippresl_fail_growth_after(0);
  mw.pw.record_.int_count = 0;
  mw.pw.record_.real_count = 0;
  EXPECT_EQ(r, 2);
  EXPECT_EQ(std::vector<int32_t>(mw.w.col_nrows, mw.w.col_nrows + 4), nrows0);
}

}  // namespace

namespace {

struct PassRun {
  int result;
  int32_t infeasible;
};

// One call of the elimination pass on the copy (general mode, fill limit
// 100 unless given), then the copy checks when it changed the copy.
PassRun run_pass(MipWork& mw, const WorkLp& lp, const std::vector<int32_t>& ints,
                 int singletons = 0, int32_t fill = 100) {
  const int32_t n = static_cast<int32_t>(lp.cols.size());
  const int32_t m = static_cast<int32_t>(lp.b.size());
  BbLpData& d = mw.pw.lp_;
  std::vector<int32_t> iscr(3 * m + n + 8, 0);
  std::vector<double> dscr(3 * (m + n) + 8, 0.0);
  const double const0 = d.obj_const;
  const int32_t cols0 = mw.counts.cols;
  int32_t infeasible = -7;
  const int r = mipeli_eliminate_columns(
      &mw.w, &d, mw.w.intdata, mw.w.col_lower, mw.w.col_upper, mw.w.cost, mw.w.row_rhs,
      mw.w.col_nrows, iscr.data() + m, dscr.data(), &mw.params_, &mw.pw.record_, &mw.counts,
      iscr.data(), nullptr, 1, singletons, 1, fill, &infeasible);
  if (infeasible == 0) check_copy(mw, lp, ints, const0, cols0, r, r == 3);
  for (int32_t i = 0; i < m; ++i)
    EXPECT_EQ(d.row_flags[i] & (0x08 | 0x800), 0) << "pass flag left on row " << i;
  return PassRun{r, infeasible};
}

constexpr double kFree = 1e30;

// x + y = 4 with x in [0, 1] and y free (row0), y + z <= 10 (row1): x goes
// through the two-entry row, y takes [3, 4], the objective constant gains
// c_x * 4 and y's cost becomes c_y - c_x.
TEST(MipeliPass, TwoEntryRowMovesBoundsOntoThePartner) {
  for (bool integer : {false, true}) {
    SCOPED_TRACE(integer ? "integer x and y" : "continuous x and y");
    const WorkLp lp{1,
                    "EL",
                    {4, 10},
                    {{2, 0, 1, {{0, 1}}}, {5, -kFree, kFree, {{0, 1}, {1, 1}}}, {1, 0, 3, {{1, 1}}}}};
    const std::vector<int32_t> ints = integer ? std::vector<int32_t>{0, 1} : std::vector<int32_t>{};
    MipWork mw(lp, ints);
    const double const0 = mw.pw.lp_.obj_const;
    const PassRun run = run_pass(mw, lp, ints);
    EXPECT_EQ(run.result, 1);
    EXPECT_LT(mw.w.col_nrows[0], 0);
    EXPECT_DOUBLE_EQ(mw.w.col_lower[1], 3.0);
    EXPECT_DOUBLE_EQ(mw.w.col_upper[1], 4.0);
    if (integer) {
      EXPECT_EQ(mw.int_lower(1), 3);
      EXPECT_EQ(mw.int_upper(1), 4);
    }
    EXPECT_DOUBLE_EQ(mw.pw.lp_.obj_const - const0, 8.0);
    EXPECT_DOUBLE_EQ(mw.w.cost[1], 3.0);
  }
}

// Eliminating x through x + y = 0 cancels y in x + y + 2z = 3, which leaves
// 2z = 3 for an integer z: infeasible.
TEST(MipeliPass, SingletonRowLeftByACancellationCanBeInfeasible) {
  const WorkLp lp{1,
                  "EE",
                  {0, 3},
                  {{1, -kFree, kFree, {{0, 1}, {1, 1}}},
                   {1, -5, 5, {{0, 1}, {1, 1}}},
                   {1, 0, 5, {{1, 2}}}}};
  MipWork mw(lp, {2});
  const PassRun run = run_pass(mw, lp, {2});
  EXPECT_EQ(run.infeasible, 1);
  EXPECT_EQ(run.result, 1);
}

// Which integer columns may go through an equality row: the substitution
// must keep them integral for every integer point of the other columns.
TEST(MipeliPass, IntegralityDecidesIntegerEliminations) {
  struct Case {
    std::string name;
    double ax, ay, az, rhs;  // row0: ax*x + ay*y + az*z = rhs
    bool eliminated;
  };
  const std::vector<Case> cases = {
      {"2x + 2y = 3: 3/2 is not integral", 2, 2, 0, 3, false},
      {"3x + 3y = 6: the pivot is not the unit 1", 3, 3, 0, 6, false},
      {"x + 3y - 2z = 5: pivot 1", 1, 3, -2, 5, true},
      {"2x + 3y - 2z = 6: pivot 2", 2, 3, -2, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<int, double>> ey{{0, c.ay}, {1, 1}}, ez;
    if (c.az != 0) ez.push_back({0, c.az});
    ez.push_back({1, 1});
    const WorkLp lp{1,
                    "EL",
                    {c.rhs, 7},
                    {{1, -kFree, kFree, {{0, c.ax}, {1, 1}}}, {-1, 0, 3, ey}, {2, 0, 3, ez}}};
    MipWork mw(lp, {0, 1, 2});
    const PassRun run = run_pass(mw, lp, {0, 1, 2});
    EXPECT_EQ(run.infeasible, 0);
    EXPECT_EQ(mw.w.col_nrows[0] < 0, c.eliminated);
    EXPECT_EQ(run.result, c.eliminated ? 1 : 0);
  }
}

// x + 3y - 2z = 5 (row0) and x + y + z <= 12 (row1) over y, z in [0, 10]
// imply x in [-25, 12]. x is implied free when each of its bounds is absent
// or implied by a row, also when an earlier bound pass set it to exactly the
// implied value; a bound tighter than the rows imply keeps it.
TEST(MipeliPass, ImpliedFreeColumnsLeaveThroughTheirEquality) {
  struct Case {
    std::string name;
    double lo, up;
    bool integer;
    bool eliminated;
  };
  const std::vector<Case> cases = {
      {"free", -kFree, kFree, false, true},
      {"bounds the rows imply exactly", -25, 12, false, true},
      {"integer, bounds the rows imply exactly", -25, 12, true, true},
      {"bounds looser than implied", -30, 20, false, true},
      {"lower bound tighter than implied", -20, 12, false, false},
      {"upper bound tighter than implied", -25, 11, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WorkLp lp{1,
                    "EL",
                    {5, 12},
                    {{1, c.lo, c.up, {{0, 1}, {1, 1}}},
                     {1, 0, 10, {{0, 3}, {1, 1}}},
                     {1, 0, 10, {{0, -2}, {1, 1}}}}};
    const std::vector<int32_t> ints =
        c.integer ? std::vector<int32_t>{0, 1, 2} : std::vector<int32_t>{1, 2};
    MipWork mw(lp, ints);
    const PassRun run = run_pass(mw, lp, ints);
    EXPECT_EQ(run.infeasible, 0);
    EXPECT_EQ(mw.w.col_nrows[0] < 0, c.eliminated);
    EXPECT_EQ(run.result, c.eliminated ? 1 : 0);
  }
}

// A matrix without spare room: nothing is eliminated and no pass flag is
// left on a row.
TEST(MipeliPass, NoSpareRoomEliminatesNothing) {
  const WorkLp lp{1,
                  "EL",
                  {4, 10},
                  {{2, 0, 1, {{0, 1}}}, {5, -kFree, kFree, {{0, 1}, {1, 1}}}, {1, 0, 3, {{1, 1}}}}};
  MipWork mw(lp, {}, 0);
  const PassRun run = run_pass(mw, lp, {});
  EXPECT_EQ(run.result, 0);
  EXPECT_GE(mw.w.col_nrows[0], 0);
}

// Free columns x0, x1, x2 in a chain of equalities, each elimination
// pushing a record: when the k-th push cannot grow the record the pass
// answers 3 and every elimination before it stays, with its record, so that
// the copy still reads as the model.
TEST(MipeliPass, FailedUndoPushKeepsEarlierEliminations) {
  const WorkLp lp{1,
                  "EEEL",
                  {1, 2, 3, 9},
                  {{1, -kFree, kFree, {{0, 1}, {1, 1}, {3, 2}}},
                   {-1, -kFree, kFree, {{0, 1}, {1, 1}, {2, 1}}},
                   {2, -kFree, kFree, {{1, 1}, {2, 1}, {3, 1}}},
                   {1, 0, 4, {{2, 1}, {3, 1}}}}};
  const int32_t n = 4, m = 4;
  bool failure_seen = false, full_run_seen = false;
  for (int32_t k = 1; k <= 8; ++k) {
    SCOPED_TRACE("failing growth " + std::to_string(k));
    MipWork mw(lp, {});
    BbLpData& d = mw.pw.lp_;
    PresolveRecord& rec = mw.pw.record_;
    // Full stacks: every push must grow them.
    const int32_t base_i = rec.int_cap, base_r = rec.real_cap;
    rec.int_count = base_i;
    rec.real_count = base_r;
    std::vector<int32_t> iscr(3 * m + n + 8, 0);
    std::vector<double> dscr(3 * (m + n) + 8, 0.0);
    const double const0 = d.obj_const;
    const int32_t cols0 = mw.counts.cols;
    int32_t infeasible = -7;
    mippresl_fail_growth_after(k);
    const int r = mipeli_eliminate_columns(
        &mw.w, &d, mw.w.intdata, mw.w.col_lower, mw.w.col_upper, mw.w.cost, mw.w.row_rhs,
        mw.w.col_nrows, iscr.data() + m, dscr.data(), &mw.params_, &rec, &mw.counts,
        iscr.data(), nullptr, 1, 0, 1, 100, &infeasible);
    mippresl_fail_growth_after(0);
    EXPECT_EQ(infeasible, 0);
    ASSERT_TRUE(r == 3 || r == 1) << r;
    failure_seen |= r == 3;
    full_run_seen |= r == 1;
    // The pass's records moved down over the filler, then the copy checks.
    std::vector<int32_t> ints(rec.int_stack + base_i, rec.int_stack + rec.int_count);
    std::vector<double> reals(rec.real_stack + base_r, rec.real_stack + rec.real_count);
    std::copy(ints.begin(), ints.end(), rec.int_stack);
    std::copy(reals.begin(), reals.end(), rec.real_stack);
    rec.int_count = static_cast<int32_t>(ints.size());
    rec.real_count = static_cast<int32_t>(reals.size());
    int32_t records = 0;
    EXPECT_EQ(mippresl_walk_stack(&rec, 0, &records), 1);
    check_copy(mw, lp, {}, const0, cols0, r, r == 3);
  }
  EXPECT_TRUE(failure_seen);
  EXPECT_TRUE(full_run_seen);
}

// A partner column with quadratic data takes the bounds of the eliminated
// column loosened by feas_tol / 10 of their size (and feas_tol more below
// 1), outward on both sides, also for a negative lower bound.
TEST(MipeliPass, QuadraticPartnerBoundsAreLoosenedOutward) {
  struct Case {
    double rhs, lo, hi;  // x + y = rhs, x in [0, 1]: y in [lo, hi]
  };
  const Case cases[] = {{4, 3, 4}, {-2, -3, -2}, {0.5, -0.5, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rhs);
    const WorkLp lp{1,
                    "EL",
                    {c.rhs, 10},
                    {{0, 0, 1, {{0, 1}}}, {5, -kFree, kFree, {{0, 1}, {1, 1}}}, {1, 0, 3, {{1, 1}}}}};
    MipWork mw(lp, {});
    BbLpData& d = mw.pw.lp_;
    if (d.col_flags == nullptr) {
      ASSERT_EQ(mem_calloc(&d.col_flags, int64_t{4}), 0);
    }
    d.col_flags[1] |= BB_COL_NONLINEAR;
    const PassRun run = run_pass(mw, lp, {});
    EXPECT_EQ(run.result, 1);
    const double ft = mw.params_.feasTol;
    EXPECT_LT(mw.w.col_lower[1], c.lo);
    EXPECT_GT(mw.w.col_upper[1], c.hi);
    EXPECT_NEAR(mw.w.col_lower[1], c.lo - ft / 10 * std::fabs(c.lo) -
                                       (std::fabs(c.lo) > 0 && std::fabs(c.lo) < 1 ? ft : 0.0),
                1e-15);
    EXPECT_NEAR(mw.w.col_upper[1], c.hi + ft / 10 * std::fabs(c.hi) + (std::fabs(c.hi) < 1 ? ft : 0.0),
                1e-15);
  }
}

// The pivot row's length bound: a free x in c rows goes through its
// equality row of k entries only while (c-1)(k-1) - c - k + 1 stays below
// twice the fill limit (10 here, from the pass's first sweep on). Every
// other row of x holds the same columns, so the substitution cancels
// instead of filling and the length bound alone decides, at its last
// admitted length and the first refused one. Rows of one column of their
// own make the model tall enough for the sweeps to reach x.
TEST(MipeliPass, PivotRowLengthBoundHoldsAtItsEdge) {
  struct Case {
    int32_t c, k;
    bool eliminated;
  };
  const Case cases[] = {{3, 23, true}, {3, 24, false}, {4, 12, true},
                        {4, 13, false}, {5, 9, true},  {5, 10, false}};
  constexpr int32_t kPadding = 8;
  for (const Case& t : cases) {
    SCOPED_TRACE("c " + std::to_string(t.c) + " k " + std::to_string(t.k));
    // Row 0: x + y_1 + ... + y_(k-1) = 1; rows 1 .. c-1 the same sum <= 10.
    const std::string types = "E" + std::string(static_cast<size_t>(t.c - 1 + kPadding), 'L');
    std::vector<double> b(static_cast<size_t>(t.c + kPadding), 10.0);
    b[0] = 1.0;
    std::vector<std::pair<int, double>> all;
    for (int i = 0; i < t.c; ++i) all.push_back({i, 1.0});
    std::vector<Col> cols{{1, -kFree, kFree, all}};
    for (int32_t q = 1; q < t.k; ++q) cols.push_back({static_cast<double>(q), 0, 1, all});
    for (int32_t q = 0; q < kPadding; ++q) cols.push_back({1, 0, 1, {{t.c + q, 1.0}}});
    const WorkLp lp{1, types.c_str(), b, cols};
    MipWork mw(lp, {}, 64);
    const PassRun run = run_pass(mw, lp, {}, 0, 10);
    EXPECT_EQ(run.infeasible, 0);
    EXPECT_EQ(mw.w.col_nrows[0] < 0, t.eliminated);
  }
}

// y + 2x = 4 (row0) with y integer in [0, 10] and x in [0, xu]; z + y <= 14
// (row1); z + w + v = 5 (row2) with z <= 11, free below. y's try in row0
// fails (a continuous partner), x goes through row0 and moves y to
// [4 - 2xu, 4]; z is then implied free by row1 only when y's new lower
// bound gives z <= 11, and leaves through row2. Row1 was read before y
// moved: what it implies afterwards must come from y's new bounds.
TEST(MipeliPass, ImpliedBoundsFollowBoundsMovedEarlierInThePass) {
  struct Case {
    double xu;
    bool z_eliminated;
  };
  for (const Case& c : {Case{0.5, true}, Case{1.0, false}}) {
    SCOPED_TRACE("x <= " + std::to_string(c.xu));
    const WorkLp lp{1,
                    "ELE",
                    {4, 14, 5},
                    {{1, 0, 10, {{0, 1}, {1, 1}}},
                     {1, 0, c.xu, {{0, 2}}},
                     {1, -kFree, 11, {{1, 1}, {2, 1}}},
                     {1, -100, 100, {{2, 1}}},
                     {1, 0, 10, {{2, 1}}}}};
    MipWork mw(lp, {0});
    const PassRun run = run_pass(mw, lp, {0});
    EXPECT_EQ(run.infeasible, 0);
    EXPECT_LT(mw.w.col_nrows[1], 0);
    EXPECT_DOUBLE_EQ(mw.w.col_lower[0], 4 - 2 * c.xu);
    EXPECT_EQ(mw.w.col_nrows[2] < 0, c.z_eliminated);
  }
}

}  // namespace
