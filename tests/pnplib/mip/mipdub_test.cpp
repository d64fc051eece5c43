// Parallel and duplicate columns of the MIP presolve copy, one step at a
// time on small copies: what is merged, fixed or bounded, the records
// pushed, and the row sums kept in step with the columns. Merges are exact
// (every point of the reduced copy maps back to a point of the same
// objective: checked by splitting merged values); fixings and bounds only
// keep an optimum (checked against the brute-force optimum of each case).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "clib/base/lmatrix.h"
#include "mip_brute.h"
#include "mip_work.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bnbgraph.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mipdub.h"
#include "pnplib/mip/mippre.h"

namespace {

using presolvetest::Col;
using presolvetest::MipWork;
using presolvetest::WorkLp;
using presolvetest::brute_optimum;
using presolvetest::live_row;

// One undo record cut out of the two stacks. The integer part ends with the record's kind, such as
// POSTSOLVE_MERGED_COLUMNS, and the real part holds the values that kind needs to undo the step.
struct MipRec {
  std::vector<int32_t> ints;
  std::vector<double> reals;
};

// The MIP undo records from the bottom.
std::vector<MipRec> mip_records(const PresolveRecord& r) {
  std::vector<MipRec> out;
  // These counts are local copies, so decoding walks down the stacks without popping anything from
  // the record under test.
  int32_t ic = r.int_count, rc = r.real_count;
  while (ic > 0) {
    int32_t ni = 0, nr = 0;
    // A record is decoded from its last integer, so the stacks can be read only from the top down.
    // A result of 0 ends the walk early, and the list then holds just the records above that
    // point.
    if (mippresl_record_lengths(&r, ic - 1, 0, &ni, &nr) == 0) break;
    // Inserting at the front turns the top-down walk into bottom-up order, so index 0 is the
    // oldest record. Both ranges end at the current counts, so ic and rc must be lowered together
    // afterwards.
    out.insert(out.begin(), MipRec{std::vector<int32_t>(r.int_stack + ic - ni, r.int_stack + ic),
                                   std::vector<double>(r.real_stack + rc - nr, r.real_stack + rc)});
    ic -= ni;
    rc -= nr;
  }
  return out;
}

MipParamBlock params_of(const MipWork& m) { return m.params_; }

// Marks the listed integer columns as the binary block (they must come
// first in the integer list) with their binary flags and count.
void mark_binaries(MipWork& m, int32_t nbin) {
  // The binary state lives in three places that have to agree: the block length nbin, the flag of
  // each column and the total in counts. The block is a prefix of int_list, which is why some
  // cases list their integers as {1, 0}: column 1 is the binary there.
  m.w.intdata->nbin = nbin;
  for (int32_t k = 0; k < nbin; ++k) m.w.col_flag[m.w.intdata->int_list[k]] = 1;
  m.counts.bin_cols = nbin;
}

// Overwrites row classes from row 0 on, so the vector may be shorter than the row count but not
// longer. The reductions read these classes to choose a rule, and the tests set them by hand so
// that a case does not depend on a classification pass.
void set_classes(MipWork& m, std::vector<uint8_t> classes) {
  for (size_t i = 0; i < classes.size(); ++i) m.pw.lp_.row_type[i] = classes[i];
}

// Column j's live coefficient in row i from the column-wise copy.
double col_coef(const MipWork& m, int32_t j, int32_t i) {
  const LMatrix* cm = m.pw.lp_.col_matrix;
  // An entry whose value is 0.0 counts as deleted although it still takes up a slot in the column,
  // so it is skipped and the search goes on. A column without a live entry in the row gives 0.0.
  for (int32_t p = cm->start[j]; p < cm->start[j + 1]; ++p)
    if (cm->index[p] == i && cm->value[p] != 0.0) return cm->value[p];
  return 0.0;
}

// Every live row's sums against a fresh computation with the integer data.
void expect_sums_fresh(const MipWork& m) {
  const BbLpData& lp = m.pw.lp_;
  const BbIpData* ip = m.w.intdata;
  for (int32_t i = 0; i < lp.nrows; ++i) {
    // A dropped row has no sums left to keep, and a stale one is waiting for recomputation, so its
    // stored sums may differ from the fresh ones.
    if (lp.row_flags[i] & (BB_ROW_DROPPED | BB_ROW_STALE)) continue;
    int32_t terms = 0, maxf = 0, minf = 0;
    double rmax = 0, rmin = 0, coef = 0;
    // Recomputes the sums from the current bounds and coefficients. A reduction that changed a
    // column without moving the row sums by the same amount shows up here. The value returned in
    // coef is not compared.
    bblpdata_row_activity_sums(&lp, m.w.row_rhs, m.w.col_lower, m.w.col_upper, ip->col_to_int,
                               ip->int_lower, ip->int_upper, i, m.w.col_nrows, -1, &terms, &maxf,
                               &minf, &rmax, &rmin, &coef);
    // The counts must match exactly, while the two sums get a tolerance: they are updated step by
    // step and may round differently from a sum built in one go.
    EXPECT_EQ(terms, lp.row_nnz[i]) << "row " << i;
    EXPECT_EQ(minf, lp.min_finite[i]) << "row " << i;
    EXPECT_EQ(maxf, lp.max_finite[i]) << "row " << i;
    EXPECT_NEAR(rmin, lp.rhs_minus_min[i], 1e-9) << "row " << i;
    EXPECT_NEAR(rmax, lp.rhs_minus_max[i], 1e-9) << "row " << i;
  }
}

// Takes the list by value, so the call works on its own copy of the column order. In these tests
// the result is 1 after a reduction, 0 when nothing was done and -2 for an unbounded ray.
int merge_singletons(MipWork& m, std::vector<int32_t> list) {
  const MipParamBlock p = params_of(m);
  return mipdub_merge_singleton_columns(&m.w, &m.pw.record_, &p, &m.counts,
                                        static_cast<int32_t>(list.size()), list.data());
}

// Bounds of this size stand for infinity, and the code under test must not scale them. Merging [0,
// 1e30] at ratio 2 with [-1, 3] has to give the upper bound 1e30, not 2e30 + 3.
constexpr double kInf = 1e30;

TEST(MipDuplicateColumns, ParallelSingletonsOfOneRow) {
  // An empty reals vector with expected 1 means the pair ends in a fixing rather than a merge.
  // With expected 0 the fields from kept on are not read.
  struct Case {
    std::string name;
    WorkLp lp;
    std::vector<int32_t> ints;
    int32_t nbin;
    int expected;
    int32_t kept, gone;         // -1: none
    double lo, up;              // kept column's bounds afterwards
    double coef, cost;          // kept column's coefficient in row 0 and cost
    std::vector<double> reals;  // the merge record's reals, when one is pushed
  };
  // A merge replaces o and v by y = x_v + R x_o, with R the ratio of their coefficients. In the
  // first case R = 2, x_o in [0, 1] and x_v in [1, 4] give y in [1, 6]. For R = -1 the bounds of o
  // swap: [1, 3] and [-2, 5] give [-2 - 3, 5 - 1] = [-5, 4]. With x_v fixed at 3 and R = 2, y = 4
  // would need x_o = 0.5, so that pair must stay. The reals list l_o, u_o, l_v, u_v and R.
  const std::vector<Case> cases = {
      {"integers 2 and 1 with costs 2c and c: range [L_v, U_v + 2]",
       {1, "L", {10}, {Col{4, 0, 1, {{0, 2}}}, Col{2, 1, 4, {{0, 1}}}}}, {0, 1}, 1, 1, 0, 1,
       1, 6, 1, 2, {0, 1, 1, 4, 2}},
      {"integers 1 and 2: exchanged first, the binary stays",
       {1, "L", {10}, {Col{2, 1, 4, {{0, 1}}}, Col{4, 0, 1, {{0, 2}}}}}, {1, 0}, 1, 1, 1, 0,
       1, 6, 1, 2, {0, 1, 1, 4, 2}},
      {"integers with ratio 3 are neither merged nor fixed",
       {1, "L", {10}, {Col{3, 0, 2, {{0, 3}}}, Col{1, 0, 4, {{0, 1}}}}}, {0, 1}, 0, 0, -1, -1,
       0, 0, 0, 0, {}},
      {"R = 2 beside a fixed partner would split to a half: left alone",
       {1, "L", {10}, {Col{4, 0, 1, {{0, 2}}}, Col{2, 3, 3, {{0, 1}}}}}, {0, 1}, 1, 0, -1, -1,
       0, 0, 0, 0, {}},
      {"continuous with ratio 3 and proportional costs",
       {1, "L", {10}, {Col{6, -1, 2, {{0, 3}}}, Col{2, 0.5, 4, {{0, 1}}}}}, {}, 0, 1, 0, 1,
       -2.5, 10, 1, 2, {-1, 2, 0.5, 4, 3}},
      {"continuous with ratio -1: range [L_v - U_o, U_v - L_o]",
       {1, "G", {-3}, {Col{-1, 1, 3, {{0, -1}}}, Col{1, -2, 5, {{0, 1}}}}}, {}, 0, 1, 0, 1,
       -5, 4, 1, 1, {1, 3, -2, 5, -1}},
      {"the dearer unit column goes to its lower bound",
       {1, "L", {10}, {Col{1, 0, kInf, {{0, 1}}}, Col{2, 1, 5, {{0, 1}}}}}, {}, 0, 1, 0, 1, 0,
       kInf, 1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m(c.lp, c.ints);
    mark_binaries(m, c.nbin);
    // Starts row 0 in a knapsack class, so that the change to RC_MIXED after a binary was merged
    // can be seen.
    set_classes(m, {RC_KNAP});
    const int32_t nnz = m.counts.nonzeros, cols = m.counts.cols;
    EXPECT_EQ(merge_singletons(m, {0, 1}), c.expected);
    // Runs before the branch on the expected result, so a call that reports nothing done must also
    // have left the sums in order.
    expect_sums_fresh(m);
    if (c.expected == 0) {
      EXPECT_EQ(m.w.col_nrows[0], 1);
      EXPECT_EQ(m.w.col_nrows[1], 1);
      EXPECT_EQ(m.pw.record_.int_count, 0);
      continue;
    }
    // A removed column is marked by a row count of -1, which cannot be confused with a live column
    // that has no rows, whose count is 0.
    EXPECT_EQ(m.w.col_nrows[c.gone], -1);
    EXPECT_EQ(m.counts.cols, cols - 1);
    if (c.reals.empty()) continue;  // a fixing
    // Both columns have one coefficient and the merged one keeps one, so exactly one nonzero
    // disappears.
    EXPECT_EQ(m.counts.nonzeros, nnz - 1);
    EXPECT_DOUBLE_EQ(m.w.col_lower[c.kept], c.lo);
    EXPECT_DOUBLE_EQ(m.w.col_upper[c.kept], c.up);
    // The matrix is stored by column and by row, and a merge must write the new coefficient to
    // both copies. Otherwise later steps would see different rows depending on the copy they read.
    EXPECT_DOUBLE_EQ(col_coef(m, c.kept, 0), c.coef);
    EXPECT_DOUBLE_EQ(live_row(m, 0)[c.kept], c.coef);
    EXPECT_DOUBLE_EQ(m.w.cost[c.kept], c.cost);
    const std::vector<MipRec> recs = mip_records(m.pw.record_);
    ASSERT_EQ(recs.size(), 1u);
    const bool integer = !c.ints.empty();
    // The third integer tells postsolve how to split the value: the column itself for a continuous
    // merge, its bitwise complement for an integer one. The complement is negative even for column
    // 0 (~0 = -1), where a minus sign would be lost.
    EXPECT_EQ(recs[0].ints, (std::vector<int32_t>{c.kept, c.gone, integer ? ~c.kept : c.kept,
                                                  POSTSOLVE_MERGED_COLUMNS}));
    EXPECT_EQ(recs[0].reals, c.reals);
    if (integer && c.nbin > 0) {
      // The merged binary left the binary block and its row the binary classes.
      EXPECT_EQ(m.w.intdata->nbin, 0);
      EXPECT_EQ(m.w.col_flag[c.kept], 0);
      EXPECT_EQ(m.counts.bin_cols, 0);
      EXPECT_EQ(m.pw.lp_.row_type[0], RC_MIXED);
      // Integer bounds are held a second time, indexed by position in the integer list, so they
      // must follow the merge to [1, 6]. The position is looked up after the call because leaving
      // the binary block may move the column.
      EXPECT_EQ(m.w.intdata->int_lower[m.w.intdata->col_to_int[c.kept]], 1);
      EXPECT_EQ(m.w.intdata->int_upper[m.w.intdata->col_to_int[c.kept]], 6);
    }
  }
}

TEST(MipDuplicateColumns, SingletonFixingAtAnInfiniteBoundIsARay) {
  // x1 is dearer and would go to its lower bound, which is -inf: the
  // objective falls without limit along the pair (if the rest is
  // feasible): -2, never infeasible.
  MipWork m({1, "L", {10}, {Col{1, 0, kInf, {{0, 1}}}, Col{2, -kInf, 5, {{0, 1}}}}}, {});
  // Lowering x1 by 1 and raising x0 by 1 leaves the row unchanged and moves the objective by 1 - 2
  // = -1, and neither move ever meets a bound.
  EXPECT_EQ(merge_singletons(m, {0, 1}), -2);
  // After a merge in the same row the ray is left for a later call: the
  // callers read -2 as "nothing done" and must see the merge.
  MipWork m2({1, "L", {10},
              {Col{1, 0, kInf, {{0, 1}}}, Col{1, 0, 2, {{0, 1}}}, Col{2, -kInf, 5, {{0, 1}}}}},
             {});
  // x0 and x1 have equal costs and coefficients, so they merge first. x2 would then give the ray,
  // but the result has to be 1.
  EXPECT_EQ(merge_singletons(m2, {0, 1, 2}), 1);
  EXPECT_EQ(m2.w.col_nrows[1], -1);
  EXPECT_EQ(m2.w.col_nrows[0], 1);
  // x2 still has its row, so a later call can find the ray again.
  EXPECT_EQ(m2.w.col_nrows[2], 1);
}

TEST(MipDuplicateColumns, SingletonsLeftAlone) {
  struct Case {
    std::string name;
    WorkLp lp;
    bool nonlinear;
    bool appended;  // column 1 is a slack the presolve appended
  };
  // In these cases the pair has ratio 2 in row 0 and costs 2 and 1, which would merge if the named
  // obstacle were not there.
  const std::vector<Case> cases = {
      {"a column in two rows",
       {1, "LL", {10, 4}, {Col{2, 0, 5, {{0, 2}, {1, 1}}}, Col{1, 0, 5, {{0, 1}}}}}, false, false},
      {"a column with a nonlinear term",
       {1, "L", {10}, {Col{2, 0, 5, {{0, 2}}}, Col{1, 0, 5, {{0, 1}}}}}, true, false},
      {"an appended slack column",
       {1, "L", {10}, {Col{2, 0, 5, {{0, 2}}}, Col{1, 0, 5, {{0, 1}}}}}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m(c.lp, {});
    if (c.nonlinear) m.pw.lp_.col_flags[0] |= BB_COL_NONLINEAR;
    // Columns numbered from orig_cols on count as appended by the presolve. Setting it to 1 turns
    // column 1 into such a slack.
    if (c.appended) m.pw.record_.orig_cols = 1;
    EXPECT_EQ(merge_singletons(m, {0, 1}), 0);
    // Not an exact count, because column 0 has two rows in the first case and one in the others.
    EXPECT_GE(m.w.col_nrows[0], 1);
    EXPECT_EQ(m.w.col_nrows[1], 1);
  }
}

TEST(MipDuplicateColumns, ValueOrderTiesWithinTheTolerance) {
  // a and b differ by 1e-11 and count as equal, while c lies 1e-6 above and does not.
  const MipdubKeyValue a{7, 1.0}, b{3, 1.0 + 1e-11}, c{1, 1.0 + 1e-6};
  EXPECT_GT(mipdub_compare_by_value(&a, &b), 0);  // equal values: by key
  EXPECT_LT(mipdub_compare_by_value(&b, &a), 0);
  EXPECT_LT(mipdub_compare_by_value(&a, &c), 0);  // apart: by value
  EXPECT_EQ(mipdub_compare_by_value(&a, &a), 0);
  std::vector<MipdubKeyValue> v = {c, a, b, {5, 1.0 - 5e-11}, {2, 0.5}};
  // Keys 3, 5 and 7 have values at most 6e-11 apart, so they tie and are ordered by key, although
  // 5 has the smallest value of the three. Ties within a tolerance are not transitive in general,
  // so the order is well defined only while tied values lie this close together.
  mipdub_sort_by_value(v.data(), static_cast<int32_t>(v.size()));
  std::vector<int32_t> keys;
  for (const auto& r : v) keys.push_back(r.key);
  EXPECT_EQ(keys, (std::vector<int32_t>{2, 3, 5, 7, 1}));
}

TEST(MipDuplicateColumns, ImpliedBoundsOfAColumn) {
  // x0 + x1 <= 4 with x1 in [1, 3]: x0 <= 3 implied; x0 in [0, 5] needs its
  // lower bound, not its upper one. x1's bounds: upper 3 is not implied
  // (the row gives 4), lower 1 is needed.
  MipWork m({1, "L", {4}, {Col{0, 0, 5, {{0, 1}}}, Col{0, 1, 3, {{0, 1}}}}}, {});
  // Starting from -1 makes a flag that the call never writes fail against both 0 and 1.
  int32_t ln = -1, un = -1;
  double lo = 0, up = 0;
  mipdub_column_implied_bounds(&m.pw.lp_, m.w.intdata, m.w.col_lower, m.w.col_upper, m.w.row_rhs,
                               m.w.col_nrows, 0, &ln, &un, &lo, &up);
  // A flag of 1 means the bound is needed and 0 that the rows imply it. A <= row with a positive
  // coefficient limits x0 from above only, so the lower bound 0 is needed. From x1 >= 1 the row
  // gives x0 <= 4 - 1 = 3, which is tighter than 5.
  EXPECT_EQ(ln, 1);
  EXPECT_EQ(un, 0);
  EXPECT_DOUBLE_EQ(up, 3);
  mipdub_column_implied_bounds(&m.pw.lp_, m.w.intdata, m.w.col_lower, m.w.col_upper, m.w.row_rhs,
                               m.w.col_nrows, 1, &ln, &un, &lo, &up);
  EXPECT_EQ(ln, 1);
  // With x0 at its lower bound 0 the row allows x1 up to 4, which is weaker than the bound 3, so
  // that bound must be kept.
  EXPECT_EQ(un, 1);
}

// Runs the full duplicate pass. These tests see 1 after a reduction, 0 for no change, -2 for a ray
// and 3 when the undo stack cannot grow. The continuous tests use round 0, the tests of integer
// pairs pass 1.
int dcp(MipWork& m, int32_t round = 0) {
  const MipParamBlock p = params_of(m);
  return mipdub_find_duplicate_columns(&m.w, &m.pw.record_, &p, &m.counts, round);
}

TEST(MipDuplicateColumns, ContinuousMultiples) {
  // The bounds and cost describe columns 0 and 1, whose coefficients have ratio 2. A merge needs
  // c0 = 2 * 3 = 6; any other c0 leaves a cost difference that decides which way column 0 goes.
  struct Case {
    std::string name;
    double c0, l0, u0, l1, u1;
    double tweak;  // added to column 0's second coefficient
    int expected;
    bool merged;
    double lo, up;  // column 0's bounds after a merge
  };
  // Columns 0 = (2, 4) and 1 = (1, 2) in rows 0 and 1, cost(1) = 3.
  const std::vector<Case> cases = {
      {"costs 6 and 3 merge", 6, 0, 2, -1, 3, 0, 1, true, -1, 7},
      {"merge over an infinite bound", 6, 0, kInf, -1, 3, 0, 1, true, -1, kInf},
      {"costs 7 and 3: the first goes to its lower bound", 7, 1, 2, 0, kInf, 0, 1, false, 0, 0},
      {"coefficients apart by more than 10 tol stay apart", 6, 0, 2, -1, 3, 1e-8, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Column 2 lies in row 0 alone, so its pattern differs and it stays out of the pair.
    MipWork m({1, "LL", {8, 20},
               {Col{c.c0, c.l0, c.u0, {{0, 2}, {1, 4 + c.tweak}}},
                Col{3, c.l1, c.u1, {{0, 1}, {1, 2}}}, Col{1, 0, 1, {{0, 1}}}}},
              {});
    EXPECT_EQ(dcp(m), c.expected);
    expect_sums_fresh(m);
    const std::vector<MipRec> recs = mip_records(m.pw.record_);
    if (c.expected == 0) {
      EXPECT_TRUE(recs.empty());
      continue;
    }
    ASSERT_EQ(recs.size(), 1u);
    if (c.merged) {
      EXPECT_EQ(m.w.col_nrows[1], -1);
      EXPECT_EQ(recs[0].ints, (std::vector<int32_t>{0, 1, 0, POSTSOLVE_MERGED_COLUMNS}));
      EXPECT_EQ(recs[0].reals, (std::vector<double>{c.l0, c.u0, c.l1, c.u1, 2}));
      EXPECT_DOUBLE_EQ(m.w.col_lower[0], c.lo);
      EXPECT_DOUBLE_EQ(m.w.col_upper[0], c.up);
      // Index 0 survives, but with the coefficients and cost of column 1: (2, 4) at cost 6 becomes
      // (1, 2) at cost 3. The bounds stored in the record belong to the columns before the merge.
      EXPECT_DOUBLE_EQ(col_coef(m, 0, 0), 1);
      EXPECT_DOUBLE_EQ(col_coef(m, 0, 1), 2);
      EXPECT_DOUBLE_EQ(live_row(m, 1)[0], 2);
      EXPECT_DOUBLE_EQ(m.w.cost[0], 3);
    } else {
      EXPECT_EQ(m.w.col_nrows[0], -1);
      // A fixing needs less to undo than a merge: the column and the record kind as integers, and
      // the value as its one real.
      EXPECT_EQ(recs[0].ints, (std::vector<int32_t>{0, POSTSOLVE_FIX_VALUE}));
      EXPECT_EQ(recs[0].reals, (std::vector<double>{c.l0}));
    }
  }
}

TEST(MipDuplicateColumns, ContinuousDominanceTowardsAnInfiniteBoundIsARay) {
  // Costs 7 and 3 fix the first column at its lower bound, which is -inf:
  // unbounded if anything (-2), never reported infeasible.
  MipWork m({1, "LL", {8, 20},
             {Col{7, -kInf, 2, {{0, 2}, {1, 4}}}, Col{3, 0, kInf, {{0, 1}, {1, 2}}}}}, {});
  // x0 can fall by 1 while x1 rises by 2 without changing either row, saving 1 at each step, and
  // neither column has a bound that ends this.
  EXPECT_EQ(dcp(m), -2);
}

TEST(MipDuplicateColumns, ContinuousColumnsLeftAlone) {
  for (bool by_row : {false, true}) {
    SCOPED_TRACE(by_row ? "a row with nonlinear terms" : "a column with a nonlinear term");
    MipWork m({1, "LL", {8, 20},
               {Col{6, 0, 2, {{0, 2}, {1, 4}}}, Col{3, 0, 3, {{0, 1}, {1, 2}}}}}, {});
    // Costs 6 and 3 at ratio 2 would merge here. One nonlinear row or one nonlinear column is
    // enough to stop it, even though the other row or column is linear.
    if (by_row)
      m.pw.lp_.row_flags[1] |= BB_ROW_NONLINEAR;
    else
      m.pw.lp_.col_flags[1] |= BB_COL_NONLINEAR;
    EXPECT_EQ(dcp(m), 0);
    EXPECT_EQ(m.w.col_nrows[0], 2);
    EXPECT_EQ(m.w.col_nrows[1], 2);
    EXPECT_TRUE(mip_records(m.pw.record_).empty());
  }
}

TEST(MipDuplicateColumns, MergeWithHugeBoundsMarksItsRows) {
  // Sums moved by terms beyond 1e11 lose the units of a row: the merged
  // column's rows are marked for recomputation instead.
  for (double u0 : {2.0, 2e11}) {
    SCOPED_TRACE(u0);
    MipWork m({1, "LLL", {8, 20, 1},
               {Col{6, 0, u0, {{0, 2}, {1, 4}}}, Col{3, 0, 3, {{0, 1}, {1, 2}}},
                Col{1, 0, 1, {{2, 1}}}}},
              {});
    // Calls the merge step directly with the pair and its ratio, without the search for
    // duplicates.
    EXPECT_EQ(mipdub_merge_continuous_columns(&m.w, &m.pw.record_, &m.counts, 0, 1, 2.0), 1);
    const int16_t want = u0 > 1e11 ? BB_ROW_STALE : 0;
    EXPECT_EQ(m.pw.lp_.row_flags[0] & BB_ROW_STALE, want);
    EXPECT_EQ(m.pw.lp_.row_flags[1] & BB_ROW_STALE, want);
    // Row 2 contains neither column of the pair, so its sums are not touched and it must not be
    // marked in either case.
    EXPECT_EQ(m.pw.lp_.row_flags[2] & BB_ROW_STALE, 0);
  }
}

TEST(MipDuplicateColumns, ImpliedIntegerMarkOfAMergedColumn) {
  struct Case {
    double ratio;
    uint8_t mark1;
    uint8_t expected;
  };
  // The mark survives a merge when both columns carry it and the ratio is 1. One unmarked partner
  // clears it, and so does ratio 2 with both marked.
  const std::vector<Case> cases = {{1, 1, 1}, {1, 0, 0}, {2, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    // Cost and coefficient of column 0 are scaled by the same ratio, so the costs stay
    // proportional and each case ends in a merge.
    MipWork m({1, "L", {8}, {Col{3 * c.ratio, 0, 2, {{0, c.ratio}}}, Col{3, 0, 3, {{0, 1}}}}}, {});
    std::vector<uint8_t> marks = {1, c.mark1};
    // col_mark borrows the vector's storage, so marks must not be resized while m uses it.
    m.w.col_mark = marks.data();
    EXPECT_EQ(dcp(m), 1);
    EXPECT_EQ(marks[0], c.expected);
  }
}

// Integer members of one pattern group with every row a set row.
TEST(MipDuplicateColumns, IntegerDuplicatesInSetRows) {
  struct Case {
    std::string name;
    WorkLp lp;
    std::vector<uint8_t> classes;
    int expected;
    std::vector<double> fixed;  // per column: its fixed value, or NaN while live
  };
  const double live = std::nan("");
  // In a GUB row at most one literal is 1, so the cheaper of two identical columns can stand in
  // for the dearer. GLB rows ask for at least one: with costs 1 and 4 a single column covers both
  // rows, but with costs -2 and -1 setting both to 1 pays. Rows -x0 - x1 <= -1 forbid both being
  // 0, so the cheaper column can be fixed at 1.
  const std::vector<Case> cases = {
      {"two GUB rows, costs 3 and 5: the dearer goes to 0",
       {1, "LL", {1, 1}, {Col{3, 0, 1, {{0, 1}, {1, 1}}}, Col{5, 0, 1, {{0, 1}, {1, 1}}}}},
       {RC_GUB, RC_GUB}, 1, {live, 0}},
      {"GLB rows only, costs -2 and -1: both may be 1",
       {1, "GG", {1, 1}, {Col{-2, 0, 1, {{0, 1}, {1, 1}}}, Col{-1, 0, 1, {{0, 1}, {1, 1}}}}},
       {RC_GLB, RC_GLB}, 0, {live, live}},
      {"GLB rows only, costs 1 and 4: the dearer goes to 0",
       {1, "GG", {1, 1}, {Col{1, 0, 1, {{0, 1}, {1, 1}}}, Col{4, 0, 1, {{0, 1}, {1, 1}}}}},
       {RC_GLB, RC_GLB}, 1, {live, 0}},
      {"complemented literals, costs 2 and 5: the column of cost 2 goes to 1",
       {1, "LL", {-1, -1}, {Col{2, 0, 1, {{0, -1}, {1, -1}}}, Col{5, 0, 1, {{0, -1}, {1, -1}}}}},
       {RC_GUB, RC_GUB}, 1, {1, live}},
      {"equal costs: the later column goes",
       {1, "LL", {1, 1}, {Col{3, 0, 1, {{0, 1}, {1, 1}}}, Col{3, 0, 1, {{0, 1}, {1, 1}}}}},
       {RC_GUB, RC_GUB}, 1, {live, 0}},
      {"a knapsack row among them: left alone",
       {1, "LL", {1, 1}, {Col{3, 0, 1, {{0, 1}, {1, 1}}}, Col{5, 0, 1, {{0, 1}, {1, 1}}}}},
       {RC_GUB, RC_KNAP}, 0, {live, live}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m(c.lp, {0, 1});
    mark_binaries(m, 2);
    set_classes(m, c.classes);
    std::vector<int32_t> members = {0, 1};
    int32_t count = 2;
    const MipParamBlock p = params_of(m);
    EXPECT_EQ(mipdub_reduce_set_row_duplicates(&m.w, &m.pw.record_, &p, &m.counts, &count,
                                               members.data()),
              c.expected);
    for (int32_t j = 0; j < 2; ++j) {
      // NaN is unequal to itself, so a live column has to be recognised with isnan and not by
      // comparison.
      if (std::isnan(c.fixed[j])) {
        EXPECT_GE(m.w.col_nrows[j], 0) << j;
      } else {
        EXPECT_EQ(m.w.col_nrows[j], -1) << j;
        EXPECT_EQ(m.w.col_lower[j], c.fixed[j]) << j;
      }
    }
    // count is passed in and out: a fixed column leaves the member list, so a later rule on the
    // same group does not meet it again.
    EXPECT_EQ(count, c.expected == 1 ? 1 : 2);
    expect_sums_fresh(m);
  }
}

TEST(MipDuplicateColumns, EqualCostsClearTheKeptColumnsEdges) {
  // Column 2 lies in no row and serves as the other end of the conflict edge.
  MipWork m({1, "LL", {1, 1}, {Col{3, 0, 1, {{0, 1}, {1, 1}}}, Col{3, 0, 1, {{0, 1}, {1, 1}}},
                               Col{0, 0, 1, {}}}},
            {0, 1, 2});
  mark_binaries(m, 3);
  set_classes(m, {RC_GUB, RC_GUB});
  ConflictGraph* g = bnbgraph_create(3, 16);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(bnbgraph_add_edge(g, 0, 2, 0, 0), 1);
  // The work data only points at the graph here; the test creates it and frees it at the end.
  m.w.graph = g;
  std::vector<int32_t> members = {0, 1};
  int32_t count = 2;
  const MipParamBlock p = params_of(m);
  EXPECT_EQ(mipdub_reduce_set_row_duplicates(&m.w, &m.pw.record_, &p, &m.counts, &count,
                                             members.data()),
            1);
  int32_t k = 0;
  // Fixing column 1 at 0 moves its role to column 0: a solution with x1 = 1 becomes one with x0 =
  // 1. An edge that column 0 has and column 1 lacks could forbid that solution, so column 0's
  // edges must be gone.
  EXPECT_EQ(bnbgraph_list_neighbours(g, 0, &k, nullptr), 0);
  bnbgraph_free(&g);
}

TEST(MipDuplicateColumns, PairwiseDominanceOfIntegers) {
  struct Case {
    std::string name;
    WorkLp lp;
    std::vector<uint8_t> classes;
    // The result and the changed flag say different things. The result is 1 when a column was
    // removed, while the flag is also set when a bound was merely tightened.
    int expected;     // result of the test
    int32_t changed;  // the changed flag
    int32_t col;      // the column that changed (-1 none)
    double lo, up;    // its bounds afterwards
    bool removed;
  };
  // t = column 0, v = column 1; column 2 stands for the rest of the rows.
  const std::vector<Case> cases = {
      {"binaries in a GUB row and a knapsack row: t (5, cost 4) goes to 0",
       {1, "LL", {1, 7}, {Col{4, 0, 1, {{0, 1}, {1, 5}}}, Col{2, 0, 1, {{0, 1}, {1, 3}}},
                          Col{-1, 0, 1, {{1, 2}}}}},
       {RC_GUB, RC_KNAP}, 1, 1, 0, 0, 0, true},
      {"the same over complemented literals: v goes to 1",
       {1, "LL", {-1, 7}, {Col{4, 0, 1, {{0, -1}, {1, 5}}}, Col{2, 0, 1, {{0, -1}, {1, 3}}},
                           Col{-1, 0, 1, {{1, 2}}}}},
       {RC_GUB, RC_KNAP}, 1, 1, 1, 1, 1, true},
      {"identical binaries with equal costs: the smaller index goes to 0",
       {1, "L", {1}, {Col{2, 0, 1, {{0, 1}}}, Col{2, 0, 1, {{0, 1}}}, Col{-1, 0, 1, {{0, 1}}}}},
       {RC_GUB}, 1, 1, 0, 0, 0, true},
      {"an equality row: left alone",
       {1, "LE", {1, 4}, {Col{4, 0, 1, {{0, 1}, {1, 5}}}, Col{2, 0, 1, {{0, 1}, {1, 3}}},
                          Col{-1, 0, 1, {{1, 2}}}}},
       {RC_GUB, RC_KNAP}, 0, 0, -1, 0, 0, false},
      {"2 x_t + 3 x_v <= 7: v fixed at 0",
       {1, "L", {7}, {Col{-3, 0, 3, {{0, 2}}}, Col{-2, 0, 3, {{0, 3}}}}}, {RC_MIXED}, 1, 1, 1, 0,
       0, true},
      {"2 x_t + 3 x_v <= 9: v's upper bound drops to 1",
       {1, "L", {9}, {Col{-3, 0, 3, {{0, 2}}}, Col{-2, 0, 3, {{0, 3}}}}}, {RC_MIXED}, 0, 1, 1, 0,
       1, false},
      {">= row, t dominated (mode 1): t is cut, not v",
       {1, "G", {-9}, {Col{-2, 0, 3, {{0, -3}}}, Col{-3, 0, 3, {{0, -2}}}}}, {RC_MIXED}, 0, 1, 0,
       0, 1, false},
      {">= row, v dominated (mode 2): v is cut",
       {1, "G", {-9}, {Col{-3, 0, 3, {{0, -2}}}, Col{-2, 0, 3, {{0, -3}}}}}, {RC_MIXED}, 0, 1, 1,
       0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t n = static_cast<int32_t>(c.lp.cols.size());
    std::vector<int32_t> ints;
    for (int32_t j = 0; j < n; ++j) ints.push_back(j);
    MipWork m(c.lp, ints);
    bool binary = true;
    // The binary block is filled only when all columns have bounds [0, 1]; the cases with range
    // [0, 3] stay general integers.
    for (const Col& col : c.lp.cols) binary = binary && col.l == 0 && col.u == 1;
    if (binary) mark_binaries(m, n);
    set_classes(m, c.classes);
    // Taken from the case's own problem, which the reductions on m do not change.
    const double before = brute_optimum(c.lp);
    int32_t changed = 0;
    const MipParamBlock p = params_of(m);
    EXPECT_EQ(mipdub_pair_dominance(0, 1, &m.w, &m.pw.record_, &p, &m.counts, &changed),
              c.expected);
    EXPECT_EQ(changed, c.changed);
    expect_sums_fresh(m);
    // Where no column changes there are no bounds to compare.
    if (c.col < 0) continue;
    EXPECT_EQ(m.w.col_lower[c.col], c.lo);
    EXPECT_EQ(m.w.col_upper[c.col], c.up);
    EXPECT_EQ(m.w.col_nrows[c.col] < 0, c.removed);
    // Dual: the optimum over the new bounds is the old one.
    std::vector<double> lo, up;
    for (int32_t j = 0; j < n; ++j) lo.push_back(m.w.col_lower[j]), up.push_back(m.w.col_upper[j]);
    // Solves the original problem inside the tightened bounds. If a reduction had cut off the last
    // optimum, the value would get worse here.
    EXPECT_DOUBLE_EQ(brute_optimum(c.lp, lo, up), before);
  }
}

TEST(MipDuplicateColumns, IdenticalColumnsInCoveringRows) {
  struct Case {
    std::string name;
    std::vector<double> costs;
    std::vector<bool> fixed;
  };
  // One column at 1 already satisfies the covering row, and further copies with positive cost add
  // cost and use 3 more units of the <= row. So the cheapest stays free and the others go to 0.
  const std::vector<Case> cases = {
      {"costs 2, 1, 5: all but the cheapest go to 0", {2, 1, 5}, {true, false, true}},
      {"costs -1, 1, 5: the one of cost -1 stays", {-1, 1, 5}, {false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkLp lp{1, "GL", {1, 8}, {}};
    for (double cost : c.costs) lp.cols.push_back(Col{cost, 0, 1, {{0, 1}, {1, 3}}});
    // This column lies in the knapsack row only. It is not a member of the group, but the three
    // copies compete with it for the limit of 8.
    lp.cols.push_back(Col{1, 0, 1, {{1, 4}}});
    MipWork m(lp, {0, 1, 2, 3});
    mark_binaries(m, 4);
    set_classes(m, {RC_GLB, RC_KNAP});
    const double before = brute_optimum(lp);
    // The scratch array has room for as many entries as there are members.
    std::vector<int32_t> members = {0, 1, 2}, scratch(3);
    int32_t count = 3;
    EXPECT_EQ(mipdub_reduce_covering_duplicates(&m.w, &m.pw.record_, &m.counts, &count,
                                                members.data(), scratch.data()),
              1);
    std::vector<double> lo, up;
    for (int32_t j = 0; j < 4; ++j) {
      if (j < 3) {
        EXPECT_EQ(m.w.col_nrows[j] < 0, c.fixed[j]) << j;
      }
      lo.push_back(m.w.col_lower[j]), up.push_back(m.w.col_upper[j]);
    }
    EXPECT_EQ(count, 1);
    EXPECT_DOUBLE_EQ(brute_optimum(lp, lo, up), before);
    expect_sums_fresh(m);
  }
  // A covering pattern with an equality row is left alone.
  WorkLp lp{1, "GE", {1, 3}, {Col{2, 0, 1, {{0, 1}, {1, 3}}}, Col{1, 0, 1, {{0, 1}, {1, 3}}}}};
  // Lowering a duplicate from 1 to 0 changes the row's value, which a >= row may have slack for
  // but an equality row does not. The rule must therefore refuse the group even though the costs
  // differ.
  MipWork m(lp, {0, 1});
  mark_binaries(m, 2);
  set_classes(m, {RC_GLB, RC_KNAP});
  std::vector<int32_t> members = {0, 1}, scratch(2);
  int32_t count = 2;
  EXPECT_EQ(mipdub_reduce_covering_duplicates(&m.w, &m.pw.record_, &m.counts, &count,
                                              members.data(), scratch.data()),
            0);
}

TEST(MipDuplicateColumns, SumBoundsOfIdenticalColumns) {
  struct Case {
    std::string name;
    double at_least;
    int expected;
    double lo0, lo1;  // lower bounds afterwards (cost 1, cost 2)
    bool removed0;
  };
  // The columns are interchangeable in the row, so the cheaper is filled first. For a sum of 3, x0
  // can carry it alone and rises to 3. For 7 it reaches its upper bound 5, which fixes it, and the
  // remaining 7 - 5 = 2 becomes the lower bound of x1.
  const std::vector<Case> cases = {
      {"sum at least 3: the cheaper rises to 3", 3, 0, 3, 0, false},
      {"sum at least 7: the cheaper to 5 (fixed), the other to 2", 7, 1, 5, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkLp lp{1, "G", {c.at_least}, {Col{1, 0, 5, {{0, 1}}}, Col{2, 0, 5, {{0, 1}}}}};
    MipWork m(lp, {0, 1});
    const double before = brute_optimum(lp);
    std::vector<int32_t> members = {0, 1};
    int32_t count = 2;
    const MipParamBlock p = params_of(m);
    EXPECT_EQ(mipdub_tighten_identical_sum(&m.w, &m.pw.record_, &p, &m.counts, 2, &count,
                                           members.data()),
              c.expected);
    EXPECT_EQ(m.w.col_lower[0], c.lo0);
    EXPECT_EQ(m.w.col_lower[1], c.lo1);
    // The lower bound must be raised in the integer data as well as in the column bounds, or the
    // two copies would disagree.
    EXPECT_EQ(m.int_lower(1), static_cast<int32_t>(c.lo1));
    EXPECT_EQ(m.w.col_nrows[0] < 0, c.removed0);
    EXPECT_EQ(count, c.removed0 ? 1 : 2);
    std::vector<double> lo = {m.w.col_lower[0], m.w.col_lower[1]};
    std::vector<double> up = {m.w.col_upper[0], m.w.col_upper[1]};
    EXPECT_DOUBLE_EQ(brute_optimum(lp, lo, up), before);
    expect_sums_fresh(m);
  }
}

TEST(MipDuplicateColumns, SingletonBinariesOfOneSetRow) {
  struct Case {
    std::string name;
    WorkLp lp;
    std::vector<uint8_t> classes;
    int expected;
    std::vector<bool> fixed;
    std::vector<double> value;
  };
  // At most one literal of a GUB row is 1, so just the cheapest can be worth setting; on a tie the
  // first one stays, as with costs 4, 2, 2. The reversed row of -1 coefficients describes the same
  // choice. With x0 + (1 - x1) + x2 <= 1 the literal of column 1 costs -3, the least, so columns 0
  // and 2 go to 0.
  const std::vector<Case> cases = {
      {"GUB equality, costs 4, 2, 2: the second stays",
       {1, "E", {1}, {Col{4, 0, 1, {{0, 1}}}, Col{2, 0, 1, {{0, 1}}}, Col{2, 0, 1, {{0, 1}}}}},
       {RC_GUB}, 1, {true, false, true}, {0, 0, 0}},
      {"the same as a class-15 row of -1 coefficients",
       {1, "E", {-1}, {Col{4, 0, 1, {{0, -1}}}, Col{2, 0, 1, {{0, -1}}}, Col{2, 0, 1, {{0, -1}}}}},
       {RC_GUB_REV}, 1, {true, false, true}, {0, 0, 0}},
      {"a complemented literal's cost is its negated cost",
       // x0 + (1 - x1) + x2 <= 1: literal costs 1, -3, 2: column 1 stays.
       {1, "L", {0}, {Col{1, 0, 1, {{0, 1}}}, Col{3, 0, 1, {{0, -1}}}, Col{2, 0, 1, {{0, 1}}}}},
       {RC_GUB}, 1, {true, false, true}, {0, 0, 0}},
      {"a GLB row: nothing", {1, "G", {1}, {Col{4, 0, 1, {{0, 1}}}, Col{2, 0, 1, {{0, 1}}}}},
       {RC_GLB}, 0, {false, false}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t n = static_cast<int32_t>(c.lp.cols.size());
    std::vector<int32_t> ints;
    for (int32_t j = 0; j < n; ++j) ints.push_back(j);
    MipWork m(c.lp, ints);
    mark_binaries(m, n);
    set_classes(m, c.classes);
    const double before = brute_optimum(c.lp);
    // Workspace for the call, with one key and value pair for each listed column.
    std::vector<MipdubKeyValue> records(n);
    const MipParamBlock p = params_of(m);
    EXPECT_EQ(mipdub_reduce_singleton_binaries(&m.w, &m.pw.record_, &p, &m.counts, n, ints.data(),
                                               records.data()),
              c.expected);
    std::vector<double> lo, up;
    for (int32_t j = 0; j < n; ++j) {
      EXPECT_EQ(m.w.col_nrows[j] < 0, c.fixed[j]) << j;
      // The value vector is empty in the case without fixings, so it may be indexed only for a
      // column that was fixed.
      if (c.fixed[j]) {
        EXPECT_EQ(m.w.col_lower[j], c.value[j]) << j;
      }
      lo.push_back(m.w.col_lower[j]), up.push_back(m.w.col_upper[j]);
    }
    EXPECT_DOUBLE_EQ(brute_optimum(c.lp, lo, up), before);
  }
  // The first column in two rows: nothing.
  WorkLp lp{1, "LL", {1, 1}, {Col{4, 0, 1, {{0, 1}, {1, 1}}}, Col{2, 0, 1, {{0, 1}}}}};
  MipWork m(lp, {0, 1});
  mark_binaries(m, 2);
  set_classes(m, {RC_GUB, RC_GUB});
  std::vector<int32_t> list = {0, 1};
  std::vector<MipdubKeyValue> records(2);
  const MipParamBlock p = params_of(m);
  // Column 1 alone would qualify, but column 0 also lies in row 1, so the list is not a set of
  // singletons and nothing may be fixed.
  EXPECT_EQ(mipdub_reduce_singleton_binaries(&m.w, &m.pw.record_, &p, &m.counts, 2, list.data(),
                                             records.data()),
            0);
}

TEST(MipDuplicateColumns, IntegerMergesInTheDuplicatePass) {
  struct Case {
    std::string name;
    WorkLp lp;
    std::vector<int32_t> ints;
    int32_t nbin;
    int expected;
    int32_t kept, gone;
    double lo, up;
  };
  // Ranges add up as x_v + R x_o. Two binaries at ratio 1 give [0, 2]; a binary at ratio 2 with an
  // integer in [0, 3] gives [0, 5], where a remainder of 0 or 1 is always available beside the
  // even part. At R = 0.5 the roles are swapped so the ratio becomes 2, and column 1 is the one
  // kept.
  const std::vector<Case> cases = {
      {"binaries with equal coefficients and costs 3 and 3 merge into [0, 2]",
       {1, "LL", {4, 6}, {Col{3, 0, 1, {{0, 2}, {1, 3}}}, Col{3, 0, 1, {{0, 2}, {1, 3}}},
                          Col{1, 0, 1, {{0, 1}}}}},
       {0, 1, 2}, 3, 1, 0, 1, 0, 2},
      {"a binary twice an integer with proportional costs merges",
       {1, "LL", {4, 9}, {Col{6, 0, 1, {{0, 2}, {1, 4}}}, Col{3, 0, 3, {{0, 1}, {1, 2}}},
                          Col{1, 0, 1, {{0, 1}}}}},
       {0, 2, 1}, 2, 1, 0, 1, 0, 5},
      {"R = 0.5: exchanged first",
       {1, "LL", {4, 9}, {Col{3, 0, 3, {{0, 1}, {1, 2}}}, Col{6, 0, 1, {{0, 2}, {1, 4}}},
                          Col{1, 0, 1, {{0, 1}}}}},
       {1, 2, 0}, 2, 1, 1, 0, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m(c.lp, c.ints);
    mark_binaries(m, c.nbin);
    set_classes(m, {RC_KNAP, RC_KNAP});
    EXPECT_EQ(dcp(m, 1), c.expected);
    EXPECT_EQ(m.w.col_nrows[c.gone], -1);
    EXPECT_EQ(m.w.col_lower[c.kept], c.lo);
    EXPECT_EQ(m.w.col_upper[c.kept], c.up);
    const std::vector<MipRec> recs = mip_records(m.pw.record_);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].ints[2], ~c.kept);
    expect_sums_fresh(m);
    // Selects the first case, where two binaries became a column with range [0, 2]. It can no
    // longer carry the binary flag, and its row no longer fits a class for binary rows.
    if (c.lo == 0 && c.up == 2) {
      EXPECT_EQ(m.pw.lp_.row_type[0], RC_MIXED);
      EXPECT_EQ(m.w.col_flag[c.kept], 0);
    }
  }
}

TEST(MipDuplicateColumns, IntegerPairsNotMerged) {
  // Ratio 3 with proportional costs: no merge; a later round tries no
  // pairwise dominance either.
  MipWork m({1, "LL", {9, 30},
             {Col{9, 0, 3, {{0, 3}, {1, 6}}}, Col{3, 0, 3, {{0, 1}, {1, 2}}}, Col{1, 0, 1, {{0, 1}}}}},
            {0, 1, 2});
  set_classes(m, {RC_MIXED, RC_MIXED});
  EXPECT_EQ(dcp(m, 1), 0);
  EXPECT_EQ(m.w.col_nrows[0], 2);
  EXPECT_EQ(m.w.col_nrows[1], 2);
  // The unchanged upper bounds show that no dominance step tightened them either.
  EXPECT_EQ(m.w.col_upper[0], 3);
  EXPECT_EQ(m.w.col_upper[1], 3);
}

TEST(MipDuplicateColumns, OppositeIntegersAtAnInfiniteBound) {
  // R = -1, D > 0: t goes to its lower bound when v's lower bound is not
  // needed; with t's lower bound infinite that is a ray (-2).
  struct Case {
    double t_lower;
    int expected;
  };
  // Lowering t and v together by 1 leaves both rows unchanged, since their coefficients are
  // opposite. The objective changes by -2 + 1 = -1, and v has no lower bound to stop it. So t goes
  // down to 0 when that is its bound, and falls without limit when it has none.
  for (const Case& c : std::vector<Case>{{0, 1}, {-kInf, -2}}) {
    SCOPED_TRACE(c.t_lower);
    MipWork m({1, "LL", {4, 6},
               {Col{2, c.t_lower, 3, {{0, 1}, {1, 2}}}, Col{-1, -kInf, 3, {{0, -1}, {1, -2}}},
                Col{1, 0, 1, {{0, 1}}}}},
              {0, 1, 2});
    set_classes(m, {RC_MIXED, RC_MIXED});
    EXPECT_EQ(dcp(m, 1), c.expected);
    if (c.expected == 1) {
      EXPECT_EQ(m.w.col_nrows[0], -1);
      EXPECT_EQ(m.w.col_lower[0], 0);
    }
  }
}

TEST(MipDuplicateColumns, UndoStackFailureIsReported) {
  MipWork m({1, "LL", {8, 20}, {Col{6, 0, 2, {{0, 2}, {1, 4}}}, Col{3, 0, 3, {{0, 1}, {1, 2}}}}},
            {});
  // The stacks hold little; the next growth fails.
  m.pw.record_.int_count = m.pw.record_.int_cap;
  mippresl_fail_growth_after(1);
  EXPECT_EQ(dcp(m), 3);
  // The setting is not tied to m, so it is put back before other tests run.
  mippresl_fail_growth_after(0);
}

}  // namespace
