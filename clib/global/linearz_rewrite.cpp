// Load-time row rewriting: linearz_rewrite_row_list, linearz_rewrite_prescan,
// linearz_rewrite_row and linearz_proportional_lists.
#include "linearz_rewrite.h"

#include <algorithm>
#include <cmath>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "clib/global/gop_tol.h"
#include "convexr_compare.h"
#include "clib/nlp/executenlp.h"
#include "clib/nlp/instr_data.h"
#include "linearz_build.h"
#include "linearz_compact.h"
#include "linearz_expr.h"
#include "linearz_predicates.h"
#include "clib/base/nlp_params.h"
#include "quorv.h"

namespace {

// Models of at most this many variables pre-scan every row under L = 0.
constexpr int32_t kSmallModelVariables = 13;
// Row flag bit that asks for the pre-scan.
constexpr int32_t kFlagPrescan = 2;
// A variable narrower than this (scaled) is fixed.
constexpr double kFixedWidth = 2.220446049250313e-15;
constexpr int kModeValue = 1;
constexpr int kModeInterval = 3;
constexpr double kDefaultFltTol = 1e-10;

struct Params {
  int32_t L = 0;
  int32_t K = 0;
  int32_t R = 0;
  int32_t S = 0;
  double T = kDefaultFltTol;
  double T2 = kDefaultFltTol;
  bool active = false;  // the global optimizer works on the model
};

Params read_params(const QuorvModel* model) {
  Params p;
  if (model->NLPPam != nullptr) {
    p.L = model->NLPPam->NLP_LINEARZ;
    p.K = model->NLPPam->NLP_CONVEXRELAX;
    p.R = model->NLPPam->NLP_CR_ALG_REFORM;
  }
  double feasTol = model->NLPPam != nullptr ? model->NLPPam->NLP_FEASTOL : kDefaultFltTol;
  if (model->GOPPam != nullptr) {
    p.T = model->GOPPam->fltTol;
    p.S = model->GOPPam->suboutMode;
    p.active = model->GOPPam->in_gop == 1;
  }
  p.T2 = std::min(feasTol, 1.1 * p.T);
  return p;
}

bool fixes_strings(const Params& p) { return p.K == 1 || p.K < 0; }

double scaled_width(const VariableTable* v, int32_t j, double T) {
  return gopbbman_scaled_diff(2, v->upper[j], v->lower[j], T);
}

bool is_comparison(int32_t op) { return op >= EP_EQUAL && op <= EP_GTHAN; }

int32_t complement(int32_t op) {
  switch (op) {
    case EP_LTHAN: return EP_GTOREQ;
    case EP_GTOREQ: return EP_LTHAN;
    case EP_GTHAN: return EP_LTOREQ;
    case EP_LTOREQ: return EP_GTHAN;
    case EP_EQUAL: return EP_NOT_EQUAL;
    default: return EP_EQUAL;
  }
}

bool lone_zero(const QuorvModel* m, const int32_t* w, int32_t from, int32_t to) {
  return to - from == 2 && w[from] == EP_PUSH_NUM && linearz_model_operand_value(m, w[from + 1]) == 0.0;
}

// x x LOG MULT or x LOG x MULT around the logarithm at p (words [start, end)).
bool x_log_x(const int32_t* w, int32_t start, int32_t end, int32_t p) {
  if (p - 4 >= start && p + 1 < end && w[p - 4] == EP_PUSH_VAR && w[p - 2] == EP_PUSH_VAR &&
      w[p - 3] == w[p - 1] && w[p + 1] == EP_MULTIPLY)
    return true;
  return p - 2 >= start && p + 3 < end && w[p - 2] == EP_PUSH_VAR && w[p + 1] == EP_PUSH_VAR &&
         w[p - 1] == w[p + 2] && w[p + 3] == EP_MULTIPLY;
}

bool unknown_word(int32_t op) { return !instr_is_opcode(op); }

// Evaluates words [from, to) of the buffer: mode 1 value or mode 3 interval
// at the start values; the lists-loaded flag is set for the call.
int evaluate(QuorvModel* m, int32_t which, int mode, int32_t from, int32_t to, double* value,
             double* lo, double* hi) {
  VariableTable* v = &m->instr->variables;
  const int32_t loaded = m->instrLoaded;
  m->instrLoaded = 1;
  const int rc = QVexecuteInstruct(m, mode, which, -1, 0, from, to, v->start,
                                   mode == kModeInterval ? v->lower : nullptr,
                                   mode == kModeInterval ? v->upper : nullptr, value, nullptr, lo,
                                   hi);
  m->instrLoaded = loaded;
  return rc;
}

// The rewriting walk over one row, writing into the buffer.
class Rewriter {
 public:
  Rewriter(QuorvModel* m, int32_t which, const int32_t* w, LinearzRewriteWork* work)
      : m_(m), d_(m->instr), which_(which), w_(w), work_(work),
        b_(which == 0 ? &m->instr->objective : &m->instr->constraints), p_(read_params(m)) {}

  int run(int32_t start, int32_t end);

 private:
  int put(int32_t word) { return linearz_push_word(b_, word); }
  int put2(int32_t a, int32_t b) {
    const int rc = put(a);
    return rc == QVERR_OK ? put(b) : rc;
  }
  int put_new_number(double value) {
    const int rc = linearz_number_operand(&d_->numbers, value, nullptr);
    return rc == QVERR_OK ? put2(EP_PUSH_NUM, d_->numbers.count - 1) : rc;
  }
  int put_number(double value) {
    int32_t op = 0;
    const int rc = linearz_number_operand(&d_->numbers, value, &op);
    return rc == QVERR_OK ? put2(EP_PUSH_NUM, op) : rc;
  }
  int32_t top() const { return static_cast<int32_t>(work_->dest.size()) - 1; }
  int32_t dest_end(int32_t i) const {
    return i < top() ? work_->dest[i + 1] : b_->wordCount;
  }
  void push(int32_t src, int32_t flag, int32_t dest) {
    work_->source.push_back(src);
    work_->flag.push_back(flag);
    work_->dest.push_back(dest);
  }
  // k operands become one with the largest flag (or `flag` when given).
  void merge(int32_t k, int32_t src, int32_t flag = -1) {
    const int32_t first = top() - k + 1;
    int32_t f = 0;
    int32_t d = b_->wordCount;
    if (k > 0) {
      for (int32_t i = first; i <= top(); ++i) f = std::max(f, work_->flag[i]);
      d = work_->dest[first];
      src = work_->source[first];
    }
    work_->source.resize(first);
    work_->flag.resize(first);
    work_->dest.resize(first);
    push(src, flag >= 0 ? flag : f, d);
  }
  // Saves the written words of the top k operands; *offsets gets each
  // operand's start in the scratch list (k + 1 entries) and the words are
  // taken back from the buffer.
  void save(int32_t k, std::vector<int32_t>* offsets) {
    const int32_t first = top() - k + 1;
    work_->scratch.assign(b_->words + work_->dest[first], b_->words + b_->wordCount);
    offsets->clear();
    for (int32_t i = first; i <= top(); ++i) offsets->push_back(work_->dest[i] - work_->dest[first]);
    offsets->push_back(static_cast<int32_t>(work_->scratch.size()));
    b_->wordCount = work_->dest[first];
  }
  int put_saved(const std::vector<int32_t>& offsets, int32_t i) {
    for (int32_t k = offsets[i]; k < offsets[i + 1]; ++k) {
      const int rc = put(work_->scratch[k]);
      if (rc != QVERR_OK) return rc;
    }
    return QVERR_OK;
  }
  bool has_variable(int32_t from, int32_t to) const {
    for (int32_t i = from; i < to;) {
      if (b_->words[i] == EP_PUSH_VAR || b_->words[i] == EP_VPUSH_VAR) return true;
      i += linearz_instruction_size(b_->words, i);
    }
    return false;
  }
  int copy(int32_t p) {
    const int32_t size = linearz_instruction_size(w_, p);
    for (int32_t i = 0; i < size; ++i) {
      const int rc = put(w_[p + i]);
      if (rc != QVERR_OK) return rc;
    }
    return QVERR_OK;
  }
  int binary(int32_t op, int32_t p);
  // True when the written operand from `from` on is 0 or 1 at every point.
  bool truth_valued(int32_t from) const {
    const int32_t* w = b_->words;
    const int32_t to = b_->wordCount;
    if (to - from == 2 && w[from] == EP_PUSH_VAR) return d_->variables.types[w[from + 1]] == 'B';
    if (to <= from) return false;
    const int32_t last = w[to - 1];
    const bool counted = to - from >= 2 && (w[to - 2] == EP_VAND || w[to - 2] == EP_VOR);
    return is_comparison(last) || last == EP_AND || last == EP_OR || last == EP_NOT || counted;
  }
  int table(int32_t op, int32_t p);

  QuorvModel* m_;
  InstructionData* d_;
  int32_t which_;
  const int32_t* w_;
  LinearzRewriteWork* work_;
  CodeBuffer* b_;
  Params p_;
};

int Rewriter::binary(int32_t op, int32_t p) {
  const int32_t t = top();
  const int32_t as = work_->dest[t - 1];
  const int32_t bs = work_->dest[t];
  const int32_t be = b_->wordCount;
  const bool algebra = p_.K >= 1;
  std::vector<int32_t> offsets;
  if (op == EP_PLUS || op == EP_MINUS) {
    if (lone_zero(m_, b_->words, bs, be)) {
      b_->wordCount = bs;
      merge(2, p);
      return QVERR_OK;
    }
    if (lone_zero(m_, b_->words, as, bs)) {
      save(2, &offsets);
      int rc = put_saved(offsets, 1);
      if (rc == QVERR_OK && op == EP_MINUS) rc = put2(EP_PUSH_NUM, INSTR_NUM_MINUS_ONE);
      if (rc == QVERR_OK && op == EP_MINUS) rc = put(EP_MULTIPLY);
      merge(2, p);
      return rc;
    }
  }
  if (algebra && op == EP_DIVIDE && has_variable(as, bs) && !has_variable(bs, be)) {
    double v = 0.0;
    int rc = evaluate(m_, which_, kModeValue, bs, be, &v, nullptr, nullptr);
    if (rc != QVERR_OK) return rc;
    // A divisor of 0 keeps the division and with it its domain error.
    if (v != 0.0) {
      b_->wordCount = bs;
      rc = put_number(1.0 / v);
      if (rc == QVERR_OK) rc = put(EP_MULTIPLY);
      merge(2, p);
      return rc;
    }
  }
  if (algebra && op == EP_MULTIPLY) {
    const int32_t la = bs - as;
    const int32_t lb = be - bs;
    // x log x.
    const int32_t* w = b_->words;
    if (la == 2 && lb == 3 && w[as] == EP_PUSH_VAR && w[bs] == EP_PUSH_VAR &&
        w[as + 1] == w[bs + 1] && (w[bs + 2] == EP_LOG || w[bs + 2] == EP_LN)) {
      const int32_t fused = w[bs + 2] == EP_LOG ? EP_LOGX : EP_LNX;
      b_->wordCount = bs;
      const int rc = put(fused);
      merge(2, p);
      return rc;
    }
    if (lb == 2 && la == 3 && w[as] == EP_PUSH_VAR && w[bs] == EP_PUSH_VAR &&
        w[as + 1] == w[bs + 1] && (w[as + 2] == EP_LOG || w[as + 2] == EP_LN)) {
      const int32_t fused = w[as + 2] == EP_LOG ? EP_LOGX : EP_LNX;
      b_->wordCount = as + 2;
      const int rc = put(fused);
      merge(2, p);
      return rc;
    }
    if (la >= 5 && lb >= 5) {
      if (convexr_same_expression(&d_->numbers, &d_->linConstants, &d_->strings, w, w, bs, be, as,
                                  bs) != 0) {
        b_->wordCount = bs;
        const int rc = put(EP_SQR);
        merge(2, p);
        return rc;
      }
      double r = 0.0;
      if (linearz_proportional_lists(m_, w, w, as, bs, bs, be, &r) == 1) {
        int rc = QVERR_OK;
        if (r == 0.0) {
          b_->wordCount = as;
          rc = put2(EP_PUSH_NUM, INSTR_NUM_ZERO);
          merge(2, p, 0);
          return rc;
        }
        b_->wordCount = bs;
        rc = put(EP_SQR);
        if (rc == QVERR_OK && r == -1.0) rc = put(EP_NEGATE);
        if (rc == QVERR_OK && r != 1.0 && r != -1.0) rc = put_number(r);
        if (rc == QVERR_OK && r != 1.0 && r != -1.0) rc = put(EP_MULTIPLY);
        merge(2, p);
        return rc;
      }
    }
  }
  if (algebra && op == EP_ATAN2) {
    // atan(b / a) + pi sign(b) (1 - sign(a)) / 2 holds only where a is not
    // 0; written only when the bounds prove a > 0.
    double v = 0.0;
    double lo = 0.0;
    double hi = 0.0;
    if (evaluate(m_, which_, kModeInterval, as, bs, &v, &lo, &hi) == QVERR_OK && lo > 0.0) {
      save(2, &offsets);
      int rc = put_saved(offsets, 1);
      if (rc == QVERR_OK) rc = put_saved(offsets, 0);
      for (int32_t word : {EP_DIVIDE, EP_ATAN, EP_PI}) if (rc == QVERR_OK) rc = put(word);
      if (rc == QVERR_OK) rc = put_saved(offsets, 1);
      for (int32_t word : {EP_SIGN, EP_MULTIPLY, EP_PUSH_NUM, INSTR_NUM_ONE})
        if (rc == QVERR_OK) rc = put(word);
      if (rc == QVERR_OK) rc = put_saved(offsets, 0);
      for (int32_t word : {EP_SIGN, EP_MINUS, EP_MULTIPLY, EP_PUSH_NUM, INSTR_NUM_ONE, EP_PUSH_NUM,
                           INSTR_NUM_ONE, EP_PLUS, EP_DIVIDE, EP_PLUS})
        if (rc == QVERR_OK) rc = put(word);
      merge(2, p);
      return rc;
    }
  }
  if (algebra && op == EP_LOGB) {
    int rc = QVERR_OK;
    save(2, &offsets);
    rc = put_saved(offsets, 0);
    if (rc == QVERR_OK) rc = put(EP_LOG);
    if (rc == QVERR_OK) rc = put_saved(offsets, 1);
    if (rc == QVERR_OK) rc = put(EP_LOG);
    if (rc == QVERR_OK) rc = put(EP_DIVIDE);
    merge(2, p);
    return rc;
  }
  if (algebra && op == EP_TRUNC) {
    const int32_t* w = b_->words;
    int rc = QVERR_OK;
    bool alone = false;
    if (bs - as == 2 && w[as] == EP_PUSH_VAR &&
        (d_->variables.types[w[as + 1]] == 'B' || d_->variables.types[w[as + 1]] == 'I') &&
        !has_variable(bs, be)) {
      // An integer truncated to d >= 0 decimals stays as it is.
      double digits = -1.0;
      rc = evaluate(m_, which_, kModeValue, bs, be, &digits, nullptr, nullptr);
      if (rc != QVERR_OK) return rc;
      alone = digits >= 0.0;
    }
    save(2, &offsets);
    rc = put_saved(offsets, 0);
    if (!alone) {
      int32_t ten = 0;
      rc = rc == QVERR_OK ? linearz_number_operand(&d_->numbers, 10.0, &ten) : rc;
      for (int part = 0; part < 2 && rc == QVERR_OK; ++part) {
        rc = put2(EP_PUSH_NUM, ten);
        if (rc == QVERR_OK) rc = put_saved(offsets, 1);
        if (rc == QVERR_OK) rc = put(EP_FLOOR);
        if (rc == QVERR_OK) rc = put(EP_POWER);
        if (rc == QVERR_OK) rc = put(part == 0 ? EP_MULTIPLY : EP_DIVIDE);
        if (rc == QVERR_OK && part == 0) rc = put(EP_FLOOR);
      }
    }
    merge(2, p);
    return rc;
  }
  const int rc = put(op);
  merge(2, p);
  return rc;
}

int Rewriter::table(int32_t op, int32_t p) {
  std::vector<int32_t> off;
  int rc = QVERR_OK;
  if (op == EP_VMULT) {
    const int32_t n = w_[p + 1];
    if (n < 1 || top() + 1 < n) return QVERR_INSTRUCT_SYNTAX;
    // The operands already stand in order: join them.
    for (int32_t i = 1; i < n && rc == QVERR_OK; ++i) rc = put(EP_MULTIPLY);
    merge(n, p);
    return rc;
  }
  if (op == EP_SUMPROD) {
    const int32_t n = w_[p + 1];
    const int32_t mm = w_[p + 2];
    if (n < 1 || mm < 1 || top() + 1 < n * mm) return QVERR_INSTRUCT_SYNTAX;
    save(n * mm, &off);
    for (int32_t k = 0; k < n && rc == QVERR_OK; ++k)
      for (int32_t j = 0; j < mm && rc == QVERR_OK; ++j) {
        rc = put_saved(off, k + j * n);
        if (rc == QVERR_OK && j > 0) rc = put(EP_MULTIPLY);
      }
    if (rc == QVERR_OK) rc = put2(EP_SUM, n);
    merge(n * mm, p);
    return rc;
  }
  const int32_t n = w_[p + 1];
  if (n < 1 || top() + 1 < 2 * n + 1) return QVERR_INSTRUCT_SYNTAX;
  const int32_t flagFirst = top() - 2 * n;
  const bool variableKey = work_->flag[flagFirst] != 0;
  save(2 * n + 1, &off);
  // Operand 0 the key, 1 .. n the table's keys, n + 1 .. 2n the values.
  if (op == EP_SUMIF) {
    for (int32_t i = 1; i <= n && rc == QVERR_OK; ++i) {
      rc = put_saved(off, i);
      if (rc == QVERR_OK) rc = put_saved(off, 0);
      if (rc == QVERR_OK) rc = put(EP_EQUAL);
      if (rc == QVERR_OK) rc = put_saved(off, n + i);
      if (rc == QVERR_OK) rc = put(EP_MULTIPLY);
    }
    if (rc == QVERR_OK) rc = put2(EP_SUM, n);
  } else if (w_[p + 2] == 0) {
    // Exact match: the first matching key wins, no match gives 1e30. Over
    // a variable key with two or more keys the no-match case is decided once
    // at the top (IF(VOR(key = c(i)), chain, 1e30)) and the chain ends with
    // the last value: a 1e30 at the bottom of the chain would force the
    // last key wherever the chain is linearized.
    const bool guarded = variableKey && n >= 2;
    if (guarded) {
      for (int32_t i = 1; i <= n && rc == QVERR_OK; ++i) {
        rc = put_saved(off, 0);
        if (rc == QVERR_OK) rc = put_saved(off, i);
        if (rc == QVERR_OK) rc = put(EP_EQUAL);
      }
      if (rc == QVERR_OK) rc = put2(EP_VOR, n);
    }
    const int32_t tested = guarded ? n - 1 : n;
    for (int32_t i = 1; i <= tested && rc == QVERR_OK; ++i) {
      rc = put_saved(off, 0);
      if (rc == QVERR_OK) rc = put_saved(off, i);
      if (rc == QVERR_OK) rc = put(EP_EQUAL);
      if (rc == QVERR_OK) rc = put_saved(off, n + i);
    }
    if (rc == QVERR_OK) rc = guarded ? put_saved(off, 2 * n) : put2(EP_PUSH_NUM, INSTR_NUM_INFINITY);
    for (int32_t i = 0; i < tested && rc == QVERR_OK; ++i) rc = put(EP_IF);
    if (guarded && rc == QVERR_OK) rc = put2(EP_PUSH_NUM, INSTR_NUM_INFINITY);
    if (guarded && rc == QVERR_OK) rc = put(EP_IF);
  } else {
    // Approximate match: the value of the last key at or below the key;
    // 1e30 below the first key.
    for (int32_t i = 1; i <= n && rc == QVERR_OK; ++i) {
      rc = put_saved(off, 0);
      if (rc == QVERR_OK) rc = put_saved(off, i);
      if (rc == QVERR_OK) rc = put(EP_LTHAN);
      if (rc == QVERR_OK)
        rc = i == 1 ? put2(EP_PUSH_NUM, INSTR_NUM_INFINITY) : put_saved(off, n + i - 1);
    }
    if (rc == QVERR_OK) rc = put_saved(off, 2 * n);
    for (int32_t i = 0; i < n && rc == QVERR_OK; ++i) rc = put(EP_IF);
  }
  merge(2 * n + 1, p);
  return rc;
}

int Rewriter::run(int32_t start, int32_t end) {
  work_->source.clear();
  work_->flag.clear();
  work_->dest.clear();
  const VariableTable* v = &d_->variables;
  const bool strings = fixes_strings(p_) && d_->strings.values != nullptr && d_->strings.count > 0;
  for (int32_t p = start; p < end;) {
    const int32_t op = w_[p];
    if (unknown_word(op)) return QVERR_INSTRUCT_SYNTAX;
    const int32_t size = linearz_instruction_size(w_, p);
    int rc = QVERR_OK;
    const int32_t here = b_->wordCount;
    if (op == EP_NO_OP || op == EP_USRCOD) {
      p += size;
      continue;
    }
    if (linearz_is_vector_push(op)) {
      const int32_t n = w_[p + 1];
      for (int32_t i = 0; i < n && rc == QVERR_OK; ++i) {
        const int32_t item = w_[p + 2 + i];
        const int32_t at = b_->wordCount;
        if (op == EP_VPUSH_NUM) {
          rc = put2(EP_PUSH_NUM, item);
        } else if (op == EP_VPUSH_VAR) {
          rc = put2(EP_PUSH_VAR, item);
        } else if (strings && item >= 0 && item < d_->strings.count) {
          rc = put_new_number(d_->strings.values[item]);
        } else {
          rc = put2(EP_PUSH_STR, item);
        }
        push(p, op == EP_VPUSH_VAR ? 1 : 0, at);
      }
      if (rc != QVERR_OK) return rc;
      p += size;
      continue;
    }
    switch (op) {
      case EP_PUSH_STR:
        if (strings && w_[p + 1] >= 0 && w_[p + 1] < d_->strings.count)
          rc = put_new_number(d_->strings.values[w_[p + 1]]);
        else
          rc = copy(p);
        push(p, 0, here);
        break;
      case EP_PUSH_VAR: {
        const int32_t j = w_[p + 1];
        const double width = scaled_width(v, j, p_.T);
        if (fixes_strings(p_) && (width <= kFixedWidth || (p_.S != 0 && width < p_.T))) {
          rc = put_new_number((v->lower[j] + v->upper[j]) * 0.5);
          push(p, 0, here);
        } else {
          rc = copy(p);
          push(p, 1, here);
        }
        break;
      }
      case EP_PUSH_NUM:
      case EP_PI:
      case EP_FALSE:
      case EP_TRUE:
        rc = copy(p);
        push(p, 0, here);
        break;
      default: {
        if (p_.K >= 1 && op == EP_NOT && p + 1 < end && w_[p + 1] == EP_NOT && top() >= 0 &&
            truth_valued(work_->dest[top()])) {
          // NOT NOT of a value that is already 0 or 1 is that value.
          p += 2;
          continue;
        }
        if (p_.K >= 1 && is_comparison(op) && p + 1 < end && w_[p + 1] == EP_NOT) {
          if (top() < 1) return QVERR_INSTRUCT_SYNTAX;
          rc = put(complement(op));
          merge(2, p);
          if (rc != QVERR_OK) return rc;
          p += 2;
          continue;
        }
        if (p_.K >= 1 && p_.R != 0 && op == EP_NEGATE) {
          if (top() < 0) return QVERR_INSTRUCT_SYNTAX;
          rc = put2(EP_PUSH_NUM, INSTR_NUM_MINUS_ONE);
          if (rc == QVERR_OK) rc = put(EP_MULTIPLY);
          merge(1, p);
          break;
        }
        if (op == EP_SUMPROD || op == EP_SUMIF || op == EP_VLOOKUP || op == EP_VMULT) {
          rc = table(op, p);
          break;
        }
        const int32_t k = linearz_operand_count(w_, p);
        if (k < 0 || top() + 1 < k) return QVERR_INSTRUCT_SYNTAX;
        if (k == 2) {
          rc = binary(op, p);
          break;
        }
        rc = copy(p);
        merge(k, p);
        break;
      }
    }
    if (rc != QVERR_OK) return rc;
    p += size;
  }
  return QVERR_OK;
}

}  // namespace

int linearz_rewrite_prescan(QuorvModel* model, const int32_t* w, int32_t start, int32_t end,
                            LinearzRewriteWork* work, int32_t* result) {
  *result = 0;
  const Params p = read_params(model);
  const InstructionData* d = model->instr;
  std::vector<int32_t>& pos = work->source;
  std::vector<int32_t>& flag = work->flag;
  pos.clear();
  flag.clear();
  for (int32_t i = start; i < end;) {
    const int32_t op = w[i];
    if (unknown_word(op)) return QVERR_OK;
    if (op == EP_NO_OP) {
      ++i;
      continue;
    }
    const int32_t size = linearz_instruction_size(w, i);
    const int32_t top = static_cast<int32_t>(pos.size()) - 1;
    bool hit = false;
    switch (op) {
      case EP_USRCOD: case EP_VPUSH_NUM: case EP_VPUSH_VAR: case EP_VPUSH_STR: case EP_SUMPROD:
      case EP_SUMIF: case EP_VLOOKUP: case EP_VMULT:
        hit = true;
        break;
      case EP_PUSH_VAR:
        hit = p.S != 0 && fixes_strings(p) &&
              scaled_width(&d->variables, w[i + 1], p.T) < p.T;
        break;
      case EP_PUSH_STR:
        hit = fixes_strings(p);
        break;
      case EP_NEGATE:
        hit = p.K > 0 && p.R != 0;
        break;
      case EP_PLUS: case EP_MINUS:
        hit = p.K > 0 && p.R != 0 && top >= 1 &&
              (lone_zero(model, w, pos[top - 1], pos[top]) || lone_zero(model, w, pos[top], i));
        break;
      case EP_MULTIPLY:
        hit = p.K > 0 && p.R != 0 && top >= 1 &&
              convexr_same_expression(&d->numbers, &d->linConstants, &d->strings, w, w, pos[top],
                                      i, pos[top - 1], pos[top]) != 0;
        break;
      case EP_DIVIDE:
        hit = p.K > 0 && p.R != 0 && top >= 1 && flag[top - 1] != 0 && flag[top] == 0;
        break;
      case EP_LOG: case EP_LN:
        hit = p.K > 0 && x_log_x(w, start, end, i);
        break;
      case EP_ATAN2: case EP_LOGB: case EP_TRUNC:
        hit = p.K > 0;
        break;
      default:
        break;
    }
    if ((op == EP_NOT || is_comparison(op)) && i + 1 < end && w[i + 1] == EP_NOT) hit = true;
    if (hit) {
      *result = 1;
      return QVERR_OK;
    }
    const int32_t k = op == EP_PUSH_VAR || op == EP_PUSH_NUM || op == EP_PUSH_STR || op == EP_PI ||
                              op == EP_FALSE || op == EP_TRUE
                          ? 0
                          : linearz_operand_count(w, i);
    if (k < 0 || top + 1 < k) return QVERR_OK;
    int32_t f = op == EP_PUSH_VAR ? 1 : 0;
    int32_t at = i;
    for (int32_t j = 0; j < k; ++j) f = std::max(f, flag[top - j]);
    if (k > 0) at = pos[top - k + 1];
    pos.resize(static_cast<size_t>(top + 1 - k));
    flag.resize(pos.size());
    pos.push_back(at);
    flag.push_back(f);
    i += size;
  }
  return QVERR_OK;
}

int linearz_rewrite_row(QuorvModel* model, int32_t row, int32_t which, const int32_t* words,
                        int32_t start, int32_t end, LinearzRewriteWork* work) {
  CodeBuffer* b = which == 0 ? &model->instr->objective : &model->instr->constraints;
  b->start[row] = b->wordCount;
  Rewriter r(model, which, words, work);
  const int rc = r.run(start, end);
  b->end[row] = b->wordCount;
  return rc;
}

int linearz_rewrite_row_list(QuorvModel* model, int32_t row, int32_t which, const int32_t* words,
                             int32_t start, int32_t end, LinearzRewriteWork* work) {
  InstructionData* d = model->instr;
  CodeBuffer* b = which == 0 ? &d->objective : &d->constraints;
  if (row < 0 || row >= b->rowCapacity || start < 0 || end < start) return QVERR_INSTRUCT_SYNTAX;
  const Params p = read_params(model);
  const int32_t flags =
      b->aux[CODEBUF_ROW_FLAGS] != nullptr ? b->aux[CODEBUF_ROW_FLAGS][row] : 0;
  bool scan = false;
  if (p.K != 0)
    scan = true;
  else if (p.L == 0)
    scan = d->variables.count < kSmallModelVariables || (flags & kFlagPrescan) != 0;
  else if (p.L == 2 || p.L == 3)
    scan = true;
  else
    scan = (flags & kFlagPrescan) != 0;
  int32_t found = 0;
  if (scan && model->relaxRowEnd == 0) {
    const int rc = linearz_rewrite_prescan(model, words, start, end, work, &found);
    if (rc != QVERR_OK) return rc;
  }
  int rc = QVERR_OK;
  if (found != 0) {
    rc = linearz_rewrite_row(model, row, which, words, start, end, work);
  } else {
    b->start[row] = b->wordCount;
    rc = linearz_push_word_range(words, b, start, end);
    b->end[row] = b->wordCount;
  }
  if (rc != QVERR_OK) return rc;
  const int32_t rs = b->start[row];
  // Constraint rows that no point of the box can violate are emptied.
  if (p.S != 0 && p.K != 0 && which == 1 && b->end[row] > rs) {
    double v = 0.0;
    double lo = 0.0;
    double hi = 0.0;
    if (evaluate(model, 1, kModeInterval, rs, b->end[row], &v, &lo, &hi) == QVERR_OK) {
      const char kind = b->kind[row];
      bool redundant = false;
      if (kind == 'E')
        redundant = gopbbman_scaled_diff(2, hi, lo, p.T) < p.T &&
                    (lo * hi < 0.0 || std::min(std::fabs(lo), std::fabs(hi)) < p.T2);
      else if (kind == 'G')
        redundant = lo >= p.T;
      else if (kind == 'L')
        redundant = hi <= -p.T;
      if (redundant) {
        linearz_list_fill_zeros(b, rs, b->end[row]);
        b->end[row] = rs;
        b->wordCount = rs;
      }
    }
  }
  // A near-zero constant in a defining row of the global optimizer is 0.
  const int32_t re = b->end[row];
  if (p.active && which == 1 && b->kind[row] == 'E' && re - rs >= 10) {
    int32_t* w = b->words;
    const int32_t at = re - 10;
    if (w[at + 2] == EP_NEGATE && w[at + 5] == EP_PLUS && w[at + 6] == EP_NEGATE &&
        w[at + 7] == EP_PUSH_VAR && w[at + 9] == EP_MINUS) {
      for (int32_t q : {at, at + 3}) {
        if (w[q] == EP_PUSH_NUM && w[q + 1] >= 0) {
          const double value = linearz_model_operand_value(model, w[q + 1]);
          if (value >= 0.0 && value <= p.T) w[q + 1] = INSTR_NUM_ZERO;
        }
      }
    }
  }
  b->length[row] = b->end[row] - b->start[row];
  return QVERR_OK;
}

int linearz_proportional_lists(QuorvModel* model, const int32_t* wordsA, const int32_t* wordsB,
                               int32_t startA, int32_t endA, int32_t startB, int32_t endB,
                               double* ratio) {
  InstructionData* d = model->instr;
  CodeBuffer* b = &d->constraints;
  const Params p = read_params(model);
  int32_t* savedWords = b->words;
  const int32_t savedCount = b->wordCount;
  if (d->scratchInts[2].capacity < 1) return 0;
  struct Chain {
    double constant = 0.0;
    int32_t head = -1;
    int rc = QVERR_OK;
  } chains[2];
  for (int side = 0; side < 2; ++side) {
    b->words = const_cast<int32_t*>(side == 0 ? wordsA : wordsB);
    b->wordCount = std::max(endA, endB);
    chains[side].rc = linearz_linear_terms(model, 1, -1, side == 0 ? startA : startB,
                                           side == 0 ? endA : endB, &chains[side].constant,
                                           &chains[side].head);
  }
  b->words = savedWords;
  b->wordCount = savedCount;
  int result = 0;
  double r = 0.0;
  if (chains[0].rc == QVERR_OK && chains[1].rc == QVERR_OK) {
    bool nonlinear = false;
    for (int side = 0; side < 2; ++side)
      for (int32_t k = chains[side].head; k >= 0; k = d->chainNext.items[k])
        if (d->chainMark.items[k] != 0) nonlinear = true;
    const bool zeroA = chains[0].head < 0 && chains[0].constant == 0.0;
    const bool zeroB = chains[1].head < 0 && chains[1].constant == 0.0;
    if (nonlinear) {
      result = 0;
    } else if (zeroA || zeroB) {
      result = 1;
      r = 0.0;
    } else if ((chains[0].constant == 0.0) != (chains[1].constant == 0.0)) {
      result = 0;
    } else {
      int32_t a = chains[0].head;
      int32_t bb = chains[1].head;
      if (chains[0].constant != 0.0)
        r = chains[1].constant / chains[0].constant;
      else if (a >= 0 && bb >= 0)
        r = d->chainCoef.items[bb] / d->chainCoef.items[a];
      result = 1;
      while (a >= 0 && bb >= 0) {
        if (d->chainColumn.items[a] != d->chainColumn.items[bb] ||
            std::fabs(gopbbman_scaled_diff(2, d->chainCoef.items[bb] / d->chainCoef.items[a], r,
                                           p.T)) > p.T) {
          result = 0;
          break;
        }
        a = d->chainNext.items[a];
        bb = d->chainNext.items[bb];
      }
      if (a >= 0 || bb >= 0) result = 0;
    }
  }
  for (int side = 0; side < 2; ++side) linearz_release_terms(model, chains[side].head);
  if (result == 1 && ratio != nullptr) *ratio = r;
  return result;
}
