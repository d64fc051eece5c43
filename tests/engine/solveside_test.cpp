// The solve side over a library model loaded by hand and a generated model
// laid out in the context the way generation leaves it: the solver run and
// its read-back signs, the result summary, the solution report's fields,
// @TEXT and @POINTER output, and the output operations' stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "engine_fixture.h"
#include "engine/shell/fmtfield.h"
#include "engine/generate/genlayout.h"
#include "engine/solve/passparm.h"
#include "engine/solve/solvedrv.h"
#include "engine/analyze/xecute.h"

namespace {

using enginetest::CompileTest;
using enginetest::findLine;
using enginetest::hasLine;
using telvar::IntBlock;
using telvar::RealBlock;

// One generated row: its kind (2 max, -2 min, 1 '<=', -1 '>=', 0 '=') and
// the row name it carries (a name of the model, empty for none).
struct GenRow {
  int32_t kind;
  const char *name;
};

// What the host's pointers received.
struct PointerWrite {
  int32_t pointer;
  std::vector<double> values;
};
std::vector<PointerWrite> gPointers;
int32_t gRefusedPointer = -1;

int32_t recordPointer(void **, int32_t *n, int32_t *count, double *values) {
  if (*n == gRefusedPointer) return 1;
  gPointers.push_back({*n, std::vector<double>(values, values + *count)});
  return 0;
}

class SolveSide : public CompileTest {
 protected:
  void SetUp() override {
    CompileTest::SetUp();
    gPointers.clear();
    gRefusedPointer = -1;
    TlvHostServices services = telvar::hostServices();
    services.PUTPTRVALS = recordPointer;
    TLVSETHOSTSERVICES(&services);
    ASSERT_EQ(telvar::CREATEQUORV(ctx()), 1);
    int error = 0;
    ctx().libModel = QVcreateModel(ctx().libEnv, &error);
    ASSERT_EQ(error, 0);
  }
  void TearDown() override {
    if (ctx().libModel != nullptr) QVdeleteModel(&ctx().libModel);
    CompileTest::TearDown();
  }

  // Compiles the model text for its names and lays out the generated rows
  // (all of them go to the library: nothing fixed) and the variables.
  void layOut(const std::string &text, const std::vector<GenRow> &rows) {
    setModel(text);
    ASSERT_TRUE(compile());
    telvar::TlvContext &t = ctx();
    const int32_t n = static_cast<int32_t>(rows.size());
    int32_t status = 0, count = n + 1;
    telvar::setblk(telvar::kTypeInt, count, t.work, t.blocks, t.model.rowKindBlock(), status);
    count = n + 1;
    telvar::setblk(telvar::kTypeInt, count, t.work, t.blocks, t.model.rowArrays[0], status);
    ASSERT_EQ(status, 0);
    t.model.objectiveRow = 0;
    for (int32_t r = 1; r <= n; ++r) {
      const GenRow &g = rows[static_cast<std::size_t>(r - 1)];
      IntBlock(t.work, t.blocks, t.model.rowKindBlock()).put(r, g.kind);
      int32_t ref = 0;
      if (g.name[0] != 0) {
        int32_t kind = 0;
        char padded[33];
        std::memset(padded, ' ', 32);
        padded[32] = 0;
        std::memcpy(padded, g.name, std::strlen(g.name));
        telvar::FNDNMM(t, padded, kind, ref);
        ASSERT_EQ(kind, 2) << g.name;
      }
      IntBlock(t.work, t.blocks, t.model.rowArrays[0]).put(r, ref);
      if (g.kind == 2 || g.kind == -2) t.model.objectiveRow = r;
    }
    t.rowCount = n;
    t.varCount = t.scalarVarCount;
    t.fixedVarCount = 0;
    t.explicitVarCount = t.scalarVarCount;
    t.genRowCount = n - (t.model.objectiveRow != 0 ? 1 : 0) + 1;
    t.genVarCount = t.scalarVarCount;
    t.genHasObjective = t.model.objectiveRow != 0;
  }

  // Loads the library model by hand: the constraint rows of a dense matrix.
  void load(int sense, const std::vector<double> &c, const std::vector<std::vector<double>> &a,
            const std::vector<double> &b, const std::string &types) {
    const int nv = static_cast<int>(c.size()), nc = static_cast<int>(b.size());
    std::vector<int> starts{0}, rows;
    std::vector<double> coefs;
    for (int j = 0; j < nv; ++j) {
      for (int i = 0; i < nc; ++i) {
        if (a[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] == 0.0) continue;
        rows.push_back(i);
        coefs.push_back(a[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]);
      }
      starts.push_back(static_cast<int>(rows.size()));
    }
    ASSERT_EQ(QVloadLPData(ctx().libModel, nc, nv, sense, 0.0, c.data(), b.data(), types.c_str(),
                           static_cast<int>(rows.size()), starts.data(), nullptr, coefs.data(),
                           rows.data(), nullptr, nullptr),
              0);
  }

  double value(int32_t v) {
    double x = 0, rc = 0;
    telvar::GETXVAL(ctx().work, ctx(), v, x, rc, 0);
    return x;
  }
  double reduced(int32_t v) {
    double x = 0, rc = 0;
    telvar::GETXVAL(ctx().work, ctx(), v, x, rc, 0);
    return rc;
  }
  double dual(int32_t r) { return telvar::layout::realOf(ctx(), ctx().rowDual, r); }
  double slack(int32_t r) { return telvar::layout::realOf(ctx(), ctx().rowSlack, r); }

  // Lines printed since the last call (the whole log at the first).
  std::vector<std::string> report() { return log(); }

  // M1 with its rows and the library model loaded.
  void m1() {
    layOut("[PROFIT] MAX = 2*X + 3*Y; X + Y <= 4; X + 3*Y <= 6;",
           {{2, "PROFIT"}, {1, ""}, {1, ""}});
    load(-1, {2, 3}, {{1, 1}, {1, 3}}, {4, 6}, "LL");
  }
};

TEST_F(SolveSide, MaximisingModelReadsBackValuesSlacksAndDualsWithTheirSigns) {
  m1();
  telvar::SOLVEIT(ctx());
  telvar::TlvContext &t = ctx();
  EXPECT_EQ(t.solverStatus, telvar::kStatusOptimal);
  EXPECT_DOUBLE_EQ(t.objectiveValue, 9.0);
  EXPECT_DOUBLE_EQ(value(1), 3.0);
  EXPECT_DOUBLE_EQ(value(2), 1.0);
  EXPECT_NEAR(reduced(1), 0.0, 1e-12);
  EXPECT_NEAR(dual(2), 1.5, 1e-9);
  EXPECT_NEAR(dual(3), 0.5, 1e-9);
  EXPECT_DOUBLE_EQ(dual(1), 1.0);   // the objective row's dual when maximising
  EXPECT_DOUBLE_EQ(slack(1), 9.0);  // the objective row keeps the objective value
  EXPECT_TRUE(t.primalAvailable);
  EXPECT_TRUE(t.dualAvailable);
  // The solution belongs to the text it was solved from.
  EXPECT_TRUE(telvar::TSTOPT(t));
}

TEST_F(SolveSide, SummaryAndReportLinesOfM1AreExact) {
  m1();
  telvar::SOLVEIT(ctx());
  telvar::RESULTSUMMARY(ctx());
  telvar::OUTSOL(ctx(), 1, "", 0, "", 0, 1);
  const std::vector<std::string> lines = report();
  EXPECT_TRUE(hasLine(lines, "  Global optimal solution found."));
  EXPECT_TRUE(hasLine(lines, "  Objective value:" + std::string(30, ' ') + "9.000000"));
  int it = -1;
  for (std::size_t k = 0; k < lines.size(); ++k)
    if (lines[k].rfind("  Total solver iterations:", 0) == 0) it = static_cast<int>(k);
  ASSERT_GE(it, 0);
  EXPECT_EQ(lines[static_cast<std::size_t>(it)].size(), 56u);
  const std::string header = std::string(22, ' ') + "Variable           Value        Reduced Cost";
  EXPECT_TRUE(hasLine(lines, header));
  EXPECT_TRUE(hasLine(lines, std::string(30, ' ') + "X        3.000000           0.0000000"));
  EXPECT_TRUE(hasLine(lines, std::string(30, ' ') + "Y        1.000000           0.0000000"));
  EXPECT_TRUE(hasLine(lines, std::string(27, ' ') + "Row    Slack or Surplus      Dual Price"));
  EXPECT_TRUE(hasLine(lines, std::string(25, ' ') + "PROFIT        9.000000            1.000000"));
  EXPECT_TRUE(hasLine(lines, std::string(30, ' ') + "2       0.0000000            1.500000"));
  EXPECT_TRUE(hasLine(lines, std::string(30, ' ') + "3       0.0000000           0.5000000"));
  for (const std::string &l : lines) {
    EXPECT_EQ(l.find("E+00"), std::string::npos) << l;
    EXPECT_EQ(l.find("-0.0000000"), std::string::npos) << l;
  }
}

TEST_F(SolveSide, MinimisingNegatesDualsAndKeepsReducedCosts) {
  // MIN = 2*X + 3*Y; X + Y >= 2; with Z fixed elsewhere: here only the two
  // library columns.
  layOut("MIN = 2*X + 3*Y; X + Y >= 2;", {{-2, ""}, {-1, ""}});
  load(1, {2, 3}, {{1, 1}}, {2}, "G");
  telvar::SOLVEIT(ctx());
  EXPECT_EQ(ctx().solverStatus, telvar::kStatusOptimal);
  EXPECT_DOUBLE_EQ(value(1), 2.0);
  EXPECT_NEAR(reduced(2), 1.0, 1e-9);
  EXPECT_NEAR(dual(2), -2.0, 1e-9);
  EXPECT_DOUBLE_EQ(dual(1), -1.0);
  // A '>=' row reports its surplus negated... of a tight row: zero, and
  // never a minus sign on it.
  double s = 0, d = 0;
  telvar::GETRVAL(ctx().work, ctx(), 2, s, d, 1);
  EXPECT_EQ(s, 0.0);
  EXPECT_FALSE(std::signbit(s));
}

TEST_F(SolveSide, DualsOffAskForNoDualsAndReportWithoutTheirColumn) {
  m1();
  ctx().opt.DUALCO = 0;
  telvar::SOLVEIT(ctx());
  EXPECT_FALSE(ctx().dualAvailable);
  EXPECT_EQ(dual(2), 0.0);
  telvar::OUTSOL(ctx(), 1, "", 0, "", 0, 1);
  const std::vector<std::string> lines = report();
  // Names take LINLEN - 26 = 50 characters without duals.
  EXPECT_TRUE(hasLine(lines, std::string(50, ' ') + "X        3.000000"));
  EXPECT_TRUE(hasLine(lines, std::string(42, ' ') + "Variable           Value"));
}

TEST_F(SolveSide, InfeasibleAndUnboundedModelsAreToldApart) {
  struct Case {
    std::vector<std::vector<double>> a;
    std::vector<double> b;
    int32_t status;
    int32_t error;
    const char *line;
  } cases[] = {
      // X + Y >= 4, X - Y <= 1: Y grows without limit.
      {{{1, 1}, {1, -1}}, {4, 1}, telvar::kStatusUnbounded, 82, "  Model is unbounded"},
      // X + Y >= 7 cannot meet X + 3*Y <= 6 with nonnegative X and Y.
      {{{1, 1}, {1, 3}}, {7, 6}, telvar::kStatusInfeasible, 81, "  No feasible solution found."},
  };
  layOut("[PROFIT] MAX = 2*X + 3*Y; X + Y >= 4; X + 3*Y <= 6;", {{2, "PROFIT"}, {-1, ""}, {1, ""}});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    enginetest::fakeHost().errors.clear();
    QVdeleteModel(&ctx().libModel);
    int error = 0;
    ctx().libModel = QVcreateModel(ctx().libEnv, &error);
    load(-1, {2, 3}, c.a, c.b, "GL");
    telvar::SOLVEIT(ctx());
    EXPECT_EQ(ctx().solverStatus, c.status);
    telvar::RESULTSUMMARY(ctx());
    ASSERT_FALSE(errors().empty());
    EXPECT_EQ(errors().front(), c.error);
    // No solution of the current text is there to report.
    EXPECT_FALSE(telvar::TSTOPT(ctx()));
  }
  const std::vector<std::string> lines = report();
  EXPECT_TRUE(hasLine(lines, "  Model is unbounded"));
  EXPECT_TRUE(hasLine(lines, "  No feasible solution found."));
}

}  // namespace

namespace {

using enginetest::CompileTest;
using enginetest::hasLine;
using telvar::IntBlock;

// The output-operation stream as the compiler leaves it: operations of
// words one after another, a text one character per word ended by 0.
class OutputStream {
 public:
  OutputStream &op(std::initializer_list<int32_t> words) {
    for (int32_t w : words) words_.push_back(w);
    return *this;
  }
  OutputStream &text(const std::string &s) {
    for (char c : s) words_.push_back(static_cast<unsigned char>(c));
    words_.push_back(0);
    return *this;
  }
  OutputStream &end() {
    ends_.push_back(static_cast<int32_t>(words_.size()));
    return *this;
  }
  void store(telvar::TlvContext &t) const {
    telvar::ModelStore &m = t.model;
    int32_t status = 0, n = static_cast<int32_t>(words_.size()) + 1;
    telvar::setblk(telvar::kTypeInt, n, t.work, t.blocks, m.outOpWords, status);
    n = static_cast<int32_t>(ends_.size()) + 1;
    telvar::setblk(telvar::kTypeInt, n, t.work, t.blocks, m.outOpEnds, status);
    for (std::size_t k = 0; k < words_.size(); ++k)
      IntBlock(t.work, t.blocks, m.outOpWords).put(static_cast<int32_t>(k) + 1, words_[k]);
    for (std::size_t k = 0; k < ends_.size(); ++k)
      IntBlock(t.work, t.blocks, m.outOpEnds).put(static_cast<int32_t>(k) + 1, ends_[k]);
    m.outOpEndCount = static_cast<int32_t>(ends_.size());
  }

 private:
  std::vector<int32_t> words_;
  std::vector<int32_t> ends_;
};

}  // namespace

TEST_F(SolveSide, TextOutputOfZeroAndAppendingToOneFileInARun) {
  m1();
  telvar::SOLVEIT(ctx());
  const std::string file = enginetest::testPath("out.txt");
  // X and Y (scalar variables 1 and 2, code 0) to the file, then the
  // row PROFIT's dual price (row name 1, code 9) with mode "w": the second
  // operation appends to the stream the first opened.
  OutputStream s;
  s.op({1, 2, 1, 2, 0, 0}).text(file).op({'w'}).end();
  s.op({1, 1, 1, 9}).text(file).op({'w'}).end();
  s.store(ctx());
  telvar::RUNOUTOPS(ctx());
  EXPECT_EQ(enginetest::readFile(file), "    3.0000000        1.0000000\n    1.0000000\n");
  EXPECT_TRUE(errors().empty());
  // A zero in a table: the general field with its exponent blanked.
  ctx().opt.DUALCO = 1;
  OutputStream z;
  z.op({1, 1, 1, 1}).text("").op({'w'}).end();  // X's reduced cost on the current output
  z.store(ctx());
  telvar::RUNOUTOPS(ctx());
  EXPECT_TRUE(hasLine(report(), "   0.00000000"));
}

TEST_F(SolveSide, PointerOutputObjectByObjectAndMemberByMember) {
  m1();
  telvar::SOLVEIT(ctx());
  OutputStream s;
  s.op({5, 1, 1, 0}).text("1").end();        // X to pointer 1
  s.op({5, 2, 2, 1, 0, 0}).text("2").end();  // Y and X together to pointer 2
  s.op({5, -1}).text("3").end();             // the model status to pointer 3
  s.op({5, 1, 1, 0}).text("3.5").end();      // no whole pointer number: 144, go on
  s.op({5, 1, 2, 0}).text("9").end();        // the host refuses pointer 9: 107, go on
  s.op({5, -2}).text("4").end();             // the iteration count
  s.store(ctx());
  gRefusedPointer = 9;
  telvar::RUNOUTOPS(ctx());
  ASSERT_EQ(gPointers.size(), 4u) << ::testing::PrintToString(errors());
  EXPECT_EQ(gPointers[0].pointer, 1);
  EXPECT_EQ(gPointers[0].values, (std::vector<double>{3.0}));
  EXPECT_EQ(gPointers[1].values, (std::vector<double>{1.0, 3.0}));
  EXPECT_EQ(gPointers[2].values, (std::vector<double>{0.0}));  // global optimum
  EXPECT_EQ(gPointers[3].pointer, 4);
  EXPECT_EQ(gPointers[3].values, (std::vector<double>{double(ctx().iterationCount)}));
  EXPECT_EQ(errors(), (std::vector<int32_t>{144, 107}));
}

TEST_F(SolveSide, FailingOperationsStopTheRunAfterTheirMessage) {
  struct Case {
    const char *what;
    std::vector<int32_t> errors;
    int32_t dualco;
    bool stops;
  } cases[] = {
      {"dual asked with duals off", {140, 145, 134}, 0, true},
      {"range asked with ranges off", {184, 145, 134}, 1, true},
      // The object-list writers report their own failures (a workbook that
      // cannot be opened, a data source that refuses) and the run goes on.
      {"spreadsheet link", {48}, 1, false},
      {"database link", {38}, 1, false},
  };
  m1();
  telvar::SOLVEIT(ctx());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    enginetest::fakeHost().errors.clear();
    gPointers.clear();
    ctx().opt.DUALCO = c.dualco;
    OutputStream s;
    const std::string w = c.what;
    if (w == "dual asked with duals off") s.op({5, 1, 1, 9}).text("1").end();
    else if (w == "range asked with ranges off") s.op({5, 1, 1, 2}).text("1").end();
    else if (w == "spreadsheet link") s.op({2, 1, 1, 0}).text("book.xlsx").text("R").op({0}).end();
    else s.op({3, 1, 1, 0}).text("src").text("tab").text("C").op({0}).end();
    s.op({5, 1, 1, 0}).text("1").end();  // never reached
    s.store(ctx());
    telvar::RUNOUTOPS(ctx());
    EXPECT_EQ(errors(), c.errors);
    EXPECT_EQ(gPointers.empty(), c.stops);
  }
}

TEST_F(SolveSide, ReportFiltersHeaderAndValidity) {
  m1();
  telvar::SOLVEIT(ctx());
  // NONZ-like: nonzero variables and tight rows only, names starting with
  // X; a header text turns the report into values alone.
  telvar::OUTSOL(ctx(), 0, "", 0, "x", 1, 1);
  telvar::OUTSOL(ctx(), 1, "VALUES", 6, "Y", 1, 0);
  const std::vector<std::string> lines = report();
  EXPECT_TRUE(hasLine(lines, std::string(30, ' ') + "X        3.000000           0.0000000"));
  EXPECT_FALSE(hasLine(lines, std::string(30, ' ') + "Y        1.000000           0.0000000"));
  EXPECT_TRUE(hasLine(lines, " VALUES"));
  EXPECT_TRUE(hasLine(lines, "         1.000000"));
  EXPECT_TRUE(errors().empty());
  // An edited text makes the solution stale: warning 92 first.
  telvar::CharBlock(ctx().work, ctx().blocks, ctx().textBlock).data()[0] = '!';
  telvar::OUTSOL(ctx(), 1, "", 0, "", 0, 1);
  EXPECT_EQ(errors(), (std::vector<int32_t>{92}));
}

TEST(SolveSideText, NamePatternsAndJustification) {
  struct Case {
    const char *pattern, *name;
    bool match;
  } cases[] = {{"X", "X", true},          {"X", "X(1)", true},      {"x", "X( 2, 3)", true},
               {"X", "XCOST", false},     {"X", "X  (1)", true},    {"", "ANY", true},
               {"PRO FIT", "PROFIT", true}, {"XY", "X", false}};
  for (const Case &c : cases) {
    EXPECT_EQ(telvar::CMPNAM(c.pattern, c.name, static_cast<int32_t>(std::strlen(c.pattern)),
                             static_cast<int32_t>(std::strlen(c.name))),
              c.match)
        << c.pattern << " / " << c.name;
  }
  char text[] = "AB   ";
  telvar::RTJUST(text, 5);
  EXPECT_STREQ(text, "   AB");
  std::string line = "  1.0E+00 E+00X  E+01";
  telvar::STRIPE00(line, 10);
  EXPECT_EQ(line, "  1.0     E+00X  E+01");
  EXPECT_EQ(telvar::fmtGReport(0.0, 20, 7), "       0.0000000E+00");
  EXPECT_EQ(telvar::fmtGReport(-0.0, 20, 7), "       0.0000000E+00");
}

TEST_F(SolveSide, EmptyGeneratedModelIsFeasibleWithoutALibraryCall) {
  setModel("X = 1;");
  ASSERT_TRUE(compile());
  ctx().rowCount = 0;
  ctx().varCount = 0;
  telvar::SOLVEIT(ctx());
  EXPECT_EQ(ctx().solverStatus, telvar::kStatusFeasible);
  EXPECT_TRUE(ctx().primalAvailable);
  EXPECT_TRUE(ctx().dualAvailable);
  const std::vector<std::string> lines = report();
  EXPECT_TRUE(hasLine(lines, "  Feasible solution found."));
  EXPECT_TRUE(hasLine(lines, "  Total solver iterations:" + std::string(29, ' ') + "0"));
}

TEST_F(SolveSide, CriticalOptionsAndOptionRestore) {
  telvar::TlvContext &t = ctx();
  telvar::SAVECRITICALGENOPTS(t);
  EXPECT_FALSE(telvar::CRITICALGENOPTSCHANGED(t));
  // Each critical option by itself forces a new generation; TIMLIM does not.
  struct Case {
    const char *name;
    int32_t *intField;
    double *realField;
    bool critical;
  } cases[] = {{"NONNEG", &t.opt.NONNEG, nullptr, true},  {"CHKDUP", &t.opt.CHKDUP, nullptr, true},
               {"LNRISE", &t.opt.LNRISE, nullptr, true},  {"GLOBAL", &t.opt.GLOBAL, nullptr, true},
               {"LNBIGM", nullptr, &t.opt.LNBIGM, true},  {"LNDLTA", nullptr, &t.opt.LNDLTA, true},
               {"TIMLIM", &t.opt.TIMLIM, nullptr, false}, {"DUALCO", &t.opt.DUALCO, nullptr, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.intField != nullptr) {
      const int32_t old = *c.intField;
      *c.intField = old + 1;
      EXPECT_EQ(telvar::CRITICALGENOPTSCHANGED(t), c.critical);
      *c.intField = old;
    } else {
      const double old = *c.realField;
      *c.realField = old * 2 + 1;
      EXPECT_EQ(telvar::CRITICALGENOPTSCHANGED(t), c.critical);
      *c.realField = std::nan("");
      EXPECT_TRUE(telvar::CRITICALGENOPTSCHANGED(t));  // NaN counts as changed
      *c.realField = old;
    }
  }
  EXPECT_FALSE(telvar::CRITICALGENOPTSCHANGED(t));
  t.apisetChanged = -1;
  EXPECT_TRUE(telvar::CRITICALGENOPTSCHANGED(t));
  t.apisetChanged = 0;
  // Options changed inside a request are put back when it ends.
  int32_t ints = 0, reals = 0;
  const int32_t timlim = t.opt.TIMLIM;
  const double cutoff = t.opt.CUTOFF;
  telvar::SAVEPARAMS(t, ints, reals);
  t.opt.TIMLIM = timlim + 7;
  t.opt.CUTOFF = cutoff * 3 + 1;
  telvar::RESTPARAMS(t, ints, reals);
  EXPECT_EQ(t.opt.TIMLIM, timlim);
  EXPECT_EQ(t.opt.CUTOFF, cutoff);
  EXPECT_EQ(ints, 0);
  EXPECT_EQ(reals, 0);
}

// GO twice on an integer model: the second request reuses the generation,
// and its summary and report must match the first's (no linearization
// counted for the declared integers, the slacks at the incumbent, no warning
// on the solution).
class SolveAgain : public enginetest::EngineTest {};

TEST_F(SolveAgain, IntegerModelReportsTheSameOnASecondGo) {
  const std::vector<std::string> lines =
      run("MODEL:\nMAX = 5*X + 4*Y + 3*Z;\n2*X + 3*Y + Z <= 5;\n4*X + Y + 2*Z <= 11;\n"
          "3*X + 4*Y + 2*Z <= 8;\n@GIN(X); @GIN(Y); @BIN(Z);\nEND\nGO\nGO\nQUIT\n");
  const std::string objective = "  Objective value:" + std::string(30, ' ') + "13.00000";
  const int first = enginetest::findLine(lines, objective);
  ASSERT_GE(first, 0) << ::testing::PrintToString(lines);
  const int second = enginetest::findLine(lines, objective, first + 1);
  ASSERT_GT(second, first) << ::testing::PrintToString(lines);
  for (const std::string &l : lines) {
    EXPECT_EQ(l.find("Linearization components added"), std::string::npos) << l;
    EXPECT_EQ(l.find("nonoptimal/infeasible"), std::string::npos) << l;
  }
  // Row 3 keeps one unit of room at x = 2, y = 0, z = 1, in both reports
  // (its price at the incumbent follows in the dual column).
  const std::string row3 = std::string(30, ' ') + "3        1.000000           0.0000000";
  const int slack = enginetest::findLine(lines, row3, first);
  EXPECT_GT(slack, first) << ::testing::PrintToString(lines);
  EXPECT_GT(enginetest::findLine(lines, row3, second), second);
}
