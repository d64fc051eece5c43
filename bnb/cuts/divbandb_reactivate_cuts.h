// Reactivation of inactive pool cuts that a node's LP point violates,
// before the node files cuts of its own.
#pragma once

#include <cstdint>

struct BnbState;

// Lists the inactive cuts of the pool (kept cuts aside) that x violates by
// more than the reactivation tolerance, at most max_count of them, into
// list, and activates them. Returns 1 when cuts were reactivated (their
// positions are in list), else 0; *err takes the activation's code.
int divbandb_reactivate_violated_cuts(BnbState* state, const double* x, int* err, int32_t* list,
                                      int32_t max_count);

// Whether pool cut k, filed after a search split into trees, belongs to
// tree `tree`: 1 when its first column belongs to that tree or it has no
// entries, 0 when it belongs to another tree, -1 when the pool cannot give
// its row. *active (may be null) takes the cut's activity state when the
// row was read.
int divbandb_cut_tree_side(BnbState* state, int32_t k, int32_t tree, int8_t* active);

// During a search split into trees: keeps of the listed cuts those made
// before the split, those without entries and those whose first column
// belongs to the tree being searched (the others belong to trees whose
// columns sit elsewhere). Returns the count kept, in list order.
int32_t divbandb_keep_component_cuts(BnbState* state, int32_t* list, int32_t count);
