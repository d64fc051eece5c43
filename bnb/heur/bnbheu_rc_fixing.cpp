// The tree heuristic's search steps that fix integer columns by their
// reduced-cost scores.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/heur/bnbheu_fixing.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"

namespace {

// Scores below this count as zero when no basis splits the candidates.
constexpr double kZeroScore = 1e-6;

// A candidate: k is the position in int_list, the index the integer bounds use, and not the column
// number, which the score and LP arrays use. The key is |score| narrowed to float, so scores that
// differ only beyond float precision tie.
struct Record {
  int32_t k;
  float key;
};

}  // namespace

// The candidate order of the reduced-cost steps: the front part (basic
// columns, or zero scores without a basis) and the back part, each by
// |score| larger first; heu_order receives the integer indices, front part
// first. Returns the size of the front part.
int32_t bnbheu_rc_candidate_order(const BnbState* s, const double* score,
                                  const int32_t* col_status, int32_t basis_mode,
                                  int32_t* heu_order) {
  const int32_t nint = s->ip.nint;
  std::vector<Record> front, back;
  for (int32_t k = 0; k < nint; ++k) {
    const int32_t c = s->ip.int_list[k];
    const Record r{k, static_cast<float>(std::fabs(score[c]))};
    // col_status is read only in basis mode 1; in other modes the split needs nothing but the
    // scores.
    const bool in_front = basis_mode == 1 ? col_status[c] >= 0 : r.key < kZeroScore;
    (in_front ? front : back).push_back(r);
  }
  // The tie break on k makes the order total, so the unstable std::sort still gives the same
  // sequence on each run and the fixing steps stay repeatable.
  auto larger_first = [](const Record& p, const Record& q) {
    if (p.key != q.key) return p.key > q.key;
    return p.k < q.k;
  };
  std::sort(front.begin(), front.end(), larger_first);
  std::sort(back.begin(), back.end(), larger_first);
  // Without a basis, scores 0.5, 0, -2, 0 give the front part {1, 3} and the back part {2, 0}:
  // heu_order becomes 1, 3, 2, 0 and the result is 2.
  int32_t t = 0;
  for (const Record& r : front) heu_order[t++] = r.k;
  for (const Record& r : back) heu_order[t++] = r.k;
  return static_cast<int32_t>(front.size());
}

// Walks the back part of the candidate order once, fixing columns at a bound and propagating after
// each fix, until a conflict or a stop rule ends it. The fixes stay in the state on return, also
// after a conflict; nothing is undone here.
void bnbheu_rc_ordered_fixing(BnbState* s, const BnbheuOrderedFixing& in,
                              int32_t* restricted_wanted, int32_t* implied, int32_t* heu_order,
                              BnbheuWork work) {
  const int32_t nint = s->ip.nint;
  const double sense = s->lp.obj_sense;
  const double row_tol = s->feas_tol;
  const double tolx = std::max(row_tol, 1e-4);
  const int32_t front =
      bnbheu_rc_candidate_order(s, in.score, in.col_status, in.basis_mode, heu_order);
  int32_t count = 0;
  for (int32_t p = front; p < nint; ++p) {
    const int32_t k = heu_order[p];
    const int32_t c = s->ip.int_list[k];
    const int32_t lo = s->ip.int_lower[k], up = s->ip.int_upper[k];
    if (lo == up) {
      ++count;
      continue;
    }
    // With the sense applied, a negative d sends the column to its upper bound and any other d to
    // its lower bound. A score of -3 under a sense of -1 gives d = 3, so the column goes down.
    const double d = in.score[c] * sense;
    const bool go_up = d < 0.0;
    if (in.inc_x != nullptr && std::fabs(in.x[c] - in.inc_x[c]) > tolx) continue;
    // The LP value must sit on a bound far more tightly than it must match the incumbent: with a
    // feasibility tolerance of 1e-6, tolx is 1e-4 and the distance allowed here is 1e-6. The
    // negated form also passes over a NaN value.
    if (!(std::fabs(in.x[c] - up) <= tolx / 100) && !(std::fabs(in.x[c] - lo) <= tolx / 100))
      continue;
    bnbheu_fix_column(s, c, go_up ? up : lo);
    const int32_t r = bnbheu_propagate_fixing(s, c, in.orig_lower, in.orig_upper, work);
    if (r < 0) return;
    *implied += r;
    count += 1 + r;
    const double ad = std::fabs(d);
    // Candidates come by falling |score|, so once ad is tiny the rest are no larger and going on
    // gains little. With light_search at most 1 and ad below row_tol, 500 integers stop at a count
    // of 101, but 2000 need 667, since large models must also pass a third. The rules are tested
    // only after a successful fix, so propagation can carry count past the budget.
    const bool stop =
        (nint < 5 * count && (nint < 1000 || nint < 3 * count) && ad < row_tol &&
         in.light_search <= 1) ||
        (2 * nint < 3 * count && ad < 0.01) ||
        (9 * nint < 10 * count && ad < row_tol && in.light_search > 1) || count >= in.budget;
    if (stop) {
      // Two of the stop rules require ad below row_tol, so this can hold only after the two-thirds
      // rule or the budget ended the walk.
      if (d > 1000 * row_tol) *restricted_wanted = 1;
      return;
    }
  }
}

namespace {

// Column classes whose rows all allow rounding down (3) or up (4).
constexpr int16_t kRoundsDown = 3;
constexpr int16_t kRoundsUp = 4;

// kDown and kUp fix at the current lower or upper bound; kSet fixes at a value worked out from the
// LP point, which need not be a bound.
enum class Mode { kDown, kUp, kSet };

int32_t count_fixed(const BnbState* s) {
  int32_t f = 0;
  for (int32_t k = 0; k < s->ip.nint; ++k) f += s->ip.int_lower[k] == s->ip.int_upper[k];
  return f;
}

// Without column flags no column counts as one. The callers use this to refuse a fix at a positive
// value, while a fix at zero stays allowed.
bool is_bigm(const BnbState* s, int32_t c) {
  return s->lp.col_flags != nullptr && (s->lp.col_flags[c] & BB_COL_BIGM) != 0;
}

// The one-sided rounding of a class 3 or 4 column: false when it is
// passed over. A target outside the finite integer range (a column without
// that bound whose LP value lies beyond it) is passed over too: the column
// cannot be fixed there.
bool one_sided(int16_t cls, int32_t lo, int32_t up, double xc, Mode* mode, int32_t* t) {
  // Truncation, not rounding: with lo = 0, a value of 0.9999999 still counts as 0 and gives kDown,
  // and 2.7 gives kSet at 2.
  const double t0 = std::trunc(xc);
  double target;
  if (cls == kRoundsDown) {
    if (lo >= BB_INT_LO_FINITE && t0 == lo) {
      *mode = Mode::kDown;
      *t = lo;
      return true;
    }
    *mode = Mode::kSet;
    // The max covers an LP value slightly under its bound: lo = 1 and xc = 0.9999999 truncate to 0
    // but yield 1.
    target = std::max(t0, double(lo));
  } else {
    if (up < BB_INT_UP_INFINITE && t0 == up) {
      *mode = Mode::kUp;
      *t = up;
      return true;
    }
    *mode = Mode::kSet;
    // Only a value that rounds to the upper bound is taken: with up = 5, 4.6 gives 5 and 4.4 is
    // passed over. An infinite upper bound fails the range test below.
    target = std::min(std::trunc(xc + 0.5), double(up));
    if (target != up) return false;
  }
  // This must come before the cast, because converting a double outside the int32_t range is
  // undefined. It also rejects a rounded-down value that lies above up.
  if (!(target >= BB_INT_LO_FINITE && target < BB_INT_UP_INFINITE && target <= up)) return false;
  *t = static_cast<int32_t>(target);
  return true;
}

}  // namespace

// Works in two stages. The first makes repeated passes over the whole candidate order with a
// falling score threshold, tightening bounds between passes; the second rounds one-sided columns
// of the back part. Fixes stay in the state. *infeasible_flag and *fixed_count are written only
// when the bound tightening fails; otherwise they keep the caller's values.
void bnbheu_rc_threshold_fixing(BnbState* s, const BnbheuThresholdFixing& in,
                                int32_t* infeasible_flag, int32_t* fixed_count, int32_t* implied,
                                int32_t* heu_order, BnbheuWork work) {
  const int32_t n = s->lp.ncols, m = s->lp.nrows, nint = s->ip.nint;
  const double sense = s->lp.obj_sense;
  const double tolx = std::max(s->feas_tol, 1e-4);
  const int32_t cap2 = std::min(2 * n / 3, in.search_limit);
  const int32_t rl = in.rounding_level;
  const int32_t ow = in.oneway_free;
  const int32_t front = bnbheu_rc_candidate_order(s, in.score, in.col_status, in.basis_mode,
                                                  heu_order);
  int32_t fixed = count_fixed(s);
  bool infeasible = false;
  const double gap = in.gap_allowance;

  // Fixes c at t and propagates; false on a conflict.
  auto fix_and_propagate = [&](int32_t c, int32_t t, int32_t* added) {
    bnbheu_fix_column(s, c, t);
    const int32_t r = bnbheu_propagate_fixing(s, c, in.orig_lower, in.orig_upper, work);
    if (r < 0) return false;
    *added = r;
    return true;
  };
  // Decides after the first stage whether the second is skipped. Up to 1000 integers, a single
  // fixed column is enough, and columns already fixed on entry count too.
  auto at_exit = [&]() {
    if (fixed >= cap2 || (fixed > 0 && nint <= 1000)) return true;
    return fixed >= in.budget || infeasible ||
           (fixed > 50 && int64_t{nint} < int64_t{50} * m &&
            ((n < 2 * fixed && n < 2 * ow) ||
             (nint < 3 * fixed && nint < 3 * ow && in.round_first == 0)));
  };

  if (in.max_score != 0.0) {
    double thr = gap;
    int32_t fixed_prev = fixed;
    for (int32_t pass = 0;;) {
      const double lim = std::min(in.objective_slack + 1e-5, gap / 100);
      // With gap 30 and ample objective slack, lim is 0.3: if each pass fixes something, thr runs
      // 30, 10, 3.33, 1.11, 0.37 and the loop ends at 0.12. A zero gap would meet the limit at
      // once, so thr = 0 is let through for one pass.
      if ((thr <= lim && thr != 0.0) || infeasible || nint <= int64_t{rl} * fixed_prev) break;
      ++pass;
      fixed = count_fixed(s);
      // A margin on the score: at thr = 30 and optol = 1e-4, a column needs ad above about 30.31
      // with 0.99, but only 30.02 with 0.9995.
      const double f = in.ref_is_cutoff == 1 && pass == 1 ? 0.9995 : 0.99;
      if (in.ref_is_cutoff == 1 && pass >= 2 && fixed > 0 && s->is_sub_mip == 0 &&
          in.round_first == 0 && in.use_basis == 0 && thr < (std::fabs(in.ref) + 1) * 1e-6)
        break;
      for (int32_t p = 0; p < nint; ++p) {
        const int32_t k = heu_order[p];
        const int32_t c = s->ip.int_list[k];
        const int32_t lo = s->ip.int_lower[k], up = s->ip.int_upper[k];
        const double d = in.score[c] * sense;
        if (lo == up || d == 0.0) continue;
        const double ad = std::fabs(d);
        const double t0 = std::trunc(in.x[c]);
        const int16_t cls = s->lp.col_class != nullptr ? s->lp.col_class[c] : 0;
        const bool oneway = cls == kRoundsDown || cls == kRoundsUp;
        Mode mode = d >= 0.0 ? Mode::kDown : Mode::kUp;
        int32_t t = mode == Mode::kDown ? lo : up;
        bool wanted = false;
        // When the reference is not a cutoff, the rounding direction alone decides and no score
        // threshold applies.
        if (oneway && in.ref_is_cutoff == 0) {
          wanted = one_sided(cls, lo, up, in.x[c], &mode, &t);
        } else if (oneway) {
          if ((cls == kRoundsUp && up == t0) || (cls == kRoundsDown && lo == t0)) {
            if (ad > thr)
              wanted = ad * f > std::max(1.0, thr) * in.optol + thr || thr == 0.0 || d == 0.0;
          } else if (ad > gap) {
            // Away from its rounding side, the column is measured against the full gap in every
            // pass, not against the shrinking thr.
            wanted = ad * f > std::max(1.0, gap) * in.optol + gap;
          }
        } else {
          wanted = ad > thr &&
                   (ad * f > std::max(1.0, thr) * in.optol + thr || thr == 0.0 || d == 0.0);
        }
        // Holds one-sided columns back once over a tenth of the integers are fixed and oneway_free
        // lies between a quarter and a half of them: for nint = 1000, fixed above 100 and ow from
        // 251 to 499.
        if (oneway && int64_t{10} * fixed > nint && 2 * ow < nint && nint < 4 * ow &&
            (mode == Mode::kDown || in.n_allint_rows != 1))
          wanted = false;
        if (wanted && in.ipm_x != nullptr && std::fabs(in.x[c] - in.ipm_x[c]) > tolx)
          wanted = false;
        if (wanted && in.inc_x != nullptr && std::fabs(in.x[c] - in.inc_x[c]) > tolx)
          wanted = false;
        if (wanted && is_bigm(s, c) && t > 0) wanted = false;
        bool conflict = false;
        if (wanted) {
          int32_t added = 0;
          if (mode == Mode::kSet) {
            if (!fix_and_propagate(c, t, &added)) {
              conflict = true;
            } else {
              *implied += added;
              fixed += added + 1;
            }
          } else if ((mode == Mode::kDown && t0 == lo) || (mode == Mode::kUp && t0 == up)) {
            ++fixed;
            if (!fix_and_propagate(c, t, &added)) {
              conflict = true;
            } else {
              fixed += added;
              *implied += added;
            }
          }
        }
        // A conflict ends only this scan. infeasible is set by the bound tightening below, not
        // here.
        if (conflict) break;
        // The products are widened to 64 bits because level times count can exceed 32. With rl = 4
        // and nint = 1000 a scan stops at 251 fixed, or at 126 once thr is below a fiftieth of the
        // gap.
        if (fixed > in.search_limit || int64_t{rl} * fixed > nint ||
            (nint / 4 < in.big_score_count && nint < 1000) ||
            (gap > 50 * thr && int64_t{2} * rl * fixed > nint) ||
            (gap / (std::fabs(in.ref) + 1) < 1e-4 && int64_t{10} * fixed > nint &&
             s->use_cutoff_obj != 0) ||
            (nint < 2 * fixed && nint < 2 * ow) ||
            (nint < 3 * fixed && nint < 3 * ow && in.round_first == 0 &&
             int64_t{nint} < int64_t{50} * m) ||
            (nint <= 2 * fixed && in.pass_index > 0) || fixed >= in.budget)
          break;
      }
      if ((pass == 1 || fixed > fixed_prev) && fixed < in.budget) {
        int32_t more = 0;
        std::vector<double> scratch(size_t(m) + 2 * size_t(n));
        const int r = bblpdata_tighten_and_store_bounds(
            &s->lp, s->model, 0, nint, s->int_tol, 1, sense * in.ref, s->ip.int_list,
            s->ip.col_to_int, s->ip.int_lower, s->ip.int_upper, s->model->rhs, s->col_lower,
            s->col_upper, scratch.data(), nullptr, &more, 0, 0);
        if (r < 0) {
          *infeasible_flag = 1;
          *fixed_count = fixed;
          infeasible = true;
          break;
        }
        *implied += more;
        fixed += more;
      }
      // Dividing a zero threshold would repeat the same pass.
      if (thr == 0.0) break;
      // Progress lowers thr gently, a barren pass steeply: 30 becomes 10 after new fixes,
      // otherwise 3, or 0.3 when at most 10 columns were fixed before.
      if (fixed > fixed_prev)
        thr /= 3;
      else
        thr /= fixed_prev <= 10 ? 100 : 10;
      if (nint < 2 * fixed && (thr < 1.0 || 10 * ow < n)) break;
      fixed_prev = fixed;
      if ((nint < 10 * fixed && fixed > 100 && thr < 0.01) || fixed >= in.budget) break;
    }
    if (at_exit()) return;
  }

  // Stage B: the free one-sided columns toward their side, smallest
  // nonzero score first.
  fixed = count_fixed(s);
  // Walks the order backwards and stops short of the front part: for the order 1, 3, 2, 0 with a
  // front of 2, it visits 0 and then 2. Neither the threshold nor the comparison points are
  // consulted here.
  for (int32_t p = nint - 1; p >= front; --p) {
    const int32_t k = heu_order[p];
    const int32_t c = s->ip.int_list[k];
    const int32_t lo = s->ip.int_lower[k], up = s->ip.int_upper[k];
    const int16_t cls = s->lp.col_class != nullptr ? s->lp.col_class[c] : 0;
    if (lo == up || (cls != kRoundsDown && cls != kRoundsUp)) continue;
    Mode mode;
    int32_t t = 0;
    if (!one_sided(cls, lo, up, in.x[c], &mode, &t)) continue;
    if (is_bigm(s, c) && t > 0) continue;
    int32_t added = 0;
    if (mode == Mode::kSet) {
      if (!fix_and_propagate(c, t, &added)) break;
      *implied += added;
      fixed += added + 1;
    } else {
      if (!fix_and_propagate(c, t, &added)) {
        ++fixed;
        break;
      }
      fixed += 1 + added;
      *implied += added;
      // For nint = 1000, the first rule needs more than 200 fixed, ow above 500 and more than 1000
      // rows.
      if ((nint / 5 < fixed && nint / 2 < ow && nint < m) || fixed > in.search_limit ||
          (nint < 2 * fixed && nint < 2 * ow) || fixed >= in.budget)
        break;
    }
  }
}
