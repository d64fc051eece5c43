// The work-array block memory manager: first fit for new blocks, growth in
// place or into a strictly larger gap searched from the end, compaction only
// when no gap fits, and the counters that the MEM report shows.
#include "memory/blkmem.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>

namespace telvar {

namespace {

// Element sizes in bytes by type 1..7.
constexpr int32_t kElementSize[8] = {0, 1, 4, 2, 4, 4, 8, 8};
// The granularity of every block: 8 bytes (two words).
constexpr int64_t kUnitBytes = 8;

// Counters are 4-byte fields; a long session must not overflow them.
void addCounter(int32_t &counter, int64_t amount) {
  // The sum is formed in 64 bits and sticks at INT32_MAX instead of wrapping to a negative figure.
  counter = static_cast<int32_t>(std::min<int64_t>(int64_t(counter) + amount, INT32_MAX));
}

// Count rounded up to a whole number of 8-byte units (negative as 0).
int64_t roundCount(int64_t count, int64_t size) {
  // Elements per unit: 8 for 1-byte, 2 for 4-byte and 1 for 8-byte types. Thus 9 characters become
  // 16 and 5 integers become 6, which keeps every block length an even number of words.
  const int64_t per = kUnitBytes / size;
  if (count < 0) count = 0;
  return (count + per - 1) / per * per;
}

// The rounded count as the caller's 4-byte count (a request too large for
// any work array keeps the largest whole count).
int32_t countField(int64_t rounded, int64_t size) {
  const int64_t per = kUnitBytes / size;
  // The cap is itself a whole number of units, for example 2147483646 for 4-byte elements.
  const int64_t cap = INT32_MAX / per * per;
  return static_cast<int32_t>(std::min(rounded, cap));
}

// A free number has start 0, so the last test rejects released blocks as well as the sentinels and
// numbers out of range.
bool isHandleNumber(const BlockTable &t, int32_t b) {
  return b > kEndSentinel && b <= kMaxBlocks && t.start(b) >= 1;
}

// Call this after every decrease of freeWords; otherwise the peak usage in the MEM report comes
// out too low.
void noteLowFree(BlockTable &t) { t.lowFreeWords = std::min(t.lowFreeWords, t.freeWords); }

// First pair (p, next p) in address order whose gap holds w words; 0 if none.
int32_t firstFit(const BlockTable &t, int64_t w) {
  // Starting at the start sentinel (start 1, length 0) includes the gap before the first real
  // block, and the end sentinel closes the free tail. A request of 0 words fits the first pair.
  for (int32_t p = t.firstBlock; p != kEndSentinel && p != 0; p = t.next(p)) {
    const int32_t q = t.next(p);
    const int64_t gap = int64_t(t.start(q)) - (int64_t(t.start(p)) + t.length(p));
    if (w <= gap) return p;
  }
  return 0;
}

// The sentinels guarantee a neighbour on both sides, so no end-of-list test is needed. The links
// only record address order; the caller sets start and length to match p.
void linkAfter(BlockTable &t, int32_t b, int32_t p) {
  const int32_t q = t.next(p);
  t.next(p) = b;
  t.prev(b) = p;
  t.next(b) = q;
  t.prev(q) = b;
}

// The block's own links stay as they were, so linkAfter must follow before the list is walked from
// it.
void unlink(BlockTable &t, int32_t b) {
  const int32_t p = t.prev(b);
  const int32_t q = t.next(b);
  t.next(p) = q;
  t.prev(q) = p;
}

}  // namespace

int32_t elementSize(int32_t type) {
  // Type 0 must not get through: its size of 0 would be a divisor in roundCount. Each of the other
  // sizes divides 8.
  if (type < 1 || type > 7) throw InternalError("BLOCK TYPE");
  return kElementSize[type];
}

void blkinit(BlockTable &t) { t.maxBlocks = kMaxBlocks; }

void intmem(BlockTable &t) {
  t.maxBlocks = kMaxBlocks;
  // The two sentinels are never handed out, which leaves 478 numbers.
  t.freeNumberCount = t.lowFreeNumbers = t.maxBlocks - 2;
  t.compactCount = 0;
  t.wordsMoved = 0;
  t.blocksMoved = 0;

  t.firstBlock = kStartSentinel;
  t.start(kStartSentinel) = 1;
  t.length(kStartSentinel) = 0;
  t.prev(kStartSentinel) = 0;
  t.next(kStartSentinel) = kEndSentinel;
  // Whole 8-byte units only, so every block starts on an 8-byte boundary.
  t.totalWords = std::max(t.totalWords, 0) / 2 * 2;
  // The end sentinel starts one word past the array, so the free tail is measured like any other
  // gap.
  t.start(kEndSentinel) = t.totalWords + 1;
  t.length(kEndSentinel) = 0;
  t.prev(kEndSentinel) = kStartSentinel;
  t.next(kEndSentinel) = 0;

  // The unused numbers form a doubly linked list through the same next and prev fields that live
  // blocks use for address order; a number is in one list or the other.
  for (int32_t k = kEndSentinel + 1; k <= t.maxBlocks; ++k) {
    t.start(k) = 0;
    t.length(k) = 0;
    t.next(k) = k + 1;
    t.prev(k) = k - 1;
  }
  t.next(t.maxBlocks) = 0;
  t.prev(kEndSentinel + 1) = 0;
  t.freeNumberHead = kEndSentinel + 1;

  t.freeWords = t.totalWords;
  // The low-water mark starts from the rounded size: from the unrounded one
  // the peak usage of an odd-sized array would read as negative.
  t.lowFreeWords = t.totalWords;
  t.isCompact = 1;
}

void getblk(int32_t type, int32_t &count, int32_t *work, BlockTable &t, int32_t &handle,
            int32_t &status) {
  const int64_t size = elementSize(type);
  // Less than one 8-byte unit is free, so even the smallest block is refused before a number is
  // taken.
  if (4 * int64_t(t.freeWords) < kUnitBytes) {
    status = kBlkNone;
    count = 0;
    handle = 0;
    return;
  }
  if (t.freeNumberHead == 0) {
    status = kBlkNoNumber;
    count = 0;
    handle = 0;
    return;
  }
  // The number leaves the free list before space is sought. From here on the request succeeds, at
  // least in part, or throws.
  const int32_t b = t.freeNumberHead;
  t.freeNumberHead = t.next(b);
  if (t.freeNumberHead != 0) t.prev(t.freeNumberHead) = 0;
  t.freeNumberCount -= 1;
  t.lowFreeNumbers = std::min(t.lowFreeNumbers, t.freeNumberCount);
  status = kBlkDone;

  // A count of 0 or less gives a block of no words that still occupies a number.
  int64_t n = roundCount(count, size);
  int64_t w = size * n / 4;
  if (w > t.freeWords) {
    // Compaction gathers all free words into one gap, which the reduced block then fills. For 10
    // reals with 6 words free, n becomes 3 and w becomes 6.
    cmpact(work, t);
    status = kBlkPartial;
    n = 4 * int64_t(t.freeWords) / kUnitBytes * kUnitBytes / size;
    w = size * n / 4;
  }
  int32_t p = firstFit(t, w);
  if (p == 0) {
    // Enough words are free but scattered. After compaction they form one tail of at least w
    // words, so a second miss means that the table is inconsistent.
    cmpact(work, t);
    p = firstFit(t, w);
    if (p == 0) throw InternalError("GETBLK");
  }
  t.start(b) = t.start(p) + t.length(p);
  t.length(b) = static_cast<int32_t>(w);
  linkAfter(t, b, p);
  t.freeWords -= static_cast<int32_t>(w);
  count = static_cast<int32_t>(n);
  handle = b;
  noteLowFree(t);
}

void setblk(int32_t type, int32_t &count, int32_t *work, BlockTable &t, int32_t &handle,
            int32_t &status) {
  if (handle < 1) {
    getblk(type, count, work, t, handle, status);
    return;
  }
  // The block's number goes back to the free list and the handle becomes 0; the next request
  // through it takes a new block.
  if (count < 1) {
    rlsblk(t, handle);
    status = kBlkDone;
    return;
  }
  const int32_t b = handle;
  // The sentinels and numbers beyond the table are no handles either.
  if (!isHandleNumber(t, b)) throw InternalError("SETBLK");

  const int64_t size = elementSize(type);
  const int64_t n = roundCount(count, size);
  count = countField(n, size);
  // The length is computed in 64 bits, so an oversized request reaches the gap tests unwrapped and
  // ends as a partial result or none.
  int64_t L = size * n / 4;
  int64_t d = L - t.length(b);
  status = kBlkDone;

  // The words given up join the gap behind the block and nothing moves. Only for the last block is
  // that gap the free tail, so otherwise the array stops being compact.
  if (d < 0) {
    t.length(b) = static_cast<int32_t>(L);
    t.freeWords += static_cast<int32_t>(-d);
    if (t.next(b) != kEndSentinel) t.isCompact = 0;
    return;
  }
  if (d == 0) return;

  // Grow in place when the block's own words and the gap behind it suffice.
  if (int64_t(t.start(t.next(b))) - t.start(b) >= L) {
    t.length(b) = static_cast<int32_t>(L);
    t.freeWords -= static_cast<int32_t>(d);
    noteLowFree(t);
    return;
  }

  // Move into the first gap strictly larger than the new length, searching
  // from the end so that the free tail is tried first.
  for (int32_t q = kEndSentinel, p = t.prev(kEndSentinel); p != 0; q = p, p = t.prev(p)) {
    const int64_t gap = int64_t(t.start(q)) - t.start(p) - t.length(p);
    // A gap of exactly L words is passed over. The gap directly behind this block never qualifies
    // here, since the test above would already have used it.
    if (gap > L) {
      const int32_t target = t.start(p) + t.length(p);
      const int32_t old = t.length(b);
      // The gap exceeds the new length, so old and new positions do not overlap. Only the old
      // contents are copied; the added words are not initialised.
      movblk(work, target, t.start(b), old);
      addCounter(t.blocksMoved, 1);
      addCounter(t.wordsMoved, old);
      // When the gap lies directly before the block its place in the address order is unchanged,
      // and relinking it after itself must be avoided.
      if (t.prev(b) != p) {
        unlink(t, b);
        linkAfter(t, b, p);
      }
      t.start(b) = target;
      t.freeWords -= static_cast<int32_t>(d);
      t.length(b) = static_cast<int32_t>(L);
      t.isCompact = 0;
      noteLowFree(t);
      return;
    }
  }

  // No gap: compact, then shift every block behind this one up.
  cmpact(work, t);
  // The block keeps its length and contents, though compaction may have changed its position.
  if (t.freeWords < 1) {
    status = kBlkNone;
    return;
  }
  if (t.freeWords < d) {
    status = kBlkPartial;
    d = t.freeWords;
    L = t.length(b) + d;
    count = static_cast<int32_t>(L / size * 4);
  }
  // The blocks behind are now contiguous and can move as one run. If a block of 4 words at word 1
  // grows by 2 and words 5..10 follow, those go to 7..12 and the next start changes from 5 to 7.
  // The free words stay at the end, so isCompact remains 1.
  if (t.next(b) != kEndSentinel) {
    const int32_t last = t.prev(kEndSentinel);
    const int32_t firstWord = t.start(t.next(b));
    const int32_t lastWord = t.start(last) + t.length(last) - 1;
    const int32_t words = lastWord - firstWord + 1;
    // The target overlaps the source from above, so the copy must run from the last word down.
    movbdn(work, lastWord + static_cast<int32_t>(d), lastWord, words);
    addCounter(t.wordsMoved, words);
    for (int32_t k = t.next(b); k != kEndSentinel; k = t.next(k)) {
      t.start(k) += static_cast<int32_t>(d);
      addCounter(t.blocksMoved, 1);
    }
  }
  t.length(b) = static_cast<int32_t>(L);
  t.freeWords -= static_cast<int32_t>(d);
  noteLowFree(t);
}

void rlsblk(BlockTable &t, int32_t &handle) {
  const int32_t b = handle;
  if (b <= 0) return;
  if (!isHandleNumber(t, b)) throw InternalError("RLSBLK");
  // Releasing the last block of a compact array only lengthens the tail; any other release leaves
  // a hole. This must be decided before next(b) is reused for the free list.
  if (!(t.isCompact == 1 && t.next(b) == kEndSentinel)) t.isCompact = 0;
  t.freeWords += t.length(b);
  // The neighbours are saved first, because the block's links are about to become free-list links.
  const int32_t p = t.prev(b);
  const int32_t q = t.next(b);
  t.start(b) = 0;
  t.length(b) = 0;

  const int32_t head = t.freeNumberHead;
  t.next(b) = head;
  if (head != 0) t.prev(head) = b;
  t.freeNumberHead = b;
  t.prev(b) = 0;

  t.next(p) = q;
  t.prev(q) = p;
  t.freeNumberCount += 1;
  handle = 0;
}

void cmpact(int32_t *work, BlockTable &t) {
  if (t.isCompact != 0) return;
  addCounter(t.compactCount, 1);
  int32_t used = 0;
  for (int32_t b = t.firstBlock; b != kEndSentinel && b != 0; b = t.next(b)) {
    // Blocks are visited in address order, so each one moves down or stays, and movblk never
    // overwrites words still to be moved. With 4 words at 1 and 6 words at 11, the second block
    // goes to 5.
    if (t.start(b) != used + 1) {
      movblk(work, used + 1, t.start(b), t.length(b));
      t.start(b) = used + 1;
      addCounter(t.wordsMoved, t.length(b));
      addCounter(t.blocksMoved, 1);
    }
    used += t.length(b);
  }
  t.isCompact = 1;
}

void movblk(int32_t *work, int32_t firstTarget, int32_t firstSource, int32_t n) {
  // The ascending order lets source and target overlap only when the target lies lower; movbdn
  // serves the opposite case.
  for (int32_t i = 0; i < n; ++i) work[firstTarget - 1 + i] = work[firstSource - 1 + i];
}

void movbdn(int32_t *work, int32_t lastTarget, int32_t lastSource, int32_t n) {
  for (int32_t i = 0; i < n; ++i) work[lastTarget - 1 - i] = work[lastSource - 1 - i];
}

void cloneb(int32_t *work, BlockTable &t, int32_t source, int32_t &target, int32_t &status) {
  status = kBlkDone;
  if (source == 0) return;
  if (!isHandleNumber(t, source)) throw InternalError("CLONEB");
  // The copy is sized in words, so the source's element type does not matter.
  int32_t count = t.length(source);
  int32_t st = 0;
  setblk(kTypeInt, count, work, t, target, st);
  if (st != 0) {
    // A partly sized target is released, not orphaned: its number and words
    // would otherwise stay lost until the next run.
    rlsblk(t, target);
    target = 0;
    status = 1;
    return;
  }
  // setblk may have moved the source, so both starts are read only now. An empty source releases
  // an existing target and leaves nothing to copy.
  if (target != 0 && target != source)
    movblk(work, t.start(target), t.start(source), t.length(source));
}

int32_t compb(const int32_t *work, const BlockTable &t, int32_t a, int32_t b) {
  if (a == 0 || b == 0) return 0;
  if (!isHandleNumber(t, a) || !isHandleNumber(t, b)) return 0;
  if (t.length(a) != t.length(b)) return 0;
  const int32_t *pa = work + (t.start(a) - 1);
  // Lengths are compared as allocated, so the padding words from rounding take part in the
  // comparison too.
  const int32_t *pb = work + (t.start(b) - 1);
  return std::equal(pa, pa + t.length(a), pb) ? -1 : 0;
}

void idoub(int32_t &n) {
  constexpr int32_t kCeiling = 2147483640;
  // Comparing with half the ceiling avoids the overflow: 1073741820 doubles to exactly 2147483640,
  // and anything larger is set to that value.
  n = n > kCeiling / 2 ? kCeiling : 2 * n;
}

void rget(const int32_t *array, int32_t position, int32_t &value) {
  GETINT(array, position, value);
}

void recovr(BlockTable &t, std::span<int32_t *const> handles) {
  // Each handle variable is set to 0 by rlsblk, so a second call finds nothing to release.
  for (int32_t *h : handles)
    if (h != nullptr) rlsblk(t, *h);
}

void growFamily(int32_t *work, BlockTable &t, std::span<const FamilyArray> family,
                int32_t entries, int32_t &status) {
  status = kBlkDone;
  for (const FamilyArray &a : family) {
    const int64_t want = int64_t(entries) * a.unitsPerEntry;
    int32_t count = static_cast<int32_t>(std::min<int64_t>(want, INT32_MAX));
    int32_t st = 0;
    setblk(a.type, count, work, t, *a.handle, st);
    // A partial resize is a failure as well. Arrays already resized are not put back, so the
    // family can differ in length; the caller's unchanged capacity is the bound that still holds
    // for a growing family.
    if (st > 0) {
      status = st;
      return;
    }
  }
}

// ---- C-heap blocks ----

int32_t cresizemem(void *&address, std::size_t bytes) {
  // A failed realloc leaves the old memory allocated, so the address is replaced only on success.
  void *p = address == nullptr ? std::malloc(bytes) : std::realloc(address, bytes);
  if (p == nullptr) return 1;
  address = p;
  return 0;
}

void cfreemem(void *&address) {
  std::free(address);
  address = nullptr;
}

void setblkcm(int32_t type, int32_t &count, void *&address, int32_t &status) {
  const int64_t size = elementSize(type);
  int64_t n = std::max<int64_t>(count, 0);
  n = (n + 31) / 32 * 32;
  count = static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX / 32 * 32));
  // At least 8 bytes are requested, because realloc with size 0 may free the memory and return
  // null, which would read as a failure.
  const int64_t bytes = std::max<int64_t>(size * count, 8);
  status = cresizemem(address, static_cast<std::size_t>(bytes));
  // On failure an existing address is kept, so the caller still has to release it with rlsblkcm.
  if (status != 0) count = 0;
}

void rlsblkcm(void *&address) {
  if (address != nullptr) cfreemem(address);
  address = nullptr;
}

// ---- The MEM report ----

MemFigures memFigures(const BlockTable &t) {
  MemFigures f{};
  f.totalBytes = 4 * int64_t(t.totalWords);
  f.peakBytes = 4 * (int64_t(t.totalWords) - t.lowFreeWords);
  f.currentBytes = 4 * (int64_t(t.totalWords) - t.freeWords);
  f.totalHandles = t.maxBlocks;
  // The handle figures include the two sentinels: directly after intmem both peak and current
  // usage are 480 - 478 = 2.
  f.peakHandles = t.maxBlocks - t.lowFreeNumbers;
  f.currentHandles = t.maxBlocks - t.freeNumberCount;
  f.bytesMoved = 4 * int64_t(t.wordsMoved);
  f.blocksMoved = t.blocksMoved;
  f.compactCount = t.compactCount;
  // This also keeps the division below from dividing by zero.
  if (t.freeWords < 1) {
    f.fragmentation = 0.0;
  } else {
    // With no blocks allocated this is the start sentinel, so the expression needs no special
    // case.
    const int32_t last = t.prev(kEndSentinel);
    const double tail = double(t.totalWords) - t.start(last) - t.length(last);
    f.fragmentation = 1.0 - tail / double(t.freeWords);
  }
  return f;
}

namespace {

// Label left-justified in labelWidth columns, then the value right-justified
// in valueWidth columns.
std::string valueLine(std::string_view label, int labelWidth, std::string_view value,
                      int valueWidth) {
  std::string s(label);
  // Neither label nor value is ever cut; one wider than its column makes the line longer.
  if (int(s.size()) < labelWidth) s.append(labelWidth - s.size(), ' ');
  if (int(value.size()) < valueWidth) s.append(valueWidth - value.size(), ' ');
  s.append(value);
  return s;
}

std::string integerText(int64_t v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string fixedText(double v, int decimals) {
  char buf[64];
  // std::to_chars ignores the locale, so the decimal separator is a point on every system.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

}  // namespace

void memReportLines(const BlockTable &t, std::string (&lines)[kMemReportLines]) {
  const MemFigures f = memFigures(t);
  lines[0].clear();
  lines[1] = valueLine("  Total generator memory", 30, integerText(f.totalBytes), 16);
  lines[2] = valueLine("  Peak generator memory usage", 30, integerText(f.peakBytes), 16);
  // This label is 32 characters long, so its column is wider and the value column narrower,
  // keeping the line at 46 characters like the others.
  lines[3] = valueLine("  Current generator memory usage", 32, integerText(f.currentBytes), 14);
  lines[4].clear();
  lines[5] = valueLine("  Total handles", 22, integerText(f.totalHandles), 24);
  lines[6] = valueLine("  Peak handle usage", 22, integerText(f.peakHandles), 24);
  lines[7] = valueLine("  Current handle usage", 22, integerText(f.currentHandles), 24);
  lines[8].clear();
  lines[9] = valueLine("  Total bytes moved", 22, integerText(f.bytesMoved), 24);
  lines[10] = valueLine("  Total blocks moved", 22, integerText(f.blocksMoved), 24);
  lines[11] = valueLine("  Total heap compacts", 22, integerText(f.compactCount), 24);
  lines[12].clear();
  lines[13] = valueLine("  Fragmentation ratio", 32, fixedText(f.fragmentation, 3), 14);
  lines[14].clear();
}

}  // namespace telvar
