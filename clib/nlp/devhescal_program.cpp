// Instruction lists compiled into straight-line operations, and their
// replays: value, gradient (one backward sweep) and the Hessian of a range of
// words (a tangent sweep and a second-order backward sweep per column).
#include "devhescal_program.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "clib/base/model.h"
#include "devhescal.h"
#include "executenlp.h"
#include "instr_codes.h"
#include "instr_data.h"
#include "linearz_expr.h"
#include "opmath.h"
#include "quorv.h"

namespace {

// The interpreter's evaluation kinds, as its power kernel reads them.
constexpr int32_t kValueKind = EXEC_KIND_VALUE;
constexpr int32_t kDerivativeKind = EXEC_KIND_DERIV;
// The numbers the interpreter's pushes give its reserved operands.
constexpr double kPi = 3.141592653589793;

// kSquare is a power whose exponent is the number 2, the commonest power;
// kFunction one of the one-operand functions (its opcode in Op::fn).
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
  kFunction
};

// Magnitudes of a square's base between which the power kernel's range
// guards cannot fire, so its product is the kernel's value.
constexpr double kSquareBaseLow = 1e-150;
constexpr double kSquareBaseHigh = 1e150;

// One operation: its result is the slot of its own index in the segment;
// a and b are operand slots, col the column and local its position among a
// range's columns, c the number, fn a function's opcode. `varies` says the
// result depends on a column.
struct Op {
  Code code;
  bool varies;
  int32_t a, b, col, local;
  double c;
  int32_t fn = 0;
};

struct Segment {
  int32_t first = 0;
  int32_t count = -1;  // -1: not compiled
};

// A range compiled over the columns it was asked with.
struct Range {
  int32_t list = -1, from = -1, to = -1;
  Segment segment;
  std::vector<int32_t> cols;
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
  std::vector<Range> ranges;  // by the caller's slot
  // Work of the replays, one entry per slot.
  std::vector<double> value, adjoint, tangent, adjointTangent;
  std::vector<Partials> partials;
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

// Compiles the words [from, to) of a buffer into ops (appended). With cols
// the column operations carry the column's position in cols (every column
// must be there), else the column itself. False for a word outside the
// compiled arithmetic or a stack that does not end with one value.
bool compile_words(const InstructionData* d, const CodeBuffer* b, int32_t from, int32_t to,
                   int32_t numCols, const int32_t* cols, int32_t k, std::vector<Op>* ops,
                   Segment* seg) {
  const int32_t first = static_cast<int32_t>(ops->size());
  std::vector<int32_t> stack;
  auto push = [&](Op op) {
    stack.push_back(static_cast<int32_t>(ops->size()) - first);
    ops->push_back(op);
  };
  auto column = [&](int32_t c) {
    if (c < 0 || c >= numCols) return false;
    int32_t at = -1;
    if (cols != nullptr) {
      const int32_t* hit = std::lower_bound(cols, cols + k, c);
      if (hit == cols + k || *hit != c) return false;
      at = static_cast<int32_t>(hit - cols);
    }
    push({Code::kColumn, true, -1, -1, c, at, 0.0});
    return true;
  };
  auto number = [&](double v) { push({Code::kNumber, false, -1, -1, -1, -1, v}); };
  auto binary = [&](Code code) {
    if (stack.size() < 2) return false;
    const int32_t y = stack.back();
    stack.pop_back();
    const int32_t x = stack.back();
    stack.pop_back();
    const bool varies = (*ops)[first + x].varies || (*ops)[first + y].varies;
    push({code, varies, x, y, -1, -1, 0.0});
    return true;
  };
  const int32_t* w = b->words;
  for (int32_t p = from; p < to;) {
    const int32_t size = linearz_instruction_size(w, p);
    if (size < 1 || p + size > to) return false;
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
      if (ok) {
        Op& o = ops->back();
        const Op& e = (*ops)[static_cast<size_t>(first + o.b)];
        if (e.code == Code::kNumber && e.c == 2.0) o.code = Code::kSquare;
      }
    } else if (executenlp_unary_opcode(op)) {
      ok = !stack.empty();
      if (ok) {
        const int32_t x = stack.back();
        stack.pop_back();
        push({Code::kFunction, (*ops)[first + x].varies, x, -1, -1, -1, 0.0, op});
      }
    } else if (op == EP_NEGATE) {
      ok = !stack.empty();
      if (ok) {
        const int32_t x = stack.back();
        stack.pop_back();
        push({Code::kNegate, (*ops)[first + x].varies, x, -1, -1, -1, 0.0});
      }
    } else {
      ok = false;
    }
    if (!ok) {
      ops->resize(static_cast<size_t>(first));
      return false;
    }
    p += size;
  }
  if (stack.size() != 1 || stack.back() != static_cast<int32_t>(ops->size()) - first - 1) {
    ops->resize(static_cast<size_t>(first));
    return false;
  }
  seg->first = first;
  seg->count = static_cast<int32_t>(ops->size()) - first;
  return true;
}

void reserve_work(DevhescalProgram* p, int32_t count) {
  const size_t n = static_cast<size_t>(count);
  if (p->value.size() >= n) return;
  p->value.resize(n);
  p->adjoint.resize(n);
  p->tangent.resize(n);
  p->adjointTangent.resize(n);
  p->partials.resize(n);
}

double zero_tol(const DevhescalProgram* p) { return p->constants->value[LINCONST_ZERO_TOL]; }

// The forward sweep: every slot's value, and with `kind` the derivative kind
// also the first partials (the interpreter's tape partials). False where the
// interpreter would count an error or steer round a singular point.
bool forward_sweep(DevhescalProgram* p, const Segment& s, const double* x, int32_t kind) {
  const Op* ops = p->ops.data() + s.first;
  double* v = p->value.data();
  Partials* d = p->partials.data();
  const double tol = zero_tol(p);
  const double large = p->constants->value[LINCONST_INFINITY];
  const bool firsts = kind == kDerivativeKind;
  for (int32_t i = 0; i < s.count; ++i) {
    const Op& o = ops[i];
    switch (o.code) {
      case Code::kColumn:
        v[i] = x[o.col];
        break;
      case Code::kNumber:
        v[i] = o.c;
        break;
      case Code::kPlus:
        v[i] = v[o.a] + v[o.b];
        d[i].d1 = 1.0;
        d[i].d2 = 1.0;
        break;
      case Code::kMinus:
        // The interpreter adds the negated second operand.
        v[i] = v[o.a] + -v[o.b];
        d[i].d1 = 1.0;
        d[i].d2 = -1.0;
        break;
      case Code::kTimes:
        v[i] = v[o.a] * v[o.b];
        d[i].d1 = v[o.b];
        d[i].d2 = v[o.a];
        break;
      case Code::kDivide: {
        const double a = v[o.a], b = v[o.b];
        if (std::fabs(b) < tol) return false;
        v[i] = a / b;
        d[i].d1 = 1.0 / b;
        d[i].d2 = -a / b / b;
        break;
      }
      case Code::kSquare: {
        const double a = v[o.a], m = std::fabs(a);
        if (m > tol && m > kSquareBaseLow && m < kSquareBaseHigh) {
          // The kernel's value and partial, without its logarithm of the
          // base (the exponent's partial, which no column reads).
          v[i] = a * a;
          if (firsts) {
            d[i].d1 = v[i] * 2.0 / a;
            d[i].d2 = 0.0;
          }
          break;
        }
      }
        [[fallthrough]];
      case Code::kPower: {
        double z = 0.0, dz = 0.0, pa = 0.0, pb = 0.0;
        if (opm_power(kind, v[o.a], v[o.b], 1.0, 1.0, p->constants, &z, &dz, &pa, &pb) != 0)
          return false;
        v[i] = z;
        if (firsts) {
          d[i].d1 = pa;
          d[i].d2 = pb;
        }
        break;
      }
      case Code::kNegate:
        v[i] = -v[o.a];
        d[i].d1 = -1.0;
        break;
      case Code::kFunction:
        if (!executenlp_unary_regular(o.fn, v[o.a], large, &v[i], &d[i].d1)) return false;
        break;
    }
  }
  return true;
}

// The backward sweep of first derivatives: adjoint[i] is the derivative of
// the segment's result in slot i.
bool backward_sweep(DevhescalProgram* p, const Segment& s) {
  const Op* ops = p->ops.data() + s.first;
  const Partials* d = p->partials.data();
  double* a = p->adjoint.data();
  std::fill(a, a + s.count, 0.0);
  a[s.count - 1] = 1.0;
  for (int32_t i = s.count - 1; i >= 0; --i) {
    const Op& o = ops[i];
    const double w = a[i];
    if (!o.varies) continue;
    if (!std::isfinite(w)) return false;
    switch (o.code) {
      case Code::kColumn:
      case Code::kNumber:
        break;
      case Code::kNegate:
      case Code::kFunction:
        a[o.a] += d[i].d1 * w;
        break;
      default:
        a[o.a] += d[i].d1 * w;
        a[o.b] += d[i].d2 * w;
        break;
    }
  }
  return true;
}

// The Taylor kind's partials of the operations, first and second, in place
// of the tape's: an operand that does not vary takes the interpreter's
// constant-operand factors.
bool second_partials(DevhescalProgram* p, const Segment& s) {
  const Op* ops = p->ops.data() + s.first;
  const double* v = p->value.data();
  Partials* d = p->partials.data();
  const double tol = zero_tol(p);
  for (int32_t i = 0; i < s.count; ++i) {
    const Op& o = ops[i];
    Partials& q = d[i];
    q = {};
    switch (o.code) {
      case Code::kColumn:
      case Code::kNumber:
        break;
      case Code::kPlus:
        q.d1 = q.d2 = 1.0;
        break;
      case Code::kMinus:
        q.d1 = 1.0;
        q.d2 = -1.0;
        break;
      case Code::kNegate:
        q.d1 = -1.0;
        break;
      case Code::kFunction:
        if (!deriv_unary_partials(o.fn, v[o.a], &q.d1, &q.d11)) return false;
        break;
      case Code::kTimes:
        q.d1 = v[o.b];
        q.d2 = v[o.a];
        q.d12 = 1.0;
        break;
      case Code::kDivide:
      case Code::kPower:
      case Code::kSquare: {
        const double x = v[o.a], y = v[o.b];
        const bool va = ops[o.a].varies, vb = ops[o.b].varies;
        if (o.code != Code::kDivide && std::fabs(x) <= tol && va) return false;
        if (va && vb) {
          double value = 0.0;
          BinaryPartials b;
          deriv_binary_partials(o.code == Code::kDivide ? EP_DIVIDE : EP_POWER, x, y, &value, &b);
          q = {b.fx, b.fy, b.fxx, b.fxy, b.fyy};
        } else if (va && o.code == Code::kDivide) {
          q.d1 = 1.0 / y;
        } else if (va) {
          // x^k: the square without a power call, as the value kind.
          q.d1 = y == 2.0 ? 2.0 * x : y * std::pow(x, y - 1.0);
          q.d11 = y == 2.0 ? 2.0 : y * (y - 1.0) * std::pow(x, y - 2.0);
        } else if (vb && o.code == Code::kDivide) {
          q.d2 = -x / (y * y);
          q.d22 = 2.0 * x / (y * y * y);
        } else if (vb && x > 0.0) {
          const double pw = std::pow(x, y), lx = std::log(x);
          q.d2 = pw * lx;
          q.d22 = pw * lx * lx;
        }
        break;
      }
    }
  }
  return true;
}

const Segment* row_segment(const DevhescalProgram* p, int32_t row) {
  const int64_t k = static_cast<int64_t>(row) + 1;
  if (p == nullptr || k < 0 || k >= static_cast<int64_t>(p->rows.size())) return nullptr;
  const Segment* s = &p->rows[static_cast<size_t>(k)];
  return s->count > 0 ? s : nullptr;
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
    int32_t longest = 0;
    for (int32_t k = 0; k <= conRows; ++k) {
      const int32_t list = k == 0 ? 0 : 1;
      const int32_t r = k == 0 ? 0 : k - 1;
      const CodeBuffer* b = buffer_of(d, list);
      if (r >= b->rowCount || b->start == nullptr || b->end == nullptr || b->words == nullptr)
        continue;
      const int32_t from = b->start[r], to = b->end[r];
      if (from < 0 || from >= to || to > b->wordCount) continue;
      Segment& s = p->rows[static_cast<size_t>(k)];
      if (compile_words(d, b, from, to, p->numCols, nullptr, 0, &p->ops, &s))
        longest = std::max(longest, s.count);
    }
    reserve_work(p, longest);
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
  if (!forward_sweep(program, *s, x, kValueKind)) return false;
  *value = program->value[static_cast<size_t>(s->count - 1)];
  return true;
}

bool devhescal_program_gradient(DevhescalProgram* program, int32_t row, const double* x,
                                double* value, double* gradient) {
  const Segment* s = row_segment(program, row);
  if (s == nullptr || x == nullptr || value == nullptr || gradient == nullptr) return false;
  if (!forward_sweep(program, *s, x, kDerivativeKind) || !backward_sweep(program, *s))
    return false;
  std::fill(gradient, gradient + program->numCols, 0.0);
  const Op* ops = program->ops.data() + s->first;
  for (int32_t i = 0; i < s->count; ++i)
    if (ops[i].code == Code::kColumn) gradient[ops[i].col] += program->adjoint[static_cast<size_t>(i)];
  for (int32_t j = 0; j < program->numCols; ++j)
    if (!std::isfinite(gradient[j])) return false;
  *value = program->value[static_cast<size_t>(s->count - 1)];
  return true;
}

bool devhescal_program_hessian(DevhescalProgram* program, int32_t slot, int32_t list,
                               int32_t from, int32_t to, const int32_t* cols, int32_t k,
                               const double* x, double* lower) {
  if (program == nullptr || x == nullptr || lower == nullptr || k < 1) return false;
  if (slot < 0) return false;
  Segment s;
  try {
    if (static_cast<size_t>(slot) >= program->ranges.size())
      program->ranges.resize(static_cast<size_t>(slot) + 1);
    Range& range = program->ranges[static_cast<size_t>(slot)];
    // A slot asked for other words or columns is compiled again.
    if (range.list != list || range.from != from || range.to != to ||
        !std::equal(range.cols.begin(), range.cols.end(), cols, cols + k)) {
      const InstructionData* d = program->model->instr;
      const CodeBuffer* b = list == 0 || list == 1 ? buffer_of(d, list) : nullptr;
      range.list = list;
      range.from = from;
      range.to = to;
      range.cols.assign(cols, cols + k);
      range.segment = Segment{};
      if (b != nullptr && b->words != nullptr && from >= 0 && from < to && to <= b->wordCount)
        compile_words(d, b, from, to, program->numCols, cols, k, &program->ops, &range.segment);
      if (range.segment.count > 0) reserve_work(program, range.segment.count);
    }
    s = range.segment;
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (s.count <= 0) return false;
  if (!forward_sweep(program, s, x, kValueKind) || !second_partials(program, s) ||
      !backward_sweep(program, s))
    return false;
  const Op* ops = program->ops.data() + s.first;
  const Partials* d = program->partials.data();
  const double* a = program->adjoint.data();
  double* t = program->tangent.data();
  double* ta = program->adjointTangent.data();
  std::fill(lower, lower + static_cast<int64_t>(k) * (k + 1) / 2, 0.0);
  for (int32_t j = 0; j < k; ++j) {
    // The tangent along column j, then the backward sweep of its adjoints:
    // the column operations collect the Hessian's column j.
    for (int32_t i = 0; i < s.count; ++i) {
      const Op& o = ops[i];
      ta[i] = 0.0;
      if (!o.varies) {
        t[i] = 0.0;
        continue;
      }
      switch (o.code) {
        case Code::kColumn:
          t[i] = o.local == j ? 1.0 : 0.0;
          break;
        case Code::kNumber:
          t[i] = 0.0;
          break;
        case Code::kNegate:
        case Code::kFunction:
          t[i] = d[i].d1 * t[o.a];
          break;
        default:
          t[i] = d[i].d1 * t[o.a] + d[i].d2 * t[o.b];
          break;
      }
    }
    for (int32_t i = s.count - 1; i >= 0; --i) {
      const Op& o = ops[i];
      if (!o.varies) continue;
      switch (o.code) {
        case Code::kColumn:
          if (o.local >= j) lower[static_cast<int64_t>(o.local) * (o.local + 1) / 2 + j] += ta[i];
          break;
        case Code::kNumber:
          break;
        case Code::kNegate:
          ta[o.a] -= ta[i];
          break;
        case Code::kFunction:
          ta[o.a] += d[i].d1 * ta[i] + a[i] * d[i].d11 * t[o.a];
          break;
        default: {
          const Partials& q = d[i];
          const double ga = q.d11 * t[o.a] + q.d12 * t[o.b];
          const double gb = q.d12 * t[o.a] + q.d22 * t[o.b];
          ta[o.a] += q.d1 * ta[i] + a[i] * ga;
          ta[o.b] += q.d2 * ta[i] + a[i] * gb;
          break;
        }
      }
    }
  }
  for (int64_t e = 0; e < static_cast<int64_t>(k) * (k + 1) / 2; ++e)
    if (!std::isfinite(lower[e])) return false;
  return true;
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
