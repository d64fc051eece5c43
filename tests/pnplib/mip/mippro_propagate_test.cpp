// The propagation lists of a probe side: the row test with its margin and
// its recheck of doubtful rows, the queue decision and its limits, and the
// binaries fixed through the conflict graph.
#include <gtest/gtest.h>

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

Col bin(std::vector<std::pair<int, double>> e) { return Col{0, 0, 1, std::move(e)}; }

// x0 + x1 <= 1 on binaries; row 0's stored sums are then set by the case.
TEST(ProbeCheckColumnRows, MarginAndDoubtfulRows) {
  const double t = 1e-7 * (1.0 + 1.0);  // feas_tol * (|rhs| + 1)
  const struct {
    const char* name;
    double smin;       // stored right-hand side minus minimum activity
    uint8_t cls;
    bool doubtful;
    int expect;
  } cases[] = {
      {"minimum beyond the right-hand side by more than the margin", -t * 1.5, RC_UNCLASSIFIED,
       false, -1},
      {"by exactly the margin", -t, RC_UNCLASSIFIED, false, 0},
      {"a doubtful row of class 10 passes after recomputation", -0.5, RC_REDUNDANT, true, 0},
      {"a doubtful set-packing row fails without recomputation", -0.5, RC_GUB, true, -1},
      {"a sound row fails on its stored sums", -0.5, RC_REDUNDANT, false, -1},
  };
  for (const auto& c : cases) {
    MipWork m({1, "L", {1}, {bin({{0, 1}}), bin({{0, 1}})}}, {0, 1});
    BbLpData& lp = m.pw.lp_;
    lp.rhs_minus_min[0] = c.smin;
    lp.row_type[0] = c.cls;
    if (c.doubtful) lp.row_flags[0] |= BB_ROW_DOUBTFUL;
    EXPECT_EQ(probe_check_column_rows(&m.w, m.w.col_lower, m.w.col_upper, m.w.row_rhs,
                                      &m.params_, 0),
              c.expect)
        << c.name;
  }
}

TEST(ProbeRowQueueKind, Table) {
  // Row 0: x1 - 5 x0 <= 0 (x0 binary, x1 continuous in [0, 5]).
  const WorkLp vub{1, "L", {0}, {bin({{0, -5}}), Col{0, 0, 5, {{0, 1}}}}};
  const struct {
    const char* name;
    uint8_t row_class;
    int32_t col;
    double lower, upper;  // the column's current bounds
    int16_t col_class;
    int32_t status;
    int expect;
  } cases[] = {
      {"variable bound row, its binary fixed at 0", RC_DISAGG, 0, 0, 0, 0, 0, 2},
      {"variable bound row, its binary fixed at 1", RC_DISAGG, 0, 1, 1, 0, 0, 0},
      {"variable bound row, continuous column still at lower bound 0", RC_DISAGG, 1, 0, 3, 0,
       0, 0},
      {"variable bound row, continuous column raised above 0", RC_DISAGG, 1, 1, 5, 0, 0, 1},
      {"class-4 column raised to its start upper bound only relaxes", RC_UNCLASSIFIED, 1, 5, 5,
       4, 0, 0},
      {"class-3 column lowered to its start lower bound only relaxes", RC_UNCLASSIFIED, 1, 0, 0,
       3, 0, 0},
      {"a row already queued", RC_UNCLASSIFIED, 1, 1, 5, 0, 1, 0},
      {"any other row", RC_UNCLASSIFIED, 1, 1, 5, 0, 0, 1},
  };
  for (const auto& c : cases) {
    MipWork m(vub, {0});
    BbLpData& lp = m.pw.lp_;
    lp.row_type[0] = c.row_class;
    std::vector<int16_t> classes(lp.ncols, 0);
    classes[c.col] = c.col_class;
    int16_t* const own_classes = lp.col_class;  // given back before the copy is freed
    lp.col_class = classes.data();
    const std::vector<double> start_lower(m.w.col_lower, m.w.col_lower + lp.ncols);
    const std::vector<double> start_upper(m.w.col_upper, m.w.col_upper + lp.ncols);
    m.w.col_lower[c.col] = c.lower;
    m.w.col_upper[c.col] = c.upper;
    std::vector<int32_t> status(lp.nrows, c.status);
    const double a = c.col == 0 ? -5.0 : 1.0;
    EXPECT_EQ(probe_row_queue_kind(&m.w, status.data(), m.w.col_lower, a, m.w.col_upper,
                                   start_lower.data(), start_upper.data(), 0, c.col),
              c.expect)
        << c.name;
    lp.col_class = own_classes;
  }
}

// Column 0 sits in a row with 14 other short columns: at most 11 of them
// are listed from that row, the probed column never.
TEST(ProbeQueueRowsOfColumn, ElevenColumnsFromOneRow) {
  std::vector<Col> cols;
  for (int k = 0; k < 16; ++k) cols.push_back(bin({{0, 1}}));
  MipWork m({1, "L", {20}, cols}, {});
  const int32_t n = m.pw.lp_.ncols;
  std::vector<int32_t> marks(n, 0), entries(n, 0), status(1, 0), rows(1, -1);
  ProbeColumnList list{0, 0, marks.data(), entries.data()};
  const std::vector<double> lo(m.w.col_lower, m.w.col_lower + n);
  const std::vector<double> up(m.w.col_upper, m.w.col_upper + n);
  int32_t nrows = 0;
  m.w.col_lower[0] = 1.0;
  probe_queue_rows_of_column(&m.w, 0, 15, 1000, 0, status.data(), rows.data(), &nrows, &list,
                             lo.data(), up.data());
  EXPECT_EQ(nrows, 1);
  EXPECT_EQ(rows[0], 0);
  EXPECT_EQ(status[0], PROBE_ROW_QUEUED);
  EXPECT_EQ(list.n, 11);
  EXPECT_EQ(marks[15], 0);
  // A spent budget queues nothing more.
  MipWork m2({1, "L", {20}, cols}, {});
  std::vector<int32_t> marks2(n, 0), entries2(n, 0), status2(1, 0), rows2(1, -1);
  ProbeColumnList list2{0, 0, marks2.data(), entries2.data()};
  int32_t nrows2 = 0;
  probe_queue_rows_of_column(&m2.w, 0, 15, 0, 0, status2.data(), rows2.data(), &nrows2, &list2,
                             lo.data(), up.data());
  EXPECT_EQ(nrows2, 0);
  EXPECT_EQ(list2.n, 0);
}

TEST(ProbePropagateConflicts, Table) {
  // Three binaries, all in x0 + x1 + x2 <= 2; column 0 has just been fixed.
  const WorkLp three{1, "L", {2}, {bin({{0, 1}}), bin({{0, 1}}), bin({{0, 1}})}};
  const int32_t n = 3;
  const struct {
    const char* name;
    double fix0;                                     // value column 0 was fixed at
    std::vector<std::pair<int32_t, int32_t>> edges;  // literal pairs
    double fix1;                                     // -1: column 1 free, else fixed there
    int expect;
    double lower1, upper1, lower2, upper2;           // afterwards
  } cases[] = {
      {"x0 = 1 rules out x1 = 1 where x1 is fixed at 1", 1, {{0, 1}}, 1, -1, 1, 1, 0, 1},
      {"x0 = 1 rules out x1 = 1 where x1 is fixed at 0", 1, {{0, 1}}, 0, 0, 0, 0, 0, 1},
      {"x0 = 1 fixes x1 at 0 and x2 at 1", 1, {{0, 1}, {0, n + 2}}, -1, 2, 0, 0, 1, 1},
      {"x0 = 0 reads the literal of x0 at 0", 0, {{n + 0, 2}, {0, 1}}, -1, 1, 0, 1, 0, 0},
  };
  for (const auto& c : cases) {
    MipWork m(three, {0, 1, 2});
    ConflictGraph* g = bnbgraph_create(n, 8);
    for (auto [u, v] : c.edges) bnbgraph_add_edge(g, u, v, 0, 0);
    m.w.graph = g;
    const std::vector<double> lo(m.w.col_lower, m.w.col_lower + n);
    const std::vector<double> up(m.w.col_upper, m.w.col_upper + n);
    auto fix = [&](int32_t col, double v) {
      const int32_t k = m.w.intdata->col_to_int[col];
      if (v == 1.0) {
        bblpdata_change_int_lower(&m.pw.lp_, col, 0, 1);
        m.w.intdata->int_lower[k] = 1;
        m.w.col_lower[col] = 1;
      } else {
        bblpdata_change_int_upper(&m.pw.lp_, col, 1, 0);
        m.w.intdata->int_upper[k] = 0;
        m.w.col_upper[col] = 0;
      }
    };
    fix(0, c.fix0);
    if (c.fix1 >= 0) fix(1, c.fix1);
    std::vector<int32_t> marks(n, 0), entries(n, 0);
    ProbeColumnList list{0, 0, marks.data(), entries.data()};
    EXPECT_EQ(probe_propagate_conflicts(&m.w, 0, lo.data(), up.data(), &list, &m.params_),
              c.expect)
        << c.name;
    EXPECT_EQ(m.w.col_lower[1], c.lower1) << c.name;
    EXPECT_EQ(m.w.col_upper[1], c.upper1) << c.name;
    EXPECT_EQ(m.w.col_lower[2], c.lower2) << c.name;
    EXPECT_EQ(m.w.col_upper[2], c.upper2) << c.name;
    EXPECT_EQ(list.n, c.expect > 0 ? c.expect : 0) << c.name;
    EXPECT_EQ(mippre_check_copy(&m.w, nullptr, nullptr), 1) << c.name;
    bnbgraph_free(&g);
  }
}

}  // namespace
