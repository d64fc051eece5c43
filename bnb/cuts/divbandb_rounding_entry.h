// The two reads of a rounding row's entry that every pass of the kernel and
// of the separation makes for each entry: its bound distance and whether it
// takes integral values. Inline, because they are called per entry per pass
// from both files of the kernel.
#pragma once

#include <cmath>
#include <cstdint>

#include "bnb/cuts/divbandb_rounding_kernel.h"
#include "bnb/search/bandb_state.h"
#include "mipbase/bblpdata.h"

// Bound distance of entry i (measured from the upper end when marked).
inline double divbandb_rounding_distance(const RoundingRow& row, int32_t i) {
  const int32_t idx = row.index[i];
  const int32_t j = idx < 0 ? -1 - idx : idx;
  double z;
  if (j < row.ncol)
    z = row.x[j] - (row.lower != nullptr ? row.lower[j] : 0.0);
  else
    z = row.slack != nullptr ? std::fabs(row.slack[j - row.ncol]) : 0.0;
  return idx < 0 ? row.range[i] - z : z;
}

// Whether entry i takes integral values at every integer point.
inline bool divbandb_rounding_is_integer(const RoundingRow& row, int32_t i) {
  const int32_t idx = row.index[i];
  const int32_t j = idx < 0 ? -1 - idx : idx;
  const BnbState* s = row.state;
  if (s->ip.col_to_int != nullptr && j < s->ip.map_cap && s->ip.col_to_int[j] >= 0) return true;
  return j < row.ncol && s->lp.col_flags != nullptr &&
         (s->lp.col_flags[j] & BB_COL_IMPLIED_INTEGRAL) != 0;
}
