// The spreadsheet link library telvxl3: the engine's only road to .xlsx
// workbooks. Every routine takes the address of a link handle first; texts
// are byte arrays of 256 bytes, blank-padded (they also end at a NUL);
// counts and positions are 32-bit integers. Results are success flags
// unless said otherwise. Cells of a range go row by row, left to right.
//
// A range text is a defined name of the workbook (workbook or sheet scope,
// case ignored) or a reference such as Sheet!A1:B3, 'My Sheet'!$A$1 or
// A1:B3 (on the first sheet). A written workbook is saved when its handle
// ends: into a new file in the same folder, renamed over the original,
// every part not written carried over unchanged.
#ifndef TELVAR_TELVXL3_H
#define TELVAR_TELVXL3_H

#include "data/telvlink.h"

#ifdef __cplusplus
extern "C" {
#endif

// Starts a link: 0 when it cannot.
TELVLINK_API int32_t XLXINIT(void **handle);
// Saves a written workbook and ends the link; *handle becomes 0. Result 0
// when the save failed (the original file then stays as it was); harmless
// on a handle never started.
TELVLINK_API int32_t XLXEXIT(void **handle);
// Opens an existing workbook (a workbook open before is saved and closed).
TELVLINK_API int32_t XLXOPENFILE(void **handle, const char *workbook);
// No workbook is ever active here: always 0, name set empty.
TELVLINK_API int32_t XLXGETNAMEOFACTIVEWORKBOOK(void **handle, char *name);
// Where a range lies: result 0 found, 1 not found, 2 link failure. The
// sheet's name goes to `sheet` (256 bytes); p1 first row, p2 first column,
// p3 row count, p4 column count.
TELVLINK_API int32_t XLXGETRANGEINFO(void **handle, const char *range, char *sheet, int32_t *p1, int32_t *p2,
                                     int32_t *p3, int32_t *p4);
// A reference (256 bytes, usable as a range text) to rows × columns cells
// of the sheet from row p1, column p2; 0 when it leaves the sheet.
TELVLINK_API int32_t XLXBUILDRANGE(void **handle, const char *sheet, const int32_t *p1, const int32_t *p2,
                                   const int32_t *rows, const int32_t *columns, char *reference);
// Writes values starts[k]..starts[k+1]-1 (1-based) into range k; the range
// names are one text, name k ending at position ends[k] (1-based). Counts
// ranges found, size mismatches and values written. fileOut 1 clears the
// cells of a range beyond its values. 0 when no workbook is open.
TELVLINK_API int32_t XLXPUTNUMERICVALUES(void **handle, const int32_t *rangeCount, const char *names,
                                         const int32_t *ends, const double *values, const int32_t *starts,
                                         const int32_t *fileOut, int32_t *found, int32_t *mismatches,
                                         int32_t *transferred);
// Writes count names of `width` characters into a range. Status 0 written,
// 1 range not found, 4 link failure, 6 range not contiguous.
TELVLINK_API void XLXPUTSETMEMBERS(void **handle, const char *range, const char *names, const int32_t *count,
                                   const int32_t *width, int32_t *cells, const int32_t *fileOut,
                                   int32_t *status);
// Reads the non-blank cells of a range as names of `width` characters.
// Status 0 done; 1 range not found; 2 more names than the capacity (count
// then holds the number needed); 4 link failure or a name too long;
// 5 range not contiguous.
TELVLINK_API void XLXGETSETMEMBERS(void **handle, const char *range, char *names, const int32_t *width,
                                   const int32_t *capacity, int32_t *count, int32_t *status);
// Reads the numbers of a range. count 0 when the range is not found; a
// count above the capacity stores nothing (grow and ask again). Result 0
// when a cell holds no number or the link failed.
TELVLINK_API int32_t XLXRANGEREAD(void **handle, const char *range, double *values, const int32_t *capacity,
                                  int32_t *count);
// The number of cells of a range; 0 when it is not found.
TELVLINK_API void XLXGETCELLCOUNT(void **handle, const char *range, int32_t *count);
// Writes items of an output statement: kind 0 a double, kind 1 a
// NUL-terminated text, at the addresses given. 0 on failure.
TELVLINK_API int32_t XLXMIXEDRANGEWRITE(void **handle, const char *range, const int32_t *itemCount,
                                        const int32_t *kinds, const void *const *items, const int32_t *fileOut,
                                        int32_t *cells, int32_t *written);

#ifdef __cplusplus
}
#endif

#endif
