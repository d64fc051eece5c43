// The library's generator for the benchmarks' generated models: state *
// 214013 + 2531011, bits 16 to 30, so that every run builds the same models.
#pragma once

#include <cstdint>

struct BenchRng {
  uint32_t state = 1;
  int next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7fff);
  }
  int below(int n) { return static_cast<int>((static_cast<int64_t>(next()) << 15 | next()) % n); }
};
