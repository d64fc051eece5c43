// A fixed binary removed with its follow-up: the binaries its fixed literal
// conflicts with are fixed and removed too, and every column that leaves the
// copy takes the conflict edges of both its literals with it.
#include <gtest/gtest.h>

#include <vector>

#include "mip_work.h"
#include "mip/graph_edges.h"
#include "mipbase/bnbgraph.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/postsolve_records.h"

namespace {

using presolvetest::Col;
using presolvetest::degree;
using presolvetest::MipWork;
using presolvetest::WorkLp;

// The MIP stack's records from the bottom, each as its integer words.
std::vector<std::vector<int32_t>> mip_records(const PresolveRecord& rec) {
  std::vector<std::vector<int32_t>> out;
  int32_t ic = rec.int_count;
  while (ic > 0) {
    int32_t ni = 0, nr = 0;
    if (mippresl_record_lengths(&rec, ic - 1, 0, &ni, &nr) == 0 || ni <= 0) break;
    out.insert(out.begin(), std::vector<int32_t>(rec.int_stack + ic - ni, rec.int_stack + ic));
    ic -= ni;
  }
  return out;
}

// Columns in one row sum(x) <= 100; every column integer; bounds [l, u].
WorkLp one_row(const std::vector<std::pair<double, double>>& bounds) {
  WorkLp lp{1, "L", {100}, {}};
  for (auto [l, u] : bounds) lp.cols.push_back(Col{0, l, u, {{0, 1}}});
  return lp;
}

struct FollowCase {
  const char* name;
  double v;    // the value x0 is fixed at
  int follow;  // the follow flag
  // The values x1 .. x6 end at; -1 for a column left in the copy.
  std::vector<double> fixed;
};

class FollowTheGraph : public ::testing::TestWithParam<FollowCase> {};

// x0 fixed at v. x0's literal (x0 = 1 for v = 1, x0 = 0 for v = 0) conflicts
// with x1 = 1 and x2 = 0 (binaries), x3 = 1 (integer in [0, 2]), x4 = 1 (a
// binary already fixed at 1) and x5 = 1 (a removed binary). x2 = 1 in turn
// conflicts with x6 = 1, so fixing x2 at 1 fixes x6 at 0.
TEST_P(FollowTheGraph, ImpliedBinariesAreFixedAndRemoved) {
  const FollowCase& fc = GetParam();
  MipWork m(one_row({{fc.v, fc.v}, {0, 1}, {0, 1}, {0, 2}, {1, 1}, {0, 1}, {0, 1}}),
            {0, 1, 2, 3, 4, 5, 6});
  m.w.col_nrows[5] = -1;
  constexpr int32_t n = 7;
  ConflictGraph* g = bnbgraph_create(n, 64);
  ASSERT_NE(g, nullptr);
  const int32_t lit = fc.v == 1.0 ? 0 : n;
  for (int32_t other : {1, n + 2, 3, 4, 5}) ASSERT_EQ(bnbgraph_add_edge(g, lit, other, 0, 0), 1);
  ASSERT_EQ(bnbgraph_add_edge(g, 2, 6, 0, 0), 1);
  // An edge between two columns that stay: it must survive.
  ASSERT_EQ(bnbgraph_add_edge(g, 3, n + 4, 0, 0), 1);
  m.w.graph = g;
  ASSERT_EQ(mippresl_remove_column(&m.w, &m.pw.record_, 0, &m.counts, fc.follow), 1);
  EXPECT_EQ(m.w.col_nrows[0], -1);
  std::vector<int32_t> removed;
  for (int32_t j = 1; j < n; ++j) {
    SCOPED_TRACE(j);
    const double want = fc.fixed[j - 1];
    if (want < 0) {
      if (j != 5) {
        EXPECT_GE(m.w.col_nrows[j], 0);
      }
      continue;
    }
    EXPECT_EQ(m.w.col_nrows[j], -1);
    EXPECT_EQ(m.w.col_lower[j], want);
    EXPECT_EQ(m.w.col_upper[j], want);
    EXPECT_EQ(m.int_lower(j), static_cast<int32_t>(want));
    EXPECT_EQ(m.int_upper(j), static_cast<int32_t>(want));
    // Its literals left the graph with it.
    EXPECT_EQ(degree(g, j), 0);
    EXPECT_EQ(degree(g, n + j), 0);
    removed.push_back(j);
  }
  EXPECT_EQ(degree(g, 0) + degree(g, n), 0);
  EXPECT_EQ(degree(g, 3), 1);
  // One fixed-integer record per removed column, x0's first: the replay
  // (from the top) sees the followers before x0.
  const auto recs = mip_records(m.pw.record_);
  ASSERT_EQ(recs.size(), removed.size() + 1);
  EXPECT_EQ(recs[0], (std::vector<int32_t>{static_cast<int32_t>(fc.v), 0, POSTSOLVE_FIX_INT}));
  for (size_t k = 1; k < recs.size(); ++k) {
    ASSERT_EQ(recs[k].size(), 3u);
    EXPECT_EQ(recs[k][2], POSTSOLVE_FIX_INT);
    EXPECT_EQ(recs[k][0], static_cast<int32_t>(fc.fixed[recs[k][1] - 1]));
  }
  // The right-hand side lost every fixed term.
  double fixed_sum = fc.v;
  for (int32_t j : removed) fixed_sum += m.w.col_lower[j];
  EXPECT_DOUBLE_EQ(m.w.row_rhs[0], 100 - fixed_sum);
  bnbgraph_free(&g);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FollowTheGraph,
    ::testing::Values(FollowCase{"AtOne", 1.0, 1, {0, 1, -1, -1, -1, 0}},
                      FollowCase{"AtZero", 0.0, 1, {0, 1, -1, -1, -1, 0}},
                      FollowCase{"NoFollow", 1.0, 0, {-1, -1, -1, -1, -1, -1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FollowTheGraphLimit, AtMostAHundredBinariesFollowOneLiteral) {
  constexpr int32_t n = 151;
  std::vector<std::pair<double, double>> bounds(n, {0, 1});
  bounds[0] = {1, 1};
  std::vector<int32_t> ints(n);
  for (int32_t j = 0; j < n; ++j) ints[j] = j;
  MipWork m(one_row(bounds), ints);
  ConflictGraph* g = bnbgraph_create(n, 256);
  ASSERT_NE(g, nullptr);
  for (int32_t c = 1; c < n; ++c) ASSERT_EQ(bnbgraph_add_edge(g, 0, c, 0, 0), 1);
  m.w.graph = g;
  ASSERT_EQ(mippresl_remove_column(&m.w, &m.pw.record_, 0, &m.counts, 1), 1);
  // The list runs newest first: columns 150 down to 51 are taken.
  for (int32_t c = 1; c < n; ++c) {
    SCOPED_TRACE(c);
    if (c > 50) {
      EXPECT_EQ(m.w.col_nrows[c], -1);
      EXPECT_EQ(m.int_upper(c), 0);
    } else {
      EXPECT_GE(m.w.col_nrows[c], 0);
      EXPECT_EQ(m.int_upper(c), 1);
      EXPECT_EQ(m.w.col_upper[c], 1.0);
    }
  }
  bnbgraph_free(&g);
}

TEST(FollowTheGraphLimit, ValueBeyondTheIntegerRangeIsRecordedAsARealAndNotFollowed) {
  MipWork m(one_row({{3e9, 3e9}, {0, 1}}), {0, 1});
  ConflictGraph* g = bnbgraph_create(2, 8);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(bnbgraph_add_edge(g, 0, 1, 0, 0), 1);
  ASSERT_EQ(bnbgraph_add_edge(g, 2, 1, 0, 0), 1);
  m.w.graph = g;
  ASSERT_EQ(mippresl_remove_column(&m.w, &m.pw.record_, 0, &m.counts, 1), 1);
  const PresolveRecord& rec = m.pw.record_;
  EXPECT_EQ(std::vector<int32_t>(rec.int_stack, rec.int_stack + rec.int_count),
            (std::vector<int32_t>{0, POSTSOLVE_FIX_VALUE}));
  EXPECT_EQ(std::vector<double>(rec.real_stack, rec.real_stack + rec.real_count),
            (std::vector<double>{3e9}));
  EXPECT_GE(m.w.col_nrows[1], 0);
  EXPECT_EQ(m.int_upper(1), 1);
  bnbgraph_free(&g);
}

// Every pusher that takes a column out of the copy drops both its literals'
// edges and leaves the others.
TEST(ColumnLeavesTheGraph, EveryPusherClearsBothLiterals) {
  enum Push { kFixInt, kFixValue, kEliminated, kSubstitution, kLiteral };
  for (Push push : {kFixInt, kFixValue, kEliminated, kSubstitution, kLiteral}) {
    SCOPED_TRACE(push);
    const WorkLp lp{1, "E", {1}, {Col{0, 0, 1, {{0, 1}}}, Col{0, 0, 1, {{0, 1}}},
                                  Col{0, 0, 1, {{0, 1}}}}};
    MipWork m(lp, {0, 1, 2});
    constexpr int32_t n = 3;
    ConflictGraph* g = bnbgraph_create(n, 16);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(bnbgraph_add_edge(g, 0, 1, 0, 0), 1);
    ASSERT_EQ(bnbgraph_add_edge(g, n + 0, 2, 0, 0), 1);
    ASSERT_EQ(bnbgraph_add_edge(g, 1, 2, 0, 0), 1);
    m.w.graph = g;
    const LMatrix* cm = m.pw.lp_.col_matrix;
    const SparseVec col{cm->start[1] - cm->start[0], cm->index, cm->value};
    const LMatrix* rm = m.pw.lp_.row_matrix;
    const SparseVec row{rm->start[1] - rm->start[0], rm->index, rm->value};
    int rc = 0;
    switch (push) {
      case kFixInt:
        rc = mippresl_push_fix_integer_column(&m.w, &m.pw.record_, 0, &m.counts, &col);
        break;
      case kFixValue:
        rc = mippresl_push_fix_column(&m.w, &m.pw.record_, 0, &m.counts, &col);
        break;
      case kEliminated:
        rc = mippresl_push_eliminated_row(&m.w, &m.pw.record_, m.w.col_lower, m.w.col_upper, 1,
                                          &row, 0, 1.0);
        break;
      case kSubstitution:
        rc = mippresl_push_column_substitution(&m.w, &m.pw.record_, &m.pw.lp_, m.w.col_lower,
                                               m.w.col_upper, nullptr, m.w.row_rhs,
                                               m.w.col_nrows, 0, 0, 0, 1.0, &m.counts, 0);
        break;
      case kLiteral:
        rc = mippresl_push_substitute_literal(&m.w, &m.pw.record_, 0, 1);
        break;
    }
    ASSERT_EQ(rc, 1);
    EXPECT_EQ(degree(g, 0), 0);
    EXPECT_EQ(degree(g, n + 0), 0);
    EXPECT_EQ(degree(g, 1), 1);
    EXPECT_EQ(degree(g, 2), 1);
    bnbgraph_free(&g);
  }
}

}  // namespace
