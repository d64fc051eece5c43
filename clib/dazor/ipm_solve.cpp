// The homogeneous self-dual interior-point method. In the form's terms the
// embedding is
//
//   A x − b τ = 0,  x_U + s − u τ = 0,  Aᵀy − w + z − c τ = 0,
//   −cᵀx + bᵀy − uᵀw − κ = 0,  x, z, s, w, τ, κ ≥ 0 (free x: z = 0),
//
// and each Newton step reduces its residuals by the factor 1 − η while the
// complementarity products x·z, s·w and τ·κ move towards σμ. After the
// reduction to the normal equations one factorization serves three solves:
// the column of τ, the predictor and the corrector.
#include "clib/dazor/ipm_solve.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "clib/dazor/ipm_iterate.h"
#include "clib/dazor/ipm_normal.h"

namespace {

// Primal regularisation of free columns (their Θ is 1/ρ).
constexpr double kFreeRegularisation = 1e-8;
// Refinement of the reduced solves: at most kRefineSteps, each one while
// the primal residual of the step falls at least by kRefineGain and lies
// above kRefineShare of the right-hand side (or of the primal tolerance).
constexpr int kRefineSteps = 3;
constexpr double kRefineGain = 0.5;
constexpr double kRefineShare = 1e-3;
// Fraction of the distance to the boundary that a step may go.
constexpr double kStepFraction = 0.995;

struct Direction {
  std::vector<double> x, z, s, w, y;
  double tau = 0.0;
  double kappa = 0.0;
};

class HsdSolver {
 public:
  HsdSolver(const IpmForm& f, const IpmControl& c) : f_(f), ctl_(c) {}
  IpmOutcome run();

  // What the shared iterations (ipm_iterate) ask of the method.
  void measure(IpmProgress* p) {
    residuals();
    progress_figures(p);
  }
  IpmPoint& point() { return pt_; }
  IpmStatus classify();
  IpmStepEnd step(double* alpha);
  int64_t factor_nonzeros() const { return normal_.factorNonzeros(); }

 private:
  void start();
  void residuals();
  void progress_figures(IpmProgress* p) const;
  bool boxed(int32_t j) const { return f_.type[j] == IPM_VAR_BOXED; }
  bool freeVar(int32_t j) const { return f_.type[j] == IPM_VAR_FREE; }
  void times_a(const std::vector<double>& x, std::vector<double>& out) const;
  void times_at(const std::vector<double>& y, std::vector<double>& out) const;
  double complementarity() const;
  int prepare_step();
  void reduced_solve(const std::vector<double>& rhat, const std::vector<double>& rho,
                     std::vector<double>& p, std::vector<double>& dx);
  void direction(double eta, const std::vector<double>& rxz, const std::vector<double>& rsw,
                 double rtk, Direction* d);
  double max_step(const Direction& d) const;

  const IpmForm& f_;
  const IpmControl& ctl_;
  IpmNormal normal_;
  IpmPoint pt_;
  // Residuals of the embedding.
  std::vector<double> r1_, r2_, r3_;
  double r4_ = 0.0;
  int32_t ncomp_ = 1;
  double normB_ = 0.0, normC_ = 0.0, normU_ = 0.0;
  // Per-iteration fragments of the reduced system.
  std::vector<double> theta_, chat_, ctil_, q_, dxq_;
  double qDen_ = 0.0;
  // The complementarity targets and the two directions of a step.
  std::vector<double> rxz_, rsw_;
  Direction aff_, cor_;
};

void HsdSolver::times_a(const std::vector<double>& x, std::vector<double>& out) const {
  out.assign(f_.m, 0.0);
  for (int32_t j = 0; j < f_.n; ++j) {
    const double v = x[j];
    if (v == 0.0) continue;
    for (int64_t e = f_.colBegin[j]; e < f_.colBegin[j + 1]; ++e) out[f_.rowIdx[e]] += f_.val[e] * v;
  }
}

void HsdSolver::times_at(const std::vector<double>& y, std::vector<double>& out) const {
  out.assign(f_.n, 0.0);
  for (int32_t j = 0; j < f_.n; ++j) {
    double t = 0.0;
    for (int64_t e = f_.colBegin[j]; e < f_.colBegin[j + 1]; ++e) t += f_.val[e] * y[f_.rowIdx[e]];
    out[j] = t;
  }
}

void HsdSolver::start() {
  const int32_t n = f_.n;
  pt_.x.assign(n, 1.0);
  pt_.z.assign(n, 1.0);
  pt_.s.assign(n, 0.0);
  pt_.w.assign(n, 0.0);
  pt_.y.assign(f_.m, 0.0);
  pt_.tau = 1.0;
  pt_.kappa = 1.0;
  ncomp_ = 1;
  for (int32_t j = 0; j < n; ++j) {
    if (freeVar(j)) {
      pt_.x[j] = 0.0;
      pt_.z[j] = 0.0;
      continue;
    }
    ++ncomp_;
    if (boxed(j)) {
      pt_.s[j] = 1.0;
      pt_.w[j] = 1.0;
      ++ncomp_;
    }
  }
  for (double v : f_.b) normB_ = std::max(normB_, std::fabs(v));
  for (double v : f_.c) normC_ = std::max(normC_, std::fabs(v));
  for (double v : f_.u) normU_ = std::max(normU_, std::fabs(v));
}

void HsdSolver::residuals() {
  const int32_t n = f_.n;
  times_a(pt_.x, r1_);
  for (int32_t i = 0; i < f_.m; ++i) r1_[i] = f_.b[i] * pt_.tau - r1_[i];
  r2_.assign(n, 0.0);
  std::vector<double> aty;
  times_at(pt_.y, aty);
  r3_.assign(n, 0.0);
  double cx = 0.0, by = 0.0, uw = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    if (boxed(j)) {
      r2_[j] = f_.u[j] * pt_.tau - pt_.x[j] - pt_.s[j];
      uw += f_.u[j] * pt_.w[j];
    }
    r3_[j] = f_.c[j] * pt_.tau - aty[j] + pt_.w[j] - pt_.z[j];
    cx += f_.c[j] * pt_.x[j];
  }
  for (int32_t i = 0; i < f_.m; ++i) by += f_.b[i] * pt_.y[i];
  r4_ = pt_.kappa + cx - by + uw;
}

double HsdSolver::complementarity() const {
  double sum = pt_.tau * pt_.kappa;
  for (int32_t j = 0; j < f_.n; ++j) sum += pt_.x[j] * pt_.z[j] + pt_.s[j] * pt_.w[j];
  return sum / ncomp_;
}

void HsdSolver::progress_figures(IpmProgress* p) const {
  double r1 = 0.0, r2 = 0.0, r3 = 0.0, cx = 0.0, by = 0.0, uw = 0.0;
  for (double v : r1_) r1 = std::max(r1, std::fabs(v));
  for (double v : r2_) r2 = std::max(r2, std::fabs(v));
  for (double v : r3_) r3 = std::max(r3, std::fabs(v));
  for (int32_t j = 0; j < f_.n; ++j) {
    cx += f_.c[j] * pt_.x[j];
    uw += f_.u[j] * pt_.w[j];
  }
  for (int32_t i = 0; i < f_.m; ++i) by += f_.b[i] * pt_.y[i];
  const double t = pt_.tau;
  const double pobj = cx / t;
  const double dobj = (by - uw) / t;
  p->pfeas = std::max(r1, r2) / t / (1.0 + std::max(normB_, normU_));
  p->dfeas = r3 / t / (1.0 + normC_);
  p->gap = std::fabs(pobj - dobj) / (1.0 + std::fabs(pobj));
  p->pobj = f_.objSign * (pobj + f_.objConst);
  p->dobj = f_.objSign * (dobj + f_.objConst);
  p->mu = complementarity();
}

// Whether the iterate is a certificate: a dual ray (Aᵀy − w + z ≈ 0 with
// bᵀy − uᵀw > 0) or a primal ray (A x ≈ 0, x_U + s ≈ 0 with cᵀx < 0), while
// τ has become small against κ.
IpmStatus HsdSolver::classify() {
  if (pt_.tau > kIpmRayLean * pt_.kappa) return IpmStatus::Failed;
  const int32_t n = f_.n;
  double by = 0.0, uw = 0.0, cx = 0.0;
  for (int32_t i = 0; i < f_.m; ++i) by += f_.b[i] * pt_.y[i];
  for (int32_t j = 0; j < n; ++j) {
    uw += f_.u[j] * pt_.w[j];
    cx += f_.c[j] * pt_.x[j];
  }
  const double dray = by - uw;
  if (dray > 0.0) {
    std::vector<double> aty;
    times_at(pt_.y, aty);
    double res = 0.0;
    for (int32_t j = 0; j < n; ++j) res = std::max(res, std::fabs(aty[j] - pt_.w[j] + pt_.z[j]));
    if (res <= ctl_.tolInfeas * dray * (1.0 + normC_) / (1.0 + normB_ + normU_) || res <= 1e-12 * dray)
      return IpmStatus::PrimalInfeasible;
  }
  if (cx < 0.0) {
    std::vector<double> ax;
    times_a(pt_.x, ax);
    double res = 0.0;
    for (double v : ax) res = std::max(res, std::fabs(v));
    for (int32_t j = 0; j < n; ++j)
      if (boxed(j)) res = std::max(res, std::fabs(pt_.x[j] + pt_.s[j]));
    if (res <= ctl_.tolInfeas * (-cx) * (1.0 + normB_ + normU_) / (1.0 + normC_) || res <= 1e-12 * -cx)
      return IpmStatus::DualInfeasible;
  }
  return IpmStatus::Failed;
}

// The reduced system −Θ⁻¹dx + Aᵀp = r̂, A dx = ρ through the normal
// equations: M p = A Θ r̂ + ρ, dx = Θ (Aᵀp − r̂). Near the end Θ spans
// twenty and more orders of magnitude, and forming dx loses the digits
// that A dx = ρ needs: Θ_j times the rounding of Aᵀp − r̂ for a column with
// a huge Θ_j is far larger than ρ, and the primal residual of the step then
// grows instead of falling. Each refinement step solves M δp = ρ − A dx
// and moves p by δp and dx by Θ Aᵀδp, which leaves the first equation as
// it was; it also takes the regularisation of M out of the step.
void HsdSolver::reduced_solve(const std::vector<double>& rhat, const std::vector<double>& rho,
                              std::vector<double>& p, std::vector<double>& dx) {
  const int32_t n = f_.n;
  const int32_t m = f_.m;
  std::vector<double> t(n), rhs, atp;
  for (int32_t j = 0; j < n; ++j) t[j] = theta_[j] * rhat[j];
  times_a(t, rhs);
  for (int32_t i = 0; i < m; ++i) rhs[i] += rho[i];
  normal_.solve(rhs, p);
  times_at(p, atp);
  dx.assign(n, 0.0);
  for (int32_t j = 0; j < n; ++j) dx[j] = theta_[j] * (atp[j] - rhat[j]);
  // A residual within kRefineShare of ρ, or of the primal tolerance in the
  // terms of the iterate, needs no refinement: the step still cuts the
  // primal residual by nearly the planned share.
  double rhoNorm = 0.0;
  for (double v : rho) rhoNorm = std::max(rhoNorm, std::fabs(v));
  const double tolScale = ctl_.tolPfeas * pt_.tau * (1.0 + std::max(normB_, normU_));
  const double enough = kRefineShare * std::max(rhoNorm, tolScale);
  std::vector<double> ax, dp, pLast, dxLast;
  double last = INFINITY;
  for (int step = 0;; ++step) {
    times_a(dx, ax);
    double res = 0.0;
    for (int32_t i = 0; i < m; ++i) {
      ax[i] = rho[i] - ax[i];
      res = std::max(res, std::fabs(ax[i]));
    }
    if (!(res < last)) {  // the last correction did not help: undo it
      p.swap(pLast);
      dx.swap(dxLast);
      break;
    }
    if (res <= enough || step == kRefineSteps || res > kRefineGain * last) break;
    last = res;
    pLast = p;
    dxLast = dx;
    normal_.solve(ax, dp);
    times_at(dp, atp);
    for (int32_t i = 0; i < m; ++i) p[i] += dp[i];
    for (int32_t j = 0; j < n; ++j) dx[j] += theta_[j] * atp[j];
  }
}

// Θ, the scaled costs and the solve for the column of τ, once per iteration.
int HsdSolver::prepare_step() {
  const int32_t n = f_.n;
  theta_.assign(n, 0.0);
  chat_.assign(n, 0.0);
  ctil_.assign(n, 0.0);
  for (int32_t j = 0; j < n; ++j) {
    double inv = freeVar(j) ? kFreeRegularisation : pt_.z[j] / pt_.x[j];
    double uws = 0.0;
    if (boxed(j)) {
      inv += pt_.w[j] / pt_.s[j];
      uws = f_.u[j] * pt_.w[j] / pt_.s[j];
    }
    theta_[j] = 1.0 / inv;
    chat_[j] = f_.c[j] - uws;
    ctil_[j] = f_.c[j] + uws;
  }
  const int rc = normal_.factor(theta_);
  if (rc != IPM_NORMAL_OK) return rc;
  // M q = A Θ ĉ + b; dxq = Θ (Aᵀq − ĉ).
  reduced_solve(chat_, f_.b, q_, dxq_);
  double den = pt_.kappa / pt_.tau;
  for (int32_t j = 0; j < n; ++j) {
    den -= ctil_[j] * dxq_[j];
    if (boxed(j)) den += f_.u[j] * f_.u[j] * pt_.w[j] / pt_.s[j];
  }
  for (int32_t i = 0; i < f_.m; ++i) den += f_.b[i] * q_[i];
  qDen_ = den;
  return IPM_NORMAL_OK;
}

void HsdSolver::direction(double eta, const std::vector<double>& rxz,
                          const std::vector<double>& rsw, double rtk, Direction* d) {
  const int32_t n = f_.n;
  const int32_t m = f_.m;
  std::vector<double> rhat(n), rho(m), p;
  for (int32_t j = 0; j < n; ++j) {
    double v = eta * r3_[j];
    if (!freeVar(j)) v -= rxz[j] / pt_.x[j];
    if (boxed(j)) v += (rsw[j] - eta * pt_.w[j] * r2_[j]) / pt_.s[j];
    rhat[j] = v;
  }
  for (int32_t i = 0; i < m; ++i) rho[i] = eta * r1_[i];
  reduced_solve(rhat, rho, p, d->x);
  double num = eta * r4_ + rtk / pt_.tau;
  for (int32_t j = 0; j < n; ++j) {
    num += ctil_[j] * d->x[j];
    if (boxed(j)) num += f_.u[j] * (rsw[j] - eta * pt_.w[j] * r2_[j]) / pt_.s[j];
  }
  for (int32_t i = 0; i < m; ++i) num -= f_.b[i] * p[i];
  const double dtau = num / qDen_;
  d->tau = dtau;
  d->y.resize(m);
  for (int32_t i = 0; i < m; ++i) d->y[i] = p[i] + q_[i] * dtau;
  d->z.assign(n, 0.0);
  d->s.assign(n, 0.0);
  d->w.assign(n, 0.0);
  for (int32_t j = 0; j < n; ++j) {
    d->x[j] += dxq_[j] * dtau;
    if (!freeVar(j)) d->z[j] = (rxz[j] - pt_.z[j] * d->x[j]) / pt_.x[j];
    if (boxed(j)) {
      d->s[j] = eta * r2_[j] - d->x[j] + f_.u[j] * dtau;
      d->w[j] = (rsw[j] - pt_.w[j] * d->s[j]) / pt_.s[j];
    }
  }
  d->kappa = (rtk - pt_.kappa * dtau) / pt_.tau;
}

double HsdSolver::max_step(const Direction& d) const {
  double a = 1.0;
  auto limit = [&a](double v, double dv) {
    if (dv < 0.0) a = std::min(a, -v / dv);
  };
  for (int32_t j = 0; j < f_.n; ++j) {
    if (freeVar(j)) continue;
    limit(pt_.x[j], d.x[j]);
    limit(pt_.z[j], d.z[j]);
    if (boxed(j)) {
      limit(pt_.s[j], d.s[j]);
      limit(pt_.w[j], d.w[j]);
    }
  }
  limit(pt_.tau, d.tau);
  limit(pt_.kappa, d.kappa);
  return a;
}

// One predictor-corrector step from the point.
IpmStepEnd HsdSolver::step(double* alpha) {
  const int32_t n = f_.n;
  const int rc = prepare_step();
  if (rc == IPM_NORMAL_NO_MEMORY) return IpmStepEnd::NoMemory;
  if (rc != IPM_NORMAL_OK) return IpmStepEnd::Stalled;
  std::vector<double>& rxz = rxz_;
  std::vector<double>& rsw = rsw_;
  Direction& aff = aff_;
  Direction& cor = cor_;
  // Predictor: the affine-scaling direction.
  const double mu = complementarity();
  for (int32_t j = 0; j < n; ++j) {
    rxz[j] = freeVar(j) ? 0.0 : -pt_.x[j] * pt_.z[j];
    rsw[j] = boxed(j) ? -pt_.s[j] * pt_.w[j] : 0.0;
  }
  direction(1.0, rxz, rsw, -pt_.tau * pt_.kappa, &aff);
  const double aAff = max_step(aff);
  double muAff = (pt_.tau + aAff * aff.tau) * (pt_.kappa + aAff * aff.kappa);
  for (int32_t j = 0; j < n; ++j) {
    muAff += (pt_.x[j] + aAff * aff.x[j]) * (pt_.z[j] + aAff * aff.z[j]);
    if (boxed(j)) muAff += (pt_.s[j] + aAff * aff.s[j]) * (pt_.w[j] + aAff * aff.w[j]);
  }
  muAff /= ncomp_;
  const double sigma = std::clamp(std::pow(muAff / mu, 3.0), 0.0, 1.0);
  // Corrector: centring towards σμ and the second-order term.
  for (int32_t j = 0; j < n; ++j) {
    rxz[j] = freeVar(j) ? 0.0 : sigma * mu - pt_.x[j] * pt_.z[j] - aff.x[j] * aff.z[j];
    rsw[j] = boxed(j) ? sigma * mu - pt_.s[j] * pt_.w[j] - aff.s[j] * aff.w[j] : 0.0;
  }
  direction(1.0 - sigma, rxz, rsw, sigma * mu - pt_.tau * pt_.kappa - aff.tau * aff.kappa, &cor);
  const double a = std::min(1.0, kStepFraction * max_step(cor));
  for (int32_t j = 0; j < n; ++j) {
    pt_.x[j] += a * cor.x[j];
    pt_.z[j] += a * cor.z[j];
    pt_.s[j] += a * cor.s[j];
    pt_.w[j] += a * cor.w[j];
  }
  for (int32_t i = 0; i < f_.m; ++i) pt_.y[i] += a * cor.y[i];
  pt_.tau += a * cor.tau;
  pt_.kappa += a * cor.kappa;
  *alpha = a;
  return IpmStepEnd::Taken;
}

IpmOutcome HsdSolver::run() {
  IpmOutcome out;
  start();
  int rc = normal_.setup(f_);
  if (rc != IPM_NORMAL_OK) {
    out.status = rc == IPM_NORMAL_NO_MEMORY ? IpmStatus::NoMemory : IpmStatus::Failed;
    return out;
  }
  out.denseColumns = normal_.denseColumns();
  rxz_.assign(f_.n, 0.0);
  rsw_.assign(f_.n, 0.0);
  ipm_iterate(*this, ctl_, std::function<bool(const IpmPoint&)>(), &out);
  return out;
}

}  // namespace

IpmOutcome ipm_solve(const IpmForm& form, const IpmControl& control) {
  try {
    HsdSolver solver(form, control);
    return solver.run();
  } catch (const std::bad_alloc&) {
    IpmOutcome out;
    out.status = IpmStatus::NoMemory;
    return out;
  }
}
