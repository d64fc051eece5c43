// The ordered map: its shape after inserts and deletes (balances, threads,
// count), the order of its walks, replacement, and failed copies and
// allocations that must leave it unchanged.
#include "clib/base/avl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

// Items are ints on the heap; the fixture counts what is live and can make
// the next copies or allocations fail.
struct Ledger {
  int live_items = 0;
  int live_blocks = 0;
  int fail_copies = 0;
  int fail_allocs = 0;
  std::vector<int> freed;
};
Ledger* g_ledger = nullptr;

int compare_ints(const void* a, const void* b) {
  const int x = *static_cast<const int*>(a);
  const int y = *static_cast<const int*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}
int compare_ints_desc(const void* a, const void* b) { return compare_ints(b, a); }
const void* same(const void* item) { return item; }
void* copy_int(const void* item) {
  if (g_ledger->fail_copies > 0) {
    --g_ledger->fail_copies;
    return nullptr;
  }
  ++g_ledger->live_items;
  return new int(*static_cast<const int*>(item));
}
void free_int(void* item) {
  --g_ledger->live_items;
  g_ledger->freed.push_back(*static_cast<int*>(item));
  delete static_cast<int*>(item);
}
void* copy_out_int(void* dest, const void* item) {
  *static_cast<int*>(dest) = *static_cast<const int*>(item);
  return dest;
}
void* alloc_block(size_t bytes) {
  if (g_ledger->fail_allocs > 0) {
    --g_ledger->fail_allocs;
    return nullptr;
  }
  ++g_ledger->live_blocks;
  return std::malloc(bytes);
}
void free_block(void* p) {
  --g_ledger->live_blocks;
  std::free(p);
}

int value(const AvlNode* n) { return *static_cast<const int*>(n->item); }

class AvlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ledger = &ledger_;
    tree_ = make(compare_ints);
    ASSERT_NE(tree_, nullptr);
  }
  void TearDown() override {
    if (tree_ != nullptr) avl_destroy(tree_);
    EXPECT_EQ(ledger_.live_items, 0);
    EXPECT_EQ(ledger_.live_blocks, 0);
    g_ledger = nullptr;
  }
  static AvlTree* make(AvlCompareFn cmp) {
    return avl_create(cmp, same, copy_int, free_int, copy_out_int, alloc_block, free_block);
  }
  AvlNode* insert(int v, int replace = 0) { return avl_insert(tree_, &v, replace); }
  bool erase(int v) { return avl_delete(tree_, &v) == 1; }

  // The keys in the order of a walk from the head forward.
  std::vector<int> walk() const {
    std::vector<int> out;
    for (AvlNode* n = avl_next(avl_head(tree_)); n != nullptr; n = avl_next(n))
      out.push_back(value(n));
    return out;
  }
  std::vector<int> walk_back() const {
    std::vector<int> out;
    for (AvlNode* n = avl_prev(avl_head(tree_)); n != nullptr; n = avl_prev(n))
      out.push_back(value(n));
    return out;
  }

  // Height of the subtree under a child link; checks balances on the way.
  int height(const AvlNode* n, bool* ok) const {
    const int hl = n->ltag != 0 ? height(n->left, ok) : 0;
    const int hr = n->rtag != 0 ? height(n->right, ok) : 0;
    if (n->balance != hl - hr || n->balance < -1 || n->balance > 1) *ok = false;
    return 1 + std::max(hl, hr);
  }

  // Every invariant of the tree between calls: the keys in strict order,
  // every balance in -1..1 and equal to the height difference, the count,
  // and every thread pointing at the in-order neighbour (the head at the
  // ends). Returns the height.
  int check() const {
    const AvlNode* head = avl_head(tree_);
    EXPECT_EQ(head->right, head);
    EXPECT_EQ(head->rtag, 1);
    std::vector<const AvlNode*> order;
    for (const AvlNode* n = avl_next(head); n != nullptr; n = avl_next(n)) order.push_back(n);
    EXPECT_EQ(static_cast<int32_t>(order.size()), avl_count(tree_));
    for (size_t k = 1; k < order.size(); ++k)
      EXPECT_LT(tree_->compare(order[k - 1]->item, order[k]->item), 0);
    for (size_t k = 0; k < order.size(); ++k) {
      const AvlNode* before = k == 0 ? head : order[k - 1];
      const AvlNode* after = k + 1 == order.size() ? head : order[k + 1];
      if (order[k]->ltag == 0) {
        EXPECT_EQ(order[k]->left, before);
      }
      if (order[k]->rtag == 0) {
        EXPECT_EQ(order[k]->right, after);
      }
    }
    if (head->ltag == 0) {
      EXPECT_EQ(head->left, head);
      EXPECT_TRUE(order.empty());
      return 0;
    }
    bool ok = true;
    const int h = height(head->left, &ok);
    EXPECT_TRUE(ok) << "a balance is off";
    return h;
  }

  Ledger ledger_;
  AvlTree* tree_ = nullptr;
};

TEST_F(AvlTest, EmptyTree) {
  EXPECT_EQ(avl_next(avl_head(tree_)), nullptr);
  EXPECT_EQ(avl_prev(avl_head(tree_)), nullptr);
  int k = 3;
  EXPECT_EQ(avl_find(tree_, &k), nullptr);
  EXPECT_EQ(avl_delete(tree_, &k), 0);
  EXPECT_EQ(avl_count(tree_), 0);
  EXPECT_EQ(avl_next(nullptr), nullptr);
  EXPECT_EQ(avl_prev(nullptr), nullptr);
  check();
}

TEST_F(AvlTest, EqualKeyKeepsOrReplacesTheItem) {
  AvlNode* first = insert(7);
  ASSERT_NE(first, nullptr);
  void* stored = first->item;
  EXPECT_EQ(insert(7), first);
  EXPECT_EQ(first->item, stored);
  EXPECT_EQ(avl_count(tree_), 1);
  EXPECT_TRUE(ledger_.freed.empty());

  EXPECT_EQ(insert(7, 1), first);
  EXPECT_NE(first->item, stored);
  EXPECT_EQ(ledger_.freed, std::vector<int>{7});
  EXPECT_EQ(avl_count(tree_), 1);
  check();
}

TEST_F(AvlTest, DeletingTheOnlyItemEmptiesTheShape) {
  insert(4);
  EXPECT_TRUE(erase(4));
  const AvlNode* head = avl_head(tree_);
  EXPECT_EQ(head->left, head);
  EXPECT_EQ(head->ltag, 0);
  EXPECT_EQ(avl_count(tree_), 0);
  ASSERT_NE(insert(5), nullptr);
  EXPECT_EQ(walk(), std::vector<int>{5});
  check();
}

TEST_F(AvlTest, TwoChildDeletionTakesTheNeighboursItem) {
  struct Case {
    std::vector<int> keys;  // inserted in this order; the first is the root
    int root_balance;
    int taken;  // the key the root's node holds after the root key is gone
  };
  // A root that leans left takes its predecessor's item, any other its
  // successor's.
  for (const Case& c : {Case{{20, 10, 30, 25}, -1, 25}, Case{{20, 10, 30}, 0, 30},
                        Case{{20, 10, 30, 5}, 1, 10}}) {
    avl_clear(tree_);
    for (int v : c.keys) insert(v);
    const AvlNode* root = avl_head(tree_)->left;
    ASSERT_EQ(value(root), 20);
    ASSERT_EQ(root->balance, c.root_balance);
    EXPECT_TRUE(erase(20));
    EXPECT_EQ(avl_head(tree_)->left, root);
    EXPECT_EQ(value(root), c.taken);
    std::vector<int> rest = c.keys;
    rest.erase(rest.begin());
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(walk(), rest);
    check();
  }
}

TEST_F(AvlTest, IncreasingKeysGiveAPerfectTree) {
  for (int k = 1; k <= 6; ++k) {
    avl_clear(tree_);
    const int n = (1 << k) - 1;
    for (int v = 1; v <= n; ++v) ASSERT_NE(insert(v), nullptr);
    EXPECT_EQ(check(), k) << n << " keys";
    std::vector<int> want(static_cast<size_t>(n));
    for (int v = 1; v <= n; ++v) want[static_cast<size_t>(v - 1)] = v;
    EXPECT_EQ(walk(), want);
    std::reverse(want.begin(), want.end());
    EXPECT_EQ(walk_back(), want);
  }
}

TEST_F(AvlTest, RandomInsertsAndDeletesKeepEveryInvariant) {
  // The library's generator, so that the run repeats.
  uint32_t state = 12345;
  auto next = [&state]() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7fff);
  };
  std::set<int> model;
  for (int round = 0; round < 6000; ++round) {
    const int v = next() % 2000;
    if (next() % 3 != 0) {
      AvlNode* n = insert(v);
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(value(n), v);
      model.insert(v);
    } else {
      EXPECT_EQ(erase(v), model.erase(v) == 1);
    }
    if (round % 500 == 0) check();
  }
  const int h = check();
  const double n = static_cast<double>(model.size());
  EXPECT_LE(h, 1.45 * std::log2(n + 2));
  EXPECT_EQ(walk(), std::vector<int>(model.begin(), model.end()));
  for (int v = 0; v < 2000; ++v) {
    const AvlNode* f = avl_find(tree_, &v);
    EXPECT_EQ(f != nullptr, model.count(v) == 1) << v;
  }
  // Deleting everything in a scrambled order ends empty.
  std::vector<int> rest(model.begin(), model.end());
  for (size_t k = rest.size(); k > 1; --k) std::swap(rest[k - 1], rest[next() % k]);
  for (size_t k = 0; k < rest.size(); ++k) {
    ASSERT_TRUE(erase(rest[k]));
    if (k % 97 == 0) check();
  }
  EXPECT_EQ(avl_count(tree_), 0);
  check();
}

TEST_F(AvlTest, ReversedComparatorWalksDownward) {
  avl_destroy(tree_);
  tree_ = make(compare_ints_desc);
  ASSERT_NE(tree_, nullptr);
  for (int v : {3, 9, 1, 7, 5}) insert(v);
  EXPECT_EQ(walk(), (std::vector<int>{9, 7, 5, 3, 1}));
  check();
}

TEST_F(AvlTest, FailedCopyOrAllocationChangesNothing) {
  for (int v : {10, 20, 30}) insert(v);
  const std::vector<int> before = walk();
  struct Case {
    int copies;
    int allocs;
    int key;
    int replace;
  };
  for (const Case c : {Case{1, 0, 15, 0}, Case{0, 1, 15, 0}, Case{1, 0, 20, 1}}) {
    ledger_.fail_copies = c.copies;
    ledger_.fail_allocs = c.allocs;
    const AvlNode* stored = avl_find(tree_, &c.key);
    const void* item = stored != nullptr ? stored->item : nullptr;
    EXPECT_EQ(avl_insert(tree_, &c.key, c.replace), nullptr);
    EXPECT_EQ(avl_count(tree_), 3);
    EXPECT_EQ(walk(), before);
    if (stored != nullptr) {
      EXPECT_EQ(avl_find(tree_, &c.key)->item, item);
    }
    check();
  }
  // A tree whose head cannot be allocated is not made, and leaks nothing.
  ledger_.fail_allocs = 0;
  ledger_.fail_copies = 0;
  const int blocks = ledger_.live_blocks;
  {
    // The record is allocated first, then the head.
    struct Once {
      static void* alloc(size_t bytes) {
        static int calls = 0;
        return ++calls == 2 ? nullptr : alloc_block(bytes);
      }
    };
    EXPECT_EQ(avl_create(compare_ints, same, copy_int, free_int, copy_out_int, Once::alloc,
                         free_block),
              nullptr);
  }
  EXPECT_EQ(ledger_.live_blocks, blocks);
}

TEST_F(AvlTest, ReplaceAndCopyOut) {
  insert(4);
  AvlNode* n = insert(8);
  int other = 9;
  EXPECT_EQ(avl_replace(tree_, n, &other), 2);
  EXPECT_EQ(avl_replace(tree_, avl_head(tree_), &other), 2);
  int same_key = 8;
  ledger_.fail_copies = 1;
  void* old = n->item;
  EXPECT_EQ(avl_replace(tree_, n, &same_key), 1);
  EXPECT_EQ(n->item, old);
  EXPECT_EQ(avl_replace(tree_, n, &same_key), 0);
  EXPECT_NE(n->item, old);
  int out = 0;
  EXPECT_EQ(avl_copy_out(tree_, n, &out), &out);
  EXPECT_EQ(out, 8);
  check();
}

}  // namespace
