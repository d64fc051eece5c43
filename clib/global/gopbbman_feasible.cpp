// The interval and value tests of a point.
#include "gopbbman_feasible.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "clib/nlp/instr_data.h"
#include "clib/base/nlp_params.h"
#include "clib/base/spx_params.h"
#include "gopbbman_eval.h"

namespace {

// Row tolerances of the value test for models with nonlinear data: loose
// when a huge coefficient sits in an equality, looser when the objective is
// not constant over the bounds.
constexpr double kTolHugeCoef = 0.1;
constexpr double kHugeCoef = 1e10;
constexpr double kTolNonconstObj = 0.005;
constexpr double kTolConstObj = 1e-4;

const double* selected_point(const QuorvModel* m, int32_t selector) {
  if (selector == GOP_POINT_GOP) return m->gopsol != nullptr ? m->gopsol->x : nullptr;
  if (selector == GOP_POINT_MIP) return m->mipsol != nullptr ? m->mipsol->x : nullptr;
  return m->sol != nullptr ? m->sol->x : nullptr;
}

bool has_nonlinear_data(const QuorvModel* m) {
  return m->numNlpNonzeros != 0 || m->numNlpObjNonzeros != 0;
}

bool has_integers(const VariableTable& v) {
  for (int32_t i = 0; i < v.count; ++i)
    if (v.types != nullptr && v.types[i] != 'C') return true;
  return false;
}

// The integrality step of the interval test: within flttol of an integer,
// and a binary within [0, 1].
bool integral(const VariableTable& v, const double* x, int32_t n, double t) {
  if (v.types == nullptr) return true;
  for (int32_t i = 0; i < n && i < v.count; ++i) {
    const char type = v.types[i];
    if (type == 'C') continue;
    const double x0 = x[i];
    double p = 0.0;
    if (std::fabs(x0) > t) p = std::trunc(x0 > 0 ? x0 + t : x0 - t);
    if (!(std::fabs(x0 - p) <= t)) return false;
    if (type == 'B' && (p <= -t || p >= 1 + t)) return false;
  }
  return true;
}

// Every row of the constraint code over [l, u]; rows whose range cannot be
// evaluated count as violated.
bool rows_pass(QuorvModel* m, const double* l, const double* u, double above, double below) {
  const CodeBuffer& c = m->instr->constraints;
  for (int32_t j = 0; j < c.rowCount; ++j) {
    if (c.kind[j] == 'N') continue;
    double lo = 0.0;
    double hi = 0.0;
    if (!gopbbman_row_range(m, GOP_LIST_CONSTRAINTS, j, l, u, &lo, &hi)) return false;
    if (gopbbman_range_violates(c.kind[j], lo, hi, above, below)) return false;
  }
  return true;
}

// Box vectors over every column the interpreter reads: the point's columns
// as the caller sets them, further variables at their bounds.
struct BoxVectors {
  double* l = nullptr;
  double* u = nullptr;
  int32_t n = 0;
  bool make(const QuorvModel* m) {
    const VariableTable& v = m->instr->variables;
    n = std::max(m->numCols, v.count);
    if (mem_malloc_doubles(&l, n, "gopbbman", __LINE__) != QVERR_OK ||
        mem_malloc_doubles(&u, n, "gopbbman", __LINE__) != QVERR_OK)
      return false;
    for (int32_t i = 0; i < n; ++i) {
      l[i] = i < v.count ? v.lower[i] : -MODEL_NUMBER_INFINITY;
      u[i] = i < v.count ? v.upper[i] : MODEL_NUMBER_INFINITY;
    }
    return true;
  }
  ~BoxVectors() {
    mem_release(&l);
    mem_release(&u);
  }
};

// Magnitude of row j at x by which its violation is measured: the larger of
// 1, its right-hand side and, for a linear row, its largest term.
std::vector<double> row_scales(const QuorvModel* m, const double* x) {
  const CodeBuffer& c = m->instr->constraints;
  std::vector<double> s(static_cast<size_t>(c.rowCount), 1.0);
  for (int32_t j = 0; j < c.rowCount && j < m->numRows; ++j)
    if (m->rhs != nullptr) s[static_cast<size_t>(j)] = std::max(1.0, std::fabs(m->rhs[j]));
  if (m->colStart == nullptr || m->rowIndex == nullptr || m->aValues == nullptr) return s;
  for (int32_t i = 0; i < m->numCols; ++i) {
    const int32_t b = m->colStart[i];
    const int32_t e = m->colLen != nullptr ? b + m->colLen[i] : m->colStart[i + 1];
    for (int32_t k = b; k < e; ++k) {
      const int32_t j = m->rowIndex[k];
      if (j < 0 || j >= c.rowCount || (c.nonlinear != nullptr && c.nonlinear[j] != 0)) continue;
      double& sj = s[static_cast<size_t>(j)];
      sj = std::max(sj, std::fabs(m->aValues[k] * x[i]));
    }
  }
  return s;
}

// Row values of a model whose lists are not kept for evaluation (a model
// loaded without nonlinear or quadratic terms): its linear rows computed
// from the matrix, left side minus right-hand side. Empty when the model
// has lists to evaluate or terms the matrix does not hold.
std::vector<double> linear_row_values(const QuorvModel* m, const double* x) {
  if (m->instrLoaded != 0 || m->numQcNonzeros != 0 || has_nonlinear_data(m) ||
      m->colStart == nullptr || m->rowIndex == nullptr || m->aValues == nullptr ||
      m->rhs == nullptr)
    return {};
  std::vector<double> v(static_cast<size_t>(m->numRows), 0.0);
  for (int32_t i = 0; i < m->numCols; ++i) {
    const int32_t b = m->colStart[i];
    const int32_t e = m->colLen != nullptr ? b + m->colLen[i] : m->colStart[i + 1];
    for (int32_t k = b; k < e; ++k)
      if (m->rowIndex[k] >= 0 && m->rowIndex[k] < m->numRows)
        v[static_cast<size_t>(m->rowIndex[k])] += m->aValues[k] * x[i];
  }
  for (int32_t j = 0; j < m->numRows; ++j) v[static_cast<size_t>(j)] -= m->rhs[j];
  return v;
}

bool out_of_sense(char kind, double v, double tol) {
  return (kind == 'E' && std::fabs(v) > tol) || (kind == 'L' && v > tol) ||
         (kind == 'G' && v < -tol);
}

}  // namespace

int gopbbman_is_point_feasible(QuorvModel* model, int32_t selector) {
  const double* x = selected_point(model, selector);
  if (x == nullptr || model->instr == nullptr) return 0;
  const double t = model->GOPPam->fltTol;
  const double d = model->GOPPam->boxTol;
  const VariableTable& v = model->instr->variables;
  const int32_t n = std::min(model->numCols, v.count);
  BoxVectors box;
  if (!box.make(model)) return QVERR_NO_MEMORY;
  // Integrality is tested whenever the model has integer variables, and the
  // bounds always: a point outside them is no solution, whatever its rows.
  if (has_integers(v) && !integral(v, x, n, t)) return 0;
  for (int32_t i = 0; i < n; ++i) {
    const double w = d * std::max(1.0, std::fabs(x[i]));
    if (!(x[i] >= v.lower[i] - w && x[i] <= v.upper[i] + w)) return 0;
    box.l[i] = x[i] - w;
    box.u[i] = x[i] + w;
  }
  return rows_pass(model, box.l, box.u, 0.0, 0.0) ? 1 : 0;
}

int gopbbman_point_violation(QuorvModel* model, int32_t selector, int32_t* index,
                             double* amount) {
  return gopbbman_point_violation_at(model, selected_point(model, selector), index, amount);
}

int gopbbman_point_violation_at(QuorvModel* model, const double* x, int32_t* index,
                                double* amount) {
  int32_t at = -1;
  double worst = 0.0;
  int result = 1;
  const auto report = [&](int r, int32_t i, double a) {
    if (index != nullptr) *index = i;
    if (amount != nullptr) *amount = a;
    return r;
  };
  if (x == nullptr || model->instr == nullptr) return report(0, -1, MODEL_NUMBER_INFINITY);
  const InstructionData& data = *model->instr;
  const VariableTable& v = data.variables;
  const CodeBuffer& c = data.constraints;
  const double feasTol = model->NLPPam->NLP_FEASTOL;
  const bool nonlinear = has_nonlinear_data(model);

  // Row tolerance. A model without nonlinear data is held to the solvers'
  // feasibility tolerance, measured against each row's magnitude.
  double g = std::max(feasTol, model->LPPam->feasTol);
  if (nonlinear) {
    double lo = 0.0;
    double hi = 0.0;
    const bool ranged = gopbbman_row_range(model, GOP_LIST_OBJECTIVE, 0, v.lower, v.upper, &lo, &hi);
    double base = kTolConstObj;
    if (model->maxCoefValue > kHugeCoef &&
        (model->maxCoefRow == -1 ||
         (model->maxCoefRow >= 0 && model->maxCoefRow < c.rowCount && c.kind[model->maxCoefRow] == 'E')))
      base = kTolHugeCoef;
    else if (!ranged || lo != hi)
      base = kTolNonconstObj;
    g = std::max(feasTol, base);
  }

  const double d = model->GOPPam->boxTol;
  const double intTol = model->MIPPam->intTol;
  const double relIntTol = model->MIPPam->relIntTol;
  const int32_t n = std::min(model->numCols, v.count);
  for (int32_t i = 0; i < n; ++i) {
    const double xi = x[i];
    if (std::isnan(xi)) return report(0, i, MODEL_NUMBER_INFINITY);
    if (xi < v.lower[i] - d) return report(0, i, xi - v.lower[i]);
    if (xi > v.upper[i] + d) return report(0, i, v.upper[i] - xi);
    if (v.types == nullptr || v.types[i] == 'C') continue;
    double p = 0.0;
    const double f = std::modf(xi, &p);
    const double r = f > 0.5 ? p + 1.0 : p;
    double e = std::fabs(xi - r);
    if (e > intTol) return report(0, i, -e);
    if (std::fabs(r) > model->GOPPam->fltTol) e /= std::fabs(r);
    if (e > relIntTol) return report(0, i, -e);
  }

  const std::vector<double> scale = row_scales(model, x);
  const std::vector<double> linear = linear_row_values(model, x);
  const double s = data.linConstants.value[LINCONST_ZERO_TOL];
  for (int32_t j = 0; j < c.rowCount; ++j) {
    const char kind = c.kind[j];
    if (kind == 'N') continue;
    double val = 0.0;
    if (j < static_cast<int32_t>(linear.size()))
      val = linear[static_cast<size_t>(j)];
    else if (!gopbbman_row_value(model, GOP_LIST_CONSTRAINTS, j, x, &val))
      return report(0, j, MODEL_NUMBER_INFINITY);
    if (out_of_sense(kind, val, 0.0) && std::fabs(val) > worst) {
      worst = std::fabs(val);
      at = j;
    }
    if (out_of_sense(kind, val, g * scale[static_cast<size_t>(j)]))
      return report(0, j, std::fabs(val));
    const double ref = c.rowValue != nullptr ? std::fabs(c.rowValue[j]) : 0.0;
    if (nonlinear && c.nonlinear != nullptr && c.nonlinear[j] != 0 && s < ref && ref < g && out_of_sense(kind, val, feasTol) &&
        std::fabs(val / ref) > g)
      return report(0, j, std::fabs(val));
  }
  return report(result, at, worst);
}

int gopbbman_point_box_feasible(QuorvModel* model, const double* x) {
  const double c = model->GOPPam->fltTol;
  BoxVectors box;
  if (!box.make(model)) return QVERR_NO_MEMORY;
  for (int32_t i = 0; i < model->numCols && i < box.n; ++i) {
    box.l[i] = x[i] - c;
    box.u[i] = x[i] + c;
  }
  return rows_pass(model, box.l, box.u, 0.1 * c, -0.1 * c) ? 1 : 0;
}

int gopbbman_box_rows_feasible(QuorvModel* model, const double* lower, const double* upper) {
  return rows_pass(model, lower, upper, 0.0, 0.0) ? 1 : 0;
}

int gopbbman_bounds_moderate(const QuorvModel* model, int32_t skip, const double* lower,
                             const double* upper, int32_t* flag) {
  *flag = 1;
  const int32_t n = std::min(model->numCols, model->instr->variables.count);
  // A column of a nonlinear term of the objective alone is as nonlinear as
  // one of a row's.
  std::vector<char> inObjective(static_cast<size_t>(std::max(n, 0)), 0);
  for (int32_t k = 0; model->nlpObjCols != nullptr && k < model->numNlpObjNonzeros; ++k) {
    const int32_t j = model->nlpObjCols[k];
    if (j >= 0 && j < n) inObjective[static_cast<size_t>(j)] = 1;
  }
  for (int32_t i = 0; i < n; ++i) {
    if (i == skip) continue;
    const bool nonlinear = (model->nlpColLen != nullptr && model->nlpColLen[i] > 0) ||
                           inObjective[static_cast<size_t>(i)] != 0;
    if (nonlinear && (std::fabs(lower[i]) > 1e6 || std::fabs(upper[i]) > 1e6)) *flag = 0;
  }
  return QVERR_OK;
}

int gopbbman_magnitude_range(int32_t n, const double* values, double* largest, double* smallest) {
  double big = 0.0;
  double small = MODEL_NUMBER_INFINITY;
  for (int32_t i = 0; i < n; ++i) {
    big = std::max(big, std::fabs(values[i]));
    small = std::min(small, std::fabs(values[i]));
  }
  if (largest != nullptr) *largest = big;
  if (smallest != nullptr) *smallest = small;
  return QVERR_OK;
}

double gopbbman_rms_rel_diff(int32_t n, const double* a, const double* b) {
  double s = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double m = std::max(std::fabs(a[i]), std::fabs(b[i]));
    const double e = a[i] - b[i];
    double q = m >= 1e-10 ? e / m : e;
    if (std::fabs(q) > std::fabs(e)) q = e;
    s += q * q;
  }
  return n > 0 ? std::sqrt(s / n) : 0.0;
}
