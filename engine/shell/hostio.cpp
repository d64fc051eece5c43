// Host input and output: the next command line (from a TAKE file or the
// host's script), output lines on the console, the log file or a DIVERT file,
// error capture for the host's error callback, the log file itself and the
// host's copy of the model text.
#include <cstdio>
#include <cstring>
#include <string>

#include "shell/engine.h"
#include "shell/telvfd10.h"

namespace telvar {
namespace {

void putChars2(const char *text) { std::fwrite(text, 1, 2, stdout); }

void writeChars(TlvContext &t, int32_t stream, const char *text, int32_t n, bool lineEnd) {
  std::FILE *f = stream == 0 ? stdout : streamFile(t, stream);
  if (f == nullptr) f = stdout;
  if (n > 0 && std::fwrite(text, 1, static_cast<std::size_t>(n), f) != static_cast<std::size_t>(n))
    return;
  if (lineEnd) std::fputc('\n', f);
}

// The prompts whose answers are never echoed.
bool isPasswordPrompt(const char *prompt, int32_t pairs) {
  const std::string p(prompt, static_cast<std::size_t>(2 * pairs));
  return p == "Password? " || p == "Please reenter password to verify:" ||
         p == "Database password?";
}

// The echo of a line just read (steps of the echo rule: prompt and line, the
// line alone, or no password).
void echoLine(TlvContext &t, const char *prompt, int32_t pairs, const char *line, int32_t len) {
  std::string e;
  if (isPasswordPrompt(prompt, pairs)) {
    e.assign(prompt, static_cast<std::size_t>(2 * pairs));
  } else {
    int32_t firstNonBlank = 0;
    for (int32_t k = 2; k <= len; ++k) {
      if (line[k - 1] != ' ') {
        firstNonBlank = k;
        break;
      }
    }
    const bool lineOnly = pairs != 1 || (prompt[1] == ' ' && firstNonBlank > 0 &&
                                         prompt[0] == line[firstNonBlank - 1]);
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

// Reads one line from a TAKE file into buf; false at the end of the file or
// on a read error (both end the file's level).
bool readTakeLine(TlvContext &t, char *buf, int32_t &n) {
  std::FILE *f = streamFile(t, t.currentInput);
  if (f == nullptr) return false;
  char tmp[kFileLineMax + 3];
  if (std::fgets(tmp, static_cast<int>(kFileLineMax + 2), f) == nullptr) return false;
  n = static_cast<int32_t>(std::strlen(tmp));
  if (n > 0 && tmp[n - 1] == '\n') --n;
  // A line written with CR LF loses its CR as well.
  if (n > 0 && tmp[n - 1] == '\r') --n;
  if (n > t.lineCapacity) n = t.lineCapacity;
  std::memcpy(buf, tmp, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

void GETTXT(TlvContext &t, const char *prompt, int32_t pairs, char *line, int32_t capacity,
            int32_t &pos, int32_t &len, int32_t flag) {
  // 1. The rest of the current line.
  if (pos >= 1 && pos <= len) {
    while (pos <= len && line[pos - 1] != ' ') ++pos;
    while (pos <= len && line[pos - 1] == ' ') ++pos;
    if (pos <= len && !(flag == 1 && line[pos - 1] == t.commentChar)) return;
  }
  for (;;) {
    // 2. A new line.
    char buf[kLineBuffer];
    int32_t n = 0;
    if (t.currentInput != t.baseInput) {
      for (;;) {
        if (pairs >= 2) {
          for (int32_t k = 0; k < pairs; ++k) putChars2(prompt + 2 * k);
          std::fputs("\r\n", stdout);
        }
        if (readTakeLine(t, buf, n)) break;
        int32_t top = t.takeFiles[t.takeCount];
        streamClose(t, top);
        t.takeFiles[t.takeCount] = 0;
        --t.takeCount;
        t.currentInput = t.takeCount > 0 ? t.takeFiles[t.takeCount] : t.baseInput;
        if (t.takeCount == 0) {
          len = 0;
          pos = 0;
          return;
        }
      }
    } else {
      if (pairs >= 2) {
        for (int32_t k = 0; k < pairs; ++k) putChars2(prompt + 2 * k);
        std::fputs("\r\n", stdout);
      }
      int32_t count = kHostLineMax;
      int32_t ignored = 1;
      hostServices().GETCALLINPUT(&t.HostHandle, buf, &ignored, &count);
      if (count <= 0) {
        t.endOfInput = true;
        len = 0;
        pos = 0;
        return;
      }
      n = count > kHostLineMax ? kHostLineMax : count;
    }
    if (n > capacity + 2) n = capacity + 2;
    if (n > kLineBuffer) n = kLineBuffer;
    // 3. Into the line and its original-case copy, TAB read as a blank.
    for (int32_t k = 0; k < n; ++k) {
      const char c = buf[k] == t.tabChar ? ' ' : buf[k];
      line[k] = c;
      t.inputLineOrig[k] = c;
    }
    for (int32_t k = n; k < kLineBuffer; ++k) {
      line[k] = ' ';
      t.inputLineOrig[k] = ' ';
    }
    len = trimmedLength(line, n);
    // 4. Echo.
    if (t.batchMode > 0 || t.opt.ECHOIN > 0) echoLine(t, prompt, pairs, line, len);
    if (len == 0) {
      pos = 0;
      return;
    }
    // 5. Upper case.
    if (flag > 0) {
      char scratch[kLineBuffer];
      USHIFT(line, len, scratch);
    }
    // 6. The first word; a comment line is read over.
    pos = 1;
    while (pos <= len && line[pos - 1] == ' ') ++pos;
    if (pos <= len && !(flag == 1 && line[pos - 1] == t.commentChar)) return;
  }
}

void LPRINTLF(TlvContext &t, int32_t stream, const char *text, int32_t length, bool lineEnd) {
  const int32_t limit = std::min(length, t.opt.LINLEN > 0 ? t.opt.LINLEN : length);
  int32_t n = trimmedLength(text, limit);
  for (int32_t k = 0; k < n; ++k) {
    if (text[k] == 0) {
      n = k;
      break;
    }
  }
  if (t.captureOn > 0) {
    const int32_t room = t.captureCapacity - t.captureUsed - 3;
    const int32_t m = std::max(0, std::min(n, room));
    std::memcpy(t.captureText + t.captureUsed, text, static_cast<std::size_t>(m));
    t.captureUsed += m;
    if (lineEnd && t.captureUsed + 2 <= t.captureCapacity - 1) {
      t.captureText[t.captureUsed++] = '\r';
      t.captureText[t.captureUsed++] = '\n';
    }
  }
  writeChars(t, stream, text, n, lineEnd);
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

void DMPSTR(TlvContext &t, int32_t first, int32_t count, int32_t &answer) {
  BLANKL(t, t.screenOutput, 1);
  const int32_t n = std::min(count, t.opt.LINLEN);
  std::string line = " ";
  if (t.work != nullptr && n > 0) {
    line.append(reinterpret_cast<const char *>(t.work) + (first - 1), static_cast<std::size_t>(n));
  }
  LPRINT(t, t.screenOutput, line);
  BLANKL(t, t.screenOutput, 1);
  answer = 0;
}

void PTEKOD(TlvContext &t, int32_t stream, int32_t code) {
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

void RECORD(TlvContext &t, int32_t flag) {
  if (flag == 0) {
    t.captureText[std::min(t.captureUsed, t.captureCapacity)] = 0;
    int32_t ignored = 1;
    hostServices().SIGERROR(&t.HostHandle, &t.errorNumber, t.captureText, &ignored);
  }
  t.captureUsed = 0;
  t.captureOn = flag;
}

void LUNGET2(TlvContext &t, int32_t &stream, int32_t mode) {
  stream = 0;
  GETRSP(t, "File name:", 5);
  if (t.lineLength == 0 || t.readPos < 1 || t.readPos > t.lineLength) return;
  const int32_t from = t.readPos;
  const int32_t to = t.lineLength;
  std::string orig(t.inputLineOrig + from - 1, static_cast<std::size_t>(to - from + 1));
  std::string upper(t.inputLine + from - 1, static_cast<std::size_t>(to - from + 1));
  if (to < kLineBuffer) {
    t.inputLine[to] = 0;
    t.inputLineOrig[to] = 0;
  }
  t.lineLength = 0;
  const char *m = mode == 1 ? "r" : "w";
  std::FILE *f = std::fopen(orig.c_str(), m);
  if (f == nullptr) f = std::fopen(upper.c_str(), m);
  if (f == nullptr) {
    std::puts(" Unable to open file");
    return;
  }
  stream = streamAdd(t, f);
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

void PRINTB() {}
void STSMEM(int32_t, int32_t) {}
void SETTELVARSTABILITYFLAG(int32_t) {}
void BEEPER() {}
void EBOX(int32_t) {}
void GOTOLF(int32_t) {}
void HIDESTATUSWINDOW() {}
void NULLNAME() {}
void RECVAR(int32_t, int32_t, int32_t, int32_t) {}
void MORE() {}
void CLRSOLVETIME() {}
void SETPANE0LOCK(int32_t, int32_t) {}
void SETPANE0UNLOCK(int32_t, int32_t) {}
void CLRSTS(int32_t) {}
void CLRSTAT(int32_t) {}
void UPDATESOLVEBUTTONS(int32_t) {}
void DISPLAYSTATUSBAR(int32_t) {}

void GETRTIC(const char *, int32_t, double &, int32_t &status, int32_t) {
  // The embedding host has no way to supply an open value: stop the request
  // so that the caller reports the value as missing instead of using 1e307.
  status = 1;
}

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
