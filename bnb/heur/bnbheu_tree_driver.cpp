// The tree heuristic's driver: decides from the model's shape, the
// heuristic level, the gap and a soft time budget which of the twelve
// fix-and-solve passes run and with which settings. Passes 1 to 3 are the
// opening passes (no exclusion rows, light search); pass 4 is the main
// pass; 5 to 9 follow it up; 10 and 11 widen the rounding; 12 works
// component by component. The driver never touches the incumbent: points
// are handed over inside the passes. The strong-branch level copy and the
// objective target are the same after the call as before it, on every
// path.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "bnb/heur/bnbheu_tree_pass.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/search/search_lp.h"
#include "clib/base/model.h"
#include "clib/base/timer.h"
#include "mipbase/bblpdata.h"
#include "quorv.h"

namespace {

// Turns the search state into a small TreeDriverShape and steers the passes from it.
// bnbheu_tree_heuristic reads column statuses and counts, then calls bnbheu_tree_cascade, which
// reaches the search through the TreeCascadeEnv interface; SearchEnv implements that and forwards
// each pass to bnbheu_tree_pass. The passes share one TreePassOutputs record, so a field such as
// fixed_count holds what the latest pass left there. A nonzero status after a pass ends the
// cascade with 0. Once the strong-branch level is capped, every exit of bnbheu_tree_heuristic must
// go through its leave lambda.
constexpr double kNoValue = 1e30;
constexpr int32_t kSbLevelCap = 10;
// Caps the raise by nint / k in the widening; pass 11 adds 2 afterwards, so its rounding level can
// reach 12.
constexpr int32_t kMaxMode = 10;

int32_t clamp0(int32_t r) { return std::max(r, 0); }

}  // namespace

// The smallest of three limits, in the seconds that elapsed_seconds() reports. With t1 = 10 and t2
// = 3 the first is 1800 and the second 500 + 30 + 50 = 580, so 580 results; with t1 = 100 the
// first limit of 1800 wins. The 64-bit products keep a large t1 from overflowing before the cut to
// INT32_MAX.
int32_t bnbheu_tree_budget(int32_t t1, int32_t t2) {
  const int64_t a = std::max<int64_t>(1800, 2LL * t1);
  const int64_t b = std::max<int64_t>(100, 50LL * t1 + 10LL * std::min(t2, 10) + 50);
  return static_cast<int32_t>(std::min<int64_t>({a, b, INT32_MAX}));
}

// The starting rounding level, 1 to 3. A top-level model with h = 3, nint = 200 and n = 500 gets
// 1; levels 4 and 5 stay at 2 unless the model is purely integer with fewer than 100 columns.
int32_t bnbheu_tree_mode(int32_t h, int32_t nint, int32_t n, int32_t m, int32_t is_sub_mip) {
  int32_t mode = 2;
  if ((h >= 6 && nint < 5000) || (h < 6 && nint < 100 && nint == n)) {
    mode = 3;
  } else if (h < 4) {
    if ((is_sub_mip == 0 && (nint > 100 || nint != n)) || (is_sub_mip != 0 && nint > 10000))
      mode = 1;
  }
  // Few rows per integer column take back a 3: h = 7, nint = 4000 and m = 500 give 3 first, then
  // 2500 < 4000 lowers it to 2.
  if (5LL * m < nint) mode = std::min(mode, 2);
  return mode;
}

// The + 1 keeps the division defined for a model without rows. n = 1200 and m = 99 give r = 12,
// enough with m <= 1000. The third test also accepts the opposite shape, more than ten rows per
// column with at most 2000 columns.
bool bnbheu_tree_model_wide(int32_t n, int32_t m, int32_t nbin) {
  const int32_t r = n / (m + 1);
  return (r >= 11 && m <= 1000) || r >= 101 || (10LL * n < m && n <= 2000) ||
         (m < 500 && 2LL * nbin > n && r >= 8);
}

// False once the gap has shrunk to 0.001 or less, or the value has changed and the gap is 0.01 or
// less. From gap0 = 0.05 and inc0 = 100, a new value 98 with gap 0.008 ends the work. The exact
// comparison of v and inc0 asks whether the value was replaced, not whether it is close.
bool bnbheu_tree_worth_going_on(double gap, double gap0, double v, double inc0) {
  return (gap >= gap0 || gap > 0.001) && (v == inc0 || gap > 0.01);
}

// Each pass overwrites `result`, so what the opening passes gained is kept apart in opening_result
// and merged in by finish(). A pass result of 2 ends the cascade early.
int bnbheu_tree_cascade(const TreeDriverShape& sh, TreeCascadeEnv* env, int32_t* fix_budget,
                        TreePassOutputs* out) {
  const int32_t n = sh.n, m = sh.m, nint = sh.nint, h = sh.heu_level;
  const bool sub = sh.is_sub_mip != 0;
  const bool nonlinear = sh.nonlinear != 0;
  const bool allow = sh.allow_rounding != 0;
  const int32_t budget = bnbheu_tree_budget(sh.t1, sh.t2);
  // The environment leaves the gap untouched while there is no value to measure against, so 1e30
  // then stands on both sides and worth() stays true.
  double gap0 = kNoValue, inc0 = kNoValue;
  env->gap(&gap0, &inc0);
  double gap = gap0, v = inc0;
  const auto recompute = [&] { env->gap(&gap, &v); };
  const auto worth = [&] { return bnbheu_tree_worth_going_on(gap, gap0, v, inc0); };

  int32_t mode = bnbheu_tree_mode(h, nint, n, m, sh.is_sub_mip);
  int32_t rounding_ok = 1;
  // Starts without rounding when integers outnumber rows more than ten to one, or in a small
  // purely integer model with under five rows per integer. Passes 2 and 3 replace this guess by
  // what they observed.
  if (10LL * m < nint || (nint < 100 && m < 5LL * nint && nint == n)) rounding_ok = 0;
  int32_t opening_result = 0;
  bool opening_gain = false, pass4_ran = false;
  // A fix_limit of -1 means no limit: the pass's search step takes any value below 1 as the number
  // of columns.
  int32_t half_fix = -1;
  int32_t passes_run = 0;
  int result = 0;

  const auto defaults = [&] {
    TreePassSettings d;
    d.cut_capacity = sh.cut_capacity;
    // Handed on as a pointer, so each pass reads the budget that stands when it starts; pass 8 may
    // point it at a value of its own.
    d.fix_budget = fix_budget;
    d.int_tol = sh.int_tol;
    return d;
  };
  const auto run = [&](int32_t number, const TreePassSettings& set) {
    result = env->run_pass(number, set, out);
    ++passes_run;
    return result;
  };
  const auto stopped = [&] { return *out->status != 0; };
  const auto settled = [&] {
    return *out->finished != 0 || out->presolve_settled != 0 || env->gap_check_stop();
  };
  // Before the first pass fixed_count says nothing about this call, hence the test on passes_run.
  const auto last_fixed = [&] { return passes_run > 0 ? out->fixed_count : 0; };

  // Opening passes.
  if (sh.use_basis != 0 && sh.opening != 0) {
    // Judges an opening pass and tells the caller through `leave` whether to return at once.
    // Otherwise the result is recorded, with failures as 0, and opening_gain stays set once an
    // opening pass returned above 0, which later rules out pass 4.
    const auto after_opening = [&](int r, bool* leave) {
      *leave = true;
      if (stopped()) return 0;
      if (r == 2 || settled()) return clamp0(r);
      *leave = false;
      opening_result = clamp0(r);
      if (r > 0) opening_gain = true;
      return 0;
    };
    bool leave = false;
    if ((!sub || sh.outer_bound_mode >= 2) && sh.pass_index >= 1 && sh.glb_rows >= m / 4 &&
        nonlinear) {
      TreePassSettings s1 = defaults();
      s1.cut_capacity = 0;
      s1.light_search = 1;
      const int r = after_opening(run(1, s1), &leave);
      if (leave) return r;
    }
    // Pass 2 wants integers that are mostly free in one direction: nint = 200 with oneway_int =
    // 180 passes, since 200 < 720 and 1800 >= 1800. Pass 3 wants few integers that are nearly all
    // basic: n = 5000, nint = 400 and basic_int = 361 pass, since 4000 < 5000 and 3600 < 3610.
    const bool two = nint < 4LL * sh.oneway_int &&
                     (nint > 10000 || 10LL * sh.oneway_int >= 9LL * nint);
    const bool three = !two && 10LL * nint < n && 9LL * nint < 10LL * sh.basic_int;
    if (two || three) {
      TreePassSettings s = defaults();
      s.cut_capacity = 0;
      s.light_search = 1;
      if (two) {
        s.round_first = nint < n ? 1 : 0;
        s.full_rounding = (sub || !allow || nonlinear) ? 1 : 0;
      } else {
        s.rounding_level = mode;
        s.int_tol = std::max(sh.int_tol, nint <= 100 ? 0.1 : 0.075);
      }
      const int r = after_opening(run(two ? 2 : 3, s), &leave);
      if (leave) return r;
      // Overrides the guess made from the shape: rounding stays on for the later passes unless
      // this one proved infeasible.
      rounding_ok = out->infeasible != 0 ? 0 : 1;
    }
  }

  const auto finish = [&] {
    if (opening_result > 0) result = std::max(result, opening_result);
    return result;
  };

  // Shape and pass 4.
  recompute();
  // A wide model counts like one more heuristic level in the pass 4 test below, so there h may be
  // at most 2 instead of 3.
  int32_t flat = 0;
  if (bnbheu_tree_model_wide(n, m, sh.nbin) && !sub && h < 4) {
    flat = 1;
    if (m < 2LL * sh.glb_rows && mode < 3) mode = 2;
  } else if (nonlinear) {
    mode = std::max(mode, 2);
  }
  const int32_t ncont = n - nint;
  // Pass 4 needs a real continuous part: n = 5000 with nint = 3000 leaves 2000 continuous columns,
  // more than 1000 and more than a tenth of n. A small integer count with any continuous column
  // also qualifies.
  if (((ncont > 1000 && 10LL * ncont > n) || (nint < 100 && n > nint)) && mode != 1 &&
      !opening_gain && flat + h <= 3 && worth()) {
    pass4_ran = true;
    TreePassSettings s4 = defaults();
    s4.round_first = (allow && rounding_ok != 0) ? 1 : 0;
    s4.full_rounding = (sub || !allow || nonlinear) ? 1 : 0;
    const int r4 = run(4, s4);
    if (stopped()) return 0;
    recompute();
    if (out->infeasible != 0) rounding_ok = 0;
    if (r4 == 2) return finish();
    // Pass 5 follows a main pass that stopped on its limits.
    if (r4 == 0 && out->budget_hit != 0 && opening_result == 0 && *out->finished == 0 &&
        out->presolve_settled == 0 && !env->gap_check_stop() && worth()) {
      TreePassSettings s5 = defaults();
      s5.round_first = (allow && rounding_ok != 0) ? 1 : 0;
      const int r5 = run(5, s5);
      if (stopped()) return 0;
      if (r5 == 2) return finish();
    }
  }

  // Continuation.
  int32_t k = last_fixed();
  int32_t cont = 1;
  if (pass4_ran) {
    if (settled()) return result;
    // A failed main pass that did fix columns is worth another try one rounding level higher, but
    // not when an opening pass already gave a result.
    if (result < 0 && k > 0) {
      if (opening_result == 0) {
        cont = 1;
        mode += 1;
      } else {
        cont = 0;
      }
    } else if (k == 0) {
      cont = n == nint ? 1 : 0;
      mode = 1;
    } else {
      cont = 0;
    }
  }
  // Later passes may then fix half as many as the last one did: nint = 60 and k = 8 give 60 < 80
  // and a limit of 4.
  if (nint < 10LL * k && nint < 100) half_fix = k / 2;
  if (stopped()) return 0;

  // Passes 6 to 8.
  if (cont != 0 && 3LL * env->elapsed_seconds() < 2LL * budget && worth()) {
    TreePassSettings s6 = defaults();
    s6.fix_limit = half_fix;
    s6.rounding_level = mode;
    s6.round_first = (allow && rounding_ok != 0) ? 1 : 0;
    s6.full_rounding = (sub || pass4_ran || !allow || nonlinear) ? 1 : 0;
    const int r6 = run(6, s6);
    if (stopped()) return 0;
    if (r6 == 2 || settled()) return result;
    bool retry = false;
    // Rounding was off, yet the pass became infeasible without an incumbent, so rounding is not to
    // blame; it is switched on and pass 7 tries again outside sub-MIPs.
    if (rounding_ok == 0 && !env->has_incumbent() && out->infeasible != 0) {
      rounding_ok = 1;
      retry = true;
    }
    if ((r6 == 0 && out->budget_hit != 0 && opening_result == 0 && worth()) ||
        (retry && !sub)) {
      TreePassSettings s7 = defaults();
      s7.fix_limit = half_fix;
      s7.rounding_level = mode;
      s7.round_first = (allow && rounding_ok != 0) ? 1 : 0;
      s7.full_rounding = 1;
      const int r7 = run(7, s7);
      if (stopped()) return 0;
      if (r7 == 2 || settled()) return result;
    }
    k = last_fixed();
    if ((k == 0 || (!sub && !env->has_incumbent())) && !pass4_ran && result < 0 &&
        opening_result == 0 && worth()) {
      TreePassSettings s8 = defaults();
      // A negative level turns off the nearness test in the pass's rounding loop, so columns far
      // from integral may be fixed as well.
      s8.rounding_level = -1;
      s8.full_rounding = 0;
      // Pass 8 works on a fifth of the last count, 40 giving 8, without touching the shared
      // budget. The variable must outlive the run call, because the settings hold its address.
      int32_t own_budget = k / 5;
      if (k > 0) {
        s8.fix_budget = &own_budget;
        s8.round_first = allow ? 0 : 1;
      } else {
        s8.round_first = allow ? 1 : 0;
      }
      const int r8 = run(8, s8);
      if (stopped()) return 0;
      if (r8 == 2) return 2;
    }
  }

  // Pass 9 repeats a lone pass whose structured rounding fixed much.
  if (passes_run == 1 && out->structured_hit != 0 && !env->has_incumbent()) {
    TreePassSettings s9 = defaults();
    // With round_first 0 the pass skips the GUB step at the start of the round, the one that sets
    // structured_hit, and so fixes by other means.
    s9.round_first = 0;
    s9.full_rounding = 0;
    const int r9 = run(9, s9);
    if (stopped()) return 0;
    if (r9 == 2) return 2;
  }

  // Widening.
  recompute();
  k = last_fixed();
  const int32_t elapsed = env->elapsed_seconds();
  // The widening may start later than pass 6, up to one and a half times the budget: with 580
  // seconds, 869 passes and 870 does not.
  const bool first =
      (((result < 0 || (out->infeasible != 0 && !env->has_incumbent())) &&
        (allow || sh.restricted_root != 0) &&
        ((10LL * sh.basic_int < 9LL * nint && nint >= 501) || nint < 10LL * n)) ||
       (k == 0 && result < 0) || (k == nint && nonlinear)) &&
      opening_result == 0 && *out->finished == 0 && 2LL * elapsed < 3LL * budget &&
      out->presolve_settled == 0 && worth();
  // Without a basis, an incumbent or a user cutoff there is nothing to lose, so this case ignores
  // the time budget and worth().
  const bool second = sh.use_basis == 0 && !env->has_incumbent() && !env->has_user_cutoff();
  if (first || second) {
    mode += 1;
    // The fewer columns were fixed, the coarser the rounding: nint = 600 with k = 100 gives at
    // least 6, with k = 20 the ratio 30 is cut to 10. The test on k also guards the division.
    if (k > 0) mode = std::min(std::max(mode, nint / k), kMaxMode);
    const int p = -result;
    // Must come before the passes run, since each reads the target when it sets up its reference
    // objective.
    env->loosen_target();
    if (k > 0) {
      TreePassSettings s10 = defaults();
      s10.round_first = 0;
      s10.fix_limit = half_fix;
      s10.rounding_level = mode;
      const int r10 = run(10, s10);
      if (stopped()) return 0;
      if (r10 == 2 || settled()) return result;
    }
    if (((result < 0 && sh.basic_int >= 11 && h >= 4) || last_fixed() == 0) &&
        *out->finished == 0 && worth()) {
      mode += 2;
      TreePassSettings s11 = defaults();
      s11.round_first = 0;
      s11.full_rounding = 0;
      s11.rounding_level = mode;
      // Raises the pass's gap allowance to at least 10.0001, so that more columns count as cheap
      // to move.
      s11.objective_slack = 10.0;
      s11.fix_limit = sh.basic_int / 4;
      // Seeds the count that the pass's search step hands to bnbheu_rc_threshold_fixing as an in
      // and out argument.
      out->fixed_count = sh.basic_int / 2;
      const int r11 = run(11, s11);
      if (stopped()) return 0;
      if (r11 == 2) return 2;
    }
    result = std::max(result, p);
  }

  // Pass 12: component by component.
  if ((sh.components > 1 || second) && !sub && (sh.use_basis == 0 || gap > 0.01)) {
    TreePassSettings s12 = defaults();
    s12.round_first = 0;
    s12.full_rounding = 0;
    s12.rounding_level = mode;
    s12.objective_slack = 10.0;
    s12.component_mode = 1;
    s12.fix_limit = last_fixed() / 2;
    run(12, s12);
    if (stopped()) return 0;
  }
  return finish();
}

namespace {

// The cascade's surroundings in the search.
class SearchEnv final : public TreeCascadeEnv {
 public:
  // Borrows both pointers, so it must not outlive the call that made them. `start` has to come
  // from timer_work_now(), the clock that elapsed_seconds() reads.
  SearchEnv(BnbState* s, const TreePassShared* shared, Timestamp start)
      : s_(s), shared_(shared), start_(start) {}
  int run_pass(int32_t, const TreePassSettings& set, TreePassOutputs* out) override {
    return bnbheu_tree_pass(s_, *shared_, set, out);
  }
  // The bound is kept in minimisation form and the value in the model's sense, hence the factor on
  // b. A bound of 95 against a value of 100 gives 5 / 101, about 0.05; the + 1 keeps a value of 0
  // from dividing by zero.
  void gap(double* gap, double* value) override {
    double b = 0.0, v = 0.0;
    bandb_bound_and_cutoff(s_, &b, &v);
    b = std::max(b, s_->best_bound);
    const double sense = s_->lp.sense_mult;
    *value = v;
    if (v * sense < kNoValue) *gap = std::fabs(b * sense - v) / (std::fabs(v) + 1.0);
  }
  bool gap_check_stop() override { return bandb_gap_check(s_, nullptr, nullptr) != 0; }
  // Measured against the cascade's budget: effort, on the work clock.
  int32_t elapsed_seconds() override { return timer_diff(timer_work_now(), start_).seconds; }
  bool has_incumbent() override {
    return s_->status == BNB_HAS_INCUMBENT || s_->status == BNB_OPTIMAL ||
           s_->status == BNB_STOPPED;
  }
  bool has_user_cutoff() override { return s_->use_cutoff_obj != 0; }
  void loosen_target() override {
    double& t = *shared_->target;
    if (t >= kNoValue) return;
    // Both branches move the target up: 50 becomes 500 and -50 becomes -5. It is the caller's
    // local copy, so the search's cutoff does not move.
    t = t >= 0.0 ? t * 10.0 : t / 10.0;
  }

 private:
  BnbState* s_;
  const TreePassShared* shared_;
  Timestamp start_;
};

bool has_nonlinear_data(const BnbState* s) {
  return s->nonlinear != 0 || s->lp.qc_nnz > 0 || s->lp.ncones > 0 || s->lp.cone_members > 0 ||
         s->lp.has_nonlinear != 0;
}

// Column statuses from the snapshot point when the basis cannot be had.
void classify_from_point(const BnbState* s, int32_t* col_status) {
  const double tol = s->feas_tol;
  const double* x = s->snapshot.x;
  int32_t next = 0;
  for (int32_t j = 0; j < s->lp.ncols; ++j) {
    const double l = s->col_lower[j], u = s->col_upper[j];
    const double xj = x != nullptr ? x[j] : l;
    if (l < -1e28 && u > 1e28) {
      col_status[j] = QV_BASTYPE_FNUL;
    } else if (l == u) {
      col_status[j] = QV_BASTYPE_ATLO;
    } else if (xj >= u - 10 * tol || xj <= l + 10 * tol) {
      col_status[j] =
          (u > 1e28 || (l > -1e28 && xj <= l + tol)) ? QV_BASTYPE_ATLO : QV_BASTYPE_ATUP;
    } else {
      // Numbers the columns between their bounds from 0, since the readers take any status >= 0 as
      // basic.
      col_status[j] = next++;
    }
  }
}

}  // namespace

int bnbheu_tree_heuristic(BnbState* s, int32_t* col_status, int32_t work_len, int32_t* cut_count,
                          int32_t cut_capacity, int32_t use_basis, int32_t time_factor,
                          int32_t allow_rounding, int32_t opening, double int_tol,
                          int32_t* heu_rows, int* status, int32_t* finished,
                          int32_t pass_index) {
  QuorvModel* model = s->model;
  const int32_t n = s->lp.ncols, m = s->lp.nrows;
  *status = 0;
  *finished = 0;
  // These exits come before anything in the state is changed, so they need no restoring.
  if (s->ip.nint == 0 || col_status == nullptr || work_len < n) return 0;
  std::vector<double> work;
  try {
    work.assign(3 * static_cast<size_t>(n) + m, 0.0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // The budget lives in the search state and carries over between calls; a value of 0 or less is
  // reset to all integer columns.
  if (s->tree_fix_budget <= 0) s->tree_fix_budget = s->ip.nint;
  const int32_t saved_sb_level = s->strong_branch_level;
  s->strong_branch_level = std::min(saved_sb_level, kSbLevelCap);
  double target = s->cutoff;
  // Two clocks for two uses: timer_now() measures the time recorded for the heuristic, the work
  // clock drives the cascade's budget.
  const Timestamp start = timer_now();
  const Timestamp work_start = timer_work_now();
  // The restricted solves run this heuristic again inside their sub-MIPs on
  // the same model (or hand a reduced model's record back over this one):
  // the time of the outermost call alone is the heuristic's time.
  const Timestamp heu_before = model->mipsol != nullptr ? model->mipsol->heutime : Timestamp{0, 0};

  // Puts the level back and sets the recorded time to the earlier value plus this call's span,
  // replacing what nested calls added: 5 seconds before and 3 spent give 8.
  const auto leave = [&](int r) {
    s->strong_branch_level = saved_sb_level;
    if (model->mipsol != nullptr && s->is_sub_mip == 0) {
      const Timestamp spent = timer_diff(timer_now(), start);
      model->mipsol->heutime = timer_add(heu_before, spent);
    }
    return r;
  };

  // Column statuses.
  const bool nonlinear = has_nonlinear_data(s);
  // With quadratic rows under nlp_convex no basis is asked for, and the statuses the caller passed
  // in stay as they are.
  if (!(s->lp.qc_rows > 0 && s->lp.nlp_convex != 0)) {
    std::vector<int> rows;
    try {
      // The basis holds a status for every pool row too while the search runs.
      rows.assign(static_cast<size_t>(std::max(model->numRows, m)) + bandb_cut_count(s) + 1, 0);
    } catch (const std::bad_alloc&) {
      return leave(0);
    }
    if (SearchLp(model).get_basis(col_status, rows.data()) != 0) {
      if (!nonlinear) return leave(0);
      classify_from_point(s, col_status);
    }
  }

  TreeDriverShape sh;
  sh.n = n;
  sh.m = m;
  sh.nint = s->ip.nint;
  sh.nbin = s->ip.nbin;
  SearchLp(model).int_param(QV_IPARAM_MIP_HEULEVEL, &sh.heu_level);
  sh.is_sub_mip = s->is_sub_mip;
  sh.nonlinear = nonlinear ? 1 : 0;
  for (int32_t k = 0; k < s->ip.nint; ++k) {
    const int32_t j = s->ip.int_list[k];
    if (col_status[j] >= 0) ++sh.basic_int;
    // These columns matter to the choice of pass 2 alone, so they are counted just when the
    // opening passes can run.
    if (use_basis != 0 && opening != 0 && s->lp.col_class != nullptr &&
        (s->lp.col_class[j] == CC_DOWN_FREE || s->lp.col_class[j] == CC_UP_FREE))
      ++sh.oneway_int;
  }
  for (int32_t i = 0; i < m; ++i)
    if (s->lp.row_type != nullptr && (s->lp.row_type[i] == RC_GLB || s->lp.row_type[i] == RC_GLB_REV))
      ++sh.glb_rows;
  sh.outer_bound_mode = s->outer_bound_mode;
  sh.components = s->ntrees;
  sh.t1 = s->lp_time_max.seconds;
  sh.t2 = s->presolve_time.seconds;
  sh.use_basis = use_basis;
  sh.opening = opening;
  sh.allow_rounding = allow_rounding;
  sh.cut_capacity = cut_capacity;
  sh.pass_index = pass_index;
  sh.int_tol = int_tol;

  TreePassShared shared;
  shared.col_status = col_status;
  shared.work_len = work_len;
  shared.work = work.data();
  shared.use_basis = use_basis;
  shared.time_factor = time_factor;
  shared.pass_index = pass_index;
  // The passes see this local through a pointer, which is how a loosened target reaches the later
  // ones.
  shared.target = &target;
  TreePassOutputs out;
  out.status = status;
  out.finished = finished;
  out.cut_count = cut_count;
  out.heu_rows = heu_rows;
  SearchEnv env(s, &shared, work_start);
  const int r = bnbheu_tree_cascade(sh, &env, &s->tree_fix_budget, &out);
  return leave(*status != 0 ? 0 : r);
}
