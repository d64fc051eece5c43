// Primal pricing: multipliers of the composite objective, reduced costs, the
// keys and orders of the full passes, the scans of the three candidate-list
// variants with their list maintenance, the free-variable rule, the
// decisions without an attractive variable (bigM raises included), devex
// levels, choices, work counter and weights, the pivot row and the row-wise
// copy.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "clib/base/mem.h"
#include "clib/simplex/lu_factor.h"
#include "clib/simplex/spx_work.h"
#include "lu_test_util.h"

namespace {

using lutest::Dense;

constexpr double kInf = 1e30;
constexpr double kCeps = 1e-7;

// A small LP in a hand-built work object with a real factor. Variables
// 0..n-1 are structural, n+i is the logical of row i. The slack basis is
// factorized at the start; with zero logical costs its multipliers are 0,
// so the reduced cost of a structural column is its cost.
class PrimalLp {
 public:
  PrimalLp(const Dense& a, std::vector<double> structCost)
      : m_(a.rows), n_(a.cols), nv_(a.rows + a.cols) {
    std::vector<int32_t> start{0};
    std::vector<int32_t> rows;
    std::vector<double> vals;
    for (int32_t j = 0; j < n_; ++j) {
      for (int32_t i = 0; i < m_; ++i) {
        if (a.at(i, j) != 0.0) {
          rows.push_back(i);
          vals.push_back(a.at(i, j));
        }
      }
      start.push_back(static_cast<int32_t>(rows.size()));
    }
    EXPECT_EQ(spx_cols_build(&cols_, m_, n_, start.data(), rows.data(), vals.data()), 0);
    cost_.assign(nv_, 0.0);
    std::copy(structCost.begin(), structCost.end(), cost_.begin());
    lower_.assign(nv_, 0.0);
    upper_.assign(nv_, 10.0);
    status_.assign(nv_, SPX_AT_LOWER);
    head_.assign(m_, 0);
    marks_.assign(m_ + 1, 'N');
    xB_.assign(m_ + 1, 0.0);
    range_.assign(m_ + 1, 10.0);
    d_.assign(nv_, 0.0);
    y_.assign(m_ + 1, 0.0);
    cand_.assign(nv_, 0);
    keys_.assign(nv_, 0);
    weights_.assign(nv_, 1.0);
    tol_.assign(60, 0.0);
    int e = 0;
    std::frexp(kCeps, &e);
    for (int32_t k = 0; k < 58; ++k) tol_[k + 1] = std::ldexp(1.0, e + k);
    tol_[59] = HUGE_VAL;
    for (SpxVector* v : {&w.vecA, &w.vecB, &w.vecC, &w.costDelta}) {
      EXPECT_EQ(spx_vector_init(v, m_ + 1), 0);
    }
    for (SpxVector* v : {&w.btranIn, &w.btranOut, &w.alphaVec}) {
      EXPECT_EQ(spx_vector_init(v, nv_ + 1), 0);
    }
    int code = 0;
    w.lu = lu_new(cols_, m_, n_, cols_->nnz, 5, 20, &code);
    EXPECT_EQ(code, 0);

    w.numRows = m_;
    w.numCols = n_;
    w.nnz = static_cast<int32_t>(cols_->nnz) - m_;
    w.columns = cols_;
    w.cost = cost_.data();
    w.lower = lower_.data();
    w.upper = upper_.data();
    w.basisHead = head_.data();
    w.basicMark = marks_.data();
    w.basicValues = xB_.data();
    w.rangeOfBasic = range_.data();
    w.dValues = d_.data();
    w.duals = y_.data();
    w.candidates = cand_.data();
    w.priceKey = keys_.data();
    w.varWeights = weights_.data();
    w.tolBuckets = tol_.data();
    w.optTol = kCeps;
    w.feasTol = 1e-7;
    w.aijZeroTol = 1e-13;
    w.infinity = kInf;
    w.bigM = 1e6;
    w.maxAbsCost = 1.0;
    w.luPivotLevel = 4;
    w.luStatus = 10;
    w.partialRound = 1;
    w.primalPartial = 1;
    w.npinf = 0;
    w.workStatus = SPX_STATUS_RUNNING;
    w.leaveRow = -1;
    w.enterVar = -1;
    w.devexChoice = -1;
    w.costDelta.count = 0;
    std::vector<int32_t> slack(nv_, SPX_AT_LOWER);
    for (int32_t i = 0; i < m_; ++i) slack[n_ + i] = i;
    set_status(slack);
    factor();
  }
  ~PrimalLp() {
    for (SpxVector* v : {&w.vecA, &w.vecB, &w.vecC, &w.costDelta, &w.btranIn, &w.btranOut,
                         &w.alphaVec}) {
      spx_vector_release(v);
    }
    lu_free(&w.lu);
    mem_release(&w.proofWeights);
    spx_matrix_free(&w.rowsOfMatrix);
    spx_matrix_free(&cols_);
  }
  PrimalLp(const PrimalLp&) = delete;
  PrimalLp& operator=(const PrimalLp&) = delete;

  void set_status(const std::vector<int32_t>& status) {
    status_ = status;
    w.basisStatus = status_.data();
    for (int32_t j = 0; j < nv_; ++j) {
      if (status_[j] >= 0) head_[status_[j]] = j;
    }
  }
  void factor() { ASSERT_EQ(spx_factor_basis(&w), 0); }
  // Records one (empty) factor update, so that the pricing sees updates
  // pending.
  void add_update() {
    SpxVector none{0, w.vecC.index, w.vecC.value};
    ASSERT_EQ(lu_append_eta(w.lu, 0, &none, 0, 1.0, 20, 0), 0);
    ASSERT_GT(spx_update_count(&w), 0);
  }
  // Sets the reduced costs under the slack basis through the costs.
  void set_costs(const std::vector<double>& c) {
    std::copy(c.begin(), c.end(), cost_.begin());
    w.dualState = 0;
  }
  void build_rows() {
    int rc = 1;
    for (int t = 0; t < 3 && rc == 1; ++t) {
      rc = spx_build_row_matrix(nv_, m_, cols_, nullptr, &w.rowsOfMatrix);
    }
    ASSERT_EQ(rc, 0);
  }
  std::vector<int32_t> perm() const { return cand_; }
  std::vector<int32_t> prefix(int32_t len) const { return {cand_.begin(), cand_.begin() + len}; }
  // The bucket list of a key, following the links.
  std::vector<int32_t> bucket(int32_t key) const {
    std::vector<int32_t> out;
    for (int32_t j = w.bucketHead[key]; j >= 0 && out.size() <= cand_.size(); j = cand_[j]) {
      out.push_back(j);
    }
    return out;
  }
  double column_dot(int32_t j, const std::vector<double>& y) const {
    const SpxMatVec& c = cols_->vec[j];
    double s = 0.0;
    for (int32_t k = 0; k < c.count; ++k) s += c.value[k] * y[c.index[k]];
    return s;
  }
  std::vector<double> duals() const { return {y_.begin(), y_.begin() + m_}; }
  std::vector<double> weights() const { return weights_; }
  double& weight(int32_t j) { return weights_[j]; }
  double& d(int32_t j) { return d_[j]; }
  double& lower(int32_t j) { return lower_[j]; }
  double& upper(int32_t j) { return upper_[j]; }
  const SpxMatrix* cols() const { return cols_; }
  // Drops the store's packed copy, as every primal set-up does.
  void columns_changed() { spx_matrix_drop_length_pack(cols_); }

  SimplexWork w{};

 private:
  int32_t m_;
  int32_t n_;
  int32_t nv_;
  SpxMatrix* cols_ = nullptr;
  std::vector<double> cost_, lower_, upper_, xB_, range_, d_, y_, weights_, tol_;
  std::vector<int32_t> status_, head_, cand_, keys_;
  std::vector<char> marks_;
};

// m x n matrix with a dense, well-conditioned pattern.
Dense sample_matrix(int32_t m, int32_t n) {
  Dense a(m, n);
  for (int32_t i = 0; i < m; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      if ((i + 2 * j) % 3 != 1) a.at(i, j) = 1.0 + 0.25 * ((i * 7 + j * 3) % 5);
    }
  }
  return a;
}

Dense identity_like(int32_t m, int32_t n) {
  Dense a(m, n);
  for (int32_t j = 0; j < n; ++j) a.at(j % m, j) = 1.0;
  return a;
}

// ---------------------------------------------------------------------------
// Multipliers and reduced costs

TEST(PPricingDuals, RecomputedAgainstTheBasisWithBigMTerms) {
  PrimalLp lp(sample_matrix(3, 4), {1.0, -2.0, 0.5, 3.0});
  // Basis: columns 0, 1 and the logical of row 2.
  lp.set_status({0, 1, SPX_AT_LOWER, SPX_AT_UPPER, SPX_AT_LOWER, SPX_AT_LOWER, 2});
  lp.factor();
  lp.w.basicMark[0] = 'B';  // below its lower bound: c - bigM
  lp.w.basicMark[1] = 'A';  // above its upper bound: c + bigM
  lp.w.bigM = 100.0;
  lp.w.dualState = 0;
  spx_refresh_duals(&lp.w);
  EXPECT_EQ(lp.w.dualState, 1);
  const std::vector<double> y = lp.duals();
  EXPECT_NEAR(lp.column_dot(0, y), 1.0 - 100.0, 1e-9);
  EXPECT_NEAR(lp.column_dot(1, y), -2.0 + 100.0, 1e-9);
  EXPECT_NEAR(lp.column_dot(6, y), 0.0, 1e-9);

  // State 2 adds the solved cost changes; state 1 leaves y alone.
  lp.w.costDelta.count = 1;
  lp.w.costDelta.index[0] = 0;
  lp.w.costDelta.value[0] = 4.0;
  lp.w.dualState = 2;
  spx_refresh_duals(&lp.w);
  const std::vector<double> y2 = lp.duals();
  EXPECT_NEAR(lp.column_dot(0, y2), 1.0 - 100.0 + 4.0, 1e-9);
  EXPECT_NEAR(lp.column_dot(1, y2), -2.0 + 100.0, 1e-9);
  EXPECT_EQ(lp.w.costDelta.count, 0);
  EXPECT_EQ(lp.w.dualState, 1);
  lp.w.duals[0] = 123.0;
  spx_refresh_duals(&lp.w);
  EXPECT_EQ(lp.w.duals[0], 123.0);
}

TEST(PPricingDuals, DevexTwinAddsTheSolvedChangesAsTheyAre) {
  PrimalLp lp(sample_matrix(3, 3), {1.0, 1.0, 1.0});
  for (int32_t i = 0; i < 3; ++i) lp.w.duals[i] = 1.0;
  lp.w.costDelta.count = 2;
  lp.w.costDelta.index[0] = 2;
  lp.w.costDelta.value[0] = 0.5;
  lp.w.costDelta.index[1] = 0;
  lp.w.costDelta.value[1] = 1e-15;  // below aijZeroTol: dropped
  lp.w.dualState = 2;
  spx_devex_refresh_duals(&lp.w);
  EXPECT_EQ(lp.duals(), (std::vector<double>{1.0, 1.0, 1.5}));
  EXPECT_EQ(lp.w.dualState, 1);
}

TEST(PPricingDuals, ReducedCostsOfNonbasicNotFixedVariablesAndTheirCount) {
  PrimalLp lp(sample_matrix(2, 5), {-1.0, 1.0, 1.0, -0.5, -1e-8});
  lp.set_status({SPX_AT_LOWER, SPX_AT_UPPER, SPX_FREE_AT_ZERO, SPX_FIXED, SPX_AT_LOWER, 0, 1});
  lp.factor();
  std::vector<double> y = {0.5, -0.25};
  std::vector<double> rc(7, 99.0);
  int32_t count = -1;
  spx_compute_reduced_costs(5, 2, lp.w.cost, lp.cols(), lp.w.basisStatus, kCeps, rc.data(),
                            y.data(), &count);
  for (int32_t j : {0, 1, 2, 4}) {
    EXPECT_DOUBLE_EQ(rc[j], lp.w.cost[j] - lp.column_dot(j, y)) << j;
  }
  EXPECT_EQ(rc[3], 0.0);  // fixed
  EXPECT_EQ(rc[5], 0.0);  // basic
  EXPECT_EQ(rc[6], 0.0);
  int32_t expect = 0;
  if (rc[0] < -kCeps) ++expect;
  if (rc[1] > kCeps) ++expect;
  if (std::fabs(rc[2]) > kCeps) ++expect;
  if (rc[4] < -kCeps) ++expect;
  EXPECT_EQ(count, expect);
  EXPECT_GT(count, 0);
}

// ---------------------------------------------------------------------------
// Keys and orders of the full passes

struct KeyCase {
  int32_t status;
  double d;
  int32_t listKey;    // variant 1 (and 2 when it prices a prefix)
  int32_t bucketKey;  // variant 3
};

TEST(PPricingKeys, FromTheBinaryExponentOfTheReducedCost) {
  const std::vector<KeyCase> cases = {
      {SPX_AT_LOWER, -1.0, 76, 66},      // |d| = 0.5 2^1
      {SPX_AT_UPPER, 1.0, 76, 66},       // signed at the upper bound
      {SPX_AT_LOWER, 1.0, 24, 34},
      {SPX_AT_UPPER, -3.0, 23, 33},      // e = 2
      {SPX_AT_LOWER, -1e9, 100, 95},     // e clamped to 25; variant 3 e = 30
      {SPX_AT_LOWER, 1e9, 0, 5},
      {SPX_AT_LOWER, -2e10, 100, 99},    // variant 3 clamps to 34
      {SPX_AT_LOWER, 2e10, 0, 1},
      {SPX_AT_LOWER, -1e-9, 50, 50},     // tiny: -25 and -15
      {SPX_AT_LOWER, 1e-6, 44, 50},      // e = -19; variant 3: tiny, 35 + 15
      {SPX_FREE_AT_ZERO, 0.5, 100, 100},
      {SPX_FREE_AT_ZERO, -1e-8, 99, 99},
      {SPX_FREE_AT_ZERO, 2e-6, 100, 99},  // variant 3 needs 3.05e-6
      {SPX_FIXED, -5.0, 0, 0},
  };
  const int32_t n = static_cast<int32_t>(cases.size());
  std::vector<double> cost;
  std::vector<int32_t> status;
  for (const KeyCase& c : cases) {
    cost.push_back(c.d);
    status.push_back(c.status);
  }
  PrimalLp lp(identity_like(2, n), cost);
  status.push_back(0);
  status.push_back(1);
  lp.set_status(status);
  lp.factor();

  spx_refresh_duals(&lp.w);
  spx_pprice_sort_all(&lp.w);
  for (int32_t j = 0; j < n; ++j) EXPECT_EQ(lp.w.priceKey[j], cases[j].listKey) << j;
  EXPECT_EQ(lp.w.priceKey[n], 0);  // basic
  spx_pprice_sort_buckets(&lp.w);
  for (int32_t j = 0; j < n; ++j) EXPECT_EQ(lp.w.priceKey[j], cases[j].bucketKey) << j;
}

TEST(PPricingKeys, ShortListCompletePassKeepsExponentsDownToTheTolerance) {
  // optTol 1e-9, below 2^-25: exponents of non-attractive values go on
  // below -25, those of attractive ones stop at -25.
  PrimalLp lp(identity_like(2, 4), {1e-8, -1e-8, -4e-8, 1e-10});
  lp.w.optTol = 1e-9;
  lp.w.candStart = 0;  // prices every variable
  spx_refresh_duals(&lp.w);
  spx_pprice_sort_short(&lp.w);
  EXPECT_EQ(lp.w.priceKey[0], 25 + 26);  // 1e-8 = 0.67 2^-26
  EXPECT_EQ(lp.w.priceKey[1], 75 - 25);  // attractive, -26 maps to -25
  EXPECT_EQ(lp.w.priceKey[2], 75 - 24);
  EXPECT_EQ(lp.w.priceKey[3], 25 + 25);  // below the tolerance: -25
  spx_pprice_sort_all(&lp.w);
  EXPECT_EQ(lp.w.priceKey[0], 25 + 25);  // variant 1 clamps at 2^-25
}

TEST(PPricingKeys, SortAllOrdersByKeyThenHigherIndexFirst) {
  // Keys: 76, 24, 76, 100 (free), 50, 76; the logicals are basic (0).
  PrimalLp lp(identity_like(2, 6), {-1.0, 1.0, -1.5, 0.0, 0.0, -1.0});
  lp.set_status({SPX_AT_LOWER, SPX_AT_LOWER, SPX_AT_LOWER, SPX_FREE_AT_ZERO, SPX_AT_LOWER,
                 SPX_AT_LOWER, 0, 1});
  lp.factor();
  lp.set_costs({-1.0, 1.0, -1.5, 2.0, 0.0, -1.0});
  spx_refresh_duals(&lp.w);
  spx_pprice_sort_all(&lp.w);
  EXPECT_EQ(lp.w.ndual, 4);
  EXPECT_EQ(lp.perm(), (std::vector<int32_t>{3, 5, 2, 0, 4, 1, 7, 6}));
  EXPECT_EQ(lp.w.dValues[3], 2.0);
  EXPECT_EQ(lp.w.dValues[6], 0.0);
}

TEST(PPricingKeys, ShortListPassPricesAPrefixWhileItSuffices) {
  // 2 rows, 40 columns: the target 3 max(candStart, m) k with k = 2 is 12
  // attractive variables, so a pass from candStart 2 stops after the first
  // twelve attractive ones of the permutation.
  const int32_t n = 40;
  std::vector<double> cost(n);
  for (int32_t j = 0; j < n; ++j) cost[j] = j % 2 == 0 ? -std::ldexp(1.0, j / 2) : 0.5;
  PrimalLp lp(identity_like(2, n), cost);
  for (int32_t p = 0; p < n + 2; ++p) lp.w.candidates[p] = p;
  for (int32_t j = 0; j < n; ++j) lp.w.dValues[j] = 7.0;  // stale
  lp.w.candStart = 2;
  lp.w.partialRound = 1;
  spx_refresh_duals(&lp.w);
  spx_pprice_sort_short(&lp.w);
  EXPECT_EQ(lp.w.partialRound, 2);
  EXPECT_EQ(lp.w.ndual, 12);
  // Priced: variables 0..22 (twelve even ones); the rest kept its values.
  EXPECT_EQ(lp.w.dValues[22], -2048.0);
  EXPECT_EQ(lp.w.dValues[23], 7.0);
  EXPECT_EQ(lp.w.dValues[24], 7.0);
  // The priced prefix in key order; the rest of the permutation unchanged.
  for (int32_t p = 0; p + 1 < 23; ++p) {
    EXPECT_GE(lp.w.priceKey[lp.w.candidates[p]], lp.w.priceKey[lp.w.candidates[p + 1]]);
  }
  for (int32_t p = 23; p < n + 2; ++p) EXPECT_EQ(lp.w.candidates[p], p);
  // Keys 75 + e with e = j / 2 + 1 up to 87 (variable 22): those above
  // 87 - 7 are variables 10, 12, ..., 22, seven of them (at least m).
  EXPECT_EQ(lp.w.candCount, 7);

  // From candStart 0 every variable is priced and the round restarts.
  lp.w.candStart = 0;
  spx_pprice_sort_short(&lp.w);
  EXPECT_EQ(lp.w.partialRound, 1);
  EXPECT_EQ(lp.w.ndual, 20);
  EXPECT_EQ(lp.w.dValues[24], -4096.0);
}

// ---------------------------------------------------------------------------
// Variant 1

TEST(PPricingList, ScanStopsAfterScanMinAndMovesMarkedEntriesToTheWindowEnd) {
  const int32_t n = 8;
  PrimalLp lp(identity_like(2, n), {0.5, -1.0, 0.5, -3.0, 0.5, -2.0, -4.0, 0.5});
  for (int32_t p = 0; p < n + 2; ++p) lp.w.candidates[p] = p;
  // Stored values: 1 has lost more than half of its attractiveness (-1
  // against -3: not marked), the others were not attractive.
  lp.d(1) = -3.0;
  lp.w.candStart = 0;
  lp.w.luStatus = 4;  // stop once the scan is past position 4 with a mark
  int full = 0;
  const double d = spx_pprice_list(&lp.w, &full);
  EXPECT_EQ(lp.w.enterVar, 3);  // marked 3 and 5 by position 5; -3 is best
  EXPECT_EQ(d, -3.0);
  EXPECT_EQ(lp.w.enterDecrease, 0);
  EXPECT_EQ(full, 0);
  // Window 0..5: unmarked 0, 1, 2, 4 first, then marked 3, 5.
  EXPECT_EQ(lp.prefix(8), (std::vector<int32_t>{0, 1, 2, 4, 3, 5, 6, 7}));
  EXPECT_EQ(lp.w.candStart, 4);
  EXPECT_EQ(lp.w.dValues[1], -1.0);  // attractive: stored
  EXPECT_EQ(lp.w.dValues[0], 0.0);   // not attractive: left as it was
}

TEST(PPricingList, NothingFromCandStartRunsTheFullScanOnceAndListsAttractiveFirst) {
  PrimalLp lp(identity_like(2, 5), {0.5, -1.0, 0.5, -2.0, 0.5});
  for (int32_t p = 0; p < 7; ++p) lp.w.candidates[p] = p;
  lp.w.candStart = 4;  // only variables 4, 5, 6 left: none attractive
  int full = 0;
  double d = spx_pprice_list(&lp.w, &full);
  EXPECT_EQ(full, 1);
  EXPECT_EQ(lp.w.enterVar, 3);
  EXPECT_EQ(d, -2.0);
  EXPECT_EQ(lp.w.candStart, 0);
  EXPECT_EQ(lp.w.candCount, 2);
  EXPECT_EQ(lp.prefix(2), (std::vector<int32_t>{1, 3}));
  // The rest fills from the back in visiting order.
  EXPECT_EQ(lp.perm()[6], 0);
  EXPECT_EQ(lp.perm()[5], 2);

  // Once the full scan ran, a fruitless scan chooses nothing.
  lp.w.candStart = 7;
  d = spx_pprice_list(&lp.w, &full);
  EXPECT_EQ(lp.w.enterVar, -1);
  EXPECT_EQ(d, 0.0);
}

TEST(PPricingList, ScanToTheEndSetsCandStartPastTheLastVariable) {
  PrimalLp lp(identity_like(2, 3), {0.5, -1.0, 0.5});
  for (int32_t p = 0; p < 5; ++p) lp.w.candidates[p] = p;
  lp.w.candStart = 0;
  int full = 0;
  spx_pprice_list(&lp.w, &full);
  EXPECT_EQ(lp.w.enterVar, 1);
  EXPECT_EQ(lp.w.candStart, 5);
}

// Free-variable rule of the scans: a free candidate against the best bound
// candidate.
struct FreeCase {
  const char* name;
  double boundD;   // reduced cost of the bound variable at its lower bound
  double freeD;    // reduced cost of the free variable
  int32_t npinf;
  int32_t expected;  // 0 the bound variable, 1 the free one
};

TEST(PPricingList, FreeVariableRule) {
  const std::vector<FreeCase> cases = {
      {"free large in feasible run", -1.0, 0.02, 0, 1},      // >= 1/100 of 1
      {"free small in feasible run", -1.0, 0.005, 0, 0},
      {"tiny free in infeasible run", -1.0, 5e-5, 1, 0},     // below 1e-4
      {"free above 1e-4 in infeasible run", -1.0, 2e-4, 1, 1},
      {"no bound candidate", 0.5, 1e-6, 0, 1},
      {"free decreases", -1.0, -0.5, 0, 1},
  };
  for (const FreeCase& c : cases) {
    PrimalLp lp(identity_like(2, 2), {c.boundD, c.freeD});
    lp.set_status({SPX_AT_LOWER, SPX_FREE_AT_ZERO, 0, 1});
    lp.factor();
    for (int32_t p = 0; p < 4; ++p) lp.w.candidates[p] = p;
    lp.w.candStart = 0;
    lp.w.npinf = c.npinf;
    int full = 0;
    const double d = spx_pprice_list(&lp.w, &full);
    const int32_t q = c.expected == 1 ? 1 : 0;
    EXPECT_EQ(lp.w.enterVar, q) << c.name;
    EXPECT_EQ(d, q == 1 ? c.freeD : c.boundD) << c.name;
    if (q == 1) {
      EXPECT_EQ(lp.w.enterDecrease, c.freeD > 0.0 ? 1 : 0) << c.name;
      EXPECT_EQ(lp.w.dValues[1], -std::fabs(c.freeD)) << c.name;
    }
  }
}

// ---------------------------------------------------------------------------
// Variant 2

TEST(PPricingShortList, FreeCandidateEndsTheScanAtOnce) {
  PrimalLp lp(identity_like(2, 4), {-1.0, 0.5, -5.0, 1e-3});
  lp.set_status({SPX_AT_LOWER, SPX_FREE_AT_ZERO, SPX_AT_LOWER, SPX_FREE_AT_ZERO, 0, 1});
  lp.factor();
  for (int32_t p = 0; p < 6; ++p) lp.w.candidates[p] = p;
  lp.w.candStart = 0;
  lp.w.candCount = 4;
  int full = 0;
  const double d = spx_pprice_short_list(&lp.w, &full);
  // Variable 1 (|d| 0.5 > 1e-4) stops the scan before variable 2 is seen.
  EXPECT_EQ(lp.w.enterVar, 1);
  EXPECT_EQ(d, 0.5);
  EXPECT_EQ(lp.w.enterDecrease, 1);
  EXPECT_EQ(lp.w.dValues[2], 0.0);  // not visited
  // Window 0..1, both marked: the next scan starts at 0.
  EXPECT_EQ(lp.w.candStart, 0);
}

TEST(PPricingShortList, StoresEveryVisitedReducedCostAndMovesCandStart) {
  PrimalLp lp(identity_like(2, 6), {0.5, -1.0, 0.25, -2.0, 0.5, -3.0});
  for (int32_t p = 0; p < 8; ++p) lp.w.candidates[p] = p;
  lp.w.candStart = 0;
  lp.w.candCount = 8;
  lp.w.luStatus = 2;
  int full = 0;
  spx_pprice_short_list(&lp.w, &full);
  // Marked 1 and 3 by position 3 (past scanMin 2): 3 is chosen.
  EXPECT_EQ(lp.w.enterVar, 3);
  EXPECT_EQ(lp.w.dValues[0], 0.5);  // not attractive, stored all the same
  EXPECT_EQ(lp.w.dValues[2], 0.25);
  EXPECT_EQ(lp.prefix(4), (std::vector<int32_t>{0, 2, 1, 3}));
  EXPECT_EQ(lp.w.candStart, 2);

  // A short list that ends at the last variable and is scanned through.
  lp.w.candStart = 4;
  lp.w.candCount = 8;
  lp.w.luStatus = 100;
  spx_pprice_short_list(&lp.w, &full);
  EXPECT_EQ(lp.w.enterVar, 5);
  EXPECT_EQ(lp.w.candStart, 8);

  // An empty short list falls back to the full scan.
  lp.w.candStart = 3;
  lp.w.candCount = 3;
  spx_pprice_short_list(&lp.w, &full);
  EXPECT_EQ(full, 1);
  EXPECT_EQ(lp.w.enterVar, 5);
  EXPECT_EQ(lp.w.candCount, 3);
}

// ---------------------------------------------------------------------------
// Variant 3

TEST(PPricingBuckets, FullPassFillsListsByKeyAndDropsKeyZero) {
  PrimalLp lp(identity_like(2, 4), {-1.0, -1.5, 1.0, 0.0});
  lp.w.primalPartial = 3;
  EXPECT_EQ(spx_primal_price_all(&lp.w), 0);
  EXPECT_EQ(lp.w.ndual, 2);
  EXPECT_EQ(lp.w.candCount, 2);
  EXPECT_EQ(lp.bucket(66), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(lp.bucket(34), (std::vector<int32_t>{2}));
  EXPECT_EQ(lp.bucket(50), (std::vector<int32_t>{3}));
  EXPECT_EQ(lp.w.bucketHead[0], -1);  // the basic logicals
}

TEST(PPricingBuckets, EmptyListsChooseNothingAndStayEmpty) {
  PrimalLp lp(identity_like(2, 2), {-1.0, -1.0});
  for (int32_t k = 0; k < SPX_PRICE_KEYS; ++k) lp.w.bucketHead[k] = lp.w.bucketTail[k] = -1;
  lp.w.enterVar = 0;
  EXPECT_EQ(spx_pprice_buckets(&lp.w), 0.0);
  EXPECT_EQ(lp.w.enterVar, -1);
  for (int32_t k = 0; k < SPX_PRICE_KEYS; ++k) EXPECT_EQ(lp.w.bucketHead[k], -1);
}

TEST(PPricingBuckets, ScanIntoTheNextListReinsertsTheFirstListAndItsOpeningEntry) {
  // Key 68: variables 0 (d = -4) and 3 (d = -4.5); key 66: 1 and 2
  // (d = -1); key 34: 4 (d = 1). scanMin 2: the scan stops on variable 1,
  // the first entry of the second list, and chooses 3.
  PrimalLp lp(identity_like(2, 5), {-4.0, -1.0, -1.0, -4.5, 1.0});
  lp.w.primalPartial = 3;
  ASSERT_EQ(spx_primal_price_all(&lp.w), 0);
  ASSERT_EQ(lp.bucket(68), (std::vector<int32_t>{0, 3}));
  ASSERT_EQ(lp.bucket(66), (std::vector<int32_t>{1, 2}));
  lp.w.luStatus = 2;
  EXPECT_EQ(spx_pprice_buckets(&lp.w), -4.5);
  EXPECT_EQ(lp.w.enterVar, 3);
  EXPECT_EQ(lp.bucket(68), std::vector<int32_t>{});
  EXPECT_EQ(lp.bucket(66), (std::vector<int32_t>{2, 0}));  // rest after f, then 0 (68 - 2)
  EXPECT_EQ(lp.bucket(64), (std::vector<int32_t>{1}));     // f itself: 66 - 2
  EXPECT_EQ(lp.bucket(34), (std::vector<int32_t>{4}));

  // Stopping deeper in the second list: its visited entries leave the
  // lists until the next full pass.
  PrimalLp deep(identity_like(2, 4), {-4.0, -1.0, -1.0, 1.0});
  deep.w.primalPartial = 3;
  ASSERT_EQ(spx_primal_price_all(&deep.w), 0);
  deep.w.luStatus = 2;
  spx_pprice_buckets(&deep.w);
  EXPECT_EQ(deep.w.enterVar, 0);
  for (int32_t k = 35; k < SPX_PRICE_KEYS; ++k) EXPECT_EQ(deep.w.bucketHead[k], -1) << k;
  EXPECT_EQ(deep.bucket(34), (std::vector<int32_t>{3}));
}

TEST(PPricingBuckets, ReinsertionKeysOfTheFirstList) {
  // All three variables in one list (key 66); the scan visits all of them
  // and re-inserts the two it did not choose by their own signed d.
  PrimalLp lp(identity_like(2, 3), {-1.0, 1.0, -1.5});
  lp.set_status({SPX_AT_LOWER, SPX_AT_UPPER, SPX_AT_LOWER, 0, 1});
  lp.factor();
  lp.w.primalPartial = 3;
  ASSERT_EQ(spx_primal_price_all(&lp.w), 0);
  ASSERT_EQ(lp.bucket(66), (std::vector<int32_t>{0, 1, 2}));
  spx_pprice_buckets(&lp.w);
  EXPECT_EQ(lp.w.enterVar, 2);
  EXPECT_EQ(lp.bucket(66), std::vector<int32_t>{});
  EXPECT_EQ(lp.bucket(64), (std::vector<int32_t>{0}));  // lower, d = -1
  EXPECT_EQ(lp.bucket(32), (std::vector<int32_t>{1}));  // upper, d = 1
}

TEST(PPricingBuckets, StopInsideAListKeepsItsRestAndAgesLowerListsPeriodically) {
  // Key 66: variables 0..3 (d = -1); key 34: variable 4 (d = 1); key 25:
  // variable 5 (d = 1000).
  PrimalLp lp(identity_like(2, 6), {-1.0, -1.0, -1.0, -1.0, 1.0, 1000.0});
  lp.w.primalPartial = 3;
  ASSERT_EQ(spx_primal_price_all(&lp.w), 0);
  ASSERT_EQ(lp.bucket(66), (std::vector<int32_t>{0, 1, 2, 3}));
  lp.w.luStatus = 2;  // stop after the third entry; u = 0, 0 mod 2 != 1
  spx_pprice_buckets(&lp.w);
  EXPECT_EQ(lp.w.enterVar, 0);
  EXPECT_EQ(lp.bucket(66), (std::vector<int32_t>{3}));  // continues after f
  EXPECT_EQ(lp.bucket(64), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(lp.bucket(34), (std::vector<int32_t>{4}));

  // scanMin 1: u mod 1 = 0 = scanMin - 1. The scan visits 3 (key 66) and
  // stops on 1, the first entry of key 64; the rest of 64 moves up to 65
  // and every lower list moves up one key; 3 is chosen, 1 goes back under
  // 64.
  lp.w.luStatus = 1;
  spx_pprice_buckets(&lp.w);
  EXPECT_EQ(lp.w.enterVar, 3);
  EXPECT_EQ(lp.bucket(66), std::vector<int32_t>{});
  EXPECT_EQ(lp.bucket(65), (std::vector<int32_t>{2}));
  EXPECT_EQ(lp.bucket(64), (std::vector<int32_t>{1}));
  EXPECT_EQ(lp.bucket(35), (std::vector<int32_t>{4}));
  EXPECT_EQ(lp.bucket(26), (std::vector<int32_t>{5}));
  EXPECT_EQ(lp.bucket(34), std::vector<int32_t>{});
}

TEST(PPricingBuckets, LeavingVariableKeyFromTheStepRatio) {
  struct Case {
    double dq, pivot;
    int32_t key;
  };
  const std::vector<Case> cases = {
      {-1.0, 1.0, 19},     // e = 1
      {-3.0, -0.5, 17},    // 6: e = 3
      {-1e-3, 1.0, 29},    // e = -9
      {-1e-7, 1.0, 45},    // below 3.05e-6
      {-2e10, 1.0, 1},     // at or above 1.71795e10
      {-1e5, 1.0, 3},      // e = 17
  };
  for (const Case& c : cases) {
    PrimalLp lp(identity_like(2, 2), {0.0, 0.0});
    for (int32_t k = 0; k < SPX_PRICE_KEYS; ++k) lp.w.bucketHead[k] = lp.w.bucketTail[k] = -1;
    spx_pprice_bucket_leaving(&lp.w, 1, c.dq, c.pivot);
    EXPECT_EQ(lp.bucket(c.key), (std::vector<int32_t>{1})) << c.dq / c.pivot;
    spx_pprice_bucket_leaving(&lp.w, 0, c.dq, c.pivot);
    EXPECT_EQ(lp.bucket(c.key), (std::vector<int32_t>{1, 0}));
  }
}

// ---------------------------------------------------------------------------
// Decisions

TEST(PPricingDecision, PriceAllDeclaresOptimalOnlyOnAFreshFactor) {
  PrimalLp lp(identity_like(2, 2), {1.0, 2.0});
  lp.add_update();
  EXPECT_EQ(spx_primal_price_all(&lp.w), 0);
  EXPECT_EQ(lp.w.wfact, 4);
  EXPECT_EQ(lp.w.workStatus, SPX_STATUS_RUNNING);

  PrimalLp fresh(identity_like(2, 2), {1.0, 2.0});
  EXPECT_EQ(spx_primal_price_all(&fresh.w), 1);
  EXPECT_EQ(fresh.w.workStatus, SPX_STATUS_OPTIMAL);
  EXPECT_EQ(fresh.w.dualState, 1);

  // Infeasible with updates: reason 5.
  PrimalLp inf(identity_like(2, 2), {1.0, 2.0});
  inf.w.npinf = 1;
  inf.add_update();
  EXPECT_EQ(spx_primal_price_all(&inf.w), 0);
  EXPECT_EQ(inf.w.wfact, 5);
}

TEST(PPricingDecision, PriceAllEndsAnActivePerturbation) {
  PrimalLp lp(identity_like(2, 2), {1.0, 2.0});
  lp.w.perturbActive = 1;
  lp.w.printLevel = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(spx_primal_price_all(&lp.w), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Ending primal perturbation\n");
  EXPECT_EQ(lp.w.perturbActive, 0);
  EXPECT_EQ(lp.w.wfact, 9);

  lp.w.perturbActive = 1;
  lp.w.printLevel = 0;
  testing::internal::CaptureStdout();
  spx_primal_price_all(&lp.w);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(PPricingDecision, PriceAllWithAttractiveVariablesDecidesNothing) {
  for (int32_t variant : {1, 2, 3}) {
    PrimalLp lp(identity_like(2, 3), {1.0, -2.0, 0.0});
    lp.w.primalPartial = variant;
    lp.w.candStart = 5;
    EXPECT_EQ(spx_primal_price_all(&lp.w), 0) << variant;
    EXPECT_EQ(lp.w.ndual, 1) << variant;
    EXPECT_EQ(lp.w.candStart, 0) << variant;
    EXPECT_EQ(lp.w.workStatus, SPX_STATUS_RUNNING);
    EXPECT_EQ(lp.w.wfact, 0);
  }
  PrimalLp devex(identity_like(2, 3), {1.0, -2.0, 0.0});
  devex.w.weightMode = 2;
  EXPECT_EQ(spx_primal_price_all(&devex.w), 0);
  EXPECT_EQ(devex.w.ndual, 1);
  EXPECT_EQ(devex.w.dValues[1], -2.0);
}

// The weight test of an infeasible basis without improving variables.
struct WeightCase {
  double bigM;
  double costMax;
  double newBigM;   // 0: no raise
  int32_t status;   // workStatus afterwards
  int result;
};

TEST(PPricingDecision, WeightTestRaisesBigMOrGivesUp) {
  const std::vector<WeightCase> cases = {
      {1e6, 1.0, 1e9, SPX_STATUS_UNBOUNDED, 0},          // 1 > 1e-7 1e6 / 10
      {1e6, 0.005, 1e9, SPX_STATUS_UNBOUNDED, 0},        // bigM < 1e10: 0.005 > 1e-1 / 100
      {1e6, 0.0005, 0.0, SPX_STATUS_PRIMAL_INFEASIBLE, 1},
      {1e9, 100.0, 1e11, SPX_STATUS_UNBOUNDED, 0},       // at or above 1e8: times 100
      {1e12, 0.5, 0.0, SPX_STATUS_PRIMAL_INFEASIBLE, 1},  // 0.5 < 1e5 / 10 and bigM >= 1e10
      {1e15, 1e12, 0.0, SPX_STATUS_PRIMAL_INFEASIBLE, 1},  // bigM at 1e15: infeasible
  };
  for (const WeightCase& c : cases) {
    PrimalLp lp(identity_like(2, 2), {1.0, 2.0});
    lp.w.npinf = 2;
    lp.w.bigM = c.bigM;
    lp.w.maxAbsCost = c.costMax;
    const int rc = spx_primal_price_all(&lp.w);
    EXPECT_EQ(rc, c.result) << c.bigM << " " << c.costMax;
    EXPECT_EQ(lp.w.workStatus, c.status) << c.bigM << " " << c.costMax;
    EXPECT_DOUBLE_EQ(lp.w.bigM, c.newBigM > 0.0 ? c.newBigM : c.bigM);
  }
  PrimalLp lp(identity_like(2, 2), {1.0, 2.0});
  lp.w.bigM = 1e15;
  lp.w.maxAbsCost = 1e12;
  EXPECT_EQ(spx_primal_weight_test(&lp.w, SPX_STATUS_SWITCH_METHOD), 1);
  EXPECT_EQ(lp.w.workStatus, SPX_STATUS_SWITCH_METHOD);
}

TEST(PPricingDecision, StartValueListWithoutAStepTakesTheWeightTest) {
  PrimalLp lp(identity_like(2, 2), {-1.0, 2.0});
  lp.w.startCount = 1;
  lp.w.leaveRow = -2;
  lp.w.npinf = 1;
  lp.w.bigM = 1e15;
  lp.w.maxAbsCost = 1e12;
  EXPECT_EQ(spx_primal_price_all(&lp.w), 1);
  EXPECT_EQ(lp.w.workStatus, SPX_STATUS_SWITCH_METHOD);
}

struct CheckCase {
  const char* name;
  double d0;         // stored reduced cost of variable 0 (at lower)
  int32_t npinf;
  int perturbed;
  bool updates;
  int32_t dpSwitch;
  int result;
  int32_t status;
  int32_t wfact;
  int32_t dpSwitchAfter;
};

TEST(PPricingDecision, CheckOptimalAfterAFullScan) {
  const std::vector<CheckCase> cases = {
      {"optimal", 1.0, 0, 0, false, 1, 1, SPX_STATUS_OPTIMAL, 0, 1},
      {"optimal candidate", 1.0, 0, 0, true, 1, 0, SPX_STATUS_RUNNING, 4, 1},
      {"infeasible, no raise", 1.0, 1, 0, false, 1, 1, SPX_STATUS_PRIMAL_INFEASIBLE, 0, 1},
      {"infeasible with updates", 1.0, 1, 0, true, 1, 0, SPX_STATUS_RUNNING, 5, 1},
      {"perturbed, switch set", 1.0, 0, 1, false, 1, 1, SPX_STATUS_SWITCH_METHOD, 9, 1},
      {"perturbed, switch 0", -1.0, 0, 1, false, 0, 0, SPX_STATUS_RUNNING, 9, 0},
      {"attractive unused", -1.0, 0, 0, false, 1, 1, SPX_STATUS_SWITCH_METHOD, 0, 2},
      {"attractive unused, infeasible", -1.0, 1, 0, false, 1, 1, SPX_STATUS_PRIMAL_INFEASIBLE, 0,
       1},
      {"attractive unused, updates", -1.0, 0, 0, true, 1, 0, SPX_STATUS_RUNNING, 4, 1},
  };
  for (const CheckCase& c : cases) {
    PrimalLp lp(identity_like(2, 2), {0.0, 0.0});
    if (c.updates) lp.add_update();
    lp.d(0) = c.d0;
    lp.d(1) = 1.0;
    lp.w.npinf = c.npinf;
    lp.w.perturbActive = c.perturbed;
    lp.w.dpSwitch = c.dpSwitch;
    lp.w.maxAbsCost = 0.0;  // no bigM raise
    EXPECT_EQ(spx_primal_check_optimal(&lp.w), c.result) << c.name;
    EXPECT_EQ(lp.w.workStatus, c.status) << c.name;
    EXPECT_EQ(lp.w.wfact, c.wfact) << c.name;
    EXPECT_EQ(lp.w.dpSwitch, c.dpSwitchAfter) << c.name;
    EXPECT_EQ(lp.w.ndual, c.d0 < 0.0 ? 1 : 0) << c.name;
  }
  // An infeasible basis whose costs allow it raises bigM first.
  PrimalLp lp(identity_like(2, 2), {0.0, 0.0});
  lp.d(0) = 1.0;
  lp.w.npinf = 1;
  lp.w.perturbActive = 1;
  EXPECT_EQ(spx_primal_check_optimal(&lp.w), 0);
  EXPECT_EQ(lp.w.workStatus, SPX_STATUS_UNBOUNDED);
  EXPECT_EQ(lp.w.bigM, 1e9);
  EXPECT_EQ(lp.w.perturbActive, 1);
}

// ---------------------------------------------------------------------------
// Devex

TEST(PPricingDevex, FullPricingKeepsTheHighestLevelAndChoosesTheBestScore) {
  // Scores d^2 / w: 1 / 1, 16 / 4 = 4, 9 / 1 = 9 at upper, 0.25 / 1.
  PrimalLp lp(identity_like(2, 4), {0.0, 0.0, 0.0, 0.0});
  lp.set_status({SPX_AT_LOWER, SPX_AT_LOWER, SPX_AT_UPPER, SPX_AT_LOWER, 0, 1});
  lp.factor();
  lp.d(0) = -1.0;
  lp.d(1) = -4.0;
  lp.weight(1) = 4.0;
  lp.d(2) = 3.0;
  lp.d(3) = -0.5;
  spx_devex_price_full(&lp.w);
  // Thresholds: level L is 2^(L - 24). Score 1 reaches level 23, 4 level
  // 25, 9 level 27; each rise empties the list.
  EXPECT_EQ(lp.w.devexLevel, 27);
  EXPECT_EQ(lp.w.luStatus, 1);
  EXPECT_EQ(lp.w.candidates[0], 2);
  EXPECT_EQ(lp.w.devexChoice, 2);
  EXPECT_EQ(lp.w.enterDecrease, 1);
  EXPECT_EQ(lp.w.dualState, 1);

  // A free candidate raises the level to 58 and wins when no bound variable
  // reaches that level.
  lp.set_status({SPX_AT_LOWER, SPX_FREE_AT_ZERO, SPX_AT_UPPER, SPX_AT_LOWER, 0, 1});
  lp.d(1) = -1e-3;
  spx_devex_price_full(&lp.w);
  EXPECT_EQ(lp.w.devexLevel, 58);
  EXPECT_EQ(lp.w.luStatus, 1);
  EXPECT_EQ(lp.w.devexChoice, 1);
  EXPECT_EQ(lp.w.enterDecrease, 0);

  // Nothing attractive: empty list, no choice.
  lp.set_status({SPX_AT_LOWER, SPX_AT_LOWER, SPX_AT_LOWER, SPX_AT_LOWER, 0, 1});
  for (int32_t j = 0; j < 4; ++j) lp.d(j) = 1.0;
  spx_devex_price_full(&lp.w);
  EXPECT_EQ(lp.w.luStatus, 0);
  EXPECT_EQ(lp.w.devexChoice, -1);
}

TEST(PPricingDevex, UpdateSubtractsTheRowKeepsQualifyingEntriesAndCollects) {
  PrimalLp lp(identity_like(2, 4), {0.0, 0.0, 0.0, 0.0});
  for (int32_t j = 0; j < 4; ++j) lp.d(j) = 1.0;
  lp.d(0) = -1.0;
  spx_devex_price_full(&lp.w);
  ASSERT_EQ(lp.w.devexChoice, 0);
  const int32_t level = lp.w.devexLevel;
  // Row of the cost changes: variable 1 turns attractive at the same
  // level 23 (d 1 -> -0.9, score 0.81 between 0.5 and the next threshold
  // 1), variable 3 only moves a little (1e-13: below 10 aijZeroTol, not
  // subtracted in a dense row).
  lp.w.alphaVec.count = SPX_VECTOR_DENSE;
  for (int32_t j = 0; j < 6; ++j) lp.w.alphaVec.value[j] = 0.0;
  lp.w.alphaVec.value[1] = 1.9;
  lp.w.alphaVec.value[3] = 1e-13;
  lp.w.dualState = 2;
  lp.w.devexWork = 0;
  spx_devex_price_update(&lp.w);
  EXPECT_DOUBLE_EQ(lp.w.dValues[1], -0.9);
  EXPECT_EQ(lp.w.dValues[3], 1.0);
  EXPECT_EQ(lp.w.devexWork, 40 + 1);
  EXPECT_EQ(lp.w.devexLevel, level);
  EXPECT_EQ(lp.w.luStatus, 2);
  EXPECT_EQ(lp.w.candidates[0], 0);
  EXPECT_EQ(lp.w.candidates[1], 1);
  EXPECT_EQ(lp.w.devexChoice, 0);  // score 1 beats 0.81
  EXPECT_EQ(lp.w.dualState, 1);

  // A sparse row with an entry that raises the level empties the list.
  lp.w.alphaVec.count = 1;
  lp.w.alphaVec.index[0] = 2;
  lp.w.alphaVec.value[0] = 11.0;  // d 1 -> -10, score 100
  lp.w.dualState = 2;
  spx_devex_price_update(&lp.w);
  EXPECT_GT(lp.w.devexLevel, level);
  EXPECT_EQ(lp.w.luStatus, 1);
  EXPECT_EQ(lp.w.devexChoice, 2);
  EXPECT_EQ(lp.w.devexWork, 41 + 40 + 1);
}

TEST(PPricingDevex, WorkCounterPastItsLimitResetsTheReferenceFramework) {
  // Limit 10 n + 40 m = 10 4 + 40 2 = 120.
  PrimalLp lp(identity_like(2, 4), {0.0, 0.0, 0.0, 0.0});
  for (int32_t j = 0; j < 4; ++j) lp.d(j) = -1.0;
  lp.weight(0) = 50.0;
  lp.weight(1) = 3.0;
  lp.weight(4) = 7.0;  // basic: 0 after the reset
  lp.w.alphaVec.count = 0;
  lp.w.devexWork = 80;  // + 40 = 120: not past it
  lp.w.dualState = 2;
  lp.w.luStatus = 0;
  spx_devex_price_update(&lp.w);
  EXPECT_EQ(lp.w.devexWork, 120);
  EXPECT_EQ(lp.weights()[0], 50.0);

  lp.w.alphaVec.count = 1;
  lp.w.alphaVec.index[0] = 3;
  lp.w.alphaVec.value[0] = 0.0;
  lp.w.dualState = 2;
  spx_devex_price_update(&lp.w);
  EXPECT_EQ(lp.w.devexWork, 0);
  EXPECT_EQ(lp.weights(), (std::vector<double>{1.0, 1.0, 1.0, 1.0, 0.0, 0.0}));
  EXPECT_EQ(lp.w.devexChoice, 0);  // priced from scratch: equal scores, first
}

// The 2 x 3 block of the weight-update tests: columns (2, 1), (4, 0), (-1, 3).
Dense weight_update_block() {
  Dense a(2, 3);
  a.at(0, 0) = 2.0;
  a.at(1, 0) = 1.0;
  a.at(0, 1) = 4.0;
  a.at(0, 2) = -1.0;
  a.at(1, 2) = 3.0;
  return a;
}

TEST(PPricingDevex, WeightUpdateAfterABasisChange) {
  // 2 x 2 structural block; basis {logical 0, logical 1}, column 0 enters
  // at position 0 (alpha = (2, 1)), the logical of row 0 leaves.
  const Dense a = weight_update_block();
  PrimalLp lp(a, {0.0, 0.0, 0.0});
  lp.weight(3) = 1.0;   // leaving logical in the framework
  lp.weight(4) = 1.0;   // basic logical of row 1 in the framework
  lp.weight(1) = 2.0;
  lp.weight(2) = 30.0;
  // The iteration's bookkeeping: q = 0 basic at 0, logical 3 left.
  lp.w.vecA.count = 1;  // alpha without the pivot entry
  lp.w.vecA.index[0] = 1;
  lp.w.vecA.value[0] = 1.0;
  lp.w.leaveRow = 0;
  lp.w.pivotElement = 2.0;
  lp.w.enterVar = 0;
  lp.w.leaveVar = 3;
  lp.w.basisStatus[0] = 0;
  lp.w.basisStatus[3] = SPX_AT_LOWER;
  lp.w.basisHead[0] = 0;
  lp.build_rows();
  spx_devex_update_weights(&lp.w);
  // gamma = 1 + 2^2 + 1^2 = 6; row 0 of the old basis inverse is e_0, so
  // alpha_r = (2, 4, -1, 1, 0) over the variables.
  const std::vector<double> wt = lp.weights();
  EXPECT_DOUBLE_EQ(wt[0], 1.0);                        // entering
  EXPECT_DOUBLE_EQ(wt[1], 6.0 * 4.0 + 1.0);            // (4/2)^2
  EXPECT_DOUBLE_EQ(wt[2], 30.0);                       // 6 (1/4) + 1 < 30
  EXPECT_DOUBLE_EQ(wt[3], 6.0 * 0.25 + 1.0);           // leaving: (1/2)^2
  EXPECT_DOUBLE_EQ(wt[4], 1.0);                        // not in the row
}

TEST(PPricingDevex, WeightUpdateReadsRhoWhicheverRecordTheSolveLeavesItIn) {
  // Basis {column 0 at 0, logical of row 1 at 1}: B = [2 0; 1 1], row 1 of
  // B^-1 is rho = (-0.5, 1). Column 2 enters at position 1 (alpha = (-0.5,
  // 3.5)), the logical of row 1 leaves. The solve of rho takes another path
  // on a fresh factor than with an update pending; the weights must not
  // depend on it.
  const Dense a = weight_update_block();
  for (const bool pending : {false, true}) {
    SCOPED_TRACE(pending ? "update pending" : "fresh factor");
    PrimalLp lp(a, {0.0, 0.0, 0.0});
    lp.set_status({0, SPX_AT_LOWER, SPX_AT_LOWER, SPX_AT_LOWER, 1});
    lp.factor();
    if (pending) lp.add_update();  // an empty update leaves B^-1 as it is
    lp.weight(0) = 1.0;  // basic column 0 in the framework
    lp.weight(1) = 2.0;
    lp.weight(3) = 1.0;
    lp.weight(4) = 1.0;  // leaving logical in the framework
    lp.w.vecA.count = 1;  // alpha without the pivot entry
    lp.w.vecA.index[0] = 0;
    lp.w.vecA.value[0] = -0.5;
    lp.w.leaveRow = 1;
    lp.w.pivotElement = 3.5;
    lp.w.enterVar = 2;
    lp.w.leaveVar = 4;
    lp.w.basisStatus[2] = 1;
    lp.w.basisStatus[4] = SPX_AT_LOWER;
    lp.w.basisHead[1] = 2;
    lp.build_rows();
    spx_devex_update_weights(&lp.w);
    // alpha_r = rho A = (0, -2, 3.5 | -0.5, 1); gamma = 1 + 3.5^2 + 0.5^2.
    const double gamma = 13.5;
    const double piv2 = 3.5 * 3.5;
    const std::vector<double> wt = lp.weights();
    EXPECT_DOUBLE_EQ(wt[0], 1.0);
    EXPECT_DOUBLE_EQ(wt[1], gamma * 4.0 / piv2 + 1.0);
    EXPECT_DOUBLE_EQ(wt[2], 1.0);  // entering
    EXPECT_DOUBLE_EQ(wt[3], gamma * 0.25 / piv2 + 1.0);
    EXPECT_DOUBLE_EQ(wt[4], gamma / piv2 + 1.0);
  }
}

// ---------------------------------------------------------------------------
// Pivot row and row-wise copy

TEST(PPricingPivotRow, RowWiseAndColumnWiseFormsAgree) {
  PrimalLp lp(sample_matrix(4, 6), std::vector<double>(6, 0.0));
  lp.build_rows();
  const std::vector<double> y = {0.0, 2.0, 0.0, -0.5};
  SpxVector rho{2, nullptr, nullptr};
  std::vector<int32_t> idx = {3, 1};
  std::vector<double> val = {-0.5, 2.0};
  rho.index = idx.data();
  rho.value = val.data();
  std::vector<double> expect(10);
  for (int32_t j = 0; j < 10; ++j) expect[j] = lp.column_dot(j, y);

  // Row-wise: the column pass made to look expensive by a huge nnz.
  lp.w.nnz = 1 << 30;
  spx_compute_pivot_row(&lp.w, &rho, &lp.w.alphaVec);
  ASSERT_GE(lp.w.alphaVec.count, 0);
  std::vector<double> got(10, 0.0);
  for (int32_t k = 0; k < lp.w.alphaVec.count; ++k) {
    got[lp.w.alphaVec.index[k]] = lp.w.alphaVec.value[k];
  }
  for (int32_t j = 0; j < 10; ++j) EXPECT_NEAR(got[j], expect[j], 1e-12) << j;
  for (int32_t k = 0; k < lp.w.alphaVec.count; ++k) {
    EXPECT_NE(lp.w.alphaVec.value[k], 0.0);  // only entries above the drop tolerance
  }

  // Over the columns when the rows of rho hold more than a third of what a
  // pass over the columns reads (nnz forced to nothing), and from a dense rho.
  lp.w.nnz = 0;
  spx_compute_pivot_row(&lp.w, &rho, &lp.w.alphaVec);
  ASSERT_EQ(lp.w.alphaVec.count, SPX_VECTOR_DENSE);
  for (int32_t j = 0; j < 10; ++j) EXPECT_NEAR(lp.w.alphaVec.value[j], expect[j], 1e-12) << j;
  std::vector<double> dense = y;
  SpxVector rhoDense{SPX_VECTOR_DENSE, idx.data(), dense.data()};
  spx_compute_pivot_row(&lp.w, &rhoDense, &lp.w.alphaVec);
  for (int32_t j = 0; j < 10; ++j) EXPECT_NEAR(lp.w.alphaVec.value[j], expect[j], 1e-12) << j;
}

// Dense rows come from a copy of the columns grouped by length (lengths 0
// to beyond the unrolled ones, and a column longer than the grouped ones):
// every entry is the column's own product, and a matrix changed in place is
// seen once the change is announced, as every primal set-up does.
TEST(PPricingPivotRow, DenseRowsFollowEveryColumnLengthAndAnnouncedChanges) {
  constexpr int32_t m = 80;
  constexpr int32_t n = 12;
  Dense a(m, n);
  const int32_t lengths[n] = {0, 1, 2, 3, 5, 8, 9, 16, 40, 64, 65, 80};
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t k = 0; k < lengths[j]; ++k) a.at((k * 7 + j) % m, j) = 0.5 + 0.125 * ((k + j) % 9);
  }
  PrimalLp lp(a, std::vector<double>(n, 0.0));
  std::vector<double> y(m);
  for (int32_t i = 0; i < m; ++i) y[i] = (i % 5 == 0) ? 0.0 : 1.0 / (1 + i % 7) - 0.3;
  std::vector<int32_t> idx(m);
  SpxVector rho{SPX_VECTOR_DENSE, idx.data(), y.data()};
  auto check = [&](const char* what) {
    spx_compute_pivot_row(&lp.w, &rho, &lp.w.alphaVec);
    ASSERT_EQ(lp.w.alphaVec.count, SPX_VECTOR_DENSE) << what;
    for (int32_t j = 0; j < n + m; ++j) {
      // The same sums in the same order: equal to the last bit.
      EXPECT_EQ(lp.w.alphaVec.value[j], lp.column_dot(j, y)) << what << " column " << j;
    }
  };
  check("as built");

  // Negate two columns in place (as flipping a column does between runs).
  for (int32_t j : {3, 10}) {
    SpxMatVec& c = lp.cols()->vec[j];
    for (int32_t k = 0; k < c.count; ++k) c.value[k] = -c.value[k];
  }
  lp.columns_changed();
  check("after the change");
}

TEST(PPricingRowCopy, EnlargesItsPoolFirstThenBuildsWithCrossPositions) {
  PrimalLp lp(sample_matrix(3, 4), std::vector<double>(4, 0.0));
  SpxMatrix* rows = nullptr;
  SpxMatrix* cols = lp.w.columns;
  const std::vector<int32_t> order = {6, 5, 4, 3, 2, 1, 0};
  EXPECT_EQ(spx_build_row_matrix(7, 3, cols, order.data(), &rows), 1);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->nnz, 45 * 3 + 2 * cols->nnz);
  EXPECT_EQ(spx_build_row_matrix(7, 3, cols, order.data(), &rows), 0);
  EXPECT_EQ(rows->nnz, cols->nnz);
  EXPECT_EQ(rows->numVec, 3);
  for (int32_t i = 0; i < 3; ++i) {
    const SpxMatVec& r = rows->vec[i];
    for (int32_t p = 0; p < r.count; ++p) {
      const int32_t j = r.index[p];
      const SpxMatVec& c = cols->vec[j];
      EXPECT_EQ(c.index[r.pos[p]], i);
      EXPECT_EQ(c.value[r.pos[p]], r.value[p]);
      EXPECT_EQ(c.pos[r.pos[p]], p);
      if (p > 0) {
        EXPECT_GT(r.index[p - 1], j);  // the given column order
      }
    }
  }
  lp.w.rowsOfMatrix = rows;
  EXPECT_EQ(spx_check_cross_refs(&lp.w), 0);
  // Built again in place, now in index order.
  EXPECT_EQ(spx_build_row_matrix(7, 3, cols, nullptr, &lp.w.rowsOfMatrix), 0);
  EXPECT_EQ(lp.w.rowsOfMatrix->vec[0].index[0], 0);
  EXPECT_EQ(spx_check_cross_refs(&lp.w), 0);
}

// An entry whose row lies outside the matrix is left out of the row copy
// and marked unplaced, so that the cross-reference check reports the store
// instead of a row being written past its end; the other entries keep their
// rows and cross positions.
TEST(PPricingRowCopy, EntryOutsideTheRowsIsLeftOutAndReported) {
  PrimalLp lp(sample_matrix(3, 4), std::vector<double>(4, 0.0));
  SpxMatrix* cols = lp.w.columns;
  SpxMatVec& bad = cols->vec[2];
  ASSERT_GT(bad.count, 0);
  const int32_t badRow = bad.index[0];
  bad.index[0] = 3;  // one past the last row
  SpxMatrix* rows = nullptr;
  EXPECT_EQ(spx_build_row_matrix(7, 3, cols, nullptr, &rows), 1);
  EXPECT_EQ(spx_build_row_matrix(7, 3, cols, nullptr, &rows), 0);
  EXPECT_EQ(bad.pos[0], -1);
  EXPECT_EQ(rows->nnz, cols->nnz - 1);
  for (int32_t i = 0; i < 3; ++i) {
    const SpxMatVec& r = rows->vec[i];
    for (int32_t p = 0; p < r.count; ++p) {
      const SpxMatVec& c = cols->vec[r.index[p]];
      EXPECT_EQ(c.index[r.pos[p]], i);
      EXPECT_EQ(c.pos[r.pos[p]], p);
    }
  }
  lp.w.rowsOfMatrix = rows;
  EXPECT_EQ(spx_check_cross_refs(&lp.w), 2015);
  bad.index[0] = badRow;
}

}  // namespace
