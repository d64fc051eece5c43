// The implication builder of the implication and rounding family: the
// rounding cut of a row read as the tableau row of one fractional binary,
// strengthened by what that binary's values force on the other entries
// (GUB and plant-location rows, the conflict graph).
#include <algorithm>
#include <cmath>

#include "bnb/cuts/divbandb_rounding_cut.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bnbgraph.h"

namespace {

constexpr double kHuge = 1e8;

}  // namespace

void divbandb_mark_implied_columns(BnbState* state, int32_t k, double* col_marks,
                                   double* row_marks) {
  const BbLpData& lp = state->lp;
  // 1. GUB and plant-location rows of the column.
  if (lp.col_matrix != nullptr && lp.row_matrix != nullptr && lp.row_type != nullptr &&
      k < lp.col_matrix->nvec) {
    const LMatrix* cm = lp.col_matrix;
    const LMatrix* rm = lp.row_matrix;
    for (int32_t p = cm->start[k]; p < cm->start[k + 1]; ++p) {
      const int32_t r = cm->index[p];
      const double ark = cm->value[p];
      const uint8_t cls = lp.row_type[r];
      if (cls != RC_GUB_REV && cls != RC_GUB && cls != RC_PLANTLOC) continue;
      const double s = (cls == RC_GUB_REV || lp.row_sense[r] == BB_SENSE_G) ? -1.0 : 1.0;
      const bool down = s * ark <= 0.0;
      const bool unit_plant = cls == RC_PLANTLOC && std::fabs(ark) == 1.0;
      if (!unit_plant) row_marks[r] = down ? 2.0 : 1.0;
      for (int32_t q = rm->start[r]; q < rm->start[r + 1]; ++q) {
        const int32_t j = rm->index[q];
        const double a = rm->value[q];
        if (j == k || (unit_plant && std::fabs(a) <= 1.5)) continue;
        const double mark = down ? 2.0 : 1.0;
        col_marks[j] = a * s >= 0.0 ? mark : -mark;
      }
    }
  }
  // 2. The conflict graph: literal k is x_k at 1, literal k + n at 0.
  const ConflictGraph* g = state->conflict_graph;
  if (g == nullptr || k >= g->n) return;
  for (int32_t side = 0; side < 2; ++side) {
    int32_t first = -1;
    const int32_t* next = nullptr;
    const int32_t* target = nullptr;
    bnbgraph_get_adjacency(g, side == 0 ? k : k + g->n, &first, &next, &target);
    for (int32_t slot = first; slot >= 0; slot = next[slot]) {
      const int32_t lit = target[slot];
      const bool complement = lit >= g->n;
      const int32_t j = complement ? lit - g->n : lit;
      const double mark = side == 0 ? 1.0 : 2.0;
      col_marks[j] = complement ? -mark : mark;
    }
  }
}

int divbandb_implication_cut(BnbState* state, int32_t n, const int32_t* index, const double* coef,
                             double* cut, const double* x, const double* slack_values,
                             const double* lower, const double* ranges, double b,
                             double* rhs_out, int32_t* dir, double* scratch, int32_t scratch_len,
                             int32_t ncols, double zero_tol, double cut_tol, int32_t source_row) {
  *dir = 0;
  const int32_t nrows = state->lp.nrows;
  // 1. A source row of GUB class would make the cut lean on the GUB row
  // links of the columns, which the search does not keep: no cut then.
  if (source_row <= -2) {
    const int32_t r = -2 - source_row;
    if (r < nrows && state->lp.row_type != nullptr &&
        (state->lp.row_type[r] == RC_GUB_REV || state->lp.row_type[r] == RC_GUB))
      return 0;
  }
  if (n < 1 || std::fabs(b) > kHuge || scratch_len < ncols + nrows + n) return 0;
  double* col_marks = scratch;
  double* row_marks = scratch + ncols;
  double* flipped = scratch + ncols + nrows;
  auto integral = [&](int32_t i) { return divbandb_column_is_integral(state, index[i], ncols); };
  auto value = [&](int32_t i) {
    const int32_t j = index[i];
    if (j < ncols) return x[j] - lower[j];
    return slack_values != nullptr ? std::fabs(slack_values[j - ncols]) : 0.0;
  };
  // 2. and 3. One fractional entry, every entry integral.
  int32_t frac_count = 0, k = -1;
  for (int32_t i = 0; i < n; ++i) {
    const double r = ranges[i];
    if (!(std::fabs(coef[i]) > zero_tol && r > 0.0)) continue;
    if (!integral(i)) return 0;
    const double v = value(i);
    const double slackness = (std::fabs(v) + 1.0) * cut_tol;
    if (slackness < v && v < r - slackness) {
      if (k < 0) k = i;
      ++frac_count;
    }
  }
  if (frac_count != 1 || index[k] >= ncols || ranges[k] > 1.0) return 0;
  // 4. Marks, and the other entries measured from their nearer bound.
  std::fill(scratch, scratch + ncols + nrows + n, 0.0);
  divbandb_mark_implied_columns(state, index[k], col_marks, row_marks);
  double bb = b;
  for (int32_t i = 0; i < n; ++i) {
    cut[i] = 0.0;
    const double r = ranges[i];
    if (i == k || !(std::fabs(coef[i]) > zero_tol && r > 0.0)) continue;
    if (value(i) >= r / 2.0 && r < 1e30) {
      flipped[i] = 1.0;
      bb -= coef[i] * r;
    }
  }
  // 5. The row must be the tableau row of x_k at the point.
  const double ak = coef[k];
  const double q = bb / ak;
  const double vk = value(k);
  if (std::fabs(q - vk) > cut_tol) return 0;
  const double f0 = divbandb_rounding_frac(q);
  if (!(f0 > 0.0 && f0 < 1.0)) return 0;
  // 6. Coefficients, and which entries the values of x_k force to their
  // bound. Implications are sound only when x_k alone carries the integer
  // part of the row (every |alpha| below 1); otherwise none is used, and an
  // integral alpha is never implied.
  bool use_marks = true;
  for (int32_t i = 0; i < n; ++i) {
    if (i == k || !(std::fabs(coef[i]) > zero_tol && ranges[i] > 0.0)) continue;
    const double alpha = coef[i] / ak;
    if (std::fabs(alpha) > kHuge) return 0;
    if (std::fabs(alpha) >= 1.0) use_marks = false;
  }
  int32_t neg = 0, neg_implied = 0, pos = 0, pos_implied = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (i == k || !(std::fabs(coef[i]) > zero_tol && ranges[i] > 0.0)) continue;
    const double alpha = (flipped[i] != 0.0 ? -coef[i] : coef[i]) / ak;
    if (std::fabs(alpha) < zero_tol) continue;
    const double phi = divbandb_rounding_frac(std::fabs(alpha));
    const int32_t j = index[i];
    const bool binary_col = j < ncols && ranges[i] == 1.0;
    const double mark = j < ncols ? col_marks[j] : (j - ncols < nrows ? row_marks[j - ncols] : 0.0);
    const bool comp = flipped[i] != 0.0;
    bool implied = false;
    if (alpha <= 0.0) {
      ++neg;
      cut[i] = phi >= zero_tol ? phi / (1.0 - f0) : 0.0;
      if (use_marks && phi >= zero_tol)
        implied = j < ncols ? binary_col && ((mark == 1.0 && !comp) || (mark == -1.0 && comp))
                            : mark == 1.0;
      if (implied) ++neg_implied;
    } else {
      ++pos;
      cut[i] = phi >= zero_tol ? phi / f0 : 0.0;
      if (use_marks && phi >= zero_tol)
        implied = j < ncols ? binary_col && ((mark == 2.0 && !comp) || (mark == -2.0 && comp))
                            : mark == 2.0;
      if (implied) ++pos_implied;
    }
    if (implied) cut[i] = -cut[i] - 1.0;  // marked for step 7
  }
  // 7. A value of x_k ruled out becomes the cut; else implied entries leave.
  double rhs = 1.0;
  const double tau2 = std::max(cut_tol, 1e-5);
  if (use_marks && neg_implied == neg) {
    for (int32_t i = 0; i < n; ++i) cut[i] = 0.0;
    cut[k] = -1.0;
    rhs = 0.0;
  } else if (use_marks && pos_implied == pos) {
    for (int32_t i = 0; i < n; ++i) cut[i] = 0.0;
    cut[k] = 1.0;
    rhs = 1.0;
  } else {
    for (int32_t i = 0; i < n; ++i) {
      if (cut[i] < 0.0) cut[i] = 0.0;  // implied
      else if (cut[i] > 1.0 - tau2) cut[i] = 1.0;
    }
    // 8. Finish, and back to the row's own orientation.
    divbandb_finish_rounding_cut(n, cut, &rhs, ranges, cut_tol);
  }
  bool kept = false;
  for (int32_t i = 0; i < n; ++i) {
    if (flipped[i] != 0.0) {
      cut[i] = -cut[i];
      rhs += ranges[i] * cut[i];
    }
    if (std::fabs(cut[i]) > zero_tol) kept = true;
  }
  *rhs_out = rhs;
  *dir = kept ? -1 : 0;
  return 0;
}
