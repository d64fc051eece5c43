// The LP rows read by column against a scan of each row: every (row,
// column) pair, in and out of range, bit for bit, on rows with repeated
// entries (whose sum depends on the order), signed zeros, marked and
// out-of-range columns, rows past the count the copy covers, and rows
// changed, shortened or emptied after a copy was made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bnb/cuts/divbandb_column_coefs.h"
#include "clib/base/lmatrix.h"

namespace {

using Entries = std::vector<std::pair<int32_t, double>>;

struct Rows {
  LMatrix* m = nullptr;
  explicit Rows(const std::vector<Entries>& rows) {
    int32_t nnz = 0;
    for (const auto& r : rows) nnz += static_cast<int32_t>(r.size());
    const auto nr = static_cast<int32_t>(rows.size());
    m = lmatrix_create(nr, nr, nnz + 1);
    int32_t e = 0;
    for (int32_t r = 0; r < nr; ++r) {
      m->start[r] = e;
      for (const auto& [j, v] : rows[r]) {
        m->index[e] = j;
        m->value[e] = v;
        ++e;
      }
    }
    m->start[nr] = e;
  }
  ~Rows() { lmatrix_free(&m); }
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;
};

// What the row families read before the copy existed: the row scanned for
// the column, its entries summed from 0.
double scanned(const LMatrix* rm, int32_t r, int32_t j) {
  double a = 0.0;
  for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e)
    if (rm->index[e] == j) a += rm->value[e];
  return a;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every pair of rows below m and columns -1 .. n against the scan; rows at
// or past the copy's count read 0.
std::string first_mismatch(const LMatrix* rm, const LpColumnCoefs& c, int32_t m, int32_t n) {
  for (int32_t r = -1; r <= rm->nvec; ++r)
    for (int32_t j = -1; j <= n; ++j) {
      const double want = r >= 0 && r < m && r < rm->nvec && j >= 0 && j < n ? scanned(rm, r, j)
                                                                              : 0.0;
      const double got = divbandb_column_coef(c, r, j);
      if (!same_bits(want, got))
        return "row " + std::to_string(r) + " column " + std::to_string(j) + ": " +
               std::to_string(got) + " for " + std::to_string(want);
    }
  return "";
}

struct Case {
  const char* name;
  std::vector<Entries> rows;
  int32_t m;  // rows the copy covers
  int32_t n;
};

TEST(ColumnCoefs, EveryEntryAsTheRowScanReadsIt) {
  const Case cases[] = {
      {"plain rows", {{{0, 1.0}, {2, -3.5}}, {{1, 2.0}}, {{0, 4.0}, {1, -1.0}, {3, 0.25}}}, 3, 4},
      // 1e16 + 1 is 1e16: summed in another order the entries would give 1.
      {"repeated entries summed in row order",
       {{{1, 1e16}, {0, 2.0}, {1, 1.0}, {1, -1e16}}, {{2, 0.5}, {2, 0.5}}},
       2,
       3},
      {"entries that cancel", {{{0, 3.0}, {0, -3.0}, {1, 1.0}}}, 1, 2},
      {"signed and plain zeros", {{{0, -0.0}, {1, 0.0}, {2, -0.0}, {2, -0.0}}}, 1, 3},
      {"marked and out-of-range columns",
       {{{-1, 5.0}, {0, 1.0}, {7, 2.0}, {-3, 1.0}}, {{2, -2.0}}},
       2,
       3},
      {"empty rows and empty columns", {{}, {{3, 1.0}}, {}}, 3, 5},
      {"rows past the count (the pool's cuts) left out",
       {{{0, 1.0}}, {{0, 2.0}, {1, 1.0}}, {{0, 9.0}, {1, 9.0}}},
       2,
       2},
      {"a count past the matrix's rows", {{{0, 1.0}}, {{1, 1.0}}}, 5, 2},
      {"no rows", {}, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows rows(c.rows);
    ASSERT_NE(rows.m, nullptr);
    LpColumnCoefs coefs;
    divbandb_build_column_coefs(rows.m, c.m, c.n, &coefs);
    EXPECT_EQ(first_mismatch(rows.m, coefs, c.m, c.n), "");
    // Each column lists its rows ascending, once.
    for (int32_t j = 0; j < c.n; ++j)
      for (int32_t e = coefs.start[j] + 1; e < coefs.start[j + 1]; ++e)
        EXPECT_LT(coefs.row[e - 1], coefs.row[e]) << "column " << j;
  }
}

// A copy describes the rows it was built from: after a row changes (a
// coefficient tightened, an entry zeroed and the zeros dropped, a row
// emptied) the rebuilt copy reads what the scan reads, and a copy over the
// same matrix is made again from scratch (nothing of the old copy stays).
TEST(ColumnCoefs, RebuiltAfterTheRowsChange) {
  Rows rows({{{0, 1.0}, {1, 2.0}, {2, 3.0}}, {{1, 4.0}, {1, 1.0}}, {{0, -1.0}, {2, 5.0}}});
  ASSERT_NE(rows.m, nullptr);
  LpColumnCoefs coefs;
  divbandb_build_column_coefs(rows.m, 3, 3, &coefs);
  ASSERT_EQ(first_mismatch(rows.m, coefs, 3, 3), "");

  rows.m->value[1] = 1.5;  // row 0, column 1 tightened
  rows.m->value[3] = 0.0;  // row 1 loses one of its repeated entries
  ASSERT_EQ(lmatrix_drop_zeros(rows.m), 1);
  rows.m->start[3] = rows.m->start[2];  // row 2 emptied
  divbandb_build_column_coefs(rows.m, 3, 3, &coefs);
  EXPECT_EQ(first_mismatch(rows.m, coefs, 3, 3), "");
  EXPECT_EQ(divbandb_column_coef(coefs, 0, 1), 1.5);
  EXPECT_EQ(divbandb_column_coef(coefs, 1, 1), 1.0);
  EXPECT_EQ(divbandb_column_coef(coefs, 2, 2), 0.0);

  // Fewer columns (a column removed from the end) and fewer rows.
  divbandb_build_column_coefs(rows.m, 2, 2, &coefs);
  EXPECT_EQ(first_mismatch(rows.m, coefs, 2, 2), "");
  EXPECT_EQ(coefs.ncols, 2);
  EXPECT_EQ(coefs.nrows, 2);
}

}  // namespace
