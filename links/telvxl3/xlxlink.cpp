// The C routines of the spreadsheet link over Workbook; every one catches
// at its edge and answers failure rather than letting anything through.
#include "data/telvxl3.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "workbook.h"

namespace {

// Fixed width of the range, sheet and path texts that cross the C interface; texts with a width of
// their own pass it to textArg instead.
constexpr std::size_t kTextBytes = 256;

// What a caller's handle points to. The book is null until a file has been opened, and again after
// a failed switch to another file.
struct Link {
  std::unique_ptr<xlx::Workbook> book;
  bool saveFailed = false;
};

// Null both when the caller passes no handle variable and when the variable itself holds null, so
// callers need one test only.
Link *linkOf(void **handle) { return handle != nullptr ? static_cast<Link *>(*handle) : nullptr; }

xlx::Workbook *bookOf(void **handle) {
  Link *l = linkOf(handle);
  return l != nullptr ? l->book.get() : nullptr;
}

// Reads at most `limit` bytes, stopping early at a zero byte, so both blank-padded and
// zero-terminated texts work. Blanks are then cut at both ends: "  A1   " gives "A1", and an
// all-blank text gives an empty one.
std::string textArg(const char *p, std::size_t limit = kTextBytes) {
  std::string s;
  if (p == nullptr) return s;
  for (std::size_t i = 0; i < limit && p[i] != 0; ++i) s.push_back(p[i]);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

// A 256-byte text, blank-padded; false when it does not fit.
bool putText(char *out, const std::string &s) {
  // A text of exactly 256 bytes is refused too, so at least one blank follows the text in the
  // output.
  if (s.size() >= kTextBytes) return false;
  std::memset(out, ' ', kTextBytes);
  std::memcpy(out, s.data(), s.size());
  return true;
}

// Writes min(n, cells) values row by row through put(k, sheet, row, col);
// with clearRest (FILOUT 1) the further cells of the area that the sheet
// holds are emptied. Only cells written or held are visited, so that a
// range of a whole sheet ends as soon as a small one. Returns the values
// written, or -1 when the sheet cannot be read.
template <class F>
long long fillArea(xlx::Workbook &b, const xlx::Area &a, long long n, bool clearRest, F &&put) {
  // A negative n writes nothing and a surplus is cut: for a 2 by 3 area, n = 10 gives 6, n = 4
  // gives 4 and n = -1 gives 0.
  const long long written = std::max(0LL, std::min(n, a.cells()));
  // Position k runs along the rows: with 3 columns starting at row 2, column 2, k = 4 lands on row
  // 3, column 3.
  for (long long k = 0; k < written; ++k)
    if (!put(k, a.sheet, a.row + static_cast<int>(k / a.cols), a.col + static_cast<int>(k % a.cols))) return -1;
  // Clearing starts at the first position not written, so the values just stored are left alone.
  if (clearRest && !b.clearFrom(a, written)) return -1;
  return written;
}

// The callers are C routines, through which no exception may pass; whatever f throws becomes the
// caller's own failure code.
template <class R, class F>
R guarded(R onFailure, F &&f) {
  try {
    return f();
  } catch (...) {
    return onFailure;
  }
}

std::string cellText(const xlx::CellValue &v) {
  if (v.kind != xlx::CellValue::kNumber) return v.text;
  char buf[64];
  // Fifteen significant digits without trailing zeros: 3.0 becomes "3" and 0.1 stays "0.1".
  std::snprintf(buf, sizeof buf, "%.15g", v.number);
  return buf;
}

// Runs f(book, area) on a found contiguous range, answering a status:
// 1 not found, `split` not contiguous, 4 link failure.
template <class F>
int32_t onArea(void **handle, const char *range, int32_t split, F &&f) {
  xlx::Workbook *b = bookOf(handle);
  if (b == nullptr) return 4;
  return guarded<int32_t>(4, [&]() -> int32_t {
    xlx::Area a;
    switch (b->find(textArg(range), a)) {
      case xlx::Lookup::kNotFound: return 1;
      // The code for a split range differs by routine: XLXPUTSETMEMBERS passes 6 and
      // XLXGETSETMEMBERS passes 5.
      case xlx::Lookup::kDiscontiguous: return split;
      case xlx::Lookup::kFound: break;
    }
    return f(*b, a);
  });
}

}  // namespace

extern "C" {

int32_t XLXINIT(void **handle) {
  if (handle == nullptr) return 0;
  *handle = new (std::nothrow) Link;
  return *handle != nullptr ? 1 : 0;
}

int32_t XLXEXIT(void **handle) {
  Link *l = linkOf(handle);
  if (l == nullptr) return 1;
  // The save runs inside guarded so that the link is still deleted below when it throws. A link
  // without a book counts as saved.
  const bool saved = guarded(false, [&] { return !l->book || l->book->save(nullptr); });
  delete l;
  *handle = nullptr;
  return saved ? 1 : 0;
}

int32_t XLXOPENFILE(void **handle, const char *workbook) {
  Link *l = linkOf(handle);
  if (l == nullptr) return 0;
  return guarded<int32_t>(0, [&]() -> int32_t {
    const std::string path = textArg(workbook);
    // Opening the same path again keeps the book in memory with its unsaved changes. The trimmed
    // texts are compared as they are, so another spelling of the path counts as another file.
    if (l->book && l->book->path() == path) return 1;
    // The current book is saved before it is given up; if that fails, it stays open and the new
    // file is not tried.
    if (l->book && !l->book->save(nullptr)) return 0;
    // From here on a failed open leaves the link without a book, and the other routines then give
    // their no-book answer.
    l->book.reset();
    auto book = std::make_unique<xlx::Workbook>();
    if (path.empty() || !book->open(path, nullptr)) return 0;
    l->book = std::move(book);
    return 1;
  });
}

int32_t XLXGETNAMEOFACTIVEWORKBOOK(void **, char *name) {
  if (name != nullptr) name[0] = 0;
  return 0;
}

int32_t XLXGETRANGEINFO(void **handle, const char *range, char *sheet, int32_t *p1, int32_t *p2, int32_t *p3,
                        int32_t *p4) {
  xlx::Workbook *b = bookOf(handle);
  if (b == nullptr) return 2;
  return guarded<int32_t>(2, [&]() -> int32_t {
    xlx::Area a;
    // A split range gets the same answer as one not found.
    if (b->find(textArg(range), a) != xlx::Lookup::kFound) return 1;
    // The sheet name goes first, so a name that is too long leaves the four numbers untouched.
    if (!putText(sheet, b->sheetName(a.sheet))) return 2;
    *p1 = a.row;
    *p2 = a.col;
    *p3 = a.rows;
    *p4 = a.cols;
    return 0;
  });
}

int32_t XLXBUILDRANGE(void **handle, const char *sheet, const int32_t *p1, const int32_t *p2, const int32_t *rows,
                      const int32_t *columns, char *reference) {
  xlx::Workbook *b = bookOf(handle);
  if (b == nullptr) return 0;
  return guarded<int32_t>(0, [&]() -> int32_t {
    xlx::Area a;
    a.row = *p1;
    a.col = *p2;
    a.rows = *rows;
    a.cols = *columns;
    // The last row and column must lie within the sheet limits of 1048576 rows and 16384 columns.
    // The sums are 64-bit because row + rows could overflow 32 bits.
    if (a.row < 1 || a.col < 1 || a.rows < 1 || a.cols < 1 || int64_t(a.row) + a.rows - 1 > 1048576 ||
        int64_t(a.col) + a.cols - 1 > 16384)
      return 0;
    const std::string name = textArg(sheet);
    // The sheet must exist under exactly this name, case included; otherwise no reference is
    // built.
    for (int s = 0; s < b->sheetCount(); ++s)
      if (b->sheetName(s) == name) return putText(reference, xlx::reference(name, a)) ? 1 : 0;
    return 0;
  });
}

int32_t XLXPUTNUMERICVALUES(void **handle, const int32_t *rangeCount, const char *names, const int32_t *ends,
                            const double *values, const int32_t *starts, const int32_t *fileOut, int32_t *found,
                            int32_t *mismatches, int32_t *transferred) {
  *found = *mismatches = *transferred = 0;
  xlx::Workbook *b = bookOf(handle);
  if (b == nullptr) return 0;
  return guarded<int32_t>(0, [&]() -> int32_t {
    for (int32_t k = 0; k < *rangeCount; ++k) {
      // The range names stand end to end, and ends[k] is the offset just behind name k: with ends
      // 2 and 7, the names take bytes 0 to 1 and 2 to 6. Ends that run backwards give an empty
      // name.
      const int32_t from = k == 0 ? 0 : ends[k - 1];
      const std::string range = textArg(names + from, static_cast<std::size_t>(std::max(ends[k] - from, 0)));
      xlx::Area a;
      if (b->find(range, a) != xlx::Lookup::kFound) continue;
      // starts is 1-based and has one entry more than there are ranges: starts 1, 4, 6 give the
      // first range values[0..2] and the second values[3..4].
      const double *v = values + (starts[k] - 1);
      const long long n = starts[k + 1] - starts[k];
      const long long w = fillArea(*b, a, n, *fileOut == 1, [&](long long i, int s, int r, int c) {
        return b->writeNumber(s, r, c, v[i]);
      });
      // Stops at the first range that fails; the counts and the cells written for earlier ranges
      // stand.
      if (w < 0) return 0;
      ++*found;
      // A mismatch is only counted: the values that fit have been written all the same.
      if (n != a.cells()) ++*mismatches;
      *transferred += static_cast<int32_t>(w);
    }
    return 1;
  });
}

void XLXPUTSETMEMBERS(void **handle, const char *range, const char *names, const int32_t *count,
                      const int32_t *width, int32_t *cells, const int32_t *fileOut, int32_t *status) {
  *cells = 0;
  *status = onArea(handle, range, 6, [&](xlx::Workbook &b, const xlx::Area &a) -> int32_t {
    *cells = static_cast<int32_t>(std::min<long long>(a.cells(), 2147483647));
    // The names are fields of equal width without terminators: with width 8, name 2 takes bytes 16
    // to 23.
    const std::size_t w = static_cast<std::size_t>(*width);
    const long long n = fillArea(b, a, *count, *fileOut == 1, [&](long long i, int s, int r, int c) {
      return b.writeText(s, r, c, textArg(names + static_cast<std::size_t>(i) * w, w));
    });
    return n < 0 ? 4 : 0;
  });
}

void XLXGETSETMEMBERS(void **handle, const char *range, char *names, const int32_t *width,
                      const int32_t *capacity, int32_t *count, int32_t *status) {
  *count = 0;
  *status = onArea(handle, range, 5, [&](xlx::Workbook &b, const xlx::Area &a) -> int32_t {
    // Members are gathered first, so that their count is known and names stays untouched if a
    // later cell fails.
    std::vector<std::string> found;
    for (int r = 0; r < a.rows; ++r)
      for (int c = 0; c < a.cols; ++c) {
        xlx::CellValue v;
        if (!b.read(a.sheet, a.row + r, a.col + c, v)) return 4;
        const std::string s = textArg(cellText(v).c_str(), std::string::npos);
        // Empty and all-blank cells are passed over, so a member's index need not match its cell's
        // position.
        if (s.empty()) continue;
        if (s.size() > static_cast<std::size_t>(*width)) return 4;
        found.push_back(s);
      }
    *count = static_cast<int32_t>(found.size());
    // count already holds the number needed, so the caller can come back with more room.
    if (*count > *capacity) return 2;
    const std::size_t w = static_cast<std::size_t>(*width);
    for (std::size_t k = 0; k < found.size(); ++k) {
      std::memset(names + k * w, ' ', w);
      std::memcpy(names + k * w, found[k].data(), found[k].size());
    }
    return 0;
  });
}

int32_t XLXRANGEREAD(void **handle, const char *range, double *values, const int32_t *capacity, int32_t *count) {
  *count = 0;
  xlx::Workbook *b = bookOf(handle);
  if (b == nullptr) return 0;
  return guarded<int32_t>(0, [&]() -> int32_t {
    xlx::Area a;
    if (b->find(textArg(range), a) != xlx::Lookup::kFound) return 1;
    if (a.cells() > 2147483647) return 0;
    *count = static_cast<int32_t>(a.cells());
    // Too little room also answers 1, with no value stored; the caller tells it by count being
    // above capacity.
    if (*count > *capacity) return 1;
    int32_t k = 0;
    for (int r = 0; r < a.rows; ++r)
      for (int c = 0; c < a.cols; ++c) {
        xlx::CellValue v;
        // Every cell must hold a number: an empty or text cell ends the read with 0, after earlier
        // values have been stored.
        if (!b->read(a.sheet, a.row + r, a.col + c, v) || v.kind != xlx::CellValue::kNumber) return 0;
        values[k++] = v.number;
      }
    return 1;
  });
}

void XLXGETCELLCOUNT(void **handle, const char *range, int32_t *count) {
  *count = 0;
  xlx::Workbook *b = bookOf(handle);
  if (b == nullptr) return;
  *count = guarded<int32_t>(0, [&]() -> int32_t {
    xlx::Area a;
    if (b->find(textArg(range), a) != xlx::Lookup::kFound) return 0;
    return static_cast<int32_t>(std::min<long long>(a.cells(), 2147483647));
  });
}

int32_t XLXMIXEDRANGEWRITE(void **handle, const char *range, const int32_t *itemCount, const int32_t *kinds,
                           const void *const *items, const int32_t *fileOut, int32_t *cells, int32_t *written) {
  *cells = *written = 0;
  xlx::Workbook *b = bookOf(handle);
  if (b == nullptr) return 0;
  return guarded<int32_t>(0, [&]() -> int32_t {
    xlx::Area a;
    if (b->find(textArg(range), a) != xlx::Lookup::kFound) return 0;
    *cells = static_cast<int32_t>(std::min<long long>(a.cells(), 2147483647));
    // kinds[i] says how to read items[i]: 1 is a zero-terminated text, anything else points to a
    // double. Items beyond the area's cells are not looked at.
    const long long n = fillArea(*b, a, *itemCount, *fileOut == 1, [&](long long i, int s, int r, int c) {
      return kinds[i] == 1 ? b->writeText(s, r, c, static_cast<const char *>(items[i]))
                           : b->writeNumber(s, r, c, *static_cast<const double *>(items[i]));
    });
    if (n < 0) return 0;
    *written = static_cast<int32_t>(n);
    return 1;
  });
}

}  // extern "C"
