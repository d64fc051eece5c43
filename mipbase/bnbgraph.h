// The conflict graph: which pairs of binary settings cannot hold together.
//
// Its nodes are the 2n literals of n columns: literal j is column j at one,
// literal j + n column j at zero (the complement of literal j). An edge says
// that its two literals are never both true. Adjacency lists are singly
// linked through shared slot arrays; a new slot goes to the front of its
// literal's list, so a list runs from the newest edge to the oldest.
#pragma once

#include <cstdint>

struct ConflictGraph {
  int32_t n;           // columns; literals are 0 .. 2n - 1
  int32_t edge_cap;    // undirected edges the slot arrays hold (2 * edge_cap + 1 slots)
  int32_t* target;     // per slot: the literal it points to
  int32_t* next;       // per slot: the next slot of the same list, -1 at the end
  int32_t* head;       // per literal: its first slot, -1 without neighbours
  int32_t* free_slots; // stack of freed slots
  int32_t n_free;      // entries on the free stack
  int32_t n_used;      // slots handed out; each one is in a list or on the free stack
};

// A new graph with no edges, or null when memory runs out.
ConflictGraph* bnbgraph_create(int32_t n, int32_t edge_capacity);
// Frees the graph and nulls the handle; a null handle or graph is allowed.
void bnbgraph_free(ConflictGraph** graph);
// Adds the edge {u, v}: 1 added, 2 already there (only with check set),
// 0 refused (literal out of range or u == v, slot limit reached when
// slot_limit is nonzero, or growth failed).
int bnbgraph_add_edge(ConflictGraph* graph, int32_t u, int32_t v, int32_t check,
                      int32_t slot_limit);
// Removes the first edge {u, v}; 1 when found, else 0.
int bnbgraph_remove_edge(ConflictGraph* graph, int32_t u, int32_t v);
// Removes every edge of u; with complement set, first every edge of u's
// complement literal.
void bnbgraph_clear_node(ConflictGraph* graph, int32_t u, int32_t complement);
// The number of u's neighbours; list (when not null) receives them newest first.
int32_t bnbgraph_list_neighbours(const ConflictGraph* graph, int32_t u, int32_t* count,
                                 int32_t* list);
// u's first slot and the graph's next and target arrays, for walking u's list.
void bnbgraph_get_adjacency(const ConflictGraph* graph, int32_t u, int32_t* first,
                            const int32_t** next, const int32_t** target);
// Moves the live slots to 0 .. live - 1, empties the free stack and shrinks
// the slot arrays; 1, or 0 when the shrinking failed.
int bnbgraph_compact(ConflictGraph* graph);
// Adds the source's edges between kept columns to the destination. A column
// is kept when map is null and it is below the destination's n, or when its
// map entry is not negative; renumber sends column j to map[j]. 1 when every
// edge was copied, 0 when a literal fell outside the destination or growth
// failed (edges copied so far stay).
int bnbgraph_copy_mapped(ConflictGraph* destination, const ConflictGraph* source,
                         const int32_t* map, int32_t renumber);
// Sizes the slot arrays for the given edge capacity; 1, or 0 when memory runs out.
int bnbgraph_grow(ConflictGraph* graph, int32_t edge_capacity);
