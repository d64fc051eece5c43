// Set-up of a primal simplex run and its starting basis.
//
// Without a basis handed in, the primal starts from the slack basis and
// improves it cheaply: boxed columns whose upper bound lowers the
// infeasibility of the slack values move there, column singletons take over
// the slacks of equality rows, and a triangular crash over the remaining
// equality rows puts short columns into the basis where each one covers a
// row no earlier choice touches, so the basis stays triangular and
// nonsingular.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "clib/base/mem.h"
#include "clib/base/model_numbers.h"
#include "clib/simplex/spx_work.h"

namespace {

// Scan length of the primal pricing until the first factorization says more.
constexpr int32_t kStartScanLength = 10;
// Number of devex level thresholds: 0, 58 powers of two, +infinity.
constexpr int32_t kTolBucketCount = 60;
constexpr int32_t kTolBucketPowers = 58;
// Columns with fewer entries than this take part in the triangular crash.
constexpr int32_t kCrashMaxLength = 10;
// The row copy enlarges its pool at most once before it is built.
constexpr int kRowCopyTries = 3;

int32_t bound_status(double lower, double upper, double inf) {
  if (lower == upper) return SPX_FIXED;
  if (lower > -inf || upper < inf) return SPX_AT_LOWER;
  return SPX_FREE_AT_ZERO;
}

// A given nonbasic status that the bounds allow. A basis handed in from
// elsewhere (a postsolved or an edited model) may hold a variable at a bound
// that is infinite here; its value would then be the infinity itself. It is
// put at the bound it has, or made free when it has none.
int32_t given_nonbasic_status(double lower, double upper, int32_t s, double inf) {
  const bool hasLower = lower > -inf, hasUpper = upper < inf;
  if (lower == upper) return SPX_FIXED;
  if (!hasLower && !hasUpper) return SPX_FREE_AT_ZERO;
  if ((s == SPX_AT_UPPER && !hasUpper) || (s == SPX_FIXED && hasLower)) return SPX_AT_LOWER;
  if ((s == SPX_AT_LOWER && !hasLower) || s == SPX_FIXED) return SPX_AT_UPPER;
  return s;
}

// How far a slack value lies outside [0, range] of its position; a free
// slack is never infeasible.
double slack_infeasibility(const SimplexWork* work, int32_t p, double v) {
  if (work->basicMark[p] == 'F') return 0.0;
  if (v < 0.0) return -v;
  if (v > work->rangeOfBasic[p]) return v - work->rangeOfBasic[p];
  return 0.0;
}

// Ascending keys, ties in the order of the keys' array (a total order, so
// the sort is the same whatever the library's sort does with equal keys).
int compare_keys(const void* a, const void* b) {
  const int c = spx_compare_doubles(a, b);
  if (c != 0) return c;
  const double* pa = *static_cast<const double* const*>(a);
  const double* pb = *static_cast<const double* const*>(b);
  return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

// Variable j becomes basic at position r in place of the slack of row r,
// which is fixed at its bound.
void enter_for_slack(SimplexWork* work, int32_t j, int32_t r, double inf) {
  const int32_t n = work->numCols;
  work->basisStatus[j] = r;
  work->basisStatus[n + r] = SPX_FIXED;
  work->basisHead[r] = j;
  work->basicMark[r] = work->lower[j] <= -inf ? 'F' : 'N';
  const double range = work->upper[j] - work->lower[j];
  work->rangeOfBasic[r] = range < inf ? range : inf;
  work->slackBasis = 0;
}

// True while row r of the slack basis is an equality row still covered by
// its slack.
bool equality_row_open(const SimplexWork* work, int32_t r) {
  return work->rangeOfBasic[r] == 0.0 && work->basisHead[r] == work->numCols + r;
}

// Values of the slacks with every column at its lower bound (or fixed value).
void slack_values(SimplexWork* work, double inf) {
  const int32_t m = work->numRows;
  const int32_t n = work->numCols;
  for (int32_t i = 0; i < m; ++i) work->basicValues[i] = work->rhs[i];
  for (int32_t j = 0; j < n; ++j) {
    const int32_t s = work->basisStatus[j];
    if (s != SPX_AT_LOWER && s != SPX_FIXED) continue;
    const double v = work->lower[j];
    if (v == 0.0 || v <= -inf) continue;
    const SpxMatVec& col = work->columns->vec[j];
    for (int32_t k = 0; k < col.count; ++k) work->basicValues[col.index[k]] -= col.value[k] * v;
  }
}

// Boxed columns go to their upper bound, cheapest range x cost first, when
// that lowers the slacks' total infeasibility (or keeps it and the cost is
// negative). False when the sort's arrays cannot be had.
bool choose_upper_bounds(SimplexWork* work, double inf) {
  const int32_t n = work->numCols;
  int32_t count = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (work->basisStatus[j] == SPX_AT_LOWER && work->upper[j] < inf && work->lower[j] > -inf) {
      ++count;
    }
  }
  if (count == 0) return true;
  double* keys = nullptr;
  const double** order = nullptr;
  if (mem_malloc(&keys, count) != 0 || mem_malloc(&order, count) != 0) {
    mem_free(keys);
    return false;
  }
  int32_t k = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (work->basisStatus[j] == SPX_AT_LOWER && work->upper[j] < inf && work->lower[j] > -inf) {
      keys[k] = (work->upper[j] - work->lower[j]) * work->cost[j];
      order[k] = &keys[k];
      ++k;
    }
  }
  std::qsort(order, static_cast<size_t>(count), sizeof(order[0]), compare_keys);

  // Candidate k of the sort is the k-th qualifying column; map back.
  int32_t* column = nullptr;
  if (mem_malloc(&column, count) != 0) {
    mem_free(order);
    mem_free(keys);
    return false;
  }
  k = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (work->basisStatus[j] == SPX_AT_LOWER && work->upper[j] < inf && work->lower[j] > -inf) {
      column[k++] = j;
    }
  }
  for (int32_t c = 0; c < count; ++c) {
    const int32_t j = column[order[c] - keys];
    const double range = work->upper[j] - work->lower[j];
    const SpxMatVec& col = work->columns->vec[j];
    double change = 0.0;
    for (int32_t e = 0; e < col.count; ++e) {
      const int32_t p = col.index[e];
      const double v = work->basicValues[p];
      change +=
          slack_infeasibility(work, p, v - col.value[e] * range) - slack_infeasibility(work, p, v);
    }
    if (change < 0.0 || (change == 0.0 && work->cost[j] < 0.0)) {
      work->basisStatus[j] = SPX_AT_UPPER;
      for (int32_t e = 0; e < col.count; ++e) {
        work->basicValues[col.index[e]] -= col.value[e] * range;
      }
    }
  }
  mem_free(column);
  mem_free(order);
  mem_free(keys);
  return true;
}

// Column singletons without an upper bound replace the slacks of equality
// rows: first those whose sign agrees with the slack value, then any.
void take_singletons(SimplexWork* work, double inf) {
  const int32_t n = work->numCols;
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t j = 0; j < n; ++j) {
      const SpxMatVec& col = work->columns->vec[j];
      if (col.count != 1 || work->upper[j] < inf || work->basisStatus[j] >= 0) continue;
      const int32_t r = col.index[0];
      const double a = col.value[0];
      if (a == 0.0 || !equality_row_open(work, r)) continue;
      if (pass == 0) {
        const double v = work->basicValues[r];
        if (!(work->lower[j] <= -inf || (a > 0.0 && v >= 0.0) || (a < 0.0 && v <= 0.0))) continue;
      }
      enter_for_slack(work, j, r, inf);
    }
  }
}

// Triangular crash over the open equality rows. Short columns are taken by
// increasing length and, within a length, by how few other open rows they
// touch; a chosen column takes its largest open entry and closes all its
// rows. False when the work arrays cannot be had.
bool crash_triangular(SimplexWork* work, double inf) {
  const int32_t m = work->numRows;
  const int32_t n = work->numCols;
  const SpxMatrix* rows = work->rowsOfMatrix;
  if (rows == nullptr) return true;
  bool anyOpen = false;
  for (int32_t i = 0; i < m && !anyOpen; ++i) anyOpen = equality_row_open(work, i);
  if (!anyOpen) return true;

  char* open = nullptr;
  int32_t* count = nullptr;
  int32_t* byLength = nullptr;
  if (mem_calloc(&open, m) != 0 || mem_calloc(&count, n) != 0 || mem_calloc(&byLength, n) != 0) {
    mem_free(open);
    mem_free(count);
    return false;
  }
  for (int32_t i = 0; i < m; ++i) open[i] = equality_row_open(work, i) ? 1 : 0;

  // Candidates grouped by length, in column order within a group.
  int32_t start[kCrashMaxLength + 1] = {};
  for (int32_t j = 0; j < n; ++j) {
    const SpxMatVec& col = work->columns->vec[j];
    const bool candidate = work->basisStatus[j] < 0 && work->basisStatus[j] != SPX_FIXED &&
                           work->lower[j] != work->upper[j] && col.count >= 1 &&
                           col.count < kCrashMaxLength;
    if (!candidate) {
      count[j] = -1;
      continue;
    }
    int32_t touched = 0;
    for (int32_t e = 0; e < col.count; ++e) touched += open[col.index[e]];
    count[j] = touched - 1;
    ++start[col.count];
  }
  for (int32_t len = 1, at = 0; len <= kCrashMaxLength; ++len) {
    const int32_t c = start[len];
    start[len] = at;
    at += c;
  }
  {
    int32_t fill[kCrashMaxLength + 1];
    for (int32_t len = 0; len <= kCrashMaxLength; ++len) fill[len] = start[len];
    for (int32_t j = 0; j < n; ++j) {
      const int32_t len = work->columns->vec[j].count;
      if (count[j] >= 0 && len >= 1 && len < kCrashMaxLength) byLength[fill[len]++] = j;
    }
  }

  for (int32_t len = 1; len < kCrashMaxLength; ++len) {
    for (int32_t t = 0; t < len; ++t) {
      for (int32_t at = start[len]; at < start[len + 1]; ++at) {
        const int32_t j = byLength[at];
        if (work->basisStatus[j] >= 0 || count[j] < 0 || count[j] > t) continue;
        const SpxMatVec& col = work->columns->vec[j];
        int32_t best = -1;
        double bestAbs = 0.0;
        for (int32_t e = 0; e < col.count; ++e) {
          const double a = std::fabs(col.value[e]);
          if (open[col.index[e]] && a > bestAbs) {
            best = e;
            bestAbs = a;
          }
        }
        if (best < 0) continue;
        enter_for_slack(work, j, col.index[best], inf);
        for (int32_t e = 0; e < col.count; ++e) {
          const int32_t i = col.index[e];
          if (!open[i]) continue;
          open[i] = 0;
          const SpxMatVec& row = rows->vec[i];
          for (int32_t f = 0; f < row.count; ++f) {
            const int32_t c = row.index[f];
            if (c < n && c != j) --count[c];
          }
        }
      }
    }
  }
  mem_free(byLength);
  mem_free(count);
  mem_free(open);
  return true;
}

}  // namespace

void spx_primal_crash(SimplexWork* work, const int32_t* status, double infinity) {
  const int32_t m = work->numRows;
  const int32_t n = work->numCols;
  const int32_t total = m + n;
  const double inf = infinity;

  if (status == nullptr) {
    work->slackBasis = 1;
    for (int32_t j = 0; j < n; ++j) {
      work->basisStatus[j] = bound_status(work->lower[j], work->upper[j], inf);
    }
    for (int32_t i = 0; i < m; ++i) {
      work->basisStatus[n + i] = i;
      work->basisHead[i] = n + i;
    }
  } else {
    // The given basic variables are numbered in variable order. A count
    // other than m cannot be a basis: surplus ones stay nonbasic and
    // positions left over take nonbasic slacks, so that every position holds
    // exactly one variable. `status` may be basisStatus itself.
    work->slackBasis = 0;
    int32_t next = 0;
    for (int32_t i = 0; i < total; ++i) {
      const int32_t s = status[i];
      if (s < 0) {
        work->basisStatus[i] = given_nonbasic_status(work->lower[i], work->upper[i], s, inf);
      } else if (next < m) {
        work->basisStatus[i] = next;
        work->basisHead[next++] = i;
      } else {
        work->basisStatus[i] = bound_status(work->lower[i], work->upper[i], inf);
      }
    }
    for (int32_t i = 0; i < m && next < m; ++i) {
      if (work->basisStatus[n + i] < 0) {
        work->basisStatus[n + i] = next;
        work->basisHead[next++] = n + i;
      }
    }
  }

  for (int32_t p = 0; p < m; ++p) {
    const int32_t j = work->basisHead[p];
    work->basicMark[p] = work->lower[j] <= -inf ? 'F' : 'N';
    work->rangeOfBasic[p] = work->upper[j] < inf ? work->upper[j] - work->lower[j] : inf;
  }
  if (status != nullptr) return;

  // When a work array cannot be had the crash stops where it is; the basis
  // it leaves is a valid one, and slackBasis stays 1 only as long as no
  // column has entered it (the solves would otherwise treat a basis with
  // columns as the identity).
  slack_values(work, inf);
  if (!choose_upper_bounds(work, inf)) return;
  take_singletons(work, inf);
  crash_triangular(work, inf);
}

int spx_primal_init(SimplexWork* work, const int32_t* status) {
  const int32_t m = work->numRows;
  const int32_t n = work->numCols;
  const int32_t total = m + n;

  work->stallRefObj = MODEL_NUMBER_INFINITY;
  work->pertObj = MODEL_NUMBER_INFINITY;
  work->dualInfeas = MODEL_NUMBER_INFINITY;
  work->primalInfeas = MODEL_NUMBER_INFINITY;
  work->luStatus = kStartScanLength;
  work->leaveBoundKind = SPX_AT_LOWER;
  work->wfact = SPX_REFAC_START;
  work->startMode = 1;
  work->recomputeDuals = 1;
  work->ndualAtCheck = total;
  work->nworse = 0;
  work->nnoimp = 0;
  work->badnum = 0;
  work->itersSinceFactor = 0;
  work->partialSwitch = 1;
  work->partialRound = 1;
  work->candStart = 0;
  work->dualState = 0;

  for (int32_t j = 0; j < total; ++j) work->dValues[j] = work->cost[j];

  const int32_t rootSize =
      std::max<int32_t>(20, static_cast<int32_t>(std::pow(static_cast<double>(m), 0.7)));
  if (rootSize < work->luSizeInit) work->luSizeInit = rootSize;
  work->luSize = work->luSizeInit;

  if (work->primalPartial == 0) work->primalPartial = 2;
  if (work->primalPricing == -1) {
    work->weightMode = work->dpSwitch > 1 ? 2 : 0;
  } else if (work->primalPricing > 0) {
    work->weightMode = work->weightsOff != 0 || work->startCount > 0 ? 0 : 2;
  } else {
    work->weightMode = 0;
  }

  // The primal's arrays are kept by the work object between runs and
  // released with it.
  const int64_t byRow = static_cast<int64_t>(m) + 1;
  if ((work->duals == nullptr && mem_calloc(&work->duals, byRow) != 0) ||
      (work->rangeOfBasic == nullptr && mem_calloc(&work->rangeOfBasic, byRow) != 0) ||
      (work->rowShift == nullptr && mem_calloc(&work->rowShift, byRow) != 0) ||
      (work->candidates == nullptr && mem_calloc(&work->candidates, total) != 0) ||
      (work->varWeights == nullptr && mem_calloc(&work->varWeights, total) != 0) ||
      (work->tolBuckets == nullptr && mem_calloc(&work->tolBuckets, kTolBucketCount) != 0)) {
    return 1;
  }

  // Thresholds 2^e, 2^(e+1), ... from the power of two just above optTol.
  int e = 0;
  std::frexp(work->optTol, &e);
  work->tolBuckets[0] = 0.0;
  for (int32_t k = 0; k < kTolBucketPowers; ++k) {
    work->tolBuckets[k + 1] = std::ldexp(1.0, e + k);
  }
  work->tolBuckets[kTolBucketCount - 1] = HUGE_VAL;

  if (work->rowsOfMatrix == nullptr) {
    int rc = 1;
    for (int attempt = 0; attempt < kRowCopyTries && rc == 1; ++attempt) {
      rc = spx_build_row_matrix(total, m, work->columns, nullptr, &work->rowsOfMatrix);
    }
    if (rc != 0) return 1;
  }
  for (int32_t i = 0; i < m; ++i) {
    work->duals[i] = 0.0;
    work->rowShift[i] = 0.0;
  }

  // The matrix may have changed in place since the last run: dense pivot
  // rows rebuild their packed copy of it.
  spx_matrix_drop_length_pack(work->columns);
  spx_primal_crash(work, status, work->infinity);

  if (work->weightMode == 2) {
    for (int32_t j = 0; j < total; ++j) work->varWeights[j] = work->basisStatus[j] >= 0 ? 0.0 : 1.0;
  }
  return 0;
}
