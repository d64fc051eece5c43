// Preparing the cut workspace at the node before a call of the pass loop:
// the rows' activities from the model, each row's kind and place in the
// order the separation stages walk, the columns' variable bounds and bound
// distances, and the rows through which one column bounds the others.
#pragma once

#include <cstdint>

struct BnbState;
struct CutWorkspace;

// Row kinds (in the workspace's row_ints_a): 0 nothing to separate, 1 mixed
// and continuous rows, 2 the rest, 3 variable-bound rows with one binary
// (switch rows -1, integer-switch rows 1).
// Returns 0, or 2015 when a row cannot be read from the model. *gub_rows
// and *knap_rows count the GUB and knapsack rows.
int divbandb_prepare_workspace(BnbState* state, CutWorkspace* ws, const double* x,
                               int32_t* gub_rows, int32_t* knap_rows);

// Mixed and continuous rows in which one column b bounds the others (a
// <= row with all but b positive and b negative, or the mirror, right-hand
// side 0, every lower bound at least 0) pass b's upper binary link on to
// those columns and to the row's own link word. words (m entries, may be
// null) gets b + 1 per such row, negated once the link was passed on.
void divbandb_mark_variable_bound_rows(const BnbState* state, CutWorkspace* ws, int32_t* words);
