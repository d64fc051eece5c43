// The MPS sections that carry the linear model: ROWS, COLUMNS (with the
// integer and set markers), RHS, RANGES and BOUNDS (with semicontinuous
// bounds), and the ranged rows turned into slack columns at the end of a
// read.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "quorv.h"
#include "mps_read.h"

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char upper_case(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Stores a name in a table with the given value. 0, 2003 when the name is
// already there, 2001.
int insert_name(NameHashTable* table, const char* name, int32_t value) {
  const int32_t r = hashtabl_insert(table, name, value, &table->names, &table->pool);
  if (r == HASHTABL_NO_MEMORY) return QVERR_NO_MEMORY;
  if (r < 0) return QVERR_MPS_FILE;
  return QVERR_OK;
}

bool is_quadratic_keyword(const char* f1, bool withQuads) {
  return mpsread_keyword(f1, "QSECTION") || mpsread_keyword(f1, "QMATRIX") ||
         mpsread_keyword(f1, "QUADOBJ") || (withQuads && mpsread_keyword(f1, "QUADS"));
}

// The section lines that COLUMNS, RHS, RANGES and BOUNDS share: the
// quadratic and cone sections (QUADS only where `withQuads`), then the
// listed plain sections. 2003 for any other line.
struct NextSection {
  const char* keyword;
  MpsSection section;
};

int switch_section(QuorvModel* m, const MpsLine* line, MpsRead* rd, bool withQuads,
                   std::initializer_list<NextSection> plain) {
  const char* f1 = line->field[1];
  for (const NextSection& n : plain) {
    if (mpsread_keyword(f1, n.keyword)) {
      rd->section = n.section;
      return QVERR_OK;
    }
  }
  if (is_quadratic_keyword(f1, withQuads)) return mpsread_enter_quadratic(m, line, rd);
  if (mpsread_keyword(f1, "CSECTION")) return mpsread_enter_cone(m, line, rd);
  return QVERR_MPS_FILE;
}

// The vector (RHS, RANGES or BOUNDS) a data line belongs to: the first data
// line fixes the name (eight blanks without one); a line of another vector
// is skipped. True when the line belongs to the fixed vector.
bool belongs_to_vector(const char* given, std::string* name, int32_t* fixed) {
  if (!*fixed) {
    *name = given != nullptr ? given : MPS_BLANK_VECTOR;
    *fixed = 1;
    return true;
  }
  if (given == nullptr)
    return name->find_first_not_of(' ') == std::string::npos;
  return mpsread_compare_names(given, name->c_str()) == 0;
}

// Both fields of a second pair, or neither. 0 when neither, 1 when both,
// 2003 when one stands alone.
int second_pair(const MpsLine* line) {
  const bool five = line->field[5] != nullptr;
  const bool six = line->field[6] != nullptr;
  if (five != six) return QVERR_MPS_FILE;
  return five ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Rows and columns by name.

MpsRowKind mpsread_find_row(MpsRead* rd, const char* name, int32_t* row) {
  int32_t value = -1;
  if (hashtabl_find(&rd->rowTable, name, &value) >= 0) {
    *row = value;
    return MpsRowKind::Row;
  }
  if (rd->hasObjName && mpsread_compare_names(name, rd->objName.c_str()) == 0)
    return MpsRowKind::Objective;
  if (hashtabl_find(&rd->freeTable, name, &value) >= 0) return MpsRowKind::FreeRow;
  return MpsRowKind::Unknown;
}

int mpsread_add_column(MpsRead* rd, const char* name, char type, int32_t* index) {
  const int32_t j = static_cast<int32_t>(rd->colType.size());
  const int rc = insert_name(&rd->colTable, name, j);
  if (rc != QVERR_OK) return rc;
  rd->colStart.push_back(static_cast<int32_t>(rd->entryRow.size()));
  rd->colType.push_back(type);
  rd->obj.push_back(0.0);
  rd->lower.push_back(0.0);
  rd->upper.push_back(type == MPS_COLTYPE_BINARY_DEFAULT ? 1.0 : MODEL_NUMBER_INFINITY);
  rd->scPos.push_back(0);
  *index = j;
  return QVERR_OK;
}

int mpsread_find_or_add_column(MpsRead* rd, const char* name, int32_t* index) {
  int32_t value = -1;
  if (hashtabl_find(&rd->colTable, name, &value) >= 0) {
    *index = value;
    return QVERR_OK;
  }
  const int rc = mpsread_add_column(rd, name, 'C', index);
  // The name was just looked up, so only memory can fail here.
  return rc == QVERR_MPS_FILE ? QVERR_INTERNAL : rc;
}

// ---------------------------------------------------------------------------
// ROWS.

namespace {

// The rows are complete: every row starts without right-hand side and
// range, and the column storage is sized from the counting pass.
void start_columns(MpsRead* rd) {
  const size_t rows = rd->rowType.size();
  rd->rowType.shrink_to_fit();
  rd->rhs.assign(rows, 0.0);
  rd->range.assign(rows, 0.0);
  rd->rangeCount.assign(rows + 1, 0);
  const size_t cols = static_cast<size_t>(rd->counts.columns);
  rd->colStart.reserve(cols + 1);
  rd->colType.reserve(cols);
  rd->obj.reserve(cols);
  rd->lower.reserve(cols);
  rd->upper.reserve(cols);
  rd->scPos.reserve(cols);
  rd->entryRow.reserve(static_cast<size_t>(rd->counts.columnLines));
  rd->entryValue.reserve(static_cast<size_t>(rd->counts.columnLines));
  rd->section = MpsSection::Columns;
}

}  // namespace

int mpsread_rows_line(QuorvModel*, const MpsLine* line, MpsRead* rd) {
  const char* f1 = line->field[1];
  if (mpsread_keyword(f1, "COLUMNS")) {
    start_columns(rd);
    return QVERR_OK;
  }
  if (line->count != 2 || f1 == nullptr || line->field[2] == nullptr) return QVERR_MPS_FILE;
  // The type stands in the first character of the field, or in the second
  // (column 3 of the fixed layout) after a blank.
  const char type = upper_case(f1[0] == ' ' ? f1[1] : f1[0]);
  const char* name = line->field[2];
  const int32_t next = static_cast<int32_t>(rd->rowType.size());
  switch (type) {
    case 'E':
    case 'G':
    case 'L': {
      const int rc = insert_name(&rd->rowTable, name, next);
      if (rc != QVERR_OK) return rc;
      rd->rowType.push_back(type);
      return QVERR_OK;
    }
    case 'N': {
      const int32_t met = rd->nRowsMet++;
      if (!rd->hasObjName && met == rd->objRowIndex) {
        rd->objName = name;
        rd->hasObjName = 1;
        return QVERR_OK;
      }
      if (!rd->keepFreeRows) return insert_name(&rd->freeTable, name, met);
      const int rc = insert_name(&rd->rowTable, name, next);
      if (rc != QVERR_OK) return rc;
      rd->rowType.push_back('N');
      return QVERR_OK;
    }
    default:
      return QVERR_MPS_FILE;
  }
}

// ---------------------------------------------------------------------------
// COLUMNS.

namespace {

// Opens an SOS set unless one is open. A set opened again under the name
// and type of an earlier set continues it, so that a set whose members are
// not adjacent columns (written as several marker blocks of one name) reads
// back as one set.
void open_set(MpsRead* rd, char type, const char* name) {
  if (rd->openSet >= 0) return;
  if (name != nullptr) {
    for (size_t s = 0; s < rd->setType.size(); ++s) {
      if (rd->setType[s] == type && rd->setName[s] == name) {
        rd->openSet = static_cast<int32_t>(s);
        return;
      }
    }
  }
  rd->openSet = static_cast<int32_t>(rd->setType.size());
  rd->setType.push_back(type);
  rd->setName.push_back(name != nullptr ? name : "");
}

// A marker line: sets and integer blocks. The marker's name is field 2.
int marker_line(const MpsLine* line, MpsRead* rd) {
  const char* f1 = line->field[1];
  const char* keyword = line->field[5];
  if (f1 != nullptr) {
    // S1 or S2 marker.
    if (mpsread_keyword(keyword, "'SOSEND'")) {
      rd->openSet = -1;
      return QVERR_OK;
    }
    if (mpsread_keyword(keyword, "'SOSORG'")) {
      open_set(rd, mpsread_keyword(f1, "S1") ? MPS_SOS1 : MPS_SOS2, line->field[2]);
      return QVERR_OK;
    }
    return QVERR_MPS_FILE;
  }
  if (mpsread_keyword(keyword, "'SOSEND'")) {
    rd->openSet = -1;
  } else if (mpsread_keyword(keyword, "'SOSORG'")) {
    open_set(rd, rd->binaryDefault ? MPS_SOS1 : MPS_SOS3, line->field[2]);
  } else if (mpsread_keyword(keyword, "'INTORG'")) {
    rd->intMode = rd->binaryDefault ? 2 : 1;
  } else {
    rd->intMode = 0;
  }
  return QVERR_OK;
}

}  // namespace

int mpsread_column_entry(MpsRead* rd, const char* rowName, const char* valueField) {
  double value = 0.0;
  if (mpsread_parse_number(valueField, &value) != QVERR_OK) return QVERR_MPS_FILE;
  int32_t row = -1;
  switch (mpsread_find_row(rd, rowName, &row)) {
    case MpsRowKind::Row:
      rd->entryRow.push_back(row);
      rd->entryValue.push_back(value);
      return QVERR_OK;
    case MpsRowKind::Objective:
      rd->obj[static_cast<size_t>(rd->curCol)] = value;
      return QVERR_OK;
    case MpsRowKind::FreeRow:
      return QVERR_OK;
    case MpsRowKind::Unknown:
      break;
  }
  return QVERR_MPS_FILE;
}

int mpsread_columns_line(QuorvModel* m, const MpsLine* line, MpsRead* rd) {
  const char* f1 = line->field[1];
  const bool marker = mpsread_keyword(line->field[3], "'MARKER'");
  if (f1 != nullptr) {
    if (marker && (mpsread_keyword(f1, "S1") || mpsread_keyword(f1, "S2")))
      return marker_line(line, rd);
    return switch_section(m, line, rd, true, {{"RHS", MpsSection::Rhs}});
  }
  if (marker) return marker_line(line, rd);

  const char* column = line->field[2];
  if (column == nullptr || line->field[3] == nullptr || line->field[4] == nullptr)
    return QVERR_MPS_FILE;
  double value = 0.0;
  if (mpsread_parse_number(line->field[4], &value) != QVERR_OK) return QVERR_MPS_FILE;
  const int pair = second_pair(line);
  if (pair == QVERR_MPS_FILE) return QVERR_MPS_FILE;

  // A new name starts a new column; a name met before in another group is
  // an error, so the entries of a column stand together.
  if (rd->curCol < 0 ||
      mpsread_compare_names(column, rd->colTable.names[rd->curCol]) != 0) {
    static constexpr char TYPE_BY_MODE[] = {'C', 'I', MPS_COLTYPE_BINARY_DEFAULT};
    int32_t j = -1;
    const int rc = mpsread_add_column(rd, column, TYPE_BY_MODE[rd->intMode], &j);
    if (rc != QVERR_OK) return rc;
    rd->curCol = j;
    if (rd->openSet >= 0) rd->setMembers.emplace_back(j, rd->openSet);
  }
  int rc = mpsread_column_entry(rd, line->field[3], line->field[4]);
  if (rc == QVERR_OK && pair == 1) rc = mpsread_column_entry(rd, line->field[5], line->field[6]);
  return rc;
}

// ---------------------------------------------------------------------------
// RHS.

int mpsread_rhs_entry(MpsRead* rd, const char* rowName, const char* valueField) {
  double value = 0.0;
  if (mpsread_parse_number(valueField, &value) != QVERR_OK) return QVERR_MPS_FILE;
  int32_t row = -1;
  switch (mpsread_find_row(rd, rowName, &row)) {
    case MpsRowKind::Row:
      rd->rhs[static_cast<size_t>(row)] = value;
      return QVERR_OK;
    case MpsRowKind::FreeRow:
      return QVERR_OK;
    case MpsRowKind::Objective:
      rd->objConst = -value;
      return QVERR_OK;
    case MpsRowKind::Unknown:
      break;
  }
  return QVERR_MPS_FILE;
}

int mpsread_rhs_line(QuorvModel* m, const MpsLine* line, MpsRead* rd) {
  if (line->field[1] != nullptr)
    return switch_section(m, line, rd, true,
                          {{"RANGES", MpsSection::Ranges},
                           {"BOUNDS", MpsSection::Bounds},
                           {"ENDATA", MpsSection::End}});
  if (line->field[3] == nullptr || line->field[4] == nullptr) return QVERR_MPS_FILE;
  const int pair = second_pair(line);
  if (pair == QVERR_MPS_FILE) return QVERR_MPS_FILE;
  double value = 0.0;
  if (mpsread_parse_number(line->field[4], &value) != QVERR_OK) return QVERR_MPS_FILE;
  if (pair == 1 && mpsread_parse_number(line->field[6], &value) != QVERR_OK)
    return QVERR_MPS_FILE;
  if (!belongs_to_vector(line->field[2], &rd->rhsName, &rd->hasRhsName)) return QVERR_OK;
  int rc = mpsread_rhs_entry(rd, line->field[3], line->field[4]);
  if (rc == QVERR_OK && pair == 1) rc = mpsread_rhs_entry(rd, line->field[5], line->field[6]);
  return rc;
}

// ---------------------------------------------------------------------------
// RANGES.

namespace {

int range_entry(MpsRead* rd, const char* rowName, const char* valueField) {
  double value = 0.0;
  if (mpsread_parse_number(valueField, &value) != QVERR_OK) return QVERR_MPS_FILE;
  int32_t row = -1;
  if (mpsread_find_row(rd, rowName, &row) != MpsRowKind::Row) return QVERR_MPS_FILE;
  rd->range[static_cast<size_t>(row)] = value;
  ++rd->rangeCount[static_cast<size_t>(row)];
  return QVERR_OK;
}

}  // namespace

int mpsread_ranges_line(QuorvModel* m, const MpsLine* line, MpsRead* rd) {
  // A line that cannot be a range entry must open a section that may follow
  // RANGES; anything else would have its lines read as ranges of another
  // vector and lost, so it is an error.
  if (line->field[3] == nullptr || line->field[4] == nullptr ||
      (line->field[1] != nullptr && is_letter(line->text[0])))
    return switch_section(m, line, rd, false,
                          {{"BOUNDS", MpsSection::Bounds}, {"ENDATA", MpsSection::End}});
  const int pair = second_pair(line);
  if (pair == QVERR_MPS_FILE) return QVERR_MPS_FILE;
  double value = 0.0;
  if (mpsread_parse_number(line->field[4], &value) != QVERR_OK) return QVERR_MPS_FILE;
  if (pair == 1 && mpsread_parse_number(line->field[6], &value) != QVERR_OK)
    return QVERR_MPS_FILE;
  if (!belongs_to_vector(line->field[2], &rd->rangeName, &rd->hasRangeName)) return QVERR_OK;
  int rc = range_entry(rd, line->field[3], line->field[4]);
  if (rc == QVERR_OK && pair == 1) rc = range_entry(rd, line->field[5], line->field[6]);
  return rc;
}

// ---------------------------------------------------------------------------
// BOUNDS.

namespace {

// An integer lower bound: the value rounded up, unless it lies within the
// tolerance above an integer. Rounding inward never loosens the bound.
double integer_lower(double v) {
  const double down = std::floor(v);
  return v - down < MPS_INTEGER_TOL ? down : std::ceil(v);
}

// An integer upper bound: the value rounded down, unless it lies within the
// tolerance below an integer.
double integer_upper(double v) {
  const double up = std::ceil(v);
  return up - v < MPS_INTEGER_TOL ? up : std::floor(v);
}

void integer_unless_binary_default(MpsRead* rd, int32_t j) {
  char& type = rd->colType[static_cast<size_t>(j)];
  if (type == MPS_COLTYPE_BINARY_DEFAULT) type = 'I';
}

// Makes column j semicontinuous when it is not yet, with the threshold.
void set_threshold(MpsRead* rd, int32_t j, double threshold) {
  int32_t& pos = rd->scPos[static_cast<size_t>(j)];
  if (pos == 0) {
    rd->scCol.push_back(j);
    rd->scThreshold.push_back(threshold);
    pos = static_cast<int32_t>(rd->scCol.size());
  } else {
    rd->scThreshold[static_cast<size_t>(pos - 1)] = threshold;
  }
}

int apply_bound(MpsRead* rd, const char* type, int32_t j, double v) {
  const size_t c = static_cast<size_t>(j);
  const bool semicont = rd->scPos[c] != 0;
  double& lo = rd->lower[c];
  double& up = rd->upper[c];
  const double inf = rd->infinity;

  if (mpsread_keyword(type, "SC")) {
    if (v == 0.0) {
      lo = 0.0;
      up = 0.0;
      return QVERR_OK;
    }
    if (v < 0.0) return QVERR_MPS_FILE;
    lo = 0.0;
    up = v;
    set_threshold(rd, j, std::min(v, 1.0));
    return QVERR_OK;
  }
  if (mpsread_keyword(type, "LO")) {
    if (semicont) {
      if (v < 0.0) return QVERR_MPS_FILE;
      set_threshold(rd, j, v);
    } else {
      lo = v;
    }
    integer_unless_binary_default(rd, j);
    return QVERR_OK;
  }
  if (mpsread_keyword(type, "LI")) {
    const double r = integer_lower(v);
    if (semicont) {
      if (r < 0.0) return QVERR_MPS_FILE;
      set_threshold(rd, j, r);
    } else {
      lo = r;
    }
    rd->colType[c] = 'I';
    return QVERR_OK;
  }

  // Every other type is refused for a semicontinuous column.
  struct Plain {
    const char* keyword;
    void (*apply)(double& lo, double& up, double v, double inf);
  };
  static constexpr Plain PLAIN[] = {
      {"UP",
       [](double&, double& u, double x, double) {
         u = x > MPS_UP_IS_INFINITE ? MODEL_NUMBER_INFINITY : x;
       }},
      {"FX", [](double& l, double& u, double x, double) { l = u = x; }},
      {"FR", [](double& l, double& u, double, double i) { l = -i; u = i; }},
      {"MI", [](double& l, double&, double, double i) { l = -i; }},
      {"PL", [](double&, double& u, double, double i) { u = i; }},
  };
  for (const Plain& p : PLAIN) {
    if (!mpsread_keyword(type, p.keyword)) continue;
    if (semicont) return QVERR_MPS_FILE;
    p.apply(lo, up, v, inf);
    integer_unless_binary_default(rd, j);
    return QVERR_OK;
  }
  if (mpsread_keyword(type, "BV")) {
    if (semicont) return QVERR_MPS_FILE;
    lo = 0.0;
    up = 1.0;
    rd->colType[c] = 'B';
    return QVERR_OK;
  }
  if (mpsread_keyword(type, "UI")) {
    if (semicont) return QVERR_MPS_FILE;
    up = integer_upper(v);
    rd->colType[c] = 'I';
    return QVERR_OK;
  }
  // Any other bound type: the line is skipped.
  return QVERR_OK;
}

}  // namespace

int mpsread_bounds_line(QuorvModel* m, const MpsLine* line, MpsRead* rd) {
  if (line->field[1] == nullptr || line->field[3] == nullptr || is_letter(line->text[0]))
    return switch_section(m, line, rd, false, {{"ENDATA", MpsSection::End}});
  double value = 0.0;
  if (line->field[4] != nullptr && mpsread_parse_number(line->field[4], &value) != QVERR_OK)
    return QVERR_MPS_FILE;
  if (!belongs_to_vector(line->field[2], &rd->boundName, &rd->hasBoundName)) return QVERR_OK;
  int32_t j = -1;
  const int rc = mpsread_find_or_add_column(rd, line->field[3], &j);
  if (rc != QVERR_OK) return rc;
  return apply_bound(rd, line->field[1], j, value);
}

// ---------------------------------------------------------------------------
// Ranged rows into slack columns.

int ranges_to_slack_columns(QuorvModel* model, const int32_t* rangeCounters) {
  const int32_t rows = model->numRows;
  const char* types = model->rowTypes;
  const double* range = model->rowRanges;
  // A row is ranged when its range is not 0, or when RANGES named it and it
  // is not an equality. A free row stays free: a range gives it no bound.
  auto ranged = [&](int32_t i) {
    if (types[i] == 'N') return false;
    return range[i] != 0.0 || (rangeCounters[i] != 0 && types[i] != 'E');
  };
  int32_t k = 0;
  for (int32_t i = 0; i < rows; ++i)
    if (ranged(i)) ++k;
  if (k == 0) return QVERR_OK;

  const size_t n = static_cast<size_t>(k);
  std::vector<std::string> names(n);
  std::vector<char*> namePtrs(n);
  std::vector<double> lower(n, 0.0), upper(n, 0.0), coef(n, 0.0);
  std::vector<int32_t> starts(n + 1), lengths(n, 1), rowIndex(n), change;
  change.reserve(n);
  int32_t j = 0;
  for (int32_t i = 0; i < rows; ++i) {
    if (!ranged(i)) continue;
    const double r = range[i];
    switch (types[i]) {
      case 'E':
        // Activity in [b - |R|, b] for R below 0, in [b, b + R] above.
        coef[j] = r < 0.0 ? 1.0 : -1.0;
        break;
      case 'L':
        coef[j] = 1.0;
        break;
      case 'G':
        coef[j] = -1.0;
        break;
      default:
        return QVERR_INTERNAL;
    }
    upper[j] = std::fabs(r);
    char name[32];
    std::snprintf(name, sizeof name, "slk%05d", static_cast<int>(j));
    names[j] = name;
    namePtrs[j] = names[j].data();
    rowIndex[j] = i;
    starts[j] = j;
    if (types[i] != 'E') change.push_back(i);
    ++j;
  }
  starts[n] = k;

  int rc = QVaddVariables(model, k, nullptr, namePtrs.data(), starts.data(), lengths.data(),
                          coef.data(), rowIndex.data(), nullptr, lower.data(), upper.data());
  if (rc != QVERR_OK || change.empty()) return rc;
  const std::vector<char> equality(change.size(), 'E');
  return QVmodifyConstraintType(model, static_cast<int32_t>(change.size()), change.data(),
                                equality.data());
}
