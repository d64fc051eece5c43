// Implications of a probe side through the set-packing and plant-location
// rows of the probed binary: fixings both sides agree on, and coefficients
// moved from a member onto the probed binary where the member's forced value
// leaves a row slack.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippre_edit.h"
#include "pnplib/mip/mippro.h"

namespace {

constexpr int32_t kLongRow = 100;

bool packing_class(int32_t cls) { return cls == RC_GUB || cls == RC_GUB_REV || cls == RC_PLANTLOC; }

// Factor that turns the row to <= form: a member with a positive oriented coefficient then fills a
// packing row at 1, one with a negative coefficient at 0.
double orientation(const BbLpData* lp, int32_t r) {
  return lp->row_type[r] == RC_GUB_REV || lp->row_sense[r] == BB_SENSE_G ? -1.0 : 1.0;
}

bool row_live(const BbLpData* lp, int32_t r) { return (lp->row_flags[r] & BB_ROW_DROPPED) == 0; }

// The flag sits in the first of the column's PROBE_STATE_BYTES bytes. Without col_probe nothing is
// recorded and reducible() answers false.
void mark_reducible(MipPresolveWork* work, int32_t j) {
  if (work->col_probe != nullptr) work->col_probe[PROBE_STATE_BYTES * j] |= PROBE_REDUCIBLE;
}
bool reducible(const MipPresolveWork* work, int32_t j) {
  return work->col_probe != nullptr &&
         (work->col_probe[PROBE_STATE_BYTES * j] & PROBE_REDUCIBLE) != 0;
}

BbBound bound_of(const MipPresolveWork* work, int32_t c) {
  const BbIpData* ip = work->intdata;
  const BbBounds b{work->col_lower, work->col_upper, ip->col_to_int, ip->int_lower, ip->int_upper};
  return b.of(c);
}

// Position of column c's live entry in row m of the row-wise copy, or -1.
int32_t find_in_row(const LMatrix* rm, int32_t m, int32_t c) {
  for (int32_t e = rm->start[m]; e < rm->start[m + 1]; ++e)
    if (bb_entry_column(rm->index[e]) == c && bb_nonzero(rm->value[e])) return e;
  return -1;
}

// Both copies of the matrix must carry the same value. A zero stays in place as a dead entry,
// which find_in_row passes over from then on.
void write_entry(BbLpData* lp, int32_t m, int32_t c, double v) {
  LMatrix* rm = lp->row_matrix;
  LMatrix* cm = lp->col_matrix;
  const int32_t e = find_in_row(rm, m, c);
  if (e >= 0) rm->value[e] = v;
  for (int32_t f = cm->start[c]; f < cm->start[c + 1]; ++f)
    if (cm->index[f] == m && bb_nonzero(cm->value[f])) {
      cm->value[f] = v;
      break;
    }
}

int32_t free_places(const LMatrix* m) { return m->nnz_cap - m->start[m->nvec]; }

// Both sums are rhs minus an activity, so they move with rhs while the activity stays.
void shift_row(MipPresolveWork* work, int32_t m, double x) {
  work->row_rhs[m] += x;
  work->lp->rhs_minus_max[m] += x;
  work->lp->rhs_minus_min[m] += x;
}

// Column c's coefficient in row m goes from a to v (0: it leaves the row).
void change_coefficient(MipPresolveWork* work, PresolveCounts* counts, int32_t m, int32_t c,
                        double a, double v, int32_t* change_flags, int* left_row) {
  BbLpData* lp = work->lp;
  const BbBound b = bound_of(work, c);
  mippresl_update_activity_bounds(lp, m, a, v, b.l, b.u, b.lf ? 1 : 0, b.uf ? 1 : 0);
  write_entry(lp, m, c, v);
  // A coefficient of 0 also takes the entry out of the counts. left_row is raised here but not
  // lowered, so the caller clears it first.
  if (v == 0.0) {
    --work->col_nrows[c];
    if (work->col_nrows[c] <= 1) *change_flags |= PROBE_COLUMN_SHRANK;
    --counts->nonzeros;
    *left_row = 1;
  }
}

}  // namespace

// Adds dG to G's coefficient in row m, dj to j's and x to the rhs. Returns 0 with the coefficients
// untouched, 1 after changing both in place, and 2 after inserting j, when storage may have moved
// and positions held by the caller no longer count.
int probe_substitute_in_row(MipPresolveWork* work, const MipParamBlock* params,
                            PresolveCounts* counts, double dG, int32_t G, int32_t j, int32_t m,
                            double dj, double x, int32_t* change_flags, int* left_row,
                            int32_t base_nnz) {
  BbLpData* lp = work->lp;
  // Smallest coefficient size worth creating: feasTol 1e-6 gives 1e-4, while 1e-8 would give 1e-6
  // and is raised to 1e-5.
  const double tol2 = std::max(100.0 * params->feasTol, 1e-5);
  const double zt = params->zeroTol;
  const int32_t sense = lp->row_sense[m];
  if (lp->row_nnz[m] - std::abs(sense) < 2) return 0;
  const int32_t eg = find_in_row(lp->row_matrix, m, G);
  if (eg < 0) return 0;
  const double D = lp->row_matrix->value[eg];
  const int32_t ej = find_in_row(lp->row_matrix, m, j);
  const int32_t cls = lp->row_type[m];
  const double nG = D + dG;
  if (ej < 0) {
    const bool g_leaves = std::fabs(nG) <= zt;
    if (free_places(lp->col_matrix) <= 3 || !(std::fabs(dj) > tol2)) return 0;
    // If G leaves, j takes its place and the row keeps its length. If G stays, the row grows, so
    // more is asked: a free place, a coefficient above tol2, none of the four classes named, and
    // total nonzeros below 1.25 times base_nnz, which is 1250 for a base of 1000.
    if (!g_leaves) {
      if (free_places(lp->row_matrix) < 1 || !(counts->nonzeros < 1.25 * base_nnz) ||
          !(std::fabs(nG) > tol2) || cls == RC_DISAGG || cls == RC_SWITCH ||
          cls == RC_DISAGG_EXACT || cls == RC_DISAGG_LOOSE)
        return 0;
    }
    // Room for j first; without it nothing changes.
    if (mippresl_make_room_in_row(lp, work->col_nrows, m, 1) == 0 ||
        mippresl_make_room_in_column(lp, work->col_nrows, j, 1, 4) == 0)
      return 0;
    // Making room can move vectors, so eg is not used past this point; write_entry looks the
    // position up again.
    change_coefficient(work, counts, m, G, D, g_leaves ? 0.0 : nG, change_flags, left_row);
    shift_row(work, m, x);
    const BbBound b = bound_of(work, j);
    probe_insert_coefficient(work, counts, j, dj, m, b.lf ? 1 : 0, b.uf ? 1 : 0, work->col_lower,
                             work->col_upper);
    // The new coefficients need not fit the pattern of the old class; a knapsack row can keep its
    // own.
    if (cls != RC_KNAP) lp->row_type[m] = RC_MIXED;
    return 2;
  }
  const double C = lp->row_matrix->value[ej];
  const double nJ = C + dj;
  // A coefficient may vanish or stay above tol2, but not shrink into the band between. Both tests
  // come before the first write, so a refusal leaves the row whole.
  if (std::fabs(nG) > zt && std::fabs(nG) <= tol2 && std::fabs(nG) < std::fabs(D)) return 0;
  if (std::fabs(nJ) > zt && std::fabs(nJ) <= tol2 && std::fabs(nJ) < std::fabs(C)) return 0;
  change_coefficient(work, counts, m, G, D, std::fabs(nG) < zt ? 0.0 : nG, change_flags, left_row);
  const bool j_leaves = std::fabs(nJ) < zt;
  change_coefficient(work, counts, m, j, C, j_leaves ? 0.0 : nJ, change_flags, left_row);
  if (j_leaves && lp->row_nnz[m] - std::abs(sense) < 2) *change_flags |= PROBE_ROW_SHRANK;
  shift_row(work, m, x);
  if (cls != RC_KNAP && cls != RC_SWITCH) lp->row_type[m] = RC_MIXED;
  return 1;
}

// Adds S * (1 - G' - j') to the left side of each suitable row, where G' and j' are G and j,
// complemented if need be, so that row r implies G' + j' <= 1. With either at 1 the row is as
// before; with both at 0 it had room S anyway. No integer point is lost and the relaxation
// tightens. forced_one means G' is 1 - G, side_up that j' is 1 - j.
int probe_substitute_in_rows(int32_t G, int32_t j, int32_t r, MipPresolveWork* work,
                             const MipParamBlock* params, PresolveCounts* counts, int forced_one,
                             int side_up, int32_t* change_flags, int apply, int* left_row,
                             int32_t base_nnz) {
  BbLpData* lp = work->lp;
  const BbIpData* ip = work->intdata;
  *left_row = 0;
  // The rows are taken first: a substitution may move G's column.
  std::vector<int32_t> rows;
  try {
    const LMatrix* cm = lp->col_matrix;
    for (int32_t e = cm->start[G]; e < cm->start[G + 1]; ++e)
      if (bb_nonzero(cm->value[e]) && cm->index[e] != r) rows.push_back(cm->index[e]);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  int best = 0;
  for (int32_t m : rows) {
    const int16_t flags = lp->row_flags[m];
    const int32_t sigma = lp->row_sense[m];
    if ((flags & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) != 0) continue;
    if (sigma != BB_SENSE_L && sigma != BB_SENSE_G) continue;
    const int32_t eg = find_in_row(lp->row_matrix, m, G);
    if (eg < 0) continue;
    const double l = lp->row_matrix->value[eg];
    // G's forced value must be the one that relaxes row m: 0 for a term that pushes towards the
    // rhs, 1 for one that pulls away from it.
    if (forced_one == 0 ? !(sigma * l > 0) : !(sigma * l < 0)) continue;
    const bool doubtful = (flags & BB_ROW_DOUBTFUL) != 0 && (flags & BB_ROW_INTEGRAL) == 0 &&
                          !bblpdata_trusted_class(lp->row_type[m], BB_TRUST_PROBING);
    if ((flags & BB_ROW_STALE) != 0 || (apply != 0 && doubtful))
      bblpdata_recompute_row(lp, work->row_rhs, work->col_lower, work->col_upper, ip->col_to_int,
                             ip->int_lower, ip->int_upper, m, work->col_nrows);
    // Only rows that still restrict.
    const int32_t x_terms = lp->row_nnz[m];
    // A row that its bounds already satisfy has nothing to gain, and a sum with an infinite term
    // gives no finite S.
    if (sigma == BB_SENSE_L &&
        !(lp->rhs_minus_max[m] <= params->feasTol && lp->max_finite[m] == x_terms - 1))
      continue;
    if (sigma == BB_SENSE_G &&
        !(lp->rhs_minus_min[m] >= -params->feasTol && lp->min_finite[m] == x_terms - 1))
      continue;
    // The row's sums without G's term over [0, 1].
    const BbTerms rest = mippresl_row_rest(work, m, G, l, BbBound{0.0, 1.0, true, true});
    double K = rest.minus_max;
    double Lv = rest.minus_min;
    // K and Lv so far hold the sums with G at 0; with G at 1 its coefficient comes off as well.
    if (forced_one != 0) {
      K -= l;
      Lv -= l;
    }
    double S;
    if (sigma == BB_SENSE_L) {
      if (!(K > params->feasTol)) continue;
      S = K;
    } else {
      if (!(Lv < -params->feasTol)) continue;
      S = Lv;
    }
    // A dry run notes that j has a candidate and stops at the first one, with no coefficient
    // changed.
    if (apply == 0) {
      mark_reducible(work, j);
      return 0;
    }
    // Take G + j <= 1, side_up 0 and the row 5G + 2y <= 6 with y binary. S is 6 - 2 = 4 and the
    // row becomes G - 4j + 2y <= 2. G at 1 still gives 2y <= 1, j at 1 still gives 2y <= 6, and
    // both at 0 give 2y <= 2, which y meets anyway.
    const double dG = forced_one != 0 ? S : -S;
    const double dj = side_up != 0 ? S : -S;
    const double x = (forced_one != 0 ? 0.0 : -S) + (side_up != 0 ? S : 0.0);
    int left = 0;
    const int res = probe_substitute_in_row(work, params, counts, dG, G, j, m, dj, x, change_flags,
                                            &left, base_nnz);
    if (left != 0) *left_row = 1;
    best = std::max(best, res);
  }
  return best;
}

// Spreads the fixing of u through the packing rows it fills, using a work list. A newly fixed
// column is queued once, because its saved bounds are then no longer 0 and 1. Returns 0 when
// memory runs out or a removal fails; fixings made before that stay.
int probe_fix_gub_members(int32_t u, int32_t j, MipPresolveWork* work,
                          const MipParamBlock* /*params*/, PresolveCounts* counts,
                          PresolveRecord* record, double* saved_lower, double* saved_upper) {
  BbLpData* lp = work->lp;
  std::vector<int32_t> todo;
  try {
    todo.push_back(u);
    while (!todo.empty()) {
      const int32_t c = todo.back();
      todo.pop_back();
      const LMatrix* cm = lp->col_matrix;
      for (int32_t e = cm->start[c]; e < cm->start[c + 1]; ++e) {
        const int32_t r = cm->index[e];
        const double a = cm->value[e];
        if (!bb_nonzero(a) || !row_live(lp, r)) continue;
        const int32_t cls = lp->row_type[r];
        const bool at_one = work->col_lower[c] == 1.0, at_zero = work->col_upper[c] == 0.0;
        double o;
        if (cls == RC_GUB || cls == RC_GUB_REV) {
          o = cls == RC_GUB_REV ? -1.0 : 1.0;
          if (!((o * a > 0 && at_one) || (o * a < 0 && at_zero))) continue;
          // The change of class also keeps the row from being expanded a second time.
          lp->row_type[r] = RC_IKNAP;
        } else if (cls == RC_PLANTLOC) {
          o = lp->row_sense[r] == BB_SENSE_G ? -1.0 : 1.0;
          if (!((o * a > 0 && at_one) || (o * a < 0 && at_zero))) continue;
          lp->row_type[r] = RC_KNAP;
          // A unit member of a plant-location row does not push out the other unit members, so the
          // fixing spreads from a large coefficient alone.
          if (!(std::fabs(a) > 1.5)) continue;
        } else {
          continue;
        }
        const LMatrix* rm = lp->row_matrix;
        for (int32_t f = rm->start[r]; f < rm->start[r + 1]; ++f) {
          const int32_t g = bb_entry_column(rm->index[f]);
          const double fg = o * rm->value[f];
          if (!bb_nonzero(fg) || g == j || g == c || work->col_nrows[g] < 0) continue;
          if (saved_lower[g] != 0.0 || saved_upper[g] != 1.0) continue;
          const double v = fg > 0 ? 0.0 : 1.0;
          if (fg > 0 ? work->col_upper[g] != 0.0 : work->col_lower[g] != 1.0) continue;
          if (work->col_lower[g] != work->col_upper[g]) continue;
          saved_lower[g] = saved_upper[g] = v;
          if (mippre_edit_remove_fixed_column(work, record, counts, g) == 0) return 0;
          todo.push_back(g);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

// Combines the bounds propagated for this side with what the opposite side implies through j's
// packing rows. Returns 0 for no change, 1 for fixings, 2 when a coefficient was rewritten and 3
// when step 2 failed. row_marks and col_marks must be 0 on entry; partners receives the members
// tried.
int probe_gub_implications(int32_t j, int side_up, MipPresolveWork* work,
                           const MipParamBlock* params, PresolveCounts* counts,
                           PresolveRecord* record, int32_t* col_marks, int32_t* row_marks,
                           int32_t* partners, int32_t capacity, int32_t* n_partners,
                           double* saved_lower, double* saved_upper, int apply,
                           const int32_t* changed, int32_t n_changed, int32_t* change_flags,
                           int* left_row, int32_t base_nnz) {
  BbLpData* lp = work->lp;
  const BbIpData* ip = work->intdata;
  *left_row = 0;
  *n_partners = 0;
  int result = 0;
  auto trigger = [&](int32_t r, double a) {
    const double s = orientation(lp, r);
    // On the down side the other side has j at 1, which fills the rows where its oriented
    // coefficient is positive; the up side is the mirror.
    return side_up == 0 ? s * a > 0 : s * a < 0;
  };
  // 1. j's rows that the other side fills.
  {
    const LMatrix* cm = lp->col_matrix;
    for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
      const int32_t r = cm->index[e];
      const double a = cm->value[e];
      if (!bb_nonzero(a) || !row_live(lp, r) || !packing_class(lp->row_type[r])) continue;
      // Mark 2 is a plant-location row with j as a unit member. In x1 + x2 + 2y <= 2, x1 at 1
      // excludes y at 1 but leaves x2 free, so such a row acts just on members with a coefficient
      // above 1.5.
      if (trigger(r, a)) row_marks[r] = lp->row_type[r] == RC_PLANTLOC && std::fabs(a) == 1.0 ? 2 : 1;
    }
  }
  // 2. Fixings both sides agree on.
  for (int32_t k = 0; k < n_changed; ++k) {
    const int32_t u = changed[k];
    if (u == j || work->col_nrows[u] < 0 || ip->col_to_int[u] < 0) continue;
    if (saved_lower[u] != 0.0 || saved_upper[u] != 1.0) continue;
    if (work->col_lower[u] != work->col_upper[u]) continue;
    const double v = work->col_lower[u];
    const LMatrix* cm = lp->col_matrix;
    for (int32_t e = cm->start[u]; e < cm->start[u + 1]; ++e) {
      const int32_t r2 = cm->index[e];
      const double a2 = cm->value[e];
      if (!bb_nonzero(a2) || row_marks[r2] == 0 || !row_live(lp, r2)) continue;
      if (!packing_class(lp->row_type[r2])) continue;
      if (!(row_marks[r2] == 1 || (row_marks[r2] == 2 && std::fabs(a2) > 1.5))) continue;
      const double s = orientation(lp, r2);
      // The value found on this side must be the one the other side forces. In u + j <= 1, j at 1
      // gives u = 0; if propagation with j at 0 also gave 0, u is 0 in both cases and can be
      // removed.
      if (!((s * a2 > 0 && v == 0.0) || (s * a2 < 0 && v == 1.0))) continue;
      // The saved bounds take the value too, so later tests on them see u as fixed.
      saved_lower[u] = saved_upper[u] = v;
      if (mippre_edit_remove_fixed_column(work, record, counts, u) == 0) return 3;
      if (probe_fix_gub_members(u, j, work, params, counts, record, saved_lower, saved_upper) == 0)
        return 3;
      result = 1;
      break;
    }
  }
  // 3. Free members: part of their coefficients moves onto j.
  auto clear_rows = [&] {
    const LMatrix* cm = lp->col_matrix;
    for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) row_marks[cm->index[e]] = 0;
  };
  if (apply == 0 && reducible(work, j)) {
    clear_rows();
    return result;
  }
  std::vector<int32_t> rows;
  try {
    const LMatrix* cm = lp->col_matrix;
    for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e)
      if (bb_nonzero(cm->value[e]) && row_marks[cm->index[e]] != 0) rows.push_back(cm->index[e]);
  } catch (const std::bad_alloc&) {
    clear_rows();
    return result;
  }
  bool full = false;
  for (int32_t r : rows) {
    if (full) break;
    // Step 2 or an earlier rewrite may have changed the row's class or j's coefficient since the
    // row was marked, so both are tested again.
    if (row_live(lp, r) && packing_class(lp->row_type[r]) && lp->row_nnz[r] < kLongRow) {
      const int32_t ej = find_in_row(lp->row_matrix, r, j);
      const double a = ej >= 0 ? lp->row_matrix->value[ej] : 0.0;
      if (ej >= 0 && trigger(r, a)) {
        const bool plant = lp->row_type[r] == RC_PLANTLOC && std::fabs(a) == 1.0;
        const double s = orientation(lp, r);
        // A rewrite may move the row: scan it again from its start.
        bool rescan = true;
        while (rescan && !full) {
          rescan = false;
          const LMatrix* rm = lp->row_matrix;
          for (int32_t f = rm->start[r]; f < rm->start[r + 1]; ++f) {
            const int32_t G = bb_entry_column(rm->index[f]);
            const double aG = rm->value[f];
            if (!bb_nonzero(aG) || G == j || col_marks[G] != 0 || work->col_nrows[G] < 0) continue;
            if (work->col_lower[G] == work->col_upper[G]) continue;
            if (plant && !(std::fabs(aG) > 1.5)) continue;
            if (*n_partners >= capacity) {
              full = true;
              break;
            }
            // Marked before the attempt, so a rescan passes G by and the loop comes to an end.
            col_marks[G] = 1;
            partners[(*n_partners)++] = G;
            int left = 0;
            const int res = probe_substitute_in_rows(G, j, r, work, params, counts,
                                                     s * aG < 0 ? 1 : 0, side_up, change_flags,
                                                     apply, &left, base_nnz);
            if (res != 0) {
              if (work->col_probe != nullptr)
                work->col_probe[PROBE_STATE_BYTES * G] &= static_cast<uint8_t>(~PROBE_DONE);
              result = std::max(result, 2);
              if (left != 0) *left_row = 1;
              if (res == 2) {
                rescan = true;
                break;
              }
            }
            // In a dry run one candidate settles the question for j, so the remaining rows are
            // left.
            if (apply == 0 && reducible(work, j)) {
              full = true;
              break;
            }
          }
        }
      }
    }
    row_marks[r] = 0;
  }
  clear_rows();
  // Resets the column marks through the partner list, which stays as output.
  for (int32_t k = 0; k < *n_partners; ++k) col_marks[partners[k]] = 0;
  return result;
}
