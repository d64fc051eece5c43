// The character and text rules of the engine's reports: the matrix
// picture's cell characters, the legal names of the generated-model
// display and the numbers of the MPS import; and the reports' exports
// called outside a run.
#include <gtest/gtest.h>

#include <string>

#include "engine/shell/engine.h"
#include "engine/solve/picture.h"
#include "engine_fixture.h"

namespace {

TEST(Reports, PictureCellCharacters) {
  struct Case {
    double value;
    char cell;
  } cases[] = {{1, '1'},      {9, '9'},    {2.5, 'A'},  {-0.03, 'U'}, {2000, 'D'}, {3e7, 'G'},
               {1e6, 'G'},    {999999, 'F'}, {10, 'B'}, {9.5, 'A'},   {0.5, 'T'},  {0, 'Z'},
               {5e-7, 'Z'},   {5e-6, 'Y'}, {-7, '7'},   {100, 'C'}};
  for (const Case &c : cases) EXPECT_EQ(telvar::PICCOEF(c.value), c.cell) << c.value;
}

TEST(Reports, LegalNames) {
  struct Case {
    const char *name, *legal;
  } cases[] = {{"FLOW( A, B)", "FLOW_A_B"}, {"1( X)", "_1_X"}, {"X", "X"}, {"A.B-C", "A_B_C"}};
  for (const Case &c : cases) {
    char out[64];
    int32_t length = 64;
    telvar::LEGALNAME(c.name, static_cast<int32_t>(std::string(c.name).size()), out, length);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(length)), c.legal) << c.name;
  }
}

TEST(Reports, ImportNumbers) {
  struct Case {
    double value;
    const char *text;
  } cases[] = {{0, "0"},          {5, "5"},           {0.5, "0.5"},          {1.5e-5, "0.15E-04"},
               {2e15, "0.2E+16"}, {1e30, "0.1E+31"},  {123456.75, "123456.75"}, {0.1, "0.1"}};
  for (const Case &c : cases) EXPECT_EQ(telvar::PRTNUM(c.value), c.text) << c.value;
}

}  // namespace

namespace enginetest {
namespace {

// Outside a run there is no work array: the exports do nothing and say so.
TEST_F(EngineTest, ReportExportsOutsideARunDoNothing) {
  int32_t length = 0, format = 0, status = 0;
  LOADMPS(nullptr, record(), "missing.mps", &length, &format, &status);
  EXPECT_EQ(status, 5);
  int32_t which = 1, chars = 0, ends = 0, count = -1, longest = -1, failed = 0;
  GETNOPT(nullptr, record(), &which, &chars, &ends, &count, &longest, &failed);
  EXPECT_EQ(failed, 1);
  DORANGE(nullptr, record());
  DODEBUG(nullptr, record());
  EXPECT_TRUE(fakeHost().errors.empty());
}

}  // namespace
}  // namespace enginetest
