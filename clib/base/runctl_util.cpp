// Small helpers shared by the loaders, the optimizer front and the MIP
// search: integer-to-text conversion, the float-key comparators, the counters
// of empty columns and the split of a model-file path.
#include <cmath>
#include <cstring>

#include "model.h"
#include "runctl.h"

namespace {

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuv";

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Copies n bytes of src into dest of capacity cap, cut so that they fit with
// the NUL (a cut never splits a UTF-8 sequence), in lower case and, when
// asked, with backslashes turned into slashes.
void copy_part(const char* src, size_t n, char* dest, size_t cap, bool slashes) {
  if (dest == nullptr || cap == 0) return;
  if (n > cap - 1) {
    n = cap - 1;
    while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) --n;
  }
  for (size_t i = 0; i < n; ++i) {
    char c = ascii_lower(src[i]);
    if (slashes && c == '\\') c = '/';
    dest[i] = c;
  }
  dest[n] = '\0';
}

// True when column j has no matrix entry, no objective coefficient and no
// nonlinear entry.
bool column_is_empty(const QuorvModel* m, int32_t j) {
  bool noEntries;
  if (m->colLen != nullptr) {
    noEntries = m->colLen[j] == 0;
  } else if (m->colStart != nullptr) {
    noEntries = m->colStart[j + 1] == m->colStart[j];
  } else {
    noEntries = true;
  }
  if (!noEntries) return false;
  const double c = m->objCoef != nullptr ? m->objCoef[j] : 0.0;
  if (!(std::fabs(c) < 1e-16)) return false;  // NaN is not small
  return m->nlpColLen == nullptr || m->nlpColLen[j] == 0;
}

}  // namespace

char* runctl_int_to_text(int32_t value, char* dest, int radix) {
  if (radix < 2 || radix > 32) {  // no caller passes one; give an empty text
    dest[0] = '\0';
    return dest;
  }
  char buf[100];
  int n = 0;
  // Unsigned magnitude: the magnitude of -2147483648 does not fit in an i32.
  uint32_t mag = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  const uint32_t r = static_cast<uint32_t>(radix);
  do {
    buf[n++] = kDigits[mag % r];
    mag /= r;
  } while (mag != 0);
  if (value < 0) buf[n++] = '-';
  for (int i = 0; i < n; ++i) dest[i] = buf[n - 1 - i];
  dest[n] = '\0';
  return dest;
}

int runctl_compare_float_keys(const void* a, const void* b) {
  float ka;
  float kb;
  std::memcpy(&ka, static_cast<const char*>(a) + 4, sizeof ka);
  std::memcpy(&kb, static_cast<const char*>(b) + 4, sizeof kb);
  if (ka < kb) return -1;
  if (ka == kb) return 0;
  return 1;
}

int runctl_compare_double_keys(const void* a, const void* b) {
  double ka;
  double kb;
  std::memcpy(&ka, static_cast<const char*>(a) + 8, sizeof ka);
  std::memcpy(&kb, static_cast<const char*>(b) + 8, sizeof kb);
  if (ka < kb) return -1;
  if (ka > kb) return 1;
  return 0;
}

int32_t runctl_count_empty_columns(const QuorvModel* model) {
  if (model == nullptr || model->queryState < 0) return 0;
  int32_t count = 0;
  for (int32_t j = 0; j < model->numCols; ++j) {
    if (column_is_empty(model, j)) ++count;
  }
  return count;
}

int32_t runctl_count_empty_int_columns(const QuorvModel* model) {
  if (model == nullptr || model->queryState < 0 || model->colTypes == nullptr) return 0;
  int32_t count = 0;
  for (int32_t j = 0; j < model->numCols; ++j) {
    if (model->colTypes[j] != 'C' && column_is_empty(model, j)) ++count;
  }
  return count;
}

void runctl_split_path(const char* path, char* folder, size_t folderCap, char* file,
                       size_t fileCap) {
  // The whole path is split first and each part cut to its own buffer, so a
  // path of any length is handled without overrunning either.
  if (path == nullptr) path = "";
  const char* cut = std::strrchr(path, '\\');
  if (cut == nullptr) cut = std::strrchr(path, '/');
  if (cut != nullptr) {
    copy_part(path, static_cast<size_t>(cut - path), folder, folderCap, true);
    copy_part(cut + 1, std::strlen(cut + 1), file, fileCap, false);
  } else {
    copy_part("./", 2, folder, folderCap, false);
    copy_part(path, std::strlen(path), file, fileCap, false);
  }
}
