// Tiny LPs for the tests, written row by row and column by column in the
// column-wise form the library takes, and the two ways the tests hand one
// over: the loader of the public interface and a simplex work object.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "clib/simplex/spx_work.h"
#include "quorv.h"

struct TinyLp {
  int objSense = 1;
  double objConst = 0.0;
  std::vector<double> cost;
  std::vector<int> colStart{0};
  std::vector<int> rowIndex;
  std::vector<double> value;
  std::vector<double> rhs;
  std::string rowTypes;
  std::vector<double> lower;
  std::vector<double> upper;

  int m() const { return static_cast<int>(rhs.size()); }
  int n() const { return static_cast<int>(cost.size()); }
  // Appends a column with its cost, bounds and (row, value) entries.
  TinyLp& col(double c, double lo, double up, const std::vector<std::pair<int, double>>& entries) {
    cost.push_back(c);
    lower.push_back(lo);
    upper.push_back(up);
    for (auto [r, a] : entries) {
      rowIndex.push_back(r);
      value.push_back(a);
    }
    colStart.push_back(static_cast<int>(rowIndex.size()));
    return *this;
  }
  // Appends a row of type t ('L', 'G', 'E', 'N') with right-hand side b.
  TinyLp& row(char t, double b) {
    rowTypes.push_back(t);
    rhs.push_back(b);
    return *this;
  }
};

// Loads the LP into the model with QVloadLPData; its return code.
inline int tiny_lp_load(QuorvModel* model, const TinyLp& lp) {
  return QVloadLPData(model, lp.m(), lp.n(), lp.objSense, lp.objConst, lp.cost.data(),
                      lp.rhs.data(), lp.rowTypes.c_str(), static_cast<int>(lp.value.size()),
                      lp.colStart.data(), nullptr, lp.value.data(), lp.rowIndex.data(),
                      lp.lower.data(), lp.upper.data());
}

// A simplex work object of the LP with the model's settings, as spx_new_work
// makes it (null when it fails); the caller frees it.
inline SimplexWork* tiny_lp_work(QuorvModel* model, const TinyLp& lp) {
  return spx_new_work(model, lp.objSense, lp.m(), lp.n(), lp.cost.data(), lp.objConst,
                      lp.colStart.data(), nullptr, lp.rowIndex.data(), lp.value.data(),
                      lp.rhs.data(), lp.lower.data(), lp.upper.data(), lp.rowTypes.c_str());
}
