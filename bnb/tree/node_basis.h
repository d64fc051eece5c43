// Stored simplex bases of the search's nodes, in numbered slots with
// reference counts. Two forms, chosen once from the model's size: a compact
// form of fixed-size bit records (2 bits per column, 1 bit per row) and a
// list form that keeps, per slot, a list of column and row indices in one
// growing pool of 32-bit words, compacted when released space piles up.
#pragma once

#include <cstdint>

struct QuorvModel;

struct BasisStore {
  // Compact form.
  uint8_t* data;        // capacity x stride bytes
  int32_t capacity;
  int32_t used;
  int32_t* free_slots;  // stack of released slots
  int32_t* slot_rows;   // rows of the stored basis per slot
  int32_t free_count;
  int32_t stride;       // 1 + ceil(ncols / 4) + ceil(row_cap / 8)
  int32_t row_cap;      // rows now plus rows that may still come
  // List form.
  int32_t* words;       // the word pool
  int32_t* spans;       // per slot: start and reserved length
  int32_t* free_list;   // released slots (s keeps its words, ~s has none); second half scratch
  int32_t* refcount;    // reference count per slot (both forms)
  int32_t list_free_count;
  int32_t slot_cap;
  int32_t word_cap;
  int32_t free_words;
  int32_t slots_used;
  int32_t words_used;
  int32_t compact;      // 1 compact, 0 list
  int32_t list_mode;    // 2: every list keeps nonbasic entries only
  int32_t ncols;
};

// Chooses the form and allocates room for `slots` bases; 0 or 2001.
int node_basis_store_init(BasisStore* store, int32_t slots, int32_t ncols, int32_t rows,
                          int32_t extra_rows);
void node_basis_store_free(BasisStore* store);
// A slot for a basis of num_ints words (list form), or -1. grow: 0 none;
// compact: 1 doubles, larger adds that many; list: nonzero lets the pool double.
int32_t node_basis_alloc_slot(BasisStore* store, int32_t num_ints, int32_t grow);
// Gives a slot back: compact returns the new free count, list the words of
// its list.
int32_t node_basis_free_slot(BasisStore* store, int32_t slot);
// Packs a basis into the slot (reference count 0). Compact: 1 when the
// basic entries do not come to row_cap, else 0. List: 0, or 2015 when the
// basis does not agree with num_ints (the text goes to the model's log).
int node_basis_store(BasisStore* store, int32_t slot, const int32_t* colstat,
                     const int32_t* rowstat, int32_t nrows, int32_t ncols, int32_t num_ints,
                     int32_t type, QuorvModel* log_model = nullptr);
// Unpacks the slot for a model with n_cons rows; *out_nrows = the stored row
// count. 1 when the basis is usable (compact: the basic count is n_cons).
int node_basis_load(BasisStore* store, int32_t slot, int32_t* colstat, int32_t* rowstat,
                    int32_t n_cons, int32_t ncols, int32_t* out_nrows, QuorvModel* model);
int32_t node_basis_refcount(const BasisStore* store, int32_t slot);
void node_basis_ref(BasisStore* store, int32_t slot);
void node_basis_unref(BasisStore* store, int32_t slot);
// Sort comparator (qsort form) on the first int of a record, ascending.
int cmp_first_int_asc(const void* a, const void* b);
