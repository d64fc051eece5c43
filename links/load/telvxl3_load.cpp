// The workbook link telvxl3, loaded on the engine's first workbook call: an
// engine that never reads or writes a workbook never loads it, nor libzip,
// expat and the compression and crypto libraries under them. Each routine
// of engine/data/telvxl3.h is defined here, hidden inside the engine, and
// hands its arguments to telvxl3's routine of the same name; telvxl3 is
// looked for in the engine library's own folder. Without it, XLXINIT makes
// no handle, as when a link cannot be started, after the loader's words went
// to the standard error (the engine's message 30 has no place for them);
// every other routine needs a handle and answers as telvxl3 does for a
// handle never made.
#include "load/telvlink_load.h"
#include "data/telvxl3.h"

namespace {

TELVLINK_LIBRARY(telvxl3, TELVXL3_FILE)

// telvxl3's status of an area routine whose link failed.
constexpr int32_t kLinkFailure = 4;

// The counts a routine clears before it looks at its handle; 0.
int32_t zeroed(int32_t* a, int32_t* b = nullptr, int32_t* c = nullptr) {
  for (int32_t* p : {a, b, c})
    if (p != nullptr) *p = 0;
  return 0;
}

int32_t unnamed(char* name) {
  if (name != nullptr) name[0] = 0;
  return 0;
}

}  // namespace

#define TELVXL3_CALL(result, name, params, args, missing) \
  LAZYLIB_CALL(telvxl3, result, name, params, args, missing)

int32_t XLXINIT(void** h) {
  static std::atomic<void*> slot{nullptr};
  std::string why;
  const auto real =
      reinterpret_cast<decltype(&::XLXINIT)>(lazylib_symbol(telvxl3, "XLXINIT", slot, &why));
  if (real != nullptr) return real(h);
  lazylib_tell(why);
  if (h != nullptr) *h = nullptr;
  return 0;
}

TELVXL3_CALL(int32_t, XLXOPENFILE, (void** h, const char* workbook), (h, workbook), return 0)
TELVXL3_CALL(int32_t, XLXGETNAMEOFACTIVEWORKBOOK, (void** h, char* name), (h, name),
             return unnamed(name))
TELVXL3_CALL(int32_t, XLXGETRANGEINFO,
             (void** h, const char* range, char* sheet, int32_t* p1, int32_t* p2, int32_t* p3,
              int32_t* p4),
             (h, range, sheet, p1, p2, p3, p4), return 2)
TELVXL3_CALL(int32_t, XLXBUILDRANGE,
             (void** h, const char* sheet, const int32_t* p1, const int32_t* p2, const int32_t* rows,
              const int32_t* columns, char* reference),
             (h, sheet, p1, p2, rows, columns, reference), return 0)
TELVXL3_CALL(int32_t, XLXPUTNUMERICVALUES,
             (void** h, const int32_t* rangeCount, const char* names, const int32_t* ends,
              const double* values, const int32_t* starts, const int32_t* fileOut, int32_t* found,
              int32_t* mismatches, int32_t* transferred),
             (h, rangeCount, names, ends, values, starts, fileOut, found, mismatches, transferred),
             return zeroed(found, mismatches, transferred))
TELVXL3_CALL(void, XLXPUTSETMEMBERS,
             (void** h, const char* range, const char* names, const int32_t* count,
              const int32_t* width, int32_t* cells, const int32_t* fileOut, int32_t* status),
             (h, range, names, count, width, cells, fileOut, status), return void(*status = kLinkFailure))
TELVXL3_CALL(void, XLXGETSETMEMBERS,
             (void** h, const char* range, char* names, const int32_t* width,
              const int32_t* capacity, int32_t* count, int32_t* status),
             (h, range, names, width, capacity, count, status),
             return void((zeroed(count), *status = kLinkFailure)))
TELVXL3_CALL(int32_t, XLXRANGEREAD,
             (void** h, const char* range, double* values, const int32_t* capacity, int32_t* count),
             (h, range, values, capacity, count), return zeroed(count))
TELVXL3_CALL(void, XLXGETCELLCOUNT, (void** h, const char* range, int32_t* count), (h, range, count),
             return void(zeroed(count)))
TELVXL3_CALL(int32_t, XLXMIXEDRANGEWRITE,
             (void** h, const char* range, const int32_t* itemCount, const int32_t* kinds,
              const void* const* items, const int32_t* fileOut, int32_t* cells, int32_t* written),
             (h, range, itemCount, kinds, items, fileOut, cells, written),
             return zeroed(cells, written))

// The engine ends its link at the end of every run, started or not: a
// handle never started needs nothing of telvxl3, which then answers 1.
int32_t XLXEXIT(void** h) {
  if (h == nullptr || *h == nullptr) return 1;
  LAZYLIB_REAL(telvxl3, XLXEXIT);
  return real != nullptr ? real(h) : 1;
}
