// Row classification of the loaders: one row's list is evaluated in the
// interpreter's analysis kind, and its constant, its linear coefficients and
// the columns that enter it nonlinearly are appended to the classification
// lists of the instruction data. The terms are later grouped by column into
// the column-wise objective and matrix that the LP load takes.
//
// Term lists while rows are classified (counts objTermCount, conEntryCount):
//   objective  objColumn (column), objValue, objNonlinear
//   matrix     conRow (row), conValue, conNonlinear, and conColStart holding
//              the column of each entry; the grouping turns conColStart into
//              the column starts.
// objRowIndex / conRowIndex give each row's first term. A nonlinear term has
// coefficient 0 and flag 1. nonlinearSeen marks a column the first time it
// is found nonlinear, with the key of that row (objective row r: -(r + 1),
// constraint row r: r + 1) so that the row's terms can be taken back.
#pragma once

#include <cstdint>

#include "instr_data.h"

struct QuorvModel;

// List selectors of the two row families.
inline constexpr int32_t LOADNLP_LIST_OBJECTIVE = 0;
inline constexpr int32_t LOADNLP_LIST_CONSTRAINTS = 1;

// Classifies row `row` of the list: the progress check at location 8 before
// the row, the analysis-kind evaluation at the variables' start values, minus
// the constant into `rhs` (constraints) or `objConstant` (objective), one term
// per column met, the quadratic form of a row classed quadratic while
// `collectQuadratic` is set (appended to the quadratic term lists), the
// implied integer column of an 'E' row while QV_IPARAM_NLP_CONVEXRELAX is -1,
// the load statistics, `loadProgress` set to progressAfter and the forced
// progress check at location 8 after the row. The progress checks and
// statistics are skipped while the model is inside a solve. The row's list
// must be in place in its buffer and the instruction lists marked loaded.
// 0, 2023, 2001, or the interpreter's code (11, 2058 and 2065 record the row
// in `errorRow`: -1 the objective, i constraint i).
int loadnlp_classify_row(QuorvModel* model, int32_t list, int32_t row, double progressAfter);

// Takes back every term of the list appended from firstTerm on by the last
// classified row `row`: the term count, the nonlinear count, the columns the
// row marked in nonlinearSeen and, unless the model is inside a solve, the
// load statistics. The row's slot itself is left to the caller.
void loadnlp_drop_row_terms(QuorvModel* model, int32_t list, int32_t row, int32_t firstTerm);

// Groups `count` terms by column in place: keys[k] is the column of term k
// (0 .. n - 1); rows, values and flags (rows may be null) move with their
// keys, so that afterwards the terms of column j are keys-ordered at
// starts[j] .. starts[j + 1] - 1. starts (n + 1 entries) gets the running
// start of every column, -1 for a column without terms when every column
// before it has none too; starts[n] is count. cursor is work room of n + 1
// entries. The keys array may be the starts array: its keys are used up
// before the starts are written (it must then hold max(count, n + 1)).
// 0, or 2015 for a key outside the columns.
int loadnlp_group_by_column(int32_t n, int32_t count, int32_t* keys, int32_t* rows,
                            double* values, int32_t* flags, int32_t* starts, int32_t* cursor);

// The linear parts that the loads and the row-wise input collect, grouped by
// column: the objective terms into objColStart with the dense objective in
// objDense, the matrix entries into conColStart (which turns from the
// entries' columns into the column starts). Nonlinear terms keep their place
// with the value 0. 0, 2001 or 2015.
int loadnlp_group_objective(InstructionData* d, int32_t n);
int loadnlp_group_matrix(InstructionData* d, int32_t n);

// The model's coefficient statistics (QV_DINFO_INST_VAL_MIN_COEF to
// QV_IINFO_INST_CONNDX_MAX_COEF) over the linear coefficients that the
// grouping left: the smallest and the largest nonzero magnitude, each with
// its column and its row (-1 for the objective); the first one met, in the
// objective and then column by column, keeps a tie. starts are the column
// starts of the LP load. Without a coefficient the values stay 1e30 and
// -1e30 and the indices -1.
void loadnlp_coefficient_statistics(QuorvModel* model, const int32_t* starts);
