// Readers of the lexer's token buffer and of the command line that the
// compiler shares with the commands: the next non-blank character (line
// marks and comments passed over) and the next word of the command line.
#include <cstdio>
#include <string>

#include "shell/engine.h"

namespace telvar {
namespace {

// A line mark's number: two bytes, low first, sign-extended.
int32_t I2XTR(char low, char high) {
  const uint16_t v = static_cast<uint16_t>(static_cast<unsigned char>(low) |
                                           (static_cast<unsigned char>(high) << 8));
  return static_cast<int16_t>(v);
}

void trace(TlvContext &t, const std::string &line) { LPRINT(t, t.currentOutput, line); }

}  // namespace

char GETKX2(TlvContext &t, char comment, const char *buffer, int32_t &pos, int32_t len) {
  if (pos < 0) pos = 0;
  if (pos > len) pos = len;
  if (t.traceLevel >= 6) {
    trace(t, " KPTR, KLEN: " + std::to_string(pos) + " " + std::to_string(len));
    trace(t, " ENTER GETKX2");
    std::string shown(buffer, static_cast<std::size_t>(std::min(len, 60)));
    for (char &c : shown) {
      if (c == 0) c = 'o';
      else if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 127) c = '?';
    }
    trace(t, " KTEXT: " + shown);
  }
  char c = ' ';
  for (;;) {
    if (pos >= len) {
      pos = len;
      c = ' ';
      break;
    }
    ++pos;
    c = buffer[pos - 1];
    if (c == ' ') continue;
    if (comment != ' ' && c == comment) {
      while (pos < len && buffer[pos] != ';') ++pos;
      if (pos < len) ++pos;
      continue;
    }
    if (c == 0) {
      if (pos + 2 <= len) t.lexLine = I2XTR(buffer[pos], buffer[pos + 1]);
      pos = std::min(pos + 3, len);
      continue;
    }
    break;
  }
  if (t.traceLevel >= 6) trace(t, std::string(" EXIT GETKX2 - KHR: ") + c);
  return c;
}

void GETTOKEN(TlvContext &t, char (&word)[32]) {
  fillBlanks(word, 32);
  int32_t p = t.readPos < 1 ? 1 : t.readPos;
  int32_t n = 0;
  while (p <= t.lineLength && t.inputLine[p - 1] != ' ') {
    if (n < 32) word[n++] = t.inputLine[p - 1];
    ++p;
  }
  t.readPos = p;
}

}  // namespace telvar
