// The start of a probe side on small copies: conflict-graph fixings, rows
// that force or settle under the tentative bound, the listing of columns by
// the slack thresholds, and the copy left sound (or untouched) afterwards.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

// One probe of column 0 on a three-column copy. The side moves that column's upper bound (down) or
// lower bound (up) from old_bound to new_bound, and the fields from result on give the state the
// call must leave behind.
struct SideCase {
  const char* name;
  WorkLp lp;
  std::vector<int32_t> ints;
  std::vector<std::pair<int32_t, uint8_t>> classes;  // row, class
  // Literal c stands for column c at 1 and 3 + c for column c at 0, so {3, 1} forbids x0 = 0
  // together with x1 = 1 and on the down side forces x1 to 0.
  std::vector<std::pair<int32_t, int32_t>> edges;    // literals; n = column count
  int32_t partner;
  int side_up;
  int32_t old_bound, new_bound;
  // Expected:
  int result;
  // A non-negative entry is the column itself; a negative one is -1 - column and means fixed at
  // the upper bound, so -3 is column 2. The first nfix entries are fixings, the rest are columns
  // to look at again.
  std::vector<int32_t> entries;
  int32_t nfix;
  // Counted apart from the list: in the contradictory case it is 1 although the list comes back
  // empty.
  int32_t graph_fixings;
  // The new bound stays in place only with result 1; with 0 or -1 the column has its old bound
  // again, even when a partner was listed.
  int32_t bound_after;  // j's integer bound on the side's end
  int32_t status0;      // row 0's status (x0 + x1 <= 10 on binaries is always settled)
};

Col bin(std::vector<std::pair<int, double>> e) { return Col{0, 0, 1, std::move(e)}; }

constexpr int32_t N3 = 3;  // columns of the three-column cases

TEST(ProbeBeginSide, Table) {
  // The row reaches at most 2 against a right-hand side of 10, so it forces nothing and whatever
  // gets listed comes from the graph or the partner.
  const WorkLp loose{1, "L", {10}, {bin({{0, 1}}), bin({{0, 1}}), bin({})}};
  const WorkLp packing{1, "L", {1}, {bin({{0, 1}}), bin({{0, 1}}), bin({{0, 1}})}};
  const std::vector<SideCase> cases = {
      {"j at 0 conflicts with both literals of column 1: empty side", loose, {0, 1, 2}, {},
       {{N3 + 0, 1}, {N3 + 0, N3 + 1}}, -1, 0, 1, 0, -1, {}, 0, 1, 1, 0},
      {"a repeated edge is one fixing, not a conflict", loose, {0, 1, 2}, {},
       {{N3 + 0, 1}, {N3 + 0, 1}}, -1, 0, 1, 0, 1, {1}, 1, 1, 0, PROBE_ROW_SETTLED},
      {"a neighbour at 0 is fixed at its upper bound", loose, {0, 1, 2}, {},
       {{N3 + 0, N3 + 2}}, -1, 0, 1, 0, 1, {-3}, 1, 1, 0, PROBE_ROW_SETTLED},
      {"the up side reads no graph neighbours", loose, {0, 1, 2}, {},
       {{N3 + 0, 1}, {N3 + 0, N3 + 1}}, -1, 1, 0, 1, 0, {}, 0, 0, 0, PROBE_ROW_SETTLED},
      {"a general integer's down side from 2 reads no graph neighbours",
       {1, "L", {10}, {Col{0, 0, 2, {{0, 1}}}, bin({{0, 1}}), bin({})}}, {0, 1, 2}, {},
       {{N3 + 0, 1}}, -1, 0, 2, 1, 0, {}, 0, 0, 2, PROBE_ROW_SETTLED},
      {"set packing, up side: the others fixed at their lower bounds", packing, {0, 1, 2},
       {{0, RC_GUB}}, {}, -1, 1, 0, 1, 1, {1, 2}, 2, 0, 1, 1},
      {"set packing, down side: nothing listed", packing, {0, 1, 2}, {{0, RC_GUB}}, {}, -1, 0,
       1, 0, 0, {}, 0, 0, 1, 0},
      {"x0 + x1 <= 1 unclassified, up side: x1 listed for re-examination",
       {1, "L", {1}, {bin({{0, 1}}), bin({{0, 1}}), bin({})}}, {0, 1, 2}, {}, {}, -1, 1, 0, 1,
       1, {1}, 0, 0, 1, 1},
      {"x1 - 5 x0 <= 0 as a variable upper bound, down side: x1 fixed at its lower bound",
       {1, "L", {0}, {bin({{0, -5}}), Col{0, 0, 5, {{0, 1}}}, bin({})}}, {0, 2},
       {{0, RC_DISAGG}}, {}, -1, 0, 1, 0, 1, {1}, 1, 0, 0, 1},
      {"an infeasible row ends the scan before the next row is read",
       {1, "LL", {1, 1}, {bin({{0, 2}, {1, 1}}), bin({{0, 1}}), bin({{1, 1}})}}, {0, 1, 2}, {},
       {}, -1, 1, 0, 1, 0, {}, 0, 0, 0, 0},
      {"a partner is a re-examination entry on the up side", loose, {0, 1}, {}, {}, 2, 1, 0, 1,
       0, {2}, 0, 0, 0, PROBE_ROW_SETTLED},
      {"a partner is a fixing on the down side", loose, {0, 1}, {}, {}, 2, 0, 1, 0, 0, {2}, 1,
       0, 1, PROBE_ROW_SETTLED},
  };
  for (const auto& c : cases) {
    MipWork m(c.lp, c.ints);
    const int32_t n = m.pw.lp_.ncols, rows = m.pw.lp_.nrows;
    for (auto [r, cls] : c.classes) m.pw.lp_.row_type[r] = cls;
    ConflictGraph* g = bnbgraph_create(n, 16);
    ASSERT_NE(g, nullptr);
    // A repeated edge must return 1 as well, since one case adds the same pair twice.
    for (auto [u, v] : c.edges) ASSERT_EQ(bnbgraph_add_edge(g, u, v, 0, 0), 1) << c.name;
    m.w.graph = g;
    std::vector<double> ge(rows), le(rows);
    probe_row_slack_thresholds(&m.pw.lp_, m.w.intdata, m.w.col_lower, m.w.col_upper,
                               m.w.row_rhs, ge.data(), le.data(), m.w.col_nrows);
    const double smin0 = m.pw.lp_.rhs_minus_min[0], smax0 = m.pw.lp_.rhs_minus_max[0];
    std::vector<int32_t> marks(n, 0), entries(n, 0), status(rows, 0);
    ProbeColumnList list{0, 0, marks.data(), entries.data()};
    // No case expects -7, so a call that leaves the count unwritten fails.
    int32_t gfix = -7;
    const int got = probe_begin_side(&m.w, 0, c.partner, c.side_up, c.old_bound, c.new_bound,
                                     &list, status.data(), &m.params_, ge.data(), le.data(), 0,
                                     &gfix);
    EXPECT_EQ(got, c.result) << c.name;
    EXPECT_EQ(std::vector<int32_t>(entries.begin(), entries.begin() + list.n), c.entries)
        << c.name;
    EXPECT_EQ(list.nfix, c.nfix) << c.name;
    EXPECT_EQ(gfix, c.graph_fixings) << c.name;
    for (int32_t p = 0; p < list.n; ++p) {
      const int32_t e = entries[p];
      EXPECT_EQ(marks[e < 0 ? -1 - e : e], p + 1) << c.name;
    }
    // The loop above sees only listed columns; counting the nonzero marks also catches one left on
    // a column that was taken off the list.
    int32_t marked = 0;
    for (int32_t x : marks) marked += x != 0 ? 1 : 0;
    EXPECT_EQ(marked, list.n) << c.name;
    EXPECT_EQ(c.side_up ? m.int_lower(0) : m.int_upper(0), c.bound_after) << c.name;
    EXPECT_EQ(status[0], c.status0) << c.name << " (row status)";
    // Once the old bound is back, row 0's two slack values must be back too, and exactly: the
    // comparison has no tolerance.
    if (got <= 0) {
      EXPECT_EQ(m.pw.lp_.rhs_minus_min[0], smin0) << c.name;
      EXPECT_EQ(m.pw.lp_.rhs_minus_max[0], smax0) << c.name;
    }
    MippreCopyFault f{};
    EXPECT_EQ(mippre_check_copy(&m.w, nullptr, &f), 1)
        << c.name << ": fault " << f.kind << " at " << f.index;
    bnbgraph_free(&g);
  }
}

// Fixings keep the front of the list; a listed column that becomes a
// fixing leaves the re-examination zone.
TEST(ProbeColumnList, FixingsStayInFront) {
  std::vector<int32_t> marks(8, 0), entries(8, 0);
  ProbeColumnList list{0, 0, marks.data(), entries.data()};
  probe_list_column(&list, 4);
  probe_list_column(&list, 5);
  probe_list_fixing(&list, 6, 1);
  probe_list_fixing(&list, 5, 0);
  probe_list_fixing(&list, 6, 0);  // already fixed: stays as it is
  probe_list_column(&list, 6);     // already listed
  // Column 6 arrives as a fixing after 4 and 5 were listed, yet ends up first; the argument 1 asks
  // for its upper bound, stored as -1 - 6 = -7. Column 5 then joins the fixings, which leaves 4
  // last.
  EXPECT_EQ(std::vector<int32_t>(entries.begin(), entries.begin() + list.n),
            (std::vector<int32_t>{-7, 5, 4}));
  EXPECT_EQ(list.nfix, 2);
  // Marks hold the position plus one, so that 0 can mean not listed, and they must follow each
  // move within the list.
  EXPECT_EQ(marks[6], 1);
  EXPECT_EQ(marks[5], 2);
  EXPECT_EQ(marks[4], 3);
}

}  // namespace
