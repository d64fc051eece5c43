// Libraries loaded on first use instead of at the program's start: a
// program that never reaches a stack (the nonlinear solver, the interior
// method's factorization, the workbook and database links) never pays for
// loading it. When such a library cannot be found, the process ends with the
// words and the status the program loader gives for a library missing at
// start ("PROGRAM: error while loading shared libraries: FILE: cannot open
// shared object file: No such file or directory", status 127), so that what
// the user sees is what a program linked against it shows.
#pragma once

#include <string>

// The path of `file` in the folder of the shared object that holds `anchor`
// (an address of code in it): libraries shipped together stay together
// wherever they are installed. `file` alone when the folder cannot be told.
std::string lazylib_beside(const void* anchor, const char* file);

// Loads `file` (a path, or a name for the loader's search) with every
// symbol bound at once and made visible to the process, as a library linked
// at start is. Never returns when it cannot be loaded.
void* lazylib_open(const std::string& file);

// The address of `name` in a library that lazylib_open loaded. Never returns
// when the library has no such symbol (the loader's "symbol lookup error").
void* lazylib_symbol(void* library, const char* name);

// The real routine NAME of the library that LIBRARY() loads, looked up on
// first use: `real` in the enclosing function.
#define LAZYLIB_REAL(library, name)                 \
  static const auto real = reinterpret_cast<decltype(&::name)>(lazylib_symbol(library(), #name))

// Defines NAME, declared by the library's own header, with the parameters
// PARAMS: it passes ARGS on to the library's routine of that name.
#define LAZYLIB_CALL(library, result, name, params, args) \
  result name params {                                    \
    LAZYLIB_REAL(library, name);                          \
    return real args;                                     \
  }
