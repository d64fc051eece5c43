// Interpreter steps of the user function and the counted operators: sum,
// average, minimum, maximum, net present value and the logical and / or of
// many operands. Each reads its operand count from the word after the
// opcode and replaces the top n entries by one result.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "devhescal_tape.h"
#include "executenlp.h"
#include "interval.h"
#include "clib/base/nlp_params.h"
#include "quorv.h"

namespace {

// Seeds of the running minimum and maximum.
constexpr double kMinSeed = 1e99;
constexpr double kMaxSeed = -1e99;
// Step of the user function's difference quotients when the model has no
// nonlinear parameters.
constexpr double kDefaultFiniteStep = 5e-7;

bool tracking_live(const ExecContext* cx) {
  return !(cx->rowNonlinear == 1 && cx->rowQuadratic == 0);
}

// Error counts of entries b + 1 .. b + n - 1 added into b, string marks
// folded one operand after the other.
void fold_counts(InstructionData* d, int32_t b, int32_t n, int32_t opcode) {
  for (int32_t k = 1; k < n; ++k) {
    exec_errors(d, b) += exec_errors(d, b + k);
    const int32_t a = exec_string(d, b);
    const int32_t s = exec_string(d, b + k);
    exec_string(d, b) = (a < 0 || s < 0) ? -1 : loadnlp_string_operand_rule(a, s, opcode);
  }
}

bool any_chain(InstructionData* d, int32_t b, int32_t n) {
  for (int32_t k = 0; k < n; ++k)
    if (exec_linear(d, b + k) >= 0) return true;
  return false;
}

// The nonlinear-operand rule of the analysis kind over entries b .. b+n-1.
int nonlinear_operands(ExecContext* cx, int32_t b, int32_t n, int32_t opcode) {
  InstructionData* d = cx->data;
  if (cx->quadTracking != 0 && cx->rowQuadratic != 0) {
    executenlp_release_slot_chains(d->scratchInts[3].items, b + n - 1, &d->nodeFreeHead,
                                   d->chainNext.items, d->chainMark.items);
    cx->rowQuadratic = 0;
  }
  cx->rowNonlinear = 1;
  cx->stepFlag = 1;
  executenlp_add_unique(&d->opcodesInUse, opcode);
  if (n == 1) {
    // One operand: its columns are marked directly.
    executenlp_mark_nonlinear(0, &cx->rowNonlinear, exec_linear(d, b), d->chainMark.items,
                              d->chainNext.items);
  } else {
    int32_t top = b + n - 1;
    const int rc = executenlp_merge_top_chains(d, cx->numCols, n, &top, &cx->stepFlag);
    if (rc != QVERR_OK) return rc;
  }
  exec_value(d, b) = 0.0;
  if (opcode == EP_USER)
    exec_string(d, b) = 0;
  else
    fold_counts(d, b, n, opcode);
  cx->top = b;
  return QVERR_OK;
}

// Reads the count word and checks the stack: 0 with *n and *b set, or 2065.
int read_count(ExecContext* cx, int32_t* n, int32_t* b) {
  if (!exec_has_operand(cx)) return QVERR_INSTRUCT_SYNTAX;
  const int32_t c = cx->buffer->words[++cx->ip];
  // A count below 1 would write the result above the operands, or outside
  // the stack.
  if (c < 1 || cx->top < c - 1) return QVERR_INSTRUCT_SYNTAX;
  *n = c;
  *b = cx->top - c + 1;
  return QVERR_OK;
}

double finite_step(const QuorvModel* model) {
  return model->NLPPam != nullptr ? model->NLPPam->NLP_PSTEP_FINITEDIFF : kDefaultFiniteStep;
}

// One tape record over the operands b .. b + n - 1 in stack order, with the
// partial of operand k given by partial(k); written straight onto the tape.
template <typename Partial>
int tape_operands(ExecContext* cx, int32_t b, int32_t n, Partial partial) {
  InstructionData* d = cx->data;
  for (int32_t k = 0; k < n; ++k) {
    const int rc = executenlp_tape_put(cx, partial(k), exec_tape_ref(d, b + k));
    if (rc != QVERR_OK) return rc;
  }
  return executenlp_tape_close(cx, n, b);
}

int user_step(ExecContext* cx) {
  QuorvModel* model = cx->model;
  if (model->usercalcFunc == nullptr) return QVERR_USER_FUNCTION;
  int32_t n = 0;
  int32_t b = 0;
  const int rc = read_count(cx, &n, &b);
  if (rc != QVERR_OK) return rc;
  InstructionData* d = cx->data;
  const double B = exec_large(cx);

  if (cx->kind == EXEC_KIND_ANALYSIS) {
    if (any_chain(d, b, n)) return nonlinear_operands(cx, b, n, EP_USER);
    // Constant operands: the constant 0, the function is not called.
    exec_value(d, b) = 0.0;
    for (int32_t k = 1; k < n; ++k) exec_errors(d, b) += exec_errors(d, b + k);
    exec_string(d, b) = 0;
    cx->top = b;
    return QVERR_OK;
  }
  cx->top = b;
  if (cx->kind >= EXEC_KIND_VALUE) {
    double* args = &exec_value(d, b);
    double f0 = 0.0;
    const bool ok = model->usercalcFunc(model, n, args, model->usercalcData, &f0) == 0;
    int32_t errors = 0;
    for (int32_t k = 0; k < n; ++k) errors += exec_errors(d, b + k);
    if (!ok) errors = 1;
    if (cx->kind == EXEC_KIND_DERIV) {
      const double h = finite_step(model);
      double dsum = 0.0;
      for (int32_t j = 0; j < n; ++j) {
        const bool forward = exec_forward(cx);
        if (forward && exec_deriv(d, b + j) == 0.0) continue;
        const double v = args[j];
        double fp = 0.0;
        double fm = 0.0;
        args[j] = v + h;
        const bool okp = model->usercalcFunc(model, n, args, model->usercalcData, &fp) == 0;
        args[j] = v - h;
        const bool okm = model->usercalcFunc(model, n, args, model->usercalcData, &fm) == 0;
        args[j] = v;
        double g = 0.0;
        if (okp && okm) {
          g = (fp - fm) * 0.5 / h;
        } else if (okp && ok) {
          g = (fp - f0) / h;
        } else if (okm && ok) {
          g = (f0 - fm) / h;
        } else {
          // No usable difference: a domain error of the result, never a
          // quotient of undefined values.
          g = B;
          ++errors;
        }
        if (forward) {
          dsum += g * exec_deriv(d, b + j);
        } else {
          // The records follow the operands in order, nothing comes between.
          const int trc = executenlp_tape_put(cx, g, exec_tape_ref(d, b + j));
          if (trc != QVERR_OK) return trc;
        }
      }
      if (exec_forward(cx)) {
        exec_deriv(d, b) = dsum;
      } else {
        const int trc = executenlp_tape_close(cx, n, b);
        if (trc != QVERR_OK) return trc;
      }
    }
    exec_value(d, b) = ok ? f0 : B;
    exec_errors(d, b) = errors;
    exec_string(d, b) = 0;
  }
  if (exec_with_interval(cx)) {
    exec_lower(d, b) = -B;
    exec_upper(d, b) = B;
  }
  return QVERR_OK;
}

int avg_step(ExecContext* cx, int32_t n, int32_t b) {
  InstructionData* d = cx->data;
  const int32_t t = b + n - 1;
  const double count = static_cast<double>(n);
  if (exec_taped(cx)) {
    const int rc = tape_operands(cx, b, n, [count](int32_t) { return 1.0 / count; });
    if (rc != QVERR_OK) return rc;
  }
  if (cx->kind == EXEC_KIND_ANALYSIS) {
    // The entries fold into the one below them from the top down, as in a
    // sum: forms first (they lift an affine partner with its constant),
    // then the linear chains, then the constant parts.
    int32_t noFlag = 0;
    for (int32_t e = t - 1; e >= b; --e) {
      if (cx->quadTracking != 0 && tracking_live(cx) &&
          (exec_quad(d, e) >= 0 || exec_quad(d, e + 1) >= 0)) {
        const int rc = executenlp_quad_merge(d, cx->kind, cx->rowNonlinear, cx->rowQuadratic,
                                             &exec_quad(d, e), exec_quad(d, e + 1),
                                             exec_linear(d, e), exec_linear(d, e + 1),
                                             exec_value(d, e), exec_value(d, e + 1));
        if (rc != QVERR_OK) return rc;
        exec_quad(d, e + 1) = -1;
      }
      if (exec_linear(d, e) >= 0 || exec_linear(d, e + 1) >= 0) {
        if (executenlp_merge_chains(&noFlag, &exec_linear(d, e), &exec_linear(d, e + 1),
                                    &exec_linear(d, e), d) != 0)
          return QVERR_INTERNAL;
        exec_linear(d, e + 1) = -1;
      }
      exec_value(d, e) += exec_value(d, e + 1);
    }
    fold_counts(d, b, n, EP_AVG);
    exec_value(d, b) /= count;
    if (cx->quadTracking != 0 && tracking_live(cx))
      executenlp_quad_scale(d, exec_quad(d, b), 1.0 / count);
    for (int32_t k = exec_linear(d, b); k >= 0; k = d->chainNext.items[k])
      if (d->chainMark.items[k] < 1) d->chainCoef.items[k] /= count;
  } else if (cx->kind >= EXEC_KIND_VALUE) {
    double s = exec_value(d, t);
    double ds = exec_forward(cx) ? exec_deriv(d, t) : 0.0;
    for (int32_t e = t - 1; e >= b; --e) {
      s = s + exec_value(d, e);
      if (exec_forward(cx)) ds += exec_deriv(d, e);
    }
    fold_counts(d, b, n, EP_AVG);
    exec_value(d, b) = s / count;
    if (exec_forward(cx)) exec_deriv(d, b) = ds / count;
  }
  if (exec_with_interval(cx)) {
    double lo = 0.0;
    double hi = 0.0;
    opm_interval_avg(&exec_lower(d, b), &exec_upper(d, b), n, &lo, &hi);
    exec_lower(d, b) = lo;
    exec_upper(d, b) = hi;
  }
  cx->top = b;
  return QVERR_OK;
}

int min_max_step(ExecContext* cx, int32_t opcode, int32_t n, int32_t b) {
  InstructionData* d = cx->data;
  if (cx->kind == EXEC_KIND_ANALYSIS) {
    if (n == 1) return QVERR_OK;
    if (any_chain(d, b, n)) return nonlinear_operands(cx, b, n, opcode);
  }
  if (cx->kind >= EXEC_KIND_ANALYSIS) {
    double lo = kMinSeed;
    double hi = kMaxSeed;
    int32_t loAt = -1;
    int32_t hiAt = -1;
    for (int32_t k = 0; k < n; ++k) {
      const double v = exec_value(d, b + k);
      // Strict comparisons: among equal values the first operand is chosen.
      if (v < lo) {
        lo = v;
        loAt = k;
      }
      if (v > hi) {
        hi = v;
        hiAt = k;
      }
    }
    const int32_t chosen = opcode == EP_MIN ? loAt : hiAt;
    if (exec_forward(cx)) {
      exec_deriv(d, b) = chosen >= 0 ? exec_deriv(d, b + chosen) : 0.0;
    } else if (exec_taped(cx)) {
      const int rc =
          tape_operands(cx, b, n, [chosen](int32_t k) { return k == chosen ? 1.0 : 0.0; });
      if (rc != QVERR_OK) return rc;
    }
    fold_counts(d, b, n, opcode);
    exec_value(d, b) = opcode == EP_MIN ? lo : hi;
    if (cx->kind == EXEC_KIND_ANALYSIS) exec_linear(d, b) = -1;
  }
  if (exec_with_interval(cx)) {
    double lo = 0.0;
    double hi = 0.0;
    if (opcode == EP_MIN)
      opm_interval_min(&exec_lower(d, b), &exec_upper(d, b), n, &lo, &hi);
    else
      opm_interval_max(&exec_lower(d, b), &exec_upper(d, b), n, &lo, &hi);
    exec_lower(d, b) = lo;
    exec_upper(d, b) = hi;
  }
  cx->top = b;
  return QVERR_OK;
}

int npv_analysis(ExecContext* cx, int32_t n, int32_t b) {
  InstructionData* d = cx->data;
  if (exec_linear(d, b) >= 0) return nonlinear_operands(cx, b, n, EP_NPV);
  const double q = cx->rowNonlinear != 0 ? 1.0 : 1.0 + exec_value(d, b);
  if (std::fabs(q) < exec_zero_tol(cx)) {
    // No discount factor exists at a rate of -1: a domain error.
    if (any_chain(d, b, n)) {
      const int rc = nonlinear_operands(cx, b, n, EP_NPV);
      if (rc != QVERR_OK) return rc;
    } else {
      fold_counts(d, b, n, EP_NPV);
      cx->top = b;
    }
    exec_value(d, b) = exec_large(cx);
    exec_errors(d, b) += 1;
    return QVERR_OK;
  }
  const int32_t m = n - 1;
  double disc = m == 1 ? 1.0 / q : std::pow(1.0 / q, m);
  int32_t chain = -1;
  int32_t form = -1;
  double s = 0.0;
  int32_t noFlag = 0;
  const bool quad = cx->quadTracking != 0 && tracking_live(cx);
  for (int32_t e = b + m; e > b; --e) {
    // A cash flow is discounted whole: its columns' coefficients, its form
    // and its constant part.
    for (int32_t k = exec_linear(d, e); k >= 0; k = d->chainNext.items[k])
      if (d->chainMark.items[k] < 1) d->chainCoef.items[k] *= disc;
    const double c = disc * exec_value(d, e);
    if (quad) {
      executenlp_quad_scale(d, exec_quad(d, e), disc);
      if (form >= 0 || exec_quad(d, e) >= 0) {
        const int rc = executenlp_quad_merge(d, cx->kind, cx->rowNonlinear, cx->rowQuadratic,
                                             &form, exec_quad(d, e), chain, exec_linear(d, e),
                                             s, c);
        if (rc != QVERR_OK) return rc;
        exec_quad(d, e) = -1;
      }
    }
    if (chain >= 0 || exec_linear(d, e) >= 0) {
      if (executenlp_merge_chains(&noFlag, &chain, &exec_linear(d, e), &chain, d) != 0)
        return QVERR_INTERNAL;
      exec_linear(d, e) = -1;
    }
    s += c;
    disc *= q;
  }
  fold_counts(d, b, n, EP_NPV);
  exec_linear(d, b) = chain;
  if (quad) exec_quad(d, b) = form;
  exec_value(d, b) = s;
  cx->top = b;
  return QVERR_OK;
}

int npv_step(ExecContext* cx, int32_t n, int32_t b) {
  InstructionData* d = cx->data;
  if (cx->kind == EXEC_KIND_ANALYSIS) return npv_analysis(cx, n, b);
  const double B = exec_large(cx);
  if (cx->kind >= EXEC_KIND_VALUE) {
    const double r = exec_value(d, b);
    const double q = 1.0 + r;
    const int32_t m = n - 1;
    if (std::fabs(q) < exec_zero_tol(cx)) {
      // A rate of -1 has no discount factor: a counted domain error.
      if (exec_forward(cx)) {
        exec_deriv(d, b) = B;
      } else if (exec_taped(cx)) {
        const int rc = tape_operands(cx, b, n, [B](int32_t) { return B; });
        if (rc != QVERR_OK) return rc;
      }
      fold_counts(d, b, n, EP_NPV);
      exec_value(d, b) = B;
      exec_errors(d, b) += 1;
    } else {
      double disc = m == 1 ? 1.0 / q : std::pow(1.0 / q, m);
      double s = 0.0;
      for (int32_t e = b + m; e > b; --e) {
        s += disc * exec_value(d, e);
        disc *= q;
      }
      if (exec_forward(cx)) {
        const double dr = exec_deriv(d, b);
        const double inv = 1.0 / q;
        double pw = 1.0;  // (1 + r)^-i
        double dv = 0.0;
        for (int32_t i = 1; i <= m; ++i) {
          pw *= inv;
          const double c = exec_value(d, b + i);
          dv += -i * c * pw * inv * dr + pw * exec_deriv(d, b + i);
        }
        exec_deriv(d, b) = dv;
      } else if (exec_taped(cx)) {
        mem_release(&cx->tempBuffer);
        if (mem_calloc_doubles(&cx->tempBuffer, n, "clib/nlp/executenlp", __LINE__) != QVERR_OK)
          return QVERR_NO_MEMORY;
        double* slot = cx->tempBuffer;
        const double inv = 1.0 / q;
        double pw = 1.0;
        for (int32_t i = 1; i <= m; ++i) {
          pw *= inv;
          slot[0] += -i * exec_value(d, b + i) * pw * inv;
          slot[i] = pw;
        }
        const int rc = tape_operands(cx, b, n, [slot](int32_t k) { return slot[k]; });
        if (rc != QVERR_OK) return rc;
      }
      fold_counts(d, b, n, EP_NPV);
      exec_value(d, b) = s;
    }
  }
  if (exec_with_interval(cx)) {
    exec_lower(d, b) = -B;
    exec_upper(d, b) = B;
  }
  cx->top = b;
  return QVERR_OK;
}

int vlogic_step(ExecContext* cx, int32_t opcode, int32_t n) {
  for (int32_t k = 1; k < n; ++k) {
    const int32_t t = --cx->top;
    const int rc = opcode == EP_VAND ? executenlp_and_step(cx, t, t + 1)
                                     : executenlp_or_step(cx, t, t + 1);
    if (rc != QVERR_OK) return rc;
  }
  return QVERR_OK;
}

}  // namespace

int executenlp_tape_put(ExecContext* cx, double partial, int32_t ref) {
  InstructionData* d = cx->data;
  const int32_t pos = cx->tapeCounter + 1;
  if (devhescal_tape_put_double(&d->scratchReals[3], pos, partial) != QVERR_OK ||
      devhescal_tape_put_int(&d->tapeLinks, pos, ref) != QVERR_OK)
    return QVERR_NO_MEMORY;
  cx->tapeCounter = pos;
  return QVERR_OK;
}

int executenlp_tape_close(ExecContext* cx, int32_t n, int32_t result) {
  const int rc = executenlp_tape_put(cx, 0.0, n);
  if (rc != QVERR_OK) return rc;
  exec_tape_ref(cx->data, result) = EXEC_TAPE_RESULT;
  return QVERR_OK;
}

int executenlp_tape_record(ExecContext* cx, int32_t n, const double* partials,
                           const int32_t* refs, int32_t result) {
  for (int32_t k = 0; k < n; ++k) {
    const int rc = executenlp_tape_put(cx, partials[k], refs[k]);
    if (rc != QVERR_OK) return rc;
  }
  return executenlp_tape_close(cx, n, result);
}

int executenlp_nary_step(ExecContext* cx, int32_t opcode) {
  if (opcode == EP_USER) return user_step(cx);
  int32_t n = 0;
  int32_t b = 0;
  const int rc = read_count(cx, &n, &b);
  if (rc != QVERR_OK) return rc;
  switch (opcode) {
    case EP_SUM:
      return executenlp_sum_step(cx->model, cx->list, cx->kind, cx->interval, cx->submode, n,
                                 &cx->top, &cx->rowNonlinear, &cx->rowQuadratic,
                                 &cx->tapeCounter);
    case EP_AVG:
      return avg_step(cx, n, b);
    case EP_MIN:
    case EP_MAX:
      return min_max_step(cx, opcode, n, b);
    case EP_NPV:
      return npv_step(cx, n, b);
    case EP_VAND:
    case EP_VOR:
      return vlogic_step(cx, opcode, n);
    default:
      return QVERR_INSTRUCT_SYNTAX;
  }
}

int executenlp_nonlinear_operands(ExecContext* cx, int32_t b, int32_t n, int32_t opcode) {
  return nonlinear_operands(cx, b, n, opcode);
}

void executenlp_fold_counts(InstructionData* data, int32_t b, int32_t n, int32_t opcode) {
  fold_counts(data, b, n, opcode);
}
