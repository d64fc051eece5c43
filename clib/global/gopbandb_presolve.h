// The pre-solve steps of QVsolveGOP that run before its working models are
// built: each returns 0 or an error code that ends the call.
#pragma once

struct GopRunState;

// The root call's direct solve of a quadratic or equation-solving model.
// A proved answer (a quadratic optimum certified convex, or a verified
// point of the equations) is made the global one and sets direct_solved;
// anything else is dropped and the full search follows.
int gopbandb_presolve_direct(GopRunState* s);

// The unboundedness pre-check of an optimization model whose objective is
// unbounded over the bounds: GOPstatus 4 only on a verified point whose
// objective passes 1e29 in the direction of optimization; otherwise the
// search goes on. 0 or the code that ends the call.
int gopbandb_precheck_unbounded(GopRunState* s);

// The reduced-bound pre-solve: the bounds an inner run in the reduced-bound
// mode proves become the model's while the working models are built, its
// bound raises the floors, and a proved infeasible model gets GOPstatus 3.
// 0 or the code that ends the call.
int gopbandb_presolve_reduced_bounds(GopRunState* s);

// After Om is built: the caller's model gets its own bounds back, and Om
// keeps the reduced bounds only of the variables the run fixed; the others
// take the caller's bounds again (the root box is cut to the reduced
// bounds as it is set up).
void gopbandb_apply_reduced_bounds(GopRunState* s);

// The caller's model gets back the instruction-list bounds that the reduced
// bounds stood in for (nothing when they are back already).
void gopbandb_restore_caller_bounds(GopRunState* s);
