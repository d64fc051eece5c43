// The solve side of the engine: the solve driver behind GO and the CALC
// section's @SOLVE, the solver run with its solution read-back, the result
// summary, the solution report, the output operations of the data sections
// and their writers (text files, host memory).
#ifndef TELVAR_SOLVEDRV_H
#define TELVAR_SOLVEDRV_H

#include <cstdint>
#include <vector>
#include <string>
#include <vector>

#include "shell/tlvcontext.h"

namespace telvar {

// Engine solver status (solverStatus).
inline constexpr int32_t kStatusOptimal = 1;
inline constexpr int32_t kStatusInfeasible = 3;
inline constexpr int32_t kStatusUnbounded = 4;
inline constexpr int32_t kStatusFeasible = 5;
inline constexpr int32_t kStatusInfeasibleOrUnbounded = 6;
inline constexpr int32_t kStatusLocalOptimum = 8;
inline constexpr int32_t kStatusLocallyInfeasible = 9;
inline constexpr int32_t kStatusCutoff = 10;
inline constexpr int32_t kStatusSolverError = 11;
inline constexpr int32_t kStatusUnknown = 12;

// Hands the values to the host's @POINTER() array; false when the host
// refused them (a pointer it does not know, message 107, or an array too
// short for them, a message naming the pointer, the count and the length).
bool PUTPOINTERVALUES(TlvContext &t, int32_t pointer, std::vector<double> &values);

// The status of an integer model whose search ended "infeasible or
// unbounded" (6), settled by its relaxation and a search for any integer
// point: 4, 3, or 6 when neither tells.
int32_t SETTLEMIPSTATUS(TlvContext &t);

// ---- the solve driver (SOLVER itself is declared in engine.h) ----
int32_t GENMOD(TlvContext &t, int32_t submodelCount, const int32_t *submodelList);
void SAVEPARAMS(TlvContext &t, int32_t &intBlock, int32_t &realBlock);
void RESTPARAMS(TlvContext &t, int32_t &intBlock, int32_t &realBlock);
bool CRITICALGENOPTSCHANGED(TlvContext &t);
void SAVECRITICALGENOPTS(TlvContext &t);
// Moves the sets' attribute variables down to follow the scalar variables
// (they were allocated from the top while compiling); nothing when they
// already do.
void SLIDEVARS(TlvContext &t);
// The copy block becomes a byte copy of the model text; length 0 and no
// block when there is none.
void SAVMOD(TlvContext &t, int32_t &copyBlock, int32_t &copyLength);

// ---- the solver run ----
void SOLVEIT(TlvContext &t);
void SOLVEQUIET(TlvContext &t);
void FILLOUTD(double *values, int32_t count, double value);
bool ISITLINEAR(TlvContext &t, int32_t &failed);
// The host's status service (code, value); nothing without a host.
void STATUPD(TlvContext &t, int32_t code, int32_t value);
// Error 191 for a failed library call: the code and the routine's name.
void libraryError(TlvContext &t, int32_t code, const char *routine);

// ---- the result summary ----
void RESULTSUMMARY(TlvContext &t);
void PRINTITERATIONS(TlvContext &t);
void GETLINEARIZATIONCOUNTS(TlvContext &t, int32_t &constraints, int32_t &variables,
                            int32_t &integers);
int32_t STRLEN(const char *text);
int32_t STRLEN0(const char *text);

// ---- the matrix statistics ----
// Gathers the statistics of the generated matrix and, with a print flag of
// 1 or more, prints them; result 1 when no model was generated, 2 when the
// work blocks cannot be had, else 0.
int32_t STATSDRVR(TlvContext &t, int32_t printFlag);
// The statistics themselves, with two integer work blocks of one entry per
// row and one more (the rows' conflict weights and their heap).
int32_t STATS(TlvContext &t, int32_t printFlag, int32_t weightBlock, int32_t heapBlock);
void UNLDDP(double &destination, const double &source);
// Element p (1-based) of an array of doubles in single precision.
void RFIX(float &out, const double *values, int32_t p);

// ---- the solution report ----
// flags bit 0: dual values and the warnings on the solution's validity.
void OUTSOL(TlvContext &t, int32_t all, const char *header, int32_t headerLength,
            const char *pattern, int32_t patternLength, int32_t flags);
bool CMPNAM(const char *pattern, const char *name, int32_t patternLength, int32_t nameLength);
void RTJUST(char *text, int32_t n);
// The first w characters of the text, right-justified in a field of w.
std::string rightJustified(const std::string &text, int32_t w);
// The variables in the order of the solution report: the scalars, then set
// by set each attribute's elements in member order. False (the scalars
// alone listed) when the set tables do not exist.
bool reportVariableOrder(const TlvContext &t, std::vector<int32_t> &vars);
bool TSTOPT(TlvContext &t);
bool COMPARE(TlvContext &t, int32_t copyBlock, int32_t copyLength);
void PRINTT(TlvContext &t, int32_t stream, int32_t mode);
// The derivative of row r in variable v by a forward difference of 1/4096;
// status 1 when the row cannot be evaluated. The variable keeps its value.
void CMPRTL(TlvContext &t, int32_t row, int32_t variable, double &derivative, int32_t &status);

// ---- the range report ----
void RANGE(TlvContext &t);
// One line: a variable's name (index above 0) or a row's (row -index) in w
// characters, then the current value and the two allowable changes.
void PRLINE(TlvContext &t, int32_t w, int32_t index, double current, double increase,
            double decrease, bool nonlinear);

// ---- text-file output ----
// Blanks every "E+00" within the first n characters of the line.
void STRIPE00(char *line, int32_t length, int32_t n);
void STRIPE00(std::string &line, int32_t n);
int32_t EXPORTF(TlvContext &t, const char *fileName, int32_t n, int32_t namesBlock,
                int32_t endsBlock, int32_t codesBlock, char mode);

// ---- @POINTER output ----
int32_t GETROWNAMEINFO(TlvContext &t, int32_t rowName, int32_t &slackBlock, int32_t &dualBlock,
                       int32_t &increaseBlock, int32_t &decreaseBlock, int32_t &count,
                       int32_t &capacity);
int32_t PTRPUT(TlvContext &t, int32_t pointer, const char *name, int32_t code);
// The values of the object named (32 characters) by its code (-1 the model
// status, -2 the iteration count), each after the cutoff: 0, or non-zero
// after the message was printed.
int32_t objectValues(TlvContext &t, const char *name, int32_t code, std::vector<double> &values);
int32_t PTRPUT2(TlvContext &t, int32_t &valueBlock, int32_t &capacity, const char *name,
                int32_t code, int32_t start, int32_t stride, int32_t &lastPosition);

// ---- output operations ----
void RUNOUTOPS(TlvContext &t);
int32_t NRANGELISTCOUNT(TlvContext &t, int32_t position);
int32_t FINDNEXTBREAK(TlvContext &t, int32_t block, int32_t from, int32_t to);

}  // namespace telvar

#endif
