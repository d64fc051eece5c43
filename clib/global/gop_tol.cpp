// The global optimizer's tolerance test.
#include "gop_tol.h"

#include <algorithm>
#include <cmath>

// The result keeps the sign of u - v, so callers wanting a distance apply fabs.
double gopbbman_scaled_diff(int32_t mode, double u, double v, double tolerance) {
  const double d = u - v;
  const double m = std::max(std::fabs(u), std::fabs(v));
  switch (mode) {
    case 0:
      return d;
    case 1:
      return m >= tolerance ? d / m : d;
    case 2: {
      const double q = m >= tolerance ? d / m : d;
      // With u = 0.5, v = 0.2, q is 0.6, so d = 0.3 wins.
      return std::fabs(q) < std::fabs(d) ? q : d;
    }
    default:
      return 0.0;
  }
}
