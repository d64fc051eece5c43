// The argument forms of @OLE statements: they complete a statement's texts
// so that text 1 is the workbook and texts 2 onward are the ranges, with
// ranges named like the objects when left out, and split one range into
// one sub-range per object group.
#ifndef TELVAR_SSARGS_H
#define TELVAR_SSARGS_H

#include <cstdint>

#include "data/linkargs.h"

namespace telvar {

// Results of the forms (the compiler shows result + 10 of its numbering).
enum SsArgsResult : int32_t {
  kSsDone = 0, kSsMemory = 1, kSsBadCount = 2, kSsNoWorkbook = 4, kSsLinkFailed = 6, kSsOpenFailed = 7,
  kSsNoRange = 8, kSsColumnCount = 9
};

// The active workbook's name; false when there is none.
bool GETOPENWBNAME(char *name);
// Input of a set's members (mode 1: `set` is the set, one range per
// component) or of objects (other modes: one range per object).
void SSARGS(int32_t *work, TlvContext &t, int32_t mode, int32_t objectCount, LinkTextList &texts, int32_t set,
            const int32_t *numbers, const int32_t *codes, int32_t keepSecond, int32_t &result);
// The general form: direction odd input, even output; the object list as
// EXPANDARGLIST makes it (number, code, owner set, set class per entry).
void SSARGS4(int32_t *work, TlvContext &t, int32_t direction, int32_t objectCount, LinkTextList &texts,
             const int32_t *numbers, const int32_t *codes, const int32_t *owners, const int32_t *classes,
             int32_t &groupCount, int32_t &result);
// SSARGS4 with the optional second fixed text after the workbook.
void SSARGS3(int32_t *work, TlvContext &t, int32_t direction, int32_t objectCount, LinkTextList &texts,
             const int32_t *numbers, const int32_t *codes, const int32_t *owners, const int32_t *classes,
             int32_t keepSecond, int32_t &groupCount, int32_t &result);

}  // namespace telvar

#endif
