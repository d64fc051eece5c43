#include "planner/core/daofunction.h"

#include "planner/core/dbconnection.h"

#include <sqlite3.h>

namespace tolk::DaoFunction {
namespace {

QString AsText(const Value& v) {
  if (const QString* s = std::get_if<QString>(&v)) return *s;
  if (const double* d = std::get_if<double>(&v)) return CommonFunction::GeneralForm(*d);
  return QString();
}

// Binds the columns in the order of the statements below, from index 1.
void BindColumns(DbStatement& st, const Mei& m) {
  const QString texts[] = {m.MingCheng, m.neishui,   m.ShuiFen,   m.ReLiang,     m.GaoWeiReLiang,
                           m.Liu,       m.HuiFen,    m.HuiFaFen,  m.HuiFaFenVdaf, m.G,
                           m.Y,         m.gudingtan, m.kemoxing,  m.huirongdian, m.fenxiji,
                           m.Huishou,   m.MeiChan,   m.Kucun};
  int i = 1;
  for (const QString& t : texts) st.bind(i++, t.isNull() ? QStringLiteral("") : t);
  st.bind(i++, m.JiaGe());
  st.bind(i++, m.Riqi.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

}  // namespace

Mei MeiFromRow(const DbStatement& st) {
  using CommonFunction::FormatNum;
  Mei coal;
  coal.MingCheng = AsText(st.column("Name"));
  coal.neishui = FormatNum(st.column("NeiShui"));
  coal.ShuiFen = FormatNum(st.column("ShuiFen"));
  coal.ReLiang = FormatNum(st.column("ReLiang"));
  coal.GaoWeiReLiang = FormatNum(st.column("GaoWeiReLiang"));
  coal.Liu = FormatNum(st.column("Liu"));
  coal.HuiFen = FormatNum(st.column("HuiFen"));
  coal.HuiFaFen = FormatNum(st.column("HuiFaFen"));
  coal.HuiFaFenVdaf = FormatNum(st.column("HuiFaFenVdaf"));
  coal.G = FormatNum(st.column("G"));
  coal.Y = FormatNum(st.column("Y"));
  coal.gudingtan = FormatNum(st.column("GuDingTan"));
  coal.kemoxing = FormatNum(st.column("KeMoXing"));
  coal.huirongdian = FormatNum(st.column("HuiRongDian"));
  coal.fenxiji = FormatNum(st.column("FenXiJi"));
  coal.Huishou = FormatNum(st.column("huishoulv"));
  coal.Kucun = FormatNum(st.column("kucun"));
  coal.MeiChan = FormatNum(st.column("meichan"));
  coal.setJiaGe(CommonFunction::NumToDouble(st.column("JiaGe")));
  return coal;
}

bool SaveMei(const Mei& coal) {
  if (!Dbconnection::OpenConn()) return false;
  bool ok = false;
  if (coal.id == 0) {
    DbStatement st(
        "insert into meitan (Name, NeiShui, ShuiFen, ReLiang, GaoWeiReLiang, Liu, HuiFen, "
        "HuiFaFen, HuiFaFenVdaf, G, Y, GuDingTan, KeMoXing, HuiRongDian, FenXiJi, huishoulv, "
        "meichan, kucun, JiaGe, riqi) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    BindColumns(st, coal);
    ok = st.exec();
  } else {
    DbStatement st(
        "update meitan set Name=?, NeiShui=?, ShuiFen=?, ReLiang=?, GaoWeiReLiang=?, Liu=?, "
        "HuiFen=?, HuiFaFen=?, HuiFaFenVdaf=?, G=?, Y=?, GuDingTan=?, KeMoXing=?, HuiRongDian=?, "
        "FenXiJi=?, huishoulv=?, meichan=?, kucun=?, JiaGe=?, riqi=? where id=?");
    BindColumns(st, coal);
    st.bindInt(21, coal.id);
    ok = st.exec();
    if (ok && sqlite3_changes(Dbconnection::Handle()) == 0) {
      Dbconnection::SetLastError(QStringLiteral("煤种记录已不存在"));
      ok = false;
    }
  }
  Dbconnection::CloseConn();
  return ok;
}

bool LoadMei(int32_t id, Mei* coal) {
  *coal = Mei();
  if (!Dbconnection::OpenConn()) return false;
  DbStatement st("select * from meitan where id=?");
  st.bindInt(1, id);
  bool ok = st.ok();
  if (st.next()) *coal = MeiFromRow(st);
  ok = ok && st.ok();
  Dbconnection::CloseConn();
  return ok;
}

bool DeleteMei(int32_t id) {
  if (!Dbconnection::OpenConn()) return false;
  DbStatement st("delete from meitan where id=?");
  st.bindInt(1, id);
  const bool ok = st.exec();
  Dbconnection::CloseConn();
  return ok;
}

}  // namespace tolk::DaoFunction
