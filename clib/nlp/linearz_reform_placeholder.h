// Stand-ins for the algebraic row reformulation, which the library does not
// have yet. Each answers 2033 without instruction lists and 2029 ("not
// available") otherwise, and changes nothing.
#pragma once

#include <cstdint>

struct QuorvModel;

// Reports in *changed (may be null) whether the reformulation would change
// a row: not available.
int linearz_reform_rows(QuorvModel* model, int32_t* changed);
