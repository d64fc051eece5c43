// The one-binary cuts on small rows with exact cuts: the two-column form
// in both orientations of y, the form for columns that stand far from
// giving way, the forms for columns that lower the row without limit, and
// the rows that give none.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_onebin_cut.h"
#include "cut_test_state.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

struct Filed {
  std::string tag;
  int32_t sense = 0;
  double rhs = 0.0;
  std::vector<std::pair<int32_t, double>> entries;  // nonzero entries
};

void record(void* user, const char* tag, int32_t sense, double rhs, int32_t nnz,
            const int32_t* index, const double* value) {
  Filed f{tag != nullptr ? tag : "", sense, rhs, {}};
  for (int32_t k = 0; k < nnz; ++k)
    if (value[k] != 0.0) f.entries.push_back({index[k], value[k]});
  static_cast<std::vector<Filed>*>(user)->push_back(f);
}

const Col BIN{0, 1, 0, 'B'};
constexpr double kInf = 1e30;

struct Case {
  const char* name;
  std::vector<Col> cols;          // column 0 is the binary y
  char type;                      // 'L' or 'G'
  std::vector<double> coefs;      // over the columns
  double rhs;
  std::vector<double> x;          // the LP point
  std::vector<std::pair<int32_t, double>> cut;  // expected <= cut, empty: none
  double cut_rhs;
};

TEST(OneBinCut, ExactCutsAndRowsWithoutOne) {
  const Col X5{0, 5, 0, 'C'}, W3{0, 3, 0, 'C'}, FREE_UP{0, kInf, 0, 'C'};
  const Case cases[] = {
      // x + 8y <= 10, x in [0, 5]: with y = 1 x <= 2, so x + 3y <= 5.
      {"two columns", {BIN, X5}, 'L', {8, 1}, 10, {0.625, 5}, {{0, 3}, {1, 1}}, 5},
      {"the same row read as >=", {BIN, X5}, 'G', {-8, -1}, -10, {0.625, 5}, {{0, 3}, {1, 1}}, 5},
      // x - 8y <= 2: y = 0 is the costly value, x <= 2 there: x - 3y <= 2.
      {"y costly at 0", {BIN, X5}, 'L', {-8, 1}, 2, {0.375, 5}, {{0, -3}, {1, 1}}, 2},
      // 8y - w1 - w2 + z <= 2, w in [0, 3], z unbounded: with y = 1 both w
      // sit at 3; w2, far from it, gets w2 >= 3y.
      {"far column", {BIN, W3, W3, FREE_UP}, 'L', {8, -1, -1, 1}, 2, {0.5, 2, 0, 0},
       {{0, 3}, {2, -1}}, 0},
      // 8y - t <= 2, t unbounded above: t >= 6y.
      {"one unbounded column", {BIN, FREE_UP}, 'L', {8, -1}, 2, {0.5, 2}, {{0, 6}, {1, -1}}, 0},
      // 8y - t1 - t2 <= 2: t1 + t2 >= 6y.
      {"two unbounded columns", {BIN, FREE_UP, FREE_UP}, 'L', {8, -1, -1}, 2, {0.5, 1, 1},
       {{0, 6}, {1, -1}, {2, -1}}, 0},
      // -3y + x1 - 5x2 - 5x5 <= 5.5 with x1, x5 bounded at 1e20: taken as
      // finite, those bounds left R1 off by 1e5 and gave 3y + 5x5 >= 13 at
      // y = 0, which cuts off x = (0, 1, -3, 2.1) (an optimum of the model
      // the row comes from).
      {"bounds of 1e20", {BIN, Col{1, 1e20, 0, 'C'}, Col{-5, 2, 0, 'I'}, Col{2, 1e20, 0, 'C'}},
       'L', {-3, 1, -5, -5}, 5.5, {0, 1, -2.9, 2}, {}, 0},
      // A column without a lower bound gives no cut.
      {"no lower bound", {BIN, Col{-kInf, 5, 0, 'C'}}, 'L', {8, 1}, 10, {0.625, 5}, {}, 0},
      // y at distance 0.99 or more from its costly value is not chosen.
      {"binary far off", {BIN, X5}, 'L', {8, 1}, 10, {0.005, 5}, {}, 0},
      // Not violated at the point: nothing filed.
      {"satisfied", {BIN, X5}, 'L', {8, 1}, 10, {1.0 / 3, 2.5}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    lp.cols = c.cols;
    Row r{c.type, c.rhs, {}};
    for (size_t j = 0; j < c.coefs.size(); ++j) r.entries.push_back({static_cast<int>(j), c.coefs[j]});
    lp.rows = {r};
    bnbtest::CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    std::vector<Filed> filed;
    CutAuditHook hook{record, nullptr, &filed};
    divbandb_set_audit_hook(&hook);
    const int32_t n = static_cast<int32_t>(c.cols.size());
    std::vector<int32_t> cols(n), iscratch(4 * n);
    for (int32_t j = 0; j < n; ++j) cols[j] = j;
    std::vector<double> out(n), dscratch(4 * n), lower(n), upper(n);
    for (int32_t j = 0; j < n; ++j) {
      lower[j] = c.cols[j].lower;
      upper[j] = c.cols[j].upper;
    }
    int32_t added = 0;
    const int got = divbandb_separate_onebin(
        &t.s, c.rhs, n, cols.data(), c.coefs.data(), c.type == 'G' ? -1.0 : 1.0, out.data(),
        lower.data(), upper.data(), c.x.data(), 0.01, &added, 10, nullptr, dscratch.data(),
        static_cast<int32_t>(dscratch.size()), iscratch.data(),
        static_cast<int32_t>(iscratch.size()));
    divbandb_set_audit_hook(nullptr);
    if (c.cut.empty()) {
      EXPECT_EQ(got, 0);
      EXPECT_TRUE(filed.empty());
      continue;
    }
    EXPECT_EQ(got, 1);
    EXPECT_EQ(added, 1);
    ASSERT_EQ(filed.size(), 1u);
    EXPECT_EQ(filed[0].tag, "ONEBIN");
    EXPECT_EQ(filed[0].sense, 1);
    EXPECT_NEAR(filed[0].rhs, c.cut_rhs, 1e-9);
    ASSERT_EQ(filed[0].entries.size(), c.cut.size());
    for (size_t k = 0; k < c.cut.size(); ++k) {
      EXPECT_EQ(filed[0].entries[k].first, c.cut[k].first);
      EXPECT_NEAR(filed[0].entries[k].second, c.cut[k].second, 1e-9);
    }
  }
}

// A refused cut (no room) files nothing and answers 0.
TEST(OneBinCut, NoRoomFilesNothing) {
  Lp lp;
  lp.cols = {BIN, Col{0, 5, 0, 'C'}};
  lp.rows = {Row{'L', 10, {{0, 8}, {1, 1}}}};
  bnbtest::CutTestState t(lp);
  ASSERT_TRUE(t.ok);
  const int32_t cols[2] = {0, 1};
  const double coefs[2] = {8, 1}, lower[2] = {0, 0}, upper[2] = {1, 5}, x[2] = {0.625, 5};
  double out[2], ds[8];
  int32_t is[8];
  int32_t added = 0;
  EXPECT_EQ(divbandb_separate_onebin(&t.s, 10, 2, cols, coefs, 1.0, out, lower, upper, x, 0.01,
                                     &added, 0, nullptr, ds, 8, is, 8),
            0);
  EXPECT_EQ(added, 0);
}

}  // namespace
