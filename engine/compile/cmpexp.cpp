// The statement compiler of the modeling language (CMPEXPTLV): one call per
// top-level statement, driven by the grammar table, one lexer call per token
// and one action per state, writing postfix model code through the operator
// stack. Expressions, subscripts, set loops and functions are compiled here.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "compile/cmpsec.h"
#include "compile/compiler.h"
#include "data/sets.h"

namespace telvar {
namespace {

// Codes of model code.
enum Code : int32_t {
  kLinemark = -16, kNopClose = -15, kWarn = -12, kBin = -11, kFree = -10, kBnd = -8,
  kRowname = -7, kGin = -6, kBegcnd = -5, kEndcnd = -4, kBegfor = -3, kEndfor = -2,
  kBegrow = -1, kEndrow = 0, kPushn = 1, kPushv = 2, kPushs = 3, kPushx = 4, kPushz = 5,
  kSetup = 6, kGetnext = 7, kGoto = 8, kIfgoto = 9, kPopset = 10, kPushInf = 11,
  kPushAtx = 12, kPushStr = 13, kWritefor = 14, kPushsetn = 15, kPushsr = 16, kSolve = 17,
  kNegate = 21, kNot = 22, kAdd = 31, kSub = 32, kMul = 33, kCmpeq = 36, kAnd = 42,
  kMaxOp = 44, kMinOp = 45, kIn = 79, kIndex = 95, kPicture = 151, kSmpi = 152, kGen = 153
};

// Token numbers used by the actions.
enum Tok : int32_t {
  tNumber = 1, tName = 2, tUnaryMinus = 3, tNot = 4, tPlus = 5, tMinus = 6, tMaxEq = 18,
  tMinEq = 19, tEnd = 20, tSemi = 21, tLe = 22, tLt = 23, tEq = 24, tGe = 25, tGt = 26,
  tClose = 27, tSize = 34, tFor = 35, tSum = 36, tMax = 37, tMin = 38, tProd = 39,
  tWritefor = 40, tParen = 41, tUser = 69, tIn = 70, tDual = 76, tWrite = 85, tRim = 86,
  tNonz = 87, tType = 88, tClass = 89, tIfc = 90, tSet = 91, tStop = 92, tOkbox = 93,
  tPause = 94, tDivert = 95, tRelease = 96, tApiset = 97, tNormsinv = 98, tGinF = 99,
  tBnd = 100, tBinF = 101, tFreeF = 102, tWarn = 103, tIndex = 110, tQuoted = 122,
  tCalc = 125, tEndcalc = 126, tSolve = 128, tGenF = 129, tPic = 130, tSmpi = 131,
  tElse = 132, tSubmodel = 133, tEndsubmodel = 134, tWhile = 135, tBreak = 136, tTitle = 120
};

constexpr int32_t kStackLimit = 37;
constexpr int32_t kMaxLoops = 31;
constexpr int32_t kMaxIfc = 63;
constexpr int32_t kVariadic = -1;

// Arguments of the functions, tokens 41 .. 104 (-1 variadic).
int32_t arity(int32_t token) {
  static const int32_t kArity[64] = {
      1, 1, 1, 1, 1, 1, 1, 2, 2, 1,   // 41 ( .. 50 @PSN(
      1, 3, 2, 2, 2, 2, 3, 2, 2, 3,   // 51 @PSL( .. 60 @PFD(
      1, 1, 1, 4, 2, -1, -1, 1, -1, 0,// 61 @LGM( .. 70 @IN( (set + dimension)
      3, 1, 2, 1, 2, 1, 0, 1, 1, 2,   // 71 @IF( .. 80 @FORMAT(
      1, 1, 0, 1, -1, 1, 1, 1, 1, 1,  // 81 @STRLEN( .. 90 @IFC(
      -1, -1, -1, -1, -1, 1, -1, 1, 1, 3,  // 91 @SET( .. 100 @BND(
      1, 1, 2, 0};                    // 101 @BIN( .. 104 @IMPORT(
  return (token >= 41 && token <= 104) ? kArity[token - 41] : 1;
}

int32_t precedence(int32_t token) {
  if (token == tUnaryMinus || token == tNot) return 12;
  if (token == 5 || token == 6) return 6;
  if (token == 7 || token == 8) return 8;
  if (token == 9) return 10;
  if (token >= 10 && token <= 15) return 4;
  return 2;  // #AND#, #OR#
}

int32_t operatorCode(int32_t token) {
  if (token == tUnaryMinus) return kNegate;
  if (token == tNot) return kNot;
  return 31 + token - 5;
}

struct Entry {
  int32_t token = 0;
  int32_t kind = 0;   // 0 operator or construct, 1 set, 2 attribute, 3 row reference
  int32_t count = 0;  // the lower entry of a construct: its remaining count
  int32_t extra = 0;  // set, attribute or row of a reference; loop or if record
  bool construct = false;
};

struct Loop {
  int32_t set = 0;
  int32_t getnext = 0;   // position of the GETNEXT code word (0 for @WHILE()
  int32_t begcnd = 0;    // @WHILE(: position of its BEGCND word
  int32_t condJump = 0;  // operand position of the condition's IFGOTO
  int32_t depth = 0;
  int32_t indexCount = 0;
  int32_t expected = 0;  // index names the set takes
  bool conditioned = false;
  bool headOpen = true;
  bool isWhile = false;
  std::vector<int32_t> breaks;
};

struct Ifc {
  int32_t part = 1;
  int32_t jump = 0;
  int32_t depth = 0;
};

struct Failure {
  int32_t code;
};

class StatementCompiler {
 public:
  StatementCompiler(TlvContext &t, int32_t &state, int32_t &inCalc, int32_t &inSubmodel)
      : t_(t), m_(t.model), state_(state), inCalc_(inCalc), inSubmodel_(inSubmodel), sec_(t) {}

  // 0, or the error number.
  int32_t run(int32_t &errorPos);

 private:
  TlvContext &t_;
  ModelStore &m_;
  int32_t &state_;
  int32_t &inCalc_;
  int32_t &inSubmodel_;
  std::vector<Entry> stack_;
  std::vector<Loop> loops_;
  std::vector<Ifc> ifcs_;
  int32_t depth_ = 0;
  int32_t sense_ = -16;
  bool begun_ = false;
  bool output_ = false;
  bool justOpened_ = false;
  bool submodelCommand_ = false;  // @SOLVE(, @GEN(, @PIC(: no row of their own
  bool awaitingSubscript_ = false;
  int32_t lastOp_ = 0;
  int32_t lastStart_ = 0;
  int32_t countWord_ = 0;  // operand position of a submodel-list count
  int32_t listCount_ = 0;
  SymResult sym_;
  SectionCompiler sec_;

  [[noreturn]] void fail(int32_t code) { throw Failure{code}; }
  void op(int32_t code) {
    if (!emit(t_, code)) fail(41);
    lastOp_ = code;
  }
  void word(int32_t w) {
    if (!emit(t_, w)) fail(41);
  }
  void real(double v) {
    if (!emitDouble(t_, v)) fail(41);
  }
  // A line mark is no instruction: the command functions' check of the last
  // instruction looks past it.
  void linemark(int32_t line) {
    word(kLinemark);
    word(line);
    m_.markedLine = line;
  }
  int32_t here() const { return m_.NUMINS; }
  // Whether a submodel list is open: its count word is still unset.
  bool inSubmodelList() const { return countWord_ != 0 && codeWord(t_, countWord_) == -1; }

  // ---- the operator stack ----
  void pushOperator(int32_t token) { stack_.push_back(Entry{token, 0, 0, 0, false}); }
  void pushConstruct(int32_t token, int32_t kind, int32_t count, int32_t extra) {
    stack_.push_back(Entry{0, 0, count, 0, false});
    stack_.push_back(Entry{token, kind, 0, extra, true});
  }
  static bool isOperator(const Entry &e) { return !e.construct && e.kind == 0 && e.token < 35 && e.token > 0; }
  // Writes pending operators down to the innermost construct.
  void popOperators() {
    while (!stack_.empty() && isOperator(stack_.back())) {
      op(operatorCode(stack_.back().token));
      stack_.pop_back();
    }
  }
  // Index of the innermost construct's upper entry, -1 when none.
  int32_t innermost() const {
    for (int32_t i = static_cast<int32_t>(stack_.size()) - 1; i >= 0; --i)
      if (stack_[static_cast<std::size_t>(i)].construct) return i;
    return -1;
  }
  bool isLoopToken(int32_t tok) const { return tok >= tFor && tok <= tWritefor; }
  // A construct whose body is a list of statements, in its body.
  bool isContainerBody(int32_t i) const {
    if (i < 0) return false;
    const Entry &e = stack_[static_cast<std::size_t>(i)];
    if (e.extra < 0) return false;
    const std::size_t x = static_cast<std::size_t>(e.extra);
    if ((e.token == tFor || e.token == tWhile) && x >= loops_.size()) return false;
    if (e.token == tIfc && x >= ifcs_.size()) return false;
    if (e.token == tFor) return !loops_[static_cast<std::size_t>(e.extra)].headOpen;
    if (e.token == tWhile) return loops_[static_cast<std::size_t>(e.extra)].condJump != 0;
    if (e.token == tIfc) return ifcs_[static_cast<std::size_t>(e.extra)].part >= 2;
    return false;
  }
  // Inside the condition of @IFC( or @WHILE(, or the head of a loop:
  // no token there begins a row.
  bool inConditionHead() const {
    const int32_t i = innermost();
    if (i < 0) return false;
    const Entry &e = stack_[static_cast<std::size_t>(i)];
    if (e.token == tFor) {
      if (e.extra < 0) return true;
      const std::size_t x = static_cast<std::size_t>(e.extra);
      return x >= loops_.size() || loops_[x].headOpen;
    }
    return (e.token == tWhile || e.token == tIfc) && !isContainerBody(i);
  }
  // The bracket depth a statement ends at: that of the innermost
  // container's body, 0 outside every container.
  int32_t containerDepth() const {
    for (int32_t i = static_cast<int32_t>(stack_.size()) - 1; i >= 0; --i)
      if (stack_[static_cast<std::size_t>(i)].construct && isContainerBody(i)) return bodyDepth(i);
    return 0;
  }
  int32_t bodyDepth(int32_t i) const {
    const Entry &e = stack_[static_cast<std::size_t>(i)];
    if (e.token == tIfc) return ifcs_[static_cast<std::size_t>(e.extra)].depth;
    return loops_[static_cast<std::size_t>(e.extra)].depth;
  }

  // ---- names ----
  int32_t setDim(int32_t s) {
    if (m_.setCompStart == 0) return 1;
    IntBlock st(t_.work, t_.blocks, m_.setCompStart);
    return std::max(1, st.get(s + 1) - st.get(s));
  }
  std::string nameText() const {
    return std::string(sym_.KNAME, static_cast<std::size_t>(sym_.NBYTES));
  }
  void pushInnerIndices(int32_t n) {
    for (int32_t k = t_.indexNameCount - n + 1; k <= t_.indexNameCount; ++k) {
      op(kPushx);
      word(k);
    }
  }
  // One word per index of the open loops: a loop's set, or the parent sets
  // of a set whose members are lists of parent members.
  void loopSets() {
    for (const Loop &l : loops_) {
      if (l.isWhile) continue;
      IntBlock comp(t_.work, t_.blocks, m_.setCompStart);
      const int32_t first = comp.get(l.set), d = comp.get(l.set + 1) - first;
      if (d <= 0) {
        word(l.set);
        continue;
      }
      for (int32_t k = 0; k < d; ++k) word(IntBlock(t_.work, t_.blocks, m_.setCompList).get(first + k));
    }
  }
  bool nextIs(char c) {
    int32_t p = t_.BUFFPTR;
    const int32_t line = t_.lexLine;
    const char d = GETKX2(t_, ' ', t_.KTEXT, p, t_.KLEN);
    t_.lexLine = line;
    return d == c;
  }

  // ---- statement ends ----
  void finishStatement();
  void endOfStatement();
  void closeConstruct();
  void closeLoop(const Entry &e, int32_t args);
  void loopHeadClose(Loop &l);
  void addIndex(const char *name);

  // ---- actions ----
  bool act(int32_t tok);
  // One per state of the grammar (or group of states); act dispatches.
  bool statementEnd();
  void prefixOperator(int32_t tok);
  void binaryOperator(int32_t tok);
  void objectiveSense(int32_t tok);
  void relation(int32_t tok);
  void openFunction(int32_t s, int32_t tok);
  void openSetLoop(int32_t tok);
  void openFor();
  void loopIndex();
  void checkLoopIndices();
  void beginLoopCondition();
  void closeHead();
  void endModel();
  void openSubscript();
  void argumentSeparator();
  void dropRowStart();
  void rowName();
  void sizeOfSet();
  void componentMember();
  void openIn();
  void title();
  void openIndex();
  void parentMember(int32_t tok);
  void beginCalc();
  void endCalc();
  void submodelCommand(int32_t tok);
  void submodelListName();
  void closeSubmodelList(int32_t s);
  void elseBranch();
  void beginSubmodel();
  void submodelName();
  void endSubmodel();
  void openWhile();
  void smpiCommand();
  void quotedArgument();
  void quotedText();
  void breakLoop();
  void openIfc();
  bool section(int32_t s, int32_t tok);
  void operand(int32_t tok);
  void nameOperand();
  void readLoopSet();
  void indexAction(int32_t tok);
  int32_t readSetName();
};

void StatementCompiler::addIndex(const char *name) {
  if (t_.indexNameCount >= t_.openIndexLimit || t_.indexNameCount >= 48) fail(7);
  const int32_t k = ++t_.indexNameCount;
  std::memcpy(t_.indexNames[k - 1], name, kNameLength);
  int32_t earlier = 0;
  if (name[0] != '!') {
    NDXFN2(name, &t_.indexNames[0][0], kNameLength, k - 1, earlier);
    if (earlier > k - 1) earlier = 0;
  }
  t_.indexEarlier[k] = earlier;
}

void StatementCompiler::loopHeadClose(Loop &l) {
  std::vector<std::pair<int32_t, int32_t>> repeats;
  for (int32_t k = t_.indexNameCount - l.indexCount + 1; k <= t_.indexNameCount; ++k)
    if (t_.indexEarlier[k] > 0) repeats.push_back({t_.indexEarlier[k], k});
  if (l.conditioned || !repeats.empty()) {
    if (!l.conditioned) op(kBegcnd);
    bool first = !l.conditioned;
    for (const auto &r : repeats) {
      op(kPushx);
      word(r.first);
      op(kPushx);
      word(r.second);
      op(kCmpeq);
      if (!first) op(kAnd);
      first = false;
    }
    op(kEndcnd);
    op(kIfgoto);
    word(l.getnext - (here() + 1));
  }
  l.conditioned = false;
  l.headOpen = false;
}

void StatementCompiler::closeLoop(const Entry &e, int32_t args) {
  Loop &l = loops_.back();
  if (l.conditioned) fail(34);
  const int32_t tok = e.token;
  if (tok == tSum) op(kAdd);
  else if (tok == tMax) op(kMaxOp);
  else if (tok == tMin) op(kMinOp);
  else if (tok == tProd) op(kMul);
  else if (tok == tWritefor) {
    op(kWritefor);
    word(args);
  }
  if (tok != tFor && tok != tWritefor && !l.breaks.empty()) fail(250);
  op(kGoto);
  word(l.getnext - (here() + 1));
  const int32_t popset = here() + 1;
  setCodeWord(t_, l.getnext + 1, popset - (l.getnext + 1));
  op(10);  // POPSET
  for (int32_t b : l.breaks) setCodeWord(t_, b, popset - b);
  if (tok == tFor) op(kEndfor);
  else if (tok == tSum || tok == tProd) {
    op(kNopClose);
    word(41);
  } else if (tok == tMax || tok == tMin) {
    op(kNopClose);
    word(66);
  }
  t_.indexNameCount -= l.indexCount;
  loops_.pop_back();
}

// Ends the inner statement of a container at ";" or its ")".
void StatementCompiler::finishStatement() {
  popOperators();
  if (!begun_) return;
  if (sense_ == -16 && !output_ && !submodelCommand_) fail(5);
  if (sense_ == 1 || sense_ == 0 || sense_ == -1) op(kSub);
  if (sense_ == 4) {
    static const int32_t kCommands[] = {100, 152, 151, 153, 105, 103, 106, 101, 104};
    bool ok = false;
    for (int32_t c : kCommands) ok = ok || lastOp_ == c;
    if (!ok) fail(245);
  }
  if (sense_ != -16 && !output_) {
    op(kEndrow);
    word(sense_);
  }
  sense_ = -16;
  begun_ = false;
  output_ = false;
  submodelCommand_ = false;
}

void StatementCompiler::endOfStatement() {
  popOperators();
  if (depth_ != containerDepth()) fail(2);
  for (const Loop &l : loops_)
    if (l.conditioned) fail(1);
  finishStatement();
  if (innermost() >= 0 && !isContainerBody(innermost())) fail(1);
  if (stack_.empty() && loops_.empty() && ifcs_.empty()) {
    if (depth_ != 0) fail(2);
  }
}

void StatementCompiler::closeConstruct() {
  if (--depth_ < 0) fail(197);
  const int32_t top = innermost();
  if (top >= 0 && isContainerBody(top)) finishStatement();
  popOperators();
  const int32_t i = innermost();
  if (i < 0) fail(197);
  const Entry e = stack_[static_cast<std::size_t>(i)];
  const int32_t count = stack_[static_cast<std::size_t>(i) - 1].count;
  const int32_t tok = e.token;
  if (tok == tIndex && count != 1) fail(9);
  const bool fixed = e.kind != 0 || (tok >= 41 && tok <= 104 && arity(tok) != kVariadic) ||
                     tok == tParen || tok == tIndex;
  if (fixed && count >= 2) fail(13);
  if (fixed && count == 1 && justOpened_ && e.kind == 0 && arity(tok) == 1) fail(13);
  // An empty list directly after the function token has no argument.
  const int32_t args = justOpened_ ? 0 : (count < 0 ? -count : 0);
  justOpened_ = false;
  switch (e.kind) {
    case 2:
      op(kEndcnd);
      op(kPushs);
      word(e.extra);
      word(e.count);
      break;
    case 1:
      op(kEndcnd);
      op(kPushsetn);
      word(e.extra);
      break;
    case 3: {
      op(kEndcnd);
      op(kPushsr);
      word(e.extra);
      const int32_t d = IntBlock(t_.work, t_.blocks, m_.rowNameDims).get(e.extra);
      word(d);
      for (int32_t k = 0; k < d; ++k) word(0);
      break;
    }
    default:
      if (tok == tParen) {
        op(kNopClose);
        word(41);
      } else if (isLoopToken(tok)) {
        closeLoop(e, args);
        if (tok == tFor) {
          sense_ = -16;
          begun_ = false;
        }
      } else if (tok == tIfc) {
        Ifc &f = ifcs_.back();
        if (f.part == 1) fail(1);
        setCodeWord(t_, f.jump, here() + 1 - f.jump);
        ifcs_.pop_back();
        sense_ = -16;
        begun_ = false;
      } else if (tok == tWhile) {
        Loop &l = loops_.back();
        if (l.condJump == 0) fail(34);
        op(kGoto);
        word(l.begcnd - (here() + 1));
        const int32_t after = here() + 1;
        setCodeWord(t_, l.condJump, after - l.condJump);
        for (int32_t b : l.breaks) setCodeWord(t_, b, after - b);
        loops_.pop_back();
        sense_ = -16;
        begun_ = false;
      } else if (tok == tSize) {
        // Evaluated at once; nothing is left to write.
      } else if (tok == tIn) {
        op(kEndcnd);
        op(kIn);
        word(e.extra);
      } else if (tok == tIndex) {
        op(kEndcnd);
        op(kIndex);
        word(e.extra);
      } else if (tok >= tGinF && tok <= tWarn) {
        if (sense_ != -16 && sense_ != 3) fail(12);
        sense_ = 3;
        static const int32_t kDomain[] = {kGin, kBnd, kBin, kFree, kWarn};
        op(kDomain[tok - tGinF]);
      } else {
        op(tok + 9);
        switch (tok) {
          case tStop: case tOkbox: case tWrite: case 66: case 67:
            word(args);
            break;
          case tUser:
            word(args);
            ++m_.userCallCount;
            break;
          case tSet:
            if (args < 1 || args > 2) fail(245);
            word(args);
            break;
          case tApiset:
            if (args != 1 && args != 3) fail(245);
            word(args);
            break;
          case tDivert:
          case tPause:
            if (tok == tDivert && args > 2) fail(245);
            word(args);
            break;
          default: break;
        }
      }
  }
  stack_.resize(static_cast<std::size_t>(i) - 1);
}

// The set and data sections: the checks that need the statement
// compiler's own state, then the section's action.
bool StatementCompiler::section(int32_t s, int32_t tok) {
  switch (s) {
    case 25:
      if (depth_ != 0) fail(2);
      if (!stack_.empty() || !loops_.empty() || !ifcs_.empty() || inSubmodel_ != 0 || inCalc_ != 0)
        fail(1);
      break;
    case 35:
      if (depth_ != 0) fail(2);
      if (!stack_.empty()) fail(1);
      if (inSubmodel_ != 0) fail(68);
      break;
    case 55:
      if (!stack_.empty() || !loops_.empty() || !ifcs_.empty()) fail(1);
      break;
    case 63:
      output_ = true;
      break;
    default:
      break;
  }
  bool more = true;
  if (const int32_t e = sec_.act(s, tok, sym_, state_, more); e != 0) fail(e);
  if (s == 67 || s == 79) output_ = false;
  return more;
}

int32_t StatementCompiler::readSetName() {
  static const int32_t kName[] = {tName};
  SymResult r;
  GETSYM(t_, modelTokens(), kName, 1, tEnd, r);
  if (r.error != 0) fail(35 + r.error);
  if (r.NDXKOD != 1) return 0;
  int32_t kind = 0, index = 0;
  FNDNMM(t_, r.KNAME, kind, index);
  return kind == 1 ? index : 0;
}

void StatementCompiler::readLoopSet() {
  int32_t kind = 0, s = 0;
  FNDNMM(t_, sym_.KNAME, kind, s);
  if (kind != 1) fail(14);
  if (static_cast<int32_t>(loops_.size()) >= kMaxLoops) fail(8);
  const int32_t i = innermost();
  Loop l;
  l.set = s;
  l.depth = depth_;
  l.expected = setDim(s);
  op(kSetup);
  word(s);
  op(kGetnext);
  l.getnext = here();
  word(-1);
  linemark(t_.lexLine);
  stack_[static_cast<std::size_t>(i)].extra = static_cast<int32_t>(loops_.size());
  loops_.push_back(l);
  if (!nextIs('(')) {
    char anon[kNameLength];
    std::memset(anon, ' ', sizeof anon);
    anon[0] = t_.commentChar;
    for (int32_t k = 0; k < loops_.back().expected; ++k) addIndex(anon);
    loops_.back().indexCount = loops_.back().expected;
  }
}

void StatementCompiler::nameOperand() {
  int32_t kind = 0, n = 0;
  FNDNMM(t_, sym_.KNAME, kind, n);
  if (kind == 0 && t_.opt.USEPNM >= 1 && m_.memberNameCount > 0 && m_.memberNames != 0) {
    // A member name of a primitive set stands for its number in that set.
    int32_t member = 0;
    FIND_NAME_HASH(t_, m_.memberNames, sym_.KNAME, sym_.NBYTES, m_.memberNameHash,
                   m_.memberNameHashSize, member);
    for (int32_t s = 1; member > 0 && s <= m_.setCount; ++s) {
      IntBlock comp(t_.work, t_.blocks, m_.setCompStart);
      if (comp.get(s + 1) != comp.get(s)) continue;
      const int32_t first = IntBlock(t_.work, t_.blocks, m_.setMemberStart).get(s);
      const int32_t cnt = IntBlock(t_.work, t_.blocks, m_.setMemberCount).get(s);
      if (member >= first && member < first + cnt) {
        op(kPushn);
        real(double(member - first + 1));
        return;
      }
    }
  }
  if (kind == 0) {
    if (addScalarVariable(t_, sym_.KNAME, sym_.NBYTES, n) != 0) fail(41);
    kind = 5;
  }
  switch (kind) {
    case 5:
      op(kPushv);
      word(n);
      return;
    case 3:
      op(kPushx);
      word(n);
      return;
    case 1: {
      if (!output_) fail(10);
      const int32_t d = setDim(n);
      if (nextIs('(')) {
        pushConstruct(0, 1, d, n);
        stack_.back().extra = n;
        awaitingSubscript_ = true;
        return;
      }
      op(kBegcnd);
      pushInnerIndices(d);
      op(kEndcnd);
      op(kPushsetn);
      word(n);
      return;
    }
    case 2: {
      if (inCalc_ == 0 && !output_) fail(18);
      const int32_t d = IntBlock(t_.work, t_.blocks, m_.rowNameDims).get(n);
      if (d == 0) {
        op(kPushsr);
        word(n);
        word(0);
        return;
      }
      if (nextIs('(')) {
        pushConstruct(0, 3, d, n);
        awaitingSubscript_ = true;
        return;
      }
      op(kBegcnd);
      pushInnerIndices(d);
      op(kEndcnd);
      op(kPushsr);
      word(n);
      word(d);
      loopSets();
      return;
    }
    case 4: {
      // The attribute's set is the one whose attribute range holds it.
      int32_t set = 0;
      for (int32_t s = 1; s <= m_.setCount && set == 0; ++s) {
        IntBlock a(t_.work, t_.blocks, m_.setAttrStart);
        if (n >= a.get(s) && n < a.get(s + 1)) set = s;
      }
      const int32_t ordinal = set > 0 ? n - IntBlock(t_.work, t_.blocks, m_.setAttrStart).get(set) + 1 : n;
      const int32_t d = set > 0 ? setDim(set) : 1;
      if (nextIs('(')) {
        pushConstruct(0, 2, d, ordinal);
        stack_.back().extra = ordinal;
        stack_[stack_.size() - 1].count = set;  // the upper entry keeps the set
        awaitingSubscript_ = true;
        return;
      }
      if (loops_.empty()) fail(11);
      op(kBegcnd);
      pushInnerIndices(d);
      op(kEndcnd);
      op(kPushs);
      word(ordinal);
      word(set);
      return;
    }
    case 6:
      fail(237);
    default:
      throw InternalError("INVALID NAME TYPE");
  }
}

void StatementCompiler::operand(int32_t tok) {
  if (tok == tNumber) {
    op(kPushn);
    real(sym_.VAL);
  } else if (tok == tQuoted) {
    if (inCalc_ == 0 && !output_) fail(203);
    op(kPushStr);
    if (!emitText(t_, sym_.text, sym_.textLength)) fail(41);
  } else {
    nameOperand();
  }
}

void StatementCompiler::indexAction(int32_t tok) {
  // State 81: the first name or number of @INDEX(.
  int32_t kind = 0, n = 0;
  if (tok == tName) FNDNMM(t_, sym_.KNAME, kind, n);
  if (kind == 1) {
    const int32_t i = innermost();
    stack_[static_cast<std::size_t>(i)].extra = n;
    stack_[static_cast<std::size_t>(i) - 1].count = setDim(n) + 1;
    return;
  }
  // The member-only form: a member of some primitive set, ")" next. The
  // executor reads the operand as the set that holds the member.
  if (tok != tName || m_.memberNameCount <= 0 || m_.memberNames == 0) fail(9);
  int32_t member = 0;
  FIND_NAME_HASH(t_, m_.memberNames, sym_.KNAME, sym_.NBYTES, m_.memberNameHash,
                 m_.memberNameHashSize, member);
  if (member <= 0 || !nextIs(')')) fail(9);
  int32_t holder = 0, number = 0;
  for (int32_t s = 1; s <= m_.setCount && holder == 0; ++s) {
    if (setDim(s) != 1 || IntBlock(t_.work, t_.blocks, m_.setCompStart).get(s + 1) !=
                              IntBlock(t_.work, t_.blocks, m_.setCompStart).get(s))
      continue;
    const int32_t first = IntBlock(t_.work, t_.blocks, m_.setMemberStart).get(s);
    const int32_t cnt = IntBlock(t_.work, t_.blocks, m_.setMemberCount).get(s);
    if (member >= first && member < first + cnt) {
      holder = s;
      number = member - first + 1;
    }
  }
  if (holder == 0) fail(9);
  op(kPushn);
  real(double(number));
  const int32_t i = innermost();
  stack_[static_cast<std::size_t>(i)].extra = holder;
  stack_[static_cast<std::size_t>(i) - 1].count = 1;
}

// ---- the actions of the grammar's states ----

// State 1, a statement's end: an open membership condition or output
// statement of a section ends here; otherwise the call goes on while a
// construct is still open.
bool StatementCompiler::statementEnd() {
  endOfStatement();
  if (sec_.inCondition() || sec_.inOutput()) {
    if (sec_.inCondition()) {
      if (const int32_t e = sec_.finishCondition(); e != 0) fail(e);
      state_ = 44;
    } else {
      if (const int32_t e = sec_.finishOutput(); e != 0) fail(e);
      output_ = false;
      state_ = 67;
    }
    return true;
  }
  return !(stack_.empty() && loops_.empty() && ifcs_.empty());
}

// State 2: a unary minus or #NOT# waits on the operator stack.
void StatementCompiler::prefixOperator(int32_t tok) {
  if (tok == tMinus) pushOperator(tUnaryMinus);
  else if (tok == tNot) pushOperator(tNot);
}

// State 4: a binary operator writes the pending operators of higher or equal
// precedence, then waits on the stack.
void StatementCompiler::binaryOperator(int32_t tok) {
  while (!stack_.empty() && isOperator(stack_.back()) &&
         precedence(stack_.back().token) >= precedence(tok)) {
    op(operatorCode(stack_.back().token));
    stack_.pop_back();
  }
  pushOperator(tok);
}

// State 5: MAX= or MIN= makes the statement the objective.
void StatementCompiler::objectiveSense(int32_t tok) {
  if (inCalc_ != 0) fail(215);
  if (sense_ != -16) fail(12);
  sense_ = tok == tMaxEq ? 2 : -2;
}

// State 6: the relation of a constraint; the left side's operators are
// written.
void StatementCompiler::relation(int32_t tok) {
  if (sense_ != -16) fail(12);
  sense_ = (tok == tLe || tok == tLt) ? 1 : tok == tEq ? 0 : -1;
  if (inCalc_ != 0 && sense_ != 0) fail(215);
  if (output_) fail(199);
  popOperators();
}

// States 7, 61, 114 and 116: a function or a parenthesis opens (114 and 116
// the CALC statements that stand for a whole statement); @WRITE and @OKBOX
// make the statement an output, @WARN reads its message text at once.
void StatementCompiler::openFunction(int32_t s, int32_t tok) {
  if (tok == tRim || tok == tNonz || tok == tType || tok == tClass) fail(1);
  if (s == 114 || s == 116) {
    if (inCalc_ == 0) fail(243);
    if (sense_ != -16) fail(1);
    sense_ = 4;
  }
  if (tok == tWrite && sec_.active() && output_ && !sec_.inOutput()) {
    sec_.beginOutputCode();
    linemark(t_.lexLine);
  }
  if (tok == tWrite || tok == tOkbox) output_ = true;
  pushConstruct(tok, 0, tok == tParen ? 1 : arity(tok), 0);
  ++depth_;
  justOpened_ = true;
  if (tok == tWarn) {
    char text[kFileLineMax + 1];
    int32_t n = 0;
    GETMST(t_, text, n);
    op(kPushStr);
    if (!emitText(t_, text, n)) fail(41);
    justOpened_ = false;
  }
}

// State 8: a set-looping function opens (@SUM, @MAX, @MIN, @PROD,
// @WRITEFOR, ...); the reductions push their starting value.
void StatementCompiler::openSetLoop(int32_t tok) {
  if (tok == tWritefor) {
    if (inCalc_ == 0 && !output_) fail(198);
    if (sec_.active() && !sec_.inOutput()) {
      sec_.beginOutputCode();
      linemark(t_.lexLine);
    }
    output_ = true;
  }
  if (tok == tSum) {
    op(kPushz);
    word(1);
  } else if (tok == tMax) {
    op(kPushInf);
    op(kNegate);
  } else if (tok == tMin) {
    op(kPushInf);
  } else if (tok == tProd) {
    op(kPushn);
    real(1.0);
  }
  pushConstruct(tok, 0, tok == tWritefor ? -1 : 1, -1);
  ++depth_;
}

// State 19: @FOR( opens; outside CALC it may not stand inside another
// construct than @FOR or after an operator.
void StatementCompiler::openFor() {
  op(kBegfor);
  if (inCalc_ == 0) {
    for (const Entry &e : stack_)
      if ((e.construct && e.token != tFor) || isOperator(e)) fail(40);
  }
  pushConstruct(tFor, 0, 1, -1);  // the loop record comes with the set
  ++depth_;
}

// State 11: one index name of the loop's set.
void StatementCompiler::loopIndex() {
  Loop &l = loops_.back();
  if (l.indexCount >= l.expected) fail(16);
  addIndex(sym_.KNAME);
  ++l.indexCount;
}

// State 13: the loop names as many indices as its set has components.
void StatementCompiler::checkLoopIndices() {
  if (loops_.back().indexCount != loops_.back().expected) fail(16);
}

// State 20: the loop's condition begins.
void StatementCompiler::beginLoopCondition() {
  op(kBegcnd);
  loops_.back().conditioned = true;
}

// State 14, the ':' that ends a head: a section's membership condition, a
// loop's head, the condition of @IFC( or of @WHILE(.
void StatementCompiler::closeHead() {
  popOperators();
  if (sec_.inCondition() && innermost() < 0) {
    // The attribute list follows the membership condition.
    if (depth_ != 0) fail(2);
    if (const int32_t e = sec_.finishCondition(); e != 0) fail(e);
    state_ = 41;
    return;
  }
  const int32_t i = innermost();
  if (i < 0) fail(1);
  Entry &e = stack_[static_cast<std::size_t>(i)];
  if (isLoopToken(e.token) && e.extra >= 0 && loops_.size() > static_cast<std::size_t>(e.extra) &&
      loops_[static_cast<std::size_t>(e.extra)].headOpen) {
    loopHeadClose(loops_[static_cast<std::size_t>(e.extra)]);
    if (e.token == tFor) {
      begun_ = false;
      sense_ = -16;
    }
  } else if (e.token == tIfc && ifcs_[static_cast<std::size_t>(e.extra)].part == 1) {
    op(kEndcnd);
    op(kIfgoto);
    ifcs_[static_cast<std::size_t>(e.extra)].jump = here() + 1;
    word(-1);
    ifcs_[static_cast<std::size_t>(e.extra)].part = 2;
    begun_ = false;
    sense_ = -16;
  } else if (e.token == tWhile && loops_[static_cast<std::size_t>(e.extra)].condJump == 0) {
    op(kEndcnd);
    op(kIfgoto);
    loops_[static_cast<std::size_t>(e.extra)].condJump = here() + 1;
    word(-1);
    begun_ = false;
    sense_ = -16;
  } else {
    fail(1);
  }
}

// State 15, END: nothing may be open.
void StatementCompiler::endModel() {
  if (!loops_.empty() || !ifcs_.empty() || depth_ != 0 || !stack_.empty()) fail(2);
  if (inSubmodel_ != 0 || inCalc_ != 0) fail(1);
  endOfStatement();
}

// State 16: '(' of a subscript after a name that takes one.
void StatementCompiler::openSubscript() {
  if (!awaitingSubscript_) fail(1);
  awaitingSubscript_ = false;
  op(kBegcnd);
  ++depth_;
}

// State 17: ',' between arguments; the innermost construct counts them.
void StatementCompiler::argumentSeparator() {
  popOperators();
  const int32_t i = innermost();
  if (i < 0) fail(13);
  Entry &lower = stack_[static_cast<std::size_t>(i) - 1];
  if (lower.count > 0) {
    if (--lower.count == 0) fail(13);
  } else {
    --lower.count;
  }
  justOpened_ = false;
}

// State 21: a row name follows; only directly after the statement's BEGROW
// and its line mark, which it takes back.
void StatementCompiler::dropRowStart() {
  if (!(here() >= 3 && codeWord(t_, here() - 2) == kBegrow)) fail(18);
  m_.NUMINS -= 2;
}

// State 22: the row name in brackets, new to the model.
void StatementCompiler::rowName() {
  int32_t kind = 0, n = 0;
  FNDNMM(t_, sym_.KNAME, kind, n);
  if (kind != 0) {
    setTextArg(t_.errorText, nameText());
    fail(27);
  }
  int32_t status = 0;
  ADD_NAME_HASH(t_, m_.rowNames, m_.rowNameCount, m_.rowNameCapacity, sym_.KNAME, sym_.NBYTES,
                m_.rowNameHash, m_.rowNameHashSize, status);
  if (status != 0) fail(41);
  t_.rowNameCount = m_.rowNameCount;
  if (m_.rowNameCount > m_.rowNameDimCapacity) {
    int32_t cap = std::max(2 * m_.rowNameDimCapacity, 64);
    int32_t st = 0;
    setblk(kTypeInt, cap, t_.work, t_.blocks, m_.rowNameDims, st);
    if (st != 0) fail(41);
    m_.rowNameDimCapacity = cap;
  }
  IntBlock(t_.work, t_.blocks, m_.rowNameDims).put(m_.rowNameCount, t_.indexNameCount);
  op(kRowname);
  word(m_.rowNameCount);
}

// State 24, @SIZE(: the set is allocated now and its size written as a
// number.
void StatementCompiler::sizeOfSet() {
  const int32_t set = readSetName();
  if (set == 0) fail(14);
  int32_t st = 0;
  ALLOCSET(t_.work, t_, set, st);
  if (st != 0) {
    t_.errNum2 = set;
    fail(167);
  }
  pushConstruct(tSize, 0, 1, set);
  ++depth_;
  op(kPushn);
  real(double(IntBlock(t_.work, t_.blocks, m_.setMemberCount).get(set)));
}

// State 57, & n: the member of the n-th component of the set being declared.
void StatementCompiler::componentMember() {
  if (!sec_.inCondition()) fail(1);
  static const int32_t kNumber[] = {tNumber};
  SymResult r;
  GETSYM(t_, modelTokens(), kNumber, 1, tEnd, r);
  if (r.error != 0) fail(35 + r.error);
  int32_t n = 0;
  if (r.NDXKOD != 1 || !DOUBLETOINT(r.VAL, n) || double(n) != r.VAL || n < 1 ||
      n > sec_.conditionDimension())
    fail(1);
  op(kPushAtx);
  word(n);
}

// State 59, @IN(: the set's components and the member follow.
void StatementCompiler::openIn() {
  const int32_t set = readSetName();
  if (set == 0) fail(42);
  pushConstruct(tIn, 0, setDim(set) + 1, set);
  ++depth_;
  op(kBegcnd);
}

// State 60: the model's title.
void StatementCompiler::title() {
  int32_t err = 0;
  SAVET(t_, sym_.text, sym_.textLength, err);
  if (err != 0) fail(41);
}

// State 80, @INDEX(.
void StatementCompiler::openIndex() {
  pushConstruct(tIndex, 0, 1, 0);
  ++depth_;
  op(kBegcnd);
}

// States 83 and 84: a member of the set's parent at this position, an open
// index, or a whole number.
void StatementCompiler::parentMember(int32_t tok) {
  const int32_t i = innermost();
  const int32_t set = stack_[static_cast<std::size_t>(i)].extra;
  Entry &lower = stack_[static_cast<std::size_t>(i) - 1];
  if (set == 0 || --lower.count < 1) fail(9);
  if (tok == tNumber) {
    int32_t v = 0;
    if (!DOUBLETOINT(sym_.VAL, v) || std::fabs(sym_.VAL - v) > 1e-12 || v < 0) fail(9);
    op(kPushn);
    real(double(v));
    return;
  }
  int32_t kind = 0, n = 0;
  FNDNMM(t_, sym_.KNAME, kind, n);
  if (kind == 3) {
    op(kPushx);
    word(n);
    return;
  }
  fail(9);
}

// State 99, CALC:. CALC statements run at once: every set must exist by then.
void StatementCompiler::beginCalc() {
  if (depth_ != 0) fail(2);
  if (!stack_.empty() || !loops_.empty() || inSubmodel_ != 0 || inCalc_ != 0) fail(1);
  inCalc_ = 1;
  for (int32_t set = 1; set <= m_.setCount; ++set) {
    if (t_.traceLevel >= 2)
      LPRINT(t_, t_.currentOutput,
             " START OF CALC: ALLOCATE SET: " + NameBlock(t_.work, t_.blocks, m_.setName).get(set));
    int32_t st = 0;
    ALLOCSET(t_.work, t_, set, st);
    if (st != 0) {
      t_.errNum2 = set;
      fail(167);
    }
  }
}

// State 100, ENDCALC.
void StatementCompiler::endCalc() {
  if (inCalc_ == 0) fail(1);
  if (!ifcs_.empty()) fail(235);
  if (depth_ != 0 || !loops_.empty()) fail(2);
  inCalc_ = 0;
}

// State 105: @SOLVE(, @GEN( or @PIC(, with a count word for the submodel
// list that follows.
void StatementCompiler::submodelCommand(int32_t tok) {
  if (inCalc_ == 0) fail(236);
  op(tok == tSolve ? kSolve : tok == tGenF ? kGen : kPicture);
  countWord_ = here() + 1;
  word(-1);
  listCount_ = 0;
  begun_ = true;
  submodelCommand_ = true;
}

// States 108 and 119: one submodel of the list (119 reads the name after
// the comma that state 120 asks for).
void StatementCompiler::submodelListName() {
  int32_t kind = 0, n = 0;
  FNDNMM(t_, sym_.KNAME, kind, n);
  if (kind != 6) fail(240);
  ++listCount_;
  word(n);
}

// States 109 and 121: the list ends; its count is written.
void StatementCompiler::closeSubmodelList(int32_t s) {
  setCodeWord(t_, countWord_, listCount_);
  if (s == 109) state_ = 1;
}

// State 106, @ELSE: the true branch jumps past the else branch, and the
// condition's jump lands here.
void StatementCompiler::elseBranch() {
  const int32_t top = innermost();
  if (top >= 0 && isContainerBody(top)) finishStatement();
  popOperators();
  const int32_t i = innermost();
  if (i < 0 || stack_[static_cast<std::size_t>(i)].token != tIfc ||
      ifcs_[static_cast<std::size_t>(stack_[static_cast<std::size_t>(i)].extra)].part != 2)
    fail(232);
  Ifc &f = ifcs_[static_cast<std::size_t>(stack_[static_cast<std::size_t>(i)].extra)];
  op(kGoto);
  const int32_t jump = here() + 1;
  word(-1);
  setCodeWord(t_, f.jump, here() + 1 - f.jump);
  f.jump = jump;
  f.part = 3;
  begun_ = false;
  sense_ = -16;
}

// State 110, SUBMODEL.
void StatementCompiler::beginSubmodel() {
  if (inCalc_ != 0 || inSubmodel_ != 0) fail(239);
  if (depth_ != 0) fail(2);
  if (!stack_.empty()) fail(1);
  inSubmodel_ = 1;
}

// State 112: the submodel's name, new to the model, and its ':'.
void StatementCompiler::submodelName() {
  int32_t kind = 0, n = 0;
  FNDNMM(t_, sym_.KNAME, kind, n);
  if (kind != 0) {
    setTextArg(t_.errorText, nameText());
    fail(238);
  }
  int32_t status = 0;
  ADD_NAME_HASH(t_, m_.submodelNames, m_.submodelCount, m_.submodelCapacity, sym_.KNAME,
                sym_.NBYTES, m_.submodelHash, m_.submodelHashSize, status);
  if (status != 0) fail(41);
  if (2 * m_.submodelCount > IntBlock(t_.work, t_.blocks, m_.submodelExpr).size()) {
    int32_t words = 2 * std::max(m_.submodelCapacity, 64);
    int32_t st = 0;
    setblk(kTypeInt, words, t_.work, t_.blocks, m_.submodelExpr, st);
    if (st != 0) fail(41);
  }
  if (GETKX2(t_, ' ', t_.KTEXT, t_.BUFFPTR, t_.KLEN) != ':') fail(1);
  IntBlock ptrs(t_.work, t_.blocks, m_.submodelExpr);
  ptrs.put(2 * m_.submodelCount - 1, m_.expressionCount + 1);
  ptrs.put(2 * m_.submodelCount, 0);
  state_ = 1;
}

// State 111, ENDSUBMODEL: the submodel's last expression is recorded.
void StatementCompiler::endSubmodel() {
  if (inSubmodel_ == 0) fail(1);
  inSubmodel_ = 0;
  IntBlock(t_.work, t_.blocks, m_.submodelExpr).put(2 * m_.submodelCount, m_.expressionCount);
  state_ = 1;
}

// State 113, @WHILE(: a loop record without a set; its condition follows.
void StatementCompiler::openWhile() {
  if (inCalc_ == 0) fail(246);
  if (static_cast<int32_t>(loops_.size()) + 1 >= kMaxLoops + 1) fail(8);
  op(kBegcnd);
  Loop l;
  l.isWhile = true;
  l.headOpen = false;
  l.begcnd = here();
  l.depth = depth_ + 1;
  loops_.push_back(l);
  pushConstruct(tWhile, 0, 1, static_cast<int32_t>(loops_.size()) - 1);
  ++depth_;
  state_ = 1;
}

// State 117, @SMPI(: a count word for the submodel list that follows.
void StatementCompiler::smpiCommand() {
  if (inCalc_ == 0) fail(236);
  op(kSmpi);
  countWord_ = here() + 1;
  word(-1);
  listCount_ = 0;
  sense_ = 4;
}

// State 115: the quoted first argument of @SET( is one of its arguments.
void StatementCompiler::quotedArgument() {
  op(kPushStr);
  if (!emitText(t_, sym_.text, sym_.textLength)) fail(41);
}

// State 118: a quoted text written into the code as it stands.
void StatementCompiler::quotedText() {
  if (sym_.textLength > 199) fail(249);
  if (!emitText(t_, sym_.text, sym_.textLength)) fail(41);
}

// State 122, @BREAK: a jump past the innermost loop, set when it closes.
void StatementCompiler::breakLoop() {
  if (inCalc_ == 0 || loops_.empty()) fail(250);
  op(kGoto);
  loops_.back().breaks.push_back(here() + 1);
  word(-1);
}

// State 125, @IFC(: its condition follows.
void StatementCompiler::openIfc() {
  if (inCalc_ == 0) fail(246);
  if (static_cast<int32_t>(ifcs_.size()) >= kMaxIfc) {
    t_.errNum2 = kMaxIfc;
    fail(231);
  }
  op(kBegcnd);
  Ifc f;
  f.depth = depth_ + 1;
  ifcs_.push_back(f);
  pushConstruct(tIfc, 0, 1, static_cast<int32_t>(ifcs_.size()) - 1);
  ++depth_;
  state_ = 7;
}

// Runs the action of the new state for token tok; false ends the call.
bool StatementCompiler::act(int32_t tok) {
  const int32_t s = state_;
  switch (s) {
    case 1: return statementEnd();
    case 2: prefixOperator(tok); return true;
    case 3: operand(tok); return true;
    case 4: binaryOperator(tok); return true;
    case 5: objectiveSense(tok); return true;
    case 6: relation(tok); return true;
    case 7: case 61: case 114: case 116: openFunction(s, tok); return true;
    case 8: openSetLoop(tok); return true;
    case 19: openFor(); return true;
    case 9: readLoopSet(); return true;
    case 11: loopIndex(); return true;
    case 13: checkLoopIndices(); return true;
    case 20: beginLoopCondition(); return true;
    case 14: closeHead(); return true;
    case 15: endModel(); return false;
    case 16: openSubscript(); return true;
    case 17: argumentSeparator(); return true;
    case 18: closeConstruct(); return true;
    case 21: dropRowStart(); return true;
    case 22: rowName(); return true;
    case 23: linemark(t_.lexLine); return true;
    case 24: sizeOfSet(); return true;
    case 57: componentMember(); return true;
    case 25: case 26: case 27: case 28: case 30: case 31: case 32: case 34: case 35: case 36:
    case 37: case 38: case 39: case 40: case 41: case 42: case 43: case 44: case 45: case 46:
    case 47: case 49: case 50: case 51: case 52: case 55: case 56: case 58: case 62: case 63:
    case 64: case 65: case 66: case 67: case 68: case 69: case 70: case 71: case 72: case 73:
    case 74: case 75: case 76: case 78: case 79: case 85: case 86: case 87: case 88: case 89:
    case 90: case 91: case 92: case 94: case 95: case 96: case 97: case 98: case 101: case 102:
    case 103: case 104:
      return section(s, tok);
    case 59: openIn(); return true;
    case 60: title(); return true;
    case 80: openIndex(); return true;
    case 81: indexAction(tok); return true;
    case 83: case 84: parentMember(tok); return true;
    case 99: beginCalc(); return true;
    case 100: endCalc(); return false;
    case 105: submodelCommand(tok); return true;
    case 108: case 119: submodelListName(); return true;
    case 109: case 121: closeSubmodelList(s); return true;
    case 106: elseBranch(); return true;
    case 110: beginSubmodel(); return true;
    case 112: submodelName(); return true;
    case 111: endSubmodel(); return false;
    case 113: openWhile(); return true;
    case 117: smpiCommand(); return true;
    case 115: quotedArgument(); return true;
    case 118: quotedText(); return true;
    case 122: breakLoop(); return true;
    case 125: openIfc(); return true;
    case 48: case 53: case 77: case 93: case 107:
      throw InternalError("COMPILER STATE");
    default:
      if (s < 1 || s > 125) throw InternalError("COMPILER STATE");
      return true;
  }
}

int32_t StatementCompiler::run(int32_t &errorPos) {
  const GrammarTable &g = modelGrammar();
  const int32_t callStart = m_.NUMINS;
  bool tokenRead = false;
  // No transition leads to these states; being in one is a fault of the
  // compiler, not of the model.
  if (state_ < 1 || state_ > 125 || state_ == 48 || state_ == 53 || state_ == 77 || state_ == 93 ||
      state_ == 107)
    throw InternalError("COMPILER STATE");
  try {
    for (;;) {
      if (static_cast<int32_t>(stack_.size()) > kStackLimit) fail(4);
      if (!growCode(t_, 128)) fail(41);
      if (tokenRead && t_.lexLine > m_.markedLine && !inSubmodelList()) linemark(t_.lexLine);
      if (state_ < 1 || state_ > 125) throw InternalError("COMPILER STATE");
      const int32_t first = g.start[state_ - 1];
      const int32_t n = g.start[state_] - first;
      GETSYM(t_, modelTokens(), g.tokens + first, n, tEnd, sym_);
      tokenRead = true;
      lastStart_ = sym_.start;
      if (sym_.error != 0) fail(35 + sym_.error);
      if (sym_.NDXKOD < 0 && !begun_ && stack_.empty() && (state_ == 1 || state_ == 100 || state_ == 27 || state_ == 55)) {
        // The text ended where a statement could begin: the model is done.
        state_ = 15;
        break;
      }
      if (sym_.NDXKOD <= 0) fail(depth_ >= 1 && sym_.NDXKOD < 0 ? 2 : 1);
      const int32_t tok = g.tokens[first + sym_.NDXKOD - 1];
      const int32_t next = g.next[first + sym_.NDXKOD - 1];
      if (t_.traceLevel >= 4) {
        char v[40];
        std::snprintf(v, sizeof v, "%.8g", sym_.VAL);
        LPRINT(t_, t_.currentOutput,
               " TOKEN: " + std::to_string(sym_.NDXKOD) + " " + v + " " +
                   std::string(sym_.KNAME, 8) + " " + std::to_string(sym_.error) +
                   " NEXT STATE: " + std::to_string(next));
      }
      if (t_.traceLevel >= 2)
        LPRINT(t_, t_.currentOutput, " NEXT COMPILER STATE=" + std::to_string(next));
      // Statement openers among these tokens report their own errors.
      if (inCalc_ == 0 && !output_ && tok >= tDual && tok <= tApiset && next != 114 &&
          next != 116 && next != 125)
        fail(1);
      const bool opensNoRow =
          next == 105 || next == 25 || next == 35 || next == 112 || next == 60 || tok == tWhile || tok == tSubmodel ||
          tok == tEndcalc || tok == tFor || tok == tIfc || tok == tEndsubmodel || tok == tCalc ||
          tok == tElse || tok == tEnd || tok == tSemi || tok == tTitle || tok == tBreak ||
          (tok == tClose && innermost() >= 0 && isContainerBody(innermost()));
      if (!begun_ && !opensNoRow && !inConditionHead() && !sec_.active()) {
        op(kBegrow);
        linemark(t_.lexLine);
        begun_ = true;
      }
      if (next != 16) awaitingSubscript_ = false;
      // The operand list of SOLVE, GEN, PICTURE and SMPI is read as it
      // stands: the statement's line mark goes ahead of the operator.
      if ((next == 105 || next == 117) && t_.lexLine > m_.markedLine) linemark(t_.lexLine);
      state_ = next;
      if (!act(tok)) break;
      if (next != 7 && next != 61 && next != 114 && next != 116 && next != 18) justOpened_ = false;
    }
  } catch (const Failure &f) {
    errorPos = lastStart_;
    return f.code;
  }
  if (state_ == 1 || state_ == 15 || state_ == 100 || state_ == 27 || state_ == 55) {
    // A statement that wrote only line marks leaves no code.
    bool onlyMarks = true;
    for (int32_t p = callStart + 1; p <= m_.NUMINS; p += 2)
      if (codeWord(t_, p) != kLinemark) onlyMarks = false;
    if (onlyMarks) m_.NUMINS = callStart;
  }
  return 0;
}

}  // namespace

void CMPEXPTLV(TlvContext &t, int32_t &state, int32_t &errorPos, int32_t &inCalc,
               int32_t &inSubmodel, int32_t &error) {
  StatementCompiler c(t, state, inCalc, inSubmodel);
  error = c.run(errorPos);
}

}  // namespace telvar
