// Developer checks of a solved or rebuilt LP, printed on standard output.
// Nothing in the library calls them.
#pragma once

struct QuorvModel;

// Measures how well the model's stored LP solution satisfies the optimality
// conditions: primal and dual residuals, the duality gap and the
// complementarity, printed when they are not small. Each array may be null
// and is then fetched from the model (x and reduced costs by column, duals
// and slacks by row). Returns 0; 2010 without a model or solution record;
// 2009 when the solution is not optimal; 2001 or a query's error otherwise.
int verify_lp_solution(QuorvModel* model, const double* primal, const double* duals,
                       const double* slacks, const double* redcosts);

// Compares the LP data of two models, then the simplex work objects both may
// hold, and prints the first difference. Returns 0.
int verify_compare_models(const QuorvModel* a, const QuorvModel* b);
