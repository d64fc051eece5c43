// A search state and a cut workspace over a small model, for the tests of
// the cut separators.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"

namespace bnbtest {

struct CutTestState {
  ModelHolder h;
  BnbState s{};
  CutWorkspace ws{};
  bool ok = false;
  explicit CutTestState(const Lp& lp) {
    EXPECT_EQ(load(h.get(), lp), 0);
    ok = bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, 0, 0,
                          Timestamp{0, 0}, nullptr) == 0 &&
         divbandb_cut_workspace_init(&ws, &s, 10) == 1;
  }
  ~CutTestState() {
    divbandb_cut_workspace_free(&ws);
    bandb_state_free(&s);
  }
  CutTestState(const CutTestState&) = delete;
  CutTestState& operator=(const CutTestState&) = delete;
};

// The library's generator, for seeded rows and cuts that repeat on every
// machine.
struct CutLcg {
  uint32_t state;
  int next(int range) {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7fff) % range;
  }
};

// General integers, some with negative lower bounds, each cost pushing it
// one way; most columns sit in one row of each direction, so that exactly
// one row keeps them from the bound their cost prefers.
inline Lp pushed_model(uint32_t seed) {
  CutLcg g{seed};
  Lp lp;
  const int n = 5 + g.next(3);
  for (int j = 0; j < n; ++j) {
    const double lo = g.next(3) == 0 ? -1.0 - g.next(2) : 0.0;
    const double cost = (g.next(2) == 0 ? -1.0 : 1.0) * (1.0 + g.next(9));
    lp.cols.push_back(Col{lo, lo + 1.0 + g.next(3), cost, 'I'});
  }
  const int rows = 2 + g.next(3);
  for (int i = 0; i < rows; ++i) {
    Row r{g.next(2) == 0 ? 'L' : 'G', 0, {}};
    double mid = 0.0;
    for (int j = 0; j < n; ++j) {
      if (g.next(3) == 0) continue;
      const double a = (g.next(3) == 0 ? -1.0 : 1.0) * (1.0 + g.next(5));
      r.entries.push_back({j, a});
      mid += a * 0.5 * (lp.cols[j].lower + lp.cols[j].upper);
    }
    if (r.entries.size() < 2) continue;
    r.rhs = std::floor(mid) + (r.type == 'L' ? 1.0 : -1.0) * g.next(3);
    lp.rows.push_back(r);
  }
  return lp;
}

}  // namespace bnbtest
