// The sub-MIP restart: the search gives up its own tree and solves the
// working model, at the current node's bounds, from scratch as a fresh MIP
// that takes over the parent's incumbent, bound and counters.
// (bnbheu_submip_heuristic itself is declared with the search's
// neighbours, ../search/mip_neighbours.h.)
#pragma once

#include <cstdint>

struct BnbState;
struct QuorvModel;

// The heuristic level of the fresh solve from the parent's level h0 and the
// relative gap rel of the incumbent (or cutoff) to the best bound; `nested`
// is 1 when the parent is itself a heuristic sub-MIP tied loosely to its
// own parent (hand-down mode at most 1). h0 at most 1 stays.
int32_t bnbheu_submip_restart_level(int32_t h0, double rel, int32_t nested);

// The stop reason the parent takes for the fresh solve's code, and the code
// it returns: time, interrupt, iteration and branch limits, memory and
// internal failures are handed on with their reasons; any other failure
// leaves the search unfinished (reason 3) and returns 0, so that it is
// never read as a finished search.
int bnbheu_submip_restart_code(int r, int32_t* reason);

// Called by the fresh solve for every incumbent it takes: hands the point
// to the parent's user MIP callback (data is the parent state), mapped
// back into the user's columns when the parent searches a presolved copy.
// 0 when the parent has no callback, else the callback's answer.
int bnbheu_submip_incumbent_callback(QuorvModel* model, void* state, double objective,
                                     double* x);
