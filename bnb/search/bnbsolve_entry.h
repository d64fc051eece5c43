// The MIP solve that QVsolveMIP hands a model to, and the internal steps of
// it that the tests reach directly: adopting the model's current MIP solution
// or its start point as the first incumbent, and the MIP presolve call, which
// a test may replace by a stand-in of its own.
#pragma once

#include <cstdint>

struct QuorvModel;
struct PresolveRecord;
struct ConflictGraph;
struct MippreArgs;

// The whole MIP solve of `model`: checks, presolve, the branch-and-bound
// search, the result mapped back and the model restored; *status (may be
// null) receives the MIP status. Returns 0 or an error code; an exception
// (memory) leaves it for the exported entry to answer.
int bnbsolve_run(QuorvModel* model, int* status);

// The model's MIP point (record status 1 or 5) becomes the first incumbent
// when it is feasible, integral and better than a set cutoff. `sense` is +1
// for a minimised objective, -1 for a maximised one. Returns 0.
int bnbsolve_adopt_current_solution(QuorvModel* model, double sense, int32_t* adopted,
                                    int32_t print_level);
// The model's start point likewise, when it beats the point the record
// holds. Returns 0 or 2001.
int bnbsolve_adopt_start_point(QuorvModel* model, double sense, int32_t* adopted,
                               int32_t print_level);

typedef int (*BnbPresolveFn)(const MippreArgs& args);
// Puts a stand-in in place of the MIP presolve (null restores it).
void bnbsolve_set_presolve_hook(BnbPresolveFn fn);
// The MIP presolve in force: the stand-in when one is set.
BnbPresolveFn bnbsolve_presolve_fn();
// The presolve level a search of `model` runs at, asked for `level`: 0 for
// a model whose rows were linearized from logical operators (their big-M
// terms accept a violation up to the delta, and the presolve's reasoning on
// them cuts off answers); every other model, with quadratic, cone or
// nonlinear terms too, is presolved at the level asked for.
int32_t bnbsolve_presolve_level(const QuorvModel* model, int32_t level);
