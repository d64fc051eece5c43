// Small models written row by row and loaded into a library model through
// the public load calls; shared by the MIP tests and the random-model check.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "quorv.h"

namespace bnbtest {

struct Row {
  char type;  // 'L', 'G', 'E', 'N'
  double rhs;
  std::vector<std::pair<int, double>> entries;  // (column, coefficient)
};

struct Col {
  double lower;
  double upper;
  double cost = 0.0;
  char type = 'C';
};

struct Lp {
  std::vector<Col> cols;
  std::vector<Row> rows;
  int sense = 1;
  double obj_const = 0.0;
};

// Loads the model; returns the load code (types are loaded when any column
// is not continuous).
inline int load(QuorvModel* model, const Lp& lp) {
  const int n = static_cast<int>(lp.cols.size());
  const int m = static_cast<int>(lp.rows.size());
  std::vector<std::vector<std::pair<int, double>>> bycol(n);
  for (int i = 0; i < m; ++i)
    for (const auto& e : lp.rows[i].entries) bycol[e.first].push_back({i, e.second});
  std::vector<int> start(n + 1, 0), len(n), rows;
  std::vector<double> vals, c(n), l(n), u(n), b(m);
  std::string types(m, 'E');
  for (int j = 0; j < n; ++j) {
    start[j] = static_cast<int>(rows.size());
    for (const auto& e : bycol[j]) {
      rows.push_back(e.first);
      vals.push_back(e.second);
    }
    len[j] = static_cast<int>(bycol[j].size());
    c[j] = lp.cols[j].cost;
    l[j] = lp.cols[j].lower;
    u[j] = lp.cols[j].upper;
  }
  start[n] = static_cast<int>(rows.size());
  for (int i = 0; i < m; ++i) {
    types[i] = lp.rows[i].type;
    b[i] = lp.rows[i].rhs;
  }
  if (rows.empty()) {
    rows.push_back(0);
    vals.push_back(0.0);
  }
  int rc = QVloadLPData(model, m, n, lp.sense, lp.obj_const, c.data(), b.data(), types.data(),
                        start[n], start.data(), len.data(), vals.data(), rows.data(), l.data(),
                        u.data());
  if (rc != 0) return rc;
  std::string vt(n, 'C');
  bool any = false;
  for (int j = 0; j < n; ++j) {
    vt[j] = lp.cols[j].type;
    if (vt[j] != 'C') any = true;
  }
  if (any) rc = QVloadVarType(model, vt.data());
  return rc;
}

}  // namespace bnbtest
