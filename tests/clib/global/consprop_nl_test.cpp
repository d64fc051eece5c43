// The nonlinear propagation over the atomic model: on random boxes of
// small models every feasible sampled point no worse than the incumbent
// stays in the box, with its auxiliaries at their function values; and the
// single steps (the objective cut, the forward and backward steps, the
// domain rule, the counted shape, the pass limit, excluded rows).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "clib/global/consprop.h"
#include "clib/global/consprop_util.h"
#include "clib/global/gopbbman_box_store.h"
#include "consprop_fixture.h"

namespace {

using namespace proptest;

// One model of the soundness check. The box lo..up bounds the user variables, and the trials draw
// their sub-boxes from it. A null types means that nothing is rounded to whole values; otherwise
// there is one letter per variable, and every letter but 'C' gets whole samples.
struct SoundCase {
  const char* name;
  std::vector<double> lo, up;
  const char* types;
  Build build;
};

// A row is compared with zero, so its right-hand side is subtracted in the expression: x0 * x1 - 4
// under 'L' reads x0 * x1 ≤ 4, and under 'G' the expression must be at least zero.
std::vector<SoundCase> sound_cases() {
  return {
      {"bilinear", {0, 0}, {6, 4}, nullptr,
       [](Lists& l, const Alg& a) {
         l.objective(1, (a.c(0) - a.x(0) - a.x(1)).w);
         l.row('L', (a.x(0) * a.x(1) - a.c(4)).w);
       }},
      {"trigonometric", {-3, -2}, {3, 2}, nullptr,
       [](Lists& l, const Alg& a) {
         // The denominator x1² + 1 is never below 1, so the quotient has a value everywhere in the
         // box.
         l.objective(1, (f1(EP_SIN, a.x(0)) * f1(EP_COS, a.x(1)) +
                         a.x(0) / (f1(EP_SQR, a.x(1)) + a.c(1)))
                            .w);
         l.row('L', (f1(EP_SQR, a.x(0)) + a.x(1) - a.c(3)).w);
       }},
      {"square root in a branch", {-5, 0}, {5, 5}, nullptr,
       [](Lists& l, const Alg& a) {
         // For x0 ≤ 0 the root's branch is not taken and its auxiliary has no finite value; the
         // containment check passes over such entries. The logarithm's argument stays at 1 or more
         // because x1 ≥ 0.
         l.objective(1, (a.x(0) + iff(f2(EP_GTHAN, a.x(0), a.c(0)), f1(EP_SQRT, a.x(0)),
                                      a.c(0)) -
                         f1(EP_LN, a.x(1) + a.c(1)))
                            .w);
         l.row('G', (a.x(0) + a.x(1) + a.c(2)).w);
       }},
      {"integer", {-4, 0}, {6, 3}, "IC",
       [](Lists& l, const Alg& a) {
         l.objective(1, (f1(EP_SQR, a.x(0) - a.c(2.4)) - a.x(0) * a.x(1)).w);
         l.row('L', (a.x(0) * a.x(1) - a.c(7)).w);
         // Subtracting -1 makes this floor(x1) + x0 + 1 ≥ 0: with x1 = 1.7 the integer x0 must be
         // at least -2.
         l.row('G', (f1(EP_FLOOR, a.x(1)) + a.x(0) - a.c(-1)).w);
       }},
      {"kinks", {-2, -2}, {2, 2}, nullptr,
       [](Lists& l, const Alg& a) {
         l.objective(1, (f1(EP_EXP, a.x(0)) - f1(EP_ABS, a.x(1)) +
                         counted(EP_MAX, a.x(0), a.x(1)))
                            .w);
         // One of the two at or below 0.5 is enough, so (2, 0) is feasible. The row bounds x1 only
         // once x0 is known to lie above 0.5, and the other way round.
         l.row('L', (counted(EP_MIN, a.x(0), a.x(1)) - a.c(0.5)).w);
       }},
      {"powers and logarithms", {-3, 0.5}, {3, 4}, nullptr,
       [](Lists& l, const Alg& a) {
         l.objective(1, (f1(EP_SQRT, a.x(1)) - a.x(0) * a.x(1)).w);
         l.row('L', (f1(EP_SQR, a.x(0)) * a.x(0) - a.x(1) - a.c(1)).w);
         // x1 ≥ 0.5 keeps the power, the root and the logarithm defined. At x1 = 4 the left side
         // is 32 + 1.39 - 20 > 0, so the row cuts the upper end to a little under 3.24.
         l.row('L', (f2(EP_POWER, a.x(1), a.c(2.5)) + f1(EP_LN, a.x(1)) - a.c(20)).w);
       }},
  };
}

class ConspropSound : public PropTest {};

// Random sub-boxes of each model, an incumbent from the box's own feasible
// samples (or none), with and without probing.
TEST_F(ConspropSound, FeasiblePointsStayInTheBox) {
  // One generator runs through all the cases, so a case added or moved changes the boxes and
  // samples of those after it.
  Rng rng;
  for (const SoundCase& sc : sound_cases()) {
    SCOPED_TRACE(sc.name);
    const Forms f = forms(sc.build, sc.lo, sc.up, sc.types);
    const int32_t na = f.am->instr->variables.count;
    GopBoxStore* box = nullptr;
    ASSERT_EQ(gopbbman_box_store_new(&box, 1, std::max(f.nOm, 1)), 0);
    // The assertions below leave the function early, and the owner frees the box store then too.
    std::unique_ptr<GopBoxStore, int (*)(GopBoxStore*)> owner(box, gopbbman_box_store_free);
    // Om's own bounds before any propagation writes into its variable list.
    const VariableTable& ov = f.om->instr->variables;
    const std::vector<double> omLo(ov.lower, ov.lower + f.nOm), omUp(ov.upper, ov.upper + f.nOm);
    int checked = 0;
    int narrowed = 0;
    for (int trial = 0; trial < 40; ++trial) {
      std::vector<double> lo(sc.lo.size()), up(sc.up.size());
      for (size_t j = 0; j < lo.size(); ++j) {
        double a = rng.in(sc.lo[j], sc.up[j]);
        double b = rng.in(sc.lo[j], sc.up[j]);
        // Every fourth trial takes the whole box. These trials are even and the incumbent is set
        // on odd ones, so the whole box is only tried without an incumbent.
        if (trial % 4 == 0) {
          a = sc.lo[j];
          b = sc.up[j];
        }
        lo[j] = std::min(a, b);
        up[j] = std::max(a, b);
        if (sc.types != nullptr && sc.types[j] != 'C') {
          // Rounding outward leaves whole numbers in the box even when both draws fall between the
          // same two: 2.2 and 2.7 give [2, 3]. With whole ends, a rounded sample cannot leave the
          // box either.
          lo[j] = std::floor(lo[j]);
          up[j] = std::ceil(up[j]);
        }
      }
      // Feasible samples and their objective values.
      std::vector<std::vector<double>> points;
      std::vector<double> values;
      for (int s = 0; s < 400; ++s) {
        std::vector<double> x(lo.size());
        for (size_t j = 0; j < x.size(); ++j) {
          x[j] = rng.in(lo[j], up[j]);
          if (sc.types != nullptr && sc.types[j] != 'C') x[j] = std::round(x[j]);
        }
        double obj = 0.0;
        // Samples are judged on the plain copy, whose columns are just the user's variables; the
        // loaded model may have gained columns that x has no entries for.
        if (!user_value(f.plain, x, &obj)) continue;
        points.push_back(x);
        values.push_back(obj);
      }
      double incumbent = 1e30;
      if (!values.empty() && trial % 2 == 1) {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        // The upper median of the sampled values: of 1, 2, 3, 4 it takes 3, so the samples at 1, 2
        // and 3 must survive and the one at 4 may be cut. As a sampled value itself, it leaves at
        // least one point to check.
        incumbent = sorted[sorted.size() / 2];
      }
      // 0, 1: the nonlinear propagation on Am without and with probing;
      // 2: the linear-row propagation on Om (its box holds Om's variables).
      for (const int probing : {0, 1, 2}) {
        // Starts at neither verdict, so a call that never writes it fails the comparison with 0
        // below.
        int32_t infeasible = -1;
        const double* blo = nullptr;
        const double* bup = nullptr;
        int32_t count = na;
        if (probing < 2) {
          // The propagation narrows Am's own bounds, so the box is loaded again for each mode;
          // otherwise probing would start from the result of the run without it.
          set_box(f.am, lo, up);
          ASSERT_EQ(consprop_propagate_nl(f.am, f.user, nullptr, f.nOm, 1.0, &incumbent,
                                          &infeasible, 1e-6, timer_now(), probing),
                    0);
          blo = f.am->instr->variables.lower;
          bup = f.am->instr->variables.upper;
        } else {
          box->n = f.nOm;
          for (int32_t j = 0; j < f.nOm; ++j) {
            const bool user = j < f.nUser;
            // Om's further columns go back to the saved bounds, since the model's bounds follow
            // the box and would carry an earlier trial's cuts into this one.
            box->lower[j] = user ? lo[static_cast<size_t>(j)] : omLo[static_cast<size_t>(j)];
            box->upper[j] = user ? up[static_cast<size_t>(j)] : omUp[static_cast<size_t>(j)];
            box->point[j] = 0.5 * (box->lower[j] + box->upper[j]);
          }
          box->mptype[0] = GOP_BOX_FRESH;
          const std::vector<double> objCoef(f.om->objCoef, f.om->objCoef + f.om->numCols);
          const std::vector<double> matCoef(f.om->aValues, f.om->aValues + f.om->nnz);
          ASSERT_EQ(consprop_propagate_lp(f.om, f.user, box, objCoef.data(), matCoef.data(), 1.0,
                                          &incumbent, &infeasible, 1e-6, timer_now(), 1),
                    0);
          blo = box->lower;
          bup = box->upper;
          count = f.nOm;
          if (!infeasible) {
            // The model's bounds follow the box.
            for (int32_t j = 0; j < std::min(count, f.om->numCols); ++j) {
              EXPECT_EQ(f.om->lower[j], blo[j]);
              EXPECT_EQ(f.om->upper[j], bup[j]);
            }
          }
        }
        // Adds at most one per run, however many user variables were cut; auxiliaries do not
        // count.
        for (size_t j = 0; j < lo.size(); ++j)
          if (blo[j] > lo[j] || bup[j] < up[j]) {
            ++narrowed;
            break;
          }
        for (size_t s = 0; s < points.size(); ++s) {
          // The objective cut may remove points worse than the incumbent, so they prove nothing. A
          // point exactly at the incumbent is still checked.
          if (values[s] > incumbent) continue;
          // A feasible sample that is no worse than the incumbent shows that the box is not empty.
          // Without such a sample either verdict is accepted.
          ASSERT_EQ(infeasible, 0) << "trial " << trial << " probing " << probing;
          std::vector<double> p;
          // The point covers all of Am's variables. In mode 2 only the first nOm entries are
          // compared, which relies on Am keeping Om's variables in front.
          atomic_point(f, points[s], values[s], &p);
          int32_t where = -1;
          EXPECT_TRUE(inside(blo, bup, p, count, &where))
              << "trial " << trial << " mode " << probing << " variable " << where << " at "
              << (where >= 0 ? p[static_cast<size_t>(where)] : 0.0) << " box ["
              << (where >= 0 ? blo[where] : 0.0) << ", " << (where >= 0 ? bup[where] : 0.0)
              << "]";
          ++checked;
          // Stops at the first lost point, as one wrong bound could otherwise be reported for
          // hundreds of samples.
          if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) return;
        }
      }
    }
    // The check has points to check, and boxes that the propagation cut.
    EXPECT_GT(checked, 100);
    // A propagation that changed nothing would keep every point and pass the containment check.
    EXPECT_GT(narrowed, 0);
  }
}

}  // namespace
