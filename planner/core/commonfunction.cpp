#include "planner/core/commonfunction.h"

#include <charconv>
#include <system_error>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace tolk::CommonFunction {
namespace {

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

// The value as text with exactly `decimals` decimals, rounding its decimal
// form of 15 significant digits half away from zero (so 2.675, stored as
// 2.67499999..., still gives 2.68 as a person reading 2.675 expects).
std::string RoundedDecimal(double v, int decimals) {
  const bool negative = std::signbit(v);
  const double mag = std::fabs(v);
  std::string digits;  // significant digits of mag
  int pointPos = 0;    // digits before the decimal point
  if (mag != 0.0) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::scientific, 14);
    std::string sci(buf, r.ptr);
    const size_t e = sci.find('e');
    digits = sci.substr(0, 1) + sci.substr(2, e - 2);
    pointPos = std::stoi(sci.substr(e + 1)) + 1;
  }
  // Keep the digits down to the last decimal, round on the next one.
  long keep = static_cast<long>(pointPos) + decimals;
  std::string kept;
  if (keep >= 0 && !digits.empty()) {
    if (keep >= static_cast<long>(digits.size())) {
      kept = digits + std::string(keep - digits.size(), '0');
    } else {
      kept = digits.substr(0, keep);
      if (digits[keep] >= '5') {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[i] == '9') kept[i--] = '0';
        if (i >= 0) {
          ++kept[i];
        } else {
          kept.insert(kept.begin(), '1');
          ++pointPos;
          ++keep;
        }
      }
    }
  }
  // kept holds the digits from the first significant one to the last decimal.
  std::string intPart, fracPart;
  const long intDigits = static_cast<long>(kept.size()) - decimals;
  if (intDigits > 0) {
    intPart = kept.substr(0, intDigits);
    fracPart = kept.substr(intDigits);
  } else {
    intPart = "0";
    fracPart = std::string(-intDigits, '0') + kept;
  }
  bool allZero = true;
  for (char c : kept) allZero = allZero && c == '0';
  std::string out = (negative && !allZero) ? "-" : "";
  out += intPart;
  if (decimals > 0) out += "." + fracPart;
  return out;
}

std::optional<double> ValueNumber(const Value& value) {
  if (const double* d = std::get_if<double>(&value)) {
    if (!std::isfinite(*d)) return std::nullopt;
    return *d;
  }
  if (const QString* s = std::get_if<QString>(&value)) return ParseNumber(*s);
  return std::nullopt;
}

}  // namespace

std::optional<double> ParseNumber(const QString& text) {
  qsizetype b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  std::string s;
  s.reserve(e - b);
  for (qsizetype i = b; i < e; ++i) {
    const char16_t c = text[i].unicode();
    if (c > 0x7f) return std::nullopt;
    s.push_back(static_cast<char>(c));
  }
  // sign, digits with one ".", exponent
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const size_t mantStart = i;
  size_t intDigits = 0, fracDigits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++intDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++fracDigits;
  }
  if (intDigits + fracDigits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // from_chars takes no leading '+'.
  const char* first = s.data() + mantStart;
  double v = 0;
  auto r = std::from_chars(first, s.data() + s.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Too small for a double reads as 0; too large is not a usable number.
    const size_t ePos = s.find_first_of("eE");
    if (ePos == std::string::npos || s.find('-', ePos) == std::string::npos) return std::nullopt;
    v = 0.0;
  } else if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
    return std::nullopt;
  }
  if (!std::isfinite(v)) return std::nullopt;
  if (mantStart > 0 && s[0] == '-') v = -v;
  return v;
}

bool IsNumeric(const QString& text) { return ParseNumber(text).has_value(); }

bool IsNumeric(const Value& value) { return ValueNumber(value).has_value(); }

double NumToDouble(const Value& value, int16_t digits) {
  const auto v = ValueNumber(value);
  if (!v) return 0.0;
  const int n = digits > 2 ? digits : 2;
  const std::string text = RoundedDecimal(*v, n);
  double out = 0;
  const char* first = text.data();
  const bool neg = *first == '-';
  if (neg) ++first;
  std::from_chars(first, text.data() + text.size(), out);
  return neg ? -out : out;
}

QString FormatNum(const Value& value) {
  const auto v = ValueNumber(value);
  if (!v) return QString();
  if (*v == 0.0) return QStringLiteral("0");
  return QString::fromStdString(RoundedDecimal(*v, 2));
}

int32_t NumToLong(const Value& value) {
  const auto v = ValueNumber(value);
  if (!v) return 0;
  // Round half to even; callers pass values within the 32-bit range, but an
  // out-of-range value is held at the nearest end rather than overflowing.
  const double r = std::nearbyint(*v);
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

QString GeneralForm(double value) {
  if (value == 0.0) return QStringLiteral("0");
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  return QString::fromLatin1(buf, r.ptr - buf);
}

QString AddWeighted(const QString& value, const QString& accumulator, double weight) {
  if (value.isEmpty()) return QString();
  const double acc = accumulator.isEmpty() ? 0.0 : ParseNumber(accumulator).value_or(0.0);
  const double v = ParseNumber(value).value_or(0.0);
  return GeneralForm(v * weight + acc);
}

QString DivFormat(const QString& sum, double divisor) {
  if (sum.isEmpty()) return QString();
  // A blend whose weights are all 0 has no mean.
  if (divisor == 0.0) return QString();
  return FormatNum(ParseNumber(sum).value_or(0.0) / divisor);
}

}  // namespace tolk::CommonFunction
