// The engine context record: its defaults (INIT), its size for the host, the
// host's field access (LINKTOTELV) and the end of an instance (DELETEQUORV).
#include "shell/tlvcontext.h"
#include "generate/scalarlist.h"

#include <cstring>
#include <new>

#include "shell/engine.h"
#include "shell/telvfd10.h"

namespace telvar {

TlvContext *contextOf(TLVTYPE *record) {
  if (record == nullptr || record->magic != kTlvMagic) return nullptr;
  return record->context;
}

std::FILE *streamFile(const TlvContext &t, int32_t stream) {
  if (stream <= 0 || stream >= static_cast<int32_t>(t.streams.size())) return nullptr;
  return t.streams[stream];
}

int32_t streamAdd(TlvContext &t, std::FILE *file) {
  for (std::size_t k = 1; k < t.streams.size(); ++k) {
    if (t.streams[k] == nullptr) {
      t.streams[k] = file;
      return static_cast<int32_t>(k);
    }
  }
  t.streams.push_back(file);
  return static_cast<int32_t>(t.streams.size() - 1);
}

int32_t streamClose(TlvContext &t, int32_t &stream) {
  if (stream == 0) return -1;
  std::FILE *f = streamFile(t, stream);
  if (f != nullptr) {
    std::fclose(f);
    t.streams[stream] = nullptr;
  }
  stream = 0;
  return 0;
}

void CLRDBS(char *text, int32_t &length, int32_t maximum) {
  std::memset(text, ' ', static_cast<std::size_t>(maximum));
  length = 0;
}

void INITFI(TlvContext &t) {
  t.openFileCapacity = kOpenFileSlots;
  for (int32_t k = 1; k <= kOpenFileSlots; ++k) {
    t.openFileNext[k] = k < kOpenFileSlots ? k + 1 : 0;
    t.openFilePrev[k] = k - 1;
    t.openFilePos[k] = 0;
    t.openFileFlag[k] = 0;
    t.openFileWord[k] = 0;
    t.openFileStream[k] = 0;
    std::memset(t.openFileName[k], 0, sizeof t.openFileName[k]);
  }
  t.openFileFree = 1;
  t.openFileHead = 0;
  t.openFileLast = 0;
  t.readerLineCount = 0;
  t.lexLine = 1;
  t.pendingTotal = 0;
  t.pendingLeft = 0;
}

namespace {

void initContext(TlvContext &t) {
  t.platform = kPlatformCode;
  t.libEnv = nullptr;
  t.reservedMinusOne = -1;
  blkinit(t.blocks);
  t.lineCapacity = kFileLineMax;
  t.ktextCapacity = kKtextMax;
  t.maxTakeDepth = kMaxLevels;
  t.maxDivertDepth = kMaxLevels;
  t.openIndexLimit = 48;
  t.dbTextMax = 127;
  t.startSeconds = CUMTIM();
  t.startDay = QVGTDT();
  t.traceLevel = 0;
  t.batchMode = 0;
  t.screenOutput = 0;
  t.lineLength = 0;
  t.baseInput = 0;
  t.currentInput = 0;
  t.nameUnits = kNameUnits;
  std::memcpy(t.promptMore, "? ", 2);
  std::memcpy(t.promptCommand, ": ", 2);
  std::memcpy(t.prompt, ": ", 2);
  t.commentChar = '!';
  t.tabChar = '\t';
  t.closeBracketChar = ']';
  t.starChar = '*';
  t.nulChar = 0;
  t.crChar = 13;
  t.lfChar = 10;
  t.nulChar2 = 0;
  t.tildeChar = '~';
  t.infinity = kInfinity;
  t.varCount = 0;
  t.solverStatus = 12;
  t.expLimit = 706.893623549172;
  t.scalarVarCount = 0;
  t.takeCount = 0;
  t.variableCount = 0;
  t.modelLines = 0;
  t.divertDepth = 0;
  t.integerVariableCount = 0;
  t.hiddenModel = 0;
  t.setCount = 0;
  t.doubleWords = 2;
  t.rowCount = 0;
  t.statsReportWord = 1;
  t.constraintCount = 0;
  t.nameMode = 11;
  t.userFunction = nullptr;
  CLRDBS(t.dbPassword, t.dbPasswordLen, t.dbTextMax);
  CLRDBS(t.dbUserId, t.dbUserLen, t.dbTextMax);
  DEFPARAM(t);
  t.dbUserId[0] = 0;
  t.dbPassword[0] = 0;
  t.baseInput = 0;
  t.screenOutput = 0;
  std::memcpy(t.prompt, ": ", 2);
  t.currentInput = 0;
  t.currentOutput = 0;
  t.solveDriverWord = 0;
  t.spreadsheetWord = 0;
  t.HostHandle = nullptr;
  RESETSOLVERSTATUS(t);
  t.minusInfinity = -t.infinity;
  t.captureOn = 0;
  t.apisetCount = 0;
  t.captureUsed = 0;
  t.captureCapacity = kCaptureMax;
  t.genStage = 0;
  t.scalarListMarker = -1;
  t.interruptFlag = 0;
  t.commandActive = -1;
  t.solveDriverWord2 = 0;
  t.onceCount = 0;
  t.errorPosValid = 0;
  INITFI(t);
  fillBlanks(t.messageText, kTextArg);
  fillBlanks(t.errorText, kTextArg);
  CLOADUSER(t.userLibrary, t.userFunction);
}

// The model text's length from the line index: entry modelLines + 1 less 1.
int32_t modelTextLength(TlvContext &t) {
  if (t.modelLines <= 0 || t.work == nullptr || t.lineIndexBlock <= 0) return 0;
  IntBlock index(t.work, t.blocks, t.lineIndexBlock);
  if (index.size() < t.modelLines + 1) return 0;
  return index.get(t.modelLines + 1) - 1;
}

template <class F>
void rwInt(int32_t mode, int32_t *value, F &field) {
  if (mode == 1) field = *value;
  else *value = field;
}
template <class F>
void rwReal(int32_t mode, double *value, F &field) {
  if (mode == 1) field = *value;
  else *value = field;
}

// The selectors of LINKTOTELV.
void linkField(TlvContext &t, int32_t mode, int32_t selector, double *rv, int32_t *iv) {
  OptionFields &o = t.opt;
  switch (selector) {
    case 1: rwInt(mode, iv, o.TERSEO); return;
    case 2: rwReal(mode, rv, o.IPTOLR); return;
    case 3: rwInt(mode, iv, o.HURDLESET); return;
    case 4: rwReal(mode, rv, o.HURDLE); return;
    case 5: rwInt(mode, iv, t.modelLines); return;
    case 6: rwInt(mode, iv, t.rowCount); return;
    case 7: rwInt(mode, iv, t.varCount); return;
    case 8: rwInt(mode, iv, t.integerVariableCount); return;
    case 10: *iv = t.blocks.totalWords - t.blocks.freeWords; return;
    case 11: *iv = t.blocks.totalWords; return;
    case 14: rwInt(mode, iv, t.baseInput); return;
    case 15: rwInt(mode, iv, t.currentInput); return;
    case 16: rwInt(mode, iv, o.LINLEN); return;
    case 17: rwReal(mode, rv, o.ILFTOL); return;
    case 18: rwReal(mode, rv, o.FLFTOL); return;
    case 19: rwReal(mode, rv, o.INFTOL); return;
    case 20: rwReal(mode, rv, o.FNFTOL); return;
    case 21:
    case 22: {
      const int32_t h = selector == 21 ? t.lineIndexBlock : t.textBlock;
      if (h >= 1 && h <= kMaxBlocks) rwInt(mode, iv, t.blocks.start(h));
      else if (mode != 1) *iv = 0;
      return;
    }
    case 23: rwReal(mode, rv, o.RELINT); return;
    case 24: rwInt(mode, iv, o.LENPAG); return;
    case 25: rwInt(mode, iv, t.solverStatus); return;
    case 26: rwInt(mode, iv, t.hiddenModel); return;
    case 27: rwInt(mode, iv, t.genCount27); return;
    case 28: rwInt(mode, iv, t.genCount28); return;
    case 29: rwInt(mode, iv, t.traceLevel); return;
    case 30:
      if (mode == 0) *iv = modelTextLength(t);
      return;
    case 31: rwInt(mode, iv, t.scalarVarCount); return;
    case 32: rwInt(mode, iv, t.attrCount); return;
    case 33: rwInt(mode, iv, t.rowNameCount); return;
    case 34: rwInt(mode, iv, o.OROUTE); return;
    case 35: rwInt(mode, iv, o.STAWIN); return;
    case 36: rwInt(mode, iv, o.WNLINE); return;
    case 37: rwInt(mode, iv, o.WNTRIM); return;
    case 38: rwInt(mode, iv, o.ITRLIM); return;
    case 39: rwInt(mode, iv, o.TIMLIM); return;
    case 40: rwInt(mode, iv, t.genCount40); return;
    case 41: rwInt(mode, iv, o.ERRDLG); return;
    case 42: rwInt(mode, iv, t.currentOutput); return;
    case 43: rwInt(mode, iv, t.screenOutput); return;
    case 51: case 52: case 53: case 54: rwInt(mode, iv, t.genWords51to54[selector - 51]); return;
    case 60: rwInt(mode, iv, o.SCLRLM); return;
    case 61: rwInt(mode, iv, t.structWord61); return;
    case 62: rwInt(mode, iv, o.SCLRDL); return;
    case 63: rwInt(mode, iv, o.PRNCLR); return;
    case 64: rwReal(mode, rv, o.CUTOFF); return;
    case 65:
      // Half of an entry of the generator's block; there is none before the
      // generator exists, so the answer is 0.
      if (mode != 1) *iv = 0;
      return;
    case 66: rwInt(mode, iv, o.MXMEMB); return;
    case 67: rwInt(mode, iv, t.variableCount); return;
    case 68: rwInt(mode, iv, t.constraintCount); return;
    case 69: *iv = (t.nonlinearVariableCount > 0 && o.GLOBAL > 0) ? 1 : 0; return;
    case 72: rwInt(mode, iv, t.rowSyntax); return;
    case 73: rwInt(mode, iv, o.LNRISE); return;
    default:
      if (mode == 0) {
        *iv = -1;
        *rv = -1.0;
      }
      return;
  }
}

}  // namespace

int32_t trimmedLength(const char *text, int32_t length) {
  while (length > 0 && text[length - 1] == ' ') --length;
  return length;
}

void fillBlanks(char *text, int32_t length) { std::memset(text, ' ', static_cast<std::size_t>(length)); }

}  // namespace telvar

using namespace telvar;

extern "C" {

TLV_EXPORT int32_t SIZEOFTLVTYPE(void) { return static_cast<int32_t>(sizeof(TLVTYPE)); }

TLV_EXPORT void INIT(TLVTYPE *record) {
  if (record == nullptr) return;
  try {
    // The record is new: whatever its bytes hold is not looked at.
    auto *t = new TlvContext();
    initContext(*t);
    record->context = t;
    record->magic = kTlvMagic;
  } catch (...) {
    record->magic = 0;
    record->context = nullptr;
  }
}

TLV_EXPORT void DELETEQUORV(TLVTYPE *record) {
  TlvContext *t = contextOf(record);
  if (t == nullptr) return;
  try {
    FREESCALARLISTS(*t);
    // The analyzer's variable orders.
    if (t->positionToVar != nullptr) cfreemem(t->positionToVar);
    if (t->varToPosition != nullptr) cfreemem(t->varToPosition);
    if (t->libModel != nullptr) QVdeleteModel(&t->libModel);
    if (t->libEnv != nullptr) QVdeleteEnv(&t->libEnv);
    FREELIBRARY(*t);
    for (std::size_t k = 1; k < t->streams.size(); ++k) {
      if (t->streams[k] != nullptr) std::fclose(t->streams[k]);
    }
  } catch (...) {
  }
  delete t;
  record->context = nullptr;
  record->magic = 0;
}

TLV_EXPORT void LINKTOTELV(int32_t *work, TLVTYPE *record, int32_t *mode, int32_t *selector,
                           double *realValue, int32_t *intValue) {
  TlvContext *t = contextOf(record);
  if (t == nullptr || mode == nullptr || selector == nullptr || realValue == nullptr ||
      intValue == nullptr)
    return;
  int32_t *saved = t->work;
  if (work != nullptr) t->work = work;
  try {
    linkField(*t, *mode, *selector, realValue, intValue);
  } catch (...) {
  }
  t->work = saved;
}

}  // extern "C"
