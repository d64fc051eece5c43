/*
 * Turns the coals, the limits and one ratio total T into the text of an integer program and writes
 * it for the engine. WriteModelFile drives the path: BuildModelText makes the rows, with X<i> as
 * the parts of coal i, then shovel mode scales the variables, and the line breaking comes last
 * because the weights lengthen the rows. As the parts add up to T, a limit on an average becomes a
 * bound of limit times T on a plain sum.
 */
#include "planner/blend/blendmodel.h"

#include "planner/core/commonfunction.h"
#include "planner/core/filefunction.h"

#include <QDir>
#include <QFileInfo>

#include <array>

namespace tolk::BlendModel {
namespace {

using CommonFunction::FormatNum;
using CommonFunction::GeneralForm;
using CommonFunction::ParseNumber;

const QString kCrLf = QStringLiteral("\r\n");

// The coal's value of quality index q, in the order of the limit rows.
const QString& Quality(const Mei& m, int q) {
  // The order must match kLabels in blendrun.cpp, which names the same indices; 14 falls to the
  // default. The reference is valid only as long as m.
  switch (q) {
    case 0: return m.neishui;
    case 1: return m.ShuiFen;
    case 2: return m.ReLiang;
    case 3: return m.GaoWeiReLiang;
    case 4: return m.fenxiji;
    case 5: return m.Liu;
    case 6: return m.HuiFen;
    case 7: return m.HuiFaFen;
    case 8: return m.HuiFaFenVdaf;
    case 9: return m.G;
    case 10: return m.Y;
    case 11: return m.gudingtan;
    case 12: return m.kemoxing;
    case 13: return m.huirongdian;
    default: return m.Huishou;
  }
}

// Takes "12", "-3." and "+0.5", but not "", ".5", "1e3" or text with blanks.
bool IsPlainDecimal(const QString& t) {
  qsizetype i = 0;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
  const qsizetype digitsStart = i;
  while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') ++i;
  if (i == digitsStart) return false;
  if (i < t.size() && t[i] == u'.') {
    ++i;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') ++i;
  }
  return i == t.size();
}

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Replaces every whole name `name` (not followed by a further digit) in text.
QString ReplaceWholeName(const QString& text, const QString& name, const QString& with) {
  // The search stays on the source text, so the name inside a replacement, such as 2.5*X1 for X1,
  // is not found again.
  QString out;
  out.reserve(text.size() + 64);
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = text.indexOf(name, from);
    if (at < 0) break;
    const qsizetype end = at + name.size();
    out += QStringView(text).mid(from, at - from);
    if (end < text.size() && IsDigit(text[end])) out += name;  // X1 inside X10
    else out += with;
    from = end;
  }
  out += QStringView(text).mid(from);
  return out;
}

}  // namespace

// A limit that cannot be read counts as 0. The short form drops binary noise: "0.1" with total 3
// gives 0.30000000000000004, written as 0.3.
QString RightHandSide(const QString& limit, int total) {
  return GeneralForm(ParseNumber(limit).value_or(0.0) * total);
}

// Plain text is taken before any conversion, so its digits are not rounded. Text that does not
// convert goes on unchanged.
QString TypedNumber(const QString& typed) {
  if (IsPlainDecimal(typed)) return typed;
  if (const auto v = ParseNumber(typed)) return GeneralForm(*v);
  return typed;
}

QString BuildModelText(const std::vector<Mei>& coals, int total, const PlanInput& input) {
  const int n = static_cast<int>(coals.size());
  QString objective;
  std::array<QString, kQualityCount> lower, upper;
  QString mustUse, sum, stock, gin, pointers;
  const QString tons = input.tons();
  const QString tonsText = TypedNumber(tons);
  const QString totalText = QString::number(total);
  for (int i = 1; i <= n; ++i) {
    const Mei& m = coals[i - 1];
    const QString x = QStringLiteral("X") + QString::number(i);
    const QString plus = i > 1 ? QStringLiteral("+") : QString();
    objective += plus + FormatNum(m.JiaGe()) + QLatin1Char('*') + x;
    for (int q = 0; q < kQualityCount; ++q) {
      const QString term = plus + FormatNum(Quality(m, q)) + QLatin1Char('*') + x;
      if (!input.targetMin(q).isEmpty()) lower[q] += term;
      if (!input.targetMax(q).isEmpty()) upper[q] += term;
    }
    // Grid row i - 1 must hold coal i, so the grid has to be compacted before.
    if (input.mustUse(i - 1)) mustUse += x + QStringLiteral(">1;") + kCrLf;
    sum += plus + x;
    // Coal i uses tons*X/T; multiplying by T avoids the division. With 100 tons and T = 10, 3
    // parts take 30 tons, and 100*3 is compared with stock*10.
    if (!tons.isEmpty())
      stock += tonsText + QLatin1Char('*') + x + QLatin1Char('<') + TypedNumber(m.Kucun) + QLatin1Char('*') +
               totalText + QLatin1Char(';') + kCrLf;
    gin += QStringLiteral("@gin(") + x + QStringLiteral(");") + kCrLf;
    pointers += QStringLiteral("@pointer(") + QString::number(i) + QStringLiteral(")=") + x + QLatin1Char(';') + kCrLf;
  }
  QString text = QStringLiteral("model:") + kCrLf;
  text += QStringLiteral("[rObj] min=") + objective + QLatin1Char(';') + kCrLf;
  for (int q = 0; q < kQualityCount; ++q) {
    if (!input.targetMin(q).isEmpty())
      text += lower[q] + QLatin1Char('>') + RightHandSide(input.targetMin(q), total) + QLatin1Char(';') + kCrLf;
    if (!input.targetMax(q).isEmpty())
      text += upper[q] + QLatin1Char('<') + RightHandSide(input.targetMax(q), total) + QLatin1Char(';') + kCrLf;
  }
  text += mustUse;
  text += sum + QLatin1Char('=') + totalText + QLatin1Char(';') + kCrLf;
  text += stock;
  text += gin;
  text += QStringLiteral("data:") + kCrLf;
  text += pointers;
  // Number n + 1 puts the objective into the last double that TelvdRunner registers, behind X1 to
  // Xn.
  text += QStringLiteral("@pointer(") + QString::number(n + 1) + QStringLiteral(")=rObj;") + kCrLf;
  text += QStringLiteral("enddata") + kCrLf;
  text += QStringLiteral("end");
  return text;
}

QString ApplyShovelWeights(const QString& text, const std::vector<Mei>& coals) {
  QString t = text;
  // The @gin and @pointer lines need the bare names, so their X is hidden as N while the weights
  // go in.
  t.replace(QStringLiteral("@gin(X"), QStringLiteral("@gin(N"));
  t.replace(QStringLiteral(")=X"), QStringLiteral(")=N"));
  // The sum row is weighted too: weights 2.5 and 3 make it 2.5*X1+3*X2=T, so T then counts weight,
  // not shovels.
  for (size_t i = 1; i <= coals.size(); ++i) {
    const QString name = QStringLiteral("X") + QString::number(i);
    t = ReplaceWholeName(t, name, TypedNumber(coals[i - 1].MeiChan) + QLatin1Char('*') + name);
  }
  t.replace(QStringLiteral("@gin(N"), QStringLiteral("@gin(X"));
  t.replace(QStringLiteral(")=N"), QStringLiteral(")=X"));
  return t;
}

QString BreakLongLines(const QString& text) {
  const QStringList lines = text.split(kCrLf);
  QStringList out;
  for (QString line : lines) {
    while (line.size() > kMaxLineLength) {
      // The last "+" that keeps the broken line within the limit; a row without one
      // cannot be broken and stays whole.
      const qsizetype cut = line.lastIndexOf(QLatin1Char('+'), kMaxLineLength - 1);
      if (cut <= 0) break;
      // The search starts at position 199, so a piece has at most 200 characters with its "+".
      out << line.left(cut + 1);
      line = line.mid(cut + 1);
    }
    out << line;
  }
  return out.join(kCrLf);
}

QString WriteModelFile(const std::vector<Mei>& coals, int total, const PlanInput& input, bool chanMode,
                       const QString& folder) {
  QString text = BuildModelText(coals, total, input);
  if (chanMode) text = ApplyShovelWeights(text, coals);
  text = BreakLongLines(text);
  if (!FileFunction::WriteFile(kModelFileName, folder, text)) return QString();
  return QFileInfo(QDir(folder), kModelFileName).absoluteFilePath();
}

}  // namespace tolk::BlendModel
