// The per-row bookkeeping of the derivative tensors: the lists of the
// columns each row uses nonlinearly and of its linear terms (built after
// every load), the local numbering of one row's variables, the cached
// constant Hessians of quadratic rows and the gradient scatter.
#include <algorithm>
#include <cstring>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "devhescal.h"
#include "executenlp.h"
#include "clib/base/nlp_params.h"
#include "opmath.h"
#include "quorv.h"

namespace {

constexpr int kModeAnalysis = 0;

// Reallocates a list to exactly `size` items when its capacity is smaller
// (a missing list is created zeroed). Reports whether it was (re)made.
template <typename T>
int exact_size(GrowArray<T>* a, int64_t size, bool* made) {
  *made = false;
  if (size <= 0) size = 1;
  if (size > INT32_MAX) return QVERR_NO_MEMORY;
  if (a->items != nullptr && a->capacity >= size) return QVERR_OK;
  T* items = a->items;
  if (items == nullptr) {
    if (mem_calloc(&items, size) != QVERR_OK) return QVERR_NO_MEMORY;
  } else if (mem_realloc(&items, size) != QVERR_OK) {
    return QVERR_NO_MEMORY;
  }
  a->items = items;
  a->capacity = static_cast<int32_t>(size);
  *made = true;
  return QVERR_OK;
}

bool nothing_nonlinear(const InstructionData* d) {
  return d == nullptr || d->objNonlinearCount + d->conNonlinearCount <= 0;
}

// Returns a chain of the analysis kind to the pool.
void release_result_chains(InstructionData* d) {
  executenlp_release_chain(exec_linear(d, 0), &d->nodeFreeHead, d->chainNext.items);
  exec_linear(d, 0) = -1;
}

int32_t cache_slot(int32_t which, int32_t row) { return which == 0 ? 0 : row + 1; }

CodeBuffer* buffer_of(InstructionData* d, int32_t which) {
  return which == 0 ? &d->objective : &d->constraints;
}

// Makes the cache cover every row the constraint list holds.
int cache_cover_rows(QuadCache* cache, int32_t slots) {
  if (cache->slots != nullptr && cache->slotCount >= slots) return QVERR_OK;
  double** grown = cache->slots;
  if (mem_realloc(&grown, slots) != QVERR_OK) return QVERR_NO_MEMORY;
  for (int32_t s = cache->slots == nullptr ? 0 : cache->slotCount; s < slots; ++s)
    grown[s] = nullptr;
  cache->slots = grown;
  cache->slotCount = slots;
  return QVERR_OK;
}

// Copies a cached Hessian buffer of w places into store slot 0 and clears
// the rest of that buffer.
void copy_to_store(InstructionData* d, const double* cached, int64_t w) {
  DerivativeStore* s = &d->derivStore;
  if (s->rows == nullptr || s->slotCount < 1 || s->rows[0] == nullptr) return;
  const int64_t n = std::min<int64_t>(w, s->rowLength);
  std::memcpy(s->rows[0], cached, sizeof(double) * static_cast<size_t>(n));
  std::fill(s->rows[0] + n, s->rows[0] + s->rowLength, 0.0);
  s->dirty = 1;
}

}  // namespace

int devhescal_reserve_var_arrays(QuorvModel* model) {
  InstructionData* d = model->instr;
  bool made = false;
  if (exact_size(&d->nlRowStart, static_cast<int64_t>(d->constraints.rowCount) + 1, &made) !=
      QVERR_OK)
    return QVERR_NO_MEMORY;
  if (exact_size(&d->nlVars,
                 static_cast<int64_t>(d->objNonlinearCount) + d->conNonlinearCount, &made) !=
      QVERR_OK)
    return QVERR_NO_MEMORY;
  const int32_t n = d->variables.count;
  if (exact_size(&d->localIndex, n, &made) != QVERR_OK) return QVERR_NO_MEMORY;
  if (made) {
    std::fill(d->localIndex.items, d->localIndex.items + d->localIndex.capacity, -1);
    // No local number survives: the numbering kept is void.
    d->rowVars.count = 0;
    d->rowVarsOwner = INSTR_NO_ROW_VARS;
  }
  if (exact_size(&d->rowVars, n, &made) != QVERR_OK) return QVERR_NO_MEMORY;
  return QVERR_OK;
}

int devhescal_build_row_var_lists(QuorvModel* model) {
  InstructionData* d = model->instr;
  if (nothing_nonlinear(d)) return QVERR_OK;
  if (devhescal_reserve_var_arrays(model) != QVERR_OK) return QVERR_NO_MEMORY;
  const int32_t n = d->variables.count;
  const int32_t m = d->constraints.rowCount;
  int32_t* out = d->nlVars.items;
  int64_t length = 0;
  const int64_t total = static_cast<int64_t>(d->objNonlinearCount) + d->conNonlinearCount;

  // The objective's terms are grouped by column.
  const int32_t* s = d->objColStart.items;
  for (int32_t j = 0; j < n && s != nullptr; ++j) {
    if (s[j] < 0 || s[j + 1] - s[j] != 1) continue;
    if (d->objNonlinear.items[s[j]] == 0) continue;
    if (length >= total) return QVERR_INTERNAL;
    out[length++] = j;
  }
  if (length != d->objNonlinearCount) return QVERR_INTERNAL;

  // The constraints' entries: row, column and flag per entry; each row's
  // columns are listed in increasing order, so that local numbers grow
  // with the column as they do for the objective.
  std::vector<int32_t> perRow(static_cast<size_t>(m) + 1, 0);
  const int32_t entries = d->conEntryCount;
  for (int32_t k = 0; k < entries; ++k) {
    const int32_t r = d->conRow.items[k];
    if (r < 0 || r >= m) return QVERR_INTERNAL;
    if (d->conNonlinear.items[k] != 0) ++perRow[static_cast<size_t>(r) + 1];
  }
  int64_t at = length;
  for (int32_t r = 0; r < m; ++r) {
    d->nlRowStart.items[r] = static_cast<int32_t>(at);
    at += perRow[static_cast<size_t>(r) + 1];
    perRow[static_cast<size_t>(r) + 1] = d->nlRowStart.items[r];
  }
  if (at != total) return QVERR_INTERNAL;
  d->nlRowStart.items[m] = static_cast<int32_t>(at);
  for (int32_t k = 0; k < entries; ++k) {
    if (d->conNonlinear.items[k] == 0) continue;
    const int32_t r = d->conRow.items[k];
    out[perRow[static_cast<size_t>(r) + 1]++] = d->conColStart.items[k];
  }
  for (int32_t r = 0; r < m; ++r)
    std::sort(out + d->nlRowStart.items[r], out + d->nlRowStart.items[r + 1]);
  return QVERR_OK;
}

int devhescal_build_linear_lists(QuorvModel* model) {
  InstructionData* d = model->instr;
  if (nothing_nonlinear(d)) return QVERR_OK;
  const int32_t n = model->numCols;
  const int32_t m = model->numRows;
  int64_t positions = 0;
  for (int32_t j = 0; j < n && model->colStart != nullptr; ++j)
    positions = std::max<int64_t>(positions, static_cast<int64_t>(model->colStart[j]) +
                                                 model->colLen[j]);
  bool made = false;
  if (exact_size(&d->linHead, static_cast<int64_t>(m) + 1, &made) != QVERR_OK ||
      exact_size(&d->linNext, n + positions, &made) != QVERR_OK ||
      exact_size(&d->linColumn, n + positions, &made) != QVERR_OK)
    return QVERR_NO_MEMORY;
  std::fill(d->linHead.items, d->linHead.items + m + 1, 0);
  for (int32_t j = 0; j < n && model->objCoef != nullptr; ++j) {
    if (model->objCoef[j] == 0.0) continue;
    d->linColumn.items[j] = j;
    d->linNext.items[j] = d->linHead.items[0];
    d->linHead.items[0] = j + 1;
  }
  for (int32_t j = 0; j < n && model->colStart != nullptr; ++j) {
    const int32_t first = model->colStart[j];
    for (int32_t k = first; k < first + model->colLen[j]; ++k) {
      if (model->aValues[k] == 0.0) continue;
      const int32_t r = model->rowIndex[k];
      if (r < 0 || r >= m) return QVERR_INTERNAL;
      d->linColumn.items[n + k] = j;
      d->linNext.items[n + k] = d->linHead.items[r + 1];
      d->linHead.items[r + 1] = k + 1;
    }
  }
  return QVERR_OK;
}

void devhescal_forget_row_vars(InstructionData* d) {
  if (d->localIndex.items != nullptr && d->rowVars.items != nullptr)
    for (int32_t i = 0; i < d->rowVars.count; ++i) {
      const int32_t c = d->rowVars.items[i];
      if (c >= 0 && c < d->localIndex.capacity) d->localIndex.items[c] = -1;
    }
  d->rowVars.count = 0;
  d->rowVarsOwner = INSTR_NO_ROW_VARS;
}

int devhescal_give_range_vars(QuorvModel* model, const int32_t* cols, int32_t count) {
  InstructionData* d = model->instr;
  devhescal_forget_row_vars(d);
  if (devhescal_reserve_var_arrays(model) != QVERR_OK) return QVERR_NO_MEMORY;
  for (int32_t i = 0; i < count; ++i)
    if (cols[i] < 0 || cols[i] >= d->variables.count) return QVERR_INTERNAL;
  for (int32_t i = 0; i < count; ++i) {
    d->rowVars.items[i] = cols[i];
    d->localIndex.items[cols[i]] = i;
  }
  d->rowVars.count = count;
  d->rowVarsOwner = INSTR_GIVEN_RANGE_VARS;
  return QVERR_OK;
}

int devhescal_collect_row_vars(QuorvModel* model, int32_t row, int32_t which, int32_t from,
                               int32_t to, const double* x, IntList* localIndex,
                               IntList* rowVars, int32_t* u) {
  InstructionData* d = model->instr;
  *u = 0;
  if (devhescal_reserve_var_arrays(model) != QVERR_OK) return QVERR_NO_MEMORY;
  if (row < 0) {
    const int rc = QVexecuteInstruct(model, kModeAnalysis, which, -1, 0, from, to, x, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr);
    if (rc != QVERR_OK && rc != DOMAIN_ERROR && rc != QVERR_STRING_OP) return rc;
    // Every column of the range is a variable of its own: the range has no
    // linear data elsewhere, so its linear terms are differentiated too.
    // The chain runs by decreasing column; local numbers grow with it.
    int32_t count = 0;
    for (int32_t k = exec_linear(d, 0); k >= 0; k = d->chainNext.items[k]) ++count;
    int32_t i = 0;
    for (int32_t k = exec_linear(d, 0); k >= 0; k = d->chainNext.items[k], ++i) {
      const int32_t c = d->chainColumn.items[k];
      const int32_t local = count - 1 - i;
      rowVars->items[local] = c;
      localIndex->items[c] = local;
    }
    release_result_chains(d);
    if (d->scratchInts[3].items != nullptr) {
      executenlp_release_quad_chain(d, exec_quad(d, 0));
      exec_quad(d, 0) = -1;
    }
    *u = count;
    return QVERR_OK;
  }
  if (row >= d->constraints.rowCount || d->nlRowStart.items == nullptr) return QVERR_INTERNAL;
  int32_t first = 0;
  int32_t last = 0;
  if (which == 0) {
    last = d->nlRowStart.items[0];
  } else {
    first = d->nlRowStart.items[row];
    last = d->nlRowStart.items[row + 1];
  }
  for (int32_t i = first; i < last; ++i) {
    const int32_t c = d->nlVars.items[i];
    rowVars->items[i - first] = c;
    localIndex->items[c] = i - first;
  }
  *u = last - first;
  return QVERR_OK;
}

void devhescal_quad_cache_free(QuadCache* cache) {
  if (cache->slots != nullptr)
    for (int32_t s = 0; s < cache->slotCount; ++s) mem_free(cache->slots[s]);
  mem_release(&cache->slots);
  cache->slotCount = 0;
  cache->longest = 0;
}

int devhescal_quadratic_hessian(QuorvModel* model, int32_t row, int32_t which, int32_t copy,
                                int32_t* hit) {
  InstructionData* d = model->instr;
  if (hit != nullptr) *hit = 0;
  CodeBuffer* b = buffer_of(d, which);
  if (row < 0 || row >= b->rowCount || b->nonlinear == nullptr) return QVERR_OK;
  int32_t& kind = b->nonlinear[row];
  if (kind != EXEC_CLASS_NONLINEAR && kind != EXEC_CLASS_QUADRATIC) return QVERR_OK;
  QuadCache* cache = &d->quadCache;
  if (cache_cover_rows(cache, d->constraints.rowCount + 1) != QVERR_OK) return QVERR_NO_MEMORY;
  const int32_t g = cache_slot(which, row);
  const int64_t u = d->rowVars.count;
  const int64_t w = DSTORE_HEAD + u + u * (u + 1) / 2;

  if (kind == EXEC_CLASS_QUADRATIC && cache->slots[g] != nullptr) {
    if (copy != 0) copy_to_store(d, cache->slots[g], w);
    if (hit != nullptr) *hit = 1;
    return QVERR_OK;
  }

  // Classify: the dependence evaluation with quadratic tracking on.
  int32_t* quadCheck = model->NLPPam != nullptr ? &model->NLPPam->NLP_QUADCHK : nullptr;
  const int32_t saved = quadCheck != nullptr ? *quadCheck : 0;
  if (quadCheck != nullptr) *quadCheck = 1;
  const int rc = QVexecuteInstruct(model, kModeAnalysis, which, row, 0, 0, 0, d->variables.start,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (quadCheck != nullptr) *quadCheck = saved;
  release_result_chains(d);
  const int32_t quad = exec_quad(d, 0);
  exec_quad(d, 0) = -1;
  if (rc != QVERR_OK) {
    executenlp_release_quad_chain(d, quad);
    return rc;
  }
  if (quad < 0) {
    kind = EXEC_CLASS_GENERAL;
    return QVERR_OK;
  }

  // The buffer is made anew at the needed length: an earlier one may belong
  // to another numbering.
  double* buf = cache->slots[g];
  if (mem_realloc(&buf, std::max<int64_t>(w, 1)) != QVERR_OK) {
    executenlp_release_quad_chain(d, quad);
    return QVERR_NO_MEMORY;
  }
  std::fill(buf, buf + w, 0.0);
  cache->slots[g] = buf;
  cache->longest = std::max<int32_t>(cache->longest, static_cast<int32_t>(w));
  const int32_t* local = d->localIndex.items;
  for (int32_t c = quad; c >= 0; c = d->chainNext.items[c]) {
    const int32_t e = d->chainColumn.items[c];
    for (int32_t p = d->chainMark.items[c]; p >= 0; p = d->chainNext.items[p]) {
      const int32_t f = d->chainColumn.items[p];
      // Column -1 is the constant 1: a linear or constant term.
      if (e < 0 || f < 0 || e >= d->localIndex.capacity || f >= d->localIndex.capacity) continue;
      const int32_t le = local[e];
      const int32_t lf = local[f];
      if (le < 0 || lf < 0) continue;
      const double coef = d->chainCoef.items[p] * (e == f ? 2.0 : 1.0);
      // A pair may come in both orders: the terms add.
      buf[dstore_hess_place(u, std::max(le, lf), std::min(le, lf))] += coef;
    }
  }
  executenlp_release_quad_chain(d, quad);
  kind = EXEC_CLASS_QUADRATIC;
  if (copy != 0) copy_to_store(d, buf, w);
  if (hit != nullptr) *hit = 1;
  return QVERR_OK;
}

int devhescal_prepare_row(QuorvModel* model, int32_t row, int32_t which, int32_t* hit) {
  InstructionData* d = model->instr;
  if (hit != nullptr) *hit = 0;
  devhescal_forget_row_vars(d);
  int32_t u = 0;
  int rc = devhescal_collect_row_vars(model, row, which, 0, 0, d->variables.start, &d->localIndex,
                                      &d->rowVars, &u);
  if (rc != QVERR_OK) {
    devhescal_forget_row_vars(d);
    return rc;
  }
  // The numbering is the row's, as a Taylor evaluation of the row keeps it.
  d->rowVars.count = u;
  d->rowVarsOwner = cache_slot(which, row);
  const CodeBuffer* b = buffer_of(d, which);
  if (b->nonlinear == nullptr || row >= b->rowCount || b->nonlinear[row] == 0) return QVERR_OK;
  return devhescal_quadratic_hessian(model, row, which, 0, hit);
}

int devhescal_scatter_gradient(QuorvModel* model, int32_t which, int32_t row, double* gradient) {
  InstructionData* d = model->instr;
  const int32_t u = d->rowVars.count;
  if (gradient != nullptr)
    for (int32_t i = 0; i < u; ++i)
      gradient[d->rowVars.items[i]] = d->tensorResult.items[DSTORE_HEAD + i];
  if (d->linHead.items == nullptr) return QVERR_OK;
  const int32_t n = model->numCols;
  if (which == 0) {
    for (int32_t node = d->linHead.items[row]; node > 0; node = d->linNext.items[node - 1])
      if (gradient != nullptr) gradient[d->linColumn.items[node - 1]] = model->objCoef[node - 1];
  } else if (which == 1) {
    if (row + 1 >= d->linHead.capacity) return QVERR_INTERNAL;
    for (int32_t node = d->linHead.items[row + 1]; node > 0;
         node = d->linNext.items[n + node - 1]) {
      if (model->rowIndex[node - 1] != row) return QVERR_INTERNAL;
      if (gradient != nullptr)
        gradient[d->linColumn.items[n + node - 1]] = model->aValues[node - 1];
    }
  }
  return QVERR_OK;
}
