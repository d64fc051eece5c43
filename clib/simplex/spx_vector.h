// The simplex's vector record: the form in which right-hand sides, entering
// columns, pivot rows and solve results travel between the simplex and its
// LU factor.
//
// count > 0: a sparse vector; index[0..count) lists its positions, each once,
//            and value[k] is the entry at index[k].
// count = 0: the zero vector.
// count = -1: dense; value[i] is the entry at position i for all m positions.
//
// FTRAN and BTRAN exchange the arrays of their input and output records to
// save copies, so every record handed to a solve owns index and value arrays
// of m entries.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

struct SpxVector {
  int32_t count;
  int32_t* index;
  double* value;
};

constexpr int32_t SPX_VECTOR_DENSE = -1;

// Gives the record index and value arrays of m entries each (zeroed) and
// count 0. Returns 0, or 2001 with the record left empty.
int spx_vector_init(SpxVector* v, int32_t m);

// Releases the record's arrays and empties it; an empty record is ignored.
void spx_vector_release(SpxVector* v);

// Exchanges two records: count, index array and value array move together.
inline void spx_vector_swap(SpxVector* a, SpxVector* b) { std::swap(*a, *b); }

// Positions of a dense array listed at a time by spx_for_each_kept.
constexpr int32_t SPX_DENSE_STRETCH = 256;

// Calls f(i) for each i in [0, n) that keep(i) accepts, by increasing i. The
// positions are listed a stretch at a time without branches first (keep
// should decide without branches too): where the accepted positions lie at
// random, as the nonzeros of a dense pivot row or column or the infeasible
// rows do, testing them one by one before the work costs a misprediction
// every few entries.
template <typename Keep, typename F>
inline void spx_for_each_kept(int32_t n, Keep keep, F f) {
  int32_t listed[SPX_DENSE_STRETCH];
  for (int32_t start = 0; start < n; start += SPX_DENSE_STRETCH) {
    const int32_t end = std::min(n, start + SPX_DENSE_STRETCH);
    int32_t count = 0;
    for (int32_t i = start; i < end; ++i) {
      listed[count] = i;
      count += static_cast<int32_t>(keep(i));
    }
    for (int32_t k = 0; k < count; ++k) f(listed[k]);
  }
}
