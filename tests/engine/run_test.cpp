// One engine run: the banner, the MEM report of a fresh work array, the
// sizing of the work array, AUTOTV.DAT, the user library, and the host's
// field access to the context record.
#include "engine_fixture.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "engine/memory/workarray.h"

namespace enginetest {
namespace {

using EngineRun = EngineTest;

// Drives the engine as a host does: a script goes in, and the tests check the printed lines, the
// errors the host received and the context record left behind. Other tests call the exported
// functions directly on the record. Where those need a work array, the test lends a vector, calls
// INTMEM, and sets the pointer back to null before the vector is destroyed. The sizing rule is
// tested alone, with functions that stand for the memory available.
TEST_F(EngineRun, BannerAndFreshMemReport) {
  int32_t result = 0;
  const auto lines = run("MEM\nQUIT\n", &result);
  EXPECT_EQ(result, 1);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "  TELVAR  10.0.0.19 (18 JAN 07)");
  EXPECT_EQ(lines[1], "");
  char version[256] = {}, date[256] = {};
  // The version and date come from the library itself, so the expected line follows whichever
  // library is linked.
  QVgetVersionInfo(version, date);
  EXPECT_EQ(lines[2], std::string("  Quorv API ") + version + " (" + date + ")");
  const char *const values[] = {
      "  Total generator memory              33554432",
      "  Peak generator memory usage                0",
      "  Current generator memory usage             0",
      "  Total handles                            480",
      "  Peak handle usage                          2",
      "  Current handle usage                       2",
      "  Total bytes moved                          0",
      "  Total blocks moved                         0",
      "  Total heap compacts                        0",
      "  Fragmentation ratio                    0.000",
  };
  for (const char *want : values) {
    EXPECT_TRUE(hasLine(lines, want)) << want;
    // Checks the table itself: every expected line is 46 characters wide, so a miscounted blank
    // shows up here.
    EXPECT_EQ(std::strlen(want), 46u);
  }
}

TEST_F(EngineRun, TwoRunsPrintTheBannerTwiceAndKeepOneLibraryEnvironment) {
  run("QUIT\n");
  // The environment created by the first run must survive it, as the second run has to use the
  // same pointer. The work array, by contrast, is gone after each run.
  QuorvEnv *env = ctx().libEnv;
  ASSERT_NE(env, nullptr);
  const auto lines = run("QUIT\n");
  EXPECT_EQ(lines[0], "  TELVAR  10.0.0.19 (18 JAN 07)");
  EXPECT_EQ(ctx().libEnv, env);
  EXPECT_EQ(ctx().work, nullptr);
}

TEST_F(EngineRun, ScriptWithoutQuitEndsAtTheEndOfTheHostsInput) {
  int32_t result = 0;
  // The empty line raises no error, and ZB is carried out although no line end follows it, which
  // makes two errors in all.
  const auto lines = run("ZA\r\n\r\nZB", &result);
  EXPECT_EQ(result, 1);
  ASSERT_EQ(fakeHost().errors.size(), 2u);
  EXPECT_EQ(fakeHost().errors[0].number, 117);
  EXPECT_EQ(fakeHost().errors[1].number, 117);
  EXPECT_TRUE(hasLine(lines, " Invalid command: ZA"));
  EXPECT_TRUE(hasLine(lines, " Invalid command: ZB"));
}

TEST_F(EngineRun, AutotvRunsFirstAndLosesCarriageReturns) {
  {
    // Binary mode writes the carriage returns exactly as given.
    std::ofstream f("AUTOTV.DAT", std::ios::binary);
    f << "SET ECHOIN 1\r\nMEM\r\n";
  }
  // The script holds only QUIT, so the MEM report and its echo can come only from the file.
  const auto lines = run("QUIT\n");
  EXPECT_EQ(ctx().opt.ECHOIN, 1);
  EXPECT_TRUE(hasLine(lines, ": MEM"));
  EXPECT_TRUE(hasLine(lines, "  Total handles                            480"));
  EXPECT_TRUE(fakeHost().errors.empty());
  // Later runs in this directory would read the file too. The checks above do not stop the test,
  // so the removal is reached even when one fails.
  std::remove("AUTOTV.DAT");
}

TEST_F(EngineRun, DivertsLeftOpenAreClosedAtTheEndOfTheRun) {
  // The second DIVERT is opened inside the first, so the report goes to b.txt and not to the log.
  // There is no QUIT, and the end of input closes both.
  const auto lines = run("DIVERT a.txt\nDIVERT b.txt\nMEM\n");
  EXPECT_EQ(ctx().divertDepth, 0);
  EXPECT_EQ(ctx().currentOutput, 0);  // the log, closed by the fixture
  EXPECT_FALSE(hasLine(lines, "  Total handles                            480"));
  EXPECT_TRUE(hasLine(splitLines(readFile("b.txt")), "  Total handles                            480"));
}

TEST(WorkArraySize, TargetOrBisectionWithSinglePrecisionNineTenths) {
  auto everything = [](int64_t) { return true; };
  // One megabyte is 262144 words of 4 bytes. The function passed in answers whether a given number
  // of words can be had.
  EXPECT_EQ(telvar::workArraySize(1, everything), 262144);
  EXPECT_EQ(telvar::workArraySize(32, everything), 8388608);
  // Only the probe fits: low stays 64000, 64000 x 0.9f = 57599 -> 57592.
  auto probeOnly = [](int64_t words) { return words <= 64000; };
  // In single precision 0.9 is slightly below nine tenths, so the product falls just short of
  // 57600 and is cut to 57599. Rounding down to a multiple of 8 gives 57592.
  EXPECT_EQ(telvar::workArraySize(32, probeOnly), 57592);
  auto nothing = [](int64_t) { return false; };
  EXPECT_EQ(telvar::workArraySize(32, nothing), 0);
  // A limit between the probe and the target: the search ends within 10000
  // words below it.
  auto limit = [](int64_t words) { return words <= 1000000; };
  const int32_t size = telvar::workArraySize(32, limit);
  EXPECT_EQ(size % 8, 0);
  EXPECT_LE(size, 900000);
  // The search may stop up to 10000 words low, at 990000. Nine tenths of that is 891000, and the
  // rounding to 8 takes off less than 8 more.
  EXPECT_GT(size, (1000000 - 10000) * 0.9 - 8);
}

TEST_F(EngineRun, UserLibraryIsLoadedAgainAtEveryRun) {
  const char *path = std::getenv("LD_LIBRARY_PATH");
  if (path == nullptr || std::strstr(path, MYUSER_SAMPLE_DIR) == nullptr)
    GTEST_SKIP() << "the sample user library is on the search path only under ctest";
  ASSERT_NE(ctx().userFunction, nullptr);
  using UserFn = void (*)(int *, double *, double *);
  int n = 2;
  double v[2] = {1.5, 2.0};
  double r = 0.0;
  // The context holds an untyped pointer, so the cast must match the signature of MYUSER. The
  // result is 1000 x 2 + 1.5 + 2.0 = 2003.5.
  reinterpret_cast<UserFn>(ctx().userFunction)(&n, v, &r);
  EXPECT_EQ(r, 2003.5);
  run("QUIT\n");
  EXPECT_EQ(ctx().userFunction, nullptr);  // released at the end of the run
  fakeHost().script = "QUIT\n";
  fakeHost().pos = 0;
  ctx().opt.MXMEMB = 1;
  // During the next run the library is there again: MEM sees it through a
  // host service that checks the field.
  static telvar::TlvContext *seen = nullptr;
  static void *functionDuringRun = nullptr;
  seen = &ctx();
  TlvHostServices s{};
  // The engine calls this while the run is under way, the only time the field can be seen set. A
  // count of 0 gives it no input, and the run ends.
  s.GETCALLINPUT = [](void **, char *, int32_t *, int32_t *count) -> int32_t {
    functionDuringRun = seen->userFunction;
    *count = 0;
    return 0;
  };
  TLVSETHOSTSERVICES(&s);
  void *handle = nullptr;
  EXPECT_EQ(TELVAR(record(), &handle), 1);
  EXPECT_NE(functionDuringRun, nullptr);
}


TEST_F(EngineRun, LinkToTelvFieldsAndUnknownSelectors) {
  int32_t mode = 0, sel = 0, iv = 0;
  double rv = 0.0;
  // Reading an unknown selector sets both values to -1, while writing one leaves the caller's
  // values alone. Both are set to 7 before each call to show the difference.
  for (int32_t s : {0, 9, 12, 44, 74, 75, 1000}) {
    mode = 0;
    sel = s;
    iv = 7;
    rv = 7.0;
    LINKTOTELV(nullptr, record(), &mode, &sel, &rv, &iv);
    EXPECT_EQ(iv, -1) << s;
    EXPECT_EQ(rv, -1.0) << s;
    mode = 1;
    iv = 7;
    rv = 7.0;
    LINKTOTELV(nullptr, record(), &mode, &sel, &rv, &iv);
    EXPECT_EQ(iv, 7) << s;
    EXPECT_EQ(rv, 7.0) << s;
  }
  // Selector 30 with no model text answers 0; in write mode nothing.
  mode = 0;
  sel = 30;
  iv = 5;
  LINKTOTELV(nullptr, record(), &mode, &sel, &rv, &iv);
  EXPECT_EQ(iv, 0);
  mode = 1;
  iv = 5;
  LINKTOTELV(nullptr, record(), &mode, &sel, &rv, &iv);
  EXPECT_EQ(iv, 5);
  EXPECT_EQ(ctx().modelLines, 0);
  // Writes reach the option fields.
  mode = 1;
  sel = 1;
  iv = 2;
  LINKTOTELV(nullptr, record(), &mode, &sel, &rv, &iv);
  EXPECT_EQ(ctx().opt.TERSEO, 2);
  sel = 66;
  mode = 0;
  LINKTOTELV(nullptr, record(), &mode, &sel, &rv, &iv);
  // The variable still held 2 from the write above, so 32 must come from this read.
  EXPECT_EQ(iv, 32);
}

TEST_F(EngineRun, WordsInUseRightAfterIntmemAreZero) {
  std::vector<int32_t> work(4096);
  ctx().work = work.data();
  // The size has to be set before INTMEM, and selector 11 reports it back below.
  ctx().blocks.totalWords = 4096;
  INTMEM(work.data(), record());
  int32_t mode = 0, sel = 10, iv = -5;
  double rv = 0.0;
  LINKTOTELV(work.data(), record(), &mode, &sel, &rv, &iv);
  EXPECT_EQ(iv, 0);
  sel = 11;
  LINKTOTELV(work.data(), record(), &mode, &sel, &rv, &iv);
  EXPECT_EQ(iv, 4096);
  ctx().work = nullptr;
}

TEST_F(EngineRun, FreshRecordDefaults) {
  const telvar::TlvContext &t = ctx();
  EXPECT_EQ(t.modelLines, 0);
  EXPECT_EQ(t.solverStatus, 12);
  EXPECT_EQ(t.traceLevel, 0);
  EXPECT_EQ(t.takeCount, 0);
  EXPECT_EQ(t.divertDepth, 0);
  // The prompt is compared by length, two characters, and not as a terminated string.
  EXPECT_EQ(std::string(t.prompt, 2), ": ");
  EXPECT_EQ(t.blocks.maxBlocks, 480);
  EXPECT_EQ(t.opt.LINLEN, 76);
  EXPECT_EQ(t.opt.MXMEMB, 32);
  EXPECT_EQ(t.opt.HURDLESET, 0);
  EXPECT_EQ(t.openFileFree, 1);
  EXPECT_EQ(t.dbUserLen, 0);
}

TEST_F(EngineRun, CorruptedHandleLeavesTheHostRunningWithMessage9999) {
  std::vector<int32_t> work(4096);
  ctx().work = work.data();
  ctx().blocks.totalWords = 4096;
  INTMEM(work.data(), record());
  int32_t handle = 7;  // a free block number
  // The error goes to the host as message 9999 and the call returns, so the process goes on.
  RLSBLK(record(), &handle);
  ASSERT_EQ(fakeHost().errors.size(), 1u);
  EXPECT_EQ(fakeHost().errors[0].number, 9999);
  EXPECT_EQ(fakeHost().errors[0].text,
            "  The optimizer failed due to a serious error.  Please refer\r\n"
            "  to your documentation under Appendix B, \"Error Messages\".\r\n\r\n\r\n");
  int32_t type = 2, count = 4, status = -1;
  SETBLK(&type, &count, work.data(), record(), &handle, &status);
  // A further call with the same handle also returns, and adds a second message.
  EXPECT_EQ(fakeHost().errors.size(), 2u);
  ctx().work = nullptr;
}

}  // namespace
}  // namespace enginetest
