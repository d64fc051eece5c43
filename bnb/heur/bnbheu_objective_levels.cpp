// The objective level heuristic (see bnbheu_objective_levels.h). The
// objective cut is held as an equality at the first grid level at or above
// the best bound and the working model is solved as a sub-MIP under it: a
// point there is optimal; a level proved empty moves the bound one grid
// step up, and the next level is tried, until the levels reach the
// incumbent (or the cutoff) or a limit stops the search.
#include "bnb/heur/bnbheu_objective_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/cuts/divbandb_objective_cut.h"
#include "bnb/heur/bnbheu_family.h"
#include "bnb/search/bandb_state.h"
#include "mipbase/bblpdata.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/search/search_lp.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata_terms.h"
#include "quorv.h"

namespace {

constexpr int32_t kSourceAh = 7;          // "(*AH)"
constexpr int32_t kLevelPresolve = 250;   // MIP presolve level of a level's sub-solve
constexpr int32_t kLevelBranchRule = 2;
constexpr int32_t kLevelNodeRule = 1;
constexpr double kNone = 1e30;

// The active cuts filed since the tree search began hold inside their
// subtree only: a level solve over the whole model must not see them.
// Their positions go to `out`.
void switch_off_tree_cuts(BnbState* s, int32_t keep, std::vector<int32_t>* out) {
  out->clear();
  CutPool* p = s->model->cutPool;
  if (p == nullptr || s->in_tree == 0) return;
  for (int32_t k = std::clamp(s->tree_cut_base, 0, p->count); k < p->count; ++k)
    if (k != keep && p->active[k] == CUT_ACTIVE) out->push_back(k);
  if (!out->empty())
    cutpool_deactivate_cuts(s->model, static_cast<int32_t>(out->size()), out->data());
}

// The stop reason and the code the search returns for a sub-solve's code.
int stop_for(BnbState* s, int r) {
  switch (r) {
    case QVERR_BRANCH_LIMIT:
    case QVERR_NO_MEMORY:
    case QVERR_INTERNAL:
      s->stop_reason = BNB_STOP_UNFINISHED;
      return r;
    case QVERR_ITER_LIMIT:
      s->stop_reason = BNB_STOP_ITERATIONS;
      return r;
    case QVERR_TIME_LIMIT:
      s->stop_reason = BNB_STOP_TIME;
      return r;
    case QVERR_INTERRUPT:
      s->stop_reason = BNB_STOP_INTERRUPT;
      return r;
    default:
      return 0;
  }
}

// The objective of x over the working model's columns, in its own sense.
double objective_of(const QuorvModel* m, const double* x) {
  double z = m->objConst;
  for (int32_t j = 0; j < m->numCols; ++j) z += m->objCoef[j] * x[j];
  return z;
}

}  // namespace

double bnbheu_objective_level_step(double step) {
  const double t = step * 1000.0;
  if (!(t > 0.0) || !(t < 9.2e18) || std::trunc(t) != t) return 0.0;
  return t / 1000.0;
}

double bnbheu_objective_level_count(double d, double step, double int_tol) {
  const double q = d / step;
  const double t = d >= 0.0 ? std::trunc(q) : std::trunc(q - int_tol);
  return t < q - int_tol ? t + 1.0 : t;
}

int bnbheu_objective_heuristic(BnbState* s, int32_t time, int32_t /*mode*/, int32_t* optimal) {
  *optimal = 0;
  QuorvModel* model = s->model;
  MipSolution* mip = model->mipsol;
  // Without a grid in whole thousandths no level can be pinned safely: a
  // coarser step would skip levels that hold points.
  const double step = bnbheu_objective_level_step(s->obj_step_divisor);
  if (!(s->obj_step > 0.0) || step == 0.0 || mip == nullptr || mip->x == nullptr) return 0;
  const double sm = s->lp.sense_mult;
  const double k0 = s->lp.obj_const;
  const int32_t n = model->numCols;

  // The objective cut, made once per search.
  int32_t pos =
      (s->objcut_flags & OBJCUT_IN_FORCE) != 0 ? divbandb_find_objective_cut(model) : -1;
  if (pos < 0) {
    s->objcut_flags &= ~OBJCUT_IN_FORCE;
    const int32_t nnz = s->lp.obj_nnz;
    if (nnz <= 0 || s->lp.obj_index == nullptr || s->lp.obj_value == nullptr) return 0;
    std::vector<int32_t> index;
    std::vector<double> value;
    try {
      index.resize(static_cast<size_t>(nnz));
      value.resize(static_cast<size_t>(nnz));
    } catch (const std::bad_alloc&) {
      return QVERR_NO_MEMORY;
    }
    int32_t fixed = 0;
    for (int32_t k = 0; k < nnz; ++k) {
      const int32_t j = bb_entry_column(s->lp.obj_index[k]);
      index[k] = j;
      value[k] = sm * s->lp.obj_value[k];
      if (s->col_lower[j] == s->col_upper[j]) ++fixed;
    }
    if (fixed == nnz) {
      s->branch_rule = kLevelBranchRule;
      return 0;
    }
    const double b0 = bnb_round_bound_to_grid(s, s->best_bound);
    const double rhs0 = bnbheu_objective_level_count(b0 - k0 * sm, step, s->int_tol) * step;
    int32_t added = 0;
    if (divbandb_add_cut(s, 1, -1, s->zero_tol, rhs0, nnz, index.data(), value.data(), &added, 0,
                         nullptr, 0, CUT_TAG_OBJ) != 1)
      return 0;
    cutpool_get_count(model, &pos, nullptr);
    pos -= 1;
    cutpool_mark_objective_cut(model, pos);
    // Its right-hand side moves with the bound: its slack is never integral.
    const int32_t slot = s->lp.ncols + s->lp.nrows + pos;
    if (slot >= 0 && slot < s->ip.map_cap) s->ip.col_to_int[slot] = -1;
    if (bandb_grow_work_arrays(s) != 0) return QVERR_NO_MEMORY;
    s->objcut_bound = sm * k0 + rhs0;
    s->objcut_flags |= OBJCUT_IN_FORCE;
  }

  int code = 0;
  const double kept_constant = model->objConst;
  std::vector<int32_t> tree_cuts;
  std::vector<double> kept_x, point;
  try {
    kept_x.assign(static_cast<size_t>(n), 0.0);
    point.assign(static_cast<size_t>(n), 0.0);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
  const char equal = 'E', at_least = 'G';
  cutpool_set_cut_senses(model, 1, &pos, &equal);
  {
    BnbheuScope settings(s);
    int32_t sb = 0;
    SearchLp(model).int_param(QV_IPARAM_MIP_STRONGBRANCHLEVEL, &sb);
    code = settings.set_int_param(QV_IPARAM_MIP_HEULEVEL, 1);
    if (code == 0) code = settings.set_int_param(QV_IPARAM_MIP_BRANCHRULE, kLevelBranchRule);
    if (code == 0) code = settings.set_int_param(QV_IPARAM_MIP_NODESELRULE, kLevelNodeRule);
    if (code == 0) code = settings.set_int_param(QV_IPARAM_MIP_STRONGBRANCHLEVEL, sb);
    if (s->work_f64 != nullptr)
      std::fill(s->work_f64, s->work_f64 + std::min(n, s->work_f64_len), 0.0);
    if (s->work_i32 != nullptr)
      for (int32_t j = 0; j < std::min(n, s->work_i32_len); ++j) s->work_i32[j] = j;
    cutpool_activate_cuts(model, 1, &pos);
    switch_off_tree_cuts(s, pos, &tree_cuts);

    // The search settled the model: the incumbent is optimal, or with a
    // cutoff alone no point better than the cutoff exists.
    const auto settle = [&]() {
      mip->MIPstatus =
          mip->MIPstatus == QV_STATUS_FEASIBLE ? QV_STATUS_GLOBAL_OPTIMUM : QV_STATUS_INFEASIBLE;
      *optimal = 1;
      s->stop_reason = BNB_STOP_FINISHED;
    };

    while (code == 0) {
      const double b = bnb_round_bound_to_grid(s, s->best_bound);
      // Beyond the integer infinities a bound is not rounded to the grid
      // (bnb_round_bound_to_grid).
      if (!(b > BB_INT_LO_INFINITE && b < BB_INT_UP_INFINITE)) break;
      double rhs = b - sm * k0;
      cutpool_set_cut_rhs(model, 1, &pos, &rhs);
      // The incumbent, kept; the cutoff when it is in force and lower.
      const BnbheuHandedDown hd = bnbheu_hand_down(s, kept_x.data(), 0);
      const bool had = hd.had;
      const int32_t status0 = hd.status0;
      const double obj0 = hd.obj0;
      const int32_t kind = hd.kind;
      const double value = kind != 0 ? hd.value : kNone * sm;
      const double v = sm * value;
      if (kind != 0 &&
          (std::fabs(v - s->best_bound) / (std::fabs(v) + 1.0) < s->rel_opt_tol ||
           v < s->best_bound)) {
        settle();
        break;
      }
      double reference = bnbheu_reference_bound(s);

      // The level's sub-solve.
      int r = 0;
      int32_t tol_met = 0;
      bblpdata_free_row_matrix(&s->lp);
      {
        BnbheuScope scope(s);
        double gap = 0.0;
        int32_t secs_left = -1;
        bandb_gap_check(s, &gap, &secs_left);
        const int32_t rows_changed = bnb_restore_flagged_rows(s);
        BnbheuSubMipArgs a;
        a.time_limit = time >= 0 ? time + 2 : -1;
        a.time_left = time;
        a.cutoff_flag = kind;
        a.cutoff = value;
        a.cutoff_cap = s->cutoff;
        a.reference = &reference;
        a.bound_mode = 1;
        a.switch_node_rule = 1;
        a.with_callback = 0;
        a.aopt_time_limit = -1;
        a.gap_time = -1;
        a.gap = 0.0;
        a.presolve_level = kLevelPresolve;
        a.with_conflict_graph = 0;
        a.inner_mode = 0;
        a.tol_met = &tol_met;
        int sub_rc = 0;
        const int e = bnbheu_solve_sub_mip(s, &scope, a, &sub_rc);
        r = e != 0 ? e : sub_rc;
        if (rows_changed != 0) bnb_make_flagged_rows_equal(s);
        const int back = scope.restore();
        if (r == 0 && back != 0) r = back;
      }
      if (bblpdata_ensure_row_matrix(&s->lp) != 1 && r == 0) r = QVERR_NO_MEMORY;

      // What the level held.
      const int32_t st = mip->MIPstatus;
      bool found = false, refused = false;
      if (st == QV_STATUS_FEASIBLE || st == QV_STATUS_GLOBAL_OPTIMUM) {
        std::copy(mip->x, mip->x + n, point.begin());
        const double z = objective_of(model, point.data());
        if (!had || sm * z < sm * obj0) {
          int32_t accepted = 0;
          const int err = bnbheu_offer_incumbent(s, point.data(), z, kSourceAh, -1, &accepted);
          if (err == QVERR_INTERRUPT && r == 0) r = err;
          found = accepted != 0;
          refused = accepted == 0;
        } else {
          std::printf("\n fault fault this should never happen");
        }
      }
      if (!found) {
        // The record as it was: the kept incumbent, or no point.
        mip->MIPobjval = obj0;
        mip->MIPstatus = status0;
        if (had) std::copy(kept_x.begin(), kept_x.end(), mip->x);
      }
      // A point the gate refused leaves the level undecided.
      if (refused) {
        code = stop_for(s, r);
        break;
      }
      const bool empty = !found && r == 0 && tol_met == 0;
      if (found || empty) {
        const double next = bnb_round_bound_to_grid(s, b + s->obj_step);
        if (empty) {
          // Nothing on this level: the bound is the next level.
          if (!(next > b)) break;
          if (next > s->best_bound) {
            const int rc = bandb_update_best_bound(s, next, nullptr, -1, 0, 0);
            if (rc != 0) {
              code = stop_for(s, rc);
              break;
            }
          }
        }
        const bool has_inc = mip->MIPstatus == QV_STATUS_FEASIBLE;
        const double inc = has_inc ? sm * mip->MIPobjval : kNone;
        if ((has_inc && next > inc - s->rel_opt_tol * (std::fabs(inc) + 1.0)) ||
            next > s->cutoff) {
          settle();
          break;
        }
        if (found) break;  // cannot happen: a point on the lowest level is optimal
        continue;
      }
      code = stop_for(s, r);
      break;
    }

    // Finish: the cut back to "at least" the rounded bound; the settings
    // and the tree's cuts back.
    double rhs = bnb_round_bound_to_grid(s, s->best_bound) - sm * k0;
    cutpool_set_cut_rhs(model, 1, &pos, &rhs);
    s->objcut_bound = sm * k0 + rhs;
    cutpool_set_cut_senses(model, 1, &pos, &at_least);
    if (!tree_cuts.empty())
      cutpool_activate_cuts(model, static_cast<int32_t>(tree_cuts.size()), tree_cuts.data());
    if (model->objConst != kept_constant) SearchLp(model).set_obj_constant(kept_constant);
  }
  return code;
}
