// Re-solve boxes around a reference point, box loads into working models,
// objective intervals of a solution and the column-bound normalizations.
#include <gtest/gtest.h>

#include <vector>

#include "clib/base/model.h"
#include "clib/base/gop_params.h"
#include "clib/global/gopbbman_box_store.h"
#include "clib/global/gopbbman_reopt_box.h"
#include "gop_fixture.h"

namespace {

using namespace goptest;

class GopReoptBox : public GopModelTest {
 protected:
  // min x0 * x1 + x2 subject to x0 + x1 + x2 <= 5000.
  QuorvModel* model(const char* types, const std::vector<double>& lo,
                    const std::vector<double>& up) {
    Lists l;
    const int big = num(l, 5000);
    l.objective(1, {V, 0, V, 1, MUL, V, 2, ADD});
    l.row('L', {V, 0, V, 1, ADD, V, 2, ADD, N, big, SUB});
    return load(l, lo, up, types);
  }
  GopBoxStore* box(int32_t n) {
    GopBoxStore* b = nullptr;
    EXPECT_EQ(gopbbman_box_store_new(&b, 1, n), 0);
    b->last = 0;
    boxes_.push_back(b);
    return b;
  }
  void TearDown() override {
    for (GopBoxStore* b : boxes_) gopbbman_box_store_free(b);
    GopModelTest::TearDown();
  }
  std::vector<GopBoxStore*> boxes_;
};

TEST_F(GopReoptBox, AroundThePointWithinTheBounds) {
  QuorvModel* m = model("CCC", {0, 0, 0}, {2000, 1, 10});
  ASSERT_EQ(model_ensure_solution(m), 0);
  m->sol->x[0] = 1000;
  m->sol->x[1] = 0.5;
  m->sol->x[2] = 12;  // outside its bounds: the box is built around it
  GopBoxStore* b = box(3);
  EXPECT_EQ(gopbbman_reopt_box(m, b, 0, 1e-6, GOP_REOPT_AROUND), 0);
  EXPECT_DOUBLE_EQ(b->lower[0], 999.999);
  EXPECT_DOUBLE_EQ(b->upper[0], 1000.001);
  EXPECT_DOUBLE_EQ(b->lower[1], 0.499999);
  EXPECT_DOUBLE_EQ(b->upper[1], 0.500001);
  EXPECT_EQ(b->point[0], 1000);
  EXPECT_EQ(b->mptype[0], 0);
  EXPECT_EQ(gopbbman_reopt_box(m, b, 0, 1e-6, GOP_REOPT_ROOT), 0);
  EXPECT_EQ(b->lower[0], 0);
  EXPECT_EQ(b->upper[0], 2000);
}

TEST_F(GopReoptBox, IntegerColumnsAreFixedAtTheRoundedPoint) {
  QuorvModel* m = model("III", {-10, -10, -10}, {10, 10, 10});
  ASSERT_EQ(model_ensure_mip_solution(m), 0);
  m->mipsol->x[0] = 2.6;
  m->mipsol->x[1] = 2.0000000000001;
  m->mipsol->x[2] = -2.6;
  GopBoxStore* b = box(3);
  EXPECT_EQ(gopbbman_reopt_box(m, b, 1, 1e-6, GOP_REOPT_AROUND), 0);
  const double expected[] = {3, 2, -3};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(b->lower[i], expected[i]) << i;
    EXPECT_EQ(b->upper[i], expected[i]) << i;
    EXPECT_EQ(b->point[i], expected[i]) << i;
  }
}

TEST_F(GopReoptBox, LoadingRoundsIntegerBoundsInward) {
  QuorvModel* r = model("ICI", {0, 0, 0}, {10, 10, 10});
  GopBoxStore* b = box(3);
  const double l[] = {0.9999999999999, 0.5, 2.3}, u[] = {3.2, 0.7, 2.7}, p[] = {5, 0.6, 2.5};
  const int32_t status = 4;
  gopbbman_box_set(b, 3, nullptr, nullptr, l, u, p, nullptr, nullptr, &status);
  EXPECT_EQ(gopbbman_load_box(r, b, nullptr, -1, 2), 0);
  EXPECT_EQ(r->lower[0], 1);
  EXPECT_EQ(r->upper[0], 3);
  EXPECT_EQ(b->point[0], 2);  // moved in from 5: the integer part of the middle
  EXPECT_EQ(b->mptype[0], 3);
  EXPECT_EQ(r->lower[1], 0.5);
  EXPECT_EQ(r->upper[1], 0.7);
  EXPECT_EQ(r->lower[2], 2.3);  // rounded bounds cross: the box's stay
  EXPECT_EQ(r->upper[2], 2.7);
  EXPECT_EQ(r->instr->variables.lower[0], 1);
}

TEST_F(GopReoptBox, ObjectiveIntervalOfAPoint) {
  QuorvModel* m = model("CCC", {0, 0, 0}, {10, 10, 10});
  ASSERT_EQ(model_ensure_gop_solution(m), 0);
  m->gopsol->x[0] = 2;
  m->gopsol->x[1] = 3;
  m->gopsol->x[2] = 1;
  double hi = 0, lo = 0;
  EXPECT_EQ(gopbbman_objective_interval(m, &hi, &lo, 2, 0), 0);
  EXPECT_LE(lo, 7);  // an outward-rounded enclosure of the value
  EXPECT_GE(hi, 7);
  EXPECT_NEAR(lo, 7, 1e-12);
  EXPECT_NEAR(hi, 7, 1e-12);
  EXPECT_EQ(gopbbman_objective_interval(m, &hi, &lo, 2, 1), 0);
  EXPECT_LE(lo, 7);
  EXPECT_GE(hi, 7);
  EXPECT_LT(hi - lo, 1e-6);
  // A tolerance so small that the first round's interval is too wide: the
  // point value is the answer at both ends.
  m->GOPPam->optTol = 0;
  EXPECT_EQ(gopbbman_objective_interval(m, &hi, &lo, 2, 1), 0);
  EXPECT_EQ(lo, 7);
  EXPECT_EQ(hi, 7);
}

TEST_F(GopReoptBox, ColumnBoundNormalizations) {
  QuorvModel* m = model("BCC", {-1, 1e15, -1e25}, {2, 1e21, 1e25});
  EXPECT_EQ(gopbbman_clamp_binary_bounds(m), 0);
  EXPECT_EQ(m->lower[0], 0);
  EXPECT_EQ(m->upper[0], 1);
  EXPECT_EQ(gopbbman_open_infinite_bounds(m), 0);
  EXPECT_EQ(m->lower[1], 1e15);  // its lower bound is above 1e10: left alone
  EXPECT_EQ(m->upper[1], 1e21);
  EXPECT_EQ(m->lower[2], -1e30);
  EXPECT_EQ(m->upper[2], 1e30);
  m->instr->variables.upper[2] = 4;
  EXPECT_EQ(gopbbman_intersect_model_bounds(m), 0);
  EXPECT_EQ(m->upper[2], 4);
}

}  // namespace
