// Root reduced-cost records: how much the objective of the root LP must rise
// when a column leaves the bound the LP holds it at, kept per column (and per
// integral row) in minimisation form, merged over every re-solve of the root
// so that the strongest valid rise survives, and strengthened for binaries
// through the switching pairs and variable-bound rows they control.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/cuts/divbandb_objective_cut.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/mip_neighbours.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata_terms.h"

namespace {

// Reduced costs smaller than this do not strengthen a binary.
constexpr double kRcTiny = 1e-8;
// Column upper bounds from here on are too loose to carry a rise.
constexpr double kLooseUpper = 1e8;

bool is_fixed(const BnbState* s, int32_t j) { return s->col_lower[j] == s->col_upper[j]; }

// One block holds three arrays back to back (columns, lower bounds, upper bounds). The stride is
// nint - nbin, the capacity, and not gen_count, so the offsets stay put while records are added.
// With nint = 10 and nbin = 6, the lower bounds start at entry 4 and the upper bounds at entry 8.
int32_t* gen_cols(BnbState* s) { return s->gen_int_block; }
int32_t* gen_lower(BnbState* s) { return s->gen_int_block + (s->ip.nint - s->ip.nbin); }
int32_t* gen_upper(BnbState* s) { return s->gen_int_block + 2 * (s->ip.nint - s->ip.nbin); }

// Sign convention of the records: up is never negative and down never positive, so later steps
// strengthen up with max and down with min.
void split_rise(double r, float* up, float* down) {
  if (r >= 0) {
    *up = static_cast<float>(r);
    *down = 0.0f;
  } else {
    *down = static_cast<float>(r);
    *up = 0.0f;
  }
}

// Right-hand side of row i net of its fixed columns.
double net_rhs(const BnbState* s, const LMatrix* rm, int32_t i) {
  // Moving the fixed columns to the right lets the callers compare the result with 0 or with the
  // binary's own coefficient, as if the row held only its free entries.
  double r = s->model->rhs[i];
  for (int32_t p = rm->start[i]; p < rm->start[i + 1]; ++p) {
    const int32_t k = bb_entry_column(rm->index[p]);
    if (is_fixed(s, k)) r -= rm->value[p] * s->col_lower[k];
  }
  return r;
}

// Switching pairs: a binary that switches a continuous column off or on
// carries the column's reduced cost times the column's reach.
void strengthen_by_pairs(BnbState* s, const double* rc, float* up, float* down) {
  const double S = s->lp.sense_mult;
  for (int32_t p = 0; p < s->semicont.count; ++p) {
    const SemicontPair& pr = s->semicont.pairs[p];
    const int32_t b = pr.binary, k = pr.column;
    // The product below measures the column's reach from zero, so the binary must still be free
    // and the column must start at 0.
    if (s->col_lower[b] != 0.0 || s->col_upper[b] != 1.0 || s->col_lower[k] != 0.0) continue;
    // A column with r < 0 wants to be large, so switching it off loses at most its upper bound
    // times r: r = -2 with upper bound 5 gives down = -10. With r > 0 the column costs when it is
    // forced up, and ratio times r goes to the up side. A stronger value already recorded stays.
    const double r = S * rc[k];
    if (r < -kRcTiny && s->col_upper[k] < kLooseUpper)
      down[b] = static_cast<float>(std::min<double>(down[b], s->col_upper[k] * r));
    else if (r > kRcTiny)
      up[b] = static_cast<float>(std::max<double>(up[b], pr.ratio * r));
  }
}

}  // namespace

// Expects s->root_lp_obj to hold the new objective already, with z_old the one the saved records
// belong to. A saved rise is reduced by what the root objective has gained since, then the larger
// of that remainder and the fresh reduced cost is kept. Mode 1 also overwrites the continuous
// columns' records; any other mode leaves them alone.
void bandb_merge_root_redcosts(BnbState* s, const double* rc, const double* duals, double z_old,
                               float* up, float* down, float* row_dual, int32_t mode) {
  const double S = s->lp.sense_mult;
  const double z_new = s->root_lp_obj;
  const int32_t n = s->lp.ncols;
  // Column -> general-integer record.
  std::vector<int32_t> gen_of(static_cast<size_t>(n), -1);
  for (int32_t g = 0; g < s->gen_count; ++g) gen_of[gen_cols(s)[g]] = g;
  for (int32_t j = 0; j < n; ++j) {
    if (is_fixed(s, j)) {
      up[j] = 0.0f;
      down[j] = 0.0f;
      continue;
    }
    const double r = rc[j] * S;
    if (s->ip.col_to_int[j] < 0) {
      if (mode == 1) split_rise(r, &up[j], &down[j]);
      continue;
    }
    const double lo = s->col_lower[j], hi = s->col_upper[j];
    double c = r;
    // A reduced cost pointing at an infinite bound measures no departure from a bound, so it
    // counts as zero.
    if ((r > 0 && lo <= -BB_INF) || (r < 0 && hi >= BB_INF)) c = 0.0;
    const int32_t g = gen_of[j];

    // Raising from the lower bound.
    const double up_saved = up[j];
    double A, B;
    // A general integer's saved rise is per unit from the lower bound recorded with it. With S =
    // 1, z_old = 100, saved lower 0, current lower 2 and a rise of 3, reaching 3 costs A = 109 and
    // staying at 2 costs B = 106. If z_new is 103 the step still costs 3; if z_new is 107 only 2
    // remains.
    if (g >= 0 && gen_lower(s)[g] > BB_INT_LO_INFINITE) {
      A = z_old + (lo + 1 - gen_lower(s)[g]) * up_saved;
      B = A - up_saved;
    } else {
      A = z_old + up_saved;
      B = z_new;
    }
    double rise;
    // For a binary with S = 1, z_old = 100 and a saved rise of 8, a new objective of 103 leaves 5,
    // and one of 108 or more leaves nothing. Without a gain in the objective the saved rise
    // stands.
    if (S * A <= S * z_new)
      rise = 0.0;
    else if (S * z_old < S * z_new)
      rise = A - std::max(B, z_new);
    else
      rise = up_saved;
    rise = std::max(rise, 0.0);
    // The recorded bound moves only after A and B have been computed from the old one; from here
    // on the stored rise counts from the current bound.
    if (g >= 0 && lo > BB_INT_LO_INFINITE) gen_lower(s)[g] = static_cast<int32_t>(lo);
    up[j] = static_cast<float>(std::max(rise, c));

    // Lowering from the upper bound, the mirror.
    const double down_saved = down[j];
    double C, D;
    if (g >= 0 && gen_upper(s)[g] < BB_INT_UP_INFINITE) {
      // Both factors are negative or zero, so C lies above z_old: saved upper 10, current upper 8
      // and a fall of -3 give (8 - 1 - 10) * -3 = 9.
      C = z_old + (hi - 1 - gen_upper(s)[g]) * down_saved;
      D = C + down_saved;
    } else {
      C = z_old - down_saved;
      D = z_new;
    }
    double fall;
    if (S * C <= S * z_new)
      fall = 0.0;
    else if (S * z_old < S * z_new)
      fall = std::max(D, z_new) - C;
    else
      fall = down_saved;
    fall = std::min(fall, 0.0);
    if (g >= 0 && hi < BB_INT_UP_INFINITE) gen_upper(s)[g] = static_cast<int32_t>(hi);
    down[j] = static_cast<float>(std::min(fall, c));
  }

  if (duals == nullptr || row_dual == nullptr) return;
  for (int32_t i = 0; i < s->lp.nrows; ++i) {
    const int32_t sigma = s->lp.row_sense[i];
    // Only inequality rows flagged integral carry a record; the others are zeroed so that no stale
    // dual remains.
    if (!(s->lp.row_flags[i] & BB_ROW_INTEGRAL) || sigma == BB_SENSE_E) {
      row_dual[i] = 0.0f;
      continue;
    }
    double d = duals[i] * S;
    // A dual with the wrong sign for its row's sense gives no rise and is dropped.
    if ((sigma == BB_SENSE_L && d > 0) || (sigma == BB_SENSE_G && d < 0)) d = 0.0;
    // The sign stored at the end of this loop only encodes the sense, so the merge works on
    // magnitudes. With S = 1, a saved 4 at z_old = 100 leaves 1 once z_new is 103.
    const double old = std::fabs(row_dual[i]);
    const double E = z_old + S * old;
    double kept;
    if (S * E <= S * z_new)
      kept = 0.0;
    else if (S * z_old < S * z_new)
      kept = std::fabs(z_new - E);
    else
      kept = old;
    kept = std::max(kept, std::fabs(d));
    row_dual[i] = static_cast<float>(sigma == BB_SENSE_L ? -kept : kept);
  }
}

// Finds binaries whose value forces other columns of the row to zero or away from it, and credits
// the binary with the reduced cost those columns would then incur. It only strengthens up and
// down, so it must run after they have been set or merged.
void bandb_strengthen_binary_redcosts(BnbState* s, const double* rc, float* up, float* down) {
  const LMatrix* rm = s->lp.row_matrix;
  if (rm == nullptr || rm->value == nullptr || s->lp.row_type == nullptr) return;
  const double S = s->lp.sense_mult;
  const double tol = s->zero_tol;
  auto is_binary = [&](int32_t j) {
    return s->ip.col_to_int[j] >= 0 && s->col_lower[j] == 0.0 && s->col_upper[j] == 1.0;
  };
  for (int32_t i = 0; i < s->lp.nrows && i < rm->nvec; ++i) {
    const int32_t sigma = s->lp.row_sense[i];
    if (sigma != BB_SENSE_L && sigma != BB_SENSE_G) continue;
    if (s->lp.row_flags[i] & BB_ROW_SWITCH_PAIR) continue;
    const int32_t cls = s->lp.row_type[i];
    const bool sb = cls == RC_SWITCH;
    const bool vub = cls == RC_DISAGG || cls == RC_DISAGG_EXACT || cls == RC_BIN_MIN_TIGHT ||
                     cls == RC_DISAGG_LOOSE;
    if (!sb && !vub) continue;
    const int32_t from = rm->start[i], to = rm->start[i + 1];
    double rhs = 0.0;
    bool rhs_known = false;
    for (int32_t q = from; q < to; ++q) {
      const int32_t b = bb_entry_column(rm->index[q]);
      if (!is_binary(b)) continue;
      // The net right-hand side is the same for every binary of the row, so it is computed once,
      // and only if the row has a free binary.
      if (!rhs_known) {
        rhs = net_rhs(s, rm, i);
        rhs_known = true;
      }
      const double ab = rm->value[q];
      if (sb) {
        // The partner is the last unfixed entry other than b; a partner that is itself at most
        // binary is passed over below.
        int32_t k = -1;
        double ak = 0.0;
        for (int32_t p = from; p < to; ++p) {
          const int32_t o = bb_entry_column(rm->index[p]);
          if (o == b || is_fixed(s, o)) continue;
          k = o;
          ak = rm->value[p];
        }
        if (k < 0 || s->col_lower[k] != 0.0) continue;
        if (s->ip.col_to_int[k] >= 0 && s->col_upper[k] < 2.0) continue;
        const double r = rc[k] * S;
        const double uk = s->col_upper[k];
        // Multiplying by sigma lets one set of sign tests serve both row senses.
        const double sab = sigma * ab, sak = sigma * ak;
        // Here b = 0 forces the partner to zero, as in x - 10 b <= 0: with r = -2 and upper bound
        // 10, down becomes -20. The next case is the complement, where b = 1 does it.
        if (std::fabs(rhs) <= tol && sab < 0 && sak > 0 && uk < kLooseUpper) {
          if (r < -kRcTiny) down[b] = static_cast<float>(std::min<double>(down[b], r * uk));
        } else if (std::fabs(rhs - ab) <= tol && sab > 0 && sak > 0 && uk < kLooseUpper) {
          if (r < -kRcTiny) up[b] = static_cast<float>(std::max<double>(up[b], -r * uk));
        } else if (std::fabs(rhs) <= tol && sab > 0 && sak < 0) {
          // In this case b = 1 forces the partner up to |ab| / |ak|: 6 b - 2 x <= 0 needs x >= 3,
          // so r = 0.5 gives a rise of 1.5. No finite upper bound is needed. The last case is the
          // same with b = 0.
          if (r > kRcTiny)
            up[b] = static_cast<float>(
                std::max<double>(up[b], r * std::fabs(ab) / std::fabs(ak)));
        } else if (std::fabs(rhs - ab) <= tol && sab < 0 && sak < 0) {
          if (r > kRcTiny)
            down[b] = static_cast<float>(
                std::min<double>(down[b], -r * std::fabs(ab) / std::fabs(ak)));
        }
        continue;
      }
      // Variable-bound row: every other free column must start at 0 and sit
      // on the side the binary switches off.
      bool usable = true;
      for (int32_t p = from; p < to && usable; ++p) {
        const int32_t o = bb_entry_column(rm->index[p]);
        if (o == b || is_fixed(s, o)) continue;
        // An entry of the opposite sign could offset the others and let them stay positive, so the
        // row would no longer force them to zero.
        if (s->col_lower[o] != 0.0 || sigma * rm->value[p] < 0) usable = false;
      }
      if (!usable) continue;
      // With all other free terms nonnegative, a right-hand side that b leaves at zero forces each
      // of them to zero. This tests which value of b does that.
      const bool off_at_zero = sigma * ab <= 0 && std::fabs(rhs) < tol;
      const bool off_at_one = sigma * ab > 0 && std::fabs(rhs - ab) < tol;
      if (!off_at_zero && !off_at_one) continue;
      // The strongest single column counts, not the sum: products of -6 and -4 give -6.
      for (int32_t p = from; p < to; ++p) {
        const int32_t k = bb_entry_column(rm->index[p]);
        if (k == b || is_fixed(s, k) || s->col_upper[k] >= kLooseUpper) continue;
        const double r = rc[k] * S;
        if (r >= -kRcTiny) continue;
        if (off_at_zero)
          down[b] = static_cast<float>(std::min<double>(down[b], r * s->col_upper[k]));
        else
          up[b] = static_cast<float>(std::max<double>(up[b], -r * s->col_upper[k]));
      }
    }
  }
}

// Fixes no column itself: it intersects the column bounds with the integer bounds, refreshes the
// root records from the LP snapshot and returns 0 on every path. The order matters, since the
// records read the tightened bounds and the strengthening works on the merged records.
int bandb_reduced_cost_fixing(BnbState* s, int32_t refresh) {
  if (s->root_rc_down == nullptr || s->col_lower == nullptr || s->snapshot.x == nullptr) return 0;
  const double S = s->lp.sense_mult;
  const int32_t n = s->lp.ncols;
  const LpSnapshot& snap = s->snapshot;
  // On a refresh of a single-tree search with the objective cut in force, the saved records are
  // kept while the previous root objective, in minimisation form, does not exceed the cut's bound.
  if ((s->cuts.objcut_flags & OBJCUT_IN_FORCE) != 0 && s->tree.ntrees == 0 &&
      s->root_rc_saved != 0 && S * s->root_lp_obj <= s->cuts.objcut_bound && refresh != 0)
    return 0;

  const double* c = s->model->objCoef;
  if (s->tree.ntrees >= 2 && s->tree.tree_root_obj != nullptr && s->tree.tree_rc != nullptr) {
    for (int32_t t = 0; t < s->tree.ntrees; ++t) {
      // tree_col_end holds exclusive ends: with ends 3 and 7, the second tree owns positions 3 to
      // 6 of tree_cols.
      const int32_t from = t == 0 ? 0 : s->tree.tree_col_end[t - 1];
      double sum = 0.0;
      for (int32_t p = from; p < s->tree.tree_col_end[t]; ++p) {
        const int32_t j = s->tree.tree_cols[p];
        sum += c[j] * snap.x[j];
        s->tree.tree_rc[j] = S * snap.reduced_costs[j];
      }
      s->tree.tree_root_obj[t] = sum;
    }
  }

  for (int32_t k = 0; k < s->ip.nint; ++k) {
    const int32_t j = s->ip.int_list[k];
    // The infinite markers are skipped, as they would otherwise become huge but finite column
    // bounds.
    if (s->ip.int_upper[k] != BB_INT_PLUS_INF)
      s->col_upper[j] = std::min(s->col_upper[j], static_cast<double>(s->ip.int_upper[k]));
    if (s->ip.int_lower[k] != BB_INT_MINUS_INF)
      s->col_lower[j] = std::max(s->col_lower[j], static_cast<double>(s->ip.int_lower[k]));
  }

  // Must be read before the next line overwrites it: the merge needs both the old and the new
  // objective.
  const double z_old = s->root_lp_obj;
  s->root_lp_obj = snap.objective;
  s->root_rc_offset = snap.rc_bound;
  std::copy(snap.reduced_costs, snap.reduced_costs + n, s->root_rc_value);

  float* up = s->root_rc_up;
  float* down = s->root_rc_down;
  if (s->root_rc_saved == 0) {
    for (int32_t j = 0; j < n; ++j) split_rise(snap.reduced_costs[j] * S, &up[j], &down[j]);
    s->gen_count = 0;
    const int32_t cap = s->ip.nint - s->ip.nbin;
    for (int32_t k = 0; k < s->ip.nint && s->gen_int_block != nullptr; ++k) {
      const int32_t j = s->ip.int_list[k];
      // Only integers at least two units wide need the recorded bounds, and the capacity test
      // keeps the writes inside the block.
      if (s->col_upper[j] - s->col_lower[j] <= 1.5 || s->gen_count >= cap) continue;
      const int32_t g = s->gen_count++;
      gen_cols(s)[g] = j;
      // Clamping comes before the cast because converting an infinite bound such as -1e30 to
      // int32_t is undefined.
      gen_lower(s)[g] = static_cast<int32_t>(std::trunc(std::max(s->col_lower[j], -2147483648.0)));
      gen_upper(s)[g] = static_cast<int32_t>(std::trunc(std::min(s->col_upper[j], 2147483647.0)));
    }
    if (s->root_row_dual != nullptr) {
      for (int32_t i = 0; i < s->lp.nrows; ++i) {
        const bool marked = (s->lp.row_flags[i] & BB_ROW_INTEGRAL) && s->lp.row_sense[i] != 0;
        s->root_row_dual[i] =
            marked && snap.duals != nullptr ? static_cast<float>(snap.duals[i] * S) : 0.0f;
      }
    }
  } else {
    bandb_merge_root_redcosts(s, snap.reduced_costs, snap.duals, z_old, up, down,
                              s->root_row_dual, 1);
  }
  strengthen_by_pairs(s, snap.reduced_costs, up, down);
  bandb_strengthen_binary_redcosts(s, snap.reduced_costs, up, down);

  // The interior-point solution offers a second set of reduced costs, merged on top of the first
  // when its residuals are within ten times the feasibility tolerance. Mode 2 keeps the continuous
  // columns' records from the first set.
  if (snap.with_ipm && snap.ipm_valid && snap.ipm_status == 1 &&
      snap.ipm_pinfeas <= 10 * s->feas_tol && snap.ipm_dinfeas <= 10 * s->feas_tol &&
      snap.ipm_reduced_costs != nullptr) {
    bandb_merge_root_redcosts(s, snap.ipm_reduced_costs, snap.ipm_duals, z_old, up, down,
                              s->root_row_dual, 2);
    strengthen_by_pairs(s, snap.ipm_reduced_costs, up, down);
    bandb_strengthen_binary_redcosts(s, snap.ipm_reduced_costs, up, down);
  }
  // From now on later calls merge instead of starting afresh, and the probing round may use the
  // saved objective for its gap to the cutoff.
  s->root_rc_saved = 1;

  // Objective norm and the estimate of a rounded root point.
  double norm = 0.0, sum = s->lp.obj_const;
  for (int32_t j = 0; j < n; ++j) {
    norm += c[j] * c[j];
    const double x = snap.x[j];
    // Rounds against the objective: where a larger value costs, 2.3 becomes 3 but 2.05 becomes 2;
    // otherwise 2.3 becomes 2, and int_tol lets 2.9999999 count as 3 if it is that close.
    const double r = S * c[j] > 0 ? std::trunc(x + 0.9) : std::trunc(x + s->int_tol);
    sum += c[j] * r;
  }
  s->obj_norm = std::sqrt(norm);
  s->tree.dive_limit = s->lp.has_nonlinear ? std::fabs(S * sum) + S * snap.objective : S * sum;

  // The root objective is passed on as a bound only on a refresh, and not while one tree of a
  // split search is current.
  if (refresh != 0 && !(s->tree.ntrees > 0 && s->tree.current_tree >= 0))
    bandb_update_best_bound(s, s->root_lp_obj * S, nullptr, -1, 0, 0);
  return 0;
}
