// One engine instance of the console build run against the fake host.
#ifndef TESTS_CONSOLE_CONSOLEFIXTURE_H
#define TESTS_CONSOLE_CONSOLEFIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakehost.h"

class ConsoleRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test writes its files in a folder of its own: ctest runs the
    // cases side by side, and two of them writing one file name would read
    // each other's half-written text.
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string folder = std::string(info->test_suite_name()) + "." + info->name();
    for (char &c : folder)
      if (c == '/') c = '_';
    home = std::filesystem::current_path();
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    gHost = &host;
    shell.resize((static_cast<std::size_t>(SIZEOFTLVTYPE()) + 7) / 8);
    record = reinterpret_cast<TLVTYPE *>(shell.data());
    INIT(record);
  }
  void TearDown() override {
    DELETEQUORV(record);
    gHost = nullptr;
    std::filesystem::current_path(home);
  }
  // One run over the given lines; the end of the lines is the quit request.
  // The hooks count EVENTLOOP calls from 1 in every run.
  int32_t run(const std::vector<std::string> &lines) {
    host.lines.assign(lines.begin(), lines.end());
    host.eventCalls = 0;
    host.eventAt.clear();
    void *handle = nullptr;
    return TELVAR(record, &handle);
  }
  static void writeFile(const std::string &name, const std::string &content) {
    std::ofstream(name, std::ios::binary) << content;
  }

  std::filesystem::path home;
  FakeHost host;
  std::vector<uint64_t> shell;
  TLVTYPE *record = nullptr;
};

// The small LP whose optimum is X 3, Y 1, objective 9.
inline const char kSmallLp[] = "MAX = 2*X + 3*Y;\r\nX + Y <= 4;\r\nX + 3*Y <= 6;";

#endif
