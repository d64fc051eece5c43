// The by-reference twins: each, called with its arguments by address, gives
// what its export gives, on a model of its own so that a call that changes
// the model is compared on the same start. Then the null handle and the null
// address.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "quorv.h"

namespace {

constexpr double kInf = 1e30;

// A solved LP with names:  min -x0 - 2x1 + x2 + 0x3
//   r0: x0 + x1 + x2 <= 4   r1: x0 - x1 + x3 >= -1   r2: x1 + x3 = 2
struct Fixture {
  Fixture() {
    int rc = 0;
    env = QVcreateEnv(&rc, nullptr);
    m = QVcreateModel(env, &rc);
    empty = QVcreateModel(env, &rc);
    const double c[] = {-1, -2, 1, 0};
    const double b[] = {4, -1, 2};
    const int start[] = {0, 2, 5, 6, 8};
    const int idx[] = {0, 1, 0, 1, 2, 0, 1, 2};
    const double val[] = {1, 1, 1, -1, 1, 1, 1, 1};
    const double lo[] = {0, 0, 0, 0};
    const double up[] = {3, kInf, kInf, 5};
    QVloadLPData(m, 3, 4, 1, 0.0, c, b, "LGE", 8, start, nullptr, val, idx, lo, up);
    char c0[] = "x0", c1[] = "x1", c2[] = "x2", c3[] = "x3";
    char r0[] = "r0", r1[] = "r1", r2[] = "r2";
    char* cn[] = {c0, c1, c2, c3};
    char* rn[] = {r0, r1, r2};
    QVloadNameData(m, "twins", "obj", nullptr, nullptr, nullptr, rn, cn, nullptr);
    int status = 0;
    QVoptimize(m, 0, &status);
    std::string pattern = (std::filesystem::temp_directory_path() / "refs_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) dir = pattern;
    QVwriteMPSFile(m, file("m.mps").c_str(), 0);
    std::ofstream(file("prio.txt")) << "x0 3\nx1 1\n";
    std::ofstream(file("start.txt")) << "x0 1.5\nx2 0.5\n";
  }
  ~Fixture() {
    QVdeleteEnv(&env);
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  std::string file(const std::string& name) const { return dir + "/" + name; }

  QuorvEnv* env = nullptr;
  QuorvModel* m = nullptr;
  QuorvModel* empty = nullptr;
  std::string dir;
};

using Obs = std::vector<double>;

// What a call gave: its result, then what it wrote.
template <typename... T>
Obs obs(int rc, T... v) {
  return Obs{static_cast<double>(rc), static_cast<double>(v)...};
}
Obs with(Obs o, const double* v, int n) {
  o.insert(o.end(), v, v + n);
  return o;
}
Obs with(Obs o, const int* v, int n) {
  for (int k = 0; k < n; ++k) o.push_back(v[k]);
  return o;
}
Obs with(Obs o, const char* text) {
  for (const char* p = text; *p != '\0'; ++p) o.push_back(*p);
  return o;
}

int cb_progress(QuorvModel*, int, void*) { return 0; }
void* g_lastUserData = nullptr;
int record_user_data(QuorvModel*, int, void* data) {
  g_lastUserData = data;
  return 0;
}
int cb_mip(QuorvModel*, void*, double, double*) { return 0; }
int cb_log(QuorvModel*, char*, void*) { return 0; }
int cb_env_log(QuorvEnv*, char*, void*) { return 0; }
int cb_funcalc(QuorvModel*, void*, int, double*, int, double, double* v, void*) {
  *v = 0;
  return 0;
}
int cb_grad(QuorvModel*, void*, int, double*, double*, double*, int, int, int*, double*) {
  return 0;
}

struct Case {
  const char* name;
  std::function<Obs(Fixture&, bool)> run;
};

// Model statuses and a parameter as readbacks of the setters.
Obs model_state(QuorvModel* m) {
  int rows = 0, cols = 0, nnz = 0;
  QVgetInfo(m, QV_IINFO_NUM_CONS, &rows);
  QVgetInfo(m, QV_IINFO_NUM_VARS, &cols);
  QVgetInfo(m, QV_IINFO_NUM_NONZ, &nnz);
  Obs o{static_cast<double>(rows), static_cast<double>(cols), static_cast<double>(nnz)};
  if (cols > 0 && cols < 64 && rows < 64) {
    double lo[64], up[64], b[64];
    char types[65] = {};
    QVgetLPData(m, nullptr, nullptr, nullptr, b, types, nullptr, nullptr, nullptr, nullptr, lo, up);
    o = with(o, lo, cols);
    o = with(o, up, cols);
    o = with(o, b, rows);
    o = with(o, types);
  }
  return o;
}

Obs merge(Obs a, const Obs& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

#define T(export_call, twin_call) (t ? (twin_call) : (export_call))

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"QVcreateEnv",
       [](Fixture&, bool t) {
         int rc = -1;
         QuorvEnv* e = T(QVcreateEnv(&rc, nullptr), QVcreateEnv_ref(&rc, nullptr));
         const bool made = e != nullptr;
         QVdeleteEnv(&e);
         return obs(rc, made);
       }},
      {"QVdeleteEnv",
       [](Fixture&, bool t) {
         int rc = -1;
         QuorvEnv* e = QVcreateEnv(&rc, nullptr);
         const int r = T(QVdeleteEnv(&e), QVdeleteEnv_ref(&e));
         return obs(r, e == nullptr);
       }},
      {"QVcreateModel",
       [](Fixture& f, bool t) {
         int rc = -1;
         QuorvModel* m = T(QVcreateModel(f.env, &rc), QVcreateModel_ref(&f.env, &rc));
         const bool made = m != nullptr;
         QVdeleteModel(&m);
         return obs(rc, made);
       }},
      {"QVdeleteModel",
       [](Fixture& f, bool t) {
         int rc = -1;
         QuorvModel* m = QVcreateModel(f.env, &rc);
         const int r = T(QVdeleteModel(&m), QVdeleteModel_ref(&m));
         return obs(r, m == nullptr);
       }},
      {"QVgetVersionInfo",
       [](Fixture&, bool t) {
         char a[256] = {}, b[256] = {};
         if (t)
           QVgetVersionInfo_ref(a, b);
         else
           QVgetVersionInfo(a, b);
         return with(with(obs(0), a), b);
       }},
      {"QVreadMPSFile",
       [](Fixture& f, bool t) {
         const std::string p = f.file("m.mps");
         int fmt = 0;
         const int r = T(QVreadMPSFile(f.empty, p.c_str(), fmt), QVreadMPSFile_ref(&f.empty, p.c_str(), &fmt));
         return merge(obs(r), model_state(f.empty));
       }},
      {"QVwriteDualMPSFile",
       [](Fixture& f, bool t) {
         const std::string p = f.file(t ? "d2.mps" : "d1.mps");
         int fmt = 0, sense = -1;
         const int r = T(QVwriteDualMPSFile(f.m, p.c_str(), fmt, sense),
                         QVwriteDualMPSFile_ref(&f.m, p.c_str(), &fmt, &sense));
         std::ifstream in(p);
         const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         return with(obs(r), text.c_str());
       }},
      {"QVsetModelDouParameter",
       [](Fixture& f, bool t) {
         int id = QV_DPARAM_SOLVER_FEASTOL;
         double v = 3e-6;
         const int r = T(QVsetModelDouParameter(f.m, id, v), QVsetModelDouParameter_ref(&f.m, &id, &v));
         double back = 0;
         QVgetModelDouParameter(f.m, id, &back);
         return obs(r, back);
       }},
      {"QVgetModelDouParameter",
       [](Fixture& f, bool t) {
         int id = QV_DPARAM_CALLBACKFREQ;
         double v = 0;
         const int r = T(QVgetModelDouParameter(f.m, id, &v), QVgetModelDouParameter_ref(&f.m, &id, &v));
         return obs(r, v);
       }},
      {"QVsetModelIntParameter",
       [](Fixture& f, bool t) {
         int id = QV_IPARAM_MIP_TIMLIM, v = 77;
         const int r = T(QVsetModelIntParameter(f.m, id, v), QVsetModelIntParameter_ref(&f.m, &id, &v));
         int back = 0;
         QVgetModelIntParameter(f.m, id, &back);
         return obs(r, back);
       }},
      {"QVgetModelIntParameter",
       [](Fixture& f, bool t) {
         int id = QV_IPARAM_LP_PRELEVEL, v = 0;
         const int r = T(QVgetModelIntParameter(f.m, id, &v), QVgetModelIntParameter_ref(&f.m, &id, &v));
         return obs(r, v);
       }},
      {"QVsetEnvDouParameter",
       [](Fixture& f, bool t) {
         int id = QV_DPARAM_SOLVER_OPTTOL;
         double v = 2e-6;
         const int r = T(QVsetEnvDouParameter(f.env, id, v), QVsetEnvDouParameter_ref(&f.env, &id, &v));
         double back = 0;
         QVgetEnvDouParameter(f.env, id, &back);
         return obs(r, back);
       }},
      {"QVgetEnvDouParameter",
       [](Fixture& f, bool t) {
         int id = QV_DPARAM_SOLVER_FEASTOL;
         double v = 0;
         const int r = T(QVgetEnvDouParameter(f.env, id, &v), QVgetEnvDouParameter_ref(&f.env, &id, &v));
         return obs(r, v);
       }},
      {"QVsetEnvIntParameter",
       [](Fixture& f, bool t) {
         int id = QV_IPARAM_MIP_TIMLIM, v = 9;
         const int r = T(QVsetEnvIntParameter(f.env, id, v), QVsetEnvIntParameter_ref(&f.env, &id, &v));
         int back = 0;
         QVgetEnvIntParameter(f.env, id, &back);
         return obs(r, back);
       }},
      {"QVgetEnvIntParameter",
       [](Fixture& f, bool t) {
         int id = QV_IPARAM_LP_PRINTLEVEL, v = -5;
         const int r = T(QVgetEnvIntParameter(f.env, id, &v), QVgetEnvIntParameter_ref(&f.env, &id, &v));
         return obs(r, v);
       }},
      {"QVloadLPData",
       [](Fixture& f, bool t) {
         int rows = 1, cols = 2, sense = -1, nnz = 2;
         double k = 1.5;
         const double c[] = {1, 2}, b[] = {3}, lo[] = {0, 1}, up[] = {4, 5}, v[] = {1, 1};
         const int s[] = {0, 1, 2}, idx[] = {0, 0};
         const int r = T(QVloadLPData(f.empty, rows, cols, sense, k, c, b, "L", nnz, s, nullptr, v, idx, lo, up),
                         QVloadLPData_ref(&f.empty, &rows, &cols, &sense, &k, c, b, "L", &nnz, s, nullptr, v, idx, lo, up));
         return merge(obs(r), model_state(f.empty));
       }},
      {"QVloadQCData",
       [](Fixture& f, bool t) {
         int n = 1;
         const int rows[] = {-1}, c1[] = {0}, c2[] = {0};
         const double v[] = {2};
         const int r = T(QVloadQCData(f.m, n, rows, c1, c2, v), QVloadQCData_ref(&f.m, &n, rows, c1, c2, v));
         int qc = 0;
         QVgetInfo(f.m, QV_IINFO_NUM_QC_NONZ, &qc);
         return obs(r, qc);
       }},
      {"QVloadVarType",
       [](Fixture& f, bool t) {
         const int r = T(QVloadVarType(f.m, "CIBC"), QVloadVarType_ref(&f.m, "CIBC"));
         char types[5] = {};
         QVgetVarType(f.m, types);
         return with(obs(r), types);
       }},
      {"QVloadNameData",
       [](Fixture& f, bool t) {
         const int r = T(QVloadNameData(f.m, "renamed", "cost", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                         QVloadNameData_ref(&f.m, "renamed", "cost", nullptr, nullptr, nullptr, nullptr, nullptr));
         char title[64] = {}, obj[64] = {};
         QVgetNameData(f.m, title, obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         return with(with(obs(r), title), obj);
       }},
      {"QVloadNLPData",
       [](Fixture& f, bool t) {
         const int begin[] = {0, 1, 1, 1, 1}, len[] = {1, 0, 0, 0}, rows[] = {0}, obj[] = {0};
         int nObj = 0;
         const int r = T(QVloadNLPData(f.m, begin, len, nullptr, rows, nObj, obj, nullptr),
                         QVloadNLPData_ref(&f.m, begin, len, nullptr, rows, &nObj, obj, nullptr));
         int nlp = 0;
         QVgetInfo(f.m, QV_IINFO_NUM_NLP_NONZ, &nlp);
         return obs(r, nlp);
       }},
      {"QVloadBasis",
       [](Fixture& f, bool t) {
         const int cs[] = {-1, 0, -1, 1}, rs[] = {2, -1, -1};
         const int r = T(QVloadBasis(f.m, cs, rs), QVloadBasis_ref(&f.m, cs, rs));
         int cb[4], rb[3];
         QVgetBasis(f.m, cb, rb);
         return with(with(obs(r), cb, 4), rb, 3);
       }},
      {"QVloadVarPriorities",
       [](Fixture& f, bool t) {
         const int p[] = {4, 3, 2, 1};
         return obs(T(QVloadVarPriorities(f.m, p), QVloadVarPriorities_ref(&f.m, p)));
       }},
      {"QVreadVarPriorities",
       [](Fixture& f, bool t) {
         const std::string p = f.file("prio.txt");
         return obs(T(QVreadVarPriorities(f.m, p.c_str()), QVreadVarPriorities_ref(&f.m, p.c_str())));
       }},
      {"QVloadVarStartPoint",
       [](Fixture& f, bool t) {
         const double x[] = {1, 2, 3, 4};
         const int r = T(QVloadVarStartPoint(f.m, x), QVloadVarStartPoint_ref(&f.m, x));
         double back[4] = {};
         QVgetVarStartPoint(f.m, back);
         return with(obs(r), back, 4);
       }},
      {"QVreadVarStartPoint",
       [](Fixture& f, bool t) {
         const std::string p = f.file("start.txt");
         const int r = T(QVreadVarStartPoint(f.m, p.c_str()), QVreadVarStartPoint_ref(&f.m, p.c_str()));
         double back[4] = {};
         QVgetVarStartPoint(f.m, back);
         return with(obs(r), back, 4);
       }},
      {"QVloadBlockStructure",
       [](Fixture& f, bool t) {
         int nb = 2, type = 3;
         const int rb[] = {1, 2, 0}, cb[] = {1, 1, 2, 0};
         const int r = T(QVloadBlockStructure(f.m, nb, rb, cb, type),
                         QVloadBlockStructure_ref(&f.m, &nb, rb, cb, &type));
         int n = 0, ty = 0, rows[3], cols[4];
         QVgetBlockStructure(f.m, &n, rows, cols, &ty);
         return with(with(obs(r, n, ty), rows, 3), cols, 4);
       }},
      {"QVloadInstruct",
       [](Fixture& f, bool t) {
         // max 3x0 + 2x1  s.t.  x0 + x1 <= 4, x0 <= 2, as lists: (2, 2)
         const int code[] = {EP_PUSH_NUM, 0, EP_PUSH_VAR, 0, EP_MULTIPLY, EP_PUSH_NUM, 1,
                             EP_PUSH_VAR, 1, EP_MULTIPLY, EP_PLUS,
                             EP_PUSH_VAR, 0, EP_PUSH_VAR, 1, EP_PLUS, EP_PUSH_NUM, 2, EP_MINUS,
                             EP_PUSH_VAR, 0, EP_PUSH_NUM, 1, EP_MINUS};
         const double numbers[] = {3, 2, 4};
         const int sense[] = {-1}, objBeg[] = {0}, objLen[] = {11}, conBeg[] = {11, 19},
                   conLen[] = {8, 5};
         const double lo[] = {0, 0}, up[] = {kInf, kInf};
         int nCons = 2, nObjs = 1, nVars = 2, nNumbers = 3, len = 24;
         const int r = T(QVloadInstruct(f.empty, nCons, nObjs, nVars, nNumbers, sense, "LL",
                                        nullptr, code, len, nullptr, numbers, nullptr, objBeg,
                                        objLen, conBeg, conLen, lo, up),
                         QVloadInstruct_ref(&f.empty, &nCons, &nObjs, &nVars, &nNumbers, sense,
                                            "LL", nullptr, code, &len, nullptr, numbers, nullptr,
                                            objBeg, objLen, conBeg, conLen, lo, up));
         int status = 0;
         QVoptimize(f.empty, 0, &status);
         double x[2] = {};
         QVgetPrimalSolution(f.empty, x);
         return with(obs(r, status), x, 2);
       }},
      {"QVsolveMIP",
       [](Fixture& f, bool t) {
         QVloadVarType(f.m, "ICIC");
         int status = -1;
         const int r = T(QVsolveMIP(f.m, &status), QVsolveMIP_ref(&f.m, &status));
         double x[4] = {};
         QVgetPrimalSolution(f.m, x);
         return with(obs(r, status), x, 4);
       }},
      {"QVsolveGOP",
       [](Fixture& f, bool t) {
         int status = -1;
         const int r = T(QVsolveGOP(f.m, &status), QVsolveGOP_ref(&f.m, &status));
         double x[4] = {};
         QVgetPrimalSolution(f.m, x);
         return with(obs(r, status), x, 4);
       }},
      {"QVgetBestBounds",
       [](Fixture& f, bool t) {
         double lo[4] = {}, up[4] = {};
         const int r = T(QVgetBestBounds(f.m, lo, up), QVgetBestBounds_ref(&f.m, lo, up));
         return with(with(obs(r), lo, 4), up, 4);
       }},
      {"QVgetInfo",
       [](Fixture& f, bool t) {
         int id = QV_DINFO_POBJ;
         double v = 0;
         return obs(T(QVgetInfo(f.m, id, &v), QVgetInfo_ref(&f.m, &id, &v)), v);
       }},
      {"QVgetPrimalSolution",
       [](Fixture& f, bool t) {
         double v[4] = {};
         return with(obs(T(QVgetPrimalSolution(f.m, v), QVgetPrimalSolution_ref(&f.m, v))), v, 4);
       }},
      {"QVgetDualSolution",
       [](Fixture& f, bool t) {
         double v[3] = {};
         return with(obs(T(QVgetDualSolution(f.m, v), QVgetDualSolution_ref(&f.m, v))), v, 3);
       }},
      {"QVgetReducedCosts",
       [](Fixture& f, bool t) {
         double v[4] = {};
         return with(obs(T(QVgetReducedCosts(f.m, v), QVgetReducedCosts_ref(&f.m, v))), v, 4);
       }},
      {"QVgetSlacks",
       [](Fixture& f, bool t) {
         double v[3] = {};
         return with(obs(T(QVgetSlacks(f.m, v), QVgetSlacks_ref(&f.m, v))), v, 3);
       }},
      {"QVgetBasis",
       [](Fixture& f, bool t) {
         int c[4] = {}, r[3] = {};
         return with(with(obs(T(QVgetBasis(f.m, c, r), QVgetBasis_ref(&f.m, c, r))), c, 4), r, 3);
       }},
      {"QVgetMIPDualSolution",
       [](Fixture& f, bool t) {
         double v[3] = {};
         return obs(T(QVgetMIPDualSolution(f.m, v), QVgetMIPDualSolution_ref(&f.m, v)));
       }},
      {"QVgetMIPReducedCosts",
       [](Fixture& f, bool t) {
         double v[4] = {};
         return obs(T(QVgetMIPReducedCosts(f.m, v), QVgetMIPReducedCosts_ref(&f.m, v)));
       }},
      {"QVgetMIPSlacks",
       [](Fixture& f, bool t) {
         double v[3] = {};
         return with(obs(T(QVgetMIPSlacks(f.m, v), QVgetMIPSlacks_ref(&f.m, v))), v, 3);
       }},
      {"QVgetMIPBasis",
       [](Fixture& f, bool t) {
         int c[4] = {}, r[3] = {};
         return obs(T(QVgetMIPBasis(f.m, c, r), QVgetMIPBasis_ref(&f.m, c, r)));
       }},
      {"QVgetLPData",
       [](Fixture& f, bool t) {
         int sense = 0, s[5], idx[8];
         double k = 0, c[4], b[3], v[8], lo[4], up[4];
         char types[4] = {};
         const int r = T(QVgetLPData(f.m, &sense, &k, c, b, types, s, nullptr, v, idx, lo, up),
                         QVgetLPData_ref(&f.m, &sense, &k, c, b, types, s, nullptr, v, idx, lo, up));
         Obs o = with(with(with(obs(r, sense, k), c, 4), b, 3), v, 8);
         return with(with(with(with(o, s, 5), idx, 8), lo, 4), up, 4);
       }},
      {"QVgetQCData",
       [](Fixture& f, bool t) {
         int rows[1], c1[1], c2[1];
         double v[1];
         return obs(T(QVgetQCData(f.m, rows, c1, c2, v), QVgetQCData_ref(&f.m, rows, c1, c2, v)));
       }},
      {"QVgetQCDatai",
       [](Fixture& f, bool t) {
         int row = 0, n = -1, c1[1], c2[1];
         double v[1];
         return obs(T(QVgetQCDatai(f.m, row, &n, c1, c2, v), QVgetQCDatai_ref(&f.m, &row, &n, c1, c2, v)), n);
       }},
      {"QVgetVarType",
       [](Fixture& f, bool t) {
         char v[5] = {};
         return with(obs(T(QVgetVarType(f.m, v), QVgetVarType_ref(&f.m, v))), v);
       }},
      {"QVgetVarStartPoint",
       [](Fixture& f, bool t) {
         double v[4] = {};
         return obs(T(QVgetVarStartPoint(f.m, v), QVgetVarStartPoint_ref(&f.m, v)));
       }},
      {"QVgetNameData",
       [](Fixture& f, bool t) {
         char title[64] = {}, obj[64] = {};
         return with(with(obs(T(QVgetNameData(f.m, title, obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                                QVgetNameData_ref(&f.m, title, obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))),
                          title),
                     obj);
       }},
      {"QVgetLPVariableDataj",
       [](Fixture& f, bool t) {
         int j = 1, nnz = 0, rows[3];
         double c = 0, lo = 0, up = 0, v[3];
         char type = 0;
         const int r = T(QVgetLPVariableDataj(f.m, j, &type, &c, &lo, &up, &nnz, rows, v),
                         QVgetLPVariableDataj_ref(&f.m, &j, &type, &c, &lo, &up, &nnz, rows, v));
         return with(with(obs(r, type, c, lo, up, nnz), rows, nnz), v, nnz);
       }},
      {"QVgetVariableNamej",
       [](Fixture& f, bool t) {
         int j = 2;
         char name[64] = {};
         return with(obs(T(QVgetVariableNamej(f.m, j, name), QVgetVariableNamej_ref(&f.m, &j, name))), name);
       }},
      {"QVgetVariableIndex",
       [](Fixture& f, bool t) {
         int j = -1;
         return obs(T(QVgetVariableIndex(f.m, "x3", &j), QVgetVariableIndex_ref(&f.m, "x3", &j)), j);
       }},
      {"QVgetConstraintNamei",
       [](Fixture& f, bool t) {
         int i = 1;
         char name[64] = {};
         return with(obs(T(QVgetConstraintNamei(f.m, i, name), QVgetConstraintNamei_ref(&f.m, &i, name))), name);
       }},
      {"QVgetConstraintIndex",
       [](Fixture& f, bool t) {
         int i = -1;
         return obs(T(QVgetConstraintIndex(f.m, "r2", &i), QVgetConstraintIndex_ref(&f.m, "r2", &i)), i);
       }},
      {"QVgetConstraintDatai",
       [](Fixture& f, bool t) {
         int i = 1;
         char type = 0, nl = 0;
         double b = 0;
         return obs(T(QVgetConstraintDatai(f.m, i, &type, &nl, &b), QVgetConstraintDatai_ref(&f.m, &i, &type, &nl, &b)),
                    type, nl, b);
       }},
      {"QVgetLPConstraintDatai",
       [](Fixture& f, bool t) {
         int i = 0, nnz = 0, cols[4];
         char type = 0;
         double b = 0, v[4];
         const int r = T(QVgetLPConstraintDatai(f.m, i, &type, &b, &nnz, cols, v),
                         QVgetLPConstraintDatai_ref(&f.m, &i, &type, &b, &nnz, cols, v));
         return with(with(obs(r, type, b, nnz), cols, nnz), v, nnz);
       }},
      {"QVgetNLPData",
       [](Fixture& f, bool t) {
         int nObj = -1;
         return obs(T(QVgetNLPData(f.m, nullptr, nullptr, nullptr, nullptr, &nObj, nullptr, nullptr, nullptr),
                      QVgetNLPData_ref(&f.m, nullptr, nullptr, nullptr, nullptr, &nObj, nullptr, nullptr, nullptr)),
                    nObj);
       }},
      {"QVgetNLPConstraintDatai",
       [](Fixture& f, bool t) {
         int i = 0, nnz = -1;
         return obs(T(QVgetNLPConstraintDatai(f.m, i, &nnz, nullptr, nullptr),
                      QVgetNLPConstraintDatai_ref(&f.m, &i, &nnz, nullptr, nullptr)),
                    nnz);
       }},
      {"QVgetNLPVariableDataj",
       [](Fixture& f, bool t) {
         int j = 0, nnz = -1;
         return obs(T(QVgetNLPVariableDataj(f.m, j, &nnz, nullptr, nullptr),
                      QVgetNLPVariableDataj_ref(&f.m, &j, &nnz, nullptr, nullptr)),
                    nnz);
       }},
      {"QVgetNLPObjectiveData",
       [](Fixture& f, bool t) {
         int n = -1;
         return obs(T(QVgetNLPObjectiveData(f.m, &n, nullptr, nullptr), QVgetNLPObjectiveData_ref(&f.m, &n, nullptr, nullptr)), n);
       }},
      {"QVaddConstraints",
       [](Fixture& f, bool t) {
         int n = 1;
         const int rs[] = {0, 2}, cols[] = {0, 3};
         const double v[] = {1, 1}, b[] = {6};
         const int r = T(QVaddConstraints(f.m, n, "L", nullptr, rs, v, cols, b),
                         QVaddConstraints_ref(&f.m, &n, "L", nullptr, rs, v, cols, b));
         return merge(obs(r), model_state(f.m));
       }},
      {"QVaddVariables",
       [](Fixture& f, bool t) {
         int n = 1;
         const int cs[] = {0, 2}, rows[] = {0, 2};
         const double v[] = {1, 2}, c[] = {3}, lo[] = {0}, up[] = {7};
         const int r = T(QVaddVariables(f.m, n, "C", nullptr, cs, nullptr, v, rows, c, lo, up),
                         QVaddVariables_ref(&f.m, &n, "C", nullptr, cs, nullptr, v, rows, c, lo, up));
         return merge(obs(r), model_state(f.m));
       }},
      {"QVdeleteConstraints",
       [](Fixture& f, bool t) {
         int n = 1;
         const int rows[] = {1};
         return merge(obs(T(QVdeleteConstraints(f.m, n, rows), QVdeleteConstraints_ref(&f.m, &n, rows))),
                      model_state(f.m));
       }},
      {"QVdeleteVariables",
       [](Fixture& f, bool t) {
         int n = 2;
         const int cols[] = {0, 2};
         return merge(obs(T(QVdeleteVariables(f.m, n, cols), QVdeleteVariables_ref(&f.m, &n, cols))),
                      model_state(f.m));
       }},
      {"QVdeleteQCterms",
       [](Fixture& f, bool t) {
         int n = 1;
         const int rows[] = {-1};
         return obs(T(QVdeleteQCterms(f.m, n, rows), QVdeleteQCterms_ref(&f.m, &n, rows)));
       }},
      {"QVmodifyLowerBounds",
       [](Fixture& f, bool t) {
         int n = 1;
         const int cols[] = {2};
         const double v[] = {0.5};
         return merge(obs(T(QVmodifyLowerBounds(f.m, n, cols, v), QVmodifyLowerBounds_ref(&f.m, &n, cols, v))),
                      model_state(f.m));
       }},
      {"QVmodifyUpperBounds",
       [](Fixture& f, bool t) {
         int n = 1;
         const int cols[] = {1};
         const double v[] = {8};
         return merge(obs(T(QVmodifyUpperBounds(f.m, n, cols, v), QVmodifyUpperBounds_ref(&f.m, &n, cols, v))),
                      model_state(f.m));
       }},
      {"QVmodifyRHS",
       [](Fixture& f, bool t) {
         int n = 1;
         const int rows[] = {0};
         const double v[] = {9};
         return merge(obs(T(QVmodifyRHS(f.m, n, rows, v), QVmodifyRHS_ref(&f.m, &n, rows, v))), model_state(f.m));
       }},
      {"QVmodifyObjConstant",
       [](Fixture& f, bool t) {
         double k = 2.25;
         const int r = T(QVmodifyObjConstant(f.m, k), QVmodifyObjConstant_ref(&f.m, &k));
         double back = 0;
         QVgetLPData(f.m, nullptr, &back, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         return obs(r, back);
       }},
      {"QVmodifyAij",
       [](Fixture& f, bool t) {
         int i = 2, j = 0;
         double v = 4;
         return merge(obs(T(QVmodifyAij(f.m, i, j, v), QVmodifyAij_ref(&f.m, &i, &j, &v))), model_state(f.m));
       }},
      {"QVmodifyAj",
       [](Fixture& f, bool t) {
         int j = 3, n = 1;
         const int rows[] = {0};
         const double v[] = {5};
         return merge(obs(T(QVmodifyAj(f.m, j, n, rows, v), QVmodifyAj_ref(&f.m, &j, &n, rows, v))), model_state(f.m));
       }},
      {"QVmodifyConstraintType",
       [](Fixture& f, bool t) {
         int n = 1;
         const int rows[] = {0};
         return merge(obs(T(QVmodifyConstraintType(f.m, n, rows, "G"), QVmodifyConstraintType_ref(&f.m, &n, rows, "G"))),
                      model_state(f.m));
       }},
      {"QVmodifyVariableType",
       [](Fixture& f, bool t) {
         int n = 1;
         const int cols[] = {1};
         const int r = T(QVmodifyVariableType(f.m, n, cols, "I"), QVmodifyVariableType_ref(&f.m, &n, cols, "I"));
         char types[5] = {};
         QVgetVarType(f.m, types);
         return with(obs(r), types);
       }},
      {"QVfindBlockStructure",
       [](Fixture& f, bool t) {
         int nb = 0, type = 2;
         const int r = T(QVfindBlockStructure(f.m, nb, type), QVfindBlockStructure_ref(&f.m, &nb, &type));
         int n = 0, ty = 0, rows[3], cols[4];
         QVgetBlockStructure(f.m, &n, rows, cols, &ty);
         return with(with(obs(r, n, ty), rows, 3), cols, 4);
       }},
      {"QVgetIIS",
       [](Fixture& f, bool t) {
         int a = -1, b = -1, c = -1, d = -1;
         return obs(T(QVgetIIS(f.m, &a, &b, nullptr, &c, &d, nullptr, nullptr),
                      QVgetIIS_ref(&f.m, &a, &b, nullptr, &c, &d, nullptr, nullptr)),
                    a, b, c, d);
       }},
      {"QVgetIUS",
       [](Fixture& f, bool t) {
         int a = -1, b = -1;
         return obs(T(QVgetIUS(f.m, &a, &b, nullptr), QVgetIUS_ref(&f.m, &a, &b, nullptr)), a, b);
       }},
      {"QVgetBlockStructure",
       [](Fixture& f, bool t) {
         QVfindBlockStructure(f.m, 0, 2);
         int n = 0, ty = 0, rows[3], cols[4];
         return with(with(obs(T(QVgetBlockStructure(f.m, &n, rows, cols, &ty),
                                QVgetBlockStructure_ref(&f.m, &n, rows, cols, &ty)),
                              n, ty),
                          rows, 3),
                     cols, 4);
       }},
      {"QVexecuteInstruct",
       [](Fixture& f, bool t) {
         int mode = 1, list = 1, row = 0, col = 0, from = 0, to = 0;
         const double x[] = {1, 1, 1, 1};
         double v = -1;
         return obs(T(QVexecuteInstruct(f.m, mode, list, row, col, from, to, x, nullptr, nullptr, &v, nullptr, nullptr, nullptr),
                      QVexecuteInstruct_ref(&f.m, &mode, &list, &row, &col, &from, &to, x, nullptr, nullptr, &v, nullptr, nullptr, nullptr)),
                    v);
       }},
      {"QVsetCallback",
       [](Fixture& f, bool t) {
         QV_CALLBACK_FUNC fn = cb_progress;
         static int token = 0;
         void* data = &token;
         const int r = T(QVsetCallback(f.m, fn, data), QVsetCallback_ref(&f.m, &fn, &data));
         int status = 0;
         QVoptimize(f.m, 0, &status);
         return obs(r, status);
       }},
      {"QVsetMIPCallback",
       [](Fixture& f, bool t) {
         QV_MIP_CALLBACK_FUNC fn = cb_mip;
         void* data = nullptr;
         return obs(T(QVsetMIPCallback(f.m, fn, data), QVsetMIPCallback_ref(&f.m, &fn, &data)));
       }},
      {"QVgetCallbackInfo",
       [](Fixture& f, bool t) {
         int loc = 0, id = QV_IINFO_SIM_ITER, v = -1;
         return obs(T(QVgetCallbackInfo(f.m, loc, id, &v), QVgetCallbackInfo_ref(&f.m, &loc, &id, &v)), v);
       }},
      {"QVgetMIPCallbackInfo",
       [](Fixture& f, bool t) {
         int id = QV_IINFO_MIP_STATUS, v = -1;
         return obs(T(QVgetMIPCallbackInfo(f.m, id, &v), QVgetMIPCallbackInfo_ref(&f.m, &id, &v)), v);
       }},
      {"QVsetGradcalc",
       [](Fixture& f, bool t) {
         QV_GRADCALC_FUNC fn = cb_grad;
         int n = -1;
         return obs(T(QVsetGradcalc(f.m, fn, nullptr, n, nullptr), QVsetGradcalc_ref(&f.m, &fn, nullptr, &n, nullptr)));
       }},
      {"QVsetFuncalc",
       [](Fixture& f, bool t) {
         QV_FUNCALC_FUNC fn = cb_funcalc;
         return obs(T(QVsetFuncalc(f.m, fn, nullptr), QVsetFuncalc_ref(&f.m, &fn, nullptr)));
       }},
      {"QVsetEnvLogfunc",
       [](Fixture& f, bool t) {
         QV_ENV_LOG_FUNC fn = cb_env_log;
         return obs(T(QVsetEnvLogfunc(f.env, fn, nullptr), QVsetEnvLogfunc_ref(&f.env, &fn, nullptr)));
       }},
      {"QVsetModelLogfunc",
       [](Fixture& f, bool t) {
         QV_LOG_FUNC fn = cb_log;
         return obs(T(QVsetModelLogfunc(f.m, fn, nullptr), QVsetModelLogfunc_ref(&f.m, &fn, nullptr)));
       }},
      {"QVfreeSolverMemory",
       [](Fixture& f, bool t) {
         const int r = T(QVfreeSolverMemory(f.m), QVfreeSolverMemory_ref(&f.m));
         double dec[3], inc[3];
         return with(obs(r, QVgetConstraintRanges(f.m, dec, inc)), inc, 3);
       }},
      {"QVfreeHashMemory",
       [](Fixture& f, bool t) {
         const int r = T(QVfreeHashMemory(f.m), QVfreeHashMemory_ref(&f.m));
         int j = -1;
         QVgetVariableIndex(f.m, "x2", &j);
         return obs(r, j);
       }},
      {"QVfreeSolutionMemory",
       [](Fixture& f, bool t) {
         const int r = T(QVfreeSolutionMemory(f.m), QVfreeSolutionMemory_ref(&f.m));
         double x[4];
         return obs(r, QVgetPrimalSolution(f.m, x));
       }},
      {"QVfreeMIPSolutionMemory",
       [](Fixture& f, bool t) { return obs(T(QVfreeMIPSolutionMemory(f.m), QVfreeMIPSolutionMemory_ref(&f.m))); }},
      {"QVfreeGOPSolutionMemory",
       [](Fixture& f, bool t) { return obs(T(QVfreeGOPSolutionMemory(f.m), QVfreeGOPSolutionMemory_ref(&f.m))); }},
      {"QVgetErrorRowIndex",
       [](Fixture& f, bool t) {
         int i = -7;
         return obs(T(QVgetErrorRowIndex(f.m, &i), QVgetErrorRowIndex_ref(&f.m, &i)), i);
       }},
      {"QVgetFileError",
       [](Fixture& f, bool t) {
         int line = -7;
         char text[512] = {};
         return with(obs(T(QVgetFileError(f.m, &line, text), QVgetFileError_ref(&f.m, &line, text)), line), text);
       }},
      {"QVgetErrorMessage",
       [](Fixture& f, bool t) {
         int code = 2023;
         char text[256] = {};
         return with(obs(T(QVgetErrorMessage(f.env, code, text), QVgetErrorMessage_ref(&f.env, &code, text))), text);
       }},
  };
  return all;
}

TEST(ByReferenceTwins, EachGivesWhatItsExportGives) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Fixture a;
    Fixture b;
    const Obs direct = c.run(a, false);
    const Obs twin = c.run(b, true);
    EXPECT_EQ(direct, twin);
  }
}

TEST(ByReferenceTwins, TheTableCoversEveryTwin) {
  // 91 twins are exported; every one has a case.
  EXPECT_EQ(cases().size(), 91u);
}

TEST(ByReferenceTwins, NullHandlesAndNullAddresses) {
  QuorvModel* none = nullptr;
  int id = QV_IINFO_NUM_CONS;
  int v = 0;
  EXPECT_EQ(QVgetInfo_ref(&none, &id, &v), QVgetInfo(nullptr, id, &v));
  EXPECT_EQ(QVgetInfo_ref(&none, &id, &v), 2010);
  EXPECT_EQ(QVgetInfo_ref(nullptr, &id, &v), 2010);
  Fixture f;
  EXPECT_EQ(QVgetInfo_ref(&f.m, nullptr, &v), 2010);
  int rc = -1;
  EXPECT_EQ(QVcreateModel_ref(nullptr, &rc), nullptr);
  EXPECT_EQ(rc, 2010);
  // The callback twin stores the value found at the address as the user
  // data, not the address.
  static int token = 0;
  void* data = &token;
  QV_CALLBACK_FUNC probe = record_user_data;
  ASSERT_EQ(QVsetCallback_ref(&f.m, &probe, &data), 0);
  int status = 0;
  ASSERT_EQ(QVoptimize(f.m, 0, &status), 0);
  EXPECT_EQ(g_lastUserData, &token);
}

}  // namespace
