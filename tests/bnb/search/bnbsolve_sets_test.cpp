// Sets and semicontinuous columns as rows and binaries: what the insertion
// adds and leaves alone, the model as it was after a solve or a write, and
// QVsolveMIP on small random models with sets and semicontinuous columns
// against the enumerated optimum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bnb/search/bnbsolve_sets.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

// These are numeric codes held in a char, not letters: random_model() draws the type as a number
// from 1 to 4, and describe() casts it to int to make it printable.
constexpr char kSos1 = 1, kSos2 = 2, kSos3 = 3, kCard = 4;

// Member order carries meaning: for kSos2, keeps_sets() judges adjacency by position in members,
// not by column index. In the checks here card matters for kCard alone.
struct Set {
  char type;
  int card;
  std::vector<int> members;
};

// The column may be 0 or lie in [lower, upper]. This lower is the threshold for nonzero values;
// the column's own lower bound in the Lp stays 0 in these models.
struct SemiCont {
  int col;
  double lower;
  double upper;
};

// A model with its sets and semicontinuous columns.
struct Model {
  Lp lp;
  std::vector<Set> sets;
  std::vector<SemiCont> sc;
};

// Returns the first nonzero code. The columns go in first because sets and semicontinuous entries
// refer to them by index.
int load(QuorvModel* m, const Model& md) {
  int rc = bnbtest::load(m, md.lp);
  if (rc != 0) return rc;
  if (!md.sets.empty()) {
    std::string types;
    // start holds one more entry than there are sets: members {0,1} and {2} give start 0, 2, 3, so
    // set k occupies cols[start[k]] up to but not including cols[start[k+1]].
    std::vector<int> card, start{0}, cols;
    for (const Set& s : md.sets) {
      types.push_back(s.type);
      card.push_back(s.card);
      cols.insert(cols.end(), s.members.begin(), s.members.end());
      start.push_back(static_cast<int>(cols.size()));
    }
    rc = QVloadSETSData(m, static_cast<int>(md.sets.size()), types.data(), card.data(),
                        start.data(), cols.data());
    if (rc != 0) return rc;
  }
  if (!md.sc.empty()) {
    std::vector<int> cols;
    std::vector<double> lo, up;
    for (const SemiCont& s : md.sc) {
      cols.push_back(s.col);
      lo.push_back(s.lower);
      up.push_back(s.upper);
    }
    rc = QVloadSemiContData(m, static_cast<int>(cols.size()), cols.data(), lo.data(), up.data());
  }
  return rc;
}

struct Dims {
  // No real count is -1, so a field that was not filled stands out.
  int n = -1, m = -1, nz = -1, sets = -1, sc = -1;
  bool operator==(const Dims& o) const {
    return n == o.n && m == o.m && nz == o.nz && sets == o.sets && sc == o.sc;
  }
};

Dims dims(QuorvModel* m) {
  Dims d;
  QVgetDimensions(m, &d.n, &d.m, nullptr, &d.nz, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr);
  // These two counts are read straight from the model's fields, so a set or semicontinuous entry
  // missing after a removal makes the comparison fail just as a leftover row does.
  d.sets = m->numSets;
  d.sc = m->numSemiCont;
  return d;
}

// The coefficient of column j in row i, 0 when absent.
double coef(QuorvModel* m, int i, int j) {
  // The column's end comes from colLen, not from the next column's start, so gaps between columns
  // do no harm. A stored zero and an absent entry give the same answer.
  for (int p = m->colStart[j]; p < m->colStart[j] + m->colLen[j]; ++p)
    if (m->rowIndex[p] == i) return m->aValues[p];
  return 0.0;
}

TEST(SetInsertion, WhatQualifiesAndWhatIsAdded) {
  struct Case {
    const char* what;
    Model md;
    int rows, cols;  // added
    bool logged;
  };
  const Col X{0, 4, -1, 'C'};
  // The first two cases add nothing because their conditions exclude no point: two neighbours
  // always satisfy an SOS2, and a threshold of 0 leaves no gap. SOS1 of 3 takes a binary and a
  // bounding row per member plus one limit row, hence 4 rows and 3 columns. The cardinality case
  // follows the same count with one member: 1 + 1 rows and 1 column.
  const Case cases[] = {
      {"SOS2 of 2 and SOS1 of 1", {{{X, X, X}, {}}, {{kSos2, 0, {0, 1}}, {kSos1, 0, {2}}}, {}}, 0,
       0, false},
      {"semicontinuous with lower value 0", {{{X, X}, {}}, {}, {{0, 0.0, 4}}}, 0, 0, false},
      {"SOS1 of 3", {{{X, X, X}, {}}, {{kSos1, 0, {0, 1, 2}}}, {}}, 4, 3, true},
      {"SOS2 of 3", {{{X, X, X}, {}}, {{kSos2, 0, {0, 1, 2}}}, {}}, 4, 2, true},
      {"SOS3 of 2", {{{X, X}, {}}, {{kSos3, 0, {0, 1}}}, {}}, 1, 0, true},
      {"cardinality of 1, limit 0", {{{X}, {}}, {{kCard, 0, {0}}}, {}}, 2, 1, true},
      {"semicontinuous", {{{X, X}, {}}, {}, {{1, 1.5, 4}}}, 2, 1, true},
  };
  for (const Case& c : cases) {
    ModelHolder h;
    ASSERT_EQ(load(h.get(), c.md), 0) << c.what;
    std::string log;
    // The log function and print level must be set before the insertion, whose output is what the
    // logged flag is checked against.
    QVsetModelLogfunc(h.get(), bnbtest::collect, &log);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRINTLEVEL, 1);
    const Dims before = dims(h.get());
    // The vector filled by the insertion has to be the one handed to the removal. Tests that pass
    // null do so in both calls.
    std::vector<SetMemberSave> saves;
    ASSERT_EQ(bnbsolve_insert_sets_and_sc(h.get(), &saves), 0) << c.what;
    EXPECT_EQ(h.get()->setRowsAdded, c.rows) << c.what;
    EXPECT_EQ(h.get()->setColsAdded, c.cols) << c.what;
    EXPECT_EQ(dims(h.get()).m, before.m + c.rows) << c.what;
    EXPECT_EQ(dims(h.get()).n, before.n + c.cols) << c.what;
    EXPECT_EQ(!log.empty(), c.logged) << c.what << ": " << log;
    ASSERT_EQ(bnbsolve_remove_sets_and_sc(h.get(), &saves), 0) << c.what;
    // Dims also compares the nonzero count, so coefficients left behind in the original rows or
    // columns would be noticed even if the row and column counts matched.
    EXPECT_TRUE(dims(h.get()) == before) << c.what;
  }
}

TEST(SetInsertion, BigMFromPropagatedBounds) {
  // x0 open above (1e8 at most), x1 held at or below 0 by its row, x2
  // bounded by 3 through x1 + x2 <= 3.
  Model md;
  md.lp.cols = {Col{0, 1e30, 1, 'C'}, Col{-2, 5, 1, 'C'}, Col{0, 9, 1, 'C'}};
  md.lp.rows = {Row{'L', 0, {{1, 1}}}, Row{'L', 3, {{2, 1}, {1, 1}}}};
  md.sets = {{kSos1, 0, {0, 1, 2}}};
  ModelHolder h;
  ASSERT_EQ(load(h.get(), md), 0);
  ASSERT_EQ(bnbsolve_insert_sets_and_sc(h.get(), nullptr), 0);
  // Rows 2..4 bound the members from above; row 5 is the limit row; row 6
  // bounds x1, whose lower bound is negative, from below.
  ASSERT_EQ(h.get()->setRowsAdded, 5);
  // The binaries follow the model's columns 0 to 2 in member order, which gives them indices 3, 4
  // and 5.
  const int y0 = 3, y1 = 4, y2 = 5;
  // The column's upper bound of 1e30 is not used as a coefficient; it is capped at 1e8.
  EXPECT_EQ(coef(h.get(), 2, y0), -1e8);
  // Row 0 says x1 <= 0, which is tighter than the column's own upper bound of 5, so the
  // coefficient is 0.
  EXPECT_EQ(coef(h.get(), 3, y1), 0.0);
  EXPECT_EQ(coef(h.get(), 4, y2), -5.0);  // 3 - (-2) through the row
  EXPECT_EQ(coef(h.get(), 5, y1), 1.0);
  EXPECT_EQ(h.get()->rowTypes[6], 'G');
  EXPECT_EQ(coef(h.get(), 6, 1), 1.0);
  // The lower bound of -2 enters with its sign turned: x1 + 2*y1 lets x1 go down to -2 only while
  // y1 is 1.
  EXPECT_EQ(coef(h.get(), 6, y1), 2.0);
  EXPECT_EQ(bnbsolve_remove_sets_and_sc(h.get(), nullptr), 0);
}

TEST(SetInsertion, SolveAndWriteLeaveTheModelAsItWas) {
  Model md;
  md.lp.cols = {Col{0, 4, -1, 'I'}, Col{0, 4, -2, 'C'}, Col{0, 3, -1, 'I'}, Col{0, 9, 1, 'C'}};
  md.lp.rows = {Row{'L', 6, {{0, 1}, {1, 1}, {2, 1}}}, Row{'G', 0, {{3, 1}, {2, -1}}}};
  // Column 0 belongs to both sets, and the SOS3 members are integers with upper bounds 4 and 3. A
  // type or bound altered for the sets and not put back would show in the comparisons below.
  md.sets = {{kSos3, 0, {0, 2}}, {kSos1, 0, {0, 1}}};
  md.sc = {{3, 2.0, 9}};
  ModelHolder h;
  ASSERT_EQ(load(h.get(), md), 0);
  const Dims before = dims(h.get());
  // Types and bounds are copied, since the solve and the write work on the model's own arrays and
  // a kept pointer would compare them with themselves.
  const std::vector<char> types(h.get()->colTypes, h.get()->colTypes + 4);
  const std::vector<double> upper(h.get()->upper, h.get()->upper + 4);
  int status = 0;
  ASSERT_EQ(QVsolveMIP(h.get(), &status), 0);
  EXPECT_TRUE(dims(h.get()) == before);
  EXPECT_EQ(std::vector<char>(h.get()->colTypes, h.get()->colTypes + 4), types);
  EXPECT_EQ(std::vector<double>(h.get()->upper, h.get()->upper + 4), upper);
  const std::string path = ::testing::TempDir() + "sets_as_rows.mps";
  ASSERT_EQ(QVwriteWithSetsAndSC(h.get(), path.c_str(), 0), 0);
  EXPECT_TRUE(dims(h.get()) == before);
  EXPECT_EQ(std::vector<char>(h.get()->colTypes, h.get()->colTypes + 4), types);
  // The file holds the rewritten model: rows and binaries, no set markers
  // and no semicontinuous bound.
  ModelHolder back;
  ASSERT_EQ(QVreadMPSFile(back.get(), path.c_str(), 0), 0);
  const Dims read = dims(back.get());
  EXPECT_EQ(read.sets, 0);
  EXPECT_EQ(read.sc, 0);
  // The SOS1 of two members adds 2 binaries and the semicontinuous column 1; the SOS3 adds none.
  // The rows are 3 for the SOS1, 2 for the semicontinuous column and 1 for the SOS3, 6 in all.
  EXPECT_EQ(read.n, before.n + 3);
  EXPECT_EQ(read.m, before.m + 6);
  std::remove(path.c_str());
  // A write that fails reports the writer's error and still leaves the
  // model as it was.
  const std::string bad = ::testing::TempDir() + "no_such_folder/x.mps";
  // The same rows and columns without sets, written to the same bad path, supply the error code to
  // expect, so the test does not depend on its value.
  ModelHolder plain;
  ASSERT_EQ(bnbtest::load(plain.get(), md.lp), 0);
  const int failed = QVwriteMPSFile(plain.get(), bad.c_str(), 0);
  ASSERT_NE(failed, 0);
  EXPECT_EQ(QVwriteWithSetsAndSC(h.get(), bad.c_str(), 0), failed);
  EXPECT_TRUE(dims(h.get()) == before);
}

TEST(SetInsertion, SemicontinuousBoundsMoveOnlyWhileHeldAsRows) {
  // The search tightens and restores bounds in batches over every column:
  // a semicontinuous column held as rows must not refuse the batch.
  Model md;
  md.lp.cols = {Col{0, 4, 1, 'C'}, Col{0, 4, 1, 'C'}};
  md.sc = {{0, 2.0, 4}};
  ModelHolder h;
  ASSERT_EQ(load(h.get(), md), 0);
  const int cols[2] = {0, 1};
  const double up[2] = {3, 3};
  // Column 0 is semicontinuous at this point, and that one column makes the whole batch fail.
  EXPECT_NE(QVmodifyUpperBounds(h.get(), 2, cols, up), 0);
  ASSERT_EQ(bnbsolve_insert_sets_and_sc(h.get(), nullptr), 0);
  EXPECT_EQ(QVmodifyUpperBounds(h.get(), 2, cols, up), 0);
  EXPECT_EQ(h.get()->upper[0], 3.0);
  ASSERT_EQ(bnbsolve_remove_sets_and_sc(h.get(), nullptr), 0);
  const double back[1] = {4};
  // Once the removal has made the column semicontinuous again, the refusal is back too.
  EXPECT_NE(QVmodifyUpperBounds(h.get(), 1, cols, back), 0);
}

// ---------------------------------------------------------------------------
// Small random models against enumeration.

struct Lcg {
  uint32_t state;
  uint32_t next() {
    // Unsigned arithmetic wraps modulo 2^32, so a seed yields the same model on every platform.
    // The low bits of such a generator repeat quickly, which is why the result is taken from bit
    // 16 upwards.
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7fff;
  }
  // Both ends are included: in(3, 6) is 3 plus a remainder of 0 to 3. hi must not be below lo.
  int in(int lo, int hi) { return lo + static_cast<int>(next() % (hi - lo + 1)); }
};

// Each draw advances the shared state, so adding, dropping or reordering one changes everything
// drawn after it for that seed. The braced initialisers matter here, as they evaluate their draws
// from left to right.
Model random_model(uint32_t seed) {
  Lcg g{seed};
  Model md;
  const int n = g.in(3, 6);
  for (int j = 0; j < n; ++j) {
    const int lo = g.in(0, 3) == 0 ? g.in(-2, -1) : 0;
    md.lp.cols.push_back(Col{double(lo), double(g.in(1, 3)), double(g.in(-4, 4)), 'I'});
  }
  const int m = g.in(1, 3);
  for (int i = 0; i < m; ++i) {
    Row r{"LGE"[g.in(0, 2)], double(g.in(-2, 6)), {}};
    // enumerate() tests only 'L' and 'G' rows and lets any other type pass, so an 'E' must not
    // reach it.
    if (r.type == 'E') r.type = 'L';
    for (int j = 0; j < n; ++j)
      if (g.in(0, 2) != 0) {
        // Shifting the values from 0 upwards by one leaves out zero: -3..2 becomes -3, -2, -1, 1,
        // 2, 3.
        const int a = g.in(-3, 2);
        r.entries.push_back({j, double(a >= 0 ? a + 1 : a)});
      }
    md.lp.rows.push_back(r);
  }
  md.lp.sense = g.in(0, 1) == 0 ? 1 : -1;
  // One or two sets over columns not yet in a set; sometimes one
  // semicontinuous (semi-integer) column among the free ones.
  std::vector<int> order(n);
  for (int j = 0; j < n; ++j) order[j] = j;
  // Shuffles the columns. The sets then take them from the front through at, which keeps the sets
  // disjoint and leaves the free columns at the end.
  for (int j = n - 1; j > 0; --j) std::swap(order[j], order[g.in(0, j)]);
  int at = 0;
  const int sets = g.in(1, 2);
  // A set needs two columns left: with n = 3 and a first set of 2, no second set is made even if
  // two were drawn.
  for (int k = 0; k < sets && at + 2 <= n; ++k) {
    const int len = std::min(n - at, g.in(2, 4));
    Set s{char(g.in(1, 4)), g.in(0, 2), {}};
    for (int p = 0; p < len; ++p) s.members.push_back(order[at++]);
    // With members limited to 0 and 1, the sum of 1 that keeps_sets() asks for means exactly one
    // member is set.
    if (s.type == kSos3) {
      for (int j : s.members) md.lp.cols[j].lower = 0, md.lp.cols[j].upper = 1;
    }
    md.sets.push_back(s);
  }
  if (at < n && g.in(0, 1) == 1) {
    const int j = order[at];
    md.lp.cols[j].lower = 0;
    // The upper bound is at least 2 and the threshold at most 2, so the range is never empty.
    // Threshold 2 with upper bound 4 allows 0, 2, 3 and 4.
    md.lp.cols[j].upper = g.in(2, 4);
    md.sc.push_back({j, double(g.in(1, 2)), md.lp.cols[j].upper});
  }
  return md;
}

bool keeps_sets(const Model& md, const std::vector<int>& x) {
  for (const Set& s : md.sets) {
    std::vector<int> nz;
    // nz collects positions within the set in ascending order, so two nonzeros are neighbours
    // exactly when the second position is the first plus one.
    for (size_t p = 0; p < s.members.size(); ++p)
      if (x[s.members[p]] != 0) nz.push_back(static_cast<int>(p));
    switch (s.type) {
      case kSos1:
        if (nz.size() > 1) return false;
        break;
      case kSos2:
        if (nz.size() > 2 || (nz.size() == 2 && nz[1] != nz[0] + 1)) return false;
        break;
      case kSos3: {
        int sum = 0;
        for (int j : s.members) sum += x[j];
        if (sum != 1) return false;
        break;
      }
      case kCard:
        if (static_cast<int>(nz.size()) > s.card) return false;
        break;
    }
  }
  for (const SemiCont& s : md.sc)
    if (x[s.col] != 0 && (x[s.col] < s.lower || x[s.col] > s.upper)) return false;
  return true;
}

// The best objective over every integer point of the box, or nothing.
bool enumerate(const Model& md, double* best) {
  const Lp& lp = md.lp;
  const int n = static_cast<int>(lp.cols.size());
  std::vector<int> x(n);
  for (int j = 0; j < n; ++j) x[j] = static_cast<int>(lp.cols[j].lower);
  bool found = false;
  for (;;) {
    bool ok = keeps_sets(md, x);
    for (size_t i = 0; ok && i < lp.rows.size(); ++i) {
      double a = 0;
      for (const auto& [j, v] : lp.rows[i].entries) a += v * x[j];
      const double b = lp.rows[i].rhs;
      ok = lp.rows[i].type == 'L' ? a <= b + 1e-9 : lp.rows[i].type == 'G' ? a >= b - 1e-9 : true;
    }
    if (ok) {
      double obj = 0;
      for (int j = 0; j < n; ++j) obj += lp.cols[j].cost * x[j];
      // Multiplying by sense turns maximising into minimising: with sense -1, an objective of 5
      // replaces 3 because -5 < -3.
      if (!found || lp.sense * obj < lp.sense * *best) *best = obj;
      found = true;
    }
    int j = 0;
    // Counts like an odometer: columns at their upper bound fall back to the lower one and the
    // next column steps up. Two columns over 0..1 go (0,0), (1,0), (0,1), (1,1). When every column
    // has wrapped, j reaches n and the walk is over.
    while (j < n && x[j] == static_cast<int>(lp.cols[j].upper)) {
      x[j] = static_cast<int>(lp.cols[j].lower);
      ++j;
    }
    if (j == n) break;
    ++x[j];
  }
  return found;
}

// Gives the model as text for a failure message, so that a failing seed can be studied without
// running the generator.
std::string describe(const Model& md) {
  std::string t = "\n";
  for (const Col& c : md.lp.cols)
    t += "col [" + std::to_string(c.lower) + "," + std::to_string(c.upper) + "] c=" +
         std::to_string(c.cost) + " " + c.type + "\n";
  for (const Row& r : md.lp.rows) {
    t += std::string("row ") + r.type + " " + std::to_string(r.rhs) + ":";
    for (const auto& [j, a] : r.entries) t += " " + std::to_string(a) + "*x" + std::to_string(j);
    t += "\n";
  }
  for (const Set& s : md.sets) {
    t += "set " + std::to_string(int(s.type)) + " card " + std::to_string(s.card) + ":";
    for (int j : s.members) t += " x" + std::to_string(j);
    t += "\n";
  }
  for (const SemiCont& s : md.sc)
    t += "sc x" + std::to_string(s.col) + " " + std::to_string(s.lower) + "\n";
  t += "sense " + std::to_string(md.lp.sense) + "\n";
  return t;
}

TEST(SetInsertion, RandomModelsReachTheEnumeratedOptimum) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    const Model md = random_model(seed);
    double best = 0;
    const bool feasible = enumerate(md, &best);
    ModelHolder h;
    ASSERT_EQ(load(h.get(), md), 0) << seed;
    const Dims before = dims(h.get());
    int status = 0;
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_BRANCH_LIMIT, 2000);
    ASSERT_EQ(QVsolveMIP(h.get(), &status), 0) << seed;
    EXPECT_TRUE(dims(h.get()) == before) << seed;
    if (!feasible) {
      EXPECT_EQ(status, QV_STATUS_INFEASIBLE) << seed;
      continue;
    }
    // Every model is answered, and rightly: the search moves the bounds
    // of semicontinuous members like any other and puts them back.
    ASSERT_TRUE(status == QV_STATUS_GLOBAL_OPTIMUM || status == QV_STATUS_OPTIMUM)
        << seed << " status " << status << describe(md);
    double obj = 0;
    // The solve has put the original dimensions back, so the solution has before.n entries and is
    // indexed like the columns of md.
    std::vector<double> x(before.n);
    ASSERT_EQ(QVgetMIPSolution(h.get(), &obj, x.data()), 0);
    // Objectives are compared rather than points, because several points may share the optimum.
    // The point itself is checked against the sets below.
    EXPECT_NEAR(obj, best, 1e-6) << seed;
    std::vector<int> xi(before.n);
    for (int j = 0; j < before.n; ++j) {
      // Rounding comes before the cast, which alone would turn 0.9999999 into 0. The next check
      // makes sure the rounding moved the value by no more than the tolerance.
      xi[j] = static_cast<int>(std::lround(x[j]));
      EXPECT_NEAR(x[j], xi[j], 1e-6) << seed;
    }
    EXPECT_TRUE(keeps_sets(md, xi)) << seed;
  }
}

}  // namespace
