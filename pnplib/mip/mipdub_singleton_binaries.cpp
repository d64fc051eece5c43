// Binaries of one pattern group whose only live row is the same row r: in
// a set row they are copies of one literal each, at most one of which can
// be 1, so every literal but the cheapest goes to 0 (dual). In another
// inequality they get conflict edges with the row's heavier binaries
// (dual, see singleton_binary_edges).
#include <cmath>

#include "mipbase/bnbgraph.h"

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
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

// Whether every live row of column k lets it move down (dir -1) or up
// (dir +1) without breaking: its coefficient times the row's sense has the
// sign -dir in each (equalities stop both moves).
bool rows_let_move(const MipPresolveWork* w, int32_t k, int dir) {
  const BbLpData* lp = w->lp;
  const LMatrix* cm = lp->col_matrix;
  for (int32_t p = cm->start[k]; p < cm->start[k + 1]; ++p) {
    const int32_t i = cm->index[p];
    if (cm->value[p] == 0.0 || (lp->row_flags[i] & BB_ROW_DROPPED)) continue;
    const int32_t s = lp->row_sense[i];
    if (s == BB_SENSE_FREE) continue;
    if (s == BB_SENSE_E || (cm->value[p] * s) * dir >= 0.0) return false;
  }
  return true;
}

// Conflict edges between the listed binaries of inequality row r (records
// sorted by w = a * sigma, the row read as <=) and the row's other binaries.
// A binary k whose every row lets it fall (rise) and whose term in r
// outweighs |w_i| may at any optimum trade places with literal i of a
// listed column: k to 0 (1) and i's literal to 0 frees room in r, leaves
// k's other rows holding (i has no other row) and costs no more when i's
// literal costs at least what k's move saves. So at an optimum the two
// never stand together: an edge (dual). Returns nothing: edges are no
// change of the model.
void singleton_binary_edges(MipPresolveWork* w, int32_t r, double sigma, int32_t count,
                            const MipdubKeyValue* records) {
  ConflictGraph* graph = w->graph;
  const BbLpData* lp = w->lp;
  const int32_t n = lp->ncols;
  if (graph == nullptr || graph->n < n) return;
  const LMatrix* rm = lp->row_matrix;
  const double obj = lp->obj_sense;
  const double wmax = std::fabs(records[count - 1].value);
  for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
    const int32_t k = rm->index[e];
    const double ak = rm->value[e];
    if (ak == 0.0 || w->col_nrows[k] <= 1 || !binary_column(w, k)) continue;
    if (lp->col_flags != nullptr && (lp->col_flags[k] & BB_COL_NONLINEAR)) continue;
    // k falls (its literal k at 1 is the heavy one) or rises (k at 0).
    int dir = 0;
    if (ak * sigma > wmax && rows_let_move(w, k, -1)) dir = -1;
    else if (ak * sigma < -wmax && rows_let_move(w, k, +1)) dir = +1;
    if (dir == 0) continue;
    // What k's move saves: cost(k) falling, -cost(k) rising (min form).
    const double gain = dir < 0 ? obj * w->cost[k] : -obj * w->cost[k];
    for (int32_t i = 0; i < count; ++i) {
      const int32_t c = records[i].key;
      const double wi = records[i].value;
      if (w->col_nrows[c] < 0 || !(std::fabs(ak * sigma) > std::fabs(wi))) continue;
      // Literal i: the value of c that uses room in r; it goes to the other
      // value, which costs cost(c) (rising) or -cost(c) (falling).
      const double ci = wi <= 0 ? obj * w->cost[c] : -obj * w->cost[c];
      if (!(-gain <= ci)) continue;
      // Complement literals stand graph->n above their columns, and the
      // graph may hold more columns than the copy.
      const int32_t lit_k = dir < 0 ? k : k + graph->n;
      const int32_t lit_i = wi >= 0 ? c + graph->n : c;
      bnbgraph_add_edge(graph, lit_k, lit_i, 1, 3 * n);
      break;
    }
  }
}

}  // namespace

PassResult mipdub_reduce_singleton_binaries(MipPresolveWork* w, PresolveRecord* record,
                                            const MipParamBlock* params, PresolveCounts* counts,
                                            int32_t count, const int32_t* list,
                                            MipdubKeyValue* records) {
  if (count < 2) return PASS_UNCHANGED;
  const BbLpData* lp = w->lp;
  const LMatrix* cm = lp->col_matrix;
  const int32_t first = list[0];
  if (w->col_nrows[first] != 1) return PASS_UNCHANGED;
  int32_t r = -1, entries = 0;
  for (int32_t p = cm->start[first]; p < cm->start[first + 1]; ++p)
    if (cm->value[p] != 0.0) ++entries, r = cm->index[p];
  if (entries != 1 || (lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)))
    return PASS_UNCHANGED;
  const int32_t s = lp->row_sense[r];
  const double sigma = s == BB_SENSE_E ? 1.0 : static_cast<double>(s);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t j = list[i];
    const double a = single_entry(w, j, r);
    if (a == 0.0 || !binary_column(w, j)) return PASS_UNCHANGED;
    records[i] = MipdubKeyValue{j, a * sigma};
  }
  const uint8_t cls = lp->row_type[r];
  if (cls == RC_IKNAP || cls == RC_BOTH_SIGNS || cls == RC_GLB || cls == RC_GLB_REV)
    return PASS_UNCHANGED;
  if (cls != RC_GUB && cls != RC_GUB_REV) {
    if (s == BB_SENSE_E || s == BB_SENSE_FREE) return PASS_UNCHANGED;
    // A row the bounds show redundant needs no edges (the walk's fixings
    // there are left out: the cost of each column fixes it anyway).
    if (lp->row_flags[r] & BB_ROW_STALE)
      bblpdata_recompute_row(w->lp, w->row_rhs, w->col_lower, w->col_upper,
                             w->intdata->col_to_int, w->intdata->int_lower,
                             w->intdata->int_upper, r, w->col_nrows);
    const LMatrix* rm = lp->row_matrix;
    double most = 0.0;
    bool finite = true;
    for (int32_t e = rm->start[r]; e < rm->start[r + 1] && finite; ++e) {
      const int32_t k = rm->index[e];
      const double a = sigma * rm->value[e];
      if (a == 0.0 || w->col_nrows[k] < 0) continue;
      const double bound = a > 0 ? w->col_upper[k] : w->col_lower[k];
      if (std::fabs(bound) >= BB_INF_SUMS) finite = false;
      else most += a * bound;
    }
    if (finite && most <= sigma * w->row_rhs[r] + params->feasTol) return PASS_UNCHANGED;
    mipdub_sort_by_value(records, count);
    singleton_binary_edges(w, r, sigma, count, records);
    return PASS_UNCHANGED;
  }
  // The row must read "at most one literal is 1" with unit coefficients.
  if (cls == RC_GUB && s == BB_SENSE_G) return PASS_UNCHANGED;
  if (cls == RC_GUB_REV && s == BB_SENSE_L) return PASS_UNCHANGED;
  for (int32_t i = 0; i < count; ++i)
    if (std::fabs(std::fabs(records[i].value) - 1.0) > 1e-9) return PASS_UNCHANGED;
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
    if (mipdub_fix_integer_at_bound(j, value, w, record, counts) != PASS_UNCHANGED)
      return PASS_OUT_OF_MEMORY;
  }
  return PASS_CHANGED;
}
