// The definition calls of the solver interface: each checks its value and
// writes it into the control vector, refusing (nonzero, vector unchanged) a
// vector that COIDEF_INI has not prepared or a value out of range.
#include "clib/nlpsolve/coi_control.h"

#include <cmath>

namespace {

// Every refusal returns this one code, so a caller can't tell a null vector, a bad value and an
// unprepared vector apart.
constexpr int kRefused = 1;

// Applies `set` to the vector's record when `ok` holds.
template <typename Set>
int coi_define(int* cntvect, bool ok, Set set) {
  // This test comes before `set` runs, and callers rely on it: several pass a lambda that
  // dereferences a pointer known to be non-null only when `ok` is true.
  if (cntvect == nullptr || !ok) return kRefused;
  CoiControl c = coi_load(cntvect);
  // The whole record has been copied out by now, so even an unprepared vector must have room for
  // COIDEF_SIZE() ints.
  if (c.magic != kCoiMagic) return kRefused;
  set(c);
  coi_store(cntvect, c);
  return 0;
}

// Both limits are inclusive, and the member pointer picks the field to write. With limits 0 and 2,
// a value of 2 is stored and 3 is refused.
int coi_define_int(int* cntvect, const int* value, int lo, int hi, int32_t CoiControl::*field) {
  if (value == nullptr) return kRefused;
  int v = *value;
  return coi_define(cntvect, v >= lo && v <= hi, [&](CoiControl& c) { c.*field = v; });
}

constexpr int kMaxInt = 2147483647;

}  // namespace

int COIDEF_SIZE() { return kCoiControlInts; }

// Overwrites the vector without looking at its old content, so a second call puts every field back
// to its default and drops the callbacks, the user memory and the solver slot.
int COIDEF_INI(int* cntvect) {
  if (cntvect == nullptr) return kRefused;
  CoiControl c;
  c.magic = kCoiMagic;
  coi_store(cntvect, c);
  return 0;
}

int COIDEF_NUMVAR(int* v, const int* x) { return coi_define_int(v, x, 0, kMaxInt, &CoiControl::numvar); }
int COIDEF_NUMCON(int* v, const int* x) { return coi_define_int(v, x, 1, kMaxInt, &CoiControl::numcon); }
int COIDEF_NUMNZ(int* v, const int* x) { return coi_define_int(v, x, 0, kMaxInt, &CoiControl::numnz); }
int COIDEF_NUMNLNZ(int* v, const int* x) { return coi_define_int(v, x, 0, kMaxInt, &CoiControl::numnlnz); }
int COIDEF_BASE(int* v, const int* x) { return coi_define_int(v, x, 0, 1, &CoiControl::base); }
// The two legal values are not a contiguous range: limits of -1 and 1 would let 0 through.
int COIDEF_OPTDIR(int* v, const int* x) {
  bool ok = x != nullptr && (*x == -1 || *x == 1);
  return coi_define(v, ok, [&](CoiControl& c) { c.optdir = *x; });
}
// Checked only for sign, not against the row count or the index base, so it may be set before
// either of them.
int COIDEF_OBJCON(int* v, const int* x) { return coi_define_int(v, x, 0, kMaxInt, &CoiControl::objcon); }
int COIDEF_ITLIM(int* v, const int* x) { return coi_define_int(v, x, 0, kMaxInt, &CoiControl::itlim); }
int COIDEF_ERRLIM(int* v, const int* x) { return coi_define_int(v, x, 0, kMaxInt, &CoiControl::errlim); }
int COIDEF_STDOUT(int* v, const int* x) { return coi_define_int(v, x, 0, 1, &CoiControl::use_stdout); }
int COIDEF_INISTAT(int* v, const int* x) { return coi_define_int(v, x, 0, 2, &CoiControl::inistat); }
int COIDEF_FVFORALL(int* v, const int* x) { return coi_define_int(v, x, 0, 1, &CoiControl::fvforall); }
int COIDEF_FVINCLIN(int* v, const int* x) { return coi_define_int(v, x, 0, 1, &CoiControl::fvinclin); }
int COIDEF_EMPTYROW(int* v, const int* x) { return coi_define_int(v, x, 0, 1, &CoiControl::emptyrow); }
int COIDEF_EMPTYCOL(int* v, const int* x) { return coi_define_int(v, x, 0, 1, &CoiControl::emptycol); }
int COIDEF_DISCONT(int* v, const int* x) { return coi_define_int(v, x, 0, 1, &CoiControl::discont); }
int COIDEF_DEBUG2D(int* v, const int* x) { return coi_define_int(v, x, 0, 1, &CoiControl::debug2d); }
int COIDEF_DEBUGFV(int* v, const int* x) { return coi_define_int(v, x, 0, 1, &CoiControl::debugfv); }
int COIDEF_MAXSUP(int* v, const int* x) { return coi_define_int(v, x, 0, kMaxInt, &CoiControl::maxsup); }
int COIDEF_NUM2D(int* v, const int* x) { return coi_define_int(v, x, 0, kMaxInt, &CoiControl::num2d); }

// NaN and infinity are refused, but zero is accepted; run_on raises anything smaller than 1e-6 to
// that value.
int COIDEF_RESLIM(int* v, const double* x) {
  bool ok = x != nullptr && std::isfinite(*x) && *x >= 0.0;
  return coi_define(v, ok, [&](CoiControl& c) { c.reslim = *x; });
}

// Null is accepted here. The address also matters to resumes_last_solve, which resumes from the
// last solve only when it is the same.
int COIDEF_USRMEM(int* v, void* usrmem) {
  return coi_define(v, true, [&](CoiControl& c) { c.usrmem = usrmem; });
}

// Stores the address of the caller's pointer, not the instance. solver_of creates the instance
// through it on first use, so the slot must start null and outlive the solves.
int coi_define_solver(int* v, CoiSolver** slot) {
  return coi_define(v, slot != nullptr, [&](CoiControl& c) { c.solver = slot; });
}

int coi_define_cutoff(int* v, int on) {
  return coi_define(v, on == 0 || on == 1, [&](CoiControl& c) { c.cutoff = on; });
}

// With a cutoff this selects the barrier oracle and a looser restoration tolerance; without one,
// it lengthens the limited-memory history if the Hessian is approximated.
int coi_define_global(int* v, int on) {
  return coi_define(v, on == 0 || on == 1, [&](CoiControl& c) { c.global = on; });
}

// A null routine is refused, so a callback once set can be replaced but is cleared only by
// COIDEF_INI.
#define COI_DEFINE_CALLBACK(NAME, TYPE, FIELD)                                 \
  int NAME(int* v, TYPE routine) {                                             \
    return coi_define(v, routine != nullptr, [&](CoiControl& c) { c.FIELD = routine; }); \
  }
COI_DEFINE_CALLBACK(COIDEF_MESSAGE, CoiMessage, message)
COI_DEFINE_CALLBACK(COIDEF_ERRMSG, CoiErrMsg, errmsg)
COI_DEFINE_CALLBACK(COIDEF_STATUS, CoiStatus, status)
COI_DEFINE_CALLBACK(COIDEF_SOLUTION, CoiSolution, solution)
COI_DEFINE_CALLBACK(COIDEF_READMATRIX, CoiReadMatrix, readmatrix)
COI_DEFINE_CALLBACK(COIDEF_FDEVAL, CoiFDEval, fdeval)
COI_DEFINE_CALLBACK(COIDEF_2DDIR, Coi2DDir, dir2d)
COI_DEFINE_CALLBACK(COIDEF_2DLAGR, Coi2DLagr, lagr2d)
COI_DEFINE_CALLBACK(COIDEF_OPTION, CoiOption, option)
COI_DEFINE_CALLBACK(COIDEF_PROGRESS, CoiProgress, progress)
#undef COI_DEFINE_CALLBACK
