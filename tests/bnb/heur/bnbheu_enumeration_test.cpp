// The enumeration heuristic with a stand-in search: the fractional limit,
// the release of fixed columns, the exclusion row (with its shift for
// columns of range [5, 6]), the cut limit, no row at a tree node, the
// integer bounds given back after every round; and the run at a tree node
// from the root's bounds, whose rows hold in the whole tree.
#include <gtest/gtest.h>

#include <vector>

#include "bnb/heur/bnbheu_enumeration.h"
#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/search/bandb_trees.h"
#include "bnb/tree/branching.h"
#include "bnb/tree/node_tree.h"
#include "bnb_state_fixture.h"
#include "clib/base/cutpool.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using bnbtest::StateFixture;

// What the stand-in search saw and answers.
struct Probe {
  int calls = 0;
  std::vector<int32_t> free_cols;  // unit-range columns left free at the call
  int32_t answer_found = 0;
  int answer_rc = 0;
};

int probe_search(BnbState* s, const double*, int32_t* found, void* data) {
  Probe* p = static_cast<Probe*>(data);
  ++p->calls;
  p->free_cols.clear();
  for (int32_t k = 0; k < s->ip.nint; ++k)
    if (s->ip.int_upper[k] == s->ip.int_lower[k] + 1) p->free_cols.push_back(s->ip.int_list[k]);
  if (p->answer_found != 0) ++s->incumbent_count;  // a point was handed over
  *found = p->answer_found;
  return p->answer_rc;
}

// n integer columns of range [lo, lo + 1] in one row, the LP point x.
struct EnumState {
  StateFixture fx;
  Probe probe;
  EnumState(int n, double lo, const std::vector<double>& x, bool with_tree = false)
      : fx(model(n, lo), with_tree) {
    std::copy(x.begin(), x.end(), fx.s.snapshot.x);
    for (int j = 0; j < n; ++j) fx.s.snapshot.reduced_costs[j] = 1.0 + j;
    fx.s.heur.unfixed_list_ok = 1;
    for (int j = 0; j < n; ++j) fx.s.lp.col_class[j] = 0;
    bnbheu_set_enumeration_search_hook(probe_search, &probe);
  }
  ~EnumState() { bnbheu_set_enumeration_search_hook(nullptr, nullptr); }
  static Lp model(int n, double lo) {
    Lp lp;
    Row r{'L', 1e6, {}};
    for (int j = 0; j < n; ++j) {
      lp.cols.push_back(Col{lo, lo + 1, 1.0 + 0.5 * j, 'I'});
      r.entries.push_back({j, 1.0});
    }
    lp.rows = {r};
    return lp;
  }
  int run(int32_t cut_limit, int32_t* count, int* status) {
    int32_t outcome = -7;
    const std::vector<int32_t> lo(fx.s.ip.int_lower, fx.s.ip.int_lower + fx.s.ip.nint);
    const std::vector<int32_t> up(fx.s.ip.int_upper, fx.s.ip.int_upper + fx.s.ip.nint);
    const int r = bnbheu_enumeration_heuristic(&fx.s, nullptr, 0, cut_limit, count, status,
                                               &outcome, 0);
    // Every integer bound as it was.
    EXPECT_EQ(std::vector<int32_t>(fx.s.ip.int_lower, fx.s.ip.int_lower + fx.s.ip.nint), lo);
    EXPECT_EQ(std::vector<int32_t>(fx.s.ip.int_upper, fx.s.ip.int_upper + fx.s.ip.nint), up);
    EXPECT_EQ(outcome, 0);
    return r;
  }
};

// x with `frac` fractional columns first, then alternately at 0 and 1.
std::vector<double> point(int n, int frac) {
  std::vector<double> x;
  for (int j = 0; j < n; ++j) x.push_back(j < frac ? 0.5 : (j % 2 == 0 ? 0.0 : 1.0));
  return x;
}

TEST(EnumerationHeuristic, FewerThanFifteenFractionalColumns) {
  for (int frac : {14, 15}) {
    SCOPED_TRACE(frac);
    EnumState e(20, 0.0, point(20, frac));
    int32_t count = 0;
    int status = -1;
    EXPECT_EQ(e.run(5, &count, &status), 0);
    EXPECT_EQ(e.probe.calls, frac < 15 ? 1 : 0);
    EXPECT_EQ(status, 0);
  }
}

// Thirteen columns, eleven fractional: one fixed column is freed again, the
// one fixed against its class with the smallest |reduced cost| (ties within
// the row tolerance to the smaller |cost|); none qualifying frees none.
TEST(EnumerationHeuristic, ReleasesTheCheapestColumnFixedAgainstItsClass) {
  // Column 11 sits at its upper bound, column 12 at its lower bound.
  struct Case {
    const char* name;
    int16_t class11, class12;
    double rc11, rc12;
    std::vector<int32_t> freed;
  };
  const Case cases[] = {
      {"none against its class", 4, 3, 1, 2, {}},
      {"column 11 at 1 with class 3", 3, 0, 5, 1, {11}},
      {"both qualify, smaller reduced cost", 3, 4, 5, 1, {12}},
      {"reduced costs within tolerance, smaller cost", 3, 4, 1.0, 1.0 + 1e-9, {11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnumState e(13, 0.0, point(13, 11));
    e.fx.s.lp.col_class[11] = c.class11;
    e.fx.s.lp.col_class[12] = c.class12;
    e.fx.s.snapshot.reduced_costs[11] = c.rc11;
    e.fx.s.snapshot.reduced_costs[12] = c.rc12;
    int32_t count = 0;
    int status = 0;
    e.run(0, &count, &status);
    ASSERT_EQ(e.probe.calls, 1);
    std::vector<int32_t> freed;
    for (int32_t j : e.probe.free_cols)
      if (j >= 11) freed.push_back(j);
    EXPECT_EQ(freed, c.freed);
  }
}

// Columns of range [5, 6]: x = (6, 5, 5) fixes them as (up, down, down);
// the row x0 - x1 - x2 <= (1 - 1) + 5 - 5 - 5 = -5 cuts the pattern off.
// A single fixed column is never freed, whatever its class.
TEST(EnumerationHeuristic, OneColumnAtABoundStaysFixed) {
  EnumState e(12, 0.0, point(12, 11));  // column 11 at its upper bound
  e.fx.s.lp.col_class[11] = 3;
  int32_t count = 0;
  int status = 0;
  e.run(0, &count, &status);
  ASSERT_EQ(e.probe.calls, 1);
  EXPECT_EQ(e.probe.free_cols.size(), 11u);
}

TEST(EnumerationHeuristic, FilesTheRowWithTheShiftOfTheLowerBounds) {
  EnumState e(3, 5.0, {6.0, 5.0, 5.0});
  e.probe.answer_found = 1;
  int32_t count = 0;
  int status = -1;
  EXPECT_EQ(e.run(5, &count, &status), 1);  // one round: the threshold stayed
  EXPECT_EQ(e.probe.calls, 1);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(count, 1);
  const CutPool* pool = e.fx.s.model->cutPool;
  ASSERT_NE(pool, nullptr);
  ASSERT_EQ(pool->count, 1);
  EXPECT_EQ(pool->sense[0], 'L');
  EXPECT_DOUBLE_EQ(pool->rhs[0], -5.0);
  const LMatrix* rows = pool->rows;
  std::vector<std::pair<int32_t, double>> entries;
  for (int32_t p = rows->start[0]; p < rows->start[1]; ++p)
    entries.push_back({rows->index[p], rows->value[p]});
  EXPECT_EQ(entries, (std::vector<std::pair<int32_t, double>>{{0, 1.0}, {1, -1.0}, {2, -1.0}}));
}

TEST(EnumerationHeuristic, NoRowWithoutRoomOrAtATreeNodeOrWithoutAPoint) {
  struct Case {
    const char* name;
    int32_t cut_limit;
    int32_t in_tree;
    int32_t found;
  };
  const Case cases[] = {
      {"cut limit 0", 0, 0, 1},
      {"at a tree node", 5, 1, 1},
      {"the search found nothing", 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnumState e(3, 0.0, {1.0, 0.0, 0.0});
    e.fx.s.in_tree = c.in_tree;
    e.probe.answer_found = c.found;
    int32_t count = 0;
    int status = -1;
    EXPECT_EQ(e.run(c.cut_limit, &count, &status), 0);
    EXPECT_EQ(e.probe.calls, 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(e.fx.s.model->cutPool == nullptr ? 0 : e.fx.s.model->cutPool->count, 0);
  }
}

TEST(EnumerationHeuristic, PassesTheSearchErrorOnAfterGivingTheBoundsBack) {
  EnumState e(3, 0.0, {1.0, 0.0, 0.5});
  e.probe.answer_found = 1;
  e.probe.answer_rc = 2017;
  int32_t count = 0;
  int status = 0;
  EXPECT_EQ(e.run(5, &count, &status), 0);
  EXPECT_EQ(status, 2017);
  EXPECT_EQ(count, 0);
}

// Inside the tree, at x = (1, 0, 0): the enumeration files its exclusion
// row only when it starts from the root's bounds of a single search (the
// root itself, or a node moved there for the call) and the caller grants
// room; from a node's own bounds, a row would cut off points outside the
// node. The node's bounds are back afterwards.
TEST(EnumerationHeuristic, AtANodeFilesRowsFromTheRootsBoundsOnly) {
  struct Case {
    const char* name;
    bool at_child;   // the search stands at a child with x1 <= 0
    int32_t depth;   // what the caller passes (> 0: move to the root first)
    int32_t limit;
    bool split;      // a split search (two trees) working on its first tree
    int32_t rows;
  };
  const Case cases[] = {
      {"at the root", false, 0, 5, false, 1},
      {"at a child, moved to the root", true, 1, 5, false, 1},
      {"at a child, moved to the root, no room", true, 1, 0, false, 0},
      {"at a child, on its own bounds", true, 0, 5, false, 0},
      {"at a child of a split search, moved to its tree's root", true, 1, 5, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnumState e(3, 0.0, {1.0, 0.0, 0.0}, true);
    BnbState& s = e.fx.s;
    s.in_tree = 1;
    s.time_limit = -1;
    e.probe.answer_found = 1;
    if (c.at_child) {
      const int32_t child = e.fx.add_child(s.tree.root_node, NODE_TYPE_DOWN, 1, 1, 0);
      ASSERT_EQ(node_path_to_root(s.tree.root_node, child, &s, nullptr), 0);
      s.tree.current_node = child;
    }
    if (c.split) {
      const double at[3] = {1.0, 0.0, 0.0};
      const int32_t component[3] = {1, 1, 2};
      const int32_t members[3] = {0, 1, 2};
      const int32_t end[2] = {2, 3};
      ASSERT_EQ(bandb_adopt_components(&s, ComponentLayout{2, 2, 0, at, component, members, end}),
                0);
      s.tree.tree_root[0] = s.tree.tree_root[1] = s.tree.root_node;
      s.tree.current_tree = 0;
    }
    const std::vector<int32_t> up(s.ip.int_upper, s.ip.int_upper + s.ip.nint);
    int32_t err = -1, result = -1;
    bandb_enumerate_at_node(&s, &err, &result, c.depth, c.limit);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(e.probe.calls, 1);
    EXPECT_EQ(s.model->cutPool == nullptr ? 0 : s.model->cutPool->count, c.rows);
    EXPECT_EQ(std::vector<int32_t>(s.ip.int_upper, s.ip.int_upper + s.ip.nint), up);
    EXPECT_EQ(s.in_tree, 1);
  }
}

}  // namespace
