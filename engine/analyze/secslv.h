// The fixed-variable solver: the rounding routines, the reverse-communication
// root finder ROOTER and the numeric part of SECSLV, which solves one
// variable from the equality row the structural analyzer assigned to it.
// The numeric part evaluates the row through a callback, so that the
// analyzer runs it on generated rows and the tests on plain functions.
#ifndef TELVAR_SECSLV_H
#define TELVAR_SECSLV_H

#include <cstdint>
#include <functional>
#include <string>

namespace telvar {

// The solver's tolerances: single-precision constants widened to double,
// as the analyzer has always compared with them.
inline constexpr double kSolveTiny = static_cast<double>(1e-17f);
inline constexpr double kSolveSmall = static_cast<double>(1e-14f);
inline constexpr double kRowTolerance = static_cast<double>(1e-12f);
inline constexpr double kSolveSeparation = 1e-11;
inline constexpr double kSolveNudge = static_cast<double>(0.01f);
inline constexpr double kSolveStretch = static_cast<double>(1.1f);
inline constexpr double kSolveAuxStep = static_cast<double>(1e-6f);
// The largest magnitude the rounding routines return.
inline constexpr double kIntegerBound = 2147483640.0;
// Steps of the root search before the variable is given up.
inline constexpr int32_t kRooterSteps = 120;

// Smallest integer not below x, largest not above x, nearest with halves
// away from zero; each clipped to +-2147483640.
double ROUNDUP(double x);
double ROUNDDOWN(double x);
double NEARESTINT(double x);

// One step of the root finder over the four points X, F, A, S (entry 0 the
// point just evaluated, 1 and 2 the kept points, 3 copies; S[3] the mode).
// Leaves the next abscissa in X[0] and the mode in S[3]; mode 0: converged.
void ROOTER(double X[4], double F[4], double A[4], int32_t S[4]);

// One evaluation of the row with the variable at x: the row's value (or a
// stand-in value when the evaluation failed), the interpreter's auxiliary
// sum, and the status (0 success, 5 an undefined operation, others).
using RowEvaluator = std::function<int32_t(double x, double &value, double &aux)>;

struct SecslvInput {
  double lower = 0.0, upper = 0.0;
  bool integer = false;
  double value = 0.0;     // the variable's current value
  double rowValue = 0.0;  // the row's stored value (kept when nothing ran)
  double infinity = 1e307;
  int32_t traceLevel = 0;
};

struct SecslvOutput {
  int32_t result = 1;     // 0 solved, -1 solved but not unique, 1 not solved
  double x = 0.0;         // the value to store for the variable
  double f = 0.0;         // the row's value there
  int32_t evalErrors = 0; // evaluations that failed on undefined arithmetic
  bool evaluated = false; // false: the bounds crossed, nothing was run
};

// Solves the row for its variable. The trace lines (trace level above 2)
// go to the trace callback one line at a time.
SecslvOutput secslvSolve(const SecslvInput &in, const RowEvaluator &eval,
                         const std::function<void(const std::string &)> &trace);

}  // namespace telvar

#endif
