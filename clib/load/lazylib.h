// Libraries loaded on first use instead of at the program's start: a
// program that never reaches a stack (the nonlinear solver, the interior
// method's factorization, the workbook and database links) never pays for
// loading it. A library that cannot be loaded fails the call that needs it,
// never the process: the caller gets the program loader's own words for why
// ("error while loading shared libraries: FILE: cannot open shared object
// file: No such file or directory", "symbol lookup error: FILE: undefined
// symbol: NAME") and fails its own call with its own error. Nothing is kept
// of a failure: a later call tries again, and finds the library once it is
// there.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

// The path of `file` in the folder of the shared object that holds `anchor`
// (an address of code in it): libraries shipped together stay together
// wherever they are installed. `file` alone when the folder cannot be told.
std::string lazylib_beside(const void* anchor, const char* file);

// One library loaded on first use. `where` names it: a path, or a name for
// the loader's search.
struct LazyLib {
  explicit LazyLib(std::string (*place)()) : where(place) {}
  std::string (*const where)();
  std::atomic<void*> handle{nullptr};
  std::mutex loading;
};

// The library, opened with every symbol bound at once and made visible to
// the process, as a library linked at start is; null while it cannot be
// loaded, with the loader's words in `why` (when given).
void* lazylib_open(LazyLib& lib, std::string* why);

// The address of `name` in the library, kept in `slot` once found; null
// when the library cannot be loaded or has no such symbol, with the
// loader's words in `why` (when given).
void* lazylib_symbol(LazyLib& lib, const char* name, std::atomic<void*>& slot, std::string* why);

// Writes the loader's words to the standard error as the program loader
// does ("PROGRAM: " before them), after what the program printed so far: for
// a caller with no log of its own to show them in.
void lazylib_tell(const std::string& why);

// The real routine NAME of library LIB, looked up on first use: `real` in
// the enclosing function, null while it cannot be had.
#define LAZYLIB_REAL(lib, name)                                        \
  static std::atomic<void*> name##_slot{nullptr};                      \
  const auto real = reinterpret_cast<decltype(&::name)>(               \
      lazylib_symbol(lib, #name, name##_slot, nullptr))

// Defines NAME, declared by the library's own header, with the parameters
// PARAMS: it passes ARGS on to the library's routine of that name, and runs
// the statement MISSING (which returns) while that routine cannot be had.
#define LAZYLIB_CALL(lib, result, name, params, args, missing) \
  result name params {                                         \
    LAZYLIB_REAL(lib, name);                                   \
    if (real == nullptr) missing;                              \
    return real args;                                          \
  }
