// The global search's iteration log with its header and event tags, the
// names of opcodes for its trace files, the count of variable occurrences
// and the operators of defining rows, the per-row derivative caches, a
// phase clock, and the integer comparator of the relaxation's sorts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "clib/base/timer.h"

struct QuorvModel;
struct GopBoxStore;

// Room the caller gives the log line and its tag text.
constexpr size_t GOP_LOG_LINE_CAP = 256;
constexpr size_t GOP_LOG_TAG_CAP = 128;

// Period and header factor of the search's log.
constexpr int32_t GOP_LOG_PERIOD = 100;
constexpr int32_t GOP_LOG_HEADER_FACTOR = 40;

// Print-level bit of the iteration log.
constexpr int32_t GOP_PRINT_LOG = 2;

// Writes one line of the iteration log through the model's log function
// when print level bit 2 is set and the iteration is 1, a multiple of the
// period, or carries a tag; the header comes at iteration 1 and at every
// multiple of period * factor. The line buffer holds GOP_LOG_LINE_CAP
// bytes, the tag buffer GOP_LOG_TAG_CAP. Best objective and floor come in
// minimization form and are shown in the model's sense (objSign -1 for a
// maximization).
void gopbbman_log_line(QuorvModel* model, const GopBoxStore* curr, int32_t iteration,
                       int32_t period, int32_t printLevel, int32_t factor, int32_t tagI,
                       int32_t tagN, int32_t tagE, int32_t tagM, int32_t tagT, int32_t seconds,
                       char* line, char* tags, double objSign, double best, double floor);

// Appends the opcode's name with a blank on each side (" ?????? " for an
// unknown code) to the text in buf, whose room is cap bytes; a name that
// does not fit is cut.
void gopbbman_opcode_name(char* buf, size_t cap, int32_t opcode);

// Counts the pushes of every variable in the instruction lists (outside the
// relaxation's reformulated rows) and records, per variable, the defining
// row and the operator of the row that defines it and, for the operands of
// power, logarithm, normal-distribution and IF rows, their operator kind.
// 0 or 2001.
int gopbbman_operator_kinds(QuorvModel* model);

// Lists the variables of every nonlinear row and caches its value,
// gradient and Hessian at the start values. 0 or the first error.
int gopbbman_prepare_row_hessians(QuorvModel* model);

// Phase types of the phase clock and its groups.
constexpr int32_t GOP_PHASE_TYPES = 11;

struct GopPhaseTimes {
  int32_t running;
  Timestamp start;
  Timestamp stop;
  int32_t n;
  double* savedLower;  // [n]
  double* savedUpper;  // [n]
  double seconds[GOP_PHASE_TYPES];
  double reduction[GOP_PHASE_TYPES];  // bound-reduction sums of types 1, 2, 8 and 9
  double groupASeconds;               // types 1 to 3
  double groupAReduction;
  double groupBSeconds;               // types 4 to 7
  double groupCSeconds;               // types 8 to 10
  double groupCReduction;
};

// Starts (stop 0) or stops (stop 1) the clock of one phase type; with both
// bound vectors given the start saves them and the stop adds the relative
// reduction of the ranges. 0, 2015 for a start while running or a stop while
// stopped, 2025 for a type outside 0 to 10.
int gopbbman_phase_timer(QuorvModel* model, GopPhaseTimes* timer, int32_t type, int32_t stop,
                         const double* lower, const double* upper);

// -1, 0 or 1 as *a is below, equal to or above *b.
int gopbbman_compare_int(const int32_t* a, const int32_t* b);
