// The host functions that the engine calls, over the terminal: output lines
// on standard output, command lines from standard input. On a terminal the
// prompts show, MORE waits for Enter and WARN asks OK or Cancel; input that
// is not a terminal gets no prompt and no pause (so a piped script prints
// what a log would hold) and WARN answers OK.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "quorv.h"
#include "telvf10.h"

namespace {

// Ctrl-C stops the solve that runs, through the library's handler, and never
// ends the program. Setting the library's Ctrl-C parameter through a setter
// installs that handler and clears its flag: done before every command line
// is read, a Ctrl-C typed at the prompt does not stop the next solve.
}  // namespace

void armInterrupt() {
  static QuorvEnv *env = [] {
    int error = 0;
    QuorvEnv *e = QVcreateEnv(&error, nullptr);
    return error == 0 ? e : nullptr;
  }();
  if (env != nullptr) QVsetEnvIntParameter(env, QV_IPARAM_ALLOW_CNTRLBREAK, 1);
}

namespace {

bool interactive() {
  static const bool tty = isatty(STDIN_FILENO) != 0;
  return tty;
}

// The rest of the line being handed over, and whether there is one.
std::string gPending;
bool gHavePending = false;

// Reads the next line of standard input (without its line end); false at
// the end of input.
bool readLine(std::string &line) {
  line.clear();
  int c;
  while ((c = std::getchar()) != EOF) {
    if (c == '\n') return true;
    line.push_back(static_cast<char>(c));
  }
  return !line.empty();
}

// Hands over the next characters of input into a line of *length characters'
// room: the characters written, then a NUL when it fits. False at the end
// of input.
bool nextChars(char *out, int32_t *length) {
  const int32_t room = std::max(*length, 0);
  if (!gHavePending) {
    std::fflush(stdout);
    if (!readLine(gPending)) {
      *length = 0;
      return false;
    }
    gHavePending = true;
  }
  const int32_t n = std::min<int32_t>(room, static_cast<int32_t>(gPending.size()));
  std::memcpy(out, gPending.data(), static_cast<std::size_t>(n));
  if (n < room) out[n] = 0;
  gPending.erase(0, static_cast<std::size_t>(n));
  if (gPending.empty()) gHavePending = false;
  *length = n;
  return true;
}

// Ctrl-C at a page pause ends the listing. While the pause waits, Ctrl-C
// has a handler of its own that interrupts the read (no SA_RESTART) and
// leaves the library's flag alone: the next solve is not stopped by it. The
// library's handler is back when the pause ends.
volatile std::sig_atomic_t gPauseInterrupted = 0;

void onPauseInterrupt(int) { gPauseInterrupted = 1; }

class PauseInterrupt {
 public:
  PauseInterrupt() {
    gPauseInterrupted = 0;
    struct sigaction sa {};
    sa.sa_handler = onPauseInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    installed_ = sigaction(SIGINT, &sa, &saved_) == 0;
  }
  ~PauseInterrupt() {
    if (installed_) sigaction(SIGINT, &saved_, nullptr);
  }
  PauseInterrupt(const PauseInterrupt &) = delete;
  PauseInterrupt &operator=(const PauseInterrupt &) = delete;
  bool fired() const { return gPauseInterrupted != 0; }

 private:
  struct sigaction saved_ {};
  bool installed_ = false;
};

// A prompt's cells up to the NUL cell.
void showPrompt(const char *cells, bool lineEnd) {
  if (!interactive()) return;
  std::fputs(cells, stdout);
  if (lineEnd) std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

extern "C" {

TLV_EXPORT void PRINTB(void) { std::fflush(stdout); }

// Enter shows the next page; Q, Ctrl-C or the end of input ends the
// listing. Ctrl-C stays blocked but for the wait itself (ppoll unblocks it
// atomically), so one typed before the wait begins is not missed, and one
// typed while the answer is read reaches the pause's handler, not the
// library's.
TLV_EXPORT int32_t MORE(void) {
  if (!interactive()) return 0;
  sigset_t interrupt, before;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_BLOCK, &interrupt, &before);
  std::string reply;
  bool read = false;
  bool interrupted = false;
  {
    const PauseInterrupt pause;
    std::fputs(" -- Press Enter for more, Q to stop --", stdout);
    std::fflush(stdout);
    // A terminal hands over a line per read, which the last read took whole:
    // nothing waits in standard input's buffer, and the poll sees the next.
    struct pollfd typed {STDIN_FILENO, POLLIN, 0};
    while (!pause.fired() && ppoll(&typed, 1, nullptr, &before) < 0 && errno == EINTR) {
    }
    if (!pause.fired()) read = readLine(reply);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    interrupted = pause.fired();
  }
  if (interrupted || !read) {
    // An interrupted read leaves the error mark on standard input.
    std::clearerr(stdin);
    std::fputc('\n', stdout);
    return 1;
  }
  const auto first = reply.find_first_not_of(' ');
  return first != std::string::npos && (reply[first] == 'Q' || reply[first] == 'q') ? 1 : 0;
}

// Nothing is typed ahead of a prompt on a terminal's line.
TLV_EXPORT void READCL(char *, int32_t *) {}

TLV_EXPORT void TEXTOUTF(const char *text, int32_t *cellLength, int32_t *lineEnd,
                         int32_t *selector) {
  (void)selector;
  const bool end = lineEnd != nullptr && *lineEnd != 0;
  if (cellLength != nullptr && *cellLength == 2) {
    showPrompt(text, end);
    return;
  }
  std::fputs(text, stdout);
  if (end) std::fputc('\n', stdout);
}

TLV_EXPORT void GETRSPC(const char *promptCells, char *line, int32_t *length) {
  showPrompt(promptCells, false);
  nextChars(line, length);
}

TLV_EXPORT void EVENTLOOP(char *line, int32_t *length, int32_t *flags) {
  armInterrupt();
  *flags = 0;
  if (!nextChars(line, length)) *flags |= 1;
}

TLV_EXPORT void WARN(const char *text, int32_t *, int32_t *answer) {
  std::fputc('\n', stdout);
  std::fputs(text, stdout);
  std::fputs("\n\n", stdout);
  *answer = 0;
  if (!interactive()) return;
  std::fputs("OK or Cancel? (O/C) ", stdout);
  std::fflush(stdout);
  std::string reply;
  if (readLine(reply)) {
    const auto first = reply.find_first_not_of(' ');
    if (first != std::string::npos && (reply[first] == 'C' || reply[first] == 'c')) *answer = 1;
  }
}

TLV_EXPORT void FGETFILENAME2(int32_t *mode, int32_t *length, char *name) {
  const int32_t room = std::max(*length, 0);
  showPrompt(*mode == 1 ? "File to read: " : "File to write: ", false);
  std::string typed;
  if (!readLine(typed)) {
    *length = 0;
    return;
  }
  const int32_t n = std::min<int32_t>(room, static_cast<int32_t>(typed.size()));
  std::memcpy(name, typed.data(), static_cast<std::size_t>(n));
  if (n < room) name[n] = 0;
  *length = n;
}

}  // extern "C"
