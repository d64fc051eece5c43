// The node pool of the branch-and-bound: records and change entries with
// their free lists and growth.
#include "bnb/tree/node_pool.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bnb/tree/heap.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"

namespace {

// Change entries of a pool over at most this many binaries.
constexpr int32_t kSmallEntryCap = 100;
constexpr int32_t kSmallBinaryCount = 3;
// Growth of an empty array.
constexpr int32_t kMinGrowth = 64;

int32_t doubled(int32_t cap) {
  if (cap <= 0) return kMinGrowth;
  if (cap > INT32_MAX / 2) return INT32_MAX;
  return 2 * cap;
}

// Arrays of at least this many bytes are mapped from the system instead of
// taken from the heap. A fresh mapping is zero pages that cost nothing until
// touched, while the heap hands a large block back dirty and calloc must
// clear it whole: a search that uses a few hundred of its 32000 records
// would otherwise clear megabytes on every solve, and a small model makes
// thousands of solves.
constexpr size_t kMappedBytes = size_t{128} * 1024;

// A zero-filled array of n entries: mapped when large, else from the heap.
template <typename T>
int zero_block_alloc(T** pp, int64_t n, uint8_t* mapped) {
  *mapped = 0;
  const size_t bytes = mem_bytes_for(n, sizeof(T));
  if (bytes >= kMappedBytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      *pp = nullptr;
      return QVERR_NO_MEMORY;
    }
    *pp = static_cast<T*>(p);
    *mapped = 1;
    return QVERR_OK;
  }
  return mem_calloc(pp, n);
}

// Grows an array from n_old to n_new entries with the new ones zero; the old
// array stays valid and unchanged when that fails.
template <typename T>
int zero_block_grow(T** pp, int64_t n_old, int64_t n_new, uint8_t mapped) {
  if (mapped != 0) {
    const size_t old_bytes = mem_bytes_for(n_old, sizeof(T));
    const size_t new_bytes = mem_bytes_for(n_new, sizeof(T));
    if (new_bytes == 0) return QVERR_NO_MEMORY;
    // The pages the mapping gains are zero.
    void* p = mremap(*pp, old_bytes, new_bytes, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) return QVERR_NO_MEMORY;
    *pp = static_cast<T*>(p);
    return QVERR_OK;
  }
  if (mem_realloc(pp, n_new) != QVERR_OK) return QVERR_NO_MEMORY;
  std::memset(*pp + n_old, 0, sizeof(T) * static_cast<size_t>(n_new - n_old));
  return QVERR_OK;
}

template <typename T>
void zero_block_free(T** pp, int64_t n, uint8_t mapped) {
  if (*pp == nullptr) return;
  if (mapped != 0)
    munmap(*pp, mem_bytes_for(n, sizeof(T)));
  else
    std::free(*pp);
  *pp = nullptr;
}

// Reports a growth through the model's log callback at print level 2 and up.
void report_growth(const NodePool* pool, const char* format, int32_t from, int32_t to) {
  if (pool->print_level <= 1 || pool->model == nullptr || pool->model->logDispatch == nullptr)
    return;
  char text[96];
  std::snprintf(text, sizeof(text), format, static_cast<unsigned>(from),
                static_cast<unsigned>(to));
  std::string line(text);
  pool->model->logDispatch(pool->model, line.data(), pool->model->logData);
}

}  // namespace

int node_pool_init(NodePool* pool, int32_t capacity, int32_t print_level, int32_t branch_dir,
                   int32_t aux_limit, int32_t nbin, QuorvModel* model) {
  std::memset(pool, 0, sizeof(*pool));
  pool->free_head = -1;
  pool->entry_free_head = -1;
  pool->print_level = print_level;
  pool->branch_dir = branch_dir;
  pool->aux_limit = aux_limit;
  pool->nbin = nbin;
  pool->model = model;
  if (capacity > 0) {
    if (zero_block_alloc(&pool->records, capacity, &pool->records_mapped) != QVERR_OK)
      return QVERR_NO_MEMORY;
    pool->capacity = capacity;
    const int32_t entries = nbin <= kSmallBinaryCount ? kSmallEntryCap : capacity;
    if (zero_block_alloc(&pool->entries, entries, &pool->entries_mapped) != QVERR_OK) {
      // A pool without its change entries cannot record a branch.
      zero_block_free(&pool->records, pool->capacity, pool->records_mapped);
      pool->capacity = 0;
      pool->records_mapped = 0;
      return QVERR_NO_MEMORY;
    }
    pool->entry_cap = entries;
  }
  return QVERR_OK;
}

void node_pool_free(NodePool* pool) {
  if (pool == nullptr) return;
  zero_block_free(&pool->records, pool->capacity, pool->records_mapped);
  zero_block_free(&pool->entries, pool->entry_cap, pool->entries_mapped);
  std::memset(pool, 0, sizeof(*pool));
}

int node_pool_grow(NodePool* pool, int32_t count) {
  if (count <= pool->capacity) return QVERR_OK;
  if (zero_block_grow(&pool->records, pool->capacity, count, pool->records_mapped) != QVERR_OK)
    return QVERR_NO_MEMORY;
  report_growth(pool, "\nIncrease node pool size from =%u to %u \n\n", pool->capacity, count);
  pool->capacity = count;
  return QVERR_OK;
}

int node_entry_pool_grow(NodePool* pool, int32_t count) {
  if (count <= pool->entry_cap) return QVERR_OK;
  if (zero_block_grow(&pool->entries, pool->entry_cap, count, pool->entries_mapped) != QVERR_OK)
    return QVERR_NO_MEMORY;
  report_growth(pool, "\nIncrease bin node pool size from =%u to %u \n\n", pool->entry_cap, count);
  pool->entry_cap = count;
  return QVERR_OK;
}

int node_pool_alloc(NodePool* pool, int32_t* out_index) {
  int32_t index;
  if (pool->free_count > 0) {
    index = pool->free_head;
    pool->free_head = pool->records[index].parent;
    --pool->free_count;
  } else {
    if (pool->next_unused >= pool->capacity &&
        node_pool_grow(pool, doubled(pool->capacity)) != QVERR_OK)
      return QVERR_NO_MEMORY;
    index = pool->next_unused++;
  }
  pool->records[index].entries = -1;
  *out_index = index;
  return QVERR_OK;
}

int node_entry_alloc(NodePool* pool, int32_t* out_index) {
  int32_t index;
  if (pool->entry_free_count > 0) {
    index = pool->entry_free_head;
    pool->entry_free_head = pool->entries[index].next;
    --pool->entry_free_count;
  } else {
    if (pool->entries_used >= pool->entry_cap &&
        node_entry_pool_grow(pool, doubled(pool->entry_cap)) != QVERR_OK)
      return QVERR_NO_MEMORY;
    index = pool->entries_used++;
  }
  *out_index = index;
  return QVERR_OK;
}

void node_entry_release(NodePool* pool, int32_t index) {
  pool->entries[index].next = pool->entry_free_head;
  pool->entry_free_head = index;
  ++pool->entry_free_count;
}

void node_release(NodePool* pool, BnbNode* node) {
  int32_t e = node->entries;
  while (e >= 0) {
    const int32_t next = pool->entries[e].next;
    node_entry_release(pool, e);
    e = next;
  }
  node->entries = -1;
  node->parent = pool->free_head;
  pool->free_head = static_cast<int32_t>(node - pool->records);
  ++pool->free_count;
}

void node_init(BnbNode* node, const BnbNode* parent, int32_t depth, NodePool* pool) {
  if (parent != nullptr) {
    node->parent = static_cast<int32_t>(parent - pool->records);
    node->basis_slot = parent->basis_slot;
    node->estimate = parent->estimate;
    node->nfrac = parent->nfrac;
    node->bound = parent->bound;
  } else {
    node->parent = -1;
    node->basis_slot = -1;
    node->estimate = 0.0f;
  }
  node->frac = 0.0f;
  node->depth = depth;
  node->child1 = -1;
  node->child2 = -1;
  node->flags = 0;
  node->flags2 = 0;
}

void node_insert_parent(NodePool* pool, int32_t node_index, int32_t new_index) {
  BnbNode* node = node_at(pool, node_index);
  BnbNode* fresh = node_at(pool, new_index);
  fresh->parent = node->parent;
  node->parent = new_index;
  BnbNode* p = node_at(pool, fresh->parent);
  if (p != nullptr) {
    if ((p->flags & NODE_CHILD1) && p->child1 == node_index)
      p->child1 = new_index;
    else if ((p->flags & NODE_CHILD2) && p->child2 == node_index)
      p->child2 = new_index;
  }
  fresh->bound = node->bound;
  fresh->flags |= NODE_CHILD1;
  fresh->child1 = node_index;
}

int node_mark_and_queue(NodeHeap* heap, int32_t node_index, NodePool* pool) {
  pool->records[node_index].flags |= NODE_MARKED;
  return heap_insert(heap, node_index, pool) != QVERR_OK ? QVERR_NO_MEMORY : QVERR_OK;
}

void node_renumber_cut_rows(NodePool* pool, int32_t n, int32_t m, const int32_t* map,
                            int32_t count) {
  if (pool == nullptr || map == nullptr || count <= 0) return;
  for (int32_t i = 0; i < pool->next_unused; ++i) {
    BnbNode* r = pool->records + i;
    if (r->type != 7 || r->column < m) continue;
    const int32_t k = r->column - m;
    if (k >= count) continue;
    if (map[k] >= 0) {
      r->column = m + map[k];
    } else {
      r->type = 0;
      r->column = -1;
    }
  }
  for (int32_t e = 0; e < pool->entries_used; ++e) {
    ChangeEntry& c = pool->entries[e];
    if (c.code < n + m) continue;
    const int32_t k = c.code - n - m;
    if (k < count && map[k] >= 0) c.code = n + m + map[k];
  }
}
