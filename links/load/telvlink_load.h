// What the engine's routines that load its link libraries on first use
// share (telvxl3_load.cpp, telvdb3_load.cpp). Included before the link's
// own header: the engine's routines of the link's names stay hidden in the
// engine library, never exports of it.
//
// A link library that cannot be loaded fails the link as the link fails
// when it cannot be made, with the loader's words shown (each file says
// how), and the engine goes on with its own message of a failed link.
#pragma once

#include "data/telvlink.h"
#undef TELVLINK_API
#define TELVLINK_API __attribute__((visibility("hidden")))

#include "clib/load/lazylib.h"

// LIB, the link library FILE in the engine library's own folder.
#define TELVLINK_LIBRARY(lib, file)                                                   \
  std::string lib##_where() {                                                        \
    return lazylib_beside(reinterpret_cast<const void*>(&lib##_where), file);        \
  }                                                                                  \
  LazyLib lib{lib##_where};
