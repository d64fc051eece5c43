// Fix, check, propagate and undo one column of the tree heuristic's dive in
// the search's integer bounds, keeping the LP copy's activity sums current
// through the integer bound-change updates.
#include <cmath>

#include "bnb/heur/bnbheu_fixing.h"
#include "bnb/heur/bnbheu_fixing_matrix.h"
#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"

namespace {

// A plant column has a coefficient of magnitude above this in its row.
constexpr double kPlantCoef = 1.5;

// The sign with which a structured row is read, 0 for rows of other classes.
int32_t structured_sign(const BnbState* s, int32_t i) {
  // Multiplying a coefficient by this sign lets callers use the same tests for a row type and its
  // _REV counterpart, which differ only in direction.
  switch (s->lp.row_type[i]) {
    case RC_GUB:
    case RC_GLB:
      return 1;
    case RC_GUB_REV:
    case RC_GLB_REV:
    case RC_PLANTLOC_REV:
      return -1;
    case RC_PLANTLOC:
      // This type alone also needs the row's sense: G and free rows are read negated, while the
      // _REV case above is negated whatever its sense.
      return s->lp.row_sense[i] == BB_SENSE_G || s->lp.row_sense[i] == BB_SENSE_FREE ? -1 : 1;
    default:
      return 0;
  }
}

bool is_gub(uint8_t t) { return t == RC_GUB || t == RC_GUB_REV; }
bool is_plant(uint8_t t) { return t == RC_PLANTLOC || t == RC_PLANTLOC_REV; }
bool is_glb(uint8_t t) { return t == RC_GLB || t == RC_GLB_REV; }

// The argument is a position in the integer list, not a column; callers go through col_to_int
// first and drop negative results, because continuous columns have no entry here.
bool fixed_k(const BnbState* s, int32_t k) { return s->ip.int_lower[k] == s->ip.int_upper[k]; }

// The row's activity is forced by fixing j at v in it.
bool row_active(int32_t v, double sa) { return (v == 1 && sa > 0.0) || (v == 0 && sa < 0.0); }

// The starting bounds are tested because a fixed column's current bounds have already collapsed to
// one value.
bool was_binary(int32_t k, const int32_t* orig_lower, const int32_t* orig_upper) {
  return orig_lower[k] == 0 && orig_upper[k] == 1;
}

using bnbheu_fixing::for_rows_of;

// Calls f(column, coefficient) for the entries of row i until f says stop.
template <typename F>
void for_cols_of(const BnbState* s, int32_t i, F f) {
  const LMatrix* rm = s->lp.row_matrix;
  if (rm == nullptr || i >= rm->nvec) return;
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e)
    if (!f(bb_entry_column(rm->index[e]), rm->value[e])) return;
}

// The implication walk of the fixed column c: its count, -1 on a conflict.
int32_t implications(BnbState* s, int32_t c, BnbheuWork work) {
  int32_t count = 0;
  bandb_apply_implications(s, c, work.data, work.len, &count);
  return count < 0 ? -1 : count;
}

// A neighbour c (coefficient b) of an active GUB or plant row: fixed on the
// side that keeps the row (+added fixings), or -1 when its fixed value
// breaks the row.
int32_t settle_neighbour(BnbState* s, int32_t c, double sb, BnbheuWork work) {
  const int32_t k = s->ip.col_to_int[c];
  if (k < 0) return 0;
  // The free neighbour goes to the bound that makes its signed term smallest: with sb = 1 and
  // range 0..1 it is fixed at 0, with sb = -1 at 1. The result counts this fixing plus those its
  // implications add.
  if (!fixed_k(s, k)) {
    bnbheu_fix_column(s, c, sb >= 0.0 ? s->ip.int_lower[k] : s->ip.int_upper[k]);
    const int32_t more = implications(s, c, work);
    return more < 0 ? -1 : 1 + more;
  }
  const int32_t w = s->ip.int_lower[k];
  // The neighbour is already fixed on the wrong side. For sb = 1 and w = 1 it adds activity to a
  // row that the first column has used up. Fixed values other than 0 and 1 pass.
  if ((w == 0 && sb < 0.0) || (w == 1 && sb > 0.0)) return -1;
  return 0;
}

}  // namespace

// Only column j changes; nothing is propagated. The value t is not compared with the current
// bounds, so the caller must choose one in range. Each update needs the old bound as an argument,
// so it runs before the new one is stored, and an unchanged bound is skipped.
void bnbheu_fix_column(BnbState* s, int32_t j, int32_t t) {
  const int32_t k = s->ip.col_to_int[j];
  if (k < 0) return;
  if (s->ip.int_lower[k] != t) {
    bblpdata_change_int_lower(&s->lp, j, s->ip.int_lower[k], t);
    s->ip.int_lower[k] = t;
  }
  if (s->ip.int_upper[k] != t) {
    bblpdata_change_int_upper(&s->lp, j, s->ip.int_upper[k], t);
    s->ip.int_upper[k] = t;
  }
}

// The orig arrays are indexed by integer position k, like int_lower, not by column. Neighbours
// fixed because of j keep their bounds.
void bnbheu_restore_column(BnbState* s, int32_t j, const int32_t* orig_lower,
                           const int32_t* orig_upper) {
  const int32_t k = s->ip.col_to_int[j];
  if (k < 0) return;
  if (s->ip.int_lower[k] != orig_lower[k]) {
    bblpdata_change_int_lower(&s->lp, j, s->ip.int_lower[k], orig_lower[k]);
    s->ip.int_lower[k] = orig_lower[k];
  }
  if (s->ip.int_upper[k] != orig_upper[k]) {
    bblpdata_change_int_upper(&s->lp, j, s->ip.int_upper[k], orig_upper[k]);
    s->ip.int_upper[k] = orig_upper[k];
  }
}

// Returns the number of further columns fixed, or -1 on a conflict. Fixings made before the
// conflict stay in force, so the caller has to undo them.
int32_t bnbheu_propagate_fixing(BnbState* s, int32_t j, const int32_t* orig_lower,
                                const int32_t* orig_upper, BnbheuWork work) {
  const int32_t k = s->ip.col_to_int[j];
  if (k < 0 || !fixed_k(s, k)) return 0;
  // A null orig_lower skips the binary test; otherwise a column that did not start as 0..1 is left
  // alone.
  if (orig_lower != nullptr && !was_binary(k, orig_lower, orig_upper)) return 0;
  int32_t total = implications(s, j, work);
  if (total < 0) return -1;
  const int32_t v = s->ip.int_lower[k];
  bool conflict = false;
  for_rows_of(s, j, [&](int32_t i, double a) {
    const uint8_t type = s->lp.row_type[i];
    const int32_t sg = structured_sign(s, i);
    if (sg == 0) return true;
    if (is_gub(type) || (is_plant(type) && std::fabs(a) > kPlantCoef)) {
      // Example: in x1 + x2 + x3 with sign 1, fixing x1 at 1 makes the row active, so free
      // binaries x2 and x3 go to 0 and add 2, plus their implications. Fixing x1 at 0 leaves the
      // row inactive.
      if (!row_active(v, sg * a)) return true;
      for_cols_of(s, i, [&](int32_t c, double b) {
        if (c == j) return true;
        const int32_t r = settle_neighbour(s, c, sg * b, work);
        if (r < 0) {
          conflict = true;
          return false;
        }
        total += r;
        return true;
      });
    } else if (is_plant(type)) {
      // Here j is one of the small-coefficient columns, so only the large one must react. With
      // signed coefficients 1, 1, -2 and j at 1, the -2 column goes to its upper bound; if it is
      // already fixed at 0, that is a conflict.
      if (!row_active(v, sg * a)) return true;
      for_cols_of(s, i, [&](int32_t c, double b) {
        if (c == j || !(std::fabs(b) > kPlantCoef)) return true;
        const int32_t r = settle_neighbour(s, c, sg * b, work);
        if (r < 0)
          conflict = true;
        else
          total += r;
        return false;  // only the first plant column of the row
      });
    } else if (is_glb(type)) {
      // Stale activity sums must be rebuilt before the spread below is read from them.
      if (s->lp.row_flags[i] & BB_ROW_STALE)
        bblpdata_recompute_row_from_model(s->model, &s->lp, s->col_lower, s->col_upper,
                                          s->ip.col_to_int, s->ip.int_lower, s->ip.int_upper, i);
      // The right-hand side cancels, leaving maximum minus minimum activity. With three unit
      // binaries and two fixed at 0 the spread is exactly 1, and the remaining one is fixed at 1
      // when the sign is positive.
      if (s->lp.rhs_minus_min[i] - s->lp.rhs_minus_max[i] != 1.0) return true;
      for_cols_of(s, i, [&](int32_t c, double b) {
        const int32_t kc = s->ip.col_to_int[c];
        if (kc < 0 || fixed_k(s, kc)) return true;
        bnbheu_fix_column(s, c, sg * b > 0.0 ? s->ip.int_upper[kc] : s->ip.int_lower[kc]);
        const int32_t more = implications(s, c, work);
        if (more < 0)
          conflict = true;
        else
          total += 1 + more;
        return false;
      });
    }
    return !conflict;
  });
  return conflict ? -1 : total;
}

// Returns 0 when no row fails, else -1 - i for the first failing row i: row 0 gives -1 and row 4
// gives -5. The offset keeps row 0 distinct from success.
int32_t bnbheu_check_column_rows(BnbState* s, int32_t j) {
  int32_t failed = -1;
  BbLpData& lp = s->lp;
  for_rows_of(s, j, [&](int32_t i, double a) {
    if (a == 0.0 || (lp.row_flags[i] & (BB_ROW_NONLINEAR | BB_ROW_DROPPED))) return true;
    if (lp.row_flags[i] & BB_ROW_STALE)
      bblpdata_recompute_row_from_model(s->model, &lp, s->col_lower, s->col_upper,
                                        s->ip.col_to_int, s->ip.int_lower, s->ip.int_upper, i);
    const double b = s->model->rhs != nullptr ? s->model->rhs[i] : 0.0;
    // The tolerance grows with the right-hand side: for b = 99 it is 100 times feas_tol.
    const double tol = s->feas_tol * (std::fabs(b) + 1.0);
    // These are the right-hand side minus the smallest and the largest activity, so rmin is
    // normally the larger. A sum covers the whole row only when its finite count equals nz.
    const double rmin = lp.rhs_minus_min[i], rmax = lp.rhs_minus_max[i];
    const int32_t nmin = lp.min_finite[i], nmax = lp.max_finite[i], nz = lp.row_nnz[i];
    bool fails = false;
    switch (lp.row_sense[i]) {
      case BB_SENSE_E:
        // An equality is judged only when both sums are complete. With right-hand side 5 and
        // activity between 6 and 8, rmin is -1 and the row fails.
        fails = nmin == nz && nmax == nz && !(rmin >= rmax - tol && rmin >= -tol && rmax <= tol);
        break;
      case BB_SENSE_L:
        fails = nmin == nz && (rmin < -tol || (rmin < rmax - tol && nmax == nz - 1));
        break;
      case BB_SENSE_G:
        fails = nmax == nz && (rmax > tol || (rmin < rmax - tol && nmin == nz - 1));
        break;
      default:
        break;
    }
    if (fails) {
      failed = i;
      return false;
    }
    return true;
  });
  return failed < 0 ? 0 : -1 - failed;
}

void bnbheu_undo_fixing(BnbState* s, int32_t j, const int32_t* orig_lower,
                        const int32_t* orig_upper) {
  const int32_t k = s->ip.col_to_int[j];
  if (k < 0 || !fixed_k(s, k)) return;
  // The value must be read before the restore overwrites it, since it decides which rows the
  // fixing had made active.
  const int32_t v = s->ip.int_lower[k];
  // The restore has to come first: the release below returns 0 at once while j is still fixed.
  bnbheu_restore_column(s, j, orig_lower, orig_upper);
  if (was_binary(k, orig_lower, orig_upper))
    bnbheu_release_row_neighbours(s, j, v, orig_lower, orig_upper);
}

// Here v is the value j was fixed at, passed in because j's own bounds are already back. The
// result counts the columns restored. Only GUB and plant rows are walked, so a column fixed
// through another row type or an implication is released only if it also sits in one of them.
int32_t bnbheu_release_row_neighbours(BnbState* s, int32_t j, int32_t v,
                                      const int32_t* orig_lower, const int32_t* orig_upper) {
  const int32_t k = s->ip.col_to_int[j];
  if (k < 0 || fixed_k(s, k) || !was_binary(k, orig_lower, orig_upper)) return 0;
  int32_t count = 0;
  // A neighbour is restored only when it had a range at the start and is
  // fixed now.
  auto release = [&](int32_t c) {
    const int32_t kc = s->ip.col_to_int[c];
    // Which step fixed the neighbour is not tracked. One that shares several rows with j is
    // counted once, because it is no longer fixed after the first restore.
    if (kc < 0 || orig_lower[kc] == orig_upper[kc] || !fixed_k(s, kc)) return;
    bnbheu_restore_column(s, c, orig_lower, orig_upper);
    ++count;
  };
  for_rows_of(s, j, [&](int32_t i, double a) {
    const uint8_t type = s->lp.row_type[i];
    if (!is_gub(type) && !is_plant(type)) return true;
    // The same activity test as in propagation, so rows that v did not force are passed over.
    if (!row_active(v, structured_sign(s, i) * a)) return true;
    if (is_gub(type) || std::fabs(a) > kPlantCoef) {
      for_cols_of(s, i, [&](int32_t c, double) {
        if (c != j) release(c);
        return true;
      });
    } else {
      for_cols_of(s, i, [&](int32_t c, double b) {
        if (c == j || !(std::fabs(b) > kPlantCoef)) return true;
        release(c);
        // Stops at the first large-coefficient column, matching the single one that propagation
        // settles.
        return false;
      });
    }
    return true;
  });
  return count;
}
