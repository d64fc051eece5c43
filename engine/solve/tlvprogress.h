// Progress callbacks that the engine installs in the library, and the
// engine's solver status (1 global optimum, 3 infeasible, 4 unbounded,
// 5 feasible, 6 infeasible or unbounded, 8 local optimum, 9 locally
// infeasible, 10 cutoff, 11 solver error, 12 unknown).
#ifndef TELVAR_TLVPROGRESS_H
#define TELVAR_TLVPROGRESS_H

#include "quorv.h"
#include "shell/tlvcontext.h"

namespace telvar {

// The library's progress-callback form; the user data is the context.
// Each answers 0 to go on, -1 when the host asked to stop.
int TELVCALLBACKSIMPLE(QuorvModel *model, int location, void *context);
int TELVCALLBACKGEN(QuorvModel *model, int location, void *context);
int TELVCALLBACKSOLVE(QuorvModel *model, int location, void *context);

// Reads the library's model status (the MIP status with integer variables)
// into solverStatus and the progress record; nothing on failure.
void SETMODELSTATUS(TlvContext &t);
// The final report of a solve to the host.
void UPDATEFINALSOLUTIONSTATUS(TlvContext &t);

}  // namespace telvar

#endif
