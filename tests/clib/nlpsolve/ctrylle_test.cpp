// The start-point heuristic: its outcomes on small models where the start
// point matters, the structural steps, the auxiliary linear solve, the
// row-violation reduction and the linear phase, with the caller's model as
// it was after every return.
#include "clib/nlpsolve/ctrylle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/timer.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "clib/base/nlp_params.h"
#include "quorv.h"

namespace {

constexpr double kInf = 1e30;

using RowFn = std::function<double(const double*)>;

// A model given by its linear data, its nonlinear entries and the row and
// objective functions (a row's function is its whole activity).
struct ModelDef {
  int rows = 0, cols = 0;
  std::vector<double> c, b, lo, up;
  std::string types;
  std::vector<std::vector<std::pair<int, double>>> entries;  // per column: (row, coefficient)
  std::vector<std::vector<int>> nonlinearRows;              // per column
  std::vector<int> nonlinearObjective;
  std::vector<RowFn> rowFns;  // per row, null for a linear row
  RowFn objective;
};

// The evaluation routine: values from the model's functions, derivatives by
// central differences. `fail` may refuse a (row, mode) pair; -1 is the
// objective.
struct Evaluator {
  const ModelDef* def = nullptr;
  std::function<bool(int, int, const double*)> fail;
  int calls = 0;
  std::vector<std::vector<double>> points;  // the points seen, when recording
  bool record = false;
};

int evaluate(QuorvModel*, void* user, int base, int row, int mode, double* x, int, int* cols,
             int count, double* value, double* d, int* errors) {
  Evaluator& e = *static_cast<Evaluator*>(user);
  const int r = row - base;
  ++e.calls;
  if (e.record) e.points.emplace_back(x, x + e.def->cols);
  if (e.fail && e.fail(r, mode, x)) {
    ++*errors;
    return 0;
  }
  const RowFn& f = r < 0 ? e.def->objective : e.def->rowFns[static_cast<size_t>(r)];
  *value = f(x);
  if ((mode & 2) != 0) {
    for (int k = 0; k < count; ++k) {
      const int c = cols[k] - base;
      const double h = 1e-6 * (std::fabs(x[c]) + 1.0), keep = x[c];
      x[c] = keep + h;
      const double up = f(x);
      x[c] = keep - h;
      const double down = f(x);
      x[c] = keep;
      d[c] = (up - down) / (2 * h);
    }
  }
  return 0;
}

int load(QuorvModel* m, const ModelDef& s) {
  std::vector<int> starts{0}, rowIdx;
  std::vector<double> coef;
  for (int j = 0; j < s.cols; ++j) {
    for (const auto& [r, a] : s.entries[static_cast<size_t>(j)]) {
      rowIdx.push_back(r);
      coef.push_back(a);
    }
    starts.push_back(static_cast<int>(rowIdx.size()));
  }
  int rc = QVloadLPData(m, s.rows, s.cols, 1, 0.0, s.c.data(), s.b.data(), s.types.c_str(),
                        static_cast<int>(rowIdx.size()), starts.data(), nullptr, coef.data(),
                        rowIdx.data(), s.lo.data(), s.up.data());
  if (rc != 0) return rc;
  std::vector<int> nlStarts{0}, nlCounts, nlRows;
  std::vector<double> nlCoef;
  for (int j = 0; j < s.cols; ++j) {
    const auto& rows = s.nonlinearRows[static_cast<size_t>(j)];
    nlCounts.push_back(static_cast<int>(rows.size()));
    for (int r : rows) {
      nlRows.push_back(r);
      nlCoef.push_back(1.0);
    }
    nlStarts.push_back(static_cast<int>(nlRows.size()));
  }
  // The objective's list is required even when empty.
  std::vector<int> objCols(s.nonlinearObjective);
  objCols.push_back(0);
  std::vector<double> objCoef(objCols.size(), 1.0);
  nlRows.push_back(0);
  nlCoef.push_back(0.0);
  return QVloadNLPData(m, nlStarts.data(), nlCounts.data(), nlCoef.data(), nlRows.data(),
                       static_cast<int>(s.nonlinearObjective.size()), objCols.data(),
                       objCoef.data());
}

// Everything of the model the heuristic must leave as it was: dimensions,
// linear coefficients, right-hand sides, row types, bounds, column types,
// linear costs, start point and the parameters the auxiliary solves set.
struct Snapshot {
  int cols = 0, rows = 0, nnz = 0;
  std::vector<double> c, b, lo, up, a;
  std::vector<int> starts, rowIdx;
  std::string types, colTypes;
  std::vector<double> start;
  std::vector<int> ints;
  std::vector<double> dous;

  bool operator==(const Snapshot&) const = default;
};

const int kIntParams[] = {QV_IPARAM_NLP_SOLVE_AS_LP, QV_IPARAM_SOLVER_USECUTOFFVAL,
                          QV_IPARAM_SOLVER_IUSOL,    QV_IPARAM_SOLVER_IPMSOL,
                          QV_IPARAM_LP_PRINTLEVEL,   QV_IPARAM_SOLVER_RESTART,
                          QV_IPARAM_SOLVER_TIMLMT,   QV_IPARAM_LP_PRELEVEL};
const int kDouParams[] = {QV_DPARAM_SOLVER_FEASTOL, QV_DPARAM_SOLVER_CUTOFFVAL,
                          QV_DPARAM_SOLVER_OPTTOL};

Snapshot snapshot(QuorvModel* m, const ModelDef& s) {
  Snapshot z;
  EXPECT_EQ(QVgetDimensions(m, &z.cols, &z.rows, nullptr, &z.nnz, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr),
            0);
  z.c.resize(static_cast<size_t>(z.cols));
  z.lo.resize(z.c.size());
  z.up.resize(z.c.size());
  z.b.resize(static_cast<size_t>(z.rows));
  z.types.resize(static_cast<size_t>(z.rows));
  z.starts.resize(z.c.size() + 1);
  z.a.resize(static_cast<size_t>(z.nnz));
  z.rowIdx.resize(z.a.size());
  EXPECT_EQ(QVgetLPData(m, nullptr, nullptr, z.c.data(), z.b.data(), z.types.data(),
                        z.starts.data(), nullptr, z.a.data(), z.rowIdx.data(), z.lo.data(),
                        z.up.data()),
            0);
  // Coefficient slots and nonlinear costs keep the last linearization.
  for (int j = 0; j < z.cols && j < s.cols; ++j) {
    for (int t = z.starts[static_cast<size_t>(j)]; t < z.starts[static_cast<size_t>(j) + 1]; ++t)
      for (int r : s.nonlinearRows[static_cast<size_t>(j)])
        if (z.rowIdx[static_cast<size_t>(t)] == r) z.a[static_cast<size_t>(t)] = 0.0;
  }
  for (int j : s.nonlinearObjective) z.c[static_cast<size_t>(j)] = 0.0;
  z.colTypes.resize(z.c.size());
  EXPECT_EQ(QVgetVarType(m, z.colTypes.data()), 0);
  if (m->startPoint != nullptr) z.start.assign(m->startPoint, m->startPoint + z.cols);
  for (int p : kIntParams) {
    int v = 0;
    EXPECT_EQ(QVgetModelIntParameter(m, p, &v), 0);
    z.ints.push_back(v);
  }
  for (int p : kDouParams) {
    double v = 0;
    EXPECT_EQ(QVgetModelDouParameter(m, p, &v), 0);
    z.dous.push_back(v);
  }
  return z;
}

// y defined by the equality y - x^2 = 0 (y free, costless), x in [1, 10];
// min x with the linear row x <= 5 ('G' 20 makes the rows contradict).
ModelDef defined_model(char linearType = 'L', double linearRhs = 5.0) {
  ModelDef s;
  s.rows = 2;
  s.cols = 2;
  s.c = {1, 0};
  s.b = {0, linearRhs};
  s.types = {'E', linearType};
  s.lo = {1, -kInf};
  s.up = {10, kInf};
  s.entries = {{{0, 1.0}, {1, 1.0}}, {{0, 1.0}}};
  s.nonlinearRows = {{0}, {}};
  s.rowFns = {[](const double* x) { return x[1] - x[0] * x[0]; }, nullptr};
  s.objective = [](const double* x) { return x[0]; };
  return s;
}

// min x + y on the disc x^2 + y^2 <= 4 in the box [-10, 10]^2, optionally
// with the contradicting linear rows x + y >= 10 and x + y <= 5.
ModelDef disc_model(bool contradicting) {
  ModelDef s;
  s.rows = contradicting ? 3 : 1;
  s.cols = 2;
  s.c = {1, 1};
  s.b = {4};
  s.types = "L";
  if (contradicting) {
    s.b.insert(s.b.end(), {10, 5});
    s.types += "GL";
  }
  s.lo = {-10, -10};
  s.up = {10, 10};
  for (int j = 0; j < 2; ++j) {
    s.entries.push_back({{0, 1.0}});
    if (contradicting) {
      s.entries.back().push_back({1, 1.0});
      s.entries.back().push_back({2, 1.0});
    }
  }
  s.nonlinearRows = {{0}, {0}};
  s.rowFns = {[](const double* x) { return x[0] * x[0] + x[1] * x[1]; }, nullptr, nullptr};
  s.rowFns.resize(static_cast<size_t>(s.rows));
  s.objective = [](const double* x) { return x[0] + x[1]; };
  return s;
}

// No rows; min -1e6 x^2 with x free falls without bound.
ModelDef falling_model() {
  ModelDef s;
  s.cols = 1;
  s.c = {0};
  s.lo = {-kInf};
  s.up = {kInf};
  s.entries = {{}};
  s.nonlinearRows = {{}};
  s.nonlinearObjective = {0};
  s.objective = [](const double* x) { return -1e6 * x[0] * x[0]; };
  return s;
}

// z + x^2 = 10 with x fixed at 3: the nonlinear part is the constant 9, so
// z = 1; min z in [-100, 100].
ModelDef fixed_nonlinear_model() {
  ModelDef s;
  s.rows = 1;
  s.cols = 2;
  s.c = {0, 1};
  s.b = {10};
  s.types = "E";
  s.lo = {3, -100};
  s.up = {3, 100};
  s.entries = {{{0, 1.0}}, {{0, 1.0}}};
  s.nonlinearRows = {{0}, {}};
  s.rowFns = {[](const double* x) { return x[1] + x[0] * x[0]; }};
  s.objective = [](const double* x) { return x[1]; };
  return s;
}

class CrashTest : public loadtest::LoadFixture {
 public:
  using LoadFixture::model_;

 protected:
  void build(const ModelDef& s, bool withEvaluator = true) {
    def_ = s;
    eval_.def = &def_;
    ASSERT_EQ(load(model_, def_), 0);
    if (withEvaluator) {
      ASSERT_EQ(QVsetFDECallback(model_, evaluate, &eval_), 0);
    }
  }

  struct Result {
    int rc = -1, outcome = -1, solved = -9, row = -1;
  };
  Result run(int attempt = 0) {
    before_ = snapshot(model_, def_);
    Result r;
    r.rc = ctrylle_get_start_point(model_, &r.outcome, &r.solved, &r.row, attempt);
    EXPECT_EQ(snapshot(model_, def_), before_) << "the model changed";
    return r;
  }

  ModelDef def_;
  Snapshot before_;

 public:
  Evaluator eval_;
};

int stop_at_once(QuorvModel*, int, void*) { return 1; }

TEST_F(CrashTest, EachOutcomeFromASmallModelLeavesTheModelAsItWas) {
  struct Case {
    const char* what;
    std::function<ModelDef()> def;
    std::function<void(CrashTest&)> prepare;
    int rc, outcome, solved, row;
    std::vector<double> x;  // the solution's primal values, when checked
  } cases[] = {
      {"defined columns settle the model", [] { return defined_model(); }, nullptr, 0,
       CRASH_SOLVED, 1, 0, {1.0, 1.0}},
      {"fixed nonlinear columns move into the right-hand side", fixed_nonlinear_model, nullptr,
       0, CRASH_SOLVED, 1, 0, {3.0, 1.0}},
      {"defined road, contradicting linear rows", [] { return defined_model('G', 20.0); },
       nullptr, 0, CRASH_INFEASIBLE, 1, 0, {}},
      {"elastic road, contradicting linear rows", [] { return disc_model(true); }, nullptr, 0,
       CRASH_INFEASIBLE, 1, 0, {}},
      {"no rows, objective falls without bound", falling_model, nullptr, 0, CRASH_UNBOUNDED, 1,
       0, {}},
      {"a row fails at its fixed columns", fixed_nonlinear_model,
       [](CrashTest& t) { t.eval_.fail = [](int r, int, const double*) { return r == 0; }; }, 0,
       CRASH_FAILED, 0, 1, {}},
      {"outer time used up", [] { return disc_model(false); },
       [](CrashTest& t) {
         ASSERT_EQ(QVsetModelIntParameter(t.model_, QV_IPARAM_SOLVER_TIMLMT, 5), 0);
         ASSERT_EQ(model_ensure_solution(t.model_), 0);
         t.model_->sol->startTime = timer_now();
         t.model_->sol->startTime.seconds -= 100;
       },
       QVERR_TIME_LIMIT, CRASH_TIME_LIMIT, 1, 0, {}},
      {"the progress callback stops the elastic program", [] { return disc_model(false); },
       [](CrashTest& t) { ASSERT_EQ(QVsetCallback(t.model_, stop_at_once, nullptr), 0); },
       QVERR_INTERRUPT, CRASH_INTERRUPTED, 1, 0, {}},
      {"derivatives fail at the final point: the start point comes back",
       [] {
         ModelDef s = disc_model(false);
         s.nonlinearObjective = {0, 1};
         return s;
       },
       [](CrashTest& t) {
         const double start[] = {0.5, -0.25};
         ASSERT_EQ(QVloadVarStartPoint(t.model_, start), 0);
         t.eval_.fail = [](int r, int mode, const double*) { return r == -1 && mode == 3; };
       },
       0, CRASH_START_RESTORED, 0, 0, {0.5, -0.25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    eval_ = Evaluator{};
    build(c.def());
    if (c.prepare) c.prepare(*this);
    const Result r = run();
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.solved, c.solved);
    EXPECT_EQ(r.row, c.row);
    for (size_t j = 0; j < c.x.size(); ++j) EXPECT_NEAR(model_->sol->x[j], c.x[j], 1e-6) << j;
    if (c.outcome == CRASH_UNBOUNDED) {
      EXPECT_LE(model_->sol->pobj, -1e30);
    }
  }
}

// Through QVoptimize: the heuristic settles these models without the local
// solver.
TEST_F(CrashTest, EasyModelsAreSettledInTheFirstAttempt) {
  const struct {
    const char* what;
    std::function<ModelDef()> def;
    int status;
    std::vector<double> x;
  } cases[] = {
      {"defined columns", [] { return defined_model(); }, QV_STATUS_GLOBAL_OPTIMUM, {1.0, 1.0}},
      {"contradicting linear rows", [] { return disc_model(true); }, QV_STATUS_INFEASIBLE, {}},
      {"no rows, falling objective", falling_model, QV_STATUS_UNBOUNDED, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    eval_ = Evaluator{};
    build(c.def());
    const Snapshot before = snapshot(model_, def_);
    int status = -1;
    ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
    if (c.status == QV_STATUS_GLOBAL_OPTIMUM) {
      EXPECT_TRUE(status == QV_STATUS_GLOBAL_OPTIMUM || status == QV_STATUS_OPTIMUM) << status;
    } else {
      EXPECT_EQ(status, c.status);
    }
    int iterations = -1;
    ASSERT_EQ(QVgetInfo(model_, QV_IINFO_NLP_ITER, &iterations), 0);
    EXPECT_LE(iterations, 1);
    std::vector<double> x(static_cast<size_t>(def_.cols));
    if (!c.x.empty()) {
      ASSERT_EQ(QVgetPrimalSolution(model_, x.data()), 0);
      for (size_t j = 0; j < c.x.size(); ++j) EXPECT_NEAR(x[j], c.x[j], 1e-6) << j;
    }
    EXPECT_EQ(snapshot(model_, def_), before);
  }
}

// The probe for an objective falling without bound halves its steps
// towards a finite bound: the objective stays finite, the point ends near
// the bound and the local solver still runs.
TEST_F(CrashTest, FiniteBoundStopsTheFallingProbe) {
  ModelDef s = falling_model();
  s.up = {1e4};
  build(s);
  const Result r = run();
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.solved, 0);
  EXPECT_NE(r.outcome, CRASH_UNBOUNDED);
  EXPECT_GT(model_->sol->x[0], 0.99e4);
  EXPECT_LE(model_->sol->x[0], 1e4);
}

TEST_F(CrashTest, AllLinearModelIsLeftAlone) {
  ModelDef s = defined_model();
  s.nonlinearRows = {{}, {}};
  build(s);
  const Result r = run();
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.solved, -1);
  EXPECT_EQ(eval_.calls, 0);
}

// Nonlinear data without an evaluation routine: the defined road's rows
// cannot be evaluated, which is reported with the row instead of a crash.
TEST_F(CrashTest, NoEvaluationRoutineReportsTheRow) {
  build(fixed_nonlinear_model(), false);
  const Result r = run();
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.outcome, CRASH_FAILED);
  EXPECT_EQ(r.row, 1);
}

TEST(CrashOutcome, SolveCodeAndStatusMapToOutcomes) {
  const struct {
    int code, status, outcome;
  } cases[] = {
      {0, 1, 100}, {0, 2, 100}, {0, 7, 100}, {0, 3, 5},     {0, 6, 5},     {0, 10, 5},
      {0, 4, 4},   {0, 5, 1},   {0, 12, 1},  {0, 14, 1},    {0, 8, 6},     {0, 11, 6},
      {2001, 1, 7}, {2016, 1, 3}, {2017, 1, 9}, {2019, 3, 1}, {2021, 3, 1}, {2023, 1, 8},
      {2015, 1, 6},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ctrylle_map_solve_outcome(c.code, c.status), c.outcome) << c.code << " " << c.status;
}

TEST_F(CrashTest, PointsOutsideTheirBoundsEndAtMostOneInside) {
  ModelDef s = disc_model(false);
  s.cols = 4;
  s.c = {1, 1, 0, 0};
  s.lo = {-10, -10, 0, 0};
  s.up = {10, 10, 1.5, 1.5};
  s.entries = {{{0, 1.0}}, {{0, 1.0}}, {}, {}};
  s.nonlinearRows = {{0}, {0}, {}, {}};
  build(s);
  double x[] = {25.0, -30.0, 7.0, -3.0};
  ctrylle_move_into_bounds(model_, x);
  EXPECT_EQ(x[0], 9.0);
  EXPECT_EQ(x[1], -9.0);
  EXPECT_EQ(x[2], 0.75);  // a box narrower than 2: its midpoint
  EXPECT_EQ(x[3], 0.75);
}

// ---------------------------------------------------------------------------
// Defined and elastic columns.

TEST_F(CrashTest, DefinedColumnPairing) {
  struct Case {
    const char* what;
    std::function<ModelDef()> def;
    int pairs, covered;
    std::vector<int> rowList;
  } cases[] = {
      {"one pair covers the nonlinear row", [] { return defined_model(); }, 1, 1, {1}},
      {"a column pairable in a later pass",
       [] {
         // y1 lies in rows 0 and 1, y2 only in row 1: y2 takes row 1 first,
         // then y1 is alone in row 0. x is nonlinear in row 0.
         ModelDef s;
         s.rows = 2;
         s.cols = 3;
         s.c = {1, 0, 0};
         s.b = {0, 0};
         s.types = "EE";
         s.lo = {0, -kInf, -kInf};
         s.up = {1, kInf, kInf};
         s.entries = {{{0, 1.0}}, {{0, 1.0}, {1, 1.0}}, {{1, 1.0}}};
         s.nonlinearRows = {{0}, {}, {}};
         return s;
       },
       2, 1, {2, 1}},
      {"a linear-row pair alone is dropped",
       [] {
         ModelDef s = defined_model();
         // x is nonlinear in the linear row's place: y only defines row 1.
         s.entries = {{{0, 1.0}}, {{1, 1.0}}};
         s.b = {0, 0};
         s.types = "EE";
         return s;
       },
       0, 0, {}},
      {"a linear-row pair beside a nonlinear pair is kept",
       [] {
         ModelDef s = defined_model();
         s.rows = 3;
         s.cols = 3;
         s.c = {1, 0, 0};
         s.b = {0, 5, 0};
         s.types = "ELE";
         s.lo = {1, -kInf, -kInf};
         s.up = {10, kInf, kInf};
         s.entries = {{{0, 1.0}, {1, 1.0}}, {{0, 1.0}}, {{2, 1.0}}};
         s.nonlinearRows = {{0}, {}, {}};
         return s;
       },
       2, 1, {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    build(c.def(), false);
    std::vector<uint8_t> marks(static_cast<size_t>(def_.cols), 0);
    for (int j = 0; j < def_.cols; ++j)
      if (!def_.nonlinearRows[static_cast<size_t>(j)].empty()) marks[static_cast<size_t>(j)] = CRASH_MARK_ROW;
    CrashPairs pairs;
    int covered = -1;
    ASSERT_EQ(ctrylle_find_defined_columns(model_, 0, &pairs, &covered, marks.data()), 0);
    EXPECT_EQ(pairs.count, c.pairs);
    EXPECT_EQ(covered, c.covered);
    for (size_t i = 0; i < c.rowList.size(); ++i) EXPECT_EQ(pairs.rowList[i], c.rowList[i]);
  }
}

TEST_F(CrashTest, BackSubstitutionKeepsDefinedValuesInTheirBounds) {
  // Row 0 (nonlinear): y = x^2 with y in [0, 4]; row 1 (linear): w = 2x with
  // w in [0, 4]. At x = 3 both leave their bounds.
  ModelDef s;
  s.rows = 2;
  s.cols = 3;
  s.c = {0, 0, 0};
  s.b = {0, 0};
  s.types = "EE";
  s.lo = {0, 0, 0};
  s.up = {10, 4, 4};
  s.entries = {{{0, 1.0}, {1, -2.0}}, {{0, 1.0}}, {{1, 1.0}}};
  s.nonlinearRows = {{0}, {}, {}};
  s.rowFns = {[](const double* x) { return x[1] - x[0] * x[0]; }, nullptr};
  build(s);
  struct Case {
    const char* what;
    int row, column;
    int result;
    double value;
  } cases[] = {
      {"nonlinear row: just inside", 0, 1, 0, 4.0 - 1e-11},
      {"linear row: cannot be computed", 1, 2, 1, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CrashPairs pairs;
    pairs.count = 1;
    pairs.rowList = {c.row + 1, 0};
    pairs.rowToCol = {0, 0};
    pairs.rowToCol[static_cast<size_t>(c.row)] = c.column + 1;
    double x[] = {3.0, 0.0, 0.0};
    int result = -1;
    ASSERT_EQ(ctrylle_back_substitute_defined(model_, x, pairs, &result), 0);
    EXPECT_EQ(result, c.result);
    if (c.result == 0) {
      EXPECT_DOUBLE_EQ(x[c.column], c.value);
    }
  }
}

TEST_F(CrashTest, ElasticColumnsByRowType) {
  ModelDef s = disc_model(false);
  s.rows = 4;
  s.b = {4, 1, 1, 0};
  s.types = "LEGN";
  s.entries = {{{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, 1.0}}, {{0, 1.0}}};
  s.nonlinearRows = {{0, 1, 2, 3}, {0}};
  s.rowFns.resize(4);
  build(s);
  int32_t count = 0;
  ASSERT_EQ(ctrylle_add_elastic_columns(model_, 256.0, &count), 0);
  ASSERT_EQ(count, 4);  // 'L' one, 'E' two, 'G' one, 'N' none
  const struct {
    int row;
    double coef;
  } expected[] = {{0, -1.0}, {1, 1.0}, {1, -1.0}, {2, 1.0}};
  for (int k = 0; k < 4; ++k) {
    const int j = 2 + k;
    ASSERT_EQ(model_->colLen[j], 1);
    EXPECT_EQ(model_->rowIndex[model_->colStart[j]], expected[k].row);
    EXPECT_EQ(model_->aValues[model_->colStart[j]], expected[k].coef);
    EXPECT_EQ(model_->objCoef[j], 256.0);
  }
}

// ---------------------------------------------------------------------------
// The auxiliary linear solve.

class LinearPartTest : public CrashTest {
 protected:
  void SetUp() override {
    CrashTest::SetUp();
    build(defined_model());
  }
};

TEST_F(LinearPartTest, TimeLimitsAndSettingsPutBack) {
  // The caller's own settings, which the solve must give back.
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SOLVER_USECUTOFFVAL, 1), 0);
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SOLVER_IPMSOL, 1), 0);
  ASSERT_EQ(QVsetModelDouParameter(model_, QV_DPARAM_SOLVER_CUTOFFVAL, 123.0), 0);
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_LP_PRINTLEVEL, 2), 0);
  // Without presolve every program takes iterations, which accumulate.
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_LP_PRELEVEL, 0), 0);
  struct Case {
    const char* what;
    int subsolver, timeLimit, zeroObjective;
    bool usedUp;
    int rc, status;
  } cases[] = {
      {"barrier, no limit", 0, -1, 0, false, 0, QV_STATUS_GLOBAL_OPTIMUM},
      {"primal simplex", 1, -1, 0, false, 0, QV_STATUS_GLOBAL_OPTIMUM},
      {"zero objective", 2, -1, 1, false, 0, QV_STATUS_GLOBAL_OPTIMUM},
      {"limit used up before the solve", 0, 5, 1, true, QVERR_TIME_LIMIT, QV_STATUS_LOADED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model_->NLPPam->NLP_SUBSOLVER = c.subsolver;
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SOLVER_TIMLMT, c.timeLimit), 0);
    ASSERT_EQ(model_ensure_solution(model_), 0);
    model_->sol->startTime = timer_now();
    if (c.usedUp) model_->sol->startTime.seconds -= 100;
    const Timestamp start = model_->sol->startTime;
    const int32_t simIter = model_->sol->simIter, barIter = model_->sol->barIter;
    const Snapshot before = snapshot(model_, def_);
    const double costs[] = {model_->objCoef[0], model_->objCoef[1]};
    double x[2] = {0, 0};
    int status = -1;
    EXPECT_EQ(ctrylle_solve_linear_part(model_, &status, 0, 0, x, c.zeroObjective), c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(ctrylle_map_solve_outcome(0, status), CRASH_SOLVED) << status;
    } else {
      EXPECT_EQ(status, c.status);
    }
    EXPECT_EQ(snapshot(model_, def_), before);
    EXPECT_EQ(model_->objCoef[0], costs[0]);
    EXPECT_EQ(model_->objCoef[1], costs[1]);
    EXPECT_EQ(model_->sol->startTime.seconds, start.seconds);
    if (c.usedUp) {
      // Nothing solved: the counters stay.
      EXPECT_EQ(model_->sol->simIter, simIter);
      EXPECT_EQ(model_->sol->barIter, barIter);
    } else {
      EXPECT_GE(model_->sol->simIter, simIter);
      if (c.subsolver == 0) {
        EXPECT_GT(model_->sol->barIter, barIter);
      }
      if (c.zeroObjective == 0) {
        EXPECT_NEAR(x[0], 1.0, 1e-7);
      }
    }
  }
}

TEST_F(CrashTest, CoefficientCleanUpWithAndWithoutThePoint) {
  // Row 0: 1e-12 x (nonlinear) + y <= 1e30 region; x at 1e7 gives the term
  // 1e-5, kept by the point test, dropped without it.
  ModelDef s;
  s.rows = 1;
  s.cols = 2;
  s.c = {0, 1};
  s.b = {10};
  s.types = "L";
  s.lo = {0, 0};
  s.up = {1e8, 10};
  s.entries = {{{0, 1e-12}}, {{0, 1.0}}};
  s.nonlinearRows = {{0}, {}};
  s.rowFns = {[](const double* x) { return 1e-12 * x[0] + x[1]; }};
  build(s);
  const struct {
    int mode;
    double slot;
  } cases[] = {{1, 1e-12}, {-1, 0.0}};
  for (const auto& c : cases) {
    double& slot = model_->aValues[model_->colStart[0]];
    slot = 1e-12;
    double x[] = {1e7, 0.0};
    int status = -1;
    ASSERT_EQ(ctrylle_solve_linear_part(model_, &status, c.mode, 0, x, 0), 0);
    EXPECT_NEAR(model_->aValues[model_->colStart[0]], c.slot, 1e-16) << c.mode;
  }
}

TEST_F(CrashTest, LoosenedRetryPutsTheTolerancesBack) {
  build(defined_model('G', 20.0));
  model_->NLPPam->NLP_USE_QUORV_CRASH = 2;
  model_->NLPPam->NLP_SUBSOLVER = 0;
  ASSERT_EQ(QVsetModelDouParameter(model_, QV_DPARAM_SOLVER_FEASTOL, 3e-7), 0);
  double opt = 0.0;
  ASSERT_EQ(QVgetModelDouParameter(model_, QV_DPARAM_SOLVER_OPTTOL, &opt), 0);
  double x[2] = {0, 0};
  int status = -1;
  ASSERT_EQ(ctrylle_solve_linear_part(model_, &status, 0, 0, x, 0), 0);
  EXPECT_EQ(status, QV_STATUS_INFEASIBLE);
  double feas = 0.0, optAfter = 0.0;
  ASSERT_EQ(QVgetModelDouParameter(model_, QV_DPARAM_SOLVER_FEASTOL, &feas), 0);
  ASSERT_EQ(QVgetModelDouParameter(model_, QV_DPARAM_SOLVER_OPTTOL, &optAfter), 0);
  EXPECT_EQ(feas, 3e-7);
  EXPECT_EQ(optAfter, opt);
}

// ---------------------------------------------------------------------------
// Row-violation reduction and linear phase.

class ReductionTest : public CrashTest {
 protected:
  // Row 0 ('E', nonlinear in x): 1000 - 4e5 x = 0; row 1 ('L', linear):
  // a x <= 0. A first step of 5e-4 lowers row 0's violation by 200 and
  // raises row 1's by a * 5e-4.
  void build_trade(double a) {
    ModelDef s;
    s.rows = 2;
    s.cols = 1;
    s.c = {0};
    s.b = {0, 0};
    s.types = "EL";
    s.lo = {0};
    s.up = {1};
    s.entries = {{{0, 1.0}, {1, a}}};
    s.nonlinearRows = {{0}};
    s.rowFns = {[](const double* x) { return 1000.0 - 4e5 * x[0]; }, nullptr};
    build(s);
    context();
  }
  void context() {
    marks_.assign(static_cast<size_t>(def_.cols), 0);
    for (int j = 0; j < def_.cols; ++j)
      if (!def_.nonlinearRows[static_cast<size_t>(j)].empty()) marks_[static_cast<size_t>(j)] = CRASH_MARK_ROW;
    ctx_.model = model_;
    ctx_.marks = marks_.data();
    ctx_.lower.assign(model_->lower, model_->lower + model_->numCols);
    ctx_.upper.assign(model_->upper, model_->upper + model_->numCols);
    ctx_.outcome = &outcome_;
    ctx_.solved = &solved_;
    ctx_.secondSolve = &second_;
    ctx_.penalty = 256.0;
    ctx_.bigM = 1e8;
  }
  std::vector<uint8_t> marks_;
  CrashContext ctx_;
  int outcome_ = CRASH_FAILED, solved_ = 0, second_ = 0;
};

TEST_F(ReductionTest, NonlinearGainAgainstLinearLoss) {
  const struct {
    double a;
    int crash;
    bool moves;
  } cases[] = {{6e4, 1, false}, {2e4, 1, true}, {2e4, 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a);
    TearDown();
    SetUp();
    build_trade(c.a);
    model_->NLPPam->NLP_USE_QUORV_CRASH = c.crash;
    double x[] = {0.0};
    CrashEval e;
    ASSERT_EQ(ctrylle_evaluate_point(ctx_, &e, 1e-5, 2, x), 0);
    EXPECT_EQ(e.record[1], 1000.0);
    double total = e.violation;
    ASSERT_EQ(ctrylle_kill_infeasibility(ctx_, x, e.record.data() + 1, &total), 0);
    EXPECT_EQ(x[0] > 0.0, c.moves);
  }
}

TEST_F(ReductionTest, WorstRowFirstAndElasticColumnsStay) {
  // Row 0: x0^2 = 5 (violation 5 at 0), row 1: x1^2 = 50 (violation 50);
  // an elastic column of row 1 at the end.
  ModelDef s;
  s.rows = 2;
  s.cols = 2;
  s.c = {0, 0};
  s.b = {5, 50};
  s.types = "EE";
  s.lo = {0, 0};
  s.up = {100, 100};
  s.entries = {{{0, 1.0}}, {{1, 1.0}}};
  s.nonlinearRows = {{0}, {1}};
  s.rowFns = {[](const double* x) { return x[0] * x[0]; },
              [](const double* x) { return x[1] * x[1]; }};
  build(s);
  const int rows[] = {1}, starts[] = {0, 1};
  const double coef[] = {1.0}, cost[] = {256.0};
  ASSERT_EQ(QVaddVariables(model_, 1, nullptr, nullptr, starts, nullptr, coef, rows, cost,
                           nullptr, nullptr),
            0);
  context();
  marks_.push_back(0);
  ctx_.marks = marks_.data();
  ctx_.elastic = 1;
  double x[] = {0.0, 0.0, 7.0};
  CrashEval e;
  ASSERT_EQ(ctrylle_evaluate_point(ctx_, &e, 1e-5, 2, x), 0);
  eval_.record = true;
  double total = e.violation;
  ASSERT_EQ(ctrylle_kill_infeasibility(ctx_, x, e.record.data() + 1, &total), 0);
  ASSERT_FALSE(eval_.points.empty());
  // The first trial moves row 1's column.
  EXPECT_EQ(eval_.points.front()[0], 0.0);
  EXPECT_GT(eval_.points.front()[1], 0.0);
  EXPECT_EQ(x[2], 7.0);
  EXPECT_LT(total, 55.0);
}

int count_solves(QuorvModel* m, int location, void* user) {
  auto* seen = static_cast<std::vector<double>*>(user);
  if (location == 11) {
    seen->push_back(m->upper[0]);
    seen->push_back(m->upper[1]);
  }
  return 0;
}

TEST_F(ReductionTest, RoundsUntilTheModelsOwnBoundsOrAnAcceptedPoint) {
  // The disc beside two contradicting linear rows: every round's program is
  // infeasible. Beside a slack linear row instead, the first round's point
  // is accepted. Column upper bounds 5e11 and 1e20.
  ModelDef contradicting = disc_model(true);
  contradicting.up = {5e11, 1e20};
  ModelDef slack = contradicting;
  slack.rows = 2;
  slack.b = {4, 100};
  slack.types = "LL";
  slack.entries = {{{0, 1.0}, {1, 1.0}}, {{0, 1.0}, {1, 1.0}}};
  slack.rowFns.resize(2);
  const struct {
    const char* what;
    const ModelDef* def;
    int flag;
    size_t solves;
    int outcome;
  } cases[] = {
      {"six boxes then the own bounds", &contradicting, 0, 7, CRASH_INFEASIBLE},
      {"second-solve flag: one solve", &contradicting, 1, 1, CRASH_INFEASIBLE},
      {"accepted at once", &slack, 0, 1, CRASH_SOLVED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    build(*c.def);
    context();
    second_ = c.flag;
    std::vector<double> seen;
    ASSERT_EQ(QVsetCallback(model_, count_solves, &seen), 0);
    const Snapshot before = snapshot(model_, def_);
    double x[] = {1.0, 1.0};
    CrashEval e;
    ASSERT_EQ(ctrylle_evaluate_point(ctx_, &e, 1e-5, 3, x), 0);
    double merit = 0.0, penalty = 256.0;
    ASSERT_EQ(ctrylle_linear_phase(ctx_, x, &e, &merit, &penalty, 1e8), 0);
    EXPECT_EQ(seen.size(), 2 * c.solves);
    EXPECT_EQ(outcome_, c.outcome);
    EXPECT_EQ(snapshot(model_, def_), before);
    EXPECT_EQ(penalty, 512.0);
    if (c.solves == 7) {
      // The last program ran in the model's own bounds, as written.
      EXPECT_EQ(seen[12], 1e11);
      EXPECT_EQ(seen[13], 1e30);
    }
    if (c.outcome == CRASH_SOLVED) {
      // The point is the program's, inside the first box.
      EXPECT_NE(x[0], 1.0);
      EXPECT_LE(std::fabs(x[0]), 10.0 - 0.25);
    }
  }
}

}  // namespace

namespace {

// The improvement loop's rules on a plain box: four columns with bounds
// [0, 1e5], [0, 10], [-1e7, 3] and [-1e7, 1e7].
class ImproveRulesTest : public CrashTest {
 protected:
  void SetUp() override {
    CrashTest::SetUp();
    ModelDef s = disc_model(false);
    s.cols = 4;
    s.c = {1, 1, 0, 0};
    s.lo = {0, 0, -1e7, -1e7};
    s.up = {1e5, 10, 3, 1e7};
    s.entries = {{{0, 1.0}}, {{0, 1.0}}, {}, {}};
    s.nonlinearRows = {{0}, {0}, {}, {}};
    build(s);
    ctx_.model = model_;
    ctx_.lower = s.lo;
    ctx_.upper = s.up;
  }
  CrashContext ctx_;
};

TEST_F(ImproveRulesTest, PhaseOrSettlingScanAfterTheReduction) {
  const struct {
    double before, after;
    int attempt;
    bool phase;
  } cases[] = {
      {200, 12, 0, true}, {200, 12, 1, false}, {200, 12, 3, false},
      {100, 12, 0, true}, {100, 12, 1, true},  {100, 12, 3, true},
      {5, 0.5, 0, false}, {5, 2, 0, true},     {5, 2, 2, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ctrylle_phase_needed(c.after, c.before, c.attempt), c.phase)
        << c.before << " -> " << c.after << " on attempt " << c.attempt;
}

TEST_F(ImproveRulesTest, PointsLeaveTheirBoundsAndArePerturbed) {
  // Attempt 2 keeps its earlier point and moves it off the lower bounds by
  // 1e4, at most half the range.
  double x[] = {0.0, 0.0, 2.0, 5.0};
  ctrylle_push_off_bounds(ctx_, x, 1e4);
  EXPECT_EQ(x[0], 1e4);
  EXPECT_EQ(x[1], 5.0);
  EXPECT_EQ(x[2], 2.0);
  EXPECT_EQ(x[3], 5.0);
  // Attempt 4 perturbs the entries below 1 in magnitude towards a bound
  // within 1e6, else to 1.
  const double small[] = {0.5, 0.25, 0.0, -0.5};
  double y[4] = {};
  ctx_.attempt = 4;
  ctrylle_perturb_point(ctx_, small, y);
  EXPECT_EQ(y[0], 1.0);
  EXPECT_EQ(y[1], 1.0);
  EXPECT_EQ(y[2], 2.0);
  EXPECT_EQ(y[3], 1.0);
  ctx_.attempt = 3;
  ctrylle_perturb_point(ctx_, small, y);
  EXPECT_EQ(y[0], 1.5);
  EXPECT_EQ(y[3], 0.5);
}

}  // namespace
