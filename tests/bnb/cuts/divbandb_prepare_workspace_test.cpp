// Workspace preparation: row kinds and the row order (ties in row order,
// rows without unfixed columns last), and the variable-bound rows passing a
// binary link on, also through a second row; the information words of the
// cut statistics.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bnb/cuts/divbandb_prepare_workspace.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "cut_test_state.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

// Columns: binaries y0..y3 (y3 fixed at 1), x4 continuous [0, 10].
TEST(PrepareWorkspace, KindsAndRowOrder) {
  Lp lp;
  lp.cols = {Col{0, 1, 0, 'B'}, Col{0, 1, 0, 'B'}, Col{0, 1, 0, 'B'}, Col{1, 1, 0, 'I'},
             Col{0, 10, 0, 'C'}};
  lp.rows = {
      Row{'L', 1, {{3, 1}}},                    // 0: no unfixed column
      Row{'L', 2, {{0, 3}, {1, 3}}},            // 1: knapsack, two fractional columns
      Row{'L', 1, {{0, 1}, {2, 1}}},            // 2: GUB, one fractional column
      Row{'L', 2, {{1, 3}, {0, 3}}},            // 3: same score as row 1
      Row{'L', 0, {{4, 1}, {2, -10}}},          // 4: switch row
      Row{'L', 9, {{4, 1}, {0, 1}, {1, 2}}},    // 5: mixed
  };
  bnbtest::CutTestState t(lp);
  ASSERT_TRUE(t.ok);
  const std::vector<uint8_t> cls = {RC_KNAP, RC_KNAP, RC_GUB, RC_KNAP, RC_SWITCH, RC_MIXED_BIN};
  for (int r = 0; r < 6; ++r) {
    t.s.lp.row_type[r] = cls[r];
    t.ws.row_rhs[r] = lp.rows[r].rhs - (r == 0 ? 1 : 0);
  }
  // y0 and y1 fractional, y2 integral.
  const std::vector<double> x = {0.5, 0.5, 0, 1, 0};
  int32_t gub = 0, knap = 0;
  ASSERT_EQ(divbandb_prepare_workspace(&t.s, &t.ws, x.data(), &gub, &knap), 0);
  EXPECT_EQ(gub, 1);
  EXPECT_EQ(knap, 3);
  const std::vector<int32_t> want_kind = {0, 2, 2, 2, -1, 1};
  EXPECT_EQ(std::vector<int32_t>(t.ws.row_ints_a, t.ws.row_ints_a + 6), want_kind);
  // Kind 2 ascending by score (row 2 scores 2, rows 1 and 3 score 4 each),
  // then kind 1, then kinds 0 and -1 in row order.
  const std::vector<int32_t> want_order = {2, 1, 3, 5, 0, 4};
  EXPECT_EQ(std::vector<int32_t>(t.ws.row_order, t.ws.row_order + 6), want_order);
}

// Variable-bound rows take their kind from how many unfixed columns and
// binaries they hold (fewer than two unfixed or no binary: 0, one binary:
// 3, more: 2), a second binary counting after a continuous column too; any
// other row needs one unfixed column, also behind a fixed one. Columns:
// binaries y0, y2, y5, x1 and x4 continuous [0, 10], y3 fixed at 1.
TEST(PrepareWorkspace, VariableBoundKindsCountUnfixedColumnsAndBinaries) {
  Lp lp;
  lp.cols = {Col{0, 1, 0, 'B'}, Col{0, 10, 0, 'C'}, Col{0, 1, 0, 'B'},
             Col{1, 1, 0, 'I'}, Col{0, 10, 0, 'C'}, Col{0, 1, 0, 'B'}};
  lp.rows = {
      Row{'L', 1, {{1, 1}, {3, -1}}},                // one unfixed column
      Row{'L', 0, {{1, 1}, {4, -1}}},                // no binary
      Row{'L', 0, {{1, 1}, {2, -10}}},               // one binary
      Row{'L', 0, {{0, -5}, {1, 1}, {2, -5}}},       // binary, continuous, binary
      Row{'L', 9, {{0, 1}, {2, 1}, {4, 1}, {5, 1}}}, // three binaries
      Row{'L', 9, {{3, 1}, {4, 1}}},                 // another class: unfixed last
  };
  bnbtest::CutTestState t(lp);
  ASSERT_TRUE(t.ok);
  for (int r = 0; r < 6; ++r) {
    t.s.lp.row_type[r] = r < 5 ? RC_DISAGG : RC_KNAP;
    t.ws.row_rhs[r] = lp.rows[r].rhs;
  }
  const std::vector<double> x(6, 0.0);
  int32_t gub = 0, knap = 0;
  ASSERT_EQ(divbandb_prepare_workspace(&t.s, &t.ws, x.data(), &gub, &knap), 0);
  const std::vector<int32_t> want_kind = {0, 0, 3, 2, 2, 2};
  EXPECT_EQ(std::vector<int32_t>(t.ws.row_ints_a, t.ws.row_ints_a + 6), want_kind);
}

// x0 + x1 - 2 b <= 0 (row 0) and x2 - x0 <= 0 (row 1): b's link to y
// reaches x0 and x1 through row 0 and x2 through row 1, in a later sweep.
TEST(MarkVariableBoundRows, LinksPassOn) {
  Lp lp;
  lp.cols = {Col{0, 5, 0, 'C'}, Col{0, 5, 0, 'C'}, Col{0, 5, 0, 'C'}, Col{0, 5, 0, 'C'},
             Col{0, 1, 0, 'B'}};
  lp.rows = {Row{'L', 0, {{2, 1}, {0, -1}}}, Row{'L', 0, {{0, 1}, {1, 1}, {3, -2}}}};
  bnbtest::CutTestState t(lp);
  ASSERT_TRUE(t.ok);
  const int32_t n = 5;
  t.s.lp.row_type[0] = RC_CONT;
  t.s.lp.row_type[1] = RC_MIXED;
  t.ws.row_rhs[0] = t.ws.row_rhs[1] = 0;
  for (int32_t j = 0; j < n + 2; ++j) t.ws.vub_link[j] = 0;
  t.ws.vub_link[3] = 4 + 1;  // b = x3 <= 5 y
  std::vector<int32_t> words(2, 7);
  divbandb_mark_variable_bound_rows(&t.s, &t.ws, words.data());
  EXPECT_EQ(words, (std::vector<int32_t>{-(0 + 1), -(3 + 1)}));
  for (int32_t j : {0, 1, 2}) EXPECT_EQ(t.ws.vub_link[j], 5) << j;
  EXPECT_EQ(t.ws.vub_link[n + 1], 5);  // the row's own word
  EXPECT_EQ(t.ws.vub_link[n + 0], 0);  // passed on in a sweep: left alone
}

// The information words sum their own families only: the object cuts'
// count (family index 0) must not reach the words of other families.
TEST(CutStatistics, InformationWordsSumTheirOwnFamilies) {
  bnbtest::ModelHolder h;
  ASSERT_EQ(model_ensure_mip_solution(h.get()), 0);
  CutFamilyCounts counts{};
  counts.count[CUTF_OBJ] = 1;
  counts.count[CUTF_COVER] = 3;
  divbandb_accumulate_cut_statistics(&counts, h.get());
  const auto word = [&](int id) { return h.get()->mipsol->cutCounts[id - QV_IINFO_MIP_GUB_COVER_CUTS]; };
  EXPECT_EQ(word(QV_IINFO_MIP_OBJ_CUT), 1);
  EXPECT_EQ(word(QV_IINFO_MIP_KNAPSUR_COVER_CUTS), 3);
  for (int id : {QV_IINFO_MIP_CONTRA_CUTS, QV_IINFO_MIP_GUB_COVER_CUTS, QV_IINFO_MIP_LIFT_CUTS,
                 QV_IINFO_MIP_FLOW_COVER_CUTS, QV_IINFO_MIP_GOMORY_CUTS, QV_IINFO_MIP_GCD_CUTS,
                 QV_IINFO_MIP_CLIQUE_CUTS, QV_IINFO_MIP_DISAGG_CUTS, QV_IINFO_MIP_PLAN_LOC_CUTS,
                 QV_IINFO_MIP_LATTICE_CUTS, QV_IINFO_MIP_COEF_REDC_CUTS,
                 QV_IINFO_MIP_CARDGUB_CUTS})
    EXPECT_EQ(word(id), 0) << id;
}

}  // namespace
