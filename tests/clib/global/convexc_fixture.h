// Working models of small global problems as the search builds them: the
// operation model, its atomic model with one defining row per operator and
// the relaxation built from that; and the points where every defining row
// holds, for the sampling tests of the cuts and the min/max tightening.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/global/convexc.h"
#include "clib/global/gopbbman_defrow.h"
#include "clib/global/convexr_submodel.h"
#include "clib/nlp/instr_data.h"
#include "gop_fixture.h"
#include "quorv.h"

namespace cuttest {

using goptest::Lists;
using goptest::N;
using goptest::num;
using goptest::V;
using goptest::Words;
using Point = std::vector<double>;

// A box-constrained problem: its bounds and objective words.
struct BuiltModel {
  const char* name;
  std::vector<double> lo, up;
  std::function<Words(Lists&)> objective;
};

inline std::vector<BuiltModel> built_models() {
  auto c = [](Lists& l, double v) { return num(l, v); };
  return {
      {"cos x1 sin x2 - x1/(x2^2 + 1)", {-1, -1}, {2, 1},
       [c](Lists& l) {
         return Words{V, 0, EP_COS, V, 1, EP_SIN, EP_MULTIPLY, V, 0, V, 1, EP_SQR, N,
                      c(l, 1), EP_PLUS, EP_DIVIDE, EP_MINUS};
       }},
      {"six-hump camel", {-3, -2}, {3, 2},
       [c](Lists& l) {
         return Words{N, c(l, 4), V, 0, EP_SQR, EP_MULTIPLY, N, c(l, 2.1), V, 0, N, c(l, 4),
                      EP_POWER, EP_MULTIPLY, EP_MINUS, V, 0, N, c(l, 6), EP_POWER, N, c(l, 3),
                      EP_DIVIDE, EP_PLUS, V, 0, V, 1, EP_MULTIPLY, EP_PLUS, N, c(l, 4), V, 1,
                      EP_SQR, EP_MULTIPLY, EP_MINUS, N, c(l, 4), V, 1, N, c(l, 4), EP_POWER,
                      EP_MULTIPLY, EP_PLUS};
       }},
      {"exp, log, sqrt and quotients", {0.5, 1}, {3, 4},
       [c](Lists& l) {
         return Words{V, 0, EP_EXP, V, 1, EP_LN, EP_MINUS, V, 0, V, 1, EP_PLUS, EP_SQRT,
                      EP_MINUS, V, 0, V, 1, EP_DIVIDE, EP_PLUS, N, c(l, 2), V, 1, EP_DIVIDE,
                      EP_PLUS, V, 1, N, c(l, 2.5), EP_POWER, EP_PLUS, N, c(l, 2), V, 0,
                      EP_POWER, EP_PLUS};
       }},
  };
}

struct WorkingModels {
  QuorvModel* user = nullptr;
  QuorvModel* om = nullptr;
  QuorvModel* am = nullptr;
  QuorvModel* cm = nullptr;
  std::vector<GopDefiningRow> defs;  // Am's equalities that fix one variable each
  std::vector<bool> defined;         // per Am variable: a defining row fixes it
};

class WorkingModelTest : public goptest::GopModelTest {
 protected:
  // The working models of b, deleted with the fixture.
  void build(const BuiltModel& b, WorkingModels* w) {
    Lists l;
    l.objective(1, b.objective(l));
    l.row('L', {V, 0, N, num(l, b.up[0]), EP_MINUS});
    Point mid(b.lo.size());
    for (size_t j = 0; j < mid.size(); ++j) mid[j] = 0.5 * (b.lo[j] + b.up[j]);
    w->user = load(l, b.lo, b.up, nullptr, mid);
    ASSERT_EQ(convexr_build_submodel(&w->om, w->user, -1), 0);
    models_.push_back(w->om);
    ASSERT_EQ(convexr_build_submodel(&w->am, w->om, 1), 0);
    models_.push_back(w->am);
    ASSERT_EQ(convexr_build_submodel(&w->cm, w->am, 2), 0);
    models_.push_back(w->cm);
    ASSERT_NE(w->am->relaxOpen, 0);
    const CodeBuffer& code = w->am->instr->constraints;
    const int n = w->am->instr->variables.count;
    w->defined.assign(static_cast<size_t>(n), false);
    // Every equality of the defining form fixes its variable: the operators'
    // rows and the model's own ones (such as the objective variable's).
    for (int r = 0; r < code.rowCount; ++r) {
      GopDefiningRow d{};
      if (code.kind[r] != 'E' || !gopbbman_defining_row(code, r, &d) || d.var >= n ||
          w->defined[static_cast<size_t>(d.var)])
        continue;
      w->defined[static_cast<size_t>(d.var)] = true;
      w->defs.push_back(d);
    }
    ASSERT_FALSE(w->defs.empty());
  }

  // A value of Am variable j drawn from its bounds (at most 50 out).
  static double uniform(const WorkingModels& w, int j, std::mt19937& rng) {
    const VariableTable& v = w.am->instr->variables;
    const double lo = std::max(v.lower[j], -50.0), hi = std::min(v.upper[j], 50.0);
    return lo < hi ? std::uniform_real_distribution<double>(lo, hi)(rng) : lo;
  }

  // A point of Am's variables drawn from the box with every defined
  // variable at its row's value (inner operators first, in a few sweeps);
  // false where a row has no value.
  static bool feasible_point(const WorkingModels& w, std::mt19937& rng, Point* x) {
    const int n = w.am->instr->variables.count;
    x->assign(static_cast<size_t>(n), 0.0);
    for (int j = 0; j < n; ++j) (*x)[static_cast<size_t>(j)] = uniform(w, j, rng);
    for (int sweep = 0; sweep < 4; ++sweep)
      for (const GopDefiningRow& d : w.defs) {
        double y = 0.0;
        const int rc = QVexecuteInstruct(w.am, 1, 1, -1, 0, d.from, d.to, x->data(), nullptr,
                                         nullptr, &y, nullptr, nullptr, nullptr);
        if (rc != 0 || !std::isfinite(y)) return false;
        (*x)[static_cast<size_t>(d.var)] = y;
      }
    return true;
  }

  // Cuts at `count` random points of the box, each with a last cut point
  // away from it; the number of rows added.
  static int add_random_cuts(const WorkingModels& w, std::mt19937& rng, int count, int extra) {
    const int n = w.am->instr->variables.count;
    int added = 0;
    for (int k = 0; k < count; ++k) {
      Point p(static_cast<size_t>(std::max(n, w.cm->numCols)), 0.0);
      for (int j = 0; j < n; ++j) p[static_cast<size_t>(j)] = uniform(w, j, rng);
      Point last = p;
      for (double& x : last) x += 0.5;
      int got = 0;
      EXPECT_EQ(convexc_add_cuts(w.cm, w.am, p.data(), last.data(), extra, &got), 0);
      added += got;
    }
    return added;
  }

  // Whether variable j's value at a sampled point is known: a variable of
  // the problem itself or one a defining row fixes.
  static bool known(const WorkingModels& w, int j) {
    return j < static_cast<int>(w.defined.size()) &&
           (w.defined[static_cast<size_t>(j)] || j < w.user->numCols);
  }
};

}  // namespace cuttest
