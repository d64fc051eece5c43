// APISET: the list of library parameter settings, its listing, its errors,
// its life of one run, and the passing of its entries to the library.
#include "textstore_fixture.h"

namespace enginetest {
namespace {

using ApiSet = EngineTest;
using V = std::vector<std::string>;

TEST_F(ApiSet, StoreListsTheSettings) {
  const auto lines = run("APISET 1234 INT 5\nQUIT\n");
  const int at = findLine(lines, " Custom Quorv API Parameter Settings:");
  // The heading has to be found, and not as the first line, because the next check reads the line
  // before it.
  ASSERT_GE(at, 1);
  EXPECT_EQ(lines[at - 1], "");
  EXPECT_EQ(V(lines.begin() + at + 1, lines.begin() + at + 5),
            (V{"", "   Index    Type           Value", "     1234    int          5", ""}));
  EXPECT_TRUE(fakeHost().errors.empty());
}

// An entry is identified by its number alone: the third command turns 1234 from int 5 into double
// 0.5, so three commands leave two entries.
TEST_F(ApiSet, StoringANumberAgainReplacesItsEntry) {
  const auto lines = run("APISET 1234 INT 5\nAPISET 77 DOUBLE -2.5\nAPISET 1234 DOUBLE 0.5\nQUIT\n");
  EXPECT_EQ(ctx().apisetCount, 2);
  EXPECT_EQ(ctx().apisetChanged, -1);
  // This text can only come from a listing made after the replacement, so the line that follows it
  // shows the order the list has then.
  const int last = findLine(lines, "     1234    double      0.500000");
  ASSERT_GE(last, 0);
  // The replaced entry keeps its place in the list.
  EXPECT_EQ(lines[last + 1], "       77    double      -2.50000");
}

// The error numbers a script must raise, in order, and the length of the list once it has run.
struct AnswerCase {
  const char *script;
  std::vector<int32_t> errors;
  int32_t entries;
};

// A bad number gives 228, a bad type 229 and a bad value 230. Only the refused question is asked
// again: after "APISET 12 LONG" the answer "INT 3" completes the entry for 12. A script that ends
// before the value, such as "APISET 1234", stores nothing and raises no error.
TEST_F(ApiSet, InvalidAnswersAreAskedAgain) {
  const AnswerCase cases[] = {
      {"APISET 0\n", {228}, 0},
      {"APISET 1.5\n", {228}, 0},
      {"APISET XYZ\n", {228}, 0},
      {"APISET DEFAULTS\n", {228}, 0},
      {"APISET 1234 LONG\n", {229}, 0},
      {"APISET 1234 INT 2.5\n", {230}, 0},
      {"APISET 1234 INT X\n", {230}, 0},
      {"APISET 0\n12 INT 3\n", {228}, 1},
      {"APISET 12 LONG\nINT 3\n", {229}, 1},
      {"APISET 1234 DOUBLE -2.5\n", {}, 1},
      {"APISET 1234\n", {}, 0},
  };
  for (const AnswerCase &c : cases) {
    // Errors are emptied by hand so that each script is compared with its own numbers only; the
    // entry count needs no such reset, as a new run drops the old list.
    fakeHost().errors.clear();
    run(c.script);
    EXPECT_EQ(errorNumbers(), c.errors) << c.script;
    EXPECT_EQ(ctx().apisetCount, c.entries) << c.script;
  }
}

TEST_F(ApiSet, DefaultEmptiesTheListAndAnEmptyAnswerLists) {
  auto lines = run("APISET 5 INT 1\nAPISET DEFAULT\nQUIT\n");
  EXPECT_EQ(ctx().apisetCount, 0);
  EXPECT_TRUE(hasLine(lines, " Default Quorv API parameter values restored."));
  lines = run("APISET 5 INT 1\nAPISET\n");
  // One listing comes from storing the entry and the second from the bare APISET.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "        5    int          1"), 2);
}

TEST_F(ApiSet, SettingsLastOneRun) {
  run("APISET 5 INT 1\nQUIT\n");
  // The entry outlives QUIT and goes only with the next run, so the count has to be read between
  // the two.
  EXPECT_EQ(ctx().apisetCount, 1);
  const auto lines = run("APISET\n");
  EXPECT_EQ(ctx().apisetCount, 0);
  EXPECT_FALSE(hasLine(lines, " Custom Quorv API Parameter Settings:"));
}

using ApiPass = TextStoreTest;

TEST_F(ApiPass, EntriesReachTheEnvironmentAndTheModel) {
  int err = 0;
  ctx().libEnv = QVcreateEnv(&err, nullptr);
  ASSERT_NE(ctx().libEnv, nullptr);
  ctx().libModel = QVcreateModel(ctx().libEnv, &err);
  ASSERT_NE(ctx().libModel, nullptr);
  // Starting from 1 makes the 0 expected below proof that the call wrote its status.
  int32_t status = 1;
  telvar::STOREAPIPARAM(ctx(), QV_IPARAM_SPLEX_ITRLMT, telvar::kApiInt, 4321, status);
  EXPECT_EQ(status, 0);
  telvar::STOREAPIPARAM(ctx(), QV_DPARAM_CALLBACKFREQ, telvar::kApiDouble, 2.5, status);
  // Storing does not check the number against the library; this entry is refused only when it is
  // passed on.
  telvar::STOREAPIPARAM(ctx(), 999999, telvar::kApiInt, 7, status);
  const std::string log = testPath("pass.log");
  DVRTOUT(record(), log.c_str(), &status);
  telvar::PASSAPISETPARAMS(ctx());
  RVRTOUT(record());
  int iv = 0;
  double dv = 0;
  EXPECT_EQ(QVgetEnvIntParameter(ctx().libEnv, QV_IPARAM_SPLEX_ITRLMT, &iv), 0);
  EXPECT_EQ(iv, 4321);
  EXPECT_EQ(QVgetModelIntParameter(ctx().libModel, QV_IPARAM_SPLEX_ITRLMT, &iv), 0);
  EXPECT_EQ(iv, 4321);
  EXPECT_EQ(QVgetEnvDouParameter(ctx().libEnv, QV_DPARAM_CALLBACKFREQ, &dv), 0);
  EXPECT_EQ(dv, 2.5);
  EXPECT_EQ(QVgetModelDouParameter(ctx().libModel, QV_DPARAM_CALLBACKFREQ, &dv), 0);
  EXPECT_EQ(dv, 2.5);
  EXPECT_EQ(errorNumbers(), (std::vector<int32_t>{231, 191}));
  const auto lines = splitLines(readFile(log));
  EXPECT_TRUE(hasLine(lines, "  Unable to set Quorv API paramter:"));
  EXPECT_TRUE(hasLine(lines, "       id: 999999"));
  EXPECT_TRUE(hasLine(lines, "     type:          INT"));
  EXPECT_TRUE(hasLine(lines, "    value: 7"));
  EXPECT_TRUE(hasLine(lines, "  QUORV API routine: QVset*Parameter"));
  // A refused entry stays in the list.
  EXPECT_EQ(ctx().apisetCount, 3);
  QVdeleteModel(&ctx().libModel);
}

TEST_F(ApiPass, ClearReleasesTheList) {
  int32_t status = 1;
  telvar::STOREAPIPARAM(ctx(), 3, telvar::kApiInt, 1, status);
  // Storing leaves -1 here as well, so the mark is changed first to show that clearing sets it.
  ctx().apisetChanged = 0;
  telvar::CLEARAPIPARAMS(ctx());
  EXPECT_EQ(ctx().apisetCount, 0);
  EXPECT_EQ(ctx().apisetBlock, 0);
  EXPECT_EQ(ctx().apisetChanged, -1);
}

}  // namespace
}  // namespace enginetest
