// The range of an auxiliary variable of a working model, proved by the
// global optimizer over the one row that defines it.
#pragma once

#include <cstdint>

struct QuorvModel;

// Narrows [*lo, *hi] for variable v of model m, v defined by a row of m's
// constraint list (expression, EP_PUSH_VAR v, EP_MINUS): the one-row model
// is minimized (when *lo > -1e20) and maximized (when *hi < 1e20) over the
// caller's bounds and v in [*lo, *hi], its integer columns relaxed. Only a
// proved optimum moves a bound, to its best bound widened by the gap it was
// proved within, and never outward. m's lists are left as they were. 0;
// 2015 for a bad index, an empty entry range or a variable without a
// defining row (the range is then left as it was); or the first error of
// the builders and the sub-model.
int linearz_bound_by_global_solve(QuorvModel* m, int32_t v, double* lo, double* hi);
