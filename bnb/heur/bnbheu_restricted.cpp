// The restricted sub-MIP in place (see bnbheu_restricted.h): the working
// model, as the caller restricted it, is solved by an inner search with the
// parent's cuts as rows and lighter settings; everything is given back and
// a better point goes through the incumbent gate.
#include "bnb/heur/bnbheu_restricted.h"

#include <algorithm>
#include <new>
#include <vector>

#include "bnb/heur/bnbheu_family.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/search_lp.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/timer.h"
#include "quorv.h"

namespace {

constexpr int32_t kSourceAh = 7;    // "(*AH)"
constexpr int32_t kSourceAhi = 11;  // "(*AHI)": a component's point
constexpr double kNoTarget = 1e30;
// MIP presolve levels of the sub-solve: the second adds the flow-path bit.
constexpr int32_t kPresolveLight = 762;
constexpr int32_t kPresolveFull = 766;

void clear(int32_t* p) {
  if (p != nullptr) *p = 0;
}

// Switches off, for the solve, the pool's active objective cuts and, inside
// the tree, the active cuts filed since the tree search began: they hold
// only below the parent's incumbent or inside its subtree. Their positions
// go to `out`; returns how many.
int32_t deactivate_parent_cuts(BnbState* s, int32_t* out) {
  QuorvModel* m = s->model;
  CutPool* p = m->cutPool;
  if (p == nullptr || p->count <= 0) return 0;
  const int32_t first_tree_cut = s->in_tree != 0 ? std::clamp(s->tree_cut_base, 0, p->count)
                                                 : p->count;
  int32_t count = 0;
  for (int32_t k = 0; k < p->count; ++k) {
    if (p->active[k] != CUT_ACTIVE) continue;
    const bool objective = (p->flags[k] & CUT_FLAG_OBJECTIVE) != 0;
    if (objective || k >= first_tree_cut) out[count++] = k;
  }
  if (count > 0) cutpool_deactivate_cuts(m, count, out);
  return count;
}

// The sub-solve's codes the caller is told of (they also end the loop over
// components).
bool passed_on(int r) {
  return r == QVERR_ITER_LIMIT || r == QVERR_INTERRUPT || r == QVERR_BRANCH_LIMIT;
}

// The model's record as it was before the solve: the kept incumbent, or none.
void put_record_back(MipSolution* mip, bool had, double obj, const std::vector<double>& x) {
  mip->MIPobjval = obj;
  if (had) {
    mip->MIPstatus = QV_STATUS_FEASIBLE;
    std::copy(x.begin(), x.end(), mip->x);
  } else {
    mip->MIPstatus = QV_STATUS_UNKNOWN;
  }
}

// The form for a search split into independent components (its trees):
// one sub-solve per component, the other components held still, each
// point found offered to the search's per-tree bookkeeping.
struct ComponentSolve {
  BnbState* s;
  BnbheuSubMipArgs base;  // the settings the whole-model form would use
  int32_t L;
  const int32_t* saved_lower;  // the caller's integer bounds before its fixings, or null
  const int32_t* saved_upper;
  int32_t retry;
  // The incumbent handed to the sub-solves: the model's record before
  // (had, obj0, x0) and the value and kind of the cutoff of the whole form.
  bool had = false;
  double obj0 = 0.0;
  std::vector<double> x0;
  int32_t kind = 0;
  double value = 0.0;

  bool integer(int32_t j) const { return s->ip.col_to_int[j] >= 0; }
  // Whether the caller fixed or narrowed column j: its integer bounds moved
  // off the saved ones, or (nothing saved) its bounds off the search's copy.
  bool caller_fixed(int32_t j) const {
    const QuorvModel* m = s->model;
    if (saved_lower != nullptr && saved_upper != nullptr) {
      const int32_t q = s->ip.col_to_int[j];
      return s->ip.int_lower[q] != saved_lower[q] || s->ip.int_upper[q] != saved_upper[q];
    }
    return m->lower[j] != s->col_lower[j] || m->upper[j] != s->col_upper[j];
  }
  // Writes [lo, up] into the working model through `step`, in the order
  // that never leaves the lower bound above the upper one.
  static int set_bounds(BnbheuScope* step, const QuorvModel* m, int32_t j, double lo, double up) {
    int rc = 0;
    if (lo > m->upper[j]) {
      if (m->upper[j] != up) rc = step->set_col_upper(j, up);
      if (rc == 0 && m->lower[j] != lo) rc = step->set_col_lower(j, lo);
    } else {
      if (m->lower[j] != lo) rc = step->set_col_lower(j, lo);
      if (rc == 0 && m->upper[j] != up) rc = step->set_col_upper(j, up);
    }
    return rc;
  }
  // One sub-solve of the working model as it stands, with its own scope
  // for the pool and the halved settings. Returns the sub-solve's code, or
  // the error of a failed change.
  int solve_once(const BnbheuSubMipArgs& a) {
    BnbheuScope solve_scope(s);
    // The component's solve is not part of the parent's cut loop.
    const int32_t context = s->heuristic_context;
    s->heuristic_context = 0;
    int sub_rc = 0;
    const int rc = bnbheu_solve_sub_mip(s, &solve_scope, a, &sub_rc);
    s->heuristic_context = context;
    const int back = solve_scope.restore();
    if (rc != 0) return rc;
    return sub_rc != 0 ? sub_rc : back;
  }
  // Returns the code of the last sub-solve (2016, 2023, 2037 end the loop).
  int run(int32_t* new_incumbent, int32_t* error) {
    QuorvModel* m = s->model;
    MipSolution* mip = m->mipsol;
    const int32_t n = m->numCols;
    const int32_t count = s->ntrees;
    const double* c = m->objCoef;
    std::vector<double> point;
    try {
      point.assign(static_cast<size_t>(n), 0.0);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    // The other components are held at the reference point once every one
    // of them has a point of its own (or is settled).
    bool use_reference = true;
    for (int32_t t = 0; t < count; ++t)
      if (s->tree_kind[t] != 3 && s->tree_kind[t] != 4) use_reference = false;
    int r = 0;
    for (int32_t t = 0; t < count; ++t) {
      if (s->tree_kind[t] == 4) continue;
      const int32_t label = t + 1;
      const int32_t first = t == 0 ? 0 : s->tree_col_end[t - 1];
      const int32_t last = s->tree_col_end[t];
      BnbheuScope step(s);
      int rc = 0;
      int32_t k_kind = kind;
      double k_value = value;
      for (int32_t j = 0; j < n && rc == 0; ++j)
        if (s->col_tree[j] != label && integer(j)) rc = step.set_col_type(j, 'C');
      if (use_reference) {
        double v = s->lp.obj_const;
        for (int32_t j = 0; j < n && rc == 0; ++j) {
          if (s->col_tree[j] == label) continue;
          const double x = s->fixed_value[j];
          rc = set_bounds(&step, m, j, x, x);
          if (c != nullptr) v += c[j] * x;
        }
        if (s->tree_kind[t] == 3) {
          k_kind = 2;
          k_value = v + s->tree_incumbent[t];
        } else {
          k_kind = 0;
          k_value = 1e30;
        }
      } else {
        for (int32_t j = 0; j < n && rc == 0; ++j)
          if (s->col_tree[j] != label && integer(j) && caller_fixed(j))
            rc = set_bounds(&step, m, j, s->col_lower[j], s->col_upper[j]);
      }
      if (rc != 0) {
        r = rc;
        break;
      }
      BnbheuSubMipArgs a = base;
      a.time_limit = L + 2;
      a.cutoff_flag = k_kind;
      a.cutoff = k_value;
      a.cutoff_cap = 1e30;
      a.inner_mode = k_kind == 2 ? 2 : 1;
      r = solve_once(a);
      const auto found = [&]() {
        return mip->MIPstatus == QV_STATUS_FEASIBLE || mip->MIPstatus == QV_STATUS_GLOBAL_OPTIMUM;
      };
      if (r == 0 && !found() && retry != 0) {
        // Nothing inside the caller's restriction of this component: the
        // component's own columns get their search bounds back. Without
        // such a column the same solve would only run again.
        int32_t freed = 0;
        for (int32_t q = first; q < last && rc == 0; ++q) {
          const int32_t j = s->tree_cols[q];
          if (integer(j) && caller_fixed(j)) {
            rc = set_bounds(&step, m, j, s->col_lower[j], s->col_upper[j]);
            ++freed;
          }
        }
        if (rc != 0) {
          r = rc;
          break;
        }
        if (freed > 0) {
          a.time_limit = (L + count) / count;
          r = solve_once(a);
        }
      }
      const bool have = found();
      if (have) std::copy(mip->x, mip->x + n, point.begin());
      rc = step.restore();
      if (rc != 0 && r == 0) r = rc;
      if (have) {
        mip->MIPstatus = QV_STATUS_UNKNOWN;
        // The per-tree row checks read the search's row-wise copy, which
        // is given up while the sub-solves run.
        if (bblpdata_ensure_row_matrix(&s->lp) != 1) {
          *error = QVERR_NO_MEMORY;
          break;
        }
        BnbheuGateResult why;
        if (bnbheu_point_admissible(s, point.data(), &why)) {
          const int32_t before = s->incumbent_count;
          int err = 0;
          const int offered =
              bandb_offer_solution(s, point.data(), kSourceAhi, &err, s->time_limit, 1);
          if (offered == 1 && s->incumbent_count != before) {
            *new_incumbent = 1;
            if (mip->MIPstatus == QV_STATUS_FEASIBLE) {
              had = true;
              obj0 = mip->MIPobjval;
              std::copy(mip->x, mip->x + n, x0.begin());
              kind = 2;
              value = obj0;
            }
          }
          if (err == QVERR_INTERRUPT) {
            *error = QVERR_INTERRUPT;
            break;
          }
        } else {
          ++s->refused_points;
        }
        bblpdata_free_row_matrix(&s->lp);
      }
      if (passed_on(r)) break;
    }
    return r;
  }
};

}  // namespace

void bnbheu_solve_restricted_in_place(BnbState* s, int32_t* /*work*/, int32_t budget,
                                      int32_t time_left, int32_t time_left2, int32_t k,
                                      int32_t* error, int32_t* completed, int32_t* optimal,
                                      int32_t* stopped_early, int32_t* no_solution,
                                      int32_t* new_incumbent, void* /*handed_on*/,
                                      const int32_t* saved_lower, const int32_t* saved_upper,
                                      const double* /*root_point*/,
                                      int32_t retry_per_component, int32_t* deactivated) {
  // 1. Outputs and the reference bound.
  clear(error);
  clear(completed);
  clear(optimal);
  clear(stopped_early);
  clear(no_solution);
  clear(new_incumbent);
  QuorvModel* model = s->model;
  MipSolution* mip = model->mipsol;
  if (mip == nullptr || mip->x == nullptr) return;
  double reference = bnbheu_reference_bound(s);

  const int32_t n = model->numCols;
  const double sm = s->lp.sense_mult;
  std::vector<double> kept_x;
  std::vector<int32_t> own_list;
  std::vector<double> point;
  // A search split into independent trees is solved one component at a
  // time; it takes its points per tree.
  const bool per_component = s->ntrees >= 2 && s->col_tree != nullptr &&
                             s->tree_kind != nullptr && s->fixed_value != nullptr;
  try {
    kept_x.assign(static_cast<size_t>(n), 0.0);
    point.assign(static_cast<size_t>(n), 0.0);
    if (deactivated == nullptr && model->cutPool != nullptr)
      own_list.assign(static_cast<size_t>(model->cutPool->count) + 1, 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  // Without room for the component steps a split search is left alone: the
  // whole-model form offers whole points, which such a search cannot take.
  if (s->ntrees >= 2 && !per_component) return;
  int32_t* off_list = deactivated != nullptr ? deactivated : own_list.data();

  // 2. Settings and the time limit.
  int h0 = 0;
  SearchLp(model).int_param(QV_IPARAM_MIP_HEUMINTIMLIM, &h0);
  SearchLp(model).release_work();
  SearchLp(model).release_name_tables();
  bblpdata_free_row_matrix(&s->lp);
  const int32_t L = bnbheu_restricted_time_limit(h0, budget, time_left);

  // 4. The incumbent handed to the sub-solve.
  const BnbheuHandedDown hd = bnbheu_hand_down(s, kept_x.data(), 0);
  const double obj0 = hd.obj0;
  const bool had = hd.had;
  const int32_t kind = hd.kind;
  const double value = hd.value;

  int r = 0;
  int32_t tol_met = 0;
  bool solved = false;
  int32_t off_count = 0;
  int32_t rows_changed = 0;
  bool component_form = false;
  bool component_had = false;
  double component_obj0 = 0.0;
  {
    BnbheuScope scope(s);
    // 3. Cuts that hold only for the parent.
    off_count = deactivate_parent_cuts(s, off_list);
    if (time_left2 > 0) {
      // 5. The root method of the sub-solve and the parent's gap words.
      if (s->node_lp_method == 3 && s->top_opt == 0)
        scope.set_int_param(QV_IPARAM_MIP_TOPOPT, 3);
      double gap_now = 0.0;
      int32_t secs_left = -1;
      bandb_gap_check(s, &gap_now, &secs_left);
      // 6. Approximate optimality.
      BnbheuAoptInputs ai{};
      ai.time_limit = L;
      ai.lp_hundredths = timer_hundredths(s->lp_time_max);
      ai.user_aopt = -1;
      SearchLp(model).int_param(QV_IPARAM_MIP_AOPTTIMLIM, &ai.user_aopt);
      SearchLp(model).dou_param(QV_DPARAM_MIP_PEROPTTOL, &ai.user_gap);
      ai.target = s->cutoff;
      ai.best_bound = s->best_bound;
      ai.has_components = per_component ? 1 : 0;
      SearchLp(model).dou_param(QV_DPARAM_MIP_RELOPTTOL, &ai.rel_opt_tol);
      int32_t aopt = -1;
      double tol = 0.0;
      bnbheu_restricted_aopt(ai, &aopt, &tol);
      // 7. Presolve level; rows held as equalities get their own type back.
      const int32_t h_pre = timer_hundredths(s->presolve_time);
      const int32_t h_lp = timer_hundredths(s->lp_time_max);
      const int32_t level = (h_pre > 10 * std::max(50, h_lp) && 2 * k < s->ip.nint)
                                ? kPresolveLight
                                : kPresolveFull;
      rows_changed = bnb_restore_flagged_rows(s);
      // 8. The solve: pool attached and hidden, the halved settings.
      BnbheuSubMipArgs a;
      a.time_limit = L + 2;
      a.time_left = time_left;
      a.cut_time_limit = L / 4;
      a.cutoff_flag = kind;
      a.cutoff = value;
      a.cutoff_cap = s->cutoff;
      a.print_level = 0;  // the inner search keeps out of the parent's log
      a.reference = &reference;
      a.bound_mode = 1;
      a.switch_node_rule = 1;
      a.with_callback = 0;
      a.aopt_time_limit = secs_left;
      a.gap_time = aopt;
      a.gap = tol;
      a.presolve_level = level;
      a.with_conflict_graph = 0;
      a.inner_mode = 0;
      a.tol_met = &tol_met;
      if (per_component) {
        ComponentSolve cs{s,   a,    L,  saved_lower, saved_upper, retry_per_component,
                          had, obj0, {}, kind,        value};
        cs.x0.swap(kept_x);
        r = cs.run(new_incumbent, error);
        cs.x0.swap(kept_x);
        component_had = cs.had;
        component_obj0 = cs.obj0;
        component_form = true;
      } else {
        int sub_rc = 0;
        if (bnbheu_solve_sub_mip(s, &scope, a, &sub_rc) == 0) {
          solved = true;
          r = sub_rc;
        }
      }
      if (rows_changed != 0) bnb_make_flagged_rows_equal(s);
    }
    // 9. Settings and the pool back (the scope), then the cuts.
    scope.restore();
    if (off_count > 0) cutpool_activate_cuts(model, off_count, off_list);
  }
  if (bblpdata_ensure_row_matrix(&s->lp) != 1) {
    *error = QVERR_NO_MEMORY;
    return;
  }
  if (passed_on(r)) *error = r;
  if (component_form) {
    // The components have offered their points; the record keeps the best
    // whole point the search took, or what it held before.
    if (mip->MIPstatus != QV_STATUS_FEASIBLE && mip->MIPstatus != QV_STATUS_GLOBAL_OPTIMUM) {
      put_record_back(mip, component_had, component_obj0, kept_x);
    }
    return;
  }
  if (!solved) return;

  // 10. The outcome.
  const auto put_back = [&]() { put_record_back(mip, had, obj0, kept_x); };
  const int32_t st = mip->MIPstatus;
  if (st != QV_STATUS_FEASIBLE && st != QV_STATUS_GLOBAL_OPTIMUM) {
    // Nothing better inside the restriction, unless the sub-solve stopped
    // on its gap rule before it had looked everywhere.
    if (r == 0 && tol_met == 0) {
      *completed = 2;
      *no_solution = 1;
    }
    put_back();
    return;
  }
  if (st == QV_STATUS_GLOBAL_OPTIMUM) {
    *optimal = 1;
    if (tol_met == 0 && r == 0) *completed = 1;
  }
  if (tol_met != 0) *stopped_early = 1;
  mip->MIPstatus = QV_STATUS_FEASIBLE;
  const double z = mip->MIPobjval;
  if (had && !(sm * z < sm * obj0)) {
    put_back();
    return;
  }
  if (!had && s->use_cutoff_obj >= 2 && !(sm * z < sm * s->cutoff_obj)) {
    mip->MIPobjval = obj0;
    mip->MIPstatus = QV_STATUS_UNKNOWN;
    return;
  }
  std::copy(mip->x, mip->x + n, point.begin());
  const int32_t before = s->incumbent_count;
  int32_t accepted = 0;
  const int err = bnbheu_offer_incumbent(s, point.data(), z, kSourceAh, -1, &accepted);
  if (err == QVERR_INTERRUPT) *error = QVERR_INTERRUPT;
  if (accepted == 0) {
    // The gate refused the point: the sub-solve's claims go with it.
    *completed = 0;
    *optimal = 0;
    put_back();
    return;
  }
  if (s->incumbent_count == before) {
    put_back();
    return;
  }
  if (kind == 0 || sm * z < sm * value) *new_incumbent = 1;
}
