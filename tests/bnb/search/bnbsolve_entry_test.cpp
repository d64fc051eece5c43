// QVsolveMIP through the C interface: results, statuses and the exact log
// at every print level, the model left as it was, and the relaxation solve
// driven through a stand-in of the LP solve.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/cutpool.h"
#include "cut_test_state.h"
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
using bnbtest::transport;

struct Solved {
  ModelHolder h;
  std::string log;
  int rc = -1;
  int status = -1;
  // prelevel -1 leaves the presolve level at its default.
  Solved(const Lp& lp, int print_level, double cutoff = 0.0, bool use_cutoff = false,
         int prelevel = -1) {
    EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
    QVsetModelLogfunc(h.get(), collect, &log);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRINTLEVEL, print_level);
    if (prelevel >= 0) QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, prelevel);
    if (use_cutoff) QVsetModelDouParameter(h.get(), QV_DPARAM_MIP_CUTOFFOBJ, cutoff);
    rc = QVsolveMIP(h.get(), &status);
  }
  int info_int(int id) {
    int v = -7;
    QVgetInfo(h.get(), id, &v);
    return v;
  }
  double info_dou(int id) {
    double v = -7;
    QVgetInfo(h.get(), id, &v);
    return v;
  }
};

const char* kOriTransport = "\nOri. size (m, n, nz,  nip):      5,      6,       12,       6\n";
const char* kProbing = "\nTime Consumed in probing: T (sec.)\n";

// The log with the elapsed times (probing and the whole search) shown as "T":
// a loaded machine or a sanitizer build can take more than 0.005 s.
std::string untimed(std::string log) {
  for (const std::string key : {"Time Consumed in probing: ", "Total time(seconds) used in BB : "}) {
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
      const size_t from = at + key.size();
      size_t to = from;
      while (to < log.size() && (std::isdigit(static_cast<unsigned char>(log[to])) || log[to] == '.')) ++to;
      log.replace(from, to - from, "T");
    }
  }
  return log;
}
const char* kHeader = "\n\n#BRANCHs  #NODEs    #LPs    BEST BOUND      BEST  IP       RGAP  \n";

std::string summary(int branches, int lps, int iters) {
  return "\nNumber of Branch's solved : " + std::to_string(branches) +
         " \nNumber of LPs solved      : " + std::to_string(lps) +
         "\nNumber of simplex iter    : " + std::to_string(iters) +
         "\nNumber of ipm     iter    : 0\nTotal time(seconds) used in BB : T\n";
}

TEST(QVsolveMIP, TransportationModelSettlesAtTheRoot) {
  for (int level = 0; level <= 3; ++level) {
    Solved s(transport(), level);
    ASSERT_EQ(s.rc, 0) << s.log;
    EXPECT_EQ(s.status, QV_STATUS_GLOBAL_OPTIMUM);
    EXPECT_EQ(s.info_int(QV_IINFO_MIP_BRANCHCOUNT), 0);
    EXPECT_EQ(s.info_int(QV_IINFO_MIP_LPCOUNT), 1);
    double obj = 0;
    QVgetInfo(s.h.get(), QV_DINFO_MIP_OBJ, &obj);
    // 10 from plant 0 to customer 0 (4), 25 from plant 1 to customer 1 (3),
    // 10 + 5 to customer 2 from plants 0 and 1 (9 and 7).
    EXPECT_DOUBLE_EQ(obj, 40 + 75 + 90 + 35);
    EXPECT_DOUBLE_EQ(s.info_dou(QV_DINFO_MIP_BESTBOUND), obj);
    if (level == 0) {
      EXPECT_EQ(s.log, "");
      continue;
    }
    std::string want = std::string(kOriTransport) + "\n" + kProbing + "\n";
    if (level >= 2) want += "\nInitial continuous objective: 240.000000\n";
    // At print level 3 the structure analysis lists the row classes: every
    // row of general integers with unit coefficients is a GINVAR row.
    if (level >= 3)
      want += "\nConstraints stat:\n Num constraints           :5\n --------------------------:---"
              "\n GUB constraints           :0\n GLB constraints           :0"
              "\n PLANTLOC constraints      :0\n IKNAP constraints         :0"
              "\n KNAP constraints          :0\n DISAGG constraints        :0"
              "\n SB  constraints           :0\n GKNAP constraints         :0"
              "\n GINVAR constraints        :5\n MIXED  constraints        :0"
              "\n CONT constraints          :0\n NLP constraints           :0\n";
    want += kHeader;
    // The default approximate-optimality limit of 100 seconds shows as
    // "(100opt)" once the gap is below its tolerance.
    want += "\n        0      0        1  2.400000e+02   2.400000e+02 0.0e+00 (*T) (100opt)";
    want += "\n        0      0        1  2.400000e+02   2.400000e+02 0.0e+00  (100opt)";
    want += "\nSolved the MIP to optimality.\nOptimum value= 240.000000";
    want += "\nGlobal bound = 240.000000\nRel. MIP gap = 0.00e+00\nAbs. MIP gap = 0.000000\n";
    want += "\nInfeasibility of solution: 0.0e+00\nInteger infeasibility of solution: 0.0e+00\n\n";
    const int iters = s.info_int(QV_IINFO_MIP_SIM_ITER);
    want += summary(0, 1, iters);
    EXPECT_EQ(untimed(s.log), want) << "level " << level;
  }
}

TEST(QVsolveMIP, InfeasibleRelaxation) {
  Lp lp;
  lp.cols = {Col{0, 3, 1, 'I'}, Col{0, 3, 1, 'I'}};
  lp.rows = {Row{'G', 7, {{0, 1}, {1, 1}}}};
  // The presolve finds the row out of reach at once.
  Solved pre(lp, 1);
  EXPECT_EQ(pre.rc, 0);
  EXPECT_EQ(pre.status, QV_STATUS_INFEASIBLE);
  EXPECT_EQ(pre.log, "\nOri. size (m, n, nz,  nip):      1,      2,        2,       2\n\n"
                     "Problem found infeasible in MIP presolving.\n");
  // Without it the search finds the relaxation infeasible.
  for (int level : {0, 1}) {
    Solved s(lp, level, 0.0, false, 0);
    EXPECT_EQ(s.rc, 0);
    EXPECT_EQ(s.status, QV_STATUS_INFEASIBLE);
    if (level == 0) {
      EXPECT_EQ(s.log, "");
      continue;
    }
    const std::string want =
        "\nOri. size (m, n, nz,  nip):      1,      2,        2,       2\n\n" +
        std::string(kHeader) +
        "\n        0      0        1  -1.000000e+30                           " +
        "\nThe MIP is infeasible.\n" + summary(0, 1, s.info_int(QV_IINFO_MIP_SIM_ITER));
    EXPECT_EQ(untimed(s.log), want);
  }
}

TEST(QVsolveMIP, PureLpIsReportedAsMipResult) {
  Lp lp;
  lp.cols = {Col{0, 4, -1}, Col{0, 4, -2}};
  lp.rows = {Row{'L', 5, {{0, 1}, {1, 1}}}};
  // At the default level the presolve, with the row's slack made explicit,
  // solves it alone; without the slack step and the duplicate and dual
  // passes the search reports it.
  Solved d(lp, 1);
  EXPECT_EQ(d.rc, 0);
  EXPECT_EQ(d.status, QV_STATUS_GLOBAL_OPTIMUM);
  double dobj = 0;
  QVgetInfo(d.h.get(), QV_DINFO_MIP_OBJ, &dobj);
  EXPECT_DOUBLE_EQ(dobj, -9.0);
  EXPECT_NE(d.log.find("Model solved to optimality in MIP presolve."), std::string::npos);
  // The two columns are parallel singletons of their row, which the
  // presolve would merge or fix: a second row keeps them apart.
  lp.rows.push_back(Row{'L', 8, {{0, 1}, {1, 2}}});
  Solved s(lp, 1, 0.0, false, 1022 & ~0x40 & ~0x20);
  EXPECT_EQ(s.rc, 0);
  EXPECT_EQ(s.status, QV_STATUS_GLOBAL_OPTIMUM);
  double obj = 0;
  QVgetInfo(s.h.get(), QV_DINFO_MIP_OBJ, &obj);
  EXPECT_DOUBLE_EQ(obj, -8.0);
  EXPECT_EQ(untimed(s.log), "\nOri. size (m, n, nz,  nip):      2,      2,        4,       0\n\n" +
                       std::string(kProbing) + "\n\n\nThe problem is an LP.\n\n" +
                       "\nInfeasibility of solution: 0.0e+00" +
                       "\nInteger infeasibility of solution: 0.0e+00\n\n" +
                       summary(0, 1, s.info_int(QV_IINFO_MIP_SIM_ITER)));
}

// min x + 5y; 1e5x + y >= 200001.0135; y - x = -1; x integer in [0, 6], y
// in [0, 10]. The search takes x = 2.000000135, integral within the
// tolerance, at 7.00000081; the presolve's point (x = 2) breaks the first
// row by 0.0135, so the model's final check refuses it, and the search
// runs on the user's model instead and finds the same answer.
TEST(QVsolveMIP, APresolvePointTheModelRefusesLeavesTheAnswerToTheSearch) {
  Lp lp;
  lp.cols = {Col{0, 6, 1, 'I'}, Col{0, 10, 5}};
  lp.rows = {Row{'G', 200001.0135, {{0, 1e5}, {1, 1}}}, Row{'E', -1, {{1, 1}, {0, -1}}}};
  double want = 0;
  {
    Solved off(lp, 1, 0.0, false, 0);
    ASSERT_EQ(off.rc, 0);
    ASSERT_EQ(off.status, QV_STATUS_GLOBAL_OPTIMUM);
    QVgetInfo(off.h.get(), QV_DINFO_MIP_OBJ, &want);
    EXPECT_NEAR(want, 7.00000081, 1e-7);
  }
  Solved on(lp, 1);
  EXPECT_EQ(on.rc, 0);
  EXPECT_EQ(on.status, QV_STATUS_GLOBAL_OPTIMUM) << on.log;
  EXPECT_NE(on.log.find("Model solved to optimality in MIP presolve."), std::string::npos);
  EXPECT_EQ(on.log.find("Optimal obj value found in MIP presolve"), std::string::npos);
  double obj = 0, x[2] = {0, 0};
  QVgetInfo(on.h.get(), QV_DINFO_MIP_OBJ, &obj);
  EXPECT_NEAR(obj, want, 1e-9);
  ASSERT_EQ(QVgetMIPSolution(on.h.get(), &obj, x), 0);
  EXPECT_GE(1e5 * x[0] + x[1], 200001.0135 - 1e-6);
  EXPECT_NEAR(x[1] - x[0], -1.0, 1e-9);
}

TEST(QVsolveMIP, UnboundedRelaxationOfIntegerModelIsNotClaimedUnbounded) {
  // 2x = 1 with x integer beside a free continuous column: no integer point.
  Lp lp;
  lp.cols = {Col{-1e30, 1e30, 0, 'I'}, Col{-1e30, 1e30, -1}};
  lp.rows = {Row{'E', 1, {{0, 2}}}, Row{'G', 0, {{1, 1}}}};
  Solved s(lp, 0);
  EXPECT_EQ(s.rc, 0);
  EXPECT_NE(s.status, QV_STATUS_UNBOUNDED);
  // A pure LP keeps its unbounded status.
  Lp pure = lp;
  pure.cols[0].type = 'C';
  Solved p(pure, 0);
  EXPECT_EQ(p.status, QV_STATUS_UNBOUNDED);
}

TEST(QVsolveMIP, CutoffBelowRootBoundEndsInfeasible) {
  // With the presolve the cutoff row ends it there; without, the search.
  for (int prelevel : {-1, 0}) {
    Solved s(transport(), 1, 100.0, true, prelevel);
    EXPECT_EQ(s.rc, 0);
    EXPECT_EQ(s.status, QV_STATUS_INFEASIBLE);
    const char* said = prelevel == 0 ? "\nThe MIP is infeasible.\n"
                                     : "\nProblem found infeasible in MIP presolving.\n";
    EXPECT_NE(s.log.find(said), std::string::npos) << s.log;
    // The cutoff parameter reads its old value again.
    double c = 0;
    QVgetModelDouParameter(s.h.get(), QV_DPARAM_MIP_CUTOFFOBJ, &c);
    EXPECT_EQ(c, 100.0);
  }
}

TEST(QVsolveMIP, FractionalRootIsBranchedAndLeavesModelAlone) {
  // max x0 + x1 with 2x0 + 2x1 <= 3 over binaries: fractional root, optimum 1.
  Lp lp;
  lp.sense = -1;
  lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}};
  lp.rows = {Row{'L', 3, {{0, 2}, {1, 2}}}};
  Solved s(lp, 1);
  EXPECT_EQ(s.rc, 0);
  EXPECT_EQ(s.status, QV_STATUS_GLOBAL_OPTIMUM);
  EXPECT_NEAR(s.info_dou(QV_DINFO_MIP_OBJ), 1.0, 1e-9);
  EXPECT_EQ(s.log.find("Could not solve the problem to completion."), std::string::npos)
      << s.log;
  char type = 0;
  QVgetConstraintDatai(s.h.get(), 0, &type, nullptr, nullptr);
  EXPECT_EQ(type, 'L');
  int prelevel = -1;
  QVgetModelIntParameter(s.h.get(), QV_IPARAM_MIP_PRINTLEVEL, &prelevel);
  EXPECT_EQ(prelevel, 1);
}

TEST(QVsolveMIP, SameModelTwiceGivesSameCounts) {
  ModelHolder h;
  ASSERT_EQ(bnbtest::load(h.get(), transport()), 0);
  int a = 0, b = 0, st = 0;
  ASSERT_EQ(QVsolveMIP(h.get(), &st), 0);
  QVgetInfo(h.get(), QV_IINFO_MIP_SIM_ITER, &a);
  ASSERT_EQ(QVsolveMIP(h.get(), &st), 0);
  QVgetInfo(h.get(), QV_IINFO_MIP_SIM_ITER, &b);
  EXPECT_EQ(a, b);
}

TEST(QVsolveMIP, RefusalsAndNullModel) {
  EXPECT_EQ(QVsolveMIP(nullptr, nullptr), 2010);
  ModelHolder empty;
  int st = -1;
  EXPECT_EQ(QVsolveMIP(empty.get(), &st), 2031);
  EXPECT_EQ(st, -1);  // nothing changed, not even the status
  ModelHolder h;
  ASSERT_EQ(bnbtest::load(h.get(), transport()), 0);
  // QVbnbSolve answers with the solution writer's code: a folder that does
  // not exist cannot take the file.
  EXPECT_EQ(QVbnbSolve(h.get(), "/nonexistent-folder/out.sol"), 2002);
  const std::string path = ::testing::TempDir() + "bnbsolve_out.sol";
  EXPECT_EQ(QVbnbSolve(h.get(), path.c_str()), 0);
  EXPECT_EQ(std::remove(path.c_str()), 0);
}

// ---------------------------------------------------------------------------
// The relaxation solve through a stand-in of the LP solve.

struct Script {
  Script() = default;
  Script(std::vector<int> r, std::vector<int> st) : rcs(std::move(r)), statuses(std::move(st)) {}
  std::vector<int> rcs;       // QVoptimize results in order
  std::vector<int> statuses;  // model statuses written into the solution record
  size_t next = 0;
  std::vector<int> itrlmt;    // QV_IPARAM_SPLEX_ITRLMT seen at each solve
  std::vector<int> newipsol;  // NEWIPSOL seen at each solve
  std::vector<int> methods;   // the method of each solve
};

int scripted(QuorvModel* m, int method, void* data) {
  Script* s = static_cast<Script*>(data);
  int lim = 0;
  QVgetModelIntParameter(m, QV_IPARAM_SPLEX_ITRLMT, &lim);
  s->itrlmt.push_back(lim);
  s->newipsol.push_back(m->mipsol != nullptr ? m->mipsol->newIpSol : -1);
  s->methods.push_back(method);
  const size_t k = std::min(s->next, s->rcs.size() - 1);
  ++s->next;
  if (m->sol != nullptr) {
    m->sol->model_status = s->statuses[k];
    m->sol->primalStatus = s->statuses[k];
    m->sol->simIter = 10;
  }
  return s->rcs[k];
}

struct RelaxFixture : ::testing::Test {
  ModelHolder h;
  BnbState s{};
  Script script;
  void SetUp() override {
    Lp lp;
    // Wide enough that node solves get an iteration limit.
    for (int j = 0; j < 10; ++j) lp.cols.push_back(Col{0, 1, 1, 'B'});
    lp.rows = {Row{'G', 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}}};
    ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
    ASSERT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, timer_now(), 0, 0,
                               Timestamp{0, 0}, nullptr),
              0);
    ASSERT_EQ(model_ensure_solution(h.get()), 0);
    s.time_limit = -1;
    bandb_set_optimize_hook(scripted, &script);
  }
  void TearDown() override {
    bandb_set_optimize_hook(nullptr, nullptr);
    bandb_state_free(&s);
  }
  int solve(int where = 4, int accept = 1) {
    int status = 0;
    int32_t doubtful = 0;
    bandb_solve_relaxation(&s, &status, -1, where, s.work_f64, accept, &doubtful, 0);
    EXPECT_EQ(h.get()->mipsol->newIpSol, 0);
    return status;
  }
};

TEST_F(RelaxFixture, StatusMap) {
  struct Case {
    int model_status;
    double best_bound;
    int want;
  } cases[] = {{QV_STATUS_SOLVER_ERROR, -1e30, 3},
               {QV_STATUS_INFEASIBLE_OR_UNBOUNDED, 5.0, 3},
               {QV_STATUS_INFEASIBLE_OR_UNBOUNDED, -1e30, 20},
               {7, -1e30, 20},
               {QV_STATUS_INFEASIBLE, -1e30, 3},
               {QV_STATUS_FEASIBLE, -1e30, 20},  // a feasible LP point is no bound
               {QV_STATUS_CUTOFF, -1e30, 10}};
  for (const Case& c : cases) {
    script = Script{{0}, {c.model_status}};
    s.best_bound = c.best_bound;
    s.node_lp_method = 1;
    EXPECT_EQ(solve(), c.want) << c.model_status;
    for (int w : script.newipsol) EXPECT_EQ(w, 4);
  }
}

TEST_F(RelaxFixture, ErrorCodesOfTheSolve) {
  struct Case {
    int rc, want;
  } cases[] = {{2019, 20}, {2017, 2017}, {2023, 2023}};
  for (const Case& c : cases) {
    script = Script{{c.rc}, {QV_STATUS_UNKNOWN}};
    s.node_lp_method = 1;
    s.node_itr_base = 0;
    EXPECT_EQ(solve(), c.want) << c.rc;
  }
}

TEST_F(RelaxFixture, NodeIterationLimits) {
  s.node_lp_method = 1;
  s.node_itr_base = 400;
  s.basis_state = 4;
  s.re_opt = 1;  // primal simplex at the node
  s.lp_time_rows = s.lp.nrows;
  script = Script{{0}, {QV_STATUS_OPTIMUM}};
  solve();
  ASSERT_FALSE(script.itrlmt.empty());
  EXPECT_EQ(script.itrlmt[0], 1800);
  s.lp_time_rows = 0;  // more rows now than twice those of the longest solve
  script = Script{{0}, {QV_STATUS_OPTIMUM}};
  solve();
  EXPECT_EQ(script.itrlmt[0], 3600);
}

TEST_F(RelaxFixture, IterationLimitStopRaisesBase) {
  struct Case {
    int base, want;
  } cases[] = {{9000, 18500}, {12000, 17000}};
  for (const Case& c : cases) {
    s.node_lp_method = 1;
    s.node_itr_base = c.base;
    s.basis_state = 4;
    script = Script{{2016, 0}, {QV_STATUS_UNKNOWN, QV_STATUS_OPTIMUM}};
    solve();
    EXPECT_EQ(s.node_itr_base, c.want);
    EXPECT_EQ(s.node_lp_method, 3);
    // The stopped simplex is followed by the barrier in the same call.
    ASSERT_GE(script.methods.size(), 2u);
    EXPECT_NE(script.methods[0], 3);
    EXPECT_EQ(script.methods[1], 3);
  }
}

TEST_F(RelaxFixture, RetriesSwitchMethodAndTryTheBarrierSecond) {
  struct Case {
    int re_opt;
    std::vector<int> want;  // 1 where the attempt is a barrier solve
  } cases[] = {{0, {0, 0, 1}}, {3, {1, 0, 0}}};
  for (const Case& c : cases) {
    s.node_lp_method = 1;
    s.node_itr_base = 0;
    s.basis_state = 4;
    s.re_opt = c.re_opt;
    script = Script{{0}, {7}};  // never a usable status
    EXPECT_EQ(solve(), 20);
    ASSERT_EQ(script.methods.size(), c.want.size()) << c.re_opt;
    for (size_t k = 0; k < c.want.size(); ++k)
      EXPECT_EQ(script.methods[k] == 3, c.want[k] == 1) << c.re_opt << " attempt " << k;
    // The simplex attempts alternate between the dual and the primal.
    if (c.re_opt == 0) {
      EXPECT_NE(script.methods[0], script.methods[1]);
    }
  }
  s.re_opt = 0;
}

TEST_F(RelaxFixture, FirstSolveSetsBaseAndMethod) {
  script = Script{{0}, {QV_STATUS_OPTIMUM}};
  EXPECT_EQ(s.node_lp_method, -1);
  EXPECT_EQ(solve(2, 0), 2);
  EXPECT_EQ(s.node_itr_base, 10);
  EXPECT_NE(s.node_lp_method, -1);
}

TEST_F(RelaxFixture, ConesGoToTheBarrierAtEveryNode) {
  s.lp.ncones = 1;
  s.node_lp_method = 1;
  for (int basis : {0, 1, 4}) {
    s.basis_state = basis;
    script = Script{{0}, {QV_STATUS_OPTIMUM}};
    EXPECT_EQ(solve(), 2) << basis;
    ASSERT_EQ(script.methods.size(), 1u) << basis;
    EXPECT_EQ(script.methods[0], 3) << basis;
  }
  s.lp.ncones = 0;
}

// A relaxation that claims less than the proven bound because a pool cut
// it rests on was left out: the violated cut comes back, the same call
// solves again and the answer is not doubtful.
TEST(RelaxBoundCheck, LeftOutCutComesBackAndTheRelaxationIsSolvedAgain) {
  // min -1.2x0 - 1.1x1 - x2; x0 + x1 + x2 <= 2: -2.3 at (1, 1, 0); with the
  // cut x0 + x1 <= 1, -2.2 at (1, 0, 1).
  Lp lp;
  lp.cols = {Col{0, 1, -1.2, 'B'}, Col{0, 1, -1.1, 'B'}, Col{0, 1, -1, 'B'}};
  lp.rows = {Row{'L', 2, {{0, 1}, {1, 1}, {2, 1}}}};
  struct Case {
    bool keep_cut;  // the cut filed in the pool (inactive)
    double want_obj;
    int want_doubtful;
  } cases[] = {{true, -2.2, 0}, {false, -2.3, 1}};
  for (const Case& c : cases) {
    bnbtest::CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    ASSERT_EQ(model_ensure_solution(t.h.get()), 0);
    // As in a running search: the pool's active cuts join the LP.
    t.h.get()->LPPam->mipActive = 1;
    t.s.time_limit = -1;
    t.s.best_bound = -2.25;
    if (c.keep_cut) {
      ASSERT_EQ(cutpool_grow(t.h.get(), 4, 0), 0);
      const int32_t idx[2] = {0, 1};
      const double val[2] = {1, 1};
      int32_t count = 0;
      ASSERT_EQ(divbandb_add_cut(&t.s, 5, 1, 1e-10, 1.0, 2, idx, val, &count, 0, nullptr, 0, "LIFT"),
                1);
      const int32_t all[1] = {0};
      ASSERT_EQ(cutpool_deactivate_cuts(t.h.get(), 1, all), 0);
    }
    int status = 0;
    int32_t doubtful = -1;
    bandb_solve_relaxation(&t.s, &status, -1, 4, t.s.work_f64, 1, &doubtful, 1);
    EXPECT_TRUE(status == 1 || status == 2) << status;
    EXPECT_EQ(doubtful, c.want_doubtful) << c.keep_cut;
    double obj = 0;
    QVgetObjective(t.h.get(), &obj);
    EXPECT_NEAR(obj, c.want_obj, 1e-9) << c.keep_cut;
    if (c.keep_cut) {
      int8_t active[4] = {};
      int32_t n = 0;
      cutpool_get_count(t.h.get(), &n, active);
      EXPECT_NE(active[0], CUT_INACTIVE);
    }
  }
}

TEST_F(RelaxFixture, PassedDeadlineSolvesNothing) {
  script = Script{{0}, {QV_STATUS_OPTIMUM}};
  QVsetModelIntParameter(h.get(), QV_IPARAM_SOLVER_TIMLMT, 77);
  s.start_time = Timestamp{0, 0};
  int status = 0;
  int32_t doubtful = 0;
  bandb_solve_relaxation(&s, &status, 5, 4, s.work_f64, 1, &doubtful, 0);
  EXPECT_EQ(status, 2017);
  EXPECT_TRUE(script.itrlmt.empty());
  int t = 0;
  QVgetModelIntParameter(h.get(), QV_IPARAM_SOLVER_TIMLMT, &t);
  EXPECT_EQ(t, 77);
  EXPECT_EQ(h.get()->mipsol->newIpSol, 0);
}

// ---------------------------------------------------------------------------
// New incumbents and the progress log.

struct IncumbentFixture : ::testing::Test {
  ModelHolder h;
  BnbState s{};
  std::string log;
  std::vector<double> x;
  void SetUp() override {
    ASSERT_EQ(bnbtest::load(h.get(), transport()), 0);
    QVsetModelLogfunc(h.get(), collect, &log);
    ASSERT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, timer_now(), 1, 0,
                               Timestamp{0, 0}, nullptr),
              0);
    x = {10, 5, 5, 0, 20, 10};
  }
  void TearDown() override { bandb_state_free(&s); }
};

TEST_F(IncumbentFixture, CutoffExampleAndRejection) {
  s.obj_step = 1;
  s.obj_step_divisor = 1;
  s.min_abs_obj_step = 0;
  s.rel_opt_tol = 1e-6;
  int err = -1;
  bandb_new_incumbent(&s, x.data(), 10.0, -1, 0, 0, 0, -1, &err, 5);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(s.status, 3);
  EXPECT_NEAR(s.cutoff, 9.0001, 1e-12);
  EXPECT_EQ(h.get()->mipsol->MIPstatus, QV_STATUS_FEASIBLE);
  // A point equal to the incumbent is rejected.
  const int before = s.incumbent_count;
  bandb_new_incumbent(&s, x.data(), 10.0, -1, 0, 0, 0, -1, &err, 5);
  EXPECT_EQ(s.incumbent_count, before);
}

TEST_F(IncumbentFixture, SolutionFileOfEachAcceptedIncumbent) {
  // A search with a solution file writes every incumbent it accepts and
  // then moves on (switch_after); a point only recorded writes nothing.
  const std::string path = ::testing::TempDir() + "incumbent_solution.sol";
  std::remove(path.c_str());
  s.solution_file = path.c_str();
  int err = -1;
  bandb_new_incumbent(&s, x.data(), 300.0, -1, 0, 0, 0, -1, &err, 5);
  EXPECT_EQ(err, 0);
  EXPECT_FALSE(std::fopen(path.c_str(), "r"));
  bandb_new_incumbent(&s, x.data(), 290.0, -1, 0, 1, 0, -1, &err, 5);
  EXPECT_EQ(err, 0);
  std::FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char first[64] = {0};
  ASSERT_NE(std::fgets(first, sizeof first, f), nullptr);
  std::fclose(f);
  EXPECT_STREQ(first, "SOLUTION MIP \n");
  EXPECT_EQ(std::remove(path.c_str()), 0);
  s.solution_file = nullptr;
}

TEST_F(IncumbentFixture, OffsetCodesRecordTagsWithoutOffering) {
  int err = 0;
  bandb_new_incumbent(&s, x.data(), 300.0, -1, 0, 0, 0, -1, &err, 105);
  EXPECT_EQ(h.get()->mipsol->lastLpType, 5);
  bandb_new_incumbent(&s, x.data(), 290.0, -1, 0, 0, 0, -1, &err, -105);
  EXPECT_EQ(h.get()->mipsol->lastLpType, -5);
}

TEST_F(IncumbentFixture, ProgressLinesHeaderTimingAndTags) {
  s.best_bound = -1e30;
  bandb_log_progress(&s, 0, 0);
  EXPECT_EQ(log, std::string(kHeader) +
                     "\n        0      0        0  -1.000000e+30                           ");
  // The header comes back every 25 calls.
  for (int i = 1; i < 25; ++i) bandb_log_progress(&s, 0, 0);
  log.clear();
  bandb_log_progress(&s, 0, 0);
  EXPECT_EQ(log.rfind(kHeader, 0), 0u);
  // Timing line every 10th call at print level 3 of the record.
  h.get()->mipsol->printLevel = 3;
  h.get()->mipsol->logLines = 9;
  log.clear();
  bandb_log_progress(&s, 0, 0);
  EXPECT_NE(log.find("\n Total time:("), std::string::npos);
  // With an incumbent: the source tag and the seconds before the
  // approximate-optimality limit stops the search.
  s.status = 3;
  s.incumbent_obj = 250;
  s.best_bound = 249;
  s.aopt_time_limit = 100;
  s.per_opt_tol = 0.01;
  log.clear();
  bandb_log_progress(&s, 1, 5);
  EXPECT_NE(log.find("  2.490000e+02   2.500000e+02 4.0e-03 (*T) (100opt)"), std::string::npos)
      << log;
  // A cutoff carried over from a caller shows in the incumbent column while
  // the gap has nothing to measure.
  s.status = 0;
  s.incumbent_obj = 1e30;
  s.use_cutoff_obj = 3;
  s.cutoff_obj = 260;
  log.clear();
  bandb_log_progress(&s, 1, 5);
  EXPECT_NE(log.find("   2.600000e+02 1.0e+30  "), std::string::npos) << log;
}

TEST_F(IncumbentFixture, MaximisationShowsModelSense) {
  s.lp.sense_mult = -1.0;
  s.lp.obj_sense = -1;
  s.status = 3;
  s.incumbent_obj = 250;
  s.best_bound = -260;
  log.clear();
  bandb_log_progress(&s, 0, 0);
  EXPECT_NE(log.find("2.600000e+02   2.500000e+02"), std::string::npos) << log;
}

}  // namespace
