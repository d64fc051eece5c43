// A search state on a small loaded model, rows classified and the row-wise
// matrix built, for the tests of the search's steps; with_tree also sets up
// the node pool with the search standing at the root.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "clib/base/timer.h"
#include "clib/base/spx_params.h"
#include "quorv.h"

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
    s.tree.pending_count = 0;
    node_at(&s.tree.pool, s.tree.root_node)->flags = 0;
    s.tree.current_node = s.tree.previous_node = s.tree.root_node;
    s.active_nodes = 0;
  }
  ~StateFixture() { bandb_state_free(&s); }
  StateFixture(const StateFixture&) = delete;
  StateFixture& operator=(const StateFixture&) = delete;
  BnbNode* at(int32_t i) { return node_at(&s.tree.pool, i); }
  int32_t k(int32_t j) const { return s.ip.col_to_int[j]; }
  // A child of `parent` with its own change (type 0: none) and the flags.
  int32_t add_child(int32_t parent, uint8_t type, int32_t j, int32_t old_bound,
                    int32_t new_bound, uint8_t flags = 0) {
    int32_t r = -1;
    EXPECT_EQ(node_pool_alloc(&s.tree.pool, &r), 0);
    node_init(at(r), at(parent), at(parent)->depth + 1, &s.tree.pool);
    BnbNode* c = at(r);
    c->type = type;
    c->column = type == 0 ? -1 : j;
    c->old_bound = old_bound;
    c->new_bound = new_bound;
    c->basis_slot = -1;
    c->flags = flags;
    BnbNode* p = at(parent);
    if (!(p->flags & NODE_CHILD1)) {
      p->flags |= NODE_CHILD1;
      p->child1 = r;
    } else {
      p->flags |= NODE_CHILD2;
      p->child2 = r;
    }
    return r;
  }
  // As inside a running search: the model's MIP record without a point,
  // the MIP phase on, no log, the clock started.
  void as_inside_the_search() {
    QuorvModel* m = h.get();
    EXPECT_EQ(model_ensure_mip_solution(m), 0);
    m->mipsol->MIPstatus = QV_STATUS_UNKNOWN;
    m->LPPam->mipActive = 1;
    QVsetModelIntParameter(m, QV_IPARAM_MIP_PRINTLEVEL, 0);
    s.start_time = timer_now();
  }
};

// While it lives, every relaxation the search solves fails with `code`.
struct FailingRelaxations {
  explicit FailingRelaxations(int c) : code(c) { bandb_set_optimize_hook(fail, this); }
  ~FailingRelaxations() { bandb_set_optimize_hook(nullptr, nullptr); }
  FailingRelaxations(const FailingRelaxations&) = delete;
  FailingRelaxations& operator=(const FailingRelaxations&) = delete;
  static int fail(QuorvModel*, int, void* data) {
    return static_cast<FailingRelaxations*>(data)->code;
  }
  int code;
};

// The failures a heuristic's sub-solve is tested with, and the stop reason
// each gives a search that ends on it.
struct FailureCase {
  int code;
  int32_t reason;
};
inline constexpr FailureCase kFailureCases[] = {{QVERR_NO_MEMORY, BNB_STOP_UNFINISHED},
                                                {QVERR_TIME_LIMIT, BNB_STOP_TIME},
                                                {QVERR_INTERRUPT, BNB_STOP_INTERRUPT}};

// The model's rows, costs and matrix, flattened: per row its right-hand
// side and type, per column its cost and entries, then the constant.
inline std::vector<double> model_data(const QuorvModel* m) {
  std::vector<double> out;
  for (int32_t i = 0; i < m->numRows; ++i) {
    out.push_back(m->rhs[i]);
    out.push_back(m->rowTypes[i]);
  }
  for (int32_t j = 0; j < m->numCols; ++j) {
    out.push_back(m->objCoef[j]);
    for (int32_t e = m->colStart[j]; e < m->colStart[j] + m->colLen[j]; ++e) {
      out.push_back(m->rowIndex[e]);
      out.push_back(m->aValues[e]);
    }
  }
  out.push_back(m->objConst);
  return out;
}

}  // namespace bnbtest
