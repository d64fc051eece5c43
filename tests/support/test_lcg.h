// The library's generator formula (state * 214013 + 2531011 modulo 2^32,
// bits 16 to 30) for seeded test and benchmark models, kept apart from the
// library's own per-thread state so that making a model never shifts a
// solve's draws.
#pragma once

#include <cstdint>

namespace testlcg {

struct Lcg {
  uint32_t state;
  int next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7fff);
  }
  int in(int lo, int hi) { return lo + next() % (hi - lo + 1); }
  bool chance(int percent) { return next() % 100 < percent; }
};

}  // namespace testlcg
