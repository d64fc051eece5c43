// Dual iteration: the pivot row in both forms against a dense reference, the
// bound-flipping ratio tests of phases 1 and 2 with their look-back, the
// composite and two-pass tests, the entering column with its pivot checks,
// and whole iterations with bound flips, a fixed leaving column and the
// decisions taken when no row is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/rng.h"
#include "clib/simplex/lu_factor.h"
#include "clib/simplex/spx_work.h"
#include "lu_test_util.h"

namespace {

using lutest::Dense;

constexpr double kInf = 1e30;
constexpr double kCeps = 1e-7;
constexpr double kH = 0.995 * kCeps;

// A small LP in a hand-built work object with a real factor and a row-wise
// copy partitioned like the dual keeps it. Variables 0..n-1 are structural,
// n+i is the logical of row i.
class DualLp {
 public:
  DualLp(const Dense& a, std::vector<double> lower, std::vector<double> upper)
      : m_(a.rows), n_(a.cols), lower_(std::move(lower)), upper_(std::move(upper)) {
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
    cost_.assign(nv, 0.0);
    rhs_.assign(m_, 0.0);
    records_.assign(n_ + 1, SpxBreakpoint{0, 0.0});
    active_.assign(m_, 0);
    for (SpxVector* v : {&w.vecA, &w.vecB, &w.vecC, &w.btranOut, &w.auxValues}) {
      EXPECT_EQ(spx_vector_init(v, m_), 0);
    }
    for (SpxVector* v : {&w.alphaVec, &w.dualInfAtLower, &w.dualInfAtUpper, &w.vecD}) {
      EXPECT_EQ(spx_vector_init(v, nv), 0);
    }
    int code = 0;
    w.lu = lu_new(cols_, m_, n_, cols_->nnz, 5, 20, &code);
    EXPECT_EQ(code, 0);

    w.numRows = m_;
    w.numCols = n_;
    w.columns = cols_;
    w.nnz = static_cast<int32_t>(cols_->nnz - m_);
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
    w.flipRecords = records_.data();
    w.rowActiveLen = active_.data();
    w.feasTol = 1e-7;
    w.optTol = kCeps;
    w.pivZeroTol = 1e-7;
    w.pivBigTol = 1e-5;
    w.aijZeroTol = 1e-13;
    w.infinity = kInf;
    w.bndInf = 1e15;
    w.luSize = 20;
    w.luSizeInit = 20;
    w.etaLimitMax = 20;
    w.luPivotLevel = 4;
    w.objScale = 1.0;
    w.objSense = 1;
    w.phaseMode = 2;
    w.weightMode = 0;
    w.dpickrow = 1;
    w.candRebuildsLeft = 40;
    w.workStatus = SPX_STATUS_RUNNING;
    w.auxValues.count = SPX_VECTOR_DENSE;
    w.leaveRow = -1;
    w.enterVar = -1;
    w.leaveToUpper = -1;
  }
  ~DualLp() {
    for (SpxVector* v : {&w.vecA, &w.vecB, &w.vecC, &w.btranOut, &w.auxValues, &w.alphaVec,
                         &w.dualInfAtLower, &w.dualInfAtUpper, &w.vecD}) {
      spx_vector_release(v);
    }
    lu_free(&w.lu);
    mem_release(&w.proofWeights);
    spx_matrix_free(&cols_);
  }
  DualLp(const DualLp&) = delete;
  DualLp& operator=(const DualLp&) = delete;

  // Statuses of all variables (basic ones hold their positions); rebuilds
  // the partitioned row copy.
  void set_status(const std::vector<int32_t>& status) {
    status_ = status;
    w.basisStatus = status_.data();
    for (int32_t j = 0; j < n_ + m_; ++j) {
      if (status_[j] >= 0) head_[status_[j]] = j;
    }
    build_rows();
  }

  void factor() {
    w.lu->dropTol = w.aijZeroTol;
    w.lu->ratRange = 4;
    ASSERT_EQ(lu_factor(w.lu, cols_, head_.data()), 0);
    w.slackBasis = 0;
  }

  // One update record that leaves B as it is, so that updates are held.
  void hold_update() {
    SpxVector none{0, nullptr, nullptr};
    ASSERT_EQ(lu_append_eta(w.lu, 0, &none, 0, 1.0, 20, 1), 0);
  }

  std::vector<double> column(int32_t j) const {
    std::vector<double> c(m_, 0.0);
    const SpxMatVec& v = cols_->vec[j];
    for (int32_t k = 0; k < v.count; ++k) c[v.index[k]] = v.value[k];
    return c;
  }

  std::vector<double> solve(const std::vector<double>& rhs, bool transpose) const {
    std::vector<double> x;
    EXPECT_TRUE(lutest::dense_solve(lutest::basis_matrix(cols_, head_), rhs, transpose, &x));
    return x;
  }

  std::vector<double> rho(int32_t r) const {
    std::vector<double> e(m_, 0.0);
    e[r] = 1.0;
    return solve(e, true);
  }

  double alpha_ref(const std::vector<double>& rho, int32_t j) const {
    const std::vector<double> c = column(j);
    double s = 0.0;
    for (int32_t i = 0; i < m_; ++i) s += rho[i] * c[i];
    return s;
  }

  // The pivot row over all variables, whatever its form.
  std::vector<double> pivot_row() const {
    std::vector<double> a(n_ + m_, 0.0);
    const SpxVector& v = w.alphaVec;
    if (v.count < 0) {
      for (int32_t j = 0; j < n_ + m_; ++j) a[j] = v.value[j];
    } else {
      for (int32_t k = 0; k < v.count; ++k) a[v.index[k]] += v.value[k];
    }
    return a;
  }

  // A hand-made pivot row, dense or sparse (sparse entries in reverse order
  // of the variables, so that places and variables differ).
  void set_pivot_row(const std::map<int32_t, double>& entries, bool dense) {
    SpxVector& v = w.alphaVec;
    if (dense) {
      for (int32_t j = 0; j < n_ + m_; ++j) v.value[j] = 0.0;
      for (const auto& [j, a] : entries) v.value[j] = a;
      v.count = SPX_VECTOR_DENSE;
      return;
    }
    int32_t c = 0;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      v.index[c] = it->first;
      v.value[c] = it->second;
      ++c;
    }
    v.count = c;
  }

  // Variable of a breakpoint record.
  int32_t record_var(const SpxBreakpoint& b) const {
    return w.alphaVec.count < 0 ? b.entry : w.alphaVec.index[b.entry];
  }
  // Variables passed by the last ratio test, first extracted first.
  std::vector<int32_t> passed() const {
    std::vector<int32_t> out;
    for (int32_t k = w.flipCandidates - 1; k >= w.flipCandidates - w.flipCandidatesUsed; --k) {
      out.push_back(record_var(records_[k]));
    }
    return out;
  }

  std::vector<int32_t>& status() { return status_; }
  std::vector<double>& d() { return d_; }
  std::vector<double>& xB() { return xB_; }
  std::vector<double>& shift() { return shift_; }
  std::string marks() const { return {marks_.begin(), marks_.end()}; }
  std::vector<double>& lower() { return lower_; }
  std::vector<double>& upper() { return upper_; }
  std::vector<double>& rhs() { return rhs_; }

  // Basic values recomputed from scratch: B^-1 (rhs - N x_N).
  std::vector<double> basic_values() const {
    std::vector<double> r = rhs_;
    for (int32_t j = 0; j < n_ + m_; ++j) {
      const int32_t s = status_[j];
      if (s >= 0 || s == SPX_FREE_AT_ZERO) continue;
      const double v = s == SPX_AT_UPPER ? upper_[j] : lower_[j];
      const std::vector<double> c = column(j);
      for (int32_t i = 0; i < m_; ++i) r[i] -= v * c[i];
    }
    return solve(r, false);
  }

  // Row copy: movable nonbasic entries first (status -1, -2, -3).
  bool partition_holds() const {
    for (int32_t i = 0; i < m_; ++i) {
      const SpxMatVec& v = rowVec_[i];
      for (int32_t p = 0; p < v.count; ++p) {
        const int32_t s = status_[v.index[p]];
        const bool movable = s == SPX_AT_LOWER || s == SPX_AT_UPPER || s == SPX_FREE_AT_ZERO;
        if (movable != (p < active_[i])) return false;
      }
    }
    return true;
  }

  SimplexWork w{};

 private:
  void build_rows() {
    const int32_t nv = n_ + m_;
    const size_t total = static_cast<size_t>(cols_->nnz);
    rowIdx_.assign(total, 0);
    rowPos_.assign(total, 0);
    rowVal_.assign(total, 0.0);
    rowVec_.assign(m_, SpxMatVec{0, nullptr, nullptr, nullptr});
    std::vector<int32_t> fill(m_, 0);
    for (int32_t j = 0; j < nv; ++j) {
      const SpxMatVec& c = cols_->vec[j];
      for (int32_t k = 0; k < c.count; ++k) ++fill[c.index[k]];
    }
    size_t at = 0;
    for (int32_t i = 0; i < m_; ++i) {
      rowVec_[i].index = rowIdx_.data() + at;
      rowVec_[i].pos = rowPos_.data() + at;
      rowVec_[i].value = rowVal_.data() + at;
      at += fill[i];
    }
    for (int pass = 0; pass < 2; ++pass) {
      for (int32_t j = 0; j < nv; ++j) {
        const int32_t s = status_[j];
        const bool movable = s == SPX_AT_LOWER || s == SPX_AT_UPPER || s == SPX_FREE_AT_ZERO;
        if (movable != (pass == 0)) continue;
        SpxMatVec& c = cols_->vec[j];
        for (int32_t k = 0; k < c.count; ++k) {
          SpxMatVec& r = rowVec_[c.index[k]];
          const int32_t p = r.count++;
          r.index[p] = j;
          r.pos[p] = k;
          r.value[p] = c.value[k];
          c.pos[k] = p;
        }
      }
      if (pass == 0) {
        for (int32_t i = 0; i < m_; ++i) active_[i] = rowVec_[i].count;
      }
    }
    rows_.numRows = m_;
    rows_.numCols = n_;
    rows_.numVec = m_;
    rows_.nnz = cols_->nnz;
    rows_.vec = rowVec_.data();
    rows_.indexPool = rowIdx_.data();
    rows_.posPool = rowPos_.data();
    rows_.valuePool = rowVal_.data();
    w.rowsOfMatrix = &rows_;
  }

  int32_t m_;
  int32_t n_;
  SpxMatrix* cols_ = nullptr;
  SpxMatrix rows_{};
  std::vector<SpxMatVec> rowVec_;
  std::vector<int32_t> rowIdx_, rowPos_, active_;
  std::vector<double> rowVal_;
  std::vector<double> lower_, upper_, rhs_, cost_;
  std::vector<int32_t> status_, head_, cand_;
  std::vector<double> xB_, weights_, shift_, d_;
  std::vector<SpxBreakpoint> records_;
  std::string marks_;
};

// Four rows, six structural columns; logicals 6..9.
Dense four_by_six() {
  Dense a(4, 6);
  const double v[4][6] = {
      {2, 1, 0, 1, 0, -1}, {1, 3, 1, 0, 1, 0}, {0, 1, 4, 1, 0, 2}, {1, 0, 1, 2, 3, 1}};
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 6; ++j) a.at(i, j) = v[i][j];
  return a;
}

// Columns 0 and 2 basic, column 4 fixed and basic, logical of row 2 basic;
// the others at lower, upper, free and fixed.
std::unique_ptr<DualLp> four_by_six_lp() {
  std::vector<double> lower{0, 0, 0, -kInf, 3, 0, 0, 0, 0, 0};
  std::vector<double> upper{kInf, 5, 9, kInf, 3, 4, kInf, 0, kInf, 0};
  auto lp = std::make_unique<DualLp>(four_by_six(), lower, upper);
  // x0 basic at 0, x1 at upper, x2 basic at 1, x3 free, x4 basic at 3
  // (fixed), x5 at lower; logicals: 6 at lower, 7 fixed, 8 basic at 2, 9 fixed.
  lp->set_status({0, SPX_AT_UPPER, 1, SPX_FREE_AT_ZERO, 3, SPX_AT_LOWER, SPX_AT_LOWER, SPX_FIXED,
                  2, SPX_FIXED});
  lp->factor();
  return lp;
}

// ---------------------------------------------------------------------------
// Pivot row

struct PivotRowCase {
  int32_t row;
  bool rowWise;
};

class PivotRowForms : public ::testing::TestWithParam<PivotRowCase> {};

TEST_P(PivotRowForms, MatchesTheReferenceOverTheMovableVariables) {
  const PivotRowCase c = GetParam();
  auto lp = four_by_six_lp();
  SimplexWork& w = lp->w;
  // A huge nnz makes the column pass look expensive; without the row-wise
  // copy the row is built over the columns.
  w.nnz = 1 << 30;
  if (!c.rowWise) w.rowsOfMatrix = nullptr;
  w.leaveRow = c.row;
  w.leaveToUpper = 1;
  int dense = -1;
  int32_t fixedLogicals = -1;
  ASSERT_EQ(spx_pivot_row(&w, &dense, &fixedLogicals), 0);
  EXPECT_EQ(dense, c.rowWise ? 0 : 1);

  const std::vector<double> rho = lp->rho(c.row);
  double beta = 0.0;
  for (double v : rho) beta += v * v;
  EXPECT_NEAR(w.leavingWeight, beta, 1e-12);

  const std::vector<double> a = lp->pivot_row();
  const int32_t leaving = w.basisHead[c.row];
  const bool fixedLeaving = leaving == 4;
  int32_t expectFixed = 0;
  for (int32_t j = 0; j < 10; ++j) {
    const int32_t s = lp->status()[j];
    SCOPED_TRACE("variable " + std::to_string(j));
    if (j == leaving) {
      EXPECT_EQ(a[j], 1.0);
    } else if (s >= 0) {
      EXPECT_EQ(a[j], 0.0);
    } else if (s != SPX_FIXED) {
      EXPECT_NEAR(a[j], lp->alpha_ref(rho, j), 1e-12);
    } else if (j >= 6 && fixedLeaving) {
      // A fixed column that leaves may let a fixed logical in.
      EXPECT_NEAR(a[j], rho[j - 6], 1e-12);
      if (a[j] != 0.0) ++expectFixed;
    } else if (c.rowWise) {
      EXPECT_EQ(a[j], 0.0);
    }
  }
  EXPECT_EQ(fixedLogicals, expectFixed);
  if (fixedLeaving) {
    EXPECT_GT(expectFixed, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(RowsAndForms, PivotRowForms,
                         ::testing::Values(PivotRowCase{0, true}, PivotRowCase{0, false},
                                           PivotRowCase{1, true}, PivotRowCase{1, false},
                                           PivotRowCase{2, true}, PivotRowCase{2, false},
                                           PivotRowCase{3, true}, PivotRowCase{3, false}));

TEST(PivotRow, CompositeModeReversesTheEntriesAtTheBoundLeftBehind) {
  for (const int32_t side : {0, 1}) {
    for (const bool rowWise : {true, false}) {
      auto lp = four_by_six_lp();
      SimplexWork& w = lp->w;
      w.phaseMode = 3;
      w.nnz = 1 << 30;
      if (!rowWise) w.rowsOfMatrix = nullptr;
      w.leaveRow = 1;
      w.leaveToUpper = side;
      int dense = 0;
      int32_t fixedLogicals = 0;
      ASSERT_EQ(spx_pivot_row(&w, &dense, &fixedLogicals), 0);
      const std::vector<double> rho = lp->rho(1);
      const std::vector<double> a = lp->pivot_row();
      // Leaving to lower reverses the variables at upper (x1), leaving to
      // upper those at lower (x5, logical 6); the free x3 keeps its sign.
      const int32_t reversed = side == 0 ? SPX_AT_UPPER : SPX_AT_LOWER;
      for (const int32_t j : {1, 3, 5, 6}) {
        const double sign = lp->status()[j] == reversed ? -1.0 : 1.0;
        EXPECT_NEAR(a[j], sign * lp->alpha_ref(rho, j), 1e-12)
            << "side " << side << " row-wise " << rowWise << " variable " << j;
      }
    }
  }
}

TEST(PivotRow, TinyProductsAreDropped) {
  auto lp = four_by_six_lp();
  SimplexWork& w = lp->w;
  w.leaveRow = 0;
  w.aijZeroTol = 1e6;  // everything but the leaving entry falls below it
  for (const bool rowWise : {true, false}) {
    w.nnz = 1 << 30;
    SpxMatrix* rowCopy = w.rowsOfMatrix;
    if (!rowWise) w.rowsOfMatrix = nullptr;
    int dense = 0;
    int32_t fixedLogicals = 0;
    ASSERT_EQ(spx_pivot_row(&w, &dense, &fixedLogicals), 0);
    const std::vector<double> a = lp->pivot_row();
    for (int32_t j = 0; j < 10; ++j) EXPECT_EQ(a[j], j == 0 ? 1.0 : 0.0) << j;
    if (rowWise) {
      EXPECT_EQ(w.alphaVec.count, 1);
    }
    w.rowsOfMatrix = rowCopy;
  }
}

// Three rows whose basis (columns 0, 1, 2) gives rows of B^-1 with three
// entries of +-1/2, so that sums are exact and partial sums can cancel.
// Nonbasic: x3 (1,1,1), x4 (1,1,0), x5 (0,2,1), x6 (0,0,3); logicals 7, 8,
// 9.
std::unique_ptr<DualLp> cancelling_lp() {
  Dense a(3, 7);
  const double v[3][7] = {{1, 0, 1, 1, 1, 0, 0}, {1, 1, 0, 1, 1, 2, 0}, {0, 1, 1, 1, 0, 1, 3}};
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 7; ++j) a.at(i, j) = v[i][j];
  std::vector<double> lower(10, 0.0);
  std::vector<double> upper{kInf, kInf, kInf, 4, kInf, 2, kInf, kInf, kInf, kInf};
  lower[6] = -kInf;
  auto lp = std::make_unique<DualLp>(a, lower, upper);
  lp->set_status({0, 1, 2, SPX_AT_UPPER, SPX_AT_LOWER, SPX_AT_UPPER, SPX_FREE_AT_ZERO,
                  SPX_AT_LOWER, SPX_AT_LOWER, SPX_AT_LOWER});
  lp->factor();
  return lp;
}

// Reverses the movable front part of row i of the row copy (the logical,
// last there, comes first), keeping the cross positions.
void reverse_front(SimplexWork& w, int32_t i) {
  SpxMatVec& row = w.rowsOfMatrix->vec[i];
  for (int32_t a = 0, b = w.rowActiveLen[i] - 1; a < b; ++a, --b) {
    std::swap(row.index[a], row.index[b]);
    std::swap(row.pos[a], row.pos[b]);
    std::swap(row.value[a], row.value[b]);
  }
  for (int32_t p = 0; p < w.rowActiveLen[i]; ++p) w.columns->vec[row.index[p]].pos[row.pos[p]] = p;
}

// The order a row-wise pivot row lists its entries in: rows in the order rho
// holds them, each row's movable structural entries in row-copy order, then
// the row's logical, each variable where it is first reached, the leaving
// variable last unless reached before; entries at or below the drop
// tolerance left out. The ratio tests break ties of equal ratios by this
// order.
std::vector<int32_t> first_touch_order(const SimplexWork& w, const std::vector<double>& alpha) {
  const int32_t n = w.numCols;
  const int32_t nv = n + w.numRows;
  const int32_t lv = w.basisHead[w.leaveRow];
  std::vector<char> seen(nv, 0);
  std::vector<int32_t> order;
  auto reach = [&](int32_t j) {
    if (seen[j] != 0) return;
    seen[j] = 1;
    if (j == lv || std::fabs(alpha[j]) > w.aijZeroTol) order.push_back(j);
  };
  const SpxVector& rho = w.vecB;
  const int32_t stored = rho.count < 0 ? w.numRows : rho.count;
  for (int32_t e = 0; e < stored; ++e) {
    if (rho.value[e] == 0.0) continue;
    const int32_t i = rho.count < 0 ? e : rho.index[e];
    const SpxMatVec& row = w.rowsOfMatrix->vec[i];
    for (int32_t p = 0; p < w.rowActiveLen[i]; ++p) {
      if (row.index[p] < n) reach(row.index[p]);
    }
    const int32_t st = w.basisStatus[n + i];
    if (st == SPX_AT_LOWER || st == SPX_AT_UPPER || st == SPX_FREE_AT_ZERO) reach(n + i);
  }
  reach(lv);
  return order;
}

// Row-wise, every variable is listed once, in first-touch order, also one
// whose partial sum cancels to exactly 0 before another row reaches it
// again, and a row's logical follows the row's structural entries wherever
// the row copy holds it; the values are the column pass's, bit for bit.
TEST(PivotRow, RowWiseListsEachVariableOnceInFirstTouchOrder) {
  for (const bool logicalFirst : {false, true}) {
    for (int32_t r = 0; r < 3; ++r) {
      SCOPED_TRACE("leaving row " + std::to_string(r) + (logicalFirst ? ", logicals first" : ""));
      auto lp = cancelling_lp();
      SimplexWork& w = lp->w;
      if (logicalFirst) {
        for (int32_t i = 0; i < 3; ++i) reverse_front(w, i);
        ASSERT_TRUE(lp->partition_holds());
      }
      w.leaveRow = r;
      w.leaveToUpper = 1;
      SpxMatrix* rowCopy = w.rowsOfMatrix;
      w.rowsOfMatrix = nullptr;
      int dense = 0;
      int32_t fixedLogicals = 0;
      ASSERT_EQ(spx_pivot_row(&w, &dense, &fixedLogicals), 0);
      ASSERT_EQ(dense, 1);
      const std::vector<double> byColumns = lp->pivot_row();

      w.rowsOfMatrix = rowCopy;
      w.nnz = 1 << 30;
      ASSERT_EQ(spx_pivot_row(&w, &dense, &fixedLogicals), 0);
      ASSERT_EQ(dense, 0);
      const std::vector<double> byRows = lp->pivot_row();
      for (int32_t j = 0; j < 10; ++j) EXPECT_EQ(byRows[j], byColumns[j]) << "variable " << j;

      const std::vector<double> rho = lp->rho(r);
      for (int32_t j = 3; j < 10; ++j) {
        EXPECT_EQ(byRows[j], lp->alpha_ref(rho, j)) << "variable " << j;
      }
      if (r > 0) {
        // rho is +-1/2 with one sign differing from the other two: x4
        // cancels for good, x3 (on rho's rows in ascending order) after two
        // rows, and is then reached again.
        EXPECT_EQ(byRows[4], 0.0);
        EXPECT_EQ(std::fabs(byRows[3]), 0.5);
      }

      const SpxVector& a = w.alphaVec;
      const std::vector<int32_t> listed(a.index, a.index + a.count);
      EXPECT_EQ(listed, first_touch_order(w, byRows));
    }
  }
}

// The column pass reads a packed copy of the columns. Entries changed
// between runs (a column flipped, as the model changes do) must reach the
// next run's pivot rows: the set-up's partition drops the copy.
TEST(PivotRow, ColumnPassFollowsEntriesChangedBetweenRuns) {
  auto lp = four_by_six_lp();
  SimplexWork& w = lp->w;
  w.rowsOfMatrix = nullptr;
  w.leaveToUpper = 1;
  int dense = 0;
  int32_t fixedLogicals = 0;
  // The first leaving row whose pivot row reaches x5.
  std::vector<double> before;
  for (w.leaveRow = 0; w.leaveRow < 4; ++w.leaveRow) {
    ASSERT_EQ(spx_pivot_row(&w, &dense, &fixedLogicals), 0);
    ASSERT_EQ(dense, 1);
    before = lp->pivot_row();
    if (before[5] != 0.0) break;
  }
  ASSERT_LT(w.leaveRow, 4);

  SpxMatVec& x5 = w.columns->vec[5];
  for (int32_t k = 0; k < x5.count; ++k) x5.value[k] = -x5.value[k];
  spx_partition_rows(&w);
  ASSERT_EQ(spx_pivot_row(&w, &dense, &fixedLogicals), 0);
  const std::vector<double> after = lp->pivot_row();
  EXPECT_EQ(after[5], -before[5]);
  EXPECT_NEAR(after[5], lp->alpha_ref(lp->rho(w.leaveRow), 5), 1e-12);
  for (const int32_t j : {1, 3, 6}) EXPECT_EQ(after[j], before[j]) << "variable " << j;
}

// Generated LPs for the two builds of the pivot row: model rows of a given
// density, optional dense cut rows below them whose logicals are basic (as
// after a cut pass), a basis of structural columns on a strong diagonal
// completed by logicals, and nonbasic columns fixed, free, at lower and at
// upper. Matrix entries and reduced costs are small multiples of 1/2 so that
// equal ratios are common.
struct GeneratedLp {
  const char* name;
  uint32_t seed;
  int32_t rows;       // model rows
  int32_t cuts;       // cut rows appended (0: none, or removed again)
  int32_t cols;
  int32_t basicCols;  // structural columns 0..basicCols-1 in the basis
  int32_t density;    // percent of the model rows' entries that are nonzero
  int32_t fixedCols;  // nonbasic columns with equal bounds
  int32_t freeCols;   // free nonbasic columns
  bool fixedBasic;    // basic column 0 has equal bounds (a fixed column may leave)
};

int32_t draw_below(int32_t k) { return qv_rand() % k; }

std::unique_ptr<DualLp> generated_lp(const GeneratedLp& g) {
  qv_srand(g.seed);
  const int32_t m = g.rows + g.cuts;
  const int32_t n = g.cols;
  Dense a(m, n);
  auto entry = [] { return 0.5 * (1 + draw_below(6)) * (draw_below(2) == 0 ? 1.0 : -1.0); };
  for (int32_t i = 0; i < m; ++i) {
    const int32_t density = i < g.rows ? g.density : 70;
    for (int32_t j = 0; j < n; ++j) {
      if (draw_below(100) < density) a.at(i, j) = entry();
    }
  }
  for (int32_t p = 0; p < g.basicCols; ++p) a.at(p, p) = 8.0 + draw_below(4);
  std::vector<double> lower(n + m, 0.0);
  std::vector<double> upper(n + m, 4.0);
  std::vector<int32_t> status(n + m, SPX_AT_LOWER);
  for (int32_t p = 0; p < m; ++p) {
    const int32_t basic = p < g.basicCols ? p : n + p;
    status[basic] = p;
    upper[basic] = kInf;
  }
  if (g.fixedBasic) lower[0] = upper[0] = 2.0;
  for (int32_t j = g.basicCols; j < n; ++j) {
    const int32_t k = j - g.basicCols;
    if (k < g.fixedCols) {
      lower[j] = upper[j] = 1.0;
      status[j] = SPX_FIXED;
    } else if (k < g.fixedCols + g.freeCols) {
      lower[j] = -kInf;
      upper[j] = kInf;
      status[j] = SPX_FREE_AT_ZERO;
    } else {
      status[j] = draw_below(2) == 0 ? SPX_AT_LOWER : SPX_AT_UPPER;
    }
  }
  // The logicals the basis does not hold: equality rows fixed at 0, the
  // others at a bound.
  for (int32_t i = 0; i < g.basicCols; ++i) {
    if (draw_below(3) == 0) {
      upper[n + i] = 0.0;
      status[n + i] = SPX_FIXED;
    } else {
      status[n + i] = draw_below(2) == 0 ? SPX_AT_LOWER : SPX_AT_UPPER;
    }
  }
  auto lp = std::make_unique<DualLp>(a, lower, upper);
  lp->set_status(status);
  lp->factor();
  // Dual feasible reduced costs: >= 0 at lower, <= 0 at upper, 0 when free.
  for (int32_t j = 0; j < n + m; ++j) {
    const double d = 0.5 * draw_below(5);
    if (status[j] == SPX_AT_LOWER) lp->d()[j] = d;
    if (status[j] == SPX_AT_UPPER) lp->d()[j] = -d;
  }
  return lp;
}

const GeneratedLp kGeneratedLps[] = {
    {"sparse rows", 11, 12, 0, 30, 4, 12, 4, 3, false},
    {"sparse rows with cuts", 11, 12, 3, 30, 4, 12, 4, 3, false},
    {"dense coupled basis", 23, 8, 0, 20, 8, 60, 2, 2, true},
    {"dense coupled basis with cuts", 23, 8, 2, 20, 8, 60, 2, 2, true},
    {"slack basis", 5, 10, 0, 25, 0, 20, 3, 4, false},
    {"slack basis with cuts", 5, 10, 4, 25, 0, 20, 3, 4, false},
    {"fixed column leaves", 37, 9, 1, 24, 5, 35, 6, 0, true},
};

// The nonzeros of the record as a dense row over the variables, in the form
// the column pass once left.
void densify_pivot_row(SimplexWork& w) {
  SpxVector& v = w.alphaVec;
  std::vector<double> dense(w.numCols + w.numRows, 0.0);
  for (int32_t k = 0; k < v.count; ++k) dense[v.index[k]] = v.value[k];
  std::copy(dense.begin(), dense.end(), v.value);
  v.count = SPX_VECTOR_DENSE;
}

// Outcome of a ratio test on the pivot row in alphaVec, with the breakpoints
// it passed by variable.
struct RatioOutcome {
  int rc = -1;
  int32_t enter = -1;
  double step = 0.0;
  std::vector<int32_t> passed;
  bool operator==(const RatioOutcome&) const = default;
};

RatioOutcome run_ratio_test(DualLp& lp) {
  SimplexWork& w = lp.w;
  RatioOutcome out;
  w.enterVar = -1;
  w.workStatus = SPX_STATUS_RUNNING;
  if (w.phaseMode == 3) {
    double theta = 0.0;
    int32_t listed = 0;
    out.rc = spx_dual_minratio1(&w, &theta, &listed);
    if (out.rc == 0) out.rc = spx_dual_minratio2(&w, theta, listed);
  } else {
    out.rc = spx_dual_ratio_phase2(&w);
  }
  out.enter = w.enterVar;
  if (out.rc == 0 && w.enterVar >= 0) {
    out.step = w.dualStep;
    out.passed = lp.passed();
  }
  return out;
}

// The row-wise build and the column pass give the same pivot row over every
// variable a ratio test may use, in phase 2 and in composite mode, whether
// rho is sparse or dense; and the column pass's sparse record, whose entries
// follow the variables, leads every ratio test to the same entering
// variable, step and flips as the dense row it replaced, ties included.
TEST(PivotRow, RowsAndColumnsAgreeOnGeneratedLps) {
  int sparseRho = 0;
  int denseRho = 0;
  int entered = 0;
  for (const GeneratedLp& g : kGeneratedLps) {
    auto lp = generated_lp(g);
    SimplexWork& w = lp->w;
    const int32_t m = g.rows + g.cuts;
    const int32_t nv = g.cols + m;
    SpxMatrix* rowCopy = w.rowsOfMatrix;
    for (int32_t r = 0; r < m; ++r) {
      const std::vector<double> rho = lp->rho(r);
      const auto rhoCount = std::count_if(rho.begin(), rho.end(), [](double v) { return v != 0.0; });
      sparseRho += 4 * rhoCount <= m ? 1 : 0;
      denseRho += 2 * rhoCount >= m ? 1 : 0;
      const int32_t lv = w.basisHead[r];
      const bool fixedLeaving = lv < g.cols && w.lower[lv] == w.upper[lv];
      for (const int32_t phase : {2, 3}) {
        for (const int32_t side : {0, 1}) {
          SCOPED_TRACE(std::string(g.name) + ", row " + std::to_string(r) + ", phase " +
                       std::to_string(phase) + ", side " + std::to_string(side));
          w.phaseMode = phase;
          w.leaveRow = r;
          w.leaveToUpper = side;
          lp->xB()[r] = side == 1 ? w.upper[lv] + 1.5 : w.lower[lv] - 1.5;
          if (side == 1 && w.upper[lv] >= kInf) lp->xB()[r] = 1e3;
          int dense = -1;
          int32_t fixedByRows = -1;
          int32_t fixedByColumns = -1;
          w.rowsOfMatrix = rowCopy;
          w.nnz = 1 << 30;
          ASSERT_EQ(spx_pivot_row(&w, &dense, &fixedByRows), 0);
          ASSERT_EQ(dense, 0);
          const std::vector<double> byRows = lp->pivot_row();
          w.rowsOfMatrix = nullptr;
          ASSERT_EQ(spx_pivot_row(&w, &dense, &fixedByColumns), 0);
          ASSERT_EQ(dense, 1);
          const std::vector<double> byColumns = lp->pivot_row();
          EXPECT_EQ(fixedByRows, fixedByColumns);

          const SpxVector& rec = w.alphaVec;
          ASSERT_GT(rec.count, 0);
          for (int32_t k = 1; k < rec.count; ++k) ASSERT_LT(rec.index[k - 1], rec.index[k]);

          const int32_t turned = side == 0 ? SPX_AT_UPPER : SPX_AT_LOWER;
          for (int32_t j = 0; j < nv; ++j) {
            const int32_t s = w.basisStatus[j];
            const bool movable =
                s == SPX_AT_LOWER || s == SPX_AT_UPPER || s == SPX_FREE_AT_ZERO;
            const bool fixedLogical = j >= g.cols && s == SPX_FIXED && fixedLeaving;
            if (j == lv) {
              EXPECT_EQ(byRows[j], 1.0);
              EXPECT_EQ(byColumns[j], 1.0);
            } else if (s >= 0) {
              EXPECT_EQ(byRows[j], 0.0) << "basic " << j;
              EXPECT_EQ(byColumns[j], 0.0) << "basic " << j;
            } else if (movable || fixedLogical) {
              const double sign = phase == 3 && s == turned ? -1.0 : 1.0;
              const double ref = sign * lp->alpha_ref(rho, j);
              EXPECT_NEAR(byColumns[j], ref, 1e-9 * (1.0 + std::fabs(ref))) << "variable " << j;
              EXPECT_NEAR(byRows[j], byColumns[j], 1e-12 * (1.0 + std::fabs(ref)))
                  << "variable " << j;
            }
          }

          const RatioOutcome sparse = run_ratio_test(*lp);
          ASSERT_EQ(spx_pivot_row(&w, &dense, &fixedByColumns), 0);
          densify_pivot_row(w);
          const RatioOutcome asDense = run_ratio_test(*lp);
          EXPECT_EQ(sparse.rc, asDense.rc);
          EXPECT_EQ(sparse.enter, asDense.enter);
          EXPECT_EQ(sparse.step, asDense.step);
          EXPECT_EQ(sparse.passed, asDense.passed);
          entered += sparse.rc == 0 && sparse.enter >= 0 ? 1 : 0;
        }
      }
    }
    w.rowsOfMatrix = rowCopy;
  }
  // The table reaches sparse and dense rows of the basis inverse, and most
  // ratio tests find an entering variable.
  EXPECT_GT(sparseRho, 10);
  EXPECT_GT(denseRho, 10);
  EXPECT_GT(entered, 100);
}

// ---------------------------------------------------------------------------
// Ratio tests on hand-made pivot rows: one row whose basic variable is the
// logical 6; structural variables 0..5.

std::unique_ptr<DualLp> one_row_lp() {
  Dense a(1, 6);
  for (int32_t j = 0; j < 6; ++j) a.at(0, j) = 1.0;
  std::vector<double> lower(7, 0.0);
  std::vector<double> upper(7, 1.0);
  auto lp = std::make_unique<DualLp>(a, lower, upper);
  std::vector<int32_t> status(7, SPX_AT_LOWER);
  status[6] = 0;
  lp->set_status(status);
  lp->w.leaveRow = 0;
  return lp;
}

// The ray of the dual iteration is rho = row 0 of the basis inverse, e_0 with
// the logical basic. With all columns in [0, 1], x0 + ... + x5 + s = rhs
// keeps the logical s out of [0, 0] for every point when rhs is beyond 6 or
// below 0, so the row proves the LP infeasible; between them it does not.
void set_ray(DualLp* lp, double rhs) {
  lp->rhs()[0] = rhs;
  SpxVector& rho = lp->w.vecB;
  rho.count = 1;
  rho.index[0] = 0;
  rho.value[0] = 1.0;
}

struct Breakpoint {
  int32_t var;
  int32_t status;
  double alpha;
  double d;
  double lower;
  double upper;
};

void load(DualLp* lp, const std::vector<Breakpoint>& bps, bool dense) {
  std::map<int32_t, double> row;
  for (const Breakpoint& b : bps) {
    lp->status()[b.var] = b.status;
    lp->d()[b.var] = b.d;
    lp->lower()[b.var] = b.lower;
    lp->upper()[b.var] = b.upper;
    row[b.var] = b.alpha;
  }
  row[6] = 1.0;  // the leaving variable's own entry
  lp->set_pivot_row(row, dense);
}

struct Phase2Case {
  const char* name;
  std::vector<Breakpoint> bps;
  int32_t leaveToUpper;
  double gap;  // infeasibility of the leaving row
  int32_t enter;
  double step;
  std::vector<int32_t> passed;  // first extracted first, the entering one last
};

class DualRatioPhase2 : public ::testing::TestWithParam<std::tuple<Phase2Case, bool>> {};

TEST_P(DualRatioPhase2, FlipsInRatioOrderUntilTheSlopeIsUsed) {
  const auto& [c, dense] = GetParam();
  auto lp = one_row_lp();
  SimplexWork& w = lp->w;
  load(lp.get(), c.bps, dense);
  w.leaveToUpper = c.leaveToUpper;
  lp->lower()[6] = 0.0;
  lp->upper()[6] = 0.0;
  lp->xB()[0] = c.leaveToUpper == 1 ? c.gap : -c.gap;
  ASSERT_EQ(spx_dual_ratio_phase2(&w), 0);
  EXPECT_EQ(w.enterVar, c.enter);
  EXPECT_NEAR(w.dualStep, c.step, 1e-12);
  EXPECT_EQ(w.flipCandidatesUsed, static_cast<int32_t>(c.passed.size()));
  EXPECT_EQ(lp->passed(), c.passed);
}

const Phase2Case kPhase2Cases[] = {
    // Leaving to upper, beta = alpha: x1 (ratio ~0.5) is flipped, x0 (ratio
    // ~1) has more range than the slope needs and enters.
    {"flip_then_enter",
     {{0, SPX_AT_LOWER, 1.0, 1.0, 0, 1},
      {1, SPX_AT_LOWER, 2.0, 1.0, 0, 1},
      {2, SPX_AT_LOWER, 1.0, 3.0, 0, 10},
      {3, SPX_AT_LOWER, -1.0, 0.0, 0, 1}},
     1, 2.5, 0, 1.0 + kH, {1, 0}},
    // The flip of x1 uses the slope up exactly: x1 itself enters.
    {"slope_used_by_flip",
     {{0, SPX_AT_LOWER, 1.0, 1.0, 0, 1}, {1, SPX_AT_LOWER, 2.0, 1.0, 0, 1}},
     1, 2.0, 1, (1.0 + kH) / 2.0, {1}},
    // Leaving to lower, beta = -alpha: variables at upper with alpha > 0
    // break; three are passed and the last enters, the step is negative.
    {"leaving_to_lower",
     {{0, SPX_AT_UPPER, 1.0, -1.0, 0, 1},
      {1, SPX_AT_UPPER, 1.0, -2.0, 0, 1},
      {2, SPX_AT_UPPER, 1.0, -3.0, 0, 1},
      {3, SPX_AT_LOWER, 1.0, 0.5, 0, 1}},
     0, 2.5, 2, -(3.0 + kH), {0, 1, 2}},
    // A reduced cost on the wrong side breaks at 0, whatever alpha's sign.
    {"infeasible_reduced_cost_first",
     {{0, SPX_AT_LOWER, 1.0, 1.0, 0, 1}, {4, SPX_AT_UPPER, 3.0, 0.5, 0, 1}},
     1, 2.5, 4, 0.0, {4}},
    // The breakpoints run out: the last one enters though it was flipped.
    {"breakpoints_run_out",
     {{0, SPX_AT_LOWER, 1.0, 1.0, 0, 1}, {1, SPX_AT_LOWER, 1.0, 2.0, 0, 1}},
     1, 5.0, 1, 2.0 + kH, {0, 1}},
};

INSTANTIATE_TEST_SUITE_P(Cases, DualRatioPhase2,
                         ::testing::Combine(::testing::ValuesIn(kPhase2Cases),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_dense" : "_sparse");
                         });

TEST(DualRatioPhase2, LookBackTakesAnEarlierLargerPivot) {
  for (const bool dense : {true, false}) {
    auto lp = one_row_lp();
    SimplexWork& w = lp->w;
    w.printLevel = 1;
    w.pivots = 12;
    w.pivZeroTol = 1e-9;
    // x1 (alpha 0.5, ratio ~0.2) is flipped; x0 enters with alpha 1e-7,
    // below pivBigTol / 10, and gives way to x1.
    load(lp.get(),
         {{0, SPX_AT_LOWER, 1e-7, 1e-7, 0, 1e7}, {1, SPX_AT_LOWER, 0.5, 0.1, 0, 1}}, dense);
    w.leaveToUpper = 1;
    lp->upper()[6] = 0.0;
    lp->xB()[0] = 1.0;
    testing::internal::CaptureStdout();
    ASSERT_EQ(spx_dual_ratio_phase2(&w), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    const double ratio1 = (0.1 + kH) / 0.5;
    const double ratio0 = (1e-7 + kH) / 1e-7;
    EXPECT_EQ(w.enterVar, 1);
    EXPECT_EQ(w.dualPivot, 0.5);
    EXPECT_DOUBLE_EQ(w.dualStep, ratio1);
    EXPECT_EQ(w.flipCandidatesUsed, 1);
    char expect[200];
    std::snprintf(expect, sizeof expect, "@iter=%6d: New pivj=%d, smax=%e (%e), mrat=%e (%e)\n",
                  12, 1, 0.5, 1e-7, ratio1, ratio0);
    EXPECT_EQ(out, expect);
  }
}

TEST(DualRatioPhase2, LookBackKeepsThePivotWhenTheEarlierIsNotLarger) {
  auto lp = one_row_lp();
  SimplexWork& w = lp->w;
  w.printLevel = 1;
  w.feasTol = 1e-12;
  w.pivZeroTol = 1e-9;
  load(lp.get(),
       {{0, SPX_AT_LOWER, 1e-7, 1e-6, 0, 1e9}, {1, SPX_AT_LOWER, 1e-8, -0.5e-7, 0, 0.05}},
       false);
  w.leaveToUpper = 1;
  lp->upper()[6] = 0.0;
  lp->xB()[0] = 1e-9;
  testing::internal::CaptureStdout();
  ASSERT_EQ(spx_dual_ratio_phase2(&w), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(w.enterVar, 0);
  EXPECT_EQ(w.dualPivot, 1e-7);
  EXPECT_DOUBLE_EQ(w.dualStep, (1e-6 + kH) / 1e-7);
  EXPECT_EQ(w.flipCandidatesUsed, 2);
}

struct NoEnteringCase {
  const char* name;
  bool perturbed;
  bool updates;
  double rhs;  // of the row: 7 out of reach of the bounds, 2 within
  int32_t status;
  int32_t wfact;
  int32_t phaseMode;
  const char* message;
};

class DualRatioNoEntering : public ::testing::TestWithParam<NoEnteringCase> {};

TEST_P(DualRatioNoEntering, FreshFactorDecides) {
  const NoEnteringCase& c = GetParam();
  for (const bool phase1 : {false, true}) {
    auto lp = one_row_lp();
    SimplexWork& w = lp->w;
    lp->factor();
    if (c.updates) lp->hold_update();
    w.printLevel = 1;
    w.npinf = 3;
    w.rowCandCount = 4;
    w.phaseMode = phase1 ? 1 : 2;
    w.perturbActive = c.perturbed ? 1 : 0;
    // Only wrong-signed entries: nothing breaks.
    load(lp.get(), {{0, SPX_AT_LOWER, -1.0, 1.0, 0, 1}, {1, SPX_AT_UPPER, 1.0, -1.0, 0, 1}},
         true);
    w.leaveToUpper = 1;
    lp->upper()[6] = 0.0;
    lp->xB()[0] = 2.0;
    w.auxValues.value[0] = -2.0;
    set_ray(lp.get(), c.rhs);
    testing::internal::CaptureStdout();
    const int rc = phase1 ? spx_dual_ratio_phase1(&w) : spx_dual_ratio_phase2(&w);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(w.dualStep, -kInf);
    EXPECT_EQ(w.workStatus, c.status);
    EXPECT_EQ(w.wfact, c.wfact);
    EXPECT_EQ(w.phaseMode, c.phaseMode < 0 ? (phase1 ? 1 : 2) : c.phaseMode);
    EXPECT_EQ(w.perturbActive, c.perturbed && c.updates ? 1 : 0);
    std::string expect = c.message;
    if (!expect.empty() && phase1) expect.insert(expect.size() - 1, ", ncinf=4");
    EXPECT_EQ(out, expect) << (phase1 ? "phase 1" : "phase 2");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DualRatioNoEntering,
    ::testing::Values(
        NoEnteringCase{"dual_unbounded", false, false, 7.0, SPX_STATUS_PRIMAL_INFEASIBLE, 0, -1,
                       ""},
        // The row is infeasible at the basis, yet the bounds can close its gap:
        // no proof, the primal takes over.
        NoEnteringCase{"row_within_reach", false, false, 2.0, SPX_STATUS_SWITCH_METHOD, 0, -1,
                       ""},
        NoEnteringCase{"perturbation_ends", true, false, 7.0, SPX_STATUS_RUNNING, 5, 0,
                       "Ending perturbation. psize_=0, wfact=5, stat=1, npinf=3\n"},
        NoEnteringCase{"updates_held", false, true, 7.0, SPX_STATUS_RUNNING, 5, -1, ""},
        NoEnteringCase{"updates_held_perturbed", true, true, 7.0, SPX_STATUS_RUNNING, 5, -1,
                       ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DualRatioPhase2, FixedLogicalsLetAFixedColumnLeave) {
  // Row 0 holds the fixed column x0 basic; its logical is fixed too.
  Dense a(1, 2);
  a.at(0, 0) = 1.0;
  a.at(0, 1) = 1.0;
  DualLp lp(a, {2, 0, 0}, {2, 1, 0});
  lp.set_status({0, SPX_AT_LOWER, SPX_FIXED});
  SimplexWork& w = lp.w;
  w.leaveRow = 0;
  w.leaveToUpper = 1;
  lp.xB()[0] = 3.0;
  lp.d()[2] = -0.3;
  // x1 is on the wrong side, so only the fallback breaks.
  lp.set_pivot_row({{0, 1.0}, {1, -1.0}, {2, 0.5}}, false);
  ASSERT_EQ(spx_dual_ratio_phase2(&w), 0);
  EXPECT_EQ(w.enterVar, 2);
  EXPECT_DOUBLE_EQ(w.dualStep, (kH + 0.3) / 0.5);
}

// ---------------------------------------------------------------------------
// Phase 1

struct Phase1Case {
  const char* name;
  std::vector<Breakpoint> bps;
  int32_t enter;
  int32_t used;
};

class DualRatioPhase1 : public ::testing::TestWithParam<Phase1Case> {};

TEST_P(DualRatioPhase1, SlopeRisesUntilItReachesZero) {
  const Phase1Case& c = GetParam();
  auto lp = one_row_lp();
  SimplexWork& w = lp->w;
  w.phaseMode = 1;
  w.auxValues.value[0] = -3.0;
  w.leaveToUpper = 1;
  load(lp.get(), c.bps, false);
  ASSERT_EQ(spx_dual_ratio_phase1(&w), 0);
  EXPECT_EQ(w.enterVar, c.enter);
  EXPECT_EQ(w.flipCandidatesUsed, c.used);
}

const Phase1Case kPhase1Cases[] = {
    // The free x0 (ratio h) adds 1, and 1 again when x1's ratio passes it;
    // x1 then fills the slope, and the passed free variable enters.
    {"passed_free_variable_enters",
     {{0, SPX_FREE_AT_ZERO, 1.0, 0.0, -kInf, kInf},
      {1, SPX_AT_LOWER, 1.0, 1.0, 0, kInf},
      {2, SPX_AT_LOWER, 1.0, 2.0, 0, 1},
      {3, SPX_AT_LOWER, 2.0, 3.0, 0, kInf}},
     0, 1},
    // Without it: x1 adds 1, the boxed x2 nothing, x3 adds 2 and enters.
    {"unbounded_columns_fill_the_slope",
     {{1, SPX_AT_LOWER, 1.0, 1.0, 0, kInf},
      {2, SPX_AT_LOWER, 1.0, 1.2, 0, 1},
      {3, SPX_AT_LOWER, 2.0, 3.0, 0, kInf}},
     3, 3},
    // The breakpoints run out: the last one enters.
    {"run_out",
     {{1, SPX_AT_LOWER, 1.0, 1.0, 0, 1}, {2, SPX_AT_LOWER, 1.0, 2.0, 0, 1}},
     2, 2},
};

INSTANTIATE_TEST_SUITE_P(Cases, DualRatioPhase1, ::testing::ValuesIn(kPhase1Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Bound-flipping tests against a full sort: every breakpoint of the row
// collected and ordered by ratio (ties by record entry), the pass run over
// that order as the rules state. The tests keep only the breakpoints the pass
// can reach, so any record they drop wrongly or any change in the extraction
// order shows up as a different entering variable, step or list of flips.
// Rows are drawn with many equal ratios, ranges that exactly meet the slope,
// infeasible reduced costs, free and unbounded variables and tiny pivots.

struct Drawn {
  std::vector<Breakpoint> bps;
  double gap;  // leaving row's infeasibility (phase 2) or |v_r| (phase 1)
};

// One row over `count` structural variables; the logical (variable count)
// is basic in row 0.
std::unique_ptr<DualLp> wide_row_lp(int32_t count) {
  Dense a(1, count);
  for (int32_t j = 0; j < count; ++j) a.at(0, j) = 1.0;
  auto lp = std::make_unique<DualLp>(a, std::vector<double>(count + 1, 0.0),
                                     std::vector<double>(count + 1, 1.0));
  std::vector<int32_t> status(count + 1, SPX_AT_LOWER);
  status[count] = 0;
  lp->set_status(status);
  lp->w.leaveRow = 0;
  return lp;
}

int draw(int n) { return qv_rand() % n; }

Drawn draw_row(int32_t count) {
  static const double kAlphas[] = {1.0, 2.0, 0.5, 4.0, 1e-8, 3e-7, 0.25};
  static const double kDs[] = {0.0, 1e-8, -2e-7, 2e-7, 0.5, 1.0, 2.0, 1e-3};
  static const double kRanges[] = {0.0, 0.5, 1.0, 2.0, 0.25, kInf};
  static const int32_t kStatus[] = {SPX_AT_LOWER, SPX_AT_LOWER, SPX_AT_UPPER, SPX_AT_UPPER,
                                    SPX_FREE_AT_ZERO, SPX_FIXED, 0};
  static const double kGaps[] = {1.0, 2.0, 0.5, 3.0, 1e-3, 8.0};
  Drawn out;
  out.gap = kGaps[draw(6)];
  for (int32_t j = 0; j < count; ++j) {
    if (draw(5) == 0) continue;  // no entry in the row
    Breakpoint b{j, kStatus[draw(7)], kAlphas[draw(7)] * (draw(2) ? 1.0 : -1.0), kDs[draw(8)],
                 0.0, kRanges[draw(6)]};
    if (b.status == SPX_AT_UPPER) b.d = -b.d;
    if (b.status == SPX_FREE_AT_ZERO) {
      b.lower = -kInf;
      b.upper = kInf;
    }
    if (b.status == SPX_FIXED) b.upper = 0.0;
    out.bps.push_back(b);
  }
  return out;
}

struct RefRecord {
  int32_t entry;
  int32_t var;
  double alpha;
  double ratio;
};

// The pivot row's entries in record order: variables of a dense row, places
// of a sparse one (load() stores a sparse row in reverse variable order).
std::vector<RefRecord> row_entries(const DualLp& lp) {
  std::vector<RefRecord> out;
  const SpxVector& v = lp.w.alphaVec;
  if (v.count < 0) {
    for (int32_t j = 0; j < lp.w.numCols + lp.w.numRows; ++j) {
      if (v.value[j] != 0.0) out.push_back({j, j, v.value[j], 0.0});
    }
  } else {
    for (int32_t k = 0; k < v.count; ++k) out.push_back({k, v.index[k], v.value[k], 0.0});
  }
  return out;
}

std::vector<RefRecord> sorted(std::vector<RefRecord> recs) {
  std::sort(recs.begin(), recs.end(), [](const RefRecord& a, const RefRecord& b) {
    return a.ratio < b.ratio || (a.ratio == b.ratio && a.entry < b.entry);
  });
  return recs;
}

struct RefResult {
  int32_t enter = -1;
  double step = 0.0;
  std::vector<int32_t> passed;
};

// Look-back over the extracted records before place `at`.
void ref_look_back(const SimplexWork& w, const std::vector<RefRecord>& order, int32_t at,
                   RefResult* res) {
  double pivot = order[at].alpha;
  int32_t chosen = at;
  for (int32_t k = at - 1; k >= 0 && std::fabs(pivot) <= w.pivBigTol / 10.0; --k) {
    if (std::fabs(order[k].alpha) <= std::fabs(pivot)) continue;
    pivot = order[k].alpha;
    chosen = k;
  }
  res->enter = order[chosen].var;
  res->step = w.leaveToUpper != 1 ? -order[chosen].ratio : order[chosen].ratio;
  for (int32_t k = 0; k <= chosen; ++k) res->passed.push_back(order[k].var);
}

// The breakpoints of the pivot row, sorted: rule(status, beta, d, &ratio)
// decides whether an entry whose signed alpha beta passes the pivot tolerance
// is one, and its ratio.
template <typename Rule>
std::vector<RefRecord> ref_breakpoints(const DualLp& lp, Rule rule) {
  const SimplexWork& w = lp.w;
  const double sign = w.leaveToUpper == 1 ? 1.0 : -1.0;
  std::vector<RefRecord> recs;
  for (RefRecord r : row_entries(lp)) {
    const double beta = sign * r.alpha;
    if (std::fabs(beta) <= w.pivZeroTol) continue;
    if (rule(w.basisStatus[r.var], beta, w.dValues[r.var], &r.ratio)) recs.push_back(r);
  }
  return sorted(recs);
}

RefResult ref_phase2(const DualLp& lp) {
  const SimplexWork& w = lp.w;
  const std::vector<RefRecord> order =
      ref_breakpoints(lp, [](int32_t st, double beta, double d, double* ratio) {
        if ((st == SPX_AT_LOWER && d < -kCeps) || (st == SPX_AT_UPPER && d > kCeps) ||
            (st == SPX_FREE_AT_ZERO && std::fabs(d) > kCeps)) {
          *ratio = 0.0;
        } else if (st == SPX_AT_LOWER && beta > 0.0) {
          *ratio = (d + kH) / beta;
        } else if (st == SPX_AT_UPPER && beta < 0.0) {
          *ratio = (d - kH) / beta;
        } else if (st == SPX_FREE_AT_ZERO) {
          *ratio = beta > 0.0 ? (d + kH) / beta : (d - kH) / beta;
        } else {
          return false;
        }
        return true;
      });
  const int32_t r = w.leaveRow;
  const int32_t lv = w.basisHead[r];
  double slope = w.leaveToUpper == 1 ? w.basicValues[r] - w.upper[lv]
                                     : w.lower[lv] - w.basicValues[r];
  const int32_t size = static_cast<int32_t>(order.size());
  int32_t at = -1;
  while (at + 1 < size && (at < 0 || slope > w.feasTol)) {
    ++at;
    const RefRecord& b = order[at];
    const double range = w.upper[b.var] - w.lower[b.var];
    const double needed = std::fabs(slope / b.alpha);
    if (range < needed || (range == needed && at + 1 < size)) {
      slope -= range * std::fabs(b.alpha);
      continue;
    }
    break;
  }
  RefResult res;
  if (at >= 0) ref_look_back(w, order, at, &res);
  return res;
}

RefResult ref_phase1(const DualLp& lp) {
  const SimplexWork& w = lp.w;
  const std::vector<RefRecord> order =
      ref_breakpoints(lp, [](int32_t st, double beta, double d, double* ratio) {
        const bool isFree = st == SPX_FREE_AT_ZERO;
        const bool inBand = d >= -kCeps && d <= kCeps;
        if (beta < 0.0 && st == SPX_AT_UPPER && d <= kCeps) {
          *ratio = (d - kH) / beta;
        } else if (beta < 0.0 && st == SPX_AT_LOWER && d < -kCeps) {
          *ratio = (d + kH) / beta;
        } else if (beta < 0.0 && isFree && inBand) {
          *ratio = (d - kH) / beta;
        } else if (beta < 0.0 && isFree && d < -kCeps) {
          *ratio = (d + kH) / beta;
        } else if (beta > 0.0 && st == SPX_AT_LOWER && d >= -kCeps) {
          *ratio = (d + kH) / beta;
        } else if (beta > 0.0 && isFree && inBand) {
          *ratio = (d + kH) / beta;
        } else if (beta > 0.0 && isFree && d > kCeps) {
          *ratio = (d - kH) / beta;
        } else {
          return false;
        }
        return true;
      });
  const double v = w.auxValues.value[w.leaveRow];
  RefResult res;
  if (std::fabs(v) <= kCeps || order.empty()) return res;
  double slope = -std::fabs(v);
  int32_t pending = -1;
  bool passed = false;
  int32_t enter = -1;
  for (int32_t k = 0; k < static_cast<int32_t>(order.size()) && enter < 0; ++k) {
    const RefRecord& b = order[k];
    if (pending >= 0 && !passed && std::fabs(b.ratio) > std::fabs(order[pending].ratio)) {
      slope += std::fabs(order[pending].alpha);
      if (slope >= -kCeps) {
        enter = pending;
        break;
      }
      passed = true;
    }
    const int32_t st = w.basisStatus[b.var];
    if ((st == SPX_AT_LOWER && w.upper[b.var] >= kInf) || st == SPX_FREE_AT_ZERO) {
      slope += std::fabs(b.alpha);
    }
    if (st == SPX_FREE_AT_ZERO) {
      pending = k;
      passed = false;
    }
    if (slope >= -kCeps) enter = (pending >= 0 && passed) ? pending : k;
  }
  if (enter < 0) enter = (pending >= 0 && passed) ? pending : static_cast<int32_t>(order.size()) - 1;
  ref_look_back(w, order, enter, &res);
  return res;
}

TEST(DualRatioAgainstFullSort, SameEnteringVariableStepAndFlips) {
  constexpr int32_t kVars = 24;
  constexpr int kRows = 300;
  qv_srand(2024);
  int entered = 0;
  int flipped = 0;
  for (int phase = 1; phase <= 2; ++phase) {
    for (int t = 0; t < kRows; ++t) {
      const Drawn row = draw_row(kVars);
      const int32_t toUpper = draw(2);
      for (const bool dense : {true, false}) {
        auto lp = wide_row_lp(kVars);
        SimplexWork& w = lp->w;
        w.pivZeroTol = 1e-9;
        w.phaseMode = phase;
        load(lp.get(), row.bps, dense);
        // load() gives the leaving variable's entry to variable 6; it is a
        // structural column here and takes no part.
        std::map<int32_t, double> entries;
        for (const Breakpoint& b : row.bps) entries[b.var] = b.alpha;
        entries[kVars] = 1.0;
        lp->set_pivot_row(entries, dense);
        w.leaveToUpper = toUpper;
        lp->lower()[kVars] = 0.0;
        lp->upper()[kVars] = 0.0;
        lp->xB()[0] = toUpper == 1 ? row.gap : -row.gap;
        w.auxValues.value[0] = toUpper == 1 ? -row.gap : row.gap;
        const RefResult ref = phase == 2 ? ref_phase2(*lp) : ref_phase1(*lp);
        const int rc = phase == 2 ? spx_dual_ratio_phase2(&w) : spx_dual_ratio_phase1(&w);
        const std::string where = "phase " + std::to_string(phase) + " row " + std::to_string(t) +
                                  (dense ? " dense" : " sparse");
        if (ref.enter < 0) {
          EXPECT_EQ(rc, 2) << where;
          continue;
        }
        ASSERT_EQ(rc, 0) << where;
        EXPECT_EQ(w.enterVar, ref.enter) << where;
        EXPECT_EQ(w.dualStep, ref.step) << where;
        EXPECT_EQ(lp->passed(), ref.passed) << where;
        ++entered;
        if (ref.passed.size() > 1) ++flipped;
      }
    }
  }
  // The draws reach both plain entries and long steps.
  EXPECT_GT(entered, kRows);
  EXPECT_GT(flipped, kRows / 4);
}

// ---------------------------------------------------------------------------
// Composite mode

TEST(DualRatioComposite, FlipsByTheNeededStepAndTakesTheRatioAsItIs) {
  auto lp = one_row_lp();
  SimplexWork& w = lp->w;
  w.phaseMode = 3;
  w.leaveToUpper = 0;
  lp->lower()[6] = 0.0;
  lp->xB()[0] = -2.0;
  const double t = kCeps;
  // By ratio magnitude: x1 (0.1), x0 (0.5), x2 (2). x1's range equals the
  // needed step 1 and is flipped, which closes the gap; x0 enters.
  load(lp.get(),
       {{0, SPX_AT_LOWER, -1.0, 0.5, 0, 1},
        {1, SPX_AT_LOWER, -2.0, 0.2, 0, 1},
        {2, SPX_AT_LOWER, -1.0, 2.0, 0, 5},
        {3, SPX_AT_LOWER, 1.0, 0.0, 0, 1}},
       true);
  ASSERT_EQ(spx_dual_ratio_composite(&w), 0);
  EXPECT_EQ(w.enterVar, 0);
  EXPECT_DOUBLE_EQ(w.dualStep, (t + 0.5) / -1.0);
  EXPECT_EQ(lp->passed(), (std::vector<int32_t>{1, 0}));
}

TEST(DualRatioComposite, NoEnteringVariableIgnoresThePerturbation) {
  auto lp = one_row_lp();
  SimplexWork& w = lp->w;
  w.phaseMode = 3;
  w.perturbActive = 1;
  w.leaveToUpper = 0;
  lp->xB()[0] = -2.0;
  load(lp.get(), {{0, SPX_AT_LOWER, 1.0, 0.5, 0, 1}}, false);
  set_ray(lp.get(), -2.0);
  EXPECT_EQ(spx_dual_ratio_composite(&w), 2);
  EXPECT_EQ(w.workStatus, SPX_STATUS_PRIMAL_INFEASIBLE);
  EXPECT_EQ(w.perturbActive, 1);
  EXPECT_EQ(w.wfact, 0);
}

// ---------------------------------------------------------------------------
// Two-pass test

TEST(DualMinRatio, TheLargestPivotWithinTheHarrisBoundEnters) {
  for (const bool dense : {true, false}) {
    auto lp = one_row_lp();
    SimplexWork& w = lp->w;
    w.phaseMode = 3;
    w.leaveToUpper = 0;
    // x0 and x1 have almost the same ratio, x1 the larger pivot; x2 lies
    // beyond the bound, x3 has the wrong sign.
    load(lp.get(),
         {{0, SPX_AT_LOWER, -1.0, 0.1, 0, 1},
          {1, SPX_AT_UPPER, -4.0, 0.40000001, 0, 1},
          {2, SPX_AT_LOWER, -10.0, 5.0, 0, 1},
          {3, SPX_AT_LOWER, 1.0, 0.0, 0, 1}},
         dense);
    double theta = 0.0;
    int32_t count = 0;
    ASSERT_EQ(spx_dual_minratio1(&w, &theta, &count), 0);
    // The running bound depends on the order of the entries: the sparse row
    // meets x2 first, while the bound is still open.
    EXPECT_EQ(count, dense ? 2 : 3);
    EXPECT_DOUBLE_EQ(theta, (0.40000001 + kCeps) / -4.0);
    ASSERT_EQ(spx_dual_minratio2(&w, theta, count), 0);
    EXPECT_EQ(w.enterVar, 1);
    EXPECT_EQ(w.dualPivot, -4.0);
    EXPECT_DOUBLE_EQ(w.dualStep, 0.40000001 / -4.0);
    EXPECT_EQ(w.flipCandidatesUsed, 1);
  }
}

TEST(DualMinRatio, NothingListedIsADualRay) {
  auto lp = one_row_lp();
  SimplexWork& w = lp->w;
  w.phaseMode = 3;
  w.leaveToUpper = 0;
  load(lp.get(), {{0, SPX_AT_LOWER, 1.0, 0.1, 0, 1}}, false);
  set_ray(lp.get(), -2.0);
  double theta = 0.0;
  int32_t count = 0;
  EXPECT_EQ(spx_dual_minratio1(&w, &theta, &count), 2);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(w.workStatus, SPX_STATUS_PRIMAL_INFEASIBLE);
  EXPECT_EQ(w.enterVar, -1);
}

TEST(DualMinRatio, NoCandidateBeyondTheBoundIsANumericError) {
  auto lp = one_row_lp();
  SimplexWork& w = lp->w;
  w.printLevel = 1;
  w.phaseMode = 3;
  w.leaveToUpper = 0;
  load(lp.get(), {{0, SPX_AT_LOWER, -1.0, 0.1, 0, 1}}, false);
  double theta = 0.0;
  int32_t count = 0;
  ASSERT_EQ(spx_dual_minratio1(&w, &theta, &count), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(spx_dual_minratio2(&w, 0.0, count), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Dual min-ratio2 failed (ifixed=0,l=1)\n"
            "Returning numeric error. Try rejecting pivi=0\n");
}

// ---------------------------------------------------------------------------
// Entering column

struct PivotColumnCase {
  const char* name;
  int32_t enter;          // entering variable for leaving row 0
  double pivotOffset;     // added to the pivot-row value of the pivot
  bool updates;           // LU updates held
  int expect;
  int32_t wfact;
};

class DualPivotColumn : public ::testing::TestWithParam<PivotColumnCase> {};

TEST_P(DualPivotColumn, ChecksThePivotAgainstThePivotRow) {
  const PivotColumnCase& c = GetParam();
  auto lp = four_by_six_lp();
  SimplexWork& w = lp->w;
  w.weightMode = 1;
  w.leaveRow = 0;
  w.leaveToUpper = 1;
  int dense = 0;
  int32_t fixedLogicals = 0;
  ASSERT_EQ(spx_pivot_row(&w, &dense, &fixedLogicals), 0);
  const std::vector<double> rho = lp->rho(0);
  const std::vector<double> alpha = lp->solve(lp->column(c.enter), false);
  if (c.updates) lp->hold_update();
  w.enterVar = c.enter;
  w.dualPivot = alpha[0] + c.pivotOffset;
  w.enterDecrease = 1;
  const int rc = spx_dual_pivot_column(&w);
  EXPECT_EQ(rc, c.expect);
  EXPECT_EQ(w.wfact, c.wfact);
  EXPECT_NEAR(w.pivotElement, alpha[0], 1e-12);
  if (rc == 2) {
    EXPECT_EQ(w.enterVar, -1);
    EXPECT_EQ(w.luPivotLevel, 3);
    return;
  }
  EXPECT_EQ(w.enterVar, c.enter);
  EXPECT_EQ(w.enterDecrease, 0);
  if (rc != 0) return;
  // The column without its pivot entry, and tau = B^-1 rho.
  std::vector<double> got(4, 0.0);
  const SpxVector& a = w.vecA;
  if (a.count < 0) {
    for (int32_t i = 0; i < 4; ++i) got[i] = a.value[i];
  } else {
    for (int32_t k = 0; k < a.count; ++k) got[a.index[k]] += a.value[k];
  }
  std::vector<double> expect = alpha;
  expect[0] = 0.0;
  EXPECT_LT(lutest::max_abs_diff(got, expect), 1e-12);
  const std::vector<double> tau = lp->solve(rho, false);
  std::vector<double> gotTau(4, 0.0);
  const SpxVector& t = w.vecC;
  if (t.count < 0) {
    for (int32_t i = 0; i < 4; ++i) gotTau[i] = t.value[i];
  } else {
    for (int32_t k = 0; k < t.count; ++k) gotTau[t.index[k]] += t.value[k];
  }
  EXPECT_LT(lutest::max_abs_diff(gotTau, tau), 1e-12);
  int32_t nonzeros = 1;
  for (double v : expect) nonzeros += std::fabs(v) > 1e-13 ? 1 : 0;
  EXPECT_EQ(w.luMode, nonzeros);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DualPivotColumn,
    ::testing::Values(PivotColumnCase{"agreeing", 1, 0.0, true, 0, 0},
                      PivotColumnCase{"disagreeing_on_fresh_factor", 1, 1e-3, false, 0, 0},
                      PivotColumnCase{"disagreeing_with_updates", 1, 1e-3, true, 2, 6},
                      // The logical of row 2 is basic there: its alpha_0 is 0.
                      PivotColumnCase{"tiny_on_fresh_factor", 8, 0.0, false, 1, 0},
                      PivotColumnCase{"tiny_with_updates", 8, 0.0, true, 2, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Whole iterations

// One row x0 + x1 + x2 + s = 0.5 with 0 <= x <= 1 and s >= 0; all three at
// their upper bound leave s at -2.5.
std::unique_ptr<DualLp> flip_lp() {
  Dense a(1, 3);
  for (int32_t j = 0; j < 3; ++j) a.at(0, j) = 1.0;
  auto lp = std::make_unique<DualLp>(a, std::vector<double>{0, 0, 0, 0},
                                     std::vector<double>{1, 1, 1, kInf});
  lp->set_status({SPX_AT_UPPER, SPX_AT_UPPER, SPX_AT_UPPER, 0});
  lp->rhs()[0] = 0.5;
  lp->factor();
  lp->xB()[0] = -2.5;
  lp->d()[0] = -1.0;
  lp->d()[1] = -2.0;
  lp->d()[2] = -3.0;
  return lp;
}

TEST(Getrow, LongStepFlipsThePassedColumnsWithOneSolve) {
  for (const int32_t rule : {0, 1}) {
    auto lp = flip_lp();
    SimplexWork& w = lp->w;
    w.weightMode = rule;
    ASSERT_EQ(getrow(&w, nullptr), 0);
    // x0 and x1 are passed and flipped to their lower bounds; x2 enters and
    // s leaves at its lower bound.
    EXPECT_EQ(w.leaveRow, 0);
    EXPECT_EQ(w.enterVar, 2);
    EXPECT_EQ(w.leaveVar, 3);
    EXPECT_EQ(w.pivots, 1);
    EXPECT_EQ(w.flipTotal, 2);
    EXPECT_EQ(lp->status(), (std::vector<int32_t>{SPX_AT_LOWER, SPX_AT_LOWER, 0, SPX_AT_LOWER}));
    EXPECT_EQ(w.leaveBoundKind, SPX_AT_UPPER);
    EXPECT_EQ(w.basisHead[0], 2);
    EXPECT_DOUBLE_EQ(w.dualStep, -(3.0 + kH));
    EXPECT_TRUE(lp->partition_holds());
    // The basic value of the entering column, as a recomputation gives it
    // once the pending basis change is factorized.
    lp->factor();
    EXPECT_NEAR(lp->xB()[0], lp->basic_values()[0], 1e-12);
    EXPECT_NEAR(lp->xB()[0], 0.5, 1e-12);
    // Reduced costs moved by the step: the flipped ones are feasible at lower.
    EXPECT_NEAR(lp->d()[0], 2.0 + kH, 1e-12);
    EXPECT_NEAR(lp->d()[1], 1.0 + kH, 1e-12);
    EXPECT_EQ(lp->d()[2], 0.0);
  }
}

TEST(Getrow, FixedColumnLeavesAsFixedAndLeavesTheList) {
  // x0 fixed at 2 is basic in x0 + x1 + s = 3, above its bound.
  Dense a(1, 2);
  a.at(0, 0) = 1.0;
  a.at(0, 1) = 1.0;
  DualLp lp(a, {2, 0, 0}, {2, 10, kInf});
  lp.set_status({0, SPX_AT_LOWER, SPX_AT_LOWER});
  lp.rhs()[0] = 3.0;
  lp.factor();
  lp.xB()[0] = 3.0;
  lp.d()[1] = 1.0;
  SimplexWork& w = lp.w;
  std::vector<int32_t> fixedList{0, 7};
  w.nFixedBasic = 2;
  ASSERT_EQ(getrow(&w, fixedList.data()), 0);
  EXPECT_EQ(w.enterVar, 2);  // s, ratio h
  EXPECT_EQ(lp.status()[0], SPX_FIXED);
  EXPECT_EQ(w.nFixedBasic, 1);
  EXPECT_EQ(fixedList[0], 7);
  // The degenerate step is not counted for a fixed column that leaves.
  EXPECT_EQ(w.zeroStep, 1);
  EXPECT_EQ(w.degenerateTotal, 0);
}

struct NoRowCase {
  const char* name;
  int32_t phase;
  bool perturbed;
  int32_t npinf;
  int32_t rowCandCount;
  bool rejected;
  int32_t status;
  int32_t wfact;
  int32_t phaseAfter;
  const char* message;
};

class GetrowNoRow : public ::testing::TestWithParam<NoRowCase> {};

TEST_P(GetrowNoRow, DecidesOnAFreshFactor) {
  const NoRowCase& c = GetParam();
  auto lp = flip_lp();
  SimplexWork& w = lp->w;
  lp->xB()[0] = 0.0;  // every row feasible
  w.auxValues.value[0] = 0.0;
  w.printLevel = 1;
  w.phaseMode = c.phase;
  w.perturbActive = c.perturbed ? 1 : 0;
  w.npinf = c.npinf;
  w.rowCandCount = c.rowCandCount;
  if (c.rejected) {
    w.vecD.index[0] = 0;
    w.vecD.count = 1;
    lp->w.basicMark[0] = SPX_MARK_REJECTED;
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(getrow(&w, nullptr), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(w.leaveRow, -1);
  EXPECT_EQ(w.workStatus, c.status);
  EXPECT_EQ(w.wfact, c.wfact);
  EXPECT_EQ(w.phaseMode, c.phaseAfter);
  EXPECT_EQ(w.vecD.count, 0);
  EXPECT_EQ(out, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetrowNoRow,
    ::testing::Values(
        NoRowCase{"phase2_optimal", 2, false, 0, 0, false, SPX_STATUS_OPTIMAL, 0, 2, ""},
        // npinf counts infeasibilities the feasible row cannot prove: the
        // primal takes over.
        NoRowCase{"phase2_infeasible_unproved", 2, false, 2, 0, false, SPX_STATUS_SWITCH_METHOD,
                  0, 2, ""},
        NoRowCase{"phase2_perturbed", 2, true, 0, 0, false, SPX_STATUS_RUNNING, 5, 0,
                  "Ending perturbation. psize_=0, wfact=5, stat=1, npinf=0, ncinf=0\n"},
        NoRowCase{"phase2_rejected_rows", 2, false, 1, 0, true, SPX_STATUS_SWITCH_METHOD, 0, 2,
                  "Warning:  reseting 1 rejected pivot row(s) .\n"
                  "rejected pivot exist. psize_=0, wfact=0, stat=1, dpickrow=1\n"},
        NoRowCase{"phase1_list_empty", 1, false, 1, 0, false, SPX_STATUS_RUNNING, 8, 1, ""},
        NoRowCase{"phase1_list_empty_perturbed", 1, true, 1, 0, false, SPX_STATUS_RUNNING, 8, 1,
                  "Ending perturbation. psize_=0, wfact=8, stat=1, npinf=1, ncinf=0\n"},
        NoRowCase{"phase1_dual_infeasible", 1, false, 1, 2, false, SPX_STATUS_DUAL_INFEASIBLE, 0,
                  1, ""},
        NoRowCase{"phase1_rejected_rows", 1, false, 1, 2, true, SPX_STATUS_RUNNING, 5, 1,
                  "Warning:  reseting 1 rejected pivot row(s) .\n"},
        NoRowCase{"composite_optimal", 3, false, 0, 0, false, SPX_STATUS_OPTIMAL, 0, 3, ""},
        NoRowCase{"composite_perturbed", 3, true, 0, 0, false, SPX_STATUS_SWITCH_METHOD, 0, 3,
                  ""},
        NoRowCase{"composite_rejected_rows", 3, false, 0, 0, true, SPX_STATUS_RUNNING, 5, 3,
                  "Warning:  reseting 1 rejected pivot row(s) .\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The proof behind the dual's infeasible verdict when no row is left: the
// rows of the basis inverse at the infeasible positions, weighed against
// every bound.
TEST(DualVerdict, BasisProvesInfeasibilityOnlyWhenTheRowsDo) {
  const struct {
    const char* name;
    double rhs, s;
    bool proved;
  } cases[] = {
      {"x + s = -1 with every x and s at least 0", -1.0, -4.0, true},
      {"no infeasible position", 0.5, 0.5, false},
      {"s below 0 only while x stays at its upper bound", 0.5, -2.5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lp = flip_lp();
    lp->rhs()[0] = c.rhs;
    lp->xB()[0] = c.s;
    EXPECT_EQ(spx_dual_basis_proves_infeasible(&lp->w), c.proved);
    EXPECT_EQ(spx_dual_infeasible_verdict(&lp->w),
              c.proved ? SPX_STATUS_PRIMAL_INFEASIBLE : SPX_STATUS_SWITCH_METHOD);
  }
}

TEST(Getrow, AChosenRowThatIsFeasibleAsksForAFreshFactor) {
  auto lp = flip_lp();
  SimplexWork& w = lp->w;
  w.dpickrow = 0;
  // The list still holds row 0, which is no longer infeasible.
  lp->xB()[0] = 0.0;
  w.candRows[0] = 0;
  w.rowCandCount = 1;
  w.candCursor = 0;
  w.basicMark[0] = SPX_MARK_LISTED;
  EXPECT_EQ(getrow(&w, nullptr), 2);
  EXPECT_EQ(w.wfact, 5);
  EXPECT_EQ(w.leaveRow, -1);
}

}  // namespace
