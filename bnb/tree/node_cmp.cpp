// Node comparators of the active-node heap.
#include "bnb/tree/node_cmp.h"

#include <cmath>
#include <cstring>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/node_pool.h"
#include "clib/base/model.h"

namespace {

constexpr uint8_t kDown = 1;
constexpr uint8_t kUp = 2;

double fabs_frac(const BnbNode* n) { return std::fabs(static_cast<double>(n->frac)); }

// Marked nodes sink below unmarked ones: 0 or 1 decides, -1 goes on.
int marks(const BnbNode* a, const BnbNode* b) {
  // The answer follows the convention of the node comparators here: 1 puts a before b, 0 does not.
  // Two marked or two unmarked nodes give -1, so the next key is asked.
  const bool am = (a->flags & NODE_MARKED) != 0;
  const bool bm = (b->flags & NODE_MARKED) != 0;
  if (!bm && am) return 0;
  if (bm && !am) return 1;
  return -1;
}

// The child whose side holds the incumbent's value of the shared branching
// column comes first: 0 or 1 decides, -1 goes on.
int incumbent_sibling(const BnbNode* a, const BnbNode* b, const NodePool* pool) {
  const BnbState* s = pool->owner;
  // Equal bounds are required, so this rule never lifts a node over a sibling with a better bound.
  // The column test also guards the index into col_to_int below.
  if (s == nullptr || a->column != b->column || a->column < 0 || a->parent != b->parent ||
      a->bound != b->bound)
    return -1;
  if (s->ip.col_to_int == nullptr || s->ip.col_to_int[a->column] < 0) return -1;
  if (s->model == nullptr || s->model->mipsol == nullptr || s->model->mipsol->x == nullptr)
    return -1;
  const double v = s->model->mipsol->x[a->column];
  auto holds = [v](const BnbNode* n) {
    // With v = 3, a down child with new_bound 2 fails and its up sibling with new_bound 3 holds,
    // so the up child goes first. A v strictly between 2 and 3 satisfies neither, and the later
    // keys decide.
    return (n->type == kDown && n->new_bound >= v) || (n->type == kUp && n->new_bound <= v);
  };
  if (holds(b)) return 0;
  if (holds(a)) return 1;
  return -1;
}

// Entry condition of the incumbent rule for the depth-first and best-bound orders.
bool entry_e(const BnbNode* a, const NodePool* pool) {
  const BnbState* s = pool->owner;
  if (s == nullptr || s->status != BNB_HAS_INCUMBENT) return false;
  // Looking at a's bound alone is enough, because the sibling rule decides only between nodes of
  // equal bound.
  return s->tree.branch_dir == 3 ||
         (s->tree.branch_dir == 0 && std::fabs(a->bound - s->best_bound) < s->rel_opt_tol);
}

// Direction rule of the pool's branching direction.
int direction(const BnbNode* a, const BnbNode* b, const NodePool* pool) {
  // node_create_column_children gives the up child f and the down child 1 - f when f is not
  // negative. With f = 0.7 they carry 0.7 and 0.3, so under directions 0 and 3 the up child, the
  // nearer side, comes first.
  const double fa = fabs_frac(a), fb = fabs_frac(b);
  switch (pool->branch_dir) {
    case 1: return (a->type == kUp && (b->type != kUp || fa > fb)) ? 1 : 0;
    case 2: return (a->type != kUp && (b->type == kUp || fa > fb)) ? 1 : 0;
    case 0:
    case 3: return fa > fb ? 1 : 0;
    default: return 0;
  }
}

int head(const BnbNode* a, const BnbNode* b, const NodePool* pool, bool with_rule) {
  // Marks are asked before the incumbent rule, so a marked child sinks even when it holds the
  // incumbent's value.
  const int m = marks(a, b);
  if (m >= 0) return m;
  if (with_rule) return incumbent_sibling(a, b, pool);
  return -1;
}

}  // namespace

int node_cmp_depth_first(const BnbNode* a, const BnbNode* b, const NodePool* pool) {
  const int h = head(a, b, pool, entry_e(a, pool));
  if (h >= 0) return h;
  // Deeper nodes come first whatever their bounds, which keeps the search diving.
  if (a->depth > b->depth) return 1;
  if (a->depth < b->depth) return 0;
  if (a->bound > b->bound || (a->bound == b->bound && fabs_frac(a) > fabs_frac(b)))
    return direction(a, b, pool);
  return 0;
}

int node_cmp_best_bound(const BnbNode* a, const BnbNode* b, const NodePool* pool) {
  const int h = head(a, b, pool, entry_e(a, pool));
  if (h >= 0) return h;
  if (a->bound < b->bound) return 1;
  if (a->bound > b->bound) return 0;
  const int32_t na = a->nfrac, nb = b->nfrac;
  const int32_t da = a->depth, db = b->depth;
  // Bounds are equal from here on, so F is the same for both argument orders. It turns the depth
  // preference: shallower first when F holds, deeper first otherwise.
  const bool F = a->bound <= pool->ref_bound && b->bound <= pool->ref_bound;
  // The gap that counts as wide grows with the smaller count: 10 against 16 is wide (6 > 5), 30
  // against 40 is not (10 <= 15).
  const int32_t thr = (na < nb ? na : nb) < 25 ? 5 : 15;
  const BnbState* s = pool->owner;
  if (na != nb && s != nullptr && s->tree.branch_rule == 2) return na < nb ? 1 : 0;
  const bool wide = std::abs(na - nb) > thr;
  // Taken when a lies on the less preferred side in depth. More than 20 levels settles it before
  // the nfrac gap is looked at: without F, depth 5 loses to depth 30.
  if (!((da < db && F) || (da > db && !F) || da == db)) {
    if ((da < db - 20 && !F) || (da > db + 20 && F)) return 0;
    return wide ? 1 : 0;
  }
  if ((da > db + 20 && !F) || (da + 20 < db && F)) return 1;
  if (wide) return 1;
  if (da == db && a->column >= 0 && a->column == b->column && pool->col_to_int != nullptr &&
      pool->int_aux != nullptr) {
    const int32_t k = pool->col_to_int[a->column];
    if (k >= 0) {
      const int32_t B = pool->int_aux[k];
      const int32_t L = pool->aux_limit;
      if (k >= pool->nbin && B >= 0) return a->type == kDown ? 1 : 0;
      // For k below nbin the sign of B picks the side: with L = 10, B = 3 puts the up child first
      // and B = -4 the down child. The value -1 picks neither.
      if (k < pool->nbin && B != -1 && (B < L || L == -1))
        return ((a->type == kUp && B >= 0) || (a->type == kDown && B < -1)) ? 1 : 0;
      if (B >= L && fabs_frac(a) > 0.01) return 0;
    }
  }
  if ((da > db && !F) || (da < db && F)) return 1;
  return direction(a, b, pool);
}

int node_cmp_best_bound_breadth(const BnbNode* a, const BnbNode* b, const NodePool* pool) {
  const BnbState* s = pool->owner;
  bool rule = false;
  // Direction 3 turns the rule on without asking for an incumbent status; incumbent_sibling still
  // checks that a solution vector exists.
  if (s != nullptr)
    rule = s->tree.branch_dir == 3 || (s->tree.branch_dir == 0 && s->status == BNB_HAS_INCUMBENT &&
                                  std::fabs(a->bound - s->best_bound) < s->rel_opt_tol);
  const int h = head(a, b, pool, rule);
  if (h >= 0) return h;
  if (a->bound < b->bound) return 1;
  if (a->bound > b->bound) return 0;
  if (a->depth > b->depth) return 0;
  if (a->column < 0 || b->column < 0) return 0;
  if (a->depth == b->depth && a->column == b->column && pool->col_to_int != nullptr &&
      pool->int_aux != nullptr) {
    const int32_t k = pool->col_to_int[a->column];
    if (k >= 0) {
      const int32_t B = pool->int_aux[k];
      if (B != -1 && (B < pool->aux_limit || pool->aux_limit == -1))
        return ((a->type == kUp && B >= 0) || (a->type == kDown && B < -1)) ? 1 : 0;
    }
  }
  if (a->depth < b->depth) return 1;
  return direction(a, b, pool);
}

int node_cmp_best_estimate(const BnbNode* a, const BnbNode* b, const NodePool* pool) {
  const BnbState* s = pool->owner;
  const bool rule = s != nullptr && s->tree.branch_dir == 3 && s->status == BNB_HAS_INCUMBENT;
  const int h = head(a, b, pool, rule);
  if (h >= 0) return h;
  // A lower bound alone does not win: 10 + 3 comes after 11 + 1.
  const double ea = a->bound + a->estimate, eb = b->bound + b->estimate;
  if (ea < eb) return 1;
  if (ea > eb) return 0;
  if (a->depth > b->depth) return 1;
  if (a->depth < b->depth) return 0;
  if (fabs_frac(a) < fabs_frac(b)) return direction(a, b, pool);
  return 0;
}

int node_cmp_worst_estimate(const BnbNode* a, const BnbNode* b, const NodePool* pool) {
  // The incumbent rule has no part in this order, but marked nodes still go last.
  const int m = marks(a, b);
  if (m >= 0) return m;
  const double ea = a->bound + a->estimate, eb = b->bound + b->estimate;
  if (ea > eb) return 1;
  if (ea < eb) return 0;
  if (a->depth < b->depth) return direction(a, b, pool);
  if (a->depth > b->depth) return 0;
  if (fabs_frac(a) > fabs_frac(b)) return direction(a, b, pool);
  return 0;
}

int cmp_score_desc_index_asc(const void* p, const void* q) {
  // Each record is an int32 index followed by a float score at byte 4. Unlike the node
  // comparators, this returns a three-way sign as qsort expects.
  int32_t ip, iq;
  float sp, sq;
  std::memcpy(&ip, p, 4);
  std::memcpy(&sp, static_cast<const char*>(p) + 4, 4);
  std::memcpy(&iq, q, 4);
  std::memcpy(&sq, static_cast<const char*>(q) + 4, 4);
  if (std::isnan(sp) || std::isnan(sq)) return -1;
  if (sp > sq) return -1;
  if (sp < sq) return 1;
  // Equal scores fall back to the index, so their order does not depend on the sort being stable.
  return ip < iq ? -1 : (ip > iq ? 1 : 0);
}
