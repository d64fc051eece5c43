// The attribute variables of the sets are allocated from the top of the
// per-variable arrays down while the model compiles; before generation they
// move down to follow the scalar variables directly, so that variables are
// numbered 1 .. varCount without a gap.
#include <cstdint>
#include <string>

#include "memory/blkmem.h"
#include "shell/engine.h"
#include "generate/genlayout.h"
#include "solve/solvedrv.h"

namespace telvar {

namespace {

template <class View>
void moveDown(int32_t *work, const BlockTable &table, int32_t handle, int32_t from, int32_t to,
              int32_t count) {
  if (handle <= 0) return;
  View b(work, table, handle);
  for (int32_t k = 0; k < count && from + k <= b.size(); ++k) b.put(to + k, b.get(from + k));
}

}  // namespace

void SLIDEVARS(TlvContext &t) {
  ModelStore &m = t.model;
  if (m.topVarCount <= 0 || m.setFirstVar == 0) return;
  int32_t from = 0;
  for (int32_t s = 1; s <= m.setCount; ++s) {
    const int32_t attrs = layout::intOf(t, m.setAttrStart, s + 1) - layout::intOf(t, m.setAttrStart, s);
    const int32_t first = layout::intOf(t, m.setFirstVar, s);
    if (attrs > 0 && first > 0 && (from == 0 || first < from)) from = first;
  }
  const int32_t to = t.scalarVarCount + 1;
  if (from <= to) return;
  const int32_t distance = from - to;
  if (t.traceLevel > 1)
    LPRINT(t, t.currentOutput, " SLIDE VECTORS DOWN IN MEM, FROM, TO: " + std::to_string(from) + " " +
                                   std::to_string(to));
  const int32_t n = m.topVarCount;
  for (int32_t h : {m.varLink, m.varState, m.varType, m.varPassBlock, m.varIntegerBlock})
    moveDown<IntBlock>(t.work, t.blocks, h, from, to, n);
  for (int32_t h : {m.varValue, m.varSolution, m.varLowerBlock, m.varUpperBlock})
    moveDown<RealBlock>(t.work, t.blocks, h, from, to, n);
  if (t.traceLevel > 1)
    LPRINT(t, t.currentOutput, " ADJUSTING ARRAY PTRS, JSLIDE: " + std::to_string(distance));
  IntBlock firstVar(t.work, t.blocks, m.setFirstVar);
  for (int32_t s = 1; s <= m.setCount; ++s)
    if (firstVar.get(s) >= from) firstVar.put(s, firstVar.get(s) - distance);
  // The values asked for at run time name their variables by number.
  for (int32_t *list : {&m.askData, &m.askInit}) {
    if (*list <= 0) continue;
    IntBlock ask(t.work, t.blocks, *list);
    for (int32_t k = 1; k <= ask.size(); ++k)
      if (ask.get(k) >= from) ask.put(k, ask.get(k) - distance);
  }
}

}  // namespace telvar
