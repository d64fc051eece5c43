// The probe of one integer column: its up side and its down side, each
// propagated through the copy under its limits and then taken back, and the
// comparison of what the two sides left.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mippre_edit.h"
#include "pnplib/mip/mippro.h"

namespace {

// A continuous bound has to improve by more than this before reexamine() accepts it, which keeps
// the rounds from chasing tiny gains. With s.round above 0 the margin grows before each round:
// max(2 * 1e-4, 0.5) gives 0.5, then 1, 2, 4 and so on.
constexpr double kStartMargin = 1e-4;
// The reach is one-directional: an implied lower bound is taken when it lies above -1000 and an
// implied upper bound when it lies below 1000, so a lower bound of 5000 passes while one of -5000
// is dropped.
constexpr double kContinuousReach = 1000.0;
// Implied integer bounds of larger magnitude are ignored, which also keeps the rounded values well
// inside int32_t when set_bounds() stores them.
constexpr double kIntegerReach = 1e8;
constexpr int32_t kRounds = 6;
// Beyond this many listed columns a moved column no longer queues its rows, and without extra
// effort the propagation ends after its first round.
constexpr int32_t kLongList = 200;
constexpr int32_t kGraphFixings = 50;
constexpr int32_t kForcedLimit = 500;
constexpr double kRecordSlope = 1000.0;
constexpr uint16_t kColFixedAtZero = 0x1000;

// Tests one direction only: anything above the minus infinity sentinel counts as finite. The twin
// below does the same for upper bounds.
bool lower_finite(double v) { return v > -BB_INF_SUMS; }
bool upper_finite(double v) { return v < BB_INF_SUMS; }

// The integer bound a double copy stands for.
int32_t int_lower_of(double v) {
  // Written as a negated comparison so that a NaN also ends up at minus infinity and is not passed
  // to llround. Values in range are rounded, not truncated: 2.9999999 gives 3.
  if (!(v >= static_cast<double>(BB_INT_LO_FINITE))) return BB_INT_MINUS_INF;
  return static_cast<int32_t>(std::llround(v));
}
int32_t int_upper_of(double v) {
  // The comparison is strict because BB_INT_UP_INFINITE itself already counts as infinite.
  if (!(v < static_cast<double>(BB_INT_UP_INFINITE))) return BB_INT_PLUS_INF;
  return static_cast<int32_t>(std::llround(v));
}

// The state of one probe. The column j has range [L, U]; the up side raises its lower bound to up,
// the down side lowers its upper bound to down, for example [0, 5] split into [3, 5] and [0, 2].
// While a side runs, the bounds in w and the row sums describe that side, and pw->lower and
// pw->upper keep the lasting bounds. Those two must agree with w when the probe starts, since
// everything is taken back from them.
struct Probe {
  MipPresolveWork* w;
  const MipParamBlock* params;
  PresolveCounts* counts;
  PresolveRecord* record;
  const ProbeSettings& s;
  ProbeWork* pw;
  BbLpData* lp;
  BbIpData* ip;
  int32_t j, L, up, U, down;
  int32_t partner = -1, pair = -1;
  double tol_int, feas_margin, zt, feas;
  bool infeasible_up = false, infeasible_down = false;
  // Set when opening the up side already fails. run() then still probes the down side, whereas an
  // up side closed later by its rows ends the probe at once.
  bool up_closed_by_graph = false;
  // Each is 0 or 1, and run() returns their sum when neither side failed.
  int changed_part = 0, outcome_part = 0;

  Probe(MipPresolveWork* work, const MipParamBlock* p, PresolveCounts* c, PresolveRecord* r,
        const ProbeSettings& settings, ProbeWork* scratch, int32_t col, int32_t lo, int32_t u,
        int32_t hi, int32_t d)
      : w(work), params(p), counts(c), record(r), s(settings), pw(scratch), lp(work->lp),
        ip(work->intdata), j(col), L(lo), up(u), U(hi), down(d) {
    // The integrality tolerance is not allowed below 1e-4 nor the hull margin below 1e-6, however
    // tight the parameters are: with intTol 1e-6 the rounding still uses 1e-4. zt and feas are
    // taken as given.
    tol_int = std::max(params->intTol, 1e-4);
    feas_margin = std::max(params->feasTol, 1e-6);
    zt = params->zeroTol;
    feas = params->feasTol;
  }

  bool integer(int32_t c) const { return ip->col_to_int[c] >= 0; }
  bool nonlinear(int32_t c) const {
    return lp->col_flags != nullptr && (lp->col_flags[c] & BB_COL_NONLINEAR) != 0;
  }
  // Returns a reference to the first of the PROBE_STATE_BYTES bytes of column c, so callers can
  // set bits in place.
  uint8_t& probe_flags(int32_t c) { return w->col_probe[PROBE_STATE_BYTES * c]; }

  // Leaves partner and pair at -1 unless j is the binary of a semicontinuous pair whose link row
  // passes the check. pair_of is one-based: a stored 0 gives k = -1 and means no pair. The
  // comparison with pairs[k].binary rejects a j that is not the binary of that entry.
  void find_partner() {
    const SemicontList* sc = w->semicont;
    if (lp->col_flags == nullptr || (lp->col_flags[j] & BB_COL_SWITCHING) == 0) return;
    if (sc == nullptr || sc->pair_of == nullptr || sc->count == 0) return;
    const int32_t k = sc->pair_of[j] - 1;
    if (k < 0 || k >= sc->count || sc->pairs[k].binary != j) return;
    if (bblpdata_check_link_row(k, lp, ip, w->col_lower, w->col_upper, w->row_rhs,
                                w->semicont, nullptr) == 0)
      return;
    partner = sc->pairs[k].column;
    pair = k;
  }

  // Moves the bounds of column c to [l, u] in the copy (integer bounds,
  // doubles and sums).
  void set_bounds(int32_t c, double l, double u) {
    // The row sums are moved by the difference between the old and the new bound, so the old value
    // passed on must be the one the sums were built with. For an integer column that is the
    // integer bound, for a continuous one the double. An integer column's doubles may therefore
    // differ for a while without disturbing the sums, but a continuous column's may not when this
    // is called.
    const int32_t k = ip->col_to_int[c];
    if (k >= 0) {
      const int32_t il = int_lower_of(l), iu = int_upper_of(u);
      if (ip->int_lower[k] != il) {
        bblpdata_change_int_lower(lp, c, ip->int_lower[k], il);
        ip->int_lower[k] = il;
      }
      if (ip->int_upper[k] != iu) {
        bblpdata_change_int_upper(lp, c, ip->int_upper[k], iu);
        ip->int_upper[k] = iu;
      }
      // The doubles keep the values given: a huge finite double (1e20) of
      // an integer column with an infinite integer bound stays as it was.
      w->col_lower[c] = l;
      w->col_upper[c] = u;
      return;
    }
    // An unchanged bound is skipped by exact comparison, so the sums see no needless update.
    if (w->col_lower[c] != l) {
      bblpdata_change_lower(lp, c, w->col_lower[c], l);
      w->col_lower[c] = l;
    }
    if (w->col_upper[c] != u) {
      bblpdata_change_upper(lp, c, w->col_upper[c], u);
      w->col_upper[c] = u;
    }
  }

  int32_t queue_limit(int side_up) {
    // note_implication() sets these bits when a side of another column's probe forces this column
    // to a nonzero value or to zero. The side that takes the forced value gets the larger queue
    // limit, the other one the effort from the settings.
    const uint8_t f = probe_flags(j);
    if (side_up && (f & PROBE_FORCED_NONZERO)) return kForcedLimit;
    if (!side_up && (f & PROBE_FORCED_ZERO)) return kForcedLimit;
    return s.effort;
  }

  void clear_rows_of_j_and_list() {
    const LMatrix* cm = lp->col_matrix;
    // row_status has to be zero again before the next side uses it. The rows of j are cleared
    // separately because they need not be in row_list. n_rows stays, so the list can still be read
    // afterwards.
    for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) pw->row_status[cm->index[e]] = 0;
    for (int32_t k = 0; k < pw->n_rows; ++k) pw->row_status[pw->row_list[k]] = 0;
  }

  void clear_list_marks() {
    ProbeColumnList& list = pw->list;
    for (int32_t p = 0; p < list.n; ++p) {
      const int32_t e = list.entry[p];
      // A negative entry is a column to be fixed at its upper bound, coded as -1 - c: column 7 is
      // stored as -8, and column 0 as -1, which a plain minus sign could not express.
      list.mark[e < 0 ? -1 - e : e] = 0;
    }
  }

  bool fixed(int32_t c) const { return w->col_lower[c] == w->col_upper[c]; }
  // True when c has its lasting bounds, that is, when the current side has taught nothing about
  // it. The comparison is exact because untouched bounds are plain copies.
  bool at_start(int32_t c) const {
    return w->col_lower[c] == pw->lower[c] && w->col_upper[c] == pw->upper[c];
  }

  // Applies one fixing entry of the first round: 0, or -1 when the
  // column's rows fail.
  int apply_fixing(int32_t e, int32_t qlimit, int32_t n_start) {
    // The sign of the entry chooses the bound: -8 fixes column 7 at its upper bound, 7 fixes it at
    // its lower. Returns 1 when the column was fixed, and 0 when it had left, was fixed already,
    // or has no finite bound at that end.
    const int32_t c = e < 0 ? -1 - e : e;
    if (w->col_nrows[c] < 0 || fixed(c)) return 0;
    if (e < 0) {
      if (!upper_finite(w->col_upper[c])) return 0;
      set_bounds(c, w->col_upper[c], w->col_upper[c]);
    } else {
      if (!lower_finite(w->col_lower[c])) return 0;
      set_bounds(c, w->col_lower[c], w->col_lower[c]);
    }
    // The rows are tested straight after the move, so a contradiction ends the side before more
    // rows are queued.
    if (probe_check_column_rows(w, w->col_lower, w->col_upper, w->row_rhs, params, c) < 0)
      return -1;
    // Queues the rows touched by this fixing and lists their columns, which is how later entries
    // come into the list that propagate() is walking.
    probe_queue_rows_of_column(w, c, j, qlimit, n_start, pw->row_status, pw->row_list,
                               &pw->n_rows, &pw->list, pw->lower, pw->upper);
    return 1;
  }

  // Re-examines column c: 1 when its bounds moved, 0 when not, -1 when the
  // side is infeasible.
  int reexamine(int32_t c, double margin, int32_t qlimit, int32_t n_start) {
    const int32_t k = ip->col_to_int[c];
    const double l = w->col_lower[c], u = w->col_upper[c];
    int lf, uf;
    // Finiteness of an integer column is read from its integer bounds, because its doubles can
    // hold a huge finite number while the integer bound is infinite.
    if (k >= 0) {
      lf = ip->int_lower[k] >= BB_INT_LO_FINITE;
      uf = ip->int_upper[k] < BB_INT_UP_INFINITE;
    } else {
      lf = lower_finite(l);
      uf = upper_finite(u);
    }
    int lflag = 0, uflag = 0;
    double il = l, iu = u, lc = 0.0, uc = 0.0;
    // The row numbers start negative so that the tests lr >= 0 and ur >= 0 below hold only when a
    // row was filled in.
    int32_t lr = -2, ur = -2;
    probe_column_implied_bounds(c, w, w->col_lower, w->col_upper, w->row_rhs, pw->row_status, lf,
                                uf, l, u, &lflag, &uflag, &il, &iu, feas, &lc, &uc, &lr, &ur);
    // No improving bound from c's rows: the confirmation from fresh sums
    // only ever works on a flagged bound, so c stays as it is. Most columns
    // a probe side lists end here.
    if (lflag != 1 && uflag != 1) return 0;
    probe_refine_implied_bounds(w, w->col_lower, w->col_upper, l, &lflag, &uflag, &il, &iu, c,
                                lr, ur, lf, uf, u);
    // A flag reports a bound that improves on the current one.
    lflag = lflag == 1 && il > l;
    uflag = uflag == 1 && iu < u;
    double nl = l, nu = u;
    if (k < 0) {
      // Implied bounds that meet within the zero tolerance become one value, so rounding noise
      // cannot make them cross. If either is exactly 0 the value is 0, otherwise the midpoint.
      if (lflag && uflag && std::fabs(iu - il) <= zt) {
        const double v = (il == 0.0 || iu == 0.0) ? 0.0 : 0.5 * (il + iu);
        il = iu = v;
      }
      // The tolerance for a crossing grows with the bound: with feas 1e-6 and iu = 9, il may
      // exceed iu by 1e-5 before the side is in doubt.
      if (lflag && uflag && il > iu + feas * (std::fabs(iu) + 1.0)) {
        const double gap = std::fabs(il - iu);
        // A crossing is excused when the gap times the factor returned with the row stays within
        // the tolerance: a gap of 1e-4 with a factor of 1e-3 amounts to 1e-7, below a feas of
        // 1e-6.
        const bool excused = (lr >= 0 && gap * std::fabs(lc) <= feas) ||
                             (ur >= 0 && gap * std::fabs(uc) <= feas);
        if (!excused) return -1;
      }
      // Implied bounds that still cross here, excused or within tolerance, change neither bound.
      // The tests against u and nl keep the accepted interval from becoming empty.
      if (!lflag || !uflag || il <= iu) {
        if (lflag && il > l + margin && il > -kContinuousReach && il <= u) nl = il;
        if (uflag && iu < u - margin && iu < kContinuousReach && iu >= nl) nu = iu;
      }
      if (nl == l && nu == u) return 0;
      set_bounds(c, nl, nu);
    } else {
      if (lflag && std::fabs(il) > kIntegerReach) lflag = 0;
      if (uflag && std::fabs(iu) > kIntegerReach) uflag = 0;
      const int64_t cur_l = ip->int_lower[k], cur_u = ip->int_upper[k];
      // Rounding goes inward with the tolerance: an implied upper of 3.7 gives 3, but 2.99995
      // still gives 3. The min and max against the current bounds mean that an integer bound can
      // move only inward.
      const int64_t new_u = uflag ? std::min(cur_u, probe_round_upper(iu, tol_int)) : cur_u;
      const int64_t new_l = lflag ? std::max(cur_l, probe_round_lower(il, tol_int)) : cur_l;
      // No integer is left between the rounded bounds, for example an implied lower of 2.3 and
      // upper of 2.8 give 3 and 2, so the side is infeasible.
      if (new_u < new_l) return -1;
      if (new_l == cur_l && new_u == cur_u) return 0;
      // The end that did not move gets its old double back instead of the converted integer, so a
      // large finite double is not replaced by the infinity sentinel.
      set_bounds(c, new_l == cur_l ? l : static_cast<double>(new_l),
                 new_u == cur_u ? u : static_cast<double>(new_u));
    }
    if (pw->list.n < kLongList)
      probe_queue_rows_of_column(w, c, j, qlimit, n_start, pw->row_status, pw->row_list,
                                 &pw->n_rows, &pw->list, pw->lower, pw->upper);
    // On a failure the new bounds stay in the copy. That is fine for the caller, because c is in
    // the list and side() takes every listed column back, infeasible or not.
    if (probe_check_column_rows(w, w->col_lower, w->col_upper, w->row_rhs, params, c) < 0)
      return -1;
    return 1;
  }

  // The propagation rounds. True when a bound moved; sets
  // *infeasible.
  bool propagate(int side_up, int32_t graph_fixings, bool* infeasible) {
    ProbeColumnList& list = pw->list;
    const int32_t qlimit = queue_limit(side_up);
    // On entry the first nfix entries are fixings in their signed coding. Both counts are kept
    // because the list grows and nfix is reset during the rounds.
    const int32_t nfix0 = list.nfix;
    const int32_t n_start = list.n;
    double margin = kStartMargin;
    bool moved = false, first = true, stop_after = false;
    for (int32_t round = 0; round < kRounds && !*infeasible && !stop_after; ++round) {
      // In later rounds of the pass a side on which the graph fixed this many columns is not
      // propagated. The signed entries then remain, and side() decodes them.
      if (s.round > 0 && graph_fixings >= kGraphFixings) break;
      // The first limit follows the fixings that did not come from the graph: 300 fixings with 100
      // from the graph allow fewer than 200 / 10 + 100 = 120 entries. The second limit applies
      // with extra effort and discounts a tenth of the fixings.
      const bool short_list = list.n < (nfix0 - graph_fixings) / 10 + 100 ||
                              (s.more_effort && list.n - nfix0 / 10 < kLongList);
      if (!short_list || list.n == 0) break;
      if (s.round > 0) margin = std::max(2.0 * margin, 0.5);
      bool changed_round = false;
      int32_t from = 0;
      if (first) {
        first = false;
        const int32_t nfix = list.nfix;
        // Runs over the saved count, since apply_fixing() appends columns behind the fixings. Each
        // entry is decoded once handled, and after a failure the rest are decoded too, because
        // later loops use the entries as plain indices.
        for (int32_t p = 0; p < nfix; ++p) {
          const int32_t e = list.entry[p];
          const int a = apply_fixing(e, qlimit, n_start);
          list.entry[p] = e < 0 ? -1 - e : e;
          if (a < 0) {
            *infeasible = true;
            for (int32_t q = p + 1; q < nfix; ++q)
              if (list.entry[q] < 0) list.entry[q] = -1 - list.entry[q];
            break;
          }
          if (a > 0) changed_round = moved = true;
        }
        list.nfix = 0;
        if (*infeasible) break;
        // Columns that the up side fixed are listed on the down side as well. If the down side
        // fixes them to another value, compare() can tie them to j. up_cols is empty when the up
        // side was infeasible.
        if (!side_up) {
          for (int32_t q = 0; q < pw->n_up; ++q) {
            const int32_t c = pw->up_cols[q];
            if (pw->up_pairs[2 * q] != pw->up_pairs[2 * q + 1]) continue;
            if (w->col_nrows[c] < 0 || fixed(c) || list.mark[c] != 0) continue;
            probe_list_column(&list, c);
          }
        }
        if (list.n > kLongList && !s.more_effort) stop_after = true;
        // The fixings in front need no second look in this round; later rounds start at entry 0.
        from = nfix;
      }
      // list.n is read afresh at each step, so columns listed by a move in this round are still
      // examined in this round.
      for (int32_t p = from; p < list.n && !*infeasible; ++p) {
        const int32_t c = list.entry[p];
        if (list.mark[c] == 0 || w->col_nrows[c] < 0 || fixed(c)) continue;
        const int r = reexamine(c, margin, qlimit, n_start);
        if (r < 0) {
          *infeasible = true;
          break;
        }
        if (r > 0) {
          changed_round = moved = true;
          continue;
        }
        if (at_start(c)) {
          // Nothing learnt about c: it leaves, the last entry takes its place.
          const int32_t last = list.entry[list.n - 1];
          list.entry[p] = last;
          // mark holds the position plus one, and zero means not listed. The mark of c is cleared
          // after that of last, because the two may be the same column and the zero must win.
          list.mark[last] = p + 1;
          list.mark[c] = 0;
          --list.n;
          // Steps back so that the entry moved into this place is examined too. If c was itself
          // the last entry, there is nothing to revisit.
          if (last != c) --p;
        }
      }
      if (!changed_round) break;
    }
    return moved;
  }

  // One side; returns 3 or more on failure, else 0.
  int side(int side_up) {
    // Runs one side from opening to restoring. The up side must come first: its bounds go into
    // up_cols and up_pairs, which the down side and compare() read. The down side leaves its
    // bounds in the doubles of w and its columns in the list.
    ProbeColumnList& list = pw->list;
    list.n = list.nfix = 0;
    pw->n_rows = 0;
    int32_t graph_fixings = 0;
    const int32_t old_bound = side_up ? L : U;
    const int32_t new_bound = side_up ? up : down;
    // A negative answer means that the side is closed on opening, a positive one that there is
    // something to propagate, and zero that only the rows of j remain to be tested.
    const int opened = probe_begin_side(w, j, partner, side_up, old_bound, new_bound, &list,
                                        pw->row_status, params, pw->ge_threshold,
                                        pw->le_threshold, s.more_effort, &graph_fixings);
    bool infeasible = opened < 0;
    if (side_up && opened < 0) up_closed_by_graph = true;
    bool moved = false;
    if (opened > 0) {
      // A row of j that the new bound breaks ends the scan of j's rows.
      if (probe_check_column_rows(w, w->col_lower, w->col_upper, w->row_rhs, params, j) < 0)
        infeasible = true;
      if (!infeasible) moved = propagate(side_up, graph_fixings, &infeasible);
      // Fixings the rounds never reached (a limit stopped them first) are
      // columns like every other entry from here on.
      for (int32_t p = 0; p < list.nfix; ++p)
        if (list.entry[p] < 0) list.entry[p] = -1 - list.entry[p];
      list.nfix = 0;
      // 8. The conflict graph's fixings.
      for (int32_t p = 0; p < list.n && !infeasible; ++p) {
        const int32_t c = list.entry[p];
        // Only columns that started as 0/1 and are now fixed have something to pass on through the
        // conflict graph. The list may grow while this loop runs.
        if (!integer(c) || w->col_nrows[c] < 0 || !fixed(c)) continue;
        if (pw->lower[c] != 0.0 || pw->upper[c] != 1.0) continue;
        if (probe_propagate_conflicts(w, c, pw->lower, pw->upper, &list, params) < 0)
          infeasible = true;
      }
      const bool reducible = (probe_flags(j) & PROBE_REDUCIBLE) != 0;
      const bool may = s.apply != 0 || !reducible;
      // 9. Row strengthening.
      if (!infeasible && moved && may) {
        // Strengthening needs a split at the edge of the range, so that the opposite side is the
        // single value L, or U for the down side: with [0, 4] the up side qualifies for up = 1,
        // not for up = 3. The down side also requires that the up side did not fail.
        int r = 0;
        if (side_up && up == L + 1 && L >= BB_INT_LO_FINITE) {
          r = probe_tighten_rows_of_column(j, L, U, w, params, counts, &pw->change_flags,
                                           s.apply, partner, pair);
        } else if (!side_up && U < BB_INT_UP_INFINITE && down == U - 1 && !infeasible_up) {
          r = probe_tighten_rows_down_side(j, L, U, w, params, counts, &pw->change_flags,
                                           s.apply);
        }
        // A failure returns without taking the bounds back, so the copy is not usable afterwards;
        // the pass ends on such a result.
        if (r >= PROBE_FAILED) return r;
        pw->found = std::max(pw->found, r);
        if (r >= PASS_AGAIN) changed_part = 1;
      }
      // 10. Marks off; lifting.
      clear_list_marks();
      clear_rows_of_j_and_list();
      const bool finite = L >= BB_INT_LO_FINITE && U < BB_INT_UP_INFINITE;
      const bool edge = side_up ? up == L + 1 : down == U - 1;
      if (!infeasible && finite && edge && moved && s.lift_mode != 0) {
        const int r = probe_lift_into_redundant_rows(w, pw->n_rows, pw->row_list, params, counts,
                                                     j, side_up, L, U, pw->lower, pw->upper,
                                                     s.apply, &pw->change_flags, s.lift_cap,
                                                     w->row_probe_fail);
        if (r >= PROBE_FAILED) return r;
        if (r >= PASS_AGAIN) changed_part = 1;
        if (r >= PASS_CHANGED) {
          pw->found = std::max(pw->found, 1);
          outcome_part = 1;
        }
      }
      // 11. Set packing.
      if (!infeasible && L == 0 && U == 1 && moved) {
        int32_t n_partners = 0;
        int left_row = 0;
        const int r = probe_gub_implications(
            j, side_up, w, params, counts, record, pw->col_marks, pw->row_marks, pw->partners,
            lp->ncols, &n_partners, pw->lower, pw->upper, s.apply, list.entry, list.n,
            &pw->change_flags, &left_row, w->probe_base_nnz);
        if (r >= PROBE_FAILED) return r;
        if (r >= PASS_CHANGED) {
          changed_part = 1;
          outcome_part = 1;
        }
        if (r >= PASS_AGAIN) pw->found = std::max(pw->found, 1);
      }
      // 12. Everything back.
      if (side_up) {
        // The integer bound currently held is passed as the old value, and the sums move back from
        // there to L. The double comes from pw->lower and not from L, since the two may differ in
        // representation.
        bblpdata_change_int_lower(lp, j, ip->int_lower[ip->col_to_int[j]], L);
        ip->int_lower[ip->col_to_int[j]] = L;
        w->col_lower[j] = pw->lower[j];
      } else {
        bblpdata_change_int_upper(lp, j, ip->int_upper[ip->col_to_int[j]], U);
        ip->int_upper[ip->col_to_int[j]] = U;
        w->col_upper[j] = pw->upper[j];
      }
      for (int32_t p = 0; p < list.n; ++p) {
        const int32_t c = list.entry[p];
        if (c == j || w->col_nrows[c] < 0 || at_start(c)) continue;
        // The side's bounds are saved before set_bounds() overwrites them. The sums and integer
        // bounds then describe the lasting state, whichever side this is.
        const double l_side = w->col_lower[c], u_side = w->col_upper[c];
        set_bounds(c, pw->lower[c], pw->upper[c]);
        if (side_up) {
          if (!infeasible) {
            pw->up_cols[pw->n_up] = c;
            pw->up_pairs[2 * pw->n_up] = l_side;
            pw->up_pairs[2 * pw->n_up + 1] = u_side;
            ++pw->n_up;
          }
        } else {
          // The down side's bounds stay in the doubles for the comparison.
          w->col_lower[c] = l_side;
          // From here until compare() handles c, its doubles disagree with the row sums.
          // restore_doubles() or tighten_for_good() must run on c before the sums are moved again.
          w->col_upper[c] = u_side;
        }
      }
    } else {
      clear_list_marks();
      clear_rows_of_j_and_list();
      // An empty list tells compare() that this side moved no column.
      list.n = list.nfix = 0;
      // Nothing to propagate, but the scan of j's rows ends at a row the new
      // bound breaks: j's rows are tested under it.
      if (opened == 0 && breaks_a_row(side_up, new_bound)) infeasible = true;
    }
    if (infeasible) (side_up ? infeasible_up : infeasible_down) = true;
    return 0;
  }

  // Whether j's rows fail with j's bound moved to new_bound (the copy is
  // left as it was).
  bool breaks_a_row(int side_up, int32_t new_bound) {
    const int32_t k = ip->col_to_int[j];
    // The double is saved because it need not equal L or U exactly. The sums, the integer bound
    // and the double are all moved for the test and moved back afterwards.
    const double before = side_up ? w->col_lower[j] : w->col_upper[j];
    if (side_up) {
      bblpdata_change_int_lower(lp, j, L, new_bound);
      ip->int_lower[k] = new_bound;
      w->col_lower[j] = new_bound;
    } else {
      bblpdata_change_int_upper(lp, j, U, new_bound);
      ip->int_upper[k] = new_bound;
      w->col_upper[j] = new_bound;
    }
    const bool fails =
        probe_check_column_rows(w, w->col_lower, w->col_upper, w->row_rhs, params, j) < 0;
    if (side_up) {
      bblpdata_change_int_lower(lp, j, new_bound, L);
      ip->int_lower[k] = L;
      w->col_lower[j] = before;
    } else {
      bblpdata_change_int_upper(lp, j, new_bound, U);
      ip->int_upper[k] = U;
      w->col_upper[j] = before;
    }
    return fails;
  }

  // Lists c once, however many flags it collects: the zero test works because the pass clears
  // impl_flags after each collection. A state_flag of 0 leaves the column's probe state as it is.
  void note_implication(int32_t c, uint8_t flag, uint8_t state_flag) {
    if (pw->impl_flags[c] == 0) pw->impl_cols[pw->n_impl++] = c;
    pw->impl_flags[c] |= flag;
    probe_flags(c) |= state_flag;
  }

  // Looks for c in either role. Requiring this to be false for both columns keeps a column out of
  // more than one recorded substitution, so no record depends on another.
  bool recorded_binary(int32_t c) const {
    for (int32_t k = 0; k < pw->n_subs; ++k)
      if (pw->subs[k].binary == c || pw->subs[k].dependent == c) return true;
    return false;
  }

  // Touches the doubles alone; the integer bounds and the sums went back at the end of the side.
  void restore_doubles(int32_t c) {
    w->col_lower[c] = pw->lower[c];
    w->col_upper[c] = pw->upper[c];
  }

  // Moves the lasting bounds of c to [l, u] (inward only): the copy's sums
  // and the bound copies.
  void tighten_for_good(int32_t c, double l, double u) {
    // The lasting bounds are put into the doubles first, so that set_bounds() starts from what the
    // sums hold. The down side's bounds are then put back, cut to the new interval: lasting [0,
    // 10] tightened to [0, 6] with a down side of [0, 4] leaves [0, 4] in the doubles.
    const double ol = pw->lower[c], ou = pw->upper[c];
    l = std::max(l, ol);
    u = std::min(u, ou);
    const double sl = w->col_lower[c], su = w->col_upper[c];
    w->col_lower[c] = ol;
    w->col_upper[c] = ou;
    set_bounds(c, l, u);
    pw->lower[c] = w->col_lower[c];
    pw->upper[c] = w->col_upper[c];
    w->col_lower[c] = std::max(sl, pw->lower[c]);
    w->col_upper[c] = std::min(su, pw->upper[c]);
  }

  // Hands the bounds that c has on one side of j to probe_apply_side_bounds(). Returns 0 unless
  // the step failed; what it changed is kept in found, outcome_part and changed_part.
  int side_bounds(int32_t c, double lo, double hi, int side_up) {
    const int r = probe_apply_side_bounds(w, params, counts, lo, record, pw->lower, pw->upper,
                                          w->col_lower, w->col_upper, j, c, L, U, hi, side_up,
                                          s.apply != 0 ? 1 : 0, s.level, s.lift_mode,
                                          pw->row_status, pw->row_list, &pw->n_rows,
                                          pw->impl_flags);
    if (r >= PROBE_FAILED) return r;
    if (r >= PASS_CHANGED) {
      pw->found = std::max(pw->found, 1);
      outcome_part = 1;
    }
    if (r == PASS_AGAIN) changed_part = 1;
    return 0;
  }

  // The comparison of the two sides: what both imply, the doubles restored.
  // Bounds change for good only where both sides imply them: a side that
  // cannot hold says all there is, and with both sides feasible a column's
  // new bounds are the hull of its two sides' bounds.
  int compare() {
    ProbeColumnList& list = pw->list;
    const bool both = !infeasible_up && !infeasible_down;
    pw->n_rows = 0;
    if (!both) {
      // A side that cannot hold says all there is: only the doubles go back.
      for (int32_t q = 0; q < pw->n_up; ++q)
        if (w->col_nrows[pw->up_cols[q]] >= 0) restore_doubles(pw->up_cols[q]);
      for (int32_t p = 0; p < list.n; ++p)
        if (w->col_nrows[list.entry[p]] >= 0) restore_doubles(list.entry[p]);
      return 0;
    }
    const LMatrix* cm = lp->col_matrix;
    // Marks the rows of j for probe_apply_side_bounds(), which receives row_status. run() clears
    // them after the comparison.
    for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e)
      pw->row_status[cm->index[e]] = -1 - j;
    // With U = L + 1 each side holds j at a single value, so what the two sides say of another
    // column describes it completely as a function of j.
    const bool unit = L == U - 1;
    const bool j_binary = L == 0 && U == 1;
    bool counted = false;
    // Pairs still needed for step 17 are moved to the front of the same arrays. kept does not pass
    // q, so no unread pair is overwritten.
    int32_t kept = 0;
    for (int32_t q = 0; q < pw->n_up; ++q) {
      const int32_t c = pw->up_cols[q];
      if (w->col_nrows[c] < 0) continue;
      const double lo1 = pw->up_pairs[2 * q], up1 = pw->up_pairs[2 * q + 1];
      const double lo0 = w->col_lower[c], up0 = w->col_upper[c];
      const double C0 = pw->lower[c], D0 = pw->upper[c];
      const bool fixed1 = std::fabs(lo1 - up1) < zt, fixed0 = std::fabs(lo0 - up0) < zt;
      // Fixed on both sides at different values: c then follows j exactly if j has just two
      // values.
      const bool two_values = fixed0 && fixed1 && std::fabs(lo1 - lo0) > zt;
      const bool c_binary = C0 == 0.0 && D0 == 1.0;
      const bool rescale = two_values && unit && !c_binary &&
                           (lower_finite(lo0) || upper_finite(up0));
      if (lp->col_flags != nullptr &&
          ((fixed1 && std::fabs(lo1) < zt) || (fixed0 && std::fabs(lo0) < zt)))
        lp->col_flags[c] = static_cast<int16_t>(lp->col_flags[c] | kColFixedAtZero);
      // Bounds that hold on both sides.
      const double Uc = std::max(up1, up0), Lc = std::min(lo1, lo0);
      // For a column about to be rescaled the margin is dropped, so that its new bounds are the
      // two values themselves and the scale D - C is right.
      const double margin = rescale ? 0.0 : feas_margin;
      double nl = C0, nu = D0;
      // Takes the hull of both sides: lasting [0, 10], up side [4, 9] and down side [0, 3] give
      // [0, 9]. An integer column's hull is rounded inward.
      if (Uc < D0 - margin) nu = integer(c) ? static_cast<double>(probe_round_upper(Uc, tol_int)) : Uc;
      if (Lc > C0 + margin) nl = integer(c) ? static_cast<double>(probe_round_lower(Lc, tol_int)) : Lc;
      if (nl > nu) return PROBE_BOTH_INFEASIBLE;  // cannot happen with both sides feasible
      if (nl != C0 || nu != D0) {
        tighten_for_good(c, nl, nu);
        outcome_part = 1;
      }
      const double C = pw->lower[c], D = pw->upper[c];
      // A column that takes one value on each side of a unit-range j.
      if (two_values && unit && !nonlinear(c)) {
        if (rescale) {
          // Shifts by C and scales by D - C: a column that is 3 on one side and 7 on the other is
          // passed on with shift 3 and scale 4.
          if (mippre_edit_scale_shift_column(w, record, c, C, D - C, pw->lower, pw->upper) == 0)
            return PROBE_FAILED;
          restore_doubles(c);
          outcome_part = 1;
          changed_part = 1;
          continue;
        }
        if (!nonlinear(j) && (probe_flags(c) & PROBE_SUBSTITUTED) == 0 && !recorded_binary(c) &&
            !recorded_binary(j)) {
          // Records d * x_j - x_c = L * d - lo0, which gives lo0 at x_j = L and lo0 + d = lo1 at L
          // + 1. For a 0/1 pair with c at 1 on the down side and 0 on the up side, d is -1 and the
          // row reads -x_j - x_c = -1.
          const double d = lo1 - lo0;
          if (pw->n_subs < PROBE_SUBSTITUTION_CAP && std::fabs(d) > kRecordSlope * zt) {
            probe_flags(c) |= PROBE_SUBSTITUTED;
            pw->subs[pw->n_subs++] =
                ProbeSubstitution{j, c, d, -1.0, static_cast<double>(L) * d - lo0};
            // From here on this comparison notes no more implications and applies no side bounds;
            // the remaining columns still get their hull.
            counted = true;
          }
        }
      }
      if (std::fabs(C - D) < zt) {
        w->col_lower[c] = w->col_upper[c] = C;
        pw->lower[c] = pw->upper[c] = C;
        if (mippre_edit_remove_fixed_column(w, record, counts, c) == 0) return PROBE_FAILED;
        outcome_part = 1;
        continue;
      }
      const bool implication = !counted && j_binary && c_binary && integer(c) && !rescale;
      if (implication) {
        if (fixed1) {
          ++pw->implications;
          if (lo1 >= zt) note_implication(c, PROBE_UP_NONZERO, PROBE_FORCED_NONZERO);
          else note_implication(c, PROBE_UP_ZERO, PROBE_FORCED_ZERO);
        }
        if (fixed0) {
          ++pw->implications;
          if (up0 >= zt) note_implication(c, PROBE_DOWN_NONZERO, PROBE_FORCED_NONZERO);
          else note_implication(c, PROBE_DOWN_ZERO, PROBE_FORCED_ZERO);
        }
      }
      // A pair stays for step 17 if it is an implication and one of the sides differs from the
      // lasting bounds just updated. Otherwise the down side's doubles are dropped here.
      const bool differs = lo1 != C || up1 != D || w->col_lower[c] != C || w->col_upper[c] != D;
      if (implication && differs) {
        pw->up_cols[kept] = c;
        pw->up_pairs[2 * kept] = lo1;
        pw->up_pairs[2 * kept + 1] = up1;
        ++kept;
      } else {
        restore_doubles(c);
      }
    }
    pw->n_up = kept;
    // 16. What the down side alone fixed.
    if (!counted && j_binary) {
      // Catches columns that the up side did not move and that the loop above therefore did not
      // see. A kept column may come by again, but note_implication() does not list it twice.
      for (int32_t p = 0; p < list.n; ++p) {
        const int32_t c = list.entry[p];
        if (w->col_nrows[c] < 0 || !integer(c) || !fixed(c)) continue;
        if (pw->lower[c] != 0.0 || pw->upper[c] != 1.0) continue;
        if (w->col_lower[c] >= zt) note_implication(c, PROBE_DOWN_NONZERO, 0);
        else note_implication(c, PROBE_DOWN_ZERO, 0);
      }
    }
    // 17. Lasting consequences of each side's bounds.
    for (int32_t q = 0; q < pw->n_up; ++q) {
      const int32_t c = pw->up_cols[q];
      if (w->col_nrows[c] < 0) continue;
      const double lo1 = pw->up_pairs[2 * q], up1 = pw->up_pairs[2 * q + 1];
      if (!counted && (lo1 != pw->lower[c] || up1 != pw->upper[c])) {
        const int r = side_bounds(c, lo1, up1, 1);
        if (r != PROBE_NOTHING) return r;
      }
      // The call for the up side may have removed c, so its state is tested again before the down
      // side's bounds are used.
      if (w->col_nrows[c] >= 0 && !counted &&
          (w->col_lower[c] != pw->lower[c] || w->col_upper[c] != pw->upper[c])) {
        const int r = side_bounds(c, w->col_lower[c], w->col_upper[c], 0);
        if (r != PROBE_NOTHING) return r;
      }
      if (w->col_nrows[c] >= 0) restore_doubles(c);
    }
    // Columns already handled have their doubles restored and compare equal here, so this applies
    // what the down side alone moved.
    for (int32_t p = 0; p < list.n; ++p) {
      const int32_t c = list.entry[p];
      if (w->col_nrows[c] < 0) continue;
      if (!counted && (w->col_lower[c] != pw->lower[c] || w->col_upper[c] != pw->upper[c])) {
        const int r = side_bounds(c, w->col_lower[c], w->col_upper[c], 0);
        if (r != PROBE_NOTHING) return r;
      }
      if (w->col_nrows[c] >= 0) restore_doubles(c);
    }
    // 18. The rows of columns that left.
    int32_t nr = 0;
    const int32_t cap = lp->ncols + lp->nrows;
    // Collects the live rows of c into temp without duplicates, using row_marks. It reads the
    // entries of columns that have already left, so it has to run before the matrix is compacted.
    auto rows_of = [&](int32_t c) {
      for (int32_t e = cm->start[c]; e < cm->start[c + 1] && nr < cap; ++e) {
        const int32_t r = cm->index[e];
        if (bb_nonzero(cm->value[e]) && (lp->row_flags[r] & BB_ROW_DROPPED) == 0 &&
            pw->row_marks[r] == 0) {
          pw->row_marks[r] = 1;
          pw->temp[nr++] = r;
        }
      }
    };
    for (int32_t p = 0; p < list.n; ++p)
      if (w->col_nrows[list.entry[p]] < 0) rows_of(list.entry[p]);
    for (int32_t k = 0; k < nr; ++k) pw->row_marks[pw->temp[k]] = 0;
    if (nr > 0) {
      int32_t out = 0;
      const int r = mippresl_tighten_bounds_pass(w, record, params, counts, nr, pw->temp,
                                                 pw->lower, pw->upper, &out, pw->partners,
                                                 nullptr, 0, 1);
      // The moved columns are found by their bounds.
      const LMatrix* rm = lp->row_matrix;
      // The tightening pass may have moved bounds in w, so the lasting copies follow for the
      // columns of these rows. Without this the next probe would restore outdated bounds.
      for (int32_t k = 0; k < nr; ++k) {
        const int32_t i = pw->temp[k];
        for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
          const int32_t c = bb_entry_column(rm->index[e]);
          if (w->col_nrows[c] >= 0) {
            pw->lower[c] = w->col_lower[c];
            pw->upper[c] = w->col_upper[c];
          }
        }
      }
      // Rows that cannot hold with the column gone: the model has no point.
      if (r < 0) return PROBE_BOTH_INFEASIBLE;
      if (r > PASS_AGAIN) return r;
      if (r > PASS_UNCHANGED) outcome_part = 1;
    }
    return 0;
  }

  int run() {
    // Resets what belongs to one probe. n_subs and implications are left alone, since they
    // accumulate over the whole pass.
    pw->found = 0;
    pw->n_impl = 0;
    pw->n_up = 0;
    pw->n_rows = 0;
    find_partner();
    int r = side(1);
    if (r >= PROBE_FAILED) return r;
    // An up side that its propagation (not the conflict graph) closed says
    // all there is.
    if (infeasible_up && !up_closed_by_graph) {
      // side() has already restored the copy, and an infeasible up side recorded no pairs, so
      // clearing the list and the row marks is enough.
      pw->list.n = 0;
      clear_rows_of_j_and_list();
      return PROBE_UP_INFEASIBLE;
    }
    r = side(0);
    if (r >= PROBE_FAILED) return r;
    // Must run even when a side was infeasible, because the down side's bounds are still in the
    // doubles.
    r = compare();
    clear_rows_of_j_and_list();
    pw->list.n = pw->list.nfix = 0;
    if (r != PROBE_NOTHING) return r;
    if (infeasible_up && infeasible_down) return PROBE_BOTH_INFEASIBLE;
    if (infeasible_up) return PROBE_UP_INFEASIBLE;
    if (infeasible_down) return PROBE_DOWN_INFEASIBLE;
    return changed_part + outcome_part;
  }
};

}  // namespace

int64_t probe_round_upper(double u, double tol) {
  return static_cast<int64_t>(std::floor(u + tol));
}
// The mirror case: with 1e-4, 2.00005 gives 2 and 2.1 gives 3.
int64_t probe_round_lower(double l, double tol) {
  return static_cast<int64_t>(std::ceil(l - tol));
}

// Expects pw->lower and pw->upper to equal the bounds in work, with the list marks and row_status
// zero. On return pw also carries found, the implications for the caller to collect, and the
// recorded substitutions.
int probe_one_column(MipPresolveWork* work, const MipParamBlock* params, PresolveCounts* counts,
                     PresolveRecord* record, int32_t j, int32_t L, int32_t up, int32_t U,
                     int32_t down, const ProbeSettings& settings, ProbeWork* pw) {
  Probe probe(work, params, counts, record, settings, pw, j, L, up, U, down);
  return probe.run();
}
