// Rounding and flow cuts from an aggregated tableau row.
#include "bnb/cuts/divbandb_aggregated_row_mir.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/cuts/divbandb_finish_cut_row.h"
#include "bnb/cuts/divbandb_integer_row.h"
#include "bnb/cuts/divbandb_row_cut_entry.h"
#include "bnb/cuts/divbandb_substitute_slacks.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/model.h"
#include "mipbase/mip_level_bits.h"
#include "quorv.h"

namespace {

// Level bits the long-row rule keeps.
constexpr int32_t kLongRowKeep = MIPCUT_GOMORY | MIPCUT_COEF | MIPCUT_GCD | MIPCUT_IMPLICATION;

bool integer_entry(const BnbState* s, int32_t j) {
  return s->ip.col_to_int != nullptr && j >= 0 && j < s->ip.map_cap && s->ip.col_to_int[j] >= 0;
}

bool integral(double a, double tol) { return std::fabs(a - std::nearbyint(a)) < tol; }

bool tag_is(const BestCutSlot* slot, const char* tag) { return std::strcmp(slot->tag, tag) == 0; }

void clear_slot(BestCutSlot* slot) {
  slot->nnz = 0;
  slot->sense = 0;
  slot->violation = 0.0;
}

// The row proves the node infeasible. Only the root of the main search
// speaks for the whole model; below it the node is merely pruned.
void record_infeasible(BnbState* s) {
  if (s->cuts.node_depth != 0 || s->inner_search != 0 || s->is_sub_mip != 0) return;
  MipSolution* rec = s->model != nullptr ? s->model->mipsol : nullptr;
  if (s->status == BNB_HAS_INCUMBENT) {
    s->status = BNB_OPTIMAL;
    if (rec != nullptr) rec->MIPstatus = QV_STATUS_GLOBAL_OPTIMUM;
  } else {
    s->status = BNB_INFEASIBLE;
    if (rec != nullptr) rec->MIPstatus = QV_STATUS_INFEASIBLE;
  }
}

// Violation of the slot's cut at x, scaled by the largest coefficient of a
// column that can still move against the cut.
double scaled_violation(const BestCutSlot* c, const double* x, const double* lower,
                        const double* upper, double zero_tol) {
  const double s = c->sense < 0 ? -1.0 : 1.0;
  double act = 0.0, big = 0.0;
  for (int32_t e = 0; e < c->nnz; ++e) {
    const int32_t j = c->index[e];
    const double a = c->value[e];
    act += a * x[j];
    const bool moves = s * a > 0.0 ? x[j] - lower[j] > zero_tol : upper[j] - x[j] > zero_tol;
    if (s * a != 0.0 && moves) big = std::max(big, std::fabs(a));
  }
  double v = s * (act - c->rhs);
  if (big > 1e-6) v /= big;
  return v;
}

// Offers the cut as the call's best candidate instead of filing it.
void offer(BestCutSlot* cut, BestCutSlot* best, double v) {
  if (best == nullptr || tag_is(cut, CUT_TAG_MIGC)) return;
  if (best->sense != 0) {
    const bool better = v > 1.001 * best->violation ||
                        (std::fabs(v - best->violation) < 1e-4 && cut->nnz < best->nnz);
    if (!better) return;
  }
  if (cut->nnz > best->capacity) return;
  best->counted = cut->counted;
  best->integer_count = cut->integer_count;
  best->binary_count = cut->binary_count;
  best->large_count = cut->large_count;
  best->nnz = cut->nnz;
  std::copy(cut->index, cut->index + cut->nnz, best->index);
  std::copy(cut->value, cut->value + cut->nnz, best->value);
  best->rhs = cut->rhs;
  best->sense = cut->sense;
  best->violation = v;
  std::memcpy(best->tag, cut->tag, sizeof best->tag);
}

// Long cuts lose the terms that sit at the bound the cut can use: a term
// that can only help at lower bound 0 is dropped, one at upper bound 1 moves
// into the right-hand side.
void fold_long_cut(const BnbState* s, BestCutSlot* c, const double* x, const double* lower,
                   const double* upper) {
  const int32_t n = s->lp.ncols;
  const double sg = c->sense < 0 ? -1.0 : 1.0;
  const double* rc = s->snapshot.reduced_costs;
  const bool use_rc = rc != nullptr && n >= 2 * c->nnz;
  int32_t m = 0;
  for (int32_t e = 0; e < c->nnz; ++e) {
    const int32_t j = c->index[e];
    const double a = c->value[e];
    bool drop = false;
    if (sg * a > 0.0 && lower[j] == 0.0 && x[j] == 0.0) {
      drop = !use_rc || rc[j] <= 1e-6;
    } else if (sg * a < 0.0 && upper[j] == 1.0 && x[j] == 1.0 && (!use_rc || rc[j] >= -1e-6)) {
      c->rhs -= a;
      drop = true;
    }
    if (drop) continue;
    c->index[m] = j;
    c->value[m] = a;
    ++m;
  }
  c->nnz = m;
}

}  // namespace

int divbandb_aggregated_row_mir(BnbState* state, int32_t fitted, int32_t k, int32_t* index,
                                double* coef, double rhs, double* x,
                                const AggregatedRowContext& ctx) {
  // 1. Nothing to do.
  if (state == nullptr || ctx.ws == nullptr || ctx.cut == nullptr || k <= 0 || fitted == 0)
    return 0;
  const int32_t n = state->lp.ncols;
  const double z = state->zero_tol;
  const double T = state->feas_tol;
  CutWorkspace* ws = ctx.ws;
  BestCutSlot* cut = ctx.cut;

  // 2. The row's entries: activity with the slacks at zero, non-integral
  // coefficients, integer entries and the unit entry.
  double H = 0.0;
  int32_t nonintegral = 0, n_int = 0, unit = -1;
  for (int32_t i = 0; i < k; ++i) {
    const int32_t j = index[i];
    const double a = coef[i];
    if (j < n) {
      H += a * x[j];
      if (!integer_entry(state, j)) {
        if (!integral(a, z)) ++nonintegral;
        continue;
      }
      ++n_int;
      if (std::fabs(a - 1.0) >= z) {
        if (!integral(a, z)) ++nonintegral;
      } else {
        unit = j;
      }
    } else {
      if (integer_entry(state, j)) {
        unit = j;
        ++n_int;
      }
      if (!integral(a, T)) ++nonintegral;
    }
  }
  // 3. How fractional the unit entry is.
  double g = 0.0;
  if (unit >= 0 && unit < n) {
    const double f = x[unit] - std::floor(x[unit]);
    g = std::min(f, 1.0 - f);
  }
  // 4. When the integer-row cuts are not worth trying.
  const bool skip_integer = n_int == 0 || (n_int >= 100 && g <= 0.05 && nonintegral > 0);
  // 5. The row must hold at the LP point with every slack at zero.
  if (!(std::fabs(H - rhs) < T)) return 0;
  // 6. An all-integer row with integral coefficients: nothing to separate,
  // but a fractional right-hand side proves the node infeasible.
  if (n_int == k && nonintegral == 0) {
    const double r = std::fabs(rhs);
    const double K = std::floor(r + 0.5);
    if (std::fabs(K - r) > (std::fabs(K) + 1.0) * state->int_tol) {
      record_infeasible(state);
      return -1;
    }
    return 0;
  }
  // 7. Very long rows keep only the long-row bits.
  int32_t level = ctx.level;
  if (k > 1000 && ((n_int > 1000 && !skip_integer) || k > 2000) && (level & MIPCUT_GOMORY) != 0)
    level &= kLongRowKeep;
  // 8. Mode word and nonzero limit.
  int32_t mode = ctx.mode;
  int32_t nz_limit = ctx.nz_limit;
  if ((mode & 7) != 0) {
    mode += 4;
    --nz_limit;
  }
  // 9. An empty slot, and room for the row.
  clear_slot(cut);
  if (ctx.work_left < k) return 0;
  if (ctx.dscratch == nullptr || ctx.iscratch == nullptr || ctx.iscratch_len < n) return 0;
  const double* slacks = ctx.slacks != nullptr ? ctx.slacks : state->snapshot.slacks;
  // 10. The integer-row cuts in both directions; the cut first, their work
  // after it, and their ints past the position map. The row carries the
  // slack of every inequality it sums, so it holds with equality at every
  // feasible point and the Gomory mixed-integer cut may read it as one.
  if (!skip_integer && ctx.dscratch_len > k && ctx.iscratch_len > n) {
    for (int32_t dir = 1; dir >= -1; dir -= 2)
      (void)divbandb_separate_integer_row(dir, coef, index, k, rhs, x, slacks, ctx.dscratch,
                                          ctx.dscratch + k, ctx.dscratch_len - k, ctx.iscratch + n,
                                          ctx.iscratch_len - n, level, ctx.min_violation, 1e-6, n,
                                          state, cut, mode & 3, 0, -1, ws, 0, true);
  }
  // 11. The flow and integer cuts on the row read both ways, unless a strong
  // rounding cut is in hand.
  if (ctx.work_left > 2 * k) {
    const bool strong =
        cut->sense != 0 && cut->violation >= 0.5 &&
        (tag_is(cut, CUT_TAG_MIGC) || tag_is(cut, CUT_TAG_GMRY));
    const int32_t second = 2 * k;
    if (!strong && ctx.dscratch_len > second + 2 * k)
      (void)divbandb_separate_row_flow_and_integer(
          state, ws, 1, rhs, k, index, coef, x, slacks, ctx.dscratch, ctx.dscratch_len - second,
          ctx.dscratch + ctx.dscratch_len - second, second, ctx.iscratch, ctx.iscratch_len, 1,
          ctx.min_violation, level, ctx.limit, ctx.count, nullptr, cut, 0, skip_integer ? 1 : 0);
  }
  // 12. A cut within the limits.
  if (cut->sense == 0) return 0;
  if (cut->nnz > ctx.work_left || cut->nnz > nz_limit) return 0;
  // 13. The cut in structural columns.
  double crhs = cut->rhs;
  if (divbandb_substitute_slacks(state, ws, &cut->nnz, cut->index, cut->value, &crhs, cut->sense,
                                 cut->capacity, ctx.iscratch) == 0) {
    clear_slot(cut);
    return 0;
  }
  cut->rhs = crhs;
  divbandb_recount_cut(cut, z, state->int_tol, ws->lower, ws->upper, x, n, state);
  // 14. Its violation at the LP point.
  const double v = scaled_violation(cut, x, ws->lower, ws->upper, z);
  cut->violation = v;
  // 15. Weak or long cuts are only offered.
  if (v <= ctx.min_violation || (cut->nnz >= 1000 && cut->nnz >= ctx.long_cut && v < 0.5)) {
    offer(cut, ctx.best, v);
    return 0;
  }
  // 16. Finishing.
  crhs = cut->rhs;
  (void)divbandb_finish_cut_row(cut->nnz, cut->value, nullptr, &crhs, cut->index, cut->sense,
                                1e-6, state, ws);
  cut->rhs = crhs;
  // 17. Long cuts lose the terms at a usable bound.
  if (cut->nnz > std::max(1000, n / 4)) fold_long_cut(state, cut, x, ws->lower, ws->upper);
  // 18. A single coefficient is a bound, not a cut.
  int32_t counted = 0, last = -1;
  for (int32_t e = 0; e < cut->nnz; ++e)
    if (std::fabs(cut->value[e]) > z) {
      ++counted;
      last = e;
    }
  if (counted == 1) {
    int32_t j = cut->index[last];
    double a = cut->value[last];
    const int32_t sense = cut->sense;
    const double b = cut->rhs;
    clear_slot(cut);
    (void)divbandb_score_cut(cut, sense, 1, b, &j, &a, CUT_TAG_COV, v, ctx.min_violation, z,
                             state->int_tol, ws->lower, ws->upper, x, nullptr, n, 1, state);
    clear_slot(cut);
    return 0;
  }
  // 19. Filing, counted under the tag's tableau-row counter.
  int32_t filed_count = 0;
  int32_t* count = ctx.count != nullptr ? ctx.count : &filed_count;
  if (divbandb_add_cut(state, ctx.limit, cut->sense, z, cut->rhs, cut->nnz, cut->index,
                       cut->value, count, 0, ws->row_rhs, 1, cut->tag) != 1)
    return 0;
  if (ctx.counts != nullptr) {
    const CutFamilyRow* f = divbandb_cut_family_by_tag(cut->tag);
    if (f != nullptr && f->basis_counter >= 0) ++ctx.counts->count[f->basis_counter];
  }
  if (ctx.added_nnz != nullptr) *ctx.added_nnz += cut->nnz;
  return 1;
}
