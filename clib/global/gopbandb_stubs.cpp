// The steps of QVsolveGOP that a later version fills in.
#include "gopbandb_stubs.h"

#include "clib/base/qverr.h"

int gopbandb_precheck_unbounded(GopRunState*) { return QVERR_OK; }
int gopbandb_presolve_reduced_bounds(GopRunState*) { return QVERR_OK; }
int gopbandb_presolve_local_search(GopRunState*) { return QVERR_OK; }
