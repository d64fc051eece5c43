// The infeasibility analysis's sub-solves through the class table.
#include "solve/solve_iis.h"

#include "clib/base/iisius.h"
#include "clib/base/model.h"
#include "solve/solve_class.h"

// Runs the class table's entry for the class chosen from the work record, then books its
// iterations and one solve in *r even when the entry fails.
int solve_iis_subsolve(QuorvModel* model, const IisWorkRecord* w, IisResult* r, int optimizer,
                       int* status) {
  // Integers are tested first, so a record with hasInt, hasNlp and useGop all set still gives
  // kMip.
  const ModelClass cls = w->hasInt                 ? ModelClass::kMip
                         : w->hasNlp && w->useGop ? ModelClass::kGlobal
                                                  : solve_class_continuous(solve_class_counts(model));
  const int rc = solve_class_row(cls).entry(model, optimizer, status);
  if (cls == ModelClass::kMip) {
    iis_add_iterations(r, model, IisSolveRecord::kMip);
    ++r->mipCount;
    return rc;
  }
  iis_add_iterations(r, model,
                     cls == ModelClass::kGlobal ? IisSolveRecord::kGlobal : IisSolveRecord::kLp);
  // Follows hasNlp rather than cls, so a global solve chosen through useGop counts in nlpCount.
  if (w->hasNlp)
    ++r->nlpCount;
  else
    ++r->lpCount;
  return rc;
}
