// The objective cut: filed once per search and then only rewritten, its
// right-hand side rising with the best bound rounded up to the objective
// grid. The cut is found by its pool flag, so that pool compactions that
// renumber cuts never leave the search writing onto another cut.
#include "bnb/cuts/divbandb_objective_cut.h"

#include <cmath>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/lp_snapshot.h"
#include "bnb/search/mip_neighbours.h"
#include "bnb/search/search_lp.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/mip_level_bits.h"
#include "quorv.h"

namespace {

constexpr int32_t kCutInForce = OBJCUT_IN_FORCE;
constexpr double kZeroTol = 1e-10;

}  // namespace

int32_t divbandb_find_objective_cut(QuorvModel* model) {
  int32_t count = 0;
  if (cutpool_get_count(model, &count, nullptr) != 0 || count <= 0) return -1;
  std::vector<uint8_t> flags(static_cast<size_t>(count));
  std::vector<int32_t> all(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) all[k] = k;
  if (cutpool_get_cut_flags(model, count, all.data(), flags.data()) != 0) return -1;
  for (int32_t k = 0; k < count; ++k)
    if ((flags[k] & CUT_FLAG_OBJECTIVE) != 0) return k;
  return -1;
}

int divbandb_objective_cut_resolve(BnbState* s, int32_t fixing, int32_t used, int32_t node,
                                   int32_t keep_bound, int* lp_status, int* found) {
  QuorvModel* model = s->model;
  if (used < 2 && s->ip.nint > 10000 && 50 * static_cast<int64_t>(s->lp.nrows) < s->lp.ncols)
    s->basis_state = 0;
  int status = 0;
  int32_t doubtful = 0;
  bandb_solve_relaxation(s, &status, s->has_time_limit ? s->time_limit : -1, 4, s->work_f64, 0,
                         &doubtful, 0);
  if (lp_status != nullptr) *lp_status = status;
  if (status == QVERR_INTERRUPT || status == QVERR_TIME_LIMIT) return status;
  if (status != 1 && status != 2) return 0;
  if (lp_snapshot_take(&s->snapshot, model, 1, s->work_i32) != 0) return 0;
  const double sm = s->lp.sense_mult;
  // A node's relaxation bounds its subtree only: it becomes the search's
  // bound at depth 0 alone.
  double bound = s->best_bound;
  if (node != 0 && keep_bound != 0 && s->cut_node_depth == 0 &&
      s->current_node == s->root_node)
    bound = s->snapshot.objective * sm;
  bandb_update_best_bound(s, bound, nullptr, -1, 0, 0);
  int err = 0;
  if (bbipdata_check_point(&s->ip, s->snapshot.x, s->int_tol, s->rel_int_tol, nullptr) != 0) {
    if (found != nullptr) *found = 1;
    // In the tree the node code closes the node by the LP status; the
    // incumbent handler must not fathom it under the pass.
    const int32_t closing = s->in_tree != 0 ? -1 : s->current_node;
    bandb_new_incumbent(s, s->snapshot.x, s->snapshot.objective, closing, 1, 0, 0,
                        s->has_time_limit ? s->time_limit : -1, &err, 6);
  } else {
    bandb_offer_solution(s, s->snapshot.x, 6, &err, s->has_time_limit ? s->time_limit : -1, 1);
  }
  if (fixing != 0) bandb_reduced_cost_fixing(s, 1);
  return err;
}

double divbandb_objective_cut_rhs(double d, double grid, double step, int32_t force,
                                  double int_tol, double rel_opt_tol, int32_t* worth,
                                  int32_t* usable) {
  *worth = 0;
  *usable = 0;
  const double thousandths = 1000.0 * grid;
  const bool grid_ok = step > 0.0 && thousandths > 0.0 && thousandths == std::trunc(thousandths);
  if (!((grid_ok || force != 0) && grid > 0.0)) {
    if (force != 0) {
      *usable = 1;
      *worth = 1;
    }
    return d;
  }
  *usable = 1;
  const double q = d / grid;
  double t = d < 0 ? q - int_tol : q;
  t = std::trunc(t);
  if (t < q) t += 1.0;
  double r = grid * t;
  if (std::fabs(d - r) < (std::fabs(d) + 1.0) * rel_opt_tol && force == 0) return d;
  *worth = 1;
  if (r - d > 0.995 * grid) r -= grid;
  return r;
}

int divbandb_add_objective_cut(BnbState* s, int32_t force, int32_t fixing, int32_t solve,
                               int32_t* budget, int32_t* used, int* lp_status, int* found,
                               int32_t node, int32_t cut_level, int32_t keep_bound, int* result) {
  int dummy = 0;
  if (result == nullptr) result = &dummy;
  *result = OBJCUT_NO_CHANGE;
  if (s == nullptr || s->model == nullptr) return QVERR_NULL_POINTER;
  QuorvModel* model = s->model;
  const double sm = s->lp.sense_mult;
  const double k0 = s->lp.obj_const;
  int32_t pos = (s->objcut_flags & kCutInForce) != 0 ? divbandb_find_objective_cut(model) : -1;
  if (pos < 0) s->objcut_flags &= ~kCutInForce;
  const bool in_force = pos >= 0;

  // Split searches keep one bound per tree; the cut would mix them.
  if (s->ntrees != 0) return 0;
  if ((cut_level & MIPCUT_OBJECTIVE) == 0 && !in_force) return 0;
  if (s->lp.obj_nnz == 1) return 0;
  if (!in_force && (budget == nullptr || *budget == 0)) return 0;
  if (s->lp.qc_rows > 0) return 0;

  const double d = s->best_bound - sm * k0;
  int32_t worth = 0, usable = 0;
  const double r = divbandb_objective_cut_rhs(d, s->obj_step_divisor, s->obj_step, force,
                                              s->int_tol, s->rel_opt_tol, &worth, &usable);
  if (usable == 0 && solve == 0 && in_force) return 0;

  if (in_force) {
    char sense = 0;
    double r0 = 0.0;
    if (cutpool_get_cut_senses(model, 1, &pos, &sense) != 0 ||
        cutpool_get_cut_rhs(model, 1, &pos, &r0) != 0)
      return QVERR_INTERNAL;
    if (node == 0) cutpool_activate_cuts(model, 1, &pos);
    const bool small = r - r0 <= (std::fabs(r0) + 1.0) * s->rel_opt_tol;
    if (small && (node == 0 || r > r0 - 0.5 * s->obj_step)) return 0;
    *result = OBJCUT_CHANGED;
    if (worth != 0) {
      // Its slack is no longer known to be integral once the side moves.
      cutpool_set_cut_rhs(model, 1, &pos, &r);
      const int32_t slot = s->lp.ncols + s->lp.nrows + pos;
      if (slot < s->ip.map_cap) s->ip.col_to_int[slot] = -1;
      // A side stepped back below the bound never lowers the bound.
      if (solve == 0 && sm * k0 + r > s->best_bound)
        bandb_update_best_bound(s, sm * k0 + r, nullptr, -1, 0, 0);
    }
    s->objcut_bound = sm * k0 + r;
  } else {
    if (!(solve != 0 || force > 1)) return 0;
    if (worth == 0 || budget == nullptr || *budget <= 0) return 0;
    const double* c = model->objCoef;
    if (c == nullptr) return 0;
    std::vector<int32_t> index;
    std::vector<double> value;
    for (int32_t j = 0; j < s->lp.ncols; ++j) {
      if (!(std::fabs(c[j]) > kZeroTol)) continue;
      index.push_back(j);
      value.push_back(sm * c[j]);
    }
    if (index.empty()) return 0;
    int32_t local_used = 0;
    int32_t* count = used != nullptr ? used : &local_used;
    if (*budget <= *count) return 0;
    const bool keep_basis = force == 0 && s->no_basis == 0;
    const int32_t n = s->lp.ncols;
    int32_t pool = 0;
    cutpool_get_count(model, &pool, nullptr);
    std::vector<int> cstat, rstat;
    bool saved = false;
    if (keep_basis) {
      // The basis arrays cover the model's rows and the pool's cuts.
      cstat.assign(static_cast<size_t>(model->numCols), 0);
      rstat.assign(static_cast<size_t>(model->numRows) + pool + 1, 0);
      saved = SearchLp(model).get_basis(cstat.data(), rstat.data()) == 0;
    }
    if (divbandb_add_cut(s, *budget, -1, kZeroTol, r, static_cast<int32_t>(index.size()),
                         index.data(), value.data(), count, 0, nullptr, 0, CUT_TAG_OBJCUT) != 1)
      return 0;
    cutpool_get_count(model, &pos, nullptr);
    pos -= 1;
    cutpool_mark_objective_cut(model, pos);
    // The right-hand side follows the bound: its slack is never taken as
    // integral.
    const int32_t slot = n + s->lp.nrows + pos;
    if (slot < s->ip.map_cap) s->ip.col_to_int[slot] = -1;
    if (node != 0) cutpool_deactivate_cuts(model, 1, &pos);
    if (saved) {
      rstat[static_cast<size_t>(model->numRows) + pos] = 1;  // the new row starts basic
      if (SearchLp(model).load_basis(cstat.data(), rstat.data()) == 0) s->basis_state = 1;
    }
    s->objcut_bound = sm * k0 + r;
    s->objcut_flags |= kCutInForce;
    *result = OBJCUT_FILED;
  }

  if (bandb_grow_work_arrays(s) != 0) return QVERR_NO_MEMORY;
  if (solve == 0) return 0;
  return divbandb_objective_cut_resolve(s, fixing, used != nullptr ? *used : 0, node, keep_bound,
                                        lp_status, found);
}
