// The small records that hang on a model: the block structure with its
// per-block lists, the results of the infeasibility and unboundedness
// analyses, and the handle record of the Java binding.
#include "mem.h"
#include "model.h"
#include "qverr.h"

namespace {

constexpr int32_t DEFAULT_IUS_ANALYZE_LEVEL = 551;

// Releases the per-block lists and the per-block counts, keeping the block
// numbers of the rows and columns.
void free_block_lists(BlockStructure* b) {
  int32_t lists = b->numBlocks + 1;
  if (b->blockColList != nullptr)
    for (int32_t k = 0; k < lists; ++k) mem_free(b->blockColList[k]);
  if (b->blockRowList != nullptr)
    for (int32_t k = 0; k < lists; ++k) mem_free(b->blockRowList[k]);
  mem_release(&b->blockColList);
  mem_release(&b->blockRowList);
  mem_release(&b->blockCols);
  mem_release(&b->blockRows);
  mem_release(&b->blockNnz);
}

int fail_blocks(QuorvModel* m) {
  model_free_block_structure(&m->blocks);
  return QVERR_NO_MEMORY;
}

int32_t column_nonzeros(const QuorvModel* m, int32_t j) {
  if (m->colLen != nullptr) return m->colLen[j];
  if (m->colStart != nullptr) return m->colStart[j + 1] - m->colStart[j];
  return 0;
}

}  // namespace

int model_new_block_structure(QuorvModel* m) {
  model_free_block_structure(&m->blocks);
  if (mem_calloc(&m->blocks, 1) != QVERR_OK) return fail_blocks(m);
  BlockStructure* b = m->blocks;
  if (mem_calloc_ints(&b->colBlock, m->numCols, "model", __LINE__) != QVERR_OK ||
      mem_calloc_ints(&b->rowBlock, m->numRows, "model", __LINE__) != QVERR_OK ||
      mem_calloc_ints(&b->rowColWork, static_cast<int64_t>(m->numRows) + m->numCols, "model",
                      __LINE__) != QVERR_OK)
    return fail_blocks(m);
  b->numBlocks = 0;
  b->decompType = 1;
  return QVERR_OK;
}

int model_build_block_lists(QuorvModel* m) {
  BlockStructure* b = m->blocks;
  if (b == nullptr) return QVERR_INTERNAL;
  int32_t nb = b->numBlocks;
  // Block numbers come from the finder or from the caller's loaded structure;
  // one outside 0..numBlocks would index past the per-block arrays.
  if (nb < 0) return QVERR_INTERNAL;
  for (int32_t i = 0; i < m->numRows; ++i)
    if (b->rowBlock[i] < 0 || b->rowBlock[i] > nb) return QVERR_INTERNAL;
  for (int32_t j = 0; j < m->numCols; ++j)
    if (b->colBlock[j] < 0 || b->colBlock[j] > nb) return QVERR_INTERNAL;

  free_block_lists(b);
  int64_t lists = static_cast<int64_t>(nb) + 1;
  if (mem_calloc(&b->blockColList, lists) != QVERR_OK ||
      mem_calloc(&b->blockRowList, lists) != QVERR_OK ||
      mem_calloc_ints(&b->blockCols, lists, "model", __LINE__) != QVERR_OK ||
      mem_calloc_ints(&b->blockRows, lists, "model", __LINE__) != QVERR_OK ||
      mem_calloc_ints(&b->blockNnz, lists, "model", __LINE__) != QVERR_OK)
    return fail_blocks(m);

  for (int32_t i = 0; i < m->numRows; ++i) b->blockRows[b->rowBlock[i]]++;
  for (int32_t j = 0; j < m->numCols; ++j) {
    b->blockCols[b->colBlock[j]]++;
    b->blockNnz[b->colBlock[j]] += column_nonzeros(m, j);
  }
  for (int32_t k = 0; k <= nb; ++k) {
    if (mem_malloc_ints(&b->blockColList[k], b->blockCols[k], "model", __LINE__) != QVERR_OK ||
        mem_malloc_ints(&b->blockRowList[k], b->blockRows[k], "model", __LINE__) != QVERR_OK)
      return fail_blocks(m);
    b->blockCols[k] = 0;
    b->blockRows[k] = 0;
  }
  for (int32_t i = 0; i < m->numRows; ++i) {
    int32_t k = b->rowBlock[i];
    b->blockRowList[k][b->blockRows[k]++] = i;
  }
  for (int32_t j = 0; j < m->numCols; ++j) {
    int32_t k = b->colBlock[j];
    b->blockColList[k][b->blockCols[k]++] = j;
  }
  return QVERR_OK;
}

int model_free_block_structure(BlockStructure** blocks) {
  if (blocks == nullptr || *blocks == nullptr) return QVERR_OK;
  BlockStructure* b = *blocks;
  free_block_lists(b);
  mem_free(b->colBlock);
  mem_free(b->rowBlock);
  mem_free(b->rowColWork);
  mem_free(b);
  *blocks = nullptr;
  return QVERR_OK;
}

int model_new_iis_record(QuorvModel* m) {
  model_free_iis_record(&m->iisResult);
  if (mem_calloc(&m->iisResult, 1) != QVERR_OK) return QVERR_NO_MEMORY;
  IisResult* r = m->iisResult;
  if (mem_calloc_ints(&r->iisRows, m->numRows, "model", __LINE__) != QVERR_OK ||
      mem_calloc_ints(&r->iisBoundCols, m->numCols, "model", __LINE__) != QVERR_OK ||
      mem_calloc_ints(&r->iisBoundTypes, m->numCols, "model", __LINE__) != QVERR_OK) {
    model_free_iis_record(&m->iisResult);
    return QVERR_NO_MEMORY;
  }
  return QVERR_OK;
}

// The search's work record belongs to the search, which releases it before
// it returns.
int model_free_iis_record(IisResult** record) {
  if (record == nullptr || *record == nullptr) return QVERR_OK;
  IisResult* r = *record;
  mem_free(r->iisRows);
  mem_free(r->iisBoundCols);
  mem_free(r->iisBoundTypes);
  mem_free(r);
  *record = nullptr;
  return QVERR_OK;
}

int model_new_ius_record(QuorvModel* m) {
  model_free_ius_record(&m->iusResult);
  if (mem_calloc(&m->iusResult, 1) != QVERR_OK) return QVERR_NO_MEMORY;
  IusResult* r = m->iusResult;
  if (mem_calloc_ints(&r->iusCols, m->numCols, "model", __LINE__) != QVERR_OK) {
    model_free_ius_record(&m->iusResult);
    return QVERR_NO_MEMORY;
  }
  r->analyzeLevel = DEFAULT_IUS_ANALYZE_LEVEL;
  return QVERR_OK;
}

int model_free_ius_record(IusResult** record) {
  if (record == nullptr || *record == nullptr) return QVERR_OK;
  IusResult* r = *record;
  mem_free(r->iusCols);
  mem_free(r);
  *record = nullptr;
  return QVERR_OK;
}

int model_new_handle_record(QuorvModel* m) {
  model_free_small_record(&m->javaHandles);
  if (mem_calloc(&m->javaHandles, 1) != QVERR_OK) return QVERR_NO_MEMORY;
  return QVERR_OK;
}

int model_free_small_record(HandleRecord** record) {
  if (record == nullptr || *record == nullptr) return QVERR_OK;
  mem_free(*record);
  *record = nullptr;
  return QVERR_OK;
}
