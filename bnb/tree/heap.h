// The active-node heap: node indices in a binary heap ordered by one of the
// node comparators. The comparators are not strict weak orders, so the heap
// keeps its own sift rules (up on insert, down only on removal) instead of
// the standard heap algorithms.
#pragma once

#include <cstdint>

struct BnbNode;
struct NodePool;

// Nonzero when node a must be taken before node b.
typedef int (*NodeBetter)(const BnbNode* a, const BnbNode* b, const NodePool* pool);

// Slots of a new heap.
constexpr int32_t HEAP_INIT_CAP = 32001;
// Internal results of the node store that the search handles.
constexpr int HEAP_EMPTY = 2002;
constexpr int HEAP_SLOT_RANGE = 2003;

struct NodeHeap {
  int32_t init_cap;
  int32_t count;
  int32_t capacity;
  int32_t* items;
  NodeBetter better;
};

// 0 or 2001.
int heap_init(NodeHeap* heap, NodeBetter better);
void heap_free(NodeHeap* heap);
int heap_is_empty(const NodeHeap* heap);
// 0, or 2001 when the heap cannot grow (it is left as it was).
int heap_insert(NodeHeap* heap, int32_t node, NodePool* pool);
// The best node not marked 0x04 (the last slot's when all are marked); 0,
// or 2002 when empty.
int heap_pop_best(NodeHeap* heap, int32_t* out_index, NodePool* pool);
// 0 when the node is not in the heap, else the result of heap_remove_at; an
// out-of-step heap position is reported to the model's log as 2015.
int heap_find_and_remove(NodeHeap* heap, int32_t node, NodePool* pool);
// 0, or 2003 when the slot is not below count.
int heap_remove_at(NodeHeap* heap, int32_t slot, NodePool* pool);
// Installs a comparator and rebuilds the order by reinsertion; 0 or 2001.
int heap_reorder(NodeHeap* heap, NodeBetter better, NodePool* pool);
