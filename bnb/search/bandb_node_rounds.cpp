// The node rounds: after a node's relaxation and before its outcome, the
// node's LP is worked in rounds (tight rows, probing (not in a search split
// into trees; below the root for the node's subtree only), the snapshot,
// the cutoff tests, a census of the columns, the fractional columns, the
// candidate checks, cut reactivation, cut passes and the heuristics of the
// node round, ../heur/bnbheu_schedule.cpp); a step that changed the LP
// re-solves it and starts another round.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bnb/cuts/divbandb_reactivate_cuts.h"
#include "bnb/cuts/divbandb_tree_cut_pass.h"
#include "bnb/heur/bnbheu_schedule.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/mip_neighbours.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "mipbase/mip_level_bits.h"
#include "quorv.h"

namespace {

bool solved(int st) { return bnb_relax_optimal(st) || st == BNB_RELAX_DOUBTFUL; }

constexpr int32_t kNodeRoomCap = 100;     // rows a node pass may add
constexpr int32_t kFirstNodePasses = 10;  // passes of the first node's pass
constexpr int32_t kCheapRoom = 1000;      // room of the cheap pass

int32_t model_col_len(const QuorvModel* m, int32_t j) { return m->colLen[j]; }

// Column census of the node: free unit-range and wider integer columns,
// free continuous columns, unit-range integer columns the search has fixed,
// and whether the open columns are binary-like (no wide integer or
// continuous column, and no two free singleton columns in one row).
void column_census(BnbState* s, NodeRoundCounts* out) {
  QuorvModel* m = s->model;
  const int32_t n = s->lp.ncols;
  out->free_unit_ints = out->free_wide_ints = out->free_conts = out->fixed_unit_ints = 0;
  int32_t nsingle = 0;
  int32_t* single = s->work_i32;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t k = s->ip.col_to_int[j];
    const bool one = model_col_len(m, j) == 1;
    if (k < 0) {
      if (s->col_lower[j] == s->col_upper[j]) continue;
      if (one)
        single[nsingle++] = j;
      else
        ++out->free_conts;
      continue;
    }
    const int64_t lo = s->ip.int_lower[k], up = s->ip.int_upper[k];
    if (lo == up) {
      if (s->col_lower[j] == s->col_upper[j] - 1) ++out->fixed_unit_ints;
    } else if (up == lo + 1) {
      ++out->free_unit_ints;
    } else if (one) {
      single[nsingle++] = j;
    } else {
      ++out->free_wide_ints;
    }
  }
  if (s->heur.unfixed_list_ok != 0) {
    out->binary_like = 1;
  } else if (out->free_wide_ints != 0 || out->free_conts != 0) {
    out->binary_like = 0;
  } else {
    out->binary_like = 1;
    int32_t* count = single + nsingle;
    const int32_t mrows = m->numRows;
    if (nsingle + mrows <= s->work_i32_len) {
      std::fill(count, count + mrows, 0);
      for (int32_t q = 0; q < nsingle && out->binary_like; ++q) {
        const int32_t r = m->rowIndex[m->colStart[single[q]]];
        if (++count[r] >= 2) out->binary_like = 0;
      }
    }
  }
}


// What a phase leaves: go on, end the rounds through the closing step, or
// return `ret` at once.
enum class Turn { kGoOn, kExit, kReturn };

// Where a round goes after its candidate checks: re-solve in place, re-solve
// carefully (a doubtful or unusable point), the cut passes, or the end.
enum class Route { kInPlace, kCareful, kCuts, kExit };

// One call of the node rounds: the marks kept between rounds and the
// phases of a round, each a member, in the order a round runs them.
struct NodeRounds {
  BnbState* s;
  QuorvModel* m;
  int32_t time_limit;
  int32_t resolving;
  double grid;
  int32_t node_solves;
  int* status;
  int32_t* stop;
  NodeRoundCounts* out;
  double sm;
  int32_t n;
  bool multi;
  bool at_root;
  int32_t depth;
  const double* model_slacks;

  int32_t retake = 1;
  double bound_entry = 0, cutoff_at_entry = 0;
  int32_t cuts_at_entry = 0;
  int32_t rounds = 0;
  double last_obj = 0;
  int rc = 0;
  int ret = 0;
  int32_t force = 0;
  int32_t fixed_frac = 0;
  int32_t fixed_frac_resolves = 0;  // fresh re-solves for integers fixed at fractions
  int32_t doubtful = 0;
  // The round in process: re-solve in place, or count the round and go on.
  bool advance = false;
  bool in_place = false;

  NodeRounds(BnbState* state, int32_t limit, int32_t resolving_, double grid_,
             int32_t node_solves_, int* status_, int32_t* stop_, NodeRoundCounts* out_)
      : s(state),
        m(state->model),
        time_limit(limit),
        resolving(resolving_),
        grid(grid_),
        node_solves(node_solves_),
        status(status_),
        stop(stop_),
        out(out_) {
    std::memset(out, 0, sizeof(*out));
    sm = s->lp.sense_mult;
    n = s->lp.ncols;
    const int32_t cur = s->tree.current_node;
    multi = s->tree.ntrees > 0 && s->tree.tree_root != nullptr && s->tree.current_tree >= 0;
    at_root = cur == (multi ? s->tree.tree_root[s->tree.current_tree] : s->tree.root_node);
    depth = node_at(&s->tree.pool, cur)->depth;
    bandb_bound_and_cutoff(s, &bound_entry, &cutoff_at_entry);
    cuts_at_entry = bandb_cut_count(s);
    last_obj = bnb_relax_optimal(*status) ? s->snapshot.objective : 0.0;
    model_slacks = m->sol != nullptr ? s->snapshot.slacks : nullptr;
  }

  Turn give(int code) {
    ret = code;
    return Turn::kReturn;
  }

  void resolve() {
    bandb_solve_relaxation(s, status, time_limit, 4, s->work_f64, 1, &doubtful, 1);
  }

  int take() {
    const int r = lp_snapshot_take(&s->snapshot, m, 1, s->work_i32);
    if (r != 0) {
      *stop = 1;
      return r;
    }
    retake = 0;
    return 0;
  }

  // LP changes: rows that have become tight are fixed, and at the root of
  // a single tree a probing round runs (what it finds holds for the whole
  // search, so no node below the root probes: it keeps the bounds its
  // branches gave it); either re-solves the LP.
  Turn lp_changes() {
    if (bandb_fix_tight_rows(s, model_slacks) > 0) {
      resolve();
      retake = 1;
      if (!solved(*status)) return Turn::kExit;
    }
    if (!multi && at_root && (s->prelevel_tree & MIPPRE_LEVEL_PROBING)) {
      if (retake) {
        const int r = take();
        if (r != 0) return give(r);
      }
      int32_t count = 0;
      const int probed = bandb_probe_round(s, 1, 1, &count);
      if (probed != 0) {
        resolve();
        retake = 1;
        if (!solved(*status)) return Turn::kExit;
      }
    }
    return Turn::kGoOn;
  }

  // Snapshot: the pool's inactivity counters, the LP point taken when it
  // changed, and the tight rows of that point.
  Turn take_point() {
    if (s->tree.no_basis == 0 && *status != BNB_RELAX_DOUBTFUL)
      cutpool_update_inactivity_counters(s);
    force = 0;
    if (retake) {
      const int r = take();
      if (r != 0) return give(r);
    }
    bandb_fix_tight_rows(s, model_slacks);
    return Turn::kGoOn;
  }

  // Cutoff tests: the node's objective against the cutoff, and its bound
  // rounded to the objective grid against the incumbent.
  Turn cutoff_tests() {
    if (*status != BNB_RELAX_DOUBTFUL) {
      const double v = s->snapshot.objective * sm;
      if (v > s->cutoff) {
        *status = BNB_RELAX_INFEASIBLE;
        return Turn::kExit;
      }
      if (grid != 0 && s->status == BNB_HAS_INCUMBENT) {
        const double t = node_round_to_objective_step(s, v, grid);
        if (t >= s->incumbent_obj * sm) {
          *status = BNB_RELAX_INFEASIBLE;
          return Turn::kExit;
        }
      }
    }
    return Turn::kGoOn;
  }

  // Integrality scan: the fractional columns of the point; a point without
  // them whose integers sit fractionally on fixed columns is checked as a
  // candidate.
  Turn integrality_scan() {
    out->integral_count = 0;
    int32_t k;
    if (s->tree.no_basis != 0) {
      k = bbipdata_collect_fractional(&s->ip, s->snapshot.x, s->ip.frac_list, &out->weak_count,
                                      &fixed_frac, s->int_tol, s->rel_int_tol);
    } else {
      QVgetBasis(m, s->work_i32, s->work_i32 + n);
      k = bbipdata_list_violations(&s->ip, s->work_i32, s->snapshot.x, s->ip.frac_list,
                                   &out->weak_count, &out->integral_count, &fixed_frac,
                                   s->int_tol, s->rel_int_tol);
    }
    bool decided = false;
    if (k > 0) {
      s->ip.frac_count = k;
      decided = true;
    } else if (*status == BNB_RELAX_DOUBTFUL) {
      s->ip.frac_count = out->integral_count;
      out->integral_count = 0;
      decided = s->ip.frac_count > 0;
    }
    if (!decided) {
      s->ip.frac_count = 0;
      if (fixed_frac > 0) {
        int acc = 0;
        rc = bandb_check_candidate(s, s->snapshot.x, s->snapshot.slacks, s->snapshot.objective,
                                   0, out->weak_count, s->ip.frac_list, &acc, s->work_i32,
                                   s->work_f64);
        // A stop or an error met in the check ends the search at once.
        if (rc != 0) return give(rc);
        if (acc != 0) {
          bandb_switch_node(s, 1, &out->leave);
          const int32_t c0 = s->tree.current_node;
          bandb_prune_active_nodes(s);
          if (s->tree.current_node != c0) out->leave = 1;
          s->prune_pending = 0;
          if (out->leave != 0) return give(rc);
        } else if (fixed_frac_resolves > 0) {
          // A fresh re-solve gave the same point: an integer column whose
          // bounds meet at a fraction leaves the node no integer point.
          *status = BNB_RELAX_INFEASIBLE;
          return Turn::kExit;
        } else if (s->tree.no_basis == 0) {
          s->basis_state = 0;
          force = 1;
          ++fixed_frac_resolves;
        }
        s->ip.frac_count = -1;
      }
    }
    return Turn::kGoOn;
  }

  // Tree flag: whether a fractional column belongs to the tree in process
  // (the single tree always counts).
  int32_t tree_flag() const {
    int32_t flag = 1;
    if (multi && s->ip.frac_count >= 0) {
      const int32_t L = s->ip.frac_count + out->integral_count;
      flag = 0;
      for (int32_t q = 0; q < L; ++q)
        if (s->tree.col_tree[s->ip.frac_list[q]] == s->tree.current_tree + 1) flag = 1;
    }
    return flag;
  }

  // Candidate check: a fractional point is offered to the repair; an
  // accepted one re-solves the node in place unless the node is left.
  Turn candidate_check() {
    if (s->ip.frac_count >= 1 && s->heur.level >= 1) {
      int acc = 0;
      rc = bandb_check_candidate(s, s->snapshot.x, s->snapshot.slacks, s->snapshot.objective,
                                 s->ip.frac_count, out->weak_count, s->ip.frac_list, &acc,
                                 s->work_i32, s->work_f64);
      if (rc != 0) return give(rc);
      if (acc != 0) {
        if (bandb_switch_node(s, 1, &out->leave) == 0) acc = 0;
        const int32_t c0 = s->tree.current_node;
        bandb_prune_active_nodes(s);
        if (s->tree.current_node != c0) out->leave = 1;
        s->prune_pending = 0;
        if (out->leave != 0) return give(rc);
        if (acc != 0) in_place = true;
      }
    }
    return Turn::kGoOn;
  }

  Route route(int32_t flag) const {
    if (in_place || force != 0) return Route::kInPlace;
    if (s->ip.frac_count < 0) return Route::kCareful;
    if (s->ip.frac_count == 0 || flag == 0)
      return *status == BNB_RELAX_DOUBTFUL ? Route::kCareful : Route::kCuts;
    if (*status == BNB_RELAX_DOUBTFUL) return Route::kExit;
    return Route::kCuts;
  }

  // Careful re-solve: from scratch with scaling, then with the other LP
  // method; a third doubtful point makes the relaxation unreliable.
  Turn careful_resolve() {
    if (rounds == 0) {
      s->basis_state = 0;
      if (s->node_scale_mode == 0) s->node_scale_mode = 1;
      bandb_solve_relaxation(s, status, time_limit, 4, s->work_f64, 0, &doubtful, 1);
      retake = 1;
      advance = true;
    } else if (rounds == 1) {
      s->node_scale_mode = 2;
      s->basis_state = 0;
      const int32_t top = s->top_opt;
      s->top_opt = 3;
      resolve();
      s->top_opt = top;
      retake = 1;
      advance = true;
    } else {
      *status = BNB_RELAX_UNRELIABLE;
      return Turn::kExit;
    }
    return Turn::kGoOn;
  }

  // Cuts: violated pool cuts come back and the LP is re-solved in place;
  // without them, the cut passes.
  Turn cuts() {
    int32_t pool = 0;
    cutpool_get_count(s->model, &pool, nullptr);
    std::vector<int32_t> listed(static_cast<size_t>(pool) + 1);
    const int32_t re =
        divbandb_reactivate_violated_cuts(s, s->snapshot.x, &rc, listed.data(), pool);
    if (re > 0) {
      if (rc != 0) return give(rc);
      in_place = true;
      return Turn::kGoOn;
    }
    return cut_passes();
  }

  // Cut passes: at the root while it is re-solved, the root cut pass until
  // the objective stalls; in the tree, the tree cut pass where the node
  // qualifies, else clique disaggregation and the enumeration heuristic.
  Turn cut_passes() {
    bool skip_tree_cuts = false;
    if (s->ip.frac_count >= 1) {
      if (s->cuts.level_top != 0 && at_root && resolving != 0 && node_solves < 5)
        return root_cut_pass();
      if (rounds > 0) return Turn::kExit;
      skip_tree_cuts = s->ip.frac_count <= 5 && depth >= s->cuts.depth;
    } else {
      skip_tree_cuts = rounds > 0 || depth >= s->cuts.depth;
    }
    if (!skip_tree_cuts && tree_cuts_qualify()) return tree_cut_pass();
    return clique_disaggregation();
  }

  Turn root_cut_pass() {
    const double o = s->snapshot.objective;
    if (rounds > 0 && std::fabs(o - last_obj) <= 0.01 * (std::fabs(last_obj) + 1))
      return Turn::kExit;
    last_obj = o;
    return cut_pass(0);
  }

  // Rooms of the node passes: what is left of the cut capacities, at least
  // 20 and at most 100 rows.
  int32_t row_room() const {
    return std::min(std::max(s->cuts.root_capacity - s->cuts.rows_used, 20), kNodeRoomCap);
  }
  int32_t extra_room() const { return s->cuts.extra_capacity - s->cuts.extra_used; }

  // A cut pass (0 the first node's pass at the root's cut level, 1 the
  // tree's pass with objective cuts); the round goes on when it changed the
  // LP.
  Turn cut_pass(int32_t in_tree) {
    rc = 0;
    int32_t rows = 0, disagg = 0;
    const int r =
        in_tree == 0
            ? divbandb_tree_cut_pass(s, &rows, &disagg, row_room(), extra_room(),
                                     std::min(s->cuts.max_pass_top, kFirstNodePasses),
                                     s->cuts.level_top, &rc, status, 1)
            : divbandb_tree_cut_pass_with_objective_cuts(s, &rows, &disagg, row_room(),
                                                         extra_room(), s->cuts.max_pass_tree,
                                                         s->cuts.level_tree, &rc, status);
    if (rc != 0) return give(rc);
    if (r == 0) return Turn::kExit;
    retake = 0;
    advance = true;
    return Turn::kGoOn;
  }

  // Whether a tree node gets a cut pass: room in the tree's cut budget, a
  // node that is not binary-like and small, near the cutoff only when
  // shallow, shallow or on the cut frequency near the best bound, and with
  // its LP objective still at the node's bound.
  bool tree_cuts_qualify() const {
    const double o = s->snapshot.objective;
    const double B = s->best_bound * sm;
    const double cap = std::max(10.0, std::trunc((s->cuts.tree_base + s->lp.nrows) *
                                                 s->cuts.add_per_tree));
    return !at_root && s->cuts.level_tree != 0 && s->cuts.max_pass_tree > 0 &&
           cuts_at_entry - s->cuts.tree_base < cap &&
           (out->free_unit_ints > 13 || out->binary_like == 0) &&
           (std::fabs(cutoff_at_entry - o) > 1e-5 * (std::fabs(cutoff_at_entry) + 1) ||
            depth < 3) &&
           ((depth < s->cuts.depth && s->own_lp_count < 100000) ||
            (s->cuts.freq != 0 && depth % s->cuts.freq == 0 &&
             std::fabs(B - o) < 0.001 * (std::fabs(o) + 1)) ||
            (2 * depth < 3 * s->cuts.depth && std::fabs(B - o) < 1e-6 * (std::fabs(o) + 1))) &&
           (s->inner_depth == 0 || s->outer_bound_mode > 1) &&
           (std::fabs(node_at(&s->tree.pool, s->tree.current_node)->bound * sm - o) <
            1e-4 * (std::fabs(o) + 1)) &&
           (std::fabs(cutoff_at_entry - o) > 0.001 * (std::fabs(cutoff_at_entry) + 1) ||
            std::fabs(B - o) < 0.1 * (std::fabs(o) + 1));
  }

  Turn tree_cut_pass() {
    s->cuts.node_depth = depth;
    return cut_pass(1);
  }

  // Clique disaggregation: only in the tree and in a node's first round;
  // when it adds nothing, the heuristics of the round.
  Turn clique_disaggregation() {
    if (rounds > 0 || at_root) return Turn::kExit;
    s->cuts.node_depth = depth;
    rc = 0;
    int32_t rows = 0, disagg = 0;
    const int r = divbandb_tree_clique_disaggregation_pass(
        s, &rows, &disagg, kCheapRoom, kCheapRoom, 1, s->cuts.level_tree, &rc, status);
    if (r != 0) {
      if (rc != 0) return give(rc);
      retake = 1;
      advance = true;
      return Turn::kGoOn;
    }
    if (rc != 0) return give(rc);
    return round_heuristics();
  }

  // The heuristics of the round; the LP is re-solved after a heuristic
  // that acted, and the round goes on when it added rows.
  Turn round_heuristics() {
    int32_t added = 0;
    BnbheuPhaseContext heu = bnbheu_phase_context(s, s->heur.level);
    heu.cuts_added = &added;
    heu.lp_status = status;
    heu.depth = depth;
    heu.free_unit_ints = out->free_unit_ints;
    heu.doubtful = &doubtful;
    bnbheu_run_phase(BnbheuPhase::kNodeRound, &heu);
    if (heu.ran == 0) return Turn::kExit;
    rc = heu.err;
    if (rc != 0) return give(rc);
    if (!heu.lp_changed || added == 0) return Turn::kExit;
    retake = 1;
    advance = true;
    return Turn::kGoOn;
  }

  // Round end: a point changed in place is re-solved, a counted round goes
  // on while the LP stays solved; anything else ends the rounds.
  Turn round_end() {
    if (in_place) {
      retake = 1;
      resolve();
      if (!solved(*status)) return Turn::kExit;
      return Turn::kGoOn;
    }
    if (advance) {
      ++rounds;
      if (!solved(*status)) return Turn::kExit;
      return Turn::kGoOn;
    }
    return Turn::kExit;
  }

  // One round; kGoOn starts the next.
  Turn round() {
    advance = false;
    in_place = false;
    Turn t = lp_changes();
    if (t == Turn::kGoOn) t = take_point();
    if (t == Turn::kGoOn) t = cutoff_tests();
    if (t != Turn::kGoOn) return t;
    column_census(s, out);
    t = integrality_scan();
    if (t != Turn::kGoOn) return t;
    const int32_t flag = tree_flag();
    t = candidate_check();
    if (t != Turn::kGoOn) return t;
    switch (route(flag)) {
      case Route::kInPlace: in_place = true; break;
      case Route::kCareful: t = careful_resolve(); break;
      case Route::kCuts: t = cuts(); break;
      case Route::kExit: return Turn::kExit;
    }
    if (t != Turn::kGoOn) return t;
    return round_end();
  }

  // Closing step: the error met, else the slack pool cuts deactivated below
  // the strong-branching depth.
  int close() {
    if (rc != 0) return rc;
    if (s->nonlinear == 0 && depth > s->tree.strong_branch_level &&
        (s->inner_depth == 0 || s->outer_bound_mode > 1) && bnb_relax_optimal(*status))
      divbandb_deactivate_slack_cuts(s);
    return 0;
  }
};

}  // namespace

int bandb_node_rounds(BnbState* state, int32_t time_limit, int32_t resolving, double grid,
                      int32_t node_solves, int* status, int32_t* stop, NodeRoundCounts* out) {
  NodeRounds r(state, time_limit, resolving, grid, node_solves, status, stop, out);
  if (!solved(*status)) return r.close();
  Turn t = Turn::kGoOn;
  while (t == Turn::kGoOn) t = r.round();
  return t == Turn::kReturn ? r.ret : r.close();
}
