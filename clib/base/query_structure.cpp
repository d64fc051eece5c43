// Queries of the model parts beyond the linear matrix: quadratic terms,
// cones, special ordered and cardinality sets, and semicontinuous columns.
#include <algorithm>

#include "query_model.h"

namespace {

// The other set types are handed to callers as stored; these two are the ones that change what
// set_count reports.
constexpr char SET_TYPE_SOS1 = 1;
constexpr char SET_TYPE_CARD = 4;

// A null target means the caller did not ask for this array. With a null source or a count of 0 or
// less the target keeps its old content, so callers must read the count rather than the array to
// learn what was filled.
template <typename T>
void copy_out(T* to, const T* from, int64_t n) {
  if (to != nullptr && from != nullptr && n > 0) std::copy_n(from, n, to);
}

// The count a set reports beside its members: 1 for a type-1 set, the
// cardinality for a cardinality set, 0 for the others.
int32_t set_count(const QuorvModel& m, int32_t j) {
  if (m.setTypes[j] == SET_TYPE_SOS1) return 1;
  // A model without the cardinality array reports 0 here instead of failing.
  if (m.setTypes[j] == SET_TYPE_CARD) return m.setCard != nullptr ? m.setCard[j] : 0;
  return 0;
}

// setCols and setCard are left out on purpose: their users test them separately and still report
// types, counts and lengths without them.
bool sets_present(const QuorvModel& m) {
  return m.setTypes != nullptr && m.setStart != nullptr && m.setLen != nullptr;
}

}  // namespace

extern "C" {

// Flattens the quadratic rows into parallel triplet arrays. Every check comes before the first
// write, so a failure leaves the caller's arrays as they were; a null array is skipped without
// moving the others.
QV_API int QVgetQCData(QuorvModel* pModel, int* paiQCrows, int* paiQCcols1, int* paiQCcols2,
                       double* padQCcoef) {
  return api_guarded([&]() -> int {
    int rc = query_check_model(pModel);
    if (rc != QVERR_OK) return rc;
    const QuorvModel& m = *pModel;
    if (m.numQcRows > 0 &&
        (m.qcRowLen == nullptr || m.qcRowIndex == nullptr || m.qcRowStart == nullptr))
      return QVERR_INTERNAL;
    // The caller sized its buffers from the model's term count; a store that
    // disagrees with it is inconsistent and nothing is written.
    int64_t total = 0;
    // The sum is 64-bit so that many 32-bit lengths cannot wrap and match the stored count by
    // accident.
    for (int32_t k = 0; k < m.numQcRows; ++k) total += m.qcRowLen[k];
    if (total != m.numQcNonzeros) return QVERR_INTERNAL;
    if (total > 0 && (m.qcCol1 == nullptr || m.qcCol2 == nullptr || m.qcCoef == nullptr))
      return QVERR_INTERNAL;
    int32_t written = 0;
    for (int32_t k = 0; k < m.numQcRows; ++k) {
      // The source position comes from qcRowStart and the target from the running counter, so gaps
      // in the store are closed. With rows of 2 and 3 terms, the second row fills entries 2 to 4
      // wherever it starts in the store.
      int32_t first = m.qcRowStart[k];
      for (int32_t t = 0; t < m.qcRowLen[k]; ++t, ++written) {
        if (paiQCrows != nullptr) paiQCrows[written] = m.qcRowIndex[k];
        if (paiQCcols1 != nullptr) paiQCcols1[written] = m.qcCol1[first + t];
        if (paiQCcols2 != nullptr) paiQCcols2[written] = m.qcCol2[first + t];
        if (padQCcoef != nullptr) padQCcoef[written] = m.qcCoef[first + t];
      }
    }
    return QVERR_OK;
  });
}

// With null arrays this reports just the count, which a caller can use to size its buffers. The
// search position is written back to the model, hence the non-const reference below.
QV_API int QVgetQCDatai(QuorvModel* pModel, int iCon, int* pnQCnnz, int* paiQCcols1,
                        int* paiQCcols2, double* padQCcoef) {
  return api_guarded([&]() -> int {
    int rc = query_check_model(pModel);
    if (rc != QVERR_OK) return rc;
    // Row -1 is the objective.
    if (iCon < -1 || iCon >= pModel->numRows) return QVERR_INDEX_RANGE;
    QuorvModel& m = *pModel;
    if (m.numQcRows > 0 &&
        (m.qcRowLen == nullptr || m.qcRowIndex == nullptr || m.qcRowStart == nullptr))
      return QVERR_INTERNAL;
    // The quadratic rows are ascending; the cursor makes an ascending walk
    // over the rows cheap.
    int32_t k = m.qcCursor;
    // The scan only moves forward, so a cursor that is out of range or already past the wanted row
    // restarts at 0.
    if (k < 0 || k >= m.numQcRows || m.qcRowIndex[k] > iCon) k = 0;
    while (k < m.numQcRows && m.qcRowIndex[k] < iCon) ++k;
    m.qcCursor = k;
    if (k >= m.numQcRows || m.qcRowIndex[k] != iCon) {
      // Stepping back keeps the cursor usable after a miss. With quadratic rows 2, 5 and 9, asking
      // for 7 stops at position 2 and leaves the cursor at 1, from where a query for 8 goes on. It
      // also brings a cursor at the end back into range.
      if (m.qcCursor > 0) --m.qcCursor;
      if (pnQCnnz != nullptr) *pnQCnnz = 0;
      return QVERR_OK;
    }
    int32_t first = m.qcRowStart[k];
    int32_t n = m.qcRowLen[k];
    copy_out(paiQCcols1, m.qcCol1 + first, n);
    copy_out(paiQCcols2, m.qcCol2 + first, n);
    copy_out(padQCcoef, m.qcCoef + first, n);
    if (pnQCnnz != nullptr) *pnQCnnz = n;
    return QVERR_OK;
  });
}

QV_API int QVgetConeDatai(QuorvModel* pModel, int iCone, char* pachConeType, int* piNnz,
                          int* piCols) {
  return api_guarded([&]() -> int {
    int rc = query_check_model(pModel);
    if (rc != QVERR_OK) return rc;
    const QuorvModel& m = *pModel;
    // A model without cones rejects every index here, before the cone arrays are looked at.
    if (iCone < 0 || iCone >= m.numCones) return QVERR_INDEX_RANGE;
    if (m.coneTypes == nullptr || m.coneStart == nullptr || m.coneLen == nullptr)
      return QVERR_INTERNAL;
    if (pachConeType != nullptr) *pachConeType = m.coneTypes[iCone];
    int32_t n = m.coneLen[iCone];
    if (piNnz != nullptr) *piNnz = n;
    if (m.coneCols != nullptr) copy_out(piCols, m.coneCols + m.coneStart[iCone], n);
    return QVERR_OK;
  });
}

QV_API int QVgetSETSData(QuorvModel* pModel, int* piNsets, int* piNtnz, char* pachSETtype,
                         int* piCardnum, int* piNnz, int* piBegset, int* piVarndx) {
  return api_guarded([&]() -> int {
    if (pModel == nullptr) return QVERR_NULL_POINTER;
    const QuorvModel& m = *pModel;
    int32_t sets = std::max(m.numSets, 0);
    if (sets > 0 && !sets_present(m)) return QVERR_INTERNAL;
    int32_t written = 0;
    for (int32_t j = 0; j < sets; ++j) {
      int32_t n = m.setLen[j];
      if (pachSETtype != nullptr) pachSETtype[j] = m.setTypes[j];
      if (piCardnum != nullptr) piCardnum[j] = set_count(m, j);
      if (piNnz != nullptr) piNnz[j] = n;
      // Starts are offsets into the packed output, not the model's own setStart. Sets of 3 and 2
      // members give starts 0 and 3 and a total of 5; there is no closing entry, so the last set
      // ends at *piNtnz.
      if (piBegset != nullptr) piBegset[j] = written;
      if (piVarndx != nullptr && m.setCols != nullptr)
        copy_out(piVarndx + written, m.setCols + m.setStart[j], n);
      written += n;
    }
    if (piNsets != nullptr) *piNsets = sets;
    if (piNtnz != nullptr) *piNtnz = written;
    return QVERR_OK;
  });
}

QV_API int QVgetSETSDatai(QuorvModel* pModel, int iSet, char* pachSETType, int* piCardnum,
                          int* piNnz, int* piVarndx) {
  return api_guarded([&]() -> int {
    if (pModel == nullptr) return QVERR_NULL_POINTER;
    const QuorvModel& m = *pModel;
    // This precedes the array check, so a model without sets answers with an index error, not an
    // internal one.
    if (iSet < 0 || iSet >= m.numSets) return QVERR_INDEX_RANGE;
    if (!sets_present(m)) return QVERR_INTERNAL;
    int32_t n = m.setLen[iSet];
    if (pachSETType != nullptr) *pachSETType = m.setTypes[iSet];
    if (piCardnum != nullptr) *piCardnum = set_count(m, iSet);
    if (piNnz != nullptr) *piNnz = n;
    if (m.setCols != nullptr) copy_out(piVarndx, m.setCols + m.setStart[iSet], n);
    return QVERR_OK;
  });
}

QV_API int QVgetSemiContData(QuorvModel* pModel, int* piNvars, int* piVarndx, double* padC,
                             double* padD) {
  return api_guarded([&]() -> int {
    if (pModel == nullptr) return QVERR_NULL_POINTER;
    const QuorvModel& m = *pModel;
    int32_t n = std::max(m.numSemiCont, 0);
    if (n > 0 && (m.scCols == nullptr || m.scLower == nullptr || m.upper == nullptr))
      return QVERR_INTERNAL;
    for (int32_t k = 0; k < n; ++k) {
      int32_t j = m.scCols[k];
      // The column must be checked before it indexes the upper bounds. On failure the entries
      // before k are already written, but *piNvars is not.
      if (j < 0 || j >= m.numCols) return QVERR_INTERNAL;
      if (piVarndx != nullptr) piVarndx[k] = j;
      if (padC != nullptr) padC[k] = m.scLower[k];
      // The lower value is stored by list position k, while the upper value is the column's
      // ordinary upper bound, looked up by column j.
      if (padD != nullptr) padD[k] = m.upper[j];
    }
    if (piNvars != nullptr) *piNvars = n;
    return QVERR_OK;
  });
}

}  // extern "C"
