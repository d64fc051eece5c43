// Rewriting a row with simple and variable bounds for the flow and
// integer-row cuts: the bound substitution with its usability code, and the
// link substitution of aggregates and flow paths.
#pragma once

#include <cstdint>

struct BnbState;
struct CutWorkspace;

// Codes of divbandb_classify_row_for_flow.
constexpr int ROWREWRITE_DONE = 0;        // the row was rewritten
constexpr int ROWREWRITE_UNUSABLE = 2;    // left unchanged (or cleared: a bound row did not fit)
constexpr int ROWREWRITE_UNUSABLE_NEG = 3;  // left unchanged, direction -1
constexpr int ROWREWRITE_NOTHING = -1;    // nothing to substitute, or violated without a slack

// Rewrites the row dir * sum coef x <= dir * rhs (over the cut-row index
// space; rhs net of the fixed columns) in place with the columns' simple
// bounds and variable-bound links; every entry gives at most one, so the
// row needs no room beyond its own. pos_map: n entries, 0 on entry and on
// return. variant 1 also replaces a column that needs its lower side
// through its upper binary link, when the column is at least 0.
int divbandb_classify_row_for_flow(const BnbState* state, const CutWorkspace* ws, int32_t* nnz,
                                   int32_t dir, int32_t* index, double* coef, double* rhs,
                                   const double* x, int32_t* pos_map, int32_t variant);

// Whether variant 1 of divbandb_classify_row_for_flow can give this row
// another rewrite than variant 0: only a column that needs its lower side
// and has an upper binary link but no lower one, at least 0 with a finite
// upper bound, takes a path of its own there.
bool divbandb_flow_variants_differ(const BnbState* state, const CutWorkspace* ws, int32_t nnz,
                                   int32_t dir, const int32_t* index, const double* coef);

// Replaces continuous columns of an aggregate by their variable bounds
// (binary links, or two-column bound rows). pos_map over the n columns is
// the caller's: 0 not in the aggregate, p + 1 at position p, -1 eliminated
// (the entry stays with coefficient 0). A replaced column is marked
// eliminated; a new binary or partner column is appended while capacity
// allows. With tight set (flow paths) a binary bound must be nearly active at
// the node; with it clear a bound row must hold with equality there. Returns
// the number of columns replaced.
int32_t divbandb_path_substitute_links(const BnbState* state, const CutWorkspace* ws,
                                       const double* x, int32_t dir, int32_t* nnz, int32_t* index,
                                       double* coef, double* rhs, int32_t* pos_map,
                                       int32_t capacity, int32_t tight);
// The aggregation's form: never tight.
int32_t divbandb_aggregate_substitute_links(const BnbState* state, const CutWorkspace* ws,
                                            const double* x, int32_t dir, int32_t* nnz,
                                            int32_t* index, double* coef, double* rhs,
                                            int32_t* pos_map, int32_t capacity);

// Whether LP row r, read with its sense, bounds column j (coefficient alpha
// in the row) from above (upper nonzero) or from below once its other
// columns are set.
bool divbandb_row_bounds_column(const BnbState* state, int32_t r, double alpha, int32_t upper);
