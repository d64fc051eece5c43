// The library's random generator: state × 214013 + 2531011 modulo 2^32, each
// draw yielding bits 16 to 30 of the new state (0 to 32767). The state belongs
// to the calling thread, so solves on one thread repeat exactly whatever other
// threads do. A thread starts with seed 1.
#pragma once

#include <cstdint>

constexpr int QV_RAND_MAX = 32767;

void qv_srand(uint32_t seed);
int qv_rand();
