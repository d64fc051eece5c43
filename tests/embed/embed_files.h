// Files of the embedding tests: a per-test file name in the test folder,
// whole-file reads, logs split into lines, and the small LP whose @POINTER
// results the runs check.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace embedtest {

// MAX 2X + 3Y on two rows: X = 3, Y = 1, PROFIT = 9 to pointers 1, 2, 3.
inline const char *const kM1 =
    "MODEL:\n"
    "[PROFIT] MAX = 2*X + 3*Y;\n"
    "X + Y <= 4;\n"
    "X + 3*Y <= 6;\n"
    "DATA:\n"
    "@POINTER( 1) = X;\n"
    "@POINTER( 2) = Y;\n"
    "@POINTER( 3) = PROFIT;\n"
    "ENDDATA\n"
    "END\n";

// EMBED_TEST_DIR/<suite>.<test>.<name>
inline std::string testFile(const std::string &name) {
  const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(EMBED_TEST_DIR) + "/" + info->test_suite_name() + "." + info->name() + "." +
         name;
}

inline std::string readText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> splitText(const std::string &text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

inline bool hasLine(const std::vector<std::string> &ls, const std::string &want) {
  for (const auto &l : ls)
    if (l == want) return true;
  return false;
}

}  // namespace embedtest
