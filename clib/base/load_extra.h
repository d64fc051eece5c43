// Loading the parts of a model that the linear matrix cannot express:
// quadratic terms, second-order cones, special ordered and cardinality sets,
// semicontinuous columns and the nonlinear structure of the columns. The
// loaders themselves are exported (quorv.h); this header gives the helpers
// that other model changes share with them.
#pragma once

#include <cstdint>
#include <utility>

#include "quorv.h"

// Puts the positions of each column's part of `nlpPos` (nlpColStart[j],
// nlpColLen[j] entries, `entries` in all) in ascending order with a
// counting sort over the rows they point at; the model's columns must be
// sorted, so that row order and position order agree. 0, 2001, or 2015 when
// a position lies outside its column.
int load_sort_nlp_positions(QuorvModel* model, int32_t entries);

// Comparators of the loaders' sorts: ascending integers, and pairs of
// integers ascending by their second member (ties by the first).
bool load_compare_int(int32_t a, int32_t b);
bool load_compare_pair_second(const std::pair<int32_t, int32_t>& a,
                              const std::pair<int32_t, int32_t>& b);
