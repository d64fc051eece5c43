/*
 * Turns compiled model expressions into generated rows and finds the variables that equality rows
 * fix from the data alone. STRUCK builds one Analyzer, whose run() marks the chosen expressions,
 * repeats pass() while it asks for more, then calls finalOrder(). A pass sends the marked
 * expressions through SYMXEC, and equalities() then pairs rows with variables, reduces the pairs
 * with struckReduce and has solveFixed() compute values for later passes. The sign of an
 * expression's code start is the shared work mark: negative means still to run. A Stop thrown at
 * any depth ends the analysis, and run() turns it into the result code.
 */
#include "analyze/struck.h"

namespace telvar {

// Appends each pair's successors in one sweep, so the ranges are contiguous and in pair order.
// With rows {v5, v7} and {v7}, v5 in pair 1 and v7 in pair 2, succ becomes 0, 1, 2, 2, with
// first/last 1..2 for pair 1 and 3..3 for pair 2.
void struckDependencies(int32_t n, const int32_t *list, const int32_t *start, const int32_t *count,
                        const int32_t *varToPosition, int32_t *first, int32_t *last,
                        std::vector<int32_t> &succ) {
  // The dummy entry at index 0 makes the first real successor land at index 1, so succ.size() is
  // the next free 1-based index.
  succ.assign(1, 0);
  for (int32_t k = 1; k <= n; ++k) {
    first[k] = int32_t(succ.size());
    for (int32_t p = start[k]; p < start[k] + count[k]; ++p) {
      const int32_t pos = varToPosition[list[p]];
      if (pos > 0) succ.push_back(pos);
    }
    // A pair without successors gets last[k] = first[k] - 1, an empty range.
    last[k] = int32_t(succ.size()) - 1;
  }
}

// One greedy walk: a pair refused here is not looked at again, so its prerequisites must come
// earlier in `order`. Take rows {x}, {x, y} and {z, w}, paired with x, y and z and walked in that
// order, w being unassigned. The first two are solvable, giving fixed = 2, and the third row goes
// to rowOrder[3].
void struckReduce(int32_t n, int32_t N, const int32_t *order, const int32_t *pairVar,
                  const int32_t *pairRow, const int32_t *list, const int32_t *start,
                  const int32_t *count, int32_t *solved, int32_t &fixed, int32_t *fixedVar,
                  int32_t *rowOrder) {
  for (int32_t v = 1; v <= N; ++v) solved[v] = 0;
  fixed = 0;
  // The back index starts one past the end and is decremented before use. Each pair goes to
  // exactly one side, so front and back meet without gap or overlap and rowOrder[1..n] is
  // completely filled.
  int32_t back = n + 1;
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t k = order[i];
    const int32_t v = pairVar[k];
    bool solvable = true;
    // The pair's own variable is exempt from the test. The loop ends at the first other variable
    // that is still unsolved.
    for (int32_t p = start[k]; p < start[k] + count[k] && solvable; ++p)
      solvable = list[p] == v || solved[list[p]] != 0;
    if (solvable) {
      ++fixed;
      fixedVar[fixed] = v;
      rowOrder[fixed] = pairRow[k];
      // Set only after the row has been accepted, so pairs later in the walk may rely on this
      // variable.
      solved[v] = 1;
    } else {
      rowOrder[--back] = pairRow[k];
    }
  }
}

}  // namespace telvar

// ---- the analyzer ----

#include <algorithm>
#include <new>
#include <string>

#include "memory/blkgrow.h"
#include "shell/engine.h"
#include "shell/fmtfield.h"
#include "shell/interrupt.h"
#include "analyze/lincheck.h"
#include "analyze/secslv.h"
#include "analyze/symxec.h"
#include "shell/telvfd10.h"
#include "shell/tlvcontext.h"
#include "analyze/trnrec.h"

namespace telvar {

namespace {

// A result of the analysis that ends it.
struct Stop {
  // The value run() hands back as STRUCK's result.
  int32_t result;
};

// Holds the state of one analysis. The pass number, the row tallies and the rerun flags are not
// reset by run(), so an instance serves a single run.
class Analyzer {
 public:
  Analyzer(int32_t *work, TlvContext &t) : work_(work), t_(t), m_(t.model) {}
  ~Analyzer() { release(); }
  int32_t run(int32_t submodelCount, const int32_t *submodels);

 private:
  // Prints only when traceLevel is above `level`: the default 0 needs a trace level of at least 1,
  // and level 1 needs at least 2.
  void trace(const std::string &line, int32_t level = 0) {
    if (t_.traceLevel > level) LPRINT(t_, t_.currentOutput, line);
  }
  void blank(int32_t level = 0) {
    if (t_.traceLevel > level) BLANKL(t_, t_.currentOutput, 1);
  }
  // Does nothing when the host has installed no callback. The callback receives the addresses of
  // these by-value parameters, so it cannot change the caller's variables through them.
  void statupd(int32_t code, int32_t value) {
    const TlvHostServices &h = hostServices();
    if (h.STATUPD != nullptr) h.STATUPD(&t_.HostHandle, &code, &value);
  }
  // Polls for an interruption and leaves the analysis by exception when there is one, so callers
  // need no test of their own. Poll codes other than 1, 2 and 3 let the work go on.
  void interruption() {
    switch (INTERRUPTCHECK_UI(t_)) {
      case 1: throw Stop{12};
      case 2: throw Stop{34};
      case 3: throw Stop{35};
      default: break;
    }
  }
  // Ends the analysis with result 1. errNum1 carries the stage, which tells the failing
  // allocations apart: 1 in SYMXEC, 2 in setup() and 7 in solveFixed().
  [[noreturn]] void workSpace(int32_t stage) {
    t_.errNum1 = stage;
    throw Stop{1};
  }
  // Looks the block up by its handle on each access, so no accessor is held across other calls.
  int32_t rowInt(int32_t &handle, int32_t i) { return IntBlock(work_, t_.blocks, handle).get(i); }
  void putRowInt(int32_t &handle, int32_t i, int32_t v) { IntBlock(work_, t_.blocks, handle).put(i, v); }
  int32_t p2v(int32_t c) const {
    int32_t v = 0;
    GETINT(t_.positionToVar, c, v);
    return v;
  }
  int32_t v2p(int32_t v) const {
    int32_t c = 0;
    GETINT(t_.varToPosition, v, c);
    return c;
  }
  void setP2v(int32_t c, int32_t v) { PUTINT(t_.positionToVar, c, v); }
  void setV2p(int32_t v, int32_t c) { PUTINT(t_.varToPosition, v, c); }
  void setup();
  void select(int32_t submodelCount, const int32_t *submodels);
  bool pass();  // false when the analysis is complete
  void equalities(int32_t rowsAtStart);
  void solveFixed();
  void finalOrder();
  void release();

  int32_t *work_;
  TlvContext &t_;
  ModelStore &m_;
  // Highest variable number handled. It can exceed varCount, see setup(); the per-variable arrays
  // here are sized N_ + 1 and indexed from 1.
  int32_t N_ = 0;
  // Block handles, 0 while not acquired. seenBlock_ must be all zero whenever an expression
  // starts.
  int32_t seenBlock_ = 0, listBlock_ = 0;
  // Indexed by expression: 1 when it raised a warning before the first completion and must run
  // once more.
  std::vector<int32_t> rerun_;
  bool needRerun_ = false;
  // Number of the current pass, starting at 1, which leaves 0 for values known beforehand.
  int32_t p_ = 0;
  // How often a pass reached the end with nothing unfinished and no retry for new fixed variables.
  // Above 0, the rerun of warned expressions is under way.
  int32_t completions_ = 0;
  // Running tallies over all passes. equalities() adds just the new rows, so a row must not be
  // counted twice.
  int32_t singletons_ = 0, others_ = 0, nonEqualities_ = 0;
  // fixedVarCount as the pass began, to see whether the pass fixed more.
  int32_t previousFixed_ = 0;
  // Set by TRNREC; pass() clears it before each call of equalities().
  int32_t refusal_ = 0;
};

void Analyzer::release() {
  if (seenBlock_ != 0) rlsblk(t_.blocks, seenBlock_);
  if (listBlock_ != 0) rlsblk(t_.blocks, listBlock_);
}

// Acquires the work blocks and gives the row lists their starting size. A refused allocation ends
// the analysis at stage 2.
void Analyzer::setup() {
  // The variables 1 .. varCount; while the attribute variables still sit at
  // the top of the variable blocks (before generation moves them down), up
  // to the blocks' capacity.
  N_ = t_.varCount;
  if (m_.topVarCount > 0 && m_.varCapacity > N_) N_ = m_.varCapacity;
  // At least one word is requested, even for a model without variables.
  int32_t n = N_ > 0 ? N_ : 1, st = 0;
  getblk(kTypeInt, n, work_, t_.blocks, seenBlock_, st);
  if (st != 0) workSpace(2);
  n = N_ > 0 ? N_ : 1;
  getblk(kTypeInt, n, work_, t_.blocks, listBlock_, st);
  if (st != 0) workSpace(2);
  m_.rowIndexCapacity = m_.rowVarCapacity = 512;
  n = 512;
  setblk(kTypeInt, n, work_, t_.blocks, m_.rowIndexList, st);
  if (st != 0) workSpace(2);
  n = 512;
  setblk(kTypeInt, n, work_, t_.blocks, m_.rowVarBlock, st);
  if (st != 0) workSpace(2);
  if (m_.rowCapacity < 1) {
    GRWROW(t_, 256, st);
    if (st != 0) workSpace(2);
  }
  // Bytes for N_ + 1 four-byte integers, since positions and variables count from 1: N_ = 10 gives
  // 44.
  const std::size_t words = 4 * (static_cast<std::size_t>(N_) + 1);
  if (cresizemem(t_.positionToVar, words) != 0 || cresizemem(t_.varToPosition, words) != 0)
    workSpace(2);
  rerun_.assign(static_cast<std::size_t>(m_.exprCount()) + 1, 0);
  // A value known before the analysis is known from pass 0 on.
  if (N_ > 0) {
    IntBlock st4(work_, t_.blocks, m_.varState), pass(work_, t_.blocks, m_.varPassBlock);
    for (int32_t v = 1; v <= N_; ++v)
      if (st4.get(v) >= 4 && pass.get(v) == kNeverKnown) pass.put(v, 0);
  }
}

// Sets the sign of every expression's code start. With expressions 1..10 and submodel 1 covering
// 4..6, a submodelCount of 0 selects 1..3 and 7..10, while listing submodel 1 selects 4..6 only.
void Analyzer::select(int32_t submodelCount, const int32_t *submodels) {
  IntBlock starts(work_, t_.blocks, m_.exprCodeStartBlock());
  const int32_t count = m_.exprCount();
  auto mark = [&](int32_t x, bool analyse) {
    // Taking the absolute value first makes marking repeatable, and the magnitude, which SYMXEC
    // needs as the code address, is kept.
    const int32_t a = std::abs(starts.get(x));
    starts.put(x, analyse ? -a : a);
  };
  const int32_t subs = m_.modelSubmodelCount();
  auto range = [&](int32_t k, int32_t &first, int32_t &last) {
    IntBlock r(work_, t_.blocks, m_.submodelRangeBlock());
    // Each submodel takes two words, first and last expression: submodel 3 has words 5 and 6.
    first = r.get(2 * k - 1);
    last = r.get(2 * k);
  };
  if (submodelCount <= 0) {
    for (int32_t x = 1; x <= count; ++x) mark(x, true);
    for (int32_t k = 1; k <= subs; ++k) {
      int32_t first = 0, last = 0;
      range(k, first, last);
      for (int32_t x = first; x <= last; ++x)
        if (x >= 1 && x <= count) mark(x, false);
    }
  } else {
    for (int32_t x = 1; x <= count; ++x) mark(x, false);
    for (int32_t j = 0; j < submodelCount; ++j) {
      const int32_t k = submodels[j];
      // A submodel number outside 1..subs is passed over without an error.
      if (k < 1 || k > subs) continue;
      int32_t first = 0, last = 0;
      range(k, first, last);
      // An empty range is skipped; the submodels around it still count.
      for (int32_t x = first; x <= last; ++x)
        if (x >= 1 && x <= count) mark(x, true);
    }
  }
  // SYMXEC clears only the marks it listed itself, so the whole array has to start at zero.
  if (N_ > 0) {
    IntBlock seen(work_, t_.blocks, seenBlock_);
    for (int32_t v = 1; v <= N_; ++v) seen.put(v, 0);
  }
}

// Resets the result counts, runs the analysis and maps every Stop to its code. The counts are
// cleared before setup() can fail, so an early failure leaves no rows or fixed variables from a
// previous analysis in them.
int32_t Analyzer::run(int32_t submodelCount, const int32_t *submodels) {
  trace("ENTER STRUCTURAL ANALYZER...");
  m_.rowIndexCount = 0;
  t_.rowCount = 0;
  m_.objectiveRow = 0;
  t_.fixedVarCount = 0;
  m_.nonUniqueCount = 0;
  int32_t result = 0;
  try {
    setup();
    select(submodelCount, submodels);
    while (pass()) {
    }
    finalOrder();
  } catch (const Stop &s) {
    result = s.result;
  } catch (const std::bad_alloc &) {
    // Memory refused to one of the vectors or strings is reported like a full work space, with
    // stage 6.
    t_.errNum1 = 6;
    result = 1;
  }
  // Non-unique values change only a success into 5; a failure keeps its own code.
  if (result == 0 && m_.nonUniqueCount > 0) result = 5;
  release();
  // Sizes the index list to what was used plus one word, so the request is never zero. This also
  // happens after a failure.
  m_.rowIndexCapacity = m_.rowIndexCount + 1;
  int32_t n = m_.rowIndexCapacity, st = 0;
  setblk(kTypeInt, n, work_, t_.blocks, m_.rowIndexList, st);
  trace("EXIT SYMBOLIC EXECUTOR");
  return result;
}

// Runs the marked expressions once and rebuilds the set of fixed variables. It asks for another
// pass in three cases: expressions remain unfinished, a refusal came together with more fixed
// variables, or warned expressions need their single rerun.
bool Analyzer::pass() {
  ++p_;
  previousFixed_ = t_.fixedVarCount;
  const std::string post = "Structural analysis, pass " + std::to_string(p_) + " ...";
  QVBPOST(t_, post.c_str(), static_cast<int32_t>(post.size()));
  blank();
  trace(std::string(78, '-'));
  trace("BEGIN S.A. PASS:" + fmtInt(p_, 6));
  trace(std::string(78, '-'));
  const int32_t rowsAtStart = t_.rowCount;
  bool unfinished = false;
  int32_t error6 = 0, lastExpr = 0, lastName = 0, lastPosition = 0;
  const int32_t count = m_.exprCount();
  for (int32_t x = 1; x <= count; ++x) {
    trace("PERFORM SYM EXEC FOR EXP:" + std::string(" ") + std::to_string(x));
    // A positive start means done or not selected.
    if (IntBlock(work_, t_.blocks, m_.exprCodeStartBlock()).get(x) > 0) {
      trace("THIS EXPRESSION IS ALREADY DONE. SKIPPING...");
      continue;
    }
    int32_t unf = 0, objective = 0, warning = 0, rowName = 0, code = 0;
    // t_.rowCount is passed by reference, so the executor advances the context's row count
    // directly.
    SYMXEC(work_, t_, x, p_, unf, t_.rowCount, false, objective, warning, rowName, seenBlock_,
           listBlock_, code);
    trace("BACK FROM SYM EXEC, NERR=" + std::string(" ") + std::to_string(code));
    int32_t shown = x;
    QVBUPDT(&shown);
    interruption();
    // Code 6, an undefined operation, is not final here because a later pass may know more values.
    // Code 3 becomes a work space stop at stage 1, and any other positive code is shifted by 2, so
    // code 4 ends with result 6.
    if (code > 0 && code != 6) {
      if (code == 3) workSpace(1);
      throw Stop{code + 2};
    }
    if (unf != 0) {
      trace("EXPRESSION NOT FINISHED, REQUIRES ANOTHER PASS...");
      unfinished = true;
      if (code == 6) {
        // Undefined operations are remembered apart from other unfinished expressions because they
        // lead to a different result if the analysis stalls.
        error6 = x;
      } else {
        lastExpr = x;
        lastName = rowName;
        // Copied at once, since errNum3 is shared and a later expression may overwrite it.
        lastPosition = t_.errNum3;
      }
    } else {
      trace("MARKING EXPRESSION AS DONE...");
      IntBlock starts(work_, t_.blocks, m_.exprCodeStartBlock());
      // Dropping the sign takes the expression out of the following passes.
      starts.put(x, std::abs(starts.get(x)));
    }
    if (warning != 0) {
      // After a first completion only the rerun is left, so a warning that comes up again is
      // final.
      if (completions_ > 0) throw Stop{17};
      rerun_[static_cast<std::size_t>(x)] = 1;
      needRerun_ = true;
    }
    // The first objective row found stays the objective.
    if (objective > 0 && m_.objectiveRow == 0) m_.objectiveRow = objective;
  }
  trace("EXIT FROM SYM EXEC LOOP...");
  statupd(-2, t_.rowCount);
  trace(" NUMBER OF NEW ROWS DEFINED:" + fmtInt(t_.rowCount - rowsAtStart, 6) +
        "   TOTAL ROWS DEFINED:" + fmtInt(t_.rowCount, 6));
  trace(" INDEX OF OBJECTIVE (0 IF NONE) =" + fmtInt(m_.objectiveRow, 5));
  // Unfinished expressions justify another pass only if this one added rows. If it starts and ends
  // at 40 rows and expression 7 is unfinished, the analysis stops with errNum1 = 7, result 8 if an
  // undefined operation was met and 2 otherwise. Without this test the loop could repeat forever.
  if (t_.rowCount == rowsAtStart && unfinished) {
    trace("MODEL IS ILL-DEFINED.  EXITING...");
    if (error6 > 0) {
      t_.errNum1 = error6;
      throw Stop{8};
    }
    t_.errNum1 = lastExpr;
    t_.errNum2 = lastName;
    t_.errNum3 = lastPosition;
    throw Stop{2};
  }
  refusal_ = 0;
  equalities(rowsAtStart);

  if (unfinished) {
    trace("UNDEFINED EXPRESSIONS REMAIN.  TRY AGAIN...");
    interruption();
    return true;
  }
  // The fixed count must have grown strictly, which keeps a lasting refusal from causing endless
  // passes.
  if (refusal_ != 0 && t_.fixedVarCount > previousFixed_) {
    trace("ADDITIONAL FIXED VARS FOUND IN LINEAR RED MODE...TRY AGAIN...");
    return true;
  }
  ++completions_;
  // Happens once, at the first completion. Just the warned expressions are marked again; the
  // others are set to done.
  if (needRerun_ && completions_ == 1) {
    IntBlock starts(work_, t_.blocks, m_.exprCodeStartBlock());
    for (int32_t x = 1; x <= count; ++x) {
      const int32_t a = std::abs(starts.get(x));
      starts.put(x, rerun_[static_cast<std::size_t>(x)] != 0 ? -a : a);
    }
    return true;
  }
  return false;
}

// Classifies the new rows, then redoes the assignment and reduction over all equality rows, old
// and new. Earlier fixed variables are therefore found again along with the new ones, and
// fixedVarCount is a total, not an increment.
void Analyzer::equalities(int32_t rowsAtStart) {
  const int32_t total = t_.rowCount;
  if (total > rowsAtStart) {
    trace("BUILDING COLUMN LISTS FOR NEWLY DEFINED ROWS...");
    trace("NDFSAV, NUMCON=" + std::string(" ") + std::to_string(rowsAtStart) + " " +
          std::to_string(total));
    // Only equalities, kind 0, get a variable count. It is the difference of neighbouring starts:
    // 11 and 14 give 3. Everything else gets 0, as does an equality without variables, so neither
    // takes part in the assignment.
    for (int32_t i = rowsAtStart + 1; i <= total; ++i) {
      int32_t c = 0;
      if (rowInt(m_.rowKindBlock(), i) == 0)
        c = rowInt(m_.rowVarStartBlock(), i + 1) - rowInt(m_.rowVarStartBlock(), i);
      putRowInt(m_.eqVarCountBlock(), i, c);
      if (t_.traceLevel > 1) {
        trace("   I, NRTYPE( I):" + std::string(" ") + std::to_string(i) + " " +
              std::to_string(rowInt(m_.rowKindBlock(), i)));
        trace("   NUMBER OF VARS IN THE ROW:" + std::string(" ") + std::to_string(c));
      }
      if (c == 0) {
        ++nonEqualities_;
        trace("   INEQUALITY:" + std::string(" ") + std::to_string(nonEqualities_), 1);
      } else if (c == 1) {
        ++singletons_;
        trace("   SINGLETON EQUALITY:" + std::string(" ") + std::to_string(singletons_), 1);
      } else {
        ++others_;
        trace("   NON-SINGLETON EQUALITY:" + std::string(" ") + std::to_string(others_), 1);
      }
    }
    trace("EQUALITIES, SNF EQ, INEQUALITIES:" + std::string(" ") +
          std::to_string(singletons_ + others_) + " " + std::to_string(singletons_) + " " +
          std::to_string(nonEqualities_));
  }
  const int32_t E = singletons_ + others_;
  if (E > 0) {
    trace("MODEL HAS EQUALITIES, SOLVE FOR FIXED VARS...");
    const std::size_t N1 = static_cast<std::size_t>(N_) + 1;
    // Variables that get no row must end up at 0, because struckDependencies takes any positive
    // entry as a pair number.
    for (int32_t v = 1; v <= N_; ++v) setV2p(v, 0);
    // The assignment's row order: singleton equalities, then the other
    // equalities, then the rest, each group in row order.
    trace("PERMUTING ROWS, SNG 1ST, EQ 2ND, THEN INEQS...");
    // The tallies give each group its first position: with 2 singletons and 3 other equalities the
    // groups start at 1, 3 and 6. They must agree with the stored counts, or the groups would
    // overlap.
    int32_t nextSingle = 1, nextOther = singletons_ + 1, nextRest = E + 1;
    for (int32_t r = 1; r <= total; ++r) {
      const int32_t c = rowInt(m_.eqVarCountBlock(), r);
      const int32_t at = c == 1 ? nextSingle++ : c > 1 ? nextOther++ : nextRest++;
      putRowInt(m_.positionToRow(), at, r);
      putRowInt(m_.rowToPosition(), r, at);
    }
    const int32_t listLength = m_.rowVarCount;
    // A plain 1-based copy of the variable lists, which TRNREC and the struck steps take as a raw
    // pointer.
    std::vector<int32_t> list(static_cast<std::size_t>(listLength) + 1, 0);
    {
      IntBlock vars(work_, t_.blocks, m_.rowVarBlock);
      for (int32_t k = 1; k <= listLength; ++k) list[static_cast<std::size_t>(k)] = vars.get(k);
    }
    const std::size_t E1 = static_cast<std::size_t>(E) + 1;
    // From here equalities are numbered 1..E by position; eqRow leads back to the generated row.
    std::vector<int32_t> start(E1, 0), count(E1, 0), eqRow(E1, 0);
    for (int32_t k = 1; k <= E; ++k) {
      const int32_t r = rowInt(m_.positionToRow(), k);
      eqRow[static_cast<std::size_t>(k)] = r;
      start[static_cast<std::size_t>(k)] = rowInt(m_.rowVarStartBlock(), r);
      count[static_cast<std::size_t>(k)] =
          rowInt(m_.rowVarStartBlock(), r + 1) - start[static_cast<std::size_t>(k)];
    }
    trace("CALL TRNREC TO ASSIGN VARS TO ROWS...");
    std::vector<int32_t> rowOfVar(N1, 0), pred(E1, 0), look(E1, 0), visit(N1, 0), scan(E1, 0);
    TrnrecHooks hooks;
    const int32_t subout = t_.opt.SUBOUT;
    // SUBOUT 3 turns linear mode on by itself, while 2 needs MULTIS above 1 or GLOBAL above 0 as
    // well.
    hooks.linearMode = subout == 3 || (subout == 2 && (t_.opt.MULTIS > 1 || t_.opt.GLOBAL > 0));
    // TRNREC asks in its own row numbers, so k is translated before the check. eqRow is captured
    // by reference and must outlive the call.
    hooks.linearClass = [this, &eqRow](int32_t k, int32_t v) {
      int32_t r = 0;
      XECUTE_LINCHECK(work_, t_, eqRow[static_cast<std::size_t>(k)], v, r);
      return r;
    };
    // Returns the poll code instead of throwing, so this hook sends no Stop through TRNREC.
    hooks.interrupted = [this]() { return INTERRUPTCHECK_UI(t_); };
    int32_t assigned = 0, interrupted = 0;
    TRNREC(N_, E, list.data(), start.data(), count.data(), rowOfVar.data(), assigned, pred.data(),
           look.data(), visit.data(), scan.data(), refusal_, interrupted, hooks);
    interruption();
    trace("NO. OF VARS ASSIGNED IN TRNREC:" + std::string(" ") + std::to_string(assigned));
    blank();
    trace("TRNREC ASSIGNMENTS:");
    // Number the pairs in variable order.
    const int32_t n = assigned;
    const std::size_t n1 = static_cast<std::size_t>(n) + 1;
    std::vector<int32_t> pairVar(n1, 0), pairRow(n1, 0);
    int32_t c = 0;
    // Pairs are renumbered by rising variable, not by row. If v3 holds equality 2 and v8 equality
    // 1, pair 1 is v3 with eqRow[2] and pair 2 is v8 with eqRow[1]. The scan ends once all n pairs
    // are found.
    for (int32_t v = 1; v <= N_ && c < n; ++v) {
      const int32_t k = rowOfVar[static_cast<std::size_t>(v)];
      if (k <= 0) continue;
      ++c;
      const int32_t r = eqRow[static_cast<std::size_t>(k)];
      pairVar[static_cast<std::size_t>(c)] = v;
      pairRow[static_cast<std::size_t>(c)] = r;
      setP2v(c, v);
      setV2p(v, c);
      putRowInt(m_.positionToRow(), c, r);
      putRowInt(m_.rowToPosition(), r, c);
      if (t_.traceLevel > 0) {
        std::string name = VDX2NH(t_, v, 20);
        name.resize(20, ' ');
        const int32_t room = std::max(t_.opt.LINLEN - 20, 1);
        trace("    VARIABLE: " + name + " ASSIGNED TO ROW: " + RDX2NH(t_, r, room));
      }
    }
    // The dependency graph of the pairs.
    std::vector<int32_t> pStart(n1, 0), pCount(n1, 0), first(n1, 0), last(n1, 0), v2p(N1, 0);
    for (int32_t k = 1; k <= n; ++k) {
      const int32_t r = pairRow[static_cast<std::size_t>(k)];
      pStart[static_cast<std::size_t>(k)] = rowInt(m_.rowVarStartBlock(), r);
      pCount[static_cast<std::size_t>(k)] =
          rowInt(m_.rowVarStartBlock(), r + 1) - pStart[static_cast<std::size_t>(k)];
    }
    // Must follow the pair numbering above and precede the clearing below, as it captures
    // varToPosition while that still holds pair numbers.
    for (int32_t v = 1; v <= N_; ++v) v2p[static_cast<std::size_t>(v)] = this->v2p(v);
    interruption();
    std::vector<int32_t> succ;
    struckDependencies(n, list.data(), pStart.data(), pCount.data(), v2p.data(), first.data(),
                       last.data(), succ);
    // With SUBOUT 0 this stays 0, and solveFixed() returns without fixing anything.
    t_.fixedVarCount = 0;
    if (subout == 0) {
      trace("SKIPPING REDUCTION DUE TO SUBOUT OPTION...");
    } else if (n > 0) {
      std::vector<int32_t> order(n1, 0), position(n1, 0), blockStart(n1, 0), low(n1, 0),
          parent(n1, 0);
      trace("CALLING TRIANGULARIZATION ROUTINES...");
      int32_t blocks = 0;
      // Leaves out the unused entry succ[0].
      const int32_t succLength = static_cast<int32_t>(succ.size()) - 1;
      // BUMPS comes first because MINBMP takes its block count, order and block starts. How many
      // pairs struckReduce can accept depends on the `order` these two calls leave.
      BUMPS(n, succLength, first.data(), last.data(), succ.data(), order.data(), position.data(),
            blockStart.data(), low.data(), parent.data(), blocks);
      interruption();
      MINBMP(n, succ.data(), first.data(), succLength, last.data(), blocks, order.data(),
             blockStart.data(), low.data(), position.data(), parent.data());
      interruption();
      // The reduction: pairs solvable one after another to the front.
      for (int32_t v = 1; v <= N_; ++v) setV2p(v, 0);
      std::vector<int32_t> solved(N1, 0), fixedVar(n1, 0), rowOrder(n1, 0);
      int32_t fixed = 0;
      struckReduce(n, N_, order.data(), pairVar.data(), pairRow.data(), list.data(), pStart.data(),
                   pCount.data(), solved.data(), fixed, fixedVar.data(), rowOrder.data());
      for (int32_t k = 1; k <= fixed; ++k) {
        t_.fixedVarCount = k;
        statupd(1, N_ - k);
        statupd(2, t_.rowCount - k);
        interruption();
        setP2v(k, fixedVar[static_cast<std::size_t>(k)]);
        setV2p(fixedVar[static_cast<std::size_t>(k)], k);
      }
      t_.fixedVarCount = fixed;
      // rowOrder is filled from 1 to n, so the refused rows get places too, behind the fixed ones.
      for (int32_t k = 1; k <= n; ++k) {
        putRowInt(m_.positionToRow(), k, rowOrder[static_cast<std::size_t>(k)]);
        putRowInt(m_.rowToPosition(), rowOrder[static_cast<std::size_t>(k)], k);
      }
    }
    statupd(-1, N_ - t_.fixedVarCount);
    statupd(-2, t_.rowCount - t_.fixedVarCount);
    interruption();
    if (t_.traceLevel >= 2) {
      BLANKL(t_, t_.currentOutput, 1);
      trace(" NO. OF FIXED VARS FOUND:" + fmtInt(t_.fixedVarCount, 6));
    }
    solveFixed();
  }
}

// Computes the fixed values in position order. The order matters: SECSLV leaves each value in the
// variable table, and a later row reads the values of the variables solved before it.
void Analyzer::solveFixed() {
  const int32_t fixed = t_.fixedVarCount;
  if (fixed <= 0) return;
  // Room for the worst case, in which every fixed pair turns out non-unique, at two words each.
  int32_t words = 2 * fixed, st = 0;
  setblk(kTypeInt, words, work_, t_.blocks, m_.nonUniquePairs, st);
  if (st != 0) workSpace(7);
  // Each pass solves its fixed pairs afresh; the list holds this pass's.
  m_.nonUniqueCount = 0;
  for (int32_t k = 1; k <= fixed; ++k) {
    const int32_t v = p2v(k);
    const int32_t r = rowInt(m_.positionToRow(), k);
    int32_t errors = 0, res = 1;
    SECSLV(work_, t_, r, v, errors, res);
    if (res == 1) {
      t_.errNum1 = r;
      t_.errNum2 = v;
      t_.errNum3 = errors;
      throw Stop{11};
    }
    // Solved but not unique: the value is still used and the pair is noted. The first pair goes to
    // words 1 and 2, the second to 3 and 4.
    if (res == -1) {
      IntBlock pairs(work_, t_.blocks, m_.nonUniquePairs);
      pairs.put(2 * m_.nonUniqueCount + 1, r);
      pairs.put(2 * m_.nonUniqueCount + 2, v);
      ++m_.nonUniqueCount;
    }
    IntBlock pass(work_, t_.blocks, m_.varPassBlock);
    // Only ever lowers the pass number: a variable fixed in pass 2 and solved again in pass 3
    // keeps 2, and one known beforehand keeps 0.
    if (p_ < pass.get(v)) pass.put(v, p_);
    IntBlock(work_, t_.blocks, m_.varState).put(v, 4);
  }
  interruption();
  if (t_.traceLevel > 0) {
    BLANKL(t_, t_.currentOutput, 1);
    trace(" VARIABLE VALUES:");
    IntBlock status(work_, t_.blocks, m_.varState), pass(work_, t_.blocks, m_.varPassBlock);
    RealBlock value(work_, t_.blocks, m_.varValue);
    for (int32_t v = 1; v <= N_; ++v) {
      const int32_t s = status.get(v);
      std::string name = VDX2NH(t_, v, 20);
      name.resize(20, ' ');
      trace(std::string(s == 4 ? "F" : s > 4 ? "P" : " ") + fmtInt(v, 7) + "." + name +
            fmtG(value.get(v), 20, 8) + fmtInt(pass.get(v), 20));
    }
  }
}

// Completes both orders so that every variable and row has a position. With 5 variables, of which
// v4 and v2 are fixed in that order, the result is 4, 2, 1, 3, 5. Rows are treated alike. Without
// fixed variables both orders are the natural one.
void Analyzer::finalOrder() {
  trace("ALL EXPRESSIONS NOW DEFINED...RE-PERMUTING...");
  const int32_t rows = t_.rowCount;
  // Zero means not placed yet, so old positions have to go before the fixed ones are entered.
  for (int32_t v = 1; v <= N_; ++v) setV2p(v, 0);
  for (int32_t r = 1; r <= rows; ++r) putRowInt(m_.rowToPosition(), r, 0);
  const int32_t fixed = t_.fixedVarCount;
  for (int32_t k = 1; k <= fixed; ++k) {
    putRowInt(m_.rowToPosition(), rowInt(m_.positionToRow(), k), k);
    setV2p(p2v(k), k);
  }
  // Filling starts behind the fixed part, whose entries in positionToVar and positionToRow stay as
  // the reduction left them.
  int32_t c = fixed;
  for (int32_t v = 1; v <= N_; ++v)
    if (v2p(v) == 0) {
      ++c;
      setP2v(c, v);
      setV2p(v, c);
    }
  c = fixed;
  for (int32_t r = 1; r <= rows; ++r)
    if (rowInt(m_.rowToPosition(), r) == 0) {
      ++c;
      putRowInt(m_.positionToRow(), c, r);
      putRowInt(m_.rowToPosition(), r, c);
    }
}

}  // namespace

void STRUCK(int32_t *work, TlvContext &t, int32_t submodelCount, const int32_t *submodels,
            int32_t &result) {
  Analyzer a(work, t);
  result = a.run(submodelCount, submodels);
}

}  // namespace telvar
