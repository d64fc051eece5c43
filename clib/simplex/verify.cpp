// Developer checks of LP solutions and of two models' data; see verify.h.
#include "clib/simplex/verify.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "clib/base/env.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/query_solution.h"
#include "clib/base/qverr.h"
#include "clib/simplex/spx_work.h"
#include "quorv.h"

namespace {

constexpr double kReportTol = 1e-8;      // measures above it are printed
constexpr double kResidualTol = 1e-12;   // row residuals at or below it count as zero
constexpr double kBoundGap = 1e-13;      // a value this close to a bound sits at it
constexpr double kProductTol = 1e-14;    // complementarity products at or below it are dropped

// The format attribute numbers the format string as argument 1 and the values from argument 2, so
// the compiler checks each call's values against its format.
__attribute__((format(printf, 1, 2))) void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  // Flushed on every call, so a finding is already out if the process stops soon afterwards.
  std::fflush(stdout);
}

// Temporary arrays of one check, released on every way out.
class Scratch {
 public:
  Scratch() = default;
  ~Scratch() {
    for (double*& p : arrays_) mem_release(&p);
  }
  // A copy would hold the same pointers, and both destructors would release them.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  // A new array of n doubles (null for n = 0); 0 or 2001.
  int make(double** out, int64_t n, int line) {
    double* p = nullptr;
    const int rc = mem_malloc_doubles(&p, n, __FILE__, line);
    if (rc != QVERR_OK) return rc;
    // Ownership passes to the scratch object here, before the caller sees the pointer. There are
    // five slots and no bound check: verify_lp_solution uses up to four for fetched arrays and one
    // for its work array, so a sixth array needs a larger arrays_.
    arrays_[used_++] = p;
    *out = p;
    return QVERR_OK;
  }

 private:
  double* arrays_[5] = {};
  int used_ = 0;
};

// Fetches a solution array into a scratch array when the caller gave none.
template <typename Query>
int fetch(Scratch& scratch, const double** array, int64_t count, int line, Query query) {
  // An array given by the caller is used as it stands and never enters the scratch object, so it
  // is not released here.
  if (*array != nullptr) return QVERR_OK;
  double* p = nullptr;
  int rc = scratch.make(&p, count, line);
  if (rc != QVERR_OK) return rc;
  // With a count of zero the query is skipped and success is returned.
  if (count > 0) {
    rc = query(p);
    if (rc != QVERR_OK) return rc;
  }
  *array = p;
  return QVERR_OK;
}

// An explicit length wins over the difference of the starts. Without lengths, starts 0, 3, 5 give
// column 1 the length 5 - 3 = 2.
int32_t column_length(const QuorvModel* m, int32_t j) {
  if (m->colLen != nullptr) return m->colLen[j];
  if (m->colStart != nullptr) return m->colStart[j + 1] - m->colStart[j];
  return 0;
}

// Exact equality; NaN equals nothing.
bool same(double x, double y) { return x == y; }

// A missing array reads as zeros, so a model without it matches one that holds only zeros there.
double entry(const double* a, int32_t i) { return a != nullptr ? a[i] : 0.0; }

// The first difference of two models' LP data; true when one was printed.
bool compare_model_data(const QuorvModel* a, const QuorvModel* b) {
  // Dimensions come first because the loops below index both models with the counts of a.
  if (a->numRows != b->numRows) {
    say("Error: Number of constraints do not match\n");
    return true;
  }
  if (a->numCols != b->numCols) {
    say("Error: Number of variables do not match\n");
    return true;
  }
  const int32_t m = a->numRows;
  const int32_t n = a->numCols;
  for (int32_t j = 0; j < n; ++j) {
    // Equal lengths must be established before the entries are walked, since k runs to the length
    // in a for both models.
    const int32_t len = column_length(a, j);
    if (len != column_length(b, j)) {
      say("Error: Number of nonzeros in column %d do not match\n", j);
      return true;
    }
    // Each model keeps its own start, so columns may lie at different places in the two arrays.
    // Entries are paired by position within the column: rows 0, 2 against 2, 0 is reported as a
    // difference even when the coefficients agree.
    const int32_t sa = a->colStart[j];
    const int32_t sb = b->colStart[j];
    for (int32_t k = 0; k < len; ++k) {
      if (a->rowIndex[sa + k] != b->rowIndex[sb + k]) {
        say("Error: Row indices in column %d do not match\n", j);
        return true;
      }
      if (!same(a->aValues[sa + k], b->aValues[sb + k])) {
        say("Error: Coefficients in column %d do not match\n", j);
        return true;
      }
    }
  }
  for (int32_t i = 0; i < m; ++i) {
    if (!same(entry(a->rhs, i), entry(b->rhs, i))) {
      say("Error: RHS coefficients do not match for constraint %d\n", i);
      return true;
    }
    // A missing type array reads as '\0': two models without types match, while one without
    // differs from one with ordinary type letters.
    const char ta = a->rowTypes != nullptr ? a->rowTypes[i] : '\0';
    const char tb = b->rowTypes != nullptr ? b->rowTypes[i] : '\0';
    if (ta != tb) {
      say("Error: Constaint types do not match for constraint %d\n", i);
      return true;
    }
  }
  for (int32_t j = 0; j < n; ++j) {
    if (!same(entry(a->objCoef, j), entry(b->objCoef, j))) {
      say("Error: Objective coefficients differ for column %d\n", j);
      return true;
    }
    if (!same(entry(a->lower, j), entry(b->lower, j))) {
      say("Error: Lower bounds differ for column %d\n", j);
      return true;
    }
    if (!same(entry(a->upper, j), entry(b->upper, j))) {
      say("Error: Upper bounds differ for column %d\n", j);
      return true;
    }
  }
  return false;
}

// The same over two simplex work objects: every variable's column (the
// logical ones included), the right-hand sides, costs and bounds.
void compare_work_data(const SimplexWork* a, const SimplexWork* b) {
  // The values compared are those the work objects store, scaled and with some rows or columns
  // negated. Two objects of equal models can therefore differ here merely because their scaling or
  // negated columns differ.
  if (a->numRows != b->numRows) {
    say("GError: Number of constraints do not match\n");
    return;
  }
  if (a->numCols != b->numCols) {
    say("GError: Number of variables do not match\n");
    return;
  }
  const int32_t m = a->numRows;
  const int32_t nv = a->numCols + m;
  // If either object has no column matrix, only this part is skipped; right-hand sides, costs and
  // bounds are still compared.
  if (a->columns != nullptr && b->columns != nullptr) {
    for (int32_t j = 0; j < nv; ++j) {
      const SpxMatVec& ca = a->columns->vec[j];
      const SpxMatVec& cb = b->columns->vec[j];
      if (ca.count != cb.count) {
        say("GError: Number of nonzeros in column %d do not match\n", j);
        return;
      }
      for (int32_t k = 0; k < ca.count; ++k) {
        if (ca.index[k] != cb.index[k]) {
          say("GError: Row indices in column %d do not match\n", j);
          return;
        }
        if (!same(ca.value[k], cb.value[k])) {
          say("GError: Coefficients in column %d do not match\n", j);
          return;
        }
      }
    }
  }
  for (int32_t i = 0; i < m; ++i) {
    if (!same(entry(a->rhs, i), entry(b->rhs, i))) {
      say("GError: RHS coefficients do not match for constraint %d\n", i);
      return;
    }
  }
  for (int32_t j = 0; j < nv; ++j) {
    if (!same(entry(a->cost, j), entry(b->cost, j))) {
      say("GError: Objective coefficients differ for column %d\n", j);
      return;
    }
    if (!same(entry(a->lower, j), entry(b->lower, j))) {
      say("GError: Lower bounds differ for column %d\n", j);
      return;
    }
    if (!same(entry(a->upper, j), entry(b->upper, j))) {
      say("GError: Upper bounds differ for column %d\n", j);
      return;
    }
  }
}

}  // namespace

// Any of x, y, s and d may be null and is then queried from the model. The measures are only
// printed: a solution with large errors still returns QVERR_OK, and other codes mean that the
// check could not be made.
int verify_lp_solution(QuorvModel* model, const double* x, const double* y, const double* s,
                       const double* d) {
  if (model == nullptr || model->sol == nullptr) return QVERR_NULL_POINTER;
  const LpSolution* sol = model->sol;
  if (sol->primalStatus != QV_STATUS_OPTIMUM) {
    say("solution status=%d\n", sol->primalStatus);
    return QVERR_NOT_AVAILABLE;
  }
  if (sol->model_status != QV_STATUS_OPTIMUM) return QVERR_NOT_AVAILABLE;

  const int32_t m = model->numRows;
  const int32_t n = model->numCols;
  Scratch scratch;
  // Each step runs only if the previous ones succeeded, so the first error code reaches the single
  // return below, and the scratch destructor releases what was fetched by then.
  int rc = fetch(scratch, &x, n, __LINE__, [&](double* p) { return QVgetPrimalSolution(model, p); });
  if (rc == QVERR_OK)
    rc = fetch(scratch, &y, query_solution_rows(model), __LINE__,
               [&](double* p) { return QVgetDualSolution(model, p); });
  if (rc == QVERR_OK)
    rc = fetch(scratch, &s, m, __LINE__, [&](double* p) { return QVgetSlacks(model, p); });
  if (rc == QVERR_OK)
    rc = fetch(scratch, &d, n, __LINE__, [&](double* p) { return QVgetReducedCosts(model, p); });
  double* w = nullptr;
  // One array serves two passes, first m row activities and then n column sums, hence the larger
  // of the two sizes.
  if (rc == QVERR_OK) rc = scratch.make(&w, std::max(m, n), __LINE__);
  if (rc != QVERR_OK) return rc;

  const double* c = model->objCoef;
  const double* lower = model->lower;
  const double* upper = model->upper;
  const double* rhs = model->rhs;
  const char* types = model->rowTypes;

  // Primal error: bound violations, row sign violations of the slacks and the
  // residuals of A x + slack = rhs.
  for (int32_t i = 0; i < m; ++i) w[i] = 0.0;
  // The matrix is stored by column, so the row activities build up across all columns and are
  // complete only after this loop.
  for (int32_t j = 0; j < n; ++j) {
    const int32_t begin = model->colStart[j];
    const int32_t end = begin + column_length(model, j);
    for (int32_t k = begin; k < end; ++k) w[model->rowIndex[k]] += model->aValues[k] * x[j];
  }
  double sum = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    if (x[j] < lower[j])
      sum += (lower[j] - x[j]) * (lower[j] - x[j]);
    else if (x[j] > upper[j])
      sum += (x[j] - upper[j]) * (x[j] - upper[j]);
  }
  for (int32_t i = 0; i < m; ++i) {
    const char type = types[i];
    const double slack = s[i];
    // Slack is rhs minus activity, so it must not be negative in an 'L' row nor positive in a 'G'
    // row. For 2x <= 10 with x = 4 the slack is 2, and 8 + 2 leaves a residual of 0.
    if (type == 'L' && slack < 0.0) sum += slack * slack;
    if (type == 'G' && slack > 0.0) sum += slack * slack;
    // An 'E' row is measured on its activity alone, so a gap there counts as residual even if the
    // slack would account for it.
    if (type != 'E') w[i] += slack;
    const double residual = rhs[i] - w[i];
    if (std::fabs(residual) > kResidualTol) sum += residual * residual;
  }
  // The root of summed squares: a lone bound violation of 0.5 adds 0.25 and gives 0.5 again.
  const double perror = std::sqrt(sum);

  // Dual error: c - A'y - d by column, and duals of the wrong sign.
  sum = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    double wj = 0.0;
    const int32_t begin = model->colStart[j];
    const int32_t end = begin + column_length(model, j);
    for (int32_t k = begin; k < end; ++k) wj += model->aValues[k] * y[model->rowIndex[k]];
    // Assigned rather than added, so the row activities left in w need no clearing.
    w[j] = wj + d[j];
    sum += (c[j] - w[j]) * (c[j] - w[j]);
  }
  for (int32_t i = 0; i < m; ++i) {
    // These are the signs of a minimisation, where loosening an 'L' row can only lower the
    // optimum, so its dual is at most zero; a 'G' row is the mirror case.
    if (types[i] == 'L' && y[i] > 0.0) sum += y[i] * y[i];
    if (types[i] == 'G' && y[i] < 0.0) sum += y[i] * y[i];
  }
  const double derror = std::sqrt(sum);

  // The two objectives and their relative gap.
  const double inf = model->env != nullptr ? model->env->infinity : MODEL_NUMBER_INFINITY;
  double pobj = 0.0;
  for (int32_t j = 0; j < n; ++j) pobj += c[j] * x[j];
  double dobj = 0.0;
  for (int32_t i = 0; i < m; ++i) dobj += rhs[i] * y[i];
  for (int32_t j = 0; j < n; ++j) {
    // A positive reduced cost is priced at the lower bound and a negative one at the upper: lower
    // bound 2 with d = 3 adds 6. Infinite bounds are left out to keep huge products from swamping
    // the sum.
    if (lower[j] != 0.0 && lower[j] > -inf && d[j] > 0.0) dobj += lower[j] * d[j];
    if (upper[j] != 0.0 && upper[j] < inf && d[j] < 0.0) dobj += upper[j] * d[j];
  }
  // The added 1 avoids division by zero when both objectives are 0 and makes the gap nearly
  // absolute for small ones. Objectives 100 and 99 give 1 / 101, about 0.0099.
  const double opterror = std::fabs(pobj - dobj) / (std::max(std::fabs(pobj), std::fabs(dobj)) + 1.0);

  if (perror > kReportTol || derror > kReportTol || opterror > kReportTol) {
    say("Perror=%e  Derror=%e  OPTerror=%e\n", perror, derror, opterror);
    say("WARNING: Dobj=%e  Pobj=%e\n", dobj, pobj);
  }

  // Complementarity of the columns strictly between their bounds and of the
  // rows.
  double pc = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    // A column at a bound may carry a nonzero reduced cost, so only columns away from both bounds
    // count. With x = 3 in [0, 10] and d = 0.5 the product 1.5 is added.
    if (std::fabs(x[j] - lower[j]) > kBoundGap && std::fabs(x[j] - upper[j]) > kBoundGap) {
      const double product = std::fabs(x[j]) * std::fabs(d[j]);
      if (product > kProductTol) pc += product;
    }
  }
  double dc = 0.0;
  // A row with slack should have a zero dual, so the products should vanish. Unlike the column
  // products, small ones are summed without a cutoff.
  for (int32_t i = 0; i < m; ++i) dc += std::fabs(y[i]) * std::fabs(s[i]);
  if (dc > kReportTol || pc > kReportTol) say("DC=%e  PC=%e\n", dc, pc);
  return QVERR_OK;
}

// The result is QVERR_OK in every case, null models included; differences show only in the printed
// text. Work objects are compared only when the model data agree and both models hold one.
int verify_compare_models(const QuorvModel* a, const QuorvModel* b) {
  if (a == nullptr || b == nullptr) return QVERR_OK;
  if (compare_model_data(a, b)) return QVERR_OK;
  if (a->spxWork != nullptr && b->spxWork != nullptr) compare_work_data(a->spxWork, b->spxWork);
  return QVERR_OK;
}
