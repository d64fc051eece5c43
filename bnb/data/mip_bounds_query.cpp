// Two exported queries on a loaded model that reuse the search's data
// structures: the column bounds that propagation over the rows proves, and
// the groups of duplicate columns. Neither changes the model.
#include <cstdint>
#include <vector>

#include "clib/base/api_guard.h"
#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "clib/base/load.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/query_model.h"
#include "clib/base/qverr.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "quorv.h"

namespace {

constexpr int kMaxPasses = 1000;

// The LP copy and integer data of one query, released together.
struct Copies {
  BbLpData lp{};
  BbIpData ip{};
  ~Copies() {
    bbipdata_free(&ip);
    bblpdata_free(&lp);
  }
};

int best_bounds(QuorvModel* model, double* lower, double* upper) {
  if (lower == nullptr && upper == nullptr) return QVERR_OK;
  if (model == nullptr) return QVERR_NULL_POINTER;
  if (model->MIPPam == nullptr) return QVERR_NOT_AVAILABLE;
  const MipParamBlock& p = *model->MIPPam;
  Copies c;
  int rc = bblpdata_build(model, 1, 1, &c.lp, 0, 0, 0, p.zeroTol, 0, 0);
  if (rc != QVERR_OK) return rc;
  int32_t not_integral = 0;
  rc = bbipdata_build(model, &c.lp, 0, 0, 0, p.zeroTol, p.intTol, &c.ip, 0, &not_integral);
  if (rc != QVERR_OK) return rc;
  const int32_t n = c.lp.ncols, m = c.lp.nrows;
  double* work = nullptr;
  if (mem_calloc(&work, 2 * int64_t{n} + 1) != QVERR_OK) return QVERR_NO_MEMORY;
  std::vector<double> rhs(static_cast<size_t>(m) + 1), scratch(static_cast<size_t>(m) + 2 * n + 1);
  double* wl = work;
  double* wu = work + n;
  for (int32_t j = 0; j < n; ++j) {
    wl[j] = c.lp.lower[j];
    wu[j] = c.lp.upper[j];
  }
  if (!bblpdata_compute_activities(&c.lp, model, rhs.data(), 0, wl, wu, c.ip.col_to_int,
                                   c.ip.int_lower, c.ip.int_upper) ||
      query_get_lp_data(model, nullptr, nullptr, nullptr, rhs.data(), nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr) != QVERR_OK) {
    mem_free(work);
    return QVERR_INTERNAL;
  }
  // Passes until none tightens, or at most kMaxPasses of them: rows that
  // bound two open columns by each other (x - y >= 1, y - x >= 1) move
  // their bounds a few units per pass without end. Every pass keeps valid
  // bounds, so stopping early only reports weaker ones. Crossing bounds
  // prove the rows infeasible: there are no best bounds to report.
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    const int cont = bblpdata_tighten_column_bounds(&c.lp, wl, wu, rhs.data(), 0, 0.0,
                                                    c.ip.col_to_int, c.ip.int_lower,
                                                    c.ip.int_upper, 0, 0, p.feasTol, p.zeroTol,
                                                    nullptr);
    int32_t fixed = 0;
    const int ints = c.ip.nint > 0
                         ? bblpdata_tighten_and_store_bounds(
                               &c.lp, nullptr, 0, c.ip.nint, p.feasTol, 0, 0.0, c.ip.int_list,
                               c.ip.col_to_int, c.ip.int_lower, c.ip.int_upper, rhs.data(), wl,
                               wu, scratch.data(), nullptr, &fixed, 1, 0)
                         : 0;
    if (cont < 0 || ints < 0) {
      mem_free(work);
      return QVERR_NOT_AVAILABLE;
    }
    if (cont == 0 && ints == 0) break;
  }
  for (int32_t j = 0; j < n; ++j) {
    if (lower != nullptr) lower[j] = wl[j];
    if (upper != nullptr) upper[j] = wu[j];
  }
  mem_free(work);
  return QVERR_OK;
}

int duplicate_columns(QuorvModel* model, int compare_values, int* group_count, int* group_start,
                      int* columns) {
  if (model == nullptr || group_count == nullptr) return QVERR_NULL_POINTER;
  *group_count = 0;
  if (model->colsSorted == 0) {
    const int rc = load_sort_matrix_columns(model);
    if (rc != QVERR_OK) return rc;
  }
  const int32_t n = model->numCols, m = model->numRows;
  int32_t* work = nullptr;
  if (mem_malloc(&work, 6 * int64_t{n} + 2 * int64_t{m} + 1) != QVERR_OK) return QVERR_NO_MEMORY;
  int32_t* group = work;
  const double tol = model->MIPPam != nullptr ? model->MIPPam->zeroTol : 0.0;
  const int32_t found = lmatrix_find_duplicate_columns(model, m, work + n, group, nullptr,
                                                       compare_values != 0 ? 1 : 0, tol);
  int32_t g = 0, written = 0;
  if (found > 0) {
    for (int32_t j = 0; j < n; ++j) {
      const int32_t head = group[j];
      if (head >= 0 || -head - 1 == j) continue;  // not the head of a chain of two or more
      const int32_t len = model->colLen != nullptr ? model->colLen[j]
                                                   : model->colStart[j + 1] - model->colStart[j];
      if (len <= 0) continue;
      if (columns == nullptr || group_start == nullptr) {
        mem_free(work);
        return QVERR_NULL_POINTER;
      }
      if (g == 0) group_start[0] = 0;
      columns[written++] = j;
      int32_t next = -head - 1;
      for (;;) {
        columns[written++] = next;
        if (group[next] <= 0) break;
        next = group[next] - 1;
      }
      group_start[++g] = written;
    }
  }
  *group_count = g;
  mem_free(work);
  return QVERR_OK;
}

}  // namespace

extern "C" {

QV_API int QVgetBestBounds(QuorvModel* pModel, double* padBestL, double* padBestU) {
  return api_guarded([&] { return best_bounds(pModel, padBestL, padBestU); });
}

QV_API int QVgetDuplicateColumns(QuorvModel* pModel, int nCheckVals, int* pnSets, int* paiSets,
                                 int* paiVars) {
  return api_guarded(
      [&] { return duplicate_columns(pModel, nCheckVals, pnSets, paiSets, paiVars); });
}

}  // extern "C"
