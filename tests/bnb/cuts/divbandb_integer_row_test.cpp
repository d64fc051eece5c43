// The integer-row dispatcher: the range form of a column bounded only from
// above and its translation back, the rows it declines, the exact restore
// of the caller's row, point and bounds on every path, and the equality mark
// under which the implication and rounding family reads a row that has no
// source row.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_integer_row.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

// A state over the given columns (one row over all of them) with a
// workspace and an empty candidate slot.
struct RowState {
  bnbtest::ModelHolder h;
  BnbState s{};
  CutWorkspace ws{};
  BestCutSlot slot{};
  std::vector<int32_t> slot_index = std::vector<int32_t>(100);
  std::vector<double> slot_value = std::vector<double>(100);
  bool ok = false;
  explicit RowState(const std::vector<Col>& cols) {
    Lp lp;
    lp.cols = cols;
    Row r{'L', 1e6, {}};
    for (size_t j = 0; j < cols.size(); ++j) r.entries.push_back({static_cast<int>(j), 1.0});
    lp.rows = {r};
    EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
    EXPECT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, 0, 0,
                               Timestamp{0, 0}, nullptr),
              0);
    ok = divbandb_cut_workspace_init(&ws, &s, 10) == 1;
    slot.index = slot_index.data();
    slot.value = slot_value.data();
    slot.capacity = 100;
  }
  ~RowState() {
    if (ok) divbandb_cut_workspace_free(&ws);
    bandb_state_free(&s);
  }
};

struct Case {
  const char* name;
  std::vector<Col> cols;
  std::vector<double> coef;
  double rhs;
  int32_t d;
  int32_t level;
  std::vector<double> x;
  int want;
  std::vector<double> want_coef;
  double want_rhs;
  int32_t want_sense;
};

TEST(IntegerRowDispatcher, RangeFormAndRestore) {
  const Col B{0, 1, 0, 'B'};
  const Col I10{0, 10, 0, 'I'};
  const Col up7{-1e30, 7, 0, 'I'};
  const Col free_int{-1e30, 1e30, 0, 'I'};
  const Col shifted{2, 12, 0, 'I'};
  const std::vector<Case> cases = {
      // 4 x1 - 6 y >= -37 with y <= 7 reads 4 x1 + 6 (7 - y) >= 5: the GCD
      // cut 4 x1 + 6 (7 - y) >= 6 comes back as 4 x1 - 6 y >= -36.
      {"column bounded from above", {I10, up7}, {4, -6}, -37, -1, 0x400, {0.5, 6.5}, 1,
       {4, -6}, -36, -1},
      // 4 x1 + 6 x2 >= 17 with x2 >= 2 reads 4 x1 + 6 (x2 - 2) >= 5.
      {"column shifted by its lower bound", {I10, shifted}, {4, 6}, 17, -1, 0x400,
       {0.5, 2.5}, 1, {4, 6}, 18, -1},
      {"free column", {I10, free_int}, {4, 6}, 5, -1, 22526, {0.5, 0.5}, 0, {}, 0, 0},
      {"unit row with a huge right-hand side", {I10, I10}, {1, -1}, 1e9, 1, 22526, {0.5, 0.5},
       0, {}, 0, 0},
      // The knapsack cover runs first and fills the slot; the lifted cover
      // finds the same cut, which does not replace it: nothing counts.
      {"cover found before the families", {B, B, B}, {3, 3, 3}, 5, 1, 8, {0.9, 0.9, 0}, 0,
       {1, 1, 1}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowState t(c.cols);
    ASSERT_TRUE(t.ok);
    CutWorkspace& ws = t.ws;
    BestCutSlot& slot = t.slot;
    const int32_t n = static_cast<int32_t>(c.coef.size());
    std::vector<int32_t> index(n);
    for (int32_t i = 0; i < n; ++i) index[i] = i;
    std::vector<double> coef = c.coef, x = c.x, cut(n), dscratch(2000);
    std::vector<int32_t> iscratch(2000);
    const std::vector<double> lower_before(ws.lower, ws.lower + n);
    const int got = divbandb_separate_integer_row(
        c.d, coef.data(), index.data(), n, c.rhs, x.data(), nullptr, cut.data(), dscratch.data(),
        2000, iscratch.data(), 2000, c.level, 0.01, 1e-6, n, &t.s, &slot, 1, 0, -1, &ws, 0);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(coef, c.coef);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(std::vector<double>(ws.lower, ws.lower + n), lower_before);
    if (c.want_sense != 0) {
      EXPECT_EQ(slot.sense, c.want_sense);
      EXPECT_EQ(std::vector<double>(slot.value, slot.value + slot.nnz), c.want_coef);
      EXPECT_DOUBLE_EQ(slot.rhs, c.want_rhs);
    }
  }
}

uint32_t next(uint32_t* s) {
  *s = *s * 214013u + 2531011u;
  return (*s >> 16) & 0x7fff;
}

// Random rows over binaries, shifted integers and integers bounded only
// from above, at random points, with every family on: each cut the slot
// holds is satisfied by every integer point of the row (the columns bounded
// from above checked over the eight values below their bound), and the row,
// point and bounds come back unchanged.
TEST(IntegerRowDispatcher, RandomRowsValid) {
  int cuts = 0;
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    uint32_t rs = seed;
    const int32_t n = 4;
    std::vector<Col> cols;
    for (int32_t j = 0; j < n; ++j) {
      const uint32_t kind = next(&rs) % 3;
      cols.push_back(kind == 0 ? Col{0, 1, 0, 'B'}
                               : (kind == 1 ? Col{-2, 2, 0, 'I'} : Col{-1e30, 3, 0, 'I'}));
    }
    RowState t(cols);
    ASSERT_TRUE(t.ok);
    CutWorkspace& ws = t.ws;
    BestCutSlot& slot = t.slot;
    std::vector<int32_t> index = {0, 1, 2, 3};
    for (int trial = 0; trial < 8; ++trial) {
      std::vector<double> coef(n);
      for (double& a : coef) a = static_cast<double>(next(&rs) % 13) - 6.0;
      const int32_t d = next(&rs) % 2 == 0 ? 1 : -1;
      const double b = static_cast<double>(next(&rs) % 21) - 10.0;
      // Integer points of the box (upper-bounded columns over a window).
      std::vector<std::vector<double>> feasible;
      std::vector<double> lo(n), hi(n);
      for (int32_t j = 0; j < n; ++j) {
        lo[j] = cols[j].lower < -1e29 ? cols[j].upper - 8 : cols[j].lower;
        hi[j] = cols[j].upper;
      }
      std::vector<double> p(lo);
      while (true) {
        double act = 0;
        for (int32_t j = 0; j < n; ++j) act += coef[j] * p[j];
        if (d > 0 ? act <= b + 1e-9 : act >= b - 1e-9) feasible.push_back(p);
        int32_t j = 0;
        while (j < n && p[j] == hi[j]) p[j] = lo[j], ++j;
        if (j == n) break;
        p[j] += 1;
      }
      std::vector<double> x(n);
      for (int32_t j = 0; j < n; ++j)
        x[j] = lo[j] + (hi[j] - lo[j]) * (next(&rs) % 100) / 99.0;
      const std::vector<double> coef0 = coef, x0 = x;
      const std::vector<double> lower0(ws.lower, ws.lower + n);
      std::vector<double> cut(n), dscratch(2000);
      std::vector<int32_t> iscratch(2000);
      slot.sense = 0;
      slot.nnz = 0;
      (void)divbandb_separate_integer_row(d, coef.data(), index.data(), n, b, x.data(), nullptr,
                                          cut.data(), dscratch.data(), 2000, iscratch.data(),
                                          2000, 22526, 0.01, 1e-6, n, &t.s, &slot,
                                          static_cast<int32_t>(trial % 3), 0, -1, &ws, 0);
      ASSERT_EQ(coef, coef0);
      ASSERT_EQ(x, x0);
      ASSERT_EQ(std::vector<double>(ws.lower, ws.lower + n), lower0);
      if (slot.sense == 0) continue;
      ++cuts;
      for (const auto& q : feasible) {
        double act = 0;
        for (int32_t e = 0; e < slot.nnz; ++e) act += slot.value[e] * q[slot.index[e]];
        if (slot.sense > 0)
          ASSERT_LE(act, slot.rhs + 1e-9) << "seed " << seed << " trial " << trial << " " << slot.tag;
        else
          ASSERT_GE(act, slot.rhs - 1e-9) << "seed " << seed << " trial " << trial << " " << slot.tag;
      }
    }
  }
  EXPECT_GT(cuts, 100);
}


// Random equality rows a x + c y = b over three integer columns and one
// continuous column y in [0, 4], handed over without a source row. Marked
// as equalities, the implication and rounding family alone must give only
// cuts that every point of the row keeps (y follows from x, so the integer
// box enumerates them); unmarked, it must give none at all, since without
// the mark the row may be an inequality.
TEST(IntegerRowDispatcher, MarkedEqualityRowsGiveValidMixedIntegerCuts) {
  constexpr int32_t kImplicationOnly = 0x4000;
  int cuts = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    uint32_t rs = seed;
    std::vector<Col> cols;
    for (int32_t j = 0; j < 3; ++j) {
      const uint32_t kind = next(&rs) % 3;
      cols.push_back(kind == 0 ? Col{0, 1, 0, 'B'}
                               : (kind == 1 ? Col{-2, 2, 0, 'I'} : Col{0, 5, 0, 'I'}));
    }
    cols.push_back(Col{0, 4, 0, 'C'});
    RowState t(cols);
    ASSERT_TRUE(t.ok);
    const int32_t n = 4;
    std::vector<int32_t> index = {0, 1, 2, 3};
    std::vector<double> coef(n);
    for (int32_t j = 0; j < 3; ++j) coef[j] = (static_cast<double>(next(&rs) % 13) - 6.0) / 4.0;
    const double cs[] = {1.0, -1.0, 0.5, -0.5, 1.5};
    coef[3] = cs[next(&rs) % 5];
    const double b = (static_cast<double>(next(&rs) % 41) - 20.0) / 4.0;
    // The row's points: each integer point of the box with y in its range.
    std::vector<std::vector<double>> points;
    std::vector<double> p = {cols[0].lower, cols[1].lower, cols[2].lower, 0.0};
    while (true) {
      const double y = (b - coef[0] * p[0] - coef[1] * p[1] - coef[2] * p[2]) / coef[3];
      if (y >= -1e-12 && y <= 4.0 + 1e-12) points.push_back({p[0], p[1], p[2], y});
      int32_t j = 0;
      while (j < 3 && p[j] == cols[j].upper) p[j] = cols[j].lower, ++j;
      if (j == 3) break;
      p[j] += 1;
    }
    // A point of the row with fractional integer columns where there is one.
    std::vector<double> x(n);
    for (int32_t j = 0; j < 3; ++j)
      x[j] = cols[j].lower + (cols[j].upper - cols[j].lower) * (next(&rs) % 100) / 99.0;
    x[3] = std::min(4.0, std::max(0.0, (b - coef[0] * x[0] - coef[1] * x[1] - coef[2] * x[2]) /
                                           coef[3]));
    for (const bool marked : {true, false}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + (marked ? " marked" : " unmarked"));
      for (int32_t mode = 1; mode <= 2; ++mode) {
        for (const int32_t d : {1, -1}) {
          std::vector<double> row = coef, at = x, cut(n), dscratch(2000);
          std::vector<int32_t> iscratch(2000);
          t.slot.sense = 0;
          t.slot.nnz = 0;
          (void)divbandb_separate_integer_row(d, row.data(), index.data(), n, b, at.data(),
                                              nullptr, cut.data(), dscratch.data(), 2000,
                                              iscratch.data(), 2000, kImplicationOnly, 0.01,
                                              1e-6, n, &t.s, &t.slot, mode, 0, -1, &t.ws, 0,
                                              marked);
          if (t.slot.sense == 0) continue;
          ASSERT_TRUE(marked) << t.slot.tag;
          ++cuts;
          for (const auto& q : points) {
            double act = 0;
            for (int32_t e = 0; e < t.slot.nnz; ++e) act += t.slot.value[e] * q[t.slot.index[e]];
            if (t.slot.sense > 0)
              ASSERT_LE(act, t.slot.rhs + 1e-9);
            else
              ASSERT_GE(act, t.slot.rhs - 1e-9);
          }
        }
      }
    }
  }
  EXPECT_GT(cuts, 50);
}

}  // namespace
