// The time rules of one restricted solve: the base budget, the sub-solve's
// own limit and its approximate-optimality rule.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bnb/heur/bnbheu_restricted.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "clib/base/timer.h"

namespace {

constexpr int64_t kBudgetCeiling = 180000;  // hundredths: half an hour
constexpr double kNoTarget = 1e30;

}  // namespace

// The steps work in hundredths of a second and only the return converts to seconds. With a
// relaxation of 50, no preparation time, a small model and a low level, B is 350, then 400; if
// rows stay under the cut allowance it doubles to 800 and 9 seconds come back.
int32_t bnbheu_base_budget_seconds(const BnbheuBudgetInputs& in) {
  const int64_t h_lp = in.lp_hundredths, h_pre = in.pre_hundredths;
  const int64_t s_lp = h_lp / 100, s_pre = h_pre / 100;
  const int64_t rows = static_cast<int64_t>(in.ncuts) + in.m;
  const int64_t hl = in.heu_level;
  // 1.-2. From the relaxation's duration, more for large models.
  int64_t B = 7 * h_lp;
  // Entering this branch shuts out the next one even when nothing is multiplied: a 12-second
  // relaxation at level 3 keeps 7 times its duration.
  if (in.nint > 1000 && rows > 1000 && s_lp >= 2) {
    if (s_lp < 10 || hl > 3) B *= 3;
  } else if (in.m > 1000 || (in.m > 500 && in.n > 500)) {
    if (h_lp == 100)
      B *= 3;
    else if (h_lp > 100)
      B *= 2;
  }
  // 3. High heuristic levels.
  if (hl > 4) B = std::max<int64_t>(100, 3 * std::max<int64_t>(50 * hl, B));
  // 4. The preparation time.
  if (s_pre > 100) {
    if (100 * rows < in.n) B *= 2;
    B += h_pre / 20;
  } else if (s_pre >= 11) {
    if (100 * rows < in.n) B *= 2;
    B += h_pre / 10;
  } else if (s_pre >= 3) {
    B += h_pre / 2 + 50;
  } else if (s_lp >= 1) {
    B += 3 * h_pre;
  } else {
    B += h_pre + 50;
  }
  // 5.-6. Few rows and cuts yet, or many cuts against the rows.
  if (rows < in.cut_allowance && B < 1000 && s_lp < 2) {
    if (B < 201) {
      // Testing rows here guards the integer division below: B = 100, 50 rows and a capacity of
      // 120 give 120 / 50 = 2 and so 600.
      if (in.is_sub_mip != 0 || rows <= 0)
        B *= 3;
      else
        B = 3 * B * std::min<int64_t>(3, in.cut_capacity / rows);
    } else {
      B *= 2;
    }
  } else if (in.m < 10 * static_cast<int64_t>(in.ncuts) && B < 6000) {
    if (B < 500)
      B *= 6;
    else if (B < 1000)
      B *= 4;
    else
      B *= 2;
  }
  // 7. Limits.
  B = std::min(B, kBudgetCeiling);
  // The floor follows the ceiling, so it can pass half an hour: a relaxation of 100000 gives
  // 300000, and the next cap, at least 600000 then, leaves that alone.
  B = std::max(B, 3 * h_lp);
  if (s_lp >= 11) B = std::min(B, 6 * h_lp + h_pre);
  // Adding 100 before dividing keeps the result at one second or more; 250 gives 3 and 300 gives
  // 4.
  return static_cast<int32_t>((B + 100) / 100);
}

void bnbheu_base_time_budget(BnbState* s, int32_t* budget) {
  BnbheuBudgetInputs in{};
  in.lp_hundredths = timer_hundredths(s->lp_time_max);
  in.pre_hundredths = timer_hundredths(s->presolve_time);
  in.n = s->lp.ncols;
  in.m = s->lp.nrows;
  in.nint = s->ip.nint;
  in.ncuts = bandb_cut_count(s);
  in.heu_level = s->heur.level;
  in.cut_allowance = s->cuts.extra_capacity;
  in.cut_capacity = s->cuts.root_capacity;
  in.is_sub_mip = s->is_sub_mip;
  *budget = bnbheu_base_budget_seconds(in);
}

// Three quarters of the time left has the last word: h0 = 50, budget = 9 and time_left = 40 give
// max(48, 9) = 48, cut to 30.
int32_t bnbheu_restricted_time_limit(int32_t h0, int32_t budget, int32_t time_left) {
  const int64_t L = std::min<int64_t>(std::max<int64_t>(static_cast<int64_t>(h0) - 2, budget),
                                      3 * static_cast<int64_t>(time_left) / 4);
  return static_cast<int32_t>(L);
}

double bnbheu_restricted_gap_cap(double r) {
  if (r >= 0.4) return r - 0.2;
  if (r >= 0.1) return 2 * r;
  if (r > 0.04) return r - 0.02;
  if (r >= 0.01) return 2 * r;
  if (r > 0.004) return r - 0.002;
  if (r >= 0.001) return 2 * r;
  if (r > 0.0004) return r - 0.0002;
  return 2 * r;
}

void bnbheu_restricted_aopt(const BnbheuAoptInputs& in, int32_t* aopt, double* gap) {
  const int32_t A =
      std::min(std::max(10, 3 * in.lp_hundredths / 100), (in.time_limit + 5) / 5);
  double g;
  // Without a target the gap is fixed; otherwise it is a tenth of the relative distance to the
  // bound, so 110 against 100 gives about 0.009.
  if (in.target >= kNoTarget)
    g = in.has_components != 0 ? 0.005 : 0.05;
  else
    g = std::min(0.05, (in.target - in.best_bound) / (10.0 * (std::fabs(in.target) + 1.0)));
  bool lowered = false;
  if (in.has_components == 0 && in.time_limit > 600) {
    g = std::min({g, 0.5, bnbheu_restricted_gap_cap(in.rel_opt_tol)});
    lowered = true;
  }
  // The user's rule stays, signalled by -1, when its value is at most A and its gap is at least g.
  if (in.user_aopt >= 0 && in.user_aopt <= A && g <= in.user_gap) {
    *aopt = -1;
    *gap = in.user_gap;
  } else if (in.has_components != 0 || lowered) {
    *aopt = A;
    *gap = g;
  } else {
    *aopt = -1;
    *gap = in.user_gap;
  }
}
