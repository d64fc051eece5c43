// Appending rows, columns, cones and sets to a loaded model.
//
// Every call checks its whole input before it stores anything, so that a
// refused call leaves the model as it was (storage that had to grow first
// may stay grown). Rows are appended at the end of their columns, columns
// behind the last column; the solution records grow so that a kept basis
// stays usable, with new slacks basic and new columns nonbasic. With the
// instruction lists of a nonlinear model loaded, a new column also enters
// the instruction data and its coefficients the objective's and the rows'
// lists.
#include "clib/base/model_numbers.h"
#include "add_parts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "advanced.h"
#include "clib/base/gop_params.h"
#include "clib/base/mem_arrays.h"
#include "clib/base/spx_params.h"
#include "load.h"
#include "mem.h"
#include "model.h"
#include "modify.h"
#include "query_release.h"
#include "qverr.h"
#include "clib/base/api_guard.h"
#include "clib/base/solver_hooks.h"

namespace {

// The upper bound of a column added without one: beyond the model's
// infinity, so it counts as infinite.
constexpr double ADDED_UPPER_DEFAULT = 1e31;
// Matrix slots added beyond the new entries of QVaddVariables, at least.
constexpr int32_t ADDED_NNZ_SLACK = 1000;

// Types are compared as exact characters, so a lower-case 'q' or 'r' ends in
// QVERR_CONSTRAINT_TYPE.
constexpr char CONE_QUADRATIC = 'Q';
constexpr char CONE_ROTATED = 'R';
constexpr int32_t MIN_MEMBERS_QUADRATIC_CONE = 1;
constexpr int32_t MIN_MEMBERS_ROTATED_CONE = 2;

// Set types are small numbers held in a char, not digits: the character '1' has the value 49 and
// is refused.
constexpr char SET_SOS1 = 1;
constexpr char SET_SOS2 = 2;
constexpr char SET_SOS3 = 3;
constexpr char SET_CARDINALITY = 4;

// While this holds, the row and column calls leave the MIP solution record in place instead of
// freeing it.
bool mip_active(const QuorvModel* m) { return m->LPPam != nullptr && m->LPPam->mipActive != 0; }

bool is_row_type(char t) { return t == 'E' || t == 'G' || t == 'L' || t == 'N'; }
bool is_col_type(char t) { return t == 'B' || t == 'C' || t == 'I'; }

bool has_quadratic(const QuorvModel* m) { return m->numQcNonzeros > 0; }
bool has_nonlinear(const QuorvModel* m) {
  return m->numNlpNonzeros > 0 || m->numNlpObjNonzeros > 0;
}

// Arrays sized with this cover the reserved columns too, not just those in use.
int32_t column_room(const QuorvModel* m) { return std::max(m->colCap, m->numCols); }

// The end of the used matrix slots: the start behind the last column.
int32_t used_span(const QuorvModel* m) {
  // Spare room between columns counts as used, so this can be larger than nnz. New columns start
  // here, behind the last column's own spare slots.
  return m->numCols > 0 && m->colStart != nullptr ? m->colStart[m->numCols] : 0;
}

// The infeasibility and unboundedness analyses describe the old model; a
// record whose search is still running stays with that search.
void release_analysis_results(QuorvModel* m) {
  if (m->iisResult != nullptr && m->iisResult->searchRunning == 0)
    model_free_iis_record(&m->iisResult);
  if (m->iusResult != nullptr && m->iusResult->searchRunning == 0)
    model_free_ius_record(&m->iusResult);
}

// colScratch holds 3 x numCols zeroed entries: per-column counters, marks
// and a list of touched columns.
int ensure_col_scratch(QuorvModel* m) {
  const int64_t need = 3 * static_cast<int64_t>(m->numCols);
  // A buffer that is large enough is reused without clearing. Whoever uses it must therefore set
  // the counters and marks back to zero or drop the buffer through release_col_scratch.
  if (m->colScratch != nullptr && m->colScratchCap >= need) return QVERR_OK;
  int32_t* fresh = nullptr;
  // The new buffer is obtained before the old one is freed, so a failed allocation leaves the old
  // one in use. A model without columns still gets one entry.
  if (mem_calloc(&fresh, std::max<int64_t>(need, 1)) != QVERR_OK) return QVERR_NO_MEMORY;
  mem_free(m->colScratch);
  m->colScratch = fresh;
  m->colScratchCap = static_cast<int32_t>(std::max<int64_t>(need, 1));
  return QVERR_OK;
}

// The quick way out after a failure: instead of undoing half-written counters and marks, the
// buffer is dropped and the next ensure_col_scratch hands out a zeroed one.
void release_col_scratch(QuorvModel* m) {
  mem_release(&m->colScratch);
  m->colScratchCap = 0;
}

// Starts of a caller's row or column lists: non-negative and ascending.
bool starts_ascend(const int32_t* starts, int32_t n) {
  // The first start may be above zero, so callers count entries as starts[n] - starts[0]. The
  // array needs n + 1 readable entries; with n = 0 only starts[0] is looked at.
  if (starts[0] < 0) return false;
  for (int32_t k = 0; k < n; ++k)
    if (starts[k + 1] < starts[k]) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Rows

int add_constraints(QuorvModel* m, int32_t n, const char* types, char* const* names,
                    const int32_t* starts, const double* values, const int32_t* cols,
                    const double* rhs) {
  // Only a negative count is refused. With n = 0 the call runs through to the end and still resets
  // the solution statuses and drops the derived data.
  if (n < 0) return QVERR_INPUT;
  const int32_t oldRows = m->numRows;
  const int32_t numCols = m->numCols;
  // Added in 64 bits so that a sum too large for an index is noticed instead of wrapping:
  // 2147483000 + 1000 gives 2147484000, above INT32_MAX, and is refused.
  const int64_t newRows64 = static_cast<int64_t>(oldRows) + n;
  if (newRows64 >= INT32_MAX) return QVERR_NO_MEMORY;
  const int32_t newRows = static_cast<int32_t>(newRows64);

  // Everything is checked before anything is stored.
  if (types != nullptr)
    for (int32_t r = 0; r < n; ++r)
      if (!is_row_type(types[r])) return QVERR_CONSTRAINT_TYPE;
  if (rhs != nullptr && !model_all_finite(rhs, n)) return QVERR_INPUT_RANGE;
  // touchedCount is the number of distinct columns that receive entries. shortfall sums the slots
  // those columns lack and only decides whether the matrix has to be spread out.
  int32_t touchedCount = 0;
  int64_t shortfall = 0;
  if (starts != nullptr) {
    // Once starts is given both arrays are required, even when all new rows are empty.
    // QVaddVariables is more lenient and asks for them only when there are entries.
    if (values == nullptr || cols == nullptr) return QVERR_NULL_POINTER;
    if (!starts_ascend(starts, n)) return QVERR_COLUMN_STARTS;
    if (!model_all_finite(values + starts[0], static_cast<int64_t>(starts[n]) - starts[0]))
      return QVERR_INPUT_RANGE;
    if (ensure_col_scratch(m) != QVERR_OK) return QVERR_NO_MEMORY;
    // The three thirds in use: count is the number of new entries per column, mark is 1 + the last
    // row of this call that listed the column, and touched lists the columns with a nonzero count.
    int32_t* count = m->colScratch;
    int32_t* mark = m->colScratch + numCols;
    int32_t* touched = m->colScratch + 2 * static_cast<int64_t>(numCols);
    int rc = QVERR_OK;
    for (int32_t r = 0; r < n && rc == QVERR_OK; ++r) {
      for (int32_t k = starts[r]; k < starts[r + 1]; ++k) {
        const int32_t j = cols[k];
        if (j < 0 || j >= numCols) {
          rc = QVERR_INDEX_RANGE;
          break;
        }
        // Storing r + 1 keeps zero free for "not listed yet" and spares clearing the marks between
        // rows. If row 0 lists column 5 twice, the first entry sets mark[5] to 1 and the second
        // finds it there; row 1 compares with 2 and may list column 5 again.
        if (mark[j] == r + 1) {
          rc = QVERR_DUPLICATE_INDEX;
          break;
        }
        mark[j] = r + 1;
        // A column enters the list at its first entry only, so the list never outgrows its third
        // of the buffer.
        if (count[j]++ == 0) touched[touchedCount++] = j;
      }
    }
    if (rc != QVERR_OK) {
      release_col_scratch(m);
      return rc;
    }
    for (int32_t t = 0; t < touchedCount; ++t) {
      const int32_t j = touched[t];
      // Free slots between the column's last entry and the next column's start. With starts 10 and
      // 14 and 3 entries, room is 1; 3 new entries then add 2 to the shortfall. Spare room in one
      // column does not make up for a lack in another.
      const int32_t room = m->colStart[j + 1] - m->colStart[j] - m->colLen[j];
      shortfall += std::max(count[j] - room, 0);
    }
  }

  // Storage: rows, names, matrix room.
  int rc = QVERR_OK;
  // Must come before the steps below, which size the ranges and names by the rowCap this call
  // leaves behind.
  if (newRows > m->rowCap) rc = modify_set_alloc_sizes(m, -1, newRows, -1);
  if (rc == QVERR_OK && m->rowRanges != nullptr)
    rc = mem_grow_array(&m->rowRanges, oldRows, static_cast<int64_t>(m->rowCap) + 1, 0.0);
  // The names share one text block, so adding some means rebuilding the whole table. Rows without
  // a name, old or new, get an empty string as soon as either side has names.
  if (rc == QVERR_OK && (m->rowNames != nullptr || names != nullptr)) {
    std::vector<const char*> all;
    all.reserve(static_cast<size_t>(newRows));
    for (int32_t i = 0; i < oldRows; ++i)
      all.push_back(m->rowNames != nullptr ? m->rowNames[i] : "");
    for (int32_t r = 0; r < n; ++r) all.push_back(names != nullptr ? names[r] : "");
    rc = addparts_rebuild_names(&m->rowNames, &m->rowNameText, all,
                                static_cast<int64_t>(std::max(m->rowCap, newRows)) + 1);
  }
  // The counters are still filled at this point and tell the callee how many slots each column
  // needs; clearing them earlier would lose the request.
  if (rc == QVERR_OK && shortfall > 0) rc = modify_add_column_spaces(m, m->colScratch);
  if (rc != QVERR_OK) {
    release_col_scratch(m);
    return rc;
  }

  // The new rows are written behind the current numRows, which is raised only after the matrix
  // entries are in. Missing types make equality rows, a missing right-hand side is 0.
  for (int32_t r = 0; r < n; ++r) {
    const int32_t i = oldRows + r;
    m->rhs[i] = rhs != nullptr ? rhs[r] : 0.0;
    m->rowTypes[i] = types != nullptr ? types[r] : 'E';
    if (m->nlpRowCount != nullptr) m->nlpRowCount[i] = 0;
  }
  if (starts != nullptr) {
    // The counters and marks go back to zero for the next user.
    int32_t* count = m->colScratch;
    // numCols has not changed since the check, so the thirds begin at the same places as before.
    int32_t* mark = m->colScratch + numCols;
    const int32_t* touched = m->colScratch + 2 * static_cast<int64_t>(numCols);
    // Only the listed columns are reset, so the work follows the number of columns touched and not
    // the size of the model.
    for (int32_t t = 0; t < touchedCount; ++t) {
      count[touched[t]] = 0;
      mark[touched[t]] = 0;
    }
    // The new rows have the highest indices: appended at the end of each
    // column, they keep sorted columns sorted.
    for (int32_t r = 0; r < n; ++r) {
      for (int32_t k = starts[r]; k < starts[r + 1]; ++k) {
        const int32_t j = cols[k];
        // The first free slot of the column: with start 10 and 3 entries it is slot 13. The room
        // made above guarantees that it lies before the next column's start. colLen goes up with
        // each entry, so a second new row in the same column lands in slot 14.
        const int32_t at = m->colStart[j] + m->colLen[j];
        m->rowIndex[at] = oldRows + r;
        m->aValues[at] = values[k];
        ++m->colLen[j];
        ++m->nnz;
      }
    }
    // Rows without any entries leave the matrix as it was, so the cut pool keeps its state then.
    if (touchedCount > 0 && m->cutPool != nullptr) m->cutPoolInSync = 0;
  }

  m->numRows = newRows;
  m->loadState = QV_STATUS_LOADED;
  advanced_drop_row_index(m);
  // A failure here is kept and returned at the end. The rows are already in the model, so the
  // stale data below has to be dropped either way.
  const int resized = model_resize_solution(m);
  advanced_drop_matrix_caches(m);

  if (LpSolution* sol = m->sol; sol != nullptr) {
    sol->model_status = QV_STATUS_LOADED;
    // An optimal basis is demoted to a loaded one, since the new rows may cut off its point. It
    // remains a starting basis: one more row needs one more basic variable, and the row's own
    // slack supplies it. The rowCap test limits the loop to the entries the record really has.
    if (sol->basicStatus == QV_STATUS_LOADED || sol->basicStatus == QV_STATUS_OPTIMUM) {
      sol->basicStatus = QV_STATUS_LOADED;
      // Each new slack is basic.
      if (sol->rowBasis != nullptr)
        for (int32_t i = oldRows; i < newRows && i < sol->rowCap; ++i) sol->rowBasis[i] = i;
    }
    // Values of an earlier solution no longer count as an answer for the larger model; a record
    // that had none stays unloaded.
    if (sol->primalStatus != QV_STATUS_UNLOADED) sol->primalStatus = QV_STATUS_UNKNOWN;
    sol->method = 0;
  }
  if (!mip_active(m)) model_free_mip_solution(m);
  advanced_drop_presolved_model(m);
  QVfreeSolverMemory(m);
  model_free_block_structure(&m->blocks);
  release_analysis_results(m);
  return resized;
}

// ---------------------------------------------------------------------------
// Columns

// The status of a column added to a model with a basis: at its lower bound
// when that is finite and the upper bound is not of smaller magnitude, else
// free at zero without an upper bound, else at its upper bound.
int32_t added_column_status(double lo, double up) {
  // Bounds 0 and 10 give the lower bound. Bounds -5 and 3 give the upper one, as 3 is smaller in
  // magnitude than 5. An infinite lower bound gives the upper bound when that is finite, as with
  // 7, and otherwise a free column at zero.
  if (lo > -MODEL_NUMBER_INFINITY && std::fabs(up) >= std::fabs(lo)) return QV_BASTYPE_ATLO;
  if (up >= MODEL_NUMBER_INFINITY) return QV_BASTYPE_FNUL;
  return QV_BASTYPE_ATUP;
}

// Bounds as stored: a missing (NaN) or infinite lower bound is -1e30, a
// missing or infinite upper bound 1e30; the default upper bound stays 1e31.
double added_lower(const double* lower, int32_t k) {
  // No array at all means a lower bound of 0 for the new columns, whereas a NaN inside a given
  // array means no lower bound.
  return lower == nullptr ? 0.0 : model_stored_lower(lower[k]);
}
double added_upper(const double* upper, int32_t k) {
  return upper == nullptr ? ADDED_UPPER_DEFAULT : model_stored_upper(upper[k]);
}

// Entries that column k of the call copies: from starts[k], lengths[k] of
// them or up to the next start.
int32_t added_length(const int32_t* starts, const int32_t* lengths, int32_t k) {
  if (starts == nullptr) return 0;
  // Lengths may leave a tail unused: with starts 0 and 5 and length 3, entries 0 to 2 are copied
  // and entries 3 and 4 are ignored.
  return lengths != nullptr ? lengths[k] : starts[k + 1] - starts[k];
}

// The column checks of QVaddVariables: types, starts and lengths, and the
// rows of every copied entry (in range, each once per column).
int check_added_columns(const QuorvModel* m, int32_t n, const char* types, const int32_t* starts,
                        const int32_t* lengths, const double* values, const int32_t* rows) {
  if (types != nullptr)
    for (int32_t k = 0; k < n; ++k)
      if (!is_col_type(types[k])) return QVERR_PARAM_RANGE;
  if (starts == nullptr) return QVERR_OK;
  // From here on starts are known to be non-negative and ascending, which the length test and the
  // reads of values and rows below rely on.
  if (!starts_ascend(starts, n)) return QVERR_COLUMN_STARTS;
  if (lengths != nullptr)
    for (int32_t k = 0; k < n; ++k)
      if (lengths[k] < 0 || lengths[k] > starts[k + 1] - starts[k]) return QVERR_COLUMN_NNZ;
  // Columns without entries need neither array. The loops below then never read rows, and the
  // finiteness check is skipped when values is null.
  if (starts[n] > starts[0] && (values == nullptr || rows == nullptr)) return QVERR_NULL_POINTER;
  for (int32_t k = 0; values != nullptr && k < n; ++k)
    if (!model_all_finite(values + starts[k], added_length(starts, lengths, k)))
      return QVERR_INPUT_RANGE;
  // Per row, 1 + the column of the call that listed it last.
  std::vector<int32_t> seen(static_cast<size_t>(std::max(m->numRows, 0)), 0);
  // seen carries over from one column to the next without being cleared, because each column
  // compares with its own k + 1. Row 4 may stand in columns 0 and 1 of the call (seen[4] is 1,
  // then 2), but not twice in one of them.
  for (int32_t k = 0; k < n; ++k) {
    const int32_t len = added_length(starts, lengths, k);
    for (int32_t p = 0; p < len; ++p) {
      const int32_t r = rows[starts[k] + p];
      if (r < 0 || r >= m->numRows) return QVERR_INDEX_RANGE;
      if (seen[r] == k + 1) return QVERR_DUPLICATE_INDEX;
      seen[r] = k + 1;
    }
  }
  return QVERR_OK;
}

// A model marked as a reformulated copy is left out even when it has instruction lists.
bool instructions_follow(const QuorvModel* m) {
  return m->instrLoaded != 0 && m->instr != nullptr &&
         !(m->GOPPam != nullptr && m->GOPPam->reformCopy != 0);
}

// Input checks come first, then all growth of storage, then the filling of the new columns behind
// numCols. After that numCols is raised and everything derived from the old columns is resized or
// dropped. Nothing about the columns is written before the last growth has succeeded, apart from
// the larger or newly made arrays themselves.
int add_variables(QuorvModel* m, int32_t n, const char* types, char* const* names,
                  const int32_t* starts, const int32_t* lengths, const double* values,
                  const int32_t* rows, const double* obj, const double* lower,
                  const double* upper) {
  int rc = check_added_columns(m, n, types, starts, lengths, values, rows);
  if (rc != QVERR_OK) return rc;
  if (obj != nullptr && !model_all_finite(obj, n)) return QVERR_INPUT_RANGE;
  const int32_t oldCols = m->numCols;
  const int64_t newCols64 = static_cast<int64_t>(oldCols) + n;
  // The whole stretch of the caller's arrays, including tails that the lengths leave out, so it is
  // an upper limit for what is copied.
  const int64_t entries = starts != nullptr ? static_cast<int64_t>(starts[n]) - starts[0] : 0;
  const int64_t span = used_span(m);
  // The largest slot request below is span + entries + max(entries, 1000), which never exceeds the
  // sum tested here; the cast to 32 bits further down therefore cannot overflow.
  if (newCols64 >= INT32_MAX || span + 2 * entries + ADDED_NNZ_SLACK >= INT32_MAX)
    return QVERR_NO_MEMORY;
  const int32_t newCols = static_cast<int32_t>(newCols64);
  const bool follow = instructions_follow(m) && has_nonlinear(m);

  // Storage: columns, types, matrix slots, names.
  if (newCols > m->colCap) rc = modify_set_alloc_sizes(m, newCols, -1, -1);
  // The first typed column gives the whole model a type array, in which the existing columns
  // become continuous. This runs after the column growth so that the array also covers the new
  // columns.
  if (rc == QVERR_OK && types != nullptr && m->colTypes == nullptr) {
    const int64_t room = column_room(m);
    rc = mem_calloc_bytes(&m->colTypes, room, "add_parts", __LINE__);
    if (rc == QVERR_OK) std::memset(m->colTypes, 'C', static_cast<size_t>(room));
  }
  // The extra room is at least 1000 slots and otherwise doubles the request: 300 entries ask for
  // 1300 beyond the span, 5000 ask for 10000. A capacity of zero forces an allocation even when
  // the new columns are empty.
  if (rc == QVERR_OK && (m->nnzCap == 0 || span + entries > m->nnzCap))
    rc = modify_set_alloc_sizes(
        m, -1, -1,
        static_cast<int32_t>(span + entries + std::max<int64_t>(entries, ADDED_NNZ_SLACK)));
  if (rc == QVERR_OK && (m->colNames != nullptr || names != nullptr)) {
    std::vector<const char*> all;
    all.reserve(static_cast<size_t>(newCols));
    for (int32_t j = 0; j < oldCols; ++j)
      all.push_back(m->colNames != nullptr ? m->colNames[j] : "");
    for (int32_t k = 0; k < n; ++k) all.push_back(names != nullptr ? names[k] : "");
    rc = addparts_rebuild_names(&m->colNames, &m->colNameText, all, column_room(m));
  }
  // Column-indexed arrays that the storage calls do not grow.
  if (rc == QVERR_OK && m->numSemiCont > 0 && m->scMark != nullptr && m->scLoading == 0)
    rc = mem_grow_array(&m->scMark, oldCols, column_room(m), 0);
  // Grown to the exact column count and not to the capacity, so it has to be extended on every
  // call. New columns get priority 0.
  if (rc == QVERR_OK && m->priorities != nullptr)
    rc = mem_grow_array(&m->priorities, oldCols, newCols, 0);
  if (rc != QVERR_OK) return rc;

  // Each start below is derived from the one before it, so an empty model needs its first start
  // set.
  if (oldCols == 0) m->colStart[0] = 0;
  // The order matters: column j writes the start of column j + 1, which the next pass reads for
  // both the linear and the nonlinear part.
  for (int32_t k = 0; k < n; ++k) {
    const int32_t j = oldCols + k;
    if (m->nlpColStart != nullptr && m->nlpColLen != nullptr) {
      m->nlpColLen[j] = 0;
      m->nlpColStart[j + 1] = m->nlpColStart[j];
    }
    if (m->coneMark != nullptr) m->coneMark[j] = 0;
    m->objCoef[j] = obj != nullptr ? obj[k] : 0.0;
    m->lower[j] = added_lower(lower, k);
    m->upper[j] = added_upper(upper, k);
    if (types != nullptr)
      m->colTypes[j] = types[k];
    else if (m->colTypes != nullptr)
      m->colTypes[j] = 'C';
    // The column's entries follow the previous column without spare room.
    const int32_t len = added_length(starts, lengths, k);
    const int32_t at = m->colStart[j];
    // The guard also covers calls without entries, where rows and values may be null.
    if (len > 0) {
      std::memcpy(m->rowIndex + at, rows + starts[k], sizeof(int32_t) * len);
      std::memcpy(m->aValues + at, values + starts[k], sizeof(double) * len);
    }
    m->colLen[j] = len;
    // With the column at slot 20 and 3 entries, the next one starts at 23. The leftover capacity
    // stays behind the last column, and a later row that hits this column has to make room first.
    m->colStart[j + 1] = at + len;
    m->nnz += len;
  }
  if (m->cutPool != nullptr && entries > 0) m->cutPoolInSync = 0;

  // The checks accept a column's rows in any order, so the columns can no longer be taken as
  // sorted.
  m->colsSorted = 0;
  // The resize calls below are given only the model, so the new count has to be in place before
  // them.
  m->numCols = newCols;
  int resized = QVERR_OK;
  if (m->sol != nullptr) {
    m->sol->model_status = QV_STATUS_LOADED;
    resized = model_resize_solution(m);
  }
  // A failed resize is remembered but does not stop the call: the columns are stored, and the
  // clean-up below is needed all the same.
  if (m->mipsol != nullptr && model_resize_mip_solution(m) != QVERR_OK) resized = QVERR_NO_MEMORY;
  if (m->gopsol != nullptr && model_resize_gop_solution(m) != QVERR_OK) resized = QVERR_NO_MEMORY;
  mem_release(&m->startPoint);
  advanced_drop_matrix_caches(m);

  if (LpSolution* sol = m->sol; sol != nullptr) {
    // New columns are nonbasic, so the number of basic variables still matches the number of rows
    // and the old basis remains usable as a start. Each takes a status that fits its stored
    // bounds.
    if (sol->basicStatus == QV_STATUS_LOADED || sol->basicStatus == QV_STATUS_OPTIMUM) {
      sol->basicStatus = QV_STATUS_LOADED;
      if (sol->colBasis != nullptr)
        for (int32_t j = oldCols; j < newCols && j < sol->colCap; ++j)
          sol->colBasis[j] = added_column_status(m->lower[j], m->upper[j]);
    }
    if (sol->primalStatus != QV_STATUS_UNLOADED) sol->primalStatus = QV_STATUS_UNKNOWN;
    if (sol->model_status != QV_STATUS_UNLOADED) sol->model_status = QV_STATUS_UNKNOWN;
    sol->method = 0;
  }

  query_free_col_name_hash(m);
  advanced_drop_row_index(m);
  if (!mip_active(m)) model_free_mip_solution(m);
  advanced_drop_presolved_model(m);
  QVfreeSolverMemory(m);
  model_free_block_structure(&m->blocks);
  release_analysis_results(m);

  // Comes last because the hook works on the model with the new columns already in it; oldCols
  // tells it where they begin.
  if (follow) {
    rc = solver_hooks().instructions.followAddedColumns(m, oldCols, n, types, obj);
    if (rc != QVERR_OK) return rc;
  }
  return resized;
}

// ---------------------------------------------------------------------------
// Cones

int add_cones(QuorvModel* m, int32_t n, const char* types, char* const* names,
              const int32_t* starts, const int32_t* members) {
  // Cones and quadratic or nonlinear terms exclude each other here; this is tested before the
  // arguments are even looked at.
  if (has_quadratic(m) || has_nonlinear(m)) return QVERR_ALREADY_LOADED;
  if (types == nullptr || starts == nullptr || members == nullptr) return QVERR_NULL_POINTER;
  if (n < 0) return QVERR_INPUT;
  if (!starts_ascend(starts, n)) return QVERR_COLUMN_STARTS;
  const int32_t numCols = m->numCols;
  const int32_t oldCones = m->numCones;
  // Marks count only while the model has cones. An array left from a model without any is ignored
  // here and replaced below.
  const bool markedBefore = oldCones > 0 && m->coneMark != nullptr;

  // The checks mark the members of this call aside, so that a refused call
  // leaves the marks of the model's cones exactly as they were.
  std::vector<char> taken(static_cast<size_t>(std::max(numCols, 0)), 0);
  for (int32_t k = 0; k < n; ++k) {
    int32_t minimum;
    if (types[k] == CONE_QUADRATIC)
      minimum = MIN_MEMBERS_QUADRATIC_CONE;
    else if (types[k] == CONE_ROTATED)
      minimum = MIN_MEMBERS_ROTATED_CONE;
    else
      return QVERR_CONSTRAINT_TYPE;
    // Tested before the members are read, so a cone that is too short is reported as such even if
    // its members are bad too.
    if (starts[k + 1] - starts[k] < minimum) return QVERR_COLUMN_NNZ;
    for (int32_t p = starts[k]; p < starts[k + 1]; ++p) {
      const int32_t c = members[p];
      // A column may lie in one cone only. A repeat within this call, in the same or another cone,
      // is caught by taken; a member of a loaded cone is caught by coneMark when the marks are
      // present.
      if (c < 0 || c >= numCols || taken[c] || (markedBefore && m->coneMark[c] != 0))
        return QVERR_COLUMN_INDEX;
      taken[c] = 1;
    }
  }
  const int64_t total = static_cast<int64_t>(starts[n]) - starts[0];
  const int32_t span = oldCones > 0 && m->coneStart != nullptr ? m->coneStart[oldCones] : 0;
  // The request is added on top of the capacity and free slots are not counted: capacity 10 with 6
  // used and 4 new members gives 14.
  const int64_t newCap = std::max<int64_t>(m->coneNnzCap, span) + total;
  const int64_t newCount = static_cast<int64_t>(oldCones) + n;
  if (newCap >= INT32_MAX || newCount >= INT32_MAX) return QVERR_NO_MEMORY;

  int rc = QVERR_OK;
  // The marks are made for the first cones, or rebuilt from the stored members when the array is
  // absent. The old array is freed only once the new one exists.
  if (oldCones == 0 || m->coneMark == nullptr) {
    int32_t* mark = nullptr;
    if (mem_calloc(&mark, std::max<int64_t>(column_room(m), 1)) != QVERR_OK) return QVERR_NO_MEMORY;
    mem_free(m->coneMark);
    m->coneMark = mark;
    for (int32_t k = 0; k < oldCones; ++k)
      for (int32_t p = 0; p < m->coneLen[k]; ++p) m->coneMark[m->coneCols[m->coneStart[k] + p]] = 1;
  }
  if (rc == QVERR_OK) rc = mem_grow_array(&m->coneTypes, oldCones, newCount, '\0');
  // Starts have one entry more than there are cones, the end of the last one. With no cones yet
  // there is nothing to carry over, hence 0 instead of 1.
  if (rc == QVERR_OK)
    rc = mem_grow_array(&m->coneStart, oldCones > 0 ? oldCones + 1 : 0, newCount + 1, 0);
  if (rc == QVERR_OK) rc = mem_grow_array(&m->coneLen, oldCones, newCount, 0);
  if (rc == QVERR_OK) rc = mem_grow_array(&m->coneCols, m->coneNnzCap, newCap, 0);
  if (rc == QVERR_OK && (m->coneNames != nullptr || names != nullptr)) {
    std::vector<const char*> all;
    all.reserve(static_cast<size_t>(newCount));
    for (int32_t k = 0; k < oldCones; ++k)
      all.push_back(m->coneNames != nullptr ? m->coneNames[k] : "");
    for (int32_t k = 0; k < n; ++k) all.push_back(names != nullptr ? names[k] : "");
    rc = addparts_rebuild_names(&m->coneNames, &m->coneNameText, all, newCount + 1);
  }
  if (rc != QVERR_OK) return rc;

  // The growth above left counts and capacity at their old values, so a failure there still leaves
  // the stored cones as they were. From here on the new ones are entered.
  m->coneNnzCap = static_cast<int32_t>(newCap);
  int32_t at = span;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t cone = oldCones + k;
    const int32_t len = starts[k + 1] - starts[k];
    m->coneTypes[cone] = types[k];
    m->coneStart[cone] = at;
    m->coneLen[cone] = len;
    std::memcpy(m->coneCols + at, members + starts[k], sizeof(int32_t) * len);
    for (int32_t p = 0; p < len; ++p) m->coneMark[members[starts[k] + p]] = 1;
    at += len;
  }
  // The closing start, which the next call reads as the end of the used slots. Without it new
  // cones would overwrite stored members.
  m->coneStart[newCount] = at;
  m->numCones = static_cast<int32_t>(newCount);
  m->numConeNonzeros += static_cast<int32_t>(total);
  // A name table built before would not know the new cones.
  query_free_cone_name_hash(m);
  return load_complete_change(m);
}

// ---------------------------------------------------------------------------
// Sets

int check_added_sets(QuorvModel* m, int32_t n, const char* types, const int32_t* card,
                     const int32_t* starts, const int32_t* members) {
  const int32_t numCols = m->numCols;
  // The columns are marked in the shared scratch buffer, so this check can run out of memory
  // before it has looked at a single set.
  if (ensure_col_scratch(m) != QVERR_OK) return QVERR_NO_MEMORY;
  // The marks live in the middle third and only for the length of the call:
  // a column may belong to several sets, once to each.
  int32_t* mark = m->colScratch + numCols;
  int rc = QVERR_OK;
  for (int32_t k = 0; k < n && rc == QVERR_OK; ++k) {
    const int32_t len = starts[k + 1] - starts[k];
    switch (types[k]) {
      // The only type that may be empty, and the only one that needs the caller's card array.
      case SET_CARDINALITY:
        if (card == nullptr) rc = QVERR_NULL_POINTER;
        break;
      case SET_SOS1:
      case SET_SOS3:
        if (len < 1) rc = QVERR_COLUMN_NNZ;
        break;
      // An SOS2 condition is about neighbouring members, so it takes at least two of them.
      case SET_SOS2:
        if (len < 2) rc = QVERR_COLUMN_NNZ;
        break;
      default:
        rc = QVERR_CONSTRAINT_TYPE;
    }
    for (int32_t p = starts[k]; p < starts[k + 1] && rc == QVERR_OK; ++p) {
      const int32_t c = members[p];
      // As k + 1 differs from set to set, column 7 may be in sets 0 and 1 (its mark goes from 1 to
      // 2), but a second time in set 1 finds the 2 and is refused.
      if (c < 0 || c >= numCols || mark[c] == k + 1)
        rc = QVERR_COLUMN_INDEX;
      else
        mark[c] = k + 1;
    }
  }
  // Every mark set above lies on a member checked before the failure.
  for (int32_t k = 0; k < n; ++k)
    for (int32_t p = starts[k]; p < starts[k + 1]; ++p)
      if (members[p] >= 0 && members[p] < numCols) mark[members[p]] = 0;
  // With the marks cleared on success and on failure alike, the buffer can stay for the next user
  // and need not be released.
  return rc;
}

int add_sets(QuorvModel* m, int32_t n, const char* types, const int32_t* card,
             const int32_t* starts, const int32_t* members) {
  if (types == nullptr || starts == nullptr || members == nullptr) return QVERR_NULL_POINTER;
  if (n < 0) return QVERR_INPUT;
  if (!starts_ascend(starts, n)) return QVERR_COLUMN_STARTS;
  // Runs before any set array is touched; a refusal leaves the stored sets unchanged.
  int rc = check_added_sets(m, n, types, card, starts, members);
  if (rc != QVERR_OK) return rc;

  const int32_t oldSets = m->numSets;
  const int64_t total = static_cast<int64_t>(starts[n]) - starts[0];
  const int32_t span = oldSets > 0 && m->setStart != nullptr ? m->setStart[oldSets] : 0;
  const int64_t newCap = std::max<int64_t>(m->setNnzCap, span) + total;
  const int64_t newCount = static_cast<int64_t>(oldSets) + n;
  if (newCap >= INT32_MAX || newCount >= INT32_MAX) return QVERR_NO_MEMORY;
  bool anyCardinality = false;
  // One cardinality set in the call is enough to make the model carry setCard, which then has an
  // entry for every set, whatever its type.
  for (int32_t k = 0; k < n; ++k) anyCardinality |= types[k] == SET_CARDINALITY;

  if (rc == QVERR_OK) rc = mem_grow_array(&m->setTypes, oldSets, newCount, '\0');
  if (rc == QVERR_OK) rc = mem_grow_array(&m->setStart, oldSets > 0 ? oldSets + 1 : 0, newCount + 1, 0);
  if (rc == QVERR_OK) rc = mem_grow_array(&m->setLen, oldSets, newCount, 0);
  if (rc == QVERR_OK) rc = mem_grow_array(&m->setCols, m->setNnzCap, newCap, 0);
  // Sets loaded before a first cardinality set count 0.
  if (rc == QVERR_OK && (m->setCard != nullptr || anyCardinality))
    rc = mem_grow_array(&m->setCard, m->setCard != nullptr ? oldSets : 0, newCount, 0);
  if (rc != QVERR_OK) return rc;

  m->setNnzCap = static_cast<int32_t>(newCap);
  int32_t at = span;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t set = oldSets + k;
    const int32_t len = starts[k + 1] - starts[k];
    m->setTypes[set] = types[k];
    // A call without a card array stores 0 once the model has setCard; that is possible only for
    // calls without cardinality sets, as the check demands the array for those.
    if (m->setCard != nullptr) m->setCard[set] = card != nullptr ? card[k] : 0;
    m->setStart[set] = at;
    m->setLen[set] = len;
    // A cardinality set may have no members, and then nothing is copied.
    if (len > 0) std::memcpy(m->setCols + at, members + starts[k], sizeof(int32_t) * len);
    at += len;
  }
  // Marks the end of the last set, where the next call will append.
  m->setStart[newCount] = at;
  m->numSets = static_cast<int32_t>(newCount);
  m->numSetNonzeros += static_cast<int32_t>(total);
  return load_complete_change(m);
}

// Stands in for calls without an implementation: it prints a notice and reports success, so
// callers cannot tell from the return code that nothing was done.
int unprogrammed(QuorvModel* model) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  std::printf("\n This procedure is not programmed yet: not working ");
  std::fflush(stdout);
  return QVERR_OK;
}

}  // namespace

// Builds a new pointer table and one text block holding all names, then swaps both in together.
// The names passed in may point into the old block, as they do in the callers here, so the old
// storage has to live until the copying is finished.
int addparts_rebuild_names(char*** table, char** pool, const std::vector<const char*>& names,
                           int64_t entries) {
  const int64_t count = static_cast<int64_t>(names.size());
  // Never fewer pointers than names. Those beyond the names keep the null from the zeroed
  // allocation.
  entries = std::max<int64_t>(entries, std::max<int64_t>(count, 1));
  // Starting at 1 keeps the block non-empty without names. The names "x1" and "" need 1 + 3 + 1 =
  // 5 bytes, terminators included.
  int64_t bytes = 1;
  for (const char* name : names)
    bytes += static_cast<int64_t>(name != nullptr ? std::strlen(name) : 0) + 1;
  char* text = nullptr;
  char** pointers = nullptr;
  if (mem_calloc_bytes(&text, bytes, "add_parts", __LINE__) != QVERR_OK) return QVERR_NO_MEMORY;
  if (mem_calloc(&pointers, entries) != QVERR_OK) {
    // The old table and block have not been touched yet, so only the new text has to be given
    // back.
    mem_free(text);
    return QVERR_NO_MEMORY;
  }
  char* at = text;
  for (int64_t i = 0; i < count; ++i) {
    const char* name =
        names[static_cast<size_t>(i)] != nullptr ? names[static_cast<size_t>(i)] : "";
    const size_t len = std::strlen(name);
    // The extra byte copies the terminator along with the name.
    std::memcpy(at, name, len + 1);
    pointers[i] = at;
    at += len + 1;
  }
  // Only now are all names copied, so the old storage may go. Pointers taken from the old table
  // are invalid afterwards.
  mem_free(*table);
  mem_free(*pool);
  *table = pointers;
  *pool = text;
  return QVERR_OK;
}

int addparts_unprogrammed_first(QuorvModel* model, int32_t, const int32_t*) {
  return unprogrammed(model);
}

int addparts_unprogrammed_second(QuorvModel* model, int32_t, const int32_t*) {
  return unprogrammed(model);
}

extern "C" {

// A negative count is refused by the worker with QVERR_INPUT, while a count of zero is carried out
// as a change without rows.
QV_API int QVaddConstraints(QuorvModel* pModel, int nNumaddcons, const char* pszConTypes,
                            char** paszConNames, const int* paiArows, const double* padAcoef,
                            const int* paiAcols, const double* padB) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] {
    return add_constraints(pModel, nNumaddcons, pszConTypes, paszConNames, paiArows, padAcoef,
                           paiAcols, padB);
  });
}

QV_API int QVaddVariables(QuorvModel* pModel, int nNumaddvars, const char* pszVarTypes,
                          char** paszVarNames, const int* paiAcols, const int* panAcols,
                          const double* padAcoef, const int* paiArows, const double* padC,
                          const double* padL, const double* padU) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  // Zero and negative counts both count as nothing to do and leave the solution records alone,
  // unlike QVaddConstraints.
  if (nNumaddvars <= 0) return QVERR_OK;
  return api_guarded([&] {
    return add_variables(pModel, nNumaddvars, pszVarTypes, paszVarNames, paiAcols, panAcols,
                         padAcoef, paiArows, padC, padL, padU);
  });
}

QV_API int QVaddCones(QuorvModel* pModel, int nCone, const char* pszConeTypes, char** paszConenames,
                      const int* paiConebegcol, const int* paiConecols) {
  // The count is tested before the model, so adding no cones succeeds even with a null model. A
  // negative count goes on to the worker and is refused there.
  if (nCone == 0) return QVERR_OK;
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] {
    return add_cones(pModel, nCone, pszConeTypes, paszConenames, paiConebegcol, paiConecols);
  });
}

QV_API int QVaddSETS(QuorvModel* pModel, int nSETS, const char* pszSETStype, const int* paiCARDnum,
                     const int* paiSETSbegcol, const int* paiSETScols) {
  // The same order as for cones: no sets means success, whatever the model pointer is.
  if (nSETS == 0) return QVERR_OK;
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded(
      [&] { return add_sets(pModel, nSETS, pszSETStype, paiCARDnum, paiSETSbegcol, paiSETScols); });
}

}  // extern "C"
