-- The planner's database coal.dat: the coal catalogue and the saved plans.
PRAGMA journal_mode = DELETE;

CREATE TABLE meitan (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Name TEXT,
  NeiShui TEXT,
  ShuiFen TEXT,
  ReLiang TEXT,
  GaoWeiReLiang TEXT,
  FenXiJi TEXT,
  Liu TEXT,
  HuiFen TEXT,
  HuiFaFen TEXT,
  HuiFaFenVdaf TEXT,
  G TEXT,
  Y TEXT,
  GuDingTan TEXT,
  KeMoXing TEXT,
  HuiRongDian TEXT,
  huishoulv TEXT,
  meichan TEXT,
  kucun TEXT,
  JiaGe REAL,
  riqi TEXT
);

CREATE TABLE lishi_fangan (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  fanganhao TEXT,
  xinxi TEXT,
  riqi TEXT DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'))
);

CREATE TABLE lishi_peibibiao (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  followid INTEGER,
  d1 REAL, d2 REAL, d3 REAL, d4 REAL, d5 REAL, d6 REAL, d7 REAL, d8 REAL, d9 REAL, d10 REAL,
  Name TEXT,
  NeiShui TEXT,
  ShuiFen TEXT,
  ReLiang TEXT,
  GaoWeiReLiang TEXT,
  fenxiji TEXT,
  Liu TEXT,
  HuiFen TEXT,
  HuiFaFen TEXT,
  HuiFaFenvdaf TEXT,
  G TEXT,
  Y TEXT,
  GuDingTan TEXT,
  KeMoXing TEXT,
  HuiRongDian TEXT,
  huishoulv TEXT,
  kucun TEXT,
  meichan TEXT,
  JiaGe REAL
);
CREATE INDEX lishi_peibibiao_followid ON lishi_peibibiao (followid);

CREATE TABLE lishi_meitan (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  followid INTEGER,
  Name TEXT,
  NeiShui TEXT,
  ShuiFen TEXT,
  ReLiang TEXT,
  GaoWeiReLiang TEXT,
  fenxiji TEXT,
  Liu TEXT,
  HuiFen TEXT,
  HuiFaFen TEXT,
  HuiFaFenvdaf TEXT,
  G TEXT,
  Y TEXT,
  GuDingTan TEXT,
  KeMoXing TEXT,
  HuiRongDian TEXT,
  huishoulv TEXT,
  kucun TEXT,
  meichan TEXT,
  JiaGe REAL
);
CREATE INDEX lishi_meitan_followid ON lishi_meitan (followid);
