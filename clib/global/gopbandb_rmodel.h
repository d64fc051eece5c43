// The short-lived re-optimization model Rmodel of a call: its preparation,
// the re-solve over a box, the candidate's measures, the incumbent taken
// from it, and the settings of the caller's model and Om switched for one
// more round of local searches. Shared by the presolving step before the
// box loop and the local search in a box.
#pragma once

#include <cstdint>

#include "clib/global/gopbbman_reoptimize.h"

struct GopRunState;
struct GopBoxStore;
struct QuorvModel;

// A fresh Rmodel built from `source` with the load code, given the
// remaining iterations and time of the run and silent sub-solvers. 0 or the
// build's code.
int gopbandb_prepare_rmodel(GopRunState* s, QuorvModel* source, int32_t loadCode);

// The settings of the searches that run Rmodel as a whole (the feasible-,
// relaxed-, good- and narrow-solution searches): the caller's MIP time
// limit, and its print level less the log bit.
void gopbandb_search_settings(GopRunState* s, QuorvModel* r);

// The run's counters, for the re-optimizations to add their sub-solves to.
GopReoptCounters gopbandb_reopt_counters(GopRunState* s);

// gopbbman_reoptimize on Rmodel over `box` in `mode` with the run's
// counters and the caller's bounds; flg_nonc_sol takes its verdict and
// *slot the point's objective in minimization form. 0 or the re-solve's
// code.
int gopbandb_reopt(GopRunState* s, GopBoxStore* box, double* slot, int32_t intFlag,
                   int32_t mode, int32_t nearFloor = 0);

// The primal infeasibility of a model's answer (its MIP record when `mip`),
// 1e30 when it has none.
double gopbandb_answer_infeasibility(const QuorvModel* m, int32_t mip);

// The largest coordinate of a model's final answer, 0 without one.
double gopbandb_largest_answer_coordinate(const QuorvModel* r);

// The incumbent takes Rmodel's point (its MIP record when `mip`); the
// caller's records take Rmodel's answer when the run stores it (always in
// optimization modes, once the equations hold in equation solving), with a
// solve's "optimal" turned into the local optimum it is; GOPstatus and the
// caller's global record follow. 0 or the first failing code.
int gopbandb_store_incumbent(GopRunState* s, int32_t mip);

// The optimal status of working model w's local solve lowered to feasible
// when its point rests on a bound of w narrower than the caller's (a box,
// a reduced bound): it is an optimum of the narrower model only.
void gopbandb_keep_caller_optimality(GopRunState* s, QuorvModel* w);

// A setting of the caller's model and Om switched for one round and put
// back after it.
struct GopSwitched {
  int id = 0;
  bool isDouble = false;
  double im = 0.0, om = 0.0;  // the values saved before the switch
};
void gopbandb_switch_save(GopRunState* s, GopSwitched* w);
void gopbandb_switch_put(GopRunState* s, const GopSwitched& w, double im, double om);
// Om's solver work areas and answers freed before a round with a switched
// setting.
void gopbandb_fresh_om(GopRunState* s);

// Whether the objective can move little (equation solving, or an objective
// variable whose bounds are narrow): the retries with switched settings
// then run even without a point.
bool gopbandb_objective_range_flag(GopRunState* s);

// QVsolveMIP of Om with the root's record lent to it, counted, its
// iterations and branches added to the run's totals. The solve's code.
int gopbandb_solve_om_mip(GopRunState* s);

// The local solve of model r without the nonlinear presolve (put back
// after), counted, its iterations added to the run's totals. The code.
int gopbandb_solve_without_nlp_presolve(GopRunState* s, QuorvModel* r);

// Which of Rmodel's records holds its point: the MIP record when `mip` and
// it has one; else the LP record (a re-solve whose box fixed every integer
// may be a continuous one, its point whole where it must be).
int32_t gopbandb_rmodel_point(const GopRunState* s, int32_t mip);
