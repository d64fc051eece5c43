// The cut-pass loop. Every array it uses is lent by the caller; every cut
// goes into the model's pool through the filing door of the separators.
#include "bnb/cuts/divbandb_cut_pass_loop.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/cuts/cardgub2_cut_pass.h"
#include "bnb/cuts/cutpool_mip.h"
#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_objective_cut.h"
#include "bnb/cuts/divbandb_reactivate_cuts.h"
#include "bnb/cuts/divbandb_resolve_after_cuts.h"
#include "bnb/cuts/divbandb_separation_stages.h"
#include "bnb/cuts/divbandb_tableau_cuts.h"
#include "bnb/cuts/divbandb_tighten_bounds.h"
#include "bnb/cuts/divbandb_tree_bounds.h"
#include "bnb/cuts/divbandb_variable_bounds.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/heur/bnbheu_schedule.h"
#include "bnb/search/bandb_probe.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/search/mip_neighbours.h"
#include "bnb/search/search_lp.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "clib/base/query_solution.h"
#include "clib/base/qverr.h"
#include "mipbase/bb_format.h"
#include "mipbase/bblpdata_terms.h"
#include "mipbase/cut_arith.h"
#include "mipbase/mip_level_bits.h"
#include "quorv.h"

namespace {

// Starting violation threshold of a call, raised to the caller's floor when that is higher. Passes
// that find nothing lower it toward the floor, and passes that make progress may raise it again,
// though not above 0.1.
constexpr double kThresholdStart = 0.25;
constexpr double kSecondTolStart = 0.00055625;
constexpr int32_t kTableauCadence = 20;
// This value and the next reach delete_slack as its min_nnz argument and go on to the pool's slack
// listing. They filter which cuts are listed and do not select a way of working.
constexpr int32_t kSlackListMode = 3;
constexpr int32_t kSlackDeleteMode = 10;

bool solved(int st) { return st == 1 || st == 2; }

// Absolute difference of two objective values. It becomes a relative test only through the
// callers, which compare it with (1 + |reference|) * tolerance; for a reference of 999 and a
// tolerance of 1e-4 the allowed change is 0.1.
double rel(double a, double b) { return std::fabs(a - b); }

}  // namespace

// Switches off pool cuts that are slack at x and returns how many. It returns 0 for an empty pool,
// a null x, no listed cut or a failed deactivation. The cuts stay in the pool, inactive, so a
// later pass can bring them back when they are violated. Room and counter are touched only when
// counter is given.
int32_t divbandb_deactivate_slack_cuts_listed(BnbState* s, const double* x, double tol,
                                              int32_t wanted, int32_t* room, int32_t* counter,
                                              int32_t min_nnz) {
  QuorvModel* model = s->model;
  const int32_t n = s->lp.ncols;
  const int32_t m = s->lp.nrows;
  int32_t count = 0;
  if (cutpool_get_count(model, &count, nullptr) != 0 || count == 0 || x == nullptr) return 0;
  // The list holds at most n + m records, and at least one so that its data pointer is usable.
  // Slack cuts beyond that size wait for a later call.
  std::vector<CutSlackRecord> list(static_cast<size_t>(std::max(1, std::min(count, n + m))));
  int32_t listed = 0;
  cutpool_list_slack_active_cuts(model, x, s->col_lower, s->col_upper, list.data(), &listed,
                                 static_cast<int32_t>(list.size()), tol, min_nnz);
  if (listed == 0) return 0;
  // From here on the basis may lose rows, so the state is told that the LP needs a new
  // factorization.
  s->lp_refactor = 1;
  std::vector<int32_t> take;
  // All listed cuts go when wanted is negative, when it covers the list, or when the list is at
  // least as long as the LP has columns. Otherwise only wanted of them go.
  if (wanted < 0 || wanted >= listed || listed >= n) {
    for (int32_t i = 0; i < listed; ++i) take.push_back(list[i].position);
  } else {
    std::vector<CutPosValue> recs(static_cast<size_t>(listed));
    for (int32_t i = 0; i < listed; ++i) recs[i] = {list[i].position, list[i].slack};
    std::sort(recs.begin(), recs.end(), cut_cmp_value_ascending);
    // The records are sorted by slack, so the end of the list holds the loosest cuts. With 30
    // listed and 10 wanted, entries 20 to 29 are taken. They are then put back into ascending
    // position order, the order they are handed to the pool in.
    for (int32_t i = listed - wanted; i < listed; ++i) take.push_back(recs[i].position);
    std::sort(take.begin(), take.end());
  }
  const int32_t k = static_cast<int32_t>(take.size());
  if (cutpool_deactivate_cuts(model, k, take.data()) != 0) return 0;
  if (counter != nullptr) {
    if (room != nullptr) *room -= k;
    *counter += k;
  }
  return k;
}

namespace {

// The working state of one call. The counters here start fresh with each call, while results, room
// and the pass counter are written through the caller's arguments as the passes run. The cut level
// is a copy, so a family switched off during the call stays on for the caller.
struct Loop {
  BnbState* s;
  CutPassLoopArgs* a;
  QuorvModel* model;
  int32_t n, m;
  double threshold, second_tol;
  int32_t level;
  int err = 0;
  bool stop = false;
  int32_t pool_count = 0;
  // Measured once at the start and not updated by the passes, so pool_is_lean judges the pool the
  // call was given and not the cuts the call adds.
  int64_t pool_nnz = 0;  // entries of the pool's cuts when the call starts
  int32_t pass_start = 0;
  int32_t react_passes = 0;
  int32_t nonimp = 0, bound_drops = 0, stall = 0;
  // tableau_request is a count and not a flag: each pass that asks for tableau cuts sets it to its
  // own starting value plus one, and only tableau_pass clears it. It therefore grows while
  // requests go unserved. The start value of tableau_last lies far enough back that the cadence
  // test does not hold up the first tableau turn.
  int32_t tableau_passes = 0, tableau_last = -1000, tableau_request = 0, tableau_productive = 0;
  bool tableau_tried = false;
  // card_tries counts the cardinality passes, at most three a call; it turns to -1 after one that
  // finds nothing, which closes that family for the rest of the call.
  int32_t heur_passes = 0, card_tries = 0, changing = 0, changing_tableau = 0;
  double int_infeas = 0.0;
  double best_at_check = 0.0;
  double last_cutoff = 0.0;
  int32_t check_period = 10;
  bool prev_added = true, prev_react_only = false, prev_fruitless = false, any_pass = false;
  int32_t prev_pass_cuts = 0, last_pass_cuts = 0;
  bool gub_ok = true;
  bool interrupted = false, time_marked = false;
  int32_t last_added = 0;

  Loop(BnbState* st, CutPassLoopArgs* args) : s(st), a(args), model(st->model) {
    n = s->lp.ncols;
    m = s->lp.nrows;
    level = a->cut_level;
  }

  // What the heuristics of the passes read: the loop's room, counts and level.
  BnbheuPhaseContext heuristics_context() {
    // Room and the cut count are handed on as the caller's own pointers, not as copies, so the
    // heuristics work on the same numbers as the loop.
    BnbheuPhaseContext c = bnbheu_phase_context(s, a->heu_level);
    c.n = n;
    c.m = m;
    c.room = a->room;
    c.cuts_added = a->cuts_added;
    c.pass_count = heur_passes;
    return c;
  }

  // The model's count of cut passes that filed cuts.
  int32_t model_passes() const { return model->mipsol != nullptr ? model->mipsol->cutPassCount : 0; }

  // A pass that filed cuts is counted in the model and logged with that count.
  void count_pass(int32_t cuts_in_lp, int32_t cuts_of_pass) {
    // The count is raised whether or not anything is logged, because the effort budget in run also
    // reads it through model_passes. Logging must not change which passes run.
    if (model->mipsol != nullptr) ++model->mipsol->cutPassCount;
    if (a->log == 0 || s->print_level < 2 || s->is_sub_mip != 0 || model->logDispatch == nullptr)
      return;
    // Both terms are in hundredths of a second: the time since this call's start and the cut time
    // already stored in the state. For example, 250 and 150 give 4.00 seconds.
    const double secs =
        (timer_hundredths(timer_diff(bandb_clock(s), a->start)) + s->cut_hundredths) / 100.0;
    bb_log_format(model, "\n CUT PASS=%-4u NROWS=%-8u NUMCUT=%-6u CTIME=%.2f BEST BOUND=%e",
                  static_cast<unsigned>(model_passes()), static_cast<unsigned>(m + cuts_in_lp),
                  static_cast<unsigned>(cuts_of_pass), secs,
                  s->best_bound * s->lp.sense_mult * s->model->objPrintMul);
  }

  // The pool is asked twice, first for its size and then for the flags, so that the array fits.
  // The result has one entry per pool cut, zero for an inactive one.
  std::vector<int8_t> activity() {
    int32_t c = 0;
    cutpool_get_count(model, &c, nullptr);
    std::vector<int8_t> act(static_cast<size_t>(c), 0);
    if (c > 0) cutpool_get_count(model, &c, act.data());
    return act;
  }

  int32_t active_cuts() {
    int32_t k = 0;
    for (int8_t v : activity())
      if (v != 0) ++k;
    return k;
  }

  // Room from the cuts this generation added that are inactive now.
  int32_t recomputed_room() {
    // Cuts of this call's generation that are now inactive give their places back. With start_pool
    // 40, start_room 100, a pool of 90 cuts and 20 inactive among positions 40 to 89, the result
    // is 40 + 100 + 20 - 90 = 70. The current room is a lower bound, so the recount cannot shrink
    // it.
    const std::vector<int8_t> act = activity();
    const int32_t c = static_cast<int32_t>(act.size());
    int32_t inactive = 0;
    for (int32_t i = std::max(0, a->start_pool); i < c; ++i)
      if (act[i] == 0) ++inactive;
    return std::max(*a->room, a->start_pool + a->start_room + inactive - c);
  }

  // Deactivates slack cuts and keeps the caller's numbers in step: cuts in the LP fall, removed
  // cuts and room rise by the same amount. The null room and counter in the call below leave that
  // accounting to this method. Once a cut has gone, cut_slack_deleted keeps the extra tableau and
  // cardinality chance in run from being taken.
  int32_t delete_slack(double tol, int32_t wanted_mode, int32_t min_nnz) {
    int32_t c = 0;
    cutpool_get_count(model, &c, nullptr);
    // A fortieth of the pool, but at least 10: a pool of 1000 cuts gives 25, one of 200 gives 10.
    const int32_t wanted = std::max(c / 40, 10);
    (void)wanted_mode;
    int32_t freed = 0;
    const int32_t k = divbandb_deactivate_slack_cuts_listed(s, s->snapshot.x, tol, wanted,
                                                            nullptr, nullptr, min_nnz);
    freed = k;
    if (k > 0) {
      *a->cuts_added -= k;
      if (a->cuts_removed != nullptr) *a->cuts_removed += k;
      *a->room += k;
      s->cut_slack_deleted = 1;
    }
    return freed;
  }

  // The comparison is made in minimization sense and turned back at the end. When maximizing
  // (sense_mult -1) with incumbent 50 and a user cutoff of 60, it takes min(-50, -60) = -60 and
  // returns 60, the tighter of the two. Without an incumbent or a cutoff in use, applies is false
  // and the value must not be used.
  double cutoff_value(bool* applies) {
    const double sm = s->lp.sense_mult;
    double c = s->cutoff_obj;
    *applies = s->use_cutoff_obj > 0;
    if (s->status == BNB_HAS_INCUMBENT || s->status == BNB_OPTIMAL) {
      c = s->incumbent_obj * sm;
      if (s->use_cutoff_obj > 0) c = std::min(c, sm * s->cutoff_obj);
      *applies = true;
      c *= sm;
    }
    return c;
  }

  // Asked by the stall rules before they end the loop: a true result turns the stop into a tableau
  // request. The limit of four passes, or one when an effort budget is set, keeps this from
  // putting off the end without bound.
  bool tableau_can_help() const {
    return (level & MIPCUT_TABLEAU) != 0 && tableau_passes < 4 &&
           (a->budget < 0 || tableau_passes == 0) && a->max_nonimp != 0;
  }

  // The pool the call started with is short and sparse enough for more
  // tableau rows: at most 100 entries a cut on average, and all its entries
  // within 4/3 of the cut share of the LP's own.
  bool pool_is_lean() const {
    // An average of exactly 100 still passes, so 50 cuts with 5000 entries are accepted by this
    // test. For the second, an LP of 30000 entries with add_cut_per 0.5 allows 20000 pool entries.
    if (pool_count > 0 && pool_nnz > 100LL * pool_count) return false;
    return static_cast<double>(pool_nnz) <=
           (4.0 / 3.0) * s->add_cut_per * static_cast<double>(s->lp.nnz);
  }

  // Whether a requested tableau pass could run in this call at all.
  bool tableau_can_run() const {
    return s->nonlinear == 0 && a->tableau_allowed != 0 && (level & MIPCUT_TABLEAU) != 0 &&
           (a->tableau_cap < 0 || tableau_passes < a->tableau_cap) &&
           query_has_basis_factor(model);
  }

  // Builds the record the separators work from. Threshold, level and limit are copied as they
  // stand now, so a context has to be built anew after any of them changes. The pointer added must
  // outlive the context, and work_len must exceed n + 1, because the scratch parts begin behind
  // the row being built.
  CutPassContext context(int32_t* added) {
    CutPassContext c{};
    c.ws = a->ws;
    c.counts = a->counts;
    c.holder = a->holder;
    c.x = s->snapshot.x;
    c.threshold = threshold;
    c.second_tol = second_tol;
    c.floor = a->floor;
    c.limit = *a->room - *a->reserve;
    c.cut_level = level;
    c.added = added;
    // Row columns and coefficients take the first n + 1 entries; the rest is scratch.
    c.dscratch = a->dwork + n + 1;
    c.dscratch_len = a->work_len - n - 1;
    c.iscratch = a->iwork + n + 1;
    c.iscratch_len = a->work_len - n - 1;
    c.timed = a->budget >= 0 ? 1 : 0;
    return c;
  }

  // Tableau cuts. *found gets the cuts filed, -1 when a tableau row proved
  // the node infeasible.
  int tableau_pass(int32_t* found) {
    // The request and the cadence are reset before the separator runs, so a failed or fruitless
    // run also uses up the request.
    int32_t added = 0;
    CutPassContext c = context(&added);
    *found = 0;
    ++tableau_passes;
    tableau_last = *a->pass_counter;
    tableau_request = 0;
    const int rc = divbandb_separate_tableau_cuts(s, &c, found);
    if (rc != 0) return rc;
    // A negative count is a proof of infeasibility and not an error; the caller has to test for it
    // before adding the count to its cuts.
    if (*found < 0) return 0;
    // A single cut leaves tableau_tried unset, so the loop may ask again, until four earlier
    // passes have been productive. Any other count, zero included, marks the family as tried.
    if (*found != 1 || tableau_productive >= 4) tableau_tried = true;
    if (*found > 0) ++tableau_productive;
    return 0;
  }

  // The stage calls and the collection of variable bounds run between view_in and view_out. Each
  // entry has to be left before an error is acted on, as stage A's error is tested only after
  // view_out.
  void view_in() {
    if (a->view != nullptr && a->view_enter != nullptr) a->view_enter(a->view);
  }
  void view_out() {
    if (a->view != nullptr && a->view_leave != nullptr) a->view_leave(a->view);
  }

  void run();
};

void Loop::run() {
  threshold = std::max(kThresholdStart, a->floor);
  second_tol = kSecondTolStart;
  if (a->ws->col_ints != nullptr) std::fill(a->ws->col_ints, a->ws->col_ints + n, 0);
  if (a->reactivated != nullptr) *a->reactivated = 0;
  cutpool_get_count(model, &pool_count, nullptr);
  // A model without integer columns ends here, with reactivated zeroed but node_result and the
  // pass counter as the caller set them.
  if (s->ip.nint == 0) return;
  for (int32_t k = 0; k < pool_count; ++k) {
    int32_t nnz = 0;
    const int32_t* cols = nullptr;
    const double* coef = nullptr;
    if (cutpool_get_cut_row(model, k, nullptr, nullptr, nullptr, &nnz, &cols, &coef, nullptr) == 0)
      pool_nnz += nnz;
  }
  double sum = 0.0;
  (void)bbipdata_check_point(&s->ip, s->snapshot.x, s->int_tol, s->rel_int_tol, &sum);
  int_infeas = sum;
  *a->node_result = 0;
  check_period = std::max(a->max_nonimp, 10);
  pass_start = *a->pass_counter;
  best_at_check = s->best_bound;
  // The pass counter runs on from the caller's value, so the limit applies to the running total
  // and not to this call alone. Reactivation passes extend it one for one and are taken off the
  // counter at the end, so they cost the caller nothing.
  const int32_t limit = a->pass_limit >= 1 ? a->pass_limit + 1 : a->pass_limit;
  std::vector<int32_t> basis;
  // A break in the body leaves this loop and skips the increment at its end. Exits that should
  // count the current pass therefore raise the counter themselves first.
  while (!stop && *a->pass_counter < limit + react_passes) {
    // Objective, infeasibility and tableau request are kept as they were at the start of the pass.
    // Progress is measured against the first two, and the request must be read early because
    // tableau_pass clears it.
    const double z0 = s->snapshot.objective;
    const double inf0 = int_infeas;
    const int32_t request_start = tableau_request;
    const int32_t in_call = *a->pass_counter - pass_start;
    // Threshold decay.
    if (!(prev_added && (pass_start <= 0 || a->repeat_flag == 0)) && threshold > a->floor) {
      // A pass after one that filed nothing looks for weaker violations, a tenth at a time down to
      // the floor. This comes on top of the cut made at the end of a fruitless pass: 0.25 becomes
      // 0.03125 there and 0.003125 here, if the floor is lower.
      threshold = std::max(threshold / 10, a->floor);
      second_tol = 100 * s->cut_tol;
    }
    // Room.
    bool skip_to_end = false;
    // Room runs short when no place is left beyond the reserve. First the room is recounted, then
    // the reserve may be drawn on if the last pass filed cuts, and last slack cuts are removed.
    // With an effort budget the loop ends instead of removing cuts.
    if (*a->room - *a->reserve < 1 && !prev_react_only) {
      bool go_on = false;
      if (a->start_room >= 0 && !(*a->reserve != 0 && prev_added)) {
        *a->room = recomputed_room();
        go_on = *a->room - *a->reserve >= 1;
      }
      if (!go_on && *a->reserve != 0 && prev_added && *a->room != 0) go_on = true;
      if (!go_on) {
        if (a->budget >= 0) break;
        const int32_t k = delete_slack(1000 * s->feas_tol, 0, kSlackListMode);
        if (k > 0) {
          if (a->log != 0 && s->print_level >= 2 && s->is_sub_mip == 0 &&
              model->logDispatch != nullptr)
            bb_log_format(model, "\n WARNING: The cut pool is empty, deleting cuts with slack num=%u ",
                          static_cast<unsigned>(k));
          // Tableau cuts stay off for the rest of this call once cuts had to be removed to make
          // room.
          level &= ~MIPCUT_TABLEAU;
        }
      }
      // With no room at all, cuts are removed under the smaller tolerance. If that frees places,
      // this pass does nothing more and goes to the end checks, and the next one separates.
      if (*a->room == 0) {
        const int32_t k = delete_slack(s->feas_tol, 0, kSlackListMode);
        if (k == 0) break;
        skip_to_end = true;
      }
    }
    // A pass is counted when the next one begins, and the last one after the loop. Clearing
    // last_pass_cuts below, after this count, keeps a pass from being counted twice.
    if (in_call > 0 && prev_added) count_pass(active_cuts(), prev_pass_cuts);
    any_pass = true;
    last_pass_cuts = 0;
    int32_t gap_secs = -1;
    double gap = 0.0;
    if (!skip_to_end && bandb_gap_check(s, &gap, &gap_secs) != 0) break;
    int32_t pass_cuts = 0;
    bool react_only = false;
    a->holder->bound_count = 0;
    bool ran_tableau = false;
    int32_t pass_started_pool = 0;
    cutpool_get_count(model, &pass_started_pool, nullptr);
    if (!skip_to_end) {
      // Reactivation of violated pool cuts.
      // With an objective cut in force the pool's cuts stay as they are.
      const bool objcuts = (s->objcut_flags & OBJCUT_IN_FORCE) != 0;
      int32_t react = 0;
      if (!objcuts && pass_started_pool > 0) {
        std::vector<int32_t> list(static_cast<size_t>(pass_started_pool));
        // The pool is searched at a tenth of the separation threshold, so known cuts come back at
        // smaller violations than new ones need: 0.025 while the threshold is 0.25. Any cut taken
        // back replaces separation in this pass.
        cutpool_list_violated_inactive_cuts(model, s->snapshot.x, s->col_lower, s->col_upper,
                                            list.data(), &react, pass_started_pool,
                                            threshold / 10);
        // A search split into trees takes back only its own tree's cuts.
        if (react > 0) react = divbandb_keep_component_cuts(s, list.data(), react);
        if (react > 0) {
          err = cutpool_activate_cuts(model, react, list.data());
          if (err != 0) break;
          if (a->reactivated != nullptr) *a->reactivated += react;
          ++react_passes;
          react_only = true;
        }
      }
      int32_t filed = 0;
      if (!react_only) {
        // Separation.
        bool skip_a = false;
        const bool factor = query_has_basis_factor(model);
        // Tableau cuts run on request or on every twentieth pass, leaving out reactivation passes:
        // in_call 23 with 3 of them counts as 20. The conditions on basis, room, level and cap
        // still apply to both.
        const bool tableau_turn =
            tableau_request > 0 ||
            (in_call > 0 && *a->pass_counter - tableau_last >= kTableauCadence &&
             (in_call - react_passes) % kTableauCadence == 0);
        if (factor && s->nonlinear == 0 && tableau_turn && *a->room - *a->reserve >= 1 &&
            a->tableau_allowed != 0 && (level & MIPCUT_TABLEAU) != 0 &&
            (a->tableau_cap < 0 || tableau_passes < a->tableau_cap)) {
          int32_t found = 0;
          err = tableau_pass(&found);
          if (err != 0) break;
          if (found < 0) {
            *a->lp_status = BNB_RELAX_INFEASIBLE;
            *a->node_result = 1;
            break;
          }
          ran_tableau = true;
          filed += found;
          // Stage A is left out when the tableau pass found cuts. After two or more requests in a
          // row it takes at least three cuts to do so, so that a thin result does not replace the
          // other families.
          if (found > 0 && (request_start < 2 || found >= 3)) skip_a = true;
        }
        if (!skip_a) {
          int32_t added = 0;
          SeparationStageArgs sa{};
          sa.ctx = context(&added);
          sa.room = *a->room;
          sa.reserve = *a->reserve;
          sa.gub_rows = a->gub_rows;
          sa.knap_rows = a->knap_rows;
          sa.repeat_flag = a->repeat_flag;
          sa.gub_allowed = a->gub_allowed != 0 && gub_ok ? 1 : 0;
          sa.fruitless_prev = prev_fruitless ? 1 : 0;
          sa.pass_in_call = in_call;
          sa.at_root = s->current_node == s->root_node ? 1 : 0;
          sa.agg_limit = a->agg_limit;
          sa.iwork = a->iwork;
          sa.dwork = a->dwork;
          int e = 0;
          view_in();
          (void)divbandb_separation_stage_a(s, &sa, &added, &e);
          view_out();
          if (e != 0) {
            err = e;
            break;
          }
          filed += added;
          // Stage A brought nothing, or a single cut while a basis factor is at hand. The
          // cardinality pass further down is stricter and needs filed to be still zero after the
          // tableau pass.
          if ((added == 0 || (added == 1 && factor)) && s->cut_slack_deleted == 0 &&
              pool_is_lean() && !ran_tableau && s->nonlinear == 0) {
            // The tableau and cardinality families get their chance here.
            if (*a->room - *a->reserve - filed >= 1 && a->tableau_allowed != 0 &&
                (level & MIPCUT_TABLEAU) != 0 &&
                (a->tableau_cap < 0 || tableau_passes < a->tableau_cap)) {
              int32_t found = 0;
              err = tableau_pass(&found);
              if (err != 0) break;
              if (found < 0) {
                *a->lp_status = BNB_RELAX_INFEASIBLE;
                *a->node_result = 1;
                break;
              }
              ran_tableau = true;
              filed += found;
            }
            if (s->is_sub_mip == 0 && (level & MIPCUT_CARDINALITY) != 0 &&
                a->tableau_allowed != 0 && *a->room - *a->reserve - filed >= 1 && filed == 0 &&
                card_tries >= 0 && card_tries < 3) {
              int32_t added_c = 0;
              CutPassContext c = context(&added_c);
              int32_t found = 0;
              int rc = cardgub2_cut_pass(s, &c, 10, &found);
              if (rc != 0) {
                err = rc;
                break;
              }
              ++card_tries;
              if (found == 0) card_tries = -1;
              filed += found;
            }
          }
        }
      }
      pass_cuts = filed;
      last_pass_cuts = filed;
      // Bound changes.
      int32_t bounds = 0;
      if (a->holder->bound_count > 0) {
        bounds = a->holder->bound_count;
        *a->bound_changes += bounds;
        // Bounds found by the separators take effect before the LP is solved again. A negative
        // result means that they leave no point, which settles the node without a solve.
        if (divbandb_tighten_column_bounds(s, a->holder, a->ws->row_rhs) < 0) {
          *a->lp_status = BNB_RELAX_INFEASIBLE;
          *a->node_result = 1;
          break;
        }
        a->holder->bound_count = 0;
      }
      // Re-solve.
      if (filed > 0 || react_only || bounds > 0) {
        // Passes that only reactivate cuts are left out of both counts. The budget test compares
        // the two to see whether tableau passes alone have been changing the LP.
        if (filed > 0 || bounds > 0) {
          ++changing;
          if (ran_tableau) ++changing_tableau;
        }
        int32_t rows_now = model->numRows;
        if (filed > 0) {
          if (bandb_grow_work_arrays(s) != 0) {
            err = QVERR_NO_MEMORY;
            break;
          }
          int32_t cuts_now = 0;
          cutpool_get_count(model, &cuts_now, nullptr);
          // The basis is saved before the re-solve so that it can be loaded again if the new cuts
          // spoil the LP. Column statuses come first, then rows from entry n on. An empty vector
          // means there was none to save and the restore is skipped.
          basis.assign(static_cast<size_t>(n) + rows_now + cuts_now, 0);
          if (SearchLp(model).get_basis(basis.data(), basis.data() + n) != 0) basis.clear();
          cutpool_update_cut_slack_bounds(model, pass_started_pool, divbandb_cut_lower(s),
                                          divbandb_cut_upper(s));
        }
        int relax = 0;
        int32_t done = 0, trouble = 0, frac = 0;
        int64_t nnz_added = 0;
        const int32_t added_before = *a->cuts_added;
        const int rc = divbandb_resolve_after_cuts(
            s, &relax, a->lp_status, &done, filed, 0, a->cuts_added, a->disagg_cuts, a->room,
            a->reserve, &nnz_added, 0, &trouble, &frac, a->log);
        last_added = *a->cuts_added - added_before;
        // Interrupt and limits are kept apart from other errors because the closing heuristics
        // must not run after them.
        if (rc == QVERR_INTERRUPT) {
          interrupted = true;
          err = rc;
          break;
        }
        if (rc == QVERR_TIME_LIMIT || rc == QVERR_ITER_LIMIT) {
          time_marked = true;
          err = rc;
          break;
        }
        if (rc != 0) {
          err = rc;
          break;
        }
        if (relax == BNB_RELAX_DOUBTFUL) break;
        if (done != 0) {
          *a->node_result = 2;
          break;
        }
        // Before the tree starts, probing on the new point fixes for the
        // whole search; the LP is solved once more over what it fixed and
        // the fixed columns leave the rows' right-hand sides.
        if (solved(relax) && s->in_tree == 0 && frac > 0 && s->is_sub_mip == 0) {
          // A negative result proves the root infeasible, zero means nothing was fixed, and
          // otherwise the relaxation is solved again so that the snapshot and the net right-hand
          // sides fit the new bounds.
          const int probed = bandb_probe_round(s, 1, 1, nullptr);
          if (probed < 0) {  // the root's bounds admit no point
            *a->node_result = 1;
            *a->lp_status = BNB_RELAX_INFEASIBLE;
            break;
          }
          if (probed != 0) {
            int32_t doubtful = 0;
            bandb_solve_relaxation(s, &relax, -1, 4, s->work_f64, 0, &doubtful, 0);
            if (solved(relax)) (void)lp_snapshot_take(&s->snapshot, model, 1, s->work_i32);
            *a->lp_status = relax;
            divbandb_net_row_rhs(s, s->col_lower, s->col_upper, a->ws->row_rhs);
          }
        }
        if (!solved(relax) && relax != 12) {
          // These outcomes are accepted as the node's result. Infeasibility in the main search
          // after new cuts were filed is not: the cuts are withdrawn and the LP is solved again
          // without them.
          if (relax == BNB_RELAX_CUTOFF || (relax == BNB_RELAX_INFEASIBLE && s->is_sub_mip != 0) ||
              filed == 0) {
            *a->node_result = 1;
            if (relax == BNB_RELAX_INFEASIBLE || relax == BNB_RELAX_CUTOFF)
              *a->lp_status = relax;
            break;
          }
          // Take the pass's cuts back and return to the last good relaxation.
          int32_t c = 0;
          cutpool_get_count(model, &c, nullptr);
          std::vector<int32_t> last;
          // The cuts filed in this pass stand at the end of the pool: with 50 cuts and 8 filed,
          // positions 42 to 49 go. Their entries in the column map are reset too, so that the
          // places no longer refer to them.
          for (int32_t k = std::max(0, c - filed); k < c; ++k) last.push_back(k);
          if (!last.empty()) {
            cutpool_delete_cuts(model, static_cast<int32_t>(last.size()), last.data());
            for (int32_t k = c - static_cast<int32_t>(last.size()); k < c; ++k)
              if (n + m + k < s->ip.map_cap) s->ip.col_to_int[n + m + k] = -1;
          }
                  if (!basis.empty())
                    (void)SearchLp(model).load_basis(basis.data(), basis.data() + n);
          int st = 0;
          int32_t doubtful = 0;
          bandb_solve_relaxation(s, &st, -1, 4, s->work_f64, 0, &doubtful, 0);
          (void)lp_snapshot_take(&s->snapshot, model, 1, s->work_i32);
          *a->lp_status = st;
          break;
        }
        if (solved(relax) && *a->node_result == 0) {
          view_in();
          divbandb_collect_variable_bounds(s, a->ws, s->snapshot.x);
          view_out();
        }
        // Objective tracking.
        const double z = s->snapshot.objective;
        if (relax == 1 || (relax == 2 && !react_only)) {
          const double zs = z * s->lp.sense_mult;
          if (a->log != 0 && zs < s->best_bound - (1 + std::fabs(s->best_bound)) * 1e-5) {
            ++bound_drops;
          }
          if (rel(z, z0) < (1 + std::fabs(z0)) * s->add_cut_obj_tol) ++nonimp;
          else nonimp = 0;
        }
      }
      (void)bbipdata_check_point(&s->ip, s->snapshot.x, s->int_tol, s->rel_int_tol, &int_infeas);
      // The heuristics on the new point.
      ++heur_passes;
      {
        // The heuristics run before the progress tests, so an incumbent that the state holds by
        // then already enters the cutoff read below.
        BnbheuPhaseContext heu = heuristics_context();
        bnbheu_run_phase(BnbheuPhase::kCutPassPoint, &heu);
        if (heu.err != 0) {
          err = heu.err;
          break;
        }
      }
      // Progress.
      const double z = s->snapshot.objective;
      if (pass_cuts > 0 || react_only) {
        bool applies = false;
        const double C = cutoff_value(&applies);
        last_cutoff = C;
        const double sm = s->lp.sense_mult;
        // The bound has reached the cutoff within the optimality tolerance, so the node cannot
        // lead to a better solution and ends with result 2.
        if (applies && sm * z > sm * C - (1 + std::fabs(C)) * s->rel_opt_tol) {
          *a->node_result = 2;
          break;
        }
        if (applies && rel(z, z0) < (1 + std::fabs(z0)) * 1e-5) {
          ++*a->pass_counter;
          break;
        }
        const double tol = s->add_cut_obj_tol;
        // No progress means one of three things: close to the cutoff and hardly moving, hardly
        // moving despite four or more cuts or without less infeasibility, or not moving at all
        // beyond the smallest tolerance.
        const bool none =
            (applies && rel(z, C) <= (1 + std::fabs(C)) * 0.001 &&
             rel(z, z0) < (1 + std::fabs(z0)) * tol) ||
            (rel(z, z0) < (1 + std::fabs(z0)) * std::max(tol, 1e-4) &&
             (pass_cuts >= 4 || !(int_infeas < inf0))) ||
            rel(z, z0) < (1 + std::fabs(z0)) * std::min(tol, 1e-6);
        // Progress is strong when the objective moved by its tolerance or the integer
        // infeasibility fell clearly. Everything between the two tests is treated like no progress
        // below.
        const bool strong = !none && (rel(z, z0) >= (1 + std::fabs(z0)) * tol ||
                                      inf0 - int_infeas >= (1 + inf0) * a->floor * 10);
        if (strong || react_only) {
          if (!react_only) {
            stall = 0;
            // After progress the loop asks for stronger cuts again: 0.01 becomes 0.04. The cap
            // also works downward, so the starting 0.25 becomes 0.1.
            threshold = std::min(4 * threshold, 0.1);
          }
        } else if (!tableau_tried && s->nonlinear == 0 && (pass_cuts < 10 || nonimp > 0)) {
          tableau_request = request_start + 1;
        } else {
          ++stall;
          if (pass_cuts < 4 && threshold > a->floor)
            threshold = std::max(threshold / 10, 4 * a->floor);
          if (tableau_tried && ran_tableau) break;
          if (stall > a->max_nonimp) {
            if (threshold > a->floor) {
              threshold = std::max(threshold / 10, a->floor);
              second_tol = 10 * s->cut_tol;
            } else {
              // The counter is raised only for the break that may follow and is lowered again when
              // the loop goes on, since the end of the body counts the pass.
              ++*a->pass_counter;
              if (std::min(a->max_nonimp, 3) < request_start) break;
              if (stall >= a->max_nonimp - 1 || pass_cuts < 10)
                tableau_request = request_start + 1;
              --*a->pass_counter;
            }
          }
        }
      } else {
        if (threshold > a->floor) {
          threshold = std::max(threshold * 0.125, a->floor);
          second_tol = 10 * s->cut_tol;
          // Nothing sets this back, so stage A gets gub_allowed 0 for the rest of the call.
          gub_ok = false;
        } else if (tableau_tried || s->nonlinear != 0 || !tableau_can_run()) {
          // Nothing found at the floor: another pass could only repeat this
          // one unless a tableau pass comes next.
          break;
        } else {
          tableau_request = request_start + 1;
        }
      }
      // Slack deletion after a productive pass.
      if (pass_cuts >= 4 || (pass_cuts >= 1 && (in_call + 1) % 3 == 0))
        (void)delete_slack(1000 * s->feas_tol, 0, kSlackDeleteMode);
    }
    prev_added = pass_cuts > 0;
    prev_pass_cuts = pass_cuts;
    prev_react_only = react_only;
    prev_fruitless = pass_cuts == 0 && !react_only;
    // End checks.
    if (s->is_sub_mip == 0 && bandb_restart_test(s, 0) != 0) break;
    const int32_t t = timer_hundredths(timer_diff(bandb_clock(s), a->start));
    // The limit is in seconds and t in hundredths, so a limit of 30 is reached at 3000. A negative
    // limit means none.
    if (s->cut_time_limit >= 0 && t >= 100 * s->cut_time_limit) {
      if (a->warn_time != 0 && s->print_level >= 2 && s->is_sub_mip == 0 &&
          model->logDispatch != nullptr)
        bb_log_text(model, "\n WARNING: The time limit for adding cuts have run out \n");
      *a->time_out = 1;
      ++*a->pass_counter;
      break;
    }
    const double z = s->snapshot.objective;
    if (a->budget >= 0 && *a->node_result == 0) {
      // The budget is effort, counted on the work clock so that the loop
      // files the same cuts on any machine.
      const int32_t t = timer_hundredths(timer_diff(timer_work_now(), a->work_start));
      const int32_t B = a->budget;
      const int32_t run = in_call + 1;
      // The effort allowed shrinks as passes add up: with B = 100, pass 9 of the call needs t of
      // at least 100 and pass 19 only 50. The product is formed in 64 bits because it can exceed
      // 32. The model must also have counted ten passes, and the objective must be near the cutoff
      // or nearly still.
      if ((static_cast<int64_t>(t) * (run + 1) >= 10LL * B && model_passes() >= 10 &&
           (rel(z, last_cutoff) <= (1 + std::fabs(last_cutoff)) * 0.001 ||
            rel(z, z0) < (1 + std::fabs(z0)) * 0.01)) ||
          (run >= 20 && t >= B && rel(z, z0) < (1 + std::fabs(z0)) * 0.001) ||
          (run >= 10 && B / 100 >= 101 && t >= B && rel(z, z0) < (1 + std::fabs(z0)) * 0.001) ||
          (tableau_passes + tableau_request >= 3 && changing == changing_tableau)) {
        *a->stop_reason = 1;
        ++*a->pass_counter;
        break;
      }
    }
    // Stall rules.
    if (bound_drops >= 3 || (a->max_nonimp >= 1 && nonimp >= 2 * a->max_nonimp)) {
      if (!tableau_can_help()) {
        ++*a->pass_counter;
        break;
      }
      tableau_request = request_start + 1;
    }
    // Here the counter does not yet include the current pass. Checks fall on multiples of
    // check_period above 20, so with a period of 10 the first is at 30. Each compares the best
    // bound with the one at the check before.
    const int32_t counted = *a->pass_counter - pass_start - react_passes;
    if (counted > 0 && counted % check_period == 0 && counted > 20) {
      if (std::fabs(s->best_bound - best_at_check) / (std::fabs(best_at_check) + 1) <
          100 * s->add_cut_obj_tol) {
        if (!tableau_can_help()) {
          *a->stop_reason = -1;
          ++*a->pass_counter;
          break;
        }
        tableau_request = request_start + 1;
      }
      best_at_check = s->best_bound;
    }
    ++*a->pass_counter;
  }
  // After the loop.
  if (err == 0 && (s->objcut_flags & OBJCUT_IN_FORCE) != 0 && *a->node_result != 0) {
    int changed = 0;
    const int rc = divbandb_add_objective_cut(s, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0,
                                              level, 0, &changed);
    if (rc != 0) err = rc;
  }
  if (any_pass && last_pass_cuts > 0) {
    count_pass(active_cuts(), last_pass_cuts);
    // The recounted room serves only the warning; the caller's room is left as it is.
    const int32_t room = a->start_room >= 0 ? recomputed_room() : *a->room;
    if (room - *a->reserve < 1 && a->log != 0 && s->print_level >= 2 && s->is_sub_mip == 0 &&
        model->logDispatch != nullptr)
      bb_log_text(model, "\n WARNING: The cut pool is empty, try and increase QV_DPARAM_MIP_ADDCUTPER");
  }
  if (interrupted) err = QVERR_INTERRUPT;
  // The heuristics once more on the last point of a call that ended normally.
  if (err != QVERR_INTERRUPT && err != QVERR_TIME_LIMIT && *a->node_result == 0 &&
      !interrupted && !time_marked) {
    BnbheuPhaseContext heu = heuristics_context();
    bnbheu_run_phase(BnbheuPhase::kAfterCutPasses, &heu);
  }
  *a->pass_counter -= react_passes;
}

}  // namespace

// Runs one call of the loop and returns its error code, 0 if none. What became of the node is
// reported through the arguments, so a return of 0 can still come with an infeasible or cut-off
// node. Null arguments give QVERR_INTERNAL.
int divbandb_cut_pass_loop(BnbState* state, CutPassLoopArgs* a) {
  if (state == nullptr || a == nullptr) return QVERR_INTERNAL;
  Loop loop(state, a);
  BestCutSlot* before = state->cut_bounds;
  // During the loop the state points to the caller's holder, so bound changes found by code that
  // only sees the state land where the passes read them. The former holder is put back afterwards,
  // which lets calls nest.
  state->cut_bounds = a->holder;
  loop.run();
  state->cut_bounds = before;
  return loop.err;
}
