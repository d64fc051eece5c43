// The LP presolve and postsolve as the library core sees them. They are not
// part of the library yet; until they are, a record holds only the two words
// the core reads, the presolve reduces nothing, and models are solved as
// given whatever the presolve level.
#pragma once

#include <cstdint>

struct QuorvModel;

struct PresolveRecord {
  int32_t level;      // presolve level the record was made with
  int32_t nonlinear;  // 1 when the nonlinear frame made it, 0 for the LP frame
};

// Outcomes of genpre_presolve_lp.
constexpr int32_t PRESOLVE_INFEASIBLE = -1;
constexpr int32_t PRESOLVE_UNBOUNDED = -2;
constexpr int32_t PRESOLVE_INFEASIBLE_OR_UNBOUNDED = -3;
constexpr int32_t PRESOLVE_NOTHING_REDUCED = 0;
constexpr int32_t PRESOLVE_CHILD_BUILT = 1;
constexpr int32_t PRESOLVE_SOLVED = 2;

// The arguments of one LP presolve. The LP frame asks for the start basis
// (noBasis 0), passes its IUS setting as buildOnInfeasible and sets asLp; the
// nonlinear frame passes 1, 0 and 0.
struct GenpreArgs {
  QuorvModel* model;       // the loaded model; only its presolve progress fields change
  QuorvModel** child;      // receives the reduced child model, or stays null
  PresolveRecord* record;  // zero-filled by the caller, owned and freed by it
  int32_t level;           // presolve level; its bits switch the passes, 0 runs none
  int32_t fill;            // fill limit of the elimination pass
  int32_t printLevel;      // 0 silent
  int32_t timeLimit;       // seconds from the start of the solve; below 0 none
  int32_t* status;         // receives one of the PRESOLVE_* outcomes
  int32_t noBasis;         // 0: read the model's start basis and carry it through
  int32_t buildOnInfeasible;  // build the child even when the passes found the
                              // model infeasible or unbounded after reducing it
  int32_t asLp;            // treat the model as linear (quadratic, cone and
                           // nonlinear parts ignored)
};

// Presolves args.model into a reduced child model stored in *args.child and
// fills the caller's zero-filled record with the undo data and the level;
// *args.status receives one of the PRESOLVE_* values. Returns 0 or an error
// code. Until the presolve exists it records the level and the nonlinear mark
// (set for the frame that carries no start basis), leaves *child alone and
// reports PRESOLVE_NOTHING_REDUCED.
int genpre_presolve_lp(const GenpreArgs& args);

// Maps the child's solution (or the presolve's own result when there is no
// child) back through the record into the model's solution record. Returns 0
// or an error code. Until the presolve exists no record holds anything to
// replay, so a call reports 2015 (a failed replay) and changes nothing.
int genpre_postsolve_lp(QuorvModel* child, QuorvModel* model, PresolveRecord* record,
                        int solveResult);

// Frees every array of the record and zeroes it; the record's own memory
// stays with the caller. A null record is ignored.
void mippresl_free_record(PresolveRecord* record);

// Lets the frames' handling of a presolve that settles the model be
// exercised before the presolve exists: while set (PRESOLVE_INFEASIBLE,
// PRESOLVE_UNBOUNDED or PRESOLVE_INFEASIBLE_OR_UNBOUNDED), genpre_presolve_lp
// reports that outcome instead of PRESOLVE_NOTHING_REDUCED. Any other value
// clears it.
void genpre_set_stand_in_outcome(int32_t outcome);
