// The implications of a probed binary made lasting: conflict edges (none
// for an implication a common set-packing row states), set-packing rows
// extended by the binary's literal with the rows they dominate removed, and
// nothing without room.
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

Col bin(std::vector<std::pair<int, double>> e) { return Col{0, 0, 1, std::move(e)}; }

// Columns j = 0, a = 1, b = 2. Row 0: x_a + x_b (sense and rhs by case),
// row 1: x_a + x_j <= 1, both set-packing rows.
TEST(ProbeCollectResults, Table) {
  const struct {
    const char* name;
    const char* types;
    double rhs0;
    uint8_t flag;      // the flag of both a and b
    bool tight;        // no free entries
    bool remove_ab;    // a and b removed before
    int always;        // extend without a dominated row
    int result;
    std::vector<double> row0;  // by column j, a, b afterwards
    double rhs0_after;
    bool row1_removed;
    bool edge_jb;  // the edge the rows do not state
  } cases[] = {
      {"x_j = 1 excludes a and b: x_a + x_b + x_j <= 1, x_a + x_j <= 1 dominated", "LL", 1,
       PROBE_UP_ZERO, false, false, 0, 1, {1, 1, 1}, 1, true, true},
      {"x_j = 0 excludes a and b, no dominated row: kept unless extending always", "LL", 1,
       PROBE_DOWN_ZERO, false, false, 0, 0, {0, 1, 1}, 1, false, true},
      {"x_j = 0 excludes a and b, extending always: x_a + x_b - x_j <= 0", "LL", 1,
       PROBE_DOWN_ZERO, false, false, 1, 1, {-1, 1, 1}, 0, false, true},
      {"an equality row takes no complement literal", "EL", 1, PROBE_DOWN_ZERO, false, false, 1,
       0, {0, 1, 1}, 1, false, true},
      {"without room nothing is extended or removed", "LL", 1, PROBE_UP_ZERO, true, false, 1, 0,
       {0, 1, 1}, 1, false, true},
      {"removed columns give nothing", "LL", 1, PROBE_UP_ZERO, false, true, 1, 0, {0, 0, 0}, 1,
       false, false},
  };
  for (const auto& c : cases) {
    MipWork m({1, c.types, {c.rhs0, 1}, {bin({{1, 1}}), bin({{0, 1}, {1, 1}}), bin({{0, 1}})}},
              {0, 1, 2});
    BbLpData& lp = m.pw.lp_;
    lp.row_type[0] = RC_GUB;
    lp.row_type[1] = RC_GUB;
    if (c.tight) {
      ASSERT_EQ(lmatrix_reserve(lp.row_matrix, lp.row_matrix->start[lp.row_matrix->nvec]), 1);
      ASSERT_EQ(lmatrix_reserve(lp.col_matrix, lp.col_matrix->start[lp.col_matrix->nvec]), 1);
    }
    if (c.remove_ab) {
      for (int32_t col : {1, 2}) {
        const int32_t k = m.w.intdata->col_to_int[col];
        bblpdata_change_int_upper(&lp, col, 1, 0);
        m.w.intdata->int_upper[k] = 0;
        m.w.col_upper[col] = 0;
        ASSERT_EQ(mippre_edit_remove_fixed_column(&m.w, &m.pw.record_, &m.counts, col), 1);
      }
    }
    ConflictGraph* g = bnbgraph_create(3, 16);
    m.w.graph = g;
    std::vector<int32_t> cols{1, 2}, state(lp.nrows, 0), marks(3, 0), position(lp.nrows, 0),
        list(lp.nrows, 0);
    std::vector<uint8_t> flags(3, 0);
    flags[1] = flags[2] = c.flag;
    int32_t ext = 0;
    EXPECT_EQ(probe_collect_results(&m.w, 0, 2, 1e-10, cols.data(), flags.data(), list.data(),
                                    state.data(), marks.data(), position.data(), &m.counts,
                                    c.always, &ext, 0),
              c.result)
        << c.name;
    EXPECT_EQ(ext, c.result) << c.name;
    EXPECT_EQ(presolvetest::live_row(m, 0), c.row0) << c.name;
    EXPECT_EQ(m.w.row_rhs[0], c.rhs0_after) << c.name;
    EXPECT_EQ((lp.row_flags[1] & BB_ROW_DROPPED) != 0, c.row1_removed) << c.name;
    // x_a + x_j <= 1 states "x_j = 1 excludes x_a = 1": that edge never
    // appears; the one for b does when its implication holds.
    int32_t count = 0;
    std::vector<int32_t> nb(8, -1);
    const int32_t j_lit = c.flag == PROBE_UP_ZERO ? 0 : 3;
    bnbgraph_list_neighbours(g, j_lit, &count, nb.data());
    bool has_a = false, has_b = false;
    for (int32_t k = 0; k < count; ++k) {
      has_a |= nb[k] == 1;
      has_b |= nb[k] == 2;
    }
    EXPECT_EQ(has_a, c.flag == PROBE_DOWN_ZERO && !c.remove_ab) << c.name;
    EXPECT_EQ(has_b, c.edge_jb) << c.name;
    for (int32_t x : state) EXPECT_EQ(x, 0) << c.name;
    for (int32_t x : marks) EXPECT_EQ(x, 0) << c.name;
    for (int32_t x : position) EXPECT_EQ(x, 0) << c.name;
    MippreCopyFault f{};
    EXPECT_EQ(mippre_check_copy(&m.w, &m.counts, &f), 1)
        << c.name << ": fault " << f.kind << " at " << f.index << "/" << f.other;
    bnbgraph_free(&g);
  }
}

}  // namespace
