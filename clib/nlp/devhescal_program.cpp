// Instruction lists compiled into straight-line operations, and their
// replays: value, gradient (one backward sweep) and the Hessian of a range of
// words (one forward second-order sweep over a few columns, else a tangent
// sweep and a second-order backward sweep per block of columns).
#include "devhescal_program.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "clib/base/model.h"
#include "devhescal.h"
#include "executenlp.h"
#include "instr_codes.h"
#include "instr_data.h"
#include "clib/global/linearz_expr.h"
#include "opmath.h"
#include "quorv.h"

namespace {

// The interpreter's evaluation kinds, as its power kernel reads them.
constexpr int32_t kValueKind = EXEC_KIND_VALUE;
constexpr int32_t kDerivativeKind = EXEC_KIND_DERIV;
// The numbers the interpreter's pushes give its reserved operands.
constexpr double kPi = 3.141592653589793;

// kSquare is a power whose exponent is the number 2, the commonest power;
// kFunction one of the one-operand functions (its opcode in Op::fn). The
// codes from kSquare on read one slot, a: the functions, the negation, and
// the two-operand operations whose other operand is the number c, folded in
// when the words were compiled (x + c, c - x, x c, x / c, c / x, x^c, c^x;
// x - c is x + -c, as the interpreter adds the negated operand).
enum class Code : uint8_t {
  kColumn,
  kNumber,
  kPlus,
  kMinus,
  kTimes,
  kDivide,
  kPower,
  kSquare,
  kNegate,
  kFunction,
  kAddNumber,
  kNumberMinus,
  kTimesNumber,
  kOverNumber,
  kNumberOver,
  kPowerNumber,
  kNumberPower
};

constexpr bool one_slot(Code c) { return c >= Code::kSquare; }

// Magnitudes of a square's base between which the power kernel's range
// guards cannot fire, so its product is the kernel's value.
constexpr double kSquareBaseLow = 1e-150;
constexpr double kSquareBaseHigh = 1e150;

// Columns whose tangents one pair of Hessian sweeps carries together.
constexpr int kTangentBlock = 4;
// Ranges over at most this many columns get their Hessian by one forward
// sweep of values, gradients and Hessians per slot.
constexpr int kForwardColumns = 4;
constexpr int kForwardWidth = kForwardColumns + kForwardColumns * (kForwardColumns + 1) / 2;

// One operation: its result is the slot of its own index in the segment;
// a and b are operand slots, col the column and local its position among a
// range's columns, c the number (of a number operation or a folded
// operand), fn a function's opcode. `varies` says the result depends on a
// column. The function's opcode sits before the number, so that an
// operation takes 32 bytes: a row's sweep streams its operations.
struct Op {
  Code code;
  bool varies;
  int32_t a, b, col, local;
  int32_t fn = 0;
  double c;
};
static_assert(sizeof(Op) == 32);

struct Segment {
  int32_t first = 0;
  int32_t count = -1;  // -1: not compiled
};

// What a row's last forward sweep left: its columns (ascending, distinct),
// the bits of the point at those columns, and whether the row's slots of
// `rowValue` hold the values there. A row reads nothing but its columns, so
// the same bits at them give the same values to the bit.
struct RowState {
  int32_t colFirst = 0, colCount = 0;
  // The row's column operations (slot within the row, column), in slot
  // order: a gradient sums their adjoints in that order.
  int32_t pushFirst = 0, pushCount = 0;
  // The row's words [wordFrom, wordTo) and, from wordOpFirst in
  // DevhescalProgram::rowWordOps, per word the slots the row's operations
  // had taken when its compilation reached the word (-1 inside an
  // instruction), one entry more for the end.
  int32_t wordFrom = 0, wordTo = 0, wordOpFirst = 0;
  bool valid = false;
};

// A range compiled over the columns it was asked with. A range whose
// operations are those of a run of its row's, slot for slot, reads its
// values from the row's kept values (`valueRow`, a row slot as
// DevhescalProgram::rows, the run from slot `valueAt` of the row):
// the same operations over the same operands give the same bits, so its
// Hessian sweeps form only derivatives.
struct Range {
  int32_t list = -1, from = -1, to = -1;
  // Its k columns at DevhescalProgram::rangeCols[colFirst], beside the
  // other ranges' rather than in a block of their own: a walk of the
  // Lagrangian compares every term's.
  int32_t colFirst = 0, k = 0;
  Segment segment;
  int32_t valueRow = -1, valueAt = 0;
};

// The local partial derivatives of an operation in its operands.
struct Partials {
  double d1, d2, d11, d12, d22;
};

}  // namespace

struct DevhescalProgram {
  QuorvModel* model = nullptr;
  const LinearizationConstants* constants = nullptr;
  int32_t numCols = 0;
  std::vector<Op> ops;
  std::vector<Segment> rows;  // [0] the objective, [r + 1] constraint row r
  std::vector<RowState> rowState;  // beside rows
  std::vector<int32_t> rowCols;    // the rows' columns, by RowState::colFirst
  std::vector<std::pair<int32_t, int32_t>> rowPushes;  // by RowState::pushFirst
  std::vector<int32_t> rowWordOps;  // by RowState::wordOpFirst
  std::vector<uint64_t> rowBits;   // the point's bits at them
  std::vector<double> rowValue;    // the rows' slot values, by Segment::first
  std::vector<Range> ranges;       // by the caller's slot
  std::vector<int32_t> rangeCols;  // by Range::colFirst
  // Work of the replays, one entry per slot (the tangents k per slot).
  std::vector<double> value, adjoint, tangent, adjointTangent;
  std::vector<Partials> partials;
  std::vector<double> taylor;  // kForwardWidth per slot
  // The gradient's dense accumulator, all zero between calls.
  std::vector<double> gradient;
  // A range's lower triangle on its way into a caller's sums.
  std::vector<double> lower;
};

namespace {

const CodeBuffer* buffer_of(const InstructionData* d, int32_t list) {
  return list == 0 ? &d->objective : &d->constraints;
}

// The number a push word names, as the interpreter reads it; false for a
// word the interpreter rejects or marks as an error in the value kind.
bool number_of_word(const InstructionData* d, int32_t w, double* out) {
  if (w >= 0) {
    if (w >= d->numbers.count || d->numbers.values == nullptr) return false;
    *out = d->numbers.values[w];
    return true;
  }
  if (w == INSTR_NUM_INFINITY) return false;
  if (w >= INSTR_NUM_TINY) {
    *out = d->linConstants.value[-w - 1];
    return true;
  }
  if (w == INSTR_NUM_ONE) *out = 1.0;
  else if (w == INSTR_NUM_MINUS_ONE) *out = -1.0;
  else if (w == INSTR_NUM_ZERO) *out = 0.0;
  else return false;
  return true;
}

// A row's gradient needs the adjoints alone (its values are its own).
void reserve_row_work(DevhescalProgram* p, int32_t count) {
  const size_t n = static_cast<size_t>(count);
  if (p->adjoint.size() < n) p->adjoint.resize(n);
}

// A range's Hessian needs every work array.
void reserve_work(DevhescalProgram* p, int32_t count) {
  const size_t n = static_cast<size_t>(count);
  reserve_row_work(p, count);
  if (p->value.size() < n) {
    p->value.resize(n);
    p->partials.resize(n);
  }
  if (p->taylor.size() < n * kForwardWidth) p->taylor.resize(n * kForwardWidth);
  if (p->tangent.size() < n * kTangentBlock) {
    p->tangent.resize(n * kTangentBlock);
    p->adjointTangent.resize(n * kTangentBlock);
  }
}

double zero_tol(const DevhescalProgram* p) { return p->constants->value[LINCONST_ZERO_TOL]; }

bool square_by_product(double a) {
  const double m = std::fabs(a);
  return m > kSquareBaseLow && m < kSquareBaseHigh;
}

// The power kernel's value of a^b; false where it counts an error.
inline bool power_value(const LinearizationConstants* constants, double a, double b,
                        double* out) {
  double z = 0.0, dz = 0.0, pa = 0.0, pb = 0.0;
  if (opm_power(kValueKind, a, b, 1.0, 1.0, constants, &z, &dz, &pa, &pb) != 0) return false;
  *out = z;
  return true;
}

// One operation's value from its operands' slots, with the interpreter's
// kernels. False where the interpreter would count an error or steer round a
// singular point.
[[gnu::always_inline]] inline bool op_value(const LinearizationConstants* constants, const Op& o,
                                            const double* v, const double* x, double tol,
                                            double large, double* out) {
  switch (o.code) {
    case Code::kColumn:
      *out = x[o.col];
      return true;
    case Code::kNumber:
      *out = o.c;
      return true;
    case Code::kPlus:
      *out = v[o.a] + v[o.b];
      return true;
    case Code::kMinus:
      // The interpreter adds the negated second operand.
      *out = v[o.a] + -v[o.b];
      return true;
    case Code::kTimes:
      *out = v[o.a] * v[o.b];
      return true;
    case Code::kDivide: {
      const double b = v[o.b];
      if (std::fabs(b) < tol) return false;
      *out = v[o.a] / b;
      return true;
    }
    case Code::kSquare: {
      const double a = v[o.a];
      if (std::fabs(a) > tol && square_by_product(a)) {
        // The kernel's value without its range guards, which cannot fire.
        *out = a * a;
        return true;
      }
      return power_value(constants, a, 2.0, out);
    }
    case Code::kPower:
      return power_value(constants, v[o.a], v[o.b], out);
    case Code::kNegate:
      *out = -v[o.a];
      return true;
    case Code::kFunction: {
      double factor = 0.0;
      return executenlp_unary_regular(o.fn, v[o.a], large, out, &factor);
    }
    case Code::kAddNumber:
      *out = v[o.a] + o.c;
      return true;
    case Code::kNumberMinus:
      *out = o.c + -v[o.a];
      return true;
    case Code::kTimesNumber:
      *out = v[o.a] * o.c;
      return true;
    case Code::kOverNumber:
      // Compiled only for a divisor beyond the zero tolerance.
      *out = v[o.a] / o.c;
      return true;
    case Code::kNumberOver: {
      const double b = v[o.a];
      if (std::fabs(b) < tol) return false;
      *out = o.c / b;
      return true;
    }
    case Code::kPowerNumber:
      return power_value(constants, v[o.a], o.c, out);
    case Code::kNumberPower:
      return power_value(constants, o.c, v[o.a], out);
  }
  return false;
}

// The value sweep over a segment into v. False as op_value.
bool value_sweep(const DevhescalProgram* p, const Segment& s, const double* x, double* v) {
  const Op* ops = p->ops.data() + s.first;
  const double tol = zero_tol(p);
  const double large = p->constants->value[LINCONST_INFINITY];
  for (int32_t i = 0; i < s.count; ++i)
    if (!op_value(p->constants, ops[i], v, x, tol, large, &v[i])) return false;
  return true;
}

// An entry of the compile stack: a slot, or a number that has taken none
// yet. Numbers stay off the slots while the operations they meet can hold
// them or fold them away.
struct StackEntry {
  bool konst;
  int32_t slot;
  double c;
};

// The folds of an operation with one number operand that give the other
// operand's value to the bit in every case: x * 1, 1 * x, x / 1, x - 0 (the
// interpreter's x + -0) and x + -0. Not x + 0, which turns -0 into +0.
bool folds_to_operand(Code code, bool numberIsB, double c) {
  switch (code) {
    case Code::kTimes:
      return c == 1.0;
    case Code::kDivide:
      return numberIsB && c == 1.0;
    case Code::kMinus:
      return numberIsB && c == 0.0 && !std::signbit(c);
    case Code::kPlus:
      return c == 0.0 && std::signbit(c);
    default:
      return false;
  }
}

// Compiles the words [from, to) of a buffer into ops (appended). With cols
// the column operations carry the column's position in cols (every column
// must be there), else the column itself. With opAt, (*opAt)[p - from] is
// the count of operations emitted before the instruction at word p (-1 for
// a word inside an instruction), [to - from] the count before a number the
// whole list folds to takes its slot. False for a word outside the
// compiled arithmetic or a stack that does not end with one value.
//
// Numbers are folded as the words are read: an operation whose operands are
// all numbers becomes the number its replay would give (by the same kernel,
// so to the bit; one the kernel refuses stays, and the replay gives the
// point up as before), an operation that gives one operand back unchanged
// whatever its value is left out, and any other operation with one number
// operand holds the number itself.
bool compile_words(const InstructionData* d, const CodeBuffer* b, int32_t from, int32_t to,
                   int32_t numCols, const int32_t* cols, int32_t k, std::vector<Op>* ops,
                   Segment* seg, std::vector<int32_t>* opAt = nullptr) {
  const int32_t first = static_cast<int32_t>(ops->size());
  if (opAt != nullptr) opAt->assign(static_cast<size_t>(to - from) + 1, -1);
  const LinearizationConstants* constants = &d->linConstants;
  const double tol = constants->value[LINCONST_ZERO_TOL];
  const double large = constants->value[LINCONST_INFINITY];
  std::vector<StackEntry> stack;
  auto emit = [&](const Op& op) {
    const int32_t slot = static_cast<int32_t>(ops->size()) - first;
    ops->push_back(op);
    return slot;
  };
  auto push_slot = [&](const Op& op) { stack.push_back({false, emit(op), 0.0}); };
  auto materialize = [&](StackEntry* e) {
    if (!e->konst) return;
    e->slot = emit({Code::kNumber, false, -1, -1, -1, -1, 0, e->c});
    e->konst = false;
  };
  auto varies = [&](const StackEntry& e) {
    return !e.konst && (*ops)[static_cast<size_t>(first + e.slot)].varies;
  };
  auto column = [&](int32_t c) {
    if (c < 0 || c >= numCols) return false;
    int32_t at = -1;
    if (cols != nullptr) {
      const int32_t* hit = std::lower_bound(cols, cols + k, c);
      if (hit == cols + k || *hit != c) return false;
      at = static_cast<int32_t>(hit - cols);
    }
    push_slot({Code::kColumn, true, -1, -1, c, at, 0, 0.0});
    return true;
  };
  auto number = [&](double v) { stack.push_back({true, -1, v}); };
  auto binary = [&](Code code) {
    if (stack.size() < 2) return false;
    StackEntry y = stack.back();
    stack.pop_back();
    StackEntry x = stack.back();
    stack.pop_back();
    if (x.konst && y.konst) {
      const double operands[2] = {x.c, y.c};
      const Op probe{code, false, 0, 1, -1, -1, 0, 0.0};
      double value = 0.0;
      if (op_value(constants, probe, operands, nullptr, tol, large, &value)) {
        number(value);
        return true;
      }
      // Refused by the kernel: both numbers take slots, and the replay
      // refuses the operation at every point as the interpreter's does.
      materialize(&x);
      materialize(&y);
    } else if (x.konst && folds_to_operand(code, false, x.c)) {
      stack.push_back(y);
      return true;
    } else if (y.konst && folds_to_operand(code, true, y.c)) {
      stack.push_back(x);
      return true;
    }
    // One number operand: an operation of the other operand's slot alone.
    if (x.konst != y.konst) {
      const StackEntry& e = x.konst ? y : x;
      const double c = x.konst ? x.c : y.c;
      Code folded = Code::kNumber;
      switch (code) {
        case Code::kPlus:
          folded = Code::kAddNumber;
          break;
        case Code::kMinus:
          folded = x.konst ? Code::kNumberMinus : Code::kAddNumber;
          break;
        case Code::kTimes:
          folded = Code::kTimesNumber;
          break;
        case Code::kDivide:
          // A divisor within the zero tolerance is refused at every point:
          // it keeps its slot and the replay gives the row up as before.
          if (x.konst) folded = Code::kNumberOver;
          else if (!(std::fabs(c) < tol)) folded = Code::kOverNumber;
          break;
        case Code::kPower:
          folded = x.konst ? Code::kNumberPower : c == 2.0 ? Code::kSquare : Code::kPowerNumber;
          break;
        default:
          break;
      }
      if (folded != Code::kNumber) {
        // x - c adds the negated number, as the interpreter does.
        const double held = code == Code::kMinus && !x.konst ? -c : c;
        push_slot({folded, varies(e), e.slot, -1, -1, -1, 0, held});
        return true;
      }
      materialize(&x);
      materialize(&y);
    }
    push_slot({code, varies(x) || varies(y), x.slot, y.slot, -1, -1, 0, 0.0});
    return true;
  };
  auto unary = [&](Code code, int32_t fn) {
    if (stack.empty()) return false;
    StackEntry x = stack.back();
    stack.pop_back();
    Op op{code, false, 0, -1, -1, -1, fn, 0.0};
    if (x.konst) {
      double value = 0.0;
      if (op_value(constants, op, &x.c, nullptr, tol, large, &value)) {
        number(value);
        return true;
      }
      materialize(&x);
    }
    op.a = x.slot;
    op.varies = varies(x);
    push_slot(op);
    return true;
  };
  const int32_t* w = b->words;
  for (int32_t p = from; p < to;) {
    const int32_t size = linearz_instruction_size(w, p);
    if (size < 1 || p + size > to) {
      ops->resize(static_cast<size_t>(first));
      return false;
    }
    if (opAt != nullptr)
      (*opAt)[static_cast<size_t>(p - from)] = static_cast<int32_t>(ops->size()) - first;
    const int32_t op = w[p];
    bool ok = true;
    if (op == EP_NO_OP) {
    } else if (op == EP_POSATE) {
      ok = !stack.empty();
    } else if (op == EP_PUSH_VAR) {
      ok = size == 2 && column(w[p + 1]);
    } else if (op == EP_PUSH_NUM) {
      double v = 0.0;
      ok = size == 2 && number_of_word(d, w[p + 1], &v);
      if (ok) number(v);
    } else if (op == EP_PI) {
      number(kPi);
    } else if (op == EP_VPUSH_VAR) {
      ok = size >= 2 && w[p + 1] >= 1 && size == 2 + w[p + 1];
      for (int32_t i = 0; ok && i < w[p + 1]; ++i) {
        if (w[p + 2 + i] == INSTR_NUM_ZERO) number(0.0);
        else ok = column(w[p + 2 + i]);
      }
    } else if (op == EP_VPUSH_NUM) {
      ok = size >= 2 && w[p + 1] >= 1 && size == 2 + w[p + 1];
      for (int32_t i = 0; ok && i < w[p + 1]; ++i) {
        double v = 0.0;
        ok = number_of_word(d, w[p + 2 + i], &v);
        if (ok) number(v);
      }
    } else if (op == EP_PLUS) {
      ok = binary(Code::kPlus);
    } else if (op == EP_MINUS) {
      ok = binary(Code::kMinus);
    } else if (op == EP_MULTIPLY) {
      ok = binary(Code::kTimes);
    } else if (op == EP_VMULT) {
      // The top c entries multiplied from the top down.
      ok = size == 2 && w[p + 1] >= 1 && static_cast<int32_t>(stack.size()) >= w[p + 1];
      for (int32_t i = 1; ok && i < w[p + 1]; ++i) ok = binary(Code::kTimes);
    } else if (op == EP_DIVIDE) {
      ok = binary(Code::kDivide);
    } else if (op == EP_POWER) {
      ok = binary(Code::kPower);
    } else if (executenlp_unary_opcode(op)) {
      ok = unary(Code::kFunction, op);
    } else if (op == EP_NEGATE) {
      ok = unary(Code::kNegate, 0);
    } else {
      ok = false;
    }
    if (!ok) {
      ops->resize(static_cast<size_t>(first));
      return false;
    }
    p += size;
  }
  if (opAt != nullptr)
    (*opAt)[static_cast<size_t>(to - from)] = static_cast<int32_t>(ops->size()) - first;
  // A list that folds to one number keeps it in a slot of its own.
  if (stack.size() == 1) materialize(&stack.back());
  if (stack.size() != 1 || stack.back().slot != static_cast<int32_t>(ops->size()) - first - 1) {
    ops->resize(static_cast<size_t>(first));
    return false;
  }
  seg->first = first;
  seg->count = static_cast<int32_t>(ops->size()) - first;
  return true;
}

// The power kernel's partials of a^b in its base and its exponent.
inline bool power_partials(const DevhescalProgram* p, double a, double b, double* d1,
                           double* d2) {
  double z = 0.0, dz = 0.0;
  return opm_power(kDerivativeKind, a, b, 1.0, 1.0, p->constants, &z, &dz, d1, d2) == 0;
}

// The first partials of a varying operation in its operands, the
// interpreter's tape partials, from the operands' values (and its own value
// `self`). False where the kernels refuse the point.
[[gnu::always_inline]] inline bool tape_partials(const DevhescalProgram* p, const Op& o,
                                                 const double* v, double self, double tol,
                                                 double large, double* d1, double* d2) {
  *d2 = 0.0;
  switch (o.code) {
    case Code::kColumn:
    case Code::kNumber:
      *d1 = 0.0;
      return true;
    case Code::kPlus:
      *d1 = 1.0;
      *d2 = 1.0;
      return true;
    case Code::kMinus:
      *d1 = 1.0;
      *d2 = -1.0;
      return true;
    case Code::kTimes:
      *d1 = v[o.b];
      *d2 = v[o.a];
      return true;
    case Code::kDivide: {
      const double a = v[o.a], b = v[o.b];
      *d1 = 1.0 / b;
      *d2 = -a / b / b;
      return true;
    }
    case Code::kSquare: {
      const double a = v[o.a];
      if (std::fabs(a) > tol && square_by_product(a)) {
        // The kernel's partial without its logarithm of the base (the
        // exponent's partial, which no column reads).
        *d1 = self * 2.0 / a;
        return true;
      }
      return power_partials(p, a, 2.0, d1, d2);
    }
    case Code::kPower:
      return power_partials(p, v[o.a], v[o.b], d1, d2);
    case Code::kNegate:
      *d1 = -1.0;
      return true;
    case Code::kFunction: {
      double value = 0.0;
      return executenlp_unary_regular(o.fn, v[o.a], large, &value, d1);
    }
    case Code::kAddNumber:
      *d1 = 1.0;
      return true;
    case Code::kNumberMinus:
      *d1 = -1.0;
      return true;
    case Code::kTimesNumber:
      *d1 = o.c;
      return true;
    case Code::kOverNumber:
      *d1 = 1.0 / o.c;
      return true;
    case Code::kNumberOver: {
      const double b = v[o.a];
      *d1 = -o.c / b / b;
      return true;
    }
    case Code::kPowerNumber:
      return power_partials(p, v[o.a], o.c, d1, d2);
    case Code::kNumberPower: {
      // The partial in the exponent, the operand that varies.
      double base = 0.0;
      if (!power_partials(p, o.c, v[o.a], &base, d1)) return false;
      *d2 = 0.0;
      return true;
    }
  }
  return false;
}

// The backward sweep of first derivatives over the values v: adjoint[i] is
// the derivative of the segment's result in slot i. The partials are formed
// on the way from the values, so a gradient at a point whose values are
// known costs this one sweep. The lists are postfix words, so every slot but
// the last is the operand of exactly one later operation: its adjoint is
// set, not summed, when the sweep reaches that operation, and no slot needs
// clearing first. A slot that does not vary is neither set nor read.
bool gradient_sweep(const DevhescalProgram* p, const Segment& s, const double* v, double* a) {
  const Op* ops = p->ops.data() + s.first;
  const double tol = zero_tol(p);
  const double large = p->constants->value[LINCONST_INFINITY];
  a[s.count - 1] = 1.0;
  for (int32_t i = s.count - 1; i >= 0; --i) {
    const Op& o = ops[i];
    if (!o.varies) continue;
    const double w = a[i];
    if (!std::isfinite(w)) return false;
    if (o.code == Code::kColumn || o.code == Code::kNumber) continue;
    double d1 = 0.0, d2 = 0.0;
    if (!tape_partials(p, o, v, v[i], tol, large, &d1, &d2)) return false;
    a[o.a] = d1 * w;
    if (!one_slot(o.code)) a[o.b] = d2 * w;
  }
  return true;
}

// The Taylor kind's partials of one operation, first and second, in place of
// the tape's: an operand that does not vary takes the interpreter's
// constant-operand factors.
[[gnu::always_inline]] inline bool taylor_partials(const Op* ops, const Op& o, const double* v,
                                                   double tol, Partials* q) {
  // Field by field: a whole-record clear becomes a string store, slow for
  // five doubles.
  q->d1 = q->d2 = q->d11 = q->d12 = q->d22 = 0.0;
  switch (o.code) {
    case Code::kColumn:
    case Code::kNumber:
      break;
    case Code::kPlus:
      q->d1 = q->d2 = 1.0;
      break;
    case Code::kMinus:
      q->d1 = 1.0;
      q->d2 = -1.0;
      break;
    case Code::kNegate:
      q->d1 = -1.0;
      break;
    case Code::kFunction:
      if (!deriv_unary_partials(o.fn, v[o.a], &q->d1, &q->d11)) return false;
      break;
    case Code::kTimes:
      q->d1 = v[o.b];
      q->d2 = v[o.a];
      q->d12 = 1.0;
      break;
    case Code::kAddNumber:
    case Code::kTimesNumber:
    case Code::kOverNumber:
      // The partials the two-operand operation gives its varying operand
      // beside a number.
      q->d1 = o.code == Code::kAddNumber ? 1.0 : o.code == Code::kTimesNumber ? o.c : 1.0 / o.c;
      break;
    case Code::kNumberMinus:
      q->d1 = -1.0;
      break;
    case Code::kNumberOver: {
      const double x = o.c, y = v[o.a];
      if (!ops[o.a].varies) break;
      q->d1 = -x / (y * y);
      q->d11 = 2.0 * x / (y * y * y);
      break;
    }
    case Code::kSquare:
    case Code::kPowerNumber: {
      const double x = v[o.a], y = o.code == Code::kSquare ? 2.0 : o.c;
      if (!ops[o.a].varies) break;
      if (std::fabs(x) <= tol) return false;
      q->d1 = y == 2.0 ? 2.0 * x : y * std::pow(x, y - 1.0);
      q->d11 = y == 2.0 ? 2.0 : y * (y - 1.0) * std::pow(x, y - 2.0);
      break;
    }
    case Code::kNumberPower: {
      const double x = o.c, y = v[o.a];
      if (ops[o.a].varies && x > 0.0) {
        const double pw = std::pow(x, y), lx = std::log(x);
        q->d1 = pw * lx;
        q->d11 = pw * lx * lx;
      }
      break;
    }
    case Code::kDivide:
    case Code::kPower: {
      const double x = v[o.a], y = v[o.b];
      const bool va = ops[o.a].varies, vb = ops[o.b].varies;
      if (o.code != Code::kDivide && std::fabs(x) <= tol && va) return false;
      if (va && vb) {
        double value = 0.0;
        BinaryPartials b;
        deriv_binary_partials(o.code == Code::kDivide ? EP_DIVIDE : EP_POWER, x, y, &value, &b);
        *q = {b.fx, b.fy, b.fxx, b.fxy, b.fyy};
      } else if (va && o.code == Code::kDivide) {
        q->d1 = 1.0 / y;
      } else if (va) {
        // x^k: the square without a power call, as the value kind.
        q->d1 = y == 2.0 ? 2.0 * x : y * std::pow(x, y - 1.0);
        q->d11 = y == 2.0 ? 2.0 : y * (y - 1.0) * std::pow(x, y - 2.0);
      } else if (vb && o.code == Code::kDivide) {
        q->d2 = -x / (y * y);
        q->d22 = 2.0 * x / (y * y * y);
      } else if (vb && x > 0.0) {
        const double pw = std::pow(x, y), lx = std::log(x);
        q->d2 = pw * lx;
        q->d22 = pw * lx * lx;
      }
      break;
    }
  }
  return true;
}

// The tangents of slot i along a block of NB columns [j0, j0 + NB), slot
// i's at t[i NB + c].
template <int NB>
[[gnu::always_inline]] inline void op_tangent(const Op& o, const Partials& q, int32_t i,
                                              int32_t j0, double* t) {
  double* ti = t + static_cast<int64_t>(i) * NB;
  if (!o.varies) {
    for (int c = 0; c < NB; ++c) ti[c] = 0.0;
    return;
  }
  switch (o.code) {
    case Code::kColumn:
      for (int c = 0; c < NB; ++c) ti[c] = o.local == j0 + c ? 1.0 : 0.0;
      break;
    case Code::kNumber:
      for (int c = 0; c < NB; ++c) ti[c] = 0.0;
      break;
    case Code::kPlus:
    case Code::kMinus:
    case Code::kTimes:
    case Code::kDivide:
    case Code::kPower: {
      const double* ta = t + static_cast<int64_t>(o.a) * NB;
      const double* tb = t + static_cast<int64_t>(o.b) * NB;
      for (int c = 0; c < NB; ++c) ti[c] = q.d1 * ta[c] + q.d2 * tb[c];
      break;
    }
    default: {
      const double* ta = t + static_cast<int64_t>(o.a) * NB;
      for (int c = 0; c < NB; ++c) ti[c] = q.d1 * ta[c];
      break;
    }
  }
}

template <int NB>
void tangent_block(const Op* ops, const Partials* d, int32_t count, int32_t j0, double* t) {
  for (int32_t i = 0; i < count; ++i) op_tangent<NB>(ops[i], d[i], i, j0, t);
}

// The backward sweep of the adjoints of the block's tangents (at u[i NB +
// c]); the column operations collect the Hessian's columns j0 .. j0 + NB - 1.
// With `first` the sweep also forms the first-order adjoints a, each final
// when the sweep reaches its slot.
// The caller has zeroed u, and with `first` a.
template <int NB>
bool adjoint_block(const Op* ops, const Partials* d, int32_t count, int32_t j0, bool first,
                   const double* t, double* a, double* u, double* lower) {
  if (first) a[count - 1] = 1.0;
  for (int32_t i = count - 1; i >= 0; --i) {
    const Op& o = ops[i];
    if (!o.varies) continue;
    const double w = a[i];
    if (first) {
      if (!std::isfinite(w)) return false;
      switch (o.code) {
        case Code::kColumn:
        case Code::kNumber:
          break;
        default:
          a[o.a] += d[i].d1 * w;
          if (!one_slot(o.code)) a[o.b] += d[i].d2 * w;
          break;
      }
    }
    double* ui = u + static_cast<int64_t>(i) * NB;
    switch (o.code) {
      case Code::kColumn:
        for (int c = 0; c < NB; ++c)
          if (o.local >= j0 + c)
            lower[static_cast<int64_t>(o.local) * (o.local + 1) / 2 + j0 + c] += ui[c];
        break;
      case Code::kNumber:
        break;
      case Code::kNegate: {
        double* ua = u + static_cast<int64_t>(o.a) * NB;
        for (int c = 0; c < NB; ++c) ua[c] -= ui[c];
        break;
      }
      case Code::kPlus:
      case Code::kMinus:
      case Code::kTimes:
      case Code::kDivide:
      case Code::kPower: {
        const Partials& q = d[i];
        double* ua = u + static_cast<int64_t>(o.a) * NB;
        double* ub = u + static_cast<int64_t>(o.b) * NB;
        const double* ta = t + static_cast<int64_t>(o.a) * NB;
        const double* tb = t + static_cast<int64_t>(o.b) * NB;
        for (int c = 0; c < NB; ++c) {
          const double ga = q.d11 * ta[c] + q.d12 * tb[c];
          const double gb = q.d12 * ta[c] + q.d22 * tb[c];
          ua[c] += q.d1 * ui[c] + a[i] * ga;
          ub[c] += q.d2 * ui[c] + a[i] * gb;
        }
        break;
      }
      default: {
        // The functions and the operations beside a number.
        double* ua = u + static_cast<int64_t>(o.a) * NB;
        const double* ta = t + static_cast<int64_t>(o.a) * NB;
        for (int c = 0; c < NB; ++c) ua[c] += d[i].d1 * ui[c] + a[i] * d[i].d11 * ta[c];
        break;
      }
    }
  }
  return true;
}

// The first block: values (unless known, the row's), Taylor partials and
// tangents in one forward sweep (which also zeroes the adjoints), then the
// backward sweep that forms the first-order adjoints with the tangents'
// ones.
template <int NB>
bool first_block(DevhescalProgram* p, const Op* ops, int32_t count, const double* x,
                 const double* known, double* lower) {
  double* own = p->value.data();
  const double* v = known != nullptr ? known : own;
  Partials* d = p->partials.data();
  double* t = p->tangent.data();
  double* u = p->adjointTangent.data();
  double* a = p->adjoint.data();
  const double tol = zero_tol(p);
  const double large = p->constants->value[LINCONST_INFINITY];
  for (int32_t i = 0; i < count; ++i) {
    const Op& o = ops[i];
    if (known == nullptr && !op_value(p->constants, o, own, x, tol, large, &own[i]))
      return false;
    if (!taylor_partials(ops, o, v, tol, &d[i])) return false;
    op_tangent<NB>(o, d[i], i, 0, t);
    a[i] = 0.0;
    for (int c = 0; c < NB; ++c) u[static_cast<int64_t>(i) * NB + c] = 0.0;
  }
  return adjoint_block<NB>(ops, d, count, 0, true, t, a, u, lower);
}

// A later block, over the values, partials and first-order adjoints of the
// first.
template <int NB>
bool later_block(DevhescalProgram* p, const Op* ops, int32_t count, int32_t j0, double* lower) {
  double* t = p->tangent.data();
  double* u = p->adjointTangent.data();
  tangent_block<NB>(ops, p->partials.data(), count, j0, t);
  std::fill(u, u + static_cast<int64_t>(count) * NB, 0.0);
  return adjoint_block<NB>(ops, p->partials.data(), count, j0, false, t, p->adjoint.data(), u,
                           lower);
}

// A varying one-slot operation's value and its first and second partials
// in the slot, which varies with it: op_value and taylor_partials in one
// step, false where either refuses the point. Without `Value` the value is
// known (the row's sweep formed it and its kernel accepted the point) and
// only the partials are formed, with their own refusals.
template <bool Value>
[[gnu::always_inline]] inline bool slot_step(const LinearizationConstants* constants, const Op& o,
                                             const double* v, double tol, double large,
                                             double* out, double* d1, double* d11) {
  const double a = v[o.a];
  *d1 = 0.0;
  *d11 = 0.0;
  switch (o.code) {
    case Code::kSquare:
      // A base within the zero tolerance has no second-order partials.
      if (std::fabs(a) <= tol) return false;
      if constexpr (Value) {
        if (square_by_product(a)) *out = a * a;
        else if (!power_value(constants, a, 2.0, out)) return false;
      }
      *d1 = 2.0 * a;
      *d11 = 2.0;
      return true;
    case Code::kPowerNumber:
      if constexpr (Value) {
        if (!power_value(constants, a, o.c, out)) return false;
      }
      if (std::fabs(a) <= tol) return false;
      *d1 = o.c == 2.0 ? 2.0 * a : o.c * std::pow(a, o.c - 1.0);
      *d11 = o.c == 2.0 ? 2.0 : o.c * (o.c - 1.0) * std::pow(a, o.c - 2.0);
      return true;
    case Code::kNegate:
      if constexpr (Value) *out = -a;
      *d1 = -1.0;
      return true;
    case Code::kFunction: {
      if constexpr (Value) {
        double factor = 0.0;
        if (!executenlp_unary_regular(o.fn, a, large, out, &factor)) return false;
      }
      return deriv_unary_partials(o.fn, a, d1, d11);
    }
    case Code::kAddNumber:
      if constexpr (Value) *out = a + o.c;
      *d1 = 1.0;
      return true;
    case Code::kNumberMinus:
      if constexpr (Value) *out = o.c + -a;
      *d1 = -1.0;
      return true;
    case Code::kTimesNumber:
      if constexpr (Value) *out = a * o.c;
      *d1 = o.c;
      return true;
    case Code::kOverNumber:
      if constexpr (Value) *out = a / o.c;
      *d1 = 1.0 / o.c;
      return true;
    case Code::kNumberOver:
      if (std::fabs(a) < tol) return false;
      if constexpr (Value) *out = o.c / a;
      *d1 = -o.c / (a * a);
      *d11 = 2.0 * o.c / (a * a * a);
      return true;
    case Code::kNumberPower:
      if constexpr (Value) {
        if (!power_value(constants, o.c, a, out)) return false;
      }
      if (o.c > 0.0) {
        const double pw = std::pow(o.c, a), lx = std::log(o.c);
        *d1 = pw * lx;
        *d11 = pw * lx * lx;
      }
      return true;
    default:
      return false;
  }
}

// One step of the forward second-order sweep over K columns: slot i's
// value (unless `Known`: v holds the values, slot for slot), gradient and
// Hessian (local pair (p, q), p >= q, at p (p + 1) / 2 + q) from its
// operands', each operation applying the chain rule. rec(slot) is the
// slot's record, its K gradient entries then its Hessian's. An operand that
// does not vary adds nothing, as in the interpreter's own second-order
// evaluation. False where the point is given up.
template <int K, bool Known, typename Rec>
[[gnu::always_inline]] inline bool forward_step(const DevhescalProgram* p, const Op* ops,
                                                int32_t i, double* own, const double* v,
                                                const double* x, double tol, double large,
                                                Rec rec) {
  constexpr int H = K * (K + 1) / 2;
  const Op& o = ops[i];
  double* gi = rec(i);
  double* hi = gi + K;
  if (o.varies && one_slot(o.code)) {
    // One slot, which varies as the operation does: the chain rule of a
    // function of one variable.
    double d1 = 0.0, d11 = 0.0;
    if (!slot_step<!Known>(p->constants, o, v, tol, large, own + i, &d1, &d11)) return false;
    const double* ga = rec(o.a);
    const double* ha = ga + K;
    for (int c = 0; c < K; ++c) gi[c] = d1 * ga[c];
    int e = 0;
    for (int r = 0; r < K; ++r)
      for (int c = 0; c <= r; ++c, ++e) hi[e] = d1 * ha[e] + d11 * ga[r] * ga[c];
    return true;
  }
  if (!Known && !op_value(p->constants, o, own, x, tol, large, own + i)) return false;
  // A slot that does not vary has no derivatives to give, and none are
  // read of it.
  if (!o.varies || o.code == Code::kNumber) return true;
  if (o.code == Code::kColumn) {
    for (int c = 0; c < K; ++c) gi[c] = o.local == c ? 1.0 : 0.0;
    for (int e = 0; e < H; ++e) hi[e] = 0.0;
    return true;
  }
  Partials q;
  if (!taylor_partials(ops, o, v, tol, &q)) return false;
  const bool va = ops[o.a].varies;
  const bool vb = ops[o.b].varies;
  if (va && vb) {
    const double* ga = rec(o.a);
    const double* gb = rec(o.b);
    const double* ha = ga + K;
    const double* hb = gb + K;
    for (int c = 0; c < K; ++c) gi[c] = q.d1 * ga[c] + q.d2 * gb[c];
    if (o.code == Code::kPlus || o.code == Code::kMinus) {
      for (int e = 0; e < H; ++e) hi[e] = q.d1 * ha[e] + q.d2 * hb[e];
      return true;
    }
    int e = 0;
    for (int r = 0; r < K; ++r)
      for (int c = 0; c <= r; ++c, ++e)
        hi[e] = q.d1 * ha[e] + q.d2 * hb[e] + q.d11 * ga[r] * ga[c] +
                q.d12 * (ga[r] * gb[c] + gb[r] * ga[c]) + q.d22 * gb[r] * gb[c];
    return true;
  }
  // One varying operand: its first and second partials alone.
  const bool first = va;
  const double* ga = rec(first ? o.a : o.b);
  const double* ha = ga + K;
  const double d1 = first ? q.d1 : q.d2;
  const double d11 = first ? q.d11 : q.d22;
  for (int c = 0; c < K; ++c) gi[c] = d1 * ga[c];
  int e = 0;
  for (int r = 0; r < K; ++r)
    for (int c = 0; c <= r; ++c, ++e) hi[e] = d1 * ha[e] + d11 * ga[r] * ga[c];
  return true;
}

// The Hessian of a range over K columns by one forward sweep of
// forward_step over its slots. With `Known` the values are the row's
// (known, slot for slot) and are not formed again; else they are formed
// into the program's work.
//
// The sweep leaves *h at the last slot's Hessian in the program's work, or
// null for a result that does not vary (a zero Hessian).
template <int K, bool Known>
bool forward_hessian_sweep(DevhescalProgram* p, const Op* ops, int32_t count, const double* x,
                           const double* known, const double** h) {
  constexpr int W = K + K * (K + 1) / 2;
  double* own = p->value.data();
  const double* v = Known ? known : own;
  double* w = p->taylor.data();
  const auto rec = [w](int32_t slot) { return w + static_cast<int64_t>(slot) * W; };
  const double tol = zero_tol(p);
  const double large = p->constants->value[LINCONST_INFINITY];
  for (int32_t i = 0; i < count; ++i)
    if (!forward_step<K, Known>(p, ops, i, own, v, x, tol, large, rec)) return false;
  const Op& top = ops[count - 1];
  *h = top.varies && top.code != Code::kNumber ? rec(count - 1) + K : nullptr;
  return true;
}

// The range's Hessian into lower by forward_hessian_sweep (zero for a
// result that does not vary); false where an entry is not finite.
template <int K, bool Known>
bool forward_hessian(DevhescalProgram* p, const Op* ops, int32_t count, const double* x,
                     const double* known, double* lower) {
  constexpr int H = K * (K + 1) / 2;
  const double* h = nullptr;
  if (!forward_hessian_sweep<K, Known>(p, ops, count, x, known, &h)) return false;
  for (int e = 0; e < H; ++e) lower[e] = h != nullptr ? h[e] : 0.0;
  for (int e = 0; e < H; ++e)
    if (!std::isfinite(lower[e])) return false;
  return true;
}

// forward_hessian with the values the row's (known) or its own.
template <int K>
inline bool forward_range(DevhescalProgram* p, const Op* ops, int32_t count, const double* x,
                          const double* known, double* lower) {
  return known != nullptr ? forward_hessian<K, true>(p, ops, count, x, known, lower)
                          : forward_hessian<K, false>(p, ops, count, x, nullptr, lower);
}

// forward_hessian_sweep with the values the row's (known) or its own.
template <int K>
inline bool forward_sweep(DevhescalProgram* p, const Op* ops, int32_t count, const double* x,
                          const double* known, const double** h) {
  return known != nullptr ? forward_hessian_sweep<K, true>(p, ops, count, x, known, h)
                          : forward_hessian_sweep<K, false>(p, ops, count, x, nullptr, h);
}

// The Hessian of a compiled range over its k columns into lower. Over at
// most kForwardColumns columns by the forward sweep; over more, per block of
// columns a tangent sweep and a backward sweep of the tangents' adjoints,
// the first block's forward sweep also forming the values and the Taylor
// partials, its backward sweep the first-order adjoints. Each column's
// arithmetic is that of a sweep of its own, so the blocks change no bit of
// the result. False where a value or partial is refused at the point or an
// adjoint or entry is not finite.
//
// With `known` the range's values are the row's, slot for slot.
bool range_hessian(DevhescalProgram* p, const Segment& s, const double* x, const double* known,
                   int32_t k, double* lower) {
  const Op* ops = p->ops.data() + s.first;
  switch (k) {
    case 1:
      return forward_range<1>(p, ops, s.count, x, known, lower);
    case 2:
      return forward_range<2>(p, ops, s.count, x, known, lower);
    case 3:
      return forward_range<3>(p, ops, s.count, x, known, lower);
    case kForwardColumns:
      return forward_range<kForwardColumns>(p, ops, s.count, x, known, lower);
    default:
      break;
  }
  const int64_t pairs = static_cast<int64_t>(k) * (k + 1) / 2;
  for (int64_t e = 0; e < pairs; ++e) lower[e] = 0.0;
  // More columns than the forward sweep takes: the first block is whole.
  static_assert(kForwardColumns >= kTangentBlock);
  bool ok = first_block<kTangentBlock>(p, ops, s.count, x, known, lower);
  for (int32_t j0 = kTangentBlock; ok && j0 < k; j0 += kTangentBlock) {
    switch (std::min<int32_t>(kTangentBlock, k - j0)) {
      case 1:
        ok = later_block<1>(p, ops, s.count, j0, lower);
        break;
      case 2:
        ok = later_block<2>(p, ops, s.count, j0, lower);
        break;
      case 3:
        ok = later_block<3>(p, ops, s.count, j0, lower);
        break;
      default:
        ok = later_block<kTangentBlock>(p, ops, s.count, j0, lower);
        break;
    }
  }
  if (!ok) return false;
  for (int64_t e = 0; e < pairs; ++e)
    if (!std::isfinite(lower[e])) return false;
  return true;
}

const Segment* row_segment(const DevhescalProgram* p, int32_t row) {
  const int64_t k = static_cast<int64_t>(row) + 1;
  if (p == nullptr || k < 0 || k >= static_cast<int64_t>(p->rows.size())) return nullptr;
  const Segment* s = &p->rows[static_cast<size_t>(k)];
  return s->count > 0 ? s : nullptr;
}

uint64_t bits_of(double v) { return std::bit_cast<uint64_t>(v); }

// The values of row slot k (0 the objective) at x: those of the last sweep
// when x has the same bits at the row's columns, else swept again. Null when
// the sweep gives the point up.
const double* row_values(DevhescalProgram* p, size_t k, const double* x) {
  const Segment& s = p->rows[k];
  RowState& r = p->rowState[k];
  double* v = p->rowValue.data() + s.first;
  const int32_t* cols = p->rowCols.data() + r.colFirst;
  uint64_t* bits = p->rowBits.data() + r.colFirst;
  if (r.valid) {
    int32_t c = 0;
    while (c < r.colCount && bits_of(x[cols[c]]) == bits[c]) ++c;
    if (c == r.colCount) return v;
  }
  r.valid = false;
  if (!value_sweep(p, s, x, v)) return nullptr;
  for (int32_t c = 0; c < r.colCount; ++c) bits[c] = bits_of(x[cols[c]]);
  r.valid = true;
  return v;
}

// The gradient of a row at x summed into the program's accumulator (at the
// row's columns only, the rest stays zero) and its value; false as for the
// value, or when an entry is not finite, the accumulator then cleared.
bool accumulate_gradient(DevhescalProgram* p, int32_t row, const double* x, double* value) {
  const Segment* s = row_segment(p, row);
  if (s == nullptr || x == nullptr || value == nullptr) return false;
  const size_t k = static_cast<size_t>(row + 1);
  const double* v = row_values(p, k, x);
  if (v == nullptr || !gradient_sweep(p, *s, v, p->adjoint.data())) return false;
  double* g = p->gradient.data();
  const RowState& r = p->rowState[k];
  const double* adjoint = p->adjoint.data();
  const std::pair<int32_t, int32_t>* push = p->rowPushes.data() + r.pushFirst;
  for (int32_t e = 0; e < r.pushCount; ++e) g[push[e].second] += adjoint[push[e].first];
  const int32_t* cols = p->rowCols.data() + r.colFirst;
  for (int32_t c = 0; c < r.colCount; ++c) {
    if (!std::isfinite(g[cols[c]])) {
      for (int32_t e = 0; e < r.colCount; ++e) g[cols[e]] = 0.0;
      return false;
    }
  }
  *value = v[s->count - 1];
  return true;
}

void clear_gradient(DevhescalProgram* p, int32_t row) {
  const RowState& r = p->rowState[static_cast<size_t>(row + 1)];
  const int32_t* cols = p->rowCols.data() + r.colFirst;
  for (int32_t c = 0; c < r.colCount; ++c) p->gradient[static_cast<size_t>(cols[c])] = 0.0;
}

}  // namespace

DevhescalProgram* devhescal_program_build(QuorvModel* model) {
  if (model == nullptr || model->instr == nullptr || model->instrLoaded == 0) return nullptr;
  const InstructionData* d = model->instr;
  DevhescalProgram* p = nullptr;
  try {
    p = new DevhescalProgram();
    p->model = model;
    p->constants = &d->linConstants;
    p->numCols = executenlp_column_count(d);
    const int32_t conRows = std::max<int32_t>(d->constraints.rowCount, 0);
    p->rows.assign(static_cast<size_t>(conRows) + 1, Segment{});
    p->rowState.assign(static_cast<size_t>(conRows) + 1, RowState{});
    int32_t longest = 0;
    std::vector<int32_t> opAt;
    for (int32_t k = 0; k <= conRows; ++k) {
      const int32_t list = k == 0 ? 0 : 1;
      const int32_t r = k == 0 ? 0 : k - 1;
      const CodeBuffer* b = buffer_of(d, list);
      if (r >= b->rowCount || b->start == nullptr || b->end == nullptr || b->words == nullptr)
        continue;
      const int32_t from = b->start[r], to = b->end[r];
      if (from < 0 || from >= to || to > b->wordCount) continue;
      Segment& s = p->rows[static_cast<size_t>(k)];
      if (!compile_words(d, b, from, to, p->numCols, nullptr, 0, &p->ops, &s, &opAt)) continue;
      longest = std::max(longest, s.count);
      RowState& state = p->rowState[static_cast<size_t>(k)];
      state.wordFrom = from;
      state.wordTo = to;
      state.wordOpFirst = static_cast<int32_t>(p->rowWordOps.size());
      p->rowWordOps.insert(p->rowWordOps.end(), opAt.begin(), opAt.end());
      state.colFirst = static_cast<int32_t>(p->rowCols.size());
      state.pushFirst = static_cast<int32_t>(p->rowPushes.size());
      for (int32_t i = s.first; i < s.first + s.count; ++i) {
        if (p->ops[static_cast<size_t>(i)].code != Code::kColumn) continue;
        p->rowCols.push_back(p->ops[static_cast<size_t>(i)].col);
        p->rowPushes.emplace_back(i - s.first, p->ops[static_cast<size_t>(i)].col);
      }
      state.pushCount = static_cast<int32_t>(p->rowPushes.size()) - state.pushFirst;
      std::sort(p->rowCols.begin() + state.colFirst, p->rowCols.end());
      p->rowCols.erase(std::unique(p->rowCols.begin() + state.colFirst, p->rowCols.end()),
                       p->rowCols.end());
      state.colCount = static_cast<int32_t>(p->rowCols.size()) - state.colFirst;
    }
    p->rowBits.assign(p->rowCols.size(), 0);
    p->rowValue.assign(p->ops.size(), 0.0);
    p->gradient.assign(static_cast<size_t>(std::max<int32_t>(p->numCols, 0)), 0.0);
    reserve_row_work(p, longest);
  } catch (const std::bad_alloc&) {
    delete p;
    return nullptr;
  }
  return p;
}

void devhescal_program_free(DevhescalProgram* program) { delete program; }

bool devhescal_program_value(DevhescalProgram* program, int32_t row, const double* x,
                             double* value) {
  const Segment* s = row_segment(program, row);
  if (s == nullptr || x == nullptr || value == nullptr) return false;
  const double* v = row_values(program, static_cast<size_t>(row + 1), x);
  if (v == nullptr) return false;
  *value = v[s->count - 1];
  return true;
}

bool devhescal_program_gradient(DevhescalProgram* program, int32_t row, const double* x,
                                double* value, double* gradient) {
  if (gradient == nullptr || !accumulate_gradient(program, row, x, value)) return false;
  std::fill(gradient, gradient + program->numCols, 0.0);
  const RowState& r = program->rowState[static_cast<size_t>(row + 1)];
  const int32_t* cols = program->rowCols.data() + r.colFirst;
  for (int32_t c = 0; c < r.colCount; ++c) gradient[cols[c]] = program->gradient[cols[c]];
  clear_gradient(program, row);
  return true;
}

bool devhescal_program_partials(DevhescalProgram* program, int32_t row, const double* x,
                                double* value, int32_t count, const int32_t* cols,
                                double* partials) {
  if (program == nullptr || (count > 0 && (cols == nullptr || partials == nullptr))) return false;
  for (int32_t i = 0; i < count; ++i)
    if (cols[i] < 0 || cols[i] >= program->numCols) return false;
  if (!accumulate_gradient(program, row, x, value)) return false;
  for (int32_t i = 0; i < count; ++i) partials[i] = program->gradient[static_cast<size_t>(cols[i])];
  clear_gradient(program, row);
  return true;
}

namespace {

// Whether a range's operation t is the row's operation r, the row's slots
// `at` beyond the range's: the same code, number, function, column and
// operand slots. A column operation of the range also carries its position
// among the range's columns, which the row's does not.
bool same_operation(const Op& t, const Op& r, int32_t at) {
  if (t.code != r.code || t.varies != r.varies) return false;
  switch (t.code) {
    case Code::kColumn:
      return t.col == r.col;
    case Code::kNumber:
      return bits_of(t.c) == bits_of(r.c);
    default:
      break;
  }
  if (t.a + at != r.a || t.fn != r.fn || bits_of(t.c) != bits_of(r.c)) return false;
  return one_slot(t.code) || t.b + at == r.b;
}

// The row slot (as DevhescalProgram::rows) whose words hold [from, to) of
// `list`, -1 for none: the objective's for list 0, else found among the
// constraint rows by their first words.
int32_t row_of_words(const DevhescalProgram* p, int32_t list, int32_t from, int32_t to) {
  const auto holds = [&](size_t k) {
    const RowState& r = p->rowState[k];
    return p->rows[k].count > 0 && r.wordFrom <= from && to <= r.wordTo;
  };
  if (list == 0) return !p->rows.empty() && holds(0) ? 0 : -1;
  if (list != 1 || p->rows.size() < 2) return -1;
  // Rows lie in the buffer in their order: the last row starting at or
  // before `from`.
  const auto begin = p->rowState.begin() + 1;
  auto it = std::upper_bound(begin, p->rowState.end(), from,
                             [](int32_t w, const RowState& r) { return w < r.wordFrom; });
  if (it == begin) return -1;
  const size_t k = static_cast<size_t>(it - p->rowState.begin()) - 1;
  return holds(k) ? static_cast<int32_t>(k) : -1;
}

// Points a range at the run of its row's operations that its words
// compiled to, when the run is the range's operations slot for slot: the
// range then reads the row's values. A row that kept a number of the range
// off its slots, or folded it otherwise, leaves the range its own values.
void map_range_to_row(const DevhescalProgram* p, int32_t rowHint, Range* range) {
  range->valueRow = -1;
  range->valueAt = 0;
  const int32_t k = rowHint >= 0 ? rowHint : row_of_words(p, range->list, range->from, range->to);
  if (k < 0 || static_cast<size_t>(k) >= p->rows.size()) return;
  const Segment& row = p->rows[static_cast<size_t>(k)];
  const RowState& r = p->rowState[static_cast<size_t>(k)];
  if (row.count <= 0 || (k == 0) != (range->list == 0) || range->from < r.wordFrom ||
      range->to > r.wordTo)
    return;
  const int32_t* opAt = p->rowWordOps.data() + r.wordOpFirst;
  const int32_t at = opAt[range->from - r.wordFrom], end = opAt[range->to - r.wordFrom];
  const Segment& s = range->segment;
  if (at < 0 || end < 0 || end - at != s.count || end > row.count) return;
  const Op* mine = p->ops.data() + s.first;
  const Op* theirs = p->ops.data() + row.first + at;
  for (int32_t i = 0; i < s.count; ++i)
    if (!same_operation(mine[i], theirs[i], at)) return;
  range->valueRow = k;
  range->valueAt = at;
}

// Compiles the range of a caller's slot afresh (its first call, or a call
// for other words or columns), and maps it onto its row's slots (the row
// slot `rowHint`, or the row found by its words for -1); null when the
// range holds words the program does not compile or memory runs out.
[[gnu::noinline]] const Range* compile_range(DevhescalProgram* program, int32_t slot,
                                             int32_t list, int32_t from, int32_t to,
                                             const int32_t* cols, int32_t k, int32_t rowHint) {
  try {
    if (static_cast<size_t>(slot) >= program->ranges.size())
      program->ranges.resize(static_cast<size_t>(slot) + 1);
    Range& range = program->ranges[static_cast<size_t>(slot)];
    const InstructionData* d = program->model->instr;
    const CodeBuffer* b = list == 0 || list == 1 ? buffer_of(d, list) : nullptr;
    // Matched by no call until its words and columns are all set, should
    // memory run out on the way.
    range.list = -1;
    range.segment = Segment{};
    range.valueRow = -1;
    range.valueAt = 0;
    // A range compiled again over as many columns keeps their place.
    if (range.k != k || range.colFirst + k > static_cast<int32_t>(program->rangeCols.size())) {
      program->rangeCols.insert(program->rangeCols.end(), cols, cols + k);
      range.colFirst = static_cast<int32_t>(program->rangeCols.size()) - k;
    } else {
      std::copy(cols, cols + k, program->rangeCols.begin() + range.colFirst);
    }
    range.k = k;
    range.list = list;
    range.from = from;
    range.to = to;
    if (b != nullptr && b->words != nullptr && from >= 0 && from < to && to <= b->wordCount)
      compile_words(d, b, from, to, program->numCols, cols, k, &program->ops, &range.segment);
    if (range.segment.count <= 0) return nullptr;
    reserve_work(program, range.segment.count);
    map_range_to_row(program, rowHint, &range);
    return &range;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The compiled range of a caller's slot: the one compiled at an earlier call
// for the same words and columns, else compiled now.
[[gnu::always_inline]] inline const Range* slot_range(DevhescalProgram* program, int32_t slot,
                                                      int32_t list, int32_t from, int32_t to,
                                                      const int32_t* cols, int32_t k,
                                                      int32_t rowHint) {
  if (program == nullptr || k < 1 || slot < 0) return nullptr;
  if (static_cast<size_t>(slot) < program->ranges.size()) {
    const Range& range = program->ranges[static_cast<size_t>(slot)];
    if (range.list == list && range.from == from && range.to == to && range.k == k) {
      // A term's few columns compared in place: a library comparison costs
      // more in its call than in its work.
      const int32_t* kept = program->rangeCols.data() + range.colFirst;
      int32_t c = 0;
      while (c < k && kept[c] == cols[c]) ++c;
      if (c == k) return range.segment.count > 0 ? &range : nullptr;
    }
  }
  return compile_range(program, slot, list, from, to, cols, k, rowHint);
}

// The values a range reads at x: its row's, swept again when the row's kept
// values are not those of x, or null for its own (a range not mapped onto
// its row, or a row the sweep gives up at x).
const double* range_values(DevhescalProgram* program, const Range& range, const double* x) {
  if (range.valueRow < 0) return nullptr;
  const double* v = row_values(program, static_cast<size_t>(range.valueRow), x);
  return v != nullptr ? v + range.valueAt : nullptr;
}

}  // namespace

bool devhescal_program_hessian(DevhescalProgram* program, int32_t slot, int32_t list,
                               int32_t from, int32_t to, const int32_t* cols, int32_t k,
                               const double* x, double* lower) {
  if (x == nullptr || lower == nullptr) return false;
  const Range* r = slot_range(program, slot, list, from, to, cols, k, -1);
  return r != nullptr && range_hessian(program, r->segment, x, range_values(program, *r, x), k,
                                       lower);
}

namespace {

// Adds a range's Hessian into a caller's sums: weight times local pair e at
// values[places[e]], an entry beyond cap capped to it, a zero or undefined
// one left out.
[[gnu::always_inline]] inline void add_lower(const double* lower, int64_t pairs, double weight,
                                             const int32_t* places, double cap, double* values) {
  for (int64_t e = 0; e < pairs; ++e) {
    const double h = lower[e];
    if (h == 0.0 || std::isnan(h)) continue;
    values[places[e]] += weight * std::clamp(h, -cap, cap);
  }
}

// add_range_hessian over K columns, at most kForwardColumns: one forward
// sweep into a triangle of its own, added with the pairs known.
template <int K>
bool add_forward_hessian(DevhescalProgram* program, const Segment& s, const double* x,
                         const double* known, double weight, const int32_t* places, double cap,
                         double* values) {
  constexpr int H = K * (K + 1) / 2;
  const Op* ops = program->ops.data() + s.first;
  const double* h = nullptr;
  if (!forward_sweep<K>(program, ops, s.count, x, known, &h)) return false;
  // A result that does not vary adds nothing; the entries of one that does
  // are all finite (else the term is given up), so none is undefined.
  if (h == nullptr) return true;
  for (int e = 0; e < H; ++e)
    if (!std::isfinite(h[e])) return false;
  for (int e = 0; e < H; ++e) {
    if (h[e] == 0.0) continue;
    values[places[e]] += weight * std::clamp(h[e], -cap, cap);
  }
  return true;
}

// The Hessian of a compiled range added into a caller's sums, as add_lower.
// False, values untouched, where the range gives the point up. `known` as
// for range_hessian.
bool add_range_hessian(DevhescalProgram* program, const Segment& s, int32_t k, const double* x,
                       const double* known, double weight, const int32_t* places, double cap,
                       double* values) {
  switch (k) {
    case 1:
      return add_forward_hessian<1>(program, s, x, known, weight, places, cap, values);
    case 2:
      return add_forward_hessian<2>(program, s, x, known, weight, places, cap, values);
    case 3:
      return add_forward_hessian<3>(program, s, x, known, weight, places, cap, values);
    case kForwardColumns:
      return add_forward_hessian<kForwardColumns>(program, s, x, known, weight, places, cap,
                                                  values);
    default:
      break;
  }
  const int64_t pairs = static_cast<int64_t>(k) * (k + 1) / 2;
  if (static_cast<int64_t>(program->lower.size()) < pairs) {
    try {
      program->lower.resize(static_cast<size_t>(pairs));
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  double* lower = program->lower.data();
  if (!range_hessian(program, s, x, known, k, lower)) return false;
  add_lower(lower, pairs, weight, places, cap, values);
  return true;
}

}  // namespace

int32_t devhescal_program_lagrangian_terms(DevhescalProgram* program, const int32_t* plan,
                                           int32_t first, const int32_t** at, const double* x,
                                           const double* u, double cap, double* values,
                                           DevhescalTermWalk* walk) {
  if (program == nullptr || plan == nullptr || at == nullptr || *at == nullptr || x == nullptr ||
      u == nullptr || values == nullptr || walk == nullptr)
    return first;
  const int32_t termCount = plan[1];
  const int32_t rowCount = static_cast<int32_t>(program->rows.size());
  const int32_t* term = *at;
  int32_t t = first;
  for (; t < termCount; ++t) {
    const int32_t multiplier = term[0], list = term[1], from = term[2], to = term[3];
    const int32_t sign = term[4], k = term[5];
    const int32_t* cols = term + 6;
    const int32_t* places = cols + k;
    const int32_t* numbering = places + static_cast<int64_t>(k) * (k + 1) / 2;
    const double w = sign * u[multiplier];
    if (w != 0.0 && k != 0) {
      // The multiplier's index is the row's slot among the program's rows.
      const int32_t rowHint = multiplier >= 0 && multiplier < rowCount ? multiplier : -1;
      const Range* r = slot_range(program, t, list, from, to, cols, k, rowHint);
      if (r == nullptr) break;
      const double* known = nullptr;
      if (r->valueRow >= 0) {
        // A row's terms follow one another in the plan: its kept values are
        // checked against x once for them all.
        if (r->valueRow != walk->row) {
          walk->row = r->valueRow;
          walk->values = row_values(program, static_cast<size_t>(walk->row), x);
        }
        if (walk->values != nullptr) known = walk->values + r->valueAt;
      }
      if (!add_range_hessian(program, r->segment, k, x, known, w, places, cap, values)) break;
    }
    term = numbering + 1 + numbering[0];
  }
  *at = term;
  return t;
}

DevhescalProgramScope::DevhescalProgramScope(QuorvModel* model) {
  if (model == nullptr || model->instr == nullptr || model->instrLoaded == 0) return;
  own_ = devhescal_program_build(model);
  if (own_ == nullptr) return;
  model_ = model;
  data_ = model->instr;
  outer_ = data_->program;
  data_->program = own_;
}

DevhescalProgramScope::~DevhescalProgramScope() {
  // Instruction data replaced during the solve never saw the program.
  if (data_ != nullptr && model_->instr == data_) data_->program = outer_;
  devhescal_program_free(own_);
}
