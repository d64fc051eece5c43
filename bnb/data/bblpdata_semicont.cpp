// The list of switching pairs (a binary y and a continuous column x that y
// switches between 0 and [L*y, U*y]). The finders that fill it belong to the
// probing code; the search state owns the list and releases it here.
#include <cstring>

#include "bnb/data/bblpdata.h"
#include "clib/base/mem.h"

void bblpdata_free_semicontinuous(SemicontList* list) {
  if (list == nullptr) return;
  mem_release(&list->pairs);
  mem_release(&list->pair_of);
  list->count = 0;
  list->capacity = 0;
}
