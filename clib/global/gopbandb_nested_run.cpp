// Runs of the global search on the caller's own model inside the
// classification.
#include "clib/global/gopbandb_nested_run.h"

#include <algorithm>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "clib/global/gopbandb_state.h"
#include "quorv.h"

// The id list must also name the print level and simplex iteration limit changed below, because
// gopbandb_nested_end puts back only the integer settings listed here.
void gopbandb_nested_begin(GopRunState* s, GopNestedRun* run, std::initializer_list<int> ids) {
  QuorvModel* m = s->Imodel;
  run->saved.clear();
  for (const int id : ids) {
    int v = 0;
    QVgetModelIntParameter(m, id, &v);
    run->saved.emplace_back(id, v);
  }
  run->obj_upbnd = m->GOPPam->obj_upbnd;
  run->obj_lobnd = m->GOPPam->obj_lobnd;
  int level = 0;
  QVgetModelIntParameter(m, QV_IPARAM_GOP_PRINTLEVEL, &level);
  // The test guarantees the bit is set, so subtracting clears it alone: 7 becomes 5.
  if ((level & 2) != 0) QVsetModelIntParameter(m, QV_IPARAM_GOP_PRINTLEVEL, level - 2);
  int itrlmt = -1;
  QVgetModelIntParameter(m, QV_IPARAM_SPLEX_ITRLMT, &itrlmt);
  // A negative limit means none and stays as it is. A spent one stops at 0, since 1000 less 1200
  // used would give -200 and read as unlimited.
  if (itrlmt >= 0)
    QVsetModelIntParameter(m, QV_IPARAM_SPLEX_ITRLMT,
                           std::max(0, itrlmt - (s->sim_iter + s->ipm_iter + s->nlp_iter)));
  gopbandb_give_time_left(s, m);
}

int gopbandb_nested_solve(GopRunState* s, int* status) {
  QuorvModel* m = s->Imodel;
  *status = 0;
  const int rc = QVsolveGOP(m, status);
  // Set before the code is returned, so a failed run leaves the mark too.
  m->GOPPam->in_gop = 1;
  return rc;
}

void gopbandb_nested_end(GopRunState* s, const GopNestedRun& run) {
  QuorvModel* m = s->Imodel;
  for (const auto& [id, v] : run.saved) QVsetModelIntParameter(m, id, v);
  m->GOPPam->obj_upbnd = run.obj_upbnd;
  m->GOPPam->obj_lobnd = run.obj_lobnd;
}

int gopbandb_fresh_records(GopRunState* s) {
  QuorvModel* m = s->Imodel;
  QVfreeSolverMemory(m);
  model_free_solution(m);
  model_free_mip_solution(m);
  // An integer model gets the MIP record instead of the continuous one; either failure is reported
  // as out of memory.
  const int rc = s->has_int ? model_ensure_mip_solution(m) : model_ensure_solution(m);
  return rc == QVERR_OK ? QVERR_OK : QVERR_NO_MEMORY;
}
