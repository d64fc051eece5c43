// Conflict edges of one binary column from its packing and plant-location
// rows: two literals that the row forbids to hold together become an edge
// of the conflict graph. In a packing row (at most one member at its own
// side) every pair of members conflicts; in a plant-location row the
// facility's closed side conflicts with each client it serves.
#include "mipbase/bblpdata_conflicts.h"

#include <cmath>

#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "mipbase/bnbgraph.h"

namespace {

// Adds the edges between column j and the other live members of row r,
// each column's literal taken on the side where d * a > 0 (else its
// complement). 0 when an edge could not be added.
int add_row_edges(const BbLpData* lp, const double* lower, const double* upper,
                  const int32_t* mask, ConflictGraph* graph, int32_t j, double aj, int32_t r,
                  double d, int32_t check) {
  const int32_t n = lp->ncols;
  const LMatrix* R = lp->row_matrix;
  const int32_t lit_j = d * aj > 0 ? j : j + n;
  for (int32_t q = R->start[r]; q < R->start[r + 1]; ++q) {
    const int32_t e = bb_entry_column(R->index[q]);
    const double ae = R->value[q];
    if (e == j || ae == 0.0 || lower[e] == upper[e]) continue;
    if (mask != nullptr && mask[e] < 0) continue;
    const int32_t lit_e = d * ae > 0 ? e : e + n;
    if (bnbgraph_add_edge(graph, lit_j, lit_e, check, 0) == 0) return 0;
  }
  return 1;
}

template <typename Take>
int add_column_edges(const BbLpData* lp, const QuorvModel* model, const double* lower,
                     const double* upper, const int32_t* mask, ConflictGraph* graph,
                     int32_t column, int32_t check, Take take) {
  if (graph == nullptr || lp->row_matrix == nullptr) return 1;
  const int32_t b = model->colStart[column];
  const int32_t len =
      model->colLen != nullptr ? model->colLen[column] : model->colStart[column + 1] - b;
  for (int32_t q = b; q < b + len; ++q) {
    const int32_t r = model->rowIndex[q];
    const double a = model->aValues[q];
    if (r >= lp->nrows || (lp->row_flags[r] & BB_ROW_DROPPED)) continue;
    double d = 0.0;
    if (!take(r, a, &d)) continue;
    if (add_row_edges(lp, lower, upper, mask, graph, column, a, r, d, check) == 0) return 0;
  }
  return 1;
}

}  // namespace

int bblpdata_add_gub_conflicts(const BbLpData* lp, const QuorvModel* model, const double* lower,
                               const double* upper, const int32_t* mask, ConflictGraph* graph,
                               int32_t column) {
  return add_column_edges(lp, model, lower, upper, mask, graph, column, 0,
                          [&](int32_t r, double, double* d) {
                            const uint8_t c = lp->row_type[r];
                            if (c != RC_GUB && c != RC_GUB_REV) return false;
                            *d = c == RC_GUB_REV ? -1.0 : 1.0;
                            return true;
                          });
}

int bblpdata_add_plantloc_conflicts(const BbLpData* lp, const QuorvModel* model,
                                    const double* lower, const double* upper,
                                    const int32_t* mask, ConflictGraph* graph, int32_t column) {
  return add_column_edges(lp, model, lower, upper, mask, graph, column, 1,
                          [&](int32_t r, double a, double* d) {
                            if (lp->row_type[r] != RC_PLANTLOC ||
                                lp->row_sense[r] == BB_SENSE_E || !(std::fabs(a) > 1.0))
                              return false;
                            *d = 1.0;
                            return true;
                          });
}
