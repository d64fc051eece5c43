// Loading quadratic terms, cones, sets, semicontinuous columns and the
// nonlinear structure of a model whose linear core is loaded.
//
// Every loader checks its whole input before it touches the model, builds
// the new arrays aside, and only then swaps them in: a rejected call leaves
// the model as it was. The loaders end with the completion step of the
// linear loader (the solution no longer describes the model, the MIP
// incumbent goes, solver memory is released).
#include "clib/base/model_numbers.h"
#include "load_extra.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "advanced.h"
#include "clib/base/bnbsolve_params.h"
#include "load.h"
#include "mem.h"
#include "model.h"
#include "qverr.h"
#include "query_release.h"
#include "clib/base/api_guard.h"

namespace {

constexpr char CONE_QUADRATIC = 'Q';
constexpr char CONE_ROTATED = 'R';
constexpr int32_t MIN_MEMBERS_QUADRATIC_CONE = 1;
constexpr int32_t MIN_MEMBERS_ROTATED_CONE = 2;

constexpr char SET_SOS1 = 1;
constexpr char SET_SOS2 = 2;
constexpr char SET_SOS3 = 3;
constexpr char SET_CARDINALITY = 4;

// Row searches inside a sorted column advance in strides before stepping
// singly.
constexpr int32_t SEARCH_STRIDE = 5;

// Runs a loader so that no exception reaches the caller.
// A model array made aside and handed to the model only when every array of
// the call could be made; released on every other way out.
template <typename T>
struct NewArray {
  T* data = nullptr;
  NewArray() = default;
  NewArray(const NewArray&) = delete;
  NewArray& operator=(const NewArray&) = delete;
  ~NewArray() { mem_free(data); }
  // Zero-filled room for n entries (at least one, so that an array in use
  // is never null).
  bool make(int64_t n) { return mem_calloc(&data, std::max<int64_t>(n, 1)) == QVERR_OK; }
  // Moves the array into the model's field, releasing what the field held.
  void install(T** field) {
    mem_release(field);
    *field = data;
    data = nullptr;
  }
};

bool has_quadratic(const QuorvModel* m) { return m->numQcNonzeros > 0; }
bool has_cones(const QuorvModel* m) { return m->numConeNonzeros > 0; }
bool has_nonlinear(const QuorvModel* m) {
  return m->numNlpNonzeros > 0 || m->numNlpObjNonzeros > 0;
}

int32_t column_room(const QuorvModel* m) { return std::max(m->colCap, m->numCols); }
int32_t row_room(const QuorvModel* m) { return std::max(m->rowCap, m->numRows); }

void set_nlp_convex(QuorvModel* m, int32_t value) {
  if (m->MIPPam != nullptr) m->MIPPam->nlpConvex = value;
}

// The position of `row` in the sorted rows[0..len), or the position where it
// would be inserted. The search starts at *cursor unless the row there lies
// beyond `row`, and leaves *cursor at the result.
int32_t find_row_from(const int32_t* rows, int32_t len, int32_t* cursor, int32_t row) {
  int32_t pos = *cursor;
  if (pos < 0 || pos >= len || rows[pos] > row) pos = 0;
  while (pos + SEARCH_STRIDE < len && rows[pos + SEARCH_STRIDE] <= row) pos += SEARCH_STRIDE;
  while (pos < len && rows[pos] < row) ++pos;
  *cursor = pos;
  return pos;
}

// ---------------------------------------------------------------------------
// Quadratic terms

struct QcStore {
  std::vector<int32_t> rowLen;
  std::vector<int32_t> rowIndex;
  std::vector<int32_t> rowStart;
  std::vector<int32_t> termRow;
  std::vector<int32_t> col1;
  std::vector<int32_t> col2;
  std::vector<double> coef;
  int32_t columnsUsed = 0;
  int32_t convex = 1;
};

// Orders the terms [begin, end) of one quadratic row by their first column,
// groups in the order of first appearance and input order inside a group,
// then merges the terms of a group that share their second column: the
// first keeps the average of their coefficients, the others get 0. `head`
// and `count` are per-column work arrays (-1 and 0 on entry and on return).
// Returns true when any term was merged.
bool group_and_merge_row(QcStore& s, int32_t begin, int32_t end, std::vector<int32_t>& head,
                         std::vector<int32_t>& count) {
  const int32_t len = end - begin;
  if (len <= 1) return false;

  // Groups by first column: count the members and list the first columns in
  // the order they first appear.
  std::vector<int32_t> order;
  order.reserve(static_cast<size_t>(len));
  for (int32_t t = begin; t < end; ++t) {
    const int32_t c = s.col1[t];
    if (count[c]++ == 0) order.push_back(c);
  }
  // head[c] becomes the next free slot of group c inside the row.
  int32_t at = 0;
  for (int32_t c : order) {
    head[c] = at;
    at += count[c];
  }
  std::vector<int32_t> c1(static_cast<size_t>(len)), c2(static_cast<size_t>(len));
  std::vector<double> v(static_cast<size_t>(len));
  for (int32_t t = begin; t < end; ++t) {
    const int32_t slot = head[s.col1[t]]++;
    c1[slot] = s.col1[t];
    c2[slot] = s.col2[t];
    v[slot] = s.coef[t];
  }
  for (int32_t c : order) {
    head[c] = -1;
    count[c] = 0;
  }

  // Merge inside each group; head[] now marks, per second column, the slot
  // of its first term in the group, and count[] the terms merged into it.
  bool merged = false;
  std::vector<double> sum(static_cast<size_t>(len));
  int32_t g = 0;
  while (g < len) {
    int32_t ge = g;
    while (ge < len && c1[ge] == c1[g]) ++ge;
    for (int32_t t = g; t < ge; ++t) {
      const int32_t c = c2[t];
      if (head[c] < 0) {
        head[c] = t;
        count[c] = 1;
        sum[t] = v[t];
      } else {
        sum[head[c]] += v[t];
        ++count[c];
        v[t] = 0.0;
        merged = true;
      }
    }
    for (int32_t t = g; t < ge; ++t) {
      const int32_t c = c2[t];
      if (head[c] == t) {
        if (count[c] > 1) v[t] = sum[t] / count[c];
        head[c] = -1;
        count[c] = 0;
      }
    }
    g = ge;
  }

  std::copy(c1.begin(), c1.end(), s.col1.begin() + begin);
  std::copy(c2.begin(), c2.end(), s.col2.begin() + begin);
  std::copy(v.begin(), v.end(), s.coef.begin() + begin);
  return merged;
}

// Removes the terms whose coefficient is exactly 0 (after merging) and the
// rows left without terms, packing the rest in row order.
void pack_terms(QcStore& s) {
  int32_t write = 0;
  int32_t rowsKept = 0;
  for (size_t k = 0; k < s.rowLen.size(); ++k) {
    const int32_t begin = s.rowStart[k];
    const int32_t end = begin + s.rowLen[k];
    const int32_t first = write;
    for (int32_t t = begin; t < end; ++t) {
      if (s.coef[t] == 0.0) continue;
      s.termRow[write] = s.termRow[t];
      s.col1[write] = s.col1[t];
      s.col2[write] = s.col2[t];
      s.coef[write] = s.coef[t];
      ++write;
    }
    if (write == first) continue;
    s.rowIndex[rowsKept] = s.rowIndex[k];
    s.rowStart[rowsKept] = first;
    s.rowLen[rowsKept] = write - first;
    ++rowsKept;
  }
  s.rowLen.resize(rowsKept);
  s.rowIndex.resize(rowsKept);
  s.rowStart.resize(rowsKept);
  s.termRow.resize(write);
  s.col1.resize(write);
  s.col2.resize(write);
  s.coef.resize(write);
}

// Checks the terms and builds the quadratic store aside. Nothing of the
// model changes here.
int build_qc_store(const QuorvModel* m, int32_t n, const int* rows, const int* cols1,
                   const int* cols2, const double* coef, QcStore& s) {
  const int32_t numRows = m->numRows;
  const int32_t numCols = m->numCols;
  // Slot per row (index row + 1, the objective first), in the order of
  // first appearance, and the nonzero terms per slot.
  std::vector<int32_t> slotOfRow(static_cast<size_t>(numRows) + 1, -1);
  std::vector<std::pair<int32_t, int32_t>> slots;  // (slot, row)
  std::vector<int32_t> slotCount;
  int32_t nonzeros = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t r = rows[k];
    if (r < -1 || r >= numRows) return QVERR_ROW_INDEX;
    if (cols1[k] < 0 || cols1[k] >= numCols || cols2[k] < 0 || cols2[k] >= numCols)
      return QVERR_COLUMN_INDEX;
    if (!std::isfinite(coef[k])) return QVERR_INPUT_RANGE;
    if (coef[k] == 0.0) continue;
    if (r >= 0 && m->rowTypes != nullptr && m->rowTypes[r] == 'E') s.convex = 0;
    int32_t& slot = slotOfRow[r + 1];
    if (slot < 0) {
      slot = static_cast<int32_t>(slots.size());
      slots.emplace_back(slot, r);
      slotCount.push_back(0);
    }
    ++slotCount[slot];
    ++nonzeros;
  }

  // Quadratic rows in ascending row order, laid out back to back.
  std::sort(slots.begin(), slots.end(), load_compare_pair_second);
  const size_t qcRows = slots.size();
  s.rowLen.assign(qcRows, 0);
  s.rowIndex.assign(qcRows, 0);
  s.rowStart.assign(qcRows, 0);
  std::vector<int32_t> cursor(qcRows);
  int32_t at = 0;
  for (size_t k = 0; k < qcRows; ++k) {
    const int32_t slot = slots[k].first;
    s.rowIndex[k] = slots[k].second;
    s.rowLen[k] = slotCount[slot];
    s.rowStart[k] = at;
    // From here on slotOfRow names the row's place in ascending order.
    slotOfRow[slots[k].second + 1] = static_cast<int32_t>(k);
    cursor[k] = at;
    at += slotCount[slot];
  }

  s.termRow.assign(nonzeros, 0);
  s.col1.assign(nonzeros, 0);
  s.col2.assign(nonzeros, 0);
  s.coef.assign(nonzeros, 0.0);
  for (int32_t k = 0; k < n; ++k) {
    if (coef[k] == 0.0) continue;
    const int32_t t = cursor[slotOfRow[rows[k] + 1]]++;
    s.termRow[t] = rows[k];
    s.col1[t] = std::min(cols1[k], cols2[k]);
    s.col2[t] = std::max(cols1[k], cols2[k]);
    s.coef[t] = coef[k];
  }

  std::vector<int32_t> head(static_cast<size_t>(numCols), -1);
  std::vector<int32_t> count(static_cast<size_t>(numCols), 0);
  bool merged = false;
  for (size_t k = 0; k < qcRows; ++k)
    merged |= group_and_merge_row(s, s.rowStart[k], s.rowStart[k] + s.rowLen[k], head, count);
  if (merged) pack_terms(s);
  // Merged terms average their coefficients, and the sum on the way may
  // leave the finite numbers.
  if (!model_all_finite(s.coef.data(), static_cast<int64_t>(s.coef.size())))
    return QVERR_INPUT_RANGE;

  // Distinct columns of the terms.
  std::vector<char> seen(static_cast<size_t>(numCols), 0);
  for (size_t t = 0; t < s.col1.size(); ++t) {
    for (int32_t c : {s.col1[t], s.col2[t]}) {
      if (seen[c]) continue;
      seen[c] = 1;
      ++s.columnsUsed;
    }
  }
  return QVERR_OK;
}

int load_qc_data(QuorvModel* m, int32_t n, const int* rows, const int* cols1, const int* cols2,
                 const double* coef) {
  if (has_cones(m) || has_nonlinear(m)) return QVERR_ALREADY_LOADED;
  if (rows == nullptr || cols1 == nullptr || cols2 == nullptr || coef == nullptr)
    return QVERR_NULL_POINTER;
  if (n < 0) return QVERR_INPUT;

  QcStore s;
  int rc = build_qc_store(m, n, rows, cols1, cols2, coef, s);
  if (rc != QVERR_OK) return rc;

  const int32_t qcRows = static_cast<int32_t>(s.rowLen.size());
  const int32_t terms = static_cast<int32_t>(s.coef.size());
  NewArray<int32_t> rowBlock;  // qcRowLen, qcRowIndex, qcRowStart
  NewArray<int32_t> termRow, col1, col2;
  NewArray<double> values, work;
  if (!rowBlock.make(3 * static_cast<int64_t>(qcRows)) || !termRow.make(terms) ||
      !col1.make(terms) || !col2.make(terms) || !values.make(terms) ||
      !work.make(2 * static_cast<int64_t>(column_room(m))))
    return QVERR_NO_MEMORY;
  std::copy(s.rowLen.begin(), s.rowLen.end(), rowBlock.data);
  std::copy(s.rowIndex.begin(), s.rowIndex.end(), rowBlock.data + qcRows);
  std::copy(s.rowStart.begin(), s.rowStart.end(), rowBlock.data + 2 * qcRows);
  std::copy(s.termRow.begin(), s.termRow.end(), termRow.data);
  std::copy(s.col1.begin(), s.col1.end(), col1.data);
  std::copy(s.col2.begin(), s.col2.end(), col2.data);
  std::copy(s.coef.begin(), s.coef.end(), values.data);

  // The earlier terms and the row-ordered caches built from them go.
  query_free_qc_data(m);
  rowBlock.install(&m->qcRowLen);
  m->qcRowIndex = m->qcRowLen + qcRows;
  m->qcRowStart = m->qcRowLen + 2 * qcRows;
  termRow.install(&m->qcRow);
  col1.install(&m->qcCol1);
  col2.install(&m->qcCol2);
  values.install(&m->qcCoef);
  work.install(&m->qcWork);
  m->numQcRows = qcRows;
  m->numQcNonzeros = terms;
  m->qcStoreDirty = 0;
  m->qcConeRows = 0;
  m->qcCursor = 0;
  m->numNlpCols = s.columnsUsed;
  set_nlp_convex(m, s.convex);
  return load_complete_change(m);
}

// ---------------------------------------------------------------------------
// Cones

int load_cone_data(QuorvModel* m, int32_t n, const char* types, const int* starts,
                   const int* members) {
  if (has_quadratic(m) || has_nonlinear(m)) return QVERR_ALREADY_LOADED;
  if (types == nullptr || starts == nullptr || members == nullptr) return QVERR_NULL_POINTER;
  if (n < 0 || starts[0] < 0) return QVERR_INPUT;

  const int32_t numCols = m->numCols;
  std::vector<char> inCone(static_cast<size_t>(numCols), 0);
  int64_t total = 0;
  for (int32_t k = 0; k < n; ++k) {
    int32_t minimum;
    if (types[k] == CONE_QUADRATIC)
      minimum = MIN_MEMBERS_QUADRATIC_CONE;
    else if (types[k] == CONE_ROTATED)
      minimum = MIN_MEMBERS_ROTATED_CONE;
    else
      return QVERR_CONSTRAINT_TYPE;
    const int64_t len = static_cast<int64_t>(starts[k + 1]) - starts[k];
    if (len < minimum) return QVERR_COLUMN_NNZ;
    for (int32_t p = starts[k]; p < starts[k + 1]; ++p) {
      const int32_t c = members[p];
      if (c < 0 || c >= numCols || inCone[c]) return QVERR_COLUMN_INDEX;
      inCone[c] = 1;
    }
    total += len;
  }
  if (total > INT32_MAX) return QVERR_INPUT;

  NewArray<char> coneTypes;
  NewArray<int32_t> coneStart, coneLen, coneCols, coneMark;
  if (!coneTypes.make(n) || !coneStart.make(static_cast<int64_t>(n) + 1) || !coneLen.make(n) ||
      !coneCols.make(total) || !coneMark.make(column_room(m)))
    return QVERR_NO_MEMORY;
  int32_t at = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t len = starts[k + 1] - starts[k];
    coneTypes.data[k] = types[k];
    coneStart.data[k] = at;
    coneLen.data[k] = len;
    std::memcpy(coneCols.data + at, members + starts[k], sizeof(int32_t) * len);
    for (int32_t p = 0; p < len; ++p) coneMark.data[members[starts[k] + p]] = 1;
    at += len;
  }
  coneStart.data[n] = at;

  coneTypes.install(&m->coneTypes);
  coneStart.install(&m->coneStart);
  coneLen.install(&m->coneLen);
  coneCols.install(&m->coneCols);
  coneMark.install(&m->coneMark);
  m->numCones = n;
  m->numConeNonzeros = at;
  m->coneNnzCap = at;
  return load_complete_change(m);
}

// ---------------------------------------------------------------------------
// Sets

int load_sets_data(QuorvModel* m, int32_t n, const char* types, const int* card,
                   const int* starts, const int* members) {
  if (m->numSets > 0) return QVERR_ALREADY_LOADED;
  if (types == nullptr || starts == nullptr || members == nullptr) return QVERR_NULL_POINTER;
  if (n < 0 || starts[0] < 0) return QVERR_INPUT;

  const int32_t numCols = m->numCols;
  // Per column, 1 + the set that listed it last: a column may belong to
  // several sets but only once to each.
  std::vector<int32_t> marker(static_cast<size_t>(numCols), 0);
  bool anyCardinality = false;
  int64_t total = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int64_t len = static_cast<int64_t>(starts[k + 1]) - starts[k];
    switch (types[k]) {
      case SET_CARDINALITY:
        if (card == nullptr) return QVERR_NULL_POINTER;
        if (card[k] < 0) return QVERR_INPUT_RANGE;
        if (len < 0) return QVERR_COLUMN_NNZ;
        anyCardinality = true;
        break;
      case SET_SOS1:
      case SET_SOS3:
        if (len < 1) return QVERR_COLUMN_NNZ;
        break;
      case SET_SOS2:
        if (len < 2) return QVERR_COLUMN_NNZ;
        break;
      default:
        return QVERR_CONSTRAINT_TYPE;
    }
    for (int32_t p = starts[k]; p < starts[k + 1]; ++p) {
      const int32_t c = members[p];
      if (c < 0 || c >= numCols || marker[c] == k + 1) return QVERR_COLUMN_INDEX;
      marker[c] = k + 1;
    }
    total += len;
  }
  if (total > INT32_MAX) return QVERR_INPUT;

  NewArray<char> setTypes;
  NewArray<int32_t> setStart, setLen, setCols, setCard;
  if (!setTypes.make(n) || !setStart.make(static_cast<int64_t>(n) + 1) || !setLen.make(n) ||
      !setCols.make(total) || (anyCardinality && !setCard.make(n)))
    return QVERR_NO_MEMORY;
  int32_t at = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t len = starts[k + 1] - starts[k];
    setTypes.data[k] = types[k];
    setStart.data[k] = at;
    setLen.data[k] = len;
    if (len > 0) std::memcpy(setCols.data + at, members + starts[k], sizeof(int32_t) * len);
    if (anyCardinality) setCard.data[k] = card[k];
    at += len;
  }
  setStart.data[n] = at;

  setTypes.install(&m->setTypes);
  setStart.install(&m->setStart);
  setLen.install(&m->setLen);
  setCols.install(&m->setCols);
  setCard.install(&m->setCard);
  m->numSets = n;
  m->numSetNonzeros = at;
  m->setNnzCap = at;
  return load_complete_change(m);
}

// ---------------------------------------------------------------------------
// Semicontinuous columns

// Bounds as the linear loader stores them: a missing (NaN) or infinite lower
// value is -1e30, a missing or infinite upper value 1e30.
double stored_lower(double value) { return model_stored_lower(value); }
double stored_upper(double value) { return model_stored_upper(value); }

int load_semicont_data(QuorvModel* m, int32_t n, const int* cols, const double* lowerValues,
                       const double* upperValues) {
  if (m->numSemiCont > 0) return QVERR_ALREADY_LOADED;
  if (cols == nullptr || lowerValues == nullptr || upperValues == nullptr)
    return QVERR_NULL_POINTER;
  if (n < 0) return QVERR_INPUT;

  const int32_t numCols = m->numCols;
  if (numCols > 0 && (m->lower == nullptr || m->upper == nullptr)) return QVERR_INTERNAL;
  std::vector<char> listed(static_cast<size_t>(numCols), 0);
  std::vector<int> columns(static_cast<size_t>(n));
  std::vector<double> uppers(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) {
    const int32_t j = cols[k];
    if (j < 0 || j >= numCols) return QVERR_COLUMN_INDEX;
    if (listed[j]) return QVERR_DUPLICATE_INDEX;
    listed[j] = 1;
    if (m->lower[j] != 0.0) return QVERR_INPUT_RANGE;
    // The upper value becomes the column's upper bound, which it may only
    // tighten.
    const double upper = stored_upper(upperValues[k]);
    if (m->upper[j] < upper) return QVERR_INPUT_RANGE;
    columns[k] = j;
    uppers[k] = upper;
  }

  NewArray<int32_t> scCols, scMark;
  NewArray<double> scLower;
  if (!scCols.make(n) || !scLower.make(n) || !scMark.make(column_room(m)))
    return QVERR_NO_MEMORY;
  for (int32_t k = 0; k < n; ++k) {
    scCols.data[k] = cols[k];
    scLower.data[k] = stored_lower(lowerValues[k]);
    scMark.data[cols[k]] = k + 1;
  }
  scCols.install(&m->scCols);
  scLower.install(&m->scLower);
  scMark.install(&m->scMark);
  m->numSemiCont = n;
  m->semiContCap = n;

  // The bound call refuses semicontinuous columns unless it runs for the
  // loader.
  m->scLoading = 1;
  int rc = QVmodifyUpperBounds(m, n, columns.data(), uppers.data());
  m->scLoading = 0;
  if (rc != QVERR_OK) {
    // Nothing of the call stays.
    mem_release(&m->scCols);
    mem_release(&m->scLower);
    mem_release(&m->scMark);
    m->numSemiCont = 0;
    m->semiContCap = 0;
    return rc;
  }
  return load_complete_change(m);
}

// ---------------------------------------------------------------------------
// Nonlinear structure

// The argument checks of QVloadNLPData; the model is not changed.
int check_nlp_arguments(const QuorvModel* m, const int* starts, const int* counts,
                        const int* rows, int32_t nObj, const int* objCols, int64_t* entries) {
  const int32_t numRows = m->numRows;
  const int32_t numCols = m->numCols;
  if (nObj < 0) return QVERR_INPUT;
  // Per row, 1 + the column that listed it last.
  std::vector<int32_t> marker(static_cast<size_t>(numRows), 0);
  int64_t total = 0;
  for (int32_t j = 0; j < numCols; ++j) {
    if (counts[j] < 0 || (counts[j] > 0 && starts[j] < 0)) return QVERR_INPUT;
    for (int32_t t = 0; t < counts[j]; ++t) {
      const int32_t r = rows[starts[j] + t];
      if (r < 0 || r >= numRows) return QVERR_INDEX_RANGE;
      if (marker[r] == j + 1) return QVERR_DUPLICATE_INDEX;
      marker[r] = j + 1;
    }
    total += counts[j];
  }
  if (total > INT32_MAX) return QVERR_INPUT;
  std::vector<char> listed(static_cast<size_t>(numCols), 0);
  for (int32_t k = 0; k < nObj; ++k) {
    const int32_t j = objCols[k];
    if (j < 0 || j >= numCols) return QVERR_INDEX_RANGE;
    if (listed[j]) return QVERR_DUPLICATE_INDEX;
    listed[j] = 1;
  }
  *entries = total;
  return QVERR_OK;
}

// Releases the nonlinear structure and clears its counts.
void free_nlp_structure(QuorvModel* m) {
  mem_release(&m->nlpObjCols);
  mem_release(&m->nlpColStart);
  mem_release(&m->nlpColLen);
  mem_release(&m->nlpPos);
  mem_release(&m->nlpRowCount);
  m->numNlpNonzeros = 0;
  m->numNlpObjNonzeros = 0;
  m->numNlpCols = 0;
  m->numNlpRows = 0;
}

// Inserts row `row` with coefficient 0 at position `pos` of column j, whose
// spare room must hold it. 2015 when the column is full.
int insert_zero_entry(QuorvModel* m, int32_t j, int32_t pos, int32_t row) {
  const int32_t begin = m->colStart[j];
  const int32_t len = m->colLen[j];
  // Behind the last column every slot up to the capacity is free.
  const bool last = j + 1 == m->numCols;
  const int32_t end = last ? std::max(m->colStart[j + 1], m->nnzCap) : m->colStart[j + 1];
  if (begin + len >= end) return QVERR_INTERNAL;
  if (last && begin + len + 1 > m->colStart[j + 1]) m->colStart[j + 1] = begin + len + 1;
  int32_t* rows = m->rowIndex + begin;
  double* values = m->aValues + begin;
  std::memmove(rows + pos + 1, rows + pos, sizeof(int32_t) * (len - pos));
  std::memmove(values + pos + 1, values + pos, sizeof(double) * (len - pos));
  rows[pos] = row;
  values[pos] = 0.0;
  ++m->colLen[j];
  ++m->nnz;
  return QVERR_OK;
}

// QVloadNLPData after its arguments were found sound. A failure here leaves
// the model half changed; the caller then resets it.
int store_nlp_structure(QuorvModel* m, const int* starts, const int* counts,
                        const double* initial, const int* rows, int32_t nObj,
                        const int* objCols, const double* objInitial, int32_t entries) {
  const int32_t numCols = m->numCols;

  free_nlp_structure(m);
  advanced_drop_matrix_caches(m);
  if (!m->colsSorted) {
    int rc = load_sort_matrix_columns(m);
    if (rc != QVERR_OK) return rc;
  }
  set_nlp_convex(m, 0);

  if (mem_calloc(&m->nlpRowCount, std::max<int64_t>(row_room(m), 1)) != QVERR_OK ||
      mem_calloc(&m->nlpColStart, static_cast<int64_t>(column_room(m)) + 1) != QVERR_OK ||
      mem_calloc(&m->nlpColLen, std::max<int64_t>(column_room(m), 1)) != QVERR_OK ||
      mem_calloc(&m->nlpPos, std::max<int64_t>(entries, 1)) != QVERR_OK ||
      mem_calloc(&m->nlpObjCols, std::max<int64_t>(nObj, 1)) != QVERR_OK)
    return QVERR_NO_MEMORY;

  // First pass: mark the nonlinear rows and count, per column, the rows it
  // has no matrix entry for.
  std::vector<int> missing(static_cast<size_t>(numCols), 0);
  int64_t missingTotal = 0;
  for (int32_t j = 0; j < numCols; ++j) {
    const int32_t* colRows = m->rowIndex + m->colStart[j];
    int32_t cursor = 0;
    for (int32_t t = 0; t < counts[j]; ++t) {
      const int32_t r = rows[starts[j] + t];
      if (m->nlpRowCount[r]++ == 0) ++m->numNlpRows;
      const int32_t pos = find_row_from(colRows, m->colLen[j], &cursor, r);
      if (pos >= m->colLen[j] || colRows[pos] != r) ++missing[j];
    }
    missingTotal += missing[j];
  }
  if (missingTotal > 0) {
    int rc = QVaddEmptySpacesAcolumns(m, missing.data());
    if (rc != QVERR_OK) return rc;
  }

  // Second pass: insert the missing rows with coefficient 0, then record
  // where each nonlinear row sits in its column.
  int32_t at = 0;
  for (int32_t j = 0; j < numCols; ++j) {
    const int32_t count = counts[j];
    m->nlpColStart[j] = at;
    m->nlpColLen[j] = count;
    if (count > 0) ++m->numNlpCols;
    int32_t cursor = 0;
    for (int32_t t = 0; t < count; ++t) {
      const int32_t r = rows[starts[j] + t];
      const int32_t* colRows = m->rowIndex + m->colStart[j];
      const int32_t pos = find_row_from(colRows, m->colLen[j], &cursor, r);
      if (pos < m->colLen[j] && colRows[pos] == r) continue;
      int rc = insert_zero_entry(m, j, pos, r);
      if (rc != QVERR_OK) return rc;
    }
    cursor = 0;
    for (int32_t t = 0; t < count; ++t) {
      const int32_t r = rows[starts[j] + t];
      const int32_t pos = find_row_from(m->rowIndex + m->colStart[j], m->colLen[j], &cursor, r);
      m->nlpPos[at + t] = pos;
      if (initial != nullptr) m->aValues[m->colStart[j] + pos] = initial[starts[j] + t];
    }
    at += count;
  }
  m->nlpColStart[numCols] = at;
  if (m->cutPool != nullptr) m->cutPoolInSync = 0;

  // The nonlinear objective columns.
  for (int32_t k = 0; k < nObj; ++k) {
    const int32_t j = objCols[k];
    m->nlpObjCols[k] = j;
    if (counts[j] == 0) ++m->numNlpCols;
    if (objInitial != nullptr) m->objCoef[j] = objInitial[k];
  }
  if (nObj > 0) ++m->numNlpRows;
  m->numNlpNonzeros = at;
  m->numNlpObjNonzeros = nObj;
  std::sort(m->nlpObjCols, m->nlpObjCols + nObj, load_compare_int);
  int rc = load_sort_nlp_positions(m, at);
  if (rc != QVERR_OK) return rc;

  model_free_mip_solution(m);
  // Coefficients may have changed: a kept basis and its factors no longer
  // describe the matrix.
  return load_complete_change(m);
}

}  // namespace

bool load_compare_int(int32_t a, int32_t b) { return a < b; }

bool load_compare_pair_second(const std::pair<int32_t, int32_t>& a,
                              const std::pair<int32_t, int32_t>& b) {
  if (a.second != b.second) return a.second < b.second;
  return a.first < b.first;
}

int load_sort_nlp_positions(QuorvModel* m, int32_t entries) {
  if (m == nullptr) return QVERR_NULL_POINTER;
  const int32_t numRows = m->numRows;
  const int32_t numCols = m->numCols;
  if (entries <= 0 || numRows <= 0) return QVERR_OK;
  // Entries bucketed by row: start[0..numRows] and the entries' columns.
  std::vector<int32_t> start(static_cast<size_t>(numRows) + 1, 0);
  std::vector<int32_t> entryCol(static_cast<size_t>(entries));
  std::vector<int32_t> entryPos(static_cast<size_t>(entries));
  for (int32_t j = 0; j < numCols; ++j) {
    const int32_t first = m->nlpColStart[j];
    for (int32_t t = 0; t < m->nlpColLen[j]; ++t) {
      const int32_t pos = m->nlpPos[first + t];
      if (pos < 0 || pos >= m->colLen[j]) return QVERR_INTERNAL;
      const int32_t r = m->rowIndex[m->colStart[j] + pos];
      if (r < 0 || r >= numRows) return QVERR_INTERNAL;
      ++start[r + 1];
    }
  }
  for (int32_t i = 0; i < numRows; ++i) start[i + 1] += start[i];
  if (start[numRows] > entries) return QVERR_INTERNAL;
  std::vector<int32_t> next(start.begin(), start.end() - 1);
  for (int32_t j = 0; j < numCols; ++j) {
    const int32_t first = m->nlpColStart[j];
    for (int32_t t = 0; t < m->nlpColLen[j]; ++t) {
      const int32_t pos = m->nlpPos[first + t];
      const int32_t at = next[m->rowIndex[m->colStart[j] + pos]]++;
      entryCol[at] = j;
      entryPos[at] = pos;
    }
  }
  // Rows ascending: each column receives its positions in row order.
  std::vector<int32_t> fill(static_cast<size_t>(numCols), 0);
  for (int32_t at = 0; at < start[numRows]; ++at) {
    const int32_t j = entryCol[at];
    m->nlpPos[m->nlpColStart[j] + fill[j]++] = entryPos[at];
  }
  return QVERR_OK;
}

extern "C" {

QV_API int QVloadQCData(QuorvModel* pModel, int nQCnnz, const int* paiQCrows,
                        const int* paiQCcols1, const int* paiQCcols2, const double* padQCcoef) {
  if (nQCnnz == 0) return QVERR_OK;
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded(
      [&] { return load_qc_data(pModel, nQCnnz, paiQCrows, paiQCcols1, paiQCcols2, padQCcoef); });
}

QV_API int QVloadConeData(QuorvModel* pModel, int nCone, const char* pszConeTypes,
                          const int* paiConebegcone, const int* paiConecols) {
  if (nCone == 0) return QVERR_OK;
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded(
      [&] { return load_cone_data(pModel, nCone, pszConeTypes, paiConebegcone, paiConecols); });
}

QV_API int QVloadSETSData(QuorvModel* pModel, int nSETS, const char* pszSETStype,
                          const int* paiCARDnum, const int* paiSETSbegcol,
                          const int* paiSETScols) {
  if (nSETS == 0) return QVERR_OK;
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] {
    return load_sets_data(pModel, nSETS, pszSETStype, paiCARDnum, paiSETSbegcol, paiSETScols);
  });
}

QV_API int QVloadSemiContData(QuorvModel* pModel, int nSCVars, const int* paiVars,
                              const double* padL, const double* padU) {
  if (nSCVars == 0) return QVERR_OK;
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] { return load_semicont_data(pModel, nSCVars, paiVars, padL, padU); });
}

QV_API int QVloadNLPData(QuorvModel* pModel, const int* paiNLPcols, const int* panNLPcols,
                         const double* padNLPcoef, const int* paiNLProws, int nNLPobj,
                         const int* paiNLPobj, const double* padNLPobj) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  // A rejected call changes nothing; only a failure while the structure is
  // being stored, which leaves the matrix half changed, resets the model.
  int64_t entries = 0;
  int rc = api_guarded([&] {
    if (has_quadratic(pModel) || has_cones(pModel)) return static_cast<int>(QVERR_ALREADY_LOADED);
    if (paiNLPcols == nullptr || panNLPcols == nullptr || paiNLProws == nullptr ||
        paiNLPobj == nullptr)
      return static_cast<int>(QVERR_NULL_POINTER);
    const int check = check_nlp_arguments(pModel, paiNLPcols, panNLPcols, paiNLProws, nNLPobj,
                                          paiNLPobj, &entries);
    if (check != QVERR_OK) return check;
    // The initial coefficients enter the matrix and the objective.
    for (int32_t j = 0; padNLPcoef != nullptr && j < pModel->numCols; ++j)
      if (panNLPcols[j] > 0 && !model_all_finite(padNLPcoef + paiNLPcols[j], panNLPcols[j]))
        return static_cast<int>(QVERR_INPUT_RANGE);
    if (padNLPobj != nullptr && !model_all_finite(padNLPobj, nNLPobj))
      return static_cast<int>(QVERR_INPUT_RANGE);
    return static_cast<int>(QVERR_OK);
  });
  if (rc != QVERR_OK) return rc;
  rc = api_guarded([&] {
    return store_nlp_structure(pModel, paiNLPcols, panNLPcols, padNLPcoef, paiNLProws, nNLPobj,
                               paiNLPobj, padNLPobj, static_cast<int32_t>(entries));
  });
  if (rc != QVERR_OK) model_reset(pModel);
  return rc;
}

}  // extern "C"
