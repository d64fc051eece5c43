// Conversions between Java's UTF-16 and the engine's bytes.
#include "tlvjtext.h"

#include <cstdint>

namespace telvj {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void appendUtf8(char32_t c, std::string &out) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

void appendUtf16(char32_t c, std::u16string &out) {
  if (c < 0x10000) {
    out += char16_t(c);
  } else {
    c -= 0x10000;
    out += char16_t(0xD800 + (c >> 10));
    out += char16_t(0xDC00 + (c & 0x3FF));
  }
}

// The length of the valid UTF-8 sequence at `p` (1 to 4) with its character
// in `c`, or 0 when the bytes there are no valid sequence: a stray
// continuation byte, an overlong form, a surrogate, a value above U+10FFFF
// or a sequence cut short.
int decodeUtf8(const unsigned char *p, char32_t &c) {
  const unsigned char b = p[0];
  if (b < 0x80) {
    c = b;
    return 1;
  }
  int n;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    c = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;  // overlong below U+0800
    if (b == 0xED) hi = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    c = b & 0x07;
    if (b == 0xF0) lo = 0x90;  // overlong below U+10000
    if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  for (int i = 1; i < n; ++i) {
    const unsigned char t = p[i];  // a NUL ends the check as an invalid byte
    if (i == 1 ? (t < lo || t > hi) : (t < 0x80 || t > 0xBF)) return 0;
    c = (c << 6) | (t & 0x3F);
  }
  return n;
}

}  // namespace

bool utf8FromUtf16(const char16_t *units, std::size_t n, std::string &out) {
  out.clear();
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    char32_t c = units[i];
    if (c == 0) return false;
    if (isHighSurrogate(c) && i + 1 < n && isLowSurrogate(units[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
      ++i;
    } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
      c = kReplacement;
    }
    appendUtf8(c, out);
  }
  return true;
}

std::u16string utf16FromEngine(const char *bytes) {
  std::u16string out;
  if (bytes == nullptr) return out;
  const auto *p = reinterpret_cast<const unsigned char *>(bytes);
  while (*p != 0) {
    char32_t c = 0;
    const int n = decodeUtf8(p, c);
    if (n == 0) {
      out += char16_t(*p);  // Latin-1
      ++p;
    } else {
      appendUtf16(c, out);
      p += n;
    }
  }
  return out;
}

}  // namespace telvj
