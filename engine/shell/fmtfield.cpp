// Fixed report fields; see fmtfield.h.
#include "shell/fmtfield.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>

namespace telvar {
namespace {

// Builds number fields as text in two steps: a value is first turned into digits, then fit pads it
// on the left or fills the field with asterisks. A width of zero or less returns the digits as
// they are. fmtG chooses between fixedText and fmtExp by the size of the value, and fmtGReport
// differs from it only for zero; fmtFree uses no field.
std::string fit(const std::string &text, int32_t width) {
  if (width <= 0) return text;
  if (static_cast<int32_t>(text.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

std::string fixedText(double value, int32_t decimals) {
  // Room for the 309 integer digits of the largest double and some 90 decimals; a longer result
  // becomes "*".
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "*";
  std::string s(buf, r.ptr);
  // A negative value rounded to zero prints without its sign.
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

}  // namespace

std::string fmtInt(int64_t value, int32_t width) { return fit(std::to_string(value), width); }

std::string fmtFixed(double value, int32_t width, int32_t decimals) {
  if (!std::isfinite(value)) return fit(std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity"), width);
  return fit(fixedText(value, decimals), width);
}

std::string fmtExp(double value, int32_t width, int32_t digits) {
  if (!std::isfinite(value)) return fit(std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity"), width);
  std::string s;
  if (value == 0.0) {
    // Zero has no exponent to shift, so it is written out directly: two digits give "0.00E+00".
    s = "0." + std::string(static_cast<std::size_t>(digits), '0') + "E+00";
  } else {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                           digits > 0 ? digits - 1 : 0);
    std::string sci(buf, r.ptr);  // d.ddde±xx
    const std::size_t e = sci.find('e');
    std::string mant = sci.substr(0, e);
    // The point moves one place left, so the exponent grows by one: 25 with two digits goes from
    // "2.5e+01" to "0.25E+02".
    const int exp10 = std::atoi(sci.c_str() + e + 1) + 1;
    mant.erase(std::remove(mant.begin(), mant.end(), '.'), mant.end());
    char ex[16];
    std::snprintf(ex, sizeof ex, "E%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
    s = std::string(value < 0 ? "-" : "") + "0." + mant + ex;
  }
  return fit(s, width);
}

std::string fmtG(double value, int32_t width, int32_t digits) {
  if (!std::isfinite(value)) return fit(std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity"), width);
  if (value == 0.0) return fit(fixedText(0.0, digits - 1), width - 4) + "    ";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                         digits > 0 ? digits - 1 : 0);
  std::string sci(buf, r.ptr);
  // Taken from the rounded digits: 9.996 with three digits counts as 10.0, so it gets one decimal,
  // not two.
  const int exp10 = std::atoi(sci.c_str() + sci.find('e') + 1) + 1;
  if (exp10 >= 0 && exp10 <= digits) {
    // Digits before the point reduce the decimals: 12.5 with four digits and width 12 gives
    // "12.50" right-aligned in eight columns, then four blanks.
    return fit(fixedText(value, digits - exp10), width - 4) + "    ";
  }
  return fmtExp(value, width, digits);
}

std::string fmtGReport(double value, int32_t width, int32_t digits) {
  // Must come before fmtG, which would print zero in fixed point.
  if (value == 0.0) return fmtExp(0.0, width, digits);
  return fmtG(value, width, digits);
}

std::string fmtFree(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
  // Whole numbers below 1e15 print without point or exponent, and negative zero prints as "0".
  if (value == std::trunc(value) && std::fabs(value) < 1e15) return std::to_string(static_cast<int64_t>(value));
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

}  // namespace telvar
