// Removing rows, columns, cones, sets, semicontinuous marks and quadratic
// terms from a loaded model (the exports QVdeleteConstraints,
// QVdeleteVariables, QVdeleteCones, QVdeleteSETS, QVdeleteSemiContVars and
// QVdeleteQCterms in quorv.h).
//
// What remains is renumbered so that every index stored in the model -
// matrix, names, quadratic terms, nonlinear positions, cones, sets, the
// semicontinuous list, instruction lists, solution statuses - follows the
// new numbering: the k-th surviving row (column, cone, set) gets index k.
#pragma once

#include <cstdint>

struct QuorvModel;

// The bodies of QVdeleteCones and QVdeleteSETS, also run by the column
// deletion for the cones and sets that it empties. Indices outside the
// model's cones (sets) and repeats are skipped. 0, 2010 or 2001.
int delparts_delete_cones(QuorvModel* model, int32_t count, const int32_t* cones);
int delparts_delete_sets(QuorvModel* model, int32_t count, const int32_t* sets);
