// Lifting of the probed column into rows one side leaves slack: the new
// coefficient and shift on either side, the rows never lifted, an existing
// coefficient that reaches zero, the batch limit, counting and apply off.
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

Col bin(std::vector<std::pair<int, double>> e) { return Col{0, 0, 1, std::move(e)}; }

// Column 0 is j (binary, in row 1 with column 3); rows 0 hold the others.
TEST(ProbeLiftIntoRedundantRows, Table) {
  const struct {
    const char* name;
    WorkLp lp;
    int side_up;
    int apply;
    int8_t count;     // j's count byte before
    int result;
    double j_coef;    // j's coefficient in row 0 afterwards
    double rhs;       // row 0's right-hand side afterwards
    int8_t count_after;
  } cases[] = {
      {"x + y <= 3, up side: x + y + j <= 3",
       {1, "LL", {3, 1}, {bin({{1, 1}}), bin({{0, 1}}), bin({{0, 1}}), bin({{1, 1}})}}, 1, 1, 1,
       2, 1, 3, 1},
      {"x + y <= 3, down side: x + y - j <= 2",
       {1, "LL", {3, 1}, {bin({{1, 1}}), bin({{0, 1}}), bin({{0, 1}}), bin({{1, 1}})}}, 0, 1, 1,
       2, -1, 2, 1},
      {"an equality row is never lifted",
       {1, "EL", {1, 1}, {bin({{1, 1}}), bin({{0, 1}}), bin({{0, 1}}), bin({{1, 1}})}}, 1, 1, 1,
       0, 0, 1, 1},
      {"a row with one column term is never lifted",
       {1, "LL", {3, 1}, {bin({{1, 1}}), bin({{0, 1}}), bin({}), bin({{1, 1}})}}, 1, 1, 1, 0, 0,
       3, 1},
      {"j + x + y <= 3, down side: j leaves, x + y <= 2",
       {1, "LL", {3, 1}, {bin({{0, 1}, {1, 1}}), bin({{0, 1}}), bin({{0, 1}}), bin({{1, 1}})}}, 0,
       1, 1, 2, 0, 2, 1},
      {"with apply off nothing changes",
       {1, "LL", {3, 1}, {bin({{1, 1}}), bin({{0, 1}}), bin({{0, 1}}), bin({{1, 1}})}}, 1, 0, 1,
       0, 0, 3, 1},
      {"a first visit with apply off counts the candidates",
       {1, "LL", {3, 1}, {bin({{1, 1}}), bin({{0, 1}}), bin({{0, 1}}), bin({{1, 1}})}}, 1, 0, 0,
       0, 0, 3, 2},
      {"a first visit with apply on counts, then leaves the count at 1 to collect next time",
       {1, "LL", {3, 1}, {bin({{1, 1}}), bin({{0, 1}}), bin({{0, 1}}), bin({{1, 1}})}}, 1, 1, 0,
       0, 0, 3, 1},
  };
  for (const auto& c : cases) {
    MipWork m(c.lp, {0});
    const int32_t n = m.pw.lp_.ncols;
    std::vector<uint8_t> probe(PROBE_STATE_BYTES * n, 0);
    probe[1] = static_cast<uint8_t>(c.count);
    m.w.col_probe = probe.data();
    std::vector<int16_t> fails(m.pw.lp_.nrows, 0);
    // The side's bound of j in the copy.
    if (c.side_up) {
      bblpdata_change_int_lower(&m.pw.lp_, 0, 0, 1);
      m.w.intdata->int_lower[0] = 1;
      m.w.col_lower[0] = 1;
    } else {
      bblpdata_change_int_upper(&m.pw.lp_, 0, 1, 0);
      m.w.intdata->int_upper[0] = 0;
      m.w.col_upper[0] = 0;
    }
    const int32_t rows[] = {0};
    int32_t flags = 0;
    EXPECT_EQ(probe_lift_into_redundant_rows(&m.w, 1, rows, &m.params_, &m.counts, 0, c.side_up,
                                             0, 1, m.w.col_lower, m.w.col_upper, c.apply, &flags,
                                             10, fails.data()),
              c.result)
        << c.name;
    EXPECT_EQ(presolvetest::live_row(m, 0)[0], c.j_coef) << c.name;
    EXPECT_EQ(m.w.row_rhs[0], c.rhs) << c.name;
    EXPECT_EQ(static_cast<int8_t>(probe[1]), c.count_after) << c.name;
    EXPECT_EQ((probe[0] & PROBE_REDUCIBLE) != 0, c.apply == 0) << c.name;
    MippreCopyFault f{};
    EXPECT_EQ(mippre_check_copy(&m.w, &m.counts, &f), 1)
        << c.name << ": fault " << f.kind << " at " << f.index << "/" << f.other;
  }
}

// 101 slack rows: the batch keeps 100, which do not fit the copy's spare
// room, and the count byte records them.
TEST(ProbeLiftIntoRedundantRows, BatchKeepsOneHundred) {
  const int rowsN = 101;
  std::vector<Col> cols{bin({{rowsN, 1}}), bin({}), bin({})};
  std::vector<double> b(rowsN + 1, 3);
  std::string types(rowsN + 1, 'L');
  for (int r = 0; r < rowsN; ++r) {
    cols[1].e.push_back({r, 1});
    cols[2].e.push_back({r, 1});
  }
  cols[1].e.push_back({rowsN, 1});
  MipWork m({1, types.c_str(), b, cols}, {0});
  std::vector<uint8_t> probe(PROBE_STATE_BYTES * 3, 0);
  probe[1] = 1;
  m.w.col_probe = probe.data();
  std::vector<int32_t> rows(rowsN);
  for (int r = 0; r < rowsN; ++r) rows[r] = r;
  int32_t flags = 0;
  const int32_t nnz = m.counts.nonzeros;
  EXPECT_EQ(probe_lift_into_redundant_rows(&m.w, rowsN, rows.data(), &m.params_, &m.counts, 0, 1,
                                           0, 1, m.w.col_lower, m.w.col_upper, 1, &flags, 200,
                                           nullptr),
            0);
  EXPECT_EQ(static_cast<int8_t>(probe[1]), 101);
  EXPECT_EQ(m.counts.nonzeros, nnz);
  EXPECT_EQ(mippre_check_copy(&m.w, &m.counts, nullptr), 1);
}

}  // namespace
