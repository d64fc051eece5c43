// Read access to the generated model's layout for the solve side and the
// reports: the generated rows (1 .. genRowTotal, objective and fixing rows
// included), the variables of the compiled model (1 .. totalVarCount), the
// two orders that put the fixing rows and fixed variables first, each row's
// variable list and the solution values kept per variable and per row.
// Positions and numbers are 1-based; an array that does not exist reads 0.
#ifndef TELVAR_GENLAYOUT_H
#define TELVAR_GENLAYOUT_H

#include <cstdint>
#include <vector>

#include "memory/blkmem.h"
#include "shell/tlvcontext.h"

namespace telvar {

namespace layout {

inline int32_t intOf(const TlvContext &t, int32_t handle, int32_t i) {
  if (handle <= 0 || t.work == nullptr) return 0;
  IntBlock b(t.work, t.blocks, handle);
  return (i >= 1 && i <= b.size()) ? b.get(i) : 0;
}

inline double realOf(const TlvContext &t, int32_t handle, int32_t i) {
  if (handle <= 0 || t.work == nullptr) return 0.0;
  RealBlock b(t.work, t.blocks, handle);
  return (i >= 1 && i <= b.size()) ? b.get(i) : 0.0;
}

inline void putReal(TlvContext &t, int32_t handle, int32_t i, double v) {
  if (handle <= 0 || t.work == nullptr) return;
  RealBlock b(t.work, t.blocks, handle);
  if (i >= 1 && i <= b.size()) b.put(i, v);
}

}  // namespace layout

// Generated rows, the objective and the fixing rows included.
inline int32_t genRowTotal(const TlvContext &t) { return t.rowCount; }
// Variables of the compiled model, parameters included.
inline int32_t totalVarCount(const TlvContext &t) { return t.varCount; }
// The generated model has neither rows nor variables: nothing went to the
// library (every row fixed a variable, or the model has none).
inline bool generatedModelEmpty(const TlvContext &t) { return t.genRowCount == 0 && t.genVarCount == 0; }
// Generated rows that go to the library (the objective included).
inline int32_t explicitRowCount(const TlvContext &t) { return t.rowCount - t.fixedVarCount; }
// -2 objective to minimise, 2 to maximise, -1 '>=', 1 '<=', other '='.
inline int32_t rowKindOf(const TlvContext &t, int32_t r) {
  return layout::intOf(t, t.model.rowArrays[2], r);
}
// The objective's generated row; 0 when the model has none.
inline int32_t objectiveRowOf(const TlvContext &t) { return t.model.objectiveRow; }
// The row-name number of a generated row; 0 for a row without a name.
inline int32_t rowNameOf(const TlvContext &t, int32_t r) {
  return layout::intOf(t, t.model.rowArrays[0], r);
}
inline int32_t positionOfRow(const TlvContext &t, int32_t r) {
  return t.model.rowArrays[7] > 0 ? layout::intOf(t, t.model.rowArrays[7], r) : r;
}
inline int32_t rowAtPosition(const TlvContext &t, int32_t p) {
  return t.model.rowArrays[6] > 0 ? layout::intOf(t, t.model.rowArrays[6], p) : p;
}
inline int32_t positionOfVar(const TlvContext &t, int32_t v) {
  if (t.varToPosition == nullptr) return v;
  int32_t p = 0;
  GETINT(t.varToPosition, v, p);
  return p;
}
inline int32_t varAtPosition(const TlvContext &t, int32_t p) {
  if (t.positionToVar == nullptr) return p;
  int32_t v = 0;
  GETINT(t.positionToVar, p, v);
  return v;
}
// The row that fixes a fixed variable (the row at the variable's position).
inline int32_t fixingRowOf(const TlvContext &t, int32_t v) {
  return rowAtPosition(t, positionOfVar(t, v));
}
// The variables a row references, in the order of their first appearance
// (after generation: only the fixed ones).
inline std::vector<int32_t> rowVariables(const TlvContext &t, int32_t r) {
  std::vector<int32_t> vars;
  const int32_t first = layout::intOf(t, t.model.rowArrays[4], r);
  const int32_t end = layout::intOf(t, t.model.rowArrays[4], r + 1);
  for (int32_t k = first; k < end; ++k) vars.push_back(layout::intOf(t, t.model.rowVarBlock, k));
  return vars;
}
// The status word of a variable: 4 or more, its value is known.
inline int32_t varStatusOf(const TlvContext &t, int32_t v) {
  return layout::intOf(t, t.model.varState, v);
}

}  // namespace telvar

#endif
