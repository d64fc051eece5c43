// Load-time rewriting of one row's list: vector pushes and the table
// operators spelled out as scalar arithmetic, fixed variables and strings
// made numbers, algebraic identities applied; redundant constraint rows
// emptied in the global optimizer's setting.
#pragma once

#include <cstdint>
#include <vector>

struct QuorvModel;

// Work records of the rewriting, reused across rows.
struct LinearzRewriteWork {
  std::vector<int32_t> source;  // source position of each stacked operand
  std::vector<int32_t> flag;    // nonzero when the operand holds a variable
  std::vector<int32_t> dest;    // where its written words begin
  std::vector<int32_t> scratch; // operand words saved while they are rewritten
};

// Writes row `row` of the objective (which 0) or constraint (which 1) buffer
// from words[start, end): rewritten when the pre-scan finds a rule, else
// copied. 0 or an error code (2001, 2065, an evaluation error).
int linearz_rewrite_row_list(QuorvModel* model, int32_t row, int32_t which, const int32_t* words,
                             int32_t start, int32_t end, LinearzRewriteWork* work);

// *result 1 when some rewrite rule applies to words[start, end). 0 or 2001.
int linearz_rewrite_prescan(QuorvModel* model, const int32_t* words, int32_t start, int32_t end,
                            LinearzRewriteWork* work, int32_t* result);

// Writes the rewritten row. 0, 2001, 2065 or an evaluation error.
int linearz_rewrite_row(QuorvModel* model, int32_t row, int32_t which, const int32_t* words,
                        int32_t start, int32_t end, LinearzRewriteWork* work);

// 1 and *ratio r when words A [startA, endA) and words B [startB, endB) are
// linear and B = r A; else 0.
int linearz_proportional_lists(QuorvModel* model, const int32_t* wordsA, const int32_t* wordsB,
                               int32_t startA, int32_t endA, int32_t startB, int32_t endB,
                               double* ratio);
