// GopBoxStore: creation, one-box instances, selections and pushes.
#include "gopbbman_box_store.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/nlp/instr_data.h"
#include "gopbbman_box_measure.h"

namespace {

// Starting best key of the best-first selection.
constexpr double kKeyCap = 1e4;

// The coordinates of all boxes lie one after another: with n = 5, box 3 occupies entries 15 to 19.
// The product is formed in 64 bits because boxes times n can exceed the 32-bit range.
int64_t slots(const GopBoxStore* s, int64_t boxes) { return boxes * static_cast<int64_t>(s->n); }

// Copies box `from` of store a into slot `to` of store b (both with the same n).
void move_box(const GopBoxStore* a, int32_t from, GopBoxStore* b, int32_t to) {
  // Only the data of the slot is copied; last, tagCount and the capacities are left to the caller.
  // Each per-box array has to appear here, or its values would stay behind when boxes shift.
  b->tag[to] = a->tag[from];
  b->floorval[to] = a->floorval[from];
  b->ceiling[to] = a->ceiling[from];
  b->selkey[to] = a->selkey[from];
  b->mptype[to] = a->mptype[from];
  const size_t bytes = static_cast<size_t>(a->n) * sizeof(double);
  if (bytes == 0) return;
  std::memmove(b->lower + slots(b, to), a->lower + slots(a, from), bytes);
  std::memmove(b->upper + slots(b, to), a->upper + slots(a, from), bytes);
  std::memmove(b->point + slots(b, to), a->point + slots(a, from), bytes);
}

// Moves box k into dst's box 0 and closes the gap (shift = true) or drops
// the last slot, keeping the order of the boxes that remain.
void move_out(GopBoxStore* store, GopBoxStore* dst, int32_t k, bool shift) {
  // dst becomes a one-box instance, and its arrays must already have room for store->n
  // coordinates. Its tagCount and max_depth stay as they were.
  dst->capacity = 1;
  dst->last = 0;
  dst->n = store->n;
  // Box k must be copied out before the gap closes, because the first shift overwrites its slot.
  // With boxes A B C D and k = 1, B goes to dst and A C D remain. Without the shift the result is
  // right only for k == last.
  move_box(store, k, dst, 0);
  if (shift)
    for (int32_t j = k + 1; j <= store->last; ++j) move_box(store, j, store, j - 1);
  store->last -= 1;
}

// The difference is absolute and signed, so a key already marked negative does not match its
// positive counterpart unless both are close to zero.
bool near(double a, double b) { return std::fabs(a - b) <= GOP_FLOOR_TIE; }

// *index names the first coordinate outside the box, or is -1 when the point is inside. Points
// exactly on a bound, widened by tol, are inside.
int contains(const GopBoxStore* box, const double* x, int32_t* index, double tol) {
  for (int32_t i = 0; i < box->n; ++i) {
    if (x[i] > box->upper[i] + tol || x[i] < box->lower[i] - tol) {
      if (index != nullptr) *index = i;
      return 0;
    }
  }
  if (index != nullptr) *index = -1;
  return 1;
}

}  // namespace

int gopbbman_box_store_init(GopBoxStore* store, int32_t capacity, int32_t n) {
  store->capacity = capacity;
  store->n = n;
  // last is the index of the last box, so -1 means an empty store and the number of boxes is last
  // + 1.
  store->last = -1;
  store->tagCount = 0;
  store->max_depth = 0;
  const int64_t cap = capacity;
  const int64_t vec = cap * n;
  // The chain stops at the first failure and keeps the arrays already allocated; releasing them is
  // left to the caller, as gopbbman_box_store_new does through gopbbman_box_store_free.
  if (mem_calloc_ints(&store->tag, cap, "gopbbman", __LINE__) != QVERR_OK ||
      mem_calloc_doubles(&store->floorval, cap, "gopbbman", __LINE__) != QVERR_OK ||
      mem_calloc_doubles(&store->lower, vec, "gopbbman", __LINE__) != QVERR_OK ||
      mem_calloc_doubles(&store->upper, vec, "gopbbman", __LINE__) != QVERR_OK ||
      mem_calloc_doubles(&store->point, vec, "gopbbman", __LINE__) != QVERR_OK ||
      mem_calloc_doubles(&store->ceiling, cap, "gopbbman", __LINE__) != QVERR_OK ||
      mem_calloc_doubles(&store->selkey, cap, "gopbbman", __LINE__) != QVERR_OK ||
      mem_calloc_ints(&store->mptype, cap, "gopbbman", __LINE__) != QVERR_OK)
    return QVERR_NO_MEMORY;
  return QVERR_OK;
}

int gopbbman_box_store_free(GopBoxStore* store) {
  if (store == nullptr) return QVERR_OK;
  store->last = -1;
  store->capacity = 0;
  store->n = 0;
  mem_release(&store->tag);
  mem_release(&store->floorval);
  mem_release(&store->lower);
  mem_release(&store->upper);
  mem_release(&store->point);
  mem_release(&store->ceiling);
  mem_release(&store->selkey);
  mem_release(&store->mptype);
  // The store itself is freed as well, so it must come from the heap, and the caller's pointer is
  // invalid afterwards.
  mem_free(store);
  return QVERR_OK;
}

int gopbbman_box_store_new(GopBoxStore** out, int32_t capacity, int32_t n) {
  *out = nullptr;
  GopBoxStore* s = nullptr;
  if (mem_calloc(&s, 1) != QVERR_OK || s == nullptr) return QVERR_NO_MEMORY;
  if (gopbbman_box_store_init(s, capacity, n) != QVERR_OK) {
    gopbbman_box_store_free(s);
    return QVERR_NO_MEMORY;
  }
  *out = s;
  return QVERR_OK;
}

// Fills box 0 of a store whose arrays are already allocated for at least n coordinates. Null
// optional values get the widest defaults: floor -1e30, ceiling and key 1e30. The arrays lower and
// upper are required when n > 0, and a null point keeps the coordinates that were there.
int gopbbman_box_set(GopBoxStore* box, int32_t n, const int32_t* tag, const double* floor,
                     const double* lower, const double* upper, const double* point,
                     const double* ceiling, const double* key, const int32_t* status) {
  box->capacity = 1;
  box->last = 0;
  box->tagCount = 1;
  box->max_depth = 1;
  box->n = n;
  box->tag[0] = tag != nullptr ? *tag : 0;
  box->floorval[0] = floor != nullptr ? *floor : -MODEL_NUMBER_INFINITY;
  box->ceiling[0] = ceiling != nullptr ? *ceiling : MODEL_NUMBER_INFINITY;
  box->selkey[0] = key != nullptr ? *key : MODEL_NUMBER_INFINITY;
  box->mptype[0] = status != nullptr ? *status : GOP_BOX_FRESH;
  for (int32_t i = 0; i < n; ++i) {
    box->lower[i] = lower[i];
    box->upper[i] = upper[i];
    if (point != nullptr) box->point[i] = point[i];
  }
  return QVERR_OK;
}

// Meant for one-box instances: last and capacity are taken over from src, but only the data of box
// 0 is copied.
int gopbbman_box_copy(const GopBoxStore* src, GopBoxStore* dst) {
  dst->capacity = src->capacity;
  dst->last = src->last;
  dst->n = src->n;
  dst->tagCount = src->tagCount;
  dst->max_depth = src->max_depth;
  move_box(src, 0, dst, 0);
  return QVERR_OK;
}

// The model needs at least box->n instruction-list variables. Tag, floor, ceiling and key are not
// touched, so they have to be set separately.
int gopbbman_box_from_model(const QuorvModel* model, GopBoxStore* box) {
  const VariableTable& v = model->instr->variables;
  for (int32_t i = 0; i < box->n; ++i) {
    box->lower[i] = v.lower[i];
    box->upper[i] = v.upper[i];
    box->point[i] = v.start != nullptr ? v.start[i] : 0.0;
  }
  if (box->n >= 1) box->mptype[0] = GOP_BOX_FRESH;
  return QVERR_OK;
}

// Takes the most recently pushed box, which gives a depth-first order and needs no shifting. Like
// the other pops, it requires a store that is not empty.
int gopbbman_box_pop_last(GopBoxStore* store, GopBoxStore* dst) {
  move_out(store, dst, store->last, false);
  return QVERR_OK;
}

// Chooses the lowest floor and, among floors within GOP_FLOOR_TIE of it, the smallest key by
// magnitude. If the tie width is far below 1, floors 2, 1, 1 with keys 5, 7, 3 lead from box 0 to
// box 1 to box 2.
int gopbbman_box_pop_lowest(GopBoxStore* store, GopBoxStore* dst) {
  double c = MODEL_NUMBER_INFINITY;
  double b = kKeyCap;
  int32_t k = 0;
  for (int32_t i = 0; i <= store->last; ++i) {
    const double f = store->floorval[i];
    // The magnitude is used because an earlier selection may have marked the key negative.
    const double key = std::fabs(store->selkey[i]);
    if (f > c + GOP_FLOOR_TIE) continue;
    if (f <= c - GOP_FLOOR_TIE) {
      c = f;
      // The cap means that a tied box replaces the current choice only with a key below 1e4; among
      // larger keys the first box stays chosen.
      b = std::min(key, kKeyCap);
      k = i;
    } else if (key < b) {
      // c is not updated on a tie, so a run of slightly lower floors cannot pull the reference
      // down step by step.
      b = key;
      k = i;
    }
  }
  // The other boxes tied with the choice are marked by a negative key, so
  // that a later selection can tell them from boxes scored afresh.
  for (int32_t i = 0; i <= store->last; ++i)
    if (i != k && store->floorval[i] <= c + GOP_FLOOR_TIE && near(store->selkey[i], b))
      store->selkey[i] = -store->selkey[i];
  // The mark is removed before the move, so the box arrives in dst with a positive key.
  store->selkey[k] = std::fabs(store->selkey[k]);
  move_out(store, dst, k, true);
  return QVERR_OK;
}

// Chooses the highest floor and, among ties, the smallest key. Keys are compared with their sign
// here, so a negative key wins over a positive one.
int gopbbman_box_pop_highest(GopBoxStore* store, GopBoxStore* dst) {
  double c = -MODEL_NUMBER_INFINITY;
  double b = MODEL_NUMBER_INFINITY;
  int32_t k = 0;
  for (int32_t i = 0; i <= store->last; ++i) {
    const double f = store->floorval[i];
    const double key = store->selkey[i];
    if (f < c - GOP_FLOOR_TIE) continue;
    if (f >= c + GOP_FLOOR_TIE) {
      c = f;
      b = key;
      k = i;
    } else if (key < b) {
      b = key;
      k = i;
    }
  }
  for (int32_t i = 0; i <= store->last; ++i)
    if (i != k && store->floorval[i] <= c - GOP_FLOOR_TIE && near(store->selkey[i], b))
      store->selkey[i] = -store->selkey[i];
  store->selkey[k] = std::fabs(store->selkey[k]);
  move_out(store, dst, k, true);
  return QVERR_OK;
}

// The caller chooses k, which must lie in 0..last. Remaining boxes whose key is still 1e30, the
// default of gopbbman_box_set, get the negative mark.
int gopbbman_box_take(GopBoxStore* store, GopBoxStore* dst, int32_t k) {
  for (int32_t i = 0; i <= store->last; ++i)
    if (i != k && store->floorval[i] <= MODEL_NUMBER_INFINITY &&
        near(store->selkey[i], MODEL_NUMBER_INFINITY))
      store->selkey[i] = -store->selkey[i];
  store->selkey[k] = std::fabs(store->selkey[k]);
  move_out(store, dst, k, true);
  return QVERR_OK;
}

int gopbbman_box_contains_tol(const GopBoxStore* box, const double* x, int32_t* index) {
  return contains(box, x, index, GOP_CONTAINS_TOL);
}

int gopbbman_box_contains(const GopBoxStore* box, const double* x, int32_t* index) {
  return contains(box, x, index, 0.0);
}

int gopbbman_point_in_model_bounds(const QuorvModel* model, int32_t k, const double* x,
                                   int32_t* index) {
  // Coordinates past the model's columns are not checked, so x may be longer than numCols. The
  // comparison has no tolerance.
  const int32_t n = std::min(k, model->numCols);
  for (int32_t i = 0; i < n; ++i) {
    if (x[i] > model->upper[i] || x[i] < model->lower[i]) {
      if (index != nullptr) *index = i;
      return 0;
    }
  }
  if (index != nullptr) *index = -1;
  return 1;
}

void gopbbman_box_extend(GopBoxStore* box, const double* x) {
  if (x == nullptr) return;
  // The box only grows, and its stored point stays where it is. One branch per coordinate is
  // enough, since with ordered bounds a value above the upper bound cannot also be below the lower
  // one.
  for (int32_t i = 0; i < box->n; ++i) {
    if (x[i] > box->upper[i])
      box->upper[i] = x[i];
    else
      box->lower[i] = std::min(box->lower[i], x[i]);
  }
}

// The lowest floor over the current box and the stored ones bounds the whole search. *g never
// decreases: with *g = 3, floors 2 and 5 leave it at 3, while floors 4 and 5 raise it to 4.
void gopbbman_store_floor(const GopBoxStore* store, const GopBoxStore* curr, double* g) {
  double m = curr->floorval[0];
  for (int32_t i = 0; i <= store->last; ++i) m = std::min(m, store->floorval[i]);
  *g = std::max(*g, m);
}

int gopbbman_box_store_grow(GopBoxStore* store, int32_t capacity) {
  // The capacity is recorded only once every array has its new size, so a
  // failed growth leaves a store that is still consistent.
  const int64_t cap = capacity;
  const int64_t vec = cap * store->n;
  if (mem_realloc_ints(&store->tag, cap, "gopbbman", __LINE__) != QVERR_OK ||
      mem_realloc_doubles(&store->floorval, cap, "gopbbman", __LINE__) != QVERR_OK ||
      mem_realloc_doubles(&store->lower, vec, "gopbbman", __LINE__) != QVERR_OK ||
      mem_realloc_doubles(&store->upper, vec, "gopbbman", __LINE__) != QVERR_OK ||
      mem_realloc_doubles(&store->point, vec, "gopbbman", __LINE__) != QVERR_OK ||
      mem_realloc_doubles(&store->ceiling, cap, "gopbbman", __LINE__) != QVERR_OK ||
      mem_realloc_doubles(&store->selkey, cap, "gopbbman", __LINE__) != QVERR_OK ||
      mem_realloc_ints(&store->mptype, cap, "gopbbman", __LINE__) != QVERR_OK)
    return QVERR_NO_MEMORY;
  store->capacity = capacity;
  return QVERR_OK;
}

int gopbbman_box_push(GopBoxStore* store, const GopBoxStore* box, int32_t repair) {
  // The new box needs last + 2 slots in total. With capacity 4, last = 2 still fits, while last =
  // 3 doubles the capacity to 8. The minimum of 1 lets a store of capacity 0 grow.
  if (store->last + 2 > store->capacity) {
    const int64_t grown = std::max<int64_t>(2 * static_cast<int64_t>(store->capacity), 1);
    if (grown > INT32_MAX) return QVERR_NO_MEMORY;
    // A failed growth returns before last changes, so the store keeps its boxes and the new one is
    // not added.
    const int rc = gopbbman_box_store_grow(store, static_cast<int32_t>(grown));
    if (rc != QVERR_OK) return rc;
  }
  const int32_t k = store->last + 1;
  store->last = k;
  move_box(box, 0, store, k);
  if (repair != 0) gopbbman_slot_point_into_box(store, k);
  store->tagCount += 1;
  // The tag copied from the box is replaced by a running number. Pops do not lower tagCount, so a
  // tag is not reused after its box has left.
  store->tag[k] = store->tagCount;
  // Keeps the largest number of boxes held at one time; pops leave it unchanged.
  store->max_depth = std::max(store->max_depth, k + 1);
  return QVERR_OK;
}
