// Structure analysis after the first root solve: row classes and their counts
// in the MIP record, column classes, big-M columns, the set rows (GUB rows)
// that carry set pseudo-costs and the set row each packed binary belongs to.
// The objective grid stays off: the search works without a least objective
// step until the knapsack-row heuristic and the priority groups exist.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bnb/cuts/cutpool_row_lists.h"
#include "bnb/search/bandb_state.h"
#include "bnb/data/bb_format.h"
#include "bnb/data/bblpdata_terms.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"

namespace {

// Index of a row class in the record's nine counts, -1 for a class that is
// only printed or not counted.
int32_t record_slot(int32_t cls) {
  switch (cls) {
    case RC_GUB:
    case RC_GUB_REV: return 0;
    case RC_GLB:
    case RC_GLB_REV: return 1;
    case RC_PLANTLOC:
    case RC_PLANTLOC_REV: return 2;
    case RC_DISAGG:
    case RC_DISAGG_EXACT:
    case RC_DISAGG_LOOSE: return 3;
    case RC_SWITCH: return 4;
    case RC_IKNAP: return 5;
    case RC_KNAP:
    case RC_KNAP_ONE: return 6;
    case RC_NLP: return 7;
    case RC_CONT:
    case RC_CONT_EQUAL: return 8;
    default: return -1;
  }
}

struct ClassCounts {
  int32_t record[9] = {};
  int32_t gknap = 0;
  int32_t ginvar = 0;
  int32_t mixed = 0;
};

ClassCounts count_classes(const BnbState* s) {
  ClassCounts c;
  for (int32_t i = 0; i < s->lp.nrows; ++i) {
    const int32_t cls = s->lp.row_type[i];
    const int32_t k = record_slot(cls);
    if (k >= 0) ++c.record[k];
    if (cls == RC_GKNAP) ++c.gknap;
    if (cls == RC_GINVAR) ++c.ginvar;
    if (cls == RC_MIXED_BIN || cls == RC_MIXED) ++c.mixed;
  }
  return c;
}

bool is_gub(int32_t cls) { return cls == RC_GUB || cls == RC_GUB_REV; }
bool is_plant(int32_t cls) { return cls == RC_PLANTLOC || cls == RC_PLANTLOC_REV; }

// Set slots of the GUB rows and the set pseudo-cost arrays; 0 or 2001.
int number_set_rows(BnbState* s) {
  const int32_t n = s->lp.ncols, m = s->lp.nrows;
  s->set_count = 0;
  int32_t plants = 0;
  for (int32_t i = 0; i < m; ++i) {
    const int32_t cls = s->lp.row_type[i];
    if (is_gub(cls)) {
      ++s->set_count;
      if (s->set_map != nullptr) s->set_map[n + i] = s->set_count;
    } else if (is_plant(cls)) {
      ++plants;
    }
  }
  if (s->set_count > 0) {
    // One block: up and down pseudo-costs, then the flag bytes.
    const size_t g = static_cast<size_t>(s->set_count);
    void* block = std::calloc(2 * g * sizeof(float) + g + 1, 1);
    if (block == nullptr) return QVERR_NO_MEMORY;
    s->set_pc_up = static_cast<float*>(block);
    s->set_pc_down = s->set_pc_up + g;
    s->set_pc_flags = reinterpret_cast<uint8_t*>(s->set_pc_down + g);
  }
  if ((s->set_count == 0 && plants == 0) || s->set_map == nullptr) return 0;

  // Each packed integer column belongs to its longest GUB row, else to its
  // heaviest plant-location row (small coefficients weigh double).
  const LMatrix* cm = s->lp.col_matrix;
  const LMatrix* rm = s->lp.row_matrix;
  if (cm == nullptr || rm == nullptr) return 0;
  for (int32_t k = 0; k < s->ip.nint; ++k) {
    const int32_t j = s->ip.int_list[k];
    if (!(s->lp.col_flags[j] & BB_COL_IN_PACKING)) continue;
    int32_t best_gub = -1, best_gub_len = -1, best_plant = -1, best_plant_w = -1;
    for (int32_t p = cm->start[j]; p < cm->start[j + 1]; ++p) {
      const int32_t i = cm->index[p];
      const int32_t cls = s->lp.row_type[i];
      const int32_t len = rm->start[i + 1] - rm->start[i];
      if (is_gub(cls)) {
        if (len > best_gub_len) {
          best_gub_len = len;
          best_gub = i;
        }
      } else if (is_plant(cls)) {
        const int32_t w = std::fabs(cm->value[p]) <= 1.5 ? 2 * len : len;
        if (w > best_plant_w) {
          best_plant_w = w;
          best_plant = i;
        }
      }
    }
    s->set_map[j] = best_gub >= 0 ? best_gub + 1 : (best_plant >= 0 ? best_plant + 1 : 0);
  }
  return 0;
}

}  // namespace

void bandb_print_constraint_stats(QuorvModel* model, const BnbState* state) {
  if (model->logDispatch == nullptr || state->print_level < 3) return;
  const ClassCounts c = count_classes(state);
  const int32_t* r = c.record;
  auto u = [](int32_t v) { return static_cast<unsigned>(v); };
  bb_log_text(model, "\nConstraints stat:");
  bb_log_format(model, "\n Num constraints           :%u\n --------------------------:---",
                u(state->lp.nrows));
  bb_log_format(model, "\n GUB constraints           :%u", u(r[0]));
  bb_log_format(model, "\n GLB constraints           :%u", u(r[1]));
  bb_log_format(model, "\n PLANTLOC constraints      :%u", u(r[2]));
  bb_log_format(model, "\n IKNAP constraints         :%u", u(r[5]));
  bb_log_format(model, "\n KNAP constraints          :%u", u(r[6]));
  bb_log_format(model, "\n DISAGG constraints        :%u", u(r[3]));
  bb_log_format(model, "\n SB  constraints           :%u", u(r[4]));
  bb_log_format(model, "\n GKNAP constraints         :%u", u(c.gknap));
  bb_log_format(model, "\n GINVAR constraints        :%u", u(c.ginvar));
  bb_log_format(model, "\n MIXED  constraints        :%u", u(c.mixed));
  bb_log_format(model, "\n CONT constraints          :%u", u(r[8]));
  bb_log_format(model, "\n NLP constraints           :%u\n", u(r[7]));
  if (state->semicont.count != 0) {
    bb_log_text(model, "\nVariables stat:");
    bb_log_format(model, "\n Semicont vars             :%u\n", u(state->semicont.count));
  }
}

int bandb_classify_constraints(BnbState* state) {
  QuorvModel* model = state->model;
  BbLpData& lp = state->lp;
  if (state->ip.nint > 0) {
    // Activities and row classes.
    const int rc = bandb_classify_root_rows(state);
    if (rc != 0) return rc;

    MipSolution* rec = model->mipsol;
    if (rec != nullptr && state->inner_depth == 0) {
      const ClassCounts c = count_classes(state);
      std::memcpy(rec->rowClassCounts, c.record, sizeof(c.record));
      if (state->user_model != nullptr && state->user_model->mipsol != nullptr)
        std::memcpy(state->user_model->mipsol->rowClassCounts, c.record, sizeof(c.record));
    }

    // The column classes read the column copy, which the search does not
    // keep: it lives for this analysis only.
    const bool had_cols = lp.col_matrix != nullptr;
    if (!had_cols && bblpdata_ensure_col_matrix(&lp) != 1) return QVERR_NO_MEMORY;
    int result = 0;
    if (bblpdata_classify_columns(model, &lp, lp.col_class, lp.row_type, state->ip.col_to_int,
                                  nullptr, state->col_lower, state->col_upper, 0, model->rhs,
                                  nullptr) != 0)
      result = QVERR_INTERNAL;
    if (result == 0) {
      if (rec != nullptr && state->inner_depth == 0) bandb_print_constraint_stats(model, state);
      bblpdata_mark_bigm_columns(&lp, &state->ip, std::max(state->bigm_for_int_tol, 10000.0),
                                 state->col_lower, state->col_upper, model->rhs,
                                 state->work_i32);
      result = number_set_rows(state);
    }
    if (!had_cols) {
      bblpdata_drop_matrix(&lp.col_matrix);
      lp.has_col_matrix = 0;
    }
    if (result != 0) return result;
  }
  if (state->use_cutoff_obj > 0)
    state->cutoff = std::min(state->cutoff, state->cutoff_obj * lp.sense_mult);
  return cutpool_build_row_class_lists(&state->row_lists, &lp, model->rhs);
}
