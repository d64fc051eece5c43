// Implied column bounds: what a column's rows, and the objective held
// against the cutoff, allow it from the bounds of the other columns. The
// kept activity sums make one derivation cost one pass over the column;
// where the sums may have drifted (doubtful rows, short rows, crossing
// bounds, classes without integral data) the implying row is recomputed
// exactly and a drifted row is flagged so that its sums are rebuilt before
// their next use.
#include <algorithm>
#include <cmath>

#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata_terms.h"
#include "mipbase/mip_level_bits.h"

namespace {

// Coefficients at or below this magnitude imply nothing.
constexpr double kTinyCoef = 1e-8;
// A nonzero implied bound needs |a| or |a * bound| of at least this.
constexpr double kSmallTerm = 1e-6;
// The first implied bound of a side must lie inside +-kFirstBound.
constexpr double kFirstBound = 1e8;
// Rows of at least this many entries are trusted when clean.
constexpr int32_t kLongRow = 50;
// Drift between kept and exact values: below kClean clears the doubtful
// flag, above kDrift makes the row stale.
constexpr double kClean = 1e-14;
constexpr double kDrift = 1e-9;

// The quantities of one row (or the cutoff row) the derivation reads.
struct RowSums {
  double rmin;
  double rmax;
  int32_t fmin;
  int32_t fmax;
  int32_t terms;
};

bool gub_class(uint8_t c) { return c == RC_GUB || c == RC_GUB_REV; }

void set_stale(BbLpData* lp, int32_t r) {
  if (r == BB_CUTOFF_ROW) {
    lp->obj_flags |= BB_ROW_STALE;
    return;
  }
  if ((lp->row_flags[r] & BB_ROW_STALE) == 0) ++lp->stale_rows;
  lp->row_flags[r] |= BB_ROW_STALE;
}

void clear_doubtful(BbLpData* lp, int32_t r) {
  if (r == BB_CUTOFF_ROW)
    lp->obj_flags &= ~BB_ROW_DOUBTFUL;
  else
    lp->row_flags[r] &= static_cast<int16_t>(~BB_ROW_DOUBTFUL);
}

// The cutoff row from the kept objective sums: an L row against C for a
// minimisation (G for a maximisation), bounded on the other side by the best
// bound when the objective lies on a grid.
RowSums cutoff_sums(const BnbState* s, double C) {
  const BbLpData& lp = s->lp;
  RowSums q{lp.obj_rhs_minus_min, lp.obj_rhs_minus_max, lp.obj_min_finite, lp.obj_max_finite,
            lp.obj_terms};
  if (lp.obj_sense == -1) {
    q.rmax += C - lp.obj_const;
    ++q.fmax;
    if (s->obj_step_divisor > 0) {
      q.rmin += -s->best_bound - lp.obj_const;
      ++q.fmin;
    }
  } else {
    q.rmin += C - lp.obj_const;
    ++q.fmin;
    if (s->obj_step_divisor > 0) {
      q.rmax += s->best_bound - lp.obj_const;
      ++q.fmax;
    }
  }
  return q;
}

// Lower and upper candidates of a term a * x from sums without the column.
void candidates(double a, const RowSums& q, double* lo, int32_t* lo_count, double* up,
                int32_t* up_count) {
  if (a > 0) {
    *lo = q.rmax / a;
    *lo_count = q.fmax;
    *up = q.rmin / a;
    *up_count = q.fmin;
  } else {
    *lo = q.rmin / a;
    *lo_count = q.fmin;
    *up = q.rmax / a;
    *up_count = q.fmax;
  }
}

bool big_enough(double a, double v) {
  return v == 0.0 || std::fabs(a) >= kSmallTerm || std::fabs(a * v) >= kSmallTerm;
}

// Whether the kept value of a side implied by row r can stand unchecked.
bool trusted(const BnbState* s, int32_t r, const ImpliedBounds& b) {
  const BbLpData& lp = s->lp;
  if (r == BB_CUTOFF_ROW) {
    if (s->obj_step != 0.0) return true;
    return (lp.obj_flags & BB_ROW_DOUBTFUL) == 0 && b.lb <= b.ub;
  }
  if (bblpdata_trusted_row(&lp, r, BB_TRUST_IMPLIED)) return true;
  const LMatrix* R = lp.row_matrix;
  const int32_t len = (R != nullptr && r < R->nvec) ? R->start[r + 1] - R->start[r] : 0;
  return (lp.row_flags[r] & BB_ROW_DOUBTFUL) == 0 && len >= kLongRow && b.lb <= b.ub;
}

// Exact sums of row r (or the cutoff row) without column j, with the
// coefficient of j. The side of the cutoff row that the scan may have bounded
// by the best bound loses one count, so it never meets its count condition.
struct Exact {
  RowSums q;
  double a;
};

Exact recompute(const BnbState* s, int32_t r, int32_t j, double C, double cj,
                const double* lower, const double* upper, const double* rhs) {
  const BbLpData& lp = s->lp;
  Exact e{};
  if (r == BB_CUTOFF_ROW) {
    bblpdata_sparse_row_activity(&lp, lower, upper, s->ip.col_to_int, s->ip.int_lower,
                                 s->ip.int_upper, nullptr, j, &e.q.terms, &e.q.fmax, &e.q.fmin,
                                 &e.q.rmax, &e.q.rmin);
    if (lp.obj_sense == -1) {
      e.q.rmax += C - lp.obj_const;
      --e.q.fmin;
    } else {
      e.q.rmin += C - lp.obj_const;
      --e.q.fmax;
    }
    e.a = cj;
    return e;
  }
  bblpdata_row_activity_sums(&lp, rhs != nullptr ? rhs : s->model->rhs, lower, upper,
                             s->ip.col_to_int, s->ip.int_lower, s->ip.int_upper, r, nullptr, j,
                             &e.q.terms, &e.q.fmax, &e.q.fmin, &e.q.rmax, &e.q.rmin, &e.a);
  return e;
}

// Both candidates of the exact recomputation with their count conditions.
struct ExactBounds {
  double lo, up;
  bool lo_ok, up_ok;
};

ExactBounds exact_bounds(const BnbState* s, int32_t r, int32_t j, double C, double cj,
                         const double* lower, const double* upper, const double* rhs) {
  const Exact e = recompute(s, r, j, C, cj, lower, upper, rhs);
  ExactBounds b{};
  int32_t lo_count, up_count;
  candidates(e.a, e.q, &b.lo, &lo_count, &b.up, &up_count);
  b.lo_ok = lo_count == e.q.terms;
  b.up_ok = up_count == e.q.terms;
  return b;
}

// Settles one side from an exact value e (kept value k) when its count
// condition holds and it was found; otherwise it falls back to the bound.
void settle(BbLpData* lp, int32_t row, bool count_ok, double e, double bound, bool lower_side,
            int32_t* found, double* value) {
  if (!count_ok || *found == 0) {
    *found = 0;
    *value = bound;
    return;
  }
  const double drift = std::fabs(e - *value);
  if (drift < kClean) clear_doubtful(lp, row);
  if (drift > kDrift) set_stale(lp, row);
  *value = e;
  if (lower_side ? e <= bound : e >= bound) {
    *found = 0;
    *value = bound;
  }
}

}  // namespace

void bandb_row_implied_bounds(BnbState* state, int32_t start, double C, double cj,
                              const double* lower, const double* upper, const double* rhs,
                              int32_t count, const int32_t* rows, const double* values,
                              int has_lower, int has_upper, double L, double U,
                              ImpliedBounds* out) {
  BnbState* s = state;
  BbLpData* lp = &s->lp;
  *out = ImpliedBounds{0, 0, -1, -1, L, U, 0, 0, 0};
  for (int32_t p = start; p < count; ++p) {
    const bool cut_row = p < 0 || rows[p] == -1;
    const double a = cut_row ? cj : values[p];
    if (!(std::fabs(a) > kTinyCoef)) continue;
    RowSums q{};
    int32_t r = BB_CUTOFF_ROW;
    if (cut_row) {
      if (lp->obj_flags & BB_ROW_STALE)
        bblpdata_compute_objective_activity(lp, lower, upper, s->ip.col_to_int,
                                            s->ip.int_lower, s->ip.int_upper, nullptr);
      q = cutoff_sums(s, C);
    } else {
      r = rows[p];
      if (r < 0 || r >= lp->nrows) continue;
      if ((lp->row_flags[r] & (BB_ROW_NONLINEAR | BB_ROW_DROPPED)) ||
          lp->row_sense[r] == BB_SENSE_FREE)
        continue;
      if (lp->row_flags[r] & BB_ROW_STALE) {
        if (rhs != nullptr)
          bblpdata_recompute_row(lp, rhs, lower, upper, s->ip.col_to_int, s->ip.int_lower,
                                 s->ip.int_upper, r, nullptr);
        else
          bblpdata_recompute_row_from_model(s->model, lp, lower, upper, s->ip.col_to_int,
                                            s->ip.int_lower, s->ip.int_upper, r);
      }
      q = RowSums{lp->rhs_minus_min[r], lp->rhs_minus_max[r], lp->min_finite[r],
                  lp->max_finite[r], lp->row_nnz[r] - 1};
    }
    // The column's own contribution out of the sums.
    if (has_lower) {
      if (a > 0) {
        q.rmin += a * L;
        --q.fmin;
      } else {
        q.rmax += a * L;
        --q.fmax;
      }
    }
    if (has_upper) {
      if (a < 0) {
        q.rmin += a * U;
        --q.fmin;
      } else {
        q.rmax += a * U;
        --q.fmax;
      }
    }
    double lo, up;
    int32_t lo_count, up_count;
    candidates(a, q, &lo, &lo_count, &up, &up_count);
    const bool gub = !cut_row && gub_class(lp->row_type[r]);
    if (up_count == q.terms && up < BB_INT_UP_INFINITE &&
        (out->up_found == 0 ? up < kFirstBound : up < out->ub) && big_enough(a, up)) {
      out->ub = up;
      out->up_found = 1;
      out->up_row = r;
      if (gub) out->gub_flag = 1;
    }
    if (lo_count == q.terms && lo > BB_INT_LO_INFINITE &&
        (out->lo_found == 0 ? lo > -kFirstBound : lo > out->lb) && big_enough(a, lo)) {
      out->lb = lo;
      out->lo_found = 1;
      out->lo_row = r;
      if (gub) out->gub_flag = 1;
    }
  }
}

void bandb_recheck_implied_bounds(BnbState* state, const double* lower, const double* upper,
                                  double L, double U, double C, double cj, const double* rhs,
                                  int32_t column, int has_lower, int has_upper,
                                  ImpliedBounds* io) {
  (void)has_lower;
  (void)has_upper;
  BnbState* s = state;
  BbLpData* lp = &s->lp;
  bool up_settled = false;
  if (io->lo_found && io->lo_row != -1 && io->lb > L && !trusted(s, io->lo_row, *io)) {
    const int32_t r = io->lo_row;
    const ExactBounds e = exact_bounds(s, r, column, C, cj, lower, upper, rhs);
    io->lo_checked = 1;
    if (io->up_found && (io->up_row == r || (e.up_ok && e.up < io->ub))) {
      io->up_checked = 1;
      io->up_row = r;
      settle(lp, r, e.up_ok, e.up, U, false, &io->up_found, &io->ub);
      up_settled = true;
    }
    settle(lp, r, e.lo_ok, e.lo, L, true, &io->lo_found, &io->lb);
  }
  if (!up_settled && io->up_found && io->up_row != -1 && io->ub < U &&
      !trusted(s, io->up_row, *io)) {
    const int32_t r = io->up_row;
    const ExactBounds e = exact_bounds(s, r, column, C, cj, lower, upper, rhs);
    io->up_checked = 1;
    settle(lp, r, e.up_ok, e.up, U, false, &io->up_found, &io->ub);
    if (io->lo_found && e.lo_ok && e.lo > io->lb) {
      io->lb = e.lo;
      io->lo_checked = 1;
    }
  }
}

bool bandb_propagation_cutoff(const BnbState* state, double* C) {
  if (state->status == BNB_HAS_INCUMBENT) {
    *C = state->cutoff * state->lp.obj_sense;
    return true;
  }
  if (state->use_cutoff_obj != 0) {
    *C = state->cutoff_obj;
    return true;
  }
  *C = BB_INF;
  return false;
}

namespace {

// The column's entries in the working model's column-wise matrix.
void column_entries(const BnbState* s, int32_t j, const int32_t** rows, const double** values,
                    int32_t* count) {
  const QuorvModel* m = s->model;
  const int32_t b = m->colStart[j];
  *count = m->colLen != nullptr ? m->colLen[j] : m->colStart[j + 1] - b;
  *rows = m->rowIndex + b;
  *values = m->aValues + b;
}

}  // namespace

void bandb_column_implied_bounds(BnbState* state, int32_t column, double L, double U,
                                 int has_lower, int has_upper, const double* lower,
                                 const double* upper, ImpliedBounds* out) {
  const int32_t* rows;
  const double* values;
  int32_t count;
  column_entries(state, column, &rows, &values, &count);
  double C;
  const bool with_cutoff = bandb_propagation_cutoff(state, &C);
  const double cj = bblpdata_objective_coef(&state->lp, column);
  bandb_row_implied_bounds(state, with_cutoff ? -1 : 0, C, cj, lower, upper, nullptr, count,
                           rows, values, has_lower, has_upper, L, U, out);
}

void bandb_refine_implied_bounds(BnbState* state, int32_t column, double L, double U,
                                 int has_lower, int has_upper, const double* lower,
                                 const double* upper, ImpliedBounds* io) {
  double C;
  bandb_propagation_cutoff(state, &C);
  const double cj = bblpdata_objective_coef(&state->lp, column);
  bandb_recheck_implied_bounds(state, lower, upper, L, U, C, cj, nullptr, column, has_lower,
                               has_upper, io);
}

int bandb_propagate_change(BnbState* state, int32_t column, int32_t at_upper,
                           int32_t* out_lower, int32_t* out_upper, int32_t* out_gub) {
  BnbState* s = state;
  const double tol = std::max(10.0 * s->int_tol, 1e-4);
  *out_gub = 0;
  const int32_t p = s->ip.col_to_int[column];
  const int32_t il = s->ip.int_lower[p], iu = s->ip.int_upper[p];
  *out_lower = il;
  *out_upper = iu;
  if ((s->prelevel_tree & MIPPRE_LEVEL_INT_ROWS) == 0 || il == iu) return 0;
  const bool up_finite = iu < BB_INT_UP_INFINITE;
  const bool lo_finite = il >= BB_INT_LO_FINITE;
  const double Lo = lo_finite ? il : 0.0;
  const double Up = up_finite ? iu : 0.0;
  ImpliedBounds b{};
  bandb_column_implied_bounds(s, column, Lo, Up, lo_finite, up_finite, s->col_lower,
                              s->col_upper, &b);
  bandb_refine_implied_bounds(s, column, Lo, Up, lo_finite, up_finite, s->col_lower,
                              s->col_upper, &b);
  *out_gub = b.gub_flag;
  double Lv = il, Uv = iu;
  if (b.lo_found) {
    const double v = lo_finite ? std::max(b.lb, Lo) : b.lb;
    Lv = std::ceil(v - tol);
  }
  if (b.up_found) {
    const double v = up_finite ? std::min(b.ub, Up) : b.ub;
    Uv = std::floor(v + tol);
  }
  // A switched column takes 0 or at least its threshold.
  if ((s->lp.col_flags[column] & BB_COL_SWITCHED) && s->semicont.pair_of != nullptr &&
      s->semicont.pair_of[column] > 0) {
    const double T = std::trunc(s->semicont.pairs[s->semicont.pair_of[column] - 1].ratio);
    if (b.up_found && Uv != 0 && Uv < iu && Uv < T) Uv = 0;
    if (b.lo_found && Lv != 0 && Lv < T) Lv = T;
  }
  const bool lo_known = b.lo_found || lo_finite;
  const bool up_known = b.up_found || up_finite;
  if (lo_known && up_known) {
    if (Uv < Lv) return -1;
    if (Uv == Lv) {
      *out_lower = *out_upper = static_cast<int32_t>(Lv);
      if ((at_upper == 0 && Lv == il) || (at_upper != 0 && Uv == iu)) return 1;
      return 2;
    }
  }
  if (b.lo_found || b.up_found) {
    *out_upper = b.up_found || up_finite ? static_cast<int32_t>(Uv) : iu;
    *out_lower = b.lo_found || lo_finite ? static_cast<int32_t>(Lv) : il;
    if (Uv < iu || Lv > il) return 3;
  }
  return 0;
}
