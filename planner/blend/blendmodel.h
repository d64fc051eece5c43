// The blend model text: the cheapest blend for one ratio total, written in the
// engine's modeling language as a small integer program, and the file the
// engine reads it from.
#pragma once

#include "planner/core/coalgrid.h"
#include "planner/core/mei.h"

#include <QString>

#include <vector>

namespace tolk::BlendModel {

// The name of the model file in the program folder.
inline const QString kModelFileName = QStringLiteral("vexo.dll");
// The engine keeps this many characters of a model-file line; longer rows
// are broken after a "+".
constexpr int kMaxLineLength = 200;

// R(b): the limit text times T in the shortest form of at most 15 digits.
QString RightHandSide(const QString& limit, int total);
// A number the user typed (tons, stock, weight per shovel): kept as typed when
// it is a plain decimal (sign, digits, optional "." and digits), else the
// converted value in its shortest form.
QString TypedNumber(const QString& typed);

// The model for ratio total T, lines ended by CR LF except the last ("end").
QString BuildModelText(const std::vector<Mei>& coals, int total, const PlanInput& input);
// Shovel mode: every whole variable name X<i> outside the @gin and @pointer
// lines becomes <weight per shovel of coal i>*X<i>.
QString ApplyShovelWeights(const QString& text, const std::vector<Mei>& coals);
// Breaks every line longer than kMaxLineLength after a "+".
QString BreakLongLines(const QString& text);

// Writes the model for T as vexo.dll in folder; the file's absolute path, or
// "" when it could not be written.
QString WriteModelFile(const std::vector<Mei>& coals, int total, const PlanInput& input, bool chanMode,
                       const QString& folder);

}  // namespace tolk::BlendModel
