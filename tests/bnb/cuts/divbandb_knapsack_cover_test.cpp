// Knapsack cover cuts: exact cuts of small rows, the extension by another
// knapsack row that must not reach past the cover, the scratch that is too
// short, and validity on random knapsack models at every binary point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_knapsack_cover.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

// A state over a small model whose rows are all taken as knapsack rows, with
// a workspace, a candidate slot and the scratch the separator borrows.
struct CoverState {
  bnbtest::ModelHolder h;
  BnbState s{};
  CutWorkspace ws{};
  BestCutSlot slot{};
  std::vector<int32_t> slot_index;
  std::vector<double> slot_value;
  std::vector<uint8_t> used;
  std::vector<double> weights, reals_a, reals_b;
  std::vector<int32_t> ints_a, ints_b;
  KnapCoverScratch sc{};
  bool ok = false;

  explicit CoverState(const Lp& lp) {
    EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
    EXPECT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, 0, 0,
                               Timestamp{0, 0}, nullptr),
              0);
    const int32_t m = s.lp.nrows;
    for (int32_t r = 0; r < m; ++r) s.lp.row_type[r] = RC_KNAP;
    ok = divbandb_cut_workspace_init(&ws, &s, 100) == 1;
    slot_index.assign(1000, 0);
    slot_value.assign(1000, 0.0);
    slot.index = slot_index.data();
    slot.value = slot_value.data();
    slot.capacity = 1000;
    used.assign(m, 0);
    slot.row_used = used.data();
    size(1000);
  }
  ~CoverState() {
    if (ok) divbandb_cut_workspace_free(&ws);
    bandb_state_free(&s);
  }
  void size(int32_t len) { size(len, len, len, len, len); }
  void size(int32_t w, int32_t ia, int32_t ib, int32_t ra, int32_t rb) {
    weights.assign(w, 0.0);
    ints_a.assign(ia, 0);
    ints_b.assign(ib, 0);
    reals_a.assign(ra, 0.0);
    reals_b.assign(rb, 0.0);
    sc = KnapCoverScratch{weights.data(), w, ints_a.data(), ia, ints_b.data(), ib,
                          reals_a.data(), ra, reals_b.data(), rb};
  }
  // Separates model row r at x; true when the slot holds a cut.
  bool separate(int32_t r, const std::vector<double>& x) {
    slot.sense = 0;
    slot.nnz = 0;
    std::fill(used.begin(), used.end(), 0);
    const LMatrix* rows = s.lp.row_matrix;
    const int32_t beg = rows->start[r], end = rows->start[r + 1];
    std::vector<int32_t> idx(rows->index + beg, rows->index + end);
    std::vector<double> val(rows->value + beg, rows->value + end);
    const int32_t sign = s.lp.row_sense[r] == BB_SENSE_G ? -1 : 1;
    EXPECT_EQ(divbandb_separate_knapsack_cover(&s, x.data(), &ws, end - beg, sign, idx.data(),
                                               val.data(), h.get()->rhs[r], &sc, 1e-6, 0.01,
                                               &slot, r),
              0);
    return slot.sense != 0;
  }
  // The slot's cut as dense coefficients over the columns.
  std::vector<double> dense() const {
    std::vector<double> d(s.lp.ncols, 0.0);
    for (int32_t e = 0; e < slot.nnz; ++e) d[slot.index[e]] += slot.value[e];
    return d;
  }
};

std::vector<Col> binaries(int k) { return std::vector<Col>(k, Col{0, 1, 0, 'B'}); }

struct ExactCase {
  const char* name;
  Lp lp;
  int32_t row;
  std::vector<double> x;
  bool want_cut;
  std::vector<double> want_coef;  // dense
  double want_rhs;
};

TEST(KnapsackCover, ExactCuts) {
  Lp two;
  two.cols = binaries(5);
  two.rows = {Row{'L', 12, {{0, 5}, {1, 5}, {2, 5}, {3, 5}}},
              Row{'L', 10, {{0, 3}, {1, 3}, {2, 3}, {4, 5}}}};
  Lp plain;
  plain.cols = binaries(5);
  plain.rows = {Row{'L', 12, {{0, 5}, {1, 5}, {2, 5}}},
                Row{'L', 10, {{0, 3}, {1, 3}, {2, 3}, {4, 5}}}};
  Lp ge;
  ge.cols = binaries(4);
  ge.rows = {Row{'G', -12, {{0, -5}, {1, -5}, {2, -5}, {3, -5}}}};
  Lp neg;
  neg.cols = binaries(3);
  neg.rows = {Row{'L', 2, {{0, -5}, {1, 5}, {2, 5}}}};
  Lp cont_free;
  cont_free.cols = binaries(3);
  cont_free.cols.push_back(Col{0, 1e30, 0, 'C'});
  cont_free.rows = {Row{'L', 8, {{0, 5}, {1, 5}, {2, 5}, {3, -1}}}};
  Lp cont_low;
  cont_low = cont_free;
  cont_low.rows = {Row{'L', 8, {{0, 5}, {1, 5}, {2, 5}, {3, 1}}}};
  Lp at_bounds;
  at_bounds.cols = binaries(3);
  at_bounds.rows = {Row{'L', 8, {{0, 5}, {1, 5}, {2, 5}}}};
  auto many = [](int k) {
    Lp lp;
    lp.cols = binaries(k);
    Row r{'L', 48, {}};
    for (int j = 0; j < k; ++j) r.entries.push_back({j, 1.0});
    lp.rows = {r};
    return lp;
  };
  const std::vector<ExactCase> cases = {
      // The extended x4 is not covered by the second row: x5 must not join.
      {"extended cover, second row left alone", two, 0, {0.8, 0.8, 0.8, 0, 0}, true,
       {1, 1, 1, 1, 0}, 2},
      // A plain cover of the first row almost covers the second: x5 joins.
      {"plain cover extended by a second row", plain, 0, {0.8, 0.8, 0.8, 0, 0}, true,
       {1, 1, 1, 0, 1}, 2},
      {"greater-or-equal row read negated", ge, 0, {0.8, 0.8, 0.8, 0}, true, {1, 1, 1, 1}, 2},
      {"negative coefficient complemented", neg, 0, {0.1, 0.9, 0.9}, true, {-1, 1, 1}, 0},
      {"continuous column without a weakening bound", cont_free, 0, {0.8, 0.8, 0.8, 0}, false,
       {}, 0},
      {"continuous column at its lower bound", cont_low, 0, {0.8, 0.8, 0.8, 0}, true,
       {1, 1, 1, 0}, 1},
      {"binaries all at a bound", at_bounds, 0, {1, 1, 0}, false, {}, 0},
      {"fifty fractional binaries", many(50), 0, std::vector<double>(50, 0.99), true,
       std::vector<double>(50, 1.0), 48},
      {"fifty-one fractional binaries", many(51), 0, std::vector<double>(51, 0.99), false, {},
       0},
  };
  for (const ExactCase& c : cases) {
    SCOPED_TRACE(c.name);
    CoverState t(c.lp);
    ASSERT_TRUE(t.ok);
    ASSERT_EQ(t.separate(c.row, c.x), c.want_cut);
    if (!c.want_cut) continue;
    EXPECT_EQ(t.slot.sense, 1);
    EXPECT_EQ(std::string(t.slot.tag), "COV");
    EXPECT_EQ(t.dense(), c.want_coef);
    EXPECT_DOUBLE_EQ(t.slot.rhs, c.want_rhs);
  }
}

// Each short scratch array alone gives no cut; the full scratch gives one.
TEST(KnapsackCover, ShortScratchGivesNoCut) {
  Lp lp;
  lp.cols = binaries(4);
  lp.rows = {Row{'L', 12, {{0, 5}, {1, 5}, {2, 5}, {3, 5}}}};
  const std::vector<double> x = {0.8, 0.8, 0.8, 0};
  struct Size {
    const char* name;
    int32_t w, ia, ib, ra, rb;
    bool cut;
  };
  const Size sizes[] = {
      {"all room", 1000, 1000, 1000, 1000, 1000, true},
      {"weights", 3, 1000, 1000, 1000, 1000, false},
      {"ints a", 1000, 50, 1000, 1000, 1000, false},
      {"reals a", 1000, 1000, 1000, 4, 1000, false},
      {"reals a, fractional room", 1000, 1000, 1000, 19, 1000, false},
      {"reals b", 1000, 1000, 1000, 1000, 3, false},
  };
  for (const Size& z : sizes) {
    SCOPED_TRACE(z.name);
    CoverState t(lp);
    ASSERT_TRUE(t.ok);
    t.size(z.w, z.ia, z.ib, z.ra, z.rb);
    EXPECT_EQ(t.separate(0, x), z.cut);
  }
}

uint32_t next(uint32_t* s) {
  *s = *s * 214013u + 2531011u;
  return (*s >> 16) & 0x7fff;
}

// Random models of three rows over seven binaries (mixed signs, some
// fractional coefficients, both senses); every cut offered for a row at a
// random point holds at every binary point that satisfies all the rows.
TEST(KnapsackCover, RandomRowsValid) {
  constexpr int kCols = 7;
  int cuts = 0;
  int from_other_rows = 0;  // cuts with a column outside their own row
  for (uint32_t seed = 1; seed <= 2000; ++seed) {
    uint32_t rs = seed;
    Lp lp;
    lp.cols = binaries(kCols);
    const bool fractional = seed % 3 == 0;
    for (int r = 0; r < 3; ++r) {
      Row row{seed % 4 == 1 && r == 2 ? 'G' : 'L', 0, {}};
      double pos = 0;
      for (int j = 0; j < kCols; ++j) {
        if (next(&rs) % 4 == 0) continue;
        double a = 1 + next(&rs) % 9;
        if (fractional) a += (next(&rs) % 4) * 0.25;
        if (next(&rs) % 5 == 0) a = -a;
        if (row.type == 'G') a = -a;
        row.entries.push_back({j, a});
        pos += std::fabs(a);
      }
      const double cap = std::floor(pos * (0.3 + 0.4 * (next(&rs) % 100) / 100.0));
      row.rhs = row.type == 'G' ? -cap : cap;
      lp.rows.push_back(row);
    }
    CoverState t(lp);
    ASSERT_TRUE(t.ok);
    // Feasible binary points of the model.
    std::vector<std::vector<double>> feasible;
    for (int mask = 0; mask < (1 << kCols); ++mask) {
      std::vector<double> p(kCols);
      for (int j = 0; j < kCols; ++j) p[j] = (mask >> j) & 1;
      bool ok = true;
      for (const Row& row : lp.rows) {
        double act = 0;
        for (const auto& e : row.entries) act += e.second * p[e.first];
        ok = ok && (row.type == 'G' ? act >= row.rhs - 1e-9 : act <= row.rhs + 1e-9);
      }
      if (ok) feasible.push_back(p);
    }
    for (int trial = 0; trial < 6; ++trial) {
      std::vector<double> x(kCols);
      for (int j = 0; j < kCols; ++j) {
        const uint32_t u = next(&rs) % 10;
        x[j] = u < 2 ? 0.0 : (u < 4 ? 1.0 : (next(&rs) % 100) / 100.0);
      }
      for (int r = 0; r < 3; ++r) {
        if (!t.separate(r, x)) continue;
        ++cuts;
        const std::vector<double> d = t.dense();
        for (int j = 0; j < kCols; ++j) {
          bool in_row = false;
          for (const auto& e : lp.rows[r].entries) in_row = in_row || e.first == j;
          if (d[j] != 0.0 && !in_row) {
            ++from_other_rows;
            break;
          }
        }
        for (const auto& p : feasible) {
          double act = 0;
          for (int j = 0; j < kCols; ++j) act += d[j] * p[j];
          ASSERT_LE(act, t.slot.rhs + 1e-9) << "seed " << seed << " row " << r;
        }
      }
    }
  }
  EXPECT_GT(cuts, 500);
  EXPECT_GT(from_other_rows, 20);
}

}  // namespace
