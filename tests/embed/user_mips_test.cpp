// The two shared small MIPs as a console user runs them (take, TERSE, GO)
// through the engine: optimum, branches and simplex iterations of the
// search as today's numbers. A speed change that leaves the search's path
// alone leaves these alone; a change of path must say why and update them.
// A second GO of jobsched in the same environment reaches the same optimum
// (its search starts from what the first run left, so its counts are not
// the first run's); production, whose search is long, runs once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "telvd10.h"

namespace {

struct Report {
  double objective = -1;
  long steps = -1;       // "Extended solver steps": the search's branches
  long iterations = -1;  // "Total solver iterations"
};

// The reports of every GO in the log, in order.
std::vector<Report> reports(const std::string& log) {
  std::vector<Report> out;
  size_t at = 0;
  const std::string key = "Objective value:";
  while ((at = log.find(key, at)) != std::string::npos) {
    Report r;
    r.objective = std::strtod(log.c_str() + at + key.size(), nullptr);
    const size_t s = log.find("Extended solver steps:", at);
    const size_t i = log.find("Total solver iterations:", at);
    if (s != std::string::npos) r.steps = std::strtol(log.c_str() + s + 22, nullptr, 10);
    if (i != std::string::npos) r.iterations = std::strtol(log.c_str() + i + 24, nullptr, 10);
    out.push_back(r);
    at += key.size();
  }
  return out;
}

std::string run_go(const std::string& tlv, bool twice) {
  char tmpl[] = "/tmp/quorv_usermip_XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd < 0) return "";
  close(fd);
  TlvEnv* env = QVcreateEnvTlv();
  if (env == nullptr) return "";
  QVopenLogFileTlv(env, tmpl);
  const std::string script = "take " + tlv + "\nTERSE\nGO\n" + (twice ? "GO\n" : "") + "QUIT\n";
  QVexecuteScriptTlv(env, script.c_str());
  QVcloseLogFileTlv(env);
  QVdeleteEnvTlv(env);
  std::ifstream in(tmpl);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(tmpl);
  return text.str();
}

struct Case {
  const char* name;
  double objective;
  long steps;
  long iterations;
  bool twice;  // a second GO in the same environment
};

// Today's search on each model: the optimum is the data README's.
const Case kCases[] = {
    {"jobsched", 30, 168, 4044, true},
    {"production", 10062, 59547, 83465, false},
};

TEST(UserMips, OptimumBranchesAndIterations) {
  const std::string dir = USER_MIPS_DIR;
  if (access((dir + "/jobsched.tlv").c_str(), R_OK) != 0) {
    if (std::getenv("CI") != nullptr) FAIL() << "the shared user MIPs are missing: " << dir;
    GTEST_SKIP() << "the shared user MIPs are not at " << dir;
  }
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string log = run_go(dir + "/" + c.name + ".tlv", c.twice);
    const std::vector<Report> r = reports(log);
    ASSERT_EQ(r.size(), c.twice ? 2u : 1u) << log;
    EXPECT_DOUBLE_EQ(r[0].objective, c.objective);
    EXPECT_EQ(r[0].steps, c.steps);
    EXPECT_EQ(r[0].iterations, c.iterations);
    if (c.twice) {
      EXPECT_DOUBLE_EQ(r[1].objective, c.objective);
    }
  }
}

}  // namespace
