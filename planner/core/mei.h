// One coal of the planner: name, fifteen assay values, price, stock, weight
// per shovel, date and key. Assay values, stock and weight per shovel are
// texts (display form from the database, as typed from the grid).
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace tolk {

class Mei {
 public:
  Mei();

  QString MingCheng;      // name (名称)
  QString HuiFen;         // ash (灰分)
  QString HuiFaFen;       // volatile matter (挥发分)
  QString Liu;            // sulfur (硫分)
  QString ShuiFen;        // total moisture (全水)
  QString ReLiang;        // net calorific value (低位)
  QString Y;              // plastometric index Y
  QString G;              // caking index G
  QString neishui;        // inherent moisture (内水)
  QString Huishou;        // recovery rate (回收率)
  QString gudingtan;      // fixed carbon (固定碳)
  QString kemoxing;       // grindability (可磨性)
  QString huirongdian;    // ash fusion point (灰熔点)
  QString fenxiji;        // analysis basis (分析基)
  QString GaoWeiReLiang;  // gross calorific value (高位)
  QString HuiFaFenVdaf;   // volatile matter, dry ash-free
  QString MeiChan;        // tons per shovel (每铲重量)
  int32_t id = 0;         // key in meitan; 0 for a coal not yet stored
  QString Kucun;          // stock, tons (库存)
  QDateTime Riqi;         // time of the last save

  // The price is kept as its text form (at most 15 significant digits), as
  // the record always has.
  double JiaGe() const;
  void setJiaGe(double price);
  // Type marker: 1 when the grid row gave a recovery value.
  int16_t LeiXing() const;
  void setLeiXing(int16_t marker);

  // The date of a record that was never saved.
  static QDateTime ZeroDate();

 private:
  QString jiaGe_ = QStringLiteral("0");
  QString leiXing_ = QStringLiteral("0");
};

}  // namespace tolk
