// The one-call runners TVCSCRIPT and TVVBSCRIPT on the real engine, the
// process-wide solver callback they install, and the earlier progress codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "embed_files.h"
// The process-wide callback and the earlier progress query, asked for by name.
#define TELVD10_EARLIER_INTERFACE
#include "include/telvd10.h"

namespace {

using embedtest::kM1;
using embedtest::readText;
using embedtest::testFile;

// The model M1 in the test's own file, the script that runs it, and a log
// name that does not exist yet.
struct M1Run : ::testing::Test {
  std::string model, script, log;
  void SetUp() override {
    model = testFile("m1.tlv");
    std::ofstream(model) << kM1;
    script = "TAKE " + model + "\nGO\nQUIT\n";
    log = testFile("log");
    std::remove(log.c_str());
  }
  bool logExists() const { return std::ifstream(log).good(); }
};

// Counts the turns of the process-wide callback; cleared again at the end.
struct Turns {
  int calls = 0;
  std::vector<std::string> mismatches;  // earlier codes that read otherwise
};

int countTurn(TlvEnv *, int, void *data) {
  ++static_cast<Turns *>(data)->calls;
  return 0;
}

struct ProcessCallback {
  explicit ProcessCallback(TlvSolverCallback fn, Turns &turns) { QVsetCallback(nullptr, fn, &turns); }
  ~ProcessCallback() { QVsetCallback(nullptr, nullptr, nullptr); }
};

using Runner = M1Run;

TEST_F(Runner, TvcscriptModesDecideLogPointersAndEnvironment) {
  struct Case {
    const char *name;
    int mode;
    int status;
    bool logWritten;
    std::vector<double> pointers;
    bool scriptRuns;
  } cases[] = {
      {"mode 0", 0, 1, false, {-1, -1, -1}, false},
      {"mode 5", 5, 1, false, {-1, -1, -1}, false},
      {"mode 1 ignores the log", 1, 0, false, {-1, -1, -1}, true},
      {"mode 2 logs", 2, 0, true, {-1, -1, -1}, true},
      {"mode 3 ignores the pointers", 3, 0, true, {-1, -1, -1}, true},
      {"mode 4 registers the pointers", 4, 0, true, {3, 1, 9}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(log.c_str());
    std::vector<double> values(3, -1.0);
    double *list[] = {&values[0], &values[1], &values[2], nullptr};
    TlvScriptRequest request = {script.c_str(), log.c_str(), nullptr, list};
    Turns turns;
    ProcessCallback callback(countTurn, turns);
    int mode = c.mode, status = -1;
    TVCSCRIPT(&request, &mode, &status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(logExists(), c.logWritten);
    EXPECT_EQ(values, c.pointers);
    // The process-wide callback gets its turns only where an environment ran
    // the script.
    EXPECT_EQ(turns.calls > 0, c.scriptRuns);
  }
  if (logExists()) {
    EXPECT_NE(readText(log).find("Global optimal solution found."), std::string::npos);
  }
}

TEST_F(Runner, MissingScriptOrModeAnswersOne) {
  int mode = 1, status = -1;
  TlvScriptRequest request = {nullptr, nullptr, nullptr, nullptr};
  TVCSCRIPT(&request, &mode, &status);
  EXPECT_EQ(status, 1);
  status = -1;
  TVCSCRIPT(nullptr, &mode, &status);
  EXPECT_EQ(status, 1);
  status = -1;
  request.script = "QUIT\n";
  TVCSCRIPT(&request, nullptr, &status);
  EXPECT_EQ(status, 1);
  status = -1;
  TVVBSCRIPT(nullptr, nullptr, nullptr, nullptr, nullptr, &status);
  EXPECT_EQ(status, 1);
}

TEST_F(Runner, UnopenableLogStopsBothRunnersBeforeTheScript) {
  const char *bad = "/nonexistent-folder/run.log";
  std::vector<double> values(3, -1.0);
  double *list[] = {&values[0], &values[1], &values[2], nullptr};
  TlvScriptRequest request = {script.c_str(), bad, nullptr, list};
  int mode = 4, status = -1;
  TVCSCRIPT(&request, &mode, &status);
  EXPECT_EQ(status, 3);
  int count = 3, positions[] = {1, 2, 3};
  status = -1;
  TVVBSCRIPT(script.c_str(), bad, &count, values.data(), positions, &status);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(values, (std::vector<double>{-1, -1, -1}));
}

TEST_F(Runner, TvvbscriptRegistersPositionsOfOneArray) {
  struct Case {
    const char *name;
    std::vector<int> positions;  // empty: a NULL positions array
    int count;
    bool withArray;
    int status;
    std::vector<double> values;
  } cases[] = {
      {"positions 1, 4, 7", {1, 4, 7}, 3, true, 0, {3, -1, -1, 1, -1, -1, 9, -1}},
      {"first position 0 registers nothing", {0, 4, 7}, 3, true, 0, {-1, -1, -1, -1, -1, -1, -1, -1}},
      {"a later position 0", {1, 0, 7}, 3, true, 1, {-1, -1, -1, -1, -1, -1, -1, -1}},
      {"a later negative position", {1, 4, -2}, 3, true, 1, {-1, -1, -1, -1, -1, -1, -1, -1}},
      {"a first negative position", {-1, 4, 7}, 3, true, 1, {-1, -1, -1, -1, -1, -1, -1, -1}},
      {"no positions", {}, 3, true, 1, {-1, -1, -1, -1, -1, -1, -1, -1}},
      {"no array", {1, 4, 7}, 3, false, 1, {-1, -1, -1, -1, -1, -1, -1, -1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(log.c_str());
    std::vector<double> values(8, -1.0);
    std::vector<int> positions = c.positions;
    int count = c.count, status = -1;
    Turns turns;
    ProcessCallback callback(countTurn, turns);
    TVVBSCRIPT(script.c_str(), log.c_str(), &count, c.withArray ? values.data() : nullptr,
               positions.empty() ? nullptr : positions.data(), &status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(values, c.values);
    // TVVBSCRIPT never installs the process-wide callback.
    EXPECT_EQ(turns.calls, 0);
    // A run that went through leaves its log, closed.
    if (c.status == 0) {
      EXPECT_NE(readText(log).find("Global optimal solution found."), std::string::npos);
    }
  }
}

// Inside the process-wide callback: every earlier code reads what its
// TlvInfoCode reads, result and value alike.
int compareEarlierCodes(TlvEnv *env, int, void *data) {
  Turns &t = *static_cast<Turns *>(data);
  ++t.calls;
  struct Code {
    int earlier, current;
    bool isDouble;
  } codes[] = {
      {0, TLV_INFO_ITERATIONS, false},   {1, TLV_INFO_OBJECTIVE, true},
      {2, TLV_INFO_NL_VARS, false},      {3, TLV_INFO_INFEASIBILITY, true},
      {4, TLV_INFO_NL_CONS, false},      {5, TLV_INFO_BEST_OBJECTIVE, true},
      {6, TLV_INFO_BEST_BOUND, true},    {7, TLV_INFO_ITERATIONS, false},
      {8, TLV_INFO_BRANCHES, false},     {9, TLV_INFO_INFEASIBILITY, true},
      {11, TLV_INFO_BEST_BOUND, true},   {13, 13, false},
      {-1, -1, false},
  };
  for (const Code &c : codes) {
    double a = -7.5, b = -7.5;
    int ia = -7, ib = -7;
    int ra = QVgetCallbackInfo(env, c.earlier, c.isDouble ? static_cast<void *>(&a) : &ia);
    int rb = QVgetCallbackInfoTlv(env, c.current, c.isDouble ? static_cast<void *>(&b) : &ib);
    if (ra != rb || a != b || ia != ib) t.mismatches.push_back(std::to_string(c.earlier));
  }
  return 0;
}

TEST_F(Runner, EarlierCodesReadWhatTheirInfoCodesRead) {
  Turns turns;
  ProcessCallback callback(compareEarlierCodes, turns);
  TlvScriptRequest request = {script.c_str(), nullptr, nullptr, nullptr};
  int mode = 1, status = -1;
  TVCSCRIPT(&request, &mode, &status);
  EXPECT_EQ(status, 0);
  EXPECT_GT(turns.calls, 0);
  EXPECT_TRUE(turns.mismatches.empty()) << "first mismatch: earlier code "
                                        << turns.mismatches.front();
}

}  // namespace
