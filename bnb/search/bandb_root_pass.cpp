// Two root passes of the search: the pass over two-term variable-bound rows
// (a binary that switches a column's upper bound), and the short exhaustive
// search that settles small pure problems before any incumbent exists.
#include <algorithm>
#include <cmath>

#include "bnb/search/bandb_state.h"
#include "bnb/search/mip_neighbours.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/timer.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "quorv.h"

namespace {

// Coefficients a variable-bound row may have.
constexpr double kCoefMin = 1e-5;
constexpr double kCoefMax = 1e8;

// Both limits are exclusive, and a NaN fails the comparisons, so it is refused too.
bool usable_coef(double a) { return std::fabs(a) > kCoefMin && std::fabs(a) < kCoefMax; }

bool is_binary(const BnbState* s, int32_t j) {
  const int32_t k = s->ip.col_to_int[j];
  return k >= 0 && s->ip.int_lower[k] == 0 && s->ip.int_upper[k] == 1;
}

int32_t elapsed_seconds(const BnbState* s) {
  return timer_hundredths(timer_diff(bandb_clock(s), s->start_time)) / 100;
}

}  // namespace

// Mode 1 only loosens bounds in the model and leaves the list empty, so the closing loop does
// nothing. Mode 0 leaves bounds alone and collects binaries for that loop. A result of 1 in mode 0
// makes the root rounds re-solve the relaxation.
int bandb_vub_row_pass(BnbState* state, int32_t mode) {
  if (state->nonlinear || state->lp.has_nonlinear) return 0;
  const LMatrix* rm = state->lp.row_matrix;
  if (rm == nullptr || rm->value == nullptr || state->col_lower == nullptr) return 0;
  QuorvModel* model = state->model;
  const int32_t n = state->lp.ncols;
  const int32_t nint = state->ip.nint;
  // The scratch holds up to nint pairs of binary and row, followed by one mark per column. The
  // marks admit each binary once, which keeps the pairs within their 2 * nint slots.
  if (state->work_i32 == nullptr || state->work_i32_len < 2 * nint + n) return 0;
  int32_t* list = state->work_i32;
  int32_t* marks = state->work_i32 + 2 * nint;
  std::fill(marks, marks + n, 0);
  int32_t listed = 0;
  int changed = 0;

  for (int32_t i = 0; i < state->lp.nrows && i < rm->nvec; ++i) {
    const int32_t p = rm->start[i];
    if (rm->start[i + 1] - p != 2) continue;
    int32_t c0 = bb_entry_column(rm->index[p]), c1 = bb_entry_column(rm->index[p + 1]);
    if (state->col_lower[c0] == state->col_upper[c0] ||
        state->col_lower[c1] == state->col_upper[c1])
      continue;
    // When both columns are binary the second becomes y. When the second is not, the first is
    // taken unproven, and the bounds test below rejects the row if that is no binary either.
    const bool second = is_binary(state, c1);
    const int32_t y = second ? c1 : c0;
    const int32_t x = second ? c0 : c1;
    const double ay = second ? rm->value[p + 1] : rm->value[p];
    const double ax = second ? rm->value[p] : rm->value[p + 1];
    if (state->ip.col_to_int[y] < 0 || state->col_lower[y] != 0.0 || state->col_upper[y] != 1.0)
      continue;
    if (!usable_coef(ay) || !usable_coef(ax)) continue;

    // A G row is read as its negation, so sigma * ax > 0 means that the row limits x from above.
    const double sigma = state->lp.row_sense[i] == BB_SENSE_G ? -1.0 : 1.0;
    const double b = model->rhs[i];
    const double U = state->col_upper[x];
    // The row must imply U for both values of y. For x - 10y <= 0 the limits are 0 at y = 0 and 10
    // at y = 1: U = 10 passes, U = 8 does not.
    const bool vub = sigma * ax > 0 && U < BB_INF_SUMS && b / ax - state->zero_tol <= U &&
                     (b - ay) / ax - state->zero_tol <= U;
    if (!vub) continue;
    const bool strict = state->lp.col_class[y] == CC_SWITCH_DOWN &&
                        model->objCoef[y] * state->lp.sense_mult > -state->zero_tol;

    if (mode == 0) {
      if (strict && marks[y] == 0) {
        marks[y] = 1;
        list[2 * listed] = y;
        list[2 * listed + 1] = i;
        ++listed;
      }
      continue;
    }
    // Mode 1: loosen x's upper bound in the model so that the row, not the
    // bound, holds x down; the clean-up puts the bound back.
    const bool x_integer = state->ip.col_to_int[x] >= 0;
    if (strict && x_integer) {
      // Keeps a column that occurs in several such rows from being loosened again: once 10 has
      // become 11, the model's bound is no longer below 10.00001.
      if (model->upper[x] < U + 1e-5) {
        const double v = U + 1.0;
        QVmodifyUpperBounds(model, 1, &x, &v);
        changed = 1;
      }
    } else if (!x_integer) {
      if (model->upper[x] < U + 1e-5) {
        const double v = U + std::max(std::fabs(U) * state->feas_tol, 1e-5);
        QVmodifyUpperBounds(model, 1, &x, &v);
        changed = 1;
      }
    }
  }

  // Rows made equalities that hold a listed binary become inequalities again.
  for (int32_t e = 0; e < listed; ++e) {
    const int32_t y = list[2 * e];
    const int32_t from = model->colStart[y];
    const int32_t to = from + (model->colLen != nullptr ? model->colLen[y]
                                                        : model->colStart[y + 1] - from);
    for (int32_t q = from; q < to; ++q) {
      const int32_t r = model->rowIndex[q];
      if (r < 0 || r >= state->lp.nrows || !(state->lp.row_flags[r] & BB_ROW_MAKE_EQUAL))
        continue;
      // With the flag cleared, another listed binary in the same row skips it, and the root rounds
      // no longer count the row as held at equality. The stored sense still tells which inequality
      // to restore.
      state->lp.row_flags[r] = static_cast<int16_t>(state->lp.row_flags[r] & ~BB_ROW_MAKE_EQUAL);
      const int32_t sense = state->lp.row_sense[r];
      if (sense == BB_SENSE_G || sense == BB_SENSE_L) {
        const char t = sense == BB_SENSE_G ? 'G' : 'L';
        QVmodifyConstraintType(model, 1, &r, &t);
      }
      changed = 1;
    }
  }
  return changed;
}

// Returns 1 when the model is settled or the search failed, with *error telling the two apart, and
// 0 when the solve should carry on.
int bandb_try_short_search(BnbState* state, int* error) {
  *error = 0;
  const int32_t left =
      state->has_time_limit ? state->time_limit - elapsed_seconds(state) : -1;
  // Starting without an incumbent matters later: one present after the call must come from this
  // search. A 60 second limit with 50 spent leaves 10, which is too little.
  if (state->use_cutoff_obj != 0 || state->status == BNB_HAS_INCUMBENT ||
      state->solver_type != 0 || !(left > 10 || left < 0))
    return 0;

  int32_t k = 0, locked = 0;
  for (int32_t t = 0; t < state->ip.nint; ++t) {
    // Any range of width one counts, such as 3..4. The subtraction is done in 64 bits because very
    // wide bounds would overflow 32.
    if (static_cast<int64_t>(state->ip.int_upper[t]) - state->ip.int_lower[t] != 1) continue;
    ++k;
    const int16_t cls = state->lp.col_class[state->ip.int_list[t]];
    if (cls == CC_DOWN_FREE || cls == CC_UP_FREE) ++locked;
  }
  // The size limits apply only if some counted column is not locked. Then 40 such columns with 200
  // rows and a root solve of 1.5 seconds are turned down, while a solve of 3 seconds is accepted.
  if (locked != k) {
    if (k > 99) return 0;
    if (timer_hundredths(state->root_lp_time) < 300 && state->lp.nrows > 99) return 0;
  }

  // A second of search: effort, so that the search settles the same models
  // on any machine; the caller's time limit still holds.
  int32_t complete = 0, found = 0;
  int rc = 0;
  {
    const BandbEffortBudget budget(state, 1);
    rc = tklsknap_fix_and_propagate_search(
        state, state->snapshot.x, state->root_rc_saved ? state->root_rc_value : nullptr,
        &complete, state->work_i32, state->work_i32_len, state->work_f64, state->work_f64_len, 0,
        0, &found, nullptr, nullptr, nullptr);
  }
  // Running out of time is no failure here; the complete flag alone decides whether the result
  // proves anything.
  if (rc == QVERR_TIME_LIMIT) rc = 0;
  if (rc != 0) {
    *error = rc;
    state->stop_reason = BNB_STOP_UNFINISHED;
    return 1;
  }
  if (complete != 1) return 0;
  state->stop_reason = BNB_STOP_FINISHED;
  MipSolution* rec = state->model->mipsol;
  if (state->status == BNB_HAS_INCUMBENT) {
    state->status = BNB_OPTIMAL;
    if (rec != nullptr) {
      rec->MIPstatus = QV_STATUS_GLOBAL_OPTIMUM;
      // The state keeps its bound multiplied by sense_mult, while the published one stays in the
      // model's own sense: with a multiplier of -1, an objective of 42 is stored as -42 and
      // published as 42.
      state->best_bound = rec->MIPobjval * state->lp.sense_mult;
      bandb_publish_bound(state, state->model, rec->MIPobjval);
    }
  } else {
    state->status = BNB_INFEASIBLE;
    if (rec != nullptr) rec->MIPstatus = QV_STATUS_INFEASIBLE;
  }
  return 1;
}
