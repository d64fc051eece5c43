// The conic interior-point method. Each iteration solves the quasi-definite
// system
//
//   [ P+δI Aᵀ   Gᵀ  ] [dx]   [rx]
//   [ A   −δI   0   ] [dy] = [ry]
//   [ G    0   −W²  ] [dz]   [rz]
//
// in LDLᵀ form (one symbolic analysis per task with a fixed
// ordering, one numeric factor per iteration), with iterative refinement
// against the system without the regularisation δ. One factor serves three
// solves: the column of τ, the predictor and the corrector. The objective's
// form P stays in the system as it is, so the factor keeps its sparsity
// and the ordering is chosen for the whole system; the τ row carries
// xᵀPx/τ, linearised in each direction. W is the
// Nesterov-Todd scaling: diagonal on the orthant, η(2w̄w̄ᵀ − J)^½ on a cone.
// A small cone's block of W² goes into the system whole; a larger one as
// W² = η²(I + 2w̄w̄ᵀ − 2e₀e₀ᵀ) with two extra unknowns
//   p = −√2η w̄ᵀdz (diagonal +1) and q = √2η dz₀ (diagonal −1),
// so that the factor of a cone with thousands of members stays sparse.
#include "clib/dazor/ipm_conic.h"

#include <suitesparse/cholmod.h>

#include "clib/dazor/ipm_iterate.h"
#include "clib/dazor/ipm_ldl.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Regularisation of the first factor; a factor with a zero pivot is made
// again with 100 times more, up to kDeltaLimit.
constexpr double kDeltaFirst = 1e-9;
constexpr double kDeltaLimit = 1e-3;
// Refinement steps of each solve and the residual that ends them.
constexpr int kRefineSteps = 8;
constexpr double kRefineTolerance = 1e-14;
// Fraction of the distance to the boundary that a step may go.
constexpr double kStepFraction = 0.99;
// Cones with more members than this enter the system in low-rank form.
constexpr int32_t kDenseConeLimit = 32;

double inf_norm(const std::vector<double>& v) {
  double r = 0.0;
  for (double t : v) r = std::max(r, std::fabs(t));
  return r;
}

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double r = 0.0;
  for (size_t i = 0; i < a.size(); ++i) r += a[i] * b[i];
  return r;
}

// P v for a matrix holding both triangles.
void times_sym(const ConicMatrix& p, const std::vector<double>& v, std::vector<double>& out) {
  out.assign(v.size(), 0.0);
  if (p.rows == 0) return;
  for (size_t j = 0; j < v.size(); ++j)
    for (int64_t e = p.colBegin[j]; e < p.colBegin[j + 1]; ++e) out[p.rowIdx[e]] += p.val[e] * v[j];
}

// A matrix by rows, for the pattern of the system.
struct RowForm {
  std::vector<int64_t> begin;
  std::vector<int32_t> col;
  std::vector<double> val;
};

RowForm by_rows(const ConicMatrix& m, int32_t n) {
  RowForm r;
  r.begin.assign(m.rows + 1, 0);
  for (int32_t j = 0; j < n; ++j)
    for (int64_t e = m.colBegin[j]; e < m.colBegin[j + 1]; ++e) ++r.begin[m.rowIdx[e] + 1];
  for (int32_t i = 0; i < m.rows; ++i) r.begin[i + 1] += r.begin[i];
  r.col.resize(r.begin[m.rows]);
  r.val.resize(r.begin[m.rows]);
  std::vector<int64_t> next(r.begin.begin(), r.begin.end() - 1);
  for (int32_t j = 0; j < n; ++j)
    for (int64_t e = m.colBegin[j]; e < m.colBegin[j + 1]; ++e) {
      const int64_t p = next[m.rowIdx[e]]++;
      r.col[p] = j;
      r.val[p] = m.val[e];
    }
  return r;
}

// The scaling of one cone block: η and the scaling point w̄ (w̄ᵀJw̄ = 1).
struct ConeScale {
  double eta = 1.0;
  std::vector<double> w;
};

double jnorm2(const double* u, int32_t k) {
  double t = u[0] * u[0];
  for (int32_t i = 1; i < k; ++i) t -= u[i] * u[i];
  return t;
}

class ConicSolver {
 public:
  ConicSolver(const ConicProblem& p, const IpmControl& c, double sign, double cst,
              const ConicAccept& accept)
      : p_(p), ctl_(c), objSign_(sign), objConst_(cst), accept_(accept) {}
  ~ConicSolver() { release(); }
  ConicOutcome run();

  // What the shared iterations (ipm_iterate) ask of the method.
  void measure(IpmProgress* pr) {
    residuals();
    figures(pr);
  }
  ConicPoint& point() { return pt_; }
  IpmStatus classify() const;
  IpmStepEnd step(double* alpha);
  int64_t factor_nonzeros() const { return factorNnz_; }

 private:
  struct Dir {
    std::vector<double> x, y, z, s;
    double tau = 0.0, kappa = 0.0;
  };
  int setup();
  void release();
  void scaling();
  int factor();
  void fill_values();
  void times_k(const std::vector<double>& v, std::vector<double>& out) const;
  void times_w2(const std::vector<double>& v, std::vector<double>& out) const;
  void times_w(const std::vector<double>& v, std::vector<double>& out, bool inverse) const;
  void jordan(const std::vector<double>& u, const std::vector<double>& v,
              std::vector<double>& out) const;
  void jordan_divide(const std::vector<double>& u, const std::vector<double>& r,
                     std::vector<double>& out) const;
  bool kkt_solve(const std::vector<double>& rhs, std::vector<double>& sol);
  void residuals();
  void figures(IpmProgress* pr) const;
  bool direction(double d, const std::vector<double>& rs, double rtk, Dir* dir);
  double cone_step(const std::vector<double>& u, const std::vector<double>& du) const;
  double max_step(const Dir& d) const;
  double mu() const;

  const ConicProblem& p_;
  const IpmControl& ctl_;
  double objSign_, objConst_;
  const ConicAccept& accept_;
  int32_t m_ = 0;  // rows of G
  int32_t nu_ = 0; // degree of the cone
  RowForm aRows_, gRows_;
  ConicPoint pt_;
  // Scalings: orthant entries s/z, cones η and w̄; λ = W z.
  std::vector<double> w2_;
  std::vector<ConeScale> cs_;
  std::vector<int32_t> coneStart_;
  // Per cone the position of its unknown p in the system (q follows), or
  // -1 for a cone whose block is kept whole.
  std::vector<int64_t> lowRank_;
  int64_t dim_ = 0;
  bool low_rank(size_t c) const { return lowRank_[c] >= 0; }
  bool hasP() const { return p_.p.rows > 0; }
  // P x of the current point and xᵀPx.
  std::vector<double> px_;
  double xpx_ = 0.0;
  std::vector<double> lambda_;
  // Residuals.
  std::vector<double> rx_, ry_, rz_;
  double rt_ = 0.0;
  double normB_ = 0.0, normC_ = 0.0, normH_ = 0.0;
  // The solve for the column of τ.
  std::vector<double> x1_, y1_, z1_;
  double delta_ = kDeltaFirst;
  int64_t factorNnz_ = 0;
  cholmod_common* cm_ = nullptr;
  cholmod_sparse* k_ = nullptr;
  QuasiDefiniteLdl ldl_;
  // The two directions of a step and their work vectors.
  Dir aff_, cor_;
  std::vector<double> rs_, tmp_, wdz_, winvds_;
};

void ConicSolver::release() {
  if (cm_ == nullptr) return;
  ldl_.release();
  if (k_ != nullptr) cholmod_l_free_sparse(&k_, cm_);
  cholmod_l_finish(cm_);
  delete cm_;
  cm_ = nullptr;
}

int ConicSolver::setup() {
  const int32_t n = p_.n;
  const int32_t pr = p_.a.rows;
  m_ = p_.g.rows;
  aRows_ = by_rows(p_.a, n);
  gRows_ = by_rows(p_.g, n);
  coneStart_.clear();
  int32_t at = p_.orthant;
  for (int32_t k : p_.cones) {
    coneStart_.push_back(at);
    at += k;
  }
  cs_.assign(p_.cones.size(), ConeScale());
  nu_ = p_.orthant + static_cast<int32_t>(p_.cones.size());
  int64_t dim = static_cast<int64_t>(n) + pr + m_;
  // Entries of the upper triangle, column by column.
  int64_t nnz = dim + static_cast<int64_t>(aRows_.col.size()) + static_cast<int64_t>(gRows_.col.size());
  if (hasP())
    for (int32_t j = 0; j < n; ++j)
      for (int64_t e = p_.p.colBegin[j]; e < p_.p.colBegin[j + 1]; ++e)
        if (p_.p.rowIdx[e] < j) ++nnz;
  lowRank_.assign(p_.cones.size(), -1);
  for (size_t c = 0; c < p_.cones.size(); ++c) {
    const int32_t k = p_.cones[c];
    if (k > kDenseConeLimit) {
      lowRank_[c] = dim;
      dim += 2;
      nnz += k + 3;
    } else {
      nnz += static_cast<int64_t>(k) * (k - 1) / 2;
    }
  }
  dim_ = dim;
  cm_ = new cholmod_common;
  if (!cholmod_l_start(cm_)) return 2;
  cm_->print = 0;
  cm_->error_handler = nullptr;
  cm_->nmethods = 1;
  cm_->method[0].ordering = CHOLMOD_AMD;
  cm_->postorder = 1;
  k_ = cholmod_l_allocate_sparse(dim, dim, std::max<int64_t>(nnz, 1), 1, 1, 1, CHOLMOD_REAL, cm_);
  if (k_ == nullptr) return 1;
  auto* cp = static_cast<SuiteSparse_long*>(k_->p);
  auto* ri = static_cast<SuiteSparse_long*>(k_->i);
  int64_t pos = 0;
  int64_t col = 0;
  for (int32_t j = 0; j < n; ++j) {
    cp[col++] = pos;
    if (hasP())
      for (int64_t e = p_.p.colBegin[j]; e < p_.p.colBegin[j + 1]; ++e)
        if (p_.p.rowIdx[e] < j) ri[pos++] = p_.p.rowIdx[e];
    ri[pos++] = j;
  }
  for (int32_t i = 0; i < pr; ++i) {
    cp[col++] = pos;
    for (int64_t e = aRows_.begin[i]; e < aRows_.begin[i + 1]; ++e) ri[pos++] = aRows_.col[e];
    ri[pos++] = n + i;
  }
  size_t cone = 0;
  for (int32_t k = 0; k < m_; ++k) {
    cp[col++] = pos;
    for (int64_t e = gRows_.begin[k]; e < gRows_.begin[k + 1]; ++e) ri[pos++] = gRows_.col[e];
    while (cone + 1 < coneStart_.size() && coneStart_[cone + 1] <= k) ++cone;
    if (k >= p_.orthant && !low_rank(cone))
      for (int32_t r = coneStart_[cone]; r < k; ++r) ri[pos++] = n + pr + r;
    ri[pos++] = n + pr + k;
  }
  for (size_t c = 0; c < p_.cones.size(); ++c) {
    if (!low_rank(c)) continue;
    const int32_t o = coneStart_[c];
    cp[col++] = pos;
    for (int32_t i = 0; i < p_.cones[c]; ++i) ri[pos++] = n + pr + o + i;
    ri[pos++] = lowRank_[c];
    cp[col++] = pos;
    ri[pos++] = n + pr + o;
    ri[pos++] = lowRank_[c] + 1;
  }
  cp[col] = pos;
  fill_values();
  return ldl_.analyze(k_, cm_);
}

void ConicSolver::fill_values() {
  const int32_t n = p_.n;
  const int32_t pr = p_.a.rows;
  auto* x = static_cast<double*>(k_->x);
  int64_t pos = 0;
  for (int32_t j = 0; j < n; ++j) {
    double d = delta_;
    if (hasP())
      for (int64_t e = p_.p.colBegin[j]; e < p_.p.colBegin[j + 1]; ++e) {
        if (p_.p.rowIdx[e] < j) x[pos++] = p_.p.val[e];
        else if (p_.p.rowIdx[e] == j) d += p_.p.val[e];
      }
    x[pos++] = d;
  }
  for (int32_t i = 0; i < pr; ++i) {
    for (int64_t e = aRows_.begin[i]; e < aRows_.begin[i + 1]; ++e) x[pos++] = aRows_.val[e];
    x[pos++] = -delta_;
  }
  size_t cone = 0;
  for (int32_t k = 0; k < m_; ++k) {
    for (int64_t e = gRows_.begin[k]; e < gRows_.begin[k + 1]; ++e) x[pos++] = gRows_.val[e];
    if (k < p_.orthant) {
      x[pos++] = w2_.empty() ? -1.0 : -w2_[k];
      continue;
    }
    while (cone + 1 < coneStart_.size() && coneStart_[cone + 1] <= k) ++cone;
    const ConeScale& sc = cs_[cone];
    const int32_t a = k - coneStart_[cone];
    const double e2 = sc.eta * sc.eta;
    if (low_rank(cone)) {
      x[pos++] = -e2;
      continue;
    }
    for (int32_t r = 0; r <= a; ++r) {
      double v = sc.w.empty() ? (r == a ? 1.0 : 0.0) : 2.0 * sc.w[r] * sc.w[a];
      if (!sc.w.empty() && r == a) v -= a == 0 ? 1.0 : -1.0;
      x[pos++] = -(sc.w.empty() ? v : e2 * v);
    }
  }
  for (size_t c = 0; c < p_.cones.size(); ++c) {
    if (!low_rank(c)) continue;
    const ConeScale& sc = cs_[c];
    const double r2e = std::sqrt(2.0) * sc.eta;
    for (int32_t i = 0; i < p_.cones[c]; ++i) x[pos++] = sc.w.empty() ? 0.0 : r2e * sc.w[i];
    x[pos++] = 1.0;
    x[pos++] = sc.w.empty() ? 0.0 : r2e;
    x[pos++] = -1.0;
  }
}

// Nesterov-Todd scaling of the current s and z, and λ = W z.
void ConicSolver::scaling() {
  const int32_t l = p_.orthant;
  w2_.assign(l, 0.0);
  lambda_.assign(m_, 0.0);
  for (int32_t k = 0; k < l; ++k) {
    w2_[k] = pt_.s[k] / pt_.z[k];
    lambda_[k] = std::sqrt(pt_.s[k] * pt_.z[k]);
  }
  for (size_t c = 0; c < p_.cones.size(); ++c) {
    const int32_t k = p_.cones[c];
    const double* s = pt_.s.data() + coneStart_[c];
    const double* z = pt_.z.data() + coneStart_[c];
    const double sn = std::sqrt(std::max(jnorm2(s, k), 1e-300));
    const double zn = std::sqrt(std::max(jnorm2(z, k), 1e-300));
    double sz = 0.0;
    for (int32_t i = 0; i < k; ++i) sz += s[i] * z[i];
    const double gamma = std::sqrt(std::max((1.0 + sz / (sn * zn)) / 2.0, 1e-300));
    ConeScale& sc = cs_[c];
    sc.eta = std::sqrt(sn / zn);
    sc.w.assign(k, 0.0);
    sc.w[0] = (s[0] / sn + z[0] / zn) / (2.0 * gamma);
    for (int32_t i = 1; i < k; ++i) sc.w[i] = (s[i] / sn - z[i] / zn) / (2.0 * gamma);
  }
  std::vector<double> wz;
  times_w(pt_.z, wz, false);
  for (int32_t k = l; k < m_; ++k) lambda_[k] = wz[k];
}

// W v, or W⁻¹ v.
void ConicSolver::times_w(const std::vector<double>& v, std::vector<double>& out,
                          bool inverse) const {
  out.assign(m_, 0.0);
  for (int32_t k = 0; k < p_.orthant; ++k) {
    const double w = std::sqrt(w2_[k]);
    out[k] = inverse ? v[k] / w : v[k] * w;
  }
  for (size_t c = 0; c < p_.cones.size(); ++c) {
    const int32_t k = p_.cones[c];
    const int32_t o = coneStart_[c];
    const ConeScale& sc = cs_[c];
    const double sg = inverse ? -1.0 : 1.0;
    double w1v1 = 0.0;
    for (int32_t i = 1; i < k; ++i) w1v1 += sc.w[i] * v[o + i];
    const double f = inverse ? 1.0 / sc.eta : sc.eta;
    out[o] = f * (sc.w[0] * v[o] + sg * w1v1);
    const double t = sg * v[o] + w1v1 / (1.0 + sc.w[0]);
    for (int32_t i = 1; i < k; ++i) out[o + i] = f * (v[o + i] + t * sc.w[i]);
  }
}

void ConicSolver::times_w2(const std::vector<double>& v, std::vector<double>& out) const {
  out.assign(m_, 0.0);
  for (int32_t k = 0; k < p_.orthant; ++k) out[k] = w2_[k] * v[k];
  for (size_t c = 0; c < p_.cones.size(); ++c) {
    const int32_t k = p_.cones[c];
    const int32_t o = coneStart_[c];
    const ConeScale& sc = cs_[c];
    double wv = 0.0;
    for (int32_t i = 0; i < k; ++i) wv += sc.w[i] * v[o + i];
    const double e2 = sc.eta * sc.eta;
    for (int32_t i = 0; i < k; ++i)
      out[o + i] = e2 * (2.0 * sc.w[i] * wv + (i == 0 ? -v[o] : v[o + i]));
  }
}

// The Jordan product u∘v, and the u∘x = r solve.
void ConicSolver::jordan(const std::vector<double>& u, const std::vector<double>& v,
                         std::vector<double>& out) const {
  out.assign(m_, 0.0);
  for (int32_t k = 0; k < p_.orthant; ++k) out[k] = u[k] * v[k];
  for (size_t c = 0; c < p_.cones.size(); ++c) {
    const int32_t k = p_.cones[c];
    const int32_t o = coneStart_[c];
    double t = 0.0;
    for (int32_t i = 0; i < k; ++i) t += u[o + i] * v[o + i];
    out[o] = t;
    for (int32_t i = 1; i < k; ++i) out[o + i] = u[o] * v[o + i] + v[o] * u[o + i];
  }
}

void ConicSolver::jordan_divide(const std::vector<double>& u, const std::vector<double>& r,
                                std::vector<double>& out) const {
  out.assign(m_, 0.0);
  for (int32_t k = 0; k < p_.orthant; ++k) out[k] = r[k] / u[k];
  for (size_t c = 0; c < p_.cones.size(); ++c) {
    const int32_t k = p_.cones[c];
    const int32_t o = coneStart_[c];
    double u1r1 = 0.0;
    for (int32_t i = 1; i < k; ++i) u1r1 += u[o + i] * r[o + i];
    const double x0 = (u[o] * r[o] - u1r1) / jnorm2(u.data() + o, k);
    out[o] = x0;
    for (int32_t i = 1; i < k; ++i) out[o + i] = (r[o + i] - x0 * u[o + i]) / u[o];
  }
}

// The system without regularisation, for the refinement.
void ConicSolver::times_k(const std::vector<double>& v, std::vector<double>& out) const {
  const int32_t n = p_.n;
  const int32_t pr = p_.a.rows;
  out.assign(v.size(), 0.0);
  const double* vx = v.data();
  const double* vy = v.data() + n;
  std::vector<double> vz(v.begin() + n + pr, v.begin() + n + pr + m_), w2z;
  for (int32_t j = 0; j < n; ++j) {
    double t = 0.0;
    for (int64_t e = p_.a.colBegin[j]; e < p_.a.colBegin[j + 1]; ++e) {
      t += p_.a.val[e] * vy[p_.a.rowIdx[e]];
      out[n + p_.a.rowIdx[e]] += p_.a.val[e] * vx[j];
    }
    for (int64_t e = p_.g.colBegin[j]; e < p_.g.colBegin[j + 1]; ++e) {
      t += p_.g.val[e] * vz[p_.g.rowIdx[e]];
      out[n + pr + p_.g.rowIdx[e]] += p_.g.val[e] * vx[j];
    }
    out[j] = t;
  }
  if (hasP()) {
    std::vector<double> xs(vx, vx + n), pv;
    times_sym(p_.p, xs, pv);
    for (int32_t j = 0; j < n; ++j) out[j] += pv[j];
  }
  times_w2(vz, w2z);
  for (int32_t k = 0; k < m_; ++k) out[n + pr + k] -= w2z[k];
  // A low-rank cone's rows hold −η²z + √2η w̄ p + √2η e₀ q, which equals
  // −W²z when p and q take their eliminated values; the rows of p and q
  // are √2η w̄ᵀz + p and √2η z₀ − q.
  for (size_t c = 0; c < p_.cones.size(); ++c) {
    if (!low_rank(c)) continue;
    const ConeScale& sc = cs_[c];
    const int32_t o = coneStart_[c];
    const int64_t pp = lowRank_[c];
    const double r2e = std::sqrt(2.0) * sc.eta;
    double wz = 0.0;
    for (int32_t i = 0; i < p_.cones[c]; ++i) wz += sc.w[i] * vz[o + i];
    const double pv = v[pp], qv = v[pp + 1];
    const double pe = -r2e * wz, qe = r2e * vz[o];
    for (int32_t i = 0; i < p_.cones[c]; ++i) out[n + pr + o + i] += r2e * sc.w[i] * (pv - pe);
    out[n + pr + o] += r2e * (qv - qe);
    out[pp] = r2e * wz + pv;
    out[pp + 1] = r2e * vz[o] - qv;
  }
}

int ConicSolver::factor() {
  double delta = std::max(kDeltaFirst, delta_ * 0.01);
  while (true) {
    delta_ = delta;
    fill_values();
    const QuasiDefiniteLdl::Factor f = ldl_.factor(k_);
    if (f == QuasiDefiniteLdl::Factor::NoMemory) return 1;
    if (f == QuasiDefiniteLdl::Factor::Ok) break;
    if (f == QuasiDefiniteLdl::Factor::Failed) return 2;
    delta *= 100.0;
    if (delta > kDeltaLimit) return 2;
  }
  factorNnz_ = ldl_.nonzeros();
  return 0;
}

bool ConicSolver::kkt_solve(const std::vector<double>& shortRhs, std::vector<double>& sol) {
  // The unknowns of low-rank cones have zero right-hand sides.
  std::vector<double> rhs(shortRhs);
  rhs.resize(static_cast<size_t>(dim_), 0.0);
  const size_t dim = rhs.size();
  auto solve_into = [&](const std::vector<double>& r, std::vector<double>& out) {
    out = r;
    return ldl_.solve(out.data());
  };
  bool ok = solve_into(rhs, sol);
  const double rnorm = std::max(inf_norm(rhs), 1e-300);
  std::vector<double> kv, res(dim), corr;
  double last = INFINITY;
  for (int step = 0; ok && step < kRefineSteps; ++step) {
    times_k(sol, kv);
    for (size_t i = 0; i < dim; ++i) res[i] = rhs[i] - kv[i];
    const double rel = inf_norm(res) / rnorm;
    if (rel < kRefineTolerance || rel > 0.5 * last) break;
    last = rel;
    ok = solve_into(res, corr);
    if (ok)
      for (size_t i = 0; i < dim; ++i) sol[i] += corr[i];
  }
  sol.resize(shortRhs.size());
  return ok;
}

void ConicSolver::residuals() {
  const int32_t n = p_.n;
  const int32_t pr = p_.a.rows;
  rx_.assign(n, 0.0);
  ry_.assign(pr, 0.0);
  rz_.assign(m_, 0.0);
  for (int32_t j = 0; j < n; ++j) {
    double t = 0.0;
    for (int64_t e = p_.a.colBegin[j]; e < p_.a.colBegin[j + 1]; ++e) {
      t += p_.a.val[e] * pt_.y[p_.a.rowIdx[e]];
      ry_[p_.a.rowIdx[e]] += p_.a.val[e] * pt_.x[j];
    }
    for (int64_t e = p_.g.colBegin[j]; e < p_.g.colBegin[j + 1]; ++e) {
      t += p_.g.val[e] * pt_.z[p_.g.rowIdx[e]];
      rz_[p_.g.rowIdx[e]] += p_.g.val[e] * pt_.x[j];
    }
    rx_[j] = t + p_.c[j] * pt_.tau;
  }
  times_sym(p_.p, pt_.x, px_);
  xpx_ = hasP() ? dot(px_, pt_.x) : 0.0;
  if (hasP())
    for (int32_t j = 0; j < n; ++j) rx_[j] += px_[j];
  for (int32_t i = 0; i < pr; ++i) ry_[i] -= p_.b[i] * pt_.tau;
  for (int32_t k = 0; k < m_; ++k) rz_[k] += pt_.s[k] - p_.h[k] * pt_.tau;
  rt_ = pt_.kappa + dot(p_.c, pt_.x) + dot(p_.b, pt_.y) + dot(p_.h, pt_.z) + xpx_ / pt_.tau;
}

double ConicSolver::mu() const { return (dot(pt_.s, pt_.z) + pt_.tau * pt_.kappa) / (nu_ + 1); }

void ConicSolver::figures(IpmProgress* pr) const {
  const double t = pt_.tau;
  const double half = 0.5 * xpx_ / (t * t);
  const double pobj = dot(p_.c, pt_.x) / t + half;
  const double dobj = -(dot(p_.b, pt_.y) + dot(p_.h, pt_.z)) / t - half;
  pr->pfeas = std::max(inf_norm(ry_), inf_norm(rz_)) / t / (1.0 + std::max(normB_, normH_));
  pr->dfeas = inf_norm(rx_) / t / (1.0 + normC_);
  // The gap against the task's objective with its constant: a constant
  // far from the optimum must not loosen the stop.
  pr->pobj = objSign_ * pobj + objConst_;
  pr->gap = std::fabs(pobj - dobj) / std::max(1.0, std::fabs(pr->pobj));
  pr->dobj = objSign_ * dobj + objConst_;
  pr->mu = mu();
}

// A dual ray (Aᵀy + Gᵀz ≈ 0, bᵀy + hᵀz < 0) or a primal ray (A x ≈ 0,
// G x + s ≈ 0, cᵀx < 0), while τ has become small against κ.
IpmStatus ConicSolver::classify() const {
  if (pt_.tau > kIpmRayLean * pt_.kappa) return IpmStatus::Failed;
  const int32_t n = p_.n;
  const double dray = -(dot(p_.b, pt_.y) + dot(p_.h, pt_.z));
  if (dray > 0.0) {
    double res = 0.0;
    for (int32_t j = 0; j < n; ++j)
      res = std::max(res, std::fabs(rx_[j] - p_.c[j] * pt_.tau - (hasP() ? px_[j] : 0.0)));
    if (res <= ctl_.tolInfeas * dray * (1.0 + normC_) / (1.0 + normB_ + normH_) ||
        res <= 1e-12 * dray)
      return IpmStatus::PrimalInfeasible;
  }
  const double cx = dot(p_.c, pt_.x);
  if (cx < 0.0) {
    double res = 0.0;
    for (int32_t i = 0; i < p_.a.rows; ++i) res = std::max(res, std::fabs(ry_[i] + p_.b[i] * pt_.tau));
    for (int32_t k = 0; k < m_; ++k) res = std::max(res, std::fabs(rz_[k] + p_.h[k] * pt_.tau));
    if (hasP()) res = std::max(res, inf_norm(px_));
    if (res <= ctl_.tolInfeas * (-cx) * (1.0 + normB_ + normH_) / (1.0 + normC_) ||
        res <= 1e-12 * -cx)
      return IpmStatus::DualInfeasible;
  }
  return IpmStatus::Failed;
}

// The Newton direction for residuals scaled by d, complementarity target rs
// (λ∘(W dz + W⁻¹ ds) = rs) and τκ target rtk.
bool ConicSolver::direction(double d, const std::vector<double>& rs, double rtk, Dir* dir) {
  const int32_t n = p_.n;
  const int32_t pr = p_.a.rows;
  std::vector<double> q, wq, rhs(static_cast<size_t>(n) + pr + m_), sol;
  jordan_divide(lambda_, rs, q);
  times_w(q, wq, false);
  for (int32_t j = 0; j < n; ++j) rhs[j] = -d * rx_[j];
  for (int32_t i = 0; i < pr; ++i) rhs[n + i] = -d * ry_[i];
  for (int32_t k = 0; k < m_; ++k) rhs[n + pr + k] = -d * rz_[k] - wq[k];
  if (!kkt_solve(rhs, sol)) return false;
  const double* x2 = sol.data();
  const double* y2 = sol.data() + n;
  const double* z2 = sol.data() + n + pr;
  // The τ row with xᵀPx/τ linearised: (c + 2Pξ)ᵀdx − ξᵀPξ dτ.
  const double tau = pt_.tau;
  double num = d * rt_ + rtk / tau, den = pt_.kappa / tau + xpx_ / (tau * tau);
  for (int32_t j = 0; j < n; ++j) {
    const double cj = p_.c[j] + (hasP() ? 2.0 * px_[j] / tau : 0.0);
    num += cj * x2[j];
    den -= cj * x1_[j];
  }
  for (int32_t i = 0; i < pr; ++i) {
    num += p_.b[i] * y2[i];
    den -= p_.b[i] * y1_[i];
  }
  for (int32_t k = 0; k < m_; ++k) {
    num += p_.h[k] * z2[k];
    den -= p_.h[k] * z1_[k];
  }
  const double dtau = num / den;
  if (!std::isfinite(dtau)) return false;
  dir->tau = dtau;
  dir->x.resize(n);
  dir->y.resize(pr);
  dir->z.resize(m_);
  for (int32_t j = 0; j < n; ++j) dir->x[j] = x2[j] + dtau * x1_[j];
  for (int32_t i = 0; i < pr; ++i) dir->y[i] = y2[i] + dtau * y1_[i];
  for (int32_t k = 0; k < m_; ++k) dir->z[k] = z2[k] + dtau * z1_[k];
  // ds from the cone rows' own equation G dx + ds − h dτ = −d·rz, so that
  // their residual follows the step exactly even where W² spans many
  // orders and the solve leaves an error in those rows; W (q − W dz) would
  // carry that error into s.
  dir->s.assign(m_, 0.0);
  for (int32_t j = 0; j < n; ++j)
    for (int64_t e = p_.g.colBegin[j]; e < p_.g.colBegin[j + 1]; ++e)
      dir->s[p_.g.rowIdx[e]] -= p_.g.val[e] * dir->x[j];
  for (int32_t k = 0; k < m_; ++k) dir->s[k] += p_.h[k] * dtau - d * rz_[k];
  dir->kappa = (rtk - pt_.kappa * dtau) / pt_.tau;
  return true;
}

// The longest step α keeping u + α du in the cone (infinite if none).
double ConicSolver::cone_step(const std::vector<double>& u, const std::vector<double>& du) const {
  double a = INFINITY;
  for (int32_t k = 0; k < p_.orthant; ++k)
    if (du[k] < 0.0) a = std::min(a, -u[k] / du[k]);
  for (size_t c = 0; c < p_.cones.size(); ++c) {
    const int32_t k = p_.cones[c];
    const int32_t o = coneStart_[c];
    // (u₀ + α du₀)² − ‖u₁ + α du₁‖² ≥ 0 and u₀ + α du₀ ≥ 0.
    double qa = du[o] * du[o], qb = u[o] * du[o], qc = u[o] * u[o];
    for (int32_t i = 1; i < k; ++i) {
      qa -= du[o + i] * du[o + i];
      qb -= u[o + i] * du[o + i];
      qc -= u[o + i] * u[o + i];
    }
    double lim = INFINITY;
    if (du[o] < 0.0) lim = -u[o] / du[o];
    if (qa == 0.0) {
      if (qb < 0.0) lim = std::min(lim, -qc / (2.0 * qb));
    } else {
      const double disc = qb * qb - qa * qc;
      if (disc >= 0.0) {
        const double sq = std::sqrt(disc);
        // The roots without cancellation.
        const double t = -(qb + std::copysign(sq, qb));
        const double r1 = t / qa;
        const double r2 = t != 0.0 ? qc / t : INFINITY;
        if (r1 > 0.0) lim = std::min(lim, r1);
        if (r2 > 0.0) lim = std::min(lim, r2);
      }
    }
    a = std::min(a, std::max(lim, 0.0));
  }
  return a;
}

double ConicSolver::max_step(const Dir& d) const {
  double a = std::min(cone_step(pt_.s, d.s), cone_step(pt_.z, d.z));
  if (d.tau < 0.0) a = std::min(a, -pt_.tau / d.tau);
  if (d.kappa < 0.0) a = std::min(a, -pt_.kappa / d.kappa);
  return a;
}

// One predictor-corrector step from the point: the scaling, the factor,
// the solve for the column of τ and the two directions.
IpmStepEnd ConicSolver::step(double* alpha) {
  const int32_t n = p_.n;
  const int32_t pr = p_.a.rows;
  scaling();
  const int frc = factor();
  if (frc == 1) return IpmStepEnd::NoMemory;
  std::vector<double> rhs(static_cast<size_t>(n) + pr + m_), sol;
  for (int32_t j = 0; j < n; ++j) rhs[j] = -p_.c[j];
  for (int32_t i = 0; i < pr; ++i) rhs[n + i] = p_.b[i];
  for (int32_t k = 0; k < m_; ++k) rhs[n + pr + k] = p_.h[k];
  if (frc != 0 || !kkt_solve(rhs, sol)) return IpmStepEnd::Stalled;
  x1_.assign(sol.begin(), sol.begin() + n);
  y1_.assign(sol.begin() + n, sol.begin() + n + pr);
  z1_.assign(sol.begin() + n + pr, sol.end());
  Dir& aff = aff_;
  Dir& cor = cor_;
  std::vector<double>& rs = rs_;
  // Predictor.
  const double m0 = mu();
  jordan(lambda_, lambda_, rs);
  for (double& v : rs) v = -v;
  if (!direction(1.0, rs, -pt_.tau * pt_.kappa, &aff)) return IpmStepEnd::Stalled;
  const double aAff = std::min(1.0, max_step(aff));
  const double sigma = std::clamp(std::pow(1.0 - aAff, 3.0), 0.0, 1.0);
  // Corrector: centring towards σμ and the second-order term.
  times_w(aff.z, wdz_, false);
  times_w(aff.s, winvds_, true);
  jordan(winvds_, wdz_, tmp_);
  jordan(lambda_, lambda_, rs);
  for (int32_t k = 0; k < m_; ++k) rs[k] = -rs[k] - tmp_[k];
  for (int32_t k = 0; k < p_.orthant; ++k) rs[k] += sigma * m0;
  for (int32_t o : coneStart_) rs[o] += sigma * m0;
  if (!direction(1.0 - sigma, rs, sigma * m0 - pt_.tau * pt_.kappa - aff.tau * aff.kappa, &cor))
    return IpmStepEnd::Stalled;
  const double a = std::min(1.0, kStepFraction * max_step(cor));
  for (int32_t j = 0; j < n; ++j) pt_.x[j] += a * cor.x[j];
  for (int32_t i = 0; i < pr; ++i) pt_.y[i] += a * cor.y[i];
  for (int32_t k = 0; k < m_; ++k) {
    pt_.s[k] += a * cor.s[k];
    pt_.z[k] += a * cor.z[k];
  }
  pt_.tau += a * cor.tau;
  pt_.kappa += a * cor.kappa;
  *alpha = a;
  return IpmStepEnd::Taken;
}

ConicOutcome ConicSolver::run() {
  ConicOutcome out;
  const int32_t n = p_.n;
  const int32_t pr = p_.a.rows;
  const int rc = setup();
  if (rc != 0) {
    out.status = rc == 1 ? IpmStatus::NoMemory : IpmStatus::Failed;
    return out;
  }
  normB_ = inf_norm(p_.b);
  normC_ = inf_norm(p_.c);
  normH_ = inf_norm(p_.h);
  // Start: x = 0, y = 0, s = z = the cone's unit, τ = κ = 1.
  pt_.x.assign(n, 0.0);
  pt_.y.assign(pr, 0.0);
  pt_.s.assign(m_, 0.0);
  pt_.z.assign(m_, 0.0);
  for (int32_t k = 0; k < p_.orthant; ++k) pt_.s[k] = pt_.z[k] = 1.0;
  for (int32_t o : coneStart_) pt_.s[o] = pt_.z[o] = 1.0;
  pt_.tau = pt_.kappa = 1.0;
  ipm_iterate(*this, ctl_, accept_, &out);
  return out;
}

}  // namespace

ConicOutcome ipm_conic_solve(const ConicProblem& problem, const IpmControl& control,
                             double objSign, double objConst, const ConicAccept& accept) {
  try {
    ConicSolver solver(problem, control, objSign, objConst, accept);
    return solver.run();
  } catch (const std::bad_alloc&) {
    ConicOutcome out;
    out.status = IpmStatus::NoMemory;
    return out;
  }
}
