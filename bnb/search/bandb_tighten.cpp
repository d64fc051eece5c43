// The bound-tightening driver: before a relaxation is solved (at the root
// from the driver, at a node from the node switch) the column bounds are
// tightened on copies by a fixed sequence of steps repeated while they find
// something: reduced-cost tightening of continuous columns, propagation of
// continuous bounds through the rows, the row check alternating with the
// node presolve pass, dominance fixing and the rounding of implied-integer
// columns. At the root what was found becomes the global bounds and the
// working model's. At a node the integer changes are recorded in the tree
// for the node's subtree by the presolve pass; the continuous tightenings
// served the propagation of this call only and are taken back, so nothing
// node-local reaches the global bounds or the working model unrecorded.
#include <algorithm>
#include <cmath>

#include "bnb/search/bandb_dominance.h"
#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/mip_neighbours.h"
#include "bnb/tree/branching.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"
#include "mipbase/mip_level_bits.h"
#include "quorv.h"

namespace {

constexpr int32_t kMaxRounds = 11;
constexpr double kBigCost = 1e8;
constexpr double kFarBound = 1e8;

bool at_tree_root(const BnbState* s, int32_t node) {
  if (node == -1 || node == s->tree.root_node) return true;
  return s->tree.ntrees != 0 && s->tree.current_tree >= 0 && s->tree.tree_root != nullptr &&
         node == s->tree.tree_root[s->tree.current_tree];
}

// Moves a continuous column's copy bound and the activity sums with it.
void set_lower(BnbState* s, double* lo, int32_t j, double v) {
  bblpdata_change_lower(&s->lp, j, lo[j], v);
  lo[j] = v;
}
void set_upper(BnbState* s, double* up, int32_t j, double v) {
  bblpdata_change_upper(&s->lp, j, up[j], v);
  up[j] = v;
}

// The least known upper bound of every row's slack from the sums over the
// copies.
void update_slack_bounds(BnbState* s, const double* lo, const double* up, const double* rhs) {
  BbLpData* lp = &s->lp;
  const int32_t n = lp->ncols;
  for (int32_t i = 0; i < lp->nrows; ++i) {
    const int32_t sense = lp->row_sense[i];
    if (sense == BB_SENSE_E || sense == BB_SENSE_FREE) continue;
    if (lp->row_flags[i] & BB_ROW_STALE)
      bblpdata_recompute_row(lp, rhs, lo, up, s->ip.col_to_int, s->ip.int_lower,
                             s->ip.int_upper, i, nullptr);
    double v = BB_INF;
    if (sense == BB_SENSE_L && lp->min_finite[i] == lp->row_nnz[i]) v = lp->rhs_minus_min[i];
    if (sense == BB_SENSE_G && lp->max_finite[i] == lp->row_nnz[i]) v = -lp->rhs_minus_max[i];
    if (v < BB_INF && n + i < s->ip.map_cap && s->ip.col_to_int[n + i] >= 0)
      v = std::trunc(v + s->int_tol);
    if (lp->row_flags[i] & BB_ROW_MAKE_EQUAL) v = 0.0;
    s->row_slack_range[i] = std::min(s->row_slack_range[i], v);
  }
}

}  // namespace

bool bandb_round_implied_integers(BnbState* state, double* lo, double* up, int32_t global) {
  BnbState* s = state;
  const double itol = std::max(s->int_tol, 1e-6);
  const double rtol = std::max(s->feas_tol, 1e-8);
  bool moved = false;
  for (int32_t j = 0; j < s->lp.ncols; ++j) {
    if (s->ip.col_to_int[j] >= 0 || (s->lp.col_flags[j] & BB_COL_IMPLIED_INTEGRAL) == 0 ||
        lo[j] == up[j])
      continue;
    if (lo[j] != s->col_lower[j] && lo[j] > BB_INT_LO_INFINITE) {
      const double f = lo[j] >= 0 ? std::floor(lo[j]) : std::floor(lo[j] + itol);
      const double v = lo[j] < f + rtol ? f : f + 1.0;
      if (v > lo[j]) {
        set_lower(s, lo, j, v);
        moved = true;
        if (global) {
          s->col_lower[j] = v;
          bnb_modify_lower_bounds(s, 1, &j, &v);
        }
      }
    }
    if (up[j] != s->col_upper[j] && up[j] < BB_INT_UP_INFINITE) {
      // Rounded down with the same tolerance as the lower side: an upper
      // bound a hair below an integer keeps that integer.
      const double f = up[j] >= 0 ? std::floor(up[j] + rtol) : std::floor(up[j] + itol);
      const double v = up[j] > f - rtol ? f : f - 1.0;
      if (v < up[j]) {
        set_upper(s, up, j, v);
        moved = true;
        if (global) {
          s->col_upper[j] = v;
          bnb_modify_upper_bounds(s, 1, &j, &v);
        }
      }
    }
  }
  return moved;
}

int32_t bandb_redcost_tighten_continuous(BnbState* state, double* lower, double* upper) {
  BnbState* s = state;
  const BbLpData& lp = s->lp;
  const bool nonlinear = lp.has_nonlinear != 0;
  const bool constant_obj = lp.obj_nnz == 0 && !nonlinear;
  const bool incumbent = s->status == BNB_HAS_INCUMBENT;
  if (!(s->tree.tree_incumbents > 0 || incumbent || s->use_cutoff_obj != 0 || constant_obj))
    return 0;
  if (s->root_rc_saved == 0 || (nonlinear && lp.nlp_convex == 0)) return 0;
  const double sg = lp.obj_sense;
  bool have_cutoff = true;
  double c = 0.0;
  if (constant_obj)
    c = lp.obj_const;
  else if (incumbent)
    c = sg * (s->use_cutoff_obj != 0 ? std::min(s->cutoff, sg * s->cutoff_obj) : s->cutoff);
  else if (s->use_cutoff_obj != 0)
    c = s->cutoff_obj;
  else
    have_cutoff = false;
  if (have_cutoff) s->tree.switch_cutoff = c;
  const int32_t n = lp.ncols;
  const double tolp = std::min(1e-5 * std::sqrt(std::max(s->obj_norm / (n + 1), 1.0)), 0.1);
  double frac = std::min(s->redcostfix_cutoff, 0.99);
  if (!(frac > 0)) return 0;
  double gap = 0.0;
  if (have_cutoff) {
    gap = std::fabs(s->tree.switch_cutoff - s->root_lp_obj);
    double f = bandb_gap_fraction(gap / (std::fabs(c) + 1.0));
    if (nonlinear) f -= 0.2;
    frac = std::min(f, s->redcostfix_cutoff);
  }
  int32_t count = 0;
  // Tightens column j by reduced cost d against gap g.
  auto tighten = [&](int32_t j, double d, double g) {
    const double lo = lower[j], up = upper[j];
    if (!(lo < up) || g >= std::fabs(d) * (up - lo)) return;
    const double reach = std::max(1.0, g) * tolp + g;
    if (!(frac > 0) || std::fabs(d) * frac * (up - lo) <= reach) return;
    const double v = reach / (0.99 * d) + (d >= 0 ? lo : up);
    if (!(std::fabs(v) < kFarBound)) return;
    if (d >= 0)
      set_upper(s, upper, j, v);
    else
      set_lower(s, lower, j, v);
    ++count;
  };
  const bool multi = s->tree.ntrees != 0 && s->tree.current_tree >= 0;
  if (s->tree.tree_incumbents > 0 && multi && s->redcostfix_cutoff > 0 &&
      s->tree.tree_kind != nullptr &&
      (s->tree.tree_kind[s->tree.current_tree] == 3 ||
       s->tree.tree_kind[s->tree.current_tree] == 4)) {
    const int32_t t = s->tree.current_tree;
    const double tgap = std::fabs(s->tree.tree_root_obj[t] - s->tree.tree_incumbent[t]);
    s->tree.tree_gap[t] = tgap;
    const int32_t begin = t == 0 ? 0 : s->tree.tree_col_end[t - 1];
    for (int32_t q = begin; q < s->tree.tree_col_end[t]; ++q) {
      const int32_t j = s->tree.tree_cols[q];
      if (s->ip.col_to_int[j] >= 0 || s->tree.tree_rc[j] == 0.0) continue;
      tighten(j, s->tree.tree_rc[j], tgap);
    }
  }
  if (!have_cutoff) return count;
  const double small = std::max(s->feas_tol, 1e-5);
  for (int32_t j = 0; j < n; ++j) {
    if (s->ip.col_to_int[j] >= 0) continue;
    const double up_rc = s->root_rc_up[j], down_rc = s->root_rc_down[j];
    const double d = std::fabs(up_rc) > std::fabs(down_rc) ? up_rc : down_rc;
    if (std::fabs(d) <= small || lower[j] == upper[j]) continue;
    if (multi && s->tree.col_tree != nullptr && s->tree.col_tree[j] != s->tree.current_tree + 1)
      continue;
    tighten(j, d, gap);
  }
  return count;
}

int bandb_tighten_bounds(BnbState* state, int32_t at_node) {
  BnbState* s = state;
  QuorvModel* model = s->model;
  const int32_t n = s->lp.ncols, m = s->lp.nrows;
  if (s->work_f64_len < 2 * n + m || s->work_i32_len < 2 * m + n) return 0;
  double* lo = s->work_f64;
  double* up = lo + n;
  double* rhs = up + n;
  if (QVgetLPData(model, nullptr, nullptr, nullptr, rhs, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr) != QVERR_OK)
    return 0;
  if (s->lp.qc_nnz > 0) bandb_classify_quadratic_rows(s);
  std::copy(s->col_lower, s->col_lower + n, lo);
  std::copy(s->col_upper, s->col_upper + n, up);
  int32_t* marks = s->work_i32;
  int32_t* mark_work = marks + m;
  const int32_t node =
      at_node != 0 && !at_tree_root(s, s->tree.current_node) ? s->tree.current_node : -1;
  const bool local = node != -1;
  if (bandb_redcost_tighten_continuous(s, lo, up) > 0) s->rc_tightened = 1;
  double C;
  const bool use_cutoff = bandb_propagation_cutoff(s, &C);
  bool infeasible = false, changed = false;
  for (;;) {
    for (int32_t round = 0; round < kMaxRounds; ++round) {
      const int r = bblpdata_tighten_column_bounds(&s->lp, lo, up, rhs, use_cutoff, C,
                                                   s->ip.col_to_int, s->ip.int_lower,
                                                   s->ip.int_upper, 1, 0, s->feas_tol,
                                                   s->zero_tol, nullptr);
      if (r < 0) infeasible = true;
      // The squares' bounds follow the linear term's upper bound; a
      // tightening here does not take back an infeasible verdict.
      const int quad = bandb_has_quadratic_rows(s) ? bandb_quadratic_bound_step(s, lo, up, rhs) : 0;
      if (infeasible || (r <= 0 && quad == 0)) break;
    }
    if (infeasible) break;
    bool repeat = false, dominance = true;
    for (int32_t r = 0;;) {
      if (bandb_check_rows(s, &s->lp, marks, s->feas_tol, s->zero_tol, lo, up) < 0) {
        infeasible = true;
        break;
      }
      // The pass runs its implied bounds only; the dominance fixing below
      // covers the root.
      const int res =
          bandb_node_presolve(s, node, 0, rhs, nullptr, mark_work, lo, up, 1, nullptr, nullptr);
      ++r;
      if (res == -1) {
        infeasible = true;
        break;
      }
      if (res > 0) {
        changed = true;
        if (r <= 10) continue;
        break;
      }
      if (r == 1 || r > 10) break;
      dominance = false;
      repeat = true;
      break;
    }
    if (infeasible) break;
    // Dominance fixing changes the working integer bounds directly, which
    // below the root the presolve pass's own dominance rules do recorded.
    if (dominance && !local && (s->prelevel_tree & MIPPRE_LEVEL_DUPLICATES))
      repeat = bandb_dominance_fixing(s, marks, mark_work, lo, up, rhs) != 0;
    const bool rounded = bandb_round_implied_integers(s, lo, up, !local);
    if (!rounded && !repeat) break;
    changed = true;
  }
  // Final part, also after an infeasible verdict.
  if (s->user_model != nullptr && (s->prelevel_tree & MIPPRE_LEVEL_COEFFICIENTS) && !local &&
      !(s->tree.ntrees != 0 && s->tree.current_tree >= 0)) {
    if (bandb_strengthen_rows(s, lo, up, rhs) != 0) changed = true;
  }
  if (!local) update_slack_bounds(s, lo, up, rhs);
  const double tol = std::max(s->feas_tol, 1e-5);
  const double ztol = std::min(s->zero_tol, 1e-8);
  for (int32_t j = 0; j < n; ++j) {
    const int32_t k = s->ip.col_to_int[j];
    if (k >= 0) {
      uint8_t& flags = s->ip.int_flags[k];
      if (at_node != 0) {
        if (lo[j] == up[j])
          flags |= s->tree.ntrees != 0 ? IP_FLAG_BRANCHED : IP_FLAG_FIXED_FOR_GOOD;
        else if ((lo[j] != s->col_lower[j] || up[j] != s->col_upper[j]) &&
                 (((flags & (IP_FLAG_PC_UP_SEEN | IP_FLAG_PC_DOWN_SEEN)) ==
                   (IP_FLAG_PC_UP_SEEN | IP_FLAG_PC_DOWN_SEEN)) ||
                  (flags & IP_FLAG_BRANCHED)))
          flags |= IP_FLAG_NARROWED_AT_NODE;
      }
      if (local) continue;
      const int32_t il = s->ip.int_lower[k], iu = s->ip.int_upper[k];
      double l = il == BB_INT_MINUS_INF ? -BB_INF : il;
      double u = iu == BB_INT_PLUS_INF ? BB_INF : iu;
      s->col_lower[j] = l;
      s->col_upper[j] = u;
      if (model->lower[j] != l) bnb_modify_lower_bounds(s, 1, &j, &l);
      if (model->upper[j] != u) bnb_modify_upper_bounds(s, 1, &j, &u);
      continue;
    }
    if (lo[j] == s->col_lower[j] && up[j] == s->col_upper[j]) continue;
    if (local) {
      // Served this call's propagation only.
      set_lower(s, lo, j, s->col_lower[j]);
      set_upper(s, up, j, s->col_upper[j]);
      continue;
    }
    const double c = model->objCoef != nullptr ? model->objCoef[j] : 0.0;
    if (lo[j] != up[j]) {
      const double w = std::fabs(up[j] - lo[j]);
      if (lo[j] == 0.0 && std::fabs(c) > kBigCost && up[j] < std::min(s->feas_tol, 1e-7)) {
        set_upper(s, up, j, 0.0);
      } else if (w <= (std::fabs(up[j]) + 1.0) * ztol && w <= 1e-5 && std::fabs(c) < kBigCost) {
        const double mid = (lo[j] + up[j]) / 2;
        set_lower(s, lo, j, mid);
        set_upper(s, up, j, mid);
      }
    }
    if (lo[j] == up[j]) {
      changed = true;
      double v = lo[j];
      if (s->col_lower[j] != v) {
        s->col_lower[j] = v;
        bnb_modify_lower_bounds(s, 1, &j, &v);
      }
      if (s->col_upper[j] != v) {
        s->col_upper[j] = v;
        bnb_modify_upper_bounds(s, 1, &j, &v);
      }
      continue;
    }
    if (up[j] < s->col_upper[j] - tol)
      s->col_upper[j] = up[j];
    else
      set_upper(s, up, j, s->col_upper[j]);
    const SemicontList& sc = s->semicont;
    const bool paired = (s->lp.col_flags[j] & BB_COL_SWITCHED) && sc.pair_of != nullptr &&
                        sc.pair_of[j] > 0;
    if (paired && lo[j] >= sc.pairs[sc.pair_of[j] - 1].ratio && lo[j] != s->col_lower[j]) {
      double v = lo[j];
      s->col_lower[j] = v;
      bnb_modify_lower_bounds(s, 1, &j, &v);
    } else if (lo[j] > s->col_lower[j] + tol) {
      s->col_lower[j] = lo[j];
    } else {
      set_lower(s, lo, j, s->col_lower[j]);
    }
  }
  if (infeasible) return -1;
  return changed ? 1 : 0;
}
