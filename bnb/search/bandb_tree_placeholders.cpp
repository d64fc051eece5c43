// Steps of the node work that are not in the search yet. Each answers
// "nothing found, nothing changed": none fathoms a node, fixes a column,
// moves a bound or claims a point it did not find.
#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"

// Tree reordering after a fathom: off.
int bandb_tree_reorder(BnbState*, int32_t) { return 0; }
