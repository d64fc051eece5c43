// The probe of one column on small copies: which side cannot hold, the
// bounds both sides imply, the columns tied to a probed binary, and that
// nothing is taken from a pair of sides one of which cannot hold; the copy
// is checked against a recount after every probe.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mip_work.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bnbgraph.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mippre_edit.h"
#include "pnplib/mip/mippro.h"

namespace {

using presolvetest::Col;
using presolvetest::MipWork;
using presolvetest::WorkLp;

// The work areas of the pass for one copy.
struct Scratch {
  std::vector<double> dbl;
  std::vector<int32_t> ints;
  std::vector<uint8_t> bytes, state;
  std::vector<ProbeSubstitution> subs;
  ProbeWork pw{};

  explicit Scratch(MipWork& m) {
    BbLpData* lp = m.w.lp;
    const size_t n = static_cast<size_t>(lp->ncols) + 1, r = static_cast<size_t>(lp->nrows) + 1;
    dbl.assign(2 * r + 4 * n, 0.0);
    ints.assign(10 * n + 6 * r, 0);
    bytes.assign(n, 0);
    state.assign(PROBE_STATE_BYTES * n, 0);
    subs.resize(PROBE_SUBSTITUTION_CAP);
    double* ge = dbl.data();
    double* le = ge + r;
    pw.lower = le + r;
    pw.upper = pw.lower + n;
    pw.up_pairs = pw.upper + n;
    pw.ge_threshold = ge;
    pw.le_threshold = le;
    int32_t* q = ints.data();
    auto take = [&](size_t k) {
      int32_t* p = q;
      q += k;
      return p;
    };
    pw.list.mark = take(n);
    pw.list.entry = take(n + 1);
    pw.row_status = take(r);
    pw.up_cols = take(n);
    pw.row_list = take(2 * r);
    pw.impl_cols = take(n);
    pw.col_marks = take(n);
    pw.row_marks = take(r);
    pw.row_position = take(r);
    pw.partners = take(n);
    pw.temp = take(n + r);
    pw.impl_flags = bytes.data();
    pw.subs = subs.data();
    m.w.col_probe = state.data();
    int32_t status = 0;
    std::vector<int32_t> is(4 * (n + r), 0);
    std::vector<double> ds(4 * (n + r), 0.0);
    mippresl_classify_rows(&m.w, &m.params_, is.data(), ds.data(), &status);
    for (int32_t c = 0; c < lp->ncols; ++c) {
      pw.lower[c] = m.w.col_lower[c];
      pw.upper[c] = m.w.col_upper[c];
    }
    probe_row_slack_thresholds(lp, m.w.intdata, m.w.col_lower, m.w.col_upper, m.w.row_rhs, ge, le,
                               m.w.col_nrows);
  }
};

void expect_sound(MipWork& m, const char* name) {
  BbLpData* lp = m.w.lp;
  const BbIpData* ip = m.w.intdata;
  for (int32_t i = 0; i < lp->nrows; ++i)
    if ((lp->row_flags[i] & BB_ROW_STALE) != 0)
      bblpdata_recompute_row(lp, m.w.row_rhs, m.w.col_lower, m.w.col_upper, ip->col_to_int,
                             ip->int_lower, ip->int_upper, i, m.w.col_nrows);
  MippreCopyFault f{};
  EXPECT_EQ(mippre_check_copy(&m.w, &m.counts, &f), 1)
      << name << ": fault " << f.kind << " at " << f.index << "/" << f.other;
}

int probe(MipWork& m, Scratch& s, int32_t j, int32_t down, int32_t apply = 1) {
  const int32_t L = m.int_lower(j), U = m.int_upper(j);
  const ProbeSettings settings{0, apply, 0, 0x1FE, 0, 1000, 100};
  return probe_one_column(&m.w, &m.params_, &m.counts, &m.pw.record_, j, L, down + 1, U, down,
                          settings, &s.pw);
}

// Any result of a probe that kept both sides.
constexpr int kSome = 99;

// One binary probed: its result, the substitution record it leaves and the
// bounds of the other columns afterwards.
struct Case {
  const char* name;
  WorkLp lp;
  std::vector<int32_t> ints;
  int result;
  int32_t n_subs;
  double slope, constant;  // of the first record
  std::vector<std::pair<double, double>> bounds;  // of every column afterwards
  int apply = 1;  // 0: row strengthenings only mark the column
};

TEST(ProbeOneColumn, BinaryOutcomes) {
  const std::vector<Case> cases = {
      {"x0 = 1 breaks 2x0 + x1 <= 1: the down side is not needed",
       {1, "L", {1}, {Col{0, 0, 1, {{0, 2}}}, Col{0, 0, 1, {{0, 1}}}}},
       {0, 1}, -2, 0, 0, 0, {{0, 1}, {0, 1}}},
      {"x0 = 0 breaks x0 + x1 >= 2",
       {1, "G", {2}, {Col{0, 0, 1, {{0, 1}}}, Col{0, 0, 1, {{0, 1}}}}},
       {0, 1}, -1, 0, 0, 0, {{0, 1}, {0, 1}}},
      {"2x0 + y = 1 with y in [0.2, 0.8]: the up side fails first and alone",
       {1, "E", {1}, {Col{0, 0, 1, {{0, 2}}}, Col{0, 0.2, 0.8, {{0, 1}}}}},
       {0}, -2, 0, 0, 0, {{0, 1}, {0.2, 0.8}}},
      {"x1 follows x0: a record y = x (slope 1, constant 0)",
       {1, "LL", {0, 0}, {Col{0, 0, 1, {{0, 1}, {1, -1}}}, Col{0, 0, 1, {{0, -1}, {1, 1}}}}},
       {0, 1}, kSome, 1, 1, 0, {{0, 1}, {0, 1}}},
      {"x1 is the complement of x0: a record y = 1 - x (slope -1, constant -1)",
       {1, "LG", {1, 1}, {Col{0, 0, 1, {{0, 1}, {1, 1}}}, Col{0, 0, 1, {{0, 1}, {1, 1}}}}},
       {0, 1}, kSome, 1, -1, -1, {{0, 1}, {0, 1}}},
      {"y + 2x0 <= 7 and y - 2x0 <= 5: y <= 5 on both sides",
       {1, "LL", {7, 5}, {Col{0, 0, 1, {{0, 2}, {1, -2}}}, Col{0, 0, 7, {{0, 1}, {1, 1}}}}},
       {0}, kSome, 0, 0, 0, {{0, 1}, {0, 5}}, 0},
      {"x1 follows x0, but x1 = 0 breaks x1 + x2 >= 1: no record, x1 kept",
       {1, "LLG",
        {0, 0, 1},
        {Col{0, 0, 1, {{0, 1}, {1, -1}}}, Col{0, 0, 1, {{0, -1}, {1, 1}, {2, 1}}},
         Col{0, 0, 0, {{2, 1}}}}},
       {0, 1, 2}, -1, 0, 0, 0, {{0, 1}, {0, 1}, {0, 0}}},
      {"x1 = 5 x0 in [0, 5], but x1 = 0 breaks x1 + x2 >= 1: x1 kept as it is",
       {1, "LLG",
        {0, 0, 1},
        {Col{0, 0, 1, {{0, -5}, {1, 5}}}, Col{0, 0, 5, {{0, 1}, {1, -1}, {2, 1}}},
         Col{0, 0, 0, {{2, 1}}}}},
       {0, 1, 2}, -1, 0, 0, 0, {{0, 1}, {0, 5}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m(c.lp, c.ints);
    Scratch s(m);
    const int r = probe(m, s, 0, 0, c.apply);
    if (c.result == kSome) EXPECT_GE(r, 0);
    else EXPECT_EQ(r, c.result);
    EXPECT_EQ(s.pw.n_subs, c.n_subs);
    if (c.n_subs > 0) {
      EXPECT_EQ(s.pw.subs[0].binary, 0);
      EXPECT_EQ(s.pw.subs[0].dependent, 1);
      EXPECT_DOUBLE_EQ(s.pw.subs[0].slope, c.slope);
      EXPECT_DOUBLE_EQ(s.pw.subs[0].constant, c.constant);
      EXPECT_NE(s.state[PROBE_STATE_BYTES * 1] & PROBE_SUBSTITUTED, 0);
    } else {
      EXPECT_EQ(s.state[PROBE_STATE_BYTES * 1] & PROBE_SUBSTITUTED, 0);
    }
    for (size_t k = 0; k < c.bounds.size(); ++k) {
      EXPECT_GE(m.w.col_nrows[k], 0) << k;
      EXPECT_DOUBLE_EQ(m.w.col_lower[k], c.bounds[k].first) << k;
      EXPECT_DOUBLE_EQ(m.w.col_upper[k], c.bounds[k].second) << k;
      EXPECT_DOUBLE_EQ(s.pw.lower[k], c.bounds[k].first) << k;
      EXPECT_DOUBLE_EQ(s.pw.upper[k], c.bounds[k].second) << k;
    }
    // j's own bounds are never changed by the probe.
    EXPECT_EQ(m.int_lower(0), 0);
    EXPECT_EQ(m.int_upper(0), 1);
    expect_sound(m, c.name);
  }
}

// A general integer probed at 4 | 5: bounds both sides imply apply, no
// implication or record is kept.
TEST(ProbeOneColumn, GeneralIntegerKeepsNoImplications) {
  // x0 in [0, 10], binary x1: x1 <= x0 / 5 and x1 >= x0 / 10 - 0.4.
  const WorkLp lp{1, "LG", {0, -4}, {Col{0, 0, 10, {{0, -1}, {1, -1}}}, Col{0, 0, 1, {{0, 5}, {1, 10}}}}};
  MipWork m(lp, {0, 1});
  Scratch s(m);
  const int r = probe(m, s, 0, 4);
  EXPECT_GE(r, 0);
  EXPECT_EQ(s.pw.n_subs, 0);
  EXPECT_EQ(s.pw.n_impl, 0);
  expect_sound(m, "general integer");
}

// A down side whose conflict-graph fixings alone exceed the list limit runs
// no propagation round: its fixings are never applied, and everything is
// as before the probe.
TEST(ProbeOneColumn, FixingsBeyondTheListLimitLeaveTheCopyAsItWas) {
  const int32_t n = 121;
  WorkLp lp{1, "L", {200}, {}};
  std::vector<int32_t> ints;
  for (int32_t c = 0; c < n; ++c) {
    lp.cols.push_back(Col{0, 0, 1, {{0, 1}}});
    ints.push_back(c);
  }
  MipWork m(lp, ints);
  ConflictGraph* g = bnbgraph_create(n, 4 * n);
  ASSERT_NE(g, nullptr);
  // x0 = 0 rules out x_k = 0 for every other k: the down side lists 120
  // fixings at the upper bound.
  for (int32_t k = 1; k < n; ++k) bnbgraph_add_edge(g, n + 0, n + k, 1, 8 * n);
  m.w.graph = g;
  Scratch s(m);
  const std::vector<double> lower(m.w.col_lower, m.w.col_lower + n);
  const std::vector<double> upper(m.w.col_upper, m.w.col_upper + n);
  EXPECT_GE(probe(m, s, 0, 0), 0);
  for (int32_t c = 0; c < n; ++c) {
    EXPECT_EQ(m.w.col_lower[c], lower[c]) << c;
    EXPECT_EQ(m.w.col_upper[c], upper[c]) << c;
    EXPECT_EQ(s.pw.list.mark[c], 0) << c;
  }
  expect_sound(m, "graph fixings beyond the list limit");
  bnbgraph_free(&g);
  m.w.graph = nullptr;
}

// The implications of a probed binary land on the graph's literals when the
// graph has room for more columns than the copy holds.
TEST(ProbeOneColumn, EdgesUseTheGraphsColumnCount) {
  // x0 = 1 forces x1 = 1 (x0 <= x1) and x2 = 0 (x0 + x2 <= 1).
  const WorkLp lp{1,
                  "LL",
                  {0, 1},
                  {Col{0, 0, 1, {{0, 1}, {1, 1}}}, Col{0, 0, 1, {{0, -1}}}, Col{0, 0, 1, {{1, 1}}}}};
  MipWork m(lp, {0, 1, 2});
  const int32_t gn = 10;
  ConflictGraph* g = bnbgraph_create(gn, 40);
  ASSERT_NE(g, nullptr);
  m.w.graph = g;
  Scratch s(m);
  const ProbeSettings settings{0, 0, 0, 0x1FE, 0, 1000, 100};
  EXPECT_GE(probe_one_column(&m.w, &m.params_, &m.counts, &m.pw.record_, 0, 0, 1, 1, 0, settings,
                             &s.pw),
            0);
  ASSERT_GT(s.pw.n_impl, 0);
  std::vector<int32_t> row_state(8, 0), col_marks(8, 0), row_position(8, 0), row_list(8, 0);
  int32_t added = 0;
  probe_collect_results(&m.w, 0, s.pw.n_impl, 1e-10, s.pw.impl_cols, s.pw.impl_flags,
                        row_list.data(), row_state.data(), col_marks.data(), row_position.data(),
                        &m.counts, 0, &added, 0);
  // Every edge from x0 = 1 or x0 = 0 names a literal of a column of the copy.
  for (int32_t literal : {0, gn}) {
    int32_t first = -1;
    const int32_t* next = nullptr;
    const int32_t* target = nullptr;
    bnbgraph_get_adjacency(g, literal, &first, &next, &target);
    for (int32_t e = first; e >= 0; e = next[e]) {
      const int32_t col = target[e] < gn ? target[e] : target[e] - gn;
      EXPECT_LT(col, 3) << "edge " << literal << " - " << target[e];
    }
  }
  bnbgraph_free(&g);
  m.w.graph = nullptr;
}

}  // namespace
