// Bases, branching priorities, start points and solutions that come from
// outside the library: QVloadBasis with its file twins QVreadBasis and
// QVwriteBasis, the priority and start-point loaders and readers, and the
// three calls that store a solution computed elsewhere.
#include "basis_io.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "advanced.h"
#include "clib/base/cutpool.h"
#include "clib/base/nlp_params.h"
#include "clib/base/spx_params.h"
#include "clib/base/filerepl.h"
#include "clib/base/model_numbers.h"
#include "mem.h"
#include "model.h"
#include "query_release.h"
#include "qverr.h"
#include "clib/base/api_guard.h"
#include "clib/base/solver_hooks.h"

namespace {

// Basis statuses as callers give them.
constexpr int32_t kAtLower = QV_BASTYPE_ATLO;
constexpr int32_t kAtUpper = QV_BASTYPE_ATUP;
constexpr int32_t kFree = QV_BASTYPE_FNUL;
constexpr int32_t kSuperbasic = QV_BASTYPE_SBAS;

// Basis file format 1: one 32-bit little-endian integer per status.
constexpr int kBasisBinary = 1;
// Only write_basis takes forms 2 and 3 and hands them to the solver hooks; read_basis refuses
// everything but form 1.
constexpr int kBasisMps = 2;
constexpr int kBasisText = 3;
constexpr size_t kStatusBytes = 4;

// Text files are read a line of at most this many characters at a time.
constexpr int kLineChars = 254;

// Rows a basis covers: the model's rows, and the pool's cut rows while the
// MIP search runs on the model.
int32_t rows_covered(const QuorvModel* m) {
  // With 10 model rows and 3 cut rows in an active search this gives 13. The basis check, the room
  // in the solution record and the copy into it all have to use this same count.
  int32_t rows = m->numRows;
  if (m->LPPam != nullptr && m->LPPam->mipActive != 0 && m->cutPool != nullptr)
    rows += cutpool_num_rows(m->cutPool);
  return rows;
}

// One nonzero count above 0 is enough. check_basis uses the answer to decide whether the number of
// basic statuses may differ from the number of rows.
bool has_nonlinear_structure(const QuorvModel* m) {
  return m->numQcNonzeros > 0 || m->numNlpNonzeros > 0 || m->numNlpObjNonzeros > 0;
}

// The first fault of a basis, in the order the loader meets them: with a
// work object taking the basis, column statuses below -4 (2043), then row
// statuses -2 or below -4 (2045), then the count of basic statuses (2044),
// then the bounds (2042); without one, column statuses against the bounds
// (2042, or 2015 below -4), row statuses (2015), and the count (2044). A
// quadratic or nonlinear model solved as such may hold fewer basic
// statuses than rows.
int check_basis(const QuorvModel* m, const int32_t* rowStatus, const int32_t* colStatus,
                int32_t rows, bool intoWork) {
  // Negative statuses are nonbasic and anything from 0 up counts as basic. Nothing is modified
  // here, so a refused basis leaves the model as it was.
  const int32_t n = m->numCols;
  int32_t basic = 0;
  // This pass exists for its error codes and their order. Its count is strict for nonlinear models
  // too: the relaxation at the end of the function comes after it and cannot rescue a basis
  // refused here.
  if (intoWork) {
    for (int32_t j = 0; j < n; ++j) {
      if (colStatus[j] < kSuperbasic) return QVERR_BASIS_COLUMN;
      if (colStatus[j] >= 0) ++basic;
    }
    for (int32_t i = 0; i < rows; ++i) {
      const int32_t s = rowStatus[i];
      if (s == kAtUpper || s < kSuperbasic) return QVERR_BASIS_ROW;
      if (s >= 0) ++basic;
    }
    if (basic != rows) return QVERR_BASIS_INVALID;
    // The loops below count the basic statuses afresh; without the reset each one would be counted
    // twice.
    basic = 0;
  }
  for (int32_t j = 0; j < n; ++j) {
    const int32_t s = colStatus[j];
    // A missing bound array stands for the default bounds, 0 and infinity. Without arrays a column
    // may therefore sit at its lower bound, but neither at its upper bound nor as a free nonbasic.
    const double lo = m->lower != nullptr ? m->lower[j] : 0.0;
    const double up = m->upper != nullptr ? m->upper[j] : MODEL_NUMBER_INFINITY;
    if (s >= 0) {
      ++basic;
    } else if (s == kAtLower) {
      // A nonbasic column needs a finite bound to rest on. The comparison is written in the
      // negated form so that a NaN bound is refused as well.
      if (!(lo > -MODEL_NUMBER_INFINITY)) return QVERR_BASIS_BOUND;
    } else if (s == kAtUpper) {
      if (!(up < MODEL_NUMBER_INFINITY)) return QVERR_BASIS_BOUND;
    } else if (s == kFree) {
      // A free nonbasic column must have no finite bound on either side: bounds of 0 and infinity
      // already fail. A superbasic column passes this chain without any bound test.
      if (lo > -MODEL_NUMBER_INFINITY || up < MODEL_NUMBER_INFINITY) return QVERR_BASIS_BOUND;
    } else if (s < kSuperbasic) {
      return QVERR_INTERNAL;
    }
  }
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t s = rowStatus[i];
    // Rows have no at-upper status, so that value is refused although it is valid for a column.
    // Row statuses are not compared with any bounds.
    if (s == kAtUpper || s < kSuperbasic) return QVERR_INTERNAL;
    if (s >= 0) ++basic;
  }
  // A model without an NLPPam record counts as solved in its nonlinear form, so the relaxation
  // applies to it.
  const bool fewerAllowed = has_nonlinear_structure(m) &&
                            (m->NLPPam == nullptr || m->NLPPam->NLP_SOLVE_AS_LP == 0);
  if (basic != rows && !fewerAllowed) return QVERR_BASIS_INVALID;
  return QVERR_OK;
}

// The solution record with room for every column and covered row.
int ensure_solution_room(QuorvModel* m, int32_t rows) {
  // A record that is already large enough is left alone, so the values it holds survive. Callers
  // must read m->sol after this call, since the record may only come into being here.
  if (m->sol == nullptr) return model_ensure_solution(m);
  if (m->sol->colCap < m->numCols || m->sol->rowCap < rows) return model_resize_solution(m);
  return QVERR_OK;
}

// Releases the simplex work object and what hangs on it, and marks the
// solution record as holding no basis.
void forget_basis(QuorvModel* m) {
  // The pointer is taken before QVfreeSolverMemory and used after it, so that call has to leave
  // the solution record in place.
  LpSolution* sol = m->sol;
  if (sol == nullptr) return;
  QVfreeSolverMemory(m);
  sol->basicStatus = QV_STATUS_UNLOADED;
  // The optimum status is replaced in both fields, now that no basis goes with the point. Other
  // statuses are kept, and the solution values are not touched here.
  if (sol->primalStatus == QV_STATUS_OPTIMUM) {
    sol->primalStatus = QV_STATUS_GLOBAL_OPTIMUM;
    sol->model_status = QV_STATUS_GLOBAL_OPTIMUM;
  }
}

// Writes the low byte first whatever the byte order of the machine: 258 becomes 02 01 00 00 and -1
// becomes FF FF FF FF. The shifts work on the unsigned value, so negative statuses need no special
// case.
void put_le32(unsigned char* at, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  at[0] = static_cast<unsigned char>(v & 0xFFu);
  at[1] = static_cast<unsigned char>((v >> 8) & 0xFFu);
  at[2] = static_cast<unsigned char>((v >> 16) & 0xFFu);
  at[3] = static_cast<unsigned char>((v >> 24) & 0xFFu);
}

// The inverse of put_le32. Each byte is widened to 32 unsigned bits before its shift; a byte of
// 0x80 or more shifted by 24 as a plain int would overflow.
int32_t get_le32(const unsigned char* at) {
  const uint32_t v = static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
                     (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
  return static_cast<int32_t>(v);
}

// Owns a stdio stream and closes it on every way out of a reader, including an exception thrown by
// a vector allocation. It cannot be copied, because two owners would close the same stream twice.
// A failed open shows as a null get(), which callers test before reading.
class File {
 public:
  File(const char* name, const char* mode) : f_(std::fopen(name, mode)) {}
  ~File() {
    if (f_ != nullptr) std::fclose(f_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  std::FILE* get() const { return f_; }

 private:
  std::FILE* f_;
};

// The form a format word asks for: its absolute value.
int64_t format_kind(int format) { return format < 0 ? -static_cast<int64_t>(format) : format; }

// Reads the statuses into local arrays and leaves all checking and storing to load_install_basis,
// so a bad file changes nothing. Only the absolute value of the format counts here: -1 reads like
// 1.
int read_basis(QuorvModel* m, const char* fileName, int format) {
  if (m == nullptr || fileName == nullptr) return QVERR_NULL_POINTER;
  if (format_kind(format) != kBasisBinary) return QVERR_PARAM_RANGE;
  File file(fileName, "rb");
  if (file.get() == nullptr) return QVERR_FILE_OPEN;
  const int32_t n = m->numCols;
  const int32_t rows = m->numRows;
  const size_t count = static_cast<size_t>(n) + static_cast<size_t>(rows);
  // Column statuses come first, then row statuses. A model with 3 columns and 2 rows needs 20
  // bytes, with the first row status at byte 12.
  std::vector<unsigned char> bytes(count * kStatusBytes);
  // A file that is too short is an error, while bytes beyond the expected count are ignored.
  if (count > 0 && std::fread(bytes.data(), kStatusBytes, count, file.get()) != count)
    return QVERR_INTERNAL;
  std::vector<int32_t> cols(static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j) cols[j] = get_le32(&bytes[kStatusBytes * j]);
  // The file holds the model's rows; cut rows attached while it is read
  // start with their logicals basic.
  const int32_t covered = rows_covered(m) > rows ? rows_covered(m) : rows;
  std::vector<int32_t> rowStatus(static_cast<size_t>(covered));
  for (int32_t i = 0; i < rows; ++i)
    rowStatus[i] = get_le32(&bytes[kStatusBytes * (static_cast<size_t>(n) + i)]);
  // Any status from 0 up means basic, so the row's own index serves as the value. With 10 model
  // rows and 2 cut rows, rows 10 and 11 add two basics, and a file with 10 basics reaches the 12
  // that check_basis wants.
  for (int32_t i = rows; i < covered; ++i) rowStatus[i] = i;
  return load_install_basis(m, rowStatus.data(), cols.data());
}

// The basis is queried before the format and, for the binary form, the file name are examined, so
// a model without a basis reports the query's error first.
int write_basis(QuorvModel* m, const char* fileName, int format) {
  if (m == nullptr) return QVERR_NULL_POINTER;
  const int32_t n = m->numCols;
  const int32_t rows = m->numRows;
  // The query gives the cut rows as well while they are attached.
  const int32_t held = rows_covered(m) > rows ? rows_covered(m) : rows;
  // The extra element keeps data() non-null for a model without columns or rows; the array for the
  // rows is sized the same way.
  std::vector<int32_t> cols(static_cast<size_t>(n) + 1);
  std::vector<int32_t> rowStatus(static_cast<size_t>(held) + 1);
  int rc = QVgetBasis(m, cols.data(), rowStatus.data());
  // A negative format asks for the running simplex instead. Without a work object the call ends
  // with the first query's code and writes no file; otherwise the results are copied out and the
  // query is repeated over the same arrays.
  if (format < 0) {
    // The basis of the running simplex, taken from its work object.
    if (m->spxWork == nullptr) return rc;
    rc = solver_hooks().simplex.copyResults(m);
    if (rc != QVERR_OK) return rc;
    // queryState is 0 only for the repeated query. It is put back before the code is examined, so
    // a failed query restores it too.
    const int32_t kept = m->queryState;
    m->queryState = 0;
    rc = QVgetBasis(m, cols.data(), rowStatus.data());
    m->queryState = kept;
  }
  if (rc != QVERR_OK) return rc;

  // The two text forms get only the model and the file name; the arrays filled above serve the
  // binary form alone.
  switch (format_kind(format)) {
    case kBasisBinary:
      break;
    case kBasisMps:
      return solver_hooks().writeBasisMps(m, fileName);
    case kBasisText:
      return solver_hooks().writeBasisText(m, fileName);
    default:
      return QVERR_PARAM_RANGE;
  }
  if (fileName == nullptr) return QVERR_NULL_POINTER;
  // The count uses the model's rows, not the held ones: statuses of cut rows are left out, which
  // gives the layout and length read_basis expects.
  const size_t count = static_cast<size_t>(n) + static_cast<size_t>(rows);
  std::vector<unsigned char> bytes(count * kStatusBytes + 1);
  for (int32_t j = 0; j < n; ++j) put_le32(&bytes[kStatusBytes * j], cols[j]);
  for (int32_t i = 0; i < rows; ++i)
    put_le32(&bytes[kStatusBytes * (static_cast<size_t>(n) + i)], rowStatus[i]);
  // The outcome of the write is not looked at here; commit decides whether the call succeeded.
  ReplacedFile file;
  if (!file.open(fileName)) return QVERR_FILE_OPEN;
  file.write(bytes.data(), count * kStatusBytes);
  return file.commit() ? QVERR_OK : QVERR_INTERNAL;
}

// A null array removes the priorities altogether, which is different from setting them all to 0.
int load_priorities(QuorvModel* m, const int* priorities) {
  if (m == nullptr) return QVERR_NULL_POINTER;
  if (priorities == nullptr) {
    mem_release(&m->priorities);
    return QVERR_OK;
  }
  if (m->priorities == nullptr && mem_calloc(&m->priorities, m->numCols) != QVERR_OK)
    return QVERR_NO_MEMORY;
  int rc = QVERR_OK;
  for (int32_t j = 0; j < m->numCols; ++j) {
    // A negative entry is skipped and the loop goes on. From {3, -1, 5} the first and third values
    // are stored, the second column keeps what it had, and the call returns QVERR_INDEX_RANGE.
    if (priorities[j] >= 0)
      m->priorities[j] = priorities[j];
    else
      rc = QVERR_INDEX_RANGE;
  }
  return rc;
}

// Clears the priority array, or makes it zeroed.
int zero_priorities(QuorvModel* m) {
  if (m->priorities == nullptr) return mem_calloc(&m->priorities, m->numCols);
  for (int32_t j = 0; j < m->numCols; ++j) m->priorities[j] = 0;
  return QVERR_OK;
}

// The priorities are cleared before the file is opened, so they end up at 0 even when the open
// fails, and columns the file does not name stay at 0.
int read_priorities(QuorvModel* m, const char* fileName) {
  if (m == nullptr || fileName == nullptr) return QVERR_NULL_POINTER;
  if (zero_priorities(m) != QVERR_OK) return QVERR_NO_MEMORY;
  File file(fileName, "r");
  if (file.get() == nullptr) return QVERR_FILE_OPEN;
  // fgets stores at most 254 characters and the terminator, and %254s below has the same limit, so
  // both buffers suffice. A longer line arrives in pieces, each parsed as a line of its own.
  char line[kLineChars + 1];
  char name[kLineChars + 1];
  int rc = QVERR_OK;
  while (std::fgets(line, sizeof line, file.get()) != nullptr) {
    int priority = 0;
    // Lines that do not hold a name followed by an integer are passed over without an error.
    if (std::sscanf(line, " %254s %d ", name, &priority) != 2) continue;
    int j = -1;
    rc = QVgetVariableIndex(m, name, &j);
    if (rc != QVERR_OK) break;
    if (j < 0 || j >= m->numCols) continue;
    // A value of 0 or less changes nothing. When a name appears twice, the last positive value
    // wins.
    if (priority > 0) m->priorities[j] = priority;
  }
  // A failed lookup leaves the loop by break rather than return, so that this release runs in that
  // case too. Priorities stored from earlier lines remain.
  query_free_col_name_hash(m);
  return rc;
}

// A null array drops the start point. Otherwise one value per column is copied as given, without
// comparing it with the column's bounds.
int load_start_point(QuorvModel* m, const double* values) {
  if (m == nullptr) return QVERR_NULL_POINTER;
  if (values == nullptr) {
    mem_release(&m->startPoint);
    return QVERR_OK;
  }
  const int32_t n = m->numCols;
  if (m->startPoint == nullptr && mem_calloc(&m->startPoint, n) != QVERR_OK)
    return QVERR_NO_MEMORY;
  for (int32_t j = 0; j < n; ++j) m->startPoint[j] = values[j];
  // The instruction lists keep start values of their own.
  if (m->instrLoaded != 0 && m->instr != nullptr)
    solver_hooks().instructions.followStartPoint(m, values, n);
  return QVERR_OK;
}

// A decimal number as the start-point file writes it; what does not read
// as one counts as 0.
double parse_number(const char* text) {
  // from_chars does not accept a leading plus sign, so it is stepped over first. Unlike strtod it
  // ignores the locale, so the decimal separator is the point everywhere.
  const char* first = text;
  if (*first == '+') ++first;
  const char* last = first;
  while (*last != '\0') ++last;
  double value = 0.0;
  const auto result = std::from_chars(first, last, value);
  // This covers text without a number and values outside the range of a double, such as 1e999.
  // Trailing characters are no error: "1.5abc" gives 1.5.
  if (result.ec != std::errc()) return 0.0;
  return value;
}

// Reads the whole file before anything is stored: the model's start point
// changes only when the file was read without error.
int read_start_point(QuorvModel* m, const char* fileName) {
  if (m == nullptr || fileName == nullptr) return QVERR_NULL_POINTER;
  File file(fileName, "r");
  if (file.get() == nullptr) return QVERR_FILE_OPEN;
  const int32_t n = m->numCols;
  // Columns the file does not name get 0, not the value of an earlier start point.
  std::vector<double> values(static_cast<size_t>(n), 0.0);
  char line[kLineChars + 1];
  char tokens[3][kLineChars + 1];
  int rc = QVERR_OK;
  while (std::fgets(line, sizeof line, file.get()) != nullptr) {
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    // An asterisk or exclamation mark as the first character after blanks makes the whole line a
    // comment.
    if (*p == '*' || *p == '!') continue;
    // The third token is read but not used. A line of nothing but white space yields a negative
    // count and ends the reading with an error, whereas a line with a single word is skipped
    // below.
    const int got = std::sscanf(p, " %254s %254s %254s", tokens[0], tokens[1], tokens[2]);
    if (got <= 0) {
      rc = QVERR_FILE_OPEN;
      break;
    }
    if (got < 2) continue;
    int j = -1;
    rc = QVgetVariableIndex(m, tokens[0], &j);
    if (rc != QVERR_OK) break;
    // Names that lead to no column in range are ignored, and for a repeated name the last line
    // wins.
    if (j >= 0 && j < n) values[j] = parse_number(tokens[1]);
  }
  // Reached after a failed lookup as well, because the loop ends by break; only then is the error
  // returned, with the stored start point still untouched.
  query_free_col_name_hash(m);
  if (rc != QVERR_OK) return rc;
  if (m->startPoint == nullptr && mem_calloc(&m->startPoint, n) != QVERR_OK)
    return QVERR_NO_MEMORY;
  for (int32_t j = 0; j < n; ++j) m->startPoint[j] = values[j];
  return QVERR_OK;
}

// Both ranges include their ends and rest on the numeric order of the status constants, so
// renumbering a constant changes what is accepted.
bool primal_status_accepted(int32_t s) {
  return (s >= QV_STATUS_GLOBAL_OPTIMUM && s <= 7) ||
         (s >= QV_STATUS_CUTOFF && s <= QV_STATUS_UNLOADED);
}

// Kept apart from the primal test because the first range has its own upper end.
bool dual_status_accepted(int32_t s) {
  return (s >= QV_STATUS_GLOBAL_OPTIMUM && s <= QV_STATUS_INFEASIBLE_OR_UNBOUNDED) ||
         (s >= QV_STATUS_CUTOFF && s <= QV_STATUS_UNLOADED);
}

// Sum of the row violations beyond the tolerance; a slack is the right-hand
// side minus the row's activity.
double row_violation_sum(const QuorvModel* m, const double* slacks, double tol) {
  // A row beyond the tolerance adds its whole violation, not just the part above the tolerance. A
  // 'G' row with right-hand side 4 and activity 3 has slack 1 and adds 1; an 'L' row with
  // right-hand side 4 and activity 5 has slack -1 and also adds 1. Other row types add nothing,
  // and without a type array the sum is 0.
  double sum = 0.0;
  for (int32_t i = 0; i < m->numRows; ++i) {
    const char type = m->rowTypes != nullptr ? m->rowTypes[i] : 'N';
    const double s = slacks[i];
    if (type == 'G' && s > tol)
      sum += s;
    else if (type == 'L' && s < -tol)
      sum += -s;
    else if (type == 'E' && std::fabs(s) > tol)
      sum += std::fabs(s);
  }
  return sum;
}

// Status and point are required; slacks, objective and infeasibility are derived from the point
// when the caller leaves them out.
int load_primal_solution(QuorvModel* m, const int* status, const double* objective,
                         const double* primal, const double* slacks, const double* infeas) {
  if (m == nullptr || status == nullptr || primal == nullptr) return QVERR_NULL_POINTER;
  if (!primal_status_accepted(*status)) return QVERR_INPUT;
  int rc = ensure_solution_room(m, m->numRows);
  if (rc != QVERR_OK) return rc;
  LpSolution* sol = m->sol;
  sol->primalStatus = *status;
  // Marking the solution as unloaded changes the status alone; the numbers in the record stay as
  // they were.
  if (*status == QV_STATUS_UNLOADED) return QVERR_OK;

  const int32_t n = m->numCols;
  const int32_t rows = m->numRows;
  // The point has to be stored first, because the slacks and the objective below are evaluated
  // from sol->x.
  for (int32_t j = 0; j < n; ++j) sol->x[j] = primal[j];
  if (slacks != nullptr) {
    for (int32_t i = 0; i < rows; ++i) sol->slacks[i] = slacks[i];
  } else if (rows > 0) {
    int32_t errors = 0;
    rc = QVcalSlacks(m, sol->x, sol->slacks, &errors, 0, 0);
    if (rc != QVERR_OK) return rc;
  }
  if (objective != nullptr) {
    sol->pobj = *objective;
  } else {
    // The objective at the point where the library can evaluate it; an
    // objective it cannot evaluate is left at 0.
    int32_t errors = 0;
    const double value = QVcalObjective(m, sol->x, &errors);
    sol->pobj = errors == 0 ? value : 0.0;
  }
  if (infeas != nullptr) {
    sol->pinfeas = *infeas;
  } else {
    // The model's own feasibility tolerance applies when it has an NLPPam record, otherwise 1e-6.
    // The sum reads sol->slacks, so it must come after they were stored or computed.
    const double tol = m->NLPPam != nullptr ? m->NLPPam->NLP_FEASTOL : 1e-6;
    sol->pinfeas = row_violation_sum(m, sol->slacks, tol);
  }
  return QVERR_OK;
}

// Unlike the primal call this one derives nothing: reduced costs, infeasibility or objective left
// out by the caller keep their earlier values in the record.
int load_dual_solution(QuorvModel* m, const int* status, const double* objective,
                       const double* duals, const double* redcosts, const double* infeas) {
  if (m == nullptr || duals == nullptr || status == nullptr) return QVERR_NULL_POINTER;
  // While queryState is set the call is refused before anything is written.
  if (m->queryState != 0) return QVERR_INTERNAL;
  if (!dual_status_accepted(*status)) return QVERR_INPUT;
  const int rc = ensure_solution_room(m, m->numRows);
  if (rc != QVERR_OK) return rc;
  LpSolution* sol = m->sol;
  sol->dualStatus = *status;
  if (*status == QV_STATUS_UNLOADED) return QVERR_OK;
  for (int32_t i = 0; i < m->numRows; ++i) sol->duals[i] = duals[i];
  if (redcosts != nullptr)
    for (int32_t j = 0; j < m->numCols; ++j) sol->redcosts[j] = redcosts[j];
  if (infeas != nullptr) sol->dinfeas = *infeas;
  if (objective != nullptr) sol->dobj = *objective;
  return QVERR_OK;
}

}  // namespace

// Everything that can refuse the basis comes before the first change to the solver state: the
// check, then the room in the record. Only then are the presolved model dropped and the statuses
// installed.
int load_install_basis(QuorvModel* model, const int32_t* rowStatus, const int32_t* colStatus) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  QuorvModel* m = model;
  // A missing array counts as a request to unload the basis and is no error. An array may be null
  // when the model has no columns or no rows for it to describe.
  if ((m->numCols > 0 && colStatus == nullptr) || (m->numRows > 0 && rowStatus == nullptr)) {
    forget_basis(m);
    return QVERR_OK;
  }
  const int32_t rows = rows_covered(m);
  const SimplexHooks& spx = solver_hooks().simplex;
  // The hook is asked only when a work object exists. One that cannot take this basis is released
  // further down, so it does not stay on beside a basis it does not hold.
  const bool intoWork = m->spxWork != nullptr && spx.takesBasis(m, rows);
  const int rc = check_basis(m, rowStatus, colStatus, rows, intoWork);
  if (rc != QVERR_OK) return rc;

  const int ensured = ensure_solution_room(m, rows);
  if (ensured != QVERR_OK) return ensured;
  advanced_drop_presolved_model(m);
  if (intoWork)
    spx.installBasis(m->spxWork, rowStatus, colStatus);
  else if (m->spxWork != nullptr)
    QVfreeSolverMemory(m);

  // The statuses are copied for all covered rows, cut rows included, and the caller keeps its own
  // arrays.
  LpSolution* sol = m->sol;
  for (int32_t j = 0; j < m->numCols; ++j) sol->colBasis[j] = colStatus[j];
  for (int32_t i = 0; i < rows; ++i) sol->rowBasis[i] = rowStatus[i];
  sol->basicStatus = QV_STATUS_LOADED;
  return QVERR_OK;
}

// Either argument may be null. Both are validated before either is stored, so a bad status does
// not leave a new error code behind.
int load_set_solution_status(QuorvModel* model, const int32_t* status, const int32_t* error) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  if (error != nullptr && *error != QVERR_OK &&
      (*error < QVERR_NO_MEMORY || *error > QVERR_INSTRUCT_SYNTAX))
    return QVERR_INPUT;
  if (status != nullptr) {
    const int32_t s = *status;
    const bool accepted = (s >= QV_STATUS_GLOBAL_OPTIMUM && s <= 7) ||
                          (s >= QV_STATUS_CUTOFF && s <= QV_STATUS_UNKNOWN) ||
                          s == QV_STATUS_LOADED;
    if (!accepted) return QVERR_INPUT;
  }
  // The record is created only when a status needs a place; an error code alone is kept in the
  // model itself. Creation comes before both stores, so its failure changes neither value.
  if (status != nullptr && model->sol == nullptr) {
    const int rc = model_ensure_solution(model);
    if (rc != QVERR_OK) return rc;
  }
  if (error != nullptr) model->lastError = *error;
  if (status != nullptr) model->sol->model_status = *status;
  return QVERR_OK;
}

extern "C" {

// The public call takes the column statuses first and load_install_basis the row statuses first,
// hence the crossed arguments. Both are int arrays, so the compiler would not notice a mix-up.
QV_API int QVloadBasis(QuorvModel* pModel, const int* panCstatus, const int* panRstatus) {
  return api_guarded([&] { return load_install_basis(pModel, panRstatus, panCstatus); });
}

QV_API int QVreadBasis(QuorvModel* pModel, const char* pszFname, int nFormat) {
  return api_guarded([&] { return read_basis(pModel, pszFname, nFormat); });
}

QV_API int QVwriteBasis(QuorvModel* pModel, const char* pszFname, int nFormat) {
  return api_guarded([&] { return write_basis(pModel, pszFname, nFormat); });
}

QV_API int QVloadVarPriorities(QuorvModel* pModel, const int* panCprior) {
  return api_guarded([&] { return load_priorities(pModel, panCprior); });
}

QV_API int QVreadVarPriorities(QuorvModel* pModel, const char* pszFname) {
  return api_guarded([&] { return read_priorities(pModel, pszFname); });
}

QV_API int QVloadVarStartPoint(QuorvModel* pModel, const double* padPrimal) {
  return api_guarded([&] { return load_start_point(pModel, padPrimal); });
}

QV_API int QVgetVarStartPoint(QuorvModel* pModel, double* padPrimal) {
  // This call does without api_guarded, since null tests and a copy of plain numbers cannot throw.
  // The caller's array must have room for numCols values.
  if (pModel == nullptr || padPrimal == nullptr) return QVERR_NULL_POINTER;
  if (pModel->startPoint == nullptr) return QVERR_NOT_AVAILABLE;
  for (int32_t j = 0; j < pModel->numCols; ++j) padPrimal[j] = pModel->startPoint[j];
  return QVERR_OK;
}

QV_API int QVreadVarStartPoint(QuorvModel* pModel, const char* pszFname) {
  return api_guarded([&] { return read_start_point(pModel, pszFname); });
}

QV_API int QVloadPrimalSolution(QuorvModel* pModel, const int* pnStatus, const double* pdObjval,
                                const double* padPrimal, const double* padSlacks,
                                const double* pdPinfeas) {
  return api_guarded([&] {
    return load_primal_solution(pModel, pnStatus, pdObjval, padPrimal, padSlacks, pdPinfeas);
  });
}

QV_API int QVloadDualSolution(QuorvModel* pModel, const int* pnStatus, const double* pdObjval,
                              const double* padDual, const double* padRedcosts,
                              const double* pdDinfeas) {
  return api_guarded([&] {
    return load_dual_solution(pModel, pnStatus, pdObjval, padDual, padRedcosts, pdDinfeas);
  });
}

QV_API int QVloadSolutionInfo(QuorvModel* pModel, const int* pnMethod, const int* /*pnElapsed*/,
                              const int* pnSpxIter, const int* pnBarIter, const int* pnNlpIter,
                              const int* pnPrimStatus, const int* pnDualStatus,
                              const int* pnBasStatus, const double* pdPobjval,
                              const double* pdDobjval, const double* pdPinfeas,
                              const double* pdDinfeas) {
  return api_guarded([&]() -> int {
    if (pModel == nullptr) return QVERR_NULL_POINTER;
    // Refused under the same condition as load_dual_solution, before the record is created or
    // resized.
    if (pModel->queryState != 0) return QVERR_INTERNAL;
    const int rc = ensure_solution_room(pModel, pModel->numRows);
    if (rc != QVERR_OK) return rc;
    LpSolution* sol = pModel->sol;
    // Each null argument leaves its field as it is, so a caller can update a single figure. The
    // point, slacks and duals are not touched.
    if (pnMethod != nullptr) sol->method = *pnMethod;
    if (pnSpxIter != nullptr) sol->simIter = *pnSpxIter;
    if (pnBarIter != nullptr) sol->barIter = *pnBarIter;
    if (pnNlpIter != nullptr) sol->nlpIter = *pnNlpIter;
    if (pnPrimStatus != nullptr) sol->primalStatus = *pnPrimStatus;
    if (pnDualStatus != nullptr) sol->dualStatus = *pnDualStatus;
    if (pnBasStatus != nullptr) sol->basicStatus = *pnBasStatus;
    if (pdPobjval != nullptr) sol->pobj = *pdPobjval;
    if (pdDobjval != nullptr) sol->dobj = *pdDobjval;
    if (pdPinfeas != nullptr) sol->pinfeas = *pdPinfeas;
    if (pdDinfeas != nullptr) sol->dinfeas = *pdDinfeas;
    return QVERR_OK;
  });
}

}  // extern "C"
