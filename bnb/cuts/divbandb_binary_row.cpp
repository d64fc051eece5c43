// Two-column conflict cuts from single rows of binaries: "BINROW" pairs of a
// heavy and a light binary of a knapsack-like row that cannot both be one
// (or the bounds a binary must take when its coefficient alone exceeds the
// row's capacity), and "PLANLOC" pairs of a flow and the capacity binary of
// a plant-location row. The pairs are filed at once, without a candidate's
// scoring.
#include "bnb/cuts/divbandb_binary_row.h"

#include <algorithm>
#include <cmath>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_columns.h"
#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/cuts/divbandb_pass_context.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "mipbase/bblpdata.h"

namespace {

constexpr double kImpliedMargin = 1e-5;
// The tree passes' threshold of the plant-location pairs.
constexpr double kTreePlantThreshold = 5.5625e-5;

// The literal value of an entry read in direction sigma: x*, or 1 - x* for
// a complemented entry.
double literal(int32_t sigma, double a, double x) { return sigma * a < 0 ? 1.0 - x : x; }

// Files the pair y~_i + y~_j <= 1 over columns i and j (entries ordered by
// column index).
int file_pair(BnbState* s, int32_t limit, int32_t* count, int32_t ci, double ai, int32_t cj,
              double aj, int32_t sigma, const char* tag) {
  double ci_coef = sigma * ai < 0 ? -1.0 : 1.0;
  double cj_coef = sigma * aj < 0 ? -1.0 : 1.0;
  const double rhs = 1.0 - (ci_coef < 0 ? 1 : 0) - (cj_coef < 0 ? 1 : 0);
  if (cj < ci) {
    std::swap(ci, cj);
    std::swap(ci_coef, cj_coef);
  }
  const int32_t index[2] = {ci, cj};
  const double value[2] = {ci_coef, cj_coef};
  return divbandb_add_cut(s, limit, 1, s->zero_tol, rhs, 2, index, value, count, 0, nullptr, 0,
                          tag);
}

bool bound_listed(const BestCutSlot* holder, int32_t code) {
  for (int32_t k = 0; k < holder->bound_count; ++k)
    if (holder->bound_code[k] == code) return true;
  return false;
}

}  // namespace

int divbandb_binary_row_cuts(BnbState* s, const CutWorkspace* ws, int32_t k, double b,
                             const int32_t* cols, const double* coefs, int32_t sigma,
                             const double* x, int32_t* count, int32_t limit, int32_t* scratch,
                             BestCutSlot* holder, int32_t source_row, double v,
                             uint8_t* row_mark) {
  const double tau = s->feas_tol, zeta = s->zero_tol;
  const double* lower = ws->lower;
  const double* upper = ws->upper;
  // Capacity: the right-hand side with every column at the bound that
  // leaves the binaries most room.
  double c = sigma * b, A = 0.0;
  bool all_binary = true;
  for (int32_t e = 0; e < k; ++e) {
    const int32_t j = cols[e];
    const double sa = sigma * coefs[e];
    if (divbandb_is_binary_column(s, lower, upper, j)) {
      if (sa < 0) c += std::fabs(coefs[e]);
      A = std::max(A, std::fabs(coefs[e]));
      continue;
    }
    all_binary = false;
    if (lower[j] <= -BB_INF_SUMS || upper[j] >= BB_INF_SUMS) return 0;
    c -= sa <= 0 ? sa * upper[j] : sa * lower[j];
  }
  if (!all_binary) return 0;

  const double over = c + tau * (1.0 + std::fabs(c));
  if (A > over) {
    // Coefficients above the capacity: their binaries can take one value only.
    if (holder == nullptr) return 0;
    for (int32_t e = 0; e < k; ++e) {
      const double aa = std::fabs(coefs[e]);
      const bool beyond = aa >= over + kImpliedMargin;
      const bool any_at_zero = c == 0.0 && aa / std::min(1.0, A) >= zeta;
      if (!beyond && !any_at_zero) continue;
      if (holder->bound_count >= CUT_BOUND_LIST_MAX) return 0;
      const int32_t j = cols[e];
      const bool up = sigma * coefs[e] > 0;
      const int32_t code = up ? j : -1 - j;
      if (bound_listed(holder, code)) continue;
      divbandb_record_bound(holder, code, up ? 0.0 : 1.0);
    }
    return 0;
  }
  if (A < c - tau) return 0;

  // Heavy entries first in the scratch, then the light ones, in row order.
  int32_t nh = 0, nl = 0;
  for (int32_t e = 0; e < k; ++e)
    if (std::fabs(coefs[e]) >= c - tau) scratch[nh++] = e;
  for (int32_t e = 0; e < k; ++e)
    if (std::fabs(coefs[e]) < c - tau) scratch[nh + nl++] = e;
  if (nh == 0 || nl == 0) return 0;
  int result = 0;
  for (int32_t h = 0; h < nh; ++h) {
    const int32_t ei = scratch[h];
    const int32_t ci = cols[ei];
    const double yi = literal(sigma, coefs[ei], x[ci]);
    if (!(yi > v && yi < 1.0 - tau)) continue;
    for (int32_t l = 0; l < nl; ++l) {
      const int32_t ej = scratch[nh + l];
      const int32_t cj = cols[ej];
      const double yj = literal(sigma, coefs[ej], x[cj]);
      const double excess = yi + yj - 1.0;
      if (!(excess > v)) continue;
      if (divbandb_column_used_in_cut(s, ci) && divbandb_column_used_in_cut(s, cj)) {
        if (source_row >= 0 && row_mark != nullptr) row_mark[source_row] = 1;
        continue;
      }
      // A heavy coefficient only within the tolerance of the capacity does
      // not exclude every light partner: the pair must exceed the capacity.
      if (!(std::fabs(coefs[ei]) + std::fabs(coefs[ej]) > over)) continue;
      divbandb_mark_column_used(s, ci);
      divbandb_mark_column_used(s, cj);
      const int rc =
          file_pair(s, limit, count, ci, coefs[ei], cj, coefs[ej], sigma, CUT_TAG_BINROW);
      result = rc;
      if (rc != 1) break;
    }
  }
  return result;
}

int divbandb_plant_location_cuts(BnbState* s, const CutWorkspace* ws, int32_t limit, int32_t k,
                                 double t, const int32_t* cols, const double* coefs, double b,
                                 const double* x, int32_t* count, int32_t sigma) {
  // The flows' largest literal value and the one capacity entry.
  int32_t cap = -1;
  double m = -1.0;
  for (int32_t e = 0; e < k; ++e) {
    if (std::fabs(coefs[e]) == 1.0) {
      m = std::max(m, literal(sigma, coefs[e], x[cols[e]]));
    } else {
      if (cap >= 0) return 0;
      cap = e;
    }
  }
  if (cap < 0 || m < 0.0) return 0;
  // The pairs hold when the capacity literal at one leaves the flows no
  // room: every column a binary and, with the flows' literals, the row's
  // right-hand side at most the capacity coefficient.
  double R = sigma * b;
  for (int32_t e = 0; e < k; ++e) {
    if (!divbandb_is_binary_column(s, ws->lower, ws->upper, cols[e])) return 0;
    if (sigma * coefs[e] < 0) R += std::fabs(coefs[e]);
  }
  const double acap = std::fabs(coefs[cap]);
  if (R > acap + s->feas_tol * (1.0 + std::fabs(R))) return 0;

  const int32_t yc = cols[cap];
  const double vc = literal(sigma, coefs[cap], x[yc]);
  if (!(m + vc > 1.0 + t)) return 0;
  int filed = 0;
  for (int32_t e = 0; e < k; ++e) {
    if (e == cap) continue;
    const int32_t j = cols[e];
    if (divbandb_column_used_in_cut(s, j) && divbandb_column_used_in_cut(s, yc)) continue;
    if (!(literal(sigma, coefs[e], x[j]) + vc > 1.0 + t)) continue;
    const int rc = file_pair(s, limit, count, j, coefs[e], yc, coefs[cap], sigma, CUT_TAG_PLANLOC);
    if (rc != 1) return rc;
    filed = 1;
  }
  return filed;
}

// Entries of the separation stage: the row read as at most its right-hand
// side (a >= row negated); the cuts of the call are counted into *found.
int divbandb_separate_binary_row(BnbState* state, CutPassContext* ctx, int32_t v, int32_t nnz,
                                 const int32_t* cols, const double* coefs, double rhs,
                                 int32_t* found) {
  *found = 0;
  if (ctx->iscratch == nullptr || ctx->iscratch_len < 2 * nnz) return 0;
  const int32_t sigma = state->lp.row_sense[v] == BB_SENSE_G ? -1 : 1;
  int32_t count = ctx->added != nullptr ? *ctx->added : 0;
  const int32_t before = count;
  (void)divbandb_binary_row_cuts(state, ctx->ws, nnz, rhs, cols, coefs, sigma, ctx->x, &count,
                                 ctx->limit, ctx->iscratch, ctx->holder, v, ctx->threshold,
                                 ctx->ws->row_bytes);
  *found = count - before;
  // Binary-row pairs are reported with the plant-location cuts.
  if (ctx->counts != nullptr) ctx->counts->count[CUTF_PLANLOC] += *found;
  return 0;
}

int divbandb_separate_plant_location(BnbState* state, CutPassContext* ctx, int32_t v,
                                     int32_t nnz, const int32_t* cols, const double* coefs,
                                     double rhs, int32_t* found) {
  *found = 0;
  const int32_t cls = state->lp.row_type != nullptr ? state->lp.row_type[v] : 0;
  const int32_t sense = state->lp.row_sense[v];
  // Class 6 reads the row as it stands, class 26 and >= rows negated.
  const int32_t sigma = (cls == RC_PLANTLOC_REV || sense == BB_SENSE_G) ? -1 : 1;
  const double t =
      state->cuts.node_depth > 0 ? kTreePlantThreshold : ctx->threshold / 100.0;
  int32_t count = ctx->added != nullptr ? *ctx->added : 0;
  const int32_t before = count;
  (void)divbandb_plant_location_cuts(state, ctx->ws, ctx->limit, nnz, t, cols, coefs, rhs,
                                     ctx->x, &count, sigma);
  *found = count - before;
  if (ctx->counts != nullptr) ctx->counts->count[CUTF_PLANLOC] += *found;
  return 0;
}
