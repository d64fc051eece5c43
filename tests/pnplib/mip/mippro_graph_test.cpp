// At the start of a pass only live columns with bounds [0, 1] keep their
// conflict edges.
#include <gtest/gtest.h>

#include <vector>

#include "mip_work.h"
#include "graph_edges.h"
#include "mipbase/bnbgraph.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mippro.h"

namespace {

using presolvetest::Col;
using presolvetest::degree;
using presolvetest::MipWork;
using presolvetest::WorkLp;

TEST(ProbeClearNonbinaryNodes, OnlyLiveUnitColumnsKeepEdges) {
  // x0 binary; x1 in [0, 2]; x2 continuous in [0, 1.5]; x3 binary, removed;
  // x4 binary fixed at 1; x5 binary.
  const WorkLp lp{1,
                  "L",
                  {10},
                  {Col{0, 0, 1, {{0, 1}}}, Col{0, 0, 2, {{0, 1}}}, Col{0, 0, 1.5, {{0, 1}}},
                   Col{0, 0, 0, {{0, 1}}}, Col{0, 1, 1, {{0, 1}}}, Col{0, 0, 1, {{0, 1}}}}};
  MipWork m(lp, {0, 1, 3, 4, 5});
  ASSERT_EQ(mippresl_remove_column(&m.w, &m.pw.record_, 3, &m.counts, 0), 1);
  constexpr int32_t n = 6;
  ConflictGraph* g = bnbgraph_create(n, 64);
  ASSERT_NE(g, nullptr);
  // Every column's two literals conflict with x0 = 1 and with x5 = 0.
  for (int32_t j = 1; j < 5; ++j) {
    for (int32_t lit : {j, n + j}) {
      ASSERT_EQ(bnbgraph_add_edge(g, lit, 0, 0, 0), 1);
      ASSERT_EQ(bnbgraph_add_edge(g, lit, n + 5, 0, 0), 1);
    }
  }
  ASSERT_EQ(bnbgraph_add_edge(g, 0, 5, 0, 0), 1);
  m.w.graph = g;
  probe_clear_nonbinary_nodes(&m.w);
  for (int32_t j = 1; j < 5; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(degree(g, j), 0);
    EXPECT_EQ(degree(g, n + j), 0);
  }
  EXPECT_EQ(degree(g, 0), 1);
  EXPECT_EQ(degree(g, 5), 1);
  EXPECT_EQ(degree(g, n + 5), 0);
  bnbgraph_free(&g);
}

}  // namespace
