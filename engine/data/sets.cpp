// Sets and their members; see sets.h.
#include "data/sets.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "memory/blkgrow.h"
#include "shell/engine.h"
#include "compile/compiler.h"
#include "data/linkinput.h"
#include "analyze/xecute.h"

namespace telvar {

namespace {

// Turns set definitions into stored members and answers membership questions about them. ALLOCSET
// works through a stack that puts missing parents first and hands a ready set to buildSet, which
// filters the product of the parents through the condition, indexes sparse results and reserves
// attribute variables. LOADEMX and IMPLSET fill the same tables from records and from ranges, and
// VALIDMEMBER reads the index that buildSet leaves. The shared state lives in t.model and in
// blocks reached through integer handles, with positions counted from 1. The name, date and
// random-table helpers work on their arguments alone.
int32_t at(const TlvContext &t, int32_t handle, int32_t i) {
  return IntBlock(t.work, t.blocks, handle).get(i);
}
void put(TlvContext &t, int32_t handle, int32_t i, int32_t v) {
  IntBlock(t.work, t.blocks, handle).put(i, v);
}
// The width of a set is the distance to the next set's start, so the table needs an entry after
// the last set. Starts 7 and 9 give two components; equal starts give 0, which marks a primitive
// set.
int32_t dim(const TlvContext &t, int32_t s) {
  return at(t, t.model.setCompStart, s + 1) - at(t, t.model.setCompStart, s);
}
// The parents of s lie from parentFirst up to, but not including, parentEnd.
int32_t parentFirst(const TlvContext &t, int32_t s) { return at(t, t.model.setParentStart, s); }
int32_t parentEnd(const TlvContext &t, int32_t s) { return at(t, t.model.setParentStart, s + 1); }
int32_t parentAt(const TlvContext &t, int32_t k) { return at(t, t.model.setParentList, k); }

// Lets the host's message queue run.
void windoz() {
  const TlvHostServices &h = hostServices();
  if (h.WINDOZ != nullptr) h.WINDOZ();
}

// A failure of ALLOCSET: the message about set `s`, status 1.
void failSet(TlvContext &t, int32_t s, int32_t message, int32_t &status) {
  t.errNum2 = s;
  // A negative message number sets the status without posting a message.
  if (message >= 0) ERRMSH(t, message);
  status = 1;
}

}  // namespace

// The attribute variables of set s, member by member at the top of the
// variables, when none are reserved yet: 0, or 1 when memory ran out.
int32_t reserveAttributeVars(TlvContext &t, int32_t s) {
  ModelStore &m = t.model;
  // A nonzero first variable means the reservation was made before, so a repeated call changes
  // nothing.
  if (at(t, m.setFirstVar, s) != 0) return 0;
  const int32_t n = at(t, m.setMemberCount, s);
  const int32_t attrs = at(t, m.setAttrStart, s + 1) - at(t, m.setAttrStart, s);
  const int64_t V = int64_t(n) * attrs;
  // The sum is tested in 64 bits because the counts below are stored in 32.
  if (V > 2147483640 - int64_t(m.topVarCount) - m.scalarVarCount) return 1;
  if (int64_t(m.topVarCount) + m.scalarVarCount + V >= m.varCapacity) {
    const int64_t needed = int64_t(m.topVarCount) + m.scalarVarCount + V + 1;
    // The request is the largest of twice the shortfall, twice the present capacity and 256. With
    // capacity 1000 and 1001 needed, that is 2000.
    const int64_t grow = std::max<int64_t>({2 * (needed - m.varCapacity), 2 * int64_t(m.varCapacity), 256});
    int32_t st = 0;
    GRWVR3(t, static_cast<int32_t>(std::min<int64_t>(grow, 2147483640)), st);
    if (st != 0) return 1;
  }
  m.topVarCount += static_cast<int32_t>(V);
  if (V > 0) {
    // Top variables grow downward from the capacity, so a new block sits below the earlier ones.
    // With capacity 1000, 10 variables on top and V 6, the count becomes 16 and the block is 985
    // to 990.
    put(t, m.setFirstVar, s, m.varCapacity - m.topVarCount + 1);
    for (int32_t v = m.varCapacity - m.topVarCount + 1; v <= m.varCapacity - m.topVarCount + V; ++v)
      put(t, m.varState, v, 0);
  }
  return 0;
}

namespace {

// Builds set s (its parents are allocated). Returns 0 when built, 1 on a
// failure already reported, 9 when the condition needs the set `needed`
// first.
int32_t buildSet(int32_t *work, TlvContext &t, int32_t s, int32_t &needed) {
  ModelStore &m = t.model;
  const int32_t d = dim(t, s);
  int32_t status = 0;
  // A set that already has members, for instance from LOADEMX, skips the product and goes on to
  // its index and its attribute variables.
  if (at(t, m.setMemberCount, s) <= 0) {
    windoz();
    if (d == 0) {
      put(t, m.setAllocated, s, 1);
      return 0;
    }
    const int32_t start = m.tupleCount;
    const int32_t p0 = parentFirst(t, s), p1 = parentEnd(t, s);
    const int32_t np = p1 - p0;
    bool dense = true, empty = false;
    for (int32_t k = p0; k < p1; ++k) {
      const int32_t p = parentAt(t, k);
      // setSortIndex has three meanings: -1 for a full product, 0 for a sparse set without an
      // index, and otherwise the handle of its index. One sparse parent makes this set sparse too.
      if (at(t, m.setSortIndex, p) != -1) dense = false;
      if (at(t, m.setMemberCount, p) <= 0) empty = true;
    }
    put(t, m.setSortIndex, s, dense ? -1 : 0);
    int32_t members = 0;
    // The loop below builds a candidate before it tests any counter, so an empty parent or a
    // missing parent list must be kept out here.
    if (!empty && np > 0) {
      // The candidate tuple and the parents' counters are sized from the
      // set: a set over wide parents may have many components.
      std::vector<int32_t> counter(static_cast<std::size_t>(np), 1);
      std::vector<int32_t> tuple(static_cast<std::size_t>(d), 0);
      const int32_t c0 = at(t, m.setCondStart, s), c1 = at(t, m.setCondStart, s + 1);
      const bool hasCondition = m.setCondCode != 0 && c1 > c0;
      for (;;) {
        int32_t j = 0;
        for (int32_t k = 0; k < np; ++k) {
          const int32_t p = parentAt(t, p0 + k);
          const int32_t dp = dim(t, p);
          // A primitive parent contributes the member number itself, a derived one its stored
          // tuple. With start 41, width 2 and counter 3, positions 45 and 46 are copied. The
          // widths of the parents must add up to d, the size of the candidate.
          if (dp == 0) {
            tuple[static_cast<std::size_t>(j++)] = counter[static_cast<std::size_t>(k)];
          } else {
            const int32_t from = at(t, m.setMemberStart, p) + (counter[static_cast<std::size_t>(k)] - 1) * dp;
            for (int32_t q = 0; q < dp; ++q) tuple[static_cast<std::size_t>(j++)] = at(t, m.tupleList, from + q);
          }
        }
        bool member = true;
        if (hasCondition) {
          int32_t st = 0;
          double aux = 0.0, result = 0.0;
          const bool open = XECUTE(work, t, m.setCondCode, c0, c1 - 1, nullptr, 0, tuple.data(),
                                   st, aux, result);
          windoz();
          if (open) {
            failSet(t, s, 42, status);
            return 1;
          }
          if (st == 1 || st == 5) {
            failSet(t, s, 43, status);
            return 1;
          }
          if (st == 2) {
            // The interpreter named the attribute (its set and ordinal).
            ERRMSH(t, 70);
            return 1;
          }
          // Status 9 carries the number of the missing set in errReal. ALLOCSET builds that set
          // and then calls this function again from the start.
          if (st == 9) {
            needed = static_cast<int32_t>(t.errReal);
            return 9;
          }
          if (st != 0) {
            t.errNum2 = s;
            return 1;
          }
          // One rejected candidate means the set is no longer the full product, so it loses the -1
          // mark and gets a sorted index below.
          if (result == 0.0) {
            member = false;
            put(t, m.setSortIndex, s, 0);
          }
        }
        if (member) {
          if (m.tupleCount + d > m.tupleCapacity || m.tupleList == 0) {
            // The list more than doubles, which keeps growth rare: capacity 100 and width 3 ask
            // for 267. A size that had to be cut to the limit counts as a failure even when the
            // block was obtained.
            const int64_t cap = 2 * int64_t(m.tupleCapacity) + d + 64;
            int32_t count = static_cast<int32_t>(std::min<int64_t>(cap, 2147483640)), st = 0;
            setblk(kTypeInt, count, work, t.blocks, m.tupleList, st);
            if (st != 0 || cap > 2147483640) {
              failSet(t, s, 0, status);
              return 1;
            }
            m.tupleCapacity = count;
          }
          for (int32_t q = 0; q < d; ++q) put(t, m.tupleList, m.tupleCount + 1 + q, tuple[static_cast<std::size_t>(q)]);
          m.tupleCount += d;
          ++members;
        }
        // The odometer: the last parent varies fastest.
        int32_t k = np - 1;
        // With parents of 2 and 3 members the counters run (1,1), (1,2), (1,3), (2,1) and so on. k
        // falls to -1 once the first parent has wrapped as well, which ends the product.
        for (; k >= 0; --k) {
          const int32_t p = parentAt(t, p0 + k);
          if (++counter[static_cast<std::size_t>(k)] <= at(t, m.setMemberCount, p)) break;
          counter[static_cast<std::size_t>(k)] = 1;
        }
        if (k < 0) break;
      }
    }
    put(t, m.setMemberCount, s, members);
    // An empty set keeps its member start as it was.
    if (members > 0) put(t, m.setMemberStart, s, start + 1);
  }
  // The sorted index of a sparse set.
  const int32_t n = at(t, m.setMemberCount, s);
  if (at(t, m.setSortIndex, s) == 0 && n > 0) {
    const int32_t w = d > 0 ? d : 1;
    int32_t index = 0, scratch = 0, count = n, st = 0;
    setblk(kTypeInt, count, work, t.blocks, index, st);
    int32_t count2 = static_cast<int32_t>(std::min<int64_t>(int64_t(d + 1) * n, 2147483640)), st2 = 0;
    if (st == 0) setblk(kTypeInt, count2, work, t.blocks, scratch, st2);
    if (st != 0 || st2 != 0) {
      if (index != 0) rlsblk(t.blocks, index);
      if (scratch != 0) rlsblk(t.blocks, scratch);
      failSet(t, s, 0, status);
      return 1;
    }
    const int32_t first = at(t, m.setMemberStart, s);
    int32_t *pos = IntBlock(work, t.blocks, scratch).data();
    // The sort moves tuple positions, not tuples, so member numbers and the attribute variables
    // laid out by them stay put.
    for (int32_t k = 0; k < n; ++k) pos[k] = first + k * w;
    const int32_t *tuples = IntBlock(work, t.blocks, m.tupleList).data();
    // This is a heapsort: the first call builds the heap and the loop takes one element off per
    // pass. The binary search in VALIDMEMBER depends on the resulting ascending order.
    GHEPIT(n, w, pos, tuples);
    for (int32_t k = n; k >= 2; --k) GHEPFR(k, w, pos, tuples);
    // Positions become member numbers: with first 41 and width 2, position 45 is member 3. Entry r
    // of the index then names the member of rank r.
    for (int32_t k = 0; k < n; ++k) put(t, index, k + 1, (pos[k] - first) / w + 1);
    rlsblk(t.blocks, scratch);
    put(t, m.setSortIndex, s, index);
  }
  // The reservation multiplies the member count by the attribute count, so it has to wait until
  // the count is final.
  if (reserveAttributeVars(t, s) != 0) {
    failSet(t, s, 0, status);
    return 1;
  }
  // The mark is set last, so a set whose build failed is not taken for a finished one.
  put(t, m.setAllocated, s, 1);
  return 0;
}

}  // namespace

// Works depth first without recursion. A set stays on the stack under its missing parents and is
// built when it comes back to the top with none missing. The stack is a block of 256 entries that
// is released on each way out.
void ALLOCSET(int32_t *work, TlvContext &t, int32_t set, int32_t &status) {
  status = 0;
  ModelStore &m = t.model;
  if (at(t, m.setAllocated, set) == 1) return;
  int32_t stack = 0, count = kSetStackMax, st = 0;
  setblk(kTypeInt, count, work, t.blocks, stack, st);
  if (st != 0) {
    if (stack != 0) rlsblk(t.blocks, stack);
    failSet(t, set, 0, status);
    return;
  }
  int32_t depth = 0;
  auto pushSet = [&](int32_t s) {
    if (depth >= kSetStackMax) return false;
    put(t, stack, ++depth, s);
    return true;
  };
  pushSet(set);
  while (depth > 0) {
    const int32_t top = at(t, stack, depth);
    // A set can be on the stack more than once, as when two sets share a parent, so later copies
    // are simply dropped.
    if (at(t, m.setAllocated, top) == 1) {
      --depth;
      continue;
    }
    bool pushed = false;
    for (int32_t k = parentFirst(t, top); k < parentEnd(t, top); ++k) {
      const int32_t p = parentAt(t, k);
      if (at(t, m.setAllocated, p) != 0) continue;
      // Besides very deep definitions, this ends a cycle of parents: two sets that are each
      // other's parent keep pushing one another until the stack is full, and message 178 results.
      if (!pushSet(p)) {
        failSet(t, set, 178, status);
        rlsblk(t.blocks, stack);
        return;
      }
      pushed = true;
    }
    if (pushed) continue;
    --depth;
    int32_t needed = 0;
    const int32_t r = buildSet(work, t, top, needed);
    if (r == 9) {
      // The condition needs another set: build that one first, then this
      // one again from the beginning.
      if (depth >= kSetStackMax - 1 || needed < 1 || needed > m.setCount ||
          at(t, m.setAllocated, needed) == 1) {
        failSet(t, needed >= 1 && needed <= m.setCount && at(t, m.setAllocated, needed) == 1 ? top : set,
                needed >= 1 && needed <= m.setCount && at(t, m.setAllocated, needed) == 1 ? 43 : 178,
                status);
        rlsblk(t.blocks, stack);
        return;
      }
      // The waiting set goes below the needed one, so it comes up again after that one is built.
      pushSet(top);
      pushSet(needed);
      continue;
    }
    if (r != 0) {
      status = 1;
      rlsblk(t.blocks, stack);
      return;
    }
  }
  rlsblk(t.blocks, stack);
}

// Builds the parents but not the set itself, which is what LOADEMX needs before it supplies the
// members from records. Stops at the first parent that fails.
void DEFPRNT(int32_t *work, TlvContext &t, int32_t set, int32_t &status) {
  status = 0;
  for (int32_t k = parentFirst(t, set); k < parentEnd(t, set); ++k) {
    ALLOCSET(work, t, parentAt(t, k), status);
    if (status != 0) {
      status = 1;
      return;
    }
  }
}

// A false result means that every parent is a full product. LOADEMX then omits the tuple check,
// having already found each component name in its primitive set.
bool PRNTSPARSE(const int32_t *, const TlvContext &t, int32_t set) {
  for (int32_t k = parentFirst(t, set); k < parentEnd(t, set); ++k)
    if (at(t, t.model.setSortIndex, parentAt(t, k)) != -1) return true;
  return false;
}

bool ISPRIM(const int32_t *, const TlvContext &t, int32_t set) { return dim(t, set) == 0; }

// The position refers to the tuple list, and the value found there must lie between 1 and the
// member count of the set.
bool VALIDPRIM(const int32_t *, const TlvContext &t, int32_t set, int32_t position) {
  const int32_t v = at(t, t.model.tupleList, position);
  return v > 0 && v <= at(t, t.model.setMemberCount, set);
}

// Cuts the tuple at position q into one slice per parent and tests the slices in order, moving q
// past each. The parents must be built already, since nothing is allocated here.
bool VALIDMEMBER(const int32_t *work, const TlvContext &t, int32_t set, int32_t q) {
  const ModelStore &m = t.model;
  if (dim(t, set) == 0) return VALIDPRIM(work, t, set, q);
  const int32_t *tuples = IntBlock(t.work, t.blocks, m.tupleList).data();
  for (int32_t k = parentFirst(t, set); k < parentEnd(t, set); ++k) {
    const int32_t p = parentAt(t, k);
    const int32_t dp = dim(t, p);
    const int32_t order = at(t, m.setSortIndex, p);
    // For a full product, range checks take the place of a search. Otherwise the slice has to be
    // found among the parent's stored tuples.
    if (order == -1) {
      if (dp == 0) {
        if (!VALIDPRIM(work, t, p, q)) return false;
        q += 1;
      } else {
        for (int32_t j = parentFirst(t, p); j < parentEnd(t, p); ++j) {
          if (!VALIDPRIM(work, t, parentAt(t, j), q)) return false;
          q += 1;
        }
      }
      continue;
    }
    const int32_t w = dp > 0 ? dp : 1;
    const int32_t n = at(t, m.setMemberCount, p);
    const int32_t first = at(t, m.setMemberStart, p);
    auto cmp = [&](int32_t member) { return CMPTUP(tuples, first + (member - 1) * w, tuples, q, w); };
    bool found = false;
    // Without an index the members are compared one after another.
    if (order == 0) {
      for (int32_t mm = 1; mm <= n && !found; ++mm) found = cmp(mm) == 0;
    } else if (n > 0) {
      auto S = [&](int32_t r) { return at(t, order, r); };
      // The two ends are tested before the search, so a slice outside them is rejected after at
      // most two comparisons. cmp is negative when the member sorts before the slice.
      int32_t c = cmp(S(1));
      if (c == 0) {
        found = true;
      } else if (c < 0) {
        c = cmp(S(n));
        if (c == 0) {
          found = true;
        } else if (c > 0) {
          int32_t lo = 1, hi = n;
          // The slice lies strictly between ranks lo and hi throughout, so it is absent once they
          // are neighbours. With 10 members the first middle rank is 5.
          while (hi - lo > 1) {
            const int32_t mid = (lo + hi) / 2;
            const int32_t cm = cmp(S(mid));
            if (cm == 0) {
              found = true;
              break;
            }
            if (cm < 0) lo = mid;
            else hi = mid;
          }
        }
      }
    }
    if (!found) return false;
    q += w;
  }
  return true;
}

// A positive set restricts the search to that set. Zero or less searches the primitive sets in
// order and changes set on a match. An index of 0 means not found, and set is then unchanged.
void PSENDX(const int32_t *, const TlvContext &t, const char *name, int32_t &set, int32_t &index) {
  const ModelStore &m = t.model;
  const int32_t given = set;
  index = 0;
  if (m.setCount <= 0 || given > m.setCount || m.memberNames == 0) return;
  const NameBlock names(t.work, t.blocks, m.memberNames);
  const int32_t from = given > 0 ? given : 1, to = given > 0 ? given : m.setCount;
  for (int32_t s = from; s <= to; ++s) {
    if (dim(t, s) != 0) continue;
    const int32_t first = at(t, m.setMemberStart, s), n = at(t, m.setMemberCount, s);
    for (int32_t k = 1; k <= n; ++k) {
      const std::string_view v = names.view(first + k - 1);
      bool same = true;
      // The comparison ends at the first blank, so the name must be blank-terminated or fill
      // kNameLength characters. TANK does not match TANK1, because the fifth characters differ.
      // Case matters.
      for (int32_t c = 0; c < kNameLength; ++c) {
        if (v[static_cast<std::size_t>(c)] != name[c]) {
          same = false;
          break;
        }
        if (name[c] == ' ') break;
      }
      if (same) {
        index = k;
        if (given <= 0) set = s;
        return;
      }
    }
  }
}

// Makes a name of capitals, digits and underscores in place and updates n. The flag unchanged is
// cleared by cutting, prefixing or replacing a character, but not by dropping leading blanks or by
// capitalising. So "tank 1" becomes TANK_1 and clears it, while "tank" becomes TANK and does not.
void FIXANAME2(char *name, int32_t &n, int32_t maximum, bool prefixDigits, bool &unchanged) {
  unchanged = true;
  if (n < 1) return;
  int32_t lead = 0;
  while (lead < n && name[lead] == ' ') ++lead;
  if (lead == n) return;
  if (lead > 0) {
    std::memmove(name, name + lead, static_cast<std::size_t>(n - lead));
    std::memset(name + n - lead, ' ', static_cast<std::size_t>(lead));
    n -= lead;
  }
  if (n > maximum) {
    n = maximum;
    unchanged = false;
  }
  if (prefixDigits && name[0] >= '0' && name[0] <= '9') {
    // A name of full length gives up its last character to make room for the underscore: with
    // maximum 4, 1234 becomes _123.
    if (n == maximum) --n;
    std::memmove(name + 1, name, static_cast<std::size_t>(n));
    name[0] = '_';
    ++n;
    unchanged = false;
  }
  for (int32_t k = 0; k < n; ++k) {
    char c = name[k];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (!(c == '_' || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      c = '_';
      unchanged = false;
    }
    name[k] = c;
  }
}

// Copies the names into a new block in their old order, so names after a blank one move down a
// number. The old block and the count are untouched if the allocation fails. The capacity must
// cover the names kept.
void PACKSETMEMBERS(int32_t *work, TlvContext &t, int32_t &block, int32_t capacity,
                    int32_t &count, int32_t &status) {
  status = 0;
  int32_t fresh = 0, units = capacity * t.nameUnits, st = 0;
  setblk(kTypeName, units, work, t.blocks, fresh, st);
  if (st != 0) {
    if (fresh != 0) rlsblk(t.blocks, fresh);
    status = 1;
    return;
  }
  const NameBlock from(work, t.blocks, block), to(work, t.blocks, fresh);
  int32_t kept = 0;
  for (int32_t k = 1; k <= count; ++k) {
    const std::string_view v = from.view(k);
    if (v.find_first_not_of(' ') == std::string_view::npos) continue;
    to.put(++kept, std::string(v));
  }
  count = kept;
  rlsblk(t.blocks, block);
  block = fresh;
}

// Takes two multiplicative steps modulo 2147483647, each split into quotient and remainder so that
// no full product is formed. Seed 1 becomes 21309, then 742938285, and returns about 0.346. Seed 0
// stays 0 and returns 0.
double QRANDUNIFORM(int32_t &seed) {
  int64_t s = seed;
  if (s == 0) return 0.0;
  s = 21309 * (s % 100778) - 5245 * (s / 100778);
  if (s < 0) s += 2147483647;
  s = 34865 * (s % 61594) - 8837 * (s / 61594);
  if (s < 0) s += 2147483647;
  seed = static_cast<int32_t>(s);
  // The factor lies just below 1/2147483647, so the result stays under 1, which QRANDTABLE relies
  // on when it turns a draw into an array index.
  return static_cast<double>(s) * 4.656612875e-10;
}

// Fills m rows of n columns, row by row, in blocks of P rows. A block divides column j into
// grid[j] groups and visits every combination of groups once. The caller provides n entries in
// grid and m in strata. The order of the random draws fixes the table a seed produces.
void QRANDTABLE(int32_t m, int32_t n, double *table, int32_t &seed, int32_t *grid,
                double *strata) {
  int32_t row0 = 0, R = m;
  for (int32_t blocks = 0; R > 0 && blocks < m; ++blocks) {
    for (int32_t j = 0; j < n; ++j) grid[j] = 1;
    int64_t P = 1;
    if (n >= 2) {
      for (int32_t pass = 0; pass < 2 * n - 2; ++pass) {
        int32_t raised = 0;
        for (int32_t i = 0; i < n; ++i) {
          // P remains the product of the grid and may not exceed the rows left. For 10 rows and 2
          // columns the grid grows through 2 by 2 and 3 by 2 to 3 by 3, so P is 9.
          const int64_t next = P / grid[i] * (grid[i] + 1);
          if (next > R) break;
          P = next;
          ++grid[i];
          ++raised;
        }
        if (raised == 1) break;
      }
      if (grid[1] > 2) {
        // Trading one step of the second column for two of the first can use more rows. In the
        // same example 3 by 3 becomes 5 by 2, which covers all 10.
        const int64_t next = P / grid[0] * (grid[0] + 2) / grid[1] * (grid[1] - 1);
        if (next <= R && next > P) {
          grid[0] += 2;
          grid[1] -= 1;
          P = next;
        }
      }
    }
    int64_t d = 1;
    for (int32_t j = 0; j < n; ++j) {
      const double U = QRANDUNIFORM(seed);
      // One random offset serves the whole column, giving one value per stratum. With P 10 and U
      // 0.3 the values are 0.03, 0.13 and so on up to 0.93.
      for (int64_t i = 0; i < P; ++i) strata[i] = (U + double(i)) / double(P);
      const int64_t k = grid[j];
      const int64_t groupSize = P / k;
      std::vector<int64_t> left(static_cast<std::size_t>(k), groupSize);
      for (int64_t r = 0; r < P; ++r) {
        // The row number is read as digits in the bases of the grid. For 5 by 2, the first column
        // uses r % 5 and the second (r / 5) % 2.
        const int64_t g = (r / d) % k;
        double *group = strata + g * groupSize;
        int64_t &l = left[static_cast<std::size_t>(g)];
        const int64_t pick = static_cast<int64_t>(QRANDUNIFORM(seed) * double(l));
        table[(row0 + r) * int64_t(n) + j] = group[pick];
        // The last unused value of the group fills the drawn slot, so no value is drawn twice.
        group[pick] = group[l - 1];
        --l;
      }
      d *= k;
    }
    row0 += static_cast<int32_t>(P);
    R -= static_cast<int32_t>(P);
  }
}

// The text must be exactly one of the names, in capitals; anything else gives -1.
int32_t DAYINDEX(const char *text) {
  static const char *kDays[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
  for (int32_t k = 0; k < 7; ++k)
    if (std::strcmp(text, kDays[k]) == 0) return k;
  return -1;
}

// Compares just the first three characters, so JAN2001 gives 0. Callers that want a bare month
// must check the length themselves.
int32_t MONTHINDEX(const char *text) {
  static const char *kMonths = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
  if (std::strlen(text) < 3) return -1;
  // Steps of three keep a match from straddling two months in the joined string.
  for (int32_t k = 0; k < 12; ++k)
    if (std::strncmp(text, kMonths + 3 * k, 3) == 0) return k;
  return -1;
}

// Writes the last four digits with leading zeros and no sign: 45 gives 0045 and 12001 gives 2001.
void YEARTEXT(int32_t year, char (&text)[5]) {
  int32_t y = year % 10000;
  if (y < 0) y = -y;
  for (int32_t k = 3; k >= 0; --k) {
    text[k] = static_cast<char>('0' + y % 10);
    y /= 10;
  }
  text[4] = 0;
}

namespace {

// The members of a range in order, or false when it fits no rule.
bool rangeList(const char *firstIn, const char *lastIn, std::vector<std::string> &out) {
  // The rules are tried from days to identical texts, and the first that fits decides. Both texts
  // are capitalised first, so the names produced are in capitals.
  std::string a(firstIn), b(lastIn);
  for (char &c : a) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (char &c : b) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const char *kDays[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
  static const char *kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                    "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  out.clear();
  if (a.size() == 3 && b.size() == 3 && DAYINDEX(a.c_str()) >= 0 && DAYINDEX(b.c_str()) >= 0) {
    const int32_t f = DAYINDEX(a.c_str()), l = DAYINDEX(b.c_str());
    // Days wrap past the end of the week: FRI to MON is 5 to 1, which gives (1 - 5 + 7) % 7 + 1 =
    // 4 names. The same day twice gives one.
    for (int32_t k = 0; k < (l - f + 7) % 7 + 1; ++k) out.emplace_back(kDays[(f + k) % 7]);
    return true;
  }
  if (a.size() == 3 && b.size() == 3 && MONTHINDEX(a.c_str()) >= 0 && MONTHINDEX(b.c_str()) >= 0) {
    const int32_t f = MONTHINDEX(a.c_str()), l = MONTHINDEX(b.c_str());
    for (int32_t k = 0; k < (l - f + 12) % 12 + 1; ++k) out.emplace_back(kMonths[(f + k) % 12]);
    return true;
  }
  auto monthYear = [](const std::string &s, int32_t &mo, int32_t &yr) {
    if (s.size() != 7 || MONTHINDEX(s.c_str()) < 0) return false;
    for (std::size_t k = 3; k < 7; ++k)
      if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
    mo = MONTHINDEX(s.c_str());
    yr = std::stoi(s.substr(3));
    return true;
  };
  int32_t mf = 0, yf = 0, ml = 0, yl = 0;
  // Years make the order definite, so this rule does not wrap; an end before the start falls
  // through to the rules below. NOV2001 to FEB2002 gives 12 + 1 - 10 + 1 = 4 names.
  if (monthYear(a, mf, yf) && monthYear(b, ml, yl) && (yf < yl || (yf == yl && mf <= ml))) {
    const int32_t count = (yl - yf) * 12 + ml - mf + 1;
    for (int32_t k = 0; k < count; ++k) {
      char year[5];
      YEARTEXT(yf + (mf + k) / 12, year);
      out.push_back(std::string(kMonths[(mf + k) % 12]) + year);
    }
    return true;
  }
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (!a.empty() && !b.empty() && isDigit(a.back()) && isDigit(b.back())) {
    std::size_t pa = a.size(), pb = b.size();
    while (pa > 0 && isDigit(a[pa - 1])) --pa;
    while (pb > 0 && isDigit(b[pb - 1])) --pb;
    // The texts must agree up to their trailing digits. TANK8 and TANK10 share TANK, while TANK1
    // and PUMP3 do not and fit no rule.
    if (pa != pb || a.compare(0, pa, b, 0, pb) != 0) return false;
    // Numbers too long to count are no range.
    if (a.size() - pa > 9 || b.size() - pb > 9) return false;
    const int64_t x = std::stoll(a.substr(pa)), y = std::stoll(b.substr(pb));
    const std::string prefix = a.substr(0, pa);
    // A list whose bytes cannot be stored is no range.
    const int64_t count = (x < y ? y - x : x - y) + 1;
    if (count * (static_cast<int64_t>(prefix.size()) + 11) > 2147483640) return false;
    if (x < y) {
      for (int64_t v = x; v <= y; ++v) out.push_back(prefix + std::to_string(v));
    } else {
      // A first number above the last counts down, so TANK3 to TANK1 gives TANK3, TANK2, TANK1.
      for (int64_t v = x; v >= y; --v) out.push_back(prefix + std::to_string(v));
    }
    return true;
  }
  if (a == b) {
    out.push_back(a);
    return true;
  }
  return false;
}

}  // namespace

// Builds the list just to measure it, counting a NUL for each name: TANK1 to TANK3 needs 18 bytes.
int32_t RANGESIZE(const char *first, const char *last) {
  std::vector<std::string> names;
  if (!rangeList(first, last, names)) return -1;
  int64_t bytes = 0;
  for (const std::string &s : names) bytes += static_cast<int64_t>(s.size()) + 1;
  return bytes > 2147483640 ? -1 : static_cast<int32_t>(bytes);
}

// Writes without a limit, so out must hold the RANGESIZE of the same two texts. Returns the number
// of names, with 0 for no rule where RANGESIZE returns -1.
int32_t RANGEMEMBERS(const char *first, const char *last, char *out) {
  std::vector<std::string> names;
  if (!rangeList(first, last, names)) return 0;
  for (const std::string &s : names) {
    std::memcpy(out, s.c_str(), s.size() + 1);
    out += s.size() + 1;
  }
  return static_cast<int32_t>(names.size());
}

void IMPLSET(int32_t *work, TlvContext &t, int32_t set, int32_t firstStored, const char *first,
             int32_t firstLength, char *last, int32_t &lastLength, int32_t &status) {
  ModelStore &m = t.model;
  status = 0;
  std::string a(first, static_cast<std::size_t>(std::max(firstLength, 0)));
  if (firstLength < 1) {
    const int32_t k = at(t, m.setMemberStart, set);
    if (k < 1 || m.memberNames == 0) {
      status = 1;
      return;
    }
    const std::string_view v = NameBlock(work, t.blocks, m.memberNames).view(k);
    a.assign(v.data(), static_cast<std::size_t>(trimmedLength(v.data(), kNameLength)));
  }
  // A last text that names a scalar given by data stands for its value.
  char padded[kNameLength];
  std::memset(padded, ' ', sizeof padded);
  // FNDNMM is given a name padded with blanks to the full length, so the text is copied into a
  // blank field first.
  std::memcpy(padded, last, static_cast<std::size_t>(std::min(std::max(lastLength, 0), kNameLength)));
  int32_t kind = 0, v = 0;
  if (lastLength > 0) FNDNMM(t, padded, kind, v);
  if (kind == 5 && IntBlock(work, t.blocks, m.varState).get(v) == 6) {
    char field[16];
    int32_t n = 0;
    NM2TXT(RealBlock(work, t.blocks, m.varValue).get(v), field, n);
    // The number ends at field[14], so its n characters begin at 15 - n. The caller's buffer for
    // last must have room for them.
    std::memcpy(last, field + 15 - n, static_cast<std::size_t>(n));
    lastLength = n;
  }
  const std::string b(last, static_cast<std::size_t>(std::max(lastLength, 0)));
  // A purely numeric range has to start at 1, which makes member k carry the name k: 1 to 12
  // passes and 2 to 12 is refused.
  if (!a.empty() && a.find_first_not_of("0123456789") == std::string::npos && a != "1") {
    status = 1;
    return;
  }
  const int32_t bytes = RANGESIZE(a.c_str(), b.c_str());
  if (bytes < 0) {
    status = 1;
    return;
  }
  int32_t scratch = 0, n = std::max(bytes, 1), st = 0;
  setblk(kTypeChar, n, work, t.blocks, scratch, st);
  if (st != 0) {
    if (scratch != 0) rlsblk(t.blocks, scratch);
    status = 2;
    return;
  }
  const int32_t k = RANGEMEMBERS(a.c_str(), b.c_str(), CharBlock(work, t.blocks, scratch).data());
  // When the first name is already stored, the set starts at that name and not after it. With 20
  // names stored, the start is 20 for firstStored 1 and 21 for 0.
  put(t, m.setMemberStart, set, m.memberNameCount - firstStored + 1);
  int32_t offset = 0;
  for (int32_t j = 0; j < k; ++j) {
    const std::string name(CharBlock(work, t.blocks, scratch).data() + offset);
    offset += static_cast<int32_t>(name.size()) + 1;
    if (j == 0 && firstStored == 1) continue;
    ADD_NAME_HASH(t, m.memberNames, m.memberNameCount, m.memberNameCapacity, name.c_str(),
                  static_cast<int32_t>(name.size()), m.memberNameHash, m.memberNameHashSize, st);
    if (st != 0) {
      rlsblk(t.blocks, scratch);
      status = 2;
      return;
    }
  }
  m.memberCount = m.memberNameCount;
  // The count includes a first member that was stored beforehand.
  put(t, m.setMemberCount, set, k);
  rlsblk(t.blocks, scratch);
}

// Walks the records column by column, with separate cursors for names and values. Set columns add
// members, and value columns write to the variable in colObject, which moves on by colStride after
// each record. Both arrays are changed, so a caller must set them up again before reusing them.
void LOADEMX(int32_t *work, TlvContext &t, int32_t *colObject, int32_t *colStride,
             const int32_t *colKind, const int32_t *colSet, const char *names,
             const double *values, const int8_t *valueKinds, int32_t records, int32_t ncol,
             bool asData, bool asStart, int32_t &status) {
  ModelStore &m = t.model;
  status = 0;
  int32_t loaded = 0;  // the set being loaded
  for (int32_t c = 0; c < ncol; ++c)
    if (colKind[c] == kColumnPrimitive || colKind[c] == kColumnComponent) loaded = colObject[c];
  int32_t d = 0;
  bool checkParents = false;
  if (loaded > 0) {
    // The count must be in place before the reservation, which multiplies it by the number of
    // attributes. Records are not merged, so each one counts as a member.
    put(t, m.setMemberCount, loaded, records);
    if (reserveAttributeVars(t, loaded) != 0) {
      status = 1;
      return;
    }
    const int32_t attrs = at(t, m.setAttrStart, loaded + 1) - at(t, m.setAttrStart, loaded);
    for (int32_t c = 0; c < ncol; ++c) {
      if (colKind[c] == kColumnPrimitive || colKind[c] == kColumnComponent) continue;
      // Variables lie member by member, so an attribute recurs after attrs places. With first
      // variable 985, attributes starting at 10 and attribute 12, the column begins at 987; with 3
      // attributes the next record uses 990.
      colObject[c] = at(t, m.setFirstVar, loaded) + colSet[c] - at(t, m.setAttrStart, loaded);
      colStride[c] = attrs;
    }
    d = dim(t, loaded);
  }
  int32_t nameAt = 0, valueAt = 0;
  bool parentsReady = false;
  for (int32_t r = 0; r < records; ++r) {
    int32_t tupleStart = 0, parts = 0;
    bool pending = false;
    // Tests a tuple once its d components are in. It runs before a value is stored and again at
    // the end of the record, so a rejected tuple stops the load before the values that follow it
    // are written.
    auto validate = [&]() {
      if (!pending || parts < d) return true;
      pending = false;
      return !checkParents || VALIDMEMBER(work, t, loaded, tupleStart);
    };
    for (int32_t c = 0; c < ncol; ++c) {
      const int32_t kind = colKind[c];
      if (kind != kColumnPrimitive && kind != kColumnComponent) {
        if (!validate()) {
          status = 2;
          return;
        }
        const int8_t vk = valueKinds != nullptr ? valueKinds[valueAt] : kValueNumber;
        const double x = values[valueAt++];
        const int32_t v = colObject[c];
        // Both the value cursor and the variable advance before an empty value is skipped;
        // otherwise later values would land in the wrong places.
        colObject[c] += colStride[c];
        if (vk == kValueEmpty) continue;
        if (asData) {
          RealBlock(work, t.blocks, m.varValue).put(v, x);
          IntBlock(work, t.blocks, m.varState).put(v, 6);
          IntBlock(work, t.blocks, m.varLink).put(v, 0);
        } else if (asStart && IntBlock(work, t.blocks, m.varState).get(v) < 4) {
          RealBlock(work, t.blocks, m.varValue).put(v, x);
        } else {
          continue;
        }
        if (vk == kValueAsk && ADDASK(t, asData, v) != 0) {
          status = 1;
          return;
        }
        continue;
      }
      char name[kNameLength];
      std::memcpy(name, names + std::ptrdiff_t(nameAt++) * kNameLength, kNameLength);
      int32_t n = trimmedLength(name, kNameLength);
      bool same = true;
      // Digits get no prefix here, so members named 1, 2 and so on keep those names.
      FIXANAME2(name, n, kNameLength, false, same);
      if (kind == kColumnComponent) {
        // The parents are built once, at the first component, because the name lookup needs the
        // member ranges of the primitive sets.
        if (!parentsReady) {
          int32_t st = 0;
          DEFPRNT(work, t, loaded, st);
          if (st != 0) {
            status = 1;
            return;
          }
          parentsReady = true;
          checkParents = PRNTSPARSE(work, t, loaded);
        }
        const int32_t comp = colSet[c];
        const int32_t first = at(t, m.setMemberStart, comp), cnt = at(t, m.setMemberCount, comp);
        int32_t found = 0;
        // The search is confined to this component's own set, so the same name in another set does
        // not count.
        FIND_NAME_RNG_HASH(t, m.memberNames, name, n, m.memberNameHash, m.memberNameHashSize, first,
                           first + cnt - 1, found);
        if (found < 1 || cnt < 1) {
          setTextArg(t.errorText, std::string_view(name, static_cast<std::size_t>(n)));
          status = 2;
          return;
        }
        if (m.tupleCount >= m.tupleCapacity || m.tupleList == 0) {
          int32_t cap = static_cast<int32_t>(std::min<int64_t>(2 * int64_t(m.tupleCapacity) + 64, 2147483640)), st = 0;
          setblk(kTypeInt, cap, work, t.blocks, m.tupleList, st);
          if (st != 0) {
            status = 1;
            return;
          }
          m.tupleCapacity = cap;
        }
        // The tuple holds the number within the primitive set, not the position of the name: found
        // 45 with first 41 stores 5.
        put(t, m.tupleList, ++m.tupleCount, found - first + 1);
        if (parts == 0) tupleStart = m.tupleCount;
        ++parts;
        pending = true;
        if (at(t, m.setMemberStart, loaded) == 0) put(t, m.setMemberStart, loaded, m.tupleCount);
        // Loaded members can come in any order and leave gaps, so the set is marked sparse.
        // buildSet makes the index when the set is later allocated.
        put(t, m.setSortIndex, loaded, 0);
      } else {
        int32_t st = 0;
        ADD_NAME_HASH(t, m.memberNames, m.memberNameCount, m.memberNameCapacity, name, n,
                      m.memberNameHash, m.memberNameHashSize, st);
        if (st != 0) {
          status = 1;
          return;
        }
        m.memberCount = m.memberNameCount;
        if (at(t, m.setMemberStart, loaded) == 0) put(t, m.setMemberStart, loaded, m.memberNameCount);
      }
    }
    if (!validate()) {
      status = 2;
      return;
    }
  }
}

}  // namespace telvar
