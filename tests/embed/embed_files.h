// Files of the embedding tests: a per-test file name in the test folder,
// whole-file reads, and logs split into lines.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace embedtest {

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
