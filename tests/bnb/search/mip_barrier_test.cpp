// The barrier inside the MIP search, and integer models with a quadratic
// objective or a cone through the whole QVsolveMIP with the MIP presolve on:
// which relaxations the node method rules send to the barrier, searches
// that solve their relaxations with it, and the optima those searches reach.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/search/bnbsolve_submip.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "clib/base/spx_params.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;
using bnbtest::collect;

int info_int(QuorvModel* m, int id) {
  int v = -7;
  EXPECT_EQ(QVgetInfo(m, id, &v), 0);
  return v;
}

double info_dou(QuorvModel* m, int id) {
  double v = -7;
  EXPECT_EQ(QVgetInfo(m, id, &v), 0);
  return v;
}

std::vector<double> mip_point(QuorvModel* m) {
  std::vector<double> x(static_cast<size_t>(m->numCols));
  EXPECT_EQ(QVgetMIPPrimalSolution(m, x.data()), 0);
  return x;
}

// ---------------------------------------------------------------------------
// The method rules on a state of a given shape.

// One equality row over `n` columns, `nbin` of them binary; `m` copies of it.
Lp shaped(int m, int n, int nbin, int per_row) {
  Lp lp;
  for (int j = 0; j < n; ++j) lp.cols.push_back(Col{0, j < nbin ? 1.0 : 4.0, 1.0, j < nbin ? 'B' : 'C'});
  for (int i = 0; i < m; ++i) {
    Row r{'L', 5, {}};
    for (int k = 0; k < per_row; ++k) r.entries.push_back({(7 * i + k) % n, 1.0 + k});
    lp.rows.push_back(r);
  }
  return lp;
}

struct Shape {
  const char* name;
  int m, n, nbin, per_row;
  int switchfac;  // QV_IPARAM_MIP_SWITCHFAC_SIM_IPM
  int want;       // barrier asked for at the root with TOPOPT 0
};

TEST(NodeLpMethod, SizeRulesAtTheRoot) {
  const Shape cases[] = {
      // r = n / (m + 1) > 10 with m <= 1000
      {"r 11, m 2", 2, 34, 0, 3, 0, 1},
      {"r 10, m 2", 2, 30, 0, 3, 0, 0},
      // r > 100 over any m: 1 row, 240 columns
      {"one row, 240 integers", 1, 240, 240, 240, 0, 1},
      // 10 n < m, n <= 2000
      {"tall", 121, 12, 0, 1, 0, 1},
      {"tall but 11 n = m", 120, 12, 0, 1, 0, 0},
      // n > 3m, 40m < z, switch factor -1
      {"dense wide, factor -1", 5, 60, 0, 45, -1, 1},
      {"dense wide, factor 0", 5, 60, 0, 45, 0, 0},
      {"wide, sparse, factor -1", 5, 60, 0, 6, -1, 0},
      // m < 500, 2 nbin > n, r > 7
      {"mostly binary, r 8", 3, 35, 18, 2, 0, 1},
      {"half binary, r 8", 3, 35, 17, 2, 0, 0},
      {"mostly binary, r 7", 4, 39, 20, 2, 0, 0},
  };
  for (const Shape& c : cases) {
    ModelHolder h;
    ASSERT_EQ(bnbtest::load(h.get(), shaped(c.m, c.n, c.nbin, c.per_row)), 0) << c.name;
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_SWITCHFAC_SIM_IPM, c.switchfac);
    BnbState s{};
    ASSERT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, timer_now(), 0, 0,
                               Timestamp{0, 0}, nullptr),
              0);
    s.switchfac_sim_ipm = c.switchfac;
    for (int bl : {0, 5}) {
      s.basis_state = bl;
      s.top_opt = 0;
      int32_t dual = 0, bar = 0, bar_out = -1, family = 0, nlp = 0;
      bandb_choose_node_lp_method(&s, &dual, &bar, &bar_out, &family, &nlp);
      EXPECT_EQ(bar_out, c.want) << c.name << " basis " << bl;
      EXPECT_EQ(family, 1) << c.name;
      // TOPOPT 1 never asks for it, whatever the shape.
      s.top_opt = 1;
      bar = 0;
      bandb_choose_node_lp_method(&s, &dual, &bar, &bar_out, &family, &nlp);
      EXPECT_EQ(bar_out, 0) << c.name;
    }
    bandb_state_free(&s);
  }
}

TEST(NodeLpMethod, PrescribedBarrierAndTheCurrentBasis) {
  ModelHolder h;
  ASSERT_EQ(bnbtest::load(h.get(), shaped(4, 6, 6, 2)), 0);
  BnbState s{};
  ASSERT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, timer_now(), 0, 0,
                             Timestamp{0, 0}, nullptr),
            0);
  struct Case {
    int basis, top, re, want;
  } cases[] = {
      {0, 3, 0, 1}, {5, 3, 0, 1},
      // The root-level basis is kept unless the leaves are prescribed the barrier.
      {1, 3, 0, 0}, {1, 3, 3, 1}, {1, 0, 3, 0},
      // Leaves: REOPT 3 only.
      {4, 0, 3, 1}, {2, 3, 0, 0}, {4, 0, 0, 0},
  };
  for (const Case& c : cases) {
    s.basis_state = c.basis;
    s.top_opt = c.top;
    s.re_opt = c.re;
    int32_t dual = 0, bar = 0, bar_out = -1, family = 0, nlp = 0;
    bandb_choose_node_lp_method(&s, &dual, &bar, &bar_out, &family, &nlp);
    EXPECT_EQ(bar_out, c.want) << c.basis << " " << c.top << " " << c.re;
    int32_t method = 0, warm = 0;
    bandb_set_node_lp_params(&s, dual, bar, &method, &warm, 0);
    EXPECT_EQ(method == 3, c.want == 1);
  }
  bandb_state_free(&s);
}

// ---------------------------------------------------------------------------
// Searches whose relaxations the barrier solves.

// min -5x1 - 4x2 - 3x3 - x4; two knapsack rows; x1..x3 integer, x4 continuous.
Lp branching_model() {
  Lp lp;
  const double c[4] = {-5, -4, -3, -1};
  for (int j = 0; j < 4; ++j) lp.cols.push_back(Col{0, 3, c[j], j < 3 ? 'I' : 'C'});
  lp.rows = {Row{'L', 5.5, {{0, 2}, {1, 3}, {2, 1}, {3, 1}}},
             Row{'L', 11.3, {{0, 4}, {1, 1}, {2, 2}, {3, 3}}}};
  return lp;
}

struct Search {
  ModelHolder h;
  int rc = -1;
  int status = -1;
  std::string log;
  Search(const Lp& lp, std::initializer_list<std::pair<int, int>> params) {
    EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
    QVsetModelLogfunc(h.get(), collect, &log);
    for (auto [id, v] : params) EXPECT_EQ(QVsetModelIntParameter(h.get(), id, v), 0) << id;
    rc = QVsolveMIP(h.get(), &status);
  }
};

TEST(MipBarrier, PrescribedBarrierSolvesTheRelaxationsOfABranchingSearch) {
  struct Case {
    const char* name;
    int top, re;
  } cases[] = {{"root and leaves", 3, 3}, {"leaves only", 0, 3}, {"root only", 3, 0},
               {"simplex", 0, 0}};
  for (const Case& c : cases) {
    Search s(branching_model(), {{QV_IPARAM_MIP_TOPOPT, c.top},
                                 {QV_IPARAM_MIP_REOPT, c.re},
                                 {QV_IPARAM_MIP_PRELEVEL, 0},
                                 {QV_IPARAM_MIP_CUTLEVEL_TOP, 0},
                                 {QV_IPARAM_MIP_CUTLEVEL_TREE, 0},
                                 {QV_IPARAM_MIP_HEULEVEL, 0}});
    ASSERT_EQ(s.rc, 0) << c.name;
    EXPECT_EQ(s.status, QV_STATUS_GLOBAL_OPTIMUM) << c.name;
    EXPECT_NEAR(info_dou(s.h.get(), QV_DINFO_MIP_OBJ), -14.4333333, 1e-5) << c.name;
    EXPECT_GT(info_int(s.h.get(), QV_IINFO_MIP_BRANCHCOUNT), 0) << c.name;
    const int bar = info_int(s.h.get(), QV_IINFO_MIP_BAR_ITER);
    if (c.top == 3 || c.re == 3)
      EXPECT_GT(bar, 0) << c.name;
    else
      EXPECT_EQ(bar, 0) << c.name;
    const std::vector<double> x = mip_point(s.h.get());
    EXPECT_NEAR(x[0], 1, 1e-6) << c.name;
    EXPECT_NEAR(x[1], 0, 1e-6) << c.name;
    EXPECT_NEAR(x[2], 3, 1e-6) << c.name;
    EXPECT_NEAR(x[3], 1.3 / 3, 1e-6) << c.name;
  }
}

// The methods of the search's relaxation solves, each passed on to the
// library's solve.
int record_method(QuorvModel* m, int method, void* data) {
  static_cast<std::vector<int>*>(data)->push_back(method);
  return QVoptimize(m, method, nullptr);
}

TEST(MipBarrier, WideRowGoesToTheBarrierByItsShape) {
  // One row over 240 integer columns: max sum w_j x_j, sum a_j x_j <= 100.5.
  Lp lp;
  for (int j = 0; j < 240; ++j)
    lp.cols.push_back(Col{0, 1, -(1.0 + (j * 7) % 11), 'I'});
  Row r{'L', 100.5, {}};
  for (int j = 0; j < 240; ++j) r.entries.push_back({j, 1.0 + (j * 5) % 13});
  lp.rows = {r};
  double optimum[2] = {0, 0};
  for (int top : {1, 0}) {
    std::vector<int> methods;
    bandb_set_optimize_hook(record_method, &methods);
    Search s(lp, {{QV_IPARAM_MIP_TOPOPT, top},
                  {QV_IPARAM_MIP_SOLVERTYPE, 1},
                  {QV_IPARAM_MIP_PRELEVEL, 0}});
    bandb_set_optimize_hook(nullptr, nullptr);
    ASSERT_EQ(s.rc, 0);
    EXPECT_EQ(s.status, QV_STATUS_GLOBAL_OPTIMUM);
    ASSERT_FALSE(methods.empty());
    // The root: the simplex at TOPOPT 1, the barrier by the size rule at 0.
    if (top == 1) {
      EXPECT_NE(methods[0], 3);
    } else {
      EXPECT_EQ(methods[0], 3);
      EXPECT_GT(info_int(s.h.get(), QV_IINFO_MIP_BAR_ITER), 0);
    }
    optimum[top] = info_dou(s.h.get(), QV_DINFO_MIP_OBJ);
  }
  EXPECT_NEAR(optimum[0], optimum[1], 1e-6);
}

// ---------------------------------------------------------------------------
// Quadratic and cone MIPs through the presolve.

// min (x - 2.4)^2 + (y - 1.6)^2 = x^2 + y^2 - 4.8x - 3.2y + 8.32; x + y <= 3.
int load_quadratic(QuorvModel* m) {
  Lp lp;
  lp.cols = {Col{0, 5, -4.8, 'I'}, Col{0, 5, -3.2, 'I'}};
  lp.rows = {Row{'L', 3, {{0, 1}, {1, 1}}}};
  lp.obj_const = 8.32;
  int rc = bnbtest::load(m, lp);
  if (rc != 0) return rc;
  const int rows[2] = {-1, -1}, c1[2] = {0, 1}, c2[2] = {0, 1};
  const double q[2] = {2, 2};
  return QVloadQCData(m, 2, rows, c1, c2, q);
}

// min -1.1x - y; x^2 + y^2 <= 7.5; x + 2y <= 6: best at (2, 1), -3.2.
int load_quadratic_row(QuorvModel* m) {
  Lp lp;
  lp.cols = {Col{0, 5, -1.1, 'I'}, Col{0, 5, -1, 'I'}};
  lp.rows = {Row{'L', 7.5, {}}, Row{'L', 6, {{0, 1}, {1, 2}}}};
  int rc = bnbtest::load(m, lp);
  if (rc != 0) return rc;
  const int rows[2] = {0, 0}, c1[2] = {0, 1}, c2[2] = {0, 1};
  const double q[2] = {2, 2};
  return QVloadQCData(m, 2, rows, c1, c2, q);
}

// min 0.3k - jk; j + k = 2.5; k integer in [-5, 5], j free: not convex as
// given, and k^2 - 2.2k once j (one equality, one objective term) is
// replaced by 2.5 - k: -1.2 at k = 1.
int load_singleton(QuorvModel* m) {
  Lp lp;
  lp.cols = {Col{-5, 5, 0.3, 'I'}, Col{-1e30, 1e30, 0, 'C'}};
  lp.rows = {Row{'E', 2.5, {{0, 1}, {1, 1}}}};
  int rc = bnbtest::load(m, lp);
  if (rc != 0) return rc;
  const int rows[1] = {-1}, c1[1] = {0}, c2[1] = {1};
  const double q[1] = {-1};
  return QVloadQCData(m, 1, rows, c1, c2, q);
}

// min t; (t, u, v) a second-order cone; u - x = -2.4; v = 1; x integer.
int load_cone(QuorvModel* m) {
  Lp lp;
  lp.cols = {Col{0, 1e30, 1, 'C'}, Col{-1e30, 1e30, 0, 'C'}, Col{-1e30, 1e30, 0, 'C'},
             Col{0, 5, 0, 'I'}};
  lp.rows = {Row{'E', -2.4, {{1, 1}, {3, -1}}}, Row{'E', 1, {{2, 1}}}};
  int rc = bnbtest::load(m, lp);
  if (rc != 0) return rc;
  const int begin[2] = {0, 3}, members[3] = {0, 1, 2};
  return QVloadConeData(m, 1, "Q", begin, members);
}

struct NonlinearCase {
  const char* name;
  int (*load)(QuorvModel*);
  double obj;
  int int_col;
  double int_value;
  const char* line;  // the "Ori. size" line of a presolved solve
} const kNonlinearCases[] = {
    {"quadratic objective", load_quadratic, 0.52, 0, 2,
     "\nOri. size (m, n, nz, nlpnz,  nip):      1,      2,        2,      2,       2\n"},
    {"quadratic row", load_quadratic_row, -3.2, 0, 2,
     "\nOri. size (m, n, nz, nlpnz,  nip):      2,      2,        2,      2,       2\n"},
    {"cone", load_cone, std::sqrt(1.16), 3, 2,
     "\nOri. size (m, n, c, nz,  nip):      2,      4, ,      1,        3,       1\n"},
};

TEST(MipNonlinearPresolve, QuadraticObjectiveAndConeModels) {
  for (const NonlinearCase& c : kNonlinearCases) {
    for (int level : {-1, 0}) {
      ModelHolder h;
      ASSERT_EQ(c.load(h.get()), 0) << c.name;
      std::string log;
      QVsetModelLogfunc(h.get(), collect, &log);
      QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRINTLEVEL, 1);
      if (level >= 0) QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, level);
      int status = -1;
      ASSERT_EQ(QVsolveMIP(h.get(), &status), 0) << c.name << " level " << level << "\n" << log;
      EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM) << c.name;
      EXPECT_NEAR(info_dou(h.get(), QV_DINFO_MIP_OBJ), c.obj, 1e-6) << c.name;
      const std::vector<double> x = mip_point(h.get());
      EXPECT_NEAR(x[c.int_col], c.int_value, 1e-6) << c.name;
      if (level < 0)
        EXPECT_NE(log.find(c.line), std::string::npos) << c.name << "\n" << log;
      else
        EXPECT_EQ(log.find(c.line), std::string::npos) << c.name;
    }
  }
}

// The sub-MIP search (presolve included) reaches what the whole solve does.
TEST(MipNonlinearPresolve, InnerSearchAgreesWithTheOuterOne) {
  for (const NonlinearCase& c : kNonlinearCases) {
    ModelHolder outer;
    ASSERT_EQ(c.load(outer.get()), 0) << c.name;
    int status = -1;
    ASSERT_EQ(QVsolveMIP(outer.get(), &status), 0) << c.name;
    ASSERT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM) << c.name;
    const double want = info_dou(outer.get(), QV_DINFO_MIP_OBJ);
    for (int level : {1022, 0}) {
      ModelHolder inner;
      ASSERT_EQ(c.load(inner.get()), 0) << c.name;
      ASSERT_EQ(model_ensure_mip_solution(inner.get()), 0);
      // As inside a running search: the model's MIP record is the search's.
      inner.get()->LPPam->mipActive = 1;
      int32_t lps = 0, branches = 0, sim = 0, bar = 0, nlp = 0, tol_met = 0, in_presolve = 0,
              phase = 0;
      double outer_bound = -1e30;
      Timestamp last{0, 0};
      ASSERT_EQ(bnbsolve_solve_sub_mip({.model = inner.get(),
                                        .lp_count = &lps,
                                        .branch_count = &branches,
                                        .sim_iters = &sim,
                                        .bar_iters = &bar,
                                        .nlp_iters = &nlp,
                                        .outer_bound = &outer_bound,
                                        .inner_node_limit = 1000,
                                        .tol_met = &tol_met,
                                        .solved_in_presolve = &in_presolve,
                                        .incumbent_phase = &phase,
                                        .last_incumbent_time = &last,
                                        .presolve_level = level}),
                0)
          << c.name << " level " << level;
      EXPECT_EQ(inner.get()->mipsol->MIPstatus, QV_STATUS_GLOBAL_OPTIMUM) << c.name << level;
      EXPECT_NEAR(inner.get()->mipsol->MIPobjval, want, 1e-6) << c.name << " level " << level;
      EXPECT_GT(bar, 0) << c.name << " level " << level;
    }
  }
}

TEST(MipNonlinearPresolve, SubstitutedSingletonMakesTheObjectiveConvex) {
  ModelHolder h;
  ASSERT_EQ(load_singleton(h.get()), 0);
  std::string log;
  QVsetModelLogfunc(h.get(), collect, &log);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRINTLEVEL, 1);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PREPRINTLEVEL, 1);
  int status = -1;
  ASSERT_EQ(QVsolveMIP(h.get(), &status), 0) << log;
  // The presolved model is convex: the barrier proves the optimum.
  EXPECT_NE(log.find("\n spq "), std::string::npos) << log;
  EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM) << log;
  EXPECT_NEAR(info_dou(h.get(), QV_DINFO_MIP_OBJ), -1.2, 1e-6) << log;
  const std::vector<double> x = mip_point(h.get());
  EXPECT_NEAR(x[0], 1, 1e-6);
  EXPECT_NEAR(x[1], 1.5, 1e-6);
}

}  // namespace
