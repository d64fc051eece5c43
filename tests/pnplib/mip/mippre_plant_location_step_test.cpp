// The plant-location step of the variable-bound pass on hand-made copies of
// two plant-location rows over binaries: each case gives the rows after
// the step, and every case checks that the rows admit exactly the 0-1
// points they admitted before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mip_work.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

using presolvetest::Col;
using presolvetest::live_row;
using presolvetest::MipWork;
using presolvetest::WorkLp;

struct PlantRowSpec {
  char type;
  double rhs;
  std::vector<double> a;  // over the binaries, in column order
};

bool holds(const PlantRowSpec& r, uint32_t point) {
  double act = 0.0;
  for (size_t j = 0; j < r.a.size(); ++j)
    if ((point >> j) & 1U) act += r.a[j];
  if (r.type == 'L') return act <= r.rhs + 1e-9;
  if (r.type == 'G') return act >= r.rhs - 1e-9;
  return std::fabs(act - r.rhs) <= 1e-9;
}

// The 0-1 points of the rows that differ between the two sets, as text.
std::string changed_points(const std::vector<PlantRowSpec>& before,
                           const std::vector<PlantRowSpec>& after, size_t n) {
  std::string out;
  for (uint32_t p = 0; p < (1U << n); ++p) {
    bool b = true, a = true;
    for (const PlantRowSpec& r : before) b = b && holds(r, p);
    for (const PlantRowSpec& r : after) a = a && holds(r, p);
    if (a != b) out += (b ? " lost " : " gained ") + std::to_string(p);
  }
  return out;
}

// A copy of the rows over n binaries, all rows read as plant-location rows.
std::unique_ptr<MipWork> plant_copy(const std::vector<PlantRowSpec>& rows, size_t n, std::string* types) {
  types->clear();
  std::vector<double> rhs;
  for (const PlantRowSpec& r : rows) {
    *types += r.type;
    rhs.push_back(r.rhs);
  }
  std::vector<Col> cols(n);
  std::vector<int32_t> ints;
  for (size_t j = 0; j < n; ++j) {
    cols[j] = Col{0, 0, 1, {}};
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].a[j] != 0.0) cols[j].e.push_back({static_cast<int>(i), rows[i].a[j]});
    ints.push_back(static_cast<int32_t>(j));
  }
  auto m = std::make_unique<MipWork>(WorkLp{1, types->c_str(), rhs, cols}, ints);
  for (size_t i = 0; i < rows.size(); ++i) m->pw.lp_.row_type[i] = RC_PLANTLOC;
  return m;
}

TEST(MipPlantLocationStep, RowPairsOverSharedColumns) {
  struct Case {
    std::string name;
    int32_t j;  // the column the step visits
    std::vector<PlantRowSpec> rows, after;
  };
  // Columns x1 .. x5 are 0 .. 4, the switch z is 5 and w is 6.
  const std::vector<Case> cases = {
      {"r2's big column x2 is a member of r1: r1 drops one, not the shared count less one",
       0,
       {{'L', 4, {1, 1, 1, 1, 0, 4, 0}}, {'L', 3, {1, 3, 0, 1, 1, 0, 0}}},
       {{'L', 3, {1, 1, 1, 1, 0, 3, 0}}, {'L', 3, {1, 3, 0, 1, 1, 0, 0}}}},
      {"the same with the rows swapped: r2 drops one",
       0,
       {{'L', 3, {1, 3, 0, 1, 1, 0, 0}}, {'L', 4, {1, 1, 1, 1, 0, 4, 0}}},
       {{'L', 3, {1, 3, 0, 1, 1, 0, 0}}, {'L', 3, {1, 1, 1, 1, 0, 3, 0}}}},
      {"down to a set row",
       0,
       {{'L', 2, {1, 1, 0, 0, 0, 2, 0}}, {'L', 3, {1, 3, 1, 1, 0, 0, 0}}},
       {{'L', 1, {1, 1, 0, 0, 0, 1, 0}}, {'L', 3, {1, 3, 1, 1, 0, 0, 0}}}},
      {"one big column, both pure: x1 + x2 + x3 + 3z <= 3 becomes x3 + z <= 1",
       5,
       {{'L', 3, {1, 1, 1, 0, 0, 3, 0}}, {'L', 3, {1, 1, 0, 1, 0, 3, 0}}},
       {{'L', 1, {0, 0, 1, 0, 0, 1, 0}}, {'L', 3, {1, 1, 0, 1, 0, 3, 0}}}},
      {"one big column, r1 not pure: r1 keeps its members, the pure r2 loses them",
       5,
       {{'L', 2, {1, 1, 1, 1, 0, 2, 0}}, {'L', 3, {1, 1, 0, 0, 1, 3, 0}}},
       {{'L', 2, {1, 1, 1, 1, 0, 2, 0}}, {'L', 1, {0, 0, 0, 0, 1, 1, 0}}}},
      {"one big column, neither pure: nothing",
       5,
       {{'L', 2, {1, 1, 1, 1, 0, 2, 0}}, {'L', 2, {1, 1, 0, 0, 1, 2, 0}}},
       {{'L', 2, {1, 1, 1, 1, 0, 2, 0}}, {'L', 2, {1, 1, 0, 0, 1, 2, 0}}}},
      {"complemented members in both rows",
       5,
       {{'L', 1, {-1, -1, 1, 0, 0, 3, 0}}, {'L', 1, {-1, -1, 0, 1, 0, 3, 0}}},
       {{'L', 1, {0, 0, 1, 0, 0, 1, 0}}, {'L', 1, {-1, -1, 0, 1, 0, 3, 0}}}},
      {"a complemented big column",
       5,
       {{'L', 0, {1, 1, 1, 0, 0, -3, 0}}, {'L', 0, {1, 1, 0, 1, 0, -3, 0}}},
       {{'L', 0, {0, 0, 1, 0, 0, -1, 0}}, {'L', 0, {1, 1, 0, 1, 0, -3, 0}}}},
      {">= rows",
       5,
       {{'G', -3, {-1, -1, -1, 0, 0, -3, 0}}, {'G', -3, {-1, -1, 0, -1, 0, -3, 0}}},
       {{'G', -1, {0, 0, -1, 0, 0, -1, 0}}, {'G', -3, {-1, -1, 0, -1, 0, -3, 0}}}},
      {"an equality is not rewritten but holds the shared members for the other row",
       5,
       {{'E', 3, {1, 1, 1, 0, 0, 3, 0}}, {'L', 3, {1, 1, 0, 1, 0, 3, 0}}},
       {{'E', 3, {1, 1, 1, 0, 0, 3, 0}}, {'L', 1, {0, 0, 0, 1, 0, 1, 0}}}},
      {"x1 with opposite literals in the rows: nothing",
       5,
       {{'L', 3, {1, 1, 1, 0, 0, 3, 0}}, {'L', 2, {-1, 1, 0, 1, 0, 3, 0}}},
       {{'L', 3, {1, 1, 1, 0, 0, 3, 0}}, {'L', 2, {-1, 1, 0, 1, 0, 3, 0}}}},
      {"only unit members shared, the big columns apart: nothing",
       0,
       {{'L', 3, {1, 1, 1, 0, 0, 3, 0}}, {'L', 3, {1, 1, 0, 1, 0, 0, 3}}},
       {{'L', 3, {1, 1, 1, 0, 0, 3, 0}}, {'L', 3, {1, 1, 0, 1, 0, 0, 3}}}},
      {"one shared column: nothing",
       5,
       {{'L', 2, {1, 1, 0, 0, 0, 2, 0}}, {'L', 2, {0, 0, 1, 1, 0, 2, 0}}},
       {{'L', 2, {1, 1, 0, 0, 0, 2, 0}}, {'L', 2, {0, 0, 1, 1, 0, 2, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t n = c.rows[0].a.size();
    std::string types;
    const auto pm = plant_copy(c.rows, n, &types);
    MipWork& m = *pm;
    std::vector<uint8_t> done(c.rows.size(), 0);
    bool changes = false;
    for (size_t i = 0; i < c.rows.size(); ++i) changes = changes || c.after[i].a != c.rows[i].a;
    EXPECT_EQ(mippre_plant_location_step(&m.w, &m.params_, c.j, done.data(), &m.counts),
              changes ? 2 : 0);
    std::vector<PlantRowSpec> got;
    for (size_t i = 0; i < c.rows.size(); ++i) {
      got.push_back({c.rows[i].type, m.w.row_rhs[i], live_row(m, static_cast<int32_t>(i))});
      EXPECT_EQ(got[i].a, c.after[i].a) << "row " << i;
      EXPECT_DOUBLE_EQ(got[i].rhs, c.after[i].rhs) << "row " << i;
      const bool rewritten = c.after[i].a != c.rows[i].a;
      EXPECT_EQ(done[i], rewritten ? 1 : 0) << "row " << i;
      if (rewritten) {
        EXPECT_EQ(m.pw.lp_.row_type[i], RC_KNAP) << "row " << i;
        EXPECT_EQ(m.pw.lp_.row_flags[i] & BB_ROW_STALE, BB_ROW_STALE) << "row " << i;
      }
    }
    EXPECT_EQ(changed_points(c.rows, got, n), "");
  }
}

// The routines on one row: x1 + x2 + x3 + 3z <= 3 loses the shared unit
// columns x1 and x2 (x3 + z <= 1), or, with two exclusive literals among its
// members, its big coefficient drops to 2 (x1 + x2 + x3 + 2z <= 2). A row
// that is not pure, or whose big column is another, is left alone.
TEST(MipPlantLocationStep, RowRoutines) {
  struct Case {
    std::string name;
    PlantRowSpec row;
    bool drop;  // else the coefficient reduction with c = 2
    int result;
    PlantRowSpec after;
  };
  const std::vector<Case> cases = {
      {"drop x1 and x2", {'L', 3, {1, 1, 1, 3}}, true, 1, {'L', 1, {0, 0, 1, 1}}},
      {"reduce", {'L', 3, {1, 1, 1, 3}}, false, 1, {'L', 2, {1, 1, 1, 2}}},
      {"drop from a row that is not pure", {'L', 2, {1, 1, 1, 2}}, true, 0, {'L', 2, {1, 1, 1, 2}}},
      {"reduce a row that is not pure", {'L', 2, {1, 1, 1, 2}}, false, 0, {'L', 2, {1, 1, 1, 2}}},
      {"drop with another big column", {'L', 3, {3, 1, 1, 1}}, true, 0, {'L', 3, {3, 1, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string types;
    const auto pm = plant_copy({c.row}, 4, &types);
    MipWork& m = *pm;
    const int32_t shared[2] = {0, 1};
    const int r = c.drop ? mippre_drop_shared_plant_columns(&m.w, 3, 0, shared, 2, &m.counts, 1e-9)
                         : mippre_reduce_plant_coefficient(&m.w, 0, 2, 1e-9);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(live_row(m, 0), c.after.a);
    EXPECT_DOUBLE_EQ(m.w.row_rhs[0], c.after.rhs);
  }
}

// Through the pass: with the GUB level bit the binary x1 of the rows
// x1 + x2 + x3 + x4 + 4z <= 4 and x1 + x4 + x5 + 3x2 <= 3 has them compared
// and the first row's big coefficient drops by one; without it nothing
// changes (the disaggregation step reads only the second row as switching
// its columns with x2, and the first alone with z).
TEST(MipPlantLocationStep, ThePassComparesTheRowsOfABinary) {
  for (int32_t level : {MIPPRE_LEVEL_GUB, 0}) {
    SCOPED_TRACE("level " + std::to_string(level));
    std::string types;
    const std::vector<PlantRowSpec> rows = {{'L', 4, {1, 1, 1, 1, 0, 4}},
                                            {'L', 3, {1, 3, 0, 1, 1, 0}}};
    const auto pm = plant_copy(rows, 6, &types);
    MipWork& m = *pm;
    m.w.level = level;
    const int r = mippre_variable_bound_pass(&m.w, &m.pw.record_, &m.params_, &m.counts);
    EXPECT_EQ(r, level == 0 ? 0 : 1);
    EXPECT_EQ(live_row(m, 0),
              level == 0 ? rows[0].a : (std::vector<double>{1, 1, 1, 1, 0, 3}));
    EXPECT_DOUBLE_EQ(m.w.row_rhs[0], level == 0 ? 4 : 3);
    EXPECT_EQ(live_row(m, 1), rows[1].a);
    // The column-wise copy holds the same value.
    const LMatrix* cm = m.pw.lp_.col_matrix;
    EXPECT_EQ(cm->start[6] - cm->start[5], 1);
    EXPECT_DOUBLE_EQ(cm->value[cm->start[5]], level == 0 ? 4 : 3);
  }
}

}  // namespace
