// The host functions that the engine calls, over the terminal: output lines
// on standard output, command lines from standard input. On a terminal the
// prompts show, MORE waits for Enter and WARN asks OK or Cancel; input that
// is not a terminal gets no prompt and no pause (so a piped script prints
// what a log would hold) and WARN answers OK.
#include <unistd.h>

#include <algorithm>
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

TLV_EXPORT void MORE(void) {
  if (!interactive()) return;
  std::fputs(" -- Press Enter for more --", stdout);
  std::fflush(stdout);
  std::string ignored;
  readLine(ignored);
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
