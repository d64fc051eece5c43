// Basis identification after the interior-point method: an advanced basis
// chosen from the interior point, then the library's own simplex from that
// basis on a working copy of the task's LP until it is optimal.
#pragma once

#include <cstdint>

#include "clib/dazor/ipm_lp.h"

struct KitTask;

// Fills `bas` from the interior solution `itr` of the task. Returns 0, 4005
// when the progress function stopped it, 4001 when `secondsLeft` (negative:
// no limit) ran out first, 1051 without memory; the number of simplex pivots
// goes to *pivots.
int ipm_crossover(KitTask* task, const KitSolution& itr, KitSolution* bas, int32_t* pivots,
                  double secondsLeft = -1.0);

// The basis the interior point suggests: per variable (the columns, then the
// rows' slacks) 1 when it is basic. Variables are taken in the order of how
// far they lie from their bounds against the size of their duals (free rows
// first), each only when it keeps the chosen columns independent, until
// every row has one.
std::vector<char> ipm_pick_basis(const KitLp& lp, const KitSolution& itr);
