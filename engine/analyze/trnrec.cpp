#include "analyze/trnrec.h"

#include <algorithm>

namespace telvar {

void TRNREC(int32_t N, int32_t E, const int32_t *list, const int32_t *start, const int32_t *count,
            int32_t *rowOfVar, int32_t &assigned, int32_t *pred, int32_t *look, int32_t *visit,
            int32_t *scan, int32_t &refusal, int32_t &interrupted, const TrnrecHooks &hooks) {
  const int32_t limit = std::min(E, N);
  for (int32_t k = 1; k <= E; ++k) {
    look[k] = count[k] - 1;
    pred[k] = 0;
    scan[k] = 0;
  }
  for (int32_t v = 1; v <= N; ++v) {
    rowOfVar[v] = 0;
    visit[v] = 0;
  }
  assigned = 0;
  refusal = 0;
  interrupted = 0;
  if (limit <= 0) return;

  // In linear mode a row fixes only a variable it holds linearly; a class
  // 2 refusal is remembered so that the analyzer can say why.
  auto acceptable = [&](int32_t k, int32_t v) {
    if (!hooks.linearMode) return true;
    const int32_t c = hooks.linearClass ? hooks.linearClass(k, v) : 0;
    if (c == 0 || c == 1) return true;
    if (c == 2) refusal = -1;
    return false;
  };

  for (int32_t j = 1; j <= E; ++j) {
    if (hooks.interrupted && hooks.interrupted() != 0) {
      interrupted = -1;
      assigned = 0;
      return;
    }
    int32_t k = j;
    pred[k] = 0;
    bool fresh = true;
    int32_t taken = 0, takenPos = 0;
    while (true) {
      const int32_t end = start[k] + count[k] - 1;
      if (fresh) {
        // Cheap assignment: a free acceptable variable in the part of the
        // row not yet passed over.
        if (look[k] >= 0) {
          for (int32_t pos = end - look[k]; pos <= end; ++pos) {
            const int32_t v = list[pos];
            if (rowOfVar[v] == 0 && acceptable(k, v)) {
              taken = v;
              takenPos = pos;
              break;
            }
          }
          if (taken != 0) break;
          look[k] = -1;
        }
        scan[k] = count[k] - 1;
        fresh = false;
      }
      // Path extension through a variable already assigned elsewhere.
      int32_t u = 0;
      if (scan[k] >= 0) {
        for (int32_t pos = end - scan[k]; pos <= end; ++pos) {
          const int32_t v = list[pos];
          if (visit[v] == j || !acceptable(k, v)) continue;
          u = v;
          visit[v] = j;
          scan[k] = end - pos - 1;
          break;
        }
        if (u == 0) scan[k] = -1;
      }
      if (u != 0) {
        if (rowOfVar[u] == 0) {
          // A free variable reached by the path ends it at once.
          taken = u;
          takenPos = end - scan[k] - 1;
          break;
        }
        const int32_t next = rowOfVar[u];
        pred[next] = k;
        k = next;
        fresh = true;
        continue;
      }
      // Nothing left here: back to the equality the path came from.
      k = pred[k];
      if (k == 0) break;
    }
    if (taken == 0) continue;

    // Augment: the taken variable goes to the path's last equality, and each
    // equality on the path takes the variable through which the path left it.
    const int32_t end = start[k] + count[k] - 1;
    rowOfVar[taken] = k;
    look[k] = end - takenPos - 1;
    ++assigned;
    while (pred[k] != 0) {
      const int32_t p = pred[k];
      const int32_t pos = start[p] + count[p] - 1 - scan[p] - 1;
      rowOfVar[list[pos]] = p;
      k = p;
    }
    if (assigned >= limit) return;
  }
}

void BUMPS(int32_t n, int32_t, const int32_t *first, const int32_t *last, const int32_t *succ,
           int32_t *order, int32_t *position, int32_t *blockStart, int32_t *low, int32_t *parent,
           int32_t &blocks) {
  // order[] holds each node's next successor while the search runs; it is
  // filled with the order at the end. The stack sits at the top end of
  // blockStart, below which the block starts grow without meeting it.
  int32_t *next = order;
  for (int32_t i = 1; i <= n; ++i) {
    next[i] = first[i];
    position[i] = 0;
    low[i] = n + 1;
    parent[i] = 0;
  }
  blocks = 0;
  int32_t numbered = 0, depth = 0, root = 0;
  while (numbered < n) {
    do ++root;
    while (position[root] != 0);
    int32_t v = root;
    parent[v] = 0;
    ++depth;
    low[v] = position[v] = depth;
    blockStart[n + 1 - depth] = v;
    while (true) {
      if (next[v] <= last[v]) {
        const int32_t w = succ[next[v]];
        ++next[v];
        if (position[w] == 0) {
          parent[w] = v;
          v = w;
          ++depth;
          low[v] = position[v] = depth;
          blockStart[n + 1 - depth] = v;
        } else {
          low[v] = std::min(low[v], low[w]);
        }
        continue;
      }
      if (low[v] >= position[v]) {
        // v is the root of a component: everything above it on the stack.
        ++blocks;
        const int32_t firstPos = numbered + 1;
        int32_t x;
        do {
          x = blockStart[n + 1 - depth];
          low[x] = n + 1;
          --depth;
          ++numbered;
          position[x] = numbered;
        } while (x != v);
        blockStart[blocks] = firstPos;
        if (depth == 0) break;
      }
      const int32_t u = parent[v];
      low[u] = std::min(low[u], low[v]);
      v = u;
    }
  }
  for (int32_t i = 1; i <= n; ++i) order[position[i]] = i;
}

void MINBMP(int32_t n, const int32_t *succ, const int32_t *first, int32_t, const int32_t *last,
            int32_t &blocks, int32_t *order, int32_t *blockStart, int32_t *mark, int32_t *newOrder,
            int32_t *newStart) {
  if (blocks >= n - 1) return;
  auto blockEnd = [&](int32_t b) { return b < blocks ? blockStart[b + 1] - 1 : n; };
  for (int32_t i = 1; i <= n; ++i) mark[i] = 0;

  // Front: single nodes before the first multi-node block F, and those after
  // it that need neither a multi-node block nor a deferred node.
  int32_t multi = 0, filled = 0, newBlocks = 0;
  for (int32_t b = 1; b <= blocks; ++b) {
    const int32_t s = blockStart[b], e = blockEnd(b);
    if (e > s) {
      if (multi == 0) multi = b;
      for (int32_t p = s; p <= e; ++p) mark[order[p]] = 2;
      continue;
    }
    const int32_t c = order[s];
    mark[c] = -1;
    bool needs = false;
    if (multi != 0) {
      for (int32_t q = first[c]; q <= last[c] && !needs; ++q) needs = mark[succ[q]] > 0;
    }
    if (needs) {
      mark[c] = 1;
    } else {
      newOrder[++filled] = c;
      newStart[++newBlocks] = filled;
    }
  }
  if (multi == 0 || multi == blocks) return;

  // Back: deferred single nodes that no multi-node block after them needs,
  // last first. A block's need passes on to the deferred nodes it uses.
  int32_t back = n + 1;
  for (int32_t p = n; p >= blockStart[multi]; --p) {
    const int32_t x = order[p];
    if (mark[x] == 2) {
      for (int32_t q = first[x]; q <= last[x]; ++q)
        if (mark[succ[q]] > 0) mark[succ[q]] = 2;
    } else if (mark[x] == 1) {
      newOrder[--back] = x;
    }
  }

  // Middle: the multi-node blocks and the single nodes they need, in order.
  for (int32_t b = multi; b <= blocks; ++b) {
    const int32_t s = blockStart[b], e = blockEnd(b);
    if (mark[order[s]] != 2) continue;
    newStart[++newBlocks] = filled + 1;
    for (int32_t p = s; p <= e; ++p) newOrder[++filled] = order[p];
  }
  for (int32_t p = back; p <= n; ++p) newStart[++newBlocks] = p;

  for (int32_t p = 1; p <= n; ++p) order[p] = newOrder[p];
  for (int32_t b = 1; b <= newBlocks; ++b) blockStart[b] = newStart[b];
  blocks = newBlocks;
}

}  // namespace telvar
