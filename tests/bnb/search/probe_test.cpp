// Probing: every fixing, bound, learnt edge, equality and coefficient change
// a round makes must keep every integer point of the model (checked against
// enumeration of seeded small models), the working bounds and activity sums
// must be as before apart from the permanent changes, and the rules of the
// steps are checked on small rows made for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/test_lcg.h"
#include "mipbase/bnbgraph.h"
#include "bnb/search/bandb_probe.h"
#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "bnb/tree/node_tree.h"
#include "bnb_state_fixture.h"
#include "bnb_test_model.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bnbgraph.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

constexpr int32_t kLevel = 0x4 | 0x80 | 0x2 | 0x200;

struct Probe : bnbtest::StateFixture {
  explicit Probe(const Lp& lp, bool with_tree = false) : StateFixture(lp, with_tree) {
    s.prelevel_tree = kLevel;
    s.user_model = h.get();
  }
  void point(const std::vector<double>& x) { std::copy(x.begin(), x.end(), s.snapshot.x); }
  int32_t lo(int32_t j) { return s.ip.int_lower[k(j)]; }
  int32_t up(int32_t j) { return s.ip.int_upper[k(j)]; }
  bool probed(int32_t j) const { return (s.lp.col_flags[j] & 0x4) != 0; }
};

// The work of one pass over vectors, as the round lays it out.
struct PassWork {
  std::vector<int32_t> row_marks, record_index, col_marks, queue, saved_lower, saved_upper,
      merge_list;
  std::vector<double> merge_pairs, lo_copy, up_copy;
  std::vector<CoefChange> records = std::vector<CoefChange>(BB_PROBE_RECORD_CAP);
  int32_t record_count = 0, changed = 0;
  ProbePassWork w{};
  explicit PassWork(BnbState& s) {
    const int32_t n = s.lp.ncols, m = s.lp.nrows, nint = s.ip.nint;
    row_marks.assign(m + 1, 0);
    record_index.assign(m + 1, 0);
    col_marks.assign(n + 1, 0);
    queue.assign(nint + n + 1, 0);
    saved_lower.assign(s.ip.int_lower, s.ip.int_lower + nint);
    saved_upper.assign(s.ip.int_upper, s.ip.int_upper + nint);
    merge_list.assign(n + 1, 0);
    merge_pairs.assign(2 * n + 2, 0.0);
    if (n > nint) {
      lo_copy.assign(s.col_lower, s.col_lower + n);
      up_copy.assign(s.col_upper, s.col_upper + n);
    }
    w = ProbePassWork{row_marks.data(), record_index.data(), col_marks.data(), queue.data(),
                      static_cast<int32_t>(queue.size()), nullptr, 0, records.data(),
                      &record_count, lo_copy.empty() ? nullptr : lo_copy.data(),
                      up_copy.empty() ? nullptr : up_copy.data(), saved_lower.data(),
                      saved_upper.data(), &changed, merge_list.data(), merge_pairs.data()};
  }
};

// ---------------------------------------------------------------------------
// Seeded models against enumeration.

Lp random_integer_model(uint32_t seed, std::vector<double>* x) {
  testlcg::Lcg g{seed * 2654435761u + 41u};
  Lp lp;
  const int n = g.in(3, 7);
  std::vector<int> p(n);
  for (int j = 0; j < n; ++j) {
    if (g.chance(70)) {
      lp.cols.push_back(Col{0, 1, static_cast<double>(g.in(-5, 5)), 'I'});
      p[j] = g.in(0, 1);
    } else {
      const int l = g.in(-2, 1);
      lp.cols.push_back(Col{static_cast<double>(l), static_cast<double>(l + g.in(1, 3)),
                            static_cast<double>(g.in(-5, 5)), 'I'});
      p[j] = g.in(l, l + 1);
    }
  }
  const int m = g.in(2, 6);
  for (int i = 0; i < m; ++i) {
    Row r;
    if (g.chance(30)) {
      // A packing row over binaries.
      for (int j = 0; j < n; ++j)
        if (lp.cols[j].upper - lp.cols[j].lower == 1 && lp.cols[j].lower == 0 && g.chance(60))
          r.entries.push_back({j, 1.0});
      if (r.entries.size() < 2) continue;
      r.type = g.chance(70) ? 'L' : 'G';
      r.rhs = r.type == 'L' ? 1 : -1;
      if (r.type == 'G') {
        for (auto& e : r.entries) e.second = -1;
      }
      lp.rows.push_back(r);
      continue;
    }
    double act = 0;
    for (int j = 0; j < n; ++j) {
      if (!g.chance(60)) continue;
      double a = g.in(-4, 4);
      if (a == 0) a = 1;
      if (g.chance(20)) a += 0.5;
      r.entries.push_back({j, a});
      act += a * p[j];
    }
    if (r.entries.size() < 2) continue;
    const int t = g.in(0, 9);
    r.type = t < 5 ? 'L' : t < 8 ? 'G' : 'E';
    const double slack = g.in(0, 2) + (g.chance(30) ? 0.5 : 0.0);
    r.rhs = r.type == 'L' ? act + slack : r.type == 'G' ? act - slack : act;
    lp.rows.push_back(r);
  }
  if (lp.rows.empty()) lp.rows.push_back(Row{'L', 1.0 * n, {{0, 1}, {1, 1}}});
  static const double parts[] = {0.5, 0.3, 0.7, 0.0, 0.25};
  x->assign(n, 0.0);
  for (int j = 0; j < n; ++j) {
    const double v = p[j] + parts[g.in(0, 4)];
    (*x)[j] = std::min(v, lp.cols[j].upper);
  }
  return lp;
}

// Every integer point of the boxes that keeps the rows.
std::vector<std::vector<int>> feasible_points(const Lp& lp) {
  const int n = static_cast<int>(lp.cols.size());
  std::vector<std::vector<int>> out;
  std::vector<int> p(n);
  for (int j = 0; j < n; ++j) p[j] = static_cast<int>(lp.cols[j].lower);
  for (;;) {
    bool ok = true;
    for (const Row& r : lp.rows) {
      double a = 0;
      for (const auto& e : r.entries) a += e.second * p[e.first];
      if ((r.type == 'L' && a > r.rhs + 1e-9) || (r.type == 'G' && a < r.rhs - 1e-9) ||
          (r.type == 'E' && std::fabs(a - r.rhs) > 1e-9))
        ok = false;
    }
    if (ok) out.push_back(p);
    int j = 0;
    while (j < n && p[j] == static_cast<int>(lp.cols[j].upper)) {
      p[j] = static_cast<int>(lp.cols[j].lower);
      ++j;
    }
    if (j == n) break;
    ++p[j];
  }
  return out;
}

// What the point breaks in the working model and the search's records.
std::string breaks(Probe& t, const std::vector<int>& p) {
  BnbState& s = t.s;
  const QuorvModel* m = s.model;
  const int n = static_cast<int>(p.size());
  for (int j = 0; j < n; ++j) {
    if (p[j] < s.col_lower[j] || p[j] > s.col_upper[j]) return "node bound of " + std::to_string(j);
    if (p[j] < m->lower[j] || p[j] > m->upper[j]) return "model bound of " + std::to_string(j);
  }
  std::vector<double> act(m->numRows, 0.0);
  for (int j = 0; j < n; ++j)
    for (int32_t q = m->colStart[j]; q < m->colStart[j] + m->colLen[j]; ++q)
      act[m->rowIndex[q]] += m->aValues[q] * p[j];
  for (int i = 0; i < m->numRows; ++i) {
    const char type = m->rowTypes[i];
    const double b = m->rhs[i];
    if ((type == 'L' && act[i] > b + 1e-9) || (type == 'G' && act[i] < b - 1e-9) ||
        (type == 'E' && std::fabs(act[i] - b) > 1e-9))
      return "row " + std::to_string(i) + " type " + type;
  }
  if (const ConflictGraph* g = s.conflict_graph) {
    for (int32_t u = 0; u < 2 * n; ++u) {
      int32_t cnt = 0;
      bnbgraph_list_neighbours(g, u, &cnt, nullptr);
      std::vector<int32_t> list(cnt + 1);
      bnbgraph_list_neighbours(g, u, &cnt, list.data());
      auto holds = [&](int32_t L) { return L < n ? p[L] == 1 : p[L - n] == 0; };
      for (int32_t e = 0; e < cnt; ++e)
        if (holds(u) && holds(list[e]))
          return "edge " + std::to_string(u) + "-" + std::to_string(list[e]);
    }
  }
  return "";
}

// The stored activity sums against a fresh computation from the bounds.
std::string stale_sums(BnbState& s) {
  BbLpData& lp = s.lp;
  const int32_t m = lp.nrows;
  std::vector<double> rmin(lp.rhs_minus_min, lp.rhs_minus_min + m),
      rmax(lp.rhs_minus_max, lp.rhs_minus_max + m);
  std::vector<int32_t> fmin(lp.min_finite, lp.min_finite + m),
      fmax(lp.max_finite, lp.max_finite + m);
  for (int32_t i = 0; i < m; ++i) {
    if (lp.row_flags[i] & (BB_ROW_STALE | BB_ROW_DROPPED)) continue;
    bblpdata_recompute_row_from_model(s.model, &lp, s.col_lower, s.col_upper, s.ip.col_to_int,
                                      s.ip.int_lower, s.ip.int_upper, i);
    if (fmin[i] != lp.min_finite[i] || fmax[i] != lp.max_finite[i] ||
        std::fabs(rmin[i] - lp.rhs_minus_min[i]) > 1e-7 ||
        std::fabs(rmax[i] - lp.rhs_minus_max[i]) > 1e-7)
      return "sums of row " + std::to_string(i);
  }
  return "";
}

TEST(ProbeRound, SeededModelsKeepEveryIntegerPoint) {
  int changed_models = 0, edges = 0, equalities = 0, infeasible = 0, rewritten = 0;
  for (uint32_t seed = 1; seed <= 2000; ++seed) {
    std::vector<double> x;
    const Lp lp = random_integer_model(seed, &x);
    const auto points = feasible_points(lp);
    Probe t(lp);
    t.point(x);
    int32_t changes = 0;
    // Every third model as a later round of a loop: no records, no
    // set-packing equalities.
    const int32_t pass = seed % 3 == 0 ? 1 : 0;
    const int r = t.s.lp.nrows > 0 ? bandb_probe_round(&t.s, 1, pass, &changes) : 0;
    if (r < 0) {
      EXPECT_TRUE(points.empty()) << "seed " << seed << " infeasible with points";
      ++infeasible;
      continue;
    }
    if (r != 0) ++changed_models;
    if (r == 2) ++rewritten;
    for (const auto& p : points) {
      const std::string why = breaks(t, p);
      ASSERT_EQ(why, "") << "seed " << seed;
    }
    for (int32_t kk = 0; kk < t.s.ip.nint; ++kk) {
      const int32_t j = t.s.ip.int_list[kk];
      EXPECT_EQ(t.s.ip.int_lower[kk], t.s.col_lower[j]) << "seed " << seed << " col " << j;
      EXPECT_EQ(t.s.ip.int_upper[kk], t.s.col_upper[j]) << "seed " << seed << " col " << j;
    }
    EXPECT_EQ(stale_sums(t.s), "") << "seed " << seed;
    if (t.s.conflict_graph != nullptr) ++edges;
    for (int32_t i = 0; i < t.s.lp.nrows; ++i)
      if (t.s.lp.row_flags[i] & BB_ROW_MAKE_EQUAL) ++equalities;
  }
  // The sweep must reach the steps it audits.
  EXPECT_GT(changed_models, 50);
  EXPECT_GT(edges, 10);
  EXPECT_GT(equalities, 0);
  EXPECT_GT(infeasible, 0);
  EXPECT_GT(rewritten, 0);
}

// ---------------------------------------------------------------------------
// The round: candidates and limits.

TEST(ProbeRound, ProbesATenthOfTheColumnsWithinFiftyAndAThousand) {
  struct Case {
    int n;
    int probed;
  };
  for (const Case c : {Case{300, 50}, Case{2000, 200}, Case{20000, 1000}}) {
    Lp lp;
    for (int j = 0; j < c.n; ++j) lp.cols.push_back(Col{0, 1, 1, 'I'});
    lp.rows.push_back(Row{'L', 1e6, {{0, 1}, {1, 1}}});
    Probe t(lp);
    t.point(std::vector<double>(c.n, 0.5));
    bandb_probe_round(&t.s, 1, 0, nullptr);
    int probed = 0;
    for (int j = 0; j < c.n; ++j) probed += t.probed(j);
    EXPECT_EQ(probed, c.probed) << c.n;
  }
}

TEST(ProbeRound, BarelyFractionalColumnsGoWhenTheClearOnesFillTheRound) {
  struct Case {
    int clear;
    int weak;
    int probed_weak;
  };
  for (const Case c : {Case{60, 30, 0}, Case{40, 30, 10}}) {
    const int n = 300;
    Lp lp;
    for (int j = 0; j < n; ++j) lp.cols.push_back(Col{0, 1, 1, 'I'});
    lp.rows.push_back(Row{'L', 1e6, {{0, 1}, {1, 1}}});
    Probe t(lp);
    std::vector<double> x(n, 0.0);
    for (int j = 0; j < c.clear; ++j) x[j] = 0.5;
    for (int j = c.clear; j < c.clear + c.weak; ++j) x[j] = 2e-5;
    t.point(x);
    bandb_probe_round(&t.s, 1, 0, nullptr);
    int clear = 0, weak = 0;
    for (int j = 0; j < c.clear; ++j) clear += t.probed(j);
    for (int j = c.clear; j < c.clear + c.weak; ++j) weak += t.probed(j);
    EXPECT_EQ(clear, std::min(c.clear, 50)) << c.clear;
    EXPECT_EQ(weak, c.probed_weak) << c.clear;
  }
}

TEST(ProbeRound, NothingHappensOffTheLevelOrAwayFromTheRoot) {
  // x0 + x2 >= 1.5 and x1 + x2 <= 1: x0 = 0 asks x2 >= 2, impossible, so
  // probing fixes x0 at 1 for the whole search, where the working bounds
  // are the root's: before the tree (of one or of several trees) and at the
  // root of a single tree.
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'I'}, Col{0, 1, 1, 'I'}, Col{0, 3, 1, 'I'}};
  lp.rows = {Row{'G', 1.5, {{0, 1}, {2, 1}}}, Row{'L', 1, {{1, 1}, {2, 1}}}};
  enum Where { kRoot, kBeforeTheTree, kBelowTheRoot, kTreeRootOfASplit, kBeforeASplit };
  struct Case {
    int32_t level;
    int32_t do_probe;
    Where where;
    bool changes;
  };
  const Case cases[] = {{kLevel, 1, kRoot, true},
                        {kLevel & ~0x4, 1, kRoot, false},
                        {kLevel, 0, kRoot, false},
                        {kLevel, 1, kBeforeTheTree, true},
                        {kLevel, 1, kBelowTheRoot, false},
                        {kLevel, 1, kTreeRootOfASplit, false},
                        {kLevel, 1, kBeforeASplit, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + " where " + std::to_string(c.where));
    Probe t(lp, true);
    t.s.prelevel_tree = c.level;
    t.point({0.5, 0.5, 0.5});
    if (c.where == kBelowTheRoot) t.s.tree.current_node = t.add_child(t.s.tree.root_node, 0, 0, 0, 0);
    if (c.where == kBeforeTheTree || c.where == kBeforeASplit) t.s.tree.current_node = -1;
    // Only whether the search is split matters to the round.
    if (c.where == kTreeRootOfASplit || c.where == kBeforeASplit) t.s.tree.ntrees = 2;
    int32_t count = 7;
    const int r = bandb_probe_round(&t.s, c.do_probe, 0, &count);
    t.s.tree.ntrees = 0;
    EXPECT_EQ(r != 0, c.changes);
    EXPECT_EQ(count != 0, c.changes);
    EXPECT_EQ(t.lo(0) == 1, c.changes);
    EXPECT_EQ(t.s.col_lower[0] == 1.0, c.changes);
    EXPECT_EQ(t.probed(0), c.changes);
  }
}

// ---------------------------------------------------------------------------
// Below the root.

// A tree over the probe's state: the root R and two children that split
// column j at v (N: j <= v, where the search stands; M: j >= v + 1).
struct ProbeTree : Probe {
  int32_t R, N, M;
  ProbeTree(const Lp& lp, int32_t j, int32_t v) : Probe(lp, true) {
    R = s.tree.root_node;
    N = add_child(R, NODE_TYPE_DOWN, j, up(j), v);
    M = add_child(R, NODE_TYPE_UP, j, lo(j), v + 1);
    go(R, N);
  }
  void go(int32_t from, int32_t to) {
    ASSERT_EQ(node_path_to_root(from, to, &s, nullptr), 0);
    s.tree.current_node = s.tree.previous_node = to;
  }
  // The integer and working model's bounds are the model's but j's, which
  // are [lo_j, up_j]; the search's own bounds are the model's.
  std::string bounds_are(const Lp& lp, int32_t j, double lo_j, double up_j) {
    for (size_t c = 0; c < lp.cols.size(); ++c) {
      const int32_t cc = static_cast<int32_t>(c);
      const double l = cc == j ? lo_j : lp.cols[c].lower;
      const double u = cc == j ? up_j : lp.cols[c].upper;
      if (lo(cc) != l || up(cc) != u) return "integer bounds of " + std::to_string(c);
      if (s.model->lower[c] != l || s.model->upper[c] != u)
        return "model bounds of " + std::to_string(c);
      if (s.col_lower[c] != lp.cols[c].lower || s.col_upper[c] != lp.cols[c].upper)
        return "search bounds of " + std::to_string(c);
    }
    return "";
  }
};

// Seeded models split at a column: a round at a child of the root changes
// nothing the node holds (its integer bounds, the working model's, the
// search's own, the conflict graph, the rows, the probed marks), and the
// root and the sibling find the bounds their branches gave them.
TEST(ProbeRound, ANodeBelowTheRootKeepsTheBoundsItsBranchesGaveIt) {
  int would_change = 0;
  for (uint32_t seed = 1; seed <= 2000; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::vector<double> x;
    const Lp lp = random_integer_model(seed, &x);
    if (lp.rows.empty()) continue;
    int32_t j = -1;
    for (size_t c = 0; c < lp.cols.size() && j < 0; ++c)
      if (lp.cols[c].upper > lp.cols[c].lower) j = static_cast<int32_t>(c);
    if (j < 0) continue;
    const int32_t v = static_cast<int32_t>(std::floor((lp.cols[j].lower + lp.cols[j].upper) / 2));
    x[j] = std::min<double>(x[j], v);
    {
      // The same point at the root, for the count of rounds that had
      // something to find.
      Probe root(lp, true);
      root.point(x);
      int32_t changes = 0;
      if (bandb_probe_round(&root.s, 1, seed % 2, &changes) != 0 || changes != 0) ++would_change;
    }
    ProbeTree t(lp, j, v);
    t.point(x);
    const std::vector<double> model_before = bnbtest::model_data(t.s.model);
    int32_t changes = 7;
    EXPECT_EQ(bandb_probe_round(&t.s, 1, seed % 2, &changes), 0);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(t.bounds_are(lp, j, lp.cols[j].lower, v), "");
    EXPECT_EQ(t.s.conflict_graph, nullptr);
    EXPECT_EQ(bnbtest::model_data(t.s.model), model_before);
    for (size_t c = 0; c < lp.cols.size(); ++c) EXPECT_FALSE(t.probed(static_cast<int32_t>(c)));
    t.go(t.N, t.R);
    ASSERT_EQ(node_push_bounds_to_lp(&t.s, t.s.work_f64), 0);
    EXPECT_EQ(t.bounds_are(lp, j, lp.cols[j].lower, lp.cols[j].upper), "");
    t.go(t.R, t.M);
    ASSERT_EQ(node_push_bounds_to_lp(&t.s, t.s.work_f64), 0);
    EXPECT_EQ(t.bounds_are(lp, j, v + 1, lp.cols[j].upper), "");
    EXPECT_EQ(stale_sums(t.s), "");
  }
  // The sweep must meet nodes where a round would have found something.
  EXPECT_GT(would_change, 50);
}

// x0 + x3 >= 1.5 and x3 + 2 x4 <= 3 fix x0 at 1 where x4 = 1, and
// 3 x1 - 2 x2 <= 1 makes x1 = 1 force x2 = 1: at the root probing learns
// the edge and keeps x0 free (x4 = 0 allows x0 = 0); at the child x4 = 1
// it fixes nothing and learns nothing.
TEST(ProbeRound, TheRootLearnsWhatHoldsAndAChildLearnsNothing) {
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'I'}, Col{0, 1, 1, 'I'}, Col{0, 1, 1, 'I'}, Col{0, 3, 0, 'I'},
             Col{0, 1, 0, 'I'}};
  lp.rows = {Row{'G', 1.5, {{0, 1}, {3, 1}}}, Row{'L', 3, {{3, 1}, {4, 2}}},
             Row{'L', 1, {{1, 3}, {2, -2}}}};
  const std::vector<double> x = {0.5, 0.5, 0.5, 1, 1};
  {
    Probe root(lp, true);
    root.point(x);
    EXPECT_NE(bandb_probe_round(&root.s, 1, 1, nullptr), -1);
    EXPECT_EQ(root.lo(0), 0);
    ASSERT_NE(root.s.conflict_graph, nullptr);
    int32_t cnt = 0;
    bnbgraph_list_neighbours(root.s.conflict_graph, 1, &cnt, nullptr);
    EXPECT_EQ(cnt, 1);
  }
  ProbeTree t(lp, 4, 0);
  // The search stands at M (x4 = 1) instead of N.
  t.go(t.N, t.M);
  t.point(x);
  int32_t changes = 7;
  EXPECT_EQ(bandb_probe_round(&t.s, 1, 1, &changes), 0);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(t.bounds_are(lp, 4, 1, 1), "");
  EXPECT_EQ(t.s.conflict_graph, nullptr);
}

// ---------------------------------------------------------------------------
// The pass.

TEST(ProbePass, GeneralIntegerSideThatCannotHoldMovesTheBound) {
  // x in [0, 5] at 2.4, x + y <= 2.5 with y binary: x >= 3 is impossible.
  Lp lp;
  lp.cols = {Col{0, 5, 1, 'I'}, Col{0, 1, 1, 'I'}};
  lp.rows = {Row{'L', 2.5, {{0, 1}, {1, 1}}}};
  Probe t(lp);
  t.point({2.4, 0.0});
  PassWork pw(t.s);
  const int32_t cand[] = {0};
  EXPECT_GT(bandb_probe_pass(&t.s, 1, cand, 1e30, pw.w, 0, 0, 1.0, 0.0, 1e-4), 0);
  EXPECT_EQ(t.s.col_upper[0], 2.0);
  EXPECT_EQ(t.s.model->upper[0], 2.0);
  EXPECT_EQ(t.up(0), 2);
  EXPECT_EQ(pw.saved_upper[t.k(0)], 2);
  EXPECT_EQ(pw.changed, 1);
}

TEST(ProbePass, BothSidesOfAGeneralIntegerClosedIsInfeasible) {
  // 2x = 3 has no integer solution: x <= 1 and x >= 2 both fail.
  Lp lp;
  lp.cols = {Col{0, 5, 1, 'I'}, Col{0, 1, 0, 'I'}};
  lp.rows = {Row{'E', 3, {{0, 2}, {1, 0.0001}}}, Row{'L', 1, {{1, 1}, {0, 0.0001}}}};
  Probe t(lp);
  t.point({1.5, 0.0});
  PassWork pw(t.s);
  const int32_t cand[] = {0};
  EXPECT_EQ(bandb_probe_pass(&t.s, 1, cand, 1e30, pw.w, 0, 0, 1.0, 0.0, 1e-4), -1);
}

TEST(ProbePass, LimitZeroTouchesNothing) {
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'I'}, Col{0, 1, 1, 'I'}};
  lp.rows = {Row{'L', 1, {{0, 1}, {1, 1}}}};
  Probe t(lp);
  t.point({0.5, 0.5});
  PassWork pw(t.s);
  const int32_t cand[] = {0, 1};
  EXPECT_EQ(bandb_probe_pass(&t.s, 0, cand, 1e30, pw.w, 0, 0, 1.0, 0.0, 1e-4), 0);
  EXPECT_FALSE(t.probed(0));
}

// Rows a probe makes slack: records by side, one per row, and the dual test.
struct SlackCase {
  const char* name;
  double a0;          // coefficient of x0 in row 0: a0 x0 + x1 + x4 <= b0
  double b0;
  double x0;          // LP value of the probed binary
  double dual;        // saved dual of row 0 (0: no dual test)
  bool fixed;         // the probed side is closed (x0 fixed at 1)
  CoefChange record;  // expected record (column -1: none)
};

TEST(ProbePass, SlackRowsGiveRecordsOrCloseTheSide) {
  // Row 1: x0 + x2 <= 1 gives the up probe a consequence (x2 = 0).
  // Row 2: x3 - x0 <= 0 gives the down probe one (x3 = 0).
  const SlackCase cases[] = {
      // x0 = 1 leaves -1 + 2 = 1 of 1.5.
      {"up probe", -1, 1.5, 0.5, 0, false, {0, 0, 0.5, 0.0}},
      // x0 = 1.0 in the LP: only x0 = 0 is tried, leaving 2 of 2.5.
      {"down probe only", 1, 2.5, 1.0, 0, false, {0, 0, -0.5, -0.5}},
      // gap 2, tolerance 1e-5, fraction 0.9: a slack of 1.5 against the
      // dual 3 costs at least 2.7 > 2.00002.
      {"dual closes the down side", 2, 3.5, 1.0, 3, true, {-1, 0, 0, 0}},
      // A slack of 0.5 costs only 1.35: the side stays open.
      {"slack too small to close", 1, 2.5, 1.0, 3, false, {0, 0, -0.5, -0.5}},
  };
  for (const SlackCase& c : cases) {
    Lp lp;
    for (int j = 0; j < 5; ++j) lp.cols.push_back(Col{0, 1, 1, 'I'});
    lp.rows = {Row{'L', c.b0, {{0, c.a0}, {1, 1}, {4, 1}}}, Row{'L', 1, {{0, 1}, {2, 1}}},
               Row{'L', 0, {{3, 1}, {0, -1}}}};
    Probe t(lp);
    t.point({c.x0, 0.0, 0.0, 0.0, 0.0});
    std::vector<float> duals(3, 0.0f);
    duals[0] = static_cast<float>(c.dual);
    float* keep = t.s.root_row_dual;
    t.s.root_row_dual = duals.data();
    PassWork pw(t.s);
    const int32_t cand[] = {0};
    bandb_probe_pass(&t.s, 1, cand, 2.0, pw.w, 0, c.dual != 0 ? 1 : 0, 0.9, 1e-5, 1e-4);
    t.s.root_row_dual = keep;
    EXPECT_EQ(t.s.col_lower[0] == t.s.col_upper[0], c.fixed) << c.name;
    if (c.fixed) {
      EXPECT_EQ(t.s.col_lower[0], 1.0) << c.name;
    }
    if (c.record.column < 0) {
      EXPECT_EQ(pw.record_count, 0) << c.name;
      continue;
    }
    ASSERT_EQ(pw.record_count, 1) << c.name;
    EXPECT_EQ(pw.records[0].column, 0) << c.name;
    EXPECT_EQ(pw.records[0].row, 0) << c.name;
    EXPECT_DOUBLE_EQ(pw.records[0].d_a, c.record.d_a) << c.name;
    EXPECT_DOUBLE_EQ(pw.records[0].d_b, c.record.d_b) << c.name;
    EXPECT_EQ(pw.record_index[0], 1) << c.name;
  }
}

TEST(ProbePass, LaterPassesTakeNoRecords) {
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'I'}, Col{0, 1, 1, 'I'}, Col{0, 1, 1, 'I'}};
  lp.rows = {Row{'L', 2.5, {{0, 1}, {1, 1}}}, Row{'L', 1, {{0, 1}, {2, 1}}}};
  Probe t(lp);
  t.point({0.5, 0.0, 0.0});
  PassWork pw(t.s);
  const int32_t cand[] = {0};
  bandb_probe_pass(&t.s, 1, cand, 1e30, pw.w, 1, 0, 1.0, 0.0, 1e-4);
  EXPECT_EQ(pw.record_count, 0);
}

// ---------------------------------------------------------------------------
// Propagation of one probe by row class.

TEST(ProbePropagate, RowClassesFixTheirMembers) {
  struct Case {
    const char* name;
    Lp lp;
    int32_t column;
    bool up;                  // probe x_j at its upper (else lower) value
    int result_sign;          // -1, 0 or 1
    std::vector<int> lower;   // expected working bounds afterwards (-9: any)
    std::vector<int> upper;
  };
  auto bin = [] { return Col{0, 1, 1, 'I'}; };
  std::vector<Case> cases;
  {
    Lp lp;
    lp.cols = {bin(), bin(), bin()};
    lp.rows = {Row{'L', 1, {{0, 1}, {1, 1}, {2, 1}}}};
    cases.push_back({"packing row", lp, 0, true, 1, {1, 0, 0}, {1, 0, 0}});
    cases.push_back({"packing row, probe at zero", lp, 0, false, 0, {0, 0, 0}, {0, 1, 1}});
  }
  {
    Lp lp;
    lp.cols = {bin(), bin(), bin()};
    lp.rows = {Row{'L', 8, {{0, 5}, {1, 4}, {2, 3}}}};
    cases.push_back({"knapsack", lp, 0, true, 1, {1, 0, 0}, {1, 0, 1}});
  }
  for (double low : {0.0, 2.0}) {
    // x1 - 10 x0 <= 0, x1 continuous in [low, 8]: x0 = 0 forces x1 to 0.
    Lp lp;
    lp.cols = {bin(), Col{low, 8, 1, 'C'}, bin()};
    lp.rows = {Row{'L', 0, {{1, 1}, {0, -10}}}};
    cases.push_back({low == 0 ? "switch off" : "switch off, member held up", lp, 0, false,
                     low == 0 ? 1 : -1, {0}, {0}});
  }
  {
    Lp lp;
    lp.cols = {Col{0, 5, 1, 'I'}, Col{0, 10, 1, 'I'}, Col{0, 1, 0, 'C'}};
    lp.rows = {Row{'L', 7.5, {{0, 2}, {1, 1}, {2, 0.5}}}};
    // x0 >= 3 as the probe: x1 <= 7.5 - 6 = 1.5, so 1; x0 <= 3.75, so 3.
    cases.push_back({"general row", lp, 0, true, 1, {3, 0}, {3, 1}});
  }
  for (const Case& c : cases) {
    Probe t(c.lp);
    const int32_t kj = t.k(c.column);
    std::vector<double> lo(t.s.col_lower, t.s.col_lower + c.lp.cols.size());
    std::vector<double> up(t.s.col_upper, t.s.col_upper + c.lp.cols.size());
    if (c.name == std::string("general row")) {
      bblpdata_change_int_lower(&t.s.lp, c.column, t.s.ip.int_lower[kj], 3);
      t.s.ip.int_lower[kj] = 3;
    } else if (c.up) {
      bblpdata_change_int_lower(&t.s.lp, c.column, 0, 1);
      t.s.ip.int_lower[kj] = 1;
    } else {
      bblpdata_change_int_upper(&t.s.lp, c.column, 1, 0);
      t.s.ip.int_upper[kj] = 0;
    }
    const bool has_cont = t.s.ip.nint < static_cast<int32_t>(c.lp.cols.size());
    const int r = bandb_probe_propagate(c.column, &t.s, nullptr, has_cont ? lo.data() : nullptr,
                                        has_cont ? up.data() : nullptr,
                                        has_cont ? lo.data() : t.s.col_lower,
                                        has_cont ? up.data() : t.s.col_upper);
    EXPECT_EQ((r > 0) - (r < 0), c.result_sign) << c.name;
    if (c.name == std::string("switch off")) {
      EXPECT_EQ(up[1], 0.0) << c.name;
    }
    for (size_t j = 0; j < c.lower.size(); ++j) {
      EXPECT_EQ(t.lo(static_cast<int32_t>(j)), c.lower[j]) << c.name << " col " << j;
      EXPECT_EQ(t.up(static_cast<int32_t>(j)), c.upper[j]) << c.name << " col " << j;
    }
  }
}

TEST(ProbePropagate, OtherTermUnboundedImpliesNothing) {
  // 2 x0 + x1 - x2 <= 7.5 with x2 unbounded above: no bound for x1.
  Lp lp;
  lp.cols = {Col{0, 5, 1, 'I'}, Col{0, 10, 1, 'I'}, Col{0, 1e30, 1, 'I'}};
  lp.rows = {Row{'L', 7.5, {{0, 2}, {1, 1}, {2, -1}}}};
  Probe t(lp);
  bblpdata_change_int_lower(&t.s.lp, 0, 0, 3);
  t.s.ip.int_lower[t.k(0)] = 3;
  bandb_probe_propagate(0, &t.s, nullptr, nullptr, nullptr, t.s.col_lower, t.s.col_upper);
  EXPECT_EQ(t.up(1), 10);
}

// ---------------------------------------------------------------------------
// The hull of two probes.

TEST(ProbeMerge, HullOfTwoProbesBecomesTheNodesBound) {
  // x0 the probed binary; x1 general in [0, 10]; x2 binary.
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'I'}, Col{0, 10, 1, 'I'}, Col{0, 1, 1, 'I'}};
  lp.rows = {Row{'L', 20, {{0, 1}, {1, 1}, {2, 1}}}};
  struct Case {
    const char* name;
    int first[4];   // x1 and x2 bounds after the first probe
    int second[4];  // after the second
    int node[4];    // node bounds afterwards
    int listed;     // binaries listed after the merge
  };
  const Case cases[] = {
      {"general hull", {2, 10, 0, 1}, {3, 8, 0, 1}, {2, 10, 0, 1}, 0},
      {"one side only", {2, 10, 0, 1}, {0, 10, 0, 1}, {0, 10, 0, 1}, 0},
      {"binary fixed by both", {0, 10, 1, 1}, {0, 10, 1, 1}, {0, 10, 1, 1}, 1},
      {"binary fixed by one", {0, 10, 0, 0}, {0, 10, 0, 1}, {0, 10, 0, 1}, 0},
  };
  for (const Case& c : cases) {
    Probe t(lp);
    PassWork pw(t.s);
    auto set = [&](const int* b) {
      for (int q = 0; q < 2; ++q) {
        const int32_t j = q + 1, kk = t.k(j);
        bblpdata_change_int_lower(&t.s.lp, j, t.s.ip.int_lower[kk], b[2 * q]);
        t.s.ip.int_lower[kk] = b[2 * q];
        bblpdata_change_int_upper(&t.s.lp, j, t.s.ip.int_upper[kk], b[2 * q + 1]);
        t.s.ip.int_upper[kk] = b[2 * q + 1];
      }
    };
    const int32_t fixed_before = t.s.fixed_int_count;
    int32_t count = 0, counter = 0;
    set(c.first);
    bandb_probe_merge(&t.s, &count, pw.merge_list.data(), pw.merge_pairs.data(), nullptr,
                      nullptr, pw.saved_lower.data(), pw.saved_upper.data(), &counter, 0, 1);
    const int base[4] = {0, 10, 0, 1};
    set(base);
    set(c.second);
    bandb_probe_merge(&t.s, &count, pw.merge_list.data(), pw.merge_pairs.data(), nullptr,
                      nullptr, pw.saved_lower.data(), pw.saved_upper.data(), &counter, 0, 0);
    for (int q = 0; q < 2; ++q) {
      EXPECT_EQ(t.s.col_lower[q + 1], c.node[2 * q]) << c.name;
      EXPECT_EQ(t.s.col_upper[q + 1], c.node[2 * q + 1]) << c.name;
      EXPECT_EQ(pw.saved_lower[t.k(q + 1)], c.node[2 * q]) << c.name;
      EXPECT_EQ(t.s.model->lower[q + 1], c.node[2 * q]) << c.name;
    }
    EXPECT_EQ(count, c.listed) << c.name;
    if (c.listed) {
      EXPECT_EQ(pw.merge_list[0], 2) << c.name;
    }
    EXPECT_EQ(t.s.fixed_int_count - fixed_before, c.listed) << c.name;
  }
}

TEST(ProbeMerge, InfiniteBoundsAreNeverWrittenAsNumbers) {
  // x1 unbounded on both sides; the probes leave it so.
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'I'}, Col{-1e30, 1e30, 1, 'I'}};
  lp.rows = {Row{'L', 20, {{0, 1}, {1, 1}}}};
  Probe t(lp);
  PassWork pw(t.s);
  int32_t count = 0, counter = 0;
  const int32_t kk = t.k(1);
  bblpdata_change_int_upper(&t.s.lp, 1, t.s.ip.int_upper[kk], 4);
  t.s.ip.int_upper[kk] = 4;
  bandb_probe_merge(&t.s, &count, pw.merge_list.data(), pw.merge_pairs.data(), nullptr, nullptr,
                    pw.saved_lower.data(), pw.saved_upper.data(), &counter, 0, 1);
  EXPECT_EQ(count, 1);
  bblpdata_change_int_upper(&t.s.lp, 1, 4, t.s.ip.int_upper[kk] = pw.saved_upper[kk]);
  bandb_probe_merge(&t.s, &count, pw.merge_list.data(), pw.merge_pairs.data(), nullptr, nullptr,
                    pw.saved_lower.data(), pw.saved_upper.data(), &counter, 0, 0);
  EXPECT_EQ(counter, 0);
  EXPECT_LE(t.s.col_lower[1], -1e28);
  EXPECT_GE(t.s.col_upper[1], 1e28);
}

// ---------------------------------------------------------------------------
// Learning and set-packing fixings.

TEST(ProbeLearn, FixingsNotExplainedByAPackingRowBecomeEdges) {
  // Row 0: x0 + x1 <= 1 (packing: explains x1 = 0 under x0 = 1).
  // Row 1: 3 x0 - 2 x2 <= 1 (knapsack: x0 = 1 forces x2 = 1).
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'I'}, Col{0, 1, 1, 'I'}, Col{0, 1, 1, 'I'}};
  lp.rows = {Row{'L', 1, {{0, 1}, {1, 1}}}, Row{'L', 1, {{0, 3}, {2, -2}}}};
  Probe t(lp);
  const int32_t n = 3;
  bblpdata_change_int_lower(&t.s.lp, 0, 0, 1);
  t.s.ip.int_lower[t.k(0)] = 1;
  // The probe's consequences as propagation leaves them.
  for (int32_t j : {1, 2}) {
    const int32_t kk = t.k(j);
    const int32_t v = j == 1 ? 0 : 1;
    bblpdata_change_int_lower(&t.s.lp, j, t.s.ip.int_lower[kk], v);
    t.s.ip.int_lower[kk] = v;
    bblpdata_change_int_upper(&t.s.lp, j, t.s.ip.int_upper[kk], v);
    t.s.ip.int_upper[kk] = v;
  }
  std::vector<int32_t> rows(2, 0), cols(n, 0);
  bandb_mark_probe_rows(&t.s, rows.data(), cols.data(), nullptr, 0, 0);
  EXPECT_EQ(rows[0], 1);
  bandb_learn_probe_implications(&t.s, 0, cols.data(), rows.data());
  ASSERT_NE(t.s.conflict_graph, nullptr);
  int32_t cnt = 0;
  std::vector<int32_t> list(8);
  bnbgraph_list_neighbours(t.s.conflict_graph, 0, &cnt, list.data());
  ASSERT_EQ(cnt, 1);
  EXPECT_EQ(list[0], 2 + n);  // x0 = 1 and x2 = 0 cannot both hold
  // A column already a neighbour of the probe literal is not learnt again.
  std::vector<int32_t> lits = {2 + n};
  bandb_mark_probe_rows(&t.s, rows.data(), cols.data(), lits.data(), 0, 1);
  bandb_learn_probe_implications(&t.s, 0, cols.data(), rows.data());
  bnbgraph_list_neighbours(t.s.conflict_graph, 0, &cnt, nullptr);
  EXPECT_EQ(cnt, 1);
}

TEST(ProbeLearn, FixedColumnFixesTheOtherPackingMembersForGood) {
  struct Case {
    const char* name;
    Lp lp;
    std::vector<int> fixed_at;  // -1 left free
    int result;
  };
  auto bin = [] { return Col{0, 1, 1, 'I'}; };
  std::vector<Case> cases;
  {
    Lp lp;
    lp.cols = {bin(), bin(), bin()};
    lp.rows = {Row{'L', 1, {{0, 1}, {1, 1}, {2, 1}}}};
    cases.push_back({"packing row", lp, {1, 0, 0}, 2});
  }
  {
    Lp lp;
    lp.cols = {bin(), bin(), bin()};
    lp.rows = {Row{'L', 0, {{0, 1}, {1, 1}, {2, -2}}}};
    cases.push_back({"plant location: only the plant", lp, {1, -1, 1}, 1});
  }
  for (const Case& c : cases) {
    Probe t(c.lp);
    ASSERT_TRUE(t.s.lp.row_type[0] == RC_GUB || t.s.lp.row_type[0] == RC_PLANTLOC) << c.name;
    PassWork pw(t.s);
    bandb_fix_probed_column(&t.s, 0, 0, pw.saved_lower.data(), pw.saved_upper.data());
    // Fixed at 1: its down probe failed.
    EXPECT_EQ(t.lo(0), 1) << c.name;
    const int32_t before = t.s.fixed_int_count;
    EXPECT_EQ(bandb_fix_gub_members(0, &t.s, nullptr, pw.saved_lower.data(),
                                    pw.saved_upper.data()),
              c.result)
        << c.name;
    EXPECT_EQ(t.s.fixed_int_count - before, c.result) << c.name;
    for (size_t j = 1; j < c.fixed_at.size(); ++j) {
      const int32_t jj = static_cast<int32_t>(j);
      if (c.fixed_at[j] < 0) {
        EXPECT_NE(t.s.col_lower[j], t.s.col_upper[j]) << c.name << j;
        continue;
      }
      EXPECT_EQ(t.s.col_lower[j], c.fixed_at[j]) << c.name << j;
      EXPECT_EQ(t.s.col_upper[j], c.fixed_at[j]) << c.name << j;
      EXPECT_EQ(t.s.model->upper[j], c.fixed_at[j]) << c.name << j;
      EXPECT_EQ(pw.saved_upper[t.k(jj)], c.fixed_at[j]) << c.name << j;
    }
  }
  // A column that is not fixed fixes nothing.
  Probe t(cases[0].lp);
  PassWork pw(t.s);
  EXPECT_EQ(bandb_fix_gub_members(0, &t.s, nullptr, pw.saved_lower.data(), pw.saved_upper.data()),
            0);
}

// ---------------------------------------------------------------------------
// Set-packing rows that cannot be slack.

TEST(ProbeGub, RowThatCannotBeSlackBecomesAnEquality) {
  // x0 + x1 + x2 <= 1 with x0 + x1 + x2 >= 0.5 elsewhere (a general row):
  // the packing row is tight in every point.
  struct Case {
    const char* name;
    double other_rhs;
    std::vector<double> x;
    int made_equal;
  };
  const Case cases[] = {
      {"tight", 0.5, {0.3, 0.3, 0.1}, 1},
      {"may be slack", -0.5, {0.3, 0.3, 0.1}, 0},
      {"integral activity", 0.5, {0.5, 0.5, 0.0}, 0},
  };
  for (const Case& c : cases) {
    Lp lp;
    lp.cols = {Col{0, 1, 1, 'I'}, Col{0, 1, 1, 'I'}, Col{0, 1, 1, 'I'}, Col{0, 2, 0, 'I'}};
    lp.rows = {Row{'L', 1, {{0, 1}, {1, 1}, {2, 1}}},
               Row{'G', c.other_rhs, {{0, 1}, {1, 1}, {2, 1}, {3, 0.001}}}};
    Probe t(lp);
    ASSERT_EQ(t.s.lp.row_type[0], RC_GUB);
    std::vector<double> x = c.x;
    x.push_back(0.0);
    t.point(x);
    PassWork pw(t.s);
    EXPECT_EQ(bandb_probe_gub_equalities(&t.s, pw.saved_lower.data(), pw.saved_upper.data()),
              c.made_equal)
        << c.name;
    EXPECT_EQ(t.s.model->rowTypes[0] == 'E', c.made_equal == 1) << c.name;
    for (int32_t j = 0; j < 4; ++j) {
      EXPECT_EQ(t.lo(j), pw.saved_lower[t.k(j)]) << c.name;
      EXPECT_EQ(t.up(j), pw.saved_upper[t.k(j)]) << c.name;
    }
  }
}

}  // namespace

namespace {

TEST(ProbePropagate, HugeOwnTermIsNotTakenBackOutOfTheSums) {
  // 2 x0 + x1 + y <= 7.5, y continuous in [-1e20, 1e20]: with x0 >= 3 and
  // x1 >= 0, y <= 1.5. Taking y's own -1e20 back out of the stored sums
  // would lose the 1.5 and give y <= 0.
  Lp lp;
  lp.cols = {Col{0, 5, 1, 'I'}, Col{0, 10, 1, 'I'}, Col{-1e20, 1e20, 0, 'C'}};
  lp.rows = {Row{'L', 7.5, {{0, 2}, {1, 1}, {2, 1}}}};
  Probe t(lp);
  std::vector<double> lo(t.s.col_lower, t.s.col_lower + 3), up(t.s.col_upper, t.s.col_upper + 3);
  bblpdata_change_int_lower(&t.s.lp, 0, 0, 3);
  t.s.ip.int_lower[t.k(0)] = 3;
  EXPECT_GT(bandb_probe_propagate(0, &t.s, nullptr, lo.data(), up.data(), lo.data(), up.data()),
            0);
  EXPECT_NEAR(up[2], 1.5, 1e-9);
}

}  // namespace

namespace {

TEST(ProbePass, ImpliedIntegerUpperKeepsAValueWithinTheTolerance) {
  struct Case {
    double up;
    double rounded;
  };
  // With the tolerance 1e-7: 2.99999995 may be 3 (rounding it to 2 would
  // cut off the point 3); 2.9999 may not.
  const Case cases[] = {{2.99999995, 3}, {2.9999, 2}, {3, 3}, {2.5, 2}, {-1.5, -2},
                        {-2.00000005, -2}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(bandb_implied_integer_upper(c.up, 1e-7), c.rounded) << c.up;
}

}  // namespace

namespace {

TEST(ProbeGub, RowsTestedAreATenthOfTheRowsWithinFiftyAndAThousand) {
  // 80 set-packing rows x_a + x_b <= 1, each held tight by x_a + x_b +
  // 0.001 w >= 0.5, and 40 slack rows: 200 rows, 80 candidates, and at most
  // max(50, 200 / 10) = 50 of them are tested.
  Lp lp;
  std::vector<double> x;
  for (int p = 0; p < 80; ++p) {
    const int a = static_cast<int>(lp.cols.size());
    lp.cols.push_back(Col{0, 1, 1, 'I'});
    lp.cols.push_back(Col{0, 1, 1, 'I'});
    lp.cols.push_back(Col{0, 1, 0, 'C'});
    x.insert(x.end(), {0.3, 0.3, 0.0});
    lp.rows.push_back(Row{'L', 1, {{a, 1}, {a + 1, 1}}});
    lp.rows.push_back(Row{'G', 0.5, {{a, 1}, {a + 1, 1}, {a + 2, 0.001}}});
  }
  for (int r = 0; r < 40; ++r) lp.rows.push_back(Row{'L', 10, {{3 * r, 1}, {3 * r + 2, 1}}});
  Probe t(lp);
  t.point(x);
  PassWork pw(t.s);
  EXPECT_EQ(bandb_probe_gub_equalities(&t.s, pw.saved_lower.data(), pw.saved_upper.data()), 50);
  int equal = 0;
  for (int p = 0; p < 80; ++p) equal += t.s.model->rowTypes[2 * p] == 'E';
  EXPECT_EQ(equal, 50);
}

}  // namespace
