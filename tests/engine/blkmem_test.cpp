// The work-array block memory manager: rounding, first fit, growth into the
// strictly larger gap searched from the end, compaction and shifting, the
// shortage statuses, the block-number limit, the counters of the MEM report,
// random runs that keep the table's invariants and the blocks' contents, and
// corrupted handles that raise the internal error instead of corrupting the
// table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "clib/base/rng.h"
#include "engine/memory/blkmem.h"

namespace {

using namespace telvar;

// Every invariant of the table: the address chain 1 -> ... -> 2 with its
// back links, no overlap, the free word count, the free-number list, every
// number either in use or free exactly once, compactness when flagged.
std::string checkTable(const BlockTable &t) {
  if (t.start(1) != 1 || t.length(1) != 0 || t.prev(1) != 0) return "start sentinel";
  if (t.start(2) != t.totalWords + 1 || t.length(2) != 0 || t.next(2) != 0) return "end sentinel";
  std::set<int32_t> seen;
  int64_t used = 0;
  int32_t p = 1;
  bool contiguous = true;
  int64_t end = 1;
  while (p != 2) {
    const int32_t q = t.next(p);
    if (q < 1 || q > kMaxBlocks || !seen.insert(q).second) return "chain broken";
    if (t.prev(q) != p) return "back link of " + std::to_string(q);
    if (int64_t(t.start(q)) < int64_t(t.start(p)) + t.length(p)) return "overlap at " + std::to_string(q);
    if (q != 2) {
      if (t.start(q) < 1) return "live block without start";
      if (t.length(q) % 2 != 0) return "odd length";
      if (t.start(q) != end) contiguous = false;
      end = int64_t(t.start(q)) + t.length(q);
      used += t.length(q);
    }
    p = q;
  }
  if (t.freeWords != t.totalWords - used) return "free word count";
  if (t.isCompact == 1 && !contiguous) return "flagged compact but has gaps";
  int32_t freeCount = 0;
  int32_t prev = 0;
  for (int32_t k = t.freeNumberHead; k != 0; k = t.next(k)) {
    if (k < 3 || k > kMaxBlocks || !seen.insert(k).second) return "free list broken";
    if (t.prev(k) != prev) return "free back link";
    if (t.start(k) != 0 || t.length(k) != 0) return "free number holds a block";
    prev = k;
    ++freeCount;
  }
  if (freeCount != t.freeNumberCount) return "free number count";
  if (int(seen.size()) != kMaxBlocks - 1) return "numbers lost";  // all but block 1
  if (t.lowFreeWords > t.freeWords || t.lowFreeNumbers > t.freeNumberCount) return "low marks";
  return "";
}

// A small work array with its table, as one run has them.
struct Arena {
  std::vector<int32_t> words;
  BlockTable t{};
  explicit Arena(int32_t totalWords) : words(totalWords + 2, 0) {
    blkinit(t);
    t.totalWords = totalWords;
    intmem(t);
  }
  int32_t *work() { return words.data(); }
  // A new block of `w` words of integers.
  int32_t get(int32_t w, int32_t *status = nullptr) {
    int32_t count = w, h = 0, st = -1;
    setblk(kTypeInt, count, work(), t, h, st);
    if (status) *status = st;
    return h;
  }
  int32_t resize(int32_t &h, int32_t w) {
    int32_t count = w, st = -1;
    setblk(kTypeInt, count, work(), t, h, st);
    return st;
  }
  void fill(int32_t h, int32_t tag) {
    IntBlock v(work(), t, h);
    for (int32_t i = 1; i <= v.size(); ++i) v.put(i, tag * 1000 + i);
  }
  bool holds(int32_t h, int32_t tag, int32_t n) {
    IntBlock v(work(), t, h);
    for (int32_t i = 1; i <= n; ++i)
      if (v.get(i) != tag * 1000 + i) return false;
    return true;
  }
};

TEST(BlkmemRounding, CountsRoundToWholeEightByteUnits) {
  struct Case {
    int32_t type, count, roundedCount, words;
  } cases[] = {
      {kTypeChar, 1, 8, 2},  {kTypeChar, 9, 16, 4}, {kTypeInt, 3, 4, 4},  {kTypeInt, 4, 4, 4},
      {kTypeShort, 5, 8, 4}, {kTypeReal, 3, 3, 6},  {kTypeName, 4, 4, 8}, {kTypeReal, 1, 1, 2},
  };
  for (const Case &c : cases) {
    Arena a(1000);
    int32_t count = c.count, h = 0, st = -1;
    setblk(c.type, count, a.work(), a.t, h, st);
    EXPECT_EQ(st, kBlkDone);
    EXPECT_EQ(count, c.roundedCount) << "type " << c.type << " count " << c.count;
    EXPECT_EQ(a.t.length(h), c.words) << "type " << c.type << " count " << c.count;
    EXPECT_EQ(a.t.freeWords, 1000 - c.words);
    EXPECT_EQ(checkTable(a.t), "");
  }
}

TEST(BlkmemReport, FreshManagerShowsEmptyUsageInColumnsEndingAt46) {
  Arena a(8388608);  // 32 MB of 4-byte words
  std::string lines[kMemReportLines];
  memReportLines(a.t, lines);
  const char *expected[kMemReportLines] = {
      "",
      "  Total generator memory              33554432",
      "  Peak generator memory usage                0",
      "  Current generator memory usage             0",
      "",
      "  Total handles                            480",
      "  Peak handle usage                          2",
      "  Current handle usage                       2",
      "",
      "  Total bytes moved                          0",
      "  Total blocks moved                         0",
      "  Total heap compacts                        0",
      "",
      "  Fragmentation ratio                    0.000",
      "",
  };
  for (int i = 0; i < kMemReportLines; ++i) {
    EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
    if (!lines[i].empty()) {
      EXPECT_EQ(lines[i].size(), 46u) << "line " << i + 1;
    }
  }
}

TEST(BlkmemReport, OddSizedArrayIsRoundedAndNeverShowsNegativePeak) {
  Arena a(1001);
  EXPECT_EQ(a.t.totalWords, 1000);
  const MemFigures f = memFigures(a.t);
  EXPECT_EQ(f.totalBytes, 4000);
  EXPECT_EQ(f.peakBytes, 0);
  EXPECT_EQ(f.currentBytes, 0);
}

TEST(BlkmemReport, FiguresFollowAllocationMovesAndCompaction) {
  Arena a(100);
  int32_t h1 = a.get(20), h2 = a.get(20), h3 = a.get(20);
  rlsblk(a.t, h2);  // a gap of 20 words in the middle
  int32_t h4 = a.get(50);  // 40 free at the end, 20 in the gap: compaction needed
  ASSERT_NE(h4, 0);
  MemFigures f = memFigures(a.t);
  EXPECT_EQ(f.currentBytes, 4 * 90);
  EXPECT_EQ(f.peakBytes, 4 * 90);
  EXPECT_EQ(f.peakHandles, 5);
  EXPECT_EQ(f.currentHandles, 5);
  EXPECT_EQ(f.compactCount, 1);
  EXPECT_EQ(f.blocksMoved, 1);      // h3 moved down over the gap
  EXPECT_EQ(f.bytesMoved, 4 * 20);
  // 10 free words, all behind the last block: t = 9, ratio 1 - 9/10.
  EXPECT_NEAR(f.fragmentation, 0.1, 1e-12);
  std::string lines[kMemReportLines];
  memReportLines(a.t, lines);
  EXPECT_EQ(lines[13], "  Fragmentation ratio                    0.100");
  rlsblk(a.t, h1);
  rlsblk(a.t, h3);
  rlsblk(a.t, h4);
  f = memFigures(a.t);
  EXPECT_EQ(f.currentBytes, 0);
  EXPECT_EQ(f.peakBytes, 4 * 90);  // the peak stays
  EXPECT_EQ(checkTable(a.t), "");
}

TEST(BlkmemRelease, ZeroCountReleasesAndZeroHandleIsIgnored) {
  Arena a(100);
  int32_t h = a.get(10);
  ASSERT_GE(h, 3);
  EXPECT_EQ(a.resize(h, 0), kBlkDone);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(a.t.freeWords, 100);
  EXPECT_EQ(a.t.freeNumberCount, kUsableBlocks);
  int32_t none = 0;
  rlsblk(a.t, none);
  EXPECT_EQ(none, 0);
  EXPECT_EQ(checkTable(a.t), "");
}

// Which operations keep the table flagged compact.
TEST(BlkmemCompactFlag, EndOperationsKeepItMiddleReleaseClearsItAndOneCompactionFollows) {
  Arena a(100);
  int32_t h1 = a.get(10), h2 = a.get(10), h3 = a.get(10);
  EXPECT_EQ(a.resize(h3, 20), kBlkDone);  // the last block grows into the free tail
  EXPECT_EQ(a.t.isCompact, 1);
  EXPECT_EQ(a.resize(h3, 14), kBlkDone);  // the last block shrinks
  EXPECT_EQ(a.t.isCompact, 1);
  rlsblk(a.t, h3);  // the last block goes
  EXPECT_EQ(a.t.isCompact, 1);
  EXPECT_EQ(a.t.compactCount, 0);
  a.fill(h2, 2);
  rlsblk(a.t, h1);  // a block in the middle (the first, here) goes
  EXPECT_EQ(a.t.isCompact, 0);
  EXPECT_EQ(a.t.compactCount, 0);
  int32_t h4 = a.get(85);  // 80 free at the end + 10 in the gap
  ASSERT_NE(h4, 0);
  EXPECT_EQ(a.t.compactCount, 1);
  EXPECT_EQ(a.t.isCompact, 1);
  EXPECT_EQ(a.t.start(h2), 1);
  EXPECT_TRUE(a.holds(h2, 2, 10));
  int32_t h5 = a.get(4);  // fits the free tail: no compaction
  ASSERT_NE(h5, 0);
  EXPECT_EQ(a.t.compactCount, 1);
  EXPECT_EQ(checkTable(a.t), "");
}

TEST(BlkmemCompactFlag, ShrinkInTheMiddleLeavesAGapAndClearsIt) {
  Arena a(100);
  int32_t h1 = a.get(10);
  a.get(10);
  EXPECT_EQ(a.resize(h1, 4), kBlkDone);
  EXPECT_EQ(a.t.isCompact, 0);
  EXPECT_EQ(a.t.freeWords, 86);
  EXPECT_EQ(checkTable(a.t), "");
}

// Blocks [p1 10][gap A][p3 2][gap B][p5 2][y 4], arranged to fill the whole
// array (gaps, like blocks, are whole 8-byte units: even word counts), so that new and growing blocks must choose between the two gaps.
struct Gaps {
  Arena a;
  int32_t p1 = 0, p3 = 0, p5 = 0, y = 0;
  int32_t gapA, gapB;
  Gaps(int32_t ga, int32_t gb) : a(10 + ga + 2 + gb + 2 + 4), gapA(ga), gapB(gb) {
    p1 = a.get(10);
    int32_t p2 = a.get(ga);
    p3 = a.get(2);
    int32_t p4 = a.get(gb);
    p5 = a.get(2);
    y = a.get(4);
    EXPECT_EQ(a.t.freeWords, 0);
    rlsblk(a.t, p2);
    rlsblk(a.t, p4);
  }
  int32_t gapAStart() const { return 11; }
  int32_t gapBStart() const { return 11 + gapA + 2; }
};

TEST(BlkmemPlacement, NewBlockTakesTheFirstGapThatFitsEvenIfExact) {
  Gaps g(10, 12);
  int32_t st = -1;
  int32_t h = g.a.get(10, &st);
  EXPECT_EQ(st, kBlkDone);
  EXPECT_EQ(g.a.t.start(h), g.gapAStart());
  EXPECT_EQ(g.a.t.prev(h), g.p1);
  EXPECT_EQ(g.a.t.next(h), g.p3);
  EXPECT_EQ(g.a.t.compactCount, 0);
  EXPECT_EQ(checkTable(g.a.t), "");
}

TEST(BlkmemPlacement, GrowingBlockTakesAStrictlyLargerGapSearchedFromTheEnd) {
  struct Case {
    int32_t gapA, gapB, expectStartInB;
  } cases[] = {
      {10, 12, 1},  // the exact gap of 10 is passed over
      {14, 12, 1},  // both fit; the one nearer the end wins
      {12, 10, 0},  // only the lower gap is larger than 10
  };
  for (const Case &c : cases) {
    Gaps g(c.gapA, c.gapB);
    g.a.fill(g.y, 7);
    const int32_t moved = g.a.t.blocksMoved;
    EXPECT_EQ(g.a.resize(g.y, 10), kBlkDone);
    const int32_t want = c.expectStartInB ? g.gapBStart() : g.gapAStart();
    EXPECT_EQ(g.a.t.start(g.y), want) << c.gapA << "/" << c.gapB;
    EXPECT_EQ(g.a.t.prev(g.y), c.expectStartInB ? g.p3 : g.p1);
    EXPECT_EQ(g.a.t.length(g.y), 10);
    EXPECT_EQ(g.a.t.blocksMoved, moved + 1);
    EXPECT_EQ(g.a.t.wordsMoved, 4);  // the old length
    EXPECT_EQ(g.a.t.isCompact, 0);
    EXPECT_EQ(g.a.t.compactCount, 0);
    EXPECT_TRUE(g.a.holds(g.y, 7, 4));
    EXPECT_EQ(checkTable(g.a.t), "");
  }
}

TEST(BlkmemPlacement, GrowingWithoutALargerGapCompactsOnceAndShiftsTheBlocksBehind) {
  Arena a(40);
  int32_t h1 = a.get(6), h2 = a.get(6), h3 = a.get(6), h4 = a.get(6);
  a.fill(h1, 1);
  a.fill(h3, 3);
  a.fill(h4, 4);
  rlsblk(a.t, h2);  // gaps: 6 in the middle, 16 at the end
  // Grow h1 to 20 words: no gap is larger than 20.
  EXPECT_EQ(a.resize(h1, 20), kBlkDone);
  EXPECT_EQ(a.t.compactCount, 1);
  EXPECT_EQ(a.t.start(h1), 1);
  EXPECT_EQ(a.t.start(h3), 21);
  EXPECT_EQ(a.t.start(h4), 27);
  EXPECT_TRUE(a.holds(h1, 1, 6));
  EXPECT_TRUE(a.holds(h3, 3, 6));
  EXPECT_TRUE(a.holds(h4, 4, 6));
  // Compaction moved h3 and h4 (12 words), the shift moved them again.
  EXPECT_EQ(a.t.blocksMoved, 4);
  EXPECT_EQ(a.t.wordsMoved, 24);
  EXPECT_EQ(a.t.freeWords, 8);
  EXPECT_EQ(checkTable(a.t), "");
}

TEST(BlkmemShortage, NewBlockGetsAllThatIsFreeThenNothing) {
  Arena a(100);
  int32_t h1 = a.get(10);
  a.get(10);
  rlsblk(a.t, h1);
  int32_t count = 500, h = 0, st = -1;
  setblk(kTypeReal, count, a.work(), a.t, h, st);
  EXPECT_EQ(st, kBlkPartial);
  EXPECT_EQ(count, 45);  // 90 free words hold 45 reals
  EXPECT_EQ(a.t.length(h), 90);
  EXPECT_EQ(a.t.freeWords, 0);
  EXPECT_EQ(a.t.compactCount, 1);
  count = 1;
  int32_t h2 = 0;
  setblk(kTypeChar, count, a.work(), a.t, h2, st);
  EXPECT_EQ(st, kBlkNone);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(h2, 0);
  EXPECT_EQ(a.t.freeNumberCount, kUsableBlocks - 2);
  EXPECT_EQ(checkTable(a.t), "");
}

TEST(BlkmemShortage, GrowingBeyondTheFreeWordsTakesThemAllThenFails) {
  Arena a(40);
  int32_t h1 = a.get(10), h2 = a.get(10);
  a.fill(h1, 1);
  a.fill(h2, 2);
  // 20 free words; ask for 40 more in h1.
  int32_t count = 50, st = -1;
  setblk(kTypeInt, count, a.work(), a.t, h1, st);
  EXPECT_EQ(st, kBlkPartial);
  EXPECT_EQ(a.t.length(h1), 30);
  EXPECT_EQ(count, 28);  // the count handed back is L / 4 * 4 for 4-byte elements
  EXPECT_EQ(a.t.freeWords, 0);
  EXPECT_TRUE(a.holds(h1, 1, 10));
  EXPECT_TRUE(a.holds(h2, 2, 10));
  const BlockTable before = a.t;
  count = 60;
  setblk(kTypeInt, count, a.work(), a.t, h1, st);
  EXPECT_EQ(st, kBlkNone);
  EXPECT_EQ(a.t.length(h1), 30);
  EXPECT_EQ(std::memcmp(&before, &a.t, sizeof before), 0);
  EXPECT_EQ(checkTable(a.t), "");
}

TEST(BlkmemShortage, BlockNumbersRunOutAfter478Blocks) {
  Arena a(10000);
  std::vector<int32_t> handles;
  for (int i = 0; i < kUsableBlocks; ++i) {
    int32_t count = 1, h = 0, st = -1;
    setblk(kTypeChar, count, a.work(), a.t, h, st);
    ASSERT_EQ(st, kBlkDone) << i;
    handles.push_back(h);
  }
  int32_t count = 1, h = 0, st = -1;
  setblk(kTypeChar, count, a.work(), a.t, h, st);
  EXPECT_EQ(st, kBlkNoNumber);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(a.t.freeNumberCount, 0);
  EXPECT_EQ(a.t.freeWords, 10000 - 2 * kUsableBlocks);
  const MemFigures f = memFigures(a.t);
  EXPECT_EQ(f.currentHandles, 480);
  EXPECT_EQ(f.peakHandles, 480);
  // Releasing one number makes exactly one new block possible, with that number.
  int32_t freed = handles[200];
  const int32_t number = freed;
  rlsblk(a.t, freed);
  count = 1;
  setblk(kTypeChar, count, a.work(), a.t, h, st);
  EXPECT_EQ(st, kBlkDone);
  EXPECT_EQ(h, number);
  EXPECT_EQ(checkTable(a.t), "");
}

TEST(BlkmemFaults, HandlesThatNameNoLiveBlockRaiseTheInternalErrorAndChangeNothing) {
  Arena a(100);
  int32_t live = a.get(10);
  int32_t gone = a.get(10);
  const int32_t goneNumber = gone;
  rlsblk(a.t, gone);
  const BlockTable before = a.t;
  for (int32_t bad : {goneNumber, 1, 2, 481, 100000}) {
    int32_t h = bad;
    try {
      rlsblk(a.t, h);
      ADD_FAILURE() << "RLSBLK accepted " << bad;
    } catch (const InternalError &e) {
      EXPECT_STREQ(e.what(), "RLSBLK");
    }
    h = bad;
    int32_t count = 4, st = -1;
    try {
      setblk(kTypeInt, count, a.work(), a.t, h, st);
      ADD_FAILURE() << "SETBLK accepted " << bad;
    } catch (const InternalError &e) {
      EXPECT_STREQ(e.what(), "SETBLK");
    }
    EXPECT_EQ(std::memcmp(&before, &a.t, sizeof before), 0) << bad;
  }
  EXPECT_EQ(a.resize(live, 20), kBlkDone);
  EXPECT_EQ(checkTable(a.t), "");
}

TEST(BlkmemViews, ViewsFollowTheirBlockWhenItMoves) {
  Arena a(80);
  int32_t h1 = a.get(8), reals = 0, names = 0;
  int32_t count = 4, st = -1;
  setblk(kTypeReal, count, a.work(), a.t, reals, st);
  count = 2 * kNameUnits;
  setblk(kTypeName, count, a.work(), a.t, names, st);
  RealBlock r(a.work(), a.t, reals);
  NameBlock n(a.work(), a.t, names);
  ASSERT_EQ(r.size(), 4);
  ASSERT_EQ(n.size(), 2);
  for (int i = 1; i <= 4; ++i) r.put(i, 0.5 * i + 1e-3);
  n.put(1, "COAL");
  n.put(2, std::string(40, 'X'));
  rlsblk(a.t, h1);
  int32_t big = a.get(50);  // forces compaction: both blocks move down
  ASSERT_NE(big, 0);
  EXPECT_EQ(a.t.compactCount, 1);
  EXPECT_EQ(a.t.start(reals), 1);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(r.get(i), 0.5 * i + 1e-3);
  EXPECT_EQ(n.get(1), "COAL" + std::string(28, ' '));
  EXPECT_EQ(n.get(2), std::string(32, 'X'));
  // Growing keeps the old elements at the start.
  count = 6;
  setblk(kTypeReal, count, a.work(), a.t, reals, st);
  EXPECT_EQ(st, kBlkDone);
  EXPECT_EQ(r.size(), 6);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(r.get(i), 0.5 * i + 1e-3);
}

TEST(BlkmemHelpers, CloneCompareDoubleAndHeapBlocks) {
  Arena a(100);
  int32_t src = a.get(6), dst = 0, st = -1;
  a.fill(src, 9);
  cloneb(a.work(), a.t, src, dst, st);
  EXPECT_EQ(st, 0);
  EXPECT_TRUE(a.holds(dst, 9, 6));
  EXPECT_EQ(compb(a.work(), a.t, src, dst), -1);
  EXPECT_EQ(compb(a.work(), a.t, src, src), -1);
  EXPECT_EQ(compb(a.work(), a.t, 0, 0), 0);
  IntBlock(a.work(), a.t, dst).put(3, -1);
  EXPECT_EQ(compb(a.work(), a.t, src, dst), 0);
  int32_t none = 0;
  cloneb(a.work(), a.t, 0, none, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(none, 0);

  // A clone that cannot be sized fully leaves no orphaned block behind.
  Arena small(20);
  int32_t s = small.get(12), d = 0;
  const int32_t freeNumbers = small.t.freeNumberCount;
  cloneb(small.work(), small.t, s, d, st);
  EXPECT_EQ(st, 1);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(small.t.freeNumberCount, freeNumbers);
  EXPECT_EQ(small.t.freeWords, 8);
  EXPECT_EQ(checkTable(small.t), "");

  struct {
    int32_t in, out;
  } doubles[] = {{1073741820, 2147483640}, {1073741821, 2147483640}, {5, 10}, {0, 0}};
  for (auto c : doubles) {
    int32_t n = c.in;
    idoub(n);
    EXPECT_EQ(n, c.out) << c.in;
  }

  void *mem = nullptr;
  int32_t cnt = 33;
  setblkcm(kTypeReal, cnt, mem, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(cnt, 64);
  PUTDBLH(mem, 64, 2.5);
  double v = 0;
  GETDBLH(mem, 64, v);
  EXPECT_EQ(v, 2.5);
  cnt = 100;
  setblkcm(kTypeReal, cnt, mem, st);
  EXPECT_EQ(cnt, 128);
  GETDBLH(mem, 64, v);
  EXPECT_EQ(v, 2.5);  // contents kept
  rlsblkcm(mem);
  EXPECT_EQ(mem, nullptr);
}

// Random allocate / resize / release runs: after every step the table keeps
// its invariants and every live block still holds its stamped prefix.
TEST(BlkmemRandom, RunsKeepTheInvariantsAndTheContents) {
  for (uint32_t seed : {1u, 7u, 2024u}) {
    qv_srand(seed);
    Arena a(2000);
    std::map<int32_t, int32_t> live;  // handle -> words stamped
    std::vector<int32_t> handles;
    int compactions = 0, partials = 0, nones = 0;
    for (int step = 0; step < 4000; ++step) {
      const int op = qv_rand() % 10;
      if (op < 4 || live.empty()) {
        int32_t st = -1;
        const int32_t w = 1 + qv_rand() % 120;
        int32_t h = a.get(w, &st);
        if (st == kBlkNone || st == kBlkNoNumber) {
          ++nones;
          continue;
        }
        if (st == kBlkPartial) ++partials;
        ASSERT_NE(h, 0);
        a.fill(h, h);
        live[h] = a.t.length(h);
      } else {
        auto it = live.begin();
        std::advance(it, qv_rand() % live.size());
        int32_t h = it->first;
        if (op < 7) {
          const int32_t w = qv_rand() % 160;  // 0 releases
          const int32_t before = a.t.compactCount;
          const int32_t st = a.resize(h, w);
          compactions += a.t.compactCount - before;
          if (w == 0) {
            ASSERT_EQ(h, 0);
            live.erase(it);
            continue;
          }
          if (st == kBlkNone) continue;
          const int32_t kept = std::min(it->second, a.t.length(h));
          ASSERT_TRUE(a.holds(h, h, kept)) << "seed " << seed << " step " << step;
          a.fill(h, h);
          it->second = a.t.length(h);
        } else {
          rlsblk(a.t, h);
          live.erase(it);
        }
      }
      ASSERT_EQ(checkTable(a.t), "") << "seed " << seed << " step " << step;
      if (step % 97 == 0) {
        for (auto &[h, w] : live) ASSERT_TRUE(a.holds(h, h, w)) << "seed " << seed;
      }
    }
    EXPECT_GT(compactions + a.t.compactCount, 0);
    EXPECT_GT(a.t.blocksMoved, 0);
    for (auto &[h, w] : live) EXPECT_TRUE(a.holds(h, h, w));
  }
}

}  // namespace
