// Inside the convex cut generator: the walk's operand stack, the place of
// one operator in a defining row, its operands as the cut routines see
// them, and the cut routines of the operator families.
#pragma once

#include <cstdint>

#include "clib/global/linearz_build.h"

struct QuorvModel;

// The walk's operand stack: per entry `values` is the first word of the
// entry's sub-expression and `companion` the number of variable
// occurrences in it (0: the entry is constant). It grows by doubling.
using CutWalkStack = WorkStack;

// One operator met by the walk: the models, the cut point and the last
// cut point over Am's variables, the row and the operator's word k, the
// stack with its top, and the extra-cuts switch.
struct CutSite {
  QuorvModel* cm;
  QuorvModel* am;
  double* point;
  const double* last;
  int32_t row;
  int32_t k;
  CutWalkStack* stack;
  int32_t* top;
  int32_t extra;
  double fltTol;
  double boxTol;
};

// How an operand is seen: a narrow one stands for its midpoint, a lone
// variable for itself over its own bounds, anything else is an expression.
enum class CutOperandKind { kNarrow, kVariable, kExpression };

struct CutOperand {
  CutOperandKind kind;
  int32_t var;  // the variable, -1 otherwise
  double lo, hi, mid;
};

// The operand of words [from, to): its range over Am's bounds and its
// kind. *usable is false when the range cannot be evaluated for a domain
// reason (the operator then gets no cut). 0 or another evaluation error.
int convexc_operand(const CutSite& s, int32_t from, int32_t to, CutOperand* o, bool* usable);
// Whether variable v moved since the last cut round.
bool convexc_moved(const CutSite& s, int32_t v);
// Whether the operator is its row's defining operator; *y the defined
// variable.
bool convexc_defining(const CutSite& s, int32_t* y);
// The sub-expression [from, k] at x: value, and with slope non-null the
// derivative in column v. False when it has no finite value there.
bool convexc_value(const CutSite& s, int32_t from, const double* x, int32_t v, double* f,
                   double* slope);

// Whether y = f(x) is violated on f's convex (convex 1) or concave side at
// the point, f the sub-expression [from, k] in variable v; true also when
// f cannot be evaluated at the point or the last cut point.
bool convexc_violated(const CutSite& s, int32_t from, int32_t v, int32_t y, int32_t convex);

// The cut routines; each leaves the stack as the operator's result.
int convexc_cut_univariate(CutSite& s, int32_t convex);
int convexc_cut_tan(CutSite& s);
int convexc_cut_cos(CutSite& s);
int convexc_cut_sin(CutSite& s);
int convexc_cut_piece(CutSite& s, int32_t from, int32_t v, int32_t y, double a, double b,
                      int32_t convex);
int convexc_cut_power(CutSite& s);
int convexc_cut_divide(CutSite& s);
int convexc_cut_peb(CutSite& s);

// Walks row `row` of atomic's constraints and lets the cut routines add
// their rows to `relaxed`; the rows added take the row's flag bits. 0 or
// the first error (2065 for a word outside the table or a row that does
// not reduce to one entry).
int convexc_walk_row(QuorvModel* relaxed, QuorvModel* atomic, double* x, const double* xCut,
                     int32_t row, CutWalkStack* stack, int32_t mode);
