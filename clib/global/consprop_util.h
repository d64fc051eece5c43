// Helpers shared by the propagation routines: outward rounding of derived
// bounds, the repair of a pair that crossed by rounding noise, the
// objective cut, the bounds a row's interval leaves for one of its terms,
// the interval of a row with one variable taken out, the progress check and
// the structure of defining rows.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "clib/base/model_numbers.h"
#include "clib/base/timer.h"
#include "clib/base/model.h"
#include "clib/nlp/instr_data.h"


namespace consprop {

constexpr double kCap = 1e300;
// A pass that narrows no width below this share of the old width ends the
// loop (0.01 %).
constexpr double kShrinkRatio = 0.9999;
constexpr int32_t kFlagNoProp = 0x40;

// Outward rounding: a bound derived by a division moves by a relative
// 2^-51 and an absolute 2^-1022 away from the values it encloses; a result
// that would cross zero stays at zero, magnitudes are capped at 1e300.
double round_down(double v);
double round_up(double v);

// Tolerances of one call.
struct Tols {
  double flt = 1e-10;
  double box = 1e-6;
  double delta = 1e-7;
  double bndLim = 1e10;
  double coef = 0.0;  // terms at or below it are skipped
};
Tols tolerances(const QuorvModel* model);

// A derived pair with upper < lower: upper takes lower when the two are
// equal within FLTTOL (scaled); false when the pair stays crossed.
bool repair_crossing(double* lo, double* hi, double fltTol);
// A derived lower end at or past +1e30 (an upper end at or past -1e30)
// lies beyond the library's infinity, where no bound can be held: the
// variable's values there are open, so the old end stays (or the end
// opens when the old one lay out there too). Without this, such an end
// crosses the open bound 1e30 and empties a box that holds points.
void open_past_infinity(double oldLo, double oldUp, double* lo, double* hi);

// The objective cut in the model's own sense from the incumbent in
// minimization form (null: none).
double cut_value(double sense, const double* incumbent, double fltTol);

// The objective cut's state from the objective's interval: 0 inactive, 1
// active, -1 the box is empty.
int cut_state(double sense, double cut, double olo, double ohi);

// The bounds that c·x + rest against the cut leave for x, given the range
// [alo, ahi] of rest - cut, intersected into [*lo, *hi].
void objective_bounds(double sense, double c, double alo, double ahi, double* lo, double* hi);
// The same for a row a·x + rest of sense 'E', 'L' or 'G' against 0.
void row_bounds(char kind, double a, double rlo, double rhi, double* lo, double* hi);

// Interval of row `row` of list `list` over [lower, upper] with x_j (and
// point[j] when given) held at 0 during the evaluation; 0, 3 (empty) or
// another code (the range is then unusable).
int range_without(QuorvModel* model, int list, int32_t row, int32_t j, double* point,
                  double* lower, double* upper, double* lo, double* hi);
// Interval of the whole row; same codes.
// The bounds an interval evaluation reads: an end at the library's
// infinity is open, and an operator over it must give an open result
// (log10 over [-1e30, 1e30] is not at most 30), so the evaluation sees
// such ends as +-kCap. Returns the lower bounds to evaluate over and puts
// the upper ones in *evalUpper: the arrays themselves when no end is open,
// else copies (valid until the next call on the thread).
const double* open_ends(int32_t n, const double* lower, const double* upper,
                        const double** evalUpper);
int range_of(QuorvModel* model, int list, int32_t row, const double* lower, const double* upper,
             double* lo, double* hi);

// runctl's progress check on the source's root model: 0, or 2023 for a stop.
int progress(QuorvModel* source, Timestamp start);

// Row flag bits (0 when the buffer keeps none).
inline int32_t row_flags(const CodeBuffer& c, int32_t r) {
  return c.aux[CODEBUF_ROW_FLAGS] != nullptr ? c.aux[CODEBUF_ROW_FLAGS][r] : 0;
}

// A defining row from the first auxiliary row on: nonlinear, longer than
// four words, ending EP_PUSH_VAR k, EP_MINUS. Returns k or -1.
int32_t defined_var(const QuorvModel* model, int32_t r);
// First auxiliary row of the model (the row count when it has none).
int32_t first_aux_row(const QuorvModel* model);

// The top operator of a defining row and its operands. Operands are
// variables (var >= 0) or numbers (var -1, value). Counted operators list
// their n operands.
struct Operand {
  int32_t var = -1;
  double value = 0.0;
};
struct DefRowShape {
  int32_t op = 0;
  int32_t k = -1;
  int32_t words = 0;
  bool counted = false;
  bool ok = false;  // every operand a plain variable or number push
  std::vector<Operand> operands;
};
bool row_shape(const QuorvModel* model, int32_t r, DefRowShape* shape);

// Per variable its defining row (-1 none).
std::vector<int32_t> defining_row_map(const QuorvModel* model);

// Entries of the linear part by rows: for row r the entries
// [rowStart[r], rowStart[r + 1]) in column order.
struct RowIndex {
  std::vector<int32_t> rowStart, column, entry;
};
RowIndex row_index(const QuorvModel* model);

// Column j's entries [begin, end) of the linear part.
inline int32_t col_begin(const QuorvModel* m, int32_t j) { return m->colStart[j]; }
int32_t col_end(const QuorvModel* m, int32_t j);

}  // namespace consprop
