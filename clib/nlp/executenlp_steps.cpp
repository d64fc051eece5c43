// Interpreter steps of products and sums, in every evaluation kind, and the
// quadratic tracking of the structural analysis: while a row's nonlinear
// part is made of products of two linear forms, each stack entry carries its
// quadratic form as a two-level chain, and the row stays classed quadratic.
//
// Layout of a quadratic form: a first-level node per first factor column
// (decreasing column), its mark heading a chain of (second factor column,
// coefficient) nodes; column -1 stands for the constant 1. A product keeps
// the first factor's terms at the first level, so a pair may occur in both
// orders; readers add the two.
#include <cmath>
#include <cstdint>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "devhescal_tape.h"
#include "executenlp.h"
#include "interval.h"
#include "clib/base/nlp_params.h"
#include "quorv.h"

namespace {

// Column that stands for the constant 1 in a quadratic form.
constexpr int32_t kConstantColumn = -1;

bool quad_check_on(const QuorvModel* model) {
  return model->NLPPam != nullptr && model->NLPPam->NLP_QUADCHK != 0;
}

bool live(int32_t rowNonlinear, int32_t rowQuadratic) {
  return !(rowNonlinear == 1 && rowQuadratic == 0);
}

// Takes a node holding (column, coefficient, mark).
int new_node(InstructionData* d, int32_t column, double coef, int32_t mark, int32_t* node) {
  if (executenlp_take_node(node, d) != QVERR_OK) return QVERR_NO_MEMORY;
  d->chainColumn.items[*node] = column;
  d->chainCoef.items[*node] = coef;
  d->chainMark.items[*node] = mark;
  return QVERR_OK;
}

// Appends node k to the chain (first, last).
void append(InstructionData* d, int32_t* first, int32_t* last, int32_t k) {
  if (*last >= 0)
    d->chainNext.items[*last] = k;
  else
    *first = k;
  *last = k;
  d->chainNext.items[k] = -1;
}

// The terms of an affine form a + A: the affine nodes (mark 0) of the linear
// chain, then the constant when it is not 0. Calls fn(column, coefficient)
// in decreasing column order; stops at the first error.
template <typename Fn>
int for_each_affine_term(InstructionData* d, int32_t chain, double constant, Fn fn) {
  for (int32_t k = chain; k >= 0; k = d->chainNext.items[k]) {
    if (d->chainMark.items[k] >= 1) continue;
    const int rc = fn(d->chainColumn.items[k], d->chainCoef.items[k]);
    if (rc != QVERR_OK) return rc;
  }
  if (constant != 0.0) return fn(kConstantColumn, constant);
  return QVERR_OK;
}

// The form of an affine entry: each term paired with the constant 1.
int lift_affine(InstructionData* d, int32_t chain, double constant, int32_t* head) {
  int32_t first = -1;
  int32_t last = -1;
  auto lift = [&](int32_t column, double coef) -> int {
    int32_t sub = -1;
    int32_t node = -1;
    if (new_node(d, kConstantColumn, coef, 0, &sub) != QVERR_OK) return QVERR_NO_MEMORY;
    if (new_node(d, column, 0.0, sub, &node) != QVERR_OK) {
      executenlp_release_chain(sub, &d->nodeFreeHead, d->chainNext.items);
      return QVERR_NO_MEMORY;
    }
    append(d, &first, &last, node);
    return QVERR_OK;
  };
  const int rc = for_each_affine_term(d, chain, constant, lift);
  if (rc != QVERR_OK) {
    executenlp_release_quad_chain(d, first);
    return rc;
  }
  *head = first;
  return QVERR_OK;
}

// Error counts of the second factor added into the first, string marks
// combined; the factors need not be neighbours (vector operators).
void combine_pair(InstructionData* d, int32_t t, int32_t t2) {
  exec_errors(d, t) += exec_errors(d, t2);
  const int32_t a = exec_string(d, t);
  const int32_t b = exec_string(d, t2);
  exec_string(d, t) = (a < 0 || b < 0) ? -1 : loadnlp_string_operand_rule(a, b, EP_MULTIPLY);
}

// The tape record of a product of entries t and t2 (partials p1, p2).
int tape_pair(QuorvModel* model, int32_t t, int32_t t2, int32_t* counter, double p1,
              double p2) {
  if (t2 == t + 1) return devhescal_tape_push_op(model, 2, t, counter, p1, p2);
  InstructionData* d = model->instr;
  const double partials[2] = {p1, p2};
  const int32_t refs[2] = {exec_tape_ref(d, t), exec_tape_ref(d, t2)};
  for (int k = 0; k < 2; ++k) {
    ++*counter;
    if (devhescal_tape_put_double(&d->scratchReals[3], *counter, partials[k]) != QVERR_OK ||
        devhescal_tape_put_int(&d->tapeLinks, *counter, refs[k]) != QVERR_OK)
      return QVERR_NO_MEMORY;
  }
  ++*counter;
  if (devhescal_tape_put_double(&d->scratchReals[3], *counter, 0.0) != QVERR_OK ||
      devhescal_tape_put_int(&d->tapeLinks, *counter, 2) != QVERR_OK)
    return QVERR_NO_MEMORY;
  exec_tape_ref(d, t) = EXEC_TAPE_RESULT;
  return QVERR_OK;
}

}  // namespace

void executenlp_quad_scale(InstructionData* data, int32_t head, double f) {
  for (int32_t k = head; k >= 0; k = data->chainNext.items[k])
    for (int32_t s = data->chainMark.items[k]; s >= 0; s = data->chainNext.items[s])
      data->chainCoef.items[s] *= f;
}

int executenlp_quad_product(InstructionData* data, int32_t chainA, int32_t chainB, double a,
                            double b, int32_t* result) {
  InstructionData* d = data;
  int32_t first = -1;
  int32_t last = -1;
  const int rc = for_each_affine_term(d, chainA, a, [&](int32_t colA, double coefA) -> int {
    // The second-level chain: the terms of b + B times this term of a + A.
    int32_t subFirst = -1;
    int32_t subLast = -1;
    const int src = for_each_affine_term(d, chainB, b, [&](int32_t colB, double coefB) -> int {
      int32_t s = -1;
      if (new_node(d, colB, coefA * coefB, 0, &s) != QVERR_OK) return QVERR_NO_MEMORY;
      append(d, &subFirst, &subLast, s);
      return QVERR_OK;
    });
    if (src != QVERR_OK) {
      executenlp_release_chain(subFirst, &d->nodeFreeHead, d->chainNext.items);
      return src;
    }
    if (subFirst < 0) return QVERR_OK;
    int32_t node = -1;
    if (new_node(d, colA, 0.0, subFirst, &node) != QVERR_OK) {
      executenlp_release_chain(subFirst, &d->nodeFreeHead, d->chainNext.items);
      return QVERR_NO_MEMORY;
    }
    append(d, &first, &last, node);
    return QVERR_OK;
  });
  if (rc != QVERR_OK) {
    executenlp_release_quad_chain(d, first);
    return rc;
  }
  executenlp_release_quad_chain(d, *result);
  *result = first;
  return QVERR_OK;
}

int executenlp_quad_merge(InstructionData* data, int32_t dk, int32_t rowNonlinear,
                          int32_t rowQuadratic, int32_t* quadA, int32_t quadB, int32_t linA,
                          int32_t linB, double constA, double constB) {
  if (dk != EXEC_KIND_ANALYSIS || !live(rowNonlinear, rowQuadratic)) return QVERR_OK;
  if (*quadA < 0 && quadB < 0) return QVERR_OK;
  InstructionData* d = data;
  int32_t a = *quadA;
  int32_t b = quadB;
  if (a < 0) {
    const int rc = lift_affine(d, linA, constA, &a);
    if (rc != QVERR_OK) return rc;
  } else if (b < 0) {
    const int rc = lift_affine(d, linB, constB, &b);
    if (rc != QVERR_OK) return rc;
  }

  int32_t first = -1;
  int32_t last = -1;
  int32_t noFlag = 0;
  while (a >= 0 || b >= 0) {
    const int32_t ca = a >= 0 ? d->chainColumn.items[a] : -2;
    const int32_t cb = b >= 0 ? d->chainColumn.items[b] : -2;
    if (ca > cb) {
      const int32_t k = a;
      a = d->chainNext.items[a];
      append(d, &first, &last, k);
    } else if (cb > ca) {
      const int32_t k = b;
      b = d->chainNext.items[b];
      append(d, &first, &last, k);
    } else {
      const int32_t keep = a;
      const int32_t drop = b;
      a = d->chainNext.items[a];
      b = d->chainNext.items[b];
      int32_t subA = d->chainMark.items[keep];
      int32_t subB = d->chainMark.items[drop];
      if (executenlp_merge_chains(&noFlag, &subA, &subB, &subA, d) != 0) return QVERR_INTERNAL;
      d->chainMark.items[keep] = subA;
      d->chainNext.items[drop] = -1;
      executenlp_release_chain(drop, &d->nodeFreeHead, d->chainNext.items);
      if (subA < 0) {
        // Every term of this column cancelled.
        d->chainNext.items[keep] = -1;
        executenlp_release_chain(keep, &d->nodeFreeHead, d->chainNext.items);
      } else {
        append(d, &first, &last, keep);
      }
    }
  }
  *quadA = first;
  return QVERR_OK;
}

int executenlp_multiply_step(QuorvModel* model, int32_t list, int32_t t, int32_t t2, int32_t dk,
                             int32_t ik, int32_t submode, int32_t* rowNonlinear,
                             int32_t* rowQuadratic, int32_t* stepFlag, int32_t* tapeCounter) {
  if (list > 1) return QVERR_INPUT;
  InstructionData* d = model->instr;
  const bool tracking = quad_check_on(model);
  const double a = exec_value(d, t);
  const double b = exec_value(d, t2);
  // In the analysis a value of 0 is only the constant part of an entry that
  // depends on columns, which is no zero factor.
  const bool zeroA = a == 0.0 && (dk != EXEC_KIND_ANALYSIS || exec_linear(d, t) < 0);
  const bool zeroB = b == 0.0 && (dk != EXEC_KIND_ANALYSIS || exec_linear(d, t2) < 0);

  if (dk == EXEC_KIND_ANALYSIS) {
    const int32_t la = exec_linear(d, t);
    const int32_t lb = exec_linear(d, t2);
    if (zeroA || zeroB) {
      // A constant factor 0 makes the product the constant 0.
      executenlp_release_chain(la, &d->nodeFreeHead, d->chainNext.items);
      executenlp_release_chain(lb, &d->nodeFreeHead, d->chainNext.items);
      if (tracking) {
        executenlp_release_quad_chain(d, exec_quad(d, t));
        executenlp_release_quad_chain(d, exec_quad(d, t2));
        exec_quad(d, t) = -1;
        exec_quad(d, t2) = -1;
        *rowQuadratic = 0;
        // Tracking ends here when the row is already nonlinear: the forms
        // still held below are no longer maintained.
        if (*rowNonlinear == 1)
          executenlp_release_slot_chains(d->scratchInts[3].items, t2, &d->nodeFreeHead,
                                         d->chainNext.items, d->chainMark.items);
      }
      *stepFlag = 0;
      exec_linear(d, t) = -1;
      exec_linear(d, t2) = -1;
      exec_quad(d, t) = -1;
      exec_value(d, t) = 0.0;
      exec_errors(d, t) = 0;
      exec_string(d, t) = 0;
      return QVERR_OK;
    }
    if (la >= 0 && lb >= 0) {
      const bool liveNow = tracking && live(*rowNonlinear, *rowQuadratic);
      if (liveNow && exec_quad(d, t) < 0 && exec_quad(d, t2) < 0) {
        // A product of two affine forms: the row may stay quadratic.
        const int rc = executenlp_quad_product(d, la, lb, a, b, &exec_quad(d, t));
        if (rc != QVERR_OK) return rc;
        *rowQuadratic = 1;
      } else if (liveNow) {
        if (*rowQuadratic == 1)
          executenlp_release_slot_chains(d->scratchInts[3].items, t2, &d->nodeFreeHead,
                                         d->chainNext.items, d->chainMark.items);
        *rowQuadratic = 0;
      }
      *rowNonlinear = 1;
      *stepFlag = 1;
      executenlp_add_unique(&d->opcodesInUse, EP_MULTIPLY);
      int32_t A = la;
      int32_t Bh = lb;
      if (executenlp_merge_chains(stepFlag, &A, &Bh, &A, d) != 0) return QVERR_INTERNAL;
      exec_linear(d, t) = A;
      exec_linear(d, t2) = -1;
      exec_value(d, t) = 0.0;
      combine_pair(d, t, t2);
      return QVERR_OK;
    }
    if (la >= 0 || lb >= 0) {
      // A constant factor k scales the other entry's forms.
      const bool firstVaries = la >= 0;
      const double k = firstVaries ? b : a;
      const int32_t chain = firstVaries ? la : lb;
      const int32_t form = firstVaries ? exec_quad(d, t) : exec_quad(d, t2);
      for (int32_t n = chain; n >= 0; n = d->chainNext.items[n])
        if (d->chainMark.items[n] < 1) d->chainCoef.items[n] *= k;
      if (tracking && live(*rowNonlinear, *rowQuadratic) && *rowQuadratic == 1)
        executenlp_quad_scale(d, form, k);
      exec_linear(d, t) = chain;
      exec_linear(d, t2) = -1;
      exec_quad(d, t) = form;
      exec_quad(d, t2) = -1;
    }
    // The value step follows (constant folding, or the scaled constant part).
  }

  if (dk == EXEC_KIND_DERIV) {
    if (submode == EXEC_SUBMODE_TAPE) {
      const int rc = tape_pair(model, t, t2, tapeCounter, b, a);
      if (rc != QVERR_OK) return rc;
    } else {
      exec_deriv(d, t) = exec_deriv(d, t) * b + a * exec_deriv(d, t2);
    }
  }
  if (dk == EXEC_KIND_TAYLOR) {
    const int rc = executenlp_taylor_binary(model, t, t2, EP_MULTIPLY);
    if (rc != QVERR_OK) return rc;
  }
  if (dk >= EXEC_KIND_ANALYSIS) {
    exec_value(d, t) = a * b;
    // A zero factor cancels the other operand's errors.
    if (zeroA || zeroB) {
      exec_errors(d, t) = 0;
      exec_string(d, t) = 0;
    } else {
      combine_pair(d, t, t2);
    }
  }
  if (ik == EXEC_INTERVAL_ON)
    opm_interval_multiply(exec_lower(d, t), exec_upper(d, t), exec_lower(d, t2),
                          exec_upper(d, t2), &exec_lower(d, t), &exec_upper(d, t));
  return QVERR_OK;
}

int executenlp_sum_step(QuorvModel* model, int32_t list, int32_t dk, int32_t ik, int32_t submode,
                        int32_t k, int32_t* top, int32_t* rowNonlinear, int32_t* rowQuadratic,
                        int32_t* tapeCounter) {
  if (list > 1) return QVERR_INPUT;
  const int32_t base = *top - k + 1;
  if (k < 1 || base < 0) return QVERR_INSTRUCT_SYNTAX;
  InstructionData* d = model->instr;
  const bool tracking = quad_check_on(model);

  if (dk == EXEC_KIND_DERIV && submode == EXEC_SUBMODE_TAPE) {
    // One record: partial 1 per operand, closed by the operand count.
    for (int32_t i = 0; i < k; ++i) {
      ++*tapeCounter;
      if (devhescal_tape_put_double(&d->scratchReals[3], *tapeCounter, 1.0) != QVERR_OK ||
          devhescal_tape_put_int(&d->tapeLinks, *tapeCounter, exec_tape_ref(d, base + i)) !=
              QVERR_OK)
        return QVERR_NO_MEMORY;
    }
    ++*tapeCounter;
    if (devhescal_tape_put_double(&d->scratchReals[3], *tapeCounter, 0.0) != QVERR_OK ||
        devhescal_tape_put_int(&d->tapeLinks, *tapeCounter, k) != QVERR_OK)
      return QVERR_NO_MEMORY;
    exec_tape_ref(d, base) = EXEC_TAPE_RESULT;
  }

  if (dk >= EXEC_KIND_ANALYSIS) {
    int32_t noFlag = 0;
    for (int32_t e = *top - 1; e >= base; --e) {
      if (dk == EXEC_KIND_ANALYSIS) {
        if (tracking && live(*rowNonlinear, *rowQuadratic) &&
            (exec_quad(d, e) >= 0 || exec_quad(d, e + 1) >= 0)) {
          const int rc = executenlp_quad_merge(d, dk, *rowNonlinear, *rowQuadratic,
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
      } else if (dk == EXEC_KIND_DERIV && submode == EXEC_SUBMODE_FORWARD) {
        exec_deriv(d, e) += exec_deriv(d, e + 1);
      }
      exec_value(d, e) += exec_value(d, e + 1);
      executenlp_combine_counts(d, e, EP_SUM);
    }
  }

  if (ik == EXEC_INTERVAL_ON) {
    double lo = 0.0;
    double hi = 0.0;
    opm_interval_sum(&exec_lower(d, base), &exec_upper(d, base), k, &lo, &hi);
    exec_lower(d, base) = lo;
    exec_upper(d, base) = hi;
  }
  *top = base;
  return QVERR_OK;
}
