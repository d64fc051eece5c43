// Lasting consequences of one probe side that fixed a column: rows marked
// for the later strengthening steps, bounds from the column's rows, the
// complement of a column pushed to its upper bound, and a variable bound of
// the probed binary extended by the fixed column.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "mipbase/mip_level_bits.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippre_edit.h"
#include "pnplib/mip/mippro.h"

namespace {

constexpr double kLargeBound = 1e8;
// Folding a column into a variable bound adds U to a coefficient; both magnitudes must be below
// this limit beforehand.
constexpr double kFoldLimit = 1e6;
// Bits of row_marks, one for each side, so a row can carry both.
constexpr int32_t kMarkUp = 2;
constexpr int32_t kMarkDown = 4;

// Classes whose marks can stop the walk in step 1. Rows of other classes are passed over without
// effect.
bool walked_class(int32_t cls) {
  switch (cls) {
    case RC_SWITCH: case RC_BIN_MIN_TIGHT: case RC_BIN_MAX_TIGHT: case RC_DISAGG:
    case RC_DISAGG_EXACT: case RC_DISAGG_LOOSE: case RC_PLANTLOC: case RC_PLANTLOC_REV:
    case RC_GUB: case RC_GUB_REV: case RC_KNAP: case RC_IKNAP: case RC_BOTH_SIGNS:
    case RC_KNAP_ONE:
      return true;
    default:
      return false;
  }
}

// A subset of walked_class: the rows searched for a tightened binary. The other walked classes can
// end step 1 only through a mark they already carry.
bool markable_class(int32_t cls) {
  switch (cls) {
    case RC_DISAGG: case RC_SWITCH: case RC_DISAGG_EXACT: case RC_BIN_MIN_TIGHT:
    case RC_BIN_MAX_TIGHT: case RC_DISAGG_LOOSE:
      return true;
    default:
      return false;
  }
}

bool row_live(const BbLpData* lp, int32_t r) { return (lp->row_flags[r] & BB_ROW_DROPPED) == 0; }

// The flag test keeps a row that is marked twice from being counted twice in stale_rows.
void mark_stale(BbLpData* lp, int32_t r) {
  if ((lp->row_flags[r] & BB_ROW_STALE) == 0) {
    lp->row_flags[r] |= BB_ROW_STALE;
    ++lp->stale_rows;
  }
}


// Row r of p, with the sense s, is redundant by the global bounds when x_p
// takes the value `loose` (c and p left out).
bool redundant_at(const MipPresolveWork* work, const double* lower, const double* upper,
                  int32_t r, int32_t p, int32_t c, double a_p, double loose, double s) {
  const BbLpData* lp = work->lp;
  const BbIpData* ip = work->intdata;
  const LMatrix* rm = lp->row_matrix;
  double extreme = 0.0;  // the largest s-oriented activity of the other columns
  for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
    const int32_t j = bb_entry_column(rm->index[e]);
    const double a = rm->value[e] * s;
    if (j == p || j == c || work->col_nrows[j] < 0 || !bb_nonzero(a)) continue;
    const BbBounds bounds{lower, upper, ip->col_to_int, ip->int_lower, ip->int_upper};
    const BbBound b = bounds.of(j);
    if (a > 0 ? !b.uf : !b.lf) return false;
    extreme += a * (a > 0 ? b.u : b.l);
  }
  // For x2 - 5x_p <= 0 with x2 at most 5 and x_p at 1, the left side reaches 5 - 5 = 0, so the row
  // does not bind there. The factor s lets one test serve both senses.
  return extreme + s * a_p * loose <= s * work->row_rhs[r] + 1e-9;
}

}  // namespace

// Uses the column c that one side of p fixed at v. Returns 1 when c became fixed globally and was
// removed, 2 when a row of p took c in, 3 when an edit failed, and 0 otherwise. A 0 does not mean
// that nothing changed: a row may be marked, bounds tightened, or c complemented.
int probe_apply_side_bounds(MipPresolveWork* work, const MipParamBlock* params,
                            PresolveCounts* counts, double lo, PresolveRecord* record,
                            double* lower, double* upper, double* tentative_lower,
                            double* tentative_upper, int32_t p, int32_t c, int32_t p_lo,
                            int32_t p_up, double up, int side_up, int enabled, int32_t level,
                            int lift_mode, int32_t* row_marks, int32_t* row_list,
                            int32_t* row_count, const uint8_t* implication_flags) {
  BbLpData* lp = work->lp;
  BbIpData* ip = work->intdata;
  LMatrix* cm = lp->col_matrix;
  LMatrix* rm = lp->row_matrix;
  int32_t* nrows = work->col_nrows;
  // The wider tolerance, at least 1e-6, is for comparing bounds and values; the narrower, at most
  // 1e-9, decides whether two numbers count as equal.
  const double tol_a = std::max(params->feasTol, 1e-6);
  const double tol_b = std::min(params->feasTol, 1e-9);
  if (nrows[c] < 0 || p_lo != 0 || p_up != 1 || enabled == 0) return 0;
  // c must still be free globally, and this side must have closed its range exactly.
  if (lower[c] == upper[c] || lo != up) return 0;
  const double v = lo;
  auto row_holds = [&](int32_t r, int32_t j) {
    for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e)
      if (bb_entry_column(rm->index[e]) == j && bb_nonzero(rm->value[e])) return true;
    return false;
  };
  if (nrows[c] == 1) {
    for (int32_t e = cm->start[c]; e < cm->start[c + 1]; ++e)
      if (bb_nonzero(cm->value[e]) && row_live(lp, cm->index[e]) && !row_holds(cm->index[e], p))
        return 0;
  }

  // 1. Rows in which c's fixing tightens the implication of another binary.
  const int32_t side_bit = side_up != 0 ? kMarkUp : kMarkDown;
  // Stays true only if the walk meets neither a stopping mark nor a tightened row. Step 4 requires
  // it, so a column with a row left for later strengthening is not folded now.
  bool complete = true;
  for (int32_t e = cm->start[c]; e < cm->start[c + 1] && complete; ++e) {
    const int32_t r = cm->index[e];
    if (!bb_nonzero(cm->value[e]) || !row_live(lp, r)) continue;
    const int32_t cls = lp->row_type[r];
    if (!walked_class(cls)) continue;
    const int32_t mark = row_marks[r];
    // The value -1 - p is negative even for p = 0, so it cannot be mistaken for side bits. It
    // stops the walk, as does a row that already has this side's bit.
    if (mark == -1 - p || (mark >= 0 && ((mark & side_bit) != 0 ||
                                         (mark & (kMarkUp | kMarkDown)) == (kMarkUp | kMarkDown)))) {
      complete = false;
      break;
    }
    if (!markable_class(cls)) continue;
    const double sense = lp->row_sense[r];
    for (int32_t f = rm->start[r]; f < rm->start[r + 1]; ++f) {
      const int32_t c2 = bb_entry_column(rm->index[f]);
      const double a2 = rm->value[f];
      if (c2 == p || c2 == c || nrows[c2] < 0 || !bb_nonzero(a2)) continue;
      const int32_t k2 = ip->col_to_int[c2];
      if (k2 < 0 || ip->int_lower[k2] != 0 || ip->int_upper[k2] != 1) continue;
      const uint8_t fl = implication_flags[c2];
      const bool tightens =
          side_up != 0 ? (((fl & PROBE_UP_ZERO) != 0 && a2 * sense < 0) ||
                          ((fl & PROBE_UP_NONZERO) != 0 && a2 * sense > 0))
                       : (((fl & PROBE_DOWN_ZERO) != 0 && a2 * sense < 0) ||
                          ((fl & PROBE_DOWN_NONZERO) != 0 && a2 * sense > 0));
      if (!tightens) continue;
      // Listing on the first mark alone keeps a row marked from both sides from appearing twice.
      // Clearing complete also ends the outer loop, so one call marks at most one row.
      if (mark == 0) row_list[(*row_count)++] = r;
      row_marks[r] |= side_bit;
      complete = false;
      break;
    }
  }

  // 2. Bounds of c from its rows over the global bounds.
  const int32_t k = ip->col_to_int[c];
  double L = lower[c], U = upper[c];
  if (L < v && v < U && U - L != 1.0) {
    double il = L, iu = U;
    const int found = mippresl_implied_column_bounds(lp, ip, lower, upper, c, nullptr, &il, &iu);
    bool tightened = false;
    if ((found & 4) != 0 && iu < kLargeBound && iu < U && iu > L - tol_a) {
      if (k < 0) {
        bblpdata_change_upper(lp, c, U, iu);
        upper[c] = iu;
        tightened = true;
      } else {
        // The rounded bound is held at int_lower and cannot cross it: with int_lower 2, a rounded
        // 1 becomes 2. The result goes to lp, ip and upper, which have to agree.
        const int64_t nu = std::max<int64_t>(probe_round_upper(iu, params->intTol), ip->int_lower[k]);
        if (nu < ip->int_upper[k]) {
          bblpdata_change_int_upper(lp, c, ip->int_upper[k], static_cast<int32_t>(nu));
          ip->int_upper[k] = static_cast<int32_t>(nu);
          upper[c] = static_cast<double>(nu);
          tightened = true;
        }
      }
    }
    // Compared with upper[c] rather than U, because the upper bound may just have been lowered.
    if ((found & 2) != 0 && std::fabs(il) < kLargeBound && il > L && il < upper[c] + tol_a) {
      if (k < 0) {
        bblpdata_change_lower(lp, c, L, il);
        lower[c] = il;
        tightened = true;
      } else {
        const int64_t nl = std::min<int64_t>(probe_round_lower(il, params->intTol), ip->int_upper[k]);
        if (nl > ip->int_lower[k]) {
          bblpdata_change_int_lower(lp, c, ip->int_lower[k], static_cast<int32_t>(nl));
          ip->int_lower[k] = static_cast<int32_t>(nl);
          lower[c] = static_cast<double>(nl);
          tightened = true;
        }
      }
    }
    L = lower[c];
    U = upper[c];
    // The range has closed, so c is fixed whatever p does. A continuous column first gets its
    // upper bound set to exactly L, since a gap below tol_b may remain.
    if (tightened && std::fabs(U - L) < tol_b) {
      if (k < 0 && U != L) {
        bblpdata_change_upper(lp, c, U, L);
        upper[c] = L;
      }
      tentative_lower[c] = tentative_upper[c] = L;
      if (mippre_edit_remove_fixed_column(work, record, counts, c) == 0) return 3;
      return 1;
    }
  }

  // 3. The side pushed c to an upper bound above 1: c becomes U - c.
  const bool nonlinear = lp->col_flags != nullptr && (lp->col_flags[c] & BB_COL_NONLINEAR) != 0;
  // With U = 4 and v = 4, the new column 4 - c is 0 on this side, the value step 4 asks for. The
  // call ends here, after the tentative bounds are refreshed to describe the shifted column.
  if (v > tol_a && L > -BB_INF && U > 1.0 && U < BB_INF && std::fabs(U - v) < tol_b && !nonlinear) {
    if (mippre_edit_scale_shift_column(work, record, c, U, -1.0, lower, upper) == 0) return 3;
    tentative_lower[c] = lower[c];
    tentative_upper[c] = upper[c];
    return 0;
  }

  // 4. "x_p at this side forces c to 0" joins a variable-bound row of p.
  const bool wide = k < 0 || static_cast<double>(ip->int_upper[k]) -
                                     static_cast<double>(ip->int_lower[k]) > 1.1;
  // An integer column needs a range of at least 2. With v at 0, a finite U gives c <= U * x_p when
  // the down side forces c to 0, and c <= U * (1 - x_p) when the up side does.
  if (!complete || nrows[p] <= 1 || (level & MIPPRE_LEVEL_TWO_RUNS) == 0 || !wide ||
      !(U < BB_INF) || !(std::fabs(v) < tol_a) || !(L >= 0.0))
    return 0;
  if (rm->nnz_cap <= rm->start[rm->nvec] && cm->nnz_cap <= cm->start[cm->nvec]) return 0;
  for (int32_t e = cm->start[p]; e < cm->start[p + 1]; ++e) {
    const int32_t r = cm->index[e];
    const double a_p = cm->value[e];
    const int32_t sense = lp->row_sense[r];
    if (!bb_nonzero(a_p) || !row_live(lp, r) || (sense != BB_SENSE_L && sense != BB_SENSE_G))
      continue;
    if (row_holds(r, c)) continue;
    const double s = sense == BB_SENSE_L ? 1.0 : -1.0;
    const int32_t cls = lp->row_type[r];
    // The value of x_p at which c is free: the row must already be loose
    // there, or adding c would weaken it.
    const double loose = side_up != 0 ? 0.0 : 1.0;
    if (cls == RC_SWITCH) {
      if (!(std::fabs(work->row_rhs[r]) < tol_b) || lift_mode <= 1 || side_up != 0) continue;
      if (!(std::max(std::fabs(a_p), U) < kFoldLimit)) continue;
      int32_t c2 = -1, others = 0;
      double a2 = 0.0;
      for (int32_t f = rm->start[r]; f < rm->start[r + 1]; ++f) {
        const int32_t j = bb_entry_column(rm->index[f]);
        if (j == p || nrows[j] < 0 || !bb_nonzero(rm->value[f])) continue;
        c2 = j;
        a2 = rm->value[f];
        ++others;
      }
      if (others != 1 || !(s * a_p < 0) || !(s * a2 > 0)) continue;
      // p's coefficient must match the other column's upper bound exactly: 2x2 - 10x_p <= 0 with
      // x2 <= 5 gives -10 / 2 + 5 = 0.
      if (!(std::fabs(a_p / a2 + upper[c2]) < tol_b) || !(lower[c2] >= 0.0)) continue;
      if (!redundant_at(work, lower, upper, r, p, c, a_p, loose, s)) continue;
      // Room is made before the first coefficient changes, so giving up here leaves the row's
      // meaning intact.
      if (mippresl_make_room_in_row(lp, nrows, r, 1) == 0 ||
          mippresl_make_room_in_column(lp, nrows, c, 1, 1) == 0)
        return 0;
      // Dividing by this gives the other column a coefficient of magnitude 1: 2x2 - 10x_p <= 0
      // becomes x2 - 5x_p <= 0. Taking in c with U = 3 then yields x2 + c - 8x_p <= 0.
      const double scale = std::fabs(a2);
      auto rewrite = [&](LMatrix* mat, int32_t vec, auto is_entry) {
        for (int32_t f = mat->start[vec]; f < mat->start[vec + 1]; ++f) {
          if (!is_entry(f)) continue;
          double& val = mat->value[f];
          val /= scale;
        }
      };
      // Divide every live coefficient of the row (p's always, the others
      // only when |a2| != 1), in both copies.
      for (int32_t f = rm->start[r]; f < rm->start[r + 1]; ++f) {
        const int32_t j = bb_entry_column(rm->index[f]);
        if (nrows[j] < 0 || !bb_nonzero(rm->value[f])) continue;
        if (j != p && scale == 1.0) continue;
        rm->value[f] /= scale;
        rewrite(cm, j, [&](int32_t g) { return cm->index[g] == r && bb_nonzero(cm->value[g]); });
      }
      work->row_rhs[r] /= scale;
      lp->row_type[r] = RC_DISAGG;
    } else if (cls == RC_DISAGG_EXACT) {
      // p's coefficient must loosen the row at the value where c is free: oriented negative if
      // that value is 1, positive if it is 0.
      if (!((s * a_p < 0 && side_up == 0) || (s * a_p > 0 && side_up != 0))) continue;
      if (!(std::max(std::fabs(a_p), U) < kFoldLimit)) continue;
      if (!redundant_at(work, lower, upper, r, p, c, a_p, loose, s)) continue;
      if (mippresl_make_room_in_row(lp, nrows, r, 1) == 0 ||
          mippresl_make_room_in_column(lp, nrows, c, 1, 1) == 0)
        return 0;
      // On the up side the capacity grows as well: x2 + 5x_p <= 5 takes in c <= 3 as x2 + c + 8x_p
      // <= 8, which leaves 8 at x_p = 0 and nothing at x_p = 1.
      if (side_up != 0) work->row_rhs[r] += s * U;
    } else {
      continue;
    }
    // p's coefficient moves away from zero by U in both copies.
    // (The free entries the room left hold index 0 and value 0: only live
    // entries are touched.)
    for (int32_t f = rm->start[r]; f < rm->start[r + 1]; ++f)
      if (bb_entry_column(rm->index[f]) == p && bb_nonzero(rm->value[f]))
        rm->value[f] += rm->value[f] < 0 ? -U : U;
    // The column copy must follow the row copy. For U = 3, -5 becomes -8 and 5 becomes 8.
    for (int32_t f = cm->start[p]; f < cm->start[p + 1]; ++f)
      if (cm->index[f] == r && bb_nonzero(cm->value[f])) cm->value[f] += cm->value[f] < 0 ? -U : U;
    mark_stale(lp, r);
    const BbBounds bounds{lower, upper, ip->col_to_int, ip->int_lower, ip->int_upper};
    const BbBound b = bounds.of(c);
    probe_insert_coefficient(work, counts, c, s, r, b.lf ? 1 : 0, b.uf ? 1 : 0, lower, upper);
    // Returning after the first row that fits limits a call to one extended row.
    return 2;
  }
  return 0;
}
