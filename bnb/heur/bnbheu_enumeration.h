// The enumeration heuristic ("ENUM"; bnbheu_enumeration_heuristic itself is
// declared with the tree loop's other neighbours in bnb/search/bandb_tree.h).
#pragma once

#include <cstdint>

struct BnbState;

// The search the heuristic runs over the free unit-range columns from the
// LP point x: *found 1 when it ran to its end and handed at least one point
// to the incumbent. A test may put its own in place (null restores the
// fix-and-propagate search).
typedef int (*BnbheuEnumerationSearchFn)(BnbState* state, const double* x, int32_t* found,
                                         void* data);
void bnbheu_set_enumeration_search_hook(BnbheuEnumerationSearchFn fn, void* data);
