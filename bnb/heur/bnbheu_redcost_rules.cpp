// The rules of the reduced-cost guided fixing (see bnbheu_redcost_fixing.h):
// candidates, how many to fix, the back-off and the budgets.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bnb/heur/bnbheu_redcost_fixing.h"
#include "bnb/search/bandb_state.h"

namespace {

// Compared with the magnitude of a score, so a negative score beyond the floor is kept as well and
// sorts behind the positive ones.
constexpr float kScoreFloor = 1e-4f;
constexpr int32_t kNoLimitSeconds = 36000;

}  // namespace

std::vector<BnbheuRcCandidate> bnbheu_rc_candidates(const BnbState* s, const double* x) {
  std::vector<BnbheuRcCandidate> out;
  for (int32_t k = 0; k < s->ip.nint; ++k) {
    if (s->ip.int_lower[k] == s->ip.int_upper[k]) continue;
    const int32_t j = s->ip.int_list[k];
    float score;
    // The comparison is exact: a value even slightly off its bound is no candidate. The sign is
    // turned at the upper bound, where moving off means moving down, so that a loss counts as
    // positive at either bound.
    if (x[j] == s->col_upper[j])
      score = -s->root_rc_down[j];
    else if (x[j] == s->col_lower[j])
      score = s->root_rc_up[j];
    else
      continue;
    if (std::fabs(score) > kScoreFloor) out.push_back({j, score});
  }
  // Breaking ties by column makes the order total, so equal scores give the same prefix on every
  // run.
  std::sort(out.begin(), out.end(), [](const BnbheuRcCandidate& a, const BnbheuRcCandidate& b) {
    return a.score != b.score ? a.score > b.score : a.column < b.column;
  });
  return out;
}

// Walks down the sorted scores and stops at the first failing one past a tenth of nint. With nint
// = 100 a failure at i = 10 is ignored (100 < 100 is false), so the earliest stop is k = 11.
int32_t bnbheu_rc_choose_k(const std::vector<float>& score, int32_t nint, double f, double t,
                           double obj_step, int32_t F, double gap, double abs_bb, float* d_last) {
  const int32_t count = static_cast<int32_t>(score.size());
  int32_t k = count;
  *d_last = 0.0f;
  if (count == 0) return 0;
  const double d0 = score[0];
  for (int32_t i = 0; i < count; ++i) {
    const double d = score[static_cast<size_t>(i)];
    bool pass;
    // Without an incumbent, the second half of nint must meet a stricter test: ten times the step
    // threshold and at least a tenth of the top score. With one, a score must cover half the gap.
    if (obj_step > 0 && F == 0)
      pass = d >= f * obj_step && (2 * i <= nint || (d >= 10 * f * obj_step && 10 * d >= d0)) &&
             d >= t * abs_bb;
    else if (obj_step > 0)
      pass = 2 * d >= gap;
    else
      pass = d >= t * abs_bb && (F == 1 ? 2 * d >= gap : (2 * d >= d0 || d >= 10 * t * abs_bb));
    if (!pass && nint < 10 * i) {
      k = i;
      break;
    }
    *d_last = score[static_cast<size_t>(i)];
  }
  return k;
}

// Gives back columns from the weak end of the prefix, at most about half of it: k = 40 with count
// = 100 can fall to 21. A prefix of about a tenth of the candidates or less stays as it is.
int32_t bnbheu_rc_back_off(const std::vector<float>& score, int32_t k, float d_last, double f,
                           double t, double obj_step, double abs_bb) {
  const int32_t count = static_cast<int32_t>(score.size());
  int32_t next = k;
  if (!(count < 10 * (k - 1))) return next;
  const double threshold = obj_step > 0 ? obj_step * f : abs_bb * t;
  for (int32_t u = 1; u < k / 2; ++u) {
    const int32_t p = k - u;
    const double d = score[static_cast<size_t>(p)];
    // The first ten columns are released whatever their scores; after that a score that is both
    // over three times d_last and above the threshold ends the release.
    if (p < k - 10 && d > 3.0 * d_last && d > threshold) break;
    next = p;
    if (!(count < 10 * (k - 1 - u))) break;
  }
  return next;
}

BnbheuRcBudget bnbheu_heuristic_time_budget(const BnbheuRcBudgetInputs& in) {
  // 1.-2.
  int64_t E = in.base;
  if (in.nint > 100 * static_cast<int64_t>(in.m) && in.m < 10000 &&
      in.nint / 2 < in.structured && E < 900)
    E = E <= 2 ? 3 * E : 2 * E;
  // 3.-6.
  const int64_t TL =
      in.has_time_limit != 0 ? std::max(0, in.time_limit - in.elapsed) : kNoLimitSeconds;
  const int64_t E1 = in.marked_pairs != 0 && in.is_sub_mip == 0 ? 3 * E / 2 : E;
  // Keeps at least one second even when no time is left.
  int64_t e = std::min(TL, E1) <= 1 ? 1 : std::min(E1, TL);
  if (in.tree_heuristic_in_cut_loop != 0) e = std::min<int64_t>(std::max<int64_t>(e, 60), TL / 2);
  E = in.heu_level_state > 10 ? std::min(TL, std::max<int64_t>(e, 100)) : e;
  // 7.
  const int64_t s_lp = in.s_lp, s_pre = in.s_pre;
  // With fewer than ten integer columns left free, the budget covers three relaxation solves if
  // time allows; otherwise it is capped by the measured times, e.g. 400 seconds for s_pre = 1 and
  // s_lp = 2.
  if (in.nint - in.k < 10) {
    const int64_t want = std::max(E, 3 * s_lp);
    E = TL < want ? TL : want;
  } else {
    E = std::min(E, std::max<int64_t>(60, 100 * (s_pre + s_lp) + 100));
  }
  // 8. Raising the heuristic level.
  const int64_t n = in.n, m = in.m, nint = in.nint;
  // The added one keeps a model without rows from dividing by zero.
  const int64_t r = n / (m + 1);
  const bool compact = !(r > 10 && m <= 1000) && r <= 100 && (10 * n >= m || n > 2000) &&
                       !(m < 500 && 2 * static_cast<int64_t>(in.nbin) > n && r > 7) &&
                       nint >= 2 * static_cast<int64_t>(in.k) && in.row_with_every_integer == 0 &&
                       in.k <= 10 && n <= 10 * nint;
  const bool sub = in.is_sub_mip != 0;
  bool due = in.heu_level <= 3 && ((!compact && !sub) || (n > 5 * nint && nint < 50));
  if (in.component_spread != 0) E *= 2;
  if (2 * static_cast<int64_t>(in.gub_rows) >= m && n - in.k > 1000 && in.nesting_depth <= 3)
    due = true;
  // Inside a sub-MIP, fixing at least half the integer columns cancels the raise unless every row
  // is a GUB row.
  if (due && sub && nint <= 2 * static_cast<int64_t>(in.k) && in.gub_rows != in.m) due = false;
  BnbheuRcBudget out{};
  if (due) {
    out.raise = r > 100 && !sub ? 2 : 1;
    if (!sub) E = std::min(E + 10, TL / 2);
  }
  out.budget = static_cast<int32_t>(std::min<int64_t>(E, INT32_MAX));
  out.time_left = static_cast<int32_t>(TL);
  return out;
}

// Stretches only budgets under 60 seconds, and only when F is 1 and three times the budget still
// fits in TL: 15 can become 60, 30 becomes 90. The effort factor then applies to the stretched
// value if it is below 200.
int32_t bnbheu_rc_adjust_budget(int32_t E, int32_t TL, int32_t F, double gap, double d_last,
                                int32_t q, int32_t m, int32_t effort) {
  int64_t e = E;
  if (e < 60) {
    if ((e < 20 || (2 * q > m && gap < 4 * d_last)) && 3 * e < TL && F == 1 &&
        gap < 10 * d_last && m > 100)
      e *= 4;
    else if (3 * e < TL && F == 1)
      e *= 3;
  }
  if (e < 200) e *= effort;
  return static_cast<int32_t>(std::min<int64_t>(e, INT32_MAX));
}
