// MIP postsolve of one point: replays the MIP undo stack from the top on
// local copies of the counts, restoring primal values only, each record
// through its row of the record table. Cheap and free of side effects on
// the stacks, so it runs for every incumbent. The bounds the presolve wrote
// into the caller's model are given back through the same walk.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "clib/base/qverr.h"
#include "pnplib/lp/postsolve_records.h"
#include "pnplib/mip/mippre.h"
#include "quorv.h"

namespace {

// Walks the MIP stack from the top, each record through its row of the
// record table: each(kind, at) answers 0 to go on or an error code to end
// the walk with. QVERR_INTERNAL when a record is not one of the table's or
// does not fit on the stack.
template <typename Each>
int walk_mip_stack(const PresolveRecord* record, Each&& each) {
  int32_t ic = record->int_count, rc = record->real_count;
  while (ic > 0) {
    const RecordKind* kind = postsolve_record_kind(0, record->int_stack[ic - 1]);
    int32_t ni = 0, nr = 0;
    if (kind != nullptr) kind->mip_lengths(record->int_stack, ic - 1, &ni, &nr);
    if (kind == nullptr || ni > ic || nr > rc) return QVERR_INTERNAL;
    const int r =
        each(*kind, RecordAt{record->int_stack, record->real_stack, ic - ni, rc - nr, ni, nr});
    if (r != 0) return r;
    ic -= ni;
    rc -= nr;
  }
  return 0;
}

}  // namespace

int mippre_postsolve_point(PresolveRecord* record, QuorvModel* user_model, double* out,
                           const double* in, int* err) {
  if (err != nullptr) *err = 0;
  if (record == nullptr || out == nullptr) return 0;
  const int32_t n = record->orig_cols;
  if (in != nullptr && in != out && record->reduced_cols == n)
    std::memmove(out, in, sizeof(double) * static_cast<size_t>(n));
  MipUndo undo{record, user_model, out, in};
  const int r = walk_mip_stack(record, [&undo](const RecordKind& kind, const RecordAt& at) {
    kind.mip_undo(undo, at);
    return 0;
  });
  if (r != 0 && err != nullptr) *err = r;
  return r;
}

int mippre_give_bounds_back(const PresolveRecord* record, QuorvModel* user_model) {
  if (record == nullptr || user_model == nullptr) return 0;
  return walk_mip_stack(record, [user_model](const RecordKind& kind, const RecordAt& at) {
    return kind.give_back != nullptr ? kind.give_back(user_model, at) : 0;
  });
}
