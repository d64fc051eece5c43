// The tree heuristic's search steps that fix integer columns by their
// reduced-cost scores.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/data/bblpdata.h"
#include "bnb/heur/bnbheu_fixing.h"
#include "bnb/search/bandb_state.h"

namespace {

// Scores below this count as zero when no basis splits the candidates.
constexpr double kZeroScore = 1e-6;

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
    const bool in_front = basis_mode == 1 ? col_status[c] >= 0 : r.key < kZeroScore;
    (in_front ? front : back).push_back(r);
  }
  auto larger_first = [](const Record& p, const Record& q) {
    if (p.key != q.key) return p.key > q.key;
    return p.k < q.k;
  };
  std::sort(front.begin(), front.end(), larger_first);
  std::sort(back.begin(), back.end(), larger_first);
  int32_t t = 0;
  for (const Record& r : front) heu_order[t++] = r.k;
  for (const Record& r : back) heu_order[t++] = r.k;
  return static_cast<int32_t>(front.size());
}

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
    const double d = in.score[c] * sense;
    const bool go_up = d < 0.0;
    if (in.inc_x != nullptr && std::fabs(in.x[c] - in.inc_x[c]) > tolx) continue;
    if (!(std::fabs(in.x[c] - up) <= tolx / 100) && !(std::fabs(in.x[c] - lo) <= tolx / 100))
      continue;
    bnbheu_fix_column(s, c, go_up ? up : lo);
    const int32_t r = bnbheu_propagate_fixing(s, c, in.orig_lower, in.orig_upper, work);
    if (r < 0) return;
    *implied += r;
    count += 1 + r;
    const double ad = std::fabs(d);
    const bool stop =
        (nint < 5 * count && (nint < 1000 || nint < 3 * count) && ad < row_tol &&
         in.light_search <= 1) ||
        (2 * nint < 3 * count && ad < 0.01) ||
        (9 * nint < 10 * count && ad < row_tol && in.light_search > 1) || count >= in.budget;
    if (stop) {
      if (d > 1000 * row_tol) *restricted_wanted = 1;
      return;
    }
  }
}
