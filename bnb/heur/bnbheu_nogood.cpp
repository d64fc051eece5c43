// The exclusion row of a tree-heuristic pass: the row that cuts off the
// pass's fixing pattern once its restricted problem has been explored, and
// the reduction of a pattern with plain tightenings to its fixings alone
// when bound propagation shows the fixings imply the tightenings again.
#include <algorithm>

#include "bnb/heur/bnbheu_fixing.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"

namespace {

// The propagation rounds of a pattern reduction, as many as the search's
// own fix-point propagation runs.
constexpr int32_t kMaxPropagationRounds = 11;

// Fixed at a starting bound: raised to the starting upper bound or lowered
// to the starting lower bound.
bool fixed_at_start_bound(int32_t k, const int32_t* cl, const int32_t* cu, const int32_t* ol,
                          const int32_t* ou) {
  return cl[k] == ou[k] || cu[k] == ol[k];
}

// An integer bound as the working model takes it.
double model_lower(int32_t v) { return v <= BB_INT_LO_FINITE - 1 ? -BB_INF : double(v); }
double model_upper(int32_t v) { return v >= BB_INT_UP_INFINITE ? BB_INF : double(v); }

void set_lower(BnbState* s, int32_t j, int32_t k, int32_t* cl, int32_t v) {
  if (cl[k] == v) return;
  bblpdata_change_int_lower(&s->lp, j, cl[k], v);
  cl[k] = v;
  const double d = model_lower(v);
  bnb_modify_lower_bounds(s, 1, &j, &d);
}

void set_upper(BnbState* s, int32_t j, int32_t k, int32_t* cu, int32_t v) {
  if (cu[k] == v) return;
  bblpdata_change_int_upper(&s->lp, j, cu[k], v);
  cu[k] = v;
  const double d = model_upper(v);
  bnb_modify_upper_bounds(s, 1, &j, &d);
}

// Puts the finite starting bounds of column j back.
void release(BnbState* s, int32_t j, int32_t k, int32_t* cl, int32_t* cu, const int32_t* ol,
             const int32_t* ou) {
  if (ol[k] >= BB_INT_LO_FINITE) set_lower(s, j, k, cl, ol[k]);
  if (ou[k] < BB_INT_UP_INFINITE) set_upper(s, j, k, cu, ou[k]);
}

}  // namespace

void bnbheu_build_nogood_row(BnbState* s, const BnbheuRowSections& sec, double* rhs_out,
                             const int32_t* cl, const int32_t* cu, const int32_t* ol,
                             const int32_t* ou, int32_t* count_out, double* coef_out,
                             int32_t* index_out) {
  const int32_t n = s->lp.ncols;
  const int32_t* c2i = s->ip.col_to_int;
  double rhs = 1.0;
  const bool marks = sec.n_gub_eq + sec.n_gub > 0;
  if (marks) {
    std::fill(index_out, index_out + n, 0);
    const LMatrix* rm = s->lp.row_matrix;
    for (int32_t p = sec.gub_begin(); p < sec.gub_begin() + sec.n_gub_eq + sec.n_gub; ++p) {
      const int32_t r = sec.rows[p];
      if (rm == nullptr || r >= rm->nvec) continue;
      const double sg = s->lp.row_type[r] == RC_GUB_REV ? -1.0 : 1.0;
      int32_t active = 0;
      for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
        const int32_t c = bb_entry_column(rm->index[e]);
        const double sa = sg * rm->value[e];
        const int32_t k = c2i[c];
        if (sa == 0.0 || k < 0 || cl[k] != cu[k] || ol[k] == ou[k]) continue;
        if ((sa > 0.0 && cl[k] == 1) || (sa < 0.0 && cl[k] == 0)) {
          ++active;
          if (index_out[c] == 0) index_out[c] = 1;
        }
      }
      if (active != 1) continue;
      for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
        const int32_t c = bb_entry_column(rm->index[e]);
        const double sa = sg * rm->value[e];
        const int32_t k = c2i[c];
        if (sa == 0.0 || k < 0 || cl[k] != cu[k] || ol[k] == ou[k] || index_out[c] != 0) continue;
        if ((sa > 0.0 && cl[k] == 0) || (sa < 0.0 && cl[k] == 1)) index_out[c] = -1;
      }
    }
  }
  // The entries are written behind the marks they replace: entry t goes to
  // position t <= c, whose mark has been read already.
  int32_t count = 0;
  bool complete = true;
  for (int32_t c = 0; c < n; ++c) {
    const int32_t k = c2i[c];
    if (k < 0 || (marks && index_out[c] < 0)) continue;
    if (cl[k] == ol[k] && cu[k] == ou[k]) continue;
    if (cl[k] == ou[k]) {
      index_out[count] = c;
      coef_out[count++] = -1.0;
      rhs -= ou[k];
    } else if (cu[k] == ol[k]) {
      index_out[count] = c;
      coef_out[count++] = 1.0;
      rhs += ol[k];
    } else {
      complete = false;
      break;
    }
  }
  *count_out = complete ? count : 0;
  *rhs_out = rhs;
}

int32_t bnbheu_reduce_fixing_pattern(BnbState* s, int32_t* cl, int32_t* cu, const int32_t* ol,
                                     const int32_t* ou, int32_t* save_lower, int32_t* save_upper,
                                     double* scratch) {
  const int32_t nint = s->ip.nint;
  const int32_t* list = s->ip.int_list;
  int32_t fixed_count = 0;
  for (int32_t k = 0; k < nint; ++k) {
    save_lower[k] = cl[k];
    save_upper[k] = cu[k];
    if (cl[k] == ol[k] && cu[k] == ou[k]) continue;
    if (fixed_at_start_bound(k, cl, cu, ol, ou))
      ++fixed_count;
    else
      release(s, list[k], k, cl, cu, ol, ou);
  }
  // Propagation from the fixings, under the incumbent (the model's sense)
  // as objective bound. The rounds are limited: two integer columns that
  // are unbounded on one side and bound each other through rows that no
  // point meets move their finite bounds by a few units per round, without
  // a crossing, for as long as the 32-bit store lasts. Every round only
  // derives bounds the fixings imply, so stopping early keeps the check
  // below sound; it may merely miss a reduction.
  const bool has_incumbent = s->status == BNB_HAS_INCUMBENT || s->status == BNB_OPTIMAL ||
                             s->status == BNB_STOPPED;
  const double bound = s->incumbent_obj;
  for (int32_t round = 0; round < kMaxPropagationRounds; ++round) {
    int32_t nfixed = 0;
    const int r = bblpdata_tighten_and_store_bounds(
        &s->lp, s->model, 0, nint, s->int_tol, has_incumbent ? 1 : 0, bound, list,
        s->ip.col_to_int, cl, cu, s->model->rhs, s->col_lower, s->col_upper, scratch, nullptr,
        &nfixed, 0, 1);
    if (r < 0) return 0;
    if (r == 0) break;
  }
  if (fixed_count == 0) return 0;
  for (int32_t k = 0; k < nint; ++k)
    if (cl[k] < save_lower[k] || cu[k] > save_upper[k]) return 0;
  for (int32_t k = 0; k < nint; ++k) {
    const int32_t j = list[k];
    set_lower(s, j, k, cl, save_lower[k]);
    set_upper(s, j, k, cu, save_upper[k]);
    if ((cl[k] != ol[k] || cu[k] != ou[k]) && !fixed_at_start_bound(k, cl, cu, ol, ou))
      release(s, j, k, cl, cu, ol, ou);
  }
  return 1;
}
