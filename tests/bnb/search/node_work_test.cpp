// The work at one node: the row check, the candidate check of an LP point,
// the merging of single-child chains, the GUB fixings of a branched binary,
// the node presolve gates and the node outcome.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bnb/search/bandb_chain.h"
#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

struct Node {
  ModelHolder h;
  BnbState s{};
  explicit Node(const Lp& lp) {
    EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
    EXPECT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, 0, 0,
                               Timestamp{0, 0}, nullptr),
              0);
    EXPECT_EQ(bandb_classify_root_rows(&s), 0);
    EXPECT_EQ(bblpdata_ensure_row_matrix(&s.lp), 1);
    EXPECT_EQ(bandb_tree_init(&s, 0), 0);
    s.tree.pending_count = 0;
    node_at(&s.tree.pool, s.tree.root_node)->flags = 0;
    s.tree.current_node = s.tree.previous_node = s.tree.root_node;
    s.active_nodes = 0;
  }
  ~Node() { bandb_state_free(&s); }
  BnbNode* at(int32_t i) { return node_at(&s.tree.pool, i); }
  int32_t child(int32_t parent, uint8_t type, int32_t j, int32_t value) {
    int32_t r = -1;
    EXPECT_EQ(node_pool_alloc(&s.tree.pool, &r), 0);
    node_init(at(r), at(parent), at(parent)->depth + 1, &s.tree.pool);
    BnbNode* c = at(r);
    c->type = type;
    c->column = j;
    c->new_bound = value;
    c->old_bound = type == 1 ? s.ip.int_upper[s.ip.col_to_int[j]]
                             : s.ip.int_lower[s.ip.col_to_int[j]];
    c->basis_slot = -1;
    BnbNode* p = at(parent);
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
  int check_rows(int32_t* marks) {
    return bandb_check_rows(&s, &s.lp, marks, 1e-7, 1e-10, s.col_lower, s.col_upper);
  }
};

// ---------------------------------------------------------------------------
// Row check.

Lp three_rows() {
  Lp lp;
  lp.cols = {Col{2, 2, 1, 'I'}, Col{3, 3, 1, 'I'}, Col{0, 5, 1, 'I'}};
  lp.rows = {Row{'L', 5, {{0, 1}, {1, 1}}},       // fixed columns, activity = rhs
             Row{'G', 1, {{1, 1}, {2, 1}}},       // slack for every point
             Row{'L', 40, {{0, 3}, {1, 4}, {2, 5}}}};
  return lp;
}

TEST(RowCheck, MarksAndFreeRows) {
  Node n(three_rows());
  std::vector<int32_t> marks(3, 7);
  EXPECT_EQ(n.check_rows(marks.data()), 0);
  EXPECT_EQ(marks[0], 1);  // every column fixed, activity equal to the rhs
  EXPECT_EQ(marks[1], 1);  // holds strictly over the whole box
  EXPECT_EQ(marks[2], 0);
  // A free row that carried other flags comes out as exactly 0x4 and marked.
  n.s.lp.row_sense[2] = BB_SENSE_FREE;
  n.s.lp.row_flags[2] = 0x21;
  EXPECT_EQ(n.check_rows(marks.data()), 0);
  EXPECT_EQ(n.s.lp.row_flags[2], 0x4);
  EXPECT_EQ(marks[2], 1);
  // No rows: nothing is written.
  BbLpData none = n.s.lp;
  none.nrows = 0;
  std::vector<int32_t> untouched(3, 7);
  EXPECT_EQ(bandb_check_rows(&n.s, &none, untouched.data(), 1e-7, 1e-10, n.s.col_lower,
                             n.s.col_upper),
            0);
  EXPECT_EQ(untouched[0], 7);
}

TEST(RowCheck, InfeasibleRowsByClassAndTolerance) {
  Node n(three_rows());
  // A G row made an equality whose minimum exceeds its rhs may not be slack.
  n.s.lp.row_flags[1] |= BB_ROW_MAKE_EQUAL;
  EXPECT_EQ(n.check_rows(nullptr), -2);
  n.s.lp.row_flags[1] &= static_cast<int16_t>(~BB_ROW_MAKE_EQUAL);
  // An infeasible knapsack row of sense L answers -1 rather than its index.
  n.s.lp.row_flags[2] |= BB_ROW_INTEGRAL;
  n.s.lp.row_type[2] = RC_KNAP;
  n.s.lp.rhs_minus_min[2] = -1.0;
  n.s.lp.min_finite[2] = n.s.lp.row_nnz[2];
  EXPECT_EQ(n.check_rows(nullptr), -1);
  // The same row of another class answers with its index.
  n.s.lp.row_type[2] = RC_MIXED;
  EXPECT_EQ(n.check_rows(nullptr), -3);
}

TEST(RowCheck, LooserToleranceForLargeCoefficients) {
  for (double coef : {5.0, 1e4}) {
    Lp lp;
    lp.cols = {Col{0, 5, 1, 'I'}, Col{0, 5, 1, 'I'}};
    lp.rows = {Row{'G', 1, {{0, 1}, {1, coef}}}};
    Node n(lp);
    // Stored sums of a G row whose maximum activity falls short by 2 eps.
    n.s.lp.row_flags[0] |= BB_ROW_INTEGRAL;
    n.s.lp.row_type[0] = RC_MIXED;
    n.s.lp.max_finite[0] = n.s.lp.row_nnz[0];
    n.s.lp.rhs_minus_max[0] = 2e-7;
    n.s.lp.rhs_minus_min[0] = 3e-7;
    std::vector<int32_t> marks(1, 7);
    EXPECT_EQ(n.check_rows(marks.data()), coef < 100 ? -1 : 0) << coef;
    if (coef >= 100) {
      EXPECT_EQ(marks[0], 0);
    }
  }
}

// ---------------------------------------------------------------------------
// Candidate check.

struct Candidate {
  Node n;
  explicit Candidate(const Lp& lp) : n(lp) {}
  int check(std::vector<double> x, std::vector<int32_t> list, int32_t weak, int* found) {
    const int32_t m = n.s.lp.nrows;
    std::vector<double> slacks(m);
    int32_t errors = 0;
    QVcalSlacks(n.h.get(), x.data(), slacks.data(), &errors, 0, 0);
    double obj = 0;
    for (size_t j = 0; j < x.size(); ++j) obj += n.h.get()->objCoef[j] * x[j];
    return bandb_check_candidate(&n.s, x.data(), slacks.data(), obj,
                                 static_cast<int32_t>(list.size()), weak, list.data(), found,
                                 n.s.work_i32, n.s.work_f64);
  }
  double mip_obj() { return n.h.get()->mipsol->MIPobjval; }
};

TEST(CandidateCheck, SafeRoundingByColumnClass) {
  // min x0 + x1 + x2: x0 rounds down in an L row, x1 up in a G row; the
  // bound of x0 and the G row keep the extra unit toward the objective out.
  Lp lp;
  lp.cols = {Col{2, 5, 1, 'I'}, Col{0, 5, 1, 'I'}, Col{0, 5, 1, 'I'}};
  lp.rows = {Row{'L', 10, {{0, 1}, {2, 1}}}, Row{'G', 3.5, {{1, 1}, {2, 1}}}};
  Candidate c(lp);
  c.n.s.lp.col_class[0] = 3;
  c.n.s.lp.col_class[1] = 4;
  c.n.s.lp.col_class[2] = 6;
  int found = -1;
  EXPECT_EQ(c.check({2.7, 3.3, 0.0}, {0, 1}, 0, &found), 0);
  EXPECT_EQ(c.n.s.work_f64[0], 2);
  EXPECT_EQ(c.n.s.work_f64[1], 4);
  EXPECT_EQ(found, 1);
  EXPECT_DOUBLE_EQ(c.mip_obj(), 6.0);
  // A listed column of class 6 ends the check before anything is computed.
  Candidate d(lp);
  d.n.s.lp.col_class[0] = 6;
  d.n.s.work_f64[0] = -99;
  found = -1;
  EXPECT_EQ(d.check({2.7, 2.0, 0.0}, {0}, 0, &found), 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(d.n.s.work_f64[0], -99);
}

TEST(CandidateCheck, RepairedPointMustBeatTheIncumbent) {
  for (double low : {8.0, 7.5}) {
    // min x0 + y, x0 integer rounded down to 2, y pushed to its lower bound.
    Lp lp;
    lp.cols = {Col{2, 5, 1, 'I'}, Col{low, 10, 1, 'C'}};
    lp.rows = {Row{'L', 20, {{0, 1}, {1, 1}}}};
    Candidate c(lp);
    c.n.s.lp.col_class[0] = 3;
    c.n.s.lp.col_class[1] = 3;
    c.n.s.status = 3;
    c.n.s.incumbent_obj = 10;
    int found = -1;
    EXPECT_EQ(c.check({2.7, 9.0}, {0}, 0, &found), 0);
    EXPECT_EQ(found, low == 8.0 ? 0 : 1) << low;
    if (found) {
      EXPECT_DOUBLE_EQ(c.n.s.incumbent_obj, 9.5);
    }
  }
}

TEST(CandidateCheck, BarelyFractionalColumnMovesOnlyWithinItsRows) {
  // 2 x0 + x1 = 4 with x0 barely fractional: rounding x0 alone breaks the
  // equality; a class-6 column then gives up, a class-3 column rounds down
  // (and the point passes within the acceptance tolerance).
  Lp lp;
  lp.cols = {Col{0, 5, 0, 'I'}, Col{0, 5, 1, 'C'}};
  lp.rows = {Row{'E', 4.0000004, {{0, 2}, {1, 1}}}};
  for (int16_t cls : {6, 3}) {
    Candidate c(lp);
    c.n.s.lp.col_class[0] = cls;
    int found = -1;
    EXPECT_EQ(c.check({1.0000002, 2.0}, {0}, 1, &found), 0);
    EXPECT_EQ(found, cls == 3 ? 1 : 0) << cls;
    if (cls == 3) {
      EXPECT_EQ(c.n.s.work_f64[0], 1.0);
    }
  }
}

// ---------------------------------------------------------------------------
// Chain merging.

Lp binaries(int n, int general = 0) {
  Lp lp;
  Row row{'L', 100, {}};
  for (int j = 0; j < n; ++j) {
    lp.cols.push_back(j < general ? Col{0, 9, 1, 'I'} : Col{0, 1, 1, 'B'});
    row.entries.push_back({j, 1.0});
  }
  lp.rows = {row};
  return lp;
}

TEST(ChainMerge, EvaluatedChainCollapsesAndLeafTakesTheParentsPlace) {
  Node n(binaries(4));
  const int32_t root = n.s.tree.root_node;
  const int32_t p = n.child(root, 1, 0, 0);
  n.child(root, 2, 0, 1);
  const int32_t c1 = n.child(p, 2, 1, 1);  // evaluated single child of p
  const int32_t c2 = n.child(c1, 1, 2, 0); // evaluated single child of c1
  const int32_t leaf = n.child(c2, 2, 3, 1);
  n.at(leaf)->flags = 0;
  n.at(leaf)->bound = 42;
  n.at(leaf)->basis_slot = -1;
  ASSERT_EQ(heap_insert(&n.s.tree.heap, leaf, &n.s.tree.pool), 0);
  const int32_t heap_pos = n.at(leaf)->heap_pos;
  n.s.tree.current_node = p;
  bandb_merge_single_child(&n.s, p);
  // p's record is gone; the leaf stands in its place under the root, with
  // p's own change and every fixing of the chain as its entries.
  const BnbNode* L = n.at(leaf);
  EXPECT_EQ(n.at(root)->child1, leaf);
  EXPECT_EQ(L->parent, root);
  EXPECT_EQ(L->column, 0);
  EXPECT_EQ(L->type, 1);
  EXPECT_EQ(L->bound, 42);
  EXPECT_EQ(L->heap_pos, heap_pos);
  EXPECT_EQ(n.s.tree.current_node, leaf);
  std::vector<int32_t> codes;
  for (int32_t e = L->entries; e >= 0; e = n.s.tree.pool.entries[e].next)
    codes.push_back(n.s.tree.pool.entries[e].code);
  EXPECT_EQ(codes, (std::vector<int32_t>{3, -1 - 2, 1}));
  EXPECT_EQ(n.s.tree.pool.free_count, 3);
}

TEST(ChainMerge, GeneralIntegerChildAndMisfitBoundStop) {
  Node n(binaries(3, 1));
  const int32_t root = n.s.tree.root_node;
  const int32_t p = n.child(root, 1, 1, 0);
  n.child(root, 2, 1, 1);
  const int32_t c = n.child(p, 1, 0, 4);  // general integer column 0
  n.s.tree.current_node = p;
  bandb_merge_single_child(&n.s, p);
  EXPECT_EQ(n.at(p)->child1, c);
  EXPECT_EQ(n.at(c)->parent, p);
  // A binary child whose branching bound no longer fits by more than 0.1.
  Node m(binaries(3));
  const int32_t q = m.child(m.s.tree.root_node, 1, 1, 0);
  m.child(m.s.tree.root_node, 2, 1, 1);
  const int32_t d = m.child(q, 1, 0, 0);  // x0 <= 0 ...
  m.s.col_lower[0] = 1;                   // ... while x0 is fixed at 1
  m.s.col_upper[0] = 1;
  m.s.tree.current_node = q;
  bandb_merge_single_child(&m.s, q);
  EXPECT_EQ(m.at(q)->child1, d);
}

// A child's change on a column that is binary now but was not when the child
// was made (x0 >= 0 from [-2, 1], x0 <= 1 from [0, 3]) fixes nothing: folded
// up, it must not become an entry fixing the column at one or at zero (the
// first once lost the only feasible point of a seeded model).
TEST(ChainMerge, ChangesThatFixNoBinaryBecomeNoEntry) {
  struct Case {
    const char* what;
    uint8_t type;
    int32_t value;
    std::vector<int32_t> codes;  // entries of the merged record
  } cases[] = {
      {"x0 >= 0", 2, 0, {}},
      {"x0 >= 1", 2, 1, {0}},
      {"x0 <= 1", 1, 1, {}},
      {"x0 <= 0", 1, 0, {-1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lp lp;
    lp.cols = {Col{-2, 3, 1, 'I'}, Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}};
    lp.rows = {Row{'L', 100, {{0, 1}, {1, 1}, {2, 1}}}};
    Node n(lp);
    const int32_t root = n.s.tree.root_node;
    const int32_t p = n.child(root, 1, 1, 0);
    n.child(root, 2, 1, 1);
    const int32_t leaf = n.child(p, c.type, 0, c.value);
    // The column's range has since narrowed to [0, 1] for the whole search.
    n.s.col_lower[0] = 0;
    n.s.col_upper[0] = 1;
    const int32_t k = n.s.ip.col_to_int[0];
    n.s.ip.int_lower[k] = 0;
    n.s.ip.int_upper[k] = 1;
    n.at(leaf)->flags = 0;
    n.at(leaf)->basis_slot = -1;
    ASSERT_EQ(heap_insert(&n.s.tree.heap, leaf, &n.s.tree.pool), 0);
    n.s.tree.current_node = p;
    bandb_merge_single_child(&n.s, p);
    std::vector<int32_t> codes;
    for (int32_t e = n.at(leaf)->entries; e >= 0; e = n.s.tree.pool.entries[e].next)
      codes.push_back(n.s.tree.pool.entries[e].code);
    EXPECT_EQ(codes, c.codes);
  }
}

// ---------------------------------------------------------------------------
// GUB fixings and the node presolve gates.

TEST(GubFixings, BranchToOneFixesTheOtherBinariesAtZero) {
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}};
  lp.rows = {Row{'L', 1, {{0, 1}, {1, 1}, {2, 1}}}, Row{'L', 3, {{0, 1}, {3, 2}}}};
  Node n(lp);
  n.s.lp.row_type[0] = RC_GUB;
  n.s.lp.row_type[1] = RC_MIXED;
  const int32_t c = n.child(n.s.tree.root_node, 2, 0, 1);
  ASSERT_EQ(node_path_to_root(n.s.tree.root_node, c, &n.s, nullptr), 0);
  int32_t count = -1;
  ASSERT_EQ(bandb_gub_fixings(&n.s, 0, c, &count), 0);
  EXPECT_EQ(count, 2);
  std::vector<int32_t> codes;
  for (int32_t e = n.at(c)->entries; e >= 0; e = n.s.tree.pool.entries[e].next)
    codes.push_back(n.s.tree.pool.entries[e].code);
  EXPECT_EQ(codes, (std::vector<int32_t>{-1 - 2, -1 - 1}));
  EXPECT_EQ(n.s.ip.int_upper[n.s.ip.col_to_int[1]], 0);
  EXPECT_EQ(n.s.ip.int_upper[n.s.ip.col_to_int[3]], 1);
  // The same at the root goes into the global bounds.
  Node r(lp);
  r.s.lp.row_type[0] = RC_GUB;
  int32_t one = 0;
  ChangeRecord rec{0, 1, 0};
  int inf = 0;
  node_apply_lower_change(&rec, &r.s, 0, 0, &inf);
  ASSERT_EQ(bandb_gub_fixings(&r.s, 0, -1, &one), 0);
  EXPECT_EQ(one, 2);
  EXPECT_EQ(r.s.col_upper[1], 0);
  EXPECT_EQ(r.s.col_upper[2], 0);
}

// A general integer that sits in [0, 1] below a branch is fixed by a record,
// not by a change entry: an entry's undo restores 1, and once the entry has
// moved up the chain with the others it would leave x2 <= 1 behind in every
// sibling of the branch.
TEST(GubFixings, GeneralIntegerInTheUnitBoxLeavesNoBoundBehind) {
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}, Col{0, 3, 1, 'I'}};
  lp.rows = {Row{'L', 1, {{0, 1}, {1, 1}, {2, 1}}}};
  Node n(lp);
  n.s.lp.row_type[0] = RC_GUB;
  const int32_t a = n.child(n.s.tree.root_node, 1, 2, 1);  // x2 <= 1
  const int32_t c = n.child(a, 2, 0, 1);              // x0 >= 1
  ASSERT_EQ(node_path_to_root(n.s.tree.root_node, c, &n.s, nullptr), 0);
  int32_t count = -1;
  ASSERT_EQ(bandb_gub_fixings(&n.s, 0, c, &count), 0);
  EXPECT_EQ(n.s.ip.int_upper[n.s.ip.col_to_int[1]], 0);
  // The entries go to the chain parent, as the chain merge hands them on.
  bandb_merge_entries_into_chain(n.at(c), &n.s);
  ASSERT_EQ(node_path_to_root(c, n.s.tree.root_node, &n.s, nullptr), 0);
  EXPECT_EQ(n.s.ip.int_upper[n.s.ip.col_to_int[1]], 1);
  EXPECT_EQ(n.s.ip.int_upper[n.s.ip.col_to_int[2]], 3);
}

TEST(NodePresolve, CrossingBoundsAndLevelGate) {
  Node n(binaries(3));
  int stop = -1;
  n.s.prelevel_tree = 0x40;
  EXPECT_EQ(bandb_node_presolve_driver(&n.s, 100000, 0, &stop), 0);
  EXPECT_EQ(stop, 0);
  n.s.ip.int_lower[1] = 1;
  n.s.ip.int_upper[1] = 0;
  EXPECT_EQ(bandb_node_presolve_driver(&n.s, 100000, 0, &stop), -1);
}

// ---------------------------------------------------------------------------
// Node outcome.

TEST(NodeOutcome, UnboundedNodeGoesBackMarked) {
  Node n(binaries(3));
  const int32_t c = n.child(n.s.tree.root_node, 1, 0, 0);
  n.s.tree.current_node = c;
  n.s.active_nodes = 1;
  int status = BNB_RELAX_UNBOUNDED;
  int32_t stop = 0;
  NodeLoopArgs args{};
  EXPECT_EQ(bandb_node_outcome(&n.s, &status, &stop, &args, -1, 1), 0);
  EXPECT_EQ(status, BNB_RELAX_UNRELIABLE);
  EXPECT_TRUE(n.at(c)->flags & NODE_MARKED);
  EXPECT_TRUE(n.at(c)->flags & NODE_IN_HEAP);
  EXPECT_EQ(n.at(c)->basis_slot, -1);
  EXPECT_EQ(n.s.node_scale_mode, 2);
  EXPECT_EQ(n.s.active_nodes, 1);
}

TEST(NodeOutcome, LibraryErrorsEndTheSearch) {
  struct Case {
    int status;
    int rc;
    int32_t reason;
  };
  const Case cases[] = {{2023, 2023, BNB_STOP_INTERRUPT}, {2017, 2017, BNB_STOP_TIME},
                        {2016, 2016, BNB_STOP_ITERATIONS}, {2001, 2001, -9},
                        {25, 2015, -9}};
  for (const Case& k : cases) {
    Node n(binaries(2));
    n.s.stop_reason = -9;
    int status = k.status;
    int32_t stop = 0;
    NodeLoopArgs args{};
    EXPECT_EQ(bandb_node_outcome(&n.s, &status, &stop, &args, -1, 1), k.rc);
    EXPECT_EQ(stop, 1);
    EXPECT_EQ(n.s.stop_reason, k.reason);
  }
}

TEST(NodeOutcome, DeadAncestorTakesItsWholeSubtree) {
  Node n(binaries(3));
  const int32_t root = n.s.tree.root_node;
  const int32_t a = n.child(root, 1, 0, 0);
  const int32_t keep = n.child(root, 2, 0, 1);
  const int32_t b = n.child(a, 1, 1, 0);
  const int32_t other = n.child(a, 2, 1, 1);
  ASSERT_EQ(heap_insert(&n.s.tree.heap, keep, &n.s.tree.pool), 0);
  ASSERT_EQ(heap_insert(&n.s.tree.heap, other, &n.s.tree.pool), 0);
  n.s.active_nodes = 3;
  ASSERT_EQ(node_path_to_root(root, b, &n.s, nullptr), 0);
  n.s.tree.current_node = b;
  int status = BNB_RELAX_INFEASIBLE;
  int32_t stop = 0;
  NodeLoopArgs args{};
  EXPECT_EQ(bandb_node_outcome(&n.s, &status, &stop, &args, a, 1), 0);
  EXPECT_EQ(n.s.tree.heap.count, 1);
  EXPECT_EQ(n.s.tree.heap.items[0], keep);
  EXPECT_EQ(n.s.active_nodes, 1);
  EXPECT_FALSE(n.at(root)->flags & NODE_CHILD1);
}

TEST(NodeOutcome, BoundAndCutoff) {
  for (int sense : {1, -1}) {
    Lp lp = binaries(2);
    lp.sense = sense;
    Node n(lp);
    n.s.best_bound = -3;
    double b = 0, c = 0;
    bandb_bound_and_cutoff(&n.s, &b, &c);
    EXPECT_EQ(b, -3);
    EXPECT_EQ(c, sense * 1e30);
    n.s.status = 3;
    n.s.incumbent_obj = 5 * sense;
    n.s.use_cutoff_obj = 1;
    n.s.cutoff_obj = 4 * sense;
    bandb_bound_and_cutoff(&n.s, &b, &c);
    EXPECT_EQ(c, 4 * sense);
  }
}

}  // namespace

namespace {

// The steps of the node work that are not in the search yet answer
// "nothing found, nothing changed".
TEST(TreePlaceholders, AnswerNothingAndChangeNothing) {
  Node n(binaries(3));
  const std::vector<int32_t> lo(n.s.ip.int_lower, n.s.ip.int_lower + 3);
  const std::vector<int32_t> up(n.s.ip.int_upper, n.s.ip.int_upper + 3);
  const int32_t root = n.s.tree.root_node;
  int32_t count = -1, proved = -1;
  EXPECT_EQ(bandb_node_redcost_fixing(&n.s, root, n.s.work_i32), 0);
  EXPECT_EQ(bandb_saved_redcost_fixing(&n.s, root, nullptr, nullptr), 0);
  EXPECT_EQ(bandb_propagate_graph_fixing(&n.s, 0, root, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(bandb_fix_tight_rows(&n.s, nullptr), 0);
  {
    // The root has no decision to lift.
    int32_t out = -1;
    int err = -1;
    EXPECT_EQ(bandb_tree_reorder(&n.s, root, &out, 1, &err, n.s.work_i32, n.s.work_f64,
                                 n.s.work_i32_len, n.s.work_f64_len),
              0);
    EXPECT_EQ(err, 0);
  }
  EXPECT_EQ(bnbheu_objective_heuristic(&n.s, -1, -1, &proved), 0);
  EXPECT_EQ(proved, 0);
  EXPECT_EQ(std::vector<int32_t>(n.s.ip.int_lower, n.s.ip.int_lower + 3), lo);
  EXPECT_EQ(std::vector<int32_t>(n.s.ip.int_upper, n.s.ip.int_upper + 3), up);
  EXPECT_EQ(n.s.incumbent_count, 0);
  EXPECT_EQ(n.s.tree.pool.next_unused, 1);
}

// The node switch runs the bound tightening: at the root what it proves is
// global (binaries of cost 1 held down only by an L row go to 0, in the
// working model too); no node is made and no point claimed.
TEST(NodeSwitch, TightensTheRootForGood) {
  Node n(binaries(3));
  int32_t dead = -1;
  EXPECT_EQ(bandb_switch_node(&n.s, 1, &dead), 1);
  EXPECT_EQ(dead, 0);
  EXPECT_EQ(std::vector<int32_t>(n.s.ip.int_lower, n.s.ip.int_lower + 3),
            std::vector<int32_t>(3, 0));
  EXPECT_EQ(std::vector<int32_t>(n.s.ip.int_upper, n.s.ip.int_upper + 3),
            std::vector<int32_t>(3, 0));
  for (int32_t j = 0; j < 3; ++j) {
    EXPECT_EQ(n.s.col_upper[j], 0.0) << j;
    EXPECT_EQ(n.s.model->upper[j], 0.0) << j;
  }
  EXPECT_EQ(n.s.incumbent_count, 0);
  EXPECT_EQ(n.s.tree.pool.next_unused, 1);
}

}  // namespace

namespace {

// A solved node: the root's relaxation solved and taken into the snapshot.
struct Solved : Node {
  explicit Solved(const Lp& lp) : Node(lp) {
    int st = 0;
    EXPECT_EQ(QVoptimize(h.get(), 0, &st), 0);
    EXPECT_EQ(lp_snapshot_take(&s.snapshot, h.get(), 1, s.work_i32), 0);
  }
  int branch(int32_t node, NodeLoopArgs* args, int* status) {
    s.tree.current_node = node;
    ++s.active_nodes;
    int32_t stop = 0;
    s.ip.frac_count = bbipdata_collect_fractional(&s.ip, s.snapshot.x, s.ip.frac_list,
                                                  &args->weak_count, &args->integral_count,
                                                  s.int_tol, s.rel_int_tol);
    args->integral_count = 0;
    return bandb_branch_node(&s, args, &stop, status);
  }
};

// min x0 + x1 with x0 + x1 >= 1: the relaxation is integral (1, 0).
Lp integral_model() {
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 1, 2, 'B'}};
  lp.rows = {Row{'G', 1, {{0, 1}, {1, 1}}}};
  return lp;
}

TEST(BranchNode, IntegralPointBecomesTheIncumbentOnlyWhenBetter) {
  for (double incumbent : {1e30, 1.0}) {
    Solved n(integral_model());
    const int32_t c = n.child(n.s.tree.root_node, 1, 1, 0);
    n.child(n.s.tree.root_node, 2, 1, 1);
    if (incumbent < 1e30) {
      n.s.status = 3;
      n.s.incumbent_obj = incumbent;
    }
    NodeLoopArgs args{};
    args.time_limit = -1;
    args.iter_count = 77;
    int status = 2;
    EXPECT_EQ(n.branch(c, &args, &status), 0);
    // The node is gone either way; only a better point is taken.
    EXPECT_FALSE(n.at(n.s.tree.root_node)->flags & NODE_CHILD1);
    EXPECT_EQ(n.s.incumbent_count, incumbent < 1e30 ? 0 : 1);
    EXPECT_EQ(args.iter_count, incumbent < 1e30 ? 77 : 0);
    if (incumbent == 1e30) {
      EXPECT_EQ(n.h.get()->mipsol->lastLpType, 1);
    }
  }
}

// max x0 + x1 with 2 x0 + 2 x1 <= 3: fractional at 1.5.
Lp fractional_model() {
  Lp lp;
  lp.sense = -1;
  lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}};
  lp.rows = {Row{'L', 3, {{0, 2}, {1, 2}}}};
  return lp;
}

TEST(BranchNode, BoundBetweenCutoffAndUserCutoffIsPrunedAndCounted) {
  Solved n(fractional_model());
  const int32_t c = n.child(n.s.tree.root_node, 1, 0, 1);
  n.child(n.s.tree.root_node, 2, 0, 1);
  n.s.cutoff = 1e30;
  n.s.use_cutoff_obj = 1;
  n.s.cutoff_obj = 1.6;  // model's sense: internal -1.6, the node's -1.5 exceeds it
  NodeLoopArgs args{};
  args.time_limit = -1;
  int status = 2;
  EXPECT_EQ(n.branch(c, &args, &status), 0);
  EXPECT_EQ(n.s.tree.user_cutoff_prunes, 1);
  EXPECT_FALSE(n.at(n.s.tree.root_node)->flags & NODE_CHILD1);
}

TEST(BranchNode, RootKeepsAnExtraReferenceOnItsBasis) {
  Solved n(fractional_model());
  // Branched by pseudo-costs: a trial would find the integral child (1, 0)
  // and ask for a re-solve instead of children.
  n.s.tree.strong_branch_level = 0;
  NodeLoopArgs args{};
  args.time_limit = -1;
  args.last_strong_count = -1;
  int status = 2;
  EXPECT_EQ(n.branch(n.s.tree.root_node, &args, &status), 0);
  const BnbNode* root = n.at(n.s.tree.root_node);
  ASSERT_NE(root->basis_slot, -1);
  // One reference for each child that starts from it, one for the root.
  EXPECT_EQ(node_basis_refcount(&n.s.tree.basis_store, root->basis_slot), 3);
  EXPECT_TRUE(root->flags & NODE_INSERTED);
  EXPECT_EQ(root->flags & (NODE_CHILD1 | NODE_CHILD2), NODE_CHILD1 | NODE_CHILD2);
  EXPECT_DOUBLE_EQ(root->bound, -1.5);
  EXPECT_EQ(args.last_strong_count, 1);  // the vertex (1, 0.5)
}

}  // namespace

namespace {

// Tightening at the node fixed the only candidate: the node is solved again
// instead of being branched.
TEST(BranchNode, FixedCandidatesAskForAResolve) {
  Solved n(fractional_model());
  const int32_t c = n.child(n.s.tree.root_node, 1, 0, 1);
  n.child(n.s.tree.root_node, 2, 0, 1);
  NodeLoopArgs args{};
  args.time_limit = -1;
  n.s.tree.current_node = c;
  ++n.s.active_nodes;
  int32_t stop = 0;
  n.s.ip.frac_count = bbipdata_collect_fractional(&n.s.ip, n.s.snapshot.x, n.s.ip.frac_list,
                                                  &args.weak_count, &args.integral_count,
                                                  n.s.int_tol, n.s.rel_int_tol);
  ASSERT_EQ(n.s.ip.frac_count, 1);
  args.integral_count = 0;
  const int32_t k = n.s.ip.col_to_int[n.s.ip.frac_list[0]];
  n.s.ip.int_upper[k] = n.s.ip.int_lower[k];
  int status = 2;
  const int32_t active = n.s.active_nodes;
  EXPECT_EQ(bandb_branch_node(&n.s, &args, &stop, &status), 0);
  EXPECT_EQ(args.resolve, 1);
  EXPECT_EQ(n.s.active_nodes, active);
  EXPECT_EQ(n.s.basis_state, 2);
  EXPECT_FALSE(n.at(c)->flags & NODE_INSERTED);
  EXPECT_EQ(n.at(c)->flags & (NODE_CHILD1 | NODE_CHILD2), 0);
  EXPECT_EQ(n.at(c)->basis_slot, -1);
}

}  // namespace

namespace {

TEST(NodeRounds, EntryStatusAndCutoffTests) {
  struct Case {
    int status_in;
    double cutoff;  // internal form; the relaxation's value is -1.5
    int status_out;
    int32_t frac_count;
  };
  const Case cases[] = {{3, 1e30, 3, -7}, {2, -1.6, 3, -7}, {2, -1.5, 2, 1}, {2, 1e30, 2, 1}};
  for (const Case& k : cases) {
    Solved n(fractional_model());
    n.s.cutoff = k.cutoff;
    n.s.heur.level = 0;
    n.s.ip.frac_count = -7;
    int status = k.status_in;
    int32_t stop = 0;
    NodeRoundCounts out{};
    EXPECT_EQ(bandb_node_rounds(&n.s, -1, 0, 0.0, 1, &status, &stop, &out), 0);
    EXPECT_EQ(status, k.status_out) << k.cutoff;
    EXPECT_EQ(n.s.ip.frac_count, k.frac_count) << k.cutoff;
    EXPECT_EQ(stop, 0);
  }
}

TEST(NodeRounds, IntegralPointRunsNoCandidateCheckAndCountsColumns) {
  Solved n(integral_model());
  int status = 2;
  int32_t stop = 0;
  NodeRoundCounts out{};
  EXPECT_EQ(bandb_node_rounds(&n.s, -1, 0, 0.0, 1, &status, &stop, &out), 0);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(n.s.ip.frac_count, 0);
  EXPECT_EQ(n.s.incumbent_count, 0);
  EXPECT_EQ(out.free_unit_ints, 2);
  EXPECT_EQ(out.free_wide_ints + out.free_conts + out.fixed_unit_ints, 0);
  EXPECT_EQ(out.binary_like, 1);
}

}  // namespace
