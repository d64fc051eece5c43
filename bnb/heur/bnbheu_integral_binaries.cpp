// The tree heuristic's step that fixes binaries already integral in the LP
// point when every disaggregation and switch row they meet agrees on the
// direction, largest reduced-cost score first.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/heur/bnbheu_fixing.h"
#include "bnb/heur/bnbheu_fixing_matrix.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"

namespace {

// Direction flags gathered over a column's rows.
constexpr int32_t kFlagA = 2;  // the rows hold the column where it is
constexpr int32_t kFlagB = 4;  // the rows allow the column to move

struct Record {
  int32_t code;  // column for kind B, -1 - column for kind A
  float key;
};

}  // namespace

int32_t bnbheu_fix_integral_binaries(BnbState* s, const double* x, const double* score,
                                     int32_t limit) {
  const int32_t n = s->lp.ncols, m = s->lp.nrows, nint = s->ip.nint;
  if (!(nint < std::min<int64_t>(m, int64_t{5} * n))) return 0;
  std::vector<Record> records;
  for (int32_t k = 0; k < nint; ++k) {
    const int32_t c = s->ip.int_list[k];
    if (s->ip.int_lower[k] != 0 || s->ip.int_upper[k] != 1) continue;
    if (x[c] != 1.0 && x[c] != 0.0) continue;
    const bool one = x[c] == 1.0;
    int32_t flags = 0;
    bnbheu_fixing::for_rows_of(s, c, [&](int32_t i, double a) {
      const uint8_t type = s->lp.row_type[i];
      const int32_t sense = s->lp.row_sense[i];
      if (type == RC_DISAGG || type == RC_DISAGG_LOOSE || type == RC_DISAGG_EXACT) {
        const double t = sense * a;
        if (one)
          flags |= t < 0.0 ? kFlagA : kFlagB;
        else
          flags |= t > 0.0 ? kFlagA : kFlagB;
      } else if (type == RC_SWITCH && (sense == BB_SENSE_L || sense == BB_SENSE_G)) {
        // A free row constrains nothing and gives no direction.
        const double rb = sense * (s->model->rhs != nullptr ? s->model->rhs[i] : 0.0);
        const double t = sense * a;
        if (rb == 0.0 && t < 0.0)
          flags |= one ? kFlagA : kFlagB;
        else if (rb == t && t > 0.0)
          flags |= one ? kFlagB : kFlagA;
      }
      return true;
    });
    if (flags == kFlagA)
      records.push_back({-1 - c, static_cast<float>(std::fabs(score[c]))});
    else if (flags == kFlagB)
      records.push_back({c, static_cast<float>(std::fabs(score[c]))});
  }
  std::sort(records.begin(), records.end(), [](const Record& p, const Record& q) {
    if (p.key != q.key) return p.key > q.key;
    return p.code < q.code;
  });
  int32_t count = 0;
  for (const Record& r : records) {
    const bool kind_a = r.code < 0;
    if (!kind_a && !(r.key > 0.0f)) continue;
    const int32_t c = kind_a ? -1 - r.code : r.code;
    bnbheu_fix_column(s, c, x[c] == 1.0 ? 1 : 0);
    if (++count >= limit) return count;
  }
  return count;
}
