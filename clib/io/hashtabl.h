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

void hashtabl_init(NameHashTable* table);
int hashtabl_alloc(NameHashTable* table, char*** names_ref, char** pool_ref, uint32_t expected);
int32_t hashtabl_find(NameHashTable* table, const char* name, int32_t* value_out);
int32_t hashtabl_insert(NameHashTable* table, const char* name, int32_t value, char*** names_out,
                        char** pool_out);
int hashtabl_free(NameHashTable* table);
