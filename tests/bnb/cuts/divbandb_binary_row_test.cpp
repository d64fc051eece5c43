// Binary-row and plant-location pair cuts: the pairs and bounds of small
// rows, the rows that give nothing, and every cut and bound checked against
// every binary point of seeded rows and, through whole solves, of seeded
// plant-location models.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_binary_row.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "cut_audit.h"
#include "clib/base/model.h"
#include "quorv.h"
#include "cut_test_state.h"

namespace {

using bnbtest::Col;
using bnbtest::CutLcg;
using bnbtest::CutTestState;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

// Each test builds a model of binaries, calls a separator directly or runs a whole solve, and
// compares what comes out with hand-worked pairs or enumerated points. Cuts arrive through an
// audit hook that copies them into a record, while proposed bounds are read from the slot passed
// to the binary-row routine. Column flags live in the solver state and persist between calls on
// the same fixture, so a pair filed by one routine can suppress a pair in the next. Seeded tests
// also require a minimum number of hits, so they can't pass by finding nothing.
const Col BIN{0, 1, 0, 'B'};

// An owned copy of one cut, meaning value·x <= rhs when sense is +1. It doubles as the expected
// result in the case tables, so entry order matters when index and value are compared.
struct Cut {
  std::string tag;
  int32_t sense;
  double rhs;
  std::vector<int32_t> index;
  std::vector<double> value;
};

struct Filed {
  std::vector<Cut> cuts;
  int bounds = 0;
};

// The arrays are copied out by nnz, so a recorded cut stays readable after the separator returns
// and reuses its buffers.
void keep_cut(void* user, const char* tag, int32_t sense, double rhs, int32_t nnz,
              const int32_t* index, const double* value) {
  static_cast<Filed*>(user)->cuts.push_back(
      {tag, sense, rhs, {index, index + nnz}, {value, value + nnz}});
}
void keep_bound(void* user, int32_t, int32_t, double) { ++static_cast<Filed*>(user)->bounds; }

// Limits the hook to one separator call. The hook is installed by the address of this object's own
// member and cleared in the destructor, so it can't outlast the record it points to, even on an
// early return.
struct HookScope {
  CutAuditHook hook;
  explicit HookScope(Filed* f) : hook{keep_cut, keep_bound, f} { divbandb_set_audit_hook(&hook); }
  ~HookScope() { divbandb_set_audit_hook(nullptr); }
};

// One row over n binaries, separated at x by one of the two routines.
struct RowRun {
  // The state, the record and the slot last as long as the fixture, so flags, cuts and bounds
  // accumulate when both routines are run on it.
  CutTestState t;
  Filed filed;
  BestCutSlot slot{};
  std::vector<int32_t> scratch;
  std::vector<uint8_t> marks;
  int32_t count = 0;
  int rc = 0;
  explicit RowRun(const Lp& lp) : t(lp) {
    scratch.assign(64, 0);
    marks.assign(lp.rows.size(), 0);
  }
  // Sets the bit a separator leaves on the columns of a pair it has filed, keeping the other bits.
  // The cast is needed because the OR is computed as int.
  void flag(int32_t j) { t.s.lp.col_flags[j] = static_cast<int16_t>(t.s.lp.col_flags[j] | 0x1000); }
  int binary_row(const Row& r, const std::vector<double>& x, double v) {
    HookScope scope(&filed);
    std::vector<int32_t> cols;
    std::vector<double> coefs;
    for (const auto& e : r.entries) {
      cols.push_back(e.first);
      coefs.push_back(e.second);
    }
    // The coefficients and right-hand side go in exactly as written. For a >= row, sigma -1 tells
    // the routine to read it negated, so -3x0 - x1 >= -3 acts as 3x0 + x1 <= 3.
    const int32_t sigma = r.type == 'G' ? -1 : 1;
    return divbandb_binary_row_cuts(&t.s, &t.ws, static_cast<int32_t>(cols.size()), r.rhs,
                                    cols.data(), coefs.data(), sigma, x.data(), &count, 100,
                                    scratch.data(), &slot, 0, v, marks.data());
  }
  // Takes neither a slot nor row marks, so its results are seen only through the hook, the count
  // and the return code.
  int plant(const Row& r, const std::vector<double>& x, double thr) {
    HookScope scope(&filed);
    std::vector<int32_t> cols;
    std::vector<double> coefs;
    for (const auto& e : r.entries) {
      cols.push_back(e.first);
      coefs.push_back(e.second);
    }
    const int32_t sigma = r.type == 'G' ? -1 : 1;
    return divbandb_plant_location_cuts(&t.s, &t.ws, 100, static_cast<int32_t>(cols.size()), thr,
                                        cols.data(), coefs.data(), r.rhs, x.data(), &count,
                                        sigma);
  }
};

// The row under test is row 0 of the model, which is why the tests look at marks[0].
Lp one_row(int n, const Row& r) {
  Lp lp;
  lp.cols.assign(n, BIN);
  lp.rows = {r};
  return lp;
}

// ---------------------------------------------------------------------------
// Binary rows.

struct PairCase {
  const char* what;
  int n;
  Row row;
  std::vector<double> x;
  std::vector<Cut> cuts;  // tag "BINROW", sense +1
};

TEST(BinaryRowCuts, PairsOfAHeavyAndALightBinary) {
  const PairCase cases[] = {
      {"heavy with one violated light partner", 3, {'L', 3, {{0, 3}, {1, 1}, {2, 1}}},
       {0.8, 0.5, 0.1}, {{"BINROW", 1, 1, {0, 1}, {1, 1}}}},
      {"complemented light partner", 2, {'L', 2, {{0, 3}, {1, -1}}}, {0.8, 0.5},
       {{"BINROW", 1, 0, {0, 1}, {1, -1}}}},
      {"a >= row read negated", 3, {'G', -3, {{0, -3}, {1, -1}, {2, -1}}}, {0.8, 0.5, 0.1},
       {{"BINROW", 1, 1, {0, 1}, {1, 1}}}},
      {"largest coefficient below the capacity", 2, {'L', 3, {{0, 1}, {1, 2}}}, {0.9, 0.9}, {}},
      {"heavy literal at one is not a start", 3, {'L', 3, {{0, 3}, {1, 1}, {2, 1}}},
       {1.0, 0.5, 0.5}, {}},
      // The heavy coefficient lies within the tolerance below the capacity,
      // and x0 = x1 = 1 keeps the row: no pair may be filed.
      {"heavy only within the tolerance", 2, {'L', 1, {{0, 1 - 5e-8}, {1, 1e-9}}}, {0.9, 0.9},
       {}},
  };
  for (const PairCase& cs : cases) {
    SCOPED_TRACE(cs.what);
    RowRun run(one_row(cs.n, cs.row));
    ASSERT_TRUE(run.t.ok);
    const int rc = run.binary_row(cs.row, cs.x, 1e-3);
    // Must stop the test on a mismatch, since the loop below indexes the filed cuts by the
    // expected count.
    ASSERT_EQ(run.filed.cuts.size(), cs.cuts.size());
    EXPECT_EQ(rc, cs.cuts.empty() ? 0 : 1);
    for (size_t k = 0; k < cs.cuts.size(); ++k) {
      EXPECT_EQ(run.filed.cuts[k].tag, cs.cuts[k].tag);
      EXPECT_EQ(run.filed.cuts[k].sense, 1);
      EXPECT_DOUBLE_EQ(run.filed.cuts[k].rhs, cs.cuts[k].rhs);
      EXPECT_EQ(run.filed.cuts[k].index, cs.cuts[k].index);
      EXPECT_EQ(run.filed.cuts[k].value, cs.cuts[k].value);
      // Filing a pair flags both of its columns; later calls on the same state see that.
      for (int32_t j : cs.cuts[k].index) EXPECT_NE(run.t.s.lp.col_flags[j] & 0x1000, 0);
    }
    EXPECT_EQ(run.slot.bound_count, 0);
  }
}

// The same row and point give the pair x0 + x1 <= 1 when no flags are set. With both columns
// already flagged the pair is held back, the call returns 0, and the row's mark is set instead.
TEST(BinaryRowCuts, PairOfTwoFlaggedColumnsMarksTheRow) {
  const Row r{'L', 3, {{0, 3}, {1, 1}, {2, 1}}};
  RowRun run(one_row(3, r));
  ASSERT_TRUE(run.t.ok);
  run.flag(0);
  run.flag(1);
  EXPECT_EQ(run.binary_row(r, {0.8, 0.5, 0.1}, 1e-3), 0);
  EXPECT_TRUE(run.filed.cuts.empty());
  EXPECT_EQ(run.marks[0], 1);
}

// A code j >= 0 is an upper bound on column j, and -1 - j is a lower bound on column j.
struct BoundCase {
  const char* what;
  int n;
  Row row;
  std::vector<int32_t> codes;
  std::vector<double> values;
};

// A literal whose coefficient exceeds the capacity must be zero. For x0 - 3x1 <= -3, putting x1 =
// 1 - z gives x0 + 3z <= 0, so x0 = 0 and z = 0; the second becomes x1 >= 1, coded -1 - 1 = -2.
TEST(BinaryRowCuts, CoefficientsBeyondTheCapacityGiveBounds) {
  const BoundCase cases[] = {
      {"x1 + 3 x2 <= 2", 2, {'L', 2, {{0, 1}, {1, 3}}}, {1}, {0.0}},
      {"right-hand side 0", 2, {'L', 0, {{0, 2}, {1, 3}}}, {0, 1}, {0.0, 0.0}},
      {"complemented entry must be one", 2, {'L', -3, {{0, 1}, {1, -3}}}, {0, -1 - 1},
       {0.0, 1.0}},
  };
  for (const BoundCase& cs : cases) {
    SCOPED_TRACE(cs.what);
    RowRun run(one_row(cs.n, cs.row));
    ASSERT_TRUE(run.t.ok);
    // Bounds alone don't count as cuts, so the return value stays 0.
    EXPECT_EQ(run.binary_row(cs.row, std::vector<double>(cs.n, 0.5), 1e-3), 0);
    EXPECT_TRUE(run.filed.cuts.empty());
    ASSERT_EQ(run.slot.bound_count, static_cast<int32_t>(cs.codes.size()));
    for (size_t k = 0; k < cs.codes.size(); ++k) {
      EXPECT_EQ(run.slot.bound_code[k], cs.codes[k]);
      EXPECT_EQ(run.slot.bound_value[k], cs.values[k]);
    }
  }
}

// ---------------------------------------------------------------------------
// Plant-location rows.

TEST(PlantLocationCuts, PairsOfFlowsAndTheCapacityBinary) {
  const PairCase cases[] = {
      {"usual row: flows at most the binary", 4, {'L', 0, {{0, 1}, {1, 1}, {2, 1}, {3, -3}}},
       {0.9, 0.2, 0.6, 0.5},
       {{"PLANLOC", 1, 0, {0, 3}, {1, -1}}, {"PLANLOC", 1, 0, {2, 3}, {1, -1}}}},
      {"capacity not complemented", 3, {'L', 2, {{0, 1}, {1, 1}, {2, 2}}}, {0.8, 0.3, 0.5},
       {{"PLANLOC", 1, 1, {0, 2}, {1, 1}}}},
      {"two capacity binaries", 4, {'L', 0, {{0, 1}, {1, 1}, {2, -2}, {3, -2}}},
       {0.9, 0.9, 0.2, 0.2}, {}},
      // x0 = 1, y = 0 keeps x0 + x1 - 2y <= 1: x0 <= y would cut it off.
      {"right-hand side beyond the capacity", 3, {'L', 1, {{0, 1}, {1, 1}, {2, -2}}},
       {0.9, 0.1, 0.2}, {}},
      {"no pair above the threshold", 4, {'L', 0, {{0, 1}, {1, 1}, {2, 1}, {3, -3}}},
       {0.5, 0.5, 0.5, 0.5}, {}},
  };
  for (const PairCase& cs : cases) {
    SCOPED_TRACE(cs.what);
    RowRun run(one_row(cs.n, cs.row));
    ASSERT_TRUE(run.t.ok);
    const int rc = run.plant(cs.row, cs.x, 0.0);
    // The return value is a flag, not a count: the first case files two cuts and still returns 1.
    EXPECT_EQ(rc, cs.cuts.empty() ? 0 : 1);
    ASSERT_EQ(run.filed.cuts.size(), cs.cuts.size());
    for (size_t k = 0; k < cs.cuts.size(); ++k) {
      EXPECT_EQ(run.filed.cuts[k].tag, "PLANLOC");
      EXPECT_DOUBLE_EQ(run.filed.cuts[k].rhs, cs.cuts[k].rhs);
      EXPECT_EQ(run.filed.cuts[k].index, cs.cuts[k].index);
      EXPECT_EQ(run.filed.cuts[k].value, cs.cuts[k].value);
    }
  }
}

// Both flows violate flow <= y by 0.4. Only the pair with both ends flagged is dropped; a flag on
// the capacity column alone doesn't block the pair with x1.
TEST(PlantLocationCuts, FlowAndCapacityBothFlaggedAreSkipped) {
  const Row r{'L', 0, {{0, 1}, {1, 1}, {2, -2}}};
  RowRun run(one_row(3, r));
  ASSERT_TRUE(run.t.ok);
  run.flag(0);
  run.flag(2);
  EXPECT_EQ(run.plant(r, {0.9, 0.9, 0.5}, 0.0), 1);
  ASSERT_EQ(run.filed.cuts.size(), 1u);
  EXPECT_EQ(run.filed.cuts[0].index, (std::vector<int32_t>{1, 2}));
}

// ---------------------------------------------------------------------------
// Validity on seeded rows: every cut and bound keeps every binary point of
// the row.

bool keeps(const Row& r, const std::vector<double>& p) {
  double act = 0.0;
  for (const auto& e : r.entries) act += e.second * p[e.first];
  return r.type == 'G' ? act >= r.rhs - 1e-9 : act <= r.rhs + 1e-9;
}

TEST(BinaryRowCuts, SeededRowsKeepEveryFeasiblePoint) {
  int with_cuts = 0, with_bounds = 0, plant_cuts = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    CutLcg g{seed};
    const int n = 2 + g.next(5);
    Row r{g.next(3) == 0 ? 'G' : 'L', 0, {}};
    for (int j = 0; j < n; ++j) {
      const double a = (g.next(4) == 0 ? -1.0 : 1.0) * (1 + g.next(6));
      r.entries.push_back({j, a});
    }
    if (g.next(3) == 0) {
      // A plant-location shape: unit flows and one capacity entry.
      for (int j = 0; j + 1 < n; ++j) r.entries[j].second = g.next(5) == 0 ? -1.0 : 1.0;
      r.entries[n - 1].second = -(1.0 + g.next(n));
    }
    r.rhs = static_cast<double>(g.next(7)) - 2.0;
    // Negating both sides makes the >= row equivalent to the <= row just drawn, so both senses
    // test the same kind of capacity.
    if (r.type == 'G') {
      for (auto& e : r.entries) e.second = -e.second;
      r.rhs = -r.rhs;
    }
    std::vector<double> x(n);
    for (double& v : x) v = g.next(11) / 10.0;
    std::vector<std::vector<double>> points;
    // Bit j of the mask is the value of x_j, so all 2^n points are tried. A row with no binary
    // solution leaves the list empty and its cuts unchecked.
    for (int mask = 0; mask < (1 << n); ++mask) {
      std::vector<double> p(n);
      for (int j = 0; j < n; ++j) p[j] = (mask >> j) & 1;
      if (keeps(r, p)) points.push_back(p);
    }
    RowRun run(one_row(n, r));
    ASSERT_TRUE(run.t.ok);
    run.binary_row(r, x, 1e-3);
    // Runs on the state left by the first call, so pairs whose columns are both flagged by then
    // are skipped here. Swapping the calls would change the counts below.
    run.plant(r, x, 0.0);
    for (const Cut& c : run.filed.cuts) {
      if (c.tag == "PLANLOC") ++plant_cuts;
      for (const auto& p : points) {
        // The activity is compared as a <= cut without looking at the sense, which relies on pairs
        // being filed with sense +1.
        double act = 0.0;
        for (size_t k = 0; k < c.index.size(); ++k) act += c.value[k] * p[c.index[k]];
        EXPECT_LE(act, c.rhs + 1e-9) << "seed " << seed << " " << c.tag;
      }
    }
    for (int32_t k = 0; k < run.slot.bound_count; ++k) {
      // Decodes the bound as above: code 1 limits p[1] from above, and code -2 limits p[-1 - (-2)]
      // = p[1] from below.
      const int32_t code = run.slot.bound_code[k];
      for (const auto& p : points) {
        if (code >= 0)
          EXPECT_LE(p[code], run.slot.bound_value[k]) << "seed " << seed;
        else
          EXPECT_GE(p[-1 - code], run.slot.bound_value[k]) << "seed " << seed;
      }
    }
    if (!run.filed.cuts.empty()) ++with_cuts;
    if (run.slot.bound_count > 0) ++with_bounds;
  }
  EXPECT_GT(with_cuts, 10);
  EXPECT_GT(with_bounds, 10);
  EXPECT_GT(plant_cuts, 5);
}

// ---------------------------------------------------------------------------
// Whole solves of seeded plant-location models under the row families' cut
// level: every filed cut and bound keeps every enumerated feasible point.

using Audit = bnbtest::PointAudit;

// Plants 0..P-1 (binaries y_p with a fixed cost) serve customers through
// binaries x_pc; each plant row is sum_c x_pc - k y_p <= 0, each customer
// is served at least once, and a knapsack row over the plants' binaries
// limits the opening.
Lp plant_model(uint32_t seed) {
  CutLcg g{seed};
  Lp lp;
  const int P = 2 + g.next(2), C = 2 + g.next(2);
  for (int p = 0; p < P; ++p) lp.cols.push_back(Col{0, 1, 4.0 + g.next(9), 'B'});
  for (int k = 0; k < P * C; ++k) lp.cols.push_back(Col{0, 1, 1.0 + g.next(6), 'B'});
  // The plant binaries come first, then the service binaries plant by plant. With P = 2 and C = 3,
  // x(1, 2) = 2 + 3 + 2 = 7, the last of eight columns.
  auto x = [&](int p, int c) { return P + p * C + c; };
  for (int p = 0; p < P; ++p) {
    Row r{'L', 0, {}};
    for (int c = 0; c < C; ++c) r.entries.push_back({x(p, c), 1.0});
    // When the capacity is C - 1, an open plant can't serve all customers, so the row limits the
    // flows even at y_p = 1.
    r.entries.push_back({p, -static_cast<double>(C - g.next(2))});
    lp.rows.push_back(r);
  }
  for (int c = 0; c < C; ++c) {
    Row r{'G', 1, {}};
    for (int p = 0; p < P; ++p) r.entries.push_back({x(p, c), 1.0});
    lp.rows.push_back(r);
  }
  Row cap{'L', 0, {}};
  double sum = 0.0;
  for (int p = 0; p < P; ++p) {
    const double a = 1.0 + g.next(4);
    cap.entries.push_back({p, a});
    sum += a;
  }
  // The rounded limit is below the total weight, so the plants can't all be open. Weights 2 and 4
  // give floor(4.2) = 4: either plant may open, but not both.
  cap.rhs = std::floor(sum * 0.7);
  lp.rows.push_back(cap);
  return lp;
}

TEST(PlantLocationCuts, SeededSolvesKeepEveryFeasiblePoint) {
  int models = 0, planloc = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    const Lp lp = plant_model(seed);
    Audit audit;
    const double best = bnbtest::enumerate_feasible(lp, &audit);
    // Some seeds have no solution: with two plants only one can open, and if its capacity is C - 1
    // a customer stays unserved. There is then no optimum to compare.
    if (audit.points.empty()) continue;
    ++models;
    SCOPED_TRACE("seed " + std::to_string(seed));
    double obj = 0.0;
    ASSERT_EQ(bnbtest::audited_solve(lp, &audit, 0x10, true, &obj), QV_STATUS_GLOBAL_OPTIMUM);
    // Comparing with the enumerated optimum catches a cut that removes the best point; the
    // tolerance grows with the size of the objective.
    EXPECT_NEAR(obj, best, 1e-6 * (1.0 + std::fabs(best)));
    EXPECT_EQ(audit.fault, "");
    planloc += audit.filed["PLANLOC"];
  }
  // Keeps the skip above from emptying the test, while the next check demands that the solves
  // really file plant-location pairs.
  EXPECT_GT(models, 30);
  EXPECT_GT(planloc, 0);
}

}  // namespace
