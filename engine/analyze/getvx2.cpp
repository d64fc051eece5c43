// Member indexing: subscripts to members and attribute elements, generated
// rows by name and index values, member names, and the index heap.
#include <cmath>
#include <cstring>
#include <vector>

#include "shell/engine.h"
#include "generate/genlayout.h"
#include "analyze/xecute.h"

namespace telvar {

namespace {

int32_t intAt(const TlvContext &t, int32_t handle, int32_t i) {
  return IntBlock(t.work, t.blocks, handle).get(i);
}

// A subscript value as an index: truncated, and out of every set's range
// (0) when it is not a number or too large to be an integer.
int32_t subscript(double v) {
  // The test is written as a negation so that NaN, which fails every comparison, is caught with
  // the infinities and the large values. Past it the cast cannot overflow: 2.9 gives 2 and -0.5
  // gives 0.
  if (!(std::fabs(v) < 2147483647.0)) return 0;
  return static_cast<int32_t>(std::trunc(v));
}

// The number of component sets, read as the distance between neighbouring start entries, so entry
// s + 1 must exist for the last set too. 0 marks a set whose members are indexed by their own
// number.
int32_t dimension(const TlvContext &t, int32_t s) {
  return intAt(t, t.model.setCompStart, s + 1) - intAt(t, t.model.setCompStart, s);
}

// Lexicographic comparison of member m's tuple with the index tuple.
int32_t compareMember(const TlvContext &t, int32_t first, int32_t d, int32_t m, const int32_t *idx) {
  // Tuples lie one after another with members counted from 1: with d = 2, member 3 begins at first
  // + 4. The first component that differs decides.
  for (int32_t j = 0; j < d; ++j) {
    const int32_t u = intAt(t, t.model.tupleList, first + (m - 1) * d + j);
    if (u != idx[j]) return u < idx[j] ? -1 : 1;
  }
  return 0;
}

}  // namespace

// Finds the member named by the subscripts on top of the value stack, the last one at values[top].
// The result is a variable number when attribute is positive, else the member's position in the
// tuple list. 0 means a bad set number, -1 no such member, and -2 a subscript whose kind is not
// negative while check is 1.
void GETVX2(const int32_t *, const TlvContext &t, int32_t attribute, int32_t set, int32_t check,
            const double *values, const int32_t *kinds, int32_t top, int32_t &result) {
  const ModelStore &ms = t.model;
  if (set < 1 || set > ms.setCount) {
    result = 0;
    return;
  }
  const int32_t d = dimension(t, set);
  // A set without components still takes one subscript and one position per member.
  const int32_t w = d > 0 ? d : 1;
  if (check == 1) {
    for (int32_t k = top - w + 1; k <= top; ++k) {
      if (kinds[k] >= 0) {
        result = -2;
        return;
      }
    }
  }
  const int32_t n = intAt(t, ms.setMemberCount, set);
  const int32_t first = intAt(t, ms.setMemberStart, set);
  int32_t m = -1;
  if (d == 0) {
    const int32_t i = subscript(values[top]);
    if (i >= 1 && i <= n) m = i;
  } else {
    // The indices of a set have at most as many components as the set's
    // dimension; they live on the caller's stack.
    int32_t idxSmall[64];
    std::vector<int32_t> idxLarge;
    int32_t *idx = idxSmall;
    if (d > 64) {
      idxLarge.resize(static_cast<std::size_t>(d));
      idx = idxLarge.data();
    }
    for (int32_t j = 0; j < d; ++j) idx[j] = subscript(values[top - d + 1 + j]);
    // The sort index chooses the search: -1 means the position can be computed from the component
    // sizes, a positive value is the handle of a block listing members in tuple order, and 0
    // leaves a scan of all members.
    const int32_t order = ms.setSortIndex != 0 ? intAt(t, ms.setSortIndex, set) : 0;
    if (order == -1) {
      // Mixed-radix numbering with the last component running fastest. For sizes 3 and 4,
      // subscripts (2, 3) give mm = 1, then 1 * 4 + 2 = 6, so member 7. The range test on each
      // component keeps a bad subscript from landing on another member.
      int64_t mm = 0;
      bool inside = true;
      const int32_t compStart = intAt(t, ms.setCompStart, set);
      for (int32_t j = 0; j < d; ++j) {
        const int32_t parent = intAt(t, ms.setCompList, compStart + j);
        const int32_t size = intAt(t, ms.setMemberCount, parent);
        if (idx[j] < 1 || idx[j] > size) {
          inside = false;
          break;
        }
        mm = mm * size + (idx[j] - 1);
      }
      if (inside && mm < n) m = static_cast<int32_t>(mm + 1);
    } else if (order > 0) {
      auto S = [&](int32_t i) { return intAt(t, order, i); };
      if (n >= 1) {
        // Both ends are compared first. After that the tuple at lo is known to be smaller than the
        // wanted one and the tuple at hi larger, and the halving keeps it so until the two are
        // neighbours and no member matches. With n of 2 or less the ends were all there was to
        // test.
        int32_t c = compareMember(t, first, d, S(1), idx);
        if (c == 0) m = S(1);
        else if (c < 0) {
          c = compareMember(t, first, d, S(n), idx);
          if (c == 0) m = S(n);
          else if (c > 0 && n > 2) {
            int32_t lo = 1, hi = n;
            while (hi - lo > 1) {
              const int32_t mid = (lo + hi) / 2;
              const int32_t cm = compareMember(t, first, d, S(mid), idx);
              if (cm == 0) {
                m = S(mid);
                break;
              }
              if (cm < 0) lo = mid;
              else hi = mid;
            }
          }
        }
      }
    } else {
      for (int32_t k = 1; k <= n; ++k) {
        if (compareMember(t, first, d, k, idx) == 0) {
          m = k;
          break;
        }
      }
    }
  }
  if (m < 1) {
    result = -1;
    return;
  }
  if (attribute > 0) {
    const int32_t na = intAt(t, ms.setAttrStart, set + 1) - intAt(t, ms.setAttrStart, set);
    // Variables are grouped by member, one for each attribute: with first variable 10, 3
    // attributes, member 2 and attribute 2, the result is 10 + 3 + 2 - 1 = 14.
    result = intAt(t, ms.setFirstVar, set) + (m - 1) * na + attribute - 1;
  } else {
    result = first + (m - 1) * w;
  }
}

// Finds a generated row by its name number, index sets and index values, or gives row 0. The
// search is circular and starts after the last row found, so lookups in generation order usually
// need one step. With 5 rows and lastRowFound 3 it tries 4, 5, 1, 2, 3.
void GETRX2(const int32_t *, TlvContext &t, int32_t rowName, const int32_t *sets,
            const double *values, int32_t top, int32_t &row) {
  const ModelStore &ms = t.model;
  const int32_t total = t.rowCount;
  row = 0;
  if (total <= 0 || ms.rowArrays[0] == 0) return;
  // The number of index positions of the row name.
  const int32_t k = ms.rowNameDims != 0 && rowName >= 1 && rowName <= ms.rowNameCount
                        ? intAt(t, ms.rowNameDims, rowName)
                        : 0;
  int32_t c = t.lastRowFound;
  for (int32_t tries = 0; tries < total; ++tries) {
    c = c >= total ? 1 : c + 1;
    // Stored at every step, so the context is changed by a failed search as well.
    t.lastRowFound = c;
    row = c;
    if (intAt(t, ms.rowArrays[0], c) != rowName) continue;
    // A row name without index positions is matched by name alone.
    if (k <= 0) return;
    const int32_t first = intAt(t, ms.rowArrays[1], c);
    const int32_t count = intAt(t, ms.rowArrays[1], c + 1) - first;
    // A row's index list holds its k sets followed by its k index values, hence 2 * k entries; a
    // row with another count cannot match.
    if (count != 2 * k) continue;
    bool same = true;
    for (int32_t j = 0; j < k && same; ++j) same = intAt(t, ms.rowIndexList, first + j) == sets[j];
    for (int32_t j = 0; j < k && same; ++j)
      same = intAt(t, ms.rowIndexList, first + k + j) == subscript(values[top - k + 1 + j]);
    if (same) return;
  }
  row = 0;
}

namespace {

// The entry at i sinks within heap[1..n]: the larger child (the right one
// only when strictly larger) moves up while strictly larger.
void sink(int32_t n, int32_t *heap, const double *key, int32_t i) {
  // The moving entry is held aside and written once at its final place, while larger children
  // shift up. Equal keys do not move.
  const int32_t item = heap[i];
  int32_t j = i;
  for (;;) {
    int32_t c = 2 * j;
    if (c > n) break;
    if (c + 1 <= n && key[heap[c + 1]] > key[heap[c]]) ++c;
    if (!(key[heap[c]] > key[item])) break;
    heap[j] = heap[c];
    j = c;
  }
  heap[j] = item;
}

}  // namespace

// Builds a heap with the largest key at heap[1]. Entries count from 1 and are indices into key,
// which itself stays unchanged. Positions above n / 2 have no children, so the work starts at the
// last parent and goes back to the root.
void HEAPIT(int32_t n, int32_t *heap, const double *key) {
  for (int32_t i = n / 2; i >= 1; --i) sink(n, heap, key, i);
}

// Moves the top entry to heap[n] and restores the heap in the first n - 1 places. After HEAPIT,
// calls with n, n - 1, down to 2 leave the indices in ascending key order: keys 5, 9, 7 give heap
// 2, 1, 3, then 3, 1, 2, then 1, 3, 2.
void HEAPFR(int32_t n, int32_t *heap, const double *key) {
  if (n < 2) return;
  const int32_t last = heap[n];
  heap[n] = heap[1];
  heap[1] = last;
  sink(n - 1, heap, key, 1);
}

// For a set with components the name is built by recursion, one parent member name per component
// with three blanks between; the recursion ends at sets of dimension 0. Without a name block those
// give an empty string.
std::string setMemberName(const TlvContext &t, int32_t set, int32_t member) {
  const ModelStore &ms = t.model;
  const int32_t d = dimension(t, set);
  const int32_t first = intAt(t, ms.setMemberStart, set);
  if (d == 0) {
    if (ms.memberNames == 0) return {};
    std::string_view v = NameBlock(t.work, t.blocks, ms.memberNames).view(first + member - 1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return std::string(v);
  }
  std::string name;
  const int32_t compStart = intAt(t, ms.setCompStart, set);
  for (int32_t j = 1; j <= d; ++j) {
    const int32_t parent = intAt(t, ms.setCompList, compStart + j - 1);
    const int32_t u = intAt(t, ms.tupleList, first + (member - 1) * d + j - 1);
    if (j > 1) name += "   ";
    name += setMemberName(t, parent, u);
  }
  return name;
}

// On status 0, text is the handle of a new character block with the name and a NUL, and length
// leaves the NUL out. Status 1 means no block could be made, 2 no such member, 3 a subscript
// refused by the check; in the last two cases text is not touched.
void PRINTSETMEMBERNAME(int32_t *work, TlvContext &t, int32_t set, const double *values,
                        const int32_t *kinds, int32_t top, int32_t check, int32_t &text,
                        int32_t &length, int32_t &status) {
  length = 0;
  int32_t position = 0;
  GETVX2(work, t, 0, set, check, values, kinds, top, position);
  if (position == -2) {
    status = 3;
    return;
  }
  if (position <= 0) {
    status = 2;
    return;
  }
  const int32_t d = dimension(t, set);
  // Reverses the position formula of GETVX2: with start 5 and dimension 2, position 9 gives 4 / 2
  // + 1 = member 3.
  const int32_t member = (position - intAt(t, t.model.setMemberStart, set)) / (d > 0 ? d : 1) + 1;
  const std::string name = setMemberName(t, set, member);
  int32_t count = static_cast<int32_t>(name.size()) + 1;
  int32_t st = 0;
  text = 0;
  setblk(kTypeChar, count, work, t.blocks, text, st);
  if (st != 0) {
    // A failed setblk can still have stored a handle, which is released here.
    if (text != 0) rlsblk(t.blocks, text);
    status = 1;
    return;
  }
  char *p = CharBlock(work, t.blocks, text).data();
  std::memcpy(p, name.data(), name.size());
  p[name.size()] = 0;
  length = static_cast<int32_t>(name.size());
  status = 0;
}

// A value whose block does not exist reads as 0. With the lowest bit of chop set, magnitudes up to
// and including CUTOFF also become 0.
void GETXVAL(const int32_t *, const TlvContext &t, int32_t variable, double &value,
             double &reducedCost, int32_t chop) {
  value = 0.0;
  reducedCost = 0.0;
  if (t.model.varValue != 0) value = RealBlock(t.work, t.blocks, t.model.varValue).get(variable);
  if (t.varReducedCost != 0)
    reducedCost = RealBlock(t.work, t.blocks, t.varReducedCost).get(variable);
  if (chop & 1) {
    if (std::fabs(value) <= t.opt.CUTOFF) value = 0.0;
    if (std::fabs(reducedCost) <= t.opt.CUTOFF) reducedCost = 0.0;
  }
}

void GETRVAL(const int32_t *, const TlvContext &t, int32_t row, double &slack, double &dual,
             int32_t chop) {
  slack = 0.0;
  dual = 0.0;
  if (t.rowSlack != 0) slack = RealBlock(t.work, t.blocks, t.rowSlack).get(row);
  // The dual stays 0 when DUALCO is not positive, even if the block exists.
  if (t.rowDual != 0 && t.opt.DUALCO > 0) dual = RealBlock(t.work, t.blocks, t.rowDual).get(row);
  if (t.primalAvailable || t.slackAtShownPoint) {
    // A '>=' row reports its surplus; an equality row any slack as a
    // shortfall.
    const int32_t kind = rowKindOf(t, row);
    // Kind -1 turns a stored -3 into 3; kinds 1, 2 and -2 keep the stored sign; any other kind
    // gives -3 for both 3 and -3. When neither flag above is set, the slack goes out as stored.
    if (kind == -1) slack = -slack;
    else if (kind != 1 && kind != 2 && kind != -2) slack = -std::fabs(slack);
  }
  if (chop & 1) {
    if (std::fabs(slack) <= t.opt.CUTOFF) slack = 0.0;
    if (std::fabs(dual) <= t.opt.CUTOFF) dual = 0.0;
  }
}

}  // namespace telvar
