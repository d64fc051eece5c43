// Arguments of the command line (numbers, signs, characters, name filters),
// the COM and CAT listings, the tuple heap of the set builder, and the
// request for data values that a model leaves open with "?".
#include <cmath>
#include <cstring>
#include <string>

#include "shell/commands.h"
#include "shell/engine.h"
#include "shell/fmtfield.h"

namespace telvar {

// Parses pieces of the context's current line, which the readers share through inputLine,
// lineLength and the 1-based readPos. GETNUM, GETSGN and GETCST move readPos only when they find
// what they look for, so a caller can try another reader from the same place. LSTCAT prints the
// categories and has LSTCMD list their commands. GHEPIT must order the heap before GHEPFR takes
// tuples from it, and both rank them with CMPTUP. GETRTI walks the list of open values and calls
// GETRTV for each one.
double GETNUM(TlvContext &t, int32_t &flag) {
  int32_t pos = t.readPos > 0 ? t.readPos - 1 : 0;
  int32_t status = 1;
  double value = 0.0;
  TXT2NM(t, t.inputLine, pos, t.lineLength, status, value);
  if (status == 0) {
    flag = 0;
    t.readPos = pos;
  } else if (status == 2) {
    flag = 2;
    value = kInfinity;
  } else {
    flag = 1;
  }
  return value;
}

// Gives 0 and leaves readPos alone when the first nonblank character is no sign; numberCommand
// takes that 0 as plus.
double GETSGN(TlvContext &t) {
  int32_t p = t.readPos < 1 ? 1 : t.readPos;
  while (p <= t.lineLength && t.inputLine[p - 1] == ' ') ++p;
  if (p > t.lineLength) return 0.0;
  const char c = t.inputLine[p - 1];
  if (c != '+' && c != '-') return 0.0;
  t.readPos = p + 1;
  return c == '+' ? 1.0 : -1.0;
}

char GETCH(TlvContext &t) { return GETKCH(t.inputLine, t.readPos, t.lineLength); }

namespace {

// The read position moves to the blank after the word it is in.
void toBlankAfterWord(TlvContext &t) {
  if (t.readPos < 1) t.readPos = 1;
  while (t.readPos <= t.lineLength && t.inputLine[t.readPos - 1] != ' ') ++t.readPos;
}

}  // namespace

// Blanks inside the filter are dropped, so "SOLU A B" gives the two characters AB. No NUL is
// written: count alone marks the end.
void GETCVN(TlvContext &t, char *text, int32_t &count) {
  toBlankAfterWord(t);
  count = 0;
  for (int32_t p = t.readPos; p <= t.lineLength; ++p) {
    const char c = t.inputLine[p - 1];
    if (c == t.commentChar) break;
    if (c != ' ') text[count++] = c;
  }
}

// The quote must stand exactly one blank after the current word. In SOLU "AB" X the blank is at 5,
// the quote at 6 and its match at 9, so count is 9 - 6 - 1 = 2. readPos then rests on the closing
// quote, from where GETCVN finds X.
void GETCST(TlvContext &t, char *text, int32_t &count) {
  const int32_t saved = t.readPos;
  count = 0;
  toBlankAfterWord(t);
  const int32_t open = t.readPos + 1;
  if (open < t.lineLength) {
    const char q = t.inputLine[open - 1];
    if (q == '\'' || q == '"') {
      for (int32_t p = open + 1; p <= t.lineLength; ++p) {
        if (t.inputLine[p - 1] == q) {
          count = p - open - 1;
          std::memcpy(text, t.inputLine + open, static_cast<std::size_t>(count));
          t.readPos = p;
          return;
        }
      }
    }
  }
  t.readPos = saved;
}

void LSTCMD(TlvContext &t, int32_t stream, int32_t category) {
  std::string cells;
  for (int32_t k = 1; k <= kCommandCount; ++k) {
    if (kCommandCategory[k - 1] != category) continue;
    const int32_t c = static_cast<int32_t>(cells.size()) + 1;
    std::string cell(commandName(k));
    cell.resize(8, ' ');
    cells += cell;
    // Ends the line when another 8-character cell might not fit. For LINLEN 80 the limit is 74:
    // the cell at column 57 gives 73 and the line goes on, the one at 65 gives 81, so nine names
    // make a line.
    if (c + 16 > t.opt.LINLEN - 6) {
      LPRINT(t, stream, "      " + cells);
      cells.clear();
    }
  }
  if (!cells.empty()) LPRINT(t, stream, "      " + cells);
}

void LSTCAT(TlvContext &t, int32_t stream, int32_t mode) {
  t.listLineCount = 2;
  BLANKL(t, stream, 1);
  LPRINT(t, stream, std::string(" TELVAR commands by category.  For information") +
                        " on a specific command, type:");
  LPRINT(t, stream, " 'HELP command-name'.");
  for (int32_t c = 1; c <= kCategoryCount; ++c) {
    BLANKL(t, stream, 1);
    LPRINT(t, stream, " " + fmtInt(c, 3) + ") " + categoryName(c));
    if (mode == 0) LSTCMD(t, stream, c);
  }
  BLANKL(t, stream, 1);
  if (mode == 0) return;
  for (;;) {
    LPRINT(t, stream, " Which category is of interest (1 to" + fmtInt(kCategoryCount, 3) + ")?");
    t.listLineCount = 0;
    t.lineLength = 0;
    NXCHAR(t);
    int32_t flag = 0;
    const double v = GETNUM(t, flag);
    if (flag != 0) return;
    const double c = std::trunc(v);
    if (c < 1 || c > kCategoryCount) return;
    LPRINT(t, stream, " The commands in this category are:");
    LSTCMD(t, stream, static_cast<int32_t>(c));
  }
}

int32_t CMPTUP(const int32_t *a, int32_t startA, const int32_t *b, int32_t startB, int32_t length) {
  for (int32_t k = 0; k < length; ++k) {
    const int32_t x = a[startA - 1 + k];
    const int32_t y = b[startB - 1 + k];
    if (x > y) return 1;
    if (x < y) return -1;
  }
  return 0;
}

namespace {

// The heap holds 1-based start positions into tuples, not the tuples themselves, and keeps the
// largest tuple on top. Only positions are swapped.
void siftDown(int32_t i, int32_t count, int32_t tupleLength, int32_t *heap, const int32_t *tuples) {
  for (;;) {
    int32_t child = 2 * i;
    if (child > count) return;
    if (child + 1 <= count &&
        CMPTUP(tuples, heap[child], tuples, heap[child - 1], tupleLength) > 0)
      ++child;
    if (CMPTUP(tuples, heap[i - 1], tuples, heap[child - 1], tupleLength) >= 0) return;
    std::swap(heap[i - 1], heap[child - 1]);
    i = child;
  }
}

}  // namespace

void GHEPIT(int32_t count, int32_t tupleLength, int32_t *heap, const int32_t *tuples) {
  if (count < 2) return;
  for (int32_t i = count / 2; i >= 1; --i) siftDown(i, count, tupleLength, heap, tuples);
}

// Moves the position of the largest tuple to the end and repairs the first count - 1. After
// GHEPIT, calls with count 3 and then 2 on (3,1), (1,2), (2,5) leave the positions in ascending
// order of their tuples.
void GHEPFR(int32_t count, int32_t tupleLength, int32_t *heap, const int32_t *tuples) {
  if (count < 2) return;
  std::swap(heap[0], heap[count - 1]);
  siftDown(1, count - 1, tupleLength, heap, tuples);
}

void GETRTV(TlvContext &t, int32_t variable, int32_t kind, int32_t &status) {
  status = 0;
  RealBlock values(t.work, t.blocks, t.model.varValue);
  double value = values.get(variable);
  // A finite value counts as given already and is not asked for again.
  if (std::fabs(value) < kInfinity) return;
  const int32_t room = std::max(1, t.opt.LINLEN - 2);
  std::string name = VDX2NH(t, variable, room);
  GETRTIC(name.c_str(), kind, value, status, static_cast<int32_t>(name.size()));
  values.put(variable, value);
}

void GETRTI(TlvContext &t, int32_t kind, int32_t &status) {
  status = 0;
  const int32_t handle = kind == 1 ? t.model.askData : t.model.askInit;
  const int32_t count = kind == 1 ? t.model.askDataCount : t.model.askInitCount;
  if (handle <= 0) return;
  for (int32_t k = 1; k <= count; ++k) {
    int32_t v = IntBlock(t.work, t.blocks, handle).get(k);
    if (v > t.model.askIndexOffset) v -= t.model.askIndexOffset;
    if (kind != 1 && t.model.varState > 0 && IntBlock(t.work, t.blocks, t.model.varState).get(v) >= 4)
      continue;
    int32_t s = 0;
    GETRTV(t, v, kind, s);
    // A positive status ends the walk, and the entries after it stay unasked.
    if (s > 0) {
      status = 1;
      return;
    }
  }
}

}  // namespace telvar
