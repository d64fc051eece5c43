// The workbook link telvxl3, loaded on the engine's first workbook call: an
// engine that never reads or writes a workbook never loads it, nor libzip,
// expat and the compression and crypto libraries under them. Each routine
// of engine/data/telvxl3.h is defined here, hidden inside the engine, and
// hands its arguments to telvxl3's routine of the same name; telvxl3 is
// looked for in the engine library's own folder.
#include "load/telvlink_load.h"
#include "data/telvxl3.h"

namespace {

TELVLINK_LIBRARY(telvxl3_library, TELVXL3_FILE)

}  // namespace

#define TELVXL3_CALL(result, name, params, args) LAZYLIB_CALL(telvxl3_library, result, name, params, args)

TELVXL3_CALL(int32_t, XLXINIT, (void** h), (h))
TELVXL3_CALL(int32_t, XLXOPENFILE, (void** h, const char* workbook), (h, workbook))
TELVXL3_CALL(int32_t, XLXGETNAMEOFACTIVEWORKBOOK, (void** h, char* name), (h, name))
TELVXL3_CALL(int32_t, XLXGETRANGEINFO,
             (void** h, const char* range, char* sheet, int32_t* p1, int32_t* p2, int32_t* p3,
              int32_t* p4),
             (h, range, sheet, p1, p2, p3, p4))
TELVXL3_CALL(int32_t, XLXBUILDRANGE,
             (void** h, const char* sheet, const int32_t* p1, const int32_t* p2, const int32_t* rows,
              const int32_t* columns, char* reference),
             (h, sheet, p1, p2, rows, columns, reference))
TELVXL3_CALL(int32_t, XLXPUTNUMERICVALUES,
             (void** h, const int32_t* rangeCount, const char* names, const int32_t* ends,
              const double* values, const int32_t* starts, const int32_t* fileOut, int32_t* found,
              int32_t* mismatches, int32_t* transferred),
             (h, rangeCount, names, ends, values, starts, fileOut, found, mismatches, transferred))
TELVXL3_CALL(void, XLXPUTSETMEMBERS,
             (void** h, const char* range, const char* names, const int32_t* count,
              const int32_t* width, int32_t* cells, const int32_t* fileOut, int32_t* status),
             (h, range, names, count, width, cells, fileOut, status))
TELVXL3_CALL(void, XLXGETSETMEMBERS,
             (void** h, const char* range, char* names, const int32_t* width,
              const int32_t* capacity, int32_t* count, int32_t* status),
             (h, range, names, width, capacity, count, status))
TELVXL3_CALL(int32_t, XLXRANGEREAD,
             (void** h, const char* range, double* values, const int32_t* capacity, int32_t* count),
             (h, range, values, capacity, count))
TELVXL3_CALL(void, XLXGETCELLCOUNT, (void** h, const char* range, int32_t* count), (h, range, count))
TELVXL3_CALL(int32_t, XLXMIXEDRANGEWRITE,
             (void** h, const char* range, const int32_t* itemCount, const int32_t* kinds,
              const void* const* items, const int32_t* fileOut, int32_t* cells, int32_t* written),
             (h, range, itemCount, kinds, items, fileOut, cells, written))

// The engine ends its link at the end of every run, started or not: a
// handle never started needs nothing of telvxl3, which then answers 1.
int32_t XLXEXIT(void** h) {
  if (h == nullptr || *h == nullptr) return 1;
  LAZYLIB_REAL(telvxl3_library, XLXEXIT);
  return real(h);
}
