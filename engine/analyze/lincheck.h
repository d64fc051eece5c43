// The linearity check: runs a generated row's code once, symbolically, and
// answers whether the row is linear in one variable (the target) with a
// usable coefficient and no other unknown variable, so that the analyzer
// may solve the row for it.
#ifndef TELVAR_LINCHECK_H
#define TELVAR_LINCHECK_H

#include <cstdint>

#include "shell/tlvcontext.h"

namespace telvar {

// Linearity kinds of a symbolic stack entry.
inline constexpr int32_t LIN_CONSTANT = 1;   // a known number (value)
inline constexpr int32_t LIN_OTHER = 2;      // depends on unknowns other than the target
inline constexpr int32_t LIN_TARGET = 3;     // value + coefficient * target
inline constexpr int32_t LIN_MIXED = 4;      // target and other unknowns together
inline constexpr int32_t LIN_NONLINEAR = 5;  // nonlinear in the target
inline constexpr int32_t LIN_UNDEFINED = 6;  // a bad subscript, or undefined on constants

// The class of generated row `row` in variable `target`: 0 linear with a
// coefficient of magnitude 1e-30 or more; 1 the target with other unknowns;
// 2 a malformed stack, an undecidable condition or a set without members;
// 3 nonlinear (or a loop condition on the target); 4 the target does not
// occur; 5 undefined; 11 a limit of the stack, loops or index values. An
// instruction that cannot occur in a row raises the internal error.
// top, when given, receives the final entry 1 (kind, value, coefficient)
// of a run that reached the row's end.
struct LincheckEntry {
  int32_t kind = 0;
  double value = 0.0, coefficient = 0.0;
};
void XECUTE_LINCHECK(int32_t *work, TlvContext &t, int32_t row, int32_t target,
                     int32_t &result, LincheckEntry *top = nullptr);

// The largest of the top n kinds (ending at kinds[count], 1-based), raised
// from 3 to 4 when one of them is 2; targetFlag true for 3, 4 and 5. A kind
// above 6 raises the internal error ("CORRUPT SYMBOLIC STACK").
int32_t CHECK_SYMBOLIC_STACK(int32_t n, const int32_t *kinds, int32_t count, int32_t &largest,
                             bool &targetFlag);

}  // namespace telvar

#endif
