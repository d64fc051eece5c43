// The tree of the search on hand-built trees: the path switch of the working
// LP, removal of fathomed nodes and subtrees, the node orders of the heap,
// the next-node choice with its dive list and reserve, pruning, the node
// selection rule with its depth-first switch, and the reports of an
// inconsistent tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "bnb/tree/node_cmp.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;
using bnbtest::collect;

// Four integer columns in [0, 7] under one row; a state set up for a tree
// with its root record, nothing solved.
struct Tree {
  ModelHolder h;
  BnbState s{};
  std::string log;
  explicit Tree(int32_t rule = 4) {
    Lp lp;
    for (int j = 0; j < 4; ++j) lp.cols.push_back(Col{0, 7, 1, 'I'});
    lp.rows = {Row{'L', 20, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}}};
    EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
    QVsetModelLogfunc(h.get(), collect, &log);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_NODESELRULE, rule);
    EXPECT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, 0, 0,
                               Timestamp{0, 0}, nullptr),
              0);
    EXPECT_EQ(bandb_classify_root_rows(&s), 0);
    EXPECT_EQ(bandb_tree_init(&s, 0), 0);
    // The root is taken as the loop's first pick would take it.
    s.tree.pending_count = 0;
    node_at(&s.tree.pool, s.tree.root_node)->flags = 0;
    s.tree.current_node = s.tree.previous_node = s.tree.root_node;
    s.active_nodes = 0;
    s.best_bound = 0;
  }
  ~Tree() { bandb_state_free(&s); }
  BnbNode* at(int32_t i) { return node_at(&s.tree.pool, i); }
  // A child of `parent` changing column j: type 1 lowers the upper bound,
  // type 2 raises the lower bound, to `value`.
  int32_t child(int32_t parent, uint8_t type, int32_t j, int32_t value, double bound = 0,
                int32_t depth_step = 1) {
    int32_t r = -1;
    EXPECT_EQ(node_pool_alloc(&s.tree.pool, &r), 0);
    BnbNode* p = at(parent);
    node_init(at(r), p, p->depth + depth_step, &s.tree.pool);
    BnbNode* c = at(r);
    c->type = type;
    c->column = j;
    c->new_bound = value;
    c->old_bound = type == 1 ? 7 : 0;
    c->bound = bound;
    c->basis_slot = -1;
    p = at(parent);
    if (!(p->flags & NODE_CHILD1)) {
      p->flags |= NODE_CHILD1;
      p->child1 = r;
    } else {
      p->flags |= NODE_CHILD2;
      p->child2 = r;
    }
    p->flags |= NODE_INSERTED;
    return r;
  }
  void queue(int32_t node) {
    ASSERT_EQ(heap_insert(&s.tree.heap, node, &s.tree.pool), 0);
    ++s.active_nodes;
  }
  double lo(int j) { return h.get()->lower[j]; }
  double up(int j) { return h.get()->upper[j]; }
  void move(int32_t from, int32_t to) {
    ASSERT_EQ(node_path_to_root(from, to, &s, nullptr), 0);
    s.tree.current_node = to;
  }
};

TEST(NodePath, SelfSiblingsAndInsertedNodes) {
  Tree t;
  const int32_t a = t.child(t.s.tree.root_node, 1, 0, 3);  // x0 <= 3
  const int32_t b = t.child(t.s.tree.root_node, 2, 0, 4);  // x0 >= 4
  t.move(t.s.tree.root_node, a);
  EXPECT_EQ(t.up(0), 3);
  // To itself: only the queued bounds are written.
  t.move(a, a);
  EXPECT_EQ(t.up(0), 3);
  // Between siblings: a is undone, b applied, the root neither.
  t.move(a, b);
  EXPECT_EQ(t.up(0), 7);
  EXPECT_EQ(t.lo(0), 4);
  // An inserted record between b and its child carries the child's depth.
  const int32_t c = t.child(b, 1, 1, 2);     // x1 <= 2, depth 2
  const int32_t d = t.child(b, 2, 2, 5);     // x2 >= 5, depth 2
  int32_t ins = -1;
  ASSERT_EQ(node_pool_alloc(&t.s.tree.pool, &ins), 0);
  node_init(t.at(ins), t.at(b), t.at(c)->depth, &t.s.tree.pool);
  node_insert_parent(&t.s.tree.pool, c, ins);
  t.at(ins)->type = 1;
  t.at(ins)->column = 3;  // x3 <= 6
  t.at(ins)->new_bound = 6;
  t.at(ins)->old_bound = 7;
  t.at(ins)->flags |= NODE_INSERTED;
  t.move(b, c);
  EXPECT_EQ(t.up(1), 2);
  EXPECT_EQ(t.up(3), 6);
  EXPECT_EQ(t.lo(0), 4);
  t.move(c, d);
  EXPECT_EQ(t.up(1), 7);
  EXPECT_EQ(t.up(3), 7);
  EXPECT_EQ(t.lo(2), 5);
  EXPECT_EQ(t.lo(0), 4);
  t.move(d, t.s.tree.root_node);
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(t.lo(j), 0) << j;
    EXPECT_EQ(t.up(j), 7) << j;
  }
}

TEST(NodePath, ConflictNamesHighestInfeasibleNode) {
  Tree t;
  const int32_t a = t.child(t.s.tree.root_node, 2, 0, 5);  // x0 >= 5
  const int32_t b = t.child(a, 1, 0, 3);              // x0 <= 3: crosses
  const int32_t c = t.child(b, 1, 1, 2);
  int32_t bad = -2;
  ASSERT_EQ(node_path_to_root(t.s.tree.root_node, c, &t.s, &bad), 0);
  EXPECT_EQ(bad, b);
}

TEST(NodeFathom, InsertedChainGoesUpToTheRoot) {
  Tree t;
  const int32_t a = t.child(t.s.tree.root_node, 1, 0, 3);
  const int32_t keep = t.child(t.s.tree.root_node, 2, 0, 4);
  const int32_t ins = t.child(a, 1, 1, 5, 0, 0);  // single child, same depth
  const int32_t leaf = t.child(ins, 2, 2, 1);
  t.queue(keep);
  t.queue(leaf);
  t.move(t.s.tree.root_node, leaf);
  ASSERT_EQ(node_fathom(leaf, &t.s), 0);
  // The leaf, the inserted record and a go; the root keeps its other child.
  const BnbNode* root = t.at(t.s.tree.root_node);
  EXPECT_FALSE(root->flags & NODE_CHILD1);
  EXPECT_TRUE(root->flags & NODE_CHILD2);
  EXPECT_EQ(root->child2, keep);
  EXPECT_EQ(t.s.active_nodes, 1);
  EXPECT_EQ(t.s.tree.heap.count, 1);
  // The working LP went back with the removed nodes.
  EXPECT_EQ(t.s.tree.current_node, t.s.tree.root_node);
  node_push_bounds_to_lp(&t.s, t.s.work_f64);
  EXPECT_EQ(t.up(0), 7);
  EXPECT_EQ(t.up(1), 7);
  EXPECT_EQ(t.lo(2), 0);
  EXPECT_EQ(t.s.tree.pool.free_count, 3);
}

TEST(NodeFathom, StopsAtTheRootAndKeepsIt) {
  Tree t;
  const int32_t a = t.child(t.s.tree.root_node, 1, 0, 3);
  t.queue(a);
  ASSERT_EQ(node_fathom(a, &t.s), 0);
  EXPECT_EQ(t.s.tree.pool.free_count, 1);
  EXPECT_EQ(t.at(t.s.tree.root_node)->flags & (NODE_CHILD1 | NODE_CHILD2), 0);
  EXPECT_EQ(t.s.tree.heap.count, 0);
}

TEST(NodeRemove, SubtreeBeyondTheStackAndOnTheLists) {
  Tree t;
  // A left spine of 3000 records with a second child on each: the stack
  // in the work array grows (or falls back to recursion) as needed.
  int32_t p = t.s.tree.root_node;
  std::vector<int32_t> leaves;
  for (int k = 0; k < 3000; ++k) {
    const int32_t l = t.child(p, 1, k % 4, 6);
    const int32_t r = t.child(p, 2, k % 4, 1);
    leaves.push_back(r);
    p = l;
  }
  t.queue(p);
  for (size_t k = 0; k < leaves.size(); ++k) {
    if (k < 2) {
      t.at(leaves[k])->flags |= NODE_ON_LIST;
      t.s.tree.pending_children[t.s.tree.pending_count++] = leaves[k];
      ++t.s.active_nodes;
    } else {
      t.queue(leaves[k]);
    }
  }
  const int32_t first = t.at(t.s.tree.root_node)->child1;
  ASSERT_EQ(node_remove(first, &t.s), 0);
  EXPECT_EQ(t.s.active_nodes, 1);  // the root's own second child stays
  EXPECT_EQ(t.s.tree.pending_count, 1);
  EXPECT_EQ(t.s.tree.heap.count, 0);
  EXPECT_EQ(t.s.tree.pool.free_count, 2 * 3000 - 1);
}

TEST(NodeUnlink, TwoChildrenUnderFullParentRefused) {
  Tree t;
  const int32_t a = t.child(t.s.tree.root_node, 1, 0, 3);
  t.child(t.s.tree.root_node, 2, 0, 4);
  const int32_t c = t.child(a, 1, 1, 3);
  const int32_t d = t.child(a, 2, 1, 4);
  EXPECT_EQ(node_unlink_from_parent(a, &t.s), 0);
  // With the sibling gone the two children move up.
  t.at(t.s.tree.root_node)->flags &= static_cast<uint8_t>(~NODE_CHILD2);
  EXPECT_EQ(node_unlink_from_parent(a, &t.s), 1);
  const BnbNode* root = t.at(t.s.tree.root_node);
  EXPECT_EQ(root->child1, c);
  EXPECT_EQ(root->child2, d);
  EXPECT_EQ(t.at(c)->parent, t.s.tree.root_node);
  EXPECT_EQ(t.at(a)->parent, -1);
}

// The two reports of an inconsistent tree go to the log and end the search
// with an internal error instead of ending the process or reading a key.
TEST(TreeFaults, InconsistentTreeIsReportedAs2015) {
  Tree t;
  const int32_t a = t.child(t.s.tree.root_node, 1, 0, 3);
  const int32_t b = t.child(t.s.tree.root_node, 2, 0, 4);
  EXPECT_EQ(node_removeChild(a, &t.s.tree.pool, b), 2015);
  EXPECT_NE(t.log.find("\n fatal error node_removeChild child not child parent"), std::string::npos);
  EXPECT_NE(t.log.find("\n ch1=-1 ch2=-1 ch=" + std::to_string(b)), std::string::npos) << t.log;
  // An inner node without the evaluated mark left without children.
  const int32_t c = t.child(a, 1, 1, 3);
  t.at(a)->flags &= static_cast<uint8_t>(~NODE_INSERTED);
  t.queue(c);
  EXPECT_EQ(node_fathom(c, &t.s), 2015);
  EXPECT_NE(t.log.find("\n fauult fault node_fathom_dead \n"), std::string::npos);
  // A heap position out of step with the heap.
  t.queue(b);
  t.at(b)->heap_pos = 5;
  EXPECT_EQ(node_deactivate(b, &t.s), 2015);
}

TEST(BoundRecords, MergeAboveAndTemporaryRecords) {
  Tree t;
  const int32_t a = t.child(t.s.tree.root_node, 2, 1, 2);  // x1 >= 2
  t.move(t.s.tree.root_node, a);
  int32_t out = -1;
  // Same side on the same column above the node: the node's change is
  // tightened in place, its old bound kept.
  ASSERT_EQ(node_add_bound_child(a, 0, 1, 3, &t.s, &out, 0, 1, 0, 1), 0);
  EXPECT_EQ(out, a);
  EXPECT_EQ(t.at(a)->new_bound, 3);
  EXPECT_EQ(t.at(a)->old_bound, 0);
  EXPECT_EQ(t.s.tree.pool.free_count + t.s.tree.pool.next_unused, 2);
  // The other side makes a record above the node at the node's depth.
  ASSERT_EQ(node_add_bound_child(a, 1, 1, 6, &t.s, &out, 0, 1, 0, 1), 0);
  EXPECT_EQ(out, a);
  const int32_t above = t.at(a)->parent;
  EXPECT_NE(above, t.s.tree.root_node);
  EXPECT_EQ(t.at(above)->depth, t.at(a)->depth);
  EXPECT_EQ(t.at(above)->type, 1);
  EXPECT_EQ(t.at(t.s.tree.root_node)->child1, above);
  // A temporary record applies its change at once and has parent -2.
  ASSERT_EQ(node_add_bound_child(-1, 1, 2, 4, &t.s, &out, 0, 0, 1, 0), 0);
  EXPECT_EQ(t.at(out)->parent, -2);
  EXPECT_EQ(t.s.ip.int_upper[t.s.ip.col_to_int[2]], 4);
  EXPECT_TRUE(t.s.ip.int_flags[t.s.ip.col_to_int[2]] & IP_FLAG_BRANCHED);
}

TEST(BoundRecords, MoveChildrenAndGlobalChange) {
  Tree t;
  const int32_t a = t.child(t.s.tree.root_node, 1, 0, 3);
  const int32_t b = t.child(t.s.tree.root_node, 2, 0, 4);
  const int32_t c = t.child(a, 1, 1, 3);
  const int32_t d = t.child(a, 2, 1, 4);
  t.at(a)->flags &= static_cast<uint8_t>(~NODE_CHILD1);  // only child2 live
  node_move_children(t.at(a), t.at(b), &t.s);
  EXPECT_EQ(t.at(b)->child1, c);
  EXPECT_FALSE(t.at(b)->flags & NODE_CHILD1);
  EXPECT_TRUE(t.at(b)->flags & NODE_CHILD2);
  EXPECT_EQ(t.at(d)->parent, b);
  // A global upper bound not below the model's: integer data and col_upper
  // change, the model's bound is not written.
  QVmodifyUpperBounds(t.h.get(), 1, std::vector<int>{3}.data(), std::vector<double>{2}.data());
  t.at(c)->column = 3;
  t.at(c)->new_bound = 5;
  node_make_change_global(t.at(c), &t.s);
  EXPECT_EQ(t.s.ip.int_upper[t.s.ip.col_to_int[3]], 5);
  EXPECT_EQ(t.s.col_upper[3], 5);
  EXPECT_EQ(t.up(3), 2);
}

// ---------------------------------------------------------------------------
// Comparators.

struct Cmp {
  Tree t;
  BnbNode a{}, b{};
  Cmp() {
    a.column = b.column = -1;
    a.parent = b.parent = -1;
  }
  int ab(NodeBetter f) { return f(&a, &b, &t.s.tree.pool); }
  int ba(NodeBetter f) { return f(&b, &a, &t.s.tree.pool); }
};

TEST(NodeComparators, MarkedNodesSinkUnderEveryOrder) {
  const NodeBetter all[] = {node_cmp_depth_first, node_cmp_best_bound,
                            node_cmp_best_bound_breadth, node_cmp_best_estimate,
                            node_cmp_worst_estimate};
  for (NodeBetter f : all) {
    Cmp c;
    c.a.bound = -100;  // far better, but marked
    c.a.depth = 50;
    c.a.flags = NODE_MARKED;
    c.b.bound = 100;
    c.b.estimate = -500;
    EXPECT_EQ(c.ab(f), 0);
    EXPECT_EQ(c.ba(f), 1);
    // Two marked nodes compare by the other rules.
    c.b.flags = NODE_MARKED;
    c.b.estimate = 0;
    EXPECT_EQ(c.ab(f) + c.ba(f) <= 1, true);
  }
}

TEST(NodeComparators, Examples) {
  struct Case {
    const char* what;
    NodeBetter f;
    double ba, bb;  // bounds
    int32_t da, db; // depths
    int16_t na, nb; // nfrac
    float ea, eb;   // estimates
    double ref;     // the pool's reference bound
    int want_ab, want_ba;
  };
  const Case cases[] = {
      {"best bound first", node_cmp_best_bound, 3, 5, 40, 1, 0, 0, 0, 0, 1e30, 1, 0},
      {"F true: shallower", node_cmp_best_bound, 2, 2, 10, 40, 0, 0, 0, 0, 1e30, 1, 0},
      {"F false: deeper", node_cmp_best_bound, 2, 2, 10, 40, 0, 0, 0, 0, -1e30, 0, 1},
      {"nfrac apart", node_cmp_best_bound, 2, 2, 8, 8, 3, 12, 0, 0, 1e30, 1, 1},
      {"depth first", node_cmp_depth_first, 9, 1, 7, 6, 0, 0, 0, 0, 1e30, 1, 0},
      {"worst estimate", node_cmp_worst_estimate, 0, 0, 1, 1, 0, 0, 9, 2, 1e30, 1, 0},
      {"best estimate", node_cmp_best_estimate, 0, 0, 1, 1, 0, 0, 2, 9, 1e30, 1, 0},
      {"breadth at equal bound", node_cmp_best_bound_breadth, 1, 1, 3, 5, 0, 0, 0, 0, 1e30, 1, 0},
  };
  for (const Case& k : cases) {
    Cmp c;
    c.t.s.tree.pool.ref_bound = k.ref;
    c.a.bound = k.ba;
    c.b.bound = k.bb;
    c.a.depth = k.da;
    c.b.depth = k.db;
    c.a.nfrac = k.na;
    c.b.nfrac = k.nb;
    c.a.estimate = k.ea;
    c.b.estimate = k.eb;
    if (k.f == node_cmp_best_bound_breadth) c.a.column = c.b.column = 0;
    EXPECT_EQ(c.ab(k.f), k.want_ab) << k.what;
    EXPECT_EQ(c.ba(k.f), k.want_ba) << k.what;
  }
}

TEST(NodeComparators, DepthFirstPutsLowerBoundFirstOnlyThroughDirection) {
  Cmp c;
  c.a.depth = c.b.depth = 4;
  c.a.bound = 5;
  c.b.bound = 3;
  c.a.frac = 0.4f;
  c.b.frac = 0.1f;
  for (int32_t u : {0, 3, 4}) {
    c.t.s.tree.pool.branch_dir = u;
    EXPECT_EQ(c.ab(node_cmp_depth_first), u == 4 ? 0 : 1) << u;
    EXPECT_EQ(c.ba(node_cmp_depth_first), 0) << u;
  }
}

TEST(NodeComparators, ChildHoldingTheIncumbentValueFirst) {
  Cmp c;
  c.t.s.tree.branch_dir = 3;
  c.t.s.status = 3;
  c.t.s.model->mipsol->x[0] = 1.0;
  c.a.column = c.b.column = 0;
  c.a.parent = c.b.parent = 0;
  c.a.bound = c.b.bound = 1;
  c.a.depth = c.b.depth = 2;
  c.a.type = 1;  // down child, x0 <= 0
  c.a.new_bound = 0;
  c.b.type = 2;  // up child, x0 >= 1
  c.b.new_bound = 1;
  for (NodeBetter f : {node_cmp_depth_first, node_cmp_best_bound}) {
    EXPECT_EQ(c.ab(f), 0);
    EXPECT_EQ(c.ba(f), 1);
  }
}

TEST(NodeComparators, ScoreSortComparator) {
  struct P {
    int32_t i;
    float s;
  } v[3] = {{4, 0.5f}, {2, 0.5f}, {7, 0.9f}};
  std::qsort(v, 3, sizeof(P), cmp_score_desc_index_asc);
  EXPECT_EQ(v[0].i, 7);
  EXPECT_EQ(v[1].i, 2);
  EXPECT_EQ(v[2].i, 4);
}

// ---------------------------------------------------------------------------
// Next-node choice.

struct Choice : Tree {
  Choice() : Tree(4) {}
  int32_t next_col = 0;
  int32_t leaf(double bound, int16_t nfrac = 0) {
    const int32_t r = child(s.tree.root_node, 1, next_col++ % 4, 3, bound);
    at(r)->nfrac = nfrac;
    return r;
  }
  void dive(std::initializer_list<int32_t> nodes) {
    s.tree.pending_count = 0;
    for (int32_t n : nodes) {
      at(n)->flags |= NODE_ON_LIST;
      s.tree.pending_children[s.tree.pending_count++] = n;
    }
  }
  int choose(int32_t over = 0) {
    int32_t load = 0;
    return bandb_choose_next_node(&s, over, &load);
  }
};

TEST(NextNode, TwoEqualChildrenTakeTheSecondAndKeepTheFirst) {
  Choice c;
  const int32_t x = c.leaf(1), y = c.leaf(1);
  c.dive({x, y});
  ASSERT_EQ(c.choose(), 0);
  EXPECT_EQ(c.s.tree.current_node, y);
  EXPECT_EQ(c.s.tree.pending_count, 1);
  EXPECT_EQ(c.s.tree.pending_children[0], x);
  EXPECT_FALSE(c.at(y)->flags & NODE_ON_LIST);
}

TEST(NextNode, BackToTheKeptSiblingAndTheReserve) {
  Choice c;
  const int32_t c0 = c.leaf(1, 4), c1 = c.leaf(5, 4), c2 = c.leaf(5, 4);
  c.dive({c0, c1, c2});
  ASSERT_EQ(c.choose(), 0);
  EXPECT_EQ(c.s.tree.current_node, c0);
  EXPECT_EQ(c.s.tree.pending_count, 0);
  EXPECT_EQ(c.s.tree.pending_more_count, 2);
  // With a large pool the set-aside nodes go straight into the heap.
  Choice big;
  const int32_t d0 = big.leaf(1, 4), d1 = big.leaf(5, 4), d2 = big.leaf(5, 4);
  ASSERT_EQ(node_pool_grow(&big.s.tree.pool, 100001), 0);
  big.s.tree.pool.next_unused = 100000;
  big.dive({d0, d1, d2});
  ASSERT_EQ(big.choose(), 0);
  EXPECT_EQ(big.s.tree.current_node, d0);
  EXPECT_EQ(big.s.tree.pending_more_count, 0);
  EXPECT_EQ(big.s.tree.heap.count, 2);
}

TEST(NextNode, ProtectedReserveNodeSurvivesTrims) {
  Choice c;
  const int32_t keep = c.leaf(0);  // at the best bound
  c.s.tree.pending_more[c.s.tree.pending_more_count++] = keep;
  for (int k = 0; k < 3; ++k) {
    const int32_t c0 = c.leaf(1, 4), c1 = c.leaf(5, 4), c2 = c.leaf(5, 4);
    c.dive({c0, c1, c2});
    ASSERT_EQ(c.choose(), 0);
    // A trim leaves the protected node and one other; the two set aside
    // now come behind them.
    EXPECT_EQ(c.s.tree.pending_more[0], keep) << k;
    EXPECT_EQ(c.s.tree.pending_more_count, k == 0 ? 3 : 4) << k;
  }
  EXPECT_GT(c.s.tree.heap.count, 0);
}

TEST(NextNode, DiveOverEmptiesTheDiveListAndEmptyHeapIs2015) {
  Choice c;
  const int32_t x = c.leaf(1), y = c.leaf(2);
  c.dive({x, y});
  ASSERT_EQ(c.choose(1), 0);
  EXPECT_EQ(c.s.tree.pending_count, 0);
  EXPECT_EQ(c.s.tree.pending_more_count, 0);
  EXPECT_EQ(c.s.tree.current_node, x);  // popped from the heap, best bound first
  EXPECT_EQ(c.s.tree.dive_length, 1);
  ASSERT_EQ(c.choose(), 0);
  EXPECT_EQ(c.s.tree.current_node, y);
  EXPECT_EQ(c.choose(), 2015);
}

// ---------------------------------------------------------------------------
// Pruning.

TEST(Prune, CutoffUserCutoffAndCounts) {
  Tree t;
  t.s.cutoff = 10;
  t.s.use_cutoff_obj = 1;
  t.s.cutoff_obj = 8;  // minimisation: internal 8
  t.s.tree.node_bound = 1e30;
  const int32_t a = t.child(t.s.tree.root_node, 1, 0, 3, 0);
  const int32_t b = t.child(t.s.tree.root_node, 2, 0, 4, 0);
  const int32_t at_cutoff = t.child(a, 1, 1, 3, 10);  // goes, not counted
  const int32_t at_user = t.child(a, 2, 1, 4, 8);     // stays
  const int32_t above_user = t.child(b, 1, 2, 3, 9);  // goes, counted
  const int32_t low = t.child(b, 2, 2, 4, 5);         // stays
  for (int32_t n : {at_cutoff, at_user, above_user, low}) t.queue(n);
  bandb_prune_active_nodes(&t.s);
  EXPECT_EQ(t.s.tree.heap.count, 2);
  EXPECT_EQ(t.s.active_nodes, 2);
  EXPECT_EQ(t.s.tree.user_cutoff_prunes, 1);
  EXPECT_DOUBLE_EQ(t.s.best_bound, 5);
  EXPECT_TRUE(t.at(a)->flags & NODE_CHILD2);
  EXPECT_FALSE(t.at(a)->flags & NODE_CHILD1);
}

TEST(Prune, HeapLargerThanTheKillListGoesInPasses) {
  Tree t;
  t.s.cutoff = 5;
  t.s.tree.node_bound = 1e30;
  const int32_t n = t.s.work_i32_len + 50;
  int32_t p = t.s.tree.root_node;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t a = t.child(p, 1, k % 4, 6, 7);
    const int32_t b = t.child(p, 2, k % 4, 1, 1);
    t.queue(a);
    if (k + 1 == n) t.queue(b);
    p = b;
  }
  bandb_prune_active_nodes(&t.s);
  EXPECT_EQ(t.s.tree.heap.count, 1);
  EXPECT_EQ(t.s.active_nodes, 1);
}

TEST(Prune, BoundNeverFallsForLinearModels) {
  Tree t;
  t.s.cutoff = 100;
  t.s.best_bound = 3;
  t.s.tree.node_bound = 1e30;
  // No active node and none in process: the bound is left alone.
  bandb_prune_active_nodes(&t.s);
  EXPECT_DOUBLE_EQ(t.s.best_bound, 3);
  const int32_t a = t.child(t.s.tree.root_node, 1, 0, 3, 1);
  t.queue(a);
  bandb_prune_active_nodes(&t.s);
  EXPECT_DOUBLE_EQ(t.s.best_bound, 3);
  t.s.nonlinear = 1;
  bandb_prune_active_nodes(&t.s);
  EXPECT_DOUBLE_EQ(t.s.best_bound, 1);
}

// ---------------------------------------------------------------------------
// Node selection rule.

TEST(NodeSelection, DepthFirstSwitch) {
  struct Case {
    int32_t rule;
    int32_t threshold;
    int32_t active;
    bool enters;
  };
  const Case cases[] = {{4, -1, 100000, false}, {4, 0, 1, true}, {2, 0, 5, false},
                        {1, 10, 11, true},      {1, 10, 10, false}};
  for (const Case& c : cases) {
    Tree t(c.rule);
    t.s.tree.anodes_switch_df = c.threshold;
    t.s.active_nodes = c.active;
    NodeSelectionTrack track{};
    track.mode = c.rule == 4 ? 3 : c.rule;
    EXPECT_EQ(bandb_select_node_rule(&t.s, &track), 0);
    EXPECT_EQ(t.s.tree.saved_sel_mode != -1, c.enters) << c.rule << " " << c.threshold;
    EXPECT_EQ(t.s.tree.heap_comparator == node_cmp_depth_first, c.enters || c.rule == 2);
    if (c.enters && c.threshold == 0) {
      t.s.active_nodes = 0;
      bandb_select_node_rule(&t.s, &track);
      EXPECT_EQ(track.mode, 1);  // 10 x A < 0 never holds
    }
  }
}

TEST(NodeSelection, LeavingTheSwitchInstallsTheSavedModesOrder) {
  for (int32_t saved : {3, 5}) {
    Tree t(4);
    t.s.tree.anodes_switch_df = 100;
    t.s.active_nodes = 200;
    NodeSelectionTrack track{};
    track.mode = saved;
    bandb_select_node_rule(&t.s, &track);
    ASSERT_EQ(track.mode, 1);
    t.s.active_nodes = 89;  // below 90 % of the threshold
    EXPECT_EQ(bandb_select_node_rule(&t.s, &track), 0);
    EXPECT_EQ(track.mode, saved);
    EXPECT_EQ(t.s.tree.saved_sel_mode, -1);
    EXPECT_EQ(t.s.tree.heap_comparator, saved == 3 ? node_cmp_best_bound : node_cmp_best_estimate);
  }
}

TEST(NodeSelection, FixedRulesNeverChangeMode) {
  for (int32_t rule : {1, 2, 3, 5, 7}) {
    Tree t(rule);
    t.s.status = 3;
    t.s.lp_count = 1000000;
    t.s.active_nodes = 30000;
    t.s.tree.pool.next_unused = 600000;
    NodeSelectionTrack track{};
    track.mode = rule;
    EXPECT_EQ(bandb_select_node_rule(&t.s, &track), 0) << rule;
    EXPECT_EQ(track.mode, rule);
  }
  // Rule 4 in mode 3 with a large pool switches to mode 5.
  Tree t(4);
  t.s.status = 3;
  t.s.active_nodes = 8000;
  t.s.tree.pool.next_unused = 600000;
  NodeSelectionTrack track{};
  track.mode = 3;
  EXPECT_EQ(bandb_select_node_rule(&t.s, &track), 1);
  EXPECT_EQ(track.mode, 5);
}

TEST(TreeInit, RuleComparatorsAndRootOnTheDiveList) {
  struct Case {
    int32_t rule;
    NodeBetter want;
  };
  const Case cases[] = {{0, node_cmp_best_bound},     {2, node_cmp_depth_first},
                        {5, node_cmp_best_estimate},  {6, node_cmp_best_estimate},
                        {7, node_cmp_worst_estimate}, {3, node_cmp_best_bound}};
  for (const Case& c : cases) {
    ModelHolder h;
    Lp lp;
    lp.cols = {Col{0, 3, 1, 'I'}};
    lp.rows = {Row{'L', 2, {{0, 1}}}};
    ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
    if (c.rule <= 6) QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_NODESELRULE, c.rule);
    BnbState s{};
    ASSERT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, 0, 0,
                               Timestamp{0, 0}, nullptr),
              0);
    if (c.rule == 7) s.tree.node_sel_rule = 7;  // beyond the parameter's range
    ASSERT_EQ(bandb_tree_init(&s, 0), 0);
    EXPECT_EQ(s.tree.heap.better, c.want) << c.rule;
    EXPECT_EQ(s.tree.pending_count, 1);
    EXPECT_EQ(s.tree.pending_children[0], s.tree.root_node);
    EXPECT_TRUE(node_at(&s.tree.pool, s.tree.root_node)->flags & NODE_ON_LIST);
    EXPECT_EQ(s.active_nodes, 1);
    EXPECT_EQ(s.tree.heap.count, 0);
    bandb_state_free(&s);
  }
}

}  // namespace
