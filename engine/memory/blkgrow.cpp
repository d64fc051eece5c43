// Growth of the per-set, per-variable and per-row array families.
#include "memory/blkgrow.h"

#include <algorithm>
#include <climits>

#include "memory/blkmem.h"
#include "shell/tlvcontext.h"

namespace telvar {

namespace {

// The table holds the addresses of the handle fields, so a block number that setblk hands out
// lands in the model itself. Neither varCapacity nor the new entries are set here: they hold
// whatever the work array had there until the caller fills them.
void resizeVarBlocks(TlvContext &t, int32_t entries, int32_t &status) {
  ModelStore &m = t.model;
  const FamilyArray family[] = {
      {kTypeInt, 1, &m.varLink},  {kTypeInt, 1, &m.varState},     {kTypeInt, 1, &m.varType},
      {kTypeReal, 1, &m.varValue}, {kTypeReal, 1, &m.varSolution},
      {kTypeInt, 1, &m.varPassBlock}, {kTypeReal, 1, &m.varLowerBlock},
      {kTypeReal, 1, &m.varUpperBlock}, {kTypeInt, 1, &m.varIntegerBlock},
  };
  growFamily(t.work, t.blocks, family, entries, status);
}

void resizeRowBlocks(TlvContext &t, int32_t entries, int32_t &status) {
  FamilyArray family[kRowArrays];
  // The element type follows from the position: 0 to 7 are integers, 8 and 9 reals.
  for (int32_t k = 0; k < kRowArrays; ++k)
    family[k] = {k < kRowIntArrays ? kTypeInt : kTypeReal, 1, &t.model.rowArrays[k]};
  growFamily(t.work, t.blocks, family, entries, status);
}

// Initial values of variable entry i (varType is left to the caller).
void clearVariable(TlvContext &t, int32_t i) {
  ModelStore &m = t.model;
  RealBlock(t.work, t.blocks, m.varValue).put(i, kUnsetValue);
  IntBlock(t.work, t.blocks, m.varLink).put(i, kUnsetLink);
  IntBlock(t.work, t.blocks, m.varState).put(i, 0);
  RealBlock(t.work, t.blocks, m.varSolution).put(i, 0.0);
  IntBlock(t.work, t.blocks, m.varPassBlock).put(i, kNeverKnown);
  RealBlock(t.work, t.blocks, m.varLowerBlock).put(i, 0.0);
  // With NONNEG 0 the bounds become 0 and -infinity, the pair that marks a free variable;
  // otherwise they are 0 and +infinity.
  RealBlock(t.work, t.blocks, m.varUpperBlock).put(i, t.opt.NONNEG == 0 ? -t.infinity : t.infinity);
  IntBlock(t.work, t.blocks, m.varIntegerBlock).put(i, 0);
}

}  // namespace

// Only the name block takes more than one unit per entry. After a failure setCapacity keeps its
// old value, although arrays earlier in the table may already be longer. New entries are not
// initialised here.
void GRWSET(TlvContext &t, int32_t &status) {
  ModelStore &m = t.model;
  const int32_t entries = m.setCapacity + kSetGrowth;
  const FamilyArray family[] = {
      {kTypeName, t.nameUnits, &m.setName}, {kTypeInt, 1, &m.setCompStart},
      {kTypeInt, 1, &m.setAttrStart},       {kTypeInt, 1, &m.setMemberStart},
      {kTypeInt, 1, &m.setSortIndex},       {kTypeInt, 1, &m.setFirstVar},
      {kTypeInt, 1, &m.setMemberCount},     {kTypeInt, 1, &m.setParentStart},
      {kTypeInt, 1, &m.setAllocated},       {kTypeInt, 1, &m.setCondStart},
  };
  growFamily(t.work, t.blocks, family, entries, status);
  if (status == 0) m.setCapacity = entries;
}

void GRWVR3(TlvContext &t, int32_t n, int32_t &status) {
  ModelStore &m = t.model;
  const int32_t oldCap = m.varCapacity;
  // The sum is taken in 64 bits and capped, so it cannot wrap. A capacity of 1000 with n = 10
  // becomes 1256, because 256 is the smallest step.
  const int32_t newCap =
      static_cast<int32_t>(std::min<int64_t>(int64_t(oldCap) + std::max(n, kMinGrowth), INT32_MAX));
  resizeVarBlocks(t, newCap, status);
  // A partial resize counts as a failure too, and the caller sees 2 whatever setblk reported.
  // Nothing has moved yet, so the old numbering still holds.
  if (status > 0) {
    status = 2;
    return;
  }
  for (int32_t i = oldCap + 1; i <= newCap; ++i) {
    clearVariable(t, i);
    IntBlock(t.work, t.blocks, m.varType).put(i, 0);
  }
  m.varCapacity = newCap;

  // The attribute variables stay at the top: move them, highest first, so
  // that they end at the new capacity, and shift every reference to them.
  const int32_t shift = newCap - oldCap;
  const int32_t top = std::min(m.topVarCount, oldCap);
  if (top <= 0 || shift <= 0) return;
  IntBlock state(t.work, t.blocks, m.varState), link(t.work, t.blocks, m.varLink);
  RealBlock value(t.work, t.blocks, m.varValue);
  // Source and target ranges overlap when top exceeds shift. With oldCap 1000, shift 256 and top
  // 300, entries 701..1000 go to 957..1256; going upwards would overwrite entry 957 before it was
  // read.
  for (int32_t from = oldCap; from > oldCap - top; --from) {
    const int32_t to = from + shift;
    state.put(to, state.get(from));
    link.put(to, link.get(from));
    value.put(to, value.get(from));
    IntBlock pass(t.work, t.blocks, m.varPassBlock), integer(t.work, t.blocks, m.varIntegerBlock);
    RealBlock lower(t.work, t.blocks, m.varLowerBlock), upper(t.work, t.blocks, m.varUpperBlock);
    pass.put(to, pass.get(from));
    integer.put(to, integer.get(from));
    lower.put(to, lower.get(from));
    upper.put(to, upper.get(from));
    // A vacated entry gets its initial values at once. If it is also a target, a later pass fills
    // it again: above, entry 1000 is cleared and then receives entry 744.
    clearVariable(t, from);
  }
  if (m.setFirstVar > 0) {
    IntBlock first(t.work, t.blocks, m.setFirstVar);
    const int32_t sets = std::min(m.setCount, first.size());
    // A first variable of 0 means the set has none and must stay 0.
    for (int32_t s = 1; s <= sets; ++s)
      if (first.get(s) > 0) first.put(s, first.get(s) + shift);
  }
  const int32_t lists[2][2] = {{m.askData, m.askDataCount}, {m.askInit, m.askInitCount}};
  for (const auto &list : lists) {
    if (list[0] <= 0) continue;
    IntBlock entries(t.work, t.blocks, list[0]);
    const int32_t count = std::min(list[1], entries.size());
    // Every counted entry is shifted without a test, so these lists must hold only attribute
    // variables here.
    for (int32_t k = 1; k <= count; ++k) entries.put(k, entries.get(k) + shift);
  }
}

void SETVARBLOCKS(TlvContext &t, int32_t n, int32_t &status) {
  resizeVarBlocks(t, n, status);
  if (status == 0) t.model.varCapacity = n;
}

// Here n is the wanted capacity, not an increment as in GRWVR3, so an n below the present capacity
// shrinks the arrays.
void GRWROW(TlvContext &t, int32_t n, int32_t &status) {
  const int32_t oldCap = t.model.rowCapacity;
  const int32_t newCap = std::max(n, kMinGrowth);
  resizeRowBlocks(t, newCap, status);
  if (status > 0) return;
  for (int32_t k = kRowIntArrays; k < kRowArrays; ++k) {
    RealBlock reals(t.work, t.blocks, t.model.rowArrays[k]);
    // A negative old capacity counts as 0. When the arrays shrink the loop does not run; new
    // integer entries are left unset.
    for (int32_t i = std::max(oldCap, 0) + 1; i <= newCap; ++i) reals.put(i, 0.0);
  }
  t.model.rowCapacity = newCap;
}

// Unlike GRWROW, this applies no minimum and clears no new entries.
void SETROWBLOCKS(TlvContext &t, int32_t n, int32_t &status) {
  resizeRowBlocks(t, n, status);
  if (status == 0) t.model.rowCapacity = n;
}

}  // namespace telvar
