// Ctrl-C during an integer search: one SIGINT, whenever it comes, stops the
// search with the user interrupt, also when it lands in a heuristic's own
// search, a relaxation or a progress report whose answer the step does not
// need. A forked child sends the signal once the search's progress callback
// has run a given number of times; nothing waits for a time.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "clib/base/qverr.h"
#include "clib/base/runctl.h"
#include "quorv.h"

namespace {

// A market-split model: four rows of 34 binaries each meeting half its
// coefficients' sum, with a slack pair per row whose sum is minimised.
// Proving its optimum takes the search far longer than any case here runs.
QuorvModel *marketSplit(QuorvEnv *env) {
  constexpr int kRows = 4, kBinaries = 34, kCols = kBinaries + 2 * kRows;
  uint32_t state = 12345;
  std::vector<std::vector<double>> a(kRows, std::vector<double>(kBinaries));
  std::vector<double> rhs(kRows);
  for (int i = 0; i < kRows; ++i) {
    double sum = 0;
    for (int j = 0; j < kBinaries; ++j) {
      state = state * 214013u + 2531011u;
      a[i][j] = static_cast<double>((state >> 16) % 100);
      sum += a[i][j];
    }
    rhs[i] = static_cast<double>(static_cast<int64_t>(sum / 2));
  }
  std::vector<double> c(kCols, 0.0), lower(kCols, 0.0), upper(kCols, 1e30), values;
  std::vector<int> begin(1, 0), index;
  for (int j = 0; j < kBinaries; ++j) {
    upper[j] = 1.0;
    for (int i = 0; i < kRows; ++i) {
      if (a[i][j] == 0.0) continue;
      index.push_back(i);
      values.push_back(a[i][j]);
    }
    begin.push_back(static_cast<int>(index.size()));
  }
  for (int i = 0; i < kRows; ++i) {
    for (double sign : {1.0, -1.0}) {
      c[begin.size() - 1] = 1.0;
      index.push_back(i);
      values.push_back(sign);
      begin.push_back(static_cast<int>(index.size()));
    }
  }
  int code = 0;
  QuorvModel *m = QVcreateModel(env, &code);
  if (m == nullptr) return nullptr;
  const std::string senses(kRows, 'E');
  std::string types(kBinaries, 'B');
  types += std::string(2 * kRows, 'C');
  if (QVloadLPData(m, kRows, kCols, 1, 0.0, c.data(), rhs.data(), senses.c_str(),
                   static_cast<int>(index.size()), begin.data(), nullptr, values.data(),
                   index.data(), lower.data(), upper.data()) != 0 ||
      QVloadVarType(m, types.c_str()) != 0) {
    QVdeleteModel(&m);
    return nullptr;
  }
  return m;
}

// The progress callback: at its `trigger`-th call it tells the child, which
// sends the signal, by one byte on the pipe.
struct Trigger {
  int64_t calls = 0;
  int64_t trigger = 0;
  int pipeOut = -1;
};

int onProgress(QuorvModel *, int, void *data) {
  auto *t = static_cast<Trigger *>(data);
  if (++t->calls == t->trigger) {
    const char byte = 1;
    (void)!write(t->pipeOut, &byte, 1);
  }
  return 0;
}

// The process's handlers of SIGINT and SIGQUIT as they were, put back when
// the case ends; the library's flag is left clear.
class SignalsKept {
 public:
  SignalsKept() {
    sigaction(SIGINT, nullptr, &interrupt_);
    sigaction(SIGQUIT, nullptr, &quit_);
  }
  ~SignalsKept() {
    runctl_install_interrupt();
    sigaction(SIGINT, &interrupt_, nullptr);
    sigaction(SIGQUIT, &quit_, nullptr);
  }

 private:
  struct sigaction interrupt_ {}, quit_ {};
};

class SearchInterrupt : public ::testing::TestWithParam<int64_t> {};

TEST_P(SearchInterrupt, OneSigintStopsTheSearch) {
  const SignalsKept kept;
  int code = 0;
  QuorvEnv *env = QVcreateEnv(&code, nullptr);
  ASSERT_NE(env, nullptr);
  QuorvModel *m = marketSplit(env);
  ASSERT_NE(m, nullptr);
  // A lost signal lets the search run to this limit instead of stopping.
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_MIP_TIMLIM, 120), 0);
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_ALLOW_CNTRLBREAK, 1), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t parent = getpid();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[1]);
    char byte = 0;
    // The pipe closes without a byte when the search ends first.
    if (read(fds[0], &byte, 1) == 1) kill(parent, SIGINT);
    _exit(0);
  }
  close(fds[0]);
  Trigger t;
  t.trigger = GetParam();
  t.pipeOut = fds[1];
  ASSERT_EQ(QVsetCallback(m, onProgress, &t), 0);
  int status = 0;
  const int rc = QVsolveMIP(m, &status);
  close(fds[1]);
  int childStatus = 0;
  waitpid(child, &childStatus, 0);
  ASSERT_GE(t.calls, t.trigger) << "the search ended before the signal";
  EXPECT_EQ(rc, QVERR_INTERRUPT) << "after " << t.calls << " progress calls";
  QVdeleteModel(&m);
  QVdeleteEnv(&env);
}

// From the root's first relaxation into the tree, across the heuristics'
// own searches.
INSTANTIATE_TEST_SUITE_P(ProgressCalls, SearchInterrupt,
                         ::testing::Values(1, 1000, 30000, 410000, 1000000, 1500000));

}  // namespace
