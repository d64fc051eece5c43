// The set and data sections of the modeling language (SETS:, DATA:,
// INIT:), which the statement compiler executes while it reads them:
// set declarations with parents, members, attributes and membership
// conditions; data statements that give values, member names, values
// asked for at run time, random samples and link imports; and the output
// statements recorded for the output operations after a solve.
//
// The output-operation stream (ModelStore::outOpWords, one operation ends
// at each entry of outOpEnds; outOpEndCount operations). Texts are one
// character per word ended by a word 0; a name list is a run of texts ended
// by one more word 0. Word 1 is the kind (1 @TEXT, 2 @OLE, 3 @ODBC,
// 5 @POINTER); word 3 marks output statements (-2) and tables (-3):
//   object list: kind, n, n object numbers, n object codes (LinkObjectCode;
//     13 a text literal of an @TEXT list, its number the literal's first
//     byte in textLiteralBlock), then
//       kind 1: file name text (empty: the current output), mode word
//               (the first character of the second text, else 'W');
//       kind 2: workbook text, range names as a name list (one per object,
//               named like the object when not given);
//       kind 3: data source text, table text, column names as a name list;
//       kind 5: pointer text. n = -1 (@STATUS) or -2 (@ITERS): no numbers
//               and codes, the pointer text follows word 2.
//   output statement (@WRITE, @WRITEFOR): kind, column count (kind 3; the
//     other kinds minus the number of texts), -2, statement number s, the
//     target text, then kind 1: mode word; kind 2: range names as a name
//     list; kind 3: table text and the column texts. The statement's code
//     runs from writeCodeStarts[s] to writeCodeStarts[s + 1] - 1 of
//     writeCodeBlock.
//   table (@TABLE): 1, 0, -3, set s, attribute ordinal within s (0: the set
//     itself), form f (1 natural order, one place across; 2 natural order
//     and the across count; 3 d position numbers, one place across; 4 d
//     position numbers and the across count) with its words, file name
//     text, mode word.
// @ODBC texts are recorded as written; one @OLE range for several objects
// would need the spreadsheet link to split it, and ends the compilation.
#ifndef TELVAR_CMPSEC_H
#define TELVAR_CMPSEC_H

#include <cstdint>
#include <string>
#include <vector>

#include "compile/compiler.h"
#include "data/linkargs.h"

namespace telvar {

class SectionCompiler {
 public:
  explicit SectionCompiler(TlvContext &t);
  ~SectionCompiler();
  SectionCompiler(const SectionCompiler &) = delete;
  SectionCompiler &operator=(const SectionCompiler &) = delete;

  // Inside a SETS, DATA or INIT section: statements begin no rows.
  bool active() const { return sets_ || data_ != 0; }
  // A membership condition is being compiled into the main code block.
  bool inCondition() const { return conditionStart_ > 0; }
  // Components of the set being declared (for & n).
  int32_t conditionDimension() const;
  // An output statement with code (@WRITE, @WRITEFOR) is open.
  bool inOutput() const { return outputCode_; }
  // The action of section state s entered by token tok: 0 or the error
  // number. The action may set the next state; more = false ends the call.
  int32_t act(int32_t s, int32_t tok, const SymResult &sym, int32_t &state, bool &more);
  // Moves the condition's code into the set's condition block.
  int32_t finishCondition();
  // Output statements: the code begins now / ends (moved out, recorded).
  void beginOutputCode();
  int32_t finishOutput();

 private:
  struct Target {
    int32_t kind = 0;    // 1 set, 4 attribute, 5 scalar variable, 0 new name
    int32_t number = 0;  // set, attribute or variable number
    int32_t owner = 0;   // an attribute's set
    char name[kNameLength] = {};
  };
  struct Value {
    int8_t kind = 0;  // 0 number, 1 empty, 2 asked for, 3 name
    double x = 0.0;
    char name[kNameLength] = {};
    int32_t length = 0;
  };

  int32_t refuseKnownName(const SymResult &sym);
  int32_t newSet(const SymResult &sym);
  int32_t addParent(const SymResult &sym);
  int32_t addAttribute(const SymResult &sym);
  int32_t addMember(const SymResult &sym);
  int32_t memberRange(const SymResult &sym);
  int32_t closeMembers();
  int32_t target(const SymResult &sym);
  int32_t resolveTargets();
  int32_t endStatement();
  int32_t dealSetStatement();
  int32_t dealValues();
  int32_t storeValue(int32_t v, const Value &value);
  int32_t qrand();
  int32_t import();
  int32_t linkValues();
  int32_t addText(const char *text, int32_t n);
  std::string text(int32_t k) const;
  int32_t outputObject(int32_t code, const SymResult &sym);
  int32_t finishObjectList();
  std::string objectName(int32_t i) const;
  int32_t tableItem(int32_t tok, const SymResult &sym);
  int32_t finishTable();
  int32_t statusOutput(int32_t tok);
  int32_t appendOperation(const std::vector<int32_t> &words);
  void appendText(std::vector<int32_t> &words, const std::string &s) const;
  void resetStatement();
  int32_t linkError() const;
  int32_t grow(int32_t &handle, int32_t needed);

  TlvContext &t_;
  ModelStore &m_;
  bool sets_ = false;
  int32_t data_ = 0;  // 1 DATA, 2 INIT
  // the set being declared
  int32_t set_ = 0;
  int32_t parents_ = 0;
  int32_t conditionStart_ = 0;
  std::vector<std::string> memberNames_;
  // the data statement
  std::vector<Target> targets_;
  std::vector<Value> values_;
  bool negate_ = false;
  bool separated_ = true;
  bool filled_ = false;
  bool imported_ = false;  // the values came from a link
  int32_t link_ = 0;  // link token of an import or an output target
  LinkTextList texts_;
  int32_t textUsed_ = 0;
  bool lastWasText_ = false;
  int32_t qrandSeed_ = -1;
  // output statements
  int32_t outKind_ = 0;
  bool outputCode_ = false;
  int32_t outStart_ = 0;
  int32_t prefix_ = 0;  // 1 @DUAL, 2 @RANGEU, 3 @RANGED around the next name
  std::vector<int32_t> objNumbers_, objCodes_;
  int32_t tableObject_ = 0, tableSet_ = 0, tableCount_ = -1;
  std::vector<int32_t> tableSets_;
};

}  // namespace telvar

#endif
