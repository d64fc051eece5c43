// The MIP presolve as the search sees it. The presolve itself is not part of
// the library yet: it reduces nothing, builds no conflict graph and leaves an
// empty record, and postsolve maps a point onto itself. The measures of a
// point's feasibility are the real ones, for linear models.
#pragma once

#include <cstdint>

struct QuorvModel;
struct PresolveRecord;
struct ConflictGraph;

// Presolves `model`; *reduced receives a reduced model or stays null, *status
// one of the outcome codes (0: model unchanged). Returns 0 or an error code.
int mippre_presolve_mip(QuorvModel* model, QuorvModel** reduced, PresolveRecord* record,
                        int32_t level, int32_t elim_fill, int32_t print_level,
                        int32_t time_limit, int32_t* status, int32_t use_cutoff,
                        double cutoff, int32_t reserved, ConflictGraph** graph, int32_t flag1,
                        int32_t flag2);
// Maps a point of the presolved model into the user's columns. With `in`
// null the point is mapped in place in `out`. Returns 0 or an error code
// (also stored in *err when given).
int mippre_postsolve_point(PresolveRecord* record, QuorvModel* user_model, double* out,
                           const double* in, int* err);
// Largest bound and row violation (*pfeas) and distance of an integer column
// from the nearest integer (*intfeas) of the model's MIP point. 0, or an
// error code when the model's rows cannot be evaluated.
int mippre_solution_infeasibilities(QuorvModel* model, const double* x, double* pfeas,
                                    double* intfeas);
// The same row violation over the model itself.
double mippre_max_row_violation_model(QuorvModel* model, const double* slacks);
