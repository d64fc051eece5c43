// The library model's reset, names and ranges (see libmodel.h).
#include "generate/libmodel.h"

#include <new>
#include <string>
#include <vector>

#include "solve/apicall.h"
#include "memory/blkmem.h"
#include "compile/compiler.h"
#include "shell/engine.h"
#include "generate/matrix.h"
#include "solve/tlvprogress.h"

namespace telvar {

namespace {

// A name as the library takes it: without blanks and closing parentheses.
std::string squeezed(const std::string &name) {
  // Inner opening parentheses and commas stay: "X( 1, 2)" becomes "X(1,2".
  std::string out;
  for (char c : name)
    if (c != ' ' && c != ')') out.push_back(c);
  return out;
}

std::vector<char *> addresses(std::vector<std::string> &names) {
  // The pointers lead into the strings themselves, so the names must outlive the list and must not
  // change while it is in use.
  std::vector<char *> out;
  for (std::string &s : names) out.push_back(s.data());
  return out;
}

int32_t entryOf(void *array, int32_t i, int32_t fallback) {
  // Without an order array a position and its number are the same, which is what callers pass as
  // the fallback.
  if (array == nullptr) return fallback;
  int32_t v = 0;
  GETINT(array, i, v);
  return v;
}

void releaseRanges(TlvContext &t) {
  ModelStore &m = t.model;
  for (int32_t *h : {&objRangeDecrease(m), &objRangeIncrease(m), &rhsRangeDecrease(m),
                     &rhsRangeIncrease(m)})
    rlsblk(t.blocks, *h);
}

}  // namespace

int32_t CLEARMODEL(TlvContext &t) {
  if (t.libModel != nullptr) {
    const int32_t code = APIDELETEMODEL(t.libModel);
    // On a failed delete the context keeps its pointer, so the old model is still reachable; it is
    // cleared only once the delete has succeeded.
    if (code != 0) return code;
    t.libModel = nullptr;
  }
  int32_t error = 0;
  t.libModel = APICREATEMODEL(t.libEnv, &error);
  return error;
}

void LOADNAMES(int32_t *work, TlvContext &t, int32_t rcmpsn, int32_t &result) {
  ModelStore &m = t.model;
  result = 0;
  try {
    int32_t n = 0, rows = 0;
    int32_t code = APIGETDIMENSIONS(t.libModel, &n, &rows, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr);
    if (code != 0) {
      setTextArg(t.messageText, "QVgetDimensions");
      t.errNum1 = code;
      result = 2;
      return;
    }
    // Stores only the code and the result. The message text is set for the size query above, not
    // for the name calls that use this.
    auto failed = [&](int32_t c) {
      if (c == 0) return false;
      t.errNum1 = c;
      result = 2;
      return true;
    };
    if (m.titleLen > 0 && m.titleBlock != 0) {
      // At most 199 characters of the title are taken, and its blanks become underscores so that
      // it reads as one word.
      const int32_t length = m.titleLen < 199 ? m.titleLen : 199;
      std::string title(CharBlock(work, t.blocks, m.titleBlock).data(), static_cast<std::size_t>(length));
      for (char &c : title)
        if (c == ' ') c = '_';
      if (failed(APILOADTITLE(t.libModel, title.c_str()))) return;
    }
    // Variables in library order, the placeholder last.
    std::vector<std::string> names;
    // n counts the placeholder too, so it is taken off here. Library variable i sits behind the
    // fixed ones: with two fixed variables, i = 1 is read from position 3.
    for (int32_t i = 1; i <= n - t.extraVarCount; ++i) {
      if (rcmpsn == 1) {
        names.push_back(WRTRCNAM("C", t.genVarDigits, i));
      } else {
        const int32_t v = entryOf(t.positionToVar, t.fixedVarCount + i, t.fixedVarCount + i);
        names.push_back(squeezed(VDX2NH(t, v, 199)));
      }
    }
    if (t.extraVarCount == 1)
      names.push_back(rcmpsn == 1 ? WRTRCNAM("C", t.genVarDigits, n) : "<Dummy_Variable>");
    // The addresses are taken only when the list of names is complete, because a later push_back
    // could move the strings.
    std::vector<char *> list = addresses(names);
    if (!list.empty() && failed(APILOADVARNAMES(t.libModel, list.data()))) return;
    // The objective.
    std::string objective = rcmpsn == 1             ? "ROBJ"
                            : m.objectiveRow == 0   ? "<Dummy_Objective>"
                                                    : RDX2NH(t, m.objectiveRow, 199);
    if (failed(APILOADOBJNAME(t.libModel, objective.c_str()))) return;
    // Constraints in generation order, the objective skipped.
    names.clear();
    // k numbers the constraints apart from their positions, since the objective takes up a
    // position but no number. With two fixing rows and the objective at position 3, positions 4
    // and 5 become constraints 1 and 2.
    int32_t k = 0;
    for (int32_t p = t.fixedVarCount + 1; p <= t.rowCount && k < rows - t.extraVarCount; ++p) {
      const int32_t r = IntBlock(work, t.blocks, m.positionToRow()).get(p);
      if (r == m.objectiveRow) continue;
      ++k;
      names.push_back(rcmpsn == 1 ? WRTRCNAM("R", t.genRowDigits, k) : squeezed(RDX2NH(t, r, 199)));
    }
    if (t.extraVarCount == 1)
      names.push_back(rcmpsn == 1 ? WRTRCNAM("R", t.genRowDigits, rows) : "<Dummy_Constraint>");
    // The names were replaced since the variable call, so the old addresses no longer hold and are
    // built again.
    list = addresses(names);
    if (!list.empty() && failed(APILOADROWNAMES(t.libModel, list.data()))) return;
  } catch (const std::bad_alloc &) {
    result = 1;
  }
}

void LOADRANGES(int32_t *work, TlvContext &t, int32_t &result) {
  ModelStore &m = t.model;
  result = kRangesLoaded;
  // The callback is in place only for the range calls; both ways out of this routine take it off
  // again.
  APISETCALLBACK(t.libModel, TELVCALLBACKSIMPLE, &t);
  releaseRanges(t);
  // A model without variables still gets blocks of one element.
  const int32_t vars = t.genVarCount < 1 ? 1 : t.genVarCount;
  const int32_t rows = t.genRowCount + 1;
  bool ok = true;
  for (auto [h, n] : {std::pair{&objRangeDecrease(m), vars}, std::pair{&objRangeIncrease(m), vars},
                      std::pair{&rhsRangeDecrease(m), rows}, std::pair{&rhsRangeIncrease(m), rows}}) {
    int32_t count = n, status = 0;
    // The loop goes on after a failure and ok remembers it; the release below then covers all four
    // handles, whichever were obtained.
    setblk(kTypeReal, count, work, t.blocks, *h, status);
    if (status != 0) ok = false;
  }
  if (!ok) {
    releaseRanges(t);
    result = kRangesNoMemory;
    APISETCALLBACK(t.libModel, nullptr, nullptr);
    return;
  }
  // No allocation happens while the library fills the blocks.
  double *objDec = RealBlock(work, t.blocks, objRangeDecrease(m)).data();
  double *objInc = RealBlock(work, t.blocks, objRangeIncrease(m)).data();
  // The right-hand-side pointers skip element 1, so the library's row 0 lands in element 2 and row
  // 1 in element 3. This matches the matrix copy, where element 1 belongs to the objective.
  double *rhsDec = RealBlock(work, t.blocks, rhsRangeDecrease(m)).data() + 1;
  double *rhsInc = RealBlock(work, t.blocks, rhsRangeIncrease(m)).data() + 1;
  const char *routine = nullptr;
  int32_t code = 0;
  // A linear model needs two calls, the second made only if the first succeeded. A nonlinear one
  // without quadratic terms gets both kinds of range from one call. With quadratic terms neither
  // branch runs and routine stays null.
  if (t.genNonlinearVars == 0) {
    code = APIGETOBJECTIVERANGES(t.libModel, objDec, objInc);
    if (code != 0) {
      routine = "QVgetObjectiveRanges";
    } else {
      code = APIGETCONSTRAINTRANGES(t.libModel, rhsDec, rhsInc);
      if (code != 0) routine = "QVgetConstraintRanges";
    }
  } else if (t.genQuadNonzeros <= 0) {
    int32_t ignored = 0;
    code = APIGETNLPRANGES(t.libModel, &ignored, 1, rhsDec, rhsInc, 1, objDec, objInc, 0, nullptr,
                           nullptr);
    if (code != 0) routine = "QVgetNLPRanges";
  }
  // A routine name doubles as the failure mark: it is set only when its call returned a nonzero
  // code.
  if (routine != nullptr) {
    setTextArg(t.messageText, routine);
    t.errNum1 = code;
    result = kRangesLibraryError;
    releaseRanges(t);
  }
  APISETCALLBACK(t.libModel, nullptr, nullptr);
}

}  // namespace telvar
