// The reduced model the MIP presolve hands to the search, built once after
// the last pass from the presolve copy (MipPresolveWork), and the forward map
// of a point of the user's columns into the reduced ones.
#pragma once

#include <cstdint>

#include "pnplib/lp/mippresl_record.h"

struct QuorvModel;
struct ObjectiveQuadAdditions;

// Outcomes of the builder (*status).
constexpr int32_t MIPPRE_BUILD_BOUNDS_ONLY = 0;  // the bounds went into the caller's model
constexpr int32_t MIPPRE_BUILD_REDUCED = 1;      // *child holds the reduced model
constexpr int32_t MIPPRE_BUILD_ALL_FIXED = 2;    // every column left: solved by presolve
constexpr int32_t MIPPRE_BUILD_OBJ_ERROR = -2;   // the fixed nonlinear objective failed

// Hands the presolve's result on. With nothing removed and bound records
// alone on the stack the tightened bounds are written into the caller's
// model, each with a bound record that gives the old one back; with every
// column removed no model is made; otherwise a reduced model is loaded (kept
// rows and columns, integer columns over [g, g + 1] shifted to [0, 1],
// priorities, column types, the start point of a nonlinear model) and the
// column map pushed last. The working arrays are compacted in place;
// col_nrows then holds each kept column's new number. With graph_out, the
// copy's conflict graph of more than 10 used slots is handed out on the
// kept binaries. Cones are carried as cone_keep says (with cone_keep null a
// model with cones is not reduced); quadratic terms are carried, those of
// removed columns folded at their fixed values into constants, right-hand
// sides, costs or linear entries, with the objective terms of additions
// merged in; rows and an objective the model's evaluation callback computes
// keep its nonlinear structure, and the reduced model's callbacks evaluate
// them through the model's own at the point the undo records give back.
// 0, 2001, 2009 (a model whose reductions cannot be carried: a shifted or
// scaled column with quadratic or cone terms, a quadratic term over a
// column removed without a value, nonlinear data without a callback, or a
// row or objective that became linear and could not be read off the model)
// or the code of a failed load.
int buildPresolvedMIPModel(QuorvModel** child, QuorvModel* model, PresolveRecord* record,
                           BbLpData* lp, BbIpData* intdata, int32_t* col_nrows, int32_t changed,
                           double* col_lower, double* col_upper, double* row_rhs, double* cost,
                           int32_t* status, MipPresolveWork* work, ConflictGraph** graph_out,
                           const int32_t* cone_keep,
                           const ObjectiveQuadAdditions* additions = nullptr);

// Maps a point of the user's columns (record->orig_cols values) through the
// undo stack into the reduced columns (record->reduced_cols values in out).
// positions (capacity entries) and work (orig_cols + n_added_slacks doubles)
// are scratch. 1 mapped; 0 the stack holds more records than positions can
// take or a record the MIP stack does not know (out is then not to be used).
int mippre_map_point_to_reduced(const PresolveRecord* record, double* out, const double* in,
                                int32_t* positions, int32_t capacity, double* work);
