// The pre-solve steps of QVsolveGOP that run before its working models are
// built: each returns 0 or an error code that ends the call.
#pragma once

struct GopRunState;

// The root call's direct solve of a quadratic or equation-solving model.
// A proved answer (a quadratic optimum certified convex, or a verified
// point of the equations) is made the global one and sets direct_solved;
// anything else is dropped and the full search follows.
int gopbandb_presolve_direct(GopRunState* s);
