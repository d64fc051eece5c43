// Name queries: the model-level texts and the name pools, one name by index,
// and the index of a name through the name tables that the lookups build on
// first use.
#include <cstring>

#include "clib/base/hashtabl.h"
#include "mem.h"
#include "query_model.h"

namespace {

void copy_text(char* to, const char* from) {
  if (to == nullptr) return;
  if (from == nullptr)
    *to = '\0';
  else
    std::strcpy(to, from);
}

// Copies one kind's pool and, when both buffers are given, points the
// caller's pointers at the same offsets inside the caller's copy. Without
// names of the kind nothing is written: the pool's reported length is 0.
void copy_pool(char** toNames, char* toText, char* const* names, const char* text,
               int32_t count) {
  int32_t bytes = query_name_pool_length(names, text, count);
  if (bytes <= 0 || toText == nullptr) return;
  std::memcpy(toText, text, static_cast<size_t>(bytes));
  if (toNames == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    // A name without text reads as the empty text at the pool's end.
    ptrdiff_t offset = names[i] != nullptr ? names[i] - text : bytes - 1;
    toNames[i] = toText + offset;
  }
}

// Releases whatever a table holds (its chains and the name array and pool it
// handed out) and leaves it as freshly initialised.
void drop_table(NameHashTable* table, int32_t* built) {
  hashtabl_free(table);
  mem_release(&table->names);
  mem_release(&table->pool);
  hashtabl_init(table);
  *built = 0;
}

// Builds a name table over `count` names, the value of each name being its
// index. A name that occurs again keeps the index of its first occurrence and
// the build goes on, so every distinct name can be found. Only a failed
// allocation stops the build; the table is then dropped, so that it is
// never left half-built and marked built.
int build_table(NameHashTable* table, int32_t* built, char* const* names, int32_t count) {
  hashtabl_init(table);
  int rc = hashtabl_alloc(table, &table->names, &table->pool,
                          static_cast<uint32_t>(count > 0 ? count : 0));
  if (rc != QVERR_OK) {
    drop_table(table, built);
    return rc;
  }
  *built = 1;
  for (int32_t i = 0; i < count; ++i) {
    const char* name = names[i];
    if (name == nullptr || *name == '\0') continue;
    int32_t result = hashtabl_insert(table, name, i, &table->names, &table->pool);
    if (result >= 0) continue;
    if (result == -1) continue;  // already stored: the first index stays
    drop_table(table, built);
    return result == HASHTABL_NO_MEMORY ? QVERR_NO_MEMORY : QVERR_INTERNAL;
  }
  return QVERR_OK;
}

// The index lookup shared by columns, rows and cones.
int lookup(QuorvModel* m, NameHashTable* table, int32_t* built, char* const* names,
           int32_t count, const char* name, int32_t* index) {
  if (index != nullptr) *index = -1;
  if (m == nullptr || names == nullptr || query_blocked(m)) return QVERR_NOT_AVAILABLE;
  if (!*built) {
    int rc = build_table(table, built, names, count);
    if (rc != QVERR_OK) return rc;
  }
  int32_t value = -1;
  if (hashtabl_find(table, name, &value) < 0) return QVERR_INDEX_RANGE;
  if (index != nullptr) *index = value;
  return QVERR_OK;
}

// The name getter shared by columns, rows and cones.
int name_of(const QuorvModel* m, char* const* names, int32_t count, int32_t i, char* buffer) {
  if (buffer != nullptr) *buffer = '\0';
  if (m == nullptr || names == nullptr || query_blocked(m)) return QVERR_NOT_AVAILABLE;
  if (i < 0 || i >= count) return QVERR_INDEX_RANGE;
  copy_text(buffer, names[i]);
  return QVERR_OK;
}

}  // namespace

int32_t query_name_pool_length(char* const* names, const char* text, int32_t count) {
  if (names == nullptr || text == nullptr || count <= 0) return 0;
  const char* last = names[count - 1];
  if (last == nullptr) return 0;
  return static_cast<int32_t>(last - text) + static_cast<int32_t>(std::strlen(last)) + 1;
}

int query_get_cone_index(QuorvModel* model, const char* name, int32_t* index) {
  if (model == nullptr) return lookup(nullptr, nullptr, nullptr, nullptr, 0, name, index);
  return lookup(model, &model->coneHash, &model->coneHashBuilt, model->coneNames,
                model->numCones, name, index);
}

extern "C" {

QV_API int QVgetNameData(QuorvModel* pModel, char* pszTitle, char* pszObjName,
                         char* pszRhsName, char* pszRngName, char* pszBndname,
                         char** paszConNames, char* pachConNameData, char** paszVarNames,
                         char* pachVarNameData) {
  return api_guarded([&]() -> int {
    int rc = query_check_model(pModel);
    if (rc != QVERR_OK) return rc;
    const QuorvModel& m = *pModel;
    copy_text(pszTitle, m.title);
    copy_text(pszObjName, m.objName);
    copy_text(pszRhsName, m.rhsName);
    copy_text(pszRngName, m.rangeName);
    copy_text(pszBndname, m.boundName);
    copy_pool(paszConNames, pachConNameData, m.rowNames, m.rowNameText, m.numRows);
    copy_pool(paszVarNames, pachVarNameData, m.colNames, m.colNameText, m.numCols);
    return QVERR_OK;
  });
}

QV_API int QVgetVariableNamej(QuorvModel* pModel, int iVar, char* pachVarName) {
  return api_guarded([&]() -> int {
    if (pModel == nullptr) return name_of(nullptr, nullptr, 0, iVar, pachVarName);
    return name_of(pModel, pModel->colNames, pModel->numCols, iVar, pachVarName);
  });
}

QV_API int QVgetConstraintNamei(QuorvModel* pModel, int iCon, char* pachConName) {
  return api_guarded([&]() -> int {
    if (pModel == nullptr) return name_of(nullptr, nullptr, 0, iCon, pachConName);
    return name_of(pModel, pModel->rowNames, pModel->numRows, iCon, pachConName);
  });
}

QV_API int QVgetConeNamei(QuorvModel* pModel, int iCone, char* pachConeName) {
  return api_guarded([&]() -> int {
    if (pModel == nullptr) return name_of(nullptr, nullptr, 0, iCone, pachConeName);
    return name_of(pModel, pModel->coneNames, pModel->numCones, iCone, pachConeName);
  });
}

QV_API int QVgetVariableIndex(QuorvModel* pModel, const char* pszVarName, int* piVar) {
  return api_guarded([&]() -> int {
    if (pModel == nullptr) return lookup(nullptr, nullptr, nullptr, nullptr, 0, pszVarName, piVar);
    return lookup(pModel, &pModel->colHash, &pModel->colHashBuilt, pModel->colNames,
                  pModel->numCols, pszVarName, piVar);
  });
}

QV_API int QVgetConstraintIndex(QuorvModel* pModel, const char* pszConName, int* piCon) {
  return api_guarded([&]() -> int {
    if (pModel == nullptr) return lookup(nullptr, nullptr, nullptr, nullptr, 0, pszConName, piCon);
    return lookup(pModel, &pModel->rowHash, &pModel->rowHashBuilt, pModel->rowNames,
                  pModel->numRows, pszConName, piCon);
  });
}

}  // extern "C"
