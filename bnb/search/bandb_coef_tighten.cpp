// Coefficient tightening: a list of coefficient and right-hand-side changes
// (from probing: a row that one side of a binary probe leaves slack takes a
// smaller coefficient of that binary) applied to the row copy of the search
// and to the working model. A row takes at most one change per call, so the
// new entries fit in one backward pass over the grown row copy. A changed
// row gets a type when it had none and is classified again; its duals are
// cleared and its sums marked for recomputation.
#include <algorithm>
#include <cmath>

#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/modify.h"
#include "mipbase/bblpdata_terms.h"
#include "quorv.h"

namespace {

// Coefficient changes below this size are not made, nor coefficients kept
// that small.
constexpr double kSmallCoef = 1e-4;

struct Tightening {
  BnbState* s;
  bool changed = false;

  BbLpData& lp() const { return s->lp; }

  void change_rhs(int32_t i, double d_b) {
    if (d_b == 0.0) return;
    double v = s->model->rhs[i] + d_b;
    QVmodifyRHS(s->model, 1, &i, &v);
  }
  // A free row takes a sense, then the row is classified again.
  void finish_row(int32_t i) {
    if (s->model->rowTypes[i] == 'N') {
      const char t = lp().row_sense[i] == BB_SENSE_L ? 'L' : 'G';
      QVmodifyConstraintType(s->model, 1, &i, &t);
    }
    int32_t status = 0, scratch = 0;
    const int32_t c = bblpdata_classify_row(&s->lp, i, s->feas_tol, s->zero_tol, 0,
                                            s->ip.col_to_int, &status, s->col_lower,
                                            s->col_upper, s->model->rhs, nullptr, &scratch);
    lp().row_type[i] = status < 0 || c == 0 ? static_cast<uint8_t>(RC_MIXED) : static_cast<uint8_t>(c);
  }
  // The position of column j in row i of the row copy, or -1.
  int32_t find(int32_t i, int32_t j) const {
    const LMatrix* R = lp().row_matrix;
    for (int32_t q = R->start[i]; q < R->start[i + 1]; ++q)
      if (bb_entry_column(R->index[q]) == j) return q;
    return -1;
  }
};

}  // namespace

void bandb_clear_row_duals(BnbState* state, int32_t row) {
  if (state->root_row_dual == nullptr || state->root_rc_saved == 0) return;
  state->root_row_dual[row] = 0.0f;
  if (state->snapshot.duals != nullptr) state->snapshot.duals[row] = 0.0;
  if (state->snapshot.ipm_duals != nullptr) state->snapshot.ipm_duals[row] = 0.0;
}

int32_t bandb_tighten_coefficients(BnbState* state, int32_t count, CoefChange* records,
                                   int32_t* row_marks, int32_t* col_marks) {
  if (count == 0) return 0;
  BnbState* s = state;
  BbLpData& lp = s->lp;
  LMatrix* R = lp.row_matrix;
  if (R == nullptr) return 0;
  const int32_t m = lp.nrows, n = lp.ncols;
  std::fill(row_marks, row_marks + m, 0);
  std::fill(col_marks, col_marks + n, 0);
  Tightening t{s};
  int32_t zeros = 0, kept = 0;
  for (int32_t r = 0; r < count; ++r) {
    const CoefChange rec = records[r];
    const int32_t i = rec.row, j = rec.column;
    if (std::fabs(rec.d_a) >= s->zero_tol) {
      if (!(std::fabs(rec.d_a) > kSmallCoef) || row_marks[i] != 0 || lp.row_type[i] == RC_SWITCH)
        continue;
      const int32_t q = t.find(i, j);
      if (q < 0) {
        // A new entry: made below, in one pass over the row copy.
        ++row_marks[i];
        ++col_marks[j];
        records[kept++] = rec;
        continue;
      }
      const double a = R->value[q] + rec.d_a;
      bandb_clear_row_duals(s, i);
      if (std::fabs(a) < s->zero_tol) {
        R->value[q] = 0.0;
        lp.row_flags[i] |= BB_ROW_STALE;
        ++zeros;
        t.changed = true;
        row_marks[i] = -1;
        t.change_rhs(i, rec.d_b);
        QVmodifyAij(s->model, i, j, 0.0);
        ++s->coef_change_count;
        ++s->row_change_count;
        t.finish_row(i);
      } else if (std::fabs(a) > kSmallCoef) {
        row_marks[i] = -1;
        R->value[q] = a;
        t.change_rhs(i, rec.d_b);
        QVmodifyAij(s->model, i, j, a);
        ++s->row_change_count;
        lp.row_flags[i] |= BB_ROW_STALE;
        t.changed = true;
        t.finish_row(i);
      }
    } else if (std::fabs(rec.d_b) > s->feas_tol && row_marks[i] == 0) {
      lp.row_flags[i] |= BB_ROW_STALE;
      t.change_rhs(i, rec.d_b);
      t.changed = true;
      row_marks[i] = -1;
      bandb_clear_row_duals(s, i);
      t.finish_row(i);
    }
  }
  if (kept > 0) {
    std::sort(records, records + kept,
              [](const CoefChange& x, const CoefChange& y) { return x.row < y.row; });
    const bool room = lmatrix_reserve(R, R->nnz_cap + kept) == 1 &&
                      modify_add_column_spaces(s->model, col_marks) == 0;
    if (room) {
      t.changed = true;
      // Every row moves back by the number of rows before it that take an
      // entry, and a receiving row's end by one more; from the last row down
      // nothing is overwritten before it has moved.
      const int32_t nv = R->nvec;
      int32_t after = kept;  // receiving rows before the row below
      int32_t old_next = R->start[nv];
      R->start[nv] = old_next + kept;
      for (int32_t i = nv - 1; i >= 0 && after > 0; --i) {
        const int32_t before = after - (i < m && row_marks[i] >= 1 ? row_marks[i] : 0);
        const int32_t b = R->start[i];
        if (before > 0)
          for (int32_t q = old_next - 1; q >= b; --q) {
            R->index[q + before] = R->index[q];
            R->value[q + before] = R->value[q];
          }
        R->start[i] = b + before;
        old_next = b;
        after = before;
      }
      for (int32_t p = 0; p < kept; ++p) {
        const CoefChange& rec = records[p];
        const int32_t i = rec.row, j = rec.column;
        bandb_clear_row_duals(s, i);
        t.change_rhs(i, rec.d_b);
        lp.row_flags[i] |= BB_ROW_STALE;
        // The free slot is the row's last place; larger columns move into it.
        int32_t q = R->start[i + 1] - 1;
        while (q > R->start[i] && bb_entry_column(R->index[q - 1]) > j) {
          R->index[q] = R->index[q - 1];
          R->value[q] = R->value[q - 1];
          --q;
        }
        R->index[q] = j;
        R->value[q] = rec.d_a;
        QVmodifyAij(s->model, i, j, rec.d_a);
        ++s->row_change_count;
        t.finish_row(i);
      }
    }
  }
  if (zeros > 0) lmatrix_drop_zeros(R);
  return t.changed ? 1 : 0;
}
