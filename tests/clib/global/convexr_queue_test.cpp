// The relaxation of the present values FPA and FPL, the Poisson
// distribution PPS and the Erlang probabilities PEL and PEB: every row holds
// at every point of the operands' box (the result fixed at the kernel's
// value), the rows narrow the result's range where the shapes allow, and
// the values decided from a zero operand agree with the kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/instr_data.h"
#include "clib/nlp/opmath_dist.h"
#include "convexr_fixture.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

using loadtest::Lists;
using loadtest::N;
using loadtest::V;
using loadtest::Words;

// The kernels the relaxation is built from.
double fpa(double r, double n) { return r == 0.0 ? n : (1.0 - std::pow(1.0 + r, -n)) / r; }
double fpl(double r, double n) { return r == 0.0 || n == 0.0 ? 1.0 : std::pow(1.0 + r, -n); }
double pel(double a, double s) {
  double v = 0.0, d = 0.0;
  return opm_pel(1, &a, &s, &a, &s, &v, &d) == 0 ? v : NAN;
}
double peb(double a, double s) {
  double v = 0.0, d = 0.0;
  return opm_peb(1, &a, &s, &a, &s, &v, &d) == 0 ? v : NAN;
}
double pps(double a, double x) {
  double c = 0.0, l = 0.0, dc = 0.0, dl = 0.0;
  opm_pps_ppl(1, &a, &x, &a, &x, &c, &l, &dc, &dl);
  return c;
}

// f(a, b) with a, b each a variable (column 0, then 1) or a number.
struct Operand {
  bool variable;
  double lo, hi;  // the column's bounds, or the number in lo
  bool integer = false;
};

struct Case {
  const char* what;
  int op;
  std::function<double(double, double)> f;
  Operand a, b;
  bool tight;  // rows narrow the range at the box's middle
  double a0 = NAN, b0 = NAN;  // start values (default: the middle)
};

class ConvexQueue : public loadtest::LoadFixture {
 protected:
  // min (sense 1) or max of f(a, b), relaxed with setting 2.
  QuorvModel* load(const Case& c, int sense = 1, int setting = 2) {
    QuorvModel* m = fresh_model();
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, setting), 0);
    Lists lists;
    std::vector<double> lo, hi, start;
    std::string types;
    Words words;
    for (const Operand* o : {&c.a, &c.b}) {
      if (o->variable) {
        const double s = o == &c.a ? c.a0 : c.b0;
        words.insert(words.end(), {V, static_cast<int>(lo.size())});
        lo.push_back(o->lo);
        hi.push_back(o->hi);
        start.push_back(std::isnan(s) ? 0.5 * (o->lo + o->hi) : s);
        types.push_back(o->integer ? 'I' : 'C');
      } else {
        words.insert(words.end(), {N, static_cast<int>(lists.numbers.size())});
        lists.numbers.push_back(o->lo);
      }
    }
    words.push_back(c.op);
    lists.numbers.push_back(hi[0]);
    lists.objective(sense, words);
    lists.row('L', {V, 0, N, static_cast<int>(lists.numbers.size()) - 1, EP_MINUS});
    EXPECT_EQ(lists.load(m, static_cast<int>(lo.size()), lo, hi, types.c_str(), start.data()), 0);
    return m;
  }
  static int result_column(QuorvModel* m) {
    const CodeBuffer& o = m->instr->objective;
    return o.words[o.start[0]] == EP_PUSH_VAR ? o.words[o.start[0] + 1] : -1;
  }
  static bool relaxed(QuorvModel* m, int op) {
    for (int32_t i = 0; i < m->relaxedOpCount; ++i)
      if (m->relaxedOps[i] == op) return true;
    return false;
  }
};

// Points of an operand's range: a grid, whole numbers for an integer
// column, the number itself for a constant.
std::vector<double> points(const Operand& o, int n) {
  if (!o.variable) return {o.lo};
  std::vector<double> p;
  const double lo = std::max(o.lo, 0.0);
  for (int k = 0; k <= n; ++k) {
    double t = lo + (o.hi - lo) * k / n;
    if (o.integer) t = std::round(t);
    if (p.empty() || p.back() != t) p.push_back(t);
  }
  return p;
}

const Operand C(double v) { return {false, v, v}; }
const Operand X(double l, double u) { return {true, l, u}; }
const Operand I(double l, double u) { return {true, l, u, true}; }

const Case kCases[] = {
    // FPA: convex in the rate, concave in the periods; both varying: bounds.
    {"FPA(x, 3)", EP_FPA, fpa, X(0, 2), C(3), true},
    {"FPA(x, 0.5)", EP_FPA, fpa, X(-1, 5), C(0.5), true},
    {"FPA(0.05, y)", EP_FPA, fpa, C(0.05), X(0, 30), true},
    {"FPA(x, y)", EP_FPA, fpa, X(0, 0.5), X(1, 10), false},
    // FPL: convex in each operand, not jointly; the start near a corner
    // puts a tangent plane there.
    {"FPL(x, 3)", EP_FPL, fpl, X(-1, 2), C(3), true},
    {"FPL(0.1, y)", EP_FPL, fpl, C(0.1), X(0, 20), true},
    {"FPL(0.1, n)", EP_FPL, fpl, C(0.1), I(0, 20), true},
    {"FPL(x, y) narrow", EP_FPL, fpl, X(0.2, 0.4), X(2, 4), true},
    {"FPL(x, y) from the corner", EP_FPL, fpl, X(0, 0.3), X(0, 3), false, 0.05, 0.5},
    {"FPL(x, y) wide", EP_FPL, fpl, X(0, 1), X(0, 10), false, 0.05, 9.5},
    // PPS in the point: convex below mean - 1, concave above.
    {"PPS(4, x) convex", EP_PPS, pps, C(4), X(0, 2), true},
    {"PPS(4, x) concave", EP_PPS, pps, C(4), X(5, 9), true},
    {"PPS(4, x) across", EP_PPS, pps, C(4), X(1, 6), true},
    {"PPS(4, n) across", EP_PPS, pps, C(4), I(0, 9), true},
    {"PPS(0.5, x)", EP_PPS, pps, C(0.5), X(-1, 3), true},
    {"PPS(30, x)", EP_PPS, pps, C(30), X(10, 50), true},
    {"PPS(x, 3)", EP_PPS, pps, X(0.5, 6), C(3), false},
    // PEL: convex in the servers, rising with the load.
    {"PEL(2, n)", EP_PEL, pel, C(2), I(0, 6), true},
    {"PEL(3.5, n)", EP_PEL, pel, C(3.5), I(1, 5), true},
    {"PEL(2, x)", EP_PEL, pel, C(2), X(0, 6), false},
    {"PEL(x, 4)", EP_PEL, pel, X(0, 5), C(4), false},
    {"PEL(x, n)", EP_PEL, pel, X(2, 3), I(0, 6), true},
    {"PEL(1, n) beyond the cut-off", EP_PEL, pel, C(1), I(0, 9), false},
    {"PEL(x, n) beyond the cut-off", EP_PEL, pel, X(0.5, 2), I(2, 12), false},
    // PEB: 1 from load >= servers on, convex below it.
    {"PEB(x, 3) below", EP_PEB, peb, X(0, 2.5), C(3), true},
    {"PEB(x, 3) across", EP_PEB, peb, X(0, 5), C(3), false},
    {"PEB(x, 0.5) from 0", EP_PEB, peb, X(0, 0.4), C(0.5), false},
    {"PEB(x, 0.5)", EP_PEB, peb, X(0.1, 0.4), C(0.5), false},
    {"PEB(x, 0.5) across", EP_PEB, peb, X(0.1, 1), C(0.5), false},
    {"PEL(x, y) fewer than one server", EP_PEL, pel, X(0, 1), X(0, 0.8), false},
    {"PEB(2, n) above", EP_PEB, peb, C(2), I(2, 8), true},
    {"PEB(2, n) across", EP_PEB, peb, C(2), I(0, 6), false},
    {"PEB(x, y) quotient", EP_PEB, peb, X(1, 2), X(3, 4), true},
    {"PEB(x, n) above", EP_PEB, peb, X(1, 2), I(3, 6), true},
    {"PEB(x, n) loads beyond the servers", EP_PEB, peb, X(0, 4), I(1, 3), false},
    {"PEB(x, y) small servers", EP_PEB, peb, X(0, 1), X(0.2, 2), false},
    // Wide ranges.
    {"FPL(x, 3) wide", EP_FPL, fpl, X(0, 1e6), C(3), false},
    {"FPA(x, 2) wide", EP_FPA, fpa, X(0, 1e4), C(2), false},
    {"FPL(x, y) wide", EP_FPL, fpl, X(0, 1e3), X(0, 1e3), false},
    {"PPS(4, x) wide", EP_PPS, pps, C(4), X(0, 1e3), false},
    {"PPS(300, x)", EP_PPS, pps, C(300), X(0, 1e3), false},
    {"PEB(2, n) wide", EP_PEB, peb, C(2), I(2, 1000), false},
    {"PEL(x, n) wide", EP_PEL, pel, X(1, 50), I(0, 60), false},
    {"PEB(x, y) wide", EP_PEB, peb, X(1, 40), X(1, 60), false},
    {"PEL(30, n)", EP_PEL, pel, C(30), I(0, 60), true},
    {"PEB(30, n)", EP_PEB, peb, C(30), I(30, 60), true},
};

// Every row holds: with the operands fixed at a point of the box and the
// result at the kernel's value the relaxation keeps a point.
TEST_F(ConvexQueue, RowsHoldOverTheBox) {
  for (const Case& c : kCases) {
    for (const double a : points(c.a, 8)) {
      for (const double b : points(c.b, 8)) {
        const double z = c.f(a, b);
        ASSERT_TRUE(std::isfinite(z)) << c.what;
        QuorvModel* m = load(c);
        EXPECT_TRUE(relaxed(m, c.op)) << c.what;
        const int w = result_column(m);
        std::vector<std::pair<int, double>> fix;
        int j = 0;
        if (c.a.variable) fix.push_back({j++, a});
        if (c.b.variable) fix.push_back({j++, b});
        if (w >= 0) fix.push_back({w, z});
        EXPECT_FALSE(solve_fixed(m, fix).empty()) << c.what << " at (" << a << ", " << b << ")";
        QVdeleteModel(&m);
      }
    }
  }
}

// At the box's middle the rows narrow the result's range below the range of
// f over the box (a relaxer giving bounds only fails here).
TEST_F(ConvexQueue, RowsTightenAtTheMiddle) {
  for (const Case& c : kCases) {
    if (!c.tight) continue;
    auto middle = [](const Operand& o) {
      const double t = 0.5 * (std::max(o.lo, 0.0) + o.hi);
      return !o.variable ? o.lo : (o.integer ? std::round(t) : t);
    };
    const double am = middle(c.a), bm = middle(c.b);
    double rl = 0.0, rh = 0.0;
    for (const int sense : {1, -1}) {
      QuorvModel* m = load(c, sense);
      const int w = result_column(m);
      ASSERT_GE(w, 0) << c.what;
      std::vector<std::pair<int, double>> fix;
      int j = 0;
      if (c.a.variable) fix.push_back({j++, am});
      if (c.b.variable) fix.push_back({j++, bm});
      const std::vector<double> s = solve_fixed(m, fix);
      ASSERT_FALSE(s.empty()) << c.what;
      (sense == 1 ? rl : rh) = s[static_cast<size_t>(w)];
      QVdeleteModel(&m);
    }
    double fl = INFINITY, fh = -INFINITY;
    for (const double a : points(c.a, 40))
      for (const double b : points(c.b, 40)) {
        fl = std::min(fl, c.f(a, b));
        fh = std::max(fh, c.f(a, b));
      }
    const double v = c.f(am, bm);
    EXPECT_LE(rl, v + 1e-7) << c.what;
    EXPECT_GE(rh, v - 1e-7) << c.what;
    EXPECT_LT(rh - rl, 0.9 * (fh - fl)) << c.what << ": [" << rl << ", " << rh << "] against ["
                                         << fl << ", " << fh << "]";
  }
}

// A zero operand: FPL(a, 0) is 1, PEL and PEB of no load are 0 and of no
// servers 1 for a positive load, all without an auxiliary. PEL(0, 0) is 0
// and PPS(a, 0) is the Poisson probability of 0, so those stay open.
TEST_F(ConvexQueue, ZeroOperands) {
  const struct {
    Case c;
    double at;       // the variable operand's value
    double value;    // f there
    int decided;     // 1: no auxiliary; 0: an auxiliary; -1: either
  } cases[] = {
      {{"FPL(x, 0)", EP_FPL, fpl, X(0, 2), C(0), false}, 1.5, 1.0, 1},
      {{"PEL(0, x)", EP_PEL, pel, C(0), X(0, 5), false}, 2.0, 0.0, 1},
      {{"PEB(0, x)", EP_PEB, peb, C(0), X(0.5, 5), false}, 2.0, 0.0, 1},
      {{"PEB(x, 0)", EP_PEB, peb, X(1, 2), C(0), false}, 1.5, 1.0, 1},
      {{"PEL(x, 0) from 0", EP_PEL, pel, X(0, 2), C(0), false}, 0.0, 0.0, 0},
      {{"PEL(x, 0) from 0 at 1", EP_PEL, pel, X(0, 2), C(0), false}, 1.0, 1.0, 0},
      {{"PPS(x, 0)", EP_PPS, pps, X(1, 3), C(0), false}, 2.0, pps(2.0, 0.0), 0},
      {{"PPS(0, x)", EP_PPS, pps, C(0), X(0, 3), false}, 2.0, 1.0, -1},
      {{"FPA(x, 0)", EP_FPA, fpa, X(0.5, 2), C(0), false}, 1.0, 0.0, -1},
      {{"FPA(0, x)", EP_FPA, fpa, C(0), X(1, 5), false}, 3.0, 3.0, 0},
      {{"FPL(0, x)", EP_FPL, fpl, C(0), X(1, 5), false}, 3.0, 1.0, -1},
  };
  for (const auto& t : cases) {
    ASSERT_NEAR(t.c.f(t.c.a.variable ? t.at : t.c.a.lo, t.c.b.variable ? t.at : t.c.b.lo),
                t.value, 1e-5)
        << t.c.what;
    double range[2] = {0.0, 0.0};
    for (const int sense : {1, -1}) {
      QuorvModel* m = load(t.c, sense);
      const int w = result_column(m);
      if (t.decided == 1) {
        EXPECT_LT(w, 0) << t.c.what;
        EXPECT_EQ(m->instr->variables.count, 1) << t.c.what;
      } else if (t.decided == 0) {
        EXPECT_GE(w, 0) << t.c.what;
      }
      ASSERT_FALSE(solve_fixed(m, {{0, t.at}}).empty()) << t.c.what;
      double obj = NAN;
      ASSERT_EQ(QVgetInfo(m, QV_DINFO_MIP_OBJ, &obj), 0);
      range[sense == 1 ? 0 : 1] = obj;
      QVdeleteModel(&m);
    }
    EXPECT_LE(range[0], t.value + 1e-7) << t.c.what;
    EXPECT_GE(range[1], t.value - 1e-7) << t.c.what;
  }
}

// An operand range wholly below 0 leaves no point of the domain: the row
// operand >= 0 makes the relaxation infeasible, for a variable and for a
// number alike.
TEST_F(ConvexQueue, NegativeOperandRange) {
  const Case cases[] = {
      {"FPL(x, 3)", EP_FPL, fpl, X(-2, -1), C(3), false},
      {"FPA(0.1, y)", EP_FPA, fpa, C(0.1), X(-3, -1), false},
      {"PEB(x, y)", EP_PEB, peb, X(1, 2), X(-3, -1), false},
      {"PPS(-2, x)", EP_PPS, pps, C(-2), X(1, 3), false},
  };
  for (const Case& c : cases) {
    QuorvModel* m = load(c);
    int status = -1;
    EXPECT_EQ(QVsolveMIP(m, &status), 0) << c.what;
    EXPECT_NE(status, QV_STATUS_OPTIMUM) << c.what;
    EXPECT_NE(status, QV_STATUS_GLOBAL_OPTIMUM) << c.what;
    QVdeleteModel(&m);
  }
}

// Modes 3 and 4 write no relaxation rows: the defining row goes and only
// an operand range wholly below 0 leaves its row operand >= 0; mode 2
// writes rows.
TEST_F(ConvexQueue, ModesThreeAndFourWriteNoRows) {
  const Case cases[] = {
      {"FPL(x, 3)", EP_FPL, fpl, X(-1, 2), C(3), false},
      {"FPA(x, 3)", EP_FPA, fpa, X(0, 2), C(3), false},
      {"PPS(4, x)", EP_PPS, pps, C(4), X(1, 6), false},
      {"PEL(2, n)", EP_PEL, pel, C(2), I(0, 6), false},
      {"PEB(x, y)", EP_PEB, peb, X(1, 2), X(3, 4), false},
  };
  for (const Case& c : cases) {
    for (const int mode : {2, 3, 4, 13, 14}) {
      QuorvModel* m = load(c, 1, 1);
      const int before = m->instr->constraints.rowCount;
      ASSERT_EQ(QVconvexrelaxModel(m, mode), 0) << c.what << " mode " << mode;
      const int after = m->instr->constraints.rowCount;
      const int reduced = mode >= 12 ? mode - 10 : mode;
      if (reduced == 2) {
        EXPECT_GT(after, before) << c.what;
      } else {
        EXPECT_EQ(after, before - 1) << c.what << " mode " << mode;
      }
      QVdeleteModel(&m);
    }
  }
  // Wholly below 0: the defining row goes, the row x >= 0 comes.
  const Case negative = {"FPL(x, 3) below 0", EP_FPL, fpl, X(-2, -1), C(3), false};
  for (const int mode : {3, 4}) {
    QuorvModel* m = load(negative, 1, 1);
    const int before = m->instr->constraints.rowCount;
    ASSERT_EQ(QVconvexrelaxModel(m, mode), 0);
    EXPECT_EQ(m->instr->constraints.rowCount, before) << mode;
    QVdeleteModel(&m);
  }
}

}  // namespace
