// The engine's calls into the callable library. Every call passes through
// one routine here, which hands the library the values it takes (handles,
// counts and flags by value, arrays by address, no array where the library
// allows one to be left out) and returns the library's result code
// unchanged. The layer keeps no state.
#ifndef TELVAR_APICALL_H
#define TELVAR_APICALL_H

#include <cstdint>

#include "quorv.h"

namespace telvar {

struct TlvContext;

// ---- row-wise input ----
int32_t APIBUILDLRWMODEL(QuorvModel *const &model);
int32_t APIADDLRWCONSTRAINT(QuorvModel *const &model, const char &type, const int32_t &count,
                            const int32_t *words, int32_t *index);
int32_t APIADDLRWCONSTRAINTH(QuorvModel *const &model, const char &type, const int32_t &count,
                             void *const &words, int32_t *index);
int32_t APIADDLRWOBJECTIVE(QuorvModel *const &model, const int32_t &sense, const int32_t &count,
                           const int32_t *words, int32_t *index);
int32_t APIADDLRWOBJECTIVEH(QuorvModel *const &model, const int32_t &sense,
                            const int32_t &count, void *const &words, int32_t *index);
int32_t APIADDLRWNUMBERS(QuorvModel *const &model, const int32_t &count, const double *values);
int32_t APIADDLRWNUMBERSH(QuorvModel *const &model, const int32_t &count, void *const &values);
int32_t APILOADLPINSTROWWISEH(QuorvModel *const &model, const int32_t &constraints,
                              const int32_t &objectives, const int32_t &variables,
                              void *const &varTypes, void *const &lower, void *const &upper);

// ---- whole-model load ----
// Every array but the objective senses, starts and lengths comes as the
// address of a heap-block handle; the index array and the start values are
// passed only when their flags are nonzero.
int32_t APILOADNLPCODEH(QuorvModel *const &model, const int32_t &constraints,
                        const int32_t &objectives, const int32_t &variables,
                        const int32_t &numberCount, const int32_t *objectiveSense,
                        void *const &rowTypes, void *const &varTypes, void *const &words,
                        const int32_t &wordCount, const int32_t &indexFlag,
                        void *const &varIndex, void *const &numbers, const int32_t &startFlag,
                        void *const &start, const int32_t *objectiveStart,
                        const int32_t *objectiveLength, void *const &rowStart,
                        void *const &rowLength, void *const &lower, void *const &upper);

// ---- model data ----
int32_t APIGETLPCONSTRAINTDATAI(QuorvModel *const &model, const int32_t &row, char *type,
                                double *rhs, int32_t *count, int32_t *columns, double *coefs);
int32_t APIGETROWNNZ(QuorvModel *const &model, const int32_t &row, int32_t *count);
int32_t APIGETINFO(QuorvModel *const &model, const int32_t &id, void *result);
int32_t APIGETQCDATAI(QuorvModel *const &model, const int32_t &row, int32_t *count,
                      int32_t *first, int32_t *second, double *coefs);
int32_t APIGETVARTYPE(QuorvModel *const &model, char *types);
int32_t APIGETQCDATA(QuorvModel *const &model, int32_t *rows, int32_t *first, int32_t *second,
                     double *coefs);
int32_t APIGETLPOBJECTIVE(QuorvModel *const &model, int32_t *sense, double *constant,
                          double *coefs);
int32_t APIGETLPBOUNDS(QuorvModel *const &model, double *lower, double *upper);
int32_t APIGETLPDATA(QuorvModel *const &model, int32_t *sense, double *constant, double *c,
                     double *b, char *rowTypes, int32_t *columnStart, int32_t *columnLength,
                     double *coefs, int32_t *rows, double *lower, double *upper);
int32_t APIGETNLPDATA(QuorvModel *const &model, int32_t *columnStart, int32_t *columnLength,
                      double *coefs, int32_t *rows, int32_t *objectiveCount,
                      int32_t *objectiveVars, double *objectiveCoefs, char *rowIsNonlinear);
// Variables, constraints, nonzeros, quadratic nonzeros, nonlinear nonzeros,
// nonlinear objective nonzeros, variable-name length, constraint-name length.
int32_t APIGETDIMENSIONS(QuorvModel *const &model, int32_t *variables, int32_t *constraints,
                         int32_t *nonzeros, int32_t *qcNonzeros, int32_t *nlNonzeros,
                         int32_t *nlObjectiveNonzeros, int32_t *varNameLength,
                         int32_t *rowNameLength);

// ---- names ----
int32_t APILOADTITLE(QuorvModel *const &model, const char *title);
int32_t APILOADOBJNAME(QuorvModel *const &model, const char *name);
int32_t APILOADROWNAMES(QuorvModel *const &model, char **names);
int32_t APILOADVARNAMES(QuorvModel *const &model, char **names);
// Reads every name of the model and packs each name list end to end:
// ends[k - 1] is the total length of names 1 to k. 9001 when the counts
// cannot be read, 9002 when the address arrays cannot be had, else the
// library's code.
int32_t APIGETNAMES(QuorvModel *const &model, char *title, char *objectiveName, char *rhsName,
                    char *rangeName, char *boundName, int32_t *rowEnds, char *rowText,
                    int32_t *varEnds, char *varText);
// Lays the names that the addresses point into end to end at the front of
// text and records their running lengths in ends.
void APINAMEPACK(char *text, int32_t *ends, char *const *addresses, int32_t count);

// ---- errors, files, version ----
int32_t APIGETERRORROWINDEX(QuorvModel *const &model, int32_t *row);
int32_t APIGETERRORMESSAGE(QuorvEnv *const &env, const int32_t &code, char *text);
int32_t APIGETFILEERROR(QuorvModel *const &model, int32_t *line, char *text);
int32_t APIWRITEMPIFILE(QuorvModel *const &model, const char *fileName);
int32_t APIWRITEQUORVFILE(QuorvModel *const &model, const char *fileName);
int32_t APIWRITEMPSFILE(QuorvModel *const &model, const char *fileName, const int32_t &format);
int32_t APIREADMPSFILE(QuorvModel *const &model, const char *fileName, const int32_t &format);
int32_t APIGETVERSIONINFO(char *version, char *build);

// ---- callbacks ----
int32_t APIGETQUICKBACKINFO(QuorvModel *const &model, const int32_t &location,
                            const int32_t &id, void *result);
int32_t APIGETCALLBACKINFO(QuorvModel *const &model, const int32_t &location, const int32_t &id,
                           void *result);
// A null callback removes the one installed.
int32_t APISETCALLBACK(QuorvModel *const &model, QV_CALLBACK_FUNC callback, void *userData);

// ---- parameters ----
int32_t APIENVINTPARAM(QuorvEnv *env, int32_t number, int32_t value);
int32_t APIENVDOUPARAM(QuorvEnv *env, int32_t number, double value);
int32_t APIMODELINTPARAM(QuorvModel *model, int32_t number, int32_t value);
int32_t APIMODELDOUPARAM(QuorvModel *model, int32_t number, double value);
int32_t APILOADVARSTARTPOINT(QuorvModel *const &model, const double *values);

// ---- ranges ----
int32_t APIGETOBJECTIVERANGES(QuorvModel *const &model, double *decrease, double *increase);
int32_t APIGETCONSTRAINTRANGES(QuorvModel *const &model, double *decrease, double *increase);
// Each pair of arrays is passed only when its flag is nonzero.
int32_t APIGETNLPRANGES(QuorvModel *const &model, int32_t *count, const int32_t &rowFlag,
                        double *rowDecrease, double *rowIncrease, const int32_t &objectiveFlag,
                        double *objectiveDecrease, double *objectiveIncrease,
                        const int32_t &boundFlag, double *boundDecrease, double *boundIncrease);

// ---- solving and solutions ----
int32_t APIOPTIMIZE(QuorvModel *const &model, const int32_t &method, int32_t *status);
int32_t APISOLVEMIP(QuorvModel *const &model, int32_t *status);
int32_t APISOLVEGOP(QuorvModel *const &model, int32_t *status);
int32_t APIGETSOLUTIONSTATUS(QuorvModel *const &model, int32_t *status);
int32_t APIGETPRIMALSOLUTION(QuorvModel *const &model, double *values);
int32_t APIGETDUALSOLUTION(QuorvModel *const &model, double *duals);
int32_t APIGETSLACKS(QuorvModel *const &model, double *slacks);
int32_t APIGETREDUCEDCOSTS(QuorvModel *const &model, double *costs);
int32_t APIGETMIPSOLUTION(QuorvModel *const &model, double *objective, double *values);
int32_t APIGETMIPSLACKS(QuorvModel *const &model, double *slacks);
// The rows' slacks at a point of the engine's (every row evaluated);
// *errors counts the rows whose evaluation failed.
int32_t APICALSLACKS(QuorvModel *const &model, const double *point, double *slacks,
                     int32_t *errors);
int32_t APIGETDUALMIPSOLUTION(QuorvModel *const &model, double *duals);
int32_t APIGETMIPREDUCEDCOSTS(QuorvModel *const &model, double *costs);
int32_t APIGETCURRENTMIPSOLUTIONINFO(QuorvModel *const &model, int32_t *status,
                                     double *objective, double *bound, int32_t *counts22);

// ---- infeasibility and unboundedness analyses ----
// The search at `level`, then, when it succeeds, the set it found; the
// first nonzero code.
int32_t APIFINDGETIIS(QuorvModel *const &model, int32_t *rowsSufficient, int32_t *rowsInSet,
                      int32_t *rows, int32_t *boundsSufficient, int32_t *boundsInSet,
                      int32_t *columns, int32_t *boundTypes, const int32_t &level);
int32_t APIFINDGETIUS(QuorvModel *const &model, int32_t *columnsSufficient,
                      int32_t *columnsInSet, int32_t *columns, const int32_t &level);

// ---- the user instruction ----
// Installs the engine's entry for the library's user instruction (EP_USER)
// with the context as user data.
int32_t APISETUSERCALC(QuorvModel *const &model, TlvContext &t);
// The entry: the interpreter's @USER of the arguments (the user library's
// function, else the value kept for the run); always 0.
int TELVUSERINSTRUCTCALLBACK(QuorvModel *model, int argumentCount, double *arguments,
                             void *context, double *result);

// ---- models and environments ----
int32_t APIDELETEMODEL(QuorvModel *&model);
QuorvModel *APICREATEMODEL(QuorvEnv *const &env, int32_t *error);
int32_t APIDELETEENV(QuorvEnv *&env);
int32_t APILOADLPDATA(QuorvModel *const &model, const int32_t &constraints,
                      const int32_t &variables, const int32_t &sense, const double &constant,
                      const double *c, const double *b, const char *rowTypes,
                      const int32_t &nonzeros, const int32_t *columnStart,
                      const int32_t *columnLength, const double *coefs, const int32_t *rows,
                      const double *lower, const double *upper);
int32_t APILOADVARTYPE(QuorvModel *const &model, const char *types);

// ---- counts of a loaded model (2001 when memory runs out) ----
int32_t QVgetNLPConstraintCount(QuorvModel *const &model, int32_t &count);
int32_t QVgetNLPVarCount(QuorvModel *const &model, int32_t &count);
int32_t QVgetQCVarCount(QuorvModel *const &model, int32_t &count);
int32_t QVgetQCExpressionCount(QuorvModel *const &model, int32_t &count);
int32_t QVgetObjectiveNZCount(QuorvModel *const &model, int32_t &count);

}  // namespace telvar

#endif
