// The heuristics' shared layer: the incumbent gate, the scope guard, the
// sub-MIP wrapper and the row filing (see bnbheu_family.h).
#include "bnb/heur/bnbheu_family.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bnbsolve_submip.h"
#include "bnb/search/search_lp.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "mipbase/bb_format.h"
#include "quorv.h"

namespace {

// Rows of the model itself: cut rows stand after them while the pool is
// attached.
int32_t model_rows(const QuorvModel* m) {
  int32_t rows = m->numRows;
  if (m->cutRowsAttached != 0 && m->cutPool != nullptr) rows -= m->cutPool->count;
  // With 120 rows and 20 attached cuts this is 100.
  return std::max<int32_t>(rows, 0);
}

// Fills the optional report and always returns false, so that a failing check can end the gate in
// a single return.
bool refuse(BnbheuGateResult* why, int32_t reason, int32_t index, double excess) {
  if (why != nullptr) {
    why->reason = reason;
    why->index = index;
    why->excess = excess;
  }
  return false;
}

}  // namespace

// Checks finiteness and bounds, then integrality, then the rows, and stops at the first violation,
// which is the one reported. The rows come last because they need memory and a full evaluation of
// the point.
bool bnbheu_point_admissible(BnbState* s, const double* x, BnbheuGateResult* why) {
  if (why != nullptr) *why = BnbheuGateResult{};
  QuorvModel* m = s->model;
  const int32_t n = m->numCols;
  const double t = s->feas_tol;
  const double* lo = s->lp.lower != nullptr ? s->lp.lower : m->lower;
  const double* up = s->lp.upper != nullptr ? s->lp.upper : m->upper;
  for (int32_t j = 0; j < n; ++j) {
    // Must come before the bound tests: a NaN compares false with everything and would slip
    // through them.
    if (!std::isfinite(x[j])) return refuse(why, BNBHEU_POINT_NOT_FINITE, j, 0.0);
    // Bounds of magnitude BB_INF_SUMS or more count as absent. The tolerance grows with the bound:
    // at 9 with a tolerance of 1e-6 the point may lie 1e-5 outside. The reported excess is the
    // whole overrun, tolerance included.
    if (lo != nullptr && lo[j] > -BB_INF_SUMS && x[j] < lo[j] - t * (1.0 + std::fabs(lo[j])))
      return refuse(why, BNBHEU_POINT_BOUND, j, lo[j] - x[j]);
    if (up != nullptr && up[j] < BB_INF_SUMS && x[j] > up[j] + t * (1.0 + std::fabs(up[j])))
      return refuse(why, BNBHEU_POINT_BOUND, j, x[j] - up[j]);
  }
  for (int32_t k = 0; k < s->ip.nint; ++k) {
    const int32_t j = s->ip.int_list[k];
    const double off = std::fabs(x[j] - std::round(x[j]));
    if (off > s->int_tol) return refuse(why, BNBHEU_POINT_INTEGRALITY, j, off);
  }
  std::vector<double> slack;
  try {
    // Sized for all rows of the LP, attached cut rows included, although only the model's own rows
    // are judged below. The extra element keeps the array non-empty for a model without rows.
    slack.assign(static_cast<size_t>(m->numRows) + 1, 0.0);
  } catch (const std::bad_alloc&) {
    return refuse(why, BNBHEU_POINT_EVALUATION, -1, 0.0);
  }
  int errors = 0;
  // A point whose rows cannot be evaluated is refused, not let through unchecked.
  if (SearchLp(m).slacks_at(x, slack.data(), &errors, 0, 0) != 0 || errors != 0)
    return refuse(why, BNBHEU_POINT_EVALUATION, -1, 0.0);
  const int32_t rows = model_rows(m);
  for (int32_t i = 0; i < rows; ++i) {
    const double allow = t * (1.0 + std::fabs(m->rhs[i]));
    const double r = slack[i];  // rhs - activity
    const char type = m->rowTypes[i];
    double excess = 0.0;
    // With right-hand side 10, an activity of 12 gives r = -2 and breaks an L row by 2; an
    // activity of 8 gives r = 2 and breaks a G row by 2. An E row is tested both ways.
    if (type == 'L' || type == 'E') excess = std::max(excess, -r);
    if (type == 'G' || type == 'E') excess = std::max(excess, r);
    // The explicit finiteness test is needed because std::max leaves the excess at 0 when r is
    // NaN.
    if (!std::isfinite(r) || excess > allow) return refuse(why, BNBHEU_POINT_ROW, i, excess);
  }
  return true;
}

// Passes the point through the gate and hands it to the tree as incumbent. A refused point is no
// error: the result is 0 with *accepted 0. Once the point is handed over *accepted is 1 even if
// the returned code reports a failure, so callers must look at both.
int bnbheu_offer_incumbent(BnbState* s, const double* x, double objective, int32_t source,
                           int32_t node, int32_t* accepted) {
  *accepted = 0;
  BnbheuGateResult why;
  if (!bnbheu_point_admissible(s, x, &why)) {
    ++s->refused_points;
    QuorvModel* m = s->model;
    if (s->print_level >= 3 && m->logDispatch != nullptr && s->is_sub_mip == 0)
      bb_log_format(m, "\nHeuristic point refused (source %d): reason %d at %d, excess %2.1e\n",
                    static_cast<int>(source), static_cast<int>(why.reason),
                    static_cast<int>(why.index), why.excess);
    return 0;
  }
  int err = 0;
  bandb_new_incumbent(s, x, objective, node, 1, 0, 0, s->time_limit, &err, source);
  *accepted = 1;
  return err;
}

// ---------------------------------------------------------------------------

int BnbheuScope::record(const Entry& e) {
  // Setters record the old value before they change anything. If the log cannot grow, the change
  // is not made, and nothing is left that restore would not know of.
  try {
    log_.push_back(e);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
  return 0;
}

int BnbheuScope::set_int_param(int32_t id, int32_t value) {
  QuorvModel* m = state_->model;
  int old = 0;
  int rc = SearchLp(m).int_param(id, &old);
  if (rc != 0) return rc;
  // The entry stays in the log even when the set below fails; restore then merely writes the old
  // value again.
  if ((rc = record({Kind::kIntParam, id, old, 0.0, nullptr})) != 0) return rc;
  return SearchLp(m).set_int_param(id, value);
}

int BnbheuScope::set_dou_param(int32_t id, double value) {
  QuorvModel* m = state_->model;
  double old = 0;
  int rc = SearchLp(m).dou_param(id, &old);
  if (rc != 0) return rc;
  if ((rc = record({Kind::kDouParam, id, 0, old, nullptr})) != 0) return rc;
  return SearchLp(m).set_dou_param(id, value);
}

int BnbheuScope::set_col_lower(int32_t col, double value) {
  QuorvModel* m = state_->model;
  int rc = record({Kind::kLower, col, 0, m->lower[col], nullptr});
  if (rc != 0) return rc;
  return SearchLp(m).set_lower(1, &col, &value);
}

int BnbheuScope::set_col_upper(int32_t col, double value) {
  QuorvModel* m = state_->model;
  int rc = record({Kind::kUpper, col, 0, m->upper[col], nullptr});
  if (rc != 0) return rc;
  return SearchLp(m).set_upper(1, &col, &value);
}

int BnbheuScope::set_col_type(int32_t col, char type) {
  QuorvModel* m = state_->model;
  // A model without a type array has continuous columns only. The old type travels in the entry's
  // integer field and is cast back in restore.
  const char old = m->colTypes != nullptr ? m->colTypes[col] : 'C';
  int rc = record({Kind::kType, col, static_cast<int32_t>(old), 0.0, nullptr});
  if (rc != 0) return rc;
  return SearchLp(m).set_col_types(1, &col, &type);
}

int BnbheuScope::set_objective(int32_t col, double value) {
  QuorvModel* m = state_->model;
  int rc = record({Kind::kObjective, col, 0, m->objCoef[col], nullptr});
  if (rc != 0) return rc;
  return SearchLp(m).set_objective(1, &col, &value);
}

// Here k is a position in the integer list, not a column. The log keeps k, and the column is
// looked up through int_list both now and at restore.
int BnbheuScope::set_int_lower(int32_t k, int32_t value) {
  BnbState* s = state_;
  const int32_t old = s->ip.int_lower[k];
  int rc = record({Kind::kIntLower, k, old, 0.0, nullptr});
  if (rc != 0) return rc;
  // The LP data are told the old and the new value, and the integer bound array is written next;
  // the two must change together, as they do in restore.
  bblpdata_change_int_lower(&s->lp, s->ip.int_list[k], old, value);
  s->ip.int_lower[k] = value;
  return 0;
}

int BnbheuScope::set_int_upper(int32_t k, int32_t value) {
  BnbState* s = state_;
  const int32_t old = s->ip.int_upper[k];
  int rc = record({Kind::kIntUpper, k, old, 0.0, nullptr});
  if (rc != 0) return rc;
  bblpdata_change_int_upper(&s->lp, s->ip.int_list[k], old, value);
  s->ip.int_upper[k] = value;
  return 0;
}

// Puts the cut rows into the LP and then makes the model forget its pool. The entry must be
// recorded first, since restore takes the pool pointer from it after the model's own has been
// cleared. The pool is hidden even when attaching fails, and that code is returned.
int BnbheuScope::attach_and_hide_pool() {
  QuorvModel* m = state_->model;
  // The entry holds the pool and whether its rows were attached before.
  int rc = record({Kind::kPool, 0, m->cutRowsAttached, 0.0, m->cutPool});
  if (rc != 0) return rc;
  rc = cutpool_attach_to_lp(m);
  // Whether the rows stand in the LP now: an empty pool, or a model not in
  // its MIP phase, attaches nothing, and its column counts may be those of
  // cuts since deleted.
  log_.back().old_double = m->cutRowsAttached != 0 ? 1.0 : 0.0;
  // Hidden: the cut rows stay in the LP, the sub-solve sees no pool.
  m->cutPool = nullptr;
  // With the pool and this flag cleared, model_rows counts the cut rows as ordinary rows until
  // restore.
  m->cutRowsAttached = 0;
  return rc;
}

int BnbheuScope::keep_column_bounds() {
  QuorvModel* m = state_->model;
  const size_t n = static_cast<size_t>(m->numCols);
  try {
    // One block holds both arrays, lower bounds first: with 3 columns the upper bound of column 1
    // is at position 4.
    std::vector<double> copy(2 * n);
    std::copy(m->lower, m->lower + n, copy.begin());
    std::copy(m->upper, m->upper + n, copy.begin() + static_cast<std::ptrdiff_t>(n));
    kept_bounds_.push_back(std::move(copy));
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
  const int rc = record({Kind::kAllBounds, static_cast<int32_t>(n), 0, 0.0, nullptr});
  // The copies form a stack in step with the kAllBounds entries of the log. A copy without an
  // entry would make restore pair later entries with the wrong copy.
  if (rc != 0) kept_bounds_.pop_back();
  return rc;
}

// Writes back the bounds of the newest copy where they differ.
static int write_back_bounds(QuorvModel* m, const std::vector<double>& copy, int32_t n) {
  int first = 0;
  // A failing call does not stop the loop, so as many bounds as possible return; the first failure
  // is reported.
  for (int32_t j = 0; j < n && j < m->numCols; ++j) {
    const double lo = copy[static_cast<size_t>(j)];
    const double up = copy[static_cast<size_t>(n + j)];
    if (m->lower[j] != lo) {
      const int rc = SearchLp(m).set_lower(1, &j, &lo);
      if (first == 0) first = rc;
    }
    if (m->upper[j] != up) {
      const int rc = SearchLp(m).set_upper(1, &j, &up);
      if (first == 0) first = rc;
    }
  }
  return first;
}

// Undoes the log from the newest entry to the oldest, which matters when one value was changed
// twice: a lower bound moved from 0 to 1 to 2 goes back to 1, then to 0. Failures do not stop it
// and the first code is returned. Entries leave the log as they are undone, so a second call finds
// nothing to do.
int BnbheuScope::restore() {
  QuorvModel* m = state_->model;
  BnbState* s = state_;
  int first = 0;
  auto keep = [&first](int rc) {
    if (first == 0 && rc != 0) first = rc;
  };
  while (!log_.empty()) {
    const Entry e = log_.back();
    log_.pop_back();
    int32_t col = e.index;
    switch (e.kind) {
      case Kind::kIntParam:
        keep(SearchLp(m).set_int_param(e.index, e.old_int));
        break;
      case Kind::kDouParam:
        keep(SearchLp(m).set_dou_param(e.index, e.old_double));
        break;
      case Kind::kLower:
        keep(SearchLp(m).set_lower(1, &col, &e.old_double));
        break;
      case Kind::kUpper:
        keep(SearchLp(m).set_upper(1, &col, &e.old_double));
        break;
      case Kind::kType: {
        const char t = static_cast<char>(e.old_int);
        keep(SearchLp(m).set_col_types(1, &col, &t));
        break;
      }
      case Kind::kObjective:
        keep(SearchLp(m).set_objective(1, &col, &e.old_double));
        break;
      case Kind::kIntLower:
        // The bound standing now is passed as the one being left, which holds even if it has moved
        // since the entry was made.
        bblpdata_change_int_lower(&s->lp, s->ip.int_list[e.index], s->ip.int_lower[e.index],
                                  e.old_int);
        s->ip.int_lower[e.index] = e.old_int;
        break;
      case Kind::kIntUpper:
        bblpdata_change_int_upper(&s->lp, s->ip.int_list[e.index], s->ip.int_upper[e.index],
                                  e.old_int);
        s->ip.int_upper[e.index] = e.old_int;
        break;
      case Kind::kPool:
        // The pool comes back attached as it was before, then its rows
        // leave the LP unless they stood there already.
        m->cutPool = static_cast<CutPool*>(e.old_pool);
        m->cutRowsAttached = m->cutPool != nullptr && e.old_double != 0.0 ? 1 : 0;
        // old_int tells whether the rows were attached before the scope, old_double whether they
        // stand in the LP after attaching. With 0 and 1 the pool is marked attached and then
        // detached; with 1 and 1 it simply stays attached.
        if (e.old_int == 0) keep(cutpool_detach_from_lp(m));
        break;
      case Kind::kAllBounds:
        keep(write_back_bounds(m, kept_bounds_.back(), e.index));
        kept_bounds_.pop_back();
        break;
    }
  }
  return first;
}

// ---------------------------------------------------------------------------

int bnbheu_solve_sub_mip(BnbState* s, BnbheuScope* scope, const BnbheuSubMipArgs& a,
                         int* sub_rc) {
  *sub_rc = 0;
  // The return value covers the preparation only; the outcome of the sub-solve itself goes to
  // *sub_rc. Nothing is undone here on either path: the parameters, bounds and pool stay changed
  // until the caller restores the scope.
  if (a.tol_met != nullptr) *a.tol_met = 0;
  QuorvModel* m = s->model;
  int h0 = 0;
  // Unless the caller sets it, cut generation gets a quarter of the time limit: 100 gives 25, and
  // a negative limit gives -1.
  const int32_t cut_time = a.cut_time_limit != BNBHEU_FROM_STATE
                               ? a.cut_time_limit
                               : (a.time_limit >= 0 ? a.time_limit / 4 : -1);
  int rc = SearchLp(m).int_param(QV_IPARAM_MIP_HEUMINTIMLIM, &h0);
  if (rc == 0) rc = scope->set_int_param(QV_IPARAM_MIP_HEUMINTIMLIM, h0 / 2);
  if (rc == 0) rc = scope->set_int_param(QV_IPARAM_MIP_MAXNONIMP_CUTPASS, 0);
  if (rc == 0) rc = scope->set_int_param(QV_IPARAM_MIP_CUTTIMLIM, cut_time);
  // Bounds are kept before the pool is attached, so that restore, running backwards, deals with
  // the pool first and the bounds afterwards.
  if (rc == 0) rc = scope->keep_column_bounds();
  if (rc == 0) rc = scope->attach_and_hide_pool();
  if (rc != 0) return rc;
  int32_t tol_met = 0, in_presolve = 0;
  // The sub-solve may move its reference bound; the parent's best bound
  // is not its to change.
  double own_reference = s->best_bound;
  double* reference = a.reference != nullptr ? a.reference : &own_reference;
  // The state's mode is inherited only when above 1; a mode of 1 goes down as 0.
  const int32_t bound_mode = a.bound_mode != BNBHEU_FROM_STATE
                                 ? a.bound_mode
                                 : (s->outer_bound_mode > 1 ? s->outer_bound_mode : 0);
  const int32_t gap_time = a.gap_time != BNBHEU_FROM_STATE ? a.gap_time : s->sub_gap_time;
  // The inner search's cuts and bounds hold under the caller's restriction
  // only and stay in the inner search's own pool: the cut check judges the
  // parent's.
  const CutAuditHook* audit = divbandb_audit_hook();
  // The hook is global to the cut code. No return may come between here and the call that puts it
  // back, or the parent's cuts would go unchecked from then on.
  divbandb_set_audit_hook(nullptr);
  if (m->mipsol != nullptr) ++m->mipsol->heuSubsolves;
  const int32_t active = a.active_nodes != BNBHEU_FROM_STATE
                             ? a.active_nodes
                             : s->active_nodes + s->outer_active_nodes;
  QV_MIP_CALLBACK_FUNC callback = nullptr;
  void* callback_data = nullptr;
  if (a.with_callback != 0) {
    // Callback and data are chosen as a pair: the caller's callback runs with the caller's data,
    // the state's with the state's. Without with_callback both stay null.
    callback = a.callback != nullptr ? a.callback
                                     : reinterpret_cast<QV_MIP_CALLBACK_FUNC>(s->mip_callback);
    callback_data = a.callback != nullptr ? a.callback_data : s->mip_callback_data;
  }
  *sub_rc = bnbsolve_solve_sub_mip(
      {.model = m,
       .time_limit = a.time_limit,
       .time_limit_copy = a.time_left,
       .print_level = a.print_level,
       .cutoff_flag = a.cutoff_flag,
       .cutoff = a.cutoff,
       .cutoff_cap = a.cutoff_cap,
       .lp_count = &s->lp_count,
       .branch_count = &s->branch_count,
       .sim_iters = &s->sim_iter,
       .bar_iters = &s->bar_iter,
       .nlp_iters = &s->nlp_iter,
       .outer_bound = reference,
       .outer_active_nodes = active,
       .outer_bound_mode = bound_mode,
       .switch_node_rule = a.switch_node_rule,
       .mip_callback = callback,
       .inner_node_limit = a.node_limit,
       .heuristic_context = s->heuristic_context,
       .tol_met = &tol_met,
       .solved_in_presolve = &in_presolve,
       .incumbent_phase = &s->lsol_state,
       .last_incumbent_time = &s->last_incumbent_time,
       .aopt_time_limit = a.aopt_time_limit,
       .subtime_limit = gap_time,
       .subtime_gap = a.gap,
       .conflict_graph = a.with_conflict_graph != 0 ? s->conflict_graph : nullptr,
       .presolve_level = a.presolve_level,
       .inner_mode = a.inner_mode,
       .outer_incumbent = s->incumbent_obj,
       .mip_callback_data = callback_data});
  divbandb_set_audit_hook(audit);
  if (a.tol_met != nullptr) *a.tol_met = tol_met;
  return 0;
}

// ---------------------------------------------------------------------------

BnbheuHandedDown bnbheu_hand_down(const BnbState* s, double* kept, int32_t cutoff_kind) {
  BnbheuHandedDown h;
  const MipSolution* mip = s->model->mipsol;
  // Multiplying by the sense lets one comparison serve both directions: with -1, a cutoff of 12
  // beats a stored value of 10 because -12 < -10.
  const double sm = s->lp.sense_mult;
  h.status0 = mip->MIPstatus;
  h.obj0 = mip->MIPobjval;
  h.had = h.status0 == QV_STATUS_FEASIBLE;
  if (h.had) {
    h.kind = 2;
    h.value = h.obj0;
    // kept must have room for every column; it is written only when a feasible solution is stored,
    // which h.had tells the caller.
    std::copy(mip->x, mip->x + s->model->numCols, kept);
  }
  // The cutoff replaces the solution's value when it is strictly better or there is no solution.
  // Its kind is cutoff_kind if a solution was there and that argument is nonzero, else the state's
  // own.
  if (s->use_cutoff_obj != 0 && (h.kind == 0 || sm * s->cutoff_obj < sm * h.value)) {
    h.value = s->cutoff_obj;
    h.kind = h.kind != 0 && cutoff_kind != 0 ? cutoff_kind : s->use_cutoff_obj;
  }
  return h;
}

double bnbheu_reference_bound(const BnbState* s) {
  // Mode 1 trusts the outer bound alone, higher modes take the larger of the two, and otherwise
  // the tree's own bound counts. With 4 here and 6 outside, mode 2 gives 6.
  if (s->outer_bound_mode == 1) return s->outer_bound;
  if (s->outer_bound_mode > 1) return std::max(s->best_bound, s->outer_bound);
  return s->best_bound;
}

// ---------------------------------------------------------------------------

bool bnbheu_search_proved(const BnbState* s, double best, double bound) {
  // Without a real incumbent or bound nothing is proved; the negated comparisons turn NaN away as
  // well.
  if (!(best < 1e30) || !(bound > -1e30)) return false;
  const double gap = best - bound;
  // Either tolerance suffices. With best 200, bound 199 and a relative tolerance of 0.01 the gap
  // of 1 is within 2. At best 0 the relative allowance vanishes and only the absolute one helps.
  return gap <= s->abs_opt_tol || gap <= s->rel_opt_tol * std::fabs(best);
}

int bnbheu_file_row(BnbState* s, int32_t proved, int32_t on_root_bounds, const char* tag,
                    int32_t sense, double rhs, int32_t nnz, const int32_t* index,
                    const double* value, int32_t limit, int32_t* count) {
  // A row is valid for the whole search only if the search behind it was complete and ran on the
  // root's bounds. Otherwise, or with no entries, nothing is filed and the result is 0, which the
  // enumeration heuristic takes as the end of its rounds.
  if (proved == 0 || on_root_bounds == 0 || nnz <= 0) return 0;
  return divbandb_add_cut(s, limit, sense, s->zero_tol, rhs, nnz, index, value, count, 0,
                          nullptr, 0, tag);
}
