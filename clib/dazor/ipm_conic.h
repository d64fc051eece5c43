// The kit's interior-point optimizer for quadratic and cone tasks: a
// primal-dual method with Nesterov-Todd scaling and Mehrotra's predictor and
// corrector on the homogeneous self-dual embedding of the conic program
//
//   minimise cᵀx + ½xᵀPx  subject to  A x = b,  G x + s = h,  s ∈ K,
//
// with P positive semidefinite (within rounding) and where K is a nonnegative orthant (the first `orthant` rows of G) followed
// by second-order cones s₀ ≥ ‖s₁..‖ (one block per entry of `cones`). The
// embedding ends with an optimal point (τ > 0) or a certificate that the
// primal or the dual has no feasible point (τ → 0).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "clib/dazor/ipm_solve.h"

// A sparse matrix by columns.
struct ConicMatrix {
  int32_t rows = 0;
  std::vector<int64_t> colBegin;  // one per column, plus one
  std::vector<int32_t> rowIdx;
  std::vector<double> val;
};

struct ConicProblem {
  int32_t n = 0;  // columns of A and G
  std::vector<double> c;
  // The objective's form, both triangles by columns (rows == 0 for none).
  ConicMatrix p;
  ConicMatrix a;  // equations
  std::vector<double> b;
  ConicMatrix g;  // cone rows
  std::vector<double> h;
  int32_t orthant = 0;
  std::vector<int32_t> cones;  // sizes of the second-order cone blocks
};

struct ConicPoint {
  std::vector<double> x, y, z, s;
  double tau = 1.0;
  double kappa = 1.0;
};

struct ConicOutcome {
  IpmStatus status = IpmStatus::Failed;
  ConicPoint point;
  IpmProgress last;
  int64_t factorNonzeros = 0;
};

// Objectives in `progress` are those of the conic program, turned into the
// task's terms by `objSign` and `objConst`. A point within the tolerances is
// handed to `accept` when that is set; one it refuses makes the method go on
// with tolerances a hundred times tighter (up to three times), from where it
// stands.
using ConicAccept = std::function<bool(const ConicPoint&)>;
ConicOutcome ipm_conic_solve(const ConicProblem& problem, const IpmControl& control,
                             double objSign, double objConst, const ConicAccept& accept = {});
