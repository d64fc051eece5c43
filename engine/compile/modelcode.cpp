// Model code: the token tables of the two model syntaxes, the words that
// the statement compilers append to the code block, and the listings of
// compiled code.
#include <cstdio>
#include <cstring>
#include <string>

#include "compile/compiler.h"

namespace telvar {
namespace {

// The modeling language's 136 tokens back to back, with their offsets.
constexpr char kModelTokenText[] =
    "!1!2!3#NOT#+-*/^#EQ##NE##LE##GE##LT##GT##AND##OR#MAX=MIN=END;<=<=>=>),:|&[]@SIZE(@FOR("
    "@SUM(@MAX(@MIN(@PROD(@WRITEFOR((@ABS(@SIN(@COS(@TAN(@LOG(@EXP(@FPA(@FPL(@PSN(@PSL(@PBN("
    "@PEL(@PEB(@PPS(@PPL(@PFS(@PTD(@PCX(@PFD(@LGM(@SIGN(@FLOOR(@PHG(@WRAP(@SMAX(@SMIN(@RAND("
    "@USER(@IN(@IF(@SQRT(@POW(@SQR(@MOD(@DUAL(@STATUS(@RANGEU(@RANGED(@FORMAT(@STRLEN("
    "@NEWLINE(@ITERS(@NAME(@WRITE(@RIM(@NONZ(@TYPE(@CLASS(@IFC(@SET(@STOP(@OKBOX(@PAUSE("
    "@DIVERT(@RELEASE(@APISET(@NORMSINV(@GIN(@BND(@BIN(@FREE(@WARN(@IMPORT(@WKX(@OLE(@ODBC("
    "@TEXT(@TABLE(@INDEX(@QRAND(DATA:ENDDATA?SETS:ENDSETS1..INIT:ENDINITTITLE@POINTER(!4..!5"
    "CALC:ENDCALC);@SOLVE(@GEN(@PIC(@SMPI(@ELSESUBMODELENDSUBMODEL@WHILE(@BREAK";
// Entry i is the length of token i in the run-together text above, so the two must keep the same
// order. The lengths add up to 671.
constexpr int32_t kModelTokenLengths[136] = {
    2, 2, 2, 5, 1, 1, 1, 1, 1, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 3, 1, 2, 1, 1, 2, 1, 1, 1,
    1, 1, 1, 1, 1, 6, 5, 5, 5, 5, 6, 10, 1, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    5, 5, 5, 5, 5, 6, 7, 5, 6, 6, 6, 6, 6, 4, 4, 6, 5, 5, 5, 6, 8, 8, 8, 8, 8, 9, 7, 6,
    7, 5, 6, 6, 7, 5, 5, 6, 7, 7, 8, 9, 8, 10, 5, 5, 5, 6, 6, 8, 5, 5, 6, 6, 7, 7, 7, 5,
    7, 1, 5, 7, 3, 5, 7, 5, 9, 2, 2, 2, 5, 7, 2, 7, 5, 5, 6, 5, 8, 11, 7, 6};

constexpr char kRowTokenText[] =
    "!1!2+-MAXMINS.T.STSUBJECTTOEND<=<=>=>TITLEINTGINFREESUBSLBMAXIMIZEMINIMIZE";
constexpr int32_t kRowTokenLengths[23] = {2, 2, 1, 1, 3, 3, 4, 2, 9, 3, 2, 1,
                                          1, 2, 1, 5, 3, 3, 4, 3, 3, 8, 8};

// Running sums of the lengths give the 1-based start of each token, with one more entry for the
// position after the last. For the row tokens the sums run 1, 3, 5, 6, 7, 10, so MAX sits at 7 to
// 9 and its length is 10 - 7 = 3.
template <int N>
struct Offsets {
  int32_t v[N + 1];
  constexpr explicit Offsets(const int32_t (&lengths)[N]) : v{} {
    v[0] = 1;
    for (int i = 0; i < N; ++i) v[i + 1] = v[i] + lengths[i];
  }
};
constexpr Offsets<136> kModelOffsets(kModelTokenLengths);
constexpr Offsets<23> kRowOffsets(kRowTokenLengths);
// The closing offset is one past the last character, which equals sizeof because of the
// terminating zero. This catches a wrong total at compile time, but two lengths that changed
// places would still pass.
static_assert(kModelOffsets.v[136] == 672 && sizeof kModelTokenText == 672);
static_assert(kRowOffsets.v[23] == 75 && sizeof kRowTokenText == 75);

// Listing names of codes -17 .. 154 (entry code + 18).
const char *const kNames[kListNames] = {
    "NOP ,", "LINEMARK", "NOP )", "SUBND", "SLBND", "WARN", "BIN", "FREE", "IMPORT", "BND",
    "ROWNAME", "GIN", "BEGCND", "ENDCND", "BEGFOR", "ENDFOR", "BEGROW",
    "ENDROW", "PUSHN", "PUSHV", "PUSHS", "PUSHX", "PUSHZ", "SETUP", "GETNEXT", "GOTO", "IFGOTO",
    "POPSET", "PUSH INF", "PUSH ATX", "PUSH STR", "WRITEFOR", "PUSHSETN", "PUSHSR", "SOLVE",
    "X", "X", "X", "NEGATE", "NOT", "X", "X", "X", "X", "X", "X", "X", "X",
    "ADD", "SUB", "MUL", "DIV", "POW", "CMPEQ", "CMPNE", "CMPLE", "CMPGE", "CMPLT", "CMPGT",
    "AND", "OR", "MAX", "MIN", "X", "X", "X", "X", "X",
    "ABS", "SIN", "COS", "TAN", "LOG", "EXP", "FPA", "FPL", "PSN", "PSL", "PBN", "PEL", "PEB",
    "PPS", "PPL", "PFS", "PTD", "PCX", "PFD", "LGM", "SIGN", "FLOOR", "PHG", "WRAP",
    "SMAX", "SMIN", "RAND", "USER", "IN", "IF", "SQRT", "POW", "SQR", "MOD", "DUAL", "STATUS",
    "RANGEU", "RANGED", "FORMAT", "STRLEN", "NEWLINE", "ITERS", "NAME", "WRITE", "INDEX",
    "NONZ", "TYPE", "CLASS", "IFC", "SET", "STOP", "OKBOX", "PAUSE", "DIVERT", "RELEASE",
    "X", "X",
    // 108 .. 150
    "X", "X", "X", "X", "X", "X", "X", "X", "X", "X", "X", "X", "X", "X", "X", "X", "X", "X",
    "X", "X", "X", "X", "X", "X", "X", "X", "X", "X", "X", "X", "X", "X", "X", "X", "X", "X",
    "X", "X", "X", "X", "X", "X", "X",
    "PICTURE", "SMPI", "GEN", "INDEX"};

// Operand layouts for the listing.
enum class Layout { None, Int, Real, Text, TwoInts, Sense, RowRef, List, FileList };

// Tells what operands follow a code word. INTRAN steps through the code by this answer, so a code
// given operands by a compiler must have its case here; otherwise the listing would take the
// operand for the next code.
Layout layoutOf(int32_t code) {
  switch (code) {
    case -16: case -15: case -7: case 2: case 4: case 5: case 6: case 7: case 8: case 9:
    case 12: case 14: case 15: case 75: case 76: case 78: case 79: case 94: case 95:
    case 100: case 101: case 102: case 103: case 104: case 106:
      return Layout::Int;
    case 0: return Layout::Sense;
    case 1: return Layout::Real;
    case 3: return Layout::TwoInts;
    case 13: return Layout::Text;
    case 16: return Layout::RowRef;
    case 17: case 151: case 153: return Layout::List;
    case 152: return Layout::FileList;
    default: return Layout::None;
  }
}

std::string padded(const char *name) {
  std::string s(name);
  s.resize(8, ' ');
  return s;
}

std::string intField(int32_t v, int w) {
  char b[32];
  std::snprintf(b, sizeof b, "%*d", w, v);
  return b;
}

void out(TlvContext &t, const std::string &line) { LPRINT(t, t.currentOutput, line); }

}  // namespace

// The table points into constants and is built once, so callers may hold on to the reference. Its
// offsets have 137 entries, the last one closing token 136.
const TokenTable &modelTokens() {
  static const TokenTable table{kModelTokenText, kModelOffsets.v, 136};
  return table;
}

const TokenTable &rowTokens() {
  static const TokenTable table{kRowTokenText, kRowOffsets.v, 23};
  return table;
}

// The names start at code -17, so code -17 is kNames[0] and code 0 is kNames[17], ENDROW. A null
// return marks a code outside the table, whereas an unnamed code inside it yields "X".
const char *listingName(int32_t code) {
  if (code < -17 || code > 154) return nullptr;
  return kNames[code + 18 - 1];
}

// Makes sure that at least minimumFree words are free behind NUMINS, creating the block when there
// is none. With capacity 1000, 950 words used and 128 wanted, 950 exceeds 872 and the block goes
// to 2000. The capacity is recorded after setblk succeeds, so a failure leaves the old figure
// standing.
bool growCode(TlvContext &t, int32_t minimumFree) {
  ModelStore &m = t.model;
  if (m.modelCode != 0 && m.NUMINS <= m.codeCapacity - minimumFree) return true;
  int32_t cap = std::max(2 * m.codeCapacity, 1000);
  while (cap - m.NUMINS < minimumFree) cap *= 2;
  int32_t n = cap;
  int32_t status = 0;
  setblk(kTypeInt, n, t.work, t.blocks, m.modelCode, status);
  if (status != 0) return false;
  m.codeCapacity = cap;
  return true;
}

// NUMINS counts the words in use and is also the 1-based position of the last one. It moves on
// once room is certain, so a failed call adds nothing. Growth is requested with 128 words to
// spare, not one, to keep resizes rare.
bool emit(TlvContext &t, int32_t word) {
  ModelStore &m = t.model;
  if (m.modelCode == 0 || m.NUMINS + 1 > m.codeCapacity) {
    if (!growCode(t, 128)) return false;
  }
  IntBlock(t.work, t.blocks, m.modelCode).put(++m.NUMINS, word);
  return true;
}

// Writes as many words as doubleWords says, the same count INTRAN steps over for a real operand.
// If a later word fails, the earlier ones stay counted in NUMINS, so the caller has to give up on
// a false return.
bool emitDouble(TlvContext &t, double value) {
  int32_t w[2];
  DP2INT(value, w);
  for (int32_t k = 0; k < t.doubleWords; ++k)
    if (!emit(t, w[k])) return false;
  return true;
}

// Layout is the character count, then the text packed four characters to a word. Ten characters
// give the count 10 and three words holding 4, 4 and 2 characters; an empty text gives just the
// count 0.
bool emitText(TlvContext &t, const char *text, int32_t n) {
  if (!emit(t, n)) return false;
  for (int32_t k = 0; k < (n + 3) / 4; ++k) {
    int32_t word = 0;
    CPACK(std::min(4, n - 4 * k), text + 4 * k, &word);
    if (!emit(t, word)) return false;
  }
  return true;
}

// Positions are 1-based, like NUMINS. The block is looked up again on each call, so nothing held
// here goes stale when emit grows the code.
int32_t codeWord(TlvContext &t, int32_t position) {
  return IntBlock(t.work, t.blocks, t.model.modelCode).get(position);
}

void setCodeWord(TlvContext &t, int32_t position, int32_t value) {
  IntBlock(t.work, t.blocks, t.model.modelCode).put(position, value);
}

// Lists the words first to last, both included, one instruction at a time: the code word picks the
// layout, and the layout moves p past the operands. Both ends must lie on instruction boundaries.
// When last is below first, no instruction is listed.
void INTRAN(TlvContext &t, const int32_t &block, int32_t first, int32_t last) {
  IntBlock code(t.work, t.blocks, block);
  int32_t p = first;
  while (p <= last) {
    const int32_t c = code.get(p);
    const char *name = listingName(c);
    // Without a name the code is outside the table and the number of its operands is unknown, so
    // the walk cannot find the next instruction and stops.
    if (name == nullptr) {
      ERRMSH(t, 9999);
      break;
    }
    std::string line = intField(p, 10) + ")   " + padded(name);
    const int32_t at = p;
    ++p;
    switch (layoutOf(c)) {
      case Layout::None: break;
      case Layout::Int: line += intField(code.get(p++), 8); break;
      case Layout::Sense: {
        const int32_t s = code.get(p++);
        static const char *const kSense[] = {"MN", "GT", "EQ", "LT", "MX", "VT", "ST"};
        // The shift by 2 maps -2 to "MN", 0 to "EQ" and 4 to "ST". Lower values are printed behind
        // an arrow that stands out, higher ones as a plain number.
        if (s >= -2 && s <= 4) line += std::string(9, ' ') + kSense[s + 2];
        else if (s < -2) line += "   *****>" + intField(s, 6);
        else line += intField(s, 8);
        break;
      }
      case Layout::Real: {
        int32_t w[2] = {code.get(p), code.get(p + 1)};
        // The step must agree with what emitDouble wrote, or all that follows would be read out of
        // place.
        p += t.doubleWords;
        char b[40];
        std::snprintf(b, sizeof b, "%20.8g", INT2DP(w));
        line += b;
        break;
      }
      case Layout::TwoInts:
        line += intField(code.get(p), 8) + intField(code.get(p + 1), 8);
        p += 2;
        break;
      case Layout::Text: {
        const int32_t n = code.get(p++);
        std::string text(static_cast<std::size_t>(std::max(0, n)), ' ');
        for (int32_t k = 0; k < (n + 3) / 4; ++k) {
          const int32_t word = code.get(p + k);
          CUNPACK(std::min(4, n - 4 * k), &word, text.data() + 4 * k);
        }
        // The step uses the full stored length and comes before the cut to 200 characters, so a
        // long text is shortened in print without disturbing the walk.
        p += (n + 3) / 4;
        if (text.size() > 200) text.resize(200);
        line += "   " + text;
        break;
      }
      case Layout::RowRef: {
        // The operands are a row, a count and then that many words. Row 3 with count 2 therefore
        // takes five words, the code word included.
        const int32_t row = code.get(p);
        const int32_t n = code.get(p + 1);
        line += intField(row, 8) + intField(n, 8);
        p += 2;
        const int32_t extra = std::max(0, t.indexNameCount);
        (void)extra;
        for (int32_t k = 0; k < n; ++k) line += intField(code.get(p++), 8);
        break;
      }
      case Layout::List:
      case Layout::FileList: {
        // The count comes first, but in the file form the name's length and its packed text stand
        // between the count and the list. The instruction line goes out at once, ahead of its
        // details, and is cleared so that the end of the loop does not print it again.
        const int32_t n = code.get(p++);
        out(t, line);
        line.clear();
        if (layoutOf(c) == Layout::FileList) {
          const int32_t len = code.get(p++);
          std::string text(static_cast<std::size_t>(std::max(0, len)), ' ');
          for (int32_t k = 0; k < (len + 3) / 4; ++k) {
            const int32_t word = code.get(p + k);
            CUNPACK(std::min(4, len - 4 * k), &word, text.data() + 4 * k);
          }
          p += (len + 3) / 4;
          out(t, std::string(16, ' ') + "FILE NAME LEN:" + intField(len, 8));
          out(t, std::string(16, ' ') + "FILE NAME:   " + text);
        }
        out(t, std::string(16, ' ') + "SUBMODEL LIST:");
        for (int32_t k = 0; k < n; ++k) out(t, std::string(16, ' ') + intField(code.get(p++), 8));
        break;
      }
    }
    (void)at;
    if (!line.empty()) out(t, line);
  }
  PRINTB();
}

// Prints the compiled code section by section. The sections share one scheme: a block of start
// positions with a closing entry, where piece i runs from start i to start i + 1 less one. Starts
// 1 and 8 make the first piece words 1 to 7.
void SHOINS(TlvContext &t) {
  ModelStore &m = t.model;
  const std::string dashes(18, '-');
  for (int32_t i = 1; i <= m.expressionCount; ++i) {
    BLANKL(t, t.currentOutput, 1);
    out(t, "    EXPRESSION:" + intField(i, 7));
    out(t, "    " + dashes);
    IntBlock index(t.work, t.blocks, m.expressionIndex);
    INTRAN(t, m.modelCode, index.get(i), index.get(i + 1) - 1);
  }
  // Starts count from 1, so a closing entry above 1 means that at least one set has condition
  // code.
  if (m.setCount > 0 && m.setCondStart != 0 &&
      IntBlock(t.work, t.blocks, m.setCondStart).get(m.setCount + 1) > 1) {
    IntBlock cond(t.work, t.blocks, m.setCondStart);
    for (int32_t s = 1; s <= m.setCount; ++s) {
      // Equal starts mean a set without a condition; it gets no heading.
      if (cond.get(s + 1) <= cond.get(s)) continue;
      BLANKL(t, t.currentOutput, 1);
      out(t, "    SET CONDITION ON SET:" + intField(s, 7));
      out(t, "    " + dashes);
      INTRAN(t, m.setCondCode, cond.get(s), cond.get(s + 1) - 1);
    }
  }
  if (m.submodelCount > 0 && m.submodelExpr != 0) {
    out(t, "    SUBMODEL:                               EXPRESSION POINTERS:");
    for (int32_t s = 1; s <= m.submodelCount; ++s) {
      IntBlock ptrs(t.work, t.blocks, m.submodelExpr);
      // Two pointers are stored per submodel, so submodel 3 has entries 5 and 6.
      out(t, "   " + NameBlock(t.work, t.blocks, m.submodelNames).get(s) +
                 intField(ptrs.get(2 * s - 1), 7) + intField(ptrs.get(2 * s), 7));
    }
  }
  for (int32_t s = 1; s <= m.writeCodeCount; ++s) {
    IntBlock starts(t.work, t.blocks, m.writeCodeStarts);
    if (starts.get(s + 1) <= starts.get(s)) continue;
    BLANKL(t, t.currentOutput, 1);
    out(t, "    @WRITE() INS LIST:" + intField(s, 7));
    out(t, "    " + dashes);
    INTRAN(t, m.writeCodeBlock, starts.get(s), starts.get(s + 1) - 1);
  }
}

}  // namespace telvar
