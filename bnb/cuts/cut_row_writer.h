// Rewrites a sparse cut row in place: entries are written from the front
// while later ones are still read, and a structural column that comes up
// again adds into the entry it already has (its position is kept, 1-based,
// in a column map that is 0 everywhere outside the rewrite).
#pragma once

#include <cstdint>

struct CutRowWriter {
  int32_t* index;
  double* coef;
  int32_t* pos_map;  // n entries, 0 on entry and again after release()
  int32_t n;         // columns below n are structural and mapped
  int32_t out = 0;   // entries written

  void add(int32_t j, double value) {
    if (j < n && pos_map[j] > 0) {
      coef[pos_map[j] - 1] += value;
      return;
    }
    index[out] = j;
    coef[out] = value;
    if (j < n) pos_map[j] = out + 1;
    ++out;
  }

  // Clears the map entries of the written columns.
  void release() const {
    for (int32_t i = 0; i < out; ++i)
      if (index[i] < n) pos_map[index[i]] = 0;
  }
};
