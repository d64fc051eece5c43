// The row scan of the variable-bound pass for a binary y: how each of y's
// rows stands to it, which columns its bound rows switch, and which columns
// its disaggregation rows push up. A bound row x <= u*y (x in [0, u]) is a
// forward row: it pairs x with y and marks x; x <= u*(1 - y) with x
// continuous is a reverse row. A disaggregation row (class 19 or 27, or 20
// with a zero right-hand side) is seen over y when y's coefficient works
// against the row's sense, else it stands over 1 - y; every other column
// of it with two rows or more that the row pushes up goes on the sharing
// list. One bound row alone makes no switched set: its column is unmarked.
#include <cmath>
#include <cstdint>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

constexpr int16_t kRowSkip = BB_ROW_DROPPED | BB_ROW_NONLINEAR | BB_ROW_SWITCH_PAIR;

bool integer_column(const MipPresolveWork* w, int32_t c) {
  const BbIpData* ip = w->intdata;
  return ip != nullptr && ip->col_to_int != nullptr && ip->col_to_int[c] >= 0;
}

}  // namespace

int32_t mippre_row_partner(const MipPresolveWork* w, int32_t i, int32_t y, double* b) {
  const LMatrix* rm = w->lp->row_matrix;
  int32_t found = -1, seen_y = 0;
  for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
    const int32_t c = rm->index[k];
    if (rm->value[k] == 0.0 || w->col_nrows[c] < 0) continue;
    if (c == y) {
      ++seen_y;
      continue;
    }
    if (found >= 0) return -1;
    found = c;
    *b = rm->value[k];
  }
  return seen_y == 1 ? found : -1;
}

void mippre_vbound_scan_size(VboundScan* scan, int32_t m, int32_t n) {
  scan->row_state.assign(static_cast<size_t>(m), 0);
  scan->col_mark.assign(static_cast<size_t>(n), 0);
  scan->share_count.assign(static_cast<size_t>(n), 0);
}

void mippre_vbound_scan(const MipPresolveWork* w, const MipParamBlock* p, int32_t y,
                        const uint8_t* done, VboundScan* scan) {
  const BbLpData* lp = w->lp;
  const LMatrix* cm = lp->col_matrix;
  const LMatrix* rm = lp->row_matrix;
  const double tol = p->zeroTol;
  scan->y = y;
  scan->U = 0.0;
  scan->plant_rows = scan->knapsack_rows = scan->switch_rows = scan->disagg_rows = 0;
  for (int32_t k = cm->start[y]; k < cm->start[y + 1]; ++k) {
    const int32_t i = cm->index[k];
    const double a = cm->value[k];
    if (a == 0.0 || (lp->row_flags[i] & kRowSkip) != 0) continue;
    if (done != nullptr && done[i] != 0) continue;
    const uint8_t cls = lp->row_type[i];
    const int32_t s = lp->row_sense[i];
    const double rhs = w->row_rhs[i];
    scan->plant_rows += cls == RC_PLANTLOC;
    scan->knapsack_rows += cls == RC_KNAP_ONE;
    int8_t state = 1;
    if (cls == RC_SWITCH) {
      ++scan->switch_rows;
      double b = 0.0;
      const int32_t x = s == BB_SENSE_L || s == BB_SENSE_G ? mippre_row_partner(w, i, y, &b) : -1;
      if (x >= 0 && scan->col_mark[x] == 0) {
        const double u = w->col_upper[x], l = w->col_lower[x];
        if (rhs == 0.0 && a * s < 0 && b * s > 0 && u < BB_INF_SUMS && l >= 0 &&
            std::fabs(a / b + u) < tol) {
          state = 2;
          scan->pairs.emplace_back(i, x);
          scan->col_mark[x] = 1;
          scan->U += u;
        } else if (a * s > 0 && b * s > 0 && !integer_column(w, x) && u < BB_INF_SUMS &&
                   l > -100 && std::fabs(rhs - a) < tol && std::fabs(u - rhs / b) < tol) {
          state = -2;
        }
      }
    } else if (cls == RC_DISAGG_EXACT || cls == RC_DISAGG_LOOSE ||
               (cls == RC_BIN_MIN_TIGHT && std::fabs(rhs) < tol)) {
      state = s * a <= 0 ? 1 : -2;
      for (int32_t q = rm->start[i]; q < rm->start[i + 1]; ++q) {
        const int32_t c = rm->index[q];
        if (c == y || w->col_nrows[c] < 2 || !(s * rm->value[q] > 0)) continue;
        if (scan->share_count[c]++ == 0) scan->sharing.push_back(c);
      }
      scan->disagg_rows += cls == RC_DISAGG_EXACT;
    }
    scan->row_state[i] = state;
    scan->rows.push_back(i);
  }
  if (scan->pairs.size() == 1) scan->col_mark[scan->pairs[0].second] = 0;
}

void mippre_vbound_scan_clear(VboundScan* scan) {
  for (const int32_t i : scan->rows) scan->row_state[i] = 0;
  for (const auto& pr : scan->pairs) scan->col_mark[pr.second] = 0;
  for (const int32_t c : scan->sharing) scan->share_count[c] = 0;
  scan->rows.clear();
  scan->pairs.clear();
  scan->sharing.clear();
}
