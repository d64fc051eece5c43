// Tableau cuts: the candidate threshold and limit, and seeded mixed models
// solved whole with the tableau family (alone, and with every family), every
// filed cut checked over the continuous part of every integer assignment and
// the optimum compared with the solve without cuts.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_pass_context.h"
#include "bnb/cuts/divbandb_prepare_workspace.h"
#include "bnb/cuts/divbandb_tableau_cuts.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/lp_snapshot.h"
#include "bnb_lp.h"
#include "bnb_state_fixture.h"
#include "bnb_test_model.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "clib/base/spx_params.h"
#include "cut_audit.h"
#include "cut_lp_audit.h"
#include "cut_test_state.h"
#include "mipbase/bbipdata.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

TEST(TableauCuts, ThresholdAndCandidateLimit) {
  EXPECT_DOUBLE_EQ(divbandb_tableau_threshold(1e-6), 0.001);
  EXPECT_DOUBLE_EQ(divbandb_tableau_threshold(5e-5), 0.005);
  EXPECT_DOUBLE_EQ(divbandb_tableau_threshold(1e-3), 0.01);
  struct Case {
    int32_t n, m, nint, want;
  };
  const Case cases[] = {
      {100, 100, 1000, 10},              // n <= 2m: m / 10
      {300, 100, 1000, 50},              // 2m < n <= 4m: m / 2
      {500, 100, 1000, 100},             // n > 4m: m
      {500, 100, 20, 40},                // twice the integer columns
      {150000, 100000, 2000, 4000},      // min(10000, 4000)
      {2000000000, 1000, 2000000000, 1000},  // no overflow in 2 nint
  };
  for (const Case& c : cases)
    EXPECT_EQ(divbandb_tableau_candidate_limit(c.n, c.m, c.nint), c.want)
        << c.n << " " << c.m << " " << c.nint;
}

// The rows the separator sums are the simplex tableau's: at an optimal
// basis of an LP with <=, >= and equality rows, the multipliers that one
// BTRAN gives for a basic column weight the rows so that the column keeps
// coefficient 1, every other basic column 0, and every row whose slack is
// basic weight 0; the summed row then holds at the LP point with every
// slack at zero.
TEST(TableauCuts, BtranMultipliersGiveTheTableauRow) {
  Lp lp;
  lp.cols = {Col{0, 4, 3, 'C'}, Col{0, 4, 1, 'C'}, Col{0, 4, -1, 'C'}, Col{0, 4, 2, 'C'}};
  lp.rows = {Row{'L', 7.5, {{0, 2}, {1, 1}, {2, 3}}}, Row{'G', 3.5, {{0, 1}, {1, 1}, {3, 2}}},
             Row{'E', 0.5, {{1, 1}, {2, 1}, {3, -1}}}, Row{'L', 3.25, {{0, 1}, {2, 1}}}};
  bnbtest::CutTestState t(lp);
  ASSERT_TRUE(t.ok);
  QuorvModel* model = t.h.get();
  int status = 0;
  ASSERT_EQ(QVoptimize(model, 2, &status), 0);
  ASSERT_EQ(status, QV_STATUS_OPTIMUM);
  const int n = 4, m = 4;
  std::vector<int> cstat(n), rstat(m);
  ASSERT_EQ(QVgetBasis(model, cstat.data(), rstat.data()), 0);
  std::vector<double> x(n);
  ASSERT_EQ(QVgetPrimalSolution(model, x.data()), 0);
  for (int r = 0; r < m; ++r) t.ws.row_rhs[r] = lp.rows[r].rhs;
  int basic = 0, ge_weighted = 0;
  for (int v = 0; v < n; ++v) {
    if (cstat[v] < 0) continue;
    ++basic;
    SCOPED_TRACE(v);
    std::vector<int> idx(m);
    std::vector<double> u(m);
    int len = 0;
    const double one = 1.0;
    ASSERT_EQ(QVdoBTRAN(model, 1, &cstat[v], &one, &len, idx.data(), u.data()), 0);
    std::vector<double> row(n, 0.0);
    double rhs = 0.0;
    for (int e = 0; e < len; ++e) {
      const TableauRowView view = divbandb_tableau_row_view(&t.s, &t.ws, idx[e]);
      for (int q = 0; q < view.len; ++q) row[view.cols[q]] += u[e] * view.vals[q];
      rhs += u[e] * view.rhs;
      if (lp.rows[idx[e]].type == 'G' && std::fabs(u[e]) > 1e-9) ++ge_weighted;
      if (rstat[idx[e]] >= 0) {
        EXPECT_NEAR(u[e], 0.0, 1e-9) << "basic slack of row " << idx[e];
      }
    }
    double act = 0.0;
    for (int j = 0; j < n; ++j) {
      act += row[j] * x[j];
      if (cstat[j] >= 0) {
        EXPECT_NEAR(row[j], j == v ? 1.0 : 0.0, 1e-9) << j;
      }
    }
    EXPECT_NEAR(act, rhs, 1e-9);
  }
  EXPECT_GE(basic, 2);
  EXPECT_GT(ge_weighted, 0);  // the >= row's turn in the basis solve is exercised
}

// Seeded mixed models: four integer columns (one binary, three of range 4)
// and one continuous column in [0, 3]. A <= row and a >= row over the
// integers with integral coefficients and right-hand sides (their slacks are
// integral, so Gomory rounding applies), an equality that ties the
// continuous column to two integers, and costs that pull every column up.
Lp seeded_mixed(uint32_t seed) {
  bnbtest::CutLcg g{seed};
  Lp lp;
  lp.cols = {Col{0, 1, 0, 'B'}, Col{0, 4, 0, 'I'}, Col{0, 4, 0, 'I'}, Col{0, 4, 0, 'I'},
             Col{0, 3, 0, 'C'}};
  for (Col& c : lp.cols) c.cost = -(1.0 + g.next(5));
  Row le{'L', 0.0, {}}, ge{'G', 0.0, {}}, eq{'E', 0.0, {}};
  double le_top = 0.0;
  for (int j = 0; j < 4; ++j) {
    const double a = 1 + g.next(5);
    le.entries.push_back({j, a});
    le_top += a * lp.cols[j].upper;
    const double c = g.next(5) - 2;
    if (c != 0.0) ge.entries.push_back({j, c});
  }
  le.rhs = std::floor(le_top / (2 + g.next(3)));
  ge.rhs = -(1.0 + g.next(4));
  eq.entries = {{g.next(2), 1.0 + g.next(2)}, {2 + g.next(2), -(1.0 + g.next(3))}, {4, 2.0}};
  eq.rhs = 1.0 + g.next(3);
  lp.rows = {le, ge, eq};
  return lp;
}

// Every filed cut with the incumbent value of the moment: once an incumbent
// exists the root may fix columns by reduced costs, and a cut then needs to
// hold only at the points better than that incumbent.
struct Filing {
  bnbtest::Recorder rec;
  std::vector<double> incumbent;  // per cut; 1e30 none
  QuorvModel* model = nullptr;
};
void filing_cut(void* user, const char* tag, int32_t sense, double rhs, int32_t nnz,
                const int32_t* index, const double* value) {
  auto* f = static_cast<Filing*>(user);
  bnbtest::record_cut(&f->rec, tag, sense, rhs, nnz, index, value);
  const MipSolution* mip = f->model->mipsol;
  f->incumbent.push_back(mip != nullptr && mip->MIPstatus == QV_STATUS_FEASIBLE ? mip->MIPobjval
                                                                                : 1e30);
}

// The first cut that cuts off a feasible point better than the incumbent of
// its filing, or "".
std::string first_invalid(const Lp& lp, const Filing& f) {
  for (size_t c = 0; c < f.rec.cuts.size(); ++c) {
    Lp better = lp;
    if (f.incumbent[c] < 1e29) {
      Row obj{'L', f.incumbent[c] - 1e-7 * (1.0 + std::fabs(f.incumbent[c])), {}};
      for (size_t j = 0; j < lp.cols.size(); ++j)
        if (lp.cols[j].cost != 0.0) obj.entries.push_back({static_cast<int>(j), lp.cols[j].cost});
      better.rows.push_back(obj);
    }
    bnbtest::Recorder one;
    one.cuts.push_back(f.rec.cuts[c]);
    const std::string bad = bnbtest::first_invalid(better, one);
    if (!bad.empty()) return bad;
  }
  return "";
}

int solve(const Lp& lp, int cut_level, Filing* filing, double* obj) {
  bnbtest::ModelHolder h;
  if (bnbtest::load(h.get(), lp) != 0) return -1;
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, 0);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TOP, cut_level);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TREE, 0);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_SOLVERTYPE, 1);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_HEULEVEL, 0);
  if (filing != nullptr) filing->model = h.get();
  const CutAuditHook hook{filing_cut, bnbtest::record_bound, filing};
  if (filing != nullptr) divbandb_set_audit_hook(&hook);
  int status = -1;
  const int rc = QVsolveMIP(h.get(), &status);
  divbandb_set_audit_hook(nullptr);
  if (rc != 0) return -1;
  *obj = 0.0;
  if (status == QV_STATUS_GLOBAL_OPTIMUM) QVgetInfo(h.get(), QV_DINFO_MIP_OBJ, obj);
  return status;
}

TEST(TableauCuts, SeededMixedModelsKeepEveryFeasiblePoint) {
  constexpr int kTableauOnly = 0x1000;
  constexpr int kEveryFamily = 22526 | 0x1000;
  int gomory = 0, solved = 0;
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    const Lp lp = seeded_mixed(seed);
    double plain = 0.0;
    const int plain_status = solve(lp, 0, nullptr, &plain);
    ASSERT_GE(plain_status, 0);
    for (const int level : {kTableauOnly, kEveryFamily}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " level " + std::to_string(level));
      Filing filing;
      double obj = 0.0;
      const int status = solve(lp, level, &filing, &obj);
      const bnbtest::Recorder& rec = filing.rec;
      EXPECT_EQ(status, plain_status);
      if (status == QV_STATUS_GLOBAL_OPTIMUM) {
        EXPECT_NEAR(obj, plain, 1e-6 * (1.0 + std::fabs(plain)));
        ++solved;
      }
      EXPECT_EQ(first_invalid(lp, filing), "");
      for (const auto& c : rec.cuts)
        if (c.tag == "GMRY RU" || c.tag == "GMRY RD") ++gomory;
    }
  }
  EXPECT_GT(solved, 100);
  EXPECT_GT(gomory, 20);
}

// One tableau pass at the solved root of a seeded mixed model, straight
// through the separator; the cuts it filed.
struct TableauRoot {
  bnbtest::StateFixture f;
  CutWorkspace ws{};
  BestCutSlot holder{};
  std::vector<int32_t> hi = std::vector<int32_t>(200);
  std::vector<double> hv = std::vector<double>(200), dwork = std::vector<double>(4000);
  std::vector<int32_t> iwork = std::vector<int32_t>(4000);
  CutFamilyCounts counts{};
  int32_t added = 0;
  int32_t level = 22526 | 0x1000;
  bool ok = false;
  explicit TableauRoot(const Lp& lp) : f(lp, true) {
    EXPECT_EQ(model_ensure_solution(f.h.get()), 0);
    EXPECT_EQ(bandb_classify_constraints(&f.s), 0);
    EXPECT_EQ(bblpdata_ensure_row_matrix(&f.s.lp), 1);
    EXPECT_EQ(cutpool_grow(f.h.get(), 50, 0), 0);
    f.h.get()->LPPam->mipActive = 1;
    int st = 0;
    int32_t doubtful = 0;
    bandb_solve_relaxation(&f.s, &st, -1, 4, f.s.work_f64, 0, &doubtful, 0);
    ok = (st == 1 || st == 2) &&
         lp_snapshot_take(&f.s.snapshot, f.h.get(), 1, f.s.work_i32) == 0 &&
         divbandb_cut_workspace_init(&ws, &f.s, 50) == 1;
    int32_t gub = 0, knap = 0;
    ok = ok && divbandb_prepare_workspace(&f.s, &ws, f.s.snapshot.x, &gub, &knap) == 0;
    for (size_t r = 0; r < lp.rows.size(); ++r) ws.row_rhs[r] = lp.rows[r].rhs;
    holder.index = hi.data();
    holder.value = hv.data();
    holder.capacity = static_cast<int32_t>(hi.size());
  }
  ~TableauRoot() {
    divbandb_cut_workspace_free(&ws);
    f.h.get()->LPPam->mipActive = 0;
  }
  int32_t run() {
    CutPassContext c{};
    c.ws = &ws;
    c.counts = &counts;
    c.holder = &holder;
    c.x = f.s.snapshot.x;
    c.threshold = c.second_tol = c.floor = 0.01;
    c.limit = 50;
    c.cut_level = level;
    c.added = &added;
    c.dscratch = dwork.data();
    c.dscratch_len = static_cast<int32_t>(dwork.size());
    c.iscratch = iwork.data();
    c.iscratch_len = static_cast<int32_t>(iwork.size());
    int32_t found = 0;
    EXPECT_EQ(divbandb_separate_tableau_cuts(&f.s, &c, &found), 0);
    return found;
  }
};

// The tableau pass re-solves first when the LP lost rows since its last
// factorization (the flag goes, the cuts are those of the pass without
// it); while the search solves one tree at a time, only the tree's columns
// are candidates (every column in another tree: no cut).
TEST(TableauCuts, RefactorFlagAndTreeFilter) {
  int with_cuts = 0;
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Lp lp = seeded_mixed(seed);
    int32_t plain = 0;
    {
      TableauRoot r(lp);
      ASSERT_TRUE(r.ok);
      plain = r.run();
    }
    if (plain > 0) ++with_cuts;
    {
      TableauRoot r(lp);
      ASSERT_TRUE(r.ok);
      r.f.s.cuts.lp_refactor = 1;
      EXPECT_EQ(r.run(), plain);
      EXPECT_EQ(r.f.s.cuts.lp_refactor, 0);
    }
    for (const int32_t tree : {1, 2}) {
      TableauRoot r(lp);
      ASSERT_TRUE(r.ok);
      std::vector<int32_t> col_tree(r.f.s.lp.ncols, tree);
      r.f.s.tree.ntrees = 2;
      r.f.s.tree.current_tree = 0;
      r.f.s.tree.col_tree = col_tree.data();
      const int32_t got = r.run();
      r.f.s.tree.col_tree = nullptr;
      r.f.s.tree.ntrees = 0;
      EXPECT_EQ(got, tree == 1 ? plain : 0) << "tree " << tree;
    }
  }
  EXPECT_GT(with_cuts, 5);
}

// Old tableau cuts leave before new ones come: of the inactive cuts with
// the tableau flag and ten entries or more, those slack at the point go
// (the kept one, the equality, the short one, the untagged one and the tight
// one stay, in their order), the flagged-cut totals lose exactly the deleted
// ones, and the kept cuts' slack integer indices follow them.
TEST(TableauCuts, OldSlackTableauCutsAreDeleted) {
  Lp lp;
  for (int j = 0; j < 10; ++j) lp.cols.push_back(Col{0, 1, -1, 'I'});
  Row all{'L', 10, {}};
  for (int j = 0; j < 10; ++j) all.entries.push_back({j, 1.0});
  lp.rows = {all};
  bnbtest::StateFixture f(lp, true);
  ASSERT_EQ(model_ensure_solution(f.h.get()), 0);
  BnbState& s = f.s;
  s.time_limit = -1;
  struct Pool {
    char sense;
    double rhs;
    int len;
    uint8_t flags;
    bool goes;
  };
  const Pool pool[] = {
      {'L', 20, 10, CUT_FLAG_TABLEAU, true},                   // slack
      {'L', 5, 10, CUT_FLAG_TABLEAU, false},                   // tight at the point
      {'L', 30, 10, CUT_FLAG_TABLEAU | CUT_FLAG_KEPT, false},  // kept
      {'E', 5, 10, CUT_FLAG_TABLEAU, false},                   // equality
      {'L', 9, 9, CUT_FLAG_TABLEAU, false},                    // nine entries
      {'L', 40, 10, 0, false},                                 // not from the tableau
      {'G', -3, 10, CUT_FLAG_TABLEAU, true},                   // slack
  };
  const int32_t np = static_cast<int32_t>(std::size(pool));
  std::vector<int32_t> starts{0}, cols;
  std::vector<double> coef, rhs;
  std::vector<char> sense;
  std::vector<int8_t> act(np, CUT_INACTIVE);
  for (const Pool& c : pool) {
    for (int j = 0; j < c.len; ++j) {
      cols.push_back(j);
      coef.push_back(1.0);
    }
    starts.push_back(static_cast<int32_t>(cols.size()));
    rhs.push_back(c.rhs);
    sense.push_back(c.sense);
  }
  ASSERT_EQ(cutpool_add_cuts(f.h.get(), np, act.data(), sense.data(), starts.data(), coef.data(),
                             cols.data(), rhs.data(), 1),
            0);
  const int32_t base = s.lp.ncols + s.lp.nrows;
  ASSERT_EQ(bbipdata_grow_map(&s.ip, base + np), 1);
  for (int32_t k = 0; k < np; ++k) {
    ASSERT_EQ(cutpool_set_cut_flags(f.h.get(), 1, &k, &pool[k].flags), 0);
    s.ip.col_to_int[base + k] = k;
  }
  s.cuts.basis_count = 7;
  s.cuts.basis_length = 100;
  std::vector<double> x(10, 0.5);
  // The point is lent to the snapshot; its own array comes back after.
  double* const own_x = s.snapshot.x;
  s.snapshot.x = x.data();
  int32_t deleted = 3;
  int relax = -1;
  EXPECT_EQ(divbandb_delete_flagged_slack_cuts(&s, &deleted, &relax), 2);
  s.snapshot.x = own_x;
  EXPECT_EQ(deleted, 5);
  // The re-solve after the deletion reports its relaxation status.
  EXPECT_TRUE(relax == QV_STATUS_GLOBAL_OPTIMUM || relax == QV_STATUS_OPTIMUM) << relax;
  EXPECT_EQ(s.cuts.basis_count, 5);
  EXPECT_EQ(s.cuts.basis_length, 80);
  int32_t count = 0;
  ASSERT_EQ(cutpool_get_count(f.h.get(), &count, nullptr), 0);
  ASSERT_EQ(count, np - 2);
  int32_t at = 0;
  for (int32_t k = 0; k < np; ++k) {
    if (pool[k].goes) continue;
    double r = 0.0;
    ASSERT_EQ(cutpool_get_cut_rhs(f.h.get(), 1, &at, &r), 0);
    EXPECT_DOUBLE_EQ(r, pool[k].rhs) << k;
    EXPECT_EQ(s.ip.col_to_int[base + at], at) << k;
    ++at;
  }
  EXPECT_EQ(s.ip.col_to_int[base + np - 1], -1);
  // At a tree node nothing is deleted.
  s.cuts.node_depth = 1;
  s.snapshot.x = x.data();
  EXPECT_EQ(divbandb_delete_flagged_slack_cuts(&s, &deleted), 0);
  s.snapshot.x = own_x;
  s.cuts.node_depth = 0;
}

// Columns with huge but finite bounds (x0 integer up to 1e20, x2 down to
// -1e20): at the default cut level, without presolve, the root still finds
// the optimum -21 (8, -7, 2, 0, 0), and no filed cut or bound removes it.
// The propagation over the pool took x2's -1e20 into a tableau cut's
// residual, read x2 <= 0 out of the rounding, and the cuts that followed
// left the root infeasible.
TEST(TableauCuts, HugeBoundsModelKeepsItsOptimum) {
  Lp lp;
  lp.cols = {Col{2, 1e20, 1, 'I'}, Col{-1e30, 1e30, 3, 'I'}, Col{-1e20, 2, -4, 'C'},
             Col{0, 1, -2, 'B'}, Col{0, 1, 3, 'B'}};
  lp.rows = {Row{'L', 6, {{0, -1}, {2, 1}, {3, 2}, {4, 5}}},
             Row{'L', 37.8, {{0, -0.4}, {1, -6}, {2, -6}, {3, -1.5}}},
             Row{'E', -4, {{0, 3}, {1, 4}, {3, -3}}},
             Row{'G', -1, {{3, -2.4}}},
             Row{'G', -39.2, {{0, -4}, {2, -1}, {4, -5}}}};
  for (const int level : {22526, 0x1000, 0}) {
    SCOPED_TRACE("cut level " + std::to_string(level));
    bnbtest::PointAudit audit;
    audit.points = {{8, -7, 2, 0, 0}};
    audit.objective = {-21};
    double obj = 0.0;
    ASSERT_EQ(bnbtest::audited_solve(lp, &audit, level, true, &obj), QV_STATUS_GLOBAL_OPTIMUM);
    EXPECT_NEAR(obj, -21, 1e-6);
    EXPECT_EQ(audit.fault, "");
  }
}

// One tableau pass at the vertex of lp under the cut level given: the cuts
// it filed, the first of them that cuts off a feasible point ("" for none),
// and how deep the deepest cut of the tag cuts into the vertex (-1e30 when
// none was filed).
struct TableauPass {
  bool ok = false;
  bool fractional = false;  // the vertex has a fractional column
  int32_t found = 0;
  size_t filed = 0;
  std::string invalid;
  double deepest = -1e30;
};
TableauPass tableau_pass_at_vertex(const Lp& lp, int32_t level, const std::string& tag) {
  TableauPass p;
  TableauRoot r(lp);
  if (!r.ok) return p;
  p.ok = true;
  r.level = level;
  const std::vector<double> x(r.f.s.snapshot.x, r.f.s.snapshot.x + lp.cols.size());
  for (double v : x) p.fractional = p.fractional || std::fabs(v - std::round(v)) > 1e-6;
  bnbtest::Recorder rec;
  const CutAuditHook hook{bnbtest::record_cut, bnbtest::record_bound, &rec};
  divbandb_set_audit_hook(&hook);
  p.found = r.run();
  divbandb_set_audit_hook(nullptr);
  p.filed = rec.cuts.size();
  p.invalid = bnbtest::first_invalid(lp, rec);
  for (const auto& cut : rec.cuts) {
    if (cut.tag != tag) continue;
    double ax = 0.0;
    for (size_t e = 0; e < cut.index.size(); ++e) ax += cut.value[e] * x[cut.index[e]];
    p.deepest = std::max(p.deepest, cut.sense < 0 ? cut.rhs - ax : ax - cut.rhs);
  }
  return p;
}

// Pure-integer rows whose basic integer column is fractional at the LP
// vertex: the Gomory rounding of that tableau row, filed by the tableau
// family alone, must cut the vertex off and keep every integer point. The
// cases reach a vertex through <= rows, through >= rows, over columns whose
// lower bound is not zero (the cut is built over bound distances and
// brought back) and with a nonbasic column at its upper bound.
TEST(TableauCuts, GomoryRowCutsOffTheFractionalVertex) {
  struct Case {
    const char* name;
    Lp lp;
  };
  std::vector<Case> cases;
  {
    Lp lp;  // max x0 + x1: 2 x0 + x1 <= 4, x0 + 2 x1 <= 4; vertex (4/3, 4/3)
    lp.cols = {Col{0, 10, -1, 'I'}, Col{0, 10, -1, 'I'}};
    lp.rows = {Row{'L', 4, {{0, 2}, {1, 1}}}, Row{'L', 4, {{0, 1}, {1, 2}}}};
    cases.push_back({"<= rows", lp});
  }
  {
    Lp lp;  // the same rows as >= rows
    lp.cols = {Col{0, 10, -1, 'I'}, Col{0, 10, -1, 'I'}};
    lp.rows = {Row{'G', -4, {{0, -2}, {1, -1}}}, Row{'G', -4, {{0, -1}, {1, -2}}}};
    cases.push_back({">= rows", lp});
  }
  {
    Lp lp;  // shifted: y0 = x0 + 2, y1 = x1 + 3
    lp.cols = {Col{2, 12, -1, 'I'}, Col{3, 13, -1, 'I'}};
    lp.rows = {Row{'L', 11, {{0, 2}, {1, 1}}}, Row{'G', -12, {{0, -1}, {1, -2}}}};
    cases.push_back({"lower bounds", lp});
  }
  {
    Lp lp;  // max 2 x0 + x1: 2 x0 + 2 x1 <= 3, x0 at its upper bound 1; vertex (1, 0.5)
    lp.cols = {Col{0, 1, -2, 'I'}, Col{0, 5, -1, 'I'}};
    lp.rows = {Row{'L', 3, {{0, 2}, {1, 2}}}};
    cases.push_back({"upper bound", lp});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The round-up row is worked first and gives the cut here.
    const TableauPass p = tableau_pass_at_vertex(c.lp, 0x1000, "GMRY RU");
    ASSERT_TRUE(p.ok);
    ASSERT_TRUE(p.fractional);
    EXPECT_GE(p.found, 1);
    EXPECT_EQ(p.invalid, "");
    EXPECT_GT(p.deepest, 1e-6) << p.filed << " cuts filed";
  }
}

// Capacity modules: a continuous flow f bounded by modules of two sizes,
// f <= 3 g1 + 5 g2 with general integers g1 and g2, and a demand the flow
// (or a dearer bypass a) must meet. At the vertex g2 is fractional and g1
// nonbasic; the tableau row of g2 is an equality over the rows' slacks, and
// the implication and rounding family alone (its Gomory mixed-integer cut)
// must cut the vertex off and keep every feasible point.
TEST(TableauCuts, ModuleRowsGiveMixedIntegerCuts) {
  struct Case {
    const char* name;
    Lp lp;
  };
  std::vector<Case> cases;
  {
    Lp lp;  // min 3.1 g1 + 5 g2: f <= 3 g1 + 5 g2, f >= 7; vertex g2 = 1.4
    lp.cols = {Col{0, 5, 3.1, 'I'}, Col{0, 5, 5, 'I'}, Col{0, 30, 0, 'C'}};
    lp.rows = {Row{'L', 0, {{2, 1}, {0, -3}, {1, -5}}}, Row{'G', 7, {{2, 1}}}};
    cases.push_back({"two module sizes", lp});
  }
  {
    Lp lp;  // g2 counted from 1, the demand as a <= row
    lp.cols = {Col{0, 5, 3.1, 'I'}, Col{1, 5, 5, 'I'}, Col{0, 30, 0, 'C'}};
    lp.rows = {Row{'L', 0, {{2, 1}, {0, -3}, {1, -5}}}, Row{'L', -7, {{2, -1}}}};
    cases.push_back({"shifted module, <= demand", lp});
  }
  {
    Lp lp;  // a bypass at 1.2 a unit beside the modules
    lp.cols = {Col{0, 5, 3.1, 'I'}, Col{0, 5, 5, 'I'}, Col{0, 30, 0, 'C'}, Col{0, 30, 1.2, 'C'}};
    lp.rows = {Row{'L', 0, {{2, 1}, {0, -3}, {1, -5}}}, Row{'G', 7, {{2, 1}, {3, 1}}}};
    cases.push_back({"bypass", lp});
  }
  {
    Lp lp;  // the capacity as a >= row: its slack enters the tableau row negated
    lp.cols = {Col{0, 5, 3.1, 'I'}, Col{0, 5, 5, 'I'}, Col{0, 30, 0, 'C'}};
    lp.rows = {Row{'G', 0, {{0, 3}, {1, 5}, {2, -1}}}, Row{'G', 7, {{2, 1}}}};
    cases.push_back({">= capacity", lp});
  }
  {
    Lp lp;  // the demand as an equality, which has no slack in the tableau row
    lp.cols = {Col{0, 5, 3.1, 'I'}, Col{0, 5, 5, 'I'}, Col{0, 30, 0, 'C'}};
    lp.rows = {Row{'L', 0, {{2, 1}, {0, -3}, {1, -5}}}, Row{'E', 7, {{2, 1}}}};
    cases.push_back({"equality demand", lp});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableauPass p = tableau_pass_at_vertex(c.lp, 0x1000 | 0x4000, "MIGC");
    ASSERT_TRUE(p.ok);
    EXPECT_GE(p.found, 1);
    EXPECT_EQ(p.invalid, "");
    EXPECT_GT(p.deepest, 1e-6) << p.filed << " cuts filed";
  }
}

// Seeded module chains: three arcs in series, arc k carrying f_k <= u_k g_k
// with general integer modules g_k, node k taking d_k (f_k - f_{k+1} + a_k
// >= d_k, a_k a dearer bypass). Solved whole with every family and the
// tableau family, every filed cut and bound is checked against feasible
// points (each arc's least module count and one more, the flow passing on,
// and the optimum of the solve without cuts); the optimum must not move.
TEST(TableauCuts, SeededModuleChainsKeepTheirFeasiblePoints) {
  constexpr int kEveryFamily = 22526 | 0x1000;
  int migc = 0, solved = 0;
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    bnbtest::CutLcg g{seed};
    Lp lp;
    double u[3], d[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = 3 + g.next(5);
      d[k] = 1 + g.next(6);
      lp.cols.push_back(Col{0, 6, u[k] * (0.8 + 0.1 * g.next(5)), 'I'});
    }
    for (int k = 0; k < 3; ++k) lp.cols.push_back(Col{0, 60, 0, 'C'});
    for (int k = 0; k < 3; ++k) lp.cols.push_back(Col{0, 60, 1.5 + 0.1 * g.next(5), 'C'});
    for (int k = 0; k < 3; ++k) lp.rows.push_back(Row{'L', 0, {{3 + k, 1}, {k, -u[k]}}});
    for (int k = 0; k < 3; ++k) {
      Row node{'G', d[k], {{3 + k, 1}, {6 + k, 1}}};
      if (k < 2) node.entries.push_back({4 + k, -1});
      lp.rows.push_back(node);
    }
    double plain = 0.0;
    std::vector<double> best;
    {
      bnbtest::ModelHolder h;
      ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
      QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, 0);
      QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TOP, 0);
      QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TREE, 0);
      int status = -1;
      ASSERT_EQ(QVsolveMIP(h.get(), &status), 0);
      ASSERT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
      best.resize(lp.cols.size());
      QVgetMIPSolution(h.get(), &plain, best.data());
      for (int k = 0; k < 3; ++k) best[k] = std::round(best[k]);
    }
    bnbtest::PointAudit audit;
    audit.points.push_back(best);
    audit.objective.push_back(plain);
    const double F[3] = {d[0] + d[1] + d[2], d[1] + d[2], d[2]};
    for (int more = 0; more < 8; ++more) {
      std::vector<double> p(lp.cols.size(), 0.0);
      double cost = 0.0;
      for (int k = 0; k < 3; ++k) {
        p[k] = std::ceil(F[k] / u[k] - 1e-9) + ((more >> k) & 1);
        p[3 + k] = F[k];
        cost += lp.cols[k].cost * p[k];
      }
      if (p[0] > 6) continue;
      audit.points.push_back(p);
      audit.objective.push_back(cost);
    }
    double obj = 0.0;
    ASSERT_EQ(bnbtest::audited_solve(lp, &audit, kEveryFamily, false, &obj),
              QV_STATUS_GLOBAL_OPTIMUM);
    EXPECT_EQ(audit.fault, "");
    EXPECT_NEAR(obj, plain, 1e-6 * (1.0 + std::fabs(plain)));
    ++solved;
    migc += audit.filed["MIGC"];
  }
  EXPECT_EQ(solved, 150);
  EXPECT_GT(migc, 10);
}

}  // namespace
