// The compiler of the row-oriented model syntax (CMPEXPQRV): an objective,
// SUBJECT TO and rows of linear terms with a relation and a constant, END,
// then INT, GIN, FREE, SUB and SLB declarations; one row or declaration per
// call, written as the same model code as the modeling language's.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "compile/compiler.h"

namespace telvar {
namespace {

enum : int32_t {
  rNumber = 1, rName = 2, rPlus = 3, rMinus = 4, rMax = 5, rMin = 6, rLe = 11, rLt = 12,
  rEq = 13, rGe = 14, rGt = 15, rInt = 17, rGin = 18, rFree = 19, rSub = 20, rSlb = 21,
  rMaximize = 22
};

enum : int32_t {
  kSubnd = -14, kSlbnd = -13, kBin = -11, kFree = -10, kRowname = -7, kGin = -6, kBegrow = -1,
  kEndrow = 0, kPushn = 1, kPushv = 2, kNegate = 21, kAdd = 31, kSub = 32, kMul = 33,
  kLinemark = -16
};

// Thrown by fail and caught at the end of run, where the code becomes the result. An InternalError
// is not caught there and leaves run as an exception.
struct Failure {
  int32_t code;
};

// One object serves one CMPEXPQRV call. The grammar state is the caller's variable and lives on
// between calls, while coefficient, relation and declaration start from the defaults below each
// time. Terms are written in postfix order, operands before their operator.
class RowCompiler {
 public:
  RowCompiler(TlvContext &t, int32_t &state) : t_(t), m_(t.model), state_(state) {}
  int32_t run(int32_t &errorPos);

 private:
  TlvContext &t_;
  ModelStore &m_;
  int32_t &state_;
  // The value -16 means that no relation has been read. The objective sets 2 or -2, a row 1, 0 or
  // -1 for less, equal or greater, and the number is written right behind kEndrow.
  int32_t relation_ = -16;
  double coef_ = 1.0;
  int32_t terms_ = 0;
  bool afterRelation_ = false;
  bool marked_ = false;
  int32_t declaration_ = 0;
  int32_t declared_ = 0;  // the variable a SUB or SLB bounds
  SymResult sym_;

  [[noreturn]] void fail(int32_t code) { throw Failure{code}; }
  void word(int32_t w) {
    if (!emit(t_, w)) fail(41);
  }
  void real(double v) {
    if (!emitDouble(t_, v)) fail(41);
  }
  // Looks ahead for a closing parenthesis and consumes it when found. Otherwise BUFFPTR stays put
  // and lexLine is restored, so the next GETSYM starts where the last one ended.
  bool closeFollows() {
    int32_t p = t_.BUFFPTR;
    const int32_t line = t_.lexLine;
    const char c = GETKX2(t_, ' ', t_.KTEXT, p, t_.KLEN);
    if (c == ')') {
      t_.BUFFPTR = p;
      return true;
    }
    t_.lexLine = line;
    return false;
  }
  bool term(int32_t before);  // false: the call returns
  // Brings the constant to the left side of the row: X + 2 Y <= 10 ends up as X, 2, Y, multiply,
  // add, 10, subtract, end of row, 1. A negative constant is written as its magnitude followed by
  // kNegate.
  void rhs() {
    word(kPushn);
    real(std::fabs(sym_.VAL));
    if (coef_ < 0) word(kNegate);
    word(kSub);
    word(kEndrow);
    word(relation_);
  }
};

bool RowCompiler::term(int32_t before) {
  const bool rowStart = before == 1 || before == 2 || before == 4 || before == 7;
  // A row can begin in states 1, 2, 4 and 7, so COST) X is a label followed by a term, while
  // further into a row no parenthesis is looked for. The label must be a name not yet known, else
  // error 27.
  if (rowStart && closeFollows()) {
    int32_t kind = 0, n = 0;
    FNDNMM(t_, sym_.KNAME, kind, n);
    if (kind != 0) {
      setTextArg(t_.errorText, std::string(sym_.KNAME, static_cast<std::size_t>(sym_.NBYTES)));
      fail(27);
    }
    word(kRowname);
    int32_t status = 0;
    ADD_NAME_HASH(t_, m_.rowNames, m_.rowNameCount, m_.rowNameCapacity, sym_.KNAME, sym_.NBYTES,
                  m_.rowNameHash, m_.rowNameHashSize, status);
    if (status != 0) fail(41);
    t_.rowNameCount = m_.rowNameCount;
    word(m_.rowNameCount);
    state_ = 1;
    return true;
  }
  if (coef_ == 0.0) {
    coef_ = 1.0;
    return true;
  }
  int32_t kind = 0, n = 0;
  FNDNMM(t_, sym_.KNAME, kind, n);
  if (kind == 0) {
    if (addScalarVariable(t_, sym_.KNAME, sym_.NBYTES, n) != 0) fail(41);
  } else if (kind != 5) {
    fail(1);
  }
  // The sign goes into the operator, not the number. With -3 X as first term the code is 3, X,
  // multiply, negate; as a later term it is 3, X, multiply, subtract. A magnitude of 1 needs no
  // multiplication.
  const bool scaled = std::fabs(coef_) != 1.0;
  if (scaled) {
    word(kPushn);
    real(std::fabs(coef_));
  }
  word(kPushv);
  word(n);
  if (scaled) word(kMul);
  if (terms_ == 0) {
    if (coef_ < 0) word(kNegate);
  } else {
    word(coef_ > 0 ? kAdd : kSub);
  }
  ++terms_;
  coef_ = 1.0;
  return true;
}

int32_t RowCompiler::run(int32_t &errorPos) {
  const GrammarTable &g = rowGrammar();
  try {
    if (m_.modelCode == 0 || m_.codeCapacity == 0) {
      if (!growCode(t_, 1000)) fail(41);
    }
    word(kBegrow);
    for (;;) {
      if (m_.codeCapacity - m_.NUMINS < 64 && !growCode(t_, 64)) fail(41);
      if (t_.traceLevel > 3) {
        BLANKL(t_, t_.currentOutput, 1);
        LPRINT(t_, t_.currentOutput,
               " CALL GETSYM, ISTATE, MFREE= " + std::to_string(state_) + " " +
                   std::to_string(4 * int64_t(t_.blocks.freeWords)));
        BLANKL(t_, t_.currentOutput, 1);
      }
      const int32_t noted = t_.MODPTR;
      // The check guards the table access below, which reads start at state_ - 1 and at state_.
      // The slice between the two holds the tokens allowed in this state, and next holds the
      // following states at the same positions.
      if (state_ < 1 || state_ > 15) throw InternalError("COMPILER STATE");
      const int32_t first = g.start[state_ - 1];
      const int32_t n = g.start[state_] - first;
      GETSYM(t_, rowTokens(), g.tokens + first, n, -1, sym_);
      errorPos = sym_.start;
      // A line mark goes out with the first symbol of a call and again whenever the symbol lies on
      // a later line than the last mark.
      if (!marked_ || t_.lexLine > m_.markedLine) {
        word(kLinemark);
        word(t_.lexLine);
        m_.markedLine = t_.lexLine;
        marked_ = true;
      }
      if (sym_.error == 0 && sym_.NDXKOD < 0) return -1;
      if (t_.traceLevel > 3) {
        char v[40];
        std::snprintf(v, sizeof v, "%.8g", sym_.VAL);
        LPRINT(t_, t_.currentOutput,
               " BACK FROM GETSYM: SYM INDEX, DVAL, KWRK200B, NERR= " +
                   std::to_string(sym_.NDXKOD) + " " + v + " " + std::string(sym_.KNAME, 8) + " " +
                   std::to_string(sym_.error));
      }
      if (sym_.error != 0) {
        t_.MODPTR = noted;
        fail(35 + sym_.error);
      }
      if (sym_.NDXKOD <= 0) fail(1);
      // The old state is kept because state_ is overwritten next, and the handling of names and
      // numbers depends on whether they came first in a row.
      const int32_t before = state_;
      const int32_t tok = g.tokens[first + sym_.NDXKOD - 1];
      state_ = g.next[first + sym_.NDXKOD - 1];
      if (t_.traceLevel > 1)
        LPRINT(t_, t_.currentOutput, " NEXT COMPILER STATE=" + std::to_string(state_));
      // The range test relies on the five declaration words having consecutive token numbers, 17
      // to 21.
      if (tok >= rInt && tok <= rSlb) {
        int32_t error = 0;
        GETBLANK(t_, 0, error);
        if (error != 0) fail(35 + error);
      }
      switch (state_) {
        case 1:
        case 5:
          break;
        case 2:
          relation_ = (tok == rMax || tok == rMaximize) ? 2 : -2;
          coef_ = 1.0;
          break;
        case 3:
          term(before);
          break;
        case 4:
          word(kEndrow);
          word(relation_);
          return 0;
        case 6:
          // The objective has already put 2 or -2 here, and a first relation 1, 0 or -1, so both a
          // relation in the objective and a second one in a row end in error 12.
          if (relation_ != -16) fail(12);
          relation_ = tok == rEq ? 0 : (tok == rLe || tok == rLt) ? 1 : -1;
          coef_ = 1.0;
          afterRelation_ = true;
          break;
        case 8:
          if (tok == rMinus) coef_ = -1.0;
          break;
        case 9: {
          // A number behind the relation completes the row. State 7 is set by hand, so that the
          // next call begins a new row or END.
          if (afterRelation_) {
            rhs();
            state_ = 7;
            return 0;
          }
          int32_t whole = 0;
          const bool rowStart = before == 1 || before == 2 || before == 4 || before == 7;
          // A whole number with a parenthesis behind it, as in 3) X + Y, is a row label too. It is
          // skipped without entering a row name, and state 1 lets the terms follow.
          if (rowStart && DOUBLETOINT(sym_.VAL, whole) && closeFollows()) {
            state_ = 1;
            break;
          }
          coef_ = coef_ == -1.0 ? -sym_.VAL : sym_.VAL;
          break;
        }
        case 7:
          rhs();
          return 0;
        case 10:
        case 15:
          if (tok == rMinus) coef_ = -coef_;
          break;
        case 11: {
          // The raw rest of the line, blanks included, at most 200 characters.
          char title[kFileLineMax];
          int32_t len = 0;
          int32_t p = t_.BUFFPTR;
          while (p < t_.KLEN && t_.KTEXT[p] != 0 && len < kFileLineMax) title[len++] = t_.KTEXT[p++];
          if (len == kFileLineMax && p < t_.KLEN && t_.KTEXT[p] != 0) ++p;
          t_.BUFFPTR = p;
          int32_t error = 0;
          SAVET(t_, title, len, error);
          if (error != 0) fail(41);
          break;
        }
        case 12:
          declaration_ = tok;
          declared_ = 0;
          coef_ = 1.0;
          break;
        case 13: {
          int32_t kind = 0, v = 0;
          FNDNMM(t_, sym_.KNAME, kind, v);
          if (kind != 5) fail(1);
          word(kPushv);
          word(v);
          // SUB and SLB need their number before any bound can be written, so the loop goes on
          // with the variable kept in declared_; the other declarations are complete with the
          // name.
          if (declaration_ == rSub || declaration_ == rSlb) {
            declared_ = v;
            break;
          }
          if (declaration_ == 0) fail(1);
          word(declaration_ == rInt ? kBin : declaration_ == rGin ? kGin : kFree);
          word(kEndrow);
          word(3);
          return 0;
        }
        case 14: {
          const double v = coef_ < 0 ? -sym_.VAL : sym_.VAL;
          if ((declaration_ == rSub || declaration_ == rSlb) && declared_ > 0) {
            word(kPushn);
            real(v);
            word(declaration_ == rSub ? kSubnd : kSlbnd);
            word(kEndrow);
            word(3);
            return 0;
          }
          if (declaration_ == rFree) return 0;
          if (declaration_ != rInt && declaration_ != rGin) fail(1);
          int32_t count = 0;
          // INT or GIN with a number n declares the first n scalar variables: INT 3 covers
          // variables 1, 2 and 3. The number must be whole and between 1 and the count of scalars
          // known so far.
          if (!DOUBLETOINT(v, count) || count < 1 || count > t_.scalarVarCount) fail(1);
          if (m_.codeCapacity - m_.NUMINS < 4 * count) {
            if (!growCode(t_, 2 * (m_.codeCapacity + 4 * count) - m_.NUMINS)) fail(41);
          }
          for (int32_t k = 1; k <= count; ++k) {
            word(kPushv);
            word(k);
            word(declaration_ == rInt ? kBin : kGin);
            word(kEndrow);
            word(3);
          }
          return 0;
        }
        default:
          throw InternalError("COMPILER STATE");
      }
    }
  } catch (const Failure &f) {
    return f.code;
  }
}

}  // namespace

// The caller passes the same state to successive calls. On return errorPos is the start of the
// last symbol read, and error is 0, -1 when GETSYM gave a negative index without an error, or the
// error number.
void CMPEXPQRV(TlvContext &t, int32_t &state, int32_t &errorPos, int32_t &error) {
  RowCompiler c(t, state);
  error = c.run(errorPos);
}

}  // namespace telvar
