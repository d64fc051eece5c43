// The generated model as scalar instruction lists: the whole model at once
// for the instruction-list load (SCALARIZEMODEL), or one row at a time
// through the library's row-wise input for a model declared linear
// (GENLPROWBYROW). Both read the generated rows in the analyzer's order,
// after the fixing rows: the objective first, then the constraints.
//
// A model without constraints or without library variables gets a
// placeholder: one more variable (the last, 'C', 0 to +infinity) and one
// more constraint that fixes it at 0 (extraVarCount 1). A model without
// objective minimises the constant 0.
#ifndef TELVAR_SCALARIZE_H
#define TELVAR_SCALARIZE_H

#include <cstdint>

#include "shell/tlvcontext.h"

namespace telvar {

// Result codes of SCALARIZEMODEL: those of EXEC (2 to 6; 6 also for any
// memory shortage here), and:
inline constexpr int32_t kScalarInterrupted = 8;  // user interrupt or iteration limit
inline constexpr int32_t kScalarTimeLimit = 9;

// Result codes of GENLPROWBYROW: those of EXEC (2 to 6), and:
inline constexpr int32_t kRowLoadLibraryError = 7;  // errNum1 the code, messageText the routine
inline constexpr int32_t kRowLoadNonlinear = 8;     // messageText the row's name
inline constexpr int32_t kRowLoadInterrupted = 9;
inline constexpr int32_t kRowLoadTimeLimit = 10;
inline constexpr int32_t kRowLoadIterationLimit = 11;

// The library's answer to a row that is not linear.
inline constexpr int32_t kLibNotLinear = 2054;
// The row-wise loader trims the word list back to this many words.
inline constexpr int32_t kRowWordsKept = 1000000;

// Translates generated row `row` (EXEC) with its index values: for a named
// row only the second half of its index words (the first half serves its
// name).
void SCALARIZE_ROW(int32_t *work, TlvContext &t, int32_t row, int32_t &result);

// Builds the lists of the whole model; on failure they are released.
void SCALARIZEMODEL(int32_t *work, TlvContext &t, int32_t &result);

// Loads the model into the library model row by row as a linear model;
// the lists are released at the end in every case.
void GENLPROWBYROW(int32_t *work, TlvContext &t, int32_t &result);

// Moves the objective to the first generation position after the fixing
// rows (positionToRow and rowToPosition).
void moveObjectiveFirst(int32_t *work, TlvContext &t);
// Library constraints before any placeholder: the generated rows after the
// fixing rows, less the objective.
int32_t libraryConstraintCount(const TlvContext &t);

}  // namespace telvar

#endif
