// Probing's building blocks on small copies: the literal and candidate
// orders, the row slack thresholds, the in-place insertion of a coefficient
// into both matrix copies, and the copy checker that every probing test runs
// after it has changed the copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "clib/base/lmatrix.h"
#include "mip_work.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mippre_edit.h"
#include "pnplib/mip/mippro.h"

namespace {

using presolvetest::Col;
using presolvetest::MipWork;
using presolvetest::WorkLp;

// Checks the matrix and row helpers that probing is built on against answers worked out by hand.
// The two comparators run through qsort on plain arrays; the other tests build a MipWork from a
// small WorkLp, change its arrays or flags directly, call one helper and read the arrays back. A
// removed column keeps its matrix entries and is marked by a negative col_nrows, so the insertion
// tests first create such dead entries and then expect one to be taken over. Both matrices, the
// stored row sums and the counts have to change together, which mippre_check_copy confirms.
constexpr double kInf = 1e30;

// The checker returns 1 for a consistent copy and otherwise fills the fault record, whose kind and
// two positions go into the failure message.
void expect_copy_sound(const MipWork& m, const std::string& what) {
  MippreCopyFault f{};
  EXPECT_EQ(mippre_check_copy(&m.w, &m.counts, &f), 1)
      << what << ": fault " << f.kind << " at " << f.index << "/" << f.other;
}

TEST(ProbeOrders, LiteralsSortByTheirColumn) {
  // A literal x >= 0 stands for column x and a negative one for the complement of column -x - 1,
  // so -4 belongs to column 3 and ties with literal 3.
  const struct {
    int32_t a, b;
    int expect;
  } cases[] = {
      {3, -4, 0},   // column 3 and its complement
      {-1, 1, -1},  // complement of column 0 before column 1
      {5, -3, 1},   // column 5 after the complement of column 2
      {-7, -2, 1},  // columns 6 and 1
      {0, 0, 0},
  };
  for (const auto& c : cases) {
    const int got = compare_literals_by_column(&c.a, &c.b);
    // A qsort comparator promises only the sign of its result, so the sign is compared and not the
    // value.
    EXPECT_EQ((got > 0) - (got < 0), c.expect) << c.a << " vs " << c.b;
  }
  // These literals belong to columns 4, 2, 0, 0, 7 and 2.
  std::vector<int32_t> lits{-5, 2, 0, -1, 7, -3};
  std::qsort(lits.data(), lits.size(), sizeof(int32_t), compare_literals_by_column);
  std::vector<int32_t> cols;
  // The literals are mapped to columns before the comparison because qsort is not stable: 0 and -1
  // tie, and either may come first.
  for (int32_t x : lits) cols.push_back(x < 0 ? -x - 1 : x);
  EXPECT_EQ(cols, (std::vector<int32_t>{0, 0, 2, 2, 4, 7}));
}

TEST(ProbeOrders, PairsSortByKeyThenIndex) {
  // Flat pairs of index then key. Indices 1 and 2 share key 0 and indices 3 and 4 share key 30, so
  // the order within a key shows the tie-break on the index.
  std::vector<int32_t> pairs{4, 30, 1, 0, 3, 30, 0, 7, 2, 0};
  // One sort element is two adjacent integers, hence half the length and twice the size; sorting
  // single integers would tear the pairs apart.
  std::qsort(pairs.data(), pairs.size() / 2, 2 * sizeof(int32_t), compare_pairs_by_key);
  EXPECT_EQ(pairs, (std::vector<int32_t>{1, 0, 2, 0, 0, 7, 3, 30, 4, 30}));
}

// The thresholds of row 0 of a small copy.
struct ThresholdCase {
  const char* name;
  WorkLp lp;
  // Columns to be held as integers, which gives them an entry in intdata besides their double
  // bounds.
  std::vector<int32_t> ints;
  void (*setup)(MipWork&);  // may be null
  // Expected thresholds of the two readings of the row; a reading that the row does not have, or
  // that gives no threshold, is kInf.
  double le, ge;
};

// Only the flag changes. The entries and stored sums stay usable, so the expected 1e30 can come
// from nothing but the flag.
void drop_row(MipWork& m) { m.pw.lp_.row_flags[0] |= BB_ROW_DROPPED; }
void nonlinear_row(MipWork& m) { m.pw.lp_.row_flags[0] |= BB_ROW_NONLINEAR; }
// The integer bounds of column 0 narrow to [2, 4] and the row goes stale.
void narrow_integer(MipWork& m) {
  // The bounds below change without updating the stored sums of the row. The flag tells the reader
  // to rebuild them first.
  m.pw.lp_.row_flags[0] |= BB_ROW_STALE;
  // The integer bounds are indexed by position among the integer columns, not by column, so the
  // index has to be translated. The double bounds stay at [0, 10], which shows that the integer
  // ones are used.
  const int32_t k = m.w.intdata->col_to_int[0];
  m.w.intdata->int_lower[k] = 2;
  m.w.intdata->int_upper[k] = 4;
}

TEST(ProbeRowSlackThresholds, Table) {
  // For the <= reading the threshold is the right side less the minimum activity less the largest
  // |a| times span. With -2x + y <= 1 on [0, 1] the minimum is -2, so 1 + 2 - 2 = 1. The >=
  // reading uses the maximum activity with signs turned. A negative outcome is expected as 0: x +
  // y = 4 on [0, 3] gives -(4 - 6) - 3 = -1 for ge, and the table has 0.
  const std::vector<ThresholdCase> cases = {
      {"x + y <= 5 on [0, 1]: slack 5 less the widest span 1",
       {1, "L", {5}, {{0, 0, 1, {{0, 1}}}, {0, 0, 1, {{0, 1}}}}}, {}, nullptr, 4, kInf},
      {"x + y <= 5 with y unbounded above: any shrinking can bound y",
       {1, "L", {5}, {{0, 0, 1, {{0, 1}}}, {0, 0, kInf, {{0, 1}}}}}, {}, nullptr, 0, kInf},
      {"x - y <= 0 with y unbounded below: y's lower side is the bounded one",
       {1, "L", {0}, {{0, 0, 1, {{0, 1}}}, {0, -kInf, 4, {{0, -1}}}}}, {}, nullptr, 0, kInf},
      {"x + y <= 5 with both free below: two infinite minimum terms",
       {1, "L", {5}, {{0, -kInf, 1, {{0, 1}}}, {0, -kInf, 1, {{0, 1}}}}}, {}, nullptr, kInf,
       kInf},
      {"x + y >= 2 on [0, 3]: -(2 - 6) less 3",
       {1, "G", {2}, {{0, 0, 3, {{0, 1}}}, {0, 0, 3, {{0, 1}}}}}, {}, nullptr, kInf, 1},
      {"x + y = 4 on [0, 3]: both readings",
       {1, "E", {4}, {{0, 0, 3, {{0, 1}}}, {0, 0, 3, {{0, 1}}}}}, {}, nullptr, 1, 0},
      {"a fixed column narrows nothing: 5 - 2 - 1",
       {1, "L", {5}, {{0, 0, 1, {{0, 1}}}, {0, 2, 2, {{0, 1}}}}}, {}, nullptr, 2, kInf},
      {"-2x + y <= 1 on [0, 1]: |a| times the span", 
       {1, "L", {1}, {{0, 0, 1, {{0, -2}}}, {0, 0, 1, {{0, 1}}}}}, {}, nullptr, 1, kInf},
      {"x + y <= 10.5 with x in [-1e20, 5]: the rest past x's huge term, 10.5 less 5",
       {1, "L", {10.5}, {{0, -1e20, 5, {{0, 1}}}, {0, 0, 5, {{0, 1}}}}}, {}, nullptr, 5.5, kInf},
      {"a removed row keeps 1e30", {1, "L", {5}, {{0, 0, 1, {{0, 1}}}, {0, 0, kInf, {{0, 1}}}}},
       {}, drop_row, kInf, kInf},
      {"a row with nonlinear terms keeps 1e30",
       {1, "L", {5}, {{0, 0, 1, {{0, 1}}}, {0, 0, kInf, {{0, 1}}}}}, {}, nonlinear_row, kInf,
       kInf},
      {"a stale row is recomputed with the integer bounds [2, 4]: 5 - 2 - 2",
       {1, "L", {5}, {{0, 0, 10, {{0, 1}}}, {0, 0, 1, {{0, 1}}}}}, {0}, narrow_integer, 1, kInf},
  };
  for (const auto& c : cases) {
    MipWork m(c.lp, c.ints);
    if (c.setup != nullptr) c.setup(m);
    const int32_t rows = m.pw.lp_.nrows;
    // No case expects -1, so a threshold that was never written fails the comparison.
    std::vector<double> ge(rows, -1), le(rows, -1);
    probe_row_slack_thresholds(&m.pw.lp_, m.w.intdata, m.w.col_lower, m.w.col_upper,
                               m.w.row_rhs, ge.data(), le.data(), m.w.col_nrows);
    EXPECT_DOUBLE_EQ(le[0], c.le) << c.name;
    EXPECT_DOUBLE_EQ(ge[0], c.ge) << c.name;
  }
}

// Ten columns on [0, 1]: row 0 holds columns 3, 5 and 9, row 1 columns 0
// and 7; column 5 is then removed from the copy.
WorkLp ten_columns() {
  // Columns without entries stay in the model, so column indices have gaps within a row and the
  // place of an inserted entry matters.
  std::vector<Col> cols(10, Col{0, 0, 1, {}});
  cols[3].e = {{0, 1}};
  cols[5].e = {{0, 2}};
  cols[9].e = {{0, 3}};
  cols[0].e = {{1, 1}};
  cols[7].e = {{1, 1}};
  return {1, "LL", {5, 3}, cols};
}

// Takes the term 2 * [0, 1] out of the stored sums of row 0 and marks the column removed. Its one
// entry remains in both matrices as a dead one, so the nonzero count falls by one while the row
// keeps its length.
void remove_column_5(MipWork& m) {
  mippresl_remove_activity_term(&m.pw.lp_, 0, 2.0, 0.0, 1.0, 1, 1);
  m.w.col_nrows[5] = -1;
  --m.counts.nonzeros;
  --m.counts.cols;
}

// Walks the whole stored range of the vector, dead and spare entries included, so a comparison
// also notices changes outside the live part.
std::vector<std::pair<int32_t, double>> vector_of(const LMatrix* mat, int32_t v) {
  std::vector<std::pair<int32_t, double>> out;
  for (int32_t e = mat->start[v]; e < mat->start[v + 1]; ++e)
    out.emplace_back(mat->index[e], mat->value[e]);
  return out;
}

TEST(ProbeInsertCoefficient, EntersBothCopiesInOrderWithItsTerm) {
  MipWork m(ten_columns(), {});
  remove_column_5(m);
  expect_copy_sound(m, "before");
  // Column 7 has a single entry, in row 1, and the insertion itself does not make space. The row
  // side already has the dead entry of column 5.
  ASSERT_EQ(mippresl_make_room_in_column(&m.pw.lp_, m.w.col_nrows, 7, 1, 1), 1);
  const LMatrix* rm = m.pw.lp_.row_matrix;
  const int32_t len0 = rm->start[1] - rm->start[0];
  ASSERT_EQ(probe_insert_coefficient(&m.w, &m.counts, 7, 4.0, 0, 1, 1, m.w.col_lower,
                                     m.w.col_upper),
            1);
  // The removed column's place went to column 7; the row kept its length.
  std::vector<std::pair<int32_t, double>> row{{3, 1.0}, {7, 4.0}, {9, 3.0}};
  // Places beyond the three live entries, if the row has them, are expected as index 0 with value
  // 0.
  row.resize(len0, {0, 0.0});
  EXPECT_EQ(vector_of(rm, 0), row);
  const auto col = vector_of(m.pw.lp_.col_matrix, 7);
  // Guards the two reads below; the column may be longer because of spare entries.
  ASSERT_GE(col.size(), 2u);
  // Row 0 sorts before row 1, so the entry that was already there has to move back by one place.
  EXPECT_EQ(col[0], (std::pair<int32_t, double>{0, 4.0}));
  EXPECT_EQ(col[1], (std::pair<int32_t, double>{1, 1.0}));
  EXPECT_EQ(m.w.col_nrows[7], 2);
  // The removal left 5 - 1 - 3 = 1; the new term has maximum 4 * 1, which brings the stored value
  // to -3.
  EXPECT_DOUBLE_EQ(m.pw.lp_.rhs_minus_max[0], 5 - 1 - 4 - 3);
  expect_copy_sound(m, "after");
}

// A refused insertion leaves every array it could touch as it was.
TEST(ProbeInsertCoefficient, RefusalsChangeNothing) {
  const struct {
    const char* name;
    int32_t col;
    double v;
    // Whether column 5 is removed first, leaving a dead entry in row 0, and whether the column is
    // given a spare entry.
    bool row_room, col_room;
  } cases[] = {
      {"zero coefficient", 7, 0.0, true, true},
      {"column already live in the row", 3, 2.0, true, true},
      {"no dead entry in the row", 7, 4.0, false, true},
      {"no dead entry in the column", 7, 4.0, true, false},
  };
  for (const auto& c : cases) {
    MipWork m(ten_columns(), {});
    if (c.row_room) remove_column_5(m);
    if (c.col_room) {
      ASSERT_EQ(mippresl_make_room_in_column(&m.pw.lp_, m.w.col_nrows, c.col, 1, 1), 1);
    }
    // The values to compare are saved after the preparation, so removing column 5 and making room
    // do not count as changes.
    const BbLpData& lp = m.pw.lp_;
    const auto row = vector_of(lp.row_matrix, 0);
    const auto col = vector_of(lp.col_matrix, c.col);
    const double smax = lp.rhs_minus_max[0];
    const int32_t terms = lp.row_nnz[0], nrows = m.w.col_nrows[c.col], nnz = m.counts.nonzeros;
    EXPECT_EQ(probe_insert_coefficient(&m.w, &m.counts, c.col, c.v, 0, 1, 1, m.w.col_lower,
                                       m.w.col_upper),
              0)
        << c.name;
    EXPECT_EQ(vector_of(lp.row_matrix, 0), row) << c.name;
    EXPECT_EQ(vector_of(lp.col_matrix, c.col), col) << c.name;
    // Compared exactly: adding a term and taking it back could leave a rounding difference, and a
    // refusal must not touch the sum at all.
    EXPECT_EQ(lp.rhs_minus_max[0], smax) << c.name;
    EXPECT_EQ(lp.row_nnz[0], terms) << c.name;
    EXPECT_EQ(m.w.col_nrows[c.col], nrows) << c.name;
    EXPECT_EQ(m.counts.nonzeros, nnz) << c.name;
  }
}

// Each kind of damage to the copy is reported as that kind.
TEST(MippreCheckCopy, FindsEachKindOfFault) {
  // Each damage changes one array and leaves its counterparts alone, so the recount disagrees in
  // one place. The shift of 1e-6 also shows that the tolerance on the sums is smaller than that.
  const struct {
    const char* name;
    void (*damage)(MipWork&);
    int32_t kind;
  } cases[] = {
      {"sound copy", [](MipWork&) {}, MIPPRE_FAULT_NONE},
      {"value changed in one copy",
       [](MipWork& m) { m.pw.lp_.col_matrix->value[m.pw.lp_.col_matrix->start[9]] = 2.5; },
       MIPPRE_FAULT_TRANSPOSE},
      {"term count off", [](MipWork& m) { ++m.pw.lp_.row_nnz[1]; }, MIPPRE_FAULT_ACTIVITY},
      {"minimum sum off", [](MipWork& m) { m.pw.lp_.rhs_minus_min[0] += 1e-6; },
       MIPPRE_FAULT_ACTIVITY},
      {"a stale row is not read", [](MipWork& m) {
         // An error of 1.0 would be reported on a current row; with the stale flag the sums count
         // as out of date and are skipped.
         m.pw.lp_.rhs_minus_min[0] += 1.0;
         m.pw.lp_.row_flags[0] |= BB_ROW_STALE;
       },
       MIPPRE_FAULT_NONE},
      {"row count of a column off", [](MipWork& m) { ++m.w.col_nrows[3]; },
       MIPPRE_FAULT_COL_COUNT},
      {"nonzero count off", [](MipWork& m) { ++m.counts.nonzeros; }, MIPPRE_FAULT_NNZ},
  };
  for (const auto& c : cases) {
    MipWork m(ten_columns(), {});
    c.damage(m);
    MippreCopyFault f{};
    EXPECT_EQ(mippre_check_copy(&m.w, &m.counts, &f), c.kind == MIPPRE_FAULT_NONE ? 1 : 0)
        << c.name;
    EXPECT_EQ(f.kind, c.kind) << c.name;
  }
}

}  // namespace

namespace {

// An edit whose undo record cannot be stored changes nothing; the same edit
// with memory goes through whole.
TEST(MippreEdit, AllOrNothingWhenTheUndoStackCannotGrow) {
  const struct {
    const char* name;
    bool scale;  // scale and shift column 0, else remove it
  } cases[] = {{"removal of a fixed column", false}, {"complement of a column", true}};
  for (const auto& c : cases) {
    // The failing run and the succeeding run start from separate, equal copies.
    for (int fail : {1, 0}) {
      MipWork m({1, "LL", {5, 3}, {Col{0, 2, 2, {{0, 1}, {1, 2}}}, Col{0, 0, 1, {{0, 1}}}}}, {0});
      if (!c.scale) {
        // Column 0 fixed at 2 in the integer bounds as well.
        m.w.intdata->int_lower[0] = 2;
        m.w.intdata->int_upper[0] = 2;
      }
      PresolveRecord& r = m.pw.record_;
      // The raised counts are saved below as the reference height, so a partly written record
      // would show up as a higher count.
      r.int_count = r.int_cap;  // a full stack must grow for any record
      r.real_count = r.real_cap;
      const int32_t ints = r.int_count, nnz = m.counts.nonzeros, nrows0 = m.w.col_nrows[0];
      const double rhs0 = m.w.row_rhs[0], smin0 = m.pw.lp_.rhs_minus_min[0];
      // An argument of 1 makes the next growth fail and 0 turns the failure off. The setting
      // outlives the call, so it is cleared straight after the edit.
      mippresl_fail_growth_after(fail);
      const int got = c.scale ? mippre_edit_scale_shift_column(&m.w, &r, 0, 2.0, -1.0,
                                                               m.w.col_lower, m.w.col_upper)
                              : mippre_edit_remove_fixed_column(&m.w, &r, &m.counts, 0);
      mippresl_fail_growth_after(0);
      EXPECT_EQ(got, fail == 0 ? 1 : 0) << c.name;
      if (fail != 0) {
        EXPECT_EQ(r.int_count, ints) << c.name;
        EXPECT_EQ(m.counts.nonzeros, nnz) << c.name;
        EXPECT_EQ(m.w.col_nrows[0], nrows0) << c.name;
        EXPECT_EQ(m.w.row_rhs[0], rhs0) << c.name;
        EXPECT_EQ(m.pw.lp_.rhs_minus_min[0], smin0) << c.name;
        // The saved values cover only a few fields; the recount covers the rest of the copy. The
        // fault record is optional.
        EXPECT_EQ(mippre_check_copy(&m.w, &m.counts, nullptr), 1) << c.name;
      } else {
        EXPECT_GT(r.int_count, ints) << c.name;
        // Only a removal marks the column with a negative row count; a complemented column stays
        // live.
        if (!c.scale) {
          EXPECT_LT(m.w.col_nrows[0], 0) << c.name;
        }
      }
      r.int_count = 0;  // the filler is no record
      r.real_count = 0;
    }
  }
}

}  // namespace
