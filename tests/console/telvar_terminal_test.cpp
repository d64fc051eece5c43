// telvar on a terminal, as a user meets it: a pseudo-terminal runs the
// program, the test types on it and reads what it shows. Q or Ctrl-C at a
// page pause ends the listing and the prompt comes back; Ctrl-C during an
// integer search stops it (73, the incumbent) and telvar reads on. The test
// waits for the program's output, never for a time: the deadline only ends a
// run that would otherwise hang.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

constexpr auto kDeadline = std::chrono::seconds(120);

class Terminal {
 public:
  Terminal() {
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      execl(TELVAR_PROGRAM, "telvar", static_cast<char *>(nullptr));
      _exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  Terminal(const Terminal &) = delete;
  Terminal &operator=(const Terminal &) = delete;

  bool started() const { return pid_ > 0 && master_ >= 0; }
  void type(const std::string &keys) { (void)!write(master_, keys.data(), keys.size()); }

  // Reads until the screen shows `text` after what an earlier wait took;
  // false at the deadline or when the program ended first.
  bool waitFor(const std::string &text) {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    for (;;) {
      const std::size_t at = shown_.find(text, taken_);
      if (at != std::string::npos) {
        taken_ = at + text.size();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      struct pollfd p {master_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return false;
      shown_.append(buf, static_cast<std::size_t>(n));
    }
  }
  // The exit status once the program has ended (it reads a QUIT typed
  // before); what it still shows is read first.
  int exitStatus() {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    char buf[4096];
    while (std::chrono::steady_clock::now() < end) {
      struct pollfd p {master_, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) continue;
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      shown_.append(buf, static_cast<std::size_t>(n));
    }
    int status = -1;
    if (waitpid(pid_, &status, 0) == pid_) pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // What the screen showed after the last text waited for, up to `text`.
  std::string between(const std::string &text) {
    const std::size_t from = taken_;
    if (!waitFor(text)) return shown_.substr(from);
    return shown_.substr(from, taken_ - from);
  }
  const std::string &shown() const { return shown_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::string shown_;
  std::size_t taken_ = 0;
};

const char kPause[] = "-- Press Enter for more, Q to stop --";
const char kSmallModel[] = "MODEL:\rMAX = 2*X + 3*Y;\rX + Y <= 4;\rX + 3*Y <= 6;\rEND\r";

// A model whose solution report runs to more than 800 lines.
std::string longReportModel() {
  return "MODEL:\rSETS:\rS /1..400/: X;\rENDSETS\rMAX = @SUM(S: X);\r@FOR(S(I): X(I) <= I);\rEND\r";
}

struct PauseKey {
  const char *name;
  const char *keys;
};

class PagePause : public ::testing::TestWithParam<PauseKey> {};

TEST_P(PagePause, EndsTheListingAndTheNextModelSolves) {
  Terminal term;
  ASSERT_TRUE(term.started());
  ASSERT_TRUE(term.waitFor(": "));
  term.type("PAGE 10\r" + longReportModel() + "GO\r");
  ASSERT_TRUE(term.waitFor(kPause)) << term.shown();
  term.type(GetParam().keys);
  // The listing ends: the prompt comes back, without the rest of the report.
  const std::string rest = term.between("\n: ");
  EXPECT_EQ(rest.find("X( 400)"), std::string::npos) << rest;
  EXPECT_EQ(rest.find(kPause), std::string::npos) << rest;
  term.type(std::string("PAGE 0\r") + kSmallModel + "GO\r");
  EXPECT_TRUE(term.waitFor("Objective value:                              9.000000")) << term.shown();
  EXPECT_EQ(term.shown().find("Error Code:   73"), std::string::npos) << term.shown();
  term.type("QUIT\r");
  EXPECT_EQ(term.exitStatus(), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, PagePause,
                         ::testing::Values(PauseKey{"Q", "Q\r"}, PauseKey{"q", " q\r"},
                                           PauseKey{"CtrlC", "\x03"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TerminalPaging, EnterShowsTheNextPage) {
  Terminal term;
  ASSERT_TRUE(term.started());
  ASSERT_TRUE(term.waitFor(": "));
  term.type("PAGE 10\r" + longReportModel() + "GO\r");
  ASSERT_TRUE(term.waitFor(kPause)) << term.shown();
  term.type("\r");
  EXPECT_TRUE(term.waitFor(kPause)) << term.shown();
  term.type("Q\rQUIT\r");
  EXPECT_EQ(term.exitStatus(), 0);
}

// A market-split model: four rows of 34 binaries each meeting half its
// sum, with slacks; proving its optimum takes far longer than the test runs.
void writeMarketSplit(const std::string &path) {
  std::ofstream out(path);
  uint32_t s = 12345;
  out << "MODEL:\nMIN = P1 + N1 + P2 + N2 + P3 + N3 + P4 + N4;\n";
  for (int i = 1; i <= 4; ++i) {
    int64_t sum = 0;
    for (int j = 1; j <= 34; ++j) {
      s = s * 214013u + 2531011u;
      const uint32_t a = (s >> 16) % 100;
      sum += a;
      out << (j > 1 ? " + " : "") << a << "*X" << j << (j % 8 == 0 ? "\n" : "");
    }
    out << " + P" << i << " - N" << i << " = " << sum / 2 << ";\n";
  }
  for (int j = 1; j <= 34; ++j) out << "@BIN(X" << j << ");\n";
  out << "END\n";
}

TEST(TerminalInterrupt, CtrlCStopsTheSearchAndTelvarReadsOn) {
  writeMarketSplit("split.tlv");
  Terminal term;
  ASSERT_TRUE(term.started());
  ASSERT_TRUE(term.waitFor(": "));
  term.type("TAKE split.tlv\rGO\r");
  ASSERT_TRUE(term.waitFor("Solving model ...")) << term.shown();
  term.type("\x03");
  ASSERT_TRUE(term.waitFor(" A user interrupt occurred.")) << term.shown();
  EXPECT_TRUE(term.waitFor("\n: ")) << term.shown();
  term.type(std::string(kSmallModel) + "GO\r");
  EXPECT_TRUE(term.waitFor("Objective value:                              9.000000")) << term.shown();
  term.type("QUIT\r");
  EXPECT_EQ(term.exitStatus(), 0);
}

}  // namespace
