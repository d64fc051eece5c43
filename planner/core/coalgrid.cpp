#include "planner/core/coalgrid.h"

namespace tolk {

const std::array<const char*, kGridCols> kGridControlNames = {
    "txtMingcheng", "txtNeishui",      "txtQuanshui",  "txtReliang", "txtGaoWeiReLiang",
    "txtFenXiJi",   "txtLiu",          "txtHuifen",    "txtHuifafen", "txtHuiFaFenVdaf",
    "txtNianjie",   "txtJiaozhi",      "txtGudingtan", "txtKeMoxing", "txtHuiRongDian",
    "txtHuishoulv", "txtKuCun",        "txtMeiChan",   "txtJiage"};

const std::array<QualityIndex, kQualityCount> kQualityIndices = {{
    {"txtNeishuiMin", "txtNeishuiMax", "内水值请填写成数字", "请将内水的指标下限填写成数字！",
     "请将内水的指标上限填写成数字！", "内水"},
    {"txtQuanshuiMin", "txtQuanshuiMax", "全水值请填写成数字", "请将水份的指标下限填写成数字！",
     "请将水份的指标上限填写成数字！", "水分"},
    {"txtReliangMin", "txtReliangMax", "热量值请填写成数字", "请将热量的指标下限填写成数字！",
     "请将热量的指标上限填写成数字！", "热量"},
    {"txtGaoWeiReLiangMin", "txtGaoWeiReLiangMax", "高位热量值请填写成数字",
     "请将高位热量的指标下限填写成数字！", "请将高位热量的指标上限填写成数字！", "高位热量"},
    {"txtFenXiJiMin", "txtFenXiJiMax", "分析基值请填写成数字", "请将分析基的指标下限填写成数字！",
     "请将分析基的指标上限填写成数字！", "分析基"},
    {"txtLiuMin", "txtLiuMax", "硫分值请填写成数字", "请将硫分的指标下限填写成数字！",
     "请将硫分的指标上限填写成数字！", "硫"},
    {"txtHuifenMin", "txtHuifenMax", "灰分值请填写成数字", "请将灰分的指标下限填写成数字！",
     "请将灰分的指标上限填写成数字！", "灰分"},
    {"txtHuifafenMin", "txtHuifafenMax", "挥发分值请填写成数字", "请将挥发分的指标下限填写成数字！",
     "请将挥发分的指标上限填写成数字！", "挥发分"},
    {"txtHuiFaFenVdafMin", "txtHuiFaFenVdafMax", "挥发分vdaf值请填写成数字",
     "请将挥发分vdaf的指标下限填写成数字！", "请将挥发分vdaf的指标上限填写成数字！", "挥发分vdaf"},
    {"txtNianjieMin", "txtNianjieMax", "粘结指数值请填写成数字", "请将粘结指数的指标下限填写成数字！",
     "请将粘结指数的指标上限填写成数字！", "粘结指数"},
    {"txtJiaozhiMin", "txtJiaozhiMax", "Y值请填写成数字", "请将胶质层的指标下限填写成数字！",
     "请将胶质层的指标上限填写成数字！", "胶质层"},
    {"txtGudingtanMin", "txtGudingtanMax", "固定碳值请填写成数字", "请将固定碳的指标下限填写成数字！",
     "请将固定碳的指标上限填写成数字！", "固定碳"},
    {"txtKemoxingMin", "txtKemoxingMax", "可磨性值请填写成数字", "请将可磨性的指标下限填写成数字！",
     "请将可磨性的指标上限填写成数字！", "可磨性"},
    {"txtHuirongdianMin", "txtHuirongdianMax", "灰熔点值请填写成数字",
     "请将灰熔点的指标下限填写成数字！", "请将灰熔点的指标上限填写成数字！", "灰熔点"},
    {"txtHuiShouMin", "txtHuiShouMax", "回收率值请填写成数字", "请将回收率指标下限填写成数字！",
     "请将回收率指标上限限填写成数字！", "回收率"},
}};

}  // namespace tolk
