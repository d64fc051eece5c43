// Collection of variable bounds: the switch rows' plain and complemented
// links, the tie rule between two bounding binaries, links dropped with a
// fixed binary, and seeded rows of every bounding class whose links hold at
// every point of a small model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bnb/cuts/divbandb_row_rewrite.h"
#include "bnb/cuts/divbandb_variable_bounds.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "cut_test_state.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

const Col kX{0, 10, 0, 'C'};
const Col kB{0, 1, 0, 'B'};

// Columns: x continuous [0, 10], y1, y2 binaries.
TEST(CollectVariableBounds, SwitchRowsAndTies) {
  struct VbCase {
    const char* name;
    std::vector<Row> rows;
    std::vector<uint8_t> classes;
    std::vector<double> x;
    std::vector<double> y_upper;  // upper bounds of y1, y2 (0 fixes)
    int32_t start_link;
    int32_t want_vub;
  };
  const std::vector<VbCase> cases = {
      {"x - 10 y1 <= 0", {Row{'L', 0, {{0, 1}, {1, -10}}}}, {RC_SWITCH}, {3, 0.5, 0}, {1, 1}, 0,
       2},
      {"x + 10 y1 <= 10", {Row{'L', 10, {{0, 1}, {1, 10}}}}, {RC_SWITCH}, {3, 0.5, 0}, {1, 1}, 0,
       2 + 3},
      {"a link on a fixed binary goes", {}, {}, {3, 0.5, 0}, {0, 1}, 2, 0},
      // Tie rule over two disaggregation rows x <= y1 style (x - 10 y <= 0).
      {"nearly 0 replaced by 0.4",
       {Row{'L', 0, {{1, -10}, {0, 1}}}, Row{'L', 0, {{2, -10}, {0, 1}}}},
       {RC_DISAGG_EXACT, RC_DISAGG_EXACT}, {3, 0.0005, 0.4}, {1, 1}, 0, 3},
      {"0.4 replaced by 0.2",
       {Row{'L', 0, {{1, -10}, {0, 1}}}, Row{'L', 0, {{2, -10}, {0, 1}}}},
       {RC_DISAGG_EXACT, RC_DISAGG_EXACT}, {3, 0.4, 0.2}, {1, 1}, 0, 3},
      {"0.4 kept against 0.0005",
       {Row{'L', 0, {{1, -10}, {0, 1}}}, Row{'L', 0, {{2, -10}, {0, 1}}}},
       {RC_DISAGG_EXACT, RC_DISAGG_EXACT}, {3, 0.4, 0.0005}, {1, 1}, 0, 2},
  };
  for (const VbCase& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    lp.cols = {kX, Col{0, c.y_upper[0], 0, 'I'}, Col{0, c.y_upper[1], 0, 'I'}};
    lp.rows = c.rows;
    lp.rows.push_back(Row{'L', 100, {{0, 1}, {1, 1}, {2, 1}}});
    bnbtest::CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    for (size_t r = 0; r < lp.rows.size(); ++r) {
      t.ws.row_rhs[r] = lp.rows[r].rhs;
      t.s.lp.row_type[r] = r < c.classes.size() ? c.classes[r] : static_cast<uint8_t>(RC_MIXED);
    }
    t.ws.vub_link[0] = c.start_link;
    t.ws.vub_link[2] = 2;  // a binary never keeps a link
    t.ws.var_bound_link[0] = 0;
    divbandb_collect_variable_bounds(&t.s, &t.ws, c.x.data());
    EXPECT_EQ(t.ws.vub_link[0], c.want_vub);
    EXPECT_EQ(t.ws.vub_link[2], 0);
  }
}

// Seeded rows over x1 in [0, 6], x2 in [-2, 4] (continuous), z integer in
// [0, 2] and binaries y1, y2, each given one of the bounding classes:
// whatever the row, every link collected holds at every point of the grid
// that meets the rows.
TEST(CollectVariableBounds, LinksHoldAtEveryPoint) {
  const std::vector<uint8_t> classes = {RC_SWITCH, RC_INT_CONT, RC_DISAGG_EXACT,
                                        RC_BIN_MIN_TIGHT, RC_DISAGG_LOOSE};
  bnbtest::CutLcg g{2024};
  int links = 0;
  for (int trial = 0; trial < 800; ++trial) {
    SCOPED_TRACE(trial);
    Lp lp;
    lp.cols = {Col{0, 6, 0, 'C'}, Col{-2, 4, 0, 'C'}, Col{0, 2, 0, 'I'}, kB, kB};
    const int nrows = 1 + g.next(2);
    for (int r = 0; r < nrows; ++r) {
      Row row{"LGE"[g.next(3)], 0.0, {}};
      const int len = 2 + g.next(2);
      std::vector<int> pick = {0, 1, 2, 3, 4};
      for (int k = 0; k < len; ++k) {
        const int at = k + g.next(5 - k);
        std::swap(pick[k], pick[at]);
        int a = g.next(13) - 6;
        if (a == 0) a = 1;
        row.entries.push_back({pick[k], double(a)});
      }
      row.rhs = g.next(2) == 0 ? 0.0 : row.entries[g.next(len)].second;
      lp.rows.push_back(row);
    }
    std::vector<uint8_t> row_class;
    for (int r = 0; r < nrows; ++r) row_class.push_back(classes[g.next(5)]);
    bnbtest::CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    for (int r = 0; r < nrows; ++r) {
      t.ws.row_rhs[r] = lp.rows[r].rhs;
      t.s.lp.row_type[r] = row_class[r];
    }
    const std::vector<double> xs = {g.next(13) * 0.5, -2 + g.next(13) * 0.5, double(g.next(3)),
                                    g.next(11) / 10.0, g.next(11) / 10.0};
    for (int32_t j = 0; j < 5; ++j) t.ws.vub_link[j] = t.ws.var_bound_link[j] = 0;
    divbandb_collect_variable_bounds(&t.s, &t.ws, xs.data());
    // The model's points.
    for (int a = 0; a <= 12; ++a)
      for (int b = 0; b <= 12; ++b)
        for (int z = 0; z <= 2; ++z)
          for (int y = 0; y < 4; ++y) {
            const std::vector<double> p = {a * 0.5, -2 + b * 0.5, double(z), double(y & 1),
                                           double(y >> 1)};
            bool feasible = true;
            for (const Row& row : lp.rows) {
              double act = 0;
              for (const auto& e : row.entries) act += e.second * p[e.first];
              if (row.type == 'L' ? act > row.rhs + 1e-9
                                  : row.type == 'G' ? act < row.rhs - 1e-9
                                                    : std::fabs(act - row.rhs) > 1e-9)
                feasible = false;
            }
            if (!feasible) continue;
            for (int32_t j = 0; j < 5; ++j) {
              const int32_t ku = t.ws.vub_link[j], kl = t.ws.var_bound_link[j];
              auto yv = [&](int32_t k) { return k - 1 >= 5 ? 1.0 - p[k - 6] : p[k - 1]; };
              if (ku > 0) {
                ASSERT_LE(p[j], t.ws.upper[j] * yv(ku) + 1e-9) << "upper link of " << j;
              }
              if (kl > 0) {
                ASSERT_GE(p[j], t.ws.var_bound_coef[j] * yv(kl) - 1e-9) << "lower link of " << j;
              }
            }
          }
    for (int32_t j = 0; j < 5; ++j) {
      // A link through a row must be on the side the row bounds.
      for (int side = 0; side < 2; ++side) {
        const int32_t k = side == 0 ? t.ws.vub_link[j] : t.ws.var_bound_link[j];
        if (k >= 0) continue;
        double alpha = 0;
        for (const auto& e : lp.rows[-k - 1].entries)
          if (e.first == j) alpha += e.second;
        EXPECT_TRUE(divbandb_row_bounds_column(&t.s, -k - 1, alpha, side == 0 ? 1 : 0))
            << "row link of " << j;
      }
      links += (t.ws.vub_link[j] != 0) + (t.ws.var_bound_link[j] != 0);
    }
  }
  EXPECT_GT(links, 50);
}

}  // namespace
