// The name table of the library: maps the names of a model's rows, columns or
// cones (or of a file being read) to integer values and owns their text.
#pragma once

#include <cstdint>

struct NameHashEntry {
  int32_t name_index;
  int32_t value;
  int32_t next;  // -1 at the end of the chain
};

struct NameHashTable {
  int32_t probes;
  int32_t count;
  uint32_t nbuckets;
  int32_t last_bucket;
  char** names;
  char* pool;
  int32_t names_cap;
  int32_t pool_cap;
  int32_t pool_used;
  int32_t* heads;
  int32_t last_entry;
  NameHashEntry* entries;
  int32_t entries_cap;
  int32_t entries_used;
};

// Clears every pointer and counter; last_entry becomes -1.
void hashtabl_init(NameHashTable* table);
// Sizes the table for `expected` names and allocates its arrays; the name
// pointers and the text pool are handed to the caller through the two
// references, which must point at null pointers. 0, 2001, or 2015 when a
// reference is not null.
int hashtabl_alloc(NameHashTable* table, char*** names_ref, char** pool_ref, uint32_t expected);
// Index of `name` (its value goes to *value_out), or -1 when it is absent or
// null. Even a lookup writes to the record: one thread at a time.
int32_t hashtabl_find(NameHashTable* table, const char* name, int32_t* value_out);
// What hashtabl_insert returns when an array cannot grow: negative, so that
// it can never be mistaken for the index of a stored name.
constexpr int32_t HASHTABL_NO_MEMORY = -2;

// Stores `name` with `value` and returns its index (0, 1, 2, ... in insertion
// order); -1 when the name is already stored (or null) and nothing was added;
// HASHTABL_NO_MEMORY when an array cannot grow. A failed insert leaves every
// stored name, pointer and chain as it was; only capacities may have grown,
// and *names_out / *pool_out always receive the current addresses whenever
// an array moved.
int32_t hashtabl_insert(NameHashTable* table, const char* name, int32_t value, char*** names_out,
                        char** pool_out);
// Releases the buckets and the entries (not the names and the pool, which
// their owner releases). 0, or 2015 for a null table.
int hashtabl_free(NameHashTable* table);
