// Steps of QVsolveGOP that a later version fills in. Each is a named
// routine that does nothing and claims no result, so that the search around
// it stays sound: no pre-check rules on the model, no bound is reduced and
// no point is found before the box loop.
#pragma once

struct GopRunState;

// The unboundedness pre-check. Returns 0; no verdict.
int gopbandb_precheck_unbounded(GopRunState* s);
// The reduced-bound pre-solve. Returns 0; no bound is reduced.
int gopbandb_presolve_reduced_bounds(GopRunState* s);
// The local searches and re-optimizations before the box loop. Returns 0;
// no candidate point.
int gopbandb_presolve_local_search(GopRunState* s);
