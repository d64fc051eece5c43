// The active-node heap of the branch-and-bound.
#include "bnb/tree/heap.h"

#include <cstring>

#include "bnb/tree/node_pool.h"
#include "clib/base/mem.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata_terms.h"

namespace {

// Keeps a binary heap of node indices into the pool's records, with the children of slot k at 2k+1
// and 2k+2. Writing an index into a slot also writes that slot into the node's heap_pos, and
// heap_find_and_remove relies on this pair to reach a node without a search. Insertion moves a
// node up, while a removal clears NODE_IN_HEAP and moves the replacement down. heap_init must run
// first, as it sets the comparator and the slot array.
BnbNode* at(NodePool* pool, int32_t index) { return pool->records + index; }

void place(NodeHeap* heap, int32_t slot, int32_t node, NodePool* pool) {
  heap->items[slot] = node;
  at(pool, node)->heap_pos = slot;
}

// Moves the node at slot k down while a child must come first.
void sift_down(NodeHeap* heap, int32_t k, NodePool* pool) {
  for (;;) {
    int32_t b = k;
    const int32_t l = 2 * k + 1, r = 2 * k + 2;
    if (l < heap->count && heap->better(at(pool, heap->items[l]), at(pool, heap->items[k]), pool))
      b = l;
    // The right child is compared with the winner so far, not with the parent, so the better child
    // goes up and a tie keeps the left one.
    if (r < heap->count && heap->better(at(pool, heap->items[r]), at(pool, heap->items[b]), pool))
      b = r;
    if (b == k) return;
    const int32_t nk = heap->items[k], nb = heap->items[b];
    place(heap, k, nb, pool);
    place(heap, b, nk, pool);
    k = b;
  }
}

// Takes the node at `slot` out: the last node fills the slot and moves down.
void take_out(NodeHeap* heap, int32_t slot, NodePool* pool) {
  at(pool, heap->items[slot])->flags &= static_cast<uint8_t>(~NODE_IN_HEAP);
  --heap->count;
  if (slot == heap->count) return;
  place(heap, slot, heap->items[heap->count], pool);
  sift_down(heap, slot, pool);
}

}  // namespace

int heap_init(NodeHeap* heap, NodeBetter better) {
  heap->count = 0;
  heap->init_cap = HEAP_INIT_CAP;
  heap->capacity = 0;
  heap->better = better;
  heap->items = nullptr;
  if (mem_malloc(&heap->items, HEAP_INIT_CAP) != QVERR_OK) return QVERR_NO_MEMORY;
  heap->capacity = HEAP_INIT_CAP;
  return QVERR_OK;
}

void heap_free(NodeHeap* heap) { mem_release(&heap->items); }

int heap_is_empty(const NodeHeap* heap) { return heap->count == 0 ? 1 : 0; }

int heap_insert(NodeHeap* heap, int32_t node, NodePool* pool) {
  if (heap->count == heap->capacity) {
    // The + 1 lets the heap grow from a capacity of 0, and 64-bit arithmetic lets the check below
    // see a result past INT32_MAX.
    const int64_t cap = 2 * int64_t{heap->capacity} + 1;
    if (cap > INT32_MAX || mem_realloc(&heap->items, cap) != QVERR_OK) return QVERR_NO_MEMORY;
    heap->capacity = static_cast<int32_t>(cap);
  }
  int32_t k = heap->count++;
  BnbNode* rec = at(pool, node);
  while (k > 0) {
    const int32_t parent = (k - 1) / 2;
    if (!heap->better(rec, at(pool, heap->items[parent]), pool)) break;
    place(heap, k, heap->items[parent], pool);
    k = parent;
  }
  place(heap, k, node, pool);
  rec->flags |= NODE_IN_HEAP;
  return QVERR_OK;
}

int heap_pop_best(NodeHeap* heap, int32_t* out_index, NodePool* pool) {
  if (heap->count < 1) return HEAP_EMPTY;
  // The scan goes by slot order: an unmarked root is taken at once, and with slots 0 and 1 marked
  // and slot 2 unmarked, slot 2 is taken.
  int32_t slot = heap->count - 1;
  for (int32_t k = 0; k < heap->count; ++k) {
    if (!(at(pool, heap->items[k])->flags & NODE_MARKED)) {
      slot = k;
      break;
    }
  }
  *out_index = heap->items[slot];
  take_out(heap, slot, pool);
  return QVERR_OK;
}

int heap_remove_at(NodeHeap* heap, int32_t slot, NodePool* pool) {
  if (slot < 0 || slot >= heap->count) return HEAP_SLOT_RANGE;
  take_out(heap, slot, pool);
  return QVERR_OK;
}

int heap_find_and_remove(NodeHeap* heap, int32_t node, NodePool* pool) {
  const BnbNode* rec = at(pool, node);
  if (!(rec->flags & NODE_IN_HEAP)) return QVERR_OK;
  const int32_t slot = rec->heap_pos;
  if (slot < 0 || slot >= heap->count || heap->items[slot] != node) {
    // The node's heap position is out of step with the heap: an internal
    // inconsistency the search reports and stops on.
    bb_log_text(pool->model, "\n fatal error heap_find_and_remove");
    return QVERR_INTERNAL;
  }
  return heap_remove_at(heap, slot, pool);
}

int heap_reorder(NodeHeap* heap, NodeBetter better, NodePool* pool) {
  heap->better = better;
  if (heap->count == 0) return QVERR_OK;
  const int32_t count = heap->count;
  // The upper half of the array holds a copy of the old order during the rebuild, hence room for
  // twice count. With that room the inserts below never need to grow the array.
  if (heap->capacity < 2 * int64_t{count}) {
    const int64_t cap = 2 * int64_t{count} + 1;
    if (cap > INT32_MAX || mem_realloc(&heap->items, cap) != QVERR_OK) return QVERR_NO_MEMORY;
    heap->capacity = static_cast<int32_t>(cap);
  }
  std::memcpy(heap->items + count, heap->items, sizeof(int32_t) * count);
  // Insert number k writes only slots 0 to k, all below count, so the copy that starts at count
  // stays intact.
  heap->count = 0;
  for (int32_t k = 0; k < count; ++k) heap_insert(heap, heap->items[count + k], pool);
  return QVERR_OK;
}
