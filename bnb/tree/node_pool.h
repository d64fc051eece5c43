// Nodes of the branch-and-bound tree: fixed-size records in one growing
// array addressed by index, each storing only what separates it from its
// parent (its own bound change and a chain of change entries kept in a
// second growing array). Released records and entries go on free lists and
// are reused before the arrays grow.
#pragma once

#include <cstdint>

struct QuorvModel;
struct BnbState;
struct NodeHeap;

// Bits of BnbNode::flags.
constexpr uint8_t NODE_ON_LIST = 0x01;   // on a short pending list instead of the heap
constexpr uint8_t NODE_IN_HEAP = 0x02;
constexpr uint8_t NODE_MARKED = 0x04;    // to be solved again
constexpr uint8_t NODE_INSERTED = 0x20;
constexpr uint8_t NODE_CHILD1 = 0x40;    // child1 live
constexpr uint8_t NODE_CHILD2 = 0x80;    // child2 live

struct BnbNode {
  int32_t parent;      // -1 for a root; next released record while released
  int32_t child1;
  int32_t child2;
  int32_t depth;
  double bound;        // minimisation form
  int16_t nfrac;
  float frac;
  float estimate;
  int32_t old_bound;   // the node's own change
  int32_t new_bound;
  int32_t column;
  int32_t heap_pos;
  uint8_t type;        // 1 down, 2 up, 7 row or cut, 8 and 9 working-model bounds
  uint8_t flags;
  uint8_t flags2;
  int32_t basis_slot;  // -1 none
  int32_t entries;     // first change entry, -1 none
};

struct ChangeEntry {
  int32_t code;
  int32_t next;  // -1 ends the chain
};

struct NodePool {
  int32_t next_unused;
  int32_t capacity;
  BnbNode* records;
  int32_t free_head;
  int32_t branch_dir;
  int32_t* int_aux;          // borrowed
  int32_t* col_to_int;       // borrowed
  int16_t* col_class;        // borrowed
  int32_t aux_limit;
  int32_t nbin;
  int32_t free_count;
  int32_t print_level;
  QuorvModel* model;
  double ref_bound;
  int32_t entries_used;
  int32_t entry_cap;
  int32_t entry_free_count;
  int32_t entry_free_head;
  ChangeEntry* entries;
  BnbState* owner;
  // The arrays came from the system's zero pages rather than the heap (see
  // node_pool.cpp); a pool built by hand leaves both 0.
  uint8_t records_mapped;
  uint8_t entries_mapped;
};

// Sets the pool up with `capacity` records and its change entries (100 when
// nbin <= 3, else capacity). 0 or 2001 (either array missing).
int node_pool_init(NodePool* pool, int32_t capacity, int32_t print_level, int32_t branch_dir,
                   int32_t aux_limit, int32_t nbin, QuorvModel* model);
void node_pool_free(NodePool* pool);
// The record of an index; null for -1. Inline: the tree walks call it tens
// of millions of times on a small model.
inline BnbNode* node_at(NodePool* pool, int32_t index) {
  return index < 0 ? nullptr : pool->records + index;
}
// Hands out a record (free list first); 0 or 2001.
int node_pool_alloc(NodePool* pool, int32_t* out_index);
// Puts the node's change entries, then the record, on the free lists.
void node_release(NodePool* pool, BnbNode* node);
// Hands out a change entry (free list first); 0 or 2001.
int node_entry_alloc(NodePool* pool, int32_t* out_index);
void node_entry_release(NodePool* pool, int32_t index);
// Fills a freshly handed-out record as a child of `parent` (null: a root).
void node_init(BnbNode* node, const BnbNode* parent, int32_t depth, NodePool* pool);
// Links new_index between node_index and its parent.
void node_insert_parent(NodePool* pool, int32_t node_index, int32_t new_index);
// Marks the node to be solved again and puts it into the heap; 0 or 2001.
int node_mark_and_queue(NodeHeap* heap, int32_t node_index, NodePool* pool);
// Grow the records or the change entries to `count`; 0 or 2001.
int node_pool_grow(NodePool* pool, int32_t count);
int node_entry_pool_grow(NodePool* pool, int32_t count);

// Pool cuts were taken out and the rest moved down: map[k] is the new
// position of cut k (-1 when it left). Records and change entries that
// name a pool cut by its row (m + position, entries n + m + position) are
// moved with it, so that a subtree's own row keeps being the one switched
// on below it. A record whose row left keeps no row (its subtree only
// widens); the pool never takes out the kept cuts such records name.
void node_renumber_cut_rows(NodePool* pool, int32_t n, int32_t m, const int32_t* map,
                            int32_t count);
