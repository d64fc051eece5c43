// Clique cuts: cliques grown from the conflict graph and from packing rows,
// pairs only deep in the tree, the start threshold, the implication cut on
// a general integer column, the pending bound of a neighbour fixed at one,
// every cut of seeded conflict models checked against every feasible
// point, and the root winning back the rows that presolve summed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_cliques.h"
#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "cut_audit.h"
#include "clib/base/model.h"
#include "cut_test_state.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bnbgraph.h"
#include "quorv.h"
#include "tests/support/mip_root_log.h"
#include "tests/support/mps_test_reader.h"

namespace {

using bnbtest::Col;
using bnbtest::CutLcg;
using bnbtest::CutTestState;
using bnbtest::Lp;
using bnbtest::Row;

const Col BIN{0, 1, 0, 'B'};

struct Cut {
  std::string tag;
  double rhs;
  std::vector<int32_t> index;
  std::vector<double> value;
};

void keep_cut(void* user, const char* tag, int32_t, double rhs, int32_t nnz, const int32_t* index,
              const double* value) {
  static_cast<std::vector<Cut>*>(user)->push_back(
      {tag, rhs, {index, index + nnz}, {value, value + nnz}});
}

// A state with row classes, a conflict graph with the given edges (pairs of
// literals) and a candidate slot.
struct CliqueState {
  CutTestState t;
  BestCutSlot slot{};
  std::vector<int32_t> slot_index;
  std::vector<double> slot_value;
  std::vector<Cut> cuts;
  CliqueState(const Lp& lp, const std::vector<std::pair<int32_t, int32_t>>& edges) : t(lp) {
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(bandb_classify_root_rows(&t.s), 0);
    EXPECT_EQ(bblpdata_ensure_row_matrix(&t.s.lp), 1);
    const int32_t n = t.s.lp.ncols;
    ConflictGraph* g = bnbgraph_create(n, n + 10);
    for (const auto& e : edges) EXPECT_EQ(bnbgraph_add_edge(g, e.first, e.second, 1, 0), 1);
    bnbgraph_free(&t.s.conflict_graph);
    t.s.conflict_graph = g;
    slot_index.assign(64, 0);
    slot_value.assign(64, 0.0);
    slot.index = slot_index.data();
    slot.value = slot_value.data();
    slot.capacity = 64;
  }
  int run(const std::vector<double>& x, int32_t depth, bool with_slot = true) {
    CutAuditHook hook{keep_cut, nullptr, &cuts};
    divbandb_set_audit_hook(&hook);
    int32_t count = 0;
    const int rc = divbandb_clique_cuts(&t.s, &count, 1e-3, 100, t.s.col_lower, t.s.col_upper,
                                        x.data(), with_slot ? &slot : nullptr, depth);
    divbandb_set_audit_hook(nullptr);
    return rc;
  }
};

Lp binaries(int n, std::vector<Row> rows = {}) {
  Lp lp;
  lp.cols.assign(n, BIN);
  lp.rows = std::move(rows);
  if (lp.rows.empty()) {
    Row r{'L', static_cast<double>(n), {}};
    for (int j = 0; j < n; ++j) r.entries.push_back({j, 1.0});
    lp.rows.push_back(r);
  }
  return lp;
}

struct CliqueCase {
  const char* what;
  Lp lp;
  std::vector<std::pair<int32_t, int32_t>> edges;
  std::vector<double> x;
  int32_t depth;
  std::vector<Cut> cuts;
};

// Twelve binaries in one packing row, one graph edge {x0, x1}; x0 at v,
// the others at 0.09: only x0's literal can start a clique.
CliqueCase start_at(const char* what, double v, bool cut) {
  Row r{'L', 1, {}};
  std::vector<double> x(12, 0.09);
  x[0] = v;
  std::vector<int32_t> all;
  for (int j = 0; j < 12; ++j) {
    r.entries.push_back({j, 1.0});
    all.push_back(j);
  }
  std::vector<Cut> cuts;
  if (cut) cuts.push_back({"CLIQUE", 1, all, std::vector<double>(12, 1.0)});
  return {what, binaries(12, {r}), {{0, 1}}, x, 0, cuts};
}

TEST(CliqueCuts, CliquesOfGraphAndRows) {
  const std::vector<std::pair<int32_t, int32_t>> triangle = {{0, 1}, {1, 2}, {0, 2}};
  const std::vector<std::pair<int32_t, int32_t>> k4 = {{0, 1}, {0, 2}, {0, 3},
                                                       {1, 2}, {1, 3}, {2, 3}};
  const CliqueCase cases[] = {
      {"triangle of the graph", binaries(3), triangle, {0.5, 0.5, 0.5}, 0,
       {{"CLIQUE", 1, {0, 1, 2}, {1, 1, 1}}}},
      {"four members grown", binaries(4), k4, {0.4, 0.4, 0.4, 0.4}, 0,
       {{"CLIQUE", 1, {0, 1, 2, 3}, {1, 1, 1, 1}}}},
      {"only pairs from depth 2", binaries(3), triangle, {0.6, 0.6, 0.6}, 2,
       {{"CLIQUE", 1, {0, 2}, {1, 1}}, {"CLIQUE", 1, {0, 1}, {1, 1}}}},
      {"complement literal", binaries(3), {{0, 3 + 1}, {0, 2}, {3 + 1, 2}}, {0.5, 0.5, 0.5}, 0,
       {{"CLIQUE", 0, {0, 1, 2}, {1, -1, 1}}}},
      // One pair from the graph, the third member through two packing rows.
      {"third member from packing rows",
       binaries(3, {Row{'L', 1, {{1, 1}, {2, 1}}}, Row{'L', 1, {{0, 1}, {2, 1}}}}), {{0, 1}},
       {0.5, 0.5, 0.5}, 0, {{"CLIQUE", 1, {0, 1, 2}, {1, 1, 1}}}},
      {"no violated clique", binaries(3), triangle, {0.3, 0.3, 0.3}, 0, {}},
      // x0 at 0.5 starts at one (its pair with x1 is not violated), which
      // makes x0 and x1 done; its complement must still start, since x2's
      // own start no longer looks at the done x0: not-x0 + x2 <= 1.
      {"the complement starts after the column", binaries(3), {{0, 1}, {3 + 0, 2}},
       {0.5, 0.3, 0.7}, 0, {{"CLIQUE", 0, {0, 2}, {-1, 1}}}},
      start_at("a literal above 0.1 starts", 0.1001, true),
      start_at("a literal at exactly 0.1 does not start", 0.1, false),
      // No graph edges: three packing rows whose pairs cover x0, x1, x2.
      {"three packing rows at the root",
       binaries(3, {Row{'L', 1, {{0, 1}, {1, 1}}}, Row{'L', 1, {{1, 1}, {2, 1}}},
                    Row{'L', 1, {{0, 1}, {2, 1}}}}),
       {}, {0.5, 0.5, 0.5}, 0, {{"CLIQUE", 1, {0, 1, 2}, {1, 1, 1}}}},
      // The rows {0, 1, 2, 5}, {1, 2, 4, 5}, {0, 4, 5} give the clique
      // {0, 1, 2, 4, 5} (violation 1.8); its weakest row {0, 4, 5} (value
      // 1.5) gives way to {0, 2, 5}, whose clique {0, 1, 2, 5} is violated by
      // 1.1, more than 0.5, and is filed in its place.
      {"weakest of three packing rows swapped",
       binaries(6, {Row{'L', 1, {{1, 1}, {2, 1}, {4, 1}, {5, 1}}},
                    Row{'L', 1, {{0, 1}, {1, 1}, {2, 1}, {5, 1}}},
                    Row{'L', 1, {{0, 1}, {4, 1}, {5, 1}}}, Row{'L', 1, {{0, 1}, {2, 1}, {5, 1}}}}),
       {}, {0.2, 0.5, 0.8, 0.2, 0.7, 0.6}, 0, {{"CLIQUE", 1, {0, 1, 2, 5}, {1, 1, 1, 1}}}},
      {"three packing rows below the root",
       binaries(3, {Row{'L', 1, {{0, 1}, {1, 1}}}, Row{'L', 1, {{1, 1}, {2, 1}}},
                    Row{'L', 1, {{0, 1}, {2, 1}}}}),
       {}, {0.5, 0.5, 0.5}, 1, {}},
  };
  for (const CliqueCase& c : cases) {
    SCOPED_TRACE(c.what);
    CliqueState st(c.lp, c.edges);
    const int rc = st.run(c.x, c.depth);
    EXPECT_EQ(rc, c.cuts.empty() ? 0 : 1);
    ASSERT_EQ(st.cuts.size(), c.cuts.size());
    for (size_t k = 0; k < c.cuts.size(); ++k) {
      EXPECT_EQ(st.cuts[k].tag, c.cuts[k].tag);
      EXPECT_DOUBLE_EQ(st.cuts[k].rhs, c.cuts[k].rhs);
      EXPECT_EQ(st.cuts[k].index, c.cuts[k].index);
      EXPECT_EQ(st.cuts[k].value, c.cuts[k].value);
    }
  }
}

TEST(CliqueCuts, NoCutFromAnEdgeOfAGeneralInteger) {
  // Binary x0 joined to the general integer x1 in [0, 5]: the edge was learnt
  // while x1 lay in [0, 1] and says only x1 != 1 when x0 = 1, so the
  // implication cut 5 x0 + x1 <= 5 (x1 at 0) would cut off x0 = 1, x1 = 2.
  // Nothing is filed, whether x0's literal starts (above 0.1) or not.
  Lp lp;
  lp.cols = {BIN, Col{0, 5, 0, 'I'}};
  lp.rows = {Row{'L', 10, {{0, 1}, {1, 1}}}};
  for (double x0 : {0.1, 0.1001, 0.9}) {
    SCOPED_TRACE(x0);
    CliqueState st(lp, {{0, 1}});
    st.run({x0, 4.6}, 0);
    EXPECT_TRUE(st.cuts.empty());
  }
}

TEST(CliqueCuts, NeighbourFixedAtOneGivesAPendingBound) {
  Lp lp;
  lp.cols = {BIN, Col{1, 1, 0, 'I'}, BIN};
  lp.rows = {Row{'L', 3, {{0, 1}, {1, 1}, {2, 1}}}};
  for (bool with_slot : {true, false}) {
    SCOPED_TRACE(with_slot);
    CliqueState st(lp, {{0, 1}});
    st.run({0.5, 1.0, 0.7}, 0, with_slot);
    EXPECT_TRUE(st.cuts.empty());
    if (with_slot) {
      ASSERT_EQ(st.slot.bound_count, 1);
      EXPECT_EQ(st.slot.bound_code[0], 0);
      EXPECT_EQ(st.slot.bound_value[0], 0.0);
    }
  }
}

// Seeded models of binaries with pairwise conflict rows (the graph's edges)
// and packing rows: every clique keeps every feasible point.
TEST(CliqueCuts, SeededConflictModelsKeepEveryFeasiblePoint) {
  int filed = 0;
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    CutLcg g{seed};
    const int n = 4 + g.next(5);
    Lp lp;
    lp.cols.assign(n, BIN);
    std::vector<std::pair<int32_t, int32_t>> edges;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        if (g.next(3) != 0) continue;
        // Literals on either side: a conflict between x_i (or its
        // complement) and x_j (or its complement), as the row states it.
        const bool ci = g.next(4) == 0, cj = g.next(4) == 0;
        Row r{'L', 1.0 - ci - cj, {{i, ci ? -1.0 : 1.0}, {j, cj ? -1.0 : 1.0}}};
        lp.rows.push_back(r);
        edges.push_back({ci ? i + n : i, cj ? j + n : j});
      }
    for (int k = 0; k < 4; ++k) {
      Row r{'L', 1, {}};
      for (int j = 0; j < n; ++j)
        if (g.next(3) == 0) r.entries.push_back({j, 1.0});
      if (r.entries.size() >= 2) lp.rows.push_back(r);
    }
    if (lp.rows.empty()) continue;
    std::vector<std::vector<double>> points;
    for (int mask = 0; mask < (1 << n); ++mask) {
      std::vector<double> p(n);
      for (int j = 0; j < n; ++j) p[j] = (mask >> j) & 1;
      bool ok = true;
      for (const Row& r : lp.rows) {
        double act = 0.0;
        for (const auto& e : r.entries) act += e.second * p[e.first];
        ok = ok && act <= r.rhs + 1e-9;
      }
      if (ok) points.push_back(p);
    }
    std::vector<double> x(n);
    for (double& v : x) v = g.next(11) / 10.0;
    for (int32_t depth : {0, 2}) {
      CliqueState st(lp, edges);
      st.run(x, depth);
      filed += static_cast<int>(st.cuts.size());
      for (const Cut& c : st.cuts)
        for (const auto& p : points) {
          double act = 0.0;
          for (size_t k = 0; k < c.index.size(); ++k) act += c.value[k] * p[c.index[k]];
          EXPECT_LE(act, c.rhs + 1e-9) << "seed " << seed << " depth " << depth;
        }
    }
  }
  EXPECT_GT(filed, 20);
}

// A network of arcs that may be opened only below an open parent arc (rows
// child - parent <= 0, one per arc: two-literal conflicts of the child with
// the parent's complement), leaves that earn and share one capacity row.
// Presolve's probing records each child-parent pair in the conflict graph,
// and its star aggregation sums the rows under each parent into one row
// (l parent >= the sum of its l children), whose relaxation lets a parent
// stand at 1/l under a whole child: its relaxation lies below that of the
// model as read.
struct ArcTree {
  const char* what;
  std::vector<int> parent;  // -1 for the root arc
  std::vector<double> cost;
  std::vector<double> weight;  // in the capacity row
  double capacity;
  double optimum;
};

Lp arc_tree(const ArcTree& t) {
  Lp lp;
  for (double c : t.cost) lp.cols.push_back(Col{0, 1, c, 'B'});
  for (size_t i = 0; i < t.parent.size(); ++i)
    if (t.parent[i] >= 0)
      lp.rows.push_back(Row{'L', 0, {{t.parent[i], -1.0}, {static_cast<int>(i), 1.0}}});
  Row cap{'L', t.capacity, {}};
  for (size_t i = 0; i < t.weight.size(); ++i)
    if (t.weight[i] != 0) cap.entries.push_back({static_cast<int>(i), t.weight[i]});
  lp.rows.push_back(cap);
  return lp;
}

// The log of a solve of `lp` at print level 2, with the MIP presolve level
// given (-1 its default), the root cut level, the heuristics off and the
// cut loop given the root (solver type 1); the audit, when given, judges
// every filed cut.
std::string tree_solve_log(const Lp& lp, int prelevel, int cut_level, int branch_limit,
                           bnbtest::PointAudit* audit, int* status, double* obj) {
  bnbtest::ModelHolder h;
  EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
  std::string log;
  QVsetModelLogfunc(h.get(), bnbtest::collect, &log);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRINTLEVEL, 2);
  if (prelevel >= 0) QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, prelevel);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TOP, cut_level);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_HEULEVEL, 0);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_SOLVERTYPE, 1);
  if (branch_limit >= 0) QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_BRANCH_LIMIT, branch_limit);
  CutAuditHook hook{bnbtest::cut_audit_cut, bnbtest::cut_audit_bound, audit};
  if (audit != nullptr) divbandb_set_audit_hook(&hook);
  *status = -1;
  (void)QVsolveMIP(h.get(), status);
  divbandb_set_audit_hook(nullptr);
  QVsetModelLogfunc(h.get(), nullptr, nullptr);
  std::vector<double> x(lp.cols.size());
  QVgetMIPSolution(h.get(), obj, x.data());
  return log;
}

// The clique cuts alone (the GUB group of the root cut level) separate the
// summed child-parent rows again: the root gets back at least the bound of
// the model as read, every cut keeps every feasible point, and the search
// ends at the optimum.
TEST(CliqueCuts, RootWinsBackTheRowsPresolveSummed) {
  const ArcTree trees[] = {
      {"two stars under a root arc", {-1, 0, 0, 1, 1, 2, 2, 2}, {5, 4, 4, -9, -5, -9, -6, -8},
       {0, 0, 0, 5, 4, 2, 2, 6}, 9, -11},
      {"three stars under a root arc", {-1, 0, 0, 0, 1, 1, 1, 2, 2, 3, 3},
       {5, 4, 3, 2, -8, -2, -5, -3, -2, -8, -8}, {0, 0, 0, 0, 6, 2, 4, 2, 4, 2, 7}, 12, -10},
  };
  for (const ArcTree& t : trees) {
    SCOPED_TRACE(t.what);
    const Lp lp = arc_tree(t);
    int status = 0;
    double obj = 0;
    const double as_read = mpstest::mip_initial_bound(
        tree_solve_log(lp, 0, 0, 0, nullptr, &status, &obj));
    ASSERT_FALSE(std::isnan(as_read));
    bnbtest::PointAudit audit;
    EXPECT_NEAR(bnbtest::enumerate_feasible(lp, &audit), t.optimum, 1e-9);
    const std::string log = tree_solve_log(lp, -1, 0x2, -1, &audit, &status, &obj);
    // The summed rows loosen the relaxation (else the fixture shows nothing).
    EXPECT_LT(mpstest::mip_initial_bound(log), as_read - 0.5) << log;
    // The pass lines print bounds to six digits.
    const double root = mpstest::mip_root_bound(log);
    EXPECT_GE(root, as_read - 1e-6 * (1.0 + std::fabs(as_read))) << log;
    EXPECT_LE(root, t.optimum + 1e-6 * (1.0 + std::fabs(t.optimum)));
    EXPECT_GT(audit.filed["CLIQUE"], 0);
    EXPECT_EQ(audit.fault, "");
    EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
    EXPECT_NEAR(obj, t.optimum, 1e-6);
  }
}

// bell5's presolve sums four stars of child-parent arc rows, and its
// relaxation starts at 8524075.8, below the 8608417.9 of the model as read.
// Probing records each pair before the stars are summed, and the clique cuts
// alone must take the root back above the model-as-read bound (8610348
// measured); a conflict graph that lost the pairs, or carried them to the
// wrong columns of the reduced model, leaves the root near 8.53e6.
TEST(CliqueCuts, Bell5RootWinsBackItsSummedArcRows) {
  char tmpl[] = "/tmp/quorv_clique_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl, path = dir + "/bell5.mps";
  std::string error;
  if (!mpstest::unpack_to(mpstest::test_data_dir() + "/miplib3/bell5.mps.gz", path, &error)) {
    rmdir(dir.c_str());
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << error;
    GTEST_SKIP() << error;
  }
  bnbtest::ModelHolder h;
  ASSERT_EQ(QVreadMPSFile(h.get(), path.c_str(), 1), 0);
  std::remove(path.c_str());
  rmdir(dir.c_str());
  std::string log;
  QVsetModelLogfunc(h.get(), bnbtest::collect, &log);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRINTLEVEL, 2);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TOP, 0x2);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_BRANCH_LIMIT, 1);
  int status = 0;
  (void)QVsolveMIP(h.get(), &status);
  QVsetModelLogfunc(h.get(), nullptr, nullptr);
  EXPECT_LT(mpstest::mip_initial_bound(log), 8530000) << log;
  EXPECT_GE(mpstest::mip_root_bound(log), 8608417.9) << log;
}

}  // namespace
