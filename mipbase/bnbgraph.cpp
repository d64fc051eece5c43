// The conflict graph's record and operations.
#include "mipbase/bnbgraph.h"

#include <algorithm>

#include "clib/base/mem.h"

namespace {

// Edges added when the slot arrays run short: half the capacity plus this.
constexpr int32_t kGrowthEdges = 1000;

// The slot must be off the free stack and in no list, since its next link is overwritten here.
void push_front(ConflictGraph* g, int32_t literal, int32_t slot, int32_t to) {
  g->target[slot] = to;
  g->next[slot] = g->head[literal];
  g->head[literal] = slot;
}

// Unlinks the first slot of literal's list that points to `to`; the slot, or -1.
int32_t unlink_first(ConflictGraph* g, int32_t literal, int32_t to) {
  // prev stays -1 while s is the list's head, which tells the unlinking whether to change head or
  // the previous slot's link.
  int32_t prev = -1;
  for (int32_t s = g->head[literal]; s >= 0; prev = s, s = g->next[s]) {
    if (g->target[s] != to) continue;
    if (prev < 0)
      g->head[literal] = g->next[s];
    else
      g->next[prev] = g->next[s];
    return s;
  }
  return -1;
}

// The slot's next link is left as it was; bnbgraph_clear_node relies on that to step on from a
// slot it has just freed.
void push_free(ConflictGraph* g, int32_t slot) { g->free_slots[g->n_free++] = slot; }

// With n = 5, literal 2 gives 7 and literal 7 gives 2.
int32_t complement_of(const ConflictGraph* g, int32_t u) { return u < g->n ? u + g->n : u - g->n; }

// Adds {u, v} by reusing free slots and growing; no range, duplicate or limit test.
int add_edge_slots(ConflictGraph* g, int32_t u, int32_t v) {
  // The number of slots taken from beyond n_used. A stack that holds entries is never emptied
  // here: 3 free slots leave 1, 2 leave 1, and a single one is not touched.
  const int32_t fresh = g->n_free >= 3 ? 0 : (g->n_free == 2 ? 1 : 2);
  // Growth comes first, so that a refusal leaves no half-linked edge.
  if (fresh > 0 && 2 * static_cast<int64_t>(g->edge_cap) - g->n_used < fresh) {
    // Computed in 64 bits so the sum cannot overflow before the limit test; a capacity of 100
    // becomes 100 + 50 + 1000 = 1150. The limit keeps 2 * cap + 1 within int32_t.
    const int64_t cap = static_cast<int64_t>(g->edge_cap) + g->edge_cap / 2 + kGrowthEdges;
    if (cap > INT32_MAX / 2 - 1 || bnbgraph_grow(g, static_cast<int32_t>(cap)) == 0) return 0;
  }
  int32_t su;
  int32_t sv;
  if (fresh == 0) {
    su = g->free_slots[--g->n_free];
    sv = g->free_slots[--g->n_free];
  } else if (fresh == 1) {
    su = g->free_slots[--g->n_free];
    sv = g->n_used++;
  } else {
    su = g->n_used++;
    sv = g->n_used++;
  }
  // An edge takes two slots, one in each literal's list, so whatever removes it has to unlink
  // both.
  push_front(g, u, su, v);
  push_front(g, v, sv, u);
  return 1;
}

}  // namespace

ConflictGraph* bnbgraph_create(int32_t n, int32_t edge_capacity) {
  if (n < 0 || edge_capacity < 0 || edge_capacity > INT32_MAX / 2 - 1) return nullptr;
  ConflictGraph* g = nullptr;
  if (mem_calloc(&g, 1) != 0) return nullptr;
  g->n = n;
  g->edge_cap = edge_capacity;
  // The extra slot keeps the arrays non-empty even for a capacity of 0.
  const int64_t slots = 2 * static_cast<int64_t>(edge_capacity) + 1;
  if (mem_calloc(&g->target, slots) != 0 || mem_calloc(&g->next, slots) != 0 ||
      mem_calloc(&g->free_slots, slots) != 0 ||
      (n > 0 && mem_malloc(&g->head, 2 * static_cast<int64_t>(n)) != 0)) {
    bnbgraph_free(&g);
    return nullptr;
  }
  // 0 is a valid slot number, so an empty list has to be marked with -1.
  for (int64_t i = 0; i < 2 * static_cast<int64_t>(n); ++i) g->head[i] = -1;
  return g;
}

void bnbgraph_free(ConflictGraph** graph) {
  if (graph == nullptr || *graph == nullptr) return;
  ConflictGraph* g = *graph;
  mem_release(&g->target);
  mem_release(&g->next);
  mem_release(&g->head);
  mem_release(&g->free_slots);
  mem_free(g);
  *graph = nullptr;
}

int bnbgraph_add_edge(ConflictGraph* g, int32_t u, int32_t v, int32_t check, int32_t slot_limit) {
  const int32_t literals = 2 * g->n;
  if (u < 0 || v < 0 || u >= literals || v >= literals || u == v) return 0;
  // Without check a second copy of the edge can be stored, and bnbgraph_remove_edge then takes out
  // one copy per call. The test costs a walk over u's list.
  if (check != 0) {
    for (int32_t s = g->head[u]; s >= 0; s = g->next[s])
      if (g->target[s] == v) return 2;
  }
  // The limit counts live slots, not edges, and must stay above the new count: with a limit of 10,
  // 6 live slots allow another edge (8), 8 do not (10).
  if (slot_limit != 0 && g->n_used - g->n_free + 2 >= slot_limit) return 0;
  return add_edge_slots(g, u, v);
}

int bnbgraph_remove_edge(ConflictGraph* g, int32_t u, int32_t v) {
  const int32_t su = unlink_first(g, u, v);
  if (su < 0) return 0;
  const int32_t sv = unlink_first(g, v, u);
  push_free(g, su);
  if (sv >= 0) push_free(g, sv);
  return 1;
}

void bnbgraph_clear_node(ConflictGraph* g, int32_t u, int32_t complement) {
  // The inner call passes 0, so the recursion goes one level deep and does not come back to u.
  if (complement != 0) bnbgraph_clear_node(g, complement_of(g, u), 0);
  // Unlinking the back slots changes only the neighbours' lists, because bnbgraph_add_edge admits
  // no edge from u to itself. u's own links therefore hold until the walk ends, and head[u] is
  // reset after it.
  for (int32_t s = g->head[u]; s >= 0; s = g->next[s]) {
    const int32_t back = unlink_first(g, g->target[s], u);
    if (back >= 0) push_free(g, back);
    push_free(g, s);
  }
  g->head[u] = -1;
}

// list needs room for all of u's neighbours; a call with a null list gives the number first.
int32_t bnbgraph_list_neighbours(const ConflictGraph* g, int32_t u, int32_t* count, int32_t* list) {
  int32_t k = 0;
  for (int32_t s = g->head[u]; s >= 0; s = g->next[s]) {
    if (list != nullptr) list[k] = g->target[s];
    ++k;
  }
  if (count != nullptr) *count = k;
  return k;
}

void bnbgraph_get_adjacency(const ConflictGraph* g, int32_t u, int32_t* first,
                            const int32_t** next, const int32_t** target) {
  // The arrays still belong to the graph, and any call that resizes them, such as an added edge or
  // bnbgraph_compact, can leave these pointers stale.
  if (first != nullptr) *first = g->head[u];
  if (next != nullptr) *next = g->next;
  if (target != nullptr) *target = g->target;
}

int bnbgraph_compact(ConflictGraph* g) {
  if (g->n_free > 0) {
    std::sort(g->free_slots, g->free_slots + g->n_free);
    // Every live slot at or beyond this count is matched by a free slot below it. With 6 used
    // slots and 1 and 4 free, live is 4: slot 5 moves to 1, slot 4 is dropped, and slots 0 to 3
    // remain.
    const int32_t live = g->n_used - g->n_free;
    while (g->n_free > 0 && g->free_slots[g->n_free - 1] == g->n_used - 1) {
      --g->n_free;
      --g->n_used;
    }
    // Move every live slot at or beyond `live` into the lowest free slots.
    int32_t taken = 0;
    for (int32_t lit = 0; lit < 2 * g->n; ++lit) {
      int32_t prev = -1;
      for (int32_t s = g->head[lit]; s >= 0;) {
        const int32_t after = g->next[s];
        if (s >= live && taken < g->n_free) {
          const int32_t to = g->free_slots[taken++];
          g->target[to] = g->target[s];
          g->next[to] = after;
          if (prev < 0)
            g->head[lit] = to;
          else
            g->next[prev] = to;
          --g->n_used;
          // Later relinking in this list must go through the new slot, as the old one is no longer
          // part of it.
          prev = to;
        } else {
          prev = s;
        }
        s = after;
      }
    }
    // Drop the used entries from the bottom of the stack, then the free
    // slots beyond the live range from its top.
    std::copy(g->free_slots + taken, g->free_slots + g->n_free, g->free_slots);
    g->n_free -= taken;
    while (g->n_free > 0 && g->free_slots[g->n_free - 1] >= live) {
      --g->n_free;
      --g->n_used;
    }
  }
  // Leaves room for one more edge or so: 6 used slots give a capacity of 4 edges, that is 9 slots.
  return bnbgraph_grow(g, (g->n_used + 1) / 2 + 1);
}

int bnbgraph_grow(ConflictGraph* g, int32_t edge_capacity) {
  // A capacity that the used slots already fill or exceed changes nothing and still counts as
  // success, so no slot in use is cut off.
  if (g->n_used >= 2 * static_cast<int64_t>(edge_capacity)) return 1;
  const int64_t slots = 2 * static_cast<int64_t>(edge_capacity) + 1;
  if (mem_realloc(&g->target, slots) != 0 || mem_realloc(&g->next, slots) != 0 ||
      mem_realloc(&g->free_slots, slots) != 0)
    return 0;
  // Recorded only once all three arrays have the new size.
  g->edge_cap = edge_capacity;
  return 1;
}

int bnbgraph_copy_mapped(ConflictGraph* dst, const ConflictGraph* src, const int32_t* map,
                         int32_t renumber) {
  const int32_t ns = src->n;
  // The destination literal of source literal i, or -1 when its column is dropped.
  auto mapped = [&](int32_t i) -> int64_t {
    const int32_t col = i < ns ? i : i - ns;
    const bool kept = map == nullptr ? col < dst->n : map[col] >= 0;
    if (!kept) return -1;
    // Without renumber the map only selects columns, and they keep their source numbers.
    const int64_t base = renumber != 0 && map != nullptr ? map[col] : col;
    // The complement offset is the destination's n: with 3 source and 5 destination columns,
    // source literal 4 (column 1 at zero) becomes 1 + 5 = 6.
    return base + (i < ns ? 0 : dst->n);
  };
  const int64_t literals = 2 * static_cast<int64_t>(dst->n);
  for (int32_t i = 0; i < 2 * ns; ++i) {
    const int64_t ip = mapped(i);
    if (ip < 0) continue;
    for (int32_t s = src->head[i]; s >= 0; s = src->next[s]) {
      const int32_t k = src->target[s];
      // Each edge stands in both literals' lists; taking it only from the lower literal copies it
      // once.
      if (k <= i) continue;
      const int64_t kp = mapped(k);
      if (kp < 0) continue;
      if (ip >= literals || kp >= literals) return 0;
      if (ip == kp) continue;  // two columns merged into one: no edge to itself
      // No duplicate test is made, so edges that a merging map sends to the same pair are stored
      // side by side.
      if (add_edge_slots(dst, static_cast<int32_t>(kp), static_cast<int32_t>(ip)) == 0) return 0;
    }
  }
  return 1;
}
