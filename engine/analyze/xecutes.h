// The row and statement executor XECUTES: runs the model's rows for the
// structural analyzer (row mode, in numbered passes) and the statements of
// CALC sections (calc mode). Besides computing values it keeps, for every
// stack entry, whether the value is known yet, records each row in the pass
// in which it becomes definable, and carries out the domain, bound, @WARN
// and CALC statements. BOUNDS stores a variable's bounds.
#ifndef TELVAR_XECUTES_H
#define TELVAR_XECUTES_H

#include <cstdint>

#include "shell/tlvcontext.h"

namespace telvar {

// The arguments of one XECUTES call that it reads and writes besides the
// code range (the order of the executor's argument list).
struct XecutesArgs {
  bool calc = false;           // calc mode
  int32_t conditionDepth = 0;  // BEGCND/ENDCND counter; the caller passes 0
  int32_t undecided = 0;       // -1 when a condition could not be decided
  int32_t *definedRows = nullptr;  // rows recorded so far (in/out)
  int32_t definition = 0;      // -1 when a row was recorded or a domain statement acted
  int32_t seenBlock = 0;       // handle: one flag word per variable, 0 between rows
  int32_t listBlock = 0;       // handle: the open row's variables
  int32_t listCount = 0;       // entries of the open row's list
  int32_t rowName = 0;         // ROWNAME operand, or the row an undecidable condition guards
  int32_t warning = 0;         // -1 when a @WARN condition could not be evaluated
  int32_t objectiveRow = 0;    // the defined-row number of an objective row
  int32_t pass = 1;            // the analysis pass
  double resultValue = 0.0;    // stack entry 1 at the exit
  int32_t resultCode = 0;      // 0, -1 a variable mark, or a failure code
};

// Runs the code from `start` to `end` (positions of the model-code block).
// A code the compiler never emits raises the internal error after printing
// "? FATAL ERROR - ILLEGAL OP CODE:" (result code 9).
void XECUTES(int32_t *work, TlvContext &t, int32_t start, int32_t end, XecutesArgs &a);

// The kind of n stack entries from kinds[0]/refs[0] merged into entry 0:
// unknown (KIND_UNKNOWN) when one of them is unknown or names a variable
// whose value is not known yet, else number; the reference becomes -1.
void UPDATETYPESTACK(const int32_t *work, const TlvContext &t, int32_t *kinds, int32_t *refs,
                     int32_t n);
// The first word of the model-code block in 4-byte words of the work array.
void UPDATEPTRS(const TlvContext &t, int32_t &offset);

// Stores the bounds (lower, upper) of variable |variable|: 0 stored, 1 a
// bound beyond the infinity value, 2 conflicting bounds (nothing stored on
// failure). Bounds only tighten once a variable has non-default bounds; the
// pair (0, -infinity) stands for a free variable.
void BOUNDS(int32_t *work, TlvContext &t, int32_t variable, double lower, double upper,
            int32_t &result);

}  // namespace telvar

#endif
