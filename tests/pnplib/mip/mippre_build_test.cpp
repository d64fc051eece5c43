// The reduced MIP model built from a presolve copy: the bounds-only end and
// its undo, the all-fixed end, the new model with its column map and the
// unit-range shift, the conflict graph handed on, and the forward map of a
// point. Every reduced point checked here maps back through postsolve onto
// the user's columns with the same objective.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "mip_work.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bnbgraph.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mippre.h"
#include "pnplib/mip/mippre_build.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

constexpr double kInf = 1e30;

using presolvetest::Col;
using presolvetest::MipWork;
using presolvetest::WorkLp;

struct Built {
  QuorvModel* child = nullptr;
  ConflictGraph* graph = nullptr;
  int32_t status = -99;
  int rc = -99;
  ~Built() {
    if (child != nullptr) QVdeleteModel(&child);
    bnbgraph_free(&graph);
  }
};

void build(MipWork& m, Built* b, bool want_graph = false) {
  b->rc = buildPresolvedMIPModel(&b->child, m.pw.model(), &m.pw.record_, &m.pw.lp_, m.w.intdata,
                                 m.w.col_nrows, 0, m.w.col_lower, m.w.col_upper, m.w.row_rhs,
                                 m.w.cost, &b->status, &m.w, want_graph ? &b->graph : nullptr,
                                 nullptr);
}

// Sets column j's bounds in the copy (and its integer bounds).
void set_bounds(MipWork& m, int32_t j, double lo, double up) {
  m.w.col_lower[j] = lo;
  m.w.col_upper[j] = up;
  const int32_t q = m.w.intdata->col_to_int[j];
  if (q >= 0) {
    m.w.intdata->int_lower[q] = static_cast<int32_t>(lo);
    m.w.intdata->int_upper[q] = static_cast<int32_t>(up);
  }
}

// Fixes column j at v and removes it with its undo record.
void fix(MipWork& m, int32_t j, double v) {
  set_bounds(m, j, v, v);
  ASSERT_EQ(mippresl_push_column_removed(&m.w, &m.pw.record_, j, &m.counts), 1);
}

struct LpData {
  int sense = 0;
  double constant = 0;
  std::vector<double> c, b, l, u, a;
  std::vector<char> types, colTypes;
  std::vector<int> starts, rows;
};

LpData read(QuorvModel* model) {
  int n = 0, m = 0, nz = 0;
  QVgetDimensions(model, &n, &m, nullptr, &nz, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr);
  LpData d;
  d.c.resize(n + 1);
  d.b.resize(m + 1);
  d.l.resize(n + 1);
  d.u.resize(n + 1);
  d.a.resize(nz + 1);
  d.types.resize(m + 1);
  d.colTypes.resize(n + 1);
  d.starts.resize(n + 1);
  d.rows.resize(nz + 1);
  EXPECT_EQ(QVgetLPData(model, &d.sense, &d.constant, d.c.data(), d.b.data(), d.types.data(),
                        d.starts.data(), nullptr, d.a.data(), d.rows.data(), d.l.data(),
                        d.u.data()),
            0);
  EXPECT_EQ(QVgetVarType(model, d.colTypes.data()), 0);
  d.c.pop_back();
  d.l.pop_back();
  d.u.pop_back();
  d.b.pop_back();
  return d;
}

// Largest violation of x in the model (bounds and rows) and its objective.
double violation(const LpData& d, const std::vector<double>& x, double* obj) {
  double v = 0, o = d.constant;
  std::vector<double> act(d.b.size(), 0.0);
  for (size_t j = 0; j < d.c.size(); ++j) {
    o += d.c[j] * x[j];
    v = std::max({v, d.l[j] - x[j], x[j] - d.u[j]});
    for (int t = d.starts[j]; t < d.starts[j + 1]; ++t) act[d.rows[t]] += d.a[t] * x[j];
  }
  for (size_t i = 0; i < d.b.size(); ++i) {
    const double r = act[i] - d.b[i];
    if (d.types[i] == 'L') v = std::max(v, r);
    else if (d.types[i] == 'G') v = std::max(v, -r);
    else if (d.types[i] == 'E') v = std::max(v, std::fabs(r));
  }
  *obj = o;
  return v;
}

// Every integer point of the reduced model's box (all columns integer and
// bounded here) that satisfies its rows maps back to a point of the user's
// model with the same objective; returns how many points were checked.
int expect_points_map_back(MipWork& m, QuorvModel* reduced, const LpData& user) {
  const LpData r = read(reduced);
  const size_t n = r.c.size();
  std::vector<double> x(r.l.begin(), r.l.end());
  int checked = 0;
  while (true) {
    double ro = 0;
    if (violation(r, x, &ro) <= 1e-9) {
      std::vector<double> out(user.c.size() + 1, 0.0);
      int err = 0;
      EXPECT_EQ(mippre_postsolve_point(&m.pw.record_, nullptr, out.data(), x.data(), &err), 0);
      out.pop_back();
      double uo = 0;
      EXPECT_LE(violation(user, out, &uo), 1e-9);
      EXPECT_NEAR(uo, ro, 1e-9);
      ++checked;
    }
    size_t j = 0;
    while (j < n && x[j] >= r.u[j]) x[j] = r.l[j], ++j;
    if (j == n) break;
    x[j] += 1;
  }
  return checked;
}

// Two rows over three integer columns with room to tighten and remove.
WorkLp three_columns() {
  return {1,
          "LL",
          {10, 8},
          {{1, 0, 5, {{0, 2}, {1, 1}}}, {-2, 0, 6, {{0, 3}, {1, 2}}}, {1, 0, 4, {{1, 1}}}}};
}

TEST(MipBuild, NothingRemovedNothingTightened) {
  MipWork m(three_columns(), {0, 1, 2});
  Built b;
  build(m, &b);
  EXPECT_EQ(b.rc, 0);
  EXPECT_EQ(b.status, MIPPRE_BUILD_BOUNDS_ONLY);
  EXPECT_EQ(b.child, nullptr);
  EXPECT_EQ(m.pw.record_.int_count, 0);
}

TEST(MipBuild, TightenedBoundsGoIntoTheModelAndComeBack) {
  MipWork m(three_columns(), {0, 1, 2});
  set_bounds(m, 0, 1, 5);
  set_bounds(m, 1, 0, 3);
  Built b;
  build(m, &b);
  ASSERT_EQ(b.rc, 0);
  EXPECT_EQ(b.status, MIPPRE_BUILD_BOUNDS_ONLY);
  QuorvModel* user = m.pw.model();
  EXPECT_EQ(user->lower[0], 1.0);
  EXPECT_EQ(user->upper[1], 3.0);
  std::vector<double> x(3, 0.0);
  ASSERT_EQ(mippre_postsolve_point(&m.pw.record_, user, x.data(), nullptr, nullptr), 0);
  EXPECT_EQ(user->lower[0], 0.0);
  EXPECT_EQ(user->upper[1], 6.0);
}

TEST(MipBuild, EveryColumnRemoved) {
  MipWork m(three_columns(), {0, 1, 2});
  fix(m, 0, 1);
  fix(m, 1, 2);
  fix(m, 2, 0);
  Built b;
  build(m, &b);
  EXPECT_EQ(b.rc, 0);
  EXPECT_EQ(b.status, MIPPRE_BUILD_ALL_FIXED);
  EXPECT_EQ(b.child, nullptr);
  EXPECT_EQ(m.pw.lp_.obj_const, 1 * 1 + (-2) * 2);
}

// A record that is not a bound (a shift made by a pass) on the stack with
// nothing removed: the copy's bounds mean shifted columns, so the caller's
// model must not take them; a reduced model is built instead.
TEST(MipBuild, ShiftRecordForcesANewModel) {
  MipWork m(three_columns(), {0, 1, 2});
  const LpData user = read(m.pw.model());
  // Column 2 moved to start at 0 by a pass: x2 = y + 1, y in [0, 3].
  ASSERT_EQ(mippresl_push_shift_column(2, 1.0, &m.pw.record_), 1);
  set_bounds(m, 2, 0, 3);
  m.w.row_rhs[1] -= 1.0;
  m.pw.lp_.obj_const += 1.0;
  Built b;
  build(m, &b);
  ASSERT_EQ(b.rc, 0);
  ASSERT_EQ(b.status, MIPPRE_BUILD_REDUCED);
  EXPECT_EQ(m.pw.model()->upper[2], 4.0);
  EXPECT_GT(expect_points_map_back(m, b.child, user), 10);
}

struct ShiftCase {
  std::string name;
  double lo, up;
  bool shifted;
};

TEST(MipBuild, UnitRangeColumnsBecomeBinaries) {
  const std::vector<ShiftCase> cases = {
      {"[3, 4] moves by 3", 3, 4, true},
      {"[-1, 0] moves by -1", -1, 0, true},
      {"[0, 1] stays", 0, 1, false},
      {"[2, 5] stays", 2, 5, false},
  };
  for (const ShiftCase& c : cases) {
    SCOPED_TRACE(c.name);
    WorkLp lp{1, "LG", {30, -20}, {{2, c.lo, c.up, {{0, 3}, {1, 1}}}, {1, 0, 4, {{0, 1}}},
                                   {-1, 0, 3, {{1, 2}}}}};
    MipWork m(lp, {0, 1, 2});
    const LpData user = read(m.pw.model());
    fix(m, 2, 1);  // something left, so a reduced model is built
    Built b;
    build(m, &b);
    ASSERT_EQ(b.rc, 0);
    ASSERT_EQ(b.status, MIPPRE_BUILD_REDUCED);
    const LpData r = read(b.child);
    ASSERT_EQ(r.c.size(), 2u);
    const double g = c.shifted ? c.lo : 0.0;
    EXPECT_EQ(r.l[0], c.lo - g);
    EXPECT_EQ(r.u[0], c.up - g);
    EXPECT_EQ(r.colTypes[0], r.l[0] == 0 && r.u[0] == 1 ? 'B' : 'I');
    EXPECT_EQ(r.b[0], 30 - 3 * g);
    EXPECT_EQ(r.constant, -1 + 2 * g);
    EXPECT_GT(expect_points_map_back(m, b.child, user), 3);
  }
}

TEST(MipBuild, RemovedRowsAndColumnsLeaveAColumnMapOnTop) {
  MipWork m(three_columns(), {0, 1, 2});
  const LpData user = read(m.pw.model());
  fix(m, 1, 1);
  m.pw.lp_.row_flags[1] |= BB_ROW_DROPPED;
  Built b;
  build(m, &b);
  ASSERT_EQ(b.rc, 0);
  ASSERT_EQ(b.status, MIPPRE_BUILD_REDUCED);
  const LpData r = read(b.child);
  EXPECT_EQ(r.c.size(), 2u);
  EXPECT_EQ(r.b.size(), 1u);
  EXPECT_EQ(r.b[0], 10 - 3);
  const PresolveRecord& rec = m.pw.record_;
  EXPECT_EQ(rec.int_stack[rec.int_count - 1], POSTSOLVE_COLUMN_MAP);
  EXPECT_EQ(rec.int_stack[rec.int_count - 2], 2);
  EXPECT_EQ(rec.int_stack[rec.int_count - 4], 0);
  EXPECT_EQ(rec.int_stack[rec.int_count - 3], 2);
  EXPECT_EQ(rec.reduced_cols, 2);
  // The dropped row 1 (x0 + 2 x1 + x2 <= 8) is not checked by the reduced
  // model: the user's check below runs on row 0 only.
  LpData rowZero = user;
  rowZero.types[1] = 'N';
  EXPECT_GT(expect_points_map_back(m, b.child, rowZero), 5);
}

// Pairwise conflicts between binaries: the graph goes to the caller only
// with more than 10 used slots, on the kept binaries' new numbers.
TEST(MipBuild, ConflictGraphHandedOnWhenLargeEnough) {
  for (int pairs : {5, 6}) {
    SCOPED_TRACE(pairs);
    std::vector<Col> cols;
    for (int j = 0; j < 8; ++j) cols.push_back({-1, 0, 1, {{0, 1}}});
    MipWork m(WorkLp{1, "L", {1}, cols}, {0, 1, 2, 3, 4, 5, 6, 7});
    ConflictGraph* g = bnbgraph_create(8, 16);
    ASSERT_NE(g, nullptr);
    // Edges between columns 1..7 (column 0 leaves); 2 slots per edge.
    int added = 0;
    for (int u = 1; u < 8 && added < pairs; ++u)
      for (int v = u + 1; v < 8 && added < pairs; ++v, ++added)
        ASSERT_EQ(bnbgraph_add_edge(g, u, v, 0, 0), 1);
    m.w.graph = g;
    fix(m, 0, 0);
    Built b;
    build(m, &b, true);
    ASSERT_EQ(b.rc, 0);
    ASSERT_EQ(b.status, MIPPRE_BUILD_REDUCED);
    if (2 * pairs <= 10) {
      EXPECT_EQ(b.graph, nullptr);
    } else {
      ASSERT_NE(b.graph, nullptr);
      EXPECT_EQ(b.graph->n, 7);
      // Edge {1, 2} of the copy is {0, 1} of the reduced model.
      EXPECT_EQ(bnbgraph_remove_edge(b.graph, 0, 1), 1);
    }
    bnbgraph_free(&g);
  }
}

// The forward map undoes what postsolve does, record by record.
TEST(MipBuild, ForwardMapInvertsPostsolve) {
  PresolveRecord rec{};
  ASSERT_EQ(mippresl_init_record(&rec, 16), 1);
  rec.orig_cols = 4;
  presolvetest::push(&rec, {1, POSTSOLVE_SHIFT}, {3.0});
  presolvetest::push(&rec, {2, POSTSOLVE_SCALE_SHIFT}, {1.0, 2.0});
  presolvetest::push(&rec, {5, 0, POSTSOLVE_FIX_INT});
  presolvetest::push(&rec, {3, POSTSOLVE_SCALE}, {4.0});
  presolvetest::push(&rec, {1, 2, 3, 3, POSTSOLVE_COLUMN_MAP});
  rec.reduced_cols = 3;
  const std::vector<double> user = {5, 7, 9, 8};
  std::vector<double> out(3), work(4);
  std::vector<int32_t> pos(8);
  ASSERT_EQ(mippre_map_point_to_reduced(&rec, out.data(), user.data(), pos.data(), 8,
                                        work.data()),
            1);
  EXPECT_EQ(out, (std::vector<double>{4, 4, 2}));
  std::vector<double> back(4);
  int err = 0;
  ASSERT_EQ(mippre_postsolve_point(&rec, nullptr, back.data(), out.data(), &err), 0);
  EXPECT_EQ(back, user);
  // Too few positions, or a record type the MIP stack does not know.
  EXPECT_EQ(mippre_map_point_to_reduced(&rec, out.data(), user.data(), pos.data(), 4,
                                        work.data()),
            0);
  presolvetest::push(&rec, {POSTSOLVE_SPARSE_ROW});
  EXPECT_EQ(mippre_map_point_to_reduced(&rec, out.data(), user.data(), pos.data(), 8,
                                        work.data()),
            0);
  mippresl_free_record(&rec);
}

// Best objective over the integer points of a model whose columns are all
// integer and bounded (infinity when it has none).
double best_integer_point(const LpData& d) {
  const size_t n = d.c.size();
  double best = std::numeric_limits<double>::infinity();
  std::vector<double> x(d.l.begin(), d.l.end());
  while (true) {
    double obj = 0;
    if (violation(d, x, &obj) <= 1e-9) best = std::min(best, obj);
    size_t j = 0;
    while (j < n && x[j] >= d.u[j]) x[j] = d.l[j], ++j;
    if (j == n) break;
    x[j] += 1;
  }
  return best;
}

// A small all-integer model of up to three rows and four bounded columns
// with coefficients in [-3, 3], drawn with next(k) in [0, k).
struct RandomModel {
  int n = 0;
  std::string types;
  std::vector<double> b;
  std::vector<Col> cols;
  std::vector<int32_t> ints;
  size_t entries = 0;
};
template <class Next>
RandomModel random_model(Next& next) {
  RandomModel g;
  g.n = 2 + next(3);
  const int rows = 1 + next(3);
  g.b.resize(rows);
  for (int i = 0; i < rows; ++i) {
    g.types += "LGE"[next(3)];
    g.b[i] = next(9) - 2;
  }
  for (int j = 0; j < g.n; ++j) {
    const double lo = next(3) - 1;
    Col col{static_cast<double>(next(7) - 3), lo, lo + next(4), {}};
    for (int i = 0; i < rows; ++i) {
      const int a = next(7) - 3;
      if (next(3) != 0 && a != 0) col.e.push_back({i, static_cast<double>(a)});
    }
    g.entries += col.e.size();
    g.cols.push_back(col);
    g.ints.push_back(j);
  }
  return g;
}

// Seeded small integer models through the column pass, the bound pass and
// the implied-bound step, then the builder: a pass that proves the model
// infeasible is right, the reduced model keeps the optimum, and every
// feasible point of it maps back onto a feasible point of the user's model
// with the same objective.
TEST(MipBuild, PassesKeepTheOptimum) {
  uint32_t seed = 20261217;
  auto next = [&seed](int k) {
    seed = seed * 214013u + 2531011u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(k));
  };
  int reduced = 0, infeasible = 0;
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    RandomModel g = random_model(next);
    const int n = g.n;
    if (g.entries == 0) continue;
    MipWork m(WorkLp{next(2) ? 1 : -1, g.types.c_str(), g.b, g.cols}, g.ints);
    const LpData user = read(m.pw.model());
    // The user's optimum in the minimised sense.
    LpData minimised = user;
    if (user.sense < 0) {
      for (double& c : minimised.c) c = -c;
    }
    const double before = best_integer_point(minimised);
    int32_t candidate = 0, relaxed = 0;
    std::vector<double> dscratch(4 * n + 8);
    std::vector<int32_t> iscratch(64);
    int r = mippre_column_singleton_pass(&m.w, &m.pw.record_, &m.params_, 1, &candidate,
                                         &m.counts);
    if (r >= 0 && r != 3) {
      BbLpData& lp = m.pw.lp_;
      ASSERT_EQ(bblpdata_classify_columns(m.pw.model(), &lp, lp.col_class, nullptr,
                                          m.w.intdata->col_to_int, nullptr, m.w.col_lower,
                                          m.w.col_upper, 0, m.w.row_rhs, nullptr),
                0);
      r = mippre_propagate_bounds(&m.w, 0, &m.params_, dscratch.data(), &m.pw.record_, 0,
                                  &m.counts, iscratch.data(), 0, &relaxed, nullptr, 0);
    }
    if (r >= 0 && r != 3) {
      int32_t report = 0;
      r = mippre_implied_bound_step(&m.w, &m.params_, &m.pw.record_, &m.counts, nullptr,
                                    iscratch.data(), &report);
    }
    ASSERT_NE(r, 3);
    if (r < 0) {
      EXPECT_EQ(before, std::numeric_limits<double>::infinity());
      ++infeasible;
      continue;
    }
    Built built;
    build(m, &built);
    ASSERT_EQ(built.rc, 0);
    if (built.status == MIPPRE_BUILD_BOUNDS_ONLY) {
      // The user's model with the presolved bounds keeps the optimum.
      LpData now = read(m.pw.model());
      if (user.sense < 0) {
        for (double& c : now.c) c = -c;
      }
      EXPECT_EQ(best_integer_point(now), before);
      continue;
    }
    if (built.status == MIPPRE_BUILD_ALL_FIXED) {
      std::vector<double> out(n + 1, 0.0);
      int err = 0;
      ASSERT_EQ(mippre_postsolve_point(&m.pw.record_, nullptr, out.data(), nullptr, &err), 0);
      out.pop_back();
      double obj = 0;
      if (violation(user, out, &obj) <= 1e-9) {
        EXPECT_EQ(user.sense < 0 ? -obj : obj, before);
      } else {
        EXPECT_EQ(before, std::numeric_limits<double>::infinity());
      }
      continue;
    }
    ASSERT_EQ(built.status, MIPPRE_BUILD_REDUCED);
    ++reduced;
    LpData red = read(built.child);
    expect_points_map_back(m, built.child, user);
    if (red.sense < 0) {
      for (double& c : red.c) c = -c;
    }
    // The constant does not flip with the sense in violation(): apply it.
    if (red.sense < 0) red.constant = -red.constant;
    EXPECT_EQ(best_integer_point(red), before);
  }
  EXPECT_GT(reduced, 20);
  EXPECT_GT(infeasible, 5);
}

// The whole presolve on seeded small integer models at the default level:
// an infeasible verdict is right, and the model it leaves (bounds in the
// user's model, a reduced model, or every column fixed) keeps the optimum.
TEST(MipPresolveDriver, SeededModelsKeepTheOptimum) {
  uint32_t seed = 50;
  auto next = [&seed](int k) {
    seed = seed * 214013u + 2531011u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(k));
  };
  int outcomes[5] = {0, 0, 0, 0, 0};  // infeasible, unchanged, reduced, bounds, solved
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    RandomModel g = random_model(next);
    const int n = g.n;
    if (g.entries == 0) continue;
    MipWork m(WorkLp{next(2) ? 1 : -1, g.types.c_str(), g.b, g.cols}, g.ints);
    QuorvModel* model = m.pw.model();
    ASSERT_EQ(QVloadVarType(model, std::string(n, 'I').c_str()), 0);
    const LpData user = read(model);
    LpData minimised = user;
    if (user.sense < 0) {
      for (double& c : minimised.c) c = -c;
    }
    const double before = best_integer_point(minimised);
    PresolveRecord rec{};
    QuorvModel* child = nullptr;
    int32_t status = 99;
    MippreArgs args{model, &child, &rec, MIPPRE_LEVEL_DEFAULT, 100, 0, -1, &status, 0, 0.0,
                    nullptr, nullptr, 1, 0};
    ASSERT_EQ(mippre_presolve_mip(args), 0);
    if (status == -1) {
      EXPECT_EQ(before, std::numeric_limits<double>::infinity());
      ++outcomes[0];
    } else if (status == 0) {
      LpData now = read(model);
      if (user.sense < 0) {
        for (double& c : now.c) c = -c;
      }
      EXPECT_EQ(best_integer_point(now), before);
      ++outcomes[rec.int_count > 0 ? 3 : 1];
    } else if (status == 3) {
      std::vector<double> out(n + 1, 0.0);
      int err = 0;
      ASSERT_EQ(mippre_postsolve_point(&rec, nullptr, out.data(), nullptr, &err), 0);
      out.pop_back();
      double obj = 0;
      if (violation(user, out, &obj) <= 1e-9)
        EXPECT_EQ(user.sense < 0 ? -obj : obj, before);
      else
        EXPECT_EQ(before, std::numeric_limits<double>::infinity());
      ++outcomes[4];
    } else {
      ASSERT_EQ(status, 1);
      ASSERT_NE(child, nullptr);
      LpData red = read(child);
      if (red.sense < 0) {
        for (double& c : red.c) c = -c;
      }
      if (red.sense < 0) red.constant = -red.constant;
      EXPECT_EQ(best_integer_point(red), before);
      ++outcomes[2];
      QVdeleteModel(&child);
    }
    mippresl_free_record(&rec);
  }
  EXPECT_GT(outcomes[0], 5);
  EXPECT_GT(outcomes[2] + outcomes[3] + outcomes[4], 20);
}

}  // namespace
