// Node steps around tentative work: reduced-cost tightening of integer
// columns against the gap to the cutoff, the re-solve of the working LP from
// a given basis under a short deadline, the deadline itself, and the
// imposing of a node's opposite branch for good.
#include <algorithm>
#include <cmath>

#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

// The gap may be this far below zero before the node counts as cut off.
constexpr double kGapSlack = 1e-4;

bool nonlinear_relaxation(const BnbState* s) { return s->lp.has_nonlinear != 0; }


}  // namespace

// Fixes integer columns whose move off their bound would cost more than the gap to the cutoff. It
// returns -1 when the node is cut off, else the number of columns fixed, with 0 also for a case it
// does not treat. Fixings go into ilo, iup and the LP data; lo and up stay as passed.
int32_t bandb_node_redcost_tightening(BnbState* state, const double* rc, int32_t* ilo, double z,
                                      int32_t* iup, const double* lo, const double* up) {
  BnbState* s = state;
  const double sg = s->lp.obj_sense;
  const bool incumbent = s->status == BNB_HAS_INCUMBENT;
  const bool user_cutoff = s->use_cutoff_obj > 0;
  const bool nonlinear = nonlinear_relaxation(s);
  const bool constant_obj = s->lp.obj_nnz == 0 && !nonlinear;
  if (!incumbent && !user_cutoff && !constant_obj) return 0;
  if (nonlinear && s->lp.nlp_convex == 0) return 0;
  if (s->tree.ntrees != 0) return 0;
  const int32_t n = s->lp.ncols;
  const int32_t* c2i = s->ip.col_to_int;
  // Builds the bound the gap is measured from: z plus each reduced cost times the bound its sign
  // points to. A column whose bound on that side is infinite adds nothing.
  double zb = z;
  for (int32_t j = 0; j < n; ++j) {
    const double d = rc[j];
    if (!(std::fabs(d) > s->zero_tol)) continue;
    const int32_t p = c2i[j];
    const bool at_lower = sg * d >= 0;
    if (p >= 0) {
      const int32_t b = at_lower ? ilo[p] : iup[p];
      const bool finite = at_lower ? b >= BB_INT_LO_FINITE : b < BB_INT_UP_INFINITE;
      if (finite) zb += d * b;
    } else {
      const double b = at_lower ? lo[j] : up[j];
      if (at_lower ? b > -BB_INF : b < BB_INF) zb += d * b;
    }
  }
  // U is in the model's own sense, while the cutoff is in minimising sense. Maximising (sg = -1)
  // with cutoff -50 and cutoff_obj 60 gives min(-50, -60) = -60, so U = 60.
  double U = 0.0;
  if (constant_obj)
    U = s->lp.obj_const;
  else if (incumbent)
    U = sg * (s->use_cutoff_obj != 0 ? std::min(s->cutoff, sg * s->cutoff_obj) : s->cutoff);
  else if (s->use_cutoff_obj != 0)
    U = s->cutoff_obj;
  const double g = sg * (U - zb);
  if (g < -kGapSlack) return -1;
  // A gap between -kGapSlack and 0 is taken as rounding: the node is kept, but nothing is fixed
  // from it.
  if (g < 0) return 0;
  // The margin t lies between 1e-5 and 0.1 and grows with the objective's size. With obj_norm / (n
  // + 1) = 10000 it is 0.001, so a gap of 5 becomes an allowance of 5.005.
  const double t = std::min(0.1, 1e-5 * std::sqrt(std::max(s->obj_norm / (n + 1), 1.0)));
  double f = bandb_gap_fraction(g / (1.0 + std::fabs(U)));
  if (nonlinear) f -= 0.2;
  f = std::min(f, s->redcostfix_cutoff);
  if (!(f > 0)) return 0;
  const double allowance = g + std::max(1.0, g) * t;
  int32_t count = 0;
  const SemicontList& sc = s->semicont;
  for (int32_t e = 0; e < sc.count; ++e) {
    const SemicontPair& pr = sc.pairs[e];
    const int32_t pb = c2i[pr.binary];
    // Needs a column starting at zero and a binary still open. A binary fixed by an earlier pair
    // fails this test, so it is not counted twice.
    if (lo[pr.column] != 0.0 || pb < 0 || ilo[pb] != 0 || iup[pb] != 1) continue;
    const double d = sg * rc[pr.column];
    if (d > 0 && allowance < std::fabs(d) * f * pr.ratio) {
      bblpdata_change_int_upper(&s->lp, pr.binary, iup[pb], ilo[pb]);
      iup[pb] = ilo[pb];
      ++count;
    } else if (d < 0 && allowance < std::fabs(d) * up[pr.column] * f) {
      bblpdata_change_int_lower(&s->lp, pr.binary, ilo[pb], iup[pb]);
      ilo[pb] = iup[pb];
      ++count;
    }
  }
  for (int32_t k = 0; k < s->ip.nint; ++k) {
    const int32_t j = s->ip.int_list[k];
    const double d = sg * rc[j];
    if (!(std::fabs(d) > 0) || ilo[k] == iup[k]) continue;
    // One unit off the bound costs |d|. With allowance 5, f 0.5, obj_step 1 and redcostfix_cutoff
    // 0.9, the first test needs |d| above 10 and the second only above 6.67.
    if (!(allowance < f * std::fabs(d) ||
          s->obj_step + allowance < s->redcostfix_cutoff * std::fabs(d)))
      continue;
    // A column cannot be fixed at an infinite bound.
    if (d >= 0) {
      if (ilo[k] < BB_INT_LO_FINITE) continue;
      // The old bound is handed over together with the new one, so this call must come before
      // iup[k] is overwritten.
      bblpdata_change_int_upper(&s->lp, j, iup[k], ilo[k]);
      iup[k] = ilo[k];
    } else {
      if (iup[k] >= BB_INT_UP_INFINITE) continue;
      bblpdata_change_int_lower(&s->lp, j, ilo[k], iup[k]);
      ilo[k] = iup[k];
    }
    ++count;
  }
  return count;
}

// Returns a deadline in seconds since the search start, not a duration, and leaves it in the state
// as pending. With limit 100, allowance 80 and 30 seconds elapsed, a is 50 and the deadline 80. A
// negative limit leaves the allowance uncapped.
int32_t bandb_deadline(const BnbState* state, int32_t limit, int32_t allowance) {
  const int32_t elapsed = timer_diff(bandb_clock(state), state->start_time).seconds;
  int32_t a = allowance;
  if (limit >= 0) {
    a = std::min(allowance, limit / 2);
    // A limit of 0 or 1 halves to 0; the solve still gets one second.
    if (a <= 0) a = 1;
  }
  state->deadline_pending = 1;
  state->deadline_value = elapsed + a;
  state->deadline_elapsed = elapsed;
  return elapsed + a;
}

// The return value is 0 on every path; the outcome is in flag_out: -1 when the node needs no more
// work, 1 when the objective is beyond the threshold, else 0. err_out is written only on an
// iteration limit or interrupt, and obj_out only in some cases, so the caller must set both
// beforehand. colstat may be changed.
int bandb_solve_from_basis(BnbState* state, int32_t* colstat, int32_t* rowstat,
                           double* value_work, int32_t* list, int32_t* flag_out,
                           int32_t* err_out, int32_t check, int32_t size_a, int32_t size_b,
                           double threshold, double* obj_out, double* part_out) {
  BnbState* s = state;
  QuorvModel* model = s->model;
  const int32_t n = s->lp.ncols, m = s->lp.nrows;
  if (size_a > s->ip.nint) node_push_bounds_to_lp(s, value_work);
  *part_out = 0.0;
  *flag_out = 0;
  if (s->tree.no_basis == 0) {
    // Statuses at an infinite bound cannot be loaded: such a column moves
    // to its finite bound, else becomes free.
    for (int32_t j = 0; j < model->numCols; ++j) {
      const double l = model->lower[j], u = model->upper[j];
      // Status -1 stands for the lower bound, -2 for the upper and -3 for free. A column in (-inf,
      // 5] marked -1 becomes -2; with no finite bound it becomes -3.
      if (colstat[j] == -1 && l <= -BB_INF)
        colstat[j] = u < BB_INF ? -2 : -3;
      else if (colstat[j] == -2 && u >= BB_INF)
        colstat[j] = l > -BB_INF ? -1 : -3;
    }
    QVloadBasis(model, colstat, rowstat);
    s->basis_state = 2;
  }
  const int32_t deadline =
      bandb_deadline(s, s->time_limit, std::max(1, s->lp_time_max.seconds / 2));
  int status = 0;
  int32_t doubtful = 0;
  bandb_solve_relaxation(s, &status, deadline, 12, size_a > m ? value_work : nullptr, 1,
                         &doubtful, 0);
  if (status == QVERR_ITER_LIMIT || status == QVERR_INTERRUPT) {
    *err_out = status;
    return 0;
  }
  if (status == BNB_RELAX_INFEASIBLE || status == BNB_RELAX_CUTOFF) {
    *flag_out = -1;
    return 0;
  }
  // Any other status gives no usable point, so flag_out stays 0 and obj_out is left alone.
  if (status != 1 && status != 2) return 0;
  double objective = 0.0;
  QVgetObjective(model, &objective);
  const double sg = s->lp.obj_sense;
  if (s->tree.ntrees != 0 && s->tree.current_tree >= 0 && model->objCoef != nullptr) {
    const double* x = model->sol != nullptr ? model->sol->x : nullptr;
    if (x != nullptr)
      *part_out = bbipdata_tree_objective(model->objCoef, s->tree.tree_cols, s->tree.tree_col_end,
                                          s->tree.ntrees, s->tree.current_tree, x);
  }
  // The threshold is in minimising sense, obj_out in the model's own. When maximising, objective
  // 40 against threshold -50 tests -50 < -40 and sets the flag.
  if (threshold < sg * objective) {
    *flag_out = 1;
    *obj_out = objective;
  }
  // From here the snapshot is overwritten with this tentative point. Without the check, or if the
  // snapshot fails, the flag from the threshold test stands.
  if (check == 0 || lp_snapshot_take(&s->snapshot, model, 0, nullptr) != 0) return 0;
  *obj_out = s->snapshot.objective;
  const int32_t frac =
      bbipdata_count_fractional(&s->ip, s->snapshot.x, s->int_tol, s->rel_int_tol);
  int err = 0;
  if (bandb_offer_solution(s, s->snapshot.x, 10, &err, s->time_limit, 1) == 2) {
    *flag_out = -1;
    return 0;
  }
  if (s->snapshot.pinfeas > s->feas_tol) return 0;
  // An integral point within the feasibility tolerance is handed on as an incumbent, and -1
  // replaces a flag of 1 set above.
  if (frac == 0) {
    bandb_new_incumbent(s, s->snapshot.x, s->snapshot.objective, s->tree.current_node, 1, 0, 0,
                        s->time_limit, &err, 10);
    if (err == QVERR_ITER_LIMIT || err == QVERR_INTERRUPT) *err_out = err;
    *flag_out = -1;
    return 0;
  }
  // The sizes guard the caller's buffers. The candidate check runs only when few columns are
  // fractional: with size_b 30, at most 9. Its result does not change flag_out.
  if (size_a >= n + m && size_b >= s->ip.nint) {
    const int32_t q = bbipdata_collect_fractional(&s->ip, s->snapshot.x, list, nullptr, nullptr,
                                                  s->int_tol, s->rel_int_tol);
    if (q > 0 && 3 * q < size_b) {
      int found = 0;
      bandb_check_candidate(s, s->snapshot.x, s->snapshot.slacks, s->snapshot.objective, q, 0,
                            list, &found, nullptr, value_work);
    }
  }
  return 0;
}

// Imposes the other side of the node's branch directly on the working bounds, with no change
// record to undo it. A down branch x <= 3 gives x >= 4, an up branch x >= 4 gives x <= 3. The
// node's column must be an integer column, as k is used as an index unchecked.
void bandb_apply_sibling_bound(const BnbNode* node, BnbState* state) {
  BnbState* s = state;
  if (node->type != NODE_TYPE_DOWN && node->type != NODE_TYPE_UP) return;
  const int32_t j = node->column;
  const int32_t k = s->ip.col_to_int[j];
  const int32_t v = node->new_bound;
  if (node->type == NODE_TYPE_DOWN) {
    const int32_t nv = v + 1;
    bblpdata_change_int_lower(&s->lp, j, s->ip.int_lower[k], nv);
    s->ip.int_lower[k] = nv;
    // The model's bound is changed only when the new one is tighter, so a stronger bound already
    // in the LP is kept.
    if (nv > s->model->lower[j]) {
      const double d = nv;
      QVmodifyLowerBounds(s->model, 1, &j, &d);
    }
    s->col_lower[j] = nv;
  } else {
    const int32_t nv = v - 1;
    bblpdata_change_int_upper(&s->lp, j, s->ip.int_upper[k], nv);
    s->ip.int_upper[k] = nv;
    if (nv < s->model->upper[j]) {
      const double d = nv;
      QVmodifyUpperBounds(s->model, 1, &j, &d);
    }
    s->col_upper[j] = nv;
  }
  // Only a column whose bounds now meet in a single-tree search is marked fixed for good: [0, 1]
  // after a down branch at 0 becomes [1, 1].
  if (s->ip.int_flags != nullptr)
    s->ip.int_flags[k] |= (s->ip.int_lower[k] != s->ip.int_upper[k] || s->tree.ntrees != 0)
                              ? uint8_t{0x40}
                              : IP_FLAG_FIXED_FOR_GOOD;
}
