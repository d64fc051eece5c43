// A search state and a cut workspace over a small model, for the tests of
// the cut separators.
#pragma once

#include <gtest/gtest.h>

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

}  // namespace bnbtest
