// Range-bounded operators: an operand used only by periodic, sign or
// normal-distribution operators is cut to the part of its range that
// gives every value, and only then.
#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <vector>

#include "clib/global/consprop.h"
#include "clib/global/gopbbman_box_store.h"
#include "consprop_fixture.h"

namespace {

using namespace proptest;

constexpr double kPi = std::numbers::pi;

TEST(ConspropRangeBounds, CutsByKind) {
  // x's range [lo, hi] and point p under kind K -> the new range.
  struct Case {
    double lo, hi, p, K, wantLo, wantHi;
  };
  const Case cases[] = {
      {-10, 10, 1, -2 * kPi, 0, 2 * kPi},          // [0, P] fits
      {1, 100, 50, -2 * kPi, 50 - kPi, 50 + kPi},  // around the point
      {0, 50, 3, 7, 0, 7},                         // a modulus
      {2, 50, 2, 7, 2, 9},                         // from the point up
      {2, 6, 3, 7, 2, 6},                          // narrower than a period
      {-5, 5, 0, -1, -1, 1},                       // the sign
      {1, 5, 2, -1, 1, 5},                         // one-signed: nothing
      {-100, 3, 0, -8, -8, 3},                     // flat on both sides
      {-100, 30, 0, -9, -100, 8},                  // flat above 8 only
      {-20, 3, 0, -9, -20, 3},
      {9, 30, 10, -8, 9, 30},                      // wholly beyond 8: kept
  };
  for (const Case& c : cases) {
    int code = 0;
    QuorvEnv* env = QVcreateEnv(&code, nullptr);
    QuorvModel* m = QVcreateModel(env, &code);
    Lists l;
    const Alg a{&l};
    l.objective(1, f1(EP_SIN, a.x(0)).w);
    l.row('L', (f1(EP_SQR, a.x(0)) - a.c(1e9)).w);
    ASSERT_EQ(l.load(m, 1, {c.lo}, {c.hi}, nullptr, &c.p), 0);
    ASSERT_EQ(consprop_range_op_bounds(m, 0, nullptr, c.K), 0);
    EXPECT_NEAR(m->instr->variables.lower[0], c.wantLo, 1e-12) << c.lo << " " << c.hi << " " << c.K;
    EXPECT_NEAR(m->instr->variables.upper[0], c.wantHi, 1e-12) << c.lo << " " << c.hi << " " << c.K;
    EXPECT_EQ(m->lower[0], m->instr->variables.lower[0]);
    QVdeleteModel(&m);
    QVdeleteEnv(&env);
  }
}

class ConspropRange : public PropTest {};

TEST_F(ConspropRange, OnlyOperandsUsedNowhereElseAreCut) {
  struct Case {
    const char* name;
    double lo, hi, point;
    const char* types;
    Build build;
    double wantLo, wantHi;
  };
  // Variable 0 is the operand; variable 1 carries the rows of the model.
  const auto other_row = [](Lists& l, const Alg& a) { l.row('L', (a.x(1) - a.c(1)).w); };
  const std::vector<Case> cases = {
      {"sine", -10, 10, 1, "CC",
       [&](Lists& l, const Alg& a) {
         l.objective(1, (f1(EP_SIN, a.x(0)) + a.x(1)).w);
         other_row(l, a);
       },
       0, 2 * kPi},
      {"cosine around the point", 1, 100, 50, "CC",
       [&](Lists& l, const Alg& a) {
         l.objective(1, (f1(EP_COS, a.x(0)) + a.x(1)).w);
         other_row(l, a);
       },
       50 - kPi, 50 + kPi},
      {"sine and a linear row", -10, 10, 1, "CC",
       [&](Lists& l, const Alg& a) {
         l.objective(1, (f1(EP_SIN, a.x(0)) + a.x(1)).w);
         l.row('G', (a.x(1) + a.x(0) - a.c(5)).w);
       },
       -10, 10},
      {"sine and cosine", -10, 10, 1, "CC",
       [&](Lists& l, const Alg& a) {
         l.objective(1, (f1(EP_SIN, a.x(0)) + f1(EP_COS, a.x(0)) + a.x(1)).w);
         other_row(l, a);
       },
       0, 2 * kPi},
      {"sine and sign conflict", -10, 10, 1, "CC",
       [&](Lists& l, const Alg& a) {
         l.objective(1, (f1(EP_SIN, a.x(0)) + f1(EP_SIGN, a.x(0)) + a.x(1)).w);
         other_row(l, a);
       },
       -10, 10},
      {"remainder", 0, 50, 3, "IC",
       [&](Lists& l, const Alg& a) {
         l.objective(1, (f2(EP_MOD, a.x(0), a.c(7)) + a.x(1)).w);
         other_row(l, a);
       },
       0, 7},
      // Remainders truncate: mod(-6, 7) = -6 is a value of its own.
      {"remainder of a negative operand", -50, 50, 3, "IC",
       [&](Lists& l, const Alg& a) {
         l.objective(1, (f2(EP_MOD, a.x(0), a.c(7)) + a.x(1)).w);
         other_row(l, a);
       },
       -50, 50},
      {"normal density", -100, 3, 0, "CC",
       [&](Lists& l, const Alg& a) {
         l.objective(1, (f1(EP_NORMDENS, a.x(0)) + a.x(1)).w);
         other_row(l, a);
       },
       -8, 3},
      // The linear loss grows like -x below -8: max PSL(x) over [-20, 3] is 20.
      {"linear loss", -20, 30, 0, "CC",
       [&](Lists& l, const Alg& a) {
         l.objective(-1, (f1(EP_PSL, a.x(0)) + a.x(1)).w);
         other_row(l, a);
       },
       -20, 8},
      // The integers do not repeat with 2π: sin(-11) = 0.9999902 is the
      // largest value on the integers of [-100, 100].
      {"sine over the integers", -100, 100, 0, "IC",
       [&](Lists& l, const Alg& a) {
         l.objective(-1, (f1(EP_SIN, a.x(0)) + a.x(1)).w);
         other_row(l, a);
       },
       -100, 100},
      // A variable that the objective prices keeps its range.
      {"operand in the objective", -10, 10, 1, "CC",
       [&](Lists& l, const Alg& a) {
         l.objective(1, (f1(EP_SIN, a.x(0)) + a.c(0.001) * a.x(0) + a.x(1)).w);
         other_row(l, a);
       },
       -10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Forms f = forms(c.build, {c.lo, 0}, {c.hi, 1}, c.types, true);
    set_box(f.am, {c.lo, 0}, {c.hi, 1});
    f.am->instr->variables.start[0] = c.point;
    GopBoxStore* box = nullptr;
    ASSERT_EQ(gopbbman_box_store_new(&box, 1, f.nOm), 0);
    std::unique_ptr<GopBoxStore, int (*)(GopBoxStore*)> owner(box, gopbbman_box_store_free);
    gopbbman_box_from_model(f.om, box);
    box->lower[0] = c.lo;
    box->upper[0] = c.hi;
    box->point[0] = c.point;
    ASSERT_EQ(consprop_bound_range_ops(f.am, box), 0);
    EXPECT_NEAR(f.am->instr->variables.lower[0], c.wantLo, 1e-12);
    EXPECT_NEAR(f.am->instr->variables.upper[0], c.wantHi, 1e-12);
    EXPECT_EQ(box->lower[0], f.am->instr->variables.lower[0]);
    EXPECT_EQ(box->upper[0], f.am->instr->variables.upper[0]);
  }
}

}  // namespace
