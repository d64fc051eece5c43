// convexr_build_submodel.
#include "convexr_submodel.h"

#include <cstring>
#include <string>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "clib/global/gopbbman_init.h"
#include "clib/base/spx_params.h"
#include "linearz_int.h"
#include "clib/base/nlp_params.h"
#include "clib/nlp/instr_data.h"
#include "quorv.h"

namespace {

// Callbacks and their user data, copied whole.
void copy_links(QuorvModel* to, const QuorvModel* from) {
  to->callback = from->callback;
  to->progressHook = from->progressHook;
  to->callbackData = from->callbackData;
  to->fdeFunc = from->fdeFunc;
  to->fdeData = from->fdeData;
  to->gradFunc = from->gradFunc;
  to->gradFullPartialFunc = from->gradFullPartialFunc;
  to->gradData = from->gradData;
  to->funcalcFunc = from->funcalcFunc;
  to->funcalcData = from->funcalcData;
  to->hessFunc = from->hessFunc;
  to->hessData = from->hessData;
  to->usercalcFunc = from->usercalcFunc;
  to->usercalcData = from->usercalcData;
  to->logFunc = from->logFunc;
  to->logData = from->logData;
  to->mipCallback = from->mipCallback;
  to->mipCallbackData = from->mipCallbackData;
}

// Only the first objective row is looked at: 'G' there gives -1, and any other letter or an empty
// objective gives 1. build uses this one value for every objective row.
int objective_sense(const CodeBuffer* obj) {
  return obj->rowCount > 0 && obj->kind[0] == 'G' ? -1 : 1;
}

// Fills an already created model in a fixed order: links and parameters, then the overrides that
// depend on mode, then the load, which has to find those settings in place. On an error it returns
// at once and leaves the partly filled copy to the caller.
int build(QuorvModel* copy, QuorvModel* source, int32_t mode) {
  const InstructionData* d = source->instr;
  copy->reformState = source->reformState;
  copy->relaxRowStart = source->relaxRowStart;
  copy->relaxRowEnd = source->relaxRowEnd;
  copy->relaxOpen = source->relaxOpen;
  copy_links(copy, source);
  copy->objPrintMul = source->objPrintMul;
  copy->gopRoot = source->gopRoot;
  copy->nestDepth = source->nestDepth + 1;
  // A copy of a copy keeps pointing at the first model of the chain, while nestDepth grows by one
  // per level.
  copy->originModel = source->originModel != nullptr ? source->originModel : source;
  // The contents of the blocks are copied, not the pointers, so the overrides further down change
  // the copy's parameters and leave the source's as they were. Those overrides have to follow
  // these lines or they would be overwritten.
  std::memcpy(copy->LPPam, source->LPPam, sizeof(LpParamBlock));
  std::memcpy(copy->MIPPam, source->MIPPam, sizeof(MipParamBlock));
  std::memcpy(copy->NLPPam, source->NLPPam, sizeof(NlpParamBlock));
  std::memcpy(copy->GOPPam, source->GOPPam, sizeof(GopParamBlock));
  copy->MIPPam->nlpConvex = 0;

  const VariableTable& v = d->variables;
  const CodeBuffer& obj = d->objective;
  const CodeBuffer& cons = d->constraints;
  const int sense = objective_sense(&obj);
  const int32_t numbers = d->numbers.count;
  const double* values = numbers > 0 ? d->numbers.values : nullptr;
  std::vector<double> start(v.start, v.start + v.count);
  // A binary column that the source's box fixes at 0 or at 1 is loaded as
  // an integer one with the same bounds: the loader takes a binary column
  // only with bounds that hold both values.
  std::string types(v.types != nullptr ? v.types : "", v.types != nullptr ? v.count : 0);
  // Bounds [0, 1] keep 'B'; [1, 1] (lower above 0) and [0, 0] (upper below 1) become 'I'. Without
  // a type table the string is empty and the loop does nothing.
  for (int32_t j = 0; j < static_cast<int32_t>(types.size()); ++j)
    if (types[j] == 'B' && (v.lower[j] > 0.0 || v.upper[j] < 1.0)) types[j] = 'I';
  // Points into the local string, which must stay unchanged until the load returns; null tells the
  // loader that the source has no type table.
  const char* typeLetters = v.types != nullptr ? types.c_str() : nullptr;

  // The copy's lists address the source's strings by the same operands:
  // their values go along (the texts are not needed to evaluate them).
  if (d->strings.count > 0 && d->strings.values != nullptr) {
    const int rc = loadnlp_set_string_values(copy, d->strings.count, d->strings.values);
    if (rc != QVERR_OK) return rc;
  }
  if (mode == -8) {
    // The open row starts where the last closed row's successor would. With start[rowCount] = 5
    // and wordCount = 12, dWords is 7: words 0 and 1 form the objective and words 2 to 6 the row,
    // counted from cons.words + from. Fewer than 3 words would leave the row empty.
    const int32_t from = cons.start[cons.rowCount];
    const int32_t dWords = cons.wordCount - from;
    if (dWords < 3) return QVERR_INPUT;
    copy->NLPPam->NLP_CONVEXRELAX = 0;
    copy->instructLoadType = 1;
    const int objBeg[] = {0}, objLen[] = {2}, conBeg[] = {2}, conLen[] = {dWords - 2};
    const int senses[] = {sense};
    return QVloadNLPCode(copy, 1, 1, v.count, numbers, senses, "E", typeLetters, cons.words + from,
                         dWords, v.map, values, start.data(), objBeg, objLen, conBeg, conLen,
                         v.lower, v.upper);
  }
  // Modes -6 and -7 keep the source's quadratic recognition (the direct
  // pre-solve of quadratic models sets it on the source for the build);
  // every other copy is loaded without it.
  if (mode == -7) {
    copy->objMoveRow = source->objMoveRow;
    copy->objMoveVar = source->objMoveVar;
    copy->objMoveCoef = source->objMoveCoef;
  } else if (mode != -6) {
    copy->NLPPam->NLP_QUADCHK = 0;
  }
  // This must come after the test above: turned into 0 any earlier, mode -6 would take the branch
  // that clears NLP_QUADCHK.
  if (mode == -6) mode = 0;
  copy->NLPPam->NLP_CONVEXRELAX = mode;
  copy->instructLoadType = 1;
  std::vector<int> code, objBeg, objLen, conBeg, conLen;
  std::vector<int> senses(static_cast<size_t>(obj.rowCount), sense);
  // Packs the closed rows into one array, objectives first, and records each row's new offset.
  // Rows at [4, 7) and [9, 11) land at 0 with length 3 and at 3 with length 2. Words outside a
  // row's start and end, such as an open row, are left behind.
  for (const CodeBuffer* b : {&obj, &cons}) {
    for (int32_t r = 0; r < b->rowCount; ++r) {
      (b == &obj ? objBeg : conBeg).push_back(static_cast<int>(code.size()));
      (b == &obj ? objLen : conLen).push_back(b->end[r] - b->start[r]);
      code.insert(code.end(), b->words + b->start[r], b->words + b->end[r]);
    }
  }
  const std::string kinds(cons.kind, cons.kind + cons.rowCount);
  // Names the immediate source, unlike originModel, and is set before the load so that it is there
  // while the load runs.
  copy->sourceModel = source;
  int rc = QVloadNLPCode(copy, cons.rowCount, obj.rowCount, v.count, numbers, senses.data(),
                         kinds.c_str(), typeLetters, code.data(), static_cast<int>(code.size()),
                         v.map, values, start.data(), objBeg.data(), objLen.data(),
                         conBeg.data(), conLen.data(), v.lower, v.upper);
  if (rc != QVERR_OK) return rc;
  // Integer columns that need not stay integer become continuous.
  if (v.integerCount > 0 && copy->instr != nullptr) {
    const VariableTable& cv = copy->instr->variables;
    // Both counts limit the loop because the two type tables are read at the same index, and the
    // loaded copy need not have as many columns as the source.
    for (int32_t j = 0; j < v.count && j < cv.count; ++j) {
      if (cv.types[j] == 'C' || v.types[j] == 'C' || gopbbman_keep_integer_column(copy, j) != 0)
        continue;
      const char c = 'C';
      rc = QVmodifyVariableType(copy, 1, &j, &c);
      if (rc != QVERR_OK) return rc;
    }
  }
  return QVERR_OK;
}

}  // namespace

// Clears *out before the other checks and sets it only after a full build, so a caller that passed
// a valid out never sees a partial model. On success the caller owns the copy.
int convexr_build_submodel(QuorvModel** out, QuorvModel* source, int32_t mode) {
  if (out == nullptr) return QVERR_NULL_POINTER;
  *out = nullptr;
  if (source == nullptr) return QVERR_NULL_POINTER;
  // build reads source->instr without a test of its own and relies on this check.
  if (source->instr == nullptr || source->instrLoaded == 0) return QVERR_NO_INSTRUCTIONS;
  int code = 0;
  QuorvModel* copy = QVcreateModel(source->env, &code);
  if (copy == nullptr) return QVERR_NO_MEMORY;
  const int rc = build(copy, source, mode);
  if (rc != QVERR_OK) {
    QVdeleteModel(&copy);
    return rc;
  }
  *out = copy;
  return QVERR_OK;
}
