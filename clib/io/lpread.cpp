// QVreadQuorvFile: the scanner of the Quorv text format and the read that
// hands the parsed model to the load calls.
#include "clib/io/lpread.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>

#include "clib/base/env.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/runctl.h"
#include "clib/io/model_file.h"
#include "quorv.h"

namespace {

// The name table is sized from the file: a name with its separators takes
// a few bytes at least, and tables for fewer names than this are not worth
// making smaller.
constexpr uint32_t kMinExpectedNames = 10000;
constexpr uint32_t kMaxExpectedNames = 4000000;
constexpr size_t kBytesPerExpectedName = 16;

struct Keyword {
  const char* text;
  LpToken kind;
};

constexpr Keyword kKeywords[] = {
    {"MAX", LpToken::Maximize},     {"MAXI", LpToken::Maximize},   {"MAXIM", LpToken::Maximize},
    {"MAXIMI", LpToken::Maximize},  {"MAXIMIZ", LpToken::Maximize}, {"MAXIMIZE", LpToken::Maximize},
    {"MIN", LpToken::Minimize},     {"MINI", LpToken::Minimize},   {"MINIM", LpToken::Minimize},
    {"MINIMI", LpToken::Minimize},  {"MINIMIZ", LpToken::Minimize}, {"MINIMIZE", LpToken::Minimize},
    {"S.T.", LpToken::SubjectTo},   {"ST.", LpToken::SubjectTo},   {"ST", LpToken::SubjectTo},
    {"END", LpToken::EndWord},      {"FREE", LpToken::Free},       {"GIN", LpToken::Gin},
    {"INT", LpToken::Int},          {"INTE", LpToken::Int},        {"INTEG", LpToken::Int},
    {"INTEGE", LpToken::Int},       {"INTEGER", LpToken::Int},     {"SUB", LpToken::Sub},
    {"SLB", LpToken::Slb},          {"QCP", LpToken::Qcp},         {"TITLE", LpToken::Title},
};

constexpr char kSubjectTo[] = "SUBJECT TO";

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_label_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }
bool is_name_char(char c) { return is_label_char(c) || c == '.'; }

bool equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (upper(a[k]) != upper(b[k])) return false;
  return true;
}

// Length of a number at p (digits with an optional fraction, or a period
// with optional digits), 0 when none starts there.
size_t number_length(std::string_view t, size_t p) {
  size_t q = p;
  while (q < t.size() && is_digit(t[q])) ++q;
  if (q < t.size() && t[q] == '.') {
    ++q;
    while (q < t.size() && is_digit(t[q])) ++q;
  }
  return q - p;
}

// Length of the scanner's one odd number form at p: an optional number,
// two letters E, "]", an optional sign and digits. 0 when none.
size_t odd_number_length(std::string_view t, size_t p, size_t lead) {
  size_t q = p + lead;
  if (q + 3 > t.size() || upper(t[q]) != 'E' || upper(t[q + 1]) != 'E' || t[q + 2] != ']') return 0;
  q += 3;
  if (q < t.size() && (t[q] == '+' || t[q] == '-')) ++q;
  const size_t digits = q;
  while (q < t.size() && is_digit(t[q])) ++q;
  return q > digits ? q - p : 0;
}

// The value of a number token; false when it lies beyond a double.
bool number_value(std::string_view digits, double* value) {
  if (digits.empty() || digits == ".") {
    *value = 0.0;
    return true;
  }
  if (digits.back() == '.') digits.remove_suffix(1);
  double v = 0.0;
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v,
                                 std::chars_format::fixed);
  if (r.ec != std::errc() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

void lex_error(char c) {
  const char text[2] = {c, '\0'};
  std::fprintf(stderr, "LEX ERROR: %s\n", text);
}

}  // namespace

LpToken lpread_keyword(std::string_view word) {
  for (const Keyword& k : kKeywords)
    if (equal_folded(word, k.text)) return k.kind;
  return LpToken::Name;
}

void lpread_scan(LpScanner* s) {
  const std::string_view t = s->text;
  for (;;) {
    while (s->pos < t.size()) {
      const char c = t[s->pos];
      if (c == '\n') {
        ++s->line;
        s->line_start = s->pos + 1;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        break;
      }
      ++s->pos;
    }
    if (s->pos >= t.size() || t[s->pos] == '$') {
      s->kind = LpToken::End;
      s->word = {};
      return;
    }
    const size_t p = s->pos;
    const char c = t[p];
    s->token_line = s->line;
    s->token_line_start = s->line_start;
    if (c == '!') {
      while (s->pos < t.size() && t[s->pos] != '\n') ++s->pos;
      continue;
    }
    if (c == '+' || c == '-') {
      s->kind = LpToken::Sign;
      s->minus = c == '-';
      s->word = t.substr(p, 1);
      s->pos = p + 1;
      return;
    }
    if (c == '<' || c == '>' || c == '=') {
      size_t len = 1;
      char rel = c == '<' ? 'L' : c == '>' ? 'G' : 'E';
      if (p + 1 < t.size()) {
        const char d = t[p + 1];
        if ((c == '<' || c == '>') && d == '=') len = 2;
        if (c == '=' && (d == '<' || d == '>')) {
          len = 2;
          rel = d == '<' ? 'L' : 'G';
        }
      }
      s->kind = LpToken::Relation;
      s->relation = rel;
      s->word = t.substr(p, len);
      s->pos = p + len;
      return;
    }

    // The longest of a label, a name, a number and "SUBJECT TO"; between
    // equally long matches a keyword wins over a name.
    size_t run = p;
    while (run < t.size() && is_label_char(t[run])) ++run;
    const size_t label_len = run < t.size() && t[run] == ')' ? run - p + 1 : 0;
    size_t name_len = 0;
    if (is_letter(c) || c == '_') {
      size_t q = p;
      while (q < t.size() && is_name_char(t[q])) ++q;
      name_len = q - p;
    }
    const size_t lead = number_length(t, p);
    const size_t odd_len = odd_number_length(t, p, lead);
    const size_t num_len = std::max(lead, odd_len);
    const size_t subject_len =
        equal_folded(t.substr(p, sizeof kSubjectTo - 1), kSubjectTo) ? sizeof kSubjectTo - 1 : 0;
    const size_t best = std::max({label_len, name_len, num_len, subject_len});
    if (best == 0) {
      lex_error(c);
      if (s->skipped_line == 0) {
        s->skipped_line = s->line;
        s->skipped_line_start = s->line_start;
      }
      s->pos = p + 1;
      continue;
    }
    s->pos = p + best;
    if (best == label_len) {
      s->kind = LpToken::Label;
      s->word = t.substr(p, label_len - 1);
    } else if (best == subject_len) {
      s->kind = LpToken::SubjectTo;
      s->word = t.substr(p, best);
    } else if (best == name_len) {
      s->word = t.substr(p, best);
      s->kind = lpread_keyword(s->word);
      if (s->kind == LpToken::Title) {
        // The rest of the line is the title's; the reader does not keep it.
        while (s->pos < t.size() && t[s->pos] != '\n') ++s->pos;
      }
    } else {
      s->word = t.substr(p, best);
      s->kind = number_value(t.substr(p, lead), &s->number) ? LpToken::Number : LpToken::TooBig;
    }
    return;
  }
}

LpBuild::~LpBuild() {
  hashtabl_free(&columns);
  mem_free(col_names);
  mem_free(col_pool);
}

namespace {

// Reads the whole file; 2002 when it cannot be opened or read.
int read_text(const char* fileName, std::string* text, bool* opened) {
  std::FILE* f = std::fopen(fileName, "rb");
  if (f == nullptr) return QVERR_FILE_OPEN;
  *opened = true;
  // The text is read into room made once for the whole file where its size
  // is known, so that a large file is not copied as it grows.
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size > 0) text->reserve(static_cast<size_t>(size));
    std::rewind(f);
  }
  char block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, f)) > 0) text->append(block, got);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  return failed ? QVERR_FILE_OPEN : QVERR_OK;
}

// Hands the build to the load calls: the column-wise matrix (each column
// lists its rows in ascending order), the objective, bounds, types and
// names, the file's name as the title.
int load_build(QuorvModel* m, LpBuild* b, const char* fileName) {
  const int32_t rows = static_cast<int32_t>(b->rhs.size());
  const int32_t cols = b->num_cols;
  const int64_t nnz = static_cast<int64_t>(b->row_cols.size());
  if (nnz > std::numeric_limits<int32_t>::max()) return QVERR_NO_MEMORY;

  // Two rows with one label make the file invalid.
  if (b->any_label) {
    std::vector<int32_t> order(static_cast<size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
      const int c = b->row_name[x].compare(b->row_name[y]);
      return c != 0 ? c < 0 : x < y;
    });
    for (size_t k = 1; k < order.size(); ++k)
      if (!b->row_name[order[k]].empty() && b->row_name[order[k]] == b->row_name[order[k - 1]])
        return QVERR_MPS_FILE;
  }

  std::vector<double> obj(static_cast<size_t>(cols), 0.0);
  for (size_t k = 0; k < b->obj_cols.size(); ++k) obj[b->obj_cols[k]] = b->obj_vals[k];
  std::vector<int32_t> start(static_cast<size_t>(cols) + 1, 0);
  for (int32_t c : b->row_cols) ++start[c + 1];
  for (int32_t j = 0; j < cols; ++j) start[j + 1] += start[j];
  std::vector<int32_t> cursor(start.begin(), start.end() - 1);
  std::vector<int32_t> row_index(static_cast<size_t>(nnz) + 1);
  std::vector<double> values(static_cast<size_t>(nnz) + 1);
  for (int32_t i = 0; i < rows; ++i)
    for (int64_t p = b->row_start[i]; p < b->row_start[i + 1]; ++p) {
      const int32_t at = cursor[b->row_cols[p]]++;
      row_index[at] = i;
      values[at] = b->row_vals[p];
    }
  int rc = QVloadLPData(m, rows, cols, b->sense, 0.0, obj.data(), b->rhs.data(),
                        b->row_type.data(), static_cast<int32_t>(nnz), start.data(), nullptr,
                        values.data(), row_index.data(), b->lower.data(), b->upper.data());
  if (rc != QVERR_OK) return rc;
  if (std::any_of(b->col_type.begin(), b->col_type.end(), [](char t) { return t != 'C'; })) {
    rc = QVloadVarType(m, b->col_type.data());
    if (rc != QVERR_OK) return rc;
  }
  std::vector<char*> row_names;
  if (b->any_label) {
    row_names.resize(static_cast<size_t>(rows));
    for (int32_t i = 0; i < rows; ++i) row_names[i] = b->row_name[i].data();
  }
  rc = QVloadNameData(m, fileName, nullptr, nullptr, nullptr, nullptr,
                      b->any_label ? row_names.data() : nullptr, b->col_names, nullptr);
  if (rc != QVERR_OK) return rc;
  return QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARITY, 1);
}

int read_quorv(QuorvModel* m, const char* fileName, bool* opened) {
  runctl_split_path(fileName, m->modelSource, MODEL_SOURCE_CAP, m->modelName, MODEL_NAME_CAP);
  modelfile_clear_error(m);
  if (fileName == nullptr) return QVERR_NULL_POINTER;
  std::string text;
  int rc = read_text(fileName, &text, opened);
  if (rc != QVERR_OK) return rc;

  LpBuild build;
  if (m->env != nullptr) build.infinity = m->env->infinity;
  const uint32_t expected = static_cast<uint32_t>(std::clamp<size_t>(
      text.size() / kBytesPerExpectedName, kMinExpectedNames, kMaxExpectedNames));
  rc = hashtabl_alloc(&build.columns, &build.col_names, &build.col_pool, expected);
  if (rc != QVERR_OK) return rc;
  // A term takes a dozen bytes of text at least.
  build.row_cols.reserve(text.size() / 12);
  build.row_vals.reserve(text.size() / 12);
  LpScanner scanner;
  scanner.text = text;
  rc = parselp_parse(m, &scanner, &build);
  if (rc != QVERR_OK) return rc;
  return load_build(m, &build, fileName);
}

}  // namespace

extern "C" QV_API int QVreadQuorvFile(QuorvModel* pModel, const char* pszFname) {
  return modelfile_guarded_read(pModel,
                                [&](bool* opened) { return read_quorv(pModel, pszFname, opened); });
}
