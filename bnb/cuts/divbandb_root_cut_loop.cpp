// The cut generation of the root node: room in the pool, the heuristics on
// the root LP, the plant-location and disaggregation pass, and calls of the
// cut-pass loop until a call brings no progress, with the per-family cut
// statistics printed and published at the end.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_cut_pass_loop.h"
#include "bnb/cuts/divbandb_disaggregation_pass.h"
#include "bnb/cuts/divbandb_pass_context.h"
#include "bnb/cuts/divbandb_pool_propagate.h"
#include "bnb/cuts/divbandb_prepare_workspace.h"
#include "bnb/cuts/divbandb_tree_bounds.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/heur/bnbheu_schedule.h"
#include "bnb/search/bandb_probe.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/search/mip_neighbours.h"
#include "bnb/search/search_lp.h"
#include "clib/base/cutpool.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bb_format.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "quorv.h"

int bandb_classify_root_rows(BnbState* state);

namespace {

constexpr double kViolationFloor = 0.0055625;
constexpr int32_t kPerPassCap = 1000;
constexpr int32_t kPerPassCapBigGub = 100;
constexpr int32_t kBigGubGroup = 5000;
constexpr int32_t kRowFlagCutLoop = 8;

bool can_log(const BnbState* s, int32_t least) {
  return s->print_level >= least && s->is_sub_mip == 0 && s->model->logDispatch != nullptr;
}

bool any_counted(const CutFamilyCounts& c) {
  for (int i = 0; i < CUT_FAMILY_COUNT; ++i)
    if (c.count[i] != 0) return true;
  return false;
}

// Publishes the statistics of the record and clears it.
void publish(BnbState* s, CutFamilyCounts* counts) {
  if (!any_counted(*counts)) return;
  if (can_log(s, 3)) {
    bb_log_text(s->model, "\n");
    divbandb_print_cut_statistics(counts, s->model);
  }
  if (s->is_sub_mip == 0) divbandb_accumulate_cut_statistics(counts, s->model);
  *counts = CutFamilyCounts{};
}

// The rows' right-hand sides less the contributions of fixed columns.

int32_t pool_count_of(QuorvModel* model) {
  int32_t c = 0;
  cutpool_get_count(model, &c, nullptr);
  return c;
}

// The cut statistics published before the tree heuristic runs between
// calls, so that its sub-solves start from a clean record.
struct PublishBeforeRuns {
  BnbState* s;
  CutFamilyCounts* counts;
  static void call(void* data) {
    auto* p = static_cast<PublishBeforeRuns*>(data);
    publish(p->s, p->counts);
  }
};

struct Arrays {
  CutWorkspace ws{};
  std::vector<int32_t> iwork;
  std::vector<double> dwork;
  std::vector<int32_t> slot_index;
  std::vector<double> slot_value;
  bool built = false;
  ~Arrays() { release(); }
  void release() {
    if (built) divbandb_cut_workspace_free(&ws);
    built = false;
  }
  // 1, or 0 when memory ran out.
  int build(BnbState* s, int32_t room) {
    release();
    built = true;
    if (divbandb_cut_workspace_init(&ws, s, room) != 1) return 0;
    const size_t len = static_cast<size_t>(s->lp.ncols) + s->lp.nrows + pool_count_of(s->model) +
                       std::max(room, 0) + 1;
    iwork.assign(std::max<size_t>(len, 1000 + len - s->lp.ncols), 0);
    dwork.assign(iwork.size(), 0.0);
    slot_index.assign(static_cast<size_t>(s->lp.ncols) + s->lp.nrows + 2, 0);
    slot_value.assign(slot_index.size(), 0.0);
    return 1;
  }
};

}  // namespace

int divbandb_root_cut_loop(BnbState* s, int32_t room, int32_t disagg_allowance,
                           int32_t pass_limit, int32_t cut_level, int32_t heu_level,
                           int32_t root_flag, int32_t disagg_allowed, int32_t* stop) {
  QuorvModel* model = s->model;
  const int32_t n = s->lp.ncols;
  const int32_t m = s->lp.nrows;
  *stop = 0;
  int err = 0;
  room = std::max(room, 0);
  const int32_t granted = room;
  const bool logical = model->lnzIntsAdded > 0 ||
                       (s->user_model != nullptr && s->user_model->lnzIntsAdded > 0);
  // Rows linearized from logical operators hold big-M rows met only within
  // a tolerance; cuts derived from them may cut off feasible points.
  if (logical) cut_level = 0;
  int32_t cuts_added = 0, disagg_cuts = 0;
  const int32_t start_pool = pool_count_of(model);
  // The disaggregation pass's cuts join the statistics of the loop.
  CutFamilyCounts pass_counts{};

  // The heuristics' context, kept across the phases of this call.
  BnbheuPhaseContext heu = bnbheu_phase_context(s, heu_level);
  heu.room = &room;
  heu.cuts_added = &cuts_added;
  heu.disagg_allowance = disagg_allowance;

  if (root_flag == 0) {
    // A restart in the tree: its heuristic only, with no room for rows.
    int32_t no_room = 0, no_cuts = 0;
    heu.room = &no_room;
    heu.cuts_added = &no_cuts;
    bnbheu_run_phase(BnbheuPhase::kTreeRestart, &heu);
    if (heu.err != 0) return heu.err;
    if (can_log(s, 2)) bb_log_text(model, "\n");
    return 0;
  }

  // The bounds the root's passes derive are judged by this search's cutoff.
  struct AuditSearch {
    const BnbState* before;
    explicit AuditSearch(const BnbState* st) : before(divbandb_set_audit_search(st)) {}
    ~AuditSearch() { divbandb_set_audit_search(before); }
  } audit_search(s);
  if (room > 0) {
    err = cutpool_grow(model, room, 0);
    if (err != 0) return err;
  }
  if (s->ip.nint == 0) return 0;
  // The plant-location and disaggregation pass runs once, before the loop.
  if (room > 0 && disagg_allowed != 0) {
    int32_t result = 0;
    const int rc = divbandb_disaggregation_pass(s, &cuts_added, &disagg_cuts,
                                                std::min(room, disagg_allowance), cut_level,
                                                &pass_counts, &result, heu_level >= 1 ? 1 : 0);
    if (rc != 0 && rc != QVERR_NOT_AVAILABLE) return rc;
    if (result != 0) {
      *stop = result;
      return 0;
    }
    room -= cuts_added;
  }

  Arrays arr;
  if (arr.build(s, room) == 0) return QVERR_NO_MEMORY;
  BestCutSlot holder{};
  holder.index = arr.slot_index.data();
  holder.value = arr.slot_value.data();
  holder.capacity = static_cast<int32_t>(arr.slot_index.size());

  // The heuristics on the root LP.
  bnbheu_run_phase(BnbheuPhase::kRootLp, &heu);
  if (heu.leave) {
    if (heu.err != 0) return heu.err;
    *stop = heu.result;
    return 0;
  }
  err = heu.err;
  // A stop code or a result word ends the loop at its first test.
  if (heu.result != 0) *stop = heu.result;
  bool lp_changed = heu.lp_changed;
  if (!lp_changed && err == 0) {
    int32_t dead = 0;
    if (bandb_switch_node(s, 1, &dead) != 0) lp_changed = true;
  }

  int32_t pass_counter = 0, calls = 0, repeat_flag = 0, removed = 0;
  CutFamilyCounts counts = pass_counts;
  int32_t per_pass_cap = kPerPassCap;
  if (s->ip.cut_words[1] > kBigGubGroup) per_pass_cap = kPerPassCapBigGub;
  (void)per_pass_cap;
  const Timestamp call_start = timer_now();
  const int32_t own_cut_time = s->cut_time_limit;

  for (;;) {
    double gap = 0;
    int32_t secs = -1;
    if (bandb_bound_reaches_cutoff(s) != 0) *stop = 2;
    if (err != 0 || *stop != 0) break;
    if (bandb_gap_check(s, &gap, &secs) != 0) break;
    if (lp_changed) {
      lp_changed = false;
      int st = 0;
      int32_t doubtful = 0;
      bandb_solve_relaxation(s, &st, s->has_time_limit ? s->time_limit : -1, 4, s->work_f64, 0,
                             &doubtful, 1);
      if (st == 1 || st == 2) {
        (void)lp_snapshot_take(&s->snapshot, model, 1, s->work_i32);
        // Probing on the new point: what it finds at the root holds for the
        // whole search, and the LP is solved again over the narrower bounds.
        if (s->is_sub_mip == 0) {
          const int probed = bandb_probe_round(s, 1, 1, nullptr);
          if (probed < 0) {  // the root's bounds admit no point
            *stop = 1;
            break;
          }
          if (probed != 0) {
            bandb_solve_relaxation(s, &st, s->has_time_limit ? s->time_limit : -1, 4,
                                   s->work_f64, 0, &doubtful, 1);
            if (st == 1 || st == 2) (void)lp_snapshot_take(&s->snapshot, model, 1, s->work_i32);
          }
        }
      }
      if (st == BNB_RELAX_CUTOFF || st == BNB_RELAX_INFEASIBLE) {
        *stop = 1;
        break;
      }
      if (st == QVERR_INTERRUPT || st == QVERR_TIME_LIMIT) {
        err = st;
        break;
      }
      if (st != 1 && st != 2) break;
      bandb_update_best_bound(s, s->snapshot.objective * s->lp.sense_mult, nullptr, -1, 0, 0);
      if (bandb_bound_reaches_cutoff(s) != 0) {
        *stop = 2;
        break;
      }
    }
    // Rows: right-hand sides net of fixed columns, classes of the rows.
    if (bandb_classify_root_rows(s) != 0) {
      err = QVERR_INTERNAL;
      break;
    }
    divbandb_net_row_rhs(s, s->col_lower, s->col_upper, arr.ws.row_rhs);
    if (s->is_sub_mip == 0 && bandb_restart_test(s, 0) != 0) break;
    int32_t gub_rows = 0, knap_rows = 0;
    err = divbandb_prepare_workspace(s, &arr.ws, s->snapshot.x, &gub_rows, &knap_rows);
    if (err != 0) break;
    // Tableau cap and time budget of this call.
    int32_t tableau_cap = 100, budget = -1;
    if (calls == 0 && heu_level >= 2) {
      tableau_cap = 10;
      budget = 10 * std::max(timer_hundredths(s->lp_time_max), 10);
    }
    if (s->is_sub_mip != 0) tableau_cap = 3;
    // Cut time limit of this call.
    bool limit_changed = false;
    const int32_t secs_left =
        s->has_time_limit
            ? s->time_limit - timer_hundredths(timer_diff(bandb_clock(s), s->start_time)) / 100
            : -1;
    if (s->is_sub_mip == 0) {
      if (own_cut_time < 0 && s->has_time_limit && secs_left >= 2) {
        s->cut_time_limit = std::max(secs_left / 2, 1);
        limit_changed = true;
      }
    } else if (s->has_time_limit && secs_left >= 2) {
      int32_t v = std::max(secs_left / 10, 1);
      if (own_cut_time > 0 && own_cut_time < v) v = own_cut_time;
      s->cut_time_limit = v;
      limit_changed = true;
    }
    int32_t added_in = cuts_added - removed;
    int32_t reserve = std::max(0, std::min(disagg_allowance - disagg_cuts, room));
    int32_t bound_changes = 0, node_result = 0, time_out = 0, reactivated = 0, stop_reason = 0;
    int lp_status = 1;
    CutPassLoopArgs a{};
    a.cuts_added = &added_in;
    a.cuts_removed = &removed;
    a.disagg_cuts = &disagg_cuts;
    a.room = &room;
    a.reserve = &reserve;
    a.bound_changes = &bound_changes;
    a.pass_counter = &pass_counter;
    a.pass_limit = pass_limit;
    a.cut_level = cut_level;
    a.agg_limit = s->agg_cut_lim_top;
    a.heu_level = heu_level;
    a.gub_rows = gub_rows;
    a.knap_rows = knap_rows;
    a.counts = &counts;
    a.ws = &arr.ws;
    a.iwork = arr.iwork.data();
    a.dwork = arr.dwork.data();
    a.work_len = static_cast<int32_t>(arr.iwork.size());
    a.node_result = &node_result;
    a.holder = &holder;
    a.start = bandb_clock(s);
    a.work_start = timer_work_now();
    a.time_out = &time_out;
    a.tableau_allowed = 1;
    a.max_nonimp = s->max_nonimp_cut_pass;
    a.lp_status = &lp_status;
    a.floor = kViolationFloor;
    a.reactivated = &reactivated;
    a.tableau_cap = tableau_cap;
    a.budget = budget;
    a.stop_reason = &stop_reason;
    a.repeat_flag = repeat_flag;
    a.gub_allowed = 1;
    a.warn_time = limit_changed ? 0 : 1;
    a.start_room = granted;
    a.start_pool = start_pool;
    a.log = 1;
    const double cutoff_start = s->cutoff;
    const Timestamp iter_start = a.start;
    err = divbandb_cut_pass_loop(s, &a);
    if (limit_changed) {
      if (time_out != 0) time_out = 0;
      s->cut_time_limit = own_cut_time;
    }
    cuts_added = added_in + removed;
    if (stop_reason != 1) repeat_flag = 1;
    s->cut_hundredths += timer_hundredths(timer_diff(bandb_clock(s), iter_start));
    if (node_result != 0) {
      *stop = node_result;
      break;
    }
    if (bandb_gap_check(s, &gap, &secs) != 0) break;
    if (s->status == BNB_HAS_INCUMBENT && s->cutoff < cutoff_start) {
      int32_t dead = 0;
      (void)bandb_switch_node(s, 1, &dead);
    }
    if (err == QVERR_INTERRUPT || err == QVERR_TIME_LIMIT) break;
    if (err != 0) break;
    if (s->is_sub_mip == 0 && bandb_restart_test(s, 0) != 0) break;
    // The heuristics between calls.
    bool progress = false, tree_found_now = false;
    PublishBeforeRuns before{s, &counts};
    heu.calls = calls;
    heu.last_stop_reason = stop_reason;
    heu.time_out = time_out;
    heu.before_runs = PublishBeforeRuns::call;
    heu.before_runs_data = &before;
    bnbheu_run_phase(BnbheuPhase::kBetweenCutCalls, &heu);
    if (heu.lp_changed) progress = tree_found_now = lp_changed = true;
    err = heu.err;
    if (heu.result != 0) *stop = heu.result;
    if (err != 0 || *stop != 0) break;
    // The pool propagation with deletion and tightening.
    int32_t word = 0;
    const int pr = divbandb_propagate_pool_cuts(s, 1, 1, &word, &room);
    if (pr < 0) {
      *stop = 1;
      break;
    }
    if (pr > 0) progress = true;
    // Fixed columns leave the pool's cuts while the root's bounds hold.
    {
      std::vector<int32_t> cstat(static_cast<size_t>(n) + model->numRows + pool_count_of(model) + 1, 0);
      if (SearchLp(model).get_basis(cstat.data(), cstat.data() + n) == 0)
        (void)cutpool_drop_fixed_columns(model, pool_count_of(model), s->col_lower,
                                         s->col_upper, cstat.data(), 1);
    }
    heu.tree.cuts_at_last = cuts_added;
    // Repeat decision.
    if (time_out != 0) break;
    ++calls;
    const int32_t q = s->ip.nint;
    const int32_t c = s->fixed_int_count;
    int32_t c2 = 0;
    for (int32_t k = 0; k < q; ++k) {
      const int32_t j = s->ip.int_list[k];
      if (s->col_lower[j] == s->col_upper[j]) ++c2;
    }
    const bool narrow =
        (2 * c > q && (s->active_nodes < 1000 || s->active_nodes > 5000) && s->lp_count < 1000) ||
        (5 * c > q && q - c2 > 5);
    if (narrow && budget < 0 && stop_reason == 0) break;
    if (stop_reason < 0) break;
    if (!progress && budget < 0) break;
    if (pass_counter >= pass_limit) break;
    if (n < 5 * m || room == 0 || stop_reason != 0 || budget >= 0 || tree_found_now) continue;
    break;
  }
  (void)call_start;
  if (err != QVERR_INTERRUPT && err != QVERR_TIME_LIMIT) publish(s, &counts);
  s->cut_rows_used += cuts_added;
  s->cut_disagg_total += disagg_cuts;
  if (can_log(s, 2)) bb_log_text(model, "\n");
  for (int32_t i = 0; i < m; ++i)
    s->lp.row_flags[i] = static_cast<int16_t>(s->lp.row_flags[i] & ~kRowFlagCutLoop);
  if (granted > 0) (void)cutpool_trim(model);
  (void)m;
  return err;
}
