// Operator, status and error predicates and linearz_row_integer_check.
#include "linearz_predicates.h"

#include <cmath>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/nlp_params.h"
#include "clib/nlp/executenlp.h"
#include "clib/nlp/instr_data.h"
#include "quorv.h"

namespace {

// Evaluation mode that leaves a list's linear terms in the term chain.
constexpr int kModeLinearTerms = 0;
// Code under which the relaxer of products records a case of its own.
constexpr int32_t kNegatedMultiply = -EP_MULTIPLY;

// NaN gives false, as its fractional part compares equal to nothing.
bool integral(double v) {
  double whole = 0.0;
  return std::modf(v, &whole) == 0.0;
}

// Greatest common divisor of two whole magnitudes held as doubles.
double gcd_whole(double a, double b) {
  // Euclid's method; fmod is exact on doubles. A zero argument yields the other one, so a running
  // divisor can start at 0. (4, 6) goes through (6, 4) and (4, 2) to 2.
  a = std::fabs(a);
  b = std::fabs(b);
  while (b > 0.0) {
    const double r = std::fmod(a, b);
    a = b;
    b = r;
  }
  return a;
}

}  // namespace

// FLOOR and INT count both here and as linearizable, while ABS, IF, SIGN, MIN, MAX, the
// comparisons and the logic operators give 0 here.
int linearz_is_nonlinear_op(int32_t op) {
  switch (op) {
    case EP_MULTIPLY: case EP_DIVIDE: case EP_POWER:
    case EP_SQRT: case EP_LOG: case EP_LN:
    case EP_SIN: case EP_COS: case EP_TAN: case EP_ATAN2: case EP_ATAN: case EP_ASIN:
    case EP_ACOS: case EP_MOD: case EP_PSN: case EP_PSL: case EP_LGM:
    case EP_FLOOR: case EP_FPA: case EP_FPL: case EP_PEL: case EP_PEB: case EP_PPS:
    case EP_PPL: case EP_PTD: case EP_PCX: case EP_WRAP: case EP_PBN: case EP_PFS:
    case EP_PFD: case EP_PHG: case EP_RAND: case EP_USER:
    case EP_NORMDENS: case EP_NORMINV: case EP_TRIAINV: case EP_EXPOINV: case EP_UNIFINV:
    case EP_MULTINV:
    case EP_SQR: case EP_SINH: case EP_COSH: case EP_TANH: case EP_ASINH: case EP_ACOSH:
    case EP_ATANH: case EP_LOGB: case EP_LOGX: case EP_LNX: case EP_TRUNC: case EP_NORMSINV:
    case EP_INT:
      return 1;
    default:
      return 0;
  }
}

// A product is listed only under its negated code, so plain EP_MULTIPLY gives 0.
int linearz_is_linearizable_op(int32_t op) {
  switch (op) {
    case EP_EQUAL: case EP_NOT_EQUAL: case EP_LTOREQ: case EP_GTOREQ: case EP_LTHAN:
    case EP_GTHAN: case EP_AND: case EP_OR: case EP_NOT: case EP_ABS: case EP_IF:
    case EP_SIGN: case EP_FLOOR: case EP_MIN: case EP_MAX: case EP_VAND: case EP_VOR:
    case EP_INT: case kNegatedMultiply:
      return 1;
    default:
      return 0;
  }
}

// Neither this list nor the linearizable one contains the other: ATAN2 and PEB appear only here,
// ABS and the negated multiply only there.
int linearz_is_nonsmooth_op(int32_t op) {
  switch (op) {
    case EP_EQUAL: case EP_NOT_EQUAL: case EP_LTOREQ: case EP_GTOREQ: case EP_LTHAN:
    case EP_GTHAN: case EP_AND: case EP_OR: case EP_NOT: case EP_ATAN2: case EP_IF:
    case EP_SIGN: case EP_FLOOR: case EP_PEB: case EP_MIN: case EP_MAX: case EP_VAND:
    case EP_VOR: case EP_INT:
      return 1;
    default:
      return 0;
  }
}

int linearz_is_pel_peb_pps_op(int32_t op) {
  return op == EP_PEL || op == EP_PEB || op == EP_PPS ? 1 : 0;
}

int linearz_is_range_bounded_op(int32_t op) {
  switch (op) {
    case EP_SIN: case EP_COS: case EP_TAN: case EP_MOD: case EP_PSN: case EP_PSL:
    case EP_SIGN: case EP_WRAP: case EP_NORMDENS:
      return 1;
    default:
      return 0;
  }
}

// The four status sets are nested: optimal lies within optimal-or-local, that within feasible, and
// that within final, which adds 3 and 9.
int linearz_is_status_feasible(int32_t s) {
  return s == 1 || s == 2 || s == 5 || s == 7 || s == 8 ? 1 : 0;
}
int linearz_is_status_optimal(int32_t s) { return s == 1 || s == 2 ? 1 : 0; }
int linearz_is_status_optimal_or_local(int32_t s) { return s == 1 || s == 2 || s == 8 ? 1 : 0; }
int linearz_is_status_final(int32_t s) {
  return s == 1 || s == 2 || s == 3 || s == 5 || s == 7 || s == 8 || s == 9 ? 1 : 0;
}

int linearz_is_acceptable_error(int32_t code) {
  switch (code) {
    case 0: case 2016: case 2017: case 2018: case 2019: case 2021: case 2037: case 2038:
    case 2039:
      return 1;
    default:
      return 0;
  }
}

int linearz_abs_in_range(double x, double lower, double upper) {
  const double a = std::fabs(x);
  if (a > upper) return 0;
  if (a < lower) return 0;
  return 1;
}

// Evaluates the row in the mode that collects linear terms and hands the resulting chain to the
// caller, who must give it back through linearz_release_terms. On failure *head is -1 and nothing
// is left to release.
int linearz_linear_terms(QuorvModel* model, int32_t list, int32_t row, int32_t from, int32_t to,
                         double* constant, int32_t* head) {
  InstructionData* d = model->instr;
  *head = -1;
  if (d == nullptr || d->scratchInts[2].capacity < 1) return QVERR_NO_INSTRUCTIONS;
  // The slot is emptied first, so the chain read after the call holds this evaluation's terms
  // alone.
  exec_linear(d, 0) = -1;
  const int32_t loaded = model->instrLoaded;
  model->instrLoaded = 1;
  const int rc = QVexecuteInstruct(model, kModeLinearTerms, list, row, 0, from, to,
                                   d->variables.start, nullptr, nullptr, constant, nullptr, nullptr,
                                   nullptr);
  // The flag is raised for the call alone and put back whether or not it succeeded.
  model->instrLoaded = loaded;
  *head = exec_linear(d, 0);
  // Clearing the slot leaves the caller as the one holder of the chain.
  exec_linear(d, 0) = -1;
  // A quadratic chain left by the evaluation is not passed on, so its nodes are released here.
  if (model->NLPPam != nullptr && model->NLPPam->NLP_QUADCHK != 0 && d->scratchInts[3].capacity > 0 &&
      exec_quad(d, 0) >= 0) {
    executenlp_release_quad_chain(d, exec_quad(d, 0));
    exec_quad(d, 0) = -1;
  }
  if (rc != QVERR_OK) {
    linearz_release_terms(model, *head);
    *head = -1;
  }
  return rc;
}

void linearz_release_terms(QuorvModel* model, int32_t head) {
  InstructionData* d = model->instr;
  // A negative head means an empty chain, so callers can release without testing. Released nodes
  // must not be walked again.
  if (head >= 0) executenlp_release_chain(head, &d->nodeFreeHead, d->chainNext.items);
}

// Tells whether an equality row forces its single continuous column to whole values whenever the
// integer columns are whole. For 2x + 4y + 6z - 8 = 0 with y and z integer, the divisor goes 8, 4,
// 2, and 2 divides it, so x qualifies; with 5z it falls to 1 and x does not. On 0, *column and
// *type are not written.
int linearz_row_integer_check(QuorvModel* model, int32_t row, int32_t* column, char* type) {
  InstructionData* d = model->instr;
  if (d == nullptr || d->scratchInts[2].capacity < 1) return 0;
  VariableTable* v = &d->variables;
  int result = 0;
  int32_t continuous = -1;
  double continuousCoef = 0.0;
  double divisor = 0.0;  // gcd of the other coefficients and the constant
  double constant = 0.0;
  int32_t head = -1;
  const bool evaluate = v->integerCount >= 1 && row >= 0 && row < d->constraints.rowCount &&
                        d->constraints.kind[row] == 'E';
  // A fractional constant also ends the test, but by then the chain exists; the release after this
  // block covers that path and those that leave the loop early.
  if (evaluate && linearz_linear_terms(model, 1, row, 0, 0, &constant, &head) == QVERR_OK &&
      integral(constant)) {
    divisor = std::fabs(constant);
    result = 1;
    for (int32_t k = head; k >= 0; k = d->chainNext.items[k]) {
      const double coef = d->chainCoef.items[k];
      const int32_t col = d->chainColumn.items[k];
      if (d->chainMark.items[k] != 0) {
        result = 0;
        break;
      }
      // Zero terms are skipped before the type test, so they neither count as the continuous
      // column nor give a zero divisor for the fmod below.
      if (coef == 0.0) continue;
      if (!integral(coef) || col < 0) {
        result = 0;
        break;
      }
      if (v->types[col] == 'B' || v->types[col] == 'I') {
        divisor = gcd_whole(divisor, coef);
        continue;
      }
      // Columns are not compared, so a second continuous term ends the test even if it repeats the
      // first one's column.
      if (continuous >= 0) {
        result = 0;
        break;
      }
      continuous = col;
      continuousCoef = std::fabs(coef);
    }
    // c x = (integer combination) is integral for every integer point only
    // when c divides the gcd of the rest (2x + y = 4 allows x = 1.5).
    if (result == 1 && (continuous < 0 || std::fmod(divisor, continuousCoef) != 0.0)) result = 0;
  }
  linearz_release_terms(model, head);
  // A result of 1 implies that a continuous column was found, so the index is valid. The type is
  // only reported: bounds of exactly 0 and 1 give 'B', and the model's own table is not changed.
  if (result == 1) {
    if (column != nullptr) *column = continuous;
    if (type != nullptr)
      *type = v->lower[continuous] == 0.0 && v->upper[continuous] == 1.0 ? 'B' : 'I';
  }
  return result;
}
