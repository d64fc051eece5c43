// The dual simplex's start basis and the partition of the row-wise matrix.
//
// A warm start takes the statuses kept from an earlier solve; a cold start
// begins from the slack basis with statuses from the bounds and swaps the
// logical of an equality row for a column singleton of that row when that
// does not make the negative reduced costs worse.
//
// The partition keeps, in every row of the row-wise copy, the entries of the
// nonbasic variables that may move (at lower, at upper, free) in front of
// those of basic and fixed variables; rowActiveLen counts the front part, so
// that the pivot row can be formed over it alone. Each exchange of two row
// entries also moves their cross positions in the column store.
#include <cmath>

#include "clib/simplex/spx_work.h"

namespace {

// A singleton must not raise the negative reduced costs by more than this to
// enter the start basis.
constexpr double kCrashScoreFloor = -0.001;

bool movable(int32_t status) {
  return status == SPX_AT_LOWER || status == SPX_AT_UPPER || status == SPX_FREE_AT_ZERO;
}

// Status of a nonbasic variable from its bounds alone.
int32_t bound_status(double lower, double upper, double bndInf) {
  if (upper == lower) return SPX_FIXED;
  if (lower <= -bndInf && upper >= bndInf) return SPX_FREE_AT_ZERO;
  return SPX_AT_LOWER;
}

// Exchanges entries a and b of row i and points their column entries at
// their new places.
void swap_row_entries(SpxMatrix* rows, SpxMatrix* columns, int32_t i, int32_t a, int32_t b) {
  if (a == b) return;
  SpxMatVec& row = rows->vec[i];
  const int32_t colA = row.index[a];
  const int32_t posA = row.pos[a];
  const double valA = row.value[a];
  row.index[a] = row.index[b];
  row.pos[a] = row.pos[b];
  row.value[a] = row.value[b];
  row.index[b] = colA;
  row.pos[b] = posA;
  row.value[b] = valA;
  if (row.pos[a] >= 0) columns->vec[row.index[a]].pos[row.pos[a]] = a;
  if (row.pos[b] >= 0) columns->vec[row.index[b]].pos[row.pos[b]] = b;
}

void warm_start(int32_t m, int32_t n, double bndInf, const int32_t* given, int32_t* status,
                int32_t* basisHead, const double* lower, const double* upper) {
  const int32_t nv = n + m;
  int32_t next = 0;
  for (int32_t i = 0; i < nv; ++i) {
    const int32_t g = given[i];
    if (g < 0) {
      int32_t st = g;
      if (upper[i] == lower[i]) {
        st = SPX_FIXED;
      } else if (lower[i] <= -bndInf && upper[i] >= bndInf) {
        st = SPX_FREE_AT_ZERO;
      }
      status[i] = st;
    } else if (next < m) {
      basisHead[next] = i;
      status[i] = next;
      ++next;
    } else {
      // More basic variables than rows: the surplus stays nonbasic.
      status[i] = bound_status(lower[i], upper[i], bndInf);
    }
  }
  // Fewer basic variables than rows: the positions left over take logicals
  // that are nonbasic, in row order.
  for (int32_t i = 0; i < m && next < m; ++i) {
    const int32_t logical = n + i;
    if (status[logical] < 0) {
      basisHead[next] = logical;
      status[logical] = next;
      ++next;
    }
  }
}

// The crash over the equality rows of the slack basis.
void crash_equality_rows(int32_t m, int32_t n, double bndInf, int32_t* status, int32_t* basisHead,
                         int32_t* slackBasis, const double* lower, const double* upper,
                         const SpxMatrix* columns, double* d, const SpxMatrix* rows) {
  for (int32_t k = 0; k < m; ++k) {
    const int32_t basic = basisHead[k];
    if (lower[basic] != 0.0 || upper[basic] != 0.0) continue;
    const SpxMatVec& row = rows->vec[k];
    int32_t best = -1;
    double bestScore = 0.0;
    for (int32_t e = 0; e < row.count; ++e) {
      const int32_t c = row.index[e];
      if (c >= n || upper[c] < bndInf || columns->vec[c].count != 1) continue;
      const double akc = row.value[e];
      if (akc == 0.0) continue;
      double score = 0.0;
      for (int32_t f = 0; f < row.count; ++f) {
        if (f == e) continue;
        const int32_t i = row.index[f];
        if (upper[i] < bndInf) continue;
        const double di = d[i];
        const double shifted = di - row.value[f] * d[c] / akc;
        score += std::fmin(shifted, 0.0) - std::fmin(di, 0.0);
      }
      if (best < 0 || score > bestScore) {
        best = e;
        bestScore = score;
      }
    }
    if (best < 0 || !(bestScore > kCrashScoreFloor)) continue;
    const int32_t c = row.index[best];
    const double akc = row.value[best];
    status[c] = k;
    status[basic] = SPX_FIXED;
    basisHead[k] = c;
    *slackBasis = 0;
    const double dc = d[c];
    for (int32_t f = 0; f < row.count; ++f) {
      if (f == best) continue;
      d[row.index[f]] -= row.value[f] * dc / akc;
    }
  }
}

}  // namespace

void spx_initial_basis(int32_t m, int32_t n, int32_t phaseMode, double bndInf,
                       const int32_t* given, int32_t* status, int32_t* basisHead,
                       int32_t* slackBasis, const double* cost, const double* lower,
                       const double* upper, SpxMatrix* columns, double* dValues,
                       SpxMatrix* rowsOfMatrix) {
  if (given != nullptr) {
    *slackBasis = 0;
    warm_start(m, n, bndInf, given, status, basisHead, lower, upper);
    return;
  }
  *slackBasis = 1;
  for (int32_t j = 0; j < n; ++j) {
    if (upper[j] == lower[j]) {
      status[j] = SPX_FIXED;
    } else if (lower[j] > -bndInf || upper[j] < bndInf) {
      status[j] = SPX_AT_LOWER;
    } else {
      status[j] = phaseMode == 3 ? SPX_AT_LOWER : SPX_FREE_AT_ZERO;
    }
  }
  for (int32_t k = 0; k < m; ++k) {
    status[n + k] = k;
    basisHead[k] = n + k;
  }
  for (int32_t j = 0; j < n; ++j) dValues[j] = cost[j];
  for (int32_t k = 0; k < m; ++k) dValues[n + k] = 0.0;
  if (rowsOfMatrix != nullptr) {
    crash_equality_rows(m, n, bndInf, status, basisHead, slackBasis, lower, upper, columns,
                        dValues, rowsOfMatrix);
  }
}

void spx_partition_rows(SimplexWork* work) {
  // The dual's column pass reads a packed copy of the columns; the matrix
  // may have changed since the last run (a flipped column, for one).
  spx_matrix_drop_length_pack(work->columns);
  SpxMatrix* rows = work->rowsOfMatrix;
  if (rows == nullptr || work->rowActiveLen == nullptr) return;
  const int32_t* status = work->basisStatus;
  for (int32_t i = 0; i < work->numRows; ++i) {
    const SpxMatVec& row = rows->vec[i];
    int32_t l = 0;
    int32_t k = row.count - 1;
    while (l <= k) {
      if (movable(status[row.index[l]])) {
        ++l;
        continue;
      }
      if (movable(status[row.index[k]])) swap_row_entries(rows, work->columns, i, l, k);
      --k;
    }
    work->rowActiveLen[i] = k + 1;
  }
}

// After a basis change the leaving variable's entries join the front part of
// their rows (unless it became fixed) and the entering variable's entries
// leave it (unless it was fixed, in which case they were never in it).
void spx_row_partition_update(SimplexWork* work) {
  SpxMatrix* rows = work->rowsOfMatrix;
  int32_t* active = work->rowActiveLen;
  if (rows == nullptr || active == nullptr) return;
  SpxMatrix* columns = work->columns;

  const int32_t leaving = work->leaveVar;
  if (leaving >= 0 && work->basisStatus[leaving] != SPX_FIXED) {
    const SpxMatVec& col = columns->vec[leaving];
    for (int32_t e = 0; e < col.count; ++e) {
      const int32_t i = col.index[e];
      const int32_t p = col.pos[e];
      if (p < 0 || p >= rows->vec[i].count || p < active[i]) continue;
      swap_row_entries(rows, columns, i, p, active[i]);
      ++active[i];
    }
  }

  const int32_t entering = work->enterVar;
  if (entering >= 0 && work->leaveBoundKind != SPX_FIXED) {
    const SpxMatVec& col = columns->vec[entering];
    for (int32_t e = 0; e < col.count; ++e) {
      const int32_t i = col.index[e];
      const int32_t p = col.pos[e];
      if (p < 0 || p >= active[i]) continue;
      swap_row_entries(rows, columns, i, p, active[i] - 1);
      --active[i];
    }
  }
}
