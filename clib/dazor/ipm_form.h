// The interior-point method's own form of a kit LP:
//
//   minimise cᵀx  subject to  A x = b,  x_j ≥ 0 (j not free),  x_j ≤ u_j (j boxed)
//
// Every row that is not free and not fixed gets a slack column −e_i whose
// bounds are the row's; fixed columns leave the problem with their value;
// upper-only columns are negated, bounded columns shifted to a zero lower
// bound. Rows and columns are then scaled by powers of two. The form keeps
// what it needs to carry a point back to the kit's rows and columns.
#pragma once

#include <cstdint>
#include <vector>

#include "clib/dazor/ipm_lp.h"

constexpr int IPM_VAR_LOWER = 0;  // x ≥ 0
constexpr int IPM_VAR_BOXED = 1;  // 0 ≤ x ≤ u
constexpr int IPM_VAR_FREE = 2;

struct IpmForm {
  int32_t m = 0;  // rows
  int32_t n = 0;  // columns (structural and slack)
  std::vector<int64_t> colBegin;
  std::vector<int32_t> rowIdx;
  std::vector<double> val;
  std::vector<double> b;
  std::vector<double> c;
  std::vector<double> u;  // upper bounds of boxed columns, else 0
  std::vector<int32_t> type;
  double objSign = 1.0;  // -1 when the kit maximises
  double objConst = 0.0; // constant of the internal objective, unscaled

  // Scaling: the scaled matrix is R·A·C.
  std::vector<double> rowScale;
  std::vector<double> colScale;

  // Maps back to the kit: internal column of each kit column (-1 fixed),
  // its shift and sign (value = shift + sign·x); internal row of each kit
  // row (-1 free) and its slack column (-1 for a fixed row).
  std::vector<int32_t> colOf;
  std::vector<double> colShift;
  std::vector<double> colSign;
  std::vector<int32_t> rowOf;
  std::vector<int32_t> slackOf;
  std::vector<double> slackShift;
  std::vector<double> slackSign;
};

// Builds the form of `lp` (scaled). Returns false when a bound is not a
// number or a lower bound lies above its upper bound beyond rounding.
bool ipm_form_build(const KitLp& lp, IpmForm* form);

// An iterate of the homogeneous method in the form's scaled terms.
struct IpmPoint {
  std::vector<double> x, z, s, w, y;  // s and w: one entry per column (0 unless boxed)
  double tau = 1.0;
  double kappa = 1.0;
};

// Carries a point back to the kit's rows and columns. With `ray` set the
// point is a certificate: no division by τ and no shifts.
void ipm_form_recover(const KitLp& lp, const IpmForm& form, const IpmPoint& pt, bool ray,
                      KitSolution* sol);

// Objective values, infeasibilities and row activities of a kit solution,
// in the kit's units.
void ipm_solution_measure(const KitLp& lp, KitSolution* sol);
