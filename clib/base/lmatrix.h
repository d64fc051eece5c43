// The library's general sparse matrix: sparse vectors stored back to back,
// each a run of (index, value) entries. The same record serves as a
// column-ordered matrix (indices are row numbers) and as a row-ordered one
// (indices are column numbers); the owner knows which.
#pragma once

#include <cstdint>

struct QuorvModel;

struct LMatrix {
  int32_t nvec;     // vectors in use
  int32_t vec_cap;  // vector capacity; start has vec_cap + 1 entries
  int32_t nnz_cap;  // nonzero capacity of index and value
  int32_t* start;   // vector v occupies start[v] .. start[v+1]-1
  int32_t* index;   // row or column number of each entry
  double* value;    // coefficient of each entry; null in a pattern-only matrix
};

// A zero-filled matrix with n empty vectors, or null when the vector capacity
// is below n or memory runs out.
LMatrix* lmatrix_create(int32_t n, int32_t vec_cap, int32_t nnz_cap);
// The same without a value array.
LMatrix* lmatrix_create_pattern(int32_t n, int32_t vec_cap, int32_t nnz_cap);
// Releases the matrix behind *m (null is ignored) and nulls the pointer.
void lmatrix_free(LMatrix** m);

// Sets the vector count: new vectors are empty, dropped ones lose their
// entries. 1, or 0 (matrix unchanged) for a count below 0 or above vec_cap.
int lmatrix_extend_vectors(LMatrix* m, int32_t count);
// Resizes index and value to exactly `cap` entries (a pattern-only matrix
// receives a value array this way). 1, or 0 when `cap` is below the entries
// in use or memory runs out (nnz_cap then keeps its value).
int lmatrix_reserve(LMatrix* m, int32_t cap);
// Removes the entries whose value is exactly 0.0, keeping the order, and
// shrinks the arrays to the entries kept: the result of that lmatrix_reserve.
// 0 for a pattern-only matrix.
int lmatrix_drop_zeros(LMatrix* m);
// Appends max(extra[v], 0) entries (index 0, value 0.0) to each vector v for
// the caller to overwrite. 1, or 0 (matrix unchanged) when memory runs out.
int lmatrix_make_room(LMatrix* m, const int32_t* extra);

// Writes the transpose of `src` into `dst`, whose nvec the caller has set to
// the index range of `src` (a marked index -e-1 counts as e). Target vectors
// list source vector numbers in ascending order; dst->nvec is not changed.
// 0, or 2015 when the target has too little room or a source index lies
// outside the target's vectors (the target is then left untouched).
int lmatrix_transpose(const LMatrix* src, LMatrix* dst);

// The builders below read the model through the query functions and give
// null when the model cannot be read, memory runs out, or the model's data
// contradict their own counts; `err`, when given, receives 0 or the reason
// (the query's code, 2001, or 2015).

// Column-ordered copy with values and room for extra vectors and nonzeros.
// An entry is kept when |v| > tol, when tol is exactly 0.0 and drop_zeros is
// off, or when its row is in the column's nonlinear pattern; with
// nl_as_one, such a pattern entry with |v| <= tol reads 1.0. *dropped counts
// the entries left out.
LMatrix* lmatrix_columns_from_model(QuorvModel* model, int32_t extra_vecs, double tol,
                                    int32_t extra_nnz, int nl_as_one, int drop_zeros,
                                    int32_t* dropped, int* err = nullptr);
// Row-ordered copy (with values or pattern only) under the same keep rule;
// every row lists its columns in ascending order.
LMatrix* lmatrix_from_model(QuorvModel* model, int32_t extra_vecs, int32_t extra_nnz,
                            int with_values, double tol, int drop_zeros, int* err = nullptr);
// Row-ordered pattern of the model's nonlinear entries (with their values on
// request); null for a model without rows.
LMatrix* lmatrix_from_model_nlp(QuorvModel* model, int with_values, int* err = nullptr);

// Groups duplicate vectors: same length, same indices position by position
// and, with the value test, proportional values within `tol` (a
// pattern-only matrix gets no value test). Vector v takes part with its
// first length(v) - skip[v] entries (all without `skip`); indices lie in
// 0 .. m-1. `work` holds at least 2*m + 5*nvec ints (any content). `group`
// receives, per vector, -(v+1) for a vector alone; for a group chained c1,
// c2, ..., ck: c1 holds -(c2+1), each inner ci holds c(i+1)+1 and ck holds
// 0. Returns the number of distinct patterns (the empty vectors counting as
// one) plus 1, or 0 when the value test cannot get its memory (the group
// array then holds the pattern groups) or the input breaks the limits above
// (every vector is then alone).
int32_t lmatrix_find_duplicates(const LMatrix* mat, int32_t m, int32_t* work, int32_t* group,
                                const int32_t* skip, int with_values, double tol);
// The same over the model's own column storage; 0 at once when the model's
// columns are not marked sorted.
int32_t lmatrix_find_duplicate_columns(QuorvModel* model, int32_t m, int32_t* work, int32_t* group,
                                       const int32_t* skip, int with_values, double tol);
