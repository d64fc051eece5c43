// The GUB pass on small rows as printed: the big-coefficient and knapsack
// strengthening, the fixing by row classes and the row analysis against
// GUB rows, each case read back from the copy and the copy checked after
// every call (both matrices agree, counts and activities recount, rows
// sorted).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include "pnplib/lp/mippresl_matrix.h"
#include <string>
#include <vector>

#include "clib/base/lmatrix.h"
#include "mip_work.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bnbgraph.h"
#include "pnplib/mip/mipgub.h"
#include "pnplib/mip/mippre.h"
#include "pnplib/mip/mippre_edit.h"
#include "test_lcg.h"

namespace {

using presolvetest::Col;
using presolvetest::MipWork;
using presolvetest::WorkLp;

// A row as a case writes it. The pairs in e are (column, coefficient) in any order, since make_lp
// scatters them by column: a plant-location row may list column 0 last and still prints with x0
// first.
struct RowSpec {
  char type;
  double rhs;
  std::vector<std::pair<int, double>> e;
};
// Three values in braces give an integer column; a continuous one has to say false as the fourth.
struct ColSpec {
  double cost, lower, upper;
  bool integer = true;
};

// Turns the row-wise cases into the column-wise lists WorkLp holds. The sense letters go to
// *types, whose buffer the result points into, so that string has to outlive the returned LP and
// must not be changed after the call.
WorkLp make_lp(const std::vector<ColSpec>& cols, const std::vector<RowSpec>& rows,
               std::string* types) {
  WorkLp lp{1, nullptr, {}, {}};
  for (const RowSpec& r : rows) {
    types->push_back(r.type);
    lp.b.push_back(r.rhs);
  }
  for (size_t j = 0; j < cols.size(); ++j) {
    Col c{cols[j].cost, cols[j].lower, cols[j].upper, {}};
    // Rows are walked in ascending order, so each column's entries come out sorted by row. With
    // rows {x0, x1} and {x0, x2}, column 0 gets its entries for rows 0 and 1 in that order.
    for (size_t i = 0; i < rows.size(); ++i)
      for (auto [col, v] : rows[i].e)
        if (col == static_cast<int>(j)) c.e.push_back({static_cast<int>(i), v});
    lp.cols.push_back(c);
  }
  // Taken after the last push_back, because growing the string may move its buffer and leave an
  // earlier pointer dangling.
  lp.types = types->c_str();
  return lp;
}

// One small model, its working copy and the pass state tied to that copy. ps holds pointers into
// m, so a copied Fixture would still work on the members of the one it was copied from; each case
// builds its own in place. extra and extra_rows are handed to MipWork as the room to grow: cases
// that expect a longer row or a new link row depend on them.
struct Fixture {
  Fixture(const std::vector<ColSpec>& cols, const std::vector<RowSpec>& rows, int extra = 32,
          int32_t extra_rows = 0)
      : lp(make_lp(cols, rows, &types)), m(lp, ints_of(cols), extra, extra_rows) {
    // The pass functions that take only &ps reach the copy, the undo record, the parameters and
    // the counts through these four pointers.
    ps.work = &m.w;
    ps.record = &m.pw.record_;
    ps.mip = &m.params_;
    ps.counts = &m.counts;
    const int32_t n = static_cast<int32_t>(cols.size());
    // The group marks start at zero and have to be zero again after each pass call; check() tests
    // that.
    ps.group_of.assign(n + 1, 0);
    ps.fixed_cols.assign(3 * n + 8, 0);
    ps.merge_list.assign(n + 8, 0);
  }
  // The indices of the integer columns, ascending. It is static because it is called in the
  // initialiser list, before the members of the fixture exist.
  static std::vector<int32_t> ints_of(const std::vector<ColSpec>& cols) {
    std::vector<int32_t> out;
    for (size_t j = 0; j < cols.size(); ++j)
      if (cols[j].integer) out.push_back(static_cast<int32_t>(j));
    return out;
  }
  // The row as printed: "2x0 + 1x1 <= 2" over its live entries.
  std::string row(int32_t i) const {
    const BbLpData& l = m.pw.lp_;
    // The flag is tested first: a dropped row may still have entries in the matrix, and they no
    // longer mean anything.
    if ((l.row_flags[i] & BB_ROW_DROPPED) != 0) return "removed";
    // live_row gives a dense vector indexed by column, so terms print in column order whatever the
    // order of the case. {2, 0, 1} with sense L and right-hand side 2 prints "2x0 + 1x2 <= 2"; a
    // negative coefficient prints as "1x0 + -1x1".
    const std::vector<double> a = presolvetest::live_row(m, i);
    std::string s;
    for (size_t j = 0; j < a.size(); ++j) {
      if (a[j] == 0.0) continue;
      char buf[64];
      // %g keeps six significant digits, so 1.99999999 prints as 2 and the text comparisons
      // forgive rounding noise, but they also cannot see a difference that small.
      std::snprintf(buf, sizeof buf, "%s%gx%zu", s.empty() ? "" : " + ", a[j], j);
      s += buf;
    }
    const char* op = l.row_sense[i] == BB_SENSE_L ? " <= " : l.row_sense[i] == BB_SENSE_G ? " >= " : " = ";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", m.w.row_rhs[i]);
    return s + op + buf;
  }
  // The copy is sound: matrices, counts, activities, sorted rows.
  void check() {
    // The checker answers 1 for a sound copy; otherwise f names the kind of fault and where it
    // sits, which goes into the failure message.
    MippreCopyFault f{};
    EXPECT_EQ(mippre_check_copy(&m.w, &m.counts, &f), 1)
        << "fault " << f.kind << " at " << f.index << "/" << f.other;
    const LMatrix* rm = m.pw.lp_.row_matrix;
    for (int32_t i = 0; i < rm->nvec; ++i) {
      // Starting at -1 lets column 0 come first. The comparison is strict, so a column stored
      // twice in a row fails as well as one out of order.
      int32_t last = -1;
      for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
        // A zero value marks an empty slot, whose column index is stale and takes no part in the
        // ordering.
        if (rm->value[k] == 0.0) continue;
        EXPECT_GT(rm->index[k], last) << "row " << i << " not sorted";
        last = rm->index[k];
      }
    }
    // A mark left behind would make the next row analysed see a column as already grouped.
    for (int32_t v : ps.group_of) EXPECT_EQ(v, 0);
  }
  // The value of a fixed column, or -1 while it is live. A negative col_nrows says that the column
  // has left, and its lower bound then holds the value. A column substituted out also has a
  // negative col_nrows, so for such a column the result is no fixed value; those cases test
  // col_nrows themselves.
  int32_t fixed_at(int32_t j) const {
    return m.w.col_nrows[j] < 0 ? static_cast<int32_t>(m.w.col_lower[j]) : -1;
  }
  // Runs the whole "spg" pass and checks the copy. With classify_first at 0 the pass works on the
  // row classes already in the copy, which lets a test set them by hand or keep outdated ones.
  int detect(int level_flag = 1, int classify_first = 1) {
    int32_t swept = 0;

    const int r = mipgub_detect_gub_rows(&m.w, &m.pw.record_, &m.params_, &m.counts,
                                         classify_first, level_flag, 0, -1, &swept);
    swept_out = swept;
    check();
    return r;
  }

  // Brings the copy to the state the single-row functions expect. The rows are classified first,
  // because the membership lists are built from the classes. A class set by hand before this call
  // is overwritten, so tests that want their own classes set them afterwards.
  void prepare() {
    int32_t st = 0;
    std::vector<int32_t> ii(4 * (m.pw.lp_.ncols + m.pw.lp_.nrows) + 8);
    std::vector<double> dd(4 * (m.pw.lp_.ncols + m.pw.lp_.nrows) + 8);
    mippresl_classify_rows(&m.w, &m.params_, ii.data(), dd.data(), &st);
    ps.level_flag = 1;
    mipgub_build_memberships(&ps);
  }
  // Stricter than check(): besides a sound copy, the scratch arrays of the pass have to be back at
  // zero. They are shared from row to row, so a leftover score or position would distort the
  // analysis of the next row.
  void check_marks() {
    check();
    EXPECT_EQ(mipgub_check_state(&ps), 1);
    for (int32_t v : ps.score) EXPECT_EQ(v, 0);
    for (int32_t v : ps.counter) EXPECT_EQ(v, 0);
    for (int32_t v : ps.col_pos) EXPECT_EQ(v, 0);
  }
  // Row r analysed alone against the GUB rows of the classified copy.
  int analyse(int32_t r, int late_mode = 0, int candidate = 0) {
    // Classes and memberships are rebuilt on each call, so an earlier change to the copy cannot
    // leave them outdated here.
    prepare();
    GubRowContext cx;
    const int res = mipgub_reduce_row_by_gubs(&ps, &cx, r, late_mode, candidate);
    check_marks();
    return res;
  }
  // The GUB membership pass "sg2" on the classified copy.
  int membership(int32_t level, int rule_b) {
    // The pass is told to classify first. The test of a GUB row that went stale calls the function
    // directly with 0 instead.
    const int r = mipgub_reduce_by_gub_membership(&m.w, &m.pw.record_, &m.params_, &m.counts, 1,
                                                  0, level, rule_b);
    check();
    return r;
  }
  // The set-row pass "sg3".
  int set_rows(int classify_first = 1) {
    const int r = mipgub_reduce_by_set_rows(&m.w, &m.pw.record_, &m.params_, &m.counts,
                                            classify_first, 0);
    check();
    return r;
  }
  // The plant-location step on row r.
  int plant(int32_t r) {
    prepare();
    const int res = mipgub_reduce_plant_location_row(&ps, r);
    check_marks();
    return res;
  }

  // The order of these members matters: they are initialised from top to bottom, make_lp fills
  // types while lp is being built, and m is built from lp. Moving types below lp would have
  // make_lp write to a string that does not exist yet.
  std::string types;
  WorkLp lp;
  MipWork m;
  GubPassState ps;
  // Stays -1 until detect() stores the sweep count of the pass.
  int32_t swept_out = -1;
};

// A loose row over every column that keeps each column in two rows at
// least, so that no singleton follow-up takes the small models apart.
void add_filler(std::vector<RowSpec>* rows, size_t ncols) {
  // The coefficients are 7, 8, 9 and so on, so over binaries the row cannot bind up to nine
  // columns: 7 + ... + 15 = 99, below 100. With a tenth column the sum is 115 and the filler would
  // start to cut off points, so a larger model needs a larger right-hand side.
  RowSpec filler{'L', 100, {}};
  for (size_t j = 0; j < ncols; ++j) filler.e.push_back({static_cast<int>(j), 7.0 + j});
  rows->push_back(filler);
}

// A binary without cost: the objective gives no reason to keep it at either bound, so a test may
// expect it to be fixed by its rows alone.
const ColSpec kBin{0, 0, 1};
ColSpec bin(double cost) { return ColSpec{cost, 0, 1}; }

// Each rewritten row keeps its 0-1 points. x + 3y <= 3 excludes just x = y = 1, which is what x +
// y <= 1 says. In -x + 2y >= -1 the row holds for y = 0 and for y = 1 alike, so y can go. In x1 +
// x2 + 5y >= 2 a y at 1 satisfies the row with 2 as well as with 5.
TEST(MipGubRows, BigCoefficientCutToTheRightHandSide) {
  struct Case {
    const char* name;
    RowSpec row;
    int result;
    std::string after;
    int cls;
  };
  const std::vector<Case> cases = {
      {"x + 3y <= 3 becomes a GUB row", {'L', 3, {{0, 1}, {1, 3}}}, 1, "1x0 + 1x1 <= 1", RC_GUB},
      {"x1 + x2 + 5y >= 2 becomes a plant-location row", {'G', 2, {{0, 1}, {1, 1}, {2, 5}}}, 1,
       "1x0 + 1x1 + 2x2 >= 2", RC_PLANTLOC},
      {"x + 3y >= 1 becomes a GUB row read negated", {'G', 1, {{0, 1}, {1, 3}}}, 1,
       "1x0 + 1x1 >= 1", RC_GUB_REV},
      {"-x + 2y >= -1 drops y", {'G', -1, {{0, -1}, {1, 2}}}, 1, "-1x0 >= -1", RC_KNAP_ONE},
      {"an equality is left", {'E', 1, {{0, 1}, {1, 3}}}, 0, "1x0 + 3x1 = 1", RC_KNAP_ONE},
      {"two big coefficients are left", {'L', 3, {{0, 2}, {1, 3}}}, 0, "2x0 + 3x1 <= 3", RC_KNAP_ONE},
      {"a big coefficient within the right-hand side is left", {'G', 3, {{0, 1}, {1, 3}}}, 0,
       "1x0 + 3x1 >= 3", RC_KNAP_ONE},
      {"a negative right-hand side in >= form is left", {'G', -2, {{0, 1}, {1, 3}}}, 0,
       "1x0 + 3x1 >= -2", RC_KNAP_ONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f({kBin, kBin, kBin}, {c.row});
    // No classification runs here; the class is set by hand, so the cases that are left alone have
    // to show this same class afterwards and the others their new one.
    f.m.pw.lp_.row_type[0] = RC_KNAP_ONE;
    EXPECT_EQ(mipgub_reduce_big_coefficient(0, &f.m.w, &f.m.params_, &f.m.counts), c.result);
    EXPECT_EQ(f.row(0), c.after);
    EXPECT_EQ(f.m.pw.lp_.row_type[0], c.cls);
    f.check();
  }
}

// The cut works on the excess, the coefficient sum minus the right-hand side. 5x0 + 2x1 <= 6 has
// excess 1: cutting 5 to 1 takes 4 off the right-hand side and cutting 2 to 1 takes 1 more,
// leaving x0 + x1 <= 1. For 4, 1.5, 1.5 <= 4 the excess is 3, which gives 3, 1.5, 1.5 <= 3 first
// and 2, 1, 1 <= 2 on the next call.
TEST(MipGubRows, KnapsackRowsStrengthened) {
  struct Case {
    const char* name;
    RowSpec row;
    std::vector<int> results;  // of the successive calls
    std::string after;
  };
  const std::vector<Case> cases = {
      {"coefficients cut to the excess", {'L', 6, {{0, 5}, {1, 2}}}, {1, 0}, "1x0 + 1x1 <= 1"},
      {"rewritten with K and 1", {'L', 3, {{0, 3}, {1, 3}, {2, 1.5}, {3, 1.5}}}, {1, 0},
       "2x0 + 2x1 + 1x2 + 1x3 <= 2"},
      {"small sum not above the count: left", {'L', 3, {{0, 3}, {1, 3}, {2, 0.5}, {3, 0.5}}}, {0},
       "3x0 + 3x1 + 0.5x2 + 0.5x3 <= 3"},
      {"unit big coefficients: rewritten", {'L', 1, {{0, 1}, {1, 1}, {2, 0.5}, {3, 0.5}}}, {1, 0},
       "2x0 + 2x1 + 1x2 + 1x3 <= 2"},
      {"tightened, then rewritten", {'L', 4, {{0, 4}, {1, 1.5}, {2, 1.5}}}, {1, 1, 0},
       "2x0 + 1x1 + 1x2 <= 2"},
      {"a >= row comes out as <=", {'G', -3, {{0, -3}, {1, -3}, {2, -1.5}, {3, -1.5}}}, {1, 0},
       "2x0 + 2x1 + 1x2 + 1x3 <= 2"},
      {"an equality is left", {'E', 3, {{0, 3}, {1, 3}, {2, 1.5}, {3, 1.5}}}, {0},
       "3x0 + 3x1 + 1.5x2 + 1.5x3 = 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f({kBin, kBin, kBin, kBin}, {c.row});
    f.m.pw.lp_.row_type[0] = RC_KNAP;
    // The calls run on the same copy one after another. The closing 0 shows that the row has come
    // to rest: a function that kept reporting changes would keep its caller sweeping.
    for (int expected : c.results) EXPECT_EQ(mipgub_strengthen_knapsack_row(&f.ps, 0), expected);
    EXPECT_EQ(f.row(0), c.after);
    f.check();
  }
}

// x0 needs 5 where the row allows 4, so it can only be 0, and the fixing has to leave a record
// from which postsolve can restore it.
TEST(MipGubRows, KnapsackFixingLeavesItsUndoRecord) {
  Fixture f({kBin, kBin, kBin}, {{'L', 4, {{0, 5}, {1, 3}, {2, 3}}}});
  f.m.pw.lp_.row_type[0] = RC_KNAP;
  EXPECT_EQ(mipgub_strengthen_knapsack_row(&f.ps, 0), 1);
  EXPECT_EQ(f.fixed_at(0), 0);
  const PresolveRecord& rec = f.m.pw.record_;
  // An ASSERT, because the next line reads three entries of the stack and must not run when fewer
  // were written.
  ASSERT_EQ(rec.int_count, 3);
  EXPECT_EQ(std::vector<int32_t>(rec.int_stack, rec.int_stack + 3), (std::vector<int32_t>{0, 0, 4}));
  f.check();
}

// A fixing whose undo record cannot be stored changes nothing and answers 3.
TEST(MipGubRows, KnapsackFixingWithoutUndoRoomChangesNothing) {
  Fixture f({kBin, kBin, kBin}, {{'L', 4, {{0, 5}, {1, 3}, {2, 3}}}});
  f.m.pw.lp_.row_type[0] = RC_KNAP;
  PresolveRecord& rec = f.m.pw.record_;
  rec.int_count = rec.int_cap;  // a full stack that must grow for the record
  // The failure switch lives outside the fixture, so it is turned off right after the call; left
  // on, it would reach into the tests that follow.
  mippresl_fail_growth_after(1);
  EXPECT_EQ(mipgub_strengthen_knapsack_row(&f.ps, 0), 3);
  mippresl_fail_growth_after(0);
  // The count was raised without any entries being written, so it goes back to 0 before anything
  // could read them as records.
  rec.int_count = 0;
  EXPECT_EQ(f.fixed_at(0), -1);
  EXPECT_EQ(f.m.w.col_upper[0], 1.0);
  f.check();
}

// A column may be fixed when moving it one way can neither break a row nor worsen the objective.
// Down is free in <= GUB rows, up in covering rows and for the big column of a plant-location row;
// an equality blocks both ways. The other columns carry costs that pull against their rows, so
// that x0 is the one under test.
TEST(MipGubRows, FixingByRowClasses) {
  struct Case {
    const char* name;
    std::vector<ColSpec> cols;
    std::vector<RowSpec> rows;
    int obj_sense;
    int32_t fixed0;  // x0 afterwards: -1 left, else its value
  };
  const std::vector<Case> cases = {
      {"only in <= GUB rows, no cost: 0", {kBin, bin(-1), bin(-1)},
       {{'L', 1, {{0, 1}, {1, 1}}}, {'L', 1, {{0, 1}, {2, 1}}}}, 1, 0},
      {"a negative cost keeps it", {bin(-1), bin(-1), bin(-1)},
       {{'L', 1, {{0, 1}, {1, 1}}}, {'L', 1, {{0, 1}, {2, 1}}}}, 1, -1},
      {"maximising a positive cost keeps it", {bin(1), bin(1), bin(1)},
       {{'L', 1, {{0, 1}, {1, 1}}}, {'L', 1, {{0, 1}, {2, 1}}}}, -1, -1},
      {"an equality GUB row keeps it", {kBin, bin(-1), bin(-1)},
       {{'E', 1, {{0, 1}, {1, 1}}}, {'L', 1, {{0, 1}, {2, 1}}}}, 1, -1},
      {"only in covering rows, no cost: 1", {kBin, bin(1), bin(1)},
       {{'G', 1, {{0, 1}, {1, 1}}}, {'G', 1, {{0, 1}, {2, 1}}}}, 1, 1},
      {"the big column of its plant-location rows: 1", {kBin, bin(1), bin(1), bin(1)},
       {{'L', 0, {{1, 1}, {2, 1}, {3, 1}, {0, -3}}}}, 1, 1},
      {"a knapsack row keeps it", {kBin, bin(-1), bin(-1)},
       {{'L', 1, {{0, 1}, {1, 1}}}, {'L', 4, {{0, 3}, {1, 2}, {2, 2}}}}, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.cols, c.rows);
    // Set before the pass runs, since it decides which way a cost pulls: a cost of +1 keeps x0 up
    // when maximising just as -1 does when minimising.
    f.m.pw.lp_.obj_sense = c.obj_sense;
    f.detect();
    EXPECT_EQ(f.fixed_at(0), c.fixed0);
  }
}

// A GUB row lets a group add its largest coefficient instead of its sum. With x0 + x1 <= 1, x0 +
// x1 + 3x2 <= 4 reaches at most 1 + 3 and is redundant. In x0 + 3x1 + 10x2 <= 12 an x2 at 1 leaves
// room 2, so x0 may rise to 2. With right-hand side 10 there is no room, and x2 is cut by 7
// instead, giving x0 + 3x1 + 3x2 <= 3.
TEST(MipGubRows, RowAnalysisAgainstGubRows) {
  struct Case {
    const char* name;
    std::vector<ColSpec> cols;
    std::vector<RowSpec> rows;  // the row analysed first; a filler row is added last
    int result;
    std::vector<std::string> after;  // the rows as printed afterwards
    std::vector<int32_t> fixed;      // per column: -1 live, else its value
  };
  // At most 0.5, so it cannot meet a right-hand side of 1 alone: x0 + x1 + x3 >= 1 then forces one
  // of the two binaries to 1.
  const ColSpec cont_half{0, 0, 0.5, false};
  const std::vector<Case> cases = {
      {"a GUB row inside the analysed one leaves", {kBin, kBin, kBin},
       {{'L', 1, {{0, 1}, {1, 1}, {2, 1}}}, {'L', 1, {{0, 1}, {1, 1}}}}, 1,
       {"1x0 + 1x1 + 1x2 <= 1", "removed"}, {-1, -1, -1}},
      {"of two identical GUB rows one leaves", {kBin, kBin},
       {{'L', 1, {{0, 1}, {1, 1}}}, {'L', 1, {{0, 1}, {1, 1}}}}, 1, {"1x0 + 1x1 <= 1", "removed"},
       {-1, -1}},
      {"a GUB row inside a larger one is redundant", {kBin, kBin, kBin},
       {{'L', 1, {{0, 1}, {1, 1}}}, {'L', 1, {{0, 1}, {1, 1}, {2, 1}}}}, 1,
       {"removed", "1x0 + 1x1 + 1x2 <= 1"}, {-1, -1, -1}},
      {"at most one of two and of their complements: an equality", {kBin, kBin},
       {{'L', 1, {{0, 1}, {1, 1}}}, {'L', -1, {{0, -1}, {1, -1}}}}, 1,
       {"removed", "-1x0 + -1x1 = -1"}, {-1, -1}},
      {"three columns and their complements: infeasible", {kBin, kBin, kBin},
       {{'L', 1, {{0, 1}, {1, 1}, {2, 1}}}, {'L', -2, {{0, -1}, {1, -1}, {2, -1}}}}, -1, {}, {}},
      {"a row the group keeps below its side leaves", {kBin, kBin, kBin},
       {{'L', 4, {{0, 1}, {1, 1}, {2, 3}}}, {'L', 1, {{0, 1}, {1, 1}}}}, 1,
       {"removed", "1x0 + 1x1 <= 1"}, {-1, -1, -1}},
      {"a forced group: the GUB row's other literal goes, the GUB row is an equality",
       {kBin, kBin, kBin, cont_half},
       {{'G', 1, {{0, 1}, {1, 1}, {3, 1}}}, {'L', 1, {{0, 1}, {1, 1}, {2, 1}}}}, 1,
       {"removed", "1x0 + 1x1 = 1"}, {-1, -1, 0, -1}},
      {"a member lifted to the room its group leaves", {kBin, kBin, kBin},
       {{'L', 12, {{0, 1}, {1, 3}, {2, 10}}}, {'L', 1, {{0, 1}, {1, 1}}}}, 1,
       {"2x0 + 3x1 + 10x2 <= 12", "1x0 + 1x1 <= 1"}, {-1, -1, -1}},
      {"no room for the group: the single column's coefficient is reduced instead",
       {kBin, kBin, kBin},
       {{'L', 10, {{0, 1}, {1, 3}, {2, 10}}}, {'L', 1, {{0, 1}, {1, 1}}}}, 1,
       {"1x0 + 3x1 + 3x2 <= 3", "1x0 + 1x1 <= 1"}, {-1, -1, -1}},
      {"an exactly-one group of one coefficient leaves the row", {kBin, kBin, kBin, kBin},
       {{'L', 5, {{0, 3}, {1, 3}, {2, 2}, {3, 2}}}, {'E', 1, {{0, 1}, {1, 1}}}}, 2,
       {"2x2 + 2x3 <= 2", "1x0 + 1x1 = 1"}, {-1, -1, -1, -1}},
      {"the same with a complemented member", {kBin, kBin, kBin, kBin},
       {{'L', 2, {{0, 3}, {1, -3}, {2, 2}, {3, 2}}}, {'E', 0, {{0, 1}, {1, -1}}}}, 2,
       {"2x2 + 2x3 <= 2", "1x0 + -1x1 = 0"}, {-1, -1, -1, -1}},
      {"a member that cannot be 1 is fixed", {kBin, kBin, kBin},
       {{'L', 4, {{0, 1}, {1, 5}, {2, 3}}}, {'L', 1, {{0, 1}, {1, 1}}}}, 1,
       {"1x0 + 3x2 <= 4", "1x0 <= 1"}, {-1, 0, -1}},
      {"one group that cannot take a member: its members go to 0", {kBin, kBin, cont_half},
       {{'L', 1, {{0, 2}, {1, 3}, {2, 1}}}, {'L', 1, {{0, 1}, {1, 1}}}}, 1, {}, {0, 0, -1}},
      {"the greedy cover takes the best-scoring GUB row", {kBin, kBin, kBin, kBin, kBin},
       {{'L', 6, {{0, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 1}}}, {'L', 1, {{0, 1}, {1, 1}, {2, 1}}},
        {'L', 1, {{2, 1}, {3, 1}}}}, 1,
       {"2x0 + 3x1 + 4x2 + 4x3 + 1x4 <= 5"}, {-1, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RowSpec> rows = c.rows;
    // The filler goes in last, so the analysed row stays row 0 and the printed rows of a case keep
    // their indices.
    add_filler(&rows, c.cols.size());
    Fixture f(c.cols, rows);
    const int r = f.analyse(0);
    // After a proof of infeasibility the copy is given up, so neither its rows nor its fixings are
    // compared.
    if (c.result < 0) {
      EXPECT_LT(r, 0);
      continue;
    }
    EXPECT_EQ(r, c.result);
    // A case may list fewer rows than the model has; the ones it leaves out, such as the filler,
    // are not compared.
    for (size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(f.row(static_cast<int32_t>(i)), c.after[i]);
    for (size_t j = 0; j < c.fixed.size(); ++j)
      EXPECT_EQ(f.fixed_at(static_cast<int32_t>(j)), c.fixed[j]) << "column " << j;
  }
}

// A literal may join a GUB row when it conflicts with each literal already there. Here row 1 sets
// x4 against x0 and x1, and row 2 sets it against x2 and x3, so x4 joins and both covers say
// nothing new. A joining complement 1 - x4 brings its constant along, which takes the right-hand
// side from 1 to 0. In the third case the cover speaks of x0 and x1 at 0, which is no conflict
// with x0 and x1 at 1.
TEST(MipGubRows, GubRowExtendedByTheLiteralsItsCoversShare) {
  struct Case {
    const char* name;
    std::vector<RowSpec> rows;
    int extra;
    int result;
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      {"x4 conflicts with every literal: it joins, both covers follow",
       {{'L', 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}}, {'L', 1, {{0, 1}, {1, 1}, {4, 1}}},
        {'L', 1, {{2, 1}, {3, 1}, {4, 1}}}}, 32, 1,
       {"1x0 + 1x1 + 1x2 + 1x3 + 1x4 <= 1", "removed", "removed"}},
      {"the complement of x4 joins and the right-hand side drops",
       {{'L', 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}}, {'L', 0, {{0, 1}, {1, 1}, {4, -1}}},
        {'L', 0, {{2, 1}, {3, 1}, {4, -1}}}}, 32, 1,
       {"1x0 + 1x1 + 1x2 + 1x3 + -1x4 <= 0", "removed", "removed"}},
      {"a cover over complements of the row's literals: no extension",
       {{'L', 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}}, {'L', -1, {{0, -1}, {1, -1}, {4, 1}}},
        {'L', 1, {{2, 1}, {3, 1}, {4, 1}}}}, 32, 1, {}},
      {"no free slot: nothing changes",
       {{'L', 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}}, {'L', 1, {{0, 1}, {1, 1}, {4, 1}}},
        {'L', 1, {{2, 1}, {3, 1}, {4, 1}}}}, 0, 0,
       {"1x0 + 1x1 + 1x2 + 1x3 <= 1", "1x0 + 1x1 + 1x4 <= 1", "1x2 + 1x3 + 1x4 <= 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RowSpec> rows = c.rows;
    add_filler(&rows, 5);
    // The extended row needs one more slot, so c.extra decides whether the extension can be stored
    // at all; with 0 the row has to stay as it was.
    Fixture f({kBin, kBin, kBin, kBin, kBin}, rows, c.extra);
    EXPECT_EQ(f.analyse(0), c.result);
    for (size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(f.row(static_cast<int32_t>(i)), c.after[i]);
    // x4 never enters through covers that speak of other literals.
    if (c.after.empty()) {
      EXPECT_EQ(f.row(0).find("x4"), std::string::npos) << f.row(0);
    }
  }
}

// The equality replaces the literals it shares with the cover by 1 minus its remaining ones. x0 +
// x1 + x2 = 1 - x3 turns x0 + x1 + x2 + x4 <= 1 into 1 - x3 + x4 <= 1, that is -x3 + x4 <= 0. An
// inequality gives no such replacement, hence the case that is left alone.
TEST(MipGubRows, EqualityGubRowSubstitutedIntoItsCover) {
  struct Case {
    const char* name;
    int32_t ncols;
    std::vector<RowSpec> rows;
    int late_mode;
    int result;
    std::string cover_after;  // row 1
    int cover_class;
  };
  const std::vector<Case> cases = {
      {"x0 + x1 + x2 + x3 = 1 into x0 + x1 + x2 + x4 <= 1", 5,
       {{'E', 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}}, {'L', 1, {{0, 1}, {1, 1}, {2, 1}, {4, 1}}}}, 0,
       4, "-1x3 + 1x4 <= 0", RC_GKNAP},
      {"the same row as <= is never substituted", 5,
       {{'L', 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}}, {'L', 1, {{0, 1}, {1, 1}, {2, 1}, {4, 1}}}}, 0,
       0, "1x0 + 1x1 + 1x2 + 1x4 <= 1", RC_GUB},
      {"two other literals: only in late mode", 9,
       {{'E', 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}},
        {'L', 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {8, 1}}}}, 1, 4,
       "-1x6 + -1x7 + 1x8 <= 0", RC_GKNAP},
      {"two other literals outside late mode: left", 9,
       {{'E', 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}},
        {'L', 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {8, 1}}}}, 0, 0,
       "1x0 + 1x1 + 1x2 + 1x3 + 1x4 + 1x5 + 1x8 <= 1", RC_GUB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RowSpec> rows = c.rows;
    add_filler(&rows, c.ncols);
    Fixture f(std::vector<ColSpec>(c.ncols, kBin), rows);
    EXPECT_EQ(f.analyse(0, c.late_mode), c.result);
    EXPECT_EQ(f.row(1), c.cover_after);
    EXPECT_EQ(f.m.pw.lp_.row_type[1], c.cover_class);
    // A substitution also leaves its mark in the pass state: a sweep is put off and entry 1 of the
    // GUB row list drops below minus the row count. The rewritten cover is a knapsack row now and
    // may no longer be used as a GUB row.
    if (c.result == 4) {
      EXPECT_EQ(f.ps.deferred_sweep, 1);
      EXPECT_LT(f.ps.gub_row_list[1], -f.m.pw.lp_.nrows);
    }
  }
}

// The bound tightening on a hand-set context of one integer column x0 with
// coefficient a in row 0: the rounding of implied bounds, the infeasibility
// margin and the equality test.
TEST(MipGubRows, BoundTighteningTables) {
  // The implied bounds follow from the formula at the table. 12.9999995 / 1 - 10 = 2.9999995 is
  // within the tolerance of 3 and rounds up to it, while 2.7 rounds down to 2. With a = -1 a lower
  // bound comes out: 10 - 7.5 = 2.5, rounded up to 3. The case with a = 1e-5 gives about 1e9, too
  // large to be used.
  struct Case {
    const char* name;
    char sense;
    double a;
    double slack_min, slack_max;
    int result;
    int32_t lower, upper;  // x0's integer bounds afterwards
    int equality;          // the row became an equality
  };
  // x0 in [-10, 10]; a > 0 on a <= row: upper bound slack_min / a - 10.
  const std::vector<Case> cases = {
      {"2.9999995 rounds to 3", 'L', 1, 12.9999995, -30, 0, -10, 3, 0},
      {"2.7 rounds to 2", 'L', 1, 12.7, -30, 0, -10, 2, 0},
      {"-2.5 rounds to -3", 'L', 1, 7.5, -30, 0, -10, -3, 0},
      {"lower 2.5 rounds to 3", 'L', -1, 7.5, -30, 0, 3, 10, 0},
      {"lower 2.00000005 stays 2", 'L', -1, 7.99999995, -30, 0, 2, 10, 0},
      {"lower -2.5 rounds to -2", 'L', -1, 12.5, -30, 0, -2, 10, 0},
      {"lower -2 stays -2", 'L', -1, 12, -30, 0, -2, 10, 0},
      {"an implied bound of 1e8 or more is not used", 'L', 1e-5, 1e4, -30, 0, -10, 10, 0},
      {">= row 2e-7 short of its side: infeasible", 'G', 1, 30, 2e-7, -1, -10, 10, 0},
      {">= row 1e-8 short: not infeasible, x0 at its upper bound", 'G', 1, 30, 1e-8, 0, 10, 10, 0},
      {"minimum 5e-10 from the side: an equality", 'L', 1, 5e-10, -20, 0, -10, -10, 1},
      {"minimum 2e-9 from the side: no equality", 'L', 1, 2e-9, -20, 0, -10, -10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f({{0, -10, 10}, kBin}, {{c.sense, 0, {{0, c.a}, {1, 1}}}, {'L', 100, {{0, 1}, {1, 1}}}});
    GubRowContext cx;
    // The context is filled by hand instead of by the analysis, so the slacks can be set to values
    // that no short row would give. It lists x0 alone, although row 0 also has x1, and describes
    // one group with no GUB row behind it (-1).
    cx.r = 0;
    cx.len = 1;
    cx.row_cols = {0};
    cx.row_vals = {c.a};
    cx.row_slot = {f.m.pw.lp_.row_matrix->start[0]};
    cx.lit_code = {3};
    cx.ngub = 0;
    cx.ngroups = 1;
    cx.min_pos = cx.max_pos = {0};
    cx.group_gub_row = {-1};
    cx.group_vals = {0.0};
    // Local copies, because the function may update the slacks and the case itself is const.
    double smin = c.slack_min, smax = c.slack_max;
    int32_t fmin = 1, fmax = 1;
    int changed = 0, again = 0;
    // The mark has to agree with the single group in cx; it is taken back by hand after the call,
    // since no analysis runs here that would clear it.
    f.ps.group_of[0] = 1;
    const int res = mipgub_tighten_row_bounds_by_gubs(&f.ps, &cx, &smin, &smax, &fmin, &fmax,
                                                      &changed, &again, 0);
    f.ps.group_of[0] = 0;
    EXPECT_EQ(res, c.result);
    // The bounds written in an infeasible case are placeholders: the comparison stops here and
    // never reads them.
    if (res < 0) continue;
    EXPECT_EQ(f.m.int_lower(0), c.lower);
    EXPECT_EQ(f.m.int_upper(0), c.upper);
    EXPECT_EQ(f.m.pw.lp_.row_sense[0] == BB_SENSE_E ? 1 : 0, c.equality);
  }
}

// Bounds the row by another row over the same columns instead of by a GUB row. 4x0 + 6x1 <= 5
// forces x1 to 0, so 2x0 + 2x1 is at most 2 and a right-hand side of 3 follows. In the third case
// x0 + x1 <= 1 keeps 4x0 + 6x1 at 6 and w adds at most 1, which meets the 7, so the first row
// leaves.
TEST(MipGubRows, PairBoundInCandidateMode) {
  const ColSpec w{0, 0, 1, false};
  struct Case {
    const char* name;
    std::vector<ColSpec> cols;
    std::vector<RowSpec> rows;
    int result;
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      {"a second row with small coefficients follows and leaves", {kBin, kBin},
       {{'L', 5, {{0, 4}, {1, 6}}}, {'L', 3, {{0, 2}, {1, 2}}}}, 1,
       {"4x0 + 6x1 <= 5", "removed"}},
      {"a second row that does not follow bounds the first", {kBin, kBin, w},
       {{'L', 10, {{0, 4}, {1, 6}, {2, 1}}}, {'L', 4, {{0, 2}, {1, 3}}}}, 0,
       {"4x0 + 6x1 + 1x2 <= 10", "2x0 + 3x1 <= 4"}},
      {"the bound makes the first row redundant", {kBin, kBin, w},
       {{'L', 7, {{0, 4}, {1, 6}, {2, 1}}}, {'L', 1, {{0, 1}, {1, 1}}}}, 1,
       {"removed"}},
      {"a second row with a column outside the first is skipped", {kBin, kBin, kBin},
       {{'L', 5, {{0, 4}, {1, 6}}}, {'L', 3, {{0, 2}, {1, 2}, {2, 1}}}}, 0,
       {"4x0 + 6x1 <= 5", "2x0 + 2x1 + 1x2 <= 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.cols, c.rows);
    f.prepare();
    // Set after prepare(), which would overwrite them. For the same reason the analysis is called
    // directly below and not through analyse(), which prepares again.
    f.m.pw.lp_.row_type[0] = RC_KNAP;
    f.m.pw.lp_.row_type[1] = RC_KNAP;
    GubRowContext cx;
    const int res = mipgub_reduce_row_by_gubs(&f.ps, &cx, 0, 0, 1);
    f.check_marks();
    EXPECT_EQ(res, c.result);
    for (size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(f.row(static_cast<int32_t>(i)), c.after[i]);
  }
}

// The units can be 1 only with y at 1. If y + x1 <= 1 as well, x1 has to be 0. If instead y + x1
// >= 1, y at 0 would leave x1 at 0 too, so y is 1 and the row becomes x1 + x2 + x3 <= 3. For the
// equality with four units, y at 1 needs all four, but the GUB row allows one of x1 and x2, so y
// and the units are 0.
TEST(MipGubRows, PlantLocationRowsAgainstGubRows) {
  struct Case {
    const char* name;
    std::vector<RowSpec> rows;  // the plant-location row first
    int result;
    std::string after;
    std::vector<int32_t> fixed;  // x1.. then y, -1 live
  };
  // Columns: 0 y, 1..4 x1..x4, 5 z.
  const std::vector<Case> cases = {
      {"y + x1 <= 1: x1 goes to 0",
       {{'L', 0, {{1, 1}, {2, 1}, {3, 1}, {0, -3}}}, {'L', 1, {{0, 1}, {1, 1}}}}, 1,
       "-3x0 + 1x2 + 1x3 <= 0", {0, -1, -1, -1, -1, -1}},
      {"at most one of not-y and not-x1: y goes to 1",
       {{'L', 0, {{1, 1}, {2, 1}, {3, 1}, {0, -3}}}, {'L', -1, {{0, -1}, {1, -1}}}}, 1, "1x1 + 1x2 + 1x3 <= 3",
       {-1, -1, -1, -1, -1, 1}},
      {"x1 - y <= 0: one unit implied, the big coefficient shrinks",
       {{'L', 0, {{1, 1}, {2, 1}, {3, 1}, {0, -3}}}, {'L', 0, {{1, 1}, {0, -1}}}}, 2,
       "-2x0 + 1x2 + 1x3 <= 0", {-1, -1, -1, -1, -1, -1}},
      {"two agreeing units: only one is taken",
       {{'L', 0, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {0, -4}}}, {'L', 0, {{1, 1}, {2, 1}, {0, -1}}}}, 2,
       "-3x0 + 1x1 + 1x3 + 1x4 <= 0", {-1, -1, -1, -1, -1, -1}},
      {"an equality too short without y: all fixed, the row leaves",
       {{'E', 0, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {0, -4}}},
        {'L', 0, {{1, 1}, {2, 1}, {5, 1}, {0, -1}}}}, 1, "removed", {0, 0, 0, 0, 0, 0}},
      {"y or not x1 or not x2: everything at 1, the row leaves",
       {{'E', 0, {{1, 1}, {2, 1}, {3, 1}, {0, -3}}}, {'L', -1, {{0, 1}, {1, -1}, {2, -1}}}}, 1,
       "removed", {1, 1, 1, -1, -1, 1}},
      {"two non-unit coefficients: nothing",
       {{'L', 0, {{1, 2}, {2, 1}, {3, 1}, {0, -3}}}, {'L', 1, {{0, 1}, {1, 1}}}}, 0,
       "-3x0 + 2x1 + 1x2 + 1x3 <= 0", {-1, -1, -1, -1, -1, -1}},
      {"y in no other GUB row: nothing",
       {{'L', 0, {{1, 1}, {2, 1}, {3, 1}, {0, -3}}}, {'L', 1, {{2, 1}, {1, 1}}}}, 0,
       "-3x0 + 1x1 + 1x2 + 1x3 <= 0", {-1, -1, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RowSpec> rows = c.rows;
    add_filler(&rows, 6);
    Fixture f({kBin, kBin, kBin, kBin, kBin, kBin}, rows);
    EXPECT_EQ(f.plant(0), c.result);
    std::string after = f.row(0);
    EXPECT_EQ(after, c.after);
    // The list starts with x1 and ends with y, although y is column 0: x1 to x5 are entries 0 to 4
    // and y is entry 5.
    for (int j = 1; j <= 5; ++j) EXPECT_EQ(f.fixed_at(j), c.fixed[j - 1]) << "column " << j;
    EXPECT_EQ(f.fixed_at(0), c.fixed[5]) << "y";
  }
}

// Literal nodes of the conflict graph: column j at 1 is j, at 0 is j + n.
struct Edge {
  // An edge says that its two literals cannot both be true. With n = 4, {0, 5} rules out x0 = 1
  // together with x1 = 0, that is x0 <= x1.
  int32_t u, v;
};

// The bits in the case names tell which values of a pair the graph excludes: 2 both at 1, 4 the
// first at 1 and the second at 0, 8 the reverse, 16 both at 0. Bits 2 and 4 leave x1 no value once
// x0 is 1, so x0 is 0. Bits 4 and 8 make the columns equal, 2 and 16 make them complements. In x0
// + 3x1 + x2 <= 4 with bit 2, x0 at 1 leaves at most x2 = 1, so its coefficient may rise to 4 - 1
// = 3.
TEST(MipGubRows, ConflictGraphRelationsWithSharedRows) {
  const ColSpec cont{0, 0, 1, false};
  struct Case {
    const char* name;
    std::vector<ColSpec> cols;
    std::vector<RowSpec> rows;
    std::vector<Edge> edges;         // over n columns: literal j or j + n
    std::vector<std::string> after;  // rows as printed
    std::vector<int32_t> fixed;      // per column: -1 live, else its value
  };
  // n = 4 unless said otherwise: x0 x1 x2 x3.
  const std::vector<Case> cases = {
      {"bits 2 and 4: x0 at 0 without a row", {kBin, kBin, kBin, kBin},
       {{'L', 3, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}}}, {{0, 1}, {0, 1 + 4}}, {}, {0, -1, -1, -1}},
      {"bits 8 and 16: x0 at 1", {kBin, kBin, kBin, kBin},
       {{'L', 3, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}}}, {{0 + 4, 1}, {0 + 4, 1 + 4}}, {},
       {1, -1, -1, -1}},
      {"bits 4 and 8 between x0 and x3: x3 = x0 through a link row", {kBin, kBin, kBin, kBin},
       {{'L', 3, {{0, 1}, {1, 1}, {2, 1}, {3, 2}}}, {'L', 3, {{0, 2}, {1, 1}, {3, 1}}}},
       {{3, 0 + 4}, {3 + 4, 0}}, {}, {-1, -1, -1, -2}},
      {"bits 2 and 16: x1 = 1 - x0", {kBin, kBin, kBin, kBin},
       {{'L', 3, {{0, 1}, {1, 1}, {2, 1}, {3, 2}}}, {'L', 3, {{0, 2}, {1, 1}, {3, 1}}}},
       {{0, 1}, {0 + 4, 1 + 4}}, {}, {-1, -2, -1, -1}},
      {"GUB row x0 + x1 + x2 <= 1 with bit 16: complementary", {kBin, kBin, kBin, kBin},
       {{'L', 1, {{0, 1}, {1, 1}, {2, 1}}}, {'L', 5, {{0, 2}, {1, 3}, {2, 1}, {3, 1}}}},
       {{0 + 4, 1 + 4}}, {}, {-1, -2, -1, -1}},
      {"covering row with bit 4: x0 leaves it", {kBin, kBin, kBin, kBin},
       {{'G', 1, {{0, 1}, {1, 1}, {2, 1}}}, {'L', 5, {{0, 2}, {1, 3}, {2, 1}, {3, 1}}}},
       {{0, 1 + 4}}, {}, {-1}},
      {"covering row over a complement with bit 16: x0 leaves, the right-hand side is 1",
       {kBin, kBin, kBin, kBin},
       {{'G', 0, {{0, -1}, {1, 1}, {2, 1}}}, {'L', 5, {{0, 2}, {1, 3}, {2, 1}, {3, 1}}}},
       {{0 + 4, 1 + 4}}, {"1x1 + 1x2 >= 1"}, {-1, -1, -1, -1}},
      {"2x0 + 2x1 <= 1 with bit 2: x0 at 0", {kBin, kBin, kBin, kBin},
       {{'L', 1, {{0, 2}, {1, 2}}}, {'L', 5, {{0, 2}, {1, 3}, {2, 1}, {3, 1}}}}, {{0, 1}}, {},
       {0, -1, -1, -1}},
      {"GUB row x0 + x1 <= 1 states edge 2: the edge goes", {kBin, kBin, kBin, kBin},
       {{'L', 1, {{0, 1}, {1, 1}}}, {'L', 5, {{0, 2}, {1, 3}, {2, 1}, {3, 1}}}}, {{0, 1}},
       {"1x0 + 1x1 <= 1"}, {-1, -1, -1, -1}},
      {"x0 = 1 forces x1 = x2 = 1 past the row's room: x0 at 0", {kBin, kBin, kBin, cont},
       {{'L', 2, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}}, {'L', 9, {{0, 2}, {1, 3}, {2, 4}, {3, 1}}}},
       {{0, 1 + 4}, {0, 2 + 4}}, {}, {0, -1, -1, -1}},
      {"x0 = 1 leaves room in its row: its coefficient rises", {kBin, kBin, cont, kBin},
       {{'L', 4, {{0, 1}, {1, 3}, {2, 1}}}, {'L', 9, {{0, 2}, {1, 3}, {2, 1}, {3, 4}}}}, {{0, 1}},
       {"3x0 + 3x1 + 1x2 <= 4"}, {-1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RowSpec> rows = c.rows;
    add_filler(&rows, c.cols.size());
    // Four spare rows: a pair found equal or complementary is stated in a new link row, which
    // needs a place in the copy.
    Fixture f(c.cols, rows, 32, 4);
    const int32_t n = static_cast<int32_t>(c.cols.size());
    ConflictGraph* g = bnbgraph_create(n, 64);
    ASSERT_NE(g, nullptr);
    for (const Edge& e : c.edges) ASSERT_EQ(bnbgraph_add_edge(g, e.u, e.v, 1, 0), 1);
    // The copy just borrows the graph. The test created it and frees it at the end of the case,
    // after the last look at the edges.
    f.m.w.graph = g;
    // The return value is not compared here; the cases are judged by the rows and columns that
    // come out.
    mipgub_reduce_by_conflict_graph(&f.m.w, &f.m.pw.record_, &f.m.params_, &f.m.counts, 1);
    f.check();
    for (size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(f.row(static_cast<int32_t>(i)), c.after[i]);
    for (size_t j = 0; j < c.fixed.size(); ++j) {
      // -2: substituted out (the column has left without a fixed value of its own).
      if (c.fixed[j] == -2) EXPECT_LT(f.m.w.col_nrows[j], 0) << "column " << j;
      else EXPECT_EQ(f.fixed_at(static_cast<int32_t>(j)), c.fixed[j]) << "column " << j;
    }
    // This check and the one on the neighbour count are picked by words in the case name, so
    // renaming a case can silently switch its check off.
    if (std::string(c.name).find("leaves it") != std::string::npos) {
      EXPECT_EQ(presolvetest::live_row(f.m, 0)[0], 0.0);
    }
    if (std::string(c.name).find("edge goes") != std::string::npos) {
      // Starts at -1, so a call that never wrote the count would fail the comparison with 0.
      // Without a list to fill, just the number of neighbours is asked for.
      int32_t cnt = -1;
      bnbgraph_list_neighbours(g, 0, &cnt, nullptr);
      EXPECT_EQ(cnt, 0);
    }
    bnbgraph_free(&g);
  }
}

// One call hands at most 250 pairs to the link-row substitution: of 260
// columns equal to x0 by their edges, 250 leave and 9 stay.
TEST(MipGubRows, ConflictGraphPassKeepsItsPairLimit) {
  const int32_t n = 260;
  std::vector<ColSpec> cols(n, kBin);
  // Neither row is redundant: the coefficients of a add up to 1037 and those of b to -1040, both
  // past the side of 1000. The two patterns, 1 + j % 7 and 2 + j % 5, keep the columns from
  // looking alike.
  RowSpec a{'L', 1000, {}}, b{'G', -1000, {}};
  for (int32_t j = 0; j < n; ++j) {
    a.e.push_back({j, 1.0 + j % 7});
    b.e.push_back({j, -(2.0 + j % 5)});
  }
  // Room for a link row per pair and for its entries, so that the limit of the pass and not a lack
  // of space decides how many pairs go.
  Fixture f(cols, {a, b}, 4 * n, n + 8);
  ConflictGraph* g = bnbgraph_create(n, 4 * n);
  ASSERT_NE(g, nullptr);
  for (int32_t j = 1; j < n; ++j) {
    ASSERT_EQ(bnbgraph_add_edge(g, 0, j + n, 1, 0), 1);  // x0 <= xj
    ASSERT_EQ(bnbgraph_add_edge(g, n, j, 1, 0), 1);      // xj <= x0
  }
  f.m.w.graph = g;
  EXPECT_GT(mipgub_reduce_by_conflict_graph(&f.m.w, &f.m.pw.record_, &f.m.params_, &f.m.counts, 1),
            0);
  f.check();
  int32_t live = 0;
  for (int32_t j = 0; j < n; ++j) live += f.m.w.col_nrows[j] >= 0 ? 1 : 0;
  // 259 columns equal x0 and 250 of them leave, so 9 remain beside x0 itself: 10 = 260 - 250.
  EXPECT_EQ(live, n - 250);
  // x0 is in each pair, so it has to be the one that is kept; the others are expressed through it.
  EXPECT_GE(f.m.w.col_nrows[0], 0);
  bnbgraph_free(&g);
}

TEST(MipGubRows, GateAndForcingRows) {
  // No row of a GUB-type class: the sweeps are not reached.
  {
    Fixture f({bin(-1), bin(-1), {0, 0, 1, false}}, {{'L', 4, {{0, 2}, {1, 3}, {2, 1}}}});
    EXPECT_EQ(f.detect(), 0);
    EXPECT_EQ(f.swept_out, 1);
  }
  // A GUB row whose literal became true allows none: the others go to 0.
  {
    Fixture f({bin(-1), bin(-1), bin(-1)}, {{'L', 1, {{0, 1}, {1, 1}, {2, 1}}}, {'L', 5, {{0, 1}, {1, 2}, {2, 3}}}});
    f.m.w.col_lower[0] = 1;
    ASSERT_EQ(mipgub_fix_column(&f.m.w, &f.m.pw.record_, &f.m.counts, 0, 1), 1);
    // The classes are set by hand and detect() is told not to classify, so the pass meets a row
    // marked as a GUB row that has already lost a true literal. With x0 = 1 it reads x1 + x2 <= 0.
    f.m.pw.lp_.row_type[0] = RC_GUB;
    f.m.pw.lp_.row_type[1] = RC_KNAP;
    f.detect(1, 0);
    EXPECT_EQ(f.fixed_at(1), 0);
    EXPECT_EQ(f.fixed_at(2), 0);
  }
}

// Rule A: stars of two-term GUB rows summed into their first row.
TEST(MipGubRows, StarsOfTwoTermGubRowsSummed) {
  // Adding the rows keeps their 0-1 points. x0 + xj <= 1 for j = 1 to 3 sums to 3x0 + x1 + x2 + x3
  // <= 3: x0 at 1 uses up the 3, and x0 at 0 leaves the other three free. With a shared
  // complement, x0 - x1 <= 0 and x2 - x1 <= 0 give x0 - 2x1 + x2 <= 0.
  struct Case {
    const char* what;
    std::vector<RowSpec> rows;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"inequalities",
       {{'L', 1, {{0, 1}, {1, 1}}}, {'L', 1, {{0, 1}, {2, 1}}}, {'L', 1, {{0, 1}, {3, 1}}}},
       {"3x0 + 1x1 + 1x2 + 1x3 <= 3", "removed", "removed"}},
      {"equalities",
       {{'E', 1, {{0, 1}, {1, 1}}}, {'E', 1, {{0, 1}, {2, 1}}}, {'E', 1, {{0, 1}, {3, 1}}}},
       {"3x0 + 1x1 + 1x2 + 1x3 = 3", "removed", "removed"}},
      {"one equality, one inequality",
       {{'E', 1, {{0, 1}, {1, 1}}}, {'L', 1, {{0, 1}, {2, 1}}}},
       {"1x0 + 1x1 = 1", "1x0 + 1x2 <= 1"}},
      {"complemented shared literal",
       {{'L', 0, {{0, 1}, {1, -1}}}, {'L', 0, {{2, 1}, {1, -1}}}},
       {"1x0 + -2x1 + 1x2 <= 0", "removed"}},
      {"a three-term row ends the growth",
       {{'L', 1, {{0, 1}, {1, 1}}}, {'L', 1, {{0, 1}, {2, 1}, {3, 1}}}},
       {"1x0 + 1x1 <= 1", "1x0 + 1x2 + 1x3 <= 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RowSpec> rows = c.rows;
    add_filler(&rows, 4);
    Fixture f({bin(-1), bin(-2), bin(-3), bin(-4)}, rows);
    // Level 0x100 with rule_b at 0 runs the star rule without the cluster rule; the cluster test
    // passes 0 and 1 to get the reverse.
    const int r = f.membership(0x100, 0);
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(f.row(i), c.want[i]) << "row " << i;
    // Whether a case expects a change is read off its second row, so a new case in which the rows
    // are summed has to list "removed" there.
    const bool changed = c.want.size() > 1 && c.want[1] == "removed";
    EXPECT_EQ(r, changed ? 2 : 0);
    if (changed) {
      EXPECT_EQ(f.m.pw.lp_.row_type[0], RC_MIXED);
    }
  }
}

// Rule B: rows inside one another and uniform clusters of GUB rows.
TEST(MipGubRows, GubClustersReducedAndRewritten) {
  // Summing a cycle of pair rows counts each literal twice. Five rows give 2 * sum <= 5, hence sum
  // <= 2 in integers; a triangle gives 2 * sum <= 3, hence sum <= 1. Four rows give sum <= 2 with
  // nothing to round off, so that cycle stays. As equalities the five rows ask for 2 * sum = 5,
  // which no 0-1 point meets.
  struct Case {
    const char* what;
    std::vector<RowSpec> rows;
    int extra;
    int result;
    std::vector<std::string> want;
    std::vector<int32_t> fixed;  // value per column, -1 free
  };
  const std::vector<RowSpec> cycle5 = {{'L', 1, {{0, 1}, {1, 1}}}, {'L', 1, {{1, 1}, {2, 1}}},
                                       {'L', 1, {{2, 1}, {3, 1}}}, {'L', 1, {{3, 1}, {4, 1}}},
                                       {'L', 1, {{0, 1}, {4, 1}}}};
  std::vector<RowSpec> cycle5e = cycle5;
  for (RowSpec& r : cycle5e) r.type = 'E';
  const std::vector<Case> cases = {
      {"contained inequality",
       {{'L', 1, {{0, 1}, {1, 1}}}, {'L', 1, {{0, 1}, {1, 1}, {2, 1}}}, {'L', 1, {{0, 1}, {3, 1}}},
        {'L', 1, {{1, 1}, {4, 1}}}},
       32, 2, {"removed", "1x0 + 1x1 + 1x2 <= 1"}, {-1, -1, -1, -1, -1}},
      {"contained equality fixes the outer literals",
       {{'E', 1, {{0, 1}, {1, 1}}}, {'L', 1, {{0, 1}, {1, 1}, {2, 1}}}, {'L', 1, {{0, 1}, {3, 1}}},
        {'L', 1, {{1, 1}, {4, 1}}}},
       32, 2, {"1x0 + 1x1 = 1", "removed"}, {-1, -1, 0, -1, -1}},
      {"triangle becomes a clique",
       {{'L', 1, {{0, 1}, {1, 1}}}, {'L', 1, {{1, 1}, {2, 1}}}, {'L', 1, {{0, 1}, {2, 1}}}},
       32, 2, {"1x0 + 1x1 + 1x2 <= 1", "removed", "removed"}, {-1, -1, -1, -1, -1}},
      {"triangle over complements",
       {{'L', 0, {{0, 1}, {1, -1}}}, {'L', 1, {{0, 1}, {2, 1}}}, {'L', 0, {{2, 1}, {1, -1}}}},
       32, 2, {"1x0 + -1x1 + 1x2 <= 0", "removed", "removed"}, {-1, -1, -1, -1, -1}},
      {"5-cycle with room", cycle5, 32, 2,
       {"2x0 + 1x1 + 1x4 <= 2", "1x1 + 1x2 <= 1", "1x2 + 1x3 <= 1", "1x3 + 1x4 <= 1",
        "1x0 + 1x1 + 1x2 + 1x3 + 1x4 <= 2"},
       {-1, -1, -1, -1, -1}},
      {"5-cycle without room", cycle5, 9, 0,
       {"1x0 + 1x1 <= 1", "1x1 + 1x2 <= 1", "1x2 + 1x3 <= 1", "1x3 + 1x4 <= 1", "1x0 + 1x4 <= 1"},
       {-1, -1, -1, -1, -1}},
      {"4-cycle unchanged",
       {{'L', 1, {{0, 1}, {1, 1}}}, {'L', 1, {{1, 1}, {2, 1}}}, {'L', 1, {{2, 1}, {3, 1}}},
        {'L', 1, {{0, 1}, {3, 1}}}},
       32, 0, {"1x0 + 1x1 <= 1", "1x1 + 1x2 <= 1", "1x2 + 1x3 <= 1", "1x0 + 1x3 <= 1"},
       {-1, -1, -1, -1, -1}},
      {"equality 5-cycle has no 0-1 point", cycle5e, 32, -1,
       {"1x0 + 1x1 = 1", "1x1 + 1x2 = 1", "1x2 + 1x3 = 1", "1x3 + 1x4 = 1", "1x0 + 1x4 = 1"},
       {-1, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RowSpec> rows = c.rows;
    add_filler(&rows, 5);
    // The filler's own nonzeros take the free space of the tight case.
    Fixture f({bin(-1), bin(-2), bin(-3), bin(-4), bin(-5)}, rows, c.extra);
    const int32_t nnz = f.m.counts.nonzeros;
    EXPECT_EQ(f.membership(0, 1), c.result);
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(f.row(i), c.want[i]) << "row " << i;
    for (size_t j = 0; j < c.fixed.size(); ++j) EXPECT_EQ(f.fixed_at(j), c.fixed[j]) << "x" << j;
    // With no room, nothing to gain or a proof of infeasibility, no half-finished rewrite may
    // remain, so the count of nonzeros has to be what it was before the call.
    if (c.result == 0 || c.result == -1) {
      EXPECT_EQ(f.m.counts.nonzeros, nnz);
    }
  }
}

// Covering rows: dominance, resolution, and aggregation into knapsack rows
// with exactly their 0-1 points.
TEST(MipGubRows, CoveringRowsMergedIntoKnapsackRows) {
  // The merged rows can be checked with the common literals at 0. 3x0 + 3x1 + x2 + x3 + x4 >= 3
  // then needs x2, x3 and x4 all at 1, as the three rows did. With the near row, 2 + 2 + 2 + 1 = 7
  // passes, but 6 with both y at 0 fails, and so does 2 + 2 + 1 + 1 = 6 with one of the three at
  // 0.
  struct Case {
    const char* what;
    std::vector<RowSpec> rows;
    int result;
    std::vector<std::string> want;
    std::vector<int32_t> fixed;  // value per column of the first four, -1 free
  };
  // The names at the ends of these lines count from 1 while the printed rows count columns from 0:
  // x1 and x2 are columns 0 and 1, a is column 2, b1 and b2 are 3 and 4, y1 and y2 are 5 and 6.
  const RowSpec pivot{'G', 1, {{0, 1}, {1, 1}, {2, 1}}};          // x1 + x2 + a
  const RowSpec pair1{'G', 1, {{0, 1}, {1, 1}, {3, 1}}};          // x1 + x2 + b1
  const RowSpec pair2{'G', 1, {{0, 1}, {1, 1}, {4, 1}}};          // x1 + x2 + b2
  const RowSpec near{'G', 1, {{0, 1}, {1, 1}, {5, 1}, {6, 1}}};   // x1 + x2 + y1 + y2
  const std::vector<Case> cases = {
      {"identical rows", {pivot, pivot}, 2, {"1x0 + 1x1 + 1x2 >= 1", "removed"}, {-1, -1, -1, -1}},
      {"a row holding the pivot's literals",
       {pivot, {'G', 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}}}, 2,
       {"1x0 + 1x1 + 1x2 >= 1", "removed"}, {-1, -1, -1, -1}},
      {"resolution", {pivot, {'G', 0, {{0, 1}, {1, 1}, {2, -1}}}}, 2,
       {"removed", "1x0 + 1x1 >= 1"}, {-1, -1, -1, -1}},
      {"pair rows", {pivot, pair1, pair2}, 2,
       {"3x0 + 3x1 + 1x2 + 1x3 + 1x4 >= 3", "removed", "removed"}, {-1, -1, -1, -1}},
      {"pair rows and a near row", {pivot, pair1, pair2, near}, 2,
       {"7x0 + 7x1 + 2x2 + 2x3 + 2x4 + 1x5 + 1x6 >= 7", "removed", "removed", "removed"},
       {-1, -1, -1, -1}},
      {"one near row (mode 1)", {pivot, near}, 2,
       {"removed", "3x0 + 3x1 + 2x2 + 1x5 + 1x6 >= 3"}, {-1, -1, -1, -1}},
      {"a complemented common literal", {{'G', 0, {{0, -1}, {1, 1}, {2, 1}}},
                                         {'G', 0, {{0, -1}, {1, 1}, {3, 1}}}},
       2, {"-2x0 + 2x1 + 1x2 + 1x3 >= 0", "removed"}, {-1, -1, -1, -1}},
      {"an equality is never a pivot", {{'E', 1, {{0, 1}, {1, 1}}}, {'E', 1, {{0, 1}, {1, 1}}}}, 0,
       {"1x0 + 1x1 = 1", "1x0 + 1x1 = 1"}, {-1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RowSpec> rows = c.rows;
    add_filler(&rows, 7);
    std::vector<ColSpec> cols(7, kBin);
    Fixture f(cols, rows);
    EXPECT_EQ(f.set_rows(), c.result);
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(f.row(i), c.want[i]) << "row " << i;
    for (size_t j = 0; j < c.fixed.size(); ++j) EXPECT_EQ(f.fixed_at(j), c.fixed[j]) << "x" << j;
  }
}

// A covering row whose literal became true after the classification says
// nothing any more: it must not remove the row its literals lie in.
TEST(MipGubRows, StaleCoveringRowIsNoPivot) {
  std::vector<RowSpec> rows = {{'G', 1, {{0, 1}, {1, 1}, {2, 1}}},
                               {'G', 1, {{0, 1}, {1, 1}, {3, 1}}}};
  add_filler(&rows, 4);
  Fixture f({kBin, kBin, kBin, kBin}, rows);
  f.prepare();
  // Fixed after prepare(), so row 0 keeps its covering class although x2 = 1 already satisfies it.
  // Its two remaining literals lie inside row 1, which would look dominated to a pass that trusted
  // the class.
  ASSERT_EQ(mipgub_fix_column(&f.m.w, &f.m.pw.record_, &f.m.counts, 2, 1), 1);
  f.set_rows(0);
  EXPECT_EQ(f.row(1), "1x0 + 1x1 + 1x3 >= 1");
}

// Two-literal covering rows are GUB rows to the classification; rows that
// lost a literal to a fixing since keep their covering class and resolve:
// (x0 or x1) and (x0 or not x1) fix x0 to 1.
TEST(MipGubRows, ShortenedCoveringRowsResolveToAFixing) {
  std::vector<RowSpec> rows = {{'G', 1, {{0, 1}, {1, 1}, {2, 1}}},
                               {'G', 0, {{0, 1}, {1, -1}, {3, 1}}}};
  add_filler(&rows, 4);
  Fixture f({kBin, kBin, kBin, kBin}, rows);
  f.prepare();
  // The test rests on this class: the fixings below shorten both rows to two literals, and a fresh
  // classification would no longer call them covering rows.
  ASSERT_EQ(f.m.pw.lp_.row_type[1], RC_GLB);
  for (int32_t j : {2, 3}) ASSERT_EQ(mipgub_fix_column(&f.m.w, &f.m.pw.record_, &f.m.counts, j, 0), 1);
  // Called with 0 to keep the old classes. What is left is x0 + x1 >= 1 and x0 - x1 >= 0;
  // resolving on x1 leaves x0 alone, so x0 is 1 and both rows are satisfied.
  EXPECT_EQ(f.set_rows(0), 2);
  EXPECT_EQ(f.row(0), "removed");
  EXPECT_EQ(f.row(1), "removed");
  EXPECT_EQ(f.fixed_at(0), 1);
}

// A GUB row whose literal became true since the classification allows no
// other literal: "sg2" fixes them false and removes the row instead of
// trusting its class.
TEST(MipGubRows, SpentGubRowFixesItsLiterals) {
  std::vector<RowSpec> rows = {{'L', 1, {{0, 1}, {1, 1}, {2, 1}}}, {'L', 1, {{0, 1}, {3, 1}}},
                               {'L', 1, {{1, 1}, {3, 1}}}};
  add_filler(&rows, 4);
  Fixture f({kBin, kBin, kBin, kBin}, rows);
  f.prepare();
  // With x2 at 1 row 0 reads x0 + x1 <= 0. Both literals have to go to 0, while x3, which shares
  // no row with x2 but the filler, stays free.
  ASSERT_EQ(mipgub_fix_column(&f.m.w, &f.m.pw.record_, &f.m.counts, 2, 1), 1);
  EXPECT_EQ(mipgub_reduce_by_gub_membership(&f.m.w, &f.m.pw.record_, &f.m.params_, &f.m.counts, 0,
                                            0, 0x100, 1),
            2);
  f.check();
  EXPECT_EQ(f.row(0), "removed");
  EXPECT_EQ(f.fixed_at(0), 0);
  EXPECT_EQ(f.fixed_at(1), 0);
  EXPECT_EQ(f.fixed_at(3), -1);
}

TEST(MipGubRows, RoomForAGrowingRow) {
  // Rows 0..2 of 2 slots each; row 1 removed; row 0 asks for 4.
  std::vector<RowSpec> rows = {{'L', 1, {{0, 1}, {1, 1}}}, {'L', 1, {{2, 1}, {3, 1}}},
                               {'L', 1, {{1, 1}, {3, 1}}}};
  // The removed row that gives up its slots may lie behind the growing row (0) or before it (1),
  // so the rows have to be shifted in either direction.
  for (int donor_before : {0, 1}) {
    SCOPED_TRACE(donor_before);
    Fixture f({kBin, kBin, kBin, kBin}, rows, 0);
    BbLpData& lp = f.m.pw.lp_;
    const int32_t removed = donor_before != 0 ? 0 : 1, grown = donor_before != 0 ? 2 : 0;
    // Setting the flag is enough to make the row a donor; its entries are still in their slots
    // when room is asked for.
    lp.row_flags[removed] |= BB_ROW_DROPPED;
    const LMatrix* rm = lp.row_matrix;
    ASSERT_EQ(mipgub_make_room_in_row(&lp, grown, 4), 1);
    EXPECT_EQ(rm->start[grown + 1] - rm->start[grown], 4);
    EXPECT_EQ(rm->start[removed + 1] - rm->start[removed], 0);
    // Nothing is appended: 3 rows of 2 slots are 6, and afterwards 4 + 0 + 2 are the same 6.
    EXPECT_EQ(rm->start[rm->nvec], 6);
    // Nothing to give and no free space: nothing moves.
    const std::vector<int32_t> before(rm->start, rm->start + rm->nvec + 1);
    EXPECT_EQ(mipgub_make_room_in_row(&lp, 1, 8), 0);
    EXPECT_EQ(std::vector<int32_t>(rm->start, rm->start + rm->nvec + 1), before);
    // A longer row keeps its first slots; the rest become empty.
    ASSERT_EQ(mipgub_make_room_in_row(&lp, grown, 1), 1);
    EXPECT_EQ(rm->value[rm->start[grown] + 1], 0.0);
  }
}

// The expected e is the right-hand side, in the direction read, plus the size of the negative
// coefficients, that is the side once complements are written as literals. x0 - x1 <= 0 is x0 + (1
// - x1) <= 1, so e = 1. x0 + x1 + x2 >= 1 read negated has side -1 and three negative units, so e
// = 2: at most two of the three may be 0.
TEST(MipGubRows, RowMeaning) {
  struct Case {
    const char* name;
    RowSpec row;
    int32_t orient;
    int32_t verdict;
    double e;
  };
  const std::vector<Case> cases = {
      {"x0 + x1 <= 1", {'L', 1, {{0, 1}, {1, 1}}}, 1, GUB_VERDICT_GUB, 1},
      {"x0 - x1 <= 0 (a complement)", {'L', 0, {{0, 1}, {1, -1}}}, 1, GUB_VERDICT_GUB, 1},
      {"x0 + x1 <= 0", {'L', 0, {{0, 1}, {1, 1}}}, 1, GUB_VERDICT_FORCING, 0},
      {"x0 + x1 <= -1", {'L', -1, {{0, 1}, {1, 1}}}, 1, GUB_VERDICT_INFEASIBLE, -1},
      {"x0 + x1 + x2 >= 1 read negated", {'G', 1, {{0, 1}, {1, 1}, {2, 1}}}, -1,
       GUB_VERDICT_COVERING, 2},
      {"a <= row read negated", {'L', 1, {{0, 1}, {1, 1}}}, -1, GUB_VERDICT_NONE, 1},
      {"x1 + x2 - 2y <= 0", {'L', 0, {{0, 1}, {1, 1}, {2, -2}}}, 1, GUB_VERDICT_PLANT, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f({kBin, kBin, kBin}, {c.row});
    GubRowMeaning mr;
    mipgub_read_row(&f.m.w, 0, c.orient, &mr);
    EXPECT_EQ(mr.verdict, c.verdict);
    EXPECT_DOUBLE_EQ(mr.e, c.e);
  }
}

}  // namespace

namespace {

// Seeded pure 0-1 models of GUB, covering, knapsack and plant-location rows
// with a conflict graph of true two-literal relations (read off the model's
// feasible points): "spg" and then "sgc" run on the copy, and every point
// of the reduced copy, postsolved, must be a point of the model, the best of
// them the model's optimum.
struct Model {
  std::vector<ColSpec> cols;
  std::vector<RowSpec> rows;
};

// Draws a model from its seed alone. An added, removed or reordered draw changes the models of
// nearly all seeds, and with them the counts that the end of the test below asks for.
Model random_model(uint32_t seed) {
  testlcg::Lcg g{seed};
  Model md;
  const int n = g.in(4, 7);
  for (int j = 0; j < n; ++j) md.cols.push_back(bin(g.in(-6, 6)));
  const int m = g.in(2, 5);
  for (int i = 0; i < m; ++i) {
    RowSpec r{'L', 0, {}};
    const int k = g.in(2, std::min(n, 4));
    std::vector<int> cs;
    while (static_cast<int>(cs.size()) < k) {
      // Redrawn until it is new, so a row names a column once. k is at most n, so there are always
      // enough columns to finish.
      const int j = g.in(0, n - 1);
      if (std::find(cs.begin(), cs.end(), j) == cs.end()) cs.push_back(j);
    }
    const int family = g.in(0, 3);
    int comp = 0;
    double sum = 0;
    for (size_t t = 0; t < cs.size(); ++t) {
      double a = 1.0;
      if (family == 2) a = g.in(1, 7);
      // The first column picked becomes the big one, with a capacity of 1 to k - 1; as k is at
      // least 2, the range is never empty.
      if (family == 3 && t == 0) a = -static_cast<double>(g.in(1, k - 1));
      // The comma makes both assignments depend on the draw. Each complement lowers the right-hand
      // side by 1 further down: x0 - x1 with one complement gets 1 - 1 = 0.
      if (family < 2 && g.chance(20)) a = -1.0, ++comp;
      r.e.push_back({cs[t], a});
      sum += std::fabs(a);
    }
    if (family == 0) r = RowSpec{g.chance(30) ? 'E' : 'L', 1.0 - comp, r.e};
    if (family == 1) r = RowSpec{'G', 1.0 - comp, r.e};
    // A side of 30 to 80 percent of the sum lets the row cut off some points while keeping the
    // origin. Sum 11 at 45 percent gives 4.95, rounded down to 4.
    if (family == 2) r = RowSpec{'L', std::floor(sum * g.in(30, 80) / 100.0), r.e};
    if (family == 3) r = RowSpec{g.chance(25) ? 'E' : 'L', 0.0, r.e};
    md.rows.push_back(r);
  }
  return md;
}

// Judges a point against the rows as the model was drawn, never against the copy, so an error in
// the passes cannot hide itself. 1e-9 allows for rounding in the postsolved values.
bool holds(const RowSpec& r, const std::vector<double>& x) {
  double act = 0;
  for (auto [j, a] : r.e) act += a * x[j];
  if (r.type == 'L') return act <= r.rhs + 1e-9;
  if (r.type == 'G') return act >= r.rhs - 1e-9;
  return std::fabs(act - r.rhs) <= 1e-9;
}

TEST(MipGubRows, SeededModelsKeepTheirOptimumThroughBothPasses) {
  // These counts keep the test from passing emptily: they show how many models were judged and how
  // often the passes had something to do.
  int judged = 0, reduced = 0, with_edges = 0, sgc_changed = 0;
  for (uint32_t seed = 1; seed <= 2000; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Model md = random_model(seed);
    const int n = static_cast<int>(md.cols.size());
    // The model's feasible points and optimum.
    std::vector<std::vector<double>> feasible;
    // Stays at 1e30 when no point is feasible. rbest starts at the same value, so one comparison
    // at the end covers infeasible models too.
    double best = 1e30;
    // Bit j of mask is the value of column j. With at most 7 columns there are at most 128 points.
    for (int mask = 0; mask < (1 << n); ++mask) {
      std::vector<double> x(n);
      for (int j = 0; j < n; ++j) x[j] = (mask >> j) & 1;
      bool ok = true;
      for (const RowSpec& r : md.rows) ok = ok && holds(r, x);
      if (!ok) continue;
      feasible.push_back(x);
      double obj = 0;
      for (int j = 0; j < n; ++j) obj += md.cols[j].cost * x[j];
      best = std::min(best, obj);
    }
    Fixture f(md.cols, md.rows, 64, 8);
    ConflictGraph* g = bnbgraph_create(n, 256);
    ASSERT_NE(g, nullptr);
    // A generator of its own, so changing how edges are drawn leaves the models as they are.
    testlcg::Lcg pick{seed * 7919u};
    // Every pair of literals of different columns that no feasible point
    // has both true is a true relation; some of them go into the graph.
    for (int u = 0; u < 2 * n; ++u)
      for (int v = u + 1; v < 2 * n; ++v) {
        // A literal and its own complement are skipped, and without spending a draw, because ||
        // stops at the first true side.
        if (u % n == v % n || !pick.chance(40)) continue;
        // Holds trivially when the model has no feasible point, so an infeasible model may get any
        // edge, which is still a true relation.
        bool conflict = true;
        for (const auto& x : feasible) {
          const bool tu = u < n ? x[u] == 1 : x[u - n] == 0;
          const bool tv = v < n ? x[v] == 1 : x[v - n] == 0;
          conflict = conflict && !(tu && tv);
        }
        if (conflict && bnbgraph_add_edge(g, u, v, 1, 0) == 1) ++with_edges;
      }
    f.m.w.graph = g;
    // The copy keeps its n columns, removed ones included, so the points handed to postsolve below
    // have n entries.
    f.m.pw.record_.reduced_cols = n;
    int32_t swept = 0;
    const int r1 = mipgub_detect_gub_rows(&f.m.w, &f.m.pw.record_, &f.m.params_, &f.m.counts, 1, 1,
                                          1, -1, &swept);
    f.check();
    int r2 = 0;
    // The second pass runs only after an answer of 0, 1 or 2. A negative one means infeasible and
    // 3 means the undo record could not be stored, and neither leaves a copy to go on with.
    if (r1 >= 0 && r1 < 3) {
      r2 = mipgub_reduce_by_conflict_graph(&f.m.w, &f.m.pw.record_, &f.m.params_, &f.m.counts, 1);
      f.check();
    }
    ASSERT_NE(r1, 3);
    ASSERT_NE(r2, 3);
    ++judged;
    // A claim of infeasibility has to be true. The reverse is not asked for: a pass may miss it,
    // and then the reduced copy must turn out to have no point either.
    if (r1 < 0 || r2 < 0) {
      EXPECT_TRUE(feasible.empty()) << "reported infeasible";
      bnbgraph_free(&g);
      continue;
    }
    reduced += (r1 > 0 || r2 > 0) ? 1 : 0;
    sgc_changed += r2 > 0;
    // The reduced copy's points over its live columns, postsolved.
    const BbLpData& lp = f.m.pw.lp_;
    const LMatrix* rm = lp.row_matrix;
    std::vector<int> live;
    for (int j = 0; j < n; ++j)
      if (f.m.w.col_nrows[j] >= 0) live.push_back(j);
    // Live columns over their (small) integer ranges: merged columns may
    // span more than 0 and 1.
    double rbest = 1e30;
    std::vector<double> in(n, 0.0);
    // Each column starts at its lower bound, the first point of the count; columns that have left
    // keep this value throughout.
    for (int j = 0; j < n; ++j) in[j] = f.m.w.col_lower[j];
    for (bool more = true; more;) {
      bool ok = true;
      for (int32_t i = 0; i < lp.nrows && ok; ++i) {
        if ((lp.row_flags[i] & BB_ROW_DROPPED) != 0) continue;
        double act = 0;
        // Columns that have left are skipped even if an entry of theirs is still stored, since
        // their share is already in the right-hand side.
        for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k)
          if (f.m.w.col_nrows[rm->index[k]] >= 0) act += rm->value[k] * in[rm->index[k]];
        const double b = f.m.w.row_rhs[i];
        const int32_t s = lp.row_sense[i];
        // Tests the row in the sense it has now and not the one it was drawn with, because the
        // passes may turn an inequality into an equality or a >= row into a <= row.
        ok = s == BB_SENSE_L ? act <= b + 1e-9 : s == BB_SENSE_G ? act >= b - 1e-9
                                                                 : std::fabs(act - b) <= 1e-9;
      }
      if (ok) {
        std::vector<double> out(n, 0.0);
        int err = 0;
        // Replays the undo record to rebuild the removed columns. This runs for each feasible
        // reduced point and not just the best one, so a wrong undo step shows even where the
        // optimum does not use it.
        ASSERT_EQ(mippre_postsolve_point(&f.m.pw.record_, nullptr, out.data(), in.data(), &err), 0);
        bool model_point = true;
        for (const RowSpec& r : md.rows) model_point = model_point && holds(r, out);
        EXPECT_TRUE(model_point) << "a reduced point maps outside the model";
        double obj = 0;
        for (int j = 0; j < n; ++j) obj += md.cols[j].cost * out[j];
        rbest = std::min(rbest, obj);
      }
      // Next point: the live columns counted like digits.
      more = false;
      // Works like an odometer: the first live column with room goes up by 1, and those before it
      // fall back to their lower bounds. Two binaries run (0,0), (1,0), (0,1), (1,1); then both
      // are full, more stays false and the loop ends.
      for (int j : live) {
        if (in[j] + 1 <= f.m.w.col_upper[j]) {
          in[j] += 1;
          more = true;
          break;
        }
        in[j] = f.m.w.col_lower[j];
      }
    }
    // Checks both directions at once: a reduction that lost the best points makes rbest too large,
    // and one that let in false points makes it too small. The objective is taken from the model's
    // own costs on the postsolved point, so no offset of the copy enters.
    EXPECT_NEAR(rbest, best, 1e-9) << (feasible.empty() ? "model infeasible" : "optimum");
    bnbgraph_free(&g);
  }
  // Floors well below what the 2000 seeds are expected to give. A pass that stopped firing would
  // still keep each optimum, and it is these counts that would show it.
  EXPECT_GT(judged, 1900);
  EXPECT_GT(reduced, 1500);
  EXPECT_GT(with_edges, 10000);
  EXPECT_GT(sgc_changed, 500);
}

}  // namespace
