// The library's ordered map: a threaded AVL tree of caller-defined items,
// kept sorted by a caller-defined key. The tree knows nothing of its items:
// every comparison, copy, release and allocation goes through the functions
// given at creation. In-order walks need no stack: a missing child link is a
// thread to the in-order neighbour, and the head node ends every thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Negative when keyA orders before keyB, zero when equal, positive after.
typedef int (*AvlCompareFn)(const void* keyA, const void* keyB);
// The key of an item.
typedef const void* (*AvlKeyFn)(const void* item);
// The tree's own copy of an item; null when it cannot be made.
typedef void* (*AvlCopyFn)(const void* item);
// Releases an item made by the copy function.
typedef void (*AvlFreeItemFn)(void* item);
// Copies a stored item into a caller's record and returns the record.
typedef void* (*AvlCopyOutFn)(void* destination, const void* item);
typedef void* (*AvlAllocFn)(size_t bytes);
typedef void (*AvlFreeFn)(void* block);

struct AvlNode {
  void* item;      // the stored copy (null in the head)
  AvlNode* left;   // child when ltag is 1, else the in-order predecessor
  AvlNode* right;  // child when rtag is 1, else the in-order successor
  int8_t balance;  // left height minus right height: -1, 0 or +1 between calls
  uint8_t ltag;
  uint8_t rtag;
};

// The head's right link is the head itself (tag 1); the root hangs as its
// left child; the first node's left thread and the last node's right thread
// point to it.
struct AvlTree {
  AvlNode* head;
  AvlCompareFn compare;
  AvlKeyFn key_of;
  AvlCopyFn copy;
  AvlFreeItemFn free_item;
  AvlCopyOutFn copy_out;
  AvlAllocFn alloc;
  AvlFreeFn free;
  int32_t count;
};

// A new empty tree; null when the record or the head cannot be allocated.
AvlTree* avl_create(AvlCompareFn compare, AvlKeyFn key_of, AvlCopyFn copy, AvlFreeItemFn free_item,
                    AvlCopyOutFn copy_out, AvlAllocFn alloc, AvlFreeFn free);
// Inserts a copy of the item and returns its node. With an equal key present
// that node is returned instead, its item first replaced by a copy of the new
// one when `replace` is non-zero. Null when an allocation or the copy fails;
// the tree is then unchanged.
AvlNode* avl_insert(AvlTree* tree, const void* item, int replace);
// The node whose item's key equals `key`, or null.
AvlNode* avl_find(const AvlTree* tree, const void* key);
// Removes the item with key `key` (released with free_item): 1 removed, 0
// no such key. Node pointers taken before the call are no longer valid (a
// node with two children takes a neighbour's item); item pointers of the
// items that stay are.
int avl_delete(AvlTree* tree, const void* key);
// Releases every item and node; the tree stays usable. Returns 0.
int avl_clear(AvlTree* tree);
// Releases every item and node, the head and the record.
void avl_destroy(AvlTree* tree);
AvlNode* avl_head(const AvlTree* tree);
int32_t avl_count(const AvlTree* tree);
// In-order successor, null after the last node; the head's successor is the
// first node. Null for a null node.
AvlNode* avl_next(const AvlNode* node);
// In-order predecessor, null before the first node; the head's predecessor
// is the last node. Null for a null node.
AvlNode* avl_prev(const AvlNode* node);
// Replaces the node's item by a copy of `item` with an equal key: 0 done,
// 1 the copy failed (the old item stays), 2 the node is the head or the keys
// differ.
int avl_replace(AvlTree* tree, AvlNode* node, const void* item);
// copy_out(destination, node's item).
void* avl_copy_out(const AvlTree* tree, const AvlNode* node, void* destination);
