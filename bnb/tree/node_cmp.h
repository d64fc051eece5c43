// The orders of the active-node heap. Each comparator answers whether node
// a must be taken before node b; the heap moves a node up while the answer
// against its parent is yes. They read only the two nodes, the pool's copies
// of a few settings and, through the pool's owner, a few search fields.
#pragma once

#include <cstdint>

struct BnbNode;
struct NodePool;

int node_cmp_depth_first(const BnbNode* a, const BnbNode* b, const NodePool* pool);
int node_cmp_best_bound(const BnbNode* a, const BnbNode* b, const NodePool* pool);
// Best bound; equal bounds go breadth first.
int node_cmp_best_bound_breadth(const BnbNode* a, const BnbNode* b, const NodePool* pool);
// Bound plus estimate, smaller first.
int node_cmp_best_estimate(const BnbNode* a, const BnbNode* b, const NodePool* pool);
// Bound plus estimate, larger first.
int node_cmp_worst_estimate(const BnbNode* a, const BnbNode* b, const NodePool* pool);

// Sort comparator (qsort form) over {int index, float score} records:
// larger score first, then smaller index; NaN scores answer -1.
int cmp_score_desc_index_asc(const void* p, const void* q);
