// The LP presolve's undo record as the library core sees it. The presolve
// and postsolve are not part of the library yet; until they are, a record
// holds only the two words the core reads, and no presolve makes one.
#pragma once

#include <cstdint>

struct PresolveRecord {
  int32_t level;      // presolve level the record was made with
  int32_t nonlinear;  // 1 when the nonlinear frame made it, 0 for the LP frame
};

// Frees every array of the record and zeroes it; the record's own memory
// stays with the caller. A null record is ignored.
void mippresl_free_record(PresolveRecord* record);
