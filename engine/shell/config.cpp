// The configuration file TELVAR.CNF and the option vectors exchanged with a
// host. See config.h.
#include "shell/config.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "shell/engine.h"
#include "shell/fmtfield.h"
#include "shell/options.h"
#include "shell/telvfd10.h"

namespace telvar {
namespace {

// Saves the options that differ from their defaults as text lines, reads them back, and exchanges
// the option vectors with a host. Reading looks in folder 2 and then folder 1: MKPATH builds each
// path, and GETCNF parses the lines and passes each value to SETPAM. Writing tries the folders in
// the same order, with PTCONF writing what configLine returns. Option state lives both in fields
// of the context and in the vectors optInt and optReal, so LOADPVECTOR runs before the vectors are
// read or edited and LOADPSCALAR after they change. The exported functions at the end check
// pointers and then call or mirror these routines.
constexpr char kHeader[] = "! TELVAR Custom Configuration Data:";
constexpr int32_t kReadChunk = 253;  // characters of one line read at a time
constexpr int32_t kNameWidth = 6;

bool fileExists(const char *path) {
  struct stat st {};
  return ::stat(path, &st) == 0;
}

// Reading of one free-form value: 0 read, 1 not of the required kind, 2 no
// value on the line.
enum ValueRead : int32_t { kValueRead = 0, kValueBad = 1, kValueNone = 2 };

// The first value of the text: the characters up to the next blank or comma.
ValueRead firstWord(const std::string &text, std::string &word) {
  std::size_t p = text.find_first_not_of(' ');
  if (p == std::string::npos) return kValueNone;
  // With " 12,34" the word is "12". A comma straight after the blanks leaves an empty word, which
  // counts as bad rather than missing.
  const std::size_t e = text.find_first_of(" ,", p);
  word = text.substr(p, e == std::string::npos ? std::string::npos : e - p);
  return word.empty() ? kValueBad : kValueRead;
}

ValueRead readInteger(const std::string &text, int32_t &value) {
  std::string word;
  const ValueRead r = firstWord(text, word);
  if (r != kValueRead) return r;
  const char *b = word.data();
  const char *e = b + word.size();
  // from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over.
  if (*b == '+') ++b;
  if (b == e) return kValueBad;
  const auto res = std::from_chars(b, e, value);
  // The whole word must be used up: "12.5" stops at the point and is bad, as is a number too large
  // for 32 bits.
  return res.ec == std::errc() && res.ptr == e ? kValueRead : kValueBad;
}

ValueRead readReal(const std::string &text, double &value) {
  std::string word;
  const ValueRead r = firstWord(text, word);
  if (r != kValueRead) return r;
  for (char &c : word) {
    // from_chars knows only E exponents, so 1.5D-3 is read as 1.5E-3. The character test below
    // also keeps out "inf" and "nan", which from_chars would accept.
    if (c == 'D' || c == 'd') c = 'E';
    if (std::strchr("+-0123456789.Ee", c) == nullptr) return kValueBad;
  }
  const char *b = word.data();
  const char *e = b + word.size();
  if (*b == '+') ++b;
  if (b == e) return kValueBad;
  const auto res = std::from_chars(b, e, value, std::chars_format::general);
  return res.ec == std::errc() && res.ptr == e ? kValueRead : kValueBad;
}

// The line of option k when its value differs from the default; empty
// otherwise.
std::string configLine(const TlvContext &t, int32_t k) {
  const OptionRow &row = kOptionTable[k - 1];
  // The name is taken by width, always six characters, so that GETCNF can match the line by its
  // first six.
  const std::string name(row.name, kNameWidth);
  if (row.kind == kOptInt) {
    if (t.optInt[k] == row.intDefault) return {};
    return name + "=  " + std::to_string(t.optInt[k]);
  }
  if (row.kind == kOptReal) {
    if (t.optReal[k] == row.realDefault) return {};
    return name + "=" + fmtG(t.optReal[k], 16, 8);
  }
  // For the remaining kind optInt is a flag that a value has been set; GETCNF sets it to 1 when it
  // reads such a line.
  if (t.optInt[k] == 0) return {};
  return name + "=" + fmtG(t.optReal[k], 16, 8);
}

}  // namespace

void MKPATH(const char *folder, int32_t maxLength, const char *fileField,
            char (&path)[kConfigPathMax + 1]) {
  std::string p;
  if (folder != nullptr) {
    // At most maxLength + 1 characters are looked at. The slash is added only if a NUL was met
    // among them: "/cfg" with maxLength 10 gives n = 4, below the limit 11, and so
    // "/cfg/TELVAR.CNF".
    const int32_t limit = std::max(maxLength, 0) + 1;
    int32_t n = 0;
    while (n < limit && folder[n] != 0) ++n;
    p.assign(folder, static_cast<std::size_t>(n));
    if (n < limit && !p.empty() && p.back() != '/') p += '/';
  }
  int32_t m = 16;
  while (m > 0 && (fileField[m - 1] == ' ' || fileField[m - 1] == 0)) --m;
  p.append(fileField, static_cast<std::size_t>(m));
  // An overlong path is cut to 255 characters, which leaves room for the closing NUL.
  if (p.size() > static_cast<std::size_t>(kConfigPathMax)) p.resize(kConfigPathMax);
  std::memcpy(path, p.data(), p.size());
  path[p.size()] = 0;
}

void GETCNF(TlvContext &t, const char *path, int32_t &found, int32_t &error) {
  error = 0;
  LOADPVECTOR(t);
  // found says only that the file exists; one that cannot be opened gives found -1 together with
  // error 1.
  found = fileExists(path) ? -1 : 0;
  if (found != 0) {
    std::FILE *f = std::fopen(path, "r");
    if (f == nullptr) {
      error = 1;
    } else {
      char buf[kReadChunk + 1];
      while (std::fgets(buf, sizeof buf, f) != nullptr) {
        std::string line(buf);
        // A line ends with its line feed, and with a carriage return before it.
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // Padding to seven characters keeps the six-character compare and the substr below within
        // the line.
        if (line.size() < static_cast<std::size_t>(kNameWidth + 1)) line.resize(kNameWidth + 1, ' ');
        int32_t k = 0;
        for (int32_t c = 1; c <= kOptionCount; ++c) {
          if (std::memcmp(line.data(), kOptionTable[c - 1].name, kNameWidth) == 0) {
            k = c;
            break;
          }
        }
        // A line that starts with no known option name is passed over without an error.
        if (k == 0) continue;
        const OptionRow &row = kOptionTable[k - 1];
        // The seventh character, "=" in written files, is skipped unchecked.
        const std::string rest = line.substr(kNameWidth + 1);
        int32_t iv = 0;
        double rv = 0.0;
        const ValueRead r = row.kind == kOptInt ? readInteger(rest, iv) : readReal(rest, rv);
        if (r == kValueNone) {
          // A name without a value ends the file here; the lines after it are
          // not read, which the caller reports.
          error = 1;
          break;
        }
        if (r == kValueBad) {
          // A bad value costs only its own line; reading goes on, and error stays 1 to the end.
          error = 1;
          continue;
        }
        if (row.kind == kOptNone) iv = 1;
        int32_t status = 0;
        SETPAM(t, row.name, iv, rv, status);
        if (status != 0) error = 1;
      }
      // fgets returns null both at the end of the file and on a read error; ferror tells them
      // apart.
      if (std::ferror(f) != 0) error = 1;
      std::fclose(f);
    }
  }
  // Reached on every path, also when no file was found, and so paired with the LOADPVECTOR at the
  // top.
  LOADPSCALAR(t);
}

void GETCONFIG(TlvContext &t, char *folder1, char *folder2, int32_t maxLength, int32_t &found,
               int32_t &error) {
  char path1[kConfigPathMax + 1];
  char path2[kConfigPathMax + 1];
  MKPATH(folder2, maxLength, kConfigFileField, path2);
  GETCNF(t, path2, found, error);
  // Folder 1 is tried only if this file is missing or gave an error. GETCNF does not reset options
  // first, so the second file is applied on top of the first.
  if (found != 0 && error <= 0) return;
  MKPATH(folder1, maxLength, kConfigFileField, path1);
  // The same file is not read twice: its messages would be printed twice.
  if (std::strcmp(path1, path2) == 0) return;
  GETCNF(t, path1, found, error);
}

void PTCONF(TlvContext &t, int32_t overwrite, const char *path, int32_t &status) {
  status = 0;
  // Only the lowest bit counts, so -1 is true.
  if ((overwrite & 1) == 0 && !fileExists(path)) return;
  std::FILE *f = std::fopen(path, "w");
  if (f == nullptr) return;
  // The vectors are brought up to date first: commands such as WIDTH and
  // TERSE change the option fields directly.
  LOADPVECTOR(t);
  bool ok = std::fprintf(f, "%s\n", kHeader) > 0;
  for (int32_t k = 1; ok && k <= kOptionCount; ++k) {
    const std::string line = configLine(t, k);
    if (!line.empty()) ok = std::fprintf(f, "%s\n", line.c_str()) > 0;
  }
  // Buffered text may reach the disk only at fclose, so its failure also means the file is
  // incomplete.
  if (std::fclose(f) != 0) ok = false;
  if (ok) status = -1;
}

void PUTCONFIG(TlvContext &t, const char *folder1, const char *folder2, int32_t maxLength,
               int32_t &status) {
  char path[kConfigPathMax + 1];
  int32_t written = 0;
  MKPATH(folder2, maxLength, kConfigFileField, path);
  PTCONF(t, -1, path, written);
  if (written == 0) {
    MKPATH(folder1, maxLength, kConfigFileField, path);
    PTCONF(t, -1, path, written);
  }
  // The sense turns round here: PTCONF reports -1 for success, this routine 0.
  status = written != 0 ? 0 : -1;
}

void FREEZECMD(TlvContext &t) {
  char folder[200] = {};
  int32_t status = 0;
  // 199 lets MKPATH look at 200 characters, exactly the size of the array.
  PUTCONFIG(t, folder, folder, 199, status);
  if ((status & 1) != 0) {
    ERRMSH(t, 131);
    return;
  }
  BLANKL(t, t.screenOutput, 1);
  LPRINT(t, t.screenOutput, " Parameters successfully saved.");
  BLANKL(t, t.screenOutput, 1);
}

}  // namespace telvar

using namespace telvar;

extern "C" {

TLV_EXPORT void GETCONFIG(TLVTYPE *record, char *folder1, char *folder2, int32_t *maxLength,
                          int32_t *found, int32_t *error) {
  TlvContext *t = contextOf(record);
  if (t == nullptr || found == nullptr || error == nullptr) return;
  try {
    // The qualified name selects the engine routine, not this export of the same name. The catch
    // keeps C++ exceptions from crossing the C interface.
    telvar::GETCONFIG(*t, folder1, folder2, maxLength != nullptr ? *maxLength : 0, *found, *error);
  } catch (...) {
    *error = 1;
  }
}

TLV_EXPORT void PUTCONFIG(TLVTYPE *record, const char *folder1, const char *folder2,
                          int32_t *maxLength, int32_t *status) {
  TlvContext *t = contextOf(record);
  if (t == nullptr || status == nullptr) return;
  try {
    telvar::PUTCONFIG(*t, folder1, folder2, maxLength != nullptr ? *maxLength : 0, *status);
  } catch (...) {
    *status = -1;
  }
}

TLV_EXPORT int32_t RETTOLS(TLVTYPE *record, int32_t *count, int32_t *kinds, double *realValues,
                           double *realDefaults, double *realLows, double *realHighs,
                           int32_t *intValues, int32_t *intDefaults, int32_t *intLows,
                           int32_t *intHighs) {
  TlvContext *t = contextOf(record);
  if (t == nullptr || count == nullptr || kinds == nullptr || realValues == nullptr ||
      realDefaults == nullptr || realLows == nullptr || realHighs == nullptr ||
      intValues == nullptr || intDefaults == nullptr || intLows == nullptr || intHighs == nullptr)
    return 0;
  // Brings in options that commands changed directly in the fields, so the host gets current
  // values. Each array must have room for kOptionCount elements; option k goes to element k - 1.
  LOADPVECTOR(*t);
  for (int32_t k = 1; k <= kOptionCount; ++k) {
    const OptionRow &row = kOptionTable[k - 1];
    kinds[k - 1] = row.kind;
    realValues[k - 1] = t->optReal[k];
    realDefaults[k - 1] = row.realDefault;
    realLows[k - 1] = row.realLow;
    realHighs[k - 1] = row.realHigh;
    intValues[k - 1] = t->optInt[k];
    intDefaults[k - 1] = row.intDefault;
    intLows[k - 1] = row.intLow;
    intHighs[k - 1] = row.intHigh;
  }
  *count = kOptionCount;
  return kOptionCount;
}

TLV_EXPORT void RECTOLS(TLVTYPE *record, int32_t *count, const double *realValues,
                        const int32_t *intValues) {
  TlvContext *t = contextOf(record);
  if (t == nullptr || count == nullptr) return;
  // A larger count is cut to the table size; zero or less copies nothing, and the arrays may then
  // be null.
  const int32_t n = std::min(*count, kOptionCount);
  if (n > 0 && (realValues == nullptr || intValues == nullptr)) return;
  for (int32_t k = 1; k <= n; ++k) {
    // Values are stored as given, without passing through SETPAM.
    t->optReal[k] = realValues[k - 1];
    t->optInt[k] = intValues[k - 1];
  }
  // Carries the new vector values into the option fields.
  LOADPSCALAR(*t);
}

}  // extern "C"
