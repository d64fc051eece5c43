// The border between the C interface and the library's C++ code: no
// exception may cross it, so every exported call runs its body through
// api_guarded.
#pragma once

#include <new>

#include "clib/base/qverr.h"

// Runs body() and returns its code; a failed allocation becomes 2001 and any
// other exception the internal-error code.
template <typename F>
int api_guarded(F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  } catch (...) {
    return QVERR_INTERNAL;
  }
}
