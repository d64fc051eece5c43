#include "planner/core/mei.h"

#include "planner/core/commonfunction.h"

namespace tolk {

Mei::Mei() : Riqi(ZeroDate()) {}

QDateTime Mei::ZeroDate() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0)); }

double Mei::JiaGe() const { return CommonFunction::ParseNumber(jiaGe_).value_or(0.0); }

void Mei::setJiaGe(double price) { jiaGe_ = CommonFunction::GeneralForm(price); }

int16_t Mei::LeiXing() const {
  return static_cast<int16_t>(CommonFunction::NumToLong(leiXing_));
}

void Mei::setLeiXing(int16_t marker) { leiXing_ = QString::number(marker); }

}  // namespace tolk
