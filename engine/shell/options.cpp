// The option table, the two forms of the option values (vectors and named
// fields), the routines that set, reset and look up options, the SET command
// and the BIP command's bound on the integer solution.
#include <cmath>
#include <cstring>
#include <string>

#include "shell/engine.h"
#include "shell/fmtfield.h"
#include "shell/options.h"

namespace telvar {

// Option k is row k - 1. The row order must follow TLV_OPTION_LIST, because kFieldRefs is built
// from that list and the two are matched by position alone: a row out of place would tie one
// option's name and range to another option's field. The numbers after the kind are the real
// default, the integer default, the integer range and the real range; the columns of the other
// kind stay 0 and are not used for range checks.
const OptionRow kOptionTable[kOptionCount] = {
    {"ILFTOL", kOptReal, 3e-6, 0, 0, 0, 1e-16, -1.0, "Initial linear feasibility tolerance"},
    {"FLFTOL", kOptReal, 1e-7, 0, 0, 0, 1e-16, -1.0, "Final linear feasibility tolerance"},
    {"INFTOL", kOptReal, 0.001, 0, 0, 0, 0.0, -1.0, "Initial nonlinear feasibility tolerance"},
    {"FNFTOL", kOptReal, 1e-6, 0, 0, 0, 0.0, -1.0, "Final nonlinear feasibility tolerance"},
    {"RELINT", kOptReal, 8e-6, 0, 0, 0, 1e-32, 1.0, "Relative integrality tolerance"},
    {"NOPTOL", kOptReal, 2e-7, 0, 0, 0, 0.0, 1.0, "Nonlinear optimality tolerance"},
    {"ITRSLW", kOptInt, 0.0, 5, 2, -1, 0.0, 0.0, "Iteration limit for slow progress"},
    {"DERCMP", kOptInt, 0.0, 0, 0, 4, 0.0, 0.0, "Deriv (0:Tlv,1:BackA,2:FrwdA,3:CentD,4:FrwdD)"},
    {"ITRLIM", kOptInt, 0.0, 0, 0, -1, 0.0, 0.0, "Iteration limit (0:no limit)"},
    {"TIMLIM", kOptInt, 0.0, 0, 0, -1, 0.0, 0.0, "Solver time limit in seconds (0:no limit)"},
    {"OBJCTS", kOptInt, 0.0, 1, 0, 1, 0.0, 0.0, "Objective cuts (1:yes, 0:no)"},
    {"MXMEMB", kOptInt, 0.0, 32, 1, -1, 0.0, 0.0, "Memory limit in bytes (N/A on some machines)"},
    {"CUTAPP", kOptInt, 0.0, 2, 0, 2, 0.0, 0.0, "Cuts appl. (0:root, 1:all, 2:solver chooses)"},
    {"ABSINT", kOptReal, 1e-6, 0, 0, 0, 1e-32, 1.0, "Absolute integrality tolerance"},
    {"HEURIS", kOptInt, 0.0, 3, 0, 100, 0.0, 0.0, "IP heuristic level (0:none, 100:advanced)"},
    {"HURDLE", kOptNone, 0.0, 0, 0, 0, 0.0, 0.0, "IP hurdle value (use 'NONE' to disable)"},
    {"IPTOLA", kOptReal, 8e-8, 0, 0, 0, 0.0, -1.0, "IP absolute optimality tolerance"},
    {"IPTOLR", kOptReal, 5e-8, 0, 0, 0, 0.0, 1.0, "IP relative optimality tolerance"},
    {"TIM2RL", kOptInt, 0.0, 100, 0, -1, 0.0, 0.0, "Seconds before switching to IP rel opt tol"},
    {"NODESL", kOptInt, 0.0, 0, 0, 3, 0.0, 0.0, "Node selection (0:TELVAR,1:DFS,2:worst,3:best)"},
    {"LENPAG", kOptInt, 0.0, 0, 0, -1, 0.0, 0.0, "Terminal page length limit (0:none)"},
    {"LINLEN", kOptInt, 0.0, 76, 64, 200, 0.0, 0.0, "Terminal page width (0:none)"},
    {"TERSEO", kOptInt, 0.0, 0, 0, 3, 0.0, 0.0, "Output level (0:verb,1:terse,2:errors,3:none)"},
    {"STAWIN", kOptInt, 0.0, 1, 0, 1, 0.0, 0.0, "Post status window (Windows only)"},
    {"SPLASH", kOptInt, 0.0, 1, 0, 1, 0.0, 0.0, "Display splash screen (Windows only)"},
    {"OROUTE", kOptInt, 0.0, 0, 0, 1, 0.0, 0.0, "Route output to command window (Windows only)"},
    {"WNLINE", kOptInt, 0.0, 800, 200, -1, 0.0, 0.0, "Max command window lines (Windows only)"},
    {"WNTRIM", kOptInt, 0.0, 400, 100, -1, 0.0, 0.0, "Min command window lines (Windows only)"},
    {"STABAR", kOptInt, 0.0, 1, 0, 1, 0.0, 0.0, "Display status bar (Windows only)"},
    {"FILFMT", kOptInt, 0.0, 1, 0, 2, 0.0, 0.0, "File format (0:Tlv,1:Tv4,2:Qvt, Windows Only)"},
    {"TOOLBR", kOptInt, 0.0, 1, 0, 1, 0.0, 0.0, "Display toolbar (Windows only)"},
    {"CHKDUP", kOptInt, 0.0, 0, 0, 1, 0.0, 0.0, "Check for model names duplicated in data"},
    {"ECHOIN", kOptInt, 0.0, 0, 0, 1, 0.0, 0.0, "Echo command input to terminal"},
    {"ERRDLG", kOptInt, 0.0, 1, 0, 1, 0.0, 0.0, "Route errors to a dialog box (Windows only)"},
    {"USEPNM", kOptInt, 0.0, 0, 0, 1, 0.0, 0.0, "Allow direct use of set members in formulas"},
    {"NSTEEP", kOptInt, 0.0, 0, 0, 1, 0.0, 0.0, "Steepest edge selection for NLPs"},
    {"NCRASH", kOptInt, 0.0, 0, 0, 1, 0.0, 0.0, "Crash to get a good initial point in NLPs"},
    {"NSLPDR", kOptInt, 0.0, 1, 0, 1, 0.0, 0.0, "Use SLP search direction for NLPs"},
    {"SELCON", kOptInt, 0.0, 0, 0, 1, 0.0, 0.0, "Selective constraint evaluation"},
    {"PRBLVL", kOptInt, 0.0, 0, 0, 7, 0.0, 0.0, "Integer probing level (0:TELVAR,1:none,7:high)"},
    {"SOLVEL", kOptInt, 0.0, 0, 0, 3, 0.0, 0.0, "Linear solver (0:TELVAR,1:primal,2:dual,3:bar)"},
    {"REDUCE", kOptInt, 0.0, 2, 0, 2, 0.0, 0.0, "Reduce linear models (0:no, 1:yes, 2:TELVAR)"},
    {"SCALEM", kOptInt, 0.0, 1, 0, 1, 0.0, 0.0, "Scale linear models (1:yes, 0:no)"},
    {"PRIMPR", kOptInt, 0.0, 0, 0, 2, 0.0, 0.0, "Primal pricing (0:TELVAR, 1:devex, 2:partial)"},
    {"DUALPR", kOptInt, 0.0, 0, 0, 2, 0.0, 0.0, "Dual pricing (0:TELVAR, 1:Dantzig, 2:steepest)"},
    {"DUALCO", kOptInt, 0.0, 1, 0, 3, 0.0, 0.0, "Dual comp (0:no,1:pr,2:pr+rng,3:pr,opt only)"},
    {"RCMPSN", kOptInt, 0.0, 0, 0, 1, 0.0, 0.0, "Use R/C type names for MPS reads (1:yes,0:no)"},
    {"MREGEN", kOptInt, 0.0, 1, 0, 2, 0.0, 0.0, "Model regeneration (0:mod,1:mod/ext,2:always)"},
    {"BRANDR", kOptInt, 0.0, 0, 0, 2, 0.0, 0.0, "Branch direction (0:both,1:up,2:down)"},
    {"BRANPR", kOptInt, 0.0, 0, 0, 1, 0.0, 0.0, "Branch priority (0:TELVAR decides,1:binary)"},
    {"CUTOFF", kOptReal, 1e-9, 0, 0, 0, 0.0, -1.0, "Cutoff solution values smaller than this"},
    {"STRONG", kOptInt, 0.0, 10, 0, -1, 0.0, 0.0, "Strong branching level"},
    {"REOPTB", kOptInt, 0.0, 0, 0, 3, 0.0, 0.0, "IP warm start LP(0:TELVAR,1:prim,2:dual,3:bar)"},
    {"REOPTX", kOptInt, 0.0, 0, 0, 3, 0.0, 0.0, "IP cold start LP(0:TELVAR,1:prim,2:dual,3:bar)"},
    {"MAXCTP", kOptInt, 0.0, 200, 0, -1, 0.0, 0.0, "Max top cuts passes"},
    {"RCTLIM", kOptReal, 0.75, 0, 0, 0, 0.0, -1.0, "Relative cuts limit"},
    {"GUBCTS", kOptInt, 0.0, 1, 0, 1, 0.0, 0.0, "GUB cuts (1:yes,0:no)"},
    {"FLWCTS", kOptInt, 0.0, 1, 0, 1, 0.0, 0.0, "Flow cuts (1:yes,0:no)"},
    {"LFTCTS", kOptInt, 0.0, 1, 0, 1, 0.0, 0.0, "Lift cuts (1:yes,0:no)"},
    {"PLOCTS", kOptInt, 0.0, 1, 0, 1, 0.0, 0.0, "Plant location cuts (1:yes,0:no)"},
    {"DISCTS", kOptInt, 0.0, 1, 0, 1, 0.0, 0.0, "Disaggregation cuts (1:yes,0:no)"},
    {"KNPCTS", kOptInt, 0.0, 1, 0, 1, 0.0, 0.0, "Knapsack cover cuts (1:yes,0:no)"},
    {"LATCTS", kOptInt, 0.0, 1, 0, 1, 0.0, 0.0, "Lattice cuts (1:yes,0:no)"},
    {"GOMCTS", kOptInt, 0.0, 1, 0, 1, 0.0, 0.0, "Gomory cuts (1:yes,0:no)"},
    {"COFCTS", kOptInt, 0.0, 1, 0, 1, 0.0, 0.0, "Coefficient reduction cuts (1:yes,0:no)"},
    {"GCDCTS", kOptInt, 0.0, 1, 0, 1, 0.0, 0.0, "Greatest common divisor cuts (1:yes,0:no)"},
    {"SCLRLM", kOptInt, 0.0, 1000, 0, -1, 0.0, 0.0, "Syntax coloring line limit (Windows only)"},
    {"SCLRDL", kOptInt, 0.0, 0, 0, -1, 0.0, 0.0, "Syntax coloring time delay (Windows only)"},
    {"PRNCLR", kOptInt, 0.0, 1, 0, 1, 0.0, 0.0, "Parenthesis coloring (1:y, 0:n, Windows only)"},
    {"MULTIS", kOptInt, 0.0, 0, 0, -1, 0.0, 0.0, "NLP multi-start attempts (0:TELVAR,n:attempts)"},
    {"USEQPR", kOptInt, 0.0, 0, 0, 1, 0.0, 0.0, "Use quadratic recognition (1:y, 0:n)"},
    {"GLOBAL", kOptInt, 0.0, 0, 0, 1, 0.0, 0.0, "Use global solver on NLPs (1:y, 0:n)"},
    {"LNRISE", kOptInt, 0.0, 0, 0, 3, 0.0, 0.0, "Linearization (0:TELVAR,1:none,2:low,3:high)"},
    {"LNBIGM", kOptReal, 100000.0, 0, 0, 0, 0.0, -1.0, "Linearization Big M"},
    {"LNDLTA", kOptReal, 1e-6, 0, 0, 0, 0.0, -1.0, "Linearization Delta"},
    {"BASCTS", kOptInt, 0.0, 1, 0, 1, 0.0, 0.0, "Basis cuts (1:yes,0:no)"},
    {"MAXCTR", kOptInt, 0.0, 2, 0, -1, 0.0, 0.0, "Max tree cuts passes"},
    {"HUMNTM", kOptInt, 0.0, 0, 0, -1, 0.0, 0.0, "Minimum heuristic time limit (seconds)"},
    {"DECOMP", kOptInt, 0.0, 0, 0, 1, 0.0, 0.0, "Matrix decomposition (1:yes, 0:no)"},
    {"GLBOPT", kOptReal, 1e-6, 0, 0, 0, 0.0, -1.0, "Global solver optimality tolerance"},
    {"GLBDLT", kOptReal, 1e-7, 0, 0, 0, 0.0, -1.0, "Global solver delta tolerance"},
    {"GLBVBD", kOptReal, 1e10, 0, 0, 0, 0.0, -1.0, "Global solver variable bound limit"},
    {"GLBUBD", kOptInt, 0.0, 2, 0, 2, 0.0, 0.0, "Global solver bound use (0:no, 1:all, 2:some)"},
    {"GLBBRN", kOptInt, 0.0, 5, 0, 5, 0.0, 0.0, "Global solver branch selection (see doc)"},
    {"GLBBXS", kOptInt, 0.0, 1, 0, 1, 0.0, 0.0, "Global solver box (0:depth, 1:worst bnd)"},
    {"GLBREF", kOptInt, 0.0, 3, 0, 3, 0.0, 0.0, "Global solver reformulation (0:none, 3:max)"},
    {"SUBOUT", kOptInt, 0.0, 3, 0, 3, 0.0, 0.0, "Fixed var reduct (0:n,1:y,2:lin glb/ms,3:lin)"},
    {"NLPVER", kOptInt, 0.0, 0, 0, 2, 0.0, 0.0, "NLP solver version (0:TELVAR, 1:1.0, 2:2.0)"},
    {"DBGCLD", kOptInt, 0.0, 0, 0, 3, 0.0, 0.0, "Debug cold solver(0:TELVAR,1:pr,2:du,3:br)"},
    {"DBGWRM", kOptInt, 0.0, 0, 0, 3, 0.0, 0.0, "Debug warm solver(0:TELVAR,1:pr,2:du,3:br)"},
    {"LCRASH", kOptInt, 0.0, 1, 0, 2, 0.0, 0.0, "Use aggressive crashing for NLPs (0:no-2:hi)"},
    {"BCROSS", kOptInt, 0.0, 1, 0, 1, 0.0, 0.0, "Vertex crossover with barrier solver(1:y,0:n)"},
    {"LOWMEM", kOptInt, 0.0, 0, 0, 1, 0.0, 0.0, "Opt for less memory usage (1:y, 0:n)"},
    {"FILOUT", kOptInt, 0.0, 0, 0, 1, 0.0, 0.0, "Fill workbook ranges and databases (1:y, 0:n)"},
    {"DBGLVL", kOptInt, 0.0, 15, 1, 15, 0.0, 0.0, "Debug output level (1:little, 15:all)"},
    {"UNARYM", kOptInt, 0.0, 1, 0, 1, 0.0, 0.0, "Unary minus priority (1:high, 0:low)"},
    {"LINEAR", kOptInt, 0.0, 0, 0, 1, 0.0, 0.0, "Assume linearity (saves memory) (1:yes, 0:no)"},
    {"LOPTOL", kOptReal, 1e-7, 0, 0, 0, 1e-16, -1.0, "Linear optimality tolerance"},
    {"SECORD", kOptInt, 0.0, 0, 0, 1, 0.0, 0.0, "Use second order derivatives (1:yes, 0:no)"},
    {"NONNEG", kOptInt, 0.0, 1, 0, 1, 0.0, 0.0, "Variables default to nonnegative (1:yes, 0:no)"},
    {"BIGMVL", kOptReal, 1e8, 0, 0, 0, 10.0, -1.0, "Big M coef magnitude for integer programs"},
};

namespace {

static_assert(sizeof(kOptionTable) / sizeof(kOptionTable[0]) == kOptionCount);

// The named field(s) of each option, in option-number order.
struct FieldRef {
  // Pointers to members of OptionFields, so one loop can copy all options between fields and
  // vectors. A null pointer means the option has no field of that type; HURDLE is the one with
  // both.
  int32_t OptionFields::*intField;
  double OptionFields::*realField;
};
// The kind in the option list picks the macro. X(1, ILFTOL, REAL) becomes {nullptr,
// &OptionFields::ILFTOL}, and X(16, HURDLE, NONE) becomes {&OptionFields::HURDLESET,
// &OptionFields::HURDLE}.
#define TLV_REF_REAL(N) {nullptr, &OptionFields::N},
#define TLV_REF_INT(N) {&OptionFields::N, nullptr},
#define TLV_REF_NONE(N) {&OptionFields::N##SET, &OptionFields::N},
#define TLV_OPTION_REF(num, N, K) TLV_REF_##K(N)
const FieldRef kFieldRefs[] = {TLV_OPTION_LIST(TLV_OPTION_REF)};
#undef TLV_OPTION_REF
// This array takes its length from TLV_OPTION_LIST, so adding an option to the list without
// raising kOptionCount stops the build.
static_assert(sizeof(kFieldRefs) / sizeof(kFieldRefs[0]) == kOptionCount);

// The top of the allowed range, with -1 in the table read as no bound. ITRLIM has -1 and gets
// 2147483640; LINLEN has 200 and keeps it.
int32_t intHigh(const OptionRow &row) { return row.intHigh == -1 ? kLargestInt : row.intHigh; }
double realHigh(const OptionRow &row) { return row.realHigh == -1.0 ? kInfinity : row.realHigh; }

// Compares six characters, so the name need not end after them.
bool isHurdle(const char *name) { return std::strncmp(name, "HURDLE", 6) == 0; }

// Fills the vector slots and leaves the named fields alone; callers run LOADPSCALAR afterwards.
// The vectors count from 1 and the table from 0, hence k - 1. Both slots are written whatever the
// kind, which for HURDLE clears the set flag as well as the value.
void copyDefaults(TlvContext &t, int32_t k) {
  t.optReal[k] = kOptionTable[k - 1].realDefault;
  t.optInt[k] = kOptionTable[k - 1].intDefault;
}

// Serves integer and real options. HURDLE must be handled by the caller, since its value means
// nothing without the set flag.
std::string valueText(const TlvContext &t, int32_t k, bool current) {
  const OptionRow &row = kOptionTable[k - 1];
  if (row.kind == kOptInt) return std::to_string(current ? t.optInt[k] : row.intDefault);
  return fmtFree(current ? t.optReal[k] : row.realDefault);
}

void showCurrentValue(TlvContext &t, int32_t k) {
  const OptionRow &row = kOptionTable[k - 1];
  std::string first = std::string(" Current value for parameter ") + row.name + " is: ";
  std::string second = "        Default value for parameter is: ";
  if (row.kind == kOptNone) {
    // The integer slot of HURDLE is its set flag. The real slot is shown only when the flag is on,
    // so a bound of 0 still differs from NONE.
    first += t.optInt[k] != 0 ? fmtFree(t.optReal[k]) : "NONE";
    second += "NONE";
  } else {
    first += valueText(t, k, true);
    second += valueText(t, k, false);
  }
  LPRINT(t, t.screenOutput, first);
  LPRINT(t, t.screenOutput, second);
  BLANKL(t, t.screenOutput, 1);
}

// Runs after SETPAM has stored the new value: the new one is read from the vectors, and the old
// one must have been saved by the caller beforehand.
void changeReport(TlvContext &t, int32_t k, int32_t oldInt, double oldReal) {
  const OptionRow &row = kOptionTable[k - 1];
  std::string line = std::string("    ") + row.name;
  if (row.kind == kOptInt) {
    line += fmtInt(oldInt, 14) + fmtInt(t.optInt[k], 14);
  } else if (row.kind == kOptReal) {
    line += "       " + fmtG(oldReal, 14, 6) + fmtG(t.optReal[k], 14, 6);
  } else {
    // For HURDLE either side of the change may be NONE, so the flags choose among four layouts and
    // an unset value is never printed as a number.
    const bool oldSet = oldInt != 0;
    const bool newSet = t.optInt[k] != 0;
    if (!oldSet && !newSet) line += "              NONE          NONE";
    else if (!oldSet) line += "              NONE    " + fmtG(t.optReal[k], 14, 6);
    else if (!newSet) line += "        " + fmtG(oldReal, 14, 6) + "      NONE";
    else line += "        " + fmtG(oldReal, 14, 6) + fmtG(t.optReal[k], 14, 6);
  }
  BLANKL(t, t.screenOutput, 1);
  LPRINT(t, t.screenOutput, "   Parameter        Old Value     New Value");
  LPRINT(t, t.screenOutput, line);
  BLANKL(t, t.screenOutput, 1);
}

// Reads a new value for option k from the read position (steps of the value
// rule); true when it is accepted.
bool readValue(TlvContext &t, int32_t k, int32_t &iv, double &v) {
  const OptionRow &row = kOptionTable[k - 1];
  // The sign is taken ahead of the number and applied at the end, so the caps and the whole-number
  // test below work on the value without its sign.
  double sign = GETSGN(t);
  if (sign == 0.0) sign = 1.0;
  int32_t flag = 0;
  v = GETNUM(t, flag);
  if (v > kInfinity) v = kInfinity;
  if (flag != 0) {
    t.readPos -= 1;
    // Text that is not a number is accepted for HURDLE alone, and only if the next four characters
    // are NONE. That gives a flag of 0, which SETPAM stores as unset.
    if (row.kind != kOptNone) return false;
    static const char kNone[] = "NONE";
    for (int32_t c = 0; c < 4; ++c) {
      if (GETCH(t) != kNone[c]) return false;
    }
    iv = 0;
    v = 0.0;
    return true;
  }
  if (row.kind == kOptInt) {
    // The cap comes before the cast, because converting a double outside the int32_t range is
    // undefined. An entry of 3e9 for ITRLIM becomes 2147483640 and is accepted, as that option has
    // no upper bound, while for LINLEN it is still refused by the limit of 200.
    if (v > kLargestInt) v = kLargestInt;
    const double whole = std::trunc(v);
    // An integer option takes 5 or 5.0 but refuses 2.5; nothing is rounded.
    if (whole != v) return false;
    iv = static_cast<int32_t>(whole);
  } else {
    iv = 0;
  }
  if (sign < 0) {
    v = -v;
    iv = -iv;
  }
  // The range is tested with the sign applied: -5 for ITRLIM is below its low of 0 and is refused.
  if (row.kind == kOptInt) return row.intLow <= iv && iv <= intHigh(row);
  if (row.kind == kOptReal) return row.realLow <= v && v <= realHigh(row);
  // HURDLE has no range of its own. A number turns the set flag on, whatever its value.
  iv = 1;
  return true;
}

// The six characters at the read position, the position moved past them.
std::string sixCharacters(TlvContext &t) {
  // Starts from blanks so that positions outside the line buffer read as blanks. The read position
  // counts from 1, so position p is inputLine[p - 1].
  std::string six(6, ' ');
  for (int32_t c = 0; c < 6; ++c) {
    const int32_t p = t.readPos + c;
    if (p >= 1 && p <= kLineBuffer) six[static_cast<std::size_t>(c)] = t.inputLine[p - 1];
  }
  for (char &c : six) {
    // NUL characters become blanks, which keeps the result a full six characters when it is passed
    // on as a C string to GETPARAMX.
    if (c == 0) c = ' ';
  }
  t.readPos += 6;
  return six;
}

}  // namespace

// Copies the named fields into the vectors. Slots with no field of their type, such as optInt of a
// real option, keep what they held.
void LOADPVECTOR(TlvContext &t) {
  for (int32_t k = 1; k <= kOptionCount; ++k) {
    const FieldRef &f = kFieldRefs[k - 1];
    if (f.intField != nullptr) t.optInt[k] = t.opt.*f.intField;
    if (f.realField != nullptr) t.optReal[k] = t.opt.*f.realField;
  }
}

// Copies the vectors into the named fields, for all options and not just a changed one. Any field
// written directly since the last LOADPVECTOR is therefore overwritten by its older vector slot.
void LOADPSCALAR(TlvContext &t) {
  for (int32_t k = 1; k <= kOptionCount; ++k) {
    const FieldRef &f = kFieldRefs[k - 1];
    if (f.intField != nullptr) t.opt.*f.intField = t.optInt[k];
    if (f.realField != nullptr) t.opt.*f.realField = t.optReal[k];
  }
}

// Sets the vectors first and then the fields from them, so both forms agree on return.
void DEFPARAM(TlvContext &t) {
  for (int32_t k = 1; k <= kOptionCount; ++k) copyDefaults(t, k);
  LOADPSCALAR(t);
}

// A number outside 1 to 101 resets nothing, but the vectors are still copied to the fields.
void RESETAPARAM(TlvContext &t, int32_t number) {
  if (number >= 1 && number <= kOptionCount) copyDefaults(t, number);
  LOADPSCALAR(t);
}

// Returns the option number, counted from 1, or 0 when no name matches; "TIMLIM" gives 10. The
// match is exact in case, and memcmp compares six bytes, so the caller must supply at least six
// readable ones. A longer name matches on its first six.
int32_t GETPARAMX(const char *name) {
  for (int32_t k = 1; k <= kOptionCount; ++k) {
    if (std::memcmp(name, kOptionTable[k - 1].name, 6) == 0) return k;
  }
  return 0;
}

// The limit is inclusive and works on the magnitude. With the default CUTOFF of 1e-9, both 5e-10
// and -1e-9 become 0, while 2e-9 stays.
void CHOPOFF(const TlvContext &t, double &value) {
  if (std::fabs(value) <= t.opt.CUTOFF) value = 0.0;
}

// Sets one option by name, or all of them to their defaults for "DEFAUL". The status is 0 when
// done, 1 for an unknown name and 2 for a value out of range; in the last two cases no option
// changes. The name must have six readable characters. Which of the two values counts depends on
// the option's kind, and HURDLE uses both: intValue as the set flag and realValue as the bound.
void SETPAM(TlvContext &t, const char *name, int32_t intValue, double realValue, int32_t &status) {
  if (std::strncmp(name, "DEFAUL", 6) == 0) {
    for (int32_t k = 1; k <= kOptionCount; ++k) copyDefaults(t, k);
    LOADPSCALAR(t);
    status = 0;
    return;
  }
  const int32_t k = GETPARAMX(name);
  t.errNum1 = k;
  if (k == 0) {
    setTextArg(t.errorText, std::string_view(name, 6));
    ERRMSH(t, 130);
    status = 1;
    return;
  }
  const OptionRow &row = kOptionTable[k - 1];
  bool ok = true;
  // Both ends are inclusive: ITRSLW has a low of 2, so 1 is refused and 2 accepted. For a real
  // option a NaN fails the comparison and is refused. For HURDLE only the flag is tested, and the
  // bound may be any number.
  if (row.kind == kOptInt) ok = row.intLow <= intValue && intValue <= intHigh(row);
  else if (row.kind == kOptReal) ok = row.realLow <= realValue && realValue <= realHigh(row);
  else if (row.kind == kOptNone && isHurdle(name)) ok = intValue == 0 || intValue == 1;
  if (!ok) {
    ERRMSH(t, 129);
    BLANKL(t, t.screenOutput, 1);
    status = 2;
    return;
  }
  if (row.kind == kOptInt) t.optInt[k] = intValue;
  else if (row.kind == kOptReal) t.optReal[k] = realValue;
  // HURDLE matches neither kind above, so its flag and bound are stored here together.
  if (isHurdle(name)) {
    t.optInt[k] = intValue;
    t.optReal[k] = realValue;
  }
  status = 0;
  LOADPSCALAR(t);
}

// Takes the option, by number or by name, and then the new value, repeating each question until
// the answer is usable or empty. An empty answer to the first gives message 61; an empty answer to
// the second shows the current value and changes nothing.
void SETPCOM(TlvContext &t) {
  // GETBIP writes its bound to the named fields alone. Without this copy, the LOADPSCALAR that
  // follows a change would put the older HURDLE from the vectors back over it.
  LOADPVECTOR(t);
  GETRSP(t, "Parameter?", 5);
  if (t.lineLength == 0) {
    ERRMSH(t, 61);
    return;
  }
  int32_t k = 0;
  for (;;) {
    const int32_t remembered = t.readPos;
    int32_t flag = 0;
    double value = GETNUM(t, flag);
    if (value > kInfinity) value = kInfinity;
    if (flag == 1) {
      // The text was not a number, so the position returns to where the number scan began and the
      // same characters are read as a name.
      t.readPos = remembered;
      const std::string six = sixCharacters(t);
      // Six characters are compared, so DEFAULT works as well as DEFAUL.
      if (six == "DEFAUL") {
        DEFPARAM(t);
        BLANKL(t, t.screenOutput, 1);
        LPRINT(t, t.screenOutput, " Default parameter values restored.");
        BLANKL(t, t.screenOutput, 1);
        return;
      }
      k = GETPARAMX(six.c_str());
      if (k != 0) {
        t.errNum1 = k;
        break;
      }
      setTextArg(t.errorText, six);
      ERRMSH(t, 130);
    } else {
      const double whole = std::trunc(value);
      // errNum1 is limited before the cast, since an entry such as 1e30 does not fit an int32_t.
      t.errNum1 = whole > kLargestInt ? kLargestInt : whole < -kLargestInt ? -kLargestInt : static_cast<int32_t>(whole);
      // An option number must be whole and within 1 to 101: 10 selects TIMLIM, while 0, 10.5 and
      // 102 get message 128, with errNum2 holding the highest number.
      if (flag == 0 && whole == value && whole >= 1 && whole <= kOptionCount) {
        k = static_cast<int32_t>(whole);
        break;
      }
      t.errNum2 = kOptionCount;
      ERRMSH(t, 128);
    }
    // Drops the refused line before the question is put again.
    t.lineLength = 0;
    GETRSP(t, "Parameter?", 5);
    if (t.lineLength == 0) {
      ERRMSH(t, 61);
      return;
    }
  }
  GETRSP(t, "New value?", 5);
  if (t.lineLength == 0) {
    showCurrentValue(t, k);
    return;
  }
  for (;;) {
    int32_t iv = 0;
    double v = 0.0;
    if (readValue(t, k, iv, v)) {
      // Saved before SETPAM overwrites the slots, because changeReport needs both the old and the
      // new value.
      const int32_t oldInt = t.optInt[k];
      const double oldReal = t.optReal[k];
      int32_t status = 0;
      SETPAM(t, kOptionTable[k - 1].name, iv, v, status);
      LOADPSCALAR(t);
      if (status != 0) {
        ERRMSH(t, 61);
        return;
      }
      changeReport(t, k, oldInt, oldReal);
      return;
    }
    // readValue refused the text and no option has changed, so the user is told and asked again
    // for the same option.
    t.errNum1 = k;
    ERRMSH(t, 129);
    BLANKL(t, t.screenOutput, 1);
    t.lineLength = 0;
    GETRSP(t, "New value?", 5);
    if (t.lineLength == 0) {
      showCurrentValue(t, k);
      return;
    }
  }
}

// Sets or clears the HURDLE bound from a number or the word NONE. It writes the named fields and
// not the vectors, which SETPCOM allows for by running LOADPVECTOR first.
void GETBIP(TlvContext &t) {
  GETRSP(t, "BIP Value?", 5);
  if (t.lineLength == 0) {
    ERRMSH(t, 61);
    t.lineLength = 0;
    return;
  }
  double sign = GETSGN(t);
  if (sign == 0.0) sign = 1.0;
  // Remembered after any sign and before the number scan moves the position, so the NONE test can
  // look at the text from its first letter.
  const int32_t start = t.readPos;
  int32_t flag = 0;
  const double v = GETNUM(t, flag);
  // The bound must be the whole word: 5X is not a number.
  const bool wholeWord = flag == 0 && (t.readPos >= t.lineLength || t.inputLine[t.readPos] == ' ');
  if (flag == 0 && wholeWord) {
    // The flag goes on together with the value; the flag is what tells a bound of 0 from no bound.
    t.opt.HURDLE = sign * v;
    t.opt.HURDLESET = 1;
    LPRINT(t, t.screenOutput, " Bound on integer solution:" + fmtG(t.opt.HURDLE, 20, 8));
    BLANKL(t, t.screenOutput, 1);
    return;
  }
  // NONE must be all that is left on the line. With start at 5 and a line length of 8, 8 - 5 + 1
  // is 4 and the letters at indexes 4 to 7 are compared; NONEX has five characters left and is
  // refused.
  if (flag != 0 && t.lineLength - start + 1 == 4 && std::strncmp(t.inputLine + start - 1, "NONE", 4) == 0) {
    // Clears the flag alone. HURDLE keeps its former number, so code reading the bound must look
    // at HURDLESET first.
    t.opt.HURDLESET = 0;
    LPRINT(t, t.screenOutput, " Bound on integer solution: NONE");
    BLANKL(t, t.screenOutput, 1);
    return;
  }
  // Reached by text that is neither a whole word number nor NONE. The earlier bound stays, and the
  // rest of the line is dropped.
  ERRMSH(t, 61);
  t.lineLength = 0;
}

}  // namespace telvar
