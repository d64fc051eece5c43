// Rewriting rows with bounds for the flow cuts: the usability codes, each
// kind of substitution with exact results, bound rows and links that must
// not be taken, and seeded rows whose rewritten forms hold at every point of
// a small model; the link substitution of aggregates; the slack
// substitution of cuts; and the one-row entry filing a valid cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_row_cut_entry.h"
#include "bnb/cuts/divbandb_row_rewrite.h"
#include "bnb/cuts/divbandb_substitute_slacks.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "cut_test_state.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using Entries = std::vector<std::pair<int32_t, double>>;

Entries sorted_entries(const int32_t* index, const double* coef, int32_t nnz) {
  Entries e;
  for (int32_t i = 0; i < nnz; ++i) e.push_back({index[i], coef[i]});
  std::sort(e.begin(), e.end());
  return e;
}

// Columns of the fixtures: x continuous [0, 10], y and z binaries, w
// continuous [0, 10].
const Col kX{0, 10, 0, 'C'};
const Col kXneg{-5, 10, 0, 'C'};
const Col kXfree{0, 1e30, 0, 'C'};
const Col kB{0, 1, 0, 'B'};

struct ClassifyCase {
  const char* name;
  std::vector<Col> cols;
  std::vector<Row> rows;           // bound rows; row_rhs is their right-hand side
  std::vector<int32_t> vub;        // upper link per column
  std::vector<int32_t> lvb;        // lower link per column
  std::vector<double> lvb_coef;
  int32_t dir;
  Entries row;
  double rhs;
  std::vector<double> x;
  int32_t variant;
  int want;
  Entries want_row;
  double want_rhs;
};

TEST(ClassifyRowForFlow, CodesAndRewrites) {
  const std::vector<Col> xyz = {kX, kB, kB, kX};
  const std::vector<int32_t> none = {0, 0, 0, 0};
  const std::vector<double> no_coef = {0, 0, 0, 0};
  const std::vector<double> at = {3, 0.5, 0.5, 2};
  const std::vector<ClassifyCase> cases = {
      {"needed upper bound infinite", {kXfree, kB, kB, kX}, {}, none, none, no_coef, 1,
       {{0, -1}, {1, 1}}, 0, at, 0, 2, {}, 0},
      {"needed upper bound infinite, direction -1", {kXfree, kB, kB, kX}, {}, none, none, no_coef,
       -1, {{0, 1}, {1, 1}}, 0, at, 0, 3, {}, 0},
      {"binaries only", xyz, {}, none, none, no_coef, 1, {{1, 1}, {2, 1}}, 1, at, 0, -1, {}, 0},
      {"violated without a slack", xyz, {}, none, none, no_coef, 1, {{0, 1}, {1, 1}}, 0.5,
       {1, 0.5, 0, 0}, 0, -1, {}, 0},
      {"nothing usable", xyz, {}, none, none, no_coef, 1, {{0, 1}, {3, 1}}, 12, at, 0, 2, {}, 0},
      // 2 y + x - w <= 4, x at its lower bound 0 goes, w inside stays.
      {"simple bounds", {{1, 10, 0, 'C'}, kB, kB, kX}, {}, none, none, no_coef, 1,
       {{1, 2}, {0, 1}, {3, -1}}, 4, {1, 0.5, 0, 2}, 0, 0, {{1, 2}, {3, -1}}, 3},
      // A continuous column w without links stands in each row below, so
      // that the rows are not all usable columns.
      // -x + z <= 0 with x <= 10 y.
      {"upper binary link", xyz, {}, {2, 0, 0, 0}, none, no_coef, 1, {{0, -1}, {2, 1}, {3, 1}}, 0, at, 0,
       0, {{1, -10}, {2, 1}, {3, 1}}, 0},
      {"upper link not active at the node", xyz, {}, {2, 0, 0, 0}, none, no_coef, 1,
       {{0, -1}, {2, 1}, {3, 1}}, 0, {3, 0.2, 0.5, 0}, 0, 0, {{2, 1}}, 10},
      // x <= 10 (1 - y).
      {"complemented upper link", xyz, {}, {2 + 4, 0, 0, 0}, none, no_coef, 1, {{0, -1}, {2, 1}, {3, 1}},
       0, {3, 0.5, 0.5, 0}, 0, 0, {{1, 10}, {2, 1}}, 10},
      // x + z + w <= 6 with x >= 4 y.
      {"lower binary link", xyz, {}, none, {2, 0, 0, 0}, {4, 0, 0, 0}, 1, {{0, 1}, {2, 1}, {3, 1}},
       6, at, 0, 0, {{1, 4}, {2, 1}, {3, 1}}, 6},
      // -x + z <= 0 through row 0: x - 10 y <= 0.
      {"bound row", xyz, {Row{'L', 0, {{0, 1}, {1, -10}}}}, {-1, 0, 0, 0}, none, no_coef, 1,
       {{0, -1}, {2, 1}, {3, 1}}, 0, at, 0, 0, {{1, -10}, {2, 1}, {3, 1}}, 0},
      // x - 10 y >= 0 bounds x from below only: x keeps its simple bound.
      {"bound row of the other sense", xyz, {Row{'G', 0, {{0, 1}, {1, -10}}}}, {-1, 0, 0, 0},
       none, no_coef, 1, {{0, -1}, {2, 1}, {3, 1}}, 0, at, 0, 0, {{2, 1}, {3, 1}}, 10},
      {"bound row with three columns", xyz, {Row{'L', 0, {{0, 1}, {1, -10}, {3, 1}}}},
       {-1, 0, 0, 0}, none, no_coef, 1, {{0, -1}, {2, 1}, {3, 1}}, 0, at, 0, 2, {}, 0},
      // x + z + w <= 10 with x <= 10 y: x >= 10 (y - 1).
      {"lower form", xyz, {}, {2, 0, 0, 0}, none, no_coef, 1, {{0, 1}, {2, 1}, {3, 1}}, 10,
       {9, 1, 0.5, 0}, 1, 0, {{1, 10}, {2, 1}}, 20},
      // x in [-5, 10]: x >= 10 (y - 1) fails at x = -5, y = 0; x goes to -5.
      {"lower form needs a column at least 0", {kXneg, kB, kB, kX}, {}, {2, 0, 0, 0}, none,
       no_coef, 1, {{0, 1}, {2, 1}, {3, 1}}, 10, {9, 1, 0.5, 0}, 1, 0, {{2, 1}}, 15},
      {"no lower form without variant 1", xyz, {}, {2, 0, 0, 0}, none, no_coef, 1,
       {{0, 1}, {2, 1}, {3, 1}}, 10, {9, 1, 0.5, 0}, 0, 0, {{2, 1}}, 10},
  };
  for (const ClassifyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    lp.cols = c.cols;
    lp.rows = c.rows;
    lp.rows.push_back(Row{'L', 100, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}});
    bnbtest::CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    CutWorkspace& ws = t.ws;
    const int32_t n = static_cast<int32_t>(c.cols.size());
    for (size_t r = 0; r < lp.rows.size(); ++r) ws.row_rhs[r] = lp.rows[r].rhs;
    for (int32_t j = 0; j < n; ++j) {
      ws.vub_link[j] = c.vub[j];
      ws.var_bound_link[j] = c.lvb[j];
      ws.var_bound_coef[j] = c.lvb_coef[j];
    }
    std::vector<int32_t> index, pos(n, 0);
    std::vector<double> coef;
    for (const auto& e : c.row) {
      index.push_back(e.first);
      coef.push_back(e.second);
    }
    int32_t nnz = static_cast<int32_t>(index.size());
    double rhs = c.rhs;
    EXPECT_EQ(divbandb_classify_row_for_flow(&t.s, &ws, &nnz, c.dir, index.data(), coef.data(),
                                             &rhs, c.x.data(), pos.data(), c.variant),
              c.want);
    EXPECT_EQ(pos, std::vector<int32_t>(n, 0));
    if (c.want == 0) {
      EXPECT_EQ(sorted_entries(index.data(), coef.data(), nnz), c.want_row);
      EXPECT_DOUBLE_EQ(rhs, c.want_rhs);
    } else if (c.want == 2 && nnz == 0) {
      EXPECT_EQ(rhs, 0.0);  // a bound row that did not fit clears the row
    } else {
      EXPECT_EQ(sorted_entries(index.data(), coef.data(), nnz), c.row);
      EXPECT_EQ(rhs, c.rhs);
    }
  }
}

// A seeded row over columns 0 .. n-1, coefficients -3 .. 3 (zeros left
// out); false when it came out empty.
bool seeded_row(bnbtest::CutLcg* g, int32_t n, std::vector<int32_t>* index,
                std::vector<double>* coef) {
  for (int32_t j = 0; j < n; ++j) {
    const int a = g->next(7) - 3;
    if (a == 0) continue;
    index->push_back(j);
    coef->push_back(a);
  }
  return !index->empty();
}

// Model: x in [0, 8] with x <= 8 y1 (row 0), w in [-2, 4] with w >= 2 y2
// (row 1, G) and the link through the row, z integer in [0, 3], y1 and y2
// binaries. Every point on a grid of the model that meets the seeded row
// must meet its rewritten forms (both variants, both directions), and the
// aggregate forms of the link substitution.
TEST(ClassifyRowForFlow, RewrittenRowsHoldAtEveryPoint) {
  Lp lp;
  lp.cols = {Col{0, 8, 0, 'C'}, kB, kB, Col{0, 3, 0, 'I'}, Col{-2, 4, 0, 'C'}};
  lp.rows = {Row{'L', 0, {{0, 1}, {1, -8}}}, Row{'G', 0, {{4, 1}, {2, -2}}}};
  bnbtest::CutTestState t(lp);
  ASSERT_TRUE(t.ok);
  CutWorkspace& ws = t.ws;
  ws.row_rhs[0] = 0;
  ws.row_rhs[1] = 0;
  // The model's points.
  std::vector<std::vector<double>> points;
  for (int y1 = 0; y1 <= 1; ++y1)
    for (int y2 = 0; y2 <= 1; ++y2)
      for (int z = 0; z <= 3; ++z)
        for (int xi = 0; xi <= 16; ++xi)
          for (int wi = 0; wi <= 12; ++wi) {
            const double x = xi * 0.5, w = -2 + wi * 0.5;
            if (x > 8.0 * y1 || w < 2.0 * y2) continue;
            points.push_back({x, double(y1), double(y2), double(z), w});
          }
  bnbtest::CutLcg g{12345};
  int rewritten = 0, substituted = 0;
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    // Links: binary or through the rows.
    const bool by_row = g.next(2) == 0;
    ws.vub_link[0] = by_row ? -1 : 2;
    ws.var_bound_link[4] = by_row ? -2 : 3;
    ws.var_bound_coef[4] = 2;
    std::vector<int32_t> index0;
    std::vector<double> coef0;
    if (!seeded_row(&g, 5, &index0, &coef0)) continue;
    const double rhs0 = g.next(13) - 4;
    std::vector<double> xs = {g.next(17) * 0.5, g.next(11) / 10.0, g.next(11) / 10.0,
                              double(g.next(4)), -2 + g.next(13) * 0.5};
    for (int32_t dir : {1, -1}) {
      auto holds = [&](const std::vector<double>& p, const int32_t* idx, const double* cf,
                       int32_t k, double b) {
        double act = 0;
        for (int32_t i = 0; i < k; ++i) act += cf[i] * p[idx[i]];
        return dir * act <= dir * b + 1e-9;
      };
      for (int32_t variant = 0; variant <= 1; ++variant) {
        std::vector<int32_t> index = index0, pos(5, 0);
        std::vector<double> coef = coef0;
        int32_t nnz = static_cast<int32_t>(index.size());
        double rhs = rhs0;
        const int code = divbandb_classify_row_for_flow(&t.s, &ws, &nnz, dir, index.data(),
                                                        coef.data(), &rhs, xs.data(), pos.data(),
                                                        variant);
        if (code != 0) continue;
        ++rewritten;
        for (const auto& p : points)
          if (holds(p, index0.data(), coef0.data(), static_cast<int32_t>(index0.size()), rhs0)) {
            ASSERT_TRUE(holds(p, index.data(), coef.data(), nnz, rhs)) << "variant " << variant;
          }
      }
      for (int32_t tight = 0; tight <= 1; ++tight) {
        std::vector<int32_t> index = index0, pos(5, 0);
        std::vector<double> coef = coef0;
        index.resize(10);
        coef.resize(10);
        int32_t nnz = static_cast<int32_t>(index0.size());
        for (int32_t i = 0; i < nnz; ++i) pos[index[i]] = i + 1;
        double rhs = rhs0;
        if (divbandb_path_substitute_links(&t.s, &ws, xs.data(), dir, &nnz, index.data(),
                                           coef.data(), &rhs, pos.data(), 10, tight) == 0)
          continue;
        ++substituted;
        for (const auto& p : points)
          if (holds(p, index0.data(), coef0.data(), static_cast<int32_t>(index0.size()), rhs0)) {
            ASSERT_TRUE(holds(p, index.data(), coef.data(), nnz, rhs)) << "tight " << tight;
          }
      }
    }
  }
  EXPECT_GT(rewritten, 100);
  EXPECT_GT(substituted, 20);
}

// The aggregation runs the second rewrite only where the variants may
// differ: on seeded rows over columns with every kind of link, a fixed
// column and one below 0, whenever divbandb_flow_variants_differ says no,
// both variants give the same code, row and right-hand side bit for bit;
// and some rows do differ.
TEST(ClassifyRowForFlow, VariantsDifferOnlyWhereSaid) {
  Lp lp;
  // x0 [0, 8], x1 [-3, 6], x2 [0, 5], x3 [2, 2] fixed, x4 [0, 1e30];
  // binaries y5, y6; z7 integer [0, 4].
  lp.cols = {Col{0, 8, 0, 'C'}, Col{-3, 6, 0, 'C'}, Col{0, 5, 0, 'C'}, Col{2, 2, 0, 'C'},
             Col{0, 1e30, 0, 'C'}, kB, kB, Col{0, 4, 0, 'I'}};
  lp.rows = {Row{'L', 0, {{0, 1}, {5, -8}}}, Row{'G', 0, {{2, 1}, {6, -2}}}};
  bnbtest::CutTestState t(lp);
  ASSERT_TRUE(t.ok);
  CutWorkspace& ws = t.ws;
  ws.row_rhs[0] = 0;
  ws.row_rhs[1] = 0;
  const int32_t n = 8;
  bnbtest::CutLcg g{2027};
  int differing = 0, skipped = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    SCOPED_TRACE(trial);
    // Links of the continuous columns: none, an upper binary (plain or
    // complemented), a lower binary, a bound row, or both sides.
    for (int32_t j = 0; j < 5; ++j) {
      ws.vub_link[j] = ws.var_bound_link[j] = 0;
      ws.var_bound_coef[j] = 0;
      switch (g.next(6)) {
        case 1: ws.vub_link[j] = 6; break;
        case 2: ws.vub_link[j] = 6 + n; break;
        case 3: ws.var_bound_link[j] = 7; ws.var_bound_coef[j] = 2; break;
        case 4: ws.vub_link[j] = -1; break;
        case 5: ws.vub_link[j] = 7; ws.var_bound_link[j] = -2; break;
        default: break;
      }
    }
    std::vector<int32_t> index0;
    std::vector<double> coef0;
    if (!seeded_row(&g, n, &index0, &coef0)) continue;
    const double rhs0 = g.next(13) - 4;
    std::vector<double> xs = {g.next(17) * 0.5, -3 + g.next(19) * 0.5, g.next(11) * 0.5, 2,
                              g.next(9) * 1.0, g.next(3) / 2.0, g.next(3) / 2.0,
                              double(g.next(5))};
    for (int32_t dir : {1, -1}) {
      struct Out {
        int code;
        std::vector<int32_t> index;
        std::vector<double> coef;
        double rhs;
      };
      Out out[2];
      for (int32_t variant = 0; variant <= 1; ++variant) {
        std::vector<int32_t> index = index0, pos(n, 0);
        std::vector<double> coef = coef0;
        int32_t nnz = static_cast<int32_t>(index.size());
        double rhs = rhs0;
        out[variant].code = divbandb_classify_row_for_flow(&t.s, &ws, &nnz, dir, index.data(),
                                                           coef.data(), &rhs, xs.data(),
                                                           pos.data(), variant);
        index.resize(static_cast<size_t>(nnz));
        coef.resize(static_cast<size_t>(nnz));
        out[variant].index = index;
        out[variant].coef = coef;
        out[variant].rhs = rhs;
      }
      // Bit for bit: an empty row has no data to compare.
      const bool same_coefs =
          out[0].coef.size() == out[1].coef.size() &&
          (out[0].coef.empty() || std::memcmp(out[0].coef.data(), out[1].coef.data(),
                                              sizeof(double) * out[0].coef.size()) == 0);
      const bool same = out[0].code == out[1].code && out[0].index == out[1].index &&
                        same_coefs && std::memcmp(&out[0].rhs, &out[1].rhs, sizeof(double)) == 0;
      const bool differ = divbandb_flow_variants_differ(
          &t.s, &ws, static_cast<int32_t>(index0.size()), dir, index0.data(), coef0.data());
      if (!differ) {
        ++skipped;
        EXPECT_TRUE(same) << "direction " << dir;
      }
      if (!same) ++differing;
    }
  }
  EXPECT_GT(skipped, 200);
  EXPECT_GT(differing, 20);
}

struct LinkCase {
  const char* name;
  std::vector<Row> rows;
  int32_t vub, lvb;
  int32_t dir;
  Entries row;
  double rhs;
  std::vector<double> x;
  int32_t tight;
  std::vector<int32_t> pos;  // initial map beyond the row's own entries (-1 eliminated)
  int32_t want;
  Entries want_row;
  double want_rhs;
};

// Columns: x continuous [0, 10], y and z binaries, w continuous [0, 10].
TEST(SubstituteLinks, Aggregates) {
  const std::vector<LinkCase> cases = {
      // -x + z <= 0, x <= 10 y: y enters.
      {"binary upper link", {}, 2, 0, 1, {{0, -1}, {2, 1}}, 0, {3, 0.5, 0, 0}, 0, {0, 0, 0, 0}, 1,
       {{0, 0}, {1, -10}, {2, 1}}, 0},
      {"binary link not active at the node, tight", {}, 2, 0, 1, {{0, -1}, {2, 1}}, 0,
       {3, 0.5, 0, 0}, 1, {0, 0, 0, 0}, 0, {{0, -1}, {2, 1}}, 0},
      {"complemented link", {}, 2 + 4, 0, 1, {{0, -1}, {2, 1}}, 0, {3, 0.5, 0, 0}, 0,
       {0, 0, 0, 0}, 1, {{0, 0}, {1, 10}, {2, 1}}, 10},
      // x - 10 y = 0 at the node (x 3, y 0.3).
      {"bound row tight at the node", {Row{'L', 0, {{0, 1}, {1, -10}}}}, -1, 0, 1,
       {{0, -1}, {2, 1}}, 0, {3, 0.3, 0, 0}, 0, {0, 0, 0, 0}, 1, {{0, 0}, {1, -10}, {2, 1}}, 0},
      {"bound row slack at the node", {Row{'L', 0, {{0, 1}, {1, -10}}}}, -1, 0, 1,
       {{0, -1}, {2, 1}}, 0, {3, 0.5, 0, 0}, 0, {0, 0, 0, 0}, 0, {{0, -1}, {2, 1}}, 0},
      {"bound row of the other sense", {Row{'G', 0, {{0, 1}, {1, -10}}}}, -1, 0, 1,
       {{0, -1}, {2, 1}}, 0, {3, 0.3, 0, 0}, 0, {0, 0, 0, 0}, 0, {{0, -1}, {2, 1}}, 0},
      {"eliminated partner", {Row{'L', 0, {{0, 1}, {1, -10}}}}, -1, 0, 1, {{0, -1}, {2, 1}}, 0,
       {3, 0.3, 0, 0}, 0, {0, -1, 0, 0}, 0, {{0, -1}, {2, 1}}, 0},
      {"pool cut slack stops it", {}, 2, 0, 1, {{0, -1}, {2, 1}, {4 + 1 + 3, 1}}, 0,
       {3, 0.5, 0, 0}, 0, {0, 0, 0, 0}, 0, {{0, -1}, {2, 1}, {8, 1}}, 0},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    lp.cols = {kX, kB, kB, kX};
    lp.rows = c.rows;
    lp.rows.push_back(Row{'L', 100, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}});
    bnbtest::CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    CutWorkspace& ws = t.ws;
    for (size_t r = 0; r < lp.rows.size(); ++r) ws.row_rhs[r] = lp.rows[r].rhs;
    ws.vub_link[0] = c.vub;
    ws.var_bound_link[0] = c.lvb;
    std::vector<int32_t> index(10), pos = c.pos;
    std::vector<double> coef(10);
    int32_t nnz = 0;
    for (const auto& e : c.row) {
      index[nnz] = e.first;
      coef[nnz] = e.second;
      if (e.first < 4) pos[e.first] = nnz + 1;
      ++nnz;
    }
    double rhs = c.rhs;
    const int32_t twin = divbandb_aggregate_substitute_links(
        &t.s, &ws, c.x.data(), c.dir, &nnz, index.data(), coef.data(), &rhs, pos.data(), 10);
    if (c.tight == 0) {
      EXPECT_EQ(twin, c.want) << "the aggregation's form";
    }
    // The flow paths' form with the case's tight flag, on a fresh copy.
    nnz = 0;
    pos = c.pos;
    for (const auto& e : c.row) {
      index[nnz] = e.first;
      coef[nnz] = e.second;
      if (e.first < 4) pos[e.first] = nnz + 1;
      ++nnz;
    }
    rhs = c.rhs;
    EXPECT_EQ(divbandb_path_substitute_links(&t.s, &ws, c.x.data(), c.dir, &nnz, index.data(),
                                             coef.data(), &rhs, pos.data(), 10, c.tight),
              c.want);
    EXPECT_EQ(sorted_entries(index.data(), coef.data(), nnz), c.want_row);
    EXPECT_DOUBLE_EQ(rhs, c.want_rhs);
    if (c.want > 0) {
      EXPECT_EQ(pos[0], -1);
    }
  }
}

// Slacks of a cut leave by their rows: row 0 x0 + x2 <= 3, row 1
// x1 + x2 >= 1, row 2 x0 + x1 = 1, columns continuous in [0, 10] (so that
// the finisher keeps the coefficients), and a binary column 3. Slack
// indices 4 + r.
TEST(SubstituteSlacks, SlacksLeaveByTheirRows) {
  struct SlackCase {
    const char* name;
    Entries cut;
    double rhs;
    int32_t capacity;
    int want;
    Entries want_cut;
    double want_rhs;
  };
  const std::vector<SlackCase> cases = {
      {"loosening slack dropped", {{0, 1}, {1, 1}, {4, 2}}, 4, 8, 1, {{0, 1}, {1, 1}}, 4},
      // s0 = 3 - x0 - x2.
      {"tightening slack replaced", {{4, -2}, {1, 1}, {0, 1}}, 4, 8, 1,
       {{0, 3}, {1, 1}, {2, 2}}, 10},
      // s1 = x1 + x2 - 1.
      {"slack of a >= row", {{0, 1}, {5, -1}}, 2, 8, 1, {{0, 1}, {1, -1}, {2, -1}}, 1},
      {"slack of an equality", {{0, 1}, {6, -5}}, 2, 8, 1, {{0, 1}}, 2},
      {"no room for the row", {{1, 1}, {4, -2}}, 4, 2, 0, {}, 0},
  };
  Lp lp;
  lp.cols = {kX, kX, kX, kB};  // the binary keeps the search state whole
  lp.rows = {Row{'L', 3, {{0, 1}, {2, 1}}}, Row{'G', 1, {{1, 1}, {2, 1}}},
             Row{'E', 1, {{0, 1}, {1, 1}}}};
  bnbtest::CutTestState t(lp);
  ASSERT_TRUE(t.ok);
  for (int r = 0; r < 3; ++r) t.ws.row_rhs[r] = lp.rows[r].rhs;
  for (const SlackCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> index(c.capacity), pos(4, 0);
    std::vector<double> coef(c.capacity);
    int32_t nnz = 0;
    for (const auto& e : c.cut) {
      index[nnz] = e.first;
      coef[nnz++] = e.second;
    }
    double rhs = c.rhs;
    EXPECT_EQ(divbandb_substitute_slacks(&t.s, &t.ws, &nnz, index.data(), coef.data(), &rhs, 1,
                                         c.capacity, pos.data()),
              c.want);
    EXPECT_EQ(pos, std::vector<int32_t>(4, 0));
    if (c.want == 0) continue;
    Entries got;
    for (int32_t i = 0; i < nnz; ++i) got.push_back({index[i], coef[i]});
    EXPECT_EQ(got, c.want_cut);  // ascending columns
    EXPECT_DOUBLE_EQ(rhs, c.want_rhs);
  }
}

struct FiledCuts {
  std::vector<std::vector<double>> points;
  int cuts = 0;
  int bad = 0;
};
void check_cut(void* user, const char*, int32_t sense, double rhs, int32_t nnz,
               const int32_t* index, const double* value) {
  FiledCuts* f = static_cast<FiledCuts*>(user);
  ++f->cuts;
  for (const auto& p : f->points) {
    double act = 0;
    for (int32_t e = 0; e < nnz; ++e) act += value[e] * p[index[e]];
    if (sense > 0 ? act > rhs + 1e-9 : act < rhs - 1e-9) ++f->bad;
  }
}
void ignore_bound(void*, int32_t, int32_t, double) {}

// The one-row entry on 5 x1 + 5 x2 + 5 x3 <= 12 at (0.8, 0.8, 0.8): filed
// (2) and valid at every binary point; only reported (1) without the add
// flag; nothing with a first scratch of 2k entries.
TEST(SeparateRowFlowAndInteger, FilesAValidCut) {
  struct EntryCase {
    const char* name;
    int32_t scratch1;
    int32_t add;
    int want;
    int want_cuts;
  };
  const std::vector<EntryCase> cases = {
      {"filed", 400, 1, 2, 1},
      {"reported only", 400, 0, 1, 0},
      {"first scratch too short", 6, 1, -1, 0},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    lp.cols = std::vector<Col>(3, kB);
    lp.rows = {Row{'L', 12, {{0, 5}, {1, 5}, {2, 5}}}};
    bnbtest::CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    t.ws.row_rhs[0] = 12;
    FiledCuts filed;
    for (int mask = 0; mask < 8; ++mask)
      if (__builtin_popcount(mask) <= 2)
        filed.points.push_back({double(mask & 1), double((mask >> 1) & 1), double(mask >> 2)});
    const CutAuditHook hook{check_cut, ignore_bound, &filed};
    divbandb_set_audit_hook(&hook);
    std::vector<int32_t> cols = {0, 1, 2}, slot_index(50), iscratch(400, 0);
    std::vector<double> coefs = {5, 5, 5}, slot_value(50), scratch1(c.scratch1), scratch2(50);
    std::vector<double> x = {0.8, 0.8, 0.8};
    std::vector<double> slacks = {0.0};
    BestCutSlot slot{};
    slot.index = slot_index.data();
    slot.value = slot_value.data();
    slot.capacity = 50;
    int32_t count = 0;
    const int got = divbandb_separate_row_flow_and_integer(
        &t.s, &t.ws, 1, 12, 3, cols.data(), coefs.data(), x.data(), slacks.data(),
        scratch1.data(), c.scratch1, scratch2.data(), 50, iscratch.data(), 400, 0, 0.01, 22526,
        100, &count, nullptr, &slot, c.add, 0);
    divbandb_set_audit_hook(nullptr);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(filed.cuts, c.want_cuts);
    EXPECT_EQ(filed.bad, 0);
    EXPECT_EQ(std::vector<int32_t>(iscratch.begin(), iscratch.begin() + 3),
              std::vector<int32_t>(3, 0));
    EXPECT_EQ(x, (std::vector<double>{0.8, 0.8, 0.8}));
  }
}

}  // namespace
