// Sets and their members: allocation of derived sets with conditions,
// density and the sorted index, the allocation stack, membership, ranges,
// name normalisation and the stratified random table.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/memory/blkgrow.h"
#include "engine/data/sets.h"
#include "engine/analyze/xecute.h"
#include "engine_fixture.h"

namespace {

using namespace enginetest;
using namespace telvar;

// A set as the tests declare it: its parents (empty for a primitive set),
// its member count when given, its attributes and its condition code.
struct SetDecl {
  // Parents are set numbers counted from 1 and must be declared earlier in the list, because
  // declare reads the components already worked out for them.
  std::vector<int32_t> parents;
  // For a derived set this goes into the member count word as it stands, which lets a test plant a
  // value there before the set is built.
  int32_t members = 0;
  int32_t attributes = 0;
  std::vector<int32_t> condition;
};

class Sets : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The store is 2097152 words. Both the pointer and totalWords are set before INTMEM, which
    // starts the block store on them.
    work_.assign(1 << 21, 0);
    ctx().work = work_.data();
    ctx().blocks.totalWords = static_cast<int32_t>(work_.size());
    INTMEM(ctx());
  }
  void TearDown() override {
    // The words belong to work_, so the context lets go of them before the base class tears down.
    ctx().work = nullptr;
    EngineTest::TearDown();
  }
  // Returns the handle of a new block holding v, with v[0] at position 1. An empty list still gets
  // a block of one word, so the handle can be used like the others.
  int32_t ints(const std::vector<int32_t> &v) {
    int32_t h = 0, n = std::max<int32_t>(1, static_cast<int32_t>(v.size())), st = 0;
    setblk(kTypeInt, n, ctx().work, ctx().blocks, h, st);
    for (std::size_t i = 0; i < v.size(); ++i)
      IntBlock(ctx().work, ctx().blocks, h).put(static_cast<int32_t>(i) + 1, v[i]);
    return h;
  }
  // The block is looked up from its handle on each call, so a read stays right after a later
  // allocation has moved the block.
  int32_t get(int32_t handle, int32_t i) { return IntBlock(ctx().work, ctx().blocks, handle).get(i); }
  // Lays out the set records of the declared sets.
  void declare(const std::vector<SetDecl> &sets) {
    ModelStore &m = ctx().model;
    const int32_t n = static_cast<int32_t>(sets.size());
    m.setCount = n;
    // Each list goes with a start array of n + 1 entries, counted from 1, in which set s owns the
    // entries from start(s) up to start(s + 1) - 1. For P and Q(P, P) the parent starts are 1, 1,
    // 3 and the parent list is 1, 1.
    std::vector<int32_t> compStart, compList, parentStart, parentList, attrStart, condStart, cond;
    std::vector<int32_t> dims(static_cast<std::size_t>(n) + 1, 0);
    std::vector<std::vector<int32_t>> comps(static_cast<std::size_t>(n) + 1);
    int32_t attrs = 1;
    for (int32_t s = 1; s <= n; ++s) {
      const SetDecl &d = sets[static_cast<std::size_t>(s - 1)];
      compStart.push_back(static_cast<int32_t>(compList.size()) + 1);
      parentStart.push_back(static_cast<int32_t>(parentList.size()) + 1);
      attrStart.push_back(attrs);
      attrs += d.attributes;
      condStart.push_back(static_cast<int32_t>(cond.size()) + 1);
      cond.insert(cond.end(), d.condition.begin(), d.condition.end());
      for (int32_t p : d.parents) {
        parentList.push_back(p);
        // A primitive set has no components of its own and stands for itself; a derived parent is
        // replaced by its components. With set 2 as (1, 1), a set whose one parent is 2 gets the
        // components 1, 1 and so has dimension 2.
        if (comps[static_cast<std::size_t>(p)].empty()) comps[static_cast<std::size_t>(s)].push_back(p);
        else
          comps[static_cast<std::size_t>(s)].insert(comps[static_cast<std::size_t>(s)].end(),
                                                    comps[static_cast<std::size_t>(p)].begin(),
                                                    comps[static_cast<std::size_t>(p)].end());
      }
      compList.insert(compList.end(), comps[static_cast<std::size_t>(s)].begin(),
                      comps[static_cast<std::size_t>(s)].end());
    }
    // The closing entries give the last set an end, which tuples() also needs when it reads entry
    // s + 1.
    compStart.push_back(static_cast<int32_t>(compList.size()) + 1);
    parentStart.push_back(static_cast<int32_t>(parentList.size()) + 1);
    attrStart.push_back(attrs);
    condStart.push_back(static_cast<int32_t>(cond.size()) + 1);
    m.setCompStart = ints(compStart);
    m.setCompList = ints(compList);
    m.setParentStart = ints(parentStart);
    m.setParentList = ints(parentList);
    m.setAttrStart = ints(attrStart);
    m.setCondStart = ints(condStart);
    m.setCondCode = ints(cond);
    std::vector<int32_t> count, start;
    int32_t names = 0;
    for (const SetDecl &d : sets) {
      count.push_back(d.members);
      // Member names of the primitive sets are numbered in one run: sets of 3 and 2 members start
      // at 1 and 4. A derived or empty set starts at 0.
      start.push_back(d.parents.empty() && d.members > 0 ? names + 1 : 0);
      if (d.parents.empty()) names += d.members;
    }
    m.setMemberCount = ints(count);
    m.setMemberStart = ints(start);
    // -1 stands for a set without a sort index. The tests read it as dense and a positive handle
    // as sparse.
    m.setSortIndex = ints(std::vector<int32_t>(static_cast<std::size_t>(n), -1));
    m.setAllocated = ints(std::vector<int32_t>(static_cast<std::size_t>(n), 0));
    m.setFirstVar = ints(std::vector<int32_t>(static_cast<std::size_t>(n), 0));
    int32_t st = 0;
    SETVARBLOCKS(ctx(), 16, st);
    // A fatal assertion in a helper leaves only the helper, so the test itself goes on after a
    // failure here.
    ASSERT_EQ(st, 0);
    m.varCapacity = 16;
  }
  // The tuples of a derived set in member order.
  std::vector<std::vector<int32_t>> tuples(int32_t s) {
    const ModelStore &m = ctx().model;
    // The dimension is the number of primitive components, and the tuples lie end to end, d words
    // each. In a set of dimension 2 that starts at 1, the second member is in words 3 and 4.
    const int32_t d = get(m.setCompStart, s + 1) - get(m.setCompStart, s);
    std::vector<std::vector<int32_t>> out;
    for (int32_t k = 0; k < get(m.setMemberCount, s); ++k) {
      std::vector<int32_t> t;
      for (int32_t j = 0; j < d; ++j) t.push_back(get(m.tupleList, get(m.setMemberStart, s) + k * d + j));
      out.push_back(t);
    }
    return out;
  }
  // Postfix code: both indices are pushed and the operator then compares them, so kCodeCmplt asks
  // for &1 less than &2.
  static std::vector<int32_t> cmp(int32_t op) {
    return {kCodePushAtx, 1, kCodePushAtx, 2, op};
  }
  // ctx().work points into this vector, so it must not be resized once SetUp has run.
  std::vector<int32_t> work_;
};

TEST_F(Sets, DerivedSetWithConditionBecomesSparseWithAnIndex) {
  // P /A, B, C/; Q(P, P) | &1 #LT# &2.
  declare({{{}, 3}, {{1, 1}, 0, 0, cmp(kCodeCmplt)}});
  int32_t status = -1;
  // Only set 2 is asked for. Its parent is allocated on the way, which the last two checks
  // confirm.
  ALLOCSET(ctx().work, ctx(), 2, status);
  EXPECT_EQ(status, 0);
  // Three of the nine pairs pass the condition, so the set cannot be stored dense.
  EXPECT_EQ(tuples(2), (std::vector<std::vector<int32_t>>{{1, 2}, {1, 3}, {2, 3}}));
  const int32_t index = get(ctx().model.setSortIndex, 2);
  ASSERT_GT(index, 0);
  // The tuples were produced in ascending order, so the index entries checked here name their own
  // positions.
  EXPECT_EQ(get(index, 1), 1);
  EXPECT_EQ(get(index, 3), 3);
  EXPECT_EQ(get(ctx().model.setAllocated, 1), 1);
  EXPECT_EQ(get(ctx().model.setAllocated, 2), 1);
}

TEST_F(Sets, ShosetListsTheTables) {
  declare({{{}, 3}, {{1, 1}, 0, 0, cmp(kCodeCmplt)}});
  ModelStore &m = ctx().model;
  // The block is sized in name units, kNameUnits for each name, while put counts whole names.
  auto names = [&](const std::vector<std::string> &v) {
    int32_t h = 0, n = static_cast<int32_t>(v.size()) * kNameUnits, st = 0;
    setblk(kTypeName, n, ctx().work, ctx().blocks, h, st);
    for (std::size_t i = 0; i < v.size(); ++i)
      NameBlock(ctx().work, ctx().blocks, h).put(static_cast<int32_t>(i) + 1, v[i]);
    return h;
  };
  m.setName = names({"P", "Q"});
  m.memberNames = names({"A", "B", "C"});
  int32_t status = 0;
  ALLOCSET(ctx().work, ctx(), 2, status);
  const std::string log = testPath("shoset.log");
  DVRTOUT(record(), log.c_str(), &status);
  SHOSET(ctx(), ctx().currentOutput);
  // Output is switched back before the log is read, so that the file is finished by then.
  RVRTOUT(record());
  const auto lines = splitLines(readFile(log));
  EXPECT_TRUE(hasLine(lines, "    SETS=     2 ATTRIBUTES=     0 VARS =       0"));
  EXPECT_TRUE(hasLine(lines, "       1)   P              1           1         3         1         0"));
  // The row after the last set shows the closing start entries: components would go on at 3, after
  // the two of Q.
  EXPECT_TRUE(hasLine(lines, "       3)   ---            3           1"));
  const int d = findLine(lines, "    DERIVED SET ELEMENT LIST (NDRVEL)");
  ASSERT_GE(d, 0);
  // Six words for three tuples of dimension 2: (1, 2), (1, 3) and (2, 3).
  const std::vector<std::string> want = {"       1)       1", "       2)       2", "       3)       1",
                                         "       4)       3", "       5)       2", "       6)       3"};
  for (std::size_t k = 0; k < want.size(); ++k)
    EXPECT_EQ(lines[static_cast<std::size_t>(d) + 2 + k], want[k]);
  const int p = findLine(lines, "    P");
  ASSERT_GE(p, 0);
  EXPECT_EQ(lines[static_cast<std::size_t>(p) + 1], "               A");
  EXPECT_EQ(lines[static_cast<std::size_t>(p) + 3], "               C");
}

TEST_F(Sets, DenseStaysDenseAndEmptyParentGivesNoMembers) {
  // Set 1 has two members and set 2 none. Set 3 keeps three of four pairs and has two attributes,
  // set 4 crosses set 1 with the empty set, and set 5 takes all four pairs without a condition.
  declare({{{}, 2}, {{}, 0}, {{1, 1}, 0, 2, cmp(kCodeCmple)}, {{1, 2}}, {{1, 1}, 0, 0, {}}});
  // Every tuple of 3 passes &1 <= &2 except (2, 1): sparse.
  int32_t status = -1;
  ALLOCSET(ctx().work, ctx(), 5, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(get(ctx().model.setSortIndex, 5), -1);
  EXPECT_EQ(tuples(5).size(), 4u);
  ALLOCSET(ctx().work, ctx(), 4, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(get(ctx().model.setMemberCount, 4), 0);
  // A set without members still counts as allocated; the count alone does not tell an empty set
  // from one not yet built.
  EXPECT_EQ(get(ctx().model.setAllocated, 4), 1);
  ALLOCSET(ctx().work, ctx(), 3, status);
  EXPECT_GT(get(ctx().model.setSortIndex, 3), 0);
  // Attribute variables: 3 members x 2 attributes at the top.
  const ModelStore &m = ctx().model;
  EXPECT_EQ(m.topVarCount, 6);
  // Attribute variables are taken from the top of the variable store: with a capacity of 16, six
  // of them begin at 16 - 6 + 1 = 11.
  EXPECT_EQ(get(m.setFirstVar, 3), m.varCapacity - 6 + 1);
}

TEST_F(Sets, ConditionNeedingAnotherSetRestarts) {
  // 2(1, 1) | &1 = &2 (the diagonal); 3(1) | @IN(2, &1, &1): 3 is built
  // after 2 although 2 is no parent of it.
  declare({{{}, 3},
           {{1, 1}, 0, 0, cmp(kCodeCmpeq)},
           {{1}, 0, 0, {kCodePushAtx, 1, kCodePushAtx, 1, kCodeIn, 2}}});
  int32_t status = -1;
  ALLOCSET(ctx().work, ctx(), 3, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(get(ctx().model.setAllocated, 2), 1);
  EXPECT_EQ(tuples(2).size(), 3u);
  // Each pair (i, i) lies on the diagonal, so all three members pass, provided set 2 was complete
  // when the condition ran.
  EXPECT_EQ(tuples(3), (std::vector<std::vector<int32_t>>{{1}, {2}, {3}}));
}

TEST_F(Sets, LoopOverASetNotBuiltYetBuildsThatSetFirst) {
  // 2(1, 1) | &1 = &2; 3(1) | @SUM(2: &1) > 0, as its code runs it. Set 2's
  // member count is an unset word until it is built: the loop must not run
  // over it but have set 2 built first, as @IN does.
  const std::vector<int32_t> sumOverSet2 = {
      kCodePushz, 1,                 // 1: the sum
      kCodeSetup, 2,                 // 3
      kCodeGetnext, 6,               // 5: past the last member to 12
      kCodePushAtx, 1, kCodeAdd,     // 7
      kCodeGoto, -6,                 // 10: back to 5
      kCodePopset};                  // 12
  // Two contents for the unset count. With 0 a loop run too early would add up nothing and reject
  // all members; the other pattern is a negative number as an int32_t.
  for (const int32_t unset : {0, static_cast<int32_t>(0xBEBEBEBEu)}) {
    SCOPED_TRACE(unset);
    declare({{{}, 3}, {{1, 1}, unset, 0, cmp(kCodeCmpeq)}, {{1}, 0, 0, sumOverSet2}});
    int32_t status = -1;
    ALLOCSET(ctx().work, ctx(), 3, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(get(ctx().model.setAllocated, 2), 1);
    EXPECT_EQ(tuples(2).size(), 3u);
    EXPECT_EQ(tuples(3), (std::vector<std::vector<int32_t>>{{1}, {2}, {3}}));
    // Starts the block store afresh, so the second round does not build on blocks of the first.
    INTMEM(ctx());
  }
}

TEST_F(Sets, ConditionLoopingOverItsOwnSetFailsAsAnInDoes) {
  // 2(1) | @SUM(2: &1) > 0: the set is needed to build itself.
  const std::vector<int32_t> sumOverItself = {kCodePushz, 1, kCodeSetup, 2, kCodeGetnext, 6,
                                              kCodePushAtx, 1, kCodeAdd, kCodeGoto, -6,
                                              kCodePopset};
  declare({{{}, 3}, {{1}, 0, 0, sumOverItself}});
  int32_t status = -1;
  ALLOCSET(ctx().work, ctx(), 2, status);
  EXPECT_EQ(status, 1);
  // back() on an empty vector is undefined, so the test stops here if no error came.
  ASSERT_FALSE(fakeHost().errors.empty());
  EXPECT_EQ(fakeHost().errors.back().number, 178);
  // A failed build must leave the set marked as not allocated, or later code would take its tables
  // as ready.
  EXPECT_EQ(get(ctx().model.setAllocated, 2), 0);
}

TEST_F(Sets, ChainOfConditionsOverflowsTheStack) {
  // Set k + 1 needs set k + 2 in its condition: 300 in a row.
  std::vector<SetDecl> sets = {{{}, 2}};
  for (int32_t k = 2; k <= 301; ++k) {
    SetDecl d{{1}};
    // Sets 2 to 300 each ask for the next one; set 301 has no condition and would end the chain.
    // Nothing here is circular, so the failure comes from depth alone, though it has the same
    // error number as a set that needs itself.
    if (k < 301) d.condition = {kCodePushAtx, 1, kCodeIn, k + 1};
    sets.push_back(d);
  }
  declare(sets);
  int32_t status = -1;
  ALLOCSET(ctx().work, ctx(), 2, status);
  EXPECT_EQ(status, 1);
  ASSERT_FALSE(fakeHost().errors.empty());
  EXPECT_EQ(fakeHost().errors.back().number, 178);
}

TEST_F(Sets, ValidMemberThroughSparseParents) {
  // Set 3 has set 2 as its one parent, so a pair belongs to it only if the sparse set 2 holds that
  // pair.
  declare({{{}, 3}, {{1, 1}, 0, 0, cmp(kCodeCmplt)}, {{2}, 0, 0, {}}});
  int32_t status = 0;
  // Set 3 is left unallocated: VALIDMEMBER answers from its parent, set 2.
  ALLOCSET(ctx().work, ctx(), 2, status);
  ModelStore &m = ctx().model;
  // Probe tuples appended after the set's own.
  const int32_t q = m.tupleCount + 1;
  int32_t cap = m.tupleCount + 8, st = 0;
  // Passing an existing handle enlarges that block. The tuples already in it must survive, because
  // the probes are checked against them.
  setblk(kTypeInt, cap, ctx().work, ctx().blocks, m.tupleList, st);
  auto probe = [&](int32_t a, int32_t b) {
    IntBlock(ctx().work, ctx().blocks, m.tupleList).put(q, a);
    IntBlock(ctx().work, ctx().blocks, m.tupleList).put(q + 1, b);
    return VALIDMEMBER(ctx().work, ctx(), 3, q);
  };
  EXPECT_TRUE(probe(1, 2));
  EXPECT_TRUE(probe(2, 3));
  EXPECT_TRUE(probe(1, 3));
  // (2, 1) and (3, 3) fail &1 less than &2, and 0 lies below the first member.
  EXPECT_FALSE(probe(2, 1));
  EXPECT_FALSE(probe(3, 3));
  EXPECT_FALSE(probe(0, 1));
}

TEST(SetRanges, Members) {
  // Day and month names run past the end of the week or year, and a month with a year carries into
  // the next year. A numbered range may run downwards, and leading zeros are dropped, so TANK01
  // gives TANK1.
  struct Case { const char *first, *last; std::vector<std::string> want; } cases[] = {
      {"1", "5", {"1", "2", "3", "4", "5"}},
      {"FRI", "MON", {"FRI", "SAT", "SUN", "MON"}},
      {"nov", "feb", {"NOV", "DEC", "JAN", "FEB"}},
      {"DEC2001", "FEB2002", {"DEC2001", "JAN2002", "FEB2002"}},
      {"X5", "X3", {"X5", "X4", "X3"}},
      {"TANK01", "TANK03", {"TANK1", "TANK2", "TANK3"}},
      {"TANK1", "TANK8", {"TANK1", "TANK2", "TANK3", "TANK4", "TANK5", "TANK6", "TANK7", "TANK8"}},
      {"SUN", "SUN", {"SUN"}},
      {"ABC", "ABC", {"ABC"}},
  };
  for (const Case &c : cases) {
    // RANGESIZE must come first: it gives the bytes the names need, terminators included, and
    // RANGEMEMBERS is handed no limit of its own.
    const int32_t bytes = RANGESIZE(c.first, c.last);
    ASSERT_GT(bytes, 0) << c.first;
    std::vector<char> out(static_cast<std::size_t>(bytes));
    const int32_t n = RANGEMEMBERS(c.first, c.last, out.data());
    std::vector<std::string> got;
    // The names are stored one after another, each ended by a NUL, so the next one begins strlen +
    // 1 bytes further on.
    for (const char *p = out.data(); got.size() < static_cast<std::size_t>(n); p += std::strlen(p) + 1)
      got.emplace_back(p);
    EXPECT_EQ(got, c.want) << c.first << ".." << c.last;
  }
  // -1 marks a pair that forms no range: different stems, no number to count, or a number too
  // large.
  EXPECT_EQ(RANGESIZE("A1", "B3"), -1);
  EXPECT_EQ(RANGESIZE("ABC", "ABD"), -1);
  EXPECT_EQ(RANGESIZE("X1", "X999999999999"), -1);
  EXPECT_EQ(RANGESIZE("X0", "X999999999"), -1);  // too many bytes to store
}

TEST(SetNames, Fixaname2) {
  char a[16] = " 12ab-c        ";
  int32_t n = 7;
  bool unchanged = true;
  // Letters are raised and the hyphen becomes an underscore. The length is passed by reference,
  // since the result may be longer or shorter than the input.
  FIXANAME2(a, n, 8, true, unchanged);
  EXPECT_EQ(std::string(a, static_cast<std::size_t>(n)), "_12AB_C");
  EXPECT_EQ(n, 7);
  EXPECT_FALSE(unchanged);
  char b[16] = "12345678";
  n = 8;
  // A name may not begin with a digit. The underscore put in front pushes the eighth character
  // past the limit of 8, and the final 8 is lost.
  FIXANAME2(b, n, 8, true, unchanged);
  EXPECT_EQ(std::string(b, static_cast<std::size_t>(n)), "_1234567");
  char c[16] = "ok_1";
  n = 4;
  FIXANAME2(c, n, 8, true, unchanged);
  // Raising the case does not count as a change: ok_1 becomes OK_1 and the flag is still true.
  EXPECT_TRUE(unchanged);
  EXPECT_EQ(std::string(c, 4), "OK_1");
}

TEST(SetRandom, UniformSeedsAndStratifiedTable) {
  int32_t seed = 1;
  QRANDUNIFORM(seed);
  EXPECT_EQ(seed, 742938285);
  int32_t zero = 0;
  // A seed of 0 yields 0.0 and stays 0, so a caller that starts from it gets no random sequence.
  EXPECT_EQ(QRANDUNIFORM(zero), 0.0);
  EXPECT_EQ(zero, 0);

  // The grid uses all rows: 3 x 3 for 9 and 5 x 2 for 10, which leaves one row in each cell.
  struct Shape { int32_t m, k1, k2; } shapes[] = {{9, 3, 3}, {10, 5, 2}};
  for (const Shape &s : shapes) {
    std::vector<double> table(static_cast<std::size_t>(2 * s.m));
    std::vector<int32_t> grid(2);
    std::vector<double> strata(static_cast<std::size_t>(s.m));
    int32_t sd = 12345;
    QRANDTABLE(s.m, 2, table.data(), sd, grid.data(), strata.data());
    EXPECT_EQ(grid[0], s.k1) << s.m;
    EXPECT_EQ(grid[1], s.k2) << s.m;
    // Each column holds one value in each of the m strata of [0, 1).
    for (int32_t j = 0; j < 2; ++j) {
      std::set<int32_t> strataSeen;
      // Multiplying by m and cutting off the fraction gives the stratum, so 0.35 with m = 9 falls
      // in stratum 3. The set reaches m entries only if no stratum is hit twice.
      for (int32_t r = 0; r < s.m; ++r)
        strataSeen.insert(static_cast<int32_t>(table[static_cast<std::size_t>(r * 2 + j)] * s.m));
      EXPECT_EQ(strataSeen.size(), static_cast<std::size_t>(s.m)) << s.m;
    }
    // Every cell of the k1 x k2 grid holds the same number of rows.
    std::vector<int32_t> cells(static_cast<std::size_t>(s.k1 * s.k2), 0);
    for (int32_t r = 0; r < s.m; ++r) {
      const int32_t a = static_cast<int32_t>(table[static_cast<std::size_t>(r * 2)] * s.k1);
      const int32_t b = static_cast<int32_t>(table[static_cast<std::size_t>(r * 2 + 1)] * s.k2);
      // Cells are numbered along the second factor first: in the 5 x 2 grid the row (0.5, 0.7)
      // gives a = 2 and b = 1, which is cell 5.
      ++cells[static_cast<std::size_t>(a * s.k2 + b)];
    }
    for (int32_t c : cells) EXPECT_EQ(c, s.m / (s.k1 * s.k2)) << s.m;
  }
}

}  // namespace

#include "engine/data/linkargs.h"

namespace {

using namespace telvar;

TEST_F(Sets, LinkArgumentLists) {
  // Texts: an empty text is a lone NUL.
  int32_t block = 0, used = 0, cap = 0, r = -1;
  STORELT(ctx().work, ctx(), block, used, cap, "abc", 3, r);
  EXPECT_EQ(r, 0);
  STORELT(ctx().work, ctx(), block, used, cap, "", 0, r);
  // Four bytes for abc with its NUL and one for the empty text. Positions count from 1, so the
  // empty text is the one at 5.
  EXPECT_EQ(used, 5);
  EXPECT_EQ(cap, 256);
  char out[64];
  int32_t len = -1;
  STRFRMHP(ctx().work, ctx(), block, 1, out, len);
  EXPECT_EQ(std::string(out), "abc");
  STRFRMHP(ctx().work, ctx(), block, 5, out, len);
  EXPECT_EQ(len, 0);
  // A negative length is refused with status 1.
  STORELT(ctx().work, ctx(), block, used, cap, "x", -1, r);
  EXPECT_EQ(r, 1);
  char names[64];
  std::memset(names, ' ', 64);
  // Names here are fixed fields of 32 characters padded with blanks, so byte 32 begins the second
  // name. The first is all blanks and has length 0.
  names[32] = 'Z';
  GETNAM(names, 1, out, len);
  EXPECT_EQ(len, 0);
  GETNAM(names, 2, out, len);
  EXPECT_EQ(len, 1);

  // A derived set of dimension 3 between two attributes: five entries.
  declare({{{}, 2}, {{}, 2}, {{1, 2, 1}}});
  LinkObjectList in, expanded;
  in.objectCount = 3;
  in.objectNumber = ints({7, 3, 8});
  in.objectCode = ints({kLinkAttribute, kLinkSet, kLinkAttribute});
  in.ownerSet = ints({7, 3, 8});
  in.setClass = ints({0, 5, 0});
  // The set object gives way to its components 1, 2, 1, each with set 3 as owner, while the two
  // attributes pass through: 1 + 3 + 1 = 5 entries.
  EXPANDARGLIST(ctx().work, ctx(), in, expanded, r);
  EXPECT_EQ(r, 0);
  ASSERT_EQ(expanded.objectCount, 5);
  const int32_t wantNumber[] = {7, 1, 2, 1, 8};
  const int32_t wantOwner[] = {7, 3, 3, 3, 8};
  for (int32_t i = 1; i <= 5; ++i) {
    EXPECT_EQ(get(expanded.objectNumber, i), wantNumber[i - 1]);
    EXPECT_EQ(get(expanded.ownerSet, i), wantOwner[i - 1]);
  }

  // Transposition: each column's entries become consecutive.
  int32_t values = 0, n = 6, st = 0;
  setblk(kTypeReal, n, ctx().work, ctx().blocks, values, st);
  for (int32_t k = 1; k <= 6; ++k) RealBlock(ctx().work, ctx().blocks, values).put(k, k);
  // The block holds two rows of three, 1 2 3 and 4 5 6. Reading it by columns gives 1 4, 2 5, 3 6.
  TRANSPOSE(ctx().work, ctx(), values, 2, 3, r);
  const double want[] = {1, 4, 2, 5, 3, 6};
  for (int32_t k = 1; k <= 6; ++k) EXPECT_EQ(RealBlock(ctx().work, ctx().blocks, values).get(k), want[k - 1]);
  // A single row reads the same by columns, so the block must keep its handle.
  const int32_t same = values;
  TRANSPOSE(ctx().work, ctx(), values, 1, 6, r);
  EXPECT_EQ(values, same);
  int32_t text = 0;
  n = 6 * kNameUnits;
  setblk(kTypeName, n, ctx().work, ctx().blocks, text, st);
  for (int32_t k = 1; k <= 6; ++k)
    NameBlock(ctx().work, ctx().blocks, text).put(k, std::string(1, static_cast<char>('A' + k - 1)));
  // The same exchange on names: the rows ABC and DEF become AD, BE, CF.
  TXTPOSE(ctx().work, ctx(), text, 2, 3, r);
  std::string order;
  for (int32_t k = 1; k <= 6; ++k) order += NameBlock(ctx().work, ctx().blocks, text).view(k)[0];
  EXPECT_EQ(order, "ADBECF");
}

}  // namespace

namespace {

using namespace telvar;

TEST_F(Sets, PackSetMembersDropsBlankNames) {
  int32_t block = 0, units = 5 * kNameUnits, st = 0;
  setblk(kTypeName, units, ctx().work, ctx().blocks, block, st);
  const char *names[] = {"A", "", "B", " ", "C"};
  for (int32_t k = 1; k <= 5; ++k) NameBlock(ctx().work, ctx().blocks, block).put(k, names[k - 1]);
  int32_t count = 5;
  // Both the empty name and the single blank are dropped. The rest move up in order, so C goes
  // from position 5 to 3, and count is passed by reference to return the new number.
  PACKSETMEMBERS(ctx().work, ctx(), block, 5, count, st);
  EXPECT_EQ(st, 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(NameBlock(ctx().work, ctx().blocks, block).view(3)[0], 'C');
}

}  // namespace
