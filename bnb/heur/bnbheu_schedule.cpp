// The heuristics of the search's LP points, run from one table (see
// bnbheu_schedule.h). Each row's gate holds the switches and levels
// that let the heuristic run in its phase; its run function calls the
// heuristic and folds what it found into the phase's context.
#include "bnb/heur/bnbheu_schedule.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "bnb/heur/bnbheu_tree_pass.h"
#include "bnb/heur/divbandb_root_tree_gate.h"
#include "bnb/heur/tklsknap_fix_and_propagate.h"
#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/search/lp_snapshot.h"
#include "bnb/search/mip_neighbours.h"
#include "bnb/search/search_lp.h"
#include "bnb/tree/node_pool.h"
#include "bnb/tree/node_tree.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "clib/base/query_solution.h"
#include "clib/base/qverr.h"
#include "clib/base/timer.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "quorv.h"

namespace {

// The cut passes run the rounding heuristic on every sixth LP point and the
// enumeration or the candidate check on the others.
constexpr int32_t kRoundingEvery = 6;
// The enumeration takes a cut pass's point with at most this many
// fractional columns.
constexpr int32_t kEnumerationMaxFractional = 14;
// The tree heuristic's integrality tolerance inside the root cut loop.
constexpr double kTreeIntTol = 0.001;

double seconds_of(Timestamp t) { return timer_hundredths(t) / 100.0; }

bool has_incumbent(const BnbState* s) { return s->status == BNB_HAS_INCUMBENT; }

bool rounding_pass(const BnbheuPhaseContext* c) { return c->pass_count % kRoundingEvery == 0; }

// ---------------------------------------------------------------------------
// The tree heuristic.

// One run with the room as its row capacity. Its answer (negative:
// nothing); *result gets its result word, ctx->err its stop code; the rows
// it filed join the caller's count and leave the room.
int tree_run(BnbheuPhaseContext* c, int32_t* result) {
  BnbState* s = c->state;
  BnbheuTreeRuns& t = c->tree;
  int32_t pool = 0;
  cutpool_get_count(s->model, &pool, nullptr);
  const size_t len = 2 * (static_cast<size_t>(c->n) + std::max(c->m, s->model->numRows) + pool +
                          std::max(*c->room, 0)) + 4;
  try {
    if (t.statuses.size() < len) t.statuses.assign(len, 0);
  } catch (const std::bad_alloc&) {
    c->err = QVERR_NO_MEMORY;
    return 0;
  }
  int32_t heu_cuts = 0, heu_rows = 0, finished = 0;
  int status = 0;
  const Timestamp start = timer_work_now();
  const int r = bnbheu_tree_heuristic(s, t.statuses.data(), static_cast<int32_t>(t.statuses.size()),
                                      &heu_cuts, std::max(*c->room, 0), 1, 1, 1,
                                      t.runs == 0 ? 1 : 0, kTreeIntTol, &heu_rows, &status,
                                      &finished, t.runs);
  t.hundredths += timer_hundredths(timer_diff(timer_work_now(), start));
  ++t.runs;
  *c->cuts_added += heu_cuts;
  *c->room -= heu_cuts;
  if (status != 0) c->err = status;
  if (r > 0 && finished != 0) *result = finished;
  if (r > 0) t.found = 1;
  return r;
}

BnbheuRun end_on_error_or_result(const BnbheuPhaseContext* c) {
  return c->err != 0 || c->result != 0 ? BnbheuRun::kEndPhase : BnbheuRun::kGoOn;
}

// On the root LP, when the model's shape says it pays.
bool tree_root_gate(BnbheuPhaseContext* c) {
  BnbState* s = c->state;
  QuorvModel* model = s->model;
  if (c->heu_level < 2 || s->ip.nint < 6) return false;
  RootTreeGateShape g;
  g.n = c->n;
  g.m = c->m;
  g.nint = s->ip.nint;
  g.heu_level = c->heu_level;
  g.is_sub_mip = s->is_sub_mip;
  g.has_incumbent = has_incumbent(s) ? 1 : 0;
  g.rounding_found = c->rounding_found;
  // The plant-location and disaggregation pass always runs before the
  // heuristics of the root LP.
  g.plant_late = 0;
  for (int32_t k = 0; k < s->ip.nint && s->lp.col_class != nullptr; ++k) {
    const int32_t cls = s->lp.col_class[s->ip.int_list[k]];
    if (cls == CC_DOWN_FREE || cls == CC_UP_FREE) ++g.oneway_int;
  }
  g.bar_iter = model->mipsol != nullptr ? model->mipsol->bar_iter : 0;
  g.secs_left = s->has_time_limit
                    ? std::max(0, s->time_limit -
                                      timer_hundredths(timer_diff(bandb_clock(s), s->start_time)) / 100)
                    : -1;
  g.switch_rows = model->mipsol != nullptr
                      ? model->mipsol->rowClassCounts[QV_IINFO_MIP_SB_CONS - QV_IINFO_MIP_GUB_CONS]
                      : 0;
  g.disagg_allowance = c->disagg_allowance;
  g.lp_seconds = seconds_of(s->lp_time_max);
  g.presolve_seconds = seconds_of(s->presolve_time);
  double bound = 0.0, cutoff = 0.0;
  bandb_bound_and_cutoff(s, &bound, &cutoff);
  const bool gap_ok = !(has_incumbent(s) || s->use_cutoff_obj != 0) ||
                      divbandb_root_tree_gap_open(cutoff * s->lp.sense_mult, bound, kTreeIntTol);
  return gap_ok && divbandb_root_tree_considered(g);
}

BnbheuRun tree_root_run(BnbheuPhaseContext* c) {
  int32_t result = 0;
  tree_run(c, &result);
  c->tree.cuts_at_last = *c->cuts_added;
  // A stop code or a result word ends the caller's loop at its first test.
  if (result != 0) c->result = result;
  if (c->tree.found != 0) c->lp_changed = true;
  return end_on_error_or_result(c);
}

// Between the root cut loop's calls, while it pays.
bool tree_between_gate(BnbheuPhaseContext* c) {
  BnbState* s = c->state;
  if (c->heu_level < 2 || c->time_out != 0) return false;
  double bound = 0.0, cutoff = 0.0;
  bandb_bound_and_cutoff(s, &bound, &cutoff);
  RootTreeBetweenState g;
  g.calls = c->calls;
  g.is_sub_mip = s->is_sub_mip;
  g.runs = c->tree.runs;
  g.found = c->tree.found;
  g.cuts_since = *c->cuts_added - c->tree.cuts_at_last;
  g.has_incumbent = has_incumbent(s) ? 1 : 0;
  g.has_cutoff = s->use_cutoff_obj != 0 ? 1 : 0;
  g.last_on_budget = c->last_stop_reason == 1 ? 1 : 0;
  g.heu_seconds = c->tree.hundredths / 100.0;
  g.lp_seconds = seconds_of(s->lp_time_max);
  g.cutoff_internal = cutoff * s->lp.sense_mult;
  g.bound = bound;
  return divbandb_root_tree_between(g);
}

// Up to two runs; after a run that filed a row or a bound change the node's
// LP is solved again and a second run is tried only on the first call of a
// large model whose gap stays open.
BnbheuRun tree_between_run(BnbheuPhaseContext* c) {
  BnbState* s = c->state;
  QuorvModel* model = s->model;
  if (c->before_runs != nullptr) c->before_runs(c->before_runs_data);
  if (has_incumbent(s)) {
    int32_t dead = 0;
    (void)bandb_switch_node(s, 1, &dead);
  }
  for (int32_t k = 0; k < 2; ++k) {
    int32_t result = 0;
    const int r = tree_run(c, &result);
    if (c->err != 0) break;
    if (result != 0) {
      c->result = result;
      break;
    }
    if (r > 0) c->lp_changed = true;
    if (r != 2) break;
    // A row or bound change was filed: the LP at the node again.
    int32_t dead = 0;
    const int moved = bandb_switch_node(s, 1, &dead);
    int st = 0;
    int32_t doubtful = 0;
    bandb_solve_relaxation(s, &st, s->has_time_limit ? s->time_limit : -1, 4, s->work_f64, 0,
                           &doubtful, 1);
    if (st == QVERR_INTERRUPT || st == QVERR_TIME_LIMIT) c->err = st;
    if (st != 1 && st != 2) break;
    (void)lp_snapshot_take(&s->snapshot, model, 1, s->work_i32);
    bandb_update_best_bound(s, s->snapshot.objective * s->lp.sense_mult, nullptr, -1, 0, 0);
    const double b = s->best_bound, t = s->cutoff;
    const bool near = std::fabs(t - b) <= (1.0 + std::fabs(t)) * 0.005;
    const bool sparse_tall =
        5LL * c->m > c->n && c->m > 500 && moved == 0 && std::fabs(t - b) <= 0.1;
    double gap = 0;
    int32_t secs = -1;
    if (c->last_stop_reason == 1 || near || sparse_tall || s->ip.nint < 100 ||
        bandb_gap_check(s, &gap, &secs) != 0 || c->last_stop_reason != 0 || c->calls != 0 ||
        s->is_sub_mip != 0)
      break;
  }
  return end_on_error_or_result(c);
}

bool tree_restart_gate(BnbheuPhaseContext* c) { return c->heu_level >= 2; }

// A restart in the tree files no exclusion rows (the caller's room is 0):
// only new incumbents remain, and only a failed allocation or a Ctrl-C is
// passed on. The restart's inner searches took the Ctrl-C off the flag: kept
// from the tree, it would be lost.
BnbheuRun tree_restart_run(BnbheuPhaseContext* c) {
  int32_t result = 0;
  (void)tree_run(c, &result);
  if (c->err != QVERR_NO_MEMORY && c->err != QVERR_INTERRUPT) c->err = 0;
  return end_on_error_or_result(c);
}

// ---------------------------------------------------------------------------
// The rounding heuristic.

bool rounding_gate(BnbheuPhaseContext* c) {
  return c->heu_level >= 1 && c->state->nonlinear == 0;
}

// On the root LP a point found brings the working LP back to the node.
BnbheuRun rounding_root_run(BnbheuPhaseContext* c) {
  BnbState* s = c->state;
  if (bnbheu_rounding_heuristic(s, s->feas_tol) != 0) {
    c->rounding_found = 1;
    int32_t dead = 0;
    if (bandb_switch_node(s, 1, &dead) != 0) c->lp_changed = true;
  }
  return BnbheuRun::kGoOn;
}

bool rounding_pass_gate(BnbheuPhaseContext* c) { return rounding_pass(c) && rounding_gate(c); }

// After the last pass, unless the rounding just ran on this point.
bool rounding_after_gate(BnbheuPhaseContext* c) {
  return rounding_gate(c) && (*c->cuts_added == 0 || !rounding_pass(c));
}

// In the cut passes the snapshot is taken again after a point was found.
BnbheuRun rounding_point_run(BnbheuPhaseContext* c) {
  BnbState* s = c->state;
  if (bnbheu_rounding_heuristic(s, s->feas_tol) != 0)
    (void)lp_snapshot_take(&s->snapshot, s->model, 1, s->work_i32);
  return BnbheuRun::kGoOn;
}

// ---------------------------------------------------------------------------
// The enumeration heuristic and the candidate check.

// The room is its row allowance only from switch value 3 on.
void enumeration_call(BnbheuPhaseContext* c, int32_t* lp_outcome) {
  BnbState* s = c->state;
  int32_t added = 0;
  int rc = 0;
  (void)bnbheu_enumeration_heuristic(s, nullptr, 0, s->use_enum_heu >= 3 ? *c->room : 0, &added,
                                     &rc, lp_outcome, 1);
  *c->cuts_added += added;
  *c->room -= added;
  c->err = rc;
}

bool enumeration_root_gate(BnbheuPhaseContext* c) { return c->state->use_enum_heu >= 1; }

// An error or a closed root ends the root cut loop at once.
BnbheuRun enumeration_root_run(BnbheuPhaseContext* c) {
  int32_t res = 0;
  enumeration_call(c, &res);
  if (c->err == 0 && res > 0) c->result = res;
  c->leave = c->err != 0 || c->result != 0;
  return end_on_error_or_result(c);
}

// A pure integer point with few fractional columns.
bool enumeration_pass_gate(BnbheuPhaseContext* c) {
  BnbState* s = c->state;
  if (rounding_pass(c) || s->use_enum_heu < 1) return false;
  const int32_t nfrac = bnbheu_phase_fractional(c);
  return nfrac >= 1 && nfrac <= kEnumerationMaxFractional && s->ip.nint == c->n;
}

// In a cut pass its result word is not acted on; an error ends the loop.
BnbheuRun enumeration_pass_run(BnbheuPhaseContext* c) {
  int32_t res = 0;
  enumeration_call(c, &res);
  return end_on_error_or_result(c);
}

// The point's fractional columns go to the candidate check when no
// heuristic before it in the phase took the point.
bool candidate_pass_gate(BnbheuPhaseContext* c) {
  if (rounding_pass(c) || c->state->use_enum_heu < 1 || c->ran != 0) return false;
  return bnbheu_phase_fractional(c) >= 1;
}

// The candidate check on the state's LP point and the phase's fractional
// columns; ctx->err gets its error. Whether it took a point.
bool check_candidate(BnbheuPhaseContext* c) {
  BnbState* s = c->state;
  int found = 0;
  c->err = bandb_check_candidate(s, s->snapshot.x, s->snapshot.slacks, s->snapshot.objective,
                                 c->fractional, c->weak_fractional, s->ip.frac_list, &found,
                                 s->work_i32, s->work_f64);
  return found != 0;
}

BnbheuRun candidate_pass_run(BnbheuPhaseContext* c) {
  (void)check_candidate(c);
  return end_on_error_or_result(c);
}

// At a tree node, from switch value 2 or 4 on: the enumeration from the
// root's bounds on a pure integer point with few fractional columns, else
// the candidate check.
bool node_switch_on(const BnbState* s) { return s->use_enum_heu == 2 || s->use_enum_heu == 4; }

bool enumeration_node_gate(BnbheuPhaseContext* c) {
  BnbState* s = c->state;
  if (!node_switch_on(s)) return false;
  const int32_t nfrac = bnbheu_phase_fractional(c);
  return nfrac >= 1 && nfrac <= kEnumerationMaxFractional && s->ip.nint == s->lp.ncols;
}

// An error ends the pass at once; a point that changed the LP takes the
// snapshot again; a node proved infeasible ends the pass with that status.
BnbheuRun enumeration_node_run(BnbheuPhaseContext* c) {
  BnbState* s = c->state;
  int32_t e = 0, result = 0;
  const int32_t depth = s->current_node >= 0 ? node_at(&s->pool, s->current_node)->depth : 0;
  const int32_t rows_before = cutpool_num_rows(s->model->cutPool);
  const int32_t r =
      bandb_enumerate_at_node(s, &e, &result, depth, s->use_enum_heu == 4 ? *c->room : 0);
  // Its exclusion rows join the pass's count and leave the room.
  const int32_t filed = cutpool_num_rows(s->model->cutPool) - rows_before;
  if (filed > 0) {
    *c->cuts_added += filed;
    *c->room -= filed;
  }
  if (e != 0) {
    c->err = e;
    c->leave = true;
    return BnbheuRun::kEndPhase;
  }
  if (r != 0 || result != 0) {
    if (*c->lp_status == 1 || *c->lp_status == 2)
      (void)lp_snapshot_take(&s->snapshot, s->model, 1, s->work_i32);
    if (result > 0) {
      *c->lp_status = BNB_RELAX_INFEASIBLE;
      c->result = result;
      c->leave = true;
    }
  }
  return end_on_error_or_result(c);
}

bool candidate_node_gate(BnbheuPhaseContext* c) {
  if (!node_switch_on(c->state) || c->ran != 0) return false;
  return bnbheu_phase_fractional(c) >= 1;
}

BnbheuRun candidate_node_run(BnbheuPhaseContext* c) {
  candidate_pass_run(c);
  c->leave = c->err != 0;
  return end_on_error_or_result(c);
}

// In a node's rounds, from switch value 2 or 4 on: few fractional columns
// of a node with many free unit-range columns, near the top of the tree or
// at the cut frequency's depths.
bool enumeration_round_gate(BnbheuPhaseContext* c) {
  const BnbState* s = c->state;
  const int32_t frac = s->ip.frac_count;
  return node_switch_on(s) && frac < 20 && c->free_unit_ints >= 11 && s->unfixed_list_ok != 0 &&
         !(frac >= 10 && frac >= s->lp.nrows / 10) &&
         (c->depth < s->cut_depth ||
          (s->cut_freq != 0 && c->depth % std::max(s->cut_freq, 100) == 0));
}

// With switch value 4 it works from the root's bounds (the tree's root when
// the search solves one tree at a time). When it acted the node's LP is
// solved again: an unusable solve marks the relaxation unreliable, an
// infeasible one the node infeasible.
BnbheuRun enumeration_round_run(BnbheuPhaseContext* c) {
  BnbState* s = c->state;
  const int32_t from_root = s->use_enum_heu == 4 ? 1 : 0;
  const bool multi = s->ntrees > 0 && s->tree_root != nullptr && s->current_tree >= 0;
  const int32_t root = multi ? s->tree_root[s->current_tree] : s->root_node;
  int32_t added = 0, res = 0;
  int rc = 0;
  if (from_root) node_path_to_root(s->current_node, root, s, nullptr);
  const int r = bnbheu_enumeration_heuristic(s, nullptr, 0, from_root, &added, &rc, &res, 0);
  if (from_root) node_path_to_root(root, s->current_node, s, nullptr);
  *c->cuts_added += added;
  if (r == 0) {
    c->err = rc;
    return end_on_error_or_result(c);
  }
  c->lp_changed = true;
  int st = 0;
  bandb_solve_relaxation(s, &st, s->has_time_limit ? s->time_limit : -1, 4, s->work_f64, 1,
                         c->doubtful, 1);
  if (st == 4 || st == 20 || st == 50) res = -1;
  if (st == 3 || st == 10) res = 1;
  if (st == QVERR_NO_MEMORY || st == QVERR_ITER_LIMIT || st == QVERR_TIME_LIMIT ||
      st == QVERR_INTERRUPT)
    rc = st;
  if (res < 0) *c->lp_status = BNB_RELAX_UNRELIABLE;
  if (res > 0) *c->lp_status = BNB_RELAX_INFEASIBLE;
  c->err = rc;
  return end_on_error_or_result(c);
}

// ---------------------------------------------------------------------------
// The fixing searches at a solved fractional tree node.

int32_t tree_root_of(const BnbState* s) {
  if (s->ntrees > 0 && s->tree_root != nullptr && s->current_tree >= 0)
    return s->tree_root[s->current_tree];
  return s->root_node;
}

// Whether a fixing search runs at the node at all: a solved node with
// fractional columns, the enumeration switch at 2 or 4, linear rows, and
// the rules of the free-integer counts against the node's value, the dive
// targets and the searches made so far.
bool node_fixing_runs(const BnbheuPhaseContext* c) {
  const BnbState* s = c->state;
  const int st = *c->lp_status;
  if (!((st == 1 || st == 2 || st == 50) && node_switch_on(s) && s->ip.frac_count > 0))
    return false;
  const double o = c->node_value;
  const int32_t a = c->free_unit_ints, b = c->free_wide_ints;
  const bool d = c->binary_like != 0;
  const int32_t k = std::abs(s->inner_depth);
  const bool at_root = s->current_node == tree_root_of(s);
  // The skip tests: too many free unit integers, or too many searches
  // already for their count (both left out with `second_only`), then a
  // node value at or above the narrow dive target or any wide free
  // integer. True when the search may run.
  auto passes_skip_tests = [&](bool second_only) {
    if (!second_only) {
      if (a >= 11) return false;
      const int32_t q = *c->node_searches;
      if (q >= 3 && (a >= 10 || (q >= 10 && (a >= 9 || (q >= 100 && (a >= 8 || q >= 1000))))))
        return false;
    }
    return !(o >= c->dive_target_narrow || b > 0);
  };
  bool run = false;
  if (2 * b + a < 6 && a + b > 3 && !at_root && s->inner_depth == 0 && s->ip.nint > 20 &&
      o > c->dive_target_wide) {
    run = d || passes_skip_tests(false);
  } else if (b > 0) {
    run = passes_skip_tests(false);
  } else if (a >= 13 - 2 * k || o >= c->dive_target_wide) {
    if (a >= 10) {
      if (a >= 18 - 3 * k || std::fabs(o - s->best_bound) >= s->feas_tol)
        run = passes_skip_tests(false);
      else
        run = d || passes_skip_tests(false);
    } else {
      run = d || passes_skip_tests(true);
    }
  } else {
    run = d || passes_skip_tests(false);
  }
  return run && s->nonlinear == 0;
}

// The fix-and-propagate search over a binary-like node's columns.
bool node_dive_gate(BnbheuPhaseContext* c) { return c->binary_like != 0 && node_fixing_runs(c); }

// A complete search settles the node's subtree (the node becomes
// infeasible); an error stops the tree loop.
BnbheuRun node_dive_run(BnbheuPhaseContext* c) {
  BnbState* s = c->state;
  int32_t complete = 0, found = 0;
  node_push_bounds_to_lp(s, s->work_f64);
  const double cut_before = s->cutoff;
  const int e = tklsknap_fix_and_propagate_search(
      s, s->snapshot.x, nullptr, &complete, s->work_i32, s->work_i32_len, s->work_f64,
      s->work_f64_len, 0, 0, &found, nullptr, nullptr, nullptr);
  if (e != 0) {
    c->err = e;
    return BnbheuRun::kEndPhase;
  }
  if (complete == 1) {
    *c->lp_status = BNB_RELAX_INFEASIBLE;
    c->found = s->cutoff == cut_before;
  }
  return BnbheuRun::kGoOn;
}

// The node sub-search on a node that is not binary-like, with enough fixed
// unit columns and free ones, near the top or on a narrow node.
bool node_subsearch_gate(BnbheuPhaseContext* c) {
  const BnbState* s = c->state;
  const int32_t a = c->free_unit_ints, f = c->fixed_unit_ints;
  return c->binary_like == 0 && (f > 10 || (1 < f && f > a / 2)) && a > 3 &&
         (s->lp.ncols - s->ip.nint < 100 || (c->node_value < c->dive_target_narrow && a > 4) ||
          c->depth < 10) &&
         node_fixing_runs(c);
}

// The node's basis comes back after a search that failed or found a point;
// a search that proved the subtree empty settles it; an interrupt marks the
// node's status; a branch or iteration limit stops the tree loop.
BnbheuRun node_subsearch_run(BnbheuPhaseContext* c) {
  BnbState* s = c->state;
  QuorvModel* model = s->model;
  const int32_t n = s->lp.ncols;
  // The basis covers the pool's cut rows too while they are in the LP.
  std::vector<int> saved(static_cast<size_t>(n) + query_solution_rows(model) + 1);
  SearchLp(model).get_basis(saved.data(), saved.data() + n);
  int32_t done = 0;
  const int e = bnbheu_node_subsearch(s, &done, 1);
  if (e != 0 || done != 0) SearchLp(model).load_basis(saved.data(), saved.data() + n);
  ++*c->node_searches;
  if (e == QVERR_INTERRUPT) *c->lp_status = QVERR_INTERRUPT;
  if (e == QVERR_BRANCH_LIMIT || e == QVERR_ITER_LIMIT) {
    c->err = e;
    return BnbheuRun::kEndPhase;
  }
  if (e == 0 && done == 0) {
    *c->lp_status = BNB_RELAX_INFEASIBLE;
    c->found = true;
  }
  if (e == 0 && done == 2) *c->lp_status = QVERR_INTERRUPT;
  return BnbheuRun::kGoOn;
}

// ---------------------------------------------------------------------------
// The reduced-cost guided fixing at the root.

// Before the root cut loop, at the highest levels, outside a sub-MIP.
bool redcost_root_gate(BnbheuPhaseContext* c) {
  return c->state->is_sub_mip == 0 && c->heu_level > 3;
}

BnbheuRun redcost_root_run(BnbheuPhaseContext* c) {
  int32_t did = 0, stop = 0;
  c->err = bnbheu_reduced_cost_fixing(c->state, *c->room, 0, 0, 0, &did, &stop);
  return end_on_error_or_result(c);
}

// After the probing rounds that follow the root cut loop, outside a
// sub-MIP; the second round fixes in more passes.
bool redcost_probing_gate(BnbheuPhaseContext* c) {
  return c->heu_level >= 2 && c->state->is_sub_mip == 0;
}

// Its stop word (a closed root) is the phase's result; what it did asks the
// search for another round.
BnbheuRun redcost_probing_run(BnbheuPhaseContext* c) {
  int32_t did = 0, stop = 0;
  c->err = bnbheu_reduced_cost_fixing(c->state, *c->room, 1, c->round == 1 ? 3 : 1, 0, &did,
                                      &stop);
  if (c->err == 0) {
    c->result = stop;
    c->found = did != 0;
  }
  return end_on_error_or_result(c);
}

// ---------------------------------------------------------------------------
// The component split, and the quick finishes of the root relaxation.

// A linear model not split into trees yet.
bool components_gate(BnbheuPhaseContext* c) {
  return !c->state->nonlinear && c->state->ntrees == 0;
}

// The components solved one by one: when nothing is left to search the
// model is settled.
BnbheuRun components_run(BnbheuPhaseContext* c) {
  int32_t more = 1;
  c->err = tklsknap_solve_components(c->state, &more, c->state->time_limit);
  c->found = c->err == 0 && more == 0;
  return c->err != 0 || c->found ? BnbheuRun::kEndPhase : BnbheuRun::kGoOn;
}

// With a heuristic level, a fractional point of a solved root relaxation
// goes to the candidate check.
bool candidate_quick_gate(BnbheuPhaseContext* c) {
  if (c->heu_level < 1 || c->lp_status == nullptr || (*c->lp_status != 1 && *c->lp_status != 2))
    return false;
  return bnbheu_phase_fractional(c) >= 1;
}

// A user's stop or an error met in the check ends the solve with it; a point
// whose value reaches the bound ends it at the optimum.
BnbheuRun candidate_quick_run(BnbheuPhaseContext* c) {
  c->found = check_candidate(c);
  if (c->err != 0) return BnbheuRun::kEndPhase;
  if (c->found && bandb_bound_reaches_cutoff(c->state)) {
    c->result = BNBHEU_QUICK_OPTIMAL;
    return BnbheuRun::kEndPhase;
  }
  return BnbheuRun::kGoOn;
}

// A few linking binaries: their settings are enumerated (the fewer, the
// more readily, and fewer still in a sub-MIP without an outer bound).
bool linking_gate(BnbheuPhaseContext* c) {
  const BnbState* s = c->state;
  const int32_t e = c->link_count;
  return e > 0 && e < 30 && (s->is_sub_mip == 0 || s->outer_bound_mode > 1 || e < 10) &&
         (c->link_flag != 0 || e < 15);
}

// Without the exact structure the enumeration gets half the time limit
// (at least a second, at most ten minutes; ten minutes without a limit).
BnbheuRun linking_run(BnbheuPhaseContext* c) {
  BnbState* s = c->state;
  const int32_t elapsed = timer_hundredths(timer_diff(bandb_clock(s), s->start_time)) / 100;
  int32_t deadline = s->time_limit;
  if (c->link_flag == 0)
    deadline =
        elapsed + (s->has_time_limit ? std::min(600, std::max(1, s->time_limit / 2)) : 600);
  int32_t settled = 0;
  c->err = tklsknap_subsolve_with_fixings(s, deadline, &settled);
  if (c->err != 0) return BnbheuRun::kEndPhase;
  if (settled == 0) return BnbheuRun::kGoOn;
  c->result = BNBHEU_QUICK_SETTLED;
  return BnbheuRun::kEndPhase;
}

// ---------------------------------------------------------------------------
// The short search: without a cutoff or an incumbent, at solver type 0.

bool short_search_gate(BnbheuPhaseContext* c) {
  const BnbState* s = c->state;
  return s->use_cutoff_obj == 0 && s->status != BNB_HAS_INCUMBENT && s->solver_type == 0;
}

// Its own rules (the time left, the binaries' locks, the root's size)
// decide whether it runs; a search that ran to the end, or met an error,
// ends the solve.
BnbheuRun short_search_run(BnbheuPhaseContext* c) {
  int err = 0;
  c->found = bandb_try_short_search(c->state, &err) != 0;
  c->err = err;
  return c->found ? BnbheuRun::kEndPhase : BnbheuRun::kGoOn;
}

// ---------------------------------------------------------------------------
// The sub-MIP restart and hand-over: the reduced search takes the solve
// from the root.

bool restart_gate(BnbheuPhaseContext* c) {
  return bandb_restart_test(c->state, c->restart_arg) != 0;
}

// The reduced search ran unless it was not available.
BnbheuRun restart_run(BnbheuPhaseContext* c) {
  const int rc = bnbheu_submip_heuristic(c->state);
  if (rc == QVERR_NOT_AVAILABLE) return BnbheuRun::kGoOn;
  c->err = rc;
  c->found = true;
  return BnbheuRun::kEndPhase;
}

bool hand_over_gate(BnbheuPhaseContext*) { return true; }

BnbheuRun hand_over_run(BnbheuPhaseContext* c) {
  c->err = bnbheu_submip_heuristic(c->state);
  c->found = true;
  return BnbheuRun::kEndPhase;
}

// ---------------------------------------------------------------------------
// The table, in run order within each phase.

constexpr BnbheuScheduleRow kSchedule[] = {
    {"reduced-cost fixing", BnbheuPhase::kRootBeforeCuts, redcost_root_gate, redcost_root_run},
    {"enumeration", BnbheuPhase::kRootLp, enumeration_root_gate, enumeration_root_run},
    {"rounding", BnbheuPhase::kRootLp, rounding_gate, rounding_root_run},
    {"tree", BnbheuPhase::kRootLp, tree_root_gate, tree_root_run},
    {"rounding", BnbheuPhase::kCutPassPoint, rounding_pass_gate, rounding_point_run},
    {"enumeration", BnbheuPhase::kCutPassPoint, enumeration_pass_gate, enumeration_pass_run},
    {"candidate", BnbheuPhase::kCutPassPoint, candidate_pass_gate, candidate_pass_run},
    {"rounding", BnbheuPhase::kAfterCutPasses, rounding_after_gate, rounding_point_run},
    {"tree", BnbheuPhase::kBetweenCutCalls, tree_between_gate, tree_between_run},
    {"reduced-cost fixing", BnbheuPhase::kProbingRound, redcost_probing_gate,
     redcost_probing_run},
    {"tree", BnbheuPhase::kTreeRestart, tree_restart_gate, tree_restart_run},
    {"enumeration", BnbheuPhase::kNodeCutPass, enumeration_node_gate, enumeration_node_run},
    {"candidate", BnbheuPhase::kNodeCutPass, candidate_node_gate, candidate_node_run},
    {"enumeration", BnbheuPhase::kNodeRound, enumeration_round_gate, enumeration_round_run},
    {"fix-and-propagate", BnbheuPhase::kNodeFixing, node_dive_gate, node_dive_run},
    {"node sub-search", BnbheuPhase::kNodeFixing, node_subsearch_gate, node_subsearch_run},
    {"component split", BnbheuPhase::kComponentSplit, components_gate, components_run},
    {"candidate", BnbheuPhase::kQuickFinish, candidate_quick_gate, candidate_quick_run},
    {"linking binaries", BnbheuPhase::kQuickFinish, linking_gate, linking_run},
    {"short search", BnbheuPhase::kShortSearch, short_search_gate, short_search_run},
    {"sub-MIP restart", BnbheuPhase::kSubmipRestart, restart_gate, restart_run},
    {"sub-MIP hand-over", BnbheuPhase::kSubmipHandOver, hand_over_gate, hand_over_run},
};

thread_local BnbheuSchedule g_schedule{};

BnbheuSchedule current_schedule() {
  return g_schedule.count != 0 ? g_schedule : bnbheu_default_schedule();
}

}  // namespace

BnbheuSchedule bnbheu_default_schedule() {
  return BnbheuSchedule{kSchedule, sizeof(kSchedule) / sizeof(kSchedule[0])};
}

BnbheuSchedule bnbheu_use_schedule(BnbheuSchedule table) {
  const BnbheuSchedule before = current_schedule();
  g_schedule = table.count != 0 ? table : BnbheuSchedule{};
  return before;
}

BnbheuPhaseContext bnbheu_phase_context(BnbState* state, int32_t heu_level) {
  BnbheuPhaseContext c;
  c.state = state;
  c.heu_level = heu_level;
  c.n = state->lp.ncols;
  c.m = state->lp.nrows;
  return c;
}

int32_t bnbheu_phase_fractional(BnbheuPhaseContext* c) {
  if (c->fractional < 0) {
    BnbState* s = c->state;
    int32_t weak = 0, fixed_frac = 0;
    c->fractional = bbipdata_collect_fractional(&s->ip, s->snapshot.x, s->ip.frac_list, &weak,
                                                &fixed_frac, s->int_tol, s->rel_int_tol);
    c->weak_fractional = weak;
  }
  return c->fractional;
}

void bnbheu_run_phase(BnbheuPhase phase, BnbheuPhaseContext* c) {
  c->err = 0;
  c->result = 0;
  c->leave = false;
  c->lp_changed = false;
  c->found = false;
  c->ran = 0;
  c->fractional = -1;
  c->weak_fractional = 0;
  const BnbheuSchedule t = current_schedule();
  for (size_t i = 0; i < t.count; ++i) {
    const BnbheuScheduleRow& row = t.rows[i];
    if (row.phase != phase || !row.gate(c)) continue;
    ++c->ran;
    if (row.run(c) == BnbheuRun::kEndPhase) break;
  }
}
