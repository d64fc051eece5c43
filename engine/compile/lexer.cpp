// The lexer of both model compilers: a character reader over the stored
// model text (comments dropped, line starts turned into line marks, files
// of @FILE( spliced in), the 800-character token buffer that it fills, and
// the matcher that tries a compiler's candidate tokens against the buffer.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "compile/compiler.h"

namespace telvar {
namespace {

constexpr int32_t kRefillMargin = 9;      // refill when <= lineCapacity + 9 remain
constexpr int32_t kBufferFill = 792;      // fill up to 800 less 8
constexpr int32_t kMaxNameScan = 257;     // characters examined for an include name
constexpr int32_t kMaxIncludeName = 256;
constexpr int32_t kUsedIncludeName = 255;

void trace(TlvContext &t, const std::string &line) { LPRINT(t, t.currentOutput, line); }

char upper(char c) {
  KSHIFT(c, c);
  return c;
}

// Start of line k of the model text (k = n + 1: one past the end).
int32_t lineStart(TlvContext &t, int32_t k) {
  return IntBlock(t.work, t.blocks, t.lineIndexBlock).get(k);
}

char textAt(TlvContext &t, int32_t pos) { return CharBlock(t.work, t.blocks, t.textBlock).get(pos); }

void queue(TlvContext &t, std::initializer_list<char> chars) {
  t.pendingTotal = 0;
  for (char c : chars) t.pendingChars[t.pendingTotal++] = c;
  t.pendingLeft = t.pendingTotal;
}

void setMessageName(TlvContext &t, const std::string &name) { setTextArg(t.messageText, name); }

// ---- include files ----

// The saved line of a suspended slot: word 1 its length, word 2 the read
// position, word 3 whether it ended its line in the file, then the
// characters.
constexpr int32_t kSavedLineWords = 3;

bool saveIncludeLine(TlvContext &t, int32_t slot) {
  int32_t words = kSavedLineWords + (t.includeLength + 3) / 4;
  int32_t status = 0;
  int32_t &handle = t.openFileWord[slot];
  setblk(kTypeInt, words, t.work, t.blocks, handle, status);
  if (status != 0) return false;
  IntBlock b(t.work, t.blocks, handle);
  b.put(1, t.includeLength);
  b.put(2, t.includePos);
  b.put(3, t.includeLineEnded ? 1 : 0);
  std::memcpy(reinterpret_cast<char *>(b.data() + kSavedLineWords), t.includeLine,
              static_cast<std::size_t>(t.includeLength));
  return true;
}

void restoreIncludeLine(TlvContext &t, int32_t slot) {
  int32_t &handle = t.openFileWord[slot];
  t.includeLength = 0;
  t.includePos = 0;
  t.includeLineEnded = true;
  if (handle != 0) {
    IntBlock b(t.work, t.blocks, handle);
    t.includeLength = std::min(b.get(1), kFileLineMax);
    t.includePos = b.get(2);
    t.includeLineEnded = b.get(3) != 0;
    std::memcpy(t.includeLine, reinterpret_cast<const char *>(b.data() + kSavedLineWords),
                static_cast<std::size_t>(t.includeLength));
    rlsblk(t.blocks, handle);
  }
}

void closeInclude(TlvContext &t, int32_t slot) {
  if (t.openFileWord[slot] != 0) rlsblk(t.blocks, t.openFileWord[slot]);
  streamClose(t, t.openFileStream[slot]);
  const int32_t p = t.openFilePrev[slot];
  const int32_t n = t.openFileNext[slot];
  if (p != 0) t.openFileNext[p] = n;
  else t.openFileHead = n;
  if (n != 0) t.openFilePrev[n] = p;
  t.openFileNext[slot] = t.openFileFree;
  t.openFilePrev[slot] = 0;
  if (t.openFileFree != 0) t.openFilePrev[t.openFileFree] = slot;
  t.openFileFree = slot;
  t.openFileName[slot][0] = 0;
  t.openFileLast = 0;
}

// Next line of the current include into the line buffer; false at the end
// of the file (the slot closed) or on an error.
bool nextIncludeLine(TlvContext &t, int32_t &error) {
  const int32_t slot = t.openFileLast;
  std::FILE *f = streamFile(t, t.openFileStream[slot]);
  for (;;) {
    char buf[kFileLineMax + 1];
    if (f == nullptr || std::fgets(buf, kFileLineMax, f) == nullptr) {
      if (f != nullptr && std::ferror(f)) {
        error = 4;
        setMessageName(t, t.openFileName[slot]);
        return false;
      }
      closeInclude(t, slot);
      return false;
    }
    int32_t n = static_cast<int32_t>(std::strlen(buf));
    if (n == 0) continue;
    t.includeLineEnded = buf[n - 1] == '\n';
    for (int32_t i = 0; i < n; ++i) {
      // Line ends, TABs and the CR of files written elsewhere all separate
      // tokens like a blank.
      if (buf[i] == '\n' || buf[i] == '\t' || buf[i] == '\r') buf[i] = ' ';
    }
    std::memcpy(t.includeLine, buf, static_cast<std::size_t>(n));
    t.includeLength = n;
    t.includePos = 0;
    return true;
  }
}

// Next non-blank character of the include (GETKX5); 0 when the include
// ended or was suspended, the reader then going on with the model text.
// skipped tells whether blanks, a comment or a line end came before it.
char GETKX5(TlvContext &t, char comment, bool &skipped, int32_t &error) {
  bool inComment = false;
  skipped = false;
  for (;;) {
    if (t.includePos >= t.includeLength) {
      // Only the end of a line separates tokens: the next piece of a line
      // longer than the buffer goes on where this one stopped.
      const bool lineEnded = t.includeLineEnded;
      if (!nextIncludeLine(t, error)) return 0;
      if (lineEnded) skipped = true;
      continue;
    }
    const char c = t.includeLine[t.includePos++];
    if (inComment) {
      if (c == ';') inComment = false;
      continue;
    }
    if (c == ' ') {
      skipped = true;
      continue;
    }
    if (c == comment) {
      inComment = true;
      skipped = true;
      continue;
    }
    if (c == t.tildeChar) {
      const int32_t slot = t.openFileLast;
      if (!saveIncludeLine(t, slot)) {
        error = 2;
        setMessageName(t, t.openFileName[slot]);
        return 0;
      }
      t.openFileLast = 0;
      return 0;
    }
    return c;
  }
}

// Reads the name of @FILE( from the model text behind position p (the
// "(" read); commits MODPTR past ")" and opens or resumes the file.
// false with error > 0 on a fault.
bool openInclude(TlvContext &t, int32_t p, int32_t len, int32_t &error) {
  ++t.outsideRefCount;
  std::string name;
  int32_t q = p;
  while (q < len && textAt(t, q + 1) == ' ') ++q;
  char quote = 0;
  if (q < len && (textAt(t, q + 1) == '\'' || textAt(t, q + 1) == '"')) {
    quote = textAt(t, q + 1);
    ++q;
  }
  bool ended = false;
  int32_t examined = 0;
  while (q < len && examined < kMaxNameScan) {
    const char c = textAt(t, ++q);
    ++examined;
    if (quote != 0 && c == quote) {
      while (q < len && textAt(t, q + 1) == ' ') ++q;
      if (q < len && textAt(t, q + 1) == ')') {
        ++q;
        ended = true;
      }
      break;
    }
    if (c == ')') {
      ended = true;
      break;
    }
    name.push_back(c);
  }
  if (!ended || static_cast<int32_t>(name.size()) > kMaxIncludeName) {
    error = 1;
    setMessageName(t, name);
    return false;
  }
  if (static_cast<int32_t>(name.size()) > kUsedIncludeName) name.resize(kUsedIncludeName);
  std::string path = name;
  if (path.empty() || path[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) path = std::string(cwd) + "/" + name;
  }
  if (path.size() > 255) path.resize(255);
  char full[256] = {};
  std::memcpy(full, path.data(), path.size());
  const int32_t slot = ISFILEOPEN(t, full);
  if (slot != 0) {
    t.openFileLast = slot;
    restoreIncludeLine(t, slot);
  } else {
    if (t.openFileFree == 0) {
      error = 2;
      setMessageName(t, name);
      return false;
    }
    std::FILE *f = std::fopen(full, "r");
    if (f == nullptr) {
      error = 3;
      setMessageName(t, name);
      return false;
    }
    int32_t stream = streamAdd(t, f);
    ADDFILETOLIST(t, full, stream);
    t.includeLength = 0;
    t.includePos = 0;
    t.includeLineEnded = true;
  }
  t.MODPTR = q;
  return true;
}

// After an "@" has been taken from the model text at MODPTR: when @FILE(
// follows, the include replaces the call. Returns the character to deliver
// in place of the "@" (0 when the include gave nothing and the caller must
// read on), or "@" itself.
char includeCheck(TlvContext &t, int32_t len, bool &replaced, int32_t &error) {
  replaced = false;
  static const char kWord[] = "FILE(";
  int32_t q = t.MODPTR;
  for (int32_t k = 0; k < 5; ++k) {
    while (q < len && textAt(t, q + 1) == ' ') ++q;
    if (q >= len || upper(textAt(t, q + 1)) != kWord[k]) return '@';
    ++q;
  }
  replaced = true;
  if (!openInclude(t, q, len, error)) return 0;
  return 0;
}

// Next raw character of the model text (GETKX3): comments skipped; 0 and
// end set at the end of the text.
char GETKX3(TlvContext &t, char comment, int32_t len, bool &end) {
  end = false;
  for (;;) {
    if (t.MODPTR >= len) {
      t.MODPTR = len;
      end = true;
      if (t.traceLevel >= 6) trace(t, " EXIT GETKX3 - KHR:  ");
      return ' ';
    }
    const char c = textAt(t, ++t.MODPTR);
    if (c == comment && t.rowSyntax == 1) {
      // The comment runs to the end of its line; a comment that opens a
      // line not yet entered takes that line with it, so it gets no mark.
      int32_t k = t.textLine;
      while (k < t.modelLines && lineStart(t, k + 1) <= t.MODPTR) ++k;
      if (k > t.textLine && lineStart(t, k) == t.MODPTR) t.textLine = k;
      t.MODPTR = lineStart(t, k + 1) - 1;
      continue;
    }
    if (c == comment && t.quoteChar == 0) {
      while (t.MODPTR < len && textAt(t, t.MODPTR + 1) != ';') ++t.MODPTR;
      if (t.MODPTR < len) ++t.MODPTR;
      continue;
    }
    if (c == '\'' || c == '"') {
      if (t.quoteChar == 0) t.quoteChar = c;
      else if (t.quoteChar == c) t.quoteChar = 0;
    }
    if (t.traceLevel >= 6) trace(t, std::string(" EXIT GETKX3 - KHR: ") + c);
    return c;
  }
}

}  // namespace

int32_t I2XTR(char low, char high) {
  const uint16_t v = static_cast<uint16_t>(static_cast<unsigned char>(low) |
                                           (static_cast<unsigned char>(high) << 8));
  return static_cast<int16_t>(v);
}

void I2PUT(int32_t value, char &low, char &high) {
  const uint16_t v = static_cast<uint16_t>(value);
  low = static_cast<char>(v & 0xff);
  high = static_cast<char>(v >> 8);
}

int32_t textLength(TlvContext &t) {
  if (t.modelLines <= 0 || t.lineIndexBlock == 0 || t.textBlock == 0) return 0;
  return lineStart(t, t.modelLines + 1) - 1;
}

// One character of the model stream (GETKF2).
char GETKF2(TlvContext &t, char comment, int32_t len, int32_t &left, int32_t &endFlag,
            int32_t &error) {
  endFlag = 0;
  error = 0;
  left = 0;
  for (;;) {
    if (t.pendingLeft > 0) {
      const char c = t.pendingChars[t.pendingTotal - t.pendingLeft];
      --t.pendingLeft;
      left = t.pendingLeft;
      if (left == 0 && c == '@' && t.openFileLast == 0) {
        bool replaced = false;
        includeCheck(t, len, replaced, error);
        if (error != 0) return ' ';
        if (replaced) continue;
      }
      return c;
    }
    if (t.openFileLast != 0) {
      bool skipped = false;
      const char c = GETKX5(t, comment, skipped, error);
      if (error != 0) return ' ';
      if (c == 0) continue;  // back to the model text
      if (skipped) {
        queue(t, {c});
        left = 1;
        return ' ';
      }
      return c;
    }
    const int32_t before = t.MODPTR;
    bool end = false;
    const char c = GETKX3(t, comment, len, end);
    if (end) {
      endFlag = -1;
      return ' ';
    }
    const bool adjacent = t.MODPTR == before + 1;
    if (t.textLine < t.modelLines && t.MODPTR >= lineStart(t, t.textLine + 1)) {
      while (t.textLine < t.modelLines && t.MODPTR >= lineStart(t, t.textLine + 1)) ++t.textLine;
      char lo, hi;
      I2PUT(t.textLine, lo, hi);
      queue(t, {lo, hi, t.nulChar, ' ', c});
      left = t.pendingLeft;
      return t.nulChar;
    }
    if (!adjacent) {
      queue(t, {c});
      left = 1;
      return ' ';
    }
    if (c == '@') {
      bool replaced = false;
      includeCheck(t, len, replaced, error);
      if (error != 0) return ' ';
      if (replaced) continue;
    }
    return c;
  }
}

void FILBUF(TlvContext &t, int32_t &error) {
  error = 0;
  char *k = t.KTEXT;
  const int32_t keep = std::max(0, t.KLEN - t.BUFFPTR);
  std::memmove(k + 4, k + t.BUFFPTR, static_cast<std::size_t>(keep));
  k[0] = t.nulChar;
  I2PUT(t.lexLine, k[1], k[2]);
  k[3] = t.nulChar;
  t.KLEN = 4 + keep;
  t.BUFFPTR = 0;
  const int32_t len = textLength(t);
  int32_t left = 0;
  while (t.KLEN < kBufferFill || left > 0) {
    int32_t endFlag = 0;
    const char c = GETKF2(t, t.commentChar, len, left, endFlag, error);
    if (error != 0 || endFlag != 0) break;
    k[t.KLEN++] = c;
  }
  if (t.traceLevel > 5) {
    trace(t, " LEAVING FILBUF:");
    for (int32_t p = 0; p < t.KLEN; p += 80) {
      std::string line = "   ";
      for (int32_t q = p; q < std::min(p + 80, t.KLEN); ++q) {
        const unsigned char c = static_cast<unsigned char>(k[q]);
        line.push_back(c == 0 ? 'o' : (c < 32 || c > 127) ? '?' : char(c));
      }
      trace(t, line);
    }
  }
}

char GETKX4(TlvContext &t, int32_t &pos, int32_t lineFlag) {
  if (pos >= t.KLEN) {
    pos = t.KLEN;
    return 0;
  }
  const char c = t.KTEXT[pos++];
  if (c == 0) {
    if (lineFlag >= 0 && pos + 2 <= t.KLEN) t.lexLine = I2XTR(t.KTEXT[pos], t.KTEXT[pos + 1]);
    pos = std::min(pos + 3, t.KLEN);
  }
  return c;
}

int32_t GETKXB(TlvContext &t, int32_t &pos, int32_t lineFlag) {
  for (;;) {
    if (pos >= t.KLEN) {
      pos = t.KLEN;
      return 1;
    }
    const char c = t.KTEXT[pos];
    if (c == ' ') {
      ++pos;
      return 0;
    }
    GETKX4(t, pos, lineFlag);
  }
}

namespace {

bool canRead(TlvContext &t) { return t.openFileLast != 0 || t.MODPTR < textLength(t); }

bool refill(TlvContext &t, int32_t &error) {
  error = 0;
  if (t.KLEN - t.BUFFPTR <= t.lineCapacity + kRefillMargin && canRead(t)) {
    FILBUF(t, error);
    return true;
  }
  return false;
}

}  // namespace

int32_t GETBLANK(TlvContext &t, int32_t lineFlag, int32_t &error) {
  refill(t, error);
  if (error != 0) return 1;
  const int32_t saved = t.BUFFPTR;
  const int32_t r = GETKXB(t, t.BUFFPTR, lineFlag);
  if (r != 0) t.BUFFPTR = saved;
  return r;
}

namespace {

// A text literal of class !3 (quotes optional) or !4 (quoted only) from
// the first character at `first`.
bool matchText(TlvContext &t, int32_t first, bool quotedOnly, SymResult &r) {
  const char *k = t.KTEXT;
  const char c = k[first - 1];
  const bool quoted = c == '\'' || c == '"';
  if (!quoted && quotedOnly) return false;
  int32_t j = quoted ? first + 1 : first;
  int32_t close = 0;
  while (j <= t.KLEN) {
    const char d = k[j - 1];
    if (d == 0) {
      j += 4;
      continue;
    }
    if (quoted ? d == c : (d == ')' || d == ';' || d == ',')) {
      close = j;
      break;
    }
    ++j;
  }
  if (close == 0) return false;
  const int32_t from = quoted ? first + 1 : first;
  int32_t to = close - 1;
  for (int32_t q = from; q <= to; ++q) {
    if (k[q - 1] == 0) {
      to = q - 1;
      break;
    }
  }
  const int32_t n = std::max(0, to - from + 1);
  if (n > t.lineCapacity) return false;
  std::memcpy(r.text, k + from - 1, static_cast<std::size_t>(n));
  r.textLength = n;
  t.BUFFPTR = quoted ? close : close - 1;
  return true;
}

bool matchCandidate(TlvContext &t, const TokenTable &table, int32_t token, int32_t endToken,
                    SymResult &r) {
  const int32_t from = table.offsets[token - 1];
  const int32_t to = table.offsets[token] - 1;
  const char *text = table.texts + from - 1;
  const int32_t n = to - from + 1;
  const bool trace4 = t.traceLevel > 3;
  if (n == 2 && text[0] == '!') {
    const int32_t first = r.start;
    switch (text[1]) {
      case '2': {
        int32_t pos = first - 1;
        ENKODY(t, t.KTEXT, pos, t.KLEN, r.KNAME, r.NBYTES);
        if (trace4)
          trace(t, " BACK FROM ENKODE - NBYTES, KNAME: " + std::to_string(r.NBYTES) + " " +
                       std::string(r.KNAME, 8));
        if (r.NBYTES < 1) return false;
        t.BUFFPTR = pos;
        return true;
      }
      case '5': {
        int32_t pos = first - 1;
        int32_t noluck = 1;
        TXT2INT(t.KTEXT, pos, t.KLEN, noluck, r.IVAL);
        if (trace4)
          trace(t, " BACK FROM TXT2INT - NOLUCK, IVAL: " + std::to_string(noluck) + " " +
                       std::to_string(r.IVAL));
        if (noluck >= 1) return false;
        t.BUFFPTR = pos;
        return true;
      }
      case '3':
      case '4':
        return matchText(t, first, text[1] == '4', r);
      default: {
        int32_t pos = first - 1;
        int32_t noluck = 1;
        TXT2NM(t, t.KTEXT, pos, t.KLEN, noluck, r.VAL);
        if (trace4) {
          char v[32];
          std::snprintf(v, sizeof v, "%.8g", r.VAL);
          trace(t, " BACK FROM TXT2NM - NOLUCK, VAL: " + std::to_string(noluck) + " " + v);
        }
        if (noluck == 1) return false;
        if (noluck == 2) ++t.badNumberCount;
        t.BUFFPTR = pos;
        return true;
      }
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    const char c = upper(GETKX2(t, ' ', t.KTEXT, t.BUFFPTR, t.KLEN));
    if (trace4) trace(t, std::string(" COMPARE: ") + c + ":" + text[i]);
    if (c != text[i]) return false;
  }
  if (token == endToken) {
    int32_t pos = t.BUFFPTR;
    if (pos < t.KLEN) {
      const char c = GETKX4(t, pos, 0);
      if (c != ' ' && c != 0) return false;
      t.BUFFPTR = pos;
    }
  }
  return true;
}

}  // namespace

void GETSYM(TlvContext &t, const TokenTable &table, const int32_t *candidates, int32_t count,
            int32_t endToken, SymResult &r) {
  r.error = 0;
  r.NDXKOD = 0;
  r.NBYTES = 0;
  r.textLength = 0;
  if (t.traceLevel > 3) trace(t, " ENTER GETSYM, MODPTR = " + std::to_string(t.MODPTR));
  char c = ' ';
  for (int32_t round = 0;; ++round) {
    refill(t, r.error);
    if (r.error != 0) return;
    c = GETKX2(t, ' ', t.KTEXT, t.BUFFPTR, t.KLEN);
    if (c != ' ' || t.BUFFPTR < t.KLEN) break;
    // Buffer used up: read on while the text has more, else the end.
    if (!canRead(t) || round > 3) {
      r.NDXKOD = -1;
      r.start = t.BUFFPTR;
      if (t.traceLevel > 3) trace(t, " EXIT GETSYM, NO VALID SYM");
      return;
    }
  }
  r.start = t.BUFFPTR;
  const int32_t before = t.BUFFPTR - 1;
  for (int32_t i = 1; i <= count; ++i) {
    t.BUFFPTR = before;
    const int32_t line = t.lexLine;
    if (matchCandidate(t, table, candidates[i - 1], endToken, r)) {
      r.NDXKOD = i;
      if (t.traceLevel > 3)
        trace(t, " EXIT GETSYM, SUCCESS: NDXKOD, MODPTR = " + std::to_string(i) + " " +
                     std::to_string(t.MODPTR));
      return;
    }
    t.lexLine = line;
  }
  t.BUFFPTR = before;
  if (t.traceLevel > 3) trace(t, " EXIT GETSYM, NO VALID SYM");
}

void GETMST(TlvContext &t, char *text, int32_t &length) {
  static const int32_t kTextOnly[] = {3};
  SymResult r;
  GETSYM(t, modelTokens(), kTextOnly, 1, -1, r);
  length = 0;
  if (r.NDXKOD == 1 && r.error == 0) {
    std::memcpy(text, r.text, static_cast<std::size_t>(r.textLength));
    length = r.textLength;
  }
}

void FIXANAME(char *name, int32_t &n, bool firstCharFlag, bool &ok) {
  ok = true;
  if (n <= 0) return;
  int32_t lead = 0;
  while (lead < n && name[lead] == ' ') ++lead;
  if (lead == n) return;
  if (lead > 0) {
    std::memmove(name, name + lead, static_cast<std::size_t>(n - lead));
    std::memset(name + n - lead, ' ', static_cast<std::size_t>(lead));
  }
  int32_t len = n;
  while (len > 0 && name[len - 1] == ' ') --len;
  if (len > kNameLength) {
    std::memset(name + kNameLength, ' ', static_cast<std::size_t>(len - kNameLength));
    len = kNameLength;
    ok = false;
  }
  if (firstCharFlag && name[0] >= '0' && name[0] <= '9') {
    // The name grows by one within its own room: a full name (32
    // characters, or all of the caller's text) loses its last character.
    if (len == kNameLength || len == n) {
      --len;
      ok = false;
    }
    std::memmove(name + 1, name, static_cast<std::size_t>(len));
    name[0] = '_';
    ++len;
  }
  for (int32_t i = 0; i < len; ++i) {
    const char c = upper(name[i]);
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      name[i] = '_';
      ok = false;
    } else {
      name[i] = c;
    }
  }
  n = len;
}

void SHUTFI(TlvContext &t) {
  for (int32_t e = t.openFileHead; e != 0; e = t.openFileNext[e]) {
    if (t.openFileWord[e] != 0) rlsblk(t.blocks, t.openFileWord[e]);
    streamClose(t, t.openFileStream[e]);
  }
  t.openFileHead = 0;
  t.openFileLast = 0;
}

}  // namespace telvar
