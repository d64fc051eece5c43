// Numbers read from text (real numbers with their acceptance rules, and
// non-negative integers), numbers written as text, and the command-line
// reader's step to the next blank.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "shell/engine.h"

namespace telvar {
namespace {

// Reads numbers from text and writes them back into fixed-width text. The number readers take a
// position that counts the characters already consumed, so 0 is the start, and a read that ends
// with status 1 leaves it alone. TXT2NM is a front for TXT2NP, which scans real numbers; both
// writers print only the magnitude.
constexpr int32_t kMaxMantissaDigits = 128;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Finds the next blank after readPos (1-based), or one past the line: in "GO X" from 0 it is 3.
void NXBLNK(TlvContext &t, bool move) {
  int32_t p = t.readPos + 1;
  while (p <= t.lineLength && t.inputLine[p - 1] != ' ') ++p;
  if (move) t.readPos = p;
}

// Status is 0 for a number, 1 for none and 2 for one capped at kInfinity. The digits build a whole
// mantissa and a divisor follows the decimals: 2.5E-3 gives 25 / 10, then divides by 1000.
void TXT2NP(const TlvContext &, const char *text, const void *array, int32_t &pos, int32_t end,
            int32_t noExponent, int32_t &status, bool fromArray, double &value) {
  status = 1;
  value = 0.0;
  if (pos < 0) return;
  auto at = [&](int32_t p) -> char {
    if (fromArray) {
      char c;
      GETBYTE(array, p, c);
      return c;
    }
    return text[p - 1];
  };
  int32_t p = pos;
  int32_t last = pos;
  int32_t digits = 0;
  bool point = false, inExp = false;
  double mantissa = 0.0, divisor = 1.0;
  int32_t expSign = 1;
  int64_t exponent = 0;
  while (p < end) {
    const char c = at(p + 1);
    if (digits == 0 && !point && c == ' ') {
      ++p;
      continue;
    }
    if (isDigit(c)) {
      if (!inExp) {
        if (++digits > kMaxMantissaDigits) {
          status = 1;
          value = mantissa;
          return;
        }
        mantissa = 10.0 * mantissa + (c - '0');
        if (point) divisor *= 10.0;
      } else {
        // Stops growing at six digits, so a long exponent cannot overflow.
        if (exponent < 100000) exponent = 10 * exponent + (c - '0');
        digits = std::max(digits, 1);
      }
      ++p;
      last = p;
      continue;
    }
    if (c == '.' && !inExp) {
      // A second point ends the number before it.
      if (point) break;
      // Two points in a row reject the number before them too: 1..5 gives status 1.
      if (p + 2 <= end && at(p + 2) == '.') {
        status = 1;
        value = 0.0;
        return;
      }
      point = true;
      ++p;
      if (digits > 0) last = p;
      continue;
    }
    // An E without digits behind it ends the number: 3EX reads as 3.
    if ((c == 'E' || c == 'e') && digits > 0 && noExponent <= 0 && !inExp && p + 1 < end) {
      const char n = at(p + 2);
      if (isDigit(n)) {
        inExp = true;
        ++p;
        continue;
      }
      if ((n == '+' || n == '-') && p + 2 < end && isDigit(at(p + 3))) {
        inExp = true;
        expSign = n == '-' ? -1 : 1;
        p += 2;
        continue;
      }
    }
    break;
  }
  if (digits == 0) {
    status = 1;
    value = 0.0;
    return;
  }
  value = point ? mantissa / divisor : mantissa;
  status = 0;
  if (exponent != 0) {
    const double scale = std::pow(10.0, static_cast<double>(exponent));
    value = expSign < 0 ? value / scale : value * scale;
    if (value > kInfinity) {
      value = kInfinity;
      status = 2;
    }
  }
  pos = last;
}

void TXT2NM(const TlvContext &t, const char *text, int32_t &pos, int32_t end, int32_t &status,
            double &value) {
  TXT2NP(t, text, nullptr, pos, end, t.rowSyntax, status, false, value);
}

void TXT2INT(const char *text, int32_t &pos, int32_t end, int32_t &status, int32_t &value) {
  status = 1;
  value = 0;
  if (pos < 0) return;
  int32_t p = pos;
  while (p < end && text[p] == ' ') ++p;
  int32_t last = pos;
  while (p < end && isDigit(text[p])) {
    const int32_t d = text[p] - '0';
    // A digit that would pass kLargestInt is left unread; those before it stand as the number.
    if (value > (kLargestInt - d) / 10) break;
    value = 10 * value + d;
    status = 0;
    ++p;
    last = p;
  }
  if (status == 0) pos = last;
}

// Right-aligned in the first 15 characters: -2.5 puts 2.5 at field[12] to field[14] and leaves the
// rest as it was.
void NM2TXT(double x, char (&field)[16], int32_t &n) {
  char buf[32];
  // "%.8g", independent of the locale.
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::general, 8);
  n = static_cast<int32_t>(r.ptr - buf);
  if (n > 15) n = 15;
  std::memcpy(field + 15 - n, buf, static_cast<std::size_t>(n));
}

void INT2TXT(int32_t n, char (&text)[10], int32_t &width) {
  char buf[16];
  // Widened first, because negating the smallest int32_t would overflow; its 10 digits still fit
  // text.
  const int64_t v = n < 0 ? -int64_t(n) : int64_t(n);
  width = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  if (width > 10) {
    std::memset(text, '*', 10);
    width = 10;
    return;
  }
  fillBlanks(text, 10);
  std::memcpy(text, buf, static_cast<std::size_t>(width));
}

}  // namespace telvar
