// A search state on a small loaded model, rows classified and the row-wise
// matrix built, for the tests of the search's steps; with_tree also sets up
// the node pool with the search standing at the root.
#pragma once

#include <gtest/gtest.h>

#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"

namespace bnbtest {

struct StateFixture {
  ModelHolder h;
  BnbState s{};
  StateFixture(const Lp& lp, bool with_tree) {
    EXPECT_EQ(load(h.get(), lp), 0);
    EXPECT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, 0, 0,
                               Timestamp{0, 0}, nullptr),
              0);
    EXPECT_EQ(bandb_classify_root_rows(&s), 0);
    EXPECT_EQ(bblpdata_ensure_row_matrix(&s.lp), 1);
    if (!with_tree) return;
    EXPECT_EQ(bandb_tree_init(&s, 0), 0);
    s.pending_count = 0;
    node_at(&s.pool, s.root_node)->flags = 0;
    s.current_node = s.previous_node = s.root_node;
    s.active_nodes = 0;
  }
  ~StateFixture() { bandb_state_free(&s); }
  StateFixture(const StateFixture&) = delete;
  StateFixture& operator=(const StateFixture&) = delete;
  BnbNode* at(int32_t i) { return node_at(&s.pool, i); }
  int32_t k(int32_t j) const { return s.ip.col_to_int[j]; }
};

}  // namespace bnbtest
