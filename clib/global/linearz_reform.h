// Algebraic row reformulation: the nonlinear rows of a working model are
// brought into a normal form in which the relaxation meets few and simple
// operators (signs moved into terms, terms grouped around a shared variable
// and factored, univariate polynomials as shifted powers, repeated factors
// as EP_SQR or EP_POWER). Products of sums are multiplied out by the
// expansion instead, for the rows that do not take this rewriter.
#pragma once

#include <cstdint>

#include "linearz_expr.h"

struct QuorvModel;
struct CodeBuffer;

// Row flag bits (second per-row flag) read or written here.
constexpr int32_t LINEARZ_ROW_DUPLICATE = 0x02;     // a rewritten duplicate of the relaxation
constexpr int32_t LINEARZ_ROW_WOULD_CHANGE = 0x04;  // the rewriter would change the row
constexpr int32_t LINEARZ_ROW_PRODUCT_SUM = 0x08;   // a product meets a sum
constexpr int32_t LINEARZ_ROW_EMPTY = 0x20;         // to be replaced by the constant 0

// Work records of the rewriter, shared by all rows of one call.
struct LinearzReformWork {
  LinearzWords snapshot;
  LinearzExprWork expr;
  std::vector<int32_t> counters;
};

// Rewrites row `row` of `buffer` (its words read from the snapshot at the
// row's start and end) in mode 0, written at the buffer's word count; mode 1
// only reports in *changed (may be null) whether the row would change and
// leaves the row, its start, end and length and the buffer's word count as
// they were. 0, 2001, 2065 (a list it cannot parse), 2023 (user interrupt)
// or the interpreter's error while a power's exponent is evaluated.
int linearz_reform_row(QuorvModel* model, int32_t row, int32_t mode, CodeBuffer* buffer,
                       const LinearzTables& tables, LinearzReformWork* work, int32_t* changed);

// Runs the rewriter in report-only mode over every nonlinear row of both
// buffers, marks each row that would change with LINEARZ_ROW_WOULD_CHANGE
// (linear rows lose the bit) and writes 1 to *changed (may be null) when
// any would. 0, 2033, 2001 or the first rewriter error.
int linearz_reform_rows(QuorvModel* model, int32_t* changed);
