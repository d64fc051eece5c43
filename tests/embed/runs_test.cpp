// Scripts run through telvd10 on the real engine: log files, the banner, the
// MEM report, numbered errors reaching the error callback, and the library
// version seen through a host that defines its own QVgetVersionInfo.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "embed_files.h"
#include "include/telvd10.h"

// Resolved from the host's own library (linked ahead of telvd10).
extern "C" void QVgetVersionInfo(char *version, char *date);

namespace {

using embedtest::hasLine;
using embedtest::readText;
using embedtest::splitText;
using embedtest::testFile;

struct Run : ::testing::Test {
  TlvEnv *env = nullptr;
  void SetUp() override {
    env = QVcreateEnvTlv();
    ASSERT_NE(env, nullptr);
  }
  void TearDown() override {
    if (env != nullptr) {
      EXPECT_EQ(QVdeleteEnvTlv(env), 0);
    }
  }
  // Runs a script with a fresh log; the log's text.
  std::string runLogged(const std::string &name, const char *script) {
    const std::string path = testFile(name);
    std::remove(path.c_str());
    EXPECT_EQ(QVopenLogFileTlv(env, path.c_str()), 0);
    EXPECT_EQ(QVexecuteScriptTlv(env, script), 0);
    EXPECT_EQ(QVcloseLogFileTlv(env), 0);
    return readText(path);
  }
};

TEST_F(Run, MemReportOfAFreshRun) {
  const std::vector<std::string> ls = splitText(runLogged("mem.log", "MEM\nQUIT\n"));
  const char *expected[] = {
      "  Total generator memory              33554432",
      "  Peak generator memory usage                0",
      "  Current generator memory usage             0",
      "  Total handles                            480",
      "  Current handle usage                       2",
      "  Fragmentation ratio                    0.000",
  };
  for (const char *want : expected) EXPECT_TRUE(hasLine(ls, want)) << want;
}

TEST_F(Run, BannerShowsTheCallableLibrarysOwnVersion) {
  // The host's own definition is what this program binds to...
  char hostVersion[64] = "", hostDate[64] = "";
  QVgetVersionInfo(hostVersion, hostDate);
  EXPECT_STREQ(hostVersion, "HOST-0.0");
  // ...but the engine, linked against the library's version node, must not.
  void *lib = dlopen("libquorv4_1.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  auto real = reinterpret_cast<void (*)(char *, char *)>(
      dlvsym(lib, "QVgetVersionInfo", "QUORV_4.1"));
  ASSERT_NE(real, nullptr);
  char version[64] = "", date[64] = "";
  real(version, date);
  dlclose(lib);
  const std::string want = std::string("  Quorv API ") + version + " (" + date + ")";

  const std::vector<std::string> ls = splitText(runLogged("banner.log", "QUIT\n"));
  ASSERT_GE(ls.size(), 3u);
  EXPECT_EQ(ls[0], "  TELVAR  10.0.0.19 (18 JAN 07)");
  EXPECT_TRUE(hasLine(ls, want)) << want;
  for (const auto &l : ls) EXPECT_EQ(l.find("HOST"), std::string::npos) << l;
}

TEST_F(Run, SecondLogTakesOverFromTheFirst) {
  const std::string first = testFile("first.log"), second = testFile("second.log");
  std::remove(first.c_str());
  std::remove(second.c_str());
  ASSERT_EQ(QVopenLogFileTlv(env, first.c_str()), 0);
  ASSERT_EQ(QVexecuteScriptTlv(env, "QUIT\n"), 0);
  ASSERT_EQ(QVopenLogFileTlv(env, second.c_str()), 0);
  const std::string firstText = readText(first);  // closed by the second open
  ASSERT_EQ(QVexecuteScriptTlv(env, "MEM\nQUIT\n"), 0);
  ASSERT_EQ(QVcloseLogFileTlv(env), 0);
  EXPECT_EQ(readText(first), firstText);
  EXPECT_EQ(firstText.find("Total handles"), std::string::npos);
  EXPECT_NE(firstText.find("TELVAR"), std::string::npos);
  EXPECT_NE(readText(second).find("Total handles"), std::string::npos);
}

TEST_F(Run, UnopenableLogAnswersTwoAndClosesTheOldOne) {
  const std::string first = testFile("open.log");
  ASSERT_EQ(QVopenLogFileTlv(env, first.c_str()), 0);
  EXPECT_EQ(QVopenLogFileTlv(env, "/nonexistent-folder/x.log"), 2);
  EXPECT_EQ(QVopenLogFileTlv(env, nullptr), 3);
  ASSERT_EQ(QVexecuteScriptTlv(env, "MEM\nQUIT\n"), 0);
  EXPECT_EQ(readText(first).find("Total handles"), std::string::npos);
}

TEST_F(Run, DeletingWithAnOpenLogClosesIt) {
  const std::string path = testFile("kept.log");
  std::remove(path.c_str());
  ASSERT_EQ(QVopenLogFileTlv(env, path.c_str()), 0);
  ASSERT_EQ(QVexecuteScriptTlv(env, "MEM\nQUIT\n"), 0);
  EXPECT_EQ(QVdeleteEnvTlv(env), 0);
  env = nullptr;
  const std::vector<std::string> ls = splitText(readText(path));
  EXPECT_TRUE(hasLine(ls, "  Fragmentation ratio                    0.000"));
}

TEST_F(Run, NullScriptAnswersThreeAndTheEnvironmentRunsOn) {
  EXPECT_EQ(QVexecuteScriptTlv(env, nullptr), 3);
  EXPECT_NE(runLogged("after.log", "MEM\nQUIT\n").find("Total handles"), std::string::npos);
}

struct Errors {
  std::vector<int> numbers;
  std::vector<std::string> texts;
};

int collect(TlvEnv *, void *userData, int number, const char *text) {
  auto *e = static_cast<Errors *>(userData);
  e->numbers.push_back(number);
  e->texts.emplace_back(text);
  return 0;
}

TEST_F(Run, CommandErrorsReachTheLogAndTheErrorCallbackOnceEach) {
  struct Case {
    const char *script;
    int number;
    const char *line;
  } cases[] = {
      {"FOO\nQUIT\n", 117, " Invalid command: FOO"},
      {"G\nQUIT\n", 118, " Ambiguous command: G"},
  };
  for (const Case &c : cases) {
    Errors errors;
    ASSERT_EQ(QVsetCallbackErrorTlv(env, collect, &errors), 0);
    const std::vector<std::string> ls = splitText(runLogged("error.log", c.script));
    // After the banner: blank, the code line, blank, the message, the hint.
    const std::string code = std::string(" [Error Code:  ") + std::to_string(c.number) + "]";
    const std::vector<std::string> want = {"", code, "", c.line, " Type 'COM' to see valid commands."};
    ASSERT_GE(ls.size(), 4 + want.size()) << c.script;
    EXPECT_EQ(std::vector<std::string>(ls.begin() + 4, ls.begin() + 4 + long(want.size())), want)
        << c.script;

    ASSERT_EQ(errors.numbers, std::vector<int>{c.number}) << c.script;
    const std::string &t = errors.texts[0];
    const std::string lines2 = std::string(c.line) + "\r\n Type 'COM' to see valid commands.\r\n";
    EXPECT_EQ(t.find(lines2), 0u) << t;
    EXPECT_EQ(t.find("Error Code"), std::string::npos) << t;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '\n') {
        EXPECT_TRUE(i > 0 && t[i - 1] == '\r') << "bare line feed in " << t;
      }
    }
  }
}

TEST_F(Run, LinesWithoutQuitEachGetTheirErrorAndTheRunSucceeds) {
  Errors errors;
  ASSERT_EQ(QVsetCallbackErrorTlv(env, collect, &errors), 0);
  EXPECT_EQ(QVexecuteScriptTlv(env, "ZA\r\n\r\nZB"), 0);
  EXPECT_EQ(errors.numbers, (std::vector<int>{117, 117}));
  ASSERT_EQ(errors.texts.size(), 2u);
  EXPECT_NE(errors.texts[0].find("ZA"), std::string::npos);
  EXPECT_NE(errors.texts[1].find("ZB"), std::string::npos);
}

TEST_F(Run, ALineLongerThanTheEngineTakesIsRefusedWhole) {
  // Neither of its pieces runs as a command: the line gets error 3 and the
  // line after it runs.
  Errors errors;
  ASSERT_EQ(QVsetCallbackErrorTlv(env, collect, &errors), 0);
  const std::string script = std::string(202, 'Z') + std::string(48, 'Y') + "\nYYY\nQUIT\n";
  EXPECT_EQ(QVexecuteScriptTlv(env, script.c_str()), 0);
  ASSERT_EQ(errors.numbers, (std::vector<int>{3, 117}));
  EXPECT_NE(errors.texts[0].find(" Overlength line"), std::string::npos);
  EXPECT_NE(errors.texts[1].find(" Invalid command: YYY"), std::string::npos);
}

TEST_F(Run, EveryRunOfOneEnvironmentSolvesItsModel) {
  // The copies of the model text kept at the last generation and the last
  // solve belong to the run that made them: a later run of the same
  // environment has a new work array and must not compare with them.
  const char *script = "MODEL:\nMIN = X;\nX>1;\nEND\nGO\nQUIT\n";
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE("run " + std::to_string(k));
    Errors errors;
    ASSERT_EQ(QVsetCallbackErrorTlv(env, collect, &errors), 0);
    const std::vector<std::string> ls = splitText(runLogged("again.log", script));
    EXPECT_TRUE(errors.numbers.empty()) << (errors.texts.empty() ? "" : errors.texts[0]);
    EXPECT_TRUE(hasLine(ls, "  Global optimal solution found."));
    EXPECT_TRUE(hasLine(ls, "  Objective value:" + std::string(30, ' ') + "1.000000"));
  }
}

TEST_F(Run, OptionsPersistAcrossRunsOfOneEnvironment) {
  // The SET prompt's answer is the next script line.
  const std::vector<std::string> first = splitText(runLogged("terseo.log", "SET TERSEO\n1\nQUIT\n"));
  const std::vector<std::string> second = splitText(runLogged("terseo2.log", "SET TERSEO\n0\nQUIT\n"));
  EXPECT_TRUE(hasLine(first, "   Parameter        Old Value     New Value"));
  EXPECT_TRUE(hasLine(first, "    TERSEO             0             1"));
  EXPECT_TRUE(hasLine(second, "    TERSEO             1             0"));
}

}  // namespace
