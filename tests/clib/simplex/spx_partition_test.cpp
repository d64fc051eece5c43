// The dual's start basis (cold with its equality-row crash, warm from kept
// statuses) and the partition of the row-wise copy into movable nonbasic
// entries and the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "clib/simplex/spx_matrix.h"
#include "clib/simplex/spx_work.h"

namespace {

// Drives the row partition and the start-basis routine on LPs of at most three rows and compares
// the results with hand-made expectations. RowCopyLp owns a column store and lays out a row-wise
// copy that refers back to it; PartitionedWork ties both to a status array, whose values decide
// which row entries belong in front. The update after a basis change works on what
// spx_partition_rows left, so that call has to come first. StartBasis holds the output arrays of
// spx_initial_basis, run without given statuses (cold) and with them (warm). Variables are
// numbered columns first, then logicals.
constexpr double kInf = 1e30;
// Bounds of this size or beyond count as infinite in spx_initial_basis: [-1e15, 1e15] starts as
// free, while a lower bound of -1e14 is still finite and starts at lower.
constexpr double kBndInf = 1e15;

struct Entry {
  int32_t row;
  double value;
};

// A column store (structural columns and logicals) with a row-wise copy whose
// cross positions point both ways, as the dual keeps them.
class RowCopyLp {
 public:
  // Builds the row copy in two passes: the first counts the entries of each row, the second fills
  // slices cut to those counts. For three_row_matrix with logicals the rows hold 5, 4 and 4
  // entries, so the slices start at 0, 5 and 9.
  RowCopyLp(int32_t m, const std::vector<std::vector<Entry>>& columns, bool logicalsInRows = true)
      : m_(m), n_(static_cast<int32_t>(columns.size())) {
    std::vector<int32_t> start{0};
    std::vector<int32_t> rowIndex;
    std::vector<double> value;
    for (const auto& col : columns) {
      for (const Entry& e : col) {
        rowIndex.push_back(e.row);
        value.push_back(e.value);
      }
      start.push_back(static_cast<int32_t>(rowIndex.size()));
    }
    // EXPECT rather than ASSERT, because ASSERT returns from the enclosing function in a way a
    // constructor does not allow.
    EXPECT_EQ(spx_cols_build(&cols_, m, n_, start.data(), rowIndex.data(), value.data()), 0);
    // Without logicals the row copy stops at the structural columns. The fill loop then leaves the
    // logicals' c.pos unwritten, and expect_cross_references counts on those being negative to
    // pass over them.
    const int32_t numVec = logicalsInRows ? n_ + m : n_;
    std::vector<int32_t> fill(static_cast<size_t>(m), 0);
    int32_t total = 0;
    for (int32_t j = 0; j < numVec; ++j) {
      for (int32_t k = 0; k < cols_->vec[j].count; ++k) {
        ++fill[static_cast<size_t>(cols_->vec[j].index[k])];
        ++total;
      }
    }
    // One spare element keeps data() on real storage even when the matrix has no entries.
    index_.assign(static_cast<size_t>(total) + 1, -1);
    pos_.assign(static_cast<size_t>(total) + 1, -1);
    value_.assign(static_cast<size_t>(total) + 1, 0.0);
    rowVec_.assign(static_cast<size_t>(m), SpxMatVec{});
    int32_t at = 0;
    for (int32_t i = 0; i < m; ++i) {
      rowVec_[i].index = index_.data() + at;
      rowVec_[i].pos = pos_.data() + at;
      rowVec_[i].value = value_.data() + at;
      at += fill[static_cast<size_t>(i)];
    }
    for (int32_t j = 0; j < numVec; ++j) {
      SpxMatVec& c = cols_->vec[j];
      for (int32_t k = 0; k < c.count; ++k) {
        SpxMatVec& r = rowVec_[static_cast<size_t>(c.index[k])];
        // r.count is both the length so far and the next free slot, starting at 0 from
        // SpxMatVec{}. Because j ascends, each row starts out ordered by variable. c.pos[k] has to
        // take the slot before the count moves on.
        r.index[r.count] = j;
        r.pos[r.count] = k;
        r.value[r.count] = c.value[k];
        c.pos[k] = r.count;
        ++r.count;
      }
    }
    rows_.numRows = m;
    rows_.numCols = n_;
    rows_.numVec = m;
    rows_.nnz = total;
    rows_.vec = rowVec_.data();
  }
  // Frees the column store alone. rows_ is a plain member whose pointers lead into the vectors, so
  // it must not be handed to spx_matrix_free.
  ~RowCopyLp() { spx_matrix_free(&cols_); }
  RowCopyLp(const RowCopyLp&) = delete;
  RowCopyLp& operator=(const RowCopyLp&) = delete;

  SpxMatrix* cols() { return cols_; }
  SpxMatrix* rows() { return &rows_; }
  int32_t m() const { return m_; }
  int32_t n() const { return n_; }

  // Every column entry's cross position finds a row entry that points back
  // at it with the same value, and every row entry is reached once.
  void expect_cross_references() const {
    // A row slot names one pair of column and k, so two column entries cannot both pass the checks
    // on the same slot. A total equal to nnz therefore means that no row entry was lost or doubled
    // while entries were swapped.
    int32_t reached = 0;
    for (int32_t j = 0; j < cols_->numVec; ++j) {
      const SpxMatVec& c = cols_->vec[j];
      for (int32_t k = 0; k < c.count; ++k) {
        if (c.pos[k] < 0) continue;
        const SpxMatVec& r = rowVec_[static_cast<size_t>(c.index[k])];
        ASSERT_LT(c.pos[k], r.count);
        EXPECT_EQ(r.index[c.pos[k]], j);
        EXPECT_EQ(r.pos[c.pos[k]], k);
        EXPECT_EQ(r.value[c.pos[k]], c.value[k]);
        ++reached;
      }
    }
    EXPECT_EQ(reached, rows_.nnz);
  }

 private:
  int32_t m_;
  int32_t n_;
  SpxMatrix* cols_ = nullptr;
  SpxMatrix rows_{};
  std::vector<SpxMatVec> rowVec_;
  std::vector<int32_t> index_;
  std::vector<int32_t> pos_;
  std::vector<double> value_;
};

// Relies on the order of the status values: fixed -4, free -3, at upper -2, at lower -1, and 0 or
// more for the position of a basic variable. Movable is the range -3 to -1.
bool movable(int32_t status) { return status >= SPX_FREE_AT_ZERO && status <= SPX_AT_LOWER; }

// A work object over an LP with the given statuses, partitioned.
struct PartitionedWork {
  // w points into the status and active vectors of this object, so tests must change them in place
  // and not resize them. active starts at -1, which makes expect_partition fail on a row that the
  // partition did not write.
  PartitionedWork(RowCopyLp& lp, std::vector<int32_t> st)
      : status(std::move(st)), active(static_cast<size_t>(lp.m()), -1) {
    w.numRows = lp.m();
    w.numCols = lp.n();
    w.columns = lp.cols();
    w.rowsOfMatrix = lp.rows();
    w.basisStatus = status.data();
    w.rowActiveLen = active.data();
    w.leaveVar = -1;
    w.enterVar = -1;
  }
  // Each row holds exactly its movable entries in front of rowActiveLen.
  void expect_partition() const {
    for (int32_t i = 0; i < w.numRows; ++i) {
      const SpxMatVec& r = w.rowsOfMatrix->vec[i];
      ASSERT_GE(active[i], 0);
      ASSERT_LE(active[i], r.count);
      for (int32_t e = 0; e < r.count; ++e) {
        // Comparing the two truth values checks both directions: a movable entry behind active[i]
        // fails, and so does an immovable one in front of it.
        EXPECT_EQ(movable(status[r.index[e]]), e < active[i])
            << "row " << i << " entry " << e << " variable " << r.index[e];
      }
    }
  }
  SimplexWork w{};
  std::vector<int32_t> status;
  std::vector<int32_t> active;
};

// Rows 0..2 over columns 0..4; logicals are 5, 6, 7.
std::vector<std::vector<Entry>> three_row_matrix() {
  // As dense rows: (1, 2, 3, 0, -2), (0, -1, 5, 7, 0) and (4, 0, 1, 0, 6).
  return {{{0, 1.0}, {2, 4.0}},
          {{0, 2.0}, {1, -1.0}},
          {{0, 3.0}, {1, 5.0}, {2, 1.0}},
          {{1, 7.0}},
          {{0, -2.0}, {2, 6.0}}};
}

TEST(SpxPartitionRows, MovableEntriesComeFirstWithCrossReferencesKept) {
  struct Case {
    const char* name;
    std::vector<int32_t> status;
    std::vector<int32_t> expectedActive;  // -1: not checked beyond the partition
  };
  // Traced for "mixed": variables 2, 4, 5 and 7 are movable. Row 0 holds 0, 1, 2, 4, 5 and has
  // three of them in front, row 1 holds 1, 2, 3, 6 and has one, row 2 holds 0, 2, 4, 7 and has
  // three.
  const std::vector<Case> cases = {
      // Slack basis, all columns movable: each row keeps its structurals in front.
      {"slack basis", {-1, -2, -3, -1, -1, 0, 1, 2}, {4, 3, 3}},
      // Row 1's columns 1, 2, 3 and its logical are all basic or fixed.
      {"row without movable entries", {-1, 0, 1, -4, -2, 2, -4, -4}, {2, 0, 2}},
      // Every entry movable, logicals included: lengths are kept.
      {"all movable", {-1, -2, -3, -1, -2, -1, -2, -1}, {5, 4, 4}},
      {"mixed", {0, -4, -1, 1, -2, -1, 2, -3}, {3, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowCopyLp lp(3, three_row_matrix());
    PartitionedWork pw(lp, c.status);
    spx_partition_rows(&pw.w);
    pw.expect_partition();
    EXPECT_EQ(pw.active, c.expectedActive);
    lp.expect_cross_references();
  }
}

TEST(SpxPartitionRows, BasisChangesKeepThePartitionCurrent) {
  struct Case {
    const char* name;
    int32_t leaving;
    int32_t leavingNewStatus;
    int32_t entering;
  };
  // Start: columns 0 and 2 basic, column 3 fixed, logical 6 basic.
  const std::vector<int32_t> start = {0, -1, 1, -4, -2, -1, 2, -3};
  const std::vector<Case> cases = {
      {"column for column", 0, SPX_AT_LOWER, 1},
      {"logical leaves to its upper bound", 6, SPX_AT_UPPER, 4},
      {"free logical enters", 2, SPX_AT_LOWER, 7},
      {"leaving variable becomes fixed", 2, SPX_FIXED, 5},
      {"fixed column enters", 0, SPX_AT_UPPER, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowCopyLp lp(3, three_row_matrix());
    PartitionedWork pw(lp, start);
    spx_partition_rows(&pw.w);
    // Plays the basis change by hand: the entering variable inherits the leaving one's basis
    // position. In the first case column 0 gives position 0 to column 1, so row 0 keeps 3 movable
    // entries, row 1 falls from 1 to 0 and row 2 rises from 2 to 3.
    const int32_t position = pw.status[c.leaving];
    pw.w.leaveVar = c.leaving;
    pw.w.enterVar = c.entering;
    // leaveBoundKind carries the entering variable's status from before the change. It has to be
    // read before that status is overwritten below, since the new statuses no longer tell whether
    // the variable was movable or fixed.
    pw.w.leaveBoundKind = pw.status[c.entering];
    pw.status[c.leaving] = c.leavingNewStatus;
    pw.status[c.entering] = position;
    spx_row_partition_update(&pw.w);
    pw.expect_partition();
    lp.expect_cross_references();
  }
}

TEST(SpxPartitionRows, RowCopyWithoutLogicalsIsPartitionedToo) {
  RowCopyLp lp(3, three_row_matrix(), /*logicalsInRows=*/false);
  PartitionedWork pw(lp, {0, -1, 1, -4, -2, -1, 2, -3});
  spx_partition_rows(&pw.w);
  pw.expect_partition();
  // Logical 6 leaves the basis, column 1 enters it.
  const std::vector<int32_t> next = {0, 2, 1, -4, -2, -1, -1, -3};
  // Copied in place, because w.basisStatus points at this storage. Row 1 then has no movable entry
  // left: columns 1 and 2 are basic and column 3 is fixed. The leaving logical has no entry in
  // this row copy, so just column 1 has to change sides.
  std::copy(next.begin(), next.end(), pw.status.begin());
  pw.w.leaveVar = 6;
  pw.w.enterVar = 1;
  pw.w.leaveBoundKind = SPX_AT_LOWER;
  spx_row_partition_update(&pw.w);
  pw.expect_partition();
  lp.expect_cross_references();
}

// ---------------------------------------------------------------------------
// Start basis

struct StartBasis {
  // The fill values 99, -7 and -99 differ from the results the tests expect to be written, so an
  // element the routine leaves alone shows up. The warm start test uses this to see that d is
  // untouched.
  StartBasis(int32_t m, int32_t n)
      : status(static_cast<size_t>(n + m), 99),
        head(static_cast<size_t>(m), -7),
        d(static_cast<size_t>(n + m), -99.0) {}
  void run(RowCopyLp& lp, int32_t phaseMode, const int32_t* given, const std::vector<double>& cost,
           const std::vector<double>& lower, const std::vector<double>& upper) {
    spx_initial_basis(lp.m(), lp.n(), phaseMode, kBndInf, given, status.data(), head.data(),
                      &slackBasis, cost.data(), lower.data(), upper.data(), lp.cols(), d.data(),
                      lp.rows());
  }
  std::vector<int32_t> status;
  std::vector<int32_t> head;
  std::vector<double> d;
  int32_t slackBasis = -5;
};

TEST(SpxInitialBasis, ColdStartTakesStatusesFromBounds) {
  struct Case {
    double lower;
    double upper;
    int32_t phaseMode;
    int32_t expected;
  };
  // The same infinite bounds give free in mode 0 and at lower in mode 3. A column with just an
  // upper bound also starts at lower.
  const std::vector<Case> cases = {
      {2.0, 2.0, 0, SPX_FIXED},
      {0.0, kInf, 0, SPX_AT_LOWER},
      {-kInf, 5.0, 2, SPX_AT_LOWER},
      {-kInf, kInf, 0, SPX_FREE_AT_ZERO},
      {-kBndInf, kBndInf, 1, SPX_FREE_AT_ZERO},
      {-kInf, kInf, 3, SPX_AT_LOWER},
      {-1e14, kInf, 0, SPX_AT_LOWER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lower << " " << c.upper << " mode " << c.phaseMode);
    // One inequality row (logical bounds [0, inf]): no crash.
    RowCopyLp lp(1, {{{0, 1.0}}});
    StartBasis sb(1, 1);
    sb.run(lp, c.phaseMode, nullptr, {3.5, 0.0}, {c.lower, 0.0}, {c.upper, kInf});
    EXPECT_EQ(sb.status[0], c.expected);
    EXPECT_EQ(sb.status[1], 0);
    EXPECT_EQ(sb.head[0], 1);
    EXPECT_EQ(sb.slackBasis, 1);
    EXPECT_EQ(sb.d, (std::vector<double>{3.5, 0.0}));
  }
}

// Row 0 is an equality row holding columns 0, 1 and 2; column 1 also appears
// in row 1, so columns 0 and 2 are the singletons of row 0.
TEST(SpxInitialBasis, CrashSwapsAnEqualityLogicalForTheBestSingleton) {
  struct Case {
    const char* name;
    double cost0, cost1, cost2;
    double upper0, upper2;
    double row0Upper;        // upper bound of row 0's logical: 0 makes it an equality
    int32_t expectedColumn;  // -1 keeps the logical
  };
  // Entering column c with pivot a takes column 1's reduced cost from d1 to d1 - d_c / a. In the
  // third case column 0 would take it from -1 to -1.0002, a small harm, but column 2 with cost 0
  // leaves it unchanged and wins. In the fourth the singletons would take -0.5 to -2.5 or -6.5, so
  // the logical stays.
  const std::vector<Case> cases = {
      {"first singleton, no harm", 4.0, 3.0, 5.0, kInf, kInf, 0.0, 0},
      {"tie keeps the earlier entry", 0.0, 1.0, 0.0, kInf, kInf, 0.0, 0},
      {"small harm allowed, better score wins", 0.0004, -1.0, 0.0, kInf, kInf, 0.0, 2},
      {"both singletons deepen negative costs", 4.0, -0.5, 6.0, kInf, kInf, 0.0, -1},
      {"bounded singletons are no candidates", 4.0, 3.0, 5.0, 10.0, 1e14, 0.0, -1},
      {"inequality row is left alone", 4.0, 3.0, 5.0, kInf, kInf, kInf, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowCopyLp lp(2, {{{0, 2.0}}, {{0, 1.0}, {1, 1.0}}, {{0, 1.0}}});
    StartBasis sb(2, 3);
    const std::vector<double> cost = {c.cost0, c.cost1, c.cost2, 0.0, 0.0};
    sb.run(lp, 0, nullptr, cost, {0.0, 0.0, 0.0, 0.0, 0.0},
           {c.upper0, kInf, c.upper2, c.row0Upper, kInf});
    if (c.expectedColumn < 0) {
      EXPECT_EQ(sb.slackBasis, 1);
      EXPECT_EQ(sb.head, (std::vector<int32_t>{3, 4}));
      EXPECT_EQ(sb.status[3], 0);
      EXPECT_EQ(sb.d, cost);
      continue;
    }
    const int32_t col = c.expectedColumn;
    const double a = col == 0 ? 2.0 : 1.0;
    EXPECT_EQ(sb.slackBasis, 0);
    EXPECT_EQ(sb.head, (std::vector<int32_t>{col, 4}));
    EXPECT_EQ(sb.status[col], 0);
    EXPECT_EQ(sb.status[3], SPX_FIXED);
    EXPECT_EQ(sb.status[4], 1);
    // Row 0 priced out by the entering column: every other entry of the row,
    // the logical included, moves by a_0i d_c / a_0c; the column keeps its own.
    std::vector<double> expected = cost;
    // In the first case d_c / a is 4 / 2 = 2, which takes column 1 from 3 to 1, column 2 from 5 to
    // 3 and the logical from 0 to -2.
    expected[1] -= 1.0 * cost[col] / a;
    expected[col == 0 ? 2 : 0] -= (col == 0 ? 1.0 : 2.0) * cost[col] / a;
    expected[3] -= 1.0 * cost[col] / a;
    for (size_t j = 0; j < expected.size(); ++j) EXPECT_DOUBLE_EQ(sb.d[j], expected[j]) << j;
  }
}

TEST(SpxInitialBasis, WarmStartRenumbersBasicPositionsInVariableOrder) {
  RowCopyLp lp(3, three_row_matrix());
  StartBasis sb(3, 5);
  // Basic: variables 0 (given position 2), 3 (0) and 6 (1). Column 2 has
  // equal bounds, column 4 and logical 7 are free.
  const std::vector<int32_t> given = {2, -1, -1, 0, -2, -2, 1, -1};
  const std::vector<double> lower = {0, 0, 3, 0, -kInf, 0, 0, -kBndInf};
  const std::vector<double> upper = {kInf, 9, 3, kInf, kInf, kInf, 0, kBndInf};
  const std::vector<double> before = sb.d;
  // The given positions 2, 0, 1 of variables 0, 3, 6 become 0, 1, 2. Nonbasic statuses are
  // corrected by the bounds: column 2 turns fixed, 4 and 7 turn free, and logical 5 keeps its
  // at-upper status. Logical 6 has equal bounds too but stays basic.
  sb.run(lp, 0, given.data(), std::vector<double>(8, 1.0), lower, upper);
  EXPECT_EQ(sb.slackBasis, 0);
  EXPECT_EQ(sb.head, (std::vector<int32_t>{0, 3, 6}));
  EXPECT_EQ(sb.status, (std::vector<int32_t>{0, -1, -4, 1, -3, -2, 2, -3}));
  EXPECT_EQ(sb.d, before);
}

TEST(SpxInitialBasis, WarmStartFromAMalformedStatusArrayStaysInsideTheBasis) {
  RowCopyLp lp(2, {{{0, 1.0}}, {{1, 1.0}}, {{0, 1.0}, {1, 1.0}}});
  const std::vector<double> lower = {0, 1, -kInf, 0, 0};
  const std::vector<double> upper = {kInf, 1, kInf, kInf, kInf};
  {
    SCOPED_TRACE("more basic variables than rows");
    StartBasis sb(2, 3);
    // Five variables claim two positions. The first two in variable order get them; the others
    // become nonbasic by their bounds, so the free column 2 ends at -3 and both logicals at lower.
    const std::vector<int32_t> given = {0, 1, 0, 1, 0};
    sb.run(lp, 0, given.data(), std::vector<double>(5, 0.0), lower, upper);
    EXPECT_EQ(sb.head, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(sb.status, (std::vector<int32_t>{0, 1, -3, -1, -1}));
  }
  {
    SCOPED_TRACE("fewer basic variables than rows");
    StartBasis sb(2, 3);
    // Column 2 takes position 0, and the open position goes to the first logical, variable 3.
    // Column 1 has equal bounds, so its at-lower status becomes fixed.
    const std::vector<int32_t> given = {-1, -1, 0, -1, -1};
    sb.run(lp, 0, given.data(), std::vector<double>(5, 0.0), lower, upper);
    EXPECT_EQ(sb.head, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(sb.status, (std::vector<int32_t>{-1, -4, 0, 1, -1}));
  }
}

}  // namespace
