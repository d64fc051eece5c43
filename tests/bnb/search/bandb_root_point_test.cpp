// The root relaxation's integral point when the model check refuses it: the
// relaxation is solved again by the dual simplex and its point offered once
// more; a point refused again leaves the search without an answer, never
// with "infeasible".
#include <gtest/gtest.h>

#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using bnbtest::ModelHolder;

// Solves as the library does, then moves column 0 of the first `spoil`
// answers down by one: the point stays integral and breaks its demand row.
struct Spoiler {
  int spoil = 0;
  int calls = 0;
};

int spoiling_optimize(QuorvModel* m, int method, void* data) {
  Spoiler* s = static_cast<Spoiler*>(data);
  const int rc = QVoptimize(m, method, nullptr);
  ++s->calls;
  if (rc == 0 && s->spoil > 0 && m->sol != nullptr && m->sol->x != nullptr) {
    --s->spoil;
    m->sol->x[0] -= 1.0;
  }
  return rc;
}

TEST(RootRelaxationPoint, RefusedPointIsSolvedAgainOrLeftUnanswered) {
  const struct {
    const char* what;
    int spoil;       // answers of the LP that are spoilt
    int status;      // the MIP status expected
  } cases[] = {
      {"nothing spoilt", 0, QV_STATUS_GLOBAL_OPTIMUM},
      {"first answer spoilt, the dual re-solve holds", 1, QV_STATUS_GLOBAL_OPTIMUM},
      {"every answer spoilt", 1000, QV_STATUS_UNKNOWN},
  };
  for (const auto& c : cases) {
    ModelHolder h;
    ASSERT_EQ(bnbtest::load(h.get(), bnbtest::transport()), 0) << c.what;
    // The search alone: the presolve would settle the model first.
    ASSERT_EQ(QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, 0), 0);
    ASSERT_EQ(QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_HEULEVEL, 0), 0);
    Spoiler spoiler{c.spoil, 0};
    bandb_set_optimize_hook(spoiling_optimize, &spoiler);
    int status = -1;
    const int rc = QVsolveMIP(h.get(), &status);
    bandb_set_optimize_hook(nullptr, nullptr);
    EXPECT_EQ(rc, 0) << c.what;
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_NE(status, QV_STATUS_INFEASIBLE) << c.what;
    if (status == QV_STATUS_GLOBAL_OPTIMUM) {
      double obj = 0;
      EXPECT_EQ(QVgetInfo(h.get(), QV_DINFO_MIP_OBJ, &obj), 0) << c.what;
      EXPECT_DOUBLE_EQ(obj, 240.0) << c.what;
    }
  }
}

}  // namespace
