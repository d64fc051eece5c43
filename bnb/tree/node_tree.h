// Tree maintenance of the branch-and-bound: moving the working LP between
// nodes, removing fathomed nodes and subtrees, taking nodes out of the
// waiting lists, relinking records, and the bound records that branching,
// tightening and hoisting attach to the tree.
#pragma once

#include <cstdint>

struct BnbState;
struct BnbNode;
struct NodePool;

// Moves the working LP's bounds from node `from` to node `to`; *out_bad (when
// given) names the highest node on the way whose changes proved infeasible,
// else -1. 0, or 2001 when the path list cannot grow (nothing changed).
int node_path_to_root(int32_t from, int32_t to, BnbState* state, int32_t* out_bad);
// Removes the node with its subtree, then every ancestor left without a live
// child up to the root. 0, or 2015 when the tree is found inconsistent.
int node_fathom(int32_t node, BnbState* state);
// Removes the node with its whole subtree; 0 or 2015.
int node_remove(int32_t node, BnbState* state);
// Takes the node out of the waiting nodes (when it waits) and releases it.
int node_deactivate(int32_t node, BnbState* state);
// Clears the parent's live slot that names the child (parent -1: nothing).
// 0, or 2015 when no live slot names it (the text goes to the model's log).
int node_removeChild(int32_t parent, NodePool* pool, int32_t child);
// Takes the node out of the tree and hands its children to its parent;
// 1 done, 0 refused.
int node_unlink_from_parent(int32_t node, BnbState* state);
// Hangs the node's change-entry chain behind the other node's chain.
void node_append_entries(int32_t node, int32_t other, BnbState* state);
// Attaches one integer bound change of a column to the tree: as the first
// child of `node` (the search continues there), above `node`, or, with node
// -1, as a temporary record. side 0 raises the lower bound, nonzero lowers
// the upper bound. 0, or 2001 when the pool cannot hand out a record.
int node_add_bound_child(int32_t node, int32_t side, int32_t column, int32_t value,
                         BnbState* state, int32_t* out, int32_t keep_flags2, int32_t depth_step,
                         int32_t apply, int32_t insert_above);
// Hands the live children of `from` over to `to`.
void node_move_children(BnbNode* from, BnbNode* to, BnbState* state);
// Makes the node's own type-1 or type-2 change a global bound.
void node_make_change_global(BnbNode* node, BnbState* state);
