// The global search on small models with published global optima, beside
// Ipopt (continuous models; from the start point and from ten seeded starts
// in the box, best of them) and Bonmin's B-BB. One table: our status,
// value, bound, boxes and time; each peer's value and time and its time
// ratio to ours; a value marked '*' is at the published optimum within
// 1e-6·max(1, |f*|) at a point that the benchmark's own check finds
// feasible. A status 1 away from the published value is marked FAULT.
// Bonmin's B-BB proves optima of convex models only; on the others its
// answer is a local one.
//
// Each model is written once, as a template over its number type: doubles
// for the checks, a second-order dual number for the peers' exact
// derivatives, and an expression type that emits the library's instruction
// lists. A model without a start point starts at 0 moved into its box.
//
// Arguments: a name filter (models whose name contains it) and the time
// limit in seconds per solve (default 60); `--ours-only` (anywhere) runs our
// search alone, without the plain run and the peers, for a profile (e.g.
// `valgrind --tool=callgrind global_bench camel 60 --ours-only`).
#include <IpIpoptApplication.hpp>

#include <BonBonminSetup.hpp>
#include <BonCbc.hpp>
#include <BonTMINLP.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "../bench_rng.h"
#include "../nlp_tnlp.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using nlpbench::kInf;
using nlpbench::now;

// ------------------------------------------------------------ number types

// f, df/de1, df/de2, d2f/de1de2 along two seeded directions: one evaluation
// gives one exact entry of the Hessian.
struct Dual2 {
  double v = 0, a = 0, b = 0, ab = 0;
  Dual2() = default;
  Dual2(double c) : v(c) {}  // NOLINT: constants mix freely
  Dual2(double v_, double a_, double b_, double ab_) : v(v_), a(a_), b(b_), ab(ab_) {}
};
Dual2 operator+(const Dual2& x, const Dual2& y) { return {x.v + y.v, x.a + y.a, x.b + y.b, x.ab + y.ab}; }
Dual2 operator-(const Dual2& x, const Dual2& y) { return {x.v - y.v, x.a - y.a, x.b - y.b, x.ab - y.ab}; }
Dual2 operator*(const Dual2& x, const Dual2& y) {
  return {x.v * y.v, x.a * y.v + x.v * y.a, x.b * y.v + x.v * y.b,
          x.ab * y.v + x.a * y.b + x.b * y.a + x.v * y.ab};
}
// A function of one argument with value f0, first derivative f1 and second f2.
Dual2 chain(const Dual2& x, double f0, double f1, double f2) {
  return {f0, f1 * x.a, f1 * x.b, f1 * x.ab + f2 * x.a * x.b};
}
Dual2 operator/(const Dual2& x, const Dual2& y) {
  const double r = 1.0 / y.v;
  return x * chain(y, r, -r * r, 2 * r * r * r);
}
Dual2 sin(const Dual2& x) { return chain(x, std::sin(x.v), std::cos(x.v), -std::sin(x.v)); }
Dual2 cos(const Dual2& x) { return chain(x, std::cos(x.v), -std::sin(x.v), -std::cos(x.v)); }
Dual2 sqr(const Dual2& x) { return x * x; }
Dual2 pw(const Dual2& x, double k) {
  return chain(x, std::pow(x.v, k), k * std::pow(x.v, k - 1), k * (k - 1) * std::pow(x.v, k - 2));
}
double sqr(double x) { return x * x; }
double pw(double x, double k) { return std::pow(x, k); }

// An expression as instruction-list words; constants go to the table that
// `numbers` points at while a model's lists are built.
std::vector<double>* numbers = nullptr;
struct Ex {
  std::vector<int> w;
  Ex() = default;
  explicit Ex(std::vector<int> words) : w(std::move(words)) {}
  Ex(double c) {  // NOLINT: constants mix freely
    numbers->push_back(c);
    w = {EP_PUSH_NUM, static_cast<int>(numbers->size()) - 1};
  }
};
Ex bin(const Ex& x, const Ex& y, int op) {
  Ex e = x;
  e.w.insert(e.w.end(), y.w.begin(), y.w.end());
  e.w.push_back(op);
  return e;
}
Ex un(const Ex& x, int op) {
  Ex e = x;
  e.w.push_back(op);
  return e;
}
Ex operator+(const Ex& x, const Ex& y) { return bin(x, y, EP_PLUS); }
Ex operator-(const Ex& x, const Ex& y) { return bin(x, y, EP_MINUS); }
Ex operator*(const Ex& x, const Ex& y) { return bin(x, y, EP_MULTIPLY); }
Ex operator/(const Ex& x, const Ex& y) { return bin(x, y, EP_DIVIDE); }
Ex sin(const Ex& x) { return un(x, EP_SIN); }
Ex cos(const Ex& x) { return un(x, EP_COS); }
Ex sqr(const Ex& x) { return un(x, EP_SQR); }
Ex pw(const Ex& x, double k) { return bin(x, Ex(k), EP_POWER); }

// ------------------------------------------------------------ the models

const double kPi = std::numbers::pi;

// A model: objective(x) in its sense, rows g_i(x) against 0 of the types
// given ('L' <=, 'G' >=, 'E' =).
struct StE01 {
  template <class T> static T f(const T* x) { return T(0) - x[0] - x[1]; }
  template <class T> static void g(const T* x, T* r) { r[0] = x[0] * x[1] - T(4); }
};
struct Ex811 {
  template <class T> static T f(const T* x) {
    using std::cos, std::sin;
    return cos(x[0]) * sin(x[1]) - x[0] / (sqr(x[1]) + T(1));
  }
};
struct Ex211 {
  static constexpr double c[5] = {42, 44, 45, 47, 47.5}, w[5] = {20, 12, 11, 7, 4};
  template <class T> static T f(const T* x) {
    T e = T(0);
    for (int j = 0; j < 5; ++j) e = e + T(c[j]) * x[j] - T(50) * sqr(x[j]);
    return e;
  }
  template <class T> static void g(const T* x, T* r) {
    T e = T(-40);
    for (int j = 0; j < 5; ++j) e = e + T(w[j]) * x[j];
    r[0] = e;
  }
};
// Haverly's first pooling problem: crudes A (3% sulfur) and B (1%) are
// pooled; the pool (quality p) and crude C (2%) are blended into products
// x (at most 2.5%) and y (at most 1.5%). Columns A, B, Cx, Cy, Px, Py, x, y,
// p; the profit is maximized.
struct Haverly1 {
  template <class T> static T f(const T* v) {
    return T(9) * v[6] + T(15) * v[7] - T(6) * v[0] - T(16) * v[1] - T(10) * (v[2] + v[3]);
  }
  template <class T> static void g(const T* v, T* r) {
    r[0] = v[4] + v[5] - v[0] - v[1];
    r[1] = v[6] - v[4] - v[2];
    r[2] = v[7] - v[5] - v[3];
    r[3] = v[8] * (v[4] + v[5]) - T(3) * v[0] - v[1];
    r[4] = v[8] * v[4] + T(2) * v[2] - T(2.5) * v[6];
    r[5] = v[8] * v[5] + T(2) * v[3] - T(1.5) * v[7];
  }
};
struct Camel {
  template <class T> static T f(const T* v) {
    const T& x = v[0];
    const T& y = v[1];
    return T(4) * sqr(x) - T(2.1) * pw(x, 4) + pw(x, 6) / T(3) + x * y - T(4) * sqr(y) +
           T(4) * pw(y, 4);
  }
};
struct Branin {
  template <class T> static T f(const T* v) {
    using std::cos;
    const T& x = v[0];
    const T& y = v[1];
    return sqr(y - T(5.1 / (4 * kPi * kPi)) * sqr(x) + T(5 / kPi) * x - T(6)) +
           T(10 * (1 - 1 / (8 * kPi))) * cos(x) + T(10);
  }
};
struct GoldsteinPrice {
  template <class T> static T f(const T* v) {
    const T& x = v[0];
    const T& y = v[1];
    const T p = T(1) + sqr(x + y + T(1)) * (T(19) - T(14) * x + T(3) * sqr(x) - T(14) * y +
                                            T(6) * x * y + T(3) * sqr(y));
    const T q = T(30) + sqr(T(2) * x - T(3) * y) * (T(18) - T(32) * x + T(12) * sqr(x) +
                                                    T(48) * y - T(36) * x * y + T(27) * sqr(y));
    return p * q;
  }
};
struct SinSin {
  template <class T> static T f(const T* v) {
    using std::sin;
    return sin(v[0]) + sin(T(10.0 / 3.0) * v[0]);
  }
};
struct Minlp {
  template <class T> static T f(const T* v) { return sqr(v[0] - T(2.4)) - v[0] * v[1]; }
};

// The separable families, n variables each: the growth of a proof per
// added variable.
template <int N>
struct Rastrigin {
  template <class T> static T f(const T* v) {
    using std::cos;
    T sum = T(10.0 * N);
    for (int i = 0; i < N; ++i) sum = sum + sqr(v[i]) - T(10) * cos(T(2 * kPi) * v[i]);
    return sum;
  }
};
template <int N>
struct StyblinskiTang {
  template <class T> static T f(const T* v) {
    T sum = T(0);
    for (int i = 0; i < N; ++i) sum = sum + pw(v[i], 4) - T(16) * sqr(v[i]) + T(5) * v[i];
    return sum / T(2);
  }
};

struct Case {
  std::string name;
  int sense = 1;
  std::vector<double> lo, up, x0;
  std::string varTypes;  // empty: all continuous
  std::string rowTypes;
  double best = 0;  // published optimum in the model's sense
  std::function<double(const double*)> f;
  std::function<void(const double*, double*)> g;
  std::function<Dual2(const Dual2*)> fd;
  std::function<void(const Dual2*, Dual2*)> gd;
  std::function<Ex(const Ex*)> fe;
  std::function<void(const Ex*, Ex*)> ge;
  bool integer() const { return varTypes.find('I') != std::string::npos; }
  int n() const { return static_cast<int>(lo.size()); }
  int m() const { return static_cast<int>(rowTypes.size()); }
};

// A box-constrained model gets its first column's upper bound again as a
// row: the instruction-list load wants one row at least.
template <class M, bool HasRows>
Case make(std::string name, int sense, std::vector<double> lo, std::vector<double> up,
          std::string rowTypes, double best, std::vector<double> x0 = {}, std::string types = {}) {
  Case c;
  c.name = std::move(name);
  c.sense = sense;
  c.lo = std::move(lo);
  c.up = std::move(up);
  c.x0 = std::move(x0);
  c.varTypes = std::move(types);
  c.best = best;
  c.f = [](const double* x) { return M::f(x); };
  c.fd = [](const Dual2* x) { return M::f(x); };
  c.fe = [](const Ex* x) { return M::f(x); };
  if constexpr (HasRows) {
    c.rowTypes = std::move(rowTypes);
    c.g = [](const double* x, double* r) { M::g(x, r); };
    c.gd = [](const Dual2* x, Dual2* r) { M::g(x, r); };
    c.ge = [](const Ex* x, Ex* r) { M::g(x, r); };
  } else {
    const double u = c.up[0];
    c.rowTypes = "L";
    c.g = [u](const double* x, double* r) { r[0] = x[0] - u; };
    c.gd = [u](const Dual2* x, Dual2* r) { r[0] = x[0] - Dual2(u); };
    c.ge = [u](const Ex* x, Ex* r) { r[0] = x[0] - Ex(u); };
  }
  return c;
}

template <int N>
void add_family(std::vector<Case>& all, double stPerVariable) {
  const std::string n = std::to_string(N);
  all.push_back(make<Rastrigin<N>, false>("Rastrigin " + n, 1, std::vector<double>(N, -5.12),
                                          std::vector<double>(N, 5.12), "", 0.0));
  all.push_back(make<StyblinskiTang<N>, false>("Styblinski-Tang " + n, 1,
                                               std::vector<double>(N, -5.0),
                                               std::vector<double>(N, 5.0), "", N * stPerVariable));
}

std::vector<Case> cases() {
  std::vector<Case> all;
  all.push_back(make<StE01, true>("st_e01", 1, {0, 0}, {6, 4}, "L", -20.0 / 3.0, {1, 4}));
  all.push_back(make<Ex811, false>("ex8_1_1", 1, {-1, -1}, {2, 1}, "", -2.0218067833597866));
  all.push_back(make<Ex211, true>("ex2_1_1", 1, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, "L", -17.0));
  all.push_back(make<Haverly1, true>("Haverly 1", -1, {0, 0, 0, 0, 0, 0, 0, 0, 1},
                                     {300, 300, 300, 300, 300, 300, 100, 200, 3}, "EEEELL",
                                     400.0));
  all.push_back(make<Camel, false>("six-hump camel", 1, {-3, -2}, {3, 2}, "", -1.0316284534898774));
  all.push_back(make<Branin, false>("Branin", 1, {-5, 0}, {10, 15}, "", 0.39788735772973816));
  all.push_back(make<GoldsteinPrice, false>("Goldstein-Price", 1, {-2, -2}, {2, 2}, "", 3.0));
  all.push_back(make<SinSin, false>("sin x + sin(10x/3)", 1, {2.7}, {7.5}, "", -1.8995993491520));
  all.push_back(make<Minlp, false>("MINLP", 1, {0, 0}, {5, 3}, "", -9.44, {}, "IC"));
  // Styblinski-Tang's least value per variable, at x = -2.903534.
  const double st = -39.166165703771412;
  add_family<2>(all, st);
  add_family<3>(all, st);
  add_family<4>(all, st);
  add_family<5>(all, st);
  return all;
}

// The start point: the model's own, else 0 moved into the box.
std::vector<double> start_of(const Case& c) {
  if (!c.x0.empty()) return c.x0;
  std::vector<double> x(c.n());
  for (int j = 0; j < c.n(); ++j) x[j] = std::clamp(0.0, c.lo[j], c.up[j]);
  return x;
}

// The benchmark's own check of an answer: bounds, integrality and rows at
// the point (rows within 1e-6 of their magnitude, as a solver's scaled
// tolerance allows), and its value at the published optimum.
bool feasible(const Case& c, const std::vector<double>& x) {
  if (static_cast<int>(x.size()) != c.n()) return false;
  for (int j = 0; j < c.n(); ++j) {
    if (!(x[j] >= c.lo[j] - 1e-7 && x[j] <= c.up[j] + 1e-7)) return false;
    if (!c.varTypes.empty() && c.varTypes[j] == 'I' && std::fabs(x[j] - std::round(x[j])) > 1e-6)
      return false;
  }
  // A row's tolerance grows with its magnitude at x: the sum of its terms'
  // sizes, |dg/dx_j|·max(1, |x_j|), at least 1.
  std::vector<double> r(c.m()), scale(c.m(), 1.0);
  c.g(x.data(), r.data());
  std::vector<Dual2> d(c.n()), rd(c.m());
  for (int j = 0; j < c.n(); ++j) d[j].v = x[j];
  for (int j = 0; j < c.n(); ++j) {
    d[j].a = 1;
    c.gd(d.data(), rd.data());
    d[j].a = 0;
    for (int i = 0; i < c.m(); ++i) scale[i] += std::fabs(rd[i].a) * std::max(1.0, std::fabs(x[j]));
  }
  for (int i = 0; i < c.m(); ++i) {
    const double tol = 1e-6 * scale[i];
    if (c.rowTypes[i] != 'G' && r[i] > tol) return false;
    if (c.rowTypes[i] != 'L' && r[i] < -tol) return false;
  }
  return true;
}
bool at_optimum(const Case& c, const std::vector<double>& x) {
  return feasible(c, x) && std::fabs(c.f(x.data()) - c.best) <= 1e-6 * std::max(1.0, std::fabs(c.best));
}

// ------------------------------------------------------------ the peers' form

// The model in the peers' terms: minimize sense·f, dense Jacobian and lower
// triangle of the Hessian, derivatives exact through Dual2.
nlpbench::Model peer_model(const Case& c) {
  nlpbench::Model md;
  md.name = c.name;
  md.n = c.n();
  md.xl = c.lo;
  md.xu = c.up;
  md.x0 = start_of(c);
  std::vector<double> gl, gu;
  for (char t : c.rowTypes) {
    gl.push_back(t == 'L' ? -kInf : 0.0);
    gu.push_back(t == 'G' ? kInf : 0.0);
  }
  nlpbench::set_rows(md, gl, gu);
  const int n = md.n, m = md.m;
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) {
      md.jr.push_back(i);
      md.jc.push_back(j);
    }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      md.hr.push_back(i);
      md.hc.push_back(j);
    }
  const double s = c.sense;
  const auto seeded = [n](const double* x, int i, int j) {
    std::vector<Dual2> d(n);
    for (int k = 0; k < n; ++k) d[k].v = x[k];
    if (i >= 0) d[i].a = 1;
    if (j >= 0) d[j].b = 1;
    return d;
  };
  md.f = [c, s](const double* x) { return s * c.f(x); };
  md.grad = [c, s, n, seeded](const double* x, double* gr) {
    for (int j = 0; j < n; ++j) gr[j] = s * c.fd(seeded(x, j, -1).data()).a;
  };
  md.g = c.g;
  md.jac = [c, n, m, seeded](const double* x, double* v) {
    std::vector<Dual2> r(m);
    for (int j = 0; j < n; ++j) {
      c.gd(seeded(x, j, -1).data(), r.data());
      for (int i = 0; i < m; ++i) v[i * n + j] = r[i].a;
    }
  };
  md.hess = [c, s, n, m, seeded](const double* x, double of, const double* l, double* v) {
    std::vector<Dual2> r(m);
    int k = 0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) {
        const std::vector<Dual2> d = seeded(x, i, j);
        double h = of * s * c.fd(d.data()).ab;
        c.gd(d.data(), r.data());
        for (int q = 0; q < m; ++q) h += l[q] * r[q].ab;
        v[k++] = h;
      }
  };
  return md;
}

struct Answer {
  bool ran = false;
  double value = 0, seconds = 0;
  bool optimal = false;  // at the published optimum, point checked
};

// Ipopt from the model's start point.
Answer run_ipopt(const Case& c, nlpbench::Model& md, const std::vector<double>& x0) {
  md.x0 = x0;
  const nlpbench::Result r = nlpbench::run_direct(md);
  Answer a;
  a.ran = true;
  a.seconds = r.seconds;
  a.value = c.sense * r.objective;
  const bool solved = r.ipoptStatus == Ipopt::Solve_Succeeded ||
                      r.ipoptStatus == Ipopt::Solved_To_Acceptable_Level;
  a.optimal = solved && at_optimum(c, r.x);
  if (!solved) a.value = std::nan("");
  return a;
}

// The best of ten Ipopt runs from seeded points in the box.
Answer run_ipopt_multi(const Case& c, nlpbench::Model& md, uint32_t seed) {
  BenchRng rng;
  rng.state = seed;
  Answer best;
  best.ran = true;
  best.value = std::nan("");
  for (int k = 0; k < 10; ++k) {
    std::vector<double> x(c.n());
    for (int j = 0; j < c.n(); ++j) x[j] = c.lo[j] + (c.up[j] - c.lo[j]) * rng.next() / 32767.0;
    const Answer a = run_ipopt(c, md, x);
    best.seconds += a.seconds;
    if (std::isnan(a.value)) continue;
    if (std::isnan(best.value) || c.sense * a.value < c.sense * best.value) {
      best.value = a.value;
      best.optimal = a.optimal;
    }
  }
  return best;
}

// ------------------------------------------------------------ Bonmin

class BonminModel : public Bonmin::TMINLP {
 public:
  BonminModel(const Case& c, nlpbench::Model& md) : c_(c), nlp_(md) {}
  double objective = 0;
  std::vector<double> point;
  SolverReturn status = MINLP_ERROR;
  bool get_variables_types(Ipopt::Index n, VariableType* t) override {
    for (int j = 0; j < n; ++j)
      t[j] = !c_.varTypes.empty() && c_.varTypes[j] == 'I' ? INTEGER : CONTINUOUS;
    return true;
  }
  bool get_variables_linearity(Ipopt::Index n, Ipopt::TNLP::LinearityType* t) override {
    for (int j = 0; j < n; ++j) t[j] = Ipopt::TNLP::NON_LINEAR;
    return true;
  }
  bool get_constraints_linearity(Ipopt::Index m, Ipopt::TNLP::LinearityType* t) override {
    for (int i = 0; i < m; ++i) t[i] = Ipopt::TNLP::NON_LINEAR;
    return true;
  }
  bool get_nlp_info(Ipopt::Index& n, Ipopt::Index& m, Ipopt::Index& nj, Ipopt::Index& nh,
                    Ipopt::TNLP::IndexStyleEnum& style) override {
    return nlp_.get_nlp_info(n, m, nj, nh, style);
  }
  bool get_bounds_info(Ipopt::Index n, Ipopt::Number* xl, Ipopt::Number* xu, Ipopt::Index m,
                       Ipopt::Number* gl, Ipopt::Number* gu) override {
    return nlp_.get_bounds_info(n, xl, xu, m, gl, gu);
  }
  bool get_starting_point(Ipopt::Index n, bool ix, Ipopt::Number* x, bool iz, Ipopt::Number* zl,
                          Ipopt::Number* zu, Ipopt::Index m, bool il, Ipopt::Number* l) override {
    return nlp_.get_starting_point(n, ix, x, iz, zl, zu, m, il, l);
  }
  bool eval_f(Ipopt::Index n, const Ipopt::Number* x, bool nx, Ipopt::Number& f) override {
    return nlp_.eval_f(n, x, nx, f);
  }
  bool eval_grad_f(Ipopt::Index n, const Ipopt::Number* x, bool nx, Ipopt::Number* g) override {
    return nlp_.eval_grad_f(n, x, nx, g);
  }
  bool eval_g(Ipopt::Index n, const Ipopt::Number* x, bool nx, Ipopt::Index m,
              Ipopt::Number* g) override {
    return nlp_.eval_g(n, x, nx, m, g);
  }
  bool eval_jac_g(Ipopt::Index n, const Ipopt::Number* x, bool nx, Ipopt::Index m, Ipopt::Index nz,
                  Ipopt::Index* r, Ipopt::Index* col, Ipopt::Number* v) override {
    return nlp_.eval_jac_g(n, x, nx, m, nz, r, col, v);
  }
  bool eval_h(Ipopt::Index n, const Ipopt::Number* x, bool nx, Ipopt::Number of, Ipopt::Index m,
              const Ipopt::Number* l, bool nl, Ipopt::Index nz, Ipopt::Index* r, Ipopt::Index* col,
              Ipopt::Number* v) override {
    return nlp_.eval_h(n, x, nx, of, m, l, nl, nz, r, col, v);
  }
  void finalize_solution(SolverReturn s, Ipopt::Index n, const Ipopt::Number* x,
                         Ipopt::Number obj) override {
    status = s;
    objective = obj;
    if (x != nullptr) point.assign(x, x + n);
  }
  const BranchingInfo* branchingInfo() const override { return nullptr; }
  const SosInfo* sosConstraints() const override { return nullptr; }

 private:
  const Case& c_;
  nlpbench::DirectNlp nlp_;
};

Answer run_bonmin(const Case& c, nlpbench::Model& md, double timeLimit) {
  md.x0 = start_of(c);
  Ipopt::SmartPtr<BonminModel> tminlp = new BonminModel(c, md);
  Answer a;
  a.ran = true;
  a.value = std::nan("");
  const double t0 = now();
  try {
    Bonmin::BonminSetup bonmin;
    bonmin.initializeOptionsAndJournalist();
    bonmin.options()->SetStringValue("bonmin.algorithm", "B-BB");
    bonmin.options()->SetIntegerValue("print_level", 0);
    bonmin.options()->SetStringValue("sb", "yes");
    bonmin.options()->SetIntegerValue("bonmin.bb_log_level", 0);
    bonmin.options()->SetIntegerValue("bonmin.nlp_log_level", 0);
    bonmin.options()->SetNumericValue("bonmin.time_limit", timeLimit);
    bonmin.initialize(Ipopt::GetRawPtr(tminlp));
    Bonmin::Bab bb;
    bb(bonmin);
  } catch (...) {
    a.seconds = now() - t0;
    return a;
  }
  a.seconds = now() - t0;
  if (tminlp->status == Bonmin::TMINLP::SUCCESS || !tminlp->point.empty()) {
    a.value = c.sense * tminlp->objective;
    a.optimal = at_optimum(c, tminlp->point);
  }
  return a;
}

// ------------------------------------------------------------ ours

struct Ours {
  int code = 0, status = 0, boxes = 0, lps = 0;
  double value = 0, bound = 0, seconds = 0;
  bool optimal = false;
};

// `plain`: the propagation (PRELEVEL bits 4, 8, 16) and the box
// post-processing (POSTLEVEL 0) off.
Ours run_ours(const Case& c, QuorvEnv* env, int timeLimit, bool plain = false) {
  Ours o;
  std::vector<double> nums;
  numbers = &nums;
  std::vector<Ex> xs;
  for (int j = 0; j < c.n(); ++j) xs.emplace_back(std::vector<int>{EP_PUSH_VAR, j});
  std::vector<int> code, conBeg, conLen;
  const Ex obj = c.fe(xs.data());
  std::vector<Ex> rows(c.m());
  c.ge(xs.data(), rows.data());
  numbers = nullptr;
  const int objBeg = 0, objLen = static_cast<int>(obj.w.size());
  code = obj.w;
  for (const Ex& r : rows) {
    conBeg.push_back(static_cast<int>(code.size()));
    conLen.push_back(static_cast<int>(r.w.size()));
    code.insert(code.end(), r.w.begin(), r.w.end());
  }
  int rc = 0;
  QuorvModel* q = QVcreateModel(env, &rc);
  if (q == nullptr) {
    o.code = rc;
    return o;
  }
  const std::vector<double> x0 = c.x0;
  std::vector<double> lo(c.lo), up(c.up);
  o.code = QVloadInstruct(q, c.m(), 1, c.n(), static_cast<int>(nums.size()), &c.sense,
                          c.rowTypes.c_str(), c.varTypes.empty() ? nullptr : c.varTypes.c_str(),
                          code.data(), static_cast<int>(code.size()), nullptr, nums.data(),
                          x0.empty() ? nullptr : x0.data(), &objBeg, &objLen, conBeg.data(),
                          conLen.data(), lo.data(), up.data());
  if (o.code == 0) {
    QVsetModelIntParameter(q, QV_IPARAM_GOP_PRINTLEVEL, 0);
    QVsetModelIntParameter(q, QV_IPARAM_GOP_TIMLIM, timeLimit);
    if (plain) {
      int pre = 0;
      QVgetModelIntParameter(q, QV_IPARAM_GOP_PRELEVEL, &pre);
      QVsetModelIntParameter(q, QV_IPARAM_GOP_PRELEVEL, pre & ~(4 | 8 | 16));
      QVsetModelIntParameter(q, QV_IPARAM_GOP_POSTLEVEL, 0);
    }
    const double t0 = now();
    o.code = QVsolveGOP(q, &o.status);
    o.seconds = now() - t0;
    if (q->gopsol != nullptr) {
      o.value = q->gopsol->bestobj;
      o.bound = q->gopsol->bestbound;
      o.boxes = q->gopsol->gop_box;
      o.lps = q->gopsol->LP_count;
    }
    std::vector<double> x(c.n());
    double mipObj = 0;
    const int got = c.integer() ? QVgetMIPSolution(q, &mipObj, x.data())
                                : QVgetPrimalSolution(q, x.data());
    const bool hasPoint = o.status == QV_STATUS_GLOBAL_OPTIMUM ||
                          o.status == QV_STATUS_LOCAL_OPTIMUM || o.status == QV_STATUS_FEASIBLE;
    o.optimal = got == 0 && hasPoint && at_optimum(c, x);
  }
  QVdeleteModel(&q);
  return o;
}

std::string cell(const Answer& a, double ours) {
  if (!a.ran) return "-";
  char b[64];
  std::snprintf(b, sizeof b, "%12.7f%c %8.4f %8.3g", a.value, a.optimal ? '*' : ' ', a.seconds,
                ours > 0 ? a.seconds / ours : 0.0);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  bool oursOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--ours-only") oursOnly = true;
    else args.emplace_back(argv[i]);
  }
  const std::string filter = !args.empty() ? args[0] : "";
  const int timeLimit = args.size() > 1 ? std::atoi(args[1].c_str()) : 60;
  int rc = 0;
  QuorvEnv* env = QVcreateEnv(&rc, nullptr);
  if (env == nullptr) {
    std::fprintf(stderr, "no environment (%d)\n", rc);
    return 1;
  }
  std::printf("%-19s %12s | %-55s | %-27s | %-31s | %-31s | %-31s\n", "model", "f*",
              "ours: rc status value bound boxes s", "plain: status boxes LPs s",
              "Ipopt from start: f s ratio", "Ipopt 10 starts: best s ratio",
              "Bonmin B-BB: f s ratio");
  struct Tally {
    int ran = 0, optimal = 0, proved = 0;
    double seconds = 0, ours = 0;
  } tOurs, tIpopt, tMulti, tBonmin;
  const auto add = [](Tally& t, const Answer& a, double ours) {
    if (!a.ran) return;
    ++t.ran;
    t.optimal += a.optimal;
    t.seconds += a.seconds;
    t.ours += ours;
  };
  uint32_t seed = 1;
  for (const Case& c : cases()) {
    ++seed;
    if (!filter.empty() && c.name.find(filter) == std::string::npos) continue;
    const Ours o = run_ours(c, env, timeLimit);
    Ours plain;
    Answer ip, multi, bm;
    if (!oursOnly) {
      plain = run_ours(c, env, timeLimit, true);
      nlpbench::Model md = peer_model(c);
      if (!c.integer()) {
        ip = run_ipopt(c, md, start_of(c));
        multi = run_ipopt_multi(c, md, seed);
      }
      bm = run_bonmin(c, md, timeLimit);
    }
    const bool fault = (o.status == QV_STATUS_GLOBAL_OPTIMUM && !o.optimal) ||
                       (plain.status == QV_STATUS_GLOBAL_OPTIMUM && !plain.optimal);
    char ours[96];
    std::snprintf(ours, sizeof ours, "%4d %2d %12.7f%c %13.7g %6d %8.4f%s", o.code, o.status,
                  o.value, o.optimal ? '*' : ' ', o.bound, o.boxes, o.seconds,
                  fault ? " FAULT" : "");
    char plainCell[64];
    std::snprintf(plainCell, sizeof plainCell, "%2d%c %6d %6d %8.4f", plain.status,
                  plain.optimal ? '*' : ' ', plain.boxes, plain.lps, plain.seconds);
    std::printf("%-19s %12.7f | %-55s | %-27s | %-31s | %-31s | %-31s\n", c.name.c_str(), c.best,
                ours, plainCell, cell(ip, o.seconds).c_str(), cell(multi, o.seconds).c_str(),
                cell(bm, o.seconds).c_str());
    std::fflush(stdout);
    ++tOurs.ran;
    tOurs.optimal += o.optimal;
    tOurs.proved += o.status == QV_STATUS_GLOBAL_OPTIMUM;
    tOurs.seconds += o.seconds;
    tOurs.ours += o.seconds;
    add(tIpopt, ip, o.seconds);
    add(tMulti, multi, o.seconds);
    add(tBonmin, bm, o.seconds);
  }
  const auto summary = [](const char* who, const Tally& t) {
    std::printf("%-17s at f*: %d of %d, time %.4f s, ratio to ours on the same models %.3g\n", who,
                t.optimal, t.ran, t.seconds, t.ours > 0 ? t.seconds / t.ours : 0.0);
  };
  summary("ours", tOurs);
  summary("Ipopt from start", tIpopt);
  summary("Ipopt 10 starts", tMulti);
  summary("Bonmin B-BB", tBonmin);
  std::printf("ours proved (status 1): %d of %d\n", tOurs.proved, tOurs.ran);
  QVdeleteEnv(&env);
  return 0;
}
