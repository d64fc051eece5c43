// Stand-in for the presolve's record release until the presolve exists: the
// record owns no arrays yet, so releasing it only zeroes it.
#include "presolve_placeholder.h"

#include <cstring>

void mippresl_free_record(PresolveRecord* record) {
  if (record == nullptr) return;
  std::memset(record, 0, sizeof *record);
}
