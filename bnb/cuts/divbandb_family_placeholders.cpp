// Families that are not built yet: each answers QVERR_NOT_AVAILABLE and
// finds nothing.
#include "bnb/cuts/divbandb_family_placeholders.h"

#include "clib/base/qverr.h"

namespace {
int none(int32_t* found) {
  if (found != nullptr) *found = 0;
  return QVERR_NOT_AVAILABLE;
}
}  // namespace

int divbandb_separate_wh(BnbState*, CutPassContext*, int32_t* found) { return none(found); }
