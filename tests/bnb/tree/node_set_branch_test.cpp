// Re-branching a fresh child on a GUB row under branching rule 2: the choice
// of the row and the split of its binaries, the two children with their
// fixings and queueing, and whole searches with GUB rows against
// enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "clib/base/lmatrix.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

int by_bound(const BnbNode* a, const BnbNode* b, const NodePool* pool) {
  if (a->bound != b->bound) return a->bound < b->bound;
  return (a - pool->records) < (b - pool->records);
}

// A model of `nbin` binaries (column 0 is the branched column j) and the
// given rows, each marked with its row class.
struct SetRows {
  Lp lp;
  std::vector<uint8_t> classes;
};

SetRows gub_rows(int32_t nbin, const std::vector<std::vector<int>>& rows,
                 const std::vector<double>& coef_sign = {}) {
  SetRows m;
  for (int32_t j = 0; j < nbin; ++j) m.lp.cols.push_back(Col{0, 1, -1.0 - 0.1 * j, 'B'});
  for (const auto& cols : rows) {
    Row r{'L', 1, {}};
    for (int c : cols) {
      const double a = coef_sign.empty() ? 1.0 : coef_sign[c];
      r.entries.push_back({c, a});
    }
    m.lp.rows.push_back(r);
    m.classes.push_back(RC_GUB);
  }
  return m;
}

struct SetTree {
  ModelHolder h;
  BnbState s{};
  int32_t root = -1;
  explicit SetTree(const SetRows& m) {
    EXPECT_EQ(bnbtest::load(h.get(), m.lp), 0);
    EXPECT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, 0, 0,
                               Timestamp{0, 0}, nullptr),
              0);
    EXPECT_EQ(bblpdata_ensure_row_matrix(&s.lp), 1);
    EXPECT_EQ(node_pool_init(&s.tree.pool, 4, 0, 0, -1, s.ip.nbin, h.get()), 0);
    s.tree.pool.col_to_int = s.ip.col_to_int;
    s.tree.pool.owner = &s;
    EXPECT_EQ(heap_init(&s.tree.heap, by_bound), 0);
    EXPECT_EQ(node_basis_store_init(&s.tree.basis_store, 100, s.lp.ncols, s.lp.nrows, 0), 0);
    EXPECT_EQ(node_pool_alloc(&s.tree.pool, &root), 0);
    node_init(node_at(&s.tree.pool, root), nullptr, 0, &s.tree.pool);
    node_at(&s.tree.pool, root)->bound = 10.0;
    s.tree.root_node = root;
    s.tree.dive_limit = 1e30;
    s.cutoff = 1e30;
    s.best_bound = 10.0;
    for (size_t r = 0; r < m.classes.size(); ++r) s.lp.row_type[r] = m.classes[r];
    s.tree.set_map[0] = 1;
  }
  ~SetTree() { bandb_state_free(&s); }
  void fix(int32_t c, int32_t v) {
    s.ip.int_lower[s.ip.col_to_int[c]] = v;
    s.ip.int_upper[s.ip.col_to_int[c]] = v;
  }
  // The row chosen for j = 0 with the given candidates; the sides of the
  // chosen row's entries (in row order) in *sides.
  int32_t choose(const std::vector<int32_t>& cols, const std::vector<double>& vals,
                 int32_t* row_side, int32_t* j_side, std::vector<int32_t>* sides = nullptr) {
    std::vector<int32_t> scratch(s.lp.ncols, 7);
    std::vector<ScorePair> pairs(cols.size() + 1);
    const int32_t r = node_set_branch_row(&s, 0, scratch.data(), pairs.data(),
                                          static_cast<int32_t>(cols.size()), cols.data(),
                                          vals.data(), row_side, j_side);
    if (r >= 0 && sides != nullptr) {
      const LMatrix* rm = s.lp.row_matrix;
      sides->assign(s.tree.branch_side, s.tree.branch_side + (rm->start[r + 1] - rm->start[r]));
    }
    return r;
  }
  // Change codes of a node's chain, sorted.
  std::vector<int32_t> codes(int32_t node) {
    std::vector<int32_t> out;
    for (int32_t e = node_at(&s.tree.pool, node)->entries; e != -1; e = s.tree.pool.entries[e].next)
      out.push_back(s.tree.pool.entries[e].code);
    std::sort(out.begin(), out.end());
    return out;
  }
};

std::vector<int> range(int from, int to) {
  std::vector<int> v;
  for (int c = from; c < to; ++c) v.push_back(c);
  return v;
}

TEST(SetRowChoice, RowsThatDoNotQualifyTable) {
  struct Case {
    const char* what;
    int32_t nbin;
    std::vector<std::vector<int>> rows;
    std::vector<int32_t> cands;
    int32_t fixed;    // a column fixed at 0 before the choice, -1 none
    bool no_set;      // j has no set row in set_map
    uint8_t klass;    // class of row 0
  };
  const Case cases[] = {
      {"four binaries besides j", 5, {range(0, 5)}, {1, 2, 3, 4}, -1, false, RC_GUB},
      {"one of five fixed leaves four", 6, {range(0, 6)}, {1, 2, 3}, 5, false, RC_GUB},
      {"j fixed", 7, {range(0, 7)}, {1, 2, 3}, 0, false, RC_GUB},
      {"j without a set row", 7, {range(0, 7)}, {1, 2, 3}, -1, true, RC_GUB},
      {"a single candidate", 7, {range(0, 7)}, {1}, -1, false, RC_GUB},
      {"not a GUB row", 7, {range(0, 7)}, {1, 2, 3}, -1, false, RC_KNAP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetRows m = gub_rows(c.nbin, c.rows);
    m.classes[0] = c.klass;
    SetTree t(m);
    if (c.fixed >= 0) t.fix(c.fixed, 0);
    if (c.no_set) t.s.tree.set_map[0] = 0;
    std::vector<double> vals(c.cands.size(), 0.3);
    int32_t row_side = 9, j_side = 9;
    EXPECT_EQ(t.choose(c.cands, vals, &row_side, &j_side), -1);
    EXPECT_EQ(row_side, 0);
    EXPECT_EQ(j_side, 0);
  }
}

TEST(SetRowChoice, TieRulesBetweenTwoRowsTable) {
  // j = 0 lies in row 0 (columns 1..6) and row 1 (columns 7.. on); two
  // candidates in each.
  struct Case {
    const char* what;
    int32_t row1_size;       // binaries of row 1 besides j
    std::vector<int32_t> cands;
    std::vector<double> vals;
    int32_t want;
  };
  const Case cases[] = {
      {"more candidates win", 6, {1, 2, 7, 8, 9}, {0.5, 0.5, 0.5, 0.5, 0.5}, 1},
      {"equal candidates: the first row stays", 6, {1, 2, 7, 8}, {0.2, 0.2, 0.3, 0.3}, 0},
      {"more binaries by more than ten win", 17, {1, 2, 7, 8}, {0.2, 0.2, 0.2, 0.2}, 1},
      {"more binaries by exactly ten do not", 16, {1, 2, 7, 8}, {0.2, 0.2, 0.2, 0.2}, 0},
      // Only the values from the second candidate on count.
      {"first values differ, the rest equal", 6, {1, 2, 7, 8}, {0.9, 0.4, 0.0, 0.4}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> r1 = range(7, 7 + c.row1_size);
    r1.insert(r1.begin(), 0);
    SetTree t(gub_rows(7 + c.row1_size, {range(0, 7), r1}));
    int32_t row_side = 0, j_side = 0;
    EXPECT_EQ(t.choose(c.cands, c.vals, &row_side, &j_side), c.want);
    EXPECT_EQ(j_side, 1);
  }
}

TEST(SetRowChoice, NarrowerCandidateValuesDecideAnEqualTie) {
  // One value in both rows from the second candidate on: row 1's lie
  // strictly inside row 0's range only when both ends move in.
  struct Case {
    std::vector<double> vals;  // columns 1, 2, 3 (row 0) then 7, 8, 9 (row 1)
    int32_t want;
  };
  const Case cases[] = {
      {{0.5, 0.1, 0.9, 0.5, 0.3, 0.6}, 1},
      {{0.5, 0.1, 0.9, 0.5, 0.1, 0.6}, 0},
      {{0.5, 0.3, 0.6, 0.5, 0.1, 0.9}, 0},
  };
  for (const Case& c : cases) {
    std::vector<int> r1 = range(7, 13);
    r1.insert(r1.begin(), 0);
    SetTree t(gub_rows(13, {range(0, 7), r1}));
    int32_t row_side = 0, j_side = 0;
    EXPECT_EQ(t.choose({1, 2, 3, 7, 8, 9}, c.vals, &row_side, &j_side), c.want);
  }
}

TEST(SetRowChoice, SidesAlternateOrSplitCandidatesFromTheRest) {
  // Every binary a candidate: the two most fractional go +1 and -1, then
  // the smaller group is filled (6, then 1, 2, 3, 4, 5 by score); the row
  // becomes an equality on side -1 (both groups end at three).
  {
    SetTree t(gub_rows(7, {range(0, 7)}));
    int32_t row_side = 0, j_side = 0;
    std::vector<int32_t> sides;
    ASSERT_EQ(t.choose({1, 2, 3, 4, 5, 6}, {0.45, 0.35, 0.25, 0.15, 0.05, 0.5}, &row_side,
                       &j_side, &sides),
              0);
    EXPECT_EQ(sides, (std::vector<int32_t>{0, -1, -1, 1, -1, 1, 1}));
    EXPECT_EQ(row_side, -1);
    EXPECT_EQ(j_side, 1);
  }
  // Two of six are no candidates: the candidates form side +1, the others
  // side -1.
  {
    SetTree t(gub_rows(7, {range(0, 7)}));
    int32_t row_side = 0, j_side = 0;
    std::vector<int32_t> sides;
    ASSERT_EQ(t.choose({2, 3, 4, 6}, {0.1, 0.2, 0.3, 0.4}, &row_side, &j_side, &sides), 0);
    EXPECT_EQ(sides, (std::vector<int32_t>{0, -1, 1, 1, 1, -1, 1}));
    EXPECT_EQ(row_side, -1);
  }
  // An equality row is never made an equality again.
  {
    SetRows m = gub_rows(7, {range(0, 7)});
    m.lp.rows[0].type = 'E';
    SetTree t(m);
    int32_t row_side = 9, j_side = 0;
    ASSERT_EQ(t.choose({1, 2, 3}, {0.1, 0.2, 0.3}, &row_side, &j_side), 0);
    EXPECT_EQ(row_side, 0);
  }
}

TEST(SetRowChildren, FixingsQueueingAndTheRowEntry) {
  struct Case {
    const char* what;
    int32_t pending_before;
    int32_t status;
    bool to_heap;
  };
  const Case cases[] = {
      {"a dive takes both", 0, BNB_NOTHING_KNOWN, false},
      {"three waiting send both to the heap", 3, BNB_NOTHING_KNOWN, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetTree t(gub_rows(7, {range(0, 7)}));
    t.s.status = c.status;
    for (int32_t i = 0; i < c.pending_before; ++i) t.s.tree.pending_children[i] = 100 + i;
    t.s.tree.pending_count = c.pending_before;
    int32_t row_side = 0, j_side = 0;
    ASSERT_EQ(t.choose({2, 3, 4, 6}, {0.1, 0.2, 0.3, 0.4}, &row_side, &j_side), 0);
    t.fix(0, 0);
    const int32_t active_before = t.s.active_nodes;
    ASSERT_EQ(node_set_branch_children(&t.s, t.root, 40000, 0, 0, 1.5, 2.5, row_side), 0);
    const BnbNode* p = node_at(&t.s.tree.pool, t.root);
    ASSERT_EQ(p->flags & (NODE_CHILD1 | NODE_CHILD2), NODE_CHILD1 | NODE_CHILD2);
    const int32_t a = p->child1, b = p->child2;
    const BnbNode* A = node_at(&t.s.tree.pool, a);
    const BnbNode* B = node_at(&t.s.tree.pool, b);
    EXPECT_EQ(A->type, NODE_TYPE_SET_SIDE);
    EXPECT_EQ(A->column, ~0);
    EXPECT_EQ(B->column, ~(t.s.lp.nrows + 0));
    EXPECT_EQ(A->nfrac, 32767);
    EXPECT_FLOAT_EQ(A->estimate, 1.5f);
    EXPECT_FLOAT_EQ(B->estimate, 2.5f);
    EXPECT_EQ(A->depth, 1);
    EXPECT_EQ(t.s.active_nodes, active_before + 2);
    // Candidates 2, 3, 4, 6 go to zero in the first child; 1 and 5, and
    // the row made an equality, in the second.
    EXPECT_EQ(t.codes(a), (std::vector<int32_t>{~6, ~4, ~3, ~2}));
    EXPECT_EQ(t.codes(b), (std::vector<int32_t>{~5, ~1, t.s.lp.ncols + 0}));
    EXPECT_EQ(t.s.tree.pending_count, c.to_heap ? c.pending_before : 2);
    EXPECT_EQ(heap_is_empty(&t.s.tree.heap) != 0, !c.to_heap);
    EXPECT_EQ((A->flags & NODE_ON_LIST) != 0, !c.to_heap);
  }
}

TEST(SetRowChildren, ComplementedBinariesAreFixedAtOne) {
  // x0 + x1 + x2 - x3 + x4 + x5 + x6 <= 0: x3 reads complemented.
  std::vector<double> sign(7, 1.0);
  sign[3] = -1.0;
  SetRows m = gub_rows(7, {range(0, 7)}, sign);
  m.lp.rows[0].rhs = 0;
  SetTree t(m);
  int32_t row_side = 0, j_side = 0;
  ASSERT_EQ(t.choose({1, 2, 3, 4, 5, 6}, {0.45, 0.35, 0.75, 0.15, 0.05, 0.5}, &row_side,
                     &j_side),
            0);
  t.fix(0, 0);
  ASSERT_EQ(node_set_branch_children(&t.s, t.root, 6, 0, 0, 0.0, 0.0, 0), 0);
  const BnbNode* p = node_at(&t.s.tree.pool, t.root);
  std::vector<int32_t> all = t.codes(p->child1);
  const std::vector<int32_t> second = t.codes(p->child2);
  all.insert(all.end(), second.begin(), second.end());
  EXPECT_NE(std::find(all.begin(), all.end(), 3), all.end());
  EXPECT_EQ(std::find(all.begin(), all.end(), ~3), all.end());
  EXPECT_EQ(all.size(), 6u);
}

// ---------------------------------------------------------------------------
// Whole searches.

uint32_t next_random(uint32_t* state) {
  *state = *state * 214013u + 2531011u;
  return (*state >> 16) & 0x7fff;
}

// Binaries in GUB rows of six to nine members (some equalities) and
// capacity rows that make the relaxation spread each set over several
// members; costs of both signs.
Lp gub_model(uint32_t seed) {
  uint32_t st = seed;
  const int n = 14;
  Lp lp;
  for (int j = 0; j < n; ++j)
    lp.cols.push_back(Col{0, 1, static_cast<double>(next_random(&st) % 21) - 16.0, 'B'});
  const int nsets = 2 + next_random(&st) % 2;
  for (int k = 0; k < nsets; ++k) {
    Row r{next_random(&st) % 3 == 0 ? 'L' : 'E', 1, {}};
    const int size = 6 + next_random(&st) % 4;
    const int first = next_random(&st) % (n - size + 1);
    for (int c = first; c < first + size; ++c) r.entries.push_back({c, 1.0});
    lp.rows.push_back(r);
  }
  const int ncaps = 3 + next_random(&st) % 2;
  for (int k = 0; k < ncaps; ++k) {
    Row cap{'L', 0, {}};
    double sum = 0;
    for (int j = 0; j < n; ++j) {
      const double w = static_cast<double>(1 + next_random(&st) % 9);
      cap.entries.push_back({j, w});
      sum += w;
    }
    cap.rhs = std::floor(sum * (0.15 + 0.05 * (next_random(&st) % 4)));
    lp.rows.push_back(cap);
  }
  return lp;
}

// Least objective over all 0-1 points, or +inf when none is feasible.
double enumerate(const Lp& lp) {
  const int n = static_cast<int>(lp.cols.size());
  double best = INFINITY;
  for (uint32_t bits = 0; bits < (1u << n); ++bits) {
    bool ok = true;
    for (const Row& r : lp.rows) {
      double act = 0;
      for (const auto& e : r.entries) act += ((bits >> e.first) & 1u) * e.second;
      if ((r.type == 'L' && act > r.rhs + 1e-9) || (r.type == 'G' && act < r.rhs - 1e-9) ||
          (r.type == 'E' && std::fabs(act - r.rhs) > 1e-9)) {
        ok = false;
        break;
      }
    }
    if (!ok) continue;
    double obj = 0;
    for (int j = 0; j < n; ++j) obj += ((bits >> j) & 1u) * lp.cols[j].cost;
    best = std::min(best, obj);
  }
  return best;
}

TEST(SetRowSearch, GubModelsUnderRuleTwoAgreeWithEnumeration) {
  for (uint32_t seed = 1; seed <= 100; ++seed) {
    for (int prio : {0, 1, 2, 3, 4}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", priority mode " + std::to_string(prio));
      const Lp lp = gub_model(seed);
      const double want = enumerate(lp);
      ModelHolder h;
      ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
      ASSERT_EQ(QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_BRANCHRULE, 2), 0);
      ASSERT_EQ(QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_BRANCH_PRIO, prio), 0);
      ASSERT_EQ(QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRINTLEVEL, 0), 0);
      int status = -1;
      ASSERT_EQ(QVsolveMIP(h.get(), &status), 0);
      if (std::isinf(want)) {
        EXPECT_EQ(status, QV_STATUS_INFEASIBLE);
        continue;
      }
      ASSERT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
      double obj = 0;
      std::vector<double> x(lp.cols.size());
      ASSERT_EQ(QVgetMIPSolution(h.get(), &obj, x.data()), 0);
      EXPECT_NEAR(obj, want, 1e-7);
    }
  }
}

}  // namespace
