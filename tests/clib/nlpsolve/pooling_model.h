// Haverly's pooling problem as instruction lists, which several tests of
// this folder solve: columns a, b (feeds into the pool), cx, cy (feed C to
// the products), px, py (pool to the products), q (the pool's sulphur); the
// objective is the cost minus the revenue, best -400, with the row
// py + cy <= 200 at its bound there.
#pragma once

#include "clib/nlp/loadnlp_fixture.h"

namespace nlpsolvetest {

inline loadtest::Lists haverly_pooling() {
  using namespace loadtest;
  Lists l;
  l.numbers = {6, 16, 5, 9, 15, 3, 2.5, 0.5, 1.5, 100, 200};
  l.objective(1, {N, 0, V, 0, MUL, N, 1, V, 1, MUL, ADD, V, 2, ADD, N, 2, V, 3, MUL, SUB, N, 3,
                  V, 4, MUL, SUB, N, 4, V, 5, MUL, SUB});
  l.row('E', {V, 0, V, 1, ADD, V, 4, SUB, V, 5, SUB});
  l.row('E', {V, 6, V, 4, V, 5, ADD, MUL, N, 5, V, 0, MUL, SUB, V, 1, SUB});
  l.row('L', {V, 6, V, 4, MUL, N, 6, V, 4, MUL, SUB, N, 7, V, 2, MUL, SUB});
  l.row('L', {V, 6, V, 5, MUL, N, 8, V, 5, MUL, SUB, N, 7, V, 3, MUL, ADD});
  l.row('L', {V, 4, V, 2, ADD, N, 9, SUB});
  l.row('L', {V, 5, V, 3, ADD, N, 10, SUB});
  return l;
}

}  // namespace nlpsolvetest
