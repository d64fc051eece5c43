// The generation driver: turns the compiled and executed model into the
// library's model. It empties the library model, runs the structural
// analyzer (STRUCK), puts the parameters after the library variables, passes
// the options, loads the rows (row by row as a linear model when the option
// LINEAR is 1 or more, else as instruction lists) and gathers the model's
// statistics, class and matrix copy for the host and the reports.
//
// After a successful generation the context holds: positionToVar /
// varToPosition with the fixedVarCount fixed variables first, then the
// explicitVarCount library variables, then the parameters; the generated
// rows in positionToRow / rowToPosition order (fixing rows first, then the
// objective, then the constraints); each row's variable list cut down to its
// fixed variables; extraVarCount (the placeholder row and variable);
// genHasObjective; the statistics genVarCount, genRowCount (objective
// included), genNonzeros, genIntegerCount, genNonlinearNonzeros,
// genNonlinearRows, genNonlinearVars, genQuadNonzeros, genModelClass,
// genRowDigits, genVarDigits; the library-row map (scalar.rowMap) and the
// matrix copy (matrix.h). The scalar lists stay after an instruction-list
// load until the next generation.
#ifndef TELVAR_GENERATE_H
#define TELVAR_GENERATE_H

#include <cstdint>

#include "shell/tlvcontext.h"

namespace telvar {

// True (-1) when the model was generated and loaded, false (0) after one
// numbered message was reported. submodelCount 0 generates the whole model;
// otherwise the listed submodels (a CALC section's @SOLVE).
int32_t GENERATE(int32_t *work, TlvContext &t, int32_t submodelCount,
                 const int32_t *submodelList);

// Reports (message 146) up to three member names of the data's primitive
// sets that are also names of the model; generation goes on.
void CHKDUP(int32_t *work, TlvContext &t);

// The model class of the generated model: 1 to 3 linear, 4 to 6 with
// quadratic terms, 7 to 9 otherwise nonlinear; within each, continuous,
// all integer, mixed.
int32_t modelClass(int32_t nonlinearNonzeros, int32_t quadraticNonzeros, int32_t integers,
                   int32_t variables);

}  // namespace telvar

#endif
