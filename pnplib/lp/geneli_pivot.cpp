// One step of the elimination: the pivot row of a column with the
// implied-free test, the numerical and fill test of a substitution, and the
// substitution itself on the presolve copy and the fill store.
#include <algorithm>
#include <cmath>

#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/geneli.h"
#include "pnplib/lp/mippresl_matrix.h"

namespace {

// The relative pivot tolerance of the pass.
constexpr double kRelPivot = 0.001;
// Bounds and right-hand sides beyond this are never taken as implied or
// substituted through.
constexpr double kBig = 1e8;

// BB_INF_SUMS is the threshold that also sets the finiteness flags handed to the activity routines
// below, so a bound that fails this test counts there as an infinite term.
bool lfin(double l) { return l > -BB_INF_SUMS; }
bool ufin(double u) { return u < BB_INF_SUMS; }

bool removed(const BbLpData* lp, int32_t r) { return (lp->row_flags[r] & BB_ROW_DROPPED) != 0; }
bool row_nonlinear(const BbLpData* lp, int32_t r) {
  return (lp->row_flags[r] & BB_ROW_NONLINEAR) != 0;
}
bool col_nonlinear(const BbLpData* lp, int32_t k) {
  return lp->col_flags != nullptr && (lp->col_flags[k] & BB_COL_NONLINEAR);
}

// Calls f(row, value) for the live column-wise entries of column k and then
// for its live fill entries.
template <typename F>
void for_live_col(EliPass* pass, int32_t k, F&& f) {
  // The scan ends at the store's col_end, not at the matrix's next start, because delete_entry
  // shrinks a column in place. An entry whose value is zero or whose row is dropped stays in the
  // arrays and is skipped here. f must not delete entries, since that would reorder the slots
  // being walked.
  const LMatrix* cm = pass->lp->col_matrix;
  for (int32_t e = cm->start[k]; e < pass->store.col_end[k]; ++e) {
    const int32_t r = cm->index[e];
    if (r < 0) break;
    if (cm->value[e] == 0.0 || removed(pass->lp, r)) continue;
    f(r, cm->value[e]);
  }
  const FillStore& s = pass->store;
  for (int32_t t = s.col_head[k]; t >= 0; t = s.next_in_col[t]) {
    const int32_t r = s.entry_row[t];
    if (r < 0 || s.entry_value[t] == 0.0 || removed(pass->lp, r)) continue;
    f(r, s.entry_value[t]);
  }
}

// The class of a new coefficient v in row r: 2 vanishes, 1 acceptable, 0
// refused.
int classify(const EliPass* pass, int32_t r, double v) {
  // The limits scale with M, the row's recorded largest magnitude. With tol 1e-8 and M 4, a value
  // below 4e-12 vanishes, one from there up to 1e-5 is refused as too small to keep yet too large
  // to ignore, and one below 1000 is acceptable. Larger values up to kBig pass only when h is
  // below 4.
  const double tol = pass->tol;
  const double M = pass->rowmax[r];
  const int32_t h = pass->lp->row_nnz[r] - std::abs(pass->lp->row_sense[r]);
  const double a = std::fabs(v);
  if (a < std::min(1.0, M * std::sqrt(tol)) * tol) return 2;
  if (a < std::min(M, 1.0) * 1000 * tol) return 0;
  if (a < std::max(M, 10.0) * 100 || (h < 4 && a <= kBig)) return 1;
  return 0;
}

// Deletes the column-wise entry at position e of column k: the column's last
// live entry moves into its slot and the maps follow.
void delete_entry(EliPass* pass, int32_t k, int32_t e) {
  // back_map leads from a column-wise position to its row-wise entry and position_map leads back;
  // both must change together, or a row scan would read another entry's value. Deleting position
  // 11 of live positions 10 to 13 moves entry 13 into slot 11 and sets col_end to 13. A caller
  // walking the column must look at slot e again.
  LMatrix* cm = pass->lp->col_matrix;
  FillStore& s = pass->store;
  const int32_t last = --s.col_end[k];
  const int32_t gone = s.back_map[e];
  if (gone >= 0) s.position_map[gone] = -1;
  if (last != e) {
    cm->index[e] = cm->index[last];
    cm->value[e] = cm->value[last];
    const int32_t moved = s.back_map[last];
    s.back_map[e] = moved;
    if (moved >= 0) s.position_map[moved] = e;
  } else {
    s.back_map[e] = -1;
  }
  s.back_map[last] = -1;
  cm->index[last] = -1;
  cm->value[last] = 0.0;
}

// The bounds that substituting j through a two-entry row gives the other
// column k (x_k = (b - p x_j) / q).
struct Transfer {
  // lower and upper mean something only when their flag is set; an infinite bound of j transfers
  // nothing.
  bool has_lower = false, has_upper = false;
  double lower = 0, upper = 0;
};
// Equal signs of p and q swap the sides. For x_j + 2 x_k = 10 with x_j in [0, 4], the lower bound
// 0 gives x_k an upper bound of 5 and the upper bound 4 gives it a lower bound of 3. With q = -2
// the sides stay, giving [-5, -3].
Transfer transfer_bounds(const EliPass* pass, int32_t i, int32_t j, double p, double q) {
  const LpPresolveWork* w = pass->w;
  const double b = w->row_rhs[i], lj = w->col_lower[j], uj = w->col_upper[j];
  Transfer t;
  const bool same = p * q > 0;
  if (lfin(lj)) {
    const double v = (b - p * lj) / q;
    if (same) {
      t.has_upper = true;
      t.upper = v;
    } else {
      t.has_lower = true;
      t.lower = v;
    }
  }
  if (ufin(uj)) {
    const double v = (b - p * uj) / q;
    if (same) {
      t.has_lower = true;
      t.lower = v;
    } else {
      t.has_upper = true;
      t.upper = v;
    }
  }
  return t;
}

}  // namespace

void geneli_gather_column(EliPass* pass, int32_t j, std::vector<EliEntry>* out) {
  out->clear();
  for_live_col(pass, j, [&](int32_t r, double v) {
    out->push_back({r, v});
    // The note is the entry's position plus one, so 0 means the row does not hold j. The check and
    // the substitution find j's coefficient through it, so the notes must stay set until both are
    // done.
    pass->row_note[r] = static_cast<int32_t>(out->size());
  });
}

void geneli_gather_row(EliPass* pass, int32_t i, std::vector<EliEntry>* out) {
  out->clear();
  const LMatrix* rm = pass->lp->row_matrix;
  const LMatrix* cm = pass->lp->col_matrix;
  const FillStore& s = pass->store;
  const int32_t* nrows = pass->w->col_nrows;
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
    // The row-wise matrix supplies only the column numbers. Substitution rewrites values in the
    // column-wise matrix alone, so the current value is read through position_map, where -1 marks
    // a deleted entry.
    const int32_t k = rm->index[e], pos = s.position_map[e];
    if (pos < 0 || nrows[k] < 0 || cm->value[pos] == 0.0) continue;
    out->push_back({k, cm->value[pos]});
    pass->col_note[k] = static_cast<int32_t>(out->size());
  }
  for (int32_t t = s.row_head[i]; t >= 0; t = s.next_in_row[t]) {
    const int32_t k = s.entry_col[t];
    if (k < 0 || nrows[k] < 0 || s.entry_value[t] == 0.0) continue;
    out->push_back({k, s.entry_value[t]});
    pass->col_note[k] = static_cast<int32_t>(out->size());
  }
}

// Resets only the rows in the list, so it needs the same list that geneli_gather_column filled; a
// note left behind would later pass for an entry of another column.
void geneli_clear_column_notes(EliPass* pass, const std::vector<EliEntry>& list) {
  for (const EliEntry& e : list) pass->row_note[e.index] = 0;
}
void geneli_clear_row_notes(EliPass* pass, const std::vector<EliEntry>& list) {
  for (const EliEntry& e : list) pass->col_note[e.index] = 0;
}

bool geneli_choose_pivot_row(EliPass* pass, int32_t j, const std::vector<EliEntry>& col,
                             int32_t R, int32_t T, int32_t B, int32_t* row, bool* implied_free,
                             int32_t* row_count, double* pivot) {
  const LpPresolveWork* w = pass->w;
  const BbLpData* lp = pass->lp;
  const double L = w->col_lower[j], U = w->col_upper[j];
  const bool free = U >= BB_INF_SUMS && L <= -BB_INF_SUMS;
  // The division is an integer one: T = 20 and B = 10 give (1 + 1) * 2 * 10 = 40. The 64-bit type
  // keeps the fill product of long rows and columns from overflowing.
  const int64_t F = (std::min(T / 16, 2) + 1) * 2 * int64_t{B};
  const int64_t c = static_cast<int64_t>(col.size());
  double colmax = 0.0, colmin = BB_INF;
  int32_t best = -1, bestR = 0;
  double bestA = 0.0;
  double impL = L, impU = U;
  bool foundL = false, foundU = false;
  for (const EliEntry& en : col) {
    const int32_t i = en.index;
    const double a = en.value, aa = std::fabs(a);
    // A nonlinear row can neither be the pivot nor imply a bound, and its coefficient stays out of
    // colmax and colmin.
    if (row_nonlinear(lp, i)) continue;
    colmax = std::max(colmax, aa);
    if (aa > 1e-10) colmin = std::min(colmin, aa);
    const int32_t r = lp->row_nnz[i];
    const double rm = pass->rowmax[i];
    const bool relOk = aa >= kRelPivot * rm || r == 2 || (aa >= 0.00001 * rm && r <= 4);
    // The fill test takes the worst case, (c - 1)(r - 1) new entries, less the c + r - 1 that
    // leave: c = 3 and r = 4 give 6 - 6 = 0. colmin and colmax cover only the entries seen so far,
    // which is why the chosen pivot is tested again after the loop.
    const bool ok = r <= R && lp->row_sense[i] == BB_SENSE_E && std::fabs(w->row_rhs[i]) < kBig &&
                    (c - 1) * (r - 1) - c - r + 1 <= F && 1e-8 * aa < colmin &&
                    colmax < kBig * aa && relOk;
    // The shortest row wins, and among equally short ones the larger coefficient.
    if (ok && (best < 0 || r < bestR || (r == bestR && aa > std::fabs(bestA)))) {
      best = i;
      bestR = r;
      bestA = a;
    }
    if (!(lp->row_flags[i] & BB_ROW_STALE) && aa > 1e-4) {
      const RowRest rest = genpre_row_rest(lp, i, a, L, U);
      // The row limits j only when all of its r - 1 other entries are counted in cmin. Dividing by
      // a negative coefficient turns the limit round, so the same quotient is an upper bound for a
      // > 0 and a lower one for a < 0.
      if (rest.cmin == r - 1) {
        const double v = rest.rmin / a;
        if (a > 0) {
          // impU starts at the column's own bound, so foundU means that some row gives one at
          // least as tight. With U = 10, a row giving 8 sets impU to 8, and a later row giving 9
          // changes nothing.
          if (v <= impU && impU <= kBig) {
            impU = v;
            foundU = true;
          }
        } else if (-kBig <= impL && impL <= v) {
          impL = v;
          foundL = true;
        }
      }
      if (rest.cmax == r - 1) {
        const double v = rest.rmax / a;
        if (a > 0) {
          if (-kBig <= impL && impL <= v) {
            impL = v;
            foundL = true;
          }
        } else if (v <= impU && impU <= kBig) {
          impU = v;
          foundU = true;
        }
      }
    }
  }
  bool impFree = free;
  if (!free) {
    // Each bound below BB_INF in size must be implied by a row. The implied range must also be
    // wider than the feasibility tolerance, and a column already nearly fixed by its own bounds
    // does not qualify.
    impFree = (!(L > -BB_INF) || foundL) && (!(U < BB_INF) || foundU) &&
              impU - impL > w->feas_tol && (!lfin(L) || !ufin(U) || U - L > 100 * w->feas_tol);
  }
  uint8_t& mark = pass->store.col_marks[j];
  mark |= ELI_TESTED;
  if (impFree) mark |= ELI_IMPLIED_FREE;
  *row = best;
  *implied_free = impFree;
  *row_count = bestR;
  *pivot = bestA;
  // The outputs are already written here, so they are set on a refusal too. A column that is not
  // implied free still passes with a two-entry row, because its bounds can move to the other
  // column.
  if (best < 0 || !(impFree || bestR == 2)) return false;
  const double aa = std::fabs(bestA);
  // Repeats the magnitude test for the chosen pivot against the whole column.
  return 1e-8 * aa < colmin && colmax < kBig * aa;
}

bool geneli_check_substitution(EliPass* pass, int32_t i, const std::vector<EliEntry>& row,
                               int32_t j, const std::vector<EliEntry>& col, double p,
                               bool implied_free, int32_t* estimate, int32_t* new_entries) {
  LpPresolveWork* w = pass->w;
  const BbLpData* lp = pass->lp;
  // Counts the net change in entries. The pivot row and column leave together and share the pivot,
  // so sizes 3 and 4 start the count at -6. A refusal leaves the caller with this starting value
  // and with new_entries at 0.
  int32_t est = 1 - static_cast<int32_t>(col.size() + row.size());
  int32_t fresh = 0;
  *estimate = est;
  *new_entries = 0;
  if (w->start_basis != nullptr && w->start_basis[j] < 0) return false;
  for (const EliEntry& en : row) {
    const int32_t k = en.index;
    if (k == j) continue;
    // With nonlinear data in the copy a nonlinear column of the pivot row
    // would carry its share of x_j into rows the substitution cannot see.
    if (pass->nonlinear_data && col_nonlinear(lp, k)) return false;
    // Substituting x_j subtracts t times j's coefficient from k's coefficient in each row of j.
    // With pivot row 2 x_j + 4 x_k = 6, t is 2, and a row 3 x_j + 5 x_k becomes (5 - 3 * 2) x_k =
    // -x_k.
    const double t = en.value / p;
    // A new stamp for each column makes all older marks in row_met invalid without clearing the
    // array.
    const int32_t stamp = ++pass->met_stamp;
    bool fail = false;
    for_live_col(pass, k, [&](int32_t r, double ark) {
      // The walk cannot be stopped from inside the callback, so after a refusal the remaining
      // calls do nothing.
      if (fail || r == i) return;
      const int32_t note = pass->row_note[r];
      if (note == 0) return;
      const double v = ark - col[note - 1].value * t;
      const int cls = classify(pass, r, v);
      if (cls == 2) --est;
      if (cls == 0) fail = true;
      pass->row_met[r] = stamp;
    });
    if (fail) return false;
    for (const EliEntry& ce : col) {
      const int32_t r = ce.index;
      if (r == i || pass->row_met[r] == stamp) continue;
      const double v = -ce.value * t;
      // Substitution stores fill only above 10 * tol, so this count, taken above tol, is never
      // below the number of fill slots it will use.
      if (std::fabs(v) > pass->tol) ++fresh;
      const int cls = classify(pass, r, v);
      if (cls == 1) ++est;
      if (cls == 0) return false;
    }
  }
  *estimate = est;
  *new_entries = fresh;
  const double lj = w->col_lower[j], uj = w->col_upper[j];
  if (row.size() == 2 && !implied_free && (lj > -BB_INF || uj < BB_INF)) {
    const EliEntry& other = row[0].index == j ? row[1] : row[0];
    const int32_t k = other.index;
    if (w->nl_guard && col_nonlinear(lp, k)) return false;
    const Transfer tr = transfer_bounds(pass, i, j, p, other.value);
    const double lk = w->col_lower[k], uk = w->col_upper[k];
    // This case leaves k bounded on both sides, with at least one side coming from j.
    if ((tr.has_lower && tr.has_upper) || (tr.has_lower && ufin(uk)) ||
        (tr.has_upper && lfin(lk))) {
      const double nl = tr.has_lower ? std::max(tr.lower, lk) : lk;
      const double nu = tr.has_upper ? std::min(tr.upper, uk) : uk;
      if (nu < nl - pass->tol) return false;
      // A range up to 1000 wide passes. A wider one must stay within ten times j's bounds: with
      // x_j in [-500, 500], x_k = 4 x_j gives [-2000, 2000] and passes, while x_k = 20 x_j gives
      // [-10000, 10000] and is refused.
      if (nu - nl > 1000 &&
          !(nl >= std::max(lk, 10 * lj) && nu <= std::min(uk, 10 * uj) && nu - nl <= 1e6))
        return false;
    } else if (tr.has_lower && !lfin(lk) && tr.lower < -1000) {
      // A lone bound on a side where k had none is refused when it lies far out; the next case is
      // the mirror image for an upper bound.
      return false;
    } else if (tr.has_upper && !ufin(uk) && tr.upper > 1000) {
      return false;
    }
  }
  return true;
}

void geneli_move_bounds(EliPass* pass, int32_t k, double lo0, double up0, double lo1,
                        double up1) {
  // Only the rows' activity records change here; the caller writes the new bounds to the column
  // arrays. The old bounds passed in must be those the records were built with, or the removal
  // would not cancel the old term.
  BbLpData* lp = pass->lp;
  for_live_col(pass, k, [&](int32_t r, double a) {
    mippresl_remove_activity_term(lp, r, a, lo0, up0, lfin(lo0), ufin(up0));
    mippresl_add_activity_term(lp, r, a, lo1, up1, lfin(lo1), ufin(up1));
  });
}

// row and col must be the lists just gathered for i and j, with the column notes still set. The
// pivot row's own flag and right-hand side stay as they are, so dropping the row is left to the
// caller.
int32_t geneli_substitute_column(EliPass* pass, int32_t i, const std::vector<EliEntry>& row,
                                 int32_t j, const std::vector<EliEntry>& col, double p,
                                 bool implied_free) {
  LpPresolveWork* w = pass->w;
  BbLpData* lp = pass->lp;
  LMatrix* cm = lp->col_matrix;
  FillStore& s = pass->store;
  const double b = w->row_rhs[i], cj = w->cost[j];
  const double keep = 10 * pass->tol;
  // The cost of j becomes a constant and a share for each other column. With cost 2 and x_j = 3 -
  // 2 x_k, the constant grows by 6 and the cost of k falls by 4.
  lp->obj_const += cj * b / p;
  // The two-entry row's transfer is computed before anything moves.
  Transfer tr;
  int32_t other = -1;
  if (row.size() == 2 && !implied_free) {
    const EliEntry& o = row[0].index == j ? row[1] : row[0];
    other = o.index;
    tr = transfer_bounds(pass, i, j, p, o.value);
  }
  for (const EliEntry& en : row) {
    const int32_t k = en.index;
    if (k == j) continue;
    const double t = en.value / p;
    const double lk = w->col_lower[k], uk = w->col_upper[k];
    const int lf = lfin(lk), uf = ufin(uk);
    // Marks such as ELI_TESTED and ELI_IMPLIED_FREE were set for the old coefficients of k, so
    // they are cleared.
    s.col_marks[k] = 0;
    w->cost[k] -= cj * t;
    // The pivot row leaves the count at once. Entries of rows dropped earlier are deleted below
    // without lowering it.
    int32_t count = w->col_nrows[k] - 1;
    const int32_t stamp = ++pass->met_stamp;
    // The column-wise entries: the pivot row's and removed rows' entries go,
    // the rows holding j take the new coefficient.
    for (int32_t e = cm->start[k]; e < s.col_end[k];) {
      const int32_t r = cm->index[e];
      if (r < 0) break;
      if (r == i || removed(lp, r)) {
        // The last entry of the column now sits in slot e, so e does not advance.
        delete_entry(pass, k, e);
        continue;
      }
      const int32_t note = pass->row_note[r];
      if (note == 0 || cm->value[e] == 0.0) {
        ++e;
        continue;
      }
      pass->row_met[r] = stamp;
      const double a0 = cm->value[e];
      const double v = a0 - col[note - 1].value * t;
      if (std::fabs(v) >= keep) {
        cm->value[e] = v;
        // The row maximum only grows during a substitution, so it can stay above the largest
        // coefficient still live.
        pass->rowmax[r] = std::max(pass->rowmax[r], std::fabs(v));
        // The records change from a0 to v at k's present bounds; a change of the bounds themselves
        // follows after all coefficients are final.
        mippresl_update_activity_bounds(lp, r, a0, v, lk, uk, lf, uf);
        ++e;
      } else {
        mippresl_remove_activity_term(lp, r, a0, lk, uk, lf, uf);
        --count;
        delete_entry(pass, k, e);
      }
    }
    // The fill entries of the column.
    int32_t prev = -1;
    for (int32_t f = s.col_head[k]; f >= 0;) {
      const int32_t next = s.next_in_col[f];
      const int32_t r = s.entry_row[f];
      if (r < 0 || r == i || removed(lp, r)) {
        // The entry is unlinked from the column list only. It remains in its row's list, where the
        // zero value makes geneli_gather_row skip it.
        s.entry_value[f] = 0.0;
        if (prev < 0) s.col_head[k] = next;
        else s.next_in_col[prev] = next;
        f = next;
        continue;
      }
      const int32_t note = pass->row_note[r];
      if (note != 0 && s.entry_value[f] != 0.0) {
        pass->row_met[r] = stamp;
        const double a0 = s.entry_value[f];
        const double v = a0 - col[note - 1].value * t;
        if (std::fabs(v) >= keep) {
          s.entry_value[f] = v;
          pass->rowmax[r] = std::max(pass->rowmax[r], std::fabs(v));
          mippresl_update_activity_bounds(lp, r, a0, v, lk, uk, lf, uf);
        } else {
          // A cancelled fill entry stays linked with value zero, and the walks pass over it.
          s.entry_value[f] = 0.0;
          mippresl_remove_activity_term(lp, r, a0, lk, uk, lf, uf);
          --count;
        }
      }
      prev = f;
      f = next;
    }
    // Rows of j that k did not hold gain a fill entry.
    for (const EliEntry& ce : col) {
      const int32_t r = ce.index;
      // The stamp also covers rows where k's entry has just cancelled, so they do not get a fill
      // entry.
      if (r == i || pass->row_met[r] == stamp) continue;
      const double v = -ce.value * t;
      if (!(std::fabs(v) > keep)) continue;
      mippresl_add_activity_term(lp, r, v, lk, uk, lf, uf);
      // Slots are handed out in sequence, so the store must already have room for the new_entries
      // count of the check. The new entry becomes the head of both its row list and its column
      // list.
      const int32_t f = s.used++;
      s.entry_row[f] = r;
      s.entry_col[f] = k;
      s.entry_value[f] = v;
      s.next_in_row[f] = s.row_head[r];
      s.row_head[r] = f;
      s.next_in_col[f] = s.col_head[k];
      s.col_head[k] = f;
      ++count;
      pass->rowmax[r] = std::max(pass->rowmax[r], std::fabs(v));
    }
    w->col_nrows[k] = count;
  }
  // The rows of j lose its term and take its share of the right-hand side.
  const double lj = w->col_lower[j], uj = w->col_upper[j];
  for (const EliEntry& ce : col) {
    const int32_t r = ce.index;
    if (r == i) continue;
    // With b = 6, p = 2 and a coefficient of 3, the right-hand side falls by 9. Both activity
    // records are measured from the right-hand side and must shift by the same amount, before j's
    // own term is taken out.
    const double delta = ce.value * b / p;
    w->row_rhs[r] -= delta;
    lp->rhs_minus_min[r] -= delta;
    lp->rhs_minus_max[r] -= delta;
    mippresl_remove_activity_term(lp, r, ce.value, lj, uj, lfin(lj), ufin(uj));
    const int32_t live = lp->row_nnz[r];
    // A linear equality row this short may allow a further reduction, so it is queued;
    // in_candidates keeps it from being queued twice.
    if ((live == 1 || live == 2) && lp->row_sense[r] == BB_SENSE_E && !row_nonlinear(lp, r) &&
        !pass->in_candidates[r]) {
      pass->in_candidates[r] = 1;
      pass->candidates.push_back(r);
    }
  }
  // The entries of j stay in the matrix; the negative count is what makes row scans skip the
  // column.
  w->col_nrows[j] = -1;
  if (other < 0) return -1;
  // Through a two-entry row the bounds of j pass to the other column.
  const int32_t k = other;
  const double lk = w->col_lower[k], uk = w->col_upper[k];
  double nl = lk, nu = uk;
  const double tf = w->feas_tol;
  const bool nonlinear = col_nonlinear(lp, k);
  if (tr.has_lower && tr.lower > lk) {
    nl = tr.lower;
    // On a nonlinear column the transferred bound gets a small margin: with tf = 1e-6 a lower
    // bound of 50 becomes 49.999995. A lower bound of exactly 0 is kept.
    if (nonlinear) {
      nl = (1 - tf / 10) * nl;
      if (nl != 0.0 && std::fabs(nl) < 1) nl -= tf;
    }
  }
  if (tr.has_upper && tr.upper < uk) {
    nu = tr.upper;
    if (nonlinear) {
      nu = (1 + tf / 10) * nu;
      if (std::fabs(nu) < 1) nu += tf;
    }
  }
  if (nl != lk || nu != uk) {
    // Must follow the coefficient updates, because it walks the live entries of k and moves the
    // activity terms with their new values.
    geneli_move_bounds(pass, k, lk, uk, nl, nu);
    w->col_lower[k] = nl;
    w->col_upper[k] = nu;
  }
  // Returns k when the transferred bounds leave it practically fixed, so that the caller can act
  // on it; otherwise -1.
  return std::fabs(w->col_upper[k] - w->col_lower[k]) < pass->tol ? k : -1;
}
