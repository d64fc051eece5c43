// Bases given from outside: loaded from arrays, written to and read from the
// binary basis file; branching priorities and start points loaded or read
// from text files; solutions computed elsewhere stored in the model.
#pragma once

#include <cstdint>

#include "quorv.h"

// The body of QVloadBasis and QVreadBasis. `rowStatus` holds one status per
// row covered (the model's rows, plus the cut pool's rows while the MIP
// search runs), `colStatus` one per column. The whole basis is checked
// (statuses, bounds and the count of basic statuses) before any of it is
// installed: a rejected basis leaves the model, its solution record and its
// simplex work object as they were. An accepted one goes into the solution
// record (basic status 14) and, when a work object is held, straight into
// it, so that the next simplex solve starts from it. Null arrays forget the
// basis instead. Returns 0 or 2010, 2015, 2042, 2043, 2044, 2045, 2001.
int load_install_basis(QuorvModel* model, const int32_t* rowStatus, const int32_t* colStatus);

// Stores an error code (0 or 2001 to 2065) as the model's last error and a
// status (1 to 7, 10 to 12 or 14) as the model status of its LP solution.
// Either pointer may be null. Returns 0, 2010 for a null model, 2025 for a
// value out of its range (nothing is stored then), or 2001.
int load_set_solution_status(QuorvModel* model, const int32_t* status, const int32_t* error);
