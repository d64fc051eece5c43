// Releasing what a model holds for results, lookups and solver work without
// deleting the model, packing the quadratic-term store, and the forwarder
// through which the library writes to a model's log function.
#pragma once

#include <cstdint>

#include "quorv.h"

// Frees the quadratic-term arrays and the row-ordered matrix caches built
// from them. The quadratic counts are left to the caller.
void query_free_qc_data(QuorvModel* model);

// Packs the quadratic store: rows without terms are dropped and the terms of
// the rows kept are moved back to back in row order. Clears `qcStoreDirty`
// and the barrier link's cone classification. Returns the rows kept.
int32_t model_compact_qc_store(QuorvModel* model);

// Releases the simplex work object, the barrier task reference and the
// presolve results; unlike QVfreeSolverMemory it keeps the row index and the
// matrix caches. A null model does nothing.
void query_free_solver_work(QuorvModel* model);

// Releases the column-name (cone-name) table when it was built, then clears
// its record and built flag. A null model does nothing.
void query_free_col_name_hash(QuorvModel* model);
void query_free_cone_name_hash(QuorvModel* model);
// Releases the three name tables (columns, rows, cones), as QVfreeHashMemory
// does. A null model does nothing.
void query_free_name_hashes(QuorvModel* model);

// The model's `logDispatch` while a log function is installed: runs the log
// function with the model's query state set as in a callback, so that a
// working model answers queries with 2009 meanwhile. Returns the log
// function's result (0 without one).
int query_log_forward(QuorvModel* model, char* text, void* userData);
