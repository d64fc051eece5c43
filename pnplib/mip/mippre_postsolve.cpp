// MIP postsolve of one point: replays the MIP undo stack from the top on
// local copies of the counts, restoring primal values only, each record
// through its row of the record table. Cheap and free of side effects on
// the stacks, so it runs for every incumbent.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "clib/base/qverr.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/lp/postsolve_records.h"
#include "pnplib/mip/mippre.h"
#include "quorv.h"

int mippre_postsolve_point(PresolveRecord* record, QuorvModel* user_model, double* out,
                           const double* in, int* err) {
  if (err != nullptr) *err = 0;
  if (record == nullptr || out == nullptr) return 0;
  const int32_t n = record->orig_cols;
  if (in != nullptr && in != out && record->reduced_cols == n)
    std::memmove(out, in, sizeof(double) * static_cast<size_t>(n));
  MipUndo undo{record, user_model, out, in};
  int32_t ic = record->int_count, rc = record->real_count;
  while (ic > 0) {
    const RecordKind* kind = postsolve_record_kind(0, record->int_stack[ic - 1]);
    int32_t ni = 0, nr = 0;
    if (kind != nullptr) kind->mip_lengths(record->int_stack, ic - 1, &ni, &nr);
    if (kind == nullptr || ni > ic || nr > rc) {
      if (err != nullptr) *err = QVERR_INTERNAL;
      return QVERR_INTERNAL;
    }
    kind->mip_undo(undo, RecordAt{record->int_stack, record->real_stack, ic - ni, rc - nr, ni, nr});
    ic -= ni;
    rc -= nr;
  }
  return 0;
}

int mippre_give_bounds_back(const PresolveRecord* record, QuorvModel* user_model) {
  if (record == nullptr || user_model == nullptr) return 0;
  const int32_t* I = record->int_stack;
  const double* R = record->real_stack;
  int32_t ic = record->int_count, rc = record->real_count;
  while (ic > 0) {
    int32_t ni = 0, nr = 0;
    if (mippresl_record_lengths(record, ic - 1, 0, &ni, &nr) == 0 || ni > ic || nr > rc)
      return QVERR_INTERNAL;
    const int32_t ib = ic - ni, rb = rc - nr;
    if (I[ic - 1] == POSTSOLVE_BOUND) {
      const int r = postsolve_give_bound_back(user_model, RecordAt{I, R, ib, rb, ni, nr});
      if (r != QVERR_OK) return r;
    }
    ic -= ni;
    rc -= nr;
  }
  return 0;
}
