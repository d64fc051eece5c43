// The decomposition solves of QVsolveMIP: a model of independent blocks
// solved block by block (type 2) against the ordinary solve, its stops and
// its report; the linking-rows composite (type 3) seen through its hook.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "bnb/dec/bnbdec_blocks.h"
#include "bnb/dec/bnbdec_linked.h"
#include "bnb_test_model.h"
#include "clib/base/bnbdec_build.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::collect;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

// Loads the model with the names x0.. (or the given column names) and r0...
void load_named(QuorvModel* model, const Lp& lp, std::vector<std::string> cols = {}) {
  ASSERT_EQ(bnbtest::load(model, lp), 0);
  if (cols.empty()) {
    for (size_t j = 0; j < lp.cols.size(); ++j) cols.push_back("x" + std::to_string(j));
  }
  std::vector<std::string> rows;
  for (size_t i = 0; i < lp.rows.size(); ++i) rows.push_back("r" + std::to_string(i));
  std::vector<char*> cn, rn;
  for (std::string& s : cols) cn.push_back(s.data());
  for (std::string& s : rows) rn.push_back(s.data());
  ASSERT_EQ(
      QVloadNameData(model, "m", nullptr, nullptr, nullptr, nullptr, rn.data(), cn.data(), nullptr),
      0);
}

// Block k (0-based) adds three general integers in [0, 10] and two rows
// whose relaxation is fractional; `infeasible` makes block 1 empty.
Lp three_blocks(int sense, double constant, bool infeasible = false) {
  Lp lp;
  lp.sense = sense;
  lp.obj_const = constant;
  for (int k = 0; k < 3; ++k) {
    const int c = 3 * k;
    const double s = sense;
    lp.cols.push_back(Col{0, 10, s * -(5.0 + k), 'I'});
    lp.cols.push_back(Col{0, 10, s * -(4.0 + k), 'I'});
    lp.cols.push_back(Col{0, 10, s * -3.0, 'I'});
    lp.rows.push_back(Row{'L', 11.0 + 2 * k, {{c, 3}, {c + 1, 4}, {c + 2, 2}}});
    lp.rows.push_back(Row{'L', 9.0 + k, {{c, 2}, {c + 1, 1}, {c + 2, 3}}});
    if (infeasible && k == 1) lp.rows.push_back(Row{'G', 100, {{c, 3}, {c + 1, 4}, {c + 2, 2}}});
  }
  return lp;
}

double objective_at(const Lp& lp, const double* x) {
  double v = lp.obj_const;
  for (size_t j = 0; j < lp.cols.size(); ++j) v += lp.cols[j].cost * x[j];
  return v;
}

// Largest row or bound violation of x in the model, or 1 for a fraction.
double violation(const Lp& lp, const double* x) {
  double worst = 0;
  for (const Row& r : lp.rows) {
    double a = 0;
    for (const auto& e : r.entries) a += e.second * x[e.first];
    if (r.type != 'G') worst = std::max(worst, a - r.rhs);
    if (r.type != 'L') worst = std::max(worst, r.rhs - a);
  }
  for (size_t j = 0; j < lp.cols.size(); ++j) {
    worst = std::max({worst, lp.cols[j].lower - x[j], x[j] - lp.cols[j].upper});
    if (lp.cols[j].type != 'C' && std::fabs(x[j] - std::round(x[j])) > 1e-6) worst = 1;
  }
  return worst;
}

struct Outcome {
  int rc = -1;
  int status = -1;
  int lps = -1;
  double obj = 0, bound = 0;
  std::vector<double> x;
  std::string log;
};

Outcome solve(const Lp& lp, int type, int print_level = 1, int timlim = -1,
              QV_CALLBACK_FUNC progress = nullptr, QV_MIP_CALLBACK_FUNC mipcb = nullptr,
              void* cbdata = nullptr, const std::vector<double>& start = {}) {
  ModelHolder h;
  Outcome o;
  load_named(h.get(), lp);
  QVsetModelLogfunc(h.get(), collect, &o.log);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRINTLEVEL, print_level);
  QVsetModelIntParameter(h.get(), QV_IPARAM_DECOMPOSITION_TYPE, type);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_TIMLIM, timlim);
  if (progress != nullptr) QVsetCallback(h.get(), progress, cbdata);
  if (mipcb != nullptr) QVsetMIPCallback(h.get(), mipcb, cbdata);
  if (!start.empty()) QVloadVarStartPoint(h.get(), start.data());
  o.rc = QVsolveMIP(h.get(), &o.status);
  QVgetInfo(h.get(), QV_DINFO_MIP_OBJ, &o.obj);
  QVgetInfo(h.get(), QV_DINFO_MIP_BESTBOUND, &o.bound);
  QVgetInfo(h.get(), QV_IINFO_MIP_LPCOUNT, &o.lps);
  o.x.assign(lp.cols.size(), -1.0);
  QVgetMIPPrimalSolution(h.get(), o.x.data());
  // The solve leaves the model's parameters as they were.
  int v = 0;
  QVgetModelIntParameter(h.get(), QV_IPARAM_MIP_TIMLIM, &v);
  EXPECT_EQ(v, timlim);
  return o;
}

TEST(SolveByBlocks, ThreeBlocksMatchTheWholeSolve) {
  // The constant is counted once, and the bound lies on the model's side of
  // the objective, in both senses.
  // A column without entries belongs to no block: its cost counts once.
  for (const int sense : {1, -1}) {
    for (const double constant : {0.0, 10.0}) {
      for (const bool empty_column : {false, true}) {
        Lp lp = three_blocks(sense, constant);
        // Two costly continuous columns widen each block's first row: they
        // keep the exact solvers of small models off, so that every block
        // reaches its root relaxation.
        for (int k = 0; k < 3; ++k)
          for (int q = 0; q < 2; ++q) {
            lp.rows[2 * k].entries.push_back({static_cast<int>(lp.cols.size()), -1.0});
            lp.cols.push_back(Col{0, 1, sense * 1.0, 'C'});
          }
        if (empty_column) lp.cols.push_back(Col{0, 4, sense * -2.0, 'I'});
        const Outcome whole = solve(lp, 0);
        const Outcome blocks = solve(lp, 2);
        SCOPED_TRACE("sense " + std::to_string(sense) + " constant " + std::to_string(constant) +
                     " empty column " + std::to_string(empty_column));
        ASSERT_EQ(whole.rc, 0);
        ASSERT_EQ(blocks.rc, 0) << blocks.log;
        EXPECT_EQ(blocks.status, QV_STATUS_GLOBAL_OPTIMUM);
        EXPECT_NEAR(blocks.obj, whole.obj, 1e-9);
        EXPECT_NEAR(objective_at(lp, blocks.x.data()), blocks.obj, 1e-9);
        EXPECT_LT(violation(lp, blocks.x.data()), 1e-7);
        EXPECT_LE(sense * blocks.bound, sense * blocks.obj + 1e-9);
        EXPECT_NEAR(blocks.bound, whole.obj, 1e-6);
        for (const char* text :
             {"\nSolving subproblem 1\n", "\nSolving subproblem 2\n", "\nSolving subproblem 3\n",
              "\n\nBuilding solution for the original model.\n\n",
              "Solved the original MIP to optimality.\n"})
          EXPECT_NE(blocks.log.find(text), std::string::npos) << text;
        char want[64];
        std::snprintf(want, sizeof want, "Optimum value %f\n", whole.obj);
        EXPECT_NE(blocks.log.find(want), std::string::npos) << blocks.log;
        // Every block solved at least its root relaxation; the counts add up.
        EXPECT_GE(blocks.lps, 3);
        std::snprintf(want, sizeof want, "Number of LPs solved      : %d\n", blocks.lps);
        EXPECT_NE(blocks.log.find(want), std::string::npos) << blocks.log;
      }
    }
  }
}

TEST(SolveByBlocks, InfeasibleBlockEndsTheLoop) {
  const Outcome o = solve(three_blocks(1, 0.0, true), 2);
  EXPECT_EQ(o.rc, 0);
  EXPECT_EQ(o.status, QV_STATUS_INFEASIBLE);
  EXPECT_NE(o.log.find("\nThe original model is infeasible.\n"), std::string::npos);
  EXPECT_NE(o.log.find("\nSolving subproblem 2\n"), std::string::npos);
  EXPECT_EQ(o.log.find("\nSolving subproblem 3\n"), std::string::npos);
  EXPECT_EQ(o.log.find("Building solution"), std::string::npos);
}

int interrupt_progress(QuorvModel*, int, void*) { return 1; }

TEST(SolveByBlocks, StopBeforeTheLastBlockEndsTheSolve) {
  struct Case {
    const char* name;
    int timlim;
    QV_CALLBACK_FUNC progress;
    int rc;
  } cases[] = {
      {"time limit", 0, nullptr, 2017},
      {"interrupt", 1000, interrupt_progress, 2023},
  };
  for (const Case& c : cases) {
    const Outcome o = solve(three_blocks(1, 0.0), 2, 1, c.timlim, c.progress);
    EXPECT_EQ(o.rc, c.rc) << c.name << o.log;
    EXPECT_EQ(o.status, QV_STATUS_UNKNOWN) << c.name;
    EXPECT_EQ(o.log.find("\nSolving subproblem 2\n"), std::string::npos) << c.name;
  }
}

// What the user's MIP callback saw.
struct Seen {
  const Lp* lp = nullptr;
  int calls = 0;
  double worst_gap = 0;  // objective handed over against the point's
  double worst_violation = 0;
  int stop_after = -1;  // nonzero answer from this call on
};

int record_point(QuorvModel* model, void* data, double obj, double* x) {
  auto* seen = static_cast<Seen*>(data);
  ++seen->calls;
  int n = 0;
  QVgetDimensions(model, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr);
  EXPECT_EQ(n, static_cast<int>(seen->lp->cols.size()));
  seen->worst_gap = std::max(seen->worst_gap, std::fabs(obj - objective_at(*seen->lp, x)));
  seen->worst_violation = std::max(seen->worst_violation, violation(*seen->lp, x));
  return seen->stop_after >= 0 && seen->calls > seen->stop_after ? 1 : 0;
}

TEST(SolveByBlocks, CallbackSeesPointsOfTheModelAndMayStopTheLastBlock) {
  for (const int stop_after : {-1, 0}) {
    const Lp lp = three_blocks(-1, 7.0);
    Seen seen;
    seen.lp = &lp;
    seen.stop_after = stop_after;
    const Outcome o = solve(lp, 2, 1, -1, nullptr, record_point, &seen);
    SCOPED_TRACE(stop_after);
    // Stopped in the last block, the blocks still compose.
    EXPECT_EQ(o.rc, 0) << o.log;
    EXPECT_TRUE(o.status == QV_STATUS_GLOBAL_OPTIMUM || o.status == QV_STATUS_FEASIBLE);
    EXPECT_GT(seen.calls, 0);
    EXPECT_LT(seen.worst_gap, 1e-9);
    EXPECT_LT(seen.worst_violation, 1e-7);
    EXPECT_NEAR(objective_at(lp, o.x.data()), o.obj, 1e-9);
    EXPECT_GE(o.bound, o.obj - 1e-9);
  }
}

TEST(SolveByBlocks, OneBlockGoesOnToTheOrdinarySolve) {
  // One component: nothing to split. A start point adopted as the first
  // incumbent leaves status 5, which is no sign of a decomposed solve.
  Lp lp = three_blocks(1, 0.0);
  lp.rows.push_back(Row{'L', 30, {{0, 1}, {3, 1}, {6, 1}}});
  const Outcome whole = solve(lp, 0);
  for (const bool start : {false, true}) {
    const Outcome o = solve(lp, 2, 1, -1, nullptr, nullptr, nullptr,
                            start ? std::vector<double>(9, 0.0) : std::vector<double>{});
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.status, QV_STATUS_GLOBAL_OPTIMUM) << start;
    EXPECT_NEAR(o.obj, whole.obj, 1e-9) << start;
    EXPECT_EQ(o.log.find("Solving subproblem"), std::string::npos);
  }
}

TEST(SolveByBlocks, RefusalsAndModelsNotSplit) {
  EXPECT_EQ(bnbdec_solve_by_blocks(nullptr, 2, nullptr), 2010);
  ModelHolder h;
  load_named(h.get(), three_blocks(1, 0.0));
  std::string log;
  QVsetModelLogfunc(h.get(), collect, &log);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRINTLEVEL, 1);
  int handled = -1;
  EXPECT_EQ(bnbdec_solve_by_blocks(h.get(), 3, &handled), 2040);
  EXPECT_EQ(handled, 0);
  // A quadratic objective is not split.
  const int qrow[1] = {-1}, qcol[1] = {0};
  const double qval[1] = {1.0};
  ASSERT_EQ(QVloadQCData(h.get(), 1, qrow, qcol, qcol, qval), 0);
  EXPECT_EQ(bnbdec_solve_by_blocks(h.get(), 2, &handled), 0);
  EXPECT_EQ(handled, 0);
  // Without names the blocks cannot be built.
  ModelHolder bare;
  ASSERT_EQ(bnbtest::load(bare.get(), three_blocks(1, 0.0)), 0);
  EXPECT_EQ(bnbdec_solve_by_blocks(bare.get(), 2, &handled), 2009);
}

// Three blocks of two rows tied by the linking columns YaP and YaQ (the
// last two columns), each with a cost of its own.
Lp linked_model() {
  Lp lp;
  for (int k = 0; k < 3; ++k) {
    lp.cols.push_back(Col{0, 10, -(3.0 + k), 'I'});
    lp.cols.push_back(Col{0, 10, -2.0, 'I'});
  }
  lp.cols.push_back(Col{0, 5, 1.5, 'I'});
  lp.cols.push_back(Col{0, 5, 2.5, 'I'});
  for (int k = 0; k < 3; ++k) {
    const int c = 2 * k;
    lp.rows.push_back(Row{'L', 7.0 + k, {{c, 2}, {c + 1, 3}, {6, -1}}});
    lp.rows.push_back(Row{'L', 9.0, {{c, 3}, {c + 1, 1}, {7, -1}}});
  }
  return lp;
}

struct CompositeView {
  int rows = 0, cols = 0;
  std::vector<std::string> linking_rows;
  bool rows_as_wanted = true;
  std::vector<std::string> col_names;
  std::vector<double> costs;
};
CompositeView g_view;

void look_at_composite(QuorvModel* c) {
  CompositeView v;
  QVgetDimensions(c, &v.cols, &v.rows, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr);
  for (int i = 0; i < v.rows; ++i) {
    char name[64] = {0};
    QVgetConstraintNamei(c, i, name);
    if (name[0] != 'L') continue;
    v.linking_rows.push_back(name);
    char type = 0;
    double rhs = -1;
    int nnz = 0, cols[8];
    double vals[8];
    QVgetLPConstraintDatai(c, i, &type, &rhs, &nnz, cols, vals);
    const bool pm =
        nnz == 2 && ((vals[0] == 1 && vals[1] == -1) || (vals[0] == -1 && vals[1] == 1));
    if (type != 'E' || rhs != 0 || !pm) v.rows_as_wanted = false;
  }
  for (int j = 0; j < v.cols; ++j) {
    char name[64] = {0};
    QVgetVariableNamej(c, j, name);
    v.col_names.push_back(name);
    double cost = 0;
    QVgetLPVariableDataj(c, j, nullptr, &cost, nullptr, nullptr, nullptr, nullptr, nullptr);
    v.costs.push_back(cost);
  }
  g_view = v;
}

TEST(SolveWithLinkingRows, CompositeRowsNamesAndCosts) {
  struct Case {
    const char* a;
    const char* b;
    std::vector<std::string> copies;  // expected names of the six copies, empty: only unique
  } cases[] = {
      {"YaP", "YaQ", {"Y1P", "Y1Q", "Y2P", "Y2Q", "Y3P", "Y3Q"}},
      {"Y", "Z", {"Y_1", "Z_1", "Y_2", "Z_2", "Y_3", "Z_3"}},
      {"x0", "x1", {}},  // the digit gives names of block columns
      {"Lk", "Lj", {}},  // the digit gives the same name twice
  };
  const Lp lp = linked_model();
  for (const Case& c : cases) {
    ModelHolder h;
    std::vector<std::string> names = {"a0", "b0", "a1", "b1", "a2", "b2", c.a, c.b};
    if (std::string(c.a) == "x0") names = {"x2", "x3", "x4", "x5", "x6", "x7", "x0", "x1"};
    load_named(h.get(), lp, names);
    g_view = CompositeView{};
    bnbdec_set_composite_hook(look_at_composite);
    testing::internal::CaptureStdout();
    const int rc = bnbdec_solve_with_linking_rows(h.get(), 3);
    const std::string out = testing::internal::GetCapturedStdout();
    bnbdec_set_composite_hook(nullptr);
    SCOPED_TRACE(c.a);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(g_view.linking_rows,
              (std::vector<std::string>{"L0000000", "L0000001", "L0000002", "L0000003"}));
    EXPECT_TRUE(g_view.rows_as_wanted);
    ASSERT_EQ(g_view.cols, 12);
    const std::set<std::string> unique(g_view.col_names.begin(), g_view.col_names.end());
    EXPECT_EQ(unique.size(), g_view.col_names.size());
    // Each block's two copies come first in its four columns; only block 1's
    // keep their costs.
    std::vector<std::string> copies;
    for (int k = 0; k < 3; ++k) {
      for (int t = 0; t < 2; ++t) {
        copies.push_back(g_view.col_names[4 * k + t]);
        EXPECT_EQ(g_view.costs[4 * k + t], k == 0 ? lp.cols[6 + t].cost : 0.0) << k << t;
      }
    }
    if (!c.copies.empty()) {
      EXPECT_EQ(copies, c.copies);
    }
    for (const char* line :
         {"k=1, (obj=", "k=2, (obj=", "k=3, (obj=", "\nsolving without linking rows\nk=0, obj=",
          "\nappending linking rows\n", "\nsolving with linking rows\nk=0, obj="})
      EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
}

TEST(SolveWithLinkingRows, ModelSolutionStaysAndOrdinarySolveFollows) {
  const Lp lp = linked_model();
  const Outcome whole = solve(lp, 0);
  ASSERT_EQ(whole.status, QV_STATUS_GLOBAL_OPTIMUM);
  testing::internal::CaptureStdout();
  const Outcome linked = solve(lp, 3);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(linked.rc, 0);
  EXPECT_EQ(linked.status, QV_STATUS_GLOBAL_OPTIMUM);
  EXPECT_NEAR(linked.obj, whole.obj, 1e-9);
  EXPECT_NE(out.find("\nsolving with linking rows\n"), std::string::npos);

  // Called on a solved model, the solve leaves its MIP solution alone; the
  // user's callback sees only points of the model's own columns.
  ModelHolder h;
  load_named(h.get(), lp);
  ASSERT_EQ(QVsolveMIP(h.get(), nullptr), 0);
  Seen seen;
  seen.lp = &lp;
  QVsetMIPCallback(h.get(), record_point, &seen);
  testing::internal::CaptureStdout();
  EXPECT_EQ(bnbdec_solve_with_linking_rows(h.get(), 3), 0);
  testing::internal::GetCapturedStdout();
  int status = 0;
  double obj = 0;
  QVgetMIPSolutionStatus(h.get(), &status);
  QVgetInfo(h.get(), QV_DINFO_MIP_OBJ, &obj);
  EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
  EXPECT_DOUBLE_EQ(obj, whole.obj);
  EXPECT_GT(seen.calls, 0);
  EXPECT_LT(seen.worst_gap, 1e-9);
  EXPECT_LT(seen.worst_violation, 1e-7);
}

TEST(SolveWithLinkingRows, SolveWithoutPointShowsObjectiveZero) {
  // One block cannot hold its rows: its line and the composite's show
  // objective 0 with their status.
  Lp lp = linked_model();
  lp.rows[0].type = 'G';
  lp.rows[0].rhs = 100;
  ModelHolder h;
  load_named(h.get(), lp);
  testing::internal::CaptureStdout();
  ASSERT_EQ(bnbdec_solve_with_linking_rows(h.get(), 3), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  int without_point = 0;
  for (size_t at = out.find("k="); at != std::string::npos; at = out.find("k=", at + 1)) {
    int k = -1, stat = -1;
    double obj = -1;
    if (std::sscanf(out.c_str() + at, "k=%d, (obj=%lf, sobj=%*f, stat=%d)", &k, &obj, &stat) != 3 &&
        std::sscanf(out.c_str() + at, "k=%d, obj=%lf, stat=%d", &k, &obj, &stat) != 3)
      continue;
    if (stat == QV_STATUS_GLOBAL_OPTIMUM || stat == QV_STATUS_FEASIBLE) continue;
    ++without_point;
    EXPECT_EQ(obj, 0.0) << out;
  }
  EXPECT_GE(without_point, 3) << out;  // the block and both composite solves
}

TEST(SolveWithLinkingRows, LinkedBuilderRefusesLinkingRows) {
  ModelHolder h;
  const Lp lp = linked_model();
  load_named(h.get(), lp);
  // Rows 0-1 block 1, 2-3 block 2, 4 linking, 5 block 3.
  const int rblock[6] = {1, 1, 2, 2, 0, 3};
  const int cblock[8] = {1, 1, 2, 2, 3, 3, 0, 0};
  ASSERT_EQ(QVloadBlockStructure(h.get(), 3, rblock, cblock, 3), 0);
  int code = 0;
  QuorvModel* sub = QVcreateModel(h.env(), &code);
  EXPECT_EQ(bnbdec_build_linked_block_model(h.get(), sub, 1, 1), 2009);
  QVdeleteModel(&sub);
}

}  // namespace
