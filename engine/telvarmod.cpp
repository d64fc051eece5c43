// The console host's access to the model: it loads the text of its editor
// as the model (LOADMODEL), reads lines back (GTLINE), reads the names of
// generated rows, attributes and scalar variables, finds work-array blocks,
// marks the context as one of a windowed host and sizes a work array.
//
// The text lies in the two blocks of the model text store (compile/
// modtext.h): the characters without line ends, and the line index whose
// entry k is the position of line k's first character (entry count + 1 one
// past the last).
#include <algorithm>
#include <cstring>
#include <new>

#include "data/linkargs.h"
#include "shell/engine.h"
#include "telvf10.h"

namespace telvar {
namespace {

constexpr int32_t kFirstIndexSize = 32;

// Reads the stored text character by character, its line ends as carriage
// returns; NUL at the end.
struct StoredText {
  const TlvContext &t;
  int32_t *work;
  int32_t line = 1;
  int32_t pos = 0;

  char NCHOLD() {
    const IntBlock index(work, t.blocks, t.lineIndexBlock);
    if (pos >= index.get(t.modelLines + 1) - 1) return 0;
    if (pos < index.get(line + 1) - 1) {
      ++pos;
      return CharBlock(work, t.blocks, t.textBlock).get(pos);
    }
    ++line;
    return '\r';
  }
};

// Reads a new text the way LOADMODEL stores it: a run of carriage returns
// with one line feed after it, or a lone line feed, is one line end (a
// carriage return), a TAB a blank; NUL past the character count.
struct NewText {
  const char *text;
  int32_t count;
  int32_t pos = 0;

  char NCHNEW() {
    if (pos >= count) return 0;
    const char c = text[pos++];
    if (c == '\r') {
      while (pos < count && text[pos] == '\r') ++pos;
      if (pos < count && text[pos] == '\n') ++pos;
      return '\r';
    }
    if (c == '\n') return '\r';
    return c == '\t' ? ' ' : c;
  }
};

// -1 when the stored text equals the new one, one extra line end at the end
// of either aside; else 0.
int32_t MCOMP(const TlvContext &t, int32_t *work, const char *text, int32_t count) {
  StoredText stored{t, work};
  NewText fresh{text, count};
  for (;;) {
    char a = stored.NCHOLD();
    char b = fresh.NCHNEW();
    if (a == 0 && b == 0) return -1;
    if (a == 0) {
      if (b == '\r') b = fresh.NCHNEW();
      return b == 0 ? -1 : 0;
    }
    if (b == 0) {
      if (a == '\r') a = stored.NCHOLD();
      return a == 0 ? -1 : 0;
    }
    if (a != b) return 0;
  }
}

// Gives the block in the slot a new size; the block manager's status, and
// message 0 when the size could not be had.
int32_t resizeBlock(TlvContext &t, int32_t *work, int32_t type, int32_t size, int32_t &slot) {
  int32_t count = size, status = 0;
  setblk(type, count, work, t.blocks, slot, status);
  if (status != kBlkDone) ERRMSH(t, 0);
  return status;
}

int32_t loadModel(TlvContext &t, int32_t *work, const char *text, int32_t n) {
  if (t.modelLines > 0 && t.lineIndexBlock > 0 && t.textBlock > 0 &&
      MCOMP(t, work, text, n) == -1)
    return 1;
  t.modelLines = 0;
  t.modelTextDamaged = false;
  int32_t status = resizeBlock(t, work, kTypeChar, n, t.textBlock);
  t.textSize = t.textBlock > 0 ? CharBlock(work, t.blocks, t.textBlock).size() : 0;
  if (status != kBlkDone) return status;
  status = resizeBlock(t, work, kTypeInt, kFirstIndexSize, t.lineIndexBlock);
  if (status != kBlkDone) return status;
  t.indexSize = kFirstIndexSize;
  if (n < 1) return status;
  const IntBlock index(work, t.blocks, t.lineIndexBlock);
  const CharBlock chars(work, t.blocks, t.textBlock);
  index.put(1, 1);
  int32_t stored = 0;
  int32_t p = 0;
  for (;;) {
    if (t.indexSize - (t.modelLines + 1) < 3) {
      int32_t capacity = t.indexSize;
      idoub(capacity);
      status = resizeBlock(t, work, kTypeInt, capacity, t.lineIndexBlock);
      if (status != kBlkDone) return status;
      t.indexSize = capacity;
    }
    while (p < n && text[p] != '\r' && text[p] != '\n') {
      const char c = text[p++];
      chars.put(++stored, c == '\t' ? ' ' : c);
    }
    t.modelLines += 1;
    index.put(t.modelLines + 1, stored + 1);
    if (p >= n) break;
    if (text[p] == '\r') {
      while (p < n && text[p] == '\r') ++p;
      if (p < n && text[p] == '\n') ++p;
    } else {
      ++p;  // a line feed alone ends a line too
    }
  }
  // The end of the text: both blocks cut to what they hold.
  status = resizeBlock(t, work, kTypeInt, t.modelLines + 3, t.lineIndexBlock);
  if (status != kBlkDone) return status;
  t.indexSize = index.size();
  if (stored > 0) {
    status = resizeBlock(t, work, kTypeChar, stored, t.textBlock);
    t.textSize = chars.size();
  }
  return status;
}

// The work array a call names: its own, or that of the run in progress.
int32_t *workOf(const TlvContext &t, int32_t *work) { return work != nullptr ? work : t.work; }

// Name n of a name block (32-character entries) and its length; 0 when
// there is no such name.
void nameOf(int32_t *work, TLVTYPE *record, const int32_t *n, char *buffer, int32_t *length,
            int32_t ModelStore::*names, int32_t ModelStore::*count) {
  if (length == nullptr) return;
  *length = 0;
  TlvContext *t = contextOf(record);
  if (t == nullptr || n == nullptr || buffer == nullptr) return;
  int32_t *w = workOf(*t, work);
  const int32_t h = t->model.*names;
  if (w == nullptr || *n < 1 || *n > t->model.*count || h < 1 || h > kMaxBlocks ||
      t->blocks.start(h) < 1)
    return;
  GETNAM(reinterpret_cast<const char *>(w + (t->blocks.start(h) - 1)), *n, buffer, *length);
}

}  // namespace

}  // namespace telvar

using namespace telvar;

extern "C" {

TLV_EXPORT int32_t LOADMODEL(int32_t *work, TLVTYPE *record, const char *text, int32_t *count) {
  TlvContext *t = contextOf(record);
  if (t == nullptr) return kBlkNone;
  int32_t *w = workOf(*t, work);
  if (w == nullptr) return kBlkNone;
  int32_t n = count != nullptr && text != nullptr ? std::max(*count, 0) : 0;
  if (n > 0) n = static_cast<int32_t>(strnlen(text, static_cast<std::size_t>(n)));
  try {
    return loadModel(*t, w, text, n);
  } catch (...) {
    return kBlkNone;
  }
}

TLV_EXPORT void GTLINE(int32_t *work, TLVTYPE *record, int32_t *line, int32_t *count,
                       char *buffer, int32_t *capacity) {
  TlvContext *t = contextOf(record);
  if (t == nullptr || line == nullptr || count == nullptr || buffer == nullptr ||
      capacity == nullptr)
    return;
  int32_t *w = workOf(*t, work);
  const int32_t r = *line;
  if (w == nullptr || r < 1 || r > t->modelLines || t->lineIndexBlock < 1 || t->textBlock < 1)
    return;
  try {
    const IntBlock index(w, t->blocks, t->lineIndexBlock);
    const int32_t first = index.get(r);
    const int32_t n = index.get(r + 1) - first;
    const int32_t k = *count;
    if (n < 0 || k < 0 || k > *capacity || int64_t(n) + 2 > int64_t(*capacity) - k) return;
    if (n > 0) std::memcpy(buffer + k, CharBlock(w, t->blocks, t->textBlock).data() + (first - 1),
                           static_cast<std::size_t>(n));
    buffer[k + n] = '\r';
    buffer[k + n + 1] = '\n';
    *count = k + n + 2;
  } catch (...) {
  }
}

TLV_EXPORT void GTROWN(int32_t *work, TLVTYPE *record, int32_t *n, char *buffer, int32_t *length) {
  nameOf(work, record, n, buffer, length, &ModelStore::rowNames, &ModelStore::rowNameCount);
}

TLV_EXPORT void GTATTR(int32_t *work, TLVTYPE *record, int32_t *n, char *buffer, int32_t *length) {
  nameOf(work, record, n, buffer, length, &ModelStore::attrNames, &ModelStore::attrCount);
}

TLV_EXPORT void GTSCLR(int32_t *work, TLVTYPE *record, int32_t *n, char *buffer, int32_t *length) {
  nameOf(work, record, n, buffer, length, &ModelStore::scalarVarNames,
         &ModelStore::scalarVarCount);
}

TLV_EXPORT intptr_t GETBLKADDR(int32_t *work, TLVTYPE *record, int32_t *block, intptr_t *address) {
  intptr_t a = 0;
  TlvContext *t = contextOf(record);
  if (t != nullptr && block != nullptr) {
    int32_t *w = workOf(*t, work);
    const int32_t b = *block;
    if (w != nullptr && b >= 1 && b <= kMaxBlocks && t->blocks.start(b) >= 1)
      a = reinterpret_cast<intptr_t>(w + (t->blocks.start(b) - 1));
  }
  if (address != nullptr) *address = a;
  return a;
}

TLV_EXPORT TLVTYPE *WNDPARAM(TLVTYPE *record) {
  TlvContext *t = contextOf(record);
  if (t != nullptr) t->desktopWindow = 1;
  return record;
}

TLV_EXPORT int32_t TELVHEAPSZ(TLVTYPE *record, int32_t *bytes) {
  if (bytes == nullptr || *bytes < 0) return 0;
  const int32_t words = *bytes / 8 * 8 / 4;
  TlvContext *t = contextOf(record);
  // A run sizes its work array itself (from MXMEMB); the array in use keeps
  // its size.
  if (t != nullptr && t->work == nullptr) t->blocks.totalWords = words;
  return words;
}

}  // extern "C"
