// The generated model written back in the modeling language (GEN, @GEN and
// the rows the debugger shows): one statement per generated row with every
// aggregate expanded, then the integer and bound declarations. Linear rows
// come from the library's copy of the matrix; nonlinear rows are rebuilt
// from their instruction lists on a stack of text fragments, with parentheses
// and function names only where the generator marked them.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "compile/compiler.h"
#include "generate/genlayout.h"
#include "generate/matrix.h"
#include "generate/scalarlist.h"
#include "shell/engine.h"
#include "shell/telvfd10.h"
#include "solve/apicall.h"
#include "solve/picture.h"
#include "solve/solvedrv.h"

namespace telvar {

namespace {

constexpr int32_t kIndent = 3;
constexpr int32_t kLineBuffer200 = 200;
constexpr double kLibraryInfinity = 1e30;
constexpr int32_t kPowToken = 73;  // "@POW(" in the model token table

// Library instruction codes the display reads.
enum : int32_t {
  kEpPlus = 1001, kEpMinus, kEpMultiply, kEpDivide, kEpPower, kEpEqual, kEpNotEqual, kEpLtOrEq,
  kEpGtOrEq, kEpLessThan, kEpGreaterThan, kEpAnd, kEpOr, kEpNot,
  kEpNegate = 1017, kEpAbs, kEpSqrt, kEpLn = 1021, kEpSin = 1023, kEpCos, kEpTan, kEpExp = 1030,
  kEpMod, kEpIf = 1034, kEpPsn, kEpPsl, kEpLgm, kEpSign, kEpFloor, kEpFpa, kEpFpl, kEpPel, kEpPeb,
  kEpPps, kEpPpl, kEpPtd, kEpPcx, kEpWrap, kEpPbn, kEpPfs, kEpPfd, kEpPhg, kEpRand,
  kEpSqr = 1077, kEpNormsinv = 1088,
};

// Number text of every display: 16 significant digits, as "%.16g".
std::string numberText(double value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 16);
  return std::string(buf, r.ptr);
}

std::string legalName(const std::string &name) {
  char out[kLineBuffer200 + 2];
  int32_t length = kLineBuffer200 + 1;
  LEGALNAME(name.data(), static_cast<int32_t>(name.size()), out, length);
  return std::string(out, static_cast<std::size_t>(length));
}

std::string columnName(TlvContext &t, int32_t column) {
  return legalName(VDX2NH(t, modelVarOfLibraryColumn(t, column), kLineBuffer200));
}

// ---- the text-fragment stack of the nonlinear-row printer ----

class FragmentStack {
 public:
  explicit FragmentStack(TlvContext &t) : t_(t) {}

  int32_t count() const { return static_cast<int32_t>(fragments_.size()); }
  const std::string &fragment(int32_t k) const { return fragments_[std::size_t(k - 1)]; }
  std::string &top() { return fragments_.back(); }

  void PUSHSTRING(const std::string &text) {
    traceIn("PUSHSTRING", text);
    if (!fragments_.empty() && !top().empty() && top().back() == '(') top() += text;
    else fragments_.push_back(text);
    traceOut("PUSHSTRING");
  }

  void APPENDSTRINGTOOBJ(int32_t k, const std::string &text) {
    traceIn("APPENDSTRINGTOOBJ", text);
    std::string &p = fragments_[std::size_t(k - 1)];
    if (!text.empty() && text[0] == ')' && k == count() && p.size() == 2 && p[0] == '(') fragments_.pop_back();
    else p += text;
    traceOut("APPENDSTRINGTOOBJ");
  }

  void PREPENDSTRINGTOOBJ(int32_t k, const std::string &text) {
    traceIn("PREPENDSTRINGTOOBJ", text);
    std::string &p = fragments_[std::size_t(k - 1)];
    p.insert(0, text);
    traceOut("PREPENDSTRINGTOOBJ");
  }

  void APPENDTOPTWOOBJS() {
    traceIn("APPENDTOPTWOOBJS", "");
    if (count() >= 2) {
      std::string &second = fragments_[fragments_.size() - 2];
      if (second == "0 + " || second == "1 * ") second = std::move(top());
      else second += top();
      fragments_.pop_back();
    }
    traceOut("APPENDTOPTWOOBJS");
  }

  // An operator between the top two fragments; before a single fragment.
  void binary(const std::string &op) {
    if (count() >= 2) {
      APPENDSTRINGTOOBJ(count() - 1, op);
      APPENDTOPTWOOBJS();
    } else if (count() == 1) {
      PREPENDSTRINGTOOBJ(1, op);
    }
  }

  // Arguments of a function call joined by separators, n - 1 times.
  void joinArguments(int32_t n) {
    for (int32_t i = 1; i < n && count() >= 2; ++i) {
      APPENDSTRINGTOOBJ(count() - 1, ", ");
      APPENDTOPTWOOBJS();
    }
  }

  void SHOWSTACK() {
    BLANKL(t_, t_.currentOutput, 1);
    LPRINT(t_, t_.currentOutput, " SHOW STACK, NOBJS= " + std::to_string(count()));
    LPRINT(t_, t_.currentOutput, " SHOW STACK, nobjhand(2)= " + std::to_string(count() >= 2 ? 2 : 0));
    for (int32_t k = count(); k >= 1; --k) {
      LPRINT(t_, t_.currentOutput, "   OBJECT #:" + std::to_string(k));
      LPRINT(t_, t_.currentOutput, "   OBJ TEXT:" + fragment(k));
    }
  }

 private:
  void traceIn(const char *operation, const std::string &text) {
    if (t_.traceLevel <= 1) return;
    LPRINT(t_, t_.currentOutput, std::string(" ENTER ") + operation);
    LPRINT(t_, t_.currentOutput, "    STRING:" + text);
    SHOWSTACK();
  }
  void traceOut(const char *operation) {
    if (t_.traceLevel <= 1) return;
    LPRINT(t_, t_.currentOutput, std::string(" EXIT ") + operation);
    SHOWSTACK();
  }

  TlvContext &t_;
  std::vector<std::string> fragments_;
};

// ---- the linear-row printer's line buffer ----

struct LineBuffer {
  std::string text = std::string(kIndent, ' ');
};

// A token and one blank; the line is printed first when it would not fit.
void MOVETOBUFFER(TlvContext &t, LineBuffer &b, const std::string &token) {
  if (static_cast<int32_t>(b.text.size() + token.size()) + 1 > t.opt.LINLEN) {
    LPRINT(t, t.currentOutput, b.text);
    b.text.assign(kIndent, ' ');
  }
  b.text += token;
  b.text += ' ';
}

void libraryFailure(TlvContext &t, int32_t code, const char *routine) {
  t.errNum1 = code;
  setTextArg(t.messageText, routine);
}

std::string rowLabel(TlvContext &t, int32_t row) { return legalName(engineRowName(t, row, kLineBuffer200)); }

}  // namespace

void LEGALNAME(const char *name, int32_t length, char *out, int32_t &outLength) {
  const int32_t room = outLength;
  int32_t n = 0;
  auto put = [&](char c) {
    if (n < room) out[n++] = c;
  };
  if (length > 0 && name[0] >= '0' && name[0] <= '9') put('_');
  for (int32_t i = 0; i < length; ++i) {
    const char c = name[i];
    if (c == ' ' || c == ')') continue;
    put((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_');
  }
  outLength = n;
}

void PULLTOKEN(const std::string &fragment, int32_t &pos, std::string &token) {
  token.clear();
  const int32_t n = static_cast<int32_t>(fragment.size());
  while (pos < n && fragment[std::size_t(pos)] == ' ') ++pos;
  while (pos < n) {
    const char c = fragment[std::size_t(pos++)];
    token.push_back(c);
    if (c == ' ') break;
  }
}

void DISPLAYROW(TlvContext &t, const std::string &label, const std::string &fragment) {
  std::string line(kIndent, ' ');
  if (!label.empty())
    line += "[" + label.substr(0, std::size_t(std::max(0, t.opt.LINLEN - 6))) + "] ";
  int32_t pos = 0;
  std::string token;
  for (;;) {
    PULLTOKEN(fragment, pos, token);
    if (token.empty() || static_cast<int32_t>(line.size() + token.size()) > t.opt.LINLEN - 12) {
      LPRINT(t, t.currentOutput, line);
      line.assign(6, ' ');
    }
    if (token.empty()) return;
    line += token;
  }
}

int32_t DISPLAYLINEARROW(TlvContext &t, int32_t row) {
  std::vector<int32_t> columns;
  std::vector<double> coefs;
  double rhs = 0.0;
  char type = 'E';
  int32_t sense = 1;
  const bool objective = row == 1;
  if (objective) {
    if (objectiveRowOf(t) == 0) return 0;
    std::vector<double> costs(static_cast<std::size_t>(std::max(t.genVarCount, 1)));
    const int32_t code = APIGETLPOBJECTIVE(t.libModel, &sense, &rhs, costs.data());
    if (code != 0) {
      libraryFailure(t, code, "QVgetLPObjective");
      return 2;
    }
    for (int32_t j = 0; j < t.genVarCount; ++j)
      if (costs[std::size_t(j)] != 0.0) {
        columns.push_back(j);
        coefs.push_back(costs[std::size_t(j)]);
      }
  } else {
    int32_t count = 0;
    int32_t code = APIGETROWNNZ(t.libModel, row - 2, &count);
    if (code != 0) {
      libraryFailure(t, code, "QVgetRowNNZ");
      return 2;
    }
    columns.assign(static_cast<std::size_t>(std::max(count, 1)), 0);
    coefs.assign(static_cast<std::size_t>(std::max(count, 1)), 0.0);
    code = APIGETLPCONSTRAINTDATAI(t.libModel, row - 2, &type, &rhs, &count, columns.data(), coefs.data());
    if (code != 0) {
      libraryFailure(t, code, "QVgetLPConstraintDatai");
      return 2;
    }
    columns.resize(std::size_t(count));
    coefs.resize(std::size_t(count));
  }
  LineBuffer b;
  const std::string label = rowLabel(t, row);
  if (!label.empty()) b.text += "[" + label.substr(0, std::size_t(std::max(0, t.opt.LINLEN - 6))) + "] ";
  if (objective) MOVETOBUFFER(t, b, sense == -1 ? "MAX=" : "MIN=");
  bool written = false;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const double c = coefs[k];
    if (c == 0.0) continue;
    if (c < 0) MOVETOBUFFER(t, b, "-");
    else if (k > 0) MOVETOBUFFER(t, b, "+");
    if (c != 1.0 && c != -1.0) {
      MOVETOBUFFER(t, b, numberText(c < 0 ? -c : c));
      MOVETOBUFFER(t, b, "*");
    }
    MOVETOBUFFER(t, b, columnName(t, columns[k]));
    written = true;
  }
  if (!written) MOVETOBUFFER(t, b, "0");
  if (objective) {
    if (rhs != 0.0) {
      MOVETOBUFFER(t, b, rhs > 0 ? "+" : "-");
      MOVETOBUFFER(t, b, numberText(std::fabs(rhs)));
    }
  } else {
    // The sign is a token of its own and the number a magnitude: a
    // right-hand side of -0 prints as 0.
    MOVETOBUFFER(t, b, type == 'L' ? "<=" : type == 'G' ? ">=" : "=");
    if (rhs < 0) MOVETOBUFFER(t, b, "-");
    MOVETOBUFFER(t, b, numberText(std::fabs(rhs)));
  }
  MOVETOBUFFER(t, b, ";");
  LPRINT(t, t.currentOutput, b.text);
  return 0;
}

int32_t INSLISTITOTEXT(TlvContext &t, int32_t listIndex) {
  const ScalarInstructionList &s = t.scalar;
  if (s.rowMap == nullptr || s.words == nullptr) return 1;
  int32_t map = 0;
  GETINT(s.rowMap, listIndex, map);
  int32_t start = 0, length = 0;
  std::string relation;
  FragmentStack stack(t);
  if (map == 0) {
    start = s.objectiveStart;
    length = s.objectiveLength;
    stack.PUSHSTRING(s.objectiveSense == -1 ? "MAX= " : "MIN= ");
  } else {
    GETINT(s.rowStart, map, start);
    GETINT(s.rowLength, map, length);
    char type = 'E';
    if (s.rowType != nullptr) GETBYTE(s.rowType, map, type);
    relation = type == 'L' ? "<= " : type == 'G' ? ">= " : "= ";
  }
  const TokenTable &tokens = modelTokens();
  auto tokenText = [&](int32_t k) {
    if (k < 1 || k > tokens.count) return std::string();
    const int32_t from = tokens.offsets[k - 1], to = tokens.offsets[k];
    return std::string(tokens.texts + from - 1, static_cast<std::size_t>(to - from));
  };
  const int32_t last = start + length;
  auto wordAt = [&](int32_t p) { return p <= last ? scalarWord(t, p) : 0; };
  for (int32_t pos = start + 1; pos <= last; ++pos) {
    const int32_t code = scalarWord(t, pos);
    if (code <= 0) continue;
    switch (code) {
      case kInsPushNumber:
        stack.PUSHSTRING(numberText(scalarNumber(t, wordAt(++pos) - s.numberBase + 1)) + " ");
        break;
      case kInsPushVariable: stack.PUSHSTRING(columnName(t, wordAt(++pos)) + " "); break;
      case kEpPlus: stack.binary("+ "); break;
      case kEpMultiply: stack.binary("* "); break;
      case kEpDivide: stack.binary("/ "); break;
      case kEpEqual: stack.binary("#EQ# "); break;
      case kEpNotEqual: stack.binary("#NE# "); break;
      case kEpLtOrEq: stack.binary("#LE# "); break;
      case kEpGtOrEq: stack.binary("#GE# "); break;
      case kEpLessThan: stack.binary("#LT# "); break;
      case kEpGreaterThan: stack.binary("#GT# "); break;
      case kEpAnd: stack.binary("#AND# "); break;
      case kEpOr: stack.binary("#OR# "); break;
      case kEpMinus: stack.binary(map != 0 && pos == last ? relation : "- "); break;
      case kEpPower:
        if (wordAt(pos + 1) == kInsUserCode && wordAt(pos + 2) == 1 && wordAt(pos + 3) == kInsUserCode &&
            wordAt(pos + 4) == kPowToken && stack.count() >= 2) {
          pos += 4;
          stack.PREPENDSTRINGTOOBJ(stack.count() - 1, "@POW( ");
          stack.APPENDSTRINGTOOBJ(stack.count() - 1, ", ");
          stack.APPENDSTRINGTOOBJ(stack.count(), ") ");
          stack.APPENDTOPTWOOBJS();
        } else {
          stack.binary("^ ");
        }
        break;
      case kEpNot:
        if (stack.count() >= 1) stack.PREPENDSTRINGTOOBJ(stack.count(), "#NOT# ");
        break;
      case kEpNegate:
        if (stack.count() >= 1) stack.PREPENDSTRINGTOOBJ(stack.count(), "- ");
        break;
      case kEpAbs: case kEpSqrt: case kEpLn: case kEpSin: case kEpCos: case kEpTan: case kEpExp:
      case kEpPsn: case kEpPsl: case kEpLgm: case kEpSign: case kEpFloor: case kEpRand: case kEpSqr:
      case kEpNormsinv:
        break;
      case kEpMod: case kEpFpa: case kEpFpl: case kEpPel: case kEpPeb: case kEpPps: case kEpPpl:
      case kEpPtd: case kEpPcx: case kEpWrap:
        stack.joinArguments(2);
        break;
      case kEpIf: case kEpPbn: case kEpPfs: case kEpPfd: stack.joinArguments(3); break;
      case kEpPhg: stack.joinArguments(4); break;
      case kInsUser: case kInsMin: case kInsMax: stack.joinArguments(wordAt(++pos)); break;
      case kInsUserCode: {
        const int32_t sub = wordAt(pos + 1);
        if (sub == 1) {
          const std::string token = tokenText(wordAt(pos + 3));
          if (stack.count() >= 1) {
            stack.PREPENDSTRINGTOOBJ(stack.count(), " ");
            stack.PREPENDSTRINGTOOBJ(stack.count(), token);
            stack.APPENDSTRINGTOOBJ(stack.count(), ") ");
          }
          pos += 3;
        } else if (sub == 2) {
          if (stack.count() >= 1) stack.APPENDSTRINGTOOBJ(stack.count(), ", ");
          pos += 1;
        } else {
          pos += 3;
        }
        break;
      }
      default:
        // The generator writes no other code: the row cannot be shown, the
        // display goes on with the next one.
        LPRINT(t, t.screenOutput, " BAD CODE");
        return 3;
    }
  }
  stack.APPENDTOPTWOOBJS();
  if (stack.count() < 1) return 0;
  stack.APPENDSTRINGTOOBJ(stack.count(), ";");
  // List i is engine row i with an objective, row i + 1 without.
  DISPLAYROW(t, rowLabel(t, listIndex + (objectiveRowOf(t) != 0 ? 0 : 1)), stack.top());
  return 0;
}

int32_t DISPLAYGENERATEDROW(TlvContext &t, int32_t row) {
  try {
    if (layout::intOf(t, rowNonlinear(t.model), row) == 0) return DISPLAYLINEARROW(t, row);
    return INSLISTITOTEXT(t, row - 1 + (objectiveRowOf(t) != 0 ? 1 : 0));
  } catch (const std::bad_alloc &) {
    return 1;
  }
}

void DISPLAYGENERATEDMODEL(TlvContext &t) {
  QVBPOST(t, " Building formulation report ...", t.genRowCount);
  BLANKL(t, t.currentOutput, 1);
  LPRINT(t, t.currentOutput, " MODEL:");
  PRINTT(t, t.currentOutput, 3);
  for (int32_t r = objectiveRowOf(t) != 0 ? 1 : 2; r <= t.genRowCount - t.extraVarCount; ++r)
    DISPLAYGENERATEDROW(t, r);
  try {
    const int32_t n = t.genVarCount;
    std::vector<char> types(static_cast<std::size_t>(std::max(n, 1)) + 1, 'C');
    std::vector<double> lower(static_cast<std::size_t>(std::max(n, 1))), upper(lower.size());
    int32_t code = APIGETVARTYPE(t.libModel, types.data());
    if (code != 0) {
      libraryFailure(t, code, "QVgetVarType");
      ERRMSH(t, 191);
      return;
    }
    code = APIGETLPBOUNDS(t.libModel, lower.data(), upper.data());
    if (code != 0) {
      libraryFailure(t, code, "QVgetLPBounds");
      ERRMSH(t, 191);
      return;
    }
    std::string fragment = " ";
    const bool nonneg = t.opt.NONNEG != 0;
    for (int32_t j = 0; j < n; ++j) {
      const char type = types[std::size_t(j)];
      const double l = lower[std::size_t(j)], u = upper[std::size_t(j)];
      const bool integer = type == 'I' || type == 'B';
      if (l == 0.0 && u >= kLibraryInfinity && !integer) continue;
      const std::string name = columnName(t, j);
      if (type == 'B') {
        fragment += "@BIN( " + name + "); ";
        continue;
      }
      if (type == 'I') fragment += "@GIN( " + name + "); ";
      if (u < kLibraryInfinity || l > -kLibraryInfinity) {
        if (!(l == 0.0 && u >= kLibraryInfinity && nonneg))
          fragment += "@BND( " + numberText(l) + ", " + name + ", " + numberText(u) + ") ; ";
      } else if (t.opt.NONNEG == 1) {
        fragment += "@FREE( " + name + "); ";
      }
    }
    if (fragment.size() > 1) DISPLAYROW(t, "", fragment);
  } catch (const std::bad_alloc &) {
    ERRMSH(t, 0);
    return;
  }
  LPRINT(t, t.currentOutput, " END");
  BLANKL(t, t.currentOutput, 1);
  QVBREMV();
}

}  // namespace telvar
