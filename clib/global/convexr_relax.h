// The convex relaxation of a model's instruction lists: the list walk with
// its operand stack, the operand binder and the common frame that every
// relaxer of one operator runs (bind the operands, find or make the
// auxiliary that stands for the expression, write its defining row or its
// relaxation rows, rewrite the list and the stack).
#pragma once

#include <cstdint>
#include <vector>

#include "convexr_search.h"
#include "linearz_build.h"

struct QuorvModel;
struct CodeBuffer;

// Form of every relaxer: the walked list (0 objective, 1 constraints), the
// walked row, the position of the operator word, the walk's operand stack
// and the caller's top index, the mode.
using ConvexrRelaxer = int (*)(QuorvModel* model, int32_t which, int32_t row, int32_t pos,
                               WorkStack* stack, int32_t* top, int32_t mode);

// Once per model, when QV_IPARAM_NLP_CR_ALG_REFORM is positive with bit 32
// set: marks the rows for the rewriter, adds the product rows from the
// source model, appends a rewritten duplicate of each nonlinear row that the
// rewriter would change or in which a product meets a sum (not of
// polynomials in integer variables nor of product rows), sets reformState
// and rewrites the rows into the normal form (convexr_reform). 0 or an
// error code.
int convexr_reformulate(QuorvModel* model, WorkStack* stack);

// Walks one list: row `index` of list `which`, or with index -1 the words
// [from, to) of it. Mode 0 returns at once. 0 or an error code (2065 for an
// unknown opcode or an unbalanced list).
int convexr_relax_list(QuorvModel* model, int32_t which, int32_t index, int32_t from, int32_t to,
                       WorkStack* stack, int32_t top, int32_t mode);

// Reduces the operand [from, to) of row `row` of list `which` to a variable
// or a constant. Out: *var (-1 for a constant), *value (the constant),
// *lower / *upper (the operand's range), *isConst; *counter (when given) is
// decremented for a constant. With QV_IPARAM_GOP_SUBOUT_MODE a narrow
// operand counts as a constant only when its width times
// `partnerMagnitude` (the magnitude of the operand it multiplies; negative:
// none) stays within the feasibility tolerance. 0 or the interval
// evaluation's error.
int convexr_bind_operand(QuorvModel* model, int32_t which, int32_t row, int32_t from, int32_t to,
                         int32_t* var, double* value, double* lower, double* upper,
                         int32_t* isConst, int32_t* counter, double partnerMagnitude = -1.0);

// Appends the defining row expr - y = 0 of words [from, to) of `source` to
// the constraint list (marked nonlinear). 0, 2001 or 2065.
int convexr_append_defining_row(QuorvModel* model, const CodeBuffer* source, int32_t from,
                                int32_t to, int32_t y);

// The handler of EP_PLUS / EP_MINUS in mode -1: a sum that a defining row
// already names becomes that row's variable.
int convexr_reuse_sum(QuorvModel* model, int32_t which, int32_t row, int32_t pos,
                      WorkStack* stack, int32_t* top, int32_t mode);


// Interval evaluation of words [from, to) of list `which` over the table
// bounds, with the value at the start point. 0 or the evaluation's error.
int convexr_eval_range(QuorvModel* model, int32_t which, int32_t from, int32_t to, double* value,
                       double* lower, double* upper);

// The common frame of a relaxer over k operands; the operator's own rows
// come from a callback.
struct ConvexrOperand {
  int32_t var;     // -1 for a constant
  double value;    // the constant
  double lower;    // the operand's range
  double upper;
  int32_t isConst;
};

struct ConvexrFrame;

// Writes the relaxation rows of z = op(operands) (modes 2 and above). 0 or
// an error code.
using ConvexrRowBuilder = int (*)(ConvexrFrame* frame);

struct ConvexrFrame {
  QuorvModel* model;
  int32_t which;
  int32_t row;
  int32_t pos;         // the operator word
  int32_t start;       // first word of the whole expression
  int32_t operandCount;
  std::vector<ConvexrOperand> operand;
  int32_t z;           // the auxiliary (-1 for a constant result)
  double zLower;
  double zUpper;
  double zStart;
  int32_t mode;        // after the reduction of modes 12 and above
  int32_t found;       // z came from an existing defining row
  int32_t reuse;       // the walked row is z's own defining row
  char zType;          // type of a new auxiliary
  int32_t settled;     // `prepare` wrote every row the operator gets
};

// Decides the operator's value from its bound operands before any
// auxiliary is looked for: *decided 1 with the value's number operand in
// *operand, or 2 with the variable that is the value in *operand. 0 or an
// error code.
using ConvexrShortcut = int (*)(ConvexrFrame* frame, int32_t* decided, int32_t* operand);

// Runs the frame for the operator at `pos` with `k` operands:
// binds them, finds or makes z, appends the defining row (mode 1) or the
// rows of `rows` (modes 2 and above, except 3), rewrites list and stack.
// `prepare` (may be null) runs after z is known and before any row; it may
// change z's type. `shortcut` (may be null) runs before z is looked for.
// On error the counts are put back.
int convexr_run_frame(QuorvModel* model, int32_t which, int32_t row, int32_t pos,
                      WorkStack* stack, int32_t* top, int32_t mode, int32_t k, char zType,
                      ConvexrRowBuilder prepare, ConvexrRowBuilder rows,
                      ConvexrShortcut shortcut = nullptr);

// The relaxers built here, by opcode family.
int convexr_relax_exp(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_sqr(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_cosh(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_abs(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_atanh(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_asin(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_acos(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_asinh(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_tanh(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_atan(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_sinh(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);

// The relaxers of the present values FPA and FPL (convexr_finance).
int convexr_relax_fpa(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_fpl(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);

// The relaxers of the Poisson distribution PPS and the Erlang loss and
// delay probabilities PEL and PEB (convexr_queue).
int convexr_relax_pps(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_pel(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_peb(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);

// The relaxer of EP_LOG and EP_LN (convexr_log).
int convexr_relax_logarithm(QuorvModel* model, int32_t which, int32_t row, int32_t pos,
                            WorkStack* stack, int32_t* top, int32_t mode);

// The relaxers of ACOSH, SQRT and of LGM, LOGX and LNX (convexr_onesided):
// functions convex or concave over their whole one-sided domain.
int convexr_relax_acosh(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_sqrt(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_log_convex(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*,
                             int32_t);

// The relaxer of EP_MULTIPLY (convexr_product): McCormick rows, one-sided
// rows, sign disjunctions, binary expansion of a small integer factor and
// root cuts.
int convexr_relax_multiply(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);

// The relaxer of EP_POWER (convexr_power).
int convexr_relax_power(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);

// The relaxers of EP_MOD and EP_WRAP (convexr_mod): chains of relaxed
// operators.
int convexr_relax_mod(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_wrap(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);

// The relaxer of EP_DIVIDE (convexr_divide): binds its operands itself and
// encloses z = x / y over every sign pattern of the operands' ranges.
int convexr_relax_divide(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);

// The relaxers of the comparisons (convexr_relation): EQUAL and NOT_EQUAL,
// and LTOREQ, GTOREQ, LTHAN and GTHAN.
int convexr_relax_equality(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_inequality(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*,
                             int32_t);

// The relaxers of NOT, IF and of AND, OR, VAND and VOR (convexr_logic).
int convexr_relax_not(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_logic(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_if(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);

// The relaxers of INT, FLOOR and SIGN (convexr_intval).
int convexr_relax_int(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_floor(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_sign(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);

// The relaxers of TRUNC, LOGB and ATAN2 (convexr_bounded): interval bounds
// only, and LOGB's domain rows.
int convexr_relax_trunc(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_logb(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_atan2(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);

// The relaxer of MIN and MAX (convexr_minmax).
int convexr_relax_minmax(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);

// The relaxers of the normal-distribution functions (convexr_normal).
int convexr_relax_normsinv(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_normdens(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_psl(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_psn(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);

// The relaxers of EP_SIN, EP_COS and EP_TAN (convexr_trig).
int convexr_relax_sin(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_cos(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);
int convexr_relax_tan(QuorvModel*, int32_t, int32_t, int32_t, WorkStack*, int32_t*, int32_t);

// The caller's relaxation context that the split-box builders pass on to
// the list walk of every row they relax: its operand stack, its top index
// (whose current value starts each walk) and the mode.
struct ConvexrSplitContext {
  WorkStack* stack;
  int32_t* top;
  int32_t mode;
};

// Split-box relaxations of z = x * y, z = x / y and z = x^r (convexr_split):
// each operand's range [l, u] is split at a break point taken from its
// value p (QV_DPARAM_GOP_WIDTOL from a bound at least), one binary per segment
// (per quadrant) chooses where the operands lie, and the term is written as
// the disjunction over the segments; its bilinear and nonlinear rows are
// relaxed at once. The quotient writes its two break points to the model's
// log. 0 or the first error; what was appended before it stays.
int convexr_split_product(QuorvModel* m, const ConvexrSplitContext& c, int32_t z, int32_t x,
                          double px, double lx, double ux, int32_t y, double py, double ly,
                          double uy);
int convexr_split_quotient(QuorvModel* m, const ConvexrSplitContext& c, int32_t z, int32_t x,
                           double px, double lx, double ux, int32_t y, double py, double ly,
                           double uy);
int convexr_split_power(QuorvModel* m, const ConvexrSplitContext& c, int32_t z, int32_t x,
                        double px, double lx, double ux, double r);
