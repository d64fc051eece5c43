// The relaxer of TAN: a range within one branch of the tangent (between two
// poles) is enclosed around the branch's inflection point; a range that
// spans a pole keeps only the interval bounds of its result.
#include <cmath>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "convexr_relax.h"
#include "linearz_univariate.h"
#include "opmath.h"
#include "quorv.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
// Two branch indices closer than this are one branch.
constexpr double kSameBranch = 1e-6;
// Shape code of a function concave below its inflection point, convex above.
constexpr int32_t kConcaveConvex = 1;

// The index k of the branch (k pi - pi/2, k pi + pi/2) that holds v.
double branch_index(double v) {
  double k = std::trunc(v / kPi);
  if (v >= 0.0 && v >= k * kPi + kHalfPi) k += 1.0;
  if (v < 0.0 && v < k * kPi - kHalfPi) k -= 1.0;
  return k;
}

int tan_rows(ConvexrFrame* f) {
  const double xl = f->operand[0].lower;
  const double xu = f->operand[0].upper;
  const double kl = branch_index(xl);
  const double ku = branch_index(xu);
  if (!(std::fabs(ku - kl) < kSameBranch)) return QVERR_OK;
  const int rc = linearz_relax_univariate(f->model, f->z, f->which, f->operand[0].var, xl, xu,
                                          kl * kPi, f->start, f->pos + 1, kConcaveConvex, 0);
  return rc == DOMAIN_ERROR ? QVERR_OK : rc;
}

}  // namespace

int convexr_relax_tan(QuorvModel* m, int32_t which, int32_t row, int32_t pos, WorkStack* stack,
                      int32_t* top, int32_t mode) {
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 1, 'C', nullptr, tan_rows);
}
