// QVloadNameData: the model-level texts (title, objective, right-hand-side,
// range and bound set names) and the names of rows, columns and cones, each
// family kept as one text pool with a pointer per member into it.
#include <cstring>
#include <new>

#include "advanced.h"
#include "mem.h"
#include "model.h"
#include "query_release.h"
#include "qverr.h"

namespace {

// Replaces one model-level text by a copy of `text`. When the copy cannot be
// made the old text stays.
int store_text(char** slot, const char* text) {
  const size_t len = std::strlen(text);
  char* copy = nullptr;
  if (mem_malloc_bytes(&copy, static_cast<int64_t>(len) + 1, "load", __LINE__) != QVERR_OK)
    return QVERR_NO_MEMORY;
  std::memcpy(copy, text, len + 1);
  mem_free(*slot);
  *slot = copy;
  return QVERR_OK;
}

// Replaces a family of names: `entries` zeroed pointers (one per member, plus
// any extra entry the family keeps) into a pool holding every name with its
// terminator, plus `extraBytes`. A member without a name (a null entry in the
// caller's array) gets the empty name. The new pool and pointers are built
// before the old ones go, so a failed allocation keeps the old names.
int store_names(char*** names, char** pool, const char* const* given, int32_t count,
                int64_t entries, int64_t extraBytes) {
  int64_t bytes = extraBytes;
  for (int32_t i = 0; i < count; ++i)
    bytes += static_cast<int64_t>(given[i] != nullptr ? std::strlen(given[i]) : 0) + 1;
  char* text = nullptr;
  char** pointers = nullptr;
  if (mem_calloc_bytes(&text, bytes, "load", __LINE__) != QVERR_OK) return QVERR_NO_MEMORY;
  if (mem_calloc(&pointers, entries) != QVERR_OK) {
    mem_free(text);
    return QVERR_NO_MEMORY;
  }
  char* at = text;
  for (int32_t i = 0; i < count; ++i) {
    const char* name = given[i] != nullptr ? given[i] : "";
    const size_t len = std::strlen(name);
    std::memcpy(at, name, len + 1);
    pointers[i] = at;
    at += len + 1;
  }
  mem_free(*names);
  mem_free(*pool);
  *names = pointers;
  *pool = text;
  return QVERR_OK;
}

int load_name_data(QuorvModel* m, const char* title, const char* objName, const char* rhsName,
                   const char* rangeName, const char* boundName, const char* const* rowNames,
                   const char* const* colNames, const char* const* coneNames) {
  const char* texts[] = {title, objName, rhsName, rangeName, boundName};
  char** slots[] = {&m->title, &m->objName, &m->rhsName, &m->rangeName, &m->boundName};
  for (int k = 0; k < 5; ++k)
    if (texts[k] != nullptr && store_text(slots[k], texts[k]) != QVERR_OK)
      return QVERR_NO_MEMORY;

  // A name table built from the old names would answer lookups with them;
  // each table is dropped with the names it was built from.
  if (rowNames != nullptr && m->numRows > 0) {
    if (store_names(&m->rowNames, &m->rowNameText, rowNames, m->numRows,
                    static_cast<int64_t>(m->numRows) + 1, 1) != QVERR_OK)
      return QVERR_NO_MEMORY;
    advanced_drop_row_names_hash(m);
  }
  if (colNames != nullptr && m->numCols > 0) {
    if (store_names(&m->colNames, &m->colNameText, colNames, m->numCols, m->numCols, 0) !=
        QVERR_OK)
      return QVERR_NO_MEMORY;
    query_free_col_name_hash(m);
  }
  if (coneNames != nullptr && m->numCones > 0) {
    if (store_names(&m->coneNames, &m->coneNameText, coneNames, m->numCones,
                    static_cast<int64_t>(m->numCones) + 1, 1) != QVERR_OK)
      return QVERR_NO_MEMORY;
    query_free_cone_name_hash(m);
  }
  return QVERR_OK;
}

}  // namespace

extern "C" QV_API int QVloadNameData(QuorvModel* pModel, const char* pszTitle,
                                     const char* pszObjName, const char* pszRhsName,
                                     const char* pszRngName, const char* pszBndname,
                                     char** paszConNames, char** paszVarNames,
                                     char** paszConeNames) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  try {
    return load_name_data(pModel, pszTitle, pszObjName, pszRhsName, pszRngName, pszBndname,
                          paszConNames, paszVarNames, paszConeNames);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  } catch (...) {
    return QVERR_INTERNAL;
  }
}
