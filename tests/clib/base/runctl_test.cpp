// Run-control helpers: integer-to-text in a radix, the float-key comparators,
// the split of a model-file path, the empty-column counters and the
// interrupt flag.
#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <signal.h>

#include "clib/base/model.h"
#include "clib/base/runctl.h"

namespace {

TEST(RunctlIntToText, Table) {
  const struct {
    int32_t value;
    int radix;
    const char* text;
  } cases[] = {
      {0, 10, "0"},
      {7, 10, "7"},
      {-255, 16, "-ff"},
      {255, 16, "ff"},
      {12345, 10, "12345"},
      {std::numeric_limits<int32_t>::max(), 10, "2147483647"},
      {std::numeric_limits<int32_t>::min(), 10, "-2147483648"},
      {std::numeric_limits<int32_t>::min(), 16, "-80000000"},
      {std::numeric_limits<int32_t>::min(), 2, "-10000000000000000000000000000000"},
      {-1, 2, "-1"},
      {5, 2, "101"},
      {31, 32, "v"},
      {32, 32, "10"},
      {-1023, 32, "-vv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.value << " radix " << c.radix);
    // Exactly the 34 bytes the longest text (sign, 32 binary digits, NUL) needs.
    char dest[34];
    std::memset(dest, 'x', sizeof dest);
    EXPECT_EQ(runctl_int_to_text(c.value, dest, c.radix), dest);
    EXPECT_STREQ(dest, c.text);
  }
}

// Records as the branch-and-bound sorts them: an index word, then the key.
struct FloatKeyRecord {
  int32_t index;
  float key;
};
struct DoubleKeyRecord {
  int32_t index;
  int32_t pad;
  double key;
};

TEST(RunctlCompareKeys, AscendingAndNaN) {
  const float nanF = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float a;
    float b;
    int result;
  } floatCases[] = {
      {1.0f, 2.0f, -1}, {2.0f, 1.0f, 1}, {3.5f, 3.5f, 0}, {-0.0f, 0.0f, 0},
      {nanF, 1.0f, 1},  {1.0f, nanF, 1},
  };
  for (const auto& c : floatCases) {
    SCOPED_TRACE(::testing::Message() << c.a << " vs " << c.b);
    FloatKeyRecord a{1, c.a};
    FloatKeyRecord b{2, c.b};
    EXPECT_EQ(runctl_compare_float_keys(&a, &b), c.result);
  }

  const double nanD = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double a;
    double b;
    int result;
  } doubleCases[] = {
      {1.0, 2.0, -1}, {2.0, 1.0, 1}, {3.5, 3.5, 0}, {nanD, 1.0, 0}, {1.0, nanD, 0},
  };
  for (const auto& c : doubleCases) {
    SCOPED_TRACE(::testing::Message() << c.a << " vs " << c.b);
    DoubleKeyRecord a{1, 0, c.a};
    DoubleKeyRecord b{2, 0, c.b};
    EXPECT_EQ(runctl_compare_double_keys(&a, &b), c.result);
  }

  FloatKeyRecord recs[] = {{0, 3.0f}, {1, -1.0f}, {2, 2.5f}, {3, 0.0f}};
  std::qsort(recs, 4, sizeof recs[0], runctl_compare_float_keys);
  EXPECT_EQ(recs[0].index, 1);
  EXPECT_EQ(recs[1].index, 3);
  EXPECT_EQ(recs[2].index, 2);
  EXPECT_EQ(recs[3].index, 0);
}

// Destinations the size of the model's name and source fields, each followed
// by a guard zone that a cut must leave alone.
struct SplitBuffers {
  char folder[MODEL_SOURCE_CAP];
  char guard1[32];
  char file[MODEL_NAME_CAP];
  char guard2[32];
};

bool guards_intact(const SplitBuffers& b) {
  for (char c : b.guard1) {
    if (c != '#') return false;
  }
  for (char c : b.guard2) {
    if (c != '#') return false;
  }
  return true;
}

TEST(RunctlSplitPath, Table) {
  const std::string longFolder = "D:\\" + std::string(396, 'F');  // 399 characters
  const std::string longName = std::string(200, 'N') + ".MPS";
  const std::string longPath = longFolder + "\\" + longName;  // 604 characters
  const std::string longUnix = "/" + std::string(20, 'u') + "/" + std::string(579, 'M');

  const struct {
    std::string path;
    std::string folder;
    std::string file;
  } cases[] = {
      {"C:\\Models\\Blend.MPS", "c:/models", "blend.mps"},
      {"Blend.MPS", "./", "blend.mps"},
      {"/home/Ann/Data/Mix.mps", "/home/ann/data", "mix.mps"},
      {"C:\\A/B\\Coal.mps", "c:/a/b", "coal.mps"},
      // A backslash wins over a later slash.
      {"Dir\\Sub/File.MPS", "dir", "sub/file.mps"},
      {"\\Root.mps", "", "root.mps"},
      {"Models\\", "models", ""},
      {"", "./", ""},
      {"ÄB\\Ç.MPS", "Äb", "Ç.mps"},  // only A to Z are lowered
      // Long paths are split whole, then each part is cut to its buffer.
      {longPath, "d:/" + std::string(MODEL_SOURCE_CAP - 1 - 3, 'f'), std::string(200, 'n') + ".mps"},
      {longUnix, "/" + std::string(20, 'u'), std::string(MODEL_NAME_CAP - 1, 'm')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 40));
    SplitBuffers b;
    std::memset(&b, '#', sizeof b);
    runctl_split_path(c.path.c_str(), b.folder, sizeof b.folder, b.file, sizeof b.file);
    EXPECT_EQ(std::string(b.folder), c.folder);
    EXPECT_EQ(std::string(b.file), c.file);
    EXPECT_TRUE(guards_intact(b));
  }
}

TEST(RunctlSplitPath, CutNeverSplitsACharacter) {
  // "é" is two bytes; a buffer of 5 has room for 4 bytes: "ab" and one "é".
  const std::string path = "x/abéé";
  char folder[8];
  char file[5];
  runctl_split_path(path.c_str(), folder, sizeof folder, file, sizeof file);
  EXPECT_STREQ(file, "abé");

  char tiny[1] = {'#'};
  runctl_split_path("Q:\\Long\\Path.mps", tiny, sizeof tiny, file, sizeof file);
  EXPECT_EQ(tiny[0], '\0');
  EXPECT_STREQ(file, "path");
}

// Seven columns of a small model, each showing one rule of the count:
//   0: no entries, c = 1e-17, integer           -> empty
//   1: no entries, c = 1e-15, continuous        -> not (objective too large)
//   2: two entries, c = 0, integer              -> not (matrix entries)
//   3: no entries, c = 0, integer, nonlinear    -> empty only without nlpColLen
//   4: no entries, c = NaN, binary              -> not (NaN is not small)
//   5: no entries, c = -1e-17, continuous       -> empty
//   6: no entries, c = 0, binary                -> empty
class EmptyColumns : public ::testing::Test {
 protected:
  static constexpr int kCols = 7;
  // Column starts with room to spare, as a model that keeps lengths has them.
  int32_t spacedStart[kCols + 1] = {0, 3, 6, 9, 12, 15, 18, 21};
  int32_t lengths[kCols] = {0, 0, 2, 0, 0, 0, 0};
  int32_t packedStart[kCols + 1] = {0, 0, 0, 2, 2, 2, 2, 2};
  double obj[kCols] = {1e-17, 1e-15, 0.0, 0.0, std::nan(""), -1e-17, 0.0};
  int32_t nlpLen[kCols] = {0, 0, 0, 3, 0, 0, 0};
  char types[kCols + 1] = "ICIIBCB";
  QuorvModel model{};

  void SetUp() override {
    model.numCols = kCols;
    model.objCoef = obj;
  }
};

TEST_F(EmptyColumns, Counts) {
  const struct {
    const char* name;
    bool keepLengths;
    bool nonlinear;
    bool typed;
    int32_t queryState;
    int32_t empty;
    int32_t emptyInt;
  } cases[] = {
      {"lengths", true, false, true, 0, 4, 3},
      {"starts only", false, false, true, 0, 4, 3},
      {"nonlinear column", true, true, true, 0, 3, 2},
      {"no column types", false, true, false, 0, 3, 0},
      {"inside a working model's callback", true, false, true, -1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model.colLen = c.keepLengths ? lengths : nullptr;
    model.colStart = c.keepLengths ? spacedStart : packedStart;
    model.nlpColLen = c.nonlinear ? nlpLen : nullptr;
    model.colTypes = c.typed ? types : nullptr;
    model.queryState = c.queryState;
    EXPECT_EQ(runctl_count_empty_columns(&model), c.empty);
    EXPECT_EQ(runctl_count_empty_int_columns(&model), c.emptyInt);
  }
}

// The interrupt handler is process-wide; the fixture puts back whatever was
// installed before.
class InterruptFlag : public ::testing::Test {
 protected:
  struct sigaction savedInt {};
  struct sigaction savedQuit {};

  void SetUp() override {
    sigaction(SIGINT, nullptr, &savedInt);
    sigaction(SIGQUIT, nullptr, &savedQuit);
  }
  void TearDown() override {
    sigaction(SIGINT, &savedInt, nullptr);
    sigaction(SIGQUIT, &savedQuit, nullptr);
  }
};

TEST_F(InterruptFlag, SetByEitherSignalClearedByInstall) {
  for (int signo : {SIGINT, SIGQUIT}) {
    SCOPED_TRACE(signo);
    runctl_install_interrupt();
    EXPECT_EQ(runctl_interrupt_flag(), 0);
    ASSERT_EQ(std::raise(signo), 0);
    EXPECT_EQ(runctl_interrupt_flag(), 1);
    // The handler stays in place: a second interrupt before the next install
    // must not fall through to the default action and end the process.
    ASSERT_EQ(std::raise(signo), 0);
    EXPECT_EQ(runctl_interrupt_flag(), 1);
    runctl_install_interrupt();
    EXPECT_EQ(runctl_interrupt_flag(), 0);
  }
}

TEST_F(InterruptFlag, HandlerSetsTheFlagDirectly) {
  runctl_install_interrupt();
  runctl_on_interrupt(SIGINT);
  EXPECT_EQ(runctl_interrupt_flag(), 1);
  runctl_install_interrupt();
  EXPECT_EQ(runctl_interrupt_flag(), 0);
}

}  // namespace
