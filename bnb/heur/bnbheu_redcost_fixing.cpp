// Reduced-cost guided fixing (see bnbheu_redcost_fixing.h): the entry and
// its passes. Every change to the integer bounds, the working model's
// bounds and the settings is given back before the call returns; what
// stays is new incumbents (through the restricted solve's gate) and the
// fixing rows of regions searched completely.
#include "bnb/heur/bnbheu_redcost_fixing.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/heur/bnbheu_family.h"
#include "bnb/heur/bnbheu_restricted.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/lp_snapshot.h"
#include "bnb/search/mip_neighbours.h"
#include "bnb/search/search_lp.h"
#include "clib/base/callback.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/timer.h"
#include "mipbase/bblpdata.h"
#include "quorv.h"

namespace {

constexpr double kScale = 10.0;
constexpr double kTol = 1e-4;
constexpr int32_t kPasses = 4;
constexpr int32_t kBudgetFloor = 5;
constexpr double kFixTol = 1e-7;  // snapping of the one-column bound

// The working model's basis, kept so that the root's relaxation goes on
// from it rather than from the restricted solves' last node.
struct SavedBasis {
  std::vector<int> col, row;
  bool held = false;
  void take(BnbState* s) {
    held = false;
    if (s->no_basis != 0) return;
    col.assign(static_cast<size_t>(s->model->numCols) + 1, 0);
    row.assign(static_cast<size_t>(s->model->numRows) + bandb_cut_count(s) + 10, 0);
    held = SearchLp(s->model).get_basis(col.data(), row.data()) == 0;
  }
  void load(BnbState* s) const {
    if (held) (void)SearchLp(s->model).load_basis(col.data(), row.data());
  }
};

struct Pass {
  BnbState* s;
  const std::vector<BnbheuRcCandidate>* list;
  std::vector<float> score;
  const double* x;  // the root point
  int32_t F;
  double gap, abs_bb, obj_step;
  int32_t adjust, effort;
  int32_t* status;
  int32_t* gap_closed;
  int32_t room;        // further rows the pool may take
  int32_t first_run;   // 1 on the first run of the entry call
  int32_t added = 0;   // rows filed by this call
  int32_t filed = 0;   // the last pass's fixing row or bound was filed
  SavedBasis basis;
};

double as_bound(int32_t v, bool lower) {
  if (lower) return v <= BB_INT_LO_INFINITE ? -1e30 : v;
  return v >= BB_INT_UP_INFINITE ? 1e30 : v;
}

int32_t count_gub_rows(const BnbState* s) {
  int32_t q = 0;
  if (s->lp.row_type == nullptr) return 0;
  for (int32_t i = 0; i < s->lp.nrows; ++i)
    if (s->lp.row_type[i] == RC_GUB || s->lp.row_type[i] == RC_GUB_REV) ++q;
  return q;
}

bool row_holds_every_integer(const BnbState* s) {
  const LMatrix* a = s->lp.row_matrix;
  if (a == nullptr || s->ip.nint <= 0) return false;
  for (int32_t i = 0; i < s->lp.nrows; ++i) {
    int32_t ints = 0;
    for (int32_t e = a->start[i]; e < a->start[i + 1]; ++e)
      if (s->ip.col_to_int[a->index[e]] >= 0) ++ints;
    if (ints >= s->ip.nint) return true;
  }
  return false;
}

// Integer bounds of integer index k set to [lo, up], the row sums with them.
void set_int_bounds(BnbState* s, int32_t k, int32_t lo, int32_t up) {
  const int32_t j = s->ip.int_list[k];
  if (s->ip.int_lower[k] != lo) {
    bblpdata_change_int_lower(&s->lp, j, s->ip.int_lower[k], lo);
    s->ip.int_lower[k] = lo;
  }
  if (s->ip.int_upper[k] != up) {
    bblpdata_change_int_upper(&s->lp, j, s->ip.int_upper[k], up);
    s->ip.int_upper[k] = up;
  }
}

// The fixing row (sum over the lower-fixed columns of x_j - l_j plus sum
// over the upper-fixed ones of u_j - x_j at least 1) of a region that the
// restricted search looked through completely: every point it removes is
// no better than the incumbent. One column becomes a bound; a longer row is
// filed and the root relaxation re-solved. Returns 0 nothing, 1 bound, 2 row.
int add_fixing_row(Pass& P, double rhs, int32_t nz, const int32_t* idx, const double* coef) {
  BnbState* s = P.s;
  const double kept_obj = s->snapshot.objective;
  if (P.room <= P.added || nz < 1 || P.room == 0 || *P.status != 0) return 0;
  int result = 0;
  if (nz == 1 && s->tree_cut_count == 0) {
    const int32_t j = idx[0];
    const int32_t ik = s->ip.col_to_int[j];
    if (ik < 0) return 0;
    double v = rhs / coef[0];
    v = v > 0.0 ? v + kFixTol : v - kFixTol;
    const int32_t b = static_cast<int32_t>(std::trunc(v));
    int infeasible = 0;
    if (coef[0] < 0.0) {
      if (!(b < s->ip.int_upper[ik])) return 0;
      ChangeRecord rec{s->ip.int_upper[ik], b, j};
      node_apply_upper_change(&rec, s, 0, 0, &infeasible);
      s->col_upper[j] = b;
    } else {
      if (!(b > s->ip.int_lower[ik])) return 0;
      ChangeRecord rec{s->ip.int_lower[ik], b, j};
      node_apply_lower_change(&rec, s, 0, 0, &infeasible);
      s->col_lower[j] = b;
    }
    if (infeasible != 0) *P.gap_closed = 1;
    result = 1;
  } else {
    const int r = bnbheu_file_row(s, 1, s->in_tree == 0 ? 1 : 0, CUT_TAG_HEU, -1, rhs, nz, idx, coef,
                                  P.room, &P.added);
    if (r != 1) return 0;
    result = 2;
    // The re-solve: the relaxation with the row, the best bound it gives
    // and the root's reduced-cost fixing with it.
    if (*P.gap_closed == 0) {
      int st = 0;
      int32_t doubtful = 0;
      bandb_solve_relaxation(s, &st, s->has_time_limit ? s->time_limit : -1, 4, s->work_f64, 0,
                             &doubtful, 1);
      if (st == 1 || st == 2) {
        (void)lp_snapshot_take(&s->snapshot, s->model, 1, s->work_i32);
        const double z = s->snapshot.objective * s->lp.sense_mult;
        if (z > s->best_bound) bandb_update_best_bound(s, z, nullptr, s->time_limit, 0, 0);
        bandb_reduced_cost_fixing(s, 1);
      } else {
        result = 0;
        if (st == QVERR_INTERRUPT || st == QVERR_TIME_LIMIT) *P.status = st;
        if (st == BNB_RELAX_INFEASIBLE || st == BNB_RELAX_CUTOFF) *P.gap_closed = 1;
      }
    }
    const int g = bandb_grow_work_arrays(s);
    if (g != 0) *P.status = g;
  }
  if (*P.status != 0 || *P.gap_closed != 0) {
    s->snapshot.objective = kept_obj;
  } else {
    const int pc = bandb_check_progress(s, s->model, s->has_time_limit ? s->time_limit : -1, 5, 0);
    if (pc < 0) *P.status = QVERR_INTERRUPT;
    if (pc > 0) *P.status = QVERR_TIME_LIMIT;
  }
  return result;
}

// The passes over the candidate list: (1 when the last restricted solve
// completed) + (1 when its region's row or bound was filed).
int fixing_passes(Pass& P) {
  BnbState* s = P.s;
  QuorvModel* model = s->model;
  const int32_t nint = s->ip.nint;
  const std::vector<BnbheuRcCandidate>& L = *P.list;
  // 1. What the budget reads; the integer bounds as they are.
  int32_t structured = 0;
  for (int32_t k = 0; k < nint; ++k) {
    if (s->ip.int_lower[k] == s->ip.int_upper[k] || s->lp.col_class == nullptr) continue;
    const int16_t c = s->lp.col_class[s->ip.int_list[k]];
    if (c == 3 || c == 4) ++structured;
  }
  const std::vector<int32_t> lo_saved(s->ip.int_lower, s->ip.int_lower + nint);
  const std::vector<int32_t> up_saved(s->ip.int_upper, s->ip.int_upper + nint);
  P.basis.take(s);
  // 2.-3.
  double f = kScale, t = kTol;
  float d_last = 0.0f;
  int32_t k = bnbheu_rc_choose_k(P.score, nint, f, t, P.obj_step, P.F, P.gap, P.abs_bb, &d_last);
  if (k == 0) return 0;

  // 4. Budget and the heuristic level for the call.
  BnbheuScope settings(s);
  int32_t base = 0;
  bnbheu_base_time_budget(s, &base);
  BnbheuRcBudgetInputs bi{};
  bi.base = base;
  bi.n = s->lp.ncols;
  bi.m = s->lp.nrows;
  bi.nint = nint;
  bi.nbin = s->ip.nbin;
  bi.k = k;
  bi.structured = structured;
  bi.has_time_limit = s->has_time_limit;
  bi.time_limit = s->time_limit;
  bi.elapsed = timer_diff(bandb_clock(s), s->start_time).seconds;
  bi.is_sub_mip = s->is_sub_mip;
  bi.heu_level_state = s->heu_level;
  bi.heu_level = s->heu_level;
  SearchLp(model).int_param(QV_IPARAM_MIP_HEULEVEL, &bi.heu_level);
  bi.s_lp = s->lp_time_max.seconds;
  bi.s_pre = s->presolve_time.seconds;
  bi.gub_rows = count_gub_rows(s);
  bi.row_with_every_integer = row_holds_every_integer(s) ? 1 : 0;
  const BnbheuRcBudget budget = bnbheu_heuristic_time_budget(bi);
  int32_t E = budget.budget;
  const int32_t TL = budget.time_left;
  if (P.adjust > 0)
    E = bnbheu_rc_adjust_budget(E, TL, P.F, P.gap, d_last, bi.gub_rows, bi.m, P.effort);
  if (budget.raise > 0) settings.set_int_param(QV_IPARAM_MIP_HEULEVEL, bi.heu_level + budget.raise);
  if (P.F == 1) settings.set_int_param(QV_IPARAM_MIP_HEULEVEL, 1);

  int32_t completed = 0;
  bool bounds_back = true;
  for (int32_t pass = 0; pass < kPasses; ++pass) {
    // 1.-2. The first k columns fixed at their root values, in the integer
    // bounds and in the working model.
    bounds_back = false;
    BnbheuScope restriction(s);
    for (int32_t q = 0; q < k; ++q) {
      const int32_t j = L[static_cast<size_t>(q)].column;
      const int32_t ik = s->ip.col_to_int[j];
      const bool low = P.x[j] == s->col_lower[j];
      const int32_t v = low ? lo_saved[ik] : up_saved[ik];
      set_int_bounds(s, ik, v, v);
    }
    for (int32_t ik = 0; ik < nint; ++ik) {
      const int32_t j = s->ip.int_list[ik];
      if (s->ip.int_lower[ik] != lo_saved[ik])
        restriction.set_col_lower(j, as_bound(s->ip.int_lower[ik], true));
      if (s->ip.int_upper[ik] != up_saved[ik])
        restriction.set_col_upper(j, as_bound(s->ip.int_upper[ik], false));
    }
    // 3. The restricted solve with lighter strong branching.
    const Timestamp started = timer_work_now();
    int sb_level = 0;
    SearchLp(model).int_param(QV_IPARAM_MIP_STRONGBRANCHLEVEL, &sb_level);
    restriction.set_int_param(QV_IPARAM_MIP_STRONGBRANCHLEVEL, std::min(sb_level, 3));
    restriction.set_int_param(QV_IPARAM_MIP_STRONGBRANCHDONUM, 0);
    int32_t err = 0, optimal = 0, early = 0, none = 0, better = 0;
    bnbheu_solve_restricted_in_place(s, nullptr, E, TL, TL, k, &err, &completed, &optimal, &early,
                                     &none, &better, nullptr, lo_saved.data(), up_saved.data(),
                                     P.x, 1, nullptr);
    if (err != 0) *P.status = err;
    // 4. Gap test.
    double rel = 0.0;
    SearchLp(model).dou_param(QV_DPARAM_MIP_RELOPTTOL, &rel);
    const double T = s->best_bound + rel * (std::fabs(s->best_bound) + 1.0);
    const double sm = s->lp.sense_mult;
    if ((s->use_cutoff_obj != 0 && s->cutoff_obj * sm < T) || s->cutoff < T) *P.gap_closed = 2;
    // 5. The working model's bounds and the settings back.
    restriction.restore();
    // 6.
    if (*P.status != 0 || completed == 0 || *P.gap_closed != 0) break;
    // 7.
    if (E > kBudgetFloor)
      E = std::max(kBudgetFloor, E - timer_diff(timer_work_now(), started).seconds);
    f *= 10.0;
    t *= 10.0;
    // 8. The prefix for the next pass.
    const int32_t next = bnbheu_rc_back_off(P.score, k, d_last, f, t, P.obj_step, P.abs_bb);
    // 9.
    for (int32_t ik = 0; ik < nint; ++ik) set_int_bounds(s, ik, lo_saved[ik], up_saved[ik]);
    bounds_back = true;
    // 10. The fixing row, only for a region searched to the end: a search
    // that stopped on its gap rule may have left better points in it.
    P.filed = 0;
    if (P.room > 0 && *P.status == 0 && *P.gap_closed == 0 && early == 0) {
      std::vector<int32_t> idx(static_cast<size_t>(k));
      std::vector<double> coef(static_cast<size_t>(k));
      double rhs = 1.0;
      for (int32_t q = 0; q < k; ++q) {
        const int32_t j = L[static_cast<size_t>(q)].column;
        const int32_t ik = s->ip.col_to_int[j];
        const bool low = P.x[j] == s->col_lower[j];
        idx[static_cast<size_t>(q)] = j;
        coef[static_cast<size_t>(q)] = low ? 1.0 : -1.0;
        rhs += low ? lo_saved[ik] : -static_cast<double>(up_saved[ik]);
      }
      P.basis.load(s);
      const int r = add_fixing_row(P, rhs, k, idx.data(), coef.data());
      if (r > 0) P.filed = 1;
      if (r == 0) P.basis.held = false;
      if (r > 0 && P.basis.held) P.basis.take(s);
      if (*P.status != 0 || *P.gap_closed != 0) break;
      if (r > 0 && (pass == kPasses - 1 || next == k)) break;
    }
    // 11.
    if (next == k) break;
    k = next;
  }
  // 6. (end) Bounds and settings back.
  if (!bounds_back)
    for (int32_t ik = 0; ik < nint; ++ik) set_int_bounds(s, ik, lo_saved[ik], up_saved[ik]);
  settings.restore();
  P.basis.load(s);
  return (completed != 0 ? 1 : 0) + P.filed;
}

}  // namespace

int bnbheu_reduced_cost_fixing(BnbState* s, int32_t room, int32_t adjust, int32_t effort,
                               int32_t /*reserved*/, int32_t* did, int32_t* stop) {
  *did = 0;
  *stop = 0;
  // 1.
  if (s->root_rc_saved == 0 || s->lp.qc_nnz != 0 || s->lp.cone_members != 0 ||
      s->nonlinear != 0 || s->snapshot.x == nullptr || s->ip.nint <= 0 ||
      s->model->mipsol == nullptr || s->ntrees != 0)
    return 0;
  const int32_t n = s->lp.ncols;
  int32_t status = 0, gap_closed = 0, added = 0;
  for (int32_t run = 0; run <= 1; ++run) {
    std::vector<double> x;
    std::vector<BnbheuRcCandidate> cand;
    try {
      // 2.1 The root point.
      x.assign(s->snapshot.x, s->snapshot.x + n);
      // 2.4 Candidates.
      cand = bnbheu_rc_candidates(s, x.data());
    } catch (const std::bad_alloc&) {
      break;
    }
    // 2.2-2.3 Reference bound and whether it bounds the search.
    const double sm = s->lp.sense_mult;
    double B = 1e30;
    int32_t F = 0;
    if (s->model->mipsol->MIPstatus == QV_STATUS_FEASIBLE) {
      B = s->cutoff;
      F = 1;
    }
    if (s->use_cutoff_obj != 0) {
      const double c = s->cutoff_obj * sm;
      if (B > c) F = 1;
      B = std::min(B, c);
    }
    // 2.5 Fewer than half of the integer columns qualify: nothing to do.
    if (2 * static_cast<int64_t>(cand.size()) < s->ip.nint) break;
    Pass P{s, &cand, {}, x.data(), F, std::fabs(B - s->best_bound), std::fabs(s->best_bound),
           s->obj_step, adjust, effort, &status, &gap_closed, room - added, run == 0 ? 1 : 0, 0, 0, {}};
    for (const BnbheuRcCandidate& c : cand) P.score.push_back(c.score);
    const int r = fixing_passes(P);
    added += P.added;
    // 2.7 A completed last solve whose region was filed starts one more
    // run over the re-solved root.
    if (r < 2 || status != 0 || gap_closed != 0) break;
    *did = 1;
  }
  *stop = gap_closed;
  return status;
}
