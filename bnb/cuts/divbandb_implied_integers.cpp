// Continuous columns whole at every feasible point, shown row by row from
// equality rows with a single continuous term.
//
// Two further readings would mark more columns, but only columns that CAN be
// given whole values at an optimum, not ones that MUST take them: a column
// that is the only continuous term of an inequality row besides the row's
// slack and has no other entry (x + u <= 3 leaves u = 0.5 feasible), and
// continuous columns of unit coefficients spread over rows in a tree-like
// way (u + v = 1 leaves u = v = 0.5 feasible). The flag these marks lead to
// lets the cut families round such a column like an integer one, so both
// readings would cut off feasible points; they are left out.
#include "bnb/cuts/divbandb_implied_integers.h"

#include <cmath>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"

namespace {

struct Entry {
  int32_t col;
  double a;
};

// Whether r lies within tol above a whole number (one-sided: 2.9999999
// does not count, so that a value short of a whole number is never taken).
bool whole_from_below(double r, double tol) { return r - std::floor(r) < tol; }

int32_t column_length(const QuorvModel* model, int32_t j) {
  return model->colLen != nullptr ? model->colLen[j] : model->colStart[j + 1] - model->colStart[j];
}

}  // namespace

int32_t divbandb_reduce_rows_by_fixed_columns(BnbState* state, int32_t* mark, int32_t* cnt,
                                              double* rhs, double tol) {
  BnbState* s = state;
  const QuorvModel* model = s->model;
  if (model == nullptr || model->rhs == nullptr || model->colStart == nullptr) return 0;
  const int32_t n = s->lp.ncols, m = s->lp.nrows;
  const int32_t* sense = s->lp.row_sense;
  const double* lower = s->col_lower;
  const double* upper = s->col_upper;

  for (int32_t j = 0; j < n; ++j) mark[j] = s->ip.col_to_int[j] >= 0 ? 1 : 0;
  // A row that gives nothing: free, dropped, or holding terms the matrix
  // does not show.
  std::vector<uint8_t> skip(static_cast<size_t>(m), 0);
  for (int32_t i = 0; i < m; ++i) {
    cnt[i] = 0;
    mark[n + i] = 0;
    if (sense[i] == BB_SENSE_E)
      mark[n + i] = -1;
    else
      cnt[i] = 1;
    if (sense[i] == BB_SENSE_FREE ||
        (s->lp.row_flags[i] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) != 0 || s->nonlinear != 0)
      skip[i] = 1;
    rhs[i] = model->rhs[i];
  }

  // Row-wise entries from the model's columns; fixed columns go into the
  // right-hand sides. Every nonzero entry of an open continuous column
  // counts, however small: a term of 1e-12 times a column of range 1e10 is
  // not negligible.
  std::vector<std::vector<Entry>> rows(static_cast<size_t>(m));
  for (int32_t j = 0; j < n; ++j) {
    const int32_t p0 = model->colStart[j];
    const int32_t len = column_length(model, j);
    const bool fixed = lower[j] == upper[j];
    if (fixed) mark[j] = -1;
    for (int32_t p = p0; p < p0 + len; ++p) {
      const int32_t r = model->rowIndex[p];
      const double a = model->aValues[p];
      if (r < 0 || r >= m || a == 0.0) continue;
      if (fixed) {
        rhs[r] -= lower[j] * a;
        continue;
      }
      rows[static_cast<size_t>(r)].push_back({j, a});
      if (mark[j] == 0) ++cnt[r];
    }
  }

  int32_t shown = 0;
  for (bool any = true; any;) {
    any = false;
    for (int32_t i = 0; i < m; ++i) {
      if (cnt[i] != 1 || skip[i] != 0) continue;
      cnt[i] = 0;  // each row is tried once
      const std::vector<Entry>& row = rows[static_cast<size_t>(i)];
      // The single continuous variable: an open column of an equality row,
      // or the slack of an inequality row whose columns are all integral.
      int32_t u = n + i;
      double d = 1.0;
      for (const Entry& e : row)
        if (mark[e.col] == 0) {
          u = e.col;
          d = e.a;
          break;
        }
      if (u >= n && sense[i] == BB_SENSE_E) continue;
      // A row held as an equality only because an optimum may take it tight
      // proves nothing about the other feasible points.
      if (u < n && (sense[i] != BB_SENSE_E || (s->lp.row_flags[i] & BB_ROW_MAKE_EQUAL) != 0))
        continue;
      if (!whole_from_below(std::fabs(rhs[i] / d), tol)) continue;
      bool whole = true;
      for (const Entry& e : row) {
        if (e.col == u || mark[e.col] != 1) continue;
        const double q = std::fabs(e.a / d);
        if (q - std::floor(q) > tol) {
          whole = false;
          break;
        }
      }
      if (!whole) continue;
      mark[u] = 1;
      any = true;
      if (u >= n) continue;
      uint8_t& cls = s->lp.row_type[i];
      if (cls == RC_CONT || cls == RC_MIXED) cls = RC_GKNAP;
      ++shown;
      // Rows left with one continuous variable are tried in the next pass.
      const int32_t p0 = model->colStart[u];
      for (int32_t p = p0; p < p0 + column_length(model, u); ++p) {
        const int32_t r = model->rowIndex[p];
        if (r >= 0 && r < m && model->aValues[p] != 0.0 && cnt[r] > 0) --cnt[r];
      }
    }
  }
  return shown;
}
