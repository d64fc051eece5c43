// Assignment of variables to the equality rows that can fix them (TRNREC),
// block triangular order of the assigned pairs (BUMPS) and the reordering
// that lets the analyzer solve more pairs one after the other (MINBMP).
// All three work on 1-based integer arrays that the caller owns (entry 0
// of every array is unused) and allocate nothing.
#ifndef TELVAR_TRNREC_H
#define TELVAR_TRNREC_H

#include <cstdint>
#include <functional>

namespace telvar {

// What the assignment asks of the analyzer: whether a variable may be fixed
// by a row in linear mode (the linearity class of the row in the variable),
// and the interruption check, run once per equality after the host's
// message queue. linearClass is not called outside linear mode.
struct TrnrecHooks {
  bool linearMode = false;
  std::function<int32_t(int32_t equality, int32_t variable)> linearClass;
  std::function<int32_t()> interrupted;  // nonzero: stop the search
};

// The maximum transversal: equality k (1..E) lists count[k] variables from
// list[start[k]]. Out: rowOfVar[v] (0 when none), assigned; refusal -1 when
// a candidate was refused for linearity class 2; interrupted -1 (and
// assigned 0) when the search stopped on an interruption. Work arrays:
// pred, look and scan of E + 1 entries, visit of N + 1.
void TRNREC(int32_t N, int32_t E, const int32_t *list, const int32_t *start, const int32_t *count,
            int32_t *rowOfVar, int32_t &assigned, int32_t *pred, int32_t *look, int32_t *visit,
            int32_t *scan, int32_t &refusal, int32_t &interrupted, const TrnrecHooks &hooks);

// Strong components of the dependency graph of n nodes (node i's successors
// are succ[first[i]..last[i]]) in the order they complete: every node's
// successors come before it or in its own block. Out: order (position ->
// node), position (node -> position), blockStart (1..blocks); work: low,
// parent. All arrays n + 1 entries.
void BUMPS(int32_t n, int32_t succLength, const int32_t *first, const int32_t *last,
           const int32_t *succ, int32_t *order, int32_t *position, int32_t *blockStart,
           int32_t *low, int32_t *parent, int32_t &blocks);

// Moves single nodes that need no multi-node block in front of the blocks
// and single nodes that no block needs to the end. order and blockStart
// (and blocks) are replaced; mark, newOrder, newStart: n + 1 entries.
void MINBMP(int32_t n, const int32_t *succ, const int32_t *first, int32_t succLength,
            const int32_t *last, int32_t &blocks, int32_t *order, int32_t *blockStart,
            int32_t *mark, int32_t *newOrder, int32_t *newStart);

}  // namespace telvar

#endif
