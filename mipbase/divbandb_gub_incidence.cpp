// GUB memberships: the GUB rows (classes 3 and 15) and, on request, the
// (unit binary, capacity binary) pairs of the plant-location rows, listed in
// row order, and for every binary the list entries it lies in.
#include "mipbase/divbandb_gub_incidence.h"

#include <algorithm>

#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"

namespace {

// Builds a column-to-membership table in two passes over the rows. The counting pass writes the
// entry list and turns per-column counts into start offsets; the building pass then uses both to
// place list indices under each column. Both passes apply the same coefficient and bound tests, so
// they must see the same matrix, integer map and bounds, or the offsets no longer fit.
bool is_binary(const BbIpData* ip, const double* lower, const double* upper, int32_t j) {
  return ip->col_to_int[j] >= 0 && lower[j] == 0.0 && upper[j] == 1.0;
}
bool is_gub_class(int32_t c) { return c == RC_GUB || c == RC_GUB_REV; }
bool is_unit(double v) { return v == 1.0 || v == -1.0; }

// The capacity binary of a plant-location row: its first binary whose
// coefficient is not +-1; -1 when there is none.
int32_t capacity_binary(const BbLpData* lp, const BbIpData* ip, const double* lower,
                        const double* upper, int32_t i) {
  const LMatrix* rm = lp->row_matrix;
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e)
    if (is_binary(ip, lower, upper, rm->index[e]) && !is_unit(rm->value[e])) return rm->index[e];
  return -1;
}

}  // namespace

int32_t divbandb_count_gub_memberships(const BbLpData* lp, const BbIpData* ip, int32_t* total,
                                       int32_t* gub_list, int32_t* counts,
                                       const uint8_t* row_type, const double* lower,
                                       const double* upper, int32_t plant_pairs) {
  const LMatrix* rm = lp->row_matrix;
  const int32_t n = lp->ncols;
  // Column j is counted at j + 1, so that the running sum at the end yields start offsets.
  std::fill(counts, counts + n + 1, 0);
  *total = 0;
  int32_t entries = 0;
  for (int32_t i = 0; i < lp->nrows; ++i) {
    const int32_t cls = row_type[i];
    if (is_gub_class(cls)) {
      // The row is listed even when none of its entries passes the test below.
      gub_list[entries++] = i;
      for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
        const int32_t j = rm->index[e];
        if (!is_unit(rm->value[e]) || !is_binary(ip, lower, upper, j)) continue;
        ++counts[j + 1];
        ++*total;
      }
    } else if (plant_pairs != 0 && cls == RC_PLANTLOC) {
      const int32_t y = capacity_binary(lp, ip, lower, upper, i);
      if (y < 0) continue;
      for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
        const int32_t j = rm->index[e];
        if (!is_unit(rm->value[e]) || !is_binary(ip, lower, upper, j)) continue;
        // The shift by one keeps row 0 distinct from a GUB entry: it becomes -1. A row adds one
        // entry per pair, so the list can grow longer than the number of rows.
        gub_list[entries++] = -1 - i;
        ++counts[j + 1];
        // The capacity binary is counted once per pair: three unit binaries give it three
        // memberships and raise the total by 6.
        ++counts[y + 1];
        *total += 2;
      }
    }
  }
  // Counts {0, 2, 1, 3} become offsets {0, 2, 3, 6}.
  for (int32_t j = 0; j < n; ++j) counts[j + 1] += counts[j];
  return entries;
}

void divbandb_build_gub_incidence(const BbLpData* lp, const BbIpData* ip, int32_t entries,
                                  int32_t* incidence, const int32_t* gub_list, int32_t* start,
                                  const double* lower, const double* upper) {
  const LMatrix* rm = lp->row_matrix;
  const int32_t n = lp->ncols;
  // Shifts the offsets up so that start[j + 1] is column j's write position. {0, 2, 3, 6} becomes
  // {0, 0, 2, 3}, and filling moves it back to {0, 2, 3, 6}. Going downwards keeps each value
  // until it has been copied.
  for (int32_t j = n; j >= 1; --j) start[j] = start[j - 1];
  start[0] = 0;
  for (int32_t t = 0; t < entries;) {
    const int32_t v = gub_list[t];
    if (v >= 0) {
      for (int32_t e = rm->start[v]; e < rm->start[v + 1]; ++e) {
        const int32_t j = rm->index[e];
        if (is_unit(rm->value[e]) && is_binary(ip, lower, upper, j)) incidence[start[j + 1]++] = t;
      }
      ++t;
      continue;
    }
    const int32_t i = -1 - v;
    const int32_t y = capacity_binary(lp, ip, lower, upper, i);
    // The row's pairs are consecutive equal entries, written in matrix order, so t advances in
    // step with the unit binaries found here.
    for (int32_t e = rm->start[i]; e < rm->start[i + 1] && t < entries && gub_list[t] == v; ++e) {
      const int32_t j = rm->index[e];
      if (!is_unit(rm->value[e]) || !is_binary(ip, lower, upper, j)) continue;
      incidence[start[j + 1]++] = t;
      incidence[start[y + 1]++] = t;
      ++t;
    }
  }
}
