// Flow path cuts: seeded fixed-charge flow models at the point of their LP
// relaxation with every filed cut checked over the continuous part of every
// feasible binary assignment, the calls that must do nothing, the progress
// check every 100 rows, and whole solves against solves without cuts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_bound_distances.h"
#include "bnb/cuts/divbandb_flow_paths.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "cut_lp_audit.h"
#include "cut_test_state.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::FiledCut;
using bnbtest::first_invalid;
using bnbtest::Lp;
using bnbtest::Recorder;
using bnbtest::record_bound;
using bnbtest::record_cut;
using bnbtest::Row;

// T periods. Columns: p_t production in [0, C_t] (0..T-1), f_t shipment in
// [0, C_t] (T..2T-1), s_t stock (2T..3T-2), y_t set-up binaries
// (3T-1..4T-2), q_t batches of 2 units bought in, 0 or 1 (4T-1..5T-2).
// Rows: demand s_{t-1} + f_t + 2 q_t - s_t = d_t (0..T-1; some >=),
// shipping within production f_t - p_t <= 0 (T..2T-1; written p_t - f_t >=
// 0 when ge_shipping: the pass reads those backwards with their slack and
// finds no link on the side it needs), and the set-ups
// p_t - C_t y_t <= 0 (2T..3T-1). The shipping rows' slacks carry the link of
// their bounding column p_t.
struct FixedCharge {
  Lp lp;
  int T = 0;
  int p0() const { return 0; }
  int f0() const { return T; }
  int s0() const { return 2 * T; }
  int y0() const { return 3 * T - 1; }
  int q0() const { return 4 * T - 1; }
};
FixedCharge seeded_fixed_charge(uint32_t seed, bool ge_shipping = false) {
  bnbtest::CutLcg g{seed};
  FixedCharge m;
  const int T = 3 + g.next(2);
  m.T = T;
  std::vector<double> cap(T);
  for (int t = 0; t < T; ++t) {
    cap[t] = 4 + g.next(9);
    m.lp.cols.push_back(Col{0, cap[t], 1.0 + g.next(3), 'C'});
  }
  for (int t = 0; t < T; ++t) m.lp.cols.push_back(Col{0, cap[t], 0.1 * g.next(3), 'C'});
  for (int t = 0; t + 1 < T; ++t)
    m.lp.cols.push_back(Col{0, g.next(3) == 0 ? 1e30 : 5.0 + g.next(10), 0.5 + g.next(2), 'C'});
  for (int t = 0; t < T; ++t) m.lp.cols.push_back(Col{0, 1, 4.0 + g.next(20), 'B'});
  for (int t = 0; t < T; ++t) m.lp.cols.push_back(Col{0, 1, 6.0 + g.next(8), 'I'});
  for (int t = 0; t < T; ++t) {
    Row r{'E', 1.0 + g.next(7), {{m.f0() + t, 1}, {m.q0() + t, 2}}};
    if (t > 0) r.entries.push_back({m.s0() + t - 1, 1});
    if (t + 1 < T) r.entries.push_back({m.s0() + t, -1});
    if (g.next(4) == 0) r.type = 'G';
    m.lp.rows.push_back(r);
  }
  for (int t = 0; t < T; ++t)
    m.lp.rows.push_back(ge_shipping ? Row{'G', 0, {{m.p0() + t, 1}, {m.f0() + t, -1}}}
                                    : Row{'L', 0, {{m.f0() + t, 1}, {m.p0() + t, -1}}});
  for (int t = 0; t < T; ++t)
    m.lp.rows.push_back(Row{'L', 0, {{m.p0() + t, 1}, {m.y0() + t, -cap[t]}}});
  return m;
}

// The model's LP relaxation point; false when it has none.
bool relaxation_point(const Lp& lp, std::vector<double>* x) {
  Lp relaxed = lp;
  for (Col& c : relaxed.cols) c.type = 'C';
  bnbtest::ModelHolder h;
  if (bnbtest::load(h.get(), relaxed) != 0) return false;
  int status = 0;
  if (QVoptimize(h.get(), 0, &status) != 0) return false;
  if (status != QV_STATUS_OPTIMUM && status != QV_STATUS_GLOBAL_OPTIMUM) return false;
  x->assign(lp.cols.size(), 0.0);
  QVgetPrimalSolution(h.get(), x->data());
  return true;
}

// State, workspace with the links of a fixed-charge model, and the pass.
struct PassSetup {
  bnbtest::CutTestState t;
  std::vector<double> x, slacks;
  std::vector<int32_t> ci = std::vector<int32_t>(400);
  std::vector<double> cv = std::vector<double>(400);
  BestCutSlot holder{};
  CutFamilyCounts counts{};
  Recorder rec;
  int32_t count = 0;
  int error = -1;

  // links: (column, binary) variable upper bounds; slack_links: (row,
  // binary) link words of row slacks.
  PassSetup(const Lp& lp, const std::vector<double>& point,
            const std::vector<std::pair<int32_t, int32_t>>& links,
            const std::vector<std::pair<int32_t, int32_t>>& slack_links)
      : t(lp), x(point) {
    BnbState& s = t.s;
    const int32_t n = s.lp.ncols, m = s.lp.nrows;
    slacks.assign(m, 0.0);
    for (int32_t r = 0; r < m; ++r) {
      double act = 0.0;
      for (const auto& e : lp.rows[r].entries) act += e.second * x[e.first];
      slacks[r] = lp.rows[r].rhs - act;
      t.ws.row_rhs[r] = lp.rows[r].rhs;
      t.ws.row_order[r] = r;
      t.ws.row_bytes[r] = 0;
      if (s.lp.row_type != nullptr) s.lp.row_type[r] = 0;
    }
    s.snapshot.slacks = slacks.data();
    for (int32_t j = 0; j < n + m; ++j) t.ws.vub_link[j] = t.ws.var_bound_link[j] = 0;
    for (const auto& l : links) t.ws.vub_link[l.first] = l.second + 1;
    for (const auto& l : slack_links) t.ws.vub_link[n + l.first] = l.second + 1;
    divbandb_bound_distances(&s, &t.ws, x.data(), t.ws.bound_distance);
    holder.index = ci.data();
    holder.value = cv.data();
    holder.capacity = static_cast<int32_t>(ci.size());
  }
  ~PassSetup() { t.s.snapshot.slacks = nullptr; }

  FlowPathPass pass(int32_t agg_limit) {
    FlowPathPass p{};
    p.ws = &t.ws;
    p.from = 0;
    p.to = t.s.lp.nrows;
    p.counts = &counts;
    p.agg_limit = agg_limit;
    p.cut_level = 22526;
    p.holder = &holder;
    p.error = &error;
    p.min_violation = 0.01;
    p.base_violation = 0.01;
    p.x = x.data();
    p.slacks = slacks.data();
    p.limit = 100;
    p.count = &count;
    return p;
  }
  int run(const FlowPathPass& p) {
    const CutAuditHook hook{record_cut, record_bound, &rec};
    divbandb_set_audit_hook(&hook);
    const int r = divbandb_flow_paths_pass(&t.s, p);
    divbandb_set_audit_hook(nullptr);
    return r;
  }
  bool marks_are_done_marks() const {
    for (int32_t r = 0; r < t.s.lp.nrows; ++r)
      if (t.ws.row_bytes[r] > 1) return false;
    return true;
  }
};

std::vector<std::pair<int32_t, int32_t>> production_links(const FixedCharge& m) {
  std::vector<std::pair<int32_t, int32_t>> l;
  for (int t = 0; t < m.T; ++t) l.push_back({m.p0() + t, m.y0() + t});
  return l;
}
std::vector<std::pair<int32_t, int32_t>> shipping_slack_links(const FixedCharge& m) {
  std::vector<std::pair<int32_t, int32_t>> l;
  for (int t = 0; t < m.T; ++t) l.push_back({m.T + t, m.y0() + t});
  return l;
}

// Every seeded model, every step limit and both substitution settings: the
// pass files only cuts that keep every feasible point, leaves no path mark
// behind and marks the start row of every path that gave a cut.
TEST(FlowPaths, SeededFixedChargeCutsKeepEveryFeasiblePoint) {
  struct Case {
    int32_t agg_limit;
    int32_t substitute;
    int32_t cut_level;  // 4: the path cuts alone
  };
  const Case cases[] = {{-1, 0, 22526}, {-1, 1, 22526}, {1, 0, 22526},
                        {3, 1, 22526},  {-1, 0, 4},     {-1, 1, 4}};
  int filed = 0, passes_with_cut = 0, path_cuts_alone = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    const bool ge = seed > 30;
    const FixedCharge m = seeded_fixed_charge(seed, ge);
    std::vector<double> x;
    if (!relaxation_point(m.lp, &x)) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE("seed " + std::to_string(seed) + (ge ? " (>= shipping)" : "") + " limit " +
                   std::to_string(c.agg_limit) + " substitute " +
                   std::to_string(c.substitute) + " level " + std::to_string(c.cut_level));
      PassSetup su(m.lp, x, production_links(m), shipping_slack_links(m));
      ASSERT_TRUE(su.t.ok);
      FlowPathPass p = su.pass(c.agg_limit);
      p.substitute = c.substitute;
      p.cut_level = c.cut_level;
      const int got = su.run(p);
      EXPECT_EQ(su.error, 0);
      EXPECT_TRUE(su.marks_are_done_marks());
      EXPECT_EQ(got, su.count > 0 ? 1 : 0);
      EXPECT_EQ(static_cast<int32_t>(su.rec.cuts.size()), su.count);
      for (const FiledCut& cut : su.rec.cuts) {
        double act = 0.0;
        for (size_t e = 0; e < cut.index.size(); ++e) act += cut.value[e] * x[cut.index[e]];
        const double viol = cut.sense < 0 ? cut.rhs - act : act - cut.rhs;
        EXPECT_GT(viol, 0.0) << cut.tag;
      }
      EXPECT_EQ(first_invalid(m.lp, su.rec), "");
      filed += su.count;
      if (got == 1) ++passes_with_cut;
      if (c.cut_level == 4) path_cuts_alone += su.counts.count[CUTF_PFLOW];
    }
  }
  EXPECT_GT(filed, 10);
  EXPECT_GT(passes_with_cut, 5);
  // Most path cuts alone come from simplified aggregates (about a quarter
  // without them).
  EXPECT_GT(path_cuts_alone, 80);
}

// A path from the shipping row of a period: its path holds the start row and
// the demand row the shipment was eliminated through, and every path mark is
// gone afterwards.
TEST(FlowPaths, PathFollowsTheDemandRow) {
  int paths = 0;
  for (uint32_t seed = 1; seed <= 30 && paths == 0; ++seed) {
    const FixedCharge m = seeded_fixed_charge(seed);
    std::vector<double> x;
    if (!relaxation_point(m.lp, &x)) continue;
    for (int t = 0; t < m.T; ++t) {
      PassSetup su(m.lp, x, production_links(m), shipping_slack_links(m));
      ASSERT_TRUE(su.t.ok);
      const int32_t r = m.T + t;
      const int32_t idx[2] = {m.f0() + t, m.p0() + t};
      const double coef[2] = {1.0, -1.0};
      int32_t path[FLOWPATH_MAX_ROWS];
      int32_t path_count = 0;
      int64_t ni = 0, nd = 0;
      divbandb_flow_path_scratch_sizes(su.t.s.lp.ncols, &ni, &nd);
      std::vector<int32_t> ints(ni, 0);
      std::vector<double> doubles(nd, 0.0);
      FlowPathScratch w;
      w.n = su.t.s.lp.ncols;
      w.K = w.n + 2;
      w.ints = ints.data();
      w.doubles = doubles.data();
      w.ints_len = ni;
      w.doubles_len = nd;
      FlowPathCall call{};
      call.ws = &su.t.ws;
      call.dir = 1;
      call.start_row = r;
      call.nnz = 2;
      call.index = idx;
      call.coef = coef;
      call.b = 0.0;
      call.x = su.x.data();
      call.slacks = su.slacks.data();
      call.min_violation = 0.01;
      call.cut_level = 22526;
      call.agg_limit = -1;
      call.holder = &su.holder;
      call.tight = 1;
      call.limit = 100;
      call.count = &su.count;
      call.counts = &su.counts;
      call.path = path;
      call.path_count = &path_count;
      const CutAuditHook hook{record_cut, record_bound, &su.rec};
      divbandb_set_audit_hook(&hook);
      (void)divbandb_flow_path_from_row(&su.t.s, call, &w);
      divbandb_set_audit_hook(nullptr);
      for (int32_t j = 0; j < w.n; ++j) ASSERT_EQ(ints[j], 0);
      EXPECT_TRUE(su.marks_are_done_marks());
      EXPECT_EQ(first_invalid(m.lp, su.rec), "");
      if (path_count >= 2) {
        EXPECT_EQ(path[0], r);
        EXPECT_EQ(path[1], t);  // the demand row of the period
        ++paths;
      }
    }
  }
  EXPECT_GT(paths, 0);
}

// Shipping f within production p (p <= 10 y) and a second row f + 2 q
// against 3 at the node (3, 3, 0.3, 0), every row tight. As an equality the
// second row takes the shipment off the path: 10 y + 2 q >= 3 gives a cut
// over y and q. As a <= row it may not: its slack would enter with the sign
// the direction cannot drop, and (0, 0, 0, 0) is feasible.
TEST(FlowPaths, RowsJoinThePathOnlyWithTheirSlackDroppable) {
  struct Case {
    char second_row;
    bool expect_cut;
  };
  const Case cases[] = {{'E', true}, {'L', false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("second row ") + c.second_row);
    Lp lp;
    lp.cols = {Col{0, 10, -10, 'C'}, Col{0, 10, 0, 'C'}, Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'I'}};
    lp.rows = {Row{'L', 0, {{0, 1}, {1, -1}}}, Row{c.second_row, 3, {{0, 1}, {3, 2}}},
               Row{'L', 0, {{1, 1}, {2, -10}}}};
    PassSetup su(lp, {3, 3, 0.3, 0}, {{1, 2}}, {{0, 2}});
    ASSERT_TRUE(su.t.ok);
    (void)su.run(su.pass(-1));
    EXPECT_EQ(su.error, 0);
    EXPECT_EQ(first_invalid(lp, su.rec), "");
    bool over_y_and_q = false;
    for (const FiledCut& cut : su.rec.cuts) {
      bool y = false, q = false;
      for (size_t e = 0; e < cut.index.size(); ++e) {
        if (std::fabs(cut.value[e]) <= 1e-9) continue;
        y = y || cut.index[e] == 2;
        q = q || cut.index[e] == 3;
      }
      over_y_and_q = over_y_and_q || (y && q);
    }
    if (c.expect_cut) {
      EXPECT_TRUE(over_y_and_q);
      EXPECT_NE(su.t.ws.row_bytes[0], 0);
    }
  }
}

// The model above with the demand an equality and q in [0, 2], path cuts
// alone: p gives way to its bound 10 y, the shipment f is eliminated
// through the demand row, and the aggregate -10 y - 2 q <= -3 has room -3,
// which pulls y's coefficient to 3: 3 y + 2 q >= 3 (cut off at y = 0.3,
// q = 0) is filed as a path cut. (Without the simplification the path
// ends in a flow cover of its last aggregate, tagged "FLOW".)
TEST(FlowPaths, SimplifiedAggregateGivesTheDemandCut) {
  Lp lp;
  lp.cols = {Col{0, 10, -10, 'C'}, Col{0, 10, 0, 'C'}, Col{0, 1, 1, 'B'}, Col{0, 2, 1, 'I'}};
  lp.rows = {Row{'L', 0, {{0, 1}, {1, -1}}}, Row{'E', 3, {{0, 1}, {3, 2}}},
             Row{'L', 0, {{1, 1}, {2, -10}}}};
  PassSetup su(lp, {3, 3, 0.3, 0}, {{1, 2}}, {{0, 2}});
  ASSERT_TRUE(su.t.ok);
  FlowPathPass p = su.pass(-1);
  p.cut_level = 4;
  EXPECT_EQ(su.run(p), 1);
  EXPECT_EQ(su.error, 0);
  ASSERT_EQ(su.rec.cuts.size(), 1u);
  const FiledCut& cut = su.rec.cuts[0];
  EXPECT_EQ(cut.tag, "FLOP");
  EXPECT_EQ(su.counts.count[CUTF_PFLOW], 1);
  // Read as >= with y's coefficient 3.
  const double sg = cut.sense < 0 ? 1.0 : -1.0;
  double y = 0.0, q = 0.0, other = 0.0;
  for (size_t e = 0; e < cut.index.size(); ++e) {
    if (cut.index[e] == 2) y = sg * cut.value[e];
    else if (cut.index[e] == 3) q = sg * cut.value[e];
    else other += std::fabs(cut.value[e]);
  }
  ASSERT_GT(y, 0.0);
  EXPECT_NEAR(q / y, 2.0 / 3.0, 1e-9);
  EXPECT_NEAR(sg * cut.rhs / y, 1.0, 1e-9);
  EXPECT_EQ(other, 0.0);
  EXPECT_EQ(first_invalid(lp, su.rec), "");
  EXPECT_TRUE(su.marks_are_done_marks());
}

// 2 q - p <= 1 with p <= 3 y at (q, p, y) = (1, 1, 1/3): once p gives way
// to its bound the rounding of 2 q - 3 y <= 1 cuts the node off with q <= y
// (or an equivalent), filed as a path cut when the integer-row families are
// off; with them on, the holder keeps whichever cut scores best. The same
// with q in [1, 2] and 2 q - p <= 3 at (2, 1, 1/3): the cut q - y <= 1 is
// measured from q's lower bound.
TEST(FlowPaths, RoundingAfterTheLinkGivesAPathCut) {
  struct Case {
    double q_lower, q_upper, rhs, q_at;
  };
  const Case cases[] = {{0, 1, 1, 1}, {1, 2, 3, 2}};
  for (const Case& c : cases)
    for (const int32_t level : {4, 22526}) {
      SCOPED_TRACE("q in [" + std::to_string(c.q_lower) + ", " + std::to_string(c.q_upper) +
                   "], cut level " + std::to_string(level));
      Lp lp;
      lp.cols = {Col{c.q_lower, c.q_upper, -2, 'I'}, Col{0, 3, 0, 'C'}, Col{0, 1, 1, 'B'}};
      lp.rows = {Row{'L', c.rhs, {{0, 2}, {1, -1}}}, Row{'L', 0, {{1, 1}, {2, -3}}}};
      PassSetup su(lp, {c.q_at, 1, 1.0 / 3.0}, {{1, 2}}, {{0, 2}});
      ASSERT_TRUE(su.t.ok);
      FlowPathPass p = su.pass(-1);
      p.cut_level = level;
      EXPECT_EQ(su.run(p), 1);
      EXPECT_EQ(su.error, 0);
      ASSERT_EQ(su.rec.cuts.size(), 1u);
      const FiledCut& cut = su.rec.cuts[0];
      if (level == 4) {
        EXPECT_EQ(cut.tag, "FLOP");
        EXPECT_EQ(su.counts.count[CUTF_PFLOW], 1);
      }
      double act = 0.0;
      for (size_t e = 0; e < cut.index.size(); ++e) act += cut.value[e] * su.x[cut.index[e]];
      EXPECT_GT(cut.sense < 0 ? cut.rhs - act : act - cut.rhs, 0.1);
      EXPECT_EQ(first_invalid(lp, su.rec), "");
      EXPECT_EQ(su.t.ws.row_bytes[0], 1);
    }
}

// Calls that must file nothing and leave the done marks as they were.
TEST(FlowPaths, CallsThatDoNothing) {
  const FixedCharge m = seeded_fixed_charge(3);
  std::vector<double> x;
  ASSERT_TRUE(relaxation_point(m.lp, &x));
  struct Case {
    const char* what;
    int32_t agg_limit;
    bool slack_links;
    bool violated_start;
  };
  const Case cases[] = {{"aggregation limit 0", 0, true, false},
                        {"no slack carries a link", -1, false, false},
                        {"every start row violated", -1, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PassSetup su(m.lp, x, production_links(m),
                 c.slack_links ? shipping_slack_links(m)
                               : std::vector<std::pair<int32_t, int32_t>>{});
    ASSERT_TRUE(su.t.ok);
    if (c.violated_start) {
      for (int t = 0; t < m.T; ++t) su.slacks[m.T + t] = -1e-3;
    }
    EXPECT_EQ(su.run(su.pass(c.agg_limit)), 0);
    EXPECT_EQ(su.count, 0);
    EXPECT_TRUE(su.rec.cuts.empty());
    EXPECT_EQ(su.error, 0);
    for (int32_t r = 0; r < su.t.s.lp.nrows; ++r) EXPECT_EQ(su.t.ws.row_bytes[r], 0);
  }
}

// A search split into trees: rows whose columns lie in the tree being
// solved start paths as before; with every column in another tree no row
// starts one.
TEST(FlowPaths, RowsOfAnotherTreeStartNoPath) {
  const FixedCharge m = seeded_fixed_charge(3);
  std::vector<double> x;
  ASSERT_TRUE(relaxation_point(m.lp, &x));
  int32_t alone = 0;
  {
    PassSetup su(m.lp, x, production_links(m), shipping_slack_links(m));
    ASSERT_TRUE(su.t.ok);
    (void)su.run(su.pass(-1));
    alone = su.count;
  }
  ASSERT_GT(alone, 0);
  for (const int32_t tree : {1, 2}) {
    SCOPED_TRACE("columns in tree " + std::to_string(tree));
    PassSetup su(m.lp, x, production_links(m), shipping_slack_links(m));
    ASSERT_TRUE(su.t.ok);
    std::vector<int32_t> col_tree(su.t.s.lp.ncols, tree);
    su.t.s.tree.ntrees = 2;
    su.t.s.tree.current_tree = 0;
    su.t.s.tree.col_tree = col_tree.data();
    (void)su.run(su.pass(-1));
    su.t.s.tree.col_tree = nullptr;
    su.t.s.tree.ntrees = 0;
    EXPECT_EQ(su.count, tree == 1 ? alone : 0);
  }
}

int stop_request(QuorvModel*, int, void*) { return 1; }

// The progress check runs before rows 201, 301, ...: with the time limit
// long past, a pass over 150 rows ends normally and one over 250 rows stops
// with 2017 and returns 0; a user's stop request gives 2023 the same way.
TEST(FlowPaths, TimeLimitReachedMidPass) {
  struct Case {
    int rows;
    bool user_stop;
    int error;
  };
  const Case cases[] = {{150, false, 0},
                        {200, false, 0},
                        {201, false, QVERR_TIME_LIMIT},
                        {250, false, QVERR_TIME_LIMIT},
                        {150, true, 0},
                        {250, true, QVERR_INTERRUPT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows" + (c.user_stop ? ", user stop" : ""));
    Lp lp;
    lp.cols = {Col{0, 10, 1, 'C'}, Col{0, 1, 1, 'B'}};
    for (int r = 0; r < c.rows; ++r) lp.rows.push_back(Row{'L', 5.0 + r, {{0, 1}, {1, 1}}});
    PassSetup su(lp, {1.0, 0.5}, {}, {});
    ASSERT_TRUE(su.t.ok);
    if (c.user_stop) {
      QVsetCallback(su.t.h.get(), stop_request, nullptr);
      QVsetModelDouParameter(su.t.h.get(), QV_DPARAM_CALLBACKFREQ, 0.0);
    } else {
      su.t.s.has_time_limit = 1;
      su.t.s.time_limit = 1;
      su.t.s.start_time = Timestamp{0, 0};
    }
    EXPECT_EQ(su.run(su.pass(-1)), 0);
    EXPECT_EQ(su.error, c.error);
  }
}

// Whole solves with the cuts on (every family, and the path cuts alone at
// the root and in the tree) give the optimum of the solve without cuts, and
// every cut filed on the way keeps every feasible point.
TEST(FlowPaths, SeededFixedChargeSolvesKeepTheOptimum) {
  int solved = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed)
    for (const int level : {-1, 4}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " level " + std::to_string(level));
      const FixedCharge m = seeded_fixed_charge(seed);
      double plain = 0.0;
      int plain_status = 0;
      {
        bnbtest::ModelHolder h;
        ASSERT_EQ(bnbtest::load(h.get(), m.lp), 0);
        QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, 0);
        QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TOP, 0);
        QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TREE, 0);
        QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_HEULEVEL, 0);
        ASSERT_EQ(QVsolveMIP(h.get(), &plain_status), 0);
        QVgetInfo(h.get(), QV_DINFO_MIP_OBJ, &plain);
      }
      Recorder rec;
      bnbtest::ModelHolder h;
      ASSERT_EQ(bnbtest::load(h.get(), m.lp), 0);
      QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, 0);
      QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_HEULEVEL, 0);
      if (level >= 0) {
        QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TOP, level);
        QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TREE, level);
      }
      const CutAuditHook hook{record_cut, record_bound, &rec};
      divbandb_set_audit_hook(&hook);
      int status = 0;
      const int rc = QVsolveMIP(h.get(), &status);
      divbandb_set_audit_hook(nullptr);
      ASSERT_EQ(rc, 0);
      EXPECT_EQ(status, plain_status);
      if (status == QV_STATUS_GLOBAL_OPTIMUM) {
        double obj = 0.0;
        QVgetInfo(h.get(), QV_DINFO_MIP_OBJ, &obj);
        EXPECT_NEAR(obj, plain, 1e-6 * (1.0 + std::fabs(plain)));
        ++solved;
      }
      EXPECT_EQ(first_invalid(m.lp, rec), "");
    }
  EXPECT_GT(solved, 60);
}

}  // namespace
