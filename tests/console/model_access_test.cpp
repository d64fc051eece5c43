// The host's access to the model: model text loaded and read back, names of
// the generated model, block addresses and the work-array size. The calls
// are made from inside EVENTLOOP, where the run's work array exists.
#include <cstring>
#include <string>
#include <vector>

#include "consolefixture.h"

namespace {

class ModelAccess : public ConsoleRun {
 protected:
  int32_t load(const std::string &text) { return load(text, static_cast<int32_t>(text.size())); }
  // The count is separate from the text so that a test can pass fewer characters than the string
  // holds; LOADMODEL takes it by address.
  int32_t load(const std::string &text, int32_t count) {
    return LOADMODEL(nullptr, record, text.c_str(), &count);
  }
  // GTLINE into a buffer that starts with prefix; the buffer and the count.
  std::string line(int32_t r, const std::string &prefix = "", int32_t capacity = 64,
                   int32_t *countOut = nullptr) {
    // The '#' filling shows which bytes GTLINE left alone. The '|' put in at the returned count
    // separates the text from the rest: line "CDE" after prefix "xyz" with capacity 8 gives
    // "xyzCDE\r\n|".
    std::string buffer(static_cast<std::size_t>(capacity), '#');
    buffer.replace(0, prefix.size(), prefix);
    int32_t count = static_cast<int32_t>(prefix.size());
    GTLINE(nullptr, record, &r, &count, buffer.data(), &capacity);
    if (countOut != nullptr) *countOut = count;
    return buffer.substr(0, static_cast<std::size_t>(count)) + "|" +
           buffer.substr(static_cast<std::size_t>(count));
  }
  // Runs f inside the run's first EVENTLOOP, then the given lines.
  void inRun(std::function<void()> f, const std::vector<std::string> &lines = {"QUIT"}) {
    // run() leaves atEvent as it is, so a later inRun in the same test replaces this hook. The
    // hook is called before run() returns, which lets it capture the test's locals by reference.
    host.atEvent[1] = std::move(f);
    run(lines);
  }
};

TEST_F(ModelAccess, TheSameTextLoadedAgainReturns1) {
  struct Case {
    std::string first, second;
  };
  // The second text counts as the same whatever ends its lines, and with or without a last line
  // end.
  const Case cases[] = {
      {"AB\r\nCDE", "AB\r\nCDE"},
      {"AB\r\nCDE", "AB\r\nCDE\r\n"},  // one extra line end
      {"AB\r\nCDE\r\n", "AB\r\nCDE"},
      {"AB\nCDE\n", "AB\nCDE\n"},  // line feeds alone
      {"AB\nCDE", "AB\r\nCDE"},
      {"AB\rCDE", "AB\r\nCDE"},
  };
  for (const Case &c : cases) {
    std::vector<int32_t> results;
    inRun([&] {
      results.push_back(load(c.first));
      results.push_back(load(c.second));
      // A different text must give 0 again, so the 1 before it comes from the comparison and not
      // from a model being present already.
      results.push_back(load("other"));
    });
    EXPECT_EQ(results, (std::vector<int32_t>{0, 1, 0})) << c.first << " / " << c.second;
  }
}

TEST_F(ModelAccess, LinesEndAtCarriageReturnsLineFeedsOrBoth) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // A line comes back with "\r\n" whatever ended it in the text. In "\r\r\n" the extra carriage
  // return adds no line, while "\n\n" keeps the empty line between; a tab comes back as a blank.
  const Case cases[] = {
      {"AB\r\nCDE", {"AB", "CDE"}},
      {"AB\nCDE", {"AB", "CDE"}},
      {"AB\r\r\nCDE", {"AB", "CDE"}},
      {"AB\n\nCDE", {"AB", "", "CDE"}},
      {"A\tB", {"A B"}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> got;
    inRun([&] {
      load(c.text);
      // Reads one line past the last, which must come back empty and so proves that no further
      // line was made.
      for (int32_t r = 1; r <= static_cast<int32_t>(c.lines.size()) + 1; ++r) {
        const std::string l = line(r);
        got.push_back(l.substr(0, l.find('|')));
      }
    });
    std::vector<std::string> expected;
    for (const std::string &l : c.lines) expected.push_back(l + "\r\n");
    expected.push_back("");
    EXPECT_EQ(got, expected) << c.text;
  }
}

TEST_F(ModelAccess, TheTextEndsAtTheCountOrANul) {
  std::vector<std::string> got;
  inRun([&] {
    const std::string text("AB\r\nCD\0EF\r\nGH", 13);
    load(text, 13);
    got.push_back(line(2));
    got.push_back(line(3));
    // Seven characters are "AB", the two line end characters and "CDE", so the F is left out.
    load("AB\r\nCDEF", 7);
    got.push_back(line(2));
  });
  EXPECT_EQ(got, (std::vector<std::string>{"CD\r\n|" + std::string(60, '#'),
                                           "|" + std::string(64, '#'),
                                           "CDE\r\n|" + std::string(59, '#')}));
}

TEST_F(ModelAccess, GtlineAppendsOneLineWhereItFits) {
  struct Case {
    int32_t line;
    std::string prefix;
    int32_t capacity;
    std::string expected;
    int32_t count;
  };
  // The line end counts towards the room: "CDE" needs 5 characters, which just fit after "xyz" in
  // 8 but not after "xyzw", where 9 would be needed. Line numbers outside 1 to 2 leave buffer and
  // count unchanged.
  const Case cases[] = {
      {2, "", 8, "CDE\r\n|###", 5},
      {2, "xyz", 8, "xyzCDE\r\n|", 8},
      {1, "xyz", 8, "xyzAB\r\n|#", 7},
      {2, "xyzw", 8, "xyzw|####", 4},  // does not fit: nothing changes
      {0, "", 8, "|########", 0},
      {3, "", 8, "|########", 0},
      {-1, "", 8, "|########", 0},
  };
  for (const Case &c : cases) {
    std::string got;
    int32_t count = -1;
    inRun([&] {
      load("AB\r\nCDE");
      got = line(c.line, c.prefix, c.capacity, &count);
    });
    EXPECT_EQ(got, c.expected) << c.line << " " << c.prefix;
    EXPECT_EQ(count, c.count) << c.line << " " << c.prefix;
  }
}

TEST_F(ModelAccess, ThirtyOneLinesGrowTheIndex) {
  std::string text;
  for (int k = 1; k <= 31; ++k) text += "L" + std::to_string(k) + "\r\n";
  text.resize(text.size() - 2);
  int32_t result = -1;
  std::vector<std::string> got;
  inRun([&] {
    result = load(text);
    for (int32_t r : {1, 30, 31, 32}) got.push_back(line(r));
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(got, (std::vector<std::string>{"L1\r\n|" + std::string(60, '#'),
                                           "L30\r\n|" + std::string(59, '#'),
                                           "L31\r\n|" + std::string(59, '#'),
                                           "|" + std::string(64, '#')}));
}

TEST_F(ModelAccess, ALoadedModelSolvesAndNamesItsRowsAndVariables) {
  // The added row X <= 10 does not bind at X = 3, so the objective stays 9.
  host.atEvent[1] = [&] { load(std::string(kSmallLp) + "\r\n[CAP] X <= 10;"); };
  std::vector<std::string> names;
  // Call 1 hands over GO and call 2 LOOK ALL, so by call 3 the model has been generated and its
  // names can be read. The lines are used up by then, but the hook still runs before the quit.
  host.atEvent[3] = [&] {
    char buffer[40];
    int32_t length = -1;
    auto name = [&](auto fn, int32_t n) {
      std::memset(buffer, '#', sizeof buffer);
      fn(nullptr, record, &n, buffer, &length);
      names.push_back(std::string(buffer, static_cast<std::size_t>(length)));
    };
    name(GTROWN, 1);
    name(GTROWN, 2);
    name(GTROWN, 0);
    name(GTSCLR, 1);
    name(GTSCLR, 2);
    name(GTSCLR, 3);
    name(GTATTR, 1);
  };
  run({"GO", "LOOK ALL"});
  EXPECT_TRUE(host.printed("Objective value:                              9.000000"))
      << host.text();
  // CAP is the last row of the text but answers to number 1, as the rows before it have no names.
  // Numbers without a name give length 0.
  EXPECT_EQ(names, (std::vector<std::string>{"CAP", "", "", "X", "Y", "", ""}));
}

TEST_F(ModelAccess, BlockAddressesOfBlocksInUseOnly) {
  std::vector<intptr_t> got;
  inRun([&] {
    for (int32_t b : {1, 0, -3, 480, 481}) {
      // Starts at a value that is no expected result, so a call that left out unwritten would fail
      // the comparison with the returned address.
      intptr_t out = -1;
      const intptr_t a = GETBLKADDR(nullptr, record, &b, &out);
      EXPECT_EQ(a, out);
      got.push_back(a);
    }
  });
  ASSERT_EQ(got.size(), 5u);
  EXPECT_NE(got[0], 0);
  EXPECT_EQ(got[0] % 4, 0);
  EXPECT_EQ(std::vector<intptr_t>(got.begin() + 1, got.end()),
            (std::vector<intptr_t>{0, 0, 0, 0}));
}

TEST_F(ModelAccess, HeapSizeGivesWordsAndLeavesARunsArrayAlone) {
  int32_t bytes = 1000003;
  // Four bytes make a word and the remainder is dropped: 1000003 / 4 gives 250000.
  EXPECT_EQ(TELVHEAPSZ(record, &bytes), 250000);
  int32_t duringRun = 0;
  // Call 2 comes after the first MEM has run and before the second is handed over, so the two
  // reports stand on either side of the size request.
  host.atEvent[2] = [&] {
    int32_t small = 4000;
    duringRun = TELVHEAPSZ(record, &small);
  };
  run({"MEM", "MEM"});
  EXPECT_EQ(duringRun, 1000);
  // Both reports show the same work array.
  const std::string all = host.text();
  const std::size_t first = all.find("Total generator memory");
  // If the first search fails, first + 1 wraps to 0 and this search fails as well, so the one
  // ASSERT covers both.
  const std::size_t second = all.find("Total generator memory", first + 1);
  ASSERT_NE(second, std::string::npos) << all;
  EXPECT_EQ(all.substr(first, all.find('\n', first) - first),
            all.substr(second, all.find('\n', second) - second));
}

// INIT has prepared the record, but TELVAR is not running: LOADMODEL must answer with a nonzero
// result, and GTLINE must leave the count at 0.
TEST_F(ModelAccess, OutsideARunThereIsNoModelToLoad) {
  int32_t count = 2;
  EXPECT_NE(LOADMODEL(nullptr, record, "AB", &count), 0);
  int32_t r = 1, k = 0, capacity = 8;
  char buffer[8] = {};
  GTLINE(nullptr, record, &r, &k, buffer, &capacity);
  EXPECT_EQ(k, 0);
}

}  // namespace
