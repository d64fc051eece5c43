// The instruction lists keep copies of what the model holds (the variables'
// bounds, types and start values, the rows' types, the linear terms in term
// groups): they follow the changes the ground makes to the model, which
// reaches these routines through its table of routines from above
// (clib/base/solver_hooks.h).
#include "loadnlp_follow.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "clib/base/mem_arrays.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "instr_codes.h"
#include "instr_data.h"
#include "clib/global/linearz_compact.h"
#include "loadnlp.h"

namespace {

// Words of the term group "coefficient times column" appended to a list.
constexpr int32_t TERM_GROUP_WORDS = 6;

// Appends `add` to the number table and stores its index in *index.
int append_number(NumberTable* t, double add, int32_t* index) {
  if (t->count >= t->capacity) {
    const int64_t grown = 2 * static_cast<int64_t>(std::max(t->capacity, 1));
    if (grown > INT32_MAX) return QVERR_NO_MEMORY;
    if (mem_realloc(&t->values, grown) != QVERR_OK) return QVERR_NO_MEMORY;
    t->capacity = static_cast<int32_t>(grown);
  }
  *index = t->count;
  t->values[t->count++] = add;
  return QVERR_OK;
}

// One term group per (number index, column) pair appended to each row's
// list of buffer b; rows move back to make room, so the buffer is rebuilt
// with the lists back to back in row order.
int append_term_groups(CodeBuffer* b,
                       const std::vector<std::vector<std::pair<int32_t, int32_t>>>& groups) {
  int64_t total = 0;
  for (int32_t r = 0; r < b->rowCount; ++r) {
    if (b->start[r] < 0 || b->end[r] < b->start[r] || b->end[r] > b->wordCount)
      return QVERR_INTERNAL;
    total += b->end[r] - b->start[r] + TERM_GROUP_WORDS * static_cast<int64_t>(groups[r].size());
  }
  const int64_t capacity = std::max<int64_t>({total, b->wordCapacity, 1});
  if (capacity > INT32_MAX) return QVERR_NO_MEMORY;
  int32_t* words = nullptr;
  if (mem_calloc(&words, capacity) != QVERR_OK) return QVERR_NO_MEMORY;
  int32_t at = 0;
  for (int32_t r = 0; r < b->rowCount; ++r) {
    const int32_t len = b->end[r] - b->start[r];
    if (len > 0) std::memcpy(words + at, b->words + b->start[r], sizeof(int32_t) * len);
    b->start[r] = at;
    at += len;
    for (const auto& [number, column] : groups[r]) {
      words[at++] = EP_PUSH_NUM;
      words[at++] = number;
      words[at++] = EP_PUSH_VAR;
      words[at++] = column;
      words[at++] = EP_MULTIPLY;
      words[at++] = EP_PLUS;
    }
    b->end[r] = at;
    if (b->length != nullptr) b->length[r] = at - b->start[r];
  }
  if (b->rowCount <= b->rowCapacity) {
    b->start[b->rowCount] = at;
    b->end[b->rowCount] = at;
  }
  mem_free(b->words);
  b->words = words;
  b->wordCapacity = static_cast<int32_t>(capacity);
  b->wordCount = at;
  return QVERR_OK;
}

// Grows one per-variable array of the instruction data to `want` entries.
template <typename T>
int grow_variable_array(T** array, int32_t valid, int32_t want) {
  if (*array == nullptr) return QVERR_OK;
  return mem_grow_array(array, valid, want, T{});
}

// Rewrites the column pushes of every list of buffer b through the variable
// map: a surviving column's push takes its new number, a deleted column's
// push becomes a push of the reserved number 0 (in a vector push, the
// operand becomes that number). Term groups "number times deleted column,
// plus" left at the end of a list are cut off.
void rewrite_column_pushes(CodeBuffer* b, const std::vector<int32_t>& varMap) {
  if (b->rowCount <= 0 || b->words == nullptr || b->start == nullptr || b->end == nullptr) return;
  const int64_t vars = static_cast<int64_t>(varMap.size());
  auto renumber = [&](int32_t* word) -> bool {
    if (*word < 0 || *word >= vars) return true;
    const int32_t to = varMap[*word];
    if (to < 0) return false;
    *word = to;
    return true;
  };
  std::vector<int32_t> steps;  // where the row's instructions start
  for (int32_t r = 0; r < b->rowCount; ++r) {
    const int32_t s = b->start[r];
    int32_t e = b->end[r];
    if (s < 0 || e < s || e > b->wordCount) continue;
    int32_t* words = b->words;
    steps.clear();
    int32_t ip = s;
    while (ip < e) {
      const int32_t size = linearz_instruction_words(words, ip, e);
      if (size == 0) break;  // not a list the loaders keep: left as it is
      steps.push_back(ip);
      const int32_t op = words[ip];
      if (op == EP_PUSH_VAR) {
        if (!renumber(&words[ip + 1])) {
          words[ip] = EP_PUSH_NUM;
          words[ip + 1] = INSTR_NUM_ZERO;
        }
      } else if (op == EP_VPUSH_VAR) {
        for (int32_t i = 0; i < words[ip + 1]; ++i)
          if (!renumber(&words[ip + 2 + i])) words[ip + 2 + i] = INSTR_NUM_ZERO;
      }
      ip += size;
    }
    if (ip != e) continue;
    // A term group is four instructions of six words; the instruction
    // before it keeps the list's value, so at least one more must remain.
    while (steps.size() > 4) {
      const size_t n = steps.size();
      const int32_t g = steps[n - 4];
      const bool group = g + 6 == e && steps[n - 3] == g + 2 && steps[n - 2] == g + 4 &&
                         steps[n - 1] == g + 5 && words[g] == EP_PUSH_NUM &&
                         words[g + 2] == EP_PUSH_NUM && words[g + 3] == INSTR_NUM_ZERO &&
                         words[g + 4] == EP_MULTIPLY && words[g + 5] == EP_PLUS;
      if (!group) break;
      e = g;
      steps.resize(n - 4);
    }
    b->end[r] = e;
    if (b->length != nullptr) b->length[r] = e - s;
  }
}

template <typename T>
int shrink_variable_array(T** array, const std::vector<int32_t>& map, int32_t count) {
  if (*array == nullptr) return QVERR_OK;
  mem_pack_by_map(*array, map, static_cast<int64_t>(map.size()));
  return mem_realloc(array, std::max(count, 1));
}

}  // namespace

void loadnlp_follow_bounds(QuorvModel* m, bool upper, const int32_t* cols, const double* values,
                           int32_t count) {
  VariableTable* vars = &m->instr->variables;
  double* target = upper ? vars->upper : vars->lower;
  if (target == nullptr) return;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t j = cols[k];
    if (j >= vars->count) continue;
    const double v = upper ? model_stored_upper(values[k]) : model_stored_lower(values[k]);
    target[j] = std::isfinite(values[k]) ? values[k] : v;
  }
}

void loadnlp_follow_row_types(QuorvModel* m, const int32_t* rows, const char* types,
                              int32_t count) {
  CodeBuffer* copy = &m->instr->constraints;
  if (copy->kind == nullptr) return;
  for (int32_t k = 0; k < count; ++k)
    if (rows[k] < copy->rowCount) copy->kind[rows[k]] = types[k];
}

void loadnlp_follow_start_point(QuorvModel* m, const double* values, int32_t n) {
  VariableTable& vars = m->instr->variables;
  if (vars.start == nullptr) return;
  const int32_t held = vars.count < n ? vars.count : n;
  for (int32_t j = 0; j < held; ++j) vars.start[j] = values[j];
}

// The new columns enter the instruction data: their variables, and one term
// group per coefficient in the objective's and the rows' lists. The columns
// are already stored in the model (first new column `first`).
int loadnlp_follow_added_columns(QuorvModel* m, int32_t first, int32_t n, const char* types,
                                  const double* obj) {
  InstructionData* d = m->instr;
  VariableTable* v = &d->variables;
  // The lists number the variables as the model numbers its columns.
  if (v->count != first) return QVERR_OK;
  const int32_t count = first + n;
  if (count > v->capacity) {
    int rc = QVERR_OK;
    if (rc == QVERR_OK) rc = mem_grow_array(&v->map, v->count, count, 0);
    if (rc == QVERR_OK) rc = mem_grow_array(&v->lower, v->count, count, 0.0);
    if (rc == QVERR_OK) rc = mem_grow_array(&v->upper, v->count, count, 0.0);
    if (rc == QVERR_OK) rc = mem_grow_array(&v->start, v->count, count, 0.0);
    if (rc == QVERR_OK) rc = mem_grow_array(&v->types, v->count, count, 'C');
    if (rc == QVERR_OK) rc = grow_variable_array(&v->work, v->count, count);
    if (rc == QVERR_OK) rc = grow_variable_array(&v->lowerCopy, v->count, count);
    if (rc == QVERR_OK) rc = grow_variable_array(&v->upperCopy, v->count, count);
    if (rc != QVERR_OK) return rc;
    v->capacity = count;
  }

  std::vector<std::vector<std::pair<int32_t, int32_t>>> objGroups(
      static_cast<size_t>(std::max(d->objective.rowCount, 0)));
  std::vector<std::vector<std::pair<int32_t, int32_t>>> rowGroups(
      static_cast<size_t>(std::max(d->constraints.rowCount, 0)));
  for (int32_t k = 0; k < n; ++k) {
    const int32_t j = first + k;
    const double lo = m->lower[j];
    const double up = m->upper[j];
    v->lower[j] = lo;
    v->upper[j] = up;
    v->start[j] = 0.0;
    const char type = types != nullptr ? types[k] : 'C';
    v->types[j] = type;
    if (type == 'B' || type == 'I') ++v->integerCount;
    v->map[j] = j;
    if (v->work != nullptr) v->work[j] = up >= MODEL_NUMBER_INFINITY && lo == 0.0 ? 0.0 : (lo + up) / 2.0;
    if (v->lowerCopy != nullptr) v->lowerCopy[j] = lo;
    if (v->upperCopy != nullptr) v->upperCopy[j] = up;

    if (obj != nullptr && obj[k] != 0.0 && !objGroups.empty()) {
      int32_t index = 0;
      if (append_number(&d->numbers, obj[k], &index) != QVERR_OK) return QVERR_NO_MEMORY;
      objGroups[0].emplace_back(index, j);
    }
    for (int32_t p = 0; p < m->colLen[j]; ++p) {
      const int32_t r = m->rowIndex[m->colStart[j] + p];
      // Rows added after the lists were loaded have no list of their own.
      if (r >= d->constraints.rowCount) continue;
      int32_t index = 0;
      if (append_number(&d->numbers, m->aValues[m->colStart[j] + p], &index) != QVERR_OK)
        return QVERR_NO_MEMORY;
      rowGroups[r].emplace_back(index, j);
    }
  }
  v->count = count;
  int rc = QVERR_OK;
  if (!objGroups.empty()) rc = append_term_groups(&d->objective, objGroups);
  if (rc == QVERR_OK && !rowGroups.empty()) rc = append_term_groups(&d->constraints, rowGroups);
  return rc;
}

// The instruction data follows the deletion of columns: its variables are
// packed and every list's column pushes renumbered, then the lists are
// compacted. `map` covers the model's old columns; variables behind them
// (columns of linearization) move down by the number deleted.
int loadnlp_follow_deleted_columns(QuorvModel* m, const std::vector<int32_t>& map,
                                    int32_t deleted) {
  InstructionData* d = m->instr;
  VariableTable* v = &d->variables;
  const int32_t oldCount = std::max(v->count, 0);
  std::vector<int32_t> varMap(static_cast<size_t>(oldCount));
  for (int32_t j = 0; j < oldCount; ++j)
    varMap[j] = j < static_cast<int32_t>(map.size()) ? map[j] : j - deleted;
  int32_t newCount = 0;
  for (int32_t j = 0; j < oldCount; ++j)
    if (varMap[j] >= 0) ++newCount;

  int rc = QVERR_OK;
  if (newCount != oldCount) {
    if (rc == QVERR_OK) rc = shrink_variable_array(&v->map, varMap, newCount);
    if (rc == QVERR_OK) rc = shrink_variable_array(&v->lower, varMap, newCount);
    if (rc == QVERR_OK) rc = shrink_variable_array(&v->upper, varMap, newCount);
    if (rc == QVERR_OK) rc = shrink_variable_array(&v->start, varMap, newCount);
    if (rc == QVERR_OK) rc = shrink_variable_array(&v->work, varMap, newCount);
    if (rc == QVERR_OK) rc = shrink_variable_array(&v->types, varMap, newCount);
    if (rc == QVERR_OK) rc = shrink_variable_array(&v->lowerCopy, varMap, newCount);
    if (rc == QVERR_OK) rc = shrink_variable_array(&v->upperCopy, varMap, newCount);
    v->count = newCount;
    v->capacity = std::max(newCount, 1);
    v->integerCount = 0;
    if (v->types != nullptr)
      for (int32_t j = 0; j < newCount; ++j)
        if (v->types[j] == 'B' || v->types[j] == 'I') ++v->integerCount;
  }
  rewrite_column_pushes(&d->objective, varMap);
  rewrite_column_pushes(&d->constraints, varMap);
  const int compacted = linearz_compact_lists(m, 0);
  return rc != QVERR_OK ? rc : compacted;
}

// The constraint lists of deleted rows go with their rows, so that row i's
// list stays the list of model row i.
int loadnlp_follow_deleted_rows(QuorvModel* m, const std::vector<int32_t>& map, int32_t newRows) {
  CodeBuffer* b = &m->instr->constraints;
  if (b->rowCount != static_cast<int32_t>(map.size())) return QVERR_OK;
  const int64_t rows = b->rowCount;
  mem_pack_by_map(b->start, map, rows);
  mem_pack_by_map(b->end, map, rows);
  mem_pack_by_map(b->length, map, rows);
  mem_pack_by_map(b->kind, map, rows);
  mem_pack_by_map(b->nonlinear, map, rows);
  mem_pack_by_map(b->rowValue, map, rows);
  mem_pack_by_map(b->lnzMap, map, rows);
  for (int32_t* aux : b->aux) mem_pack_by_map(aux, map, rows);
  b->rowCount = newRows;
  return linearz_compact_buffer(b);
}

char* loadnlp_row_kinds(QuorvModel* m, int32_t rows) {
  const CodeBuffer& constraints = m->instr->constraints;
  return constraints.kind != nullptr && constraints.rowCount == rows ? constraints.kind : nullptr;
}

void loadnlp_release(QuorvModel* m) {
  loadnlp_free_instruction_data(&m->instr);
  loadnlp_release_model_lists(m);
}
