// Candidate lists of the dual pricing: the basis positions whose value
// violates its tolerance band, best first by violation^2 / pricing weight.
//
// A fresh build scores every position; a rebuild after some pivots keeps the
// old candidates that are still unused (marked '0'), takes in the positions
// that turned infeasible since (marked '2'), and merges the two sorted runs.
// Rows rejected by the ratio test (marked '3') are left out of both.
//
// The order is total: a larger key first, and on equal keys the smaller
// position, so that a list never depends on the order the heap met them in.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "clib/simplex/spx_work.h"

namespace {

// How a position's violation is measured.
struct BoundViolation {
  const double* xB;
  const int32_t* basisHead;
  const double* lower;
  const double* upper;
  double tol;
  // The amount by which position i lies outside [lower - tol, upper + tol]
  // of its basic variable, 0 when inside.
  double operator()(int32_t i) const {
    const int32_t k = basisHead[i];
    const double x = xB[i];
    if (x <= lower[k] - tol) return lower[k] - x;
    if (x >= upper[k] + tol) return x - upper[k];
    return 0.0;
  }
};

struct BoxViolation {
  const double* values;
  double tol;
  // |v| when it exceeds tol, else 0.
  double operator()(int32_t i) const {
    const double a = std::fabs(values[i]);
    return a > tol ? a : 0.0;
  }
};

// Position a goes before position b.
inline bool before(const double* keys, int32_t a, int32_t b) {
  if (keys[a] != keys[b]) return keys[a] > keys[b];
  return a < b;
}

void sift_down(int32_t* heap, int32_t start, int32_t end, const double* keys) {
  int32_t root = start;
  for (;;) {
    int32_t child = 2 * root + 1;
    if (child >= end) return;
    // The heap keeps at its root the position that goes last.
    if (child + 1 < end && before(keys, heap[child], heap[child + 1])) ++child;
    if (!before(keys, heap[root], heap[child])) return;
    const int32_t t = heap[root];
    heap[root] = heap[child];
    heap[child] = t;
    root = child;
  }
}

// Sorts positions into list order (best first) by heap sort, whatever the
// keys hold.
void heap_sort(int32_t* a, int32_t count, const double* keys) {
  for (int32_t start = count / 2 - 1; start >= 0; --start) sift_down(a, start, count, keys);
  for (int32_t end = count - 1; end > 0; --end) {
    const int32_t t = a[0];
    a[0] = a[end];
    a[end] = t;
    sift_down(a, 0, end, keys);
  }
}

// Sorts positions into list order (best first). The order is total, so any
// sort gives the heap sort's list; one over (key, position) pairs in a row
// reads no key through its position and runs several times faster on the
// long lists of wide models. A key that is not a number has no place in that
// order: such a list keeps the heap sort's.
void sort_positions(int32_t* a, int32_t count, const double* keys) {
  thread_local std::vector<std::pair<double, int32_t>> pairs;
  if (pairs.size() < static_cast<size_t>(count)) pairs.resize(static_cast<size_t>(count));
  bool unordered = false;
  for (int32_t k = 0; k < count; ++k) {
    const double key = keys[a[k]];
    unordered |= key != key;
    pairs[k] = {key, a[k]};
  }
  if (unordered) {
    heap_sort(a, count, keys);
    return;
  }
  std::sort(pairs.begin(), pairs.begin() + count,
            [](const std::pair<double, int32_t>& x, const std::pair<double, int32_t>& y) {
              return x.first > y.first || (x.first == y.first && x.second < y.second);
            });
  for (int32_t k = 0; k < count; ++k) a[k] = pairs[k].second;
}

template <typename Violation>
void build(int32_t m, int32_t* list, char* marks, const double* weights, double* keys,
           int32_t* count, const Violation& violation) {
  int32_t listed = 0;
  for (int32_t i = 0; i < m; ++i) {
    if (marks[i] == SPX_MARK_REJECTED) continue;
    const double v = violation(i);
    if (v > 0.0) {
      marks[i] = SPX_MARK_LISTED;
      keys[i] = v * v / weights[i];
      list[listed++] = i;
    } else {
      marks[i] = SPX_MARK_FEASIBLE;
    }
  }
  if (listed == 0) {
    *count = 0;
    return;
  }
  sort_positions(list, listed, keys);
  for (int32_t k = 0; k < listed; ++k) keys[list[k]] = 0.0;
  *count = listed;
}

template <typename Violation>
void rebuild(int32_t m, int32_t* list, char* marks, const double* weights, double* keys,
             int32_t* buffer, int32_t* count, const Violation& violation) {
  // The old candidates still unused, rescored; those no longer violating
  // leave the list.
  int32_t kept = 0;
  for (int32_t k = 0; k < *count; ++k) {
    const int32_t i = list[k];
    if (marks[i] != SPX_MARK_LISTED) continue;
    const double v = violation(i);
    if (v > 0.0) {
      keys[i] = v * v / weights[i];
      list[kept++] = i;
    } else {
      marks[i] = SPX_MARK_FEASIBLE;
    }
  }
  // The leading run still in list order stays where it is.
  int32_t run = kept > 0 ? 1 : 0;
  while (run < kept && !before(keys, list[run], list[run - 1])) ++run;

  // The rest of the old list and the newly infeasible positions are sorted
  // apart.
  int32_t extra = 0;
  for (int32_t k = run; k < kept; ++k) buffer[extra++] = list[k];
  for (int32_t i = 0; i < m; ++i) {
    if (marks[i] != SPX_MARK_INFEASIBLE) continue;
    const double v = violation(i);
    if (v > 0.0) {
      marks[i] = SPX_MARK_LISTED;
      keys[i] = v * v / weights[i];
      buffer[extra++] = i;
    } else {
      marks[i] = SPX_MARK_FEASIBLE;
    }
  }
  sort_positions(buffer, extra, keys);

  // Merge the two runs from the back, so that the kept run can stay in place.
  int32_t a = run - 1;
  int32_t b = extra - 1;
  int32_t out = run + extra - 1;
  while (b >= 0) {
    if (a >= 0 && before(keys, buffer[b], list[a])) {
      list[out--] = list[a--];
    } else {
      list[out--] = buffer[b--];
    }
  }
  const int32_t total = run + extra;
  for (int32_t k = 0; k < total; ++k) keys[list[k]] = 0.0;
  for (int32_t k = 0; k < extra; ++k) buffer[k] = 0;
  *count = total;
}

}  // namespace

void spx_cand_build(int32_t m, double tol, int32_t* list, char* marks, const double* xB,
                    const double* weights, const int32_t* basisHead, const double* lower,
                    const double* upper, double* keys, int32_t* count) {
  build(m, list, marks, weights, keys, count, BoundViolation{xB, basisHead, lower, upper, tol});
}

void spx_cand_rebuild(int32_t m, double tol, int32_t* list, char* marks, const double* xB,
                      const double* weights, const int32_t* basisHead, const double* lower,
                      const double* upper, double* keys, int32_t* buffer, int32_t* count) {
  rebuild(m, list, marks, weights, keys, buffer, count,
          BoundViolation{xB, basisHead, lower, upper, tol});
}

void spx_cand_build_phase1(int32_t m, double tol, int32_t* list, char* marks, const double* values,
                           const double* weights, double* keys, int32_t* count) {
  build(m, list, marks, weights, keys, count, BoxViolation{values, tol});
}

void spx_cand_rebuild_phase1(int32_t m, double tol, int32_t* list, char* marks,
                             const double* values, const double* weights, double* keys,
                             int32_t* buffer, int32_t* count) {
  rebuild(m, list, marks, weights, keys, buffer, count, BoxViolation{values, tol});
}
