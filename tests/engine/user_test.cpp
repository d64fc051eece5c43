// @USER: the user library's MYUSER through its three-pointer contract, and
// the value asked for once when no library is loaded.
#include <dlfcn.h>

#include "engine/analyze/mathfn.h"
#include "engine_fixture.h"

namespace {

using namespace enginetest;

class UserFunction : public EngineTest {
 protected:
  // Runs USER with no library, the reply line given, output in a log.
  double ask(const std::string &reply, int32_t n, double *values,
             std::vector<std::string> *lines = nullptr) {
    telvar::FREELIBRARY(ctx());
    const std::string log = testPath("ask" + std::to_string(++asks_) + ".log");
    int32_t status = -1;
    DVRTOUT(record(), log.c_str(), &status);
    fakeHost().script = reply + "\n";
    fakeHost().pos = 0;
    const double v = telvar::USER(ctx(), n, values);
    RVRTOUT(record());
    if (lines != nullptr) *lines = splitLines(readFile(log));
    return v;
  }
  int asks_ = 0;
};

TEST_F(UserFunction, CallsMyuserWithCountValuesAndResult) {
  void *lib = dlopen(MYUSER_SAMPLE_DIR "/libmyuser.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr);
  void *fn = dlsym(lib, "MYUSER");
  ASSERT_NE(fn, nullptr);
  double values[3] = {1.5, 2.0, -0.25};
  double r = 0.0;
  telvar::CCALLUSER(fn, 3, values, r);
  EXPECT_EQ(r, 3003.25);
  // No arguments: the count is 0 and an address is still passed.
  telvar::CCALLUSER(fn, 0, nullptr, r);
  EXPECT_EQ(r, 0.0);
  // Through USER with the library in place: no prompt, the function's value.
  ctx().userFunction = fn;
  fakeHost().script.clear();
  EXPECT_EQ(telvar::USER(ctx(), 2, values), 2003.5);
  EXPECT_EQ(ctx().userValueSet, 0);
  ctx().userFunction = nullptr;
  telvar::CFREEUSER(lib);
}

TEST_F(UserFunction, AsksOnceAndKeepsTheAnswer) {
  double values[2] = {3.0, 0.125};
  std::vector<std::string> lines;
  EXPECT_EQ(ask("-2.5", 2, values, &lines), -2.5);
  EXPECT_TRUE(hasLine(lines, "  Call To @USER Function"));
  EXPECT_TRUE(hasLine(lines, "   Number of arguments:   2"));
  EXPECT_TRUE(hasLine(lines, "  Argument Values:"));
  EXPECT_TRUE(hasLine(lines, "      3.000"));
  EXPECT_TRUE(hasLine(lines, "     0.1250"));
  EXPECT_EQ(ctx().userCallFlag, 0);
  // Every later call of the context returns the answer without asking,
  // across runs.
  EXPECT_EQ(ask("7", 0, values, &lines), -2.5);
  EXPECT_FALSE(hasLine(lines, "  Call To @USER Function"));
  run("QUIT\n");
  EXPECT_EQ(ask("7", 1, values), -2.5);
}

TEST_F(UserFunction, UnreadableAnswerIsZeroAndTerseOutputOnlyPrompts) {
  ctx().opt.TERSEO = 1;
  double values[1] = {4.0};
  std::vector<std::string> lines;
  EXPECT_EQ(ask("abc", 1, values, &lines), 0.0);
  EXPECT_FALSE(hasLine(lines, "  Call To @USER Function"));
  EXPECT_EQ(ctx().userValueSet, -1);
  EXPECT_EQ(ctx().userValue, 0.0);
}

TEST_F(UserFunction, ReleasedLibraryFallsBackToAsking) {
  // After a run the library is released: a call of the same context asks.
  run("QUIT\n");
  EXPECT_EQ(ctx().userFunction, nullptr);
  EXPECT_EQ(ctx().userLibrary, nullptr);
  double values[1] = {1.0};
  EXPECT_EQ(ask("+4", 1, values), 4.0);
}

}  // namespace
