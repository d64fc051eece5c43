// Hock-Schittkowski problems with published optima, each solved from its
// published start three ways: a direct Ipopt call with exact derivatives,
// QVloadInstruct + QVoptimize on instruction lists, and the engine's GO with
// SET MULTIS 1 (with the engine's default derivatives, and with SET SECORD 1,
// its exact second derivatives) on the model written in the modeling
// language. Each problem is
// written once, as templates over the number type: doubles give the bench's
// own evaluator (every point is checked against the rows and the published
// optimum by it), a second-order forward type gives Ipopt's derivatives, and
// two tracing types write the instruction lists and the model text. The
// engine's time is split into its compile and generate share (GEN alone) and
// its report share (GO with the full report against GO with terse output).
// One table (each time the fastest of five runs), and the geometric means of
// the time ratios to the direct call.
//   nlp_hs [problem]
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <type_traits>
#include <string>
#include <vector>

#include "clib/nlp/instr_data.h"
#include "nlp_tnlp.h"
#include "quorv.h"
#include "nlp_hs_engine.h"

namespace {

using nlpbench::kInf;
using nlpbench::Model;
using nlpbench::Result;
using nlpbench::now;

// Column capacity of the fixed arrays in Dual2. A problem's n must not exceed it, because column()
// and direct_model index by column without a check; the widest problem here has 7. Raising it
// grows each Dual2, and the work in chain, with its square.
constexpr int kMaxColumns = 8;
constexpr int kRepeats = 5;

// Second-order forward derivatives over at most kMaxColumns columns.
struct Dual2 {
  // Value, gradient and full Hessian. Entry (i, j) sits at h[i * kMaxColumns + j], so the stride
  // stays 8 even for a problem with two columns, and both triangles are filled.
  double v = 0.0;
  std::array<double, kMaxColumns> g{};
  std::array<double, kMaxColumns * kMaxColumns> h{};
  Dual2() = default;
  // A plain number is a constant, so its gradient and Hessian stay zero. The conversion is
  // implicit on purpose.
  Dual2(double c) : v(c) {}  // NOLINT: numbers mix with the type
};

// Seeds independent variable j: its derivative by itself is 1 and its second derivatives are 0. j
// must be below kMaxColumns.
Dual2 column(int j, double x) {
  Dual2 d(x);
  d.g[static_cast<size_t>(j)] = 1.0;
  return d;
}

// f(a, b) from its value and partials.
Dual2 chain(const Dual2& a, const Dual2& b, double v, double fa, double fb, double faa, double fab,
            double fbb) {
  // The second-order chain rule, which the operators below share by supplying only partials. For
  // x0 * x1 at (1, 5), fa = 5, fb = 1 and fab = 1 give the gradient (5, 1), and the Hessian
  // entries (0, 1) and (1, 0) become 1 through the fab term alone.
  Dual2 r(v);
  for (int i = 0; i < kMaxColumns; ++i) {
    r.g[i] = fa * a.g[i] + fb * b.g[i];
    for (int j = 0; j < kMaxColumns; ++j) {
      const int k = i * kMaxColumns + j;
      r.h[k] = fa * a.h[k] + fb * b.h[k] + faa * a.g[i] * a.g[j] +
               fab * (a.g[i] * b.g[j] + b.g[i] * a.g[j]) + fbb * b.g[i] * b.g[j];
    }
  }
  return r;
}
// Sums and differences are linear, so their second partials are zero and the operands' Hessians
// just add or subtract.
Dual2 operator+(const Dual2& a, const Dual2& b) { return chain(a, b, a.v + b.v, 1, 1, 0, 0, 0); }
Dual2 operator-(const Dual2& a, const Dual2& b) { return chain(a, b, a.v - b.v, 1, -1, 0, 0, 0); }
Dual2 operator*(const Dual2& a, const Dual2& b) {
  return chain(a, b, a.v * b.v, b.v, a.v, 0, 1, 0);
}
Dual2 operator/(const Dual2& a, const Dual2& b) {
  // The partials of a / b are 1/b, -a/b^2, 0, -1/b^2 and 2a/b^3. For a = 6 and b = 2 they come to
  // 0.5, -1.5, 0, -0.25 and 1.5. b.v must not be zero; the problems below divide only by the
  // constant 9.
  const double q = 1.0 / b.v;
  return chain(a, b, a.v * q, q, -a.v * q * q, 0, -q * q, 2 * a.v * q * q * q);
}
// a^k for a whole number k.
Dual2 power(const Dual2& a, int k) {
  // With k = 2 the last factor is pow(a.v, 0) = 1, so the second derivative is 2 even at a.v = 0.
  // Keep k at 2 or more: with k = 1 and a.v = 0, p2 would be 0 times infinity, which is NaN.
  const double p = std::pow(a.v, k), p1 = k * std::pow(a.v, k - 1),
               p2 = k * (k - 1) * std::pow(a.v, k - 2);
  // The second operand is a dummy: its partials are passed as zero, so only a contributes.
  return chain(a, Dual2(0.0), p, p1, 0, p2, 0, 0);
}
// Lets the problem bodies compile for plain doubles too. It has to be declared ahead of them,
// since argument-dependent lookup finds nothing for a double, and without it a double could
// convert equally well to any of the three class types.
double power(double a, int k) { return std::pow(a, k); }

// Postfix instruction words of an expression over a shared number table.
struct Words {
  std::vector<int> w;
  // The table that constants are appended to. The operators have no parameter to carry it, so it
  // is shared state: it must point at a live vector before a Words is built from a number, and
  // only one trace can run at a time.
  static std::vector<double>* numbers;
  Words() = default;
  // Each constant gets its own slot, duplicates included. The slot index is stored in the words at
  // once, so the order in which C++ evaluates two operands does not matter.
  Words(double c) {  // NOLINT
    numbers->push_back(c);
    w = {EP_PUSH_NUM, static_cast<int>(numbers->size()) - 1};
  }
};
std::vector<double>* Words::numbers = nullptr;
// Postfix order is the words of a, then those of b, then the operator. Tracing x[0] - T(3.0) with
// an empty table gives EP_PUSH_VAR 0 EP_PUSH_NUM 0 EP_MINUS, five words in all.
Words joined(const Words& a, const Words& b, int op) {
  Words r;
  r.w = a.w;
  r.w.insert(r.w.end(), b.w.begin(), b.w.end());
  r.w.push_back(op);
  return r;
}
Words operator+(const Words& a, const Words& b) { return joined(a, b, EP_PLUS); }
Words operator-(const Words& a, const Words& b) { return joined(a, b, EP_MINUS); }
Words operator*(const Words& a, const Words& b) { return joined(a, b, EP_MULTIPLY); }
Words operator/(const Words& a, const Words& b) { return joined(a, b, EP_DIVIDE); }
// The exponent travels as an ordinary constant in the number table, so a square of a column takes
// five words.
Words power(const Words& a, int k) { return joined(a, Words(static_cast<double>(k)), EP_POWER); }

// Model text of an expression.
struct Text {
  std::string s;
  Text() = default;
  Text(double c) {  // NOLINT
    char b[40];
    // 17 significant digits let a double survive the trip through text unchanged, so the engine's
    // model has the same coefficients as the other routes.
    std::snprintf(b, sizeof b, "%.17g", c);
    // A negative constant is bracketed so that its sign cannot meet another operator: T(-4.0) * a
    // becomes "((-4) * ...)".
    s = c < 0 ? std::string("(") + b + ")" : b;
  }
};
Text wrap(const Text& a, const Text& b, const char* op) {
  Text r;
  // Every binary result is bracketed, so the text keeps the grouping of the C++ expression and
  // does not depend on the modeling language's precedence rules.
  r.s = "(" + a.s + " " + op + " " + b.s + ")";
  return r;
}
Text operator+(const Text& a, const Text& b) { return wrap(a, b, "+"); }
Text operator-(const Text& a, const Text& b) { return wrap(a, b, "-"); }
Text operator*(const Text& a, const Text& b) { return wrap(a, b, "*"); }
Text operator/(const Text& a, const Text& b) { return wrap(a, b, "/"); }
Text power(const Text& a, int k) {
  Text r;
  // No brackets are added here, so the base must already be a bare name or a bracketed expression,
  // as in "X1^2" or "(1 - X1)^2". A power taken directly of another power would come out as a
  // chain of ^ signs.
  r.s = a.s + "^" + std::to_string(k);
  return r;
}

// One problem: its objective and rows (each g(x) compared with 0 as `types`
// say) as a template, its box, published start and optimum.
struct Problem {
  std::string name;
  int n;
  // One letter per row: E for g(x) = 0, G for g(x) >= 0, L for g(x) <= 0. Its length is also the
  // row count, so it must match the number of g entries the body writes.
  std::string types;
  std::vector<double> lo, up, start;
  double optimum;
  // Four instantiations of one body. Each reads n entries of x, sets the objective, and writes
  // every row, so callers must supply room for all rows even when they want only the objective.
  std::function<void(const double*, double*, double*)> atDouble;  // f, rows
  std::function<void(const Dual2*, Dual2*, Dual2*)> atDual;
  std::function<void(const Words*, Words*, Words*)> atWords;
  std::function<void(const Text*, Text*, Text*)> atText;
};

template <class F>
Problem make(std::string name, int n, std::string types, std::vector<double> lo,
             std::vector<double> up, std::vector<double> start, double optimum, F body) {
  // Aggregate initialization follows the order of the fields in Problem, so a reordering there has
  // to be repeated here.
  Problem p{std::move(name), n, std::move(types), std::move(lo), std::move(up), std::move(start),
            optimum, nullptr, nullptr, nullptr, nullptr};
  // Each wrapper holds its own copy of the generic body, and the pointer types in its signature
  // pick the number type the body is compiled for.
  p.atDouble = [body](const double* x, double* f, double* g) { body(x, f, g); };
  p.atDual = [body](const Dual2* x, Dual2* f, Dual2* g) { body(x, f, g); };
  p.atWords = [body](const Words* x, Words* f, Words* g) { body(x, f, g); };
  p.atText = [body](const Text* x, Text* f, Text* g) { body(x, f, g); };
  return p;
}

// The bodies take their number type T from *f and wrap literals as T(...), so that arithmetic
// stays in T for all four types. A new problem needs lo, up and start of length n, and only the
// operators and whole powers defined above.
std::vector<Problem> problems() {
  std::vector<Problem> ps;
  // HS006: min (1 - x1)^2 s.t. 10 (x2 - x1^2) = 0.
  ps.push_back(make("hs006", 2, "E", {-kInf, -kInf}, {kInf, kInf}, {-1.2, 1.0}, 0.0,
                    [](const auto* x, auto* f, auto* g) {
                      using T = std::remove_reference_t<decltype(*f)>;
                      *f = power(T(1.0) - x[0], 2);
                      // At the start (-1.2, 1) this row is 10 * (1 - 1.44) = -4.4, so the solvers
                      // begin off the constraint.
                      g[0] = T(10.0) * (x[1] - power(x[0], 2));
                    }));
  // HS035: a convex quadratic over x1 + x2 + 2 x3 <= 3, x >= 0.
  ps.push_back(make("hs035", 3, "L", {0, 0, 0}, {kInf, kInf, kInf}, {0.5, 0.5, 0.5}, 1.0 / 9.0,
                    [](const auto* x, auto* f, auto* g) {
                      using T = std::remove_reference_t<decltype(*f)>;
                      *f = T(9.0) - T(8.0) * x[0] - T(6.0) * x[1] - T(4.0) * x[2] +
                           T(2.0) * power(x[0], 2) + T(2.0) * power(x[1], 2) + power(x[2], 2) +
                           T(2.0) * x[0] * x[1] + T(2.0) * x[0] * x[2];
                      // The right-hand side is moved to the left, as rows are compared with 0. At
                      // the start the row is 0.5 + 0.5 + 1 - 3 = -1, which satisfies L.
                      g[0] = x[0] + x[1] + T(2.0) * x[2] - T(3.0);
                    }));
  // HS043: the Rosen-Suzuki problem.
  ps.push_back(make("hs043", 4, "GGG", {-kInf, -kInf, -kInf, -kInf}, {kInf, kInf, kInf, kInf},
                    {0, 0, 0, 0}, -44.0, [](const auto* x, auto* f, auto* g) {
                      using T = std::remove_reference_t<decltype(*f)>;
                      *f = power(x[0], 2) + power(x[1], 2) + T(2.0) * power(x[2], 2) +
                           power(x[3], 2) - T(5.0) * x[0] - T(5.0) * x[1] - T(21.0) * x[2] +
                           T(7.0) * x[3];
                      // At the zero start the three rows are 8, 10 and 5, so it is feasible.
                      g[0] = T(8.0) - power(x[0], 2) - power(x[1], 2) - power(x[2], 2) -
                             power(x[3], 2) - x[0] + x[1] - x[2] + x[3];
                      g[1] = T(10.0) - power(x[0], 2) - T(2.0) * power(x[1], 2) - power(x[2], 2) -
                             T(2.0) * power(x[3], 2) + x[0] + x[3];
                      g[2] = T(5.0) - T(2.0) * power(x[0], 2) - power(x[1], 2) - power(x[2], 2) -
                             T(2.0) * x[0] + x[1] + x[3];
                    }));
  // HS065: min (x1 - x2)^2 + (x1 + x2 - 10)^2 / 9 + (x3 - 5)^2 s.t.
  // 48 - x1^2 - x2^2 - x3^2 >= 0.
  ps.push_back(make("hs065", 3, "G", {-4.5, -4.5, -5}, {4.5, 4.5, 5}, {-5, 5, 0}, 0.9535288567,
                    [](const auto* x, auto* f, auto* g) {
                      using T = std::remove_reference_t<decltype(*f)>;
                      *f = power(x[0] - x[1], 2) + power(x[0] + x[1] - T(10.0), 2) / T(9.0) +
                           power(x[2] - T(5.0), 2);
                      // The published start (-5, 5, 0) lies outside the box of 4.5 and also breaks
                      // this row, which is 48 - 50 = -2 there.
                      g[0] = T(48.0) - power(x[0], 2) - power(x[1], 2) - power(x[2], 2);
                    }));
  // HS071.
  ps.push_back(make("hs071", 4, "GE", {1, 1, 1, 1}, {5, 5, 5, 5}, {1, 5, 5, 1}, 17.0140173,
                    [](const auto* x, auto* f, auto* g) {
                      using T = std::remove_reference_t<decltype(*f)>;
                      *f = x[0] * x[3] * (x[0] + x[1] + x[2]) + x[2];
                      // At the start (1, 5, 5, 1) this row is exactly 25 - 25 = 0, while the
                      // equality row below it is 52 - 40 = 12.
                      g[0] = x[0] * x[1] * x[2] * x[3] - T(25.0);
                      g[1] = power(x[0], 2) + power(x[1], 2) + power(x[2], 2) + power(x[3], 2) -
                             T(40.0);
                    }));
  // HS100.
  ps.push_back(make("hs100", 7, "GGGG", std::vector<double>(7, -kInf), std::vector<double>(7, kInf),
                    {1, 2, 0, 4, 0, 1, 1}, 680.6300573, [](const auto* x, auto* f, auto* g) {
                      using T = std::remove_reference_t<decltype(*f)>;
                      *f = power(x[0] - T(10.0), 2) + T(5.0) * power(x[1] - T(12.0), 2) +
                           power(x[2], 4) + T(3.0) * power(x[3] - T(11.0), 2) +
                           T(10.0) * power(x[4], 6) + T(7.0) * power(x[5], 2) + power(x[6], 4) -
                           T(4.0) * x[5] * x[6] - T(10.0) * x[5] - T(8.0) * x[6];
                      // The start satisfies all four rows, with values 13, 265, 171 and 4.
                      g[0] = T(127.0) - T(2.0) * power(x[0], 2) - T(3.0) * power(x[1], 4) - x[2] -
                             T(4.0) * power(x[3], 2) - T(5.0) * x[4];
                      g[1] = T(282.0) - T(7.0) * x[0] - T(3.0) * x[1] - T(10.0) * power(x[2], 2) -
                             x[3] + x[4];
                      g[2] = T(196.0) - T(23.0) * x[0] - power(x[1], 2) - T(6.0) * power(x[5], 2) +
                             T(8.0) * x[6];
                      g[3] = T(-4.0) * power(x[0], 2) - power(x[1], 2) + T(3.0) * x[0] * x[1] -
                             T(2.0) * power(x[2], 2) - T(5.0) * x[5] + T(11.0) * x[6];
                    }));
  return ps;
}

int rows_of(const Problem& p) { return static_cast<int>(p.types.size()); }

// The largest row violation and the objective at x, by doubles.
double violation(const Problem& p, const std::vector<double>& x, double* objective) {
  std::vector<double> g(static_cast<size_t>(rows_of(p)));
  p.atDouble(x.data(), objective, g.data());
  double worst = 0.0;
  for (int i = 0; i < rows_of(p); ++i) {
    const double v = g[static_cast<size_t>(i)];
    const char t = p.types[static_cast<size_t>(i)];
    // Each letter is turned into an amount that is positive only when the row is broken; worst
    // starts at 0, so slack never counts. For hs071 at its start the E row gives 12 and that is
    // the result.
    worst = std::max(worst, t == 'E' ? std::fabs(v) : t == 'G' ? -v : v);
  }
  // Bounds are measured on the same scale as the rows. An open side needs no special case, as its
  // difference is hugely negative.
  for (int j = 0; j < p.n; ++j)
    worst = std::max({worst, p.lo[static_cast<size_t>(j)] - x[static_cast<size_t>(j)],
                      x[static_cast<size_t>(j)] - p.up[static_cast<size_t>(j)]});
  return worst;
}

// A point stands when it keeps every row and bound within 1e-6 and ends at
// the published optimum to 1e-6 relative.
bool stands(const Problem& p, const std::vector<double>& x) {
  // Checked first, since violation reads n entries of x.
  if (static_cast<int>(x.size()) != p.n) return false;
  double f = 0.0;
  const double v = violation(p, x, &f);
  // The tolerance is relative with a floor of 1: hs100 may differ by about 6.8e-4, while hs006,
  // whose optimum is 0, gets an absolute 1e-6. A NaN objective fails the comparison, which
  // run_engine relies on.
  return v <= 1e-6 && std::fabs(f - p.optimum) <= 1e-6 * std::max(1.0, std::fabs(p.optimum));
}

// The direct call's model: dense Jacobian and lower-triangle Hessian by the
// second-order forward type.
Model direct_model(const Problem& p) {
  Model md;
  md.name = p.name;
  md.n = p.n;
  md.x0 = p.start;
  md.xl = p.lo;
  md.xu = p.up;
  const int m = rows_of(p);
  std::vector<double> gl, gu;
  // Turns the letters into row ranges: L is (-inf, 0], G is [0, inf) and E is [0, 0].
  for (char t : p.types) {
    gl.push_back(t == 'L' ? -kInf : 0.0);
    gu.push_back(t == 'G' ? kInf : 0.0);
  }
  nlpbench::set_rows(md, gl, gu);
  // Row by row, all columns. The jac callback writes its values in this same order, so the two
  // loops must change together.
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < p.n; ++j) {
      md.jr.push_back(i);
      md.jc.push_back(j);
    }
  // Lower triangle by rows: (0,0), (1,0), (1,1) and so on, 6 entries for three columns. The hess
  // callback must follow the same order.
  for (int i = 0; i < p.n; ++i)
    for (int j = 0; j <= i; ++j) {
      md.hr.push_back(i);
      md.hc.push_back(j);
    }
  const int n = p.n;
  // Captures the problem by value, so the model's callbacks do not depend on the caller's object.
  // One pass yields values, gradients and Hessians of the objective and all rows, whichever of
  // them the callback goes on to use.
  auto eval = [p, n, m](const double* x, Dual2* f, std::vector<Dual2>* g) {
    std::vector<Dual2> xs;
    for (int j = 0; j < n; ++j) xs.push_back(column(j, x[j]));
    g->assign(static_cast<size_t>(m), Dual2(0.0));
    p.atDual(xs.data(), f, g->data());
  };
  md.f = [p, m](const double* x) {
    double f = 0.0;
    // Scratch space: the body writes the rows along with the objective.
    std::vector<double> g(static_cast<size_t>(m));
    p.atDouble(x, &f, g.data());
    return f;
  };
  md.grad = [eval, n](const double* x, double* out) {
    Dual2 f;
    std::vector<Dual2> g;
    eval(x, &f, &g);
    for (int j = 0; j < n; ++j) out[j] = f.g[static_cast<size_t>(j)];
  };
  md.g = [p, m](const double* x, double* out) {
    double f = 0.0;
    // The rows go straight into the caller's array, which must hold one slot per row.
    p.atDouble(x, &f, out);
    (void)m;
  };
  md.jac = [eval, n, m](const double* x, double* vals) {
    Dual2 f;
    std::vector<Dual2> g;
    eval(x, &f, &g);
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j) *vals++ = g[static_cast<size_t>(i)].g[static_cast<size_t>(j)];
  };
  // Hessian of the Lagrangian: of times the objective's Hessian plus each multiplier times its
  // row's. In hs006 the row's (0, 0) entry is -20 and the objective's is 2, so of = 1 and l[0] =
  // 0.5 give 2 - 10 = -8.
  md.hess = [eval, n, m](const double* x, double of, const double* l, double* vals) {
    Dual2 f;
    std::vector<Dual2> g;
    eval(x, &f, &g);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) {
        // The stride is kMaxColumns, not n: entry (1, 0) is at 8.
        const size_t k = static_cast<size_t>(i * kMaxColumns + j);
        double s = of * f.h[k];
        for (int r = 0; r < m; ++r) s += l[r] * g[static_cast<size_t>(r)].h[k];
        *vals++ = s;
      }
  };
  return md;
}

struct Run {
  // The defaults stand for a run that produced no result; a negative time keeps it apart from a
  // measured one.
  double seconds = -1.0;
  bool ok = false;
  int iterations = -1;
};

Run run_direct(const Problem& p) {
  Model md = direct_model(p);
  const Result r = nlpbench::run_direct(md);
  // Ipopt's own success status is not enough: the point must also pass the evaluation by doubles.
  return {r.seconds, r.ipoptStatus == Ipopt::Solve_Succeeded && stands(p, r.x), r.iterations};
}

Run run_library(const Problem& p, QuorvEnv* env) {
  std::vector<double> numbers;
  // Must come before atWords, whose constants are appended to this table. It points at a local
  // vector, so it is set anew on every call.
  Words::numbers = &numbers;
  std::vector<Words> xs(static_cast<size_t>(p.n));
  for (int j = 0; j < p.n; ++j) xs[static_cast<size_t>(j)].w = {EP_PUSH_VAR, j};
  Words f;
  std::vector<Words> g(static_cast<size_t>(rows_of(p)));
  p.atWords(xs.data(), &f, g.data());
  // All expressions share one array, the objective first and the rows after it. In hs006 the
  // objective takes 8 words and the row 11, so beg is {8}, len is {11} and the array holds 19.
  std::vector<int> code = f.w, beg, len;
  for (const Words& r : g) {
    beg.push_back(static_cast<int>(code.size()));
    len.push_back(static_cast<int>(r.w.size()));
    code.insert(code.end(), r.w.begin(), r.w.end());
  }
  Run out;
  int rc = 0;
  QuorvModel* model = QVcreateModel(env, &rc);
  if (model == nullptr) return out;
  QVsetModelIntParameter(model, QV_IPARAM_NLP_AUTODERIV, 2);
  QVsetModelIntParameter(model, QV_IPARAM_NLP_AUTOHESS, 1);
  const int sense[] = {1};
  const int objBeg[] = {0}, objLen[] = {static_cast<int>(f.w.size())};
  // Copies, so that the problem's own vectors, which other routes and repeats read again, are not
  // handed to the library.
  std::vector<double> lo(p.lo), up(p.up), start(p.start);
  if (QVloadInstruct(model, rows_of(p), 1, p.n, static_cast<int>(numbers.size()), sense,
                     p.types.c_str(), nullptr, code.data(), static_cast<int>(code.size()), nullptr,
                     numbers.data(), start.data(), objBeg, objLen, beg.data(), len.data(),
                     lo.data(), up.data()) == 0) {
    int status = 0;
    // Only the optimize call is timed; tracing, model creation and loading stay outside.
    const double t0 = now();
    rc = QVoptimize(model, 0, &status);
    out.seconds = now() - t0;
    std::vector<double> x(static_cast<size_t>(p.n));
    QVgetInfo(model, QV_IINFO_NLP_ITER, &out.iterations);
    // The order matters: the solution is fetched only after a zero return code, and checked only
    // if the fetch succeeded.
    out.ok = rc == 0 && QVgetPrimalSolution(model, x.data()) == 0 && stands(p, x);
  }
  // Reached after a failed load as well, in which case out still has its -1 time and ok false.
  QVdeleteModel(&model);
  return out;
}

// A number as a data value (no parentheses around a sign).
std::string plain(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// Writes the whole model as text, with columns named X1, X2 and so on, counted from 1. In hs006
// the objective becomes "(1 - X1)^2" and the row "(10 * (X2 - X1^2)) = 0;".
std::string model_text(const Problem& p) {
  std::vector<Text> xs(static_cast<size_t>(p.n));
  for (int j = 0; j < p.n; ++j) xs[static_cast<size_t>(j)].s = "X" + std::to_string(j + 1);
  Text f;
  std::vector<Text> g(static_cast<size_t>(rows_of(p)));
  p.atText(xs.data(), &f, g.data());
  std::ostringstream m;
  m << "MODEL:\n[OBJ] MIN = " << f.s << ";\n";
  for (int i = 0; i < rows_of(p); ++i) {
    const char t = p.types[static_cast<size_t>(i)];
    m << g[static_cast<size_t>(i)].s << (t == 'E' ? " = " : t == 'G' ? " >= " : " <= ") << "0;\n";
  }
  for (int j = 0; j < p.n; ++j) {
    const std::string x = "X" + std::to_string(j + 1);
    const double lo = p.lo[static_cast<size_t>(j)], up = p.up[static_cast<size_t>(j)];
    // Every column gets an explicit bound statement. hs006 gets @FREE(X1), hs035 gets @BND(0, X1,
    // 1e30) and hs071 gets @BND(1, X1, 5).
    if (lo <= -kInf && up >= kInf) m << "@FREE(" << x << ");\n";
    else if (lo <= -kInf) m << "@BND(-1e30, " << x << ", " << plain(up) << ");\n";
    else m << "@BND(" << plain(lo) << ", " << x << ", " << (up >= kInf ? "1e30" : plain(up)) << ");\n";
  }
  m << "INIT:\n";
  for (int j = 0; j < p.n; ++j) m << "X" << j + 1 << " = " << plain(p.start[static_cast<size_t>(j)]) << ";\n";
  m << "ENDINIT\nDATA:\n";
  // The pointers are numbered in column order, the order in which stands reads x.
  for (int j = 0; j < p.n; ++j) m << "@POINTER(" << j + 1 << ") = X" << j + 1 << ";\n";
  m << "ENDDATA\nEND\n";
  return m.str();
}

struct EngineRun {
  // Milliseconds, where Run holds seconds. The terse run exists to be subtracted from the full GO,
  // which leaves the report's share.
  double goMs = -1, terseMs = -1, genMs = -1;
  bool ok = false;
};

// settings is spliced in between script lines, so it must be empty or end with a newline, as "SET
// SECORD 1\n" does.
EngineRun run_engine(const Problem& p, const std::string& folder, const std::string& settings) {
  const std::string path = folder + "/nlp_hs_" + p.name + ".tlv";
  const std::string logPath = folder + "/nlp_hs.log";
  // The temporary stream is closed at the end of this statement, so the file is complete before a
  // script takes it.
  std::ofstream(path) << model_text(p);
  EngineRun r;
  std::vector<double> x(static_cast<size_t>(p.n), std::nan(""));
  int rc = -1;
  const std::string take = "SET MULTIS 1\n" + settings + "take " + path + "\n";
  nlp_hs_run_script(take + "GEN\nQUIT\n", logPath, &x, &rc);  // files cached for the timed runs
  r.genMs = nlp_hs_run_script(take + "GEN\nQUIT\n", logPath, &x, &rc);
  r.terseMs = nlp_hs_run_script("SET TERSEO 1\n" + take + "GO\nQUIT\n", logPath, &x, &rc);
  // Clears whatever the earlier scripts left in x. Otherwise a final GO that returned no point
  // could pass on the terse run's solution; all NaN makes the objective NaN and stands refuses it.
  std::fill(x.begin(), x.end(), std::nan(""));
  r.goMs = nlp_hs_run_script(take + "GO\nQUIT\n", logPath, &x, &rc);
  r.ok = rc == 0 && stands(p, x);
  // Has to come before the files are removed, since it prints the log of the last run.
  if (!r.ok && std::getenv("NLP_HS_SHOW") != nullptr) {
    std::ifstream f(logPath);
    std::printf("%s\n%s", model_text(p).c_str(), std::string(std::istreambuf_iterator<char>(f), {}).c_str());
  }
  std::remove(path.c_str());
  std::remove(logPath.c_str());
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = tmp != nullptr ? tmp : "/tmp";
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  std::printf("%-8s | %-18s | %-18s | %-38s | %-13s | %6s %6s %6s\n", "problem",
              "direct: ms, iter", "QVopt: ms, iter", "GO, MULTIS 1: ms (GEN ms, report ms)",
              "+SECORD 1: ms", "lib/d", "GO/d", "GO2/d");
  double logLib = 0.0, logGo = 0.0, logGo2 = 0.0;
  int counted = 0;
  std::vector<std::string> failed;
  for (const Problem& p : problems()) {
    // The argument is matched as a substring, so "hs0" selects five problems and "hs100" one. If
    // nothing matches, the table is empty and the exit code is 0.
    if (argc > 1 && p.name.find(argv[1]) == std::string::npos) continue;
    // The fastest of a few runs of each route: the machine's load only adds.
    Run d, l;
    EngineRun e, e2;
    // The three times are minimized separately and may come from different repeats. ok is combined
    // with and, so one bad repeat marks the route as failed however fast the others were.
    const auto fastest = [](EngineRun* into, const EngineRun& run, bool first) {
      if (first) *into = run;
      into->goMs = std::min(into->goMs, run.goMs);
      into->terseMs = std::min(into->terseMs, run.terseMs);
      into->genMs = std::min(into->genMs, run.genMs);
      into->ok = into->ok && run.ok;
    };
    for (int k = 0; k < kRepeats; ++k) {
      const Run dk = run_direct(p), lk = run_library(p, env);
      // Takes over the faster time and iteration count but carries the ok flag along, and the
      // lines below fold in this repeat's check. A failure in repeat 0 thus survives a faster,
      // good repeat 1.
      if (k == 0 || dk.seconds < d.seconds) d = Run{dk.seconds, d.ok || k == 0, dk.iterations};
      if (k == 0 || lk.seconds < l.seconds) l = Run{lk.seconds, l.ok || k == 0, lk.iterations};
      d.ok = d.ok && dk.ok;
      l.ok = l.ok && lk.ok;
      fastest(&e, run_engine(p, folder, ""), k == 0);
      fastest(&e2, run_engine(p, folder, "SET SECORD 1\n"), k == 0);
    }
    const double dms = d.seconds * 1e3, lms = l.seconds * 1e3;
    std::printf("%-8s | %8.3f %4d %-4s | %8.3f %4d %-4s | %8.3f (%6.3f, %7.3f) %-4s | %8.3f %-4s | %6.2f %6.2f %6.2f\n",
                p.name.c_str(), dms, d.iterations, d.ok ? "ok" : "FAIL", lms, l.iterations,
                l.ok ? "ok" : "FAIL", e.goMs, e.genMs, e.goMs - e.terseMs, e.ok ? "ok" : "FAIL",
                e2.goMs, e2.ok ? "ok" : "FAIL", dms > 0 ? lms / dms : 0.0,
                dms > 0 ? e.goMs / dms : 0.0, dms > 0 ? e2.goMs / dms : 0.0);
    if (!d.ok || !l.ok || !e.ok || !e2.ok) failed.push_back(p.name);
    // A library run that never reached the optimize call has a time of -1, which wins the minimum
    // and makes lms negative. Such a problem is left out of the means, as its logarithm would be
    // undefined, but it is still listed as failed.
    if (dms > 0 && lms > 0 && e.goMs > 0 && e2.goMs > 0) {
      // Summing logarithms gives the geometric mean after exp(sum / counted): ratios of 2 and 0.5
      // average to 1, not 1.25.
      logLib += std::log(lms / dms);
      logGo += std::log(e.goMs / dms);
      logGo2 += std::log(e2.goMs / dms);
      ++counted;
    }
  }
  if (counted > 0)
    std::printf("summary  | geometric mean over direct Ipopt: QVoptimize %.2fx (target 1.2x), GO %.2fx, "
                "GO with SECORD 1 %.2fx (target 2x)",
                std::exp(logLib / counted), std::exp(logGo / counted), std::exp(logGo2 / counted));
  if (failed.empty()) {
    std::printf("; every point checked\n");
  } else {
    std::printf("; points that fail the check:");
    for (const std::string& s : failed) std::printf(" %s", s.c_str());
    std::printf("\n");
  }
  QVdeleteEnv(&env);
  // A failed check shows in the exit code, so a calling script can notice it without reading the
  // table; slow times alone do not change it.
  return failed.empty() ? 0 : 1;
}
