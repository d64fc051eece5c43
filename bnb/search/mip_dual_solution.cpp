// The duals, reduced costs, basis and slacks of a MIP solution. The search
// keeps primal values only; the rest comes from the continuous model that
// remains when the integer columns are held at their incumbent values.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "bnb/search/mip_dual_solution.h"
#include "clib/base/bnbsolve_params.h"
#include "clib/base/model.h"
#include "clib/base/query_links.h"
#include "quorv.h"
#include "clib/base/qverr.h"

namespace {

constexpr int kSolved = QV_STATUS_GLOBAL_OPTIMUM;
constexpr int kBasic = QV_STATUS_OPTIMUM;
constexpr int kLocal7 = 7;  // a local solve's optimum without a dual check
constexpr int kFeas8 = QV_STATUS_LOCAL_OPTIMUM;
constexpr int kCutoff10 = QV_STATUS_CUTOFF;
constexpr int kUnsolvedBasis = 13;  // the solve left no usable basis

bool mip_point_usable(const MipSolution* mip) {
  const int32_t s = mip->MIPstatus;
  return s == QV_STATUS_GLOBAL_OPTIMUM || s == QV_STATUS_FEASIBLE || s == QV_STATUS_LOCAL_OPTIMUM;
}

bool has_quadratic(const QuorvModel* m) { return m->numQcNonzeros > 0; }
bool has_nonlinear_rows(const QuorvModel* m) {
  return m->numNlpNonzeros > 0 || m->numNlpObjNonzeros > 0 ||
         (m->instr != nullptr && m->instrLoaded != 0);
}

// New bounds of one integer column held near its MIP value v.
void fixed_bounds(bool linear, double v, double e, double feasTol, double* lo, double* up) {
  if (linear) {
    const double n0 = std::trunc(std::fabs(v) + e);
    const double n = v < 0 ? -n0 : n0;
    if (std::fabs(std::fabs(v) - n0) < feasTol) {
      *lo = n;
      *up = n;
    } else {
      *lo = std::min(n, v);
      *up = std::max(n, v);
    }
  } else {
    const double n = std::trunc(v + e);
    *lo = std::min(v, n - e);
    *up = std::max(v, n + e);
  }
}

// A nonbasic fixed column takes its status from its value against the bounds
// it had before it was held.
int32_t fixed_status(double x, double lo, double up, double t) {
  if (std::fabs(x - lo) < t) return QV_BASTYPE_ATLO;
  if (std::fabs(x - up) < t) return QV_BASTYPE_ATUP;
  return QV_BASTYPE_SBAS;
}

struct SavedParams {
  double feasTol = 0, nlpFeasTol = 0;
  int prep = 0, scale = 0, nlpPrelevel = 0;
  void save(QuorvModel* m) {
    QVgetModelDouParameter(m, QV_DPARAM_SOLVER_FEASTOL, &feasTol);
    QVgetModelDouParameter(m, QV_DPARAM_NLP_FEASTOL, &nlpFeasTol);
    QVgetModelIntParameter(m, QV_IPARAM_SPLEX_PREP, &prep);
    QVgetModelIntParameter(m, QV_IPARAM_SPLEX_SCALE, &scale);
    QVgetModelIntParameter(m, QV_IPARAM_NLP_PRELEVEL, &nlpPrelevel);
  }
  void restore(QuorvModel* m) const {
    QVsetModelDouParameter(m, QV_DPARAM_SOLVER_FEASTOL, feasTol);
    QVsetModelDouParameter(m, QV_DPARAM_NLP_FEASTOL, nlpFeasTol);
    QVsetModelIntParameter(m, QV_IPARAM_SPLEX_PREP, prep);
    QVsetModelIntParameter(m, QV_IPARAM_SPLEX_SCALE, scale);
    QVsetModelIntParameter(m, QV_IPARAM_NLP_PRELEVEL, nlpPrelevel);
  }
};

// Re-solves the continuous model; returns the model status of the last solve
// and relaxes *statusTol to a feasibility tolerance that a retry loosened.
int resolve(QuorvModel* m, const SavedParams& saved, const double* mipX, double* statusTol) {
  int status = 0;
  if (!has_quadratic(m) && !has_nonlinear_rows(m)) {
    int topopt = 0;
    QVgetModelIntParameter(m, QV_IPARAM_MIP_TOPOPT, &topopt);
    QVoptimize(m, topopt, &status);
    if (status != kSolved && status != kBasic) {
      const double relaxed = std::min(10.0 * saved.feasTol, 1e-5);
      if (status == 6) {
        QVsetModelIntParameter(m, QV_IPARAM_SPLEX_PREP, 0);
        QVsetModelDouParameter(m, QV_DPARAM_SOLVER_FEASTOL, relaxed);
        *statusTol = relaxed;
        QVoptimize(m, topopt, &status);
      } else if (status == 3 || status == 4 || status == 11) {
        QVsetModelIntParameter(m, QV_IPARAM_SPLEX_SCALE, 0);
        QVsetModelDouParameter(m, QV_DPARAM_SOLVER_FEASTOL, relaxed);
        *statusTol = relaxed;
        QVoptimize(m, topopt, &status);
      }
      QVsetModelIntParameter(m, QV_IPARAM_SPLEX_SCALE, saved.scale);
      if (status == 3 || status == 4 || status == 11)
        QVoptimize(m, topopt == 0 ? 2 : 0, &status);
    }
    return status;
  }
  if (!has_nonlinear_rows(m)) {
    QVoptimize(m, 3, &status);
    return status;
  }
  QVfreeSolverMemory(m);
  const int32_t n = m->numCols;
  std::vector<double> start;
  const bool hadStart = m->startPoint != nullptr;
  if (hadStart) start.assign(m->startPoint, m->startPoint + n);
  QVloadVarStartPoint(m, mipX);
  QVsetModelIntParameter(m, QV_IPARAM_NLP_PRELEVEL, 0);
  QVoptimize(m, 4, &status);
  if (status != QV_STATUS_FEASIBLE && status != kLocal7 && status != kFeas8) {
    if (status == 6) {
      QVsetModelIntParameter(m, QV_IPARAM_SPLEX_PREP, 0);
      QVoptimize(m, 4, &status);
    } else if (status == 3 || status == 4 || status == 9 || status == 11) {
      const double relaxed = std::min(10.0 * saved.nlpFeasTol, 1e-4);
      QVsetModelDouParameter(m, QV_DPARAM_NLP_FEASTOL, relaxed);
      *statusTol = relaxed;
      QVoptimize(m, 4, &status);
    }
  }
  if (hadStart)
    QVloadVarStartPoint(m, start.data());
  else
    QVloadVarStartPoint(m, nullptr);
  return status;
}

// The integer columns held near a point and the continuous model that
// remains re-solved; restore() gives back the columns' bounds, the saved
// parameters and the model's LP and MIP solution records.
class HeldIntegers {
 public:
  explicit HeldIntegers(QuorvModel* m) : m_(m), lpRecord_(m->sol), mipRecord_(m->mipsol) {}
  // Reads the bounds, detaches both records and holds every non-'C' column
  // near its value in x (read before the records are detached). 0, 2001 or
  // 2015 (bounds not readable).
  int hold(const double* x, double e) {
    const int32_t n = m_->numCols;
    std::vector<char> types;
    try {
      lower.resize(n);
      upper.resize(n);
      fixedCols.reserve(n);
      types.assign(static_cast<size_t>(n) + 1, 'C');
    } catch (const std::bad_alloc&) {
      return QVERR_NO_MEMORY;
    }
    if (QVgetLPData(m_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, lower.data(), upper.data()) != QVERR_OK)
      return QVERR_INTERNAL;
    // The re-solve makes its own records; the caller's must survive it.
    m_->sol = nullptr;
    m_->mipsol = nullptr;
    held_ = true;
    if (m_->colTypes != nullptr) QVgetVarType(m_, types.data());
    const bool linear = !has_quadratic(m_) && !has_nonlinear_rows(m_);
    const double feasTol = m_->MIPPam != nullptr ? m_->MIPPam->feasTol : 1e-7;
    std::vector<double> fixLo, fixUp;
    for (int32_t j = 0; j < n; ++j) {
      if (types[j] == 'C') continue;
      double lo = 0, up = 0;
      fixed_bounds(linear, x[j], e, feasTol, &lo, &up);
      fixedCols.push_back(j);
      fixLo.push_back(std::clamp(lo, lower[j], upper[j]));
      fixUp.push_back(std::clamp(up, lower[j], upper[j]));
    }
    if (!fixedCols.empty()) {
      const int k = static_cast<int>(fixedCols.size());
      QVmodifyLowerBounds(m_, k, fixedCols.data(), fixLo.data());
      QVmodifyUpperBounds(m_, k, fixedCols.data(), fixUp.data());
    }
    saved_.save(m_);
    return QVERR_OK;
  }
  // The re-solve's model status; *statusTol as resolve() leaves it.
  int solve(const double* x, double* statusTol) { return resolve(m_, saved_, x, statusTol); }
  void restore() {
    if (!held_) return;
    held_ = false;
    QVfreeSolverMemory(m_);
    model_free_solution(m_);
    const int k = static_cast<int>(fixedCols.size());
    if (k > 0) {
      std::vector<double> lo(k), up(k);
      for (int i = 0; i < k; ++i) {
        lo[i] = lower[fixedCols[i]];
        up[i] = upper[fixedCols[i]];
      }
      QVmodifyLowerBounds(m_, k, fixedCols.data(), lo.data());
      QVmodifyUpperBounds(m_, k, fixedCols.data(), up.data());
    }
    saved_.restore(m_);
    // A bound edit may have made a fresh MIP record; the caller's replaces it.
    if (m_->mipsol != nullptr && m_->mipsol != mipRecord_) model_free_mip_solution(m_);
    if (m_->sol != nullptr && m_->sol != lpRecord_) model_free_solution(m_);
    m_->sol = lpRecord_;
    m_->mipsol = mipRecord_;
  }

  std::vector<double> lower, upper;  // the columns' bounds at entry
  std::vector<int> fixedCols;

 private:
  QuorvModel* m_;
  LpSolution* lpRecord_;
  MipSolution* mipRecord_;
  SavedParams saved_;
  bool held_ = false;
};

// The last error of the re-solve that ends the call: any but 0 and 2019.
int resolve_error(QuorvModel* m) {
  int lastError = 0;
  QVgetInfo(m, QV_IINFO_ERR_OPTIM, &lastError);
  return lastError != 0 && lastError != QVERR_NUMERIC ? lastError : 0;
}

int dual_mip_solution(QuorvModel* m, double* primal, double* dual, double* redcost,
                      int* colStatus, int* rowStatus) {
  double t = 1e-7;
  double e = 1e-6;
  QVgetModelDouParameter(m, QV_DPARAM_SOLVER_FEASTOL, &t);
  QVgetModelDouParameter(m, QV_DPARAM_MIP_INTTOL, &e);
  MipSolution* mipRecord = m->mipsol;
  HeldIntegers held(m);
  QVfreeSolverMemory(m);
  if (mipRecord == nullptr || !mip_point_usable(mipRecord) || mipRecord->x == nullptr)
    return QVERR_NOT_AVAILABLE;

  const int32_t n = m->numCols;
  const int32_t rows = m->numRows;
  const double* x = mipRecord->x;
  if (const int rc = held.hold(x, e); rc != QVERR_OK) return rc;
  const std::vector<double>& lower = held.lower;
  const std::vector<double>& upper = held.upper;
  const std::vector<int>& fixedCols = held.fixedCols;
  const int nFixed = static_cast<int>(fixedCols.size());
  const int status = held.solve(x, &t);

  int rc = QVERR_OK;
  const int lastError = resolve_error(m);
  const bool wantBasis = colStatus != nullptr && rowStatus != nullptr;
  auto corrected_basis = [&]() {
    QVgetBasis(m, colStatus, rowStatus);
    for (int k = 0; k < nFixed; ++k) {
      const int j = fixedCols[k];
      if (colStatus[j] < 0) {
        double v = x[j];
        if (m->sol != nullptr && m->sol->x != nullptr) v = m->sol->x[j];
        colStatus[j] = fixed_status(v, lower[j], upper[j], t);
      }
    }
  };
  auto write_values = [&]() {
    if (primal != nullptr) QVgetPrimalSolution(m, primal);
    if (redcost != nullptr) QVgetReducedCosts(m, redcost);
    if (dual != nullptr) QVgetDualSolution(m, dual);
  };
  if (lastError != 0) {
    rc = lastError;
  } else if (status == kSolved || status == kLocal7 || status == kFeas8) {
    write_values();
    if (wantBasis) {
      int basisStatus = 0;
      QVgetSolutionInfo(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        &basisStatus, nullptr, nullptr, nullptr, nullptr);
      if (basisStatus == kUnsolvedBasis) {
        std::vector<double> xs(n), slacks(rows);
        QVgetPrimalSolution(m, xs.data());
        QVgetSlacks(m, slacks.data());
        for (int32_t j = 0; j < n; ++j) colStatus[j] = fixed_status(xs[j], lower[j], upper[j], t);
        for (int32_t i = 0; i < rows; ++i) {
          const char type = m->rowTypes != nullptr ? m->rowTypes[i] : 'N';
          const double s = slacks[i];
          if (type == 'E')
            rowStatus[i] = QV_BASTYPE_ATLO;
          else if (type == 'G')
            rowStatus[i] = s < -t ? QV_BASTYPE_SBAS : QV_BASTYPE_ATLO;
          else if (type == 'L')
            rowStatus[i] = s > t ? QV_BASTYPE_SBAS : QV_BASTYPE_ATLO;
        }
      } else {
        corrected_basis();
      }
    }
  } else if (status == kBasic) {
    if (wantBasis) corrected_basis();
    write_values();
  } else if (status == kCutoff10) {
    rc = QVERR_OK;
  } else {
    rc = QVERR_NUMERIC;
  }
  held.restore();
  return rc;
}

}  // namespace

extern "C" int QVgetDualMIPsolution(QuorvModel* model, double* primal, double* dual,
                                    double* redcost, int* colStatus, int* rowStatus) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  if (MipDualSolver standIn = query_links_mip_dual_solver(); standIn != nullptr)
    return standIn(model, primal, dual, redcost, colStatus, rowStatus);
  int rc = QVERR_INTERNAL;
  try {
    rc = dual_mip_solution(model, primal, dual, redcost, colStatus, rowStatus);
  } catch (const std::bad_alloc&) {
    rc = QVERR_NO_MEMORY;
  } catch (...) {
    rc = QVERR_INTERNAL;
  }
  QVfreeSolverMemory(model);
  return rc;
}

extern "C" int QVgetMIPSlacks(QuorvModel* model, double* slacks) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  const MipSolution* mip = model->mipsol;
  if (mip == nullptr || !mip_point_usable(mip) || mip->x == nullptr) return QVERR_NOT_AVAILABLE;
  if (slacks == nullptr) return QVERR_NULL_POINTER;
  try {
    int32_t errors = 0;
    // Evaluation errors leave the row's value as computed; they are not reported.
    QVcalSlacks(model, mip->x, slacks, &errors, 0, 0);
  } catch (...) {
    return QVERR_INTERNAL;
  }
  return QVERR_OK;
}

namespace {

// The fix-resolve-restore with the integer columns held near their values
// in x by the rounding allowance e.
int resolve_held(QuorvModel* model, double* x, int* status, double e) {
  *status = QV_STATUS_UNKNOWN;
  HeldIntegers held(model);
  QVfreeSolverMemory(model);
  int rc = held.hold(x, e);
  if (rc == QVERR_OK) {
    double t = 0;
    const int s = held.solve(x, &t);
    rc = resolve_error(model);
    if (rc == QVERR_OK) {
      *status = s;
      if (s == kSolved || s == kBasic || s == QV_STATUS_FEASIBLE || s == kLocal7 || s == kFeas8)
        QVgetPrimalSolution(model, x);
      else if (s != kCutoff10)
        rc = QVERR_NUMERIC;
    }
  }
  held.restore();
  QVfreeSolverMemory(model);
  return rc;
}

}  // namespace

int bnbsolve_resolve_with_fixed_integers(QuorvModel* model, double* x, int* status) {
  double e = 1e-6;
  QVgetModelDouParameter(model, QV_DPARAM_MIP_INTTOL, &e);
  return resolve_held(model, x, status, e);
}

int bnbsolve_resolve_with_integers_at(QuorvModel* model, double* x, int* status) {
  const int32_t n = model->numCols;
  if (model->colTypes != nullptr)
    for (int32_t j = 0; j < n; ++j)
      if (model->colTypes[j] != 'C') x[j] = std::round(x[j]);
  // With the values integral and no allowance the columns are held at them.
  return resolve_held(model, x, status, 0.0);
}
