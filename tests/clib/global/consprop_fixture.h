// Shared by the propagation tests: expressions written as trees, models
// turned into their operation and atomic forms, sampled points of a box
// with the auxiliaries at their function values, and the checks that every
// feasible sampled point survives a propagation.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "clib/base/model.h"
#include "clib/global/gopbbman_bounds.h"
#include "clib/global/convexr_submodel.h"
#include "gop_fixture.h"
#include "quorv.h"

namespace proptest {

using goptest::Lists;
using goptest::N;
using goptest::num;
using goptest::V;
using goptest::Words;

struct Ex {
  Words w;
};
inline Ex join(std::initializer_list<Ex> parts, std::initializer_list<int> tail) {
  Ex e;
  for (const Ex& p : parts) e.w.insert(e.w.end(), p.w.begin(), p.w.end());
  e.w.insert(e.w.end(), tail.begin(), tail.end());
  return e;
}
inline Ex operator+(const Ex& a, const Ex& b) { return join({a, b}, {EP_PLUS}); }
inline Ex operator-(const Ex& a, const Ex& b) { return join({a, b}, {EP_MINUS}); }
inline Ex operator*(const Ex& a, const Ex& b) { return join({a, b}, {EP_MULTIPLY}); }
inline Ex operator/(const Ex& a, const Ex& b) { return join({a, b}, {EP_DIVIDE}); }
inline Ex f1(int op, const Ex& a) { return join({a}, {op}); }
inline Ex f2(int op, const Ex& a, const Ex& b) { return join({a, b}, {op}); }
inline Ex iff(const Ex& c, const Ex& t, const Ex& e) { return join({c, t, e}, {EP_IF}); }
inline Ex counted(int op, const Ex& a, const Ex& b) { return join({a, b}, {op, 2}); }

// Builds expressions on one list's number table.
struct Alg {
  Lists* l;
  Ex x(int j) const { return {{V, j}}; }
  Ex c(double v) const { return {{N, num(*l, v)}}; }
};

using Build = std::function<void(Lists&, const Alg&)>;

// A deterministic generator of the tests' own (the same points on every
// platform).
struct Rng {
  uint64_t s = 88172645463325252ull;
  double next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<double>(s >> 11) * 0x1p-53;
  }
  double in(double a, double b) { return a + (b - a) * next(); }
};

class PropTest : public goptest::GopModelTest {
 protected:
  // The caller's model, its operation model Om and atomic model Am.
  struct Forms {
    QuorvModel* user = nullptr;
    QuorvModel* om = nullptr;
    QuorvModel* am = nullptr;
    QuorvModel* plain = nullptr;  // a copy of the caller's model the forms leave alone
    int32_t nUser = 0;
    int32_t nOm = 0;
  };
  // The caller's model as the load leaves it (by default it may rewrite
  // conditions, products with binaries and the kinked operators into linear
  // rows), or with its lists as written.
  Forms forms(const Build& build, const std::vector<double>& lo, const std::vector<double>& up,
              const char* types = nullptr, bool asWritten = false) {
    Lists l;
    build(l, Alg{&l});
    Forms f;
    if (asWritten) {
      f.user = empty_model();
      EXPECT_EQ(QVsetModelIntParameter(f.user, QV_IPARAM_NLP_LINEARZ, 1), 0);
      EXPECT_EQ(l.load(f.user, static_cast<int>(lo.size()), lo, up, types, nullptr), 0);
    } else {
      f.user = load(l, lo, up, types);
    }
    // The load may rewrite conditions into linear rows with new columns;
    // the plain copy keeps the lists as written.
    f.plain = empty_model();
    EXPECT_EQ(QVsetModelIntParameter(f.plain, QV_IPARAM_NLP_LINEARZ, 1), 0);
    EXPECT_EQ(l.load(f.plain, static_cast<int>(lo.size()), lo, up, types, nullptr), 0);
    EXPECT_EQ(f.plain->instr->variables.count, static_cast<int32_t>(lo.size()));
    f.nUser = static_cast<int32_t>(lo.size());
    EXPECT_EQ(convexr_build_submodel(&f.om, f.user, -1), 0);
    owned_.push_back(f.om);
    EXPECT_EQ(convexr_build_submodel(&f.am, f.om, 1), 0);
    owned_.push_back(f.am);
    f.nOm = f.om->instr->variables.count;
    return f;
  }
  void TearDown() override {
    for (QuorvModel*& m : owned_) QVdeleteModel(&m);
    goptest::GopModelTest::TearDown();
  }

  // Loads box bounds for the user's variables into Am and gives the
  // auxiliaries the ranges of their expressions.
  static void set_box(QuorvModel* am, const std::vector<double>& lo,
                      const std::vector<double>& up) {
    VariableTable& v = am->instr->variables;
    for (size_t j = 0; j < lo.size(); ++j) {
      v.lower[j] = lo[j];
      v.upper[j] = up[j];
      v.start[j] = 0.5 * (lo[j] + up[j]);
    }
    for (int32_t j = static_cast<int32_t>(lo.size()); j < v.count; ++j) {
      v.lower[j] = -1e30;
      v.upper[j] = 1e30;
    }
    gopbbman_bound_defined_vars(am, am->relaxRowStart, static_cast<int32_t>(lo.size()), 0);
  }

  // The user's objective and the rows' feasibility at x (user variables).
  static bool user_value(QuorvModel* user, const std::vector<double>& x, double* obj) {
    if (QVexecuteInstruct(user, 1, 0, 0, 0, 0, 0, x.data(), nullptr, nullptr, obj, nullptr,
                          nullptr, nullptr) != 0 ||
        !std::isfinite(*obj))
      return false;
    const CodeBuffer& c = user->instr->constraints;
    for (int32_t r = 0; r < c.rowCount; ++r) {
      double g = 0.0;
      if (QVexecuteInstruct(user, 1, 1, r, 0, 0, 0, x.data(), nullptr, nullptr, &g, nullptr,
                            nullptr, nullptr) != 0 ||
          !std::isfinite(g))
        return false;
      if (c.kind[r] == 'L' && g > 0) return false;
      if (c.kind[r] == 'G' && g < 0) return false;
      if (c.kind[r] == 'E' && g != 0) return false;
    }
    return true;
  }

  // Am's point for user point x: the objective variable of Om at the
  // objective's value, every auxiliary at its expression's value; NaN for
  // an auxiliary without a value there (a branch not taken).
  static void atomic_point(const Forms& f, const std::vector<double>& x, double obj,
                           std::vector<double>* out) {
    const int32_t n = f.am->instr->variables.count;
    out->assign(static_cast<size_t>(n), std::nan(""));
    std::copy(x.begin(), x.end(), out->begin());
    // Om's objective is one push of the variable that its row defines;
    // Om's other new columns (the reformulation's) stay unknown.
    const CodeBuffer& o = f.om->instr->objective;
    if (o.rowCount > 0 && o.end[0] - o.start[0] == 2 && o.words[o.start[0]] == EP_PUSH_VAR)
      (*out)[static_cast<size_t>(o.words[o.start[0] + 1])] = obj;
    for (int round = 0; round < 3; ++round)
      gopbbman_eval_defined_vars(f.am, f.am->relaxRowStart, out->data());
  }

  static bool inside(const double* lower, const double* upper, const std::vector<double>& p,
                     int32_t count, int32_t* where) {
    for (int32_t j = 0; j < count; ++j) {
      if (!std::isfinite(p[static_cast<size_t>(j)])) continue;
      const double slack = 1e-9 * std::max(1.0, std::fabs(p[static_cast<size_t>(j)]));
      if (p[static_cast<size_t>(j)] < lower[j] - slack ||
          p[static_cast<size_t>(j)] > upper[j] + slack) {
        *where = j;
        return false;
      }
    }
    return true;
  }

  std::vector<QuorvModel*> owned_;
};

}  // namespace proptest
