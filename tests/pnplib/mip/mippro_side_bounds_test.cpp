// What one probe side's fixing of a column leaves behind: bounds from the
// column's rows (rounded inward), its removal, its complement, and a
// variable-bound row of the probed binary extended by it; each checked
// against a recount of the copy.
#include <gtest/gtest.h>

#include <vector>

#include "clib/base/lmatrix.h"
#include "mip_work.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bnbgraph.h"
#include "pnplib/mip/mippre_edit.h"
#include "pnplib/mip/mippro.h"

namespace {

using presolvetest::Col;
using presolvetest::MipWork;
using presolvetest::WorkLp;

// Runs probe_apply_side_bounds on models of two to four rows and compares the bounds, rows, undo
// record and classes it leaves with hand-computed ones. A test fills a Side, and apply passes it
// on together with fresh work arrays and the copy's own record and bounds. The result is 1 when
// the column was removed, 2 when it joined a variable-bound row and 0 otherwise, even if bounds
// were tightened or the column was complemented. expect_sound comes last because it first rebuilds
// stale rows and so overwrites stored sums.
struct Side {
  // The probed column and the column it fixes.
  int32_t p = 1, c = 0;
  // Upper bound of the probed column; a value other than 1 means it is not a binary, and nothing
  // is done.
  int32_t p_up = 1;
  // Bounds of the second column on this side. It counts as fixed only when they are equal: 3 and 3
  // do, 3 and 4 do not.
  double lo = 0, up = 0;
  int side_up = 1;
  int32_t level = 0;
  int lift = 0;
};

int apply(MipWork& m, const Side& s) {
  const int32_t n = m.pw.lp_.ncols, rows = m.pw.lp_.nrows;
  // Separate copies of the bounds, so the call has arrays for tightened bounds that are distinct
  // from those of the copy.
  std::vector<double> tl(m.w.col_lower, m.w.col_lower + n), tu(m.w.col_upper, m.w.col_upper + n);
  std::vector<int32_t> marks(rows, 0), list(rows, 0);
  std::vector<uint8_t> flags(n, 0);
  int32_t count = 0;
  return probe_apply_side_bounds(&m.w, &m.params_, &m.counts, s.lo, &m.pw.record_, m.w.col_lower,
                                 m.w.col_upper, tl.data(), tu.data(), s.p, s.c, 0, s.p_up, s.up,
                                 s.side_up, 1, s.level, s.lift, marks.data(), list.data(), &count,
                                 flags.data());
}

// Rebuilds the sums of flagged rows from the current bounds. The checker skips stale rows, so
// without this step a row whose bounds had just changed would pass unread.
void recompute_stale(MipWork& m) {
  BbLpData& lp = m.pw.lp_;
  const BbIpData* ip = m.w.intdata;
  for (int32_t i = 0; i < lp.nrows; ++i)
    if ((lp.row_flags[i] & BB_ROW_STALE) != 0)
      bblpdata_recompute_row(&lp, m.w.row_rhs, m.w.col_lower, m.w.col_upper, ip->col_to_int,
                             ip->int_lower, ip->int_upper, i, m.w.col_nrows);
}

void expect_sound(MipWork& m, const char* name) {
  recompute_stale(m);
  MippreCopyFault f{};
  EXPECT_EQ(mippre_check_copy(&m.w, &m.counts, &f), 1)
      << name << ": fault " << f.kind << " at " << f.index << "/" << f.other;
}

// Column 0 integer in [L, 10], binary 1, continuous 2 in [0, 1]:
// row 0 is x0 + sign*x2 >= b, row 1 is x0 + x1 <= b1.
WorkLp two_rows(double lo, double up, double sign, double b, double b1 = 20) {
  return {1, "GL", {b, b1},
          {Col{0, lo, up, {{0, 1}, {1, 1}}}, Col{0, 0, 1, {{1, 1}}}, Col{0, 0, 1, {{0, sign}}}}};
}

// In the first case x0 + x2 >= 3.3 with x2 <= 1 gives x0 >= 2.3, rounded up to 3. In the last, the
// rows give x0 >= 3.5 and x0 <= 4.5, which round inward to 4 and 4, so the column is fixed and
// leaves the copy.
TEST(ProbeApplySideBounds, BoundsFromRowsAndTheirRounding) {
  const struct {
    const char* name;
    WorkLp lp;
    Side side;
    int result;
    int32_t int_lower, int_upper;
  } cases[] = {
      {"fixed at 3, rows imply 2.3: the integer lower bound is 3",
       two_rows(0, 10, 1, 3.3), {1, 0, 1, 3, 3}, 0, 3, 10},
      {"rows imply -3: the lower bound stays -3, not -2", two_rows(-10, 0, -1, -3),
       {1, 0, 1, -2, -2}, 0, -3, 0},
      {"a side that did not fix the column does nothing", two_rows(0, 10, 1, 3.3),
       {1, 0, 1, 3, 4}, 0, 0, 10},
      {"a probed column that is not a binary does nothing", two_rows(0, 10, 1, 3.3),
       {1, 0, 2, 3, 3}, 0, 0, 10},
      {"rows that meet at 4 remove the column", two_rows(0, 5, 1, 4.5, 4.5), {1, 0, 1, 4, 4}, 1,
       4, 4},
  };
  for (const auto& c : cases) {
    MipWork m(c.lp, {0, 1});
    EXPECT_EQ(apply(m, c.side), c.result) << c.name;
    EXPECT_EQ(m.int_lower(0), c.int_lower) << c.name;
    EXPECT_EQ(m.int_upper(0), c.int_upper) << c.name;
    // The double bound has to follow the integer one, as both describe the same column.
    EXPECT_EQ(m.w.col_lower[0], c.int_lower) << c.name;
    if (c.result == 1) {
      EXPECT_LT(m.w.col_nrows[0], 0) << c.name;
      // The kind of a record lies on top of its data, so the last integer on the stack names the
      // latest reduction.
      EXPECT_EQ(m.pw.record_.int_stack[m.pw.record_.int_count - 1], POSTSOLVE_FIX_INT) << c.name;
    }
    expect_sound(m, c.name);
  }
}

TEST(ProbeApplySideBounds, ColumnPushedToItsUpperBoundIsComplemented) {
  // x0 integer in [0, 5] with binary x1 in x0 + x1 <= 6 and x0 - x2 >= 0.
  MipWork m({1, "LG", {6, 0},
             {Col{0, 0, 5, {{0, 1}, {1, 1}}}, Col{0, 0, 1, {{0, 1}}}, Col{0, 0, 1, {{1, -1}}}}},
            {0, 1});
  ConflictGraph* g = bnbgraph_create(3, 8);
  // Gives column 0 a neighbour, so that the empty list expected later means the edge was taken
  // out.
  bnbgraph_add_edge(g, 0, 1, 0, 0);
  m.w.graph = g;
  Side s;
  // Fixing at 5 hits the upper bound of x0, while the rows imply nothing tighter than [0, 5].
  s.lo = s.up = 5;
  EXPECT_EQ(apply(m, s), 0);
  const PresolveRecord& r = m.pw.record_;
  ASSERT_GE(r.int_count, 2);
  EXPECT_EQ(r.int_stack[r.int_count - 1], POSTSOLVE_SCALE_SHIFT);
  // Below the kind lies the column index; the real stack holds the shift 5 and then the scale -1,
  // meaning x0 = 5 - x0'.
  EXPECT_EQ(r.int_stack[r.int_count - 2], 0);
  EXPECT_EQ(r.real_stack[r.real_count - 2], 5.0);
  EXPECT_EQ(r.real_stack[r.real_count - 1], -1.0);
  // The substitution maps [0, 5] onto itself, with the ends exchanged.
  EXPECT_EQ(m.w.col_lower[0], 0.0);
  EXPECT_EQ(m.w.col_upper[0], 5.0);
  // Starts at -1 so that a call that writes no count cannot pass for an empty list.
  int32_t count = -1;
  bnbgraph_list_neighbours(g, 0, &count, nullptr);
  EXPECT_EQ(count, 0);
  // The rows now read 5 - x0 + x1 <= 6 and 5 - x0 - x2 >= 0.
  EXPECT_EQ(presolvetest::live_row(m, 0)[0], -1.0);
  // The constant 5 moves to the right side: 6 - 5 = 1.
  EXPECT_EQ(m.w.row_rhs[0], 1.0);
  expect_sound(m, "complemented");
  // The copy points to this graph, so it is released after the last check.
  bnbgraph_free(&g);
}

// Binary p = 0, c2 = 1 in [0, 10], c = 2 in [clo, 4], d = 3 binary:
// row 0: a2*c2 - 10*a2*p <= 0 (a variable upper bound of c2 on p),
// row 1: p + d <= 1, rows 2 and 3: c + d <= 5, c + d >= 0.
WorkLp folding(double a2, double vub, double clo) {
  // With vub equal to c2's own bound of 10, row 0 does not restrict c2 at p = 1; with 5 it does.
  return {1, "LLLG", {0, 1, 5, 0},
          {Col{0, 0, 1, {{0, -vub * a2}, {1, 1}}}, Col{0, 0, 10, {{0, a2}}},
           Col{0, clo, 4, {{2, 1}, {3, 1}}}, Col{0, 0, 1, {{1, 1}, {2, 1}, {3, 1}}}}};
}

TEST(ProbeApplySideBounds, ForcedZeroJoinsAVariableBoundRow) {
  const struct {
    const char* name;
    double a2, vub, clo;
    bool tight;  // no free entries in either matrix
    int result;
    // The new coefficient of p is -(10 + 4) = -14, where 4 is the upper bound of c. At p = 0 both
    // c2 and c are 0, and at p = 1 the row reads c2 + c <= 14, which their bounds already imply.
    std::vector<double> row0;  // live coefficients of row 0 by column afterwards
  } cases[] = {
      {"c2 - 10p <= 0 becomes c2 + c - 14p <= 0", 1, 10, 0, false, 2, {-14, 1, 1, 0}},
      {"2c2 - 20p <= 0 is divided by 2 first", 2, 10, 0, false, 2, {-14, 1, 1, 0}},
      {"a row that is not loose at p = 1 is left alone", 1, 5, 0, false, 0, {-5, 1, 0, 0}},
      {"a column that can go below 0 is not folded", 1, 10, -1, false, 0, {-10, 1, 0, 0}},
      {"without free entries nothing changes", 1, 10, 0, true, 0, {-10, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    MipWork m(folding(c.a2, c.vub, c.clo), {0, 3});
    BbLpData& lp = m.pw.lp_;
    // The class is set by hand, and a successful fold has to change it to RC_DISAGG.
    lp.row_type[0] = RC_SWITCH;
    if (c.tight) {
      // Cuts the storage to the end of the last vector, so there is no space behind it for another
      // entry.
      ASSERT_EQ(lmatrix_reserve(lp.row_matrix, lp.row_matrix->start[lp.row_matrix->nvec]), 1);
      ASSERT_EQ(lmatrix_reserve(lp.col_matrix, lp.col_matrix->start[lp.col_matrix->nvec]), 1);
    }
    const double smin1 = lp.rhs_minus_min[0];
    Side s;
    s.p = 0;
    s.c = 2;
    // This is the side p = 0; the untouched zero bounds in Side say that it fixes c at 0.
    s.side_up = 0;
    s.level = 0x100;
    s.lift = 2;
    EXPECT_EQ(apply(m, s), c.result) << c.name;
    std::vector<double> row = presolvetest::live_row(m, 0);
    if (c.a2 != 1 && c.result == 0) {
      for (double& x : row) x /= c.a2;
    }
    EXPECT_EQ(row, c.row0) << c.name;
    if (c.result == 2) {
      EXPECT_EQ(lp.row_type[0], RC_DISAGG) << c.name;
      // Column 2 was in rows 2 and 3 and now also counts row 0.
      EXPECT_EQ(m.w.col_nrows[2], 3) << c.name;
    } else {
      EXPECT_EQ(lp.row_type[0], RC_SWITCH) << c.name;
      // Read before expect_sound, which could recompute the sum and hide a change.
      EXPECT_EQ(lp.rhs_minus_min[0], smin1) << c.name;
    }
    expect_sound(m, c.name);
  }
}

}  // namespace
