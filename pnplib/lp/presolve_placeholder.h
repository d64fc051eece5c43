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

// Presolves `model` into a reduced child model stored in *child and fills the
// caller's zero-filled record with the undo data and the level; *outcome
// receives one of the PRESOLVE_* values. Returns 0 or an error code. Until
// the presolve exists it records the level and the nonlinear mark, leaves
// *child alone and reports PRESOLVE_NOTHING_REDUCED.
int genpre_presolve_lp(QuorvModel* model, QuorvModel** child, PresolveRecord* record,
                       int32_t level, int32_t elimFill, int32_t printLevel, int32_t timeLimit,
                       int32_t* outcome, int32_t nonlinear, int32_t reserved1, int32_t reserved2,
                       int32_t iusFlag, int32_t finalFlag);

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
