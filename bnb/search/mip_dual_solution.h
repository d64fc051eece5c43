// The continuous part of a MIP point re-solved with the integer columns held.
#pragma once

#include <vector>

struct QuorvModel;

// Holds every non-continuous column near its value in x (the rounding rule
// of QVgetDualMIPsolution), re-solves the rest, writes the re-solve's primal
// values into x and its model status into *status (12 until it got that
// far). The model's bounds, parameters and solution records come back. 0,
// the re-solve's error, 2019 for a status without a usable point, 2001 or
// 2015.
int bnbsolve_resolve_with_fixed_integers(QuorvModel* model, double* x, int* status);
// The same with every non-continuous column of x rounded to the nearest
// integer and held exactly there.
int bnbsolve_resolve_with_integers_at(QuorvModel* model, double* x, int* status);

// A candidate point of a model with nonlinear parts, its integer columns
// held at their rounded values (bnbsolve_resolve_with_integers_at) and the
// rest re-solved: true with the new point in *out (n + 1 entries) and its
// objective when the re-solve ended with a usable point no worse than
// `objective` under `sense` (1 minimize, -1 maximize); false leaves the
// candidate as it was.
bool bnbsolve_resolve_candidate(QuorvModel* model, const double* x, double objective,
                                double sense, std::vector<double>* out, double* outObjective);
