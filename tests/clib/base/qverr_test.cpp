// The error-message table and the two calls that turn codes and file errors
// into text.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <string>

#include "clib/base/env.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"

namespace {

// Every code that has a text, with the text byte for byte.
const std::map<int, std::string> kTexts = {
    {2001, "Could not allocate enough memory."},
    {2002, "Could not open file for problem I/O."},
    {2003, "There is an error in the MPS file."},
    {2004, "An invalid constraint type was found."},
    {2005, "Model data is inconsistent."},
    {2006, "Specified solver type is not known."},
    {2007, "Specified objective sense is invalid."},
    {2008, "There is an error in the MPI file."},
    {2009, "Requested information is not available."},
    {2010, "Illegal NULL pointer as argument."},
    {2011, "Specified parameter cannot be set."},
    {2012, "Specified index is out of range."},
    {2013, "Specified error-message file is not found."},
    {2014, "Specified variable is not found in the model."},
    {2015, "Internal error -- please contact Quorv Systems.."},
    {2016, "Iteration limit is reached before solving to completion."},
    {2017, "Time limit is reached before solving to completion."},
    {2018, "Specified model is not convex."},
    {2019, "Solver stopped because of numerical instability."},
    {2021, "Solver stopped because of no improvement in step size."},
    {2023, "User interrupt."},
    {2024, "Specified parameter is out of range."},
    {2025, "Error in input."},
    {2029, "Specified feature is not yet supported."},
    {2030, "Specified model is already loaded."},
    {2031, "Model data is not loaded."},
    {2032, "Specified index has duplicates."},
    {2033, "Instruction list is not loaded."},
    {2037, "Branch limit is reached in the Branch-and-Bound method."},
    {2038, "Model contains unsupported function for global solver."},
    {2039, "Branch limit is reached in the global solver."},
    {2040, "The specified decomposition type is invalid."},
    {2041, "The specified variable type is invalid."},
    {2042, "The specified value for basis status does not match to the  upper or lower bound "
           "the variable can attain."},
    {2043, "The specified basis status for a column is invalid."},
    {2044, "The given basis is invalid."},
    {2045, "The specified basis status for  a constraint's slack//surplus is invalid."},
    {2046, "The specified model is already a block of a decomposed model."},
    {2047, "The input values fall out side allowed range."},
    {2048, "The index vector that mark the beginning of structural columns in three (or four) "
           "vector representation of the underlying model is invalid."},
    {2049, "The specified column index is out of range for the underlying model."},
    {2050, "The number of nonzeroes in one or more columns specified is invalid or "
           "inconsistent with other input vectors."},
    {2051, "The error code inquired about is invalid."},
    {2052, "The specified row index is out of range for the underlying model."},
    {2053, "The total number of nonzeroes specified is invalid or inconsistent with other "
           "input."},
    {2054, "Model is not linear."},
    {2056, "Model contains user function that is not supplied."},
    {2058, "Illegal string operation."},
    {2059, "String list is already loaded."},
    {2060, "String list is not loaded."},
    {2061, "String length limit is reached in the instruction list."},
    {2062, "Instruction list has incorrect numbers of elements."},
    {2063, "Instruction list has a too short length."},
    {2064, "Instruction list has conflicted variable bounds."},
    {2065, "Instruction list contains syntax error."},
};

// The order in which the texts lie in the pool.
const int kPoolOrder[] = {2001, 2002, 2003, 2008, 2004, 2005, 2006, 2007, 2009, 2010, 2012,
                          2013, 2014, 2029, 2015, 2016, 2017, 2019, 2011, 2018, 2021, 2037,
                          2023, 2024, 2025, 2030, 2031, 2033, 2032, 2038, 2039, 2054, 2050,
                          2040, 2041, 2042, 2043, 2044, 2045, 2046, 2047, 2048, 2049, 2051,
                          2052, 2053, 2056, 2058, 2059, 2060, 2061, 2062, 2063, 2064, 2065};

constexpr size_t kBuffer = 512;

class ErrorMessageTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      int code = -1;
      env_ = QVcreateEnv(&code, nullptr);
      ASSERT_NE(env_, nullptr);
      ASSERT_EQ(code, 0);
    }
  }
  void TearDown() override {
    if (env_ != nullptr) {
      EXPECT_EQ(QVdeleteEnv(&env_), 0);
    }
  }
  QuorvEnv* env_ = nullptr;
};

TEST_P(ErrorMessageTest, EveryCodeGivesItsExactTextOrTheEmptyText) {
  ASSERT_EQ(kTexts.size(), 55u);
  for (int code = 1; code <= 2065; ++code) {
    char buffer[kBuffer];
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(QVgetErrorMessage(env_, code, buffer), 0) << code;
    auto it = kTexts.find(code);
    std::string expected = it == kTexts.end() ? std::string() : it->second;
    EXPECT_EQ(std::string(buffer), expected) << code;
  }
}

TEST_P(ErrorMessageTest, CodesWithoutTextSucceedWithEmptyText) {
  for (int code : {2020, 2022, 2057, 1, 2000}) {
    char buffer[kBuffer] = "stale";
    EXPECT_EQ(QVgetErrorMessage(env_, code, buffer), 0) << code;
    EXPECT_STREQ(buffer, "") << code;
  }
}

TEST_P(ErrorMessageTest, CodesOutsideTheRangeLeaveTheBufferUntouched) {
  for (int code : {0, -1, 2066, INT_MIN, INT_MAX}) {
    char buffer[kBuffer] = "untouched";
    EXPECT_EQ(QVgetErrorMessage(env_, code, buffer), 2051) << code;
    EXPECT_STREQ(buffer, "untouched") << code;
  }
}

TEST_P(ErrorMessageTest, NullBufferIsRefused) {
  EXPECT_EQ(QVgetErrorMessage(env_, 2001, nullptr), 2010);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutEnvironment, ErrorMessageTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithEnvironment" : "WithoutEnvironment";
                         });

TEST(MessageTable, TextsLieBackToBackInTheirOrderAndThePoolIsShrunk) {
  int32_t cap = -1;
  int32_t len = -1;
  int32_t* index = nullptr;
  char* pool = nullptr;
  ASSERT_EQ(qverr_build_table(&cap, &len, &index, &pool, "no/such/file"), 0);

  int32_t offset = 0;
  size_t longest = 0;
  for (int code : kPoolOrder) {
    const std::string& text = kTexts.at(code);
    ASSERT_EQ(index[code], offset) << code;
    EXPECT_EQ(std::string(pool + offset), text) << code;
    offset += static_cast<int32_t>(text.size()) + 1;
    longest = std::max(longest, text.size());
  }
  EXPECT_EQ(len, offset);
  EXPECT_EQ(cap, len + 1);
  EXPECT_EQ(longest, 139u);

  int withText = 0;
  for (int code = 0; code < QVERR_INDEX_SIZE; ++code) withText += index[code] >= 0;
  EXPECT_EQ(withText, 55);
  EXPECT_EQ(index[0], -1);
  EXPECT_EQ(index[2066], -1);
  mem_free(index);
  mem_free(pool);
}

TEST(MessageTable, AddingGrowsThePoolAndKeepsEarlierTexts) {
  int32_t cap = 0;
  int32_t len = 0;
  int32_t* index = nullptr;
  char* pool = nullptr;
  ASSERT_EQ(mem_malloc_ints(&index, QVERR_INDEX_SIZE, "test", __LINE__), 0);
  for (int32_t i = 0; i < QVERR_INDEX_SIZE; ++i) index[i] = -1;

  ASSERT_EQ(qverr_add_message(&cap, &len, index, &pool, "first", 2001), 0);
  EXPECT_EQ(cap, 0 + 5 + 10001);
  EXPECT_EQ(len, 6);
  // Fill up to the growth threshold: length + len + 2 >= cap grows.
  std::string filler(static_cast<size_t>(cap - len - 3), 'f');
  ASSERT_EQ(qverr_add_message(&cap, &len, index, &pool, filler.c_str(), 2002), 0);
  EXPECT_EQ(cap, 5 + 10001);
  std::string big(20, 'b');
  ASSERT_EQ(qverr_add_message(&cap, &len, index, &pool, big.c_str(), 2003), 0);
  EXPECT_EQ(cap, 6 + static_cast<int32_t>(filler.size()) + 1 + 20 + 10001);

  EXPECT_STREQ(pool + index[2001], "first");
  EXPECT_EQ(std::string(pool + index[2002]), filler);
  EXPECT_EQ(std::string(pool + index[2003]), big);
  mem_free(index);
  mem_free(pool);
}

TEST(FileError, ModelWithoutFileErrorAndNullModelGiveLineZeroAndEmptyText) {
  int code = -1;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  ASSERT_NE(env, nullptr);
  QuorvModel* model = QVcreateModel(env, &code);
  ASSERT_NE(model, nullptr);

  for (QuorvModel* m : {model, static_cast<QuorvModel*>(nullptr)}) {
    int line = 99;
    char text[kBuffer] = "stale";
    EXPECT_EQ(QVgetFileError(m, &line, text), 0);
    EXPECT_EQ(line, 0);
    EXPECT_STREQ(text, "");
  }

  const char kLine[] = "ROWS  bad line";
  ASSERT_EQ(mem_malloc_bytes(&model->fileErrText, sizeof kLine, "test", __LINE__), 0);
  std::memcpy(model->fileErrText, kLine, sizeof kLine);
  model->fileErrLine = 17;
  int line = 0;
  char text[kBuffer] = "";
  EXPECT_EQ(QVgetFileError(model, &line, text), 0);
  EXPECT_EQ(line, 17);
  EXPECT_STREQ(text, kLine);
  EXPECT_EQ(QVgetFileError(model, nullptr, nullptr), 0);

  EXPECT_EQ(QVdeleteEnv(&env), 0);
}

}  // namespace
