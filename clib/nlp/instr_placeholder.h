// What the library core needs of the instruction lists and of the nonlinear
// local solve before those parts exist: the release of the nonlinear
// solver's restart work (the release of the instruction data is in
// instr_data.h). The finite-difference derivatives behind the evaluation
// trampoline are in clib/nlpsolve/nlp_fd.h. The slacks and the objective
// at a point are evaluated in clib/nlpsolve/nlp_point_eval.h.
#pragma once

#include <cstdint>

#include "clib/nlpsolve/nlp_fd.h"
#include "clib/nlpsolve/nlp_point_eval.h"
#include "instr_data.h"

struct QuorvModel;
struct InstructionData;

// Frees the restart work array that the model keeps for the nonlinear solver
// and clears its size and restart flag. Safe on any model.
void conopt_release_work(QuorvModel* model);
