// Set-packing rows that the LP uses fractionally are tested for slack: every
// free member is pushed to the side that moves the row away from its
// right-hand side and the consequences are propagated. When that cannot
// hold, the row is tight in every feasible point and becomes an equality in
// the working model. Each test is undone back to the saved integer bounds.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/search/bandb_probe.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata_terms.h"
#include "quorv.h"

namespace {

// Only rows whose activity lies further than this from an integer are tried.
constexpr double kMinScore = 0.001;

struct Cand {
  int32_t row;
  float score;
};

}  // namespace

int bandb_probe_gub_equalities(BnbState* state, const int32_t* saved_lower,
                               const int32_t* saved_upper) {
  BnbState* s = state;
  BbLpData& lp = s->lp;
  const int32_t m = lp.nrows, n = lp.ncols, nint = s->ip.nint;
  const LMatrix* R = lp.row_matrix;
  const double* x = s->snapshot.x;
  if (R == nullptr || x == nullptr || m <= 0) return 0;
  std::vector<Cand> cands;
  for (int32_t i = 0; i < m && i < R->nvec; ++i) {
    const uint8_t code = lp.row_type[i];
    if (code != RC_GUB && code != RC_GUB_REV) continue;
    if (lp.row_sense[i] == BB_SENSE_E || (lp.row_flags[i] & BB_ROW_MAKE_EQUAL)) continue;
    double v = 0;
    for (int32_t q = R->start[i]; q < R->start[i + 1]; ++q)
      v += R->value[q] * x[bb_entry_column(R->index[q])];
    const double f = std::fabs(v - std::trunc(v));
    const double score = f > 0.5 ? 1 - f : f;
    if (score > kMinScore) cands.push_back(Cand{i, static_cast<float>(score)});
  }
  if (cands.empty()) return 0;
  std::sort(cands.begin(), cands.end(), [](const Cand& a, const Cand& b) {
    return a.score != b.score ? a.score > b.score : a.row < b.row;
  });
  const int32_t L = std::min(static_cast<int32_t>(cands.size()), std::max(50, std::min(1000, m / 10)));
  int32_t* il = s->ip.int_lower;
  int32_t* iu = s->ip.int_upper;
  const int32_t* c2i = s->ip.col_to_int;
  std::vector<int32_t> work(static_cast<size_t>(nint) + n + 1);
  const int32_t cap = static_cast<int32_t>(work.size());
  int32_t count = 0;
  for (int32_t t = 0; t < L; ++t) {
    const int32_t r = cands[t].row;
    const int32_t sign = lp.row_type[r] == RC_GUB ? 1 : -1;
    bool tight = false;
    for (int32_t q = R->start[r]; q < R->start[r + 1] && !tight; ++q) {
      const int32_t j = bb_entry_column(R->index[q]);
      const int32_t k = c2i[j];
      if (k < 0 || s->col_lower[j] == s->col_upper[j] || il[k] == iu[k]) continue;
      if (R->value[q] * sign >= 0) {
        bblpdata_change_int_upper(&lp, j, iu[k], il[k]);
        iu[k] = il[k];
      } else {
        bblpdata_change_int_lower(&lp, j, il[k], iu[k]);
        il[k] = iu[k];
      }
      int32_t st = 0;
      bandb_apply_implications(s, j, nullptr, 0, &st);
      if (st < 0) tight = true;
    }
    if (!tight &&
        bandb_check_rows(s, &lp, nullptr, s->feas_tol, s->zero_tol, s->col_lower, s->col_upper) <
            0)
      tight = true;
    if (!tight) {
      int32_t fixed = 0;
      const int rc = bandb_fix_and_propagate(s, &fixed, work.data(), cap, -1, saved_lower,
                                             saved_upper, s->col_lower, s->col_upper);
      if (rc < 0 ||
          (rc > 0 && bandb_check_rows(s, &lp, nullptr, s->feas_tol, s->zero_tol, s->col_lower,
                                      s->col_upper) < 0))
        tight = true;
    }
    if (tight) {
      lp.row_flags[r] |= BB_ROW_MAKE_EQUAL;
      const char e = 'E';
      QVmodifyConstraintType(s->model, 1, &r, &e);
      ++count;
    }
    for (int32_t k = 0; k < nint; ++k) {
      const int32_t j = s->ip.int_list[k];
      if (il[k] != saved_lower[k]) {
        bblpdata_change_int_lower(&lp, j, il[k], saved_lower[k]);
        il[k] = saved_lower[k];
      }
      if (iu[k] != saved_upper[k]) {
        bblpdata_change_int_upper(&lp, j, iu[k], saved_upper[k]);
        iu[k] = saved_upper[k];
      }
    }
  }
  return count;
}
