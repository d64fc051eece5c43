// Preparation and judgement of the local re-solves of the global search: a
// box around a reference point, a box written into a working model, a
// verified objective interval of a solution, rows that bound the objective,
// and three normalizations of column bounds.
#pragma once

#include <cstdint>

struct QuorvModel;
struct GopBoxStore;

// Kinds of re-optimization box (see gopbbman_reopt_box).
constexpr int32_t GOP_REOPT_ROOT = 0;        // the model's bounds
constexpr int32_t GOP_REOPT_AROUND = 1;      // width w around the point, within the bounds
constexpr int32_t GOP_REOPT_KEEP = 2;        // the box as it is
constexpr int32_t GOP_REOPT_SHRINK = 3;      // shrink the box around the point
constexpr int32_t GOP_REOPT_AROUND_START = 4;
constexpr int32_t GOP_REOPT_FIX_INT = 5;     // integers fixed at the point, others free
constexpr int32_t GOP_REOPT_FIX_INT_ROOT = 6;

// Builds box 0 of `box` around the reference point of model x (or of its
// root for kind 6). Returns 0.
int gopbbman_reopt_box(QuorvModel* x, GopBoxStore* box, int32_t pointFlag, double w, int32_t kind);

// Writes box 0 into working model r: bounds, start point and integrality
// (types null: the variable record's types; count >= 0 becomes its integer
// count; mode 0 keeps integer bounds, other modes round them inward). 0 or
// the first modification error.
int gopbbman_load_box(QuorvModel* r, GopBoxStore* box, const char* types, int32_t count,
                      int32_t mode);

// Objective interval at the model's chosen point (kind 2 global, 1 MIP,
// else LP), widened step by step while no row is provably violated when
// `refine` is set. Outputs optional. 0, 2001 or the evaluation error.
int gopbbman_objective_interval(QuorvModel* x, double* hi, double* lo, int32_t kind, int32_t refine);

// For flag -1: adds rows that bound the objective by `upper` and `lower`
// (sense factor s). 0 or the first error.
int gopbbman_add_objective_cuts(QuorvModel* x, double s, double upper, double lower, int32_t flag);

// Binary variables' bounds into [0, 1]; bounds from the local solver's
// infinity (1e20) on opened to the library's (1e30);
// column bounds intersected with the instruction-list bounds. Return 0.
int gopbbman_clamp_binary_bounds(QuorvModel* model);
int gopbbman_open_infinite_bounds(QuorvModel* model);
int gopbbman_intersect_model_bounds(QuorvModel* model);
