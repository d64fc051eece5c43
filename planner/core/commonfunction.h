// Number and text conversions shared by every window, the coal database and
// the blend: one display form for values everywhere ("" for nothing, "0" for
// zero, otherwise two decimals), independent of the locale ("." always).
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace tolk {

// A value as it comes from a text box or a database column: nothing (a column
// without a value), a number, or a text.
using Value = std::variant<std::monostate, double, QString>;

namespace CommonFunction {

// Reads a numeric text: blanks around, an optional sign, digits with at most
// one ".", an optional exponent. No grouping, hex, inf or nan. Nothing when
// the text is not such a number.
std::optional<double> ParseNumber(const QString& text);
bool IsNumeric(const QString& text);
bool IsNumeric(const Value& value);

// The value rounded to `digits` decimals (fewer than 3 mean 2), rounding the
// 15-significant-digit decimal form half away from zero; 0 when not numeric.
double NumToDouble(const Value& value, int16_t digits = 0);

// The display form: "" when not numeric, "0" for zero, else "0.00" form.
QString FormatNum(const Value& value);

// Whole number, halves to the even neighbour; 0 when not numeric.
int32_t NumToLong(const Value& value);

// The general text form of a double: at most 15 significant digits, no
// trailing zeros, "." as separator.
QString GeneralForm(double value);

// One step of a weighted sum: value * weight + accumulator, as text.
// "" when the value is "".
QString AddWeighted(const QString& value, const QString& accumulator, double weight);

// FormatNum(sum / divisor); "" when the sum is "" or the divisor is 0.
QString DivFormat(const QString& sum, double divisor);

}  // namespace CommonFunction
}  // namespace tolk
