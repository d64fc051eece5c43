// The solution records of a model: the continuous solution, the MIP incumbent
// and the global optimizer's record, made on first need, resized when rows or
// columns change, and released whole when an allocation fails.
#include <cstring>

#include "clib/base/cutpool.h"
#include "clib/base/spx_params.h"
#include "mem.h"
#include "model.h"
#include "qverr.h"

namespace {

// Rows of the continuous solution: the model's rows, and the pool's cut rows
// while the branch-and-bound runs on the model.
int32_t solution_rows(const QuorvModel* m) {
  int32_t rows = m->numRows;
  if (m->LPPam != nullptr && m->LPPam->mipActive && m->cutPool != nullptr)
    rows += cutpool_num_rows(m->cutPool);
  return rows;
}

// A block of two halves of `cap` entries each, zero-filled; `second` points
// at the second half.
int alloc_halves(double** block, double** second, int32_t cap) {
  if (mem_calloc_doubles(block, 2 * static_cast<int64_t>(cap), "model", __LINE__) != QVERR_OK)
    return QVERR_NO_MEMORY;
  *second = *block == nullptr ? nullptr : *block + cap;
  return QVERR_OK;
}

// Moves a two-half block from `oldCap` to `newCap` entries per half, keeping
// the first `oldCap` entries of each half and zero-filling the rest.
int grow_halves(double** block, double** second, int32_t oldCap, int32_t newCap) {
  double* fresh = nullptr;
  double* freshSecond = nullptr;
  if (alloc_halves(&fresh, &freshSecond, newCap) != QVERR_OK) return QVERR_NO_MEMORY;
  if (*block != nullptr && oldCap > 0) {
    std::memcpy(fresh, *block, sizeof(double) * oldCap);
    std::memcpy(freshSecond, *block + oldCap, sizeof(double) * oldCap);
  }
  mem_free(*block);
  *block = fresh;
  *second = freshSecond;
  return QVERR_OK;
}

// Grows an array from `oldCap` to `newCap` entries, keeping the stored ones
// and zero-filling the rest.
template <typename T>
int grow_array(T** array, int32_t oldCap, int32_t newCap) {
  if (mem_realloc(array, newCap) != QVERR_OK) return QVERR_NO_MEMORY;
  int32_t kept = *array != nullptr && oldCap > 0 ? oldCap : 0;
  if (newCap > kept) std::memset(*array + kept, 0, sizeof(T) * (newCap - kept));
  return QVERR_OK;
}

int fail_solution(QuorvModel* m) {
  model_free_solution(m);
  return QVERR_NO_MEMORY;
}

void set_fresh_statuses(LpSolution* sol) {
  sol->model_status = QV_STATUS_UNKNOWN;
  sol->localStatus = QV_STATUS_UNKNOWN;
  sol->primalStatus = QV_STATUS_UNLOADED;
  sol->basicStatus = QV_STATUS_UNLOADED;
  sol->ipmStatus = QV_STATUS_UNLOADED;
}

int grow_solution_rows(LpSolution* sol, int32_t newCap) {
  int32_t oldCap = sol->rowCap;
  if (grow_array(&sol->rowBasis, oldCap, newCap) != QVERR_OK) return QVERR_NO_MEMORY;
  if (grow_halves(&sol->slacks, &sol->duals, oldCap, newCap) != QVERR_OK) return QVERR_NO_MEMORY;
  if (grow_halves(&sol->ipmSlacks, &sol->ipmDuals, oldCap, newCap) != QVERR_OK)
    return QVERR_NO_MEMORY;
  sol->rowCap = newCap;
  return QVERR_OK;
}

int grow_solution_cols(LpSolution* sol, int32_t newCap, bool cones) {
  int32_t oldCap = sol->colCap;
  if (grow_array(&sol->colBasis, oldCap, newCap) != QVERR_OK) return QVERR_NO_MEMORY;
  if (grow_halves(&sol->redcosts, &sol->x, oldCap, newCap) != QVERR_OK) return QVERR_NO_MEMORY;
  if (cones) {
    int32_t coneCap = sol->coneRedcosts != nullptr ? oldCap : 0;
    if (grow_array(&sol->coneRedcosts, coneCap, newCap) != QVERR_OK) return QVERR_NO_MEMORY;
  }
  if (grow_halves(&sol->ipmRedcosts, &sol->ipmX, oldCap, newCap) != QVERR_OK)
    return QVERR_NO_MEMORY;
  sol->colCap = newCap;
  return QVERR_OK;
}

}  // namespace

int model_lpsol_reserve(LpSolution* sol, int32_t rows, int32_t cols) {
  if (rows > sol->rowCap && grow_solution_rows(sol, rows) != QVERR_OK) return QVERR_NO_MEMORY;
  if (cols > sol->colCap && grow_solution_cols(sol, cols, sol->coneRedcosts != nullptr) != QVERR_OK)
    return QVERR_NO_MEMORY;
  return QVERR_OK;
}

void model_lpsol_free(LpSolution* sol) {
  if (sol == nullptr) return;
  mem_free(sol->colBasis);
  mem_free(sol->rowBasis);
  mem_free(sol->slacks);    // holds duals
  mem_free(sol->redcosts);  // holds x
  mem_free(sol->coneRedcosts);
  mem_free(sol->ipmSlacks);
  mem_free(sol->ipmRedcosts);
  mem_free(sol);
}

int model_ensure_solution(QuorvModel* m) {
  if (m->sol != nullptr) {
    int rc = model_resize_solution(m);
    if (rc != QVERR_OK) return rc;
    set_fresh_statuses(m->sol);
    return QVERR_OK;
  }
  if (mem_calloc(&m->sol, 1) != QVERR_OK) return fail_solution(m);
  LpSolution* sol = m->sol;
  int32_t rows = solution_rows(m);
  int32_t cols = m->numCols;
  if (rows > 0) {
    if (grow_solution_rows(sol, rows) != QVERR_OK) return fail_solution(m);
    sol->rowsHeld = rows;
  }
  if (cols > 0) {
    if (grow_solution_cols(sol, cols, m->numCones > 0) != QVERR_OK) return fail_solution(m);
    sol->colsHeld = cols;
  }
  set_fresh_statuses(sol);
  return QVERR_OK;
}

int model_resize_solution(QuorvModel* m) {
  LpSolution* sol = m->sol;
  if (sol == nullptr) return model_ensure_solution(m);
  int32_t rows = solution_rows(m);
  int32_t cols = m->numCols;

  if (rows != sol->rowsHeld) {
    // The row queries' block is sized by the row count: built again on use.
    mem_release(&m->rowCursor);
    m->rowNnz = nullptr;
    if (sol->rowCap < rows) {
      int32_t cap = m->rowCap > rows ? m->rowCap : rows;
      if (grow_solution_rows(sol, cap) != QVERR_OK) return fail_solution(m);
    }
  }
  sol->rowsHeld = m->numRows;

  bool cones = m->numCones > 0;
  if (cols != sol->colsHeld && sol->colCap < cols) {
    int32_t cap = m->colCap > cols ? m->colCap : cols;
    if (grow_solution_cols(sol, cap, cones) != QVERR_OK) return fail_solution(m);
  }
  // A model that gained cones needs their reduced costs whether or not the
  // column count moved.
  if (cones && sol->coneRedcosts == nullptr && sol->colCap > 0) {
    if (mem_calloc_doubles(&sol->coneRedcosts, sol->colCap, "model", __LINE__) != QVERR_OK)
      return fail_solution(m);
  }
  sol->colsHeld = cols;
  sol->primalStatus = QV_STATUS_UNKNOWN;
  return QVERR_OK;
}

int model_free_solution(QuorvModel* m) {
  if (m->sol == nullptr) return QVERR_OK;
  model_lpsol_free(m->sol);
  m->sol = nullptr;
  return QVERR_OK;
}

int model_ensure_mip_solution(QuorvModel* m) {
  if (m->mipsol != nullptr) {
    int rc = model_resize_mip_solution(m);
    if (rc != QVERR_OK) return rc;
    m->mipsol->MIPstatus = QV_STATUS_UNKNOWN;
    return QVERR_OK;
  }
  if (mem_calloc(&m->mipsol, 1) != QVERR_OK ||
      mem_calloc_doubles(&m->mipsol->x, m->numCols, "model", __LINE__) != QVERR_OK) {
    model_free_mip_solution(m);
    return QVERR_NO_MEMORY;
  }
  m->mipsol->timeToStop = -1;
  m->mipsol->lastBranchStatus = -1;
  m->mipsol->MIPstatus = QV_STATUS_UNKNOWN;
  return QVERR_OK;
}

int model_resize_mip_solution(QuorvModel* m) {
  MipSolution* mip = m->mipsol;
  if (mip == nullptr) return model_ensure_mip_solution(m);
  // The duals, reduced costs and basis computed on demand belong to the old
  // shape of the model.
  mem_release(&mip->duals);
  mem_release(&mip->redcosts);
  mem_release(&mip->rowBasis);
  mem_release(&mip->colBasis);
  if (mem_realloc_doubles(&mip->x, m->numCols, "model", __LINE__) != QVERR_OK) {
    model_free_mip_solution(m);
    return QVERR_NO_MEMORY;
  }
  mip->MIPstatus = QV_STATUS_UNKNOWN;
  return QVERR_OK;
}

int model_free_mip_solution(QuorvModel* m) {
  MipSolution* mip = m->mipsol;
  if (mip == nullptr) return QVERR_OK;
  mem_free(mip->rowBasis);
  mem_free(mip->colBasis);
  mem_free(mip->x);
  mem_free(mip->duals);
  mem_free(mip->redcosts);
  mem_free(mip);
  m->mipsol = nullptr;
  return QVERR_OK;
}

int model_ensure_gop_solution(QuorvModel* m) {
  if (m->gopsol != nullptr) {
    int rc = model_resize_gop_solution(m);
    if (rc != QVERR_OK) return rc;
    m->gopsol->GOPstatus = QV_STATUS_UNKNOWN;
    return QVERR_OK;
  }
  if (mem_calloc(&m->gopsol, 1) != QVERR_OK ||
      mem_calloc_doubles(&m->gopsol->x, m->numCols, "model", __LINE__) != QVERR_OK) {
    model_free_gop_solution(m);
    return QVERR_NO_MEMORY;
  }
  m->gopsol->GOPstatus = QV_STATUS_UNKNOWN;
  return QVERR_OK;
}

int model_resize_gop_solution(QuorvModel* m) {
  GopSolution* gop = m->gopsol;
  if (gop == nullptr) return model_ensure_gop_solution(m);
  if (mem_realloc_doubles(&gop->x, m->numCols, "model", __LINE__) != QVERR_OK) {
    model_free_gop_solution(m);
    return QVERR_NO_MEMORY;
  }
  gop->GOPstatus = QV_STATUS_UNKNOWN;
  return QVERR_OK;
}

int model_free_gop_solution(QuorvModel* m) {
  GopSolution* gop = m->gopsol;
  if (gop == nullptr) return QVERR_OK;
  mem_free(gop->x);
  mem_free(gop);
  m->gopsol = nullptr;
  return QVERR_OK;
}
