// Tightening of a box by minimizing and maximizing its variables over the
// relaxation. A later version fills it in; until then nothing is tightened.
#pragma once

#include <cstdint>

struct QuorvModel;
struct GopBoxStore;

// Tightens the n box variables of `box` over relaxation `relaxed`. Returns
// 0; the box is left as it is.
int var_minmax(QuorvModel* relaxed, QuorvModel* input, GopBoxStore* box, int32_t n,
               const int32_t* nonlinearFlags, const char* types, int32_t mode, int32_t mip,
               int32_t iteration, int32_t bestin, const double* incumbent);
