// The branch-and-bound loop: each turn chooses an active node, moves the
// working LP to it, runs the stop tests, solves the node's relaxation, runs
// the node rounds, lets the node outcome branch or fathom it, and does the
// end-of-node bookkeeping, until no node is left, the bound reaches the
// cutoff, a tolerance is met, or a limit, an interrupt or an error stops it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "bnb/cuts/cutpool_mip.h"
#include "bnb/cuts/divbandb_objective_cut.h"
#include "bnb/cuts/divbandb_tree_bounds.h"
#include "bnb/heur/bnbheu_schedule.h"
#include "bnb/search/bandb_root_resolve.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/cut_lattice.h"
#include "bnb/search/mip_neighbours.h"
#include "bnb/tree/branching.h"
#include "bnb/tree/node_cmp.h"
#include "clib/base/callback.h"
#include "clib/base/model.h"
#include "clib/base/query_solution.h"
#include "clib/base/timer.h"
#include "mipbase/bb_format.h"
#include "mipbase/bblpdata_terms.h"
#include "mipbase/mip_level_bits.h"
#include "quorv.h"

namespace {

bool traces_on(const BnbState* s) {
  return s->print_level > 10 && s->model->logDispatch != nullptr &&
         (s->inner_depth == 0 || s->outer_bound_mode > 1);
}

bool can_print(const BnbState* s) { return s->print_level > 1 && s->model->logDispatch != nullptr; }

int32_t tree_root_of(const BnbState* s) {
  if (s->tree.ntrees > 0 && s->tree.tree_root != nullptr && s->tree.current_tree >= 0)
    return s->tree.tree_root[s->tree.current_tree];
  return s->tree.root_node;
}

NodeHeap* active_heap(BnbState* s) {
  if (s->tree.ntrees > 0 && s->tree.tree_heaps != nullptr && s->tree.current_tree >= 0)
    return &s->tree.tree_heaps[s->tree.current_tree];
  return &s->tree.heap;
}

bool nothing_pending(const BnbState* s) {
  return s->tree.pending_count == 0 && s->tree.pending_more_count == 0;
}

// The trace line of a node of a split search: its tree, and the bound of
// the whole model (the other trees' bounds and the constant part added).
void trace_tree_node(BnbState* s, const BnbNode* n) {
  QuorvModel* m = s->model;
  const double sm = s->lp.sense_mult;
  const unsigned tree = static_cast<unsigned>(s->tree.current_tree);
  const unsigned nnum = static_cast<unsigned>(s->tree.current_node);
  double bound = (s->lp.obj_const + s->tree.fixed_obj_sum) * sm + n->bound;
  for (int32_t t = 0; t < s->tree.ntrees; ++t)
    if (t != s->tree.current_tree) bound += s->tree.tree_obj_bound[t];
  char dir = n->type == 1 ? 'U' : 'D';
  int32_t j = n->column;
  if (n->type == 1 || n->type == 2 || n->type == 6) {
    if (n->type == 6) {
      j = -1 - n->column;
      dir = 'U';
      if (j >= s->lp.nrows) {
        j -= s->lp.nrows;
        dir = 'D';
      }
    }
    bb_log_format(m, "\n tree=%u nnum=%6u pnum=%6d  j=%6u dir=%c bound=%e ninf=%u", tree, nnum,
                  n->parent, static_cast<unsigned>(j), dir, bound, static_cast<unsigned>(n->nfrac));
  } else if (n->type == 7) {
    bb_log_format(m, "\n tree=%u nnum=%6u pnum=%6d  i=%6u dir=%c bound=%e ninf=%u", tree, nnum,
                  n->parent, static_cast<unsigned>(n->column), 'C', bound,
                  static_cast<unsigned>(n->nfrac));
  } else {
    bb_log_format(m, "\n tree=%u nnum=%6d pnum=%6d  j=%6d TOP   bound=%e ", tree,
                  s->tree.current_node, n->parent, -1, bound);
  }
}

void trace_node(BnbState* s, const BnbNode* n) {
  QuorvModel* m = s->model;
  if (s->tree.ntrees > 0 && s->tree.current_tree >= 0) return trace_tree_node(s, n);
  const unsigned nnum = static_cast<unsigned>(s->tree.current_node);
  const char dir = n->type == 1 ? 'U' : 'D';
  if (n->type == 1 || n->type == 2) {
    bb_log_format(m, "\n nnum=%6u pnum=%6d  j=%6u dir=%c bound=%e ninf=%u", nnum, n->parent,
                  static_cast<unsigned>(n->column), dir, n->bound, static_cast<unsigned>(n->nfrac));
  } else if (n->type == 6) {
    int32_t i = -1 - n->column;
    char d = 'U';
    if (i >= s->lp.nrows) {
      i -= s->lp.nrows;
      d = 'D';
    }
    bb_log_format(m, "\n nnum=%6u pnum=%6d  i=%6u dir=%c bound=%e", nnum, n->parent,
                  static_cast<unsigned>(i), d, n->bound);
  } else if (n->type == 7) {
    bb_log_format(m, "\n nnum=%6u pnum=%6d  i=%6u dir=%c bound=%e", nnum, n->parent,
                  static_cast<unsigned>(n->column), 'C', n->bound);
  } else {
    bb_log_format(m, "\n nnum=%6u pnum=%6d  j=%6d TOP   bound=%e", nnum, n->parent, -1,
                  s->best_bound * s->lp.sense_mult);
  }
}

// Greatest common divisor of the integer parts of the open columns'
// objective coefficients, stopping once it is down to the objective step.
// The node's objective counts from the objective constant, so the cost of
// the columns the node has fixed must be a whole multiple of the grid too:
// it joins the divisor (a fractional cost leaves the node without a grid).
double node_objective_grid(BnbState* s) {
  const QuorvModel* m = s->model;
  if (m->objCoef == nullptr) return 0;
  const double step_int = std::trunc(s->obj_step) + 0.001;
  int64_t g = 0;
  double fixed_cost = 0.0;
  for (int32_t j = 0; j < s->lp.ncols; ++j) {
    const int32_t k = s->ip.col_to_int[j];
    const bool fixed = k >= 0 ? s->ip.int_lower[k] == s->ip.int_upper[k]
                              : s->col_lower[j] == s->col_upper[j];
    if (std::fabs(m->objCoef[j]) <= s->zero_tol) continue;
    if (fixed) {
      fixed_cost += m->objCoef[j] * (k >= 0 ? static_cast<double>(s->ip.int_lower[k])
                                            : s->col_lower[j]);
      continue;
    }
    const double c = std::trunc(m->objCoef[j]);
    if (std::fabs(c) > 9e15) return 0;
    g = cut_gcd(g, static_cast<int64_t>(std::fabs(c)));
  }
  const double whole = std::round(fixed_cost);
  if (std::fabs(fixed_cost - whole) > 1e-9 * std::max(1.0, std::fabs(fixed_cost)) ||
      std::fabs(whole) > 9e15)
    return 0;
  g = cut_gcd(g, static_cast<int64_t>(std::fabs(whole)));
  if (static_cast<double>(g) <= step_int) return 0;
  return static_cast<double>(g) > s->obj_step_divisor ? static_cast<double>(g) : 0.0;
}

struct RuleMarks {
  NodeSelectionTrack track;
  int32_t quarter_mark;
};

// The opening progress line when an incumbent exists.
int log_if_incumbent(BnbState* s) {
  if (s->status != BNB_HAS_INCUMBENT) return 0;
  return bandb_log_progress(s, 2, 0);
}

struct RestartMarks {
  int32_t restarts = 0;
  int32_t lps_at_restart = 0;
};

// Whether the root cut loop runs again from inside the tree this turn (the
// search has stalled); g is the turn's relative gap.
bool restart_due(const BnbState* s, const RestartMarks& r, double g, int32_t lps_mark,
                 int32_t active_mark, Timestamp loop_start, int32_t time_limit) {
  const int64_t L = s->lp_count, A = s->active_nodes;
  const bool has_inc = s->status == BNB_HAS_INCUMBENT;
  if (!(r.restarts == 0 || (A > 15000 && L > int64_t{r.lps_at_restart} + 50000))) return false;
  bool to_level = false;
  if (L <= int64_t{lps_mark} + 5000 && g <= 0.1)
    to_level = A > 5000 && L > int64_t{s->lps_at_last_incumbent} + 10000;
  else
    to_level = !(A + 500 <= active_mark && A <= 5000);
  if (!to_level && (has_inc || s->use_cutoff_obj == 2)) return false;
  if (s->heur.level <= 2) return false;
  bool gate = false;
  if (s->inner_depth != 0 && s->outer_bound_mode <= 1) {
    gate = r.restarts == 1 && g > 0.0005;
  } else if (!has_inc) {
    gate = true;
  } else if (g > 0.005 || (g > 0.0001 && A > 10000)) {
    gate = true;
  } else if (s->inner_depth > 0 && r.restarts == 0 && s->outer_bound_mode > 1 && A > 5000) {
    gate = g > 0.0005;
  } else {
    gate = r.restarts == 1 && g > 0.0005;
  }
  if (!gate) return false;
  const int64_t E = timer_hundredths(timer_diff(timer_work_now(), loop_start)) / 100;
  const int64_t R = timer_hundredths(s->lp_time_max);
  const int64_t T2 = time_limit / 2 + 8;
  bool late = false;
  if (r.restarts == 0) {
    const int64_t X = std::min<int64_t>(600, std::min(std::max<int64_t>(100, R / 2), T2));
    if (E <= X) {
      if (A <= 3000) return false;
      if (!has_inc && s->tree.current_node >= 0) return true;
      late = true;
    } else if (s->tree.current_node < 0) {
      late = true;
    } else if (A > 1500) {
      return true;
    } else if (L >= 1000) {
      return false;
    } else if (E > std::max<int64_t>(600, R / 2)) {
      return true;
    } else {
      late = true;
    }
  } else {
    late = true;
  }
  if (!late || A <= 10000) return false;
  return E > std::min<int64_t>(1200, std::min(std::max<int64_t>(600, R), T2));
}

// How a phase of the loop lets it go on: the next step or turn, the end of
// the search with `result` (limits, errors, tolerances), or the regular end
// (no node left, the bound reached the cutoff, the hand-over to the sub-MIP).
enum class Turn { kGoOn, kStop, kFinish };

// One call of the tree search: the loop's marks kept between turns, and the
// phases of a turn, each a member, in the order the loop runs them.
struct TreeSearch {
  BnbState* s;
  QuorvModel* model;
  MipSolution* mip;
  NodePool* pool;
  double sm;
  int32_t time_limit;
  int32_t allow_restart;

  Timestamp loop_start{};  // on the work clock: the restart rules weigh effort
  int32_t progress_period = 0;
  int32_t sel_mode = 0;
  int result = 0;
  double bound_mark = 0;
  int32_t lps_mark = 0;
  int32_t active_mark = 0;
  int32_t iter_count = 0, period_count = 0;
  bool first_pick = true;
  int32_t subsearch_count = 0;
  int32_t submip_restart = 0;
  bool root_resolve_done = false;
  double dive_target_wide = 0;
  double dive_target_narrow = 0;
  int32_t dive_over = 0;
  int32_t pass_count = 0;
  int32_t last_strong_count = -1;
  RuleMarks marks{};
  int32_t stop = 0;
  RestartMarks restart_marks;

  // The node in process: the path switch's conflict, whether its basis is
  // loaded, the objective grid of its bound, the last relaxation status.
  int32_t load_basis = 0;
  int32_t conflict = -1;
  double grid = 0;
  int last_status = 0;

  // A split search: the bounds of every column parked by the tree switch,
  // the bounds and the basis the LP had at entry (the trees' roots), and
  // the branch count of the last switch.
  bool multi = false;
  std::vector<double> parked_lower, parked_upper, root_lower, root_upper;
  std::vector<int> root_basis;
  int32_t root_basis_rows = 0;
  int32_t last_switch = 0;

  TreeSearch(BnbState* state, int32_t limit, int32_t restart)
      : s(state),
        model(state->model),
        mip(state->model->mipsol),
        pool(&state->tree.pool),
        sm(state->lp.sense_mult),
        time_limit(limit),
        allow_restart(restart) {}

  // Set-up: the node-selection mode (rules 4 and 6 start in best-bound
  // mode, or depth first when the root LP already meets the cutoff), the
  // marks of the adaptive rule, the dive targets and the opening line.
  Turn start() {
    s->in_tree = 1;
    // Cuts filed in the tree rest on the bounds it starts from.
    s->cuts.tree_base = bandb_cut_count(s);
    if (s->tree.current_node == s->tree.root_node || s->tree.current_node < 0) {
      result = divbandb_record_tree_cut_bounds(s);
      if (result != 0) return Turn::kStop;
    }
    loop_start = timer_work_now();
    progress_period = s->nonlinear != 0 ? 50 : 200;
    sel_mode =
        s->tree.node_sel_rule == 4 ? 3 : (s->tree.node_sel_rule == 6 ? 5 : s->tree.node_sel_rule);
    if ((s->tree.node_sel_rule == 4 || s->tree.node_sel_rule == 6) &&
        (s->status == BNB_HAS_INCUMBENT || s->use_cutoff_obj > 0)) {
      double b = 0, c = 0;
      bandb_bound_and_cutoff(s, &b, &c);
      if (std::fabs(s->snapshot.objective - c) / (std::fabs(c) + 1) < 1e-5 && s->nonlinear == 0 &&
          s->tree.ntrees == 0) {
        heap_free(&s->tree.heap);
        if (heap_init(&s->tree.heap, node_cmp_depth_first) != 0) result = QVERR_NO_MEMORY;
        s->tree.heap_comparator = node_cmp_depth_first;
        sel_mode = 5;
      }
    }
    bound_mark = s->best_bound;
    lps_mark = s->lp_count;
    active_mark = s->active_nodes;
    const double w = s->dive_fraction;
    dive_target_wide = (1 - std::min(0.25, w)) * s->best_bound + std::min(0.25, w) * s->cutoff;
    dive_target_narrow = (1 - std::min(0.001, w)) * s->best_bound + std::min(0.001, w) * s->cutoff;
    marks.track.mode = sel_mode;
    marks.track.least_active = s->active_nodes;
    marks.track.lps_at_bound_rise = s->lp_count;
    marks.track.lps_at_change = s->lp_count;
    marks.track.use_best_bound_cmp = 1;
    marks.track.gap_at_change = 0.1;

    if (result == 0) result = log_if_incumbent(s);
    if (result != 0) return Turn::kStop;
    if (s->tree.ntrees > 0) {
      result = start_trees();
      if (result != 0) return Turn::kStop;
    }
    return Turn::kGoOn;
  }

  // A split search keeps the LP's column bounds twice (the parked copy the
  // tree switch updates, and the roots' bounds) and its basis at entry.
  int start_trees() {
    multi = true;
    const int32_t n = s->lp.ncols;
    if (s->tree.tree_heaps == nullptr || s->tree.tree_root == nullptr ||
        s->tree.col_tree == nullptr || s->model->lower == nullptr || s->model->upper == nullptr ||
        model->numCols < n)
      return QVERR_INTERNAL;
    if (s->work_f64 != nullptr) node_push_bounds_to_lp(s, s->work_f64);
    try {
      root_lower.assign(model->lower, model->lower + n);
      root_upper.assign(model->upper, model->upper + n);
      parked_lower = root_lower;
      parked_upper = root_upper;
      if (s->tree.no_basis == 0) {
        root_basis_rows = query_solution_rows(model);
        root_basis.assign(static_cast<size_t>(n) + root_basis_rows + 1, 0);
        if (QVgetBasis(model, root_basis.data(), root_basis.data() + n) != 0) root_basis.clear();
      }
    } catch (const std::bad_alloc&) {
      return QVERR_NO_MEMORY;
    }
    return 0;
  }

  // The tree switch; false when every tree is done.
  bool switch_tree() {
    return bandb_switch_tree(s, parked_lower.data(), parked_upper.data(), root_lower.data(),
                             root_upper.data(), &last_switch) != 0;
  }

  // A tree's root takes the basis the LP had at entry; rows added since
  // (cuts) are basic.
  void load_root_basis() {
    const int32_t n = s->lp.ncols;
    const int32_t rows = query_solution_rows(model);
    std::vector<int> b(static_cast<size_t>(n) + std::max(rows, root_basis_rows) + 1, 0);
    std::copy(root_basis.begin(), root_basis.begin() + n, b.begin());
    for (int32_t i = 0; i < std::min(rows, root_basis_rows); ++i) b[n + i] = root_basis[n + i];
    if (QVloadBasis(model, b.data(), b.data() + n) == 0) s->basis_state = 2;
  }

  // One turn: the stop tests, the in-tree cut restart, the completion
  // test, the next node, its work, and the end-of-node bookkeeping.
  Turn turn() {
    if (!multi && heap_is_empty(&s->tree.heap) && nothing_pending(s)) return Turn::kFinish;
    if (mip != nullptr) mip->activeNodes = s->active_nodes + s->outer_active_nodes;
    if (multi && !switch_tree()) return Turn::kFinish;
    Turn t = branch_limits();
    if (t != Turn::kGoOn) return t;
    ++iter_count;
    t = cut_restart();
    if (t != Turn::kGoOn) return t;
    if (complete()) return Turn::kFinish;
    t = grid_shortcut();
    if (t != Turn::kGoOn) return t;
    t = take_node();
    if (t != Turn::kGoOn) return t;
    t = work_node();
    if (t != Turn::kGoOn) return t;
    return end_of_node();
  }

  // The branch limit, on the model's count and on the search's own.
  Turn branch_limits() {
    if (mip != nullptr) mip->activeNodes = s->active_nodes + s->outer_active_nodes;
    if (s->branch_limit >= 0 && mip != nullptr && mip->Branch_count >= s->branch_limit) {
      result = QVERR_BRANCH_LIMIT;
      return Turn::kStop;
    }
    if (s->branch_limit >= 0 && s->branch_count >= s->branch_limit) {
      result = QVERR_BRANCH_LIMIT;
      return Turn::kStop;
    }
    return Turn::kGoOn;
  }

  // The in-tree cut restart: when the search stalls (restart_due), the root
  // cut loop runs again from the root with a raised heuristic level, and
  // the tree returns to the node it left.
  Turn cut_restart() {
    // Cutoff reference and gap of the turn.
    double c = (s->cutoff - s->obj_step > s->best_bound ? s->cutoff - s->obj_step : s->cutoff) * sm;
    if (s->status != BNB_HAS_INCUMBENT && s->use_cutoff_obj > 0) c = s->cutoff_obj;
    const double g = std::fabs(c * sm - s->best_bound) / (std::fabs(c) + 1);
    if (!restart_due(s, restart_marks, g, lps_mark, active_mark, loop_start, time_limit))
      return Turn::kGoOn;
    const int32_t E = timer_hundredths(timer_diff(timer_work_now(), loop_start)) / 100;
    const int32_t big = (s->lp_count < 500 && E > 600) ? 1 : 0;
    const int32_t saved = s->tree.current_node;
    const int32_t root = tree_root_of(s);
    node_path_to_root(saved, root, s, nullptr);
    s->tree.current_node = -1;
    int h = 0;
    QVgetModelIntParameter(model, QV_IPARAM_MIP_HEULEVEL, &h);
    const int32_t heu = s->heur.level;
    int level = 2;
    if (std::fabs(c * sm - s->best_bound) > 0.01 * (std::fabs(c) + 1)) {
      s->heur.level = 2 * s->heur.level + 1 + big;
      level = 2 * h + 1 + 2 * big + (s->ip.nint > 1000 ? 2 : 0);
    } else {
      s->heur.level = 2;
    }
    QVsetModelIntParameter(model, QV_IPARAM_MIP_HEULEVEL, level);
    // The restart runs the tree heuristic through the root loop's entry:
    // no root flag, no passes and no cut level, so no cut is separated
    // against bounds that are not the root's.
    int32_t cut_stop = 0;
    const int cr = divbandb_root_cut_loop(s, std::max(1, s->cuts.root_capacity - s->cuts.rows_used),
                                          std::max(1, s->cuts.extra_capacity - s->cuts.extra_used),
                                          0, 0, s->heur.level, 0, 0, &cut_stop);
    s->heur.level = heu;
    QVsetModelIntParameter(model, QV_IPARAM_MIP_HEULEVEL, h);
    if (cr == QVERR_INTERRUPT) s->stop_reason = BNB_STOP_INTERRUPT;
    node_path_to_root(root, saved, s, nullptr);
    s->tree.current_node = saved;
    if (s->status == BNB_HAS_INCUMBENT) bandb_switch_node(s, 1, nullptr);
    if (s->prune_pending != 0) {
      bandb_prune_active_nodes(s);
      s->prune_pending = 0;
    }
    if (cr != 0) {
      result = cr;
      return Turn::kStop;
    }
    restart_marks.lps_at_restart = s->lp_count;
    restart_marks.restarts += cut_stop != 0 ? 1 : 2;
    loop_start = timer_work_now();
    return Turn::kGoOn;
  }

  // The completion test: the best bound (or the outer bound) is within the
  // relative tolerance of the cutoff objective or the incumbent, or within
  // the absolute tolerance of the incumbent.
  bool complete() const {
    if (s->status != BNB_HAS_INCUMBENT && s->use_cutoff_obj == 0) return false;
    double b = s->best_bound;
    if (s->outer_bound_mode > 1) b = std::max(b, s->outer_bound);
    const double lim = b + s->rel_opt_tol * (std::fabs(b) + 1);
    bool done = false;
    if (s->use_cutoff_obj > 0 && s->cutoff_obj * sm < lim) done = true;
    if (s->status == BNB_HAS_INCUMBENT &&
        (s->incumbent_obj * sm < lim || (s->abs_opt_tol > 0 && s->incumbent_obj < 1e30 &&
                                         std::fabs(b - s->incumbent_obj * sm) < s->abs_opt_tol)))
      done = true;
    return done;
  }

  // The objective-grid shortcut: when the best bound, rounded up to the
  // objective grid, lies a whole grid step above the incumbent (or a user
  // cutoff), the root is worked again once and the objective heuristic
  // may prove the incumbent. The completion test ends the search before
  // the bound gets there, so the test holds only when that one does not.
  Turn grid_shortcut() {
    if (!(s->obj_step_divisor > 0) || multi || !(s->cuts.level_tree & MIPCUT_OBJECTIVE) ||
        s->lp.has_nonlinear != 0)
      return Turn::kGoOn;
    const double rb = bnb_round_bound_to_grid(s, s->best_bound);
    const double so = s->lp.obj_sense;
    bool hit = s->status == BNB_HAS_INCUMBENT &&
               (s->incumbent_obj * so - rb) / s->obj_step_divisor <= -1;
    if (s->use_cutoff_obj > 1 && (s->cutoff_obj * so - rb) / s->obj_step_divisor <= -1)
      hit = true;
    if (!hit || allow_restart == 0 || root_resolve_done) return Turn::kGoOn;
    root_resolve_done = true;
    int32_t done = 0;
    const int rr = bandb_root_resolve(s, &done);
    if (rr != 0) {
      result = rr;
      return Turn::kStop;
    }
    const int32_t here = s->tree.current_node, root = tree_root_of(s);
    if (here >= 0 && here != root) node_path_to_root(here, root, s, nullptr);
    int32_t proved = 0;
    // Each level's sub-solve may take what is left of the search's limit.
    const int32_t secs_left =
        s->has_time_limit
            ? std::max(0, s->time_limit -
                              timer_hundredths(timer_diff(bandb_clock(s), s->start_time)) / 100)
            : -1;
    const int h = bnbheu_objective_heuristic(s, secs_left, -1, &proved);
    if (here >= 0 && here != root) node_path_to_root(root, here, s, nullptr);
    if (h == QVERR_INTERRUPT) {
      result = h;
      s->stop_reason = BNB_STOP_INTERRUPT;
      return Turn::kStop;
    }
    return proved != 0 ? Turn::kFinish : Turn::kGoOn;
  }

  // The next node: chosen by bandb_choose_next_node; a node put back after
  // a benign relaxation failure is branched by pseudo-costs without a new
  // solve and the choice repeats. The working LP then moves to the node,
  // its stored basis is loaded, and the objective grid of its bound is set.
  Turn take_node() {
    load_basis = 0;
    conflict = -1;
    bool had_pending = !nothing_pending(s);
    if (multi && heap_is_empty(active_heap(s)) && nothing_pending(s) && !switch_tree())
      return Turn::kFinish;
    result = bandb_choose_next_node(s, dive_over, &load_basis);
    dive_over = 0;
    if (result != 0) return Turn::kStop;
    if (s->tree.pending_count == 0 && s->active_nodes > 1) ++pass_count;
    if (first_pick || !had_pending) last_strong_count = -1;
    first_pick = false;
    BnbNode* node = node_at(pool, s->tree.current_node);
    if (last_strong_count == -1 && !(node->flags & NODE_MARKED) &&
        s->tree.current_node != tree_root_of(s) && node->nfrac > 0)
      last_strong_count = node->nfrac;

    while (node->flags & NODE_MARKED) {
      int rc = node_path_to_root(s->tree.previous_node, s->tree.current_node, s, nullptr);
      if (rc == 0) rc = node_pick_by_pseudocost(s->tree.current_node, s);
      if (rc != 0) {
        if (can_print(s)) bb_log_text(model, "All active nodes are benign-error flagged.\n");
        s->tree.current_node = s->tree.previous_node;
        result = QVERR_INTERNAL;
        return Turn::kStop;
      }
      --s->active_nodes;
      node_at(pool, s->tree.current_node)->flags &= static_cast<uint8_t>(~NODE_MARKED);
      node_at(pool, s->tree.current_node)->flags |= NODE_INSERTED;
      if (s->active_nodes <= 0) {
        result = QVERR_NUMERIC;
        return Turn::kStop;
      }
      had_pending = !nothing_pending(s);
      result = bandb_choose_next_node(s, 0, &load_basis);
      if (result != 0) return Turn::kStop;
      node = node_at(pool, s->tree.current_node);
    }
    if (traces_on(s)) trace_node(s, node);

    result = node_path_to_root(s->tree.previous_node, s->tree.current_node, s, &conflict);
    if (result != 0) return Turn::kStop;
    if (multi && s->tree.current_node == tree_root_of(s) && s->tree.no_basis == 0) {
      if (!root_basis.empty()) load_root_basis();
    } else if (load_basis != 0 && s->tree.current_node != tree_root_of(s)) {
      int32_t changed = 0;
      bandb_load_node_basis(s, s->tree.current_node, s->work_i32, s->work_f64, 1, &changed);
    }
    grid = ((s->status == BNB_HAS_INCUMBENT || s->use_cutoff_obj > 0) && s->ip.cont_obj_zero != 0 &&
            s->obj_step_divisor >= 1 && s->obj_step_divisor == std::trunc(s->obj_step_divisor))
               ? node_objective_grid(s)
               : 0.0;
    return Turn::kGoOn;
  }

  // The work on the node, repeated while the outcome asks for a re-solve:
  // node presolve, the stop tests, the relaxation, the node rounds, the
  // fixing searches, and the outcome that branches or fathoms the node.
  Turn work_node() {
    int32_t node_solves = 0;
    bool resolving = false;
    last_status = 0;
    for (;;) {
      ++node_solves;
      s->tree.node_bound = node_at(pool, s->tree.current_node)->bound;
      bool infeasible = conflict != -1;
      Turn t = presolve_node(&infeasible);
      if (t != Turn::kGoOn) return t;
      t = node_stop_tests(node_solves);
      if (t != Turn::kGoOn) return t;
      if (node_solves == 1) ++s->branch_count;
      int status = 0;
      solve_relaxation(infeasible, &status);
      NodeRoundCounts counts{};
      const int rr = bandb_node_rounds(s, time_limit, resolving ? 1 : 0, grid, node_solves,
                                       &status, &stop, &counts);
      if (rr != 0) {
        result = rr;
        return Turn::kStop;
      }
      if (counts.leave != 0) return Turn::kGoOn;
      t = fixing_searches(&status, counts);
      if (t != Turn::kGoOn) return t;
      bool resolve = false;
      t = outcome(&status, counts, &resolve);
      if (t != Turn::kGoOn) return t;
      last_status = status;
      if (!resolve) return Turn::kGoOn;
      resolving = true;
      conflict = -1;
    }
  }

  // The node presolve, unless the path switch already found a conflict.
  Turn presolve_node(bool* infeasible) {
    if (*infeasible) return Turn::kGoOn;
    int stop_out = 0;
    const int pr = bandb_node_presolve_driver(s, std::max(100000, 10 * s->lp.ncols), 0, &stop_out);
    if (stop_out != 0) {
      result = stop_out;
      return Turn::kStop;
    }
    if (pr == -1 || pr < 0) *infeasible = true;
    return Turn::kGoOn;
  }

  // The gap tests (bandb_gap_check); its answer BNB_GAP_NO_NEW_INCUMBENT,
  // the time allowed since the last incumbent ran out, stops the search on
  // time.
  int gap_test() {
    double gap = 0;
    int32_t secs = -1;
    const BnbGapAnswer gc = bandb_gap_check(s, &gap, &secs);
    if (gc == BNB_GAP_NO_NEW_INCUMBENT) {
      s->stop_reason = BNB_STOP_TIME;
      result = QVERR_TIME_LIMIT;
      s->lsol_state = 2;
    }
    return gc;
  }

  // Before a node's relaxation: the periodic progress line, the user's
  // interrupt and the time limit, and the gap tests.
  Turn node_stop_tests(int32_t node_solves) {
    if (s->branch_count != 0 && s->branch_count % progress_period == 0 && node_solves == 1) {
      result = bandb_log_progress(s, 0, 0);
      if (result != 0) return Turn::kStop;
    }
    const int p = bandb_check_progress(s, model, time_limit, 5, 1);
    if (p < 0) {
      s->stop_reason = BNB_STOP_INTERRUPT;
      result = QVERR_INTERRUPT;
      return Turn::kStop;
    }
    if (p > 0) {
      s->stop_reason = BNB_STOP_TIME;
      result = QVERR_TIME_LIMIT;
      return Turn::kStop;
    }
    const int gc = gap_test();
    if (gc == 3) return Turn::kStop;
    if (gc != 0) {
      s->stop_reason = 0;
      if (can_print(s)) bb_log_text(model, "\nUser optimality tolerance satisfied.\n");
      s->status = s->status == BNB_HAS_INCUMBENT ? BNB_STOPPED : BNB_STOPPED_NO_INCUMBENT;
      result = 0;
      return Turn::kStop;
    }
    return Turn::kGoOn;
  }

  // The node's relaxation (or its infeasibility), with the last branch's
  // status and objective in the model's MIP record.
  void solve_relaxation(bool infeasible, int* status) {
    if (infeasible) {
      *status = BNB_RELAX_INFEASIBLE;
      if (mip != nullptr) mip->lastBranchStatus = QV_STATUS_INFEASIBLE;
      return;
    }
    int32_t doubtful = 0;
    bandb_solve_relaxation(s, status, time_limit, 4, s->work_f64, 1, &doubtful, 1);
    if (!(s->inner_depth != 0 && s->outer_bound_mode <= 1) && mip != nullptr) {
      const int st = *status;
      // The relaxation statuses that are model statuses pass as they are.
      if (bnb_relax_optimal(st) || st == BNB_RELAX_INFEASIBLE || st == BNB_RELAX_UNBOUNDED ||
          st == BNB_RELAX_CUTOFF)
        mip->lastBranchStatus = st;
      else if (st == BNB_RELAX_DOUBTFUL)
        mip->lastBranchStatus = QV_STATUS_OPTIMUM;
      else if (st == BNB_RELAX_NOT_CONVEX)
        mip->lastBranchStatus = QV_STATUS_SOLVER_ERROR;
      if (bnb_relax_optimal(st)) {
        double o = 0;
        QVgetObjective(model, &o);
        mip->lastBranchObj = o;
      } else if (st == BNB_RELAX_DOUBTFUL) {
        mip->lastBranchObj = s->best_bound * sm;
      }
    }
  }

  // The fixing searches at a solved fractional node, from the heuristics
  // table: the fix-and-propagate search over binary-like columns, or the
  // node sub-search, as the counts of free integers, the node's value
  // against the dive targets and the depth decide. A search that settles
  // the node's subtree makes the node infeasible; the next pick starts
  // afresh unless a sibling at the node's depth waits.
  Turn fixing_searches(int* status, const NodeRoundCounts& counts) {
    BnbheuPhaseContext heu = bnbheu_phase_context(s, s->heur.level);
    heu.lp_status = status;
    heu.node_value =
        *status == BNB_RELAX_DOUBTFUL ? s->best_bound * sm : s->snapshot.objective * sm;
    heu.free_unit_ints = counts.free_unit_ints;
    heu.free_wide_ints = counts.free_wide_ints;
    heu.fixed_unit_ints = counts.fixed_unit_ints;
    heu.binary_like = counts.binary_like;
    heu.dive_target_wide = dive_target_wide;
    heu.dive_target_narrow = dive_target_narrow;
    heu.node_searches = &subsearch_count;
    heu.depth = s->tree.current_node >= 0 ? node_at(pool, s->tree.current_node)->depth : 0;
    bnbheu_run_phase(BnbheuPhase::kNodeFixing, &heu);
    if (heu.err != 0) {
      result = heu.err;
      return Turn::kStop;
    }
    if (heu.found) {
      bool sibling = false;
      for (int32_t i = 0; i < s->tree.pending_count; ++i)
        if (node_at(pool, s->tree.pending_children[i])->depth == heu.depth) sibling = true;
      if (!sibling) first_pick = true;
    }
    return Turn::kGoOn;
  }

  // The node's outcome (bandb_node_outcome): branch, put back, fathom or
  // stop; *resolve when the node's LP is to be solved again.
  Turn outcome(int* status, const NodeRoundCounts& counts, bool* resolve) {
    BnbNode* node = node_at(pool, s->tree.current_node);
    node->flags2 = static_cast<uint8_t>(node->flags2 & ~0x07);
    node->flags2 |= (bnb_relax_optimal(*status) || *status == BNB_RELAX_DOUBTFUL) ? 0x03 : 0x04;
    NodeLoopArgs args{};
    args.weak_count = counts.weak_count;
    args.integral_count = counts.integral_count;
    args.sel_mode = marks.track.mode;
    args.allow_restart = allow_restart;
    args.time_limit = time_limit;
    args.last_strong_count = last_strong_count;
    args.iter_count = iter_count;
    args.pass_count = pass_count;
    const int orc = bandb_node_outcome(s, status, &stop, &args, conflict, 1);
    last_strong_count = args.last_strong_count;
    iter_count = args.iter_count;
    if (args.submip_restart) submip_restart = 1;
    if (args.dive_over) dive_over = 1;
    if (bnb_relax_optimal(*status) && 2 * counts.free_wide_ints + counts.free_unit_ints < 4)
      first_pick = false;
    if (orc != 0 || stop != 0) {
      result = orc;
      return Turn::kStop;
    }
    *resolve = args.resolve != 0;
    return Turn::kGoOn;
  }

  // After the node: the trace mark, the callback, the hand-over to the
  // sub-MIP, the objective cut, the marks of the adaptive rule, the release
  // of a long dive, the node-selection rule, the cutoff switch, the stop
  // tests, and every 1000 turns the least active bound.
  Turn end_of_node() {
    s->tree.node_bound = 1e30;
    if (traces_on(s) && (last_status == BNB_RELAX_INFEASIBLE || last_status == BNB_RELAX_CUTOFF))
      bb_log_format(model, " %s", last_status == BNB_RELAX_INFEASIBLE ? "inf" : "cut");
    if (model->callback != nullptr) {
      if (mip != nullptr) mip->newIpSol = 0;
      // The node's end is reported, not tested: a Ctrl-C stays for the next
      // node's test, which stops the search.
      runctl_report_progress(model, 5, 1);
    }
    if (mip != nullptr) mip->newIpSol = 0;
    if (submip_restart) return Turn::kFinish;
    if ((s->cuts.objcut_flags & OBJCUT_IN_FORCE) &&
        s->obj_step * s->int_tol + s->cuts.objcut_bound < s->best_bound) {
      int changed = 0;
      (void)divbandb_add_objective_cut(s, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0,
                                       s->cuts.level_tree, 0, &changed);
    }
    mark_bound_rise();
    if (release_long_dive() != 0) {
      result = QVERR_NO_MEMORY;
      return Turn::kStop;
    }
    adapt_selection_rule();
    if (s->status == BNB_HAS_INCUMBENT) {
      double v = s->cutoff;
      if (s->use_cutoff_obj != 0) v = std::min(v, s->cutoff_obj * sm);
      v *= sm;
      if (s->tree.switch_cutoff != v) {
        bandb_switch_node(s, 1, nullptr);
        s->tree.switch_cutoff = v;
      }
    }
    const Turn t = end_stop_tests();
    if (t != Turn::kGoOn) return t;
    if (iter_count >= 1000) {
      iter_count = 0;
      bandb_best_active_bound(s);
      period_count += 1000;
      if (period_count >= 10000) {
        period_count = 0;
        bandb_switch_node(s, 1, nullptr);
      }
    }
    return Turn::kGoOn;
  }

  // Rule 4 in best-bound mode: a real rise of the best bound (not a small
  // one among very many active nodes) renews the marks.
  void mark_bound_rise() {
    if (!(s->tree.node_sel_rule == 4 && marks.track.mode == 3)) return;
    const double t = std::max(0.0001, s->rel_opt_tol);
    if (bound_mark < s->best_bound - t * (std::fabs(s->best_bound) + 1)) {
      if (!(s->active_nodes >= 20000 &&
            bound_mark >=
                s->best_bound - std::max(0.01, s->rel_opt_tol) * (std::fabs(s->best_bound) + 1))) {
        marks.track.lps_at_bound_rise = s->lp_count;
        lps_mark = s->lp_count;
        active_mark = s->active_nodes;
        bound_mark = s->best_bound;
      }
    }
  }

  // A long dive (long without a new incumbent, or very long) hands its
  // pending nodes to the heap; nonzero when the heap cannot grow.
  int release_long_dive() {
    if (!(s->tree.dive_length > 100 &&
          ((s->status == BNB_HAS_INCUMBENT && s->lp_count - s->lps_at_last_incumbent > 100) ||
           s->tree.dive_length > 1000)))
      return 0;
    NodeHeap* heap = active_heap(s);
    for (int32_t i = 0; i < s->tree.pending_count; ++i) {
      node_at(pool, s->tree.pending_children[i])->flags &= static_cast<uint8_t>(~NODE_ON_LIST);
      if (heap_insert(heap, s->tree.pending_children[i], pool) != 0) return 1;
    }
    for (int32_t i = 0; i < s->tree.pending_more_count; ++i) {
      node_at(pool, s->tree.pending_more[i])->flags &= static_cast<uint8_t>(~NODE_ON_LIST);
      if (heap_insert(heap, s->tree.pending_more[i], pool) != 0) return 1;
    }
    s->tree.pending_count = 0;
    s->tree.pending_more_count = 0;
    return 0;
  }

  // Out of a dive, the node-selection rule may change mode; a change
  // renews the marks it measures from.
  void adapt_selection_rule() {
    if (!nothing_pending(s)) return;
    const int32_t A = s->active_nodes;
    marks.track.least_active = std::min(marks.track.least_active, A);
    ++marks.track.passes_since_change;
    if (bandb_select_node_rule(s, &marks.track) != 0) {
      bound_mark = s->best_bound;
      active_mark = A;
      lps_mark = s->lp_count;
      marks.track.least_active = A;
      marks.quarter_mark = A > 100 ? A / 4 : (A > 50 ? A / 2 : A);
      marks.track.lps_at_change = s->lp_count;
      if (marks.track.mode == 3) marks.track.use_best_bound_cmp ^= 1;
      ++marks.track.changes;
      marks.track.passes_since_change = 0;
      s->anodes_mark = A;
      marks.track.gap_at_change = std::fabs(s->incumbent_obj - s->best_bound * sm) /
                                  ((std::fabs(s->incumbent_obj) + 1) * 3);
    }
  }

  // After a node: the gap tests, the time limit, and the time allowed
  // since the last incumbent.
  Turn end_stop_tests() {
    const int gc = gap_test();
    if (gc == 3) return Turn::kStop;
    if (gc != 0) {
      bandb_prune_active_nodes(s);
      s->stop_reason = 0;
      if (s->active_nodes > 0) {
        if (can_print(s)) bb_log_text(model, "\nUser optimality tolerance satisfied.\n");
        s->status = s->status == BNB_HAS_INCUMBENT ? BNB_STOPPED : BNB_STOPPED_NO_INCUMBENT;
      }
      result = 0;
      return Turn::kStop;
    }
    if (time_limit != -1) {
      const int32_t E = timer_diff(bandb_clock(s), s->start_time).seconds;
      if (time_limit <= E) {
        s->stop_reason = BNB_STOP_TIME;
        result = QVERR_TIME_LIMIT;
        return Turn::kStop;
      }
    }
    if (s->lsol_time_limit >= 0 && s->lsol_state > 0 &&
        s->lsol_time_limit <=
            timer_hundredths(timer_diff(timer_now(), s->last_incumbent_time)) / 100.0) {
      s->stop_reason = BNB_STOP_TIME;
      result = QVERR_TIME_LIMIT;
      s->lsol_state = 2;
      return Turn::kStop;
    }
    return Turn::kGoOn;
  }

  // The regular end: the active nodes are pruned; with a pending hand-over
  // (and nodes left) the sub-MIP heuristic takes the search from the root
  // and true is returned with its result; otherwise the search is done.
  // Before the hand-over the single-child chain below the root becomes
  // global: every node left lies below it, so its changes hold for every
  // point the fresh solve can still improve with, and it gets the smaller
  // model.
  bool finish() {
    bandb_prune_active_nodes(s);
    if (multi) {
      if (nothing_pending(s) && all_tree_heaps_empty()) submip_restart = 0;
    } else if (heap_is_empty(&s->tree.heap) && nothing_pending(s)) {
      submip_restart = 0;
    }
    if (submip_restart) {
      node_path_to_root(s->tree.current_node, tree_root_of(s), s, nullptr);
      s->tree.current_node = tree_root_of(s);
      bandb_root_chain(s);
      BnbheuPhaseContext heu = bnbheu_phase_context(s, s->heur.level);
      bnbheu_run_phase(BnbheuPhase::kSubmipHandOver, &heu);
      result = heu.err;
      s->tree.node_bound = 1e30;
      return true;
    }
    s->stop_reason = 0;
    result = 0;
    return false;
  }

  bool all_tree_heaps_empty() const {
    for (int32_t t = 0; t < s->tree.ntrees; ++t)
      if (!heap_is_empty(&s->tree.tree_heaps[t])) return false;
    return true;
  }

  // Some tree has nodes left while a tree without nodes has no point: no
  // point of the whole model can be had.
  bool empty_tree_unfinished() const {
    bool some_nodes = false, unfinished = false;
    for (int32_t t = 0; t < s->tree.ntrees; ++t) {
      if (!heap_is_empty(&s->tree.tree_heaps[t]))
        some_nodes = true;
      else if (s->tree.tree_kind[t] != 3 && s->tree.tree_kind[t] != 4)
        unfinished = true;
    }
    return some_nodes && unfinished;
  }

  // Leaving the tree: a stop on a limit that left no node is no stop, the
  // working LP returns to the root, and an exhausted tree closes the best
  // bound at the cutoff or the incumbent.
  int close() {
    s->tree.node_bound = 1e30;
    if (s->stop_reason != 0 && !submip_restart && stop == 0 && result == 0) {
      bandb_prune_active_nodes(s);
      if (!multi && heap_is_empty(&s->tree.heap) && nothing_pending(s)) s->stop_reason = 0;
      if (multi && nothing_pending(s) && (all_tree_heaps_empty() || empty_tree_unfinished()))
        s->stop_reason = 0;
    }
    if (!submip_restart) {
      const int32_t root = tree_root_of(s);
      if (s->tree.current_node != -1 && s->tree.current_node != root && s->ip.nint > 0 &&
          root >= 0) {
        node_path_to_root(s->tree.current_node, root, s, nullptr);
        s->tree.current_node = root;
      } else if (s->work_f64 != nullptr) {
        node_push_bounds_to_lp(s, s->work_f64);
      }
    }
    if (result == 0 && s->active_nodes <= 0) {
      double d = std::max(s->cutoff, s->best_bound);
      if (s->status == BNB_HAS_INCUMBENT)
        d = std::max(d, s->incumbent_obj * sm);
      else if (s->status == BNB_NOTHING_KNOWN && s->use_cutoff_obj > 0)
        d = std::max(d, s->cutoff_obj * sm);
      s->best_bound = std::min(d, s->bound_limit);
    }
    return result;
  }
};

}  // namespace

int bandb_tree_search(BnbState* state, int32_t time_limit, int32_t allow_restart) {
  TreeSearch t(state, time_limit, allow_restart);
  Turn turn = t.start();
  while (turn == Turn::kGoOn) turn = t.turn();
  if (turn == Turn::kFinish && t.finish()) return t.result;
  return t.close();
}
