// The console routines of the engine built for the embedding interface
// (libtelvfd10): command lines come from the host's script through the
// registered host services (or the built-in console host) and from TAKE
// files, output goes to standard output or to the stream's file, and the
// @WARN text and file-name prompts stay on the output. The engine built for
// its own console host links telvarwnd.cpp in place of this file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "shell/engine.h"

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

}  // namespace

void GETTXT(TlvContext &t, const char *prompt, int32_t pairs, char *line, int32_t capacity,
            int32_t &pos, int32_t &len, int32_t flag) {
  // 1. The rest of the current line.
  if (nextWordOnLine(t, line, pos, len, flag)) return;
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
      int32_t stop = hostServices().GETCALLINPUT(&t.HostHandle, buf, &ignored, &count);
      if (count <= 0) {
        t.endOfInput = true;
        len = 0;
        pos = 0;
        return;
      }
      // A line longer than the host's line is refused whole: its pieces
      // would read as lines of their own.
      if (stop != 0 && stop != '\r' && stop != '\n') {
        while (stop != 0 && stop != '\r' && stop != '\n') {
          char rest[kHostLineMax];
          int32_t more = kHostLineMax;
          stop = hostServices().GETCALLINPUT(&t.HostHandle, rest, &ignored, &more);
          if (more <= 0) break;
        }
        refuseOverlongLine(t);
        continue;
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
    if (t.batchMode > 0 || t.opt.ECHOIN > 0) {
      // The line alone when it repeats the prompt's character, else the
      // prompt in front of it.
      int32_t firstNonBlank = 0;
      for (int32_t k = 2; k <= len; ++k) {
        if (line[k - 1] != ' ') {
          firstNonBlank = k;
          break;
        }
      }
      const bool lineOnly = pairs != 1 || (prompt[1] == ' ' && firstNonBlank > 0 &&
                                           prompt[0] == line[firstNonBlank - 1]);
      echoLine(t, prompt, pairs, line, len, lineOnly);
    }
    if (len == 0) {
      pos = 0;
      return;
    }
    // 5. and 6. Upper case; the first word, a comment line read over.
    if (firstWordOfNewLine(t, line, pos, len, flag)) return;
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


void PTEKOD(TlvContext &t, int32_t stream, int32_t code) { printErrorCode(t, stream, code); }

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
  std::FILE *f = openHostFile(t, orig, mode);
  if (f == nullptr) f = openHostFile(t, upper, mode);
  if (f == nullptr) {
    std::puts(" Unable to open file");
    return;
  }
  stream = streamAdd(t, f);
}


void GETRTIC(const char *, int32_t, double &, int32_t &status, int32_t) {
  // The embedding host has no way to supply an open value: stop the request
  // so that the caller reports the value as missing instead of using 1e307.
  status = 1;
}

// The embedding host has no command window to flush and no pager.
void PRINTB() {}
bool MORE() { return false; }

}  // namespace telvar
