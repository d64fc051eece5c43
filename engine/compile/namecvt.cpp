// Display names of variables and rows, generated names, the name reader of
// the lexer, reals kept in model code, and the integer test of the compiler.
#include <cmath>
#include <cstring>

#include "compile/compiler.h"

namespace telvar {
namespace {

// Appends characters while the text has room.
struct Writer {
  std::string out;
  int32_t room;
  void add(std::string_view s) {
    for (char c : s) {
      if (static_cast<int32_t>(out.size()) >= room) return;
      out.push_back(c);
    }
  }
};

std::string_view trimmed(std::string_view v) {
  std::size_t n = v.size();
  while (n > 0 && v[n - 1] == ' ') --n;
  return v.substr(0, n);
}

int32_t intAt(TlvContext &t, const int32_t &block, int32_t i) {
  if (block == 0) return 0;
  IntBlock b(t.work, t.blocks, block);
  return (i >= 1 && i <= b.size()) ? b.get(i) : 0;
}

std::string memberName(TlvContext &t, int32_t entry) {
  if (t.model.memberNames == 0) return {};
  return std::string(trimmed(NameBlock(t.work, t.blocks, t.model.memberNames).view(entry)));
}

}  // namespace

std::string WRTRCNAM(const char *prefix, int32_t width, int32_t n) {
  std::string name;
  for (const char *p = prefix; *p != 0; ++p) name.push_back(*p);
  char field[16];
  int32_t k = 0;
  NM2TXT(double(n), field, k);
  const std::string digits(field + 15 - k, static_cast<std::size_t>(k));
  while (static_cast<int32_t>(name.size() + digits.size()) < width) name.push_back('0');
  return name + digits;
}

std::string VDX2NH(TlvContext &t, int32_t v, int32_t room) {
  Writer w{{}, room < 0 ? 0 : room};
  ModelStore &m = t.model;
  if (v > t.varCount) {
    w.add(WRTRCNAM("_C", t.genVarNameWidth, v - t.varCount));
    return w.out;
  }
  if (v >= 1 && v <= t.scalarVarCount) {
    if (m.scalarVarNames != 0)
      w.add(trimmed(NameBlock(t.work, t.blocks, m.scalarVarNames).view(v)));
    return w.out;
  }
  for (int32_t k = 1; k <= m.setCount; ++k) {
    const int32_t first = intAt(t, m.setFirstVar, k);
    const int32_t attrs = intAt(t, m.setAttrStart, k + 1) - intAt(t, m.setAttrStart, k);
    const int32_t members = intAt(t, m.setMemberCount, k);
    if (attrs <= 0 || first <= 0 || v < first || v > first + members * attrs - 1) continue;
    const int32_t off = v - first;
    const int32_t member = off / attrs;
    const int32_t a = off % attrs;
    if (m.attrNames != 0)
      w.add(trimmed(NameBlock(t.work, t.blocks, m.attrNames).view(intAt(t, m.setAttrStart, k) + a)));
    w.add("( ");
    const int32_t d = intAt(t, m.setCompStart, k + 1) - intAt(t, m.setCompStart, k);
    if (d <= 0) {
      w.add(memberName(t, intAt(t, m.setMemberStart, k) + member));
    } else {
      for (int32_t j = 1; j <= d; ++j) {
        const int32_t c = intAt(t, m.setCompList, intAt(t, m.setCompStart, k) + j - 1);
        const int32_t u = intAt(t, m.tupleList, intAt(t, m.setMemberStart, k) + member * d + j - 1);
        if (j > 1) w.add(", ");
        w.add(memberName(t, intAt(t, m.setMemberStart, c) + u - 1));
      }
    }
    w.add(")");
    return w.out;
  }
  return w.out;
}

std::string RDX2NH(TlvContext &t, int32_t r, int32_t room) {
  Writer w{{}, room < 0 ? 0 : room};
  if (r < 1) return {};
  ModelStore &m = t.model;
  if (r > t.rowCount) {
    w.add(WRTRCNAM("_R", t.genRowNameWidth, r - t.rowCount));
    return w.out;
  }
  const int32_t ref = intAt(t, m.rowArrays[kRowNameRef], r);
  if (ref == 0 || m.rowNames == 0) {
    char field[16];
    int32_t n = 0;
    NM2TXT(double(r), field, n);
    w.add(std::string_view(field + 15 - n, static_cast<std::size_t>(n)));
    return w.out;
  }
  w.add(trimmed(NameBlock(t.work, t.blocks, m.rowNames).view(ref)));
  const int32_t first = intAt(t, m.rowArrays[kRowIndexStart], r);
  const int32_t k = (intAt(t, m.rowArrays[kRowIndexStart], r + 1) - first) / 2;
  if (k > 0) {
    w.add("( ");
    for (int32_t j = 1; j <= k; ++j) {
      const int32_t set = intAt(t, m.rowIndexList, first + j - 1);
      const int32_t member = intAt(t, m.rowIndexList, first + k + j - 1);
      if (j > 1) w.add(", ");
      w.add(memberName(t, intAt(t, m.setMemberStart, set) + member - 1));
    }
    w.add(")");
  }
  return w.out;
}

void NDX2NM(const char *prefix, int32_t prefixLength, int32_t number, char (&name)[8]) {
  std::memset(name, '0', 8);
  const int32_t p = prefixLength < 8 ? (prefixLength < 0 ? 0 : prefixLength) : 8;
  std::memcpy(name, prefix, static_cast<std::size_t>(p));
  char field[16];
  int32_t n = 0;
  NM2TXT(double(number), field, n);
  const int32_t k = n < 8 ? n : 8;
  std::memcpy(name + 8 - k, field + 15 - k, static_cast<std::size_t>(k));
}

void ENKODY(TlvContext &t, const char *line, int32_t &pos, int32_t lineLength, char (&name)[32],
            int32_t &n) {
  std::memset(name, ' ', sizeof name);
  n = 0;
  const int32_t saved = pos;
  char c = GETKX2(t, ' ', line, pos, lineLength);
  KSHIFT(c, c);
  const bool digitStart = t.digitStartAllowed == 1 || t.nameMode == 1;
  const bool letter = (c >= 'A' && c <= 'Z') || c == '_';
  if (!(letter || (digitStart && c >= '0' && c <= '9'))) {
    pos = saved;
    return;
  }
  name[n++] = c;
  auto nameChar = [](char d) {
    KSHIFT(d, d);
    return (d >= 'A' && d <= 'Z') || (d >= '0' && d <= '9') || d == '_';
  };
  const int32_t first = pos - 1;
  while (n < kNameLength && pos < lineLength && nameChar(line[pos])) {
    char d = line[pos];
    KSHIFT(d, d);
    name[n++] = d;
    ++pos;
  }
  if (pos < lineLength && nameChar(line[pos])) {
    // A name longer than a name may be is no name: cut, it would read as
    // two. It is kept for the message and nothing is matched.
    int32_t end = pos;
    while (end < lineLength && nameChar(line[end])) ++end;
    setTextArg(t.errorText, std::string_view(line + first, static_cast<std::size_t>(end - first)));
    t.longNameSeen = 1;
    std::memset(name, ' ', sizeof name);
    n = 0;
    pos = saved;
  }
}

void DP2INT(double r, int32_t *words) { std::memcpy(words, &r, sizeof r); }

double INT2DP(const int32_t *words) {
  double r;
  std::memcpy(&r, words, sizeof r);
  return r;
}

bool DOUBLETOINT(double value, int32_t &result) {
  if (!(std::fabs(value) <= double(kLargestInt))) return false;
  result = static_cast<int32_t>(std::trunc(value));
  return std::fabs(double(result) - value) <= 1e-8;
}

void CPACK(int32_t n, const char *source, int32_t *target) {
  if (n > 0) std::memcpy(target, source, static_cast<std::size_t>(n));
}

void CUNPACK(int32_t n, const int32_t *source, char *target) {
  if (n > 0) std::memcpy(target, source, static_cast<std::size_t>(n));
}

}  // namespace telvar
