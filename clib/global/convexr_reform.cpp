// The reformulation that the relaxation runs once on a working model before
// it atomizes it: rows are marked by what the rewriter and the product
// classifier find, product rows are added from the source model, rows that
// the rewriter would change get a rewritten duplicate (the original stays,
// so both forms are relaxed), and the rows are brought into the rewriter's
// normal form.
#include <vector>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "convexr_relax.h"
#include "clib/nlp/instr_data.h"
#include "linearz_build.h"
#include "linearz_expand.h"
#include "linearz_product_rows.h"
#include "linearz_reform.h"
#include "linearz_rewrite.h"
#include "clib/base/nlp_params.h"
#include "quorv.h"

namespace {

// The option bit of QV_IPARAM_NLP_CR_ALG_REFORM that asks for this step.
constexpr int32_t kReformulate = 32;
// Row flag bit of a polynomial in integer variables.
constexpr int32_t kFlagIntegerPoly = 0x10;

// Classifies row `row` of `b` and moves its flag bits: 16 for a polynomial
// in integer variables, else 8 when a product meets a sum, else 8 cleared.
int mark_row(QuorvModel* model, CodeBuffer* b, int32_t row, const LinearzWords& words,
             WorkStack* stack) {
  int32_t r = 0;
  const int rc =
      linearz_classify_row_products(row, 0, words, b, &model->instr->variables, stack, &r);
  if (rc != QVERR_OK) return rc;
  int32_t& flags = b->aux[CODEBUF_ROW_FLAGS][row];
  if ((r & LINEARZ_CLASS_INTEGER_POLY) != 0)
    flags += kFlagIntegerPoly;
  else if (r != 0)
    flags += LINEARZ_ROW_PRODUCT_SUM;
  else if ((flags & LINEARZ_ROW_PRODUCT_SUM) != 0)
    flags -= LINEARZ_ROW_PRODUCT_SUM;
  return QVERR_OK;
}

bool has_flags(const CodeBuffer* b) { return b->aux[CODEBUF_ROW_FLAGS] != nullptr; }

}  // namespace

int convexr_reformulate(QuorvModel* model, WorkStack* stack) {
  const int32_t options = model->NLPPam->NLP_CR_ALG_REFORM;
  if (model->reformState != 0 || options <= 0 || (options & kReformulate) == 0) return QVERR_OK;
  InstructionData* d = model->instr;
  int rc = linearz_reform_rows(model, nullptr);
  if (rc != QVERR_OK) return rc;
  CodeBuffer* obj = &d->objective;
  if (has_flags(obj)) {
    const LinearzWords words(obj->words, obj->words + obj->wordCount);
    for (int32_t i = 0; i < obj->rowCount; ++i) {
      if (obj->nonlinear[i] == 0) continue;
      rc = mark_row(model, obj, i, words, stack);
      if (rc != QVERR_OK) return rc;
    }
  }
  rc = linearz_add_product_rows(model);
  if (rc != QVERR_OK) return rc;
  CodeBuffer* cons = &d->constraints;
  const int32_t n = cons->rowCount;
  bool appended = false;
  if (has_flags(cons)) {
    const LinearzWords words(cons->words, cons->words + cons->wordCount);
    LinearzRewriteWork work;
    std::vector<int32_t> copy;
    for (int32_t j = 0; j < n; ++j) {
      rc = mark_row(model, cons, j, words, stack);
      if (rc != QVERR_OK) return rc;
      const int32_t flags = cons->aux[CODEBUF_ROW_FLAGS][j];
      if (cons->nonlinear[j] == 0 || (flags & (kFlagIntegerPoly | LINEARZ_ROW_PRODUCT)) != 0 ||
          (flags & (LINEARZ_ROW_WOULD_CHANGE | LINEARZ_ROW_PRODUCT_SUM)) == 0)
        continue;
      // The duplicate: an empty row of j's kind that the load-time rewriting
      // fills with j's list.
      copy.assign(words.begin() + cons->start[j], words.begin() + cons->end[j]);
      rc = linearz_end_row(cons, cons->kind[j]);
      if (rc != QVERR_OK) return rc;
      const int32_t k = cons->rowCount - 1;
      cons->nonlinear[k] = 1;
      cons->aux[CODEBUF_ROW_FLAGS][k] = flags + LINEARZ_ROW_DUPLICATE;
      cons->aux[CODEBUF_ROW_WORK][k] = j + 2;
      rc = linearz_rewrite_row_list(model, k, 1, copy.data(), 0,
                                    static_cast<int32_t>(copy.size()), &work);
      if (rc != QVERR_OK) return rc;
      cons->length[k] = cons->end[k] - cons->start[k];
      cons->start[cons->rowCount] = cons->wordCount;
      appended = true;
    }
  }
  model->reformState = appended ? -n : 1;
  return QVReformModel(model);
}
