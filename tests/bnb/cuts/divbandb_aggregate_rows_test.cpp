// Aggregation of rows along continuous columns: a chain of flow rows whose
// sum gives a cover that no single row gives, the calls that must do
// nothing, the step a two-entry row does not use up, the row evaluation, and
// seeded lot-sizing models solved whole with every filed cut checked over
// the continuous part of every feasible assignment of the binaries.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_aggregate_rows.h"
#include "bnb/cuts/divbandb_bound_distances.h"
#include "bnb/cuts/divbandb_column_coefs.h"
#include "bnb/cuts/divbandb_row_cut_entry.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "cut_lp_audit.h"
#include "cut_test_state.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

using bnbtest::FiledCut;
using bnbtest::first_invalid;
using bnbtest::Recorder;
using bnbtest::record_bound;
using bnbtest::record_cut;

// Production p1..p3 in [0, 10] switched by y1..y3 (p_t <= 10 y_t) and stock
// s1, s2 in [0, 20] over three flow rows: p1 - s1 = 4, s1 + p2 - s2 = 4,
// s2 + p3 = 4; or, with a two-entry middle row, p1 - s1 = 4, s1 - s2 = 0,
// s2 + p2 + p3 = 8. Columns: 0 p1, 1 p2, 2 p3, 3 s1, 4 s2, 5 y1, 6 y2, 7 y3,
// and a column fixed at 0 that can lengthen the middle row. Rows 0..2 are
// the flow rows, 3..5 the links. Every feasible point needs y1 and one more.
struct Chain {
  Lp lp;
  std::vector<double> x;
};
Chain chain(bool two_entry_middle, bool long_middle) {
  Chain c;
  c.lp.cols = {Col{0, 10, 1, 'C'}, Col{0, 10, 1, 'C'}, Col{0, 10, 1, 'C'},
               Col{0, 20, 1, 'C'}, Col{0, 20, 1, 'C'}, Col{0, 1, 5, 'B'},
               Col{0, 1, 5, 'B'},  Col{0, 1, 5, 'B'},  Col{0, 0, 0, 'C'}};
  if (!two_entry_middle) {
    c.lp.rows = {Row{'E', 4, {{0, 1}, {3, -1}}}, Row{'E', 4, {{3, 1}, {1, 1}, {4, -1}}},
                 Row{'E', 4, {{4, 1}, {2, 1}}}};
    c.x = {8, 4, 0, 4, 4, 0.8, 0.4, 0, 0};
  } else {
    Row mid{'E', 0, {{3, 1}, {4, -1}}};
    if (long_middle) mid.entries.push_back({8, 1});
    c.lp.rows = {Row{'E', 4, {{0, 1}, {3, -1}}}, mid, Row{'E', 8, {{4, 1}, {1, 1}, {2, 1}}}};
    c.x = {8, 4, 0, 4, 4, 0.8, 0.4, 0, 0};
  }
  for (int t = 0; t < 3; ++t) c.lp.rows.push_back(Row{'L', 0, {{t, 1}, {5 + t, -10}}});
  return c;
}

// State, workspace, links and node point for direct calls.
struct AggSetup {
  bnbtest::CutTestState t;
  std::vector<double> x, slacks;
  std::vector<int32_t> ci = std::vector<int32_t>(200);
  std::vector<double> cv = std::vector<double>(200);
  BestCutSlot holder{};
  std::vector<int32_t> ints;
  std::vector<double> doubles;
  std::vector<int32_t> path = std::vector<int32_t>(1000);
  std::vector<int32_t> row_idx;
  std::vector<double> row_coef;
  int32_t count = 0, nnz = 0, long_rows = 0, path_count = 0;
  double rhs = 0.0;
  CutFamilyCounts counts{};
  Recorder rec;

  // links: (column, binary column) pairs of variable upper bounds.
  AggSetup(const Lp& lp, const std::vector<double>& point,
           const std::vector<std::pair<int32_t, int32_t>>& links = {{0, 5}, {1, 6}, {2, 7}})
      : t(lp), x(point) {
    BnbState& s = t.s;
    const int32_t n = s.lp.ncols, m = s.lp.nrows;
    slacks.assign(m, 0.0);
    for (int32_t r = 0; r < m; ++r) {
      double act = 0.0;
      for (const auto& e : lp.rows[r].entries) act += e.second * x[e.first];
      slacks[r] = lp.rows[r].rhs - act;
      t.ws.row_rhs[r] = lp.rows[r].rhs;
      if (s.lp.row_type != nullptr) s.lp.row_type[r] = 0;
    }
    s.snapshot.slacks = slacks.data();
    for (int32_t j = 0; j < n; ++j) t.ws.vub_link[j] = t.ws.var_bound_link[j] = 0;
    for (const auto& l : links) t.ws.vub_link[l.first] = l.second + 1;
    divbandb_bound_distances(&s, &t.ws, x.data(), t.ws.bound_distance);
    holder.index = ci.data();
    holder.value = cv.data();
    holder.capacity = 200;
    int64_t ni = 0, nd = 0;
    divbandb_aggregation_scratch_sizes(n, m, &ni, &nd);
    ints.assign(ni, 0);
    doubles.assign(nd, 0.0);
    row_idx.assign(n + 1, 0);
    row_coef.assign(n + 1, 0.0);
  }
  ~AggSetup() { t.s.snapshot.slacks = nullptr; }

  // The call from LP row v in direction dir.
  AggregationCall call(int32_t v, int32_t dir, int32_t mode, int32_t limit) {
    const Row& r = lp_row(v);
    nnz = 0;
    for (const auto& e : r.entries) {
      if (t.ws.lower[e.first] == t.ws.upper[e.first]) continue;
      row_idx[nnz] = e.first;
      row_coef[nnz] = e.second;
      ++nnz;
    }
    rhs = t.ws.row_rhs[v];
    AggregationCall c{};
    c.ws = &t.ws;
    c.start_row = v;
    c.dir = dir;
    c.index = row_idx.data();
    c.coef = row_coef.data();
    c.nnz = &nnz;
    c.capacity = static_cast<int32_t>(row_idx.size());
    c.rhs = &rhs;
    c.x = x.data();
    c.slacks = slacks.data();
    c.dscratch = doubles.data();
    c.dscratch_len = static_cast<int32_t>(doubles.size());
    c.iscratch = ints.data();
    c.iscratch_len = static_cast<int32_t>(ints.size());
    c.mode = mode;
    c.slack_permission = 1;
    c.long_rows = &long_rows;
    c.path_count = &path_count;
    c.path = path.data();
    c.agg_limit = limit;
    c.holder = &holder;
    c.max_row_len = 100;
    c.restart = 0;
    c.min_violation = 0.01;
    c.cut_level = 22526;
    c.cut_limit = 100;
    c.count = &count;
    c.counts = &counts;
    return c;
  }
  const Row& lp_row(int32_t v) const { return lp_->rows[v]; }
  const Lp* lp_ = nullptr;

  int run(const AggregationCall& c) {
    const CutAuditHook hook{record_cut, record_bound, &rec};
    divbandb_set_audit_hook(&hook);
    const int r = divbandb_separate_aggregated_rows(&t.s, c);
    divbandb_set_audit_hook(nullptr);
    return r;
  }
  bool scratch_clean() const {
    const int32_t n = t.s.lp.ncols;
    for (int32_t j = 0; j < 2 * n; ++j)
      if (ints[j] != 0) return false;
    for (uint8_t i = 0; i < t.s.lp.nrows; ++i)
      if ((t.ws.row_agg_flags[i] & ~AGGFLAG_NOT_WORTH) != 0) return false;
    return true;
  }
};

bool mentions(const FiledCut& c, int32_t j) {
  for (size_t e = 0; e < c.index.size(); ++e)
    if (c.index[e] == j && std::fabs(c.value[e]) > 1e-9) return true;
  return false;
}

// From the last flow row, read as "demand is met" (>=), the aggregation
// eliminates both stocks and files the cover y1 + y2 + y3 >= 2 (violated by
// 0.8 at the node, where p1 = 10 y1 and p2 = 10 y2 with y = (0.8, 0.4, 0)).
// No single flow row, in either direction, gives a cut over all three
// binaries.
TEST(AggregateRows, ChainOfFlowRowsGivesTheCoverNoSingleRowGives) {
  const Chain ch = chain(false, false);
  for (int32_t v = 0; v < 3; ++v)
    for (int32_t dir = 1; dir >= -1; dir -= 2) {
      SCOPED_TRACE("single row " + std::to_string(v) + " direction " + std::to_string(dir));
      AggSetup su(ch.lp, ch.x);
      su.lp_ = &ch.lp;
      ASSERT_TRUE(su.t.ok);
      su.call(v, dir, 0, -1);  // fills the row arrays
      std::vector<double> d1(64 * 9), d2(64 * 9);
      std::vector<int32_t> i3(64 * 9, 0);
      const CutAuditHook hook{record_cut, record_bound, &su.rec};
      divbandb_set_audit_hook(&hook);
      (void)divbandb_separate_row_flow_and_integer(
          &su.t.s, &su.t.ws, dir, su.rhs, su.nnz, su.row_idx.data(), su.row_coef.data(),
          su.x.data(), su.slacks.data(), d1.data(), static_cast<int32_t>(d1.size()), d2.data(),
          static_cast<int32_t>(d2.size()), i3.data(), static_cast<int32_t>(i3.size()), 0, 0.01,
          22526, 100, &su.count, nullptr, &su.holder, 1, 0);
      divbandb_set_audit_hook(nullptr);
      for (const FiledCut& c : su.rec.cuts)
        EXPECT_FALSE(mentions(c, 5) && mentions(c, 6) && mentions(c, 7));
      EXPECT_EQ(first_invalid(ch.lp, su.rec), "");
    }

  AggSetup su(ch.lp, ch.x);
  su.lp_ = &ch.lp;
  ASSERT_TRUE(su.t.ok);
  EXPECT_EQ(su.run(su.call(2, -1, 0, -1)), 2);
  bool cover = false;
  for (const FiledCut& c : su.rec.cuts) {
    double act = 0.0;
    for (size_t e = 0; e < c.index.size(); ++e) act += c.value[e] * su.x[c.index[e]];
    const double viol = c.sense < 0 ? c.rhs - act : act - c.rhs;
    EXPECT_GT(viol, 0.01) << c.tag;
    if (mentions(c, 5) && mentions(c, 6) && mentions(c, 7)) cover = true;
  }
  EXPECT_TRUE(cover);
  EXPECT_GE(su.path_count, 3);
  EXPECT_EQ(su.path[0], 2);
  EXPECT_TRUE(su.scratch_clean());
  EXPECT_EQ(first_invalid(ch.lp, su.rec), "");
}

// The pivots' coefficients come from a column copy of the LP rows: the
// caller's copy of these rows, none, or one made for fewer rows (which the
// call must not read, for the rows it lacks would read 0 and drop out of
// the path) give the same cuts, the cover among them.
TEST(AggregateRows, ColumnCopyOfTheRowsGivesTheSameCuts) {
  const Chain ch = chain(false, false);
  std::vector<FiledCut> first;
  struct Copy {
    const char* name;
    int32_t rows;  // rows the copy covers; -1: no copy
  };
  const Copy copies[] = {{"no copy", -1}, {"a copy of the rows", 6}, {"a copy of one row", 1}};
  for (const Copy& cp : copies) {
    SCOPED_TRACE(cp.name);
    AggSetup su(ch.lp, ch.x);
    su.lp_ = &ch.lp;
    ASSERT_TRUE(su.t.ok);
    LpColumnCoefs coefs;
    AggregationCall call = su.call(2, -1, 0, -1);
    if (cp.rows >= 0) {
      divbandb_build_column_coefs(su.t.s.lp.row_matrix, cp.rows, su.t.s.lp.ncols, &coefs);
      call.column_coefs = &coefs;
    }
    EXPECT_EQ(su.run(call), 2);
    EXPECT_GE(su.path_count, 3);
    EXPECT_TRUE(su.scratch_clean());
    if (first.empty()) {
      first = su.rec.cuts;
      ASSERT_FALSE(first.empty());
      continue;
    }
    ASSERT_EQ(su.rec.cuts.size(), first.size());
    for (size_t k = 0; k < first.size(); ++k) {
      EXPECT_EQ(su.rec.cuts[k].tag, first[k].tag);
      EXPECT_EQ(su.rec.cuts[k].rhs, first[k].rhs);
      EXPECT_EQ(su.rec.cuts[k].index, first[k].index);
      EXPECT_EQ(su.rec.cuts[k].value, first[k].value);
    }
  }
}

// Calls that must leave everything as it was: no cut, no holder candidate,
// the row arrays and the scratch untouched.
TEST(AggregateRows, CallsThatDoNothing) {
  struct Case {
    const char* name;
    int32_t limit;
    double shift_slack;   // added to the start row's slack value
    double rhs;           // 0: the row's own
    bool not_worth;       // the start row carries the not-worth flag
    int32_t restart;
  };
  const std::vector<Case> cases = {
      {"aggregation limit 0", 0, 0.0, 0.0, false, 0},
      {"start row violated by 2e-6", -1, 2e-6, 0.0, false, 0},
      {"right-hand side 1e8", -1, 0.0, 1e8, false, 0},
      {"row not worth it in a repeat round", -1, 0.0, 0.0, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chain ch = chain(false, false);
    AggSetup su(ch.lp, ch.x);
    su.lp_ = &ch.lp;
    ASSERT_TRUE(su.t.ok);
    su.slacks[2] += c.shift_slack;
    if (c.not_worth) su.t.ws.row_agg_flags[2] = AGGFLAG_NOT_WORTH;
    AggregationCall call = su.call(2, -1, 0, c.limit);
    call.restart = c.restart;
    if (c.rhs != 0.0) su.rhs = c.rhs;
    const std::vector<int32_t> idx(su.row_idx.begin(), su.row_idx.begin() + su.nnz);
    su.holder.sense = 1;  // a candidate the call must not clear when it does nothing
    EXPECT_EQ(su.run(call), 0);
    EXPECT_TRUE(su.rec.cuts.empty());
    EXPECT_EQ(su.holder.sense, 1);
    EXPECT_EQ(std::vector<int32_t>(su.row_idx.begin(), su.row_idx.begin() + su.nnz), idx);
    EXPECT_TRUE(su.scratch_clean());
  }
  // Without the row's own violation the same start works (the chain's cover).
  Chain ch = chain(false, false);
  AggSetup su(ch.lp, ch.x);
  su.lp_ = &ch.lp;
  su.slacks[2] += 5e-7;
  EXPECT_EQ(su.run(su.call(2, -1, 0, -1)), 2);
}

// With one elimination step allowed, a two-entry row on the way does not use
// it up. Start row c1 + c2 + y1 = 5.4 (read as >=) with c1 = 1 and c2 = 4
// inside their bounds; c1 (the farther from its upper bound) goes first, through
// c1 - 10 y2 <= 0, then c2 through c2 - 10 y1 + w <= 0 (w fixed at 0). When
// the first row is lengthened by w too, it uses up the step and the path
// ends after it.
TEST(AggregateRows, TwoEntryRowDoesNotUseUpAStep) {
  for (const bool long_first : {false, true}) {
    SCOPED_TRACE(long_first ? "three-entry first row" : "two-entry first row");
    Lp lp;
    lp.cols = {Col{0, 10, 0, 'C'}, Col{0, 10, 0, 'C'}, Col{0, 1, 0, 'B'}, Col{0, 1, 0, 'B'},
               Col{0, 0, 0, 'C'}};
    Row first{'L', 0, {{0, 1}, {3, -10}}};
    if (long_first) first.entries.push_back({4, 1});
    lp.rows = {Row{'E', 5.4, {{0, 1}, {1, 1}, {2, 1}}}, first,
               Row{'L', 0, {{1, 1}, {2, -10}, {4, 1}}}};
    const std::vector<double> x = {1, 4, 0.4, 0.1, 0};
    AggSetup su(lp, x, {});
    su.lp_ = &lp;
    ASSERT_TRUE(su.t.ok);
    (void)su.run(su.call(0, -1, 0, 1));
    EXPECT_EQ(su.path_count, long_first ? 2 : 3);
    EXPECT_EQ(su.path[0], 0);
    EXPECT_EQ(su.path[1], 1);
    EXPECT_TRUE(su.scratch_clean());
    EXPECT_EQ(first_invalid(lp, su.rec), "");
  }
}

// The evaluation of a candidate row: what it brings into the aggregate.
TEST(AggregateRows, EvaluationOfACandidateRow) {
  Chain ch = chain(false, false);
  AggSetup su(ch.lp, ch.x);
  ASSERT_TRUE(su.t.ok);
  const int32_t n = su.t.s.lp.ncols;
  // Aggregate: row 2, s2 + p3 (positions 0, 1).
  std::vector<int32_t> pos(n, 0);
  std::vector<double> coef = {1, 1};
  pos[4] = 1;
  pos[2] = 2;
  AggregationScore sc{};
  // Row 1 through s2 (mu = -1): s1 enters without links, p2 enters with an
  // upper link on the side direction -1 needs, its binary fractional.
  ASSERT_EQ(divbandb_evaluate_aggregation(&su.t.s, &su.t.ws, su.x.data(), pos.data(),
                                          coef.data(), 1, 4, -1.0, 0, 1, -1, &sc),
            1);
  EXPECT_EQ(sc.integers, 1);
  EXPECT_EQ(sc.fractional, 1);
  EXPECT_EQ(sc.new_continuous, 2);
  // Equality rows count double: s1's distance 4, p2's distance (its
  // binary's fraction) 0.4 and the fractional binary 0.4.
  EXPECT_NEAR(sc.score, 2 * (4 + 0.4 + 0.4), 1e-9);
  // Without slack tracking the binary bound counts nothing.
  ASSERT_EQ(divbandb_evaluate_aggregation(&su.t.s, &su.t.ws, su.x.data(), pos.data(),
                                          coef.data(), 1, 4, -1.0, 0, 0, -1, &sc),
            1);
  EXPECT_EQ(sc.integers, 0);
  // A row over a column eliminated before is refused, and so is a
  // coefficient beyond 1e8.
  pos[3] = -1;
  EXPECT_EQ(divbandb_evaluate_aggregation(&su.t.s, &su.t.ws, su.x.data(), pos.data(),
                                          coef.data(), 1, 4, -1.0, 0, 1, -1, &sc),
            0);
  pos[3] = 0;
  EXPECT_EQ(divbandb_evaluate_aggregation(&su.t.s, &su.t.ws, su.x.data(), pos.data(),
                                          coef.data(), 1, 4, -2e8, 0, 1, -1, &sc),
            0);
}

// Lot-sizing models: T periods with production switched by a binary and a
// set-up charge, stock carried between periods (bounded or not), batches
// bought in as a small integer; solved with the aggregation on and every filed cut checked over
// the continuous part of every binary assignment; the optimum equals the
// solve without cuts.
Lp seeded_lot_sizing(uint32_t seed) {
  bnbtest::CutLcg g{seed};
  const int T = 3 + g.next(2);
  Lp lp;
  // Columns: p_t (0..T-1), s_t (T..2T-2), y_t (2T-1..3T-2).
  std::vector<double> cap(T);
  for (int t = 0; t < T; ++t) {
    cap[t] = 4 + g.next(9);
    lp.cols.push_back(Col{0, cap[t], 1.0 + g.next(3), 'C'});
  }
  for (int t = 0; t + 1 < T; ++t)
    lp.cols.push_back(Col{0, g.next(3) == 0 ? 1e30 : 5.0 + g.next(10), 0.5 + g.next(2), 'C'});
  for (int t = 0; t < T; ++t) lp.cols.push_back(Col{0, 1, 4.0 + g.next(20), 'B'});
  // Batches of 2 units bought in from outside, in one period.
  const int q = 3 * T - 1, q_at = g.next(T);
  lp.cols.push_back(Col{0, 2, 3.0 + g.next(8), 'I'});
  const int s0 = T, y0 = 2 * T - 1;
  for (int t = 0; t < T; ++t) {
    Row r{'E', 1.0 + g.next(7), {{t, 1}}};
    if (t == q_at) r.entries.push_back({q, 2});
    if (t > 0) r.entries.push_back({s0 + t - 1, 1});
    if (t + 1 < T) r.entries.push_back({s0 + t, -1});
    if (g.next(4) == 0) r.type = 'G';  // a period that may overproduce
    lp.rows.push_back(r);
  }
  for (int t = 0; t < T; ++t) lp.rows.push_back(Row{'L', 0, {{t, 1}, {y0 + t, -cap[t]}}});
  return lp;
}

TEST(AggregateRows, SeededLotSizingKeepsEveryFeasiblePoint) {
  int solved = 0, with_cuts = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Lp lp = seeded_lot_sizing(seed);
    double plain = 0.0;
    int plain_status = 0;
    {
      bnbtest::ModelHolder h;
      ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
      QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, 0);
      QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TOP, 0);
      QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TREE, 0);
      QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_HEULEVEL, 0);
      ASSERT_EQ(QVsolveMIP(h.get(), &plain_status), 0);
      QVgetInfo(h.get(), QV_DINFO_MIP_OBJ, &plain);
    }
    Recorder rec;
    bnbtest::ModelHolder h;
    ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, 0);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_HEULEVEL, 0);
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
    if (!rec.cuts.empty()) ++with_cuts;
    EXPECT_EQ(first_invalid(lp, rec), "");
  }
  EXPECT_GT(solved, 40);
  EXPECT_GT(with_cuts, 10);
}

// The same models at the point of their LP relaxation: the aggregation from
// every row, in both directions and in every mode, with every filed cut
// checked over the continuous part of every feasible integer assignment.
TEST(AggregateRows, SeededLotSizingRowsInEveryModeKeepEveryFeasiblePoint) {
  int filed = 0;
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    const Lp lp = seeded_lot_sizing(seed);
    Lp relaxed = lp;
    for (Col& c : relaxed.cols) c.type = 'C';
    std::vector<double> x(lp.cols.size());
    {
      bnbtest::ModelHolder h;
      ASSERT_EQ(bnbtest::load(h.get(), relaxed), 0);
      int status = 0;
      ASSERT_EQ(QVoptimize(h.get(), 0, &status), 0);
      if (status != QV_STATUS_OPTIMUM && status != QV_STATUS_GLOBAL_OPTIMUM) continue;
      QVgetPrimalSolution(h.get(), x.data());
    }
    const int T = static_cast<int>(lp.rows.size()) / 2;
    std::vector<std::pair<int32_t, int32_t>> links;
    for (int t = 0; t < T; ++t) links.push_back({t, 2 * T - 1 + t});
    for (int32_t mode = 0; mode <= 7; ++mode)
      for (int32_t v = 0; v < static_cast<int32_t>(lp.rows.size()); ++v)
        for (int32_t dir = 1; dir >= -1; dir -= 2) {
          SCOPED_TRACE("seed " + std::to_string(seed) + " mode " + std::to_string(mode) +
                       " row " + std::to_string(v) + " direction " + std::to_string(dir));
          AggSetup su(lp, x, links);
          su.lp_ = &lp;
          ASSERT_TRUE(su.t.ok);
          AggregationCall call = su.call(v, dir, mode, -1);
          call.restart = mode % 2;
          (void)su.run(call);
          EXPECT_TRUE(su.scratch_clean());
          EXPECT_EQ(first_invalid(lp, su.rec), "");
          filed += static_cast<int>(su.rec.cuts.size());
        }
  }
  EXPECT_GT(filed, 20);
}

}  // namespace
