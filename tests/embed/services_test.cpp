// telvd10's exports and host services called directly, as the engine calls
// them: the script reader, the pointer table, the error callback, the
// progress slots with the stop request, the callback queries and the
// floating-point status rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <string>
#include <vector>

#include "embed/tlvenv.h"
#include "include/telvd10.h"

namespace {

// One environment; `handle` stands for the engine's HostHandle field.
struct EnvFixture : ::testing::Test {
  TlvEnv *env = nullptr;
  void *handle = nullptr;
  void SetUp() override {
    env = QVcreateEnvTlv();
    ASSERT_NE(env, nullptr);
    handle = env;
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnvTlv(env), 0); }
};

// ---- The script reader ----

struct Read {
  std::string text;
  int32_t result;
};

// Reads until a call delivers nothing, with a buffer of `capacity`.
std::vector<Read> readAll(TlvEnv *env, const std::string &script, int32_t capacity) {
  std::string copy = script;
  env->readCursor = copy.data();
  void *h = env;
  std::vector<Read> reads;
  std::vector<char> buf(capacity);
  for (int guard = 0; guard < 100; ++guard) {
    int32_t count = capacity, ignored = 0;
    const int32_t r = GETCALLINPUT(&h, buf.data(), &ignored, &count);
    reads.push_back({std::string(buf.data(), count), r});
    if (count == 0) break;
  }
  env->readCursor = nullptr;
  return reads;
}

using ScriptReader = EnvFixture;

TEST_F(ScriptReader, DeliversLinesWithoutBreaksAndSkipsEmptyOnes) {
  const std::string line250(250, 'X');
  struct Case {
    const char *name;
    std::string script;
    int32_t capacity;
    std::vector<Read> reads;
  } cases[] = {
      {"no final break", "GO", 202, {{"GO", 0}, {"", 0}}},
      {"CR LF and an empty line", "A\r\n\r\nB\r\n", 202, {{"A", '\r'}, {"B", '\r'}, {"", 0}, }},
      {"CR and LF alone", "ONE\rTWO\nTHREE", 202, {{"ONE", '\r'}, {"TWO", '\n'}, {"THREE", 0}, {"", 0}}},
      {"a long line in two fragments", line250 + "\n", 202,
       {{std::string(202, 'X'), 'X'}, {std::string(48, 'X'), '\n'}, {"", 0}}},
      {"line breaks only", "\r\n\n\r", 202, {{"", 0}}},
      {"empty script", "", 202, {{"", 0}}},
  };
  for (const Case &c : cases) {
    const std::vector<Read> got = readAll(env, c.script, c.capacity);
    ASSERT_EQ(got.size(), c.reads.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.reads[i].text) << c.name << " read " << i;
      EXPECT_EQ(got[i].result, c.reads[i].result) << c.name << " read " << i;
    }
  }
}

TEST_F(ScriptReader, KeepsDeliveringNothingOnceTheTextIsUsedUp) {
  std::string script = "Q\n";
  env->readCursor = script.data();
  char buf[8];
  int32_t count = 8, ignored = 0;
  EXPECT_EQ(GETCALLINPUT(&handle, buf, &ignored, &count), '\n');
  for (int i = 0; i < 3; ++i) {
    count = 8;
    EXPECT_EQ(GETCALLINPUT(&handle, buf, &ignored, &count), 0);
    EXPECT_EQ(count, 0);
  }
  env->readCursor = nullptr;
}

// ---- Host memory pointers ----

using HostPointers = EnvFixture;

TEST_F(HostPointers, RegistrationsAreNumberedFromOneAndAddressTheirArrays) {
  double a[3] = {1, 2, 3}, b[6] = {10, 20, 30, 40, 50, 60}, c[1] = {-1};
  int count = -1;
  EXPECT_EQ(QVsetPointerTlv(env, a, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(QVsetPointerTlv(env, b, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(QVsetPointerTlv(env, c, &count), 0);
  EXPECT_EQ(count, 3);

  double got[3] = {0, 0, 0};
  int32_t n = 2, k = 3;
  EXPECT_EQ(GETPTRVALS(&handle, &n, &k, got), 0);
  EXPECT_EQ(got[0], 10);
  EXPECT_EQ(got[2], 30);

  // PUTPTRVALS writes exactly `count` doubles from the array's start.
  const double five[5] = {-1, -2, -3, -4, -5};
  k = 5;
  EXPECT_EQ(PUTPTRVALS(&handle, &n, &k, const_cast<double *>(five)), 0);
  EXPECT_EQ(b[0], -1);
  EXPECT_EQ(b[4], -5);
  EXPECT_EQ(b[5], 60);

  // Numbers out of range: 1 and nothing copied.
  for (int32_t bad : {0, 4, -7}) {
    double dest[2] = {7, 7};
    k = 2;
    EXPECT_EQ(GETPTRVALS(&handle, &bad, &k, dest), 1) << bad;
    EXPECT_EQ(dest[0], 7) << bad;
    EXPECT_EQ(PUTPTRVALS(&handle, &bad, &k, dest), 1) << bad;
  }
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(c[0], -1);

  // A count of 0 copies nothing.
  k = 0;
  n = 1;
  double dest[1] = {5};
  EXPECT_EQ(GETPTRVALS(&handle, &n, &k, dest), 0);
  EXPECT_EQ(dest[0], 5);

  EXPECT_EQ(QVclearPointersTlv(env), 0);
  EXPECT_EQ(QVsetPointerTlv(env, c, &count), 0);
  EXPECT_EQ(count, 1);
  k = 1;
  n = 1;
  EXPECT_EQ(GETPTRVALS(&handle, &n, &k, dest), 0);
  EXPECT_EQ(dest[0], -1);
}

TEST_F(HostPointers, WithNothingRegisteredReadsFailAndWritesGoNowhere) {
  double dest[2] = {4, 4};
  int32_t n = 1, k = 2;
  // A read must fail: the engine would otherwise keep whatever dest held as data.
  EXPECT_EQ(GETPTRVALS(&handle, &n, &k, dest), 1);
  EXPECT_EQ(dest[0], 4);
  EXPECT_EQ(PUTPTRVALS(&handle, &n, &k, dest), 0);
}

TEST_F(HostPointers, ARegisteredLengthRefusesTransfersPastIt) {
  struct Case {
    const char *name;
    int length;
    int32_t count;
    int32_t result;  // of both GETPTRVALS and PUTPTRVALS
  } cases[] = {
      {"within", 4, 3, 0},
      {"exactly the length", 4, 4, 0},
      {"one past the end", 4, 5, TLV_POINTER_SHORT},
      {"far past the end", 4, 1000, TLV_POINTER_SHORT},
      {"an empty array, nothing asked", 0, 0, 0},
      {"an empty array", 0, 1, TLV_POINTER_SHORT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(QVclearPointersTlv(env), 0);
    // The host's array followed by doubles it does not own.
    std::vector<double> host(8, 5.0);
    int count = -1;
    ASSERT_EQ(QVsetPointerLenTlv(env, host.data(), c.length, &count), 0);
    EXPECT_EQ(count, 1);
    std::vector<double> transfer(size_t(c.count) + 1, -2.0);
    int32_t n = 1, k = c.count;
    EXPECT_EQ(PUTPTRVALS(&handle, &n, &k, transfer.data()), c.result);
    // A refused transfer hands back the array's length.
    EXPECT_EQ(k, c.result == 0 ? c.count : c.length);
    const size_t written = c.result == 0 ? size_t(c.count) : 0;
    for (size_t i = 0; i < host.size(); ++i)
      EXPECT_EQ(host[i], i < written ? -2.0 : 5.0) << "double " << i;
    std::fill(transfer.begin(), transfer.end(), 9.0);
    k = c.count;
    EXPECT_EQ(GETPTRVALS(&handle, &n, &k, transfer.data()), c.result);
    EXPECT_EQ(k, c.result == 0 ? c.count : c.length);
    EXPECT_EQ(transfer[0], c.result == 0 && c.count > 0 ? -2.0 : 9.0);
  }
  // A negative length is refused and registers nothing.
  ASSERT_EQ(QVclearPointersTlv(env), 0);
  double d = 0;
  int count = -1;
  EXPECT_EQ(QVsetPointerLenTlv(env, &d, -1, &count), 4);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(env->pointerCount, 0);
}

TEST_F(HostPointers, LengthsFollowTheirPointerNumbers) {
  // Arrays with and without a length side by side, numbered in one table.
  double a[2] = {0, 0}, b[5] = {0, 0, 0, 0, 0}, c[3] = {0, 0, 0};
  int count = 0;
  ASSERT_EQ(QVsetPointerLenTlv(env, a, 2, &count), 0);
  ASSERT_EQ(QVsetPointerTlv(env, b, &count), 0);
  ASSERT_EQ(QVsetPointerLenTlv(env, c, 3, &count), 0);
  EXPECT_EQ(count, 3);
  double values[5] = {1, 2, 3, 4, 5};
  struct Case {
    int32_t n, count, result;
  } cases[] = {{1, 2, 0}, {1, 3, TLV_POINTER_SHORT}, {2, 5, 0}, {3, 3, 0}, {3, 4, TLV_POINTER_SHORT}};
  for (const Case &t : cases) {
    int32_t n = t.n, k = t.count;
    EXPECT_EQ(PUTPTRVALS(&handle, &n, &k, values), t.result) << t.n << " " << t.count;
  }
  EXPECT_EQ(b[4], 5);
  EXPECT_EQ(c[2], 3);
}

// ---- The error callback ----

struct ErrorLog {
  std::vector<std::pair<int, std::string>> calls;
  TlvEnv *seen = nullptr;
};

int recordError(TlvEnv *env, void *userData, int number, const char *text) {
  auto *log = static_cast<ErrorLog *>(userData);
  log->seen = env;
  log->calls.emplace_back(number, text);
  return 0;
}

using ErrorService = EnvFixture;

TEST_F(ErrorService, CallbackGetsNumberAndTextUntilSwitchedOff) {
  ErrorLog log;
  int32_t number = 117, ignored = 0;
  SIGERROR(&handle, &number, "no callback yet", &ignored);
  EXPECT_EQ(QVsetCallbackErrorTlv(env, recordError, &log), 0);
  SIGERROR(&handle, &number, " Invalid command: FOO\r\n", &ignored);
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(log.calls[0].first, 117);
  EXPECT_EQ(log.calls[0].second, " Invalid command: FOO\r\n");
  EXPECT_EQ(log.seen, env);
  EXPECT_EQ(QVsetCallbackErrorTlv(env, nullptr, nullptr), 0);
  SIGERROR(&handle, &number, "off", &ignored);
  EXPECT_EQ(log.calls.size(), 1u);
}

// ---- Progress slots, the solver callback and the stop request ----

struct SolverLog {
  int calls = 0;
  std::vector<int> answers;  // answer of call i; 0 beyond
  bool flagsClearInside = true;
};

int answerSolver(TlvEnv *, int reserved, void *userData) {
  auto *log = static_cast<SolverLog *>(userData);
  EXPECT_EQ(reserved, 0);
  if (std::fetestexcept(FE_ALL_EXCEPT) != 0) log->flagsClearInside = false;
  const int i = log->calls++;
  return i < int(log->answers.size()) ? log->answers[i] : 0;
}

struct Progress : EnvFixture {
  SolverLog log;
  int32_t statupd(int32_t code, int32_t value) { return STATUPD(&handle, &code, &value); }
  int info(int code) {
    int v = -99;
    EXPECT_EQ(QVgetCallbackInfoTlv(env, code, &v), 0) << code;
    return v;
  }
  int32_t interrupt() {
    int32_t flag = -5;
    USERINTERRUPT(&handle, &flag);
    return flag;
  }
};

TEST_F(Progress, FreshEnvironmentAnswersZeroesAndNotAvailable) {
  for (int code = TLV_INFO_VARS; code <= TLV_INFO_BRANCHES; ++code) EXPECT_EQ(info(code), 0);
  for (int code : {TLV_INFO_INFEASIBILITY, TLV_INFO_OBJECTIVE}) {
    double v = -1;
    EXPECT_EQ(QVgetCallbackInfoTlv(env, code, &v), 0);
    EXPECT_EQ(v, 0.0);
  }
  for (int code : {TLV_INFO_BEST_BOUND, TLV_INFO_BEST_OBJECTIVE}) {
    double v = -1;
    EXPECT_EQ(QVgetCallbackInfoTlv(env, code, &v), 5);
    EXPECT_EQ(v, -1);
  }
  double v = 0;
  EXPECT_EQ(QVgetCallbackInfoTlv(env, 13, &v), 4);
  EXPECT_EQ(QVgetCallbackInfoTlv(env, -1, &v), 4);
  EXPECT_EQ(QVgetCallbackInfoTlv(env, 0, nullptr), 3);
  EXPECT_EQ(interrupt(), 0);
}

TEST_F(Progress, StatusCodesFillTheirSlotsAndGiveTheCallbackATurn) {
  // Without a callback nothing is stored.
  statupd(-3, 99);
  EXPECT_EQ(info(TLV_INFO_NONZ), 0);

  ASSERT_EQ(QVsetCallbackSolverTlv(env, answerSolver, &log), 0);
  struct Case {
    int32_t code, value, infoCode;
  } cases[] = {
      {-1, 11, TLV_INFO_VARS},    {2, 12, TLV_INFO_CONS},      {-3, 120, TLV_INFO_NONZ},
      {4, 14, TLV_INFO_INT_VARS}, {5, 15, TLV_INFO_NL_NONZ},   {-6, 16, TLV_INFO_NL_CONS},
      {7, 17, TLV_INFO_NL_VARS},
  };
  int calls = 0;
  for (const Case &c : cases) {
    statupd(c.code, c.value);
    EXPECT_EQ(info(c.infoCode), c.value) << c.code;
    EXPECT_EQ(log.calls, ++calls);
  }
  // Codes without a slot only give the callback its turn.
  for (int32_t code : {8, -8, 1024}) {
    statupd(code, 777);
    EXPECT_EQ(log.calls, ++calls);
  }
  statupd(0, 1);
  EXPECT_EQ(log.calls, ++calls);
  for (int code = TLV_INFO_VARS; code <= TLV_INFO_BRANCHES; ++code) EXPECT_NE(info(code), 777);

  // The reset clears the counts (not iterations or branches) without a call.
  env->iterations = 5;
  statupd(0, 0);
  EXPECT_EQ(log.calls, calls);
  for (int code : {TLV_INFO_VARS, TLV_INFO_CONS, TLV_INFO_NONZ, TLV_INFO_NL_VARS})
    EXPECT_EQ(info(code), 0);
  EXPECT_EQ(info(TLV_INFO_ITERATIONS), 5);
}

TEST_F(Progress, AStopRequestStaysLatchedUntilTheResetReport) {
  log.answers = {1, 0, 0};
  ASSERT_EQ(QVsetCallbackSolverTlv(env, answerSolver, &log), 0);
  EXPECT_EQ(statupd(1, 3), 1);
  EXPECT_NE(interrupt() & 1, 0);
  EXPECT_EQ(statupd(1, 4), 0);
  EXPECT_NE(interrupt() & 1, 0);
  // Switching the callback off keeps the latch; the reset needs a callback.
  QVsetCallbackSolverTlv(env, nullptr, nullptr);
  statupd(0, 0);
  EXPECT_NE(interrupt() & 1, 0);
  QVsetCallbackSolverTlv(env, answerSolver, &log);
  statupd(0, 0);
  EXPECT_EQ(interrupt(), 0);
}

TEST_F(Progress, SolverReportsFillIterationsBoundsAndTheBlocksStopWord) {
  ASSERT_EQ(QVsetCallbackSolverTlv(env, answerSolver, &log), 0);
  log.answers = {0, 7, 0};
  TlvProgressBlock block{};
  block.iterations = 42;
  block.branches = -1;
  block.stopRequest = 9;
  double values[TLV_PROGRESS_DOUBLES] = {0.25, 3.5, 1e30, 2.0};
  EXPECT_EQ(NWATSUPC(&handle, &block, values), 0);
  EXPECT_EQ(block.stopRequest, 0);
  EXPECT_EQ(info(TLV_INFO_ITERATIONS), 42);
  EXPECT_EQ(info(TLV_INFO_BRANCHES), -1);
  double v = 0;
  EXPECT_EQ(QVgetCallbackInfoTlv(env, TLV_INFO_BEST_BOUND, &v), 5);  // 1e30: not available
  EXPECT_EQ(QVgetCallbackInfoTlv(env, TLV_INFO_OBJECTIVE, &v), 0);
  EXPECT_EQ(v, 3.5);
  EXPECT_EQ(QVgetCallbackInfoTlv(env, TLV_INFO_BEST_OBJECTIVE, &v), 0);
  EXPECT_EQ(v, 2.0);

  values[2] = 9.99e29;
  EXPECT_EQ(NWATSUPC(&handle, &block, values), 1);  // the callback answered 7
  EXPECT_EQ(block.stopRequest, 1);
  EXPECT_EQ(QVgetCallbackInfoTlv(env, TLV_INFO_BEST_BOUND, &v), 0);
  EXPECT_EQ(v, 9.99e29);
  EXPECT_EQ(interrupt(), 0);  // the block's word, not the latch

  block.nonzeros = 31;
  block.nlNonzeros = 32;
  block.nlRows = 33;
  block.nlVars = 34;
  EXPECT_EQ(WATSUPGEN(&handle, &block, values), 0);
  EXPECT_EQ(block.stopRequest, 0);
  EXPECT_EQ(info(TLV_INFO_NONZ), 31);
  EXPECT_EQ(info(TLV_INFO_NL_NONZ), 32);
  EXPECT_EQ(info(TLV_INFO_NL_CONS), 33);
  EXPECT_EQ(info(TLV_INFO_NL_VARS), 34);
  EXPECT_EQ(log.calls, 3);

  // Without a callback the block's stop word is cleared and nothing is stored.
  QVsetCallbackSolverTlv(env, nullptr, nullptr);
  block.stopRequest = 1;
  block.iterations = 1000;
  EXPECT_EQ(NWATSUPC(&handle, &block, values), 0);
  EXPECT_EQ(block.stopRequest, 0);
  EXPECT_EQ(info(TLV_INFO_ITERATIONS), 42);
}

// ---- The floating-point status rule ----

TEST_F(Progress, ExportsAndServicesLeaveTheExceptionFlagsClean) {
  QVsetCallbackSolverTlv(env, answerSolver, &log);
  volatile double zero = 0.0;
  auto raise = [&] { volatile double r = 1.0 / zero; (void)r; };

  raise();
  ASSERT_NE(std::fetestexcept(FE_DIVBYZERO), 0);
  int v = 0;
  QVgetCallbackInfoTlv(env, 99, &v);  // even an unrecognised code
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);

  raise();
  statupd(1, 1);
  EXPECT_TRUE(log.flagsClearInside);

  raise();
  EXPECT_EQ(WINDOZ(), 0);
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);

  // The reader and the interrupt query leave the flags alone.
  raise();
  std::string script = "X\n";
  env->readCursor = script.data();
  char buf[4];
  int32_t count = 4, ignored = 0;
  GETCALLINPUT(&handle, buf, &ignored, &count);
  int32_t flag = 0;
  USERINTERRUPT(&handle, &flag);
  EXPECT_NE(std::fetestexcept(FE_DIVBYZERO), 0);
  env->readCursor = nullptr;
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(EnvironmentArguments, NullArgumentsAnswerThree) {
  EXPECT_EQ(QVdeleteEnvTlv(nullptr), 3);
  EXPECT_EQ(QVexecuteScriptTlv(nullptr, "QUIT\n"), 3);
  EXPECT_EQ(QVopenLogFileTlv(nullptr, "x.log"), 3);
}

}  // namespace
