// The generation driver on compiled models: the analyzer's fixed variables
// kept out of the library, both loads, the statistics and class sent to the
// host, the placeholder and empty models, the messages of the failures and
// the check for names shared by data and model.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "engine/solve/apicall.h"
#include "engine/generate/generate.h"
#include "engine/generate/matrix.h"
#include "engine/generate/scalarlist.h"
#include "engine/shell/tlvhost.h"

namespace enginetest {
namespace {

using namespace telvar;

struct HostSeen {
  std::map<int32_t, int32_t> status;  // last value per status code
  std::vector<int32_t> errors;
  bool stop = false;
};
HostSeen gHost;

int32_t seenStatupd(void **, int32_t *code, int32_t *value) {
  gHost.status[*code] = *value;
  return 0;
}
void seenError(void **, int32_t *number, const char *, int32_t *) {
  gHost.errors.push_back(*number);
}
void seenInterrupt(void **, int32_t *flag) { *flag = gHost.stop ? 1 : 0; }

class Generation : public CompileTest {
 protected:
  void SetUp() override {
    CompileTest::SetUp();
    TlvHostServices s{};
    s.STATUPD = seenStatupd;
    s.SIGERROR = seenError;
    s.USERINTERRUPT = seenInterrupt;
    TLVSETHOSTSERVICES(&s);
    gHost = HostSeen{};
    int err = 0;
    env_ = QVcreateEnv(&err, nullptr);
    ASSERT_NE(env_, nullptr);
    ctx().libEnv = env_;
  }
  void TearDown() override {
    TlvContext &t = ctx();
    FREESCALARLISTS(t);
    if (t.libModel != nullptr) QVdeleteModel(&t.libModel);
    t.libEnv = nullptr;
    QVdeleteEnv(&env_);
    useFakeHost();
    CompileTest::TearDown();
  }

  // Compiles the model and generates it; GENERATE's answer.
  int32_t generate(const std::string &text) {
    setModel(text);
    EXPECT_TRUE(compile()) << text;
    gHost.errors.clear();
    return GENERATE(ctx().work, ctx(), 0, nullptr);
  }
  std::vector<double> solve(double &objective) {
    TlvContext &t = ctx();
    int32_t status = 0;
    EXPECT_EQ(APIOPTIMIZE(t.libModel, 0, &status), 0);
    std::vector<double> x(static_cast<std::size_t>(t.genVarCount));
    EXPECT_EQ(APIGETPRIMALSOLUTION(t.libModel, x.data()), 0);
    QVgetInfo(t.libModel, QV_DINFO_POBJ, &objective);
    return x;
  }
  QuorvEnv *env_ = nullptr;
};

TEST_F(Generation, LinearModelBothWays) {
  for (int32_t linear : {0, 1}) {
    SCOPED_TRACE(linear);
    TlvContext &t = ctx();
    t.opt.LINEAR = linear;
    ASSERT_EQ(generate(kM1), -1);
    EXPECT_TRUE(gHost.errors.empty());
    EXPECT_EQ(t.genVarCount, 2);
    EXPECT_EQ(t.genRowCount, 3);
    EXPECT_EQ(t.genNonzeros, 6);  // four in the rows, two in the objective
    EXPECT_EQ(t.genIntegerCount, 0);
    EXPECT_EQ(t.genModelClass, 1);
    EXPECT_EQ(t.genRowDigits, 3);
    EXPECT_EQ(t.genVarDigits, 3);
    EXPECT_EQ(t.genHasObjective, 1);
    EXPECT_EQ(t.extraVarCount, 0);
    EXPECT_EQ(t.matrixNonzeros, 6);
    const std::map<int32_t, int32_t> want = {{-1, 2}, {-2, 3}, {-3, 6}, {-4, 0},
                                             {-5, 0}, {-6, 0}, {-7, 0}, {-8, 1}};
    for (const auto &[code, value] : want) EXPECT_EQ(gHost.status[code], value) << code;
    double objective = 0.0;
    const std::vector<double> x = solve(objective);
    EXPECT_NEAR(objective, 9.0, 1e-9);
    EXPECT_NEAR(x[0], 3.0, 1e-9);
    EXPECT_NEAR(x[1], 1.0, 1e-9);
    // The instruction lists stay after their load; the row-wise load keeps none.
    EXPECT_EQ(t.scalar.words != nullptr, linear == 0);
  }
}

TEST_F(Generation, FixedVariableStaysOutOfTheLibrary) {
  TlvContext &t = ctx();
  ASSERT_EQ(generate("MIN = 2*X + 3*Y + Z; X + Y >= 2; Z = 5;"), -1);
  EXPECT_EQ(t.fixedVarCount, 1);
  EXPECT_EQ(t.explicitVarCount, 2);
  EXPECT_EQ(t.genVarCount, 2);
  EXPECT_EQ(t.genRowCount, 2);
  double objective = 0.0;
  solve(objective);
  EXPECT_NEAR(objective, 9.0, 1e-9);
  // The fixed variable is first in the variable order, its row first in
  // the row order, and the fixing row's variable list keeps it.
  int32_t first = 0;
  GETINT(t.positionToVar, 1, first);
  EXPECT_EQ(VDX2NH(t, first, 10), "Z");
  EXPECT_EQ(IntBlock(t.work, t.blocks, t.model.positionToRow()).get(1), 3);
}

TEST_F(Generation, ModelsThatLoadNothingOrAPlaceholder) {
  TlvContext &t = ctx();
  // Every row only fixes a variable: nothing is loaded, the answer is true.
  ASSERT_EQ(generate("Z = 5;"), -1);
  EXPECT_EQ(t.genVarCount, 0);
  EXPECT_EQ(t.genRowCount, 0);
  EXPECT_EQ(gHost.status[-8], 0);
  // An objective over fixed variables only: placeholder row and variable.
  for (int32_t linear : {0, 1}) {
    t.opt.LINEAR = linear;
    ASSERT_EQ(generate("MIN = Z + 1; Z = 5;"), -1);
    EXPECT_EQ(t.extraVarCount, 1);
    EXPECT_EQ(t.genVarCount, 1);
    EXPECT_EQ(t.genRowCount, 2);
    double objective = 0.0;
    solve(objective);
    EXPECT_NEAR(objective, 6.0, 1e-9);
  }
}

TEST_F(Generation, NonnegativeOrFreeVariables) {
  TlvContext &t = ctx();
  for (auto [nonneg, want] : {std::pair{1, 0.0}, std::pair{0, -3.0}}) {
    t.opt.NONNEG = nonneg;
    ASSERT_EQ(generate("MIN = X; X >= -3;"), -1);
    double objective = 1.0;
    solve(objective);
    EXPECT_NEAR(objective, want, 1e-9) << nonneg;
  }
  t.opt.NONNEG = 1;
}

TEST_F(Generation, NonlinearRowRefusedByTheLinearLoad) {
  TlvContext &t = ctx();
  t.opt.LINEAR = 1;
  EXPECT_EQ(generate("MAX = X + Y; [CAP] X * Y <= 4; X <= 3;"), 0);
  EXPECT_EQ(gHost.errors, (std::vector<int32_t>{235}));
  const std::vector<std::string> lines = log();
  bool named = false;
  for (const std::string &l : lines) named = named || l.find("CAP") != std::string::npos;
  EXPECT_TRUE(named);
  t.opt.LINEAR = 0;
  // The same model as instruction lists: nonlinear, class 7.
  ASSERT_EQ(generate("MAX = X + Y; [CAP] X * Y <= 4; X <= 3;"), -1);
  EXPECT_GT(t.genNonlinearRows, 0);
  EXPECT_GT(t.genNonlinearVars, 0);
  EXPECT_TRUE(t.genModelClass == 7 || t.genModelClass == 4) << t.genModelClass;
}

TEST_F(Generation, IntegerModelsAndTheirClass) {
  TlvContext &t = ctx();
  ASSERT_EQ(generate("MIN = X; X >= 1.5; @GIN(X);"), -1);
  EXPECT_EQ(t.genIntegerCount, 1);
  EXPECT_EQ(t.genModelClass, 2);
  ASSERT_EQ(generate("MIN = X + Y; X + Y >= 1.5; @GIN(X);"), -1);
  EXPECT_EQ(t.genModelClass, 3);
  struct ClassCase {
    int32_t nonlinear, quadratic, integers, variables, want;
  };
  const ClassCase cases[] = {{0, 0, 0, 5, 1}, {0, 0, 5, 5, 2}, {0, 0, 2, 5, 3}, {0, 4, 0, 5, 4},
                             {4, 4, 5, 5, 5}, {0, 4, 1, 5, 6}, {3, 0, 0, 5, 7}, {3, 0, 5, 5, 8},
                             {3, 0, 1, 5, 9}};
  for (const ClassCase &c : cases)
    EXPECT_EQ(modelClass(c.nonlinear, c.quadratic, c.integers, c.variables), c.want);
}

TEST_F(Generation, StopRequestedByTheHost) {
  setModel(kM1);
  ASSERT_TRUE(compile());
  gHost.errors.clear();
  gHost.stop = true;
  EXPECT_EQ(GENERATE(ctx().work, ctx(), 0, nullptr), 0);
  EXPECT_EQ(gHost.errors, (std::vector<int32_t>{73}));
  gHost.stop = false;
  ctx().interruptFlag = 0;
}

TEST_F(Generation, AnalyzerFailureEndsTheGeneration) {
  const std::pair<const char *, int32_t> cases[] = {
      {"MIN = X; MAX = Y;", 68},             // a second objective
      {"@BND(5, X, 3); X + Y >= 1;", 75},    // conflicting bounds
      {"@GIN(X); X = 2.5; MIN = X + Y;", 72},  // no integral root
  };
  for (const auto &[text, message] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(generate(text), 0);
    ASSERT_FALSE(gHost.errors.empty());
    EXPECT_EQ(gHost.errors.front(), message);
  }
}

// Member names of a primitive set that are also the model's names.
TEST_F(Generation, DuplicateNamesOfDataAndModel) {
  TlvContext &t = ctx();
  setModel("MIN = X + Y + W; X + Y + W >= 1;");
  ASSERT_TRUE(compile());
  ModelStore &m = t.model;
  int32_t status = 0;
  ADD_NAME_HASH(t, m.setName, m.setCount, m.setCapacity, "S", 1, m.setNameHash,
                m.setNameHashSize, status);
  const char *members[] = {"A", "Y", "B", "X", "W", "C"};
  for (const char *name : members)
    ADD_NAME_HASH(t, m.memberNames, m.memberNameCount, m.memberNameCapacity, name, 1,
                  m.memberNameHash, m.memberNameHashSize, status);
  IntBlock(t.work, t.blocks, m.setCompStart).put(1, 1);
  IntBlock(t.work, t.blocks, m.setCompStart).put(2, 1);
  IntBlock(t.work, t.blocks, m.setMemberStart).put(1, 1);
  IntBlock(t.work, t.blocks, m.setMemberCount).put(1, 6);
  gHost.errors.clear();
  CHKDUP(t.work, t);
  EXPECT_EQ(gHost.errors, (std::vector<int32_t>{146}));
  // The first three found, by their member entries.
  EXPECT_EQ(t.errNum1, 2);
  EXPECT_EQ(t.errNum2, 4);
  EXPECT_EQ(t.errNum3, 5);
  const std::vector<std::string> lines = log();
  EXPECT_TRUE(hasLine(lines, " The following names appeared in the model and the data:"));
  EXPECT_TRUE(hasLine(lines, "    Y"));
  // No shared name: no message.
  gHost.errors.clear();
  IntBlock(t.work, t.blocks, m.setMemberCount).put(1, 1);
  CHKDUP(t.work, t);
  EXPECT_TRUE(gHost.errors.empty());
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// At trace level 1 the generated lists are shown, row by row.
TEST_F(Generation, TraceShowsTheScalarLists) {
  TlvContext &t = ctx();
  setModel(kM1);
  ASSERT_TRUE(compile());
  t.traceLevel = 1;
  ASSERT_EQ(GENERATE(t.work, t, 0, nullptr), -1);
  t.traceLevel = 0;
  const std::vector<std::string> lines = log();
  EXPECT_TRUE(hasLine(lines, " BACK FROM SCALARIZEMODEL, NERR= 0"));
  EXPECT_TRUE(hasLine(lines, " *** OBJECTIVE FUNCTION SCALAR LIST ***"));
  EXPECT_TRUE(hasLine(lines, " TELVAR ROW NAME    : PROFIT"));
  EXPECT_TRUE(hasLine(lines, " ROW TYPE          : G"));
  EXPECT_TRUE(hasLine(lines, " CONSTRAINT SCALAR INS LIST   : 2"));
  EXPECT_TRUE(hasLine(lines, " VARIABLES IN SCALAR MODEL:"));
  EXPECT_TRUE(hasLine(lines, "   PUSHVAR                X"));
  EXPECT_TRUE(hasLine(lines, "   MULTIPLY"));
}

}  // namespace
}  // namespace enginetest
