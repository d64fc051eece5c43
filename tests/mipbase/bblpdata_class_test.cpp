// Row and column structure classes of the LP copy, big-M columns, locks,
// the integral continuous part, and the switching-pair list's release.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bnb/bnb_test_model.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

const Col BIN{0, 1, 0, 'B'};

struct Classified {
  ModelHolder h;
  BbLpData lp{};
  BbIpData ip{};
  std::vector<double> rhs;
  std::vector<int32_t> bin_to_row, marks, col_to_row;
  int32_t infeasible = 0, npack = -1, maxpack = -1;
  int rc = -1;
  explicit Classified(const Lp& model) {
    EXPECT_EQ(bnbtest::load(h.get(), model), 0);
    EXPECT_EQ(bblpdata_build(h.get(), 1, 1, &lp, 0, 0, 0, 1e-10, 0, 0), 0);
    EXPECT_EQ(bbipdata_build(h.get(), &lp, 1, 0, 0, 1e-10, 1e-6, &ip, 1, nullptr), 0);
    rhs.assign(lp.nrows + 1, 0.0);
    bblpdata_compute_activities(&lp, h.get(), rhs.data(), 0, lp.lower, lp.upper, ip.col_to_int,
                                ip.int_lower, ip.int_upper);
    bin_to_row.assign(ip.nint + 1, 7);
    marks.assign(lp.ncols + 1, 7);
    col_to_row.assign(lp.ncols + 1, 7);
    std::vector<double> scratch(2 * lp.ncols + 1);
    rc = bblpdata_classify_rows(&lp, h.get(), lp.row_type, &npack, &maxpack, 1e-7, 1e-7, 0,
                                ip.col_to_int, ip.int_lower, ip.int_upper, ip.nint,
                                bin_to_row.data(), marks.data(), &infeasible, lp.lower, lp.upper,
                                nullptr, 0, scratch.data(), col_to_row.data());
  }
  ~Classified() {
    bbipdata_free(&ip);
    bblpdata_free(&lp);
  }
};

struct RowCase {
  const char* what;
  std::vector<Col> cols;
  Row row;
  int code;
};

// One row per case, with the columns it needs and the class it has.
const std::vector<RowCase>& row_cases() {
  static const std::vector<RowCase> cases = {
      {"packing", {BIN, BIN, BIN}, {'L', 1, {{0, 1}, {1, 1}, {2, 1}}}, 3},
      {"packing negated", {BIN, BIN, BIN}, {'G', -1, {{0, -1}, {1, -1}, {2, -1}}}, 15},
      {"cover", {BIN, BIN, BIN}, {'G', 1, {{0, 1}, {1, 1}, {2, 1}}}, 4},
      {"cover negated", {BIN, BIN, BIN}, {'L', -1, {{0, -1}, {1, -1}, {2, -1}}}, 22},
      {"complemented packing", {BIN, BIN}, {'L', 0, {{0, 1}, {1, -1}}}, 3},
      {"plant location", {BIN, BIN, BIN, BIN}, {'L', 0, {{0, 1}, {1, 1}, {2, 1}, {3, -3}}}, 6},
      {"knapsack of one", {BIN, BIN, BIN, BIN}, {'L', 0, {{0, 1}, {1, 1}, {2, 1}, {3, -5}}}, 23},
      {"knapsack", {BIN, BIN, BIN}, {'L', 4, {{0, 2}, {1, 3}, {2, 1}}}, 2},
      {"+-1 knapsack", {BIN, BIN, BIN, BIN}, {'L', 2, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}}, 1},
      {"cover after complementing", {BIN, BIN, BIN}, {'L', 1, {{0, 1}, {1, 1}, {2, -1}}}, 22},
      {"exact disaggregation", {{0, 4}, {0, 6}, BIN}, {'L', 0, {{0, 1}, {1, 1}, {2, -10}}}, 19},
      {"disaggregation", {{0, 4}, {0, 4}, BIN}, {'L', 0, {{0, 1}, {1, 1}, {2, -10}}}, 7},
      {"loose disaggregation", {{0, 8}, {0, 6}, BIN}, {'L', 0, {{0, 1}, {1, 1}, {2, -10}}}, 27},
      {"continuous", {{0, 10}, {0, 10}}, {'L', 7, {{0, 2}, {1, 3}}}, 16},
      {"continuous equal", {{0, 10}, {0, 10}}, {'L', 7, {{0, 1}, {1, 1}}}, 24},
      {"continuous equal, free", {{-1e30, 10}, {0, 10}}, {'L', 7, {{0, 1}, {1, 1}}}, 16},
      {"switch", {{0, 10}, BIN}, {'L', 0, {{0, 1}, {1, -10}}}, 12},
      {"singleton", {{0, 10}, {0, 10}}, {'L', 7, {{0, 1}}}, 11},
      {"redundant", {{0, 1}, {0, 1}}, {'L', 7, {{0, 1}, {1, 1}}}, 10},
      {"integer and continuous", {{0, 10, 0, 'I'}, {0, 10}}, {'L', 7, {{0, 1}, {1, 2}}}, 17},
      {"general integers", {{0, 10, 0, 'I'}, {0, 10, 0, 'I'}}, {'L', 7, {{0, 1}, {1, 1}}}, 28},
      {"general knapsack", {{0, 10, 0, 'I'}, {0, 10, 0, 'I'}}, {'L', 7, {{0, 2}, {1, 1}}}, 25},
      {"mixed", {{0, 10, 0, 'I'}, {0, 10}, {0, 10}}, {'L', 7, {{0, 1}, {1, 2}, {2, 1}}}, 9},
      {"free", {{0, 10}, {0, 10}}, {'N', 0, {{0, 1}, {1, 1}}}, 10},
  };
  return cases;
}

TEST(RowClasses, Table) {
  for (const RowCase& cs : row_cases()) {
    Lp lp;
    lp.cols = cs.cols;
    lp.rows = {cs.row};
    Classified c(lp);
    ASSERT_EQ(c.rc, 0) << cs.what;
    EXPECT_EQ(c.infeasible, 0) << cs.what;
    EXPECT_EQ(c.lp.row_type[0], cs.code) << cs.what;
    // The one-row routine agrees.
    int32_t status = 5, flag = -1;
    const int32_t code = bblpdata_classify_row(&c.lp, 0, 1e-7, 1e-7, 0, c.ip.col_to_int, &status,
                                               c.lp.lower, c.lp.upper, c.rhs.data(), nullptr,
                                               &flag);
    QVgetLPData(c.h.get(), nullptr, nullptr, nullptr, c.rhs.data(), nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(bblpdata_classify_row(&c.lp, 0, 1e-7, 1e-7, 0, c.ip.col_to_int, &status, c.lp.lower,
                                    c.lp.upper, c.rhs.data(), nullptr, &flag),
              cs.code)
        << cs.what;
    (void)code;
    EXPECT_EQ(status, 0) << cs.what;
  }
}

// Every case's row in one model, each on columns of its own, classified by
// one call: a row gets its own class whatever the longer or shorter rows
// scanned before it.
TEST(RowClasses, OneCallOverManyRowsGivesEachRowItsOwnClass) {
  Lp lp;
  std::vector<const RowCase*> order;
  for (const RowCase& cs : row_cases()) order.push_back(&cs);
  // Longest rows first, then the reverse: a scan left over from a longer
  // row would show in the shorter ones after it.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<const RowCase*> rows = order;
    std::stable_sort(rows.begin(), rows.end(), [&](const RowCase* a, const RowCase* b) {
      return pass == 0 ? a->row.entries.size() > b->row.entries.size()
                       : a->row.entries.size() < b->row.entries.size();
    });
    for (const RowCase* cs : rows) {
      const int base = static_cast<int>(lp.cols.size());
      lp.cols.insert(lp.cols.end(), cs->cols.begin(), cs->cols.end());
      Row r = cs->row;
      for (auto& e : r.entries) e.first += base;
      lp.rows.push_back(r);
    }
  }
  Classified c(lp);
  ASSERT_EQ(c.rc, 0);
  EXPECT_EQ(c.infeasible, 0);
  size_t i = 0;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<const RowCase*> rows = order;
    std::stable_sort(rows.begin(), rows.end(), [&](const RowCase* a, const RowCase* b) {
      return pass == 0 ? a->row.entries.size() > b->row.entries.size()
                       : a->row.entries.size() < b->row.entries.size();
    });
    for (const RowCase* cs : rows) {
      EXPECT_EQ(c.lp.row_type[i], cs->code) << cs->what << " at row " << i;
      ++i;
    }
  }
}

TEST(RowClasses, SideTablesOfPackingRows) {
  Lp lp;
  lp.cols = {BIN, BIN, BIN, {0, 5}};
  lp.rows = {{'L', 1, {{0, 1}, {1, 1}, {2, 1}}},
             {'G', -1, {{0, -1}, {1, -1}}},
             {'L', 2, {{0, 1}, {1, 1}, {3, 1}}}};
  Classified c(lp);
  ASSERT_EQ(c.rc, 0);
  EXPECT_EQ(c.lp.row_type[0], 3);
  EXPECT_EQ(c.lp.row_type[1], 15);
  EXPECT_EQ(c.npack, 2);
  EXPECT_EQ(c.maxpack, 3);
  // The longer packing row keeps its entries; column 2 only in row 0.
  EXPECT_EQ(c.bin_to_row[0], 0);
  EXPECT_EQ(c.bin_to_row[2], 0);
  EXPECT_EQ(c.col_to_row[0], 2);  // the last packing row wins
  EXPECT_EQ(c.col_to_row[2], 1);
  EXPECT_EQ(c.col_to_row[3], 0);
  // Row 0 has integral data and no continuous column: its slack is integral.
  EXPECT_EQ(c.ip.col_to_int[4 + 0], 0);
  EXPECT_EQ(c.ip.col_to_int[4 + 2], -1);
  EXPECT_TRUE(c.lp.row_flags[0] & 0x01);
}

TEST(RowClasses, SideTablesOfBoundAndSwitchingRows) {
  // Columns: x0 [0, 10], y1..y2 binary, b3..b5 binary, y6 binary, x7 [0, 4],
  // x8 [0, 6], z9 [0, 1] continuous.
  Lp lp;
  lp.cols = {{0, 10}, BIN, BIN, BIN, BIN, BIN, BIN, {0, 4}, {0, 6}, {0, 1}};
  lp.rows = {{'E', 0, {{0, 1}, {1, -10}}},                      // 12: x0 = 10 y1
             {'G', 0, {{9, 1}, {2, -1}}},                       // 12: z9 >= y2
             {'L', 0, {{3, 1}, {4, 1}, {5, 1}, {6, -3}}},       // 6
             {'L', 0, {{7, 1}, {8, 1}, {1, -10}}}};             // 19
  Classified c(lp);
  ASSERT_EQ(c.rc, 0);
  EXPECT_EQ(c.lp.row_type[0], 12);
  EXPECT_EQ(c.lp.row_type[1], 12);
  EXPECT_EQ(c.lp.row_type[2], 6);
  EXPECT_EQ(c.lp.row_type[3], 19);
  const int m = 4, n = 10, row_cap = 4;
  EXPECT_EQ(c.col_to_row[0], m + 1 + 1);
  EXPECT_EQ(c.col_to_row[9], m + 1 + 2);
  EXPECT_EQ(c.bin_to_row[1], row_cap + n + 9);           // y2, whose x has upper bound 1
  EXPECT_EQ(c.bin_to_row[0], 2 * row_cap + 2 * n + 3);   // y1 heads the exact disaggregation
  EXPECT_EQ(c.marks[6], 1);                              // the plant binary
  EXPECT_EQ(c.marks[3], 0);
  EXPECT_EQ(c.npack, 0);
}

TEST(RowClasses, FixedRowWithViolatedResidualIsInfeasible) {
  Lp lp;
  lp.cols = {{2, 2}, {3, 3}, {0, 1}};
  lp.rows = {{'L', 7, {{0, 1}, {2, 1}}}, {'L', 4, {{0, 1}, {1, 1}}}};
  Classified c(lp);
  EXPECT_EQ(c.rc, 0);
  EXPECT_EQ(c.infeasible, ~1);
}

TEST(RowClasses, InfeasibleByActivity) {
  Lp lp;
  lp.cols = {{0, 1}, {0, 1}};
  lp.rows = {{'G', 3, {{0, 1}, {1, 1}}}};
  Classified c(lp);
  EXPECT_EQ(c.infeasible, ~0);
  int32_t status = 0;
  QVgetLPData(c.h.get(), nullptr, nullptr, nullptr, c.rhs.data(), nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr, nullptr);
  bblpdata_classify_row(&c.lp, 0, 1e-7, 1e-7, 0, c.ip.col_to_int, &status, c.lp.lower, c.lp.upper,
                        c.rhs.data(), nullptr, nullptr);
  EXPECT_EQ(status, ~0);
}

// Column classes over classified rows.
std::vector<int16_t> column_classes(Classified& c, std::vector<int32_t>* partner = nullptr) {
  std::vector<int16_t> cls(c.lp.ncols + 1, -1);
  std::vector<int32_t> part(c.lp.ncols + 1, -7);
  EXPECT_EQ(bblpdata_classify_columns(c.h.get(), &c.lp, cls.data(), c.lp.row_type,
                                      c.ip.col_to_int, nullptr, c.lp.lower, c.lp.upper, 0,
                                      nullptr, part.data()),
            0);
  if (partner != nullptr) *partner = part;
  return cls;
}

TEST(ColumnClasses, LocksAndEqualityRows) {
  struct Case {
    const char* what;
    Col col;
    std::vector<Row> rows;  // over column 0 and a helper column 1 in [0, 100]
    int16_t cls;
  };
  const Case cases[] = {
      {"L rows, positive", {0, 10}, {{'L', 50, {{0, 1}, {1, 1}}}, {'L', 60, {{0, 2}, {1, 1}}}}, 3},
      {"G rows, positive", {0, 10}, {{'G', 5, {{0, 1}, {1, 1}}}, {'G', 6, {{0, 2}, {1, 1}}}}, 4},
      {"both directions", {0, 10}, {{'L', 50, {{0, 1}, {1, 1}}}, {'G', 6, {{0, 2}, {1, 1}}}}, 6},
      {"one equality, bounded", {0, 10}, {{'E', 50, {{0, 1}, {1, 1}}}}, 9},
      {"one equality, unbounded up", {0, 1e30}, {{'E', 50, {{0, 1}, {1, 1}}}}, 11},
      {"one equality, unbounded down", {-1e30, 5}, {{'E', 50, {{0, 1}, {1, 1}}}}, 10},
      {"two equalities", {0, 10}, {{'E', 50, {{0, 1}, {1, 1}}}, {'E', 60, {{0, 2}, {1, 1}}}}, 5},
      {"equality and inequality", {0, 10}, {{'E', 50, {{0, 1}, {1, 1}}}, {'L', 60, {{0, 2}, {1, 1}}}}, 7},
      {"no row", {0, 10}, {{'L', 50, {{1, 1}}}}, 8},
      {"fixed", {3, 3}, {{'L', 50, {{0, 1}, {1, 1}}}}, 1},
  };
  for (const Case& cs : cases) {
    Lp lp;
    lp.cols = {cs.col, {0, 100}};
    lp.rows = cs.rows;
    Classified c(lp);
    ASSERT_EQ(c.rc, 0) << cs.what;
    EXPECT_EQ(column_classes(c)[0], cs.cls) << cs.what;
  }
}

TEST(ColumnClasses, OneDownLockInASwitchingRow) {
  // x continuous: x >= 2 y (class-12 row, down-lock) and x + w <= 15.
  Lp lp;
  lp.cols = {{0, 10}, BIN, {0, 10}};
  lp.rows = {{'G', 0, {{0, 1}, {1, -2}}}, {'L', 15, {{0, 1}, {2, 1}}}};
  Classified c(lp);
  std::vector<int32_t> partner;
  const std::vector<int16_t> cls = column_classes(c, &partner);
  EXPECT_EQ(cls[0], 14);
  EXPECT_EQ(partner[0], 1);
  EXPECT_EQ(partner[2], -1);
  // A binary whose one down-lock sits in a switching row over a column of
  // one direction becomes class 12.
  Lp bin;
  bin.cols = {BIN, {0, 10}, {0, 10}};
  bin.rows = {{'G', 0, {{0, 1}, {1, -1}}}, {'L', 1, {{0, 1}, {2, 1}}}};
  Classified d(bin);
  ASSERT_EQ(d.lp.row_type[0], 12);
  const std::vector<int16_t> bcls = column_classes(d);
  EXPECT_EQ(bcls[1], 3);
  EXPECT_EQ(bcls[0], 12);
}

TEST(ColumnClasses, SwitchingPairCandidates) {
  // x <= 10 y and x >= 2 y: x is switched by y.
  Lp lp;
  lp.cols = {{0, 10}, BIN};
  lp.rows = {{'L', 0, {{0, 1}, {1, -10}}}, {'G', 0, {{0, 1}, {1, -2}}}};
  Classified c(lp);
  ASSERT_EQ(c.lp.row_type[0], 12);
  ASSERT_EQ(c.lp.row_type[1], 12);
  column_classes(c);
  EXPECT_TRUE(c.lp.col_flags[0] & 0x2000);
  EXPECT_TRUE(c.lp.col_flags[1] & 0x4000);
  // Only upper-type rows: no pair.
  Lp only_upper = lp;
  only_upper.rows[1] = {'L', 0, {{0, 1}, {1, -5}}};
  Classified d(only_upper);
  column_classes(d);
  EXPECT_FALSE(d.lp.col_flags[0] & 0x2000);
  EXPECT_FALSE(d.lp.col_flags[1] & 0x4000);
}

TEST(BigMColumns, LargeBinaryCoefficients) {
  for (double big : {1e6, 1e3}) {
    Lp lp;
    lp.cols = {{0, 10, 0, 'I'}, {0, 10}, BIN, BIN};
    lp.rows = {{'L', 10, {{0, 5}, {1, 3}, {2, big}, {3, 1}}}};
    Classified c(lp);
    ASSERT_EQ(c.lp.row_type[0], 9);
    std::vector<int32_t> scratch(2 * c.lp.ncols);
    QVgetLPData(c.h.get(), nullptr, nullptr, nullptr, c.rhs.data(), nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr);
    bblpdata_mark_bigm_columns(&c.lp, &c.ip, 1e4, c.lp.lower, c.lp.upper, c.rhs.data(),
                               scratch.data());
    EXPECT_EQ((c.lp.col_flags[2] & 0x800) != 0, big == 1e6) << big;
    EXPECT_FALSE(c.lp.col_flags[0] & 0x800);
    EXPECT_FALSE(c.lp.col_flags[3] & 0x800);
  }
}

TEST(ColumnLocks, PackingRowPushedToEquality) {
  for (double cost : {0.0, 1.0}) {
    Lp lp;
    lp.cols = {BIN, {0, 1, cost, 'B'}};
    lp.rows = {{'L', 1, {{0, 1}, {1, 1}}}};
    Classified c(lp);
    ASSERT_EQ(c.lp.row_type[0], 3);
    const std::vector<int16_t> cls = column_classes(c);
    std::vector<int32_t> locks(2, -9);
    std::vector<double> obj = {0.0, cost};
    QVgetLPData(c.h.get(), nullptr, nullptr, nullptr, c.rhs.data(), nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr);
    int32_t nrows = -1;
    bblpdata_count_column_locks(&c.lp, c.lp.row_type, cls.data(), 0, 1e-9, c.ip.col_to_int,
                                c.ip.int_lower, c.ip.int_upper, c.ip.nint, &nrows, nullptr,
                                obj.data(), c.lp.lower, c.lp.upper, c.rhs.data(), locks.data());
    EXPECT_EQ(locks[0], 0);
    EXPECT_EQ(nrows, cost == 0.0 ? 1 : 0) << cost;
    EXPECT_EQ((c.lp.row_flags[0] & 0x20) != 0, cost == 0.0) << cost;
  }
}

// A mixed row whose one continuous column s is alone in it: the row may be
// stated as an equality only when it binds before s reaches the bound its
// cost pushes it to, whatever values the integers take.
TEST(ColumnLocks, MixedRowBindsBeforeTheContinuousBound) {
  struct Case {
    const char* name;
    Lp lp;
    int32_t row;
    bool equal;
  };
  const Case cases[] = {
      // x0 <= -2, x1 = -2 leaves s = 160 with slack 2 (the optimum there):
      // at x0's upper bound the row would bind at s = 37, but x0 = 3 is not
      // where the integers lie at every optimum.
      {"integers at their bounds are no proof",
       {{{-59, 3, -1, 'I'}, {-2, 8, 4, 'I'}, {40, 160, -0.05}},
        {{'G', -47, {{0, 1}, {1, -6}}}, {'G', -272, {{0, -25}, {1, 80}, {2, -1}}}}},
       1,
       false},
      // s >= x + y with s preferring low: s = max(6, x + y) leaves slack
      // for x + y < 6.
      {"lower bound above some binding values",
       {{{0, 5, 0, 'I'}, {0, 5, 0, 'I'}, {6, 100, 1}}, {{'L', 0, {{0, 1}, {1, 1}, {2, -1}}}}},
       0,
       false},
      // s = max(-10, x + y) = x + y: the row binds at every optimum.
      {"lower bound below every binding value",
       {{{0, 5, 0, 'I'}, {0, 5, 0, 'I'}, {-10, 100, 1}}, {{'L', 0, {{0, 1}, {1, 1}, {2, -1}}}}},
       0,
       true},
      // s <= 10 - x - y with s preferring high: binds below 12 for every x, y.
      {"upper bound above every binding value",
       {{{0, 5, 0, 'I'}, {0, 5, 0, 'I'}, {0, 12, -1}}, {{'L', 10, {{0, 1}, {1, 1}, {2, 1}}}}},
       0,
       true},
      // ... but with s <= 7 it binds only for x + y >= 3.
      {"upper bound inside the binding values",
       {{{0, 5, 0, 'I'}, {0, 5, 0, 'I'}, {0, 7, -1}}, {{'L', 10, {{0, 1}, {1, 1}, {2, 1}}}}},
       0,
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Classified c(k.lp);
    const std::vector<int16_t> cls = column_classes(c);
    std::vector<int32_t> locks(c.lp.ncols, -9);
    std::vector<double> obj;
    for (const Col& col : k.lp.cols) obj.push_back(col.cost);
    QVgetLPData(c.h.get(), nullptr, nullptr, nullptr, c.rhs.data(), nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr);
    int32_t nrows = -1;
    bblpdata_count_column_locks(&c.lp, c.lp.row_type, cls.data(), 0, 1e-9, c.ip.col_to_int,
                                c.ip.int_lower, c.ip.int_upper, c.ip.nint, &nrows, nullptr,
                                obj.data(), c.lp.lower, c.lp.upper, c.rhs.data(), locks.data());
    EXPECT_EQ((c.lp.row_flags[k.row] & BB_ROW_MAKE_EQUAL) != 0, k.equal);
  }
}

TEST(ContinuousPart, IntegralWhenSlackLikeSingletons) {
  for (double coef : {1.0, 2.0}) {
    Lp lp;
    lp.cols = {{0, 5, 0, 'I'}, {0, 5, 0, 'I'}, {0, 4}};
    lp.rows = {{'L', 7, {{0, 2}, {1, 3}, {2, coef}}}};
    Classified c(lp);
    EXPECT_EQ(bblpdata_continuous_part_integral(&c.lp, &c.ip, c.h.get(), c.lp.lower, c.lp.upper),
              coef == 1.0 ? 1 : 0)
        << coef;
  }
}

TEST(ContinuousPart, InfiniteBoundThresholds) {
  // A non-integral bound passes only where it counts as infinite: lower at
  // or below -2147483646, upper at or above 2147483645.
  struct Case {
    double lower, upper;
    int integral;
  };
  const Case cases[] = {
      {-2147483646.5, 4, 1},
      {-2147483645.5, 4, 0},
      {0, 2147483645.5, 1},
      {0, 2147483644.5, 0},
  };
  for (const Case& cs : cases) {
    Lp lp;
    lp.cols = {{0, 5, 0, 'I'}, {cs.lower, cs.upper}};
    lp.rows = {{'L', 7, {{0, 2}, {1, 1}}}};
    Classified c(lp);
    EXPECT_EQ(bblpdata_continuous_part_integral(&c.lp, &c.ip, c.h.get(), c.lp.lower, c.lp.upper),
              cs.integral)
        << cs.lower << " " << cs.upper;
  }
}

// The pairs the finder makes from classified rows and column flags.
struct Pairs {
  Classified c;
  SemicontList list{};
  int32_t count = -1;
  explicit Pairs(const Lp& model) : c(model) {
    column_classes(c);
    std::vector<int32_t> marks(c.lp.ncols + 1, 9);
    count = bblpdata_find_semicontinuous(c.h.get(), &c.lp, &c.ip, c.lp.lower, c.lp.upper,
                                         nullptr, &list, marks.data());
  }
  ~Pairs() { bblpdata_free_semicontinuous(&list); }
};

TEST(SwitchingPairs, FinderPairsUpperAndLowerRows) {
  struct Case {
    const char* what;
    std::vector<Row> rows;  // over x (column 0, [0, 10]) and binary y (column 1)
    int32_t pairs;
    int32_t lower_row, upper_row;
    double ratio;
  };
  const Case cases[] = {
      {"x <= 10y, x >= 2y", {{'L', 0, {{0, 1}, {1, -10}}}, {'G', 0, {{0, 1}, {1, -2}}}}, 1, 1, 0,
       2.0},
      {"rows the other way round",
       {{'G', 0, {{0, 2}, {1, -3}}}, {'G', 0, {{0, -1}, {1, 10}}}}, 1, 0, 1, 1.5},
      {"only upper-type rows", {{'L', 0, {{0, 1}, {1, -10}}}, {'L', 0, {{0, 1}, {1, -5}}}}, 0, -1,
       -1, 0.0},
  };
  for (const Case& cs : cases) {
    Lp lp;
    lp.cols = {{0, 10}, BIN};
    lp.rows = cs.rows;
    Pairs p(lp);
    ASSERT_EQ(p.count, cs.pairs) << cs.what;
    if (cs.pairs == 0) {
      for (int32_t i = 0; i < p.c.lp.nrows; ++i) EXPECT_FALSE(p.c.lp.row_flags[i] & 0x400);
      continue;
    }
    const SemicontPair& pair = p.list.pairs[0];
    EXPECT_EQ(pair.binary, 1) << cs.what;
    EXPECT_EQ(pair.column, 0) << cs.what;
    EXPECT_EQ(pair.lower_row, cs.lower_row) << cs.what;
    EXPECT_EQ(pair.upper_row, cs.upper_row) << cs.what;
    EXPECT_DOUBLE_EQ(pair.ratio, cs.ratio) << cs.what;
    EXPECT_EQ(p.list.pair_of[0], 1);
    EXPECT_EQ(p.list.pair_of[1], 1);
    EXPECT_TRUE(p.c.lp.row_flags[0] & 0x400);
    EXPECT_TRUE(p.c.lp.row_flags[1] & 0x400);
    // The check accepts the pair as found and refreshes its ratio.
    p.list.pairs[0].ratio = -7;
    EXPECT_EQ(bblpdata_check_link_row(0, &p.c.lp, &p.c.ip, p.c.lp.lower, p.c.lp.upper,
                                      p.c.h.get()->rhs, &p.list, nullptr),
              1)
        << cs.what;
    EXPECT_DOUBLE_EQ(p.list.pairs[0].ratio, cs.ratio) << cs.what;
  }
}

TEST(SwitchingPairs, CheckRefusesAChangedPair) {
  Lp lp;
  lp.cols = {{0, 10}, BIN};
  lp.rows = {{'L', 0, {{0, 1}, {1, -10}}}, {'G', 0, {{0, 1}, {1, -2}}}};
  Pairs p(lp);
  ASSERT_EQ(p.count, 1);
  auto check = [&](const std::vector<double>& lower, const std::vector<double>& upper,
                   const std::vector<double>& rhs, const int32_t* marks) {
    return bblpdata_check_link_row(0, &p.c.lp, &p.c.ip, lower.data(), upper.data(), rhs.data(),
                                   &p.list, marks);
  };
  const std::vector<double> lo{0, 0}, up{10, 1}, rhs{0, 0};
  EXPECT_EQ(check(lo, up, rhs, nullptr), 1);
  EXPECT_EQ(check({0, 0}, {0, 1}, rhs, nullptr), 0) << "switched column fixed";
  EXPECT_EQ(check({1, 0}, up, rhs, nullptr), 0) << "switched column off zero";
  EXPECT_EQ(check(lo, {10, 2}, rhs, nullptr), 0) << "binary widened";
  EXPECT_EQ(check(lo, up, {0, 0.5}, nullptr), 0) << "right-hand side moved";
  const int32_t unmarked[2] = {2, 1};
  EXPECT_EQ(check(lo, up, rhs, unmarked), 0) << "column without a mark";
  EXPECT_EQ(bblpdata_check_link_row(1, &p.c.lp, &p.c.ip, lo.data(), up.data(), rhs.data(),
                                    &p.list, nullptr),
            0)
      << "pair out of range";
}

TEST(RowGroups, EqualityRowJoinsItsGroupAndChoosesOne) {
  // x0 + x1 + x2 = 1 over binaries; x0 and x1 carry group label 2, x2 the
  // least label 0: x2 joins the group and one member is chosen (label -1).
  Lp lp;
  lp.cols = {BIN, BIN, {0, 1, 3, 'B'}};
  lp.rows = {{'E', 1, {{0, 1}, {1, 1}, {2, 1}}}};
  Classified c(lp);
  column_classes(c);
  std::vector<int32_t> labels{2, 2, 0};
  bblpdata_mark_row_groups(&c.lp, &c.ip, c.lp.lower, c.lp.upper, c.h.get(), c.lp.row_type,
                           labels.data(), nullptr);
  // Equal ranges and rows: the largest cost decides.
  EXPECT_EQ(labels, (std::vector<int32_t>{2, 2, -1}));
  // With a point the value closest to one half is chosen.
  std::vector<int32_t> by_point{2, 2, 0};
  const double x[3] = {0.45, 0.2, 0.35};
  bblpdata_mark_row_groups(&c.lp, &c.ip, c.lp.lower, c.lp.upper, c.h.get(), c.lp.row_type,
                           by_point.data(), x);
  EXPECT_EQ(by_point, (std::vector<int32_t>{-1, 2, 2}));
  // Two different group labels: nothing changes.
  std::vector<int32_t> mixed{2, -3, 0};
  bblpdata_mark_row_groups(&c.lp, &c.ip, c.lp.lower, c.lp.upper, c.h.get(), c.lp.row_type,
                           mixed.data(), nullptr);
  EXPECT_EQ(mixed, (std::vector<int32_t>{2, -3, 0}));
}

TEST(SwitchingPairs, ReleaseClearsTheList) {
  SemicontList list{};
  ASSERT_EQ(mem_calloc(&list.pairs, 4), 0);
  ASSERT_EQ(mem_calloc(&list.pair_of, 8), 0);
  list.count = 2;
  list.capacity = 4;
  bblpdata_free_semicontinuous(&list);
  EXPECT_EQ(list.pairs, nullptr);
  EXPECT_EQ(list.pair_of, nullptr);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 0);
  bblpdata_free_semicontinuous(&list);
}

}  // namespace
