// Sensitivity ranges: how far a right-hand side, an objective coefficient or
// a column bound may move before the optimal basis of the last solve stops
// being feasible or optimal. The ratio tests run over the simplex factor
// kept in the model (QVdoFTRAN, QVdoBTRAN); a model with nonlinear terms is
// ranged through its linearization at the local solution.
#include "ranges.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "advanced.h"
#include "api_guard.h"
#include "clib/base/bnbsolve_params.h"
#include "clib/base/nlp_params.h"
#include "clib/base/spx_params.h"
#include "clib/base/model_numbers.h"
#include "model.h"
#include "qverr.h"
#include "solver_hooks.h"

namespace {

// Returned values of smaller magnitude are returned as 0.
constexpr double kZeroRange = 1e-6;
// An objective range of a basic column in [kNegligible, 0) is returned as 0.
constexpr double kNegligible = -0.0001;
// An E row's slack at most this far from 0 keeps its right-hand side in the
// linearization.
constexpr double kLinearizedSlackTol = 1e-8;

// Basis statuses of the solution record.
constexpr int32_t kAtLower = -1;
// Values of 0 and above are left for basic variables, whose status is their position in the basis.
constexpr int32_t kAtUpper = -2;
constexpr int32_t kFreeAtZero = -3;
constexpr int32_t kFixed = -4;

// Removes rounding noise of either sign: -4e-7 becomes 0, while 1e-6 itself and infinite ranges
// pass unchanged.
double clean(double v) { return std::fabs(v) < kZeroRange ? 0.0 : v; }

// Entries up to this magnitude count as zero in the ratio tests. The constant applies when the
// model has no MIP parameter record.
double pivot_tolerance(const QuorvModel* m) {
  return m->MIPPam != nullptr ? m->MIPPam->pivotTolerance : 1e-7;
}

// Counts nonlinear terms of the constraints and of the objective. Quadratic terms are not
// included; linear_ranges tests those on their own.
bool has_nonlinear_terms(const QuorvModel* m) {
  return m->numNlpNonzeros + m->numNlpObjNonzeros > 0;
}

// Sizes are at least 1 so that the vectors have an element even for a model without rows or
// columns. An allocation failure becomes a return code here.
int allocate_work(QuorvModel* m, RangeWork* w) {
  try {
    const size_t rows = static_cast<size_t>(std::max(m->numRows, 1));
    w->head.assign(rows, 0);
    w->inIdx.assign(rows, 0);
    w->inVal.assign(rows, 0.0);
    w->outIdx.assign(rows, 0);
    w->outVal.assign(rows, 0.0);
    w->nlpObjCol.assign(static_cast<size_t>(std::max(m->numCols, 1)), 0);
    // The tests read this copy of the row types, which lets nlp_ranges change a type for them
    // without modifying the model.
    w->rowTypes.assign(m->rowTypes, m->rowTypes + m->numRows);
    if (m->nlpObjCols != nullptr)
      for (int32_t k = 0; k < m->numNlpObjNonzeros; ++k) {
        const int32_t j = m->nlpObjCols[k];
        if (j >= 0 && j < m->numCols) w->nlpObjCol[static_cast<size_t>(j)] = 1;
      }
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
  return QVERR_OK;
}

// Maps every basis position to its basic variable (column j as j + 1, the
// slack of row i as n + 1 + i). Positions claimed twice, or out of range,
// make the header be rebuilt from the basic variables in order.
void build_header(const QuorvModel* m, RangeWork* w) {
  const int32_t n = m->numCols;
  const int32_t rows = m->numRows;
  const LpSolution* s = m->sol;
  std::fill(w->head.begin(), w->head.end(), 0);
  bool clash = false;
  // A 0 in the header means the position is free, which is why variables are stored one higher.
  // With 3 columns, column 1 is stored as 2 and the slack of row 2 as 6.
  auto claim = [&](int32_t pos, int32_t var) {
    if (pos < 0 || pos >= rows || w->head[static_cast<size_t>(pos)] != 0)
      clash = true;
    else
      w->head[static_cast<size_t>(pos)] = var;
  };
  for (int32_t j = 0; j < n && !clash; ++j)
    if (s->colBasis[j] >= 0) claim(s->colBasis[j], j + 1);
  for (int32_t i = 0; i < rows && !clash; ++i)
    if (s->rowBasis[i] >= 0) claim(s->rowBasis[i], n + 1 + i);
  if (!clash) return;
  std::fill(w->head.begin(), w->head.end(), 0);
  // The fallback ignores the stored positions and numbers the basic variables as they come,
  // columns before slacks, stopping once each row has one.
  int32_t pos = 0;
  for (int32_t j = 0; j < n && pos < rows; ++j)
    if (s->colBasis[j] >= 0) w->head[static_cast<size_t>(pos++)] = j + 1;
  for (int32_t i = 0; i < rows && pos < rows; ++i)
    if (s->rowBasis[i] >= 0) w->head[static_cast<size_t>(pos++)] = n + 1 + i;
}

// Unlike the header, this list is zero-based: with 3 columns, column 1 is 1 and the slack of row 2
// is 5. It depends on the current statuses and must be rebuilt when they change.
void build_nonbasic_list(const QuorvModel* m, RangeWork* w) {
  w->nonbasic.clear();
  for (int32_t j = 0; j < m->numCols; ++j)
    if (m->sol->colBasis[j] < 0) w->nonbasic.push_back(j);
  for (int32_t i = 0; i < m->numRows; ++i)
    if (m->sol->rowBasis[i] < 0) w->nonbasic.push_back(m->numCols + i);
}

// The flag covers nonlinear use in the objective; the query covers use in the constraints. A
// failing query counts as linear.
bool column_is_nonlinear(QuorvModel* m, const RangeWork& w, int32_t j) {
  if (w.nlpObjCol[static_cast<size_t>(j)] != 0) return true;
  int nnz = 0;
  return QVgetNLPVariableDataj(m, j, &nnz, nullptr, nullptr) == QVERR_OK && nnz > 0;
}

bool row_is_nonlinear(QuorvModel* m, int32_t i) {
  int nnz = 0;
  return QVgetNLPConstraintDatai(m, i, &nnz, nullptr, nullptr) == QVERR_OK && nnz > 0;
}

}  // namespace

// A non-negative index names a row, a negative one a column coded as -1 - j, so column 0 is -1 and
// column 4 is -5. The header in w must match the current basis, and the in and out buffers of w
// are overwritten.
int ranges_rhs_or_bound(QuorvModel* m, int32_t index, double* dec, double* inc, RangeWork& w) {
  const LpSolution* s = m->sol;
  const double tol = pivot_tolerance(m);
  int count = 0;
  // A row starts without a limit, and just the ratio test below narrows it. A column starts from
  // the distance to its opposite bound.
  if (index >= 0) {
    *dec = MODEL_NUMBER_INFINITY;
    *inc = MODEL_NUMBER_INFINITY;
    w.inIdx[0] = index;
    w.inVal[0] = -1.0;
    count = 1;
  } else {
    const int32_t j = -1 - index;
    double l = 0.0;
    double u = 0.0;
    int nnz = 0;
    int rc = QVgetLPVariableDataj(m, j, nullptr, nullptr, &l, &u, &nnz, nullptr, nullptr);
    if (rc != QVERR_OK) return rc;
    const int32_t status = s->colBasis[j];
    const double x = s->x[j];
    // A basic or free column does not rest on a bound, so its distances to the bounds are the
    // answer and no solve is needed. A value of 3 in [1, 10] gives 2 and 7.
    if (status >= 0 || status == kFreeAtZero) {
      *dec = l <= -MODEL_NUMBER_INFINITY ? MODEL_NUMBER_INFINITY : x - l;
      *inc = u >= MODEL_NUMBER_INFINITY ? MODEL_NUMBER_INFINITY : u - x;
      return QVERR_OK;
    }
    // The bound the column rests on can move towards the other one by their distance at most: at
    // the lower end of [2, 10] the increase starts at 8 and the decrease without limit. The ratio
    // test may then cut both.
    if (status == kAtLower) {
      *dec = MODEL_NUMBER_INFINITY;
      *inc = u >= MODEL_NUMBER_INFINITY ? MODEL_NUMBER_INFINITY : u - l;
    } else if (status == kAtUpper) {
      *inc = MODEL_NUMBER_INFINITY;
      *dec = l <= -MODEL_NUMBER_INFINITY ? MODEL_NUMBER_INFINITY : u - l;
    } else {
      *dec = MODEL_NUMBER_INFINITY;
      *inc = MODEL_NUMBER_INFINITY;
    }
    // The input buffers have one entry per row, so the count must be checked before the second
    // call fills them.
    if (nnz > m->numRows) return QVERR_INDEX_RANGE;
    rc = QVgetLPVariableDataj(m, j, nullptr, nullptr, nullptr, nullptr, &nnz, w.inIdx.data(),
                              w.inVal.data());
    if (rc != QVERR_OK) return rc;
    count = nnz;
  }

  int outLen = 0;
  const int rc = QVdoFTRAN(m, count, w.inIdx.data(), w.inVal.data(), &outLen, w.outIdx.data(),
                           w.outVal.data());
  if (rc != QVERR_OK) return rc;
  const int32_t n = m->numCols;
  for (int t = 0; t < outLen; ++t) {
    // The solve gives B^-1 v. A unit more of the right-hand side (or of the
    // column, from its bound) moves the basic variables by -B^-1 v for a
    // column and by B^-1 e_r for a row, whose vector is -e_r: the ratio test
    // reads the negated entries as the basic variables' direction.
    double a = -w.outVal[static_cast<size_t>(t)];
    // An entry this small leaves its basic variable practically in place, and dividing by it would
    // give a meaningless limit.
    if (std::fabs(a) <= tol) continue;
    const int32_t pos = w.outIdx[static_cast<size_t>(t)];
    if (pos < 0 || pos >= m->numRows) continue;
    const int32_t var = w.head[static_cast<size_t>(pos)] - 1;
    // The header entry was 0, so no variable is known for this position.
    if (var < 0) continue;
    double lo = 0.0;
    double up = 0.0;
    double v = 0.0;
    if (var < n) {
      // The ratio test assumes that the variable moves along a straight line, which a nonlinear
      // term breaks. Both ranges are therefore 0 and the remaining entries no longer matter.
      if (column_is_nonlinear(m, w, var)) {
        *dec = 0.0;
        *inc = 0.0;
        return QVERR_OK;
      }
      const int r = QVgetLPVariableDataj(m, var, nullptr, nullptr, &lo, &up, nullptr, nullptr,
                                         nullptr);
      if (r != QVERR_OK) return r;
      v = s->x[var];
    } else {
      const int32_t i = var - n;
      if (row_is_nonlinear(m, i)) {
        *dec = 0.0;
        *inc = 0.0;
        return QVERR_OK;
      }
      switch (w.rowTypes[static_cast<size_t>(i)]) {
        // Slacks of G rows are 0 or negative in the record, so the interval lies below 0 and the
        // direction is turned to match.
        case 'G':
          lo = -MODEL_NUMBER_INFINITY;
          up = 0.0;
          a = -a;
          break;
        case 'N':
          lo = -MODEL_NUMBER_INFINITY;
          up = MODEL_NUMBER_INFINITY;
          break;
        // The slack of an equation has no room either way. The ranges drop to 0, and the minimum
        // steps for later entries cannot raise them again.
        case 'E':
          *dec = 0.0;
          *inc = 0.0;
          continue;
        default:
          lo = 0.0;
          up = MODEL_NUMBER_INFINITY;
          break;
      }
      v = s->slacks[i];
    }
    // A variable without bounds never leaves the basis in this test.
    if (lo <= -MODEL_NUMBER_INFINITY && up >= MODEL_NUMBER_INFINITY) continue;
    // Steps until the variable meets each bound. For value 4 in [0, 10] and a = 2, they are 2 down
    // and 3 up, so the decrease is at most 2 and the increase at most 3; with a = -2 the two
    // change places.
    const double tLow =
        lo <= -MODEL_NUMBER_INFINITY ? MODEL_NUMBER_INFINITY : (v - lo) / std::fabs(a);
    const double tUp =
        up >= MODEL_NUMBER_INFINITY ? MODEL_NUMBER_INFINITY : (up - v) / std::fabs(a);
    if (a > 0.0) {
      *dec = std::min(*dec, tLow);
      *inc = std::min(*inc, tUp);
    } else {
      *dec = std::min(*dec, tUp);
      *inc = std::min(*inc, tLow);
    }
  }
  return QVERR_OK;
}

namespace {

// The reduced cost of column j in the sense of the objective: s (c_j - y A_j).
int reduced_cost(QuorvModel* m, RangeWork& w, int32_t j, double sense, double* d, int* nnz) {
  // Also leaves the column's entries in w.inIdx and w.inVal, with their number in *nnz, and
  // ranges_objective_basic relies on them. For cost 10, duals 2 and 1 and entries 1 and 3, the
  // result is 10 - 2 - 3 = 5, or -5 when maximizing.
  double c = 0.0;
  int rc = QVgetLPVariableDataj(m, j, nullptr, &c, nullptr, nullptr, nnz, nullptr, nullptr);
  if (rc != QVERR_OK) return rc;
  if (*nnz > m->numRows) return QVERR_INDEX_RANGE;
  rc = QVgetLPVariableDataj(m, j, nullptr, nullptr, nullptr, nullptr, nnz, w.inIdx.data(),
                            w.inVal.data());
  if (rc != QVERR_OK) return rc;
  double r = c;
  for (int k = 0; k < *nnz; ++k)
    r -= m->sol->duals[w.inIdx[static_cast<size_t>(k)]] * w.inVal[static_cast<size_t>(k)];
  *d = sense * r;
  return QVERR_OK;
}

}  // namespace

// Finds how far the cost of the variable at basis position pos can move before a nonbasic reduced
// cost changes sign. w.nonbasic must be current. The results are in the minimizing sense, so the
// caller swaps them for a maximization.
int ranges_objective_basic(QuorvModel* m, int32_t pos, double* dec, double* inc, RangeWork& w,
                           double sense) {
  const double tol = pivot_tolerance(m);
  const int32_t n = m->numCols;
  const int32_t rows = m->numRows;
  int32_t idx = pos;
  double one = 1.0;
  int outLen = 0;
  // Solving with the unit vector of pos gives row pos of the basis inverse. Its product with a
  // nonbasic column is that column's entry in the tableau row.
  int rc = QVdoBTRAN(m, 1, &idx, &one, &outLen, w.outIdx.data(), w.outVal.data());
  if (rc != QVERR_OK) return rc;
  // rho by row, dense.
  std::vector<double> rho(static_cast<size_t>(rows), 0.0);
  // The column entries below look this row up by row index, so the sparse result is spread out
  // first.
  for (int t = 0; t < outLen; ++t) {
    const int32_t r = w.outIdx[static_cast<size_t>(t)];
    if (r >= 0 && r < rows) rho[static_cast<size_t>(r)] = w.outVal[static_cast<size_t>(t)];
  }

  // Limits on the cost change from above and below. They stay infinite when no nonbasic variable
  // has a usable entry in the tableau row.
  double up = MODEL_NUMBER_INFINITY;
  double low = -MODEL_NUMBER_INFINITY;
  for (const int32_t var : w.nonbasic) {
    double alpha = 0.0;
    double d = 0.0;
    if (var < n) {
      const int32_t status = m->sol->colBasis[var];
      int nnz = 0;
      rc = reduced_cost(m, w, var, sense, &d, &nnz);
      if (rc != QVERR_OK) return rc;
      // Uses the column entries that reduced_cost has just left in w; nothing may overwrite them
      // in between.
      for (int k = 0; k < nnz; ++k)
        alpha += rho[static_cast<size_t>(w.inIdx[static_cast<size_t>(k)])] *
                 w.inVal[static_cast<size_t>(k)];
      if (status == kFixed) {
        if (std::fabs(alpha) >= tol) {
          up = 0.0;
          break;
        }
        continue;
      }
      double l = 0.0;
      double u = 0.0;
      rc = QVgetLPVariableDataj(m, var, nullptr, nullptr, &l, &u, nullptr, nullptr, nullptr);
      if (rc != QVERR_OK) return rc;
      // Changing both signs keeps the ratio but moves it to the other side of the test, so a
      // column at its upper bound can be treated like one at its lower. With d = -6 and alpha = 2,
      // the ratio -3 then limits the decrease. A column with equal bounds may have either sign of
      // d.
      if (status == kAtUpper || (l == u && d < 0.0)) {
        alpha = -alpha;
        d = -d;
      }
    } else {
      // A slack has a unit column and no cost, so its tableau entry is the rho value itself and
      // its reduced cost is the negated dual.
      const int32_t i = var - n;
      const int32_t status = m->sol->rowBasis[i];
      const double r = rho[static_cast<size_t>(i)];
      if (status == kFixed) {
        if (std::fabs(r) >= tol) {
          up = 0.0;
          break;
        }
        continue;
      }
      const char type = w.rowTypes[static_cast<size_t>(i)];
      // Weight 0 makes both alpha and d zero, so the slack of an equation never limits the range.
      const double weight = type == 'E' ? 0.0 : 1.0;
      d = -sense * weight * m->sol->duals[i];
      alpha = weight * r;
      if (type == 'G' && status == kAtLower) {
        alpha = -alpha;
        d = -d;
      }
    }
    // The ratio is the cost change at which this reduced cost reaches 0. For d = 6, alpha = 2 caps
    // the increase at 3, and alpha = -3 gives -2, a decrease of at most 2.
    if (alpha > tol)
      up = std::min(up, d / alpha);
    else if (alpha < -tol)
      low = std::max(low, d / alpha);
  }
  *inc = up;
  *dec = -low;
  // This is wider than the rounding done later by clean: -0.00005 becomes 0 here, although its
  // magnitude is above 1e-6. A value such as -0.5 is passed on.
  if (*inc >= kNegligible && *inc < 0.0) *inc = 0.0;
  if (*dec >= kNegligible && *dec < 0.0) *dec = 0.0;
  return QVERR_OK;
}

namespace {

// The header is rebuilt once per call because its positions come from the current statuses. The
// first failing row ends the loop and leaves the later rows unwritten.
int constraint_ranges(QuorvModel* m, RangeWork& w, double* dec, double* inc) {
  build_header(m, &w);
  for (int32_t i = 0; i < m->numRows; ++i) {
    dec[i] = 0.0;
    inc[i] = 0.0;
    const int rc = ranges_rhs_or_bound(m, i, &dec[i], &inc[i], w);
    if (rc != QVERR_OK) return rc;
    dec[i] = clean(dec[i]);
    inc[i] = clean(inc[i]);
  }
  return QVERR_OK;
}

int bound_ranges(QuorvModel* m, RangeWork& w, double* dec, double* inc) {
  build_header(m, &w);
  for (int32_t j = 0; j < m->numCols; ++j) {
    dec[j] = 0.0;
    inc[j] = 0.0;
    // The coding -1 - j selects the column branch and keeps column 0 distinct from row 0.
    const int rc = ranges_rhs_or_bound(m, -1 - j, &dec[j], &inc[j], w);
    if (rc != QVERR_OK) return rc;
    dec[j] = clean(dec[j]);
    inc[j] = clean(inc[j]);
  }
  return QVERR_OK;
}

int objective_ranges(QuorvModel* m, RangeWork& w, double* dec, double* inc) {
  int sense = 1;
  (void)QVgetModelIntParameter(m, QV_IPARAM_OBJSENSE, &sense);
  // Any sense other than -1 counts as minimizing, which includes the default kept when the
  // parameter cannot be read.
  const double s = sense == -1 ? -1.0 : 1.0;
  build_nonbasic_list(m, &w);
  for (int32_t j = 0; j < m->numCols; ++j) {
    dec[j] = 0.0;
    inc[j] = 0.0;
    const int32_t status = m->sol->colBasis[j];
    // A fixed column keeps the two zeros set above.
    if (status == kFixed) continue;
    // Changing the cost of a nonbasic column affects its own reduced cost alone, so one direction
    // is unlimited and the other ends where that cost reaches 0. Minimizing, at the lower bound
    // with reduced cost 4, the decrease is 4 and the increase infinite.
    if (status < 0) {
      double d = 0.0;
      int nnz = 0;
      int rc = reduced_cost(m, w, j, s, &d, &nnz);
      if (rc != QVERR_OK) return rc;
      double l = 0.0;
      double u = 0.0;
      rc = QVgetLPVariableDataj(m, j, nullptr, nullptr, &l, &u, nullptr, nullptr, nullptr);
      if (rc != QVERR_OK) return rc;
      // At an upper bound the optimal reduced cost is negative in this sense; turning it gives the
      // distance to 0.
      if (status == kAtUpper || status == kFreeAtZero) d = -d;
      if (l == u && d < 0.0) d = -d;
      if ((s < 0 && status == kAtLower) || (s > 0 && (status == kAtUpper || status == kFreeAtZero))) {
        dec[j] = MODEL_NUMBER_INFINITY;
        inc[j] = d;
      } else {
        dec[j] = d;
        inc[j] = MODEL_NUMBER_INFINITY;
      }
    } else {
      double lo = 0.0;
      double hi = 0.0;
      // For a basic column the status is its basis position, which is what the function expects.
      const int rc = ranges_objective_basic(m, status, &lo, &hi, w, s);
      if (rc != QVERR_OK) return rc;
      // Maximizing works on the negated cost, where a decrease is an increase of the user's
      // coefficient.
      if (s < 0) std::swap(lo, hi);
      dec[j] = lo;
      inc[j] = hi;
    }
    dec[j] = clean(dec[j]);
    inc[j] = clean(inc[j]);
  }
  return QVERR_OK;
}

enum class Which { Constraint, Objective, Bound };

// Solves the model again with the primal simplex and no presolve, so that a
// factor is held.
int resolve_for_factor(QuorvModel* m, bool acceptNumeric) {
  // Both parameters are put back before the outcome is judged, so a failed solve does not leave
  // the model with changed settings.
  int pre = 0;
  int print = 0;
  (void)QVgetModelIntParameter(m, QV_IPARAM_LP_PRELEVEL, &pre);
  (void)QVgetModelIntParameter(m, QV_IPARAM_LP_PRINTLEVEL, &print);
  (void)QVsetModelIntParameter(m, QV_IPARAM_LP_PRELEVEL, 0);
  (void)QVsetModelIntParameter(m, QV_IPARAM_LP_PRINTLEVEL, 0);
  int status = 0;
  const int rc = QVoptimize(m, 1, &status);
  (void)QVsetModelIntParameter(m, QV_IPARAM_LP_PRELEVEL, pre);
  (void)QVsetModelIntParameter(m, QV_IPARAM_LP_PRINTLEVEL, print);
  // With acceptNumeric a numerical error is tolerated as long as the status is still optimal. The
  // constraint ranges of linear_ranges are the one caller that asks for this.
  const bool accepted = (rc == QVERR_OK || (acceptNumeric && rc == QVERR_NUMERIC)) &&
                        status == QV_STATUS_OPTIMUM;
  if (!accepted) {
    m->lastError = QVERR_NUMERIC;
    return QVERR_NUMERIC;
  }
  // Clears the error that a tolerated numerical failure may have left on the model.
  m->lastError = QVERR_OK;
  return QVERR_OK;
}

// Declared ahead because linear_ranges hands nonlinear models over to it.
int nlp_ranges(QuorvModel* m, int* status, double* conDec, double* conInc, double* objDec,
               double* objInc, double* bndDec, double* bndInc);

// Common path of the three linear range calls. Models with nonlinear terms go to nlp_ranges unless
// they are set to be solved as LPs; the others need an optimal basic solution and a factor, then
// one of the range loops runs.
int linear_ranges(QuorvModel* m, Which which, double* dec, double* inc) {
  if (m == nullptr || dec == nullptr || inc == nullptr) return QVERR_NULL_POINTER;
  const int32_t asLp = m->NLPPam != nullptr ? m->NLPPam->NLP_SOLVE_AS_LP : 0;
  if (m->numQcNonzeros > 0 || (has_nonlinear_terms(m) && asLp == 0)) {
    // Quadratic terms without nonlinear ones have no linearization path here.
    if (!has_nonlinear_terms(m)) return QVERR_NOT_AVAILABLE;
    switch (which) {
      case Which::Constraint:
        return nlp_ranges(m, nullptr, dec, inc, nullptr, nullptr, nullptr, nullptr);
      case Which::Objective:
        return nlp_ranges(m, nullptr, nullptr, nullptr, dec, inc, nullptr, nullptr);
      case Which::Bound: {
        const int32_t iuSol = m->LPPam != nullptr ? m->LPPam->iuSol : 0;
        if (solver_hooks().frame.presolvedModel(m) != nullptr && iuSol == 0)
          return QVERR_NOT_AVAILABLE;
        return nlp_ranges(m, nullptr, nullptr, nullptr, nullptr, nullptr, dec, inc);
      }
    }
  }
  if (m->loadState == QV_STATUS_UNLOADED) return QVERR_NOT_AVAILABLE;
  LpSolution* s = m->sol;
  if (s == nullptr || s->model_status != QV_STATUS_OPTIMUM || s->basicStatus != QV_STATUS_OPTIMUM)
    return QVERR_NOT_AVAILABLE;
  if (m->spxWork == nullptr) {
    const int rc = resolve_for_factor(m, which == Which::Constraint);
    if (rc != QVERR_OK) return rc;
    // The new solve may have replaced the solution record, so both records are checked again and s
    // is not used from here on.
    if (m->sol == nullptr || m->spxWork == nullptr) return QVERR_NOT_AVAILABLE;
  }
  RangeWork w;
  const int rc = allocate_work(m, &w);
  if (rc != QVERR_OK) return rc;
  switch (which) {
    case Which::Constraint:
      return constraint_ranges(m, w, dec, inc);
    case Which::Objective:
      return objective_ranges(m, w, dec, inc);
    case Which::Bound:
      return bound_ranges(m, w, dec, inc);
  }
  return QVERR_INTERNAL;
}

// What QVgetNLPRanges changes on the model and puts back on every way out.
class NlpRangeState {
 public:
  // Construction changes nothing on the model; restore has work to do only after set_aside.
  explicit NlpRangeState(QuorvModel* m) : m_(m) {}
  ~NlpRangeState() { restore(); }
  // A second copy would put the same pointers and data back twice.
  NlpRangeState(const NlpRangeState&) = delete;
  NlpRangeState& operator=(const NlpRangeState&) = delete;

  // Must come first, since restore does nothing until this has run. The model gets a fresh
  // solution record for the linearization while the original is held here.
  int set_aside() {
    keptSol_ = m_->sol;
    keptFrame_ = m_->solveFrame;
    m_->sol = nullptr;
    m_->solveFrame = nullptr;
    // Set before the call that can fail, so that the original records return to the model in that
    // case too.
    asideSet_ = true;
    return model_ensure_solution(m_);
  }

  int read_data() {
    const int32_t n = m_->numCols;
    const int32_t rows = m_->numRows;
    rhs_.assign(static_cast<size_t>(std::max(rows, 1)), 0.0);
    types_.assign(static_cast<size_t>(rows) + 1, '\0');
    lower_.assign(static_cast<size_t>(std::max(n, 1)), 0.0);
    upper_.assign(static_cast<size_t>(std::max(n, 1)), 0.0);
    const int rc = QVgetLPData(m_, nullptr, nullptr, nullptr, rhs_.data(), types_.data(), nullptr,
                               nullptr, nullptr, nullptr, lower_.data(), upper_.data());
    // Only a successful read may be written back; otherwise restore would overwrite the model with
    // the zeros the vectors start with.
    if (rc == QVERR_OK) dataRead_ = true;
    return rc;
  }

  // Has to run before the first parameter is changed, because restore_params writes back what is
  // read here.
  void save_params() {
    (void)QVgetModelIntParameter(m_, QV_IPARAM_NLP_SOLVE_AS_LP, &asLp_);
    (void)QVgetModelIntParameter(m_, QV_IPARAM_SOLVER_IUSOL, &iuSol_);
    (void)QVgetModelDouParameter(m_, QV_DPARAM_SOLVER_FEASTOL, &feasTol_);
    (void)QVgetModelIntParameter(m_, QV_IPARAM_LP_PRINTLEVEL, &printLevel_);
    (void)QVgetModelIntParameter(m_, QV_IPARAM_LP_PRELEVEL, &preLevel_);
    paramsSaved_ = true;
  }

  void restore_params() {
    if (!paramsSaved_) return;
    (void)QVsetModelDouParameter(m_, QV_DPARAM_SOLVER_FEASTOL, feasTol_);
    (void)QVsetModelIntParameter(m_, QV_IPARAM_LP_PRINTLEVEL, printLevel_);
    (void)QVsetModelIntParameter(m_, QV_IPARAM_LP_PRELEVEL, preLevel_);
    (void)QVsetModelIntParameter(m_, QV_IPARAM_SOLVER_IUSOL, iuSol_);
    (void)QVsetModelIntParameter(m_, QV_IPARAM_NLP_SOLVE_AS_LP, asLp_);
    paramsSaved_ = false;
  }

  const LpSolution* kept_solution() const { return keptSol_; }
  const std::vector<char>& types() const { return types_; }
  const std::vector<double>& lower() const { return lower_; }
  const std::vector<double>& upper() const { return upper_; }

  // Undoes just the stages that were reached, as told by the three flags. Clearing them makes a
  // repeated call harmless, such as the destructor's after an explicit one.
  void restore() {
    if (!asideSet_) return;
    (void)QVfreeSolverMemory(m_);
    if (dataRead_) {
      const int32_t n = m_->numCols;
      const int32_t rows = m_->numRows;
      // The modify calls take index lists, so the lists name every row and column in order.
      std::vector<int> rowIdx(static_cast<size_t>(rows));
      for (int32_t i = 0; i < rows; ++i) rowIdx[static_cast<size_t>(i)] = i;
      std::vector<int> colIdx(static_cast<size_t>(n));
      for (int32_t j = 0; j < n; ++j) colIdx[static_cast<size_t>(j)] = j;
      if (rows > 0) {
        (void)QVmodifyRHS(m_, rows, rowIdx.data(), rhs_.data());
        (void)QVmodifyConstraintType(m_, rows, rowIdx.data(), types_.data());
      }
      if (n > 0) {
        (void)QVmodifyUpperBounds(m_, n, colIdx.data(), upper_.data());
        (void)QVmodifyLowerBounds(m_, n, colIdx.data(), lower_.data());
      }
      dataRead_ = false;
    }
    restore_params();
    // The linearization's solution must be released while the model still points to it. Once the
    // kept pointer is back, this call would act on the user's solution.
    model_free_solution(m_);
    advanced_drop_presolved_model(m_);
    m_->sol = keptSol_;
    m_->solveFrame = keptFrame_;
    asideSet_ = false;
  }

 private:
  QuorvModel* m_;
  // Held here only between set_aside and restore; in that time the model does not refer to it.
  LpSolution* keptSol_ = nullptr;
  // What the frame kept for the model's own solve, set aside for the
  // linearization's solves.
  SolveFrame* keptFrame_ = nullptr;
  bool asideSet_ = false;
  bool dataRead_ = false;
  bool paramsSaved_ = false;
  std::vector<double> rhs_;
  std::vector<char> types_;
  std::vector<double> lower_;
  std::vector<double> upper_;
  int asLp_ = 0;
  int iuSol_ = 0;
  double feasTol_ = 0.0;
  int printLevel_ = 0;
  int preLevel_ = 0;
};

bool is_status(int32_t v, std::initializer_list<int32_t> list) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// Turns the model into an LP of small moves around the local solution, solves it and runs the
// linear range loops on that basis. An output pair is filled only when both of its pointers are
// given.
int nlp_ranges(QuorvModel* m, int* status, double* conDec, double* conInc, double* objDec,
               double* objInc, double* bndDec, double* bndInc) {
  if (m == nullptr) return QVERR_NULL_POINTER;
  if (status != nullptr) *status = 0;
  const LpSolution* s0 = m->sol;
  if (s0 == nullptr || !is_status(s0->primalStatus, {1, 5, 7, 8}) ||
      !is_status(s0->basicStatus, {1, 2, 14}) || s0->colBasis == nullptr ||
      s0->rowBasis == nullptr)
    return QVERR_NOT_AVAILABLE;
  const int32_t n = m->numCols;
  const int32_t rows = m->numRows;

  // From here on every return goes through the destructor, so the error exits below need no
  // cleanup of their own.
  NlpRangeState state(m);
  int rc = state.set_aside();
  if (rc != QVERR_OK) return rc;
  rc = state.read_data();
  if (rc != QVERR_OK) return rc;
  // The original solution; m->sol now belongs to the linearization.
  const LpSolution* kept = state.kept_solution();

  // The linearization around the solution: the columns move from their
  // values, the rows from their slacks.
  std::vector<int> colIdx(static_cast<size_t>(n));
  std::vector<double> newLower(static_cast<size_t>(n));
  std::vector<double> newUpper(static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j) {
    colIdx[static_cast<size_t>(j)] = j;
    const int32_t st = kept->colBasis[j];
    const double l = state.lower()[static_cast<size_t>(j)];
    const double u = state.upper()[static_cast<size_t>(j)];
    const double x = kept->x[j];
    // A nonbasic column rests where it is, so its move is fixed at 0.
    if (st <= kAtLower && st >= kFixed) {
      newLower[static_cast<size_t>(j)] = 0.0;
      newUpper[static_cast<size_t>(j)] = 0.0;
    } else {
      // The bounds become distances from the current value: 4 in [1, 10] turns into a move in [-3,
      // 6]. Infinite bounds stay, and the absolute value keeps 0 inside the interval when the
      // value lies slightly outside its bounds.
      newLower[static_cast<size_t>(j)] = l > -MODEL_NUMBER_INFINITY ? -std::fabs(x - l) : l;
      newUpper[static_cast<size_t>(j)] = u < MODEL_NUMBER_INFINITY ? std::fabs(u - x) : u;
    }
  }
  std::vector<int> rowIdx(static_cast<size_t>(rows));
  std::vector<double> newRhs(static_cast<size_t>(rows));
  std::vector<char> newTypes(static_cast<size_t>(rows) + 1, '\0');
  for (int32_t i = 0; i < rows; ++i) {
    rowIdx[static_cast<size_t>(i)] = i;
    const char type = state.types()[static_cast<size_t>(i)];
    const double slack = kept->slacks[i];
    const int32_t st = kept->rowBasis[i];
    // The room left in the row becomes its right-hand side: a row with slack 5 lets the moves use
    // up 5.
    double b = slack;
    char t = type;
    if (type == 'E') {
      if (std::fabs(slack) > kLinearizedSlackTol) b = 0.0;
    } else if (st == kFixed) {
      b = 0.0;
      t = 'E';
    } else if (st == kFreeAtZero || st == kAtUpper || st == kAtLower) {
      // A nonbasic row is active at the solution and is held as an equation, so the linearization
      // keeps the same active set.
      t = 'E';
    }
    newRhs[static_cast<size_t>(i)] = b;
    newTypes[static_cast<size_t>(i)] = t;
  }
  if (n > 0) {
    rc = QVmodifyLowerBounds(m, n, colIdx.data(), newLower.data());
    if (rc == QVERR_OK) rc = QVmodifyUpperBounds(m, n, colIdx.data(), newUpper.data());
    if (rc != QVERR_OK) return rc;
  }
  if (rows > 0) {
    rc = QVmodifyRHS(m, rows, rowIdx.data(), newRhs.data());
    if (rc == QVERR_OK) rc = QVmodifyConstraintType(m, rows, rowIdx.data(), newTypes.data());
    if (rc != QVERR_OK) return rc;
  }

  state.save_params();
  // The linearization is solved with twice the feasibility tolerance of the nonlinear solver, so
  // 1e-6 there becomes 2e-6 here.
  double nlpFeasTol = 0.0;
  (void)QVgetModelDouParameter(m, QV_DPARAM_NLP_FEASTOL, &nlpFeasTol);
  (void)QVsetModelIntParameter(m, QV_IPARAM_NLP_SOLVE_AS_LP, 1);
  (void)QVsetModelIntParameter(m, QV_IPARAM_SOLVER_IUSOL, 1);
  (void)QVsetModelDouParameter(m, QV_DPARAM_SOLVER_FEASTOL, 2.0 * nlpFeasTol);
  (void)QVsetModelIntParameter(m, QV_IPARAM_LP_PRINTLEVEL, 0);
  // A basis needs exactly one basic variable per row. When the local solution's statuses do not
  // add up to that, the solve starts without them.
  int32_t basic = 0;
  for (int32_t j = 0; j < n; ++j) basic += kept->colBasis[j] >= 0;
  for (int32_t i = 0; i < rows; ++i) basic += kept->rowBasis[i] >= 0;
  if (basic == rows) (void)QVloadBasis(m, kept->colBasis, kept->rowBasis);

  rc = QVoptimize(m, 0, nullptr);
  if (rc != QVERR_OK) return rc;
  int modelStatus = 0;
  (void)QVgetInfo(m, QV_IINFO_MODEL_STATUS, &modelStatus);
  if (status != nullptr) *status = modelStatus;
  // The range arrays stay as the caller passed them in this case; *status carries the outcome.
  if (modelStatus == QV_STATUS_CUTOFF) return QVERR_OK;
  if (modelStatus != QV_STATUS_GLOBAL_OPTIMUM && modelStatus != QV_STATUS_OPTIMUM)
    return QVERR_NUMERIC;
  // A linearization that presolve solved leaves no factor on the model: it
  // is solved again without presolve, as the linear ranges do.
  if (m->spxWork == nullptr) {
    rc = resolve_for_factor(m, false);
    if (rc != QVERR_OK) return rc;
  }
  if (m->sol == nullptr || m->spxWork == nullptr) return QVERR_NOT_AVAILABLE;

  RangeWork w;
  rc = allocate_work(m, &w);
  if (rc != QVERR_OK) return rc;
  // Runs before the statuses and row types are changed below, so these ranges are tested on the
  // linearization as it was solved.
  if (conDec != nullptr && conInc != nullptr) {
    rc = constraint_ranges(m, w, conDec, conInc);
    if (rc != QVERR_OK) return rc;
  }
  // Nonbasic columns were frozen at [0, 0], where the solver's status does not tell which original
  // bound they rest on. The original status is put back, or fixed if the column was basic there.
  // Basic entries keep their positions, which the factor depends on.
  LpSolution* ws = m->sol;
  for (int32_t j = 0; j < n; ++j)
    if (ws->colBasis[j] < 0) ws->colBasis[j] = kept->colBasis[j] < 0 ? kept->colBasis[j] : kFixed;
  for (int32_t i = 0; i < rows; ++i) {
    if (ws->rowBasis[i] >= 0) continue;
    ws->rowBasis[i] = kept->rowBasis[i] < 0 ? kept->rowBasis[i] : kFixed;
    // The row turned into an equation for the solve is an inequality again
    // for the ratio tests; the model's own type comes back at the end, so
    // only the tests' copy changes (a type change would drop the factor).
    if (state.types()[static_cast<size_t>(i)] != 'E' && m->rowTypes[i] == 'E')
      w.rowTypes[static_cast<size_t>(i)] = 'L';
  }
  // Comes after the status changes because the objective loop builds its nonbasic list from them.
  if (objDec != nullptr && objInc != nullptr) {
    rc = objective_ranges(m, w, objDec, objInc);
    if (rc != QVERR_OK) return rc;
  }
  if (bndDec != nullptr && bndInc != nullptr) {
    // Sees the same restored statuses: they decide which bound each nonbasic column starts from.
    rc = bound_ranges(m, w, bndDec, bndInc);
    if (rc != QVERR_OK) return rc;
  }
  return QVERR_OK;
}

}  // namespace

extern "C" {

// Fills one entry per row, while the objective and bound calls below fill one per column.
QV_API int QVgetConstraintRanges(QuorvModel* pModel, double* padDec, double* padInc) {
  return api_guarded([&] { return linear_ranges(pModel, Which::Constraint, padDec, padInc); });
}

QV_API int QVgetObjectiveRanges(QuorvModel* pModel, double* padDec, double* padInc) {
  return api_guarded([&] { return linear_ranges(pModel, Which::Objective, padDec, padInc); });
}

QV_API int QVgetBoundRanges(QuorvModel* pModel, double* padDec, double* padInc) {
  return api_guarded([&] { return linear_ranges(pModel, Which::Bound, padDec, padInc); });
}

// Unlike the three calls above, this one goes to the linearization directly, even for a model set
// to be solved as an LP, and can return all three kinds of range from one solve.
QV_API int QVgetNLPRanges(QuorvModel* pModel, int* pnStatus, double* padConDec,
                          double* padConInc, double* padObjDec, double* padObjInc,
                          double* padBndDec, double* padBndInc) {
  return api_guarded([&] {
    return nlp_ranges(pModel, pnStatus, padConDec, padConInc, padObjDec, padObjInc, padBndDec,
                      padBndInc);
  });
}

}  // extern "C"
