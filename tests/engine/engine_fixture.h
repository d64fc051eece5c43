// A fake host for the engine's tests: a script handed out line by line as
// the host's script reader does, the error service's calls recorded, and an
// engine instance whose runs write into a log file that the test reads.
#ifndef TELVAR_TESTS_ENGINE_FIXTURE_H
#define TELVAR_TESTS_ENGINE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/shell/engine.h"
#include "engine/shell/telvfd10.h"
#include "engine/shell/tlvhost.h"

namespace enginetest {

struct ErrorCall {
  int32_t number;
  std::string text;
};

// The fake host's state; one per process, reset by every fixture.
struct FakeHost {
  std::string script;
  std::size_t pos = 0;
  std::vector<ErrorCall> errors;
  std::vector<std::string> boxes;
  // The host's pointer arrays (pointer n is entry n - 1); none registered
  // answers every pointer request with 1.
  std::vector<std::vector<double>> pointers;
};

FakeHost &fakeHost();
// Registers the fake host's services with the engine.
void useFakeHost();
// The numbers of the errors the fake host was shown, in order.
std::vector<int32_t> errorNumbers();

std::vector<std::string> splitLines(const std::string &text);
std::string readFile(const std::string &path);
// A path in the test's own folder, named after the running test.
std::string testPath(const std::string &name);

// An engine instance with the fake host registered, working in a folder of
// its own under the build tree (files the engine opens by relative name land
// there).
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the script in one TELVAR call with a fresh log; the log's lines.
  std::vector<std::string> run(const std::string &script, int32_t *result = nullptr);
  telvar::TlvContext &ctx() { return *telvar::contextOf(record_); }
  TLVTYPE *record() { return record_; }

 private:
  TLVTYPE *record_ = nullptr;
  std::string oldDir_;
  int runCount_ = 0;
};

// Whether the lines hold `want` as a line of their own.
bool hasLine(const std::vector<std::string> &lines, const std::string &want);
// Index of the first line equal to `want`, or -1.
int findLine(const std::vector<std::string> &lines, const std::string &want, int from = 0);

}  // namespace enginetest

#endif
