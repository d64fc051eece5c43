// Stand-ins for the parts of the local nonlinear solve that are not built.
#include "clib/nlpsolve/nlp_placeholder.h"

#include "clib/base/qverr.h"

bool ctrylle_heuristic_available() { return false; }

int ctrylle_get_start_point(QuorvModel*, int*, int*, int*, int) { return QVERR_NOT_SUPPORTED; }
