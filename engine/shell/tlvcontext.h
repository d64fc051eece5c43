// The engine context record: every fragment of engine state of one instance.
// The host holds a fixed-size shell (TLVTYPE) of SIZEOFTLVTYPE bytes; INIT
// makes the context object that the shell owns and DELETEQUORV frees it.
// Arrays that the engine counts from 1 have one unused element in front.
#ifndef TELVAR_TLVCONTEXT_H
#define TELVAR_TLVCONTEXT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "quorv.h"
#include "memory/blkmem.h"
#include "shell/filerepl.h"
#include "shell/options.h"
#include "shell/tlvhost.h"

namespace telvar {

inline constexpr int32_t kLineBuffer = 240;    // command line buffers
inline constexpr int32_t kHostLineMax = 202;   // longest line taken from the host
inline constexpr int32_t kFileLineMax = 200;   // longest line taken from a file
inline constexpr int32_t kMaxLevels = 10;      // TAKE and DIVERT levels
inline constexpr int32_t kOpenFileSlots = 256; // open-file list of the data links
inline constexpr int32_t kCaptureMax = 4096;
inline constexpr int32_t kTextArg = 200;       // messageText, errorText
inline constexpr int32_t kKtextMax = 800;
inline constexpr int32_t kPlatformCode = 13;
inline constexpr double kInfinity = 1e307;

// Block handles, counts and capacities of the current model: INTMEM clears
// them all, RECOVR releases the blocks (the model text stays).
struct ModelStore {
  // names and their hash tables
  int32_t setName, setNameHash, attrNames, attrNameHash, attrBase, memberNames, memberNameHash;
  int32_t scalarVarNames, scalarVarHash, rowNames, rowNameHash, submodelNames, submodelHash;
  int32_t setNameHashSize, attrNameHashSize, memberNameHashSize, scalarVarHashSize,
      rowNameHashSize, submodelHashSize;
  // sets
  int32_t setCompStart, setAttrStart, setMemberStart, setSortIndex, setFirstVar, setMemberCount,
      setParentStart, setAllocated, setCondStart, setCompList, tupleList;
  int32_t setCount, setCapacity, memberCount, tupleCount, attrCount;
  // the sets' direct parents, the code of their membership conditions and
  // the tuple list's capacity
  int32_t setParentList, setCondCode, tupleCapacity, parentCount, parentCapacity, condWords,
      condCapacity;
  // model code
  int32_t modelCode, expressionIndex, outOpWords, outOpEnds, codeCapacity, expressionCount;
  // per-variable and per-row arrays
  int32_t varLink, varState, varType, varValue, varSolution;
  int32_t varCapacity, topVarCount, scalarVarCount;
  int32_t rowArrays[10];
  int32_t rowIndexList, rowCapacity, rowNameCount;
  // values asked for at run time ("?" in data and in starting values)
  int32_t askData, askInit, askDataCount, askInitCount, askIndexOffset;
  // generator and solution
  // The generated model's blocks, released with it (RLSMOD): the matrix
  // copy (entries 0 to 10) and the sensitivity ranges (11 to 14); matrix.h
  // names them.
  int32_t genBlocks[16];
  int32_t nonUniquePairs, nonUniqueCount;
  // compiled model: code words written, index capacity, title, name-list
  // capacities, submodels, row-name dimensions, output-operation stream
  int32_t NUMINS, exprCapacity, titleBlock, titleLen;
  int32_t memberNameCount, memberNameCapacity, scalarVarCapacity, attrCapacity;
  int32_t rowNameCapacity, rowNameDims, rowNameDimCapacity;
  int32_t submodelCount, submodelCapacity, submodelExpr;
  int32_t outOpWordCount, outOpWordCapacity, outOpEndCount, outOpEndCapacity;
  int32_t markedLine, userCallCount, dbSourceBlock, dbSourceLen;
  // Set and data sections: the code of the output statements (statement s
  // runs from entry s to entry s + 1 - 1 of writeCodeStarts), the model's
  // text literals (each followed by a NUL), the capacities of the two ask
  // lists, the component list's count, and the seed that @QRAND( without a
  // seed of its own continues from.
  int32_t writeCodeBlock, writeCodeStarts, writeCodeCount, writeCodeWords, writeCodeCapacity,
      writeStartCapacity;
  int32_t textLiteralBlock, textLiteralUsed, textLiteralCapacity;
  int32_t askDataCapacity, askInitCapacity, compCount, qrandSeed;

  // The analyzer's per-variable blocks, grown with the variables: the pass
  // after which a value is known (kNeverKnown: never), the bounds (the pair
  // 0, -infinity marks a free variable) and the integer marks of @GIN/@BIN.
  int32_t varPassBlock, varLowerBlock, varUpperBlock, varIntegerBlock;
  // Generated rows beyond the per-row family: the variable lists, and the
  // fills and capacities of the two growing blocks; the objective row (0
  // none).
  int32_t rowVarBlock, rowIndexCount, rowIndexCapacity, rowVarCount, rowVarCapacity;
  int32_t objectiveRow;

  // The generated-row records by name. The per-row family rowArrays grows
  // together (GRWROW): for row r, its kind (the ENDROW operand; magnitude 2
  // an objective), its row-name number (0 none), the code position of its
  // BEGROW (after ROWNAME for a named row), the start of its index words in
  // rowIndexBlock and of its variables in rowVarBlock (entry r + 1 ends row
  // r), its variable count when it is an equality, the analyzer's order of
  // the rows and its inverse, and its value at the fixed values.
  int32_t &rowNameBlock() { return rowArrays[0]; }
  int32_t &rowIndexStartBlock() { return rowArrays[1]; }
  int32_t &rowKindBlock() { return rowArrays[2]; }
  int32_t &rowCodeBlock() { return rowArrays[3]; }
  int32_t &rowVarStartBlock() { return rowArrays[4]; }
  int32_t &eqVarCountBlock() { return rowArrays[5]; }
  int32_t &positionToRow() { return rowArrays[6]; }
  int32_t &rowToPosition() { return rowArrays[7]; }
  int32_t &rowValueBlock() { return rowArrays[8]; }
  int32_t &rowIndexBlock() { return rowIndexList; }
  int32_t &nonUniqueBlock() { return nonUniquePairs; }
  // The compiled model as the analyzer reads it: per expression its first
  // code position (entry x + 1 ends expression x; the sign is the
  // analyzer's done mark), the submodels' expression ranges (first, last).
  int32_t &codeBlock() { return modelCode; }
  int32_t &exprCodeStartBlock() { return expressionIndex; }
  int32_t &exprCount() { return expressionCount; }
  int32_t &submodelRangeBlock() { return submodelExpr; }
  int32_t &modelSubmodelCount() { return submodelCount; }
  // Per variable: value and status word (4 or more: the value is known;
  // 6 assigned in a CALC section; 2 released; 1 free).
  int32_t &varValueBlock() { return varValue; }
  int32_t &varStatusBlock() { return varState; }
};

// The pass number of a variable whose value is never known.
inline constexpr int32_t kNeverKnown = 2147483640;

// The items that @WRITE and @WRITEFOR leave for the output operations:
// the text items (each with its NUL, starting on a 4-byte boundary), the
// number items, and per item its kind (0 number, 1 text) and index.
struct WriteRecord {
  int32_t textBlock, textUsed, textCapacity;
  int32_t numberBlock, numberCount, numberCapacity;
  int32_t itemKindBlock, itemIndexBlock, itemCount, itemCapacity;
  int32_t lastWriteCount;
};

// The generated model in the library's instruction code. Arrays are C-heap
// blocks read and written through 1-based positions; a null address marks an
// array that is not held.
struct ScalarInstructionList {
  int32_t numberCapacity = 0, numberCount = 0;
  int32_t wordCapacity = 0, wordCount = 0;
  int32_t objectiveSense = 0;   // 1 minimize, -1 maximize, 0 not yet known
  int32_t numberBase = 0;       // library index of numbers[1], less 0
  int32_t rowCount = 0;         // constraints whose starts and lengths are held
  int32_t varArrayLength = 0;   // elements of the three variable arrays
  void *numbers = nullptr;      // f64
  void *words = nullptr;        // i32
  void *rowStart = nullptr;     // i32 per constraint
  void *rowLength = nullptr;    // i32 per constraint
  void *rowType = nullptr;      // byte per constraint: 'E', 'L', 'G'
  void *varType = nullptr;      // byte per library variable and one more: 'C', 'B', 'I'
  void *varLowerBound = nullptr;
  void *varUpperBound = nullptr;
  void *rowMap = nullptr;       // i32 per generated row: its library row, 0 the objective
  int32_t objectiveStart = 0, objectiveLength = 0;
};

struct TlvContext {
  // 1. Model text and status
  int32_t modelLines = 0;
  int32_t solverStatus = 12;
  int32_t lineIndexBlock = 0;
  int32_t textBlock = 0;
  int32_t textSize = 0;
  ModelStore model{};
  int32_t reservedMinusOne = -1;

  // 2. The block table
  BlockTable blocks{};

  // 3. Command input and output. Streams are numbers of the stream table
  //    below; 0 is the console.
  int32_t traceLevel = 0;
  int32_t lineLength = 0;
  int32_t lineCapacity = kFileLineMax;
  int32_t baseInput = 0;
  int32_t listLineCount = 0;
  // The user ended the listing at a page pause: the console shows nothing
  // more of the command's output.
  bool listingEnded = false;
  int32_t readPos = 0;
  int32_t batchMode = 0;
  int32_t nameUnits = 4;
  int32_t takeCount = 0;
  int32_t maxTakeDepth = kMaxLevels;
  int32_t divertDepth = 0;
  int32_t maxDivertDepth = kMaxLevels;
  int32_t platform = kPlatformCode;
  int32_t currentInput = 0;
  int32_t currentOutput = 0;
  int32_t takeFiles[kMaxLevels + 1] = {};
  int32_t divertSaved[kMaxLevels + 1] = {};
  int32_t screenOutput = 0;

  // 4. Open-file list of the data links
  int32_t openFileHead = 0, openFileFree = 0, openFileLast = 0, openFileCapacity = kOpenFileSlots;
  int32_t openFilePos[kOpenFileSlots + 1] = {};
  int32_t openFileFlag[kOpenFileSlots + 1] = {};
  int32_t openFileNext[kOpenFileSlots + 1] = {};
  int32_t openFilePrev[kOpenFileSlots + 1] = {};
  int32_t openFileWord[kOpenFileSlots + 1] = {};
  char openFileName[kOpenFileSlots + 1][256] = {};
  int32_t openFileStream[kOpenFileSlots + 1] = {};

  // 5. Lexer state
  int32_t ktextCapacity = kKtextMax;
  int32_t BUFFPTR = 0, KLEN = 0, MODPTR = 0;
  int32_t textLine = 0, lexLine = 1;
  int32_t readerLineCount = 0;
  int32_t pendingTotal = 0, pendingLeft = 0;
  char pendingChars[5] = {};
  char quoteChar = 0;
  int32_t badNumberCount = 0;
  int32_t outsideRefCount = 0;
  int32_t openIndexLimit = 48;
  int32_t digitStartAllowed = 0;

  // 6. Options: the vectors (entry k for option k) and the named fields
  int32_t optInt[kOptionCount + 1] = {};
  double optReal[kOptionCount + 1] = {};
  OptionFields opt{};

  // 7. Database link credentials
  int32_t dbUserLen = 0, dbPasswordLen = 0, dbTextMax = 127;

  // 8. Counts of the model
  int32_t constraintCount = 0, variableCount = 0, integerVariableCount = 0,
          nonlinearVariableCount = 0, varCount = 0, rowCount = 0;
  int32_t scalarVarCount = 0, attrCount = 0, rowNameCount = 0, setCount = 0;
  int32_t genCount27 = 0, genCount28 = 0, genCount40 = 0, genWords51to54[4] = {}, structWord61 = 0;
  int32_t genVarNameWidth = 0, genRowNameWidth = 0;
  int32_t statsReportWord = 1;

  // 9. Numeric constants
  int32_t nameMode = 11;
  int32_t doubleWords = 2;
  double expLimit = 706.893623549172;
  double infinity = kInfinity;

  // 10. Library handles
  QuorvEnv *libEnv = nullptr;
  QuorvModel *libModel = nullptr;

  // 11-13
  int32_t hiddenModel = 0;
  int32_t commandActive = -1;
  double startSeconds = 0.0;
  int32_t startDay = 0;

  // 14. User library
  void *userFunction = nullptr;
  void *userLibrary = nullptr;
  int32_t userCallFlag = 0;  // true while @USER waits for the user's answer
  // The value entered for @USER when no user function is loaded; asked for
  // once and kept for the life of the context.
  int32_t userValueSet = 0;
  double userValue = 0.0;

  // 15. The host's handle, passed by address to every host service
  void *HostHandle = nullptr;

  // 16. Error capture and message state
  int32_t captureOn = 0, captureUsed = 0, captureCapacity = kCaptureMax;
  char captureText[kCaptureMax + 1] = {};
  int32_t errorNumber = 0;
  int32_t onceCount = 0;
  int32_t errorPosValid = 0;
  int32_t errNum1 = 0, errNum2 = 0, errNum3 = 0, errNum4 = 0;
  double errReal = 0.0;
  int32_t execLine = 0;

  // 17. Solve side: progress record, APISET store, syntax flag, interrupts
  TlvProgressBlock progress{};
  double progressValues[TLV_PROGRESS_DOUBLES] = {};
  double objectiveValue = 0.0, bestBound = 0.0;
  int32_t apisetCount = 0;
  int32_t apisetBlock = 0;     // the APISET list: 3 doubles per entry (number, type, value)
  int32_t apisetChanged = 0;   // logical: the list changed since the last generation
  int32_t indexSize = 0;       // entries of the model text's line index block
  char hidePassword[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  int32_t scrambleCount = 0;   // scrambled listings written, so two saves never match
  int32_t rowSyntax = 0;
  double minusInfinity = -kInfinity;
  int32_t interruptFlag = 0;
  int32_t solveDriverWord = 0, solveDriverWord2 = 0, genStage = 0, scalarListMarker = -1;
  int32_t spreadsheetWord = 0;
  int32_t solverDepth = 0;
  // Set while SOLVEQUIET's solve runs: its answer stands as it is, even
  // "infeasible or unbounded" again, so the quiet solve never nests.
  bool quietSolve = false;

  // 21. The solver link: the generated model's counts, the solver running,
  //     and the scalar instruction lists.
  int32_t solverKind = 0;          // 1 global, 2 multistart, 3 branch-and-bound, 4 continuous, 5 analysis
  int32_t genModelClass = 0;
  int32_t genIntegerCount = 0;     // integer variables passed to the library
  int32_t genVarCount = 0;         // library variables, with those added by linearization
  int32_t explicitVarCount = 0;    // variables of the model passed to the library
  int32_t fixedVarCount = 0;       // variables fixed by the structural analysis
  int32_t extraVarCount = 0;       // variables the library adds of its own
  int32_t genRowCount = 0;
  int32_t genNonlinearRows = 0, genNonlinearVars = 0;
  int32_t genHasObjective = 0;
  // The status that settled an integer search's "infeasible or unbounded"
  // (0 when none did); it stands for the library's 6 until the next solve.
  int32_t settledMipStatus = 0;
  // The lexer met a name longer than 32 characters (its text is in
  // errorText); the compile error it causes is reported as message 36.
  int32_t longNameSeen = 0;
  // Statistics of the generated model (GENERATE) and the matrix copy's
  // entry count (BUILDMATRIX).
  int32_t genNonzeros = 0, genNonlinearNonzeros = 0, genQuadNonzeros = 0;
  int32_t genRowDigits = 0, genVarDigits = 0, matrixNonzeros = 0;
  // Parameters (values that are data) behind the library variables in the
  // variable order; whether the library must load the instruction lists as
  // they stand (QV_IPARAM_INSTRUCT_LOADTYPE), set by the solve driver.
  int32_t paramCount = 0;
  int32_t forceInstructionLoad = 0;
  ScalarInstructionList scalar{};
  void *positionToVar = nullptr;   // i32 per position: fixed variables, library variables, parameters
  void *varToPosition = nullptr;   // i32 per variable: its position (the inverse)
  // The structural analysis: generated rows so far are rowCount (the
  // generated-row total); CALC-section solves and assignments of the
  // current request; the text of the last @STOP.
  int32_t calcSolveCount = 0, calcAssignCount = 0;
  char stopMessage[200] = {};

  // 18. Line buffers (position k at index k - 1)
  char inputLine[kLineBuffer + 1] = {};
  char inputLineOrig[kLineBuffer + 1] = {};
  char outputOpLine[kLineBuffer + 1] = {};
  char KTEXT[kKtextMax + 1] = {};
  char echoText[kHostLineMax + 1] = {};

  // 19. Message arguments (blank-padded)
  char messageText[kTextArg] = {};
  char errorText[kTextArg] = {};

  // 7 (texts). Database credentials
  char dbUserId[128] = {};
  char dbPassword[128] = {};

  // 20. Character constants
  char promptMore[2] = {'?', ' '};
  char promptCommand[2] = {':', ' '};
  char prompt[2] = {':', ' '};
  char tabChar = '\t', closeBracketChar = ']', starChar = '*', commentChar = '!', nulChar = 0,
       crChar = 13, lfChar = 10, nulChar2 = 0, tildeChar = '~';

  // Model-code interpreter: the write record, error values 2 to 5 (the
  // first is errReal), the generated row the last row search stopped at,
  // and the solution values the interpreters read.
  WriteRecord writeRecord{};
  double errRealMore[4] = {};
  int32_t lastRowFound = 0;
  int32_t iterationCount = 0;
  int32_t primalAvailable = 0, dualAvailable = 0;
  // True (-1) when the solver left no point and the rows' slacks were
  // computed at the values the report shows (0 where none came back).
  int32_t slackAtShownPoint = 0;
  int32_t varReducedCost = 0, rowSlack = 0, rowDual = 0, rowKind = 0;
  char scratchText[240] = {};

  // Compiler: the index names of the open loops (innermost last) with the
  // position of an earlier equal name, the current line of an included
  // file, the CALC and SUBMODEL flags the driver keeps between statements,
  // the request's clock for the time limit, and the data links' handles.
  char indexNames[48][32] = {};
  int32_t indexNameCount = 0;
  int32_t indexEarlier[49] = {};
  char includeLine[kFileLineMax + 1] = {};
  int32_t includeLength = 0, includePos = 0;
  // Whether the piece in includeLine ended its line in the file: a longer
  // line comes in several pieces, which join without a break.
  bool includeLineEnded = true;
  int32_t inCalc = 0, inSubmodel = 0;
  int32_t solveStartTime = 0, lastClock = -1, clockWrap = 0;
  void *xlxHandle = nullptr;
  void *odbcHandle = nullptr;

  // The chain of coefficient slots (LFINIT and its siblings): the first
  // free slot and the number of slots.
  int32_t slotHead = 0, slotTotal = 0;

  // Run state that only this process needs: the work array of the current
  // run, whether the host's script is used up, and the open C streams by
  // stream number (entry 0, the console, is never used).
  int32_t *work = nullptr;
  bool endOfInput = false;
  // Input lines refused as too long (message 3), and whether the model text
  // lost one of them: such a text is not generated until a new one is
  // entered.
  int32_t overlongLines = 0;
  bool modelTextDamaged = false;
  std::vector<std::FILE *> streams = std::vector<std::FILE *>(1, nullptr);

  // The solve side: the copies of the model text kept at the last
  // generation and at the last solve, the critical generation options of the
  // last generation, the CALC-section solves of the current request, and the
  // link texts the output operations report.
  int32_t genTextBlock = 0, genTextLength = 0;
  int32_t solveTextBlock = 0, solveTextLength = 0;
  int32_t criticalIntValues[11] = {};
  double criticalRealValues[11] = {};
  int32_t calcSolveOutputMark = 0;
  int32_t logTime = 0, logLines = 0, logForce = 0;
  char linkMessage[kTextArg] = {};

  // A host with a window of its own (WNDPARAM): its response box answers
  // the engine's prompts.
  int32_t desktopWindow = 0;

  // The file SAVE is writing, which replaces the one named when complete.
  ReplacedFile replacing;
};

// The C stream of a stream number; null for the console or a number that
// names no open stream.
std::FILE *streamFile(const TlvContext &t, int32_t stream);
// Registers an open C stream and returns its number (1 or more).
int32_t streamAdd(TlvContext &t, std::FILE *file);
// Closes the stream of a number and sets the holder to 0; -1 when it is 0.
int32_t streamClose(TlvContext &t, int32_t &stream);

// The LUNGET2 mode of a file that replaces its target only when complete.
inline constexpr int32_t kReplaceFile = 2;
// Opens the file a host has named: mode 1 to read, kReplaceFile to replace
// (a new file beside the target), any other to write.
std::FILE *openHostFile(TlvContext &t, const std::string &name, int32_t mode);
// Closes a kReplaceFile stream; when keep is true and every write went
// through, renames it over its target (true), else removes it (false).
bool finishReplace(TlvContext &t, int32_t &stream, bool keep);

}  // namespace telvar

// The host's fixed-size shell.
struct TLVTYPE {
  uint64_t magic;
  telvar::TlvContext *context;
};

namespace telvar {
inline constexpr uint64_t kTlvMagic = 0x544c565459504531ULL;  // "TLVTYPE1"
// The context object of a shell; null when INIT has not run on it.
TlvContext *contextOf(TLVTYPE *record);
}  // namespace telvar

#endif
