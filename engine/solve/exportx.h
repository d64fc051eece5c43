// Export of model objects to spreadsheet ranges (EXPORTX) and database
// columns (ODBCEXP) after a solve, and the Export Summary Reports.
#ifndef TELVAR_EXPORTX_H
#define TELVAR_EXPORTX_H

#include <cstdint>
#include <string>
#include <vector>

#include "shell/tlvcontext.h"

namespace telvar {

// Objects (names one after another, name i ending at objectEnds[i-1]) to
// ranges (likewise); a negative n writes the model status to the first
// range. Failures are printed.
void EXPORTX(TlvContext &t, const char *workbook, int32_t n, const char *objectNames, int32_t rangeCount,
             const char *rangeNames, const int32_t *objectEnds, const int32_t *rangeEnds, const int32_t *codes);
// Objects (NUL-separated names, an empty name last) to columns of a table;
// codes may be null (all code 0); n below 1 writes the model status.
void ODBCEXP(TlvContext &t, int32_t n, const char *source, int32_t sourceLength, const char *table,
             int32_t tableLength, const char *objectNames, const char *columnNames, const int32_t *codes);

void OLEREP(TlvContext &t, const char *workbook, int32_t rangeCount, const char *rangeNames,
            const int32_t *rangeEnds, int32_t found, int32_t mismatches, int32_t transferred);
void OLEREP2(TlvContext &t, const char *workbook, const char *range, int32_t rangeLength, int32_t cells,
             int32_t transferred, int32_t erased);
void ODBCREP(TlvContext &t, const char *source, int32_t sourceLength, const char *table, int32_t tableLength,
             int32_t columnCount, const char *columnNames, int32_t modelLength, int32_t databaseLength);

// A NUL-terminated text without its NUL; length = characters copied.
void XTRSTR(const char *text, char *out, int32_t &length);
// Name k of a names text with end positions, upper-cased, NUL-terminated.
void LOADNAME(int32_t k, const char *names, const int32_t *ends, char *out, int32_t &length);

// The member names of set s, member by member, one per component.
std::vector<std::vector<std::string>> setMemberRows(TlvContext &t, int32_t s);

}  // namespace telvar

#endif
