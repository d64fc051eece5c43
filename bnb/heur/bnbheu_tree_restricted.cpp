// One pass of the tree heuristic, second half: after the fixing phase the
// pass gives up and restores the relaxation, or solves the restricted
// problem (the integer bounds as the fixing phase left them) as a sub-MIP
// within a time limit. When that search proved the restricted region holds
// nothing better than the incumbent, the pattern is cut off by a "HEU" row
// in the cut pool, or by a bound change when the row has one column; both
// only on the root's bounds. On every path, an out-of-memory stop of the
// restricted solve included, the working model's bounds, its heuristic
// level, its basis, the integer bounds and the LP copy's activity sums are
// given back as they were when the pass began, except for a filed bound
// change.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/heur/bnbheu_family.h"
#include "bnb/heur/bnbheu_fixing.h"
#include "bnb/heur/bnbheu_restricted.h"
#include "bnb/heur/bnbheu_tree_pass.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/search/lp_snapshot.h"
#include "bnb/search/search_lp.h"
#include "clib/base/callback.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/timer.h"
#include "mipbase/bblpdata.h"
#include "quorv.h"

namespace {

constexpr double kNoValue = 1e30;
constexpr int32_t kProgressLocation = 5;
constexpr int kRelaxWhere = 4;
constexpr int32_t kNoTimeLimit = 36000;
constexpr double kLeastViolation = 0.1;
constexpr int32_t kLeastFixBudget = 10;
constexpr int32_t kSenseGreater = -1;

BnbheuTreeRestrictedFn g_restricted_hook = nullptr;
void* g_restricted_data = nullptr;

bool has_nonlinear_data(const BnbState* s) {
  return s->nonlinear != 0 || s->lp.qc_nnz > 0 || s->lp.ncones > 0 || s->lp.cone_members > 0 ||
         s->lp.has_nonlinear != 0;
}

bool has_incumbent(const BnbState* s) {
  return s->status == BNB_HAS_INCUMBENT || s->status == BNB_OPTIMAL || s->status == BNB_STOPPED;
}

// The incumbent in minimisation form, 1e30 without one.
double incumbent_internal(const BnbState* s) {
  return has_incumbent(s) ? s->lp.sense_mult * s->incumbent_obj : kNoValue;
}

class Finish {
 public:
  explicit Finish(TreePassContext* c) : c_(*c), s_(c->s) {}
  int run();

 private:
  // The working model's integer bounds back to the start.
  void model_bounds_back() {
    QuorvModel* model = s_->model;
    for (int32_t k = 0; k < c_.nint; ++k) {
      int32_t j = s_->ip.int_list[k];
      if (model->lower[j] != c_.model_lower[k])
        bnb_modify_lower_bounds(s_, 1, &j, &c_.model_lower[k]);
      if (model->upper[j] != c_.model_upper[k])
        bnb_modify_upper_bounds(s_, 1, &j, &c_.model_upper[k]);
    }
  }
  // The integer bounds and the LP copy's activities back to the start.
  void int_bounds_back() {
    BbIpData& ip = s_->ip;
    for (int32_t k = 0; k < c_.nint; ++k) {
      const int32_t j = ip.int_list[k];
      if (ip.int_lower[k] != c_.orig_lower[k]) {
        bblpdata_change_int_lower(&s_->lp, j, ip.int_lower[k], c_.orig_lower[k]);
        ip.int_lower[k] = c_.orig_lower[k];
      }
      if (ip.int_upper[k] != c_.orig_upper[k]) {
        bblpdata_change_int_upper(&s_->lp, j, ip.int_upper[k], c_.orig_upper[k]);
        ip.int_upper[k] = c_.orig_upper[k];
      }
    }
  }
  void load_start_basis(int32_t mark) {
    if (s_->no_basis != 0) return;
    if (SearchLp(s_->model).load_basis(c_.start_status, c_.start_status + c_.n) == 0)
      s_->basis_state = mark;
  }
  void heu_level_back() {
    if (level_changed_) {
      SearchLp(s_->model).set_int_param(QV_IPARAM_MIP_HEULEVEL, c_.heu_level);
      level_changed_ = false;
    }
  }
  // Solves the relaxation; a snapshot on 1, 2 (and 50 when `doubt_ok`);
  // the model status.
  int resolve(bool doubt_ok) {
    int st = 0;
    int32_t doubtful = 0;
    bandb_solve_relaxation(s_, &st, s_->has_time_limit ? s_->time_limit : -1, kRelaxWhere,
                           s_->work_f64, 1, &doubtful, 1);
    if (st == 1 || st == 2 || (doubt_ok && st == BNB_RELAX_DOUBTFUL))
      lp_snapshot_take(&s_->snapshot, s_->model, 1, s_->work_i32);
    if (st == QVERR_INTERRUPT || st == QVERR_TIME_LIMIT) *c_.out->status = st;
    return st;
  }
  int32_t time_limit(int32_t fixed, int32_t remaining);
  void choose_heu_level(int32_t fixed, int32_t remaining, int32_t* tl);
  void build_row(double bound_now);
  void check_row();
  void hand_over();

  TreePassContext& c_;
  BnbState* s_;
  bool level_changed_ = false;
  TreeRestrictedResult res_;
  int32_t outcome_ = 0;
  int32_t nnz_ = 0;
  double rhs_ = 0.0;
  std::vector<int32_t> idx_;
  std::vector<double> coef_;
  bool resolved_ = false;  // a step after the fixing phase solved the relaxation
};

int32_t Finish::time_limit(int32_t fixed, int32_t remaining) {
  TreeTimeLimit in;
  in.time_base = c_.time_base;
  in.m = c_.m;
  in.nint = c_.nint;
  in.oneway_free = c_.oneway_free;
  in.fixed = fixed;
  in.remaining = remaining;
  in.quadratic = (s_->lp.qc_rows > 0 && s_->is_sub_mip == 0) ? 1 : 0;
  in.time_factor = c_.shared->time_factor;
  in.restricted_root = 0;
  in.heu_level = s_->heu_level;
  in.t1 = s_->lp_time_max.seconds;
  in.t2 = s_->presolve_time.seconds;
  return bnbheu_tree_time_limit(in);
}

void Finish::choose_heu_level(int32_t fixed, int32_t remaining, int32_t* tl) {
  const MipSolution* mip = s_->model->mipsol;
  TreeLevelChoice ch;
  ch.n = c_.n;
  ch.m = c_.m;
  ch.nint = c_.nint;
  ch.nbin = s_->ip.nbin;
  ch.fixed = fixed;
  ch.heu_level = c_.heu_level;
  ch.is_sub_mip = s_->is_sub_mip != 0 ? 1 : 0;
  ch.nonlinear = has_nonlinear_data(s_) ? 1 : 0;
  ch.light_search = c_.light_search;
  ch.gub_hit = c_.gub_hit;
  ch.gub_rows = c_.sections.n_gub_eq + c_.sections.n_gub;
  ch.allint_rows = c_.sections.n_allint;
  ch.oneway_free = c_.oneway_free;
  ch.remaining = remaining;
  ch.t1 = s_->lp_time_max.seconds;
  ch.subsolves = mip != nullptr ? mip->heuSubsolves : 0;
  ch.subsolve_limit = mip != nullptr ? mip->heuSubsolveLimit : 0;
  ch.restricted_wanted = c_.restricted_wanted;
  ch.level_bonus = c_.restricted_level_bonus;
  ch.time_limit = *tl;
  bnbheu_tree_restricted_level(&ch);
  c_.restricted_wanted = ch.restricted_wanted;
  c_.restricted_level_bonus = ch.level_bonus;
  *tl = ch.time_limit;
  if (ch.level >= 0 && ch.level != c_.heu_level) {
    if (SearchLp(s_->model).set_int_param(QV_IPARAM_MIP_HEULEVEL, ch.level) == 0)
      level_changed_ = true;
  }
}

void Finish::build_row(double bound_now) {
  BbIpData& ip = s_->ip;
  const double tol = std::max(s_->rel_opt_tol, 1e-6) * (std::fabs(bound_now) + 1.0);
  if (!(res_.solved != 0 && res_.proved != 0 && *c_.out->cut_count < c_.set.cut_capacity &&
        incumbent_internal(s_) > bound_now + tol))
    return;
  try {
    idx_.assign(c_.n, 0);
    coef_.assign(c_.n, 0.0);
  } catch (const std::bad_alloc&) {
    return;
  }
  bnbheu_build_nogood_row(s_, c_.sections, &rhs_, ip.int_lower, ip.int_upper,
                          c_.orig_lower.data(), c_.orig_upper.data(), &nnz_, coef_.data(),
                          idx_.data());
  if (nnz_ == 0) {
    std::vector<int32_t> save(2 * static_cast<size_t>(c_.nint));
    std::vector<double> scratch(static_cast<size_t>(c_.m) + 2 * static_cast<size_t>(c_.n));
    if (bnbheu_reduce_fixing_pattern(s_, ip.int_lower, ip.int_upper, c_.orig_lower.data(),
                                     c_.orig_upper.data(), save.data(), save.data() + c_.nint,
                                     scratch.data()) == 1)
      bnbheu_build_nogood_row(s_, c_.sections, &rhs_, ip.int_lower, ip.int_upper,
                              c_.orig_lower.data(), c_.orig_upper.data(), &nnz_, coef_.data(),
                              idx_.data());
  }
  if (res_.solved >= 2) {
    c_.out->infeasible = 1;
    if (nnz_ > 0) {
      double v = rhs_;
      for (int32_t p = 0; p < nnz_; ++p) v -= coef_[p] * s_->snapshot.x[idx_[p]];
      if (v <= kLeastViolation && nnz_ != 1) {
        nnz_ = 0;
        res_.solved = 0;
      }
    } else {
      res_.solved = 0;
    }
  }
}

void Finish::check_row() {
  if (nnz_ == 0) return;
  if (has_nonlinear_data(s_) && s_->lp.nlp_convex == 0) {
    nnz_ = 0;
    return;
  }
  const BbIpData& ip = s_->ip;
  if (res_.improved != 0 && s_->in_tree == 0 && s_->is_sub_mip == 0) {
    int32_t dead = 0;
    if (bandb_switch_node(s_, 1, &dead) != 0) {
      int32_t t = 0;
      for (int32_t p = 0; p < nnz_; ++p) {
        const int32_t j = idx_[p];
        const int32_t k = ip.col_to_int[j];
        const bool fixed = k >= 0 ? ip.int_lower[k] == ip.int_upper[k]
                                  : s_->col_lower[j] == s_->col_upper[j];
        if (fixed) {
          rhs_ -= coef_[p] * (k >= 0 ? double(ip.int_lower[k]) : s_->col_lower[j]);
          continue;
        }
        idx_[t] = j;
        coef_[t++] = coef_[p];
      }
      nnz_ = t;
    }
  }
  for (int32_t p = 0; p < nnz_; ++p) {
    const int32_t j = idx_[p];
    const int32_t k = ip.col_to_int[j];
    const bool open = k >= 0 ? ip.int_lower[k] != ip.int_upper[k]
                             : s_->col_lower[j] != s_->col_upper[j];
    if (open && coef_[p] != 0.0 && s_->lp.col_flags != nullptr &&
        (s_->lp.col_flags[j] & BB_COL_BIGM)) {
      nnz_ = 0;
      return;
    }
  }
}

void Finish::hand_over() {
  // A pattern is cut off only when the restricted search proved it, and
  // only on the root's bounds: not at a tree node, and not inside a
  // sub-MIP, whose root bounds are some caller's restriction.
  if (!(res_.proved != 0 && s_->in_tree == 0 && s_->is_sub_mip == 0 &&
        *c_.out->cut_count < c_.set.cut_capacity &&
        nnz_ >= 1 && c_.set.cut_capacity != 0 && *c_.out->status == 0))
    return;
  BbIpData& ip = s_->ip;
  if (nnz_ == 1) {
    const int32_t j = idx_[0];
    const int32_t k = ip.col_to_int[j];
    if (k < 0 || coef_[0] == 0.0) return;
    const double q = rhs_ / coef_[0];
    const double tol = s_->feas_tol;
    const double v = q > 0 ? std::trunc(q + tol) : std::trunc(q - tol);
    int infeasible = 0;
    if (coef_[0] > 0) {
      if (!(v > ip.int_lower[k]) || std::fabs(q) > 2e9) return;
      ChangeRecord rec{ip.int_lower[k], static_cast<int32_t>(std::trunc(q)), j};
      if (rec.new_bound > rec.old_bound) node_apply_lower_change(&rec, s_, 0, 1, &infeasible);
      s_->col_lower[j] = std::max(s_->col_lower[j], q);
    } else {
      if (!(v < ip.int_upper[k]) || std::fabs(q) > 2e9) return;
      ChangeRecord rec{ip.int_upper[k], static_cast<int32_t>(v), j};
      node_apply_upper_change(&rec, s_, 0, 1, &infeasible);
      s_->col_upper[j] = std::min(s_->col_upper[j], v);
    }
    outcome_ = 2;
    load_start_basis(1);
    return;
  }
  const int32_t cuts_before = bandb_cut_count(s_);
  if (bnbheu_file_row(s_, 1, 1, CUT_TAG_HEU, kSenseGreater, rhs_, nnz_, idx_.data(), coef_.data(),
                      c_.set.cut_capacity, c_.out->cut_count) != 1)
    return;
  if (c_.out->heu_rows != nullptr) ++*c_.out->heu_rows;
  const int32_t pos = c_.n + std::max(c_.m, s_->model->numRows) + cuts_before;
  if (pos <= c_.start_status_len) c_.start_status[pos] = 1;
  load_start_basis(1);
  outcome_ = 2;
}

int Finish::run() {
  BbIpData& ip = s_->ip;
  QuorvModel* model = s_->model;
  int* status = c_.out->status;
  // 1.
  const int32_t fixed = bnbheu_tree_count_fixed(s_);
  const int32_t fixed_new = [&] {
    int32_t f = 0;
    for (int32_t k = 0; k < c_.nint; ++k)
      if (ip.int_lower[k] == ip.int_upper[k] && c_.orig_lower[k] != c_.orig_upper[k]) ++f;
    return f;
  }();
  c_.out->fixed_count = fixed;
  if (s_->is_sub_mip == 0 && 50LL * c_.m < c_.nint && c_.nint < 2LL * fixed &&
      c_.shared->use_basis != 0 && c_.restricted_wanted == 0 && !has_nonlinear_data(s_))
    c_.restricted_wanted = 2;

  if ((fixed_new == 0 && c_.shared->use_basis != 0) || c_.infeasible_flag != 0 ||
      *status != 0) {
    // 2. Give up: everything back. The integer bounds go back before the
    // relaxation is solved: the solve writes pending bound changes from
    // them into the working model, and the fixings must not come back.
    model_bounds_back();
    load_start_basis(2);
    int_bounds_back();
    if (c_.shared->use_basis != 0 && *status == 0) {
      resolve(true);
      resolved_ = true;
    }
  } else {
    // 3. The restricted problem in the working model, and its time limit.
    for (int32_t k = 0; k < c_.nint; ++k) {
      int32_t j = ip.int_list[k];
      if (ip.int_lower[k] != c_.orig_lower[k]) {
        const double v = bnbheu_tree_model_lower(ip.int_lower[k]);
        if (model->lower[j] != v) bnb_modify_lower_bounds(s_, 1, &j, &v);
      }
      if (ip.int_upper[k] != c_.orig_upper[k]) {
        const double v = bnbheu_tree_model_upper(ip.int_upper[k]);
        if (model->upper[j] != v) bnb_modify_upper_bounds(s_, 1, &j, &v);
      }
    }
    int32_t remaining = kNoTimeLimit;
    if (s_->has_time_limit != 0)
      remaining = std::max(0, s_->time_limit - timer_diff(bandb_clock(s_), s_->start_time).seconds);
    int32_t tl = time_limit(fixed, remaining);
    // 4.
    choose_heu_level(fixed, remaining, &tl);
    // 5.
    TreeRestrictedCall call;
    call.time_limit = tl;
    call.remaining = remaining;
    call.fixed = fixed;
    call.component_mode = c_.set.component_mode;
    call.orig_lower = c_.orig_lower.data();
    call.orig_upper = c_.orig_upper.data();
    call.heu_order = c_.heu_order.data();
    bnbheu_tree_restricted_solve(s_, call, &res_);
    if (res_.status == QVERR_NO_MEMORY) {
      // Out of memory: the pass stops here, but the model and the search
      // get back what the pass changed.
      *status = QVERR_NO_MEMORY;
      heu_level_back();
      model_bounds_back();
      load_start_basis(2);
      int_bounds_back();
      return QVERR_NO_MEMORY;
    }
    if (res_.status != 0) *status = res_.status;
    c_.pass_infeasible = res_.infeasible;
    c_.out->presolve_settled = res_.presolve_settled;
    if (res_.solved != 1 && res_.solved != 2) res_.solved = 0;
    if (res_.solved == 0) res_.proved = 0;
    if (res_.improved != 0) outcome_ = 1;
    if (c_.pass_infeasible != 0 && fixed > std::max(c_.nint / 100, 5) &&
        c_.set.round_first == 0 && c_.set.fix_budget != nullptr) {
      const int32_t b = std::min(*c_.set.fix_budget / 2,
                                 static_cast<int32_t>(19LL * (fixed - c_.implied) / 20)) + 1;
      const int32_t cap = std::min(b, c_.nint / 2);
      *c_.set.fix_budget = cap <= kLeastFixBudget ? kLeastFixBudget : cap;
      c_.implied = 0;
    }
    // 6. The gap closed at the pass's starting bound.
    const double B = c_.best_bound0;
    const double g = B + s_->rel_opt_tol * (std::fabs(B) + 1.0);
    if ((s_->use_cutoff_obj != 0 && s_->cutoff_obj * c_.sense < g) || incumbent_internal(s_) < g) {
      *c_.out->finished = 2;
      res_.solved = 0;
      res_.proved = 0;
    }
    // 7.
    heu_level_back();
    double bound_now = s_->best_bound;
    if (s_->outer_bound_mode != 0) bound_now = std::max(bound_now, s_->outer_bound);
    // 8.
    build_row(bound_now);
    // 9. and 10. (the integer bounds first, as on the path above).
    model_bounds_back();
    load_start_basis(2);
    int_bounds_back();
    if (c_.shared->use_basis != 0 && *status == 0 && *c_.out->finished == 0 &&
        res_.improved == 0) {
      resolve(true);
      resolved_ = true;
    }
  }
  // 11. and 12.
  check_row();
  hand_over();
  // 13. A relaxation the fixing phase solved under its fixings is never
  // left standing, also when the gap closed: the caller reads the
  // snapshot's point and reduced costs as the root's.
  const bool restricted_lp_left = c_.fixing_solved != 0 && !resolved_;
  if ((outcome_ != 0 || restricted_lp_left) && *status == 0 &&
      (*c_.out->finished == 0 || restricted_lp_left) && c_.shared->use_basis != 0) {
    const int st = resolve(false);
    if ((st == BNB_RELAX_INFEASIBLE || st == BNB_RELAX_CUTOFF) && nnz_ > 0 && outcome_ == 2)
      *c_.out->finished = 1;
  }
  if (outcome_ == 2) {
    const int e = bandb_grow_work_arrays(s_);
    if (e != 0 && *status == 0) *status = e;
  }
  // 14.
  if (*status != 0 || *c_.out->finished != 0) s_->snapshot.objective = c_.snapshot_obj0;
  if (*status == 0) {
    const int p = bandb_check_progress(s_, model, s_->has_time_limit ? s_->time_limit : -1,
                                        kProgressLocation, 0);
    if (p != 0) *status = p < 0 ? QVERR_INTERRUPT : QVERR_TIME_LIMIT;
  }
  return c_.pass_infeasible != 0 ? -std::max(outcome_, 1) : outcome_;
}

}  // namespace

int32_t bnbheu_tree_time_limit(const TreeTimeLimit& in) {
  int64_t tb = in.time_base;
  if (100LL * in.m < in.nint && in.m < 10000 && in.nint / 2 < in.oneway_free && tb < 900)
    tb *= tb >= 3 ? 2 : 3;
  int64_t t = tb;
  if (in.quadratic != 0) t = t * 3 / 2;
  t = std::max<int64_t>(std::min<int64_t>(t * in.time_factor, in.remaining), 1);
  if (in.restricted_root != 0) t = std::min<int64_t>(std::max<int64_t>(t, 60), in.remaining / 2);
  if (in.heu_level >= 11) t = std::min<int64_t>(std::max<int64_t>(t, 100), in.remaining);
  if (in.nint - in.fixed < 10)
    t = std::min<int64_t>(std::max<int64_t>(t, 3LL * in.t1), in.remaining);
  else
    t = std::min<int64_t>(t, std::max<int64_t>(60, 100LL * in.t2 + 100LL * in.t1 + 100));
  return static_cast<int32_t>(std::clamp<int64_t>(t, 0, INT32_MAX));
}

void bnbheu_tree_restricted_level(TreeLevelChoice* c) {
  const int32_t n = c->n, m = c->m, nint = c->nint, fixed = c->fixed;
  const bool sub = c->is_sub_mip != 0;
  const bool narrow = !bnbheu_tree_model_wide(n, m, c->nbin) && 2LL * fixed <= nint &&
                      c->allint_rows == 0 && (c->light_search == 0 || fixed < 11) &&
                      n <= 10LL * nint;
  int32_t& rw = c->restricted_wanted;
  int32_t& bonus = c->level_bonus;
  if (c->heu_level < 4 && bonus != 2 &&
      (((narrow || sub) && 5LL * nint < n && nint < 50) || (!narrow && !sub))) {
    rw = 1;
    if (n / (m + 1) > 100) bonus = 1;
  }
  if (((c->nonlinear != 0 && sub && rw > 0 && fixed < 100) || c->subsolves > 2) &&
      c->gub_hit == 0)
    rw = 0;
  if (m <= 2LL * c->gub_rows && n - fixed > 1000 && c->subsolves < 4) rw = 1;
  c->level = -1;
  if (c->t1 < 2 && c->heu_level < 2 && nint > 100 && rw == 0 && c->light_search == 0) {
    c->level = 1;
  } else if (c->subsolves >= c->subsolve_limit) {
    c->level = 1;
  } else if (rw != 0) {
    bool leave = false;
    if (sub) {
      if ((c->light_search == 0 || nint <= 2LL * fixed) && c->gub_hit == 0 && c->gub_rows != m)
        leave = true;
      else
        bonus = 0;
    }
    if (!leave) c->level = c->heu_level + 1 + bonus;
    if ((rw == 1 || (nint / 2 < c->oneway_free && nint / 4 < fixed)) && !sub)
      c->time_limit = std::min(c->remaining / 2, c->time_limit + 10);
  }
}

void bnbheu_set_tree_restricted_hook(BnbheuTreeRestrictedFn fn, void* data) {
  g_restricted_hook = fn;
  g_restricted_data = data;
}

// The search's restricted sub-MIP on the working model. A pattern counts
// as proved only when that search ran to its end under the search's own
// optimality tolerances and its point, if any, passed the incumbent gate
// (the sub-MIP clears its "completed" word otherwise).
void bnbheu_tree_restricted_solve(BnbState* s, const TreeRestrictedCall& call,
                                  TreeRestrictedResult* result) {
  *result = TreeRestrictedResult{};
  if (g_restricted_hook != nullptr)
    g_restricted_hook(s, call, result, g_restricted_data);
  else
    bnbheu_tree_restricted_in_place(s, call, result);
}

void bnbheu_tree_restricted_in_place(BnbState* s, const TreeRestrictedCall& call,
                                     TreeRestrictedResult* result) {
  *result = TreeRestrictedResult{};
  int32_t error = 0, completed = 0, optimal = 0, stopped = 0, none = 0, improved = 0;
  bnbheu_solve_restricted_in_place(s, nullptr, call.time_limit, call.remaining, call.remaining,
                                   call.fixed, &error, &completed, &optimal, &stopped, &none,
                                   &improved, nullptr, call.orig_lower, call.orig_upper, nullptr,
                                   call.component_mode, nullptr);
  result->status = error;
  result->solved = completed;
  result->optimal = optimal;
  result->infeasible = none;
  result->improved = improved;
  result->proved = (completed == 1 || completed == 2) && stopped == 0 ? 1 : 0;
}

int32_t bnbheu_tree_time_base(BnbState* s) {
  int32_t budget = 1;
  bnbheu_base_time_budget(s, &budget);
  return std::max(budget, 1);
}

int bnbheu_tree_pass_finish(TreePassContext* c) {
  Finish f(c);
  return f.run();
}
