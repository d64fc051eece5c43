// The cases of a shared data set (Netlib, Maros-Meszaros) as test
// parameters: one per line of the set's optima.csv, named for GoogleTest,
// with the rule that a missing set skips outside CI and fails in it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "mps_test_reader.h"
#include "quorv.h"
#include "sanitized.h"

namespace mpstest {

#if QUORV_ASAN
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

inline bool in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

struct SharedCase {
  std::string name;
  double optimum;
};
inline void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.name; }

// The cases of the set in `folder` (below the shared data), in file order;
// none when its optima.csv cannot be read.
inline std::vector<SharedCase> shared_cases(const std::string& folder) {
  std::vector<std::pair<std::string, double>> rows;
  std::string error;
  std::vector<SharedCase> out;
  if (!read_optima(test_data_dir() + "/" + folder + "/optima.csv", &rows, &error)) return out;
  for (const auto& [name, value] : rows) out.push_back({name, value});
  return out;
}

// A test name of the case: letters and digits, others as '_'.
template <typename Info>
std::string shared_case_name(const Info& info) {
  std::string s = info.param.name;
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

// A test over the files of a set: the case's file unpacked and read into a
// model of its own environment, all of it released afterwards.
class SharedFileTest : public ::testing::TestWithParam<SharedCase> {
 protected:
  // Unpacks `folder`/NAME`ext`.gz and reads it with the MPS reader's
  // `format`; skips (outside CI) or fails without the data.
  void open_case(const std::string& folder, const std::string& ext, int format) {
    const std::string& name = GetParam().name;
    // One copy per process: test programs run side by side, and one
    // that removed its copy must not take another's away mid-read.
    path_ = ::testing::TempDir() + "shared_" + std::to_string(getpid()) + "_" + folder + "_" +
            name + ext;
    std::string error;
    if (!unpack_to(test_data_dir() + "/" + folder + "/" + name + ext + ".gz", path_, &error)) {
      if (!in_ci()) GTEST_SKIP() << "no " << folder << " data: " << error;
      FAIL() << error;
    }
    int rc = -1;
    env_ = QVcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(QVreadMPSFile(model_, path_.c_str(), format), 0);
  }
  void TearDown() override {
    if (model_ != nullptr) QVdeleteModel(&model_);
    if (env_ != nullptr) QVdeleteEnv(&env_);
    if (!path_.empty()) std::remove(path_.c_str());
  }
  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
  std::string path_;
};

}  // namespace mpstest
