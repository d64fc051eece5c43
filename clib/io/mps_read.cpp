// The MPS reader: the two entry points, the read block and its lines, the
// fixed-column and free-token layouts, the counting pass, the section order
// with NAME and OBJSENSE, and the finishing of the model after ENDATA.
//
// The read collects the model in its working state and hands it to the load
// calls at the end, so that the model takes the very form those calls give
// it; a read that fails leaves the model empty.
#include "mps_read.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <new>

#include "clib/base/env.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/runctl.h"
#include "clib/io/model_file.h"

// ---------------------------------------------------------------------------
// Working state.

MpsRead::MpsRead() {
  hashtabl_init(&rowTable);
  hashtabl_init(&colTable);
  hashtabl_init(&freeTable);
  hashtabl_init(&coneTable);
  quadterms_clear(&quad);
  quad.currentRow = -1;
}

MpsRead::~MpsRead() {
  for (NameHashTable* t : {&rowTable, &colTable, &freeTable, &coneTable}) {
    hashtabl_free(t);
    mem_release(&t->names);
    mem_release(&t->pool);
  }
  quadterms_free(&quad);
}

// ---------------------------------------------------------------------------
// Names, keywords and numbers.

int mpsread_compare_names(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return -1;
  const int d = std::strcmp(a, b);
  return d == 0 ? 0 : (d < 0 ? -1 : 1);
}

int mpsread_compare_prefix(const char* a, const char* b, size_t n) {
  if (a == nullptr || b == nullptr) return -1;
  const int d = std::strncmp(a, b, n);
  return d == 0 ? 0 : (d < 0 ? -1 : 1);
}

bool mpsread_keyword(const char* field, const char* keyword) {
  return mpsread_compare_prefix(field, keyword, std::strlen(keyword)) == 0;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_number_char(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' ||
         c == 'd' || c == 'D';
}


}  // namespace

int mpsread_parse_number(const char* field, double* value) {
  if (field == nullptr) return QVERR_MPS_FILE;
  const char* p = field;
  while (is_blank(*p)) ++p;
  // Only the characters of a number may follow; d and D introduce an
  // exponent as e and E do. A fixed field holds its number left-aligned as
  // well as right-aligned: blanks after the number end it.
  char text[MPS_LINE_CAP + 1];
  size_t n = 0;
  for (const char* q = p; *q != '\0' && n < MPS_LINE_CAP; ++q) {
    if (is_blank(*q)) {
      while (is_blank(*q)) ++q;
      if (*q != '\0') return QVERR_MPS_FILE;
      break;
    }
    if (!is_number_char(*q)) return QVERR_MPS_FILE;
    text[n++] = (*q == 'd' || *q == 'D') ? 'e' : *q;
  }
  text[n] = '\0';
  // The leading number counts; what follows it is ignored, and a field
  // without one reads as 0, as the standard conversion gives.
  const char* s = text;
  bool negative = false;
  if (*s == '+' || *s == '-') {
    negative = *s == '-';
    ++s;
  }
  double v = 0.0;
  const auto r = std::from_chars(s, text + n, v, std::chars_format::general);
  if (r.ec == std::errc::invalid_argument) {
    v = 0.0;
  } else if (r.ec == std::errc::result_out_of_range) {
    v = modelfile_strtod_c(s);
  }
  // A number too large for a double would enter the model as infinity,
  // which no writer can put back into a file: the line is refused.
  if (!std::isfinite(v)) return QVERR_MPS_FILE;
  *value = negative ? -v : v;
  return QVERR_OK;
}

bool mpsread_is_section_line(const MpsRead* rd, const MpsLine* line) {
  const char c = line->text[0];
  return rd->fixed ? !is_blank(c) : is_letter(c);
}

// ---------------------------------------------------------------------------
// Lines.

namespace {

// Refills the block: the unfinished last line moves to the front and the
// file fills the rest. 0, or 2002 when the file cannot be read.
int refill_block(MpsLineSource* src) {
  const int32_t keep = src->held - src->lineEnd;
  if (keep > 0 && src->lineEnd > 0) std::memmove(src->buffer, src->buffer + src->lineEnd, keep);
  src->held = keep;
  src->lineEnd = 0;
  src->prevLineEnd = 0;
  const size_t room = static_cast<size_t>(MPS_BLOCK_BYTES - src->held);
  const size_t got = room > 0 ? std::fread(src->buffer + src->held, 1, room, src->file) : 0;
  if (got < room) {
    if (std::ferror(src->file)) return QVERR_FILE_OPEN;
    src->atEnd = 1;
  }
  src->held += static_cast<int32_t>(got);
  src->buffer[src->held] = '\0';
  return QVERR_OK;
}

// The next physical line: [*begin, *end) in the block. 0, MPS_END_OF_FILE,
// or 2002.
int next_physical_line(MpsLineSource* src, int32_t* begin, int32_t* end) {
  for (;;) {
    const char* from = src->buffer + src->lineEnd;
    if (src->skipping) {
      const void* nl = std::memchr(from, '\n', static_cast<size_t>(src->held - src->lineEnd));
      if (nl != nullptr) {
        src->lineEnd = static_cast<int32_t>(static_cast<const char*>(nl) - src->buffer) + 1;
        src->skipping = 0;
        continue;
      }
      if (src->atEnd) return MPS_END_OF_FILE;
      src->lineEnd = src->held;
      const int rc = refill_block(src);
      if (rc != QVERR_OK) return rc;
      continue;
    }
    const void* nl = std::memchr(from, '\n', static_cast<size_t>(src->held - src->lineEnd));
    if (nl != nullptr) {
      *begin = src->lineEnd;
      *end = static_cast<int32_t>(static_cast<const char*>(nl) - src->buffer);
      src->prevLineEnd = src->lineEnd;
      src->lineEnd = *end + 1;
      return QVERR_OK;
    }
    if (src->atEnd) {
      // A last line without a line end is read like any other.
      if (src->lineEnd < src->held) {
        *begin = src->lineEnd;
        *end = src->held;
        src->prevLineEnd = src->lineEnd;
        src->lineEnd = src->held;
        return QVERR_OK;
      }
      return MPS_END_OF_FILE;
    }
    // A line that fills a whole block is delivered with what the block
    // holds of it, which is more than a line may carry (a comment is read
    // over, anything else is refused as its own line); its rest is read over.
    if (src->lineEnd == 0 && src->held >= MPS_BLOCK_BYTES) {
      *begin = 0;
      *end = src->held;
      src->prevLineEnd = 0;
      src->lineEnd = src->held;
      src->skipping = 1;
      return QVERR_OK;
    }
    const int rc = refill_block(src);
    if (rc != QVERR_OK) return rc;
  }
}

}  // namespace

int mpsread_next_line(MpsLineSource* src, MpsLine* line) {
  for (;;) {
    int32_t begin = 0, end = 0;
    const int rc = next_physical_line(src, &begin, &end);
    if (rc != QVERR_OK) return rc;
    ++src->lineNumber;

    int32_t len = end - begin;
    const char* at = src->buffer + begin;
    // A carriage return before the line feed counts as a blank.
    const bool cr = len > 0 && at[len - 1] == '\r';
    // Comments ('*' in the first column) and lines of blanks are skipped;
    // they still count in the line number.
    if (len > 0 && at[0] == '*') continue;
    bool empty = true;
    for (int32_t k = 0; k < len - (cr ? 1 : 0) && empty; ++k)
      if (!is_blank(at[k])) empty = false;
    if (empty) continue;

    line->cut = len > MPS_LINE_CAP ? 1 : 0;
    if (len > MPS_LINE_CAP) len = MPS_LINE_CAP;
    std::memcpy(line->text, at, static_cast<size_t>(len));
    if (cr && !line->cut) line->text[len - 1] = ' ';
    line->text[len] = '\0';
    line->length = len;
    line->start = begin;
    line->hadCr = cr ? 1 : 0;
    line->number = src->lineNumber;
    return QVERR_OK;
  }
}

// ---------------------------------------------------------------------------
// Fields.

namespace {

void clear_fields(MpsLine* line) {
  for (int k = 0; k <= MPS_FIELD_COUNT; ++k) line->field[k] = nullptr;
  line->count = 0;
}

void set_field(MpsLine* line, int k, const char* text, size_t len) {
  std::memcpy(line->store[k], text, len);
  line->store[k][len] = '\0';
  line->field[k] = line->store[k];
  ++line->count;
}

bool all_blank(const char* text, size_t len) {
  for (size_t k = 0; k < len; ++k)
    if (!is_blank(text[k])) return false;
  return true;
}

// Fixed columns of a data line, 1-based and inclusive.
struct FixedField {
  int first;
  int last;
};
constexpr FixedField FIXED_DATA_FIELDS[MPS_FIELD_COUNT + 1] = {
    {0, 0}, {2, 3}, {5, 12}, {15, 22}, {25, 36}, {40, 47}, {50, 61}};
constexpr FixedField FIXED_SECTION_NAME = {1, 22};
constexpr FixedField FIXED_SECTION_ARG = {15, 22};

void set_fixed_field(MpsLine* line, int k, const char* padded, FixedField f) {
  const char* text = padded + f.first - 1;
  const size_t len = static_cast<size_t>(f.last - f.first + 1);
  if (!all_blank(text, len)) set_field(line, k, text, len);
}

}  // namespace

int mpsread_split_fixed_fields(MpsLine* line) {
  char padded[MPS_FIXED_WIDTH + 1];
  std::memset(padded, ' ', MPS_FIXED_WIDTH);
  padded[MPS_FIXED_WIDTH] = '\0';
  std::memcpy(padded, line->text, static_cast<size_t>(std::min(line->length, MPS_FIXED_WIDTH)));
  clear_fields(line);
  if (!is_blank(padded[0])) {
    set_fixed_field(line, 1, padded, FIXED_SECTION_NAME);
    set_fixed_field(line, 3, padded, FIXED_SECTION_ARG);
    return QVERR_OK;
  }
  for (int k = 1; k <= MPS_FIELD_COUNT; ++k) set_fixed_field(line, k, padded, FIXED_DATA_FIELDS[k]);
  return QVERR_OK;
}

namespace {

bool is_bound_with_value(const char* t) {
  for (const char* kw : {"UP", "LO", "FX", "UI", "LI", "SC"})
    if (mpsread_keyword(t, kw)) return true;
  return false;
}

bool is_bound_without_value(const char* t) {
  for (const char* kw : {"BV", "PL", "MI", "FR"})
    if (mpsread_keyword(t, kw)) return true;
  return false;
}

}  // namespace

int mpsread_split_free_tokens(MpsLine* line, MpsSection section) {
  clear_fields(line);
  // A cut line would lose the end of a token without a trace.
  if (line->cut) return QVERR_MPS_FILE;
  const char* tok[MPS_FREE_TOKENS];
  size_t len[MPS_FREE_TOKENS];
  int n = 0;
  const char* p = line->text;
  while (n < MPS_FREE_TOKENS) {
    while (is_blank(*p)) ++p;
    if (*p == '\0') break;
    const char* q = p;
    while (*q != '\0' && !is_blank(*q)) ++q;
    tok[n] = p;
    len[n] = static_cast<size_t>(q - p);
    ++n;
    p = q;
  }
  // Tokens by position, then each placed into its field.
  auto place = [&](std::initializer_list<int> fields) {
    int t = 0;
    for (int k : fields) {
      if (t >= n) break;
      set_field(line, k, tok[t], len[t]);
      ++t;
    }
  };
  // Token t as its own text, for the tests on markers and bound types.
  char first[MPS_LINE_CAP + 1], second[MPS_LINE_CAP + 1], third[MPS_LINE_CAP + 1];
  char* copies[3] = {first, second, third};
  for (int t = 0; t < 3; ++t) {
    copies[t][0] = '\0';
    if (t < n) {
      std::memcpy(copies[t], tok[t], len[t]);
      copies[t][len[t]] = '\0';
    }
  }

  if (is_letter(line->text[0])) {
    if (section == MpsSection::BeforeName)
      place({1, 3, 4, 5, 6});  // the model name is field 3 in both layouts
    else
      place({1, 2, 3, 4, 5});
    return QVERR_OK;
  }

  switch (section) {
    case MpsSection::BeforeName:
    case MpsSection::AfterName:
      return QVERR_MPS_FILE;
    case MpsSection::ObjSense:
      place({2});
      return QVERR_OK;
    case MpsSection::Rows:
    case MpsSection::End:
      place({1, 2, 3, 4, 5});
      return QVERR_OK;
    case MpsSection::Columns:
      if (n == 5) {
        place({2, 3, 4, 5, 6});
      } else if (n == 3 && mpsread_keyword(second, "'MARKER'")) {
        place({2, 3, 5});
      } else if (n == 3) {
        place({2, 3, 4});
      } else if (n == 4 && mpsread_keyword(third, "'MARKER'")) {
        place({1, 2, 3, 5});
      } else {
        return QVERR_MPS_FILE;
      }
      return QVERR_OK;
    case MpsSection::Rhs:
    case MpsSection::Ranges:
      if (n == 5)
        place({2, 3, 4, 5, 6});
      else if (n == 3)
        place({2, 3, 4});
      else if (n == 4)
        place({3, 4, 5, 6});
      else if (n == 2)
        place({3, 4});
      else
        return QVERR_MPS_FILE;
      return QVERR_OK;
    case MpsSection::Bounds:
      if (n == 3 && is_bound_with_value(first))
        place({1, 3, 4});
      else if (n == 2 && is_bound_without_value(first))
        place({1, 3});
      else
        place({1, 2, 3, 4, 5});
      return QVERR_OK;
    case MpsSection::Quadratic:
      if (n == 3) {
        place({2, 3, 4});
        return QVERR_OK;
      }
      if (n >= 4) return QVERR_MPS_FILE;
      place({1, 2});
      return QVERR_OK;
    case MpsSection::Cone:
      if (n >= 2) return QVERR_MPS_FILE;
      place({1});
      return QVERR_OK;
  }
  return QVERR_MPS_FILE;
}

namespace {

int split_line(const MpsRead* rd, MpsLine* line) {
  return rd->fixed ? mpsread_split_fixed_fields(line)
                   : mpsread_split_free_tokens(line, rd->section);
}

// ---------------------------------------------------------------------------
// The counting pass.

// The section a section line opens, for the counting pass; `known` is false
// for a line that names none.
MpsSection section_of(const char* f1, bool* known, bool* ends) {
  *known = true;
  *ends = false;
  if (mpsread_keyword(f1, "NAME")) return MpsSection::AfterName;
  if (mpsread_keyword(f1, "OBJSENSE")) return MpsSection::ObjSense;
  if (mpsread_keyword(f1, "ROWS")) return MpsSection::Rows;
  if (mpsread_keyword(f1, "COLUMNS")) return MpsSection::Columns;
  if (mpsread_keyword(f1, "RHS")) return MpsSection::Rhs;
  if (mpsread_keyword(f1, "RANGES")) return MpsSection::Ranges;
  if (mpsread_keyword(f1, "BOUNDS")) return MpsSection::Bounds;
  if (mpsread_keyword(f1, "QSECTION") || mpsread_keyword(f1, "QMATRIX") ||
      mpsread_keyword(f1, "QUADS") || mpsread_keyword(f1, "QUADOBJ"))
    return MpsSection::Quadratic;
  if (mpsread_keyword(f1, "CSECTION")) return MpsSection::Cone;
  if (mpsread_keyword(f1, "ENDATA")) {
    *ends = true;
    return MpsSection::End;
  }
  *known = false;
  return MpsSection::BeforeName;
}

void rewind_source(MpsLineSource* src) {
  std::rewind(src->file);
  std::clearerr(src->file);
  src->held = 0;
  src->lineEnd = 0;
  src->prevLineEnd = 0;
  src->atEnd = 0;
  src->skipping = 0;
  src->lineNumber = 0;
  src->buffer[0] = '\0';
}

}  // namespace

// Counts what the first allocations are sized by. Only an SOSEND marker
// without an open SOSORG is an error here (2003, the line recorded by the
// caller from `line`); every other fault is left to the reading pass.
int mpsread_count_pass(MpsLineSource* src, MpsRead* rd, MpsLine* line) {
  MpsCounts& c = rd->counts;
  c = MpsCounts{};
  MpsRead probe;  // only its layout and section are used by the splitter
  probe.fixed = rd->fixed;
  std::string column;
  bool haveColumn = false;
  int32_t openSets = 0;
  for (;;) {
    const int rc = mpsread_next_line(src, line);
    if (rc == MPS_END_OF_FILE) break;
    if (rc != QVERR_OK) return rc;
    const bool section = mpsread_is_section_line(rd, line);
    if (split_line(&probe, line) != QVERR_OK) continue;
    if (section) {
      bool known = false, ends = false;
      const MpsSection s = section_of(line->field[1], &known, &ends);
      if (ends) break;
      if (!known) continue;
      probe.section = s;
      if (s == MpsSection::Cone) ++c.cones;
      continue;
    }
    switch (probe.section) {
      case MpsSection::Rows:
        ++c.rows;
        break;
      case MpsSection::Columns: {
        if (line->count >= 2) ++c.columnLines;
        if (mpsread_keyword(line->field[3], "'MARKER'")) {
          if (mpsread_keyword(line->field[5], "'SOSORG'")) {
            ++c.sosSets;
            ++openSets;
          } else if (mpsread_keyword(line->field[5], "'SOSEND'")) {
            if (openSets == 0) return QVERR_MPS_FILE;
            --openSets;
          }
          break;
        }
        if (line->field[1] == nullptr && line->field[2] != nullptr &&
            (!haveColumn || column != line->field[2])) {
          column = line->field[2];
          haveColumn = true;
          ++c.columns;
          c.sosSlots += openSets;
        }
        break;
      }
      case MpsSection::Quadratic:
        ++c.quadLines;
        break;
      case MpsSection::Cone:
        if (line->count == 1) ++c.coneMembers;
        break;
      default:
        break;
    }
  }
  rewind_source(src);
  return QVERR_OK;
}

// ---------------------------------------------------------------------------
// NAME and OBJSENSE.

namespace {

int name_line(const MpsLine* line, MpsRead* rd) {
  if (!mpsread_keyword(line->field[1], "NAME")) return QVERR_MPS_FILE;
  if (line->field[3] != nullptr) {
    rd->title = line->field[3];
    rd->hasTitle = 1;
  }
  rd->section = MpsSection::AfterName;
  return QVERR_OK;
}

// The word after OBJSENSE on its own line: MAX or MIN sets the sense; no
// word leaves it; any other word is an error.
int inline_sense(const MpsLine* line, MpsRead* rd) {
  const char* word = nullptr;
  char buffer[MPS_LINE_CAP + 1];
  if (rd->fixed) {
    // The fixed section line keeps the word inside its first field; take
    // the first token after the keyword from the line itself.
    const char* p = line->text + std::strlen("OBJSENSE");
    while (is_blank(*p)) ++p;
    size_t n = 0;
    while (p[n] != '\0' && !is_blank(p[n])) ++n;
    if (n > 0) {
      std::memcpy(buffer, p, n);
      buffer[n] = '\0';
      word = buffer;
    }
  } else {
    word = line->field[2];
  }
  if (word == nullptr) return QVERR_OK;
  if (mpsread_keyword(word, "MAX")) {
    rd->sense = -1;
  } else if (mpsread_keyword(word, "MIN")) {
    rd->sense = 1;
  } else {
    return QVERR_MPS_FILE;
  }
  return QVERR_OK;
}

int after_name_line(const MpsLine* line, MpsRead* rd) {
  if (mpsread_keyword(line->field[1], "ROWS")) {
    rd->sense = 1;
    rd->section = MpsSection::Rows;
    return QVERR_OK;
  }
  if (mpsread_keyword(line->field[1], "OBJSENSE")) {
    rd->section = MpsSection::ObjSense;
    return inline_sense(line, rd);
  }
  return QVERR_MPS_FILE;
}

int objsense_line(const MpsLine* line, MpsRead* rd) {
  if (mpsread_keyword(line->field[1], "ROWS")) {
    rd->section = MpsSection::Rows;
    return QVERR_OK;
  }
  if (line->field[1] == nullptr && mpsread_keyword(line->field[2], "MAX")) {
    rd->sense = -1;
    return QVERR_OK;
  }
  if (line->field[1] == nullptr && mpsread_keyword(line->field[2], "MIN")) {
    rd->sense = 1;
    return QVERR_OK;
  }
  return QVERR_MPS_FILE;
}

int dispatch(MpsRead* rd, const MpsLine* line) {
  QuorvModel* m = rd->model;
  switch (rd->section) {
    case MpsSection::BeforeName:
      return name_line(line, rd);
    case MpsSection::AfterName:
      return after_name_line(line, rd);
    case MpsSection::ObjSense:
      return objsense_line(line, rd);
    case MpsSection::Rows:
      return mpsread_rows_line(m, line, rd);
    case MpsSection::Columns:
      return mpsread_columns_line(m, line, rd);
    case MpsSection::Rhs:
      return mpsread_rhs_line(m, line, rd);
    case MpsSection::Ranges:
      return mpsread_ranges_line(m, line, rd);
    case MpsSection::Bounds:
      return mpsread_bounds_line(m, line, rd);
    case MpsSection::Quadratic:
      return mpsread_quad_line(m, line, rd);
    case MpsSection::Cone:
      return mpsread_cone_line(m, line, rd);
    case MpsSection::End:
      return QVERR_OK;
  }
  return QVERR_INTERNAL;
}

// ---------------------------------------------------------------------------
// End of the read.

// A pointer the load calls accept for an array that may be empty.
template <typename T>
T* data_or(std::vector<T>& v, T* dummy) {
  return v.empty() ? dummy : v.data();
}

// Entries of each column: a row named again keeps its first entry; the
// column's length becomes the kept count and its start does not move.
void compact_columns(MpsRead* rd) {
  const int32_t cols = static_cast<int32_t>(rd->colType.size());
  std::vector<int32_t> stamp(rd->rowType.size(), 0);
  rd->colLen.assign(static_cast<size_t>(cols), 0);
  for (int32_t j = 0; j < cols; ++j) {
    const int32_t begin = rd->colStart[j];
    const int32_t end = rd->colStart[j + 1];
    int32_t write = begin;
    for (int32_t k = begin; k < end; ++k) {
      const int32_t row = rd->entryRow[k];
      if (stamp[row] == j + 1) continue;
      stamp[row] = j + 1;
      rd->entryRow[write] = row;
      rd->entryValue[write] = rd->entryValue[k];
      ++write;
    }
    rd->colLen[j] = write - begin;
  }
}

// The sets with members, their members grouped by set in file order.
void group_sets(const MpsRead* rd, std::vector<char>* types, std::vector<int32_t>* starts,
                std::vector<int32_t>* members) {
  const size_t sets = rd->setType.size();
  std::vector<int32_t> size(sets, 0);
  for (const auto& [col, set] : rd->setMembers) ++size[static_cast<size_t>(set)];
  std::vector<int32_t> newIndex(sets, -1);
  starts->assign(1, 0);
  for (size_t s = 0; s < sets; ++s) {
    if (size[s] == 0) continue;
    newIndex[s] = static_cast<int32_t>(types->size());
    types->push_back(rd->setType[s]);
    starts->push_back(starts->back() + size[s]);
  }
  members->assign(static_cast<size_t>(starts->back()), 0);
  std::vector<int32_t> cursor(starts->begin(), starts->end() - 1);
  for (const auto& [col, set] : rd->setMembers) {
    const int32_t at = newIndex[static_cast<size_t>(set)];
    (*members)[static_cast<size_t>(cursor[static_cast<size_t>(at)]++)] = col;
  }
}

// Hands the collected model to the load calls. 0 or the first failing
// call's code.
int load_model(MpsRead* rd) {
  QuorvModel* m = rd->model;
  const int32_t rows = static_cast<int32_t>(rd->rowType.size());
  const int32_t cols = static_cast<int32_t>(rd->colType.size());
  const int32_t slots = rd->colStart.back();

  int32_t intDummy = 0;
  double dblDummy = 0.0;
  char chrDummy = 'C';
  int rc = QVloadLPData(m, rows, cols, rd->sense, rd->objConst, data_or(rd->obj, &dblDummy),
                        data_or(rd->rhs, &dblDummy), data_or(rd->rowType, &chrDummy), slots,
                        rd->colStart.data(), data_or(rd->colLen, &intDummy),
                        data_or(rd->entryValue, &dblDummy), data_or(rd->entryRow, &intDummy),
                        data_or(rd->lower, &dblDummy), data_or(rd->upper, &dblDummy));
  if (rc != QVERR_OK) return rc;
  if (cols > 0) {
    rc = QVloadVarType(m, rd->colType.data());
    if (rc != QVERR_OK) return rc;
  }

  // Names: the tables hold them in index order.
  std::vector<char*> rowNames(static_cast<size_t>(rows));
  for (int32_t i = 0; i < rows; ++i) rowNames[i] = rd->rowTable.names[i];
  std::vector<char*> colNames(static_cast<size_t>(cols));
  for (int32_t j = 0; j < cols; ++j) colNames[j] = rd->colTable.names[j];
  const int32_t cones = static_cast<int32_t>(rd->coneType.size());
  std::vector<char*> coneNames(static_cast<size_t>(cones));
  for (int32_t k = 0; k < cones; ++k) coneNames[k] = rd->coneTable.names[k];
  rc = QVloadNameData(m, rd->hasTitle ? rd->title.c_str() : nullptr,
                      rd->hasObjName ? rd->objName.c_str() : nullptr,
                      rd->hasRhsName ? rd->rhsName.c_str() : nullptr,
                      rd->hasRangeName ? rd->rangeName.c_str() : nullptr,
                      rd->hasBoundName ? rd->boundName.c_str() : nullptr,
                      rows > 0 ? rowNames.data() : nullptr, cols > 0 ? colNames.data() : nullptr,
                      nullptr);
  if (rc != QVERR_OK) return rc;

  // Cones go in before the quadratic terms, which a model with cones
  // refuses (2030).
  if (cones > 0) {
    std::vector<int32_t> starts(rd->coneStart);
    starts.push_back(static_cast<int32_t>(rd->coneMember.size()));
    rc = QVloadConeData(m, cones, rd->coneType.data(), starts.data(), rd->coneMember.data());
    if (rc != QVERR_OK) return rc;
    rc = QVloadNameData(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        coneNames.data());
    if (rc != QVERR_OK) return rc;
  }

  std::vector<char> setTypes;
  std::vector<int32_t> setStarts, setMembers;
  group_sets(rd, &setTypes, &setStarts, &setMembers);
  if (!setTypes.empty()) {
    rc = QVloadSETSData(m, static_cast<int32_t>(setTypes.size()), setTypes.data(), nullptr,
                        setStarts.data(), setMembers.data());
    if (rc != QVERR_OK) return rc;
  }

  if (!rd->scCol.empty()) {
    std::vector<double> uppers(rd->scCol.size());
    for (size_t k = 0; k < rd->scCol.size(); ++k) uppers[k] = rd->upper[rd->scCol[k]];
    rc = QVloadSemiContData(m, static_cast<int32_t>(rd->scCol.size()), rd->scCol.data(),
                            rd->scThreshold.data(), uppers.data());
    if (rc != QVERR_OK) return rc;
  }

  const int32_t terms = rd->quad.count;
  if (terms > 0) {
    rc = QVloadQCData(m, terms, rd->quad.row, rd->quad.col1, rd->quad.col2, rd->quad.value);
    if (rc != QVERR_OK) return rc;
  }

  // The range values stay with the rows they were given for.
  if (mem_calloc_doubles(&m->rowRanges, int64_t{rows} + 1, "mpsread", __LINE__) != QVERR_OK)
    return QVERR_NO_MEMORY;
  std::copy(rd->range.begin(), rd->range.end(), m->rowRanges);
  m->numFileCols = cols;

  rc = ranges_to_slack_columns(m, rd->rangeCount.data());
  if (rc != QVERR_OK) return rc;
  return QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARITY, terms > 0 ? 0 : 1);
}

// After ENDATA: the working state becomes the model.
int finish_read(MpsRead* rd) {
  rd->colStart.push_back(static_cast<int32_t>(rd->entryRow.size()));
  int rc = mpsread_finish_cones(rd);
  if (rc != QVERR_OK) return rc;

  // An integer column with the binary default is binary only while its
  // bounds are exactly 0 and 1.
  const size_t cols = rd->colType.size();
  for (size_t j = 0; j < cols; ++j) {
    if (rd->colType[j] != MPS_COLTYPE_BINARY_DEFAULT) continue;
    rd->colType[j] = (rd->lower[j] == 0.0 && rd->upper[j] == 1.0) ? 'B' : 'I';
  }
  compact_columns(rd);
  mpsread_finish_quadratic(rd);
  return load_model(rd);
}

// Records the line at which the read stopped, for QVgetFileError.
void record_file_error(QuorvModel* m, const MpsLine* line) {
  int32_t len = line->length;
  if (line->hadCr && !line->cut && len > 0) --len;  // the blank that stood for the return
  modelfile_record_line(m, line->number, line->text, static_cast<size_t>(len));
}

struct OpenFile {
  std::FILE* file = nullptr;
  char* buffer = nullptr;
  ~OpenFile() {
    if (file != nullptr) std::fclose(file);
    mem_free(buffer);
  }
};

int read_file(QuorvModel* m, const char* fileName, int format, int32_t objRowIndex,
              int32_t keepFreeRows, bool* opened) {
  if (m == nullptr) return QVERR_NULL_POINTER;
  if (m->numRows > 0 || m->numCols > 0 || m->fileReadFailed) return QVERR_ALREADY_LOADED;
  runctl_split_path(fileName, m->modelSource, MODEL_SOURCE_CAP, m->modelName, MODEL_NAME_CAP);
  mem_release(&m->fileErrText);
  m->fileErrLine = 0;
  if (fileName == nullptr) return QVERR_NULL_POINTER;

  OpenFile f;
  f.file = std::fopen(fileName, "rb");
  if (f.file == nullptr) return QVERR_FILE_OPEN;
  *opened = true;
  if (mem_malloc_bytes(&f.buffer, int64_t{MPS_BLOCK_BYTES} + 1, "mpsread", __LINE__) != QVERR_OK)
    return QVERR_NO_MEMORY;
  MpsLineSource src{};
  src.file = f.file;
  src.buffer = f.buffer;
  src.buffer[0] = '\0';

  MpsRead rd;
  rd.model = m;
  rd.fixed = (format == 0 || format == 2) ? 0 : 1;
  rd.binaryDefault = (format == 2 || format == 3) ? 1 : 0;
  rd.objRowIndex = objRowIndex;
  rd.keepFreeRows = keepFreeRows;
  rd.sense = m->objSense;
  if (m->env != nullptr) rd.infinity = m->env->infinity;

  MpsLine line{};
  int rc = mpsread_count_pass(&src, &rd, &line);
  if (rc != QVERR_OK) {
    if (rc == QVERR_MPS_FILE) record_file_error(m, &line);
    return rc;
  }

  const MpsCounts& c = rd.counts;
  for (auto [table, expected] :
       {std::pair{&rd.freeTable, MPS_FREE_ROWS_EXPECTED},
        std::pair{&rd.rowTable, static_cast<uint32_t>(c.rows)},
        std::pair{&rd.colTable, static_cast<uint32_t>(c.columns)}}) {
    rc = hashtabl_alloc(table, &table->names, &table->pool, expected);
    if (rc != QVERR_OK) return rc;
  }
  if (c.cones > 0) {
    rc = hashtabl_alloc(&rd.coneTable, &rd.coneTable.names, &rd.coneTable.pool,
                        static_cast<uint32_t>(c.cones));
    if (rc != QVERR_OK) return rc;
  }
  rd.rowType.reserve(static_cast<size_t>(c.rows));
  rd.setType.reserve(static_cast<size_t>(std::min(c.sosSets, c.columns / 2 + 1)));
  rd.setMembers.reserve(2 * static_cast<size_t>(c.sosSlots) + 1);
  rd.coneType.reserve(static_cast<size_t>(c.cones));
  rd.coneStart.reserve(static_cast<size_t>(c.cones));
  rd.coneMember.reserve(static_cast<size_t>(c.coneMembers));

  line = MpsLine{};
  for (;;) {
    rc = mpsread_next_line(&src, &line);
    if (rc == MPS_END_OF_FILE) {
      // The file ended before ENDATA.
      record_file_error(m, &line);
      return QVERR_MPS_FILE;
    }
    if (rc != QVERR_OK) return rc;
    rc = split_line(&rd, &line);
    if (rc == QVERR_OK) rc = dispatch(&rd, &line);
    if (rc != QVERR_OK) {
      if (rc == QVERR_MPS_FILE) record_file_error(m, &line);
      return rc;
    }
    if (rd.section == MpsSection::End) break;
  }

  rc = finish_read(&rd);
  if (rc == QVERR_MPS_FILE) record_file_error(m, &line);
  return rc;
}

int read_guarded(QuorvModel* m, const char* fileName, int format, int32_t objRowIndex,
                 int32_t keepFreeRows) {
  return modelfile_guarded_read(m, [&](bool* opened) {
    return read_file(m, fileName, format, objRowIndex, keepFreeRows, opened);
  });
}

}  // namespace

extern "C" {

QV_API int QVreadMPSFile(QuorvModel* pModel, const char* pszFname, int nFormat) {
  return read_guarded(pModel, pszFname, nFormat, 0, 0);
}

QV_API int QVreadMPSFileFR(QuorvModel* pModel, const char* pszFname, int nFormat, int nObjRow,
                           int nKeepFreeRows) {
  return read_guarded(pModel, pszFname, nFormat, nObjRow, nKeepFreeRows);
}

}  // extern "C"
