// A small LP's matrix given by rows, as the column store QVloadLPData takes.
#pragma once

#include <vector>

struct DenseColumns {
  std::vector<int> start{0};
  std::vector<int> rows;
  std::vector<double> values;

  // The nonzeros of the m x n matrix a (a[i][j]), column by column.
  DenseColumns(const std::vector<std::vector<double>>& a, int m, int n) {
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < m; ++i) {
        if (a[i][j] != 0.0) {
          rows.push_back(i);
          values.push_back(a[i][j]);
        }
      }
      start.push_back(static_cast<int>(rows.size()));
    }
  }
  int count() const { return static_cast<int>(values.size()); }
};
