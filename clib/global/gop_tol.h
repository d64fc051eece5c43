// The global optimizer's tolerance test: how far apart two numbers are,
// measured for comparison with a tolerance.
#pragma once

#include <cstdint>

// The difference u - v measured by `mode`:
//   0: u - v;
//   1: (u - v) / max(|u|, |v|) when that maximum is at least `tolerance`,
//      else u - v;
//   2: whichever of the relative form of mode 1 and u - v is smaller in
//      magnitude; for a tolerance of at most 1 this is
//      (u - v) / max(1, |u|, |v|).
// Any other mode gives 0. Pure; no failure.
double gopbbman_scaled_diff(int32_t mode, double u, double v, double tolerance);
