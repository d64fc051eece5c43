// Host input and output shared by both builds of the engine: output lines
// (LPRINT, BLANKL), the echo of input lines, lines of TAKE files, the error
// code line, error capture for the host's error callback, the log file and
// the host's copy of the model text. The routines that talk to the host
// itself (GETTXT, LPRINTLF, DMPSTR, LUNGET2, PRINTB, MORE) are those of the
// build: embedhost.cpp for the embedding interface, telvarwnd.cpp for the
// console host.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "shell/engine.h"
#include "shell/telvfd10.h"

namespace telvar {
namespace {

// The prompts whose answers are never echoed.
bool isPasswordPrompt(const char *prompt, int32_t pairs) {
  const std::string p(prompt, static_cast<std::size_t>(2 * pairs));
  return p == "Password? " || p == "Please reenter password to verify:" ||
         p == "Database password?";
}

// The echo of a line just read (steps of the echo rule: prompt and line, the
// line alone, or no password).
}  // namespace

void echoLine(TlvContext &t, const char *prompt, int32_t pairs, const char *line, int32_t len,
              bool lineOnly) {
  std::string e;
  if (isPasswordPrompt(prompt, pairs)) {
    e.assign(prompt, static_cast<std::size_t>(2 * pairs));
  } else {
    int32_t shown = len;
    // A command line of HIDE or DBPWD shows its command word only.
    int32_t w = 1;
    while (w <= len && line[w - 1] == ' ') ++w;
    int32_t we = w;
    while (we <= len && line[we - 1] != ' ') ++we;
    if (pairs == 1 && w <= len) {
      const int32_t k = matchCommand(line, w, len);
      if (k == 39 || k == 50) shown = we - 1;
    }
    if (lineOnly) {
      e.assign(line, static_cast<std::size_t>(std::min(shown, 200)));
    } else {
      e.assign(prompt, 2);
      e.append(line, static_cast<std::size_t>(std::min(shown, 198)));
    }
  }
  std::memset(t.echoText, ' ', sizeof t.echoText - 1);
  std::memcpy(t.echoText, e.data(), std::min<std::size_t>(e.size(), kHostLineMax));
  LPRINTLF(t, t.screenOutput, e.data(), static_cast<int32_t>(e.size()), true);
}

bool readTakeLine(TlvContext &t, char *buf, int32_t &n) {
  std::FILE *f = streamFile(t, t.currentInput);
  if (f == nullptr) return false;
  const int32_t capacity = std::min(t.lineCapacity, kFileLineMax);
  for (;;) {
    // The whole physical line is read; only its first characters are kept.
    char tmp[kFileLineMax + 2];
    int64_t length = 0;
    int c = 0;
    while ((c = std::getc(f)) != EOF && c != '\n') {
      if (length < static_cast<int64_t>(sizeof tmp)) tmp[length] = static_cast<char>(c);
      ++length;
    }
    if (c == EOF && length == 0) return false;
    // A line written with CR LF loses its CR as well.
    if (length > 0 && length <= static_cast<int64_t>(sizeof tmp) && tmp[length - 1] == '\r') --length;
    else if (length > static_cast<int64_t>(sizeof tmp)) length = sizeof tmp;
    if (length > capacity) {
      // Cut into pieces the line would read as other lines, or lose its
      // end: it is refused whole and reading goes on after it.
      refuseOverlongLine(t);
      if (c == EOF) return false;
      continue;
    }
    n = static_cast<int32_t>(length);
    std::memcpy(buf, tmp, static_cast<std::size_t>(n));
    return true;
  }
}

void refuseOverlongLine(TlvContext &t) {
  ERRMSH(t, 3);
  ++t.overlongLines;
}

bool nextWordOnLine(const TlvContext &t, const char *line, int32_t &pos, int32_t len, int32_t flag) {
  if (pos < 1 || pos > len) return false;
  while (pos <= len && line[pos - 1] != ' ') ++pos;
  while (pos <= len && line[pos - 1] == ' ') ++pos;
  return pos <= len && !(flag == 1 && line[pos - 1] == t.commentChar);
}

bool firstWordOfNewLine(const TlvContext &t, char *line, int32_t &pos, int32_t len, int32_t flag) {
  if (flag > 0) {
    char scratch[kLineBuffer];
    USHIFT(line, len, scratch);
  }
  pos = 1;
  while (pos <= len && line[pos - 1] == ' ') ++pos;
  return pos <= len && !(flag == 1 && line[pos - 1] == t.commentChar);
}

void printErrorCode(TlvContext &t, int32_t stream, int32_t code) {
  BLANKL(t, stream, 1);
  char field[6];
  if (code > 99999 || code < -9999) std::memcpy(field, "*****", 6);
  else std::snprintf(field, sizeof field, "%5d", code);
  std::string line = " [Error Code:";
  line += field;
  line += "]";
  LPRINT(t, stream, line);
  BLANKL(t, stream, 1);
}

void LPRINT(TlvContext &t, int32_t stream, const char *text, int32_t length) {
  LPRINTLF(t, stream, text, length, true);
}

void LPRINT(TlvContext &t, int32_t stream, std::string_view text) {
  LPRINTLF(t, stream, text.data(), static_cast<int32_t>(text.size()), true);
}

void BLANKL(TlvContext &t, int32_t stream, int32_t n) {
  static const std::string blanks(kHostLineMax, ' ');
  for (int32_t k = 0; k < n; ++k) LPRINT(t, stream, blanks);
}

void QVBPOST(TlvContext &t, const char *text, int32_t) {
  if (t.opt.TERSEO >= 2) return;
  int32_t n = 0;
  while (n < 199 && text[n] != 0) ++n;
  std::string line = " ";
  line.append(text, static_cast<std::size_t>(n));
  LPRINT(t, t.screenOutput, line);
}

void RECORD(TlvContext &t, int32_t flag) {
  if (flag == 0) {
    t.captureText[std::min(t.captureUsed, t.captureCapacity)] = 0;
    int32_t ignored = 1;
    hostServices().SIGERROR(&t.HostHandle, &t.errorNumber, t.captureText, &ignored);
  }
  t.captureUsed = 0;
  t.captureOn = flag;
}

int32_t PAWS(TlvContext &t, const char *text, int32_t length, int32_t count) {
  if (count % 2 != 0) ++count;
  t.lineLength = 0;
  std::string prompt(text, static_cast<std::size_t>(std::max(0, length)));
  prompt.resize(static_cast<std::size_t>(std::max(count, 2)), ' ');
  GETTXT(t, prompt.c_str(), count / 2, t.inputLine, t.lineCapacity, t.readPos, t.lineLength, 1);
  return 0;
}

char GETKCH(const char *line, int32_t &pos, int32_t len) {
  ++pos;
  while (pos <= len && line[pos - 1] == ' ') ++pos;
  if (pos > len) {
    pos = len + 1;
    return ' ';
  }
  return line[pos - 1];
}

void STSMEM(int32_t, int32_t) {}
void SETTELVARSTABILITYFLAG(int32_t) {}
void BEEPER() {}
void EBOX(int32_t) {}
void GOTOLF(int32_t) {}
void HIDESTATUSWINDOW() {}
void NULLNAME() {}
void RECVAR(int32_t, int32_t, int32_t, int32_t) {}
void CLRSOLVETIME() {}
void SETPANE0LOCK(int32_t, int32_t) {}
void SETPANE0UNLOCK(int32_t, int32_t) {}
void CLRSTS(int32_t) {}
void CLRSTAT(int32_t) {}
void UPDATESOLVEBUTTONS(int32_t) {}
void DISPLAYSTATUSBAR(int32_t) {}

}  // namespace telvar

using namespace telvar;

extern "C" {

TLV_EXPORT void DVRTOUT(TLVTYPE *record, const char *fileName, int32_t *status) {
  TlvContext *t = contextOf(record);
  if (t == nullptr || status == nullptr) return;
  if (fileName == nullptr) {
    *status = 1;
    return;
  }
  if (t->screenOutput != 0 && t->screenOutput == t->currentOutput) {
    *status = 1;
    return;
  }
  std::string name(fileName, strnlen(fileName, 256));
  std::FILE *f = std::fopen(name.c_str(), "w");
  if (f == nullptr) {
    *status = 1;
    return;
  }
  try {
    const int32_t s = streamAdd(*t, f);
    t->currentOutput = s;
    t->screenOutput = s;
    *status = 0;
  } catch (...) {
    std::fclose(f);
    *status = 1;
  }
}

TLV_EXPORT void RVRTOUT(TLVTYPE *record) {
  TlvContext *t = contextOf(record);
  if (t == nullptr) return;
  if (t->currentOutput != 0) {
    int32_t s = t->currentOutput;
    streamClose(*t, s);
    t->screenOutput = 0;
    t->currentOutput = 0;
  }
}

TLV_EXPORT void GETMODELSIZE(int32_t *work, TLVTYPE *record, int32_t *size) {
  TlvContext *t = contextOf(record);
  if (t == nullptr || size == nullptr) return;
  *size = 1;
  // Outside a run there is no work array and so no model text.
  if (t->modelLines <= 0 || (work == nullptr && t->work == nullptr)) return;
  try {
    IntBlock index(work != nullptr ? work : t->work, t->blocks, t->lineIndexBlock);
    *size = 2 * t->modelLines + index.get(t->modelLines + 1);
  } catch (...) {
    *size = 1;
  }
}

TLV_EXPORT void GETMODEL(int32_t *work, TLVTYPE *record, char *buffer) {
  TlvContext *t = contextOf(record);
  if (t == nullptr || buffer == nullptr) return;
  int32_t p = 0;
  try {
    int32_t *w = work != nullptr ? work : t->work;
    if (t->modelLines > 0 && w != nullptr) {
      IntBlock index(w, t->blocks, t->lineIndexBlock);
      CharBlock text(w, t->blocks, t->textBlock);
      for (int32_t k = 1; k <= t->modelLines; ++k) {
        for (int32_t c = index.get(k); c < index.get(k + 1); ++c) buffer[p++] = text.get(c);
        buffer[p++] = '\r';
        buffer[p++] = '\n';
      }
    }
  } catch (...) {
  }
  buffer[p] = 0;
}

}  // extern "C"
