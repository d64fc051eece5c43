// Binaries of one pattern group whose only live row is the same row r: in
// a set row they are copies of one literal each, at most one of which can
// be 1, so every literal but the cheapest goes to 0 (dual).
#include <cmath>

#include "bnb/data/bbipdata.h"
#include "bnb/data/bblpdata.h"
#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "pnplib/mip/mipdub.h"

namespace {

bool binary_column(const MipPresolveWork* w, int32_t j) {
  const BbIpData* ip = w->intdata;
  const int32_t k = ip->col_to_int[j];
  return k >= 0 && ip->int_lower[k] == 0 && ip->int_upper[k] == 1;
}

// Column j's coefficient in its single live row r, 0 when j has another
// live row or none in r.
double single_entry(const MipPresolveWork* w, int32_t j, int32_t r) {
  const BbLpData* lp = w->lp;
  const LMatrix* cm = lp->col_matrix;
  double a = 0.0;
  int32_t live = 0;
  for (int32_t p = cm->start[j]; p < cm->start[j + 1]; ++p) {
    if (cm->value[p] == 0.0 || (lp->row_flags[cm->index[p]] & BB_ROW_DROPPED)) continue;
    ++live;
    if (cm->index[p] == r) a = cm->value[p];
  }
  return live == 1 ? a : 0.0;
}

}  // namespace

int mipdub_reduce_singleton_binaries(MipPresolveWork* w, PresolveRecord* record,
                                     const MipParamBlock* params, PresolveCounts* counts,
                                     int32_t count, const int32_t* list, MipdubKeyValue* records) {
  (void)params;
  if (count < 2) return 0;
  const BbLpData* lp = w->lp;
  const LMatrix* cm = lp->col_matrix;
  const int32_t first = list[0];
  if (w->col_nrows[first] != 1) return 0;
  int32_t r = -1, entries = 0;
  for (int32_t p = cm->start[first]; p < cm->start[first + 1]; ++p)
    if (cm->value[p] != 0.0) ++entries, r = cm->index[p];
  if (entries != 1 || (lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR))) return 0;
  const int32_t s = lp->row_sense[r];
  const double sigma = s == BB_SENSE_E ? 1.0 : static_cast<double>(s);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t j = list[i];
    const double a = single_entry(w, j, r);
    if (a == 0.0 || !binary_column(w, j)) return 0;
    records[i] = MipdubKeyValue{j, a * sigma};
  }
  const uint8_t cls = lp->row_type[r];
  if (cls != RC_GUB && cls != RC_GUB_REV) return 0;
  // The row must read "at most one literal is 1" with unit coefficients.
  if (cls == RC_GUB && s == BB_SENSE_G) return 0;
  if (cls == RC_GUB_REV && s == BB_SENSE_L) return 0;
  for (int32_t i = 0; i < count; ++i)
    if (std::fabs(std::fabs(records[i].value) - 1.0) > 1e-9) return 0;
  const double tau = cls == RC_GUB_REV && s == BB_SENSE_E ? -1.0 : 1.0;
  const double sense = lp->obj_sense;
  // The literal of column j: x_j when tau * w > 0, else 1 - x_j; its cost
  // in minimisation form.
  auto literal_cost = [&](int32_t i) {
    const double c = sense * w->cost[records[i].key];
    return tau * records[i].value > 0 ? c : -c;
  };
  int32_t kept = 0;
  for (int32_t i = 1; i < count; ++i)
    if (literal_cost(i) < literal_cost(kept)) kept = i;
  for (int32_t i = 0; i < count; ++i) {
    if (i == kept) continue;
    const int32_t j = records[i].key;
    if (w->col_nrows[j] < 0) continue;
    const double value = tau * records[i].value > 0 ? w->col_lower[j] : w->col_upper[j];
    if (mipdub_fix_integer_at_bound(j, value, w, record, counts) != 0) return 3;
  }
  return 1;
}
