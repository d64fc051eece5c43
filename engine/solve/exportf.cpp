// @TEXT output of model objects: a table of text lines, one line per member
// and one column per value, written to a named file (one stream per file
// name for the whole run of output operations) or to the current output;
// and the line cleaner shared with the solution report.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compile/compiler.h"
#include "shell/engine.h"
#include "shell/fmtfield.h"
#include "generate/genlayout.h"
#include "data/linkinput.h"
#include "analyze/mathfn.h"
#include "solve/solvedrv.h"
#include "analyze/xecute.h"

namespace telvar {

// Builds a table in memory and then writes it as text. EXPORTF first resolves the named objects to
// a kind, a number, a column count and a length, and settles one row count for them all. A second
// pass turns the objects, in the order given, into columns of cells. The target is opened only
// after that, so a request refused in either pass neither creates nor truncates a file. Rows are
// then joined field by field, wrapped at the line length, cleaned and printed.
std::vector<int32_t> objectVariables(const TlvContext &t, int32_t kind, int32_t index);
double objectiveRange(const TlvContext &t, int32_t position, bool increase);

// Blanks a zero exponent in place, so "1.5E+00" becomes "1.5" and four blanks, and the fields
// after it keep their columns. The test k + 4 <= limit keeps the comparison inside the line.
void STRIPE00(char *line, int32_t length, int32_t n) {
  const int32_t limit = std::min(length, n);
  for (int32_t k = 0; k + 4 <= limit; ++k) {
    if (std::memcmp(line + k, "E+00", 4) == 0) std::memset(line + k, ' ', 4);
  }
}

void STRIPE00(std::string &line, int32_t n) {
  STRIPE00(line.data(), static_cast<int32_t>(line.size()), n);
}

namespace {

// Drops blanks and NULs at the end only; a name made of nothing else comes back empty.
std::string trimmed(std::string_view v) {
  std::size_t n = v.size();
  while (n > 0 && (v[n - 1] == ' ' || v[n - 1] == 0)) --n;
  return std::string(v.substr(0, n));
}

// The entry number is absolute over the name block, not relative to a set, so callers add the
// set's start first. Without a name block the result is empty.
std::string memberNameAt(TlvContext &t, int32_t entry) {
  if (t.model.memberNames == 0) return {};
  return trimmed(NameBlock(t.work, t.blocks, t.model.memberNames).view(entry));
}

// The dimension of a set: its index positions (0 for a primitive set).
int32_t setDimension(const TlvContext &t, int32_t s) {
  // A set's components end where the next set's begin: starts of 5 and 7 give dimension 2. The
  // start table therefore needs an entry after the last set.
  return layout::intOf(t, t.model.setCompStart, s + 1) - layout::intOf(t, t.model.setCompStart, s);
}

// One object of the table: its kind, its number and its column count.
struct TableObject {
  std::string name;
  // A length of 0 means the object has no say in the row count, as for a text column (code 13),
  // which is never looked up.
  int32_t code = 0, kind = 0, index = 0, columns = 1, length = 0;
};

// The text flag selects which of the two payloads counts. A default cell is the number 0, which is
// what pads a short numeric column.
struct Cell {
  bool text = false;
  double value = 0.0;
  std::string chars;
};

void printLine(TlvContext &t, int32_t stream, std::string line) {
  STRIPE00(line, t.opt.LINLEN);
  LPRINT(t, stream, line);
}

// The target stream of a table: the current output for an empty name, the
// stream already open under the name, or a new one; -1 after a message.
int32_t openTarget(TlvContext &t, const char *fileName, const char *mode, int32_t &message) {
  message = 0;
  if (fileName[0] == 0) return t.currentOutput;
  // The name is cut to 255 characters so that the zeroed array keeps its terminator. The same cut
  // name is used for the search, the opening and the list.
  char name[256] = {};
  std::strncpy(name, fileName, 255);
  // A stream already open under the name is reused whatever the mode, so a second write in one run
  // continues the file instead of truncating it.
  if (const int32_t e = ISFILEOPEN(t, name); e != 0) return t.openFileStream[e];
  std::FILE *f = std::fopen(name, mode);
  setTextArg(t.messageText, name);
  if (f == nullptr) {
    message = 48;
    return -1;
  }
  int32_t stream = streamAdd(t, f);
  // A stream that cannot be entered in the list is closed at once, because no later call could
  // find it by name.
  if (ADDFILETOLIST(t, name, stream) != 0) {
    streamClose(t, stream);
    message = 47;
    return -1;
  }
  return stream;
}

}  // namespace

int32_t openOutputTarget(TlvContext &t, const char *fileName, const char *mode) {
  int32_t message = 0;
  const int32_t stream = openTarget(t, fileName, mode, message);
  if (message != 0) ERRMSH(t, message);
  return stream;
}

// A negative n writes only the solver status. Every path returns 0, so a failure shows only
// through ERRMSH.
int32_t EXPORTF(TlvContext &t, const char *fileName, int32_t n, int32_t namesBlock,
                int32_t endsBlock, int32_t codesBlock, char mode) {
  std::vector<TableObject> objects;
  int32_t rows = 1;
  if (n >= 0) {
    int32_t previous = 0;
    std::string previousName;
    for (int32_t i = 1; i <= n; ++i) {
      TableObject o;
      // The end positions are 1-based and inclusive: with ends 3 and 8, the second object's text
      // is characters 4 to 8.
      const int32_t begin = i == 1 ? 1 : layout::intOf(t, endsBlock, i - 1) + 1;
      const int32_t end = layout::intOf(t, endsBlock, i);
      const CharBlock names(t.work, t.blocks, namesBlock);
      o.name.assign(names.data() + begin - 1, static_cast<std::size_t>(std::max(0, end - begin + 1)));
      o.code = layout::intOf(t, codesBlock, i);
      if (o.code == 13) {
        o.kind = 13;
      } else {
        std::string padded = o.name + " ";
        std::memset(t.inputLine, ' ', kTextArg);
        std::memcpy(t.inputLine, padded.data(), std::min<std::size_t>(padded.size(), kTextArg));
        FNDNMM(t, t.inputLine, o.kind, o.index);
        if (o.kind == 1) {
          o.columns = std::max(1, setDimension(t, o.index));
          o.length = layout::intOf(t, t.model.setMemberCount, o.index);
        } else if (o.kind == 4) {
          o.length = layout::intOf(t, t.model.setMemberCount, attributeOwner(t, o.index));
        } else if (o.kind == 5) {
          o.length = 1;
        } else if (o.kind == 2) {
          int32_t b[4] = {0, 0, 0, 0}, count = 0, capacity = 0;
          const int32_t r = GETROWNAMEINFO(t, o.index, b[0], b[1], b[2], b[3], count, capacity);
          // Only the count is needed in this pass, so the four blocks are released before the
          // result is tested; the value pass fetches them again.
          for (int32_t &h : b) rlsblk(t.blocks, h);
          if (r == 2) {
            ERRMSH(t, 0);
            return 0;
          }
          if (r == 1 || r == 3) {
            ERRMSH(t, 142);
            return 0;
          }
          o.length = count;
        } else {
          ERRMSH(t, 102);
          return 0;
        }
      }
      // Compares with the last object that had a length, so text columns in between don't matter:
      // 5, text, 5 passes, while 5, text, 4 is refused.
      if (o.length != 0 && previous != 0 && o.length != previous) {
        std::string both;
        for (const std::string *s : {&previousName, &o.name}) {
          const std::string entry = *s + "   ";
          if (both.size() + entry.size() <= 60) both += entry;
        }
        setTextArg(t.errorText, both);
        std::memset(t.errorText + std::min<std::size_t>(both.size(), kTextArg - 1), 0, 1);
        ERRMSH(t, 143);
        return 0;
      }
      if (o.length != 0) {
        previous = o.length;
        previousName = o.name;
      }
      objects.push_back(std::move(o));
    }
    // When no object has a length, for example with text columns alone, the table has a single
    // row.
    rows = previous > 0 ? previous : 1;
  }

  // The table, column by column.
  std::vector<std::vector<Cell>> columns;
  auto chopped = [&](double v) {
    CHOPOFF(t, v);
    return v;
  };
  if (n < 0) {
    int32_t status = 0;
    STATUS(t, status);
    columns.push_back({Cell{false, double(status), {}}});
  }
  for (const TableObject &o : objects) {
    if (o.kind == 13) {
      columns.push_back(std::vector<Cell>(static_cast<std::size_t>(rows), Cell{true, 0.0, o.name}));
      continue;
    }
    if (o.kind == 1) {
      const int32_t s = o.index;
      const int32_t d = setDimension(t, s);
      const int32_t start = layout::intOf(t, t.model.setMemberStart, s);
      for (int32_t j = 1; j <= o.columns; ++j) {
        std::vector<Cell> col;
        for (int32_t r = 1; r <= rows; ++r) {
          std::string name;
          if (d < 1) {
            name = memberNameAt(t, start + r - 1);
          } else {
            const int32_t c = layout::intOf(t, t.model.setCompList, layout::intOf(t, t.model.setCompStart, s) + j - 1);
            // Members of a compound set are stored as d consecutive positions. With start 11, d =
            // 2, r = 3 and j = 2 the index is 11 + 4 + 1 = 16. The position found is 1-based
            // within component c, hence the - 1 below.
            const int32_t u = layout::intOf(t, t.model.tupleList, start + (r - 1) * d + j - 1);
            name = memberNameAt(t, layout::intOf(t, t.model.setMemberStart, c) + u - 1);
          }
          col.push_back(Cell{true, 0.0, name});
        }
        columns.push_back(std::move(col));
      }
      continue;
    }
    std::vector<Cell> col;
    // The low two bits choose the quantity: 0 the value, 1 the reduced value, 2 the upward range
    // and 3 the downward range. For a row name they pick one of the four blocks.
    const int32_t sub = o.code & 3;
    if (o.kind == 2) {
      if (sub == 1 && t.opt.DUALCO <= 0) {
        ERRMSH(t, 140);
        return 0;
      }
      int32_t b[4] = {0, 0, 0, 0}, count = 0, capacity = 0;
      const int32_t r = GETROWNAMEINFO(t, o.index, b[0], b[1], b[2], b[3], count, capacity);
      if (sub >= 2 && (r == 4 || t.opt.DUALCO != 2)) {
        for (int32_t &h : b) rlsblk(t.blocks, h);
        ERRMSH(t, r == 4 ? 141 : 184);
        return 0;
      }
      for (int32_t k = 1; k <= count; ++k) col.push_back(Cell{false, chopped(layout::realOf(t, b[sub], k)), {}});
      for (int32_t &h : b) rlsblk(t.blocks, h);
    } else {
      if (sub == 1 && t.opt.DUALCO <= 0) {
        ERRMSH(t, 140);
        return 0;
      }
      for (int32_t v : objectVariables(t, o.kind, o.index)) {
        double value = 0.0, reduced = 0.0;
        GETXVAL(t.work, t, v, value, reduced, 0);
        double out = sub == 0 ? value : reduced;
        if (sub >= 2) {
          // Ranges are computed only for a status below 4, and need DUALCO equal to 2 and no
          // integer variables. Other variables get 1e30.
          if (varStatusOf(t, v) < 4) {
            if (t.opt.DUALCO != 2 || t.genIntegerCount >= 1) {
              ERRMSH(t, 184);
              return 0;
            }
            out = objectiveRange(t, positionOfVar(t, v), sub == 2);
          } else {
            out = 1e30;
          }
        }
        col.push_back(Cell{false, chopped(out), {}});
      }
    }
    // Brings the column to the common row count, so the print loop can index every column by row.
    col.resize(static_cast<std::size_t>(rows));
    columns.push_back(std::move(col));
  }

  int32_t message = 0;
  const int32_t stream = openTarget(t, fileName, (mode == 'a' || mode == 'A') ? "at" : "wt", message);
  if (stream < 0) {
    ERRMSH(t, message);
    return 0;
  }
  std::vector<int32_t> widths;
  for (const std::vector<Cell> &col : columns) {
    int32_t w = 16;
    if (!col.empty() && col[0].text) {
      w = 0;
      for (const Cell &c : col) w = std::max(w, static_cast<int32_t>(c.chars.size()));
    }
    widths.push_back(w);
  }
  for (int32_t r = 0; r < rows; ++r) {
    std::string line;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const Cell &cell = columns[c][static_cast<std::size_t>(r)];
      const int32_t w = cell.text ? widths[c] : 16;
      // Wraps before a field that would pass LINLEN. At 80, four numeric fields of 17 characters
      // with their blank make 68; a fifth would reach 85 and starts a new line.
      if (t.opt.LINLEN < 1 + static_cast<int32_t>(line.size()) + w) {
        printLine(t, stream, line);
        line.clear();
      }
      line += ' ';
      if (cell.text) {
        std::string field = cell.chars;
        field.resize(static_cast<std::size_t>(w), ' ');
        line += field;
      } else if (n < 0) {
        line += fmtInt(static_cast<int64_t>(cell.value), 16);
      } else {
        line += fmtGReport(cell.value, 16, 8);
      }
    }
    if (line.size() > 200) line.resize(200);
    printLine(t, stream, line);
  }
  return 0;
}

}  // namespace telvar
