// The store of boxes of the global branch-and-bound.
//
// A box is one lower and one upper bound per variable, a point inside it, a
// lower bound on the objective over the box (its floor) and a few words of
// bookkeeping. One record type holds both the list of open boxes of a solve
// and every single box the search handles (the current box, the starting
// box, saved copies); a record holding one box has capacity 1 and is called
// a one-box instance. Floors and ceilings are in minimization form: the
// search negates the objective of a maximization before it fills boxes.
#pragma once

#include <cstdint>

struct QuorvModel;

struct GopBoxStore {
  int32_t capacity;   // box slots allocated
  int32_t last;       // index of the last box held; -1 when empty
  int32_t n;          // variables of every box
  int32_t tagCount;   // boxes ever pushed; the number of boxes reported
  int32_t max_depth;  // largest number of boxes held at once
  int32_t* tag;       // [capacity]: the tag counter when the box was pushed
  double* floorval;   // [capacity]: lower bound on the objective over the box
  double* lower;      // [capacity * n]: box k at k * n
  double* upper;      // [capacity * n]
  double* point;      // [capacity * n]
  double* ceiling;    // [capacity]: objective at the point when mptype is 4; 1e30 when none
  double* selkey;     // [capacity]: secondary key of the floor-based selections
  int32_t* mptype;    // [capacity]: kind of the box's point; 4 a feasible solution
};

// Kinds of a box's point (mptype).
constexpr int32_t GOP_BOX_FRESH = 0;
constexpr int32_t GOP_BOX_SOLUTION = 4;

// Closeness of two floors or keys in the selections.
constexpr double GOP_FLOOR_TIE = 1e-10;
// Slack of the tolerant point-in-box test.
constexpr double GOP_CONTAINS_TOL = 1e-15;

// Sets up a zero-filled record: capacity, n, last -1, counters 0, and the
// eight per-box arrays allocated zero-filled. 0 or 2001 at the first failed
// array; the arrays allocated before it stay and go with
// gopbbman_box_store_free.
int gopbbman_box_store_init(GopBoxStore* store, int32_t capacity, int32_t n);

// Releases the arrays and the record itself (allocated with mem_calloc or
// gopbbman_box_store_new). A null store is left alone. Returns 0.
int gopbbman_box_store_free(GopBoxStore* store);

// Allocates a zero-filled record and sets it up as gopbbman_box_store_init
// does. On failure *out is null and the code is 2001.
int gopbbman_box_store_new(GopBoxStore** out, int32_t capacity, int32_t n);

// Makes `box` a one-box instance holding the given box: tag (or 0), floor
// (or -1e30), ceiling (or 1e30), key (or 1e30), status (or 0), the n bounds
// and, when given, the point (else the point keeps its values). The record
// must have room for n values per vector. Returns 0.
int gopbbman_box_set(GopBoxStore* box, int32_t n, const int32_t* tag, const double* floor,
                     const double* lower, const double* upper, const double* point,
                     const double* ceiling, const double* key, const int32_t* status);

// Copies the header words and box 0 of one one-box instance into another of
// at least the same n. Returns 0.
int gopbbman_box_copy(const GopBoxStore* src, GopBoxStore* dst);

// Box 0 takes the bounds and start values of the model's instruction-list
// variables, status 0. Returns 0.
int gopbbman_box_from_model(const QuorvModel* model, GopBoxStore* box);

// Moves a box out of a non-empty store into the one-box instance dst:
// the last box (depth-first), the box with the lowest floor (best-first,
// ties within 1e-10 broken by the smallest key, then the lowest slot), the
// box with the highest floor, or the box in slot k. The remaining boxes keep
// their order. Return 0.
int gopbbman_box_pop_last(GopBoxStore* store, GopBoxStore* dst);
int gopbbman_box_pop_lowest(GopBoxStore* store, GopBoxStore* dst);
int gopbbman_box_pop_highest(GopBoxStore* store, GopBoxStore* dst);
int gopbbman_box_take(GopBoxStore* store, GopBoxStore* dst, int32_t k);

// 1 when x lies in box 0 (within 1e-15 for the tolerant form, exactly for
// the other), else 0; *index (optional) receives the first coordinate
// outside, or -1.
int gopbbman_box_contains_tol(const GopBoxStore* box, const double* x, int32_t* index);
int gopbbman_box_contains(const GopBoxStore* box, const double* x, int32_t* index);

// The same over the first min(k, columns) coordinates against the model's
// own column bounds, exactly.
int gopbbman_point_in_model_bounds(const QuorvModel* model, int32_t k, const double* x,
                                   int32_t* index);

// Widens box 0 to take in x (null: nothing).
void gopbbman_box_extend(GopBoxStore* box, const double* x);

// *g becomes the larger of itself and the smallest floor over the current
// box and the stored boxes, so the global floor never decreases.
void gopbbman_store_floor(const GopBoxStore* store, const GopBoxStore* curr, double* g);

// Appends a copy of box 0 of `box` to the store, doubling the capacity when
// the store is full; with `repair` set the copy's point is first moved into
// its bounds (a point within 1e-10 outside snaps to the bound, farther out
// it goes to the middle and a status 4 becomes 3, 2 becomes 1). The tag
// counter grows and becomes the new box's tag. 0 or 2001 (store unchanged).
int gopbbman_box_push(GopBoxStore* store, const GopBoxStore* box, int32_t repair);

// Resizes the per-box arrays to `capacity` boxes. 0 or 2001.
int gopbbman_box_store_grow(GopBoxStore* store, int32_t capacity);
