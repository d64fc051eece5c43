// Changing a loaded model in place: coefficients, right-hand sides, row and
// column types, bounds, the objective and its constant, one cone, one set,
// the semicontinuous columns, and the storage of the column-wise matrix.
//
// The branch-and-bound, probing and the heuristics call these thousands of
// times per solve, so each call keeps whatever solver state is still valid.
// Right-hand-side, row-type, bound and objective changes are written into
// the simplex work object that the last solve left on the model, by the
// simplex's own followers (clib/simplex/spx_work_follow.cpp, reached through
// solver_hooks.h), so that the next solve starts warm from the kept basis;
// changes of the matrix release it. The instruction lists' copies of the
// bounds and row types follow likewise (clib/nlp/loadnlp_follow.cpp). What
// each call marks stale in the solution records is fixed per call.
//
// Every call checks all of its entries before it changes anything: a
// rejected call leaves the model, its solution records and its work object
// as they were.
#include "clib/base/model_numbers.h"
#include "modify.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "advanced.h"
#include "clib/base/gop_params.h"
#include "clib/base/spx_params.h"
#include "load.h"
#include "mem.h"
#include "model.h"
#include "qverr.h"
#include "query_release.h"
#include "clib/base/api_guard.h"
#include "clib/base/solver_hooks.h"

namespace {

// Storage growth steps.
constexpr int32_t COEF_INSERT_SLACK = 100;   // matrix slots beyond an insertion's shortfall
constexpr int32_t CONE_MEMBER_SLACK = 1000;  // cone members beyond a growth
constexpr int32_t SET_MEMBER_SLACK = 1000;   // set members beyond a growth (plus a tenth)

constexpr char CONE_QUADRATIC = 'Q';
constexpr char CONE_ROTATED = 'R';
constexpr char SET_SOS1 = 1;
constexpr char SET_SOS2 = 2;
constexpr char SET_SOS3 = 3;
constexpr char SET_CARDINALITY = 4;

// Runs a call so that no exception reaches the caller.
bool mip_active(const QuorvModel* m) { return m->LPPam != nullptr && m->LPPam->mipActive != 0; }

// Bounds as the linear loader stores them: a missing (NaN) or infinite lower
// bound is -1e30, a missing or infinite upper bound 1e30.
double stored_lower(double v) { return model_stored_lower(v); }
double stored_upper(double v) { return model_stored_upper(v); }

bool is_row_type(char t) { return t == 'E' || t == 'G' || t == 'L' || t == 'N'; }
bool is_col_type(char t) { return t == 'B' || t == 'C' || t == 'I'; }

// While a MIP solve holds the semicontinuous columns as rows and binaries,
// their bounds are ordinary bounds of the rewritten model: the search moves
// them and puts them back like any other.
bool is_semicontinuous(const QuorvModel* m, int32_t j) {
  return m->scAsRows == 0 && m->numSemiCont > 0 && m->scMark != nullptr && m->scMark[j] != 0;
}

int32_t column_room(const QuorvModel* m) { return std::max(m->colCap, m->numCols); }

// The end of the used matrix slots: the start behind the last column.
int32_t used_span(const QuorvModel* m) {
  return m->colStart != nullptr ? m->colStart[m->numCols] : 0;
}

// ---------------------------------------------------------------------------
// Invalidation steps

// The words of the LpSolution after a change. A status word that is 13 (no
// basis, no primal solution) stays 13.
struct SolutionMarks {
  int32_t model = QV_STATUS_LOADED;    // model status
  bool modelKeepsUnloaded = false;     // the model status, too, stays 13
  bool basic = true;                   // basic status 14
  int32_t primal = QV_STATUS_UNKNOWN;  // primal status; -1 leaves it alone
  bool method = true;                  // method word 0
};

void mark_solution(QuorvModel* m, const SolutionMarks& marks) {
  LpSolution* sol = m->sol;
  if (sol == nullptr) return;
  if (!(marks.modelKeepsUnloaded && sol->model_status == QV_STATUS_UNLOADED))
    sol->model_status = marks.model;
  if (marks.basic && sol->basicStatus != QV_STATUS_UNLOADED) sol->basicStatus = QV_STATUS_LOADED;
  if (marks.primal >= 0 && sol->primalStatus != QV_STATUS_UNLOADED)
    sol->primalStatus = marks.primal;
  if (marks.method) sol->method = 0;
}

// MIP status 12: the incumbent stays, but no longer counts as a result of
// this model. Never while the branch-and-bound runs on the model.
void mark_mip_unknown(QuorvModel* m) {
  if (!mip_active(m) && m->mipsol != nullptr) m->mipsol->MIPstatus = QV_STATUS_UNKNOWN;
}

void release_mip_solution(QuorvModel* m) {
  if (!mip_active(m)) model_free_mip_solution(m);
}

void release_solver_memory(QuorvModel* m) { QVfreeSolverMemory(m); }

// The infeasibility and unboundedness analyses describe the old matrix; a
// record whose search is still running stays with that search.
void release_analysis_results(QuorvModel* m) {
  if (m->iisResult != nullptr && m->iisResult->searchRunning == 0)
    model_free_iis_record(&m->iisResult);
  if (m->iusResult != nullptr && m->iusResult->searchRunning == 0)
    model_free_ius_record(&m->iusResult);
}

// Whether the instruction lists follow changes of the model's data: they are
// loaded, and the model is not the reformulated copy of another.
bool instructions_follow(const QuorvModel* m) {
  return m->instrLoaded != 0 && m->instr != nullptr &&
         !(m->GOPPam != nullptr && m->GOPPam->reformCopy != 0);
}

// ---------------------------------------------------------------------------
// Bounds

enum class BoundSide { kUpper, kLower };

int set_bounds(QuorvModel* m, BoundSide side, const int32_t* cols, int32_t count,
               const double* values) {
  if (m == nullptr || values == nullptr) return QVERR_NULL_POINTER;
  if (count <= 0) return QVERR_OK;
  if (cols == nullptr) return QVERR_NULL_POINTER;
  const bool upperCall = side == BoundSide::kUpper;
  const int32_t n = m->numCols;
  if (n > 0 && (m->lower == nullptr || m->upper == nullptr)) return QVERR_INDEX_RANGE;

  // 1. Every entry is checked first.
  bool differs = false;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t j = cols[k];
    if (j < 0 || j >= n) return QVERR_INDEX_RANGE;
    if (m->scLoading == 0 && is_semicontinuous(m, j)) return QVERR_INPUT_RANGE;
    const double v = upperCall ? stored_upper(values[k]) : stored_lower(values[k]);
    const double old = upperCall ? m->upper[j] : m->lower[j];
    if (!(v == old)) differs = true;
  }
  if (!differs) return QVERR_OK;

  // 2. The parent of a presolved MIP model follows.
  if (MipPresolveLink* link = m->mipPresolveLink; link != nullptr && link->pos != nullptr) {
    double* target = upperCall ? link->upper : link->lower;
    if (target != nullptr) {
      for (int32_t k = 0; k < count; ++k) {
        const int32_t j = cols[k];
        if (j < link->count && link->pos[j] >= 0)
          target[link->pos[j]] = upperCall ? stored_upper(values[k]) : stored_lower(values[k]);
      }
    }
  }

  // 3. The solution's words and the statuses of the changed columns.
  m->loadState = QV_STATUS_LOADED;
  if (LpSolution* sol = m->sol; sol != nullptr) {
    sol->model_status = QV_STATUS_LOADED;
    if (sol->basicStatus != QV_STATUS_UNLOADED) {
      sol->basicStatus = QV_STATUS_LOADED;
      for (int32_t k = 0; sol->colBasis != nullptr && k < count; ++k) {
        const int32_t j = cols[k];
        if (j >= sol->colsHeld) continue;
        int32_t& s = sol->colBasis[j];
        const double lo = m->lower[j];
        const double up = m->upper[j];
        if (upperCall) {
          const double v = stored_upper(values[k]);
          if (v == up) continue;
          if (s < 0 && lo == up)
            s = QV_BASTYPE_ATLO;
          else if (s == QV_BASTYPE_ATUP && v >= MODEL_NUMBER_INFINITY)
            s = lo > -MODEL_NUMBER_INFINITY ? QV_BASTYPE_ATLO : QV_BASTYPE_FNUL;
          else if (s == QV_BASTYPE_FNUL && v < MODEL_NUMBER_INFINITY)
            s = QV_BASTYPE_ATUP;
        } else {
          const double v = stored_lower(values[k]);
          if (v == lo) continue;
          if (s < 0 && lo == up)
            s = QV_BASTYPE_ATUP;
          else if (s == QV_BASTYPE_ATLO && v <= -MODEL_NUMBER_INFINITY)
            s = up < MODEL_NUMBER_INFINITY ? QV_BASTYPE_ATUP : QV_BASTYPE_FNUL;
          else if (s == QV_BASTYPE_FNUL && v > -MODEL_NUMBER_INFINITY)
            s = QV_BASTYPE_ATLO;
        }
      }
    }
    if (sol->primalStatus != QV_STATUS_UNLOADED) sol->primalStatus = QV_STATUS_UNKNOWN;
    sol->method = 0;
  }

  // 4. The new bounds; the instruction lists' copy follows unless a solver
  // works on the model.
  const bool instr = instructions_follow(m) && !mip_active(m) &&
                     !(m->LPPam != nullptr && m->LPPam->flagInnerNlp != 0) &&
                     m->inMultistart == 0;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t j = cols[k];
    const double v = upperCall ? stored_upper(values[k]) : stored_lower(values[k]);
    (upperCall ? m->upper : m->lower)[j] = v;
  }
  if (instr) solver_hooks().instructions.followBounds(m, upperCall, cols, values, count);

  // 5.
  advanced_drop_presolved_model(m);

  // 6. The work object follows in place.
  if (m->spxWork != nullptr && solver_hooks().simplex.followBounds(m, upperCall, cols, count))
    release_solver_memory(m);

  // 7.
  mark_mip_unknown(m);
  return QVERR_OK;
}

// ---------------------------------------------------------------------------
// Coefficients

// Rewrites the nonlinear positions of column j (old entries at rowIndex
// [begin, begin + len)) through newPlace (old position -> new, -1 removed).
// A removed entry leaves the nonlinear structure: the positions behind it in
// `nlpPos` close up and its row and column counts drop.
void follow_nonlinear_positions(QuorvModel* m, int32_t j, int32_t begin, int32_t len,
                                const std::vector<int32_t>& newPlace) {
  const int32_t first = m->nlpColStart[j];
  const int32_t count = m->nlpColLen[j];
  int32_t kept = 0;
  for (int32_t t = 0; t < count; ++t) {
    const int32_t pos = m->nlpPos[first + t];
    const bool inColumn = pos >= 0 && pos < len;
    const int32_t now = inColumn ? newPlace[static_cast<size_t>(pos)] : -1;
    if (now >= 0) {
      m->nlpPos[first + kept++] = now;
      continue;
    }
    if (inColumn && m->nlpRowCount != nullptr) {
      const int32_t row = m->rowIndex[begin + pos];
      if (m->nlpRowCount[row] > 0 && --m->nlpRowCount[row] == 0 && m->numNlpRows > 0)
        --m->numNlpRows;
    }
  }
  const int32_t dropped = count - kept;
  if (dropped == 0) return;
  const int32_t tail = m->nlpColStart[m->numCols] - (first + count);
  if (tail > 0)
    std::memmove(m->nlpPos + first + kept, m->nlpPos + first + count, sizeof(int32_t) * tail);
  for (int32_t k = j + 1; k <= m->numCols; ++k) m->nlpColStart[k] -= dropped;
  m->nlpColLen[j] = kept;
  m->numNlpNonzeros -= dropped;
  const bool inObjective =
      m->nlpObjCols != nullptr &&
      std::binary_search(m->nlpObjCols, m->nlpObjCols + m->numNlpObjNonzeros, j);
  if (kept == 0 && !inObjective && m->numNlpCols > 0) --m->numNlpCols;
}

int set_column_coefs(QuorvModel* m, int32_t count, int32_t j, const int32_t* rows,
                     const double* values) {
  // 1. Every listed row is checked first.
  if (m == nullptr || rows == nullptr) return QVERR_NULL_POINTER;
  if (j < 0 || j >= m->numCols) return QVERR_INDEX_RANGE;
  for (int32_t k = 0; k < count; ++k)
    if (rows[k] < 0 || rows[k] >= m->numRows) return QVERR_INDEX_RANGE;
  if (count <= 0) return QVERR_OK;
  if (values != nullptr && !model_all_finite(values, count)) return QVERR_INPUT_RANGE;

  // 2. Entries are found and inserted by row order.
  if (m->colsSorted == 0) {
    const int rc = load_sort_matrix_columns(m);
    if (rc != QVERR_OK) return rc;
  }

  // 3. The value per listed row; a row listed more than once takes its last
  // value.
  std::vector<std::pair<int32_t, int32_t>> listed;  // (row, place in the call)
  listed.reserve(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) listed.emplace_back(rows[k], k);
  std::sort(listed.begin(), listed.end());
  std::vector<std::pair<int32_t, double>> wanted;  // (row, value), rows ascending
  wanted.reserve(listed.size());
  for (size_t t = 0; t < listed.size(); ++t) {
    if (t + 1 < listed.size() && listed[t + 1].first == listed[t].first) continue;
    wanted.emplace_back(listed[t].first, values != nullptr ? values[listed[t].second] : 0.0);
  }

  // 3-5. The column merged with the wanted values: replaced, removed (value
  // exactly 0) or inserted (absent rows with a nonzero value).
  const int32_t begin = m->colStart[j];
  const int32_t len = m->colLen[j];
  std::vector<int32_t> newRows;
  std::vector<double> newValues;
  std::vector<int32_t> newPlace(static_cast<size_t>(len), -1);  // old position -> new, -1 removed
  newRows.reserve(static_cast<size_t>(len) + wanted.size());
  newValues.reserve(static_cast<size_t>(len) + wanted.size());
  bool changed = false;
  int32_t removed = 0;
  int32_t inserted = 0;
  size_t w = 0;
  for (int32_t p = 0; p <= len; ++p) {
    const int32_t row = p < len ? m->rowIndex[begin + p] : m->numRows;
    for (; w < wanted.size() && wanted[w].first < row; ++w) {
      if (wanted[w].second == 0.0) continue;
      newRows.push_back(wanted[w].first);
      newValues.push_back(wanted[w].second);
      ++inserted;
      changed = true;
    }
    if (p == len) break;
    double value = m->aValues[begin + p];
    if (w < wanted.size() && wanted[w].first == row) {
      const double v = wanted[w++].second;
      if (v == 0.0) {
        ++removed;
        changed = true;
        continue;
      }
      if (!(v == value)) changed = true;
      value = v;
    }
    newPlace[static_cast<size_t>(p)] = static_cast<int32_t>(newRows.size());
    newRows.push_back(row);
    newValues.push_back(value);
  }
  if (!changed) return QVERR_OK;

  // Room: the later columns move right by the shortfall, over matrix slots
  // that grow first when they do not suffice.
  const int32_t newLen = static_cast<int32_t>(newRows.size());
  const int32_t slot = m->colStart[j + 1] - begin;
  if (newLen > slot) {
    const int32_t missing = newLen - slot;
    const int32_t used = used_span(m);
    if (static_cast<int64_t>(used) + missing > m->nnzCap) {
      const int rc = modify_set_alloc_sizes(m, -1, -1, m->nnzCap + missing + COEF_INSERT_SLACK);
      if (rc != QVERR_OK) return rc;
    }
    const int32_t from = m->colStart[j + 1];
    const int32_t moved = used - from;
    if (moved > 0) {
      std::memmove(m->rowIndex + from + missing, m->rowIndex + from, sizeof(int32_t) * moved);
      std::memmove(m->aValues + from + missing, m->aValues + from, sizeof(double) * moved);
    }
    for (int32_t k = j + 1; k <= m->numCols; ++k) m->colStart[k] += missing;
  }
  // The column's nonlinear positions follow the merge; a removed nonlinear
  // entry leaves the structure (read while the old column is still there).
  if (m->numNlpNonzeros > 0 && m->nlpPos != nullptr && m->nlpColStart != nullptr &&
      m->nlpColLen != nullptr && m->nlpColLen[j] > 0)
    follow_nonlinear_positions(m, j, begin, len, newPlace);

  std::copy(newRows.begin(), newRows.end(), m->rowIndex + begin);
  std::copy(newValues.begin(), newValues.end(), m->aValues + begin);
  m->colLen[j] = newLen;
  m->nnz += inserted - removed;

  // 7.
  m->loadState = QV_STATUS_LOADED;
  mark_solution(m, SolutionMarks{});
  advanced_drop_presolved_model(m);
  release_solver_memory(m);
  advanced_drop_matrix_caches(m);
  mark_mip_unknown(m);
  model_free_block_structure(&m->blocks);
  release_analysis_results(m);
  m->cutPoolInSync = 0;
  return QVERR_OK;
}

// ---------------------------------------------------------------------------
// Storage

// Resizes a model array to `want` entries (at least one), filling the
// entries from `valid` on with `fill`; the first `valid` entries are the
// ones in use and survive.
template <typename T>
int resize_array(T** array, int64_t valid, int64_t want, T fill) {
  want = std::max<int64_t>(want, 1);
  if (mem_realloc(array, want) != QVERR_OK) return QVERR_NO_MEMORY;
  for (int64_t k = std::max<int64_t>(valid, 0); k < want; ++k) (*array)[k] = fill;
  return QVERR_OK;
}

// The capacity a request asks for: the request when it is larger than the
// capacity, the larger of the request and the count in use when it is
// smaller but positive; -1 when nothing is to be done.
int32_t target_capacity(int32_t capacity, int32_t inUse, int32_t request) {
  if (request < 0) return -1;
  int32_t target = -1;
  if (capacity < request)
    target = request;
  else if (request > 0 && request < capacity)
    target = std::max(request, inUse);
  return target == capacity ? -1 : target;
}

int resize_columns(QuorvModel* m, int32_t request) {
  const int32_t target = target_capacity(m->colCap, m->numCols, request);
  if (target < 0) return QVERR_OK;
  const int32_t n = m->numCols;
  const int64_t cap = target;
  const int32_t span = used_span(m);
  const bool fresh = m->colStart == nullptr;
  int rc = QVERR_OK;
  if (rc == QVERR_OK) rc = resize_array(&m->objCoef, fresh ? 0 : n, cap, 0.0);
  if (rc == QVERR_OK) rc = resize_array(&m->lower, fresh ? 0 : n, cap, 0.0);
  if (rc == QVERR_OK) rc = resize_array(&m->upper, fresh ? 0 : n, cap, MODEL_NUMBER_INFINITY);
  if (rc == QVERR_OK) rc = resize_array(&m->colStart, fresh ? 0 : n + 1, cap + 1, span);
  if (rc == QVERR_OK) rc = resize_array(&m->colLen, fresh ? 0 : n, cap, 0);
  if (rc == QVERR_OK && m->colTypes != nullptr) rc = resize_array(&m->colTypes, n, cap, 'C');
  if (rc == QVERR_OK && m->nlpColLen != nullptr) rc = resize_array(&m->nlpColLen, n, cap, 0);
  if (rc == QVERR_OK && m->nlpColStart != nullptr)
    rc = resize_array(&m->nlpColStart, n + 1, cap + 1, m->nlpColStart[n]);
  if (rc == QVERR_OK && m->colNames != nullptr)
    rc = resize_array(&m->colNames, n, cap, static_cast<char*>(nullptr));
  if (rc == QVERR_OK && m->qcWork != nullptr) {
    // Products, then marks, both by column: kept zero between uses.
    rc = resize_array(&m->qcWork, 0, 2 * cap, 0.0);
  }
  if (rc == QVERR_OK && m->coneMark != nullptr) rc = resize_array(&m->coneMark, n, cap, 0);
  // Arrays that shrank hold the target; ones that could not grow still hold
  // the old capacity.
  if (rc == QVERR_OK || target < m->colCap) m->colCap = target;
  return rc;
}

int resize_rows(QuorvModel* m, int32_t request) {
  const int32_t target = target_capacity(m->rowCap, m->numRows, request);
  if (target < 0) return QVERR_OK;
  const int32_t rows = m->numRows;
  const int64_t cap = target;
  int rc = QVERR_OK;
  if (rc == QVERR_OK) rc = resize_array(&m->rhs, m->rhs != nullptr ? rows : 0, cap + 1, 0.0);
  if (rc == QVERR_OK)
    rc = resize_array(&m->rowTypes, m->rowTypes != nullptr ? rows : 0, cap + 1, '\0');
  if (rc == QVERR_OK && m->nlpRowCount != nullptr) rc = resize_array(&m->nlpRowCount, rows, cap, 0);
  if (rc == QVERR_OK && m->rowNames != nullptr)
    rc = resize_array(&m->rowNames, rows, cap + 1, static_cast<char*>(nullptr));
  if (rc == QVERR_OK || target < m->rowCap) m->rowCap = target;
  return rc;
}

int resize_nonzeros(QuorvModel* m, int32_t request) {
  if (request < 0) return QVERR_OK;
  const int32_t used = used_span(m);
  int32_t target;
  if (m->nnzCap < request)
    target = request;
  else if (request > 0)
    target = std::max(request, used);
  else
    return QVERR_OK;
  const int64_t valid = m->rowIndex != nullptr ? std::min(m->nnzCap, target) + 1 : 0;
  int rc = resize_array(&m->rowIndex, valid, static_cast<int64_t>(target) + 1, 0);
  if (rc == QVERR_OK)
    rc = resize_array(&m->aValues, m->aValues != nullptr ? valid : 0,
                      static_cast<int64_t>(target) + 1, 0.0);
  if (rc == QVERR_OK || target < m->nnzCap) m->nnzCap = target;
  return rc;
}

int add_column_spaces(QuorvModel* m, const int32_t* extra) {
  const int32_t n = m->numCols;
  if (n <= 0) return QVERR_OK;
  if (extra == nullptr || m->colStart == nullptr || m->colLen == nullptr)
    return QVERR_NULL_POINTER;
  std::vector<int32_t> shortfall(static_cast<size_t>(n), 0);
  int64_t total = 0;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t room = m->colStart[j + 1] - m->colStart[j] - m->colLen[j];
    const int64_t s = static_cast<int64_t>(extra[j]) - room;
    if (extra[j] > 0 && s > 0) {
      shortfall[static_cast<size_t>(j)] = static_cast<int32_t>(s);
      total += s;
    }
  }
  if (total == 0) return QVERR_OK;
  const int64_t need = static_cast<int64_t>(used_span(m)) + total;
  if (need >= INT32_MAX) return QVERR_NO_MEMORY;
  const int32_t cap = std::max<int32_t>(m->nnzCap, static_cast<int32_t>(need));
  const int64_t valid = static_cast<int64_t>(std::min(m->nnzCap, cap)) + 1;
  if (resize_array(&m->rowIndex, m->rowIndex != nullptr ? valid : 0, int64_t{cap} + 1, 0) !=
          QVERR_OK ||
      resize_array(&m->aValues, m->aValues != nullptr ? valid : 0, int64_t{cap} + 1, 0.0) !=
          QVERR_OK)
    return QVERR_NO_MEMORY;
  m->nnzCap = cap;

  // From the last column to the first, each column moves right by the
  // shortfalls of the columns before it.
  int32_t offset = static_cast<int32_t>(total);
  m->colStart[n] += offset;
  for (int32_t j = n - 1; j >= 0; --j) {
    offset -= shortfall[static_cast<size_t>(j)];
    const int32_t from = m->colStart[j];
    if (offset > 0 && m->colLen[j] > 0) {
      std::memmove(m->rowIndex + from + offset, m->rowIndex + from,
                   sizeof(int32_t) * m->colLen[j]);
      std::memmove(m->aValues + from + offset, m->aValues + from, sizeof(double) * m->colLen[j]);
    }
    m->colStart[j] = from + offset;
  }
  if (m->cutPool != nullptr) m->cutPoolInSync = 0;
  return QVERR_OK;
}

// ---------------------------------------------------------------------------
// Right-hand sides, row types, column types and the objective

int modify_rhs(QuorvModel* m, int32_t count, const int32_t* rows, const double* values) {
  if (count <= 0) return QVERR_OK;
  if (m == nullptr || values == nullptr || rows == nullptr) return QVERR_NULL_POINTER;
  for (int32_t k = 0; k < count; ++k)
    if (rows[k] < 0 || rows[k] >= m->numRows) return QVERR_INDEX_RANGE;
  if (!model_all_finite(values, count)) return QVERR_INPUT_RANGE;

  advanced_drop_presolved_model(m);
  for (int32_t k = 0; k < count; ++k) m->rhs[rows[k]] = values[k];
  if (m->spxWork != nullptr && solver_hooks().simplex.followRhs(m, rows, values, count))
    release_solver_memory(m);
  m->loadState = QV_STATUS_LOADED;
  mark_solution(m, SolutionMarks{});
  mark_mip_unknown(m);
  return QVERR_OK;
}

int modify_constraint_type(QuorvModel* m, int32_t count, const int32_t* rows, const char* types) {
  if (count <= 0) return QVERR_OK;
  if (m == nullptr || types == nullptr || rows == nullptr) return QVERR_NULL_POINTER;
  for (int32_t k = 0; k < count; ++k) {
    if (rows[k] < 0 || rows[k] >= m->numRows) return QVERR_INDEX_RANGE;
    if (!is_row_type(types[k])) return QVERR_PARAM_RANGE;
  }
  if (m->rowTypes == nullptr) return QVERR_INTERNAL;

  // The type each entry changes: a row listed again finds the type its
  // earlier entry gave it.
  std::vector<char> before(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = rows[k];
    before[static_cast<size_t>(k)] = m->rowTypes[i];
    m->rowTypes[i] = types[k];
  }
  if (instructions_follow(m)) solver_hooks().instructions.followRowTypes(m, rows, types, count);
  if (m->spxWork != nullptr &&
      solver_hooks().simplex.followRowTypes(m, rows, before.data(), types, count))
    release_solver_memory(m);

  m->loadState = QV_STATUS_LOADED;
  SolutionMarks marks;
  marks.primal = QV_STATUS_LOADED;
  marks.method = false;
  mark_solution(m, marks);
  advanced_drop_presolved_model(m);
  mark_mip_unknown(m);
  return QVERR_OK;
}

int modify_variable_type(QuorvModel* m, int32_t count, const int32_t* cols, const char* types) {
  if (count <= 0) return QVERR_OK;
  if (m == nullptr || cols == nullptr || types == nullptr) return QVERR_NULL_POINTER;
  // Binary columns get bounds within [0, 1] unless the branch-and-bound
  // runs on the model (its bounds are the search's).
  const bool bounds = !mip_active(m) && m->lower != nullptr && m->upper != nullptr;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t j = cols[k];
    if (j < 0 || j >= m->numCols) return QVERR_INDEX_RANGE;
    if (!is_col_type(types[k])) return QVERR_PARAM_RANGE;
    if (types[k] != 'B' || !bounds) continue;
    if (m->upper[j] < 1.0 || m->lower[j] > 0.0) return QVERR_INPUT_RANGE;
    // The bound calls refuse a semicontinuous column: refused here, before
    // anything changed.
    if ((m->upper[j] > 1.0 || m->lower[j] < 0.0) && m->scLoading == 0 && is_semicontinuous(m, j))
      return QVERR_INPUT_RANGE;
  }

  if (m->colTypes == nullptr) {
    const int64_t size = std::max(m->numCols, m->colCap);
    if (mem_calloc_bytes(&m->colTypes, std::max<int64_t>(size, 1), "modify", __LINE__) !=
        QVERR_OK)
      return QVERR_NO_MEMORY;
    if (size > 0) std::memset(m->colTypes, 'C', static_cast<size_t>(size));
  }
  int32_t changes = 0;
  for (int32_t k = 0; k < count; ++k) {
    int32_t j = cols[k];
    if (types[k] == 'B' && bounds) {
      if (m->upper[j] > 1.0) {
        const double one = 1.0;
        const int rc = modify_set_upper_bounds(m, &j, 1, &one);
        if (rc != QVERR_OK) return rc;
      }
      if (m->lower[j] < 0.0) {
        const double zero = 0.0;
        const int rc = modify_set_lower_bounds(m, &j, 1, &zero);
        if (rc != QVERR_OK) return rc;
      }
    }
    if (m->colTypes[j] != types[k]) {
      m->colTypes[j] = types[k];
      ++changes;
    }
  }
  if (changes > 0) {
    advanced_drop_presolved_model(m);
    release_mip_solution(m);
  }
  return QVERR_OK;
}

int modify_objective(QuorvModel* m, int32_t count, const int32_t* cols, const double* values) {
  if (m == nullptr || values == nullptr) return QVERR_NULL_POINTER;
  if (count > 0 && cols == nullptr) return QVERR_NULL_POINTER;
  for (int32_t k = 0; k < count; ++k)
    if (cols[k] < 0 || cols[k] >= m->numCols) return QVERR_INDEX_RANGE;
  if (!model_all_finite(values, count)) return QVERR_INPUT_RANGE;

  m->loadState = QV_STATUS_LOADED;
  for (int32_t k = 0; k < count; ++k) m->objCoef[cols[k]] = values[k];
  if (count > 0 && m->spxWork != nullptr &&
      solver_hooks().simplex.followObjective(m, cols, values, count))
    release_solver_memory(m);

  SolutionMarks marks;
  marks.model = QV_STATUS_UNKNOWN;
  marks.modelKeepsUnloaded = true;
  mark_solution(m, marks);
  if (count > 0) advanced_drop_presolved_model(m);
  release_mip_solution(m);
  return QVERR_OK;
}

bool primal_objective_held(int32_t status) {
  return status == QV_STATUS_GLOBAL_OPTIMUM || status == QV_STATUS_OPTIMUM || status == 7 ||
         status == QV_STATUS_LOCAL_OPTIMUM || status == QV_STATUS_UNKNOWN;
}

bool mip_objective_held(int32_t status) {
  return status == QV_STATUS_GLOBAL_OPTIMUM || status == QV_STATUS_OPTIMUM ||
         status == QV_STATUS_FEASIBLE || status == QV_STATUS_LOCAL_OPTIMUM;
}

int modify_obj_constant(QuorvModel* m, double value) {
  if (!std::isfinite(value)) return QVERR_INPUT_RANGE;
  const double shift = value - m->objConst;
  if (LpSolution* sol = m->sol; sol != nullptr && primal_objective_held(sol->primalStatus)) {
    sol->pobj += shift;
    // The dual objective counts the same constant.
    sol->dobj += shift;
  }
  if (MipSolution* mip = m->mipsol;
      mip != nullptr && !mip_active(m) && mip_objective_held(mip->MIPstatus)) {
    mip->MIPobjval += shift;
    // The bound moves with the objective, so that the gap stays what it was.
    mip->bestbound += shift;
  }
  m->objConst = value;
  release_solver_memory(m);
  return QVERR_OK;
}

// ---------------------------------------------------------------------------
// Cones, sets and semicontinuous columns

// The words of the solution after a change of cones, sets or semicontinuous
// columns: the basis stays as it is.
void mark_structure_change(QuorvModel* m) {
  m->loadState = QV_STATUS_LOADED;
  SolutionMarks marks;
  marks.basic = false;
  mark_solution(m, marks);
  advanced_drop_presolved_model(m);
}

int modify_cone(QuorvModel* m, char type, int32_t cone, int32_t count, const int32_t* members) {
  // 1.
  if (cone < 0 || cone >= m->numCones) return QVERR_COLUMN_INDEX;
  if (type != CONE_QUADRATIC && type != CONE_ROTATED) return QVERR_CONSTRAINT_TYPE;
  if (count < (type == CONE_ROTATED ? 2 : 1)) return QVERR_COLUMN_NNZ;
  if (members == nullptr) return QVERR_NULL_POINTER;
  if (m->coneStart == nullptr || m->coneLen == nullptr || m->coneTypes == nullptr)
    return QVERR_INTERNAL;
  if (m->coneMark == nullptr) {
    // Marks of the members of every cone, made when the model has none.
    if (mem_calloc(&m->coneMark, std::max(column_room(m), 1)) != QVERR_OK) return QVERR_NO_MEMORY;
    for (int32_t k = 0; k < m->numCones; ++k)
      for (int32_t p = 0; p < m->coneLen[k]; ++p) m->coneMark[m->coneCols[m->coneStart[k] + p]] = 1;
  }

  // 2. The old members give up their marks while the new ones are checked;
  // a member outside the columns, in another cone or listed twice is
  // refused and the old marks come back.
  const int32_t start = m->coneStart[cone];
  const int32_t oldLen = m->coneLen[cone];
  for (int32_t p = 0; p < oldLen; ++p) m->coneMark[m->coneCols[start + p]] = 0;
  int32_t checked = 0;
  bool ok = true;
  for (; checked < count; ++checked) {
    const int32_t c = members[checked];
    if (c < 0 || c >= m->numCols || m->coneMark[c] != 0) {
      ok = false;
      break;
    }
    m->coneMark[c] = 1;
  }
  for (int32_t p = 0; p < checked; ++p) m->coneMark[members[p]] = 0;
  auto restore_old = [&] {
    for (int32_t p = 0; p < oldLen; ++p) m->coneMark[m->coneCols[start + p]] = 1;
  };
  if (!ok) {
    restore_old();
    return QVERR_COLUMN_INDEX;
  }

  // 3. A cone that outgrows its slot moves the later cones right.
  const int32_t slot = m->coneStart[cone + 1] - start;
  if (count > slot) {
    const int32_t growth = count - slot;
    const int32_t used = m->coneStart[m->numCones];
    if (m->coneNnzCap - used < growth) {
      const int64_t cap = static_cast<int64_t>(count) + m->coneNnzCap + CONE_MEMBER_SLACK;
      if (cap >= INT32_MAX || mem_realloc(&m->coneCols, cap) != QVERR_OK) {
        restore_old();
        return QVERR_NO_MEMORY;
      }
      m->coneNnzCap = static_cast<int32_t>(cap);
    }
    const int32_t from = m->coneStart[cone + 1];
    if (used > from)
      std::memmove(m->coneCols + from + growth, m->coneCols + from,
                   sizeof(int32_t) * (used - from));
    for (int32_t k = cone + 1; k <= m->numCones; ++k) m->coneStart[k] += growth;
  }

  // 4.
  m->numConeNonzeros += count - oldLen;
  m->coneLen[cone] = count;
  std::memcpy(m->coneCols + start, members, sizeof(int32_t) * count);
  m->coneTypes[cone] = type;
  for (int32_t p = 0; p < count; ++p) m->coneMark[members[p]] = 1;

  mark_structure_change(m);
  mark_mip_unknown(m);
  query_free_cone_name_hash(m);
  return QVERR_OK;
}

// colScratch holds 3 x numCols zeroed entries; its middle third marks
// columns.
int ensure_col_scratch(QuorvModel* m) {
  const int64_t need = 3 * static_cast<int64_t>(m->numCols);
  if (m->colScratch != nullptr && m->colScratchCap >= need) return QVERR_OK;
  int32_t* fresh = nullptr;
  if (mem_calloc(&fresh, std::max<int64_t>(need, 1)) != QVERR_OK) return QVERR_NO_MEMORY;
  mem_free(m->colScratch);
  m->colScratch = fresh;
  m->colScratchCap = static_cast<int32_t>(need);
  return QVERR_OK;
}

int check_set_members(QuorvModel* m, int32_t count, const int32_t* members) {
  int32_t* mark = m->colScratch + m->numCols;
  int rc = QVERR_OK;
  int32_t marked = 0;
  for (; marked < count; ++marked) {
    const int32_t c = members[marked];
    if (c < 0 || c >= m->numCols) {
      rc = QVERR_COLUMN_INDEX;
      break;
    }
    if (mark[c] != 0) {
      rc = QVERR_DUPLICATE_INDEX;
      break;
    }
    mark[c] = 1;
  }
  for (int32_t p = 0; p < marked; ++p) mark[members[p]] = 0;
  return rc;
}

int modify_set(QuorvModel* m, char type, int32_t set, int32_t count, const int32_t* members) {
  // 1.
  if (set < 0 || set >= m->numSets) return QVERR_COLUMN_INDEX;
  int32_t minimum;
  switch (type) {
    case SET_SOS1:
    case SET_SOS3:
      minimum = 1;
      break;
    case SET_SOS2:
      minimum = 2;
      break;
    case SET_CARDINALITY:
      minimum = 0;
      break;
    default:
      return QVERR_CONSTRAINT_TYPE;
  }
  if (count < minimum || count < 0) return QVERR_COLUMN_NNZ;
  if (count > 0 && members == nullptr) return QVERR_NULL_POINTER;
  if (m->setStart == nullptr || m->setLen == nullptr || m->setTypes == nullptr)
    return QVERR_INTERNAL;

  // 2.
  if (ensure_col_scratch(m) != QVERR_OK) return QVERR_NO_MEMORY;
  int rc = check_set_members(m, count, members);
  if (rc != QVERR_OK) return rc;

  // 3.
  const int32_t start = m->setStart[set];
  const int32_t oldLen = m->setLen[set];
  const int32_t slot = m->setStart[set + 1] - start;
  if (count > slot) {
    const int32_t growth = count - slot;
    const int32_t used = m->setStart[m->numSets];
    if (m->setNnzCap - used < growth) {
      const int64_t cap = static_cast<int64_t>(count) + m->setNnzCap + m->setNnzCap / 10 +
                          SET_MEMBER_SLACK;
      if (cap >= INT32_MAX || mem_realloc(&m->setCols, cap) != QVERR_OK) return QVERR_NO_MEMORY;
      m->setNnzCap = static_cast<int32_t>(cap);
    }
    const int32_t from = m->setStart[set + 1];
    if (used > from)
      std::memmove(m->setCols + from + growth, m->setCols + from,
                   sizeof(int32_t) * (used - from));
    for (int32_t k = set + 1; k <= m->numSets; ++k) m->setStart[k] += growth;
  }

  // 4.
  m->numSetNonzeros += count - oldLen;
  m->setLen[set] = count;
  if (count > 0) std::memcpy(m->setCols + start, members, sizeof(int32_t) * count);
  m->setTypes[set] = type;

  mark_structure_change(m);
  release_mip_solution(m);
  return QVERR_OK;
}

int modify_semicont(QuorvModel* m, int32_t count, const int32_t* cols, const double* lower,
                    const double* upper) {
  // 1.
  if (count <= 0) return QVERR_OK;
  if (m->numSemiCont <= 0 || m->scMark == nullptr || m->scCols == nullptr ||
      m->scLower == nullptr)
    return QVERR_COLUMN_INDEX;
  if (cols == nullptr || lower == nullptr || upper == nullptr) return QVERR_NULL_POINTER;

  // 2. A column listed twice is new only at its first listing.
  std::vector<int32_t> fresh;  // new semicontinuous columns, in call order
  std::vector<char> listed(static_cast<size_t>(m->numCols), 0);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t j = cols[k];
    if (j < 0 || j >= m->numCols) return QVERR_COLUMN_INDEX;
    if (!(lower[k] >= 0.0)) return QVERR_INPUT_RANGE;
    if (m->scMark[j] != 0 || listed[static_cast<size_t>(j)] != 0) continue;
    if (m->lower[j] != 0.0 || m->upper[j] < stored_upper(upper[k])) return QVERR_INPUT_RANGE;
    listed[static_cast<size_t>(j)] = 1;
    fresh.push_back(j);
  }

  // 3.
  const int32_t added = static_cast<int32_t>(fresh.size());
  const int64_t total = static_cast<int64_t>(m->numSemiCont) + added;
  if (total > m->semiContCap) {
    if (mem_realloc(&m->scCols, total) != QVERR_OK || mem_realloc(&m->scLower, total) != QVERR_OK)
      return QVERR_NO_MEMORY;
    m->semiContCap = static_cast<int32_t>(total);
  }
  for (int32_t j : fresh) {
    const int32_t at = m->numSemiCont++;
    m->scCols[at] = j;
    m->scLower[at] = 0.0;
    m->scMark[j] = at + 1;
  }
  for (int32_t k = 0; k < count; ++k) m->scLower[m->scMark[cols[k]] - 1] = stored_lower(lower[k]);

  // 4. The upper values become the columns' upper bounds.
  const int32_t keptLoading = m->scLoading;
  m->scLoading = 1;
  const int rc = modify_set_upper_bounds(m, cols, count, upper);
  m->scLoading = keptLoading;
  if (rc != QVERR_OK) return rc;

  // 5.
  mark_structure_change(m);
  release_mip_solution(m);
  return QVERR_OK;
}

}  // namespace

// ---------------------------------------------------------------------------
// Internal entry points

int modify_set_column_coefs(QuorvModel* model, int32_t numRows, int32_t column,
                            const int32_t* rows, const double* values) {
  return api_guarded([&] { return set_column_coefs(model, numRows, column, rows, values); });
}

int modify_set_upper_bounds(QuorvModel* model, const int32_t* columns, int32_t count,
                            const double* values) {
  return api_guarded([&] { return set_bounds(model, BoundSide::kUpper, columns, count, values); });
}

int modify_set_lower_bounds(QuorvModel* model, const int32_t* columns, int32_t count,
                            const double* values) {
  return api_guarded([&] { return set_bounds(model, BoundSide::kLower, columns, count, values); });
}

int modify_set_alloc_sizes(QuorvModel* model, int32_t columns, int32_t rows, int32_t nonzeros) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] {
    int rc = resize_columns(model, columns);
    if (rc == QVERR_OK) rc = resize_rows(model, rows);
    if (rc == QVERR_OK) rc = resize_nonzeros(model, nonzeros);
    return rc;
  });
}

int modify_add_column_spaces(QuorvModel* model, const int32_t* extra) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] { return add_column_spaces(model, extra); });
}

// ---------------------------------------------------------------------------
// Exports

extern "C" {

QV_API int QVmodifyAij(QuorvModel* pModel, int iCon, int iVar, double dAij) {
  const int32_t row = iCon;
  return modify_set_column_coefs(pModel, 1, iVar, &row, &dAij);
}

QV_API int QVmodifyAj(QuorvModel* pModel, int iVar, int nCons, const int* paiCons,
                      const double* padAj) {
  return modify_set_column_coefs(pModel, nCons, iVar, paiCons, padAj);
}

QV_API int QVmodifyRHS(QuorvModel* pModel, int nCons, const int* paiCons, const double* padB) {
  return api_guarded([&] { return modify_rhs(pModel, nCons, paiCons, padB); });
}

QV_API int QVmodifyConstraintType(QuorvModel* pModel, int nCons, const int* paiCons,
                                  const char* pachConTypes) {
  return api_guarded([&] { return modify_constraint_type(pModel, nCons, paiCons, pachConTypes); });
}

QV_API int QVmodifyVariableType(QuorvModel* pModel, int nVars, const int* paiVars,
                                const char* pachVarTypes) {
  return api_guarded([&] { return modify_variable_type(pModel, nVars, paiVars, pachVarTypes); });
}

QV_API int QVmodifyUpperBounds(QuorvModel* pModel, int nVars, const int* paiVars,
                               const double* padU) {
  return modify_set_upper_bounds(pModel, paiVars, nVars, padU);
}

QV_API int QVmodifyLowerBounds(QuorvModel* pModel, int nVars, const int* paiVars,
                               const double* padL) {
  return modify_set_lower_bounds(pModel, paiVars, nVars, padL);
}

QV_API int QVmodifyObjective(QuorvModel* pModel, int nVars, const int* paiVars,
                             const double* padC) {
  return api_guarded([&] { return modify_objective(pModel, nVars, paiVars, padC); });
}

QV_API int QVmodifyObjConstant(QuorvModel* pModel, double dObjConst) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] { return modify_obj_constant(pModel, dObjConst); });
}

QV_API int QVmodifyCone(QuorvModel* pModel, char cConeType, int iCone, int nConeNnz,
                        const int* paiConeCols) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] { return modify_cone(pModel, cConeType, iCone, nConeNnz, paiConeCols); });
}

QV_API int QVmodifySET(QuorvModel* pModel, char cSETtype, int iSET, int nSETnnz,
                       const int* paiSETcols) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] { return modify_set(pModel, cSETtype, iSET, nSETnnz, paiSETcols); });
}

QV_API int QVmodifySemiContVars(QuorvModel* pModel, int nSC, const int* paiVars,
                                const double* padL, const double* padU) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] { return modify_semicont(pModel, nSC, paiVars, padL, padU); });
}

QV_API int QVsetProbAllocSizes(QuorvModel* pModel, int nVarsAlloc, int nConsAlloc,
                               int nAnnzAlloc) {
  return modify_set_alloc_sizes(pModel, nVarsAlloc, nConsAlloc, nAnnzAlloc);
}

QV_API int QVaddEmptySpacesAcolumns(QuorvModel* pModel, const int* panAddSpaces) {
  return modify_add_column_spaces(pModel, panAddSpaces);
}

}  // extern "C"
