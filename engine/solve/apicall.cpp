// The engine's calls into the callable library (see apicall.h).
#include "solve/apicall.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "solve/apiset.h"
#include "analyze/mathfn.h"
#include "shell/tlvcontext.h"

namespace telvar {

namespace {
// Forwards the engine's calls to the callable library, mostly one call each, and hands back the
// library's return code, where 0 means success. Calls ending in H take the handle of an array
// instead of a typed pointer, and heapArray casts it with no check of type or length. Several
// calls ask one broad library function for a single item by passing null for the outputs they do
// not want. The count functions read the model's sizes, allocate buffers from them and count what
// the library writes there. The user instruction callback runs the other way, from the library
// into the engine.
template <typename T>
T *heapArray(void *const &handle) {
  return static_cast<T *>(handle);
}
}  // namespace

// ---- row-wise input ----
int32_t APIBUILDLRWMODEL(QuorvModel *const &model) { return QVbuildLRWModel(model); }

int32_t APIADDLRWCONSTRAINT(QuorvModel *const &model, const char &type, const int32_t &count,
                            const int32_t *words, int32_t *index) {
  return QVaddLRWconstraint(model, type, count, words, index);
}

// Same library call as APIADDLRWCONSTRAINT, but words is the handle of an array that must hold at
// least count int32_t values; the cast cannot notice another element type.
int32_t APIADDLRWCONSTRAINTH(QuorvModel *const &model, const char &type, const int32_t &count,
                             void *const &words, int32_t *index) {
  return QVaddLRWconstraint(model, type, count, heapArray<const int32_t>(words), index);
}

int32_t APIADDLRWOBJECTIVE(QuorvModel *const &model, const int32_t &sense, const int32_t &count,
                           const int32_t *words, int32_t *index) {
  return QVaddLRWobjective(model, sense, count, words, index);
}

int32_t APIADDLRWOBJECTIVEH(QuorvModel *const &model, const int32_t &sense,
                            const int32_t &count, void *const &words, int32_t *index) {
  return QVaddLRWobjective(model, sense, count, heapArray<const int32_t>(words), index);
}

int32_t APIADDLRWNUMBERS(QuorvModel *const &model, const int32_t &count, const double *values) {
  return QVaddLRWNumbers(model, count, values, nullptr);
}

int32_t APIADDLRWNUMBERSH(QuorvModel *const &model, const int32_t &count, void *const &values) {
  return QVaddLRWNumbers(model, count, heapArray<const double>(values), nullptr);
}

int32_t APILOADLPINSTROWWISEH(QuorvModel *const &model, const int32_t &constraints,
                              const int32_t &objectives, const int32_t &variables,
                              void *const &varTypes, void *const &lower, void *const &upper) {
  return QVloadLPInstRowWise(model, constraints, objectives, variables,
                             heapArray<const char>(varTypes), nullptr, nullptr,
                             heapArray<const double>(lower), heapArray<const double>(upper));
}

// ---- whole-model load ----
int32_t APILOADNLPCODEH(QuorvModel *const &model, const int32_t &constraints,
                        const int32_t &objectives, const int32_t &variables,
                        const int32_t &numberCount, const int32_t *objectiveSense,
                        void *const &rowTypes, void *const &varTypes, void *const &words,
                        const int32_t &wordCount, const int32_t &indexFlag,
                        void *const &varIndex, void *const &numbers, const int32_t &startFlag,
                        void *const &start, const int32_t *objectiveStart,
                        const int32_t *objectiveLength, void *const &rowStart,
                        void *const &rowLength, void *const &lower, void *const &upper) {
  // Only varIndex and start have flags, and the flag decides, not the handle: with indexFlag 0 the
  // library gets null even if varIndex holds an array. The other handles are passed on as they
  // are.
  return QVloadNLPCode(model, constraints, objectives, variables, numberCount, objectiveSense,
                       heapArray<const char>(rowTypes), heapArray<const char>(varTypes),
                       heapArray<const int32_t>(words), wordCount,
                       indexFlag != 0 ? heapArray<const int32_t>(varIndex) : nullptr,
                       heapArray<const double>(numbers),
                       startFlag != 0 ? heapArray<const double>(start) : nullptr,
                       objectiveStart, objectiveLength, heapArray<const int32_t>(rowStart),
                       heapArray<const int32_t>(rowLength), heapArray<const double>(lower),
                       heapArray<const double>(upper));
}

// ---- model data ----
int32_t APIGETLPCONSTRAINTDATAI(QuorvModel *const &model, const int32_t &row, char *type,
                                double *rhs, int32_t *count, int32_t *columns, double *coefs) {
  return QVgetLPConstraintDatai(model, row, type, rhs, count, columns, coefs);
}

// Asks the row query for its count alone, so a caller can size columns and coefs before
// APIGETLPCONSTRAINTDATAI fills them.
int32_t APIGETROWNNZ(QuorvModel *const &model, const int32_t &row, int32_t *count) {
  return QVgetLPConstraintDatai(model, row, nullptr, nullptr, count, nullptr, nullptr);
}

// The type behind result depends on id and is not checked here; QVgetQCVarCount, for example,
// passes the address of an int32_t for both counts it asks for.
int32_t APIGETINFO(QuorvModel *const &model, const int32_t &id, void *result) {
  return QVgetInfo(model, id, result);
}

int32_t APIGETQCDATAI(QuorvModel *const &model, const int32_t &row, int32_t *count,
                      int32_t *first, int32_t *second, double *coefs) {
  return QVgetQCDatai(model, row, count, first, second, coefs);
}

int32_t APIGETVARTYPE(QuorvModel *const &model, char *types) {
  return QVgetVarType(model, types);
}

int32_t APIGETQCDATA(QuorvModel *const &model, int32_t *rows, int32_t *first, int32_t *second,
                     double *coefs) {
  return QVgetQCData(model, rows, first, second, coefs);
}

// The library call of APIGETLPDATA with three outputs requested. coefs lands in the slot that
// APIGETLPDATA calls c, not in the one for its matrix coefs.
int32_t APIGETLPOBJECTIVE(QuorvModel *const &model, int32_t *sense, double *constant,
                          double *coefs) {
  return QVgetLPData(model, sense, constant, coefs, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr);
}

// Uses the last two slots of the same call. The nulls are positional, so adding or dropping one
// would shift the bounds into other outputs.
int32_t APIGETLPBOUNDS(QuorvModel *const &model, double *lower, double *upper) {
  return QVgetLPData(model, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, lower, upper);
}

int32_t APIGETLPDATA(QuorvModel *const &model, int32_t *sense, double *constant, double *c,
                     double *b, char *rowTypes, int32_t *columnStart, int32_t *columnLength,
                     double *coefs, int32_t *rows, double *lower, double *upper) {
  return QVgetLPData(model, sense, constant, c, b, rowTypes, columnStart, columnLength, coefs,
                     rows, lower, upper);
}

int32_t APIGETNLPDATA(QuorvModel *const &model, int32_t *columnStart, int32_t *columnLength,
                      double *coefs, int32_t *rows, int32_t *objectiveCount,
                      int32_t *objectiveVars, double *objectiveCoefs, char *rowIsNonlinear) {
  return QVgetNLPData(model, columnStart, columnLength, coefs, rows, objectiveCount,
                      objectiveVars, objectiveCoefs, rowIsNonlinear);
}

int32_t APIGETDIMENSIONS(QuorvModel *const &model, int32_t *variables, int32_t *constraints,
                         int32_t *nonzeros, int32_t *qcNonzeros, int32_t *nlNonzeros,
                         int32_t *nlObjectiveNonzeros, int32_t *varNameLength,
                         int32_t *rowNameLength) {
  // The three nulls are library outputs that this signature does not offer. The other outputs are
  // all int32_t pointers, so a swapped pair would still compile.
  return QVgetDimensions(model, variables, constraints, nullptr, nonzeros, qcNonzeros, nullptr,
                         nlNonzeros, nlObjectiveNonzeros, varNameLength, rowNameLength,
                         nullptr);
}

// ---- names ----
int32_t APILOADTITLE(QuorvModel *const &model, const char *title) {
  // The four name loaders share one library call and fill one slot each: the title is first after
  // the model, the objective name second, the row names sixth and the variable names seventh.
  return QVloadNameData(model, title, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr);
}

int32_t APILOADOBJNAME(QuorvModel *const &model, const char *name) {
  return QVloadNameData(model, nullptr, name, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr);
}

int32_t APILOADROWNAMES(QuorvModel *const &model, char **names) {
  return QVloadNameData(model, nullptr, nullptr, nullptr, nullptr, nullptr, names, nullptr,
                        nullptr);
}

int32_t APILOADVARNAMES(QuorvModel *const &model, char **names) {
  return QVloadNameData(model, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, names,
                        nullptr);
}

// Closes up the names inside text, dropping their terminators, and records where each one ends. R1
// and COST give the text R1COST with ends 2 and 6, so name k runs from ends[k - 1], or 0 for the
// first, up to but not including ends[k]. The addresses must point into text in rising order;
// otherwise a move could overwrite a name not yet read.
void APINAMEPACK(char *text, int32_t *ends, char *const *addresses, int32_t count) {
  int32_t used = 0;
  for (int32_t k = 0; k < count; ++k) {
    const char *name = addresses[k];
    const int32_t length = static_cast<int32_t>(std::strlen(name));
    // A name only moves toward the front, so an overlapping move is safe.
    std::memmove(text + used, name, static_cast<std::size_t>(length));
    used += length;
    // The ends are cumulative, so an empty name repeats the previous end.
    ends[k] = used;
  }
}

// Fetches the names in the library's form, one address per name, then packs each list with
// APINAMEPACK. Two codes are set here: 9001 when the sizes cannot be read and 9002 when memory
// runs out. The others come from the library.
int32_t APIGETNAMES(QuorvModel *const &model, char *title, char *objectiveName, char *rhsName,
                    char *rangeName, char *boundName, int32_t *rowEnds, char *rowText,
                    int32_t *varEnds, char *varText) {
  int32_t variables = 0, constraints = 0;
  if (QVgetDimensions(model, &variables, &constraints, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
    return 9001;
  std::vector<char *> rowAddresses, varAddresses;
  try {
    // The spare entry keeps data() a real address when the model has no constraints or no
    // variables.
    rowAddresses.assign(static_cast<std::size_t>(constraints) + 1, nullptr);
    varAddresses.assign(static_cast<std::size_t>(variables) + 1, nullptr);
  } catch (const std::bad_alloc &) {
    return 9002;
  }
  const int32_t code =
      QVgetNameData(model, title, objectiveName, rhsName, rangeName, boundName,
                    rowAddresses.data(), rowText, varAddresses.data(), varText);
  // Returning here leaves the ends unwritten, since the addresses cannot be relied on after a
  // failure.
  if (code != 0) return code;
  if (rowText != nullptr && rowEnds != nullptr)
    APINAMEPACK(rowText, rowEnds, rowAddresses.data(), constraints);
  if (varText != nullptr && varEnds != nullptr)
    APINAMEPACK(varText, varEnds, varAddresses.data(), variables);
  return 0;
}

// ---- errors, files, version ----
int32_t APIGETERRORROWINDEX(QuorvModel *const &model, int32_t *row) {
  return QVgetErrorRowIndex(model, row);
}

int32_t APIGETERRORMESSAGE(QuorvEnv *const &env, const int32_t &code, char *text) {
  return QVgetErrorMessage(env, code, text);
}

int32_t APIGETFILEERROR(QuorvModel *const &model, int32_t *line, char *text) {
  return QVgetFileError(model, line, text);
}

int32_t APIWRITEMPIFILE(QuorvModel *const &model, const char *fileName) {
  return QVwriteMPIFile(model, fileName);
}

int32_t APIWRITEQUORVFILE(QuorvModel *const &model, const char *fileName) {
  return QVwriteQuorvFile(model, fileName);
}

int32_t APIWRITEMPSFILE(QuorvModel *const &model, const char *fileName, const int32_t &format) {
  return QVwriteMPSFile(model, fileName, format);
}

int32_t APIREADMPSFILE(QuorvModel *const &model, const char *fileName, const int32_t &format) {
  return QVreadMPSFile(model, fileName, format);
}

int32_t APIGETVERSIONINFO(char *version, char *build) {
  // The constant 0 lets a caller treat this like the calls that return a code.
  QVgetVersionInfo(version, build);
  return 0;
}

// ---- callbacks ----
int32_t APIGETQUICKBACKINFO(QuorvModel *const &model, const int32_t &location,
                            const int32_t &id, void *result) {
  return QVgetQuickbackInfo(model, location, id, result);
}

int32_t APIGETCALLBACKINFO(QuorvModel *const &model, const int32_t &location, const int32_t &id,
                           void *result) {
  return QVgetCallbackInfo(model, location, id, result);
}

// userData is passed as a bare pointer: nothing here copies it or keeps it alive, so what it
// points to must stay in place while the callback can still run.
int32_t APISETCALLBACK(QuorvModel *const &model, QV_CALLBACK_FUNC callback, void *userData) {
  return QVsetCallback(model, callback, userData);
}

// ---- parameters ----
int32_t APIENVINTPARAM(QuorvEnv *env, int32_t number, int32_t value) {
  // The four parameter setters take all their arguments by value. The INT or DOU form must match
  // the parameter's type, because an integer given to the DOU form converts silently.
  return QVsetEnvIntParameter(env, number, value);
}

int32_t APIENVDOUPARAM(QuorvEnv *env, int32_t number, double value) {
  return QVsetEnvDouParameter(env, number, value);
}

int32_t APIMODELINTPARAM(QuorvModel *model, int32_t number, int32_t value) {
  return QVsetModelIntParameter(model, number, value);
}

int32_t APIMODELDOUPARAM(QuorvModel *model, int32_t number, double value) {
  return QVsetModelDouParameter(model, number, value);
}

int32_t APILOADVARSTARTPOINT(QuorvModel *const &model, const double *values) {
  return QVloadVarStartPoint(model, values);
}

// ---- ranges ----
int32_t APIGETOBJECTIVERANGES(QuorvModel *const &model, double *decrease, double *increase) {
  return QVgetObjectiveRanges(model, decrease, increase);
}

int32_t APIGETCONSTRAINTRANGES(QuorvModel *const &model, double *decrease, double *increase) {
  return QVgetConstraintRanges(model, decrease, increase);
}

int32_t APIGETNLPRANGES(QuorvModel *const &model, int32_t *count, const int32_t &rowFlag,
                        double *rowDecrease, double *rowIncrease, const int32_t &objectiveFlag,
                        double *objectiveDecrease, double *objectiveIncrease,
                        const int32_t &boundFlag, double *boundDecrease, double *boundIncrease) {
  // Each flag covers a pair of arrays: with rowFlag 0 both row pointers go in as null, whatever
  // the caller passed.
  return QVgetNLPRanges(model, count, rowFlag != 0 ? rowDecrease : nullptr,
                        rowFlag != 0 ? rowIncrease : nullptr,
                        objectiveFlag != 0 ? objectiveDecrease : nullptr,
                        objectiveFlag != 0 ? objectiveIncrease : nullptr,
                        boundFlag != 0 ? boundDecrease : nullptr,
                        boundFlag != 0 ? boundIncrease : nullptr);
}

// ---- solving and solutions ----
int32_t APIOPTIMIZE(QuorvModel *const &model, const int32_t &method, int32_t *status) {
  return QVoptimize(model, method, status);
}

int32_t APISOLVEMIP(QuorvModel *const &model, int32_t *status) {
  return QVsolveMIP(model, status);
}

int32_t APISOLVEGOP(QuorvModel *const &model, int32_t *status) {
  return QVsolveGOP(model, status);
}

int32_t APIGETSOLUTIONSTATUS(QuorvModel *const &model, int32_t *status) {
  return QVgetSolutionStatus(model, status);
}

int32_t APIGETPRIMALSOLUTION(QuorvModel *const &model, double *values) {
  return QVgetPrimalSolution(model, values);
}

int32_t APIGETDUALSOLUTION(QuorvModel *const &model, double *duals) {
  return QVgetDualSolution(model, duals);
}

int32_t APIGETSLACKS(QuorvModel *const &model, double *slacks) {
  return QVgetSlacks(model, slacks);
}

int32_t APIGETREDUCEDCOSTS(QuorvModel *const &model, double *costs) {
  return QVgetReducedCosts(model, costs);
}

int32_t APIGETMIPSOLUTION(QuorvModel *const &model, double *objective, double *values) {
  return QVgetMIPSolution(model, objective, values);
}

int32_t APIGETMIPSLACKS(QuorvModel *const &model, double *slacks) {
  return QVgetMIPSlacks(model, slacks);
}

int32_t APICALSLACKS(QuorvModel *const &model, const double *point, double *slacks,
                     int32_t *errors) {
  return QVcalSlacks(model, point, slacks, errors, 0, 0);
}

// Shares its library call with APIGETMIPREDUCEDCOSTS. The duals and the reduced costs have
// neighbouring slots of the same pointer type, so only the position tells them apart.
int32_t APIGETDUALMIPSOLUTION(QuorvModel *const &model, double *duals) {
  return QVgetDualMIPsolution(model, nullptr, duals, nullptr, nullptr, nullptr);
}

int32_t APIGETMIPREDUCEDCOSTS(QuorvModel *const &model, double *costs) {
  return QVgetDualMIPsolution(model, nullptr, nullptr, costs, nullptr, nullptr);
}

// counts22 is either null or an array of at least 22 int32_t; the library gets the address of each
// entry as a separate argument, from 0 to 21.
int32_t APIGETCURRENTMIPSOLUTIONINFO(QuorvModel *const &model, int32_t *status,
                                     double *objective, double *bound, int32_t *counts22) {
  int32_t *c = counts22;
  // Adding k to a null pointer is not valid and need not give null, so the library could be handed
  // a false address. With no array, at(5) therefore gives null itself.
  auto at = [c](int k) { return c != nullptr ? c + k : nullptr; };
  return QVgetCurrentMIPSolutionInfo(model, status, objective, bound, at(0), at(1), at(2), at(3),
                                     at(4), at(5), at(6), at(7), at(8), at(9), at(10), at(11),
                                     at(12), at(13), at(14), at(15), at(16), at(17), at(18),
                                     at(19), at(20), at(21));
}

// ---- models and environments ----
int32_t APIDELETEMODEL(QuorvModel *&model) { return QVdeleteModel(&model); }

QuorvModel *APICREATEMODEL(QuorvEnv *const &env, int32_t *error) {
  return QVcreateModel(env, error);
}

// Passes the address of the caller's own variable, which lets the library reset it; copies of the
// pointer held elsewhere would not change.
int32_t APIDELETEENV(QuorvEnv *&env) { return QVdeleteEnv(&env); }

int32_t APILOADLPDATA(QuorvModel *const &model, const int32_t &constraints,
                      const int32_t &variables, const int32_t &sense, const double &constant,
                      const double *c, const double *b, const char *rowTypes,
                      const int32_t &nonzeros, const int32_t *columnStart,
                      const int32_t *columnLength, const double *coefs, const int32_t *rows,
                      const double *lower, const double *upper) {
  return QVloadLPData(model, constraints, variables, sense, constant, c, b, rowTypes, nonzeros,
                      columnStart, columnLength, coefs, rows, lower, upper);
}

int32_t APILOADVARTYPE(QuorvModel *const &model, const char *types) {
  return QVloadVarType(model, types);
}

// ---- counts of a loaded model ----
namespace {
struct Dimensions {
  int32_t variables = 0, constraints = 0, qcNonzeros = 0, nlNonzeros = 0, nlObjective = 0;
};

// The nulls must keep the library's argument order, as in APIGETDIMENSIONS. Callers use d only
// when the result is 0.
int32_t readDimensions(QuorvModel *model, Dimensions &d) {
  return QVgetDimensions(model, &d.variables, &d.constraints, nullptr, nullptr, &d.qcNonzeros,
                         nullptr, &d.nlNonzeros, &d.nlObjective, nullptr, nullptr, nullptr);
}
}  // namespace

// Counts the constraints that the library flags as nonlinear. count is set to 0 before anything
// can fail, so every error path leaves it at 0.
int32_t QVgetNLPConstraintCount(QuorvModel *const &model, int32_t &count) {
  count = 0;
  try {
    Dimensions d;
    int32_t code = readDimensions(model, d);
    if (code != 0) return code;
    // Answers a model without nonlinear terms before any buffer is allocated. Both numbers must be
    // zero: terms in the objective alone still lead to the query.
    if (d.nlNonzeros <= 0 && d.nlObjective <= 0) return 0;
    // The extra entry keeps flags.data() a real address when there are no constraints, which can
    // happen here if only the objective is nonlinear.
    std::vector<char> flags(static_cast<std::size_t>(d.constraints) + 1, 0);
    code = QVgetNLPData(model, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        flags.data());
    if (code != 0) return code;
    for (int32_t i = 0; i < d.constraints; ++i)
      if (flags[static_cast<std::size_t>(i)] != 0) ++count;
    return 0;
  } catch (const std::bad_alloc &) {
    // Running out of memory becomes a return code, like a library error; APIGETNAMES uses 9002 for
    // the same case.
    return 2001;
  }
}

namespace {

// Distinct indices 0 .. size - 1 seen so far; others are ignored.
struct IndexMarks {
  std::vector<char> seen;
  int32_t count = 0;
  // A negative size would turn into a huge unsigned one, so it is taken as 0 and every mark is
  // then ignored.
  explicit IndexMarks(int32_t size) : seen(static_cast<std::size_t>(std::max(size, 0)), 0) {}
  // count equals the number of set entries in seen, because it rises only when an entry changes
  // from 0 to 1. With size 3, marking 2, 2, 5 and 0 gives 2: the second 2 is a repeat and 5 is out
  // of range.
  void mark(int32_t j) {
    if (j < 0 || j >= static_cast<int32_t>(seen.size()) || seen[static_cast<std::size_t>(j)] != 0)
      return;
    seen[static_cast<std::size_t>(j)] = 1;
    ++count;
  }
};

}  // namespace

// Counts a variable if its column has nonlinear entries or the nonlinear objective lists it. With
// column counts 2, 0, 1 and objective variables 1 and 2 the result is 3: variable 2 is in both and
// counts once.
int32_t QVgetNLPVarCount(QuorvModel *const &model, int32_t &count) {
  count = 0;
  try {
    Dimensions d;
    int32_t code = readDimensions(model, d);
    if (code != 0) return code;
    if (d.nlNonzeros <= 0 && d.nlObjective <= 0) return 0;
    const std::size_t n = static_cast<std::size_t>(d.variables) + 1;
    std::vector<int32_t> perColumn(n, 0), objectiveVars(n, 0);
    int32_t objectiveCount = 0;
    code = QVgetNLPData(model, nullptr, perColumn.data(), nullptr, nullptr, &objectiveCount,
                        objectiveVars.data(), nullptr, nullptr);
    if (code != 0) return code;
    IndexMarks marks(d.variables);
    for (int32_t j = 0; j < d.variables; ++j)
      if (perColumn[static_cast<std::size_t>(j)] > 0) marks.mark(j);
    // Stops at objectiveCount, because the unused entries are still 0 and would mark variable 0.
    for (int32_t k = 0; k < objectiveCount; ++k) marks.mark(objectiveVars[static_cast<std::size_t>(k)]);
    count = marks.count;
    return 0;
  } catch (const std::bad_alloc &) {
    return 2001;
  }
}

// Marks both variables of each quadratic term. The terms (0, 0) and (0, 3) give 2: a square names
// its variable twice, and variable 0 comes back in the second term.
int32_t QVgetQCVarCount(QuorvModel *const &model, int32_t &count) {
  count = 0;
  try {
    int32_t terms = 0, variables = 0;
    // The term count is asked for first, so a model with no quadratic terms needs no further
    // calls.
    int32_t code = QVgetInfo(model, QV_IINFO_NUM_QC_NONZ, &terms);
    if (code != 0) return code;
    if (terms <= 0) return 0;
    code = QVgetInfo(model, QV_IINFO_NUM_VARS, &variables);
    if (code != 0) return code;
    // terms is at least 1 here, so these buffers need no spare entry.
    std::vector<int32_t> first(static_cast<std::size_t>(terms)),
        second(static_cast<std::size_t>(terms));
    code = QVgetQCData(model, nullptr, first.data(), second.data(), nullptr);
    if (code != 0) return code;
    IndexMarks marks(variables);
    for (int32_t k = 0; k < terms; ++k) {
      marks.mark(first[static_cast<std::size_t>(k)]);
      marks.mark(second[static_cast<std::size_t>(k)]);
    }
    count = marks.count;
    return 0;
  } catch (const std::bad_alloc &) {
    return 2001;
  }
}

// Counts the distinct rows that own quadratic terms, with the objective as one more possible row.
// Terms in rows -1, 2 and 2 set marks 0 and 3, so the result is 2.
int32_t QVgetQCExpressionCount(QuorvModel *const &model, int32_t &count) {
  count = 0;
  try {
    Dimensions d;
    int32_t code = readDimensions(model, d);
    if (code != 0) return code;
    if (d.qcNonzeros <= 0) return 0;
    std::vector<int32_t> rows(static_cast<std::size_t>(d.qcNonzeros));
    code = QVgetQCData(model, rows.data(), nullptr, nullptr, nullptr);
    if (code != 0) return code;
    // The objective is row -1 of the library, so row r has mark r + 1.
    IndexMarks marks(d.constraints + 1);
    for (int32_t r : rows) marks.mark(r + 1);
    count = marks.count;
    return 0;
  } catch (const std::bad_alloc &) {
    return 2001;
  }
}

// Counts the variables that enter the objective, linearly or not. With coefficients 0, 5, 0 and
// nonlinear variables 1 and 2 the answer is 2, because variable 1 is marked twice but counted
// once.
int32_t QVgetObjectiveNZCount(QuorvModel *const &model, int32_t &count) {
  count = 0;
  try {
    Dimensions d;
    int32_t code = readDimensions(model, d);
    if (code != 0) return code;
    const std::size_t n = static_cast<std::size_t>(d.variables) + 1;
    std::vector<double> c(n, 0.0);
    IndexMarks marks(d.variables);
    // A failure here is not returned: the linear part then adds no marks and the nonlinear part is
    // still counted.
    if (QVgetLPData(model, nullptr, nullptr, c.data(), nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr, nullptr) == 0) {
      for (int32_t j = 0; j < d.variables; ++j)
        if (c[static_cast<std::size_t>(j)] != 0.0) marks.mark(j);
    }
    // The nonlinear list is fetched only if it has entries. A failure of that call does end the
    // function, with count still 0 because the marks are copied to it last.
    if (d.nlObjective > 0) {
      int32_t objectiveCount = 0;
      std::vector<int32_t> vars(n, 0);
      code = QVgetNLPObjectiveData(model, &objectiveCount, vars.data(), nullptr);
      if (code != 0) return code;
      for (int32_t k = 0; k < objectiveCount; ++k) marks.mark(vars[static_cast<std::size_t>(k)]);
    }
    count = marks.count;
    return 0;
  } catch (const std::bad_alloc &) {
    return 2001;
  }
}

// ---- infeasibility and unboundedness analyses ----
int32_t APIFINDGETIIS(QuorvModel *const &model, int32_t *rowsSufficient, int32_t *rowsInSet,
                      int32_t *rows, int32_t *boundsSufficient, int32_t *boundsInSet,
                      int32_t *columns, int32_t *boundTypes, const int32_t &level) {
  // The search has to succeed before there is a set to read, so a failed search returns at once
  // and the output arguments stay unwritten.
  const int32_t code = QVfindIIS(model, level);
  if (code != 0) return code;
  return QVgetIIS(model, rowsSufficient, rowsInSet, rows, boundsSufficient, boundsInSet, columns,
                  boundTypes);
}

int32_t APIFINDGETIUS(QuorvModel *const &model, int32_t *columnsSufficient,
                      int32_t *columnsInSet, int32_t *columns, const int32_t &level) {
  // The same order holds here: find first, then read the columns of the set.
  const int32_t code = QVfindIUS(model, level);
  if (code != 0) return code;
  return QVgetIUS(model, columnsSufficient, columnsInSet, columns);
}

// ---- the user instruction ----
int TELVUSERINSTRUCTCALLBACK(QuorvModel * /*model*/, int argumentCount, double *arguments,
                             void *context, double *result) {
  // context must be the TlvContext address that APISETUSERCALC registers; registering this
  // callback with any other pointer would make the cast wrong.
  TlvContext &t = *static_cast<TlvContext *>(context);
  // The library calls in from its evaluator: nothing may escape to it.
  try {
    *result = USER(t, argumentCount, arguments);
  } catch (...) {
    *result = 0.0;
  }
  // Also reached after an exception, so the library then sees a completed call with the value 0.0.
  return 0;
}

// Only the address of t is handed over, so t must stay in place for as long as the library may
// evaluate this model.
int32_t APISETUSERCALC(QuorvModel *const &model, TlvContext &t) {
  return QVsetUsercalc(model, TELVUSERINSTRUCTCALLBACK, &t);
}

}  // namespace telvar
