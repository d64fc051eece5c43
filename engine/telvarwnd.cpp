// The console routines of the engine built for its own console host
// (libtelvf10): command lines come from the host's command window through
// EVENTLOOP (or its response box, GETRSPC), from lines the host hands over
// from its memory, and from TAKE files; output lines go to the host's
// window through TEXTOUTF, paged with MORE; the @WARN text goes to the
// host's warning box and a missing file name to its file dialog. The rest
// of the engine calls these routines under the same names as those of the
// embedding build (embedhost.cpp), which this file replaces.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "shell/engine.h"
#include "telvf10.h"

namespace telvar {
namespace {

// Input units besides the open files: the console (the host's command
// window) and the lines the host hands over from its memory.
constexpr int32_t kConsoleUnit = 0;
constexpr int32_t kMemoryUnit = -32000;
// Room for a line handed over by the host, as for the embedding host.
constexpr int32_t kHostRoom = kHostLineMax;
// What READCL may find already typed on the command line.
constexpr int32_t kTypedRoom = 256;
// File names from the command line or the file dialog.
constexpr int32_t kFileNameRoom = 200;
// The @WARN text: the widest output line and its NUL.
constexpr int32_t kWarnRoom = 200;

const char kWarnNotice[] =
    "TELVAR has encountered an @WARN function in the model. Please press the OK button to "
    "continue, or press Cancel to halt the solver.";

// The prompt's cells followed by one cell of two NUL characters.
std::string promptCells(const char *prompt, int32_t pairs) {
  std::string cells(prompt, static_cast<std::size_t>(2 * std::max(pairs, 0)));
  cells.append(2, '\0');
  return cells;
}

// The unit of the outermost input level: paging only while the user reads
// output at the console.
int32_t outermostUnit(const TlvContext &t) {
  return t.takeCount > 0 ? t.takeFiles[1] : t.currentInput;
}

// A line of the host (EVENTLOOP or GETRSPC): the characters written, cut at
// a NUL and clamped to the room given.
int32_t hostLineLength(const char *buf, int32_t written) {
  const int32_t n = std::clamp(written, 0, kHostRoom);
  return static_cast<int32_t>(strnlen(buf, static_cast<std::size_t>(n)));
}

// Whether a piece the host handed over, in a room one longer than a line,
// filled it: the line is longer than a line may be.
bool overlongPiece(const char *buf, int32_t written) {
  const int32_t n = std::clamp(written, 0, kHostRoom + 1);
  return static_cast<int32_t>(strnlen(buf, static_cast<std::size_t>(n))) > kHostRoom;
}

// Ends the top input level (a file is closed) and makes the level below
// current, or the base unit when none is left.
void dropLevel(TlvContext &t) {
  int32_t top = t.takeFiles[t.takeCount];
  if (top > 0) streamClose(t, top);
  t.takeFiles[t.takeCount] = 0;
  --t.takeCount;
  t.currentInput = t.takeCount > 0 ? t.takeFiles[t.takeCount] : t.baseInput;
}

void resetLineState(TlvContext &t) {
  t.lineLength = 0;
  t.readPos = 1;
}

// A write failure is reported with message 195, which is itself written to
// the current output: a failing output must not report its own report.
thread_local bool gReportingWriteFailure = false;

}  // namespace

void STRIPPROMPT(char *line, const char *prompt, int32_t &len) {
  if (len <= 0) return;
  int32_t first = 0;
  while (first < len && line[first] == ' ') ++first;
  if (first >= len || line[first] != prompt[0]) return;
  int32_t removed = first + 1;
  if (removed < len && line[removed] == ' ') ++removed;
  std::memmove(line, line + removed, static_cast<std::size_t>(len - removed));
  std::memset(line + (len - removed), ' ', static_cast<std::size_t>(removed));
  len -= removed;
}

char READCH(const char *text, int32_t length) {
  for (int32_t k = 0; k < length; ++k) {
    const char c = text[k];
    if (c == '\r' || c == '\n' || c == 0) return ' ';
    if (c != ' ') return c;
  }
  return ' ';
}

void GETTXT(TlvContext &t, const char *prompt, int32_t pairs, char *line, int32_t capacity,
            int32_t &pos, int32_t &len, int32_t flag) {
  (void)capacity;
  // 1. The rest of the current line. The engine's callers hand over the
  // position of the word they have read, so the word is passed first.
  if (nextWordOnLine(t, line, pos, len, flag)) return;
  for (;;) {
    char buf[kLineBuffer + 1];
    std::memset(buf, 0, sizeof buf);
    int32_t n = 0;
    bool answered = false;
    // 2. The console: the prompt, or the host's response box.
    if (t.currentInput == kConsoleUnit && t.baseInput == kConsoleUnit) {
      ::PRINTB();
      const std::string cells = promptCells(prompt, pairs);
      int32_t two = 2, selector = 1;
      if ((t.desktopWindow & 1) != 0 && (t.batchMode & 1) == 0) {
        int32_t room = kHostRoom;
        ::GETRSPC(cells.data(), buf, &room);
        n = hostLineLength(buf, room);
        answered = true;
      } else if (pairs == 1) {
        char typed[kTypedRoom];
        std::memset(typed, ' ', sizeof typed);
        int32_t room = kTypedRoom;
        ::READCL(typed, &room);
        // Text already typed shows where the prompt would go.
        int32_t noLineEnd = 0;
        if (READCH(typed, kTypedRoom) == ' ') ::TEXTOUTF(cells.data(), &two, &noLineEnd, &selector);
      } else {
        int32_t lineEnd = 1;
        ::TEXTOUTF(cells.data(), &two, &lineEnd, &selector);
      }
    }
    // 3. to 5. The line from the host or from the current file.
    std::memset(line, ' ', kLineBuffer);
    pos = 0;
    while (!answered) {
      if (t.currentInput == kMemoryUnit || t.currentInput == t.baseInput) {
        // After a quit request the input is over: the reads that follow
        // (the rest of a model text, a response) get nothing.
        if (t.endOfInput) {
          len = 0;
          pos = 1;
          return;
        }
        // One character more than a line may hold tells a longer line.
        int32_t room = kHostRoom + 1, flags = 0;
        ::EVENTLOOP(buf, &room, &flags);
        if ((flags & 1) == 0 && overlongPiece(buf, room)) {
          // The rest comes in further pieces; the line is refused whole.
          for (int32_t piece = room; (flags & 1) == 0 && piece == kHostRoom + 1;) {
            char rest[kHostRoom + 2];
            piece = kHostRoom + 1;
            ::EVENTLOOP(rest, &piece, &flags);
            piece = static_cast<int32_t>(strnlen(rest, static_cast<std::size_t>(std::clamp(piece, 0, kHostRoom + 1))));
          }
          refuseOverlongLine(t);
          if ((flags & 1) == 0) continue;
        }
        if ((flags & 1) != 0) {
          t.endOfInput = true;
          std::memcpy(line, "QUIT", 4);
          std::memset(t.inputLineOrig, ' ', kLineBuffer);
          std::memcpy(t.inputLineOrig, "QUIT", 4);
          len = 4;
          pos = 1;
          return;
        }
        n = hostLineLength(buf, room);
        if (pairs <= 1) STRIPPROMPT(buf, prompt, n);
        break;
      }
      if (readTakeLine(t, buf, n)) break;
      // The end of the file, or a read that failed: that level ends and
      // input goes on at the level below.
      std::FILE *f = streamFile(t, t.currentInput);
      const bool failed = f != nullptr && std::ferror(f) != 0;
      dropLevel(t);
      if (failed) ERRMSH(t, 9999);
      if (t.takeCount == 0) {
        resetLineState(t);
        len = 0;
        pos = 1;
        return;
      }
    }
    // 6. The line and its as-typed copy, TAB read as a blank.
    if (n > 0 && buf[n - 1] == '\n') --n;
    if (n > 0 && buf[n - 1] == '\r') --n;
    n = std::min(n, kLineBuffer);
    for (int32_t k = 0; k < n; ++k) {
      const char c = buf[k] == t.tabChar ? ' ' : buf[k];
      line[k] = c;
      t.inputLineOrig[k] = c;
    }
    std::memset(t.inputLineOrig + n, ' ', static_cast<std::size_t>(kLineBuffer - n));
    len = trimmedLength(line, n);
    if (len == 0) {
      pos = 0;
      return;
    }
    // 7. Echo.
    if (t.batchMode > 0 || t.opt.ECHOIN > 0) {
      const bool lineOnly = pairs != 1 || line[0] == prompt[0];
      echoLine(t, prompt, pairs, line, len, lineOnly);
    }
    // 8. The first word; a comment line is read over.
    if (firstWordOfNewLine(t, line, pos, len, flag)) return;
  }
}

void LPRINTLF(TlvContext &t, int32_t stream, const char *text, int32_t length, bool lineEnd) {
  // The text may fill its buffer to the end: its NUL goes into a copy.
  const int32_t width = t.opt.LINLEN > 0 ? t.opt.LINLEN : length;
  int32_t n = std::max(0, std::min(length, width));
  n = static_cast<int32_t>(strnlen(text, static_cast<std::size_t>(n)));
  n = trimmedLength(text, n);
  const std::string out(text, static_cast<std::size_t>(n));
  std::FILE *f = streamFile(t, stream);
  if (stream == kConsoleUnit || f == nullptr) {
    // Ended at a page pause: the rest of the command's output is not shown.
    if (t.listingEnded) return;
    if (t.batchMode == 0 && outermostUnit(t) == kConsoleUnit && lineEnd && t.opt.LENPAG != 0 &&
        t.listLineCount >= t.opt.LENPAG) {
      ::PRINTB();
      t.listLineCount = 0;
      if (MORE()) {
        t.listingEnded = true;
        return;
      }
    }
    ++t.listLineCount;
    int32_t one = 1, end = lineEnd ? 1 : 0, selector = 0;
    ::TEXTOUTF(out.c_str(), &one, &end, &selector);
    return;
  }
  bool written = std::fputs(out.c_str(), f) >= 0;
  if (written && lineEnd) written = std::fputc('\n', f) != EOF;
  if (!written && !gReportingWriteFailure) {
    gReportingWriteFailure = true;
    try {
      ERRMSH(t, 195);
    } catch (...) {
      gReportingWriteFailure = false;
      throw;
    }
    gReportingWriteFailure = false;
  }
}

void DMPSTR(TlvContext &t, int32_t first, int32_t count, int32_t &answer) {
  char text[std::max<int32_t>(kWarnRoom, sizeof kWarnNotice) + 1];
  if (count < 1 || t.work == nullptr) {
    std::memcpy(text, kWarnNotice, sizeof kWarnNotice);
  } else {
    const int32_t n = std::clamp(std::min(count, t.opt.LINLEN - 1), 0, kWarnRoom);
    std::memcpy(text, reinterpret_cast<const char *>(t.work) + (first - 1),
                static_cast<std::size_t>(n));
    text[n] = 0;
  }
  int32_t one = 1;
  ::WARN(text, &one, &answer);
}

void PTEKOD(TlvContext &t, int32_t stream, int32_t code) { printErrorCode(t, stream, code); }

void LUNGET2(TlvContext &t, int32_t &stream, int32_t mode) {
  stream = 0;
  NXBLNK(t, true);
  while (t.readPos <= t.lineLength && t.inputLine[t.readPos - 1] == ' ') ++t.readPos;
  char name[kFileNameRoom + 1];
  int32_t length = 0;
  if (t.readPos > t.lineLength) {
    // Nothing follows on the line: the host's file dialog names the file.
    std::memset(name, ' ', kFileNameRoom);
    name[kFileNameRoom] = 0;
    int32_t room = kFileNameRoom - 1;
    int32_t dialog = mode == 1 ? 1 : 0;
    ::FGETFILENAME2(&dialog, &room, name);
    length = std::clamp(room, 0, kFileNameRoom - 1);
    length = static_cast<int32_t>(strnlen(name, static_cast<std::size_t>(length)));
    length = trimmedLength(name, length);
  } else {
    for (int32_t p = t.readPos; p <= t.lineLength && length < kFileNameRoom - 1; ++p) {
      const char c = t.inputLineOrig[p - 1];
      if (c == '\r' || c == '\n') continue;
      if (c == 0) break;
      name[length++] = c;
    }
  }
  name[length] = 0;
  // The name stays at the front of the line, where the commands that hand it
  // on (SMPS, SMPI) read it from the read position.
  std::memcpy(t.inputLine, name, static_cast<std::size_t>(length) + 1);
  std::memcpy(t.inputLineOrig, name, static_cast<std::size_t>(length) + 1);
  t.readPos = 1;
  if (length > 0) {
    std::FILE *f = openHostFile(t, std::string(name, static_cast<std::size_t>(length)), mode);
    if (f == nullptr) {
      setTextArg(t.messageText, std::string_view(name, static_cast<std::size_t>(length)));
      ERRMSH(t, 7);
    } else {
      try {
        stream = streamAdd(t, f);
      } catch (...) {
        std::fclose(f);
        throw;
      }
    }
  }
  t.lineLength = 0;
}

void GETRTIC(const char *name, int32_t, double &value, int32_t &status, int32_t length) {
  // The host's response box asks for the value by the variable's name; the
  // answer is the number on the next line. An answer that is not a number
  // is asked again; nothing (an empty line, the end of input) stops the
  // request.
  std::string prompt(name, static_cast<std::size_t>(std::max(length, 0)));
  prompt += "?";
  if (prompt.size() % 2 != 0) prompt += ' ';
  const std::string cells = promptCells(prompt.data(), static_cast<int32_t>(prompt.size() / 2));
  for (;;) {
    char buf[kHostRoom + 1];
    std::memset(buf, 0, sizeof buf);
    int32_t room = kHostRoom;
    ::PRINTB();
    ::GETRSPC(cells.data(), buf, &room);
    const int32_t n = hostLineLength(buf, room);
    const char *first = buf, *last = buf + n;
    while (first < last && (*first == ' ' || *first == '\t')) ++first;
    while (last > first && (last[-1] == ' ' || last[-1] == '\t' || last[-1] == '\r')) --last;
    if (first == last) {
      status = 1;
      return;
    }
    if (*first == '+') ++first;
    double answer = 0.0;
    const auto r = std::from_chars(first, last, answer);
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(answer) ||
        std::fabs(answer) >= kInfinity)
      continue;
    value = answer;
    status = 0;
    return;
  }
}

void PRINTB() { ::PRINTB(); }
bool MORE() { return ::MORE() != 0; }

}  // namespace telvar

using namespace telvar;

extern "C" {

TLV_EXPORT void TAKE(TLVTYPE *record, const char *name) {
  TlvContext *t = contextOf(record);
  if (t == nullptr || name == nullptr) return;
  try {
    if (t->takeCount >= t->maxTakeDepth) {
      ERRMSH(*t, 6);
      return;
    }
    const std::string fileName(name, strnlen(name, kFileNameRoom));
    std::FILE *f = std::fopen(fileName.c_str(), "r");
    if (f == nullptr) {
      setTextArg(t->messageText, fileName);
      ERRMSH(*t, 7);
      return;
    }
    int32_t stream = 0;
    try {
      stream = streamAdd(*t, f);
    } catch (...) {
      std::fclose(f);
      return;
    }
    t->takeCount += 1;
    t->takeFiles[t->takeCount] = stream;
    t->currentInput = stream;
    resetLineState(*t);
  } catch (...) {
  }
}

TLV_EXPORT void DOMEMTAKE(TLVTYPE *record, int32_t *result) {
  TlvContext *t = contextOf(record);
  if (t == nullptr || result == nullptr) return;
  *result = 1;
  try {
    if (t->takeCount >= t->maxTakeDepth) {
      ERRMSH(*t, 6);
      return;
    }
    t->takeCount += 1;
    t->takeFiles[t->takeCount] = kMemoryUnit;
    t->currentInput = kMemoryUnit;
    resetLineState(*t);
    *result = 0;
  } catch (...) {
  }
}

TLV_EXPORT void UNDOMEMTAKE(TLVTYPE *record) {
  TlvContext *t = contextOf(record);
  if (t == nullptr || t->takeCount < 1) return;
  dropLevel(*t);
  resetLineState(*t);
}

}  // extern "C"
