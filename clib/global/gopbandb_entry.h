// The global search that QVsolveGOP hands a model to.
#pragma once

struct QuorvModel;

// The whole global search of `model`: checks, the short cut for a model
// without nonlinear terms, the search over boxes and the exit sequence;
// *status receives the global status. Returns 0 or an error code; an
// exception (memory) leaves it for the exported entry to answer.
int gopbandb_solve(QuorvModel* model, int* status);
