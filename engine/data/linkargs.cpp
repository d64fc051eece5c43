// Link argument lists; see linkargs.h.
#include "data/linkargs.h"

#include <algorithm>
#include <cstring>

#include "shell/engine.h"

namespace telvar {

// Keeps the texts and objects of a link statement in blocks of the work array, and appends, reads,
// replaces, expands and reorders them. Texts lie end to end in a character block, while a second
// block holds the 1-based position of the NUL that closes each one; linkTexts and putLinkTexts
// work on that pair. STORELT only appends characters, and the `used` it hands back is the position
// of the new NUL, which is what an end entry holds. The two transposing routines fill a fresh
// block and then swap handles, so a failed allocation leaves the caller's block in place.
void STORELT(int32_t *work, TlvContext &t, int32_t &block, int32_t &used, int32_t &capacity,
             const char *text, int32_t n, int32_t &result) {
  if (block < 0 || used < 0 || capacity < 0 || n < 0) {
    result = 1;
    return;
  }
  // The sum is taken in 64 bits so that it cannot wrap before the limit is tested. With capacity
  // 256, 250 used and n = 10, 261 bytes are needed and the block grows to 2 * 260 + 2 = 522.
  // `used` stays valid across the growth, so the earlier texts must survive setblk.
  if (int64_t(capacity) < int64_t(used) + n + 1) {
    const int64_t want = std::max<int64_t>(2 * (int64_t(used) + n) + 2, 256);
    if (want > 2147483640) {
      result = 2;
      return;
    }
    int32_t count = static_cast<int32_t>(want), st = 0;
    setblk(kTypeChar, count, work, t.blocks, block, st);
    if (st != 0) {
      result = 2;
      return;
    }
    capacity = count;
  }
  // The pointer is fetched after the possible growth, because setblk may have placed the block
  // elsewhere.
  char *p = CharBlock(work, t.blocks, block).data();
  if (n > 0) std::memcpy(p + used, text, static_cast<std::size_t>(n));
  p[used + n] = 0;
  used += n + 1;
  result = 0;
}

// `start` counts from 1. The block's size also ends the copy, so a last text without a NUL stops
// there. No size is passed for `out`: the caller must provide room for the text and its NUL.
void STRFRMHP(const int32_t *work, const TlvContext &t, int32_t block, int32_t start, char *out,
              int32_t &length) {
  const CharBlock b(const_cast<int32_t *>(work), t.blocks, block);
  const char *p = b.data();
  const int32_t size = b.size();
  length = 0;
  int32_t k = start;
  while (k <= size && p[k - 1] != 0) out[length++] = p[k++ - 1];
  out[length] = 0;
}

// n counts from 1. `out` receives all kNameLength characters, blanks included and without a NUL,
// so the caller has to use `length`; a name of blanks gives 0.
void GETNAM(const char *names, int32_t n, char *out, int32_t &length) {
  const char *p = names + std::ptrdiff_t(n - 1) * kNameLength;
  std::memcpy(out, p, kNameLength);
  length = kNameLength;
  while (length > 0 && out[length - 1] == ' ') --length;
}

// `in` and `out` must be different lists, since the output count is zeroed before the input is
// read. After result 1 the entries appended so far are still counted in `out`.
void EXPANDARGLIST(int32_t *work, TlvContext &t, const LinkObjectList &in, LinkObjectList &out,
                   int32_t &result) {
  result = 0;
  out.objectCount = 0;
  auto append = [&](int32_t number, int32_t code, int32_t owner, int32_t cls) {
    // The four blocks are parallel arrays and grow together to 8, 16, 32 and so on. The capacity
    // is raised only once all four have been enlarged, so it never promises room that one of them
    // lacks.
    if (out.objectCount + 1 > out.capacity || out.objectNumber == 0) {
      int32_t want = std::max(2 * out.objectCount, 8);
      if (want < out.objectCount + 1) want = out.objectCount + 1;
      for (int32_t *h : {&out.objectNumber, &out.objectCode, &out.ownerSet, &out.setClass}) {
        int32_t count = want, st = 0;
        setblk(kTypeInt, count, work, t.blocks, *h, st);
        if (st != 0) return false;
      }
      out.capacity = want;
    }
    ++out.objectCount;
    IntBlock(work, t.blocks, out.objectNumber).put(out.objectCount, number);
    IntBlock(work, t.blocks, out.objectCode).put(out.objectCount, code);
    IntBlock(work, t.blocks, out.ownerSet).put(out.objectCount, owner);
    IntBlock(work, t.blocks, out.setClass).put(out.objectCount, cls);
    return true;
  };
  for (int32_t i = 1; i <= in.objectCount; ++i) {
    const int32_t number = IntBlock(work, t.blocks, in.objectNumber).get(i);
    const int32_t code = IntBlock(work, t.blocks, in.objectCode).get(i);
    const int32_t owner = IntBlock(work, t.blocks, in.ownerSet).get(i);
    const int32_t cls = IntBlock(work, t.blocks, in.setClass).get(i);
    // Only a set of class 5 is split up. If its component starts are 5 and 7, d is 2 and the
    // entries at positions 5 and 6 of setCompList are appended, each with the same owner and
    // class; everything else is copied unchanged.
    if (code == kLinkSet && cls == 5) {
      IntBlock stub(work, t.blocks, t.model.setCompStart);
      const int32_t d = std::max(stub.get(owner + 1) - stub.get(owner), 1);
      for (int32_t j = 1; j <= d; ++j) {
        const int32_t comp = IntBlock(work, t.blocks, t.model.setCompList).get(stub.get(owner) + j - 1);
        if (!append(comp, kLinkSet, owner, 5)) {
          result = 1;
          return;
        }
      }
    } else if (!append(number, code, owner, cls)) {
      result = 1;
      return;
    }
  }
}

// Turns names stored row by row into names stored column by column. With 2 rows and 3 columns, A1
// A2 A3 B1 B2 B3 becomes A1 B1 A2 B2 A3 B3.
void TXTPOSE(int32_t *work, TlvContext &t, int32_t &block, int32_t rows, int32_t columns,
             int32_t &result) {
  result = 0;
  const int64_t n = int64_t(rows) * columns;
  // An empty table is a success that leaves the block alone; only a size beyond the limit gives
  // result 1.
  if (n < 1 || n * kNameUnits > 2147483640) {
    result = n < 1 ? 0 : 1;
    return;
  }
  int32_t fresh = 0, count = static_cast<int32_t>(n * kNameUnits), st = 0;
  setblk(kTypeName, count, work, t.blocks, fresh, st);
  if (st != 0) {
    if (fresh != 0) rlsblk(t.blocks, fresh);
    result = 1;
    return;
  }
  const char *src = CharBlock(work, t.blocks, block).data();
  char *dst = CharBlock(work, t.blocks, fresh).data();
  for (int32_t r = 1; r <= rows; ++r)
    for (int32_t c = 1; c <= columns; ++c)
      std::memcpy(dst + (int64_t(r) + int64_t(c - 1) * rows - 1) * kNameLength,
                  src + ((int64_t(r) - 1) * columns + c - 1) * kNameLength, kNameLength);
  // The old block is released only after the last name is copied, and the caller's handle then
  // names the new one.
  rlsblk(t.blocks, block);
  block = fresh;
}

void TRANSPOSE(int32_t *work, TlvContext &t, int32_t &block, int32_t rows, int32_t columns,
               int32_t &result) {
  result = 0;
  // A single row or column has the same order either way, so no block is needed.
  if (rows <= 1 || columns <= 1) return;
  const int64_t n = int64_t(rows) * columns;
  // The product is checked in 64 bits before it is narrowed; below the limit the int32_t index
  // sums in the loop cannot overflow, as none exceeds n.
  if (n > 268435455) {
    result = 1;
    return;
  }
  int32_t fresh = 0, count = static_cast<int32_t>(n), st = 0;
  setblk(kTypeReal, count, work, t.blocks, fresh, st);
  if (st != 0) {
    if (fresh != 0) rlsblk(t.blocks, fresh);
    result = 1;
    return;
  }
  // For 2 rows and 3 columns the value at r = 2, c = 1 moves from position 4 to position 2, so 1 2
  // 3 4 5 6 becomes 1 4 2 5 3 6.
  RealBlock src(work, t.blocks, block), dst(work, t.blocks, fresh);
  for (int32_t r = 1; r <= rows; ++r)
    for (int32_t c = 1; c <= columns; ++c)
      dst.put(r + (c - 1) * rows, src.get((r - 1) * columns + c));
  rlsblk(t.blocks, block);
  block = fresh;
}

}  // namespace telvar

namespace telvar {

std::vector<std::string> linkTexts(const TlvContext &t, const LinkTextList &texts) {
  std::vector<std::string> out;
  if (texts.textCount < 1 || texts.endBlock <= 0 || texts.textBlock <= 0) return out;
  IntBlock ends(const_cast<int32_t *>(t.work), t.blocks, texts.endBlock);
  CharBlock chars(const_cast<int32_t *>(t.work), t.blocks, texts.textBlock);
  for (int32_t k = 1; k <= texts.textCount; ++k) {
    // A text starts one past the previous NUL and stops before its own. Ends of 3 and 4 give a
    // first text of two characters and an empty second one.
    const int32_t from = k == 1 ? 1 : ends.get(k - 1) + 1;
    const int32_t to = ends.get(k);
    std::string s;
    for (int32_t p = from; p < to && p <= chars.size(); ++p) s.push_back(chars.get(p));
    out.push_back(s);
  }
  return out;
}

int32_t putLinkTexts(TlvContext &t, LinkTextList &texts, const std::vector<std::string> &list) {
  // The count starts at 1 for the extra closing NUL. The list "AB", "C" takes 1 + 3 + 2 = 6 bytes,
  // with ends 3 and 5 and the extra NUL at position 6.
  int32_t bytes = 1;
  for (const std::string &s : list) bytes += static_cast<int32_t>(s.size()) + 1;
  int32_t textBlock = 0, endBlock = 0, st = 0;
  int32_t textCount = std::max(bytes, 64), endCount = std::max<int32_t>(static_cast<int32_t>(list.size()) + 2, 8);
  setblk(kTypeChar, textCount, t.work, t.blocks, textBlock, st);
  if (st == 0) setblk(kTypeInt, endCount, t.work, t.blocks, endBlock, st);
  if (st != 0) {
    rlsblk(t.blocks, textBlock);
    rlsblk(t.blocks, endBlock);
    return 2;
  }
  CharBlock chars(t.work, t.blocks, textBlock);
  IntBlock ends(t.work, t.blocks, endBlock);
  int32_t used = 0;
  for (std::size_t k = 0; k < list.size(); ++k) {
    for (char c : list[k]) chars.put(++used, c);
    chars.put(++used, 0);
    ends.put(static_cast<int32_t>(k) + 1, used);
  }
  chars.put(used + 1, 0);
  // The old blocks go only now that both new ones are filled, which is what keeps the list intact
  // when an allocation fails.
  rlsblk(t.blocks, texts.textBlock);
  rlsblk(t.blocks, texts.endBlock);
  texts.textBlock = textBlock;
  texts.endBlock = endBlock;
  texts.textCapacity = textCount;
  texts.endCapacity = endCount;
  texts.textCount = static_cast<int32_t>(list.size());
  return 0;
}

std::string linkObjectName(const TlvContext &t, int32_t number, int32_t code) {
  const ModelStore &m = t.model;
  // Codes outside 0 to 11 all fall through to the set names. A missing table or a number outside
  // it gives an empty name.
  const int32_t &block = code >= 0 && code <= 3    ? m.scalarVarNames
                         : code >= 4 && code <= 7  ? m.attrNames
                         : code >= 8 && code <= 11 ? m.rowNames
                                                   : m.setName;
  if (block <= 0) return {};
  NameBlock names(const_cast<int32_t *>(t.work), t.blocks, block);
  if (number < 1 || number > names.size()) return {};
  const std::string_view v = names.view(number);
  std::size_t n = v.size();
  while (n > 0 && (v[n - 1] == ' ' || v[n - 1] == 0)) --n;
  return std::string(v.substr(0, n));
}

int32_t linkSetColumns(const TlvContext &t, int32_t s) {
  IntBlock comp(const_cast<int32_t *>(t.work), t.blocks, t.model.setCompStart);
  return std::max(comp.get(s + 1) - comp.get(s), 1);
}

int32_t linkSetComponent(const TlvContext &t, int32_t s, int32_t j) {
  IntBlock comp(const_cast<int32_t *>(t.work), t.blocks, t.model.setCompStart);
  // With no components the set stands for itself, matching the one column linkSetColumns reports.
  // j counts from 1 up to that number of columns.
  if (comp.get(s + 1) - comp.get(s) < 1) return s;
  return IntBlock(const_cast<int32_t *>(t.work), t.blocks, t.model.setCompList).get(comp.get(s) + j - 1);
}

int32_t linkSetSize(const TlvContext &t, int32_t s) {
  return IntBlock(const_cast<int32_t *>(t.work), t.blocks, t.model.setMemberCount).get(s);
}

void traceLinkTexts(TlvContext &t, const char *leaving, const LinkTextList &texts) {
  if (t.traceLevel <= 3) return;
  LPRINT(t, t.currentOutput, std::string(leaving) + std::to_string(texts.textCount));
  for (const std::string &s : linkTexts(t, texts)) LPRINT(t, t.currentOutput, "    STRING( I)=" + s);
}

}  // namespace telvar
