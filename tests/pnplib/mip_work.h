// A MIP presolve copy (MipPresolveWork) over the LP presolve fixture's
// arrays, with integer bounds for the listed integer columns (and, when
// asked, more free matrix slots and row slots behind the rows).
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "mipbase/bbipdata.h"
#include "presolve_work.h"

namespace presolvetest {

// A MIP presolve copy over the LP fixture's arrays; `ints` lists the
// integer columns.
class MipWork {
 public:
  MipWork(const WorkLp& lp, std::vector<int32_t> ints, int extraNnz = 16, int32_t extraRows = 0)
      : pw(lp, extraNnz, 0, extraRows) {
    const int32_t n = static_cast<int32_t>(lp.cols.size());
    colToInt_.assign(n, -1);
    for (int32_t j : ints) {
      colToInt_[j] = static_cast<int32_t>(intLower_.size());
      const double l = pw.w.col_lower[j], u = pw.w.col_upper[j];
      // A bound past the integer range is held at the range's end.
      intLower_.push_back(static_cast<int32_t>(std::clamp(l, double(INT_MIN), double(INT_MAX))));
      intUpper_.push_back(static_cast<int32_t>(std::clamp(u, double(INT_MIN), double(INT_MAX))));
    }
    intLower_.push_back(0);
    intUpper_.push_back(0);
    intList_ = ints;
    intList_.push_back(-1);
    ip_.int_list = intList_.data();
    ip_.col_to_int = colToInt_.data();
    ip_.int_lower = intLower_.data();
    ip_.int_upper = intUpper_.data();
    ip_.nint = static_cast<int32_t>(ints.size());
    flags_.assign(n, 0);
    params_.zeroTol = 1e-10;
    params_.intTol = 1e-6;
    params_.feasTol = 1e-7;
    w = MipPresolveWork{flags_.data(), pw.w.col_lower, pw.w.col_upper, pw.w.row_rhs, pw.w.cost,
                        pw.w.col_nrows, &pw.lp_, &ip_, nullptr, &pw.record_, &params_, 0};
    counts = pw.counts;
  }
  int32_t int_lower(int32_t j) const { return intLower_[colToInt_[j]]; }
  int32_t int_upper(int32_t j) const { return intUpper_[colToInt_[j]]; }

  PresolveWork pw;
  MipPresolveWork w{};
  MipParamBlock params_{};
  PresolveCounts counts{};

 private:
  BbIpData ip_{};
  std::vector<int32_t> colToInt_, intLower_, intUpper_, intList_;
  std::vector<uint8_t> flags_;
};

// The live coefficients of row i by column, from the row-wise copy (0 for
// columns not in it and for columns that have left).
inline std::vector<double> live_row(const MipWork& m, int32_t i) {
  const BbLpData& lp = m.pw.lp_;
  std::vector<double> a(lp.ncols, 0.0);
  const LMatrix* rm = lp.row_matrix;
  for (int32_t p = rm->start[i]; p < rm->start[i + 1]; ++p)
    if (m.w.col_nrows[rm->index[p]] >= 0) a[rm->index[p]] = rm->value[p];
  return a;
}

}  // namespace presolvetest
