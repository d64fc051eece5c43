// Removing rows, columns, cones, sets, semicontinuous marks and quadratic
// terms from a loaded model, and renumbering what remains.
//
// Each call builds a map over the old indices (-1 for a deleted item, else
// its new index) and moves every surviving item down in order, so that the
// k-th survivor gets index k. The row deletion refuses bad or repeated rows
// before it changes anything; the other calls skip them.
#include "delete_parts.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "add_parts.h"
#include "advanced.h"
#include "clib/base/gop_params.h"
#include "clib/base/mem_arrays.h"
#include "clib/base/spx_params.h"
#include "mem.h"
#include "model.h"
#include "query_release.h"
#include "qverr.h"
#include "clib/base/api_guard.h"
#include "clib/base/solver_hooks.h"

namespace {

constexpr char CONE_QUADRATIC = 'Q';
constexpr char CONE_ROTATED = 'R';

// The type is stored as a small integer in a char, not as a digit: a type-1 set holds the value 1,
// not '1'. The cone types above are letters.
constexpr char SET_SOS1 = 1;
constexpr char SET_SOS2 = 2;
constexpr char SET_SOS3 = 3;
constexpr char SET_CARDINALITY = 4;

// A set that falls below the members its type needs is deleted whole: a
// type-2 set needs 2, a type-1 set 1, types 3 and 4 at least one left. (A
// two-member type-1 set that loses one member keeps the other.)
constexpr int32_t SOS1_KEEPS_FROM = 1;
constexpr int32_t SOS2_KEEPS_FROM = 2;

// Read by release_mip_solution and by the row deletion, which leave the stored MIP solution as it
// is while this flag is set.
bool mip_active(const QuorvModel* m) { return m->LPPam != nullptr && m->LPPam->mipActive != 0; }

bool has_quadratic(const QuorvModel* m) { return m->numQcNonzeros > 0; }
bool has_nonlinear(const QuorvModel* m) {
  return m->numNlpNonzeros > 0 || m->numNlpObjNonzeros > 0;
}
// Both arrays must be present. The answer also decides who owns numNlpCols: with these arrays
// recount_nlp_columns sets it, without them recount_qc_columns does.
bool has_nlp_arrays(const QuorvModel* m) {
  return m->nlpColStart != nullptr && m->nlpColLen != nullptr;
}

// Whether the hooks that renumber the instruction lists are called. In the column deletion it also
// decides whether nonlinear columns are protected from deletion, so a model with reformCopy set
// can lose such columns.
bool instructions_follow(const QuorvModel* m) {
  return m->instrLoaded != 0 && m->instr != nullptr &&
         !(m->GOPPam != nullptr && m->GOPPam->reformCopy != 0);
}

// The length over which the per-column marks coneMark and scMark are cleared. Both arrays must
// therefore be allocated for at least this many columns.
int32_t column_room(const QuorvModel* m) { return std::max(m->colCap, m->numCols); }

// A record whose search is still running is left alone, since the search is still using it.
void release_analysis_results(QuorvModel* m) {
  if (m->iisResult != nullptr && m->iisResult->searchRunning == 0)
    model_free_iis_record(&m->iisResult);
  if (m->iusResult != nullptr && m->iusResult->searchRunning == 0)
    model_free_ius_record(&m->iusResult);
}

// The LP solution no longer describes the model: model status as given,
// primal status 12 unless 13, method 0.
void mark_solution(QuorvModel* m, int32_t modelStatus) {
  LpSolution* sol = m->sol;
  if (sol == nullptr) return;
  // Passing QV_STATUS_UNKNOWN leaves a model status of UNLOADED in place, so a solution that was
  // not there does not turn into an unknown one. Another status, such as the LOADED that the row
  // deletion passes, is written without that test.
  if (modelStatus != QV_STATUS_UNKNOWN || sol->model_status != QV_STATUS_UNLOADED)
    sol->model_status = modelStatus;
  if (sol->primalStatus != QV_STATUS_UNLOADED) sol->primalStatus = QV_STATUS_UNKNOWN;
  sol->method = 0;
}

void release_mip_solution(QuorvModel* m) {
  if (!mip_active(m)) model_free_mip_solution(m);
}

// Numbers the survivors of a map whose deleted entries are -1 and others 0;
// returns their count.
int32_t number_survivors(std::vector<int32_t>* map) {
  // With a map of {0, -1, 0, 0} the result is {0, -1, 1, 2} and the count 3. A new index is at
  // most the old one, which is what lets the callers move items down in place in a single forward
  // pass.
  int32_t next = 0;
  for (int32_t& v : *map)
    if (v >= 0) v = next++;
  return next;
}

// The names of the survivors, in order, gathered before the pool changes.
std::vector<const char*> surviving_names(char* const* names, const std::vector<int32_t>& map) {
  // The list holds pointers to the existing names, not copies, so it has to be used while the old
  // name text is still allocated.
  std::vector<const char*> kept;
  for (size_t i = 0; i < map.size(); ++i)
    if (map[i] >= 0) kept.push_back(names[i]);
  return kept;
}

// ---------------------------------------------------------------------------
// Quadratic store

// Distinct columns of the quadratic terms; what a quadratic model reports
// as its nonlinear columns.
void recount_qc_columns(QuorvModel* m) {
  // With nonlinear arrays present the count belongs to recount_nlp_columns and must not be
  // overwritten here.
  if (has_nlp_arrays(m)) return;
  if (m->numQcRows <= 0 || m->numQcNonzeros <= 0) {
    m->numNlpCols = 0;
    return;
  }
  // The marks make a column count once however often it occurs: the terms (0,0) and (0,2) give 2
  // distinct columns. The bound is m->numCols, so after a column deletion this may run only once
  // numCols has its new value.
  std::vector<char> seen(static_cast<size_t>(std::max(m->numCols, 0)), 0);
  int32_t distinct = 0;
  for (int32_t k = 0; k < m->numQcRows; ++k) {
    const int32_t s = m->qcRowStart[k];
    for (int32_t t = 0; t < m->qcRowLen[k]; ++t) {
      for (int32_t c : {m->qcCol1[s + t], m->qcCol2[s + t]}) {
        if (c < 0 || c >= m->numCols || seen[c]) continue;
        seen[c] = 1;
        ++distinct;
      }
    }
  }
  m->numNlpCols = distinct;
}

// Columns with a nonlinear row entry or a nonlinear objective entry.
void recount_nlp_columns(QuorvModel* m) {
  // Reads nlpColLen without a null test, so callers must have checked has_nlp_arrays first. A
  // column that is nonlinear both in a row and in the objective is flagged twice but counted once.
  const int32_t n = std::max(m->numCols, 0);
  std::vector<char> nonlinear(static_cast<size_t>(n), 0);
  for (int32_t j = 0; j < n; ++j) nonlinear[j] = m->nlpColLen[j] > 0;
  if (m->nlpObjCols != nullptr)
    for (int32_t k = 0; k < m->numNlpObjNonzeros; ++k)
      if (m->nlpObjCols[k] >= 0 && m->nlpObjCols[k] < n) nonlinear[m->nlpObjCols[k]] = 1;
  m->numNlpCols = static_cast<int32_t>(std::count(nonlinear.begin(), nonlinear.end(), 1));
}

// The counters are cleared together with the arrays, because loops over the quadratic rows are
// bounded by numQcRows.
void release_qc_store(QuorvModel* m) {
  query_free_qc_data(m);
  m->numQcRows = 0;
  m->numQcNonzeros = 0;
  m->qcStoreDirty = 0;
  m->qcCursor = 0;
  m->qcConeRows = 0;
}

// Packs the quadratic rows after some lost terms (their lengths already
// cut): rows without terms go, and with no term left the store goes.
void pack_qc_store(QuorvModel* m) {
  // Both callers shorten qcRowLen but do not touch numQcNonzeros, so the test for an empty store
  // below depends on the count that the compaction leaves behind.
  model_compact_qc_store(m);
  m->qcCursor = 0;
  if (m->numQcNonzeros == 0) release_qc_store(m);
}

// ---------------------------------------------------------------------------
// Rows

int delete_constraints(QuorvModel* m, int32_t count, const int32_t* rows) {
  const int32_t oldRows = m->numRows;
  // A model without rows accepts the call as it is, before the list is looked at.
  if (oldRows <= 0) return QVERR_OK;
  if (rows == nullptr) return QVERR_NULL_POINTER;
  // While the list is checked the map doubles as the duplicate detector: an entry that is already
  // -1 means that the row was listed before. An early return here leaves the model untouched
  // because so far only local data was written.
  std::vector<int32_t> map(static_cast<size_t>(oldRows), 0);
  // Rows below the smallest deleted one keep their numbers. The quadratic step further down uses
  // this to skip work.
  int32_t smallest = oldRows;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t r = rows[k];
    if (r < 0 || r >= oldRows) return QVERR_INDEX_RANGE;
    if (map[r] < 0) return QVERR_DUPLICATE_INDEX;
    map[r] = -1;
    smallest = std::min(smallest, r);
  }
  const int32_t newRows = number_survivors(&map);

  // The name pool is rebuilt first: when it cannot be, nothing has changed.
  if (m->rowNames != nullptr &&
      addparts_rebuild_names(&m->rowNames, &m->rowNameText, surviving_names(m->rowNames, map),
                             static_cast<int64_t>(std::max(m->rowCap, newRows)) + 1) != QVERR_OK)
    return QVERR_NO_MEMORY;

  mem_pack_by_map(m->rhs, map, oldRows);
  mem_pack_by_map(m->rowTypes, map, oldRows);
  mem_pack_by_map(m->nlpRowCount, map, oldRows);
  mem_pack_by_map(m->rowRanges, map, oldRows);
  if (m->gradRowFlags != nullptr && m->gradRowFlagCount > 0) {
    // Entry 0 is the objective's; row i's is entry i + 1.
    int32_t flags = 1;
    // The shift by one applies to both sides of the copy. With 3 rows, 4 flags and row 1 deleted,
    // row 0 keeps entry 1, row 2 moves from entry 3 to entry 2, and the new count is 3. Flags may
    // cover fewer rows than the model has, hence the second loop bound.
    for (int32_t i = 0; i < oldRows && i + 1 < m->gradRowFlagCount; ++i) {
      if (map[i] < 0) continue;
      m->gradRowFlags[map[i] + 1] = m->gradRowFlags[i + 1];
      flags = map[i] + 2;
    }
    m->gradRowFlagCount = flags;
  }

  // Quadratic rows behind the first deleted row: deleted rows lose their
  // terms, the others take their new numbers.
  if (m->numQcRows > 0 && m->qcRowIndex != nullptr && m->qcRowIndex[m->numQcRows - 1] >= smallest) {
    // The condition above looks at the last quadratic row alone, which relies on qcRowIndex being
    // in ascending order. If the last one lies before the first deleted row, no quadratic row
    // changes its number.
    for (int32_t k = 0; k < m->numQcRows; ++k) {
      const int32_t row = m->qcRowIndex[k];
      // This also passes over the objective's terms, which are filed under row -1 and are not
      // renumbered.
      if (row < 0 || row >= oldRows) continue;
      if (map[row] < 0) {
        // Length 0 marks the row for removal; pack_qc_store below takes it out.
        m->qcRowLen[k] = 0;
        continue;
      }
      // The row number is held twice, once per quadratic row and once per term, and both copies
      // have to change together.
      m->qcRowIndex[k] = map[row];
      const int32_t s = m->qcRowStart[k];
      for (int32_t t = 0; t < m->qcRowLen[k]; ++t) m->qcRow[s + t] = map[row];
    }
    pack_qc_store(m);
    recount_qc_columns(m);
  }

  // Each column drops its entries in deleted rows and keeps the others in
  // order; the freed slots become spare room. The column's nonlinear
  // positions follow the packing.
  const bool nlp = has_nlp_arrays(m) && m->nlpPos != nullptr;
  // For the current column, the new offset of each old entry, or -1 when the entry is dropped.
  // Offsets count from the column's start, as those in nlpPos do. A column with rows 2, 5, 7 that
  // loses row 5 gives {0, -1, 1}.
  std::vector<int32_t> newPos;
  int64_t removed = 0;
  int32_t nlpAt = 0;
  for (int32_t j = 0; j < m->numCols; ++j) {
    const int32_t begin = m->colStart[j];
    const int32_t len = m->colLen[j];
    const bool nlpColumn = nlp && m->nlpColLen[j] > 0;
    if (nlpColumn) newPos.assign(static_cast<size_t>(len), -1);
    int32_t write = begin;
    for (int32_t p = 0; p < len; ++p) {
      const int32_t r = m->rowIndex[begin + p];
      // An index at or above the old row count is passed through unchanged, since the map has no
      // entry for it.
      const int32_t to = r >= 0 && r < oldRows ? map[r] : r;
      if (to < 0) continue;
      if (nlpColumn) newPos[p] = write - begin;
      m->rowIndex[write] = to;
      m->aValues[write] = m->aValues[begin + p];
      ++write;
    }
    removed += len - (write - begin);
    m->colLen[j] = write - begin;
    if (nlp) {
      // The old start is saved before it is overwritten. Unlike the matrix columns, which stay at
      // their starts, the nonlinear positions are packed back to back over all columns, so the
      // write cursor must not overtake the columns still to be read.
      const int32_t from = m->nlpColStart[j];
      const int32_t entries = m->nlpColLen[j];
      m->nlpColStart[j] = nlpAt;
      for (int32_t t = 0; t < entries; ++t) {
        const int32_t pos = m->nlpPos[from + t];
        // With newPos {0, -1, 1} the old positions {1, 2} shrink to {1}: the first belonged to the
        // deleted row, the second moved down by one.
        if (pos >= 0 && pos < len && newPos[pos] >= 0) m->nlpPos[nlpAt++] = newPos[pos];
      }
      m->nlpColLen[j] = nlpAt - m->nlpColStart[j];
    }
  }
  m->nnz -= static_cast<int32_t>(removed);
  if (nlp) {
    // The slot after the last column holds the end of the positions, so it has to follow the
    // packing too.
    m->nlpColStart[m->numCols] = nlpAt;
    m->numNlpNonzeros = nlpAt;
    // The objective counts as one nonlinear row when it has nonlinear entries. The row counts were
    // packed above, so the loop runs over the new numbering: an objective entry plus row counts
    // {0, 3, 0, 1} gives 3.
    int32_t nlpRows = m->numNlpObjNonzeros > 0 ? 1 : 0;
    if (m->nlpRowCount != nullptr)
      for (int32_t i = 0; i < newRows; ++i)
        if (m->nlpRowCount[i] != 0) ++nlpRows;
    m->numNlpRows = nlpRows;
    recount_nlp_columns(m);
  }
  // The cut entries are parked in the columns' spare room, and shortening a column moves the place
  // where that room begins. The pool is marked out of step so that the stored entries are not
  // taken as current.
  if (removed > 0 && m->cutPool != nullptr) m->cutPoolInSync = 0;

  m->numRows = newRows;
  QVfreeSolverMemory(m);
  // A failing hook does not stop the routine. The rows are renumbered by then, so the solution
  // arrays and caches must still be brought into line; the code is returned at the end.
  int rc = QVERR_OK;
  if (instructions_follow(m))
    rc = solver_hooks().instructions.followDeletedRows(m, map, newRows);

  if (LpSolution* sol = m->sol; sol != nullptr) {
    // The kept basis stays a basis when every deleted row had its slack
    // basic.
    bool nonbasicDeleted = false;
    // A negative status means nonbasic. A basis needs as many basic variables as rows: 3 rows with
    // 3 basic variables lose one of each when the deleted row's slack is basic, but a nonbasic
    // slack would leave 3 basic variables for 2 rows.
    if (sol->rowBasis != nullptr)
      for (int32_t i = 0; i < oldRows && i < sol->rowCap; ++i)
        if (map[i] < 0 && sol->rowBasis[i] < 0) nonbasicDeleted = true;
    // The solution arrays are sized by rowCap and may cover fewer rows than the model, so packing
    // stops at the smaller number.
    const int64_t held = std::min<int64_t>(oldRows, sol->rowCap);
    mem_pack_by_map(sol->rowBasis, map, held);
    mem_pack_by_map(sol->slacks, map, held);
    mem_pack_by_map(sol->duals, map, held);
    mem_pack_by_map(sol->ipmSlacks, map, held);
    mem_pack_by_map(sol->ipmDuals, map, held);
    sol->rowsHeld = newRows;
    mark_solution(m, QV_STATUS_LOADED);
    if (sol->basicStatus == QV_STATUS_LOADED || sol->basicStatus == QV_STATUS_OPTIMUM) {
      // A kept basis is a starting point, no longer an optimal one, so OPTIMUM falls back to
      // LOADED. If the basis is broken, both the basic and the interior point status drop to
      // UNLOADED.
      sol->basicStatus = QV_STATUS_LOADED;
      if (nonbasicDeleted) {
        sol->basicStatus = QV_STATUS_UNLOADED;
        sol->ipmStatus = QV_STATUS_UNLOADED;
      }
    }
  }

  advanced_drop_matrix_caches(m);
  if (count > 0 && !mip_active(m) && m->mipsol != nullptr &&
      (m->mipsol->MIPstatus == QV_STATUS_GLOBAL_OPTIMUM ||
       m->mipsol->MIPstatus == QV_STATUS_OPTIMUM))
    // The incumbent stays feasible; its optimality is no longer proven.
    m->mipsol->MIPstatus = QV_STATUS_FEASIBLE;
  advanced_drop_presolved_model(m);
  advanced_drop_row_index(m);
  model_free_block_structure(&m->blocks);
  release_analysis_results(m);
  return rc;
}

// ---------------------------------------------------------------------------
// Columns

// Cones of the column deletion: a 'Q' cone without its first member or an
// 'R' cone without one of its first two is deleted whole; the others lose
// their deleted members. Then the column marks are rebuilt.
int delete_cone_columns(QuorvModel* m, const std::vector<int32_t>& map, int32_t newCols) {
  if (m->numCones <= 0 || m->coneTypes == nullptr || m->coneStart == nullptr ||
      m->coneLen == nullptr || m->coneCols == nullptr)
    return QVERR_OK;
  const int32_t cols = static_cast<int32_t>(map.size());
  // An index outside the map does not count as deleted; such members are carried over unchanged
  // below.
  auto gone = [&](int32_t c) { return c >= 0 && c < cols && map[c] < 0; };
  std::vector<int32_t> doomed;
  int64_t members = 0;
  for (int32_t k = 0; k < m->numCones; ++k) {
    const int32_t s = m->coneStart[k];
    const int32_t len = m->coneLen[k];
    if (len > 0 && (m->coneTypes[k] == CONE_QUADRATIC || m->coneTypes[k] == CONE_ROTATED)) {
      // The leading members have to be tested before the loop below, which overwrites the cone's
      // slots from the start. For members {4, 7, 9}, deleting column 7 leaves a 'Q' cone with {4,
      // 8} but dooms an 'R' cone.
      bool whole = gone(m->coneCols[s]);
      if (m->coneTypes[k] == CONE_ROTATED && len > 1) whole = whole || gone(m->coneCols[s + 1]);
      if (whole) doomed.push_back(k);
    }
    int32_t w = s;
    for (int32_t p = 0; p < len; ++p) {
      const int32_t c = m->coneCols[s + p];
      if (gone(c)) continue;
      m->coneCols[w++] = c >= 0 && c < cols ? map[c] : c;
    }
    // The start stays where it was, so a shortened cone leaves a gap behind it. Members are
    // therefore read through coneStart and coneLen together, not by running on to the next start.
    m->coneLen[k] = w - s;
    members += w - s;
  }
  m->numConeNonzeros = static_cast<int32_t>(members);
  // An empty list is fine here: with a count of 0 the cones are left as they are. Otherwise the
  // call packs the member array as well.
  const int rc = delparts_delete_cones(m, static_cast<int32_t>(doomed.size()), doomed.data());
  if (m->numCones > 0 && m->coneMark != nullptr) {
    // The marks still follow the old column numbers, and the call above may have cleared some by
    // new ones. Shifting them would not work, so they are wiped and set again from the surviving
    // cones.
    std::fill(m->coneMark, m->coneMark + column_room(m), 0);
    for (int32_t k = 0; k < m->numCones; ++k)
      for (int32_t p = 0; p < m->coneLen[k]; ++p) {
        const int32_t c = m->coneCols[m->coneStart[k] + p];
        // m->numCols still has its old value at this point, which is why the new count is passed
        // in.
        if (c >= 0 && c < newCols) m->coneMark[c] = 1;
      }
  }
  return rc;
}

// Sets of the column deletion: each set loses its deleted members and the
// others take their new numbers (sets stay back to back); a set left
// without a restriction is then deleted whole.
int delete_set_columns(QuorvModel* m, const std::vector<int32_t>& map) {
  if (m->numSets <= 0 || m->setTypes == nullptr || m->setStart == nullptr || m->setLen == nullptr ||
      m->setCols == nullptr)
    return QVERR_OK;
  const int32_t cols = static_cast<int32_t>(map.size());
  int32_t at = 0;
  for (int32_t k = 0; k < m->numSets; ++k) {
    // Start and length are read before the slots are rewritten. Deleting column 3 from the sets
    // {1, 3} and {3, 5, 6} leaves the members 1, 4, 5 with starts 0 and 1 and the end mark 3.
    const int32_t s = m->setStart[k];
    const int32_t len = m->setLen[k];
    m->setStart[k] = at;
    for (int32_t p = 0; p < len; ++p) {
      const int32_t c = m->setCols[s + p];
      if (c >= 0 && c < cols && map[c] < 0) continue;
      m->setCols[at++] = c >= 0 && c < cols ? map[c] : c;
    }
    m->setLen[k] = at - m->setStart[k];
  }
  m->setStart[m->numSets] = at;
  m->numSetNonzeros = at;

  // Short sets are collected in a second pass, once all starts and lengths agree again, because
  // delparts_delete_sets packs from those arrays.
  std::vector<int32_t> doomed;
  for (int32_t k = 0; k < m->numSets; ++k) {
    const int32_t len = m->setLen[k];
    const char type = m->setTypes[k];
    if ((type == SET_SOS2 && len < SOS2_KEEPS_FROM) ||
        (type == SET_SOS1 && len < SOS1_KEEPS_FROM) ||
        ((type == SET_SOS3 || type == SET_CARDINALITY) && len == 0))
      doomed.push_back(k);
  }
  return delparts_delete_sets(m, static_cast<int32_t>(doomed.size()), doomed.data());
}

// Rebuilds the semicontinuous marks: 1 + the column's position in the list.
void rebuild_sc_marks(QuorvModel* m) {
  if (m->scMark == nullptr) return;
  // The offset of 1 keeps 0 free for "not semicontinuous": a list of columns {4, 2} gives mark 1
  // to column 4 and mark 2 to column 2.
  std::fill(m->scMark, m->scMark + column_room(m), 0);
  for (int32_t k = 0; k < m->numSemiCont; ++k)
    if (m->scCols[k] >= 0 && m->scCols[k] < column_room(m)) m->scMark[m->scCols[k]] = k + 1;
}

// The capacity is cleared with the arrays, so that it does not promise slots that are gone.
void release_semicont(QuorvModel* m) {
  mem_release(&m->scCols);
  mem_release(&m->scLower);
  mem_release(&m->scMark);
  m->numSemiCont = 0;
  m->semiContCap = 0;
}

int delete_variables(QuorvModel* m, int32_t count, const int32_t* cols) {
  if (count > 0 && cols == nullptr) return QVERR_NULL_POINTER;
  const int32_t oldCols = std::max(m->numCols, 0);
  // Repeated columns set the same entry again and do no harm, and columns out of range are
  // ignored. When nothing is left to delete the routine still runs on: it resets the load state,
  // marks the solution and drops the row index and the presolved model.
  std::vector<int32_t> map(static_cast<size_t>(oldCols), 0);
  for (int32_t k = 0; k < count; ++k)
    if (cols[k] >= 0 && cols[k] < oldCols) map[cols[k]] = -1;
  // Columns that occur nonlinearly in the instruction lists stay: their
  // pushes could not be replaced by a constant.
  const bool follow = instructions_follow(m) && has_nonlinear(m);
  // Taking the mark back makes the call succeed with fewer deletions than requested; the caller is
  // not told by the return code.
  if (follow) {
    if (has_nlp_arrays(m))
      for (int32_t j = 0; j < oldCols; ++j)
        if (m->nlpColLen[j] > 0) map[j] = 0;
    if (m->nlpObjCols != nullptr)
      for (int32_t k = 0; k < m->numNlpObjNonzeros; ++k)
        if (m->nlpObjCols[k] >= 0 && m->nlpObjCols[k] < oldCols) map[m->nlpObjCols[k]] = 0;
  }
  // The numbering comes after the protected columns are restored. Asked to drop columns 1 and 3 of
  // 5 when column 3 is nonlinear, the map becomes {0, -1, 1, 2, 3}, with 4 columns left and 1
  // deleted.
  const int32_t newCols = number_survivors(&map);
  const int32_t deleted = oldCols - newCols;

  // The name pool is rebuilt first: when it cannot be, nothing has changed.
  if (m->colNames != nullptr && deleted > 0 &&
      addparts_rebuild_names(&m->colNames, &m->colNameText, surviving_names(m->colNames, map),
                             column_room(m)) != QVERR_OK)
    return QVERR_NO_MEMORY;

  // A nonlinear row loses the entries of deleted columns.
  const bool nlp = has_nlp_arrays(m) && m->nlpPos != nullptr;
  // This has to run before the columns move: it finds each row through the old column starts, and
  // the positions in nlpPos are offsets into the old columns.
  if (nlp && m->nlpRowCount != nullptr) {
    for (int32_t j = 0; j < oldCols; ++j) {
      if (map[j] >= 0) continue;
      for (int32_t t = 0; t < m->nlpColLen[j]; ++t) {
        const int32_t pos = m->nlpPos[m->nlpColStart[j] + t];
        if (pos < 0 || pos >= m->colLen[j]) continue;
        const int32_t r = m->rowIndex[m->colStart[j] + pos];
        if (r >= 0 && r < m->numRows && m->nlpRowCount[r] > 0) --m->nlpRowCount[r];
      }
    }
  }

  // The surviving columns move down; their matrix entries follow the
  // previous column without spare room.
  if (deleted > 0) {
    int32_t at = 0;
    int32_t nlpAt = 0;
    // Works in place because a column's target slot is at or below its own, and its entries move
    // toward the front. With starts 0, 4, 8 and lengths 3, 2, 3, deleting column 1 moves column 2
    // into slot 1 with start 3, and nnz becomes 6.
    for (int32_t j = 0; j < oldCols; ++j) {
      const int32_t to = map[j];
      if (to < 0) continue;
      m->objCoef[to] = m->objCoef[j];
      m->lower[to] = m->lower[j];
      m->upper[to] = m->upper[j];
      if (m->colTypes != nullptr) m->colTypes[to] = m->colTypes[j];
      if (m->priorities != nullptr) m->priorities[to] = m->priorities[j];
      if (nlp) {
        // The values in nlpPos need no change, since they count from the start of their column and
        // the entries keep their order within it. Just the block of positions moves.
        const int32_t entries = m->nlpColLen[j];
        const int32_t from = m->nlpColStart[j];
        if (entries > 0 && from != nlpAt)
          std::memmove(m->nlpPos + nlpAt, m->nlpPos + from, sizeof(int32_t) * entries);
        m->nlpColStart[to] = nlpAt;
        m->nlpColLen[to] = entries;
        nlpAt += entries;
      }
      const int32_t begin = m->colStart[j];
      const int32_t len = m->colLen[j];
      if (len > 0 && begin != at) {
        std::memmove(m->rowIndex + at, m->rowIndex + begin, sizeof(int32_t) * len);
        std::memmove(m->aValues + at, m->aValues + begin, sizeof(double) * len);
      }
      m->colStart[to] = at;
      m->colLen[to] = len;
      at += len;
    }
    // The start slots of the vanished columns are set to the end of the matrix, so that no old
    // start points into entries that have moved.
    for (int32_t k = newCols; k <= std::min(oldCols, m->colCap); ++k) m->colStart[k] = at;
    m->colStart[newCols] = at;
    m->nnz = at;
    if (nlp) {
      m->nlpColStart[newCols] = nlpAt;
      m->numNlpNonzeros = nlpAt;
    }
    // Closing up the columns used the spare room in which the cut entries were parked, so the
    // pool's entries in the matrix are no longer valid.
    if (m->cutPool != nullptr) m->cutPoolInSync = 0;
  }

  // The nonlinear objective columns, and the counts of the structure.
  if (m->nlpObjCols != nullptr) {
    // This precedes the row count below, which adds one for the objective depending on whether any
    // nonlinear objective entry is left.
    int32_t kept = 0;
    for (int32_t k = 0; k < m->numNlpObjNonzeros; ++k) {
      const int32_t c = m->nlpObjCols[k];
      if (c >= 0 && c < oldCols && map[c] < 0) continue;
      m->nlpObjCols[kept++] = c >= 0 && c < oldCols ? map[c] : c;
    }
    m->numNlpObjNonzeros = kept;
  }
  if (nlp) {
    // A provisional value. recount_nlp_columns sets the real one further down, after numCols has
    // changed; before that it would also read stale lengths beyond the last surviving column.
    m->numNlpCols = 0;
    int32_t nlpRows = m->numNlpObjNonzeros > 0 ? 1 : 0;
    if (m->nlpRowCount != nullptr)
      for (int32_t i = 0; i < m->numRows; ++i)
        if (m->nlpRowCount[i] != 0) ++nlpRows;
    m->numNlpRows = nlpRows;
  }

  // Quadratic terms survive when both columns do.
  int rc = QVERR_OK;
  if (m->numQcRows > 0 && m->qcRowLen != nullptr && deleted > 0) {
    for (int32_t k = 0; k < m->numQcRows; ++k) {
      // Terms are packed within their own row first, then pack_qc_store closes the gaps between
      // rows. A term with a column out of range is dropped here, whereas cones and sets keep such
      // an index.
      const int32_t s = m->qcRowStart[k];
      int32_t w = s;
      for (int32_t t = 0; t < m->qcRowLen[k]; ++t) {
        const int32_t c1 = m->qcCol1[s + t];
        const int32_t c2 = m->qcCol2[s + t];
        if (c1 < 0 || c1 >= oldCols || c2 < 0 || c2 >= oldCols || map[c1] < 0 || map[c2] < 0)
          continue;
        m->qcRow[w] = m->qcRow[s + t];
        m->qcCol1[w] = map[c1];
        m->qcCol2[w] = map[c2];
        m->qcCoef[w] = m->qcCoef[s + t];
        ++w;
      }
      m->qcRowLen[k] = w - s;
    }
    pack_qc_store(m);
  }
  // Cones (a model holds them only without quadratic terms), semicontinuous
  // columns and sets.
  if (!has_quadratic(m) && deleted > 0) rc = delete_cone_columns(m, map, newCols);
  if (m->scLoading == 0 && m->numSemiCont > 0 && m->scCols != nullptr && deleted > 0) {
    int32_t kept = 0;
    for (int32_t k = 0; k < m->numSemiCont; ++k) {
      const int32_t c = m->scCols[k];
      if (c >= 0 && c < oldCols && map[c] < 0) continue;
      // Column and bound are moved as a pair. The marks are rebuilt afterwards rather than
      // shifted, because a deletion can change both the column number and the list position they
      // store.
      m->scCols[kept] = c >= 0 && c < oldCols ? map[c] : c;
      m->scLower[kept] = m->scLower[k];
      ++kept;
    }
    m->numSemiCont = kept;
    if (kept == 0)
      release_semicont(m);
    else
      rebuild_sc_marks(m);
  }
  if (deleted > 0) {
    const int setsRc = delete_set_columns(m, map);
    // The first error is the one reported, but the later steps still run so that the model's parts
    // agree on the column numbering.
    if (rc == QVERR_OK) rc = setsRc;
  }

  // The two recounts that follow are bounded by numCols, so it must change before them and after
  // the steps above that still need the old count.
  m->numCols = newCols;
  if (m->numQcRows > 0) recount_qc_columns(m);
  if (nlp) recount_nlp_columns(m);
  if (m->spxWork != nullptr) QVfreeSolverMemory(m);
  m->loadState = QV_STATUS_LOADED;

  if (LpSolution* sol = m->sol; sol != nullptr) {
    // The mirror image of the row case: here a deleted column with a status of 0 or more breaks
    // the basis. With 2 rows and 2 basic variables, losing a basic column leaves 1 for 2 rows,
    // while losing a nonbasic one leaves the basis complete.
    bool basicDeleted = false;
    if (sol->colBasis != nullptr)
      for (int32_t j = 0; j < oldCols && j < sol->colCap; ++j)
        if (map[j] < 0 && sol->colBasis[j] >= 0) basicDeleted = true;
    const int64_t held = std::min<int64_t>(oldCols, sol->colCap);
    mem_pack_by_map(sol->colBasis, map, held);
    mem_pack_by_map(sol->x, map, held);
    mem_pack_by_map(sol->redcosts, map, held);
    mem_pack_by_map(sol->coneRedcosts, map, held);
    mem_pack_by_map(sol->ipmX, map, held);
    mem_pack_by_map(sol->ipmRedcosts, map, held);
    sol->colsHeld = newCols;
    mark_solution(m, QV_STATUS_UNKNOWN);
    if (sol->basicStatus == QV_STATUS_LOADED || sol->basicStatus == QV_STATUS_OPTIMUM) {
      sol->basicStatus = QV_STATUS_LOADED;
      if (basicDeleted) {
        sol->basicStatus = QV_STATUS_UNLOADED;
        sol->ipmStatus = QV_STATUS_UNLOADED;
      }
    }
  }
  if (m->gopsol != nullptr && m->gopsol->x != nullptr) mem_pack_by_map(m->gopsol->x, map, oldCols);

  if (deleted > 0) {
    // The start point is discarded, not packed to the new columns.
    mem_release(&m->startPoint);
    advanced_drop_matrix_caches(m);
    release_mip_solution(m);
    release_analysis_results(m);
  }
  advanced_drop_row_index(m);
  query_free_col_name_hash(m);
  model_free_block_structure(&m->blocks);
  advanced_drop_presolved_model(m);

  if (follow) {
    // The hook gets the number of columns really deleted, after the protected ones were restored,
    // and the map in its final numbering.
    const int listsRc = solver_hooks().instructions.followDeletedColumns(m, map, deleted);
    if (rc == QVERR_OK) rc = listsRc;
  }
  return rc;
}

// ---------------------------------------------------------------------------
// Semicontinuous marks and quadratic terms

int delete_semicont(QuorvModel* m, int32_t count, const int32_t* positions) {
  if (count <= 0 || m->numSemiCont <= 0 || m->scCols == nullptr) return QVERR_OK;
  if (positions == nullptr) return QVERR_NULL_POINTER;
  std::vector<int32_t> map(static_cast<size_t>(m->numSemiCont), 0);
  bool any = false;
  for (int32_t k = 0; k < count; ++k) {
    // The entries are positions in the semicontinuous list, not column numbers. Those out of range
    // are skipped.
    if (positions[k] < 0 || positions[k] >= m->numSemiCont) continue;
    map[positions[k]] = -1;
    any = true;
  }
  if (!any) return QVERR_OK;
  const int32_t kept = number_survivors(&map);
  // Columns and bounds are packed with the same map, so that entry k of one still belongs to entry
  // k of the other.
  mem_pack_by_map(m->scCols, map, m->numSemiCont);
  mem_pack_by_map(m->scLower, map, m->numSemiCont);
  m->numSemiCont = kept;
  // The columns keep their bounds.
  if (kept == 0)
    release_semicont(m);
  else
    rebuild_sc_marks(m);
  m->loadState = QV_STATUS_LOADED;
  release_mip_solution(m);
  advanced_drop_presolved_model(m);
  return QVERR_OK;
}

int delete_qc_terms(QuorvModel* m, int32_t count, const int32_t* rows) {
  if (count <= 0) return QVERR_OK;
  if (rows == nullptr) return QVERR_NULL_POINTER;
  // Entry r + 1 marks row r; entry 0 the objective.
  std::vector<char> marked(static_cast<size_t>(std::max(m->numRows, 0)) + 1, 0);
  bool any = false;
  for (int32_t k = 0; k < count; ++k) {
    // Row -1 is accepted and stands for the objective. The list {-1, 2} sets marks 0 and 3.
    if (rows[k] < -1 || rows[k] >= m->numRows) continue;
    marked[rows[k] + 1] = 1;
    any = true;
  }
  if (!any) return QVERR_OK;
  bool emptied = false;
  for (int32_t k = 0; k < m->numQcRows && m->qcRowLen != nullptr; ++k) {
    const int32_t row = m->qcRowIndex[k];
    if (row < -1 || row >= m->numRows || !marked[row + 1] || m->qcRowLen[k] == 0) continue;
    // The count is lowered by hand because packing is put off; qcRowLen has to be read before it
    // is cleared. Rows already empty were skipped above, so emptied tells whether any term really
    // went.
    m->numQcNonzeros -= m->qcRowLen[k];
    m->qcRowLen[k] = 0;
    emptied = true;
  }
  if (emptied) {
    // The terms stay in the arrays until the store is packed.
    m->qcStoreDirty = 1;
    m->qcConeRows = 0;
    // The row-ordered caches were built from the terms just removed.
    advanced_drop_matrix_caches(m);
    // With no term left there is nothing to pack later, and the release also clears the dirty mark
    // set above.
    if (m->numQcNonzeros <= 0) release_qc_store(m);
    // Works on the unpacked store as well, since the recount goes by qcRowLen and emptied rows
    // have length 0.
    recount_qc_columns(m);
  }
  // From here on the steps run for any valid row in the list, even if it had no quadratic terms.
  m->loadState = QV_STATUS_LOADED;
  mark_solution(m, QV_STATUS_LOADED);
  advanced_drop_row_index(m);
  release_mip_solution(m);
  advanced_drop_presolved_model(m);
  return QVERR_OK;
}

}  // namespace

// Also used by the column deletion for cones that lost a leading member. A null list or a list
// without valid positions changes no cone and returns QVERR_OK.
int delparts_delete_cones(QuorvModel* m, int32_t count, const int32_t* cones) {
  if (m == nullptr) return QVERR_NULL_POINTER;
  const int32_t oldCones = m->numCones;
  int rc = QVERR_OK;
  if (count > 0 && cones != nullptr && oldCones > 0 && m->coneStart != nullptr) {
    std::vector<int32_t> map(static_cast<size_t>(oldCones), 0);
    bool any = false;
    for (int32_t k = 0; k < count; ++k) {
      if (cones[k] < 0 || cones[k] >= oldCones) continue;
      map[cones[k]] = -1;
      any = true;
    }
    if (any) {
      const int32_t kept = number_survivors(&map);
      // The names come first, as in the row deletion: if the pool cannot be rebuilt, the cones
      // stay as they were. With no cone left the pool is released further down instead.
      if (kept > 0 && m->coneNames != nullptr &&
          addparts_rebuild_names(&m->coneNames, &m->coneNameText,
                                 surviving_names(m->coneNames, map),
                                 static_cast<int64_t>(kept) + 1) != QVERR_OK)
        rc = QVERR_NO_MEMORY;
      if (rc == QVERR_OK) {
        // Members of deleted cones are free for other cones again.
        const int32_t room = column_room(m);
        // The marks are cleared before the packing below, which overwrites the member lists they
        // are found through.
        for (int32_t k = 0; k < oldCones; ++k) {
          if (map[k] >= 0 || m->coneMark == nullptr) continue;
          for (int32_t p = 0; p < m->coneLen[k]; ++p) {
            const int32_t c = m->coneCols[m->coneStart[k] + p];
            if (c >= 0 && c < room) m->coneMark[c] = 0;
          }
        }
        int32_t at = 0;
        for (int32_t k = 0; k < oldCones; ++k) {
          // Slots are filled at or below the cone being read, so its type, start and length are
          // still the old ones. Gaps left by shortened cones close here too: starts 0 and 5 with
          // lengths 3 and 2 become starts 0 and 3, with end mark 5.
          const int32_t to = map[k];
          if (to < 0) continue;
          const int32_t s = m->coneStart[k];
          const int32_t len = m->coneLen[k];
          if (len > 0 && s != at)
            std::memmove(m->coneCols + at, m->coneCols + s, sizeof(int32_t) * len);
          m->coneTypes[to] = m->coneTypes[k];
          m->coneLen[to] = len;
          m->coneStart[to] = at;
          at += len;
        }
        m->coneStart[kept] = at;
        m->numCones = kept;
        m->numConeNonzeros = at;
        // Without cones the arrays go altogether, along with the capacity and the cone reduced
        // costs of the solution.
        if (kept == 0) {
          mem_release(&m->coneTypes);
          mem_release(&m->coneStart);
          mem_release(&m->coneLen);
          mem_release(&m->coneCols);
          mem_release(&m->coneMark);
          mem_release(&m->coneNames);
          mem_release(&m->coneNameText);
          m->coneNnzCap = 0;
          m->numConeNonzeros = 0;
          if (m->sol != nullptr) mem_release(&m->sol->coneRedcosts);
        }
        m->loadState = QV_STATUS_LOADED;
        mark_solution(m, QV_STATUS_LOADED);
        release_mip_solution(m);
        advanced_drop_presolved_model(m);
      }
    }
  }
  // Runs on failure and on an empty request too; the name lookup is simply given up in each case.
  query_free_cone_name_hash(m);
  return rc;
}

int delparts_delete_sets(QuorvModel* m, int32_t count, const int32_t* sets) {
  if (m == nullptr) return QVERR_NULL_POINTER;
  const int32_t oldSets = m->numSets;
  if (count <= 0 || sets == nullptr || oldSets <= 0 || m->setStart == nullptr) return QVERR_OK;
  // As with cones, repeated positions are harmless and those out of range are skipped. The column
  // deletion passes the sets that have become too short.
  std::vector<int32_t> map(static_cast<size_t>(oldSets), 0);
  bool any = false;
  for (int32_t k = 0; k < count; ++k) {
    if (sets[k] < 0 || sets[k] >= oldSets) continue;
    map[sets[k]] = -1;
    any = true;
  }
  if (!any) return QVERR_OK;
  const int32_t kept = number_survivors(&map);
  int32_t at = 0;
  for (int32_t k = 0; k < oldSets; ++k) {
    const int32_t to = map[k];
    if (to < 0) continue;
    const int32_t s = m->setStart[k];
    const int32_t len = m->setLen[k];
    // memmove and not memcpy, because source and target can overlap: a set of 4 members moving
    // down by 2 slots shares 2 of them.
    if (len > 0 && s != at) std::memmove(m->setCols + at, m->setCols + s, sizeof(int32_t) * len);
    m->setTypes[to] = m->setTypes[k];
    m->setLen[to] = len;
    // setCard is optional, so it is moved just when the model has it; the other per-set arrays are
    // taken as present.
    if (m->setCard != nullptr) m->setCard[to] = m->setCard[k];
    m->setStart[to] = at;
    at += len;
  }
  m->setStart[kept] = at;
  m->numSets = kept;
  m->numSetNonzeros = at;
  if (kept == 0) {
    mem_release(&m->setTypes);
    mem_release(&m->setStart);
    mem_release(&m->setLen);
    mem_release(&m->setCols);
    mem_release(&m->setCard);
    m->setNnzCap = 0;
    m->numSetNonzeros = 0;
  }
  m->loadState = QV_STATUS_LOADED;
  release_mip_solution(m);
  advanced_drop_presolved_model(m);
  return QVERR_OK;
}

extern "C" {

QV_API int QVdeleteConstraints(QuorvModel* pModel, int nCons, const int* paiCons) {
  // The count is tested before the model, so a null model with nothing to delete returns QVERR_OK.
  // The other entry points below test the model first.
  if (nCons <= 0) return QVERR_OK;
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  // The work builds std::vector maps and can throw std::bad_alloc, so it runs inside api_guarded
  // rather than being called directly from a C interface.
  return api_guarded([&] { return delete_constraints(pModel, nCons, paiCons); });
}

QV_API int QVdeleteVariables(QuorvModel* pModel, int nVars, const int* paiVars) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] { return delete_variables(pModel, nVars, paiVars); });
}

QV_API int QVdeleteCones(QuorvModel* pModel, int nCones, const int* paiCones) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] { return delparts_delete_cones(pModel, nCones, paiCones); });
}

QV_API int QVdeleteSETS(QuorvModel* pModel, int nSETS, const int* paiSETS) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] { return delparts_delete_sets(pModel, nSETS, paiSETS); });
}

// paiSC holds positions in the model's semicontinuous list, not column numbers. Deleting an entry
// ends the mark on the column; the column itself stays.
QV_API int QVdeleteSemiContVars(QuorvModel* pModel, int nSC, const int* paiSC) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] { return delete_semicont(pModel, nSC, paiSC); });
}

// paiCons takes row numbers, or -1 for the objective. The rows stay in the model and lose their
// quadratic terms.
QV_API int QVdeleteQCterms(QuorvModel* pModel, int nCons, const int* paiCons) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] { return delete_qc_terms(pModel, nCons, paiCons); });
}

}  // extern "C"
