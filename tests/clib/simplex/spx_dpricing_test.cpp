// Dual pricing: basic and phase-1 values from the factor, exact and updated
// pricing weights against the weights of the new basis, the value updates
// against a recomputation, the row choices from the candidate list and by
// dense scan, rejected rows, the set-ups after a factorization and the
// statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "clib/base/mem.h"
#include "clib/simplex/spx_work.h"
#include "lu_test_util.h"

namespace {

using lutest::Dense;

constexpr double kInf = 1e30;

// A small LP held in a hand-built work object with a real factor. Variables
// 0..n-1 are structural, n+i is the logical of row i.
class PricingLp {
 public:
  PricingLp(const Dense& a, std::vector<double> lower, std::vector<double> upper,
            std::vector<double> rhs, std::vector<double> cost)
      : m_(a.rows), n_(a.cols), lower_(std::move(lower)), upper_(std::move(upper)),
        rhs_(std::move(rhs)), cost_(std::move(cost)) {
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
    const int32_t nv = n_ + m_;
    status_.assign(nv, SPX_AT_LOWER);
    head_.assign(m_, 0);
    xB_.assign(m_ + 1, 0.0);
    marks_.assign(m_, SPX_MARK_FEASIBLE);
    weights_.assign(m_, 1.0);
    cand_.assign(m_, 0);
    shift_.assign(nv, 0.0);
    d_.assign(nv, 0.0);
    zero_.assign(m_, 0.0);
    zeroMarks_.assign(m_, 0);
    for (SpxVector* v : {&w.vecA, &w.vecB, &w.vecC, &w.btranOut, &w.auxValues}) {
      EXPECT_EQ(spx_vector_init(v, m_), 0);
    }
    for (SpxVector* v : {&w.dualInfAtLower, &w.dualInfAtUpper, &w.vecD}) {
      EXPECT_EQ(spx_vector_init(v, nv), 0);
    }
    int code = 0;
    w.lu = lu_new(cols_, m_, n_, cols_->nnz, 5, 20, &code);
    EXPECT_EQ(code, 0);

    w.numRows = m_;
    w.numCols = n_;
    w.columns = cols_;
    w.lower = lower_.data();
    w.upper = upper_.data();
    w.rhs = rhs_.data();
    w.cost = cost_.data();
    w.basisStatus = status_.data();
    w.basisHead = head_.data();
    w.basicValues = xB_.data();
    w.basicMark = marks_.data();
    w.rowWeights = weights_.data();
    w.candRows = cand_.data();
    w.perturbShift = shift_.data();
    w.dValues = d_.data();
    w.priceZero = zero_.data();
    w.priceMark = zeroMarks_.data();
    w.feasTol = 1e-7;
    w.optTol = 1e-7;
    w.aijZeroTol = 1e-13;
    w.infinity = kInf;
    w.luSize = 20;
    w.luSizeInit = 20;
    w.etaLimitMax = 15;
    w.luPivotLevel = 4;
    w.objScale = 1.0;
    w.objSense = 1;
    w.phaseMode = 2;
    w.weightMode = 1;
    w.workStatus = SPX_STATUS_RUNNING;
    w.auxValues.count = SPX_VECTOR_DENSE;
    w.leaveRow = -1;
    w.enterVar = -1;
  }
  ~PricingLp() {
    for (SpxVector* v : {&w.vecA, &w.vecB, &w.vecC, &w.btranOut, &w.auxValues,
                         &w.dualInfAtLower, &w.dualInfAtUpper, &w.vecD}) {
      spx_vector_release(v);
    }
    lu_free(&w.lu);
    mem_release(&w.proofWeights);
    spx_matrix_free(&cols_);
  }
  PricingLp(const PricingLp&) = delete;
  PricingLp& operator=(const PricingLp&) = delete;

  // Statuses of all variables; the basic ones hold their positions.
  void set_status(const std::vector<int32_t>& status) {
    status_ = status;
    w.basisStatus = status_.data();
    for (int32_t j = 0; j < n_ + m_; ++j) {
      if (status_[j] >= 0) head_[status_[j]] = j;
    }
  }

  void factor() {
    ASSERT_EQ(spx_factor_basis(&w), 0);
    w.slackBasis = 0;
  }

  Dense basis() const { return lutest::basis_matrix(cols_, head_); }

  std::vector<double> column(int32_t j) const {
    std::vector<double> c(m_, 0.0);
    const SpxMatVec& v = cols_->vec[j];
    for (int32_t k = 0; k < v.count; ++k) c[v.index[k]] = v.value[k];
    return c;
  }

  std::vector<double> solve(const std::vector<double>& rhs, bool transpose) const {
    std::vector<double> x;
    EXPECT_TRUE(lutest::dense_solve(basis(), rhs, transpose, &x));
    return x;
  }

  // The pricing's zero scratch must be all zero again after every routine;
  // without it the routines borrow and clear the solve scratch instead.
  bool scratch_clear() const {
    for (int32_t i = 0; i < m_; ++i) {
      if (zero_[i] != 0.0 || zeroMarks_[i] != 0) return false;
    }
    return true;
  }
  void drop_scratch() {
    w.priceZero = nullptr;
    w.priceMark = nullptr;
  }

  std::vector<double> xB() const { return {xB_.begin(), xB_.begin() + m_}; }
  std::vector<double> weights() const { return weights_; }
  std::vector<double> aux() const {
    return {w.auxValues.value, w.auxValues.value + m_};
  }
  void set_weights(const std::vector<double>& wt) { weights_ = wt; }
  void set_xB(const std::vector<double>& x) { std::copy(x.begin(), x.end(), xB_.begin()); }
  void set_aux(const std::vector<double>& v) {
    std::copy(v.begin(), v.end(), w.auxValues.value);
    w.auxValues.count = SPX_VECTOR_DENSE;
  }
  std::vector<int32_t> list() const { return {cand_.begin(), cand_.begin() + w.rowCandCount}; }
  std::string marks() const { return {marks_.begin(), marks_.end()}; }
  void set_marks(const std::string& s) { std::copy(s.begin(), s.end(), marks_.begin()); }
  void set_list(const std::vector<int32_t>& rows) {
    std::copy(rows.begin(), rows.end(), cand_.begin());
    w.rowCandCount = static_cast<int32_t>(rows.size());
    w.candCursor = 0;
  }
  void set_rejected(const std::vector<int32_t>& rows) {
    for (size_t k = 0; k < rows.size(); ++k) w.vecD.index[k] = rows[k];
    w.vecD.count = static_cast<int32_t>(rows.size());
  }
  static void set_list_record(SpxVector* v, const std::vector<int32_t>& entries) {
    for (size_t k = 0; k < entries.size(); ++k) v->index[k] = entries[k];
    v->count = static_cast<int32_t>(entries.size());
  }

  // What the dual iteration hands the update for entering q at position r:
  // alpha (without its pivot), tau, rho^T rho and the basis change with the
  // leaving variable going to status `leaveStatus`.
  void pivot(int32_t r, int32_t q, int32_t leaveStatus, bool denseAlpha, bool denseTau) {
    std::vector<double> er(m_, 0.0);
    er[r] = 1.0;
    const std::vector<double> rho = solve(er, true);
    alpha = solve(column(q), false);
    const std::vector<double> tau = solve(rho, false);
    double beta = 0.0;
    for (double v : rho) beta += v * v;
    fill_record(&w.vecA, alpha, r, denseAlpha);
    fill_record(&w.vecC, tau, -1, denseTau);
    w.pivotElement = alpha[r];
    w.leavingWeight = beta;
    w.leaveRow = r;
    w.enterVar = q;
    w.leaveVar = head_[r];
    status_[head_[r]] = leaveStatus;
    w.leaveBoundKind = status_[q];
    status_[q] = r;
    head_[r] = q;
  }

  SimplexWork w{};
  std::vector<double> alpha;  // B^-1 a_q of the last pivot, pivot entry included

 private:
  void fill_record(SpxVector* v, const std::vector<double>& x, int32_t skip, bool dense) {
    if (dense) {
      for (int32_t i = 0; i < m_; ++i) v->value[i] = i == skip ? 0.0 : x[i];
      v->count = SPX_VECTOR_DENSE;
      return;
    }
    int32_t c = 0;
    for (int32_t i = m_ - 1; i >= 0; --i) {  // any order will do
      if (i == skip || x[i] == 0.0) continue;
      v->index[c] = i;
      v->value[c] = x[i];
      ++c;
    }
    v->count = c;
  }

  int32_t m_;
  int32_t n_;
  SpxMatrix* cols_ = nullptr;
  std::vector<double> lower_, upper_, rhs_, cost_;
  std::vector<int32_t> status_, head_, cand_;
  std::vector<double> xB_, weights_, shift_, d_, zero_;
  std::vector<uint8_t> zeroMarks_;
  std::string marks_;
};

// Four rows, five structural columns; logicals 5..8.
Dense four_by_five() {
  Dense a(4, 5);
  const double v[4][5] = {{2, 1, 0, 1, 0}, {1, 3, 1, 0, 1}, {0, 1, 4, 1, 0}, {1, 0, 1, 2, 3}};
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 5; ++j) a.at(i, j) = v[i][j];
  return a;
}

std::unique_ptr<PricingLp> make_lp() {
  //                 0    1     2    3     4      5    6    7    8
  std::vector<double> lo{0, -5, 1, -1, -kInf, 0, 0.5, 0, -2};
  std::vector<double> up{10, 5, 4, 2, kInf, kInf, 0.5, kInf, 3};
  std::vector<double> cost{1, -2, 3, 0.5, -1, 0, 0, 0, 0};
  return std::make_unique<PricingLp>(four_by_five(), lo, up, std::vector<double>{4, 7, 9, 5},
                                     cost);
}

// Basis {0, 1, 7, 8}; 2 at lower, 3 at upper, 4 free, 5 at lower, 6 fixed.
const std::vector<int32_t> kMixedBasis{0, 1, SPX_AT_LOWER, SPX_AT_UPPER, SPX_FREE_AT_ZERO,
                                       SPX_AT_LOWER, SPX_FIXED, 2, 3};
// All logicals basic.
const std::vector<int32_t> kSlackBasis{SPX_AT_LOWER, SPX_AT_LOWER, SPX_AT_LOWER, SPX_AT_LOWER,
                                       SPX_FREE_AT_ZERO, 0, 1, 2, 3};

// ---------------------------------------------------------------------------
// Values and weights from the factor

TEST(DualPricingValues, BasicValuesSolveTheRhsLessTheNonbasicColumnsAtTheirValues) {
  auto lp = make_lp();
  lp->set_status(kMixedBasis);
  lp->factor();
  lp->w.basicShifted = 1;
  ASSERT_EQ(spx_compute_basic_values(&lp->w), 0);
  // Column 2 at its lower bound 1, column 3 at its upper bound 2, the fixed
  // logical of row 1 at 0.5; the free column and the logical at 0 add nothing.
  std::vector<double> r{4, 7, 9, 5};
  for (int32_t i = 0; i < 4; ++i) {
    r[i] -= 1.0 * lp->column(2)[i] + 2.0 * lp->column(3)[i] + 0.5 * lp->column(6)[i];
  }
  EXPECT_LT(lutest::max_abs_diff(lp->xB(), lp->solve(r, false)), 1e-12);
  EXPECT_EQ(lp->w.basicShifted, 0);
}

TEST(DualPricingValues, Phase1ValuesSolveTheInfeasibleColumnsSigned) {
  auto lp = make_lp();
  lp->set_status(kMixedBasis);
  lp->factor();
  PricingLp::set_list_record(&lp->w.dualInfAtLower, {2, 5});
  PricingLp::set_list_record(&lp->w.dualInfAtUpper, {4});
  ASSERT_EQ(spx_phase1_values(&lp->w), 0);
  std::vector<double> r(4, 0.0);
  for (int32_t i = 0; i < 4; ++i) r[i] = lp->column(2)[i] + lp->column(5)[i] - lp->column(4)[i];
  EXPECT_LT(lutest::max_abs_diff(lp->aux(), lp->solve(r, false)), 1e-12);
  EXPECT_EQ(lp->w.auxValues.count, SPX_VECTOR_DENSE);
}

TEST(DualPricingWeights, ExactWeightsAreSquaredRowNormsOfTheInverse) {
  auto lp = make_lp();
  lp->set_status(kMixedBasis);
  lp->factor();
  ASSERT_EQ(spx_dse_weights_init(&lp->w), 0);
  for (int32_t i = 0; i < 4; ++i) {
    std::vector<double> e(4, 0.0);
    e[i] = 1.0;
    double sum = 0.0;
    for (double v : lp->solve(e, true)) sum += v * v;
    EXPECT_NEAR(lp->weights()[i], sum, 1e-12 * sum) << "row " << i;
  }
}

// ---------------------------------------------------------------------------
// Update after a pivot

// What the steepest-edge update must give once the new basis is factorized
// and its exact weights are in the work object: the exact weight at the
// leaving row, elsewhere the exact weight kept at 1 + kappa^2 at least.
std::vector<double> steepest_expected(const PricingLp& lp, int32_t r) {
  std::vector<double> want = lp.weights();
  for (int32_t i = 0; i < static_cast<int32_t>(want.size()); ++i) {
    if (i == r || lp.alpha[i] == 0.0) continue;
    const double kappa = lp.alpha[i] / lp.alpha[r];
    want[i] = std::max(want[i], 1.0 + kappa * kappa);
  }
  return want;
}

struct PivotCase {
  const char* name;
  bool denseAlpha;
  bool denseTau;
  int32_t row;
  int32_t enter;
  int32_t leaveStatus;
};

class DualUpdateSteepest : public ::testing::TestWithParam<PivotCase> {};

// The steepest-edge update must give the exact weights of the new basis, and
// the value update its basic values, whatever the form of the vectors.
TEST_P(DualUpdateSteepest, MatchesTheNewBasisRecomputed) {
  const PivotCase& c = GetParam();
  auto lp = make_lp();
  lp->set_status(kMixedBasis);
  lp->factor();
  ASSERT_EQ(spx_dse_weights_init(&lp->w), 0);
  ASSERT_EQ(spx_compute_basic_values(&lp->w), 0);
  lp->pivot(c.row, c.enter, c.leaveStatus, c.denseAlpha, c.denseTau);
  spx_dual_update_phase2(&lp->w);
  EXPECT_TRUE(lp->scratch_clear());
  const std::vector<double> updatedWeights = lp->weights();
  const std::vector<double> updatedValues = lp->xB();

  lp->factor();
  ASSERT_EQ(spx_dse_weights_init(&lp->w), 0);
  ASSERT_EQ(spx_compute_basic_values(&lp->w), 0);
  EXPECT_LT(lutest::max_abs_diff(updatedWeights, steepest_expected(*lp, c.row)), 1e-10);
  EXPECT_LT(lutest::max_abs_diff(updatedValues, lp->xB()), 1e-10);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DualUpdateSteepest,
    ::testing::Values(PivotCase{"SparseSparse", false, false, 0, 2, SPX_AT_LOWER},
                      PivotCase{"DenseAlphaSparseTau", true, false, 1, 3, SPX_AT_UPPER},
                      PivotCase{"SparseAlphaDenseTau", false, true, 3, 4, SPX_AT_UPPER},
                      PivotCase{"DenseDense", true, true, 2, 5, SPX_AT_LOWER},
                      PivotCase{"LogicalLeaves", false, false, 3, 2, SPX_AT_LOWER}),
    [](const ::testing::TestParamInfo<PivotCase>& i) { return std::string(i.param.name); });

struct RuleCase {
  const char* name;
  int32_t rule;
  double beta;
  std::vector<double> before;
  std::vector<double> after;
};

class DualUpdateRules : public ::testing::TestWithParam<RuleCase> {};

// On the slack basis alpha is the entering column itself: column 1 is
// (1, 3, 1, 0), leaving at row 1, so kappa is 1/3 at rows 0 and 2.
TEST_P(DualUpdateRules, WeightsFollowTheRule) {
  const RuleCase& c = GetParam();
  auto lp = make_lp();
  lp->set_status(kSlackBasis);
  lp->factor();
  lp->w.weightMode = c.rule;
  lp->set_weights(c.before);
  lp->pivot(1, 1, SPX_AT_LOWER, false, false);
  lp->w.leavingWeight = c.beta;
  spx_dual_update_phase2(&lp->w);
  const std::vector<double> got = lp->weights();
  for (int32_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(got[i], c.after[i]) << "row " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DualUpdateRules,
    ::testing::Values(
        RuleCase{"PlainKeepsWeights", 0, 90, {3, 1, 5, 2}, {3, 1, 5, 2}},
        RuleCase{"BoundedGrows", 3, 18, {1, 1, 1, 1}, {2, 2, 2, 1}},
        // A weight that would stay below 1e-8 is reset to just above 1.
        RuleCase{"BoundedFloor", 3, 1e-12, {1e-9, 7, 0.25, 4}, {1.00000001, 1, 0.25, 4}},
        RuleCase{"RowCountGrows", 4, 90, {3, 1, 5, 2}, {8, 10, 8, 2}},
        RuleCase{"RowCountKeepsLarger", 4, 9, {3, 4, 5, 2}, {3, 4, 5, 2}}),
    [](const ::testing::TestParamInfo<RuleCase>& i) { return std::string(i.param.name); });

TEST(DualUpdatePhase1, AuxiliaryValuesMatchTheNewBasisRecomputed) {
  auto lp = make_lp();
  lp->w.phaseMode = 1;
  lp->set_status(kMixedBasis);
  lp->factor();
  PricingLp::set_list_record(&lp->w.dualInfAtLower, {2, 5});
  PricingLp::set_list_record(&lp->w.dualInfAtUpper, {4});
  ASSERT_EQ(spx_phase1_values(&lp->w), 0);
  ASSERT_EQ(spx_dse_weights_init(&lp->w), 0);
  // Column 2 enters at row 1 and leaves the list at lower; column 3 joins the
  // list at upper, the logical of row 0 leaves the list at lower.
  lp->pivot(1, 2, SPX_AT_LOWER, false, false);
  PricingLp::set_list_record(&lp->w.dualInfAtLower, {-1 - 2, -1 - 5});
  PricingLp::set_list_record(&lp->w.dualInfAtUpper, {3});
  spx_dual_update_phase1(&lp->w);
  EXPECT_TRUE(lp->scratch_clear());
  const std::vector<double> updated = lp->aux();
  const std::vector<double> updatedWeights = lp->weights();
  for (int32_t i = 0; i < 4; ++i) {
    const char want = std::fabs(updated[i]) >= lp->w.optTol ? '2' : '1';
    EXPECT_EQ(lp->marks()[i], want) << "row " << i;
  }

  lp->factor();
  PricingLp::set_list_record(&lp->w.dualInfAtLower, {});
  PricingLp::set_list_record(&lp->w.dualInfAtUpper, {4, 3});
  ASSERT_EQ(spx_phase1_values(&lp->w), 0);
  ASSERT_EQ(spx_dse_weights_init(&lp->w), 0);
  EXPECT_LT(lutest::max_abs_diff(updated, lp->aux()), 1e-10);
  EXPECT_LT(lutest::max_abs_diff(updatedWeights, steepest_expected(*lp, 1)), 1e-10);
}

// A tall LP for the phase-1 right-hand side change: column j holds 1 at row
// j and 0.5 at row j + 1 (mod m); column 0 also holds 1e-9 at row 20.
std::unique_ptr<PricingLp> make_tall_lp(int32_t m) {
  Dense a(m, m);
  for (int32_t j = 0; j < m; ++j) {
    a.at(j, j) = 1.0;
    a.at((j + 1) % m, j) = 0.5;
  }
  a.at(20, 0) = 1e-9;
  std::vector<double> lo(2 * m, 0.0), up(2 * m, kInf), cost(2 * m, 0.0);
  return std::make_unique<PricingLp>(a, lo, up, std::vector<double>(m, 1.0), cost);
}

// The change of the phase-1 right-hand side (the list entries of the pivot:
// a column that joined the list at lower adds, one that left it subtracts,
// and the reverse at upper), solved and added to the auxiliary values. A few
// touched rows are gathered from their own list, many by a scan; both must
// give the input a scan of all rows gives, entries within optTol dropped.
TEST(DualUpdatePhase1, RhsChangeAddsTheSignedColumnsOfTheListChanges) {
  constexpr int32_t m = 80;
  struct Case {
    const char* name;
    std::vector<int32_t> atLower;
    std::vector<int32_t> atUpper;
  } cases[] = {
      {"fewRows", {7, -1 - 0}, {12}},
      {"cancelling", {7, -1 - 7}, {-1 - 30}},
      {"manyRows", {0, 2, 4, 6, 8, 10, 12, 14}, {-1 - 21, -1 - 23, -1 - 25, 27, 29, 31, 33}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> got[2];
    for (int pass = 0; pass < 2; ++pass) {
      auto lp = make_tall_lp(m);
      if (pass == 1) lp->drop_scratch();
      lp->w.phaseMode = 1;
      std::vector<int32_t> slack(2 * m);
      for (int32_t j = 0; j < m; ++j) slack[j] = SPX_AT_LOWER;
      for (int32_t i = 0; i < m; ++i) slack[m + i] = i;
      lp->set_status(slack);
      lp->factor();
      std::vector<double> before(m);
      for (int32_t i = 0; i < m; ++i) before[i] = 0.25 * i;
      lp->set_aux(before);
      lp->set_marks(std::string(m, '1'));
      PricingLp::set_list_record(&lp->w.dualInfAtLower, c.atLower);
      PricingLp::set_list_record(&lp->w.dualInfAtUpper, c.atUpper);
      ASSERT_EQ(spx_phase1_rhs_change(&lp->w), 0);
      EXPECT_TRUE(lp->scratch_clear());

      std::vector<double> change(m, 0.0);
      auto add = [&](int32_t e, double sign) {
        const int32_t j = e >= 0 ? e : -1 - e;
        const std::vector<double> col = lp->column(j);
        for (int32_t i = 0; i < m; ++i) change[i] += (e >= 0 ? sign : -sign) * col[i];
      };
      for (int32_t e : c.atLower) add(e, 1.0);
      for (int32_t e : c.atUpper) add(e, -1.0);
      for (double& v : change) {
        if (std::fabs(v) <= lp->w.optTol) v = 0.0;
      }
      const std::vector<double> step = lp->solve(change, false);
      got[pass] = lp->aux();
      for (int32_t i = 0; i < m; ++i) {
        EXPECT_NEAR(got[pass][i], before[i] + step[i], 1e-12) << "row " << i;
        // Only rows whose value moved are marked again.
        const char want = step[i] == 0.0 ? '1' : (std::fabs(got[pass][i]) >= 1e-7 ? '2' : '1');
        EXPECT_EQ(lp->marks()[i], want) << "row " << i;
      }
    }
    EXPECT_EQ(got[0], got[1]);
  }
}

// A dense entering column is worked through in stretches; over several of
// them, with entries on both sides of the stretch ends, the weights, values,
// marks and budget must come out exactly as from its sparse form.
TEST(DualUpdateLongColumn, DenseColumnMatchesItsSparseForm) {
  constexpr int32_t m = 600;
  Dense a(m, 1);
  for (int32_t i = 0; i < m; ++i) {
    if (i % 5 == 0 || i % 13 == 7) a.at(i, 0) = ((i * 29) % 17 - 8) * 0.25 + 0.125;
  }
  for (int32_t i : {255, 256, 511, 512, 599}) a.at(i, 0) = 0.5;
  std::vector<double> lo(m + 1, 0.0), up(m + 1, kInf), cost(m + 1, 0.0);
  up[0] = 10.0;
  std::vector<int32_t> slack(m + 1, SPX_AT_LOWER);
  for (int32_t i = 0; i < m; ++i) slack[1 + i] = i;
  for (int32_t rule : {1, 3}) {
    SCOPED_TRACE(rule);
    std::vector<double> weights[2], values[2];
    std::string marks[2];
    int32_t budget[2] = {0, 0};
    for (int form = 0; form < 2; ++form) {
      PricingLp lp(a, lo, up, std::vector<double>(m, 1.0), cost);
      lp.set_status(slack);
      lp.factor();
      lp.w.weightMode = rule;
      lp.w.dpickrow = 1;
      std::vector<double> wt(m), x(m);
      for (int32_t i = 0; i < m; ++i) {
        wt[i] = 1.0 + (i % 4) * 0.5;
        x[i] = ((i * 31) % 9 - 2) * 0.5;
      }
      lp.set_weights(wt);
      lp.set_xB(x);
      lp.set_marks(std::string(m, '1'));
      lp.pivot(300, 0, SPX_AT_LOWER, form == 0, false);
      lp.w.candBudget = 1000;
      spx_dual_update_phase2(&lp.w);
      EXPECT_TRUE(lp.scratch_clear());
      weights[form] = lp.weights();
      values[form] = lp.xB();
      marks[form] = lp.marks();
      budget[form] = lp.w.candBudget;
    }
    EXPECT_EQ(weights[0], weights[1]);
    EXPECT_EQ(values[0], values[1]);
    EXPECT_EQ(marks[0], marks[1]);
    EXPECT_EQ(budget[0], budget[1]);
    EXPECT_LT(budget[0], 1000);
    // Rows at the stretch ends moved with the column.
    for (int32_t i : {255, 256, 511, 512, 599}) EXPECT_NE(values[0][i], ((i * 31) % 9 - 2) * 0.5);
  }
}

TEST(DualUpdateBudget, RowsTurningInfeasibleRebuildTheListUntilTheRebuildsRunOut) {
  for (int32_t rebuildsLeft : {2, 0}) {
    SCOPED_TRACE(rebuildsLeft);
    auto lp = make_lp();
    lp->set_status(kSlackBasis);
    lp->factor();
    lp->w.weightMode = 0;
    // Column 1 enters at row 1 from its lower bound -5; the logical fixed at
    // 0.5 leaves from 10, a step that moves rows 0 and 2 below 0.
    lp->set_xB({0.5, 10, 0.5, 0.5});
    lp->set_marks("1111");
    lp->set_list({});
    lp->pivot(1, 1, SPX_AT_LOWER, false, false);
    lp->w.candBudget = 1;
    lp->w.candRebuildsLeft = rebuildsLeft;
    lp->w.candCursor = 3;
    spx_dual_update_phase2(&lp->w);
    EXPECT_TRUE(lp->scratch_clear());
    EXPECT_EQ(lp->w.candRebuildsLeft, rebuildsLeft - 1);
    if (rebuildsLeft > 0) {
      EXPECT_EQ(lp->w.wfact, 0);
      EXPECT_EQ(lp->w.candCursor, 0);
      EXPECT_EQ(lp->w.candBudget, lp->w.luSize);
      EXPECT_EQ(lp->w.rowCandCount, 2);
      EXPECT_EQ(lp->marks(), "0101");
    } else {
      EXPECT_EQ(lp->w.wfact, 3);
      EXPECT_EQ(lp->marks(), "2121");
    }
  }
}

// ---------------------------------------------------------------------------
// Row choice

TEST(DualPickDense, LargestScoreWinsFirstOnTiesAndRejectedAndFeasibleRowsAreSkipped) {
  struct Case {
    const char* name;
    std::vector<double> xB;  // rows hold logicals 5..8: [0,inf], [.5,.5], [0,inf], [-2,3]
    std::vector<double> weights;
    std::string marks;
    int32_t row;
    int32_t side;
  } cases[] = {
      {"largest", {-1, 0.5, -3, 0}, {1, 1, 1, 1}, "1111", 2, 0},
      {"weighted", {-1, 0.5, -3, 0}, {1, 1, 10, 1}, "1111", 0, 0},
      {"tieFirst", {-2, 0.5, 0, 5}, {1, 1, 1, 1}, "1111", 0, 0},
      {"upperSide", {0, 0.5, 0, 7}, {1, 1, 1, 1}, "1111", 3, 1},
      {"rejectedSkipped", {-1, 0.5, -3, 0}, {1, 1, 1, 1}, "1131", 0, 0},
      {"allFeasible", {0, 0.5, 1e6, 3}, {1, 1, 1, 1}, "1111", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto lp = make_lp();
    lp->set_status(kSlackBasis);
    lp->w.dpickrow = 1;
    lp->set_xB(c.xB);
    lp->set_weights(c.weights);
    lp->set_marks(c.marks);
    spx_pick_row_dense_phase2(&lp->w);
    EXPECT_EQ(lp->w.leaveRow, c.row);
    EXPECT_EQ(lp->w.leaveToUpper, c.side);
  }
}

TEST(DualPickDense, Phase1TakesOnlyValuesPushingAgainstABound) {
  auto lp = make_lp();
  lp->w.phaseMode = 1;
  // Basic: 4 (free) at 0, 2 ([1,4]) at 1, 6 (fixed) at 2, 7 ([0,inf]) at 3.
  lp->set_status({SPX_AT_LOWER, SPX_AT_LOWER, 1, SPX_AT_LOWER, 0, SPX_AT_LOWER, 2, 3,
                  SPX_AT_LOWER});
  lp->w.dpickrow = 1;
  struct Case {
    std::vector<double> aux;
    int32_t row;
    int32_t side;
  } cases[] = {
      {{9, 0, 0, 0}, -1, -1},   // a free variable bounds nothing
      {{0, 2, -1, 0}, 1, 0},    // lower bound of column 2 beats the fixed one
      {{0, 0, -3, 0}, 2, 1},    // fixed: either sign
      {{0, -2, 0, -5}, 1, 1},   // row 3 has no upper bound
      {{0, 0, 0, 5}, 3, 0},
  };
  for (const Case& c : cases) {
    lp->set_aux(c.aux);
    spx_pick_row_dense_phase1(&lp->w);
    EXPECT_EQ(lp->w.leaveRow, c.row);
    EXPECT_EQ(lp->w.leaveToUpper, c.side);
  }
}

TEST(DualPickList, TakesUnusedEntriesInOrderAndFlagsARowThatTurnedFeasible) {
  auto lp = make_lp();
  lp->set_status(kSlackBasis);
  lp->set_xB({-1, 0.5, -3, 9});
  lp->set_marks("0100");
  lp->set_list({2, 1, 0, 3});
  lp->w.candRebuildsLeft = 40;
  // Row 2 first; row 1 is feasible ('1') and skipped; row 0 next.
  spx_pick_row_phase2(&lp->w);
  EXPECT_EQ(lp->w.leaveRow, 2);
  EXPECT_EQ(lp->w.leaveToUpper, 0);
  EXPECT_EQ(lp->w.candCursor, 1);
  spx_pick_row_phase2(&lp->w);
  EXPECT_EQ(lp->w.leaveRow, 0);
  EXPECT_EQ(lp->w.candCursor, 3);
  // Row 3 still carries '0' though its value lies inside the band now: it is
  // returned undecided for the iteration to ask for a fresh factor.
  lp->set_xB({-1, 0.5, -3, 1});
  spx_pick_row_phase2(&lp->w);
  EXPECT_EQ(lp->w.leaveRow, 3);
  EXPECT_EQ(lp->w.leaveToUpper, -1);
  EXPECT_EQ(lp->w.candRebuildsLeft, 40);
}

TEST(DualPickList, AnExhaustedListIsRebuiltFromTheRowsMarkedInfeasible) {
  auto lp = make_lp();
  lp->set_status(kSlackBasis);
  lp->set_xB({-1, 0.5, -3, 9});
  lp->set_marks("1121");
  lp->set_list({0});
  lp->w.candCursor = 1;
  lp->w.candRebuildsLeft = 5;
  lp->w.candBudget = -4;
  spx_pick_row_phase2(&lp->w);
  EXPECT_EQ(lp->w.candRebuildsLeft, 4);
  EXPECT_EQ(lp->w.candBudget, lp->w.luSize);
  EXPECT_EQ(lp->list(), (std::vector<int32_t>{2}));
  EXPECT_EQ(lp->w.leaveRow, 2);
  EXPECT_EQ(lp->w.candCursor, 1);
}

// With no infeasible row the composite choice asks for a fresh factor with
// reason 4 after each of the 40 rebuilds, and with reason 3 once they are
// used up.
TEST(DualPickList, CompositeRequestsReason4ThenReason3WhenRebuildsRunOut) {
  auto lp = make_lp();
  lp->w.phaseMode = 3;
  lp->set_status(kSlackBasis);
  lp->factor();
  lp->w.lower[6] = -100;  // every row feasible: values 10, 21, 11, 6
  lp->w.upper[6] = 100;
  lp->w.upper[8] = 100;
  lp->w.wfact = 1;
  lp->w.weightMode = 0;
  spx_price_setup_composite(&lp->w);
  ASSERT_EQ(lp->w.rowCandCount, 0);
  for (int32_t k = 0; k < 40; ++k) {
    lp->w.wfact = 0;
    spx_pick_row_composite(&lp->w);
    ASSERT_EQ(lp->w.leaveRow, -1);
    ASSERT_EQ(lp->w.wfact, 4) << "pick " << k;
  }
  lp->w.wfact = 0;
  spx_pick_row_composite(&lp->w);
  EXPECT_EQ(lp->w.leaveRow, -1);
  EXPECT_EQ(lp->w.wfact, 3);
  EXPECT_EQ(lp->w.candRebuildsLeft, -1);
}

TEST(DualPickList, Phase2WithOnlyRejectedRowsResetsThemAndSaysSo) {
  for (int32_t level : {0, 1}) {
    auto lp = make_lp();
    lp->set_status(kSlackBasis);
    lp->w.printLevel = level;
    lp->set_xB({-1, 0.5, 0, 0});
    lp->set_marks("3111");
    lp->set_list({});
    lp->set_rejected({0});
    lp->w.candRebuildsLeft = 3;
    ::testing::internal::CaptureStdout();
    spx_pick_row_phase2(&lp->w);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(lp->w.leaveRow, -1);
    EXPECT_EQ(lp->w.vecD.count, 0);
    EXPECT_EQ(lp->marks(), "2111");
    EXPECT_EQ(out, level == 0 ? ""
                              : "Warning:  reseting 1 rejected pivot row(s) .\n"
                                "rejected pivot exist. psize_=0, wfact=0, stat=1, dpickrow=0\n");
  }
}

TEST(DualPickList, Phase1ListSkipsRowsWithoutABoundToPushAgainst) {
  auto lp = make_lp();
  lp->w.phaseMode = 1;
  lp->set_status({SPX_AT_LOWER, SPX_AT_LOWER, 1, SPX_AT_LOWER, 0, SPX_AT_LOWER, 2, 3,
                  SPX_AT_LOWER});
  lp->set_aux({9, 0, -3, 0});
  lp->set_marks("0101");
  lp->set_list({0, 2});
  lp->w.candRebuildsLeft = 40;
  spx_pick_row_phase1(&lp->w);
  EXPECT_EQ(lp->w.leaveRow, 2);
  EXPECT_EQ(lp->w.leaveToUpper, 1);
}

// ---------------------------------------------------------------------------
// Rejected rows

TEST(DualRejectedRows, ResetMarksRowsByTheirValuesOrAsListedInDenseMode) {
  struct Case {
    const char* name;
    int32_t phase;
    int32_t dpickrow;
    std::string marks;
    int32_t budget;
  } cases[] = {
      {"phase2", 2, 0, "2313", 9},   // row 0 infeasible, row 2 feasible
      {"phase1", 1, 0, "1323", 9},   // |aux| of row 2 at ceps counts
      {"dense", 2, 1, "0303", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto lp = make_lp();
    lp->w.phaseMode = c.phase;
    lp->w.dpickrow = c.dpickrow;
    lp->set_status(kSlackBasis);
    lp->set_xB({-1, 0.5, 0, 0});
    lp->set_aux({0, 0, 1e-7, 0});
    lp->set_marks("3333");
    lp->set_rejected({0, 2});
    lp->w.candBudget = 10;
    spx_reset_rejected_rows(&lp->w);
    EXPECT_EQ(lp->marks(), c.marks);
    EXPECT_EQ(lp->w.candBudget, c.budget);
    EXPECT_EQ(lp->w.vecD.count, 0);
  }
}

// ---------------------------------------------------------------------------
// Set-up after a factorization

TEST(DualPriceSetup, Phase2BuildsTheListBestScoreFirstOrCountsInDenseMode) {
  for (int32_t dense : {0, 1}) {
    SCOPED_TRACE(dense);
    auto lp = make_lp();
    lp->set_status(kSlackBasis);
    lp->factor();
    lp->w.wfact = 1;
    lp->w.weightMode = 0;
    lp->w.dpickrow = dense;
    lp->set_marks("1111");
    spx_price_setup_phase2(&lp->w);
    // The rhs less column 1 at -5, column 2 at 1 and column 3 at -1.
    EXPECT_EQ(lp->xB(), (std::vector<double>{10, 21, 11, 6}));
    EXPECT_EQ(lp->w.candRebuildsLeft, 40);
    EXPECT_EQ(lp->w.candBudget, lp->w.luSize);
    EXPECT_EQ(lp->w.candCursor, 0);
    EXPECT_EQ(lp->weights(), std::vector<double>(4, 1.0));
    // Row 1 (logical fixed at 0.5) and row 3 (logical in [-2, 3]) violate.
    EXPECT_EQ(lp->w.rowCandCount, 2);
    if (dense == 0) {
      EXPECT_EQ(lp->list(), (std::vector<int32_t>{1, 3}));
      EXPECT_EQ(lp->marks(), "1010");
    } else {
      EXPECT_EQ(lp->marks(), "1111");
    }
  }
}

TEST(DualPriceSetup, DenseSwitchShortensTheUpdateLimitAndSaysSoAtLevel2) {
  struct Case {
    const char* name;
    int32_t phase;
    int32_t level;
    int32_t limit;
    const char* text;
  } cases[] = {
      {"phase2", 2, 2, 15, "Switch to DENSE selection of row (pcolal = 1.000000, m=4)\n"},
      {"phase2Quiet", 2, 1, 15, ""},
      {"phase1Uncapped", 1, 2, 20, "Switch to DENSE selection of row (pcolal = 1.000000, m=4)\n"},
      {"composite", 3, 2, 15, "Switch to DENSE selection of row psize_=0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto lp = make_lp();
    lp->set_status(kSlackBasis);
    lp->factor();
    lp->w.phaseMode = c.phase;
    lp->w.printLevel = c.level;
    lp->w.avgPivotColNnz = 1.0;
    lp->w.luSize = 40;
    lp->w.etaLimitMax = 15;
    PricingLp::set_list_record(&lp->w.dualInfAtLower, {3});  // no empty-list warning
    ::testing::internal::CaptureStdout();
    spx_price_select_row(&lp->w);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(lp->w.dpickrow, 1);
    EXPECT_EQ(lp->w.luSize, c.limit);
    EXPECT_EQ(lp->w.luSizeInit, c.limit);
    EXPECT_EQ(out, c.text);
  }
}

TEST(DualPriceSetup, NoDenseSwitchWhileTheColumnsStaySparse) {
  auto lp = make_lp();
  lp->set_status(kSlackBasis);
  lp->factor();
  lp->w.avgPivotColNnz = 0.4;  // 4 rows are not below 10 x 0.4
  spx_price_setup_phase2(&lp->w);
  EXPECT_EQ(lp->w.dpickrow, 0);
  EXPECT_EQ(lp->w.luSize, 20);
}

TEST(DualPriceSetup, Phase1WarnsOfAnEmptyListAboveLevel0) {
  for (int32_t level : {0, 1}) {
    auto lp = make_lp();
    lp->w.phaseMode = 1;
    lp->w.printLevel = level;
    lp->set_status(kSlackBasis);
    lp->factor();
    lp->w.wfact = 1;
    PricingLp::set_list_record(&lp->w.dualInfAtLower, {});
    PricingLp::set_list_record(&lp->w.dualInfAtUpper, {});
    ::testing::internal::CaptureStdout();
    spx_price_select_row(&lp->w);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(lp->w.rowCandCount, 0);
    EXPECT_EQ(out, level == 0 ? "" : "Warning: pivot row candidate list is empty (1)\n");
    // Phases 0 and 1 only clear the request after the set-up.
    spx_price_update(&lp->w);
    EXPECT_EQ(lp->w.wfact, 0);
  }
}

TEST(DualPriceSetup, Phase1ListHoldsTheNonzeroAuxiliaryValues) {
  auto lp = make_lp();
  lp->w.phaseMode = 1;
  lp->set_status(kSlackBasis);
  lp->factor();
  lp->w.wfact = 1;
  lp->w.weightMode = 0;
  // On the slack basis the values are the columns themselves: column 3 is
  // (1, 0, 1, 2), the logical of row 1 is e_1, taken negatively.
  PricingLp::set_list_record(&lp->w.dualInfAtLower, {3});
  PricingLp::set_list_record(&lp->w.dualInfAtUpper, {6});
  spx_vector_release(&lp->w.auxValues);  // the set-up makes the record itself
  spx_price_select_row(&lp->w);
  ASSERT_NE(lp->w.auxValues.value, nullptr);
  EXPECT_EQ(lp->aux(), (std::vector<double>{1, -1, 1, 2}));
  EXPECT_EQ(lp->list(), (std::vector<int32_t>{3, 0, 1, 2}));
}

TEST(DualPriceSetup, CompositeHandsOverWhenReason4LeavesCandidates) {
  for (bool infeasible : {true, false}) {
    auto lp = make_lp();
    lp->w.phaseMode = 3;
    lp->set_status(kSlackBasis);
    lp->factor();
    lp->w.wfact = 4;
    lp->set_marks("1212");  // rows 1 and 3 turned infeasible since the last list
    if (!infeasible) {
      // Bounds wide enough for the basic values of the slack basis.
      lp->w.lower[6] = -100;
      lp->w.upper[6] = 100;
      lp->w.upper[8] = 100;
    }
    spx_price_select_row(&lp->w);
    EXPECT_EQ(lp->w.workStatus, infeasible ? SPX_STATUS_SWITCH_METHOD : SPX_STATUS_RUNNING);
    EXPECT_EQ(lp->w.wfact, 0);
  }
}

// ---------------------------------------------------------------------------
// Statistics

TEST(DualPriceStats, ObjectiveInfeasibilitiesAndShiftCounts) {
  for (bool composite : {false, true}) {
    SCOPED_TRACE(composite);
    auto lp = make_lp();
    lp->w.phaseMode = composite ? 3 : 2;
    lp->set_status(kMixedBasis);
    // Basic: 0 at 11 (above 10), 1 at -6 (below -5), 7 at 1, 8 at 0.
    lp->set_xB({11, -6, 1, 0});
    lp->w.perturbActive = 1;
    lp->w.objScale = 2.0;
    lp->w.objConst = 0.5;
    lp->w.objSense = -1;
    lp->w.printLevel = 1;
    lp->w.rowCandCount = 0;
    lp->w.wfact = 4;
    double* d = lp->w.dValues;
    double* s = lp->w.perturbShift;
    d[2] = 1e-3;  s[2] = 2e-3;  // at lower: d - s < -ceps
    d[3] = -3e-3; s[3] = 2e-3;  // at upper: plain d - s < ceps, composite d + s < -ceps
    d[4] = 5e-7;                // free with |d| > ceps
    s[7] = 1e-8;                // basic: shift above ceps / 100
    ::testing::internal::CaptureStdout();
    spx_price_update(&lp->w);
    const std::string out = ::testing::internal::GetCapturedStdout();

    // Values: 0:11, 1:-6, 2:1, 3:2, 4:0, 5:0, 6:0.5, 7:1, 8:0.
    const double sum = 11 * 1 + (-6) * (-2) + 1 * 3 + 2 * 0.5;
    const double pert = sum + 1 * 2e-3 + 2 * 2e-3 + 1 * 1e-8;
    EXPECT_DOUBLE_EQ(lp->w.curObj, sum / 2 + 0.5);
    EXPECT_DOUBLE_EQ(lp->w.objCheckValue, pert / 2 + 0.5);
    EXPECT_DOUBLE_EQ(lp->w.objUser, -(sum / 2 + 0.5));
    EXPECT_EQ(lp->w.npinf, 2);
    EXPECT_DOUBLE_EQ(lp->w.pinfSum, 2.0);
    EXPECT_EQ(lp->w.bigShiftCount, 1);
    EXPECT_EQ(lp->w.ndualAtFlip, composite ? 4 : 3);
    EXPECT_EQ(lp->w.wfact, composite ? 4 : 0);
    EXPECT_EQ(out, composite ? "" : "Warning: pivot row candidate list is empty (2)\n");
  }
}

TEST(DualPriceStats, UnperturbedObjectiveIgnoresShifts) {
  auto lp = make_lp();
  lp->set_status(kMixedBasis);
  lp->set_xB({1, 1, 1, 0});
  lp->w.dValues[2] = -5;
  lp->w.perturbShift[2] = 9;
  lp->w.ndualAtFlip = 7;
  spx_price_stats(&lp->w);
  EXPECT_DOUBLE_EQ(lp->w.curObj, 1 * 1 + 1 * (-2) + 1 * 3 + 2 * 0.5);
  EXPECT_DOUBLE_EQ(lp->w.objCheckValue, lp->w.curObj);
  EXPECT_EQ(lp->w.ndualAtFlip, 0);
  EXPECT_EQ(lp->w.npinf, 0);
}

}  // namespace
