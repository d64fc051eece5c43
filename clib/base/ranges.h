// Sensitivity ranges (QVgetConstraintRanges, QVgetObjectiveRanges,
// QVgetBoundRanges and QVgetNLPRanges in quorv.h) and their two ratio tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quorv.h"

// The work arrays of one ranging call: the basis header, the nonbasic list,
// the solve buffers and the marks of the nonlinear objective columns.
struct RangeWork {
  std::vector<int32_t> head;      // basis position -> variable from 1 (slack i: n + 1 + i)
  std::vector<int32_t> nonbasic;  // nonbasic columns, then nonbasic slacks as n + i
  std::vector<int32_t> inIdx;
  std::vector<double> inVal;
  std::vector<int32_t> outIdx;
  std::vector<double> outVal;
  std::vector<char> nlpObjCol;
  std::string rowTypes;  // the row types the ratio tests read
};

// The range of right-hand side `index` (a row r >= 0) or of the bounds of
// column j (index -1 - j) over the kept factor: *dec and *inc, 1e30 for no
// limit. Returns 0 or the code of the basis solve.
int ranges_rhs_or_bound(QuorvModel* model, int32_t index, double* dec, double* inc,
                        RangeWork& work);
// The objective range of the basic column at basis position `pos` in the
// objective's sense (+1 minimize, -1 maximize).
int ranges_objective_basic(QuorvModel* model, int32_t pos, double* dec, double* inc,
                           RangeWork& work, double sense);
