// The block structure finder: QVfindBlockStructure gives every row and column
// of a model's matrix a block number, 0 for one that links blocks. Two
// methods: the independent components of the matrix, and a k-way
// Fiduccia-Mattheyses partition of the hypergraph in which one dimension of
// the matrix is the vertices and the other the nets; a net with pins in more
// than one block becomes a linking row or column.
#include "analyze.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "api_guard.h"
#include "dual_model.h"
#include "mem.h"
#include "model.h"
#include "qverr.h"
#include "rng.h"

namespace {

// Automatic choice: the components are taken when there are at least two of them, otherwise the
// matrix is partitioned with a block count computed from its size, not the caller's.
constexpr int kTypeAuto = 0;
constexpr int kTypeSingle = 1;
constexpr int kTypeComponents = 2;
// Rows are the vertices here, so each row gets a block and only columns can become linking. With
// kTypeColumns it is the other way round.
constexpr int kTypeRows = 3;
constexpr int kTypeColumns = 4;
// Passes the range check on the type but is answered with QVERR_NOT_AVAILABLE before any
// labelling.
constexpr int kTypeUnavailable = 5;

// Balance tolerance: the first, its step and where it gives up.
constexpr double kTolFirst = 0.1;
constexpr double kTolStep = 0.05;
constexpr double kTolLimit = 1.05;
constexpr int kMaxPasses = 200;

// Used instead of the difference of neighbouring starts wherever entries are walked: when colLen
// is present a column may end before the next one starts, and the slots between are not entries.
int32_t column_length(const QuorvModel* m, int32_t j) {
  if (m->colLen != nullptr) return m->colLen[j];
  return m->colStart[j + 1] - m->colStart[j];
}

// The search for independent components over the column-wise matrix and its
// row-wise copy. Labels start at -1; a row or column reachable from a column
// through nonzeros gets that column's component. Returns the number of
// components.
int32_t label_components(const QuorvModel* m, const std::vector<int32_t>& rowStart,
                         const std::vector<int32_t>& rowCols, std::vector<int32_t>* rowLabel,
                         std::vector<int32_t>* colLabel) {
  const int32_t n = m->numCols;
  rowLabel->assign(static_cast<size_t>(m->numRows), -1);
  colLabel->assign(static_cast<size_t>(n), -1);
  std::vector<int32_t> colStack;
  std::vector<int32_t> rowStack;
  colStack.reserve(5000);
  rowStack.reserve(2500);
  int32_t next = 0;
  for (int32_t start = 0; start < n; ++start) {
    // A column without entries starts no component and keeps -1, as does a row that no column
    // reaches. The caller adds 1 to every label, so both end up as block 0.
    if ((*colLabel)[static_cast<size_t>(start)] != -1 || column_length(m, start) == 0) continue;
    const int32_t label = next++;
    (*colLabel)[static_cast<size_t>(start)] = label;
    colStack.push_back(start);
    // The search alternates between the two stacks: a column labels its rows through the column
    // store, a row labels its columns through the transposed copy. The component is complete once
    // both stacks are empty.
    while (!colStack.empty() || !rowStack.empty()) {
      if (!colStack.empty()) {
        const int32_t j = colStack.back();
        colStack.pop_back();
        const int32_t s = m->colStart[j];
        for (int32_t k = s; k < s + column_length(m, j); ++k) {
          const int32_t i = m->rowIndex[k];
          // The label is set when an index is pushed, not when it is popped, so it doubles as the
          // visited mark and each row or column enters a stack at most once.
          if ((*rowLabel)[static_cast<size_t>(i)] != -1) continue;
          (*rowLabel)[static_cast<size_t>(i)] = label;
          rowStack.push_back(i);
        }
      }
      if (!rowStack.empty()) {
        const int32_t i = rowStack.back();
        rowStack.pop_back();
        for (int32_t k = rowStart[static_cast<size_t>(i)]; k < rowStart[static_cast<size_t>(i) + 1]; ++k) {
          const int32_t j = rowCols[static_cast<size_t>(k)];
          if ((*colLabel)[static_cast<size_t>(j)] != -1) continue;
          (*colLabel)[static_cast<size_t>(j)] = label;
          colStack.push_back(j);
        }
      }
    }
  }
  return next;
}

// The hypergraph of the partition: nets with their pins and vertices with
// their nets (all weights 1).
struct Hypergraph {
  int32_t vertices = 0;
  int32_t nets = 0;
  std::vector<int32_t> pinStart;  // per net, into pins
  std::vector<int32_t> pins;
  std::vector<int32_t> netStart;  // per vertex, into netsOf
  std::vector<int32_t> netsOf;
};

// Gain buckets of the k-way partition: for every ordered pair of blocks
// (source, target) an array of 2G+1 last-in first-out lists of vertices,
// indexed by gain + G.
class GainBuckets {
 public:
  // maxGain must be at least the largest number of nets on one vertex, because a gain is the
  // difference of two counts that each lie between 0 and that number. A vertex owns k nodes, one
  // per target, numbered v * k + b.
  GainBuckets(int32_t k, int32_t vertices, int32_t maxGain)
      : k_(k),
        span_(2 * maxGain + 1),
        g_(maxGain),
        head_(static_cast<size_t>(k) * k * span_, -1),
        top_(static_cast<size_t>(k) * k, -1),
        next_(static_cast<size_t>(vertices) * k, -1),
        prev_(static_cast<size_t>(vertices) * k, -1),
        where_(static_cast<size_t>(vertices) * k, -1),
        source_(static_cast<size_t>(vertices), -1) {}

  int32_t offset() const { return g_; }

  // Enters v (in block p) for target b at gain index `index`, at the head.
  void insert(int32_t v, int32_t p, int32_t b, int32_t index) {
    // The index addresses a slice of head_, so a value outside 0 to 2G would land in the lists of
    // another pair. The clamp keeps it in its own slice.
    index = std::clamp(index, 0, span_ - 1);
    const size_t node = static_cast<size_t>(v) * k_ + b;
    const size_t pair = static_cast<size_t>(p) * k_ + b;
    const size_t h = pair * span_ + index;
    next_[node] = head_[h];
    prev_[node] = -1;
    // insert does not unlink an earlier entry of the same node, so a node already in a list has to
    // be removed first; enter() does this.
    if (head_[h] >= 0) prev_[static_cast<size_t>(head_[h])] = static_cast<int32_t>(node);
    head_[h] = static_cast<int32_t>(node);
    where_[node] = index;
    source_[static_cast<size_t>(v)] = p;
    if (index > top_[pair]) top_[pair] = index;
  }

  void remove(int32_t v, int32_t b) {
    const size_t node = static_cast<size_t>(v) * k_ + b;
    const int32_t index = where_[node];
    // -1 marks a node that is in no list, which lets remove_all and enter() call this for targets
    // that were never entered.
    if (index < 0) return;
    // The source block comes from the last insert rather than from the partition, so the right
    // list is found even if the vertex's block has changed in the meantime.
    const int32_t p = source_[static_cast<size_t>(v)];
    const size_t pair = static_cast<size_t>(p) * k_ + b;
    const size_t h = pair * span_ + index;
    if (prev_[node] >= 0)
      next_[static_cast<size_t>(prev_[node])] = next_[node];
    else
      head_[h] = next_[node];
    if (next_[node] >= 0) prev_[static_cast<size_t>(next_[node])] = prev_[node];
    where_[node] = -1;
    // Only emptying the topmost list can lower the top. The scan then goes down to the next
    // non-empty list, or to -1 when the pair has none left.
    if (head_[h] < 0 && top_[pair] == index) {
      int32_t t = index;
      while (t >= 0 && head_[pair * span_ + t] < 0) --t;
      top_[pair] = t;
    }
  }

  void remove_all(int32_t v) {
    for (int32_t b = 0; b < k_; ++b) remove(v, b);
  }

  // The highest non-empty index of pair (i, j), -1 when empty, and the
  // vertex at the head of that list.
  int32_t top(int32_t i, int32_t j) const { return top_[static_cast<size_t>(i) * k_ + j]; }
  int32_t head_vertex(int32_t i, int32_t j) const {
    const size_t pair = static_cast<size_t>(i) * k_ + j;
    const int32_t t = top_[pair];
    if (t < 0) return -1;
    // Node numbers are v * k + b with b below k, so the division gives back the vertex: with k =
    // 4, node 30 is vertex 7 for target 2.
    return head_[pair * span_ + t] / k_;
  }

 private:
  int32_t k_;
  int32_t span_;
  int32_t g_;
  std::vector<int32_t> head_;
  std::vector<int32_t> top_;
  std::vector<int32_t> next_;
  std::vector<int32_t> prev_;
  std::vector<int32_t> where_;
  std::vector<int32_t> source_;
};

struct Move {
  int32_t vertex;
  int32_t from;
  int32_t to;
  int32_t gain;
};

// The k-way partition of a hypergraph; `part` receives each vertex's block
// (from 0) and the pin counts per block of each net.
class Partitioner {
 public:
  Partitioner(const Hypergraph& h, int32_t k) : h_(h), k_(k) {}

  int run(std::vector<int32_t>* part, std::vector<int32_t>* pinCount) {
    const int32_t W = h_.vertices;
    const int32_t k = k_;
    part_.assign(static_cast<size_t>(W), 0);
    weight_.assign(static_cast<size_t>(k), 0);
    count_.assign(static_cast<size_t>(h_.nets) * k, 0);

    // Initial partition: each vertex to a lightest block, ties drawn from
    // the library's generator.
    std::vector<int32_t> tied;
    // Since each vertex goes to a lightest block and all weigh 1, the block sizes differ by at
    // most one when this loop ends.
    for (int32_t v = 0; v < W; ++v) {
      int32_t least = weight_[0];
      for (int32_t b = 1; b < k; ++b) least = std::min(least, weight_[static_cast<size_t>(b)]);
      tied.clear();
      for (int32_t b = 0; b < k; ++b)
        if (weight_[static_cast<size_t>(b)] == least) tied.push_back(b);
      int32_t pick = tied[0];
      if (tied.size() > 1) {
        const int32_t q = static_cast<int32_t>(tied.size());
        const int32_t r = qv_rand();
        // Scales the draw to a position among the ties: with three tied blocks a draw of 20000
        // gives 1.83, hence position 1. The minimum keeps the position within the list.
        const int32_t at = std::min(q - 1, static_cast<int32_t>(r / 32768.0 * q));
        pick = tied[static_cast<size_t>(at)];
      }
      assign(v, pick);
    }

    // Balance bounds.
    const double target = W * (1.0 / k);
    // Fewer vertices than blocks, for example 3 vertices for 4 blocks, cannot be partitioned and
    // end here.
    if (1.0 > target) return QVERR_INTERNAL;
    double f = kTolFirst;
    upper_.assign(static_cast<size_t>(k), 0);
    lower_.assign(static_cast<size_t>(k), 0);
    while (f < kTolLimit) {
      for (int32_t b = 0; b < k; ++b) {
        // With 100 vertices, 4 blocks and a tolerance of 0.1 the target is 25, the upper bound 28
        // (from 28.5) and the lower bound 21 (from 21.5). The extra 1 on either side leaves room
        // for single moves when blocks are small.
        upper_[static_cast<size_t>(b)] = static_cast<int32_t>((1.0 + f) * target + 1.0);
        lower_[static_cast<size_t>(b)] = static_cast<int32_t>((1.0 - f) * target - 1.0);
      }
      bool over = false;
      for (int32_t b = 0; b < k; ++b) over = over || weight_[static_cast<size_t>(b)] > upper_[static_cast<size_t>(b)];
      if (!over) break;
      f += kTolStep;
      if (f > 1.0) return QVERR_INTERNAL;
    }

    int64_t cut = 0;
    // The objective is the number of nets with pins in more than one block. It is counted in full
    // only here; afterwards each pass reports by how much it fell.
    for (int32_t e = 0; e < h_.nets; ++e) cut += is_cut(e, count_) ? 1 : 0;

    int32_t maxDegree = 0;
    for (int32_t v = 0; v < W; ++v) maxDegree = std::max(maxDegree, degree_of_vertex(v));
    for (int pass = 0; pass < kMaxPasses && cut >= 1; ++pass) {
      const int64_t gained = run_pass(maxDegree);
      // A pass without gain leaves the partition unchanged and draws no random numbers, so another
      // one would only repeat it.
      if (gained <= 0) break;
      cut -= gained;
    }
    *part = part_;
    *pinCount = count_;
    return QVERR_OK;
  }

 private:
  int32_t degree_of_net(int32_t e) const {
    return h_.pinStart[static_cast<size_t>(e) + 1] - h_.pinStart[static_cast<size_t>(e)];
  }
  int32_t degree_of_vertex(int32_t v) const {
    return h_.netStart[static_cast<size_t>(v) + 1] - h_.netStart[static_cast<size_t>(v)];
  }
  // A net is whole when one block holds as many of its pins as it has. A net without pins matches
  // at once and counts as uncut.
  bool is_cut(int32_t e, const std::vector<int32_t>& count) const {
    const int32_t d = degree_of_net(e);
    for (int32_t b = 0; b < k_; ++b)
      if (count[static_cast<size_t>(e) * k_ + b] == d) return false;
    return true;
  }
  // Only adds, so it is meant for a vertex that has no block yet. Moves made later take the vertex
  // out of its old block's weight and counts themselves.
  void assign(int32_t v, int32_t b) {
    part_[static_cast<size_t>(v)] = b;
    ++weight_[static_cast<size_t>(b)];
    for (int32_t t = h_.netStart[static_cast<size_t>(v)]; t < h_.netStart[static_cast<size_t>(v) + 1]; ++t)
      ++count_[static_cast<size_t>(h_.netsOf[static_cast<size_t>(t)]) * k_ + b];
  }

  // g_v[b] from the pin counts: nets that moving v to b uncuts, and (own
  // block) nets that moving v out of its block would cut.
  void compute_gains(int32_t v, const std::vector<int32_t>& count) {
    int32_t* g = &gain_[static_cast<size_t>(v) * k_];
    std::fill(g, g + k_, 0);
    const int32_t p = part_[static_cast<size_t>(v)];
    for (int32_t t = h_.netStart[static_cast<size_t>(v)]; t < h_.netStart[static_cast<size_t>(v) + 1]; ++t) {
      const int32_t e = h_.netsOf[static_cast<size_t>(t)];
      const int32_t d = degree_of_net(e);
      const int32_t* c = &count[static_cast<size_t>(e) * k_];
      // All pins are in v's own block, so moving v would cut this net. The term is subtracted for
      // every target when the move's gain is formed.
      if (c[p] == d) g[p] += 1;
      // v is the net's only pin in its block. If all others share one block, moving v there makes
      // the net whole: with 3 pins and counts {1, 0, 2}, v in block 0 gets +1 for block 2.
      if (c[p] == 1) {
        // A net of one pin stays whole wherever v goes.
        for (int32_t b = 0; b < k_; ++b)
          if (b != p && c[b] == d - 1) {
            g[b] += 1;
            // With two or more pins only one other block can hold the remaining d - 1. With a
            // single pin every target gets +1, which cancels the +1 of the own block, so such a
            // net has no effect on any gain.
            if (d > 1) break;
          }
      }
    }
  }

  void enter(GainBuckets& buckets, int32_t v, int32_t onlyTarget) {
    // A changed gain of the own block shifts the value of every target, so callers then pass -1; a
    // changed gain of one target needs only that target refreshed. Re-entry puts the vertex at the
    // head of its list, so recently touched vertices are tried first.
    const int32_t p = part_[static_cast<size_t>(v)];
    const int32_t* g = &gain_[static_cast<size_t>(v) * k_];
    for (int32_t b = 0; b < k_; ++b) {
      if (b == p || (onlyTarget >= 0 && b != onlyTarget)) continue;
      buckets.remove(v, b);
      buckets.insert(v, p, b, g[b] - g[p] + buckets.offset());
    }
  }

  // One pass of moves; applies the best prefix and returns its gain (0 when
  // no prefix gains).
  int64_t run_pass(int32_t maxDegree) {
    const int32_t W = h_.vertices;
    const int32_t k = k_;
    // The pass tries its moves on copies of the weights and counts, while part_ itself is changed
    // and put back from keepPart. weight_ and count_ stay as they were until the best prefix is
    // applied.
    std::vector<int32_t> wWeight = weight_;
    std::vector<int32_t> wCount = count_;
    std::vector<char> locked(static_cast<size_t>(W), 0);
    gain_.assign(static_cast<size_t>(W) * k, 0);
    GainBuckets buckets(k, W, maxDegree);
    for (int32_t v = 0; v < W; ++v) {
      compute_gains(v, count_);
      enter(buckets, v, -1);
    }
    std::vector<Move> moves;
    std::vector<int32_t> keepPart = part_;
    // The gains follow the working partition from here.
    for (int32_t step = 0; step < W; ++step) {
      // Indices are gain + G, so a positive index can still mean a loss. Such moves are allowed
      // because a later gain may outweigh them; the prefix chosen at the end drops those that did
      // not pay off.
      int32_t bestIndex = 0;
      int32_t bi = -1, bj = -1, bv = -1;
      for (int32_t i = 0; i < k; ++i) {
        // A block at its lower bound gives up no vertex and one at its upper bound takes none.
        // With bounds 21 and 28, a block of 21 is skipped as a source and one of 28 as a target.
        if (wWeight[static_cast<size_t>(i)] <= lower_[static_cast<size_t>(i)]) continue;
        for (int32_t j = 0; j < k; ++j) {
          if (j == i || wWeight[static_cast<size_t>(j)] >= upper_[static_cast<size_t>(j)]) continue;
          const int32_t t = buckets.top(i, j);
          // The strict comparison keeps the first pair found among equal gains, that is the lowest
          // source block and then the lowest target.
          if (t <= 0 || t <= bestIndex) continue;
          if (wWeight[static_cast<size_t>(i)] - 1 < lower_[static_cast<size_t>(i)] ||
              wWeight[static_cast<size_t>(j)] + 1 > upper_[static_cast<size_t>(j)])
            continue;
          bestIndex = t;
          bi = i;
          bj = j;
          bv = buckets.head_vertex(i, j);
        }
      }
      if (bv < 0) {
        // No move keeps the balance: the vertex of the highest index is
        // locked where it is.
        int32_t top = -1;
        for (int32_t i = 0; i < k; ++i)
          for (int32_t j = 0; j < k; ++j)
            if (i != j && buckets.top(i, j) > top) {
              top = buckets.top(i, j);
              bv = buckets.head_vertex(i, j);
            }
        // No unlocked vertex is left in the buckets, so the pass ends early.
        if (bv < 0) break;
        // Taking the vertex out of the buckets exposes the next candidates; left in, it would be
        // found again in every following step. It is not recorded as a move.
        locked[static_cast<size_t>(bv)] = 1;
        buckets.remove_all(bv);
        continue;
      }
      const int32_t* g = &gain_[static_cast<size_t>(bv) * k];
      // The gain has to be read before the neighbours are updated, as it describes the net counts
      // before this move.
      moves.push_back({bv, bi, bj, g[bj] - g[bi]});
      locked[static_cast<size_t>(bv)] = 1;
      buckets.remove_all(bv);
      --wWeight[static_cast<size_t>(bi)];
      ++wWeight[static_cast<size_t>(bj)];
      // The block must change before update_neighbours runs, which finds the pins outside a block
      // by comparing part_. The counts in wCount, in contrast, are still the old ones at that
      // point and are changed there.
      part_[static_cast<size_t>(bv)] = bj;
      update_neighbours(buckets, bv, bi, bj, wCount, locked);
    }
    part_ = keepPart;

    // The best prefix.
    int64_t sum = 0;
    int64_t best = 0;
    size_t bestLen = 0;
    for (size_t t = 0; t < moves.size(); ++t) {
      sum += moves[t].gain;
      // For gains -1, 2, 1, -3 the running sums are -1, 1, 2, -1, so the first three moves are
      // kept for a gain of 2. The strict comparison takes the shortest prefix among equal sums.
      if (sum > best) {
        best = sum;
        bestLen = t + 1;
      }
    }
    if (best <= 0) return 0;
    // Replays the kept moves on the real partition. Weights and counts change along with the
    // blocks, because the next pass starts from them and the final counts decide which nets are
    // linking.
    for (size_t t = 0; t < bestLen; ++t) {
      const Move& mv = moves[t];
      part_[static_cast<size_t>(mv.vertex)] = mv.to;
      --weight_[static_cast<size_t>(mv.from)];
      ++weight_[static_cast<size_t>(mv.to)];
      for (int32_t q = h_.netStart[static_cast<size_t>(mv.vertex)]; q < h_.netStart[static_cast<size_t>(mv.vertex) + 1]; ++q) {
        const size_t e = static_cast<size_t>(h_.netsOf[static_cast<size_t>(q)]);
        --count_[e * k + mv.from];
        ++count_[e * k + mv.to];
      }
    }
    return best;
  }

  void update_neighbours(GainBuckets& buckets, int32_t v, int32_t i, int32_t j,
                         std::vector<int32_t>& c, const std::vector<char>& locked) {
    const int32_t k = k_;
    for (int32_t t = h_.netStart[static_cast<size_t>(v)]; t < h_.netStart[static_cast<size_t>(v) + 1]; ++t) {
      const int32_t e = h_.netsOf[static_cast<size_t>(t)];
      const int32_t d = degree_of_net(e);
      int32_t* ce = &c[static_cast<size_t>(e) * k];
      const int32_t first = h_.pinStart[static_cast<size_t>(e)];
      const int32_t last = h_.pinStart[static_cast<size_t>(e) + 1];
      // This first half looks at the net as it was before the move. It lay wholly in i and is now
      // cut, so its other pins no longer lose anything by leaving i.
      if (ce[i] == d) {
        for (int32_t q = first; q < last; ++q) {
          const int32_t u = h_.pins[static_cast<size_t>(q)];
          if (u == v || locked[static_cast<size_t>(u)]) continue;
          gain_[static_cast<size_t>(u) * k + i] -= 1;
          enter(buckets, u, -1);
        }
      } else if (ce[i] == d - 1) {
        // Exactly one pin lay outside i and could have made the net whole by moving there; with v
        // gone from i that gain is lost. v must be skipped in the search because part_ already
        // places it in j.
        for (int32_t q = first; q < last; ++q) {
          const int32_t u = h_.pins[static_cast<size_t>(q)];
          if (part_[static_cast<size_t>(u)] == i || u == v) continue;
          if (!locked[static_cast<size_t>(u)]) {
            gain_[static_cast<size_t>(u) * k + i] -= 1;
            enter(buckets, u, i);
          }
          // The lone pin has been found, so the search stops even when it is locked and needs no
          // update.
          break;
        }
      }
      // The counts change between the two halves: the tests above need the net before the move,
      // those below the net after it. For a net of 3 pins with two in i and one in j, the pin in j
      // loses its gain for i above, and the pin left in i gets one for j below.
      --ce[i];
      ++ce[j];
      // The move made the net whole in j, so each other pin would now cut it by leaving. This is a
      // change of their own block's gain, hence the refresh of all targets.
      if (ce[j] == d) {
        for (int32_t q = first; q < last; ++q) {
          const int32_t u = h_.pins[static_cast<size_t>(q)];
          if (u == v || locked[static_cast<size_t>(u)]) continue;
          gain_[static_cast<size_t>(u) * k + j] += 1;
          enter(buckets, u, -1);
        }
      } else if (ce[j] == d - 1) {
        for (int32_t q = first; q < last; ++q) {
          const int32_t u = h_.pins[static_cast<size_t>(q)];
          if (part_[static_cast<size_t>(u)] == j || u == v) continue;
          if (!locked[static_cast<size_t>(u)]) {
            gain_[static_cast<size_t>(u) * k + j] += 1;
            enter(buckets, u, j);
          }
          break;
        }
      }
    }
  }

  // Held by reference, so the hypergraph must outlive the partitioner.
  const Hypergraph& h_;
  int32_t k_;
  std::vector<int32_t> part_;
  std::vector<int32_t> weight_;
  // One row of k pin counts per net; each row sums to the net's number of pins once all vertices
  // are placed.
  std::vector<int32_t> count_;
  std::vector<int32_t> upper_;
  std::vector<int32_t> lower_;
  std::vector<int32_t> gain_;
};

// The block structure record sized for the model as it is now; an existing
// record keeps its contents where they fit.
int ensure_block_record(QuorvModel* m) {
  if (m->blocks == nullptr) return model_new_block_structure(m);
  BlockStructure* b = m->blocks;
  // The sizes are at least 1, so a model without rows or columns still asks for a non-empty array.
  // On failure the caller frees the whole record.
  if (mem_realloc_ints(&b->colBlock, std::max(m->numCols, 1), "analyze", __LINE__) != QVERR_OK ||
      mem_realloc_ints(&b->rowBlock, std::max(m->numRows, 1), "analyze", __LINE__) != QVERR_OK ||
      mem_realloc_ints(&b->rowColWork, static_cast<int64_t>(m->numRows) + m->numCols + 1,
                       "analyze", __LINE__) != QVERR_OK)
    return QVERR_NO_MEMORY;
  return QVERR_OK;
}

// The per-block lists belong to the block count they were made for; they
// go before the count changes, and the next store makes them again.
void release_block_lists(BlockStructure* b) {
  // One list per block plus one for the linking block 0. The count must still be the one the lists
  // were made with, or lists would be missed or slots past the table read.
  const int32_t lists = b->numBlocks + 1;
  if (b->blockColList != nullptr)
    for (int32_t k = 0; k < lists; ++k) mem_free(b->blockColList[k]);
  if (b->blockRowList != nullptr)
    for (int32_t k = 0; k < lists; ++k) mem_free(b->blockRowList[k]);
  mem_release(&b->blockColList);
  mem_release(&b->blockRowList);
  mem_release(&b->blockCols);
  mem_release(&b->blockRows);
  mem_release(&b->blockNnz);
}

void model_log_text(QuorvModel* m, const std::string& text) {
  if (m->logDispatch == nullptr) return;
  // The callback takes a writable buffer, so it gets a private copy, which is gone once this
  // function returns.
  std::string copy(text);
  m->logDispatch(m, copy.data(), m->logData);
}

int store(QuorvModel* m, const std::vector<int32_t>& rowLabel,
          const std::vector<int32_t>& colLabel, int32_t blocks, int type) {
  BlockStructure* b = m->blocks;
  for (int32_t i = 0; i < m->numRows; ++i) b->rowBlock[i] = rowLabel[static_cast<size_t>(i)];
  for (int32_t j = 0; j < m->numCols; ++j) b->colBlock[j] = colLabel[static_cast<size_t>(j)];
  b->numBlocks = blocks;
  // The type as requested is recorded: an automatic run stays kTypeAuto whether components or the
  // partition supplied the labels.
  b->decompType = type;
  return model_build_block_lists(m);
}

int find_block_structure(QuorvModel* m, int blocks, int type) {
  if (m == nullptr) return QVERR_NULL_POINTER;
  if (m->loadState == QV_STATUS_UNLOADED) return QVERR_NOT_LOADED;
  if (type < kTypeAuto || type > kTypeUnavailable) return QVERR_DECOMPOSITION_TYPE;
  // The components determine their own number of blocks, so only that type accepts a count below
  // 2.
  if (blocks < 2 && type != kTypeComponents) return QVERR_INPUT;
  if (m->blockNumber > 0) return QVERR_ALREADY_BLOCK;
  const int made = ensure_block_record(m);
  if (made != QVERR_OK) {
    model_free_block_structure(&m->blocks);
    return made;
  }
  // Has to come before numBlocks is overwritten, since the release reads the old count from the
  // record.
  release_block_lists(m->blocks);
  m->blocks->numBlocks = blocks;
  if (type == kTypeSingle) {
    m->blocks->numBlocks = 1;
    return QVERR_OK;
  }
  if (type == kTypeUnavailable) return QVERR_NOT_AVAILABLE;

  const int32_t rows = m->numRows;
  const int32_t n = m->numCols;
  // Pins are counted from the column lengths: a column store with spare room
  // after a deletion holds no more entries than that.
  int64_t nnz = 0;
  for (int32_t j = 0; j < n; ++j) nnz += column_length(m, j);
  std::vector<int32_t> rowStart(static_cast<size_t>(rows) + 1, 0);
  std::vector<int32_t> rowCols(static_cast<size_t>(nnz) + 1, 0);
  // Only the pattern is needed, so no values are passed in or asked for.
  int rc = optimize_transpose_matrix(rows, n, m->colStart, m->colLen, m->rowIndex, nullptr,
                                     rowStart.data(), rowCols.data(), nullptr);
  if (rc != QVERR_OK) return rc;
  int printLevel = 0;
  (void)QVgetModelIntParameter(m, QV_IPARAM_LP_PRINTLEVEL, &printLevel);

  std::vector<int32_t> rowLabel;
  std::vector<int32_t> colLabel;
  if (type == kTypeAuto || type == kTypeComponents) {
    const int32_t comps = label_components(m, rowStart, rowCols, &rowLabel, &colLabel);
    if (type == kTypeComponents && printLevel > 0 && m->logDispatch != nullptr) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "\nModel is decomposable into %d independent subproblems\n",
                    comps);
      model_log_text(m, buf);
    }
    // The component type stores whatever was found, even a single component. The automatic type
    // goes on to the partition when fewer than two were found.
    if (type == kTypeComponents || comps >= 2) {
      // Shifts -1, 0, 1 to 0, 1, 2, so that blocks count from 1 and empty rows and columns fall
      // into block 0.
      for (int32_t& l : rowLabel) ++l;
      for (int32_t& l : colLabel) ++l;
      return store(m, rowLabel, colLabel, comps, type);
    }
  }

  // The partition: which dimension is the vertices, and how many blocks.
  bool rowsAreVertices = true;
  int32_t k = blocks;
  if (type == kTypeAuto) {
    // The count grows with the logarithm of the smaller dimension: 100000 rows and 50000 columns
    // give 11.5 and 10.8, truncated to 10, hence 7 blocks. With 100 rows the result would be 1, so
    // the minimum of 2 applies.
    const double t = std::trunc(std::min(std::log(static_cast<double>(rows)),
                                         std::log(static_cast<double>(n))));
    k = t - 3 > 2 ? static_cast<int32_t>(t) - 3 : 2;
    // The smaller dimension becomes the vertices; equal sizes choose the rows.
    rowsAreVertices = !(n < rows);
  } else {
    rowsAreVertices = type == kTypeRows;
  }

  Hypergraph h;
  h.vertices = rowsAreVertices ? rows : n;
  h.nets = rowsAreVertices ? n : rows;
  h.pinStart.assign(static_cast<size_t>(h.nets) + 1, 0);
  h.pins.reserve(static_cast<size_t>(nnz));
  if (rowsAreVertices) {
    for (int32_t j = 0; j < n; ++j) {
      const int32_t s = m->colStart[j];
      // Copying column by column closes any gaps in the column store, so pinStart is taken from
      // the number of pins copied and not from colStart.
      for (int32_t q = s; q < s + column_length(m, j); ++q) h.pins.push_back(m->rowIndex[q]);
      h.pinStart[static_cast<size_t>(j) + 1] = static_cast<int32_t>(h.pins.size());
    }
  } else {
    // rowCols has one spare slot at its end, so only the first nnz entries are pins.
    h.pins.assign(rowCols.begin(), rowCols.begin() + nnz);
    h.pinStart = rowStart;
  }
  if (static_cast<int64_t>(h.pins.size()) != nnz) return QVERR_INDEX_RANGE;
  std::vector<int32_t> degree(static_cast<size_t>(h.vertices), 0);
  for (const int32_t v : h.pins) {
    // Checked before the index is used, because every later array over the vertices is addressed
    // with it.
    if (v < 0 || v >= h.vertices) return QVERR_INDEX_RANGE;
    ++degree[static_cast<size_t>(v)];
  }
  h.netStart.assign(static_cast<size_t>(h.vertices) + 1, 0);
  for (int32_t v = 0; v < h.vertices; ++v)
    h.netStart[static_cast<size_t>(v) + 1] = h.netStart[static_cast<size_t>(v)] + degree[static_cast<size_t>(v)];
  h.netsOf.assign(h.pins.size(), 0);
  // Write cursors that start at each vertex's first slot; degrees 2, 0, 3 give the starts 0, 2, 2
  // and the end 5. As the nets are visited in order, each vertex lists its nets in ascending
  // order.
  std::vector<int32_t> fill(h.netStart.begin(), h.netStart.end() - 1);
  for (int32_t e = 0; e < h.nets; ++e)
    for (int32_t q = h.pinStart[static_cast<size_t>(e)]; q < h.pinStart[static_cast<size_t>(e) + 1]; ++q)
      h.netsOf[static_cast<size_t>(fill[static_cast<size_t>(h.pins[static_cast<size_t>(q)])]++)] = e;

  std::vector<int32_t> part;
  std::vector<int32_t> count;
  Partitioner partitioner(h, k);
  rc = partitioner.run(&part, &count);
  if (rc != QVERR_OK) return rc;

  std::vector<int32_t> vertexLabel(static_cast<size_t>(h.vertices));
  for (int32_t v = 0; v < h.vertices; ++v) vertexLabel[static_cast<size_t>(v)] = part[static_cast<size_t>(v)] + 1;
  // A net stays at 0, the linking block, unless one block holds all its pins.
  std::vector<int32_t> netLabel(static_cast<size_t>(h.nets), 0);
  for (int32_t e = 0; e < h.nets; ++e) {
    const int32_t d = h.pinStart[static_cast<size_t>(e) + 1] - h.pinStart[static_cast<size_t>(e)];
    // A net without pins matches the first block and is labelled 1, unlike in the component
    // search, where an empty row or column gets 0.
    for (int32_t b = 0; b < k; ++b)
      if (count[static_cast<size_t>(e) * k + b] == d) {
        netLabel[static_cast<size_t>(e)] = b + 1;
        break;
      }
  }
  // store expects the row labels first, so which of the two vectors is the rows depends on the
  // choice of vertices.
  if (rowsAreVertices) return store(m, vertexLabel, netLabel, k, type);
  return store(m, netLabel, vertexLabel, k, type);
}

}  // namespace

extern "C" QV_API int QVfindBlockStructure(QuorvModel* pModel, int nBlock, int nType) {
  return api_guarded([&] { return find_block_structure(pModel, nBlock, nType); });
}
