// Fixed fields of report lines: integers right-aligned in w columns, fixed
// point with d decimals, exponent and general fields. A value too wide for
// its field fills the field with asterisks. Independent of the locale.
#ifndef TELVAR_FMTFIELD_H
#define TELVAR_FMTFIELD_H

#include <cstdint>
#include <string>

namespace telvar {

std::string fmtInt(int64_t value, int32_t width);
std::string fmtFixed(double value, int32_t width, int32_t decimals);
// Exponent field: mantissa 0.ddd with d digits, "E", sign and two digits.
std::string fmtExp(double value, int32_t width, int32_t digits);
// General field with d significant digits: fixed point with four trailing
// blanks when 0.1 <= |x| < 10^d, else the exponent field.
std::string fmtG(double value, int32_t width, int32_t digits);
// The general field of the solution reports and @TEXT tables: as fmtG, but
// zero (of either sign) stands in exponent form, "0.", d zeros, "E+00".
std::string fmtGReport(double value, int32_t width, int32_t digits);
// A number in free form: the shortest text that reads back as the value.
std::string fmtFree(double value);

}  // namespace telvar

#endif
