// QVreadMPIFile: two passes over an instruction-list file. The first
// collects the distinct numbers and strings of the operands (the strings
// through an ordered map), the second parses the sections into the arrays
// that the instruction-list loader takes. Lines are cut out of blocks read
// from the file; a line that runs past the end of a block is read again at
// the start of the next one.
#include <sys/types.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "clib/base/api_guard.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/runctl.h"
#include "clib/base/avl.h"
#include "clib/io/model_file.h"
#include "clib/io/mpi_file.h"
#include "clib/nlp/instr_codes.h"
#include "quorv.h"

namespace {

constexpr int kNoMarker = -1;  // an end marker not set yet

bool is_blank(char c) { return c == ' ' || c == '\t'; }
char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool starts_with(std::string_view word, std::string_view prefix) {
  return word.substr(0, prefix.size()) == prefix;
}

// Names compared without regard to the case of the letters A to Z.
int compare_folded(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t k = 0; k < n; ++k) {
    const char x = folded(a[k]), y = folded(b[k]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The block-buffered line source.
struct MpiLineReader {
  std::FILE* file = nullptr;
  std::vector<char> buffer;
  off_t base = 0;       // file offset of the buffer's first byte
  size_t bytes = 0;     // bytes in the buffer
  size_t consumed = 0;  // just past the current line's line feed
  bool loaded = false;  // the buffer holds a block
  bool at_end = false;  // the block reaches the end of the file
  int32_t line_number = 0;
};

struct MpiLine {
  std::string text;  // the whole line; a carriage return at its end is a blank
  std::vector<std::string_view> words;
  int32_t count = 0;  // words, counted up to 5
  bool cr = false;    // a carriage return stood before the line feed
};

void split_words(MpiLine* line) {
  line->words.clear();
  const std::string_view t = line->text;
  size_t p = 0;
  int32_t n = 0;
  while (p < t.size()) {
    while (p < t.size() && is_blank(t[p])) ++p;
    if (p >= t.size()) break;
    size_t q = p;
    while (q < t.size() && !is_blank(t[q])) ++q;
    if (line->words.size() < static_cast<size_t>(MPI_WORDS_LOOKED_AT)) line->words.push_back(t.substr(p, q - p));
    ++n;
    p = q;
  }
  line->count = std::min(n, MPI_WORD_COUNT_CAP);
}

// Reads the block that starts at `offset`; false when the read failed.
bool read_block(MpiLineReader* r, off_t offset) {
  if (fseeko(r->file, offset, SEEK_SET) != 0) return false;
  r->base = offset;
  r->bytes = std::fread(r->buffer.data(), 1, r->buffer.size(), r->file);
  if (std::ferror(r->file) != 0) return false;
  r->at_end = r->bytes < r->buffer.size();
  r->consumed = 0;
  r->loaded = true;
  return true;
}

// The next physical line into *line; false at the end of the file.
bool next_physical_line(MpiLineReader* r, MpiLine* line) {
  for (;;) {
    if (r->loaded) {
      const char* from = r->buffer.data() + r->consumed;
      const size_t left = r->bytes - r->consumed;
      const char* lf = static_cast<const char*>(std::memchr(from, '\n', left));
      size_t length = 0;
      bool found = false;
      if (lf != nullptr) {
        length = static_cast<size_t>(lf - from);
        r->consumed += length + 1;
        found = true;
      } else if (r->at_end && left > 0) {
        // The last line needs no line feed.
        length = left;
        r->consumed = r->bytes;
        found = true;
      } else if (r->at_end) {
        return false;
      }
      if (found) {
        line->text.assign(from, length);
        line->cr = !line->text.empty() && line->text.back() == '\r';
        if (line->cr) line->text.back() = ' ';
        ++r->line_number;
        return true;
      }
      // The line runs past the block: read it again at the start of the
      // next one, in a larger block when it fills a whole one.
      if (r->consumed == 0) r->buffer.resize(r->buffer.size() * 2);
    }
    if (!read_block(r, r->base + static_cast<off_t>(r->consumed))) {
      r->at_end = true;
      r->bytes = r->consumed = 0;
      return false;
    }
  }
}

// The next line that is neither blank nor a comment ("*", "%" or "!" in
// column 1); false at the end of the file.
bool mpiread_next_line(MpiLineReader* r, MpiLine* line) {
  while (next_physical_line(r, line)) {
    const std::string& t = line->text;
    if (t.empty() || t[0] == '*' || t[0] == '%' || t[0] == '!') continue;
    if (t.find_first_not_of(" \t") == std::string::npos) continue;
    split_words(line);
    return true;
  }
  return false;
}

// A word read by its leading number: 0 when it does not begin with one.
// False for a number beyond a double and for the words of infinity and
// not-a-number, which no model may hold.
bool word_number(std::string_view w, double* value) {
  size_t p = 0;
  bool minus = false;
  if (p < w.size() && (w[p] == '+' || w[p] == '-')) minus = w[p++] == '-';
  const std::string_view body = w.substr(p);
  if (compare_folded(body.substr(0, 3), "inf") == 0 || compare_folded(body.substr(0, 3), "nan") == 0)
    return false;
  double v = 0.0;
  const auto r = std::from_chars(body.data(), body.data() + body.size(), v,
                                 std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond a double, or below its smallest magnitude (which is 0).
    v = modelfile_strtod_c(std::string(body).c_str());
    if (std::isinf(v)) return false;
  } else if (r.ec != std::errc()) {
    v = 0.0;
  }
  if (!std::isfinite(v)) return false;
  *value = minus ? -v : v;
  return true;
}

// An integer: the same value read as a decimal number and by its leading
// digits (3 and 3.0, not 3.5 or 1e2).
bool word_integer(std::string_view w, int32_t* value) {
  double d = 0.0;
  if (!word_number(w, &d)) return false;
  size_t p = 0;
  if (p < w.size() && w[p] == '+') ++p;
  int64_t i = 0;
  const auto r = std::from_chars(w.data() + p, w.data() + w.size(), i);
  if (r.ec != std::errc()) i = 0;
  if (static_cast<double>(i) != d || i < std::numeric_limits<int32_t>::min() ||
      i > std::numeric_limits<int32_t>::max())
    return false;
  *value = static_cast<int32_t>(i);
  return true;
}

// The callbacks of the string map: the items are the list's own texts,
// stored as they are and never released by the map.
int mpiread_compare_text(const void* a, const void* b) {
  return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}
const void* mpiread_same_item(const void* item) { return item; }
void* mpiread_keep_item(const void* item) { return const_cast<void*>(item); }
void mpiread_free_nothing(void*) {}
void* mpiread_copy_text(void* destination, const void* item) {
  std::strcpy(static_cast<char*>(destination), static_cast<const char*>(item));
  return destination;
}
void* mpiread_alloc(size_t bytes) { return std::malloc(bytes); }
void mpiread_free(void* block) { std::free(block); }

struct VarEntry {
  int32_t column;
  std::string_view name;
};

// The state of one read.
class MpiRead {
 public:
  MpiRead(QuorvModel* m, std::FILE* f) : m_(m) {
    src_.file = f;
    src_.buffer.resize(MPI_BLOCK_BYTES);
  }
  ~MpiRead() {
    if (tree_ != nullptr) avl_destroy(tree_);
  }
  MpiRead(const MpiRead&) = delete;
  MpiRead& operator=(const MpiRead&) = delete;
  int run();

 private:
  int error() {
    std::printf("\n\nError in line %d: %s\n", src_.line_number, line_.text.c_str());
    std::fflush(stdout);
    std::string text = line_.text;
    if (line_.cr) text.pop_back();
    modelfile_record_line(m_, src_.line_number, text.data(), text.size());
    return QVERR_MPI_FILE;
  }
  int add_string(std::string_view word);
  int add_number(std::string_view word);
  int first_pass();
  int between_passes();
  int second_pass();
  int header_line(int* state);
  int variable_line();
  int instruction_line(int* state);
  int element(int32_t opcode, std::string_view word);
  int find_string(std::string_view word, int32_t* index) const;
  int find_number(std::string_view word, int32_t* index) const;
  int find_variable(std::string_view word, int32_t* index) const;
  int finish();

  QuorvModel* m_;
  MpiLineReader src_;
  MpiLine line_;
  AvlTree* tree_ = nullptr;
  std::deque<std::string> string_store_;
  std::vector<const char*> strings_;
  std::set<double> number_set_;
  std::vector<double> numbers_;

  std::string title_;
  int32_t stated_objs_ = 0, stated_vars_ = 0, stated_cons_ = 0;
  std::vector<std::string> var_names_;
  std::vector<double> lower_, start_, upper_;
  std::string var_types_;
  std::vector<VarEntry> var_index_;
  std::vector<bool> ambiguous_;  // per index entry: another entry has the same folded name
  std::vector<int32_t> obj_sense_, obj_start_;
  std::vector<std::string> con_names_;
  std::string con_types_;
  std::vector<int32_t> con_start_;
  std::vector<int32_t> words_;
  int32_t obj_end_ = kNoMarker;
  int32_t con_end_ = kNoMarker;
  bool ended_ = false;
};

int MpiRead::add_string(std::string_view word) {
  string_store_.emplace_back(word);
  const char* text = string_store_.back().c_str();
  if (avl_find(tree_, text) != nullptr) {
    string_store_.pop_back();
    return QVERR_OK;
  }
  if (avl_insert(tree_, text, 0) == nullptr) return QVERR_NO_MEMORY;
  strings_.push_back(text);
  return QVERR_OK;
}

int MpiRead::add_number(std::string_view word) {
  double v = 0.0;
  if (!word_number(word, &v)) return error();
  number_set_.insert(v);  // an equal value already held stays
  return QVERR_OK;
}

int MpiRead::first_pass() {
  while (mpiread_next_line(&src_, &line_)) {
    const std::string_view w0 = line_.words[0];
    const bool vstr = w0 == "EP_VPUSH_STR";
    const bool vnum = w0 == "EP_VPUSH_NUM";
    if (w0 == "EP_PUSH_STR" || w0 == "EP_PUSH_NUM") {
      if (line_.count < 2) return error();
      const int rc = w0 == "EP_PUSH_STR" ? add_string(line_.words[1]) : add_number(line_.words[1]);
      if (rc != QVERR_OK) return rc;
    } else if (vstr || vnum) {
      int32_t n = 0;
      if (line_.count < 2 || !word_integer(line_.words[1], &n) || (vstr && n < 1)) return error();
      for (int32_t k = 0; k < n; ++k) {
        if (!mpiread_next_line(&src_, &line_)) return error();
        const int rc = vstr ? add_string(line_.words[0]) : add_number(line_.words[0]);
        if (rc != QVERR_OK) return rc;
      }
    }
  }
  return QVERR_OK;
}

int MpiRead::between_passes() {
  src_.loaded = false;
  src_.at_end = false;
  src_.base = 0;
  src_.bytes = src_.consumed = 0;
  src_.line_number = 0;
  numbers_.assign(number_set_.begin(), number_set_.end());
  if (strings_.empty()) return QVERR_OK;
  if (avl_count(tree_) != static_cast<int32_t>(strings_.size())) return error();
  std::sort(strings_.begin(), strings_.end(),
            [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
  return QVloadStringData(m_, static_cast<int32_t>(strings_.size()),
                          const_cast<char**>(strings_.data()));
}

int MpiRead::find_string(std::string_view word, int32_t* index) const {
  const std::string key(word);
  const auto at = std::lower_bound(strings_.begin(), strings_.end(), key.c_str(),
                                   [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
  if (at == strings_.end() || std::strcmp(*at, key.c_str()) != 0) return QVERR_MPI_FILE;
  *index = static_cast<int32_t>(at - strings_.begin());
  return QVERR_OK;
}

int MpiRead::find_number(std::string_view word, int32_t* index) const {
  double v = 0.0;
  if (!word_number(word, &v)) return QVERR_MPI_FILE;
  const auto at = std::lower_bound(numbers_.begin(), numbers_.end(), v);
  if (at == numbers_.end() || *at != v) return QVERR_MPI_FILE;
  *index = static_cast<int32_t>(at - numbers_.begin());
  return QVERR_OK;
}

// A variable by name without regard to case; a name that two variables
// share but for case cannot say which one it means.
int MpiRead::find_variable(std::string_view word, int32_t* index) const {
  const auto at = std::lower_bound(
      var_index_.begin(), var_index_.end(), word,
      [](const VarEntry& e, std::string_view w) { return compare_folded(e.name, w) < 0; });
  if (at == var_index_.end() || compare_folded(at->name, word) != 0) return QVERR_MPI_FILE;
  if (ambiguous_[static_cast<size_t>(at - var_index_.begin())]) return QVERR_MPI_FILE;
  *index = at->column;
  return QVERR_OK;
}

int MpiRead::element(int32_t opcode, std::string_view word) {
  int32_t operand = 0;
  int rc = QVERR_MPI_FILE;
  if (opcode == EP_PUSH_STR || opcode == EP_VPUSH_STR) rc = find_string(word, &operand);
  if (opcode == EP_PUSH_VAR || opcode == EP_VPUSH_VAR) rc = find_variable(word, &operand);
  if (opcode == EP_PUSH_NUM || opcode == EP_VPUSH_NUM) rc = find_number(word, &operand);
  if (rc != QVERR_OK) return error();
  words_.push_back(operand);
  return QVERR_OK;
}

int MpiRead::variable_line() {
  if (line_.count < 5 || line_.words[4].size() > 1) return error();
  double lo = 0, st = 0, up = 0;
  if (!word_number(line_.words[1], &lo) || !word_number(line_.words[2], &st) ||
      !word_number(line_.words[3], &up))
    return error();
  const char type = line_.words[4][0];
  if (type != 'B' && type != 'C' && type != 'I') return error();
  var_names_.emplace_back(line_.words[0]);
  lower_.push_back(lo);
  start_.push_back(st);
  upper_.push_back(up);
  var_types_.push_back(type);
  return QVERR_OK;
}

int MpiRead::instruction_line(int* state) {
  if (line_.count > 3) return error();
  const std::string_view w0 = line_.words[0];
  const int32_t size = static_cast<int32_t>(words_.size());
  if (starts_with(w0, "CONSTRAINTS")) {
    obj_end_ = size;
    *state = 3;
    return QVERR_OK;
  }
  if (starts_with(w0, "ENDMODEL")) {
    if (obj_end_ == kNoMarker)
      obj_end_ = size;
    else
      con_end_ = size;
    *state = 6;
    return QVERR_OK;
  }
  if (line_.count >= 2 && w0 != "EP_PUSH_VAR") {
    if (mpi_word_is_sense(line_.words[1])) {
      *state = 2;
      return QVERR_OK;
    }
    if (mpi_word_is_row_type(line_.words[1])) {
      *state = 3;
      return QVERR_OK;
    }
  }
  const int32_t op = mpiread_opcode_of_name(w0);
  if (op >= 0) words_.push_back(op);
  const bool vector = op == EP_VPUSH_NUM || op == EP_VPUSH_VAR || op == EP_VPUSH_STR;
  if (line_.count == 1) return op >= 0 && (mult_arg_ok(op) != 0 || vector) ? error() : QVERR_OK;
  const std::string_view w1 = line_.words[1];
  int32_t a = 0, b = 0;
  switch (op) {
    case EP_PUSH_STR:
    case EP_PUSH_VAR:
    case EP_PUSH_NUM:
      return element(op, w1);
    case EP_VPUSH_VAR:
    case EP_VPUSH_STR:
    case EP_VPUSH_NUM: {
      int32_t n = 0;
      if (!word_integer(w1, &n) || n < 1) return error();
      words_.push_back(n);
      for (int32_t k = 0; k < n; ++k) {
        if (!mpiread_next_line(&src_, &line_)) return error();
        const int rc = element(op, line_.words[0]);
        if (rc != QVERR_OK) return rc;
      }
      return QVERR_OK;
    }
    case EP_SUMPROD:
    case EP_VLOOKUP:
      if (!word_integer(w1, &a) || line_.count < 3 || !word_integer(line_.words[2], &b) ||
          (op == EP_VLOOKUP && b != 0 && b != 1))
        return error();
      words_.push_back(a);
      words_.push_back(b);
      return QVERR_OK;
    case EP_USER:
    case EP_USRCOD:
    case EP_SUMIF:
    case EP_SUM:
    case EP_AVG:
    case EP_MAX:
    case EP_MIN:
    case EP_NPV:
    case EP_VAND:
    case EP_VOR:
    case EP_MULTINV:
    case EP_VMULT:
      if (!word_integer(w1, &a)) return error();
      words_.push_back(a);
      return QVERR_OK;
    default:
      return error();
  }
}

int MpiRead::header_line(int* state) {
  const std::string_view w0 = line_.words[0];
  switch (*state) {
    case 0:
      if (!starts_with(w0, "BEGINMODEL")) return error();
      if (line_.count >= 2) title_.assign(line_.words[1]);
      *state = 1;
      return QVERR_OK;
    case 1: {
      int32_t* stated = starts_with(w0, "NUMOBJS")   ? &stated_objs_
                        : starts_with(w0, "NUMVARS") ? &stated_vars_
                        : starts_with(w0, "NUMCONS") ? &stated_cons_
                                                     : nullptr;
      if (stated != nullptr) {
        if (line_.count < 2) return error();
        // The integer that the word begins with.
        int64_t v = 0;
        const std::string_view w1 = line_.words[1];
        const size_t skip = !w1.empty() && w1[0] == '+' ? 1 : 0;
        if (std::from_chars(w1.data() + skip, w1.data() + w1.size(), v).ec != std::errc()) v = 0;
        *stated = static_cast<int32_t>(std::clamp<int64_t>(v, -1, std::numeric_limits<int32_t>::max()));
        return QVERR_OK;
      }
      if (!starts_with(w0, "VARIABLES")) return error();
      *state = 4;
      return QVERR_OK;
    }
    case 4:
      if (!starts_with(w0, "OBJECTIVES")) return variable_line();
      var_index_.reserve(var_names_.size());
      for (size_t j = 0; j < var_names_.size(); ++j)
        var_index_.push_back({static_cast<int32_t>(j), var_names_[j]});
      std::sort(var_index_.begin(), var_index_.end(), [](const VarEntry& a, const VarEntry& b) {
        const int c = compare_folded(a.name, b.name);
        return c != 0 ? c < 0 : a.column < b.column;
      });
      ambiguous_.assign(var_index_.size(), false);
      for (size_t k = 1; k < var_index_.size(); ++k)
        if (compare_folded(var_index_[k - 1].name, var_index_[k].name) == 0)
          ambiguous_[k - 1] = ambiguous_[k] = true;
      *state = 2;
      return QVERR_OK;
    case 2:
      if (line_.count < 2 || !mpi_word_is_sense(line_.words[1])) return error();
      obj_sense_.push_back(starts_with(line_.words[1], "QV_MIN") || starts_with(line_.words[1], "MIN")
                               ? 1
                               : -1);
      obj_start_.push_back(static_cast<int32_t>(words_.size()));
      *state = 5;
      return QVERR_OK;
    case 3: {
      if (starts_with(w0, "CONSTRAINTS")) return QVERR_OK;
      const char t = line_.count >= 2 ? line_.words[1][0] : '\0';
      if (t != 'L' && t != 'E' && t != 'G' && t != 'N') return error();
      con_names_.emplace_back(w0);
      con_types_.push_back(t);
      con_start_.push_back(static_cast<int32_t>(words_.size()));
      *state = 5;
      return QVERR_OK;
    }
    default:
      return error();
  }
}

int MpiRead::second_pass() {
  int state = 0;
  while (mpiread_next_line(&src_, &line_)) {
    int rc;
    if (state == 5) {
      rc = instruction_line(&state);
      // The line is the next objective's or constraint's header.
      if (rc == QVERR_OK && (state == 2 || state == 3)) rc = header_line(&state);
    } else {
      rc = header_line(&state);
    }
    if (rc != QVERR_OK) return rc;
    if (state == 6) {
      ended_ = true;
      break;
    }
  }
  return QVERR_OK;
}

int MpiRead::finish() {
  const int32_t nv = static_cast<int32_t>(var_names_.size());
  const int32_t nc = static_cast<int32_t>(con_names_.size());
  const int32_t no = static_cast<int32_t>(obj_sense_.size());
  if ((stated_vars_ >= 1 && stated_vars_ != nv) || (stated_cons_ >= 1 && stated_cons_ != nc) ||
      (stated_objs_ >= 1 && stated_objs_ != no))
    return error();
  // A file that ends before ENDMODEL has lists without an end.
  if (!ended_) return error();
  const int32_t nw = static_cast<int32_t>(words_.size());
  if (con_end_ == kNoMarker) con_end_ = nw;
  std::vector<int32_t> obj_len(static_cast<size_t>(no)), con_len(static_cast<size_t>(nc));
  for (int32_t r = 0; r < no; ++r)
    obj_len[r] = (r + 1 < no ? obj_start_[r + 1] : obj_end_) - obj_start_[r];
  for (int32_t r = 0; r < nc; ++r)
    con_len[r] = (r + 1 < nc ? con_start_[r + 1] : con_end_) - con_start_[r];
  // Empty arrays are passed as arrays all the same, so that the loader
  // answers for the counts.
  int32_t int_dummy = 0;
  double dbl_dummy = 0.0;
  char chr_dummy = 'C';
  auto ints = [&](std::vector<int32_t>& v) { return v.empty() ? &int_dummy : v.data(); };
  auto dbls = [&](std::vector<double>& v) { return v.empty() ? &dbl_dummy : v.data(); };
  auto chrs = [&](std::string& v) { return v.empty() ? &chr_dummy : v.data(); };
  int rc = QVloadNLPCode(m_, nc, no, nv, static_cast<int32_t>(numbers_.size()), ints(obj_sense_),
                         chrs(con_types_), chrs(var_types_), ints(words_), nw, nullptr,
                         dbls(numbers_), dbls(start_), ints(obj_start_), ints(obj_len),
                         ints(con_start_), ints(con_len), dbls(lower_), dbls(upper_));
  if (rc != QVERR_OK) return rc;
  // Columns and rows that the load added beyond the file's are named by
  // their index.
  std::vector<std::string> cols(var_names_), rows(con_names_);
  char buf[32];
  for (int32_t j = nv; j < m_->numCols; ++j) {
    std::snprintf(buf, sizeof buf, "AUXC%04d", j);
    cols.emplace_back(buf);
  }
  for (int32_t i = nc; i < m_->numRows; ++i) {
    std::snprintf(buf, sizeof buf, "AUXR%04d", i);
    rows.emplace_back(buf);
  }
  std::vector<char*> col_ptr, row_ptr;
  for (auto& s : cols) col_ptr.push_back(s.data());
  for (auto& s : rows) row_ptr.push_back(s.data());
  return QVloadNameData(m_, title_.c_str(), "COST", "RHS", "RANGES", "BOUNDS",
                        row_ptr.empty() ? nullptr : row_ptr.data(),
                        col_ptr.empty() ? nullptr : col_ptr.data(), nullptr);
}

int MpiRead::run() {
  tree_ = avl_create(mpiread_compare_text, mpiread_same_item, mpiread_keep_item,
                     mpiread_free_nothing, mpiread_copy_text, mpiread_alloc, mpiread_free);
  if (tree_ == nullptr) return QVERR_NO_MEMORY;
  int rc = first_pass();
  if (rc == QVERR_OK) rc = between_passes();
  if (rc == QVERR_OK) rc = second_pass();
  if (rc == QVERR_OK) rc = finish();
  return rc;
}

// The 91 names in code order, from EP_PLUS.
const char* opcode_name(int32_t code) {
  const InstrOpcodeInfo* info = instr_opcode_info(code);
  return info != nullptr && code != EP_NO_OP ? info->name : nullptr;
}

}  // namespace

void mpiread_opcode_name(int32_t opcode, char* buffer) {
  const char* name = opcode_name(opcode);
  std::strcpy(buffer, name != nullptr ? name : "");
}

int32_t mpiread_opcode_of_name(std::string_view word) {
  static const std::map<std::string_view, int32_t> table = [] {
    std::map<std::string_view, int32_t> t;
    for (int32_t code = INSTR_FIRST_OPCODE; code <= INSTR_LAST_OPCODE; ++code)
      if (const char* name = opcode_name(code); name != nullptr) t.emplace(name, code);
    return t;
  }();
  const auto at = table.find(word);
  return at != table.end() ? at->second : -1;
}

bool mpi_word_is_sense(std::string_view word) {
  return starts_with(word, "QV_MIN") || starts_with(word, "QV_MAX") || starts_with(word, "MIN") ||
         starts_with(word, "MAX");
}

bool mpi_word_is_row_type(std::string_view word) {
  return word == "L" || word == "E" || word == "G" || word == "N";
}

bool mpi_word_starts_section(std::string_view word) {
  return starts_with(word, "CONSTRAINTS") || starts_with(word, "ENDMODEL") ||
         starts_with(word, "OBJECTIVES");
}

int mpiread_file(QuorvModel* m, const char* fileName, bool* opened) {
  if (fileName == nullptr) return QVERR_NULL_POINTER;
  modelfile_clear_error(m);
  std::FILE* f = std::fopen(fileName, "rb");
  if (f == nullptr) return QVERR_FILE_OPEN;
  *opened = true;
  runctl_split_path(fileName, m->modelSource, MODEL_SOURCE_CAP, m->modelName, MODEL_NAME_CAP);
  int rc;
  {
    MpiRead read(m, f);
    rc = read.run();
  }
  std::fclose(f);
  return rc;
}

extern "C" QV_API int QVreadMPIFile(QuorvModel* pModel, const char* pszFname) {
  return modelfile_guarded_read(pModel,
                                [&](bool* opened) { return mpiread_file(pModel, pszFname, opened); });
}
