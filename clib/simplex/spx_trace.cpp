// Developer traces and dumps of a running simplex; see spx_trace.h.
//
// The work object's own solve records (vecA .. vecC) carry values from one
// step of an iteration to the next, so the checks solve with records of
// their own: calling a check between two steps leaves the run as it was.
#include "clib/simplex/spx_trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/simplex/spx_log.h"
#include "clib/simplex/spx_work.h"
#include "quorv.h"

namespace {

// An empty, null or unrecognised array makes the reductions return their start value unchanged, so
// a result of -1e50 or 1e50 means nothing was reduced. Elements beyond these magnitudes on the
// losing side cannot replace the start.
constexpr double kMaxStart = -1e50;  // start value of the maxima
constexpr double kMinStart = 1e50;   // start value of the minima

// Words of the model's iteration counters that spx_count_iteration adds to,
// by the kind of iteration it is told.
constexpr int kCounterWordKind1 = 4;
// The word order does not follow the kind numbers: kind 1 goes to word 4, kind 0 to word 5 and
// kind 2 to word 6, so the kind cannot be used as an offset.
constexpr int kCounterWordKind0 = 5;
constexpr int kCounterWordKind2 = 6;

// A file opened for one dump; closed when it goes out of scope.
class DumpFile {
 public:
  // A null path or mode opens nothing, and a failed fopen also leaves file_ null. Users therefore
  // test get() before writing; the destructor copes with either case.
  DumpFile(const char* path, const char* mode)
      : file_(path != nullptr && mode != nullptr ? std::fopen(path, mode) : nullptr) {}
  ~DumpFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  // Copying is deleted because two objects holding one FILE* would both close it.
  DumpFile(const DumpFile&) = delete;
  DumpFile& operator=(const DumpFile&) = delete;
  FILE* get() const { return file_; }

 private:
  FILE* file_;
};

// The pair of records one solve needs, owning m-entry arrays as the factor
// requires (it may exchange the arrays of the two).
class SolveRecords {
 public:
  explicit SolveRecords(int32_t m) {
    // If the first init fails the second is not run. Both members are zero-initialised before this
    // body, so the destructor then releases a record that is still all zero.
    ok_ = spx_vector_init(&in, m) == 0 && spx_vector_init(&out, m) == 0;
  }
  ~SolveRecords() {
    spx_vector_release(&in);
    spx_vector_release(&out);
  }
  SolveRecords(const SolveRecords&) = delete;
  SolveRecords& operator=(const SolveRecords&) = delete;
  // Callers look at this only when m > 0; with no rows there is nothing to solve and the result of
  // the init does not matter.
  bool ok() const { return ok_; }

  SpxVector in{};
  SpxVector out{};

 private:
  bool ok_ = false;
};

// Variables are numbered with the numCols structural ones first, then one logical per row, so the
// logical of row i is numCols + i. Arrays indexed by variable need this many entries.
int32_t variable_count(const SimplexWork* w) { return w->numCols + w->numRows; }

// Entries of a record at positions 0..len-1; entries outside are ignored.
std::vector<double> dense_of(const SpxVector* v, int32_t len) {
  // A negative len gives an empty vector, and a null record or value array gives len zeros, so
  // callers may index 0..len-1 without testing the record.
  std::vector<double> d(static_cast<size_t>(len > 0 ? len : 0), 0.0);
  if (v == nullptr || v->value == nullptr) return d;
  // A negative count marks a dense record, whose value array is indexed by position and must hold
  // at least len entries. Otherwise value[k] belongs to position index[k], and if an index occurs
  // twice the later entry wins.
  if (v->count < 0) {
    for (int32_t i = 0; i < len; ++i) d[static_cast<size_t>(i)] = v->value[i];
  } else if (v->index != nullptr) {
    for (int32_t k = 0; k < v->count; ++k) {
      const int32_t i = v->index[k];
      if (i >= 0 && i < len) d[static_cast<size_t>(i)] = v->value[k];
    }
  }
  return d;
}

// Value of the basic variable at position p. basicValues are absolute, or
// measured from the variable's finite lower bound while basicShifted is set.
double basic_value(const SimplexWork* w, int32_t p) {
  double v = w->basicValues[p];
  if (w->basicShifted != 0) {
    const double lo = w->lower[w->basisHead[p]];
    // With basicShifted set, a stored 3 for a variable with lower bound -5 stands for the value
    // -2. A variable without a finite lower bound has no base to measure from, so its stored value
    // is already absolute.
    if (lo > -w->infinity) v += lo;
  }
  return v;
}

// Value of variable j with the status rule of the checks: at lower, at upper
// or fixed at upper, free at zero, or its basic value.
double variable_value(const SimplexWork* w, int32_t j) {
  const int32_t st = w->basisStatus[j];
  // basisStatus does double duty: a value of zero or more is the variable's position in the basis,
  // a negative one is a nonbasic status code. The sign test therefore has to come before the
  // comparisons with the codes.
  if (st >= 0) return basic_value(w, st);
  if (st == SPX_AT_LOWER) return w->lower[j];
  if (st == SPX_AT_UPPER || st == SPX_FIXED) return w->upper[j];
  return 0.0;
}

// The bound a nonbasic variable sits at when it is moved to the right-hand
// side: lower for at-lower and fixed, upper for at-upper, 0 otherwise.
double nonbasic_level(const SimplexWork* w, int32_t j, int32_t st) {
  if (st == SPX_AT_LOWER || st == SPX_FIXED) return w->lower[j];
  if (st == SPX_AT_UPPER) return w->upper[j];
  return 0.0;
}

// Adds factor times column j to the row vector r, which needs numRows entries. Logical variables
// have columns here too, so j may run over all variables.
void add_column(const SimplexWork* w, int32_t j, double factor, double* r) {
  const SpxMatVec& col = w->columns->vec[j];
  for (int32_t e = 0; e < col.count; ++e) r[col.index[e]] += factor * col.value[e];
}

// rhs - sum over nonbasic a_j x_j, x_j at the bound it sits at.
void fill_basic_rhs(const SimplexWork* w, double* r) {
  // The result is the right side of B xB = b - N xN, so solving with the basis gives the basic
  // values from scratch. For example, rhs 10 in a row where a nonbasic variable at bound 2 has
  // coefficient 3 becomes 10 - 6 = 4.
  const int32_t m = w->numRows;
  for (int32_t i = 0; i < m; ++i) r[i] = w->rhs[i];
  const int32_t nv = variable_count(w);
  for (int32_t j = 0; j < nv; ++j) {
    const int32_t st = w->basisStatus[j];
    if (st >= 0) continue;
    const double level = nonbasic_level(w, j, st);
    // A variable sitting at zero contributes nothing, so its column is not walked.
    if (level != 0.0) add_column(w, j, -level, r);
  }
}

// The right-hand side of the dual phase-1 auxiliary values: the columns of
// the variables listed dual infeasible below, less those listed above.
void fill_phase1_rhs(const SimplexWork* w, double* r) {
  const int32_t m = w->numRows;
  for (int32_t i = 0; i < m; ++i) r[i] = 0.0;
  const double ceps = w->optTol;
  const int32_t nv = variable_count(w);
  for (int32_t j = 0; j < nv; ++j) {
    const int32_t st = w->basisStatus[j];
    const double d = w->dValues[j];
    // A free variable can be infeasible in either direction, so it is tested on both lines, while
    // an at-lower variable is infeasible just for a negative reduced cost. With a tolerance of
    // 1e-6, d = -0.5 adds the column and d = -1e-9 is ignored.
    if ((st == SPX_AT_LOWER || st == SPX_FREE_AT_ZERO) && d < -ceps) add_column(w, j, 1.0, r);
    if (st == SPX_FREE_AT_ZERO && d > ceps) add_column(w, j, -1.0, r);
  }
}

double aux_value(const SimplexWork* w, int32_t p) {
  // Read by basis position straight from the value array, so positions are not looked up through
  // the record's index list. Without an array the value counts as zero.
  return w->auxValues.value != nullptr ? w->auxValues.value[p] : 0.0;
}

// FTRAN of a dense right-hand side; false when the factor cannot solve.
bool solve_dense(SimplexWork* w, SolveRecords& rec, const std::vector<double>& rhs,
                 std::vector<double>* result) {
  const int32_t m = w->numRows;
  // The whole input is overwritten and then marked dense, so nothing left in the record from an
  // earlier use reaches the solve. On failure *result keeps its previous content.
  for (int32_t i = 0; i < m; ++i) rec.in.value[i] = rhs[static_cast<size_t>(i)];
  rec.in.count = SPX_VECTOR_DENSE;
  if (spx_ftran(w, &rec.in, &rec.out, 0) != 0) return false;
  *result = dense_of(&rec.out, m);
  return true;
}

// Shared body of the two value checks.
void check_values(SimplexWork* w, const char* path, const char* mode, bool phase1Check) {
  const bool toFile =
      mode != nullptr && (std::strcmp(mode, "w") == 0 || std::strcmp(mode, "a") == 0);
  DumpFile file(toFile ? path : nullptr, toFile ? mode : nullptr);
  // When a file was asked for but cannot be opened the check ends here, rather than falling back
  // to the log through a null out.
  if (toFile && file.get() == nullptr) return;
  FILE* out = toFile ? file.get() : nullptr;  // the log without a file

  const int32_t m = w->numRows;
  // In dual phase 1 the values being iterated are the auxiliary ones, so the basic value check
  // switches to that right-hand side, to auxValues for comparison, and to bounds of zero. The
  // phase-1 check uses them whatever phaseMode says.
  const bool dualPhase1 = w->phaseMode == 1;
  SolveRecords rec(m);
  if (m > 0 && !rec.ok()) return;
  std::vector<double> rhs(static_cast<size_t>(m), 0.0);
  if (phase1Check || dualPhase1)
    fill_phase1_rhs(w, rhs.data());
  else
    fill_basic_rhs(w, rhs.data());
  std::vector<double> computed;
  if (m > 0 && !solve_dense(w, rec, rhs, &computed)) return;

  spx_log_to(out, "\n\n%6s, %6s, %6s, %6s, %16s, %16s, %16s, %16s, %16s, %16s, 0\n", "ITER", "ROW",
             "CBAS", "RHSF", "RNORM", "LOWER", "UPPER",
             phase1Check ? "COMPUTED_RLIST" : "COMPUTED_RHS",
             phase1Check ? "UPDATED_RLIST" : "UPDATED_RHS", "DIFFER");
  const double reps = w->feasTol;
  double cumulative = 0.0;
  for (int32_t i = 0; i < m; ++i) {
    const int32_t j = w->basisHead[i];
    const double comp = computed[static_cast<size_t>(i)];
    // The value the run has carried along through its updates, set against the one just solved
    // from scratch. basic_value undoes the shift, so both are absolute and their difference is the
    // drift of the updates.
    const double upd = (phase1Check || dualPhase1) ? aux_value(w, i) : basic_value(w, i);
    bool violated;
    if (phase1Check) {
      violated = std::fabs(comp) > reps;
    } else {
      // Auxiliary values are wanted at zero, so both bounds collapse to 0 and the test below
      // becomes |comp| > reps. The printed LOWER and UPPER columns still show the variable's own
      // bounds.
      const double lo = dualPhase1 ? 0.0 : w->lower[j];
      const double up = dualPhase1 ? 0.0 : w->upper[j];
      violated = comp < lo - reps || comp > up + reps;
    }
    const char mark = w->basicMark != nullptr ? w->basicMark[i] : ' ';
    const double weight = w->rowWeights != nullptr ? w->rowWeights[i] : 0.0;
    // The closing flag is 1 for a row within tolerance and 0 for a violated one. The line is left
    // open here, since the CUMERR text below finishes it.
    spx_log_to(out, "%6d, %6d, %6d, %6c, %16.8e, %16.8e, %16.8e, %16.8e, %16.8e, %16.8e, %d",
               w->pivots, i, j, mark, weight, w->lower[j], w->upper[j], comp, upd, comp - upd,
               violated ? 0 : 1);
    // A running sum of squares over the rows so far: differences of 0.1 and 0.2 print 0.01 and
    // then 0.05. The row where it jumps is the one that drifted.
    cumulative += (comp - upd) * (comp - upd);
    spx_log_to(out, " CUMERR=%16.8e\n", cumulative);
  }
  if (out != nullptr)
    std::fflush(out);
  else
    spx_log_flush();
}

// Tallies filled by classify_variables. truobj uses the plain cost, curobj the cost plus the
// second cost column, and sumdinf adds up the sizes of the dual infeasibilities counted in
// numdinf.
struct Totals {
  int32_t numerr = 0;
  int32_t numpinf = 0;
  int32_t numdinf = 0;
  double sumdinf = 0.0;
  double truobj = 0.0;
  double curobj = 0.0;
};

// Classifies every variable at the given tolerances; with a file, one line
// per variable. vpert is the second cost column (shifts or costs).
Totals classify_variables(const SimplexWork* w, double ceps, double reps, const double* vpert,
                          FILE* out) {
  Totals t;
  const int32_t nv = variable_count(w);
  for (int32_t j = 0; j < nv; ++j) {
    const int32_t st = w->basisStatus[j];
    const double d = w->dValues[j];
    const double c = w->cost[j];
    const double vp = vpert != nullptr ? vpert[j] : 0.0;
    // Basic variables get F when feasible, A above the upper and B below the lower bound, or their
    // basicMark when in error. Nonbasic ones get 0 when dual feasible, and 1, 2 or 3 when
    // infeasible at lower, at upper or free.
    char letter;
    const char* ending;
    double shown = 0.0;
    bool hasValue = true;
    double x = 0.0;
    if (st >= 0) {
      const double xb = basic_value(w, st);
      // A basic variable must have a zero reduced cost, so a larger one is counted as an error in
      // numerr. Its bounds are then not tested, and the variable does not enter numpinf.
      if (std::fabs(d) > ceps) {
        letter = w->basicMark != nullptr ? w->basicMark[st] : ' ';
        ending = ", ERROR";
        ++t.numerr;
      } else {
        letter = 'F';
        if (xb > w->upper[j] + reps) {
          letter = 'A';
          ++t.numpinf;
        } else if (xb < w->lower[j] - reps) {
          letter = 'B';
          ++t.numpinf;
        }
        ending = ", basic";
      }
      shown = xb;
      x = xb;
    } else {
      letter = '0';
      // At lower a negative reduced cost is infeasible, at upper a positive one, and for a free
      // variable either sign. A fixed variable cannot move, so it matches none of these tests and
      // keeps '0'.
      if (st == SPX_AT_LOWER && d < -ceps) {
        letter = '1';
        ++t.numdinf;
        t.sumdinf += -d;
      } else if (st == SPX_AT_UPPER && d > ceps) {
        letter = '2';
        ++t.numdinf;
        t.sumdinf += d;
      } else if (st == SPX_FREE_AT_ZERO && std::fabs(d) > ceps) {
        letter = '3';
        ++t.numdinf;
        t.sumdinf += std::fabs(d);
      }
      ending = ", nonbasic";
      if (st == SPX_AT_LOWER || st == SPX_FIXED)
        x = w->lower[j];
      else if (st == SPX_AT_UPPER)
        x = w->upper[j];
      else
        hasValue = false;  // free nonbasic variables stay out of the sums
    }
    // For example, x = 2 with cost 3 and a shift of 0.5 adds 6 to truobj and 7 to curobj.
    if (hasValue) {
      t.truobj += c * x;
      t.curobj += x * (c + vp);
    }
    if (out != nullptr) {
      const char rhsf[3] = {' ', letter, '\0'};
      // The value column is filled for basic variables; nonbasic ones show 0 there, and their
      // value is read from the status and the bounds beside it.
      std::fprintf(out, "%6d, %6d, %6d, %16.8e, %16.8e, %16.8e, %6s, %16.8e, %16.8e, %16.8e",
                   w->pivots, j, st, c, vp, d, rhsf, w->lower[j], shown, w->upper[j]);
      std::fputs(ending, out);
      std::fputc('\n', out);
    }
  }
  return t;
}

// Folds the array from left to right through op(accumulated, element), each element converted to
// double first; an int32_t survives that conversion exactly.
template <typename T, typename Op>
double reduce(const void* array, int32_t count, double start, Op op) {
  double v = start;
  const T* a = static_cast<const T*>(array);
  for (int32_t i = 0; i < count; ++i) v = op(v, static_cast<double>(a[i]));
  return v;
}

template <typename Op>
double reduce_typed(const char* type, const void* array, int32_t count, double start, Op op) {
  // The array is untyped, so the type name alone decides how it is read: "int" means int32_t
  // entries and "double" means doubles. A name that does not match the data would reinterpret its
  // bytes.
  if (type == nullptr || array == nullptr || count <= 0) return start;
  if (std::strcmp(type, "int") == 0) return reduce<int32_t>(array, count, start, op);
  if (std::strcmp(type, "double") == 0) return reduce<double>(array, count, start, op);
  return start;
}

// d -= y * (row i of the matrix), logical column included.
void subtract_row(const SimplexWork* w, int32_t i, double y, double* d) {
  const int32_t logical = w->numCols + i;
  // The row copy may or may not hold the logical's entry. Noting whether it was met keeps the
  // logical from being subtracted twice or missed; if it was missed, its coefficient is taken from
  // the column copy.
  bool logicalSeen = false;
  const SpxMatVec& row = w->rowsOfMatrix->vec[i];
  for (int32_t e = 0; e < row.count; ++e) {
    const int32_t j = row.index[e];
    d[j] -= y * row.value[e];
    if (j == logical) logicalSeen = true;
  }
  if (!logicalSeen) {
    const SpxMatVec& col = w->columns->vec[logical];
    for (int32_t e = 0; e < col.count; ++e) {
      if (col.index[e] == i) d[logical] -= y * col.value[e];
    }
  }
}

// Returns 0 for the three finished statuses listed and 1 for others, so the norm functions do no
// solve for a run that is still going.
int norm_refused(const SimplexWork* w) {
  const int32_t s = w->workStatus;
  return (s == SPX_STATUS_OPTIMAL || s == SPX_STATUS_PRIMAL_INFEASIBLE ||
          s == SPX_STATUS_UNBOUNDED)
             ? 0
             : 1;
}

void print_norm(const SimplexWork* w, const SpxVector* result) {
  // The record may come back sparse or dense from the solve, so it is expanded first. The printed
  // number is the sum of squares, with no root taken.
  const std::vector<double> v = dense_of(result, w->numRows);
  double sum = 0.0;
  for (double e : v) sum += e * e;
  spx_log_flushed("\ndbg: stat=%-4d", w->workStatus);
  spx_log_flushed("||xB|| = %20e", sum);
}

}  // namespace

int spx_dbg_check_residuals(SimplexWork* w) {
  if (w == nullptr) return 0;
  const int32_t n = w->numCols;
  const int32_t m = w->numRows;
  const int32_t nv = n + m;
  // The first call just allocates the value array on the work object and reports no violation; the
  // check itself starts with the second call. The array stays with the work object and is reused,
  // so it must keep room for numCols + numRows entries.
  if (w->dbgValues == nullptr) {
    mem_calloc(&w->dbgValues, nv);
    return 0;
  }
  double* x = w->dbgValues;
  for (int32_t j = 0; j < nv; ++j) x[j] = variable_value(w, j);

  std::vector<double> r(static_cast<size_t>(m));
  // Starting from -b and adding every column times its value leaves r = Ax - b, logicals included.
  // With b = 10 and columns contributing 4 and 6 the residual is 0.
  for (int32_t i = 0; i < m; ++i) r[static_cast<size_t>(i)] = -w->rhs[i];
  for (int32_t j = 0; j < nv; ++j) add_column(w, j, x[j], r.data());

  int violated = 0;
  for (int32_t i = 0; i < m; ++i) {
    const double ri = r[static_cast<size_t>(i)];
    if (std::fabs(ri) > w->feasTol) {
      spx_log_flushed("*** row %d: residual %e beyond %e\n", i, ri, w->feasTol);
      violated = 1;
    }
  }
  double obj = 0.0;
  // Costs are summed over the structural variables alone. The sum is then unscaled and the
  // constant added: 50 with objScale 2 and objConst 1 prints 26.
  for (int32_t j = 0; j < n; ++j) obj += w->cost[j] * x[j];
  spx_log_flushed("obj=%f, glp->iter=%d\n", obj / w->objScale + w->objConst, w->pivots);
  return violated;
}

void spx_dbg_trace_iteration(SimplexWork* w) {
  if (w == nullptr) return;
  const int32_t r = w->leaveRow;
  // Both choices of the iteration must be made before it can be traced; r is also used below as an
  // index into the basic and auxiliary values, so a negative one must not get through.
  if (r < 0 || w->enterVar < 0 || w->printLevel <= 0 || w->workStatus != SPX_STATUS_RUNNING)
    return;
  const int32_t listed = w->dualInfAtLower.count + w->dualInfAtUpper.count;
  const unsigned iter = static_cast<unsigned>(w->pivots);
  const unsigned leaving = static_cast<unsigned>(w->leaveVar);
  const unsigned entering = static_cast<unsigned>(w->enterVar);
  // The two layouts differ in substance too: phase 1 prints infeasSum, the auxiliary count and the
  // auxiliary value of the leaving row, the other one the objective, ndual and the row's basic
  // value.
  if (w->phaseMode == 1) {
    spx_log_flushed(
        "@it=%u (dg=%d, t=%f, p=%u, q=%u), ||yA-c||=%20.11e (%d), ||Ax-b||=%20.11e (%d), l=%d, "
        "rvs=%d, brk=%d, slp=%f, dff=%d, pcolal=%e",
        iter, w->degenerateTotal, w->dualStep, leaving, entering, w->infeasSum, w->ndual,
        w->pinfSum, w->npinf, w->auxValues.count, w->leaveToUpper, w->flipCandidatesUsed,
        aux_value(w, r), listed, w->avgPivotColNnz);
  } else {
    spx_log_flushed(
        "@it=%u (dg=%d, t=%f, p=%u, q=%u), obj=%20.11e (%d), ||Ax-b||=%20.11e (%d), l=%d, "
        "rvs=%d, brk=%d, slp=%f, dff=%d, pcolal=%e",
        iter, w->degenerateTotal, w->dualStep, leaving, entering, w->objCheckValue, w->ndual,
        w->pinfSum, w->npinf, w->ndual, w->leaveToUpper, w->flipCandidatesUsed, w->basicValues[r],
        listed, w->avgPivotColNnz);
  }
  // (*) marks a dual step shorter than the optimality tolerance, and (R) a factor that carries no
  // updates at the moment.
  if (std::fabs(w->dualStep) < w->optTol) spx_log_flushed("(*)");
  if (spx_update_count(w) == 0) spx_log_flushed("(R)");
  spx_log_flushed("\n");
}

double spx_dbg_vector_norm(SimplexWork* w, const SpxVector* vec, int32_t m, const char* path,
                           const char* mode) {
  // The sum of squares is what is returned; the root goes to the file alone. Entries 3 and 4
  // return 25 and write norm 5. For a sparse record just the listed values are added, so m matters
  // for dense records only.
  double sum = 0.0;
  if (vec != nullptr && vec->value != nullptr) {
    const int32_t len = vec->count < 0 ? m : vec->count;
    for (int32_t k = 0; k < len; ++k) sum += vec->value[k] * vec->value[k];
  }
  if (path != nullptr) {
    // Without a mode the file is overwritten, unlike the other dumps, which write nothing when the
    // mode is null.
    DumpFile file(path, mode != nullptr ? mode : "w");
    if (file.get() != nullptr) {
      std::fprintf(file.get(), "iter=%6d, psize=%4d, norm=%30.11f\n",
                   w != nullptr ? w->pivots : 0, w != nullptr ? spx_update_count(w) : 0,
                   std::sqrt(sum));
    }
  }
  return sum;
}

void spx_dbg_write_vector(const SpxVector* vec, int32_t m, const char* path, const char* mode) {
  DumpFile file(path, mode);
  if (file.get() == nullptr) return;
  // Expanding the record prints absent positions as zero, so dumps of the same vector held sparse
  // and dense can be compared line by line. The blank line at the end separates dumps appended to
  // one file.
  const std::vector<double> d = dense_of(vec, m);
  for (int32_t i = 0; i < m; ++i) std::fprintf(file.get(), "%5d %20.11e\n", i, d[static_cast<size_t>(i)]);
  std::fputc('\n', file.get());
}

void spx_dbg_write_vector_pair(const SpxVector* a, const SpxVector* b, int32_t m,
                               const char* path, const char* mode) {
  DumpFile file(path, mode);
  if (file.get() == nullptr) return;
  const std::vector<double> da = dense_of(a, m);
  const std::vector<double> db = dense_of(b, m);
  for (int32_t i = 0; i < m; ++i) {
    const size_t k = static_cast<size_t>(i);
    std::fprintf(file.get(), "%5d %20.11e %20.11e\n", i, da[k], db[k]);
  }
  std::fputc('\n', file.get());
}

void spx_dbg_write_array(const void* array, int32_t count, const char* path, const char* mode,
                         int type) {
  // Tested before the file is opened, so a null array does not truncate an existing file in mode
  // "w".
  if (array == nullptr) return;
  DumpFile file(path, mode);
  FILE* out = file.get();
  if (out == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    // The type must match the array's real element type, since it picks the cast. An unknown type
    // prints no entries, just the closing blank line.
    switch (type) {
      case SPX_DBG_DOUBLES:
        std::fprintf(out, "%5d %20.11e\n", i, static_cast<const double*>(array)[i]);
        break;
      case SPX_DBG_INTS:
        std::fprintf(out, "%5d %20d\n", i, static_cast<const int32_t*>(array)[i]);
        break;
      case SPX_DBG_CHARS:
        std::fprintf(out, "%5d %8c\n", i, static_cast<const char*>(array)[i]);
        break;
      default:
        break;
    }
  }
  std::fputc('\n', out);
}

void spx_dbg_write_tableau(SimplexWork* w, const char* path, const char* mode) {
  if (w == nullptr) return;
  DumpFile file(path, mode);
  FILE* out = file.get();
  if (out == nullptr) return;
  const int32_t m = w->numRows;
  const int32_t nv = variable_count(w);
  // Fills the place of the four leading columns of the variable lines below, so that the per-row
  // header values stand above the matching tableau columns.
  const char* lead = "  , , ,      ";

  std::fprintf(out, "\n after iter=%d, out=%d(%d), in=%d, mrat=%f, phase=%d, pivnorm=%g\n",
               w->pivots, w->leaveVar, w->leaveRow, w->enterVar, w->dualStep, w->phaseMode,
               w->leavingWeight);
  std::fprintf(out, "%s%s", lead, "  row_i:");
  for (int32_t i = 0; i < m; ++i) std::fprintf(out, ",%8d", i);
  std::fputc('\n', out);
  std::fprintf(out, "%s%s", lead, "   rhsf:");
  for (int32_t i = 0; i < m; ++i)
    std::fprintf(out, ",%8c", w->basicMark != nullptr ? w->basicMark[i] : ' ');
  std::fputc('\n', out);
  std::fprintf(out, "%s%s", lead, " xbar_i:");
  for (int32_t i = 0; i < m; ++i)
    std::fprintf(out, ",%8.3f", w->phaseMode == 1 ? aux_value(w, i) : w->basicValues[i]);
  std::fputc('\n', out);
  std::fprintf(out, "%s%s", lead, " rbas_i:");
  for (int32_t i = 0; i < m; ++i) std::fprintf(out, ",%8d", w->basisHead[i]);
  std::fputc('\n', out);
  if (w->rowWeights != nullptr) {
    std::fprintf(out, "%s%s", lead, "rnorm_i:");
    for (int32_t i = 0; i < m; ++i) std::fprintf(out, ",%8.3f", w->rowWeights[i]);
    std::fputc('\n', out);
  }
  std::fprintf(out, "%s%s", lead, "        ");
  for (int32_t i = 0; i < m; ++i) std::fprintf(out, ",%8s", "-------");
  std::fputc('\n', out);

  // The model's FTRAN solves only with a factor it considers held.
  const int32_t keptStatus = w->workStatus;
  // Changed for the solves in the loop and put back after it. An early return added in between
  // would leave a running simplex marked optimal, so every exit has to restore keptStatus.
  w->workStatus = SPX_STATUS_OPTIMAL;
  QuorvModel* model = w->model;
  // Solving through another work object's factor would print a foreign
  // tableau: columns of a work object not held by its model are left zero.
  const bool canSolve = model != nullptr && model->spxWork == w;
  const std::vector<double> alpha = dense_of(&w->alphaVec, nv);
  // The extra entry keeps the arrays non-empty when there are no rows, so data() can be handed to
  // the solver even then.
  std::vector<int> inIdx(static_cast<size_t>(m) + 1), outIdx(static_cast<size_t>(m) + 1);
  std::vector<double> inVal(static_cast<size_t>(m) + 1), outVal(static_cast<size_t>(m) + 1);
  std::vector<double> column(static_cast<size_t>(m));
  const double ceps = w->optTol;
  for (int32_t j = 0; j < nv; ++j) {
    const double d = w->dValues[j];
    const int32_t st = w->basisStatus[j];
    char mark = ' ';
    // P marks a reduced cost that is infeasible on the positive side and M one on the negative
    // side, for nonbasic variables; basic ones keep a blank.
    if (d > ceps && (st == SPX_AT_UPPER || st == SPX_FREE_AT_ZERO))
      mark = 'P';
    else if (d < -ceps && (st == SPX_AT_LOWER || st == SPX_FREE_AT_ZERO))
      mark = 'M';
    std::fprintf(out, "%3d, %8.3f, %3d, %c", j, d, st, mark);

    // Cleared for each variable because the solve returns just the nonzero positions. It also
    // makes a column that could not be solved print as zeros instead of repeating the previous
    // one.
    std::fill(column.begin(), column.end(), 0.0);
    const SpxMatVec& col = w->columns->vec[j];
    // The input arrays are sized by the row count, so a longer column is cut to fit them.
    const int32_t len = col.count < m ? col.count : m;
    for (int32_t e = 0; e < len; ++e) {
      inIdx[static_cast<size_t>(e)] = col.index[e];
      inVal[static_cast<size_t>(e)] = col.value[e];
    }
    int outLen = 0;
    if (canSolve && QVdoFTRAN(model, len, inIdx.data(), inVal.data(), &outLen, outIdx.data(),
                              outVal.data()) == 0) {
      for (int k = 0; k < outLen; ++k) {
        const int p = outIdx[static_cast<size_t>(k)];
        if (p >= 0 && p < m) column[static_cast<size_t>(p)] = outVal[static_cast<size_t>(k)];
      }
    }
    for (int32_t i = 0; i < m; ++i) std::fprintf(out, ",%8.3f", column[static_cast<size_t>(i)]);
    // The last figure on each line is the variable's entry in the stored pivot row alphaVec, to be
    // compared with the leaving row's entry in the solved column.
    std::fprintf(out, ",%8.3f\n", alpha[static_cast<size_t>(j)]);
  }
  w->workStatus = keptStatus;
}

void spx_dbg_check_basic_values(SimplexWork* w, const char* path, const char* mode) {
  if (w != nullptr) check_values(w, path, mode, false);
}

void spx_dbg_check_phase1_values(SimplexWork* w, const char* path, const char* mode) {
  if (w != nullptr) check_values(w, path, mode, true);
}

void spx_dbg_write_variables(SimplexWork* w, const char* path, const char* mode) {
  if (w == nullptr) return;
  DumpFile file(path, mode);
  FILE* out = file.get();
  if (out == nullptr) return;
  std::fprintf(out, "%6s, %6s, %6s, %16s, %16s, %16s, %6s, %16s, %16s, %16s, <glp->ceps=%e>\n",
               "iter", "j", "i", "glp->objv[j]", "vpert[j]", "rdc[j]", "rhsf[i]", "clb[j]",
               "rhs1[i]", "cub[j]", w->optTol);
  const double* vpert = w->dualMode != 0 ? w->perturbShift : w->cost;
  const Totals t = classify_variables(w, w->optTol, w->feasTol, vpert, out);
  std::fprintf(out, "phase=%d, numerr=%d, numpinf=%d, numdinf=%d\n", w->phaseMode, t.numerr,
               t.numpinf, t.numdinf);
  std::fprintf(out, "sumdinf=%16.8e\n", t.sumdinf);
  std::fprintf(out, "truobj=%16.8e\n", t.truobj);
  std::fprintf(out, "curobj=%16.8e\n", t.curobj);
}

void spx_dbg_print_status(SimplexWork* w, double dualTol, double primalTol) {
  if (w == nullptr) return;
  // Null for the file runs the same classification without the per-variable lines. The tolerances
  // come from the caller, so the counts can differ from those the run sees with its own.
  const Totals t = classify_variables(w, dualTol, primalTol, w->perturbShift, nullptr);
  spx_log_flushed(
      "@it=%d,    numerr=%d, numpinf=%d, numdinf=%d,sumdinf=%20.11e,truobj=%e,curobj=%e,\n",
      w->pivots, t.numerr, t.numpinf, t.numdinf, t.sumdinf, t.truobj, t.curobj);
}

double spx_dbg_sum_dual_infeas(SimplexWork* w, double tol) {
  if (w == nullptr) return 0.0;
  // The primal tolerance passed here affects just the infeasibility counts that are thrown away;
  // sumdinf depends on tol alone.
  return classify_variables(w, tol, w->feasTol, w->perturbShift, nullptr).sumdinf;
}

double spx_dbg_array_max(const char* type, const void* array, int32_t count) {
  return reduce_typed(type, array, count, kMaxStart,
                      [](double v, double a) { return a > v ? a : v; });
}

double spx_dbg_array_min(const char* type, const void* array, int32_t count) {
  return reduce_typed(type, array, count, kMinStart,
                      [](double v, double a) { return a < v ? a : v; });
}

double spx_dbg_array_max_abs(const char* type, const void* array, int32_t count) {
  // Absolute values are never negative, so any non-empty array of a known type gives a result of
  // at least 0, and the negative start value still signals an empty one.
  return reduce_typed(type, array, count, kMaxStart,
                      [](double v, double a) { return std::fabs(a) > v ? std::fabs(a) : v; });
}

double spx_dbg_array_min_abs(const char* type, const void* array, int32_t count) {
  return reduce_typed(type, array, count, kMinStart,
                      [](double v, double a) { return std::fabs(a) < v ? std::fabs(a) : v; });
}

// Computes d = c - A'y with y from B'y = cB, independently of the stored dValues. out needs
// numCols + numRows entries; out and *sum are written only once the solve has succeeded. Returns 1
// when the solve fails and an error code for null arguments or missing memory.
int spx_dbg_recompute_redcosts(SimplexWork* w, double* out, double* sum) {
  if (w == nullptr || out == nullptr || sum == nullptr) return QVERR_NULL_POINTER;
  const int32_t m = w->numRows;
  const int32_t nv = variable_count(w);
  const bool perturbed = w->perturbActive != 0 && w->perturbShift != nullptr;
  const double* shift = w->perturbShift;
  // One cost function serves both the basic costs and the starting values of out. Mixing shifted
  // and plain costs would leave basic variables with nonzero reduced costs.
  auto cost_of = [&](int32_t j) { return perturbed ? w->cost[j] + shift[j] : w->cost[j]; };

  std::vector<double> y(static_cast<size_t>(m), 0.0);
  if (m > 0) {
    SolveRecords rec(m);
    if (!rec.ok()) return QVERR_NO_MEMORY;
    for (int32_t p = 0; p < m; ++p) rec.in.value[p] = cost_of(w->basisHead[p]);
    rec.in.count = SPX_VECTOR_DENSE;
    if (spx_btran(w, &rec.in, &rec.out) != 0) return 1;
    y = dense_of(&rec.out, m);
  }

  for (int32_t j = 0; j < nv; ++j) out[j] = cost_of(j);
  const double tol = w->aijZeroTol;
  if (w->rowsOfMatrix != nullptr) {
    for (int32_t i = 0; i < m; ++i) {
      const double yi = y[static_cast<size_t>(i)];
      // Multipliers within the zero tolerance are skipped, which saves the walk over the row. The
      // column branch applies the same test, so both ways drop the same products.
      if (std::fabs(yi) > tol) subtract_row(w, i, yi, out);
    }
  } else {
    // Without a row copy the same products are taken column by column.
    for (int32_t j = 0; j < nv; ++j) {
      const SpxMatVec& col = w->columns->vec[j];
      for (int32_t e = 0; e < col.count; ++e) {
        const double yi = y[static_cast<size_t>(col.index[e])];
        if (std::fabs(yi) > tol) out[j] -= yi * col.value[e];
      }
    }
  }

  const double ceps = w->optTol;
  double s = 0.0;
  for (int32_t j = 0; j < nv; ++j) {
    // Just infeasible nonbasic variables count, each by its size: d = -0.3 at lower adds 0.3,
    // while d = 0.3 there adds nothing. Basic and fixed variables match no branch.
    const int32_t st = w->basisStatus[j];
    const double d = out[j];
    if (st == SPX_AT_UPPER && d > ceps)
      s += d;
    else if (st == SPX_AT_LOWER && d < -ceps)
      s -= d;
    else if (st == SPX_FREE_AT_ZERO && std::fabs(d) > ceps)
      s += std::fabs(d);
  }
  *sum = s;
  return 0;
}

// Prints one list in two passes, entries of zero or more under the first label and negative ones
// under the second. A negative entry encodes v as -(v + 1), so -1 prints as 0 and -4 as 3; the
// offset lets index 0 have a negative form. A null list prints just the labels.
void spx_dbg_print_split_list(const char* label1, const char* label2, const int32_t* list,
                              int32_t count) {
  spx_log_flushed("\n%s= ", label1 != nullptr ? label1 : "");
  for (int32_t k = 0; list != nullptr && k < count; ++k)
    if (list[k] >= 0) spx_log_flushed("%d ", list[k]);
  spx_log_flushed("\n%s= ", label2 != nullptr ? label2 : "");
  for (int32_t k = 0; list != nullptr && k < count; ++k)
    if (list[k] < 0) spx_log_flushed("%d ", -(list[k] + 1));
  spx_log_flushed("\n");
}

// Adds x times source to target in place. target must have room for the union of both patterns, or
// for numRows values when either record is dense; nothing here grows its arrays. An empty source
// leaves target as it was.
void spx_sparse_axpy(SimplexWork* w, SpxVector* target, const SpxVector* source, double x) {
  if (w == nullptr || target == nullptr || source == nullptr) return;
  const int32_t m = w->numRows;
  if (source->count == 0) return;

  // A dense record on either side: the sum is formed densely.
  if (target->count < 0 || source->count < 0) {
    // target is copied out before its values are rewritten, because a sparse target keeps its
    // values packed by entry and not by row.
    std::vector<double> d = dense_of(target, m);
    const std::vector<double> s = dense_of(source, m);
    for (int32_t i = 0; i < m; ++i) d[static_cast<size_t>(i)] += x * s[static_cast<size_t>(i)];
    for (int32_t i = 0; i < m; ++i) target->value[i] = d[static_cast<size_t>(i)];
    target->count = SPX_VECTOR_DENSE;
    return;
  }

  // With no entries to merge, the source's pattern is copied as it stands and the scratch vector
  // is not needed.
  if (target->count == 0) {
    for (int32_t k = 0; k < source->count; ++k) {
      target->index[k] = source->index[k];
      target->value[k] = x * source->value[k];
    }
    target->count = source->count;
    return;
  }

  // Scatter the source, add it into the target's entries, append the rest.
  // The scratch is cleared slot by slot on the way and ends at zero.
  int32_t top = 0;
  // The scratch reaches just past the largest index used by either record. For target {2: 1, 5:
  // 3}, source {5: 2, 7: 4} and x = 0.5 that is 8 slots, and the result is {2: 1, 5: 4, 7: 2}.
  for (int32_t k = 0; k < target->count; ++k) top = std::max(top, target->index[k] + 1);
  for (int32_t k = 0; k < source->count; ++k) top = std::max(top, source->index[k] + 1);
  std::vector<double> scratch(static_cast<size_t>(top), 0.0);
  for (int32_t k = 0; k < source->count; ++k) {
    const int32_t i = source->index[k];
    if (i >= 0) scratch[static_cast<size_t>(i)] = source->value[k];
  }
  for (int32_t k = 0; k < target->count; ++k) {
    const int32_t i = target->index[k];
    if (i < 0) continue;
    double& slot = scratch[static_cast<size_t>(i)];
    if (slot != 0.0) {
      target->value[k] += x * slot;
      // Clearing the slot marks the source entry as used. Without it the second pass would append
      // the index again and target would list it twice.
      slot = 0.0;
    }
  }
  int32_t count = target->count;
  for (int32_t k = 0; k < source->count; ++k) {
    const int32_t i = source->index[k];
    if (i < 0) continue;
    double& slot = scratch[static_cast<size_t>(i)];
    // What is still nonzero here had no partner in target and becomes a new entry. Source entries
    // with value zero look the same as used ones, so they add nothing to the pattern.
    if (slot != 0.0) {
      target->index[count] = i;
      target->value[count] = x * slot;
      ++count;
      slot = 0.0;
    }
  }
  target->count = count;
}

void spx_dbg_write_text(const char* text, const char* path, const char* mode) {
  // Returns before opening, so a null text leaves an existing file untouched even in mode "w".
  if (text == nullptr) return;
  DumpFile file(path, mode);
  if (file.get() == nullptr) return;
  std::fputs(text, file.get());
}

// Kinds other than 0, 1 and 2 are ignored. The count goes to the model at the top of the owner
// chain, so iterations of models below it add up in one place; iterCounters there needs at least
// seven words.
void spx_count_iteration(SimplexWork* w, int kind) {
  if (w == nullptr || w->model == nullptr) return;
  int word;
  switch (kind) {
    case 1:
      word = kCounterWordKind1;
      break;
    case 0:
      word = kCounterWordKind0;
      break;
    case 2:
      word = kCounterWordKind2;
      break;
    default:
      return;
  }
  QuorvModel* top = w->model;
  while (top->owner != nullptr) top = top->owner;
  if (top->iterCounters != nullptr) top->iterCounters[word] += 1;
}

int spx_dbg_primal_norm(SimplexWork* w) {
  // Returns 1 when refused or when the solve fails, and 0 once the norm has been logged. The basic
  // values are solved afresh from the bounds of the nonbasic variables, so basicValues and its
  // shift play no part.
  if (w == nullptr || norm_refused(w) != 0) return 1;
  const int32_t m = w->numRows;
  SolveRecords rec(m);
  if (m > 0 && !rec.ok()) return 1;
  std::vector<double> rhs(static_cast<size_t>(m), 0.0);
  fill_basic_rhs(w, rhs.data());
  std::vector<double> xb;
  if (m > 0 && !solve_dense(w, rec, rhs, &xb)) return 1;
  // Prints from the record and not from xb; both hold the same solution, and with no rows the
  // record is empty and the norm is 0.
  print_norm(w, &rec.out);
  return 0;
}

int spx_dbg_dual_norm(SimplexWork* w) {
  if (w == nullptr || norm_refused(w) != 0) return 1;
  const int32_t m = w->numRows;
  SolveRecords rec(m);
  if (m > 0 && !rec.ok()) return 1;
  if (m > 0) {
    // Takes the plain costs of the basic variables in basis order, without the perturbation shifts
    // that spx_dbg_recompute_redcosts adds while they are active.
    for (int32_t p = 0; p < m; ++p) rec.in.value[p] = w->cost[w->basisHead[p]];
    rec.in.count = SPX_VECTOR_DENSE;
    if (spx_btran(w, &rec.in, &rec.out) != 0) return 1;
  }
  print_norm(w, &rec.out);
  return 0;
}
