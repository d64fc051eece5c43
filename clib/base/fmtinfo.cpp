// Formatted information: QVgetFormattedInfo prints a one-line summary of a
// solve, of the model or of its parameters as two texts, the column labels
// and the values, for a caller's own reports. A layout lists the items with
// their labels and printf formats; the punctuation of the formats separates
// the columns. Fifteen layouts are built in, and a caller may give its own
// in a file.
#include "fmtinfo.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api_guard.h"
#include "info_table.h"
#include "param_table.h"
#include "qverr.h"

namespace {

// Items a layout read from a file may have.
constexpr int kMaxFileItems = 150;
// Lines of a layout file are read in fragments of at most this many characters.
constexpr int kLineChars = 255;
// Buffer that a text item is read into.
constexpr int kTextItemBytes = 268;
// The layout index of the parameter listing.
constexpr int kParamListing = 10;
// Both the size of kLayouts and the upper bound in fmtinfo_builtin_layout come from this index. A
// new layout needs this number raised and its own entry added to kLayouts; an index left without
// an entry would be null there and end in QVERR_PARAM_RANGE.
constexpr int kLastLayout = 14;

// One entry gives both the id and its spelling: #name keeps the identifier as text, and kind_of
// needs that text to choose how the item is read. The texts must fit the fields of FmtInfoItem
// with their terminators, so a format has at most 11 characters and a label at most 31.
#define ITEM(name, label, format) {name, #name, label, format}

// The built-in layouts; each ends with an item without a name.
const FmtInfoItem kLayout0[] = {
    ITEM(QV_IINFO_NUM_CONS, "n_cons", "%8d,"),
    ITEM(QV_IINFO_NUM_VARS, "n_vars", "%8d,"),
    ITEM(QV_IINFO_NUM_NONZ, "nonz", "%8d,"),
    ITEM(QV_DINFO_POBJ, "pobj", "%21.12e,"),
    ITEM(QV_IINFO_SIM_ITER, "sim_iter", "%11d,"),
    ITEM(QV_IINFO_BAR_ITER, "bar_iter", "%11d,"),
    ITEM(QV_IINFO_NLP_ITER, "nlp_iter", "%11d,"),
    ITEM(QV_IINFO_ELAPSED_TIME, "etime", "%11d,"),
    ITEM(QV_IINFO_METHOD, "method", "%5d,"),
    ITEM(QV_IINFO_MODEL_STATUS, "status", "%5d,"),
    ITEM(QV_IINFO_ERR_OPTIM, "nerr", "%5d "),
    {0, "", "", ""},
};

// Layout 0 with the "pinf" column and three NLP call counters added. The widths serve labels and
// values alike: "%8d," prints the value 12 as six blanks, "12" and a comma, and the label "n_cons"
// as two blanks, the name and a comma, so the two texts line up.
const FmtInfoItem kLayout1[] = {
    ITEM(QV_IINFO_NUM_CONS, "n_cons", "%8d,"),
    ITEM(QV_IINFO_NUM_VARS, "n_vars", "%8d,"),
    ITEM(QV_IINFO_NUM_NONZ, "nonz", "%8d,"),
    ITEM(QV_DINFO_POBJ, "pobj", "%21.12e,"),
    ITEM(QV_DINFO_PINFEAS, "pinf", "%21.12e,"),
    ITEM(QV_IINFO_SIM_ITER, "sim_iter", "%11d,"),
    ITEM(QV_IINFO_BAR_ITER, "bar_iter", "%11d,"),
    ITEM(QV_IINFO_NLP_ITER, "nlp_iter", "%11d,"),
    ITEM(QV_IINFO_NLP_CALL_FUN, "ncalfun", "%11d,"),
    ITEM(QV_IINFO_NLP_CALL_DEV, "ncaldev", "%11d,"),
    ITEM(QV_IINFO_NLP_CALL_HES, "ncalhes", "%11d,"),
    ITEM(QV_IINFO_ELAPSED_TIME, "etime", "%11d,"),
    ITEM(QV_IINFO_METHOD, "method", "%5d,"),
    ITEM(QV_IINFO_MODEL_STATUS, "status", "%5d,"),
    ITEM(QV_IINFO_ERR_OPTIM, "nerr", "%5d "),
    {0, "", "", ""},
};

// Global search summary. Most formats have no width, so the columns do not line up; a reader has
// to split both texts at the commas. The last format ends in a blank instead of a comma, so no
// empty column follows it.
const FmtInfoItem kLayout2[] = {
    ITEM(QV_IINFO_GOP_STATUS, "status", "%u,"),
    ITEM(QV_IINFO_GOP_TOT_TIME, "goptime", " %u,"),
    ITEM(QV_IINFO_ERR_OPTIM, "err", " %u,"),
    ITEM(QV_IINFO_GOP_BBITER, "niter", " %u,"),
    ITEM(QV_DINFO_GOP_OBJ, "gopobj", " %10g,"),
    ITEM(QV_DINFO_GOP_BESTBOUND, "bestbnd", " %10g,"),
    ITEM(QV_IINFO_NUM_NLP_VARS, "nl_vars", " %u,"),
    ITEM(QV_IINFO_NUM_NLP_CONS, "nl_cons", " %u,"),
    ITEM(QV_IINFO_NUM_INT, "int_vars", " %u,"),
    ITEM(QV_IINFO_NUM_VARS, "n_vars", " %u,"),
    ITEM(QV_IINFO_NUM_CONS, "n_cons", " %u,"),
    ITEM(QV_IINFO_NUM_NONZ, "Annz", " %u,"),
    ITEM(QV_IINFO_GOP_BOX, "nbox", " %u,"),
    ITEM(QV_IINFO_GOP_MAXDEPTH, "maxdepth", " %u,"),
    ITEM(QV_IINFO_GOP_ACTIVEBOXES, "act_box", " %u,"),
    ITEM(QV_IINFO_GOP_NEWSOL, "it_newsol", " %u,"),
    ITEM(QV_IINFO_GOP_SUBITER, "subiter", " %u "),
    {0, "", "", ""},
};

// Model sizes first, then the MIP results. Layout 4 repeats the part from "MIPstatus" on, so a
// change to those columns probably concerns both tables.
const FmtInfoItem kLayout3[] = {
    ITEM(QV_IINFO_NUM_VARS, "n_vars", " %u,"),
    ITEM(QV_IINFO_NUM_CONS, "n_cons", " %u,"),
    ITEM(QV_IINFO_NUM_NONZ, "nonz", " %u,"),
    ITEM(QV_IINFO_NUM_INT, "int_vars", " %u,"),
    ITEM(QV_IINFO_NUM_RDVARS, "n_vars_red", " %u,"),
    ITEM(QV_IINFO_NUM_RDCONS, "n_cons_red", " %u,"),
    ITEM(QV_IINFO_NUM_RDNONZ, "nonzeros_red", " %u,"),
    ITEM(QV_IINFO_NUM_RDINT, "n_int_red", " %u,"),
    ITEM(QV_IINFO_MIP_STATUS, "MIPstatus", " %u,"),
    ITEM(QV_DINFO_MIP_BESTBOUND, "bestbound", " %.2e,"),
    ITEM(QV_DINFO_MIP_OBJ, "MIPobjval", " %.2e,"),
    ITEM(QV_IINFO_MIP_LPCOUNT, "LP_count", " %u,"),
    ITEM(QV_IINFO_MIP_BRANCHCOUNT, "Branch_count", " %u,"),
    ITEM(QV_IINFO_MIP_SIM_ITER, "sim_iter", " %u,"),
    ITEM(QV_IINFO_MIP_BAR_ITER, "bar_iter", " %u,"),
    ITEM(QV_IINFO_MIP_NLP_ITER, "nlp_iter", " %u,"),
    ITEM(QV_IINFO_MIP_NUM_TOTAL_CUTS, "totcuts", " %u,"),
    ITEM(QV_DINFO_MIP_TOT_TIME, "tottime", " %.2f,"),
    ITEM(QV_DINFO_MIP_OPT_TIME, "opttime", " %.2f,"),
    ITEM(QV_DINFO_MIP_HEU_TIME, "heutime", " %.2f,"),
    ITEM(QV_IINFO_ERR_OPTIM, "nerr", " %u"),
    {0, "", "", ""},
};

// The MIP part of layout 3 without the size columns, and with "PFEAS" and "INTFEAS" placed after
// the objective.
const FmtInfoItem kLayout4[] = {
    ITEM(QV_IINFO_MIP_STATUS, "MIPstatus", " %u,"),
    ITEM(QV_DINFO_MIP_BESTBOUND, "bestbound", " %.2e,"),
    ITEM(QV_DINFO_MIP_OBJ, "MIPobjval", " %.2e,"),
    ITEM(QV_DINFO_MIP_PFEAS, "PFEAS", " %.2e,"),
    ITEM(QV_DINFO_MIP_INTPFEAS, "INTFEAS", " %.2e,"),
    ITEM(QV_IINFO_MIP_LPCOUNT, "LP_count", " %u,"),
    ITEM(QV_IINFO_MIP_BRANCHCOUNT, "Branch_count", " %u,"),
    ITEM(QV_IINFO_MIP_SIM_ITER, "sim_iter", " %u,"),
    ITEM(QV_IINFO_MIP_BAR_ITER, "bar_iter", " %u,"),
    ITEM(QV_IINFO_MIP_NLP_ITER, "nlp_iter", " %u,"),
    ITEM(QV_IINFO_MIP_NUM_TOTAL_CUTS, "totcuts", " %u,"),
    ITEM(QV_DINFO_MIP_TOT_TIME, "tottime", " %.2f,"),
    ITEM(QV_DINFO_MIP_OPT_TIME, "opttime", " %.2f,"),
    ITEM(QV_DINFO_MIP_HEU_TIME, "heutime", " %.2f,"),
    ITEM(QV_IINFO_ERR_OPTIM, "nerr", " %u"),
    {0, "", "", ""},
};

// The head that layouts 5 to 9, 13 and 14 share: model name and version.
#define VERSION_HEAD                                        \
  ITEM(QV_SINFO_MODEL_NAME, "sNAME", " %s ,"),              \
      ITEM(QV_IPARAM_VER_MAJOR, "nMAJ", "%d,"),             \
      ITEM(QV_IPARAM_VER_MINOR, "nMIN", "%d,"),             \
      ITEM(QV_IPARAM_VER_BUILD, "nBLD", "%d,"),             \
      ITEM(QV_IPARAM_VER_REVISION, "nREV", "%d,")

// The version items of the shared head are parameters, not information items: their names contain
// IPARAM, so they are read through QVgetModelIntParameter while the rest of the layout goes
// through QVgetInfo.
const FmtInfoItem kLayout5[] = {
    VERSION_HEAD,
    ITEM(QV_IINFO_MODEL_STATUS, "nSTAT", "%d,"),
    ITEM(QV_IINFO_ERR_OPTIM, "nERR", "%d,"),
    ITEM(QV_IINFO_METHOD, "nMETH", "%d,"),
    ITEM(QV_DINFO_POBJ, "dBEST_OBJ", "%g,"),
    ITEM(QV_DINFO_PINFEAS, "dPFEAS", "%g,"),
    ITEM(QV_DINFO_DINFEAS, "dDFEAS", "%g,"),
    ITEM(QV_IINFO_ELAPSED_TIME, "fTIME_TOT", "%d,"),
    ITEM(QV_IINFO_SIM_ITER, "nSIM_ITER", "%d,"),
    ITEM(QV_IINFO_BAR_ITER, "nBAR_ITER", "%d"),
    {0, "", "", ""},
};

// Layout 5 with the NLP iterations as one more column. "nBAR_ITER" is no longer the last item
// here, so its format has the comma that it lacks in layout 5.
const FmtInfoItem kLayout6[] = {
    VERSION_HEAD,
    ITEM(QV_IINFO_MODEL_STATUS, "nSTAT", "%d,"),
    ITEM(QV_IINFO_ERR_OPTIM, "nERR", "%d,"),
    ITEM(QV_IINFO_METHOD, "nMETH", "%d,"),
    ITEM(QV_DINFO_POBJ, "dBEST_OBJ", "%g,"),
    ITEM(QV_DINFO_PINFEAS, "dPFEAS", "%g,"),
    ITEM(QV_DINFO_DINFEAS, "dDFEAS", "%g,"),
    ITEM(QV_IINFO_ELAPSED_TIME, "fTIME_TOT", "%d,"),
    ITEM(QV_IINFO_SIM_ITER, "nSIM_ITER", "%d,"),
    ITEM(QV_IINFO_BAR_ITER, "nBAR_ITER", "%d,"),
    ITEM(QV_IINFO_NLP_ITER, "nNLP_ITER", "%d"),
    {0, "", "", ""},
};

// The global search counterpart of layouts 5 and 6: status, objective, bound, time and iteration
// counts all come from the GOP items, followed by the counts of subproblems, branches and boxes.
const FmtInfoItem kLayout7[] = {
    VERSION_HEAD,
    ITEM(QV_IINFO_GOP_STATUS, "nSTAT", "%u,"),
    ITEM(QV_IINFO_ERR_OPTIM, "nERR", "%d,"),
    ITEM(QV_DINFO_GOP_OBJ, "dBEST_OBJ", "%g,"),
    ITEM(QV_DINFO_GOP_BESTBOUND, "dBEST_BND", "%g,"),
    ITEM(QV_IINFO_GOP_TOT_TIME, "fTIME_TOT", "%u,"),
    ITEM(QV_IINFO_GOP_SIM_ITER, "nSIM_ITER", "%d,"),
    ITEM(QV_IINFO_GOP_BAR_ITER, "nBAR_ITER", "%d,"),
    ITEM(QV_IINFO_GOP_NLP_ITER, "nNLP_ITER", "%d,"),
    ITEM(QV_IINFO_GOP_LPCOUNT, "nLP_TOT", "%d,"),
    ITEM(QV_IINFO_GOP_NLPCOUNT, "nNLP_TOT", "%d,"),
    ITEM(QV_IINFO_GOP_MIPCOUNT, "nMIP_TOT", "%d,"),
    ITEM(QV_IINFO_GOP_MIPBRANCH, "nBRAN_TOT", "%u,"),
    ITEM(QV_IINFO_GOP_BOX, "nBOX_TOT", "%u,"),
    ITEM(QV_IINFO_GOP_ACTIVEBOXES, "nACT_BOX", "%u,"),
    ITEM(QV_IINFO_GOP_MAXDEPTH, "nDEP_MAX", "%u,"),
    ITEM(QV_IINFO_GOP_BBITER, "nBB_ITER", "%u,"),
    ITEM(QV_IINFO_GOP_SUBITER, "nSUB_ITER", "%u,"),
    ITEM(QV_IINFO_GOP_NEWSOL, "nNEW_SOL", "%u"),
    {0, "", "", ""},
};

// MIP summary without an NLP iteration column; layout 9 is the variant that has one. The times are
// double items here, hence "%g", whereas layouts 5 to 7 read integer times.
const FmtInfoItem kLayout8[] = {
    VERSION_HEAD,
    ITEM(QV_IINFO_MIP_STATUS, "nSTAT", "%d,"),
    ITEM(QV_IINFO_ERR_OPTIM, "nERR", "%d,"),
    ITEM(QV_DINFO_MIP_OBJ, "dBEST_OBJ", "%g,"),
    ITEM(QV_DINFO_MIP_BESTBOUND, "dBEST_BND", "%g,"),
    ITEM(QV_DINFO_MIP_PFEAS, "dPFEAS", "%g,"),
    ITEM(QV_DINFO_MIP_INTPFEAS, "dINT_PFEAS", "%g,"),
    ITEM(QV_DINFO_MIP_TOT_TIME, "fTIME_TOT", "%g,"),
    ITEM(QV_DINFO_MIP_HEU_TIME, "fTIME_HEU", "%g,"),
    ITEM(QV_DINFO_MIP_OPT_TIME, "fTIME_OPT", "%g,"),
    ITEM(QV_IINFO_MIP_SIM_ITER, "nSIM_ITER", "%d,"),
    ITEM(QV_IINFO_MIP_BAR_ITER, "nBAR_ITER", "%d,"),
    ITEM(QV_IINFO_MIP_LPCOUNT, "nLP_TOT", "%u,"),
    ITEM(QV_IINFO_MIP_BRANCHCOUNT, "nBRAN_TOT", "%u,"),
    ITEM(QV_IINFO_MIP_NUM_TOTAL_CUTS, "nCUTS_TOT", "%u"),
    {0, "", "", ""},
};

// The LP count is labelled "nNLP_TOT" here; reports read it so.
const FmtInfoItem kLayout9[] = {
    VERSION_HEAD,
    ITEM(QV_IINFO_MIP_STATUS, "nSTAT", "%d,"),
    ITEM(QV_IINFO_ERR_OPTIM, "nERR", "%d,"),
    ITEM(QV_DINFO_MIP_OBJ, "dBEST_OBJ", "%g,"),
    ITEM(QV_DINFO_MIP_BESTBOUND, "dBEST_BND", "%g,"),
    ITEM(QV_DINFO_MIP_PFEAS, "dPFEAS", "%g,"),
    ITEM(QV_DINFO_MIP_INTPFEAS, "dINT_PFEAS", "%g,"),
    ITEM(QV_DINFO_MIP_TOT_TIME, "fTIME_TOT", "%g,"),
    ITEM(QV_DINFO_MIP_HEU_TIME, "fTIME_HEU", "%g,"),
    ITEM(QV_DINFO_MIP_OPT_TIME, "fTIME_OPT", "%g,"),
    ITEM(QV_IINFO_MIP_SIM_ITER, "nSIM_ITER", "%d,"),
    ITEM(QV_IINFO_MIP_BAR_ITER, "nBAR_ITER", "%d,"),
    ITEM(QV_IINFO_MIP_NLP_ITER, "nNLP_ITER", "%d,"),
    ITEM(QV_IINFO_MIP_LPCOUNT, "nNLP_TOT", "%u,"),
    ITEM(QV_IINFO_MIP_BRANCHCOUNT, "nBRAN_TOT", "%u,"),
    ITEM(QV_IINFO_MIP_NUM_TOTAL_CUTS, "nCUTS_TOT", "%u"),
    {0, "", "", ""},
};

// Describes the model only, so it has neither the version head nor any solve result. Index 12
// points to this same table, and an edit changes both indexes.
const FmtInfoItem kLayout11[] = {
    ITEM(QV_SINFO_MODEL_NAME, "sNAME", " %s ,"),
    ITEM(QV_SINFO_MODEL_SOURCE, "sSOURCE", " %s ,"),
    ITEM(QV_IINFO_NUM_CONS, "nCONS", "%d,"),
    ITEM(QV_IINFO_NUM_NLP_CONS, "nCONS_NL", "%d,"),
    ITEM(QV_IINFO_NUM_VARS, "nVARS", "%d,"),
    ITEM(QV_IINFO_NUM_INT, "nVARS_GI", "%d,"),
    ITEM(QV_IINFO_NUM_BIN, "nVARS_BI", "%d,"),
    ITEM(QV_IINFO_NUM_NLP_VARS, "nVARS_NL", "%d,"),
    ITEM(QV_IINFO_NUM_CONES, "nCONES", "%d,"),
    ITEM(QV_IINFO_NUM_NONZ, "nNNZ_LP", "%d,"),
    ITEM(QV_IINFO_NUM_NLP_NONZ, "nNNZ_NL", "%d,"),
    ITEM(QV_IINFO_NUM_NLPOBJ_NONZ, "nNNZ_NLO", "%d,"),
    ITEM(QV_IINFO_NUM_QC_NONZ, "nNNZ_QC", "%d,"),
    ITEM(QV_IINFO_NUM_CONE_NONZ, "nNNZ_CONE", "%d"),
    {0, "", "", ""},
};

// Summary of an IIS search: rows and bounds are each counted twice, under a SUF and an IIS item,
// followed by the work spent on the search.
const FmtInfoItem kLayout13[] = {
    VERSION_HEAD,
    ITEM(QV_IINFO_ERR_OPTIM, "nERR", "%d,"),
    ITEM(QV_IINFO_IIS_TOT_TIME, "fTIME_TOT", "%d,"),
    ITEM(QV_IINFO_NUM_SUF_ROWS, "nROWS_SUF", "%d,"),
    ITEM(QV_IINFO_NUM_IIS_ROWS, "nROWS_IIS", "%d,"),
    ITEM(QV_IINFO_NUM_SUF_BNDS, "nBNDS_SUF", "%d,"),
    ITEM(QV_IINFO_NUM_IIS_BNDS, "nBNDS_IIS", "%d,"),
    ITEM(QV_IINFO_IIS_SIM_ITER, "nSIM_ITER", "%d,"),
    ITEM(QV_IINFO_IIS_BAR_ITER, "nBAR_ITER", "%d,"),
    ITEM(QV_IINFO_IIS_NLP_ITER, "nNLP_ITER", "%d,"),
    ITEM(QV_IINFO_IIS_LPCOUNT, "nLP_TOT", "%d,"),
    ITEM(QV_IINFO_IIS_MIPCOUNT, "nMIP_TOT", "%d,"),
    ITEM(QV_IINFO_IIS_NLPCOUNT, "nNLP_TOT", "%d"),
    {0, "", "", ""},
};

// The column counterpart of layout 13: it reads the IUS items and counts columns where layout 13
// counts rows and bounds.
const FmtInfoItem kLayout14[] = {
    VERSION_HEAD,
    ITEM(QV_IINFO_ERR_OPTIM, "nERR", "%d,"),
    ITEM(QV_IINFO_IUS_TOT_TIME, "fTIME_TOT", "%d,"),
    ITEM(QV_IINFO_NUM_SUF_COLS, "nCOLS_SUF", "%d,"),
    ITEM(QV_IINFO_NUM_IUS_COLS, "nCOLS_IUS", "%d,"),
    ITEM(QV_IINFO_IUS_SIM_ITER, "nSIM_ITER", "%d,"),
    ITEM(QV_IINFO_IUS_BAR_ITER, "nBAR_ITER", "%d,"),
    ITEM(QV_IINFO_IUS_NLP_ITER, "nNLP_ITER", "%d,"),
    ITEM(QV_IINFO_IUS_LPCOUNT, "nLP_TOT", "%d,"),
    ITEM(QV_IINFO_IUS_MIPCOUNT, "nMIP_TOT", "%d,"),
    ITEM(QV_IINFO_IUS_NLPCOUNT, "nNLP_TOT", "%d"),
    {0, "", "", ""},
};

#undef VERSION_HEAD
#undef ITEM

// Index 10 is the parameter listing and 12 repeats 11.
const FmtInfoItem* const kLayouts[kLastLayout + 1] = {
    kLayout0, kLayout1, kLayout2, kLayout3,  kLayout4,  kLayout5,  kLayout6, kLayout7,
    kLayout8, kLayout9, nullptr,  kLayout11, kLayout11, kLayout13, kLayout14};

// How an item is read, by the words of its name.
enum class Kind { None, Double, Int, Text, DoubleParam, IntParam };

// The words are looked for anywhere in the name, and the first match wins: "QV_IINFO_NUM_CONS"
// gives Int, "QV_IPARAM_VER_MAJOR" gives IntParam. The result fixes the type of the variable that
// the getter writes to, so a new item's name must contain the word that matches its real type.
Kind kind_of(const char* name) {
  if (std::strstr(name, "DINFO") != nullptr) return Kind::Double;
  if (std::strstr(name, "IINFO") != nullptr) return Kind::Int;
  if (std::strstr(name, "SINFO") != nullptr) return Kind::Text;
  if (std::strstr(name, "DPARAM") != nullptr) return Kind::DoubleParam;
  if (std::strstr(name, "IPARAM") != nullptr) return Kind::IntParam;
  return Kind::None;
}

// "0" counts as a flag only because callers skip flags before digits: in "%08d" the zero is taken
// here and the 8 is then read as the width.
bool is_flag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The one conversion letter of a printf format with flags, width and
// precision only ("%%" is plain text), or 0 when the format has none, more
// than one, or one of another form.
char sole_conversion(const char* format) {
  // Traced on "%21.12e,": the digits 21, the point and the digits 12 are skipped and "e" is kept.
  // "%d %d" gives 0 because of the second conversion. "%ld" gives "l" and "%*d" gives "*";
  // conversion_fits refuses both, so no format that expects another argument or another size
  // reaches printf.
  char found = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (is_flag(*p)) ++p;
    while (is_digit(*p)) ++p;
    if (*p == '.') {
      ++p;
      while (is_digit(*p)) ++p;
    }
    // A format that ends inside a conversion, such as "%5", must return here: the loop's own step
    // would otherwise move past the terminator.
    if (*p == '\0' || found != 0) return 0;
    found = *p;
  }
  return found;
}

// Whether a width or precision of the format alone asks for more than an
// item's piece may hold (such a format is not handed to printf at all).
bool asks_too_wide(const char* format) {
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (is_flag(*p)) ++p;
    // The first pass reads the width, the second the precision if a point follows. "%21.12e,"
    // gives 21, then 12, and leaves the pointer on "e". A missing number counts as 0.
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) {
        if (*p != '.') break;
        ++p;
      }
      long number = 0;
      for (; is_digit(*p); ++p) {
        number = number * 10 + (*p - '0');
        // Testing after each digit also keeps the number small: it never exceeds 2689 before the
        // return, so a long run of digits cannot overflow it.
        if (number > kTextItemBytes) return true;
      }
    }
    if (*p == '\0') break;
  }
  return false;
}

// printf trusts the format about the type of its argument, so the letter has to agree with the
// variable that the kind is read into: int, double or text. Upper-case forms such as "%G" are
// refused, and so is 0, the answer of sole_conversion for an unusable format.
bool conversion_fits(Kind kind, char conv) {
  switch (kind) {
    case Kind::Int:
    case Kind::IntParam:
      return conv == 'd' || conv == 'i' || conv == 'u' || conv == 'x';
    case Kind::Double:
    case Kind::DoubleParam:
      return conv == 'e' || conv == 'f' || conv == 'g';
    case Kind::Text:
      return conv == 's';
    case Kind::None:
      break;
  }
  return false;
}

// The longest piece an item may print, label or value: its text buffer.
constexpr int kMaxPiece = kTextItemBytes;

// The text of a format and its arguments; `tooLong` is set, and nothing is
// printed, when it would be longer than an item's piece may be.
template <typename... A>
std::string formatted(bool* tooLong, const char* format, A... args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  // This call only measures: with size 0 nothing is written and the length without the terminator
  // comes back. The limit is inclusive, so 268 characters pass and 269 do not.
  const int n = std::snprintf(nullptr, 0, format, args...);
  if (n > kMaxPiece) {
    // The flag is only ever set, never cleared, so one variable can collect the outcome of many
    // calls.
    if (tooLong != nullptr) *tooLong = true;
    return std::string();
  }
  if (n <= 0) return std::string();
  // The second call also writes a terminator, which needs the extra byte; the resize below drops
  // it again, so that the string's size is the printed length.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
#pragma GCC diagnostic pop
  text.resize(static_cast<size_t>(n));
  return text;
}

// The target must already hold a terminated string, which is why both printers empty the texts
// first. It must also have room for the fragment and its terminator: no capacity is passed in, so
// the caller's buffers have to be large enough for the whole line. A null target is skipped.
void append(char* text, const std::string& fragment) {
  if (text != nullptr) std::memcpy(text + std::strlen(text), fragment.c_str(), fragment.size() + 1);
}

// Copies a token into a field of `cap` bytes, cut to fit.
void copy_field(char* field, size_t cap, const char* token, size_t len) {
  // The token need not be terminated, as it may point into the middle of a line. `cap` must be at
  // least 1, since one byte is kept for the terminator.
  const size_t n = len < cap - 1 ? len : cap - 1;
  std::memcpy(field, token, n);
  field[n] = '\0';
}

// Reads a caller's layout: one item per line, label, format and item name.
int read_layout_file(const char* fileName, std::vector<FmtInfoItem>* items) {
  std::FILE* f = std::fopen(fileName, "r");
  if (f == nullptr) return QVERR_FILE_OPEN;
  char line[kLineChars + 1];
  static const char kDelims[] = " \t,;\r\n";
  // The limit counts every line read, including those that give an empty item. Reading stops at
  // 150, and the closing item added after the loop may then be the 151st.
  while (static_cast<int>(items->size()) < kMaxFileItems &&
         std::fgets(line, sizeof line, f) != nullptr) {
    // Zeroed, so a line with fewer than three tokens is stored with an empty name. That ends the
    // layout when it is printed: items after a blank line are read but not shown. The id stays 0
    // and is looked up by name in fmtinfo_print_layout.
    FmtInfoItem item{};
    const char* tokens[3] = {nullptr, nullptr, nullptr};
    size_t lens[3] = {0, 0, 0};
    int count = 0;
    for (const char* p = line; *p != '\0';) {
      // Commas, semicolons and blanks separate tokens, so a format from a file cannot contain
      // them: "%8d," arrives as "%8d".
      p += std::strspn(p, kDelims);
      if (*p == '\0') break;
      const size_t len = std::strcspn(p, kDelims);
      // A fourth token refuses the whole file, even when it stands after a line that would have
      // ended the layout.
      if (count == 3) {
        std::fclose(f);
        return QVERR_INTERNAL;
      }
      tokens[count] = p;
      lens[count] = len;
      ++count;
      p += len;
    }
    if (count == 3) {
      copy_field(item.label, sizeof item.label, tokens[0], lens[0]);
      copy_field(item.format, sizeof item.format, tokens[1], lens[1]);
      copy_field(item.itemName, sizeof item.itemName, tokens[2], lens[2]);
    }
    items->push_back(item);
  }
  std::fclose(f);
  // The printer walks a bare pointer until it meets an empty name, so this item must be present
  // even when the file gave none.
  items->push_back(FmtInfoItem{});
  return QVERR_OK;
}

// Walks the parameter table in its order and writes each listed parameter's name and value as a
// pair. It writes as it goes, unlike fmtinfo_print_layout, which collects its pieces first.
int print_listing(QuorvModel* model, char* labels, char* values) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  if (labels != nullptr) labels[0] = '\0';
  if (values != nullptr) values[0] = '\0';
  int status = QVERR_OK;
  for (int32_t k = 0; k < param_table_count(); ++k) {
    const ParamTableEntry& e = param_table[k];
    if (!param_is_listed(e.id)) continue;
    std::string value;
    if (e.type == PARAM_TYPE_INT) {
      int v = 0;
      status = QVgetModelIntParameter(model, e.id, &v);
      // A parameter that cannot be read is left out of both texts, so names and values stay
      // paired. The status is overwritten by the next read, and the function returns that of the
      // last one.
      if (status != QVERR_OK) continue;
      value = formatted(nullptr, "%d, ", v);
    } else {
      double v = 0.0;
      status = QVgetModelDouParameter(model, e.id, &v);
      if (status != QVERR_OK) continue;
      char buf[64];
      // Gives the same digits as "%g" would in the C locale, but whatever locale is set: the
      // decimal sign stays a point, so commas occur in the values only as separators. No
      // terminator is written; r.ptr marks the end.
      const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
      value.assign(buf, r.ptr);
      value += ", ";
    }
    append(values, value);
    append(labels, std::string(e.name) + ", ");
  }
  // Each entry was written with ", " behind it, so cutting at the last comma turns "1, 2, " into
  // "1, 2". With no entry there is no comma and the text stays empty.
  for (char* text : {labels, values}) {
    if (text == nullptr) continue;
    char* comma = std::strrchr(text, ',');
    if (comma != nullptr) *comma = '\0';
  }
  return status;
}

}  // namespace

int fmtinfo_print_layout(QuorvModel* model, const FmtInfoItem* layout, char* labels,
                         char* values) {
  if (model == nullptr || layout == nullptr) return QVERR_NULL_POINTER;
  if (labels != nullptr) labels[0] = '\0';
  if (values != nullptr) values[0] = '\0';
  int status = QVERR_OK;
  bool badFormat = false;
  // Every piece is made before any is written: a width or precision that
  // would print more than a piece may hold refuses the whole line.
  bool tooLong = false;
  // The two lists grow together, one value and one label per item read, which keeps the columns of
  // the two texts matched.
  std::vector<std::string> valuePieces, labelPieces;
  for (const FmtInfoItem* it = layout; it->itemName[0] != '\0'; ++it) {
    char name[INFO_NAME_LEN + 1];
    copy_field(name, sizeof name, it->itemName, strnlen(it->itemName, sizeof it->itemName));
    int32_t id = it->itemId;
    const int k = info_table_find_name(name);
    // A name found in the table overrides the id of the layout; otherwise the item's own id
    // stands.
    if (k >= 0) id = INFO_NAME_TABLE[k].id;
    const Kind kind = kind_of(name);
    // An item whose name has none of the known words is passed over without a column and without
    // an error.
    if (kind == Kind::None) continue;

    // A format goes to printf with the value and, its first lower-case
    // letter turned into "s", with the label: both must hold exactly the one
    // conversion that fits what they print.
    char format[sizeof it->format + 1];
    copy_field(format, sizeof format, it->format, strnlen(it->format, sizeof it->format));
    std::string labelFormat(format);
    // Width and precision carry over to the label: "%21.12e," becomes "%21.12s,", which pads the
    // label to 21 places and prints at most 12 of its characters. A lower-case letter ahead of the
    // conversion is changed in its place: "x%d" becomes "s%d", whose conversion is still "d", and
    // the test below refuses it.
    for (char& c : labelFormat) {
      if (c >= 'a' && c <= 'z') {
        c = 's';
        break;
      }
    }
    if (!conversion_fits(kind, sole_conversion(format)) ||
        sole_conversion(labelFormat.c_str()) != 's') {
      // Only this item is dropped. The others are still printed, and the error code is returned at
      // the end.
      badFormat = true;
      continue;
    }
    if (asks_too_wide(format)) {
      tooLong = true;
      continue;
    }

    std::string value;
    switch (kind) {
      case Kind::Double: {
        double v = 0.0;
        status = QVgetInfo(model, id, &v);
        if (status == QVERR_OK) value = formatted(&tooLong, format, v);
        break;
      }
      case Kind::Int: {
        int v = 0;
        status = QVgetInfo(model, id, &v);
        if (status == QVERR_OK) value = formatted(&tooLong, format, v);
        break;
      }
      case Kind::Text: {
        // Zeroed and then closed by hand at its last byte, so the text handed to "%s" ends inside
        // the buffer however much the read filled.
        char text[kTextItemBytes] = {};
        status = QVgetInfo(model, id, text);
        text[kTextItemBytes - 1] = '\0';
        if (status == QVERR_OK) value = formatted(&tooLong, format, static_cast<const char*>(text));
        break;
      }
      case Kind::DoubleParam: {
        double v = 0.0;
        status = QVgetModelDouParameter(model, id, &v);
        if (status == QVERR_OK) value = formatted(&tooLong, format, v);
        break;
      }
      case Kind::IntParam: {
        int v = 0;
        status = QVgetModelIntParameter(model, id, &v);
        if (status == QVERR_OK) value = formatted(&tooLong, format, v);
        break;
      }
      case Kind::None:
        break;
    }
    // A failed read drops the label as well as the value. The loop goes on, and a later successful
    // read replaces this status.
    if (status != QVERR_OK) continue;
    char label[sizeof it->label + 1];
    copy_field(label, sizeof label, it->label, strnlen(it->label, sizeof it->label));
    valuePieces.push_back(value);
    labelPieces.push_back(formatted(&tooLong, labelFormat.c_str(), static_cast<const char*>(label)));
  }
  // Comes before the first append, so both texts are still empty on this return. It also takes in
  // a label that came out too long, and a format such as "%268d,", which passes asks_too_wide but
  // prints 269 characters.
  if (tooLong) return QVERR_INPUT;
  for (const std::string& piece : valuePieces) append(values, piece);
  for (const std::string& piece : labelPieces) append(labels, piece);
  // A refused format outranks the status of the last read, although the accepted items have been
  // written by now.
  return badFormat ? QVERR_INPUT : status;
}

// Null means either an index out of range or the parameter listing, which has no table; a caller
// that wants the listing must test for it first.
const FmtInfoItem* fmtinfo_builtin_layout(int index) {
  if (index < 0 || index > kLastLayout) return nullptr;
  return kLayouts[index];
}

extern "C" QV_API int QVgetFormattedInfo(QuorvModel* pModel, const char* pszFname,
                                         char* pachLabels, char* pachValues, int nLayout) {
  return api_guarded([&]() -> int {
    if (pModel == nullptr) return QVERR_NULL_POINTER;
    // A file name takes precedence: nLayout is then not looked at, not even for its range.
    if (pszFname != nullptr) {
      std::vector<FmtInfoItem> items;
      const int rc = read_layout_file(pszFname, &items);
      if (rc != QVERR_OK) return rc;
      return fmtinfo_print_layout(pModel, items.data(), pachLabels, pachValues);
    }
    // Must precede the lookup, which returns null for this index and would turn the listing into
    // QVERR_PARAM_RANGE.
    if (nLayout == kParamListing) return print_listing(pModel, pachLabels, pachValues);
    const FmtInfoItem* layout = fmtinfo_builtin_layout(nLayout);
    if (layout == nullptr) return QVERR_PARAM_RANGE;
    return fmtinfo_print_layout(pModel, layout, pachLabels, pachValues);
  });
}
