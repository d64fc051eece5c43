// The matrix copy: the loaded library model read back once per generation
// as one column-wise matrix that also marks where each variable occurs
// nonlinearly, for the reports and displays; and the sensitivity ranges
// kept after a solve. All are work-array blocks of the generated model
// (ModelStore::genBlocks), released with it.
//
// Engine row numbering: row 1 is the objective, row r + 2 the library's
// row r. Row codes of the stored entries: 1 a linear objective coefficient
// (negated for a maximised objective), -1 the variable is in the objective's
// nonlinear part (value 1, -1 when maximising), r + 2 a linear coefficient
// in library row r, -(r + 2) the variable occurs nonlinearly or
// quadratically in library row r (value 1).
#ifndef TELVAR_MATRIX_H
#define TELVAR_MATRIX_H

#include <cstdint>

#include "shell/tlvcontext.h"

namespace telvar {

// ---- the eleven blocks of the matrix copy ----
inline int32_t &matrixValues(ModelStore &m) { return m.genBlocks[0]; }    // f64 per entry
inline int32_t &matrixRowCodes(ModelStore &m) { return m.genBlocks[1]; }  // i32 per entry
// i32, genVarCount + 1: first entry of column j; the last is entries + 1.
inline int32_t &matrixColStart(ModelStore &m) { return m.genBlocks[2]; }
// f64, genRowCount + 2: entry 1 the objective's constant, r + 2 row r's
// right-hand side.
inline int32_t &matrixRhs(ModelStore &m) { return m.genBlocks[3]; }
// i32, genRowCount + 2: entry 1 the sense (1 minimise, -1 maximise), r + 2
// 1 for 'L', -1 for 'G', 0 otherwise.
inline int32_t &matrixRowSense(ModelStore &m) { return m.genBlocks[4]; }
inline int32_t &matrixLower(ModelStore &m) { return m.genBlocks[5]; }  // f64 per variable
// f64 per variable: upper - lower, or the upper bound when it is infinite.
inline int32_t &matrixWidth(ModelStore &m) { return m.genBlocks[6]; }
// i32 per engine row: 1 when the row has nonlinear or quadratic terms.
inline int32_t &rowNonlinear(ModelStore &m) { return m.genBlocks[7]; }
inline int32_t &matrixSpare(ModelStore &m) { return m.genBlocks[8]; }  // kept, not filled
// i32 per variable: 1 when it occurs nonlinearly anywhere.
inline int32_t &colNonlinear(ModelStore &m) { return m.genBlocks[9]; }
// f64 per variable: its linear objective coefficient as the library holds
// it, 1.0 for a variable of the objective's nonlinear part.
inline int32_t &objCoefficient(ModelStore &m) { return m.genBlocks[10]; }
inline constexpr int32_t kMatrixBlocks = 11;

// ---- the ranges kept after a solve (f64) ----
// Per library variable: how far its objective coefficient may fall and rise.
inline int32_t &objRangeDecrease(ModelStore &m) { return m.genBlocks[11]; }
inline int32_t &objRangeIncrease(ModelStore &m) { return m.genBlocks[12]; }
// genRowCount + 1 entries in engine row numbering: entry r + 2 the range of
// library row r's right-hand side; entry 1 (the objective) unfilled.
inline int32_t &rhsRangeDecrease(ModelStore &m) { return m.genBlocks[13]; }
inline int32_t &rhsRangeIncrease(ModelStore &m) { return m.genBlocks[14]; }

// Read-only views of the same handles.
inline int32_t matrixValues(const ModelStore &m) { return m.genBlocks[0]; }
inline int32_t matrixRowCodes(const ModelStore &m) { return m.genBlocks[1]; }
inline int32_t matrixColStart(const ModelStore &m) { return m.genBlocks[2]; }
inline int32_t matrixRhs(const ModelStore &m) { return m.genBlocks[3]; }
inline int32_t matrixRowSense(const ModelStore &m) { return m.genBlocks[4]; }
inline int32_t matrixLower(const ModelStore &m) { return m.genBlocks[5]; }
inline int32_t matrixWidth(const ModelStore &m) { return m.genBlocks[6]; }
inline int32_t rowNonlinear(const ModelStore &m) { return m.genBlocks[7]; }
inline int32_t matrixSpare(const ModelStore &m) { return m.genBlocks[8]; }
inline int32_t colNonlinear(const ModelStore &m) { return m.genBlocks[9]; }
inline int32_t objCoefficient(const ModelStore &m) { return m.genBlocks[10]; }
inline int32_t objRangeDecrease(const ModelStore &m) { return m.genBlocks[11]; }
inline int32_t objRangeIncrease(const ModelStore &m) { return m.genBlocks[12]; }
inline int32_t rhsRangeDecrease(const ModelStore &m) { return m.genBlocks[13]; }
inline int32_t rhsRangeIncrease(const ModelStore &m) { return m.genBlocks[14]; }

// Reads the loaded library model into the matrix copy: result 0, 1 (the
// work array is full) or 2 (library error: errNum1 the code, messageText
// the routine). A failure leaves the blocks partly built.
void BUILDMATRIX(int32_t *work, TlvContext &t, int32_t &result);
// Resizes the nonzero arrays (and the two extra blocks, when given) to at
// least 1024 entries; result 0 or 1.
void SETBLDA(int32_t *work, TlvContext &t, int32_t size, int32_t *extraValues,
             int32_t *extraRowCodes, int32_t &result);
// Releases the eleven blocks.
void FREEMATRIX(TlvContext &t);

}  // namespace telvar

#endif
