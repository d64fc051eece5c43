// The MPS sections of quadratic terms (QMATRIX, QUADOBJ, QUADS, QSECTION)
// and of second-order cones (CSECTION).
#include <cstring>

#include "clib/base/qverr.h"
#include "mps_read.h"

namespace {

bool ends_section(const char* f1, MpsSection* next) {
  if (mpsread_keyword(f1, "ENDATA")) {
    *next = MpsSection::End;
  } else if (mpsread_keyword(f1, "RHS")) {
    *next = MpsSection::Rhs;
  } else if (mpsread_keyword(f1, "RANGES")) {
    *next = MpsSection::Ranges;
  } else if (mpsread_keyword(f1, "BOUNDS")) {
    *next = MpsSection::Bounds;
  } else {
    return false;
  }
  return true;
}

// The argument of a section line: in the free layout its second token
// (field 2), in the fixed layout columns 15 to 22 (field 3), where the
// writer puts a row name.
const char* section_argument(const MpsRead* rd, const MpsLine* line) {
  return rd->fixed ? line->field[3] : line->field[2];
}

}  // namespace

// ---------------------------------------------------------------------------
// Quadratic terms.

int mpsread_quad_header(QuorvModel*, const MpsLine* line, MpsRead* rd) {
  rd->quad.currentRow = -1;
  const char* f1 = line->field[1];
  const bool qsection = mpsread_keyword(f1, "QSECTION");
  if ((qsection || mpsread_keyword(f1, "QMATRIX")) && line->count == 2) {
    const char* name = section_argument(rd, line);
    if (name == nullptr) return QVERR_OK;
    int32_t row = -1;
    switch (mpsread_find_row(rd, name, &row)) {
      case MpsRowKind::Row:
        rd->quad.currentRow = row;
        return QVERR_OK;
      case MpsRowKind::Objective:
        return QVERR_OK;
      case MpsRowKind::FreeRow:
        // Read, and dropped at the end of the read.
        rd->quad.currentRow = -2;
        return QVERR_OK;
      case MpsRowKind::Unknown:
        break;
    }
    return QVERR_MPS_FILE;
  }
  // A QSECTION line carries exactly one row name; QMATRIX alone, QUADS and
  // QUADOBJ give the objective.
  return qsection ? QVERR_MPS_FILE : QVERR_OK;
}

int mpsread_enter_quadratic(QuorvModel* m, const MpsLine* line, MpsRead* rd) {
  // The quadratic state is entered once per file.
  if (rd->quadHandled) return QVERR_MPS_FILE;
  const int rc = mpsread_quad_header(m, line, rd);
  if (rc != QVERR_OK) return rc;
  rd->section = MpsSection::Quadratic;
  return QVERR_OK;
}

int mpsread_quad_line(QuorvModel* m, const MpsLine* line, MpsRead* rd) {
  rd->quadHandled = 1;
  const char* f1 = line->field[1];
  const bool section = mpsread_is_section_line(rd, line);
  const char* arg = (rd->fixed && section) ? line->field[3] : line->field[2];
  if (arg == nullptr) {
    MpsSection next = MpsSection::End;
    if (ends_section(f1, &next)) {
      if (quadterms_trim(&rd->quad) != QVERR_OK) return QVERR_NO_MEMORY;
      rd->section = next;
      return QVERR_OK;
    }
    // A lone quadratic keyword changes nothing. Any other line without a
    // second field is neither a section that may follow nor a term.
    if (mpsread_keyword(f1, "QSECTION") || mpsread_keyword(f1, "QMATRIX") ||
        mpsread_keyword(f1, "QUADS") || mpsread_keyword(f1, "QUADOBJ"))
      return QVERR_OK;
    return QVERR_MPS_FILE;
  }
  if (mpsread_keyword(f1, "CSECTION") || mpsread_keyword(f1, "QMATRIX") ||
      mpsread_keyword(f1, "QUADS") || mpsread_keyword(f1, "QUADOBJ"))
    return QVERR_MPS_FILE;
  if (mpsread_keyword(f1, "QSECTION")) return mpsread_quad_header(m, line, rd);
  if (section) return QVERR_MPS_FILE;

  // A term line: two columns and a value.
  const char* first = line->field[2];
  const char* second = line->field[3];
  if (first == nullptr || second == nullptr || second[0] == '\0' || line->field[4] == nullptr)
    return QVERR_MPS_FILE;
  double value = 0.0;
  if (mpsread_parse_number(line->field[4], &value) != QVERR_OK) return QVERR_MPS_FILE;
  int32_t a = -1, b = -1;
  int rc = mpsread_find_or_add_column(rd, first, &a);
  if (rc == QVERR_OK) rc = mpsread_find_or_add_column(rd, second, &b);
  if (rc != QVERR_OK) return rc;
  const int32_t larger = a > b ? a : b;
  const int32_t smaller = a > b ? b : a;
  return quadterms_append(&rd->quad, larger, smaller, value, rd->counts.quadLines + 1);
}

void mpsread_finish_quadratic(MpsRead* rd) {
  QuadTermList& q = rd->quad;
  int32_t write = 0;
  for (int32_t t = 0; t < q.count; ++t) {
    if (q.row[t] == -2) continue;
    q.row[write] = q.row[t];
    q.col1[write] = q.col1[t];
    q.col2[write] = q.col2[t];
    q.value[write] = q.value[t];
    ++write;
  }
  q.count = write;
}

// ---------------------------------------------------------------------------
// Cones.

namespace {

constexpr int32_t CSECTION_FIELDS = 4;
constexpr char CONE_QUADRATIC = 'Q';
constexpr char CONE_ROTATED = 'R';

// Closes the open cone: a quadratic cone needs a member, a rotated one two.
int close_cone(MpsRead* rd) {
  if (rd->openCone < 0) return QVERR_OK;
  const size_t k = static_cast<size_t>(rd->openCone);
  const size_t members = rd->coneMember.size() - static_cast<size_t>(rd->coneStart[k]);
  const size_t least = rd->coneType[k] == CONE_ROTATED ? 2 : 1;
  rd->openCone = -1;
  return members < least ? QVERR_MPS_FILE : QVERR_OK;
}

}  // namespace

int mpsread_cone_header(QuorvModel*, const MpsLine* line, MpsRead* rd) {
  // CSECTION, the cone's name, a value that is not read, and the type. The
  // fixed layout's section lines hold at most two fields.
  if (line->count != CSECTION_FIELDS || line->field[2] == nullptr || line->field[4] == nullptr)
    return QVERR_MPS_FILE;
  NameHashTable* table = &rd->coneTable;
  if (table->heads == nullptr &&
      hashtabl_alloc(table, &table->names, &table->pool, 1) != QVERR_OK)
    return QVERR_NO_MEMORY;
  const int32_t k = static_cast<int32_t>(rd->coneType.size());
  const int32_t r = hashtabl_insert(table, line->field[2], k, &table->names, &table->pool);
  if (r == HASHTABL_NO_MEMORY) return QVERR_NO_MEMORY;
  if (r < 0) return QVERR_MPS_FILE;
  char type;
  if (mpsread_keyword(line->field[4], "QUAD")) {
    type = CONE_QUADRATIC;
  } else if (mpsread_keyword(line->field[4], "RQUAD")) {
    type = CONE_ROTATED;
  } else {
    return QVERR_MPS_FILE;
  }
  const int rc = close_cone(rd);
  if (rc != QVERR_OK) return rc;
  rd->coneType.push_back(type);
  rd->coneStart.push_back(static_cast<int32_t>(rd->coneMember.size()));
  rd->openCone = k;
  return QVERR_OK;
}

int mpsread_enter_cone(QuorvModel* m, const MpsLine* line, MpsRead* rd) {
  const int rc = mpsread_cone_header(m, line, rd);
  if (rc != QVERR_OK) return rc;
  rd->section = MpsSection::Cone;
  return QVERR_OK;
}

int mpsread_cone_line(QuorvModel* m, const MpsLine* line, MpsRead* rd) {
  const bool section = mpsread_is_section_line(rd, line);
  if (line->field[2] != nullptr) {
    if (section && mpsread_keyword(line->field[1], "CSECTION"))
      return mpsread_cone_header(m, line, rd);
    return QVERR_MPS_FILE;
  }
  if (line->count == 1 && line->field[1] != nullptr) {
    if (!section) {
      int32_t j = -1;
      const int rc = mpsread_find_or_add_column(rd, line->field[1], &j);
      if (rc != QVERR_OK) return rc;
      rd->coneMember.push_back(j);
      return QVERR_OK;
    }
    MpsSection next = MpsSection::End;
    if (ends_section(line->field[1], &next)) {
      const int rc = close_cone(rd);
      if (rc != QVERR_OK) return rc;
      rd->section = next;
      return QVERR_OK;
    }
  }
  return QVERR_MPS_FILE;
}

int mpsread_finish_cones(MpsRead* rd) {
  // Every column belongs to one cone at most.
  std::vector<unsigned char> in(rd->colType.size(), 0);
  for (int32_t j : rd->coneMember) {
    if (in[static_cast<size_t>(j)] != 0) return QVERR_MPS_FILE;
    in[static_cast<size_t>(j)] = 1;
  }
  return QVERR_OK;
}
