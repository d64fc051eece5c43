// RMPS and FRMPS: an MPS file read by the library and written back as model
// text in the modeling language (a title, the objective, one statement per
// constraint, the integer and bound declarations), which then replaces the
// current model exactly as if it had been typed.
#include <algorithm>
#include <cmath>
#include <new>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "compile/modtext.h"
#include "generate/libmodel.h"
#include "data/sets.h"
#include "shell/engine.h"
#include "shell/fmtfield.h"
#include "solve/apicall.h"
#include "solve/passparm.h"
#include "shell/telvfd10.h"

namespace telvar {

namespace {

// Longest name that legalMpsName and makeUnique allow; a numeric suffix has to fit within it too.
constexpr int32_t kNameWidth = 32;
// Bounds at or beyond this magnitude count as infinite in WRTBNDS.
constexpr double kLibraryInfinity = 1e30;
constexpr int32_t kCannotOpen = 2002, kCannotOpenToo = 2013;
constexpr int32_t kNameBuffer = 1024;  // the library's title and single names are shorter

// LOADMPS statuses.
enum : int32_t {
  // kNoData covers a failed read-back from the library as well as matrix indices out of range.
  // kNoMemory covers an allocation failure as well as a model text that could not be stored.
  kImportDone = 0, kNoModel = 1, kNoData = 2, kFileError = 3, kNoFile = 4, kNoMemory = 5
};

// The statements being written: the line being assembled and the model
// lines finished so far.
struct TextWriter {
  // Held by reference because the line limit is read from t.opt.LINLEN at each check.
  TlvContext &t;
  std::string line;
  std::vector<std::string> lines;

  // Ends the line when the fragment to come would take it to LINLEN - 12.
  void PRTBUF(int32_t pending) {
    // With LINLEN 80 the limit is 68: a line of 60 characters still takes a fragment of 7, but one
    // of 8 starts a new line. An empty line is not pushed, so a fragment longer than the limit
    // gets a line of its own without a blank line before it.
    if (!line.empty() && static_cast<int32_t>(line.size()) + pending >= t.opt.LINLEN - 12) {
      lines.push_back(line);
      line.clear();
    }
  }
  // Fragments are not split, so a name, number or operator passed as one fragment stays on one
  // line. Text that may exceed the limit has to be cut by the caller, as writeTitle does.
  void fragment(const std::string &text) {
    PRTBUF(static_cast<int32_t>(text.size()));
    line += text;
  }
  // The pending length alone exceeds the limit, so whatever is in the line is flushed and the next
  // statement starts on a fresh one. With an empty line this does nothing.
  void endStatement() { PRTBUF(t.opt.LINLEN + 1); }
};

// The model as the library gave it back, row-wise, with its names.
struct MpsModel {
  // Variables, rows, linear nonzeros and quadratic nonzeros. qnnz is also the size of the buffers
  // that receive one row's quadratic terms.
  int32_t n = 0, m = 0, nnz = 0, qnnz = 0;
  std::string title, objectiveName;
  std::vector<std::string> varNames, rowNames;
  // 1 means minimize; WRITEAROW writes any other value as MAX.
  int32_t sense = 1;
  double constant = 0.0;
  std::vector<double> costs, rhs, lower, upper, values;
  std::vector<char> rowTypes, varTypes;
  // Column j's entries are colStart[j] .. colStart[j] + colLength[j] - 1 in values and rowIndex;
  // rowIndex is 0-based.
  std::vector<int32_t> colStart, colLength, rowIndex;
  // Row-wise copy: row r's entries rowStart[r] .. rowStart[r + 1] - 1.
  std::vector<int32_t> rowStart, rowColumn;
  std::vector<double> rowValue;
};

}  // namespace

// Shortest plain form of a number for the model text: the formatted field without its padding
// blanks and without trailing zeros after the decimal point. Callers pass the magnitude and write
// the sign themselves.
std::string PRTNUM(double value) {
  if (value == 0.0) return "0";
  std::string text = fmtG(value, 32, 12);
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  // The exponent is split off first so that trimming cannot eat its zeros: in 1.500E+20 the
  // mantissa shrinks to 1.5 while E+20 stays whole.
  const std::size_t e = text.find('E');
  std::string mantissa = text.substr(0, e), exponent = e == std::string::npos ? "" : text.substr(e);
  // Zeros are dropped only behind a decimal point; without this test 100 would become 1.
  if (mantissa.find('.') != std::string::npos) {
    while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
    if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
  }
  return mantissa + exponent;
}

namespace {

// Name i is the prefix and i with leading zeros in w - 1 digits, where
// w = floor(log10(n) + 2).
std::vector<std::string> USENDX(int32_t n, const char *prefix) {
  std::vector<std::string> names;
  // The digit count is that of n itself: for n = 150, floor(2.18 + 2) - 1 = 3, giving C001 to
  // C150; for n = 9 it is 1, giving C1 to C9. n = 0 is kept away from the logarithm.
  const int32_t digits = n > 0 ? static_cast<int32_t>(std::floor(std::log10(double(n)) + 2.0)) - 1 : 1;
  for (int32_t i = 1; i <= n; ++i) {
    std::string number = std::to_string(i);
    if (static_cast<int32_t>(number.size()) < digits) number.insert(0, std::size_t(digits) - number.size(), '0');
    names.push_back(prefix + number);
  }
  return names;
}

// Makes a name legal; true when it had to change.
bool legalMpsName(std::string &name) {
  while (!name.empty() && name.back() == ' ') name.pop_back();
  // Measured after the trailing blanks are gone, so dropping those alone does not count as a
  // change.
  int32_t n = static_cast<int32_t>(name.size());
  if (n == 0) return false;
  std::vector<char> buffer(name.begin(), name.end());
  // The buffer is padded with blanks to at least kNameWidth + 1 characters, which leaves room to
  // edit a short name in place.
  buffer.resize(std::size_t(std::max(n, kNameWidth)) + 1, ' ');
  bool unchanged = true;
  FIXANAME2(buffer.data(), n, kNameWidth, true, unchanged);
  name.assign(buffer.data(), static_cast<std::size_t>(n));
  return !unchanged;
}

// A name already taken by an earlier one gets the first free numeric
// suffix, the name cut so that the whole stays within 32 characters: two
// file names patched alike must not become one model name.
bool makeUnique(std::string &name, std::set<std::string> &taken) {
  // The first holder of a name keeps it unchanged; the insertion is also what reserves it against
  // later ones.
  if (taken.insert(name).second) return false;
  for (int32_t k = 1;; ++k) {
    const std::string suffix = "_" + std::to_string(k);
    // A second COST becomes COST_1, a third COST_2. A name of 32 characters is cut to 30 before _1
    // and to 29 before _10. The candidate is tested against the set as well, since the file may
    // already contain COST_1.
    const std::string candidate = name.substr(0, std::size_t(kNameWidth) - suffix.size()) + suffix;
    if (taken.insert(candidate).second) {
      name = candidate;
      return true;
    }
  }
}

// Legal, distinct names; the counts of the changed variable and row names
// (the objective counted with the rows). Rows and variables share one name
// space in the modeling language, so a row may not take a variable's name.
void PATCHNAMES(MpsModel &mps, int32_t &varsPatched, int32_t &rowsPatched) {
  // Names are claimed in the order variables, objective, rows, so on a clash the variable keeps
  // its name and the row gets the suffix.
  varsPatched = rowsPatched = 0;
  std::set<std::string> taken;
  for (std::string &name : mps.varNames) {
    const bool patched = legalMpsName(name);
    // makeUnique has to stand first: with the operands swapped, a patched name would short-circuit
    // the test and never be entered in the set. A name changed both ways counts once.
    if (makeUnique(name, taken) || patched) ++varsPatched;
  }
  std::set<std::string> &rows = taken;
  bool patched = legalMpsName(mps.objectiveName);
  if (makeUnique(mps.objectiveName, rows) || patched) ++rowsPatched;
  for (std::string &name : mps.rowNames) {
    patched = legalMpsName(name);
    if (makeUnique(name, rows) || patched) ++rowsPatched;
  }
}

// Cuts the library's joined name text apart. ends[k] is the offset one past name k, where name k +
// 1 begins: ends 3, 7 give characters 0-2 and 3-6. An end before its start yields an empty name.
std::vector<std::string> unpackNames(const std::vector<char> &text, const std::vector<int32_t> &ends,
                                     int32_t count) {
  std::vector<std::string> names;
  int32_t from = 0;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t to = ends[std::size_t(k)];
    names.emplace_back(text.data() + from, static_cast<std::size_t>(std::max(0, to - from)));
    from = to;
  }
  return names;
}

// Column-wise to row-wise, the columns of each row in increasing order.
void STRANSPOSE(MpsModel &mps) {
  // Counts go one slot up, so that the running sum turns them into start positions: rows with 2
  // and 1 entries give 0, 2, 1 and then 0, 2, 3. Row indices are used unchecked here, so the range
  // test in writeModelText must come first.
  mps.rowStart.assign(std::size_t(mps.m) + 1, 0);
  for (int32_t j = 0; j < mps.n; ++j)
    for (int32_t k = mps.colStart[std::size_t(j)]; k < mps.colStart[std::size_t(j)] + mps.colLength[std::size_t(j)]; ++k)
      ++mps.rowStart[std::size_t(mps.rowIndex[std::size_t(k)]) + 1];
  for (int32_t r = 0; r < mps.m; ++r) mps.rowStart[std::size_t(r) + 1] += mps.rowStart[std::size_t(r)];
  // A moving write position per row; rowStart itself has to stay intact for WRITEAROW. Columns are
  // visited in ascending order, which is what leaves each row sorted.
  std::vector<int32_t> fill(mps.rowStart.begin(), mps.rowStart.end() - 1);
  mps.rowColumn.assign(std::size_t(std::max(mps.nnz, 1)), 0);
  mps.rowValue.assign(std::size_t(std::max(mps.nnz, 1)), 0.0);
  for (int32_t j = 0; j < mps.n; ++j)
    for (int32_t k = mps.colStart[std::size_t(j)]; k < mps.colStart[std::size_t(j)] + mps.colLength[std::size_t(j)]; ++k) {
      const int32_t slot = fill[std::size_t(mps.rowIndex[std::size_t(k)])]++;
      mps.rowColumn[std::size_t(slot)] = j;
      mps.rowValue[std::size_t(slot)] = mps.values[std::size_t(k)];
    }
}

void LOADVNAME(TextWriter &w, const std::string &name) { w.fragment(" " + name); }

// A signed term: the sign, the magnitude unless it is 1, then the names.
void writeTerm(TextWriter &w, double c, bool first, const std::string &name, const std::string *second) {
  // For example -2.5 on X gives " - 2.5 * X". A leading positive term gets no sign, and a second
  // name makes the term a product of two variables.
  w.fragment(" ");
  if (c > 0 && !first) w.fragment("+ ");
  else if (c < 0) w.fragment("- ");
  if (std::fabs(c) != 1.0) {
    w.fragment(PRTNUM(std::fabs(c)));
    w.fragment(" *");
  }
  LOADVNAME(w, name);
  if (second != nullptr) {
    w.fragment(" *");
    LOADVNAME(w, *second);
  }
}

// Row 1 is the objective, row r + 2 library row r. False on a library failure.
bool WRITEAROW(TlvContext &t, TextWriter &w, const MpsModel &mps, int32_t row) {
  // The objective is taken from the dense costs, so it can be written before STRANSPOSE has run;
  // the other rows need rowStart, rowColumn and rowValue filled.
  const bool objective = row == 1;
  std::vector<int32_t> cols;
  std::vector<double> coefs;
  if (objective) {
    for (int32_t j = 0; j < mps.n; ++j)
      if (mps.costs[std::size_t(j)] != 0.0) {
        cols.push_back(j);
        coefs.push_back(mps.costs[std::size_t(j)]);
      }
  } else {
    const int32_t r = row - 2;
    for (int32_t k = mps.rowStart[std::size_t(r)]; k < mps.rowStart[std::size_t(r) + 1]; ++k)
      if (mps.rowValue[std::size_t(k)] != 0.0) {
        cols.push_back(mps.rowColumn[std::size_t(k)]);
        coefs.push_back(mps.rowValue[std::size_t(k)]);
      }
  }
  int32_t qcount = 0;
  std::vector<int32_t> qa, qb;
  std::vector<double> qc;
  // Purely linear models skip the library call. For the objective, row - 2 passes -1 as the row
  // number.
  if (mps.qnnz > 0) {
    qa.assign(std::size_t(mps.qnnz), 0);
    qb.assign(std::size_t(mps.qnnz), 0);
    qc.assign(std::size_t(mps.qnnz), 0.0);
    if (APIGETQCDATAI(t.libModel, row - 2, &qcount, qa.data(), qb.data(), qc.data()) != 0) return false;
  }
  // A row with neither linear nor quadratic terms produces no statement.
  if (cols.empty() && qcount == 0) return true;
  w.fragment(" [");
  LOADVNAME(w, objective ? mps.objectiveName : mps.rowNames[std::size_t(row - 2)]);
  w.fragment("]");
  if (objective) w.fragment(mps.sense == 1 ? " MIN =" : " MAX =");
  bool first = true;
  for (std::size_t k = 0; k < cols.size(); ++k) {
    writeTerm(w, coefs[k], first, mps.varNames[std::size_t(cols[k])], nullptr);
    first = false;
  }
  for (int32_t k = qcount - 1; k >= 0; --k) {
    const int32_t a = qa[std::size_t(k)], b = qb[std::size_t(k)];
    // A diagonal entry is halved and an off-diagonal one taken whole: 6 on (X, X) is written 3 * X
    // * X, and 6 on (X, Y) is written 6 * X * Y.
    const double c = a == b ? qc[std::size_t(k)] / 2.0 : qc[std::size_t(k)];
    writeTerm(w, c, first, mps.varNames[std::size_t(a)], &mps.varNames[std::size_t(b)]);
    first = false;
  }
  const double value = objective ? mps.constant : mps.rhs[std::size_t(row - 2)];
  if (!objective) {
    const char type = mps.rowTypes[std::size_t(row - 2)];
    if (type == 'L') w.fragment(" <=");
    else if (type == 'G') w.fragment(" >=");
    else if (type == 'E') w.fragment(" =");
  }
  // A constraint needs its right-hand side even when it is 0, while a zero objective constant is
  // left out. The sign is a separate fragment, so -4 becomes "- 4"; a plus is written only for the
  // objective, where the constant follows other terms.
  if (!objective || value != 0.0) {
    w.fragment(" ");
    if (value < 0) w.fragment("- ");
    else if (objective) w.fragment("+ ");
    w.fragment(PRTNUM(std::fabs(value)));
  }
  w.fragment(";");
  w.endStatement();
  return true;
}

// Declares general integers with @GIN and binaries with @BIN; other types need no declaration. The
// declarations run on along shared lines until the limit, and without any of them no line is
// added.
void WRTINTR(TextWriter &w, const MpsModel &mps) {
  for (int32_t j = 0; j < mps.n; ++j) {
    const char type = mps.varTypes[std::size_t(j)];
    if (type != 'I' && type != 'B') continue;
    w.fragment(type == 'I' ? " @GIN(" : " @BIN(");
    LOADVNAME(w, mps.varNames[std::size_t(j)]);
    w.fragment(");");
  }
  w.endStatement();
}

// Writes bounds where they differ from the default range of zero to infinity. It uses
// mps.varNames, the same names the rows were written with, so the declarations refer to the same
// variables.
void WRTBNDS(TextWriter &w, const MpsModel &mps) {
  for (int32_t j = 0; j < mps.n; ++j) {
    double l = mps.lower[std::size_t(j)], u = mps.upper[std::size_t(j)];
    if (l == 0.0 && u >= kLibraryInfinity) continue;
    // One finite side is enough for @BND; the infinite side is then written as plus or minus 1e30.
    // So a range from minus infinity to 5 has -1e30 as its lower value. With both sides infinite,
    // @FREE is used.
    if (u < kLibraryInfinity || l > -kLibraryInfinity) {
      l = std::clamp(l, -kLibraryInfinity, kLibraryInfinity);
      u = std::clamp(u, -kLibraryInfinity, kLibraryInfinity);
      w.fragment(" @BND( ");
      w.fragment((l < 0 ? "-" : "") + PRTNUM(std::fabs(l)));
      w.fragment(",");
      LOADVNAME(w, mps.varNames[std::size_t(j)]);
      w.fragment(", ");
      w.fragment((u < 0 ? "-" : "") + PRTNUM(std::fabs(u)));
      w.fragment(");");
    } else {
      w.fragment(" @FREE(");
      LOADVNAME(w, mps.varNames[std::size_t(j)]);
      w.fragment(");");
    }
  }
  w.endStatement();
}

// The title statement, broken between words; a ";" becomes "-".
void writeTitle(TextWriter &w, std::string title) {
  // A semicolon inside the title would end the TITLE statement early and leave the rest to be read
  // as model text.
  std::replace(title.begin(), title.end(), ';', '-');
  // At least 1, because the loop below removes room characters per pass and would not end with 0.
  const std::size_t room = std::size_t(std::max(1, w.t.opt.LINLEN - 12));
  w.fragment(" TITLE");
  std::size_t pos = 0;
  while (pos < title.size()) {
    // The search starts one past pos since, after the first word, pos is on the blank that ended
    // it; starting at pos would find that blank again and make no progress.
    std::size_t next = title.find(' ', pos + 1);  // GETNEXTBREAK
    if (next == std::string::npos) next = title.size();
    std::string word = " " + title.substr(pos, next - pos);
    while (word.size() > room) {
      // Asking for room characters flushes any nonempty line, so each piece of an overlong word
      // starts a line of its own. The remainder goes through fragment like an ordinary word.
      w.PRTBUF(static_cast<int32_t>(room));
      w.line += word.substr(0, room);
      word.erase(0, room);
    }
    w.fragment(word);
    pos = next;
  }
  w.fragment(";");
  w.endStatement();
}

// The model text: the library model read back and written as statements.
int32_t writeModelText(TlvContext &t, TextWriter &w, int32_t &varsPatched, int32_t &rowsPatched) {
  MpsModel mps;
  int32_t varNameLength = 0, rowNameLength = 0, nlnnz = 0, nlobj = 0;
  if (APIGETDIMENSIONS(t.libModel, &mps.n, &mps.m, &mps.nnz, &mps.qnnz, &nlnnz, &nlobj, &varNameLength,
                       &rowNameLength) != 0)
    return kNoData;
  std::vector<char> title(kNameBuffer, 0), objective(kNameBuffer, 0), rhsName(kNameBuffer, 0),
      rangeName(kNameBuffer, 0), boundName(kNameBuffer, 0);
  // Sized for the reported name characters plus one more per name and one at the end; a negative
  // length is treated as 0.
  std::vector<char> rowText(std::size_t(std::max(rowNameLength, 0)) + std::size_t(mps.m) + 1);
  std::vector<char> varText(std::size_t(std::max(varNameLength, 0)) + std::size_t(mps.n) + 1);
  std::vector<int32_t> rowEnds(std::size_t(mps.m) + 1), varEnds(std::size_t(mps.n) + 1);
  if (APIGETNAMES(t.libModel, title.data(), objective.data(), rhsName.data(), rangeName.data(),
                  boundName.data(), rowEnds.data(), rowText.data(), varEnds.data(), varText.data()) != 0)
    return kNoData;
  mps.title = title.data();
  // Generated names are legal and distinct by construction (C and digits, R and digits, ROBJ), so
  // PATCHNAMES is skipped and both patch counts stay 0.
  if (t.opt.RCMPSN == 1) {
    mps.varNames = USENDX(mps.n, "C");
    mps.rowNames = USENDX(mps.m, "R");
    mps.objectiveName = "ROBJ";
  } else {
    mps.varNames = unpackNames(varText, varEnds, mps.n);
    mps.rowNames = unpackNames(rowText, rowEnds, mps.m);
    mps.objectiveName = objective.data();
    PATCHNAMES(mps, varsPatched, rowsPatched);
  }
  // Arrays get at least one element, so the library receives a usable pointer even for a model
  // without variables, rows or nonzeros.
  mps.costs.assign(std::size_t(std::max(mps.n, 1)), 0.0);
  mps.lower = mps.upper = mps.costs;
  mps.rhs.assign(std::size_t(std::max(mps.m, 1)), 0.0);
  mps.rowTypes.assign(std::size_t(std::max(mps.m, 1)), 'E');
  mps.colStart.assign(std::size_t(mps.n) + 1, 0);
  mps.colLength.assign(std::size_t(std::max(mps.n, 1)), 0);
  mps.values.assign(std::size_t(std::max(mps.nnz, 1)), 0.0);
  mps.rowIndex.assign(std::size_t(std::max(mps.nnz, 1)), 0);
  if (APIGETLPDATA(t.libModel, &mps.sense, &mps.constant, mps.costs.data(), mps.rhs.data(), mps.rowTypes.data(),
                   mps.colStart.data(), mps.colLength.data(), mps.values.data(), mps.rowIndex.data(),
                   mps.lower.data(), mps.upper.data()) != 0)
    return kNoData;
  mps.varTypes.assign(std::size_t(std::max(mps.n, 1)) + 1, 'C');
  if (APIGETVARTYPE(t.libModel, mps.varTypes.data()) != 0) return kNoData;
  // Every index is tested before STRANSPOSE uses it as a subscript; one entry out of range gives
  // up the whole import with kNoData.
  for (int32_t j = 0; j < mps.n; ++j)
    for (int32_t k = mps.colStart[std::size_t(j)]; k < mps.colStart[std::size_t(j)] + mps.colLength[std::size_t(j)]; ++k)
      if (k < 0 || k >= mps.nnz || mps.rowIndex[std::size_t(k)] < 0 || mps.rowIndex[std::size_t(k)] >= mps.m)
        return kNoData;

  if (!mps.title.empty()) writeTitle(w, mps.title);
  if (!WRITEAROW(t, w, mps, 1)) return kNoData;
  STRANSPOSE(mps);
  // Row numbers here are shifted by the objective: with m = 3 constraints, r runs from 2 to 4 and
  // stands for library rows 0 to 2.
  for (int32_t r = 2; r <= mps.m + 1; ++r) {
    if (!WRITEAROW(t, w, mps, r)) return kNoData;
    hostServices().WINDOZ();
  }
  WRTINTR(w, mps);
  WRTBNDS(w, mps);
  return kImportDone;
}

}  // namespace

// Reads the file into the library model, turns that into statements and only then replaces the
// model text, so a failed conversion does not reach replaceModelText. Failures are reported here;
// the status tells the caller which one occurred.
int32_t LOADMPS(TlvContext &t, const char *fileName, int32_t format) {
  const std::string name(fileName);
  SETPANE0LOCK(0, 0);
  int32_t status = kImportDone;
  if (CLEARMODEL(t) != 0) {
    ERRMSH(t, 180);
    return kNoModel;
  }
  // The library model no longer holds the last generation: the next
  // request must generate again, even when the import fails.
  rlsblk(t.blocks, t.genTextBlock);
  t.genTextLength = 0;
  PASSPARAMSTOAPI(t);
  PASSAPISETPARAMS(t);
  const int32_t code = APIREADMPSFILE(t.libModel, name.c_str(), format);
  SETPANE0UNLOCK(0, 0);
  // Needed although DORMPS has tested the file: it can exist and still not open.
  if (code == kCannotOpen || code == kCannotOpenToo) {
    setTextArg(t.messageText, name);
    ERRMSH(t, 7);
    return kNoFile;
  }
  if (code != 0) {
    int32_t line = 0;
    std::vector<char> text(kNameBuffer, 0);
    APIGETFILEERROR(t.libModel, &line, text.data());
    t.errNum2 = code;
    t.errNum1 = line;
    setTextArg(t.errorText, text.data());
    ERRMSH(t, 182);
    return kFileError;
  }
  QVBPOST(t, " Generating Telvar equivalent ...", 1);
  int32_t varsPatched = 0, rowsPatched = 0;
  // Building the text of a large model can exhaust memory. Catching that here turns it into
  // kNoMemory and lets control reach QVBREMV below, which ends the display begun by QVBPOST.
  try {
    TextWriter w{t, {}, {}};
    status = writeModelText(t, w, varsPatched, rowsPatched);
    if (status == kImportDone) {
      t.solverStatus = 12;
      t.hiddenModel = 0;
      if (!replaceModelText(t, w.lines)) status = kNoMemory;
    }
  } catch (const std::bad_alloc &) {
    status = kNoMemory;
  }
  if (status == kNoData) ERRMSH(t, 181);
  // Reported after the new text is in place, and only if some name differs from the file, since
  // the user will not find the file's own spelling in the model.
  if (status == kImportDone && (varsPatched > 0 || rowsPatched > 0)) {
    t.errNum1 = varsPatched;
    t.errNum2 = rowsPatched;
    ERRMSH(t, 179);
  }
  if (status == kNoMemory) ERRMSH(t, 0);
  QVBREMV();
  return status;
}

// Takes the file name from the rest of the command line, or asks for it once. The name is empty
// when the answer is blank too, which DORMPS treats as a cancelled command.
void GETCOMFIL(TlvContext &t, std::string &name) {
  name.clear();
  NXBLNK(t, true);
  auto rest = [&] {
    int32_t p = t.readPos;
    while (p <= t.lineLength && (t.inputLine[p - 1] == ' ' || t.inputLine[p - 1] == '\t')) ++p;
    if (p > t.lineLength) return false;
    // Positions are 1-based and found in inputLine, but the characters come from inputLineOrig,
    // which keeps them as typed. Blanks within the name survive; those around it are dropped.
    name.assign(t.inputLineOrig + p - 1, static_cast<std::size_t>(t.lineLength - p + 1));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    return true;
  };
  if (rest()) return;
  t.lineLength = 0;
  GETRSP(t, "File name?", 5);
  t.readPos = 1;
  rest();
}

void DORMPS(TlvContext &t, int32_t format) {
  std::string name;
  GETCOMFIL(t, name);
  // The name took up everything to the end of the line, so nothing is left on it for further
  // reading.
  t.lineLength = 0;
  if (name.empty()) return;
  struct stat info {};
  // Tested before LOADMPS because that clears the current model before it reads; a mistyped name
  // therefore costs the user nothing but the message.
  if (stat(name.c_str(), &info) != 0) {
    setTextArg(t.messageText, name);
    ERRMSH(t, 7);
    return;
  }
  LOADMPS(t, name.c_str(), format);
}

}  // namespace telvar
