// The continuous part of a MIP point re-solved with the integer columns held.
#pragma once

struct QuorvModel;

// Holds every non-continuous column near its value in x (the rounding rule
// of QVgetDualMIPsolution), re-solves the rest, writes the re-solve's primal
// values into x and its model status into *status (12 until it got that
// far). The model's bounds, parameters and solution records come back. 0,
// the re-solve's error, 2019 for a status without a usable point, 2001 or
// 2015.
int bnbsolve_resolve_with_fixed_integers(QuorvModel* model, double* x, int* status);
