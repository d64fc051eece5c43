// The name table: a fixed set of buckets chosen at allocation, chains of
// entries in insertion order, and the names packed back to back in one text
// pool with one pointer per name.
#include "hashtabl.h"

#include <cstring>
#include <limits>

#include "clib/base/mem.h"
#include "clib/base/qverr.h"

namespace {

// Bucket counts offered at allocation; the first one that holds the expected
// number of names is taken, the last one serves every larger table.
constexpr uint32_t kBucketCounts[] = {29,      229,     883,     1671,    2791,    4801,    8629,
                                      15289,   25303,   34843,   65269,   99709,   129403,  147673,
                                      166669,  201403,  222163,  242729,  261431,  303491,  320237,
                                      402761,  501131,  602309,  701507,  800999,  900551,  1000619,
                                      1100837, 1200359, 1500007, 2000003, 3000017, 4000037, 4500007,
                                      5000011, 6000011, 7000003, 8000009, 9000011, 9999991};
constexpr int kBucketChoices = sizeof kBucketCounts / sizeof kBucketCounts[0];

// Bytes of pool per bucket given at allocation.
constexpr int64_t kPoolBytesPerBucket = 8;
// Smallest steps by which the pointer array, the pool and the entry array grow.
constexpr int64_t kNamesStep = 100;
constexpr int64_t kPoolSlack = 801;
constexpr int64_t kEntriesStep = 100000;

constexpr int64_t kMaxCapacity = std::numeric_limits<int32_t>::max();

uint32_t hashtabl_hash(const char* name) {
  uint32_t h = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    // Bytes count as signed 8-bit values: 0x80 to 0xFF add -128 to -1.
    int32_t c = static_cast<int8_t>(static_cast<unsigned char>(*p));
    h = (h << 4) + static_cast<uint32_t>(c);
    uint32_t g = h & 0xF0000000u;
    if (g != 0) {
      h ^= g >> 24;
      h &= ~g;
    }
  }
  return h;
}

// The search that opens find and insert. Leaves last_bucket and last_entry
// for a following insert and returns the entry holding `name`, or -1.
int32_t hashtabl_search(NameHashTable* table, const char* name) {
  table->last_bucket = static_cast<int32_t>(hashtabl_hash(name) % table->nbuckets);
  int32_t e = table->heads[table->last_bucket];
  if (e == -1) {
    table->last_entry = -1;
    return -1;
  }
  if (std::strcmp(name, table->names[table->entries[e].name_index]) == 0) return e;
  for (;;) {
    ++table->probes;
    table->last_entry = e;
    e = table->entries[e].next;
    if (e == -1) return -1;
    if (std::strcmp(name, table->names[table->entries[e].name_index]) == 0) return e;
  }
}

// Capacity after growth: at least `need`, at least doubled and at least one
// step further, never beyond what an i32 counts. 0 when `need` itself does
// not fit.
int64_t hashtabl_grown(int64_t cap, int64_t need, int64_t step) {
  if (need > kMaxCapacity) return 0;
  int64_t grown = cap * 2;
  if (grown < cap + step) grown = cap + step;
  if (grown < need) grown = need;
  return grown > kMaxCapacity ? kMaxCapacity : grown;
}

// Makes room for one more name pointer. 0 or 2001; the table is unchanged on
// failure.
int hashtabl_grow_names(NameHashTable* table, char*** names_out) {
  if (table->count < table->names_cap) return QVERR_OK;
  int64_t cap = hashtabl_grown(table->names_cap, int64_t{table->count} + 1, kNamesStep);
  if (cap == 0) return QVERR_NO_MEMORY;
  int rc = mem_rebase_name_ptrs(&table->names, table->pool, table->count, cap, __FILE__, __LINE__);
  if (rc != QVERR_OK) return rc;
  table->names_cap = static_cast<int32_t>(cap);
  if (names_out != nullptr) *names_out = table->names;
  return QVERR_OK;
}

// Makes room for `len` more bytes of text and a terminator. When the pool
// moves, every stored name is re-pointed at the same offset in the new pool.
// 0 or 2001; the table is unchanged on failure.
int hashtabl_grow_pool(NameHashTable* table, int64_t len, char** pool_out) {
  int64_t need = int64_t{table->pool_used} + len + 1;
  if (need <= table->pool_cap) return QVERR_OK;
  int64_t cap = hashtabl_grown(table->pool_cap, need, len + kPoolSlack);
  if (cap == 0) return QVERR_NO_MEMORY;
  // The old address is kept as a number only: once the block has moved, the
  // names still hold their old addresses, and their offsets are computed
  // from those numbers.
  uintptr_t old_base = reinterpret_cast<uintptr_t>(table->pool);
  int rc = mem_realloc_bytes(&table->pool, cap, __FILE__, __LINE__);
  if (rc != QVERR_OK) return rc;
  table->pool_cap = static_cast<int32_t>(cap);
  if (reinterpret_cast<uintptr_t>(table->pool) != old_base) {
    for (int32_t i = 0; i < table->count; ++i) {
      uintptr_t offset = reinterpret_cast<uintptr_t>(table->names[i]) - old_base;
      table->names[i] = table->pool + offset;
    }
  }
  if (pool_out != nullptr) *pool_out = table->pool;
  return QVERR_OK;
}

// Makes room for one more chain entry. 0 or 2001; the table is unchanged on
// failure.
int hashtabl_grow_entries(NameHashTable* table) {
  if (table->entries_used < table->entries_cap) return QVERR_OK;
  int64_t cap = int64_t{table->entries_cap} + table->entries_cap / 10 + kEntriesStep;
  if (int64_t{table->entries_used} + 1 > kMaxCapacity) return QVERR_NO_MEMORY;
  if (cap > kMaxCapacity) cap = kMaxCapacity;
  int rc = mem_realloc(&table->entries, cap);
  if (rc != QVERR_OK) return rc;
  table->entries_cap = static_cast<int32_t>(cap);
  return QVERR_OK;
}

}  // namespace

void hashtabl_init(NameHashTable* table) {
  std::memset(table, 0, sizeof *table);
  table->last_entry = -1;
}

int hashtabl_alloc(NameHashTable* table, char*** names_ref, char** pool_ref, uint32_t expected) {
  if (table == nullptr || names_ref == nullptr || pool_ref == nullptr) return QVERR_INTERNAL;
  table->names = *names_ref;
  table->pool = *pool_ref;

  table->nbuckets = kBucketCounts[kBucketChoices - 1];
  for (int i = 0; i < kBucketChoices - 1; ++i) {
    if (kBucketCounts[i] >= expected) {
      table->nbuckets = kBucketCounts[i];
      break;
    }
  }

  table->last_entry = -1;
  if (mem_calloc(&table->heads, table->nbuckets) != QVERR_OK) return QVERR_NO_MEMORY;
  for (uint32_t b = 0; b < table->nbuckets; ++b) table->heads[b] = -1;

  table->entries_used = 0;
  int64_t entries_cap = (int64_t{expected} + 1) / 10 + 1000;
  if (entries_cap > expected) entries_cap = expected;
  if (mem_calloc(&table->entries, entries_cap) != QVERR_OK) return QVERR_NO_MEMORY;
  table->entries_cap = static_cast<int32_t>(entries_cap);

  if (table->names != nullptr) return QVERR_INTERNAL;
  if (mem_calloc(&table->names, table->nbuckets) != QVERR_OK) return QVERR_NO_MEMORY;
  *names_ref = table->names;
  table->names_cap = static_cast<int32_t>(table->nbuckets);

  if (table->pool != nullptr) return QVERR_INTERNAL;
  int64_t pool_cap = int64_t{table->nbuckets} * kPoolBytesPerBucket;
  if (mem_calloc_bytes(&table->pool, pool_cap, __FILE__, __LINE__) != QVERR_OK) {
    return QVERR_NO_MEMORY;
  }
  *pool_ref = table->pool;
  table->pool_cap = static_cast<int32_t>(pool_cap);

  table->last_entry = -1;
  table->count = 0;
  table->pool_used = 0;
  table->probes = 0;
  table->last_bucket = 0;
  return QVERR_OK;
}

int32_t hashtabl_find(NameHashTable* table, const char* name, int32_t* value_out) {
  if (table == nullptr || name == nullptr || table->heads == nullptr) return -1;
  int32_t e = hashtabl_search(table, name);
  if (e == -1) return -1;
  if (value_out != nullptr) *value_out = table->entries[e].value;
  return table->entries[e].name_index;
}

int32_t hashtabl_insert(NameHashTable* table, const char* name, int32_t value, char*** names_out,
                        char** pool_out) {
  if (table == nullptr || name == nullptr || table->heads == nullptr) return -1;
  if (hashtabl_search(table, name) != -1) return -1;

  // Every array is grown before anything is written, so a refusal leaves the
  // table as it was apart from larger capacities.
  size_t len = std::strlen(name);
  if (len >= static_cast<size_t>(kMaxCapacity)) return HASHTABL_NO_MEMORY;
  int rc = hashtabl_grow_names(table, names_out);
  if (rc == QVERR_OK) rc = hashtabl_grow_pool(table, static_cast<int64_t>(len), pool_out);
  if (rc == QVERR_OK) rc = hashtabl_grow_entries(table);
  if (rc != QVERR_OK) return HASHTABL_NO_MEMORY;

  char* text = table->pool + table->pool_used;
  std::memcpy(text, name, len + 1);
  table->names[table->count] = text;
  table->pool_used += static_cast<int32_t>(len) + 1;

  int32_t e = table->entries_used;
  if (table->last_entry == -1) {
    table->heads[table->last_bucket] = e;
  } else {
    table->entries[table->last_entry].next = e;
  }
  ++table->entries_used;
  table->entries[e].next = -1;
  table->entries[e].name_index = table->count;
  table->entries[e].value = value;
  ++table->count;
  return table->entries[e].name_index;
}

int hashtabl_free(NameHashTable* table) {
  if (table == nullptr) return QVERR_INTERNAL;
  mem_release(&table->heads);
  mem_release(&table->entries);
  return QVERR_OK;
}
