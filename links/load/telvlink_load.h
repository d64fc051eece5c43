// What the engine's routines that load its link libraries on first use
// share (telvxl3_load.cpp, telvdb3_load.cpp). Included before the link's
// own header: the engine's routines of the link's names stay hidden in the
// engine library, never exports of it.
#pragma once

#include "data/telvlink.h"
#undef TELVLINK_API
#define TELVLINK_API __attribute__((visibility("hidden")))

#include "clib/load/lazylib.h"

// FUNCTION() loads the link library FILE from the engine library's own
// folder on its first call.
#define TELVLINK_LIBRARY(function, file)                                                        \
  void* function() {                                                                           \
    static void* const library =                                                               \
        lazylib_open(lazylib_beside(reinterpret_cast<const void*>(&function), file));          \
    return library;                                                                            \
  }
