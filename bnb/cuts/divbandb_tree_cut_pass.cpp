// Cut passes at tree nodes. They reuse the root's machinery (workspace,
// preparation, one call of the cut-pass loop) with the tree's parameters and
// a smaller room.
//
// Scope of the cuts: the pool keeps no subtree per cut, so every cut filed
// here must hold at every node. In the tree the separators therefore run
// inside a TreeCutView: they read the bounds the tree search began with
// (and the right-hand sides net of the columns fixed there), and of the
// node only its LP point. Bound changes the separators propose are applied
// at the node afterwards; they follow from those bounds and valid cuts, so
// they hold at the node too. Tableau cuts, which read the node's basis
// against the node's bounds, do not run under the view.
#include "bnb/cuts/divbandb_tree_cut_pass.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_binary_row.h"
#include "bnb/cuts/divbandb_cliques.h"
#include "bnb/cuts/divbandb_columns.h"
#include "bnb/cuts/divbandb_cut_pass_loop.h"
#include "bnb/cuts/divbandb_disaggregation.h"
#include "bnb/cuts/divbandb_objective_cut.h"
#include "bnb/cuts/divbandb_objective_group_cuts.h"
#include "bnb/cuts/divbandb_onebin_cut.h"
#include "bnb/cuts/divbandb_pass_context.h"
#include "bnb/cuts/divbandb_prepare_workspace.h"
#include "bnb/cuts/divbandb_reactivate_cuts.h"
#include "bnb/cuts/divbandb_tighten_bounds.h"
#include "bnb/cuts/divbandb_tree_bounds.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/heur/bnbheu_schedule.h"
#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/search/mip_neighbours.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bb_format.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "mipbase/mip_level_bits.h"
#include "quorv.h"

namespace {

// The same floor serves the cut-pass loop, the row families and the clique separator, so a change
// here moves the acceptance of cuts in all of them. The objective cuts called below are not given
// it.
constexpr double kViolationFloor = 0.0055625;
// Enters only the sizes of the loop's work arrays in PassArrays::build; the number of cuts a pass
// may file is governed by room instead.
constexpr int32_t kPerPassCap = 100;
// Multiplies the feasibility tolerance when pool cuts are brought back in the cheap pass: with
// feas_tol at 1e-6 the pool is searched with a tolerance of 1e-3.
constexpr double kCheapReactivateFactor = 1000.0;

// The status of the pool call is not looked at; c starts at 0, so a call that writes nothing reads
// as an empty pool.
int32_t pool_count_of(QuorvModel* model) {
  int32_t c = 0;
  cutpool_get_count(model, &c, nullptr);
  return c;
}

// The state's limit on rows plus pool cuts; 0 none.
int32_t row_limit(const BnbState* s) {
  // Zero and negative settings both become 0, so callers need to test only for a positive limit.
  return s->tree.basis_row_limit > 0 ? s->tree.basis_row_limit : 0;
}

// Trips one short of the limit. With L = 100 and 60 LP rows, 39 pool cuts give 99 >= 99 and the
// limit counts as reached, while 38 give 98 and there is still room.
bool row_limit_reached(const BnbState* s, int32_t k) {
  const int32_t L = row_limit(s);
  return L > 0 && k + s->lp.nrows >= L - 1;
}

// In the tree a cut may only rest on the tree's recorded bounds: even at
// the tree's first node the search may have narrowed the bounds since (by
// fixings that hold for better points only, or for a subtree).
bool needs_view(const BnbState* s) { return s->in_tree != 0; }

// In the tree without recorded bounds nothing can be derived that holds
// everywhere.
bool no_sound_bounds(const BnbState* s) { return needs_view(s) && s->cuts.tree_bounds == nullptr; }

// Besides the print level, this requires a main search and an installed log dispatch, so sub-MIP
// passes stay silent at every level.
bool can_log(const BnbState* s, int32_t least) {
  return s->print_level >= least && s->is_sub_mip == 0 && s->model->logDispatch != nullptr;
}

// Tests for nonzero entries, not for a positive sum, so a single family with an entry is enough to
// make the statistics worth printing.
bool any_counted(const CutFamilyCounts& c) {
  for (int i = 0; i < CUT_FAMILY_COUNT; ++i)
    if (c.count[i] != 0) return true;
  return false;
}

// These two codes mean the run is ending rather than that a step failed; run_pass then leaves out
// its printing and its statistics, and the node re-solve passes them on through err.
bool stopped(int code) { return code == QVERR_INTERRUPT || code == QVERR_TIME_LIMIT; }

// The arrays of one pass: workspace, slot and the loop's work arrays.
struct PassArrays {
  CutWorkspace ws{};
  bool built = false;
  std::vector<int32_t> slot_index, iwork;
  std::vector<double> slot_value, dwork;
  // Its index and value pointers aim into slot_index and slot_value, so those vectors must not be
  // resized after build(), and the struct must stay where its users hold its address.
  BestCutSlot holder{};
  ~PassArrays() {
    if (built) divbandb_cut_workspace_free(&ws);
  }
  // 1, or 0 when memory ran out. A family that reads only the workspace and
  // the cut slot (the cheap cliques) asks for no loop work arrays: they are
  // at least a thousand entries each, many times a small model's size, and
  // cleared on every call.
  int build(BnbState* s, int32_t room, bool loop_work = true) {
    // Set before the init call, so the destructor also frees a workspace whose init failed part of
    // the way. Without a call of build() nothing is freed.
    built = true;
    if (divbandb_cut_workspace_init(&ws, s, room) != 1) return 0;
    // Widened to 64 bits so that the sums and doublings below are formed without 32-bit overflow.
    const int64_t n = s->lp.ncols, m = s->lp.nrows, k = pool_count_of(s->model), r = room;
    const int64_t c = kPerPassCap;
    try {
      // Room for an entry per column, row, pool cut and cut still to come. With r = 50, k = 10, m
      // = 100 and n = 200 the slot holds 362 entries.
      slot_index.assign(static_cast<size_t>(r + k + m + n + 2), 0);
      slot_value.assign(slot_index.size(), 0.0);
      holder.index = slot_index.data();
      holder.value = slot_value.data();
      holder.capacity = static_cast<int32_t>(slot_index.size());
      // iwork and dwork stay empty on this path, so a caller passing false must not hand out
      // pointers or lengths taken from them.
      if (!loop_work) return 1;
      // The loop's int and double work: the sizes of the node pass, and never
      // below what the root's call hands it.
      const int64_t root_len = std::max(n + m + k + r + 1, 1000 + m + k + r + 1);
      const int64_t ilen = m + 2 * n + std::max(2 * (r + k + m), 8 * c + 6) + 2;
      const int64_t dlen = n + m + 2 * c + std::max(2 * n, 2 * (r + k + m)) + 15;
      // One length serves both arrays. With n = 200, m = 100, k = 10, r = 50 and c = 100, root_len
      // is 1161, ilen is 100 + 400 + 806 + 2 = 1308 and dlen is 915, so both get 1308 entries.
      const int64_t len = std::max({root_len, ilen, dlen});
      iwork.assign(static_cast<size_t>(len), 0);
      dwork.assign(static_cast<size_t>(len), 0.0);
    } catch (const std::bad_alloc&) {
      // Whatever was allocated before the failure is released by the destructor, so the caller
      // only has to report the lack of memory.
      return 0;
    }
    return 1;
  }
};

// What differs between the two node passes.
struct PassKind {
  bool with_objective;  // the pass with objective cuts
  // Nonzero lets the plain pass try the after-loop families, switch to another node after adding
  // cuts, and print. The objective pass passes 0 and takes its own branch in each of those places.
  int32_t last;         // the plain pass's last flag
};

// Runs heuristics if asked, grows the pool, prepares the workspace and makes one call of the
// cut-pass loop; if that files no new cut, the after-loop families get a turn. The tail restores
// the state, may switch nodes, and books the counts. The early returns leave *disagg_cuts as the
// caller set it, so it needs a value beforehand.
int run_pass(BnbState* s, int32_t* cuts_added, int32_t* disagg_cuts, int32_t room,
             int32_t allowance, int32_t pass_limit, int32_t cut_level, int* err, int* lp_status,
             PassKind kind) {
  QuorvModel* model = s->model;
  *err = 0;
  *cuts_added = 0;
  int32_t disagg = 0;
  const int32_t k0 = pool_count_of(model);
  // Only a room of exactly 0 ends the pass here. A negative room goes on as 0: the heuristics and
  // the loop still get their call, but the pool is not grown.
  if (row_limit_reached(s, k0) || room == 0 || no_sound_bounds(s)) return 0;
  room = std::max(room, 0);
  // room is handed out by address and may change on the way, so the amount granted is kept apart:
  // it sizes the pool growth and decides whether the pool is trimmed at the end.
  const int32_t granted = room;

  if (kind.with_objective) {
    // The heuristics on the node's point first.
    BnbheuPhaseContext heu = bnbheu_phase_context(s, s->heur.level);
    // The heuristics work on the pass's own room, and the workspace is later built for whatever
    // they leave of it.
    heu.room = &room;
    heu.cuts_added = cuts_added;
    heu.lp_status = lp_status;
    bnbheu_run_phase(BnbheuPhase::kNodeCutPass, &heu);
    if (heu.err != 0) {
      *err = heu.err;
      return 0;
    }
    // A positive result ends the pass before the pool is grown or any array is made, so there is
    // nothing to undo.
    if (heu.result > 0) return 1;
  }

  if (granted > 0) {
    const int rc = cutpool_grow(model, granted, 0);
    if (rc != 0) {
      *err = rc;
      return 0;
    }
  }
  CutFamilyCounts counts{};
  if (s->ip.nint == 0) return 1;
  std::unique_ptr<PassArrays> arr;
  try {
    // Held on the heap so that it can be released by reset() before the state's work arrays grow
    // at the end. It is declared before the view, so on an early return the view, which points at
    // arr->ws, is destroyed first.
    arr = std::make_unique<PassArrays>();
  } catch (const std::bad_alloc&) {
    *err = QVERR_NO_MEMORY;
    return 0;
  }
  if (arr->build(s, room) == 0) {
    *err = QVERR_NO_MEMORY;
    return 0;
  }
  int32_t bound_changes = 0, node_result = 0, reactivated = 0;
  bool looped = false;
  // Taken before the depth is raised for the view and given back once separation is over. The view
  // is constructed before the raise, so running out of memory there leaves the state's depth
  // untouched.
  const int32_t saved_depth = s->cuts.node_depth;
  const bool view_on = needs_view(s);
  std::unique_ptr<TreeCutView> view;
  if (view_on) {
    try {
      view = std::make_unique<TreeCutView>(s, &arr->ws);
    } catch (const std::bad_alloc&) {
      *err = QVERR_NO_MEMORY;
      return 0;
    }
    // Under the view a single-column cut stays a cut: as a bound it would
    // land in the tree's copies.
    s->cuts.node_depth = std::max(saved_depth, 1);
  }
  double gap = 0.0;
  int32_t secs = -1;
  // Separation is skipped when either test reports that the node or the search has nothing more to
  // gain. err then stays 0 and control falls through to the same restoring and booking steps.
  if (bandb_bound_reaches_cutoff(s) == 0 && bandb_gap_check(s, &gap, &secs) == 0) {
    int32_t gub_rows = 0, knap_rows = 0;
    if (view_on)
      view->enter();
    else
      divbandb_net_row_rhs(s, s->col_lower, s->col_upper, arr->ws.row_rhs);
    // The workspace must be prepared from the bounds the separators will read later, hence the
    // view is entered before this call in the tree, and the net right-hand sides are filled first
    // at the root.
    int perr = divbandb_prepare_workspace(s, &arr->ws, s->snapshot.x, &gub_rows, &knap_rows);
    // Left at once, because the loop starts with the node's arrays in place and enters the view by
    // itself through the hooks around each stretch of separation.
    if (view_on) view->leave();
    if (perr == 0) {
      looped = true;
      // The reserve is the allowance clamped to 0..room: an allowance of 80 with room 50 gives 50,
      // and an allowance of -1 gives 0.
      int32_t pass_counter = 0, time_out = 0, reserve = std::max(0, std::min(allowance, room));
      int32_t added = 0;
      CutPassLoopArgs a{};
      a.cuts_added = &added;
      a.cuts_removed = nullptr;
      a.disagg_cuts = &disagg;
      a.room = &room;
      a.reserve = &reserve;
      a.bound_changes = &bound_changes;
      a.pass_counter = &pass_counter;
      a.pass_limit = pass_limit;
      a.cut_level = cut_level;
      a.agg_limit = s->cuts.agg_lim_tree;
      a.heu_level = -s->heur.level;
      a.gub_rows = gub_rows;
      a.knap_rows = knap_rows;
      a.counts = &counts;
      a.ws = &arr->ws;
      a.iwork = arr->iwork.data();
      a.dwork = arr->dwork.data();
      a.work_len = static_cast<int32_t>(std::min(arr->iwork.size(), arr->dwork.size()));
      a.node_result = &node_result;
      a.holder = &arr->holder;
      a.start = bandb_clock(s);
      a.work_start = timer_work_now();
      a.time_out = &time_out;
      a.tableau_allowed = view_on ? 0 : 1;
      // Caps the setting at one for a node: 5 becomes 1, while 0 and negative values pass
      // unchanged.
      a.max_nonimp = std::min(s->cuts.max_nonimp_pass, 1);
      a.lp_status = lp_status;
      a.floor = kViolationFloor;
      a.reactivated = &reactivated;
      a.tableau_cap = -1;
      a.budget = -1;
      a.stop_reason = nullptr;
      a.repeat_flag = 0;
      a.gub_allowed = 0;
      a.warn_time = 1;
      a.start_room = -1;
      a.start_pool = -1;
      a.log = kind.with_objective ? 0 : kind.last;
      // At the root the hooks stay null from the zero-initialised arguments. The view is passed as
      // a bare pointer, so it must outlive the loop call.
      if (view_on) {
        a.view_enter = &TreeCutView::enter_hook;
        a.view_leave = &TreeCutView::leave_hook;
        a.view = view.get();
      }
      int32_t stop_reason = 0;
      a.stop_reason = &stop_reason;
      const Timestamp t0 = a.start;
      perr = divbandb_cut_pass_loop(s, &a);
      s->cuts.hundredths += timer_hundredths(timer_diff(bandb_clock(s), t0));
      *cuts_added = added;
    }
    *err = perr;
    // However the loop came back, the node's arrays have to be in place before the families below
    // run, since they work on the node's LP.
    if (view_on) view->leave();
    const bool gate = divbandb_objective_gate(s);
    // This reads the loop's own count; reactivated cuts are added to *cuts_added only further
    // down, so a pass that merely reactivated cuts can still try these families.
    if (looped && *err == 0 && *cuts_added == 0 && gate &&
        (kind.with_objective || kind.last != 0) &&
        (!kind.with_objective || *lp_status != BNB_RELAX_DOUBTFUL)) {
      // node_depth is still the raised one here. In the tree a saved depth of 0 has become 1, so
      // top is 0; it is 1 only for the plain pass outside the tree at depth 0.
      const int32_t top = kind.with_objective ? 0 : (s->cuts.node_depth == 0 ? 1 : 0);
      NodePassCall pass{room, cut_level, cuts_added, &disagg, false,
                        err,  lp_status, top,        &node_result, &counts};
      const CutFamilyTable table = divbandb_cut_family_table();
      for (int32_t i = 0; i < table.count && *err == 0; ++i) {
        const CutFamilyRow& f = table.rows[i];
        if (!divbandb_cut_family_due(f, CUT_STAGE_NODE_AFTER_LOOP, cut_level)) continue;
        // Checked between families, so a family that has started runs to its end and the cuts it
        // filed are kept.
        if (bandb_time_is_up(s)) break;
        CutFamilyCall call{};
        call.row = &f;
        call.lp_row = -1;
        call.node_pass = &pass;
        (void)f.run(s, &call);
      }
    }
    *cuts_added += reactivated;
    // Set by the loop or by the objective family; it overrides whatever status the last LP solve
    // left, because the node has been shown to hold nothing further.
    if (node_result != 0) *lp_status = BNB_RELAX_INFEASIBLE;
  }
  s->cuts.node_depth = saved_depth;
  // The view holds the address of arr->ws, so it has to go before arr.reset(), and the node switch
  // below must find the state's own arrays.
  view.reset();

  // A bound change alone counts as success for the plain pass, though no cut was filed. The
  // objective pass ignores this value and forms its own at the end.
  int ret = (*cuts_added > 0 || bound_changes > 0) ? 1 : 0;
  // Only a plain pass with last set, new cuts, an incumbent and a usable LP status may leave the
  // node for another one; the relaxation is then solved again for the node moved to.
  if (!kind.with_objective && *err == 0 && *cuts_added > 0 && kind.last != 0 &&
      s->status == BNB_HAS_INCUMBENT && (*lp_status == 1 || *lp_status == 2)) {
    int32_t dead = 0;
    const int moved = bandb_switch_node(s, 1, &dead);
    if (moved > 0) {
      int st = 0;
      int32_t doubtful = 0;
      bandb_solve_relaxation(s, &st, s->has_time_limit ? s->time_limit : -1, 4, s->work_f64, 0,
                             &doubtful, 0);
      *lp_status = st;
      // Replaces the stored point, which belonged to the node just left. With other statuses the
      // old snapshot stays.
      if (st == 1 || st == 2) (void)lp_snapshot_take(&s->snapshot, model, 1, s->work_i32);
      if (stopped(st)) *err = st;
    }
    ret = moved > 0 ? 1 : ret;
  }
  if (!stopped(*err)) {
    // The objective pass needs print level 4 for the table and the plain pass level 3. At exactly
    // level 3 the objective pass writes a progress line instead; can_log(s, 2) there adds the
    // tests for sub-MIPs and the log dispatch.
    const bool print = kind.with_objective ? can_log(s, 4) : (kind.last != 0 && can_log(s, 3));
    if (kind.with_objective && *cuts_added > 0 && *err == 0 && s->print_level == 3 && can_log(s, 2))
      *err = bandb_log_progress(s, 0, 20);
    if (*cuts_added > 0 && any_counted(counts)) {
      if (print) {
        bb_log_text(model, "\n");
        divbandb_print_cut_statistics(&counts, model);
      }
      if (s->is_sub_mip == 0) divbandb_accumulate_cut_statistics(&counts, model);
    }
  }
  *disagg_cuts = disagg;
  // Includes the reactivated cuts, since they take up rows of the LP like new ones.
  s->cuts.rows_used += *cuts_added;
  s->cuts.extra_used += disagg;
  s->cuts.disagg_total += disagg;
  // The pass's memory is given back before the state's arrays are grown below.
  arr.reset();
  if (granted > 0) (void)cutpool_trim(model);
  // Pool cuts and rows may have increased, so the state's arrays must follow. An earlier error
  // skips this and is therefore not overwritten.
  if (*err == 0 && bandb_grow_work_arrays(s) != 0) *err = QVERR_NO_MEMORY;
  if (kind.with_objective) return *cuts_added > 0 || *lp_status == BNB_RELAX_INFEASIBLE ? 1 : 0;
  return ret;
}

}  // namespace

bool divbandb_objective_gate(const BnbState* s) {
  // An integral objective opens the gate by itself. Otherwise a positive step is needed and the
  // in-force flag must be clear, so with the flag set and obj_step = 1 the gate stays closed
  // unless obj_integral is nonzero.
  return ((s->cuts.objcut_flags & OBJCUT_IN_FORCE) == 0 && s->obj_step > 0.0) ||
         s->ip.obj_integral != 0;
}

int divbandb_tree_cut_pass(BnbState* s, int32_t* cuts_added, int32_t* disagg_cuts, int32_t room,
                           int32_t allowance, int32_t pass_limit, int32_t cut_level, int* err,
                           int* lp_status, int32_t last) {
  return run_pass(s, cuts_added, disagg_cuts, room, allowance, pass_limit, cut_level, err,
                  lp_status, PassKind{false, last});
}

int divbandb_tree_cut_pass_with_objective_cuts(BnbState* s, int32_t* cuts_added,
                                               int32_t* disagg_cuts, int32_t room,
                                               int32_t allowance, int32_t pass_limit,
                                               int32_t cut_level, int* err, int* lp_status) {
  // With last fixed at 0 this variant never switches nodes, and its after-loop families run
  // because with_objective is set.
  return run_pass(s, cuts_added, disagg_cuts, room, allowance, pass_limit, cut_level, err,
                  lp_status, PassKind{true, 0});
}

namespace {

// A pass over ws in the tree reads the tree's bounds (the view, entered
// here; none at the root) with single-column cuts kept as cuts;
// *saved_depth gets the cut depth to give back after it.
std::unique_ptr<TreeCutView> enter_view(BnbState* s, CutWorkspace* ws, int32_t* saved_depth) {
  *saved_depth = s->cuts.node_depth;
  // The depth has been saved already, so callers can restore it without asking whether a view
  // exists.
  if (!needs_view(s)) return nullptr;
  auto view = std::make_unique<TreeCutView>(s, ws);
  s->cuts.node_depth = std::max(*saved_depth, 1);
  view->enter();
  return view;
}

// A row of a split search that reaches into another tree is left alone.
bool other_tree(const BnbState* s, const NodeRowsCall& c, int32_t k) {
  if (!c.multi) return false;
  // Tree marks are compared with current_tree plus one: while tree 2 is searched, each column of
  // the row must carry 3. A single column with another mark, 0 included, rejects the row.
  for (int32_t e = 0; e < k; ++e)
    if (s->tree.col_tree[c.cols[e]] != s->tree.current_tree + 1) return true;
  return false;
}

bool unit_int(const BnbState* s, const NodeRowsCall& c, int32_t k) {
  for (int32_t e = 0; e < k; ++e) {
    const int32_t j = c.cols[e];
    // The width has to be exactly 1, not the bounds 0 and 1: an integer column in [3, 4]
    // qualifies, one fixed at [1, 1] does not. One such column is enough for the row.
    if (s->ip.col_to_int[j] >= 0 && c.upper[j] - c.lower[j] == 1.0) return true;
  }
  return false;
}

}  // namespace

CutRunResult divbandb_node_plant_location_rows(BnbState* s, CutFamilyCall* call) {
  NodeRowsCall& c = *call->node_rows;
  const RowClassLists& lists = s->cuts.row_lists;
  const int32_t m = s->lp.nrows;
  // The room is tested again for each row because the separators raise *c.added through the shared
  // context. The function's result carries no news; the caller measures the growth of that
  // counter.
  for (int32_t q = 0; q < lists.plant_count && *c.added < c.room; ++q) {
    const RowCutPair& p = lists.plant_rows[q];
    // The row index is checked against the current row count before it is used to read the row or
    // its right-hand side.
    if (p.cuts < 0 || p.row >= m) continue;
    const int32_t k = divbandb_signed_row(s, p.row, c.lower, c.upper, 1, c.cols, c.coefs);
    if (k == 0 || other_tree(s, c, k)) continue;
    // Rows whose coefficients are all 1 or -1 are passed over: 3x - y - z goes on to the
    // separator, x + y - z does not.
    bool non_unit = false;
    for (int32_t e = 0; e < k; ++e)
      if (std::fabs(c.coefs[e]) != 1.0) non_unit = true;
    if (!non_unit) continue;
    int32_t found = 0;
    c.ctx->limit = c.room;
    (void)divbandb_separate_plant_location(s, c.ctx, p.row, k, c.cols, c.coefs, c.row_rhs[p.row],
                                           &found);
  }
  return CUT_RUN_NOTHING;
}

CutRunResult divbandb_node_disaggregation_rows(BnbState* s, CutFamilyCall* call) {
  NodeRowsCall& c = *call->node_rows;
  const RowClassLists& lists = s->cuts.row_lists;
  const int32_t n = s->lp.ncols, m = s->lp.nrows;
  std::vector<int32_t> bounding(static_cast<size_t>(n) + 1, 0);
  std::vector<double> bounding_value(static_cast<size_t>(n) + 1, 0.0);
  // Collected once for the whole family, since the bounds, the point and the right-hand sides stay
  // the same while its rows are walked.
  divbandb_collect_binary_bounds(s, c.lower, c.upper, c.x, c.row_rhs, bounding.data(),
                                 bounding_value.data(), nullptr);
  for (int32_t q = 0; q < lists.disagg_count && *c.added < c.room; ++q) {
    const RowCutPair& p = lists.disagg_rows[q];
    if (p.cuts < 0 || p.row >= m) continue;
    const int32_t cls = s->lp.row_type[p.row];
    // The last class qualifies only when the model's own right-hand side is zero within tolerance.
    // That test uses the stored value, not the one net of fixed columns, so fixings do not change
    // which rows are taken.
    const bool take = cls == RC_DISAGG || cls == RC_DISAGG_EXACT || cls == RC_DISAGG_LOOSE ||
                      (cls == RC_BIN_MIN_TIGHT && std::fabs(s->model->rhs[p.row]) < s->zero_tol);
    if (!take) continue;
    double beta = 0.0;
    const int32_t k =
        divbandb_oriented_row(s, p.row, c.lower, c.upper, c.row_rhs, c.cols, c.coefs, &beta);
    if (k == 0 || other_tree(s, c, k) || !unit_int(s, c, k)) continue;
    const int32_t before = *c.added;
    const int rc = divbandb_disaggregation_cut_for_row(s, c.added, c.room, kViolationFloor, k,
                                                       c.cols, c.coefs, beta, c.x, c.lower,
                                                       c.upper, nullptr, c.row_rhs,
                                                       bounding.data());
    // The separator raises *c.added directly, so its share is the difference. It is booked before
    // the test of rc, so cuts filed ahead of a stop are still counted.
    c.counts->count[CUTF_DISAGG] += *c.added - before;
    if (rc == -1) break;
  }
  return CUT_RUN_NOTHING;
}

CutRunResult divbandb_node_mixed_rows(BnbState* s, CutFamilyCall* call) {
  NodeRowsCall& c = *call->node_rows;
  const RowClassLists& lists = s->cuts.row_lists;
  const int32_t m = s->lp.nrows;
  for (int32_t q = 0; q < lists.mixed_count && *c.added < c.room; ++q) {
    const int32_t r = lists.mixed_rows[q];
    if (r >= m) continue;
    double beta = 0.0;
    const int32_t k = divbandb_oriented_row(s, r, c.lower, c.upper, c.row_rhs, c.cols, c.coefs,
                                            &beta);
    if (k == 0 || other_tree(s, c, k) || !unit_int(s, c, k)) continue;
    int32_t nbin = 0;
    for (int32_t e = 0; e < k; ++e)
      if (divbandb_is_binary_column(s, c.lower, c.upper, c.cols[e])) ++nbin;
    // Exactly one binary under the bounds in use: a row with none or with two is skipped. Because
    // the bounds are the tree's in the tree, a column the node has fixed still counts as binary
    // here.
    if (nbin != 1) continue;
    const int32_t before = *c.added;
    (void)divbandb_separate_onebin(s, beta, k, c.cols, c.coefs, 1.0, c.out, c.lower, c.upper, c.x,
                                   kViolationFloor, c.added, c.room, c.row_rhs, c.ctx->dscratch,
                                   c.ctx->dscratch_len, c.ctx->iscratch, c.ctx->iscratch_len);
    // These cuts are booked under the disaggregation family, so the printed counts do not tell
    // them apart.
    c.counts->count[CUTF_DISAGG] += *c.added - before;
  }
  return CUT_RUN_NOTHING;
}

// Its cuts clear the columns' used-in-cut marks after it.
CutRunResult divbandb_node_disaggregation_columns(BnbState* s, CutFamilyCall* call) {
  NodeRowsCall& c = *call->node_rows;
  if (s->cuts.row_lists.disagg_count <= 0 || *c.added >= c.room) return CUT_RUN_NOTHING;
  int32_t found = 0;
  c.ctx->limit = c.room;
  (void)divbandb_separate_disaggregation(s, c.ctx, &found);
  if (s->lp.col_flags != nullptr)
    for (int32_t j = 0; j < s->lp.ncols; ++j)
      s->lp.col_flags[j] = static_cast<int16_t>(s->lp.col_flags[j] & ~BB_COL_USED_IN_CUT);
  return CUT_RUN_NOTHING;
}

// Runs the families of the node-rows stage over the classified rows. The counts are added to what
// the caller already holds in *cuts_added and *disagg_cuts, so both must be initialised. Lack of
// memory for the arrays gives 0, the same as finding no cut.
int divbandb_node_row_family_cuts(BnbState* s, int32_t* cuts_added, int32_t* disagg_cuts,
                                  int32_t room, int32_t cut_level) {
  if ((cut_level & (MIPCUT_PLANT | MIPCUT_DISAGG)) == 0 || s->lp.row_type == nullptr ||
      s->lp.row_matrix == nullptr || s->snapshot.x == nullptr || room <= 0 || no_sound_bounds(s))
    return 0;
  const RowClassLists& lists = s->cuts.row_lists;
  // Empty lists are caught before PassArrays::build, which allocates and clears arrays sized by
  // the whole model.
  if (lists.plant_count + lists.disagg_count + lists.mixed_count == 0) return 0;
  PassArrays arr;
  if (arr.build(s, room) == 0) return 0;
  int32_t saved_depth = 0;
  std::unique_ptr<TreeCutView> view = enter_view(s, &arr.ws, &saved_depth);
  // In the tree, entering the view has already provided the net right-hand sides; computing them
  // here from the node's bounds would make the cuts depend on the node.
  if (view == nullptr) divbandb_net_row_rhs(s, s->col_lower, s->col_upper, arr.ws.row_rhs);
  const double* x = s->snapshot.x;
  // Read after enter_view, which redirects the workspace's bound pointers. Taken earlier, they
  // would show the node's bounds to the separators.
  const double* lower = arr.ws.lower;
  const double* upper = arr.ws.upper;
  const int32_t n = s->lp.ncols;
  const bool multi = s->tree.ntrees > 0 && s->tree.col_tree != nullptr && s->tree.current_tree >= 0;
  std::vector<int32_t> cols(static_cast<size_t>(n) + 1);
  std::vector<double> coefs(cols.size()), out(cols.size());
  CutFamilyCounts counts{};
  int32_t added = 0;
  int32_t gub_rows = 0, knap_rows = 0;
  // A failed preparation skips the families but not the leaving of the view and the restoring of
  // the depth below.
  const bool prepared = divbandb_prepare_workspace(s, &arr.ws, x, &gub_rows, &knap_rows) == 0;
  CutPassContext ctx{};
  ctx.ws = &arr.ws;
  ctx.counts = &counts;
  ctx.holder = &arr.holder;
  ctx.x = x;
  ctx.threshold = kViolationFloor;
  ctx.second_tol = kViolationFloor;
  ctx.floor = kViolationFloor;
  ctx.limit = room;
  ctx.cut_level = cut_level;
  ctx.added = &added;
  // The first n + 1 entries are kept out of the separators' scratch. With n = 200 and 1308
  // entries, 1107 remain; build() always makes the arrays longer than n + 1.
  ctx.dscratch = arr.dwork.data() + n + 1;
  ctx.dscratch_len = static_cast<int32_t>(arr.dwork.size()) - n - 1;
  ctx.iscratch = arr.iwork.data() + n + 1;
  ctx.iscratch_len = static_cast<int32_t>(arr.iwork.size()) - n - 1;
  NodeRowsCall rows{&ctx,    x,           lower,        upper,      arr.ws.row_rhs, room,
                    &added,  &counts,     cols.data(),  coefs.data(), out.data(),  multi};
  int32_t disagg = 0;
  if (prepared) {
    const CutFamilyTable table = divbandb_cut_family_table();
    for (int32_t i = 0; i < table.count; ++i) {
      const CutFamilyRow& f = table.rows[i];
      if (!divbandb_cut_family_due(f, CUT_STAGE_NODE_ROWS, cut_level)) continue;
      if (bandb_time_is_up(s)) break;
      CutFamilyCall call{};
      call.row = &f;
      call.lp_row = -1;
      call.node_rows = &rows;
      const int32_t before = added;
      (void)f.run(s, &call);
      // The family's return value is dropped; what it filed is read from the change in added, and
      // the rule flag decides whether that also counts as disaggregation.
      if ((f.rules & CUT_RULE_COUNTS_DISAGG) != 0) disagg += added - before;
    }
  }
  // Must come before the pending bounds are applied: inside the view they would land in the tree's
  // copies instead of the node's bounds.
  if (view != nullptr) view->leave();
  s->cuts.node_depth = saved_depth;
  // The pending bounds of the families hold at every node; apply them here.
  if (arr.holder.bound_count > 0) (void)divbandb_tighten_column_bounds(s, &arr.holder, nullptr);
  *cuts_added += added;
  *disagg_cuts += disagg;
  if (added > 0 && s->is_sub_mip == 0) divbandb_accumulate_cut_statistics(&counts, s->model);
  return added > 0 ? 1 : 0;
}

CutRunResult divbandb_cheap_row_families(BnbState* s, CutFamilyCall* call) {
  NodePassCall& c = *call->node_pass;
  return divbandb_node_row_family_cuts(s, c.added, c.disagg, c.room, c.cut_level) != 0
             ? CUT_RUN_TAKEN
             : CUT_RUN_NOTHING;
}

CutRunResult divbandb_cheap_cliques(BnbState* s, CutFamilyCall* call) {
  NodePassCall& c = *call->node_pass;
  if (c.room <= 0 || no_sound_bounds(s)) return CUT_RUN_NOTHING;
  // The pass's arrays and the view cost many times what the separator does
  // on a model without a conflict graph: they are made only when it can run.
  const int32_t depth = needs_view(s) ? std::max(s->cuts.node_depth, 1) : s->cuts.node_depth;
  // depth is the value enter_view would set, so this early test and the separator itself judge the
  // same depth.
  if (!divbandb_clique_cuts_can_start(s, depth)) return CUT_RUN_NOTHING;
  PassArrays arr;
  if (arr.build(s, c.room, false) == 0) return CUT_RUN_NOTHING;
  int32_t saved_depth = 0;
  std::unique_ptr<TreeCutView> view = enter_view(s, &arr.ws, &saved_depth);
  const int32_t c0 = *c.added;
  (void)divbandb_clique_cuts(s, c.added, kViolationFloor, c.room, arr.ws.lower, arr.ws.upper,
                             s->snapshot.x, &arr.holder, s->cuts.node_depth);
  if (view != nullptr) view->leave();
  s->cuts.node_depth = saved_depth;
  if (arr.holder.bound_count > 0) (void)divbandb_tighten_column_bounds(s, &arr.holder, nullptr);
  // Only filed cuts count as taken. Bounds tightened from the holder alone do not, and so do not
  // by themselves make the caller solve the LP again.
  return *c.added > c0 ? CUT_RUN_TAKEN : CUT_RUN_NOTHING;
}

CutRunResult divbandb_cheap_objective_cuts(BnbState* s, CutFamilyCall* call) {
  NodePassCall& c = *call->node_pass;
  if (!divbandb_objective_gate(s)) return CUT_RUN_NOTHING;
  // A copy, so that what the objective cuts use up is not taken from the room of the families
  // after them.
  int32_t obj_room = c.room;
  int result = 0, placed = 0;
  const int rc =
      divbandb_objective_cuts(s, c.added, &obj_room, &result, &placed, c.lp_status, c.cut_level, 0);
  if (rc != 0) *c.err = rc;
  // The cheap pass supplies neither counts nor node_result, so infeasibility goes straight into
  // the LP status.
  if (result < 0) *c.lp_status = BNB_RELAX_INFEASIBLE;
  return placed != 0 ? CUT_RUN_TAKEN : CUT_RUN_NOTHING;
}

// Writes through counts and node_result without a test, so it belongs to run_pass, which supplies
// both; the cheap pass hands over null for them.
CutRunResult divbandb_node_objective_cuts(BnbState* s, CutFamilyCall* call) {
  NodePassCall& c = *call->node_pass;
  int32_t obj_room = c.room;
  int result = 0, placed = 0;
  const int32_t before = *c.added;
  *c.err = divbandb_objective_cuts(s, c.added, &obj_room, &result, &placed, c.lp_status,
                                   c.cut_level, c.objective_top);
  c.counts->count[CUTF_OBJ] += *c.added - before;
  if (result < 0) *c.node_result = 1;
  return *c.added > before ? CUT_RUN_TAKEN : CUT_RUN_NOTHING;
}

// Brings back violated pool cuts, then tries the cheap families in table order, and solves the
// relaxation once at the end if anything changed. Returns 1 whenever something changed, even if
// the growth of the work arrays or the solve reports an error.
int divbandb_tree_clique_disaggregation_pass(BnbState* s, int32_t* cuts_added, int32_t* second,
                                             int32_t room, int32_t room2, int32_t flag,
                                             int32_t cut_level, int* err, int* lp_status) {
  (void)room2;
  (void)flag;
  QuorvModel* model = s->model;
  *err = 0;
  const int32_t k = pool_count_of(model);
  bool changed = false;
  int32_t added = 0, disagg = 0;
  if (k > 0 && s->snapshot.x != nullptr) {
    const int32_t most = s->lp.nrows + s->lp.ncols;
    std::vector<int32_t> list(static_cast<size_t>(std::max(k, 1)));
    int32_t count = 0;
    // list holds k entries and the last but one argument caps the result at min(nrows + ncols, k),
    // so the pool cannot write past its end. Violation is measured at the node's point.
    if (cutpool_list_violated_inactive_cuts(model, s->snapshot.x, s->col_lower, s->col_upper,
                                            list.data(), &count, std::min(most, k),
                                            kCheapReactivateFactor * s->feas_tol) == 0 &&
        count > 0) {
      // Shortens the list in place and may leave nothing, hence the second test of count before
      // activating.
      count = divbandb_keep_component_cuts(s, list.data(), count);
      if (count > 0) {
        *err = cutpool_activate_cuts(model, count, list.data());
        changed = true;
        // Reactivated cuts count as added, so families carrying the unless-added rule are skipped
        // after any reactivation.
        added += count;
      }
    }
  }
  NodePassCall pass{room, cut_level, &added, &disagg, changed,
                    err,  lp_status, 0,      nullptr, nullptr};
  // Uses the pool count from the start of the pass, so cuts filed by an earlier family do not
  // close the limit for a later one.
  const bool below_limit = !row_limit_reached(s, k);
  const CutFamilyTable table = divbandb_cut_family_table();
  for (int32_t i = 0; i < table.count && *err == 0; ++i) {
    const CutFamilyRow& f = table.rows[i];
    if (!divbandb_cut_family_due(f, CUT_STAGE_NODE_CHEAP, cut_level)) continue;
    if ((f.rules & CUT_RULE_BELOW_ROW_LIMIT) != 0 && !below_limit) continue;
    // Earlier table rows take precedence: once one reports cuts taken, or a pool cut was
    // reactivated, the families with this rule are passed over.
    if ((f.rules & CUT_RULE_UNLESS_CHANGED) != 0 && pass.changed) continue;
    if ((f.rules & CUT_RULE_UNLESS_ADDED) != 0 && added != 0) continue;
    CutFamilyCall call{};
    call.row = &f;
    call.lp_row = -1;
    call.node_pass = &pass;
    if (f.run(s, &call) == CUT_RUN_TAKEN) pass.changed = true;
  }
  changed = pass.changed;
  *cuts_added = added;
  *second = disagg;
  s->cuts.rows_used += added;
  if (!changed) return 0;
  // The arrays have to fit the enlarged LP before the solve below, which is handed s->work_f64.
  if (bandb_grow_work_arrays(s) != 0) {
    *err = QVERR_NO_MEMORY;
    return 1;
  }
  int st = 0;
  int32_t doubtful = 0;
  bandb_solve_relaxation(s, &st, s->has_time_limit ? s->time_limit : -1, 4, s->work_f64, 1,
                         &doubtful, 1);
  *lp_status = st;
  // Other statuses are left for the caller to read from *lp_status; only an ending run or lack of
  // memory becomes an error.
  if (stopped(st) || st == QVERR_NO_MEMORY) *err = st;
  return 1;
}
