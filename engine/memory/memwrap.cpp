// The engine's side of the work-array memory manager: the exported
// by-reference entries, INTMEM and RECOVR over the model's handles in the
// context record, and the MEM report.
#include <string>
#include <vector>

#include "shell/engine.h"
#include "shell/telvfd10.h"

namespace telvar {
namespace {

// Every block handle of the compiled and generated model (not the text).
std::vector<int32_t *> modelHandles(ModelStore &m) {
  std::vector<int32_t *> h = {
      &m.setName,        &m.setNameHash,    &m.attrNames,     &m.attrNameHash, &m.attrBase,
      &m.memberNames,    &m.memberNameHash, &m.scalarVarNames, &m.scalarVarHash, &m.rowNames,
      &m.rowNameHash,    &m.submodelNames,  &m.submodelHash,  &m.setCompStart, &m.setAttrStart,
      &m.setMemberStart, &m.setSortIndex,   &m.setFirstVar,   &m.setMemberCount, &m.setParentStart,
      &m.setAllocated,   &m.setCondStart,   &m.setCompList,   &m.tupleList,    &m.modelCode,
      &m.expressionIndex, &m.outOpWords,    &m.outOpEnds,     &m.varLink,      &m.varState,
      &m.varType,        &m.varValue,       &m.varSolution,   &m.rowIndexList, &m.askData,
      &m.askInit,        &m.nonUniquePairs, &m.varPassBlock,  &m.varLowerBlock, &m.varUpperBlock,
      &m.varIntegerBlock, &m.rowVarBlock};
  for (int32_t *c : {&m.titleBlock, &m.rowNameDims, &m.submodelExpr, &m.dbSourceBlock}) h.push_back(c);
  for (int32_t *c : {&m.writeCodeBlock, &m.writeCodeStarts, &m.textLiteralBlock}) h.push_back(c);
  for (int32_t &r : m.rowArrays) h.push_back(&r);
  for (int32_t &g : m.genBlocks) h.push_back(&g);
  return h;
}

void clearModelCounts(TlvContext &t) {
  t.constraintCount = t.variableCount = t.integerVariableCount = t.nonlinearVariableCount = 0;
  t.varCount = t.rowCount = t.scalarVarCount = t.attrCount = t.rowNameCount = t.setCount = 0;
}

// The blocks the interpreters keep between runs: the write record and the
// solution values they read; and the copy of the text at the last
// generation, which goes with the generated model it allowed to reuse.
std::vector<int32_t *> runHandles(TlvContext &t) {
  WriteRecord &w = t.writeRecord;
  return {&w.textBlock,       &w.numberBlock, &w.itemKindBlock,         &w.itemIndexBlock,
          &t.varReducedCost,   &t.rowSlack,    &t.rowDual,               &t.rowKind,
          &t.model.setParentList, &t.model.setCondCode, &t.genTextBlock};
}

}  // namespace

void INTMEM(TlvContext &t) {
  intmem(t.blocks);
  t.model = ModelStore{};
  for (int32_t *h : runHandles(t)) *h = 0;
  t.writeRecord = WriteRecord{};
  t.modelLines = 0;
  t.modelTextDamaged = false;
  t.lineIndexBlock = 0;
  t.textBlock = 0;
  t.textSize = 0;
  t.indexSize = 0;
  t.apisetCount = 0;
  t.apisetBlock = 0;
  // The copies of the model text made at the last generation and solve
  // lived in the previous work array.
  t.genTextBlock = t.genTextLength = 0;
  t.solveTextBlock = t.solveTextLength = 0;
  clearModelCounts(t);
}

void RECOVR(TlvContext &t) {
  const std::vector<int32_t *> handles = modelHandles(t.model);
  recovr(t.blocks, std::span<int32_t *const>(handles.data(), handles.size()));
  const std::vector<int32_t *> run = runHandles(t);
  recovr(t.blocks, std::span<int32_t *const>(run.data(), run.size()));
  t.writeRecord = WriteRecord{};
  t.model = ModelStore{};
  t.genTextLength = 0;
  clearModelCounts(t);
}

void MEM(TlvContext &t) {
  std::string lines[kMemReportLines];
  memReportLines(t.blocks, lines);
  for (const std::string &line : lines) {
    if (line.empty()) BLANKL(t, t.currentOutput, 1);
    else LPRINT(t, t.currentOutput, line);
  }
}

}  // namespace telvar

using namespace telvar;

namespace {

// Reports an internal fault of a call from outside the command loop: the
// host keeps running and sees message 9999.
void reportFault(TlvContext &t) {
  try {
    ERRMSH(t, 9999);
  } catch (...) {
  }
}

}  // namespace

extern "C" {

TLV_EXPORT void INTMEM(int32_t *work, TLVTYPE *record) {
  TlvContext *t = contextOf(record);
  if (t == nullptr) return;
  (void)work;
  try {
    telvar::INTMEM(*t);
  } catch (...) {
    reportFault(*t);
  }
}

TLV_EXPORT void SETBLK(int32_t *type, int32_t *count, int32_t *work, TLVTYPE *record,
                       int32_t *handle, int32_t *status) {
  TlvContext *t = contextOf(record);
  if (t == nullptr || type == nullptr || count == nullptr || handle == nullptr || status == nullptr)
    return;
  int32_t *w = work != nullptr ? work : t->work;
  if (w == nullptr) {
    *status = 2;
    return;
  }
  try {
    setblk(*type, *count, w, t->blocks, *handle, *status);
  } catch (...) {
    *status = 2;
    reportFault(*t);
  }
}

TLV_EXPORT void RLSBLK(TLVTYPE *record, int32_t *handle) {
  TlvContext *t = contextOf(record);
  if (t == nullptr || handle == nullptr) return;
  try {
    rlsblk(t->blocks, *handle);
  } catch (...) {
    reportFault(*t);
  }
}

TLV_EXPORT void RECOVR(int32_t *work, TLVTYPE *record) {
  TlvContext *t = contextOf(record);
  if (t == nullptr) return;
  (void)work;
  try {
    telvar::RECOVR(*t);
  } catch (...) {
    reportFault(*t);
  }
}

}  // extern "C"
