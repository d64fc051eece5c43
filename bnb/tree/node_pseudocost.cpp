// Pseudo-costs: what a settled child teaches about the rise of the bound per
// unit of distance in its direction, the flip child that branches the other
// way on the same column, and the one order of scored pairs.
#include <algorithm>
#include <cmath>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "clib/base/qverr.h"

namespace {

// Smallest fractionality a learnt rate is divided by.
constexpr double kMinFrac = 1e-5;
// A learnt value below this is noise of the solves and counts as no rise.
constexpr double kNegligibleDrop = -1e-8;
// First infeasible observations this shallow may store twice the cap.
constexpr int32_t kShallowDepth = 10;
// Columns with a range up to this many values get a doubled penalty for an
// infeasible child.
constexpr int64_t kNarrowRange = 20;

struct Reference {
  bool known;
  double gap;
  double cap;
};

// The value a child's rise is measured against: the incumbent, else the
// cutoff objective; the cap keeps one observation from swamping the rest.
Reference reference_of(const BnbState* state) {
  Reference r{false, BNB_PC_CAP, BNB_PC_CAP};
  double value;
  if (state->status == BNB_HAS_INCUMBENT) {
    value = state->cutoff;
  } else if (state->use_cutoff_obj != 0) {
    value = state->cutoff_obj * state->lp.sense_mult;
  } else {
    return r;
  }
  r.known = true;
  r.gap = std::fabs(state->best_bound - value);
  r.cap = std::min(1000.0 * r.gap, BNB_PC_CAP);
  return r;
}

// Rise of the node's bound over its parent's.
double observed_rise(const BnbNode* node, const BnbNode* parent) {
  return node->bound - parent->bound;
}

void update_column(BnbNode* node, const BnbNode* parent, BnbState* state, int32_t outcome,
                   Reference ref) {
  const int32_t column = node->column < 0 ? -1 - node->column : node->column;
  if (state->ip.col_to_int == nullptr || state->ip.pc_up == nullptr) return;
  const int32_t k = state->ip.col_to_int[column];
  if (k < 0) return;
  const bool up = node->type == NODE_TYPE_UP;
  const uint8_t bit = up ? IP_FLAG_PC_UP_SEEN : IP_FLAG_PC_DOWN_SEEN;
  float* values = up ? state->ip.pc_up : state->ip.pc_down;
  uint8_t& flags = state->ip.int_flags[k];
  const bool first = (flags & bit) == 0;
  const double frac = std::max(static_cast<double>(node->frac), kMinFrac);

  double v, e = 0.0, factor = 1.0, w;
  double cap = ref.cap;
  if (first) {
    if (outcome == -1) {
      if (!ref.known) return;
      if (node->depth <= kShallowDepth) cap *= 2.0;
    }
    w = 1.0;
    flags |= bit;
    v = observed_rise(node, parent) / frac;
  } else {
    w = state->tree.pc_blend_weight;
    if (outcome == -1) {
      v = 0.0;
      e = ref.known ? ref.gap : std::fabs(node->bound) / 10.0 + 1.0;
      const int64_t range =
          int64_t{state->ip.int_upper[k]} - int64_t{state->ip.int_lower[k]};
      if (range <= kNarrowRange) factor = 2.0;
    } else {
      v = observed_rise(node, parent) / frac;
    }
  }
  if (v < kNegligibleDrop) v = 0.0;
  const double old = values[k];
  const double blended = factor * (w * v + (1.0 - w) * (e + old));
  values[k] = static_cast<float>(std::min(cap, blended));
}

// A set side: the node's column word holds -1 - s; s below m is the up side
// of set row s, else the down side of row s - m. The rise is learnt as it
// is, without a fractionality.
void update_set_side(const BnbNode* node, const BnbNode* parent, BnbState* state,
                     int32_t outcome, Reference ref) {
  const int32_t n = state->lp.ncols, m = state->lp.nrows;
  if (state->tree.set_map == nullptr || state->tree.set_count <= 0 || node->column >= 0) return;
  const int32_t s = -1 - node->column;
  const bool up = s < m;
  const int32_t row = up ? s : s - m;
  if (row < 0 || row >= m) return;
  const int32_t slot = state->tree.set_map[n + row];
  if (slot <= 0 || slot > state->tree.set_count) return;
  const int32_t k = slot - 1;
  const uint8_t bit = up ? IP_FLAG_PC_UP_SEEN : IP_FLAG_PC_DOWN_SEEN;
  float* values = up ? state->tree.set_pc_up : state->tree.set_pc_down;
  uint8_t& flags = state->tree.set_pc_flags[k];

  double v = observed_rise(node, parent);
  if ((flags & bit) == 0) {
    if (outcome == -1 && !ref.known) return;
    flags |= bit;
    if (v < kNegligibleDrop) v = 0.0;
    values[k] = static_cast<float>(v);
    return;
  }
  double e = 0.0;
  if (outcome == -1) {
    v = 0.0;
    e = ref.gap;
  }
  if (v < kNegligibleDrop) v = 0.0;
  const double w = state->tree.pc_blend_weight;
  const double old = values[k];
  values[k] = static_cast<float>(std::min(ref.cap, w * v + (1.0 - w) * (e + old)));
}

}  // namespace

void node_update_pseudocost(int32_t node, BnbState* state, int32_t outcome) {
  BnbNode* rec = node_at(&state->tree.pool, node);
  if (rec == nullptr || rec->parent < 0) return;
  if (rec->type != NODE_TYPE_DOWN && rec->type != NODE_TYPE_UP &&
      rec->type != NODE_TYPE_SET_SIDE)
    return;
  const BnbNode* parent = node_at(&state->tree.pool, rec->parent);
  const Reference ref = reference_of(state);
  if (rec->type == NODE_TYPE_SET_SIDE) {
    update_set_side(rec, parent, state, outcome, ref);
    return;
  }
  update_column(rec, parent, state, outcome, ref);
}

double node_child_fraction(double f, int32_t floor, int32_t int_lower, int32_t up) {
  // A child keeps f up and 1 - f down; a negative value above its lower
  // bound branches around its truncation the other way, and its children
  // keep the complements.
  const double a = std::fabs(f);
  const bool plain = f >= 0.0 || floor <= int_lower;
  if (up != 0) return plain ? a : 1.0 - a;
  return plain ? 1.0 - a : a;
}

int node_create_flip_child(int32_t node, BnbState* state, int32_t* out_index, int32_t depth) {
  const BnbNode* src = node_at(&state->tree.pool, node);
  if (src == nullptr) return QVERR_INTERNAL;
  const int32_t column = src->column < 0 ? -1 - src->column : src->column;
  const int32_t k = state->ip.col_to_int[column];
  if (k < 0) return QVERR_INTERNAL;
  const bool was_down = src->type == NODE_TYPE_DOWN;
  const int32_t b = src->new_bound;

  int32_t index = -1;
  if (node_pool_alloc(&state->tree.pool, &index) != QVERR_OK) return QVERR_NO_MEMORY;
  BnbNode* fresh = node_at(&state->tree.pool, index);
  node_init(fresh, nullptr, depth, &state->tree.pool);
  fresh->flags |= NODE_INSERTED;
  fresh->frac = 0.5f;
  fresh->column = column;
  if (was_down) {
    fresh->type = NODE_TYPE_UP;
    fresh->new_bound = b + 1;
    fresh->old_bound = state->ip.int_lower[k];
  } else {
    fresh->type = NODE_TYPE_DOWN;
    fresh->new_bound = b - 1;
    fresh->old_bound = state->ip.int_upper[k];
  }
  *out_index = index;
  return QVERR_OK;
}

int score_pair_compare_desc(const void* a, const void* b) {
  const float sa = static_cast<const ScorePair*>(a)->score;
  const float sb = static_cast<const ScorePair*>(b)->score;
  if (std::isnan(sa) || std::isnan(sb)) return -1;
  if (sb > sa) return 1;
  if (sb == sa) return 0;
  return -1;
}
