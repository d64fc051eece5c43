// The defining-row search and its index (see the header).
#include "convexr_search.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "clib/base/model.h"
#include "convexr_compare.h"
#include "clib/nlp/instr_data.h"
#include "linearz_build.h"
#include "linearz_compact.h"
#include "quorv.h"

namespace {

// Row flag bit of a rewritten duplicate row: never searched.
constexpr int32_t kFlagRewritten = 2;
// The hash of a row that is not a defining row.
constexpr uint64_t kNoHash = 0;

int32_t row_flags(const CodeBuffer* b, int32_t row) {
  if (row < 0 || b->aux[CODEBUF_ROW_FLAGS] == nullptr || row >= b->rowCount) return 0;
  return b->aux[CODEBUF_ROW_FLAGS][row];
}

// A row ending with EP_PUSH_VAR k, EP_MINUS: its expression is the words
// before those three.
bool defining_shape(const CodeBuffer* c, int32_t r) {
  const int32_t s = c->start[r];
  const int32_t e = c->end[r];
  return e - s >= 3 && c->words[e - 3] == EP_PUSH_VAR && c->words[e - 1] == EP_MINUS;
}

// Row r defines the expression words [from, to).
bool defines(QuorvModel* model, int32_t r, const int32_t* words, int32_t from, int32_t to,
             int32_t skipRow) {
  const InstructionData* d = model->instr;
  const CodeBuffer* c = &d->constraints;
  if (r == skipRow || (row_flags(c, r) & kFlagRewritten) != 0 || !defining_shape(c, r))
    return false;
  return convexr_same_expression(&d->numbers, &d->linConstants, &d->strings, words, c->words,
                                 c->start[r], c->end[r] - 3, from, to) == 1;
}

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xbf58476d1ce4e5b9ULL;
  return h ^ (h >> 29);
}

uint64_t bits(double v) {
  if (v == 0.0) v = 0.0;  // -0 and 0 compare equal
  uint64_t u = 0;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

double string_value(const StringList* s, int32_t index) {
  if (s == nullptr || s->values == nullptr || index < 0 || index >= s->count) return 0.0;
  return s->values[index];
}

// A hash of the expression words [from, to) that agrees for any two
// stretches the comparison calls the same: EP_NO_OP words passed over,
// numbers and strings by value, a push of 2 (0.5) followed by EP_POWER
// taken as EP_SQR (EP_SQRT). Never kNoHash. *tokens counts the canonical
// tokens (a vector's elements each one), which two such stretches share;
// each token spans at most three words besides EP_NO_OP. Beyond
// `maxTokens` tokens the walk stops and kNoHash is returned.
uint64_t expression_hash(const InstructionData* d, const int32_t* w, int32_t from, int32_t to,
                         int32_t maxTokens, int32_t* tokens) {
  const NumberTable* n = &d->numbers;
  const LinearizationConstants* r = &d->linConstants;
  uint64_t h = 0x51ed2701ULL;
  int32_t at = from;
  auto skip = [&](int32_t i) {
    while (i < to && w[i] == EP_NO_OP) ++i;
    return i;
  };
  int32_t count = 0;
  for (at = skip(at); at < to; at = skip(at)) {
    if (++count > maxTokens) return kNoHash;
    const int32_t op = w[at];
    if (op == EP_PUSH_NUM) {
      if (at + 1 >= to) break;
      const double v = linearz_operand_value(n, r, w[at + 1]);
      const int32_t next = skip(at + 2);
      if ((v == 2.0 || v == 0.5) && next < to && w[next] == EP_POWER) {
        h = mix(h, static_cast<uint64_t>(v == 2.0 ? EP_SQR : EP_SQRT));
        at = next + 1;
        continue;
      }
      h = mix(mix(h, static_cast<uint64_t>(op)), bits(v));
      at += 2;
    } else if (op == EP_PUSH_STR) {
      if (at + 1 >= to) break;
      h = mix(mix(h, static_cast<uint64_t>(op)), bits(string_value(&d->strings, w[at + 1])));
      at += 2;
    } else if (linearz_is_vector_push(op)) {
      if (at + 1 >= to) break;
      const int32_t elements = w[at + 1];
      count += std::max(elements, 0);
      if (count > maxTokens) return kNoHash;
      h = mix(mix(h, static_cast<uint64_t>(op)), static_cast<uint64_t>(elements));
      for (int32_t i = 0; i < elements && at + 2 + i < to; ++i) {
        const int32_t x = w[at + 2 + i];
        if (op == EP_VPUSH_NUM)
          h = mix(h, bits(linearz_operand_value(n, r, x)));
        else if (op == EP_VPUSH_STR)
          h = mix(h, bits(string_value(&d->strings, x)));
        else
          h = mix(h, static_cast<uint64_t>(static_cast<uint32_t>(x)));
      }
      at += 2 + std::max(elements, 0);
    } else if (linearz_is_table_op(op)) {
      if (at + 2 >= to) break;
      h = mix(mix(h, static_cast<uint64_t>(op)), static_cast<uint64_t>(static_cast<uint32_t>(w[at + 2])));
      at += 3;
    } else if (linearz_op_has_operand(op)) {
      if (at + 1 >= to) break;
      h = mix(mix(h, static_cast<uint64_t>(op)), static_cast<uint64_t>(static_cast<uint32_t>(w[at + 1])));
      at += 2;
    } else {
      h = mix(h, static_cast<uint64_t>(static_cast<uint32_t>(op)));
      ++at;
    }
  }
  if (tokens != nullptr) *tokens = count;
  return h == kNoHash ? 1 : h;
}

}  // namespace

int32_t convexr_scan_defining_rows(QuorvModel* model, const int32_t* words, int32_t from,
                                   int32_t to, int32_t skipRow);

namespace {

class SearchIndex {
 public:
  explicit SearchIndex(QuorvModel* m) : m_(m) {}

  int32_t find(const int32_t* words, int32_t from, int32_t to, int32_t skipRow) {
    // A walk over a word range may change any row: scan meanwhile.
    if (ranges_ > 0) return convexr_scan_defining_rows(m_, words, from, to, skipRow);
    sync();
    const CodeBuffer* c = &m_->instr->constraints;
    int32_t best = -1;
    // An expression with more tokens than every indexed row has no match
    // among them; its hash is not worth the walk over its words.
    const uint64_t h = expression_hash(m_->instr, words, from, to, longest_, nullptr);
    const auto it = h == kNoHash ? rows_.end() : rows_.find(h);
    if (it != rows_.end())
      for (const int32_t r : it->second)
        if (r < c->rowCount && defines(m_, r, words, from, to, skipRow)) {
          best = r;
          break;
        }
    // The rows under a walk may have changed since they were indexed.
    for (const Walked& k : walking_) {
      const int32_t r = k.row;
      if (r >= first_ && r < c->rowCount && (best < 0 || r < best) &&
          defines(m_, r, words, from, to, skipRow))
        best = r;
    }
    return best < 0 ? -1 : c->words[c->end[best] - 2];
  }

  void walk_begin(int32_t which, int32_t index) {
    if (which != 1) return;
    if (index < 0) {
      ++ranges_;
      return;
    }
    walking_.push_back(Walked{index, m_->instr->constraints.rowCount});
  }

  // The walked row, and the rows appended under its walk (whose relaxers
  // may have written into them after they closed), are indexed again.
  void walk_end(int32_t which, int32_t index) {
    if (which != 1) return;
    if (index < 0) {
      if (ranges_ > 0) --ranges_;
      clear();
      return;
    }
    int32_t appended = -1;
    for (auto it = walking_.rbegin(); it != walking_.rend(); ++it)
      if (it->row == index) {
        appended = it->rowsBefore;
        walking_.erase(std::next(it).base());
        break;
      }
    if (index >= first_ && index < indexed_) reindex(index);
    if (appended >= 0)
      for (int32_t r = std::max(appended, first_); r < indexed_; ++r) reindex(r);
  }

 private:
  void clear() {
    rows_.clear();
    hashes_.clear();
    indexed_ = first_;
  }
  // Follows the rows appended (or dropped) since the last look.
  void sync() {
    const CodeBuffer* c = &m_->instr->constraints;
    if (m_->relaxRowStart != first_) {
      first_ = m_->relaxRowStart;
      clear();
    }
    if (c->rowCount < indexed_) {
      for (int32_t r = std::max(c->rowCount, first_); r < indexed_; ++r) remove(r);
      indexed_ = std::max(c->rowCount, first_);
      hashes_.resize(static_cast<size_t>(indexed_ - first_));
    }
    for (; indexed_ < c->rowCount; ++indexed_) {
      hashes_.push_back(kNoHash);
      insert(indexed_);
    }
  }
  uint64_t& hash_of(int32_t r) { return hashes_[static_cast<size_t>(r - first_)]; }
  void insert(int32_t r) {
    const CodeBuffer* c = &m_->instr->constraints;
    if (!defining_shape(c, r)) return;
    int32_t tokens = 0;
    const uint64_t h = expression_hash(m_->instr, c->words, c->start[r], c->end[r] - 3,
                                       INT32_MAX, &tokens);
    longest_ = std::max(longest_, tokens);
    hash_of(r) = h;
    std::vector<int32_t>& list = rows_[h];
    list.insert(std::lower_bound(list.begin(), list.end(), r), r);
  }
  void remove(int32_t r) {
    const uint64_t h = hash_of(r);
    if (h == kNoHash) return;
    hash_of(r) = kNoHash;
    const auto it = rows_.find(h);
    if (it == rows_.end()) return;
    std::vector<int32_t>& list = it->second;
    const auto at = std::lower_bound(list.begin(), list.end(), r);
    if (at != list.end() && *at == r) list.erase(at);
  }
  void reindex(int32_t r) {
    remove(r);
    if (r < m_->instr->constraints.rowCount) insert(r);
  }

  struct Walked {
    int32_t row;
    int32_t rowsBefore;  // the constraint-row count when its walk began
  };

  QuorvModel* m_;
  int32_t ranges_ = 0;
  int32_t longest_ = 0;  // the most tokens of a row ever indexed
  int32_t first_ = -1;
  int32_t indexed_ = 0;
  std::unordered_map<uint64_t, std::vector<int32_t>> rows_;  // ascending rows per hash
  std::vector<uint64_t> hashes_;                             // per row from first_
  std::vector<Walked> walking_;
};

// The open indexes of this thread, by model.
thread_local std::vector<std::pair<const QuorvModel*, std::unique_ptr<SearchIndex>>> t_open;

SearchIndex* index_of(const QuorvModel* m) {
  for (auto& [model, index] : t_open)
    if (model == m) return index.get();
  return nullptr;
}

}  // namespace

int32_t convexr_scan_defining_rows(QuorvModel* model, const int32_t* words, int32_t from,
                                   int32_t to, int32_t skipRow) {
  const CodeBuffer* cons = &model->instr->constraints;
  for (int32_t r = model->relaxRowStart; r < cons->rowCount; ++r)
    if (defines(model, r, words, from, to, skipRow)) return cons->words[cons->end[r] - 2];
  return -1;
}

int32_t convexr_find_defining_row_var(QuorvModel* model, const int32_t* words, int32_t from,
                                      int32_t to, int32_t skipRow) {
  SearchIndex* index = index_of(model);
  if (index == nullptr) return convexr_scan_defining_rows(model, words, from, to, skipRow);
  return index->find(words, from, to, skipRow);
}

void convexr_search_walk_begin(QuorvModel* model, int32_t which, int32_t index) {
  if (SearchIndex* s = index_of(model)) s->walk_begin(which, index);
}

void convexr_search_walk_end(QuorvModel* model, int32_t which, int32_t index) {
  if (SearchIndex* s = index_of(model)) s->walk_end(which, index);
}

ConvexrSearchScope::ConvexrSearchScope(QuorvModel* model) : model_(model), owner_(false) {
  if (index_of(model) != nullptr) return;
  t_open.emplace_back(model, std::make_unique<SearchIndex>(model));
  owner_ = true;
}

ConvexrSearchScope::~ConvexrSearchScope() {
  if (!owner_) return;
  for (auto it = t_open.begin(); it != t_open.end(); ++it)
    if (it->first == model_) {
      t_open.erase(it);
      return;
    }
}
