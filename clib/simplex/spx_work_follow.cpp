// The simplex work object a solve left on the model, kept in step with the
// changes of the model that the ground makes in place, so that the next solve
// starts warm from the kept basis. The work object holds the LP scaled, its
// 'G' rows negated as 'L' rows and a column bounded above only negated; every
// change is written in those terms. A change the object cannot follow asks
// the caller to release it.
#include <algorithm>
#include <cmath>

#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "quorv.h"
#include "spx_work.h"
#include "spx_work_link.h"

namespace {

// Whether the work object still describes the model's LP: its columns, and
// the model's rows, possibly followed by attached cut rows.
bool describes_model(const QuorvModel* m, const SimplexWork* w) {
  return w->numCols == m->numCols && w->numRows >= m->numRows;
}

double column_scale(const SimplexWork* w, int32_t j) {
  return w->colScale != nullptr ? w->colScale[j] : 1.0;
}

double row_scale(const SimplexWork* w, int32_t i) {
  return w->rowScale != nullptr ? w->rowScale[i] : 1.0;
}

bool is_flipped(const SimplexWork* w, int32_t j) {
  return w->flipFlag != nullptr && w->flipFlag[j] != 0;
}

// A model bound in the work object's units: scaled, or the work infinity
// once it reaches it.
double work_upper_of(const SimplexWork* w, double v, double scale) {
  return v >= w->infinity ? w->infinity : v / scale;
}
double work_lower_of(const SimplexWork* w, double v, double scale) {
  return v <= -w->infinity ? -w->infinity : v / scale;
}

// Negates structural column j of the work matrix in both of its copies.
void negate_work_column(SimplexWork* w, int32_t j) {
  SpxMatVec& v = w->columns->vec[j];
  SpxMatrix* rows = w->rowsOfMatrix;
  for (int32_t k = 0; k < v.count; ++k) {
    v.value[k] = -v.value[k];
    if (rows != nullptr && v.pos[k] >= 0 && v.index[k] < rows->numVec)
      rows->vec[v.index[k]].value[v.pos[k]] = -rows->vec[v.index[k]].value[v.pos[k]];
  }
}

// Negates row i of the structural part of the work matrix in both of its
// copies; the logical column keeps its unit entry.
void negate_work_row(SimplexWork* w, int32_t i) {
  for (int32_t j = 0; j < w->numCols; ++j) {
    SpxMatVec& v = w->columns->vec[j];
    for (int32_t k = 0; k < v.count; ++k)
      if (v.index[k] == i) v.value[k] = -v.value[k];
  }
  SpxMatrix* rows = w->rowsOfMatrix;
  if (rows != nullptr && i < rows->numVec) {
    SpxMatVec& r = rows->vec[i];
    for (int32_t p = 0; p < r.count; ++p) r.value[p] = -r.value[p];
  }
}

// Stores structural column j negated (x' = -x): bounds mirrored, matrix
// column and cost negated, and the column listed among the negated ones.
void flip_work_column(SimplexWork* w, int32_t j) {
  const double lo = w->lower[j];
  w->lower[j] = -w->upper[j];
  w->upper[j] = -lo;
  negate_work_column(w, j);
  w->cost[j] = -w->cost[j];
  w->flipFlag[j] = 1;
  w->flipList[w->flipCount++] = j;
  // A basic column changes the basis matrix: its factor must be made again.
  if (w->basisStatus[j] >= 0) w->recomputeDuals = 1;
}

// Status of a nonbasic column from its work bounds alone.
int32_t status_from_bounds(double lo, double up, double inf) {
  if (lo <= -inf && up >= inf) return SPX_FREE_AT_ZERO;
  if (up >= inf) return SPX_AT_LOWER;
  return std::fabs(lo) > std::fabs(up) ? SPX_AT_UPPER : SPX_AT_LOWER;
}

// The column's status in the LpSolution's basis; 1 (basic) when unknown.
int32_t solution_column_status(const QuorvModel* m, int32_t j, bool* known) {
  const LpSolution* sol = m->sol;
  *known = sol != nullptr && sol->basicStatus != QV_STATUS_UNLOADED && sol->colBasis != nullptr &&
           j < sol->colsHeld;
  return *known ? sol->colBasis[j] : 0;
}

// After the work bounds of column j moved from (oldLo, oldUp): its work
// status and its status in the fallback basis follow the new bounds.
void refresh_column_status(QuorvModel* m, SimplexWork* w, int32_t j, double oldLo, double oldUp) {
  const double lo = w->lower[j];
  const double up = w->upper[j];
  if (lo == oldLo && up == oldUp) return;
  bool known = false;
  const int32_t solStatus = solution_column_status(m, j, &known);
  if ((known && solStatus >= 0) || w->basisStatus[j] >= 0) return;
  const double inf = w->infinity;
  const bool flipped = is_flipped(w, j);

  int32_t s;
  if (lo == up) {
    s = SPX_FIXED;
  } else if (known && (solStatus == SPX_AT_LOWER || solStatus == SPX_AT_UPPER)) {
    s = solStatus;
    if (flipped) s = s == SPX_AT_LOWER ? SPX_AT_UPPER : SPX_AT_LOWER;
  } else if (known && solStatus == SPX_FREE_AT_ZERO) {
    s = SPX_FREE_AT_ZERO;
  } else {
    s = status_from_bounds(lo, up, inf);
  }
  // A nonbasic column rests on a finite bound unless it is free.
  if ((s == SPX_AT_LOWER && lo <= -inf) || (s == SPX_AT_UPPER && up >= inf))
    s = status_from_bounds(lo, up, inf);
  w->basisStatus[j] = s;

  const bool free = lo <= -inf && up >= inf;
  if (free && w->basisStatus[j] < 0 && w->basisStatus[j] != SPX_FREE_AT_ZERO)
    w->basisStatus[j] = SPX_FREE_AT_ZERO;
  // The fallback basis keeps its basic columns: it must stay a basis.
  if (w->savedStatus != nullptr && w->savedStatus[j] < 0) {
    if (free)
      w->savedStatus[j] = SPX_FREE_AT_ZERO;
    else
      w->savedStatus[j] = std::fabs(up) > std::fabs(lo) ? SPX_AT_LOWER : SPX_AT_UPPER;
  }
}

}  // namespace

// The work object takes a basis directly unless the model's changes are to
// rebuild it, or it lacks cut rows the pool holds, or it was made for other
// dimensions than those the basis covers.
bool spx_work_takes_basis(const QuorvModel* m, int32_t rows) {
  const SimplexWork* w = m->spxWork;
  if (w == nullptr || w->rebuildOnChange != 0) return false;
  if (m->cutPool != nullptr && cutpool_num_rows(m->cutPool) > 0 && m->cutPoolInSync == 0)
    return false;
  return w->numCols == m->numCols && w->numRows == rows && w->basisStatus != nullptr &&
         w->basisHead != nullptr;
}

void spx_work_install_basis(SimplexWork* w, const int32_t* rowStatus, const int32_t* colStatus) {
  const int32_t n = w->numCols;
  const int32_t rows = w->numRows;
  int32_t next = 0;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t s = colStatus[j];
    const bool flipped = w->flipFlag != nullptr && w->flipFlag[j] != 0;
    if (s >= 0) {
      w->basisStatus[j] = next;
      w->basisHead[next] = j;
      ++next;
    } else if (s == QV_BASTYPE_ATLO) {
      w->basisStatus[j] = flipped ? SPX_AT_UPPER : SPX_AT_LOWER;
    } else if (s == QV_BASTYPE_ATUP) {
      w->basisStatus[j] = flipped ? SPX_AT_LOWER : SPX_AT_UPPER;
    } else {
      w->basisStatus[j] = SPX_FREE_AT_ZERO;
    }
  }
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t s = rowStatus[i];
    if (s >= 0) {
      w->basisStatus[n + i] = next;
      w->basisHead[next] = n + i;
      ++next;
    } else if (s == QV_BASTYPE_ATLO) {
      w->basisStatus[n + i] = SPX_AT_LOWER;
    } else {
      w->basisStatus[n + i] = SPX_FREE_AT_ZERO;
    }
  }
  // The statuses are the ones to start from (not a slack basis), and the
  // values must be recomputed from them.
  w->slackBasis = 0;
  w->itersSinceFactor = 0;
  w->workStatus = SPX_STATUS_RUNNING;
  w->recomputeDuals = 1;
  w->keepNextFactor = 1;
  spx_work_set_fallback_basis(w);
}

void spx_work_set_fallback_basis(SimplexWork* w) {
  if (w->savedStatus == nullptr) return;
  const int32_t n = w->numCols;
  for (int32_t j = 0; j < n; ++j) {
    const double lo = w->lower[j];
    const double up = w->upper[j];
    if (lo <= -w->infinity && up >= w->infinity)
      w->savedStatus[j] = SPX_FREE_AT_ZERO;
    else
      w->savedStatus[j] = std::fabs(up) > std::fabs(lo) ? SPX_AT_LOWER : SPX_AT_UPPER;
  }
  for (int32_t i = 0; i < w->numRows; ++i) w->savedStatus[n + i] = i;
}

bool spx_work_follow_bounds(QuorvModel* m, bool upperCall, const int32_t* cols, int32_t count) {
  SimplexWork* w = m->spxWork;
  if (!describes_model(m, w) || w->rebuildOnChange != 0) return true;
  bool release = false;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t j = cols[k];
    const double scale = column_scale(w, j);
    const double oldLo = w->lower[j];
    const double oldUp = w->upper[j];
    const bool flipped = is_flipped(w, j);
    if (upperCall) {
      const double u = m->upper[j];
      if (flipped) {
        w->lower[j] = -work_upper_of(w, u, scale);
        if (w->lower[j] <= -w->infinity) release = true;
      } else {
        w->upper[j] = work_upper_of(w, u, scale);
      }
    } else {
      const double l = m->lower[j];
      if (flipped) {
        w->upper[j] = -work_lower_of(w, l, scale);
      } else {
        w->lower[j] = work_lower_of(w, l, scale);
        if (w->lower[j] <= -w->infinity && w->upper[j] < w->infinity) flip_work_column(w, j);
      }
    }
    // A flipped column is compared in its new orientation.
    if (is_flipped(w, j) != flipped)
      refresh_column_status(m, w, j, -oldUp, -oldLo);
    else
      refresh_column_status(m, w, j, oldLo, oldUp);
  }
  if (release) return true;
  w->workStatus = SPX_STATUS_RUNNING;
  return false;
}

bool spx_work_follow_rhs(QuorvModel* m, const int32_t* rows, const double* values,
                         int32_t count) {
  SimplexWork* w = m->spxWork;
  if (!describes_model(m, w) || w->rebuildOnChange != 0) return true;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = rows[k];
    const double sign = m->rowTypes != nullptr && m->rowTypes[i] == 'G' ? -1.0 : 1.0;
    w->rhs[i] = sign * row_scale(w, i) * values[k];
  }
  w->workStatus = SPX_STATUS_RUNNING;
  w->recomputeDuals = 1;
  return false;
}

bool spx_work_follow_row_types(QuorvModel* m, const int32_t* rows, const char* before,
                               const char* after, int32_t count) {
  SimplexWork* w = m->spxWork;
  if (!describes_model(m, w)) return true;
  bool release = false;
  bool changed = false;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = rows[k];
    const char from = before[k];
    const char to = after[k];
    if (from == to) continue;
    changed = true;
    if (w->rebuildOnChange != 0) {
      release = true;
      continue;
    }
    // The work object holds a 'G' row negated, as an 'L' row.
    if ((from == 'G') != (to == 'G')) {
      w->rhs[i] = -w->rhs[i];
      negate_work_row(w, i);
    }
    const int32_t logical = w->numCols + i;
    if (from == 'N' && to != 'N') {
      w->lower[logical] = 0.0;
      if (w->basisStatus[logical] == SPX_FREE_AT_ZERO) w->basisStatus[logical] = SPX_AT_LOWER;
    }
    if (to == 'N') {
      w->lower[logical] = -w->infinity;
      w->upper[logical] = w->infinity;
    }
    if (to == 'N' || from == 'E' || to == 'E') release = true;
  }
  if (release) return true;
  if (changed) {
    w->workStatus = SPX_STATUS_RUNNING;
    w->recomputeDuals = 1;
  }
  return false;
}

bool spx_work_follow_objective(QuorvModel* m, const int32_t* cols, const double* values,
                               int32_t count) {
  SimplexWork* w = m->spxWork;
  if (!describes_model(m, w) || w->rebuildOnChange != 0) return true;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t j = cols[k];
    // Minimisation form, scaled, and turned with a negated column.
    double c = values[k] * column_scale(w, j) * w->objScale;
    if (w->objSense == -1) c = -c;
    if (is_flipped(w, j)) c = -c;
    w->cost[j] = c;
    w->maxAbsCost = std::max(w->maxAbsCost, std::fabs(c));
  }
  w->workStatus = SPX_STATUS_RUNNING;
  return false;
}
