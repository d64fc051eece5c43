// Branching: pseudo-cost learning (one value pinned, the caps, the noise and
// the narrow-range rules), flip children, the score order, candidate
// classes and scores, the last-resort pick, children and their queueing,
// branching by pseudo-costs without a solve, branching at a solved node and
// the answers of the stronger choices that the search does not run yet.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "clib/base/cutpool.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

// Lower bound first. Equal bounds fall back to the position in pool->records, so two different
// nodes never tie and the order can be predicted. Both pointers must point into that one array, or
// the subtraction means nothing. A node compared with itself gives 0.
int by_bound(const BnbNode* a, const BnbNode* b, const NodePool* pool) {
  if (a->bound != b->bound) return a->bound < b->bound;
  return (a - pool->records) < (b - pool->records);
}

// Columns: 0..2 binaries, 3 general in [0, 7], 4 general in [-5, 5],
// 5 general in [0, 200000], 6 continuous.
Lp branching_model() {
  // Columns 0 to 5 are integer and column 6 is the one without an integer index. The three ranges
  // matter to the tests: x3 is narrow, x4 reaches below zero so that truncation and floor differ,
  // and x5 is wide enough to fall outside the narrow-range rule.
  Lp lp;
  lp.cols = {Col{0, 1, -1, 'B'},      Col{0, 1, -2, 'B'},      Col{0, 1, 0, 'B'},
             Col{0, 7, -1, 'I'},      Col{-5, 5, 1, 'I'},      Col{0, 200000, 0, 'I'},
             Col{0, 10, 1, 'C'}};
  // Three rows, so a set side can name row 0 or row 2 while row 1 stays without a slot, and nrows
  // = 3 is the offset that tells a down side from an up side.
  lp.rows = {Row{'L', 2, {{0, 1}, {1, 1}, {2, 1}}},
             Row{'L', 9, {{3, 1}, {4, 1}, {6, 1}}},
             Row{'L', 300000, {{5, 1}, {6, 1}}}};
  return lp;
}

// A state over the model with a node pool, a heap and a basis store, and a
// root node with bound 10.
struct Tree {
  ModelHolder h;
  BnbState s{};
  int rc = -1;
  int32_t root = -1;
  // EXPECT is used because the fatal ASSERT macros return from the function, which a constructor
  // does not allow. A failed step is therefore recorded and the set-up still runs on, so the first
  // failure in the log is the one to read.
  explicit Tree(const Lp& lp = branching_model(), int32_t pool_cap = 4) {
    EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
    rc = bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, 0, 0,
                          Timestamp{0, 0}, nullptr);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(node_pool_init(&s.tree.pool, pool_cap, 0, 0, -1, s.ip.nbin, h.get()), 0);
    // These two links are filled in by hand between node_pool_init and the first node_init, which
    // takes the pool as an argument.
    s.tree.pool.col_to_int = s.ip.col_to_int;
    s.tree.pool.owner = &s;
    EXPECT_EQ(heap_init(&s.tree.heap, by_bound), 0);
    EXPECT_EQ(node_basis_store_init(&s.tree.basis_store, 100, s.lp.ncols, s.lp.nrows, 0), 0);
    EXPECT_EQ(node_pool_alloc(&s.tree.pool, &root), 0);
    node_init(node_at(&s.tree.pool, root), nullptr, 0, &s.tree.pool);
    node_at(&s.tree.pool, root)->bound = 10.0;
    s.tree.root_node = root;
    // Half new, half old: with a stored value of 8 and a new rate of 2 the blend is 0.5 x 2 + 0.5
    // x 8 = 5. The expected values of the later observations in the tests below rest on this
    // weight.
    s.tree.pc_blend_weight = 0.5;
    // With the limit this high and every bound near 10, new children go to the pending list by
    // default. Tests that want the heap lower the limit themselves. The cutoff of 1e30 stands for
    // no incumbent.
    s.tree.dive_limit = 1e30;
    s.cutoff = 1e30;
    s.best_bound = 10.0;
    // The node's relaxation is made up, not solved: the plain choice by
    // pseudo-costs, without trial solves.
    s.tree.strong_branch_level = 0;
  }
  // The destructor body runs before the members are destroyed, so the state is released while the
  // model in h is still alive.
  ~Tree() { bandb_state_free(&s); }
  // Arrays under s.ip such as pc_up, int_lower and int_flags are indexed by this integer index and
  // not by the column number. Use it for integer columns only; column 6 has no place in those
  // arrays.
  int32_t k(int32_t column) const { return s.ip.col_to_int[column]; }
  BnbNode* node(int32_t i) { return node_at(&s.tree.pool, i); }
  // A child of `parent` branching column j in the given direction.
  int32_t child(int32_t parent, int32_t j, uint8_t type, double bound, float frac,
                int32_t depth = 1) {
    // The child is handled by index, and node() looks its address up again after the allocation.
    // Several tests make more nodes than the initial capacity of 4, so do not keep a BnbNode
    // pointer across a call to this. The bound is written directly, as if a relaxation had been
    // solved; with the root at 10 the rise is bound - 10.
    int32_t c = -1;
    EXPECT_EQ(node_pool_alloc(&s.tree.pool, &c), 0);
    node_init(node(c), node(parent), depth, &s.tree.pool);
    node(c)->column = j;
    node(c)->type = type;
    node(c)->bound = bound;
    node(c)->frac = frac;
    return c;
  }
};

// ---------------------------------------------------------------------------
// Pseudo-costs.

TEST(Pseudocost, FirstObservationIsRisePerUnitAndLaterOnesBlend) {
  Tree t;
  const int32_t k = t.k(3);
  // Up child of x3 = 2.25: bound 10 -> 12 over the recorded 0.25.
  const int32_t up = t.child(t.root, 3, NODE_TYPE_UP, 12.0, 0.25f);
  // The last argument is the outcome of the child's solve: 0 here for a child that has a bound, -1
  // in the infeasible cases further down.
  node_update_pseudocost(up, &t.s, 0);
  // (12 - 10) / 0.25 = 8. All the numbers are exact in binary, so plain equality is enough. The
  // first observation is stored unblended, whatever the array held before.
  EXPECT_EQ(t.s.ip.pc_up[k], 8.0f);
  EXPECT_EQ(t.s.ip.int_flags[k] & (IP_FLAG_PC_UP_SEEN | IP_FLAG_PC_DOWN_SEEN), IP_FLAG_PC_UP_SEEN);
  // A second up child: 0.5 x (1 / 0.5) + 0.5 x 8.
  const int32_t up2 = t.child(t.root, 3, NODE_TYPE_UP, 11.0, 0.5f);
  node_update_pseudocost(up2, &t.s, 0);
  EXPECT_EQ(t.s.ip.pc_up[k], 5.0f);
  // The down direction is untouched.
  EXPECT_EQ(t.s.ip.int_flags[k] & IP_FLAG_PC_DOWN_SEEN, 0);
}

// Each row makes one down child of the root, feeds it to node_update_pseudocost and looks at the
// one stored value and its flag. Bound 1e30 together with outcome -1 is an infeasible child; bound
// 1e30 with outcome 0 is a huge but finite rise that has to be capped.
TEST(Pseudocost, ObservationRulesTable) {
  struct Case {
    const char* what;
    bool incumbent;      // status 3 with cutoff 14 against best bound 10 (gap 4)
    bool seen_before;    // a value 4 observed before
    int32_t column;
    int32_t depth;
    double bound;
    float frac;
    int32_t outcome;
    bool learns;         // the flag is set afterwards
    // Compared only when learns is true. In the row that learns nothing the 0.0 is a filler, and
    // the value is checked against what it was before the call.
    double expect;       // the stored value
  };
  // The cap is 1000 times the gap between cutoff 14 and best bound 10, so 4000. It applies to the
  // rows that have an incumbent.
  const double cap = 1000.0 * 4.0;
  // Worked rows: frac 0 gives 0.001 / 1e-5 = 100 rather than a division by zero. A later
  // infeasible child blends the gap 4 with the old 4 to 0.5 x 8 = 4, and x3 with its range of 7
  // doubles that to 8, while x5 keeps 4. Without a reference, bound 50 gives 50 / 10 + 1 = 6,
  // blended with 4 to 5.
  const Case cases[] = {
      {"first infeasible, no reference: nothing learnt", false, false, 3, 1, 1e30, 0.5f, -1,
       false, 0.0},
      {"first infeasible at depth 3: twice the cap", true, false, 3, 3, 1e30, 0.5f, -1, true,
       2 * cap},
      {"first infeasible at depth 11: the cap", true, false, 3, 11, 1e30, 0.5f, -1, true, cap},
      {"no reference: the single-precision cap", false, false, 3, 1, 1e30, 0.5f, 0, true, 1e20},
      {"frac 0 divides by 1e-5", false, false, 3, 1, 10.001, 0.0f, 0, true, 0.001 / 1e-5},
      {"tiny drop is kept", false, false, 3, 1, 10.0 - 5e-9, 1.0f, 0, true, -5e-9},
      {"drop beyond 1e-8 is no rise", false, false, 3, 1, 10.0 - 2e-8, 1.0f, 0, true, 0.0},
      {"later infeasible, narrow range doubles", true, true, 3, 1, 1e30, 0.5f, -1, true,
       2.0 * (0.5 * (4.0 + 4.0))},
      {"later infeasible, wide range", true, true, 5, 1, 1e30, 0.5f, -1, true,
       0.5 * (4.0 + 4.0)},
      {"later infeasible, no reference: |bound|/10 + 1", false, true, 5, 1, 50.0, 0.5f, -1, true,
       0.5 * (50.0 / 10 + 1 + 4.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new tree for each row, because an observation leaves both a value and a seen flag behind,
    // and a second row on the same column would be treated as a later observation.
    Tree t;
    const int32_t k = t.k(c.column);
    if (c.incumbent) {
      t.s.status = BNB_HAS_INCUMBENT;
      t.s.cutoff = 14.0;
    }
    // Value and flag go together: the flag, not a nonzero value, is what marks a direction as
    // observed.
    if (c.seen_before) {
      t.s.ip.pc_down[k] = 4.0f;
      t.s.ip.int_flags[k] |= IP_FLAG_PC_DOWN_SEEN;
    }
    const float before = t.s.ip.pc_down[k];
    const int32_t d = t.child(t.root, c.column, NODE_TYPE_DOWN, c.bound, c.frac, c.depth);
    node_update_pseudocost(d, &t.s, c.outcome);
    EXPECT_EQ((t.s.ip.int_flags[k] & IP_FLAG_PC_DOWN_SEEN) != 0, c.learns);
    // The stored value is single precision, so the expected double is narrowed first and compared
    // with a few units of rounding allowed. The unlearnt case must be bit for bit the old value.
    if (c.learns)
      EXPECT_FLOAT_EQ(t.s.ip.pc_down[k], static_cast<float>(c.expect));
    else
      EXPECT_EQ(t.s.ip.pc_down[k], before);
  }
}

TEST(Pseudocost, NodesThatTeachNothing) {
  Tree t;
  // A copy of the starting values, since the test should not depend on what the state initialiser
  // puts there.
  const std::vector<float> up_before(t.s.ip.pc_up, t.s.ip.pc_up + t.s.ip.nint);
  // The root, a row node, a continuous column and a set side without set slots.
  node_at(&t.s.tree.pool, t.root)->type = NODE_TYPE_UP;
  // The root is given an up type first, so that its type alone cannot be why it is skipped. It has
  // no parent whose bound a rise could be measured from.
  node_update_pseudocost(t.root, &t.s, 0);
  // Type 7 is a row node. Its column is 3, a proper integer column with rates of its own, so only
  // the type can keep this rise of 10 out of pc_up.
  const int32_t row = t.child(t.root, 3, 7, 20.0, 0.5f);
  node_update_pseudocost(row, &t.s, 0);
  const int32_t cont = t.child(t.root, 6, NODE_TYPE_UP, 20.0, 0.5f);
  node_update_pseudocost(cont, &t.s, 0);
  // Column code -1 - 0 names the up side of row 0. No slots have been handed out in this tree, so
  // there is nowhere to store the rise.
  const int32_t set = t.child(t.root, -1 - 0, NODE_TYPE_SET_SIDE, 20.0, 0.5f);
  node_update_pseudocost(set, &t.s, 0);
  EXPECT_EQ(t.s.tree.set_count, 0);
  for (int32_t k = 0; k < t.s.ip.nint; ++k) {
    EXPECT_EQ(t.s.ip.pc_up[k], up_before[k]);
    EXPECT_EQ(t.s.ip.int_flags[k], 0);
  }
}

// Two set slots: row 0 is slot 1, row 2 slot 2 (the block as the row
// classification makes it).
void give_set_slots(Tree& t) {
  BnbState& s = t.s;
  // In a helper ASSERT leaves only the helper, so the calling test would continue after a failure
  // here.
  ASSERT_NE(s.tree.set_map, nullptr);
  s.tree.set_count = 2;
  // Slot numbers in the map start at 1 and 0 means no slot, while the arrays start at 0: row 0
  // uses element 0 and row 2 uses element 1. Rows sit behind the columns in the map, hence the
  // ncols offset.
  s.tree.set_map[s.lp.ncols + 0] = 1;
  s.tree.set_map[s.lp.ncols + 2] = 2;
  // One zeroed block holds everything: two floats for up, two for down, then the flag bytes, 2 x 2
  // x 4 + 3 = 19 bytes with 4-byte floats. The floats come first so that they stay aligned.
  // set_pc_up is the start of the allocation; the other two pointers lie inside it and must not be
  // freed on their own.
  void* block = std::calloc(2 * 2 * sizeof(float) + 2 + 1, 1);
  ASSERT_NE(block, nullptr);
  s.tree.set_pc_up = static_cast<float*>(block);
  s.tree.set_pc_down = s.tree.set_pc_up + 2;
  s.tree.set_pc_flags = reinterpret_cast<uint8_t*>(s.tree.set_pc_down + 2);
}

TEST(Pseudocost, SetSidesLearnIntoTheirSlots) {
  Tree t;
  give_set_slots(t);
  BnbState& s = t.s;
  // A set side is coded -1 - r for the up side of row r and -1 - (m + r) for its down side. With m
  // = 3, the down side of row 0 is -4.
  const int32_t m = s.lp.nrows;
  s.status = BNB_HAS_INCUMBENT;
  s.cutoff = 10.5;  // gap 0.5: cap 500
  // Up side of row 2: the first rise is stored as it is, beyond the cap.
  const int32_t up = t.child(t.root, -1 - 2, NODE_TYPE_SET_SIDE, 2000.0, 0.5f);
  node_update_pseudocost(up, &s, 0);
  // 2000 - 10 = 1990. Unlike a column's rise it is not divided by the recorded 0.5, which would
  // give 3980.
  EXPECT_EQ(s.tree.set_pc_up[1], 1990.0f);
  EXPECT_EQ(s.tree.set_pc_flags[1], IP_FLAG_PC_UP_SEEN);
  // A later one blends and is capped: min(500, 0.5 x 4 + 0.5 x 1990).
  const int32_t up2 = t.child(t.root, -1 - 2, NODE_TYPE_SET_SIDE, 14.0, 0.5f);
  node_update_pseudocost(up2, &s, 0);
  // The blend itself is 2 + 995 = 997, so it is the cap that decides. The cap acts on the blended
  // value, and from here on the large first rise no longer counts.
  EXPECT_EQ(s.tree.set_pc_up[1], 500.0f);
  // Down side of row 0, infeasible later on: 0.5 x (gap + old).
  s.tree.set_pc_down[0] = 3.0f;
  s.tree.set_pc_flags[0] = IP_FLAG_PC_DOWN_SEEN;
  const int32_t down = t.child(t.root, -1 - (m + 0), NODE_TYPE_SET_SIDE, 1e30, 0.5f);
  node_update_pseudocost(down, &s, -1);
  // 0.5 x (0.5 + 3) = 1.75: for an infeasible side the gap takes the place of the rise.
  EXPECT_EQ(s.tree.set_pc_down[0], static_cast<float>(0.5 * (0.5 + 3.0)));
  // Without a reference a first infeasible side teaches nothing; a row
  // without a slot neither.
  s.status = 0;
  // The cutoff is still 10.5, so this also shows that the status, not the cutoff, says whether
  // there is a reference.
  const int32_t none = t.child(t.root, -1 - 0, NODE_TYPE_SET_SIDE, 1e30, 0.5f);
  node_update_pseudocost(none, &s, -1);
  EXPECT_EQ(s.tree.set_pc_flags[0], IP_FLAG_PC_DOWN_SEEN);
  EXPECT_EQ(s.tree.set_pc_up[0], 0.0f);
  // Row 1 has map entry 0. Both slots are checked afterwards, because a wrong shift from slot
  // number to element would write into one of them.
  const int32_t slotless = t.child(t.root, -1 - 1, NODE_TYPE_SET_SIDE, 20.0, 0.5f);
  node_update_pseudocost(slotless, &s, 0);
  EXPECT_EQ(s.tree.set_pc_up[0], 0.0f);
  EXPECT_EQ(s.tree.set_pc_up[1], 500.0f);
}

TEST(Pseudocost, FlipChildOfDownAndUpNode) {
  Tree t;
  const int32_t k = t.k(3);
  // Narrowed from the model's [0, 7] to [1, 6], so that old_bound can be seen to come from the
  // current bounds and not from the model.
  t.s.ip.int_lower[k] = 1;
  t.s.ip.int_upper[k] = 6;
  const int32_t down = t.child(t.root, 3, NODE_TYPE_DOWN, 12.0, 0.5f);
  t.node(down)->new_bound = 3;  // x3 <= 3
  int32_t flip = -1;
  ASSERT_EQ(node_create_flip_child(down, &t.s, &flip, 5), 0);
  const BnbNode* f = t.node(flip);
  EXPECT_EQ(f->type, NODE_TYPE_UP);
  // The flip covers the integers the first child leaves out: x3 <= 3 gives x3 >= 4, and below x3
  // >= 4 gives x3 <= 3. old_bound is the bound on the side that the flip changes, so the lower
  // bound for an up flip and the upper bound for a down flip.
  EXPECT_EQ(f->new_bound, 4);
  EXPECT_EQ(f->old_bound, 1);
  // The flip child comes back unlinked and without a basis. Its depth is the one passed in, not
  // one derived from the node it flips.
  EXPECT_EQ(f->parent, -1);
  EXPECT_EQ(f->depth, 5);
  EXPECT_EQ(f->frac, 0.5f);
  EXPECT_EQ(f->column, 3);
  EXPECT_EQ(f->flags, NODE_INSERTED);
  EXPECT_EQ(f->basis_slot, -1);

  const int32_t up = t.child(t.root, 3, NODE_TYPE_UP, 12.0, 0.5f);
  t.node(up)->new_bound = 4;  // x3 >= 4
  ASSERT_EQ(node_create_flip_child(up, &t.s, &flip, 2), 0);
  EXPECT_EQ(t.node(flip)->type, NODE_TYPE_DOWN);
  EXPECT_EQ(t.node(flip)->new_bound, 3);
  EXPECT_EQ(t.node(flip)->old_bound, 6);
}

TEST(Pseudocost, ScorePairOrderPutsLargestFirstAndNanAnswersMinusOne) {
  std::vector<ScorePair> v = {{0, 1.0f}, {1, 3.0f}, {2, 2.0f}, {3, 3.0f}};
  std::qsort(v.data(), v.size(), sizeof(ScorePair), score_pair_compare_desc);
  // The two entries with score 3 are not checked by index: qsort is not stable, so either may come
  // first.
  EXPECT_EQ(v[0].score, 3.0f);
  EXPECT_EQ(v[1].score, 3.0f);
  EXPECT_EQ(v[2].index, 2);
  EXPECT_EQ(v[3].index, 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const ScorePair a{0, nan}, b{1, 1.0f};
  // Ordered comparisons with NaN are false whichever side it stands on, so both calls end in the
  // same answer.
  EXPECT_EQ(score_pair_compare_desc(&a, &b), -1);
  EXPECT_EQ(score_pair_compare_desc(&b, &a), -1);
  EXPECT_EQ(score_pair_compare_desc(&b, &b), 0);
}

// ---------------------------------------------------------------------------
// Candidate classes and scores.

struct Cands {
  // Three parallel arrays: candidate i has the value floors[i] + fracs[i]. Both parts carry the
  // sign of the value, so x4 = -2.5 is written as -2 and -0.5. The calls under test reorder the
  // arrays in place, so entries must be moved in all three together.
  std::vector<int32_t> cols;
  std::vector<double> fracs;
  std::vector<int32_t> floors;
  int32_t n() const { return static_cast<int32_t>(cols.size()); }
};

TEST(Candidates, PartitionTable) {
  struct Case {
    const char* what;
    Cands c;
    std::vector<int32_t> prio;  // per column 0..6
    int32_t pass;
    int32_t class_count;
    int32_t fixed_count;
    // The class is always read from the end of the arrays: its members are the last class_count
    // entries, and fixed ones among them come last of all.
    std::vector<int32_t> class_cols;  // the class, in the order it ends up
  };
  const std::vector<int32_t> flat = {1, 1, 1, 1, 1, 1, 1};
  // In the third row column 4 has priority 9 but a negative fraction, so the maximum is taken over
  // columns 0 and 3 only. It is 2, and column 3 alone forms the class. In the last row x1 is
  // fixed, so it moves behind 0 and 3 and is counted in fixed_count while still belonging to the
  // class of three.
  const Case cases[] = {
      {"same priority: the whole range", {{0, 1, 3}, {0.5, 0.4, 0.3}, {0, 0, 2}}, flat, 0, 3, 0,
       {0, 1, 3}},
      {"the highest priority class moves to the end",
       {{0, 1, 3}, {0.5, 0.4, 0.3}, {0, 0, 2}},
       {1, 5, 1, 5, 1, 1, 1},
       0,
       2,
       0,
       {3, 1}},
      {"a negative part never raises the maximum",
       {{0, 4, 3}, {0.5, -0.5, 0.3}, {0, -2, 2}},
       {1, 1, 1, 2, 9, 1, 1},
       0,
       1,
       0,
       {3}},
      {"pass > 0 sets fixed class members last",
       {{0, 1, 3}, {0.5, 0.4, 0.3}, {0, 0, 2}},
       flat,
       1,
       3,
       1,
       {0, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree t;
    t.s.tree.branch_prio = 2;
    if (c.pass > 0) t.s.ip.int_upper[t.k(1)] = t.s.ip.int_lower[t.k(1)];
    // A working copy, as the call shuffles it; c.c keeps the original pairing for the check at the
    // end of the loop.
    Cands x = c.c;
    int32_t cls = -1, fixed = -1;
    node_partition_candidates(x.n(), x.cols.data(), x.fracs.data(), x.floors.data(),
                              c.prio.data(), &t.s, c.pass, &cls, &fixed);
    EXPECT_EQ(cls, c.class_count);
    EXPECT_EQ(fixed, c.fixed_count);
    std::vector<int32_t> got(x.cols.end() - cls, x.cols.end());
    EXPECT_EQ(got, c.class_cols);
    // The arrays stay in step.
    for (int32_t i = 0; i < x.n(); ++i) {
      // Found by column number, since positions have changed. The columns within a row are
      // distinct, so each one has exactly one original entry to compare with.
      for (int32_t o = 0; o < c.c.n(); ++o)
        if (c.c.cols[o] == x.cols[i]) {
          EXPECT_EQ(x.fracs[i], c.c.fracs[o]);
          EXPECT_EQ(x.floors[i], c.c.floors[o]);
        }
    }
  }
}

TEST(Candidates, PartitionWithoutPrioritiesAndAllSwitchedBelowThreshold) {
  Tree t;
  Cands x{{0, 1, 3}, {0.5, 0.4, 0.3}, {0, 0, 2}};
  int32_t cls = -1, fixed = -1;
  // Without a priority array every candidate is in the class and the order is left alone. Pass 1
  // would set fixed columns apart, but none is fixed here.
  node_partition_candidates(x.n(), x.cols.data(), x.fracs.data(), x.floors.data(), nullptr, &t.s,
                            1, &cls, &fixed);
  EXPECT_EQ(cls, 3);
  EXPECT_EQ(fixed, 0);
  EXPECT_EQ(x.cols, (std::vector<int32_t>{0, 1, 3}));
  // An empty list is valid and must write 0 into the class count, which still holds 3 from the
  // call before.
  node_partition_candidates(0, x.cols.data(), x.fracs.data(), x.floors.data(), nullptr, &t.s, 1,
                            &cls, &fixed);
  EXPECT_EQ(cls, 0);
}

// Makes a column count as observed in both directions. The order of the arguments is down, then
// up. The flags are what count: a rate of 0 set here is a known zero, not an unknown one.
void know(Tree& t, int32_t column, float down, float up) {
  const int32_t k = t.k(column);
  t.s.ip.pc_down[k] = down;
  t.s.ip.pc_up[k] = up;
  t.s.ip.int_flags[k] |= IP_FLAG_PC_UP_SEEN | IP_FLAG_PC_DOWN_SEEN;
}

TEST(Candidates, UnknownPseudoCostsGoToTheEndAndAreCounted) {
  Tree t;
  t.s.cutoff = 20.0;
  t.s.tree.pseudocost_rule = 0;
  t.s.tree.pc_weight_a = 1.0;
  t.s.tree.pc_weight_b = 1.0;
  know(t, 1, 2.0f, 2.0f);
  know(t, 3, 8.0f, 8.0f);
  Cands x{{0, 1, 2, 3}, {0.5, 0.5, 0.5, 0.5}, {0, 0, 0, 3}};
  int32_t removed = -1;
  const int32_t best = node_score_candidates_gap(x.n(), x.cols.data(), &removed, 10.0,
                                                 x.fracs.data(), x.floors.data(), &t.s);
  // Columns 0 and 2 have no observations. The expected order is that of swapping each unknown with
  // the end of a shrinking range: 0 changes places with 3, giving 3, 1, 2, 0, then 2 already
  // stands at the end of what remains. That is why the unknown ones read 2, 0.
  EXPECT_EQ(removed, 2);
  EXPECT_EQ(std::vector<int32_t>(x.cols.begin(), x.cols.begin() + 2),
            (std::vector<int32_t>{3, 1}));
  EXPECT_EQ(std::vector<int32_t>(x.cols.begin() + 2, x.cols.end()),
            (std::vector<int32_t>{2, 0}));
  // The result is a position in the reordered array, so it must be used after the call on the same
  // array and never on a copy of the old order.
  EXPECT_EQ(x.cols[best], 3);
  // Without an incumbent the same answer through the plain scores.
  t.s.cutoff = 1e30;
  Cands y{{0, 1, 2, 3}, {0.5, 0.5, 0.5, 0.5}, {0, 0, 0, 3}};
  const int32_t best2 = node_score_candidates_gap(y.n(), y.cols.data(), &removed, 10.0,
                                                  y.fracs.data(), y.floors.data(), &t.s);
  EXPECT_EQ(removed, 2);
  EXPECT_EQ(y.cols[best2], 3);
}

TEST(Candidates, FlatDegradationsRescanWithLooserIntegrality) {
  // x2 = 0.3 (fractionality 0.3, floor 0) against x5 = 100000.4: the wider
  // distance wins on the first scan; with every degradation below 1e-6 the
  // rescan rewards the clearly fractional x2 by the weight.
  for (const float pc : {1e-9f, 1e-3f}) {
    SCOPED_TRACE(pc);
    Tree t;
    t.s.tree.pseudocost_rule = 0;
    t.s.tree.pc_weight_a = 100.0;
    t.s.tree.pc_weight_b = 100.0;
    // With a rate of 1e-9 the largest degradation is about 7e-10, below 1e-6, and the rescan takes
    // place. With 1e-3 the smallest is 3e-4 and the first scan stands.
    know(t, 2, pc, pc);
    know(t, 5, pc, pc);
    Cands x{{2, 5}, {0.3, 0.4}, {0, 100000}};
    int32_t removed = -1;
    const int32_t best = node_score_candidates(x.n(), x.cols.data(), &removed, 1.0,
                                               x.fracs.data(), x.floors.data(), &t.s);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(x.cols[best], pc < 1e-6f ? 2 : 5);
  }
}

TEST(Candidates, RuleTwoPicksByFractionalityAndPseudoCostWithinFivePercent) {
  Tree t;
  t.s.tree.branch_rule = 2;
  know(t, 0, 1.0f, 1.0f);
  know(t, 1, 5.0f, 5.0f);
  know(t, 3, 9.0f, 9.0f);
  // Started at 0 so that the -1 checked below is known to have been written by the call.
  int32_t a = 0, b = 0;
  // 0.40 against 0.45: more than 5 % apart, fractionality decides.
  Cands x{{3, 0}, {0.40, 0.45}, {2, 0}};
  EXPECT_EQ(x.cols[node_pick_candidate_by_rule(x.n(), x.cols.data(), x.fracs.data(),
                                               x.floors.data(), 0.0, &t.s, &a, &b, 1)],
            0);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, -1);
  // 0.44 against 0.45: within 5 %, the larger degradation decides.
  Cands y{{0, 1}, {0.45, 0.44}, {0, 0}};
  EXPECT_EQ(y.cols[node_pick_candidate_by_rule(y.n(), y.cols.data(), y.fracs.data(),
                                               y.floors.data(), 0.0, &t.s, &a, &b, 1)],
            1);
}

TEST(Candidates, OtherRulesPreferTheLargerDegradationAndNeverAFixedColumn) {
  Tree t;
  t.s.tree.branch_rule = 0;
  t.s.tree.pseudocost_rule = 0;
  t.s.tree.pc_weight_a = 1.0;
  t.s.tree.pc_weight_b = 1.0;
  know(t, 3, 1.0f, 1.0f);
  know(t, 4, 6.0f, 6.0f);
  know(t, 1, 0.0f, 0.0f);
  // x3 = 2.5 costs 0.5 in either direction at rate 1; x4 = -2.5 costs 3 at rate 6. The negative
  // fraction must count by its size, or x4 would lose.
  Cands x{{3, 4}, {0.5, -0.5}, {2, -2}};
  int32_t a, b;
  EXPECT_EQ(x.cols[node_pick_candidate_by_rule(x.n(), x.cols.data(), x.fracs.data(),
                                               x.floors.data(), 10.0, &t.s, &a, &b, 1)],
            4);
  // A candidate whose bounds met scores finitely, so a live one beats it.
  t.s.ip.int_upper[t.k(1)] = 0;
  know(t, 0, 0.5f, 0.5f);
  // x1 is now fixed at 0 and stands first in the list, so the answer shows that a live candidate
  // with even a small rate replaces it.
  Cands y{{1, 0}, {0.5, 0.5}, {0, 0}};
  EXPECT_EQ(y.cols[node_pick_candidate_by_rule(y.n(), y.cols.data(), y.fracs.data(),
                                               y.floors.data(), 10.0, &t.s, &a, &b, 1)],
            0);
}

TEST(Candidates, SelectionReturnsMostFractionalWhenAllKnownUnderRuleTwo) {
  Tree t;
  t.s.tree.branch_rule = 2;
  t.s.cutoff = 20.0;
  know(t, 0, 1.0f, 1.0f);
  know(t, 1, 1.0f, 1.0f);
  know(t, 3, 1.0f, 1.0f);
  // Distances to the nearest integer are 0.2, 0.45 and 0.3, so x1 is the most fractional although
  // x3 has the larger fraction. All rates are equal and no two distances lie within 5 % of the
  // largest.
  Cands x{{0, 1, 3}, {0.2, 0.45, 0.7}, {0, 0, 2}};
  int32_t count = x.n(), node = t.root, stop = 0, perm = 1;
  int err = 0;
  const int32_t pos = node_select_branch_candidate(
      &t.s, &count, x.cols.data(), x.fracs.data(), x.floors.data(), t.s.work_i32, t.s.work_f64,
      &node, &err, &perm, t.s.work_i32_len, t.s.work_f64_len, &stop);
  ASSERT_GE(pos, 0);
  EXPECT_EQ(x.cols[pos], 1);
  EXPECT_EQ(count, 3);
  // The choice came from stored rates alone; no LP was solved for it.
  EXPECT_EQ(t.s.lp_count, 0);

  // One candidate still unknown: no choice and the count unchanged, the
  // unknown one moved to the end of the class.
  Tree u;
  u.s.tree.branch_rule = 2;
  u.s.cutoff = 20.0;
  know(u, 0, 1.0f, 1.0f);
  know(u, 3, 1.0f, 1.0f);
  Cands y{{1, 0, 3}, {0.45, 0.2, 0.7}, {0, 0, 2}};
  count = y.n();
  node = u.root;
  EXPECT_EQ(node_select_branch_candidate(&u.s, &count, y.cols.data(), y.fracs.data(),
                                         y.floors.data(), u.s.work_i32, u.s.work_f64, &node,
                                         &err, &perm, u.s.work_i32_len, u.s.work_f64_len, &stop),
            -1);
  // A result of -1 here is not an error: err and stop stay 0. The caller sees that nothing was
  // chosen, with the list still complete but reordered.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(y.cols[2], 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(stop, 0);
}

// ---------------------------------------------------------------------------
// Children and queueing.

TEST(Children, BoundsTypesAndEstimatesTable) {
  struct Case {
    const char* what;
    int32_t column;
    // The branching point is floor + f, cut toward zero: -2.3 is -2 and -0.3. The children must
    // still round outward, so up is x4 >= -2 and down is x4 <= -3.
    int32_t floor;
    double f;
    int32_t up_new, down_new;
    // up_frac is the distance from the next lower integer to the point and down_frac is the rest
    // of the unit. For -2.3 the next lower integer is -3, so the parts are 0.7 and 0.3.
    float up_frac, down_frac;
  };
  const Case cases[] = {
      {"x3 = 2.25", 3, 2, 0.25, 3, 2, 0.25f, 0.75f},
      {"x4 = -2.3 above its lower bound", 4, -2, -0.3, -2, -3, 0.7f, 0.3f},
      {"x4 = -4.6 with trunc -4", 4, -4, -0.6, -4, -5, 0.4f, 0.6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree t;
    const int32_t k = t.k(c.column);
    t.s.ip.pc_up[k] = 2.0f;
    t.s.ip.pc_down[k] = 4.0f;
    ASSERT_EQ(node_create_column_children(&t.s, t.root, 3, c.column, c.floor, c.f, nullptr), 0);
    const BnbNode* r = t.node(t.root);
    EXPECT_EQ(r->flags & (NODE_CHILD1 | NODE_CHILD2), NODE_CHILD1 | NODE_CHILD2);
    // child1 is the up child and child2 the down child. The tests below read them by that order.
    const BnbNode* up = t.node(r->child1);
    const BnbNode* down = t.node(r->child2);
    EXPECT_EQ(up->type, NODE_TYPE_UP);
    EXPECT_EQ(down->type, NODE_TYPE_DOWN);
    EXPECT_EQ(up->new_bound, c.up_new);
    EXPECT_EQ(down->new_bound, c.down_new);
    EXPECT_FLOAT_EQ(up->frac, c.up_frac);
    EXPECT_FLOAT_EQ(down->frac, c.down_frac);
    // Strong branching learns per unit of the same fractions.
    EXPECT_FLOAT_EQ(up->frac, static_cast<float>(node_child_fraction(
                                  c.f, c.floor, t.s.ip.int_lower[k], 1)));
    EXPECT_FLOAT_EQ(down->frac, static_cast<float>(node_child_fraction(
                                    c.f, c.floor, t.s.ip.int_lower[k], 0)));
    // Each child keeps the bound it replaces: the lower one for up, the upper one for down.
    EXPECT_EQ(up->old_bound, t.s.ip.int_lower[k]);
    EXPECT_EQ(down->old_bound, t.s.ip.int_upper[k]);
    // For x3 = 2.25 these are 2 x 0.75 = 1.5 and 4 x 0.25 = 1: rate times the distance that the
    // child moves the column.
    EXPECT_FLOAT_EQ(up->estimate, static_cast<float>(2.0 * std::fabs(1.0 - c.f)));
    EXPECT_FLOAT_EQ(down->estimate, static_cast<float>(4.0 * std::fabs(c.f)));
    EXPECT_EQ(up->depth, 1);
    EXPECT_EQ(up->nfrac, 3);
    EXPECT_NE(t.s.ip.int_flags[k] & IP_FLAG_BRANCHED, 0);
    EXPECT_EQ(t.s.branch_count, 2);
    // Both children are open nodes until they are evaluated.
    EXPECT_EQ(t.s.active_nodes, 2);
  }
}

TEST(Children, FixedColumnMakesOneUpChildOnThePendingList) {
  Tree t;
  const int32_t k = t.k(3);
  // With both bounds at 4 there is no second side to make. The single child sets the lower bound
  // from 4 to 4, so it changes nothing but still counts as one branch and one active node.
  t.s.ip.int_lower[k] = t.s.ip.int_upper[k] = 4;
  ASSERT_EQ(node_create_column_children(&t.s, t.root, 1, 3, 4, 0.0, nullptr), 0);
  const BnbNode* r = t.node(t.root);
  EXPECT_EQ(r->flags & (NODE_CHILD1 | NODE_CHILD2), NODE_CHILD1);
  const BnbNode* c = t.node(r->child1);
  EXPECT_EQ(c->type, NODE_TYPE_UP);
  EXPECT_EQ(c->old_bound, 4);
  EXPECT_EQ(c->new_bound, 4);
  EXPECT_EQ(t.s.tree.pending_count, 1);
  EXPECT_EQ(t.s.tree.pending_children[0], r->child1);
  EXPECT_NE(c->flags & NODE_ON_LIST, 0);
  EXPECT_EQ(t.s.branch_count, 1);
  EXPECT_EQ(t.s.active_nodes, 1);
}

TEST(Children, QueueingTable) {
  struct Case {
    const char* what;
    double dive_limit;
    double best_bound;
    int32_t status;
    int32_t pending_before;
    bool pending;  // the pair went to the pending list (else the heap)
  };
  // The list has room for 4, and a pair is never split: 2 + 2 fits, 3 + 2 does not, and then both
  // children go to the heap even with an incumbent.
  const Case cases[] = {
      {"bound under the dive limit: a dive", 1e30, 10.0, 0, 0, true},
      {"bound over the dive limit: the heap", 5.0, 4.0, 0, 0, false},
      {"an incumbent: always a dive", 5.0, 4.0, BNB_HAS_INCUMBENT, 0, true},
      {"limit at the best bound: a dive", 10.0, 10.0, 0, 0, true},
      {"two waiting: room for two more", 1e30, 10.0, 0, 2, true},
      {"three waiting: no room for two, the heap", 1e30, 10.0, BNB_HAS_INCUMBENT, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree t;
    t.s.tree.dive_limit = c.dive_limit;
    t.s.status = c.status;
    t.s.best_bound = c.best_bound;
    // Above the limit of 10 in the fourth row, so that row can dive only because its limit equals
    // the best bound.
    t.node(t.root)->bound = 10.5;
    // These numbers are not real nodes. They only take up room, so nothing in this test may follow
    // them into the pool.
    for (int32_t i = 0; i < c.pending_before; ++i) t.s.tree.pending_children[i] = 1000 + i;
    t.s.tree.pending_count = c.pending_before;
    ASSERT_EQ(node_create_column_children(&t.s, t.root, 2, 3, 2, 0.5, nullptr), 0);
    const int32_t a = t.node(t.root)->child1, b = t.node(t.root)->child2;
    if (c.pending) {
      ASSERT_EQ(t.s.tree.pending_count, c.pending_before + 2);
      // The up child is appended first and the down child behind it; entries already waiting keep
      // their places.
      EXPECT_EQ(t.s.tree.pending_children[c.pending_before], a);
      EXPECT_EQ(t.s.tree.pending_children[c.pending_before + 1], b);
      EXPECT_EQ(t.s.tree.heap.count, 0);
    } else {
      EXPECT_EQ(t.s.tree.pending_count, c.pending_before);
      EXPECT_EQ(t.s.tree.heap.count, 2);
      EXPECT_NE(t.node(a)->flags & NODE_IN_HEAP, 0);
    }
    EXPECT_LE(t.s.tree.pending_count, 4);
  }
}

TEST(Children, StrongBranchingBoundsRaiseOnlyWorthwhileRises) {
  Tree t;
  t.s.cutoff = 20.0;
  t.node(t.root)->bound = 10.0;
  // Half of (|10 - 20| + 1) is 5.5: the up rise of 6 counts, the down rise of 5 does not.
  ChosenChildBounds cb{1, 2, 15.0, 1, 3, 16.0};
  ASSERT_EQ(node_create_column_children(&t.s, t.root, 4, 3, 2, 0.5, &cb), 0);
  const BnbNode* up = t.node(t.node(t.root)->child1);
  const BnbNode* down = t.node(t.node(t.root)->child2);
  EXPECT_EQ(up->bound, 16.0);
  EXPECT_EQ(down->bound, 10.0);
  // Both counts come from the given bounds and not from the 4 passed in. The down child takes its
  // count even though its bound was not worth raising.
  EXPECT_EQ(up->nfrac, 3);
  EXPECT_EQ(down->nfrac, 2);
}

TEST(Children, ChildrenInheritTheBasisWithOneReferenceEach) {
  Tree t;
  const int32_t slot = node_basis_alloc_slot(&t.s.tree.basis_store, 0, 1);
  ASSERT_GE(slot, 0);
  t.node(t.root)->basis_slot = slot;
  const int32_t before = node_basis_refcount(&t.s.tree.basis_store, slot);
  ASSERT_EQ(node_branch_on_column(&t.s, 1, nullptr, 0.5, nullptr, nullptr, t.root, 1, 3, 2, 0.5,
                                  nullptr, nullptr, 10.0, nullptr, nullptr),
            0);
  // One reference for each child. The root's own is not given up.
  EXPECT_EQ(node_basis_refcount(&t.s.tree.basis_store, slot), before + 2);
  EXPECT_EQ(t.node(t.node(t.root)->child1)->basis_slot, slot);
  // The root keeps its basis; a branched inner node gives up its name.
  EXPECT_EQ(t.node(t.root)->basis_slot, slot);
  const int32_t inner = t.node(t.root)->child1;
  ASSERT_EQ(node_branch_on_column(&t.s, 1, nullptr, 0.5, nullptr, nullptr, inner, 1, 4, 0, 0.5,
                                  nullptr, nullptr, 10.0, nullptr, nullptr),
            0);
  EXPECT_EQ(t.node(inner)->basis_slot, -1);
  // The new children carry the slot although the inner node no longer names it, so they have to
  // inherit it before the inner node lets go.
  EXPECT_EQ(t.node(t.node(inner)->child1)->basis_slot, slot);
}

TEST(Children, PickByPseudocostBranchingValueTable) {
  struct Case {
    const char* what;
    int32_t lower, upper;
    int32_t up_new, down_new;
  };
  // Down gets the value and up gets the value + 1. For [0, 7] the middle 3.5 is cut to 3. In the
  // last row lower + upper is 4294966644, which does not fit 32 bits, while the middle 2147483322
  // does.
  const Case cases[] = {
      {"[0, 7]: value 3", 0, 7, 4, 3},
      {"[0, 1]: value 0", 0, 1, 1, 0},
      {"[-5, 5]: value 0", -5, 5, 1, 0},
      {"[2, +inf): the finite side + 1", 2, BB_INT_PLUS_INF, 4, 3},
      {"(-inf, 5]: the finite side - 1", BB_INT_MINUS_INF, 5, 5, 4},
      {"(-inf, +inf): value 0", BB_INT_MINUS_INF, BB_INT_PLUS_INF, 1, 0},
      {"[2147483000, 2147483644]: no overflow", 2147483000, 2147483644, 2147483323, 2147483322},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row closes the other columns and overwrites the bounds of x3, so it needs its own tree.
    Tree t;
    // Only x3 is free; it has the best pseudo-costs anyway.
    for (int32_t k = 0; k < t.s.ip.nint; ++k) t.s.ip.int_upper[k] = t.s.ip.int_lower[k];
    const int32_t k = t.k(3);
    t.s.ip.int_lower[k] = c.lower;
    t.s.ip.int_upper[k] = c.upper;
    ASSERT_EQ(node_pick_by_pseudocost(t.root, &t.s), 0);
    const BnbNode* r = t.node(t.root);
    EXPECT_NE(r->flags & NODE_INSERTED, 0);
    ASSERT_EQ(r->flags & (NODE_CHILD1 | NODE_CHILD2), NODE_CHILD1 | NODE_CHILD2);
    EXPECT_EQ(t.node(r->child1)->new_bound, c.up_new);
    EXPECT_EQ(t.node(r->child2)->new_bound, c.down_new);
    EXPECT_EQ(t.node(r->child1)->column, 3);
  }
}

TEST(Children, PickByPseudocostTakesTheBestFreeColumnOrNothing) {
  Tree t;
  // Largest min(up, down) wins; the first wins ties.
  for (int32_t k = 0; k < t.s.ip.nint; ++k) t.s.ip.pc_up[k] = t.s.ip.pc_down[k] = 1.0f;
  t.s.ip.pc_up[t.k(4)] = 9.0f;
  t.s.ip.pc_down[t.k(4)] = 3.0f;
  t.s.ip.pc_up[t.k(5)] = 3.0f;
  t.s.ip.pc_down[t.k(5)] = 8.0f;
  ASSERT_EQ(node_pick_by_pseudocost(t.root, &t.s), 0);
  // x4 scores min(9, 3) = 3 and x5 scores min(3, 8) = 3, a tie that goes to the earlier column;
  // the others score 1. No seen flags are set, so this choice uses the stored rates whether or not
  // they were observed.
  EXPECT_EQ(t.node(t.node(t.root)->child1)->column, 4);

  Tree fixed;
  for (int32_t k = 0; k < fixed.s.ip.nint; ++k) fixed.s.ip.int_upper[k] = fixed.s.ip.int_lower[k];
  // With every integer column fixed the call still returns 0. A caller has to look at the child
  // flags to learn that no branching took place.
  ASSERT_EQ(node_pick_by_pseudocost(fixed.root, &fixed.s), 0);
  EXPECT_EQ(fixed.node(fixed.root)->flags, 0);
  EXPECT_EQ(fixed.s.branch_count, 0);
}

// ---------------------------------------------------------------------------
// Branching at a solved node.

// A node whose relaxation point is x; the fractional list comes from it.
void solved_at(Tree& t, const std::vector<double>& x) {
  // Rewrites frac_list and frac_count from the point, so a test that wants its own list must write
  // it after this call. x must not be longer than the number of columns.
  for (size_t j = 0; j < x.size(); ++j) t.s.snapshot.x[j] = x[j];
  t.s.ip.frac_count = bbipdata_collect_fractional(&t.s.ip, t.s.snapshot.x, t.s.ip.frac_list,
                                                  nullptr, nullptr, 1e-6, 0.0);
}

TEST(NodeBranch, BranchesAFractionalColumnOfASolvedNode) {
  Tree t;
  t.s.tree.branch_rule = 0;
  t.s.tree.pseudocost_rule = 0;
  know(t, 3, 1.0f, 1.0f);
  know(t, 1, 7.0f, 7.0f);
  solved_at(t, {1, 0.5, 0, 2.5, 0, 0, 0});
  ASSERT_EQ(t.s.ip.frac_count, 2);
  // Both answers start at -1, so a 0 afterwards proves that the call wrote them.
  int resolve = -1, infeasible = -1;
  ASSERT_EQ(node_branch(t.root, &t.s, &resolve, 0, &infeasible), 0);
  EXPECT_EQ(resolve, 0);
  EXPECT_EQ(infeasible, 0);
  const BnbNode* r = t.node(t.root);
  ASSERT_EQ(r->flags & (NODE_CHILD1 | NODE_CHILD2), NODE_CHILD1 | NODE_CHILD2);
  // x1 = 0.5 at rate 7 costs 3.5 either way and x3 = 2.5 at rate 1 costs 0.5, so x1 is branched
  // into x1 >= 1 and x1 <= 0.
  EXPECT_EQ(t.node(r->child1)->column, 1);
  EXPECT_EQ(t.node(r->child1)->new_bound, 1);
  EXPECT_EQ(t.node(r->child2)->new_bound, 0);
  EXPECT_EQ(t.s.tree.branch_ref_bound, t.s.best_bound);
}

TEST(NodeBranch, ColumnAtItsBoundIsDroppedUnlessNothingElseRemains) {
  Tree t;
  // x3 sits at its lower bound 0 but is listed; x1 is fractional.
  t.s.ip.int_lower[t.k(3)] = 0;
  solved_at(t, {0, 0.5, 0, 0, 0, 0, 0});
  // The list is filled by hand, because collecting from the point would not list x3 at exactly 0.
  t.s.ip.frac_list[0] = 3;
  t.s.ip.frac_list[1] = 1;
  t.s.ip.frac_count = 2;
  int resolve = -1, infeasible = -1;
  ASSERT_EQ(node_branch(t.root, &t.s, &resolve, 0, &infeasible), 0);
  EXPECT_EQ(t.node(t.node(t.root)->child1)->column, 1);
  // The dropped column is removed from the state's own list, not just passed over.
  EXPECT_EQ(t.s.ip.frac_count, 1);

  // Alone, it stays a candidate (at its lower bound: 0.999 above it).
  Tree u;
  solved_at(u, {0, 0, 0, 0, 0, 0, 0});
  u.s.ip.frac_list[0] = 3;
  u.s.ip.frac_count = 1;
  ASSERT_EQ(node_branch(u.root, &u.s, &resolve, 0, &infeasible), 0);
  EXPECT_EQ(resolve, 0);
  const BnbNode* r = u.node(u.root);
  EXPECT_EQ(u.node(r->child1)->new_bound, 1);
  EXPECT_EQ(u.node(r->child2)->new_bound, 0);
}

TEST(NodeBranch, NoCandidateAsksForAResolve) {
  Tree t;
  solved_at(t, {0, 0, 0, 0, 0, 0, 0});
  int resolve = -1, infeasible = -1;
  ASSERT_EQ(node_branch(t.root, &t.s, &resolve, 0, &infeasible), 0);
  // An empty list is neither an error nor an infeasible node: the return value is 0, the node gets
  // no children and only the resolve answer tells the caller.
  EXPECT_EQ(resolve, 1);
  EXPECT_EQ(infeasible, 0);
  EXPECT_EQ(t.node(t.root)->flags & (NODE_CHILD1 | NODE_CHILD2), 0);
}

TEST(NodeBranch, ShallowInnerNodeBranchesWithReducedCostPairs) {
  Tree t;
  const int32_t inner = t.child(t.root, 0, NODE_TYPE_UP, 10.5, 0.5f);
  t.s.snapshot.reduced_costs[3] = 0.5;
  solved_at(t, {1, 0, 0, 2.5, 0, 0, 0});
  int resolve = -1, infeasible = -1;
  ASSERT_EQ(node_branch(inner, &t.s, &resolve, 0, &infeasible), 0);
  EXPECT_EQ(resolve, 0);
  // x3 = 2.5 is the only fractional column, so the choice is settled. The inner node is at depth
  // 1, so its children are at depth 2.
  EXPECT_EQ(t.node(t.node(inner)->child1)->column, 3);
  EXPECT_EQ(t.node(t.node(inner)->child1)->depth, 2);
}

// ---------------------------------------------------------------------------
// Disjunctions.

// The disjunction's row: +x_c for a column held at its lower bound, -x_c at
// its upper bound, right-hand side 1 plus the held bounds; filed inactive
// and kept, so that only the second child's switch turns it on.
TEST(DisjunctionRow, RowFromTheHeldBounds) {
  struct Case {
    const char* what;
    // Entry c holds column c at its lower bound and -1 - c holds it at its upper bound. The offset
    // of 1 is needed because column 0 has no negative.
    std::vector<int32_t> list;
    std::vector<int32_t> cols;
    std::vector<double> coefs;
    double rhs;
  };
  // The row says that at least one held column moves off its bound by a unit. First case: (x0 - 0)
  // + (1 - x1) >= 1, which is x0 - x1 >= 0. Third case: x2 + (7 - x3) >= 1, so x2 - x3 >= -6,
  // stored in column order although the list was not.
  const Case cases[] = {
      {"binary at lower, binary at upper", {0, -1 - 1}, {0, 1}, {1, -1}, 0.0},
      {"general at its bounds 0..7 and -5..5", {3, -1 - 4}, {3, 4}, {1, -1}, 1.0 + 0 - 5},
      {"listed out of column order", {-1 - 3, 2}, {2, 3}, {1, -1}, 1.0 + 0 - 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree t;
    int32_t index[8];
    double value[8];
    int32_t cut = -7;
    ASSERT_EQ(node_add_branch_cut(&t.s, static_cast<int32_t>(c.list.size()), c.list.data(), index,
                                  value, &cut),
              1);
    int32_t count = 0;
    cutpool_get_count(t.h.get(), &count, nullptr);
    // The new row is the last one in the pool, and cut returns its index there.
    EXPECT_EQ(cut, count - 1);
    int8_t active = 1;
    char sense = 0;
    uint8_t type = 0;
    int32_t nnz = 0;
    const int32_t* cols = nullptr;
    const double* coef = nullptr;
    double rhs = 0;
    ASSERT_EQ(cutpool_get_cut_row(t.h.get(), cut, &active, &sense, &type, &nnz, &cols, &coef, &rhs),
              0);
    EXPECT_EQ(active, CUT_INACTIVE);
    EXPECT_EQ(sense, 'G');
    EXPECT_EQ(rhs, c.rhs);
    ASSERT_EQ(nnz, static_cast<int32_t>(c.cols.size()));
    for (int32_t i = 0; i < nnz; ++i) {
      EXPECT_EQ(cols[i], c.cols[i]);
      EXPECT_EQ(coef[i], c.coefs[i]);
    }
    uint8_t flags = 0;
    cutpool_get_cut_flags(t.h.get(), 1, &cut, &flags);
    EXPECT_NE(flags & CUT_FLAG_KEPT, 0);
  }
}

// A list of binaries gives child A one change entry per column; three
// general integers give A its own change and two single-child records
// above it; the second child carries the row; a list without j leaves A
// to be branched on j by the caller.
TEST(DisjunctionChildren, ShapesOfTheTwoChildren) {
  {
    Tree t;
    const int32_t list[3] = {0, -1 - 1, 2};
    // jn starts at the opposite of the expected answer. Column 1 is in the list as -1 - 1, so the
    // call has to clear it.
    int32_t made = 0, jn = 1, a = -1, b = -1;
    ASSERT_EQ(node_branch_on_disjunction(&t.s, t.root, 4, 0.5, 1, 3, list, &made, &jn, &a, &b,
                                         99.0),
              0);
    ASSERT_EQ(made, 1);
    EXPECT_EQ(jn, 0);
    EXPECT_EQ(t.node(a)->type, 0);
    EXPECT_EQ(t.node(a)->column, -1);
    std::vector<int32_t> codes;
    // The entries form a linked list through next that ends at -1. Its order is not part of the
    // rule, so the codes are sorted before they are compared.
    for (int32_t e = t.node(a)->entries; e != -1; e = t.s.tree.pool.entries[e].next)
      codes.push_back(t.s.tree.pool.entries[e].code);
    std::sort(codes.begin(), codes.end());
    // The sign is the reverse of the list's: ~c lowers the upper bound of a column held at its
    // lower one, and c raises the lower bound of a column held at its upper one. x0 and x2 at 0
    // give ~0 and ~2, and x1 at 1 gives 1.
    EXPECT_EQ(codes, (std::vector<int32_t>{~2, ~0, 1}));
    EXPECT_EQ(t.node(b)->type, 7);
    // A row node names its row by nrows plus the cut's index, here the first cut in the pool.
    EXPECT_EQ(t.node(b)->column, t.s.lp.nrows + 0);
    // The root's second child keeps the root's bound: the estimate is only
    // used below the root.
    EXPECT_EQ(t.node(b)->bound, 10.0);
    EXPECT_EQ(t.node(t.root)->child1, a);
    EXPECT_EQ(t.node(t.root)->child2, b);
    // The pair is split here: A waits on the pending list and B, which carries the row, goes to
    // the heap.
    EXPECT_EQ(t.s.tree.heap.count, 1);
    EXPECT_EQ(t.s.tree.pending_count, 1);
    EXPECT_EQ(t.s.tree.pending_children[0], a);
  }
  {
    Tree t;
    const int32_t list[3] = {3, -1 - 4, 5};
    int32_t made = 0, jn = 0, a = -1, b = -1;
    ASSERT_EQ(node_branch_on_disjunction(&t.s, t.root, 4, 0.5, 1, 3, list, &made, &jn, &a, &b,
                                         0.0),
              0);
    ASSERT_EQ(made, 1);
    EXPECT_EQ(jn, 1);
    // A holds x3 at 0 itself; x4 at 5 and x5 at 0 sit in records above it.
    EXPECT_EQ(t.node(a)->type, NODE_TYPE_DOWN);
    EXPECT_EQ(t.node(a)->column, 3);
    EXPECT_EQ(t.node(a)->new_bound, 0);
    EXPECT_EQ(t.node(a)->entries, -1);
    // The path from the root is x5, then x4, then x3, the list in reverse. The root's child1 is
    // the top of that chain and not A itself, so A is found through the index returned by the
    // call.
    const int32_t r1 = t.node(a)->parent;
    const int32_t r2 = t.node(r1)->parent;
    EXPECT_EQ(t.node(r2)->parent, t.root);
    EXPECT_EQ(t.node(t.root)->child1, r2);
    EXPECT_EQ(t.node(r2)->column, 5);
    EXPECT_EQ(t.node(r2)->type, NODE_TYPE_DOWN);
    EXPECT_EQ(t.node(r2)->new_bound, 0);
    EXPECT_EQ(t.node(r1)->column, 4);
    EXPECT_EQ(t.node(r1)->type, NODE_TYPE_UP);
    EXPECT_EQ(t.node(r1)->new_bound, 5);
    // j (column 1) is not listed: A waits for the caller's branching.
    EXPECT_NE(t.node(a)->flags & NODE_INSERTED, 0);
    EXPECT_EQ(t.s.tree.pending_count, 0);
    EXPECT_EQ(t.s.tree.heap.count, 1);
  }
}

// The list takes the pairs that weigh more than the chosen column's cost
// (0.01 here), each at the bound the node's point holds it at; a column off
// its bounds is held at neither, and fewer than two leave no disjunction.
TEST(DisjunctionColumns, WeightsAndThePointDecideTheList) {
  struct Case {
    const char* what;
    float d3;         // weight of column 3 (column 0 weighs 50)
    double x0, x3;    // the node's point
    std::vector<int32_t> list;
  };
  // Weights are compared by size, so -0.009 stays under 0.01 while -40 passes. In the first and
  // last rows column 0 alone would qualify, and one column is too few, so the list is empty.
  const Case cases[] = {
      {"one pair above the cost", -0.009f, 0.0, 7.0, {}},
      {"two heavy pairs at their bounds", -40.0f, 0.0, 7.0, {0, -1 - 3}},
      {"the point, not the sign, gives the side", 40.0f, 1.0, 7.0, {-1 - 0, -1 - 3}},
      {"a column off its bounds is not held", -40.0f, 0.0, 3.5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree t;
    t.s.ip.pc_up[t.k(1)] = 0.01f;
    t.s.ip.pc_down[t.k(1)] = 0.01f;
    // Every other column is put between its bounds, so only columns 0 and 3 can be held.
    for (int32_t j = 0; j < t.s.lp.ncols; ++j) t.s.snapshot.x[j] = 0.5;
    t.s.snapshot.x[0] = c.x0;
    t.s.snapshot.x[3] = c.x3;
    BranchRcPair items[4] = {{50.0f, 0}, {0.005f, 2}, {c.d3, 3}, {0.002f, 4}};
    BranchRcPairs pairs{4, items};
    int32_t list[8], scratch[8];
    int32_t listed = -1;
    double obj = 0;
    node_collect_disjunction_columns(&t.s, &listed, list, 1, 0, 10.0, nullptr, &pairs, scratch,
                                     0, &obj);
    EXPECT_EQ(std::vector<int32_t>(list, list + listed), c.list);
  }
}

// ---------------------------------------------------------------------------
// The stronger choices answer "nothing done".

TEST(BranchPlaceholders, AnswerNothingDone) {
  Tree t;
  int32_t cols[2] = {1, 3}, floors[2] = {0, 2};
  double fracs[2] = {0.5, 0.5};
  EXPECT_EQ(node_select_by_penalties(&t.s, 2, cols, 0.1, floors, fracs, t.s.ip.pc_down,
                                     t.s.ip.pc_up, t.s.work_i32, t.s.work_f64, t.s.work_i32_len,
                                     t.s.work_f64_len),
            -1);
  EXPECT_EQ(node_add_implied_bound_node(&t.s, 3, 1, 2), 0);
  // Nothing in the tree moved.
  EXPECT_EQ(t.node(t.root)->flags, 0);
  EXPECT_EQ(t.s.tree.pending_count, 0);
  EXPECT_EQ(t.s.tree.heap.count, 0);
}

TEST(BranchPlaceholders, ReleaseNodeBasisFreesOnlyAnUnheldSlot) {
  Tree t;
  const int32_t slot = node_basis_alloc_slot(&t.s.tree.basis_store, 0, 1);
  ASSERT_GE(slot, 0);
  const int32_t a = t.child(t.root, 3, NODE_TYPE_UP, 11, 0.5f);
  const int32_t b = t.child(t.root, 3, NODE_TYPE_DOWN, 11, 0.5f);
  t.node(a)->basis_slot = slot;
  t.node(b)->basis_slot = slot;
  // The slot now has a holder besides the two names, which is what keeps it alive through the
  // first release.
  node_basis_ref(&t.s.tree.basis_store, slot);
  const int32_t free_before = t.s.tree.basis_store.free_count;
  // The release takes the slot's name from node a but leaves the slot itself in use, so b can
  // still name it.
  bandb_release_node_basis(&t.s, a);
  EXPECT_EQ(t.node(a)->basis_slot, -1);
  EXPECT_EQ(t.s.tree.basis_store.free_count, free_before);
  node_basis_unref(&t.s.tree.basis_store, slot);
  bandb_release_node_basis(&t.s, b);
  // A freed slot can be counted in either of two free counters, so the sum is checked. The sum
  // relies on list_free_count being 0 before the release.
  EXPECT_EQ(t.node(b)->basis_slot, -1);
  EXPECT_EQ(t.s.tree.basis_store.free_count + t.s.tree.basis_store.list_free_count,
            free_before + 1);
}

}  // namespace
