// Small growable containers that the model-file readers work in: the sparse
// vector of the Quorv text reader and the quadratic term list of the MPS
// reader.
#pragma once

#include <cstdint>

// Used as a list, entries 0 to count - 1 of both arrays belong together
// (column, coefficient). Used as an accumulator, `values` is indexed by
// column and `indices` lists the `count` columns touched. The vector owns
// both arrays, each of `capacity` entries.
struct SparseVector {
  int32_t capacity;
  int32_t count;
  int32_t* indices;
  double* values;
};

// Clears every field; returns 0.
int linalg_spvec_init(SparseVector* vector);
// Gives both arrays room for n entries (n = 0 releases them), keeping the
// entries up to the smaller size; new entries are not cleared and `count`
// does not change. 0, or 2001 after which the vector is released and empty.
int linalg_spvec_resize(SparseVector* vector, int32_t n);
// Releases both arrays and clears the vector; returns 0.
int linalg_spvec_free(SparseVector* vector);

// The quadratic terms of one MPS read: per term its row (-1 the objective,
// -2 a dropped free row), the larger and the smaller of its two column
// indices, and its value; `currentRow` is the row the following terms go to.
struct QuadTermList {
  int32_t* row;
  int32_t* col1;
  int32_t* col2;
  double* value;
  int32_t count;
  int32_t capacity;
  int32_t currentRow;
};

// Forgets the four arrays (without releasing them), the count and the
// capacity; the current row keeps its value. Returns 0.
int quadterms_clear(QuadTermList* list);
// Releases the arrays and clears the list as quadterms_clear does; returns 0.
int quadterms_free(QuadTermList* list);
// Appends one term on the current row. The arrays are made at the first term
// with `firstCapacity` entries and doubled when full. 0 or 2001 (the list is
// unchanged then).
int quadterms_append(QuadTermList* list, int32_t first, int32_t second, double value,
                     int32_t firstCapacity);
// Fits the arrays to the count. 0 or 2001 (the arrays stay as they were).
int quadterms_trim(QuadTermList* list);
