// The normal equations of the interior-point method over CHOLMOD.
#include "clib/dazor/ipm_normal.h"

#include <suitesparse/cholmod.h>

#include <algorithm>
#include <cmath>

namespace {

// A column is dense when it has more entries than this share of the rows
// (and more than kDenseMinimum); at most kDenseMaximum columns are kept out.
constexpr double kDenseShare = 0.1;
constexpr int64_t kDenseMinimum = 40;
constexpr size_t kDenseMaximum = 200;
// ... and no more than fit kDenseWords words of S⁻¹V.
constexpr int64_t kDenseWords = 20000000;
// Regularisation of the first factor; a factor that finds a nonpositive
// pivot is made again with 100 times more, up to kDeltaLimit.
constexpr double kDeltaFirst = 1e-10;
constexpr double kDeltaLimit = 1e-2;
// The same relative to each row's diagonal, when the absolute one fails.
constexpr double kRelativeFirst = 1e-14;
constexpr double kRelativeLimit = 1e-6;
// Conjugate-gradient stop: relative residual, and steps beyond the number of
// dense columns.
constexpr double kSolveTolerance = 1e-13;
constexpr int kExtraSteps = 6;
// Dense columns join the factor from the start where an iteration's work
// with them inside (the factor and kSolvesPerIteration solves) is no more
// than with them kept out (the factor of the rest, one solve per dense
// column, their small system, and conjugate-gradient steps as many as
// they are): columns long for the rule above may add little fill to rows
// that other columns couple already.
constexpr double kSolvesPerIteration = 4.0;
// A solve through the dense columns' small system that ends above this
// relative residual has lost the digits the step needs (the sparse part is
// near singular without the dense columns): they join the factor, once,
// when an iteration's work with them stays within kFoldFlops or
// kFoldGrowth times the flops of the factor without them.
constexpr double kFoldResidual = 1e-6;
// A factor of at least kOrderingTrial flops under AMD is analysed under
// COLAMD and METIS as well (below that the two analyses cost more than a
// cheaper factor saves: woodw's 3.2e6 flops paid a tenth of its run for
// them); one of them is taken when its factor needs at most kOrderingGain
// of AMD's flops (the fewest, ties to the earlier). AMD's figures stay
// those that the dense columns' rules weigh.
constexpr double kOrderingTrial = 1e7;
constexpr double kOrderingGain = 0.75;
constexpr double kFoldFlops = 1e9;
constexpr double kFoldGrowth = 10.0;

}  // namespace

IpmNormal::~IpmNormal() { release(); }

void IpmNormal::release() {
  if (common_ == nullptr) return;
  ldl_.release();
  if (formed_ != nullptr) cholmod_l_free_sparse(&formed_, common_);
  if (factor_ != nullptr) cholmod_l_free_factor(&factor_, common_);
  if (sparse_ != nullptr) cholmod_l_free_sparse(&sparse_, common_);
  cholmod_l_finish(common_);
  delete common_;
  common_ = nullptr;
}

namespace {

cholmod_common* start_common() {
  auto* cm = new cholmod_common;
  if (!cholmod_l_start(cm)) {
    delete cm;
    return nullptr;
  }
  cm->print = 0;
  cm->error_handler = nullptr;
  // One fixed ordering, so that every run factorizes the same way.
  cm->nmethods = 1;
  cm->method[0].ordering = CHOLMOD_AMD;
  cm->postorder = 1;
  // The simplicial factorization runs on one thread: the supernodal one
  // starts OpenMP workers that only copy, and they spin between factors.
  cm->supernodal = CHOLMOD_SIMPLICIAL;
  return cm;
}

// The columns `cols` of the form's A (row indices sorted), or null.
cholmod_sparse* columns_of(const IpmForm& form, const std::vector<int32_t>& cols,
                           cholmod_common* cm) {
  int64_t nnz = 0;
  for (int32_t j : cols) nnz += form.colBegin[j + 1] - form.colBegin[j];
  cholmod_sparse* a = cholmod_l_allocate_sparse(form.m, cols.size(), std::max<int64_t>(nnz, 1),
                                                1, 1, 0, CHOLMOD_REAL, cm);
  if (a == nullptr) return nullptr;
  auto* p = static_cast<SuiteSparse_long*>(a->p);
  auto* ri = static_cast<SuiteSparse_long*>(a->i);
  auto* x = static_cast<double*>(a->x);
  int64_t pos = 0;
  for (size_t k = 0; k < cols.size(); ++k) {
    p[k] = pos;
    const int32_t j = cols[k];
    for (int64_t e = form.colBegin[j]; e < form.colBegin[j + 1]; ++e) {
      ri[pos] = form.rowIdx[e];
      x[pos] = form.val[e];
      ++pos;
    }
  }
  p[cols.size()] = pos;
  // Row indices of a column come in the form's order, which need not be
  // ascending.
  a->sorted = 0;
  if (!cholmod_l_sort(a, cm)) cholmod_l_free_sparse(&a, cm);
  return a;
}

}  // namespace

int IpmNormal::setup(const IpmForm& form) {
  form_ = &form;
  folded_ = false;
  foldTried_ = false;
  return analyse();
}

// Picks the dense columns (none once folded_) and analyses the sparse part.
int IpmNormal::analyse() {
  release();
  const IpmForm& form = *form_;
  if (form.m == 0) return IPM_NORMAL_OK;  // nothing to factorize
  const int32_t m = form.m;
  const int32_t n = form.n;
  dense_.clear();
  sparseCols_.clear();
  // Dense columns: the longest first, ties by index.
  std::vector<int32_t> longCols;
  const int64_t limit = std::max<int64_t>(kDenseMinimum, static_cast<int64_t>(kDenseShare * m));
  for (int32_t j = 0; j < n && !folded_; ++j)
    if (form.colBegin[j + 1] - form.colBegin[j] > limit) longCols.push_back(j);
  std::stable_sort(longCols.begin(), longCols.end(), [&](int32_t a, int32_t b) {
    return form.colBegin[a + 1] - form.colBegin[a] > form.colBegin[b + 1] - form.colBegin[b];
  });
  size_t keep = std::min(longCols.size(), kDenseMaximum);
  if (m > 0) keep = std::min<size_t>(keep, static_cast<size_t>(kDenseWords / m));
  longCols.resize(keep);
  std::vector<char> isDense(n, 0);
  for (int32_t j : longCols) isDense[j] = 1;
  for (int32_t j = 0; j < n; ++j) (isDense[j] ? dense_ : sparseCols_).push_back(j);

  common_ = start_common();
  if (common_ == nullptr) return IPM_NORMAL_FAILED;
  sparse_ = columns_of(form, sparseCols_, common_);
  if (sparse_ == nullptr) return IPM_NORMAL_NO_MEMORY;
  // The form's entry at each place of the sorted copy: each column's
  // entries by row (and value), once for the task.
  const auto* sp = static_cast<const SuiteSparse_long*>(sparse_->p);
  sortedEntry_.resize(static_cast<size_t>(sp[sparseCols_.size()]));
  {
    std::vector<std::pair<std::pair<int32_t, double>, int64_t>> col;
    int64_t pos = 0;
    for (int32_t j : sparseCols_) {
      col.clear();
      for (int64_t e = form.colBegin[j]; e < form.colBegin[j + 1]; ++e)
        col.push_back({{form.rowIdx[e], form.val[e]}, e});
      std::sort(col.begin(), col.end());
      for (const auto& entry : col) sortedEntry_[pos++] = entry.second;
    }
  }
  factor_ = cholmod_l_analyze(sparse_, common_);
  if (factor_ == nullptr)
    return common_->status == CHOLMOD_OUT_OF_MEMORY ? IPM_NORMAL_NO_MEMORY : IPM_NORMAL_FAILED;
  flops_ = common_->fl;
  if (!folded_ && !dense_.empty()) {
    const double apart = dense_work();
    if (folded_work(apart) <= apart) {
      folded_ = true;
      return analyse();
    }
  }
  double lnz = common_->lnz, fl = common_->fl;
  order_.clear();
  if (flops_ >= kOrderingTrial) pick_ordering(&lnz, &fl);
  // CHOLMOD's own rule for a supernodal factor: enough flops per entry that
  // dense blocks pay.
  if (lnz > 0.0 && fl / lnz >= common_->supernodal_switch) {
    const int rc = setup_formed();
    if (rc != IPM_NORMAL_OK) return rc;
  }
  deltaFactor_ = kDeltaFirst;
  relative_ = false;
  epsFactor_ = kRelativeFirst;
  return IPM_NORMAL_OK;
}

// The other orderings' analyses of the sparse part: the one with the
// fewest flops replaces AMD's when it needs at most kOrderingGain of them,
// its order kept for the formed matrix. An ordering that cannot be had
// (CHOLMOD without METIS, memory) is passed over.
void IpmNormal::pick_ordering(double* lnz, double* fl) {
  const int tried[] = {CHOLMOD_COLAMD, CHOLMOD_METIS};
  const double bar = kOrderingGain * *fl;
  bool taken = false;
  for (int ordering : tried) {
    common_->method[0].ordering = ordering;
    cholmod_factor* l = cholmod_l_analyze(sparse_, common_);
    if (l != nullptr && common_->status == CHOLMOD_OK && common_->fl <= bar &&
        (!taken || common_->fl < *fl)) {
      *fl = common_->fl;
      *lnz = common_->lnz;
      cholmod_l_free_factor(&factor_, common_);
      factor_ = l;
      taken = true;
    } else if (l != nullptr) {
      cholmod_l_free_factor(&l, common_);
    }
  }
  common_->method[0].ordering = CHOLMOD_AMD;
  common_->status = CHOLMOD_OK;
  if (taken) {
    const auto* perm = static_cast<const SuiteSparse_long*>(factor_->Perm);
    order_.assign(perm, perm + factor_->n);
  }
}

// The pattern of A_s A_sᵀ (upper triangle, every diagonal entry present)
// and its supernodal analysis; the simplicial one stays when CHOLMOD keeps
// the formed matrix simplicial after all.
int IpmNormal::setup_formed() {
  const int32_t m = form_->m;
  const size_t ns = sparseCols_.size();
  const auto* p = static_cast<const SuiteSparse_long*>(sparse_->p);
  const auto* ri = static_cast<const SuiteSparse_long*>(sparse_->i);
  // The sparse columns by rows, in column order within each row.
  rowBegin_.assign(static_cast<size_t>(m) + 1, 0);
  for (int64_t e = 0; e < p[ns]; ++e) ++rowBegin_[ri[e] + 1];
  for (int32_t i = 0; i < m; ++i) rowBegin_[i + 1] += rowBegin_[i];
  rowEntry_.resize(static_cast<size_t>(p[ns]));
  rowCol_.resize(static_cast<size_t>(p[ns]));
  {
    std::vector<int64_t> next(rowBegin_.begin(), rowBegin_.end() - 1);
    for (size_t k = 0; k < ns; ++k)
      for (int64_t e = p[k]; e < p[k + 1]; ++e) {
        const int64_t at = next[ri[e]]++;
        rowEntry_[at] = e;
        rowCol_[at] = static_cast<int64_t>(k);
      }
  }
  // Column i of the upper triangle: the rows r ≤ i of the columns in row i.
  std::vector<int64_t> colStart(static_cast<size_t>(m) + 1, 0), rows;
  std::vector<int32_t> mark(m, -1);
  std::vector<int64_t> col;
  for (int32_t i = 0; i < m; ++i) {
    col.clear();
    mark[i] = i;
    col.push_back(i);
    for (int64_t t = rowBegin_[i]; t < rowBegin_[i + 1]; ++t) {
      const int64_t k = rowCol_[t];
      for (int64_t e = p[k]; e < p[k + 1] && ri[e] < i; ++e)
        if (mark[ri[e]] != i) {
          mark[ri[e]] = i;
          col.push_back(ri[e]);
        }
    }
    std::sort(col.begin(), col.end());
    rows.insert(rows.end(), col.begin(), col.end());
    colStart[i + 1] = static_cast<int64_t>(rows.size());
  }
  formed_ = cholmod_l_allocate_sparse(m, m, rows.size(), 1, 1, 1, CHOLMOD_REAL, common_);
  if (formed_ == nullptr) return IPM_NORMAL_NO_MEMORY;
  auto* fp = static_cast<SuiteSparse_long*>(formed_->p);
  auto* fi = static_cast<SuiteSparse_long*>(formed_->i);
  std::copy(colStart.begin(), colStart.end(), fp);
  std::copy(rows.begin(), rows.end(), fi);
  std::fill_n(static_cast<double*>(formed_->x), rows.size(), 0.0);
  diagAt_.resize(m);
  for (int32_t i = 0; i < m; ++i) diagAt_[i] = colStart[i + 1] - 1;
  diagFormed_.assign(m, 0.0);
  accum_.assign(m, 0.0);
  // The analysis under the same ordering, left as the task set it.
  const int supernodal = common_->supernodal;
  const int rc = ldl_.analyze(formed_, common_, order_.empty() ? nullptr : order_.data());
  common_->supernodal = supernodal;
  if (rc != 0) {
    ldl_.release();
    cholmod_l_free_sparse(&formed_, common_);
    return rc == 1 ? IPM_NORMAL_NO_MEMORY : IPM_NORMAL_FAILED;
  }
  if (!ldl_.supernodal()) {
    ldl_.release();
    cholmod_l_free_sparse(&formed_, common_);
    return IPM_NORMAL_OK;
  }
  cholmod_l_free_factor(&factor_, common_);
  return IPM_NORMAL_OK;
}

// The values of S A_s Θ A_sᵀ S from the scaled columns in sparse_, column by
// column of the upper triangle; the diagonal is kept apart for the
// regularisation.
void IpmNormal::form_normal() {
  const int32_t m = form_->m;
  const auto* p = static_cast<const SuiteSparse_long*>(sparse_->p);
  const auto* ri = static_cast<const SuiteSparse_long*>(sparse_->i);
  const auto* x = static_cast<const double*>(sparse_->x);
  const auto* fp = static_cast<const SuiteSparse_long*>(formed_->p);
  const auto* fi = static_cast<const SuiteSparse_long*>(formed_->i);
  auto* fx = static_cast<double*>(formed_->x);
  double* acc = accum_.data();
  for (int32_t i = 0; i < m; ++i) {
    for (int64_t t = rowBegin_[i]; t < rowBegin_[i + 1]; ++t) {
      const double xi = x[rowEntry_[t]];
      const int64_t k = rowCol_[t];
      for (int64_t e = p[k]; e < p[k + 1] && ri[e] <= i; ++e) acc[ri[e]] += xi * x[e];
    }
    for (int64_t e = fp[i]; e < fp[i + 1]; ++e) {
      fx[e] = acc[fi[e]];
      acc[fi[e]] = 0.0;
    }
    diagFormed_[i] = fx[diagAt_[i]];
  }
}

// One numeric factor with the regularisation δ: IPM_NORMAL_OK, or
// IPM_NORMAL_NO_MEMORY, IPM_NORMAL_FAILED for a failure that more δ cannot
// mend, and -1 for a pivot that more δ may lift.
int IpmNormal::factorize(double delta) {
  if (formed_ == nullptr) {
    double beta[2] = {delta, 0.0};
    const int ok = cholmod_l_factorize_p(sparse_, beta, nullptr, 0, factor_, common_);
    if (common_->status == CHOLMOD_OUT_OF_MEMORY) return IPM_NORMAL_NO_MEMORY;
    if (ok && common_->status == CHOLMOD_OK) return IPM_NORMAL_OK;
    return common_->status < CHOLMOD_OK ? IPM_NORMAL_FAILED : -1;
  }
  auto* fx = static_cast<double*>(formed_->x);
  for (int32_t i = 0; i < form_->m; ++i) fx[diagAt_[i]] = diagFormed_[i] + delta;
  switch (ldl_.factor(formed_, true)) {
    case QuasiDefiniteLdl::Factor::Ok:
      return IPM_NORMAL_OK;
    case QuasiDefiniteLdl::Factor::NoMemory:
      return IPM_NORMAL_NO_MEMORY;
    case QuasiDefiniteLdl::Factor::Failed:
      return IPM_NORMAL_FAILED;
    default:
      return -1;
  }
}

bool IpmNormal::factor_solve(double* x, size_t k) {
  const size_t m = static_cast<size_t>(form_->m);
  if (formed_ != nullptr) {
    for (size_t c = 0; c < k; ++c)
      if (!ldl_.solve(x + c * m)) return false;
    return true;
  }
  cholmod_dense b;
  b.nrow = m;
  b.ncol = k;
  b.nzmax = m * k;
  b.d = m;
  b.x = x;
  b.z = nullptr;
  b.xtype = CHOLMOD_REAL;
  b.dtype = CHOLMOD_DOUBLE;
  cholmod_dense* xs = cholmod_l_solve(CHOLMOD_A, factor_, &b, common_);
  if (xs == nullptr) return false;
  const double* v = static_cast<const double*>(xs->x);
  std::copy(v, v + m * k, x);
  cholmod_l_free_dense(&xs, common_);
  return true;
}

int IpmNormal::factor(const std::vector<double>& theta) {
  theta_ = theta;
  if (form_->m == 0) return IPM_NORMAL_OK;
  const IpmForm& f = *form_;
  const int32_t m = f.m;
  // Near the end Θ spans thirty orders of magnitude and rounding in the
  // rows of the basic columns leaves pivots below zero that no absolute
  // regularisation the small rows can bear takes away. Such a factor is made
  // again with a regularisation relative to each row's own diagonal: the
  // rows are scaled to a unit diagonal (the factor is of S M S + εI, that
  // is M + ε·diag(M) between the scalings), and once a factor has needed
  // this, the next ones start so.
  rowScale_.assign(m, 1.0);
  int rc = IPM_NORMAL_FAILED;
  if (!relative_) {
    rc = factor_with(std::max(kDeltaFirst, deltaFactor_ * 0.01), kDeltaLimit);
    if (rc == IPM_NORMAL_OK) {
      regOp_.assign(m, deltaFactor_);
    } else if (rc == IPM_NORMAL_FAILED) {
      relative_ = true;
      epsFactor_ = kRelativeFirst;
    }
  }
  if (relative_) {
    std::vector<double> diag(m, 0.0);
    for (int32_t j : sparseCols_)
      for (int64_t e = f.colBegin[j]; e < f.colBegin[j + 1]; ++e)
        diag[f.rowIdx[e]] += theta[j] * f.val[e] * f.val[e];
    for (int32_t i = 0; i < m; ++i)
      if (diag[i] > 0.0 && std::isfinite(diag[i])) rowScale_[i] = 1.0 / std::sqrt(diag[i]);
    rc = factor_with(std::max(kRelativeFirst, epsFactor_ * 0.01), kRelativeLimit);
    if (rc == IPM_NORMAL_OK) {
      epsFactor_ = deltaFactor_;
      regOp_.resize(m);
      for (int32_t i = 0; i < m; ++i)
        regOp_[i] = deltaFactor_ / (rowScale_[i] * rowScale_[i]);
    }
  }
  if (rc != IPM_NORMAL_OK) return rc;
  if (!dense_.empty() && !factor_dense()) return IPM_NORMAL_FAILED;
  if (formed_ != nullptr) {
    factorNnz_ = ldl_.nonzeros();
  } else {
    factorNnz_ = 0;
    const auto* nz = static_cast<const SuiteSparse_long*>(factor_->nz);
    for (size_t k = 0; k < factor_->n; ++k) factorNnz_ += nz[k];
  }
  return IPM_NORMAL_OK;
}

// The factor of S A_s Θ A_sᵀ S + δI with the row scaling S of rowScale_, δ
// from `first` up by factors of 100 to `limit`; the δ used is kept in
// deltaFactor_.
int IpmNormal::factor_with(double first, double limit) {
  const IpmForm& f = *form_;
  auto* x = static_cast<double*>(sparse_->x);
  auto* p = static_cast<SuiteSparse_long*>(sparse_->p);
  // The sorted copy keeps each column's entries together: rewrite them from
  // the form's entries in their sorted places, scaled by √Θ and the rows'
  // scales.
  for (size_t k = 0; k < sparseCols_.size(); ++k) {
    const double s = std::sqrt(theta_[sparseCols_[k]]);
    for (int64_t pos = p[k]; pos < p[k + 1]; ++pos) {
      const int64_t e = sortedEntry_[pos];
      x[pos] = f.val[e] * s * rowScale_[f.rowIdx[e]];
    }
  }
  if (formed_ != nullptr) form_normal();
  // Start each factorization from a little less than last time's
  // regularisation, so that one hard iteration does not spoil the rest.
  double delta = first;
  while (true) {
    const int rc = factorize(delta);
    if (rc == IPM_NORMAL_OK) break;
    if (rc != -1) return rc;
    delta *= 100.0;
    if (delta > limit) return IPM_NORMAL_FAILED;
  }
  deltaFactor_ = delta;
  return IPM_NORMAL_OK;
}

// With S the sparse part and V the dense columns scaled by √Θ:
// W = S⁻¹V and the Cholesky factor of C = I + VᵀW.
bool IpmNormal::factor_dense() {
  const IpmForm& f = *form_;
  const int32_t m = f.m;
  const size_t k = dense_.size();
  cholmod_dense* v = cholmod_l_zeros(m, k, CHOLMOD_REAL, common_);
  if (v == nullptr) return false;
  double* vx = static_cast<double*>(v->x);
  for (size_t c = 0; c < k; ++c) {
    const int32_t j = dense_[c];
    const double s = std::sqrt(theta_[j]);
    for (int64_t e = f.colBegin[j]; e < f.colBegin[j + 1]; ++e)
      vx[c * m + f.rowIdx[e]] += f.val[e] * s * rowScale_[f.rowIdx[e]];
  }
  std::vector<double> w(vx, vx + static_cast<size_t>(m) * k);
  if (!factor_solve(w.data(), k)) {
    cholmod_l_free_dense(&v, common_);
    return false;
  }
  // With the row scaling S of the factor F: C = I + (SV)ᵀF⁻¹(SV), W = S F⁻¹(SV).
  const double* wx = w.data();
  denseSolved_.assign(wx, wx + static_cast<size_t>(m) * k);
  for (size_t c = 0; c < k; ++c)
    for (int32_t i = 0; i < m; ++i) denseSolved_[c * m + i] *= rowScale_[i];
  denseSchur_.assign(k * k, 0.0);
  for (size_t a = 0; a < k; ++a) {
    for (size_t b = 0; b <= a; ++b) {
      double t = a == b ? 1.0 : 0.0;
      for (int32_t i = 0; i < m; ++i) t += vx[a * m + i] * wx[b * m + i];
      denseSchur_[a * k + b] = t;
    }
  }
  cholmod_l_free_dense(&v, common_);
  // Dense Cholesky; a pivot that rounding made nonpositive is replaced by a
  // tiny positive one (the conjugate gradient corrects the rest).
  for (size_t a = 0; a < k; ++a) {
    for (size_t b = 0; b <= a; ++b) {
      double t = denseSchur_[a * k + b];
      for (size_t c = 0; c < b; ++c) t -= denseSchur_[a * k + c] * denseSchur_[b * k + c];
      if (a == b) {
        denseSchur_[a * k + a] = std::sqrt(std::max(t, 1e-12));
      } else {
        denseSchur_[a * k + b] = t / denseSchur_[b * k + b];
      }
    }
  }
  return true;
}

void IpmNormal::multiply(const std::vector<double>& v, std::vector<double>& out) const {
  const IpmForm& f = *form_;
  out.assign(f.m, 0.0);
  for (int32_t j = 0; j < f.n; ++j) {
    double t = 0.0;
    for (int64_t e = f.colBegin[j]; e < f.colBegin[j + 1]; ++e) t += f.val[e] * v[f.rowIdx[e]];
    if (t == 0.0) continue;
    t *= theta_[j];
    for (int64_t e = f.colBegin[j]; e < f.colBegin[j + 1]; ++e) out[f.rowIdx[e]] += f.val[e] * t;
  }
  // The system solved is the regularised one that was factorized: with
  // dependent rows the unregularised one may have no solution at all.
  for (int32_t i = 0; i < f.m; ++i) out[i] += regOp_[i] * v[i];
}

bool IpmNormal::precondition(const std::vector<double>& r, std::vector<double>& out) {
  const int32_t m = form_->m;
  // S F⁻¹ S r with the row scaling S of the factor F.
  out.resize(m);
  for (int32_t i = 0; i < m; ++i) out[i] = r[i] * rowScale_[i];
  if (!factor_solve(out.data(), 1)) return false;
  for (int32_t i = 0; i < m; ++i) out[i] *= rowScale_[i];
  if (dense_.empty()) return true;
  // out −= W C⁻¹ Vᵀ out.
  const IpmForm& f = *form_;
  const size_t k = dense_.size();
  std::vector<double> u(k, 0.0);
  for (size_t c = 0; c < k; ++c) {
    const int32_t j = dense_[c];
    double t = 0.0;
    for (int64_t e = f.colBegin[j]; e < f.colBegin[j + 1]; ++e) t += f.val[e] * out[f.rowIdx[e]];
    u[c] = t * std::sqrt(theta_[j]);
  }
  for (size_t a = 0; a < k; ++a) {
    for (size_t c = 0; c < a; ++c) u[a] -= denseSchur_[a * k + c] * u[c];
    u[a] /= denseSchur_[a * k + a];
  }
  for (size_t a = k; a-- > 0;) {
    for (size_t c = a + 1; c < k; ++c) u[a] -= denseSchur_[c * k + a] * u[c];
    u[a] /= denseSchur_[a * k + a];
  }
  for (size_t c = 0; c < k; ++c) {
    const double* wc = denseSolved_.data() + c * m;
    for (int32_t i = 0; i < m; ++i) out[i] -= wc[i] * u[c];
  }
  return true;
}

double IpmNormal::solve(const std::vector<double>& r, std::vector<double>& v) {
  const double rel = solve_iterative(r, v);
  if (rel > kFoldResidual && !dense_.empty() && !foldTried_ && fold())
    return solve_iterative(r, v);
  return rel;
}

// The dense columns into the factor, for the Θ of the factor at hand; false
// (and the factor as it was) when the factor with them would cost too much
// or cannot be made.
bool IpmNormal::fold() {
  foldTried_ = true;
  const double limit = std::max(kFoldFlops, kFoldGrowth * flops_);
  if (!(folded_work(limit) <= limit)) return false;
  const std::vector<double> theta = theta_;
  const double delta = deltaFactor_, eps = epsFactor_;
  const bool relative = relative_;
  folded_ = true;
  if (analyse() == IPM_NORMAL_OK && factor(theta) == IPM_NORMAL_OK) return true;
  // The factor without them, as it was made.
  folded_ = false;
  if (analyse() != IPM_NORMAL_OK) return false;
  deltaFactor_ = delta;
  epsFactor_ = eps;
  relative_ = relative;
  (void)factor(theta);
  return false;
}

// An iteration's flops with the dense columns kept out of the factor.
double IpmNormal::dense_work() const {
  const IpmForm& f = *form_;
  const double k = static_cast<double>(dense_.size());
  const double m = f.m;
  const double lnz = common_->lnz;
  const double nnz = static_cast<double>(f.colBegin[f.n]);
  return flops_ + 4.0 * k * lnz + k * k * m +
         kSolvesPerIteration * (k + kExtraSteps) * 4.0 * (lnz + nnz + k * m);
}

// An iteration's flops with every column in the factor, or INFINITY when
// they pass `limit` (or the analysis cannot be made).
double IpmNormal::folded_work(double limit) const {
  const IpmForm& f = *form_;
  // The rows of a column form a clique of the factor: the longest column
  // bounds its flops from below without an analysis.
  double longest = 0.0;
  for (int32_t j : dense_)
    longest = std::max(longest, static_cast<double>(f.colBegin[j + 1] - f.colBegin[j]));
  if (longest * longest * longest / 3.0 > limit) return INFINITY;
  std::vector<int32_t> all(f.n);
  for (int32_t j = 0; j < f.n; ++j) all[j] = j;
  cholmod_common* cm = start_common();
  if (cm == nullptr) return INFINITY;
  double work = INFINITY;
  if (cholmod_sparse* a = columns_of(f, all, cm)) {
    if (cholmod_factor* l = cholmod_l_analyze(a, cm)) {
      work = cm->fl + kSolvesPerIteration * 4.0 * (cm->lnz + static_cast<double>(f.colBegin[f.n]));
      cholmod_l_free_factor(&l, cm);
    }
    cholmod_l_free_sparse(&a, cm);
  }
  cholmod_l_finish(cm);
  delete cm;
  return work <= limit ? work : INFINITY;
}

double IpmNormal::solve_iterative(const std::vector<double>& r, std::vector<double>& v) {
  const int32_t m = form_->m;
  double rnorm = 0.0;
  for (double t : r) rnorm = std::max(rnorm, std::fabs(t));
  v.assign(m, 0.0);
  if (rnorm == 0.0) return 0.0;
  std::vector<double> res = r, zv, pv, q;
  if (!precondition(res, zv)) return 1.0;
  pv = zv;
  double rz = 0.0;
  for (int32_t i = 0; i < m; ++i) rz += res[i] * zv[i];
  const int steps = static_cast<int>(dense_.size()) + kExtraSteps;
  double rel = 1.0;
  for (int it = 0; it < steps; ++it) {
    multiply(pv, q);
    double pq = 0.0;
    for (int32_t i = 0; i < m; ++i) pq += pv[i] * q[i];
    if (!(pq > 0.0)) break;
    const double alpha = rz / pq;
    double rmax = 0.0;
    for (int32_t i = 0; i < m; ++i) {
      v[i] += alpha * pv[i];
      res[i] -= alpha * q[i];
      rmax = std::max(rmax, std::fabs(res[i]));
    }
    rel = rmax / rnorm;
    if (rel < kSolveTolerance) break;
    if (!precondition(res, zv)) break;
    double rzNew = 0.0;
    for (int32_t i = 0; i < m; ++i) rzNew += res[i] * zv[i];
    const double beta = rzNew / rz;
    rz = rzNew;
    for (int32_t i = 0; i < m; ++i) pv[i] = zv[i] + beta * pv[i];
  }
  return rel;
}
