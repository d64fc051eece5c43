// Name tables of a model: 32-character entries in a work-array block with an
// open-addressing hash table of prime size beside them, kept under half
// full, and the lookup that tells what kind of object a name belongs to.
#include <algorithm>
#include <cstring>

#include "compile/compiler.h"

namespace telvar {
namespace {

constexpr int32_t kFirstNameCapacity = 64;

// Length up to the last non-blank character.
int32_t storedLength(const char *entry, int32_t width) {
  int32_t n = width;
  while (n > 0 && entry[n - 1] == ' ') --n;
  return n;
}

// Hash of the first length characters (a NUL placed after them).
int32_t hashOf(const char *name, int32_t length, int32_t size) {
  char buf[kNameLength + 1];
  const int32_t n = length < kNameLength ? (length < 0 ? 0 : length) : kNameLength;
  std::memcpy(buf, name, static_cast<std::size_t>(n));
  buf[n] = 0;
  int32_t h = 0;
  HASHNAME(buf, size, h);
  return h;
}

}  // namespace

void KSHIFT(char &out, char in) { out = (in >= 'a' && in <= 'z') ? char(in - 'a' + 'A') : in; }

void HASHNAME(const char *text, int32_t size, int32_t &h) {
  uint32_t v = 0;
  const uint32_t H = static_cast<uint32_t>(size > 0 ? size : 1);
  for (const char *p = text; *p != 0; ++p) {
    const int32_t c = static_cast<signed char>(*p);
    v = v * 128u + static_cast<uint32_t>(c);
    if (v >= (1u << 24)) v %= H;
  }
  h = static_cast<int32_t>((v * 128u) % H) + 1;
}

int32_t FPRIME(int32_t n) {
  if (n < 4) return n;
  if (n % 2 == 0) ++n;
  for (;;) {
    bool prime = true;
    // Divisors up to the square root, the square of a prime included, so
    // that 9 is not taken for a prime.
    for (int32_t d = 3; d <= n / d; d += 2) {
      if (n % d == 0) {
        prime = false;
        break;
      }
    }
    if (prime) return n;
    n += 2;
  }
}

void GETNAM2(const char *array, int32_t n, int32_t width, char *text, int32_t &length) {
  const char *entry = array + std::ptrdiff_t(n - 1) * width;
  std::memcpy(text, entry, static_cast<std::size_t>(width));
  length = storedLength(entry, width);
}

void PUTNM2(char *array, int32_t n, const char *text, int32_t length, int32_t width) {
  char *entry = array + std::ptrdiff_t(n - 1) * width;
  const int32_t k = length < width ? (length < 0 ? 0 : length) : width;
  std::memcpy(entry, text, static_cast<std::size_t>(k));
  std::memset(entry + k, ' ', static_cast<std::size_t>(width - k));
}

void PUTNAM(char *array, int32_t n, const char *text, int32_t length) {
  PUTNM2(array, n, text, length, kNameLength);
}

void GROW_HASH_TABLE(TlvContext &t, int32_t &hash, int32_t &hashSize, const int32_t &block,
                     int32_t count, int32_t &status) {
  status = 0;
  const int32_t size = FPRIME(std::max(2 * hashSize, kFirstNameCapacity));
  rlsblk(t.blocks, hash);
  int32_t n = size;
  int32_t st = 0;
  setblk(kTypeInt, n, t.work, t.blocks, hash, st);
  if (st != 0) {
    // Without a table the name lists answer "absent" until the model goes.
    if (hash != 0) rlsblk(t.blocks, hash);
    hash = 0;
    hashSize = 0;
    status = 1;
    return;
  }
  hashSize = size;
  IntBlock slots(t.work, t.blocks, hash);
  for (int32_t i = 1; i <= size; ++i) slots.put(i, 0);
  NameBlock names(t.work, t.blocks, block);
  for (int32_t e = 1; e <= count; ++e) {
    const std::string_view v = names.view(e);
    int32_t h = hashOf(v.data(), storedLength(v.data(), kNameLength), size);
    int32_t tries = 0;
    while (slots.get(h) != 0) {
      if (++tries >= size) throw InternalError("HERROR");
      h = h == size ? 1 : h + 1;
    }
    slots.put(h, e);
  }
}

void ADD_NAME_HASH(TlvContext &t, int32_t &block, int32_t &count, int32_t &capacity,
                   const char *name, int32_t length, int32_t &hash, int32_t &hashSize,
                   int32_t &status) {
  status = 0;
  if (count >= capacity) {
    const int32_t newCap = std::max(2 * capacity, kFirstNameCapacity);
    int32_t n = newCap * t.nameUnits;
    int32_t st = 0;
    setblk(kTypeName, n, t.work, t.blocks, block, st);
    if (st != 0) {
      status = 1;
      return;
    }
    capacity = newCap;
  }
  ++count;
  NameBlock(t.work, t.blocks, block).put(count, std::string_view(name, static_cast<std::size_t>(
                                                                       std::min(length, kNameLength))));
  if (2 * count >= hashSize || hash == 0) {
    GROW_HASH_TABLE(t, hash, hashSize, block, count, status);
    return;
  }
  IntBlock slots(t.work, t.blocks, hash);
  int32_t h = hashOf(name, length, hashSize);
  for (int32_t tries = 0; tries < hashSize; ++tries) {
    if (slots.get(h) == 0) {
      slots.put(h, count);
      return;
    }
    h = h == hashSize ? 1 : h + 1;
  }
  throw InternalError("TABLE FULL");
}

void FIND_NAME_RNG_HASH(TlvContext &t, const int32_t &block, const char *name, int32_t length,
                        const int32_t &hash, int32_t hashSize, int32_t lowest, int32_t highest,
                        int32_t &index) {
  index = 0;
  if (hash == 0 || hashSize == 0) return;
  IntBlock slots(t.work, t.blocks, hash);
  NameBlock names(t.work, t.blocks, block);
  int32_t h = hashOf(name, length, hashSize);
  for (int32_t tries = 0; tries < hashSize; ++tries) {
    const int32_t e = slots.get(h);
    if (e == 0) {
      index = -h;
      return;
    }
    if (e >= lowest && e <= highest) {
      const std::string_view v = names.view(e);
      if (storedLength(v.data(), kNameLength) == length &&
          std::memcmp(v.data(), name, static_cast<std::size_t>(length)) == 0) {
        index = e;
        return;
      }
    }
    h = h == hashSize ? 1 : h + 1;
  }
}

void FIND_NAME_HASH(TlvContext &t, const int32_t &block, const char *name, int32_t length,
                    const int32_t &hash, int32_t hashSize, int32_t &index) {
  FIND_NAME_RNG_HASH(t, block, name, length, hash, hashSize, INT32_MIN, INT32_MAX, index);
}

void NDXFN2(const char *name, const char *table, int32_t width, int32_t count, int32_t &index) {
  for (int32_t e = count; e >= 1; --e) {
    const char *entry = table + std::ptrdiff_t(e - 1) * width;
    bool match = true;
    for (int32_t k = 0; k < width; ++k) {
      if (entry[k] != name[k]) {
        match = false;
        break;
      }
      if (entry[k] == ' ') break;
    }
    if (match) {
      index = e;
      return;
    }
  }
  index = count + 1;
}

void FNDNMM(TlvContext &t, const char *name, int32_t &kind, int32_t &index) {
  int32_t n = 0;
  while (n < kNameLength && name[n] != ' ' && name[n] != 0) ++n;
  ModelStore &m = t.model;
  kind = 0;
  index = 0;
  auto look = [&](const int32_t &block, int32_t count, const int32_t &hash, int32_t size) {
    if (count <= 0 || block == 0) return false;
    int32_t i = 0;
    FIND_NAME_HASH(t, block, name, n, hash, size, i);
    if (i > 0) index = i;
    return i > 0;
  };
  if (look(m.setName, m.setCount, m.setNameHash, m.setNameHashSize)) {
    kind = 1;
    return;
  }
  if (t.indexNameCount > 0) {
    char padded[kNameLength];
    std::memset(padded, ' ', sizeof padded);
    std::memcpy(padded, name, static_cast<std::size_t>(n));
    int32_t i = 0;
    NDXFN2(padded, &t.indexNames[0][0], kNameLength, t.indexNameCount, i);
    if (i <= t.indexNameCount) {
      kind = 3;
      index = i;
      return;
    }
  }
  if (look(m.attrNames, m.attrCount, m.attrNameHash, m.attrNameHashSize)) {
    kind = 4;
    return;
  }
  if (look(m.scalarVarNames, t.scalarVarCount, m.scalarVarHash, m.scalarVarHashSize)) {
    kind = 5;
    return;
  }
  if (look(m.rowNames, m.rowNameCount, m.rowNameHash, m.rowNameHashSize)) {
    kind = 2;
    return;
  }
  if (look(m.submodelNames, m.submodelCount, m.submodelHash, m.submodelHashSize)) {
    kind = 6;
    return;
  }
}

}  // namespace telvar
