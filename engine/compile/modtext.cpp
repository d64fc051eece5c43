// The model text store: reading model lines, listing, deleting, inserting
// and replacing strings, and the compile-error display. See modtext.h.
#include "compile/modtext.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "shell/engine.h"
#include "shell/fmtfield.h"
#include "shell/telvfd10.h"

namespace telvar {
namespace {

// Starting sizes for a new text. appendLine doubles them as needed, and cutBlocks gives back the
// rest at the end.
constexpr int32_t kFirstTextSize = 512;
constexpr int32_t kFirstIndexSize = 32;
constexpr int32_t kListingMax = 200;
constexpr int32_t kAltWorkSpace = 300;

// The sizes of the two blocks as the block table has them.
void readSizes(TlvContext &t) {
  // textSize and indexSize are copies that the room checks rely on. They are read again after each
  // resize, failed ones included, so that they follow the block table and not the size asked for.
  t.textSize = t.textBlock > 0 ? CharBlock(t.work, t.blocks, t.textBlock).size() : 0;
  t.indexSize = t.lineIndexBlock > 0 ? IntBlock(t.work, t.blocks, t.lineIndexBlock).size() : 0;
}

// Resizes the text block to count characters; false when that failed.
bool sizeText(TlvContext &t, int32_t count) {
  int32_t c = count, status = 0;
  setblk(kTypeChar, c, t.work, t.blocks, t.textBlock, status);
  readSizes(t);
  return status == kBlkDone;
}

bool sizeIndex(TlvContext &t, int32_t entries) {
  int32_t c = entries, status = 0;
  setblk(kTypeInt, c, t.work, t.blocks, t.lineIndexBlock, status);
  readSizes(t);
  return status == kBlkDone;
}

// Grows a size by doubling until it reaches at least `need`.
int32_t doubledTo(int32_t size, int64_t need) {
  // Starting from at least 1 lets an empty block grow too. Size 512 with a need of 1300 goes to
  // 1024 and then 2048. The need is 64-bit so that callers can add to a position without overflow.
  int32_t n = std::max(size, 1);
  while (n < need && n < kLargestInt) idoub(n);
  return n;
}

// Entry k is the 1-based start of line k, and entry modelLines + 1 is the first free position, so
// a line's length is the difference of two neighbours. The lines "AB" and "CDE" give 1, 3, 6.
// Every change to the text has to keep this closing entry right.
int32_t indexAt(TlvContext &t, int32_t k) { return IntBlock(t.work, t.blocks, t.lineIndexBlock).get(k); }
void setIndex(TlvContext &t, int32_t k, int32_t v) { IntBlock(t.work, t.blocks, t.lineIndexBlock).put(k, v); }

// Appends one line (steps of the line limits and the append); false after
// an error that ends the command.
bool appendLine(TlvContext &t, const char *text, int32_t length) {
  // The limits and both resizes come before the first change, so a refused line leaves the lines
  // and their index as they were, though a block may have grown.
  if (t.modelLines >= kMaxModelLines) {
    ERRMSH(t, 1);
    return false;
  }
  const int32_t end = indexAt(t, t.modelLines + 1);
  if (int64_t(end) + length >= kMaxModelChars) {
    ERRMSH(t, 2);
    return false;
  }
  if (t.textSize < end + length && !sizeText(t, doubledTo(t.textSize, int64_t(end) + length))) {
    ERRMSH(t, 0);
    return false;
  }
  // After the append there are modelLines + 1 lines, and the closing entry makes modelLines + 2.
  if (t.indexSize < t.modelLines + 2 && !sizeIndex(t, doubledTo(t.indexSize, int64_t(t.modelLines) + 2))) {
    ERRMSH(t, 0);
    return false;
  }
  t.modelLines += 1;
  setIndex(t, t.modelLines + 1, end + length);
  if (length > 0) {
    // The pointer is fetched after the resizes because a resize may move the block.
    char *p = CharBlock(t.work, t.blocks, t.textBlock).data();
    std::memcpy(p + (end - 1), text, static_cast<std::size_t>(length));
  }
  return true;
}

// The end of every command that changed the text: both blocks cut to what
// the text uses.
void cutBlocks(TlvContext &t) {
  if (t.lineIndexBlock <= 0 || t.textBlock <= 0) return;
  // One entry more than the lines and their closing entry need. INSRTL does not grow the index and
  // refuses to work without this spare, so cutting closer would make the next insertion fail.
  if (!sizeIndex(t, t.modelLines + 2)) ERRMSH(t, 0);
  // The closing entry is one past the last character, so five characters of text leave a block of
  // six.
  sizeText(t, indexAt(t, t.modelLines + 1));
}

// Whether the line is an end line: E, N and D (any case, blanks anywhere)
// and nothing else; the three letters as typed.
bool isEndLine(TlvContext &t, char (&letters)[3]) {
  // GETKX2 passes over blanks and returns a blank at the end of the line, so "e n D" is accepted
  // while "ENDX" fails on the fourth read. The blank passed as comment character switches comment
  // skipping off. On a false return some letters may already be overwritten; they count after a
  // full match.
  static const char kEnd[3] = {'E', 'N', 'D'};
  int32_t pos = 0;
  for (int32_t k = 0; k < 3; ++k) {
    const char c = GETKX2(t, ' ', t.inputLine, pos, t.lineLength);
    if (SHIFTK(c) != kEnd[k]) return false;
    letters[k] = c;
  }
  return GETKX2(t, ' ', t.inputLine, pos, t.lineLength) == ' ';
}

// The listing prefix rule: blanks, digits and "]" in front of a line are
// dropped. The first character kept (0-based) and the kept length.
void dropNumberPrefix(const char *line, int32_t length, int32_t &from, int32_t &kept) {
  from = 0;
  kept = length;
  int32_t p = 0;
  while (p < length && line[p] == ' ') ++p;
  const int32_t digits = p;
  while (p < length && line[p] >= '0' && line[p] <= '9') ++p;
  // Without both digits and "]" the line stays whole, leading blanks included. "  12]X=1;" gives
  // from 5 and kept 4, leaving "X=1;".
  if (p == digits || p >= length || line[p] != ']') return;
  from = p + 1;
  kept = length - from;
  // A numbered line with nothing but blanks behind the bracket is stored as an empty line.
  if (trimmedLength(line + from, kept) == 0) kept = 0;
}

// Lines first to last deleted; the blocks are cut only when asked.
void deleteLines(TlvContext &t, int32_t first, int32_t last, bool cut) {
  first = std::max(first, 1);
  last = std::min(last, t.modelLines);
  if (last < first || first > t.modelLines) return;
  if (last == t.modelLines) {
    // Entry first already holds the start of the first deleted line, so lowering the count turns
    // it into the closing entry and no text has to move.
    t.modelLines = first - 1;
  } else {
    const int32_t to = indexAt(t, first);
    const int32_t from = indexAt(t, last + 1);
    const int32_t end = indexAt(t, t.modelLines + 1);
    char *p = CharBlock(t.work, t.blocks, t.textBlock).data();
    std::memmove(p + (to - 1), p + (from - 1), static_cast<std::size_t>(end - from));
    const int32_t removed = last - first + 1;
    const int32_t shift = from - to;
    for (int32_t k = last + 1; k <= t.modelLines + 1; ++k) setIndex(t, k - removed, indexAt(t, k) - shift);
    t.modelLines -= removed;
  }
  if (cut) cutBlocks(t);
}

}  // namespace

char SHIFTK(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char KSHFT(char c) { return SHIFTK(c); }

// Numbers a line in the form that dropNumberPrefix strips, so a listed line can be entered again
// as it was shown.
std::string PRTLNM(int32_t line, int32_t width) { return fmtInt(line, width) + "]"; }

// Returns a copy, which stays good when the blocks are resized or moved. A line number out of
// range gives an empty string, just as an empty line does.
std::string modelLine(TlvContext &t, int32_t k) {
  if (k < 1 || k > t.modelLines || t.textBlock <= 0) return {};
  const int32_t a = indexAt(t, k);
  const int32_t b = indexAt(t, k + 1);
  const char *p = CharBlock(t.work, t.blocks, t.textBlock).data();
  return std::string(p + (a - 1), static_cast<std::size_t>(std::max(0, b - a)));
}

// Reads model lines until an end line, the end of input or an error, and stores them through
// appendLine. Mode 1 adds to lines already there; any other mode, or mode 1 with no lines,
// discards the old text first. The blocks are cut on leaving, and lineLength is set to 0 so that
// the consumed line is not taken for a command.
void GETMOD(TlvContext &t, int32_t mode, int32_t hiddenInput, int32_t syntax,
            int32_t commandLineFlag) {
  // The model title belongs to the compiler, which sets it again.
  t.rowSyntax = syntax;
  rlsblk(t.blocks, t.model.titleBlock);
  t.model.titleLen = 0;
  const bool extend = mode == 1 && t.modelLines > 0;
  if (!extend) {
    RECOVR(t);
    t.modelLines = 0;
    t.modelTextDamaged = false;
    if (!sizeText(t, kFirstTextSize) || !sizeIndex(t, kFirstIndexSize)) {
      ERRMSH(t, 0);
      t.lineLength = 0;
      return;
    }
    setIndex(t, 1, 1);
  }
  const bool newText = mode != 1;
  // Text already on the command line becomes the first line. With commandLineFlag 1 it is the
  // whole job and no input is read.
  if (commandLineFlag == 1 || (newText && t.readPos >= 1 && t.readPos <= t.lineLength)) {
    const bool stored = appendLine(t, t.inputLineOrig, t.lineLength);
    if (commandLineFlag == 1 || !stored) {
      cutBlocks(t);
      t.lineLength = 0;
      return;
    }
  }
  char chain = 0;
  int32_t scrambled = 0;
  const int32_t refusedBefore = t.overlongLines;
  char endLetters[3] = {'E', 'N', 'D'};
  bool endSeen = false;
  for (;;) {
    const int32_t end = indexAt(t, t.modelLines + 1);
    // Makes room for a line of full capacity before reading. With size 512, end 400 and capacity
    // 200, 113 places are left, so the block doubles to 1024.
    if (t.textSize - end + 1 <= t.lineCapacity &&
        !sizeText(t, doubledTo(t.textSize, int64_t(end) + t.lineCapacity + 1))) {
      ERRMSH(t, 0);
      break;
    }
    if (t.indexSize - (t.modelLines + 1) <= 2 &&
        !sizeIndex(t, doubledTo(t.indexSize, int64_t(t.modelLines) + 4))) {
      ERRMSH(t, 0);
      break;
    }
    t.lineLength = 0;
    GETTXT(t, t.prompt, 1, t.inputLine, t.lineCapacity, t.readPos, t.lineLength, 0);
    if (t.lineLength == 0) {
      // The host's script is over before the end line: the model ends with
      // the lines read so far.
      if (t.endOfInput) break;
      if (!appendLine(t, "", 0)) break;
      continue;
    }
    // The test runs on the line as received, before any descrambling, so the end line of a hidden
    // model has to arrive in plain text.
    if (isEndLine(t, endLetters)) {
      endSeen = true;
      break;
    }
    char line[kLineBuffer + 1];
    int32_t length = std::min(t.lineLength, kLineBuffer);
    std::memcpy(line, t.inputLineOrig, static_cast<std::size_t>(length));
    if (hiddenInput == 1) {
      std::memset(line + length, ' ', static_cast<std::size_t>(kLineBuffer + 1 - length));
      ++scrambled;
      char key = ' ';
      LDKRYP(line, length, chain, key, scrambled);
      if (scrambled >= 2) t.hidePassword[(scrambled - 2) % 8] = key;
      // Filler lines carry only their key.
      if (trimmedLength(line, length) == 0) continue;
    }
    int32_t from = 0, kept = 0;
    dropNumberPrefix(line, length, from, kept);
    if (!appendLine(t, line + from, kept)) break;
  }
  // In this syntax the end line is part of the text and is kept in the case it was typed, for
  // example "End". When lines are being added to an existing model it is left out.
  if (endSeen && syntax == 1 && newText) appendLine(t, endLetters, 3);
  // A line refused as too long is missing from the text: what is left is not
  // the model that was entered.
  if (t.overlongLines != refusedBefore) t.modelTextDamaged = true;
  cutBlocks(t);
  t.lineLength = 0;
}

// Takes the lines as they are: no end line is looked for and no number prefix dropped. The old
// text is gone before the first line is stored, so a false return can leave the new text partly
// stored, not the old one.
bool replaceModelText(TlvContext &t, const std::vector<std::string> &lines) {
  t.rowSyntax = 0;
  rlsblk(t.blocks, t.model.titleBlock);
  t.model.titleLen = 0;
  RECOVR(t);
  t.modelLines = 0;
  t.modelTextDamaged = false;
  if (!sizeText(t, kFirstTextSize) || !sizeIndex(t, kFirstIndexSize)) {
    ERRMSH(t, 0);
    return false;
  }
  setIndex(t, 1, 1);
  bool stored = true;
  for (const std::string &line : lines)
    if (!(stored = appendLine(t, line.data(), static_cast<int32_t>(line.size())))) break;
  cutBlocks(t);
  return stored;
}

// Writes a range of lines to the current output, or to file when one is given. An empty range
// counts as success; false means that a line was too wide with truncate at 0, or that writing
// failed. Lines before a too wide one have already been written by then.
bool LOOK2(TlvContext &t, int32_t first, int32_t last, int32_t scramble, const char *password,
           int32_t whole, int32_t truncate, std::FILE *file) {
  first = std::max(first, 1);
  last = std::min(last, t.modelLines);
  // Outside a run the work array, and with it the text, is gone.
  if (last < first || t.work == nullptr || t.lineIndexBlock <= 0 || t.textBlock <= 0) return true;
  const bool scrambled = (scramble & 1) != 0;
  // A listing of the whole text gets the frame even when whole is not set; row syntax goes without
  // it, since its text holds its own end line.
  const bool framed = ((whole & 1) != 0 || (first == 1 && last == t.modelLines)) && t.rowSyntax == 0;
  const int32_t out = t.currentOutput;
  bool writeFailed = false;
  // A file is no terminal: its lines are written whole, and only the
  // scrambler's line buffer limits a line.
  auto emit = [&](const char *text, std::size_t n) {
    if (file == nullptr) {
      LPRINT(t, out, text, static_cast<int32_t>(n));
      return;
    }
    if (std::fwrite(text, 1, n, file) != n || std::fputc('\n', file) == EOF) writeFailed = true;
  };
  auto emitText = [&](const std::string &line) { emit(line.data(), line.size()); };
  // The console's output routine counts every line it shows for the pager.
  if (framed) emitText(scrambled ? "  HMODEL:" : "  MODEL:");
  const int32_t digits = static_cast<int32_t>(std::to_string(last).size());
  const int32_t width = file == nullptr ? t.opt.LINLEN : kListingMax;
  char chain = 0;
  int32_t counter = 0;
  const char firstKey = scrambled ? firstScrambleKey(t) : ' ';
  auto writeScrambled = [&](const std::string &plain) {
    char buf[kListingMax + 1];
    std::memset(buf, ' ', sizeof buf);
    std::memcpy(buf, plain.data(), std::min<std::size_t>(plain.size(), kListingMax - 2));
    ++counter;
    const char key = counter == 1 ? firstKey : password[(counter - 2) % 8];
    const int32_t n = LKRYPT(buf, key, chain, counter, scrambleNoise(t, counter));
    emit(buf, static_cast<std::size_t>(n));
  };
  for (int32_t k = first; k <= last; ++k) {
    const std::string field = t.rowSyntax == 0 ? "  " + PRTLNM(k, digits) : std::string();
    const int32_t nf = static_cast<int32_t>(field.size());
    const std::string text = modelLine(t, k);
    int32_t take = static_cast<int32_t>(text.size());
    if (file == nullptr || scrambled) {
      take = std::min(take, std::max(0, width - nf));
      take = std::min(take, kListingMax - 1 - nf);
    }
    // take has already been cut, so a line that did not fit shows up as one that fills the width.
    // With width 80 and a field of 5, 75 characters reach 80 and count as too wide, while 74 pass.
    // Scrambled lines must leave two more columns.
    const bool tooWide = file == nullptr || scrambled ? nf + take >= width - (scrambled ? 2 : 0)
                                                      : false;
    if (truncate == 0 && tooWide) {
      t.errNum1 = k;
      ERRMSH(t, 113);
      return false;
    }
    const std::string line = " " + field + text.substr(0, static_cast<std::size_t>(take));
    if (scrambled) writeScrambled(line);
    else emitText(line);
  }
  // Every password character travels at least once.
  while (scrambled && counter < 9) writeScrambled(std::string());
  if (framed) emitText("  END");
  if (writeFailed) {
    ERRMSH(t, 195);
    return false;
  }
  return true;
}

void DELINE(TlvContext &t, int32_t first, int32_t last) { deleteLines(t, first, last, true); }

// Resizes the text block to its closing entry and leaves the index block alone, spare entries
// included.
void fitTextBlock(TlvContext &t) {
  if (t.textBlock <= 0 || t.lineIndexBlock <= 0) return;
  sizeText(t, indexAt(t, t.modelLines + 1));
}

// Inserts text as line k; k equal to modelLines + 1 appends. The result is 0 when done, 1 for a
// bad argument, 2 when the index lacks a spare entry and 3 when the text block cannot grow.
// Nothing is moved before these checks have passed.
void INSRTL(TlvContext &t, const char *text, int32_t n, int32_t k, int32_t &result) {
  if (n < 1 || k < 1 || k > t.modelLines + 1) {
    result = 1;
    return;
  }
  if (t.lineIndexBlock <= 0 || t.indexSize < t.modelLines + 2) {
    result = 2;
    return;
  }
  const int32_t e = indexAt(t, t.modelLines + 1);
  // Subtracting n from the size avoids overflow in the sum. With size 100, end 95 and n 5 the
  // block grows to 101, which keeps one place free.
  if (e >= t.textSize - n) {
    if (e >= kLargestInt - n || !sizeText(t, n + e + 1)) {
      result = 3;
      return;
    }
  }
  const int32_t start = indexAt(t, k);
  char *p = CharBlock(t.work, t.blocks, t.textBlock).data();
  if (k <= t.modelLines) {
    std::memmove(p + (start - 1) + n, p + (start - 1), static_cast<std::size_t>(e - start));
  }
  for (int32_t m = t.modelLines + 1; m >= k + 1; --m) setIndex(t, m + 1, indexAt(t, m) + n);
  std::memcpy(p + (start - 1), text, static_cast<std::size_t>(n));
  setIndex(t, k + 1, start + n);
  t.modelLines += 1;
  result = 0;
}

// Replaces matches from left to right, ignoring case, and does not search the replacement again.
// Changing "aa" to "b" in "aaa" gives "ba" and count 1. An empty old text matches nowhere. Status
// 3 means the result outgrew space and is incomplete.
void TXTSWP(const std::string &oldText, const std::string &newText, const char *line,
            int32_t lineLength, std::string &result, int32_t space, int32_t &count,
            int32_t &status) {
  result.clear();
  count = 0;
  status = 0;
  const int32_t m = static_cast<int32_t>(oldText.size());
  int32_t p = 0;
  while (p < lineLength) {
    bool match = m > 0 && p + m <= lineLength;
    for (int32_t c = 0; match && c < m; ++c) {
      if (SHIFTK(oldText[static_cast<std::size_t>(c)]) != SHIFTK(line[p + c])) match = false;
    }
    if (match) {
      result += newText;
      ++count;
      p += m;
    } else {
      result += line[p];
      ++p;
    }
    if (static_cast<int32_t>(result.size()) > space) {
      status = 3;
      return;
    }
  }
}

// Changes one line by deleting it and inserting the new text in its place. Status 4 is a line out
// of range, 3 no room and 2 a result that would be empty, in which case the line stays. Status 0
// with count 0 means that nothing matched.
void ALTER(TlvContext &t, int32_t k, const std::string &oldText, const std::string &newText,
           int32_t space, int32_t &count, int32_t &status) {
  count = 0;
  if (k < 1 || k > t.modelLines) {
    status = 4;
    return;
  }
  const std::string line = modelLine(t, k);
  std::string result;
  TXTSWP(oldText, newText, line.data(), static_cast<int32_t>(line.size()), result, space, count, status);
  if (status != 0) return;
  if (count == 0) return;
  if (result.empty()) {
    status = 2;
    return;
  }
  // Room for the new text first, so that a line whose change cannot be
  // made keeps its old text.
  const int32_t n = static_cast<int32_t>(result.size());
  // The closing entry as it will be once the old line is gone: 101 with a line of 10 gives 91.
  // Room for n more characters is measured from there.
  const int32_t endAfterDelete = indexAt(t, t.modelLines + 1) - static_cast<int32_t>(line.size());
  if (int64_t(endAfterDelete) + n >= kMaxModelChars ||
      (endAfterDelete >= t.textSize - n && !sizeText(t, n + endAfterDelete + 1))) {
    status = 3;
    return;
  }
  // Cutting the blocks here would give back the room just secured, and the insertion could then
  // fail with the old line already deleted.
  deleteLines(t, k, k, false);
  int32_t inserted = 0;
  INSRTL(t, result.data(), n, k, inserted);
  status = inserted == 0 ? 0 : 3;
}

// Expects the opening delimiter at readPos and, on success, leaves readPos on the closing one,
// which then opens the next string. In 'AB'C' the first call returns AB and stops at 4, the second
// returns C. On failure length is -1 and readPos does not move; an empty string has length 0.
void GETSTR(TlvContext &t, std::string &text, char delimiter, int32_t &length) {
  text.clear();
  length = -1;
  if (t.readPos < 1 || t.readPos > t.lineLength || t.inputLine[t.readPos - 1] != delimiter) return;
  int32_t pos = t.readPos;
  for (;;) {
    const char c = GETKX2(t, ' ', t.inputLine, pos, t.lineLength);
    if (c == delimiter && pos > t.readPos) break;
    if (pos >= t.lineLength) return;
  }
  length = pos - t.readPos - 1;
  // The scan skips blanks, but the text is copied by position from the original line, so blanks
  // and case survive.
  text.assign(t.inputLineOrig + t.readPos, static_cast<std::size_t>(length));
  t.readPos = pos;
}

void ALTBOS(TlvContext &t) {
  NXBLNK(t, true);
  int32_t first = 0, last = 0;
  READ2H(t, first, last);
  if (first <= 0) {
    ERRMSH(t, 61);
    t.lineLength = 0;
    return;
  }
  last = std::min(last, t.modelLines);
  if (last < first) return;
  for (int32_t p = 1; p < t.readPos && p <= kLineBuffer; ++p) t.inputLine[p - 1] = ' ';
  GETRSP(t, "'Old string'New string'?", 12);
  std::string oldText, newText;
  int32_t oldLength = -1, newLength = -1;
  char delimiter = '\'';
  const int32_t start = t.readPos;
  GETSTR(t, oldText, delimiter, oldLength);
  // An empty or missing old string leads to a second try with double quotes. readPos must go back
  // first, because an empty pair of quotes has already moved it.
  if (oldLength <= 0) {
    t.readPos = start;
    delimiter = '"';
    GETSTR(t, oldText, delimiter, oldLength);
  }
  if (oldLength > 0) GETSTR(t, newText, delimiter, newLength);
  // The new string may be empty, which removes the old one from the line; the old string may not.
  if (oldLength <= 0 || newLength < 0) {
    ERRMSH(t, 61);
    t.lineLength = 0;
    return;
  }
  // Both strings and the changed line share one allowance: 5 and 8 characters leave 287 for the
  // line.
  const int32_t space = kAltWorkSpace - oldLength - newLength;
  bool shown = false;
  for (int32_t k = first; k <= last; ++k) {
    int32_t count = 0, status = 0;
    ALTER(t, k, oldText, newText, space, count, status);
    // A line that cannot be changed is passed over without a message and the rest of the range
    // still gets its turn. Changed lines of a hidden model are not shown.
    if (status != 0 || count < 1 || t.hiddenModel == 1) continue;
    if (!shown) BLANKL(t, t.currentOutput, 1);
    shown = true;
    LOOK2(t, k, k, 0, "        ", 0, 0);
  }
  if (shown) BLANKL(t, t.currentOutput, 1);
  t.lineLength = 0;
}

void PT2ERR(TlvContext &t, int32_t stream, int32_t column) {
  if (t.hiddenModel == 1 || t.KLEN <= 0) return;
  const int32_t used = std::min(t.KLEN, t.ktextCapacity);
  column = std::max(1, std::min(column, used));
  const char *buf = t.KTEXT;
  int32_t start = 1;
  int32_t line = t.lexLine;
  // Searches back from the column for the zero byte that ends a line mark; the two bytes before it
  // are the line number, low byte first, and the text starts right after it. With no mark in
  // front, lexLine and the start of the buffer are used.
  for (int32_t q = column - 1; q >= 1; --q) {
    if (buf[q - 1] != 0) continue;
    start = q + 1;
    if (q >= 3) {
      const unsigned char low = static_cast<unsigned char>(buf[q - 3]);
      const unsigned char high = static_cast<unsigned char>(buf[q - 2]);
      line = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
      if (line <= 0) line += 65536;
    }
    break;
  }
  int32_t end = used;
  for (int32_t q = column; q <= used; ++q) {
    if (buf[q - 1] == 0) {
      end = q - 1;
      break;
    }
  }
  const int32_t width = t.opt.LINLEN;
  if (end - start + 1 > width - 12) {
    // Keeps a window around the column. With width 80 it reaches 33 characters to either side, 67
    // in all, within the 68 allowed.
    start = std::max(start, column - width / 2 + 7);
    if (end - start + 1 > width - 12) end = std::min(end, column + width / 2 - 7);
  }
  std::string text = " " + fmtInt(line, 6) + "] ";
  if (end >= start) text.append(buf + (start - 1), static_cast<std::size_t>(end - start + 1));
  LPRINT(t, stream, text);
  // The number prefix takes nine characters, hence the 9: for column 5 and start 1, 13 blanks put
  // the caret in place 14, under the fifth character.
  LPRINT(t, stream, std::string(static_cast<std::size_t>(std::max(0, column - start + 9)), ' ') + "^");
  GOTOLF(line);
}

}  // namespace telvar

using namespace telvar;

// C entry to the listing. The caller's work array, if given, stands in for the context's own
// during the call and is swapped back afterwards. Exceptions stop here so that none crosses into C
// code, which also means the swap back is reached. The listing's success or failure is not passed
// on.
extern "C" TLV_EXPORT void LOOK2(int32_t *work, TLVTYPE *record, int32_t *first, int32_t *last,
                                 int32_t *scramble, const char *password, int32_t *whole,
                                 int32_t *truncate) {
  TlvContext *t = contextOf(record);
  if (t == nullptr || first == nullptr || last == nullptr || scramble == nullptr ||
      whole == nullptr || truncate == nullptr)
    return;
  if ((*scramble & 1) != 0 && password == nullptr) return;
  int32_t *saved = t->work;
  if (work != nullptr) t->work = work;
  try {
    if (t->work != nullptr) telvar::LOOK2(*t, *first, *last, *scramble, password, *whole, *truncate);
  } catch (...) {
  }
  t->work = saved;
}
