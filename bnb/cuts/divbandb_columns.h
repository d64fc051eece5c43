// Column tests and marks shared by the row families of the separation
// stages: a binary under the given bounds, and the column flag that says a
// column already went into a cut of this pass.
#pragma once

#include <cstdint>

#include "bnb/search/bandb_state.h"
#include "mipbase/bblpdata.h"

// An integer column with bounds [0, 1] under `lower`/`upper`.
inline bool divbandb_is_binary_column(const BnbState* s, const double* lower, const double* upper,
                                      int32_t j) {
  return s->ip.col_to_int != nullptr && s->ip.col_to_int[j] >= 0 && lower[j] == 0.0 &&
         upper[j] == 1.0;
}

inline bool divbandb_column_used_in_cut(const BnbState* s, int32_t j) {
  return s->lp.col_flags != nullptr && (s->lp.col_flags[j] & BB_COL_USED_IN_CUT) != 0;
}

inline void divbandb_mark_column_used(BnbState* s, int32_t j) {
  if (s->lp.col_flags != nullptr)
    s->lp.col_flags[j] = static_cast<int16_t>(s->lp.col_flags[j] | BB_COL_USED_IN_CUT);
}
