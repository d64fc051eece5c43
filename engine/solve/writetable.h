// @TABLE output: an attribute of a set, or the set itself, printed as a
// two-dimensional table (some index positions down, the others across).
#ifndef TELVAR_WRITETABLE_H
#define TELVAR_WRITETABLE_H

#include <cstdint>

#include "shell/tlvcontext.h"

namespace telvar {

// Prints attribute a of set s (a = 0: the set, an "X" per member) with
// index position order[j] shown in place j; the last nh places go across.
// Result 0; 1 more than 16 index positions (errNum1 := 16); 2 not even one
// column fits in the line length.
void WRITETABLE(int32_t *work, TlvContext &t, int32_t s, int32_t a, const int32_t *order, int32_t nh,
                int32_t stream, int32_t &result);
// One odometer step over places 1..d (arrays 1-based); false when every
// place was at its size and the tuple wrapped to all ones.
bool INCREMENTTUPLE(int32_t *cur, const int32_t *size, int32_t d);
// k odometer steps at once; false when the count runs past the last tuple.
bool INCREMENTTUPLEBY(int32_t *cur, const int32_t *size, int32_t d, int64_t k);
// The longest member name of primitive set p.
int32_t GETMAXPRIMSETNAMELENGTH(int32_t *work, TlvContext &t, int32_t p);
// The longest "%.8g" text of attribute a's values over the members of s.
int32_t GETATTRMAXTEXTLEN(int32_t *work, TlvContext &t, int32_t s, int32_t a);

}  // namespace telvar

#endif
