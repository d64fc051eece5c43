// Calls that reach into a model's solver state: the release of solver work
// areas, compaction of the column store and the infeasibility of a MIP point
// (exports in quorv.h), and the drop routines with which every change of a
// model discards derived data.
#pragma once

struct QuorvModel;

// Releases what the solve frame keeps on the model (its presolved child and
// the undo record), through the frame's own release. Every change of rows,
// columns, coefficients or bounds calls it: the child and the record
// describe the model as it was.
void advanced_drop_presolved_model(QuorvModel* model);
// Releases the row-name table; its readers rebuild it on demand.
void advanced_drop_row_names_hash(QuorvModel* model);
// Releases the row-name table and the row cursor block (row-wise access),
// both of which a change of the row or column set invalidates.
void advanced_drop_row_index(QuorvModel* model);
// Releases the LMatrix caches and the nonlinear solver's restart work, which
// a change of coefficients invalidates.
void advanced_drop_matrix_caches(QuorvModel* model);

// Hooks of the MIP search around its run on a working model; a nonzero
// result would replace the search's result. Both do nothing and return 0.
int advanced_mip_start_hook(QuorvModel* model);
int advanced_mip_end_hook(QuorvModel* model);
