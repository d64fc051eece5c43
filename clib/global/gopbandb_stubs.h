// Steps of QVsolveGOP that a later version fills in. Each is a named
// routine that does nothing and claims no result, so that the search around
// it stays sound: no pre-solve settles a model, no pre-check rules on it,
// no bound is reduced and no point is found before the box loop.
#pragma once

struct GopRunState;

// Direct local solve of a quadratic or equation-solving model. Returns 0;
// nothing is settled.
int gopbandb_presolve_direct(GopRunState* s);
// The unboundedness pre-check. Returns 0; no verdict.
int gopbandb_precheck_unbounded(GopRunState* s);
// The reduced-bound pre-solve. Returns 0; no bound is reduced.
int gopbandb_presolve_reduced_bounds(GopRunState* s);
// The local searches and re-optimizations before the box loop. Returns 0;
// no candidate point.
int gopbandb_presolve_local_search(GopRunState* s);
