// Interpreter steps of the statistical, financial and special functions:
// the normal family, log-gamma, sign, floor, integer part and the random
// number (one operand), the present values, queueing, Poisson, inverse
// exponential, t and chi-square distributions and wrap (two operands), the
// three- and four-operand distributions and inverses, and the discrete
// inverse EP_MULTINV. Values and first derivatives come from the scalar
// kernels; the steps own the operand checks, the domain errors, the
// derivative submodes, the analysis of the row and the intervals.
#include <cmath>
#include <cstdint>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "executenlp.h"
#include "interval.h"
#include "opmath.h"
#include "opmath_dist.h"
#include "quorv.h"

namespace {

constexpr int32_t kMaxOperands = 4;
// The smallest operand count of EP_MULTINV: p and two pairs.
constexpr int32_t kMultinvMinCount = 5;

// A kernel behind one face: kind, operand values and directions in operator
// order, value and derivative out.
using Kernel = int (*)(int32_t kind, const double* x, const double* dx, double* v, double* dv);

// What a step computed at a point: the value, the forward derivative and
// one tape partial per operand.
struct Result {
  double value = 0.0;
  double forward = 0.0;
  double partials[kMaxOperands] = {0.0, 0.0, 0.0, 0.0};
};

// Calls the kernel as the kind wants it: once with the operands' derivatives
// as directions (forward submode), once per operand with a unit direction
// (tape submode), or for the value alone.
int call_kernel(const ExecContext* cx, int32_t t, int32_t n, Kernel f, Result* r) {
  InstructionData* d = cx->data;
  double x[kMaxOperands] = {0.0, 0.0, 0.0, 0.0};
  double dx[kMaxOperands] = {0.0, 0.0, 0.0, 0.0};
  for (int32_t k = 0; k < n; ++k) x[k] = exec_value(d, t + k);
  if (exec_forward(cx)) {
    for (int32_t k = 0; k < n; ++k) dx[k] = exec_deriv(d, t + k);
    return f(EXEC_KIND_DERIV, x, dx, &r->value, &r->forward);
  }
  if (exec_taped(cx)) {
    for (int32_t k = 0; k < n; ++k) {
      double unit[kMaxOperands] = {0.0, 0.0, 0.0, 0.0};
      unit[k] = 1.0;
      const int rc = f(EXEC_KIND_DERIV, x, unit, &r->value, &r->partials[k]);
      if (rc != 0) return rc;
    }
    return 0;
  }
  return f(cx->kind, x, dx, &r->value, nullptr);
}

// The forward derivative from the partials and the operands' derivatives.
double forward_from_partials(const ExecContext* cx, int32_t t, int32_t n, const double* p) {
  double s = 0.0;
  for (int32_t k = 0; k < n; ++k) s += p[k] * exec_deriv(cx->data, t + k);
  return s;
}

// Writes the value, the forward derivative or the tape record (one partial
// per operand) into entry t.
int write_result(ExecContext* cx, int32_t t, int32_t n, const Result& r) {
  InstructionData* d = cx->data;
  if (exec_forward(cx)) {
    exec_deriv(d, t) = r.forward;
  } else if (exec_taped(cx)) {
    for (int32_t k = 0; k < n; ++k) {
      const int rc = executenlp_tape_put(cx, r.partials[k], exec_tape_ref(d, t + k));
      if (rc != QVERR_OK) return rc;
    }
    const int rc = executenlp_tape_close(cx, n, t);
    if (rc != QVERR_OK) return rc;
  }
  exec_value(d, t) = r.value;
  return QVERR_OK;
}

// A counted domain error: value B, tape partials B, forward derivative
// `forward` (the caller's rule).
Result counted(const ExecContext* cx, double forward) {
  Result r;
  const double B = exec_large(cx);
  r.value = B;
  r.forward = forward;
  for (double& p : r.partials) p = B;
  return r;
}

// The operands' derivatives summed and times B: the forward derivative of
// a counted error of the three- and four-operand groups.
double summed_times_large(const ExecContext* cx, int32_t t, int32_t n) {
  if (!exec_forward(cx)) return 0.0;
  double s = 0.0;
  for (int32_t k = 0; k < n; ++k) s += exec_deriv(cx->data, t + k);
  return s * exec_large(cx);
}

void add_counts(InstructionData* d, int32_t t, int32_t n) {
  for (int32_t k = 1; k < n; ++k) exec_errors(d, t) += exec_errors(d, t + k);
}

// The analysis of an operator of n >= 2 operands at entries t .. t + n - 1:
// the further operands' chains merged into the first. Returns whether the
// result depends on a column (the step then ends); *rc carries a failure.
bool analysis_merge(ExecContext* cx, int32_t t, int32_t n, int32_t opcode, bool foldMarks,
                    int* rc) {
  InstructionData* d = cx->data;
  *rc = QVERR_OK;
  for (int32_t k = 1; k < n; ++k) {
    const int m = executenlp_merge_nonlinear(EXEC_KIND_ANALYSIS, &cx->rowNonlinear, &cx->stepFlag,
                                             &exec_linear(d, t), &exec_linear(d, t + k), d);
    if (m != QVERR_OK) {
      *rc = m == 1 ? QVERR_INTERNAL : m;
      return true;
    }
    exec_linear(d, t + k) = -1;
  }
  if (exec_linear(d, t) < 0) return false;
  if (cx->quadTracking != 0 && cx->rowQuadratic != 0) {
    cx->rowQuadratic = 0;
    executenlp_release_slot_chains(d->scratchInts[3].items, t + n - 1, &d->nodeFreeHead,
                                   d->chainNext.items, d->chainMark.items);
  }
  executenlp_add_unique(&d->opcodesInUse, opcode);
  exec_value(d, t) = 0.0;
  if (foldMarks)
    executenlp_fold_counts(d, t, n, opcode);
  else
    add_counts(d, t, n);
  return true;
}

// ---------------------------------------------------------------- kernels

int k_pel(int32_t kd, const double* x, const double* dx, double* v, double* dv) {
  return opm_pel(kd, &x[0], &x[1], &dx[0], &dx[1], v, dv);
}
int k_peb(int32_t kd, const double* x, const double* dx, double* v, double* dv) {
  return opm_peb(kd, &x[0], &x[1], &dx[0], &dx[1], v, dv);
}
int k_pps(int32_t kd, const double* x, const double* dx, double* v, double* dv) {
  double loss = 0.0, dloss = 0.0;
  return opm_pps_ppl(kd, &x[0], &x[1], &dx[0], &dx[1], v, &loss, dv, &dloss);
}
int k_ppl(int32_t kd, const double* x, const double* dx, double* v, double* dv) {
  double cdf = 0.0, dcdf = 0.0;
  return opm_pps_ppl(kd, &x[0], &x[1], &dx[0], &dx[1], &cdf, v, &dcdf, dv);
}
int k_expoinv(int32_t kd, const double* x, const double* dx, double* v, double* dv) {
  return opm_expoinv(kd, &x[0], &x[1], &dx[0], &dx[1], v, dv);
}
// The degrees of freedom come first in the operator, second in the kernel.
int k_ptd(int32_t kd, const double* x, const double* dx, double* v, double* dv) {
  return opm_ptd(kd, &x[1], &x[0], &dx[1], &dx[0], v, dv);
}
int k_pcx(int32_t kd, const double* x, const double* dx, double* v, double* dv) {
  return opm_pcx(kd, &x[1], &x[0], &dx[1], &dx[0], v, dv);
}
int k_pbn(int32_t kd, const double* x, const double* dx, double* v, double* dv) {
  return opm_pbn(kd, &x[0], &x[1], &x[2], &dx[0], &dx[1], &dx[2], v, dv);
}
int k_pfs(int32_t kd, const double* x, const double* dx, double* v, double* dv) {
  return opm_pfs(kd, &x[0], &x[1], &x[2], &dx[0], &dx[1], &dx[2], v, dv);
}
int k_pfd(int32_t kd, const double* x, const double* dx, double* v, double* dv) {
  return opm_pfd(kd, &x[0], &x[1], &x[2], &dx[0], &dx[1], &dx[2], v, dv);
}
int k_norminv(int32_t kd, const double* x, const double* dx, double* v, double* dv) {
  return opm_norminv(kd, &x[0], &x[1], &x[2], &dx[0], &dx[1], &dx[2], v, dv);
}
int k_unifinv(int32_t kd, const double* x, const double* dx, double* v, double* dv) {
  return opm_unifinv(kd, &x[0], &x[1], &x[2], &dx[0], &dx[1], &dx[2], v, dv);
}
int k_phg(int32_t kd, const double* x, const double* dx, double* v, double* dv) {
  return opm_phg(kd, &x[0], &x[1], &x[2], &x[3], &dx[0], &dx[1], &dx[2], &dx[3], v, dv);
}
int k_triainv(int32_t kd, const double* x, const double* dx, double* v, double* dv) {
  return opm_triainv(kd, &x[0], &x[1], &x[2], &x[3], &dx[0], &dx[1], &dx[2], &dx[3], v, dv);
}
int k_norminv_std(int32_t kd, const double* x, const double* dx, double* v, double* dv) {
  const double m = 0.0, sd = 1.0, dm = 0.0, dsd = 0.0;
  return opm_norminv(kd, &x[0], &m, &sd, &dx[0], &dm, &dsd, v, dv);
}

// ---------------------------------------------------------------- one operand

void unary_interval(ExecContext* cx, int32_t opcode, int32_t t, int* rc) {
  InstructionData* d = cx->data;
  double& lo = exec_lower(d, t);
  double& hi = exec_upper(d, t);
  const double a = lo;
  const double b = hi;
  const double B = exec_large(cx);
  switch (opcode) {
    case EP_PSN: opm_interval_psn(a, b, &lo, &hi); break;
    case EP_PSL: opm_interval_psl(a, b, &lo, &hi); break;
    case EP_NORMDENS: opm_interval_normdens(a, b, &lo, &hi); break;
    case EP_NORMSINV: opm_interval_normsinv(a, b, &lo, &hi); break;
    case EP_LGM: *rc = opm_interval_lgm(a, b, &lo, &hi, &d->linConstants); break;
    case EP_SIGN: opm_interval_sign(a, b, &lo, &hi); break;
    case EP_FLOOR: opm_interval_floor(a, b, &lo, &hi); break;
    case EP_INT: opm_interval_int(a, b, &lo, &hi); break;
    default:
      lo = -B;
      hi = B;
      break;
  }
}

// The value and partial of a one-operand function at x; *code stops the
// evaluation when not 0, *error marks a counted domain error.
double unary_value(ExecContext* cx, int32_t opcode, double x, double dx, double* partial,
                   bool* error, int* code) {
  InstructionData* d = cx->data;
  const double B = exec_large(cx);
  *code = 0;
  *error = false;
  *partial = 1.0;
  double v = 0.0;
  switch (opcode) {
    case EP_PSN:
    case EP_PSL:
    case EP_NORMDENS: {
      double cdf = 0.0, dens = 0.0, loss = 0.0;
      *code = opm_normal_cdf(x, &cdf, &dens, &loss);
      if (opcode == EP_PSN) {
        v = cdf;
        *partial = dens;
      } else if (opcode == EP_PSL) {
        v = loss;
        *partial = cdf - 1.0;
      } else {
        v = dens;
        *partial = -std::fmax(-8.0, std::fmin(8.0, x)) * dens;
      }
      break;
    }
    case EP_NORMSINV:
      if (x >= 0.0 && x <= 1.0) {
        const double one = 1.0;
        *code = k_norminv_std(EXEC_KIND_DERIV, &x, &one, &v, partial);
      } else {
        *error = true;
      }
      break;
    case EP_LGM: {
      double g = 0.0;
      const int rc = opm_lgm(EXEC_KIND_DERIV, x, dx, &v, &g, &d->linConstants);
      if (rc == DOMAIN_ERROR) {
        *error = true;
      } else {
        *code = rc;
        *partial = g;  // along dx: the caller passes dx = 1 or the derivative
      }
      break;
    }
    case EP_SIGN:
      v = x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : (x == 0.0 ? 0.0 : 1.0));
      break;
    case EP_FLOOR:
    case EP_INT:
      opm_floor_tol(&x, &d->linConstants, &v, partial);
      if (opcode == EP_INT && x < 0.0) v -= 1.0;
      break;
    case EP_RAND: {
      double seed = x;
      opm_rand(cx->kind, &seed, &v);
      *partial = 0.0;
      break;
    }
    default:
      break;
  }
  if (*error) {
    v = B;
    *partial = B;
  }
  return v;
}

int unary_step(ExecContext* cx, int32_t opcode) {
  if (cx->top < 0) return QVERR_INSTRUCT_SYNTAX;
  const int32_t t = cx->top;
  InstructionData* d = cx->data;
  if (cx->kind == EXEC_KIND_ANALYSIS && executenlp_nonlinear_unary(cx, t, opcode)) return QVERR_OK;

  if (cx->kind >= EXEC_KIND_ANALYSIS) {
    const double x = exec_value(d, t);
    // The log-gamma kernel gives its derivative along the direction: the
    // operand's derivative (forward) or 1 (tape).
    const double dir = exec_forward(cx) ? exec_deriv(d, t) : 1.0;
    double partial = 0.0;
    bool error = false;
    int code = 0;
    double v = unary_value(cx, opcode, x, dir, &partial, &error, &code);
    if (code != 0) return code;
    if (exec_forward(cx)) {
      exec_deriv(d, t) = opcode == EP_LGM && !error ? partial : exec_deriv(d, t) * partial;
    } else if (exec_taped(cx)) {
      const int rc = executenlp_tape_put(cx, partial, exec_tape_ref(d, t));
      if (rc != QVERR_OK) return rc;
      const int rc2 = executenlp_tape_close(cx, 1, t);
      if (rc2 != QVERR_OK) return rc2;
    }
    if (error) exec_errors(d, t) += 1;
    // The normal family cannot be negative: a value below the zero
    // tolerance is the polynomial's error, set to 0 and counted.
    const bool normal = opcode == EP_PSN || opcode == EP_PSL || opcode == EP_NORMDENS;
    if (normal && v <= -exec_zero_tol(cx)) {
      v = 0.0;
      exec_errors(d, t) += 1;
    }
    exec_value(d, t) = v;
  }
  if (exec_with_interval(cx)) {
    int rc = 0;
    unary_interval(cx, opcode, t, &rc);
    if (rc != 0) return rc;
  }
  return QVERR_OK;
}

// ---------------------------------------------------------------- two operands

// Present value of an annuity (EP_FPA) or a lump sum (EP_FPL) with its
// partials on the rate and the periods; at a rate of 0 (or 0 periods) the
// partials are the finite limits.
Result present_value(int32_t opcode, double r, double n) {
  Result out;
  if (opcode == EP_FPA) {
    if (r == 0.0) {
      out.value = n;
      out.partials[0] = -n * (n + 1.0) / 2.0;
      out.partials[1] = 1.0;
    } else {
      const double q = std::pow(1.0 + r, -n);
      out.value = (1.0 - q) / r;
      out.partials[0] = -(1.0 - q) / (r * r) + n * std::pow(1.0 + r, -n - 1.0) / r;
      out.partials[1] = std::log(1.0 + r) * q / r;
    }
  } else if (r == 0.0 || n == 0.0) {
    out.value = 1.0;
    out.partials[0] = -n;
    out.partials[1] = -std::log(1.0 + r);
  } else {
    const double q = std::pow(1.0 + r, -n);
    out.value = q;
    out.partials[0] = -n * std::pow(1.0 + r, -n - 1.0);
    out.partials[1] = -std::log(1.0 + r) * q;
  }
  return out;
}

Kernel binary_kernel(int32_t opcode) {
  switch (opcode) {
    case EP_PEL: return k_pel;
    case EP_PEB: return k_peb;
    case EP_PPS: return k_pps;
    case EP_PPL: return k_ppl;
    case EP_EXPOINV: return k_expoinv;
    case EP_PTD: return k_ptd;
    case EP_PCX: return k_pcx;
    default: return nullptr;
  }
}

void binary_interval(ExecContext* cx, int32_t opcode, int32_t t) {
  InstructionData* d = cx->data;
  double& lo = exec_lower(d, t);
  double& hi = exec_upper(d, t);
  const double a = lo, b = hi;
  const double g = exec_lower(d, t + 1), h = exec_upper(d, t + 1);
  switch (opcode) {
    case EP_PEB: opm_interval_peb(a, b, g, h, &lo, &hi); break;
    case EP_PEL: opm_interval_pel(a, b, g, h, &lo, &hi); break;
    case EP_PPS: opm_interval_pps(a, b, g, h, &lo, &hi); break;
    case EP_FPA: opm_interval_fpa(a, b, g, h, &lo, &hi); break;
    case EP_FPL: opm_interval_fpl(a, b, g, h, &lo, &hi); break;
    case EP_WRAP: opm_interval_wrap(a, b, g, h, &lo, &hi); break;
    default:
      lo = -exec_large(cx);
      hi = exec_large(cx);
      break;
  }
}

// EP_FPA, EP_FPL, EP_PEL, EP_PEB, EP_PPS, EP_PPL, EP_EXPOINV at entries t,
// t + 1.
int money_queue_step(ExecContext* cx, int32_t opcode, int32_t t) {
  InstructionData* d = cx->data;
  if (exec_with_interval(cx)) binary_interval(cx, opcode, t);
  if (cx->kind < EXEC_KIND_ANALYSIS) return QVERR_OK;
  const double a = exec_value(d, t);
  const double b = exec_value(d, t + 1);
  const double B = exec_large(cx);
  Result r;
  bool error = false;
  if (a < 0.0 || b < 0.0) {
    error = true;
  } else if (opcode == EP_FPA || opcode == EP_FPL) {
    r = present_value(opcode, a, b);
    if (exec_forward(cx)) r.forward = forward_from_partials(cx, t, 2, r.partials);
  } else {
    const int rc = call_kernel(cx, t, 2, binary_kernel(opcode), &r);
    if (rc == DOMAIN_ERROR && opcode == EP_EXPOINV) {
      error = true;
    } else if (rc != 0) {
      exec_errors(d, t) += 1;
      return opcode == EP_PEL ? rc : DOMAIN_ERROR;
    }
  }
  if (!error && opcode != EP_EXPOINV && r.value <= -exec_zero_tol(cx)) error = true;
  if (error) {
    r = counted(cx, B);
    const int rc = write_result(cx, t, 2, r);
    if (rc != QVERR_OK) return rc;
    executenlp_fold_counts(d, t, 2, opcode);
    exec_errors(d, t) += 1;
    return QVERR_OK;
  }
  const int rc = write_result(cx, t, 2, r);
  if (rc != QVERR_OK) return rc;
  add_counts(d, t, 2);
  return QVERR_OK;
}

// EP_PTD and EP_PCX: degrees of freedom v at t, the point at t + 1.
int t_chi_step(ExecContext* cx, int32_t opcode, int32_t t) {
  InstructionData* d = cx->data;
  if (exec_with_interval(cx)) binary_interval(cx, opcode, t);
  if (cx->kind < EXEC_KIND_ANALYSIS) return QVERR_OK;
  const double v = exec_value(d, t);
  const double x = exec_value(d, t + 1);
  const double B = exec_large(cx);
  if (opcode == EP_PCX && (v < 0.0 || x < 0.0)) return DOMAIN_ERROR;
  Result r;
  bool error = v < 0.0;
  if (!error) {
    const int rc = call_kernel(cx, t, 2, binary_kernel(opcode), &r);
    if (rc == DOMAIN_ERROR) {
      error = true;
    } else if (rc != 0) {
      return rc;
    }
  }
  if (!error && r.value <= -exec_zero_tol(cx)) error = true;
  if (error) r = counted(cx, B);
  const int rc = write_result(cx, t, 2, r);
  if (rc != QVERR_OK) return rc;
  if (error) {
    executenlp_fold_counts(d, t, 2, opcode);
    exec_errors(d, t) += 1;
  } else {
    add_counts(d, t, 2);
  }
  return QVERR_OK;
}

// EP_WRAP: x - n * trunc((x - 1) / n).
int wrap_step(ExecContext* cx, int32_t t) {
  InstructionData* d = cx->data;
  if (cx->kind >= EXEC_KIND_ANALYSIS) {
    const double x = exec_value(d, t);
    const double n = exec_value(d, t + 1);
    const bool error = std::fabs(n) < exec_zero_tol(cx);
    Result r;
    if (error) {
      r = counted(cx, exec_large(cx));
    } else {
      const double k = std::trunc((x - 1.0) / n);
      r.value = x - n * k;
      r.partials[0] = 1.0;
      r.partials[1] = -k;
      if (exec_forward(cx)) r.forward = forward_from_partials(cx, t, 2, r.partials);
    }
    const int rc = write_result(cx, t, 2, r);
    if (rc != QVERR_OK) return rc;
    executenlp_fold_counts(d, t, 2, EP_WRAP);
    if (error) exec_errors(d, t) += 1;
  }
  if (exec_with_interval(cx)) binary_interval(cx, EP_WRAP, t);
  return QVERR_OK;
}

int binary_step(ExecContext* cx, int32_t opcode) {
  if (cx->top < 1) return QVERR_INSTRUCT_SYNTAX;
  const int32_t t = --cx->top;
  if (cx->kind == EXEC_KIND_ANALYSIS) {
    int rc = QVERR_OK;
    if (analysis_merge(cx, t, 2, opcode, opcode == EP_WRAP, &rc)) return rc;
  }
  if (opcode == EP_WRAP) return wrap_step(cx, t);
  if (opcode == EP_PTD || opcode == EP_PCX) return t_chi_step(cx, opcode, t);
  return money_queue_step(cx, opcode, t);
}

// ---------------------------------------------------------------- three, four operands

// The operand test before the kernel: 0 to go on, 1 for a counted error,
// 2 to stop with 11.
int group_test(int32_t opcode, const double* x) {
  switch (opcode) {
    case EP_PBN: return (x[0] < 0.0 || x[1] < 0.0) ? 2 : 0;
    case EP_PFS: return (x[0] >= 0.0 && x[1] >= 1.0 && x[2] >= 0.0) ? 0 : 1;
    case EP_PFD: return (x[0] < 1.0 || x[1] < 1.0) ? 1 : 0;
    case EP_NORMINV: return (x[0] < 0.0 || x[0] > 1.0 || x[2] < 0.0) ? 1 : 0;
    case EP_PHG:
      if (x[0] < 0.0 || x[1] < 1.0 || x[2] < 0.0) return 2;
      // A population below one item, or more good items or a larger sample
      // than the population, has no distribution (and would make the term
      // sweeps run over the whole 32-bit range).
      return (x[0] < 1.0 || x[1] > x[0] || x[2] > x[0]) ? 1 : 0;
    default: return 0;
  }
}

int group_step(ExecContext* cx, int32_t opcode) {
  const int32_t n = (opcode == EP_PHG || opcode == EP_TRIAINV) ? 4 : 3;
  if (cx->top < n - 1) return QVERR_INSTRUCT_SYNTAX;
  const int32_t t = cx->top - n + 1;
  cx->top = t;
  InstructionData* d = cx->data;
  if (cx->kind == EXEC_KIND_ANALYSIS) {
    int rc = QVERR_OK;
    if (analysis_merge(cx, t, n, opcode, true, &rc)) return rc;
  }
  if (cx->kind >= EXEC_KIND_ANALYSIS) {
    double x[kMaxOperands] = {0.0, 0.0, 0.0, 0.0};
    for (int32_t k = 0; k < n; ++k) x[k] = exec_value(d, t + k);
    const int test = group_test(opcode, x);
    if (test == 2) return DOMAIN_ERROR;
    Kernel f = nullptr;
    switch (opcode) {
      case EP_PBN: f = k_pbn; break;
      case EP_PFS: f = k_pfs; break;
      case EP_PFD: f = k_pfd; break;
      case EP_NORMINV: f = k_norminv; break;
      case EP_UNIFINV: f = k_unifinv; break;
      case EP_PHG: f = k_phg; break;
      default: f = k_triainv; break;
    }
    Result r;
    bool error = test == 1;
    if (!error) {
      const int rc = call_kernel(cx, t, n, f, &r);
      const bool stopsOn11 = opcode == EP_PBN || opcode == EP_PFS;
      if (rc == DOMAIN_ERROR && !stopsOn11) {
        error = true;
      } else if (rc != 0) {
        return rc;
      }
    }
    if (error) r = counted(cx, summed_times_large(cx, t, n));
    const int rc = write_result(cx, t, n, r);
    if (rc != QVERR_OK) return rc;
    executenlp_fold_counts(d, t, n, opcode);
    if (error) exec_errors(d, t) += 1;
  }
  if (exec_with_interval(cx)) {
    exec_lower(d, t) = -exec_large(cx);
    exec_upper(d, t) = exec_large(cx);
  }
  return QVERR_OK;
}

// ---------------------------------------------------------------- EP_MULTINV

// Folds the error count and string mark of entry `from` into entry t.
void fold_one(InstructionData* d, int32_t t, int32_t from) {
  exec_errors(d, t) += exec_errors(d, from);
  const int32_t a = exec_string(d, t);
  const int32_t s = exec_string(d, from);
  exec_string(d, t) = (a < 0 || s < 0) ? -1 : loadnlp_string_operand_rule(a, s, EP_MULTINV);
}

int multinv_step(ExecContext* cx) {
  if (!exec_has_operand(cx)) return QVERR_INSTRUCT_SYNTAX;
  const int32_t m2 = cx->buffer->words[++cx->ip];
  if (m2 < kMultinvMinCount || m2 % 2 == 0 || cx->top < m2 - 1) return QVERR_INSTRUCT_SYNTAX;
  const int32_t b = cx->top - m2 + 1;
  InstructionData* d = cx->data;
  if (cx->kind == EXEC_KIND_ANALYSIS) {
    for (int32_t k = 0; k < m2; ++k)
      if (exec_linear(d, b + k) >= 0) return executenlp_nonlinear_operands(cx, b, m2, EP_MULTINV);
  }
  const int32_t m = (m2 - 1) / 2;
  if (cx->kind >= EXEC_KIND_ANALYSIS) {
    const double p = exec_value(d, b);
    auto P = [&](int32_t j) { return exec_value(d, b + 1 + j); };
    auto X = [&](int32_t j) { return exec_value(d, b + 1 + m + j); };
    double value = 0.0;
    double slope = 0.0;
    const bool error = p < 0.0 || p > 1.0;
    int32_t chosen = 0;
    if (error) {
      value = exec_large(cx);
      slope = exec_large(cx);
    } else if (p == 0.0) {
      value = X(0);
      slope = (X(1) - X(0)) / P(1);
    } else {
      double cum = 0.0;
      for (int32_t j = 0; j < m; ++j) {
        cum += P(j);
        value = X(j);
        slope = j == 0 ? (X(1) - X(0)) / P(1) : (X(j) - X(j - 1)) / P(j);
        chosen = j;
        if (cum >= p) break;
      }
    }
    if (exec_forward(cx)) {
      exec_deriv(d, b) = exec_deriv(d, b) * slope;
    } else if (exec_taped(cx)) {
      for (int32_t k = 0; k < m2; ++k) {
        const int rc = executenlp_tape_put(cx, k == 0 ? slope : 0.0, exec_tape_ref(d, b + k));
        if (rc != QVERR_OK) return rc;
      }
      const int rc = executenlp_tape_close(cx, m2, b);
      if (rc != QVERR_OK) return rc;
    }
    exec_value(d, b) = value;
    if (error) {
      // Only p's count, raised by one; every operand's string mark.
      const int32_t own = exec_errors(d, b) + 1;
      for (int32_t k = 1; k < m2; ++k) fold_one(d, b, b + k);
      exec_errors(d, b) = own;
    } else {
      for (int32_t j = 0; j <= chosen; ++j) fold_one(d, b, b + 1 + j);
      fold_one(d, b, b + 1 + m + chosen);
    }
  }
  if (exec_with_interval(cx)) {
    exec_lower(d, b) = -exec_large(cx);
    exec_upper(d, b) = exec_large(cx);
  }
  cx->top = b;
  return QVERR_OK;
}

}  // namespace

int executenlp_stat_step(ExecContext* cx, int32_t opcode) {
  switch (opcode) {
    case EP_PSN:
    case EP_PSL:
    case EP_NORMDENS:
    case EP_NORMSINV:
    case EP_LGM:
    case EP_SIGN:
    case EP_FLOOR:
    case EP_INT:
    case EP_RAND:
      return unary_step(cx, opcode);
    case EP_FPA:
    case EP_FPL:
    case EP_PEL:
    case EP_PEB:
    case EP_PPS:
    case EP_PPL:
    case EP_EXPOINV:
    case EP_PTD:
    case EP_PCX:
    case EP_WRAP:
      return binary_step(cx, opcode);
    case EP_MULTINV:
      return multinv_step(cx);
    default:
      return group_step(cx, opcode);
  }
}
