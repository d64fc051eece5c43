// The node store: node pool free lists and growth, the active-node heap,
// and the basis store's two forms with slot reuse and compaction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bnb/tree/heap.h"
#include "bnb/tree/node_basis.h"
#include "bnb/tree/node_pool.h"
#include "bnb_test_model.h"
#include "clib/base/qverr.h"
#include "quorv.h"

namespace {

using bnbtest::ModelHolder;

// Appends each message to the std::string passed as data, so a test can compare everything logged
// as one exact text. That string must stay alive for as long as the model may still log.
int collect_log(QuorvModel*, char* text, void* data) {
  static_cast<std::string*>(data)->append(text);
  return 0;
}

// Owns a pool for the length of a test. The checks in the constructor and in take are EXPECT
// rather than ASSERT because gtest's fatal checks return void, which neither a constructor nor a
// function with a result allows.
struct Pool {
  NodePool pool{};
  explicit Pool(int32_t capacity, int32_t nbin = 10, int32_t print_level = 0,
                QuorvModel* model = nullptr) {
    EXPECT_EQ(node_pool_init(&pool, capacity, print_level, 0, -1, nbin, model), 0);
  }
  ~Pool() { node_pool_free(&pool); }
  // Hands out an index, not a pointer. Indices stay good when the pool grows, so tests keep them
  // and look the record up again with node_at.
  int32_t take() {
    int32_t index = -1;
    EXPECT_EQ(node_pool_alloc(&pool, &index), 0);
    return index;
  }
};

// ---------------------------------------------------------------------------
// Node pool.

TEST(NodePool, EntryArraySizeFollowsTheBinaries) {
  // The step lies between three and four binaries: at the same 32000 records, three give 100
  // change entries and four give one entry per record.
  Pool small(32000, 3);
  EXPECT_EQ(small.pool.entry_cap, 100);
  Pool large(32000, 4);
  EXPECT_EQ(large.pool.entry_cap, 32000);
  // -1 ends both free lists, and node_at maps it to null, so a missing link can be looked up like
  // any other index.
  EXPECT_EQ(large.pool.free_head, -1);
  EXPECT_EQ(large.pool.entry_free_head, -1);
  EXPECT_EQ(node_at(&large.pool, -1), nullptr);
}

TEST(NodePool, ReleasedRecordsComeBackLastInFirstOut) {
  Pool p(16);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(p.take(), k);
  // Releasing 5 and then 9 leaves the free list as 9 -> 5. Two takes empty it in that order, and
  // only the third moves on to untouched record 10, which brings next_unused to 11.
  node_release(&p.pool, node_at(&p.pool, 5));
  node_release(&p.pool, node_at(&p.pool, 9));
  EXPECT_EQ(p.pool.free_count, 2);
  EXPECT_EQ(p.take(), 9);
  EXPECT_EQ(p.pool.free_count, 1);
  EXPECT_EQ(p.take(), 5);
  EXPECT_EQ(p.pool.free_count, 0);
  EXPECT_EQ(p.take(), 10);
  EXPECT_EQ(p.pool.next_unused, 11);
}

TEST(NodePool, ReleasedChainComesBackReversed) {
  Pool p(4);
  const int32_t n = p.take();
  int32_t e[3];
  for (int k = 0; k < 3; ++k) ASSERT_EQ(node_entry_alloc(&p.pool, &e[k]), 0);
  // Chain e0 -> e1 -> e2 on the node.
  BnbNode* node = node_at(&p.pool, n);
  node->entries = e[0];
  p.pool.entries[e[0]].next = e[1];
  p.pool.entries[e[1]].next = e[2];
  // A fresh entry's next is 0, which is a valid index, so the tail needs an explicit -1 or the
  // chain would appear to go on at entry 0.
  p.pool.entries[e[2]].next = -1;
  // Release returns the record and its whole chain. The entries go onto the free list in chain
  // order e0, e1, e2, so e2 ends up on top and is handed out first.
  node_release(&p.pool, node);
  EXPECT_EQ(p.pool.entry_free_count, 3);
  EXPECT_EQ(node->entries, -1);
  for (int k = 2; k >= 0; --k) {
    int32_t got = -1;
    ASSERT_EQ(node_entry_alloc(&p.pool, &got), 0);
    EXPECT_EQ(got, e[k]);
  }
  EXPECT_EQ(p.pool.entry_free_count, 0);
}

TEST(NodePool, GrowthIsReportedAtPrintLevelTwo) {
  for (int32_t level : {1, 2}) {
    // The model and the log are declared before the pool, so they are destroyed after it and
    // outlive anything the pool does with its model pointer.
    ModelHolder h;
    std::string log;
    ASSERT_EQ(QVsetModelLogfunc(h.get(), collect_log, &log), 0);
    Pool p(2, 10, level, h.get());
    p.take();
    p.take();
    // Two records fill the pool, so the third take is the one that doubles it from 2 to 4. Index 2
    // shows that numbering goes on across the growth.
    EXPECT_EQ(p.take(), 2);
    EXPECT_EQ(p.pool.capacity, 4);
    EXPECT_EQ(log, level == 2 ? "\nIncrease node pool size from =2 to 4 \n\n" : "") << level;
  }
}

TEST(NodePool, EmptyPoolGrowsToAMinimum) {
  // Doubling a capacity of 0 would give 0 again, so growth needs a floor. Both the record array
  // and the entry array start at 64 in this case.
  Pool p(0);
  EXPECT_EQ(p.pool.capacity, 0);
  EXPECT_EQ(p.take(), 0);
  EXPECT_EQ(p.pool.capacity, 64);
  int32_t e = -1;
  ASSERT_EQ(node_entry_alloc(&p.pool, &e), 0);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(p.pool.entry_cap, 64);
}

// Small arrays come from the heap, large ones are mapped: either way every
// record and change entry starts zero, also those a growth adds, and what was
// written before a growth is still there after it.
TEST(NodePool, RecordsAndEntriesStartZeroAndSurviveGrowth) {
  for (int32_t capacity : {2, 1000, 32000}) {
    SCOPED_TRACE(capacity);
    Pool p(capacity, 10);
    // One more than a single doubling can hold: a capacity of 2 gives 5 records, which do not fit
    // in 4, so the pool has to grow more than once.
    const int32_t total = 2 * capacity + 1;
    for (int32_t k = 0; k < total; ++k) {
      const int32_t r = p.take();
      ASSERT_EQ(r, k);
      BnbNode* rec = node_at(&p.pool, r);
      // node_pool_alloc sets only the entry head.
      EXPECT_EQ(rec->parent, 0);
      EXPECT_EQ(rec->bound, 0.0);
      EXPECT_EQ(rec->basis_slot, 0);
      // Depth and code get values that are never zero and differ for each k, so a record lost or
      // shifted in a growth cannot pass for a kept one in the second loop.
      rec->depth = k + 1;
      int32_t e = -1;
      ASSERT_EQ(node_entry_alloc(&p.pool, &e), 0);
      ASSERT_EQ(e, k);
      EXPECT_EQ(p.pool.entries[e].code, 0);
      EXPECT_EQ(p.pool.entries[e].next, 0);
      p.pool.entries[e].code = -k - 1;
    }
    EXPECT_GE(p.pool.capacity, total);
    EXPECT_GE(p.pool.entry_cap, total);
    for (int32_t k = 0; k < total; ++k) {
      EXPECT_EQ(node_at(&p.pool, k)->depth, k + 1) << k;
      EXPECT_EQ(p.pool.entries[k].code, -k - 1) << k;
    }
  }
}

TEST(NodePool, InitAndInsertParent) {
  Pool p(8);
  const int32_t root = p.take();
  BnbNode* r = node_at(&p.pool, root);
  // Set before node_init to show what a root's initialization leaves alone: the bound is checked
  // directly, and the 3 in nfrac shows up later in the child.
  r->bound = 5.0;
  r->nfrac = 3;
  node_init(r, nullptr, 0, &p.pool);
  EXPECT_EQ(r->parent, -1);
  EXPECT_EQ(r->basis_slot, -1);
  EXPECT_EQ(r->bound, 5.0);  // a root's bound is left to the caller
  // Has to follow the root's node_init, which resets the slot to -1. The child then takes over
  // slot, estimate and nfrac from its parent.
  r->basis_slot = 4;
  r->estimate = 2.5f;
  const int32_t child = p.take();
  BnbNode* c = node_at(&p.pool, child);
  node_init(c, node_at(&p.pool, root), 1, &p.pool);
  EXPECT_EQ(c->parent, root);
  EXPECT_EQ(c->basis_slot, 4);
  EXPECT_EQ(c->estimate, 2.5f);
  EXPECT_EQ(c->nfrac, 3);
  EXPECT_EQ(c->child1, -1);
  EXPECT_EQ(c->flags, 0);
  r = node_at(&p.pool, root);
  // node_init fills in only the child's side of the link. The parent's child index and flag are
  // set by hand, and node_insert_parent relies on them to find which side to redirect.
  r->child2 = child;
  r->flags |= NODE_CHILD2;
  c->bound = 7.0;
  const int32_t mid = p.take();
  node_init(node_at(&p.pool, mid), nullptr, 1, &p.pool);
  // Puts mid between root and child: root's child2 now names mid, and child hangs below mid as
  // child1. The bound of mid comes from the child (7.0), not from the root (5.0).
  node_insert_parent(&p.pool, child, mid);
  EXPECT_EQ(node_at(&p.pool, root)->child2, mid);
  EXPECT_EQ(node_at(&p.pool, mid)->parent, root);
  EXPECT_EQ(node_at(&p.pool, mid)->child1, child);
  EXPECT_TRUE(node_at(&p.pool, mid)->flags & NODE_CHILD1);
  EXPECT_EQ(node_at(&p.pool, mid)->bound, 7.0);
  EXPECT_EQ(node_at(&p.pool, child)->parent, mid);
}

// A subtree's own pool row is named by its position; when cuts before it
// leave the pool, the records and entries naming it must follow, or the
// subtree would switch on another cut (perhaps another subtree's row).
TEST(NodePool, RowsOfPoolCutsFollowTheirCuts) {
  // Rows are numbered with the m model rows first and then the pool cuts, so cut i is row m + i.
  // Change entries put the n columns in front: code n + r is row r.
  constexpr int32_t n = 4, m = 3;
  // Five cuts; cuts 0 and 2 leave, 1 -> 0, 3 -> 1, 4 -> 2.
  const int32_t map[5] = {-1, 0, -1, 1, 2};
  // A type and column before the renumbering, and what they must be after it. A record whose cut
  // left the pool ends as type 0 with column -1.
  struct Case {
    uint8_t type;
    int32_t column;
    uint8_t want_type;
    int32_t want_column;
  } cases[] = {
      {7, 1, 7, 1},          // a model row made an equality
      {7, m + 1, 7, m + 0},  // moved down
      {7, m + 4, 7, m + 2},
      {7, m + 2, 0, -1},     // its cut left: no row
      {7, m + 9, 7, m + 9},  // past the map
      {1, m + 3, 1, m + 3},  // a column change is not a row
  };
  Pool p(16);
  std::vector<int32_t> at;
  for (const Case& c : cases) {
    const int32_t k = p.take();
    node_at(&p.pool, k)->type = c.type;
    node_at(&p.pool, k)->column = c.column;
    at.push_back(k);
  }
  // Entries: a column, a model row, and the pool cuts 1, 3 and 2.
  const int32_t codes[] = {2, n + 1, n + m + 1, n + m + 3, n + m + 2};
  // With n = 4 and m = 3, column 2 and model row code 5 stay. Cut 1 is code 8 and becomes 7 as cut
  // 0; cut 3 is code 10 and becomes 8 as cut 1.
  const int32_t want_codes[] = {2, n + 1, n + m + 0, n + m + 1, n + m + 2};
  std::vector<int32_t> entries;
  for (int32_t code : codes) {
    int32_t e = -1;
    ASSERT_EQ(node_entry_alloc(&p.pool, &e), 0);
    p.pool.entries[e].code = code;
    entries.push_back(e);
  }
  // The 5 is the length of map. A cut number at or past it, such as 9 in the cases, has no mapping
  // and is left as it stands.
  node_renumber_cut_rows(&p.pool, n, m, map, 5);
  for (size_t i = 0; i < at.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(node_at(&p.pool, at[i])->type, cases[i].want_type);
    EXPECT_EQ(node_at(&p.pool, at[i])->column, cases[i].want_column);
  }
  for (size_t i = 0; i < entries.size(); ++i)
    EXPECT_EQ(p.pool.entries[entries[i]].code, want_codes[i]) << i;
}

// ---------------------------------------------------------------------------
// Heap.

int by_bound(const BnbNode* a, const BnbNode* b, const NodePool*) { return a->bound < b->bound; }
// Deeper nodes rank first. Like by_bound this is a strict comparison, so equal nodes are not
// better than each other and may sit in either order.
int by_depth(const BnbNode* a, const BnbNode* b, const NodePool*) { return a->depth > b->depth; }

// The heap stores pool indices, and each record stores its own slot in heap_pos, so the two must
// change together. Every heap call therefore takes the pool as well.
struct HeapFixture : ::testing::Test {
  Pool p{64};
  NodeHeap heap{};
  void SetUp() override { ASSERT_EQ(heap_init(&heap, by_bound), 0); }
  void TearDown() override { heap_free(&heap); }
  int32_t add(double bound, int32_t depth = 0) {
    const int32_t n = p.take();
    BnbNode* r = node_at(&p.pool, n);
    node_init(r, nullptr, depth, &p.pool);
    // Must come after node_init, which leaves a root's bound to the caller, and before
    // heap_insert, which places the node by that bound.
    r->bound = bound;
    EXPECT_EQ(heap_insert(&heap, n, &p.pool), 0);
    return n;
  }
  // Checks the link in both directions and the heap order. The parent of slot k is (k - 1) / 2, so
  // slots 5 and 6 are both compared with slot 2.
  void expect_consistent() {
    for (int32_t k = 0; k < heap.count; ++k) {
      const BnbNode* r = node_at(&p.pool, heap.items[k]);
      EXPECT_EQ(r->heap_pos, k);
      EXPECT_TRUE(r->flags & NODE_IN_HEAP);
      if (k > 0) {
        EXPECT_FALSE(heap.better(r, node_at(&p.pool, heap.items[(k - 1) / 2]), &p.pool));
      }
    }
  }
};

TEST_F(HeapFixture, PopsInOrder) {
  const double bounds[] = {5, 3, 8, 1, 9, 2, 7};
  for (double b : bounds) add(b);
  expect_consistent();
  std::vector<double> got;
  int32_t n = -1;
  // The loop ends on the first nonzero code, which is 2002 for an empty heap. Checking after each
  // pop also covers the moves that refill the vacated slot.
  while (heap_pop_best(&heap, &n, &p.pool) == 0) {
    got.push_back(node_at(&p.pool, n)->bound);
    EXPECT_FALSE(node_at(&p.pool, n)->flags & NODE_IN_HEAP);
    expect_consistent();
  }
  EXPECT_EQ(got, (std::vector<double>{1, 2, 3, 5, 7, 8, 9}));
  EXPECT_EQ(heap_pop_best(&heap, &n, &p.pool), 2002);
  EXPECT_EQ(heap_is_empty(&heap), 1);
}

TEST_F(HeapFixture, MarkedNodesAreSkipped) {
  const int32_t a = add(1), b = add(2), c = add(3);
  // Marking changes only the flag: the node keeps slot 0 and its place in the order, and the pop
  // has to look past it.
  node_at(&p.pool, a)->flags |= NODE_MARKED;
  int32_t n = -1;
  ASSERT_EQ(heap_pop_best(&heap, &n, &p.pool), 0);
  EXPECT_EQ(n, b);  // slot 1, filled by the last node (c)
  EXPECT_EQ(heap.items[1], c);
  EXPECT_EQ(node_at(&p.pool, c)->heap_pos, 1);
  // Now slots 0 and 1 hold a and c, both marked. The pop returns c from the last slot although a
  // has the better bound.
  node_at(&p.pool, c)->flags |= NODE_MARKED;
  // Every node marked: the last slot's node is taken.
  ASSERT_EQ(heap_pop_best(&heap, &n, &p.pool), 0);
  EXPECT_EQ(n, c);
  EXPECT_EQ(heap.count, 1);
}

TEST_F(HeapFixture, RemovalFromTheMiddle) {
  std::vector<int32_t> nodes;
  for (double b : {4.0, 6.0, 5.0, 9.0, 7.0, 8.0}) nodes.push_back(add(b));
  // Six nodes occupy slots 0 to 5, so 6 is the first position out of range. The call fails and
  // leaves the count as it was.
  EXPECT_EQ(heap_remove_at(&heap, 6, &p.pool), 2003);
  // The array is 4, 6, 5, 9, 7, 8 by bound, as no insertion needs a swap. Once the last node, 8,
  // fills slot 1, it has to sink below its child 7 to restore the order.
  EXPECT_EQ(heap_find_and_remove(&heap, nodes[1], &p.pool), 0);
  EXPECT_FALSE(node_at(&p.pool, nodes[1])->flags & NODE_IN_HEAP);
  EXPECT_EQ(heap.count, 5);
  expect_consistent();
  // Not in the heap: nothing happens.
  EXPECT_EQ(heap_find_and_remove(&heap, nodes[1], &p.pool), 0);
  EXPECT_EQ(heap.count, 5);
}

TEST_F(HeapFixture, OutOfStepPositionIsAnInternalError) {
  ModelHolder h;
  std::string log;
  ASSERT_EQ(QVsetModelLogfunc(h.get(), collect_log, &log), 0);
  // The fixture's pool is built without a model, so one is attached here to receive the error
  // text.
  p.pool.model = h.get();
  const int32_t a = add(1);
  add(2);
  // Node a sits in slot 0 but now claims slot 1, which holds the other node. Removal must notice
  // the mismatch rather than take out the wrong node, so the count stays at 2.
  node_at(&p.pool, a)->heap_pos = 1;
  EXPECT_EQ(heap_find_and_remove(&heap, a, &p.pool), 2015);
  EXPECT_EQ(log, "\n fatal error heap_find_and_remove");
  EXPECT_EQ(heap.count, 2);
}

TEST_F(HeapFixture, GrowsToTwiceItsCapacityPlusOne) {
  const int32_t n = add(1);
  // Setting the count avoids 32001 real insertions. The next insertion finds no room and grows the
  // array to 2 * 32001 + 1 = 64003.
  heap.count = heap.capacity;  // as if full
  // Every slot below the count needs a valid index, because an insertion compares the new node
  // with its ancestors.
  for (int32_t k = 1; k < heap.count; ++k) heap.items[k] = n;
  heap.items[0] = n;
  const int32_t m = p.take();
  node_init(node_at(&p.pool, m), nullptr, 0, &p.pool);
  // Worse than the bound 1 that every other slot refers to, so the new node does not rise and can
  // be checked in slot 32001.
  node_at(&p.pool, m)->bound = 5;
  ASSERT_EQ(heap_insert(&heap, m, &p.pool), 0);
  EXPECT_EQ(heap.capacity, 64003);
  EXPECT_EQ(heap.count, 32002);
  EXPECT_EQ(heap.items[32001], m);
}

TEST_F(HeapFixture, ReorderInstallsTheComparator) {
  heap.count = 0;
  // Even with nothing to reorder, the comparator must be replaced, since later insertions go by
  // it.
  EXPECT_EQ(heap_reorder(&heap, by_depth, &p.pool), 0);
  EXPECT_EQ(heap.better, by_depth);
  ASSERT_EQ(heap_reorder(&heap, by_bound, &p.pool), 0);
  // Bounds run from 10 down to 5 while depths rise from 0 to 5, so each new node beats all earlier
  // ones and moves up to the root.
  for (int32_t d = 0; d < 6; ++d) add(10.0 - d, d);
  ASSERT_EQ(heap_reorder(&heap, by_depth, &p.pool), 0);
  expect_consistent();
  int32_t n = -1;
  ASSERT_EQ(heap_pop_best(&heap, &n, &p.pool), 0);
  EXPECT_EQ(node_at(&p.pool, n)->depth, 5);
}

TEST(NodePoolQueue, MarkAndQueue) {
  Pool p(4);
  NodeHeap heap{};
  ASSERT_EQ(heap_init(&heap, by_bound), 0);
  const int32_t n = p.take();
  node_init(node_at(&p.pool, n), nullptr, 0, &p.pool);
  EXPECT_EQ(node_mark_and_queue(&heap, n, &p.pool), 0);
  // An exact comparison, not a bit test: the node was queued with these two flags and no others.
  EXPECT_EQ(node_at(&p.pool, n)->flags, NODE_MARKED | NODE_IN_HEAP);
  heap_free(&heap);
}

// ---------------------------------------------------------------------------
// Basis store.

TEST(BasisStore, FormChoice) {
  struct Case {
    int32_t ncols, rows, extra;
    int32_t compact, list_mode;
  };
  // The third shape shows when list mode 2 pays: 5000 rows and 10 columns have 5000 basic members,
  // which leaves just 10 non-basic ones to list.
  const Case cases[] = {
      {1000, 10, 0, 0, 0},
      {100, 1000, 200, 1, 0},
      {10, 5000, 0, 0, 2},
  };
  for (const Case& cs : cases) {
    BasisStore s{};
    ASSERT_EQ(node_basis_store_init(&s, 100, cs.ncols, cs.rows, cs.extra), 0);
    EXPECT_EQ(s.compact, cs.compact) << cs.ncols << " " << cs.rows;
    EXPECT_EQ(s.list_mode, cs.list_mode) << cs.ncols << " " << cs.rows;
    node_basis_store_free(&s);
  }
}

// A basis of ncols columns and nrows rows: the first `basic` columns basic,
// then columns at lower, upper, free in turn; rows past `basic` basic.
struct Basis {
  // One status per column and row: zero or more means basic, -1 at lower bound, -2 at upper, -3
  // free.
  std::vector<int32_t> col, row;
  Basis(int32_t ncols, int32_t nrows, int32_t basic_cols) : col(ncols), row(nrows) {
    // Picked by j % 4, so column 9 is at upper and column 11 is free. Lower turns up twice as
    // often as the others, which makes the lengths of types 0 and 1 differ.
    const int32_t cycle[] = {-1, -2, -1, -3};
    for (int32_t j = 0; j < ncols; ++j) col[j] = j < basic_cols ? j : cycle[j % 4];
    // The first nrows - basic_cols rows are basic, the rest at lower bound.
    for (int32_t i = 0; i < nrows; ++i) row[i] = i < nrows - basic_cols ? basic_cols + i : -1;
  }
  // Counts the non-basic columns a list must name. Type 0 leaves out those at upper and type 1
  // those at lower. For 1000 columns with 6 basic, that is 746 entries for type 0 and 497 for type
  // 1.
  int32_t explicit_entries(int type) const {
    int32_t e = 0;
    for (int32_t s : col)
      if (s < 0 && ((type == 0 && s != -2) || (type == 1 && s != -1))) ++e;
    return e;
  }
};

// Non-basic columns must match exactly. For basic ones only the sign counts, since the position
// number is not kept, and rows are compared only as basic or not.
void expect_same_statuses(const Basis& b, const std::vector<int32_t>& col,
                          const std::vector<int32_t>& row) {
  for (size_t j = 0; j < col.size(); ++j) {
    if (b.col[j] >= 0)
      EXPECT_GE(col[j], 0) << "column " << j;
    else
      EXPECT_EQ(col[j], b.col[j]) << "column " << j;
  }
  for (size_t i = 0; i < b.row.size(); ++i)
    EXPECT_EQ(row[i] >= 0, b.row[i] >= 0) << "row " << i;
}

TEST(BasisStore, CompactRoundTripAndLaterRows) {
  BasisStore s{};
  ASSERT_EQ(node_basis_store_init(&s, 2, 100, 1000, 200), 0);
  ASSERT_EQ(s.compact, 1);
  Basis b(100, 1000, 40);
  // The compact form needs no length, so 0 is passed here and in the store call; the list form has
  // to be given its word count.
  const int32_t slot = node_basis_alloc_slot(&s, 0, 0);
  ASSERT_EQ(slot, 0);
  EXPECT_EQ(node_basis_store(&s, slot, b.col.data(), b.row.data(), 1000, 100, 0, 0), 0);
  // Storing a basis does not count as a reference; users add theirs with node_basis_ref.
  EXPECT_EQ(node_basis_refcount(&s, slot), 0);
  // The model now has 5 more rows: they come back basic.
  std::vector<int32_t> col(100), row(1005);
  int32_t nrows = -1;
  EXPECT_EQ(node_basis_load(&s, slot, col.data(), row.data(), 1005, 100, &nrows, nullptr), 1);
  EXPECT_EQ(nrows, 1000);
  expect_same_statuses(b, col, std::vector<int32_t>(row.begin(), row.begin() + 1000));
  for (int i = 1000; i < 1005; ++i) EXPECT_EQ(row[i], 0);
  // One basic entry too many.
  Basis extra = b;
  // Column 99 was free. Making it basic gives 1001 basic members for 1000 rows, which the store
  // rejects with 1.
  extra.col[99] = 99;
  EXPECT_EQ(node_basis_store(&s, slot, extra.col.data(), extra.row.data(), 1000, 100, 0, 0), 1);
  // Slots: two, then none without growth, then doubled.
  EXPECT_EQ(node_basis_alloc_slot(&s, 0, 0), 1);
  EXPECT_EQ(node_basis_alloc_slot(&s, 0, 0), -1);
  // The last argument permits growth. With both slots taken, 0 gives -1, while 1 doubles the
  // capacity to 4 and returns slot 2.
  EXPECT_EQ(node_basis_alloc_slot(&s, 0, 1), 2);
  EXPECT_EQ(s.capacity, 4);
  EXPECT_EQ(node_basis_free_slot(&s, 1), 1);
  // The released slot 1 is preferred to slot 3, which has not been used yet.
  EXPECT_EQ(node_basis_alloc_slot(&s, 0, 0), 1);
  node_basis_store_free(&s);
}

TEST(BasisStore, ListRoundTripAllTypes) {
  for (int type : {0, 1, 2}) {
    BasisStore s{};
    const int32_t ncols = 1000, nrows = 10;
    ASSERT_EQ(node_basis_store_init(&s, 20, ncols, nrows, 0), 0);
    ASSERT_EQ(s.compact, 0);
    // This shape selects list mode 0 by itself, so type 2 has to be switched on by hand before a
    // slot is requested.
    if (type == 2) s.list_mode = 2;
    Basis b(ncols, nrows, 6);
    int32_t nonbasic_rows = 0;
    for (int32_t r : b.row) nonbasic_rows += r < 0;
    int32_t nonbasic_cols = 0;
    for (int32_t c : b.col) nonbasic_cols += c < 0;
    // Two leading words plus the entries. Types 0 and 1 list the 10 basic members and the named
    // columns, 758 and 509 words. Type 2 lists only non-basic members: 2 + 994 + 6 = 1002.
    const int32_t need =
        type == 2 ? 2 + nonbasic_cols + nonbasic_rows : 2 + nrows + b.explicit_entries(type);
    const int32_t slot = node_basis_alloc_slot(&s, need, 1);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(node_basis_store(&s, slot, b.col.data(), b.row.data(), nrows, ncols, need, type), 0);
    std::vector<int32_t> col(ncols), row(nrows + 3);
    int32_t got_rows = -1;
    EXPECT_EQ(node_basis_load(&s, slot, col.data(), row.data(), nrows + 3, ncols, &got_rows,
                              nullptr),
              1);
    EXPECT_EQ(got_rows, nrows);
    expect_same_statuses(b, col, std::vector<int32_t>(row.begin(), row.begin() + nrows));
    for (int i = nrows; i < nrows + 3; ++i) EXPECT_EQ(row[i], 0) << type;
    node_basis_store_free(&s);
  }
}

TEST(BasisStore, ListPackThatDisagreesIsAnInternalError) {
  ModelHolder h;
  std::string log;
  ASSERT_EQ(QVsetModelLogfunc(h.get(), collect_log, &log), 0);
  BasisStore s{};
  ASSERT_EQ(node_basis_store_init(&s, 20, 1000, 10, 0), 0);
  Basis b(1000, 10, 6);
  const int32_t need = 2 + 10 + b.explicit_entries(0);
  // One word less than the 758 the basis needs, while the store call still announces 758. The
  // store must report the short slot instead of writing past it.
  const int32_t slot = node_basis_alloc_slot(&s, need - 1, 1);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(node_basis_store(&s, slot, b.col.data(), b.row.data(), 10, 1000, need, 0, h.get()),
            2015);
  EXPECT_EQ(log, "\n fatal fault in basic pack2 nnz=" + std::to_string(need - 1) +
                     " num_ints=" + std::to_string(need) + " \n contact Quorv Systems Inc.");
  log.clear();
  // The opposite case: slot and announced length agree at 759, but packing yields one entry too
  // few, 756 against the expected 757.
  const int32_t slot2 = node_basis_alloc_slot(&s, need + 1, 1);
  ASSERT_GE(slot2, 0);
  EXPECT_EQ(node_basis_store(&s, slot2, b.col.data(), b.row.data(), 10, 1000, need + 1, 0, h.get()),
            2015);
  EXPECT_EQ(log, "\n fatal fault 2 in basic pack2 nnz=" + std::to_string(need - 2) +
                     "!=num_ints-2=" + std::to_string(need - 1) + "\n contact Quorv Systems Inc.");
  node_basis_store_free(&s);
}

TEST(BasisStore, ReferenceCounts) {
  BasisStore s{};
  ASSERT_EQ(node_basis_store_init(&s, 4, 100, 1000, 0), 0);
  // Slot -1 is what a node without a basis carries, so counting and releasing on it must be
  // harmless.
  EXPECT_EQ(node_basis_refcount(&s, -1), -1);
  node_basis_ref(&s, -1);
  node_basis_unref(&s, -1);
  const int32_t slot = node_basis_alloc_slot(&s, 0, 0);
  Basis b(100, 1000, 40);
  node_basis_store(&s, slot, b.col.data(), b.row.data(), 1000, 100, 0, 0);
  // Counts beyond a signed byte stay exact.
  for (int k = 0; k < 300; ++k) node_basis_ref(&s, slot);
  EXPECT_EQ(node_basis_refcount(&s, slot), 300);
  for (int k = 0; k < 300; ++k) node_basis_unref(&s, slot);
  EXPECT_EQ(node_basis_refcount(&s, slot), 0);
  node_basis_store_free(&s);
}

// A list-form store of 20 slots whose every slot holds a 12-word list.
struct FullListStore {
  BasisStore s{};
  // Ten basic columns fill all ten rows, so each row is non-basic and a type 0 list is 2 + 10 = 12
  // words.
  Basis b{1000, 10, 10};
  std::vector<int32_t> slots;
  explicit FullListStore(int32_t released) {
    EXPECT_EQ(node_basis_store_init(&s, 20, 1000, 10, 0), 0);
    EXPECT_EQ(s.compact, 0);
    // Every non-basic column at upper: type 0 lists only the basic part.
    for (int32_t j = 10; j < 1000; ++j) b.col[j] = -2;
    for (int32_t i = 0; i < 10; ++i) b.row[i] = -1;
    for (int32_t k = 0; k < 20; ++k) {
      slots.push_back(node_basis_alloc_slot(&s, 12, 1));
      EXPECT_EQ(node_basis_store(&s, slots.back(), b.col.data(), b.row.data(), 10, 1000, 12, 0), 0);
    }
    // Releases the even slots first and then the odd ones: k = 0 to 9 gives 0, 2, ..., 18 and k =
    // 10 gives slot 1. The live lists thus lie between gaps and have to move when the store is
    // compacted.
    for (int32_t k = 0; k < released; ++k) node_basis_free_slot(&s, slots[2 * k % 20 + (2 * k >= 20)]);
  }
  ~FullListStore() { node_basis_store_free(&s); }
};

TEST(BasisStore, CompactionWithElevenReleasedSlots) {
  FullListStore f(11);
  ASSERT_EQ(f.s.slots_used, 20);
  // No released slot of 12 words can take 50. With 11 of 20 slots released, more than half, the
  // store packs the live lists together and reuses a slot number instead of growing.
  const int32_t slot = node_basis_alloc_slot(&f.s, 50, 1);
  EXPECT_GE(slot, 0);
  EXPECT_LT(slot, 20);
  EXPECT_EQ(f.s.slot_cap, 20);
  // Nine live lists of 12 words plus the new 50 make 158, so none of the released space is left
  // over.
  EXPECT_EQ(f.s.words_used, 9 * 12 + 50);
  EXPECT_EQ(f.s.free_words, 0);
  // The nine live lists survive the move.
  std::vector<int32_t> col(1000), row(10);
  for (int32_t k = 0; k < 20; ++k) {
    const int32_t sl = f.slots[k];
    // The second word of a slot's pair in spans is its length. A length of 12 picks out the live
    // lists and passes over the new 50-word slot.
    if (f.s.spans[2 * sl + 1] != 12) continue;
    ASSERT_EQ(node_basis_load(&f.s, sl, col.data(), row.data(), 10, 1000, nullptr, nullptr), 1);
    expect_same_statuses(f.b, col, row);
  }
}

TEST(BasisStore, TenReleasedSlotsGrowInstead) {
  FullListStore f(10);
  const int32_t words_before = f.s.words_used;
  const int32_t slot = node_basis_alloc_slot(&f.s, 50, 1);
  // Ten of 20 is exactly half, which is not enough to compact. The slot table doubles to 40 and
  // the new list goes behind the existing words.
  EXPECT_EQ(slot, 20);
  EXPECT_EQ(f.s.slot_cap, 40);
  EXPECT_EQ(f.s.words_used, words_before + 50);
  // A released slot with room is reused first: the first of the best fits.
  EXPECT_EQ(node_basis_alloc_slot(&f.s, 12, 0), f.slots[0]);
}

}  // namespace
