// Range-bounded operators: sine, cosine and tangent repeat every 2π, a
// remainder every modulus, the sign sees only the sign of its operand and
// the normal-distribution functions are flat beyond ±8. Where the operand
// and everything feeding it through defining rows is used nowhere else,
// its range is cut to one period (or to the part that matters) without
// losing a value the model can take.
#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/global/consprop.h"
#include "clib/global/consprop_util.h"
#include "clib/global/gopbbman_box_store.h"
#include "clib/nlp/interval.h"
#include "clib/global/linearz_compact.h"
#include "clib/global/linearz_int.h"
#include "clib/global/linearz_predicates.h"
#include "quorv.h"

using namespace consprop;

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kOff = MODEL_NUMBER_INFINITY;  // disqualified
// Kind values besides a modulus: one period of 2π, the sign, the normal
// functions flat on both sides, and the linear loss, flat only above 8 (it
// grows like -x below -8).
constexpr double kPeriodic = -kTwoPi;
constexpr double kSign = -1.0;
constexpr double kNormal = -8.0;
constexpr double kLossAbove = -9.0;

// The root operand of a range-bounded defining row and its kind value;
// false when the row is not treated or its operand is not wide.
bool root_of(const QuorvModel* m, int32_t r, int32_t* x, double* kind) {
  DefRowShape s;
  if (!row_shape(m, r, &s) || s.op <= 0 || !linearz_is_range_bounded_op(s.op) || !s.ok ||
      s.counted)
    return false;
  const VariableTable& v = m->instr->variables;
  const bool remainder = s.op == EP_MOD || s.op == EP_WRAP;
  if (remainder ? s.words != 8 : s.words != 6) return false;
  const int32_t a = s.operands[0].var;
  if (a < 0) return false;
  const double lo = v.lower[a];
  const double hi = v.upper[a];
  *x = a;
  switch (s.op) {
    case EP_SIN:
    case EP_COS:
    case EP_TAN:
      *kind = kPeriodic;
      return hi - lo > kTwoPi;
    case EP_MOD:
    case EP_WRAP: {
      if (s.operands[1].var >= 0) return false;
      const double c = s.operands[1].value;
      // Both truncate toward zero, so a negative operand has residues of
      // its own; wrap(x, c) = mod(x - 1, c) + 1 repeats from 1 on.
      const double from = s.op == EP_MOD ? 0.0 : 1.0;
      if (!(c > 0) || c >= kOff || lo < from) return false;
      *kind = c;
      return c < hi - lo;
    }
    case EP_SIGN:
      *kind = kSign;
      return lo <= 0 && 0 <= hi;
    case EP_PSN:
    case EP_NORMDENS:
      *kind = kNormal;
      return hi > 8 || lo < -8;
    case EP_PSL:
      *kind = kLossAbove;
      return hi > 8;
    default: return false;
  }
}

}  // namespace

int consprop_range_op_bounds(QuorvModel* model, int32_t x, GopBoxStore* box, double kind) {
  VariableTable& v = model->instr->variables;
  const double lo = v.lower[x];
  const double hi = v.upper[x];
  const double p = v.start != nullptr ? v.start[x] : 0.5 * (lo + hi);
  double nlo = lo;
  double nhi = hi;
  const double P = std::fabs(kind);
  if (kind == kPeriodic || (kind > 0 && kind < kOff)) {
    if (hi - lo <= P) return QVERR_OK;
    const auto fits = [&](double a, double b) { return lo <= a && b <= hi; };
    if (lo <= 0 && hi >= P) {
      nlo = 0;
      nhi = P;
    } else if (fits(p - P / 2, p + P / 2)) {
      nlo = p - P / 2;
      nhi = p + P / 2;
    } else if (fits(p, p + P)) {
      nlo = p;
      nhi = p + P;
    } else if (fits(p - P, p)) {
      nlo = p - P;
      nhi = p;
    } else {
      nlo = lo;
      nhi = lo + P;
    }
  } else if (kind == kSign) {
    if (hi < 0 || lo > 0) return QVERR_OK;
    nlo = std::max(lo, -1.0);
    nhi = std::min(hi, 1.0);
  } else if (kind == kNormal || kind == kLossAbove) {
    const double a = kind == kNormal ? -8.0 : -1e300;
    if (a <= lo && hi <= 8) return QVERR_OK;
    if (opm_interval_intersect(lo, hi, a, 8.0, &nlo, &nhi) != 0) return QVERR_OK;
  } else {
    return QVERR_OK;
  }
  v.lower[x] = nlo;
  v.upper[x] = nhi;
  if (v.start != nullptr) v.start[x] = std::clamp(p, nlo, nhi);
  if (x < model->numCols) {
    if (model->lower != nullptr) model->lower[x] = nlo;
    if (model->upper != nullptr) model->upper[x] = nhi;
  }
  if (box != nullptr && x < box->n) {
    box->lower[x] = nlo;
    box->upper[x] = nhi;
    box->point[x] = std::clamp(box->point[x], nlo, nhi);
  }
  return QVERR_OK;
}

int consprop_bound_range_ops(QuorvModel* atomic, GopBoxStore* box) {
  if (atomic == nullptr || atomic->instr == nullptr) return QVERR_OK;
  QuorvModel* source = atomic->gopRoot != nullptr ? atomic->gopRoot : atomic;
  const Timestamp start = timer_now();
  const VariableTable& v = atomic->instr->variables;
  const CodeBuffer& c = atomic->instr->constraints;
  const int32_t n = v.count;
  const int32_t nbox = box != nullptr ? std::min(box->n, n) : n;
  const int32_t first = first_aux_row(atomic);
  // Nothing to do without a range-bounded operator.
  bool any = false;
  for (int32_t r = first; r < c.rowCount; ++r) {
    DefRowShape s;
    if (row_shape(atomic, r, &s) && s.op > 0 && linearz_is_range_bounded_op(s.op)) any = true;
  }
  if (!any) return QVERR_OK;
  std::vector<int32_t> group(static_cast<size_t>(n), 0);
  std::vector<double> kind(static_cast<size_t>(n), 0.0);
  std::vector<int32_t> mark(static_cast<size_t>(c.rowCount), 0);
  const std::vector<int32_t> defRow = defining_row_map(atomic);
  const RowIndex rows = row_index(atomic);
  std::vector<int32_t> stack;
  stack.reserve(100);
  const auto at = [](auto& a, int32_t i) -> auto& { return a[static_cast<size_t>(i)]; };

  // The roots.
  for (int32_t r = first; r < c.rowCount; ++r) {
    int32_t x = -1;
    double k = 0.0;
    if (!root_of(atomic, r, &x, &k)) continue;
    if ((at(group, x) == 0 || at(group, x) == -1 - x) && (at(kind, x) == 0 || at(kind, x) == k)) {
      at(mark, r) = -1 - x;
      at(group, x) = -1 - x;
      at(kind, x) = k;
    } else {
      at(mark, r) = 0;
      at(group, x) = 0;
      at(kind, x) = kOff;
    }
  }
  // The walk from a root through the defining rows of auxiliaries; the
  // budget keeps shared operands from walking every path.
  const auto walk = [&](int32_t x, auto&& visit) {
    stack.clear();
    stack.push_back(x);
    int64_t budget = 64 * static_cast<int64_t>(n) + 1024;
    while (!stack.empty() && budget-- > 0) {
      const int32_t var = stack.back();
      stack.pop_back();
      if (var < nbox) continue;
      const int32_t q = at(defRow, var);
      if (q < 0) continue;
      visit(var, q);
    }
  };
  // The groups spread to everything feeding a root.
  if (progress(source, start) != QVERR_OK) return QVERR_INTERRUPT;
  for (int32_t r = first; r < c.rowCount; ++r) {
    if (at(mark, r) >= 0) continue;
    if (progress(source, start) != QVERR_OK) return QVERR_INTERRUPT;
    const int32_t rm = at(mark, r);
    walk(-1 - rm, [&](int32_t var, int32_t q) {
      at(mark, q) = -rm;
      for (int32_t p = rows.rowStart[static_cast<size_t>(q)];
           p < rows.rowStart[static_cast<size_t>(q) + 1]; ++p) {
        const int32_t col = rows.column[static_cast<size_t>(p)];
        if (col == var) continue;
        if ((at(group, col) == 0 || std::abs(at(group, col)) == std::abs(rm)) &&
            (at(kind, col) == 0 || at(kind, col) == at(kind, var))) {
          at(group, col) = -rm;
          at(kind, col) = at(kind, var);
        } else {
          at(mark, q) = 0;
          at(group, col) = 0;
          at(kind, col) = kOff;
          at(group, var) = 0;
          at(kind, var) = kOff;
        }
        stack.push_back(col);
      }
    });
  }
  // A variable in a row outside the groups (every row before the first
  // defining row among them) or in the objective keeps its range.
  const auto disqualify = [&](int32_t col) {
    at(group, col) = 0;
    at(kind, col) = kOff;
  };
  for (int32_t r = 0; r < c.rowCount; ++r) {
    if (at(mark, r) != 0) continue;
    for (int32_t p = rows.rowStart[static_cast<size_t>(r)];
         p < rows.rowStart[static_cast<size_t>(r) + 1]; ++p)
      disqualify(rows.column[static_cast<size_t>(p)]);
  }
  for (int32_t j = 0; j < std::min(atomic->numCols, n); ++j)
    if (atomic->objCoef != nullptr && atomic->objCoef[j] != 0.0) disqualify(j);
  // The lists themselves too: a row's list may push a variable that has no
  // entry in the linear part.
  const auto disqualify_pushed = [&](const CodeBuffer& b, int32_t r) {
    for (int32_t ip = b.start[r]; ip < b.end[r];) {
      const int32_t size = linearz_instruction_words(b.words, ip, b.end[r]);
      if (size <= 0) break;
      if (b.words[ip] == EP_PUSH_VAR && b.words[ip + 1] >= 0 && b.words[ip + 1] < n)
        disqualify(b.words[ip + 1]);
      ip += size;
    }
  };
  const CodeBuffer& o = atomic->instr->objective;
  for (int32_t r = 0; r < o.rowCount; ++r) disqualify_pushed(o, r);
  for (int32_t r = 0; r < c.rowCount; ++r)
    if (at(mark, r) == 0) disqualify_pushed(c, r);
  // The cuts.
  if (progress(source, start) != QVERR_OK) return QVERR_INTERRUPT;
  for (int32_t r = first; r < c.rowCount; ++r) {
    if (at(mark, r) >= 0) continue;
    if (progress(source, start) != QVERR_OK) return QVERR_INTERRUPT;
    const int32_t rm = at(mark, r);
    const int32_t x = -1 - rm;
    double K = at(kind, x);
    bool members = false;
    walk(x, [&](int32_t var, int32_t q) {
      if (at(mark, q) < 1) {
        at(mark, q) = 0;
        K = kOff;
      }
      for (int32_t p = rows.rowStart[static_cast<size_t>(q)];
           p < rows.rowStart[static_cast<size_t>(q) + 1]; ++p) {
        const int32_t col = rows.column[static_cast<size_t>(p)];
        if (col == var) continue;
        members = true;
        if (at(group, col) == 0 || std::abs(at(group, col)) != std::abs(rm) ||
            at(kind, col) == kOff || at(kind, col) != K) {
          K = kOff;
          at(mark, q) = 0;
          at(kind, col) = kOff;
          at(kind, var) = kOff;
        }
        stack.push_back(col);
      }
    });
    if (!(std::fabs(K) < kOff)) continue;
    // Integer values do not repeat with a period that is not a whole
    // number (sin over the integers never returns to sin(-11)), and a
    // shift of an operand built from integer members may not exist.
    if (linearz_is_integer_type(v.types[x]) != 0) {
      const bool wholePeriod = K > 0 && K == std::trunc(K);
      if (members || !(wholePeriod || K == kSign || K == kNormal || K == kLossAbove)) continue;
    }
    if (members) {
      bool integerMember = false;
      walk(x, [&](int32_t var, int32_t q) {
        for (int32_t p = rows.rowStart[static_cast<size_t>(q)];
             p < rows.rowStart[static_cast<size_t>(q) + 1]; ++p) {
          const int32_t col = rows.column[static_cast<size_t>(p)];
          if (col != var && linearz_is_integer_type(v.types[col]) != 0) integerMember = true;
          if (col != var) stack.push_back(col);
        }
      });
      if (integerMember || linearz_is_integer_type(v.types[x]) != 0) continue;
    }
    consprop_range_op_bounds(atomic, x, box, K);
  }
  return QVERR_OK;
}
