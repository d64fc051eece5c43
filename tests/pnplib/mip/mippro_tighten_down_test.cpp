// Coefficient tightening on the down side of a probe: the new coefficient,
// the rows that never change, the acceptance thresholds, a coefficient that
// reaches zero, and the mark left when changes are not applied.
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

void lower_upper(MipWork& m, int32_t j, int32_t from, int32_t to) {
  bblpdata_change_int_upper(&m.pw.lp_, j, from, to);
  m.w.intdata->int_upper[m.w.intdata->col_to_int[j]] = to;
  m.w.col_upper[j] = to;
}

TEST(ProbeTightenRowsDownSide, Table) {
  constexpr double kInf = 1e30;
  const struct {
    const char* name;
    const char* type;
    double rhs, a, y_lo, y_up;
    int apply;
    int result;
    double a_after, rhs_after;
    int32_t nrows_after;
  } cases[] = {
      {"2j + y <= 1.5: 1.5j + y <= 1", "L", 1.5, 2, 0, 1, 1, 2, 1.5, 1.0, 1},
      {"an equality row never changes", "E", 1.5, 2, 0, 1, 1, 0, 2, 1.5, 1},
      {"y unbounded above: never changes", "L", 1.5, 2, 0, kInf, 1, 0, 2, 1.5, 1},
      {"3j + y <= 3 with y in [-1, 0]: D = 0, j leaves the row", "L", 3, 3, -1, 0, 1, 2, 0, 0,
       0},
      {"a change below the threshold is not applied", "L", 1 + 1e-5, 1, 0, 1, 1, 0, 1, 1 + 1e-5,
       1},
      {"with apply off nothing changes", "L", 1.5, 2, 0, 1, 0, 0, 2, 1.5, 1},
      {"-2j - y >= -1.5 (the same row turned): -1.5j - y >= -1", "G", -1.5, -2, 0, 1, 1, 2,
       -1.5, -1.0, 1},
  };
  for (const auto& c : cases) {
    const double ysign = c.type[0] == 'G' ? -1.0 : 1.0;
    MipWork m({1, c.type, {c.rhs}, {Col{0, 0, 1, {{0, c.a}}}, Col{0, c.y_lo, c.y_up, {{0, ysign}}}}},
              {0});
    std::vector<uint8_t> probe(PROBE_STATE_BYTES * 2, 0);
    m.w.col_probe = probe.data();
    lower_upper(m, 0, 1, 0);
    const int32_t nnz = m.counts.nonzeros;
    int32_t flags = 0;
    EXPECT_EQ(probe_tighten_rows_down_side(0, 0, 1, &m.w, &m.params_, &m.counts, &flags, c.apply),
              c.result)
        << c.name;
    EXPECT_EQ(presolvetest::live_row(m, 0)[0], c.a_after) << c.name;
    EXPECT_NEAR(m.w.row_rhs[0], c.rhs_after, 1e-12) << c.name;
    EXPECT_EQ(m.w.col_nrows[0], c.nrows_after) << c.name;
    EXPECT_EQ(m.counts.nonzeros, nnz - (c.nrows_after == 0 ? 1 : 0)) << c.name;
    EXPECT_EQ((probe[0] & PROBE_REDUCIBLE) != 0, c.apply == 0) << c.name;
    // The stored sums are those of the down side, and with j's bound back
    // those of the rewritten row.
    MippreCopyFault f{};
    EXPECT_EQ(mippre_check_copy(&m.w, &m.counts, &f), 1) << c.name << ": fault " << f.kind;
    if (m.w.col_nrows[0] > 0) lower_upper(m, 0, 0, 1);
    EXPECT_EQ(mippre_check_copy(&m.w, &m.counts, &f), 1) << c.name << ": fault " << f.kind;
  }
}

}  // namespace
