// The string list of the instruction lists: loading (whole or one by one),
// the build that gives every string its ordinal value, deletion, the value
// query, the copy of values into working models, and the rule that says
// which operators may take string operands.
#include <algorithm>
#include <cstring>
#include <new>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "instr_codes.h"
#include "instr_data.h"
#include "clib/base/api_guard.h"

namespace {

constexpr const char* kSrc = "clib/nlp/loadnlp";

// State of a model's string list, kept in stringState. NONE accepts either way of loading,
// APPENDED accepts further single strings or the build, and BUILT refuses both until delete_string
// resets the word. Values can be read only in BUILT.
constexpr int32_t STRINGS_NONE = 0;
constexpr int32_t STRINGS_APPENDED = -1;
constexpr int32_t STRINGS_BUILT = 1;

bool model_has_data(const QuorvModel* m) { return m->numRows > 0 || m->numCols > 0; }

// The list lives in the instruction data: once the record is gone (a failed
// load releases it) there is no list, whatever the state word said.
int32_t string_state(QuorvModel* m) {
  if (m->instr == nullptr) m->stringState = STRINGS_NONE;
  return m->stringState;
}

// Releases texts, entries, values and ranks; the list is then empty.
void empty_list(StringList* s) {
  // Entries can be null while count is positive, because delete_string_data and
  // loadnlp_set_string_values both leave values without texts.
  if (s->entries != nullptr)
    for (int32_t i = 0; i < s->count; ++i) mem_free(s->entries[i].text);
  mem_release(&s->entries);
  mem_release(&s->values);
  mem_release(&s->ranks);
  s->count = 0;
  s->capacity = 0;
}

// The entry's own copy of a text, or 2061 when it is longer than the limit.
int copy_text(const char* text, int32_t limit, char** out) {
  *out = nullptr;
  const size_t len = std::strlen(text);
  // The limit excludes the terminating zero. A negative limit counts as 0; cast directly to size_t
  // it would become huge and let any length through.
  if (len > static_cast<size_t>(limit < 0 ? 0 : limit)) return QVERR_STRING_LENGTH;
  char* copy = nullptr;
  if (mem_malloc_bytes(&copy, static_cast<int64_t>(len) + 1, kSrc, __LINE__) != QVERR_OK)
    return QVERR_NO_MEMORY;
  std::memcpy(copy, text, len + 1);
  *out = copy;
  return QVERR_OK;
}

// Byte order of the texts as unsigned characters; a prefix sorts first.
bool text_less(const StringEntry& a, const StringEntry& b) {
  const int c = std::strcmp(a.text, b.text);
  if (c != 0) return c < 0;
  // Equal texts fall back to load order, since std::sort is not stable and the ranks of duplicates
  // would otherwise be arbitrary.
  return a.index < b.index;
}

int load_string_data(QuorvModel* m, int32_t k, char** texts) {
  if (m == nullptr || texts == nullptr) return QVERR_NULL_POINTER;
  // Strings have to be loaded before the model gets rows or columns.
  if (model_has_data(m)) return QVERR_ALREADY_LOADED;
  if (string_state(m) != STRINGS_NONE) return QVERR_STRINGS_LOADED;
  if (k < 0) return QVERR_INSTRUCT_COUNT;
  if (loadnlp_new_instruction_data(m) != QVERR_OK) return QVERR_NO_MEMORY;
  StringList* s = &m->instr->strings;
  // A failed load_string can leave allocated arrays behind while the state is still NONE, so they
  // are released before new ones are made.
  empty_list(s);
  if (k > 0) {
    if (mem_calloc(&s->entries, k) != QVERR_OK ||
        mem_calloc_doubles(&s->values, k, kSrc, __LINE__) != QVERR_OK ||
        mem_calloc_ints(&s->ranks, k, kSrc, __LINE__) != QVERR_OK) {
      empty_list(s);
      return QVERR_NO_MEMORY;
    }
  }
  // The count is set before the texts are copied so that empty_list, on a refused text, reaches
  // the copies already made.
  s->count = k;
  s->capacity = k;
  for (int32_t i = 0; i < k; ++i) {
    int rc = texts[i] == nullptr ? QVERR_NULL_POINTER : QVERR_OK;
    char* copy = nullptr;
    if (rc == QVERR_OK) rc = copy_text(texts[i], m->stringLenLmt, &copy);
    if (rc != QVERR_OK) {
      // A refused text leaves no half-filled list behind.
      empty_list(s);
      return rc;
    }
    s->entries[i].index = i;
    s->entries[i].text = copy;
  }
  const int rc = loadnlp_build_strings(m);
  if (rc != QVERR_OK) return rc;
  // With k = 0 the build returns early without touching the state, so it is set here and an empty
  // load also counts as built.
  m->stringState = STRINGS_BUILT;
  return QVERR_OK;
}

int load_string(QuorvModel* m, const char* text) {
  if (m == nullptr || text == nullptr) return QVERR_NULL_POINTER;
  if (model_has_data(m)) return QVERR_ALREADY_LOADED;
  if (string_state(m) == STRINGS_BUILT) return QVERR_STRINGS_LOADED;
  if (loadnlp_new_instruction_data(m) != QVERR_OK) return QVERR_NO_MEMORY;
  StringList* s = &m->instr->strings;
  if (s->capacity == 0) {
    if (mem_calloc(&s->entries, 1) != QVERR_OK ||
        mem_calloc_doubles(&s->values, 1, kSrc, __LINE__) != QVERR_OK ||
        mem_calloc_ints(&s->ranks, 1, kSrc, __LINE__) != QVERR_OK) {
      empty_list(s);
      return QVERR_NO_MEMORY;
    }
    s->capacity = 1;
  } else if (static_cast<int64_t>(s->count) + 2 >= s->capacity) {
    // Doubling starts before the arrays are full, when fewer than three slots are free: appending
    // one by one gives capacities 1, 2, 4, 8, and then 16 at the seventh string. The product is
    // taken in 64 bits so that overflow is caught below.
    const int64_t cap = 2 * static_cast<int64_t>(s->capacity);
    if (cap > INT32_MAX) return QVERR_NO_MEMORY;
    // Each array keeps its contents when the heap refuses.
    if (mem_realloc(&s->entries, cap) != QVERR_OK ||
        mem_realloc_doubles(&s->values, cap, kSrc, __LINE__) != QVERR_OK ||
        mem_realloc_ints(&s->ranks, cap, kSrc, __LINE__) != QVERR_OK)
      return QVERR_NO_MEMORY;
    // Raised only after all three arrays have grown, so after a partial failure it still holds for
    // the smallest of them.
    s->capacity = static_cast<int32_t>(cap);
  }
  char* copy = nullptr;
  const int rc = copy_text(text, m->stringLenLmt, &copy);
  if (rc != QVERR_OK) return rc;
  s->entries[s->count].index = s->count;
  s->entries[s->count].text = copy;
  s->values[s->count] = 0.0;
  s->ranks[s->count] = 0;
  ++s->count;
  // Bars load_string_data from replacing the list; the stored value stays 0 until the build
  // assigns one.
  m->stringState = STRINGS_APPENDED;
  return QVERR_OK;
}

// Drops the texts but keeps values, ranks, count and the BUILT state, so get_string_value still
// answers. A repeated call finds no entries and succeeds again.
int delete_string_data(QuorvModel* m) {
  if (m == nullptr) return QVERR_NULL_POINTER;
  if (string_state(m) != STRINGS_BUILT) return QVERR_STRINGS_NOT_LOADED;
  StringList* s = &m->instr->strings;
  if (s->entries != nullptr)
    for (int32_t i = 0; i < s->count; ++i) mem_free(s->entries[i].text);
  mem_release(&s->entries);
  return QVERR_OK;
}

// Drops the values as well and returns to NONE, after which strings can be loaded again.
int delete_string(QuorvModel* m) {
  if (m == nullptr) return QVERR_NULL_POINTER;
  if (string_state(m) != STRINGS_BUILT) return QVERR_STRINGS_NOT_LOADED;
  empty_list(&m->instr->strings);
  m->stringState = STRINGS_NONE;
  return QVERR_OK;
}

int get_string_value(QuorvModel* m, int32_t i, double* value) {
  if (m == nullptr || value == nullptr) return QVERR_NULL_POINTER;
  if (string_state(m) != STRINGS_BUILT) return QVERR_STRINGS_NOT_LOADED;
  const StringList* s = &m->instr->strings;
  // The index is the zero-based load position, not the sorted one. An empty built list has no
  // values array.
  if (i < 0 || i >= s->count || s->values == nullptr) return QVERR_NOT_AVAILABLE;
  *value = s->values[i];
  return QVERR_OK;
}

}  // namespace

// Sorts the entries by text and numbers the distinct texts from 1, so comparing two values gives
// the same result as comparing their texts. Loading "b", "a", "b" gives values 2, 1, 2 and ranks
// 1, 0, 2. An empty list returns success with the state unchanged.
int loadnlp_build_strings(QuorvModel* m) {
  if (m == nullptr) return QVERR_NULL_POINTER;
  if (model_has_data(m)) return QVERR_ALREADY_LOADED;
  if (string_state(m) == STRINGS_BUILT) return QVERR_STRINGS_LOADED;
  if (m->instr == nullptr) return QVERR_OK;
  StringList* s = &m->instr->strings;
  if (s->count <= 0 || s->entries == nullptr) return QVERR_OK;
  s->capacity = s->count;
  std::sort(s->entries, s->entries + s->count, text_less);
  double v = 1.0;
  for (int32_t p = 0; p < s->count; ++p) {
    const StringEntry& e = s->entries[p];
    // Only a text greater than its predecessor raises the value, so duplicates share one while
    // their ranks differ.
    if (p > 0 && std::strcmp(e.text, s->entries[p - 1].text) > 0) v += 1.0;
    // Sorting moved the entries, so results are stored under the original index that callers use.
    s->values[e.index] = v;
    s->ranks[e.index] = p;
  }
  m->stringState = STRINGS_BUILT;
  return QVERR_OK;
}

// Replaces the whole list by a copy of ready-made values, without texts or ranks, and marks it
// built. Null values leave the existing list as it is.
int loadnlp_set_string_values(QuorvModel* m, int32_t k, const double* values) {
  if (m == nullptr) return QVERR_NULL_POINTER;
  if (values == nullptr) return QVERR_OK;
  if (k < 0) return QVERR_INSTRUCT_COUNT;
  if (loadnlp_new_instruction_data(m) != QVERR_OK) return QVERR_NO_MEMORY;
  StringList* s = &m->instr->strings;
  empty_list(s);
  if (k > 0) {
    if (mem_malloc_doubles(&s->values, k, kSrc, __LINE__) != QVERR_OK) return QVERR_NO_MEMORY;
    std::memcpy(s->values, values, static_cast<size_t>(k) * sizeof(double));
  }
  s->count = k;
  s->capacity = k;
  m->stringState = STRINGS_BUILT;
  return QVERR_OK;
}

// Returns 0 when the operands are allowed and -1 when not. Two strings pass only for a comparison;
// a string paired with a number is refused, as is a flag other than 0 or 1.
int loadnlp_string_operand_rule(int32_t firstIsString, int32_t secondIsString, int32_t opcode) {
  if (firstIsString == 0 && secondIsString == 0) return 0;
  if (firstIsString == 1 && secondIsString == 1) return instr_is_comparison(opcode) ? 0 : -1;
  return -1;
}

extern "C" {

// The array must hold nStrings pointers; one null among them fails the whole load. Texts are
// copied, so the caller keeps ownership of its own.
QV_API int QVloadStringData(QuorvModel* pModel, int nStrings, char** paszStringData) {
  return api_guarded([&] { return load_string_data(pModel, nStrings, paszStringData); });
}

QV_API int QVloadString(QuorvModel* pModel, const char* pszString) {
  return api_guarded([&] { return load_string(pModel, pszString); });
}

// Needed after the last QVloadString before values can be read; QVloadStringData runs the same
// build itself.
QV_API int QVbuildStringData(QuorvModel* pModel) {
  return api_guarded([&] { return loadnlp_build_strings(pModel); });
}

QV_API int QVdeleteStringData(QuorvModel* pModel) {
  return api_guarded([&] { return delete_string_data(pModel); });
}

QV_API int QVdeleteString(QuorvModel* pModel) {
  return api_guarded([&] { return delete_string(pModel); });
}

QV_API int QVgetStringValue(QuorvModel* pModel, int iString, double* pdValue) {
  return api_guarded([&] { return get_string_value(pModel, iString, pdValue); });
}

}  // extern "C"
