// The sub-model of one block of a decomposed model: bnbdec_build_block_model
// copies the rows and columns of block b (and the linking columns) of a model
// with a block structure into an empty model through the public load calls,
// and leaves in the sub-model the map back to the source's rows and columns.
#include "bnbdec_build.h"

#include <string>
#include <vector>

#include "api_guard.h"
#include "model.h"
#include "qverr.h"

namespace {

// Column orders of a block sub-model: the source's order with the linking
// columns where they fall, or every linking column first.
enum class ColumnOrder { kSource, kLinkingFirst };

// A walk over the columns gathers everything in local arrays, numbering rows as they turn up. The
// totals are compared with the block structure before the first load call, so a mismatch returns
// with dst untouched. An error from a later call returns with whatever the earlier ones have
// already put into dst.
int build_block_model(QuorvModel* src, QuorvModel* dst, int32_t block, int32_t keepLinking,
                      ColumnOrder order) {
  if (src == nullptr || dst == nullptr) return QVERR_NULL_POINTER;
  const BlockStructure* bs = src->blocks;
  if (bs == nullptr || bs->rowBlock == nullptr || bs->colBlock == nullptr) return QVERR_NOT_AVAILABLE;
  // Blocks are numbered from 1, so block == numBlocks is valid, and 0 selects the linking rows and
  // columns themselves.
  if (block < 0 || block > bs->numBlocks || (keepLinking != 0 && keepLinking != 1))
    return QVERR_INPUT;
  int n = 0, m = 0, qc = 0, nlp = 0, nlpObj = 0, varNameLen = 0, conNameLen = 0;
  int rc = QVgetDimensions(src, &n, &m, nullptr, nullptr, &qc, nullptr, &nlp, &nlpObj,
                           &varNameLen, &conNameLen, nullptr);
  if (rc != QVERR_OK) return rc;
  if (varNameLen <= 0 || conNameLen <= 0 || qc != 0 || nlp != 0 || nlpObj != 0)
    return QVERR_NOT_AVAILABLE;
  // A structure the caller loaded has no per-block counts yet.
  if (bs->blockRows == nullptr || bs->blockCols == nullptr || bs->blockNnz == nullptr) {
    // This fills in the source model, not the copy; bs is read again afterwards because
    // src->blocks may have changed.
    rc = model_build_block_lists(src);
    if (rc != QVERR_OK) return rc;
    bs = src->blocks;
  }
  // With the linking columns first, the rows of a block may not be tied by
  // linking rows: the copies of the blocks meet only in their columns.
  if (order == ColumnOrder::kLinkingFirst && bs->blockRows[0] != 0) return QVERR_NOT_AVAILABLE;

  // When colLen is present a column may end before the next one starts, so the end of a column
  // must come from here and not from colStart[j + 1].
  auto col_len = [&](int32_t j) {
    return src->colLen != nullptr ? src->colLen[j] : src->colStart[j + 1] - src->colStart[j];
  };
  // Nonzeros of the linking columns in the rows of the block.
  int64_t linkingNnz = 0;
  // Counted separately from the copying walk, so that the nonzero check below compares two
  // independent results.
  for (int32_t j = 0; j < n; ++j) {
    if (bs->colBlock[j] != 0) continue;
    for (int32_t q = src->colStart[j]; q < src->colStart[j] + col_len(j); ++q)
      if (bs->rowBlock[src->rowIndex[q]] == block) ++linkingNnz;
  }

  std::vector<double> cost, lower, upper, start, rhs;
  std::vector<char> types, rowTypes;
  std::vector<int> priorities, colStart{0}, rowIndex, colMap, rowMap, linking;
  std::vector<double> values;
  std::vector<std::string> colNames, rowNames;
  // Source row to sub-model row; -1 marks a row not met yet.
  std::vector<int32_t> rowNumber(static_cast<size_t>(m), -1);
  auto take_column = [&](int32_t j) {
    const int32_t cb = bs->colBlock[j];
    const int32_t here = static_cast<int32_t>(cost.size());
    cost.push_back(src->objCoef[j]);
    lower.push_back(src->lower[j]);
    upper.push_back(src->upper[j]);
    colNames.emplace_back(src->colNames[j] != nullptr ? src->colNames[j] : "");
    if (src->colTypes != nullptr) types.push_back(src->colTypes[j]);
    if (src->priorities != nullptr) priorities.push_back(src->priorities[j]);
    if (src->startPoint != nullptr) start.push_back(src->startPoint[j]);
    // For block 0 the linking columns are the block's own: they are stored as plain indices and
    // `linking` stays empty.
    if (cb == block) {
      colMap.push_back(j);
    } else {
      // The shift by one lets column 0 be marked too: 0 becomes -1 and 7 becomes -8. The same
      // formula turns the value back.
      colMap.push_back(-1 - j);
      linking.push_back(here);
    }
    for (int32_t q = src->colStart[j]; q < src->colStart[j] + col_len(j); ++q) {
      const int32_t i = src->rowIndex[q];
      if (bs->rowBlock[i] != block) continue;
      int32_t& r = rowNumber[static_cast<size_t>(i)];
      // A row without entries in the taken columns never gets a number. In source order the row
      // count check then fails; the linking-first order builds the model without that row.
      if (r < 0) {
        r = static_cast<int32_t>(rowMap.size());
        rowMap.push_back(block == 0 ? -1 - i : i);
        rowNames.emplace_back(src->rowNames[i] != nullptr ? src->rowNames[i] : "");
        rhs.push_back(src->rhs[i]);
        rowTypes.push_back(src->rowTypes[i]);
      }
      rowIndex.push_back(r);
      values.push_back(src->aValues[q]);
    }
    colStart.push_back(static_cast<int>(rowIndex.size()));
  };
  if (order == ColumnOrder::kSource) {
    for (int32_t j = 0; j < n; ++j)
      if (bs->colBlock[j] == block || bs->colBlock[j] == 0) take_column(j);
  } else {
    for (int32_t j = 0; j < n; ++j)
      if (bs->colBlock[j] == 0) take_column(j);
    // For block 0 the first walk has already taken these columns, and a second would duplicate
    // them.
    if (block != 0)
      for (int32_t j = 0; j < n; ++j)
        if (bs->colBlock[j] == block) take_column(j);
  }
  const int32_t nLinking = bs->blockCols[0];
  // With 3 linking columns and 10 in the block, 13 are expected; for block 0 just the 3.
  const int64_t wantCols = static_cast<int64_t>(bs->blockCols[block]) + (block == 0 ? 0 : nLinking);
  const int64_t wantNnz = block == 0 ? linkingNnz : bs->blockNnz[block] + linkingNnz;
  // The linking-first order checks columns, entries and linking columns only.
  const bool rowsDiffer = order == ColumnOrder::kSource &&
                          static_cast<int64_t>(rowMap.size()) != bs->blockRows[block];
  if (rowsDiffer ||
      static_cast<int64_t>(cost.size()) != wantCols ||
      static_cast<int64_t>(values.size()) != wantNnz ||
      static_cast<int64_t>(linking.size()) != (block == 0 ? 0 : nLinking))
    return QVERR_INTERNAL;

  const int cols = static_cast<int>(cost.size());
  const int rows = static_cast<int>(rhs.size());
  // Ends the row types as a C string. The row count is taken from rhs, so the terminator is not
  // counted as a row.
  rowTypes.push_back('\0');
  rc = QVloadLPData(dst, rows, cols, src->objSense, src->objConst, cost.data(), rhs.data(),
                    rowTypes.data(), static_cast<int>(values.size()), colStart.data(), nullptr,
                    values.data(), rowIndex.data(), lower.data(), upper.data());
  if (rc != QVERR_OK) return rc;
  if (!types.empty()) {
    rc = QVloadVarType(dst, types.data());
    if (rc != QVERR_OK) return rc;
  }
  if (!start.empty()) {
    rc = QVloadVarStartPoint(dst, start.data());
    if (rc != QVERR_OK) return rc;
  }
  if (!priorities.empty()) {
    rc = QVloadVarPriorities(dst, priorities.data());
    if (rc != QVERR_OK) return rc;
  }
  // These pointers lead into the strings' own storage, so colNames and rowNames must not grow or
  // move until the names are loaded.
  std::vector<char*> cn;
  for (std::string& s : colNames) cn.push_back(s.data());
  std::vector<char*> rn;
  for (std::string& s : rowNames) rn.push_back(s.data());
  rc = QVloadNameData(dst, src->title, src->objName, src->rhsName, src->rangeName,
                      src->boundName, rn.empty() ? nullptr : rn.data(),
                      cn.empty() ? nullptr : cn.data(), nullptr);
  if (rc != QVERR_OK) return rc;
  // `linking` holds positions in dst, not source indices. Rows keep their numbers, so rowMap needs
  // no change.
  if (keepLinking == 0 && block != 0 && !linking.empty()) {
    rc = QVdeleteVariables(dst, static_cast<int>(linking.size()), linking.data());
    if (rc != QVERR_OK) return rc;
    // Dropping the negative entries matches the deletion: with source columns 4, 0 (linking) and
    // 6, colMap goes from {4, -1, 6} to {4, 6}.
    std::vector<int> kept;
    for (const int j : colMap)
      if (j >= 0) kept.push_back(j);
    colMap.swap(kept);
  }

  dst->blockNumber = block;
  if (dst->blocks == nullptr) {
    rc = model_new_block_structure(dst);
    if (rc != QVERR_OK) return rc;
  }
  BlockStructure* ds = dst->blocks;
  for (int32_t i = 0; i < dst->numRows && i < static_cast<int32_t>(rowMap.size()); ++i)
    ds->rowBlock[i] = rowMap[static_cast<size_t>(i)];
  for (int32_t j = 0; j < dst->numCols && j < static_cast<int32_t>(colMap.size()); ++j)
    ds->colBlock[j] = colMap[static_cast<size_t>(j)];
  // In the sub-model rowBlock and colBlock hold source indices instead of block numbers, so it
  // counts no blocks of its own.
  ds->numBlocks = 0;
  ds->decompType = 1;
  return QVERR_OK;
}

}  // namespace

int bnbdec_build_block_model(QuorvModel* source, QuorvModel* target, int32_t block,
                             int32_t keepLinking) {
  return api_guarded([&] {
    return build_block_model(source, target, block, keepLinking, ColumnOrder::kSource);
  });
}

// If columns 2 and 5 are linking and 0 and 3 belong to the block, the sub-model's order is 2, 5,
// 0, 3, where bnbdec_build_block_model gives 0, 2, 3, 5.
int bnbdec_build_linked_block_model(QuorvModel* source, QuorvModel* target, int32_t block,
                                    int32_t keepLinking) {
  return api_guarded([&] {
    return build_block_model(source, target, block, keepLinking, ColumnOrder::kLinkingFirst);
  });
}
