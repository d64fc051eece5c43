// The library's random generator, kept per thread so that a solve draws the
// same sequence whatever other threads of the process do.
#include "rng.h"

namespace {

thread_local uint32_t t_state = 1;

}  // namespace

void qv_srand(uint32_t seed) { t_state = seed; }

int qv_rand() {
  // Unsigned arithmetic wraps modulo 2^32 as the generator requires.
  t_state = t_state * 214013u + 2531011u;
  return static_cast<int>((t_state >> 16) & 0x7fffu);
}
