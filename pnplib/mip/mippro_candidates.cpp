// The choice of what the probing pass probes: the candidate columns in their
// order (cheap binaries first, then general integers by rows times range),
// and the split points of a probe of one column.
#include <cstdint>
#include <cstdlib>

#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippro.h"

namespace {

constexpr int64_t kKeyCap = INT32_MAX;

int32_t capped_key(int64_t key) { return static_cast<int32_t>(key > kKeyCap ? kKeyCap : key); }

// Rows of the column weighted by what a probe of it costs: an equality row
// counts half its length, any other row its length less the column itself.
int64_t row_weight(const BbLpData* lp, int32_t j) {
  const LMatrix* cm = lp->col_matrix;
  int64_t key = 0;
  for (int32_t p = cm->start[j]; p < cm->start[j + 1]; ++p) {
    if (cm->value[p] == 0.0) continue;
    const int32_t r = cm->index[p];
    if (lp->row_flags[r] & BB_ROW_DROPPED) continue;
    key += lp->row_sense[r] == BB_SENSE_E ? lp->row_nnz[r] / 2 : lp->row_nnz[r] - 1;
  }
  return key;
}

// Takes the split when it moves both bounds inward: up = split raises the
// lower bound, down = split - 1 lowers the upper bound.
int take_split(int64_t lo, int64_t hi, int64_t split, int32_t* down, int32_t* up) {
  if (split <= lo || split - 1 >= hi) return 0;
  // Both sides must keep finite, representable bounds.
  if (split >= BB_INT_UP_INFINITE || split - 1 <= BB_INT_LO_INFINITE) return 0;
  *down = static_cast<int32_t>(split - 1);
  *up = static_cast<int32_t>(split);
  return 1;
}

}  // namespace

int probe_int_lower_infinite(int32_t lo) { return lo <= BB_INT_LO_INFINITE; }
int probe_int_upper_infinite(int32_t hi) { return hi >= BB_INT_UP_INFINITE; }

int64_t probe_int_range(int32_t lo, int32_t hi) {
  if (probe_int_lower_infinite(lo) || probe_int_upper_infinite(hi)) return INT64_MAX;
  return static_cast<int64_t>(hi) - static_cast<int64_t>(lo);
}

int32_t probe_candidates(const MipPresolveWork* work, int restricted, int32_t* pairs,
                         int32_t* list) {
  const BbIpData* ip = work->intdata;
  const BbLpData* lp = work->lp;
  int32_t n = 0;
  int wide = 0;
  for (int32_t k = 0; k < ip->nint; ++k) {
    const int32_t j = ip->int_list[k];
    if (work->col_nrows[j] <= 0) continue;
    if (restricted && work->col_flag[j] != 0) continue;
    const int64_t range = probe_int_range(ip->int_lower[k], ip->int_upper[k]);
    int64_t key = 0;
    if (range >= 2) {
      wide = 1;
      key = static_cast<int64_t>(work->col_nrows[j]) * (range < 1000 ? range : 1000);
    }
    pairs[2 * n] = k;
    pairs[2 * n + 1] = capped_key(key);
    ++n;
  }
  if (wide) std::qsort(pairs, static_cast<size_t>(n), 2 * sizeof(int32_t), compare_pairs_by_key);
  int32_t lead = 0;
  for (; lead < n; ++lead) {
    const int32_t k = pairs[2 * lead];
    if (probe_int_range(ip->int_lower[k], ip->int_upper[k]) > 1) break;
    pairs[2 * lead + 1] = capped_key(row_weight(lp, ip->int_list[k]));
  }
  if (lead > 1)
    std::qsort(pairs, static_cast<size_t>(lead), 2 * sizeof(int32_t), compare_pairs_by_key);
  for (int32_t i = 0; i < n; ++i) list[i] = pairs[2 * i];
  return n;
}

int probe_first_split(int32_t lo, int32_t hi, int binary, int32_t round, int32_t* s,
                      int32_t* down, int32_t* up) {
  if (binary) return take_split(0, 1, 1, down, up);
  const int lf = !probe_int_lower_infinite(lo), uf = !probe_int_upper_infinite(hi);
  const int64_t l = lf ? lo : INT64_MIN / 4, h = uf ? hi : INT64_MAX / 4;
  int64_t split;
  if (lf && uf) {
    if (round == 0) {
      const int64_t half = (h - l) / 2;
      split = l + (half > 1 ? half : 1);
    } else if (round % 2 == 1) {
      if (*s > 1 && l + *s <= h) {
        split = l + *s;
      } else {
        *s = 1;
        split = l + 1;
      }
    } else if (*s > 1 && h - *s >= l) {
      split = h - *s + 1;
    } else {
      *s = 1;
      split = h;
    }
  } else if (lf) {
    // A far split never lies at or below the lower bound.
    if (round > 0 && (round & 2) && *s == 0)
      split = l + *s > 10000 ? l + *s : 10000;
    else
      split = l + *s;
  } else if (uf) {
    split = h - *s + 1;
  } else {
    split = 1;
  }
  return take_split(l, h, split, down, up);
}

int probe_second_split(int32_t lo, int32_t hi, int32_t round, int32_t* s, int32_t* down,
                       int32_t* up) {
  if (probe_int_lower_infinite(lo)) return 0;
  const int64_t l = lo;
  if (probe_int_upper_infinite(hi)) {
    int64_t split;
    if (round > 0 && (round & 2) && *s == 0)
      split = l + *s;
    else
      split = l + *s > 10000 ? l + *s : 10000;
    return take_split(l, INT64_MAX / 4, split, down, up);
  }
  const int64_t h = hi;
  int64_t split;
  if (round == 0 || round % 2 == 1) {
    if (*s > 1 && h - *s >= l) {
      split = h - *s + 1;
    } else {
      *s = 1;
      split = h;
    }
  } else if (*s > 1 && l + *s <= h) {
    split = l + *s;
  } else {
    split = l + 1;
  }
  return take_split(l, h, split, down, up);
}
