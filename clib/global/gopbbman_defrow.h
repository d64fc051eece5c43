// Defining rows of the instruction lists: a constraint row whose list ends
// with EP_PUSH_VAR v, EP_MINUS states f(x) - v = 0, so v is the variable
// that the expression f (the words before those three) defines.
#pragma once

#include <cstdint>

#include "clib/nlp/instr_data.h"

struct GopDefiningRow {
  int32_t var;   // the defined variable v
  int32_t from;  // first word of f
  int32_t to;    // one past the last word of f
};

// Whether constraint row r of the buffer is a defining row; fills *row.
inline bool gopbbman_defining_row(const CodeBuffer& c, int32_t r, GopDefiningRow* row) {
  const int32_t s = c.start[r];
  const int32_t e = c.end[r];
  if (e - s < 4 || c.words[e - 3] != EP_PUSH_VAR || c.words[e - 1] != EP_MINUS) return false;
  row->var = c.words[e - 2];
  row->from = s;
  row->to = e - 3;
  return row->var >= 0;
}
