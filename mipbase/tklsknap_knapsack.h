// The exact 0-1 (and bounded) knapsack solver that separators, presolve and
// candidate checks share: minimise sum p_j x_j subject to one row
// sum w_j x_j <= b (or >= b), 0 <= x_j <= u_j integer. It works only in the
// caller's work arrays and never allocates.
#pragma once

#include <cstdint>

#include "clib/base/timer.h"

struct QuorvModel;

// Outcome of a knapsack solve (the status word).
constexpr int32_t KNAP_SOLVED = 0;       // amounts and objective are valid
constexpr int32_t KNAP_GAVE_UP = 1;      // the state list or sort records ran out, or no rebuild
constexpr int32_t KNAP_NO_ROOM = 2;      // work space below 2n + 100; nothing was done
constexpr int32_t KNAP_UNUSABLE = 8;     // unbounded zero-weight item, or amounts break the row

// Largest amount an item may take.
constexpr double KNAP_MAX_AMOUNT = 2147482647.0;

// Solves the knapsack. sense < 0 reads the row as >= b; w is negated in
// place during the call and restored before it returns. u may be null (all
// bounds 1). time_limit -2 skips the progress check, -1 checks without a
// limit. Returns 0, 2023 (interrupt or stop request) or 2017 (time limit);
// the amounts x and the objective count only when both the result and
// *status are 0. The two reserved arguments are passed as 0.
int tklsknap_solve_knapsack(QuorvModel* model, int32_t sense, int32_t n, double* w, double b,
                            const double* p, const int32_t* u, double* x, double* dwork,
                            int32_t* iwork, int32_t dwork_len, int32_t iwork_len,
                            double* objective, int32_t* status, int32_t time_limit,
                            double zero_tol, double cap_tol_factor, double int_tol,
                            Timestamp start, int32_t reserved_i, double reserved_d);

// The search on prepared items: m items listed in `items` with gains g > 0
// and weights a > 0 (indexed by item number), bounds (null: all 1),
// capacity B, state capacity K with the double and int state areas (2K
// entries each). Writes the amount of every listed item into `amount`,
// reorders `items` and stores the best total gain in *best, or -1 when the
// search gave up. Returns 0, 2023 or 2017.
int tklsknap_knapsack_core(QuorvModel* model, int32_t m, int32_t* items, const double* g,
                           const double* a, const int32_t* bounds, double B, int32_t K,
                           double* dstate, int32_t* istate, int32_t* amount, Timestamp start,
                           int32_t time_limit, double f, double t, double* best);
