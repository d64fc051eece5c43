// The scalar instruction lists (see scalarlist.h).
#include "generate/scalarlist.h"

#include <array>
#include <cstring>

#include "memory/blkmem.h"
#include "shell/engine.h"
#include "shell/fmtfield.h"

namespace telvar {

namespace {
// Stores the scalar instruction lists and prints them. Words and numbers are appended to two
// growing arrays at positions counted from 1, while the operands inside the words count from 0, as
// the library does; most conversions here add or take away that 1. CHECKFREEINS makes room for
// words and must come before ADDSCALARINS or ADDCONSTTOLIST, which append a word without checking.
// BUILDVTYPEARRAY supplies the types and bounds of the variables, and the report routines at the
// end only read what was stored.
constexpr int32_t kLineRoom = 200;
// Counted in elements, not bytes, and used as the smallest size for both the word and the number
// list.
constexpr int32_t kFirstCapacity = 1024;

// The entry at index i names code 1000 + i, so index 3, MULTIPLY, is code 1003. The order is
// therefore fixed, and a new name needs the array size and the limit in scalarCodeName changed
// with it.
constexpr std::array<const char *, 77> kCodeNames = {
    "NOOP",     "PLUS",    "MINUS",    "MULTIPLY", "DIVIDE",  "POWER",   "EQUAL",   "NOTEQUAL",
    "LTOREQ",   "GTOREQ",  "LTHAN",    "GTHAN",    "AND",     "OR",      "NOT",     "PERCENT",
    "POSATE",   "NEGATE",  "ABS",      "SQRT",     "LOG",     "LN",      "PI",      "SIN",
    "COS",      "TAN",     "ATAN2",    "ATAN",     "ASIN",    "ACOS",    "EXP",     "MOD",
    "E",        "TRUE",    "IF",       "PSN",      "PSL",     "LGM",     "SIGN",    "FLOOR",
    "FPA",      "FPL",     "PEL",      "PEB",      "PPS",     "PPL",     "PTD",     "PCX",
    "WRAP",     "PBN",     "PFS",      "PFD",      "PHG",     "RAND",    "USER",    "SUM",
    "AVG",      "MIN",     "MAX",      "NPV",      "EXTAND",  "EXTOR",   "PUSHNUM", "PUSHVAR",
    "NORMSDIS", "NORMINV", "TRIAINV",  "EXPOINV",  "UNIFINV", "MULTINV", "USER",    "SUMPROD",
    "SUMIF",    "VLOOK",   "PUSHNUM",  "PUSHVAR",  "MULTMULT"};

// The pointer is cleared, so releasing the same array twice does nothing the second time.
void release(void *&address) {
  if (address != nullptr) cfreemem(address);
  address = nullptr;
}

// A report line of 200 characters, printed without its trailing blanks.
struct Line {
  char text[kLineRoom];
  Line() { fillBlanks(text, kLineRoom); }
  // Columns count from 1, and characters beyond the last column are dropped. Later text overwrites
  // earlier text.
  void put(int32_t column, std::string_view s) {
    for (std::size_t k = 0; k < s.size() && column - 1 + int32_t(k) < kLineRoom; ++k)
      text[column - 1 + k] = s[k];
  }
  void print(TlvContext &t) { LPRINT(t, t.currentOutput, text, kLineRoom); }
};

// Start is the number of words before the list, so word k of the list is at position start + k.
void printWords(TlvContext &t, int32_t start, int32_t length) {
  for (int32_t k = 1; k <= length; ++k) {
    Line line;
    line.put(4, std::to_string(k) + ")   " + std::to_string(scalarWord(t, start + k)));
    line.print(t);
  }
}
}  // namespace

int32_t scalarWord(const TlvContext &t, int32_t position) {
  int32_t v = 0;
  GETINT(t.scalar.words, position, v);
  return v;
}

// Takes the position in the current number list, not the library's index. With numberBase 3,
// library index 4 is position 4 - 3 + 1 = 2.
double scalarNumber(const TlvContext &t, int32_t position) {
  double v = 0.0;
  GETDBL(t.scalar.numbers, position, v);
  return v;
}

// The result always has 16 characters; a code outside the table gives blanks.
std::string scalarCodeName(int32_t code) {
  std::string name = code >= 1000 && code <= 1076 ? kCodeNames[std::size_t(code - 1000)] : "";
  name.resize(16, ' ');
  return name;
}

// Capacities and counts are zeroed together with the arrays, so the next append has to allocate
// again. The objective's start, length and sense keep their values.
void FREESCALARLISTS(TlvContext &t) {
  ScalarInstructionList &s = t.scalar;
  s.numberCapacity = s.numberCount = s.wordCapacity = s.wordCount = s.numberBase = 0;
  s.rowCount = s.varArrayLength = 0;
  for (void **array : {&s.numbers, &s.rowType, &s.varType, &s.varLowerBound, &s.varUpperBound,
                       &s.words, &s.rowStart, &s.rowLength, &s.rowMap})
    release(*array);
}

// The count is raised first, so the first word is at position 1. The caller must have reserved the
// room with CHECKFREEINS.
void ADDSCALARINS(int32_t * /*work*/, TlvContext &t, int32_t word) {
  ++t.scalar.wordCount;
  PUTINT(t.scalar.words, t.scalar.wordCount, word);
}

// Makes sure n more words fit; error is 0 or 2. After a failure the list and its capacity are as
// before.
void CHECKFREEINS(int32_t * /*work*/, TlvContext &t, int32_t n, int32_t &error) {
  ScalarInstructionList &s = t.scalar;
  error = 0;
  if (int64_t(s.wordCount) + n <= s.wordCapacity) return;
  int64_t capacity;
  // The requested words count in the doubling: capacity 1024 and n 10 give (10 + 1024) * 2 = 2068.
  // An empty list with n 2 would get 4 and is raised to 1024.
  if (s.wordCapacity < kWordDoublingLimit) {
    capacity = (int64_t(n) + s.wordCapacity) * 2;
    if (capacity < kFirstCapacity) capacity = kFirstCapacity;
  } else {
    // Very large lists grow by a tenth, formed in single precision.
    capacity = static_cast<int64_t>(static_cast<float>(int64_t(s.wordCount) + n) * 1.1f);
  }
  // The capacity is kept as a 32-bit integer, so the size computed in 64 bits is capped before it
  // is stored.
  if (capacity > INT32_MAX) capacity = INT32_MAX;
  // Works on a copy of the pointer, so that s.words changes only on success. The first test below
  // rejects a capped size that is still too small before any memory is requested.
  void *address = s.words;
  const bool failed =
      capacity < int64_t(s.wordCount) + n ||
      cresizemem(address, static_cast<std::size_t>(capacity) * sizeof(int32_t)) != 0;
  if (failed) {
    error = 2;
  } else {
    s.words = address;
    s.wordCapacity = static_cast<int32_t>(capacity);
  }
  if (t.traceLevel > 0) {
    Line line;
    line.put(1, (failed ? " UNSUCCESSFUL SCALAR INS ALLOCATION OF: "
                        : " SUCCESSFUL SCALAR INS ALLOCATION OF: ") +
                    std::to_string(capacity));
    line.print(t);
  }
}

// Stores the value and appends its library index as one word, for which the caller must have left
// room. Equal values are not merged; each call adds an entry.
void ADDCONSTTOLIST(int32_t * /*work*/, TlvContext &t, double value, int32_t &error) {
  ScalarInstructionList &s = t.scalar;
  error = 0;
  if (s.numberCapacity <= s.numberCount) {
    // Doubles from 1024 on. A size past the 32-bit range is an error here, not capped as for the
    // words.
    int64_t capacity = int64_t(s.numberCapacity) * 2;
    if (capacity < kFirstCapacity) capacity = kFirstCapacity;
    void *address = s.numbers;
    if (capacity > INT32_MAX ||
        cresizemem(address, static_cast<std::size_t>(capacity) * sizeof(double)) != 0) {
      error = 2;
      return;
    }
    s.numbers = address;
    s.numberCapacity = static_cast<int32_t>(capacity);
  }
  ++s.numberCount;
  PUTDBL(s.numbers, s.numberCount, value);
  // With base 0 the fifth number gets index 5 + 0 - 1 = 4.
  ADDSCALARINS(nullptr, t, s.numberCount + s.numberBase - 1);
}

// Builds the arrays afresh, with one entry more than there are explicit variables. If one
// allocation fails, all three arrays are released and varArrayLength stays 0.
void BUILDVTYPEARRAY(int32_t *work, TlvContext &t, int32_t &error) {
  ScalarInstructionList &s = t.scalar;
  error = 0;
  t.integerVariableCount = 0;
  const int32_t n = t.explicitVarCount + 1;
  for (void **array : {&s.varType, &s.varLowerBound, &s.varUpperBound}) release(*array);
  s.varArrayLength = 0;
  if (cresizemem(s.varType, static_cast<std::size_t>(n)) != 0 ||
      cresizemem(s.varLowerBound, static_cast<std::size_t>(n) * sizeof(double)) != 0 ||
      cresizemem(s.varUpperBound, static_cast<std::size_t>(n) * sizeof(double)) != 0) {
    for (void **array : {&s.varType, &s.varLowerBound, &s.varUpperBound}) release(*array);
    error = 2;
    return;
  }
  s.varArrayLength = n;
  const ModelStore &m = t.model;
  auto real = [&](int32_t handle, int32_t v) {
    if (handle == 0) return 0.0;
    RealBlock b(work, t.blocks, handle);
    return v >= 1 && v <= b.size() ? b.get(v) : 0.0;
  };
  for (int32_t i = 1; i <= t.explicitVarCount; ++i) {
    // Without a position map the position itself is the variable's number.
    int32_t v = t.fixedVarCount + i;
    if (t.positionToVar != nullptr) GETINT(t.positionToVar, t.fixedVarCount + i, v);
    int32_t integer = 0;
    if (m.varIntegerBlock != 0) {
      IntBlock b(work, t.blocks, m.varIntegerBlock);
      if (v >= 1 && v <= b.size()) integer = b.get(v);
    }
    double lower = real(m.varLowerBlock, v), upper = real(m.varUpperBlock, v);
    // A lower bound of 0 with an upper bound of minus infinity is the stored mark of a free
    // variable and becomes an unbounded range on both sides.
    if (lower == 0.0 && upper == -t.infinity) {
      lower = -t.infinity;
      upper = t.infinity;
    }
    char type = 'C';
    if (integer != 0) {
      ++t.integerVariableCount;
      // Only the exact bounds 0 and 1 make an integer variable binary; bounds 0 and 5 give 'I', as
      // does a free integer variable.
      type = lower == 0.0 && upper == 1.0 ? 'B' : 'I';
    }
    PUTBYTE(s.varType, i, type);
    PUTDBL(s.varLowerBound, i, lower);
    PUTDBL(s.varUpperBound, i, upper);
  }
  // Filled whether or not a placeholder is needed; GENLPROWBYROW includes it through the variable
  // count it passes.
  PUTBYTE(s.varType, n, 'C');
  PUTDBL(s.varLowerBound, n, 0.0);
  PUTDBL(s.varUpperBound, n, t.infinity);
}

void DUMPSCALARLISTS(int32_t * /*work*/, TlvContext &t) {
  const ScalarInstructionList &s = t.scalar;
  BLANKL(t, t.currentOutput, 1);
  LPRINT(t, t.currentOutput, " OBJECTIVE ROW:");
  printWords(t, s.objectiveStart, s.objectiveLength);
  BLANKL(t, t.currentOutput, 1);
  for (int32_t k = 1; k <= s.rowCount; ++k) {
    int32_t start = 0, length = 0;
    GETINT(s.rowStart, k, start);
    GETINT(s.rowLength, k, length);
    LPRINT(t, t.currentOutput, " CONSTRAINT:" + std::to_string(k));
    printWords(t, start, length);
    BLANKL(t, t.currentOutput, 1);
  }
}

// Prints one line per instruction and steps over its operands, so pos must move by the exact
// length of each instruction or operands would be read as codes.
void TRANSLATESCALARLIST(int32_t * /*work*/, TlvContext &t, int32_t start, int32_t length) {
  const int32_t last = start + length;
  int32_t pos = start + 1;
  while (pos <= last) {
    const int32_t code = scalarWord(t, pos);
    Line line;
    // The word after this code selects the form: 1 a closing parenthesis, 2 a comma, 0 an opening
    // one followed by a third word. The words kInsUserCode, 0, 5 take three positions and print as
    // NOP (5.
    if (code == kInsUserCode) {
      const int32_t operand = pos + 1 <= last ? scalarWord(t, pos + 1) : 0;
      if (operand == 1) {
        line.put(1, "   NOP )");
        pos += 2;
      } else if (operand == 2) {
        line.put(1, "   NOP ,");
        pos += 2;
      } else if (operand == 0) {
        const int32_t shown = pos + 2 <= last ? scalarWord(t, pos + 2) : 0;
        line.put(1, "    NOP (" + std::to_string(shown));
        pos += 3;
      } else {
        line.put(1, "UNKNOWN USER CODE:" + std::to_string(operand));
        pos += 2;
      }
      line.print(t);
      continue;
    }
    // A zero word is shown under code 1000, NOOP.
    line.put(4, scalarCodeName(code == 0 ? 1000 : code));
    ++pos;
    if (code == kInsPushNumber && pos <= last) {
      // The operand is a library index and is turned back into a position in the number list.
      const double value = scalarNumber(t, scalarWord(t, pos) - t.scalar.numberBase + 1);
      char field[16];
      fillBlanks(field, 15);
      int32_t n = 0;
      NM2TXT(value, field, n);
      // The sign is set just left of the n characters at the right end of the field: with n 4 it
      // goes to index 10. With n 15 there is no room and it is left out.
      if (value < 0.0 && n < 15) field[14 - n] = '-';
      line.put(20, std::string_view(field, 15));
      ++pos;
    } else if (code == kInsPushVariable && pos <= last) {
      // The operand counts explicit variables from 0. With 3 fixed variables, operand 0 is
      // generation position 4, which the map then turns into the variable's number.
      int32_t variable = scalarWord(t, pos) + t.fixedVarCount + 1;
      if (t.positionToVar != nullptr) GETINT(t.positionToVar, variable, variable);
      line.put(27, VDX2NH(t, variable, 173));
      ++pos;
    } else if ((code == kInsMin || code == kInsMax) && pos <= last) {
      char text[10];
      int32_t width = 0;
      INT2TXT(scalarWord(t, pos), text, width);
      line.put(27, std::string_view(text, static_cast<std::size_t>(width)));
      // Its operand is skipped without being shown.
      ++pos;
    } else if (code == kInsUser) {
      ++pos;
    }
    line.print(t);
  }
}

void DISPSCALARINSLISTS(int32_t *work, TlvContext &t) {
  // The line length is changed for this report only and put back at the end, so a return added in
  // between must restore it too.
  const int32_t savedLength = t.opt.LINLEN;
  t.opt.LINLEN = 100;
  const int32_t out = t.currentOutput;
  const std::string dashes = std::string(60, '-') + std::string(15, '-');
  const ScalarInstructionList &s = t.scalar;
  DUMPSCALARLISTS(work, t);
  LPRINT(t, out, " VARIABLES IN SCALAR MODEL:");
  LPRINT(t, out, "  VARIABLE    NAME" + std::string(12, ' ') + "TYPE         LOWER                  UPPER");
  LPRINT(t, out, dashes);
  // Leaves out the last entry, the placeholder's. The number printed is i - 1, the index used by
  // the operands in the lists.
  for (int32_t i = 1; i <= s.varArrayLength - 1; ++i) {
    int32_t v = t.fixedVarCount + i;
    if (t.positionToVar != nullptr) GETINT(t.positionToVar, t.fixedVarCount + i, v);
    std::string name = VDX2NH(t, v, 16);
    name.resize(16, ' ');
    char type = 'C';
    double lower = 0.0, upper = 0.0;
    GETBYTE(s.varType, i, type);
    GETDBL(s.varLowerBound, i, lower);
    GETDBL(s.varUpperBound, i, upper);
    LPRINT(t, out, fmtInt(i - 1, 10) + "    " + name + "   " + std::string(1, type) + "  " +
                       fmtG(lower, 22, 15) + " " + fmtG(upper, 22, 15));
  }
  LPRINT(t, out, " CONSTANTS IN SCALAR MODEL:");
  LPRINT(t, out, "  INDEX    VALUE");
  LPRINT(t, out, dashes);
  for (int32_t k = 1; k <= s.numberCount; ++k)
    LPRINT(t, out, fmtInt(k - 1 + s.numberBase, 7) + "  " + fmtG(scalarNumber(t, k), 22, 15));
  ModelStore &m = t.model;
  int32_t constraint = 0;
  // Row 0 stands for the placeholder constraint, which has no generated row or name.
  auto listRow = [&](int32_t row, char type, int32_t start, int32_t length) {
    if (row > 0) {
      LPRINT(t, out, " TELVAR INTERNAL ROW: " + std::to_string(row));
      LPRINT(t, out, " TELVAR ROW NAME    : " + RDX2NH(t, row, 100));
    } else {
      LPRINT(t, out, "  TELVAR INTERNAL ROW: <Dummy Constraint>");
    }
    LPRINT(t, out, std::string(" ROW TYPE          : ") + type);
    LPRINT(t, out, dashes);
    TRANSLATESCALARLIST(work, t, start, length);
  };
  // Walks the positions in the order in which SCALARIZEMODEL stored the rows and skips the
  // objective, so that constraint matches the index in the row arrays.
  for (int32_t p = t.fixedVarCount + 1; p <= t.rowCount; ++p) {
    int32_t row = p;
    if (m.positionToRow() != 0) row = IntBlock(work, t.blocks, m.positionToRow()).get(p);
    BLANKL(t, out, 1);
    if (row == m.objectiveRow && row != 0) {
      LPRINT(t, out, " *** OBJECTIVE FUNCTION SCALAR LIST ***");
      listRow(row, s.objectiveSense == 1 ? 'L' : 'G', s.objectiveStart, s.objectiveLength);
      continue;
    }
    ++constraint;
    // Stops when fewer constraints are stored than were generated, as after the lists were
    // released.
    if (constraint > s.rowCount) break;
    int32_t start = 0, length = 0;
    char type = 'E';
    GETINT(s.rowStart, constraint, start);
    GETINT(s.rowLength, constraint, length);
    GETBYTE(s.rowType, constraint, type);
    LPRINT(t, out, " CONSTRAINT SCALAR INS LIST   : " + std::to_string(constraint));
    listRow(row, type, start, length);
  }
  // The placeholder is stored after the generated constraints, so it is the one left over when the
  // loop ends.
  if (t.extraVarCount == 1 && constraint < s.rowCount) {
    ++constraint;
    int32_t start = 0, length = 0;
    GETINT(s.rowStart, constraint, start);
    GETINT(s.rowLength, constraint, length);
    BLANKL(t, out, 1);
    LPRINT(t, out, " CONSTRAINT SCALAR INS LIST   : " + std::to_string(constraint));
    listRow(0, 'E', start, length);
  }
  t.opt.LINLEN = savedLength;
}

}  // namespace telvar
