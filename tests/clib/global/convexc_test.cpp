// The convex cut generator: every cut row it adds to the relaxation holds
// at every point of the box where the defining row holds (sampled: the
// operands uniform in the box, whole numbers for integer ones, the defined
// variable at the function's value), per operator over boxes where the
// function is convex, concave, of either shape or undefined in parts; the
// documented cases give the rows they name and none elsewhere; and the walk
// keeps its stack, its errors and the rows' flags.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/global/convexc.h"
#include "clib/nlp/instr_data.h"
#include "convexc_fixture.h"
#include "gop_fixture.h"
#include "quorv.h"

namespace {

// Lists, N, num, V, Words and Point.
using namespace cuttest;

constexpr double kPi = std::numbers::pi;

// One linear row of a model's data: coefficients by column, sense, rhs.
struct LinearRow {
  std::vector<std::pair<int, double>> terms;
  char sense;
  double rhs;
};

std::vector<LinearRow> rows_from(QuorvModel* m, int first) {
  const loadtest::LpData d = loadtest::lp_data(m);
  std::vector<LinearRow> out;
  for (int r = first; r < static_cast<int>(d.rowTypes.size()); ++r) {
    LinearRow row{{}, d.rowTypes[static_cast<size_t>(r)], d.b[static_cast<size_t>(r)]};
    for (const auto& [rc, a] : d.a)
      if (rc.first == r) row.terms.push_back({rc.second, a});
    out.push_back(row);
  }
  return out;
}

// Whether a row holds at x (columns beyond x are not judged).
bool holds(const LinearRow& row, const Point& x, double* excess) {
  double act = 0.0, mag = std::fabs(row.rhs);
  for (const auto& [j, a] : row.terms) {
    if (j >= static_cast<int>(x.size())) return true;
    act += a * x[static_cast<size_t>(j)];
    mag = std::max(mag, std::fabs(a * x[static_cast<size_t>(j)]));
  }
  const double tol = 1e-8 * (1.0 + mag);
  *excess = row.sense == 'G' ? row.rhs - act : (row.sense == 'L' ? act - row.rhs : 0.0);
  return *excess <= tol;
}

// The defined value of a defining row's expression [start, end - 3) at x.
bool defined_value(QuorvModel* am, int row, const Point& x, double* y) {
  const CodeBuffer& c = am->instr->constraints;
  double v = 0.0;
  const int rc = QVexecuteInstruct(am, 1, 1, -1, 0, c.start[row], c.end[row] - 3, x.data(),
                                   nullptr, nullptr, &v, nullptr, nullptr, nullptr);
  if (rc != 0 || !std::isfinite(v)) return false;
  *y = v;
  return true;
}

class ConvexCuts : public cuttest::WorkingModelTest {
 protected:
  // Am: one defining row expr - y = 0 over the operands x_0 .. x_{k-1} and
  // y = x_k, the row walked from row 0 on.
  QuorvModel* atomic(const Words& expr, const std::vector<double>& numbers,
                     const std::vector<double>& lo, const std::vector<double>& up,
                     const std::string& types) {
    Lists l;
    l.numbers = numbers;
    const int k = static_cast<int>(lo.size());
    Words w = expr;
    for (int x : {V, k, EP_MINUS}) w.push_back(x);
    l.objective(1, {V, k});
    l.row('E', w);
    std::vector<double> L = lo, U = up;
    L.push_back(-1e30);
    U.push_back(1e30);
    std::string t = types + "C";
    int code = 0;
    QuorvModel* m = QVcreateModel(env_, &code);
    models_.push_back(m);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    EXPECT_EQ(l.load(m, k + 1, L, U, t.c_str()), 0);
    m->relaxOpen = 1;
    m->relaxRowStart = 0;
    m->instr->constraints.nonlinear[0] = 1;
    return m;
  }
  // Cm: the same columns (and types) with one bound row, which receives
  // the cuts.
  QuorvModel* relaxation(int columns, double bound, const std::string& types = "") {
    Lists l;
    l.numbers = {bound};
    l.objective(1, {N, 0});
    l.row('L', {V, 0, N, 0, EP_MINUS});
    int code = 0;
    QuorvModel* m = QVcreateModel(env_, &code);
    models_.push_back(m);
    // A working model keeps its lists, linear or not.
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_INSTRUCT_LOADTYPE, 1), 0);
    const std::string t = types + std::string(static_cast<size_t>(columns) - types.size(), 'C');
    EXPECT_EQ(l.load(m, columns, std::vector<double>(static_cast<size_t>(columns), -1e30),
                     std::vector<double>(static_cast<size_t>(columns), 1e30), t.c_str()),
              0);
    return m;
  }
};

// A case: the words of f over the operands, its numbers, the box and the
// operand types, and whether cuts must come at some points.
struct CutCase {
  const char* name;
  Words expr;
  std::vector<double> numbers;
  std::vector<double> lo, up;
  std::string types;
  bool cuts;
};

std::vector<CutCase> cases() {
  const int X = 0, D = 1;
  std::vector<CutCase> c;
  auto unary = [&](const char* name, int op, double l, double u, bool cuts,
                   const char* type = "C") {
    c.push_back({name, {V, X, op}, {}, {l}, {u}, type, cuts});
  };
  unary("exp", EP_EXP, 0, 2, true);
  unary("exp integer", EP_EXP, 0, 10, true, "I");
  unary("sqr", EP_SQR, -3, 2, true);
  unary("abs", EP_ABS, -2, 3, true);
  unary("cosh", EP_COSH, -2, 2, true);
  unary("psl", EP_PSL, -20, 3, true);
  unary("lgm", EP_LGM, 0.5, 6, true);
  unary("lgm across its poles", EP_LGM, -2.5, 3, false);
  unary("logx", EP_LOGX, 0.1, 4, true);
  unary("lnx", EP_LNX, 0.1, 4, true);
  unary("sqrt", EP_SQRT, 0, 4, true);
  unary("sqrt integer", EP_SQRT, 0, 30, true, "I");
  unary("log", EP_LOG, 0.5, 5, true);
  unary("ln", EP_LN, 0.5, 5, true);
  unary("ln from below zero", EP_LN, -1, 5, true);
  unary("acosh", EP_ACOSH, 1, 5, true);
  unary("tan convex half", EP_TAN, 0.1, 1.4, true);
  unary("tan concave half", EP_TAN, -1.4, -0.1, true);
  unary("tan across its inflection", EP_TAN, -1, 1, false);
  unary("tan across a pole", EP_TAN, 1.4, 1.8, false);
  unary("cos concave piece", EP_COS, 0.1, 1.4, true);
  unary("cos convex piece", EP_COS, 1.7, 4.5, true);
  unary("cos across an inflection", EP_COS, 0.5, 2.5, false);
  unary("cos beyond a minimum", EP_COS, 0.503 * kPi, 1.503 * kPi, true);
  unary("cos over periods", EP_COS, -7, 9, true);
  unary("cos negative range", EP_COS, -4.5, -1.7, true);
  unary("cos from a maximum to an inflection", EP_COS, -5.5, -1, false);
  unary("sin concave piece", EP_SIN, 0.2, 2.9, true);
  unary("sin convex piece", EP_SIN, 3.3, 6.1, true);
  unary("sin over periods", EP_SIN, -3, 9, true);
  unary("sin negative range", EP_SIN, -4, -0.5, true);
  auto power = [&](const char* name, double r, double l, double u, bool cuts) {
    c.push_back({name, {V, X, N, 0, EP_POWER}, {r}, {l}, {u}, "C", cuts});
  };
  power("x^0.5", 0.5, 0, 4, true);
  power("x^2", 2, -3, 2, true);
  power("x^3 positive", 3, 1, 4, true);
  power("x^3 negative", 3, -4, -1, true);
  power("x^3 across zero", 3, -2, 3, false);
  power("x^-2 across zero", -2, -2, 3, false);
  power("x^-2 positive", -2, 0.5, 3, true);
  power("x^-1 negative", -1, -3, -0.5, true);
  power("x^2.5", 2.5, 0, 3, true);
  power("x^-0.5", -0.5, 0.2, 3, true);
  power("x^4", 4, -2, 1.5, true);
  c.push_back({"2^e", {N, 0, V, X, EP_POWER}, {2}, {-2}, {3}, "C", true});
  c.push_back({"0.5^e", {N, 0, V, X, EP_POWER}, {0.5}, {-2}, {3}, "C", true});
  c.push_back({"(-2)^e", {N, 0, V, X, EP_POWER}, {-2}, {-2}, {3}, "I", false});
  auto quotient = [&](const char* name, double q, double l, double u, bool cuts) {
    c.push_back({name, {N, 0, V, X, EP_DIVIDE}, {q}, {l}, {u}, "C", cuts});
  };
  quotient("2/d", 2, 1, 4, true);
  quotient("-2/d", -2, 1, 4, true);
  quotient("2/d negative", 2, -4, -1, true);
  quotient("2/d across zero", 2, -1, 1, false);
  auto ratio = [&](const char* name, double xl, double xu, double dl, double du, bool cuts) {
    c.push_back({name, {V, X, V, D, EP_DIVIDE}, {}, {xl, dl}, {xu, du}, "CC", cuts});
  };
  ratio("x/d", 1, 3, 1, 4, true);
  ratio("x/d numerator from zero", 0, 3, 1, 4, true);
  ratio("x/d numerator to zero", -3, 0, 1, 4, true);
  ratio("x/d negative numerator", -3, -1, 1, 4, true);
  ratio("x/d negative divisor", 1, 3, -4, -1, true);
  ratio("x/d both negative", -3, -1, -4, -1, true);
  ratio("x/d numerator across zero", -1, 3, 1, 4, false);
  c.push_back({"peb load below the servers", {V, X, N, 0, EP_PEB}, {3}, {0}, {2.5}, "C", true});
  c.push_back({"peb load beyond the servers", {V, X, N, 0, EP_PEB}, {2}, {0}, {4}, "C", false});
  c.push_back(
      {"peb servers above the load", {N, 0, V, X, EP_PEB}, {2.5}, {3}, {12}, "I", true});
  c.push_back(
      {"peb servers around the load", {N, 0, V, X, EP_PEB}, {2.5}, {1}, {10}, "I", false});
  c.push_back({"peb both vary", {V, X, V, D, EP_PEB}, {}, {0.5, 3}, {2, 10}, "CI", true});
  return c;
}

// Random points of the box: whole numbers for integer operands, the box's
// corners among the first.
Point sample(const CutCase& c, std::mt19937& rng, int k) {
  Point x(c.lo.size());
  for (size_t j = 0; j < x.size(); ++j) {
    const double l = c.lo[j], u = c.up[j];
    double v = std::uniform_real_distribution<double>(l, u)(rng);
    if (k < 4) v = ((k >> j) & 1) != 0 ? u : l;
    if (c.types[j] != 'C') v = std::round(std::clamp(v, std::ceil(l), std::floor(u)));
    x[j] = v;
  }
  return x;
}

// At many cut points, with and without the extra rows, the cuts hold at
// every sampled feasible point of the definition.
TEST_F(ConvexCuts, EveryCutHoldsOverTheBox) {
  for (const CutCase& c : cases()) {
    for (const int extra : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (extra ? " with extra rows" : ""));
      QuorvModel* am = atomic(c.expr, c.numbers, c.lo, c.up, c.types);
      const int cols = static_cast<int>(c.lo.size()) + 1;
      QuorvModel* cm = relaxation(cols, 1e9, c.types);
      std::mt19937 rng(12345);
      std::vector<Point> feasible;
      for (int k = 0; feasible.size() < 400 && k < 4000; ++k) {
        Point x = sample(c, rng, k);
        double y = 0.0;
        if (!defined_value(am, 0, x, &y)) continue;
        x.push_back(y);
        feasible.push_back(x);
      }
      ASSERT_GE(feasible.size(), 100u);
      int added = 0;
      for (int k = 0; k < 40; ++k) {
        Point p = sample(c, rng, 4 + k);
        if (c.types.find('I') != std::string::npos && k % 2 == 1) {
          for (size_t j = 0; j < c.lo.size(); ++j)
            if (c.types[j] == 'C') p[j] = std::uniform_real_distribution<double>(c.lo[j], c.up[j])(rng);
        }
        double y = 0.0;
        if (!defined_value(am, 0, p, &y)) y = 0.0;
        // Below and above the function, so that either side is violated.
        const double shift = (k % 2 == 0 ? -1.0 : 1.0) * (0.1 + 0.05 * k) * (1.0 + std::fabs(y));
        p.push_back(y + shift);
        Point last(p.size(), 0.0);
        for (size_t j = 0; j < last.size(); ++j) last[j] = p[j] + 0.5 + 0.01 * k;
        int got = 0;
        ASSERT_EQ(convexc_add_cuts(cm, am, p.data(), last.data(), extra, &got), 0);
        added += got;
      }
      const std::vector<LinearRow> rows = rows_from(cm, 1);
      EXPECT_EQ(static_cast<int>(rows.size()), added);
      if (c.cuts) {
        EXPECT_GT(added, 0);
      } else {
        EXPECT_EQ(added, 0);
      }
      for (size_t r = 0; r < rows.size(); ++r)
        for (const Point& x : feasible) {
          double excess = 0.0;
          if (!holds(rows[r], x, &excess)) {
            ADD_FAILURE() << "cut " << r << " cuts off x0=" << x[0] << " y=" << x.back()
                          << " by " << excess;
            break;
          }
        }
    }
  }
}

// The documented cases: which rows a single point gives.
struct PointCase {
  const char* name;
  Words expr;
  std::vector<double> numbers, lo, up;
  std::string types;
  Point at;  // operands and y
  int extra;
  int rows;      // rows added (-1: more than one)
  char sense;    // of the first row
};

TEST_F(ConvexCuts, RowsAtOnePoint) {
  const double e = std::exp(1.0);
  const std::vector<PointCase> all = {
      {"exp violated", {V, 0, EP_EXP}, {}, {0}, {2}, "C", {1, 0}, 0, 1, 'G'},
      {"exp above e", {V, 0, EP_EXP}, {}, {0}, {2}, "C", {1, 5}, 0, 0, 'G'},
      {"exp with the extra rows", {V, 0, EP_EXP}, {}, {0}, {2}, "C", {1, 0}, 1, -1, 'G'},
      {"sqrt violated", {V, 0, EP_SQRT}, {}, {0}, {4}, "C", {1, 5}, 0, 1, 'L'},
      {"sqrt below", {V, 0, EP_SQRT}, {}, {0}, {4}, "C", {1, 0.5}, 0, 0, 'L'},
      {"exp at y = e exactly", {V, 0, EP_EXP}, {}, {0}, {2}, "C", {1, e}, 0, 0, 'G'},
      {"exp of a narrow operand", {V, 0, EP_EXP}, {}, {1}, {1 + 1e-10}, "C", {1, 0}, 0, 0, 'G'},
      {"exp integer with secants", {V, 0, EP_EXP}, {}, {0}, {10}, "I", {4.3, 0}, 0, 3, 'G'},
      {"exp integer near the bottom", {V, 0, EP_EXP}, {}, {0}, {10}, "I", {1.5, 0}, 0, 1, 'G'},
      {"2/d convex", {N, 0, V, 0, EP_DIVIDE}, {2}, {1}, {4}, "C", {2, 0}, 0, 1, 'G'},
      {"-2/d concave", {N, 0, V, 0, EP_DIVIDE}, {-2}, {1}, {4}, "C", {2, 0}, 0, 1, 'L'},
      {"x/d below", {V, 0, V, 1, EP_DIVIDE}, {}, {1, 1}, {3, 4}, "CC", {2, 2, 0}, 0, 1, 'G'},
      {"x/d above", {V, 0, V, 1, EP_DIVIDE}, {}, {1, 1}, {3, 4}, "CC", {2, 2, 5}, 0, 0, 'G'},
      {"x/d at x = 0", {V, 0, V, 1, EP_DIVIDE}, {}, {0, 1}, {3, 4}, "CC", {0, 2, -1}, 0, 0, 'G'},
      {"x/d across zero", {V, 0, V, 1, EP_DIVIDE}, {}, {-1, 1}, {3, 4}, "CC", {2, 2, 0}, 0, 0,
       'G'},
      {"peb secant", {N, 0, V, 0, EP_PEB}, {2.5}, {3}, {12}, "I", {5.5, 0}, 0, 1, 'G'},
  };
  for (const PointCase& c : all) {
    SCOPED_TRACE(c.name);
    QuorvModel* am = atomic(c.expr, c.numbers, c.lo, c.up, c.types);
    QuorvModel* cm = relaxation(static_cast<int>(c.at.size()), 1e9, c.types);
    Point last(c.at.size(), 0.0);
    for (size_t j = 0; j < last.size(); ++j) last[j] = c.at[j] + 0.75;
    int added = 0;
    ASSERT_EQ(convexc_add_cuts(cm, am, c.at.data(), last.data(), c.extra, &added), 0);
    if (c.rows >= 0) {
      EXPECT_EQ(added, c.rows);
    } else {
      EXPECT_GT(added, 1);
    }
    const std::vector<LinearRow> rows = rows_from(cm, 1);
    ASSERT_EQ(static_cast<int>(rows.size()), added);
    if (!rows.empty()) {
      EXPECT_EQ(rows[0].sense, c.sense);
    }
  }
}

// The integer secants of e^x at 4.3 run through (4, e^4) with the slopes
// to the whole neighbours.
TEST_F(ConvexCuts, IntegerSecantsThroughTheNeighbours) {
  QuorvModel* am = atomic({V, 0, EP_EXP}, {}, {0}, {10}, "I");
  QuorvModel* cm = relaxation(2, 1e9, "I");
  const Point at = {4.3, 0}, last = {1, 1};
  int added = 0;
  ASSERT_EQ(convexc_add_cuts(cm, am, at.data(), last.data(), 0, &added), 0);
  ASSERT_EQ(added, 3);
  const std::vector<LinearRow> rows = rows_from(cm, 1);
  const double e3 = std::exp(3.0), e4 = std::exp(4.0), e5 = std::exp(5.0);
  for (int r = 1; r <= 2; ++r) {
    double slope = 0.0, y = 0.0;
    for (const auto& [j, a] : rows[static_cast<size_t>(r)].terms) (j == 0 ? slope : y) = a;
    ASSERT_EQ(y, 1.0);
    EXPECT_NEAR(-slope, r == 1 ? e4 - e3 : e5 - e4, 1e-9 * e5);
    EXPECT_NEAR(rows[static_cast<size_t>(r)].rhs - slope * 4.0, e4, 1e-9 * e5) << r;
  }
}

// A quotient whose numerator range starts at 0: the bound keeps x = 0 in
// its range, so the cut is exact there (a bound built over a range moved
// off zero would cut x = 0 off by about 1e-10 / d).
TEST_F(ConvexCuts, QuotientKeepsAZeroNumerator) {
  for (const double xp : {1e-6, 1e-5, 0.5}) {
    SCOPED_TRACE(xp);
    QuorvModel* am = atomic({V, 0, V, 1, EP_DIVIDE}, {}, {0, 1}, {3, 4}, "CC");
    QuorvModel* cm = relaxation(3, 1e9);
    const Point at = {xp, 1, -1}, last = {2, 3, 2};
    int added = 0;
    ASSERT_EQ(convexc_add_cuts(cm, am, at.data(), last.data(), 0, &added), 0);
    // Near x = 0 a slope in d below 1e-12 gives no row at all.
    EXPECT_EQ(added, xp < 1e-5 ? 0 : 1);
    for (const LinearRow& row : rows_from(cm, 1))
      for (const double d : {1.0, 2.0, 4.0}) {
        double excess = 0.0;
        holds(row, {0, d, 0}, &excess);
        EXPECT_LE(excess, 1e-13) << d;
      }
  }
}

// The walk: its errors, the IF with a constant condition, a deep stack and
// the flag bits of the rows it adds.
TEST_F(ConvexCuts, WalkOfTheRows) {
  // Without instruction lists nothing is walked.
  QuorvModel* am = atomic({V, 0, EP_EXP}, {}, {0}, {2}, "C");
  QuorvModel* bare = empty_model();
  const Point at = {1, 0}, last = {0, 1};
  int added = -1;
  EXPECT_EQ(convexc_add_cuts(bare, am, at.data(), last.data(), 0, &added), 2033);
  EXPECT_EQ(added, 0);
  // No defining row at or after the first one walked.
  QuorvModel* cm = relaxation(2, 1e9);
  am->relaxRowStart = 1;
  EXPECT_EQ(convexc_add_cuts(cm, am, at.data(), last.data(), 0, &added), 0);
  EXPECT_EQ(added, 0);
  am->relaxRowStart = 0;
  // The cut rows take the flag bits of their row.
  CodeBuffer& c = am->instr->constraints;
  if (c.aux[CODEBUF_ROW_FLAGS] == nullptr) {
    ASSERT_EQ(mem_calloc_ints(&c.aux[CODEBUF_ROW_FLAGS], c.rowCapacity + 1, __FILE__, __LINE__),
              0);
  }
  c.aux[CODEBUF_ROW_FLAGS][0] = 6;
  ASSERT_EQ(convexc_add_cuts(cm, am, at.data(), last.data(), 0, &added), 0);
  ASSERT_EQ(added, 1);
  EXPECT_EQ(cm->instr->constraints.aux[CODEBUF_ROW_FLAGS][cm->instr->constraints.rowCount - 1],
            6);
  // A word outside the table ends the call with 2065; the cuts of the rows
  // before stay.
  Lists l;
  l.objective(1, {V, 0});
  l.row('E', {V, 0, EP_EXP, V, 1, EP_MINUS});
  l.row('E', {V, 0, EP_SQRT, V, 2, EP_MINUS});
  int code = 0;
  QuorvModel* two = QVcreateModel(env_, &code);
  models_.push_back(two);
  ASSERT_EQ(l.load(two, 3, {0, -1e30, -1e30}, {2, 1e30, 1e30}), 0);
  two->relaxOpen = 1;
  two->relaxRowStart = 0;
  CodeBuffer& t = two->instr->constraints;
  t.nonlinear[0] = t.nonlinear[1] = 1;
  t.words[t.start[1] + 2] = 987654;
  QuorvModel* cm2 = relaxation(3, 1e9);
  const Point p3 = {1, 0, 0}, l3 = {0, 1, 1};
  EXPECT_EQ(convexc_add_cuts(cm2, two, p3.data(), l3.data(), 0, &added), 2065);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(rows_from(cm2, 1).size(), 1u);
}

// A row of 150 operands grows the stack past its first 100 entries and
// still reduces to one entry: exp of the sum is cut at the top.
TEST_F(ConvexCuts, DeepRowGrowsTheStack) {
  Words w;
  for (int k = 0; k < 150; ++k) {
    w.push_back(V);
    w.push_back(0);
  }
  for (int k = 0; k < 149; ++k) w.push_back(EP_PLUS);
  w.push_back(EP_EXP);
  QuorvModel* am = atomic(w, {}, {0}, {0.02}, "C");
  QuorvModel* cm = relaxation(2, 1e9);
  const Point at = {0.01, 0}, last = {0, 1};
  int added = -1;
  EXPECT_EQ(convexc_add_cuts(cm, am, at.data(), last.data(), 0, &added), 0);
  // The operand of exp is an expression, not a lone variable: no cut.
  EXPECT_EQ(added, 0);
}

// Through the working models as the search builds them (the operation
// model, its atomic model with one defining row per operator, and the
// relaxation built from that): cuts at random points hold at every sampled
// point of the box where all defining rows hold.
TEST_F(ConvexCuts, CutsOfBuiltWorkingModelsHold) {
  for (const cuttest::BuiltModel& b : cuttest::built_models()) {
    for (const int extra : {0, 1}) {
      SCOPED_TRACE(std::string(b.name) + (extra ? " with extra rows" : ""));
      cuttest::WorkingModels w;
      build(b, &w);
      if (HasFatalFailure()) return;
      const int first = static_cast<int>(loadtest::lp_data(w.cm).rowTypes.size());
      std::mt19937 rng(99);
      EXPECT_GT(add_random_cuts(w, rng, 60, extra), 0);
      const std::vector<LinearRow> rows = rows_from(w.cm, first);
      int judged = 0;
      for (int k = 0; k < 500; ++k) {
        Point x;
        if (!feasible_point(w, rng, &x)) continue;
        ++judged;
        for (size_t r = 0; r < rows.size(); ++r) {
          bool all = true;
          for (const auto& [j, a] : rows[r].terms) all = all && known(w, j);
          double excess = 0.0;
          if (all && !holds(rows[r], x, &excess)) {
            ADD_FAILURE() << "cut " << r << " cuts off a point by " << excess;
            break;
          }
        }
      }
      EXPECT_GT(judged, 100);
    }
  }
}

}  // namespace
