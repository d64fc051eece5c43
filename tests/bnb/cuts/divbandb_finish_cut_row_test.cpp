// The cut-row finisher: exact values on small rows, and validity on random
// rows checked against every integer point of their boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_finish_cut_row.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

// A state over the given columns (one dummy row) with a bound-change list.
struct FinishState {
  bnbtest::ModelHolder h;
  BnbState s{};
  // Receives the column bounds the finisher derives. It starts zeroed, so its bound_count is 0 and
  // whatever a test finds in it came from that test's own call.
  BestCutSlot slot{};
  explicit FinishState(const std::vector<Col>& cols) {
    Lp lp;
    lp.cols = cols;
    Row r{'L', 1e6, {}};
    for (size_t j = 0; j < cols.size(); ++j) r.entries.push_back({static_cast<int>(j), 1.0});
    lp.rows = {r};
    EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
    EXPECT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, 0, 0,
                               Timestamp{0, 0}, nullptr),
              0);
    s.cuts.bounds = &slot;
  }
  // The slot is a member of this struct, so it is detached before the state is freed. The model
  // holder is destroyed only after this body has run, so the model still exists while its state is
  // torn down.
  ~FinishState() {
    s.cuts.bounds = nullptr;
    bandb_state_free(&s);
  }
};

// One row and the result expected from finishing it. Sense 1 reads the row as <=, sense -1 as >=.
// want_result is the return value, which stays 0 in the implied bound case although the row
// changes there.
struct Case {
  const char* name;
  std::vector<Col> cols;
  int32_t sense;
  std::vector<double> coef;
  double rhs;
  std::vector<double> want_coef;
  double want_rhs;
  int want_result;
  std::vector<std::pair<int32_t, double>> want_bounds;  // code, value
};

TEST(FinishCutRow, ExactValues) {
  const Col C5{5, 100, 0, 'C'};
  const Col Cfree{-1e30, 1e30, 0, 'C'};
  const Col B{0, 1, 0, 'B'};
  const Col I5{0, 5, 0, 'I'};
  // Dropping a tiny term must not cut off points: in a <= row, 1e-9 x with x >= 5 uses at least
  // 5e-9, so the right-hand side falls by that much. Without a finite bound on the needed side the
  // term stays. 5x + 3y <= 6 and 2x + 2y <= 2 both exclude only (1, 1). 2x + 2y >= 3 means x + y
  // >= 1.5, hence >= 2. In x0 + x1 + 3 x2 >= 4 the first two reach only 2, so x2 must be 1 and x0
  // + x1 >= 1 remains.
  const Case cases[] = {
      {"tiny coefficient at lower bound 5", {I5, C5, C5}, 1, {1, 2, 1e-9}, 1, {1, 2, 0},
       1 - 5e-9, 1, {}},
      {"tiny coefficient at lower bound 0", {I5, C5, {0, 100, 0, 'C'}}, 1, {1, 2, 1e-9}, 1,
       {1, 2, 0}, 1, 1, {}},
      {"tiny coefficient on a free column stays", {I5, C5, Cfree}, 1, {1, 2, 1e-9}, 1,
       {1, 2, 1e-9}, 1, 0, {}},
      {"tiny coefficient against an infinite upper bound stays", {I5, C5, {0, 1e30, 0, 'C'}}, 1,
       {1, 2, -1e-13}, 1, {1, 2, -1e-13}, 1, 0, {}},
      {"knapsack coefficients shrink", {B, B}, 1, {5, 3}, 6, {2, 2}, 2, 1, {}},
      {"integer rounding", {I5, I5}, -1, {2, 2}, 3, {1, 1}, 2, 1, {}},
      {"integral already", {I5, I5}, -1, {2, 2}, 4, {2, 2}, 4, 0, {}},
      {"implied bound", {B, B, B}, -1, {1, 1, 3}, 4, {1, 1, 0}, 1, 0, {{-1 - 2, 1.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FinishState t(c.cols);
    std::vector<double> a = c.coef;
    std::vector<int32_t> idx(a.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<int32_t>(i);
    double b = c.rhs;
    const int r = divbandb_finish_cut_row(static_cast<int32_t>(a.size()), a.data(), nullptr, &b,
                                          idx.data(), c.sense, 1e-6, &t.s, nullptr);
    EXPECT_EQ(r, c.want_result);
    // The tolerance has to stay far below the smallest coefficient in the table: at 1e-12, a kept
    // -1e-13 and a dropped one would look the same.
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], c.want_coef[i], 1e-15) << i;
    EXPECT_NEAR(b, c.want_rhs, 1e-15);
    // Stops the test on a mismatch, because the loop below reads the recorded bounds by the
    // expected count.
    ASSERT_EQ(t.slot.bound_count, static_cast<int32_t>(c.want_bounds.size()));
    for (size_t i = 0; i < c.want_bounds.size(); ++i) {
      EXPECT_EQ(t.slot.bound_code[i], c.want_bounds[i].first);
      EXPECT_EQ(t.slot.bound_value[i], c.want_bounds[i].second);
    }
  }
  // Sense 0 touches nothing.
  FinishState t({I5});
  double a = 1e-20, b = 7;
  const int32_t j = 0;
  EXPECT_EQ(divbandb_finish_cut_row(1, &a, nullptr, &b, &j, 0, 1e-6, &t.s, nullptr), 0);
  EXPECT_EQ(a, 1e-20);
}

// The row is the implied bound case again, which would record x2 >= 1. With the list already at
// its limit the count must not grow.
TEST(FinishCutRow, FullBoundListTakesNothing) {
  FinishState t({{0, 1, 0, 'B'}, {0, 1, 0, 'B'}, {0, 1, 0, 'B'}});
  t.slot.bound_count = CUT_BOUND_LIST_MAX;
  std::vector<double> a{1, 1, 3};
  std::vector<int32_t> idx{0, 1, 2};
  double b = 4;
  divbandb_finish_cut_row(3, a.data(), nullptr, &b, idx.data(), -1, 1e-6, &t.s, nullptr);
  EXPECT_EQ(t.slot.bound_count, CUT_BOUND_LIST_MAX);
}

// Every integer point of the box that satisfies the row satisfies the
// finished row and every bound it recorded.
TEST(FinishCutRow, ValidOnEveryIntegerPoint) {
  // A fixed seed makes each run repeat the same rows. The unsigned multiplication wraps by
  // definition, and the mask keeps the drawn value nonnegative, so draw(m) lies in 0 to m - 1.
  uint32_t seed = 99;
  auto draw = [&](int32_t m) {
    seed = seed * 214013u + 2531011u;
    return static_cast<int32_t>((seed >> 16) & 0x7fff) % m;
  };
  int tested = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    const int32_t n = 1 + draw(4);
    std::vector<Col> cols;
    std::vector<double> a;
    for (int32_t j = 0; j < n; ++j) {
      const double lo = draw(3) == 0 ? -draw(3) : 0;
      // A column takes two to four integer values, so with at most four columns a box has no more
      // than 256 points and can be walked in full.
      cols.push_back(Col{lo, lo + 1 + draw(3), 0, 'I'});
      double c = (draw(19) - 9) * (draw(4) == 0 ? 0.5 : 1.0);
      // About one coefficient in eight becomes tiny, so that dropping terms is exercised along
      // with shrinking and rounding.
      if (draw(8) == 0) c = (draw(2) == 0 ? 1e-9 : -1e-9);
      a.push_back(c);
    }
    const int32_t sense = draw(2) == 0 ? 1 : -1;
    const double rhs = draw(21) - 10 + (draw(3) == 0 ? 0.5 : 0.0);
    FinishState t(cols);
    std::vector<double> fa = a;
    std::vector<int32_t> idx(n);
    for (int32_t j = 0; j < n; ++j) idx[j] = j;
    double fb = rhs;
    divbandb_finish_cut_row(n, fa.data(), nullptr, &fb, idx.data(), sense, 1e-6, &t.s, nullptr);
    // Walk the box.
    std::vector<int32_t> x(n);
    for (int32_t j = 0; j < n; ++j) x[j] = static_cast<int32_t>(cols[j].lower);
    for (;;) {
      double lhs = 0, flhs = 0;
      for (int32_t j = 0; j < n; ++j) {
        lhs += a[j] * x[j];
        flhs += fa[j] * x[j];
      }
      // Membership is judged by the untouched row a, rhs. Only one direction is checked: a
      // finished row that admits more points than the original still passes here.
      const bool in = sense > 0 ? lhs <= rhs + 1e-9 : lhs >= rhs - 1e-9;
      if (in) {
        ++tested;
        const bool kept = sense > 0 ? flhs <= fb + 1e-6 : flhs >= fb - 1e-6;
        ASSERT_TRUE(kept) << "trial " << trial;
        for (int32_t k = 0; k < t.slot.bound_count; ++k) {
          // A code of 0 or more is an upper bound on that column; a negative code is a lower bound
          // on column -1 - code. Thus -3 means column 2, and column 0 has the distinct codes 0 and
          // -1.
          const int32_t code = t.slot.bound_code[k];
          if (code >= 0) ASSERT_LE(x[code], t.slot.bound_value[k] + 1e-9) << "trial " << trial;
          else ASSERT_GE(x[-1 - code], t.slot.bound_value[k] - 1e-9) << "trial " << trial;
        }
      }
      // Counts through the box like an odometer: the first column below its upper bound goes up by
      // one, and those before it return to their lower bounds. If none can go up, j reaches n and
      // the walk is over.
      int32_t j = 0;
      for (; j < n; ++j) {
        if (x[j] < cols[j].upper) {
          ++x[j];
          break;
        }
        x[j] = static_cast<int32_t>(cols[j].lower);
      }
      if (j == n) break;
    }
  }
  // Guards against a vacuous pass in which hardly any point satisfied its row.
  EXPECT_GT(tested, 1000);
}

TEST(CutWorkspace, SizesAndStatistics) {
  // 10 rows, 20 columns, 5 pool cuts, room 100: T = 116, 332 ints.
  Lp lp;
  for (int j = 0; j < 20; ++j) lp.cols.push_back(Col{0, 1, 0, 'B'});
  for (int i = 0; i < 10; ++i) lp.rows.push_back(Row{'L', 1, {{i, 1.0}, {i + 10, 1.0}}});
  bnbtest::ModelHolder h;
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  BnbState s{};
  ASSERT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, 0, 0,
                             Timestamp{0, 0}, nullptr),
            0);
  // The cuts go in before the workspace is set up, since the sizes expected below count five pool
  // cuts. Each uses a different column pair.
  for (int k = 0; k < 5; ++k) {
    int32_t count = 0;
    const int32_t idx[2] = {k, k + 1};
    const double val[2] = {1, 1};
    ASSERT_EQ(divbandb_add_cut(&s, 10, 1, 1e-10, 1, 2, idx, val, &count, 0, nullptr, 0, "GUB"), 1);
  }
  CutWorkspace ws;
  ASSERT_EQ(divbandb_cut_workspace_init(&ws, &s, 100), 1);
  EXPECT_EQ(ws.room, 116);
  EXPECT_EQ(ws.int_block_size, 332);
  // Pins the start of row_done at 111 entries into the shared int block, so a change to the arrays
  // laid out ahead of it shows up here.
  EXPECT_EQ(ws.row_done - ws.int_block, 2 * 30 + 10 + 10 + 20 + 11);
  divbandb_cut_workspace_free(&ws);
  EXPECT_EQ(ws.int_block, nullptr);

  std::string log;
  QVsetModelLogfunc(h.get(), bnbtest::collect, &log);
  CutFamilyCounts counts{};
  counts.count[CUTF_CLIQUE] = 3;
  divbandb_print_cut_statistics(&counts, h.get());
  // Comparing the whole text also shows that families with a zero count print no line.
  EXPECT_EQ(log, "\n\n Clique cuts added          :3\n");
  log.clear();
  counts = CutFamilyCounts{};
  counts.count[CUTF_FLOW] = 2;
  // Both flow families are reported on one line as their sum, 2 + 5 = 7.
  counts.count[CUTF_FLOS] = 5;
  divbandb_print_cut_statistics(&counts, h.get());
  EXPECT_EQ(log, "\n\n Flow cuts added            :7\n");
  bandb_state_free(&s);
}

}  // namespace
