// Fixed-column MPS reader of the tests and benchmarks.
#include "mps_test_reader.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unordered_map>

#ifdef MPS_TEST_READER_ZLIB
#include <zlib.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves this declaration to the program; posix_spawnp receives it so that gzip runs with
// this process's environment.
extern char** environ;
#endif

#include "quorv.h"

#ifndef MPS_TEST_DATA_DIR
// Fallback of test_data_dir() when the build defines no folder; being relative, it resolves
// against the working directory of the test program.
#define MPS_TEST_DATA_DIR "../shared/data"
#endif

namespace mpstest {

namespace {

bool ends_with(const std::string& s, const std::string& tail) {
  // The size test comes first because the unsigned subtraction would wrap for a string shorter
  // than the tail.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool read_plain(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  *text = all.str();
  return true;
}

#ifdef MPS_TEST_READER_ZLIB
bool read_gzip(const std::string& path, std::string* text) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buf[1 << 16];
  int got;
  while ((got = gzread(f, buf, sizeof buf)) > 0) text->append(buf, static_cast<size_t>(got));
  gzclose(f);
  // gzread gives 0 at the end of the data and a negative value on an error, so a loop ended by an
  // error reports failure although text may already hold part of the output.
  return got == 0;
}
#else
// Without zlib the file goes through gzip -dc, started without a shell so
// that the path is only ever an argument.
bool read_gzip(const std::string& path, std::string* text) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the write end of the pipe; its two original descriptors
  // are then closed, after the dup2 that still needs one of them.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::string prog = "gzip", opt = "-dc", arg = path;
  char* argv[] = {prog.data(), opt.data(), arg.data(), nullptr};
  pid_t pid;
  const int rc = posix_spawnp(&pid, "gzip", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end, or the read loop below would never see end of file
  // once gzip exits.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  char buf[1 << 16];
  ssize_t got;
  while ((got = read(fds[0], buf, sizeof buf)) > 0) text->append(buf, static_cast<size_t>(got));
  // The pipe is drained before waitpid: waiting first could hang, with gzip blocked on a full pipe
  // and the parent blocked on gzip.
  close(fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  // A failed gzip may have written some output first, so the exit status decides success, not the
  // amount of text read.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

bool read_any(const std::string& path, std::string* text) {
  // Cleared here because read_gzip appends to the text.
  text->clear();
  return ends_with(path, ".gz") ? read_gzip(path, text) : read_plain(path, text);
}

// Field of a fixed-column line (columns from..to-1), blanks trimmed.
std::string field(const std::string& line, size_t from, size_t to) {
  // Short lines are normal, as trailing fields may be left out: a field that starts past the end
  // reads as empty, and one cut off by the end gives what is there.
  if (line.size() <= from) return "";
  std::string s = line.substr(from, std::min(to, line.size()) - from);
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// Accepts the text only when all of it is one number: "1.5" passes, while "1.5x", a lone "+" and a
// value out of double's range fail. The leading plus is skipped by hand because from_chars does
// not take one.
bool parse_number(const std::string& text, double* v) {
  const char* p = text.data();
  const char* end = p + text.size();
  if (p != end && *p == '+') ++p;
  if (p == end) return false;
  const auto r = std::from_chars(p, end, *v);
  return r.ec == std::errc() && r.ptr == end;
}

// The six fields of a data line (field 1 in columns 2-3, field 2 in 5-12,
// field 3 in 15-22, field 4 in 25-36, field 5 in 40-47, field 6 in 50-61).
struct Fields {
  // Index 0 stays empty so that f[k] is field k of the format.
  std::string f[7];
  explicit Fields(const std::string& line) {
    f[1] = field(line, 1, 3);
    f[2] = field(line, 4, 12);
    f[3] = field(line, 14, 22);
    f[4] = field(line, 24, 36);
    f[5] = field(line, 39, 47);
    f[6] = field(line, 49, 61);
  }
};

// Builds the model in one pass over the text. run() cuts lines, take() sends each to a section
// header or to the handler of the current section, and the handlers append to the model. A handler
// that fails leaves its reason in why_ through fail() and returns false, and run() adds the line
// number and text. Rows must be declared before the lines that name them, since names are resolved
// on the spot.
class Reader {
 public:
  explicit Reader(MpsModel* lp) : lp_(lp) {}

  bool run(const std::string& text, std::string* error) {
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      at = end + 1;
      // Counted before blank and comment lines are skipped, so that the number in a message
      // matches the file.
      ++lineNo_;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '*') continue;
      if (!take(line)) {
        *error = "line " + std::to_string(lineNo_) + ": " + why_ + ": \"" + line + "\"";
        return false;
      }
      if (done_) break;
    }
    // Closes the last column when ENDATA directly follows COLUMNS; if it is already closed, this
    // does nothing.
    finish_column();
    if (!done_) {
      *error = "no ENDATA";
      return false;
    }
    return true;
  }

 private:
  enum class Section { None, ObjSense, Rows, Columns, Rhs, Ranges, Bounds, Skip };

  bool fail(const std::string& why) {
    why_ = why;
    return false;
  }

  bool take(const std::string& line) {
    // A nonblank first character marks a section header; data lines start with a space.
    if (line[0] != ' ') return header(line);
    const Fields fl(line);
    switch (section_) {
      // The sense may stand anywhere on its line, so the whole trimmed line is taken instead of a
      // fixed field.
      case Section::ObjSense: return objsense(field(line, 0, line.size()));
      case Section::Rows: return row(fl);
      case Section::Columns: return column(fl);
      case Section::Rhs: return rhs(fl);
      case Section::Ranges: return ranges(fl);
      case Section::Bounds: return bound(fl);
      case Section::Skip: return true;
      case Section::None: break;
    }
    return fail("data line outside a section");
  }

  bool header(const std::string& line) {
    std::string word = line.substr(0, line.find(' '));
    if (word == "NAME") {
      // The name is expected from column 15 on; a shorter line with the name further left is read
      // from column 5.
      lp_->name = field(line, 14, line.size());
      if (lp_->name.empty()) lp_->name = field(line, 4, line.size());
      section_ = Section::None;
    } else if (word == "OBJSENSE") {
      section_ = Section::ObjSense;
      // The sense may follow on the header line itself, as in "OBJSENSE MAX"; otherwise the next
      // data line gives it.
      const std::string rest = field(line, 8, line.size());
      if (!rest.empty()) return objsense(rest);
    } else if (word == "ROWS") {
      section_ = Section::Rows;
    } else if (word == "COLUMNS") {
      section_ = Section::Columns;
    } else if (word == "RHS") {
      section_ = Section::Rhs;
    } else if (word == "RANGES") {
      section_ = Section::Ranges;
    } else if (word == "BOUNDS") {
      finish_column();
      section_ = Section::Bounds;
    } else if (word == "ENDATA") {
      done_ = true;
    } else {
      return fail("unknown section " + word);
    }
    // Leaving COLUMNS closes the open column. ENDATA does not change section_, so run() covers
    // that case.
    if (section_ != Section::Columns) finish_column();
    return true;
  }

  bool objsense(const std::string& word) {
    if (word == "MAX" || word == "MAXIMIZE") {
      lp_->objSense = -1;
    } else if (word == "MIN" || word == "MINIMIZE") {
      lp_->objSense = 1;
    } else {
      return fail("unknown objective sense");
    }
    return true;
  }

  bool row(const Fields& fl) {
    const std::string& type = fl.f[1];
    const std::string& name = fl.f[2];
    if (name.empty() || type.size() != 1) return fail("bad row line");
    if (rowOf_.count(name) != 0) return fail("row named twice");
    const char t = type[0];
    if (t == 'N') {
      // Further N rows are recorded as DROPPED rather than forgotten, so that their entries in
      // later sections are recognized and ignored instead of failing as unknown rows.
      rowOf_[name] = objName_.empty() ? OBJECTIVE : DROPPED;
      if (objName_.empty()) objName_ = name;
      return true;
    }
    if (t != 'E' && t != 'L' && t != 'G') return fail("unknown row type");
    // The index is taken before the pushes below, which grow numRows(). The five row vectors must
    // grow together, as one index addresses them all.
    rowOf_[name] = lp_->numRows();
    lp_->rowNames.push_back(name);
    lp_->rowType.push_back(t);
    lp_->rhs.push_back(0.0);
    lp_->range.push_back(0.0);
    lp_->ranged.push_back(0);
    return true;
  }

  bool column(const Fields& fl) {
    if (fl.f[3] == "'MARKER'") return true;  // integer markers: read as continuous
    const std::string& col = fl.f[2];
    if (col.empty() || fl.f[3].empty() || fl.f[4].empty()) return fail("bad column line");
    if (col != colName_) {
      // The previous column must be closed before cost grows, because finish_column() compares the
      // length of colStart with numCols().
      finish_column();
      // Entries are appended to a column-wise matrix, so a column that comes back after another
      // one cannot be extended and is refused.
      if (colOf_.count(col) != 0) return fail("column entries not together");
      colOf_[col] = lp_->numCols();
      colName_ = col;
      lp_->colNames.push_back(col);
      lp_->cost.push_back(0.0);
      // Bounds that hold unless the BOUNDS section changes them: zero below, infinity above.
      lp_->lower.push_back(0.0);
      lp_->upper.push_back(MPS_INFINITY);
      // Forgets the rows used by the previous column, so that entry() merges repeats within one
      // column and not across columns.
      slot_.assign(lp_->numRows(), -1);
    }
    if (!entry(fl.f[3], fl.f[4])) return false;
    // Fields 5 and 6 form an optional second pair: both present or both blank.
    if (fl.f[5].empty() != fl.f[6].empty()) return fail("half a second entry");
    return fl.f[5].empty() || entry(fl.f[5], fl.f[6]);
  }

  bool entry(const std::string& rowName, const std::string& text) {
    double v;
    if (!parse_number(text, &v)) return fail("bad number");
    const auto it = rowOf_.find(rowName);
    if (it == rowOf_.end()) return fail("unknown row " + rowName);
    const int r = it->second;
    if (r == OBJECTIVE) {
      lp_->cost.back() = v;
    } else if (r >= 0) {
      // A repeated row adds to the stored value: entries 2 and 3 in the same row leave one nonzero
      // of 5. A DROPPED row matches neither branch and stores nothing.
      if (slot_[r] >= 0) {
        lp_->value[slot_[r]] += v;
      } else {
        slot_[r] = lp_->numNonzeros();
        lp_->rowIndex.push_back(r);
        lp_->value.push_back(v);
      }
    }
    return true;
  }

  void finish_column() {
    // colStart starts as {0} and holds numCols() + 1 entries once all columns are closed, so the
    // size test makes repeated calls harmless. With no column yet, 1 < 1 is false and nothing is
    // added; after a first column of three entries, 1 < 2 holds and it becomes {0, 3}.
    if (static_cast<int>(lp_->colStart.size()) < lp_->numCols() + 1)
      lp_->colStart.push_back(lp_->numNonzeros());
  }

  // Shared by RHS and RANGES: the first vector named is the one read.
  bool vector_line(const Fields& fl, std::string* vectorName, bool* fixed,
                   bool (Reader::*pair)(const std::string&, const std::string&)) {
    if (!fl.f[1].empty()) return fail("bad line");
    // A separate flag marks the choice because the vector name may itself be blank.
    if (!*fixed) {
      *vectorName = fl.f[2];
      *fixed = true;
    }
    // Lines of other vectors are passed over before their entries are looked at.
    if (fl.f[2] != *vectorName) return true;
    if (fl.f[3].empty() || fl.f[4].empty()) return fail("bad line");
    if (!(this->*pair)(fl.f[3], fl.f[4])) return false;
    if (fl.f[5].empty() != fl.f[6].empty()) return fail("half a second entry");
    return fl.f[5].empty() || (this->*pair)(fl.f[5], fl.f[6]);
  }

  bool rhs(const Fields& fl) { return vector_line(fl, &rhsName_, &rhsFixed_, &Reader::rhs_pair); }

  bool rhs_pair(const std::string& rowName, const std::string& text) {
    double v;
    if (!parse_number(text, &v)) return fail("bad number");
    const auto it = rowOf_.find(rowName);
    if (it == rowOf_.end()) return fail("unknown row " + rowName);
    if (it->second == OBJECTIVE) {
      // An objective RHS of 5 gives the constant -5. Subtracting from 0.0 keeps a zero RHS at
      // +0.0, where negation would give -0.0.
      lp_->objConst = 0.0 - v;
    } else if (it->second >= 0) {
      lp_->rhs[it->second] = v;
    }
    return true;
  }

  bool ranges(const Fields& fl) {
    return vector_line(fl, &rangeName_, &rangeFixed_, &Reader::range_pair);
  }

  bool range_pair(const std::string& rowName, const std::string& text) {
    double v;
    if (!parse_number(text, &v)) return fail("bad number");
    const auto it = rowOf_.find(rowName);
    // The objective and the dropped rows have negative indices and no slot in range, so they are
    // refused here.
    if (it == rowOf_.end() || it->second < 0) return fail("range on an unknown or free row");
    lp_->range[it->second] = v;
    // Keeps a range given as 0 apart from no range at all; ranges_to_slack_columns() treats the
    // two differently for L and G rows.
    lp_->ranged[it->second] = 1;
    return true;
  }

  bool bound(const Fields& fl) {
    if (fl.f[1].empty() || fl.f[3].empty()) return fail("bad bound line");
    if (!boundFixed_) {
      boundName_ = fl.f[2];
      boundFixed_ = true;
    }
    if (fl.f[2] != boundName_) return true;
    const auto it = colOf_.find(fl.f[3]);
    if (it == colOf_.end()) return fail("bound on an unknown column");
    const int j = it->second;
    double v = 0.0;
    // FR, MI, PL and BV need no number, so a blank field 4 is accepted and leaves v at 0; a number
    // that is present must still parse.
    if (!fl.f[4].empty() && !parse_number(fl.f[4], &v)) return fail("bad number");
    const std::string& t = fl.f[1];
    if (t == "UP") {
      // Files write infinity as various large numbers; anything above 1e28 here, or below -1e28
      // for LO, becomes the one value MPS_INFINITY.
      lp_->upper[j] = v > 1e28 ? MPS_INFINITY : v;
    } else if (t == "LO") {
      lp_->lower[j] = v < -1e28 ? -MPS_INFINITY : v;
    } else if (t == "FX") {
      lp_->lower[j] = v;
      lp_->upper[j] = v;
    } else if (t == "FR") {
      lp_->lower[j] = -MPS_INFINITY;
      lp_->upper[j] = MPS_INFINITY;
    } else if (t == "MI") {
      lp_->lower[j] = -MPS_INFINITY;
    } else if (t == "PL") {
      lp_->upper[j] = MPS_INFINITY;
    } else if (t == "BV") {
      lp_->lower[j] = 0.0;
      lp_->upper[j] = 1.0;
    } else {
      return fail("unknown bound type " + t);
    }
    return true;
  }

  // Negative markers kept in rowOf_ beside the real row indices, so that r >= 0 means a row of the
  // matrix.
  static constexpr int OBJECTIVE = -1;
  static constexpr int DROPPED = -2;

  MpsModel* lp_;
  Section section_ = Section::None;
  bool done_ = false;
  int lineNo_ = 0;
  std::string why_;
  std::string objName_;
  std::unordered_map<std::string, int> rowOf_;
  std::unordered_map<std::string, int> colOf_;
  // Name of the column being filled; a different name in field 2 starts a new one.
  std::string colName_;
  std::vector<int> slot_;  // per row: entry of the current column, -1 for none
  std::string rhsName_, rangeName_, boundName_;
  bool rhsFixed_ = false, rangeFixed_ = false, boundFixed_ = false;
};

}  // namespace

bool read_mps_text(const std::string& text, MpsModel* out, std::string* error) {
  *out = MpsModel();
  // The reader writes straight into the freshly reset model, so after a failure it holds whatever
  // was read up to the bad line.
  Reader reader(out);
  return reader.run(text, error);
}

bool read_mps_file(const std::string& path, MpsModel* out, std::string* error) {
  std::string text;
  if (!read_any(path, &text)) {
    *error = "cannot read " + path;
    return false;
  }
  if (!read_mps_text(text, out, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

void ranges_to_slack_columns(MpsModel* lp) {
  const int m = lp->numRows();
  int slacks = 0;
  for (int i = 0; i < m; ++i) {
    const double r = lp->range[i];
    const char t = lp->rowType[i];
    // L and G rows named in RANGES get a slack even for the value 0, which fixes their activity at
    // b; an E row needs a nonzero range.
    if (!(r != 0.0 || (lp->ranged[i] != 0 && t != 'E'))) continue;
    double coef = 1.0;
    double up = std::abs(r);
    // With b = 10 and |R| = 4, coefficient 1 gives activity + s = 10, thus activity in [6, 10];
    // coefficient -1 gives activity - s = 10, thus [10, 14]. The right-hand side stays as it is in
    // both cases.
    if (t == 'G' || (t == 'E' && r > 0.0)) coef = -1.0;
    char name[32];
    std::snprintf(name, sizeof name, "slk%05d", slacks++);
    lp->colNames.push_back(name);
    lp->cost.push_back(0.0);
    lp->lower.push_back(0.0);
    lp->upper.push_back(up);
    lp->rowIndex.push_back(i);
    lp->value.push_back(coef);
    // Pushed after the slack's single entry, this ends the new column; it relies on colStart being
    // complete for the columns before it.
    lp->colStart.push_back(lp->numNonzeros());
    lp->rowType[i] = 'E';
    // With the range cleared, a second call finds nothing to convert.
    lp->range[i] = 0.0;
    lp->ranged[i] = 0;
  }
}

int load_into(QuorvModel* model, const MpsModel& read) {
  // Works on a copy, so the caller's model keeps its ranges and original row types.
  MpsModel lp = read;
  ranges_to_slack_columns(&lp);
  return QVloadLPData(model, lp.numRows(), lp.numCols(), lp.objSense, lp.objConst,
                      lp.cost.data(), lp.rhs.data(), lp.rowType.data(), lp.numNonzeros(),
                      lp.colStart.data(), nullptr, lp.value.data(), lp.rowIndex.data(),
                      lp.lower.data(), lp.upper.data());
}

bool unpack_to(const std::string& path, const std::string& to, std::string* error) {
  std::string text;
  if (!read_any(path, &text)) {
    *error = "cannot read " + path;
    return false;
  }
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffer, so a write that fails only at that point still shows in the stream
  // test below.
  out.close();
  if (!out) {
    *error = "cannot write " + to;
    return false;
  }
  return true;
}

std::string test_data_dir() {
  const char* env = std::getenv("QUORV_TEST_DATA");
  // A variable that is set but empty counts as unset.
  if (env != nullptr && *env != '\0') return env;
  return MPS_TEST_DATA_DIR;
}

bool read_optima(const std::string& csvPath, std::vector<std::pair<std::string, double>>* out,
                 std::string* error) {
  std::string text;
  if (!read_plain(csvPath, &text)) {
    *error = "cannot read " + csvPath;
    return false;
  }
  out->clear();
  std::istringstream in(text);
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // The first nonblank line is taken as the column headings and never parsed.
    if (header) {
      header = false;
      continue;
    }
    const size_t comma = line.find(',');
    double v;
    // The split is at the first comma and the whole rest must be a number: "a,1.5" gives ("a",
    // 1.5), while "a,1.5,2" is refused.
    if (comma == std::string::npos || !parse_number(line.substr(comma + 1), &v)) {
      *error = "bad line in " + csvPath + ": " + line;
      return false;
    }
    out->emplace_back(line.substr(0, comma), v);
  }
  return true;
}

}  // namespace mpstest
