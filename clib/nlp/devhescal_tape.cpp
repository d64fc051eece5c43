// The reverse-mode derivative tape: stores of tape entries, records of one-
// and two-operand operations, and the backward sweep.
#include "devhescal_tape.h"

#include <algorithm>
#include <limits>

#include "clib/base/model.h"
#include "opmath.h"

namespace {

// Tape reference of a stack entry that holds a constant, and of one that
// holds the result of the last record written.
constexpr int32_t TAPE_REF_CONSTANT = -2;
constexpr int32_t TAPE_REF_RESULT = -1;

// Makes room for writing position k: when fewer than k + 2 slots exist the
// list doubles (as often as needed, and from at least one slot, so that a
// list never created or a far position cannot leave the write unguarded).
template <typename T>
int tape_room(GrowArray<T>* list, int32_t k) {
  if (k < 0) return QVERR_INTERNAL;
  return growarray_reserve(list, static_cast<int64_t>(k) + 2);
}

}  // namespace

int devhescal_tape_put_double(DoubleList* partials, int32_t k, double value) {
  const int rc = tape_room(partials, k);
  if (rc != QVERR_OK) return rc;
  partials->items[k] = value;
  return QVERR_OK;
}

int devhescal_tape_put_int(IntList* refs, int32_t k, int32_t ref) {
  const int rc = tape_room(refs, k);
  if (rc != QVERR_OK) return rc;
  refs->items[k] = ref;
  return QVERR_OK;
}

int devhescal_tape_push_op(QuorvModel* model, int32_t a, int32_t index, int32_t* counter,
                          double partial1, double partial2) {
  if (a < 1 || a > 2) return QVERR_INTERNAL;
  if (model == nullptr || model->instr == nullptr || counter == nullptr || index < 0)
    return QVERR_INTERNAL;
  InstructionData* d = model->instr;
  IntList* slotRefs = &d->scratchInts[3];
  // The operands' references must lie inside the reference stack.
  if (static_cast<int64_t>(index) + a > slotRefs->capacity) return QVERR_INTERNAL;

  const double partials[2] = {partial1, partial2};
  for (int32_t k = 0; k < a; ++k) {
    const int32_t pos = *counter + 1;
    if (devhescal_tape_put_double(&d->scratchReals[3], pos, partials[k]) != QVERR_OK ||
        devhescal_tape_put_int(&d->tapeLinks, pos, slotRefs->items[index + k]) != QVERR_OK)
      return QVERR_NO_MEMORY;
    *counter = pos;
  }
  const int32_t header = *counter + 1;
  if (devhescal_tape_put_double(&d->scratchReals[3], header, 0.0) != QVERR_OK ||
      devhescal_tape_put_int(&d->tapeLinks, header, a) != QVERR_OK)
    return QVERR_NO_MEMORY;
  *counter = header;
  slotRefs->items[index] = TAPE_REF_RESULT;
  return QVERR_OK;
}

namespace {

// An adjoint that left the finite doubles (or is NaN) marks the gradient as
// numerically unsound; the sweep still completes.
bool adjoint_unsound(double adj) {
  constexpr double kMax = std::numeric_limits<double>::max();
  return !(adj <= kMax && adj >= -kMax);
}

// The backward sweep over the records that end at `pos`. The pending
// operands (all but the last of each record, whose subtrees are finished
// later) are kept on the value list and the reference list.
int sweep(InstructionData* d, int32_t pos, int32_t numVars, double* gradient) {
  const double* partials = d->scratchReals[3].items;
  const int32_t* refs = d->tapeLinks.items;
  const int64_t tapeLength =
      std::min<int64_t>(d->scratchReals[3].capacity, d->tapeLinks.capacity);
  DoubleList* pendingAdj = &d->scratchReals[2];
  IntList* pendingRef = &d->scratchInts[3];

  int status = QVERR_OK;
  double adj = 1.0;
  int32_t top = -1;
  while (true) {
    // The record whose header is at pos.
    if (pos >= tapeLength) return QVERR_INTERNAL;
    const int32_t k = refs[pos];
    if (k < 1 || k > pos) return QVERR_INTERNAL;
    for (int32_t e = pos - k; e <= pos - 2; ++e) {
      ++top;
      if (devhescal_tape_put_double(pendingAdj, top, adj * partials[e]) != QVERR_OK ||
          devhescal_tape_put_int(pendingRef, top, refs[e]) != QVERR_OK)
        return QVERR_NO_MEMORY;
    }
    adj *= partials[pos - 1];
    int32_t ref = refs[pos - 1];
    const int32_t next = pos - k - 1;

    // Settle the current operand, then the pending ones, until one of them
    // is the result of a record: that record ends at `next`.
    while (true) {
      if (adjoint_unsound(adj)) status = DOMAIN_ERROR;
      if (ref >= 0) {
        if (ref >= numVars) return QVERR_INTERNAL;
        gradient[ref] += adj;
      } else if (ref != TAPE_REF_CONSTANT) {
        break;
      }
      // Every path of the result is settled once nothing is pending.
      if (top < 0) return status;
      adj = pendingAdj->items[top];
      ref = pendingRef->items[top];
      --top;
    }
    pos = next;
    if (pos < 0) return status;
  }
}

}  // namespace

int devhescal_tape_gradient(QuorvModel* model, int32_t counter, double* gradient) {
  if (model == nullptr || model->instr == nullptr) return QVERR_NULL_POINTER;
  InstructionData* d = model->instr;
  const int32_t numVars = d->variables.count;
  if (numVars > 0 && gradient == nullptr) return QVERR_NULL_POINTER;
  for (int32_t j = 0; j < numVars; ++j) gradient[j] = 0.0;

  // The result entry (entry 0 once the row is evaluated) says what the row
  // is: a single column has its unit vector even though nothing was
  // recorded, a constant has no gradient, a computed result has its records.
  const IntList* slotRefs = &d->scratchInts[3];
  const int32_t result = slotRefs->capacity > 0 ? slotRefs->items[0] : TAPE_REF_RESULT;
  if (result >= 0) {
    if (result >= numVars) return QVERR_INTERNAL;
    gradient[result] = 1.0;
    return QVERR_OK;
  }
  if (result == TAPE_REF_CONSTANT || counter < 0) return QVERR_OK;
  return sweep(d, counter, numVars, gradient);
}
