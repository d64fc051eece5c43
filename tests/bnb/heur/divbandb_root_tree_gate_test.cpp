// The tree heuristic inside the root cut loop: the rules that decide when it
// runs (before the first cut-pass call and between calls), and whole solves
// that show it runs between the root's cut passes and nowhere when the
// heuristic level forbids it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bnb/heur/divbandb_root_tree_gate.h"
#include "bnb/heur/bnbheu_tree_pass.h"
#include "bnb/search/bandb_state.h"
#include "bnb_lp.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "quorv.h"

namespace {

// ---------------------------------------------------------------------------
// The gate before the first cut-pass call.

RootTreeGateShape shape(int32_t n, int32_t m, int32_t nint) {
  RootTreeGateShape g;
  g.n = n;
  g.m = m;
  g.nint = nint;
  g.heu_level = 3;
  return g;
}

TEST(RootTreeGate, ConsideredBeforeTheFirstCall) {
  struct Case {
    const char* name;
    RootTreeGateShape g;
    bool want;
  };
  std::vector<Case> cases;
  const auto add = [&](const char* name, RootTreeGateShape g, bool want) {
    cases.push_back({name, g, want});
  };
  // Few integer columns: the size rules take it at once.
  add("20 integers", shape(500, 300, 20), true);
  add("21 integers, long and short LPs", shape(500, 300, 21), false);
  {
    auto g = shape(500, 300, 21);
    g.heu_level = 5;
    g.has_incumbent = 1;
    add("level 5 outside a sub-MIP beats every other rule", g, true);
    g.is_sub_mip = 1;
    add("level 5 inside a sub-MIP does not", g, false);
  }
  {
    auto g = shape(40, 30, 10);
    g.has_incumbent = 1;
    add("an incumbent and nothing from the rounding", g, false);
    g.rounding_found = 1;
    add("an incumbent and a rounding point", g, true);
    g.rounding_found = 0;
    g.oneway_int = 10;
    add("an incumbent and every integer one-sided", g, true);
  }
  {
    auto g = shape(600, 700, 60);
    g.switch_rows = 59;
    add("60 integers against 59 switch rows", g, false);
    g.switch_rows = 61;
    add("more switch rows than integers: n < m with a quick LP", g, true);
    g.lp_seconds = 2.0;
    add("n < m with an LP of 2 s goes on to the time rules", g, false);
    g.bar_iter = 7;
    add("barrier iterations spent", g, true);
  }
  {
    auto g = shape(230, 180, 120);
    g.switch_rows = 200;
    g.oneway_int = 120;
    add("|n - m| < 100 but 2q >= n, all one-sided: neither rule", g, false);
    g.n = 260;
    add("|n - m| < 100, q > 100 and 2q < n", g, true);
  }
  {
    // Sub-MIPs: barrier iterations or a second left decide first.
    auto g = shape(500, 300, 100);
    g.is_sub_mip = 1;
    g.secs_left = 1;
    add("a sub-MIP with one second left", g, true);
    g.secs_left = 2;
    add("a sub-MIP with two seconds left: the time rules", g, false);
    g.oneway_int = 100;
    g.m = 10;
    g.n = 500;
    g.disagg_allowance = 11;
    add("a sub-MIP, all one-sided, 3m < n under the allowance", g, true);
    g.disagg_allowance = 10;
    add("the same at the allowance", g, false);
    g.n = 15;
    g.m = 40;
    g.nint = 25;
    g.oneway_int = 25;
    g.lp_seconds = 5.0;
    add("a sub-MIP, all one-sided, 2n < m", g, true);
  }
  {
    // The time rules.
    auto g = shape(500, 300, 100);
    g.switch_rows = 200;
    g.lp_seconds = 101.0;
    add("an LP of more than 100 s", g, true);
    g.lp_seconds = 50.0;
    g.presolve_seconds = 10.0;
    add("an LP of 50 s and a presolve of 10 s", g, false);
    g.presolve_seconds = 11.0;
    add("an LP of 50 s and a presolve of 11 s", g, true);
    g.lp_seconds = 10.0;
    add("an LP of 10 s", g, false);
  }
  for (const Case& c : cases) EXPECT_EQ(divbandb_root_tree_considered(c.g), c.want) << c.name;
}

TEST(RootTreeGate, GapIsMeasuredAgainstTheBound) {
  struct Case {
    double cutoff, bound, rel;
    bool open;
  };
  const Case cases[] = {
      {101.0, 100.0, 0.001, true},    // 1 > 0.101
      {100.1, 100.0, 0.001, false},   // 0.1 <= 0.101
      {100.2, 100.0, 0.001, true},
      {-98.9, -100.0, 0.01, true},    // 1.1 > 1.01
      {-99.5, -100.0, 0.01, false},
      {0.0005, 0.0, 0.001, false},    // (|0| + 1) x 0.001
  };
  for (const Case& c : cases)
    EXPECT_EQ(divbandb_root_tree_gap_open(c.cutoff, c.bound, c.rel), c.open)
        << c.cutoff << " " << c.bound << " " << c.rel;
}

// ---------------------------------------------------------------------------
// The gate between cut-pass calls.

TEST(RootTreeGate, BetweenCalls) {
  struct Case {
    const char* name;
    RootTreeBetweenState g;
    bool want;
  };
  const auto base = [] {
    RootTreeBetweenState g;
    g.cutoff_internal = 200.0;
    g.bound = 100.0;
    g.cuts_since = 5;
    return g;
  };
  std::vector<Case> cases;
  cases.push_back({"first call, nothing found yet", base(), true});
  {
    auto g = base();
    g.found = 1;
    g.runs = 1;
    cases.push_back({"first call, found, new cuts", g, true});
    g.cuts_since = 0;
    cases.push_back({"first call, found, no new cuts", g, false});
  }
  {
    auto g = base();
    g.calls = 1;
    cases.push_back({"second call with new cuts", g, true});
    g.heu_seconds = 30.0;
    cases.push_back({"second call past 30 s of heuristic time", g, false});
    g.lp_seconds = 3.0;
    cases.push_back({"second call under 10 x 3 + 10 s", g, true});
    g.cuts_since = 0;
    cases.push_back({"second call without new cuts", g, false});
  }
  {
    auto g = base();
    g.calls = 2;
    cases.push_back({"third call", g, false});
    g.calls = 1;
    g.is_sub_mip = 1;
    cases.push_back({"second call in a sub-MIP", g, false});
    g.calls = 0;
    g.runs = 1;
    cases.push_back({"a sub-MIP runs it once", g, false});
    g.runs = 0;
    cases.push_back({"a sub-MIP's first run", g, true});
  }
  {
    // Near the bound: within 1% only a first call without a point may run,
    // and only outside 0.1%.
    auto g = base();
    g.has_incumbent = 1;
    g.bound = 100.0;
    g.cutoff_internal = 100.5;  // 0.5 <= 1.01, > 0.101
    cases.push_back({"within 1%, first call, no point", g, true});
    g.cutoff_internal = 100.1;
    cases.push_back({"within 0.1%", g, false});
    g.cutoff_internal = 100.5;
    g.found = 1;
    cases.push_back({"within 1% after a point", g, false});
    g.found = 0;
    g.calls = 1;
    cases.push_back({"within 1% on the second call", g, false});
    g.calls = 0;
    g.last_on_budget = 1;
    cases.push_back({"the last call stopped on its budget: no gap test", g, true});
    g.has_incumbent = 0;
    g.last_on_budget = 0;
    g.has_cutoff = 1;
    cases.push_back({"a cutoff without a point found: no gap test", g, true});
    g.found = 1;
    cases.push_back({"a cutoff and a point found", g, false});
  }
  for (const Case& c : cases) EXPECT_EQ(divbandb_root_tree_between(c.g), c.want) << c.name;
}

// ---------------------------------------------------------------------------
// Whole solves.

int collect_log(QuorvModel*, char* text, void* data) {
  static_cast<std::string*>(data)->append(text);
  return 0;
}

struct RootCalls {
  int root = 0;  // restricted solves of the tree heuristic at the search's own root
};

void count_root_calls(BnbState* s, const TreeRestrictedCall& call, TreeRestrictedResult* res,
                      void* data) {
  if (s->is_sub_mip == 0 && s->in_tree == 0) ++static_cast<RootCalls*>(data)->root;
  bnbheu_tree_restricted_in_place(s, call, res);
}

struct HookScope {
  explicit HookScope(RootCalls* c) { bnbheu_set_tree_restricted_hook(count_root_calls, c); }
  ~HookScope() { bnbheu_set_tree_restricted_hook(nullptr, nullptr); }
};

// Solves the MIP with the root calls counted; the search must end at the
// optimum, within `tol`.
void solve_to_optimum(QuorvModel* m, double optimum, double tol, RootCalls* calls) {
  int status = -1;
  {
    HookScope hook(calls);
    ASSERT_EQ(QVsolveMIP(m, &status), 0);
  }
  EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
  double obj = 0;
  QVgetInfo(m, QV_DINFO_MIP_OBJ, &obj);
  EXPECT_NEAR(obj, optimum, tol);
}

// The tree heuristic finds its point at the search's own root, the search
// ends at the optimum, and the model keeps its bounds. On lseu the heuristic
// runs between the root's cut passes ("(*AH)" before the last "CUT PASS"
// line); the first call of the cut loop runs long enough there for the
// rounding heuristic of its sixth passes to find a first, poor point
// ("(*SRH)", at no node) before it. p0548's root re-solves start from the
// stored basis and are cheap, so the first call of its cut loop runs all its
// passes within the effort budget, and the heuristic after it finds the
// optimum at once, as the first incumbent.
TEST(RootTreeHeuristic, FindsTheFirstIncumbentAtTheRoot) {
  struct Case {
    const char* name;
    double optimum;
    bool between_passes;
    const char* first_tag;  // the tag of the first incumbent
  };
  const Case cases[] = {{"lseu", 1120.0, true, "(*SRH)"}, {"p0548", 8691.0, false, "(*AH)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bnbtest::ModelHolder h;
    QuorvModel* m = h.get();
    const std::string path = std::string(QUORV_SAMPLE_DIR) + "/" + c.name + ".mps";
    ASSERT_EQ(QVreadMPSFile(m, path.c_str(), 1), 0);
    std::string log;
    QVsetModelLogfunc(m, collect_log, &log);
    QVsetModelIntParameter(m, QV_IPARAM_MIP_PRINTLEVEL, 2);
    const std::vector<double> lo(m->lower, m->lower + m->numCols);
    const std::vector<double> up(m->upper, m->upper + m->numCols);
    RootCalls calls;
    solve_to_optimum(m, c.optimum, 1e-6, &calls);
    EXPECT_GT(calls.root, 0);
    const size_t first_tag = log.find("(*");
    ASSERT_NE(first_tag, std::string::npos) << log;
    const std::string first(c.first_tag);
    EXPECT_EQ(log.compare(first_tag, first.size(), first), 0) << log;
    const size_t tree_tag = log.find("(*AH)");
    ASSERT_NE(tree_tag, std::string::npos) << log;
    // Every incumbent line up to the tree heuristic's is one of the root's:
    // no node is open yet.
    for (size_t at = log.rfind('\n', first_tag); at < tree_tag;) {
      const size_t end = log.find('\n', at + 1);
      unsigned branches = 0, nodes = 1;
      if (std::sscanf(log.c_str() + at + 1, " %u %u", &branches, &nodes) == 2 &&
          log.find("(*", at + 1) < end) {
        EXPECT_EQ(nodes, 0u) << log.substr(at + 1, end - at - 1);
      }
      at = end;
    }
    if (c.between_passes) {
      EXPECT_NE(log.find("CUT PASS=", tree_tag), std::string::npos) << log;
    }
    EXPECT_EQ(std::vector<double>(m->lower, m->lower + m->numCols), lo);
    EXPECT_EQ(std::vector<double>(m->upper, m->upper + m->numCols), up);
  }
}

// Heuristic level 1: the root cut loop never runs the tree heuristic, and
// the samples still reach their optima.
TEST(RootTreeHeuristic, LevelOneNeverRunsIt) {
  struct Case {
    const char* name;
    double optimum;
  };
  const Case cases[] = {{"p0033", 3089}, {"p0548", 8691}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bnbtest::ModelHolder h;
    QuorvModel* m = h.get();
    const std::string path = std::string(QUORV_SAMPLE_DIR) + "/" + c.name + ".mps";
    ASSERT_EQ(QVreadMPSFile(m, path.c_str(), 1), 0);
    QVsetModelIntParameter(m, QV_IPARAM_MIP_HEULEVEL, 1);
    RootCalls calls;
    solve_to_optimum(m, c.optimum, 1e-6 * c.optimum, &calls);
    EXPECT_EQ(calls.root, 0);
  }
}

// A pass whose fixing phase leaves deferred bound changes behind must not
// have them written into the working model when it solves the root
// relaxation again: here the fixing x5 = 0 came back as a global bound and
// the search ended at -11 instead of -12 (x4 = x5 = 1, x6 = 4, y = 3).
TEST(RootTreeHeuristic, APassLeavesNoFixingBehindInTheWorkingModel) {
  bnbtest::Lp lp;
  for (int j = 0; j < 5; ++j) lp.cols.push_back({0.0, 1.0, j == 0 ? 6.0 : 1.0, 'B'});
  lp.cols.push_back({0.0, 5.0, 3.0, 'I'});
  lp.cols.push_back({0.0, 4.0, -4.0, 'I'});
  lp.cols.push_back({-2.0, 3.0, 0.0, 'C'});
  lp.rows.push_back({'L', 1.0, {{2, 1.0}, {3, 1.0}}});
  lp.rows.push_back({'L', 1.0, {{1, 1.0}, {2, 1.0}, {3, 1.0}}});
  lp.rows.push_back({'L', 2.0, {{5, -1.0}, {6, 2.0}, {7, -1.0}, {4, -2.0}}});
  lp.rows.push_back({'G', -2.0, {{7, 1.0}, {0, -1.0}, {6, 0.5}}});
  for (int prelevel : {0, 1022}) {
    SCOPED_TRACE(prelevel);
    bnbtest::ModelHolder h;
    QuorvModel* m = h.get();
    ASSERT_EQ(bnbtest::load(m, lp), 0);
    QVsetModelIntParameter(m, QV_IPARAM_MIP_PRELEVEL, prelevel);
    int status = -1;
    ASSERT_EQ(QVsolveMIP(m, &status), 0);
    EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
    double obj = 0;
    QVgetInfo(m, QV_DINFO_MIP_OBJ, &obj);
    EXPECT_NEAR(obj, -12.0, 1e-9);
  }
}

}  // namespace

namespace {

// A stop code from a restricted solve of the tree heuristic at the root:
// the solve ends or goes on, but the model keeps its bounds, types and the
// parameters the heuristic touches, and an optimum it reports is the true
// one.
struct Injected {
  int code = 0;
  int injected = 0;
};

void inject_stop(BnbState* s, const TreeRestrictedCall& call, TreeRestrictedResult* res,
                 void* data) {
  auto* in = static_cast<Injected*>(data);
  if (s->is_sub_mip == 0 && s->in_tree == 0 && in->injected == 0) {
    ++in->injected;
    *res = TreeRestrictedResult{};
    res->status = in->code;
    return;
  }
  bnbheu_tree_restricted_in_place(s, call, res);
}

TEST(RootTreeHeuristic, AStopInARestrictedSolveLeavesTheModelAsItWas) {
  for (int code : {QVERR_NO_MEMORY, QVERR_TIME_LIMIT, QVERR_INTERRUPT}) {
    SCOPED_TRACE(code);
    bnbtest::ModelHolder h;
    QuorvModel* m = h.get();
    const std::string path = std::string(QUORV_SAMPLE_DIR) + "/p0548.mps";
    ASSERT_EQ(QVreadMPSFile(m, path.c_str(), 1), 0);
    const std::vector<double> lo(m->lower, m->lower + m->numCols);
    const std::vector<double> up(m->upper, m->upper + m->numCols);
    const std::vector<char> types(m->colTypes, m->colTypes + m->numCols);
    const int ids[5] = {QV_IPARAM_MIP_HEULEVEL, QV_IPARAM_MIP_STRONGBRANCHLEVEL,
                        QV_IPARAM_MIP_CUTTIMLIM, QV_IPARAM_MIP_BRANCHRULE,
                        QV_IPARAM_MIP_NODESELRULE};
    int before[5], after[5];
    for (int q = 0; q < 5; ++q) QVgetModelIntParameter(m, ids[q], &before[q]);
    Injected in;
    in.code = code;
    bnbheu_set_tree_restricted_hook(inject_stop, &in);
    int status = -1;
    const int rc = QVsolveMIP(m, &status);
    bnbheu_set_tree_restricted_hook(nullptr, nullptr);
    EXPECT_EQ(in.injected, 1);
    if (rc == 0 && status == QV_STATUS_GLOBAL_OPTIMUM) {
      double obj = 0;
      QVgetInfo(m, QV_DINFO_MIP_OBJ, &obj);
      EXPECT_NEAR(obj, 8691.0, 1e-6);
    }
    EXPECT_EQ(std::vector<double>(m->lower, m->lower + m->numCols), lo);
    EXPECT_EQ(std::vector<double>(m->upper, m->upper + m->numCols), up);
    EXPECT_EQ(std::vector<char>(m->colTypes, m->colTypes + m->numCols), types);
    for (int q = 0; q < 5; ++q) {
      QVgetModelIntParameter(m, ids[q], &after[q]);
      EXPECT_EQ(after[q], before[q]) << ids[q];
    }
  }
}

}  // namespace
