// Cut rows of the relaxation: the tangent and secant rows of a function of
// one variable, and the enclosures of a convex or concave branch and of a
// function with one inflection point by such rows. The function is given as
// a word range [first, end) of list `selector` (0 objective, 1 constraints)
// of model M; it is evaluated with the start value of variable j set to the
// point, which is put back on every return. Rows go to M's constraint list:
// kind 'G' is z >= line (an underestimator), 'L' z <= line.
#pragma once

#include <cstdint>

#include "clib/nlp/instr_data.h"

struct QuorvModel;

// z - f - s (y - p), sense. Nothing (status 0) when |f| > 1e29,
// |s| > 1e22 or 0 < |s| < 1e-12 (an entry solvers drop). 0, 2001 or 2065.
int linearz_emit_tangent_row(CodeBuffer* buffer, NumberTable* numbers, double unused, int32_t z,
                             int32_t y, double p, double f, double s, char sense);
// The chord through (x1, f1) and (x2, f2): z - s x - w, sense. Nothing when
// |x2 - x1| <= tolerance, a value beyond 1e29 or a slope beyond 1e19 or
// nonzero below 1e-12.
int linearz_emit_secant_row(CodeBuffer* buffer, NumberTable* numbers, double tolerance,
                            double unused, int32_t z, int32_t x, double x1, double f1, double x2,
                            double f2, char sense);

// z - f - sum over k of grad[k] (vars[k] - point[vars[k]]), sense, the
// terms in the order of vars. Nothing (status 0) when |f| > 1e29 or a
// gradient entry beyond 1e22 or nonzero below 1e-12. 0, 2001 or 2065.
int linearz_emit_tangent_plane_row(CodeBuffer* buffer, NumberTable* numbers, int32_t z,
                                   int32_t n, const int32_t* vars, const double* point, double f,
                                   const double* grad, char sense);

// The tangent plane at `point` of the expression [first, end) of list
// `selector` in the n variables vars (sense 'G' for mode 1, else 'L'), as a
// row of M's constraint list. Nothing when a point value lies outside its
// [lower[k], upper[k]] or the expression cannot be evaluated there. 0, 2001
// or 2065.
int linearz_add_tangent_cuts(QuorvModel* m, int32_t selector, int32_t first, int32_t end,
                             double* point, int32_t z, int32_t n, const int32_t* vars,
                             const double* lower, const double* upper, int32_t mode);

// Order of two doubles for sorting: -1, 0 or 1, total, NaN after every
// number (two NaNs are equal).
int linearz_compare_doubles(const double* a, const double* b);

// The point t of [a, b] where f' = slope, searched by interpolation and
// bisection (at most 100 rounds); nothing when b - a <= BOXTOL. 0 or an
// evaluation error.
int linearz_find_slope_point(QuorvModel* m, int32_t selector, int32_t j, double a, double b,
                             int32_t first, int32_t end, double slope, double* t, double* f,
                             double* g);

// Tangents with letter `sense` at a grid of 2^level points of [lo, hi] and
// at the points where f' takes the mean slope of neighbouring points
// (`level` rounds), points within BOXTOL of lo, m or hi left out; values
// moved outward by FLTTOL. Form 0: rows into M's list; form 1: rows into
// target's list and as target's constraints, over a grid shifted by 0.05
// of a cell. 0, 2001, 2010 (form 1 without a target), a model row's error,
// or an evaluation error.
int linearz_add_univariate_cut_rows(QuorvModel* m, QuorvModel* target, int32_t z, double lo,
                                    double mid, double hi, int32_t selector, int32_t j,
                                    int32_t first, int32_t end, char sense, int32_t level,
                                    int32_t form);

// Cuts of a convex (curv 1) or concave (other curv) branch over [lo, hi]:
// tangents at both ends, at j's start value (or the middle) and at the
// refinement points, and with `secant` the chord on the other side.
int linearz_emit_univariate_cuts(QuorvModel* m, int32_t z, int32_t selector, double tol,
                                 int32_t j, double lo, double hi, int32_t first, int32_t end,
                                 int32_t secant, int32_t curv, int32_t level);

// Secants through neighbouring whole numbers of a function of the integer
// variable j over [lo, hi] (letter 'G' for curv 1, else 'L'): at the ends
// of the range, around j's start value and at a grid of 2^level points;
// with `secant` also the chord over the whole numbers of the range from the
// other side. A variable that is not of an integer type gets no rows.
int linearz_emit_integer_arg_cuts(QuorvModel* m, int32_t z, int32_t selector, double tol,
                                  int32_t j, double lo, double hi, int32_t first, int32_t end,
                                  int32_t secant, int32_t curv, int32_t level);
// The grid part: whole numbers of a grid over [lo, hi] (shifted by 0.05 of
// a cell for form 1) away from `mid`, each with the secant to its neighbour
// on the far side from mid, letter `sense`.
int linearz_emit_point_set_cuts(QuorvModel* m, QuorvModel* target, int32_t z, double lo,
                                double mid, double hi, int32_t selector, int32_t j,
                                int32_t first, int32_t end, char sense, int32_t level,
                                int32_t form);

// The line through an end point P of [l, u] (anchor 1: u, else l) that
// touches f beyond the inflection point r, from below (side 1) or above
// (side 0): touching point t, P, f(P) and slope s (each may be null).
int linearz_end_point_tangent(QuorvModel* m, int32_t selector, int32_t j, double r, double l,
                              double u, int32_t first, int32_t end, int32_t anchor, int32_t side,
                              double* t, double* p, double* fp, double* s);

// The line from the anchor (p, q), p outside [l, u], that touches f over
// [l, u] from below (*kind 1, when f' at l is at most f' at u) or above
// (*kind -1): the touching point *t and the slope *s, found by bisection;
// *kind 0 for p inside [l, u]; *kind 2 or -2 when no touching point was
// found (*t 0, *s the slope to (the near end, 0)). 0 or an evaluation
// error.
int linearz_anchor_tangent(QuorvModel* m, int32_t selector, int32_t j, double p, double q,
                           double l, double u, int32_t first, int32_t end, int32_t* kind,
                           double* t, double* s);

// The enclosure through an anchor: the line from (p, q) touching f ('G'
// below a convex f, 'L' above a concave one) and f's own cuts from the far
// end to the touching point. Nothing when the anchor lies in [l, u] or no
// touching point was found. 0 or an error.
int linearz_relax_univariate_split(QuorvModel* m, int32_t z, int32_t selector, int32_t j,
                                   double l, double u, double p, double q, int32_t first,
                                   int32_t end);

// Enclosure over [l, u] of f with inflection point r: shape 0 or 2 convex
// below r and concave above, 1 or 3 the reverse; sides > 0 only the
// underestimating rows, < 0 only the overestimating ones, 0 both. With r
// outside (l, u) f is one branch and gets that branch's cuts.
int linearz_relax_univariate(QuorvModel* m, int32_t z, int32_t selector, int32_t j, double l,
                             double u, double r, int32_t first, int32_t end, int32_t shape,
                             int32_t sides);

// A segmented variant of the grid cuts (no caller in the library):
// over the breakpoints of the grid of `linearz_add_univariate_cut_rows`
// (form and its shift alike, points within BOXTOL of mid left out), hi, and
// 1/e when it lies inside, each segment's chord gets a continuous variable w_k
// bounded by the chord's values at lo and hi with the secant row
// w_k `sense` chord(x_j); then k binaries and k continuous v_k, and the
// rows z - sum v_k = 0 and sum of the binaries = 1. No row ties v_k to w_k
// or to its binary, so the rows alone do not make z follow the segments.
// Rows go to M's list (form 0) or to target's (form 1); the variables are
// appended to M's table. 0, 2001, 2010 (form 1 without a target), 2065 or
// an evaluation error.
int linearz_emit_piecewise_secants(QuorvModel* m, QuorvModel* target, int32_t z, double lo,
                                   double mid, double hi, int32_t selector, int32_t j,
                                   int32_t first, int32_t end, char sense, int32_t level,
                                   int32_t form);
