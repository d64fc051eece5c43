// Instruction lists compiled for a local solve's repeated evaluations.
//
// A local solver evaluates the same rows thousands of times at new points.
// The interpreter decodes every word again at each evaluation; the program
// decodes the words once, into straight-line operations over one slot per
// operation, and replays them: the value, the gradient by one backward sweep,
// and the Hessian of a range of words: over at most four columns by one
// forward sweep that carries each slot's gradient and Hessian, over more by
// a tangent sweep and a backward sweep per block of four columns.
//
// Only the arithmetic of the lists and their one-operand functions are
// compiled (columns, numbers, plus, minus, times, divide, power, unary minus,
// EXP, LN, SQRT, SIN and the other functions of one operand); a row or range
// holding any other word stays with the interpreter. Each replayed operation computes its value
// with the interpreter's own kernels, so values are the interpreter's to the
// bit, gradients and Hessians to rounding. Where the interpreter would count
// a domain error or steer round a singular point (a divisor within the zero
// tolerance, a power or a function outside its domain or at a singular
// point, a power with its base at zero, a result leaving the finite doubles) the replay gives up and the caller asks the
// interpreter, so that every such case keeps the interpreter's codes and
// values.
//
// Numbers are folded when the words are compiled, by folds exact in IEEE
// arithmetic only: an operation whose operands are all numbers becomes the
// number its replay gives (one the kernel refuses stays and is refused at
// every point), x * 1, 1 * x, x / 1, x - 0 and x + -0 give x back (x + 0 does
// not: it turns -0 into +0), and an operation with one number operand reads
// one slot and holds the number.
//
// A row keeps the values of its last sweep with the bits of the point at its
// columns: a value or gradient asked again at the same bits sweeps no values
// again (a gradient after the value at a point costs its backward sweep),
// and a Hessian term whose operations are a run of its row's reads the row's
// values instead of forming its own.
//
// The program is built for one solve and lent to the model's instruction data
// for its duration (`DevhescalProgramScope`): the lists cannot change while a
// solver evaluates them.
#pragma once

#include <cstdint>

struct QuorvModel;
struct InstructionData;
struct DevhescalProgram;

// Compiles the objective row and every constraint row of the model's lists.
// Null without loaded lists or when memory runs out (the interpreter then
// serves every evaluation).
DevhescalProgram* devhescal_program_build(QuorvModel* model);
void devhescal_program_free(DevhescalProgram* program);

// The value of row `row` (-1 the objective) at x. False when the program
// does not hold the row or gives the point up: the interpreter decides.
bool devhescal_program_value(DevhescalProgram* program, int32_t row, const double* x,
                             double* value);

// The value and the gradient (one entry per column of the lists, zeroed
// first) of row `row` at x. False as for the value; the gradient is then
// unspecified.
bool devhescal_program_gradient(DevhescalProgram* program, int32_t row, const double* x,
                                double* value, double* gradient);

// The value of row `row` at x and its partial derivatives in the `count`
// columns `cols` (0 for a column the row does not read), at a cost that
// follows the row's size, not the number of columns. False as for the value,
// and for a column outside the lists.
bool devhescal_program_partials(DevhescalProgram* program, int32_t row, const double* x,
                                double* value, int32_t count, const int32_t* cols,
                                double* partials);

// The Hessian of the words [from, to) of `list` (0 objective, 1 constraints)
// over its k columns `cols` (ascending, every column the words read): local
// pair (p, q), p >= q, at lower[p (p + 1) / 2 + q]. The range is compiled at
// its first call and kept under the caller's `slot` (a small number, one per
// range: the caller's term number); a slot asked for other words or columns
// is compiled again. A range within a compiled row whose operations are a
// run of the row's reads the row's values at x (swept again when the row
// keeps those of another point) instead of forming its own: the same bits.
// False when the range holds words the program does not compile or the
// point is given up.
bool devhescal_program_hessian(DevhescalProgram* program, int32_t slot, int32_t list,
                               int32_t from, int32_t to, const int32_t* cols, int32_t k,
                               const double* x, double* lower);

// What one walk of a Lagrangian plan at one point has learnt of its rows:
// the row whose values its last terms read and those values (null when the
// row's sweep gives the point up). A walk the interpreter interrupts for a
// term goes on with the same record, so that a row's kept values are
// checked against the point once per walk. Fresh for every walk.
struct DevhescalTermWalk {
  int32_t row = -1;
  const double* values = nullptr;
};

// The terms of a sparse Lagrangian plan (devhescal_sparse.h) from term
// `first` on, whose header *at points to, added into values in the plan's
// order: for each term of weight w = sign u[multiplier] other than 0, w
// times each entry of its Hessian at the term's pattern entry, an entry
// beyond cap capped to it, a zero or undefined one left out. Stops at the
// first term the program does not hold or gives up at x and returns its
// number with *at at its header (that term added nothing), else returns the
// plan's term count. Each term is compiled at its first call and kept under
// its number, as a slot of devhescal_program_hessian. A term of a compiled
// row reads the row's values at x, swept again when the row keeps those of
// another point. `walk` is the walk's record, the same over the calls of one
// walk at one x.
int32_t devhescal_program_lagrangian_terms(DevhescalProgram* program, const int32_t* plan,
                                           int32_t first, const int32_t** at, const double* x,
                                           const double* u, double cap, double* values,
                                           DevhescalTermWalk* walk);

// Lends a program built for the model to its instruction data for the
// scope's lifetime (a nested scope lends its own and gives the outer one
// back), and frees it at the end.
class DevhescalProgramScope {
 public:
  explicit DevhescalProgramScope(QuorvModel* model);
  ~DevhescalProgramScope();
  DevhescalProgramScope(const DevhescalProgramScope&) = delete;
  DevhescalProgramScope& operator=(const DevhescalProgramScope&) = delete;

 private:
  QuorvModel* model_ = nullptr;
  InstructionData* data_ = nullptr;
  DevhescalProgram* own_ = nullptr;
  DevhescalProgram* outer_ = nullptr;
};
