// The passes of the LP presolve as its entry and pass loop call them. Every
// pass returns one of the PASS_* results (mippresl_record.h) or a negative
// value (-1 infeasible, -2 unbounded).
#pragma once

#include <cstdint>
#include <vector>

#include "clib/base/timer.h"
#include "pnplib/lp/genpre.h"

struct QuorvModel;

// What the passes share besides the work state: the counts the log prints,
// the scratch arrays and the log and progress settings.
struct PassEnv {
  QuorvModel* model;
  PresolveCounts* counts;
  double* point;  // scratch doubles
  int32_t* list;  // scratch ints
  int32_t printLevel;
  int32_t timeLimit;
  Timestamp start;
};

// Writes one line of the presolve log, updates the model's progress fields
// and runs the progress check: 0, 4 or 5.
int genpre_pass_log(PassEnv* env, const char* label, int32_t flag, int32_t timeLimit);

// Explicit slack columns: every live linear inequality row becomes an
// equality with a slack column of its own; after the passes, slack columns
// that are still plain slacks fold back into their rows.
int genpre_add_slack_columns(LpPresolveWork* work, PresolveRecord* record, PresolveCounts* counts);
int genpre_fold_slack_columns(LpPresolveWork* work, PresolveRecord* record, PresolveCounts* counts);
// One inequality row (a nonlinear row turned linear) gets its slack column:
// 1 done or nothing to do (a removed row or an equality), 0 no room for a
// further column, 3 out of memory.
int genpre_add_row_slack_column(LpPresolveWork* work, PresolveRecord* record,
                                PresolveCounts* counts, int32_t row);

// The "sp1" sweeps over the rows and over the columns.
int genpre_reduce_rows(LpPresolveWork* work, PresolveRecord* record, PassEnv* env, int firstSweep,
                       int rowTestsOnly, int allowDoubletons);
int genpre_reduce_columns(LpPresolveWork* work, PresolveRecord* record, PassEnv* env,
                          int firstSweep);

// The "spb" bound pass and the driver that alternates it with the sweeps.
int genpre_tighten_bounds(LpPresolveWork* work, PresolveRecord* record, PassEnv* env);
int genpre_fix_forcing_rows(LpPresolveWork* work, PresolveRecord* record, PassEnv* env);
int genpre_singleton_passes(LpPresolveWork* work, PresolveRecord* record, PassEnv* env,
                            int32_t* changed, int32_t* stopCode, int allowDoubletons,
                            int rowsOnly);

// The pass loop.
int genpre_run_passes(LpPresolveWork* work, PresolveRecord* record, PassEnv* env, int32_t fill,
                      int32_t* reducedAny);

// The dual-bound ("sdb"), duplicate-row ("drp"), duplicate-column ("dcp")
// and elimination ("eli") steps, and the parallel column singletons of one
// row that the sp1 row sweep hands on.
int genpre_dual_bounds(LpPresolveWork* work, PresolveRecord* record, PassEnv* env);
int genpre_find_duplicate_rows(LpPresolveWork* work, PresolveRecord* record, PassEnv* env);
int genpre_find_duplicate_columns(LpPresolveWork* work, PresolveRecord* record, PassEnv* env);
int eliminateColumns(LpPresolveWork* work, PresolveRecord* record, PassEnv* env, int32_t mode,
                     int32_t fillLimit, int32_t* error);
int genpre_merge_singleton_columns(LpPresolveWork* work, PresolveRecord* record,
                                   PresolveCounts* counts, int32_t count, int32_t* columns);
// One group of duplicate columns (the list is copied into `second` in pair
// order): 0 or 1, -2, 3, or a result of the single-column step.
int genpre_reduce_duplicate_column_group(LpPresolveWork* work, PresolveRecord* record,
                                         PresolveCounts* counts, int32_t size,
                                         const int32_t* group, int32_t* second);
// c0*x0 + c1*x1 = d under the current bounds: 2 both values determined (z0,
// z1), -1 no point, 0 otherwise.
int genpre_analyse_doubleton(LpPresolveWork* work, const LpParamBlock* params, int32_t x0,
                             int32_t x1, double c0, double c1, double d, double* z0, double* z1);

// The reduced-model builder: outcome 0 nothing removed, 1 child built, 2
// every column removed. Returns 0 or an error code.
int genpre_build_reduced_model(PresolveRecord* record, QuorvModel* model, QuorvModel** child,
                               LpPresolveWork* work, int32_t* outcome, int32_t asLp,
                               const QuadTermList* extraTerms);

// The "spq" step: continuous implied-free column singletons of a linear
// equality row that enter the quadratic objective through exactly one cross
// term are substituted out through their row; their cross term becomes new
// objective terms in `terms`. 0 nothing done, 1 columns eliminated, 3 out of
// memory while recording.
int genpre_substitute_quadratic_singletons(LpPresolveWork* work, QuorvModel* model,
                                           PresolveCounts* counts, PresolveRecord* record,
                                           int32_t* list, double* point, QuadTermList* terms);
// Groups the list by first column (groups in order of first occurrence,
// terms in order within a group) and sums terms of the same pair into the
// first of them, dropping terms left at 0 when a merge happened. 1 done, 0
// when its scratch could not be had. n is the copy's column count.
int genpre_normalize_quad_terms(QuadTermList* terms, int32_t n);
// Merges the extra objective terms into a reduced model's quadratic terms
// (objective terms first): columns renumbered through colMap (negative for a
// removed column); a term of an existing pair adds to it, any other becomes a
// new objective term behind the objective's. 1 merged, 0 when an extra term
// names a removed column (nothing merged).
int genpre_merge_extra_objective_terms(std::vector<int>* rows, std::vector<int>* cols1,
                                       std::vector<int>* cols2, std::vector<double>* values,
                                       const QuadTermList* terms, const int32_t* colMap);
// What a reduced model takes over from the model it stands for: the owner
// and iteration counters, the progress, log and MIP callbacks, the objective
// print multiplier and the LP, MIP, nonlinear and global parameter blocks.
void genpre_inherit_model_settings(QuorvModel* reduced, QuorvModel* model);

// Calls the test hook (genpre_set_pass_hook) after a pass.
void genpre_after_pass(const LpPresolveWork* work, const char* label);

// Both matrix copies in step: removed rows, columns and zero entries leave
// the column-wise matrix, the row-wise copy is rebuilt from it, and every
// column lists its rows in ascending order.
void genpre_refresh_matrices(LpPresolveWork* work);
