// A model of independent blocks searched as one tree per block: the same
// optimum as the single tree and as enumeration block by block, the points
// of single trees kept and combined into the incumbent, and the trees'
// bound sums.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_trees.h"
#include "bnb/tree/branching.h"
#include "bnb_state_fixture.h"
#include "bnb_test_model.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mip_random.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using testlcg::Lcg;

// Lays out the components of the search's model the way the component
// split records them: breadth first over open columns and the rows that
// are not free; components without an integer column stay outside.
int lay_out_blocks(BnbState* s) {
  const int32_t n = s->lp.ncols, m = s->lp.nrows;
  const LMatrix* R = s->lp.row_matrix;
  if (R == nullptr) return 0;
  std::vector<std::vector<int32_t>> col_rows(n);
  for (int32_t i = 0; i < m; ++i)
    for (int32_t q = R->start[i]; q < R->start[i + 1]; ++q) col_rows[R->index[q]].push_back(i);
  std::vector<int32_t> label(n, 0), row_mark(m, 0);
  int32_t comps = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (s->col_lower[j] == s->col_upper[j]) {
      label[j] = -1;
      continue;
    }
    if (label[j] != 0) continue;
    const int32_t c = ++comps;
    std::vector<int32_t> cols{j};
    label[j] = c;
    for (size_t p = 0; p < cols.size(); ++p) {
      for (int32_t i : col_rows[cols[p]]) {
        if (row_mark[i] != 0 || s->lp.row_sense[i] < -1) continue;
        row_mark[i] = c;
        for (int32_t q = R->start[i]; q < R->start[i + 1]; ++q) {
          const int32_t k = R->index[q];
          if (label[k] == 0 && s->col_lower[k] != s->col_upper[k]) {
            label[k] = c;
            cols.push_back(k);
          }
        }
      }
    }
  }
  std::vector<int32_t> number(comps + 1, 0);
  std::vector<bool> has_int(comps + 1, false);
  for (int32_t j = 0; j < n; ++j)
    if (label[j] > 0 && s->ip.col_to_int[j] >= 0) has_int[label[j]] = true;
  int32_t k = 0, cont = 0;
  for (int32_t c = 1; c <= comps; ++c) {
    if (has_int[c])
      number[c] = ++k;
    else
      ++cont;
  }
  if (k < 2) return 0;
  std::vector<int32_t> component(n, -1), members, end;
  std::vector<double> fixed(n, 0.0);
  for (int32_t j = 0; j < n; ++j) {
    if (label[j] > 0) component[j] = number[label[j]] > 0 ? number[label[j]] : -1;
    if (s->col_lower[j] == s->col_upper[j]) fixed[j] = s->col_lower[j];
  }
  for (int32_t t = 1; t <= k; ++t) {
    for (int32_t j = 0; j < n; ++j)
      if (component[j] == t) members.push_back(j);
    end.push_back(static_cast<int32_t>(members.size()));
  }
  const ComponentLayout layout{k, k + cont, cont, fixed.data(), component.data(), members.data(),
                               end.data()};
  return bandb_adopt_components(s, layout);
}

// Installs the layout for the life of a test.
struct BlockSeam {
  BlockSeam() { bandb_component_seam = lay_out_blocks; }
  ~BlockSeam() { bandb_component_seam = nullptr; }
};

// Blocks of 2 to 4 small integer columns (one continuous column now and
// then) with 1 to 3 rows over them, a block of one continuous column
// sometimes, a fixed column inside the first block sometimes, either sense
// and an objective constant.
struct BlockModel {
  Lp lp;
  std::vector<std::vector<int>> blocks;  // columns of each block
};

// Knapsack blocks (`knapsacks`): 5 to 7 columns in small boxes, rows of
// positive weights, values to be maximised: searches of many nodes.
BlockModel block_model(uint32_t seed, bool knapsacks) {
  Lcg g{seed * 2246822519u + 3266489917u};
  BlockModel bm;
  Lp& lp = bm.lp;
  lp.sense = knapsacks ? -1 : g.chance(50) ? 1 : -1;
  lp.obj_const = g.chance(50) ? g.in(-20, 20) : 0.0;
  const int nblocks = knapsacks ? g.in(2, 3) : g.in(2, 4);
  for (int b = 0; b < nblocks; ++b) {
    std::vector<int> cols;
    const int ni = knapsacks ? g.in(5, 7) : g.in(3, 5);
    std::vector<double> point;
    if (knapsacks) {
      Row row{'L', 0, {}};
      double weight = 0;
      for (int q = 0; q < ni; ++q) {
        const int w = g.in(3, 17);
        const double up = g.chance(60) ? 1 : g.in(2, 3);
        cols.push_back(static_cast<int>(lp.cols.size()));
        lp.cols.push_back(Col{0, up, static_cast<double>(w + g.in(-2, 4)), up == 1 ? 'B' : 'I'});
        row.entries.push_back({cols.back(), static_cast<double>(w)});
        weight += w * up;
      }
      row.rhs = std::floor(weight * g.in(30, 60) / 100.0) + 0.5 * g.in(0, 1);
      lp.rows.push_back(row);
      if (g.chance(50)) {
        Row second{'L', static_cast<double>(g.in(2, ni)), {}};
        for (int j : cols)
          if (g.chance(70)) second.entries.push_back({j, 1.0});
        if (second.entries.empty()) second.entries.push_back({cols[0], 1.0});
        lp.rows.push_back(second);
      }
      bm.blocks.push_back(cols);
      continue;
    }
    for (int q = 0; q < ni; ++q) {
      Col c{0, 1, static_cast<double>(g.in(-6, 6)), 'B'};
      if (g.chance(50)) {
        c.type = 'I';
        c.lower = g.in(-2, 0);
        c.upper = c.lower + g.in(1, 4);
      }
      if (b == 0 && q == 0 && g.chance(30)) {
        c.type = 'I';
        c.lower = c.upper = g.in(0, 1);
      }
      cols.push_back(static_cast<int>(lp.cols.size()));
      lp.cols.push_back(c);
      point.push_back(g.in(static_cast<int>(c.lower), static_cast<int>(c.upper)));
    }
    if (g.chance(30)) {
      cols.push_back(static_cast<int>(lp.cols.size()));
      lp.cols.push_back(Col{0, static_cast<double>(g.in(1, 5)), static_cast<double>(g.in(-3, 3)),
                            'C'});
      point.push_back(0.0);
    }
    const int nr = g.in(1, 3);
    for (int r = 0; r < nr; ++r) {
      Row row{'L', 0, {}};
      double act = 0;
      for (size_t p = 0; p < cols.size(); ++p) {
        // The first row holds every column of the block.
        if (r > 0 && p > 0 && g.chance(25)) continue;
        int a = g.in(-7, 9);
        if (a == 0) a = 3;
        row.entries.push_back({cols[p], static_cast<double>(a)});
        act += a * point[p];
      }
      const int kind = g.in(0, 9);
      row.type = kind < 5 ? 'L' : kind < 9 ? 'G' : 'E';
      row.rhs = row.type == 'L' ? act + g.in(0, 3) : row.type == 'G' ? act - g.in(0, 3) : act;
      lp.rows.push_back(row);
    }
    bm.blocks.push_back(cols);
  }
  if (g.chance(40)) {
    const int j = static_cast<int>(lp.cols.size());
    lp.cols.push_back(Col{0, 4, static_cast<double>(g.in(-3, 3)), 'C'});
    lp.rows.push_back(Row{'L', 2.5, {{j, 1.0}}});
    bm.blocks.push_back({j});
  }
  return bm;
}

// The optimum block by block: each block enumerated as a model of its own.
miprand::Answer enumerate_blocks(const BlockModel& bm, bool* applicable) {
  miprand::Answer total;
  total.kind = miprand::Answer::kOptimal;
  total.obj = bm.lp.obj_const;
  *applicable = true;
  for (const std::vector<int>& cols : bm.blocks) {
    Lp part;
    part.sense = bm.lp.sense;
    std::vector<int> at(bm.lp.cols.size(), -1);
    for (int j : cols) {
      at[j] = static_cast<int>(part.cols.size());
      part.cols.push_back(bm.lp.cols[j]);
    }
    for (const Row& r : bm.lp.rows) {
      if (r.entries.empty() || at[r.entries[0].first] < 0) continue;
      Row pr{r.type, r.rhs, {}};
      for (const auto& e : r.entries) pr.entries.push_back({at[e.first], e.second});
      part.rows.push_back(pr);
    }
    bool ok = false;
    const miprand::Answer a = miprand::enumerate(part, &ok);
    if (!ok) {
      *applicable = false;
      return total;
    }
    if (a.kind == miprand::Answer::kInfeasible) {
      total.kind = miprand::Answer::kInfeasible;
      return total;
    }
    total.obj += a.obj;
  }
  return total;
}

struct Solved {
  int rc = -1, status = -1;
  double obj = 0;
  std::vector<double> x;
  std::string log;
};

// A search setting: one integer parameter (id 0: none).
struct Setting {
  int id;
  int value;
};

Solved solve(const Lp& lp, int prelevel, bool traces, Setting setting = {0, 0},
             Setting extra = {0, 0}) {
  Solved r;
  bnbtest::ModelHolder h;
  EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_BRANCH_LIMIT, 20000);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, prelevel);
  if (extra.id != 0) QVsetModelIntParameter(h.get(), extra.id, extra.value);
  if (setting.id != 0) QVsetModelIntParameter(h.get(), setting.id, setting.value);
  if (traces) {
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRINTLEVEL, 11);
    QVsetModelLogfunc(h.get(), bnbtest::collect, &r.log);
  }
  r.rc = QVsolveMIP(h.get(), &r.status);
  r.x.assign(lp.cols.size(), 0.0);
  if (r.rc == 0 && (r.status == QV_STATUS_OPTIMUM || r.status == QV_STATUS_GLOBAL_OPTIMUM ||
                    r.status == QV_STATUS_FEASIBLE))
    QVgetMIPSolution(h.get(), &r.obj, r.x.data());
  return r;
}

bool optimal(const Solved& s) {
  return s.rc == 0 && (s.status == QV_STATUS_OPTIMUM || s.status == QV_STATUS_GLOBAL_OPTIMUM);
}

// Without the seam the component split lays out the blocks it leaves
// unsolved as trees of their own, those it solved fixed outside every tree.
// Seed 103 at prelevel 0 lost its optimum this way (two blocks solved by
// the split): the strong-branching trial at the second tree's root closed
// the side holding the optimum, its propagation having summed the
// objective over that tree's columns alone against the whole model's
// cutoff.
TEST(MultiTreeSearch, IndependentBlocksGiveTheSingleTreeOptimum) {
  int searched_as_trees = 0, switched = 0, compared = 0, split_as_trees = 0;
  bool seed_103_split = false;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    const BlockModel bm = block_model(seed, seed % 3 == 0);
    bool applicable = false;
    const miprand::Answer e = enumerate_blocks(bm, &applicable);
    ASSERT_TRUE(applicable) << seed;
    for (int prelevel : {0, 1022}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " prelevel " + std::to_string(prelevel) +
                   "\n" + miprand::describe(bm.lp));
      const Solved one = solve(bm.lp, prelevel, true);
      if (one.log.find(" tree=1") != std::string::npos) {
        ++split_as_trees;
        if (seed == 103 && prelevel == 0) seed_103_split = true;
      }
      Solved trees;
      {
        BlockSeam seam;
        trees = solve(bm.lp, prelevel, true);
      }
      // The tree heuristic's per-component solves may settle a split
      // model before its trees are searched; the search itself is then
      // seen with that heuristic off (rounding kept), and must agree too.
      Solved searched;
      if (trees.log.find(" tree=") == std::string::npos) {
        BlockSeam seam;
        searched = solve(bm.lp, prelevel, true, {QV_IPARAM_MIP_HEULEVEL, 1});
        ASSERT_EQ(searched.rc, 0);
        if (optimal(searched)) {
          EXPECT_NEAR(searched.obj, e.obj, 1e-6 * (1 + std::fabs(e.obj)));
          EXPECT_EQ(miprand::point_faults(bm.lp, searched.x), "");
        }
      }
      const std::string& seen = searched.log.empty() ? trees.log : searched.log;
      if (seen.find(" tree=") != std::string::npos) ++searched_as_trees;
      if (seen.find(" tree=1") != std::string::npos && seen.find(" tree=0") != std::string::npos)
        ++switched;
      ASSERT_EQ(trees.rc, 0);
      if (e.kind == miprand::Answer::kInfeasible) {
        EXPECT_EQ(trees.status, QV_STATUS_INFEASIBLE);
        EXPECT_EQ(one.status, QV_STATUS_INFEASIBLE);
        continue;
      }
      ASSERT_TRUE(optimal(trees)) << "status " << trees.status;
      ASSERT_TRUE(optimal(one)) << "status " << one.status;
      EXPECT_NEAR(trees.obj, e.obj, 1e-6 * (1 + std::fabs(e.obj)));
      EXPECT_NEAR(one.obj, e.obj, 1e-6 * (1 + std::fabs(e.obj)));
      EXPECT_EQ(miprand::point_faults(bm.lp, trees.x), "");
      EXPECT_EQ(miprand::point_faults(bm.lp, one.x), "");
      ++compared;
    }
  }
  EXPECT_TRUE(seed_103_split);
  EXPECT_GT(split_as_trees, 5);
  // The split must really be searched, and trees really switched (the
  // presolve's duplicate-column, dual and elimination passes settle some of
  // the models before any search: 90 of the 600 solves are searched as
  // trees).
  EXPECT_GT(searched_as_trees, 75);
  EXPECT_GT(switched, 50);
  EXPECT_GT(compared, 100);
}

// The knapsack blocks (searches of many nodes) under the node orders,
// branching rules and with the cuts and heuristics off: the node choice,
// the dive and the reserve run per tree.
TEST(MultiTreeSearch, EverySearchSettingKeepsTheOptimum) {
  const Setting settings[] = {
      {QV_IPARAM_MIP_NODESELRULE, 1}, {QV_IPARAM_MIP_NODESELRULE, 2},
      {QV_IPARAM_MIP_NODESELRULE, 3}, {QV_IPARAM_MIP_NODESELRULE, 5},
      {QV_IPARAM_MIP_NODESELRULE, 6}, {QV_IPARAM_MIP_BRANCHRULE, 2},
      {QV_IPARAM_MIP_BRANCHDIR, 1},   {QV_IPARAM_MIP_HEULEVEL, 0},
      {QV_IPARAM_MIP_CUTLEVEL_TREE, 0}, {QV_IPARAM_MIP_CUTLEVEL_TOP, 0},
  };
  int searched_as_trees = 0;
  for (uint32_t seed = 3; seed <= 240; seed += 3) {
    const BlockModel bm = block_model(seed, true);
    bool applicable = false;
    const miprand::Answer e = enumerate_blocks(bm, &applicable);
    ASSERT_TRUE(applicable) << seed;
    ASSERT_EQ(e.kind, miprand::Answer::kOptimal) << seed;
    for (const Setting& st : settings) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " parameter " + std::to_string(st.id) + " = " +
                   std::to_string(st.value) + "\n" + miprand::describe(bm.lp));
      BlockSeam seam;
      // Tableau cuts at the root settle many blocks before any search: the
      // root runs without them, so that every setting meets the trees.
      const Solved trees =
          solve(bm.lp, 0, true, st, Setting{QV_IPARAM_MIP_CUTLEVEL_TOP, 22526 & ~0x1000});
      if (trees.log.find(" tree=1") != std::string::npos) ++searched_as_trees;
      ASSERT_TRUE(optimal(trees)) << "rc " << trees.rc << " status " << trees.status;
      EXPECT_NEAR(trees.obj, e.obj, 1e-6 * (1 + std::fabs(e.obj)));
      EXPECT_EQ(miprand::point_faults(bm.lp, trees.x), "");
    }
  }
  EXPECT_GT(searched_as_trees, 400);
}

// Knapsack blocks whose searches once lost the optimum by a bound that
// leaked out of a subtree: a record whose old bound named a change that had
// left its path (merged past a record in use, or dropped from one side of a
// branching as if both sides shared it), or a change entry made for a
// general integer that sat in [0, 1] at its node; leaving the subtree then
// restored a bound that held in no sibling.
TEST(MultiTreeSearch, BoundsOfASubtreeStayInIt) {
  struct Case {
    uint32_t seed;
    bool trees;       // one tree per block
    Setting setting;  // beside the defaults
  };
  const Case cases[] = {
      {534, false, {0, 0}},  {729, false, {0, 0}},  {1980, false, {0, 0}},
      {2835, false, {0, 0}}, {2964, false, {0, 0}}, {3375, false, {0, 0}},
      {405, true, {QV_IPARAM_MIP_NODESELRULE, 2}},  {2018, true, {0, 0}},
  };
  for (const Case& c : cases) {
    const BlockModel bm = block_model(c.seed, true);
    bool applicable = false;
    const miprand::Answer e = enumerate_blocks(bm, &applicable);
    ASSERT_TRUE(applicable) << c.seed;
    ASSERT_EQ(e.kind, miprand::Answer::kOptimal) << c.seed;
    for (int prelevel : {0, 1022}) {
      SCOPED_TRACE("seed " + std::to_string(c.seed) + (c.trees ? " trees" : " one tree") +
                   " prelevel " + std::to_string(prelevel));
      std::optional<BlockSeam> seam;
      if (c.trees) seam.emplace();
      const Solved r = solve(bm.lp, prelevel, false, c.setting);
      ASSERT_TRUE(optimal(r)) << "rc " << r.rc << " status " << r.status;
      EXPECT_NEAR(r.obj, e.obj, 1e-6 * (1 + std::fabs(e.obj)));
      EXPECT_EQ(miprand::point_faults(bm.lp, r.x), "");
    }
  }
}

// Root probing in a split search runs where the bounds are the root's:
// the driver's root rounds, before the trees start. Each block reads
// a + b >= 1, a + c >= 1, b + c <= 1 over binaries (a costs more than b
// and c together): no row alone says anything of a, the LP point is
// (1/2, 1/2, 1/2), and probing a = 0 asks b = c = 1, which the third row
// forbids, so a is fixed at 1 and the LP is integral. The search then
// branches on nothing; with probing off the node presolve its tree level
// asks for, it branches.
TEST(MultiTreeSearch, RootProbingClosesASplitModelBeforeItsTrees) {
  BlockModel bm;
  for (int b = 0; b < 2; ++b) {
    const int a = static_cast<int>(bm.lp.cols.size());
    bm.lp.cols.push_back(Col{0, 1, 3.3, 'B'});
    bm.lp.cols.push_back(Col{0, 1, 1.1, 'B'});
    bm.lp.cols.push_back(Col{0, 1, 1.2, 'B'});
    bm.lp.rows.push_back(Row{'G', 1, {{a, 1}, {a + 1, 1}}});
    bm.lp.rows.push_back(Row{'G', 1, {{a, 1}, {a + 2, 1}}});
    bm.lp.rows.push_back(Row{'L', 1, {{a + 1, 1}, {a + 2, 1}}});
    bm.blocks.push_back({a, a + 1, a + 2});
  }
  for (const bool probing : {true, false}) {
    SCOPED_TRACE(probing ? "probing" : "no probing");
    BlockSeam seam;
    bnbtest::ModelHolder h;
    ASSERT_EQ(bnbtest::load(h.get(), bm.lp), 0);
    // The presolve, the cuts and the heuristics would settle the blocks
    // as well: without them only the root's probing can.
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, 0);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TOP, 0);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TREE, 0);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_HEULEVEL, 0);
    // A cutoff keeps the short search of small binary models off.
    QVsetModelDouParameter(h.get(), QV_DPARAM_MIP_CUTOFFOBJ, 100);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_USECUTOFFOBJ, 1);
    int tree_level = 0;
    QVgetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL_TREE, &tree_level);
    if (!probing) tree_level &= ~0x4;
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL_TREE, tree_level);
    std::string log;
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRINTLEVEL, 11);
    QVsetModelLogfunc(h.get(), bnbtest::collect, &log);
    int status = 0;
    ASSERT_EQ(QVsolveMIP(h.get(), &status), 0);
    ASSERT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
    double obj = 0;
    std::vector<double> x(bm.lp.cols.size(), 0.0);
    ASSERT_EQ(QVgetMIPSolution(h.get(), &obj, x.data()), 0);
    EXPECT_NEAR(obj, 6.6, 1e-9);
    int branches = -1;
    ASSERT_EQ(QVgetInfo(h.get(), QV_IINFO_MIP_BRANCHCOUNT, &branches), 0);
    if (probing) {
      EXPECT_EQ(branches, 0) << log;
    } else {
      EXPECT_GT(branches, 0) << log;
      EXPECT_NE(log.find(" tree="), std::string::npos) << log;
    }
  }
}

}  // namespace

namespace {

// Two trees: columns 0 and 1 (integer, one row), columns 2 and 3 (integer,
// one row); objective 1, 2, 3, 4 and a constant of 10.
struct TwoTrees {
  bnbtest::StateFixture f;
  explicit TwoTrees(bool split) : f(model(), false) {
    if (!split) return;
    const std::vector<double> fixed(4, 0.0);
    const std::vector<int32_t> component = {1, 1, 2, 2}, members = {0, 1, 2, 3}, end = {2, 4};
    const ComponentLayout layout{2, 2, 0, fixed.data(), component.data(), members.data(),
                                 end.data()};
    EXPECT_EQ(bandb_adopt_components(&f.s, layout), 0);
    f.s.tree.current_tree = 0;
  }
  static Lp model() {
    Lp lp;
    lp.obj_const = 10;
    for (int j = 0; j < 4; ++j) lp.cols.push_back(Col{0, 3, 1.0 + j, 'I'});
    lp.rows.push_back(Row{'G', 1, {{0, 1}, {1, 1}}});
    lp.rows.push_back(Row{'G', 1, {{2, 1}, {3, 1}}});
    return lp;
  }
  int offer(std::vector<double> x) {
    int err = 0;
    const int r = bandb_offer_solution(&f.s, x.data(), 5, &err, -1, 0);
    EXPECT_EQ(err, 0);
    return r;
  }
};

TEST(MultiTreeOffer, TreePartsAreKeptAndCombinedOnceEveryTreeHasOne) {
  TwoTrees t(true);
  BnbState& s = t.f.s;
  // Integral on the first tree only: its part is kept, nothing is offered.
  EXPECT_EQ(t.offer({1, 1, 0.5, 0.5}), 0);
  EXPECT_EQ(s.tree.tree_kind[0], 3);
  EXPECT_EQ(s.tree.tree_kind[1], 0);
  EXPECT_DOUBLE_EQ(s.tree.tree_incumbent[0], 3.0);
  EXPECT_EQ(s.status, BNB_NOTHING_KNOWN);
  // No better on the first tree and at its cutoff, the second tree still
  // fractional: the current tree's part gives nothing (2).
  EXPECT_EQ(t.offer({0, 2, 0.5, 0.5}), 2);
  EXPECT_DOUBLE_EQ(s.tree.tree_incumbent[0], 3.0);
  // The second tree's part completes the point: the combined point (the
  // first tree's kept part with this one) becomes the incumbent.
  EXPECT_EQ(t.offer({3, 3, 1, 0}), 1);
  EXPECT_EQ(s.tree.tree_kind[1], 3);
  EXPECT_EQ(s.tree.tree_incumbents, 2);
  EXPECT_EQ(s.status, BNB_HAS_INCUMBENT);
  EXPECT_DOUBLE_EQ(s.incumbent_obj, 10.0 + 3.0 + 3.0);
  // A better first-tree part improves the combined incumbent at once.
  EXPECT_EQ(t.offer({1, 0, 0.5, 0.5}), 1);
  EXPECT_DOUBLE_EQ(s.incumbent_obj, 10.0 + 1.0 + 3.0);
}

TEST(MultiTreeOffer, APartThatBreaksItsRowsIsNotKept) {
  TwoTrees t(true);
  BnbState& s = t.f.s;
  // The second tree's part is integral but breaks its row: kept, it would
  // cut off the tree's true points (0 + 0 against the least true 3).
  EXPECT_EQ(t.offer({1, 0, 0, 0}), 0);
  EXPECT_EQ(s.tree.tree_kind[0], 3);
  EXPECT_EQ(s.tree.tree_kind[1], 0);
  EXPECT_EQ(s.tree.tree_incumbents, 1);
  EXPECT_EQ(s.status, BNB_NOTHING_KNOWN);
  EXPECT_EQ(t.offer({1, 0, 1, 0}), 1);
  EXPECT_DOUBLE_EQ(s.incumbent_obj, 10.0 + 1.0 + 3.0);
}

TEST(MultiTreeOffer, OneTreeChangesNothing) {
  TwoTrees t(false);
  EXPECT_EQ(t.offer({1, 1, 1, 1}), 0);
  EXPECT_EQ(t.f.s.status, BNB_NOTHING_KNOWN);
}

TEST(MultiTreeChildren, TheDiveTestCountsTheConstantOnce) {
  // Constant 10, the other tree's bound 4, the parent's own bound 0: the
  // model's bound at the children is 14. A dive limit of 20 lets them be
  // dived into; with the constant counted twice (24) they went to the heap.
  struct Case {
    double dive_limit;
    bool dive;
  };
  for (const Case& c : {Case{20, true}, Case{14.5, true}, Case{13.5, false}}) {
    SCOPED_TRACE(c.dive_limit);
    TwoTrees t(true);
    BnbState& s = t.f.s;
    ASSERT_EQ(bandb_tree_init(&s, 0), 0);
    s.tree.current_tree = 0;
    s.tree.pending_count = 0;
    const int32_t root = s.tree.tree_root[0];
    node_at(&s.tree.pool, root)->flags = 0;
    node_at(&s.tree.pool, root)->bound = 0;
    s.tree.current_node = s.tree.previous_node = root;
    s.tree.tree_obj_bound[0] = 0;
    s.tree.tree_obj_bound[1] = 4;
    s.best_bound = 0;
    s.tree.dive_limit = c.dive_limit;
    ASSERT_EQ(node_create_column_children(&s, root, 1, 0, 1, 0.5, nullptr), 0);
    EXPECT_EQ(s.tree.pending_count, c.dive ? 2 : 0);
    EXPECT_EQ(s.tree.tree_heaps[0].count, c.dive ? 0 : 2);
  }
}

TEST(MultiTreeOffer, BoundSumCountsTheConstantOnce) {
  TwoTrees t(true);
  BnbState& s = t.f.s;
  s.tree.fixed_obj_sum = 2;
  s.tree.tree_obj_bound[0] = 5;
  s.tree.tree_obj_bound[1] = 7;
  EXPECT_DOUBLE_EQ(bnb_multitree_bound_sum(&s, 0), 10 + 2 + 7);
  EXPECT_DOUBLE_EQ(bnb_multitree_bound_sum(&s, 1), 10 + 2 + 5);
}

}  // namespace

namespace {

// The fix-point propagation at a tree of a split search tightens that
// tree's columns only, but reads the objective over every column: min
// -10 x0 + x1 + x2 + x3 + x4, x0 fixed at 5 outside the trees, trees
// {x1, x2} and {x3, x4} (x1 + x2 >= 1 and x3 + x4 >= 1), integers in
// [0, 3], cutoff -48. -50 + x1 <= -48 (the rest at 0) gives x1, x2 <= 2;
// summed over the tree's own columns (the sums recomputed without the
// fixed column and the other tree), x1 + x2 <= -48 read as infeasible.
TEST(MultiTreePropagation, TheCutoffRowKeepsTheColumnsOutsideTheTree) {
  Lp lp;
  lp.cols.push_back(Col{5, 5, -10, 'I'});
  for (int j = 1; j <= 4; ++j) lp.cols.push_back(Col{0, 3, 1, 'I'});
  lp.rows.push_back(Row{'G', 1, {{1, 1}, {2, 1}}});
  lp.rows.push_back(Row{'G', 1, {{3, 1}, {4, 1}}});
  bnbtest::StateFixture f(lp, false);
  BnbState& s = f.s;
  const std::vector<double> fixed = {5, 0, 0, 0, 0};
  const std::vector<int32_t> component = {-1, 1, 1, 2, 2}, members = {1, 2, 3, 4}, end = {2, 4};
  const ComponentLayout layout{2, 2, 0, fixed.data(), component.data(), members.data(),
                               end.data()};
  ASSERT_EQ(bandb_adopt_components(&s, layout), 0);
  s.tree.current_tree = 0;
  s.status = BNB_HAS_INCUMBENT;
  s.cutoff = -48;
  // The search's updates flag the objective's sums stale after enough
  // changes: the tightening then recomputes them.
  s.lp.obj_flags |= BB_ROW_STALE;
  std::vector<int32_t> work(static_cast<size_t>(s.ip.nint + s.lp.ncols));
  int32_t count = 0;
  const int r = bandb_fix_and_propagate(&s, &count, work.data(), static_cast<int32_t>(work.size()),
                                        -1, nullptr, nullptr, s.col_lower, s.col_upper);
  ASSERT_GE(r, 0);
  EXPECT_EQ(s.ip.int_upper[f.k(1)], 2);
  EXPECT_EQ(s.ip.int_upper[f.k(2)], 2);
  // The other tree keeps its bounds.
  EXPECT_EQ(s.ip.int_upper[f.k(3)], 3);
  EXPECT_EQ(s.ip.int_upper[f.k(4)], 3);
}

}  // namespace
