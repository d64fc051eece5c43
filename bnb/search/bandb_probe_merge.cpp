// The hull of the two probes of a column: what the first probe moved is
// listed, and after the second probe each integer bound that both imply and
// that is tighter than the node's becomes the node's bound. The continuous
// columns go back to the node's bounds after each probe.
#include <algorithm>

#include "bnb/search/bandb_probe.h"
#include "bnb/search/bandb_state.h"

namespace {

// Continuous working bounds back to the node's; in record mode the columns
// a probe tightened are listed with the node's bounds.
void restore_continuous(BnbState* s, int32_t* count, int32_t* cols, double* range, double* lower,
                        double* upper, bool list) {
  if (lower == nullptr || upper == nullptr) return;
  const int32_t n = s->lp.ncols;
  for (int32_t j = 0; j < n; ++j) {
    if (s->ip.col_to_int[j] >= 0) continue;
    const bool lo_tight = s->col_lower[j] < lower[j];
    const bool up_tight = upper[j] < s->col_upper[j];
    if (!lo_tight && !up_tight) continue;
    if (list) {
      cols[*count] = j;
      range[2 * *count] = s->col_lower[j];
      range[2 * *count + 1] = s->col_upper[j];
      ++*count;
    }
    if (lo_tight) {
      bblpdata_change_lower(&s->lp, j, lower[j], s->col_lower[j]);
      lower[j] = s->col_lower[j];
    }
    if (up_tight) {
      bblpdata_change_upper(&s->lp, j, upper[j], s->col_upper[j]);
      upper[j] = s->col_upper[j];
    }
  }
}

}  // namespace

void bandb_probe_merge(BnbState* state, int32_t* count, int32_t* cols, double* range,
                       double* lower, double* upper, int32_t* saved_lower, int32_t* saved_upper,
                       int32_t* counter, int32_t probed, int32_t record) {
  BnbState* s = state;
  const int32_t n = s->lp.ncols;
  int32_t* il = s->ip.int_lower;
  int32_t* iu = s->ip.int_upper;
  const bool list = range != nullptr && cols != nullptr;
  if (record != 0) {
    if (list) {
      for (int32_t k = 0; k < s->ip.nint; ++k) {
        const int32_t col = s->ip.int_list[k];
        if (col == probed || col >= n) continue;
        if (il[k] > saved_lower[k] || iu[k] < saved_upper[k]) {
          cols[*count] = col;
          range[2 * *count] = il[k];
          range[2 * *count + 1] = iu[k];
          ++*count;
        }
      }
    }
    restore_continuous(s, count, cols, range, lower, upper, list);
    return;
  }
  if (list && *count > 0) {
    int32_t out = 0;
    for (int32_t t = 0; t < *count; ++t) {
      const int32_t col = cols[t];
      const int32_t k = s->ip.col_to_int[col];
      if (k < 0 || saved_lower[k] == saved_upper[k]) continue;
      const double lo_t = range[2 * t], up_t = range[2 * t + 1];
      // Lower side: the weaker of the two probes' lower bounds.
      const double vl = std::min(static_cast<double>(il[k]), lo_t);
      // An infinite integer bound is never written as a number.
      if (vl > s->col_lower[col] && vl >= BB_INT_LO_FINITE) {
        const int32_t v = static_cast<int32_t>(vl);
        if (saved_lower[k] == 0 && saved_upper[k] == 1) cols[out++] = col;
        bblpdata_change_int_lower(&s->lp, col, il[k], v);
        il[k] = v;
        saved_lower[k] = v;
        s->col_lower[col] = v;
        const double d = v;
        bnb_modify_lower_bounds(s, 1, &col, &d);
        if (saved_lower[k] == saved_upper[k]) {
          ++s->fixed_int_count;
          ++s->fixed_int_count_recent;
        }
        ++*counter;
      }
      const double vu = std::max(static_cast<double>(iu[k]), up_t);
      if (vu < s->col_upper[col] && vu < BB_INT_UP_INFINITE) {
        const int32_t v = static_cast<int32_t>(vu);
        if (saved_lower[k] == 0 && saved_upper[k] == 1) cols[out++] = col;
        bblpdata_change_int_upper(&s->lp, col, iu[k], v);
        iu[k] = v;
        saved_upper[k] = v;
        s->col_upper[col] = v;
        const double d = v;
        bnb_modify_upper_bounds(s, 1, &col, &d);
        if (saved_lower[k] == saved_upper[k]) {
          ++s->fixed_int_count;
          ++s->fixed_int_count_recent;
        }
        ++*counter;
      }
    }
    *count = out;
  }
  restore_continuous(s, count, cols, range, lower, upper, false);
}
