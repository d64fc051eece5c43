// The two-column, two-row linear model the tests of this folder build on:
// every column in both rows, objective c, right-hand sides b, row types,
// matrix a by column.
#pragma once

#include <gtest/gtest.h>

#include <array>

#include "quorv.h"

namespace nlpsolvetest {

inline void load_two_column_model(QuorvModel* m, std::array<double, 2> c, std::array<double, 2> b,
                                  const char* types, std::array<double, 4> a,
                                  double objConst = 0.0) {
  const int starts[] = {0, 2, 4};
  const int rows[] = {0, 1, 0, 1};
  ASSERT_EQ(QVloadLPData(m, 2, 2, 1, objConst, c.data(), b.data(), types, 4, starts, nullptr,
                         a.data(), rows, nullptr, nullptr),
            0);
}

}  // namespace nlpsolvetest
