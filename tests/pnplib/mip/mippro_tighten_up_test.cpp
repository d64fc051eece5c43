// Coefficient strengthening on the up side of a probe: j's coefficient in
// rows that x_j = L+1 leaves slack, the switched partner's coefficient, the
// acceptance threshold, and the mark left when changes are not applied.
#include <gtest/gtest.h>

#include <vector>

#include "mip_work.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mippre_edit.h"
#include "pnplib/mip/mippro.h"

namespace {

using presolvetest::Col;
using presolvetest::MipWork;
using presolvetest::WorkLp;

void raise_lower(MipWork& m, int32_t j, int32_t from, int32_t to) {
  bblpdata_change_int_lower(&m.pw.lp_, j, from, to);
  m.w.intdata->int_lower[m.w.intdata->col_to_int[j]] = to;
  m.w.col_lower[j] = to;
}

void expect_sound(MipWork& m, const char* name) {
  BbLpData& lp = m.pw.lp_;
  const BbIpData* ip = m.w.intdata;
  for (int32_t i = 0; i < lp.nrows; ++i)
    if ((lp.row_flags[i] & BB_ROW_STALE) != 0)
      bblpdata_recompute_row(&lp, m.w.row_rhs, m.w.col_lower, m.w.col_upper, ip->col_to_int,
                             ip->int_lower, ip->int_upper, i, m.w.col_nrows);
  MippreCopyFault f{};
  EXPECT_EQ(mippre_check_copy(&m.w, &m.counts, &f), 1)
      << name << ": fault " << f.kind << " at " << f.index << "/" << f.other;
}

TEST(ProbeTightenRowsOfColumn, CoefficientsOfTheProbedColumn) {
  const struct {
    const char* name;
    const char* type;
    double rhs, a, k_upper;
    int32_t L, U;
    int apply;
    int result;
    double a_after, rhs_after;
    int32_t flags;
  } cases[] = {
      {"x_j + x_k <= 5, x_k in [0, 2]: 3x_j + x_k <= 5", "L", 5, 1, 2, 0, 1, 1, 2, 3, 5, 0},
      {"-4x_j + x_k <= 0, x_k in [0, 3]: -3x_j + x_k <= 0", "L", 0, -4, 3, 0, 1, 1, 2, -3, 0, 0},
      {"an equality row is never changed", "E", 2, 1, 2, 0, 1, 1, 0, 1, 2, 0},
      {"a change below the acceptance threshold is ignored", "L", 3 + 1e-5, 1, 2, 0, 1, 1, 0, 1,
       3 + 1e-5, 0},
      {"with apply off nothing changes and j is marked", "L", 5, 1, 2, 0, 1, 0, 0, 1, 5, 0},
      {"-x_j + x_k <= 0 with j in [2, 5], x_k in [0, 1]: j leaves the row", "L", 0, -1, 1, 2, 5,
       1, 2, 0, 2, PROBE_ROW_SHRANK | PROBE_COLUMN_SHRANK},
  };
  for (const auto& c : cases) {
    MipWork m({1, c.type, {c.rhs},
               {Col{0, static_cast<double>(c.L), static_cast<double>(c.U), {{0, c.a}}},
                Col{0, 0, c.k_upper, {{0, 1}}}}},
              {0});
    std::vector<uint8_t> probe(PROBE_STATE_BYTES * 2, 0);
    m.w.col_probe = probe.data();
    raise_lower(m, 0, c.L, c.L + 1);
    int32_t flags = 0;
    EXPECT_EQ(probe_tighten_rows_of_column(0, c.L, c.U, &m.w, &m.params_, &m.counts, &flags,
                                           c.apply, -1, -1),
              c.result)
        << c.name;
    EXPECT_EQ(presolvetest::live_row(m, 0)[0], c.a_after) << c.name;
    EXPECT_NEAR(m.w.row_rhs[0], c.rhs_after, 1e-12) << c.name;
    EXPECT_EQ(flags, c.flags) << c.name;
    EXPECT_EQ((probe[0] & PROBE_REDUCIBLE) != 0, c.apply == 0) << c.name;
    // The sums stay those of the up side; with j's bound back they are
    // those of the rewritten row.
    expect_sound(m, c.name);
    if (m.w.col_nrows[0] >= 0) raise_lower(m, 0, c.L + 1, c.L);
    expect_sound(m, c.name);
  }
}

// y binary switches x: x >= 2y (row 0), x <= 10y (row 1); row 2 is
// -3x + z <= 0 with z in [0, 4]. With y = 1 and x >= 2, z <= 4 <= 2x, so
// -2x + z <= 0 holds at every point.
TEST(ProbeTightenRowsOfColumn, SwitchedPartner) {
  MipWork m({1, "GLL", {0, 0, 0},
             {Col{0, 0, 1, {{0, -2}, {1, -10}}}, Col{0, 0, 10, {{0, 1}, {1, 1}, {2, -3}}},
              Col{0, 0, 4, {{2, 1}}}}},
            {0});
  SemicontPair pair{0, 1, 0, 1, 2.0};
  int32_t pair_of[3] = {0, 1, 0};
  SemicontList list{&pair, pair_of, 1, 1};
  m.w.semicont = &list;
  raise_lower(m, 0, 0, 1);
  bblpdata_change_lower(&m.pw.lp_, 1, 0.0, 2.0);
  m.w.col_lower[1] = 2.0;
  int32_t flags = 0;
  EXPECT_EQ(probe_tighten_rows_of_column(0, 0, 1, &m.w, &m.params_, &m.counts, &flags, 1, 1, 0),
            2);
  EXPECT_EQ(presolvetest::live_row(m, 2)[1], -2.0);
  EXPECT_EQ(presolvetest::live_row(m, 0)[1], 1.0);  // the linking rows are left alone
  EXPECT_EQ(presolvetest::live_row(m, 1)[1], 1.0);
  expect_sound(m, "partner");
  m.w.semicont = nullptr;
}

}  // namespace
